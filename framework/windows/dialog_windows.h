// The windows the dialogs are shown in. A dialog is a top-level window of the window model,
// owned by the main frame (so the X front end shows it transient for the frame), with one child
// window per control: labels, group boxes, radio and push buttons, choice boxes, entry fields and
// lists, each drawn by the window layer's painter in the dialog font. A dialog keeps its own
// model of the controls and shows it again after every change.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace vr {

enum DialogControlKind { kControlLabel = 1, kControlGroup, kControlRadio, kControlCombo, kControlEntry, kControlButton, kControlList };

struct DialogControl {
    int id = 0;
    int kind = 0;
    int argument = -1;  // the argument it belongs to, -1 for the buttons
    int x = 0, y = 0, width = 0, height = 0;  // in the dialog's client area
    std::string text;
    bool enabled = true;
    bool checked = false;      // a radio button
    bool text_selected = true; // an entry field shows its text selected
    bool default_button = false;
    std::vector<std::string> items;  // a list's lines
    int selected = -1;               // a list's chosen line
    int swatch = -1;                 // a label filled with this colour (0xRRGGBB) instead of text
};

// A control of a kind at a rectangle of the dialog's client area, with its text.
DialogControl dialog_control(int id, int kind, int x, int y, int width, int height, const std::string& text);

// The window class of the dialogs the program builds itself from descriptors, and the class of
// the others (file, font, find, replace, go to line).
constexpr const char* kFunctionDialogClass = "Tevo_MPXdbox";
constexpr const char* kArgumentDialogClass = "Tevo_dbox";
constexpr const char* kCommonDialogClass = "Dialog";

// Shows a dialog of the given outer size centred over the main frame, with its controls
// (rectangles in its client area) and the keyboard on the control with id focus. The window of
// class cls is reused when one exists (it is made, owned by the main frame, when not).
pf::Win show_dialog_window(const char* cls, const std::string& title, int width, int height,
                           const std::vector<DialogControl>& controls, int focus);
// The controls shown again after a change (texts, marks, enabled states, the focus).
void refresh_dialog_window(pf::Win dialog, const std::vector<DialogControl>& controls, int focus);
// Hides the dialog and gives the keyboard back to where it was before the dialog showed.
void hide_dialog_window(pf::Win dialog);
// The child window of control id, 0 when there is none.
pf::Win dialog_control_window(pf::Win dialog, int id);
// The size of a window whose client area is width x height, with a dialog's frame and caption.
void dialog_outer_size(int& width, int& height);

// A dialog of labelled entry fields over a row of push buttons (find, replace, go to line, the
// font dialogs). Field ids are the caller's; button k (from 0) has id 50001 + k, labels 40000 + row.
constexpr int kFieldDialogFirstButton = 50001;
struct LabelledField {
    int id = 0;
    std::string label, value;
};
// Extra controls (labels, swatches) may stand between the fields and the buttons: their x in the
// client area, their y from the top of the room they take, which ends a quarter line under the
// lowest of them.
pf::Win show_field_dialog(const std::string& title, const std::vector<LabelledField>& fields,
                          const std::vector<std::string>& buttons, const std::vector<DialogControl>& extras = {});
// The user's keys and clicks in a field dialog, turned into the answers the script would give:
// "field ID = VALUE" for each field the user changed, then the pressed button's text ("cancel"
// for Escape or a closed window). A click on a field puts the keyboard there as Tab would, a
// click on a button presses it. The fields keep what was typed.
std::vector<std::string> field_dialog_answers(pf::Win dialog, std::vector<LabelledField>& fields,
                                              const std::vector<std::string>& buttons,
                                              const std::vector<DialogControl>& extras = {});
// Labels one under another from the top of an extra room, each line a label of id first + row.
std::vector<DialogControl> label_rows(const std::vector<std::string>& lines, int first_id);
// A dialog of label lines over OK and Cancel, answered by the user's keys and clicks ("ok" or
// "cancel") or, without a presenter that waits, by the script's queued answer. False when
// nothing answered it (the script had no answer queued).
bool run_ok_cancel_dialog(const std::string& title, const std::vector<std::string>& lines, int first_id,
                          std::string& answer);

// A dialog of fields over OK and Cancel whose values must pass accept before OK closes it.
// At the front end the user's keys and clicks answer it; otherwise the script's queued answers,
// one at a time: "field ID = VALUE" fills a field, "ok" (or no answer left) takes OK, "cancel"
// cancels. accept shows its own message naming what it refused: the dialog then stays open with
// the fields as typed, and in the terminal goes on with the next answer (none left after a
// refusal with no field typed since: cancelled, so a refused value never passes). True when OK
// was taken with values accept took.
bool run_checked_field_dialog(const std::string& title, std::vector<LabelledField>& fields,
                              const std::vector<DialogControl>& extras,
                              const std::function<bool(const std::vector<LabelledField>&)>& accept);

// The modeless progress dialog of a print job ("PrintCancel"): its text in item 102 and a Cancel
// button (id 2), the Close of its system menu greyed. It is shown over the frame while the job
// runs; the program goes on meanwhile and asks progress_cancelled between its steps.
constexpr int kProgressText = 102, kProgressCancel = 2;
pf::Win show_progress_dialog(const std::string& title, const std::string& text);
void set_progress_text(pf::Win dialog, const std::string& text);
// True when the user cancelled the job: at the front end a click on Cancel, or Escape, Enter or
// Space (the keyboard is on Cancel) among the input that has arrived; in the terminal an Escape
// typed ahead (a "\e" line next in the script).
bool progress_cancelled(pf::Win dialog);
void hide_progress_dialog(pf::Win dialog);

// A button text as shown: its mnemonic marks dropped ("P&rivate" is "Private", "&&" is "&").
std::string without_mnemonics(const std::string& text);
// A text made fit to be shown: characters our fonts cannot show (no valid UTF-8, outside
// Latin-1, control characters) become '?'.
std::string displayable_name(const std::string& name);

// The keys and characters a dialog's own loop takes while the window layer has a presenter that
// waits for the user (the X front end): true when one is running, so the dialog waits for the
// user instead of taking its answers from the script.
bool dialogs_wait_for_user();
// The next key or character for a dialog, or what one of its controls said of a click on it
// (kUiControl; other input goes on to the window procedures); false
// when the dialog's window was closed or the program is asked to quit (the request is kept).
bool next_dialog_event(pf::Win dialog, pf::UiEvent& e);
// Drops the keys still queued for a dialog that has closed, so that they reach no other window.
void end_dialog_input();

}  // namespace vr
