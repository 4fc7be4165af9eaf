// The dialogs that ask all arguments of a command at once: the command dialog of a
// command-language function chosen from a menu or button, and its twin, the argument dialog of
// a built-in command whose alternate handler opens a sheet. One control per argument (radio
// group, choice box or entry field) laid out in units of the dialog font, OK, Cancel and Help.
// In terminal mode a dialog prints "[dialog TITLE]" and a line per argument and takes its
// answers from the script ("field N = VALUE", "ok", "cancel"); with nothing queued it is OK.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/command/command_model.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/spreadsheet.h"
#include "platform/raster.h"

namespace vr {

// Control identifiers.
constexpr int kDialogLabelBase = 40000, kDialogGroupBase = 30000;
constexpr int kDialogOk = 50001, kDialogCancel = 50002, kDialogHelp = 50003, kDialogExtra1 = 50004,
              kDialogExtra2 = 50005;
constexpr int kMsgDialogCommandName = -248;
constexpr int kMsgDialogCallTooLong = -3537;  // values: name, limit
constexpr int kMsgDialogNoArgument = -3538;   // values: answer
constexpr int kMsgDialogBadChoice = -3539;    // values: argument number, answer
constexpr int kMsgDialogCannotShow = -3540;   // values: name
constexpr int kDialogStateBit = 23;
constexpr int kMsgExtraButtonList = -230;  // the name of the list of the command dialogs' extra buttons
constexpr int kHistoryCallLimit = 255;

// One choice of an argument's list: the text shown and the value text (pick-bit prefix kept).
struct DialogChoice {
    std::string text, value;
    std::string name;  // the entry's own text, without its brace pattern
};

// One argument as the dialog shows it.
struct DialogArgument {
    int type = kTypeInt;        // 1 int, 2 real, 3 char (a text when text_room > 0)
    int text_room = 0;          // a text argument's longest text
    int record = -1;            // its argument record (conversions and checks), -1 none
    std::string label;          // before (or over) the control
    std::string trailing;       // after the control
    bool break_after = false;   // a label with a line break: the next control starts a new row
    std::vector<DialogChoice> choices;
    bool radios = false;        // the choices as radio buttons, else a choice box
    bool static_list = false;   // a list of the lists file (not built through a forward entry)
    ArgumentCell value;         // the value (a text points at text)
    std::string text;           // a text argument's value
    int selected = -1;          // the chosen entry, -1 none
    bool disabled = false;
    std::string field;          // what the entry field shows
    bool field_selected = true; // the field's text is selected from its start
};

struct DialogMetrics {
    int cw = 0, h = 0;             // average character width and character height of the dialog font
    int screen_width = 1280;
    int frame = 3, caption = 18, scroll = 16;
    int (*extent)(const std::string& text) = nullptr;  // text widths (null: the dialog font's)
};
// The dialog font's metrics (the variable font).
DialogMetrics dialog_metrics();

struct DialogModel {
    std::string title;
    std::vector<DialogArgument> arguments;
    std::vector<DialogControl> controls;
    std::vector<std::pair<std::string, std::string>> extra_buttons;  // label, command
    bool labels_before = false;    // labels before the controls (the argument dialog)
    std::string help_topic;        // what Help opens
    int width = 0, height = 0;     // the whole dialog
    int client_width = 0;
    int levels_at_open = 0;        // spreadsheet levels open when the dialog opened
    int levels_opened = 0;         // levels the extra buttons' commands opened
    int focus = 0;                 // the control id with the focus
    int result = 0;                // 1 OK, 2 Cancel once pressed
};

// The layout of the controls (ids, kinds, rectangles) from the arguments, in the metrics.
void layout_dialog(DialogModel& d, const DialogMetrics& m);
// Radio buttons per row for n entries of the widest text w.
int radios_per_row(int n, int widest, int screen_width);
// The pick bits applied again from the start: every argument's disabled mark from the chosen
// entries before it, and the controls enabled to match.
void apply_pick_bits(DialogModel& d);
// The order Tab walks: the enabled arguments' controls (a radio group's checked button), the
// extra buttons, OK, Cancel, Help.
std::vector<int> dialog_tab_order(const DialogModel& d);
// The extra buttons of a text "label1;command1" optionally followed by "~label2;command2".
std::vector<std::pair<std::string, std::string>> parse_extra_buttons(const std::string& text);
// Extra button k (0 or 1) pressed: its command runs; the levels it opened are counted, and the
// button is disabled when the command it names is no longer available.
void press_extra_button(DialogModel& d, int k);
// Tab (or Shift+Tab) from the focused control.
void dialog_tab(DialogModel& d, bool back);
// A key on the focused control (Enter, Escape, Space, arrows): may press OK or Cancel (result).
void dialog_key(DialogModel& d, int key);
// A click on control id: the keyboard goes there (an edited field left is converted), a radio
// button is chosen, a push button is pressed (OK and Cancel set the result, Help prints its
// request, an extra button runs its command).
void dialog_click(DialogModel& d, int id);
// Text typed into argument i's field (not yet converted).
void dialog_type(DialogModel& d, int i, const std::string& text);
// The field of argument i converted into its value; 0 or the failure (the old value kept).
int dialog_convert_field(DialogModel& d, int i);
// Choice k (0-based) of argument i.
void dialog_choose(DialogModel& d, int i, int k);
// What a value looks like in its field.
std::string dialog_field_text(const DialogArgument& a);
// The controls as the dialog's window shows them: an entry field with what is typed, OK the
// default button.
std::vector<DialogControl> dialog_window_controls(const DialogModel& d);
// The dialog shown in its window of the given class, its controls as child windows; the window.
pf::Win show_dialog_model(const DialogModel& d, const char* window_class);
// A help request as terminal mode shows it: "[help] FILE TOPIC".
void print_help_line(const std::string& topic);
// The lines terminal mode prints.
std::string dialog_terminal_text(const DialogModel& d);
// The answers of the script until OK or Cancel: 1 OK, 2 Cancel.
int answer_dialog(DialogModel& d);

// A label from a prompt: a leading "Enter " or "Select " dropped (prompts of 5 characters or
// more, case ignored), the first letter upper case, one trailing ":" removed.
std::string prompt_to_label(const std::string& prompt);
// A command-table text made into a label: at signs and newlines become blanks (the newlines
// counted, the count returned), a backslash with the digits after it becomes blanks, trailing
// blanks and then one trailing ":" removed.
int argument_label_text(std::string& text);

// The text form of a call: the name, then each argument that is not disabled: a real in
// output mode 2, an int or char as a number, a text in double quotes, a list value by its
// entry's text (bare when an identifier, else quoted; "*" when no entry matches).
std::string format_dialog_call_text(const std::string& name, const std::vector<DialogArgument>& arguments);
// The line that runs the call (a function with a value in parentheses, "name(v1, v2)", as the
// language needs) and, in history, what the history keeps of it: the line, or the name alone
// when the line is longer than 255 characters.
std::string function_call_line(const std::string& name, bool has_value, const std::vector<DialogArgument>& arguments,
                               std::string& history);

// ---- The command dialog of a function ----
// Builds and runs the dialog of function n (from a menu); on OK the function runs with the
// values and its call text becomes the newest history entry.
void show_command_dialog(int function);
// The same for the function recorded in graphics window n from its saved values: 0, and
// nothing happens for a function without arguments.
int show_window_command_dialog(int window);
// The model of function n's dialog (values from the defaults, or from saved when given).
bool build_function_dialog(int function, DialogModel& d, const ArgumentCell* saved = nullptr, int saved_count = 0);
bool command_dialog_visible();

// ---- The argument dialog of a captured built-in command ----
// Builds the dialog over the running command's captured cells; 0 on OK, -1 on Cancel.
int show_argument_dialog(SheetCallback callback);
bool build_argument_dialog(DialogModel& d);

// The model of the dialog shown last (tests and the layout dump).
extern DialogModel last_dialog;

}  // namespace vr
