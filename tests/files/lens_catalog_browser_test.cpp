// The stock lens catalog browser driven as the main loop drives it: its sheet level opened by
// the typed command, events delivered to the sheet and the preview callbacks, the list lines,
// the prompt label, the preview's display list, and the close that inserts the part. A small
// catalog of the test's own fixes every focal length and diameter; the magnification of a lens
// built from a stock part is checked with a paraxial trace of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/main_loop.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/preview_window.h"
#include "optics/files/lens_catalog.h"
#include "optics/files/lens_catalog_browser.h"
#include "optics/files/lens_catalog_insert.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/sheets/lens_sheet.h"
#include "tests/evaluate_plots/display_items.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

struct FixturePart {
    const char* name;
    int type;
    double efl, diameter, length;
    std::string data;
};

// A part of n surfaces: glass and air spaces alternating, 1 mm each.
std::string many_surfaces(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += " NXT;";
        s += i % 2 == 0 ? " RD 40; TH 1; GLA N-BK7;" : " RD -40; TH 1; AIR;";
    }
    return s;
}

const std::vector<FixturePart>& fixture_parts()
{
    static const std::vector<FixturePart> parts = {
        {"A50", 1, 50, 10, 3, "RD 25.84; TH 3; GLA N-BK7; NXT; RD 0;"},
        {"A20", 1, 20, 25, 8, "RD 10.34; TH 8; GLA N-BK7; NXT; RD 0;"},
        {"A50S", 1, 50, 5, 2, "RD 25.84; TH 2; GLA N-BK7; NXT; RD 0;"},
        {"A100", 1, 100, 10, 2, "RD 51.68; TH 2; GLA N-BK7; NXT; RD 0;"},
        {"D75", 2, 75, 20, 6, "RD 40; TH 4; GLA N-BK7; NXT; RD -30; TH 2; GLA N-SF5; NXT; RD -120;"},
        {"G200", 3, 200, 40, 12, "RD 0; TH 5; GLA N-BK7; NXT; RD -200; TH 2; AIR; NXT; RD 200; TH 5; GLA N-BK7; NXT; RD 0;"},
        {"A500", 1, 500, 60, 6, "RD 258.4; TH 6; GLA N-BK7; NXT; RD 0;"},
        {"G12", 3, 300, 20, 12, many_surfaces(12)},
        {"A30", 1, 30, 10, 3, "RD 15.5; TH 3; GLA N-BK7; NXT; RD 0;"},
    };
    return parts;
}

// Writes the three files of a catalog; the data file's offsets are the parts' byte positions.
void write_catalog(const std::string& folder, const std::string& name, const std::vector<FixturePart>& parts,
                   bool with_data = true)
{
    std::string data, index = std::to_string(parts.size()) + "\n";
    for (const FixturePart& p : parts) {
        char line[200];
        std::snprintf(line, sizeof line, "%zu,%zu,%d,%s,%.4f,%.4f,%.4f\n", data.size(), p.data.size(), p.type, p.name,
                      p.efl, p.diameter, p.length);
        index += line;
        data += p.data;
    }
    std::ofstream(folder + "/" + name + ".dir") << index;
    std::ofstream(folder + "/" + name + ".nam") << "2\nA \"Singlets of the test\"\nG \"Groups of the test\"\n";
    if (with_data) std::ofstream(folder + "/" + name + ".dat") << data;
}

class CatalogBrowserTest : public test::SheetSteps {
protected:
    void SetUp() override
    {
        test::SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        reset_catalog_browser_for_tests();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        free_lens_catalog();
        write_catalog(folder, "tcat", fixture_parts());
        ASSERT_EQ(load_lens_catalog_from(folder, "tcat"), 0);
    }
    void TearDown() override
    {
        free_lens_catalog();
        reset_catalog_browser_for_tests();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        test::SheetSteps::TearDown();
    }
    int number_of(const char* name) { return find_catalog_part(name); }
    std::string selected_name()
    {
        return catalog_browser.selected < 0 ? "" : lens_catalog.entries[std::size_t(catalog_browser.selected)].name;
    }
    std::vector<std::string> listed_names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < catalog_browser.match_count; ++i)
            out.push_back(lens_catalog.entries[std::size_t(lens_catalog.order[std::size_t(i)])].name);
        return out;
    }
    void open_browser()
    {
        open("lens_catalog 1");
        ASSERT_TRUE(catalog_browser.open);
    }
};

