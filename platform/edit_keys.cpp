/*
 * Turns keys and mouse messages for an edit control into changes of its selection and text. Each
 * call reads the control's present text, selection and caret, works out new positions with the
 * small helpers on the string, and sets the selection or replaces it. Removing text is replacing a
 * selection with nothing, so Back and Delete first select one character when none is selected. The
 * one thing kept here between calls is the anchor of a mouse drag, set by the press, used by the
 * moves and cleared by the release.
 */
#include "platform/edit_keys.h"

#include <algorithm>
#include <cctype>

#include "platform/painter.h"
#include "platform/presenter.h"
#include "platform/ui_fonts.h"

namespace pf {

namespace {

bool multi_line(Win w) { return (style_of(w) & kEsMultiLine) != 0; }

// The start of the line that holds position p, and its end (before its CR LF).
int line_start(const std::string& t, int p)
{
    while (p > 0 && t[static_cast<std::size_t>(p - 1)] != '\n')
        --p;
    return p;
}
int line_end(const std::string& t, int p)
{
    const int n = static_cast<int>(t.size());
    while (p < n && t[static_cast<std::size_t>(p)] != '\n')
        ++p;
    // The scan stops on the LF, so step back over its CR: in "ab\r\ncd" the first line ends at 2,
    // not 3.
    if (p < n && p > 0 && t[static_cast<std::size_t>(p - 1)] == '\r')
        --p;
    return p;
}

// One character back or on, a CR LF counting as one.
int step_back(const std::string& t, int p)
{
    if (p <= 0)
        return 0;
    // Stepping over both characters keeps the caret from stopping between them: from 4 in "ab\r\n"
    // it goes to 2.
    if (p >= 2 && t[static_cast<std::size_t>(p - 1)] == '\n' && t[static_cast<std::size_t>(p - 2)] == '\r')
        return p - 2;
    return p - 1;
}
int step_on(const std::string& t, int p)
{
    const int n = static_cast<int>(t.size());
    if (p >= n)
        return n;
    if (t[static_cast<std::size_t>(p)] == '\r' && p + 1 < n && t[static_cast<std::size_t>(p + 1)] == '\n')
        return p + 2;
    return p + 1;
}

// The cast matters because isalnum is undefined for negative values, which a plain char above 127
// can have.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Words: back to the start of the word before p, on to the start of the next word.
int word_back(const std::string& t, int p)
{
    // Separators go first, then the word: in "foo  bar" position 5 goes back to 0, and word_on
    // takes 0 to 5.
    while (p > 0 && !word_char(t[static_cast<std::size_t>(p - 1)]))
        --p;
    while (p > 0 && word_char(t[static_cast<std::size_t>(p - 1)]))
        --p;
    return p;
}
int word_on(const std::string& t, int p)
{
    const int n = static_cast<int>(t.size());
    while (p < n && word_char(t[static_cast<std::size_t>(p)]))
        ++p;
    while (p < n && !word_char(t[static_cast<std::size_t>(p)]))
        ++p;
    return p;
}

// The same column lines lines up (negative) or down, kept inside that line.
int line_moved(const std::string& t, int p, int lines)
{
    const int column = p - line_start(t, p);
    int start = line_start(t, p);
    for (; lines < 0 && start > 0; ++lines)
        start = line_start(t, start - 1);
    for (; lines > 0; --lines) {
        int end = line_end(t, start);
        int next = step_on(t, end);
        // step_on stays put only at the end of the text, so there is no line further down.
        if (next == end)
            break;
        start = next;
    }
    // A shorter line holds the caret at its end. In "abc\r\nd\r\nefg" one line down from 2 aims at
    // 5 + 2 = 7 but stops at 6, before the CR.
    return std::min(start + column, line_end(t, start));
}

void replace(Win w, const std::string& text) { edit_replace_selection(w, text, true); }

// What a paste puts in: lone LFs made CR LF in a multi-line control, the first line alone in a
// one-line control.
std::string pasted_text(Win w, const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (!multi_line(w))
                break;
            out += "\r\n";
            // The LF of a CR LF pair is skipped, or the pair would give two line breaks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        out += c;
    }
    return out;
}

bool ctrl_key(Win w, int code, int start, int end)
{
    const std::string& t = edit_text(w);
    switch (code) {
    case 'A': edit_set_selection(w, 0, static_cast<int>(t.size())); break;
    case 'C':
    case 'X':
        // With nothing selected the clipboard keeps what it held. A cut copies before it replaces,
        // while the text is still there.
        if (end > start) {
            clipboard_set_text(t.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
            if (code == 'X')
                replace(w, "");
        }
        break;
    case 'V': replace(w, pasted_text(w, clipboard_text())); break;
    case 'Z': edit_undo(w); break;
    default: return false;
    }
    return true;
}

}  // namespace

void edit_word_at(const std::string& t, int p, int& start, int& end)
{
    const int n = static_cast<int>(t.size());
    p = std::clamp(p, 0, n);
    // Past a line's end the line's last character counts; a word is taken whole, a run of blanks
    // too, any other mark alone.
    auto line_break = [&](int i) { return i >= n || t[static_cast<std::size_t>(i)] == '\r' || t[static_cast<std::size_t>(i)] == '\n'; };
    // A position on a line break moves back to the last character of that line; on an empty line
    // there is none, and the result is the empty range at p.
    if (line_break(p) && p > 0 && !line_break(p - 1))
        --p;
    if (line_break(p)) {
        start = end = p;
        return;
    }
    // Line breaks are of kind 2, so a run of word characters or blanks ends at them without a test
    // of its own. In "ab, cd" position 1 gives [0, 2), position 2 the comma alone.
    auto kind = [&](int i) {
        const char c = t[static_cast<std::size_t>(i)];
        return word_char(c) ? 0 : c == ' ' || c == '\t' ? 1 : 2;
    };
    const int k = kind(p);
    start = p;
    end = p + 1;
    if (k == 2)
        return;
    while (start > 0 && kind(start - 1) == k)
        --start;
    while (end < n && kind(end) == k)
        ++end;
}

namespace {
// -1 while no drag is on. One variable serves all edit controls, so a move also checks that its
// control holds the capture.
int drag_anchor = -1;  // where the press that holds the mouse put the caret
}  // namespace

bool edit_mouse(Win w, unsigned message, WParam wp, LParam lp)
{
    if (!is_window(w) || window_class(w) != "Edit" || !is_enabled(w))
        return false;
    // The halves are read as signed, as a captured mouse can be left of or above the control.
    const Point at{static_cast<std::int16_t>(low_word(lp)), static_cast<std::int16_t>(high_word(lp))};
    switch (message) {
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
        const bool had_keyboard = get_focus() == w;
        if (!had_keyboard)
            set_focus(w);
        if (Win parent = parent_of(w))
            send_message(parent, kWmCommand, make_wparam(control_id(w), kEnSetFocus), static_cast<LParam>(w));
        // The control may be gone after the parent has handled the message, so test it again
        // before using it; the press still counts as taken.
        if (!is_window(w))
            return true;
        const int p = edit_position_at(w, at);
        if (message == kWmLButtonDblClk) {
            int start = 0, end = 0;
            edit_word_at(edit_text(w), edit_position_at(w, at, false), start, end);
            edit_set_selection(w, start, end);
            // With no anchor, moves before the release leave the selected word alone.
            drag_anchor = -1;
        } else {
            int start = 0, end = 0;
            edit_selection(w, start, end);
            // The anchor is the end of the selection away from the caret; with nothing selected
            // both ends are the same.
            const int anchor = edit_caret(w) == start ? end : start;
            drag_anchor = (wp & kMkShift) && had_keyboard ? anchor : p;
            edit_set_selection(w, drag_anchor, p);
            set_capture(w);
        }
        break;
    }
    case kWmMouseMove:
        if (get_capture() != w || drag_anchor < 0 || !(wp & kMkLButton))
            return false;
        edit_set_selection(w, drag_anchor, edit_position_at(w, at));
        break;
    case kWmLButtonUp:
        if (get_capture() == w)
            release_capture();
        drag_anchor = -1;
        break;
    default:
        return false;
    }
    invalidate(w);
    // The parent hears that the selection moved, so that a control whose text it keeps (the
    // command line) takes the new selection.
    if (Win parent = parent_of(w))
        send_message(parent, kWmCommand, make_wparam(control_id(w), kEnSelChange), static_cast<LParam>(w));
    return true;
}

