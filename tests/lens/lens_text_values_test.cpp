/*
 * Drives the handlers that fill the lens text variables and checks the shared buffers they write.
 * SetUp binds the variables first, so the language's address lookup and the handlers meet at the
 * same memory. A handler takes its number from the global argument vector and leaves its result in
 * a buffer, returning only a status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/command_model.h"
#include "framework/command/interpreter.h"
#include "optics/lens/lens_text_values.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

class LensTextValues : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        bind_lens_variables();
    }
    // Runs a handler with one integer argument, as the command layer would.
    int run(int (*handler)(), int n)
    {
        // Start from an empty cell so nothing from the previous call remains. The cell and its
        // pointer array are fixture members, and the globals are reset after the call.
        cell = ArgumentCell{};
        cell.type = kTypeInt;
        cell.value.i = n;
        cells[0] = &cell;
        arg_vector = cells;
        arg_count = 1;
        const int r = handler();
        arg_vector = nullptr;
        arg_count = 0;
        return r;
    }
    ArgumentCell cell;
    ArgumentCell* cells[1] = {};
};

TEST_F(LensTextValues, TextsLandInTheBuiltinVariables)
{
    // The language reads the texts through the variables' addresses.
    EXPECT_EQ(builtin_variable_address(kVarSurfaceGlassName, 0, 0), surface_glass_name_text);
    EXPECT_EQ(builtin_variable_address(kVarSurfaceNote, 0, 0), surface_note_text);
    EXPECT_EQ(builtin_variable_address(kVarTitleLine, 0, 0), title_line_text);

    lens.image_surface = 3;
    EXPECT_EQ(run(surface_glass_name_value, 1), 0);
    EXPECT_STREQ(surface_glass_name_text, "AIR       ");

    char note[] = "MG first element";
    surface_table[2].note = note;
    EXPECT_EQ(run(surface_text_value, 2), 0);
    EXPECT_STREQ(surface_note_text, "MG first element");
    // Surface 1 has no note, so the text left by surface 2 must be cleared.
    EXPECT_EQ(run(surface_text_value, 1), 0);
    EXPECT_STREQ(surface_note_text, "");
    surface_table[2].note = nullptr;

    std::memset(lens.notes[9], 'x', 80);
    lens.notes[9][80] = '\0';
    EXPECT_EQ(run(title_line_value, 10), 0);
    EXPECT_EQ(std::string(title_line_text), std::string(80, 'x'));
}

TEST_F(LensTextValues, NumbersOutsideTheLensGiveEmptyTexts)
{
    lens.image_surface = 3;
    // With image surface 3 the valid numbers are 0 to 3, so 4 is the first one beyond. The status
    // stays 0, and the "stale" text shows that the handler really empties the buffer.
    for (int n : {-1, 4, 1000}) {
        std::strcpy(surface_glass_name_text, "stale");
        std::strcpy(surface_note_text, "stale");
        EXPECT_EQ(run(surface_glass_name_value, n), 0);
        EXPECT_EQ(run(surface_text_value, n), 0);
        EXPECT_STREQ(surface_glass_name_text, "") << n;
        EXPECT_STREQ(surface_note_text, "") << n;
    }
    for (int n : {0, 11}) {
        std::strcpy(title_line_text, "stale");
        EXPECT_EQ(run(title_line_value, n), 0);
        EXPECT_STREQ(title_line_text, "") << n;
    }
}

}  // namespace
}  // namespace vr
