// The keys of an edit control: the caret keys with and without Shift over CR LF line breaks,
// removing and typing, Enter and Tab only in a multi-line control, and the clipboard keys; the
// mouse placing the caret and selecting; the caret and the selection in the control's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/edit_keys.h"
#include "platform/painter.h"
#include "platform/presenter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"
#include "platform/window_model.h"

namespace {

pf::UiEvent key(int code, bool shift = false, bool ctrl = false)
{
    pf::UiEvent e;
    e.kind = pf::kUiKeyDown;
    e.code = code;
    e.shift = shift;
    e.ctrl = ctrl;
    return e;
}

pf::UiEvent typed(int c)
{
    pf::UiEvent e;
    e.kind = pf::kUiChar;
    e.code = c;
    return e;
}

struct EditFixture : ::testing::Test {
    void SetUp() override { pf::reset_window_system(); }
    void TearDown() override { pf::reset_window_system(); }
    pf::Win make(bool multi, const std::string& text, int anchor, int caret)
    {
        pf::Win w = pf::create_window(0, "Edit", "", pf::kWsPopup | (multi ? pf::kEsMultiLine : 0u), 0, 0, 200, 45, 0, 0, 0);
        pf::edit_set_text(w, text);
        pf::edit_set_selection(w, anchor, caret);
        return w;
    }
};

TEST_F(EditFixture, KeysMoveTheCaretAndChangeTheText)
{
    const std::string two = "ab cd\r\nxyz";
    struct Row {
        const char* what;
        bool multi;
        std::string text;
        int anchor, caret;
        std::vector<pf::UiEvent> keys;
        std::string expected;
        int start, end;
    } rows[] = {
        {"left over a line break", true, two, 7, 7, {key(pf::kKeyLeft)}, two, 5, 5},
        {"right over a line break", true, two, 5, 5, {key(pf::kKeyRight)}, two, 7, 7},
        {"shift extends from the anchor", true, two, 3, 3, {key(pf::kKeyRight, true), key(pf::kKeyRight, true)}, two, 3, 5},
        {"shift back past the anchor", true, two, 3, 4, {key(pf::kKeyLeft, true), key(pf::kKeyLeft, true)}, two, 2, 3},
        {"left collapses a selection to its start", true, two, 1, 4, {key(pf::kKeyLeft)}, two, 1, 1},
        {"ctrl+left to the word before", true, two, 4, 4, {key(pf::kKeyLeft, false, true)}, two, 3, 3},
        {"home and end of the line", true, two, 8, 8, {key(pf::kKeyHome)}, two, 7, 7},
        {"end stops before CR LF", true, two, 1, 1, {key(pf::kKeyEnd)}, two, 5, 5},
        {"ctrl+end to the end of the text", true, two, 1, 1, {key(pf::kKeyEnd, false, true)}, two, 10, 10},
        {"down keeps the column", true, two, 1, 1, {key(pf::kKeyDown)}, two, 8, 8},
        {"down into a shorter line", true, two, 5, 5, {key(pf::kKeyDown)}, two, 10, 10},
        {"up from the second line", true, two, 9, 9, {key(pf::kKeyUp)}, two, 2, 2},
        {"up on the first line stays", true, two, 2, 2, {key(pf::kKeyUp)}, two, 2, 2},
        {"backspace removes a whole line break", true, two, 7, 7, {typed(pf::kKeyBack)}, "ab cdxyz", 5, 5},
        {"delete removes a whole line break", true, two, 5, 5, {key(pf::kKeyDelete)}, "ab cdxyz", 5, 5},
        {"backspace at the start does nothing", true, two, 0, 0, {typed(pf::kKeyBack)}, two, 0, 0},
        {"typing replaces the selection", false, "abcd", 1, 3, {typed('X'), typed('y')}, "aXyd", 3, 3},
        {"enter breaks a multi-line text", true, "ab", 1, 1, {typed(pf::kKeyEnter)}, "a\r\nb", 3, 3},
        {"tab goes into a multi-line text", true, "ab", 1, 1, {typed(pf::kKeyTab)}, "a\tb", 2, 2},
        {"ctrl+a then a character", false, "abc", 1, 1, {key('A', false, true), typed('z')}, "z", 1, 1},
        {"cut then paste", false, "abcd", 1, 3, {key('X', false, true), key(pf::kKeyEnd), key('V', false, true)}, "adbc", 4, 4},
        {"undo of a typed character", false, "ab", 2, 2, {typed('c'), key('Z', false, true)}, "ab", 2, 2},
    };
    for (const Row& r : rows) {
        pf::Win w = make(r.multi, r.text, r.anchor, r.caret);
        for (const pf::UiEvent& e : r.keys)
            EXPECT_TRUE(pf::edit_key(w, e)) << r.what;
        int start = 0, end = 0;
        pf::edit_selection(w, start, end);
        EXPECT_EQ(pf::edit_text(w), r.expected) << r.what;
        EXPECT_EQ(start, r.start) << r.what;
        EXPECT_EQ(end, r.end) << r.what;
        pf::destroy_window(w);
    }
}

TEST_F(EditFixture, WhatAControlLeavesToItsCaller)
{
    pf::Win line = make(false, "ab", 2, 2);
    pf::UiEvent up = key(pf::kKeyEnter);
    up.kind = pf::kUiKeyUp;
    for (const pf::UiEvent& e : std::vector<pf::UiEvent>{typed(pf::kKeyEnter), typed(pf::kKeyTab), typed(pf::kKeyEscape), key(pf::kKeyEscape), key(112), up})  // 112: F1
        EXPECT_FALSE(pf::edit_key(line, e)) << e.kind << " " << e.code;
    EXPECT_EQ(pf::edit_text(line), "ab");
    // Not an edit control at all.
    pf::register_class("Plain", pf::def_window_proc, 0, 0);
    pf::Win plain = pf::create_window(0, "Plain", "", pf::kWsPopup, 0, 0, 10, 10, 0, 0, 0);
    EXPECT_FALSE(pf::edit_key(plain, typed('a')));
}

TEST_F(EditFixture, APasteKeepsLineBreaksOnlyWhereTheControlHasLines)
{
    pf::clipboard_set_text("one\ntwo\r\nthree");
    pf::Win multi = make(true, "", 0, 0);
    pf::edit_key(multi, key('V', false, true));
    EXPECT_EQ(pf::edit_text(multi), "one\r\ntwo\r\nthree");
    pf::Win single = make(false, "<>", 1, 1);
    pf::edit_key(single, key('V', false, true));
    EXPECT_EQ(pf::edit_text(single), "<one>");
    // Ctrl+C copies only a selection: nothing selected leaves the clipboard as it was.
    pf::edit_key(single, key('C', false, true));
    EXPECT_EQ(pf::clipboard_text(), "one\ntwo\r\nthree");
    pf::edit_set_selection(single, 1, 4);
    pf::edit_key(single, key('C', false, true));
    EXPECT_EQ(pf::clipboard_text(), "one");
}

// The mouse in the fixed font, whose characters are all one cell wide: the text starts two cells
// in, so a point just inside column k's cell (left of its middle) is position k of its line.
struct EditMouse : EditFixture {
    void SetUp() override
    {
        EditFixture::SetUp();
        std::string why;
        if (!pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why))
            GTEST_SKIP() << "no UI font file: " << why;
        m = pf::text_metrics(pf::kFontFixed);
    }
    pf::LParam at(int line, int column) const
    {
        return pf::make_size((2 + column) * m.average_width + 1, line * m.line_height + 2);
    }
    pf::TextMetrics m;
};

