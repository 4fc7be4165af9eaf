// The keys of an edit control: the caret keys with and without Shift over CR LF line breaks,
// removing and typing, Enter and Tab only in a multi-line control, and the clipboard keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/edit_keys.h"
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

}  // namespace