// ---- Matching, sorting and the nearest entry ----

TEST_F(CatalogBrowserTest, MatchSortAndNearestEntry)
{
    struct Case {
        const char* what;
        int type, sort_key;
        double efl, efl_range, dia, dia_range;  // mm
        std::vector<std::string> names;         // the list, in order
        std::vector<std::string> lines;
        const char* selected;
    } cases[] = {
        // Focal-length order, ties by diameter; nearest the centre by focal length first.
        {"focal", 1, 12, 50, 5000, 20, 200, {"A20", "A30", "A50S", "A50", "A100", "A500"},
         {"   20.000", "   30.000", "   50.000", "   50.000", "  100.000", "  500.000"}, "A50"},
        // Diameter order, ties by focal length; nearest by diameter first.
        {"diameter", 1, 13, 50, 5000, 20, 200, {"A50S", "A30", "A50", "A100", "A20", "A500"},
         {"   5.000", "  10.000", "  10.000", "  10.000", "  25.000", "  60.000"}, "A20"},
        // Catalog order is the file's order, no sort.
        {"catalog", 1, 11, 50, 5000, 20, 200, {"A50", "A20", "A50S", "A100", "A500", "A30"},
         {"A50", "A20", "A50S", "A100", "A500", "A30"}, "A50"},
        // Both bounds of each window belong to it: 20 and 100 lie 40 from 60, 25 lies 15 from 10.
        {"bounds", 1, 12, 60, 40, 10, 15, {"A20", "A30", "A50S", "A50", "A100"}, {}, "A50"},
        {"just inside", 1, 12, 60, 39.999, 10, 14.999, {"A30", "A50S", "A50"}, {}, "A50"},
        {"doublets", 2, 12, 50, 5000, 20, 200, {"D75"}, {"   75.000"}, "D75"},
        {"groups", 3, 13, 250, 100, 30, 10, {"G12", "G200"}, {"  20.000", "  40.000"}, "G12"},
    };
    // The preview window's list pane, as the window layer makes it.
    ASSERT_EQ(init_text_view(0, 4000, 16, 9), 0);
    preview_list_exists = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        catalog_browser.lens_type = c.type;
        catalog_browser.sort_key = c.sort_key;
        lens_catalog.central_efl = std::int32_t(std::lround(c.efl * 1000));
        lens_catalog.efl_range = std::int32_t(std::lround(c.efl_range * 1000));
        lens_catalog.central_diameter = std::int32_t(std::lround(c.dia * 1000));
        lens_catalog.diameter_range = std::int32_t(std::lround(c.dia_range * 1000));
        filter_catalog_parts(1, -1);
        EXPECT_EQ(listed_names(), c.names);
        if (!c.lines.empty()) { EXPECT_EQ(catalog_browser.list_lines, c.lines); }
        EXPECT_EQ(selected_name(), c.selected);
        EXPECT_EQ(listed_names()[std::size_t(catalog_browser.highlight)], c.selected);
        // The pane holds the same lines, one per match.
        std::vector<std::string> pane;
        for (int i = 0; i < text_views[0].count; ++i) pane.push_back(text_view_line(text_views[0], i));
        EXPECT_EQ(pane, catalog_browser.list_lines);
    }
    preview_list_exists = false;
}

TEST_F(CatalogBrowserTest, EmptyMatchListSelectsNothing)
{
    catalog_browser.selected = 0;
    lens_catalog.central_efl = 7000000;
    lens_catalog.efl_range = 1000;
    filter_catalog_parts(1, -1);
    EXPECT_EQ(catalog_browser.match_count, 0);
    EXPECT_EQ(catalog_browser.selected, -1);
    EXPECT_TRUE(catalog_browser.list_lines.empty());
    EXPECT_EQ(preview_prompt_text(), message_text(kMsgCatalogNoMatch));
    // The preview callback has nothing to act on.
    EXPECT_EQ(catalog_preview_callback(3, 0, 0, 0), 0);
    EXPECT_EQ(catalog_browser.selected, -1);
}

