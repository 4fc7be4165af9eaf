/*
 * Runs the user's database as a spreadsheet and as a set of numbered commands, all working on the
 * one global cdb and on the sheet state in cdb_sheet. cdb_command takes the command numbers, while
 * cdb_action takes the sheet's events, edits rows and cells, prints the sheet again and then runs
 * the user's callback. Questions, message boxes and the running of commands mostly go through
 * cdb_hooks, so they can be replaced. The list builders fill current_list for those questions from
 * the same state, which means current_column must be set before a column question is asked. A file
 * is read into a separate database first and takes the place of cdb only after the read succeeded.
 */
#include "framework/windows/cdb_commands.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/program_entry.h"
#include "framework/windows/file_dialogs.h"
#include "framework/windows/window_table.h"
#include "platform/files.h"
#include "platform/ui_headless.h"

namespace vr {

// The sheet state shared by the events, the menus and the list builders. A previous_row of -1
// means that no cell was picked since the database or the sheet was opened; several steps test it
// before they move the current row or tell the callback a position.
CdbSheetState cdb_sheet;

namespace {

// Numbers for flag_set, flag_clear and flag_test. The clipboard bit is set by copy_rows and
// cleared when the sheet is printed by event 8; the loaded bit follows opening and freeing; the
// open bit decides whether a change is printed at once.
constexpr int kBitRowClipboard = 16;
constexpr int kBitDatabaseLoaded = 20;
constexpr int kBitDatabaseSheetOpen = 21;
constexpr int kCdbHelpTopic = 513;
// Field numbers that are combined with a class when the sheet is printed and come back as the
// event's field. Slots take 30 upward and must stay below 40, the row button. A cell's column is
// part of its field, so column 3 is field 103 with the row as its item; a title is always field 70
// with the column as its item.
constexpr int kFieldSlot = 30;
constexpr int kFieldRowButton = 40;
constexpr int kFieldMenu = 50;
constexpr int kFieldTitle = 70;
constexpr int kFieldCell = 100;
// The places for columns, each counted with the bar after it. A column fits when the used places
// plus its width are at most 73, which leaves one for the bar.
constexpr int kSheetWidth = 74;

// Argument records the database asks.
constexpr int kArgTitles = 94;
constexpr int kArgValuePick = 95;
constexpr int kArgDelimiter = 96;
constexpr int kArgColumnMenu = 100;
constexpr int kArgColumnType = 102;
constexpr int kArgFirstValues = 104;
constexpr int kArgLibraryList = 105;
constexpr int kArgJumpColumn = 106;
constexpr int kArgColumnTitle = 108;
constexpr int kArgColumnWidth = 111;
constexpr int kArgVisibility = 112;
constexpr int kArgDecimals = 113;
// The static lists the two menus are made from.
constexpr int kListDatabaseMenu = 7700;
constexpr int kListColumnMenu = 7701;

// The texts the run-time lists point into.
std::vector<std::string> list_names, list_values;

// Starts a run-time list. The count goes to 0 together with the strings, because the entries of
// current_list point into them and would dangle. Call add_entry for the entries next and end_list
// last; until end_list the list counts as empty.
void begin_list()
{
    list_names.clear();
    list_values.clear();
    current_list_count = 0;
    current_list_number = -1;  // a built list: the next load of a static list reads it anew
}
void add_entry(std::string name, std::string value)
{
    list_names.push_back(std::move(name));
    list_values.push_back(std::move(value));
}
// Takes the pointers only now, when no more strings are added: a push_back can move the strings
// and make earlier pointers wrong. Entries beyond kMaxListEntries are left out. The list stays
// usable until the next begin_list.
void end_list()
{
    const int n = std::min<int>(static_cast<int>(list_names.size()), kMaxListEntries);
    for (int i = 0; i < n; ++i)
        current_list[i] = {list_names[static_cast<std::size_t>(i)].c_str(), list_values[static_cast<std::size_t>(i)].c_str()};
    current_list_count = n;
}

bool loaded() { return cdb.loaded; }
// A column number out of range counts as read-only, so a caller can't write through it.
// option_keep locks every column, whatever the column's own keep says.
bool read_only(int column)
{
    return cdb.option_keep || column < 0 || column >= cdb.column_count() || cdb.columns[static_cast<std::size_t>(column)].keep;
}

// The part after the last slash: "a/b.cdb" gives "b.cdb", and a path without a slash is returned
// whole.
std::string file_name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For messages that need a text of their own: the message is formatted here and kShownMessage goes
// back in place of its number, since a bare number could not carry the argument.
int shown(int n, const std::string& text)
{
    format_message_string(n, {fmt_text(text.c_str())});
    return kShownMessage;
}

int read_into(CdbDatabase& db, const std::string& path);

// Handed to cdb_read_file, which calls it when the import needs these answers. Only the first
// character of the delimiter answer counts, and an empty answer means a comma. A refusal of either
// question gives -1.
int ask_import(char& delimiter, bool& titles)
{
    ArgumentCell cell;
    if (cdb_hooks.ask(kArgDelimiter, cell) != 0) return -1;
    const char* d = cell_text(&cell);
    delimiter = d && *d ? *d : ',';
    ArgumentCell yes;
    if (cdb_hooks.ask(kArgTitles, yes) != 0) return -1;
    titles = cell_int(&yes) != 0;
    return 0;
}

// Reads a file and turns a failure into one return code. Faults inside the text are shown with
// their details, a field that is too long under the same message as a read fault; faults of the
// file as a whole are shown with its path. Cancelling passes through unshown, and other faults
// come back as their number, or as rc when the fault has none.
int read_into(CdbDatabase& db, const std::string& path)
{
    CdbReadFault fault;
    const int rc = cdb_read_file(db, path, ask_import, fault);
    if (rc == 0) return 0;
    if (rc == kCdbMsgCancelled) return rc;
    if (fault.message == kCdbMsgReadFault || fault.message == kCdbMsgFieldTooLong)
        return shown(kCdbMsgReadFault, cdb_fault_text(fault, path));
    if (fault.message == kCdbMsgCannotOpen || fault.message == kCdbMsgDamaged) return shown(fault.message, path);
    return fault.message ? fault.message : rc;
}

// Does nothing until event 8 has printed the sheet and set the open bit, so commands may call it
// whether or not a sheet is on the screen.
void reprint_if_open()
{
    if (!flag_test(kBitDatabaseSheetOpen)) return;
    refresh_spreadsheet();
    cdb_print_sheet();
    refresh_output();
}

// After the sheet was printed anew the cursor is moved down and back up, so that it lands on a
// cell of the new lines.
void land_cursor_on_cell()
{
    if (!flag_test(kBitDatabaseSheetOpen)) return;
    cell_typed_char(pf::kKeyDown);
    cell_typed_char(pf::kKeyUp);
}

// ---- columns by reference ----

// A column reference of the commands: n > 0 the n-th visible column, -n column n - 1; -1 none.
int referenced_column(int ref)
{
    // Widened to long long because the negative of the smallest int does not fit an int. -1 gives
    // column 0 and -3 gives column 2, hidden or not.
    if (ref < 0) {
        const long long j = -static_cast<long long>(ref) - 1;
        return j < cdb.column_count() ? static_cast<int>(j) : -1;
    }
    if (ref == 0) return -1;
    // Counts visible columns from 1. With columns A, B (hidden) and C, reference 2 skips B and
    // gives index 2.
    int visible = 0;
    for (int j = 0; j < cdb.column_count(); ++j) {
        if (cdb.columns[static_cast<std::size_t>(j)].hidden) continue;
        if (++visible == ref) return j;
    }
    return -1;
}

// The column's place among the visible ones, counted from 0: column 3 with one hidden column
// before it gives 2. It relies on the hidden_before counts being current after a change of
// visibility. An invalid column gives 0, the same as the first one.
int visible_position(int column)
{
    if (column < 0 || column >= cdb.column_count()) return 0;
    return column - cdb.columns[static_cast<std::size_t>(column)].hidden_before;
}

// ---- row edits ----

void insert_rows_at(int at, const std::vector<CdbRow>& rows)
{
    // A position past the end appends and a negative one inserts at the top, so callers may pass
    // an event's row as it came.
    at = std::clamp(at, 0, cdb.stored_rows());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (cdb.stored_rows() >= cdb.row_capacity) cdb_resize_rows(cdb, 2, 0);
        CdbRow r = rows[i];
        // Rows from the clipboard may have been copied while the database had another number of
        // columns. Every row must have one cell per column, as the rest of the code indexes cells
        // by column without a test; surplus cells at the end are dropped and lacking ones are
        // empty.
        r.cells.resize(cdb.columns.size());
        cdb.rows.insert(cdb.rows.begin() + at + static_cast<std::ptrdiff_t>(i), std::move(r));
        // The visible rows are the first shown_rows of cdb.rows, so an added row raises this count
        // as well.
        ++cdb.shown_rows;
    }
}

// Copies the rows first to last, both included: 2 to 4 gives three rows. The range must lie within
// the stored rows; cdb_action clamps it before calling.
void copy_rows(int first, int last)
{
    cdb_sheet.row_clipboard.assign(cdb.rows.begin() + first, cdb.rows.begin() + last + 1);
    flag_set(kBitRowClipboard);
}

std::string value_as_text(const CdbColumn& c, const CdbCell& cell) { return cdb_cell_text(c, cell); }

// A text for a cell: refused when it would not read back as it is.
int check_text(const std::string& text)
{
    if (!cdb_text_fits(cdb, text)) return kCdbMsgTextDoesNotFit;
    return 0;
}

// Stores a typed or given text, with all checks made before the cell is touched, so a refusal
// leaves the old value. In a column with a value list the sub-separator is refused, because there
// it divides an entry from its second part. The text is fitted to the column last.
int store_text_value(int column, const std::string& text, CdbCell& cell)
{
    const CdbColumn& c = cdb.columns[static_cast<std::size_t>(column)];
    if (c.list_length > 0 && text.find(cdb.sub_separator) != std::string::npos) return kCdbMsgSubSeparator;
    if (int rc = check_text(text)) return rc;
    cell.text = text;
    cdb_fit_text(c, cell.text);
    return 0;
}

// ---- callback ----

bool identifier(const std::string& s)
{
    if (s.empty() || s.size() > static_cast<std::size_t>(kNameLimit)) return false;
    // The casts to unsigned char are needed: isalpha and isalnum are undefined for negative
    // values, which a plain char above 127 can have.
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Runs the user's function with a code, a row and a column, both counted from 1 and the column
// among the visible ones. Codes 41 to 43 concern the whole sheet and pass 0,0, as does any code
// before a cell was picked. Row index 4 and column index 3 with one hidden column before it are
// passed as 5 and 3.
int run_callback(int code)
{
    int a = 0, b = 0;
    if (!(code >= 41 && code <= 43) && cdb_sheet.previous_row >= 0) {
        a = cdb_sheet.current_row + 1;
        b = visible_position(cdb_sheet.current_column) + 1;
    }
    // Codes below 40 are the slot buttons and run even with the callback option off. The others
    // need the option and a cell picked before, so the first printing of a newly opened sheet (41)
    // is not reported.
    if (!((cdb.option_callback && cdb_sheet.previous_row >= 0) || code < 40)) return 0;
    const std::string command = cdb_callback_command(cdb.callback_name, code, a, b);
    // cdb_callback_command has already shown the reason for the empty command.
    if (command.empty()) return kShownMessage;
    const int rc = cdb_hooks.run_command(command.c_str());
    // The procedure may have retitled the database or brought another window to the front.
    update_window_title(kEntryCommand, 0);
    activate_window(kEntryCommand);
    return rc;
}

// ---- defaults of the hooks ----

int default_yes_no_cancel(int message, const char* name)
{
    // The answer is 1 for yes and 0 for no; anything else counts as cancelled, so an unclear
    // answer never leads to changes being dropped or saved.
    char text[512];
    format_message_into(text, sizeof text, message, {fmt_text(name)});
    const int a = pf::ui_message_box("Database", text, pf::kBoxYesNoCancel, pf::kAnswerCancel);
    return a == pf::kAnswerYes ? 1 : a == pf::kAnswerNo ? 0 : kCdbMsgCancelled;
}

int default_ok_cancel(int message, const char* text)
{
    return show_message_box(message, {fmt_text(text ? text : "")}) == 0 ? 0 : kCdbMsgCancelled;
}

// The file dialog of the database files, starting in the database folder.
int default_file_dialog(bool save, std::string& path)
{
    int type = kFileTypeDatabase;
    // A path with a folder starts the dialog there; a bare name or an empty path starts it in the
    // database folder.
    std::string folder = path.find('/') == std::string::npos ? cdb_database_folder() : pf::directory_of(path);
    const int rc = run_file_dialog(type, save ? kFileDialogSaveMode : kFileDialogOpenMode, kFileTypeRecord,
                                   kFileFilterRecord, save ? "Save the database" : "Open a database", folder, path);
    // The dialog's own codes are turned into the database's codes here, so that callers have one
    // cancel code to test. The template message is formatted with the file name it needs.
    if (rc == kMsgFileDialogCancelled) return kCdbMsgCancelled;
    if (rc == kMsgTemplateName) {
        format_message_string(kMsgTemplateName, {fmt_text(kTemplateFileName)});
        return kShownMessage;
    }
    return rc;
}

// A question of the sheet's own: its list matching must not outlive the answer.
int default_ask(int record, ArgumentCell& cell)
{
    const int saved = prompt_mode;
    const int rc = ask_argument(record, cell);
    prompt_mode = saved;
    return rc;
}

int default_run_command(const char* text) { return execute_command_string(text, 0); }

// Searches with the name in lower case, so the case of a callback's name does not matter. A result
// below kFunctionValue counts as not being a function.
bool default_is_function(const char* name)
{
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name_table_search(definitions.names, lower.c_str()) >= kFunctionValue;
}

// ---- files ----

bool writes_refused() { return reading_outside_file(); }

// Asks about unsaved changes before another database takes the place of this one; 0 means go on.
// That is also the result for "no", where nothing is written, and when nothing is loaded or
// changed. Any other result must stop the caller.
int change_test()
{
    if (!loaded() || !cdb_changed(cdb)) return 0;
    const int a = cdb_hooks.yes_no_cancel(kCdbMsgSaveChanges, file_name_of(cdb.path).c_str());
    if (a == kCdbMsgCancelled) return kCdbMsgCancelled;
    if (a == 1) {
        if (writes_refused()) return kMsgRefusedFromFile;
        if (cdb_write_file(cdb, cdb.path) != 0) return shown(kCdbMsgCannotWrite, cdb.path);
        // Marks the present contents as the saved ones, so that the next test finds no change. It
        // follows the write, because after a failed one the changes must still count as unsaved.
        cdb.loaded_checksum = cdb.checksum;
    }
    return 0;
}

void after_open()
{
    flag_set(kBitDatabaseLoaded);
    if (!flag_test(kBitDatabaseSheetOpen)) return;
    cdb.flags |= 2;
    char title[kSheetTitleSize];
    format_message_into(title, sizeof title, kCdbMsgLevelTitle, {fmt_text(file_name_of(cdb.path).c_str())});
    set_level_title(title);
    reprint_if_open();
}

// Replaces the open database by the file at path. The column layout is worked out and the picked
// cell forgotten before after_open, because that may print the sheet at once and would otherwise
// use positions of the old database.
int open_path(const std::string& path)
{
    CdbDatabase fresh;
    if (int rc = read_into(fresh, path)) return rc;  // what was open stays open
    cdb = std::move(fresh);
    cdb_sheet.first_shown_column = cdb_layout_columns(cdb);
    cdb_sheet.first_visible_column = cdb_sheet.first_shown_column;
    cdb_sheet.previous_row = -1;
    after_open();
    update_window_title(kEntryCommand, 0);
    land_cursor_on_cell();
    return 0;
}

// Saves under a name from the dialog. cdb.path and the checksum change only after the write
// succeeded, so after a failure or a cancel the database still belongs to its old file.
int save_as()
{
    std::string path = cdb.path;
    const int rc = cdb_hooks.file_dialog(true, path);
    if (rc != 0) return rc;
    path = pf::native_path(path);
    // The template must not be overwritten. The whole path is searched, so the template's name in
    // a folder of the path is refused too.
    if (path.find(kCdbTemplateName) != std::string::npos) {
        cdb_hooks.ok_cancel(kCdbMsgTemplateName, kCdbTemplateName);
        return kCdbMsgTemplateName;
    }
    // A name without any slash goes into the database folder.
    if (path.find('/') == std::string::npos) path = pf::join_path({cdb_database_folder(), path});
    if (writes_refused()) return kMsgRefusedFromFile;
    if (cdb_write_file(cdb, path) != 0) {
        cdb_hooks.ok_cancel(kCdbMsgCannotWrite, path.c_str());
        return kCdbMsgCannotWrite;
    }
    cdb.path = path;
    cdb.loaded_checksum = cdb.checksum;
    after_open();
    update_window_title(kEntryCommand, 0);
    return 0;
}

// A backup beside the file, under a name no other file has, created exclusively.
std::string make_backup(const std::string& path)
{
    // The whole file is held in memory first, so a file that can't be read leaves no empty backup
    // behind. The result is the backup's name, or an empty string for any failure; the caller must
    // not write to the original in that case.
    std::string original;
    {
        pf::File in = pf::open_file(path, "rb");
        if (!in) return {};
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) original.append(buf, n);
        if (std::ferror(in.get())) return {};
    }
    // Tries .backup-1 to .backup-999. The exclusive creation fails for a name that exists, so an
    // older backup is passed over and not overwritten. It also fails for other reasons, such as a
    // folder that can't be written to, and then all names are tried before giving up.
    for (int i = 1; i < 1000; ++i) {
        const std::string name = path + ".backup-" + std::to_string(i);
        pf::File out = pf::create_exclusive(name, 0600);
        if (!out) continue;
        const bool ok = std::fwrite(original.data(), 1, original.size(), out.get()) == original.size() &&
                        std::fflush(out.get()) == 0;
        // Closes the file before its name is handed out or the half-written copy is removed.
        out.reset();
        if (ok) return name;
        pf::remove_file(name);
        return {};
    }
    return {};
}

// Both clipboards go with the database, since their cells fit its columns. The bit for the open
// sheet is left alone, so a database opened next is printed into that sheet.
void free_database()
{
    cdb_free_database(cdb);
    flag_clear(kBitDatabaseLoaded);
    cdb_sheet.row_clipboard.clear();
    cdb_sheet.column_copied = false;
}

// ---- column operations ----

void delete_column(int j)
{
    // text_width is the sum of width + 1 over the text columns. It is corrected before the erase,
    // after which c no longer refers to this column.
    CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
    if (c.type == kCdbText) cdb.text_width -= c.width + 1;
    cdb.columns.erase(cdb.columns.begin() + j);
    // Columns and row cells must be brought in line at once. The second argument tells the kind of
    // change: here 5 for a removed column, elsewhere 2 for more rows, 3 for a new text width, 4
    // for an added column and 6 for a changed type.
    cdb_resize_rows(cdb, 5, j);
    // A key column past the new end falls back to the first column, so key_column remains a valid
    // index.
    if (cdb.key_column >= cdb.column_count()) cdb.key_column = 0;
    cdb_layout_columns(cdb);
}

void copy_column(int j)
{
    cdb_sheet.column_copied = true;
    cdb_sheet.column_clipboard = cdb.columns[static_cast<std::size_t>(j)];
    const CdbColumn& c = cdb_sheet.column_clipboard;
    // The list's text is copied as well: list_offset points into cdb.list_text, which changes
    // whenever a list is removed, so the offset alone would be worthless at the time of pasting.
    cdb_sheet.column_clipboard_list =
        c.list_length > 0 ? cdb.list_text.substr(static_cast<std::size_t>(c.list_offset), static_cast<std::size_t>(c.list_length)) : "";
    cdb_sheet.column_clipboard_cells.clear();
    for (auto& r : cdb.rows) cdb_sheet.column_clipboard_cells.push_back(r.cells[static_cast<std::size_t>(j)]);
}

// Width 10 gives "%-10.10s", which both fills a short text with blanks and cuts a long one, so
// that the columns stay aligned.
void set_text_format(CdbColumn& c)
{
    c.format = "%-" + std::to_string(c.width) + "." + std::to_string(c.width) + "s";
    c.left = true;
}

// Width 12 with 6 decimals gives "%12.6f" and a limit of 10 to the power 12 - 6 - 2 = 4, that is
// 10000: two places are kept for the sign and the decimal point. Call it after each change of
// width or decimals.
void set_real_format(CdbColumn& c)
{
    c.format = "%" + std::to_string(c.width) + "." + std::to_string(c.decimals) + "f";
    c.left = false;
    c.limit = std::pow(10.0, static_cast<double>(c.width - c.decimals - 2));
}

// A new column at p (from the clipboard when paste), its cells empty or the saved ones.
int insert_column(int p, bool paste)
{
    // The new column and its cells are built aside. All questions are asked before cdb.columns is
    // touched, so a cancelled one leaves the database as it was.
    CdbColumn c;
    std::vector<CdbCell> cells;
    if (paste) {
        if (!cdb_sheet.column_copied) return 0;
        c = cdb_sheet.column_clipboard;
        if (c.list_length > 0) {
            // The pasted column gets its own copy of the list at the end of the common text, with
            // a new offset; sharing the old range would let a later removal of one list damage the
            // other.
            c.list_offset = static_cast<int>(cdb.list_text.size());
            cdb.list_text += cdb_sheet.column_clipboard_list;
        }
        cells = cdb_sheet.column_clipboard_cells;
    } else {
        ArgumentCell answer;
        if (int rc = cdb_hooks.ask(kArgColumnType, answer)) return rc;
        const int type = cell_int(&answer);
        // Any answer other than real or text makes an integer column.
        c.type = type == kCdbReal ? kCdbReal : type == kCdbText ? kCdbText : kCdbInteger;
        c.width = 10;
        if (c.type == kCdbText) {
            set_text_format(c);
        } else if (c.type == kCdbReal) {
            c.width = 12;
            c.decimals = 6;
            set_real_format(c);
        } else {
            c.format = "%10d";
        }
        c.title = cdb_column_letters(p);
        cells.assign(cdb.rows.size(), CdbCell{});
        if (c.type == kCdbInteger) {
            ArgumentCell first;
            if (int rc = cdb_hooks.ask(kArgFirstValues, first)) return rc;
            // The answer 90 numbers the rows 1, 2, 3 and so on; any other leaves the integers at
            // their default.
            if (cell_int(&first) == 90)
                for (std::size_t i = 0; i < cells.size(); ++i) cells[i].integer = static_cast<int>(i) + 1;
        }
    }
    if (c.type == kCdbText) cdb.text_width += c.width + 1;
    p = std::clamp(p, 0, cdb.column_count());
    cdb.columns.insert(cdb.columns.begin() + p, c);
    // Gives the rows their extra cell. The loop below writes cell p of each row, which would be
    // outside the last column's range without this step.
    cdb_resize_rows(cdb, 4, p - 1);
    for (std::size_t i = 0; i < cdb.rows.size(); ++i)
        cdb.rows[i].cells[static_cast<std::size_t>(p)] = i < cells.size() ? cells[i] : CdbCell{};
    // The key column moves right with its data when the new column goes in at or before it.
    if (cdb.key_column >= p && cdb.key_column + 1 < cdb.column_count()) ++cdb.key_column;
    cdb_layout_columns(cdb);
    return 0;
}

// The column's value list replaced by list (led by the delimiter or not).
void replace_list(int j, const std::string& list)
{
    // The lists of all columns lie in one string, each column holding an offset and a length.
    // Taking one out shifts the later ones: with lists at 0, 10 and 15, removing the middle one of
    // length 5 moves the last to 10. The new list is added at the end, and an empty one leaves the
    // column without a list.
    CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
    if (c.list_length > 0) {
        cdb.list_text.erase(static_cast<std::size_t>(c.list_offset), static_cast<std::size_t>(c.list_length));
        for (auto& o : cdb.columns)
            if (o.list_length > 0 && o.list_offset > c.list_offset) o.list_offset -= c.list_length;
    }
    c.list_offset = static_cast<int>(cdb.list_text.size());
    c.list_length = static_cast<int>(list.size());
    cdb.list_text += list;
}

int change_type(int j)
{
    ArgumentCell answer;
    if (int rc = cdb_hooks.ask(kArgColumnType, answer)) return rc;
    const int type = cell_int(&answer);
    CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
    if (type == c.type || (type != kCdbInteger && type != kCdbReal && type != kCdbText)) return 0;
    replace_list(j, "");  // the value list goes first
    c.list_length = 0;
    // The old cells are kept aside because the conversion reads them after the column and its
    // cells were set up for the new type.
    std::vector<CdbCell> old;
    for (auto& r : cdb.rows) old.push_back(r.cells[static_cast<std::size_t>(j)]);
    if (type == kCdbReal) {
        if (c.type == kCdbText) {
            const std::string& first = old.empty() ? std::string() : old[0].text;
            // Only the first row's text is tested for the start of a number. Later rows that hold
            // no number are converted anyway and become 0. A database without rows fails this test
            // as well.
            if (first.empty() || !std::strchr("+-.0123456789", first[0])) return kCdbMsgWrongType;
        }
    } else if (type == kCdbInteger) {
        // Going to integers loses the decimals, so the user is asked; declining returns 0 and the
        // column keeps its type.
        if (cdb_hooks.ok_cancel(kCdbMsgChangeType, c.title.c_str()) != 0) return 0;
        if (c.type == kCdbText) {
            const std::string& first = old.empty() ? std::string() : old[0].text;
            if (first.empty() || !std::strchr("+-0123456789", first[0])) return kCdbMsgWrongType;
        }
    } else if (c.type == kCdbReal && cdb_hooks.ok_cancel(kCdbMsgChangeType, c.title.c_str()) != 0) {
        return 0;
    }
    // The old description is still needed below, to know which field of the old cells is valid and
    // to format numbers in their old form.
    const CdbColumn before = c;
    if (c.type == kCdbText) cdb.text_width -= c.width + 1;
    c.type = type;
    if (type == kCdbReal) {
        c.width = std::max(c.width, 12);
        c.decimals = 6;
        set_real_format(c);
    } else if (type == kCdbText) {
        cdb.text_width += c.width + 1;
        set_text_format(c);
    } else {
        c.format = "%" + std::to_string(c.width) + "d";
        c.left = false;
    }
    cdb_resize_rows(cdb, 6, j);
    for (std::size_t i = 0; i < cdb.rows.size(); ++i) {
        CdbCell& cell = cdb.rows[i].cells[static_cast<std::size_t>(j)];
        const CdbCell& o = old[i];
        if (type == kCdbReal) {
            cell.real = before.type == kCdbInteger ? o.integer : std::strtod(o.text.c_str(), nullptr);
            // Texts such as "1e999" or "inf" convert to values that are not finite; they are
            // stored as 0, so the column holds finite numbers only.
            if (!std::isfinite(cell.real)) cell.real = 0;
        } else if (type == kCdbInteger) {
            cell.integer = before.type == kCdbReal ? clamp_to_int(o.real) : clamp_to_int(std::strtod(o.text.c_str(), nullptr));
        } else {
            std::string t = cdb_cell_display(before, o);
            // A number formatted for its width begins with blanks: "        42" becomes the text
            // "42". A text of nothing but blanks becomes empty.
            t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
            cell.text = t;
            cdb_fit_text(c, cell.text);
        }
    }
    return 0;
}

// Asks for a new width from 1 to kCdbWidthLimit. Integers must still fit it, texts are handed to
// cdb_resize_rows for the new width, and a real column also asks for its decimals. A refused width
// leaves the column as it was.
int change_width(int j)
{
    CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
    ArgumentCell answer;
    if (int rc = cdb_hooks.ask(kArgColumnWidth, answer)) return rc;
    const int width = cell_int(&answer);
    if (width < 1 || width > kCdbWidthLimit) return kCdbMsgWidthTooSmall;
    if (c.type == kCdbText) {
        cdb.text_width += width - c.width;
        c.width = width;
        set_text_format(c);
        cdb_resize_rows(cdb, 3, 0);
    } else if (c.type == kCdbInteger) {
        double largest = 0;
        for (auto& r : cdb.rows) largest = std::max(largest, std::fabs(static_cast<double>(r.cells[static_cast<std::size_t>(j)].integer)));
        // The digits of the largest value and one place for a sign: 1234 has logarithm 3.09, so 3
        // + 2 = 5 places, and width 4 is refused. Below 1 the logarithm would be no use, so a
        // column of zeros needs one place. The values are turned into double before fabs, since
        // the smallest int has no positive counterpart.
        const int digits = largest >= 1 ? static_cast<int>(std::floor(std::log10(largest))) + 2 : 1;
        if (width < digits) return kCdbMsgWidthTooSmall;
        c.width = width;
        c.format = "%" + std::to_string(width) + "d";
        c.left = false;
    } else {
        const int old_width = c.width;
        // Set before the question, because cdb_list_decimals works out its choices from c.width. A
        // cancel puts the old width back.
        c.width = width;
        ArgumentCell d;
        if (cdb_hooks.ask(kArgDecimals, d) != 0) {
            c.width = old_width;
            return kCdbMsgWidthTooSmall;
        }
        c.decimals = std::clamp(cell_int(&d), 0, std::max(0, width - 1));
        set_real_format(c);
    }
    return 0;
}

// Makes the column's value list from the different values of its shown rows, in the order of their
// first appearance. With a comma as delimiter, the cells b, a, b give ",b,a".
int make_value_list(int j)
{
    const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
    std::string list(1, cdb.delimiter);
    const std::string d(1, cdb.delimiter);
    for (int i = 0; i < cdb.shown_rows && i < cdb.stored_rows(); ++i) {
        const std::string v = value_as_text(c, cdb.rows[static_cast<std::size_t>(i)].cells[static_cast<std::size_t>(j)]);
        // The delimiters on both sides make this a search for whole entries: with ",ab," in the
        // list, "a" is looked for as ",a," and is not taken for a part of "ab". Empty values are
        // left out.
        if (v.empty() || (list + d).find(d + v + d) != std::string::npos) continue;
        list += v + d;
    }
    // Drops the delimiter after the last entry. A list that is still the single leading delimiter
    // had no values and is stored as an empty one.
    if (list.size() > 1) list.pop_back();
    int rc = 0;
    if (list.size() > 4096) rc = kCdbMsgNoMemory;
    else replace_list(j, list.size() > 1 ? list : "");
    show_message(kCdbMsgListSet, {fmt_text(c.title.c_str())});
    return rc;
}

// Takes one value list out of a library file. The library must be read before the question, since
// cdb_list_group_entries makes the choices from it, and the answer is an index into the library's
// lines and types, not a position in the displayed list.
int load_from_library(int j)
{
    std::string path = pf::join_path({cdb_database_folder(), "Lists"});
    if (int rc = cdb_hooks.file_dialog(false, path)) return rc;
    path = pf::native_path(path);
    if (path.empty() || path[0] != '/') path = pf::join_path({cdb_database_folder(), "Lists", path});
    if (int rc = cdb_read_list_library(path)) return rc;
    ArgumentCell answer;
    if (int rc = cdb_hooks.ask(kArgLibraryList, answer)) return rc;
    const int n = cell_int(&answer);
    if (n < 0 || n >= static_cast<int>(cdb_sheet.library_lines.size())) return kCdbMsgNoSuchCell;
    CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
    // The entries would not be readable as values of a column of another type.
    if (cdb_sheet.library_types[static_cast<std::size_t>(n)] != c.type) return -271;
    std::string list = cdb_sheet.library_lines[static_cast<std::size_t>(n)];
    replace_list(j, std::string(1, cdb.delimiter) + list);
    if (c.type == kCdbText) {
        std::size_t longest = 0;
        // Only the part before the sub-separator counts, as it is what a cell normally holds. A
        // text column is widened to the longest entry but not narrowed: width 10 and an entry of
        // 14 give width 14 and add 4 to text_width. An entry beyond the limit leaves the width
        // alone.
        for (const auto& e : cdb_value_list_entries(cdb, j)) longest = std::max(longest, e.substr(0, e.find(cdb.sub_separator)).size());
        if (static_cast<int>(longest) > c.width && longest <= static_cast<std::size_t>(kCdbWidthLimit)) {
            cdb.text_width += static_cast<int>(longest) - c.width;
            c.width = static_cast<int>(longest);
            set_text_format(c);
            cdb_resize_rows(cdb, 3, 0);
        }
    }
    show_message(kCdbMsgListSet, {fmt_text(c.title.c_str())});
    return 0;
}

// Scrolls to a chosen column. Cancelling is not an error here: the sheet goes back to its first
// visible column.
int goto_column()
{
    ArgumentCell answer;
    const int rc = cdb_hooks.ask(kArgJumpColumn, answer);
    if (rc != 0) {
        cdb_sheet.first_shown_column = cdb_sheet.first_visible_column;
        return 0;
    }
    const int n = cell_int(&answer);
    if (n >= 0 && n < cdb.column_count()) {
        // The answer counts the visible columns from 0, as cdb_list_columns numbers them;
        // visible_shift turns that into a real index. With A, B (hidden) and C, answer 1 needs a
        // shift of 1 and gives column 2.
        const int j = n + cdb.columns[static_cast<std::size_t>(n)].visible_shift;
        if (j < cdb.column_count()) cdb_sheet.first_shown_column = j;
    }
    return 0;
}

// Asks again and again, so that several columns can be switched in one go, until the answer is -1
// or the question is cancelled. -2 shows all columns, -3 hides all, and a column number switches
// that one; these are the values made by cdb_list_column_visibility. The guard ends the loop even
// if a replaced ask hook keeps answering.
int column_visibility()
{
    for (int guard = 0; guard < 100000; ++guard) {
        ArgumentCell answer;
        if (cdb_hooks.ask(kArgVisibility, answer) != 0) break;
        const int v = cell_int(&answer);
        if (v == -1) break;
        if (v == -2 || v == -3)
            for (auto& c : cdb.columns) c.hidden = v == -3;
        else if (v >= 0 && v < cdb.column_count())
            cdb.columns[static_cast<std::size_t>(v)].hidden = !cdb.columns[static_cast<std::size_t>(v)].hidden;
    }
    // The layout is worked out once, after the last switch. If the first shown column is now
    // hidden, the sheet starts at the first visible one.
    cdb_sheet.first_visible_column = cdb_layout_columns(cdb);
    if (cdb_sheet.first_shown_column >= cdb.column_count() ||
        cdb.columns[static_cast<std::size_t>(cdb_sheet.first_shown_column)].hidden)
        cdb_sheet.first_shown_column = cdb_sheet.first_visible_column;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- hooks and names

CdbHooks cdb_hooks = {default_ask, default_yes_no_cancel, default_ok_cancel, default_file_dialog, default_run_command,
                      default_is_function};

// Puts back the functions cdb_hooks starts with, after some were replaced.
void cdb_default_hooks()
{
    cdb_hooks.ask = default_ask;
    cdb_hooks.yes_no_cancel = default_yes_no_cancel;
    cdb_hooks.ok_cancel = default_ok_cancel;
    cdb_hooks.file_dialog = default_file_dialog;
    cdb_hooks.run_command = default_run_command;
    cdb_hooks.is_function = default_is_function;
}

// Drops the database without asking about changes and forgets the whole sheet state, clipboards
// and folder included. The hooks are kept.
void cdb_reset()
{
    cdb_free_database(cdb);
    cdb_sheet = CdbSheetState{};
    flag_clear(kBitDatabaseLoaded);
    flag_clear(kBitDatabaseSheetOpen);
}

// Makes a call such as name(44,5,3). An empty result means that the reason was already shown.
std::string cdb_callback_command(const std::string& name, int code, int a, int b)
{
    // The name comes from the file or a command: only the name of a function runs, never a
    // text that would be compiled as statements of its own.
    if (!identifier(name) || !cdb_hooks.is_function || !cdb_hooks.is_function(name.c_str())) {
        show_message(kCdbMsgNotAFunction, {fmt_text(name.c_str())});
        return {};
    }
    return name + "(" + std::to_string(code) + "," + std::to_string(a) + "," + std::to_string(b) + ")";
}

// The folder last used in the open dialog, which open_row stores, or else private/cdb under
// root_dir.
std::string cdb_database_folder()
{
    if (!cdb_sheet.database_folder.empty()) return cdb_sheet.database_folder;
    return pf::join_path({root_dir, "private", "cdb"});
}

// Turns a name from a command into a path: "sales" becomes sales.cdb in the database folder.
// Absolute paths are taken as they are, apart from the extension. An empty result means that the
// name was empty or refused.
std::string cdb_resolve_name(const std::string& name)
{
    std::string path = pf::native_path(name);
    if (path.empty()) return {};
    if (path[0] != '/') {
        // A name under the folder may not climb out of it.
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            // Whole parts are compared, so "a/../b" is refused while a name that merely begins
            // with two dots, such as "..x", is allowed.
            if (path.compare(start, end - start, "..") == 0) return {};
            start = end + 1;
        }
        path = pf::join_path({cdb_database_folder(), path});
    }
    const std::string file = file_name_of(path);
    // Only the last part is looked at: a dot in a folder's name does not stop the extension from
    // being added.
    if (file.find('.') == std::string::npos) path += ".cdb";
    return path;
}

// ---------------------------------------------------------------- the sheet

std::vector<std::string> cdb_sheet_lines()
{
    // The sheet as plain lines, in the same layout as cdb_print_sheet writes with its fields. It
    // also sets shown_through_column, which the printing relies on. Keep both functions in step
    // when the layout is changed.
    std::vector<std::string> out;
    const char bar = cdb.option_lines ? '|' : ' ';
    if (cdb.slot_count > 0 || !cdb.title.empty()) {
        std::string l;
        int used = 0;
        for (const auto& s : cdb.slots)
            if (!s.empty()) {
                l += " " + s + " " + " ";
                used += static_cast<int>(s.size()) + 3;
            }
        // Each filled slot takes its text and three blanks. Slots "Add" and "Del" use 12 of the 80
        // places, which leaves 68 for the title.
        l += cdb.title.substr(0, static_cast<std::size_t>(std::max(0, 80 - used)));
        out.push_back(l + "@");
    }
    // Fit the columns from the first shown one.
    int used = 0;
    // The first column that does not fit in full, or the number of columns if all do. Widths 30,
    // 30 and 20 use 31 and then 62 places; 62 + 20 is more than 73, so this is 2 and the remaining
    // 74 - 62 = 12 places show the beginning of that column.
    int through = cdb.column_count();
    for (int j = cdb_sheet.first_shown_column; j < cdb.column_count(); ++j) {
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        if (c.hidden) continue;
        if (used + c.width > 73) {
            through = j;
            break;
        }
        used += c.width + 1;
    }
    cdb_sheet.shown_through_column = through;
    const int partial = kSheetWidth - used;
    std::string title = " Menu ";
    title += bar;
    for (int j = cdb_sheet.first_shown_column; j < through; ++j) {
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        if (c.hidden) continue;
        title += cdb_title_display(c) + bar;
    }
    if (through < cdb.column_count() && partial > 0)
        title += cdb_title_display(cdb.columns[static_cast<std::size_t>(through)]).substr(0, static_cast<std::size_t>(partial));
    out.push_back(title + (cdb.option_lines ? "@" : ""));
    for (int k = 0; k < cdb.shown_rows && k < cdb.stored_rows(); ++k) {
        char number[16];
        std::string l;
        if (cdb.option_buttons) {
            // Both formats give six places, up to row 9999, as wide as " Menu " in the title line,
            // so the cells stand below their titles. The blank forms without buttons keep the same
            // width.
            std::snprintf(number, sizeof number, k + 1 < 100 ? "  %2d  " : " %4d ", k + 1);
            l = std::string(number) + "|";
        } else {
            l = cdb.option_lines ? "      |" : "       ";
        }
        const CdbRow& r = cdb.rows[static_cast<std::size_t>(k)];
        for (int j = cdb_sheet.first_shown_column; j < through; ++j) {
            const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
            if (c.hidden) continue;
            l += cdb_cell_display(c, r.cells[static_cast<std::size_t>(j)]) + bar;
        }
        if (through < cdb.column_count() && partial > 0) {
            const CdbColumn& c = cdb.columns[static_cast<std::size_t>(through)];
            l += cdb_cell_display(c, r.cells[static_cast<std::size_t>(through)]).substr(0, static_cast<std::size_t>(partial));
        }
        out.push_back(l + (cdb.option_lines ? "  @" : "  "));
    }
    return out;
}

void cdb_print_sheet()
{
    const bool header = cdb.slot_count > 0 || !cdb.title.empty();
    // Must agree with the lines printed below: the slot and title line is there only when header
    // is true, the column titles always.
    set_spreadsheet_header_rows(header ? 2 : 1);
    char level_title[kSheetTitleSize];
    format_message_into(level_title, sizeof level_title, kCdbMsgLevelTitle, {fmt_text(file_name_of(cdb.path).c_str())});
    set_level_title(level_title);
    set_sheet_title_and_help(kCdbHelpTopic, 0);
    const char* bar = cdb.option_lines ? "|" : " ";
    if (header) {
        int used = 0;
        for (int i = 0; i < kCdbSlotCount; ++i) {
            if (cdb.slots[i].empty()) continue;
            // The slot's index is part of the field, so a press on the third slot arrives in
            // cdb_action as field 32, and that number is also the callback's code.
            output_field_tag(kClassHeading | (kFieldSlot + i), 0);
            output_write((" " + cdb.slots[i] + " ").c_str(), 0);
            output_write(" ", 0);
            used += static_cast<int>(cdb.slots[i].size()) + 3;
        }
        output_write(cdb.title.substr(0, static_cast<std::size_t>(std::max(0, 80 - used))).c_str(), 0);
        output_text("@\n");
    }
    // The layout of the fitting columns is what cdb_sheet_lines works out.
    const std::vector<std::string> lines = cdb_sheet_lines();
    const int through = cdb_sheet.shown_through_column;
    int used = 0;
    for (int j = cdb_sheet.first_shown_column; j < through; ++j)
        if (!cdb.columns[static_cast<std::size_t>(j)].hidden) used += cdb.columns[static_cast<std::size_t>(j)].width + 1;
    const int partial = kSheetWidth - used;
    output_field_tag(kClassHeading | kFieldMenu, 0);
    output_write(" Menu ", 0);
    output_text(bar);
    for (int j = cdb_sheet.first_shown_column; j < through; ++j) {
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        if (c.hidden) continue;
        // Without option_buttons the titles are plain text and can't be pressed, so the column
        // menu is not reachable from them. The row numbers are left out in the same way.
        if (cdb.option_buttons) output_field_tag(kClassHeading | kFieldTitle, j);
        output_write(cdb_title_display(c).c_str(), 0);
        output_text(bar);
    }
    if (through < cdb.column_count() && partial > 0)
        output_write(cdb_title_display(cdb.columns[static_cast<std::size_t>(through)]).substr(0, static_cast<std::size_t>(partial)).c_str(), 0);
    output_text(cdb.option_lines ? "@\n" : "\n");
    for (int k = 0; k < cdb.shown_rows && k < cdb.stored_rows(); ++k) {
        if (cdb.option_buttons) {
            char number[16];
            std::snprintf(number, sizeof number, k + 1 < 100 ? "  %2d  " : " %4d ", k + 1);
            output_field_tag(kClassRowField | kFieldRowButton, k);
            output_write(number, 0);
            output_text("|");
        } else {
            output_text(cdb.option_lines ? "      |" : "       ");
        }
        const CdbRow& r = cdb.rows[static_cast<std::size_t>(k)];
        for (int j = cdb_sheet.first_shown_column; j < through; ++j) {
            const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
            if (c.hidden) continue;
            // The class decides what the cell accepts: a read-only cell takes no input, one with a
            // value list offers a pick, and the others take text or a number. read_only comes
            // first, so a locked column with a list offers no pick.
            const int kind = read_only(j) ? kClassAction : c.list_length > 0 ? kClassPickNumber
                             : c.type == kCdbText ? kClassStepText : kClassNumber;
            // The column goes into the field and the row into the item; cdb_action takes them
            // apart again.
            output_field_tag(kind | (kFieldCell + j), k);
            output_write(cdb_cell_display(c, r.cells[static_cast<std::size_t>(j)]).c_str(), 0);
            output_text(bar);
        }
        if (through < cdb.column_count() && partial > 0) {
            const CdbColumn& c = cdb.columns[static_cast<std::size_t>(through)];
            output_write(cdb_cell_display(c, r.cells[static_cast<std::size_t>(through)]).substr(0, static_cast<std::size_t>(partial)).c_str(), 0);
        }
        output_text(cdb.option_lines ? "  @\n" : "  \n");
    }
    (void)lines;
    // The highest first column for which the columns from it to the last one fill the width.
    int j = cdb.column_count();
    int width = 0;
    // Walks from the last column to the left. Five columns of width 20 use 21, 42 and 63 places; a
    // fourth would need 83, so the result is 2. Hidden columns take no place.
    while (j > 0) {
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j - 1)];
        if (!c.hidden && width + c.width > 73) break;
        if (!c.hidden) width += c.width + 1;
        --j;
    }
    cdb_sheet.last_scroll_column = j;
}

