// Pop-up menus from the current list (marks, separators, submenus, a title entry) as the terminal
// shows and answers them, and the entry states of the three context menus: for each state of the
// window, the text window or the spreadsheet, which entries of the installed static lists are
// greyed, left out or checked. The expected rows are written from the entry tables of the
// menus, one character per static entry: '.' shown, 'g' greyed, '-' left out, '*' checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/definitions.h"
#include "framework/command/lists.h"
#include "framework/windows/context_menus.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/presented_menus.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "platform/painter.h"
#include "platform/presenter.h"
#include "platform/raster.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"
#include "tests/command/installed_command_files.h"

namespace {

using namespace vr;

void set_list(const std::vector<std::pair<const char*, const char*>>& entries)
{
    current_list_count = static_cast<int>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        current_list[i] = ListEntry{entries[i].first, entries[i].second};
}

// What the terminal printed while f ran.
template <class F>
std::string printed(F f)
{
    std::FILE* out = std::tmpfile();
    pf::ui_set_output(out);
    f();
    pf::ui_set_output(nullptr);
    std::rewind(out);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out))
        text += buf;
    std::fclose(out);
    return text;
}

TEST(PopupMenu, MarksSeparatorsSubmenusAndTheTitleEntry)
{
    set_list({
        {"@Title", "x"},
        {"{a1}!Greyed", "1"},
        {"{a2}*-Checked after a separator", "2"},
        {"{a3}~-5 mm", "3"},
        {"-5 plain", "4"},
        {"{a5}-Separated", "5"},
        {"{a6}~Sub", "$2"},
        {"{a7}~-First", "7"},
        {"{a8}*Second", "8"},
        {"{a9}Off", kDisabledItemText},
        {"{b0}Hidden", "$x"},
    });
    struct Want {
        int id;
        const char* text;
        bool greyed, checked, separator;
        int depth, submenu;
    } want[] = {
        {2, "Greyed", true, false, false, 0, 0},
        {3, "Checked after a separator", false, true, true, 0, 0},
        // "-5" is a number: no separator, the text stays.
        {4, "-5 mm", false, false, false, 0, 0},
        {5, "-5 plain", false, false, false, 0, 0},
        {6, "Separated", false, false, true, 0, 0},
        // A checked entry checks its submenu's entry; the first entry of a submenu has no separator.
        {7, "Sub", false, true, false, 0, 2},
        {8, "First", false, false, false, 1, 0},
        {9, "Second", false, true, false, 1, 0},
        {10, "Off", true, false, false, 0, 0},
    };
    std::vector<PopupEntry> got = popup_entries();
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].greyed, want[i].greyed);
        EXPECT_EQ(got[i].checked, want[i].checked);
        EXPECT_EQ(got[i].separator_before, want[i].separator);
        EXPECT_EQ(got[i].depth, want[i].depth);
        EXPECT_EQ(got[i].submenu_entries, want[i].submenu);
    }
    current_list_count = 0;
}

TEST(PopupMenu, TheTerminalShowsTheMenuAndTakesAnAnsweredNumber)
{
    pf::ui_reset();
    set_list({{"{a0}~Zoom in", "2"}, {"{a1}!Zoom out", "3"}, {"{a2}~-Clear", "13"}});
    struct Case {
        const char* answer;  // null: none queued
        int chosen;
        const char* tail;
    } cases[] = {
        {"1", 1, " -> 1"},
        {"2", 0, " -> Escape"},   // greyed
        {"7", 0, " -> Escape"},   // no such entry
        {"1x", 0, " -> Escape"},
        {nullptr, 0, " -> Escape"},
    };
    for (const Case& c : cases) {
        if (c.answer)
            pf::ui_queue_answer(c.answer);
        int chosen = -1;
        std::string out = printed([&] { chosen = track_definition_menu(0, 10, 10, 3); });
        EXPECT_EQ(chosen, c.chosen) << (c.answer ? c.answer : "none");
        EXPECT_EQ(out, std::string("[menu] 1 Zoom in 2 (Zoom out) | 3 Clear") + c.tail + "\n");
    }
    // A list without shown entries shows nothing.
    set_list({{"{a0}Sub", "$x"}});
    EXPECT_EQ(printed([] { EXPECT_EQ(track_definition_menu(0, 0, 0, 3), 0); }), "");
    current_list_count = 0;
    pf::ui_reset();
}