// ---- The sheet ----

TEST_F(CatalogBrowserTest, SortKeysAndTypesFromTheHeaderLabels)
{
    open_browser();
    EXPECT_EQ(selected_name(), "A50");
    send(kSheetEventPick, kSortDiameter, 2);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"A50S", "A30", "A50", "A100", "A20", "A500"}));
    // Back to catalog order: the sorted list is sorted again, by entry number.
    send(kSheetEventPick, kSortCatalogOrder, 2);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"A50", "A20", "A50S", "A100", "A500", "A30"}));
    // A rebuild in catalog order keeps the file's order.
    send(kSheetEventPick, 3, 1);
    EXPECT_EQ(catalog_browser.lens_type, 3);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"G200", "G12"}));
    // A list line chosen in the preview list selects its part, a double click asks for the close.
    EXPECT_EQ(catalog_preview_callback(3, 0, 0, 1), 0);
    EXPECT_EQ(selected_name(), "G12");
    EXPECT_EQ(selected(kCatalogFieldPartName, 0), "G12");
    EXPECT_EQ(catalog_preview_callback(4, 0, 0, 1), 0);
    EXPECT_EQ(main_state, 109);
    main_state = 0;
}

TEST_F(CatalogBrowserTest, TypedSearchValuesAreShownAsTypedAndSearchedWithinLimits)
{
    open_browser();
    struct Case {
        int field;
        double typed;
        std::int32_t LensCatalog::*value;
        std::int32_t searched;
    } cases[] = {
        {kCatalogFieldCentralEfl, 20000, &LensCatalog::central_efl, 10000000},
        {kCatalogFieldCentralEfl, -20000, &LensCatalog::central_efl, -10000000},
        {kCatalogFieldEflRange, -3, &LensCatalog::efl_range, 3000},
        {kCatalogFieldDiameterRange, -0.0005, &LensCatalog::diameter_range, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(send_real(c.field, c.field <= kCatalogFieldEflRange ? 1 : 2, c.typed), 0);
        EXPECT_EQ(lens_catalog.*c.value, c.searched);
        EXPECT_DOUBLE_EQ(catalog_browser.shown[c.field - kCatalogFieldCentralEfl], c.typed);
    }
    EXPECT_EQ(selected(kCatalogFieldEflRange, 1), "-3.0");
    // No part lies within 3 mm of -10000 mm.
    EXPECT_EQ(catalog_browser.match_count, 0);
    EXPECT_EQ(catalog_browser.selected, -1);
}

TEST_F(CatalogBrowserTest, TypedPartNameMovesTheSearchToIt)
{
    open_browser();
    // A narrow window around the singlets of 50 mm.
    ASSERT_EQ(send_real(kCatalogFieldEflRange, 1, 1), 0);
    ASSERT_EQ(send_real(kCatalogFieldDiameterRange, 2, 1), 0);
    ASSERT_EQ(listed_names(), (std::vector<std::string>{}));
    ASSERT_EQ(send_real(kCatalogFieldCentralDiameter, 2, 10), 0);
    ASSERT_EQ(listed_names(), (std::vector<std::string>{"A50"}));
    // G200 is a group far outside: the centre moves to it, its type and catalog order are taken.
    EXPECT_EQ(send_text(kCatalogFieldPartName, 0, "g200"), 0);
    EXPECT_EQ(selected_name(), "G200");
    EXPECT_EQ(catalog_browser.lens_type, 3);
    EXPECT_EQ(catalog_browser.sort_key, kSortCatalogOrder);
    EXPECT_EQ(lens_catalog.central_efl, 200000);
    EXPECT_EQ(lens_catalog.central_diameter, 40000);
    EXPECT_DOUBLE_EQ(catalog_browser.shown[0], 200);
    EXPECT_DOUBLE_EQ(catalog_browser.shown[2], 40);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"G200"}));
    EXPECT_EQ(catalog_browser.highlight, 0);

    // A part inside the window keeps the centre: only the type, the order and the selection move.
    ASSERT_EQ(send_real(kCatalogFieldEflRange, 1, 500), 0);
    ASSERT_EQ(send_real(kCatalogFieldDiameterRange, 2, 100), 0);
    EXPECT_EQ(send_text(kCatalogFieldPartName, 0, "A100"), 0);
    EXPECT_EQ(lens_catalog.central_efl, 200000);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"A50", "A20", "A50S", "A100", "A500", "A30"}));
    EXPECT_EQ(catalog_browser.highlight, 3);
    EXPECT_EQ(selected_name(), "A100");

    take_output();
    EXPECT_EQ(send_text(kCatalogFieldPartName, 0, "nopart"), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("no part named NOPART"), std::string::npos) << message_buffer();
    EXPECT_EQ(selected_name(), "A100");
}