bool edit_key(Win w, const UiEvent& e)
{
    if (!is_window(w) || window_class(w) != "Edit")
        return false;
    const std::string& t = edit_text(w);
    int start = 0, end = 0;
    edit_selection(w, start, end);
    // Selections come as start and end in text order, so the caret tells which end moves and which
    // one Shift keeps.
    const int caret = edit_caret(w) == start ? start : end;
    const int anchor = caret == start ? end : start;
    auto move_to = [&](int p) {
        p = std::clamp(p, 0, static_cast<int>(t.size()));
        edit_set_selection(w, e.shift ? anchor : p, p);
        invalidate(w);
    };
    if (e.kind == kUiKeyDown) {
        if (e.ctrl && !e.alt && e.code >= 'A' && e.code <= 'Z')
            return ctrl_key(w, e.code, start, end);
        switch (e.code) {
        case kKeyLeft:
            // Without Shift or Ctrl a selection collapses to its near end instead of moving: with
            // [2, 5) selected, Left goes to 2 and Right to 5.
            move_to(e.ctrl ? word_back(t, caret) : !e.shift && start != end ? start : step_back(t, caret));
            return true;
        case kKeyRight:
            move_to(e.ctrl ? word_on(t, caret) : !e.shift && start != end ? end : step_on(t, caret));
            return true;
        case kKeyHome: move_to(e.ctrl ? 0 : line_start(t, caret)); return true;
        case kKeyEnd: move_to(e.ctrl ? static_cast<int>(t.size()) : line_end(t, caret)); return true;
        case kKeyUp:
        case kKeyDown:
        case kKeyPageUp:
        case kKeyPageDown: {
            // A one-line control takes Up and Down without effect but leaves the page keys to the
            // caller.
            if (!multi_line(w))
                return e.code == kKeyUp || e.code == kKeyDown;
            const int page = edit_visible_lines(w);
            const int lines = e.code == kKeyUp ? -1 : e.code == kKeyDown ? 1 : e.code == kKeyPageUp ? -page : page;
            // A page key turns the page too, so that the caret keeps its place in the control.
            if (e.code == kKeyPageUp || e.code == kKeyPageDown)
                edit_scroll_to_line(w, edit_first_line(w) + lines);
            move_to(line_moved(t, caret, lines));
            return true;
        }
        case kKeyDelete:
            // At the end of the text step_on returns the same position, so the selection stays
            // empty and nothing is removed.
            if (start == end)
                edit_set_selection(w, start, step_on(t, start));
            replace(w, "");
            return true;
        case kKeyInsert: return true;
        default: return false;
        }
    }
    if (e.kind != kUiChar)
        return false;
    if (e.code == kKeyBack) {
        if (start == end)
            edit_set_selection(w, step_back(t, start), start);
        replace(w, "");
        return true;
    }
    if (e.code == kKeyEnter || e.code == kKeyTab) {
        // A one-line control leaves Enter and Tab to the caller.
        if (!multi_line(w))
            return false;
        replace(w, e.code == kKeyEnter ? "\r\n" : "\t");
        return true;
    }
    // The text holds one byte per character, so codes above 255 are refused along with the control
    // characters.
    if (e.code < 32 || e.code == 127 || e.code > 255)
        return false;
    replace(w, std::string(1, static_cast<char>(e.code)));
    return true;
}

}  // namespace pf
