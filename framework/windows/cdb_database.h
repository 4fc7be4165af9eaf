// The spreadsheet database: one small table of typed columns kept in a ".cdb" text file, shown
// as a level of the spreadsheet stack and read or changed by the database commands.
//
// The file: line 1 is the header (delimiter, sub-separator, option letters, key column, "cdb",
// the shown rows and one '%' format per column), then one value-list line per column marked t, the
// slot line (callback, ten slots, title), the titles line and one line per row. The writer ends
// every line with CR LF; the reader takes LF alone too. Lines have no length limit: a row of many
// columns or a long value list comes back as it was written.
//
// Whether the database changed is decided by a CRC-16 of what the writer would write (every
// character and one newline per line) compared with the same sum taken just after the read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vr {

constexpr int kCdbInteger = 1;
constexpr int kCdbReal = 2;
constexpr int kCdbText = 4;

constexpr int kCdbTitleLimit = 73;      // a column title
constexpr int kCdbCallbackLimit = 95;   // the callback procedure's name
constexpr int kCdbSlotLimit = 73;       // a slot's procedure name
constexpr int kCdbDatabaseTitleLimit = 83;
constexpr int kCdbSlotCount = 10;
constexpr int kCdbWidthLimit = 127;     // widths and decimals are small counts
constexpr int kCdbImportFieldLimit = 300;
constexpr int kCdbImportWidthLimit = 73;
constexpr int kCdbRowStep = 100;
// The key column is written as the character '0' + its index, which must stay a byte.
constexpr int kCdbKeyColumnLimit = 207;
// What one database may hold: cells over all rows and columns, and the size of its file.
constexpr long long kCdbCellLimit = 20'000'000;
constexpr long long kCdbFileSizeLimit = 256LL * 1024 * 1024;

// Messages.
constexpr int kCdbMsgCannotOpen = -7;     // text: the path
constexpr int kCdbMsgDamaged = -8;        // text: the path
constexpr int kCdbMsgNoMemory = -10;
constexpr int kCdbMsgFieldTooLong = -17;
constexpr int kCdbMsgCannotWrite = -92;   // text: the path
constexpr int kCdbMsgCancelled = -9999;
constexpr int kCdbMsgShown = -9998;
// Ours: the path, the line and what is wrong in one text.
constexpr int kCdbMsgReadFault = -3705;

struct CdbColumn {
    int list_offset = 0;
    int list_length = 0;    // 0: no value list
    int visible_shift = 0;  // in record n: hidden columns before the n-th visible column
    int hidden_before = 0;
    double limit = 0;       // real columns: values at or above it print in the alternate format
    std::string title;
    std::string format;     // the printf layout without its h/k prefix and t marker, e.g. "%-10.10s"
    int type = kCdbInteger;
    int width = 0;
    int decimals = 0;
    bool keep = false;
    bool hidden = false;
    bool left = false;      // the format has a '-' flag
};

// One cell: a real, an integer or a text (at most the column's width characters).
struct CdbCell {
    double real = 0;
    std::int32_t integer = 0;
    std::string text;
};

struct CdbRow {
    std::vector<CdbCell> cells;
};

struct CdbDatabase {
    std::string path;
    char delimiter = ',';
    char sub_separator = ';';
    bool option_lines = false;
    bool option_buttons = false;
    bool option_callback = false;
    bool option_keep = false;
    bool option_no_ask = false;
    int key_column = 0;
    int shown_rows = 0;
    std::vector<CdbColumn> columns;
    std::string list_text;
    std::string callback_name;
    std::string slots[kCdbSlotCount];
    int slot_count = 0;
    std::string title;
    int text_width = 0;
    int row_capacity = 0;
    std::vector<CdbRow> rows;  // the stored rows; rows.size() is stored_rows
    std::vector<int> row_order;
    std::uint8_t flags = 0;    // bit 0 loaded, 1 shown, 2 option c, 3 option k
    std::uint16_t checksum = 0;
    std::uint16_t loaded_checksum = 0;
    bool loaded = false;

    int column_count() const { return static_cast<int>(columns.size()); }
    int stored_rows() const { return static_cast<int>(rows.size()); }
};

// The one database of the program.
extern CdbDatabase cdb;

// What a read reports when it fails: the message, and for a damaged file the line (1-based) and
// what is wrong with it.
struct CdbReadFault {
    int message = 0;
    int line = 0;
    std::string reason;
};
// The import questions for a file that is not a .cdb: the delimiter and whether its first line
// holds titles; 0, or a negative result when the user cancelled.
using CdbImportQuestions = int (*)(char& delimiter, bool& titles);