TEST_F(CatalogBrowserTest, HeaderRowsAndTheCatalogNameWidths)
{
    struct Case {
        const char* catalog;
        const char* line;
    } cases[] = {
        {"tcat", "Catalog:       TCAT        Part Name:  A50       "},
        {"abcdefgh", "Catalog:      ABCDEFGH     Part Name:  A50       "},
        {"abcdefghijk", "Catalog:     ABCDEFGHIJK   Part Name:  A50       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        free_lens_catalog();
        write_catalog(folder, c.catalog, fixture_parts());
        ASSERT_EQ(load_lens_catalog_from(folder, c.catalog), 0);
        catalog_browser = CatalogBrowser{};
        open_browser();
        const std::vector<std::string> r = rows();
        ASSERT_GE(r.size(), 5u) << all_rows();
        EXPECT_EQ(r[0], "Lens Types:  Singlets  Doublets  Groups");
        EXPECT_EQ(r[1], "Sort By:     Focal length       Diameter  Catalog order@");
        EXPECT_EQ(r[2], "Central Efl:   50.000000   +/- Range:  5.0000e+03");
        EXPECT_EQ(r[3], "Central Dia:   20.000000   +/- Range:  200.000000");
        EXPECT_EQ(r[4], c.line);
        // The marked labels are the lens type and the sort key.
        EXPECT_EQ(find(1, 1) & kCellClassMask, kClassMarkedLabel);
        EXPECT_EQ(find(2, 1) & kCellClassMask, kClassLabel);
        EXPECT_EQ(find(kSortFocalLength, 2) & kCellClassMask, kClassMarkedLabel);
        close_normally();
        ASSERT_EQ(run("LEN NEW \"t\" 0 2"), 0);
    }
}

// ---- Opening and closing ----

TEST_F(CatalogBrowserTest, OpeningRefusals)
{
    const std::string no_catalog = message_text(kMsgNoCatalogLoaded);
    struct Case {
        const char* what;
        const char* line;
        std::string shown;
    } cases[] = {
        {"object surface current", "lens_catalog_here", message_text(kMsgCatalogObjectSurface)},
        {"data file gone", "lens_catalog 1", no_catalog},
        {"no catalog", "lens_catalog 1", no_catalog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "data file gone") std::remove((folder + "/tcat.dat").c_str());
        if (std::string(c.what) == "no catalog") free_lens_catalog();
        lens.current_surface = 0;
        take_output();
        EXPECT_NE(run(c.line), 0);
        EXPECT_NE(take_output().find(c.shown), std::string::npos) << c.shown;
        passes();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_FALSE(catalog_browser.open);
    }
}

TEST_F(CatalogBrowserTest, SelectingACatalogRefreshesTheOpenBrowser)
{
    open_browser();
    ASSERT_EQ(send_real(kCatalogFieldCentralEfl, 1, 75), 0);
    ASSERT_EQ(send_text(kCatalogFieldPartName, 0, "D75"), 0);
    // The installed catalog replaces the test's: its parts are listed, the search starts afresh.
    take_output();
    EXPECT_EQ(run("select_lens_catalog mg_pos"), 0);
    EXPECT_NE(take_output().find("Lens catalog mg_pos loaded."), std::string::npos);
    EXPECT_TRUE(catalog_browser.open);
    EXPECT_EQ(lens_catalog.name, "mg_pos");
    EXPECT_EQ(lens_catalog.central_efl, 50000);
    EXPECT_DOUBLE_EQ(catalog_browser.shown[0], 50);
    ASSERT_GE(catalog_browser.selected, 0);
    EXPECT_EQ(lens_catalog.entries[std::size_t(catalog_browser.selected)].type, catalog_browser.lens_type);
    EXPECT_EQ(catalog_browser.match_count, int(catalog_browser.list_lines.size()));
    EXPECT_NE(all_rows().find("  MG_POS   "), std::string::npos) << all_rows();
    // A catalog that cannot be loaded is named, and the browser keeps the loaded one.
    EXPECT_NE(run("select_lens_catalog nosuch"), 0);
    EXPECT_NE(take_output().find("nosuch"), std::string::npos);
    EXPECT_TRUE(catalog_browser.open);
    EXPECT_EQ(lens_catalog.name, "mg_pos");
}

TEST_F(CatalogBrowserTest, OkInsertsTheSelectedPartAndStepsOn)
{
    ASSERT_EQ(run("LEN NEW \"t\" 0 2"), 0);  // lens entry goes on after the part
    ASSERT_EQ(flag_test(kBitLensEntry), 1);
    const int image = lens.image_surface;
    open("lens_catalog 2");
    ASSERT_EQ(send_text(kCatalogFieldPartName, 0, "D75"), 0);
    catalog_browser.magnification_requested = false;
    close_normally();
    EXPECT_FALSE(catalog_browser.open);
    EXPECT_EQ(lens.image_surface, image + 3);
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, 1 / 40.0);
    EXPECT_DOUBLE_EQ(surface_table[4].curvature, -1 / 120.0);
    EXPECT_EQ(surface_table[2].group_kind, kGroupElement);
    // The next surface after the part is current, as the entry's next-surface command leaves it.
    EXPECT_EQ(lens.current_surface, 5);

    // Escape ends the browser without a part.
    open("lens_catalog 1");
    escape();
    EXPECT_EQ(lens.image_surface, image + 3);
    EXPECT_FALSE(catalog_browser.open);
}