// Moves the first shown column by n visible columns, left for a negative n, and prints the sheet
// again. It stops at the first visible column on the left and, on the right, where the remaining
// columns fit the width.
void cdb_scroll_columns(int n)
{
    auto hidden = [](int j) { return j < cdb.column_count() && cdb.columns[static_cast<std::size_t>(j)].hidden; };
    int& f = cdb_sheet.first_shown_column;
    for (int i = 0; i < -n; ++i) {
        if (f > cdb_sheet.first_visible_column) --f;
        while (f > cdb_sheet.first_visible_column && hidden(f)) --f;
    }
    for (int i = 0; i < n; ++i) {
        int j = cdb.column_count();
        int width = 0;
        while (j > 0) {
            const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j - 1)];
            if (!c.hidden && width + c.width + 1 > kSheetWidth) break;
            if (!c.hidden) width += c.width + 1;
            --j;
        }
        // j is the first column from which all the later ones fit. Going past it would only leave
        // an empty space on the right.
        if (f < j) {
            ++f;
            while (f < cdb.column_count() - 1 && hidden(f)) ++f;
        }
    }
    reprint_if_open();
}

// Handles one event of the sheet in a fixed order: it sets the current cell, works out the row
// range, carries out the event, prints the sheet if something may have changed and last runs the
// user's callback. The callback must come after the printing, so that it sees the finished state.
// The result is the event's own code, or the callback's failure if the event succeeded.
int cdb_action(SheetEvent& e)
{
    CdbSheetState& s = cdb_sheet;
    const int field = e.field;
    const int code = e.code;
    // Closing and escaping must work without a database, or a sheet whose database was freed could
    // not be left.
    if (!loaded() && code != kSheetEventClose && code != kSheetEventEscape) return kCdbMsgNoDatabase;
    if (field >= kFieldCell) {
        s.current_column = field - kFieldCell;
        s.current_row = e.first_row;
        // The first cell used turns previous_row from -1 into a real row; from then on the
        // callback gets positions.
        if (s.previous_row == -1) s.previous_row = 0;
        // The selection that follows typing would tell the callback of the same cell again, so the
        // next one is passed over.
        if (code == kSheetEventTyped) s.skip_next_selection = true;
    } else if (code == kSheetEventSelected && field >= kFieldSlot && field < kFieldRowButton) {
        return 0;
    } else if (field == kFieldRowButton) {
        s.current_column = 0;
        if (s.previous_row >= 0) s.current_row = e.first_row;
    } else if (field == kFieldTitle) {
        // For a title the event's row is really the column number, as it was printed. The column
        // menu works on this column.
        s.current_column = e.first_row;
        if (s.previous_row >= 0) s.current_row = 0;
    } else if (field != 0) {
        if (s.previous_row >= 0) s.current_row = 0;
    }
    // A negative range reaches upward and a positive one downward: row 5 with range -2 gives 3 to
    // 5, with range 2 it gives 5 to 7. Both ends are then clamped to the stored rows.
    int first = std::min(e.first_row, e.first_row + (e.range < 0 ? e.range : 0));
    int last = std::max(e.first_row, e.last_row);
    if (e.range > 0) last = std::max(last, e.first_row + e.range);
    first = std::clamp(first, 0, std::max(0, cdb.stored_rows() - 1));
    last = std::clamp(last, first, std::max(0, cdb.stored_rows() - 1));
    const int column = s.current_column;
    // The field may stem from an older layout or name a row that is gone, so the cases below use
    // the cell only after this test.
    const bool is_cell = field >= kFieldCell && column < cdb.column_count() && s.current_row >= 0 &&
                         s.current_row < cdb.stored_rows();
    int result = 0;
    // A value picked from a list is an edit for the callback, so event_code becomes 5 in that case
    // while code keeps the real event.
    int event_code = code;
    switch (code) {
    case 1: {
        // A mode other than 0 inserts below the range, 0 above it.
        const int at = e.mode != 0 ? last + 1 : first;
        insert_rows_at(at, {cdb_empty_row(cdb)});
        break;
    }
    case 2:
    case 13:
        // Cutting differs from deleting only in this copy, which has to be made before the rows
        // are gone.
        if (code == 13) copy_rows(first, last);
        // The last rows are never all removed: one stored row has to remain, and shown_rows is
        // kept at 1 or more for the same reason.
        if (last - first + 1 >= cdb.stored_rows()) {
            result = kCdbMsgLastRow;
            break;
        }
        cdb.rows.erase(cdb.rows.begin() + first, cdb.rows.begin() + last + 1);
        cdb.shown_rows = std::max(1, cdb.shown_rows - (last - first + 1));
        break;
    case 3:
        if (is_cell && !read_only(column) && e.text) {
            const CdbColumn& c = cdb.columns[static_cast<std::size_t>(column)];
            e.set_text(value_as_text(c, cdb.rows[static_cast<std::size_t>(s.current_row)].cells[static_cast<std::size_t>(column)]).c_str());
        }
        break;
    case 4:
        if (field == kFieldMenu) {
            // The command shows the menu and does its own printing, so the event ends here without
            // a second one and without a callback.
            result = cdb_hooks.run_command("db_action");
            s.last_menu_choice = 0;
            return result;
        }
        if (field == kFieldTitle) {
            s.layout_changed = false;
            ArgumentCell answer;
            const int rc = cdb_hooks.ask(kArgColumnMenu, answer);
            if (rc != 0) {
                result = rc;
                break;
            }
            result = cdb_column_menu_choice(cell_int(&answer));
        } else if (is_cell && cdb.columns[static_cast<std::size_t>(column)].list_length > 0 && !read_only(column)) {
            ArgumentCell answer;
            const int rc = cdb_hooks.ask(kArgValuePick, answer);
            if (rc != 0) {
                result = rc;
                break;
            }
            const char* t = cell_text(&answer);
            // A pick that gives no text gives a number, which is written out and then handled like
            // a text.
            const std::string text = t ? t : std::to_string(cell_int(&answer));
            CdbColumn& c = cdb.columns[static_cast<std::size_t>(column)];
            CdbCell& cell = cdb.rows[static_cast<std::size_t>(s.current_row)].cells[static_cast<std::size_t>(column)];
            if (c.type == kCdbText) {
                // Only check_text is used here, unlike for typed text: an entry picked whole may
                // contain the sub-separator.
                if (int rc2 = check_text(text)) {
                    result = rc2;
                    break;
                }
                cell.text = text;
                cdb_fit_text(c, cell.text);
            } else {
                cdb_store_field(c, text, cell);
            }
            event_code = 5;
        }
        break;
    case 5:
        if (is_cell) {
            if (read_only(column)) {
                result = kCdbMsgReadOnly;
                break;
            }
            const CdbColumn& c = cdb.columns[static_cast<std::size_t>(column)];
            CdbCell& cell = cdb.rows[static_cast<std::size_t>(s.current_row)].cells[static_cast<std::size_t>(column)];
            const int type = e.value_type == kCellInt ? kCdbInteger : e.value_type == kCellReal ? kCdbReal : kCdbText;
            // Only a text column takes any kind of value, which is then written out as text. An
            // integer typed into a real column is refused.
            if (type != c.type && c.type != kCdbText) {
                result = kCdbMsgWrongType;
            } else if (c.type == kCdbReal) {
                if (!std::isfinite(e.real_value)) result = kCdbMsgWrongType;
                else cell.real = e.real_value;
            } else if (c.type == kCdbInteger) {
                cell.integer = e.int_value;
            } else {
                std::string text = type == kCdbText ? e.text_or_empty()
                                   : type == kCdbInteger ? std::to_string(e.int_value)
                                                         : std::string(format_real(e.real_value, 2, 0));
                result = store_text_value(column, text, cell);
            }
        }
        break;
    case 6:
        // Returns at once: the text is run as a command, and the sheet is not printed again
        // afterwards.
        return cdb_hooks.run_command(e.text_or_empty());
    // The sheet is being put on the screen. From here on the open bit makes reprint_if_open and
    // after_open print. The clipboard's bit is cleared, but the copied rows are kept.
    case 8:
        cdb_print_sheet();
        result = refresh_output();
        flag_set(kBitDatabaseSheetOpen);
        cdb.flags |= 2;
        flag_clear(kBitRowClipboard);
        break;
    case 12:
        std::reverse(cdb.rows.begin() + first, cdb.rows.begin() + last + 1);
        break;
    case 14:
        copy_rows(first, last);
        break;
    case 15:
        // insert_rows_at clamps the row, so an empty clipboard or a row past the end does no harm.
        insert_rows_at(e.first_row, s.row_clipboard);
        break;
    case 22:
        flag_clear(kBitDatabaseSheetOpen);
        cdb.flags &= static_cast<std::uint8_t>(~2u);
        break;
    case 24:
    case 25: {
        // Copied before the rows are moved out, as moving leaves them empty.
        copy_rows(first, last);
        std::vector<CdbRow> taken(std::make_move_iterator(cdb.rows.begin() + first),
                                  std::make_move_iterator(cdb.rows.begin() + last + 1));
        cdb.rows.erase(cdb.rows.begin() + first, cdb.rows.begin() + last + 1);
        const int n = static_cast<int>(taken.size());
        if (code == 24) {
            // Hides the rows: they go right behind the shown ones and shown_rows shrinks by their
            // number. With 10 shown of 12 stored, hiding 3 leaves 7 shown and puts them at index
            // 7. Nothing is deleted; choice '9' of the database menu shows all rows again.
            cdb.shown_rows = std::max(0, cdb.shown_rows - n);
            const int at = std::min(cdb.shown_rows, cdb.stored_rows());
            cdb.rows.insert(cdb.rows.begin() + at, std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        } else {
            // The opposite of hiding: the chosen rows go to the top and are the only ones shown.
            cdb.rows.insert(cdb.rows.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
            cdb.shown_rows = n;
        }
        break;
    }
    default:
        break;
    }
    // Selection, commands and the opening and closing of the sheet change no data and are not
    // followed by a new print; for the rest the sheet is written anew even if the event was
    // refused.
    if (code != 3 && code != 6 && code != 7 && code != 8 && code != 22 && loaded()) {
        refresh_spreadsheet();
        cdb_print_sheet();
        refresh_output();
        const int m = s.last_menu_choice;
        // column was taken before the menu ran and may now lie past the end, for instance after
        // the last column was deleted, so it is tested before use.
        const bool real_column = column < cdb.column_count() && cdb.columns[static_cast<std::size_t>(column)].type == kCdbReal;
        if (m == 71 || m == 73 || m == 74 || m == 75 || m == 76 || m == 82 || (m == 83 && real_column)) {
            // The cursor is moved off and back onto its cell, so that the cell under it after the
            // new layout is the current one, and a data cell is then taken: its pick tells the
            // callback of the new layout (46). A title button under the cursor is not pressed
            // again, which would only bring the column menu back.
            s.layout_changed = true;
            cell_typed_char(pf::kKeyLeft);
            cell_typed_char(pf::kKeyRight);
            if ((current_cell.kind & 0x7ff) >= kFieldCell)
                edit_or_accept_cell(0);
            s.first_visible_column = cdb_layout_columns(cdb);
        }
    }
    // The user's callback.
    if (!cdb.callback_name.empty() && code != 0 && (cdb.option_callback || (field >= kFieldSlot && field < kFieldRowButton))) {
        // Chooses the callback's code: 45 for changed rows, 44 for a selected or edited cell, 46
        // for a new column layout, 41 for the printed and 42 for the closed sheet, and the field
        // number itself for a slot button. 0 means no call.
        int call = 0;
        switch (event_code) {
        case 1: case 2: case 13: case 15: case 24: case 25: call = 45; break;
        case 3:
            if (s.skip_next_selection) s.skip_next_selection = false;
            else if (field != kFieldMenu && field != kFieldTitle) call = 44;
            break;
        case 4:
            if (field >= kFieldSlot && field < kFieldRowButton) {
                call = field;
                // A slot button is not a cell: the callback gets the cell that was current before
                // the press.
                if (s.previous_row >= 0) s.current_row = s.previous_row;
                s.current_column = s.previous_column;
            } else if (field >= kFieldCell) {
                if (s.layout_changed) {
                    call = 46;
                    s.layout_changed = false;
                    if (s.previous_row >= 0) s.current_row = s.previous_row;
                } else {
                    // A plain pick is followed by a selection of the same cell, which would be
                    // reported as 44, so it is passed over.
                    s.skip_next_selection = true;
                }
            }
            break;
        case 5:
            if (field != kFieldMenu && field != kFieldTitle) call = 44;
            break;
        case 7: call = 43; break;
        case 8: call = 41; break;
        case 22: call = 42; break;
        default: break;
        }
        if (call != 0) {
            const int rc = run_callback(call);
            // A failure of the event itself is worth more than the callback's, which is reported
            // only if there was none.
            if (rc != 0 && result == 0) result = rc;
        }
    }
    s.last_menu_choice = 0;
    if (code == kSheetEventClose && e.mode != 1) {
        flag_clear(kBitDatabaseSheetOpen);
        cdb.flags &= static_cast<std::uint8_t>(~2u);
    }
    s.previous_column = s.current_column;
    // Keeps -1 until a cell event has set the row; otherwise a press on a title would already
    // count as a picked cell.
    s.previous_row = s.previous_row < 0 ? s.previous_row : s.current_row;
    return result;
}

// ---------------------------------------------------------------- the column menu

int cdb_column_menu_choice(int choice)
{
    // Works on the column last set in cdb_sheet, by a title event or a cell event.
    CdbSheetState& s = cdb_sheet;
    const int j = s.current_column;
    if (!loaded() || j < 0 || j >= cdb.column_count()) return kCdbMsgNoSuchCell;
    // Tells cdb_action, which runs after this, whether the choice changed the layout. It is set
    // back to 0 there at the end of the event.
    s.last_menu_choice = choice;
    // This reference is good only until a column is added or removed, which is why those cases
    // return without using c again.
    CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
    switch (choice) {
    case 71:
        // A database keeps at least one column, so the last one can be neither cut nor deleted.
        if (cdb.column_count() < 2) return kCdbMsgNoSuchCell;
        copy_column(j);
        delete_column(j);
        return 0;
    case 72: copy_column(j); return 0;
    case 73: return insert_column(j, true);
    case 74:
        c.hidden = true;
        s.first_visible_column = cdb_layout_columns(cdb);
        // A hidden column can't stay the first one shown, so the sheet goes back to the first
        // visible column.
        if (s.first_shown_column == j) s.first_shown_column = s.first_visible_column;
        return 0;
    case 75:
        if (cdb.column_count() < 2) return kCdbMsgNoSuchCell;
        if (cdb_hooks.ok_cancel(kCdbMsgDeleteColumn, c.title.c_str()) != 0) return kCdbMsgCancelled;
        delete_column(j);
        return 0;
    case 76: return insert_column(j, false);
    // 76 inserts before the column and 77 after it.
    case 77: return insert_column(j + 1, false);
    case 78:
    case 79: cdb_sort_rows(cdb, j, choice == 79, s.case_sensitive_sort); return 0;
    case 80: s.case_sensitive_sort = !s.case_sensitive_sort; return 0;
    case 81: {
        ArgumentCell answer;
        if (int rc = cdb_hooks.ask(kArgColumnTitle, answer)) return rc;
        const char* t = cell_text(&answer);
        const std::string title = t ? std::string(t).substr(0, kCdbTitleLimit) : std::string();
        if (int rc = check_text(title)) return rc;
        // An empty title is replaced by the column's letters, so each column can be named in the
        // lists and by command 204.
        c.title = title.empty() ? cdb_column_letters(j) : title;
        return 0;
    }
    case 82: return change_width(j);
    case 83: return change_type(j);
    case 84: return load_from_library(j);
    case 85: return make_value_list(j);
    case 86: {
        if (c.list_length <= 0) return kCdbMsgEmptyList;
        for (const auto& entry : cdb_value_list_entries(cdb, j)) output_write((entry + "\n").c_str(), 0);
        output_flush_line();
        return 0;
    }
    case 87:
        if (cdb_hooks.ok_cancel(kCdbMsgRemoveList, c.title.c_str()) != 0) return kCdbMsgCancelled;
        replace_list(j, "");
        c.list_length = 0;
        show_message(kCdbMsgListRemoved, {fmt_text(c.title.c_str())});
        return 0;
    case 88:
        // While the whole database is locked, a single column can't be unlocked.
        if (!cdb.option_keep) c.keep = !c.keep;
        return 0;
    case 89:
        show_message(kCdbMsgColumnInfo, {fmt_int(j + 1), fmt_int(c.width), fmt_int(c.keep ? 1 : 0),
                                         fmt_text(cdb_column_format_text(c).c_str()), fmt_text(c.title.c_str())});
        return 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------- the database menu

int cdb_menu_choice(int choice)
{
    // The choices are single characters from '3' to 'C'. The first group runs other commands by
    // their names and comes before the test for a loaded database, because opening or creating one
    // must work without it.
    CdbSheetState& s = cdb_sheet;
    auto run = [](const char* name) { return cdb_hooks.run_command(name); };
    switch (choice) {
    case '3': return run("dbnew");
    case '4': return run("dbope");
    case '5': return run("dbsav");
    case '6': return run("dbsva");
    case '>':
    case '?':
    case '@': {
        const int rc = run(choice == '>' ? "dbcbn" : choice == '?' ? "dbcbf" : "dbtit");
        // These commands may have printed the sheet anew, so the cursor is put onto a cell again
        // before the menu returns.
        land_cursor_on_cell();
        return rc;
    }
    case 'B': return run("dbsid");
    default: break;
    }
    if (!loaded()) return kCdbMsgNoDatabase;
    switch (choice) {
    case '7': return goto_column();
    case '8':
        for (auto& c : cdb.columns) c.hidden = false;
        // The current row goes back to the top only if a cell was picked before; -1 must stay.
        if (s.previous_row >= 0) s.previous_row = s.current_row = 0;
        s.first_visible_column = cdb_layout_columns(cdb);
        s.first_shown_column = s.first_visible_column;
        return 0;
    case '9': cdb.shown_rows = cdb.stored_rows(); return 0;
    case ':':
        cdb.option_callback = !cdb.option_callback;
        // Turning the callback on without a name would have nothing to call, so the default name
        // is taken. Bit 4 of cdb.flags mirrors this option and bit 8 mirrors option_keep; change
        // each pair together.
        if (cdb.option_callback && cdb.callback_name.empty()) cdb.callback_name = kCdbDefaultCallback;
        cdb.flags = static_cast<std::uint8_t>(cdb.option_callback ? cdb.flags | 4 : cdb.flags & ~4u);
        return 0;
    case ';': cdb.option_lines = !cdb.option_lines; return 0;
    case '<': cdb.option_buttons = !cdb.option_buttons; return 0;
    case '=':
        cdb.option_keep = !cdb.option_keep;
        cdb.flags = static_cast<std::uint8_t>(cdb.option_keep ? cdb.flags | 8 : cdb.flags & ~8u);
        return 0;
    case 'A': return column_visibility();
    case 'C':
        show_message(kCdbMsgDatabaseInfo, {fmt_int(cdb.shown_rows), fmt_int(cdb.stored_rows()), fmt_int(cdb.key_column + 1),
                                           fmt_int(cdb.column_count()), fmt_text(cdb.callback_name.c_str()),
                                           fmt_text(cdb.path.c_str())});
        return 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------- files

int cdb_open_file(const std::string& path)
{
    // The same question as in change_test. The path is used as it is given, without the folder and
    // extension that cdb_resolve_name adds. If the new file can't be read, the present database
    // stays open.
    if (loaded() && cdb_changed(cdb)) {
        const int a = cdb_hooks.yes_no_cancel(kCdbMsgSaveChanges, file_name_of(cdb.path).c_str());
        if (a == kCdbMsgCancelled) return kCdbMsgCancelled;
        if (a == 1) {
            if (cdb_write_file(cdb, cdb.path) != 0) return shown(kCdbMsgCannotWrite, cdb.path);
            cdb.loaded_checksum = cdb.checksum;
        }
    }
    return open_path(pf::native_path(path));
}

// Opens the first program argument that ends in .cdb in any case, and ignores the ones after it.
// Without such an argument the result is 0.
int cdb_open_command_line_database()
{
    for (int i = 1; i < program_argc; ++i) {
        const char* arg = program_argv ? program_argv[i] : nullptr;
        const std::size_t n = arg ? std::strlen(arg) : 0;
        // The name needs at least one character before the extension: "a.CDB" is taken, ".cdb"
        // alone is not.
        if (n <= 4 || strcasecmp(arg + n - 4, ".cdb") != 0) continue;
        std::string path = pf::native_path(arg);
        // A relative name is meant from the folder the program was started in, which need not be
        // the current one any more.
        if (path[0] != '/' && !start_directory.empty()) path = pf::join_path({start_directory, path});
        const int rc = cdb_open_file(path);
        if (rc != 0) report_error(rc);
        return rc;
    }
    return 0;
}

// Writes the database first and asks afterwards. The order is: back up the old file, write the new
// one, then either keep it and drop the backup or put the old file back. The database is freed in
// each case except a cancel or a failure, so the user can go on working with it.
int cdb_close_with_backup()
{
    if (!loaded()) return kCdbMsgNoDatabase;
    if (writes_refused()) return kMsgRefusedFromFile;
    const std::string path = cdb.path;
    // The file as it is now is kept beside it until the new one was written and read back.
    const bool existed = pf::file_exists(path);
    const std::string backup = existed ? make_backup(path) : std::string();
    // Without a backup the old contents could not be brought back after a "no", so nothing is
    // written at all.
    if (existed && backup.empty()) return shown(kCdbMsgCannotWrite, path + ".backup");
    if (cdb_write_file(cdb, path) != 0) {
        // The old file was never touched: the backup is a copy of it and can go.
        if (!backup.empty()) pf::remove_file(backup);
        cdb_hooks.ok_cancel(kCdbMsgCannotWrite, path.c_str());
        const int rc = save_as();
        if (rc != 0) return rc;  // nothing written anywhere: the database stays loaded
        free_database();
        return 0;
    }
    // Undoes the write. If there was no file before, the new one is removed; otherwise the backup
    // takes its name again. If that fails, the backup stays and the user is told its name.
    auto restore = [&]() {
        if (backup.empty()) {
            pf::remove_file(path);
            return true;
        }
        if (!pf::rename_file(backup, path)) {
            show_message(kCdbMsgBackupKept, {fmt_text(backup.c_str())});
            return false;
        }
        return true;
    };
    // Nothing changed since the file was loaded, or the database asks for no question: the new
    // file stays and the backup goes.
    if (cdb.checksum == cdb.loaded_checksum || cdb.option_no_ask) {
        if (!backup.empty()) pf::remove_file(backup);
        free_database();
        return 0;
    }
    const int a = cdb_hooks.yes_no_cancel(kCdbMsgSaveChanges, file_name_of(path).c_str());
    if (a == 1) {
        if (!backup.empty()) pf::remove_file(backup);
        free_database();
        return 0;
    }
    if (!restore()) return kShownMessage;
    // After "no" the old file is back and the database is let go; after a cancel the old file is
    // back as well, but the database stays loaded with its changes.
    if (a == 0) {
        free_database();
        return 0;
    }
    return kCdbMsgCancelled;
}

int cdb_read_list_library(const std::string& path)
{
    std::string text;
    {
        pf::File in = pf::open_file(path, "rb");
        if (!in) return shown(kCdbMsgCannotOpen, path);
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
            text.append(buf, n);
            // Tested while reading, so an oversized file is given up early and not first taken
            // into memory whole.
            if (static_cast<long long>(text.size()) > kCdbFileSizeLimit) return shown(kCdbMsgDamaged, path);
        }
        if (std::ferror(in.get())) return shown(kCdbMsgDamaged, path);
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::size_t stop = end == std::string::npos ? text.size() : end;
        std::string l = text.substr(start, stop - start);
        // Files with carriage return and line feed are read like the others.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (lines.empty()) return shown(kCdbMsgCannotOpen, path);
    const std::string& header = lines[0];
    // The header needs at least one percent sign and exactly as many letters t as percent signs.
    if (std::count(header.begin(), header.end(), '%') != std::count(header.begin(), header.end(), 't') ||
        header.find('%') == std::string::npos)
        return -270;
    std::vector<CdbColumn> columns;
    int text_width = 0;
    std::string reason;
    if (!cdb_parse_column_formats(header, columns, text_width, reason))
        return shown(kCdbMsgReadFault, path + ", line 1: " + reason);
    // One list line per column, the slot line and the titles line.
    if (lines.size() < columns.size() + 3)
        return shown(kCdbMsgReadFault, path + ", line " + std::to_string(lines.size() + 1) + ": the file ends before its titles line");
    // Cleared only after all checks, so a bad file leaves the library read before in place.
    cdb_sheet.library_types.clear();
    cdb_sheet.library_lines.clear();
    cdb_sheet.library_titles.clear();
    const std::string& titles = lines[columns.size() + 2];
    std::size_t start = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::size_t end = titles.find(',', start);
        cdb_sheet.library_titles.push_back(start <= titles.size() ? titles.substr(start, end == std::string::npos ? std::string::npos : end - start)
                                                                : cdb_column_letters(static_cast<int>(i)));
        // One past the end marks that the titles are used up. With three columns and the titles
        // "a,b", the third column finds start at 4, beyond the size of 3, and is given its letters
        // as title.
        start = end == std::string::npos ? titles.size() + 1 : end + 1;
        cdb_sheet.library_types.push_back(columns[i].type);
        cdb_sheet.library_lines.push_back(lines[i + 1]);
    }
    return 0;
}

// Gives pairs of a displayed name and a value from one column of the source file. It makes at
// least one entry unless the file can't be read, so a list made from it is not empty. No import
// questions are asked, as no function for them is passed.
int cdb_list_source_entries(std::vector<std::pair<std::string, std::string>>& entries)
{
    entries.clear();
    CdbDatabase source;  // its own store: the user's database is left as it is
    CdbReadFault fault;
    const int rc = cdb_read_file(source, cdb_sheet.list_source_path, nullptr, fault);
    if (rc != 0) {
        if (fault.message == kCdbMsgReadFault) return shown(kCdbMsgReadFault, cdb_fault_text(fault, cdb_sheet.list_source_path));
        return shown(fault.message ? fault.message : kCdbMsgCannotOpen, cdb_sheet.list_source_path);
    }
    // Columns are counted from 1 here; 0 stands for the key column named by the file.
    const int j = cdb_sheet.list_source_column > 0 ? cdb_sheet.list_source_column - 1 : source.key_column;
    if (source.shown_rows > 0 && j >= 0 && j < source.column_count()) {
        const CdbColumn& c = source.columns[static_cast<std::size_t>(j)];
        if (c.list_length > 0) {
            const auto list = cdb_value_list_entries(source, j);
            // The first entry decides for the whole list. With ";" as sub-separator, "Red;R" gives
            // the name Red and the value R; in a list without pairs the value is the entry's
            // position from 1.
            const bool pairs = !list.empty() && list[0].find(source.sub_separator) != std::string::npos;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::size_t sub = list[i].find(source.sub_separator);
                if (pairs && sub != std::string::npos) entries.emplace_back(list[i].substr(0, sub), list[i].substr(sub + 1));
                else entries.emplace_back(list[i], std::to_string(i + 1));
            }
        } else {
            // A column without a value list gives its cells, with the row number as the value.
            for (int i = 0; i < source.shown_rows; ++i)
                entries.emplace_back(cdb_cell_text(c, source.rows[static_cast<std::size_t>(i)].cells[static_cast<std::size_t>(j)]),
                                     std::to_string(i + 1));
        }
    }
    if (entries.empty()) {
        char text[256];
        format_message_into(text, sizeof text, kCdbMsgNoEntries, {});
        // The value 0 lets the receiver tell this notice from real entries that are numbered from
        // 1.
        entries.emplace_back(text, "0");
    }
    return 0;
}

// ---------------------------------------------------------------- the commands

namespace {

// Null for an argument that was not given, which lets the commands leave out results nobody asked
// for.
ArgumentCell* arg(int i) { return i >= 0 && i < arg_count && arg_vector ? arg_vector[i] : nullptr; }

void write_text(ArgumentCell* c, const std::string& text)
{
    const int room = cell_text_room(c);
    if (room <= 0) return;
    // One place is kept for the closing zero: a room of 8 takes at most 7 characters, and longer
    // texts are cut.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(room - 1));
    std::memcpy(c->value.p, text.data(), n);
    static_cast<char*>(c->value.p)[n] = 0;
}

// Row and column of rows 207 to 218: 0, or the refusal.
int cell_at(int row, int ref, int& column)
{
    // Rows count from 1 in the commands. The column is set even when the cell is refused, and is
    // then -1 for an unknown reference.
    column = referenced_column(ref);
    if (row < 1 || row > cdb.stored_rows() || column < 0) return kCdbMsgNoSuchCell;
    return 0;
}

int array_rows(int count_arg, int ref, int& count, int& column, int type)
{
    // A count of 0 means the shown rows. A larger count may reach the hidden rows as well, up to
    // all stored ones.
    count = count_arg == 0 ? cdb.shown_rows : count_arg;
    column = referenced_column(ref);
    if (count < 0 || count > cdb.stored_rows() || column < 0) return kCdbMsgNoSuchCell;
    if (cdb.columns[static_cast<std::size_t>(column)].type != type) return kCdbMsgWrongType;
    return 0;
}

// Commands 207 to 209 read one cell, 210 to 212 read a column into an array, 213 to 215 write one
// cell and 216 to 218 write a column, each time for real, integer and text in this order. The type
// must be the column's own; there is no conversion.
int cell_rows(int row)
{
    ArgumentCell* a1 = arg(0);
    const int a2 = argument_int(1);
    const int a3 = argument_int(2);
    int column = -1;
    // Writing is tested for read-only columns first. An unknown column is let through here, as
    // read_only would be true for it and hide the better message of the later test.
    if (row >= 213 && row <= 218) {
        const int c = referenced_column(a3);
        if (c >= 0 && read_only(c)) return kCdbMsgReadOnly;
    }
    switch (row) {
    case 207: case 208: case 209: case 213: case 214: case 215: {
        if (int rc = cell_at(a2, a3, column)) return rc;
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(column)];
        CdbCell& cell = cdb.rows[static_cast<std::size_t>(a2 - 1)].cells[static_cast<std::size_t>(column)];
        const int want = row == 207 || row == 213 ? kCdbReal : row == 208 || row == 214 ? kCdbInteger : kCdbText;
        if (c.type != want) return kCdbMsgWrongType;
        if (row == 207 && a1) a1->value.r = cell.real;
        if (row == 208 && a1) a1->value.i = cell.integer;
        if (row == 209) write_text(a1, cdb_value_description(cdb, column, cell.text));
        if (row == 213) {
            const double v = argument_real(0);
            if (!std::isfinite(v)) return kCdbMsgWrongType;
            cell.real = v;
        }
        if (row == 214) cell.integer = argument_int(0);
        if (row == 215) return store_text_value(column, argument_text(0), cell);
        return 0;
    }
    default: break;
    }
    // Arrays: element 0 holds the count, 1 to count the values.
    const int type = row == 210 || row == 216 ? kCdbReal : row == 211 || row == 217 ? kCdbInteger : kCdbText;
    int count = 0;
    if (int rc = array_rows(a2, a3, count, column, type)) return rc;
    // Element 0 holds the count, so 20 values need an array of 21. For texts the second dimension
    // is the length of one element. The type is tested because the code below casts the array's
    // pointer.
    if (!a1 || !a1->value.p || a1->length < count + 1 ||
        (type == kCdbText && (a1->type != kTypeChar || a1->second_dimension <= 0)) ||
        (type == kCdbReal && a1->type != kTypeReal) || (type == kCdbInteger && a1->type != kTypeInt))
        return kCdbMsgArrayTooSmall;
    const std::size_t cj = static_cast<std::size_t>(column);
    if (row == 210 || row == 211 || row == 212) {
        if (type == kCdbReal) {
            double* v = static_cast<double*>(a1->value.p);
            v[0] = count;
            for (int i = 0; i < count; ++i) v[i + 1] = cdb.rows[static_cast<std::size_t>(i)].cells[cj].real;
        } else if (type == kCdbInteger) {
            std::int32_t* v = static_cast<std::int32_t*>(a1->value.p);
            v[0] = count;
            for (int i = 0; i < count; ++i) v[i + 1] = cdb.rows[static_cast<std::size_t>(i)].cells[cj].integer;
        } else {
            char* base = static_cast<char*>(a1->value.p);
            const int len = a1->second_dimension;
            auto put = [&](int i, const std::string& t) {
                // Each element has a fixed length; the text is cut so that its closing zero stays
                // inside the element and does not run into the next.
                const std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(len - 1));
                std::memcpy(base + static_cast<std::size_t>(i) * len, t.data(), n);
                base[static_cast<std::size_t>(i) * len + n] = 0;
            };
            put(0, std::to_string(count));
            for (int i = 0; i < count; ++i)
                put(i + 1, cdb_value_description(cdb, column, cdb.rows[static_cast<std::size_t>(i)].cells[cj].text));
        }
        return 0;
    }
    // 216 to 218: the values into the rows.
    if (type == kCdbReal) {
        const double* v = static_cast<const double*>(a1->value.p);
        // All values are tested before the first is stored, so a bad one leaves the whole column
        // as it was. The texts below are handled the same way.
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(v[i + 1])) return kCdbMsgWrongType;
        for (int i = 0; i < count; ++i) cdb.rows[static_cast<std::size_t>(i)].cells[cj].real = v[i + 1];
    } else if (type == kCdbInteger) {
        const std::int32_t* v = static_cast<const std::int32_t*>(a1->value.p);
        for (int i = 0; i < count; ++i) cdb.rows[static_cast<std::size_t>(i)].cells[cj].integer = v[i + 1];
    } else {
        const char* base = static_cast<const char*>(a1->value.p);
        const int len = a1->second_dimension;
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) {
            const char* t = base + static_cast<std::size_t>(i + 1) * len;
            // An element that is filled completely has no closing zero, so the search for the end
            // is limited to the element's length.
            texts.emplace_back(t, strnlen(t, static_cast<std::size_t>(len)));
            if (int rc = check_text(texts.back())) return rc;
            if (cdb.columns[cj].list_length > 0 && texts.back().find(cdb.sub_separator) != std::string::npos)
                return kCdbMsgSubSeparator;
        }
        for (int i = 0; i < count; ++i) {
            cdb.rows[static_cast<std::size_t>(i)].cells[cj].text = texts[static_cast<std::size_t>(i)];
            cdb_fit_text(cdb.columns[cj], cdb.rows[static_cast<std::size_t>(i)].cells[cj].text);
        }
    }
    return 0;
}

std::string joined_row(int r)
{
    std::string l;
    for (std::size_t j = 0; j < cdb.columns.size(); ++j) {
        if (j) l += cdb.delimiter;
        l += cdb_cell_text(cdb.columns[j], cdb.rows[static_cast<std::size_t>(r)].cells[j]);
    }
    return l;
}

// Command 228 opens the template and 229 the given name, or asks with the dialog when the name is
// empty. Unsaved changes are dealt with first; a cancel there must stop before any other question.
int open_row(int row)
{
    if (int rc = change_test()) return rc;
    std::string path;
    const std::string name = row == 228 ? std::string(kCdbTemplateName) : std::string(argument_text(0));
    if (!name.empty()) {
        path = cdb_resolve_name(name);
        if (path.empty()) return shown(kCdbMsgBadName, name);
    } else {
        path = cdb.path;
        const int rc = cdb_hooks.file_dialog(false, path);
        if (rc != 0) return rc;
        path = pf::native_path(path);
        if (path.empty()) return kCdbMsgCancelled;
        if (path[0] != '/') {
            path = cdb_resolve_name(path);
            if (path.empty()) return shown(kCdbMsgBadName, name);
        }
        const std::size_t slash = path.rfind('/');
        // Remembered so that a bare name in a later command is looked for in the folder the user
        // chose here.
        if (slash != std::string::npos) cdb_sheet.database_folder = path.substr(0, slash);
    }
    return open_path(path);
}

}  // namespace

