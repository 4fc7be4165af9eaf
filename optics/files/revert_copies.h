// Revert copies: an editor saves the lens when it opens, asks on closing whether its changes
// stay, and reads the copy back to undo them. Copies live in the user's private temporary folder
// under the text of a message chosen by the editor.
#pragma once
#include <optional>
#include <string>

namespace vr {

constexpr int kMsgRevertCopyFailed = -1503;
constexpr int kMsgKeepChanges = -1490;
// The copies of a new lens made while the lens sheet is open, and of the lens sheet.
constexpr int kMsgNewLensRevertCopy = -1521;
constexpr int kMsgLensSheetRevertCopy = -1461;

// The copy's path for a message number; nothing when no private folder can be had or the
// message text is not a plain file name.
std::optional<std::string> revert_copy_path(int message);

// Writes the copy (title: the current Lens_file). When it cannot be made, Revert_enable is
// switched off and message -1503 shown; the editor works on without a copy.
void save_revert_copy(int message);
// 1 when the lens is unchanged against the copy (or copies are off); else the answer to
// message -1490: 0 Yes, 1 No, -9999 Cancel. A missing or unreadable copy counts as changed.
int check_revert_copy_changed(int message);
// Mode 0 deletes the copy; -1 reads it back and keeps it; any other mode reads it back and
// deletes it. Lens_file becomes the name saved with the copy.
void restore_revert_copy(int message, int mode);

}  // namespace vr
