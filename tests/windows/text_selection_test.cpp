// The text windows' copies (which lines, full precision against format_real mode 2 of the stored
// values, a selection across the end of the ring), a clicked number shown and copied on the
// virtual clock, and selections by Shift clicks and Shift with the paging keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/message_line.h"
#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/mouse_input.h"
#include "framework/windows/text_selection.h"
#include "framework/windows/text_views.h"
#include "platform/clock.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"
#include "tests/windows/typed_keys.h"

namespace {

using namespace vr;

// A number field of a printed line: kind = the history row + 1, ident = the column, then the
// first column and the column after the last.
std::vector<std::uint8_t> number_field(int history_row, int column, int start, int end)
{
    int kind = history_row + 1;
    return {std::uint8_t(kind >> 8), std::uint8_t(kind), 0, std::uint8_t(column), std::uint8_t(start), std::uint8_t(end)};
}

class TextWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::reset_window_system();
        pf::ui_reset();
        pf::use_virtual_clock(true, 5000);
        reset_text_selection_for_tests();
        clear_state_bits();
        output_window = output_text_window = 1;
        last_activated_text_window = 1;
        init_text_view(1, 5, 3, 40);
        init_text_view(2, 5, 3, 40);
        text_window_open[1] = text_window_open[2] = true;
        history_of_window(1) = OutputHistory{};
        // Without page mode every line written is kept.
        output_prefs.output_page_mode = 0;
    }
    void TearDown() override
    {
        reset_text_selection_for_tests();
        init_text_view(1, 1999, 40, 128);
        init_text_view(2, 1999, 40, 128);
        text_window_open[2] = false;
        output_prefs.output_page_mode = 1;
        click_pending = 0;
        pf::use_virtual_clock(false);
        pf::reset_window_system();
        pf::ui_reset();
    }
    static void write(int view, const std::string& text, const std::vector<std::uint8_t>& fields = {})
    {
        write_text_to_view(view, static_cast<int>(fields.size()), text.c_str(), fields.empty() ? nullptr : fields.data());
    }
    static pf::LParam cell(int row, int column)
    {
        const TextView& v = text_views[1];
        int x = v.left_margin + column * v.char_width + 1, y = v.top_margin + row * v.line_height + 1;
        return static_cast<pf::LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
    }
};

TEST_F(TextWindows, FullPrecisionCopyPutsTheStoredValueInEveryNumberField)
{
    const double a = 1.23456789012345, b = -0.000123456789;
    OutputHistory& h = history_of_window(1);
    h.values[4][2] = a;
    h.values[7][0] = b;
    // Two numbers on one line, as the window shows them, and a line without any.
    const std::string shown = "r =   1.234568 s =  -0.000123 end";
    std::vector<std::uint8_t> fields = number_field(4, 2, 3, 14);
    std::vector<std::uint8_t> second = number_field(7, 0, 18, 29);
    fields.insert(fields.end(), second.begin(), second.end());
    write(1, "plain text");
    write(1, shown, fields);
    int lines = 0;
    // format_real hands out one buffer: each text is taken before the next call.
    const std::string fa = format_real(a, 2, 0), fb = format_real(b, 2, 0);
    const std::string expected = "r =" + fa + " s =" + fb + " end";
    EXPECT_EQ(text_window_copy(1, 0, 1, &lines), "plain text\r\n" + expected + "\r\n");
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(text_window_copy(1, 0, 0, &lines), "plain text\r\n" + shown + "\r\n");
    ASSERT_EQ(copy_text_to_clipboard(0, 0, 1), 0);
    EXPECT_EQ(pf::clipboard_text(), "plain text\r\n" + expected + "\r\n");
    // A clipboard that cannot be opened changes nothing.
    pf::fail_next_clipboard_for_tests();
    EXPECT_EQ(copy_text_to_clipboard(0, 0, 0), 0);
    EXPECT_EQ(pf::clipboard_text(), "plain text\r\n" + expected + "\r\n");
}