// Runs the command in current_command. The two that open a database are dealt with before the test
// for a loaded one. Commands that change what is on the screen print the sheet again only if it is
// open.
int cdb_command()
{
    const int row = current_command;
    if (row == 228 || row == 229) return open_row(row);
    if (!loaded()) return kCdbMsgNoDatabase;
    CdbSheetState& s = cdb_sheet;
    int rc = 0;
    switch (row) {
    case 201: {
        // Only sets up the sheet with cdb_action as its handler; the printing comes with its event
        // 8. previous_row goes back to -1, so that no callback position is reported before a cell
        // is picked.
        open_spreadsheet(cdb_action, 11, 1);
        s.first_visible_column = cdb_layout_columns(cdb);
        s.first_shown_column = s.first_visible_column;
        s.previous_row = -1;
        const int j = s.first_visible_column;
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        // The same choice of class as in cdb_print_sheet. The two must agree, or the cursor would
        // name a field that is not on the sheet.
        const int kind = read_only(j) ? kClassAction : c.list_length > 0 ? kClassPickNumber
                         : c.type == kCdbText ? kClassStepText : kClassNumber;
        set_spreadsheet_cursor(kind | (kFieldCell + j), 0, 0);
        char title[kSheetTitleSize];
        format_message_into(title, sizeof title, kCdbMsgLevelTitle, {fmt_text(file_name_of(cdb.path).c_str())});
        set_level_title(title);
        return 0;
    }
    case 202:
    // 24 and 25 are the events of cdb_action that hide the chosen rows and that show only these.
    case 203: request_cell_edit(row == 202 ? 24 : 25, 0); return 0;
    case 204: {
        const std::string want = argument_text(0);
        int result = 0;
        for (int j = 0; j < cdb.column_count() && result == 0; ++j)
            if (strcasecmp(cdb.columns[static_cast<std::size_t>(j)].title.c_str(), want.c_str()) == 0) result = -(j + 1);
        return_int(result);
        return 0;
    }
    case 206: {
        const int r = argument_int(1);
        if (r < 1 || r > cdb.stored_rows()) return kCdbMsgNoSuchCell;
        write_text(arg(0), joined_row(r - 1));
        return 0;
    }
    case 219: {
        const int ints[6] = {cdb.shown_rows, cdb.stored_rows(), s.last_scroll_column, cdb.column_count(),
                             s.first_shown_column, s.shown_through_column};
        for (int i = 0; i < 6; ++i)
            if (ArgumentCell* c = arg(i); c && c->type == kTypeInt) c->value.i = ints[i];
        write_text(arg(6), cdb.callback_name);
        write_text(arg(7), cdb.title);
        write_text(arg(8), cdb.path);
        return 0;
    }
    case 220: {
        ArgumentCell* a1 = arg(0);
        int ref = argument_int(0);
        int j = -1;
        // A positive number is the n-th visible column. The first argument gets it back counted
        // from 0, and visible_shift then leads to the real index. A reference of 0 is refused.
        if (ref > 0) {
            --ref;
            if (a1 && a1->type == kTypeInt) a1->value.i = ref;
            if (ref < cdb.column_count()) j = ref + cdb.columns[static_cast<std::size_t>(ref)].visible_shift;
        } else {
            j = referenced_column(ref);
        }
        if (j < 0 || j >= cdb.column_count()) return kCdbMsgNoSuchCell;
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        const int ints[4] = {c.width, c.type, c.visible_shift, c.keep ? 1 : 0};
        for (int i = 0; i < 4; ++i)
            if (ArgumentCell* cell = arg(i + 1); cell && cell->type == kTypeInt) cell->value.i = ints[i];
        write_text(arg(5), c.title);
        write_text(arg(6), c.format);
        return 0;
    }
    case 221: {
        rc = cdb_menu_choice(argument_int(0));
        reprint_if_open();
        return rc;
    }
    case 222: reprint_if_open(); return 0;
    case 223: {
        const std::string t = std::string(argument_text(0)).substr(0, kCdbDatabaseTitleLimit);
        if (int r = check_text(t)) return r;
        cdb.title = t;
        return 0;
    }
    case 224: {
        const std::string name = std::string(argument_text(0)).substr(0, kCdbCallbackLimit);
        if (int r = check_text(name)) return r;
        cdb.callback_name = name;
        // An empty name leaves nothing to call, so the option goes off with it. A name that is set
        // here does not turn the option on.
        if (name.empty()) {
            cdb.option_callback = false;
            cdb.flags &= static_cast<std::uint8_t>(~4u);
        }
        return 0;
    }
    case 225: {
        const char* t = argument_text(0);
        // The sub-separator must not be a character that already divides fields or lines or begins
        // a format, or the file could not be read back.
        if (!*t || *t == '%' || *t == cdb.delimiter || *t == '\r' || *t == '\n') return kCdbMsgTextDoesNotFit;
        cdb.sub_separator = *t;
        return 0;
    }
    case 226: {
        // The sign is ignored: 3 and -3 both mean column index 2, and 0 means the first column.
        // The long long keeps the smallest int from overflowing.
        const long long k = std::llabs(static_cast<long long>(argument_int(0)));
        const long long key = k == 0 ? 0 : k - 1;
        if (key >= cdb.column_count() || key > kCdbKeyColumnLimit) return kCdbMsgNoSuchCell;
        cdb.key_column = static_cast<int>(key);
        return 0;
    }
    case 227: {
        const int n = argument_int(0);
        if (n < 1 || n > kCdbSlotCount) return kCdbMsgNoSuchCell;
        const std::string t = std::string(argument_text(1)).substr(0, kCdbSlotLimit);
        if (int r = check_text(t)) return r;
        cdb.slots[n - 1] = t;
        cdb.slot_count = 0;
        for (auto& sl : cdb.slots) cdb.slot_count += !sl.empty();
        // Slot buttons work through the callback, so filling one turns the option on and clearing
        // the last one turns it off.
        cdb.option_callback = cdb.slot_count > 0;
        cdb.flags = static_cast<std::uint8_t>(cdb.option_callback ? cdb.flags | 4 : cdb.flags & ~4u);
        return 0;
    }
    case 230:
        if (cdb.path.find(kCdbTemplateName) != std::string::npos) {
            // A new database still bears the template's name and must get one of its own.
            save_as();
            return 0;
        }
        if (writes_refused()) return kMsgRefusedFromFile;
        if (cdb_write_file(cdb, cdb.path) != 0) return shown(kCdbMsgCannotWrite, cdb.path);
        cdb.loaded_checksum = cdb.checksum;
        return 0;
    case 231: return save_as();
    case 232: return cdb_close_with_backup();
    default: break;
    }
    if (row >= 207 && row <= 218) {
        rc = cell_rows(row);
        if (row >= 213) reprint_if_open();
        return rc;
    }
    return 0;
}

