/*
 * Carries out the Edit commands on the text control of the editor window, picked by
 * current_command. Find, replace and go to line first ask in run_edit_dialog, which takes its
 * answers from the user's keys or from the script and returns the number of the pressed button.
 * The texts accepted there stay in edit_search, so the find-next and replace-next rows repeat the
 * search without a dialog. Results are 0, a message number, or kShownMessage when the message has
 * already been formatted.
 */
#include "framework/windows/editor_commands.h"

#include <strings.h>

#include <cstdlib>
#include <vector>

#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/window_table.h"
#include "platform/ui_headless.h"

namespace vr {

EditSearch edit_search;

namespace {

pf::Win editor() { return window_table[kEntryEditor].pane; }

// A dialog of edit fields and buttons answered from the script: "field ID = TEXT" fills a
// field, "ok" presses the first button, a button's text presses it, "cancel" cancels; with no
// answer left the first button is pressed.
struct DialogField {
    int id;
    const char* label;
    std::string value;
};
// Returns the pressed button counted from 1, or 0 for cancel. "cancel" is tested before the button
// texts, so a Cancel button gives 0 too, not its position. Typed values land in fields even when
// the dialog is cancelled, so callers must copy them out only after checking the result.
int run_edit_dialog(const char* title, std::vector<DialogField>& fields, const std::vector<std::string>& buttons)
{
    std::string text = title;
    for (const DialogField& f : fields)
        text += "\n  " + std::to_string(f.id) + " " + f.label + ": " + f.value;
    text += "\n  buttons:";
    for (const std::string& b : buttons)
        text += " " + b;
    pf::ui_print_tagged("dialog", text.c_str());
    std::vector<LabelledField> shown;
    for (const DialogField& f : fields)
        shown.push_back({f.id, f.label, f.value});
    const pf::Win w = show_field_dialog(title, shown, buttons);
    // The user's keys make the same answers as the script's.
    const bool keys = w && dialogs_wait_for_user();
    const std::vector<std::string> typed = keys ? field_dialog_answers(w, shown, buttons) : std::vector<std::string>{};
    std::size_t next = 0;
    auto take = [&](std::string& a) {
        if (!keys)
            return pf::ui_take_text_answer(a);
        if (next >= typed.size())
            return false;
        a = typed[next++];
        return true;
    };
    int result = 1;
    std::string a;
    while (take(a)) {
        if (strcasecmp(a.c_str(), "cancel") == 0) {
            result = 0;
            break;
        }
        if (strcasecmp(a.c_str(), "ok") == 0)
            break;
        int pressed = 0;
        for (std::size_t i = 0; i < buttons.size() && !pressed; ++i)
            if (strcasecmp(a.c_str(), buttons[i].c_str()) == 0)
                pressed = static_cast<int>(i) + 1;
        if (pressed) {
            result = pressed;
            break;
        }
        if (a.rfind("field ", 0) == 0) {
            const int id = std::atoi(a.c_str() + 6);
            // The first " = " splits the answer, so the value may hold another. In "field 102 =
            // abc" it stands at 9 and the value starts at 12; at most kEditTextRoom bytes are
            // kept.
            const std::size_t eq = a.find(" = ");
            for (DialogField& f : fields)
                if (f.id == id && eq != std::string::npos)
                    f.value = a.substr(eq + 3, kEditTextRoom);
            continue;
        }
        beep();
    }
    hide_dialog_window(w);
    return result;
}

// The ends may come in either order or lie beyond the text: 7 and 3 in a text of 5 bytes give
// bytes 3 and 4.
std::string selection_text(pf::Win w)
{
    int s = 0, e = 0;
    pf::edit_selection(w, s, e);
    const std::string& t = pf::edit_text(w);
    if (s > e)
        std::swap(s, e);
    s = std::max(0, std::min(s, static_cast<int>(t.size())));
    e = std::max(s, std::min(e, static_cast<int>(t.size())));
    return t.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
}

}  // namespace

void reset_edit_search() { edit_search = EditSearch{}; }

int edit_search_text(pf::Win w, bool replace)
{
    // An empty text matches everywhere, and replacing all of it would never end.
    if (edit_search.find.empty()) {
        format_message_string(kMsgEditEmptyFind);
        return kShownMessage;
    }
    int s = 0, e = 0;
    pf::edit_selection(w, s, e);
    std::string text = pf::edit_text(w);
    // Replacing starts at the selection, so a match found before is the one replaced; finding
    // starts behind it, so that a repeated find moves on. There is no wrap to the top.
    std::size_t from = static_cast<std::size_t>(replace && s != e ? s : e);
    bool found = false;
    for (;;) {
        const std::size_t at = from <= text.size() ? text.find(edit_search.find, from) : std::string::npos;
        if (at == std::string::npos)
            break;
        found = true;
        pf::edit_set_selection(w, static_cast<int>(at), static_cast<int>(at + edit_search.find.size()));
        if (!replace)
            break;
        pf::edit_replace_selection(w, edit_search.replace, true);
        text = pf::edit_text(w);
        // Going on behind the inserted text keeps replace-all from matching its own output:
        // turning "a" into "aa" would otherwise never end.
        from = at + edit_search.replace.size();
        if (!edit_search.replace_all)
            break;
    }
    // Replace-all ends with a search that fails, so found tells whether there was a match at all.
    return found ? 0 : kMsgEditNotFound;
}

int edit_go_to_line(pf::Win w, int n)
{
    const std::string& t = pf::edit_text(w);
    std::size_t at = 0;
    int line = 1;
    while (line < n) {
        const std::size_t nl = t.find('\n', at);
        if (nl == std::string::npos) {
            format_message_string(kMsgEditFewerLines, {fmt_int(line)});
            return kShownMessage;
        }
        at = nl + 1;
        ++line;
    }
    pf::edit_set_selection(w, static_cast<int>(at), static_cast<int>(at));
    return 0;
}

int edit_command()
{
    const pf::Win w = editor();
    if (!w || !pf::is_window(w)) {
        format_message_string(kMsgEditNoEditor);
        return kShownMessage;
    }
    int result = 0;
    switch (current_command) {
    case kRowEditUndo:
        pf::edit_undo(w);
        break;
    case kRowEditCopy:
        pf::clipboard_set_text(selection_text(w));
        break;
    case kRowEditCut:
        pf::clipboard_set_text(selection_text(w));
        pf::edit_replace_selection(w, "", true);
        break;
    case kRowEditDelete:
        pf::edit_replace_selection(w, "", true);
        break;
    case kRowEditPaste:
        pf::edit_replace_selection(w, pf::clipboard_text(), true);
        break;
    case kRowEditRun: {
        // Static so that the text passed to set_pending_command stays alive after this function
        // returns.
        static std::string line;
        line = selection_text(w);
        if (!line.empty())
            set_pending_command(line.c_str());
        break;
    }
    case kRowEditFind: {
        std::vector<DialogField> f = {{102, "Find what", edit_search.find}};
        if (run_edit_dialog("Find", f, {"OK", "Cancel"}) != 1)
            break;
        edit_search.find = f[0].value;
        edit_search.replace_all = false;
        result = edit_search_text(w, false);
        break;
    }
    case kRowEditReplace: {
        // Cleared before the dialog, so a cancelled Replace leaves the flag off while the kept
        // texts stay as they were.
        edit_search.replace_all = false;
        std::vector<DialogField> f = {{102, "Find what", edit_search.find}, {104, "Replace with", edit_search.replace}};
        const int b = run_edit_dialog("Replace", f, {"Replace", "Replace All", "Cancel"});
        if (b != 1 && b != 2)
            break;
        edit_search.find = f[0].value;
        edit_search.replace = f[1].value;
        edit_search.replace_all = b == 2;
        result = edit_search_text(w, true);
        break;
    }
    case kRowEditGoto: {
        std::vector<DialogField> f = {{702, "Line", ""}};
        if (run_edit_dialog("Go to line", f, {"OK", "Cancel"}) != 1)
            break;
        char* end = nullptr;
        const long n = std::strtol(f[0].value.c_str(), &end, 10);
        // Line 0 or an entry that is no unsigned number does nothing, as Cancel does.
        if (f[0].value.empty() || !end || *end || n <= 0 || n > 0x7fffffff) {
            // Beeps for text such as "12x" or "-5", but not for an empty entry or 0.
            if (!(end && !*end && n == 0))
                beep();
            break;
        }
        result = edit_go_to_line(w, static_cast<int>(n));
        break;
    }
    case kRowEditFindNext:
        edit_search.replace_all = false;
        result = edit_search_text(w, false);
        break;
    case kRowEditReplaceNext:
        // After a Replace All this limits the repeat to one replacement.
        edit_search.replace_all = false;
        result = edit_search_text(w, true);
        break;
    case kRowEditSelectAll:
        pf::edit_set_selection(w, 0, static_cast<int>(pf::edit_text(w).size()));
        break;
    default:
        break;
    }
    // The keyboard goes back to the editor after a cancelled dialog or a failed search as well.
    pf::set_focus(w);
    return result;
}

}  // namespace vr
