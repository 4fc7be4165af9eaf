/*
 * Reads, formats, sorts and writes a table database kept as delimited text lines. cdb_read_file
 * loads the bytes and cdb_read_text parses them into a local CdbDatabase that replaces the
 * caller's only once it is complete. Texts are trimmed and cut on the way in, so that the lines
 * cdb_written_text builds read back to the same cells. The checksum of those lines is kept at
 * load, and cdb_changed compares a fresh one with it. Rows are resized and reordered through
 * cdb_resize_rows, which cdb_sort_rows drives by way of row_order. After a column is hidden,
 * shown, added or removed, cdb_layout_columns has to run again.
 */
#include "framework/windows/cdb_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "framework/command/crc16.h"
#include "framework/command/output_layer.h"

namespace vr {

// The shared database object. The functions below work on the database they are given and never
// touch this one, so a second store can be read, sorted or written without disturbing it.
CdbDatabase cdb;

namespace {

// Only the space and the tab count as blank here, so a stray CR inside a line stays part of its
// field.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Strips blanks at both ends. A string of blanks alone lets a run up to b and gives an empty
// string.
std::string trimmed(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The lines of a file: split at LF, a CR before it removed. A final line end ends the last line.
std::vector<std::string> split_lines(const std::string& text)
{
    // "a\r\n\nb" gives "a", "" and "b", while "a\n" gives just "a". An empty text gives no lines
    // at all. Only one CR is dropped per line, so "a\r\r\n" keeps the first.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t stop = end == std::string::npos ? text.size() : end;
        std::size_t len = stop - start;
        if (len > 0 && text[start + len - 1] == '\r') --len;
        lines.push_back(text.substr(start, len));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A number of digits at pos: false when there are none or it passes the int range.
bool read_count(const std::string& s, std::size_t& pos, long long& out)
{
    // On success pos stands just after the last digit. A caller that has already seen a digit at
    // pos can take false to mean that the number is too large.
    if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') return false;
    long long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos++] - '0');
        // The test runs after each digit, so v stays far below the range of long long however many
        // digits follow.
        if (v > 0x7fffffff) return false;
    }
    out = v;
    return true;
}

// Reads an optional sign and the digits after it, and stops at the first other character: "-12x"
// gives -12 and "abc" gives 0. Blanks are not skipped, so the caller trims first.
std::int32_t leading_int(const std::string& s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
        // Holding v at 2^31 keeps the next multiplication in range and still lets the lowest int
        // be reached: "-99999999999" ends as -2147483648, and the same digits without the sign are
        // brought down to 2147483647 below.
        if (v > 0x80000000LL) v = 0x80000000LL;  // held at the int range
    }
    if (negative) v = -v;
    if (v > 0x7fffffff) v = 0x7fffffff;
    return static_cast<std::int32_t>(v);
}

void set_fault(CdbReadFault& fault, int message, int line, std::string reason)
{
    fault.message = message;
    fault.line = line;
    fault.reason = std::move(reason);
}

// Cuts by bytes, not by characters.
std::string limited(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// printf of one value with a format the parser built or checked (no text from outside reaches
// snprintf as a format: formats are rebuilt from their parsed parts).
std::string format_number(bool left, int width, int precision, char conversion, double real, long long integer)
{
    // The format is put together first and then used: left, width 8, precision 2 and 'f' give
    // "%-8.2f". For 'd' the precision and the real value are ignored, and the integer is passed as
    // long long to match "lld".
    char fmt[32];
    char buf[512];
    if (conversion == 'd') {
        std::snprintf(fmt, sizeof fmt, "%%%s%dlld", left ? "-" : "", width);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(buf, sizeof buf, fmt, integer);
    } else {
        std::snprintf(fmt, sizeof fmt, "%%%s%d.%d%c", left ? "-" : "", width, precision, conversion);
        std::snprintf(buf, sizeof buf, fmt, real);
#pragma GCC diagnostic pop
    }
    return buf;
}

}  // namespace