TEST_F(EditMouse, APressPlacesTheCaretADragSelectsADoubleClickTakesAWord)
{
    const std::string text = "alpha beta\r\ngamma  (x)";  // line 1 from position 12
    struct Step {
        unsigned message;
        int line, column;
        unsigned keys;
    };
    struct Row {
        const char* what;
        int anchor, caret;  // before
        std::vector<Step> steps;
        int start, end, caret_after;
    } rows[] = {
        {"a press on the first line", 0, 0, {{pf::kWmLButtonDown, 0, 3, pf::kMkLButton}, {pf::kWmLButtonUp, 0, 3, 0}}, 3, 3, 3},
        {"a press on the second line", 0, 0, {{pf::kWmLButtonDown, 1, 2, pf::kMkLButton}, {pf::kWmLButtonUp, 1, 2, 0}}, 14, 14, 14},
        {"a press right of a line's end", 0, 0, {{pf::kWmLButtonDown, 0, 40, pf::kMkLButton}}, 10, 10, 10},
        {"a press below the last line", 0, 0, {{pf::kWmLButtonDown, 5, 1, pf::kMkLButton}}, 13, 13, 13},
        {"a drag forward over the line break", 0, 0,
         {{pf::kWmLButtonDown, 0, 6, pf::kMkLButton}, {pf::kWmMouseMove, 1, 1, pf::kMkLButton}, {pf::kWmLButtonUp, 1, 1, 0}}, 6, 13, 13},
        {"a drag backward keeps the caret where it ends", 0, 0,
         {{pf::kWmLButtonDown, 1, 3, pf::kMkLButton}, {pf::kWmMouseMove, 0, 8, pf::kMkLButton}}, 8, 15, 8},
        {"a move after the release selects nothing", 0, 0,
         {{pf::kWmLButtonDown, 0, 2, pf::kMkLButton}, {pf::kWmLButtonUp, 0, 2, 0}, {pf::kWmMouseMove, 0, 7, 0}}, 2, 2, 2},
        {"Shift with a press extends from the anchor", 4, 4, {{pf::kWmLButtonDown, 0, 8, pf::kMkLButton | pf::kMkShift}}, 4, 8, 8},
        {"a double click on a word", 0, 0, {{pf::kWmLButtonDblClk, 0, 7, pf::kMkLButton}}, 6, 10, 10},
        {"a double click on the blank between words", 0, 0, {{pf::kWmLButtonDblClk, 0, 5, pf::kMkLButton}}, 5, 6, 6},
        {"a double click past a line's end takes its last word", 0, 0, {{pf::kWmLButtonDblClk, 0, 30, pf::kMkLButton}}, 6, 10, 10},
        {"a double click on blanks", 0, 0, {{pf::kWmLButtonDblClk, 1, 5, pf::kMkLButton}}, 17, 19, 19},
        {"a double click on a mark", 0, 0, {{pf::kWmLButtonDblClk, 1, 7, pf::kMkLButton}}, 19, 20, 20},
    };
    for (const Row& r : rows) {
        pf::Win w = make(true, text, r.anchor, r.caret);
        pf::set_focus(w);
        for (const Step& s : r.steps)
            pf::send_message(w, s.message, static_cast<pf::WParam>(s.keys), at(s.line, s.column));
        int start = 0, end = 0;
        pf::edit_selection(w, start, end);
        EXPECT_EQ(start, r.start) << r.what;
        EXPECT_EQ(end, r.end) << r.what;
        EXPECT_EQ(pf::edit_caret(w), r.caret_after) << r.what;
        pf::release_capture();
        pf::destroy_window(w);
    }
    // A press takes the keyboard, and the selection it makes is what Ctrl+C copies and typing
    // replaces.
    pf::Win w = make(true, text, 0, 0);
    pf::send_message(w, pf::kWmLButtonDown, pf::kMkLButton, at(0, 6));
    pf::send_message(w, pf::kWmMouseMove, pf::kMkLButton, at(0, 10));
    pf::send_message(w, pf::kWmLButtonUp, 0, at(0, 10));
    EXPECT_EQ(pf::get_focus(), w);
    EXPECT_EQ(pf::get_capture(), 0);
    pf::edit_key(w, key('C', false, true));
    EXPECT_EQ(pf::clipboard_text(), "beta");
    pf::edit_key(w, typed('Z'));
    EXPECT_EQ(pf::edit_text(w), "alpha Z\r\ngamma  (x)");
}

