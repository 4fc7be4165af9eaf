// The slider wheel: slider-set files written and read back, the strict reader's refusals, the
// file names, and the display built from a file and redrawn after each slider move, with the
// commands the companion analysis runs recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/file_trust.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/sliders.h"
#include "optics/draw/lens_drawing.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/optimize/lens_items.h"
#include "optics/slider/slider_wheel.h"
#include "platform/files.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

// Filled by record_command in the order the wheel issues its commands. Tests clear it between a
// build and a slider move, so that an expected list covers one action.
std::vector<std::string> commands_run;
std::vector<double> plot_scales;  // Graphics_scale as each companion plot starts
// True lets draw_lens really run, which tests that count polylines need. Tests that compare just
// the order of commands set it to false; SetUp turns it on again for the next test.
bool run_real_drawing = true;

// Takes the place of the command runner through slider_wheel_hooks. The text is stored before
// anything else happens, so even a drawing that fails leaves its trace. Commands that are not
// carried out return 0, which the wheel sees as success and goes on to the next band.
int record_command(const char* text)
{
    commands_run.emplace_back(text);
    const std::string t = text;
    if (t.rfind("plr", 0) == 0) {
        // The push comes before the size test below, so size 1 means the first plot since the last
        // clear. That one leaves 0.3 behind and later ones leave 7.0: a wheel that took its scale
        // from a later band would show 7 in this list.
        plot_scales.push_back(pref_real(kPrefGraphicsScale));
        // What a plot that chooses its own scale leaves behind.
        set_pref_real(kPrefGraphicsCurrentScale, plot_scales.size() == 1 ? 0.3 : 7.0);
    }
    // A prefix test, so "draw_lens pre" is executed as well as the plain "draw_lens".
    if (run_real_drawing && t.rfind("draw_lens", 0) == 0) return execute_command_string(text, 0);
    return 0;
}

