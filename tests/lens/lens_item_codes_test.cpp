// Lens item codes on the thin singlet (radii 50 and -50, thickness 5, index 1.5, entrance beam
// radius 10, object at infinity, field 5 degrees) entered by the lens commands as typed lines:
// each code reads what its command echoed, optional records a surface lacks read 0, and indices
// outside their tables read 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/numbered_surface_commands.h"
#include "optics/lens/operating_conditions.h"
#include "optics/lens/surface_data_commands.h"
#include "optics/lens/wavelength_glass_commands.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/lens_item_codes.h"
#include "tests/command/command_cells.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

// Drives the command interpreter with typed lens lines and compares what the item-code readers
// return with the text those lines printed. The fixture builds a lens in memory, connects the
// handlers and points the output hooks at the small recorders here, so a finished line travels
// from the interpreter through `capture` into `printed`. A test calls `run`, then `take`, then
// reads the same quantity back by its code. Other tests skip the commands, write the surface table
// directly and check the readers and `set_item_value` against it.
std::string printed;

void capture(int, int, const char* text, const std::uint8_t*)
{
    // Inside this unnamed namespace `printed` means the string above, not the fixture header's
    // `vr::printed`, so `printed_text()` of the base class does not see these lines.
    printed += text;
    printed += '\n';
}
int wide(int) { return 128; }
std::string last_shown;
void shown_line(const char* text, int) { last_shown = text; }

class LensItemCodes : public LensFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it allocates the tables and makes the new lens that the rest of
        // this method changes.
        LensFixture::SetUp();
        // The built definitions, lists and messages of the installation tree.
        setenv("VRROOT", VORN_BUILD_ROOT, 1);
        setenv("VRDATA", VORN_BUILD_ROOT "/private", 1);
        ASSERT_EQ(command_system_init(), 0);
// Each handler id is paired with the lens function that runs for it; the lines typed in the tests
// reach the lens code this way.
add_handlers({
            {handler_id::wavelength_command, wavelength_command},
            {handler_id::operating_conditions_command, operating_conditions_command},
            {handler_id::surface_data_command, surface_data_command},
            {handler_id::glass_command, glass_command},
            {handler_id::toric_curvature_command, toric_curvature_command},
            {handler_id::coordinates_command, coordinates_command},
            {handler_id::asphere_coefficient_command, asphere_coefficient_command},
            {handler_id::hologram_command, hologram_command},
            {handler_id::surface_text_command, surface_text_command},
            {handler_id::surface_glass_command, surface_glass_command},
            {handler_id::surface_compound_command, surface_compound_command},
            {handler_id::extend_lens_command, extend_lens_command},
            {handler_id::general_data_command, general_data_command},
        });
        // `LensFixture::SetUp` assigns a fresh `LensServices{}`, so these entries would be lost if
        // they were set before it ran.
        lens_services.flag_test = flag_test;
        lens_services.flag_set = flag_set;
        lens_services.flag_clear = flag_clear;
        lens_services.print_text = output_text;
        lens_services.command_name = command_name_short;
        output_reset_for_tests();
        main_loop_running = true;
        output_hooks.write_text_to_view = capture;
        output_hooks.view_line_width = wide;
        output_hooks.show_message_line = shown_line;
        // Both strings live at file level and outlast a test, so text left by an earlier test or
        // by the setup above is dropped here.
        last_shown.clear();
        printed.clear();
        // Relies on the catalog folders that `LensFixture::SetUp` has already set.
        load_glass_catalogs();
        // Surfaces 1 to 3 in a lens of image surface 4, as lens entry leaves it.
        lens.image_surface = 4;
        lens.current_surface = 1;
        flag_set(kBitLensEntry);
        while (command_context.count) pop_command_context();
        // The loop above empties the stack first, which leaves 'L' as its only context.
        push_command_context('L');
        lens_setup_runs = 0;
    }
    void TearDown() override
    {
        while (command_context.count) pop_command_context();
        flag_clear(kBitLensEntry);
        flag_clear(kBitQuiet);
        install_handler_table(nullptr);
        output_reset_for_tests();
        close_glass_catalogs();
        // The base comes last because it releases the lens and closes the message file.
        LensFixture::TearDown();
    }
    // Runs one line; the output so far is flushed into `printed`.
    int run(const char* line)
    {
        return execute_command_string(line, 0);
    }
    std::string take()
    {
        // A line still open sits in `output_line_state` and has not reached `capture`, so it is
        // flushed before `printed` is copied. Emptying `printed` afterwards makes each call return
        // only the text since the previous one.
        if (output_line_state.length > 0) output_flush_line();
        std::string t = printed;
        printed.clear();
        return t;
    }
    // The line fails and the report shows message n (a message that takes no values).
    ::testing::AssertionResult refused(const char* line, int n)
    {
        last_shown.clear();
        const int e = run(line);
        if (e == 0) return ::testing::AssertionFailure() << line << " ran";
        if (last_shown.find(message_text(n)) == std::string::npos)
            return ::testing::AssertionFailure() << line << " showed \"" << last_shown << "\"";
        return ::testing::AssertionSuccess();
    }
    // Returns a reference, so a test that assigns through it changes the live surface table.
    SurfaceRecord& surface(int n) { return surface_table[n]; }
};


