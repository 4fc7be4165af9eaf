// The headless window layer of terminal mode: an event queue fed from script lines as typed
// keys, boxes answered from the script or by their defaults, the command-line edit control as
// plain data, and tagged lines on the output stream for everything that is not a text window.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pf {

enum UiEventKind { kUiNone = 0, kUiChar, kUiKeyDown, kUiKeyUp, kUiQuit, kUiMiddleUp, kUiSheetClick, kUiTimer, kUiSlider, kUiWindow, kUiControl };

// Virtual key codes of the keys the program routes itself.
enum UiKey {
    kKeyBack = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32,
    kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37,
    kKeyUp = 38, kKeyRight = 39, kKeyDown = 40, kKeyInsert = 45, kKeyDelete = 46,
};

struct UiEvent {
    int kind = kUiNone;
    int code = 0;  // the character, or the virtual key
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    int line = 0, column = 0, button = 0;  // a click: where (1-based) and which button (1 left, 2 right)
    int scroll = 0;     // kUiSlider: the scroll code (code is the slider's key)
    int position = 0;   // kUiSlider: the thumb position
    std::string text;   // kUiWindow: the direction's line without its backslash
    int window = 0;     // kUiControl: the dialog whose control spoke (code its id, scroll the
                        // notification, position a list's chosen line)
};

// The script: each line is typed as its characters followed by Enter. Lines beginning with a
// backslash are directions instead:
//   \e               Escape (pressed and released)
//   \k NAME          a named key with optional Shift+ / Ctrl+ / Alt+ prefixes (Enter, Escape, Tab,
//                    PageUp, PageDown, Home, End, Left, Right, Up, Down, Insert, Delete, Back,
//                    a letter A-Z, F1-F24)
//   \menu PATH       chooses a menu item by its shown texts ("File/Open")
//   \button ENTRY N  presses button N (from 1) of an entry's bar (or run, cancel, help)
//   \answer TEXT     the answer of the next box or dialog (ok, cancel, yes, no, or a text)
//   \sleep MS        advances the virtual clock
//   \middle          the middle mouse button released
//   \click sheet LINE COL [shift|ctrl]   a left click on the spreadsheet (1-based line, column)
//   \rclick sheet LINE COL               a right click there
//   \click gfx N X Y [left|right|middle] [shift|ctrl], \dblclick gfx ..., \drag gfx N X0 Y0 X1 Y1,
//   \click text N LINE COL [shift|ctrl], \rclick text N LINE COL   mouse directions of the window layer
//   (\sleep also wakes the loop as a timer event does)
//   \slider KEY CODE [POS]  a scroll message of the slider with KEY (codes 0 to 5)
//   \snapshot desktop|ENTRY FILE.png, \resize ENTRY W H, \close ENTRY   window directions
//   \\TEXT           types the line "\TEXT"
// The end of the script is a quit request, repeated for every later wait.
void ui_set_input(std::FILE* in);
void ui_set_input_text(const std::string& script);  // the script from a string (tests)
// The next event (reads script lines as needed).
UiEvent ui_wait_event();
bool ui_input_ended();
// Removes the keyboard events already queued; true when an Escape release was among them.
bool ui_purge_keyboard();
// True once for each Ctrl-C (SIGINT) since the last call. Terminal input (ui_set_input) takes
// SIGINT for this; a Ctrl-C while a line is awaited arrives as an Escape key instead.
bool ui_take_interrupt();
// Looks at the input that has arrived, without waiting, for an Escape typed ahead while a
// command runs: true when the next script line is "\e" (it is taken) or when a file input has
// ended. Other lines stay for later.
bool ui_escape_ahead();
// Looks at the input that has arrived, without waiting (a presenter's input is brought in and the
// window procedures run), and takes the first queued event that match accepts: true when one was
// taken. The rest stays queued. A modeless dialog's look for its buttons while a command runs.
bool ui_take_arrived(const std::function<bool(const UiEvent&)>& match);
void ui_post_quit();

// Where tagged lines and text-window lines go (stdout unless set). Once a write to it has
// failed (a closed pipe, a full disk), ui_output hands out a stream to /dev/null instead.
void ui_set_output(std::FILE* out);
std::FILE* ui_output();
// Prints "[tag] text" with every line of a multi-line text on its own line, the later ones
// indented under the first.
void ui_print_tagged(const char* tag, const char* text);

// Box buttons and answers, as the original platform numbers them.
constexpr int kBoxOk = 0, kBoxOkCancel = 1, kBoxYesNoCancel = 3, kBoxYesNo = 4;
constexpr int kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7;
// Shows a box: prints "[box TITLE] TEXT -> ANSWER" and returns the queued answer when it fits
// the buttons, else default_answer.
int ui_message_box(const char* title, const char* text, int buttons, int default_answer);
// A text answer for a prompt dialog: the queued answer when there is one (true), else false.
bool ui_take_text_answer(std::string& out);
void ui_queue_answer(const std::string& answer);

// The command-line combo box: its edit text with a selection and its drop-down items.
struct UiCommandLine {
    std::string text;
    int sel_start = 0;
    int sel_end = 0;
    std::vector<std::string> items;  // the drop-down list, newest first
};
extern UiCommandLine ui_command_line;

// Back to a fresh state (tests).
void ui_reset();

}  // namespace pf