// Chooses the file and column for the lists made from a database file. A relative name is looked
// for in data_dir/cdb first and then in public/cdb under root_dir, and the first one found is
// taken. After a failure the earlier source stays set.
int cdb_set_list_source(const std::string& given, int column)
{
    std::string name = pf::native_path(given);
    std::string found;
    if (!name.empty() && name[0] == '/') {
        if (pf::file_exists(name)) found = name;
    } else if (!name.empty()) {
        // A name under the two folders may not climb out of them.
        if (cdb_resolve_name(name).empty()) return shown(kCdbMsgBadName, given);
        if (file_name_of(name).find('.') == std::string::npos) name += ".cdb";
        for (const std::string& folder : {pf::join_path({data_dir, "cdb"}), pf::join_path({root_dir, "public", "cdb"})}) {
            const std::string p = pf::join_path({folder, name});
            if (pf::file_exists(p)) {
                found = p;
                break;
            }
        }
    }
    if (found.empty()) return shown(kCdbMsgNoListSource, given);
    cdb_sheet.list_source_path = found;
    // Any column below 1 becomes 0, which means the file's key column.
    cdb_sheet.list_source_column = std::max(0, column);
    return 0;
}

int cdb_path_command() { return cdb_set_list_source(argument_text(0), argument_int(1)); }