// A multi-line text of n lines "line 0" .. "line n-1".
std::string numbered_lines(int n)
{
    std::string t;
    for (int i = 0; i < n; ++i)
        t += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    return t;
}

// What the control shows follows its caret: the first line at its top and the pixels its lines
// are scrolled left, after keys, typing, a paste and a new text. The control (45 pixels high)
// shows as many whole lines of the fixed font as fit.
TEST_F(EditMouse, TheCaretStaysInView)
{
    const int shown = 45 / m.line_height;
    ASSERT_GE(shown, 2);
    EXPECT_EQ(pf::edit_visible_lines(make(true, "", 0, 0)), shown);
    const std::string twenty = numbered_lines(20);
    const int end = static_cast<int>(twenty.size());
    const std::string wide(60, 'w');  // wider than the control's 200 pixels
    const int text_width = 200 - 2 * m.average_width;
    struct Row {
        const char* what;
        bool multi;
        std::string text;
        int caret;
        std::vector<pf::UiEvent> keys;
        int first_line, scroll_x;
    } rows[] = {
        {"the caret on the last line shown", true, twenty, 8 * (shown - 1), {}, 0, 0},  // lines 0 to 9 take 8 characters
        {"down past the last line shown", true, twenty, 0, std::vector<pf::UiEvent>(static_cast<std::size_t>(shown), key(pf::kKeyDown)), 1, 0},
        {"ctrl+end to the last line", true, twenty, 0, {key(pf::kKeyEnd, false, true)}, 20 - shown, 0},
        {"ctrl+home back to the top", true, twenty, end, {key(pf::kKeyHome, false, true)}, 0, 0},
        {"up above the first line shown", true, twenty, end, std::vector<pf::UiEvent>(static_cast<std::size_t>(shown), key(pf::kKeyUp)), 19 - shown, 0},
        {"typing lines past the last line shown", true, "", 0,
         {typed('a'), typed(pf::kKeyEnter), typed('b'), typed(pf::kKeyEnter), typed('c'), typed(pf::kKeyEnter), typed('d'), typed(pf::kKeyEnter), typed('e')}, 5 - shown, 0},
        {"page down turns a page", true, twenty, 0, {key(pf::kKeyPageDown)}, shown, 0},
        {"page down twice", true, twenty, 0, {key(pf::kKeyPageDown), key(pf::kKeyPageDown)}, 2 * shown, 0},
        {"page up from the end", true, twenty, end, {key(pf::kKeyPageUp)}, 20 - 2 * shown, 0},
        {"page down at the end stays", true, twenty, end, {key(pf::kKeyPageDown)}, 20 - shown, 0},
        {"end of a wide line", true, "ab\r\n" + wide, 0, {key(pf::kKeyDown), key(pf::kKeyEnd)}, 0, 60 * m.average_width - text_width + 1},
        {"home of a wide line", true, "ab\r\n" + wide, 4 + 60, {key(pf::kKeyHome)}, 0, 0},
        {"a one-line field typed past its right end", false, std::string(30, 'x'), 30,
         {typed('1'), typed('2'), typed('3'), typed('4'), typed('5'), typed('6'), typed('7'), typed('8'), typed('9'), typed('0')},
         0, 40 * m.average_width - text_width + 1},
        {"a one-line field keeps its line", false, "abc", 3, {key(pf::kKeyDown)}, 0, 0},
    };
    for (const Row& r : rows) {
        pf::Win w = make(r.multi, r.text, r.caret, r.caret);
        for (const pf::UiEvent& e : r.keys)
            EXPECT_TRUE(pf::edit_key(w, e)) << r.what;
        EXPECT_EQ(pf::edit_first_line(w), r.first_line) << r.what;
        EXPECT_EQ(pf::edit_scroll_x(w), r.scroll_x) << r.what;
        const int line = pf::edit_line_from_char(w, pf::edit_caret(w));
        EXPECT_GE(line, pf::edit_first_line(w)) << r.what;
        EXPECT_LT(line, pf::edit_first_line(w) + shown) << r.what;
        pf::destroy_window(w);
    }
    // A page key keeps the caret's column and its place in the control.
    pf::Win w = make(true, twenty, 10, 10);  // "line 1", column 2
    pf::edit_key(w, key(pf::kKeyPageDown));
    EXPECT_EQ(pf::edit_caret(w), pf::edit_line_index(w, 1 + shown) + 2);
    // A paste of many lines shows its last; a new text starts at the top.
    pf::clipboard_set_text(numbered_lines(12));
    pf::edit_key(w, key('V', false, true));
    EXPECT_EQ(pf::edit_line_from_char(w, pf::edit_caret(w)), 1 + shown + 11);
    EXPECT_EQ(pf::edit_first_line(w), 1 + shown + 11 - shown + 1);
    pf::edit_set_text(w, twenty);
    EXPECT_EQ(pf::edit_first_line(w), 0);
}

