// The dialogs that ask all arguments at once: labels from prompts and command-table texts, the
// call texts, the layout in units of the dialog font worked out by hand, pick bits, the keys,
// and the two dialogs answered from the script: a function from a menu and the captured
// preference sheet.
#include "framework/windows/argument_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "framework/windows/sheet_commands.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "platform/painter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"
#include "platform/ui_headless.h"
#include "tests/command/typed_lines.h"
#include "tests/windows/captured_terminal.h"
#include "tests/windows/typed_keys.h"

namespace vr {
namespace {

TEST(DialogLabels, PromptsBecomeLabels)
{
    struct Case { const char* prompt; const char* label; };
    for (const Case& c : {Case{"Enter the radius:", "The radius"}, Case{"select kind", "Kind"},
                          Case{"ENTER x::", "X:"}, Case{"Enter", "Enter"}, Case{"radius", "Radius"},
                          Case{"Sel", "Sel"}, Case{"Select 2 surfaces", "2 Surfaces"}, Case{"", ""}})
        EXPECT_EQ(prompt_to_label(c.prompt), c.label) << c.prompt;
}

TEST(DialogLabels, CommandTableTextsBecomeLabels)
{
    struct Case { const char* text; const char* label; int breaks; };
    for (const Case& c : {Case{"Real value      ", "Real value", 0}, Case{"@Radius:\n", " Radius", 1},
                          Case{"a\\12b", "a   b", 0}, Case{"one\ntwo\n:  ", "one two ", 2}, Case{"x :  ", "x ", 0}}) {
        std::string t = c.text;
        EXPECT_EQ(argument_label_text(t), c.breaks) << c.text;
        EXPECT_EQ(t, c.label) << c.text;
    }
}

DialogArgument int_argument(int v)
{
    DialogArgument a;
    a.type = kTypeInt;
    a.value.type = kTypeInt;
    a.value.value.i = v;
    a.field = dialog_field_text(a);
    return a;
}
DialogArgument real_argument(double v)
{
    DialogArgument a;
    a.type = kTypeReal;
    a.value.type = kTypeReal;
    a.value.value.r = v;
    a.field = dialog_field_text(a);
    return a;
}
DialogArgument list_argument(std::vector<DialogChoice> choices, int value, bool radios = true)
{
    DialogArgument a = int_argument(value);
    a.choices = std::move(choices);
    a.radios = radios;
    a.static_list = true;
    for (std::size_t k = 0; k < a.choices.size(); ++k)
        if (std::atoi(a.choices[k].value.c_str() + (a.choices[k].value[0] == 1 ? 2 : 0)) == value)
            a.selected = static_cast<int>(k);
    return a;
}

TEST(DialogCallText, ValuesBecomeTheTextOfTheCall)
{
    DialogArgument text;
    text.type = kTypeChar;
    text.text_room = 40;
    text.text = "a b";
    DialogArgument quote = text;
    quote.text = "say \"hi\"; c:\\";
    DialogArgument ch;
    ch.type = kTypeChar;
    ch.value.value.c = 'A';
    DialogArgument off = int_argument(9);
    off.disabled = true;
    const std::vector<DialogChoice> sides = {{"Both sides", "1", "Both_Sides"}, {"Two words", "2", "Two Words"}};
    struct Case {
        std::vector<DialogArgument> arguments;
        const char* text;
    };
    const Case cases[] = {
        {{}, "spot"},
        {{int_argument(3), int_argument(-12345)}, "spot 3 -12345"},
        {{real_argument(2.5), real_argument(-0.125)}, "spot 2.5 -0.125"},
        {{text, ch}, "spot \"a b\" 65"},
        // A typed quote or backslash is escaped: the line reads back as the same text.
        {{quote}, "spot \"say \\\"hi\\\"; c:\\\\\""},
        {{int_argument(1), off, int_argument(2)}, "spot 1 2"},
        {{list_argument(sides, 1), list_argument(sides, 2), list_argument(sides, 7)}, "spot both_sides \"two words\" *"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_dialog_call_text("spot", c.arguments), c.text);
}

TEST(DialogCallText, TheLineThatRunsAndWhatTheHistoryKeeps)
{
    DialogArgument long_text;
    long_text.type = kTypeChar;
    long_text.text_room = 255;
    struct Case {
        bool has_value;
        std::size_t text_length;
        bool name_only;
    };
    // `f "TEXT" 1` is 6 characters more than the text, `f("TEXT", 1)` 8: at most 255 stay whole.
    for (const Case& c : {Case{false, 249, false}, Case{false, 250, true}, Case{true, 247, false}, Case{true, 248, true}}) {
        long_text.text = std::string(c.text_length, 'x');
        std::string history;
        const std::string line = function_call_line("f", c.has_value, {long_text, int_argument(1)}, history);
        const std::string expected = c.has_value ? "f(\"" + long_text.text + "\", 1)" : "f \"" + long_text.text + "\" 1";
        EXPECT_EQ(line, expected) << "the whole call runs";
        EXPECT_EQ(history, c.name_only ? "f" : expected) << c.text_length;
    }
}

// Seven pixels a character: the layout's widths can be worked out by hand.
int seven_per_character(const std::string& t) { return 7 * static_cast<int>(t.size()); }
DialogMetrics hand_metrics()
{
    DialogMetrics m;
    m.cw = 7;
    m.h = 16;  // u = 4, the first row at 12
    m.extent = seven_per_character;
    return m;
}
struct Box { int id, x, y, w, h; };
void expect_controls(const DialogModel& d, std::initializer_list<Box> boxes)
{
    ASSERT_EQ(d.controls.size(), boxes.size());
    std::size_t i = 0;
    for (const Box& b : boxes) {
        const DialogControl& c = d.controls[i++];
        EXPECT_EQ(c.id, b.id);
        EXPECT_EQ(c.x, b.x) << c.id;
        EXPECT_EQ(c.y, b.y) << c.id;
        EXPECT_EQ(c.width, b.w) << c.id;
        EXPECT_EQ(c.height, b.h) << c.id;
    }
}

TEST(DialogLayout, ARadioGroupAndAnEntryField)
{
    DialogModel d;
    DialogArgument kind = list_argument({{"One", "1", "one"}, {"Two", "2", "two"}, {"Three", "3", "three"}}, 2);
    kind.label = "Kind";
    DialogArgument radius = real_argument(50);
    radius.label = "Radius";
    d.arguments = {kind, radius};
    layout_dialog(d, hand_metrics());
    // Three entries in one row, each its text + 6 cw after the last; the group box as wide as
    // its contents less 2 cw and 6 u high; the entry 14 cw wide, its label 3 pixels lower
    // after it; OK, Cancel and Help 12 cw wide, 12 apart, centred at y + h/2.
    expect_controls(d, {{30000, 10, 12, 196, 24}, {0, 17, 20, 49, 16}, {1, 80, 20, 49, 16}, {2, 143, 20, 63, 16},
                        {101, 10, 48, 98, 28}, {40001, 115, 51, 42, 16},
                        {kDialogOk, 12, 88, 84, 28}, {kDialogCancel, 108, 88, 84, 28}, {kDialogHelp, 204, 88, 84, 28}});
    EXPECT_TRUE(d.controls[2].checked);
    EXPECT_EQ(d.width, 276 + 2 * 3 + 24);
    EXPECT_EQ(d.height, 88 + 28 + 10 + 18 + 2 * 3);
}

TEST(DialogLayout, TwelveEntriesMakeAChoiceBoxAndWideRadiosWrap)
{
    std::vector<DialogChoice> twelve;
    for (int k = 1; k <= 12; ++k)
        twelve.push_back({"Entry " + std::to_string(k), std::to_string(k), "e"});
    DialogModel d;
    d.arguments = {list_argument(twelve, 3)};
    d.arguments[0].radios = false;
    d.arguments[0].label = "Pick";
    layout_dialog(d, hand_metrics());
    // " Entry 10" is the widest text: 9 characters, plus a scroll bar and 2 cw.
    ASSERT_GE(d.controls.size(), 2u);
    EXPECT_EQ(d.controls[0].kind, kControlCombo);
    EXPECT_EQ(d.controls[0].id, 0);
    EXPECT_EQ(d.controls[0].width, 63 + 16 + 14);
    EXPECT_EQ(d.controls[0].text, "Entry 3");
    EXPECT_EQ(d.controls[1].id, 40000);
    EXPECT_EQ(d.controls[1].x, 10 + 93 + 7);
    // Four radios: in one row while four widths stay under a third of the screen, else two
    // rows of two in columns of the widest text + 6 cw.
    struct Case { int per_row, widest; };
    for (const Case& c : {Case{4, 106}, Case{2, 107}})
        EXPECT_EQ(radios_per_row(4, c.widest, 1280), c.per_row) << c.widest;
    EXPECT_EQ(radios_per_row(8, 100, 1280), 4);
    EXPECT_EQ(radios_per_row(8, 107, 1280), 2);
    EXPECT_EQ(radios_per_row(9, 10, 1280), 3);
    std::vector<DialogChoice> four;
    for (const char* t : {"Alpha", "Beta", "Gamma", "Delta"})
        four.push_back({std::string(t) + std::string(12, 'x'), std::to_string(four.size()), t});
    DialogModel w;
    w.arguments = {list_argument(four, 0)};
    layout_dialog(w, hand_metrics());
    // Widest 17 characters = 119 pixels: 4 x 119 >= 426, two per row.
    expect_controls(w, {{30000, 10, 12, 7 + 2 * (119 + 42) - 14, 44}, {0, 17, 20, 147, 16}, {1, 178, 20, 140, 16},
                        {2, 17, 40, 147, 16}, {3, 178, 40, 147, 16},
                        {kDialogOk, 36, 76, 84, 28}, {kDialogCancel, 132, 76, 84, 28}, {kDialogHelp, 228, 76, 84, 28}});
}

TEST(DialogLayout, TwoNarrowRadioGroupsStandSideBySideInTheArgumentDialog)
{
    const std::vector<DialogChoice> ab = {{"A", "1", "a"}, {"B", "2", "b"}};
    for (bool argument_dialog : {true, false}) {
        DialogModel d;
        d.labels_before = argument_dialog;
        d.arguments = {list_argument(ab, 1), list_argument(ab, 2), int_argument(5)};
        layout_dialog(d, hand_metrics());
        // Each group: cw + 2 x (7 + 6 cw) = 105 of contents, 91 wide, 6 u high. Beside the first
        // the second starts 2 cw after it on the same row; the command dialog stacks them.
        if (argument_dialog)
            expect_controls(d, {{30000, 10, 12, 91, 24}, {0, 17, 20, 35, 16}, {1, 66, 20, 35, 16},
                                {30001, 115, 12, 91, 24}, {100, 122, 20, 35, 16}, {101, 171, 20, 35, 16},
                                {201, 10, 48, 49, 28},
                                {kDialogOk, 12, 88, 84, 28}, {kDialogCancel, 108, 88, 84, 28}, {kDialogHelp, 204, 88, 84, 28}});
        else
            expect_controls(d, {{30000, 10, 12, 91, 24}, {0, 17, 20, 35, 16}, {1, 66, 20, 35, 16},
                                {30001, 10, 48, 91, 24}, {100, 17, 56, 35, 16}, {101, 66, 56, 35, 16},
                                {201, 10, 84, 49, 28},
                                {kDialogOk, 12, 124, 84, 28}, {kDialogCancel, 108, 124, 84, 28}, {kDialogHelp, 204, 124, 84, 28}});
    }
}

TEST(DialogModelTest, PickBitsDisableTheArgumentsAChoiceDoesNotName)
{
    DialogModel d;
    // Choice A names only argument 2 (from 0), so argument 1 is left out; B names none.
    d.arguments = {list_argument({{"A", std::string("\x01\x02") + "1", "a"}, {"B", "2", "b"}}, 2), int_argument(5),
                   int_argument(6)};
    layout_dialog(d, hand_metrics());
    auto enabled = [&](int id) {
        for (const DialogControl& c : d.controls)
            if (c.id == id) return c.enabled;
        return false;
    };
    EXPECT_TRUE(enabled(101));
    dialog_choose(d, 0, 0);
    EXPECT_TRUE(d.arguments[1].disabled);
    EXPECT_FALSE(enabled(101));
    EXPECT_FALSE(d.arguments[2].disabled);
    EXPECT_TRUE(enabled(201));
    EXPECT_EQ(format_dialog_call_text("f", d.arguments), "f a 6");
    EXPECT_EQ(dialog_tab_order(d), (std::vector<int>{0, 201, kDialogOk, kDialogCancel, kDialogHelp}));
    dialog_choose(d, 0, 1);
    EXPECT_FALSE(d.arguments[1].disabled);
    EXPECT_TRUE(enabled(101));
    EXPECT_EQ(dialog_tab_order(d), (std::vector<int>{1, 101, 201, kDialogOk, kDialogCancel, kDialogHelp}));
    // Tab walks round; Shift+Tab back.
    d.focus = kDialogHelp;
    dialog_tab(d, false);
    EXPECT_EQ(d.focus, 1);
    dialog_tab(d, true);
    EXPECT_EQ(d.focus, kDialogHelp);
    // The arrows move the checked radio button round its group.
    d.focus = 1;
    dialog_key(d, pf::kKeyRight);
    EXPECT_EQ(d.arguments[0].selected, 0);
    EXPECT_EQ(d.focus, 0);
    EXPECT_TRUE(d.arguments[1].disabled);
}

class DialogsTyped : public ::testing::Test {
protected:
    test::TypedLines typed;
    test::CapturedTerminal terminal;

    void SetUp() override
    {
        typed.open({{handler_id::command_arguments_sheet, command_arguments_sheet}});
        if (HasFatalFailure())
            return;
        preferences_reset();
        ASSERT_EQ(layout_preferences(), 0);
        ASSERT_EQ(init_text_views(), 0);
        spreadsheet_reset();
        main_state = 0;
        arg_vector = nullptr;
        arg_count = 0;
        terminal.start();
        prompt_hooks.open_function_dialog = show_command_dialog;
        prompt_hooks.argument_dialog_visible = command_dialog_visible;
        spreadsheet_hooks.show_argument_dialog = show_argument_dialog;
        pending_command = nullptr;
    }
    void TearDown() override
    {
        prompt_hooks.open_function_dialog = nullptr;
        prompt_hooks.argument_dialog_visible = nullptr;
        spreadsheet_hooks.show_argument_dialog = nullptr;
        spreadsheet_reset();
        menu_mode = 0;
        pending_command = nullptr;
        terminal.stop();
        typed.close();
    }
    std::string printed() { return terminal.printed(); }
    // A menu item's line, run as the main loop runs it.
    void from_menu(const char* text)
    {
        run_menu_command(text);
        ASSERT_NE(pending_command, nullptr);
        const char* line = pending_command;
        pending_command = nullptr;
        run_command_line(line);
    }
    void queue(std::initializer_list<const char*> answers)
    {
        for (const char* a : answers) pf::ui_queue_answer(a);
    }
};

TEST_F(DialogsTyped, AFunctionFromAMenuAsksItsArgumentsInOneDialog)
{
    EXPECT_GT(dialog_metrics().cw, 0);
    queue({"field 1 = lis", "help", "field 1 = 3", "field 2 = 2*2", "ok"});
    from_menu("radial()");
    EXPECT_EQ(menu_mode, 0);
    const std::string shown = printed();
    EXPECT_NE(shown.find("commands_radial.htm\n"), std::string::npos) << "Help is printed and the dialog stays";
    EXPECT_NE(shown.find("[dialog] Radial\n"), std::string::npos) << shown << typed.shown_text() << typed.take_output();
    ASSERT_NE(pending_command, nullptr) << shown;
    EXPECT_STREQ(pending_command, "radial(3.0, 4.0)");
    // The refused command name was named, and the other fields were kept.
    EXPECT_NE(typed.shown_text().find("lis is the name of a command"), std::string::npos) << typed.shown_text();
    // The 3-4-5 triangle: the call the dialog made gives its hypotenuse.
    const char* line = pending_command;
    pending_command = nullptr;
    run_command_line(line);
    EXPECT_NE(typed.shown_text().find("= 5.0"), std::string::npos) << typed.shown_text();
}

TEST_F(DialogsTyped, TheMainLoopRunsTheCallAndKeepsItInTheHistory)
{
    set_pending_command("lis_probe_line");
    commit_history_entry();
    pending_command = nullptr;
    queue({"field 1 = 6", "field 2 = 8", "ok"});
    run_menu_command("radial()");
    main_loop_pass();
    for (int i = 0; i < 3 && pending_command; ++i)
        main_loop_pass();
    EXPECT_NE(typed.shown_text().find("= 10.0"), std::string::npos) << typed.shown_text();
    ASSERT_GE(history_count, 2);
    EXPECT_STREQ(history_entry(0), "radial(6.0, 8.0)");
    EXPECT_STREQ(history_entry(1), "lis_probe_line");
}

TEST_F(DialogsTyped, TheDialogIsAWindowWithItsControlsWhereTheLayoutPutsThem)
{
    std::string why;
    ASSERT_TRUE(pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why)) << why;
    // The dialog font is the variable font: 7 pixels average width, 13 high.
    EXPECT_EQ(dialog_metrics().cw, 7);
    EXPECT_EQ(dialog_metrics().h, 13);
    DialogModel d;
    ASSERT_TRUE(build_function_dialog(lookup_name("radial") - kFunctionValue, d));
    const pf::Win w = show_dialog_model(d, kFunctionDialogClass);
    ASSERT_NE(w, 0);
    EXPECT_TRUE(pf::is_visible(w));
    EXPECT_EQ(pf::window_rect(w).width(), d.width);
    EXPECT_EQ(pf::window_rect(w).height(), d.height);
    // One child window per control, where the layout put it, the keyboard on the first field.
    for (const DialogControl& c : d.controls) {
        const pf::Win k = dialog_control_window(w, c.id);
        ASSERT_NE(k, 0) << c.id;
        EXPECT_EQ(pf::window_rect(k), (pf::Rect{c.x, c.y, c.x + c.width, c.y + c.height})) << c.id;
    }
    EXPECT_EQ(pf::get_focus(), dialog_control_window(w, d.focus));
    pf::Raster r;
    pf::compose_window(r, w);
    ASSERT_EQ(r.width, d.width);
    ASSERT_EQ(r.height, d.height);
    const pf::Point off = pf::client_offset(w);
    auto at = [&](const DialogControl& c, int dx, int dy) { return pf::get_pixel(r, off.x + c.x + dx, off.y + c.y + dy); };
    auto ink_inside = [&](const DialogControl& c, pf::Colour back, int inset = 3) {
        int ink = 0;
        for (int y = inset; y < c.height - inset; ++y)
            for (int x = inset; x < c.width - inset; ++x)
                ink += at(c, x, y) != back;
        return ink;
    };
    int fields = 0;
    for (const DialogControl& c : d.controls) {
        if (c.kind == kControlEntry) {
            ++fields;
            // A sunken white field: its inside is the window colour, its top edge the shadow.
            EXPECT_EQ(at(c, c.width - 4, c.height / 2), pf::sys_colour(pf::kColourWindow)) << c.id;
            EXPECT_EQ(at(c, c.width / 2, 0), pf::sys_colour(pf::kColourButtonShadow)) << c.id;
        }
        if (c.kind == kControlButton) {
            // OK, the default button, has a dark outline; the others start with the highlight.
            EXPECT_EQ(at(c, 0, c.height / 2), pf::sys_colour(c.id == kDialogOk ? pf::kColourWindowFrame : pf::kColourButtonHighlight))
                << c.id;
            EXPECT_GT(ink_inside(c, pf::sys_colour(pf::kColourButtonFace)), 10) << "the text of button " << c.id;
        }
        if (c.kind == kControlLabel) {
            EXPECT_GT(ink_inside(c, pf::sys_colour(pf::kColourButtonFace), 0), 10) << "the text of label " << c.id;
        }
    }
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(pf::get_pixel(r, 0, 0), pf::sys_colour(pf::kColourButtonHighlight));
    EXPECT_EQ(pf::get_pixel(r, off.x + 1, off.y - 2), pf::sys_colour(pf::kColourActiveCaption));
    // The focused field shows its value selected; after Tab the next field does.
    const DialogControl* first = nullptr;
    for (const DialogControl& c : d.controls)
        if (c.id == d.focus) first = &c;
    ASSERT_NE(first, nullptr);
    auto highlighted = [&](const DialogControl& c) {
        int n = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                n += at(c, x, y) == pf::sys_colour(pf::kColourHighlight);
        return n;
    };
    EXPECT_GT(highlighted(*first), 50);
    dialog_tab(d, false);
    refresh_dialog_window(w, dialog_window_controls(d), d.focus);
    pf::compose_window(r, w);
    EXPECT_EQ(highlighted(*first), 0);
    hide_dialog_window(w);
    EXPECT_FALSE(pf::is_visible(w));
    EXPECT_TRUE(pf::children_of(w).empty());
    pf::unload_ui_fonts();
}

TEST_F(DialogsTyped, EnterTwiceInAFieldConvertsAndThenPressesOk)
{
    DialogModel d;
    ASSERT_TRUE(build_function_dialog(lookup_name("radial") - kFunctionValue, d));
    ASSERT_EQ(d.arguments.size(), 2u);
    EXPECT_EQ(d.focus, 1) << "the first argument's field has the focus";
    dialog_type(d, 0, "2*3");
    dialog_key(d, pf::kKeyEnter);
    EXPECT_EQ(d.result, 0);
    EXPECT_DOUBLE_EQ(d.arguments[0].value.value.r, 6.0);
    EXPECT_EQ(d.arguments[0].field, "6.000000");
    dialog_key(d, pf::kKeyEnter);
    EXPECT_EQ(d.result, 1);
    // Escape in an edited field puts its value back; a second one cancels.
    d.result = 0;
    dialog_type(d, 0, "7");
    dialog_key(d, pf::kKeyEscape);
    EXPECT_EQ(d.arguments[0].field, "6.000000");
    EXPECT_EQ(d.result, 0);
    dialog_key(d, pf::kKeyEscape);
    EXPECT_EQ(d.result, 2);
}

TEST_F(DialogsTyped, AtTheFrontEndTheUsersKeysAnswerTheDialogInItsWindow)
{
    {
        // Typed values replace the selected field; Tab converts and moves on; Enter converts the
        // last field and a second Enter presses OK.
        test::TypedKeys keys;
        keys.type("3");
        keys.key(pf::kKeyTab);
        keys.type("2*2");
        keys.key(pf::kKeyEnter);
        keys.key(pf::kKeyEnter);
        from_menu("radial()");
        EXPECT_TRUE(keys.all_taken());
    }
    ASSERT_NE(pending_command, nullptr);
    EXPECT_STREQ(pending_command, "radial(3.0, 4.0)");
    pf::Win w = 0;
    for (pf::Win t : pf::top_level_windows())
        if (pf::window_class(t) == kFunctionDialogClass || pf::window_class(t) == kCommonDialogClass) w = t;
    ASSERT_NE(w, 0) << "the dialog is a window of the model";
    EXPECT_FALSE(pf::is_visible(w)) << "and hidden once answered";
    pending_command = nullptr;
    {
        // Back Space edits, Escape first restores the field and then cancels.
        test::TypedKeys keys;
        keys.type("77");
        keys.key(pf::kKeyBack);
        keys.key(pf::kKeyEscape);
        keys.key(pf::kKeyEscape);
        from_menu("radial()");
        EXPECT_TRUE(keys.all_taken());
    }
    EXPECT_EQ(pending_command, nullptr);
    EXPECT_EQ(menu_mode, 0);
    // A dialog whose keys run out (the program is asked to quit) is cancelled.
    {
        test::TypedKeys keys;
        keys.key(pf::kKeyTab);
        from_menu("radial()");
    }
    EXPECT_EQ(pending_command, nullptr);
}

TEST_F(DialogsTyped, ClicksOnTheFieldsAndButtonsDoWhatTheirKeysDo)
{
    {
        // A click on each field, a value typed into each, a click on OK.
        test::TypedKeys keys;
        keys.click(1);
        keys.type("3");
        keys.click(101);
        keys.type("5");
        keys.click(kDialogOk);
        from_menu("radial()");
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    ASSERT_NE(pending_command, nullptr);
    EXPECT_STREQ(pending_command, "radial(3.0, 5.0)");
    pending_command = nullptr;
    {
        // Help clicked leaves the dialog open; Cancel clicked cancels.
        test::TypedKeys keys;
        keys.click(kDialogHelp);
        keys.click(kDialogCancel);
        from_menu("radial()");
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    EXPECT_EQ(pending_command, nullptr);
    EXPECT_NE(terminal.printed().find("[help] "), std::string::npos) << terminal.printed();
}

TEST(DialogClicks, ARadioButtonClickedIsChosen)
{
    DialogModel d;
    DialogArgument a;
    a.radios = true;
    a.choices.resize(3);
    a.selected = 0;
    d.arguments.push_back(a);
    for (int k = 0; k < 3; ++k) {
        DialogControl c = dialog_control(k, kControlRadio, 10, 10 + 20 * k, 80, 16, "r");
        c.argument = 0;
        d.controls.push_back(c);
    }
    d.focus = 0;
    dialog_click(d, 2);
    EXPECT_EQ(d.focus, 2);
    EXPECT_EQ(d.arguments[0].selected, 2);
    EXPECT_EQ(d.result, 0);
}

TEST(DialogExtraButtons, TextsMakeOneOrTwoButtons)
{
    using Buttons = std::vector<std::pair<std::string, std::string>>;
    struct Case { const char* text; Buttons buttons; };
    const Case cases[] = {
        {"&Plot;plot_fans", {{"&Plot", "plot_fans"}}},
        {"Lis;lis~Hist;history 5", {{"Lis", "lis"}, {"Hist", "history 5"}}},
        {"Lis;lis; 3~", {{"Lis", "lis; 3"}}},
        {"no command~;lis~Only;x", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_extra_buttons(c.text), c.buttons) << c.text;
}

TEST_F(DialogsTyped, AnExtraButtonRunsItsCommandAndTheDialogStays)
{
    DialogModel d;
    ASSERT_TRUE(build_function_dialog(lookup_name("radial") - kFunctionValue, d));
    d.extra_buttons = parse_extra_buttons("&Listing;lis~Set x;x = 6*7");
    layout_dialog(d, dialog_metrics());
    EXPECT_EQ(dialog_tab_order(d), (std::vector<int>{1, 101, kDialogExtra1, kDialogExtra2, kDialogOk, kDialogCancel, kDialogHelp}));
    // The button's shown text answers it in the terminal; the dialog stays open for OK.
    typed.take_output();
    queue({"set X", "ok"});
    EXPECT_EQ(answer_dialog(d), 1);
    EXPECT_NE(printed().find("buttons: Listing Set x OK Cancel Help"), std::string::npos) << printed();
    run_command_line("x");
    EXPECT_NE(typed.shown_text().find("= 42"), std::string::npos) << "the button's command set x: " << typed.shown_text();
    EXPECT_EQ(d.levels_opened, 0);
}

TEST_F(DialogsTyped, CancelRunsNothing)
{
    queue({"field 1 = 3", "cancel"});
    from_menu("radial()");
    EXPECT_EQ(pending_command, nullptr);
    EXPECT_EQ(menu_mode, 0);
    // A function from a menu with nothing queued takes its defaults.
    from_menu("radial()");
    ASSERT_NE(pending_command, nullptr);
    EXPECT_EQ(std::string(pending_command).rfind("radial(", 0), 0u) << pending_command;
}

TEST_F(DialogsTyped, TheCapturedPreferenceSheetIsEditedInTheArgumentDialog)
{
    queue({"field 5 = lis", "field 5 = 2.5*4", "ok"});
    menu_mode = -1;  // as the alternate-handler path leaves it
    typed.run("pref_sheet graphics_scale");
    const std::string shown = printed();
    EXPECT_NE(shown.find("[dialog] Preferences\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  5 Real value: 0"), std::string::npos) << shown;
    EXPECT_EQ(last_dialog.arguments.size(), 8u);
    EXPECT_DOUBLE_EQ(last_dialog.arguments[4].value.value.r, 10.0);
    EXPECT_NE(typed.shown_text().find("lis is the name of a command"), std::string::npos);
    // The values are in the command's own cells, and the level closed normally: its command
    // runs next.
    EXPECT_DOUBLE_EQ(sheet_levels[0].cells[4].value.r, 10.0);
    ASSERT_NE(pending_command, nullptr);
    EXPECT_STREQ(pending_command, "pref_sheet 0");
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(menu_mode, 0);
}

TEST_F(DialogsTyped, ArgumentsFromTheFirstSilentOneWithoutADefaultAreNotShown)
{
    ArgumentDescriptor* third = argument_record(argument_record_of_command(234, 2));
    ASSERT_NE(third, nullptr);
    const ArgumentDescriptor kept = *third;
    third->default_value = 0;
    ASSERT_EQ(third->prompt_mode, 2);
    menu_mode = -1;
    queue({"cancel"});
    typed.run("pref_sheet graphics_scale");
    *third = kept;
    EXPECT_EQ(last_dialog.arguments.size(), 2u);
    EXPECT_EQ(pending_command, nullptr) << "Cancel records and runs nothing";
    EXPECT_EQ(menu_mode, 0);
}

}  // namespace
}  // namespace vr