// The names of the entries without their values. It changes the list source as a side effect, so a
// list made afterwards from the source uses this file too.
int cdb_slider_items(const char* list_file, int column, std::vector<std::string>& items)
{
    items.clear();
    if (int rc = cdb_set_list_source(list_file ? list_file : "", column)) return rc;
    std::vector<std::pair<std::string, std::string>> entries;
    if (int rc = cdb_list_source_entries(entries)) return rc;
    for (auto& e : entries) items.push_back(e.first);
    return 0;
}

// The list is built even when the file can't be read; it is then empty and no entries of an
// earlier list remain.
int cdb_list_file_column()
{
    std::vector<std::pair<std::string, std::string>> entries;
    const int rc = cdb_list_source_entries(entries);
    begin_list();
    for (auto& e : entries) add_entry(e.first, e.second);
    end_list();
    return rc;
}

// ---------------------------------------------------------------- list builders

int cdb_list_field_values()
{
    begin_list();
    const int j = cdb_sheet.current_column;
    for (const auto& entry : cdb_value_list_entries(cdb, j)) {
        std::string name = entry;
        // Normally just the part before the sub-separator is offered. Name and value are the same
        // text, as it is what goes into the cell.
        if (!cdb_sheet.whole_entry_mode) {
            const std::size_t sub = name.find(cdb.sub_separator);
            if (sub != std::string::npos) name.resize(sub);
        }
        add_entry(name, name);
    }
    end_list();
    return 0;
}