TEST_F(CatalogBrowserTest, NoRoomOrNoSelectionInsertsNothing)
{
    ASSERT_EQ(run("LEN NEW \"t\" 0 147"), 0);
    ASSERT_EQ(run("END 147"), 0);
    const int image = lens.image_surface;
    open("lens_catalog 1");
    ASSERT_EQ(send_text(kCatalogFieldPartName, 0, "G200"), 0);  // 4 surfaces: 147 + 4 > 150
    catalog_browser.magnification_requested = true;
    SheetEvent e;
    e.code = kSheetEventClose;
    EXPECT_EQ(catalog_sheet_callback(e), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("150 surfaces"), std::string::npos) << message_buffer();
    EXPECT_EQ(lens.image_surface, image);
    EXPECT_FALSE(catalog_browser.open);
    EXPECT_FALSE(catalog_browser.magnification_requested);
    spreadsheet_reset();

    open("lens_catalog 1");
    ASSERT_EQ(send_real(kCatalogFieldCentralEfl, 1, 9000), 0);
    ASSERT_EQ(send_real(kCatalogFieldEflRange, 1, 1), 0);
    ASSERT_EQ(catalog_browser.selected, -1);
    close_normally();
    EXPECT_EQ(lens.image_surface, image);
}

TEST_F(CatalogBrowserTest, PartOfMoreSurfacesThanThePreviewHolds)
{
    ASSERT_EQ(run("LEN NEW \"t\" 0 2"), 0);
    ASSERT_EQ(run("END 2"), 0);
    const int image = lens.image_surface;
    open("lens_catalog 1");
    ASSERT_EQ(send_text(kCatalogFieldPartName, 0, "G12"), 0);
    EXPECT_EQ(catalog_browser.surface_count, 12);
    EXPECT_NE(preview_prompt_text().find("length 12.000 mm   10 of its 12 surfaces drawn"), std::string::npos) << preview_prompt_text();
    // Ten profiles are drawn: ten polylines of 31 points.
    int profiles = 0;
    const std::vector<test::DisplayItem> items = test::display_items(graphics_context(kPreviewPane));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != test::DisplayItem::Move) continue;
        std::size_t n = 1;
        while (i + n < items.size() && items[i + n].kind == test::DisplayItem::Draw) ++n;
        profiles += n == 31;
    }
    EXPECT_EQ(profiles, 10);
    close_normally();
    EXPECT_EQ(lens.image_surface, image + 12);
}