// A presenter that tracks pop-ups itself gets the entries at the point of the click, and while it
// tracks, the open pop-up can be painted: face, raised frame, the separator's groove, greyed
// text embossed (no text colour), a check mark; afterwards nothing is open.
pf::Raster tracked_picture;
int tracked_x = -1, tracked_y = -1;
std::size_t tracked_entries = 0;

int paint_while_tracking(const std::vector<PopupEntry>& entries, int x, int y, int)
{
    tracked_entries = entries.size();
    tracked_x = x;
    tracked_y = y;
    EXPECT_EQ(open_popup.entries.size(), entries.size());
    pf::raster_init(tracked_picture, 400, 300, 0xFF00FF);
    paint_popup_menu(tracked_picture, open_popup);
    return 3;
}

// Pop-ups under a presenter with a pointer whose input is scripted: the presented menus are
// installed for the test and taken away after it.
class PresentedPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why))
            GTEST_SKIP() << "no UI font file: " << why;
        saved_hooks = pf::presenter_hooks;
        install_presented_menus();
        installed = true;
    }
    void TearDown() override
    {
        if (!installed)
            return;
        pf::set_presenter(nullptr);
        pf::presenter_hooks = saved_hooks;
        popup_menu_tracker = nullptr;
        menu_bar_always_shown = false;
        pf::ui_reset();
    }
    void input_from(void (*take_input)(int))
    {
        fake.name = "scripted";
        fake.take_input = take_input;
        pf::set_presenter(&fake);
    }
    pf::PresenterHooks saved_hooks;
    pf::Presenter fake;
    bool installed = false;
};

// Under a presenter with a pointer the pop-up is a window of its own at the point (kept on the
// screen) that holds the mouse: a button released over an entry that can be chosen chooses it,
// the release of the opening press and a release over a greyed entry choose nothing, a press
// outside or Escape leaves it. Afterwards the window and its capture are gone.
std::vector<std::vector<std::pair<unsigned, pf::Point>>> popup_script;  // per run: messages, or Escape
std::size_t popup_step = 0;
pf::Rect popup_placed;

pf::Win popup_window()
{
    for (pf::Win w : pf::top_level_windows())
        if (pf::window_class(w) == "VornPopupMenu")
            return w;
    return 0;
}

void scripted_input(int)
{
    pf::Win w = popup_window();
    if (!w || popup_step >= popup_script.back().size()) {
        pf::UiEvent e;
        e.kind = pf::kUiKeyDown;
        e.code = pf::kKeyEscape;
        pf::ui_push_event(e);
        return;
    }
    popup_placed = pf::window_rect(w);
    EXPECT_EQ(pf::get_capture(), w);
    auto [message, at] = popup_script.back()[popup_step++];
    pf::send_message(w, message, 0, pf::make_size(at.x, at.y));
}