namespace {

// A static list with check marks ('*' or blank in the sixth character of an entry's name).
int marked_static_list(int list, std::initializer_list<std::pair<int, bool>> marks, const std::string& first_name)
{
    // The entries are copied before begin_list, which empties the list. The marks count the
    // entries of the static list, so they are set before first_name is put in front. Names of five
    // characters or fewer have no place for a mark and are left alone.
    load_list(list);
    std::vector<std::pair<std::string, std::string>> copy;
    for (int i = 0; i < current_list_count; ++i)
        copy.emplace_back(current_list[i].name ? current_list[i].name : "", current_list[i].value ? current_list[i].value : "");
    for (auto [entry, on] : marks)
        if (entry >= 0 && entry < static_cast<int>(copy.size()) && copy[static_cast<std::size_t>(entry)].first.size() > 5)
            copy[static_cast<std::size_t>(entry)].first[5] = on ? '*' : ' ';
    begin_list();
    if (!first_name.empty()) add_entry(first_name, "-1");
    for (auto& e : copy) add_entry(e.first, e.second);
    end_list();
    return 0;
}

}  // namespace

int cdb_mark_file_options()
{
    // The positions are the menu's characters counted from '3': ':' for the callback is 7 further,
    // and '=' for the lock is 10.
    return marked_static_list(kListDatabaseMenu, {{7, cdb.option_callback}, {8, cdb.option_lines},
                                                 {9, cdb.option_buttons}, {10, cdb.option_keep}}, "");
}