// The scroll messages (what the bars' arrows, tracks and thumbs and the wheel send) scroll the
// text without moving the caret, kept inside the text; the bars show where the text is.
TEST_F(EditMouse, ScrollMessagesMoveTheTextAndTheBarsFollow)
{
    const int shown = 45 / m.line_height;
    pf::Win w = pf::create_window(0, "Edit", "", pf::kWsPopup | pf::kWsVScroll | pf::kWsHScroll | pf::kEsMultiLine, 0, 0, 200,
                                  45 + pf::metric(pf::kHScrollHeight), 0, 0, 0);
    pf::edit_set_text(w, numbered_lines(20) + "\r\n" + std::string(40, 'w'));
    const int lines_high = pf::edit_visible_lines(w);
    ASSERT_EQ(lines_high, shown);
    const pf::WParam wheel_down = pf::make_wparam(pf::kSbLineDown, pf::kWheelScrollMarker);
    struct Row {
        const char* what;
        std::vector<std::pair<unsigned, pf::WParam>> messages;
        int first_line;
    } rows[] = {
        {"a line down", {{pf::kWmVScroll, pf::kSbLineDown}}, 1},
        {"the wheel, three lines a notch", {{pf::kWmVScroll, wheel_down}, {pf::kWmVScroll, wheel_down}, {pf::kWmVScroll, wheel_down}}, 3},
        {"a page down", {{pf::kWmVScroll, pf::kSbPageDown}}, shown},
        {"a line up at the top stays", {{pf::kWmVScroll, pf::kSbLineUp}}, 0},
        {"the thumb to line 7", {{pf::kWmVScroll, pf::make_wparam(pf::kSbThumbTrack, 7)}}, 7},
        {"the thumb past the end", {{pf::kWmVScroll, pf::make_wparam(pf::kSbThumbPosition, 90)}}, 21 - shown},
        {"the bottom", {{pf::kWmVScroll, pf::kSbBottom}}, 21 - shown},
        {"the bottom then the top", {{pf::kWmVScroll, pf::kSbBottom}, {pf::kWmVScroll, pf::kSbTop}}, 0},
    };
    for (const Row& r : rows) {
        pf::edit_set_selection(w, 3, 3);
        pf::edit_scroll_to_line(w, 0);
        for (const auto& [message, wp] : r.messages)
            pf::send_message(w, message, wp, 0);
        EXPECT_EQ(pf::edit_first_line(w), r.first_line) << r.what;
        EXPECT_EQ(pf::edit_caret(w), 3) << r.what;
        const pf::ScrollState bar = pf::scroll_state(w, pf::kBarVertical);
        EXPECT_EQ(bar.max, 20) << r.what;  // 21 lines
        EXPECT_EQ(bar.page, shown) << r.what;
        EXPECT_EQ(bar.pos, r.first_line) << r.what;
    }
    // Across: a character's width a line, the widest line's end the furthest.
    pf::send_message(w, pf::kWmHScroll, pf::kSbLineDown, 0);
    EXPECT_EQ(pf::edit_scroll_x(w), m.average_width);
    pf::send_message(w, pf::kWmHScroll, pf::kSbBottom, 0);
    const int width = pf::client_rect(w).right - 2 * m.average_width;
    EXPECT_EQ(pf::edit_scroll_x(w), 40 * m.average_width + 1 - width);
    EXPECT_EQ(pf::scroll_state(w, pf::kBarHorizontal).pos, pf::edit_scroll_x(w));
    EXPECT_EQ(pf::scroll_state(w, pf::kBarHorizontal).page, width);
}