TEST_F(TextWindows, WhichLinesEachModeCopiesAcrossTheEndOfTheRing)
{
    // Seven lines into a ring of five: L2 .. L6 are kept, the oldest in slot 2.
    for (int i = 0; i < 7; ++i)
        write(1, "L" + std::to_string(i));
    TextView& v = text_views[1];
    ASSERT_EQ(v.head, 2);
    // The view shows the last three: L4, L5, L6.
    int lines = 0;
    EXPECT_EQ(text_window_copy(1, 1, 0, &lines), "L4\r\nL5\r\nL6\r\n");
    // Without a selection, mode 2 copies everything.
    EXPECT_EQ(text_window_copy(1, 2, 0, &lines), "L2\r\nL3\r\nL4\r\nL5\r\nL6\r\n");
    // L3 .. L6 selected: slots 3, 4, 0, 1; from either end, copied in display order.
    v.selection_anchor = 3;
    v.selection_end = 1;
    EXPECT_EQ(text_window_copy(1, 2, 0, &lines), "L3\r\nL4\r\nL5\r\nL6\r\n");
    v.selection_anchor = 1;
    v.selection_end = 3;
    EXPECT_EQ(text_window_copy(1, 2, 0, &lines), "L3\r\nL4\r\nL5\r\nL6\r\n");
    // Modes 1 and 2 hold only for the last activated window: window 2 copies all its lines.
    write(2, "other");
    text_views[2].selection_anchor = text_views[2].selection_end = 0;
    EXPECT_EQ(text_window_copy(2, 1, 0, &lines), "other\r\n");
    // A closed or empty window copies nothing.
    text_window_open[2] = false;
    EXPECT_EQ(text_window_copy(2, 0, 0, &lines), "");
    EXPECT_EQ(lines, 0);
}

TEST_F(TextWindows, AClickedNumberIsShownWithItsColumnAndRowAndCopiedWithCtrl)
{
    const double value = 2.718281828459045;
    OutputHistory& h = history_of_window(1);
    h.values[4][2] = value;  // history row 5 (the oldest row is row 1), column c
    write(1, "x =   2.718282", number_field(4, 2, 3, 14));
    const std::string text = std::string("c5 = ") + format_real(value, 2, 0);
    struct Case {
        int flags;
        bool clipboard_fails;
        const char* clipboard;
    } cases[] = {
        {0, false, "before"},
        {kMkControl, false, nullptr},
        {kMkControl, true, "before"},
    };
    for (const Case& c : cases) {
        pf::clipboard_set_text("before");
        if (c.clipboard_fails)
            pf::fail_next_clipboard_for_tests();
        text_window_mouse(1, c.flags | kMkLButton, cell(0, 6), pf::kWmLButtonDown);
        text_window_mouse(1, c.flags, cell(0, 6), pf::kWmLButtonUp);
        // The output is frozen while the number is shown: a line written now is not stored.
        EXPECT_EQ(click_pending, 1);
        write(1, "dropped");
        EXPECT_EQ(text_views[1].count, 1);
        pf::advance_virtual_clock(199);
        pf::run_due_timers();
        EXPECT_EQ(click_pending, 1);
        pf::advance_virtual_clock(1);
        pf::run_due_timers();
        EXPECT_EQ(click_pending, 0);
        if (!c.clipboard_fails) {
            EXPECT_EQ(message_line_of(0).line1, text);
        }
        EXPECT_EQ(pf::clipboard_text(), c.clipboard ? std::string(c.clipboard) : text.substr(5));
    }
    // A click beside the number is not a click on it.
    text_window_mouse(1, kMkLButton, cell(0, 1), pf::kWmLButtonDown);
    EXPECT_EQ(click_pending, 0);
}

TEST_F(TextWindows, SelectionsByDragShiftClickAndShiftKeys)
{
    for (int i = 0; i < 5; ++i)
        write(1, "L" + std::to_string(i));
    TextView& v = text_views[1];
    // The view shows L2, L3, L4 (rows 0-2). A drag from L2 to L4 selects both ends and between.
    text_window_mouse(1, kMkLButton, cell(0, 0), pf::kWmLButtonDown);
    text_window_mouse(1, kMkLButton, cell(2, 0), pf::kWmMouseMove);
    text_window_mouse(1, 0, cell(2, 0), pf::kWmLButtonUp);
    int lines = 0;
    EXPECT_EQ(text_window_copy(1, 2, 0, &lines), "L2\r\nL3\r\nL4\r\n");
    EXPECT_TRUE(flag_test(22));
    // A plain click removes it; a Shift release extends from the pressed line.
    text_window_mouse(1, kMkLButton, cell(1, 0), pf::kWmLButtonDown);
    EXPECT_EQ(v.selection_anchor, -1);
    EXPECT_FALSE(flag_test(22));
    text_window_mouse(1, kMkShift, cell(2, 0), pf::kWmLButtonUp);
    EXPECT_EQ(text_window_copy(1, 2, 0, &lines), "L3\r\nL4\r\n");
    // Shift+Up from L4 by one line, then Shift+PageUp (a page is 2 lines) scrolls to keep it shown.
    text_view_key(1, pf::kKeyUp, true);
    EXPECT_EQ(text_window_copy(1, 2, 0, &lines), "L3\r\n");
    text_view_key(1, pf::kKeyPageUp, true);
    EXPECT_EQ(text_window_copy(1, 2, 0, &lines), "L1\r\nL2\r\nL3\r\n");
    EXPECT_EQ(text_window_copy(1, 1, 0, &lines).substr(0, 4), "L1\r\n");
}