// ---- The preview picture ----

struct WorldPoint {
    double x, y;
};

// The polylines of the display list, each as its device points.
std::vector<std::vector<test::DisplayItem>> polylines(const std::vector<test::DisplayItem>& items)
{
    std::vector<std::vector<test::DisplayItem>> out;
    for (const test::DisplayItem& d : items) {
        if (d.kind == test::DisplayItem::Move) out.push_back({d});
        else if (d.kind == test::DisplayItem::Draw && !out.empty()) out.back().push_back(d);
    }
    return out;
}

void expect_at(const test::DisplayItem& d, WorldPoint w)
{
    const DevicePoint p = world_to_device(w.x, w.y);
    EXPECT_NEAR(d.x, p.x, 1) << "world x " << w.x;
    EXPECT_NEAR(d.y, p.y, 1) << "world y " << w.y;
}

class PartPreview : public CatalogBrowserTest {
protected:
    // The part drawn into the preview pane as the browser draws it; the world window read back.
    std::vector<test::DisplayItem> draw(const char* data, double diameter, double length)
    {
        parse_part_preview(data, diameter / 2);
        open_graphics_window(kPreviewPane, 0, 0, 0, 0);
        clear_graphics(0);
        draw_part_preview(diameter, length);
        window_viewport(2, 2, world);
        return test::display_items(graphics_context(kPreviewPane));
    }
    ViewportRect world;
};

TEST_F(PartPreview, ProfilesEdgesAndScaleBar)
{
    // A flat front (no RD), a concave back of radius 20, 4 mm of glass, semi-aperture 6.
    const std::vector<test::DisplayItem> items = draw("TH 4; GLA N-BK7; NXT; RD -20;", 12, 4);
    const auto lines = polylines(items);
    ASSERT_EQ(lines.size(), 1u + 2 + 2 + 2);  // bar, two ticks, two profiles, two edges
    const double x0 = world.x_min, w = world.x_max - world.x_min;
    // The world window: equal scales, at least -a0/2 .. length + aL/2 and -H .. H (H 16.2).
    EXPECT_LE(world.x_min, -3 + 1e-9);
    EXPECT_GE(world.x_max, 7 - 1e-9);
    EXPECT_LE(world.y_min, -16.2 + 1e-9);
    EXPECT_GE(world.y_max, 16.2 - 1e-9);
    const double bar = x0 + 0.03 * w, tick = 0.009 * w;
    ASSERT_EQ(lines[0].size(), 2u);
    expect_at(lines[0][0], {bar, -5});
    expect_at(lines[0][1], {bar, 5});
    expect_at(lines[1][0], {bar - tick, -5});
    expect_at(lines[1][1], {bar + tick, -5});
    expect_at(lines[2][0], {bar - tick, 5});
    expect_at(lines[2][1], {bar + tick, 5});
    const auto texts = test::items_of(items, test::DisplayItem::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "10 mm");
    expect_at(texts[0], {bar + 2 * tick, 0});
    EXPECT_EQ(texts[0].size, 18);  // 1.75, in tenths rounded
    // The text's attributes record carries the direction.
    bool turned = false;
    const GraphicsContext& c = graphics_context(kPreviewPane);
    for (std::size_t i = 0; i < std::size_t(c.dl_end);) {
        const int len = record_length(c.dl.data() + i, std::size_t(c.dl_end) - i);
        if (len <= 0) break;
        if (((c.dl[i] >> 11) & 15) == kOpTextAttributes && len == 5) turned |= std::int16_t(c.dl[i + 1]) == -90;
        i += std::size_t(len);
    }
    EXPECT_TRUE(turned);
    // The flat front: a vertical line at x = 0 from -6 to 6; the back: x = 4 + sag of radius -20.
    // Each profile is followed by the edges of its glass.
    ASSERT_EQ(lines[3].size(), 31u);
    ASSERT_EQ(lines[6].size(), 31u);
    auto sag = [](double r, double y) { return r < 0 ? -(std::fabs(r) - std::sqrt(r * r - y * y)) : r - std::sqrt(r * r - y * y); };
    for (int k = 0; k <= 30; ++k) {
        const double y = -6 + 0.4 * k;
        expect_at(lines[3][std::size_t(k)], {0, y});
        expect_at(lines[6][std::size_t(k)], {4 + sag(-20, y), y});
    }
    // The edges join the glass's two surfaces at the rim.
    expect_at(lines[4][0], {0, -6});
    expect_at(lines[4][1], {4 + sag(-20, 6), -6});
    expect_at(lines[5][0], {0, 6});
    expect_at(lines[5][1], {4 + sag(-20, 6), 6});
}