// Reads text (the file's bytes) as a .cdb, or as delimited text through ask. On success db is
// replaced and its loaded checksum taken; on failure db is untouched and fault says why.
int cdb_read_text(CdbDatabase& db, const std::string& text, const std::string& path, CdbImportQuestions ask,
                  CdbReadFault& fault);
// Reads the file at path (bounded) into db; the path's extension becomes "cdb".
int cdb_read_file(CdbDatabase& db, const std::string& path, CdbImportQuestions ask, CdbReadFault& fault);
// The message text of a fault, naming the path (and line).
std::string cdb_fault_text(const CdbReadFault& fault, const std::string& path);

// What the writer writes (CR LF line ends), and the checksum of it (one newline per line).
std::string cdb_written_text(const CdbDatabase& db, std::uint16_t& checksum);
// The dry run: db.checksum from what the writer would write.
std::uint16_t cdb_dry_run(CdbDatabase& db);
bool cdb_changed(CdbDatabase& db);
// Writes db to path through a temporary file beside it, then reads the file back and compares;
// 0, or -92 when the file could not be written (nothing at path is changed then).
int cdb_write_file(CdbDatabase& db, const std::string& path);

// Column formats of line 1 into columns (text_width follows the text columns). false with a reason
// when a format cannot be read.
bool cdb_parse_column_formats(const std::string& line, std::vector<CdbColumn>& columns, int& text_width,
                            std::string& reason);
// The format written for a column: "%h"/"%k" prefix, the format, a t before the type letter when
// the column has a value list.
std::string cdb_column_format_text(const CdbColumn& c);
// A delimiter that splits lines safely: no format character, line end, quote, letter, digit or
// character of a written number.
bool cdb_delimiter_usable(char d);
// A text that can be written into a field and read back as it is: it holds no delimiter, quote
// or line end.
bool cdb_text_fits(const CdbDatabase& db, const std::string& text);
// The name of a column without a title: A..Z, AA..ZZ, AAA...
std::string cdb_column_letters(int index);

// Splits one line after line 1 into fields: the delimiter and '"' separate, runs of them count
// as one, except that a line starting with the delimiter or two delimiters side by side give an
// empty field. A field after a final delimiter is missing (not returned).
std::vector<std::string> cdb_split_fields(const std::string& line, char delimiter, std::size_t limit = SIZE_MAX);

// Written forms of a cell.
std::string cdb_cell_text(const CdbColumn& c, const CdbCell& cell);
// A cell as the sheet prints it: the column's format, or its alternate for reals of magnitude
// not above 0.0001 or at least the limit.
std::string cdb_cell_display(const CdbColumn& c, const CdbCell& cell);
// A column's title padded and cut to its width.
std::string cdb_title_display(const CdbColumn& c);
bool cdb_uses_alternate(const CdbColumn& c, double value);
// Stores a field's text into a cell by the column's type (trimmed; texts cut to the width).
// false when a real is not a finite number.
bool cdb_store_field(const CdbColumn& c, const std::string& field, CdbCell& cell);
void cdb_cut_text(const CdbColumn& c, std::string& text);
// A text as a cell keeps it: blanks at either end removed, cut to the width, blanks the cut left
// at the end removed too.
void cdb_fit_text(const CdbColumn& c, std::string& text);

// Row storage: 1 new (capacity 100, no rows), 2 grow by 100, 3 into row_order's order (texts cut
// to the widths), 4 a column was inserted after column k, 5 column k was deleted, 6 column k's
// cells were emptied for a new type. 0 or -10.
int cdb_resize_rows(CdbDatabase& db, int mode, int k);
// Recomputes visible_shift and hidden_before; returns the first visible column.
int cdb_layout_columns(CdbDatabase& db);
void cdb_free_database(CdbDatabase& db);
// An empty row of the database's columns.
CdbRow cdb_empty_row(const CdbDatabase& db);

// The shown rows sorted by column, ascending or descending; equal keys keep their order. Texts
// compare byte by byte, in lower case unless case_sensitive.
void cdb_sort_rows(CdbDatabase& db, int column, bool descending, bool case_sensitive);

// The entries of a value list (empty entries are left out).
std::vector<std::string> cdb_value_list_entries(const CdbDatabase& db, int column);
// The description of a text in a column's value list (the text after the sub-separator of its
// entry), else the text itself.
std::string cdb_value_description(const CdbDatabase& db, int column, const std::string& text);

}  // namespace vr
