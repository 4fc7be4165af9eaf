/*
 * Checks how lens commands are echoed, how configuration notes print, how a surface range is read
 * from two arguments, and when the path to the reference surface counts as plain. Output is
 * collected in printed, so a test clears it before checking the next echo.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/command/conditions.h"
#include "optics/lens/lens_echo.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

class LensEcho : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        lens_services.command_name = [](int row) { return row == 606 ? "th" : "rd"; };
        lens_services.output_real = [](double v) { output_text(std::to_string(v).c_str()); };
    }
};

TEST_F(LensEcho, EchoReadsLikeALensFileLine)
{
    echo_real_value("%s ", 606, 2.5);
    // The format supplies one space and the echo adds another before the value; an integer is
    // right-aligned in ten columns.
    EXPECT_EQ(printed, "TH  2.500000\n");
    printed.clear();
    echo_int_value("%s\n", 603, 7);
    EXPECT_EQ(printed, "RD\n         7\n");

    flag_set(kBitQuiet);
    printed.clear();
    echo_real_value("%s ", 606, 2.5);
    echo_int_value("%s ", 606, 2);
    EXPECT_EQ(printed, "");
    echo_command_name("%s\n", 606);  // the name itself always prints
    EXPECT_EQ(printed, "TH\n");
}

TEST_F(LensEcho, ConfigurationNotes)
{
    note_current_configuration();
    EXPECT_EQ(printed, "");
    lens.current_configuration = 3;
    note_current_configuration();
    note_configuration_number(2);
    EXPECT_EQ(printed, message_with(kMsgConfigurationNote, 3) + message_with(kMsgConfigurationNumber, 2));
}

TEST_F(LensEcho, SurfaceRangeArguments)
{
    lens.image_surface = 6;
    // A RangeArgument holds a given mark, an integer mark and the value. A first number 0 selects
    // the whole lens, so 0 and 5 give 0 to 6; a last below the first is raised to it, so 4 and 2
    // give 4 to 4.
    struct Case {
        RangeArgument i, j;
        int first, last;
    };
    const Case cases[] = {
        {{true, true, 0}, {true, true, 5}, 0, 6},
        {{true, true, 4}, {true, true, 2}, 4, 4},
        {{true, true, 2}, {true, true, 5}, 2, 5},
        {{true, false, 2}, {true, true, 5}, 0, 6},  // a real argument
        {{true, true, 2}, {false, true, 5}, 0, 6},  // only one given
        {{true, true, 3}, {true, true, 90}, 3, 6},  // never beyond the image surface
        {{true, true, -4}, {true, true, -2}, 0, 0},
    };
    for (const auto& c : cases) {
        int first = -1, last = -1;
        surface_range_arguments(c.i, c.j, &first, &last);
        EXPECT_EQ(first, c.first) << c.i.value << " " << c.j.value;
        EXPECT_EQ(last, c.last) << c.i.value << " " << c.j.value;
    }
}

TEST_F(LensEcho, ReferencePathIsPlain)
{
    lens.image_surface = 5;
    lens.reference_surface = 1;
    // Reference surface 1 gives 0 even when no surface is unusual.
    EXPECT_EQ(reference_path_is_plain(), 0);
    lens.reference_surface = 3;
    EXPECT_EQ(reference_path_is_plain(), 1);
    surface_table[3].rod = 1;  // the reference surface itself does not count
    EXPECT_EQ(reference_path_is_plain(), 1);
    surface_table[2].group_kind = kGroupNonSequential;
    EXPECT_EQ(reference_path_is_plain(), 0);
    surface_table[2].group_kind = kGroupElement;
    surface_table[0].rod = 1;
    EXPECT_EQ(reference_path_is_plain(), 0);
}

}  // namespace
}  // namespace vr