// The editor's vertical scroll bar under the mouse, as the presenter routes it: a press on the
// track below the thumb turns a page, the thumb pressed and dragged follows the pointer (the
// text's first line in proportion, by hand: the thumb's free travel is the track less the thumb,
// the thumb a page's share of the track) and stays where it is released; the caret stays put.
TEST_F(EditMouse, TheScrollBarsThumbDragsTheText)
{
    pf::Win w = pf::create_window(0, "Edit", "", pf::kWsPopup | pf::kWsVScroll | pf::kEsMultiLine, 0, 0, 200, 150, 0, 0, 0);
    pf::edit_set_text(w, numbered_lines(100));
    const pf::Rect cl = pf::client_rect(w);
    const int shown = cl.bottom / m.line_height, a = pf::metric(pf::kScrollArrowWidth);
    ASSERT_EQ(pf::edit_visible_lines(w), shown);
    const int track = cl.bottom - 2 * a, thumb = std::max(8, track * shown / 100), free = track - thumb;
    const int x = cl.right + pf::metric(pf::kVScrollWidth) / 2;
    pf::ClickState clicks;
    std::uint32_t time = 1000;
    auto press = [&](int y) { pf::route_button(clicks, w, pf::Point{x, y}, 1, true, pf::kMkLButton, time += 1000); };
    auto release = [&](int y) { pf::route_button(clicks, w, pf::Point{x, y}, 1, false, 0, time += 10); };
    press(cl.bottom - a - 2);
    release(cl.bottom - a - 2);
    EXPECT_EQ(pf::edit_first_line(w), shown) << "a press on the track below the thumb";
    pf::edit_scroll_to_line(w, 0);
    const int grab = a + 3;  // three pixels into the thumb at the top
    press(grab);
    EXPECT_EQ(pf::edit_first_line(w), 0) << "a press on the thumb scrolls nothing";
    struct Row {
        int moved;  // pixels down from the press
        int first_line;
    } rows[] = {
        {free / 2, ((free / 2) * (100 - shown) + free / 2) / free},
        {free, 100 - shown},
        {free + 40, 100 - shown},
        {-20, 0},
        {3, (3 * (100 - shown) + free / 2) / free},
    };
    for (const Row& r : rows) {
        pf::route_motion(w, pf::Point{x + 30, grab + r.moved}, pf::kMkLButton);  // off the bar it still follows
        EXPECT_EQ(pf::edit_first_line(w), r.first_line) << r.moved;
        EXPECT_EQ(pf::scroll_state(w, pf::kBarVertical).pos, r.first_line) << r.moved;
    }
    pf::route_motion(w, pf::Point{x, grab + free / 2}, pf::kMkLButton);
    release(grab + free / 2);
    const int held = pf::edit_first_line(w);
    EXPECT_EQ(held, rows[0].first_line);
    pf::route_motion(w, pf::Point{x, grab + free}, 0);
    EXPECT_EQ(pf::edit_first_line(w), held) << "after the release the thumb is let go";
    EXPECT_EQ(pf::edit_caret(w), 0);
}

