// The spreadsheet stack: up to 16 levels shown one at a time in the spreadsheet window. The
// subsystem that opens a level supplies a callback; the engine owns the stack, the rows stored in
// the sheet view and the cell cursor, and tells the callback everything that happens to its level
// through one SheetEvent. Pushing and popping are only requested (main_state); the main loop
// carries them out between messages, so no callback or handler ever runs inside a push or pop.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "framework/command/command_model.h"
#include "framework/windows/sheet_cells.h"

namespace vr {

constexpr int kSheetLevelLimit = 16;
constexpr int kSheetHeaderRowLimit = 9;
constexpr int kSheetColumnLimit = 4;
constexpr int kSheetTitleSize = 48;
constexpr int kCaptureCells = 24;
constexpr int kCaptureTextSize = 256;
// Room of the text buffers the events hand to callbacks.
constexpr int kSheetLineTextSize = 132;  // event 3: the command line's text
constexpr int kSheetPickTextSize = 160;  // event 4: the field's text
constexpr int kSheetValueTextSize = 256;

// Event codes.
constexpr int kSheetEventRows = 1;
constexpr int kSheetEventSelected = 3;
constexpr int kSheetEventPick = 4;
constexpr int kSheetEventValue = 5;
constexpr int kSheetEventTyped = 6;
constexpr int kSheetEventClose = 7;
constexpr int kSheetEventOpen = 8;
constexpr int kSheetEventStepDown = 9;
constexpr int kSheetEventStepUp = 10;
constexpr int kSheetEventStepStart = 11;
constexpr int kSheetEventRecord = 19;
constexpr int kSheetEventEscape = 22;
constexpr int kSheetFullMessage = -62;
constexpr int kConfirmMessage = -231;

// What a callback is told. The value is a proper member by its type (an int, a full double, or a
// text in a bounded buffer the engine owns), so nothing is squeezed into 32 bits.
struct SheetEvent {
    int field = 0;       // the field's kind without its class bits: for a cell, its table code
    int first_row = 0;
    int last_row = 0;
    int element = -1;    // column of a cell, -1 for a field that is not a cell
    int value_type = kCellText;
    int mode = 0;
    int range = 0;       // further rows of a selected range
    int code = 0;
    int int_value = 0;
    double real_value = 0.0;
    char* text = nullptr;   // the text buffer of events 3, 4, 5 (texts), 6 and 19
    int text_size = 0;      // its room, terminator included
    // Bounded writes into the text buffer: a longer text is cut.
    void set_text(const char* s);
    const char* text_or_empty() const { return text ? text : ""; }
};

using SheetCallback = int (*)(SheetEvent& event);

struct SheetLevel {
    int rows = 0;
    int header_rows = 0;
    int column_count = 0;
    int cell_frames = 0;
    int width_mode = 0;
    int cursor_field = 0;  // kind and ident of the field made current when the level shows again
    int cursor_row = 0;
    bool cursor_enter = false;
    SheetCallback callback = nullptr;
    int column_codes[kSheetColumnLimit] = {};
    int column_titles[kSheetColumnLimit] = {};
    char title[kSheetTitleSize] = " ";
    bool help_set = false;
    // The command that opened the level and its arguments: the interpreter's cells end with the
    // command, so every level keeps its own copy and events work on it.
    bool captured = false;
    int command_row = -1;
    int argument_count = 0;
    ArgumentCell cells[kCaptureCells];
    char texts[kCaptureCells][kCaptureTextSize] = {};
    ArgumentCell* vector[kCaptureCells] = {};
};

// Levels 1..16 are sheet_levels[0..15]; sheet_levels[sheet_level_count] is the one being opened.
extern SheetLevel sheet_levels[kSheetLevelLimit];
extern int sheet_level_count;

// The current field (the cell cursor).
struct CellCursor {
    CellValue saved;   // the value when the cell became current (cancel restores it)
    CellValue value;   // what is being edited
    std::string saved_chars;
    int kind = 0, ident = 0;  // 0 kind: no current field
    int line = -1;     // the sheet line: header lines first, then the scrolling rows
    int start = 0, end = 0, caret = 0;
    int entry_state = 0;  // 0 unchanged, 1 changed by editing, 2 changed in step mode
    int width = 0;
    int accept = 0;
    int in_header = 0;
};
extern CellCursor current_cell;
// 0 not editing, 1 editing a number in place, 2 step mode, -1 edited in the command line.
extern int cell_edit_mode;

// ---- The stack ----
void open_spreadsheet(SheetCallback callback, int rows, int width_mode);
void set_spreadsheet_rows(int n);
void set_spreadsheet_header_rows(int n);
// Up to 4 pairs of column-title message and field code for the level being opened.
void set_spreadsheet_columns(int n, std::initializer_list<int> title_code_pairs);
void enable_cell_frames();
void set_spreadsheet_cursor(int field, int row, int enter);
void set_level_title(const char* text);
// Message n (0 means -1) as the title of the level being opened.
void set_sheet_title_message(int n);
// Once per level: the spreadsheet window's title from the level titles and its help topic.
void set_sheet_title_and_help(int help, int current);
// The spreadsheet window's title: the top level's title, then " < " and each lower one.
std::string spreadsheet_window_title();
int sheet_help_topic();
void request_close_spreadsheet();
void close_spreadsheet_levels(int n);
int confirm_command();  // handler entry 49
void refresh_spreadsheet();
int refresh_output();
int deliver_sheet_event(SheetEvent& event);
void dispatch_sheet_mode(int code);
void push_spreadsheet_level();
void pop_spreadsheet_level(int mode);
void set_level_command(const char* text);
int sheet_level_count_now();
// The main loop's actions for states 106-112 (one state; 110 returns the Escape result).
int serve_sheet_state(int state);

// ---- Cells ----
// Sheet lines: header lines first, then the scrolling rows.
int sheet_line_count();
const char* sheet_line_text(int line);
void move_cell_cursor_to(int line, int field_index);
int move_cell_cursor(int key);
void cell_typed_char(int key);
void view_navigation_key(int key, int view);
void edit_or_accept_cell(int accept);
void switch_cell_edit(int request);
void cancel_cell_edit();
void request_cell_edit(int code, int argument);
void format_cell_value();
void repaint_edited_cell();
void refresh_current_cell(int clear_message);
// Further rows of the selected range (0 for a single row).
int sheet_range_extent();
// A click on the sheet: line and column 1-based as the terminal shows them; button 1 left,
// 2 right; shift / ctrl as held.
void sheet_click(int line, int column, int button, bool shift, bool ctrl);
// Timers on the program's clock: deferred field-selected event (1001), key repeat (1002).
void sheet_timers_tick();
// True while the cell context is open (a current cell, or a cell edit / range selection).
bool cell_context_open();
bool cell_edit_marked();
int current_cell_edit_mode();
// Enter in the command line while a cell context is open (the key that ended the line, or 0).
void accept_cell_entry(int key);
// The cell cases of run_command_line: 1 when the line was taken as the cell's value or parked.
int run_cell_line(const char* text);
// A value typed for the current cell (stored, marked changed); false when the cell refuses it.
bool set_current_cell_int(int value);
bool set_current_cell_real(double value);
bool set_current_cell_text(const char* text);

// What the sheets need from the front end.
struct SpreadsheetHooks {
    // What a sheet prints in terminal mode (null: nothing).
    void (*print_tagged)(const char* tag, const char* text) = nullptr;
    // The argument dialog of a captured level (the dialogs answer OK until they exist).
    int (*show_argument_dialog)(SheetCallback callback) = nullptr;
    // The command window sized around the sheet and shown, and collapsed to its bar again.
    void (*size_window)(int rows, int width_mode) = nullptr;
    void (*hide_window)() = nullptr;
    // The ray-set conditions sheet pushed by the header button of an evaluation's argument sheet.
    int (*open_ray_set_conditions)() = nullptr;
    // The drawing-conditions sheet, its rows the conditions' ray-set rows plus extra_rows (8 from
    // the header button of a drawing's argument sheet, 9 from the system sheets).
    int (*open_drawing_conditions)(int extra_rows) = nullptr;
    // The spreadsheet's context menu at a point of the sheet view (client pixels).
    void (*open_context_menu)(int x, int y) = nullptr;
};
extern SpreadsheetHooks spreadsheet_hooks;
// The spreadsheet window's sizing until the window table exists: state bits 2 and 17 and the
// visible rows.
void size_spreadsheet_window(int rows, int width_mode);
void hide_spreadsheet_window();
// The size message of the spreadsheet's surface (client pixels): the sheet view's rows and
// columns for that size.
void resize_sheet_view(int width, int height);

// The sheet's picture in view 3's raster.
void paint_sheet_view(int view);

// Back to an empty stack (tests).
void spreadsheet_reset();

}  // namespace vr
