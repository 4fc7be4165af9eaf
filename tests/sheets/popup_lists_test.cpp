// The popup lists of the lens sheet: every list holds the entries its builder reorders or marks
// and only choices its action takes; the builders' defaults and shortenings; and every entry of
// every list run through its action on a small lens, with the lens change it makes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "framework/command/command_model.h"
#include "framework/command/conditions.h"
#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/windows/spreadsheet.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_editing.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/vary_all.h"
#include "optics/sheets/glass_sheets.h"
#include "tests/sheets/sheet_road.h"

namespace vr {
namespace {

using test::queued_answers;
using test::SheetRoad;

struct ListUse {
    int list;
    int row;        // the command whose action takes the list's values (0: none)
    int at_least;   // entries the builder relies on
};
const ListUse kLists[] = {
    {370, 634, 11}, {371, 634, 11}, {898, 634, 4}, {899, 634, 4}, {942, 635, 2}, {943, 635, 2},
    {653, 636, 4}, {654, 636, 4}, {1326, 637, 11}, {1327, 637, 11}, {660, 639, 8}, {661, 639, 8},
    {948, 638, 2}, {949, 638, 2}, {282, 633, 1}, {283, 633, 1}, {284, 633, 1}, {581, 640, 35},
    {582, 640, 35}, {945, 641, 32}, {946, 641, 32}, {736, 0, 6}, {1122, 0, 6}, {1227, 0, 56},
    {1437, 0, 1},
};

std::vector<int> list_values(int n)
{
    std::vector<int> values;
    load_argument_list(n);
    for (int i = 0; i < current_list_count; ++i) {
        const char* v = current_list[i].value ? current_list[i].value : "";
        if (v[0] != '$') values.push_back(std::atoi(v));
    }
    return values;
}

int list_default(int record)
{
    const ArgumentDescriptor* r = argument_record(record);
    if (!r || (r->default_value & 0xe000) != kRefListEntry) return -1;
    const int i = r->default_value & kRefNumberMask;
    return i < current_list_count ? std::atoi(current_list[i].value) : -1;
}

class PopupLists : public SheetRoad {
protected:
    void SetUp() override
    {
        SheetRoad::SetUp();
        if (HasFatalFailure()) return;
        singlet();
    }
    // A sheet a choice opened (21 shows the variables) goes before the next case.
    void close_sheets()
    {
        spreadsheet_reset();
        main_state = 0;
    }
    // Runs the popup command with the choice as the sheet runs it: lens context, current row.
    int choose(const char* command, int surface, int value)
    {
        push_command_context('L');
        flag_set(kBitLensSheetActive);
        lens.current_surface = surface;
        const int e = run(std::string(command) + " " + std::to_string(value));
        flag_clear(kBitLensSheetActive);
        while (command_context.count > 0) pop_command_context();
        return e;
    }
};

TEST_F(PopupLists, EveryListHoldsWhatItsBuilderNeedsAndOnlyChoicesItsActionTakes)
{
    for (const ListUse& u : kLists) {
        SCOPED_TRACE(u.list);
        const std::vector<int> values = list_values(u.list);
        EXPECT_GE(current_list_count, u.at_least);
        if (u.row) {
            for (int v : values) EXPECT_TRUE(cell_action_handles(u.row, v)) << "value " << v;
        }
        for (int i = 0; i < current_list_count && u.list != 1437 && u.list != 1227; ++i)
            EXPECT_GT(std::strlen(current_list[i].name), 5u) << "entry " << i << " has no mark position";
    }
    // The pairs differ only by configuration; the glass lists end with the variable entries.
    EXPECT_EQ(list_values(370), list_values(371));
    EXPECT_EQ(list_values(581), list_values(582));
    const std::vector<int> glass = list_values(582);
    for (int i = 31; i < 35; ++i) EXPECT_GE(glass[static_cast<std::size_t>(i)], 20) << i;
    // The last seven image-thickness entries are the ones an afocal lens cannot use.
    const std::vector<int> image = list_values(661);
    EXPECT_EQ(std::vector<int>(image.end() - 7, image.end()), (std::vector<int>{5, 6, 100, 101, 102, 105, 106}));
}

TEST_F(PopupLists, BuildersChooseTheListSetTheDefaultAndShorten)
{
    lens.current_surface = 2;
    lens.configuration_count = 2;
    struct Loaded {
        int (*builder)();
        int list;
    } firsts[] = {{curvature_menu, 370}, {curvature_menu_2, 942}, {curvature_menu_3, 653}, {thickness_menu, 1326},
                  {thickness_menu_2, 660}, {thickness_menu_3, 948}, {glass_menu, 581}, {glass_menu_2, 945}};
    for (const Loaded& l : firsts) {
        EXPECT_EQ(l.builder(), 0);
        EXPECT_EQ(popup_list_loaded, l.list);
    }
    surface_table[2].group_kind = kGroupNonSequential;
    surface_table[2].group_position = 2;
    curvature_menu();
    EXPECT_EQ(popup_list_loaded, 898);
    surface_table[2].group_kind = kGroupNone;
    surface_table[2].group_position = 0;
    lens.configuration_count = 1;

    // A variable curvature keeps the first 10 entries; the default is the solve kind.
    surface_table[2].curvature_solve_kind = kCurvaturePU;
    curvature_menu();
    EXPECT_EQ(current_list_count, 12);
    EXPECT_EQ(list_default(369), kCurvaturePU);
    surface_table[2].curvature_is_variable = 1;
    curvature_menu();
    EXPECT_EQ(current_list_count, 10);
    surface_table[2].curvature_is_variable = 0;

    // Mirrors: REFLECT is choice 4, REFL_HATCH 30 outside a non-sequential group and 4 inside.
    set_glass(2, kMediumMirror, "REFLECT", 0);
    ASSERT_EQ(surface_table[2].medium_kind, kMediumMirror);
    ASSERT_EQ(lens.current_surface, 2);
    glass_menu();

    EXPECT_EQ(list_default(583), 4);
    EXPECT_EQ(current_list_count, 18);
    set_glass(2, kMediumMirror, "REFL_HATCH", 0);
    glass_menu();
    EXPECT_EQ(list_default(583), 30);
    surface_table[2].group_kind = kGroupNonSequential;
    surface_table[2].group_position = 2;
    glass_menu();
    EXPECT_EQ(list_default(583), 4);
    EXPECT_EQ(current_list_count, 17);  // entry 2 (the hatched mirror) is gone
    EXPECT_STREQ(current_list[2].value, "4");
    surface_table[2].group_kind = kGroupNone;

    // A checked aperture of the stop defaults to "checked", not "stop".
    lens.current_surface = 1;
    surface_table[1].aperture_checked = 1;
    aperture_menu();
    EXPECT_EQ(list_default(278), 3);
    surface_table[1].aperture_checked = 0;
    aperture_menu();
    EXPECT_EQ(list_default(278), 4);

    // The image thickness of a variable: the focus entries move up; an afocal lens drops them.
    lens.current_surface = 3;
    surface_table[3].thickness_is_variable = 1;
    thickness_menu_2();
    ASSERT_EQ(current_list_count, 8);
    EXPECT_STREQ(current_list[0].value, "7");
    EXPECT_STREQ(current_list[7].value, "106");
    lens.afocal = 1;
    thickness_menu_2();
    EXPECT_EQ(current_list_count, 1);
    lens.afocal = 0;
    surface_table[3].thickness_is_variable = 0;

    // The general-data list: an object at exactly 9.9e7 keeps the full list.
    surface_table[0].thickness = 9.9e7;
    lens.reference_surface = 2;
    general_menu();
    EXPECT_EQ(current_list_count, 7);
    surface_table[0].thickness = 1e20;
    general_menu();
    EXPECT_EQ(current_list_count, 5);
    lens.reference_surface = 1;  // not a plain reference path: entry 3 goes
    general_menu();
    EXPECT_EQ(current_list_count, 4);

    // The optimization list: operands, sheets, and the element tolerances greyed without elements.
    flag_clear(kBitLensHasElement);
    optimization_menu();
    EXPECT_EQ(current_list[2].name[5], '~');
    EXPECT_EQ(current_list[5].name[5], '!');
}

TEST_F(PopupLists, TheSpecialMenuShowsWhatAppliesAndMarksWhatIsPresent)
{
    auto shown = [] {
        std::map<int, char> marks;
        for (int i = 0; i < current_list_count; ++i) {
            const char* v = current_list[i].value;
            if (v[0] != '$') marks[std::atoi(v)] = current_list[i].name[5];
        }
        return marks;
    };
    lens.current_surface = 0;
    build_special_menu();
    std::map<int, char> object = shown();
    for (int hidden : {7, 25, 26, 27, 29, 31, 35, 36, 37, 38, 39, 3, 4, 12, 40})
        EXPECT_EQ(object.count(hidden), 0u) << hidden;
    EXPECT_EQ(object.count(9), 1u);
    ASSERT_EQ(run("cc 1 -1"), 0);
    lens.current_surface = 1;
    build_special_menu();
    std::map<int, char> lensed = shown();
    EXPECT_EQ(lensed[9], '*');
    EXPECT_EQ(lensed[0], '~');
    EXPECT_EQ(lensed.count(7), 1u);
    EXPECT_EQ(lensed.count(26), 1u);
    // Headers count the entries shown under them.
    int header_at = -1;
    for (int i = 0; i < current_list_count; ++i)
        if (std::string(current_list[i].name).find("shape") != std::string::npos) header_at = i;
    ASSERT_GE(header_at, 0);
    int under = 0;  // the shape entries 9 to 21; the spline entry after them stands on its own
    for (int i = header_at + 1; i < current_list_count && current_list[i].value[0] != '$'; ++i)
        under += std::atoi(current_list[i].value) <= 21 ? 1 : 0;
    EXPECT_EQ(std::string(current_list[header_at].value), "$" + std::to_string(under));
}

TEST_F(PopupLists, CurvatureChoicesRunTheirSolves)
{
    struct Choice {
        std::vector<std::string> answers;
        int kind;
    };
    const std::map<int, Choice> choices = {
        {5, {{}, 0}}, {1, {{"1", "0"}, 1}}, {2, {{"1", "0"}, 2}}, {3, {{"0.1"}, 3}}, {4, {{"0.1"}, 4}},
        {8, {{"0.1"}, 8}}, {9, {{"0.1"}, 9}}, {10, {{}, 10}}, {11, {{}, 11}},
    };
    for (int list : {371, 899, 943, 654}) {
        const char* command = list == 943 ? "objcurvopt" : list == 654 ? "imgcurvopt" : "curvopt";
        const int surface = list == 943 ? 0 : list == 654 ? 3 : 2;
        for (int v : list_values(list)) {
            SCOPED_TRACE(std::to_string(list) + " value " + std::to_string(v));
            singlet();
            ASSERT_EQ(run("pu 2 0.05"), 0);
            queued_answers.clear();
            if (v >= 20) {
                // The curvature becomes a variable of the optimizer (21 then shows the variables).
                const int e = choose(command, surface, v);
                const std::string out = take_output();
                int index = -1;
                EXPECT_EQ(e, 0) << out;
                EXPECT_TRUE(var_find_curvature(surface, &index)) << out;
                close_sheets();
                continue;
            }
            const Choice& c = choices.at(v);
            queued_answers.assign(c.answers.begin(), c.answers.end());
            EXPECT_EQ(choose(command, surface, v), 0) << take_output();
            EXPECT_EQ(surface_table[surface].curvature_solve_kind, surface == 2 || v != 5 ? c.kind : 0);
            if (v == 1 || v == 2) { EXPECT_EQ(surface_table[surface].curvature_pickup_surface, 1); }
        }
    }
}

TEST_F(PopupLists, ThicknessChoicesRunTheirSolvesAndFocus)
{
    struct Choice {
        std::vector<std::string> answers;
        int kind;
    };
    const std::map<int, Choice> choices = {
        {7, {{}, 0}}, {1, {{"1", "0"}, 1}}, {2, {{"1", "0"}, 2}}, {3, {{"0", "1", "0"}, 3}},
        {4, {{"0", "1", "0"}, 4}}, {5, {{"0"}, 5}}, {6, {{"0"}, 6}}, {9, {{"1", "2"}, 9}},
    };
    for (int list : {1327, 661, 949}) {
        const char* command = list == 949 ? "objthkopt" : list == 661 ? "imsthkopt" : "thkopt";
        const int surface = list == 949 ? 0 : list == 661 ? 3 : 2;
        for (int v : list_values(list)) {
            SCOPED_TRACE(std::to_string(list) + " value " + std::to_string(v));
            singlet();
            queued_answers.clear();
            if (v >= 20 && v <= 22) {
                // The thickness becomes a variable with the bounds of its space.
                const int e = choose(command, surface, v);
                const std::string out = take_output();
                int index = -1;
                EXPECT_EQ(e, 0) << out;
                EXPECT_TRUE(var_find_thickness(surface, &index)) << out;
                close_sheets();
                continue;
            }
            if (v >= 100) {
                // Focus: the choice is the focus command's mode; the paraxial focus (100) puts
                // the image where the axial ray crosses the axis.
                const double before = surface_table[lens.image_surface].thickness;
                const int e = choose(command, surface, v);
                const double after = surface_table[lens.image_surface].thickness;
                const std::string out = take_output();
                singlet();
                const int direct = run("adjust_focus " + std::to_string(v));
                EXPECT_EQ(e, direct) << out;
                EXPECT_EQ(after, surface_table[lens.image_surface].thickness);
                if (v == 100) {
                    EXPECT_EQ(e, 0) << out;
                    EXPECT_NEAR(setup_axial_height, 0, 1e-9);
                    EXPECT_NE(after, before);
                }
                continue;
            }
            const Choice& c = choices.at(v);
            queued_answers.assign(c.answers.begin(), c.answers.end());
            EXPECT_EQ(choose(command, surface, v), 0) << take_output();
            EXPECT_EQ(surface_table[surface].thickness_solve_kind, c.kind);
        }
    }
}

TEST_F(PopupLists, ApertureChoicesSetTheApertureState)
{
    for (int list : {282, 283, 284}) {
        for (int v : list_values(list)) {
            SCOPED_TRACE(std::to_string(list) + " value " + std::to_string(v));
            singlet();
            lens.reference_surface = 1;
            queued_answers = {"1"};
            const int e = choose("aperopt", 2, v);
            const SurfaceRecord& r = surface_table[2];
            switch (v) {
            case 0: EXPECT_EQ(r.aperture_kind, kApertureComputed); break;
            case 10: EXPECT_EQ(r.aperture_kind, kApertureGiven); break;
            case 2: EXPECT_EQ(r.aperture_kind, kAperturePickup); EXPECT_EQ(r.aperture_pickup_surface, 1); break;
            case 3: EXPECT_EQ(r.aperture_checked, 1); break;
            case 1: EXPECT_EQ(r.aperture_checked, 0); break;
            case 4: EXPECT_EQ(lens.aperture_stop_surface, 2); EXPECT_EQ(lens.reference_surface, 2); break;
            case 5: EXPECT_EQ(lens.reference_surface, 2); EXPECT_EQ(lens.aperture_stop_surface, 1); break;
            case 6:
                // The lettered-aperture sheet is the level being opened, with one aperture.
                EXPECT_EQ(r.special_aperture_count, 1);
                EXPECT_NE(sheet_levels[sheet_level_count].callback, nullptr);
                break;
            default: ADD_FAILURE() << "no expectation";
            }
            EXPECT_EQ(e, 0) << take_output();
            close_sheets();
        }
    }
    // Stop 1 and reference 2: only the stop moves; a pickup from the surface itself is refused.
    singlet();
    lens.reference_surface = 2;
    EXPECT_EQ(choose("aperopt", 3, 4), 0);
    EXPECT_EQ(lens.aperture_stop_surface, 3);
    EXPECT_EQ(lens.reference_surface, 2);
    queued_answers = {"2"};
    EXPECT_NE(choose("aperopt", 2, 2), 0);
    EXPECT_NE(take_output().find("Surface 2: a pickup source must be an earlier surface"), std::string::npos);
    EXPECT_EQ(surface_table[2].aperture_kind == kAperturePickup, false);
}

TEST_F(PopupLists, GlassChoicesChangeTheMedium)
{
    for (int list : {582, 946}) {
        const char* command = list == 946 ? "objglassopt" : "glassopt";
        const int surface = list == 946 ? 0 : 1;
        for (int v : list_values(list)) {
            SCOPED_TRACE(std::to_string(list) + " value " + std::to_string(v));
            singlet();
            // The dispersion of a model glass can vary only with three wavelengths or more.
            if (v >= 20 && v <= 25) { ASSERT_EQ(run("wv 0.58756 0.48613 0.65627"), 0) << take_output(); }
            if (v == 8 || v >= 200 || (v >= 20 && v <= 25)) {
                // These take a model glass.
                queued_answers = {"model", "1.6", "40"};
                ASSERT_EQ(choose(command, surface, 3), 0) << take_output();
            }
            queued_answers.clear();
            if (v == 5) queued_answers = {"1"};
            if (v == 3) queued_answers = {"mine", "1.7", "30"};
            if (v == 8) queued_answers = {"0"};
            const int surface_used = v == 5 ? 2 : surface;
            const int e = choose(command, surface_used, v);
            const SurfaceRecord& r = surface_table[surface_used];
            const std::string out = take_output();
            switch (v) {
            case 1: EXPECT_EQ(r.medium_kind, kMediumAir); break;
            case 4: EXPECT_EQ(r.medium_kind, kMediumMirror); EXPECT_STREQ(r.glass_name, "REFLECT   "); break;
            case 30: EXPECT_EQ(r.medium_kind, kMediumMirror); EXPECT_STREQ(r.glass_name, "REFL_HATCH"); break;
            case 3: EXPECT_EQ(r.medium_kind == kMediumModelGlass || r.medium_kind == kMediumModelResolved, true) << out;
                    EXPECT_STREQ(r.glass_name, "MINE      "); break;
            case 5: EXPECT_EQ(r.medium_kind, kMediumGlassPickup); EXPECT_EQ(r.glass_pickup_surface, 1); break;
            case 2: EXPECT_NE(out.find("Choice 2 names no glass catalog"), std::string::npos); break;
            case 0: EXPECT_EQ(sheet_levels[sheet_level_count].callback, table_glass_callback) << out; break;
            default:
                if (v >= 100 && v <= 110) {
                    // The catalog list of catalog v - 100 is the level being opened.
                    EXPECT_EQ(sheet_levels[sheet_level_count].callback, catalog_list_callback) << out;
                } else if (v == 8 || v >= 200) {
                    // The nearest catalog glass replaces the model glass, or a message says why not.
                    EXPECT_EQ(e, 0) << out;
                    EXPECT_TRUE(r.medium_kind == kMediumCatalogGlass || !out.empty()) << out;
                } else {
                    // The model glass's index (and dispersion) become variables.
                    int index = -1;
                    EXPECT_EQ(e, 0) << out;
                    EXPECT_TRUE(var_find_glass(surface_used, &index)) << out;
                    int both = 0;
                    for (int k = 0; k <= opt_variable_last; ++k)
                        if (opt_variables[k].surface == surface_used && (opt_variables[k].item == 5 || opt_variables[k].item == 6))
                            ++both;
                    EXPECT_EQ(both, v >= 23 ? 2 : 1) << out;
                }
            }
            close_sheets();
            if (v == 2) {
                EXPECT_NE(e, 0);
            } else if (v != 8 && v < 200) {
                EXPECT_EQ(e, 0) << out;
            }
        }
    }
    // A reflecting glass on the object, a glass picked up from a mirror.
    singlet();
    EXPECT_NE(choose("objglassopt", 0, 4), 0);
    EXPECT_NE(take_output().find("The object surface cannot take this data."), std::string::npos);
    ASSERT_EQ(choose("glassopt", 1, 4), 0);
    queued_answers = {"1"};
    EXPECT_NE(choose("glassopt", 2, 5), 0);
    EXPECT_NE(take_output().find("Surface 2: the glass of a mirror cannot be picked up."), std::string::npos);
}

TEST_F(PopupLists, TheCellActionNeedsAnIntegerChoice)
{
    lens.current_surface = 1;
    ArgumentCell real;
    real.type = kTypeReal;
    real.value.r = 2;
    ArgumentCell* vector[1] = {&real};
    current_command = 634;
    for (int count : {0, 1}) {
        arg_vector = vector;
        arg_count = count;
        EXPECT_EQ(cell_action_command(), -9998);
        EXPECT_STREQ(message_buffer(), "The menu command needs its choice as a whole number.");
    }
    arg_vector = nullptr;
    arg_count = 0;
    EXPECT_EQ(surface_table[1].curvature_solve_kind, 0);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// What the variable commands were asked, recorded in place of the optimization side.
std::vector<std::string> variable_requests;
int record_variable_request()
{
    std::string text = std::to_string(argument_int(0)) + " " + argument_text(1);
    if (std::string(argument_text(1)) == "set") {
        char bounds[96];
        std::snprintf(bounds, sizeof bounds, " %d %d %s %g %g", argument_int(2), argument_int(3), argument_text(4),
                      argument_real(5), argument_real(6));
        text += bounds;
    }
    variable_requests.push_back(text);
    return 0;
}

TEST_F(PopupLists, VariableChoicesAskTheOptimizationSideWithBounds)
{
    add_handlers({{handler_id::var_open_sheet, record_variable_request}});
    variable_requests.clear();
    // The object's curvature: no CSD first, and the variable is still defined.
    EXPECT_EQ(choose("objcurvopt", 0, 22), 0) << take_output();
    EXPECT_EQ(variable_requests, std::vector<std::string>({"1 set 0 1 CV 0 0"}));
    // The image surface's thickness is bounded by 0 and 0; a glass space takes the glass bounds;
    // after one mirror (whose space is air) the bounds 1 and 50 become -50 and -1.
    auto* c = lens.opt_conditions;
    ASSERT_NE(c, nullptr);
    c->omng = 1;
    c->omxg = 50;
    c->omna = 1;
    c->omxa = 50;
    variable_requests.clear();
    EXPECT_EQ(choose("imsthkopt", 3, 20), 0) << take_output();
    EXPECT_EQ(choose("thkopt", 1, 20), 0) << take_output();
    ASSERT_EQ(choose("glassopt", 1, 4), 0);
    EXPECT_EQ(choose("thkopt", 1, 20), 0) << take_output();
    EXPECT_EQ(variable_requests, std::vector<std::string>({"1 set 3 0 TH 0 0", "1 set 1 0 TH 1 50", "1 set 1 0 TH -50 -1"}));
}

TEST_F(PopupLists, AModelGlassOnOneWavelengthAsksOnlyNameAndIndex)
{
    run_all({"len new", "wv 0.58756", "nxt", "rd 50", "th 5", "nxt", "end 2"});
    test::asked_prompts.clear();
    queued_answers = {"one", "1.62"};
    EXPECT_EQ(choose("glassopt", 1, 3), 0) << take_output();
    EXPECT_EQ(test::asked_prompts.size(), 2u);
    EXPECT_STREQ(surface_table[1].glass_name, "ONE       ");
    ASSERT_NE(surface_table[1].index_table, nullptr);
    EXPECT_DOUBLE_EQ(surface_table[1].index_table[0], 1.62);
}

}  // namespace
}  // namespace vr