// In a scrolled control a press lands on the character drawn under it, and the picture is the
// text from its first line shown, as a control holding only those lines draws it.
TEST_F(EditMouse, AScrolledControlDrawsAndHitTestsFromItsFirstLine)
{
    const std::string text = numbered_lines(20) + "\r\n" + std::string(40, 'w') + "xyz";
    pf::Win w = make(true, text, 0, 0);
    pf::edit_scroll_to_line(w, 5);
    pf::send_message(w, pf::kWmLButtonDown, pf::kMkLButton, at(1, 5));
    pf::send_message(w, pf::kWmLButtonUp, 0, at(1, 5));
    EXPECT_EQ(pf::edit_caret(w), pf::edit_line_index(w, 6) + 5);
    EXPECT_EQ(pf::edit_first_line(w), 5) << "a press inside the text does not scroll";
    // A drag above the text selects into the line above it and scrolls there.
    pf::send_message(w, pf::kWmLButtonDown, pf::kMkLButton, at(0, 2));
    pf::send_message(w, pf::kWmMouseMove, pf::kMkLButton, pf::make_size(3 * m.average_width, -2));
    pf::send_message(w, pf::kWmLButtonUp, 0, pf::make_size(3 * m.average_width, -2));
    EXPECT_EQ(pf::edit_caret(w), pf::edit_line_index(w, 4) + 1);
    EXPECT_EQ(pf::edit_first_line(w), 4);
    // Scrolled ten columns across, a press on the control's first column lands on the line's
    // eleventh character.
    pf::edit_set_selection(w, static_cast<int>(text.size()), static_cast<int>(text.size()));
    const int scrolled_columns = 10;
    pf::send_message(w, pf::kWmHScroll, pf::make_wparam(pf::kSbThumbPosition, scrolled_columns * m.average_width), 0);
    ASSERT_EQ(pf::edit_scroll_x(w), scrolled_columns * m.average_width);
    const int last_row = pf::edit_line_from_char(w, pf::edit_caret(w)) - pf::edit_first_line(w);
    pf::send_message(w, pf::kWmLButtonDown, pf::kMkLButton, at(last_row, 0));
    pf::send_message(w, pf::kWmLButtonUp, 0, at(last_row, 0));
    EXPECT_EQ(pf::edit_caret(w), pf::edit_line_index(w, 20) + scrolled_columns);
    // The picture: scrolled to line 5 it is what a control holding lines 5 on shows.
    pf::Win focus_elsewhere = make(false, "", 0, 0);
    pf::set_focus(focus_elsewhere);
    pf::Win from_five = make(true, text.substr(static_cast<std::size_t>(pf::edit_line_index(w, 5))), 0, 0);
    pf::edit_scroll_to_line(w, 5);
    pf::send_message(w, pf::kWmHScroll, pf::kSbTop, 0);
    pf::Raster scrolled, plain;
    pf::compose_window(scrolled, w);
    pf::compose_window(plain, from_five);
    EXPECT_EQ(pf::pixel_hash(scrolled), pf::pixel_hash(plain));
    // Scrolled across, nothing is drawn in the margin left of the text.
    pf::send_message(w, pf::kWmHScroll, pf::kSbLineDown, 0);
    pf::compose_window(scrolled, w);
    for (int y = 0; y < scrolled.height; ++y)
        for (int x = 0; x < 2 * m.average_width; ++x)
            ASSERT_EQ(pf::get_pixel(scrolled, x, y), pf::sys_colour(pf::kColourWindow)) << x << "," << y;
    EXPECT_NE(pf::pixel_hash(scrolled), pf::pixel_hash(plain));
}