bool cdb_delimiter_usable(char d)
{
    // Not a character of a column format, a line end, a quote (which always separates), or one that
    // the written form of a number holds.
    if (d == '%' || d == '"' || d == '\r' || d == '\n' || d == 0) return false;
    // A digit, a letter, a point or a sign may occur in a number such as 1.5e-3, which would then
    // be split into several fields.
    if ((d >= '0' && d <= '9') || (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) return false;
    return d != '.' && d != '-' && d != '+';
}

// Tells whether a text can stand in one field of this database. The test uses the database's own
// delimiter, so a text that fits one database may not fit another. An empty text fits.
bool cdb_text_fits(const CdbDatabase& db, const std::string& text)
{
    for (char c : text)
        if (c == db.delimiter || c == '"' || c == '\r' || c == '\n') return false;
    return true;
}

// Index 0 gives "A", 25 gives "Z", 26 gives "AA" and 701 gives "ZZ". A negative index gives an
// empty string.
std::string cdb_column_letters(int index)
{
    // Bijective base 26: A..Z, AA..ZZ, AAA.. so that every index has a name of letters.
    std::string s;
    // Widened before the addition, so that the largest int does not overflow.
    long long n = static_cast<long long>(index) + 1;
    while (n > 0) {
        // Taking one off before each division is what makes the digits run from A to Z without a
        // zero: for index 26, n goes 27, 26 (letter A), 1, 0 (letter A).
        --n;
        s.insert(s.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    }
    return s;
}

// With ',' as delimiter, ",a,,b" gives "", "a", "" and "b", while "a,b," gives only "a" and "b".
// Empty fields at the end of a line are therefore missing from the result, and callers have to
// treat a missing field as an empty one.
std::vector<std::string> cdb_split_fields(const std::string& line, char delimiter, std::size_t limit)
{
    // The same fields as marking empty ones and then splitting with runs of separators collapsed:
    // a delimiter at the start, or right after another delimiter, closes an empty field.
    std::vector<std::string> fields;
    const std::size_t n = line.size();
    std::size_t i = 0;
    auto separator = [&](char c) { return c == delimiter || c == '"'; };
    // Starting as if a delimiter had just been seen makes a leading delimiter close an empty first
    // field, which keeps the later fields in their columns.
    bool previous_delimiter = true;  // the start of the line acts as one
    while (i < n && fields.size() < limit) {
        char c = line[i];
        if (c == delimiter) {
            if (previous_delimiter) fields.emplace_back();
            previous_delimiter = true;
            ++i;
            continue;
        }
        if (c == '"') {
            // A quote ends a field but does not count as a delimiter, so a delimiter right after
            // it closes no empty field: "a\",b" gives "a" and "b".
            previous_delimiter = false;
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < n && !separator(line[i])) ++i;
        fields.push_back(line.substr(start, i - start));
        previous_delimiter = false;
    }
    if (fields.size() > limit) fields.resize(limit);
    return fields;
}

// Splits the line at each '%' and turns every piece into a column; whatever stands before the
// first '%' is skipped, so the whole header line can be passed. "%h8.2tf" becomes a hidden real
// column of width 8 with 2 decimals and a value list, stored as "%8.2f". The column vector is
// cleared first, but text_width is only added to, so the caller starts it at 0. On false, reason
// is filled and columns may hold the entries read so far.
bool cdb_parse_column_formats(const std::string& line, std::vector<CdbColumn>& columns, int& text_width,
                            std::string& reason)
{
    columns.clear();
    std::size_t pos = line.find('%');
    int index = 0;
    while (pos != std::string::npos) {
        std::size_t next = line.find('%', pos + 1);
        std::string entry = line.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        CdbColumn c;
        // The h or k marker is taken out before the width is read, because the number is expected
        // right after the '%'. cdb_column_format_text puts it back.
        if (entry.size() > 1 && (entry[1] == 'h' || entry[1] == 'k')) {
            (entry[1] == 'h' ? c.hidden : c.keep) = true;
            entry.erase(1, 1);
        }
        // The width: the number after the '%' read as atoi reads it (blanks, one sign, digits), its
        // magnitude taken; the decimals likewise after the first point.
        c.left = entry.find('-') != std::string::npos && entry.find('-') < entry.find_first_of("0123456789.");
        long long width = 0, decimals = 0;
        auto magnitude_at = [&](std::size_t i, long long& v) {
            while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t')) ++i;
            if (i < entry.size() && (entry[i] == '-' || entry[i] == '+')) ++i;
            v = 0;
            if (i < entry.size() && entry[i] >= '0' && entry[i] <= '9') return read_count(entry, i, v);
            // No digits at all is a valid zero, as for the width in "%d". Only a number past the
            // int range makes the entry unreadable.
            return true;
        };
        bool readable = magnitude_at(1, width);
        const std::size_t point = entry.find('.');
        if (readable && point != std::string::npos) readable = magnitude_at(point + 1, decimals);
        if (!readable) {
            reason = "column format " + std::to_string(index + 1) + " holds a number that cannot be read";
            return false;
        }
        // Each space in the entry widens the column by one.
        width += std::count(entry.begin(), entry.end(), ' ');
        // Checked while both are still long long, so the casts below cannot lose anything.
        if (width > kCdbWidthLimit || decimals > kCdbWidthLimit) {
            reason = "column " + std::to_string(index + 1) + " is wider than " + std::to_string(kCdbWidthLimit);
            return false;
        }
        c.width = static_cast<int>(width);
        c.decimals = static_cast<int>(decimals);
        // Every t before the type letter goes, so that the format written back never carries
        // a marker of its own; one is enough to mark the column.
        while (entry.size() >= 3 && entry[entry.size() - 2] == 't') {
            entry.erase(entry.size() - 2, 1);
            // The value 1 is only a marker for "has a list". cdb_read_text replaces it with the
            // real length when it reaches the list lines.
            c.list_length = 1;  // until the list line is read
        }
        // An entry of a lone '%' has no type letter and is completed to "%d" below.
        const char type = entry.size() > 1 ? entry.back() : 'd';
        if (type == 'f') {
            c.type = kCdbReal;
            // The smallest magnitude that no longer fits the plain form, with two places set aside
            // besides the decimals. Width 8 with 2 decimals gives 10^4, so 10000 and above counts
            // as too wide.
            c.limit = std::pow(10.0, static_cast<double>(c.width - c.decimals - 2));
        } else if (type == 's') {
            c.type = kCdbText;
            text_width += c.width + 1;
        } else {
            c.type = kCdbInteger;
            if (entry.size() > 1) entry.back() = 'd';  // every other letter is read and written as an integer
            else entry += 'd';
        }
        c.format = entry;
        columns.push_back(std::move(c));
        ++index;
        pos = next;
    }
    return true;
}

// The reverse of cdb_parse_column_formats: "%8.2f" with hidden set and a list becomes "%h8.2tf".
// When both hidden and keep are set, only the h is written.
std::string cdb_column_format_text(const CdbColumn& c)
{
    std::string s = c.format.empty() ? std::string("%d") : c.format;
    if (c.hidden || c.keep) s.insert(1, 1, c.hidden ? 'h' : 'k');
    // Uses the same test as cdb_written_text does for its list lines. The reader takes one line
    // for every t, so the two must agree or all later lines would shift.
    if (c.list_length > 0) s.insert(s.size() - 1, 1, 't');
    return s;
}

// True for values the plain form shows badly: those at or above the column's limit and those of
// 0.0001 or less, zero included. The negated comparison also makes it true for a value that is not
// a number.
bool cdb_uses_alternate(const CdbColumn& c, double value)
{
    const double a = std::fabs(value);
    return !(a > 0.0001) || a >= c.limit;
}

// The form of a cell for the file, without padding to the column width. cdb_cell_display makes the
// padded form for the screen.
std::string cdb_cell_text(const CdbColumn& c, const CdbCell& cell)
{
    if (c.type == kCdbReal) return format_real(cell.real, 2, 0);
    if (c.type == kCdbInteger) return std::to_string(cell.integer);
    return cell.text;
}

// Numbers are padded by their format and may come out wider than the column, whereas texts are cut
// and padded to exactly the width in bytes.
std::string cdb_cell_display(const CdbColumn& c, const CdbCell& cell)
{
    if (c.type == kCdbText) {
        std::string t = limited(cell.text, static_cast<std::size_t>(c.width));
        if (t.size() < static_cast<std::size_t>(c.width)) {
            if (c.left) t.append(c.width - t.size(), ' ');
            else t.insert(0, c.width - t.size(), ' ');
        }
        return t;
    }
    if (c.type == kCdbInteger) return format_number(c.left, c.width, 0, 'd', 0, cell.integer);
    // Only a wide column with more than five decimals changes to the exponent form, which gives up
    // five decimals to make room for the exponent. With width 12 and 6 decimals the limit is 10^4,
    // so 12345 is shown as 1.2e+04.
    if (c.width > 7 && c.decimals > 5 && cdb_uses_alternate(c, cell.real))
        return format_number(c.left, c.width, c.decimals - 5, 'e', cell.real, 0);
    return format_number(c.left, c.width, c.decimals, 'f', cell.real, 0);
}

// Titles are padded on the right even over a right-aligned column.
std::string cdb_title_display(const CdbColumn& c)
{
    std::string t = limited(c.title, static_cast<std::size_t>(c.width));
    t.append(static_cast<std::size_t>(c.width) - t.size(), ' ');
    return t;
}

// Cuts without trimming, so blanks at the end may stay. Use cdb_fit_text for a text that is to be
// stored.
void cdb_cut_text(const CdbColumn& c, std::string& text)
{
    if (text.size() > static_cast<std::size_t>(c.width)) text.resize(static_cast<std::size_t>(c.width));
}

void cdb_fit_text(const CdbColumn& c, std::string& text)
{
    // The reader trims every field, so a text keeps no blanks at either end, also where the cut
    // to the width leaves some: what is stored is what reads back.
    text = trimmed(text);
    cdb_cut_text(c, text);
    // The second trim is for a cut that ends on a blank: "ab  cd" at width 3 is cut to "ab " and
    // stored as "ab".
    text = trimmed(text);
}

// Converts one field of a line into a cell of the column's type. The cell is cleared first, so an
// empty field leaves 0 or an empty text. False comes only from a real column whose number is
// infinite or not a number, such as "1e999", and the cell is then left cleared.
bool cdb_store_field(const CdbColumn& c, const std::string& field, CdbCell& cell)
{
    const std::string f = trimmed(field);
    cell = CdbCell{};
    if (c.type == kCdbReal) {
        if (f.empty()) return true;
        char* end = nullptr;
        double v = std::strtod(f.c_str(), &end);
        if (end == f.c_str()) return true;  // no number: 0 as the reader has always taken it
        if (!std::isfinite(v)) return false;
        cell.real = v;
    } else if (c.type == kCdbInteger) {
        cell.integer = leading_int(f);
    } else {
        cell.text = f;
        cdb_fit_text(c, cell.text);
    }
    return true;
}

// Gives one cell for each column. New rows should be made this way, since cdb_sort_rows indexes
// the cells of a row without checking their count.
CdbRow cdb_empty_row(const CdbDatabase& db)
{
    CdbRow r;
    r.cells.resize(db.columns.size());
    return r;
}

// Mode 1 empties the store, 2 adds room for another step of rows, 3 puts the rows into the order
// of row_order, 4 inserts a cell after column k, 5 removes cell k and 6 clears it. Modes 4 to 6
// touch only the rows, so the caller changes db.columns itself. Every mode ends with row_order
// back at 0, 1, 2 and so on; the result is 0 or kCdbMsgNoMemory.
int cdb_resize_rows(CdbDatabase& db, int mode, int k)
{
    try {
        if (mode == 1) {
            db.rows.clear();
            db.rows.shrink_to_fit();
            db.row_capacity = kCdbRowStep;
            db.rows.reserve(kCdbRowStep);
        } else if (mode == 2) {
            db.row_capacity += kCdbRowStep;
            db.rows.reserve(static_cast<std::size_t>(db.row_capacity));
        } else if (mode == 3) {
            std::vector<CdbRow> moved;
            moved.reserve(static_cast<std::size_t>(db.row_capacity));
            const int n = db.stored_rows();
            for (int i = 0; i < n; ++i) {
                int from = i < static_cast<int>(db.row_order.size()) ? db.row_order[i] : i;
                // An index outside the stored rows falls back to the row's own place. The indexes
                // should otherwise form a permutation, because a row named twice is already moved
                // from the second time.
                if (from < 0 || from >= n) from = i;
                moved.push_back(std::move(db.rows[static_cast<std::size_t>(from)]));
            }
            // Rows are fitted to the current widths on the way, so texts stored before a column
            // was narrowed are cut here.
            for (auto& r : moved)
                for (std::size_t j = 0; j < db.columns.size() && j < r.cells.size(); ++j)
                    if (db.columns[j].type == kCdbText) cdb_fit_text(db.columns[j], r.cells[j].text);
            db.rows = std::move(moved);
        } else if (mode == 4) {
            for (auto& r : db.rows) {
                // The new cell goes behind column k, so k = -1 puts it in front of the first one.
                // A larger k than the row has cells appends.
                std::size_t at = static_cast<std::size_t>(std::clamp(k + 1, 0, static_cast<int>(r.cells.size())));
                r.cells.insert(r.cells.begin() + static_cast<std::ptrdiff_t>(at), CdbCell{});
            }
        } else if (mode == 5) {
            for (auto& r : db.rows)
                if (k >= 0 && k < static_cast<int>(r.cells.size())) r.cells.erase(r.cells.begin() + k);
        } else if (mode == 6) {
            for (auto& r : db.rows)
                if (k >= 0 && k < static_cast<int>(r.cells.size())) r.cells[static_cast<std::size_t>(k)] = CdbCell{};
        }
        db.row_order.resize(static_cast<std::size_t>(db.row_capacity));
        // The rows now stand in the order wanted, so the order must be the identity again;
        // otherwise the next mode 3 call would apply the old sort a second time.
        for (int i = 0; i < db.row_capacity; ++i) db.row_order[static_cast<std::size_t>(i)] = i;
    } catch (const std::bad_alloc&) {
        return kCdbMsgNoMemory;
    }
    return 0;
}

// Works out the two numbers that translate between column indexes and places on the screen, and
// returns the first visible column, or 0 when all are hidden. With columns 0 and 2 of four hidden,
// hidden_before becomes 0, 1, 1, 2 and the result is 1.
int cdb_layout_columns(CdbDatabase& db)
{
    int hidden = 0, visible = 0, first = -1;
    for (auto& c : db.columns) c.visible_shift = 0;
    for (int j = 0; j < db.column_count(); ++j) {
        CdbColumn& c = db.columns[static_cast<std::size_t>(j)];
        c.hidden_before = hidden;
        if (c.hidden) {
            ++hidden;
            continue;
        }
        if (first < 0) first = j;
        // This entry belongs to the visible place, not to column j: the column at visible place p
        // is p + columns[p].visible_shift. With columns 0 and 2 hidden, places 0 and 1 get shifts
        // 1 and 2 and so lead to columns 1 and 3.
        db.columns[static_cast<std::size_t>(visible)].visible_shift = j - visible;
        ++visible;
    }
    return first < 0 ? 0 : first;
}

void cdb_free_database(CdbDatabase& db)
{
    db = CdbDatabase{};
}

// Takes either the database format or, when ask is given, plain delimited text. Everything is
// built in a local database, so out is untouched unless the result is 0. A result of kCdbMsgShown
// means the message to show is in fault; kCdbMsgCancelled leaves fault empty.
int cdb_read_text(CdbDatabase& out, const std::string& text, const std::string& path, CdbImportQuestions ask,
                  CdbReadFault& fault)
{
    fault = CdbReadFault{};
    if (text.empty()) {
        set_fault(fault, kCdbMsgCannotOpen, 0, "");
        return kCdbMsgShown;
    }
    CdbDatabase db;
    db.path = path;
    const std::vector<std::string> lines = split_lines(text);
    std::size_t next = 1;  // the next line to read (0-based)
    const std::string& header = lines.empty() ? std::string() : lines[0];
    const std::size_t first_cdb = header.find("cdb");
    int titles_line = -1;
    try {
        // Finding "cdb" at position 8 also proves that the line has at least eleven characters, so
        // the fixed positions 0 to 7 can be read without further checks.
        if (header.find('%') != std::string::npos && first_cdb == 8) {
            db.delimiter = header[0];
            db.sub_separator = header[1];
            if (!cdb_delimiter_usable(db.delimiter) || db.sub_separator == '%' || db.sub_separator == db.delimiter) {
                set_fault(fault, kCdbMsgReadFault, 1, "the delimiter or the sub-separator cannot separate fields");
                return kCdbMsgShown;
            }
            db.option_lines = header[2] == 'l';
            db.option_buttons = header[3] == 'b';
            db.option_callback = header[4] == 'c';
            db.option_keep = header[5] == 'k';
            db.option_no_ask = header[6] == 'v';
            if (db.option_callback) db.flags |= 4;
            if (db.option_keep) db.flags |= 8;
            // The key column is one character counted from '0', so column 10 would be ':'. A '.'
            // stands for column 0, which is how the writer leaves it.
            const int key = header[7] == '.' ? 0 : static_cast<unsigned char>(header[7]) - '0';
            std::size_t pos = 11;
            long long shown = 0;
            // The digits run up to the first '%': "cdb25%5d" means 25 shown rows. Without digits
            // the count stays 0, which later becomes all rows.
            if (pos < header.size() && header[pos] >= '0' && header[pos] <= '9' && !read_count(header, pos, shown)) {
                set_fault(fault, kCdbMsgReadFault, 1, "the number of shown rows cannot be read");
                return kCdbMsgShown;
            }
            db.shown_rows = static_cast<int>(shown);
            std::string reason;
            if (!cdb_parse_column_formats(header, db.columns, db.text_width, reason)) {
                set_fault(fault, kCdbMsgReadFault, 1, reason);
                return kCdbMsgShown;
            }
            if (key < 0 || key >= db.column_count() || key > kCdbKeyColumnLimit) {
                set_fault(fault, kCdbMsgReadFault, 1, "the key column is not one of the columns");
                return kCdbMsgShown;
            }
            db.key_column = key;
            for (auto& c : db.columns) {
                if (c.list_length == 0) continue;
                // All lists share one string and each column keeps its offset and length. The
                // lists have to be read in column order, as the file holds one line for each
                // marked column.
                c.list_offset = static_cast<int>(db.list_text.size());
                c.list_length = 0;  // a missing list line gives an empty list
                if (next < lines.size()) {
                    // The writer leaves out a list's leading delimiter (the lists made here start
                    // with one), so a line that starts with the delimiter is kept behind one more:
                    // it is written back as it was read.
                    std::string l = lines[next++];
                    if (!l.empty() && l[0] == db.delimiter) l.insert(l.begin(), db.delimiter);
                    // Offset and length are ints, so the joined lists must stay within the int
                    // range.
                    if (db.list_text.size() + l.size() > 0x7fffffffu) {
                        set_fault(fault, kCdbMsgReadFault, static_cast<int>(next), "the value lists are too long");
                        return kCdbMsgShown;
                    }
                    db.list_text += l;
                    c.list_length = static_cast<int>(l.size());
                }
            }
            if (next < lines.size()) {
                // One line holds the callback name, the slots and the database title in that
                // order.
                const auto f = cdb_split_fields(lines[next++], db.delimiter, 12);
                auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
                db.callback_name = limited(field(0), kCdbCallbackLimit);
                for (int s = 0; s < kCdbSlotCount; ++s) {
                    db.slots[s] = limited(field(static_cast<std::size_t>(s) + 1), kCdbSlotLimit);
                    if (!db.slots[s].empty()) ++db.slot_count;
                }
                db.title = limited(field(11), kCdbDatabaseTitleLimit);
            }
            if (next >= lines.size()) {
                set_fault(fault, kCdbMsgReadFault, static_cast<int>(next) + 1, "the file ends before its titles line");
                return kCdbMsgShown;
            }
            // Only the line's index is kept here. Both branches share the title code below, which
            // needs the final number of columns as its split limit.
            titles_line = static_cast<int>(next++);
        } else {
            // Plain delimited text.
            if (!ask) {
                set_fault(fault, kCdbMsgReadFault, 1, "the first line is no database header");
                return kCdbMsgShown;
            }
            char delimiter = ',';
            bool titles = false;
            // Any answer other than 0 cancels the import.
            if (ask(delimiter, titles) != 0) return kCdbMsgCancelled;
            if (!cdb_delimiter_usable(delimiter)) {
                set_fault(fault, kCdbMsgReadFault, 1, "the delimiter cannot separate fields");
                return kCdbMsgShown;
            }
            db.delimiter = delimiter;
            // The written header must read back, so the sub-separator never equals the delimiter.
            db.sub_separator = delimiter == ';' ? ',' : ';';
            std::vector<int> widths;
            // The first pass over the lines only measures: a column becomes as wide as its longest
            // trimmed field, and the line with the most fields sets the number of columns. The
            // cells are filled by the row loop further down.
            for (std::size_t li = 0; li < lines.size(); ++li) {
                const auto f = cdb_split_fields(lines[li], delimiter, kCdbImportFieldLimit);
                if (f.size() > widths.size()) widths.resize(f.size(), 0);
                for (std::size_t j = 0; j < f.size(); ++j) {
                    const std::size_t t = trimmed(f[j]).size();
                    if (t > static_cast<std::size_t>(kCdbImportWidthLimit)) {
                        set_fault(fault, kCdbMsgFieldTooLong, static_cast<int>(li) + 1,
                                  "field " + std::to_string(j + 1) + " is longer than " +
                                      std::to_string(kCdbImportWidthLimit) + " characters");
                        return kCdbMsgShown;
                    }
                    std::size_t w = t;
                    // On the first line the untrimmed length counts too, up to the limit, since
                    // titles are stored with their blanks.
                    if (li == 0) w = std::max(w, std::min<std::size_t>(f[j].size(), kCdbImportWidthLimit));
                    widths[j] = std::max(widths[j], static_cast<int>(w));
                }
            }
            // A file of blank lines still gets one column, which the minimum below makes three
            // characters wide.
            if (widths.empty()) widths.push_back(0);
            db.option_lines = db.option_buttons = true;
            for (int w : widths) {
                CdbColumn c;
                c.type = kCdbText;
                c.width = std::max(w, 3);
                c.left = true;
                c.format = "%-" + std::to_string(c.width) + "." + std::to_string(c.width) + "s";
                db.text_width += c.width + 1;
                db.columns.push_back(std::move(c));
            }
            next = 0;
            // A first line of exactly one character is skipped and gives no titles, whatever was
            // answered, so the columns are named by their letters.
            const bool single = !lines.empty() && lines[0].size() == 1;
            if (titles || single) {
                next = 1;
                if (!single) titles_line = 0;
            }
        }
        // Titles: a missing one is the column's letters.
        {
            std::vector<std::string> f;
            if (titles_line >= 0) f = cdb_split_fields(lines[static_cast<std::size_t>(titles_line)], db.delimiter, db.columns.size());
            // An empty title is named by the column's letters too: written last on its line it
            // would read back as a missing field.
            for (std::size_t j = 0; j < db.columns.size(); ++j)
                db.columns[j].title = j < f.size() && !f[j].empty() ? limited(f[j], kCdbTitleLimit)
                                                                   : cdb_column_letters(static_cast<int>(j));
        }
        // Rows.
        if (int rc = cdb_resize_rows(db, 1, 0)) {
            set_fault(fault, rc, 0, "");
            return rc;
        }
        const std::size_t row_lines = lines.size() - std::min(next, lines.size());
        // Counted before any row is stored. At least one row is assumed, because a file without
        // rows is given an empty one below.
        if (static_cast<long long>(std::max<std::size_t>(row_lines, 1)) * static_cast<long long>(db.columns.size()) >
            kCdbCellLimit) {
            set_fault(fault, kCdbMsgReadFault, static_cast<int>(next) + 1, "the file holds more cells than a database takes");
            return kCdbMsgShown;
        }
        for (std::size_t li = next; li < lines.size(); ++li) {
            if (db.stored_rows() == db.row_capacity) cdb_resize_rows(db, 2, 0);
            const auto f = cdb_split_fields(lines[li], db.delimiter, db.columns.size());
            CdbRow r = cdb_empty_row(db);
            for (std::size_t j = 0; j < f.size(); ++j) {
                if (!cdb_store_field(db.columns[j], f[j], r.cells[j])) {
                    set_fault(fault, kCdbMsgReadFault, static_cast<int>(li) + 1,
                              "field " + std::to_string(j + 1) + " is not a finite number");
                    return kCdbMsgShown;
                }
            }
            db.rows.push_back(std::move(r));
        }
        // A database keeps at least one row, even when the file holds only its header lines.
        if (db.rows.empty()) db.rows.push_back(cdb_empty_row(db));
        // A count of 0 or one beyond the rows present means that every row is shown.
        if (db.shown_rows == 0 || db.shown_rows > db.stored_rows()) db.shown_rows = db.stored_rows();
        db.row_order.resize(static_cast<std::size_t>(db.row_capacity));
        for (int i = 0; i < db.row_capacity; ++i) db.row_order[static_cast<std::size_t>(i)] = i;
    } catch (const std::bad_alloc&) {
        set_fault(fault, kCdbMsgNoMemory, 0, "");
        return kCdbMsgNoMemory;
    }
    cdb_layout_columns(db);
    // The extension of the file name becomes "cdb".
    const std::size_t slash = db.path.rfind('/');
    const std::size_t dot = db.path.rfind('.');
    // Only a point in the last part of the path is an extension: "/a.b/x" becomes "/a.b/x.cdb" and
    // "/d/x.txt" becomes "/d/x.cdb". An imported text is thus saved beside its source, not over
    // it.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) db.path.resize(dot);
    db.path += ".cdb";
    db.loaded = true;
    db.flags |= 1;
    cdb_dry_run(db);
    // The checksum is that of the text that would be written now, not of the bytes read. A file in
    // a slightly different form, or an import, therefore does not count as changed right after
    // loading.
    db.loaded_checksum = db.checksum;
    out = std::move(db);
    return 0;
}

// Loads the whole file and hands it to cdb_read_text. The size is checked before the memory is
// taken, and db keeps its contents on every failure. An empty file passes through and is refused
// there with kCdbMsgCannotOpen.
int cdb_read_file(CdbDatabase& db, const std::string& path, CdbImportQuestions ask, CdbReadFault& fault)
{
    fault = CdbReadFault{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        set_fault(fault, kCdbMsgCannotOpen, 0, "");
        return kCdbMsgShown;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        set_fault(fault, kCdbMsgDamaged, 0, "");
        return kCdbMsgShown;
    }
    if (size > kCdbFileSizeLimit) {
        set_fault(fault, kCdbMsgReadFault, 0, "the file is larger than a database takes");
        return kCdbMsgShown;
    }
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        set_fault(fault, kCdbMsgNoMemory, 0, "");
        return kCdbMsgNoMemory;
    }
    // A file that ends before the measured size counts as damaged, so a partial text is never
    // parsed.
    if (size > 0 && !in.read(text.data(), size)) {
        set_fault(fault, kCdbMsgDamaged, 0, "");
        return kCdbMsgShown;
    }
    return cdb_read_text(db, text, path, ask, fault);
}

std::string cdb_fault_text(const CdbReadFault& fault, const std::string& path)
{
    if (fault.reason.empty()) return path;
    if (fault.line > 0) return path + ", line " + std::to_string(fault.line) + ": " + fault.reason;
    return path + ": " + fault.reason;
}

// Builds the complete file in the order in which cdb_read_text takes it: header, one line for each
// value list, the callback, slot and title line, the column titles, then all stored rows, also
// those beyond shown_rows. A change to this order or to a line's form has to be made in both
// functions.
std::string cdb_written_text(const CdbDatabase& db, std::uint16_t& checksum)
{
    std::string out;
    checksum = 0;
    auto line = [&](const std::string& s) {
        checksum = crc16_text(checksum, s);
        // The checksum takes each line with a bare LF, although the text gets CR LF.
        checksum = crc16_update(checksum, '\n');
        out += s;
        out += "\r\n";
    };
    std::string header;
    header += db.delimiter;
    header += db.sub_separator;
    // The six points are the places of the five option letters and the key column, overwritten
    // below where they are set. Their number keeps "cdb" at position 8, where the reader looks for
    // it.
    header += "......cdb";
    header += std::to_string(db.shown_rows);
    if (db.option_lines) header[2] = 'l';
    if (db.option_buttons) header[3] = 'b';
    if (db.option_callback) header[4] = 'c';
    if (db.option_keep) header[5] = 'k';
    if (db.option_no_ask) header[6] = 'v';
    if (db.key_column != 0) header[7] = static_cast<char>('0' + db.key_column);
    for (const auto& c : db.columns) header += cdb_column_format_text(c);
    line(header);
    for (const auto& c : db.columns) {
        if (c.list_length <= 0) continue;
        std::string l = db.list_text.substr(static_cast<std::size_t>(c.list_offset), static_cast<std::size_t>(c.list_length));
        // Takes off the one delimiter that the reader put in front, so a list kept as ",,a,b" is
        // written as ",a,b", the line it came from.
        if (!l.empty() && l[0] == db.delimiter) l.erase(0, 1);
        line(l);
    }
    std::string slot_line = db.callback_name;
    for (const auto& s : db.slots) (slot_line += db.delimiter) += s;
    (slot_line += db.delimiter) += db.title;
    line(slot_line);
    std::string titles;
    for (std::size_t j = 0; j < db.columns.size(); ++j) {
        if (j) titles += db.delimiter;
        titles += db.columns[j].title;
    }
    line(titles);
    for (const auto& r : db.rows) {
        std::string l;
        for (std::size_t j = 0; j < db.columns.size(); ++j) {
            if (j) l += db.delimiter;
            // A row with fewer cells than columns still gets all its delimiters, so its fields
            // stay in their columns.
            if (j < r.cells.size()) l += cdb_cell_text(db.columns[j], r.cells[j]);
        }
        line(l);
    }
    return out;
}

// Builds the text only for its checksum and discards it, so the cost grows with the whole
// database.
std::uint16_t cdb_dry_run(CdbDatabase& db)
{
    cdb_written_text(db, db.checksum);
    return db.checksum;
}

// Also refreshes db.checksum, which is why the database is not const. A change that is undone
// again compares as unchanged.
bool cdb_changed(CdbDatabase& db) { return cdb_dry_run(db) != db.loaded_checksum; }

// Sets db.checksum but leaves path and loaded_checksum alone, so cdb_changed goes on comparing
// with the loaded state until the caller updates it.
int cdb_write_file(CdbDatabase& db, const std::string& path)
{
    const std::string text = cdb_written_text(db, db.checksum);
    // A temporary file beside the target, opened exclusively, renamed over it once complete and
    // read back: a failed write leaves the old file as it was.
    std::string tmp = path + ".XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable array with a
    // closing zero.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back(0);
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return kCdbMsgCannotWrite;
    tmp.assign(name.data());
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted call wrote nothing and is repeated; a short write just moves done
        // forward.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // The data is forced out before the rename, so that the new name does not come to stand for a
    // file whose contents are not yet stored.
    if (::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) {
        struct stat st{};
        // Keep the permissions of the file being replaced; a new file gets the usual ones.
        mode_t mode = 0644;
        // mkstemp creates the file for its owner alone, so without this step a replaced file would
        // lose its access rights.
        if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
        ::chmod(tmp.c_str(), mode);
        ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return kCdbMsgCannotWrite;
    }
    // Reads what now stands at path, after the rename, and compares it byte for byte. A difference
    // gives the same result as a failed write.
    std::ifstream back(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
    return got == text ? 0 : kCdbMsgCannotWrite;
}

// Sorts the shown rows by one column; rows beyond shown_rows keep their places. The keys are
// copied out first, the indexes are sorted by them, and cdb_resize_rows then moves the rows. A
// column outside the range does nothing.
void cdb_sort_rows(CdbDatabase& db, int column, bool descending, bool case_sensitive)
{
    if (column < 0 || column >= db.column_count()) return;
    const int n = std::min(db.shown_rows, db.stored_rows());
    const CdbColumn& c = db.columns[static_cast<std::size_t>(column)];
    std::vector<std::string> text_keys;
    std::vector<double> number_keys;
    if (c.type == kCdbText) {
        text_keys.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::string k = db.rows[static_cast<std::size_t>(i)].cells[static_cast<std::size_t>(column)].text;
            // Folds only A to Z, and only in the key, so the cells keep their case and other bytes
            // compare as they are.
            if (!case_sensitive)
                for (char& ch : k)
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            text_keys[static_cast<std::size_t>(i)] = std::move(k);
        }
    } else {
        number_keys.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const CdbCell& cell = db.rows[static_cast<std::size_t>(i)].cells[static_cast<std::size_t>(column)];
            number_keys[static_cast<std::size_t>(i)] = c.type == kCdbReal ? cell.real : cell.integer;
        }
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    auto less = [&](int a, int b) {
        if (c.type == kCdbText) {
            const std::string& x = text_keys[static_cast<std::size_t>(a)];
            const std::string& y = text_keys[static_cast<std::size_t>(b)];
            // Byte by byte as unsigned characters.
            const int r = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
            // When one text is the start of the other, the shorter comes first, or last when
            // descending: "ab" stands before "abc".
            return descending ? (r > 0 || (r == 0 && x.size() > y.size())) : (r < 0 || (r == 0 && x.size() < y.size()));
        }
        const double x = number_keys[static_cast<std::size_t>(a)], y = number_keys[static_cast<std::size_t>(b)];
        return descending ? x > y : x < y;
    };
    // Stable, and strict in both directions, so equal rows keep their order. Sorting by one column
    // and then by another therefore leaves the first order within equal values.
    std::stable_sort(order.begin(), order.end(), less);
    db.row_order.resize(static_cast<std::size_t>(std::max(db.row_capacity, db.stored_rows())));
    // Filled with the identity first, so that the rows after the first n stay where they are.
    for (int i = 0; i < static_cast<int>(db.row_order.size()); ++i) db.row_order[static_cast<std::size_t>(i)] = i;
    for (int i = 0; i < n; ++i) db.row_order[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>(i)];
    cdb_resize_rows(db, 3, 0);
}

// The entries are returned whole, with the sub-separator and description: ",a;Apple,b;Bee" gives
// "a;Apple" and "b;Bee".
std::vector<std::string> cdb_value_list_entries(const CdbDatabase& db, int column)
{
    std::vector<std::string> out;
    if (column < 0 || column >= db.column_count()) return out;
    const CdbColumn& c = db.columns[static_cast<std::size_t>(column)];
    if (c.list_length <= 0) return out;
    const std::string list = db.list_text.substr(static_cast<std::size_t>(c.list_offset), static_cast<std::size_t>(c.list_length));
    for (auto& f : cdb_split_fields(list, db.delimiter))
        if (!f.empty()) out.push_back(f);
    return out;
}

// Looks up what a value stands for in the column's list. In ",a;Apple,b;Bee" the text "b" is
// found, the next ';' follows it, and the rest up to a delimiter or the end gives "Bee". The text
// itself comes back when it is empty, the column has no list, or no match or sub-separator is
// found.
std::string cdb_value_description(const CdbDatabase& db, int column, const std::string& text)
{
    if (text.empty() || column < 0 || column >= db.column_count()) return text;
    const CdbColumn& c = db.columns[static_cast<std::size_t>(column)];
    if (c.list_length <= 0) return text;
    const std::string list = db.list_text.substr(static_cast<std::size_t>(c.list_offset), static_cast<std::size_t>(c.list_length));
    const std::size_t at = list.find(text);
    if (at == std::string::npos) return text;
    const std::size_t sub = list.find(db.sub_separator, at + text.size());
    if (sub == std::string::npos) return text;
    const std::size_t end = list.find(db.delimiter, sub + 1);
    return list.substr(sub + 1, end == std::string::npos ? std::string::npos : end - sub - 1);
}

}  // namespace vr