int cdb_mark_column_options()
{
    const int j = cdb_sheet.current_column;
    const bool keep = j >= 0 && j < cdb.column_count() && cdb.columns[static_cast<std::size_t>(j)].keep;
    const std::string title = j >= 0 && j < cdb.column_count() ? cdb.columns[static_cast<std::size_t>(j)].title : "";
    // Counted from choice 71: 88 is the column's lock at 17 and 80 the case of sorting at 9. A
    // blank stands for an empty title, because marked_static_list would leave out an empty first
    // entry.
    return marked_static_list(kListColumnMenu, {{17, keep}, {9, cdb_sheet.case_sensitive_sort}}, title.empty() ? " " : title);
}

// Offers the library's lists that have the current column's type. The value is the index in the
// library, not the position among the offered ones, as load_from_library needs it. -271 tells that
// none fits.
int cdb_list_group_entries()
{
    begin_list();
    const int j = cdb_sheet.current_column;
    const int type = j >= 0 && j < cdb.column_count() ? cdb.columns[static_cast<std::size_t>(j)].type : 0;
    for (std::size_t i = 0; i < cdb_sheet.library_types.size(); ++i)
        if (cdb_sheet.library_types[i] == type) add_entry(cdb_sheet.library_titles[i], std::to_string(i));
    end_list();
    return current_list_count > 0 ? 0 : -271;
}

