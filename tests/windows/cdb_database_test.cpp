// The database file: reading headers, fields and imported text; writing it back byte for byte;
// the checksum; row storage; sorting.
#include "framework/windows/cdb_database.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <tuple>

#include "framework/command/crc16.h"

namespace vr {
namespace {

// Gives the bytes of the file unchanged, CR LF pairs included, which the byte-for-byte comparisons
// below depend on. A file that cannot be opened gives an empty string, so the tests assert that
// the write succeeded before they compare.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is flushed and closed when the function returns, so a
// following read sees the whole text.
void spit(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A folder of its own for one test, removed with its contents at the end of the scope, also when
// an ASSERT leaves the test early.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/cdb_test_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Reads text as if it came from /x/data.cdb; tests that reject a later read look for this path to
// see that the database was left alone. With no question callback, text without a database header
// is a fault, while with one it is imported. The fault details are dropped here, so tests that
// need them call cdb_read_text themselves.
int read_from(CdbDatabase& db, const std::string& text, CdbImportQuestions ask = nullptr)
{
    CdbReadFault fault;
    return cdb_read_text(db, text, "/x/data.cdb", ask, fault);
}

// Header layout by position: delimiter at 0, sub-separator at 1, option characters at 2 to 6 with
// a dot for off, key column at 7, "cdb" at 8 to 10, then the shown row count, then one format per
// column. Only a column with t in its format has a value-list line, here Size. The next line holds
// the callback name, ten slots and the title, then come the column titles and the rows.
const char* kSample =
    "|;lb.k.2cdb0%10s%12.4f%h5d%8.2tf\r\n"
    "1.5;small|2.5;large\r\n"
    "cb|s1||s3||||||||the title\r\n"
    "Name|Value|Count|Size\r\n"
    "alpha|1.25|3|1.5\r\n"
    "beta|2.0|4|2.5\r\n";

TEST(CdbChecksum, IsCrc16XmodemWithItsPublishedCheckValue)
{
    // The check value of CRC-16/XMODEM over the nine digits "123456789".
    EXPECT_EQ(crc16_text(0, "123456789"), 0x31C3);
}

TEST(CdbRead, HeaderGivesOptionsKeyColumnsAndValueList)
{
    CdbDatabase db;
    ASSERT_EQ(read_from(db, kSample), 0);
    EXPECT_EQ(db.delimiter, '|');
    EXPECT_EQ(db.sub_separator, ';');
    EXPECT_TRUE(db.option_lines);
    EXPECT_TRUE(db.option_buttons);
    EXPECT_FALSE(db.option_callback);
    EXPECT_TRUE(db.option_keep);
    EXPECT_FALSE(db.option_no_ask);
    EXPECT_EQ(db.key_column, 2);
    EXPECT_EQ(db.shown_rows, 2);  // 0 in the header: every row read
    ASSERT_EQ(db.column_count(), 4);
    // The columns expected from the sample's four formats. The list member is the length of the
    // raw value-list line: "1.5;small" and "2.5;large" are 9 characters each, and with the
    // delimiter between them that makes 19.
    struct Expect {
        int type, width, decimals;
        bool hidden, keep;
        int list;
        const char* title;
    } expect[] = {
        {kCdbText, 10, 0, false, false, 0, "Name"},
        {kCdbReal, 12, 4, false, false, 0, "Value"},
        {kCdbInteger, 5, 0, true, false, 0, "Count"},
        {kCdbReal, 8, 2, false, false, 19, "Size"},
    };
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const CdbColumn& c = db.columns[static_cast<std::size_t>(j)];
        EXPECT_EQ(c.type, expect[j].type);
        EXPECT_EQ(c.width, expect[j].width);
        EXPECT_EQ(c.decimals, expect[j].decimals);
        EXPECT_EQ(c.hidden, expect[j].hidden);
        EXPECT_EQ(c.keep, expect[j].keep);
        EXPECT_EQ(c.list_length, expect[j].list);
        EXPECT_EQ(c.title, expect[j].title);
    }
    // The one text column is 10 wide and counts one more than its width; the number columns add
    // nothing.
    EXPECT_EQ(db.text_width, 11);
    EXPECT_EQ(db.callback_name, "cb");
    EXPECT_EQ(db.slots[0], "s1");
    // An empty slot keeps its position, so s3 stays at index 2, while slot_count counts just the
    // two that are filled.
    EXPECT_EQ(db.slots[1], "");
    EXPECT_EQ(db.slots[2], "s3");
    EXPECT_EQ(db.slot_count, 2);
    EXPECT_EQ(db.title, "the title");
    ASSERT_EQ(db.stored_rows(), 2);
    EXPECT_EQ(db.rows[1].cells[0].text, "beta");
    EXPECT_DOUBLE_EQ(db.rows[0].cells[1].real, 1.25);
    EXPECT_EQ(db.rows[1].cells[2].integer, 4);
    EXPECT_EQ(cdb_value_list_entries(db, 3), (std::vector<std::string>{"1.5;small", "2.5;large"}));
    EXPECT_EQ(cdb_value_description(db, 3, "2.5"), "large");
    // A value that is not in the list is its own description.
    EXPECT_EQ(cdb_value_description(db, 3, "7"), "7");
    // The hidden third column: visible column 2 is column 3.
    EXPECT_EQ(db.columns[2].visible_shift, 1);
    // The two fields are opposite views of the same hidden column: visible_shift is indexed by
    // visible position and is added to reach the stored column (2 + 1 = 3), while hidden_before is
    // indexed by stored column and counts the hidden ones ahead of it.
    EXPECT_EQ(db.columns[3].hidden_before, 1);
}

TEST(CdbRead, EmptyAndMissingFields)
{
    // A delimiter at the very end closes the last field and does not open another, so "a|b|" has
    // two fields and "||" has two empty ones. Quotes are removed, and a closing quote ends its
    // field even without a delimiter, so two quoted strings side by side are two fields. An empty
    // line has no fields at all.
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a||c", {"a", "", "c"}},
        {"|b", {"", "b"}},
        {"a|b|", {"a", "b"}},
        {"||", {"", ""}},
        {"a|\"q\"|c", {"a", "q", "c"}},
        {"\"a\"\"b\"", {"a", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cdb_split_fields(c.line, '|'), c.fields);
    }
    // In rows: an empty or missing field gives 0, 0 or an empty text; blanks are trimmed.
    CdbDatabase db;
    // No format has a t, so the line of bars right after the header is already the callback, slots
    // and title line. The first row has four fields for five columns and the second has two. Plain
    // newlines are accepted as line ends just like CR LF.
    ASSERT_EQ(read_from(db, "|;......cdb0%5s%5s%5d%8.2f%5d\n||||\n  T1 |T2||\na||  7 |2.5\n|b\n"), 0);
    ASSERT_EQ(db.stored_rows(), 2);
    EXPECT_EQ(db.rows[0].cells[0].text, "a");
    EXPECT_EQ(db.rows[0].cells[1].text, "");
    EXPECT_EQ(db.rows[0].cells[2].integer, 7);
    EXPECT_DOUBLE_EQ(db.rows[0].cells[3].real, 2.5);
    EXPECT_EQ(db.rows[1].cells[0].text, "");
    EXPECT_EQ(db.rows[1].cells[1].text, "b");
    EXPECT_EQ(db.rows[1].cells[2].integer, 0);
    // Titles keep their blanks; a missing or empty title is the column's letters.
    EXPECT_EQ(db.columns[0].title, "  T1 ");
    // The titles line "  T1 |T2||" splits into three fields. C therefore stands for an empty
    // title, D and E for titles that are not there.
    EXPECT_EQ(db.columns[2].title, "C");
    EXPECT_EQ(db.columns[3].title, "D");
    EXPECT_EQ(db.columns[4].title, "E");
}

TEST(CdbRead, TextFieldsAreCutToTheColumnWidth)
{
    CdbDatabase db;
    // The precision 4 cuts "abcdefgh" to "abcd". "ab  cd" is first cut to "ab  " and then trimmed
    // to "ab"; trimming before the cut alone would leave the two blanks, and the cell would change
    // on the next write and read.
    ASSERT_EQ(read_from(db, ",;......cdb0%-4.4s\n\nT\nabcdefgh\nab  cd\n"), 0);
    EXPECT_EQ(db.rows[0].cells[0].text, "abcd");
    // A cut that ends in blanks drops them, as a second read of the written field would.
    EXPECT_EQ(db.rows[1].cells[0].text, "ab");
}

TEST(CdbColumns, LettersOfUntitledColumns)
{
    // The names count like a number in base 26 that has no zero digit. One letter covers 26
    // columns (0 to 25), two letters the next 676 (26 to 701), three the next 17576 (702 to
    // 18277). The cases sit on both sides of these borders, where an ordinary base conversion goes
    // wrong.
    struct Case {
        int index;
        const char* name;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"},
                 {702, "AAA"}, {703, "AAB"}, {18277, "ZZZ"}, {18278, "AAAA"}};
    for (const auto& c : cases) EXPECT_EQ(cdb_column_letters(c.index), c.name) << c.index;
}

TEST(CdbColumns, ColumnFormatsGiveTypeWidthDecimalsAndLayouts)
{
    // Each format is parsed and then written back. Some do not come back letter for letter: x is
    // read as an integer and written as d, and a doubled t is written once. In "% 6d" the blank
    // flag takes a place of its own, so the width is 7 although the text still says 6.
    struct Case {
        const char* read;
        int type, width, decimals;
        bool hidden, keep, list;
        const char* written;  // as written back
    } cases[] = {
        {"%10s", kCdbText, 10, 0, false, false, false, "%10s"},
        {"%-10.10s", kCdbText, 10, 10, false, false, false, "%-10.10s"},
        {"%12.4f", kCdbReal, 12, 4, false, false, false, "%12.4f"},
        {"%h5d", kCdbInteger, 5, 0, true, false, false, "%h5d"},
        {"%k5x", kCdbInteger, 5, 0, false, true, false, "%k5d"},
        {"%8.2tf", kCdbReal, 8, 2, false, false, true, "%8.2tf"},
        {"% 6d", kCdbInteger, 7, 0, false, false, false, "% 6d"},
        {"%-3ts", kCdbText, 3, 0, false, false, true, "%-3ts"},
        {"%5.2s", kCdbText, 5, 2, false, false, false, "%5.2s"},
        {"%5ttd", kCdbInteger, 5, 0, false, false, true, "%5td"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        std::vector<CdbColumn> cols;
        int tw = 0;
        std::string why;
        // The "xx" in front shows that text before the first percent sign is skipped, which lets a
        // caller pass a whole header line.
        ASSERT_TRUE(cdb_parse_column_formats(std::string("xx") + c.read, cols, tw, why)) << why;
        ASSERT_EQ(cols.size(), 1u);
        EXPECT_EQ(cols[0].type, c.type);
        EXPECT_EQ(cols[0].width, c.width);
        EXPECT_EQ(cols[0].decimals, c.decimals);
        EXPECT_EQ(cols[0].hidden, c.hidden);
        EXPECT_EQ(cols[0].keep, c.keep);
        // No list line has been read at this point. The t alone makes list_length non-zero, so it
        // serves as the mark that a list belongs to the column until the real length is known.
        EXPECT_EQ(cols[0].list_length > 0, c.list);
        EXPECT_EQ(cdb_column_format_text(cols[0]), c.written);
        // The text width leaves out number columns and counts a text column as its width plus one.
        EXPECT_EQ(tw, c.type == kCdbText ? c.width + 1 : 0);
    }
}

TEST(CdbColumns, RealsSwitchToTheExponentFormatOutsideTheirRange)
{
    // Width 12, 8 decimals: limit 10^(12 - 8 - 2) = 100; the alternate format is %12.3e.
    std::vector<CdbColumn> cols;
    int tw = 0;
    std::string why;
    ASSERT_TRUE(cdb_parse_column_formats("%12.8f", cols, tw, why));
    EXPECT_DOUBLE_EQ(cols[0].limit, 100.0);
    // The limit itself already switches: 99.5 is shown with 8 decimals but 100.0 with an exponent.
    // At the small end 0.0001 switches and 0.00011 does not. Zero counts as below the range and is
    // shown with an exponent too.
    struct Case {
        double v;
        const char* shown;
    } cases[] = {
        {1.5, "  1.50000000"}, {0.0, "   0.000e+00"}, {100.0, "   1.000e+02"}, {-250.0, "  -2.500e+02"},
        {99.5, " 99.50000000"}, {0.0001, "   1.000e-04"}, {0.00011, "  0.00011000"},
    };
    for (const auto& c : cases) {
        CdbCell cell;
        cell.real = c.v;
        EXPECT_EQ(cdb_cell_display(cols[0], cell), c.shown) << c.v;
    }
    // Width 8 with 4 decimals has no alternate: the column's own format throughout.
    ASSERT_TRUE(cdb_parse_column_formats("%8.4f", cols, tw, why));
    // The same vector was parsed into again, and its first entry is now the new column: the parser
    // starts the list afresh and does not append. A default cell holds the real value 0.
    CdbCell zero;
    EXPECT_EQ(cdb_cell_display(cols[0], zero), "  0.0000");
}

TEST(CdbWrite, RealsIntegersAndTextsInTheirWrittenForms)
{
    std::vector<CdbColumn> cols;
    int tw = 0;
    std::string why;
    ASSERT_TRUE(cdb_parse_column_formats("%12.4f%5d%5s", cols, tw, why));
    // The written form does not follow the column's four decimals; with them 1e-6 would be stored
    // as 0.0000 and lost. Trailing zeros are dropped, but one decimal stays, so 3 is written as
    // "3.0" and one million-th as "1.0e-06". Compare cdb_cell_display, which pads to the column
    // width for the screen.
    struct Case {
        double v;
        const char* text;
    } reals[] = {{2.5, "2.5"}, {3.0, "3.0"}, {0.0, "0.0"}, {1.25e7, "1.25e+07"}, {-0.125, "-0.125"},
                 {99999.5, "99999.5"}, {1e-6, "1.0e-06"}, {1e200, "1.0e+200"}};
    for (const auto& c : reals) {
        CdbCell cell;
        cell.real = c.v;
        EXPECT_EQ(cdb_cell_text(cols[0], cell), c.text) << c.v;
    }
    CdbCell i;
    i.integer = -42;
    EXPECT_EQ(cdb_cell_text(cols[1], i), "-42");
}

TEST(CdbWrite, WriteThenReadGivesTheSameFileAndChecksum)
{
    TempFolder tmp;
    CdbDatabase db;
    ASSERT_EQ(read_from(db, kSample), 0);
    // The checksum taken on loading covers the text as it would be written, not the bytes that
    // were read: the sample says cdb0 and is written as cdb2, yet the sums agree. Without this a
    // freshly opened file would count as changed.
    const std::uint16_t loaded = db.loaded_checksum;
    EXPECT_FALSE(cdb_changed(db));
    const std::string first = tmp.file("first.cdb");
    ASSERT_EQ(cdb_write_file(db, first), 0);
    EXPECT_EQ(db.checksum, loaded);
    CdbDatabase again;
    CdbReadFault fault;
    ASSERT_EQ(cdb_read_file(again, first, nullptr, fault), 0);
    EXPECT_EQ(again.loaded_checksum, loaded);
    const std::string second = tmp.file("second.cdb");
    ASSERT_EQ(cdb_write_file(again, second), 0);
    // The second generation must equal the first, so that opening and saving a file repeatedly
    // does not alter it.
    EXPECT_EQ(slurp(first), slurp(second));
    // The sample as written: CR LF line ends, h before the hidden column's format, t kept.
    EXPECT_EQ(slurp(first),
              "|;lb.k.2cdb2%10s%12.4f%h5d%8.2tf\r\n"
              "1.5;small|2.5;large\r\n"
              "cb|s1||s3||||||||the title\r\n"
              "Name|Value|Count|Size\r\n"
              "alpha|1.25|3|1.5\r\n"
              "beta|2.0|4|2.5\r\n");
    // The checksum covers what is written with one newline per line.
    std::string lf = slurp(first);
    // Dropping the CRs from the file's bytes turns them back into the form the checksum is
    // computed over.
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    EXPECT_EQ(crc16_text(0, lf), loaded);
}

TEST(CdbWrite, ValueListsStartingWithTheDelimiterAreWrittenAsRead)
{
    // This text is already in its written form, so it can be compared as a whole: CR LF line ends,
    // a shown row count equal to the one row, and all eleven delimiters of the callback, slots and
    // title line.
    const std::string text = ",;......cdb1%5ts%5d\r\n,,a;x,b\r\n,,,,,,,,,,,\r\nL,N\r\na,1\r\n";
    CdbDatabase db;
    ASSERT_EQ(read_from(db, text), 0);
    // The empty fields at the front are left out of the entries but kept in the stored line.
    // Rebuilding the line from the entries would lose the two leading commas.
    EXPECT_EQ(cdb_value_list_entries(db, 0), (std::vector<std::string>{"a;x", "b"}));
    std::uint16_t sum = 0;
    EXPECT_EQ(cdb_written_text(db, sum), text);
}

TEST(CdbWrite, ChangeDetectionFollowsTheWrittenText)
{
    CdbDatabase db;
    ASSERT_EQ(read_from(db, kSample), 0);
    db.rows[0].cells[1].real = 1.25 + 1e-15;  // below the written precision
    EXPECT_FALSE(cdb_changed(db));
    db.rows[0].cells[1].real = 1.5;
    EXPECT_TRUE(cdb_changed(db));
    // Putting the old value back makes the database unchanged again, because the answer comes from
    // comparing checksums of the written text and not from a flag that an edit sets.
    db.rows[0].cells[1].real = 1.25;
    EXPECT_FALSE(cdb_changed(db));
    db.title = "new";
    EXPECT_TRUE(cdb_changed(db));
}

TEST(CdbWrite, LinesLongerThan4096CharactersSurviveARoundTrip)
{
    // Sixty columns of 100 characters with 59 commas make a row of 6059 characters, well past a
    // 4096-character line buffer.
    TempFolder tmp;
    std::string text = ",;......cdb0";
    for (int j = 0; j < 60; ++j) text += "%-100.100s";
    // The first newline ends the header; the second is an empty callback, slots and title line,
    // which has to be there before the titles.
    text += "\n\n";
    for (int j = 0; j < 60; ++j) text += (j ? "," : "") + std::string("T") + std::to_string(j);
    text += "\n";
    std::string row;
    for (int j = 0; j < 60; ++j) row += (j ? "," : "") + std::string(100, static_cast<char>('a' + j % 26));
    ASSERT_GT(row.size(), 6000u);
    text += row + "\n";
    CdbDatabase db;
    ASSERT_EQ(read_from(db, text), 0);
    ASSERT_EQ(cdb_write_file(db, tmp.file("long.cdb")), 0);
    const std::string written = slurp(tmp.file("long.cdb"));
    // Searching for the row together with its line end shows that it was neither cut nor split
    // over two lines.
    EXPECT_NE(written.find(row + "\r\n"), std::string::npos);
    CdbDatabase back;
    CdbReadFault fault;
    ASSERT_EQ(cdb_read_file(back, tmp.file("long.cdb"), nullptr, fault), 0);
    // Column 59 was filled with letter 59 % 26 = 7, an h. The last column is the one that a cut
    // line would lose first.
    EXPECT_EQ(back.rows[0].cells[59].text, std::string(100, static_cast<char>('a' + 59 % 26)));
    EXPECT_EQ(back.column_count(), 60);
    // A header of 703 columns is longer than 4095 characters and is read whole; untitled
    // columns past ZZ are named by three letters.
    std::string wide = ",;......cdb0";
    // Twelve characters up to the row count plus 703 formats of 6 make 4230 characters.
    for (int j = 0; j < 703; ++j) wide += "%-3.3s";
    ASSERT_GT(wide.size(), 4095u);
    // The three newlines end the header, the empty slots line and the empty titles line, so the
    // titles come from cdb_column_letters. The db still holds the 60 columns from above, and a
    // successful read replaces them.
    ASSERT_EQ(read_from(db, wide + "\n\n\n"), 0);
    ASSERT_EQ(db.column_count(), 703);
    EXPECT_EQ(db.columns[701].title, "ZZ");
    EXPECT_EQ(db.columns[702].title, "AAA");
    ASSERT_EQ(cdb_write_file(db, tmp.file("wide.cdb")), 0);
    // Index 11 is the shown row count in the header: the eight characters in front of "cdb" and
    // "cdb" itself fill 0 to 10.
    wide[11] = '1';  // the one empty row is shown
    EXPECT_EQ(slurp(tmp.file("wide.cdb")).substr(0, wide.size() + 2), wide + "\r\n");
}

TEST(CdbWrite, AFailedWriteLeavesTheOldFileAndReportsIt)
{
    TempFolder tmp;
    CdbDatabase db;
    ASSERT_EQ(read_from(db, kSample), 0);
    // The folder does not exist, so nothing can be created in it.
    EXPECT_EQ(cdb_write_file(db, tmp.file("missing/folder.cdb")), kCdbMsgCannotWrite);
    const std::string path = tmp.file("keep.cdb");
    spit(path, "old bytes");
    // A directory that already has the target's name makes the write fail although the folder
    // around it can be written to. This is the case in which a temporary file could stay behind.
    ASSERT_EQ(::mkdir(tmp.file("blocker.cdb").c_str(), 0755), 0);
    EXPECT_EQ(cdb_write_file(db, tmp.file("blocker.cdb")), kCdbMsgCannotWrite);
    EXPECT_EQ(slurp(path), "old bytes");
    // No temporary file is left behind.
    std::string listing;
    // Into a pipe ls prints one name per line in sorted order, so a leftover with an ordinary name
    // would show up as an extra line.
    FILE* p = ::popen(("ls " + tmp.path).c_str(), "r");
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) listing += buf;
    ::pclose(p);
    EXPECT_EQ(listing, "blocker.cdb\nkeep.cdb\n");
}

int answer_comma_titles(char& d, bool& t)
{
    d = ',';
    t = true;
    return 0;
}
int answer_comma_no_titles(char& d, bool& t)
{
    d = ',';
    t = false;
    return 0;
}
// A negative return cancels the import; neither answer is set.
int answer_cancel(char&, bool&) { return -1; }

TEST(CdbImport, DelimitedTextGivesTextColumnsAndRows)
{
    // One import with its answers and the expected result. One-character fields still give columns
    // 3 wide, the least width an import assigns here. When the first line is taken as titles it is
    // not stored as a row; otherwise the columns get letters and that line is the first row.
    struct Case {
        const char* text;
        CdbImportQuestions ask;
        std::vector<int> widths;
        std::vector<std::string> titles;
        std::vector<std::string> first_row;
        int rows;
    } cases[] = {
        {"x,y\n1,2\n", answer_comma_titles, {3, 3}, {"x", "y"}, {"1", "2"}, 1},
        {"x,y\n1,2\n", answer_comma_no_titles, {3, 3}, {"A", "B"}, {"x", "y"}, 2},
        // A first line of one character is skipped.
        {"#\nab,c\n", answer_comma_no_titles, {3, 3}, {"A", "B"}, {"ab", "c"}, 1},
        // Widths: the longest trimmed field; on the first line also its untrimmed length.
        {"  name  ,v\nalphabet , 12345 \n", answer_comma_titles, {8, 5}, {"  name  ", "v"}, {"alphabet", "12345"}, 1},
        // Lines of different field counts: the longest gives the columns.
        {"ab\nb,c,d\n", answer_comma_no_titles, {3, 3, 3}, {"A", "B", "C"}, {"ab", "", ""}, 2},
        {"\n\n", answer_comma_no_titles, {3}, {"A"}, {""}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CdbDatabase db;
        CdbReadFault fault;
        ASSERT_EQ(cdb_read_text(db, c.text, "/x/list.txt", c.ask, fault), 0) << fault.reason;
        ASSERT_EQ(db.column_count(), static_cast<int>(c.widths.size()));
        // Imported columns are text whatever they contain, so "1" and "12345" stay as they were
        // typed.
        for (std::size_t j = 0; j < c.widths.size(); ++j) {
            EXPECT_EQ(db.columns[j].type, kCdbText);
            EXPECT_EQ(db.columns[j].width, c.widths[j]);
            EXPECT_EQ(db.columns[j].title, c.titles[j]);
            EXPECT_EQ(db.rows[0].cells[j].text, c.first_row[j]);
        }
        EXPECT_EQ(db.stored_rows(), c.rows);
        EXPECT_TRUE(db.option_lines && db.option_buttons);
        EXPECT_FALSE(db.option_callback || db.option_keep || db.option_no_ask);
        // The path changes to the extension cdb on import, so a later save does not go over the
        // text file that was read.
        EXPECT_EQ(db.path, "/x/list.cdb");
    }
}

int answer_semicolon(char& d, bool& t)
{
    d = ';';
    t = true;
    return 0;
}
int answer_bar(char& d, bool& t)
{
    d = '|';
    t = true;
    return 0;
}

TEST(CdbImport, WhatAnImportWritesReadsBackToTheSameText)
{
    // Whatever delimiter was answered, the written header must read back: its sub-separator
    // cannot be the delimiter.
    struct Case {
        // The semicolon is the usual sub-separator, and the comma takes its place when the
        // semicolon was answered as the delimiter. The header reader refuses some characters in
        // these positions, so a bad choice would only show when the saved file is opened again.
        const char* text;
        CdbImportQuestions ask;
        char sub_separator;
    } cases[] = {
        {"x,y\n1,2\n", answer_comma_titles, ';'},
        {"x;y\n1;2\na;b c\n", answer_semicolon, ','},
        {"x|y\n1|2\n", answer_bar, ';'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CdbDatabase db;
        CdbReadFault fault;
        ASSERT_EQ(cdb_read_text(db, c.text, "/x/list.txt", c.ask, fault), 0) << fault.reason;
        EXPECT_EQ(db.sub_separator, c.sub_separator);
        std::uint16_t sum = 0;
        const std::string written = cdb_written_text(db, sum);
        // An import sets the loaded checksum as well, so right after it the database counts as
        // unchanged.
        EXPECT_EQ(sum, db.loaded_checksum);
        CdbDatabase again;
        // Passing no question callback makes the read depend on the header alone: if the written
        // header were not recognised, this would be a fault and not a second import.
        ASSERT_EQ(cdb_read_text(again, written, "/x/list.cdb", nullptr, fault), 0) << fault.reason << "\n" << written;
        std::uint16_t sum2 = 0;
        EXPECT_EQ(cdb_written_text(again, sum2), written);
        ASSERT_EQ(again.stored_rows(), db.stored_rows());
        for (int r = 0; r < db.stored_rows(); ++r)
            for (int j = 0; j < db.column_count(); ++j)
                EXPECT_EQ(again.rows[r].cells[j].text, db.rows[r].cells[j].text);
    }
}

TEST(CdbImport, ARejectedImportKeepsWhatWasOpen)
{
    CdbDatabase db;
    ASSERT_EQ(read_from(db, kSample), 0);
    CdbReadFault fault;
    // A cancelled import returns its own code directly. Other failures return kCdbMsgShown and put
    // the particular message into the fault.
    EXPECT_EQ(cdb_read_text(db, "a,b\n", "/x/t.txt", answer_cancel, fault), kCdbMsgCancelled);
    const std::string long_field = "ok\n" + std::string(74, 'z') + "\n";
    EXPECT_EQ(cdb_read_text(db, long_field, "/x/t.txt", answer_comma_titles, fault), kCdbMsgShown);
    EXPECT_EQ(fault.message, kCdbMsgFieldTooLong);
    EXPECT_EQ(fault.line, 2);
    // Title and path still belong to the sample: a failed read must not leave a mixture of the old
    // and the new database.
    EXPECT_EQ(db.title, "the title");
    EXPECT_EQ(db.path, "/x/data.cdb");
}

TEST(CdbRead, TheSavedNameTakesTheExtensionCdbInTheSameFolder)
{
    // Only the part after the last dot of the file name is replaced, so a.b.csv becomes a.b.cdb. A
    // dot in a folder name does not count, and a name without an extension gets one.
    struct Case {
        const char* path;
        const char* saved;
    } cases[] = {{"/d/names.txt", "/d/names.cdb"}, {"/d/names", "/d/names.cdb"}, {"/d.v/names", "/d.v/names.cdb"},
                 {"/d/a.b.csv", "/d/a.b.cdb"}, {"/d/x.cdb", "/d/x.cdb"}};
    for (const auto& c : cases) {
        CdbDatabase db;
        CdbReadFault fault;
        // Text without a header is imported even from a path that ends in .cdb, because a question
        // callback is given.
        ASSERT_EQ(cdb_read_text(db, "a,b\n", c.path, answer_comma_no_titles, fault), 0);
        EXPECT_EQ(db.path, c.saved);
    }
}

TEST(CdbRead, DamagedFilesAreNamedWithTheirLineAndLeaveTheDatabase)
{
    struct Case {
        const char* text;
        int message;
        int line;
        const char* reason;  // part of it
    } cases[] = {
        {"", kCdbMsgCannotOpen, 0, ""},
        {"|;......cdb0%5s\n", kCdbMsgReadFault, 2, "ends before its titles line"},
        {"|;......cdb0%5ts\nlist\n", kCdbMsgReadFault, 3, "ends before its titles line"},
        {"|;......cdb0%5s\nslot\n", kCdbMsgReadFault, 3, "ends before its titles line"},
        {"|;......cdb99999999999%5s\n\nT\n", kCdbMsgReadFault, 1, "shown rows"},
        {"|;......cdb0%999s\n\nT\n", kCdbMsgReadFault, 1, "wider"},
        {"|;......cdb0%5.99999999999f\n\nT\n", kCdbMsgReadFault, 1, "cannot be read"},
        {"|;.....9cdb0%5s\n\nT\n", kCdbMsgReadFault, 1, "key column"},
        {"|;.....\x01" "cdb0%5s\n\nT\n", kCdbMsgReadFault, 1, "key column"},
        {"|;......cdb0%5f\n\nT\n1\ninf\n", kCdbMsgReadFault, 5, "not a finite number"},
        {"|;......cdb0%5f\n\nT\n1e999\n", kCdbMsgReadFault, 4, "not a finite number"},
        {"%;......cdb0%5s\n\nT\n", kCdbMsgReadFault, 1, "delimiter"},
        {"1;......cdb0%5s\n\nT\n", kCdbMsgReadFault, 1, "delimiter"},
        {"|%......cdb0%5s\n\nT\n", kCdbMsgReadFault, 1, "sub-separator"},
        {"not a database\n", kCdbMsgReadFault, 1, "no database header"},  // and no import questions
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CdbDatabase db;
        // Each case starts from a fresh, valid database, so the checks on path and row count show
        // that the failed read changed nothing.
        ASSERT_EQ(read_from(db, kSample), 0);
        CdbReadFault fault;
        const int rc = cdb_read_text(db, c.text, "/x/bad.cdb", nullptr, fault);
        EXPECT_EQ(rc, kCdbMsgShown);
        EXPECT_EQ(fault.message, c.message);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << fault.reason;
        EXPECT_EQ(db.path, "/x/data.cdb");
        EXPECT_EQ(db.stored_rows(), 2);
        // Only faults with a line have the "path, line n: reason" form that is compared here.
        if (c.line > 0) {
            EXPECT_EQ(cdb_fault_text(fault, "/x/bad.cdb"),
                      "/x/bad.cdb, line " + std::to_string(c.line) + ": " + fault.reason);
        }
    }
    // A missing value-list line gives an empty list, not a failure; a short file is named.
    CdbDatabase db;
    CdbReadFault fault;
    EXPECT_EQ(cdb_read_file(db, "/nonexistent/folder/x.cdb", nullptr, fault), kCdbMsgShown);
    EXPECT_EQ(fault.message, kCdbMsgCannotOpen);
}

TEST(CdbRead, ShownRowsAboveTheStoredRowsAreHeldToThem)
{
    CdbDatabase db;
    ASSERT_EQ(read_from(db, "|;......cdb9%5d\n\nN\n1\n2\n"), 0);
    EXPECT_EQ(db.shown_rows, 2);
    // A count below the stored rows is kept: both rows are stored, but one is shown.
    ASSERT_EQ(read_from(db, "|;......cdb1%5d\n\nN\n1\n2\n"), 0);
    EXPECT_EQ(db.shown_rows, 1);
    // No row at all gives one empty row.
    ASSERT_EQ(read_from(db, "|;......cdb0%5d\n\nN\n"), 0);
    EXPECT_EQ(db.stored_rows(), 1);
    EXPECT_EQ(db.shown_rows, 1);
}

TEST(CdbRows, ColumnInsertDeleteAndRetypeMoveTheCells)
{
    CdbDatabase db;
    ASSERT_EQ(read_from(db, "|;......cdb0%5d%5d%5d\n\nA|B|C\n1|2|3\n4|5|6\n"), 0);
    // Reads the integers of the rows anew at each call, since it holds the database by reference.
    auto values = [&]() {
        std::vector<std::vector<int>> v;
        for (auto& r : db.rows) {
            v.emplace_back();
            for (auto& c : r.cells) v.back().push_back(c.integer);
        }
        return v;
    };
    ASSERT_EQ(cdb_resize_rows(db, 4, 0), 0);  // a column after column 0
    // The new column is at index 1, its cells are 0, and the cells right of it move up by one in
    // each row.
    EXPECT_EQ(values(), (std::vector<std::vector<int>>{{1, 0, 2, 3}, {4, 0, 5, 6}}));
    ASSERT_EQ(cdb_resize_rows(db, 4, -1), 0);  // before column 0
    EXPECT_EQ(values(), (std::vector<std::vector<int>>{{0, 1, 0, 2, 3}, {0, 4, 0, 5, 6}}));
    // Deleting column 2 and then column 0 takes out the two inserted columns. The higher index
    // goes first, so the lower one is still right for the second call.
    ASSERT_EQ(cdb_resize_rows(db, 5, 2), 0);
    ASSERT_EQ(cdb_resize_rows(db, 5, 0), 0);
    EXPECT_EQ(values(), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}}));
    ASSERT_EQ(cdb_resize_rows(db, 6, 1), 0);
    // A retyped column keeps its place but its cells start from 0 again; the neighbours are
    // untouched.
    EXPECT_EQ(values(), (std::vector<std::vector<int>>{{1, 0, 3}, {4, 0, 6}}));
    const int capacity = db.row_capacity;
    ASSERT_EQ(cdb_resize_rows(db, 2, 0), 0);
    // Room for rows grows in steps of 100.
    EXPECT_EQ(db.row_capacity, capacity + 100);
    ASSERT_EQ(cdb_resize_rows(db, 1, 0), 0);
    // This call drops the rows and returns the capacity to a single step of 100, whatever it had
    // grown to.
    EXPECT_EQ(db.stored_rows(), 0);
    EXPECT_EQ(db.row_capacity, 100);
}

TEST(CdbSort, EqualKeysKeepTheirOrder)
{
    CdbDatabase db;
    ASSERT_EQ(read_from(db, ",;......cdb0%5s%5d\n\nK,N\nb,1\na,2\nB,3\na,4\n"), 0);
    // The two flags are descending and case-sensitive, in this order. With case folded, b and B
    // are equal, so 1 stays ahead of 3 and 2 ahead of 4.
    cdb_sort_rows(db, 0, false, false);
    std::vector<int> got;
    for (auto& r : db.rows) got.push_back(r.cells[1].integer);
    EXPECT_EQ(got, (std::vector<int>{2, 4, 1, 3}));
    cdb_sort_rows(db, 0, true, false);
    got.clear();
    for (auto& r : db.rows) got.push_back(r.cells[1].integer);
    // Descending turns the groups round but not the rows within them: b and B are still 1, 3 and
    // not 3, 1. Reversing an ascending result would fail here.
    EXPECT_EQ(got, (std::vector<int>{1, 3, 2, 4}));
    // Case-sensitive: "B" (0x42) before "a" and "b".
    cdb_sort_rows(db, 0, false, true);
    got.clear();
    for (auto& r : db.rows) got.push_back(r.cells[1].integer);
    // This sort starts from the order the last one left, 1, 3, 2, 4. B comes first, the two a rows
    // keep 2 before 4, and b is last.
    EXPECT_EQ(got, (std::vector<int>{3, 2, 4, 1}));
}

TEST(CdbSort, SeveralKeysAgreeWithAnIndependentSort)
{
    // Sorting by the minor key, then the major one, is a sort by (major, minor) when each pass is
    // stable. The reference is a plain sort over (major, minor, original position).
    std::mt19937 rng(7);
    std::string text = ",;......cdb0%6s%8.3f%5d%5d\n\nName,Value,Group,Id\n";
    const char* names[] = {"pear", "Apple", "apple", "fig", "Fig", "kiwi"};
    // A row of the reference. Its id is the original position, which is also stored in the Id
    // column, so the final order can be compared by id alone.
    struct Ref {
        std::string name;
        double value;
        int group, id;
    };
    std::vector<Ref> ref;
    for (int i = 0; i < 300; ++i) {
        // The values are quarters from 0 to 1.5, which two decimals write exactly, so the database
        // reads back the same numbers. With case folded there are 4 names, 7 values and 4 groups,
        // or 112 combinations for 300 rows, so ties are certain.
        Ref r{names[rng() % 6], static_cast<double>(rng() % 7) / 4.0, static_cast<int>(rng() % 4), i};
        ref.push_back(r);
        char line[96];
        std::snprintf(line, sizeof line, "%s,%.2f,%d,%d\n", r.name.c_str(), r.value, r.group, r.id);
        text += line;
    }
    CdbDatabase db;
    ASSERT_EQ(read_from(db, text), 0);
    ASSERT_EQ(db.stored_rows(), 300);
    cdb_sort_rows(db, 1, true, false);   // minor: value, descending
    cdb_sort_rows(db, 0, false, false);  // middle: name, ascending, case folded
    cdb_sort_rows(db, 2, false, false);  // major: group
    // Folds case as the sort does. The cast to unsigned char is needed because std::tolower is
    // undefined for negative values.
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // The negated value gives the descending order. The id as the last key makes every tuple
    // different, so std::sort, which is not stable, can give only one result.
    std::sort(ref.begin(), ref.end(), [&](const Ref& a, const Ref& b) {
        return std::make_tuple(a.group, lower(a.name), -a.value, a.id) <
               std::make_tuple(b.group, lower(b.name), -b.value, b.id);
    });
    for (int i = 0; i < 300; ++i) ASSERT_EQ(db.rows[static_cast<std::size_t>(i)].cells[3].integer, ref[static_cast<std::size_t>(i)].id) << i;
}

TEST(CdbSort, OnlyTheShownRowsMove)
{
    CdbDatabase db;
    ASSERT_EQ(read_from(db, ",;......cdb3%5d\n\nN\n3\n2\n1\n0\n-1\n"), 0);
    cdb_sort_rows(db, 0, false, false);
    std::vector<int> got;
    for (auto& r : db.rows) got.push_back(r.cells[0].integer);
    // The header shows three of the five rows. Had the hidden rows taken part, -1 and 0 would have
    // come to the front.
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 0, -1}));
}

}  // namespace
}  // namespace vr
