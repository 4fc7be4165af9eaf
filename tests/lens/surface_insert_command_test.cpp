// The insert, delete and go-to-surface command driven as the command layer drives it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/command/interpreter.h"
#include "optics/lens/surface_insert_command.h"
#include "optics/lens/surface_renumbering.h"
#include "tests/lens/lens_fixture.h"
#include "tests/lens/singlet_lens.h"

namespace vr {
namespace {

std::set<int> bits;
std::string printed;
std::vector<std::pair<int, long long>> formatted;
int setups = 0;

class InsertDeleteCommand : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        bits.clear();
        printed.clear();
        formatted.clear();
        setups = 0;
        lens_services.flag_test = [](int b) { return int(bits.count(b)); };
        lens_services.flag_set = [](int b) {
            if (b == kBitLensSetupRunning) ++setups;
            bits.insert(b);
        };
        lens_services.flag_clear = [](int b) { bits.erase(b); };
        lens_services.print_text = [](const char* t) { printed += t; };
        lens_services.print_message = [](int n, long long v) {
            printed += n == kMsgInsertedSurface ? "Inserted surface " + std::to_string(v) : std::string("Deleted surface");
        };
        lens_services.format_message = [](int n, long long v) {
            formatted.emplace_back(n, v);
            return -9998;
        };
        make_thin_singlet(glass, air);
    }
    void TearDown() override
    {
        arg_vector = nullptr;
        arg_count = 0;
        LensFixture::TearDown();
    }
    int run(int row, std::initializer_list<int> args)
    {
        int i = 0;
        for (int a : args) {
            cells[i] = ArgumentCell{};
            cells[i].type = 1;
            cells[i].value.i = a;
            pointers[i] = &cells[i];
            ++i;
        }
        arg_vector = pointers;
        arg_count = i;
        current_command = row;
        return insert_delete_surface_command();
    }
    double glass[6], air[6];
    ArgumentCell cells[4];
    ArgumentCell* pointers[4];
};

TEST_F(InsertDeleteCommand, InsertAndDeleteRunLensSetupOnce)
{
    ASSERT_EQ(run(kRowInsertSurface, {2}), 0);
    EXPECT_EQ(printed, "Inserted surface 2\n");
    EXPECT_EQ(lens.image_surface, 4);
    EXPECT_EQ(lens.current_surface, 2);
    EXPECT_EQ(surface_table[3].curvature, -0.02);  // the old surface 2 moved up
    EXPECT_EQ(setups, 1);
    printed.clear();
    // Surfaces 2 to 3 go, last first; the first surface number becomes current.
    ASSERT_EQ(run(kRowDeleteSurfaces, {2, 3}), 0);
    EXPECT_EQ(printed, "Deleted surface 2 3\n");
    EXPECT_EQ(lens.image_surface, 2);
    EXPECT_EQ(lens.current_surface, 2);
    EXPECT_EQ(setups, 2);
    // During lens entry from the command line the setup waits for the end of entry.
    bits.insert(kBitLensEntry);
    ASSERT_EQ(run(kRowInsertSurface, {1}), 0);
    EXPECT_EQ(setups, 2);
}

TEST_F(InsertDeleteCommand, RefusalsNameTheNumbers)
{
    struct Case {
        int row;
        std::initializer_list<int> args;
        int message;
        long long value;
    };
    const Case cases[] = {
        {kRowInsertSurface, {0}, kMsgBadInsertPosition, 0},
        {kRowInsertSurface, {4}, kMsgBadInsertPosition, 4},  // past the image surface
        {kRowDeleteSurfaces, {3, 3}, kMsgBadDeleteSurface, 3},   // the image surface
        {kRowDeleteSurfaces, {0, 0}, kMsgBadDeleteSurface, 0},
        {kRowGoToSurface, {9}, kMsgTableFull, 8},
        {kRowGoToSurface, {-1}, kMsgTableFull, 8},
    };
    for (const Case& c : cases) {
        formatted.clear();
        EXPECT_EQ(run(c.row, c.args), -9998) << c.row;
        ASSERT_EQ(formatted.size(), 1u) << c.row;
        EXPECT_EQ(formatted[0], (std::pair<int, long long>{c.message, c.value})) << c.row;
        EXPECT_EQ(lens.image_surface, 3);
        EXPECT_EQ(setups, 0);
    }
    lens.image_surface = max_surfaces;
    formatted.clear();
    EXPECT_EQ(run(kRowInsertSurface, {1}), -9998);
    EXPECT_EQ(formatted[0], (std::pair<int, long long>{kMsgTableFull, max_surfaces}));
}

TEST_F(InsertDeleteCommand, GoToSurface)
{
    ASSERT_EQ(run(kRowGoToSurface, {2}), 0);
    EXPECT_EQ(lens.current_surface, 2);
    EXPECT_EQ(setups, 1);
}

}  // namespace
}  // namespace vr