TEST_F(PartPreview, SagBeyondTheConicAndTheAsphereTerms)
{
    struct Case {
        const char* what;
        const char* data;
        double diameter;
        std::vector<WorldPoint> front;  // points of the first profile
    } cases[] = {
        // Radius 10 at semi-aperture 12: no real sag beyond 10, where 0 is drawn.
        {"beyond the sphere", "RD 10; TH 2; GLA N-BK7; NXT; RD 0;", 24,
         {{0, -12}, {0, -11.2}, {0, -10.4}, {10 - std::sqrt(100 - 9.6 * 9.6), -9.6}, {0, 0}, {0, 12}}},
        // A paraboloid (conic -1) has a sag at every height: y^2 / 2r.
        {"paraboloid", "RD 10; CC -1; TH 2; GLA N-BK7; NXT; RD 0;", 24, {{7.2, -12}, {0, 0}, {7.2, 12}}},
        // Asphere coefficient 2 multiplies the fourth power of the height, as when inserted.
        {"asphere", "RD 0; ASP ASR 8; AS2 1e-3; TH 2; GLA N-BK7; NXT; RD 0;", 10,
         {{0.625, -5}, {1e-3 * std::pow(4.0 / 3.0, 4), -5 + 5.0 / 15 * 11}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = polylines(draw(c.data, c.diameter, 2));
        ASSERT_GE(lines.size(), 4u);
        const auto& front = lines[3];
        ASSERT_EQ(front.size(), 31u);
        const double a = c.diameter / 2;
        for (const WorldPoint& p : c.front) {
            const int k = int(std::lround((p.y + a) / (a / 15)));
            expect_at(front[std::size_t(k)], p);
        }
    }
}

TEST_F(PartPreview, HalfHeightByDiameter)
{
    struct Case {
        double diameter, half_height;
    } cases[] = {{10, 5.4}, {10.5, 16.2}, {30, 16.2}, {30.5, 48.6}, {90, 48.6}, {90.5, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diameter);
        // A thin plate: the height is what fixes the scale.
        draw("RD 0; TH 0.1; GLA N-BK7; NXT; RD 0;", c.diameter, 0.1);
        const double x_span = 0.1 + c.diameter / 2;
        if ((world.x_max - world.x_min) > x_span + 1e-9) {
            EXPECT_NEAR(world.y_max, c.half_height, 1e-9);
        }
        EXPECT_NEAR(world.y_max, -world.y_min, 1e-9);
        EXPECT_GE(world.y_max, c.half_height - 1e-9);
    }
}

// ---- A new lens built from a stock part at a magnification ----

struct ParaxialRay {
    double h, u;
};

// The test's own paraxial trace from surface 1 (height there, slope in object space) to the
// last surface before the image: height there and slope behind it.
ParaxialRay own_trace(ParaxialRay r, int last)
{
    const int w = lens.current_wavelength;
    for (int s = 1; s <= last; ++s) {
        const double n = surface_table[s - 1].index_table[w], n2 = surface_table[s].index_table[w];
        r.u = (n * r.u - r.h * (n2 - n) * surface_table[s].curvature) / n2;
        if (s < last) r.h += surface_table[s].thickness * r.u;
    }
    return r;
}

TEST_F(CatalogBrowserTest, NewLensFromAStockPartWorksAtTheMagnification)
{
    free_lens_catalog();
    std::vector<FixturePart> parts = fixture_parts();
    // A thick biconvex singlet: its principal planes lie well inside it.
    parts.push_back({"T20", 1, 22, 20, 15, "RD 20; TH 15; GLA N-BK7; NXT; RD -20;"});
    write_catalog(folder, "tcat", parts);
    ASSERT_EQ(load_lens_catalog_from(folder, "tcat"), 0);
    struct Case {
        const char* part;
        double m;
    } cases[] = {{"A50", -1}, {"A50", -0.25}, {"A50", -4}, {"A50", 0}, {"T20", -1}, {"T20", -0.5}, {"T20", -3}, {"T20", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " at " + std::to_string(c.m));
        char line[96];
        std::snprintf(line, sizeof line, "new_lens t 1 0 0 %.17g 0", c.m);
        ASSERT_EQ(run(line), 0) << take_output();
        passes();
        ASSERT_TRUE(lens_sheet.open);
        EXPECT_EQ(lens.image_surface, 1);
        EXPECT_TRUE(catalog_browser.magnification_requested);
        if (c.part == std::string("T20")) {
            // From the lens sheet's row menu, on the object row: the part goes in at surface 1.
            ASSERT_EQ(send(17, kFieldSurfaceRow, 0), 0);
            passes();
            ASSERT_EQ(sheet_level_count, 2);
            EXPECT_EQ(lens.current_surface, 1);
        } else {
            open("lens_catalog 1");
        }
        ASSERT_EQ(send_text(kCatalogFieldPartName, 0, c.part), 0);
        close_normally();
        ASSERT_EQ(lens.image_surface, 3) << take_output();
        EXPECT_FALSE(catalog_browser.magnification_requested);
        const int last = 2;
        // r and q from the part alone: the focal power and the chief ray through the vertex.
        const double r = own_trace({1, 0}, last).u;
        const double q = own_trace({0, 1}, last).u;
        const double d = surface_table[0].thickness;
        EXPECT_EQ(surface_table[last].thickness_solve_kind, kThicknessPY);
        EXPECT_DOUBLE_EQ(lens.entrance_beam_radius, surface_table[1].aperture_radius);
        const double t = surface_table[last].thickness;
        if (c.m == 0) {
            EXPECT_DOUBLE_EQ(d, 1e20);
            const ParaxialRay f = own_trace({1, 0}, last);
            EXPECT_NEAR(f.h + t * f.u, 0, 1e-9);
            close_normally();  // the lens sheet
            continue;
        }
        EXPECT_NEAR(d, (1 / c.m - q) / r, 1e-9 * std::fabs(d));
        EXPECT_NEAR(lens.object_height, -1e-6 * d, 1e-15 * std::fabs(d));
        // The image plane of the solve is conjugate to the object, and the chief ray's height there
        // over the object height is the magnification asked for.
        const ParaxialRay axial = own_trace({1, 1 / d}, last);
        EXPECT_NEAR(axial.h + t * axial.u, 0, 1e-9);
        const double y0 = lens.object_height;
        const ParaxialRay chief = own_trace({0, -y0 / d}, last);
        EXPECT_NEAR((chief.h + t * chief.u) / y0, c.m, 1e-6);
        close_normally();  // the lens sheet
        ASSERT_EQ(sheet_level_count, 0);
    }
}

}  // namespace
}  // namespace vr