// The number a command echoed after its keyword ("RD   50" gives 50).
double echoed(const std::string& echo)
{
    // `strtod` skips further blanks and stops at the first character that is not part of a number,
    // so only the first blank has to be found. An echo without a blank gives 0.
    std::size_t blank = echo.find(' ');
    return blank == std::string::npos ? 0.0 : std::strtod(echo.c_str() + blank, nullptr);
}

TEST_F(LensItemCodes, EachCodeReadsWhatItsCommandEchoed)
{
    // `integer` chooses the reader: `get_item_int` for whole-number items, `get_item_value` for
    // the others.
    struct Case {
        int surface;
        const char* line;
        int code;
        bool integer;
    } cases[] = {
        {1, "RD 50", 1, false},      {1, "TH 5", 3, false},      {1, "CC -1", 632, false},
        {1, "TCE 71", 623, false},   {1, "GSP 0.002", 723, false}, {1, "GOR 2", 722, true},
        {2, "RD -50", 1, false},     {2, "TH 45", 3, false},     {2, "AST 1", 486, true},
        {2, "EBR 10", 495, false},   {2, "TEM 25", 493, false},  {2, "RFS 1", 500, true},
    };
    for (const Case& c : cases) {
        // The typed lines carry no surface number; they act on the current surface.
        lens.current_surface = c.surface;
        ASSERT_EQ(run(c.line), 0) << c.line;
        std::string echo = take();
        // The expected value comes from the echo, not from the typed line, so the reader must
        // agree with what the user was shown.
        double value = echoed(echo);
        if (c.integer)
            EXPECT_EQ(get_item_int(c.code, c.surface), static_cast<int>(value)) << c.line << " echoed " << echo;
        else
            EXPECT_DOUBLE_EQ(get_item_value(c.code, c.surface), value) << c.line << " echoed " << echo;
    }
    // The curvature column is the radius's reciprocal.
    EXPECT_DOUBLE_EQ(get_item_value(kItemCurvature, 1), 1.0 / 50);
    // Depends on the RD lines of the table above having run: radii 50 and -50 give 0.02 and -0.02.
    EXPECT_DOUBLE_EQ(get_item_value(kItemCurvature, 2), -1.0 / 50);
}

