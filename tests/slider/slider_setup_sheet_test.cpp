// The slider set-up sheet driven the way the main loop drives it: opened by its typed command,
// given cell events as the engine sends them, and closed normally (which builds the display) or
// with Escape (which does not). The lens is a singlet of radii 50 and -50, thickness 5 and
// index 1.5, typed as lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/sheet_cells.h"
#include "framework/windows/sliders.h"
#include "optics/draw/lens_drawing.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/optimize/opt_tables.h"
#include "optics/slider/slider_wheel.h"
#include "platform/files.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

std::vector<std::string> setup_commands;
int record_setup_command(const char* text)
{
    setup_commands.emplace_back(text);
    return 0;
}

constexpr int kFieldSurface = 1, kFieldConfiguration = 2, kFieldItem = 3;
constexpr int kFieldFile = 70, kFieldSave = 71, kFieldCount = 64, kFieldCallback = 61;

class SliderSetupSheet : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        reset_sliders_for_tests();
        reset_slider_wheel_for_tests();
        slider_wheel_hooks.run_command = record_setup_command;
        setup_commands.clear();
        set_pref_string(kPrefPrivateDirectory, folder.c_str());
        std::filesystem::create_directories(folder + "/bin/vrw");
        run_all({"len new", "ebr 10", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -50",
                 "ap 10", "th 45", "nxt", "end 3"});
        set_pref_string(kPrefLensFile, "first.len");  // as if the lens came from that file
        ASSERT_EQ(lens.image_surface, 3);
        take_output();
    }
    void TearDown() override
    {
        spreadsheet_reset();
        reset_slider_setup_sheet_for_tests();
        reset_slider_wheel_for_tests();
        reset_sliders_for_tests();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        SheetSteps::TearDown();
    }
    void open() { SheetSteps::open("slider_wheel_setup"); }
    int send(int code, int field, int row, const char* text = nullptr) { return SheetSteps::send(code, field, row, -1, 0, text); }
    int send_int(int field, int row, int v) { return send_real(field, row, v); }
    int coordinate_records() const
    {
        int n = 0;
        for (int s = 0; s <= lens.image_surface; ++s) n += surface_table[s].coordinates != nullptr;
        return n;
    }
    // A slot with an item, as the sheet leaves it after a typed item.
    void give_item(int slot, int surface, const char* item)
    {
        ASSERT_EQ(send_int(kFieldSurface, slot, surface), 0) << take_output();
        ASSERT_EQ(send(kSheetEventValue, kFieldItem, slot, item), 0) << take_output();
    }

};

TEST_F(SliderSetupSheet, OpeningStartsANewSetUpAndGivesEverySurfaceACoordinateRecord)
{
    slider_setup.count = 5;
    slider_setup.display_mode = 14;
    slider_setup.lens_file = "older.len";
    ASSERT_EQ(coordinate_records(), 0);
    open();
    EXPECT_EQ(slider_setup.count, 2);
    EXPECT_EQ(slider_setup.display_mode, 11);
    EXPECT_EQ(slider_setup.track_drag, 1);
    EXPECT_EQ(slider_setup.lens_file, "first.len");
    EXPECT_EQ(coordinate_records(), 4) << "object, both lens surfaces and the image";
    EXPECT_TRUE(flag_test(90));
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 9u);  // mode rows, scale, count, headings, two slots, callback, file
    EXPECT_NE(r[0].find("Sliders only"), std::string::npos) << r[0];
    EXPECT_NE(r[3].find("Sliders:"), std::string::npos) << r[3];
    EXPECT_NE(r[3].find("  2 "), std::string::npos) << r[3];
    EXPECT_NE(r[5].find("   0 "), std::string::npos) << r[5];
    EXPECT_NE(r[5].find(" ? "), std::string::npos) << r[5];

    // Escape: the level closes, the display is not built, the added records go.
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_TRUE(setup_commands.empty());
    EXPECT_FALSE(graphics_window_open(32));
    EXPECT_EQ(coordinate_records(), 0);
    EXPECT_FALSE(flag_test(90));

    // Opening again with the same lens file keeps the set-up.
    slider_setup.display_mode = 14;
    open();
    EXPECT_EQ(slider_setup.display_mode, 14);
    escape();
}

TEST_F(SliderSetupSheet, ATypedItemTakesTheLensValueAndAClosedSheetBuildsTheDisplay)
{
    open();
    give_item(0, 1, "CV");
    give_item(1, 2, "DCY");  // a decenter: the record of surface 2 stays after the close
    EXPECT_EQ(slider_setup.slots[0].item, 1);
    EXPECT_NEAR(slider_setup.slots[0].value, 0.02, 1e-15) << "1 / 50";
    EXPECT_EQ(slider_setup.labels[0], "CV");
    EXPECT_EQ(selected(kFieldItem, 0), "CV");
    EXPECT_EQ(selected(kFieldSurface, 1), "2");
    EXPECT_EQ(slider_setup.slots[1].item, 14);
    close_normally();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_TRUE(graphics_window_open(32)) << take_output();
    EXPECT_EQ(coordinate_records(), 1);
    EXPECT_NE(surface_table[2].coordinates, nullptr);
    EXPECT_FALSE(flag_test(90));
}

