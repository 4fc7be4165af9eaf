// The editor window's own commands (handler entry 15): undo, the clipboard, running the
// selection, find, replace and go to line, each asked in a small dialog, and select all.
#pragma once
#include <string>

#include "platform/window_model.h"

namespace vr {

constexpr int kRowEditFirst = 15, kRowEditUndo = 15, kRowEditCopy = 16, kRowEditCut = 17, kRowEditDelete = 18,
              kRowEditPaste = 19, kRowEditRun = 20, kRowEditFind = 21, kRowEditReplace = 22, kRowEditGoto = 23,
              kRowEditFindNext = 24, kRowEditReplaceNext = 25, kRowEditSelectAll = 26;
constexpr int kMsgEditNotFound = -102;
constexpr int kMsgEditFewerLines = -113;    // values: the last line
constexpr int kMsgEditEmptyFind = -3535;
constexpr int kMsgEditNoEditor = -3536;
constexpr int kEditTextRoom = 80;

// The kept texts and the replace-all flag.
struct EditSearch {
    std::string find, replace;
    bool replace_all = false;
};
extern EditSearch edit_search;

// Handler entry 15: 0, or -102 when a search found nothing.
int edit_command();
// The searches of rows 21/24 (replace false) and 22/25 on edit control w.
int edit_search_text(pf::Win w, bool replace);
// Line n of w: the caret at its start; message -113 when the text has fewer lines.
int edit_go_to_line(pf::Win w, int n);
// Emptied when the editor window is created.
void reset_edit_search();

}  // namespace vr
