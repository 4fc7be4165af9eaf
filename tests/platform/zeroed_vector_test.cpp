#include <gtest/gtest.h>

#include <cstdint>

#include "platform/zeroed_vector.h"

namespace {

struct Plain {
    double x, y;
    std::int32_t n;
};

bool all_zero(const pf::ZeroedVector<Plain>& v, std::size_t from = 0)
{
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i].x != 0 || v[i].y != 0 || v[i].n != 0)
            return false;
    return true;
}

// New elements read as zero whether the storage is fresh, grown, or room the vector had before
// a shrink; the elements kept keep their values.
TEST(ZeroedVector, NewElementsAreZeroAndKeptOnesKeepTheirValues)
{
    pf::ZeroedVector<Plain> v;
    pf::resize_zeroed(v, 1000);
    ASSERT_EQ(v.size(), 1000u);
    EXPECT_TRUE(all_zero(v));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = Plain{double(i) + 0.5, -1.0, std::int32_t(i) + 1};
    struct Step {
        std::size_t size;
        std::size_t kept;  // elements that still hold their values
    } steps[] = {{400, 400}, {900, 400}, {300, 300}, {200000, 300}, {1000, 300}};
    for (const Step& s : steps) {
        pf::resize_zeroed(v, s.size);
        ASSERT_EQ(v.size(), s.size);
        for (std::size_t i = 0; i < s.kept; ++i)
            ASSERT_EQ(v[i].n, std::int32_t(i) + 1) << s.size << " " << i;
        EXPECT_TRUE(all_zero(v, s.kept)) << s.size;
    }
    v[0] = Plain{1, 2, 3};
    pf::assign_zeroed(v, 50);
    EXPECT_EQ(v.size(), 50u);
    EXPECT_TRUE(all_zero(v));
    // Copies and values given explicitly are constructed as in any vector.
    pf::ZeroedVector<double> d(3, 2.5);
    d.push_back(7);
    EXPECT_EQ(d, (pf::ZeroedVector<double>{2.5, 2.5, 2.5, 7}));
}

}  // namespace