TEST_F(LensItemCodes, AbsentRecordsUnknownCodesAndIndicesOutsideTheirTablesReadZero)
{
    ASSERT_EQ(run("RD 50"), 0);
    const int real_codes[] = {664, 665, 666, 667, 668, 669, 676, 677, 678, 692, 693, 694, 695, 697, 698,
                              702, 707, 711, 712, 713, 714, 716, 721, 734, 740, 770, 774, 801, 802, 999};
    for (int code : real_codes)
        EXPECT_EQ(get_item_value(code, 1), 0.0) << code;
    for (int code : {663, 670, 731, 732, 733, 999})
        EXPECT_EQ(get_item_int(code, 1), 0) << code;
    // Indices past the tables: a wavelength, a surface, a lettered aperture, a gradient term.
    EXPECT_EQ(get_item_value(509, 10000), 0.0);
    EXPECT_EQ(get_item_value(509, -1), 0.0);
    EXPECT_EQ(get_item_value(kItemRadius, 10000), 0.0);
    EXPECT_EQ(get_item_value(770, 5), 0.0);
    // A gradient record: its tables are bounded by their own sizes.
    GrinRecord g{};
    double array[20] = {};
    // Each element holds its own index plus a half, so a value read back names the element it came
    // from: 3.5 is element 3.
    for (int i = 0; i < 20; ++i)
        array[i] = i + 0.5;
    g.coefficient_array = array;
    g.coefficient_count = 20;
    g.kind = 12;
    // The surface now points at a local object, so the pointer must be set back to null before `g`
    // goes out of scope.
    surface(1).grin = &g;
    // For the gradient codes the second argument is a term number, not a surface; the record is
    // found through the current surface.
    lens.current_surface = 1;
    EXPECT_EQ(get_item_value(712, 3), 3.5) << "element n for kinds other than GDT GRD";
    EXPECT_EQ(get_item_value(712, 25), 0.0);
    g.kind = 11;
    // 3 + 16 = 19 is the last of the 20 elements, so this and the next check lie on either side of
    // the bound.
    EXPECT_EQ(get_item_value(712, 3), 19.5) << "element n + 16 for GDT GRD";
    EXPECT_EQ(get_item_value(712, 4), 0.0) << "element 20 is past the array";
    EXPECT_EQ(get_item_value(708, 2), 5.5) << "GRB term 2 is element n + 3";
    EXPECT_EQ(get_item_value(708, 5), 0.0) << "terms run 1 to 4";
    EXPECT_EQ(get_item_value(698, 0), 0.0) << "no per-wavelength table";
    surface(1).grin = nullptr;
}

TEST_F(LensItemCodes, SettingTheMainColumnsAndTheApertureRules)
{
    // Radius 0 makes the surface flat; a curvature of 1e-41 shows as radius 0.
    set_item_value(kItemRadius, 1, 0.0);
    EXPECT_EQ(surface(1).curvature, 0.0);
    surface(1).curvature = 1e-41;
    // The plain reciprocal would be 1e41; a curvature this small counts as flat.
    EXPECT_EQ(get_item_value(kItemRadius, 1), 0.0);
    set_item_value(kItemRadius, 1, 40.0);
    EXPECT_DOUBLE_EQ(surface(1).curvature, 1.0 / 40);
    set_item_value(kItemThickness, 1, 7.0);
    EXPECT_EQ(surface(1).thickness, 7.0);
    set_item_value(kItemCurvature, 2, -0.01);
    EXPECT_EQ(surface(2).curvature, -0.01);
    // With `checked` 0 the value decides: 0 gives a computed aperture, 5 a given one. With
    // `checked` 1 the aperture is given even at 0. The flag itself keeps its value in all four
    // rows.
    struct Case {
        int checked;
        double value;
        int kind;
        int checked_after;
    } cases[] = {
        {0, 0.0, kApertureComputed, 0},
        {0, 5.0, kApertureGiven, 0},
        {1, 0.0, kApertureGiven, 1},
        {1, 3.0, kApertureGiven, 1},
    };
    for (const Case& c : cases) {
        surface(1).aperture_checked = static_cast<std::uint8_t>(c.checked);
        set_item_value(kItemAperture, 1, c.value);
        EXPECT_EQ(surface(1).aperture_kind, c.kind) << c.checked << " " << c.value;
        EXPECT_EQ(surface(1).aperture_checked, c.checked_after) << c.checked << " " << c.value;
    }
    // Other codes and surfaces outside the lens are ignored.
    double conic = surface(1).conic;
    // Code 632 can be read, as the CC line in the first test shows, but setting it returns 0 and
    // leaves the conic alone.
    EXPECT_EQ(set_item_value(632, 1, 5.0), 0);
    EXPECT_EQ(surface(1).conic, conic);
    EXPECT_EQ(set_item_value(kItemRadius, 100000, 5.0), 0);
}

TEST_F(LensItemCodes, TheFieldAngleFollowsTheObjectHeight)
{
    surface(0).thickness = 100;
    // With the pupil distance 0, the object thickness of 100 is the whole distance the angle is
    // measured over.
    lens.entrance_pupil_distance = 0;
    lens.object_height = 0;
    EXPECT_EQ(get_item_value(491, 0), 0.0);
    // tan 5 degrees = 8.748866 / 100: a negative object height gives a positive angle.
    lens.object_height = -100 * std::tan(5 * M_PI / 180);
    // The height is about -8.7489, and the arctangent of 8.7489 / 100 comes back in degrees, not
    // radians.
    EXPECT_NEAR(get_item_value(491, 0), 5.0, 1e-12);
}

}  // namespace
}  // namespace vr