TEST_F(PresentedPopup, ItIsAWindowChosenByAButtonReleasedOverAnEntry)
{
    input_from(scripted_input);
    set_list({{"{a0}Zoom in", "2"}, {"{a1}!Zoom out", "3"}, {"{a2}-Clear", "13"}});
    OpenPopup at_origin;
    at_origin.entries = popup_entries();
    const PopupLayout lay = popup_layout(at_origin);
    ASSERT_EQ(lay.rows.size(), 3u);
    auto centre = [&](int row) {
        const pf::Rect& r = lay.rows[static_cast<std::size_t>(row)];
        return pf::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const int screen_w = pf::metric(pf::kScreenWidth);
    struct Row {
        const char* what;
        pf::Point at;
        std::vector<std::pair<unsigned, pf::Point>> messages;  // then Escape
        int chosen;
        pf::Point placed;
    } rows[] = {
        {"the opening release, a greyed entry, then an entry", {40, 30},
         {{pf::kWmRButtonUp, {0, 0}}, {pf::kWmLButtonUp, centre(1)}, {pf::kWmLButtonUp, centre(0)}}, 1, {40, 30}},
        {"the right button's release chooses too", {40, 30}, {{pf::kWmRButtonUp, centre(2)}}, 3, {40, 30}},
        {"a press inside chooses nothing", {40, 30}, {{pf::kWmLButtonDown, centre(0)}}, 0, {40, 30}},
        {"a press outside leaves it", {40, 30}, {{pf::kWmLButtonDown, {-3, 5}}, {pf::kWmLButtonUp, centre(0)}}, 0, {40, 30}},
        {"Escape leaves it", {40, 30}, {}, 0, {40, 30}},
        {"kept on the screen", {screen_w - 5, -20}, {{pf::kWmLButtonUp, centre(0)}}, 1, {screen_w - lay.frame.width(), 0}},
    };
    for (const Row& r : rows) {
        popup_script.push_back(r.messages);
        popup_step = 0;
        popup_placed = pf::Rect{};
        EXPECT_EQ(track_definition_menu(0, r.at.x, r.at.y, 3), r.chosen) << r.what;
        if (!r.messages.empty()) {
            EXPECT_EQ(popup_placed.left, r.placed.x) << r.what;
            EXPECT_EQ(popup_placed.top, r.placed.y) << r.what;
            EXPECT_EQ(popup_placed.width(), lay.frame.width()) << r.what;
            EXPECT_EQ(popup_placed.height(), lay.frame.height()) << r.what;
        }
        EXPECT_EQ(popup_window(), 0) << r.what;
        EXPECT_EQ(pf::get_capture(), 0) << r.what;
        EXPECT_TRUE(open_popup.entries.empty()) << r.what;
    }
}

// A release over a submenu entry opens its submenu beside the entry, as a second window owned by
// the pop-up; a release over one of its entries chooses that entry, and both windows go.
std::vector<pf::Win> popup_windows()
{
    std::vector<pf::Win> out;
    for (pf::Win w : pf::top_level_windows())
        if (pf::window_class(w) == "VornPopupMenu")
            out.push_back(w);
    return out;
}

int submenu_step = 0;
pf::Rect submenu_placed, popup_frame;

void submenu_input(int)
{
    std::vector<pf::Win> menus = popup_windows();
    ASSERT_FALSE(menus.empty());
    const pf::Win main = menus.front();
    popup_frame = pf::window_rect(main);
    OpenPopup at_origin;
    at_origin.entries = open_popup.entries;
    const PopupLayout lay = popup_layout(at_origin);
    if (submenu_step++ == 0) {
        // The release over the submenu's entry (the first row).
        const pf::Rect& r = lay.rows[0];
        pf::send_message(main, pf::kWmLButtonUp, 0, pf::make_size((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        return;
    }
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(pf::owner_of(menus[1]), main);
    submenu_placed = pf::window_rect(menus[1]);
    // Its second row ("Full precision"), in the pop-up's client coordinates (the pop-up holds the
    // mouse).
    const int row_height = lay.rows[0].height();
    const pf::Point in_sub{submenu_placed.width() / 2, 1 + row_height + row_height / 2};
    const pf::Point at{submenu_placed.left - popup_frame.left + in_sub.x, submenu_placed.top - popup_frame.top + in_sub.y};
    pf::send_message(main, pf::kWmLButtonUp, 0, pf::make_size(at.x, at.y));
}

TEST_F(PresentedPopup, ASubmenuOpensBesideItsEntryAndItsEntriesAreChosen)
{
    input_from(submenu_input);
    set_list({{"{b0}Copy all", "$2"}, {"{b1}As shown", "4"}, {"{b2}Full precision", "5"}, {"{b3}-Clear", "13"}});
    submenu_step = 0;
    EXPECT_EQ(track_definition_menu(0, 40, 30, 3), 3);
    EXPECT_EQ(submenu_step, 2);
    EXPECT_EQ(submenu_placed.left, popup_frame.right - 3);
    EXPECT_EQ(submenu_placed.top, popup_frame.top);
    EXPECT_TRUE(popup_windows().empty());
    EXPECT_EQ(pf::get_capture(), 0);
}

// The keys of a tracked pop-up, one a look at the input: Up and Down move the mark over what can
// be chosen (wrapping), Right or Enter on a submenu's entry opens it with its first entry
// marked, Left and Escape close the submenu, Enter and a mnemonic choose, Escape leaves.
std::vector<pf::UiEvent> popup_keys;
std::size_t popup_key_step = 0;
std::vector<int> marks_seen;  // the marked row of the pop-up's picture before each key

int marked_row(pf::Win w)
{
    if (!w)
        return -1;
    pf::update_window(w);
    const pf::Raster& r = pf::window_raster(w);
    OpenPopup at_origin;
    at_origin.entries = open_popup.entries;
    const PopupLayout lay = popup_layout(at_origin);
    for (std::size_t i = 0; i < lay.rows.size(); ++i)
        if (pf::get_pixel(r, lay.rows[i].left + 2, lay.rows[i].top + 1) == pf::sys_colour(pf::kColourHighlight))
            return static_cast<int>(i);
    return -1;
}

void keyed_input(int)
{
    marks_seen.push_back(marked_row(popup_window()));
    pf::UiEvent e;
    e.kind = pf::kUiKeyDown;
    e.code = pf::kKeyEscape;
    if (popup_key_step < popup_keys.size())
        e = popup_keys[popup_key_step++];
    pf::ui_push_event(e);
}

pf::UiEvent down(int code)
{
    pf::UiEvent e;
    e.kind = pf::kUiKeyDown;
    e.code = code;
    return e;
}

pf::UiEvent typed_char(int c)
{
    pf::UiEvent e;
    e.kind = pf::kUiChar;
    e.code = c;
    return e;
}

TEST_F(PresentedPopup, KeysMoveTheMarkOpenSubmenusAndChoose)
{
    input_from(keyed_input);
    // Rows of the pop-up: 0 Zoom in (1), 1 greyed Zoom out (2), 2 Copy all (a submenu of 4 and
    // 5), 3 &Print (6).
    set_list({{"{a0}Zoom in", "2"}, {"{a1}!Zoom out", "3"}, {"{a2}Copy all", "$2"}, {"{a3}As shown", "4"},
              {"{a4}Full precision", "5"}, {"{a5}&Print", "9"}});
    const int kUp = pf::kKeyUp, kDown = pf::kKeyDown, kEnter = pf::kKeyEnter, kLeft = pf::kKeyLeft, kRight = pf::kKeyRight,
              kEsc = pf::kKeyEscape;
    struct Row {
        const char* what;
        std::vector<pf::UiEvent> keys;
        int chosen;
        std::vector<int> marks;  // the pop-up's marked row before each key, and before the last Escape
    } rows[] = {
        {"Down then Enter chooses the first", {down(kDown), down(kEnter)}, 1, {-1, 0}},
        {"Down passes over the greyed entry", {down(kDown), down(kDown), down(kDown), down(kEnter)}, 6, {-1, 0, 2, 3}},
        {"Up from none wraps to the last", {down(kUp), down(kEnter)}, 6, {-1, 3}},
        {"Down from the last wraps to the first", {down(kUp), down(kDown), down(kEnter)}, 1, {-1, 3, 0}},
        {"Right opens the submenu, Down and Enter choose in it", {down(kUp), down(kUp), down(kRight), down(kDown), down(kEnter)}, 5,
         {-1, 3, 2, 2, 2}},
        {"Enter opens the submenu with its first entry marked", {down(kUp), down(kUp), down(kEnter), down(kEnter)}, 4, {-1, 3, 2, 2}},
        {"Left closes the submenu, the keys are the pop-up's again",
         {down(kUp), down(kUp), down(kRight), down(kLeft), down(kUp), down(kEnter)}, 1, {-1, 3, 2, 2, 2, 0}},
        {"Escape closes the submenu first, then the menu", {down(kUp), down(kUp), down(kRight), down(kEsc), down(kEsc)}, 0,
         {-1, 3, 2, 2, 2}},
        {"a mnemonic chooses its entry", {typed_char('p')}, 6, {-1}},
        {"a letter no entry has chooses nothing", {typed_char('q'), down(kEnter)}, 0, {-1, -1, -1}},
        {"Enter with nothing marked chooses nothing", {down(kEnter)}, 0, {-1, -1}},
        {"a greyed entry is never marked by the keys", {down(kDown), down(kDown), down(kUp), down(kEnter)}, 1, {-1, 0, 2, 0}},
    };
    for (const Row& r : rows) {
        popup_keys = r.keys;
        popup_key_step = 0;
        marks_seen.clear();
        EXPECT_EQ(track_definition_menu(0, 40, 30, 3), r.chosen) << r.what;
        marks_seen.resize(std::min(marks_seen.size(), r.marks.size()));
        EXPECT_EQ(marks_seen, r.marks) << r.what;
        EXPECT_TRUE(popup_windows().empty()) << r.what;
        EXPECT_EQ(pf::get_capture(), 0) << r.what;
    }
}

// The pointer moving over the pop-up marks the entry under it; off the menu nothing is marked.
std::vector<pf::Point> popup_moves;
std::size_t popup_move_step = 0;

void moving_input(int)
{
    const pf::Win w = popup_window();
    marks_seen.push_back(marked_row(w));
    if (!w || popup_move_step >= popup_moves.size()) {
        pf::ui_push_event(down(pf::kKeyEscape));
        return;
    }
    const pf::Point at = popup_moves[popup_move_step++];
    pf::send_message(w, pf::kWmMouseMove, 0, pf::make_size(at.x, at.y));
}

TEST_F(PresentedPopup, ThePointerMarksTheEntryUnderIt)
{
    input_from(moving_input);
    set_list({{"{a0}Zoom in", "2"}, {"{a1}Zoom out", "3"}, {"{a2}-Clear", "13"}});
    OpenPopup at_origin;
    at_origin.entries = popup_entries();
    const PopupLayout lay = popup_layout(at_origin);
    auto centre = [&](int row) {
        const pf::Rect& r = lay.rows[static_cast<std::size_t>(row)];
        return pf::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    popup_moves = {centre(1), centre(2), pf::Point{-5, 3}, centre(0)};
    popup_move_step = 0;
    marks_seen.clear();
    EXPECT_EQ(track_definition_menu(0, 40, 30, 3), 0);
    EXPECT_EQ(marks_seen, (std::vector<int>{-1, 1, 2, -1, 0}));
}

TEST(PopupMenu, APresenterTracksItAndItIsPaintedWhileOpen)
{
    std::string why;
    if (!pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why))
        GTEST_SKIP() << "no UI font file: " << why;
    set_list({{"{a0}*Zoom in", "2"}, {"{a1}!Zoom out", "3"}, {"{a2}~-Clear", "13"}});
    popup_menu_tracker = paint_while_tracking;
    EXPECT_EQ(track_definition_menu(0, 40, 30, 3), 3);
    popup_menu_tracker = nullptr;
    EXPECT_TRUE(open_popup.entries.empty());
    EXPECT_EQ(tracked_entries, 3u);
    EXPECT_EQ(tracked_x, 40);
    EXPECT_EQ(tracked_y, 30);

    OpenPopup shown;
    shown.entries = popup_entries();
    shown.x = 40;
    shown.y = 30;
    PopupLayout lay = popup_layout(shown);
    ASSERT_EQ(lay.rows.size(), 3u);
    const pf::Raster& r = tracked_picture;
    const pf::Colour face = pf::sys_colour(pf::kColourButtonFace), text = pf::sys_colour(pf::kColourButtonText),
                     shadow = pf::sys_colour(pf::kColourButtonShadow), light = pf::sys_colour(pf::kColourButtonHighlight);
    EXPECT_EQ(lay.frame.left, 40);
    EXPECT_EQ(lay.frame.top, 30);
    EXPECT_EQ(pf::get_pixel(r, 40, 30), light);
    EXPECT_EQ(pf::get_pixel(r, lay.frame.right - 1, lay.frame.bottom - 1), pf::sys_colour(pf::kColourWindowFrame));
    EXPECT_EQ(pf::get_pixel(r, lay.frame.right, lay.frame.bottom), 0xFF00FFu);   // nothing outside
    EXPECT_EQ(pf::get_pixel(r, lay.rows[0].left + 2, lay.rows[0].top + 1), face);
    // The separator lies in the gap above the third row, which starts below the second.
    EXPECT_GT(lay.rows[2].top, lay.rows[1].bottom);
    EXPECT_EQ(pf::get_pixel(r, lay.rows[2].left + 5, lay.rows[2].top - 4), shadow);
    EXPECT_EQ(pf::get_pixel(r, lay.rows[2].left + 5, lay.rows[2].top - 3), light);
    auto count = [&](const pf::Rect& row, pf::Colour c) {
        int n = 0;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = row.left + 18; x < row.right - 1; ++x)
                n += pf::get_pixel(r, x, y) == c;
        return n;
    };
    EXPECT_GT(count(lay.rows[0], text), 0);
    EXPECT_EQ(count(lay.rows[0], shadow), 0);
    EXPECT_GT(count(lay.rows[1], shadow), 0);
    EXPECT_GT(count(lay.rows[1], light), 0);
    EXPECT_EQ(count(lay.rows[1], text), 0);
    // The check mark of the first entry, left of its text.
    int marked = 0;
    for (int y = lay.rows[0].top; y < lay.rows[0].bottom; ++y)
        for (int x = lay.rows[0].left; x < lay.rows[0].left + 18; ++x)
            marked += pf::get_pixel(r, x, y) == text;
    EXPECT_EQ(marked, 8);
    current_list_count = 0;
}

class ContextMenuStates : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    void SetUp() override
    {
        files.open();
        if (HasFatalFailure())
            return;
        clear_state_bits();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        reset_context_menus_for_tests();
        ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
    }
    void TearDown() override
    {
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        reset_context_menus_for_tests();
        for (WindowRecord& e : window_table)
            for (std::int8_t& b : e.bar_set)
                b = 0;
        clear_state_bits();
        files.close();
    }
    static void bits(std::initializer_list<int> on, std::initializer_list<int> off)
    {
        for (int b : on)
            flag_set(b);
        for (int b : off)
            flag_clear(b);
    }
    // The state of each static entry after the builder ran, by the position in its brace prefix.
    static std::string states(int (*builder)(), int entries)
    {
        EXPECT_EQ(builder(), 0);
        std::string out(static_cast<std::size_t>(entries), '-');
        for (int i = 0; i < current_list_count; ++i) {
            const char* name = current_list[i].name;
            int position = std::atoi(name + 2);
            if (position < 0 || position >= entries)
                continue;
            bool greyed = name[5] == '!' || std::string(current_list[i].value ? current_list[i].value : "") == kDisabledItemText;
            out[static_cast<std::size_t>(position)] = greyed ? 'g' : name[5] == '*' ? '*' : '.';
        }
        return out;
    }
};

TEST_F(ContextMenuStates, GraphicsMenu)
{
    struct Case {
        const char* what;
        int zoom;
        bool recorded_text;
        int recorded_row;
        bool locked, bar, picture, dialog;
        const char* want;
    } cases[] = {
        // 0 redraw, 1 run again, 2 zoom in, 3 zoom out, 4 whole picture, 5 centre, 6-8 print,
        // copy, write, 9 lock, 10 unlock, 11 hide bar, 12 show bar, 13 clear.
        {"unzoomed, nothing recorded", 1000, false, 0, false, false, true, false, "gg.gg.....--.."},
        {"zoomed to 16000, locked, bar shown, no picture", 16000, true, 5, true, true, false, false, "ggg...ggg-..-."},
        {"15999 with a record, argument dialog open", 15999, true, 3, false, false, true, true, "gg........--.."},
        {"zoomed with a record", 2000, true, 3, false, false, true, false, "..........--.."},
        {"a recorded text without a row", 1000, true, 0, false, false, true, false, ".g.gg.....--.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphicsContext& g = graphics_context(1);
        g.zoom_factor = static_cast<std::int16_t>(c.zoom);
        g.recorded_command = c.recorded_text ? "draw_it" : "";
        g.recorded_row = c.recorded_row;
        g.locked = c.locked;
        window_table[7].bar_set[0] = c.bar ? 6 : 0;
        if (c.picture)
            bits({5}, {});
        else
            bits({}, {5});
        if (c.dialog)
            bits({23}, {});
        else
            bits({}, {23});
        EXPECT_EQ(states(graphics_menu_states, 14), c.want);
    }
}

TEST_F(ContextMenuStates, TextMenu)
{
    option_item_count = 4;
    struct Case {
        const char* what;
        bool output, selection;
        int text_on, page, log, echo;
        bool bar;
        const char* want;
    } cases[] = {
        // 0-2 print, 3/6/9 copy submenus (4-5, 7-8, 10-11), 12-14 print to file, 15/18 colour
        // submenus (16-17, 19-20), 21-23 page mode, log, echo, 24 hide bar, 25 show bar, 26 clear,
        // 27 text output on.
        {"output with a selection", true, true, 1, 1, 0, 1, false, ".....................*.*-..-"},
        {"output without a selection, bar shown", true, false, 1, 0, 0, 0, true, "..g......g--..gg--g--....-.-"},
        {"no output, text output off", false, true, 0, 0, 0, 0, false, "gggg--g--g--gggg--g--...-..."},
    };
    TextView& v = text_views[1];
    init_text_view(1, 10, 5, 20);
    std::uint8_t none[1] = {0};
    for (int i = 0; i < 3; ++i)
        write_text_to_view(1, 0, "line", none);
    last_activated_text_window = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v.selection_anchor = c.selection ? 0 : -1;
        v.selection_end = c.selection ? 1 : -1;
        if (c.output)
            bits({4}, {});
        else
            bits({}, {4});
        option_items[0].state = c.text_on;
        option_items[1].state = c.page;
        option_items[2].state = c.log;
        option_items[3].state = c.echo;
        window_table[1].bar_set[0] = c.bar ? 2 : 0;
        EXPECT_EQ(states(text_menu_states, 28), c.want);
    }
    option_item_count = -1;
    init_text_view(1, 1999, 40, 128);
}

TEST_F(ContextMenuStates, SpreadsheetMenu)
{
    struct Case {
        const char* what;
        std::initializer_list<int> on;
        int range;
        const char* want;
    } cases[] = {
        // 0 cut, 1 copy, 2 paste, 3-6 insert before, after, delete, reverse; 7-16 the row
        // commands (7 invert, 8-9 group, 10 dissolve, 11-12 insert, 13-16 scale).
        {"no cell edit, rows not selectable", {}, 0, "ggg..gg----------"},
        {"no cell edit, fixed rows, rows selectable, group rows", {13, 12, 14}, 0, "ggg----gggg..g..."},
        {"no cell edit, rows selectable", {12}, 0, "ggg..gggg-g..g..."},
        {"cell edit, fixed rows, one row, nothing to paste", {3, 13, 12}, 0, "..g----.g-g......"},
        {"cell edit, a range, paste and group start", {3, 16, 12, 15}, 2, ".........-......."},
        {"cell edit, one row, group rows", {3, 12, 14, 15, 16}, 0, "........gg......."},
        {"cell edit, a range of group rows", {3, 12, 14, 16}, 3, "..........g......"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int b : {3, 12, 13, 14, 15, 16})
            flag_clear(b);
        for (int b : c.on)
            flag_set(b);
        static int range = 0;
        range = c.range;
        selected_range_extent = [] { return range; };
        EXPECT_EQ(states(spreadsheet_menu_states, 17), c.want);
    }
}

}  // namespace
