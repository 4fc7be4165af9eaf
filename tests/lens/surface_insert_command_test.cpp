// The insert, delete and go-to-surface command driven as the command layer drives it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "optics/lens/surface_insert_command.h"
#include "optics/lens/surface_renumbering.h"
#include "tests/lens/lens_fixture.h"
#include "tests/lens/singlet_lens.h"

namespace vr {
namespace {

int setups = 0;  // full lens setups

class InsertDeleteCommand : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        setups = 0;
        lens_services.opt_variable_count = [] {
            if (flag_test(kBitLensSetupRunning)) ++setups;  // a full setup marks the variables once
            return 0;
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
    flag_set(kBitLensEntry);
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
        message_buffer_text[0] = '\0';
        EXPECT_EQ(run(c.row, c.args), -9998) << c.row;
        EXPECT_EQ(message_buffer(), message_with(c.message, c.value)) << c.row;
        EXPECT_EQ(lens.image_surface, 3);
        EXPECT_EQ(setups, 0);
    }
    lens.image_surface = max_surfaces;
    EXPECT_EQ(run(kRowInsertSurface, {1}), -9998);
    EXPECT_EQ(message_buffer(), message_with(kMsgTableFull, max_surfaces));
}

TEST_F(InsertDeleteCommand, GoToSurface)
{
    ASSERT_EQ(run(kRowGoToSurface, {2}), 0);
    EXPECT_EQ(lens.current_surface, 2);
    EXPECT_EQ(setups, 1);
}

}  // namespace
}  // namespace vr