int cdb_list_columns()
{
    begin_list();
    int visible = 0;
    for (const auto& c : cdb.columns)
        if (!c.hidden) add_entry(c.title, std::to_string(visible++));
    end_list();
    return 0;
}

int cdb_list_slots()
{
    begin_list();
    for (int i = 0; i < kCdbSlotCount; ++i)
        add_entry(cdb.slots[i].empty() ? std::to_string(i + 1) : cdb.slots[i], std::to_string(i + 1));
    end_list();
    return 0;
}

// Offers widths from the longest text in the column up to 73. With a longest text of 10 the steps
// double: 10, 11, 12, 14, 18, 26, 42 and 73. For a column that holds no text the list stays empty.
int cdb_list_column_widths()
{
    begin_list();
    const int j = cdb_sheet.current_column;
    if (j >= 0 && j < cdb.column_count() && cdb.columns[static_cast<std::size_t>(j)].type == kCdbText) {
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        int n = 0;
        for (const auto& r : cdb.rows) {
            std::string t = r.cells[static_cast<std::size_t>(j)].text;
            if (c.list_length > 0) {
                // A cell may hold a whole entry; what follows its last sub-separator is not
                // counted for the width.
                const std::size_t sub = t.rfind(cdb.sub_separator);
                if (sub != std::string::npos) t.resize(sub);
            }
            n = std::max(n, static_cast<int>(t.size()));
        }
        add_entry("MIN(" + std::to_string(n) + ")", std::to_string(n));
        for (int step = 1; n + step <= 72; step = step == 1 ? 2 : step * 2) add_entry(std::to_string(n + step), std::to_string(n + step));
        add_entry("MAX(73)", "73");
    }
    end_list();
    return 0;
}

// The first three entries have the values -1 to -3, which no column can have; the columns follow
// with their own numbers. A star marks a visible column. column_visibility acts on these values,
// so change both together.
int cdb_list_column_visibility()
{
    begin_list();
    char name[32];
    const char* fixed[] = {"{%-2d}Close", "{%-2d}Select All", "{%-2d}Unselect All"};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, fixed[i], -(i + 1));
        add_entry(name, std::to_string(-(i + 1)));
    }
    for (int j = 0; j < cdb.column_count(); ++j) {
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        std::snprintf(name, sizeof name, c.hidden ? "{%d}[ ] " : "{%d}[*] ", j);
        add_entry(name + c.title, std::to_string(j));
    }
    end_list();
    return 0;
}

int cdb_list_decimals()
{
    begin_list();
    const int j = cdb_sheet.current_column;
    if (j >= 0 && j < cdb.column_count() && cdb.columns[static_cast<std::size_t>(j)].type == kCdbReal) {
        const CdbColumn& c = cdb.columns[static_cast<std::size_t>(j)];
        double largest = 0;
        for (const auto& r : cdb.rows) largest = std::max(largest, std::fabs(r.cells[static_cast<std::size_t>(j)].real));
        // The places available for the number, less those for the digits before the point beyond
        // the first. Three more are kept for one digit, the sign and the point: width 12 and a
        // largest value of 1234.5 give 12 - 3 = 9, so 0 to 6 decimals are offered. With no room
        // for a decimal the list stays empty.
        int cap = std::min(c.width, 19);
        if (largest > 1) cap -= static_cast<int>(std::floor(std::log10(largest)));
        if (cap > 3) {
            add_entry("0", "0");
            std::string dots = ".";
            for (int d = 1; d <= cap - 3; ++d) {
                dots += "0";
                add_entry(dots, std::to_string(d));
            }
        }
    }
    end_list();
    return 0;
}

}  // namespace vr