TEST_F(TextWindows, ColoursOfSelectedLinesAndTheColourChooser)
{
    for (int i = 0; i < 3; ++i)
        write(1, "L" + std::to_string(i));
    TextView& v = text_views[1];
    v.selection_anchor = 0;
    v.selection_end = 1;
    pf::ui_queue_answer("#12AB34");
    ASSERT_EQ(colour_selected_lines(1, 0x11), 0);
    EXPECT_EQ(v.line_background[0], 0x12AB34u);
    EXPECT_EQ(v.line_background[1], 0x12AB34u);
    EXPECT_EQ(v.line_background[2], 0xFFFFFFu);
    EXPECT_EQ(custom_background_colours[0], 0x12AB34u);
    EXPECT_EQ(v.selection_anchor, -1);
    // Any other choice gives back the window-text colour.
    v.selection_anchor = 1;
    v.selection_end = 1;
    v.line_text[1] = 0x00FF00;
    ASSERT_EQ(colour_selected_text(1, 16), 0);
    EXPECT_EQ(v.line_text[1], 0x000000u);
}

TEST_F(TextWindows, TheColourChooserIsADialogWindowAnsweredByKeysAndClicks)
{
    for (int i = 0; i < 3; ++i)
        write(1, "L" + std::to_string(i));
    TextView& v = text_views[1];
    custom_background_colours[1] = 0x123456;
    pf::Win shown = 0;
    std::string field;
    pf::Colour swatch = 0;
    int customs = 0;
    std::vector<std::string> buttons;
    {
        test::TypedKeys keys;
        keys.on_wait([&] {
            for (pf::Win t : pf::top_level_windows())
                if (pf::window_class(t) == kCommonDialogClass && pf::is_visible(t) && pf::window_text(t) == "Colour")
                    shown = t;
            if (!shown || !buttons.empty())
                return;
            field = pf::edit_text(dialog_control_window(shown, 1));
            pf::control_colours(dialog_control_window(shown, 710), nullptr, &swatch);
            customs = 0;
            for (int k = 0; k < 16; ++k) {
                pf::Colour c = 0;
                if (pf::control_colours(dialog_control_window(shown, 720 + k), nullptr, &c) &&
                    c == (k == 0 ? 0x12AB34u : k == 1 ? 0x123456u : 0xFFFFFFu))
                    ++customs;
            }
            for (int id : {kFieldDialogFirstButton, kFieldDialogFirstButton + 1})
                buttons.push_back(pf::window_text(dialog_control_window(shown, id)));
        });
        // Typed over the selected field, Enter presses OK.
        v.selection_anchor = 0;
        v.selection_end = 1;
        v.line_background[0] = 0xABCDEF;
        custom_background_colours[0] = 0x12AB34;
        keys.type("#00FF00");
        keys.key(pf::kKeyEnter);
        ASSERT_EQ(colour_selected_lines(1, 0x11), 0);
        EXPECT_EQ(v.line_background[0], 0x00FF00u);
        EXPECT_EQ(v.line_background[1], 0x00FF00u);
        EXPECT_EQ(custom_background_colours[0], 0x00FF00u);
        // A click on the field, the colour typed, a click on OK.
        v.selection_anchor = 2;
        v.selection_end = 2;
        keys.click(1);
        keys.type("#0000FF");
        keys.click(kFieldDialogFirstButton);
        ASSERT_EQ(colour_selected_text(1, 0x11), 0);
        EXPECT_EQ(v.line_text[2], 0x0000FFu);
        // A click on Cancel changes nothing and keeps the selection.
        v.selection_anchor = 2;
        v.selection_end = 2;
        keys.click(kFieldDialogFirstButton + 1);
        ASSERT_EQ(colour_selected_lines(1, 0x11), 0);
        EXPECT_EQ(v.line_background[2], 0xFFFFFFu);
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    ASSERT_NE(shown, 0);
    EXPECT_EQ(field, "#ABCDEF") << "the starting colour, the first selected line's";
    EXPECT_EQ(swatch, 0xABCDEFu);
    EXPECT_EQ(customs, 16) << "the custom background colours shown as swatches";
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_FALSE(pf::is_visible(shown)) << "hidden once answered";
}

}  // namespace
