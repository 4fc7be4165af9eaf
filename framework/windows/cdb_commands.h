// The database as a level of the spreadsheet stack (printing, events, the user's callback,
// scrolling by columns), the column menu and its operations, and the database commands that
// open, save, close and show the database and let procedures read and write its cells.
#pragma once
#include <string>

#include "framework/command/command_model.h"
#include "framework/windows/cdb_database.h"
#include "framework/windows/spreadsheet.h"

namespace vr {

// Messages.
constexpr int kCdbMsgLevelTitle = -260;      // text: the file name
constexpr int kCdbMsgArrayTooSmall = -261;
constexpr int kCdbMsgWrongType = -262;
constexpr int kCdbMsgColumnInfo = -265;      // int column, int width, int keep, text format, text title
constexpr int kCdbMsgDatabaseInfo = -266;    // ints shown, stored, key, columns; texts callback, path
constexpr int kCdbMsgWidthTooSmall = -267;
constexpr int kCdbMsgChangeType = -268;
constexpr int kCdbMsgDeleteColumn = -269;
constexpr int kCdbMsgNoSuchCell = -272;
constexpr int kCdbMsgListSet = -273;         // text: the column title
constexpr int kCdbMsgListRemoved = -274;     // text: the column title
constexpr int kCdbMsgRemoveList = -275;
constexpr int kCdbMsgSubSeparator = -276;
constexpr int kCdbMsgEmptyList = -277;
constexpr int kCdbMsgSaveChanges = -282;     // text: the file name
constexpr int kCdbMsgLastRow = -283;
constexpr int kCdbMsgTemplateName = -284;    // text: the template's name
constexpr int kCdbMsgNoListSource = -285;    // text: the name
constexpr int kCdbMsgNoEntries = -286;
constexpr int kCdbMsgReadOnly = -287;
constexpr int kCdbMsgTextDoesNotFit = -3706;
constexpr int kCdbMsgNotAFunction = -3707;   // text: the name
constexpr int kCdbMsgNoDatabase = -3708;
constexpr int kCdbMsgBadName = -3709;        // text: the name
constexpr int kCdbMsgBackupKept = -3710;     // text: the backup's path

constexpr const char* kCdbTemplateName = "_dbtemplate.cdb";
constexpr const char* kCdbDefaultCallback = "dbcb_default";

struct CdbSheetState {
    int first_shown_column = 0;
    int shown_through_column = 0;
    int first_visible_column = 0;
    int last_scroll_column = 0;
    int current_row = 0, current_column = 0;
    int previous_row = -1, previous_column = 0;
    bool skip_next_selection = false;
    bool layout_changed = false;
    int last_menu_choice = 0;
    std::vector<CdbRow> row_clipboard;
    // Column clipboard: the record and the values of every stored row.
    bool column_copied = false;
    CdbColumn column_clipboard;
    std::string column_clipboard_list;
    std::vector<CdbCell> column_clipboard_cells;
    bool case_sensitive_sort = false;
    bool whole_entry_mode = false;
    // The list source of the slider lists and list builder 51 (its own store).
    std::string list_source_path;
    int list_source_column = 0;
    std::string database_folder;  // empty: the installation's private/cdb
    // The list library last read: per list its column type, its value-list line and its title.
    std::vector<int> library_types;
    std::vector<std::string> library_lines;
    std::vector<std::string> library_titles;
};
extern CdbSheetState cdb_sheet;

// What the database needs from the dialogs and the interpreter; the defaults use the
// program's own (message boxes, argument questions, the command interpreter). Tests replace
// them.
struct CdbHooks {
    int (*ask)(int record, ArgumentCell& cell) = nullptr;
    // 1 yes, 0 no, -9999 cancel.
    int (*yes_no_cancel)(int message, const char* name) = nullptr;
    // 0 OK, -9999 cancel.
    int (*ok_cancel)(int message, const char* text) = nullptr;
    // The file dialog: a path, or -9999.
    int (*file_dialog)(bool save, std::string& path) = nullptr;
    int (*run_command)(const char* text) = nullptr;
    // True when name names a function of the command language (a user's or the installation's).
    bool (*is_function)(const char* name) = nullptr;
};
extern CdbHooks cdb_hooks;
void cdb_default_hooks();

// Sheet.
int cdb_action(SheetEvent& event);
void cdb_print_sheet();
void cdb_scroll_columns(int n);
// The sheet lines as cdb_print_sheet prints them (without field tags): tests and the header.
std::vector<std::string> cdb_sheet_lines();
// The command a callback call runs, or empty with the refusal shown when the name is not a
// function's.
std::string cdb_callback_command(const std::string& name, int code, int a, int b);
int cdb_column_menu_choice(int choice);
int cdb_menu_choice(int choice);

// Files.
int cdb_open_file(const std::string& path);
// At start: the first argument of the program's command line that names a .cdb file is opened
// with cdb_open_file; a failure is shown and the program goes on. The result is cdb_open_file's.
int cdb_open_command_line_database();
int cdb_close_with_backup();
// The path a name given to the open command stands for ('\' turned into '/', relative names
// under the database folder, ".cdb" added); empty when the name climbs out of the folder.
std::string cdb_resolve_name(const std::string& name);
std::string cdb_database_folder();
// Reads a list library (a .cdb whose every column has a value list) into cdb_sheet; 0, -270, or
// -9998 with the message (path and line) formatted.
int cdb_read_list_library(const std::string& path);
// Reads a list source into its own store (the open database is left alone).
int cdb_list_source_entries(std::vector<std::pair<std::string, std::string>>& entries);

// The database and column that list builder 51 lists (entry 52): a name under the data folder's
// cdb, then the installation's public/cdb; 0 or -9998 with message -285.
int cdb_set_list_source(const std::string& name, int column);
// The items of a list slider: the entries of column (1-based, 0 the key column) of list_file.
int cdb_slider_items(const char* list_file, int column, std::vector<std::string>& items);

// Handlers.
int cdb_command();           // entry 50
int cdb_list_file_column();  // entry 51
int cdb_path_command();      // entry 52
int cdb_list_field_values();       // 3
int cdb_mark_file_options();       // 4
int cdb_mark_column_options();     // 5
int cdb_list_group_entries();      // 6
int cdb_list_columns();            // 7
int cdb_list_slots();              // 8
int cdb_list_column_widths();      // 9
int cdb_list_column_visibility();  // 10
int cdb_list_decimals();           // 11

// Back to no database and a fresh sheet state (tests).
void cdb_reset();

}  // namespace vr