TEST_F(SliderSetupSheet, RefusalsKeepTheSlot)
{
    open();
    give_item(0, 1, "CV");
    const SliderSlot before = slider_setup.slots[0];
    struct Case {
        const char* name;
        int field;
        int value;
        const char* shown;  // a part of the message, "" for none
    };
    const Case cases[] = {
        {"surface beyond the image", kFieldSurface, 4, "must be below 4"},
        {"configuration beyond the lens", kFieldConfiguration, 2, "must be below 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        take_output();
        send_int(c.field, 0, c.value);
        EXPECT_NE(take_output().find(c.shown), std::string::npos);
        EXPECT_EQ(slider_setup.slots[0].surface, before.surface);
        EXPECT_EQ(slider_setup.slots[0].configuration, before.configuration);
        EXPECT_EQ(slider_setup.slots[0].item, before.item);
    }
    // An item that is not a lens item of the surface.
    EXPECT_EQ(send(kSheetEventValue, kFieldItem, 0, "NOSUCH"), -2403);
    EXPECT_EQ(slider_setup.slots[0].item, 1);

    // Counts outside 0 to 32 change nothing; 1 clears the later slots.
    give_item(1, 2, "TH");
    EXPECT_EQ(send_int(kFieldCount, 0, 33), 0);
    EXPECT_EQ(send_int(kFieldCount, 0, -1), 0);
    EXPECT_EQ(slider_setup.count, 2);
    EXPECT_EQ(slider_setup.slots[1].item, 3);
    EXPECT_EQ(send_int(kFieldCount, 0, 1), 0);
    EXPECT_EQ(slider_setup.count, 1);
    EXPECT_EQ(slider_setup.slots[1].item, 0);
    EXPECT_EQ(slider_setup.labels[1], "?");

    // A negative surface frees the slot.
    EXPECT_EQ(send_int(kFieldSurface, 0, -1), 0);
    EXPECT_EQ(slider_setup.slots[0].item, 0);
    EXPECT_EQ(slider_setup.labels[0], "?");
    escape();
}

TEST_F(SliderSetupSheet, AMissingFileNameIsRememberedAndTheSaveButtonWritesIt)
{
    open();
    give_item(0, 1, "CV");
    ASSERT_EQ(send(kSheetEventValue, kFieldFile, 0, "fresh"), 0) << take_output();
    EXPECT_EQ(slider_setup.file_name, "fresh");
    EXPECT_FALSE(pf::file_exists(folder + "/bin/vrw/fresh.vrw"));
    take_output();
    ASSERT_EQ(send(kSheetEventPick, kFieldSave, 0), 0) << take_output();
    EXPECT_NE(take_output().find("saved as fresh"), std::string::npos);
    const auto text = pf::read_file(folder + "/bin/vrw/fresh.vrw");
    ASSERT_TRUE(text);
    // Every slot within the count has its line, the free one too.
    EXPECT_EQ(*text, "11,0.0,0,0.0,1,0,0,2\r\n1,0,1,0\r\n0,0,0,0\r\n");

    // The saved set read back through the file cell: the same slot.
    slider_setup.slots[0].item = 0;
    ASSERT_EQ(send(kSheetEventValue, kFieldFile, 0, "fresh"), 0) << take_output();
    EXPECT_EQ(slider_setup.slots[0].item, 1);
    EXPECT_NEAR(slider_setup.slots[0].value, 0.02, 1e-15);

    // The callback choice toggles; off again, its number goes back to 0.
    slider_setup.callback_number = 0;
    ASSERT_EQ(send(kSheetEventPick, kFieldCallback, 0), 0);
    EXPECT_EQ(slider_setup.callback_enabled, 1);
    slider_setup.callback_number = 7;
    ASSERT_EQ(send(kSheetEventPick, kFieldCallback, 0), 0);
    EXPECT_EQ(slider_setup.callback_enabled, 0);
    EXPECT_EQ(slider_setup.callback_number, 0);
    escape();
}

TEST_F(SliderSetupSheet, AnotherLensFileStartsAFreshSetUp)
{
    open();
    give_item(0, 1, "CV");
    ASSERT_EQ(send_int(kFieldCount, 0, 3), 0);
    close_normally();
    ASSERT_EQ(slider_setup.count, 3);
    set_pref_string(kPrefLensFile, "second.len");
    open();
    EXPECT_EQ(slider_setup.count, 2);
    EXPECT_EQ(slider_setup.display_mode, 11);
    EXPECT_EQ(slider_setup.slots[0].item, 0);
    EXPECT_EQ(slider_setup.lens_file, "second.len");
    escape();
}

}  // namespace
}  // namespace vr