// Fixture with a small singlet, an empty slider set and a private folder for set files. Commands
// of the wheel end in record_command, so a test can check what was asked for without running the
// analyses. SetUp and TearDown both reset the drawing state, because windows, sliders and the
// set-up are globals shared by the tests.
class SliderWheel : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        // A fatal failure in the base class returns from the base SetUp alone, so it has to be
        // tested here before the rest is built on it.
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        reset_sliders_for_tests();
        reset_slider_wheel_for_tests();
        slider_wheel_hooks.run_command = record_command;
        commands_run.clear();
        plot_scales.clear();
        run_real_drawing = true;
        // Kept before a test replaces the hook with its own lambda; TearDown puts it back.
        saved_defined_ = lens_services.user_procedure_defined;
        // Set files are looked up under bin/vrw of this directory, so the preference and the
        // folder made on the next line must agree.
        set_pref_string(kPrefPrivateDirectory, folder.c_str());
        std::filesystem::create_directories(folder + "/bin/vrw");
        // The numbers come back in the tests: surface 1 has curvature 1 / 50 = 0.02 and thickness
        // 5, surface 2 has thickness 45, and the image is surface 3, so surface 4 is the first one
        // outside the lens.
        run_all({"len new", "ebr 10", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -50",
                 "ap 10", "th 45", "nxt", "end 3"});
        take_output();
    }
    void TearDown() override
    {
        lens_services.user_procedure_defined = saved_defined_;
        reset_slider_wheel_for_tests();
        reset_sliders_for_tests();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        ProgramRoad::TearDown();
    }
    // Binary mode keeps the line ends exactly as given, which matters for the CRLF and LF cases.
    // The name carries its extension, and an earlier file of that name is replaced. A failed open
    // ends this helper, not the calling test.
    void write_set(const std::string& name, const std::string& text)
    {
        std::FILE* f = std::fopen((folder + "/bin/vrw/" + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Fills a slot directly, without the set-up sheet. It leaves slider_setup.count alone, so the
    // test must set the count itself. The item comes first here, while a line of a set file starts
    // with the surface.
    static void use_slot(int i, int item, int surface, int sub = 0, int configuration = 0)
    {
        SliderSlot& s = slider_setup.slots[i];
        s.item = std::int16_t(item), s.surface = std::int16_t(surface);
        s.sub_index = std::int16_t(sub), s.configuration = std::int16_t(configuration);
        s.value = lens_item_get(item, surface, sub);
        // Called last because it gets just the slot number and has to find the item already stored
        // in the slot.
        sw_name_slot(i);
    }
    // Counts the polylines in a window's display list by stepping from record to record; more than
    // 0 proves that something was drawn, not merely that the window is open.
    static int polylines(int window)
    {
        const GraphicsContext& c = graphics_context(window);
        int n = 0;
        for (std::size_t w = 0; w < std::size_t(c.dl_end);) {
            const int len = record_length(c.dl.data() + w, std::size_t(c.dl_end) - w);
            // A length of 0 or less would leave the position where it is or move it back, and the
            // loop would not end.
            if (len <= 0) break;
            // The operation code sits above the low 11 bits of a record's first word.
            if ((c.dl[w] >> 11) == kOpPolyline) ++n;
            w += std::size_t(len);
        }
        return n;
    }
    bool (*saved_defined_)(const char*) = nullptr;
};

TEST_F(SliderWheel, SavedSetReadsBackWithEveryFieldAndSlot)
{
    ASSERT_GE(lens.wavelength_count, 1);
    SliderSetup& w = slider_setup;
    w.display_mode = 14;
    w.plot_scale = 0.25;
    w.all_fields = 1;
    w.field_fraction = 0.7;
    w.track_drag = 0;
    w.callback_enabled = 1;
    w.callback_number = 42;
    w.count = 3;
    use_slot(0, 1, 1);
    use_slot(1, 3, 2, 0, 2);
    // The last wavelength is the highest sub-index this item can take, so the upper end of the
    // range is tried whatever number of wavelengths the lens has.
    use_slot(2, 39, 1, lens.wavelength_count - 1, 1);  // a gradient coefficient, indexed by wavelength
    ASSERT_EQ(sw_save_file("trial"), 0) << take_output();
    const auto raw = pf::read_file(folder + "/bin/vrw/trial.vrw");
    ASSERT_TRUE(raw);
    // A slot line holds surface, configuration, item and sub-index. The second slot, item 3 on
    // surface 2 in configuration 2, therefore becomes 2,2,3,0.
    const std::string third = "1,1,39," + std::to_string(lens.wavelength_count - 1) + "\r\n";
    EXPECT_EQ(*raw, "14,0.25,1,0.7,0,1,42,3\r\n1,0,1,0\r\n2,2,3,0\r\n" + third);

    // A real copy is needed: w refers to the global set-up, which the reset on the next line
    // wipes.
    const SliderSetup written = w;
    reset_slider_wheel_for_tests();
    ASSERT_EQ(sw_load_file(5, "trial"), 0) << take_output();
    EXPECT_EQ(w.display_mode, 14);
    EXPECT_DOUBLE_EQ(w.plot_scale, 0.25);
    EXPECT_EQ(w.all_fields, 1);
    EXPECT_DOUBLE_EQ(w.field_fraction, 0.7);
    EXPECT_EQ(w.track_drag, 0);
    EXPECT_EQ(w.callback_enabled, 1);
    EXPECT_EQ(w.callback_number, 42);
    EXPECT_EQ(w.count, 3);
    EXPECT_EQ(w.file_name, "trial");
    for (int i = 0; i < 3; ++i) {
        const SliderSlot& a = written.slots[i];
        const SliderSlot& b = w.slots[i];
        EXPECT_EQ(b.item, a.item) << i;
        EXPECT_EQ(b.sub_index, a.sub_index) << i;
        EXPECT_EQ(b.surface, a.surface) << i;
        EXPECT_EQ(b.configuration, a.configuration) << i;
        EXPECT_STREQ(b.name, a.name) << i;
        EXPECT_EQ(w.labels[i], written.labels[i]) << i;
        // The file holds no values, so loading has to read each one from the present lens.
        EXPECT_DOUBLE_EQ(b.value, lens_item_get(a.item, a.surface, a.sub_index)) << i;
        EXPECT_EQ(b.maximum, 0) << "the half range is chosen again when the display is built";
    }
    EXPECT_STREQ(w.slots[0].name, "CV");
    EXPECT_DOUBLE_EQ(w.slots[0].value, 1.0 / 50);
    EXPECT_DOUBLE_EQ(w.slots[1].value, 45);
    EXPECT_EQ(std::string(w.slots[2].name), "GCA" + std::to_string(lens.wavelength_count - 1));
    EXPECT_EQ(w.slots[3].item, 0);
    EXPECT_EQ(w.labels[3], "?");

    // LF line ends read the same.
    write_set("lf.vrw", "11,0,0,0,1,0,0,1\n1,0,3,0\n");
    ASSERT_EQ(sw_load_file(5, "lf"), 0) << take_output();
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.slots[0].item, 3);
    // The set loaded before had three slots and this one has one, so slot 1 must not keep its old
    // thickness item.
    EXPECT_EQ(w.slots[1].item, 0) << "slots beyond the count are freed";
}

// Each text is written to the same file and loaded over a set-up that must survive. The reader has
// to check the whole file before it stores anything: in the "more lines" case the header and the
// first slot are good, and still nothing may be taken over.
TEST_F(SliderWheel, DamagedOrForeignFilesAreRefusedAndNothingChanges)
{
    struct Case {
        const char* text;
        // Counted from 1. For a file that ends too early it is the line that was expected next: a
        // count of 2 with one slot line gives 3.
        int line;
        const char* what;
    };
    // Most entries break one rule in an otherwise good set; surface 4, for example, lies past the
    // image at 3. In the last entry the string is split after \x7f because E is a hex digit and
    // would otherwise be read as part of the escape.
    const Case cases[] = {
        {"", 1, "empty"},
        {"11,0,0,0,1,0,0,33\r\n", 1, "between 0 and 32"},
        {"11,0,0,0,1,0,0,-1\r\n", 1, "between 0 and 32"},
        {"11,0,0,0,1,0,0\r\n", 1, "eight numbers"},
        {"11,x,0,0,1,0,0,1\r\n1,0,1,0\r\n", 1, "eight numbers"},
        {"11,0,0,0,1,0,0,2\r\n1,0,1,0\r\n", 3, "ends before"},
        {"11,0,0,0,1,0,0,1\r\n4,0,1,0\r\n", 2, "outside the lens"},
        {"11,0,0,0,1,0,0,1\r\n-1,0,1,0\r\n", 2, "outside the lens"},
        {"11,0,0,0,1,0,0,1\r\n1,-2,1,0\r\n", 2, "configuration"},
        {"11,0,0,0,1,0,0,1\r\n1,0,8,0\r\n", 2, "not a lens item"},
        {"11,0,0,0,1,0,0,1\r\n1,0,999,0\r\n", 2, "not a lens item"},
        {"11,0,0,0,1,0,0,1\r\n1,0,20,3\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,21,0\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,22,0\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,24,4\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,31,0\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,39,99\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,46,-1\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,108,0\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,1\r\n", 2, "four whole numbers"},
        {"11,0,0,0,1,0,0,1\r\n1,0,1,0x\r\n", 2, "four whole numbers"},
        {"11,0,0,0,1,0,0,1\r\n1,0,1,99999\r\n", 2, "sub-index"},
        {"11,0,0,0,1,0,0,1\r\n1,0,1,0\r\n2,0,3,0\r\n", 3, "more lines"},
        {"\x7f" "ELF\x02\x01\x01", 1, "eight numbers"},
    };
    slider_setup.count = 1;
    // Surface 2 is chosen on purpose: many of the texts name item 1 on surface 1 with a count of
    // 1, so a partly loaded file would show in the surface, not in the item or the count.
    use_slot(0, 1, 2);
    slider_setup.file_name = "kept";
    const SliderSetup before = slider_setup;
    for (const Case& c : cases) {
        write_set("bad.vrw", c.text);
        take_output();
        EXPECT_EQ(sw_load_file(5, "bad"), -9998) << c.text;
        const std::string shown = message_buffer();
        EXPECT_NE(shown.find("line " + std::to_string(c.line) + ":"), std::string::npos) << c.text << " | " << shown;
        EXPECT_NE(shown.find(c.what), std::string::npos) << c.text << " | " << shown;
        EXPECT_EQ(slider_setup.count, 1);
        EXPECT_EQ(slider_setup.slots[0].item, 1);
        EXPECT_EQ(slider_setup.slots[0].surface, 2);
        EXPECT_EQ(slider_setup.file_name, "kept");
        EXPECT_EQ(slider_setup.display_mode, before.display_mode);
    }
}

TEST_F(SliderWheel, NamesStayInsideTheFolder)
{
    // An empty path means the name is refused. The extension is added when the last part of the
    // name has no dot, so the dot in a.b/set does not count. Backslashes become slashes before the
    // parts are judged, and ".." is refused as a whole part, while "..set" is an ordinary name.
    const struct {
        const char* typed;
        const char* path;
    } cases[] = {
        {"set", "/p/bin/vrw/set.vrw"},
        {"set.txt", "/p/bin/vrw/set.txt"},
        {"sub\\set", "/p/bin/vrw/sub/set.vrw"},
        {"a.b/set", "/p/bin/vrw/a.b/set.vrw"},
        {"..", ""},
        {"../set", ""},
        {"sub\\..\\..\\set", ""},
        {"", ""},
        {"..set", "/p/bin/vrw/..set"},
    };
    for (const auto& c : cases) EXPECT_EQ(sw_file_path(c.typed, "/p"), c.path) << c.typed;

    // A refused name writes nothing and says why.
    EXPECT_EQ(sw_save_file("../escape"), -9998);
    EXPECT_NE(std::string(message_buffer()).find("leaves bin/vrw"), std::string::npos);
    // This is where ../escape would land when taken from bin/vrw.
    EXPECT_FALSE(std::filesystem::exists(folder + "/bin/escape.vrw"));

    // A name not yet on disk is only remembered: the next save writes it.
    slider_setup.count = 1;
    use_slot(0, 1, 1);
    ASSERT_EQ(sw_load_file(5, "later"), 0);
    EXPECT_EQ(slider_setup.file_name, "later");
    EXPECT_EQ(slider_setup.slots[0].item, 1);
    ASSERT_EQ(sw_save_file(slider_setup.file_name.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/bin/vrw/later.vrw"));

    // Nothing is written while a lens file or a recorded command runs.
    flag_set(kBitReadingFile);
    EXPECT_EQ(sw_save_file("fromfile"), -9998);
    // The check above is an EXPECT, so the flag is cleared even when it fails and does not block
    // later saves.
    flag_clear(kBitReadingFile);
    EXPECT_FALSE(std::filesystem::exists(folder + "/bin/vrw/fromfile.vrw"));

    // A file that exists but cannot be read.
    std::filesystem::create_directories(folder + "/bin/vrw/folder.vrw");
    // A directory of that name exists, so this must count as a failed read and not as a new name
    // to remember.
    EXPECT_EQ(sw_load_file(5, "folder"), -9998);
    EXPECT_NE(std::string(message_buffer()).find("folder.vrw"), std::string::npos);
}

TEST_F(SliderWheel, FileOpensTheDisplayAndEachMoveRedrawsTheLens)
{
    // The header turns the callback on with number 7 and announces two slots: curvature and
    // thickness of surface 1.
    write_set("pair.vrw", "11,0,0,0,1,1,7,2\r\n1,0,1,0\r\n1,0,3,0\r\n");
    std::vector<std::string> callbacks;
    // The build asks whether the callback procedure exists and switches the callback off when it
    // does not, so the hook must say yes before the command runs.
    lens_services.user_procedure_defined = [](const char* name) { return std::string(name) == "Sw_callback"; };
    ASSERT_EQ(run("slider_wheel_file \"pair\""), 0) << take_output();
    // Curvature plus and minus 0.1, thickness plus and minus 10 about the lens values.
    ASSERT_EQ(sliders[0].key, 100);
    ASSERT_EQ(sliders[1].key, 101);
    double v = 0;
    ASSERT_EQ(get_slider_value(100, v), 0);
    EXPECT_NEAR(v, 0.02, 1e-12);
    EXPECT_NEAR(slider_setup.slots[0].maximum, 0.1, 1e-15);
    EXPECT_NEAR(slider_setup.slots[1].maximum, 10, 1e-15);
    EXPECT_EQ(sliders[0].label, "CV  1");
    EXPECT_EQ(sliders[1].label, "TH  1");
    EXPECT_TRUE(sliders_window_shown);
    ASSERT_GE(commands_run.size(), 2u);
    // The arguments are the callback number, then the item and surface of the moved slider. During
    // the build no slider has moved, so both are 0; moving the thickness of surface 1 gives 7,3,1.
    EXPECT_EQ(commands_run[0], "Sw_callback(7,0,0)");
    EXPECT_EQ(commands_run[1], "draw_lens");
    EXPECT_TRUE(graphics_window_open(32));
    EXPECT_FALSE(graphics_window_open(31));
    EXPECT_GT(polylines(32), 0);

    // A move: the value is in the lens, the lens is set up, the callback names the slider and
    // window 32 is drawn again from the recorded scale.
    commands_run.clear();
    const double th = lens_item_get(3, 1, 0);
    ASSERT_EQ(sw_slider_callback(1, 101, th + 2.5), 0) << take_output();
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, th + 2.5);
    ASSERT_EQ(commands_run.size(), 2u);
    EXPECT_EQ(commands_run[0], "Sw_callback(7,3,1)");
    EXPECT_EQ(commands_run[1], "draw_lens pre");
    EXPECT_GT(polylines(32), 0);
    ASSERT_EQ(sw_slider_callback(0, 100, 0.03), 0) << take_output();
    EXPECT_DOUBLE_EQ(lens_item_get(1, 1, 0), 0.03);
    // The list was not cleared after the first move, which left two entries, so the second move's
    // callback is the third.
    EXPECT_EQ(commands_run[2], "Sw_callback(7,1,1)");
    take_output();
    run("list_radii 1 1");
    const std::string listing = take_output();
    // The curvature 0.03 set by the move is a radius of 1 / 0.03 = 33.33.
    EXPECT_NE(listing.find("33.33"), std::string::npos) << "the listing shows the new radius\n" << listing;
}

TEST_F(SliderWheel, DisplayRefusesAnEmptySetAndWarnsOfAMissingCallback)
{
    // Both slots are still free, so the count alone does not make a set that can be displayed.
    slider_setup.count = 2;
    EXPECT_EQ(sw_open_window(), kMsgSliderNoItem);
    EXPECT_EQ(sliders[0].key, 0);

    lens_services.user_procedure_defined = [](const char*) { return false; };
    slider_setup.callback_enabled = 1;
    slider_setup.display_mode = 10;
    // Slot 1 stays free within the count of 2; one slot with an item is enough for the build to go
    // ahead.
    use_slot(0, 1, 1);
    open_graphics_window(1, 0, 0, 0, 0);
    // Opened beforehand so that the last check can tell a window the build closed from one that
    // was not open at all.
    open_graphics_window(32, 0, 0, 0, 0);
    take_output();
    ASSERT_EQ(sw_open_window(), 0);
    EXPECT_EQ(slider_setup.callback_enabled, 0);
    EXPECT_NE(take_output().find("Sw_callback is not a compiled function"), std::string::npos);
    EXPECT_TRUE(commands_run.empty()) << "mode 10 draws nothing and runs no callback";
    EXPECT_FALSE(graphics_window_open(32));
}

TEST_F(SliderWheel, WithoutAFreeSliderRowNothingIsDrawn)
{
    // Occupies every row with sliders of other keys, from 500 up, so the wheel can neither find a
    // free row nor meet one of its own.
    for (int k = 0; k < kSliderRows; ++k)
        ASSERT_GE(create_slider(kSliderRealStep, 1, 500 + k, "other", nullptr, 0, 1, 0.5, 0, nullptr), 0);
    slider_setup.count = 1;
    slider_setup.callback_enabled = 1;
    // The callback is enabled and reported as present, so its absence from the list shows that the
    // sliders are made before it is run.
    lens_services.user_procedure_defined = [](const char*) { return true; };
    use_slot(0, 1, 1);
    // Set to 1 so that the last line can show that the early return leaves this preference as it
    // was.
    set_pref_flag(kPrefGraphicsLabels, 1);
    EXPECT_EQ(sw_open_window(), kMessageNoFreeSlider);
    EXPECT_TRUE(commands_run.empty()) << "neither the callback nor the drawing runs";
    EXPECT_FALSE(sliders_window_shown);
    EXPECT_EQ(pref_flag(kPrefGraphicsLabels), 1);
}

TEST_F(SliderWheel, OtherItemsTakeAFixedGraphicsScaleAsTheirHalfRange)
{
    slider_setup.count = 1;
    use_slot(0, 4, 1);  // an aperture
    // The sign is dropped when the half range is taken: -0.5 gives 0.5. Curvature and thickness
    // have half ranges of their own, 0.1 and 10, so an aperture is used here.
    set_pref_real(kPrefGraphicsScale, -0.5);
    ASSERT_EQ(sw_open_window(), 0) << take_output();
    EXPECT_DOUBLE_EQ(slider_setup.slots[0].maximum, 0.5);
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0) << "the fixed scale is used once";
}

TEST_F(SliderWheel, CompanionBandsRunTheirCommandsInOrder)
{
    run_real_drawing = false;
    slider_setup.count = 1;
    slider_setup.display_mode = 12;
    slider_setup.all_fields = 1;
    use_slot(0, 1, 1);
    ASSERT_EQ(sw_open_window(), 0) << take_output();
    // One ray trace and one plot for each band, from the full field down to the axis, after the
    // lens drawing.
    const std::vector<std::string> plain = {"draw_lens",
                                            "trr 1.0 0.0 0.0 0.0 0.0", "plr wvt yx 0.0 0.0",
                                            "trr 0.7 0.0 0.0 0.0 0.0", "plr wvt yx 0.0 0.0",
                                            "trr 0.0 0.0 0.0 0.0 0.0", "plr wvt yx 0.0 0.0"};
    EXPECT_EQ(commands_run, plain);
    EXPECT_TRUE(graphics_window_open(31));

    // Mode 14 runs two commands a band; one band takes the field fraction.
    commands_run.clear();
    slider_setup.display_mode = 14;
    slider_setup.all_fields = 0;
    slider_setup.field_fraction = 0.5;
    // The mode was changed without a new build: the move reads the set-up afresh and uses the
    // slider made above.
    ASSERT_EQ(sw_slider_callback(0, 100, 0.021), 0);
    // The field fraction is printed with six decimals, unlike the fixed band texts such as 1.0 and
    // 0.7.
    const std::vector<std::string> one = {"draw_lens pre", "trr 0.500000 0.0 0.0 0.0 0.0", "spd", "pls"};
    EXPECT_EQ(commands_run, one);

    // A decentered surface moves the lower bands to 0 and -1.
    run_all({"dcy 1 0.1"});
    commands_run.clear();
    slider_setup.display_mode = 15;
    slider_setup.all_fields = 1;
    ASSERT_EQ(sw_open_window(), 0) << take_output();
    // With a decenter the two sides of the field no longer mirror each other, so the negative side
    // gets a band of its own in place of 0.7.
    const std::vector<std::string> moved = {"draw_lens",
                                            "trr 1.0 0.0 0.0 0.0 0.0", "plo wvt 0.0 0.0",
                                            "trr 0.0 0.0 0.0 0.0 0.0", "plo wvt 0.0 0.0",
                                            "trr -1.0 0.0 0.0 0.0 0.0", "plo wvt 0.0 0.0"};
    EXPECT_EQ(commands_run, moved);
}

TEST_F(SliderWheel, EachDrawnConfigurationTakesTheNextWindows)
{
    slider_setup.count = 1;
    use_slot(0, 1, 1);
    // Set directly in the lens, which is global, and put back to 1 at the end of the test.
    lens.configuration_count = 2;
    slider_setup.display_mode = 11;
    ASSERT_EQ(sw_open_window(), 0) << take_output();
    EXPECT_GT(polylines(32), 0);
    EXPECT_GT(polylines(31), 0);
    // config_scales is indexed by configuration number, starting at 1.
    EXPECT_GT(slider_setup.config_scales[1], 0) << "the build keeps each configuration's drawing scale";
    EXPECT_GT(slider_setup.config_scales[2], 0);
    EXPECT_EQ(graphics_context(32).title_suffix, "CFG 1");

    // A move redraws both at the kept scales.
    commands_run.clear();
    ASSERT_EQ(sw_slider_callback(0, 100, 0.025), 0) << take_output();
    // Neither command has the "pre" that a move uses when the lens has one configuration.
    EXPECT_EQ(commands_run, (std::vector<std::string>{"draw_lens", "draw_lens"}));

    // With a companion each configuration takes a pair of windows.
    reset_graphics_windows_for_tests();
    run_real_drawing = false;
    slider_setup.display_mode = 16;
    ASSERT_EQ(sw_open_window(), 0) << take_output();
    // Two configurations with a drawing and a companion each take four windows, counted down from
    // 32, so 28 must stay closed.
    for (int n : {32, 31, 30, 29}) EXPECT_TRUE(graphics_window_open(n)) << n;
    EXPECT_FALSE(graphics_window_open(28));
    lens.configuration_count = 1;
}

TEST_F(SliderWheel, AnAutomaticScaleIsChosenByTheFirstBandAndKeptByLaterMoves)
{
    run_real_drawing = false;
    slider_setup.count = 1;
    slider_setup.display_mode = 12;
    slider_setup.all_fields = 1;
    use_slot(0, 1, 1);
    ASSERT_EQ(sw_open_window(), 0) << take_output();
    // The first band starts at 0, the automatic scale, and leaves 0.3. The third still gets 0.3
    // although the second left 7.0, so the scale is picked up once.
    EXPECT_EQ(plot_scales, (std::vector<double>{0, 0.3, 0.3}));
    EXPECT_DOUBLE_EQ(slider_setup.working_scale, 0.3);
    // Clearing also restarts the count in record_command, so the next plot leaves 0.3 again and
    // the following ones 7.0.
    plot_scales.clear();
    ASSERT_EQ(sw_slider_callback(0, 100, 0.021), 0);
    EXPECT_EQ(plot_scales, (std::vector<double>{0.3, 0.3, 0.3}));
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0) << "the preference is restored after the move";

    // A scale of the set-up is used as it stands.
    slider_setup.plot_scale = 0.05;
    plot_scales.clear();
    ASSERT_EQ(sw_open_window(), 0);
    EXPECT_EQ(plot_scales, (std::vector<double>{0.05, 0.05, 0.05}));
}

}  // namespace
}  // namespace vr