// The picture of a multi-line control: its caret is a line of the text's colour at the insertion
// point as high as a line of the fixed font (its ascent and descent are more), its selection the
// highlight colour, both only while it has the keyboard.
TEST_F(EditMouse, TheCaretAndTheSelectionShowWhileTheControlHasTheKeyboard)
{
    pf::Win w = make(true, "abcd\r\nefgh", 8, 8);  // the caret after "ef"
    pf::Win other = make(false, "", 0, 0);
    auto column_inked = [&](const pf::Raster& r, int x, int line) {
        int inked = 0;
        for (int y = line * m.line_height; y < (line + 1) * m.line_height; ++y)
            inked += pf::get_pixel(r, x, y) == pf::sys_colour(pf::kColourWindowText);
        return inked;
    };
    const int caret_x = (2 + 2) * m.average_width;
    pf::Raster pic;
    pf::set_focus(other);
    pf::compose_window(pic, w);
    EXPECT_EQ(column_inked(pic, caret_x, 1), 0) << "no caret without the keyboard";
    pf::set_focus(w);
    pf::compose_window(pic, w);
    EXPECT_EQ(column_inked(pic, caret_x, 1), m.line_height) << "the caret, a line's height";
    EXPECT_EQ(column_inked(pic, caret_x, 0), 0) << "only on the caret's line";
    // "bc" selected: its cells are the highlight colour, but for the glyphs in the highlight text.
    pf::edit_set_selection(w, 1, 3);
    pf::compose_window(pic, w);
    int highlit = 0, inside = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 3 * m.average_width; x < 5 * m.average_width; ++x, ++inside)
            highlit += pf::get_pixel(pic, x, y) == pf::sys_colour(pf::kColourHighlight);
    EXPECT_GT(highlit, inside / 2);
    EXPECT_NE(pf::get_pixel(pic, 5 * m.average_width + 1, 1), pf::sys_colour(pf::kColourHighlight)) << "d is not selected";
    EXPECT_EQ(column_inked(pic, caret_x, 1), 0) << "no caret while a selection shows";
    pf::set_focus(other);
    pf::compose_window(pic, w);
    EXPECT_NE(pf::get_pixel(pic, 3 * m.average_width + 1, 1), pf::sys_colour(pf::kColourHighlight)) << "no selection without the keyboard";
}

}  // namespace
