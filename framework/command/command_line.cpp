// Command line, history and input routing: see command_line.h.
#include "framework/command/command_line.h"

#include <cstdio>
#include <cstring>

#include "framework/command/compiler.h"
#include "framework/command/condition_registry.h"
#include "framework/command/definitions.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/prompting.h"
#include "framework/command/sheet_hooks.h"
#include "platform/event_log.h"
#include "platform/presenter.h"

namespace vr {

char history_ring[kHistorySize][kCommandLineLength + 1];
int history_count = 0;
// Ring index of the oldest entry; the newest is at (history_start + history_count - 1) %
// kHistorySize.
int history_start = 0;
// Ring index of the entry shown while browsing, not its age; -1 when the line is not browsing.
int history_browse = -1;
// Keeps the unfinished line while history is browsed. It also carries a prompt's answer and serves
// as the empty pending command.
char edit_save[kCommandLineLength + 1];
int command_origin = 0;
bool shift_down = false, ctrl_down = false;
std::string main_title, editor_title;
std::string pending_main_title, pending_editor_title;
bool has_pending_main_title = false, has_pending_editor_title = false;
CommandLineHooks command_line_hooks;

namespace {

constexpr int kHistoryEmptyMessage = -190;
constexpr int kHistoryHeadingMessage = -191;
constexpr int kConfirmSuffixMessage = -88;
constexpr int kHelpKeywordMessage = -68;
constexpr int kLineTooLongMessage = -3902;
// Characters were typed past the end of the line since it was last set: the line is not what
// was typed, and is refused rather than cut and run.
bool line_overflowed = false;

// dst must hold kCommandLineLength + 1 bytes. Longer text is cut, and null gives an empty line.
void copy_line(char* dst, const char* src)
{
    std::snprintf(dst, kCommandLineLength + 1, "%s", src ? src : "");
}

pf::UiCommandLine& cl()
{
    return pf::ui_command_line;
}

bool prompt_negative()
{
    return prompt_pending < 0;
}

// A spreadsheet cell is being edited (in place, in step mode or through the command line) or a
// range of rows is selected, and no prompt waits.
bool cell_context()
{
    return !prompt_pending && sheet_hooks.cell_context && sheet_hooks.cell_context();
}

bool cell_edit_marked()
{
    return sheet_hooks.cell_edit_marked && sheet_hooks.cell_edit_marked();
}

int cell_marker()
{
    return sheet_hooks.cell_edit_mode ? sheet_hooks.cell_edit_mode() : 0;
}

// The line names a built-in command that has an alternate handler (its first word).
bool has_alternate_handler(const char* text)
{
    std::string name;
    for (const char* p = text; *p && *p != ' ' && *p != ';' && *p != '('; ++p)
        name += *p;
    int row = name.empty() ? -1 : lookup_name(name.c_str());
    if (row < 0 || row >= static_cast<int>(definitions.commands.size()))
        return false;
    return definitions.commands[static_cast<std::size_t>(row)].alternate_handler >= 0;
}

// The blank of a Space key that activated a cell is not typed into the command line. Only the
// character that comes with that key is swallowed: when the key's character never arrives (the
// cell's command purged the typed-ahead keys), the next blank typed is the user's.
bool swallow_space = false;

}  // namespace

namespace {
// The typed line while it runs. It is kept apart from the ring: with 40 entries the next free
// slot is the oldest entry's, which must survive until the line is committed (a repeated line
// is never stored, and a listing while the line runs shows every entry).
char pending_line[kCommandLineLength + 1];
}  // namespace

char* history_slot()
{
    return pending_line;
}

// Counts back from the newest entry, i = 0. With 40 slots, history_start 5 and 40 entries, i = 0
// reads slot (5 + 40 - 1) % 40 = 4 and i = 39 reads slot 5, the oldest.
const char* history_entry(int i)
{
    if (i < 0 || i >= history_count)
        return nullptr;
    return history_ring[(history_start + history_count - 1 - i) % kHistorySize];
}

// Empty text still leaves a non-null pending_command, pointing at the emptied edit_save, but
// nothing to commit to the history.
void set_pending_command(const char* text)
{
    if (running_pending_line)
        follow_up_queued = true;
    if (text && *text) {
        char* slot = history_slot();
        copy_line(slot, text);
        pending_command = slot;
        // 1 means waiting for echo and storing, -1 already echoed, 0 nothing to commit.
        history_commit = 1;
        history_echo_entry = slot;
        line_answer_count = 0;
    } else {
        history_commit = 0;
        edit_save[0] = 0;
        pending_command = edit_save;
    }
}

// Runs one text while the history records another. pending_command is only a pointer, so the text
// lives in a static string and stays valid until the next call. The override must follow
// set_pending_command, which points it at the history text.
void queue_command_line(const char* run_text, const char* history_text)
{
    static std::string own;
    own = run_text ? run_text : "";
    set_pending_command(history_text);
    pending_command = own.c_str();
}

// Stores the pending line at most once: history_commit drops to 0 at the end, and later calls
// return at once.
void commit_history_entry()
{
    if (history_commit == 0)
        return;
    char* line = history_slot();
    // A line that ends in "?" with only blanks after it is kept without them.
    if (char* q = std::strrchr(line, '?')) {
        bool only_blanks = true;
        for (char* p = q + 1; *p; ++p)
            if (static_cast<unsigned char>(*p) > 32)
                only_blanks = false;
        if (only_blanks) {
            *q = 0;
            for (char* p = q; p > line && static_cast<unsigned char>(p[-1]) >= 1 &&
                               static_cast<unsigned char>(p[-1]) <= 32;)
                *--p = 0;
        }
    }
    // Compared with the newest entry only, so a line repeated after a different one is stored
    // again. The count test comes first because history_entry gives null for an empty ring.
    bool repetition = history_count > 0 && line[0] && std::strcmp(line, history_entry(0)) == 0;
    if (output_prefs.output_echo && history_commit == 1) {
        // Marked before printing, so that reentry from the output cannot echo the line a second
        // time.
        history_commit = -1;
        int saved = output_window;
        output_window = output_text_window;
        print_format("\n>> %s\n", line);
        output_window = saved;
    }
    if (line[0] && !repetition) {
        std::string text = line;
        pf::event_log("history", text);
        // In a full ring this slot is the oldest entry's. With 40 slots, history_start 3 and 40
        // entries, the line goes to (3 + 40) % 40 = 3 and history_start moves to 4.
        copy_line(history_ring[(history_start + history_count) % kHistorySize], line);
        if (history_count == kHistorySize)
            history_start = (history_start + 1) % kHistorySize;
        else
            ++history_count;
        // The visible list runs newest first, opposite to the ring. It is trimmed before the
        // insertion, so it never ends up longer than kHistorySize.
        std::vector<std::string>& items = cl().items;
        while (items.size() >= kHistorySize)
            items.pop_back();
        items.insert(items.begin(), text);
    }
    history_commit = 0;
}

void replace_history_top(const char* text)
{
    if (history_count == 0)
        return;
    copy_line(history_ring[(history_start + history_count - 1) % kHistorySize], text);
    if (!cl().items.empty())
        cl().items.front() = history_entry(0);
}

// Lowering the count is enough: the slot's text stays but is out of reach until the next entry
// overwrites it.
void drop_history_top()
{
    if (history_count == 0)
        return;
    --history_count;
    if (!cl().items.empty())
        cl().items.erase(cl().items.begin());
}

// Adds a prompted answer to the line being kept for history, so "NAME ?" answered with 12 becomes
// "NAME 12". It does nothing unless answers are still expected and the pending command is the
// history line itself; a line queued with a separate run text is left alone.
int append_prompt_answer(const char* answer, int quoted)
{
    if (line_answer_count <= 0 || !pending_command)
        return 0;
    char* line = history_slot();
    if (pending_command != line)
        return 0;
    if (char* q = std::strchr(line, '?')) {
        for (char* p = q + 1; *p; ++p) {
            if (static_cast<unsigned char>(*p) > 32) {
                // Text after the "?" means the line cannot be completed by appending, so later
                // answers are dropped too.
                line_answer_count = 0;
                return 0;
            }
        }
        // Blanks before the "?" go too, so the entry reads as the name, one blank, the answer.
        while (q > line && static_cast<unsigned char>(q[-1]) <= 32)
            --q;
        *q = 0;
    }
    --line_answer_count;
    std::string s = line;
    s += ' ';
    if (quoted)
        s += '"';
    s += answer ? answer : "";
    if (quoted)
        s += '"';
    copy_line(line, s.c_str());
    history_echo_entry = line;
    return 0;
}

// Selects the whole text, so the next typed character replaces it. It also ends browsing, which is
// why the history functions set history_browse after calling it.
void set_command_line_text(const char* text)
{
    cl().text = text ? text : "";
    line_overflowed = false;
    if (cl().text.size() > kCommandLineLength)
        cl().text.resize(kCommandLineLength);
    cl().sel_start = 0;
    cl().sel_end = static_cast<int>(cl().text.size());
    history_browse = -1;
}

void clear_command_line()
{
    if (!cl().text.empty())
        set_command_line_text("");
    else
        history_browse = -1;
}

// Stops at the oldest entry. The first step back saves the typed text, so that history_next can
// restore it.
void history_previous()
{
    if (history_count == 0 || history_browse == history_start || prompt_negative())
        return;
    int slot;
    if (history_browse < 0) {
        copy_line(edit_save, cl().text.c_str());
        slot = (history_start + history_count - 1) % kHistorySize;
    } else {
        // Adding kHistorySize before the modulo keeps the index from going negative: with 40
        // slots, slot 0 leads to slot 39.
        slot = (history_browse + kHistorySize - 1) % kHistorySize;
    }
    set_command_line_text(history_ring[slot]);
    history_browse = slot;
}

void history_next()
{
    if (history_count == 0 || history_browse < 0 || prompt_negative())
        return;
    int newest = (history_start + history_count - 1) % kHistorySize;
    // Stepping past the newest entry brings back the line saved when browsing began.
    if (history_browse == newest) {
        set_command_line_text(edit_save);
        history_browse = -1;
        return;
    }
    int slot = (history_browse + 1) % kHistorySize;
    set_command_line_text(history_ring[slot]);
    history_browse = slot;
}

// The order decides who gets the line: a cell being edited takes it first, then an overlong line
// is refused, then a waiting prompt, and only then does it become a command.
void enter_command_line()
{
    if (cell_context() && sheet_hooks.accept_cell_entry) {
        sheet_hooks.accept_cell_entry(0);
        return;
    }
    if (line_overflowed) {
        set_command_line_text("");
        show_message_line(2, message_text(kLineTooLongMessage));
        return;
    }
    char text[kCommandLineLength + 1];
    copy_line(text, cl().text.c_str());
    if (prompt_pending) {
        // The answer is stored before prompt_pending is cleared, so whoever sees the prompt end
        // finds it in edit_save.
        copy_line(edit_save, text);
        prompt_pending = 0;
    } else {
        set_pending_command(text);
    }
    clear_command_line();
}

// Acts as Enter except when a sheet level is open with no prompt waiting and no marked cell edit;
// then the typed line is left alone and only main_state is set.
void accept_or_close_level()
{
    if (sheet_levels_open() > 0 && !prompt_pending && !cell_edit_marked()) {
        clear_message_line(0);
        main_state = 109;
        return;
    }
    enter_command_line();
}

// A waiting prompt is cancelled before anything else, and sheet or line state beneath it survives
// apart from a cell edit that is switched off. Without a prompt, an open sheet comes next and the
// typed line last.
void cancel_input()
{
    if (prompt_pending) {
        // A negative prompt blocks typing and browsing, so the line is not its answer and is left
        // as it is.
        if (prompt_pending > 0)
            clear_command_line();
        prompt_pending = 0;
        pending_error = -9999;
        if (command_line_hooks.reset_prompt)
            command_line_hooks.reset_prompt();
        if (sheet_levels_open() > 0 && sheet_hooks.switch_cell_edit)
            sheet_hooks.switch_cell_edit(0);
        command_origin = 0;
        return;
    }
    clear_message_line(0);
    if (sheet_levels_open() > 0 && !context_flags[0] && !context_flags[1] && !context_flags[2]) {
        if (cell_edit_marked() && sheet_hooks.cancel_cell_edit)
            sheet_hooks.cancel_cell_edit();
        else if (cell_marker() > 0 && sheet_hooks.switch_cell_edit)
            sheet_hooks.switch_cell_edit(0);
        else
            main_state = 110;
        return;
    }
    clear_command_line();
}

void run_menu_command(const char* text)
{
    if (!text || !*text)
        return;
    const char* help = message_text(kHelpKeywordMessage);
    // Lines that begin with the help keyword run immediately, even while a prompt waits; other
    // menu commands only beep then.
    if (help && *help && std::strncmp(text, help, std::strlen(help)) == 0) {
        execute_command_string(text, 0);
        return;
    }
    if (prompt_pending) {
        beep();
        return;
    }
    bool in_cell_context = cell_context();
    if (in_cell_context && cell_marker() != 0 && sheet_hooks.switch_cell_edit)
        sheet_hooks.switch_cell_edit(0);
    if (menu_mode >= 0) {
        // Counted off by the compiler: a line of one call that has an alternate handler still
        // reaches it in menu mode, and missing arguments are asked in the argument dialog.
        menu_mode = 2;
        std::string pre;
        if (pre_command_of(text, &pre)) {
            int saved_origin = command_origin;
            bool saved_keep = keep_expression_value;
            keep_expression_value = true;
            // The pre-command's own calls are not the menu line's: they must not count it off.
            run_command_line(pre.c_str());
            keep_expression_value = saved_keep;
            // Reads command_origin as the pre-command left it, so this must come before the saved
            // value is restored.
            menu_mode = command_origin == 3 ? 0 : 2;
            command_origin = saved_origin;
        }
    }
    if (in_cell_context) {
        // A command without an alternate handler changes main_state; one with a handler only has
        // the cell edit switched off and leaves the state alone.
        if (!has_alternate_handler(text))
            main_state = 106;
        else if (sheet_hooks.switch_cell_edit)
            sheet_hooks.switch_cell_edit(0);
    }
    set_pending_command(text);
    clear_command_line();
}

// Most cases only choose a range to cut, a text to insert and a new caret; the change is made once
// at the end. In "ABCD" with positions 1 to 3 selected, typing X cuts "BC" and gives "AXD" with
// the caret at 2. Pure caret moves return early.
void edit_command_line_key(int code)
{
    std::string& t = cl().text;
    int len = static_cast<int>(t.size());
    // sel_end is the moving end and may lie before sel_start, so the two are ordered and then
    // clamped to the text before substr uses them.
    int s = std::min(cl().sel_start, cl().sel_end), e = std::max(cl().sel_start, cl().sel_end);
    s = std::max(0, std::min(s, len));
    e = std::max(0, std::min(e, len));
    bool has_sel = s != e;
    bool all_selected = len > 0 && s == 0 && e == len;
    int cut_from = s, cut_to = e, caret = e;
    std::string insert;
    switch (code) {
    case 1:
        if (shift_down) {
            cl().sel_start = 0;
            cl().sel_end = e;
        } else {
            cl().sel_start = cl().sel_end = 0;
        }
        return;
    case 2:
        if (shift_down && !all_selected) {
            cl().sel_start = s;
            cl().sel_end = len;
        } else {
            cl().sel_start = cl().sel_end = len;
        }
        return;
    // Drops the selection only when it covers the whole line, so that typing then appends instead
    // of replacing.
    case 11:
        if (all_selected)
            cl().sel_start = cl().sel_end = len;
        return;
    case 8:
        if (!has_sel) {
            if (e == 0)
                return;
            cut_from = e - 1;
            cut_to = e;
        }
        caret = cut_from;
        break;
    case 127:
        if (!has_sel) {
            if (e >= len)
                return;
            cut_from = e;
            cut_to = e + 1;
        }
        caret = cut_from;
        break;
    case ' ':
        // A blank does not replace a fully selected line, unlike other characters, so Space cannot
        // wipe a text that was just recalled.
        if (all_selected)
            return;
        if (!has_sel && e == 0)
            return;  // a line never starts with a blank
        insert = " ";
        caret = cut_from + 1;
        break;
    default:
        if (!has_sel)
            cut_from = cut_to = e;
        insert.assign(1, static_cast<char>(code));
        caret = cut_from + 1;
        break;
    }
    std::string n = t.substr(0, cut_from) + insert + t.substr(cut_to);
    // Measured on the result, so typing over a selection in a full line still works. A refused
    // character leaves the text as it was but marks the line, and Enter then rejects it.
    if (n.size() > kCommandLineLength) {
        line_overflowed = true;
        return;
    }
    t = n;
    cl().sel_start = cl().sel_end = caret;
    cell_repaint_request = 1;
}

// Moves sel_end within the text. With Shift, sel_start stays as the anchor and the selection grows
// or shrinks; without it both ends meet at the new position.
void command_line_cursor_key(int key)
{
    int len = static_cast<int>(cl().text.size());
    int pos = cl().sel_end + (key == pf::kKeyLeft ? -1 : 1);
    pos = std::max(0, std::min(pos, len));
    cl().sel_end = pos;
    if (!shift_down)
        cl().sel_start = pos;
}

constexpr int kKeyF11 = 122, kKeyF12 = 123;

// Modifiers are recorded for all events, even those a window holding the keyboard then takes,
// since the editing functions read them later.
void dispatch_input_message(const pf::UiEvent& ev)
{
    shift_down = ev.shift;
    ctrl_down = ev.ctrl;
    // Evaluated before the flag is cleared below: any following key or character ends the wait,
    // but only a blank is swallowed.
    const bool space_key_char = swallow_space && ev.kind == pf::kUiChar && ev.code == ' ';
    if (ev.kind == pf::kUiChar || ev.kind == pf::kUiKeyDown)
        swallow_space = false;
    if (command_line_hooks.window_holding_keyboard && command_line_hooks.window_holding_keyboard(ev))
        return;
    auto to_active_child = [&ev] {
        if (command_line_hooks.key_to_active_child)
            command_line_hooks.key_to_active_child(ev.code, ev.shift);
    };
    auto zoom_or_pan = [&ev] {
        if (command_line_hooks.zoom_graphics_key)
            command_line_hooks.zoom_graphics_key(ev.code);
    };
    switch (ev.kind) {
    case pf::kUiSheetClick:
        if (sheet_hooks.click)
            sheet_hooks.click(ev.line, ev.column, ev.button, ev.shift, ev.ctrl);
        return;
    case pf::kUiKeyDown:
        switch (ev.code) {
        case pf::kKeyTab:
            if (cell_context() && sheet_hooks.accept_cell_entry)
                sheet_hooks.accept_cell_entry(ev.shift ? pf::kKeyLeft : pf::kKeyRight);
            return;
        case pf::kKeySpace:
            // With text in the line, a plain Space belongs to that text, so only Shift+Space still
            // reaches the cell.
            if (!ev.ctrl && sheet_levels_open() > 0 && !prompt_pending &&
                (cl().text.empty() || ev.shift) && sheet_hooks.edit_or_accept_cell) {
                sheet_hooks.edit_or_accept_cell(ev.shift ? 1 : 0);
                swallow_space = true;
            }
            return;
        case pf::kKeyUp:
        case pf::kKeyDown:
            if (ev.shift && ev.ctrl) {
                zoom_or_pan();
                return;
            }
            if (sheet_levels_open() == 0) {
                if (ev.ctrl)
                    zoom_or_pan();
                else if (!prompt_pending)
                    to_active_child();
                return;
            }
            if (prompt_pending)
                return;
            // A cell edited through the command line accepts its entry and passes on the
            // direction; otherwise the key just goes to the sheet.
            if (cell_context() && cell_edit_marked() && cell_marker() < 0 && sheet_hooks.accept_cell_entry)
                sheet_hooks.accept_cell_entry(ev.code);
            else if (sheet_hooks.cell_key)
                sheet_hooks.cell_key(ev.code);
            return;
        case pf::kKeyEnter:
            // Plain Enter is handled as a character below. Acting on it here as well would enter
            // the line twice.
            if (ev.shift || ev.ctrl)
                accept_or_close_level();
            return;
        case pf::kKeyEscape:
            cancel_input();
            return;
        case pf::kKeyPageUp:
        case pf::kKeyPageDown:
            // Must precede the plain sheet navigation and the history branch, since Ctrl+Page Up
            // would otherwise recall an entry.
            if (ev.shift && ev.ctrl && ev.code == pf::kKeyPageUp && sheet_levels_open() > 0 && !prompt_pending) {
                if (sheet_hooks.switch_cell_edit)
                    sheet_hooks.switch_cell_edit(1);
                return;
            }
            if (!ev.ctrl && sheet_levels_open() > 0 && !prompt_pending) {
                if (sheet_hooks.navigation_key)
                    sheet_hooks.navigation_key(ev.code);
                return;
            }
            if (ev.ctrl) {
                if (ev.code == pf::kKeyPageUp)
                    history_previous();
                else
                    history_next();
                return;
            }
            if (sheet_levels_open() == 0)
                to_active_child();
            return;
        case pf::kKeyHome:
            edit_command_line_key(1);
            return;
        case pf::kKeyEnd:
            edit_command_line_key(2);
            return;
        case pf::kKeyLeft:
        case pf::kKeyRight:
            if (ev.ctrl) {
                zoom_or_pan();
                return;
            }
            // A cell takes the key unless its text is being edited in the command line.
            if (sheet_levels_open() > 0 && !prompt_pending && !(cell_marker() < 0 && cell_edit_marked()) &&
                sheet_hooks.cell_key) {
                sheet_hooks.cell_key(ev.code);
                return;
            }
            command_line_cursor_key(ev.code);
            // Tested after the cursor move, which changes nothing in an empty line; the key is
            // then free for the active child window.
            if (cl().text.empty() && sheet_levels_open() == 0)
                to_active_child();
            return;
        case kKeyF11:
        case kKeyF12:
            if (ev.alt && command_line_hooks.save_window_bitmap)
                command_line_hooks.save_window_bitmap(ev.code == kKeyF12 ? 1 : 0);
            return;
        case pf::kKeyInsert:
        case pf::kKeyDelete:
            if (!prompt_negative())
                edit_command_line_key(ev.code == pf::kKeyInsert ? 11 : 127);
            return;
        default:
            return;
        }
    case pf::kUiChar:
        if (space_key_char)
            return;
        // Typing a printable character ends this kind of cell edit first, and the character then
        // goes on into the command line.
        if (ev.code >= 32 && cell_marker() > 0 && sheet_hooks.cancel_cell_edit)
            sheet_hooks.cancel_cell_edit();
        if (ev.code == pf::kKeyBack) {
            if (!prompt_negative())
                edit_command_line_key(8);
        } else if (ev.code == pf::kKeyEnter) {
            enter_command_line();
        } else if (ev.code >= 32 && !prompt_negative()) {
            edit_command_line_key(ev.code);
        }
        return;
    case pf::kUiMiddleUp:
        if (command_line_hooks.toggle_option_item)
            command_line_hooks.toggle_option_item(5);
        return;
    case pf::kUiSlider:
        if (command_line_hooks.slider_direction)
            command_line_hooks.slider_direction(ev.code, ev.scroll, ev.position);
        return;
    case pf::kUiWindow:
        if (command_line_hooks.window_direction)
            command_line_hooks.window_direction(ev.text.c_str());
        return;
    default:
        return;
    }
}

// Leading blanks of each line are dropped, and empty lines are skipped except the first: "a\n\n
// b" prints two prefixed lines, a and b. Empty text still prints one prefix.
void echo_lines(const char* text, int input)
{
    if (!text || output_window != output_text_window)
        return;
    const char* prefix = input ? ">> " : "<< ";
    bool first = true;
    const char* p = text;
    for (;;) {
        while (*p == ' ')
            ++p;
        const char* nl = std::strchr(p, '\n');
        std::string line = nl ? std::string(p, nl) : std::string(p);
        if (!line.empty() || first) {
            // Through output_text, so that a typed line not yet echoed comes first.
            output_text(prefix);
            output_write(line.c_str(), 0);
            output_write("\n", 1);
        }
        first = false;
        if (!nl)
            break;
        p = nl + 1;
    }
}

int confirm_message(int, const char* text)
{
    std::string t = text ? text : "";
    // The suffix is added to one-line texts only; a text with its own line break is shown as it
    // stands.
    if (t.find('\n') == std::string::npos)
        t += message_text(kConfirmSuffixMessage);
    int a = pf::ui_message_box(product_name_text(), t.c_str(), pf::kBoxOkCancel, pf::kAnswerOk);
    return a == pf::kAnswerOk ? 0 : -9999;
}

void beep() { pf::ui_beep(); }

// A null title leaves that title unchanged. While the application runs, a new one is only stored
// as pending; the separate flag lets an empty title count as a change.
void set_main_and_editor_titles(const char* main, const char* editor)
{
    if (main) {
        if (app_running) {
            pending_main_title = main;
            has_pending_main_title = true;
        } else {
            main_title = main;
        }
    }
    if (editor) {
        if (app_running) {
            pending_editor_title = editor;
            has_pending_editor_title = true;
        } else {
            editor_title = editor;
        }
    }
}

int history_command()
{
    if (current_command == 103) {
        clear_command_line();
        // Clearing history_commit as well keeps the clearing command from being stored in the
        // emptied history when it would be committed.
        history_count = history_start = history_commit = 0;
        history_browse = 0;
        cl().items.clear();
        return 0;
    }
    if (history_count == 0) {
        show_message_line(1, message_text(kHistoryEmptyMessage));
        return 0;
    }
    output_line(message_text(kHistoryHeadingMessage));
    // Counts down so that the listing runs from the oldest entry to the newest.
    for (int i = history_count - 1; i >= 0; --i)
        print_format("%s\n", history_entry(i));
    return 0;
}

void command_line_reset()
{
    std::memset(history_ring, 0, sizeof history_ring);
    pending_line[0] = 0;
    history_count = history_start = 0;
    history_browse = -1;
    edit_save[0] = 0;
    command_origin = 0;
    shift_down = ctrl_down = false;
    main_title.clear();
    editor_title.clear();
    pending_main_title.clear();
    pending_editor_title.clear();
    has_pending_main_title = has_pending_editor_title = false;
    history_commit = 0;
    // Without a positive count append_prompt_answer ignores answers until a new line is set
    // pending and the count is raised.
    line_answer_count = -1;
}

}  // namespace vr
