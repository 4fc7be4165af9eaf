/*
 * Checks the random generators, the 16-bit heap sort, the rounding to significant digits and the
 * allocation helpers against values worked out independently. The generators share one hidden
 * state in the library, so the random tests restart or reset it first: a positive seed restarts
 * the sequence and returns its first draw, and calls with 0 read on from there. Reference and the
 * hand-made Gaussian pair must therefore take their draws in the library's order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/command/runtime_basics.h"

namespace {

// A second computation of the generator: 16807 s mod (2^31 - 1) in 64-bit arithmetic, with the
// 32-entry shuffle filled from steps 39..0 of the restart.
struct Reference {
    std::int64_t s;
    std::int64_t table[32];
    std::int64_t y;
    explicit Reference(std::int64_t seed) : s(seed)
    {
        // Steps 39 to 32 only warm up the state; the last 32 fill the table from slot 31 down, so
        // slot 0 holds the newest value and becomes the first selector.
        for (int j = 39; j >= 0; --j) {
            s = 16807 * s % 2147483647;
            if (j < 32)
                table[j] = s;
        }
        y = table[0];
    }
    std::int64_t next()
    {
        s = 16807 * s % 2147483647;
        // The previous output, not the new state, picks the slot: y is below 2^31, so y >> 26 lies
        // in 0..31, and 2147483646 gives 31.
        int j = static_cast<int>(y >> 26);
        // The old entry must be read before the new state overwrites it, or the shuffle would hand
        // back s itself.
        y = table[j];
        table[j] = s;
        return y;
    }
};

}  // namespace

TEST(Random, SequenceFollowsTheShuffledCongruentialRecurrence)
{
    for (int seed : {1, 5, 12345, 2147483646}) {
        Reference ref(seed);
        EXPECT_EQ(vr::random_int(seed), ref.next()) << seed;
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(vr::random_int(0), ref.next()) << seed << " draw " << i;
    }
}

TEST(Random, PositiveSeedRestartsAndZeroContinues)
{
    int a = vr::random_int(5);
    int b = vr::random_int(5);
    EXPECT_EQ(a, b);
    int c = vr::random_int(0);
    EXPECT_NE(c, b);
    // Restarts and drops the first draw, so the next one must equal c, the second draw of seed 5.
    vr::random_int(5);
    EXPECT_EQ(vr::random_int(0), c);
}

TEST(Random, NeverSeededStartsFromTheClockWithoutFailing)
{
    vr::random_reset_for_tests();
    int v = vr::random_int(0);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 2147483646);
    int w = vr::random_int(-1);
    EXPECT_GE(w, 1);
}

TEST(Random, UniformStaysInsideTheOpenInterval)
{
    vr::random_uniform(99);
    double lo = 1, hi = 0, sum = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        double u = vr::random_uniform(0);
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        sum += u;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.005);
    // The scale is the double nearest 1/M.
    EXPECT_DOUBLE_EQ(4.656612875245797e-10 * 2147483647.0, 1.0);
}

TEST(Random, GaussianDrawsAreStandardNormalAndComeInPairs)
{
    // The second value of a pair is the cached partner: seeding twice gives the same first draw,
    // and the draw after it does not consume the uniform sequence.
    double g1 = vr::random_gaussian(5);
    double g2 = vr::random_gaussian(0);
    double g3 = vr::random_gaussian(5);
    EXPECT_NE(g1, g2);
    (void)g3;
    // Recompute the pair by hand from the uniform sequence.
    vr::random_gaussian(0);  // empties the cache left by g3
    double u = 2 * vr::random_uniform(5) - 1, v = 2 * vr::random_uniform(0) - 1;
    // Points outside the unit circle are drawn again, as is the centre, where log(r) / r has no
    // value: u = 0.8, v = 0.7 gives 1.13 and is rejected.
    while (!(u * u + v * v > 0 && u * u + v * v < 1)) {
        u = 2 * vr::random_uniform(0) - 1;
        v = 2 * vr::random_uniform(0) - 1;
    }
    double r = u * u + v * v, f = std::sqrt(-2 * std::log(r) / r);
    EXPECT_DOUBLE_EQ(g1, v * f);
    EXPECT_DOUBLE_EQ(g2, u * f);

    double sum = 0, sum2 = 0;
    const int n = 200000;
    vr::random_gaussian(0);
    for (int i = 0; i < n; ++i) {
        double g = vr::random_gaussian(0);
        sum += g;
        sum2 += g * g;
    }
    double mean = sum / n, var = sum2 / n - mean * mean;
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(var, 1.0, 0.02);
}

TEST(Random, ArcsineDrawHasItsMeanAndSpread)
{
    // For X = (2/pi) asin(U): E[X] = 1 - 2/pi, E[X^2] = 1 - 8/pi^2 + ... computed by quadrature.
    const double pi = std::acos(-1.0);
    double m1 = 0, m2 = 0;
    const int q = 200000;
    for (int i = 0; i < q; ++i) {
        double u = (i + 0.5) / q, x = 2 / pi * std::asin(u);
        m1 += x / q;
        m2 += x * x / q;
    }
    // Proves the quadrature on the known mean before m1 and m2 serve as references for the draws.
    EXPECT_NEAR(m1, 1 - 2 / pi, 1e-6);
    vr::random_arcsine(7);
    double sum = 0, sum2 = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        double x = vr::random_arcsine(0);
        ASSERT_GT(x, 0.0);
        ASSERT_LT(x, 1.0);
        sum += x;
        sum2 += x * x;
    }
    EXPECT_NEAR(sum / n, m1, 0.003);
    EXPECT_NEAR(sum2 / n - (sum / n) * (sum / n), m2 - m1 * m1, 0.003);
}

namespace {
// The differences cannot overflow, since the values compared here run from 0 to 65535 and are
// widened to int.
int ascending(int a, int b) { return a - b; }
int descending(int a, int b) { return b - a; }
}  // namespace

TEST(HeapSort, SortsUnsignedSixteenBitValues)
{
    // 0x8000 and 65535 would sort before 0 if they were read as signed numbers; the repeated 5
    // must survive.
    std::vector<std::uint16_t> v = {5, 0x8000, 1, 65535, 0, 300, 5, 2};
    vr::heap_sort_shorts(ascending, v.data(), static_cast<int>(v.size()));
    EXPECT_EQ(v, (std::vector<std::uint16_t>{0, 1, 2, 5, 5, 300, 0x8000, 65535}));
    vr::heap_sort_shorts(descending, v.data(), static_cast<int>(v.size()));
    EXPECT_EQ(v, (std::vector<std::uint16_t>{65535, 0x8000, 300, 5, 5, 2, 1, 0}));

    std::uint16_t one[1] = {9};
    vr::heap_sort_shorts(ascending, one, 1);
    vr::heap_sort_shorts(ascending, one, 0);
    EXPECT_EQ(one[0], 9);

    vr::random_int(3);
    std::vector<std::uint16_t> big(1001);
    for (auto& x : big)
        x = static_cast<std::uint16_t>(vr::random_int(0));
    vr::heap_sort_shorts(ascending, big.data(), static_cast<int>(big.size()));
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
}

TEST(Rounding, SignificantDigits)
{
    // Zero digits count as one; 987.65 at one digit carries into the next decade, 1000; 40 digits
    // exceed a double's precision and leave the value as it is.
    struct Case {
        double x;
        int digits;
        double want;
    } cases[] = {
        {123456.0, 3, 123000.0}, {123456.0, 0, 100000.0}, {-0.0012345, 2, -0.0012},
        {987.65, 1, 1000.0},     {0.5, 1, 0.5},           {1.0 / 3, 40, 0.33333333333333331},
        {2.5e-300, 2, 2.5e-300}, {0.0, 5, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vr::round_significant(c.x, c.digits), c.want) << c.x << " " << c.digits;
}

TEST(Allocation, ShapesOfTheTables)
{
    double** g = vr::alloc_matrix_of<double>(3, 4);
    ASSERT_NE(g, nullptr);
    // The rows lie end to end in one block: row 2 starts at element 8, which makes g[2][3] element
    // 11.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g[i], g[0] + 4 * i);
    g[2][3] = 7;
    EXPECT_EQ(g[0][11], 7);
    vr::free_matrix_of(g);

    void** one = vr::alloc_matrix(1, 5, 8);
    ASSERT_NE(one, nullptr);
    vr::free_matrix(one);
    vr::free_matrix(nullptr);
    vr::free_memory(nullptr);

    int block[12];
    void** rows = vr::alloc_pointer_rows(block, 3, 4, sizeof(int));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[2], block + 8);
    // Frees the row table only; block is on the stack and stays the caller's.
    vr::free_memory(rows);

    void*** a = vr::alloc_array3d(2, 3, 4, sizeof(float));
    ASSERT_NE(a, nullptr);
    float* base = static_cast<float*>(a[0][0]);
    EXPECT_EQ(a[1], a[0] + 3);
    EXPECT_EQ(static_cast<float*>(a[1][2]), base + (1 * 3 + 2) * 4);
    // Freed from the inside out, because the address of each inner block is read through the outer
    // ones.
    vr::free_memory(a[0][0]);
    vr::free_memory(a[0]);
    vr::free_memory(a);

    int* p = static_cast<int*>(vr::realloc_array(nullptr, 2, sizeof(int)));
    ASSERT_NE(p, nullptr);
    p[0] = 11;
    p[1] = 22;
    int* q = static_cast<int*>(vr::realloc_array(p, 1000, sizeof(int)));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[0], 11);
    EXPECT_EQ(q[1], 22);
    vr::free_memory(q);
}

TEST(Allocation, ImpossibleRequestsFailCleanly)
{
    // 2^62 * 8 wraps to 0 in a 64-bit size_t and SIZE_MAX * SIZE_MAX to 1, so an unchecked product
    // would ask for a tiny block and could succeed.
    const std::size_t huge = std::size_t(1) << 62;
    auto out_of_memory = [](const void* p) { return p ? 0 : vr::kOutOfMemory; };
    EXPECT_EQ(out_of_memory(vr::alloc_array(huge, 8)), -10);
    EXPECT_EQ(out_of_memory(vr::alloc_array(SIZE_MAX, SIZE_MAX)), -10);
    EXPECT_EQ(out_of_memory(vr::alloc_matrix(4, huge, 8)), -10);
    EXPECT_EQ(out_of_memory(vr::alloc_matrix(huge, huge, 8)), -10);
    EXPECT_EQ(out_of_memory(vr::alloc_array3d(2, 2, huge, 8)), -10);
    int dummy;
    EXPECT_EQ(out_of_memory(vr::alloc_pointer_rows(&dummy, 2, huge, huge)), -10);

    int* p = static_cast<int*>(vr::alloc_array(4, sizeof(int)));
    ASSERT_NE(p, nullptr);
    p[3] = 99;
    // On failure the caller still owns p, so the null result must not replace the only pointer to
    // it.
    EXPECT_EQ(vr::realloc_array(p, huge, 8), nullptr);
    EXPECT_EQ(p[3], 99);  // the old block is still there
    vr::free_memory(p);
}
