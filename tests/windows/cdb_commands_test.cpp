// The database commands, its sheet's events, the callback's trust rule, closing with a backup and
// the run-time lists, on small databases in a temporary folder.
#include "framework/windows/cdb_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"
#include "framework/windows/sliders.h"

namespace vr {
namespace {

// Binary mode keeps the "\r\n" line ends, since several tests compare files byte for byte. A file
// that cannot be opened reads as an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the next line opens the file. An existing file is replaced.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What the fakes of the dialogs answer and what they were asked.
struct Answers {
    // Used from the front, one per question. When none is left the fake answers -9999, so an
    // unexpected question acts as a cancel.
    std::deque<int> yes_no;             // 1, 0 or -9999
    std::deque<std::string> dialog;     // paths; empty: cancel
    std::deque<std::string> asked;      // texts for ask(); "" cancels
    std::vector<int> questions;         // the messages asked
    std::vector<std::string> commands;  // what the sheet ran
};
// The fakes are plain functions that know nothing of the fixture, so they reach the running test's
// script through this pointer. It is set in SetUp and null again after TearDown.
Answers* answers = nullptr;

// The message is recorded before the answer is looked up, so a test can count questions even when
// they end in a cancel.
int fake_yes_no(int message, const char*)
{
    answers->questions.push_back(message);
    if (answers->yes_no.empty()) return -9999;
    const int a = answers->yes_no.front();
    answers->yes_no.pop_front();
    return a;
}
int fake_ok_cancel(int message, const char*)
{
    answers->questions.push_back(message);
    return 0;
}
// An empty path is taken off the queue as it cancels, so the next call gets the next answer. On a
// cancel the caller's path stays as it was.
int fake_dialog(bool, std::string& path)
{
    if (answers->dialog.empty() || answers->dialog.front().empty()) {
        if (!answers->dialog.empty()) answers->dialog.pop_front();
        return -9999;
    }
    path = answers->dialog.front();
    answers->dialog.pop_front();
    return 0;
}
// Outlives fake_ask because a text cell points into it after the call. The next answer overwrites
// it.
char ask_text[256];
// Turns the scripted text into the cell a user's input would give: "2" becomes the integer 2,
// while "2x" stays text because strtol stops before its end. An empty answer is not taken off the
// queue, so it goes on cancelling.
int fake_ask(int, ArgumentCell& cell)
{
    if (answers->asked.empty() || answers->asked.front().empty()) return -9999;
    std::snprintf(ask_text, sizeof ask_text, "%s", answers->asked.front().c_str());
    answers->asked.pop_front();
    char* end = nullptr;
    const long v = std::strtol(ask_text, &end, 10);
    if (*ask_text && end && *end == 0) {
        cell.type = kTypeInt;
        cell.value.i = static_cast<int>(v);
        cell.length = 0;
    } else {
        cell.type = kTypeChar;
        cell.value.p = ask_text;
        // The length counts the terminating zero, as it does for the text cells the tests build.
        cell.length = static_cast<std::int16_t>(std::strlen(ask_text) + 1);
    }
    return 0;
}
int fake_run(const char* text)
{
    answers->commands.push_back(text);
    return 0;
}
// Knows two names and no others, so the callback test can tell a well-formed name from the name of
// a function.
bool fake_is_function(const char* name) { return std::strcmp(name, "cb") == 0 || std::strcmp(name, "dbcb_default") == 0; }

// The first line holds one format per column, the third the titles. Secret is hidden by the h in
// its format and Id is protected by the k, so there are five stored columns but four visible ones;
// many expected results below rest on that difference.
const char* kFruit =
    ",;lb....cdb0%-8.8s%8.2f%5d%h6s%k4d\r\n"
    "\r\n"
    "Name,Price,Qty,Secret,Id\r\n"
    "pear,1.5,3,s1,1\r\n"
    "apple,0.75,10,s2,2\r\n"
    "fig,2.25,1,s3,3\r\n"
    "plum,0.5,7,s4,4\r\n"
    "lime,0.3,9,s5,5\r\n";

// Gives each test its own folder with a fresh fruit.cdb and puts the global database, sheet and
// hooks into a known state. The tests then drive the commands through run() and the sheet through
// cdb_action().
class CdbCommands : public ::testing::Test {
protected:
    Answers a;
    CdbHooks saved;
    std::string folder;
    std::string path;

    void SetUp() override
    {
        answers = &a;
        saved = cdb_hooks;
        // The initialisers go by position, so their order must match the members of CdbHooks. The
        // previous hooks are in saved and return in TearDown.
        cdb_hooks = {fake_ask, fake_yes_no, fake_ok_cancel, fake_dialog, fake_run, fake_is_function};
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/cdb_commands_XXXXXX";
        folder = ::mkdtemp(name);
        cdb_reset();
        // Set after the reset, as in the tests that reset midway, so that relative database names
        // resolve inside the temporary folder.
        cdb_sheet.database_folder = folder;
        clear_state_bits();
        path = folder + "/fruit.cdb";
        spit(path, kFruit);
    }
    void TearDown() override
    {
        cdb_reset();
        cdb_hooks = saved;
        // Cleared after the reset and the return of the real hooks, because the fakes use the
        // pointer without testing it.
        answers = nullptr;
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Runs command row with the argument cells.
    int run(int row, std::vector<ArgumentCell*> cells)
    {
        // The command takes its row and arguments from globals. The cells are passed by address,
        // so whatever the command writes lands in the caller's own cells.
        current_command = row;
        arg_vector = cells.data();
        arg_count = static_cast<int>(cells.size());
        const int rc = cdb_command();
        // The vector dies when this function returns, so no pointer to its storage may stay in the
        // global.
        arg_vector = nullptr;
        arg_count = 0;
        return rc;
    }
    static ArgumentCell int_cell(int v)
    {
        ArgumentCell c;
        c.type = kTypeInt;
        c.value.i = v;
        return c;
    }
    static ArgumentCell real_cell(double v)
    {
        ArgumentCell c;
        c.type = kTypeReal;
        c.value.r = v;
        return c;
    }
    // The cell refers to the caller's buffer without copying it, so the buffer must live as long
    // as the cell. The room includes the terminating zero.
    static ArgumentCell text_cell(char* buffer, int room)
    {
        ArgumentCell c;
        c.type = kTypeChar;
        c.value.p = buffer;
        c.length = static_cast<std::int16_t>(room);
        return c;
    }
    // Opens through command 229 and not by a direct read, so the question about unsaved changes
    // and the name rules apply as well. The path is copied because the cell needs a writable,
    // zero-terminated buffer.
    int open(const std::string& p)
    {
        std::vector<char> buf(p.begin(), p.end());
        buf.push_back(0);
        ArgumentCell name = text_cell(buf.data(), static_cast<int>(buf.size()));
        return run(229, {&name});
    }
    // Goes over all stored rows, also those past shown_rows, and takes the first stored column,
    // whichever that is after columns have been moved.
    std::vector<std::string> names()
    {
        std::vector<std::string> v;
        for (auto& r : cdb.rows) v.push_back(r.cells[0].text);
        return v;
    }
};

TEST_F(CdbCommands, CellsAreReadAndWrittenByRowAndColumnReference)
{
    ASSERT_EQ(open(path), 0);
    struct Case {
        int row;      // command row
        // A positive reference counts visible columns, so 4 means Id; a negative one counts stored
        // columns, so -4 is the hidden Secret and -5 is Id. The smallest int is tried too because
        // it has no positive counterpart to convert to.
        int r, col;   // 1-based row, column reference
        int expect;   // result
    } cases[] = {
        {207, 2, 2, 0},     // Price of apple
        {208, 2, 3, 0},     // Qty
        {208, 2, 2, -262},  // a real column read as integer
        {207, 0, 2, -272},  // row 0
        {207, 6, 2, -272},  // past the stored rows
        {207, 1, 0, -272},  // no column
        {207, 1, 5, -272},  // only four visible columns
        {207, 1, -2147483647 - 1, -272},
        {208, 3, -5, 0},    // the fifth column counting the hidden one: Id
        {209, 1, -4, 0},    // the hidden column by its index
        {214, 1, -5, -287}, // Id has keep set
        {214, 1, 3, 0},
        {213, 1, 3, -262},  // a real into an integer column
    };
    for (const auto& c : cases) {
        // Names the failing case by command and row: command 207 on row 2 shows as 20702.
        SCOPED_TRACE(c.row * 100 + c.r);
        char text[64] = {};
        // The cell's type follows the command, so the -262 cases come from the column: 208 brings
        // an integer cell to the real Price, and 213 brings a real one to the integer Qty.
        ArgumentCell value = c.row == 207 || c.row == 213 ? real_cell(8.5) : c.row == 209 ? text_cell(text, 64) : int_cell(42);
        ArgumentCell r = int_cell(c.r), col = int_cell(c.col);
        EXPECT_EQ(run(c.row, {&value, &r, &col}), c.expect);
        if (c.row == 207 && c.expect == 0) {
            EXPECT_DOUBLE_EQ(value.value.r, 0.75);
        }
        if (c.row == 208 && c.expect == 0) {
            // Two reads succeed here: column 3 of row 2 is apple's Qty, 10, and reference -5 of
            // row 3 is fig's Id, 3. Neither equals the 42 put in beforehand.
            EXPECT_EQ(value.value.i, c.col == 3 ? 10 : 3);
        }
        if (c.row == 209) {
            EXPECT_STREQ(text, "s1");
        }
    }
    // The accepted write of 42 reached pear's Qty, while the refused one left its Id at 1.
    EXPECT_EQ(cdb.rows[0].cells[2].integer, 42);
    EXPECT_EQ(cdb.rows[0].cells[4].integer, 1);
    // Texts are cut to the column width; one holding the delimiter is refused, so the file
    // still reads back as it was written.
    char t[] = "watermelon";
    ArgumentCell v = text_cell(t, sizeof t), r = int_cell(1), col = int_cell(1);
    EXPECT_EQ(run(215, {&v, &r, &col}), 0);
    // The format %-8.8s gives a width of 8, so the ten letters lose their last two.
    EXPECT_EQ(cdb.rows[0].cells[0].text, "watermel");
    char padded[] = "  fig     pie";
    ArgumentCell vp = text_cell(padded, sizeof padded);
    EXPECT_EQ(run(215, {&vp, &r, &col}), 0);
    // The first eight characters are "  fig   "; the blanks on both sides go, and "pie" lies
    // beyond the cut.
    EXPECT_EQ(cdb.rows[0].cells[0].text, "fig");
    char bad[] = "a,b";
    ArgumentCell vb = text_cell(bad, sizeof bad);
    EXPECT_EQ(run(215, {&vb, &r, &col}), kCdbMsgTextDoesNotFit);
    EXPECT_EQ(cdb.rows[0].cells[0].text, "fig");
    // With option k nothing may change.
    cdb.option_keep = true;
    ArgumentCell n = int_cell(5), qty = int_cell(3);
    // The same write to Qty succeeded above, so the refusal comes from the option alone, with the
    // code that a protected column gives.
    EXPECT_EQ(run(214, {&n, &r, &qty}), -287);
}

TEST_F(CdbCommands, TheKeyColumnMustBeOneOfTheColumns)
{
    ASSERT_EQ(open(path), 0);
    struct Case {
        // Here both signs count stored columns: 5 is accepted although four are visible, and 3 and
        // -3 both store index 2. A refused value leaves the key of the case before it, which is
        // why the last two still expect 4.
        int given, result, key;
    } cases[] = {{0, 0, 0}, {3, 0, 2}, {-3, 0, 2}, {5, 0, 4}, {6, -272, 4}, {-2147483647 - 1, -272, 4}};
    for (const auto& c : cases) {
        ArgumentCell k = int_cell(c.given);
        EXPECT_EQ(run(226, {&k}), c.result) << c.given;
        EXPECT_EQ(cdb.key_column, c.key) << c.given;
    }
    // The key column's digit is written in the header and read back.
    ASSERT_EQ(run(230, {}), 0);
    // The 4 is the zero-based index left by the last accepted case; it takes the place of the
    // fourth dot in kFruit's header.
    EXPECT_EQ(slurp(path).substr(0, 12), ",;lb...4cdb5");
}

TEST_F(CdbCommands, ArraysTakeTheShownRowsForCountZeroAndMustBeLargeEnough)
{
    ASSERT_EQ(open(path), 0);
    // Fewer than the five stored rows, so that a count of 0 can be seen to mean the shown rows and
    // not all of them.
    cdb.shown_rows = 3;
    std::vector<double> reals(6, -1.0);
    ArgumentCell arr;
    arr.type = kTypeReal;
    arr.value.p = reals.data();
    arr.length = 6;
    ArgumentCell count = int_cell(0), col = int_cell(2);
    ASSERT_EQ(run(210, {&arr, &count, &col}), 0);
    // Element 0 receives the number of rows and the values follow it. The last two elements keep
    // their -1, so nothing is written past the third value.
    EXPECT_EQ(reals, (std::vector<double>{3, 1.5, 0.75, 2.25, -1, -1}));
    arr.length = 3;  // room for the count and two values
    EXPECT_EQ(run(210, {&arr, &count, &col}), kCdbMsgArrayTooSmall);
    // Asks for six rows where five are stored. The length is raised to 10 so that the size of the
    // array cannot be the reason for the refusal.
    ArgumentCell five = int_cell(6);
    arr.length = 10;
    EXPECT_EQ(run(210, {&arr, &five, &col}), kCdbMsgNoSuchCell);
    // Texts: element 0 holds the count as text; the write-back sets the rows.
    char texts[4][9] = {"", "x", "y", "z"};
    ArgumentCell tarr;
    tarr.type = kTypeChar;
    tarr.value.p = texts;
    tarr.length = 4;
    // The distance between two texts in the array: eight characters for the column's width and the
    // terminating zero.
    tarr.second_dimension = 9;
    ArgumentCell three = int_cell(3), name = int_cell(1);
    ASSERT_EQ(run(218, {&tarr, &three, &name}), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"x", "y", "z", "plum", "lime"}));
    // Wiped so that the following read cannot pass on what the write left in the array.
    std::memset(texts, 0, sizeof texts);
    ASSERT_EQ(run(212, {&tarr, &three, &name}), 0);
    EXPECT_STREQ(texts[0], "3");
    EXPECT_STREQ(texts[2], "y");
}

TEST_F(CdbCommands, FindColumnIgnoresCaseAndFactsDescribeTheDatabase)
{
    ASSERT_EQ(open(path), 0);
    char want[] = "qTY";
    ArgumentCell title = text_cell(want, sizeof want);
    command_result = {};
    ASSERT_EQ(run(204, {&title}), 0);
    // The answer arrives in command_result, while the return code tells success. It is the
    // negative form, counting stored columns, so it would also fit a column behind a hidden one.
    EXPECT_EQ(command_result.value.i, -3);
    char a[64], b[64], c[256];
    ArgumentCell f[9];
    // Starts at -1 so that a fact the command fails to fill in cannot pass for a real value.
    for (int i = 0; i < 6; ++i) f[i] = int_cell(-1);
    f[6] = text_cell(a, 64);
    f[7] = text_cell(b, 64);
    f[8] = text_cell(c, 256);
    ASSERT_EQ(run(219, {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8]}), 0);
    // The file has five rows and five columns, so the numbers checked here are all 5, the hidden
    // column included.
    EXPECT_EQ(f[0].value.i, 5);
    EXPECT_EQ(f[1].value.i, 5);
    EXPECT_EQ(f[3].value.i, 5);
    EXPECT_STREQ(c, path.c_str());
    // Column facts of visible column 4 (Id, after the hidden Secret): the reference is lowered.
    ArgumentCell col = int_cell(4), w = int_cell(0), ty = int_cell(0), sh = int_cell(0), kp = int_cell(0);
    char t2[32], fm[32];
    ArgumentCell tt = text_cell(t2, 32), ff = text_cell(fm, 32);
    ASSERT_EQ(run(220, {&col, &w, &ty, &sh, &kp, &tt, &ff}), 0);
    // The first cell is input and output at once: 4 goes in and 3 comes back. A caller that wants
    // the same column again must set the cell anew.
    EXPECT_EQ(col.value.i, 3);
    EXPECT_EQ(w.value.i, 4);
    EXPECT_EQ(kp.value.i, 1);
    EXPECT_STREQ(t2, "Id");
    // The k of the file's %k4d is reported through its own cell, so the format comes back as a
    // plain printf format.
    EXPECT_STREQ(fm, "%4d");
}

TEST_F(CdbCommands, CloseWithBackupLeavesTheFilesAsEachAnswerSays)
{
    const std::string before = kFruit;
    struct Case {
        bool change;
        int answer;             // to -282; -1 not asked
        bool expect_loaded;
        bool expect_new_file;   // the file holds the changed database
        int expect;
    } cases[] = {
        {false, -1, false, false, 0},
        {true, 1, false, true, 0},
        {true, 0, false, false, 0},
        {true, -9999, true, false, -9999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Written again for each case because an earlier one may have saved "quince" into it.
        spit(path, before);
        ASSERT_EQ(open(path), 0);
        // Changes the cell directly, with no command to take note of it, so the close has to find
        // the difference from the contents.
        if (c.change) cdb.rows[0].cells[0].text = "quince";
        // Nothing is queued for the unchanged database; an unexpected question would be cancelled
        // and the result would no longer be 0.
        if (c.answer != -1) a.yes_no.push_back(c.answer);
        a.questions.clear();
        EXPECT_EQ(run(232, {}), c.expect);
        EXPECT_EQ(a.questions.size(), c.answer == -1 ? 0u : 1u);
        EXPECT_EQ(cdb.loaded, c.expect_loaded);
        const std::string now = slurp(path);
        if (c.expect_new_file) {
            EXPECT_NE(now.find("quince,"), std::string::npos);
        } else if (!c.change) {
            // Unchanged: written again as the writer writes it, the same rows and columns.
            EXPECT_NE(now.find("pear,1.5,3,s1,1\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(now, before);  // byte for byte as before the close
        }
        // No backup is left behind in any case.
        std::string listing;
        FILE* p = ::popen(("ls " + folder).c_str(), "r");
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) listing += buf;
        ::pclose(p);
        EXPECT_EQ(listing, "fruit.cdb\n");
        // The cancelled case leaves the changed database open, and opening the file again would
        // then ask about unsaved changes.
        cdb_reset();
        cdb_sheet.database_folder = folder;
    }
}

TEST_F(CdbCommands, CloseWhoseWriteFailsKeepsTheFileAndTheDatabase)
{
    ASSERT_EQ(open(path), 0);
    cdb.rows[0].cells[0].text = "quince";
    // The file's folder becomes unwritable in the only way that also holds for root: the
    // database's path names a folder, so the new file cannot replace it.
    const std::string blocked = folder + "/blocked.cdb";
    ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
    // With a file inside, the folder cannot be removed as an empty one to make way for the new
    // file.
    spit(blocked + "/inside", "x");
    cdb.path = blocked;
    // Two closes follow, each with one scripted dialog answer: this empty path cancels and is used
    // up, so the second close gets the real path.
    a.dialog.push_back("");  // the save-as dialog is cancelled
    EXPECT_EQ(run(232, {}), -9999);
    EXPECT_TRUE(cdb.loaded);
    // The database's path no longer names this file, so neither the failed write nor the cancel
    // may touch it.
    EXPECT_EQ(slurp(path), kFruit);
    EXPECT_EQ(slurp(blocked + "/inside"), "x");
    // Saved elsewhere through the dialog instead: then the database is freed.
    a.dialog.push_back(folder + "/elsewhere.cdb");
    EXPECT_EQ(run(232, {}), 0);
    EXPECT_FALSE(cdb.loaded);
    EXPECT_NE(slurp(folder + "/elsewhere.cdb").find("quince,"), std::string::npos);
}

TEST_F(CdbCommands, TheTemplateIsSavedAsAndItsNameIsRefused)
{
    spit(folder + "/_dbtemplate.cdb", kFruit);
    ASSERT_EQ(run(228, {}), 0);
    EXPECT_EQ(cdb.path, folder + "/_dbtemplate.cdb");
    // The name only ends in the template's name, yet it is refused as well.
    a.dialog.push_back(folder + "/x_dbtemplate.cdb");
    EXPECT_EQ(run(230, {}), 0);  // save ran save as, which refused the name
    // The result above is 0 in spite of the refusal, so the recorded message is what shows that it
    // happened. The path still names the template, and the next save therefore goes to the dialog
    // again.
    EXPECT_EQ(a.questions, (std::vector<int>{kCdbMsgTemplateName}));
    a.dialog.push_back(folder + "/mine.cdb");
    EXPECT_EQ(run(230, {}), 0);
    EXPECT_EQ(cdb.path, folder + "/mine.cdb");
    std::uint16_t sum = 0;
    // Compares the file with the text the writer produces for the database in memory. The checksum
    // is an output the call requires and is not looked at here.
    EXPECT_EQ(slurp(folder + "/mine.cdb"), cdb_written_text(cdb, sum));
    EXPECT_EQ(slurp(folder + "/_dbtemplate.cdb"), kFruit);
}

TEST_F(CdbCommands, OpeningAnotherDatabaseAsksAboutUnsavedChanges)
{
    const std::string other = folder + "/other.cdb";
    spit(other, ",;......cdb0%5d\r\n\r\nN\r\n1\r\n");
    ASSERT_EQ(open(path), 0);
    cdb.rows[0].cells[1].real = 9;
    // The cancel keeps the changed database open. The later answer 0 drops the change, which is
    // why fruit.cdb must still equal its original text.
    a.yes_no.push_back(-9999);
    EXPECT_EQ(open(other), -9999);
    EXPECT_EQ(cdb.path, path);
    a.yes_no.push_back(0);
    EXPECT_EQ(open(other), 0);
    EXPECT_EQ(cdb.path, other);
    EXPECT_EQ(slurp(path), kFruit);
    // A damaged file leaves the open database as it was.
    spit(folder + "/bad.cdb", ",;......cdb0%5d\r\n");
    EXPECT_EQ(open(folder + "/bad.cdb"), kCdbMsgShown);
    EXPECT_EQ(cdb.path, other);
    // Names: relative ones under the database folder, ".cdb" added; none may climb out.
    EXPECT_EQ(cdb_resolve_name("sub\\x"), folder + "/sub/x.cdb");
    // A name that already has an extension keeps it; ".cdb" goes only to names without one.
    EXPECT_EQ(cdb_resolve_name("a.txt"), folder + "/a.txt");
    EXPECT_EQ(cdb_resolve_name("/abs/y"), "/abs/y.cdb");
    EXPECT_EQ(cdb_resolve_name("../up"), "");
    // Goes down one level and up two, so it ends outside the folder although it does not begin
    // with "..". The empty result is the refusal.
    EXPECT_EQ(cdb_resolve_name("a/../../up"), "");
    EXPECT_EQ(open("../fruit"), kCdbMsgShown);
}

TEST_F(CdbCommands, TheCallbackRunsOnlyTheNameOfAFunction)
{
    ASSERT_EQ(open(path), 0);
    cdb.option_callback = true;
    struct Case {
        // The name becomes part of a command line that is run, so it must be a single function
        // name: "cb;quit" would otherwise carry a second command along.
        const char* name;
        const char* runs;  // empty: refused
    } cases[] = {
        {"cb", "cb(44,3,2)"},
        {"dbcb_default", "dbcb_default(44,3,2)"},
        {"cb;quit", ""},
        {"cb(1,2,3);cb", ""},
        {"print", ""},  // a name, but not a function's
        {"1cb", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cdb.callback_name = c.name;
        a.commands.clear();
        cdb_sheet.previous_row = 0;
        SheetEvent e;
        e.code = kSheetEventSelected;
        e.field = 100 + 1;  // the second visible column, row 3
        // Rows in events count from 0 and so do the columns above 100, while the callback gets
        // both counted from 1: field 101 and row 2 become column 2 and row 3.
        e.first_row = 2;
        char text[64] = {};
        e.text = text;
        e.text_size = 64;
        cdb_action(e);
        if (*c.runs) {
            EXPECT_EQ(a.commands, (std::vector<std::string>{c.runs}));
            // The event's buffer is filled with the selected cell's text, here fig's price, in
            // addition to the callback being run.
            EXPECT_STREQ(text, "2.25");
        } else {
            EXPECT_TRUE(a.commands.empty());
        }
    }
}

TEST_F(CdbCommands, SlotButtonsCallWithTheLastCellEvenWithoutOptionC)
{
    ASSERT_EQ(open(path), 0);
    cdb.callback_name = "cb";
    cdb.option_callback = false;
    SheetEvent pick;
    pick.code = kSheetEventPick;
    // The field of the button becomes the callback's first argument. Row and column are 0 as long
    // as no cell event has come before.
    pick.field = 31;
    cdb_action(pick);
    EXPECT_EQ(a.commands, (std::vector<std::string>{"cb(31,0,0)"}));
    // After a cell event on row 4 of the third visible column.
    SheetEvent cell;
    cell.code = kSheetEventSelected;
    cell.field = 102;
    cell.first_row = 3;
    cdb_action(cell);
    // Drops whatever the cell event may have run, so the next check sees the button's call alone.
    a.commands.clear();
    cdb_action(pick);
    EXPECT_EQ(a.commands, (std::vector<std::string>{"cb(31,4,3)"}));
    cdb.callback_name.clear();
    a.commands.clear();
    cdb_action(pick);
    EXPECT_TRUE(a.commands.empty());
}

TEST_F(CdbCommands, RowEventsHideShowInsertDeleteAndReverse)
{
    struct Case {
        // The row range counts from 0 and includes both ends. For code 1 the mode picks the side:
        // mode 0 puts the empty row before the first row of the range, mode 1 after the last, and
        // a range of two rows still gives one empty row.
        int code, first, last, mode;
        std::vector<std::string> order;
        // Hiding deletes nothing: code 24 on rows 1 to 2 moves apple and fig behind the others and
        // lowers the count from 5 to 3. Code 25 does the reverse, bringing the range to the front
        // and showing only that.
        int shown;
        int result;
    } cases[] = {
        {24, 1, 2, 0, {"pear", "plum", "lime", "apple", "fig"}, 3, 0},
        {25, 1, 2, 0, {"apple", "fig", "pear", "plum", "lime"}, 2, 0},
        {1, 1, 1, 0, {"pear", "", "apple", "fig", "plum", "lime"}, 6, 0},
        {1, 1, 2, 1, {"pear", "apple", "fig", "", "plum", "lime"}, 6, 0},
        {2, 1, 3, 0, {"pear", "lime"}, 2, 0},
        {2, 0, 4, 0, {"pear", "apple", "fig", "plum", "lime"}, 5, kCdbMsgLastRow},
        {12, 0, 3, 0, {"plum", "fig", "apple", "pear", "lime"}, 5, 0},
        {13, 0, 0, 0, {"apple", "fig", "plum", "lime"}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Done at the start of each round and not at its end, so the state after the last case,
        // with pear cut, is still there for the paste below.
        cdb_reset();
        cdb_sheet.database_folder = folder;
        ASSERT_EQ(open(path), 0);
        SheetEvent e;
        e.code = c.code;
        e.field = 40;
        e.first_row = c.first;
        e.last_row = c.last;
        e.mode = c.mode;
        EXPECT_EQ(cdb_action(e), c.result);
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(cdb.shown_rows, c.shown);
    }
    // Cut then paste before row 2 puts the row back in a new place.
    SheetEvent paste;
    paste.code = 15;
    paste.field = 40;
    // Counts from 0 in the list without pear, so the row goes in before plum.
    paste.first_row = 2;
    cdb_action(paste);
    EXPECT_EQ(names(), (std::vector<std::string>{"apple", "fig", "pear", "plum", "lime"}));
}

TEST_F(CdbCommands, ValuesOfAnotherTypeOrHoldingTheSubSeparatorAreRefused)
{
    // The second line gives the first column's value list: entries separated by commas, each a
    // value and its description joined by ";". A cell text holding ";" could not be told from such
    // a pair.
    spit(path, ",;......cdb0%-8.8ts%8.2f\r\nred;warm,blue;cold\r\n\r\nColour,V\r\nred,1\r\n");
    ASSERT_EQ(open(path), 0);
    struct Case {
        int field, type;
        const char* text;
        double real;
        int expect;
    } cases[] = {
        {100, kCellText, "a;b", 0, kCdbMsgSubSeparator},
        {100, kCellText, "blue", 0, 0},
        {101, kCellText, "x", 0, kCdbMsgWrongType},
        {101, kCellReal, "", 2.5, 0},
        {100, kCellReal, "", 7, 0},  // a number fits a text column as its text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SheetEvent e;
        e.code = kSheetEventValue;
        e.field = c.field;
        e.first_row = 0;
        e.value_type = c.type;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.text);
        e.text = buf;
        e.text_size = 64;
        e.real_value = c.real;
        EXPECT_EQ(cdb_action(e), c.expect);
    }
    // The cases run on one cell in turn, so the last one decides: the real 7 is kept as the text
    // "7.0".
    EXPECT_EQ(cdb.rows[0].cells[0].text, "7.0");
    EXPECT_DOUBLE_EQ(cdb.rows[0].cells[1].real, 2.5);
    // The value-list description of a cell.
    cdb.rows[0].cells[0].text = "blue";
    char out[32];
    ArgumentCell v = text_cell(out, 32), r = int_cell(1), col = int_cell(1);
    ASSERT_EQ(run(209, {&v, &r, &col}), 0);
    // With a value list, command 209 returns the description and not the stored "blue". A column
    // without a list gives its own text, as the "s1" in the first test.
    EXPECT_STREQ(out, "cold");
}

TEST_F(CdbCommands, ColumnMenuSortsCutsPastesAndRetypes)
{
    ASSERT_EQ(open(path), 0);
    // Unlike the references of the commands, the menu's current column is a zero-based index into
    // the stored columns.
    cdb_sheet.current_column = 0;
    ASSERT_EQ(cdb_column_menu_choice(78), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"apple", "fig", "lime", "pear", "plum"}));
    cdb_sheet.current_column = 2;
    ASSERT_EQ(cdb_column_menu_choice(79), 0);  // by Qty, descending
    EXPECT_EQ(names(), (std::vector<std::string>{"apple", "lime", "plum", "pear", "fig"}));
    // Cut Price, paste it before Name.
    cdb_sheet.current_column = 1;
    ASSERT_EQ(cdb_column_menu_choice(71), 0);
    ASSERT_EQ(cdb.column_count(), 4);
    // The cut takes the column out at once, so Qty moves up to index 1 and later indexes must
    // allow for it.
    EXPECT_EQ(cdb.columns[1].title, "Qty");
    cdb_sheet.current_column = 0;
    ASSERT_EQ(cdb_column_menu_choice(73), 0);
    EXPECT_EQ(cdb.columns[0].title, "Price");
    // The cut column brings its values along in the present row order: apple is first after the
    // sort by Qty, so its price 0.75 is too.
    EXPECT_DOUBLE_EQ(cdb.rows[0].cells[0].real, 0.75);
    EXPECT_EQ(cdb.rows[0].cells[1].text, "apple");
    // A text column whose first value is no number cannot become real; it keeps its values.
    cdb_sheet.current_column = 1;
    // The answer "2" reaches the menu as an integer and chooses the real type, as the successful
    // change further down shows.
    a.asked.push_back("2");
    EXPECT_EQ(cdb_column_menu_choice(83), kCdbMsgWrongType);
    EXPECT_EQ(cdb.columns[1].type, kCdbText);
    EXPECT_EQ(cdb.rows[0].cells[1].text, "apple");
    // Qty (integer) to real: the values are converted.
    cdb_sheet.current_column = 2;
    a.asked.push_back("2");
    ASSERT_EQ(cdb_column_menu_choice(83), 0);
    EXPECT_EQ(cdb.columns[2].type, kCdbReal);
    EXPECT_EQ(cdb.columns[2].width, 12);
    EXPECT_DOUBLE_EQ(cdb.rows[0].cells[2].real, 10.0);
    // The database still writes and reads back.
    ASSERT_EQ(cdb_write_file(cdb, folder + "/after.cdb"), 0);
    CdbDatabase back;
    CdbReadFault fault;
    ASSERT_EQ(cdb_read_file(back, folder + "/after.cdb", nullptr, fault), 0) << fault.reason;
    // The checksum of the file as read must equal the one of the database as written, which covers
    // all cells without comparing them one by one.
    EXPECT_EQ(back.loaded_checksum, cdb.checksum);
}

TEST_F(CdbCommands, ListsOfWidthsDecimalsAndVisibility)
{
    spit(path, ",;......cdb0%-30.30s%12.4f%5d\r\n\r\nT,R,N\r\n" + std::string(20, 'w') + ",1234.5,1\r\nshort,-9.5,2\r\n");
    ASSERT_EQ(open(path), 0);
    // Copies the entries into strings, because each list function fills the same global list
    // again.
    auto list = []() {
        std::vector<std::pair<std::string, std::string>> v;
        for (int i = 0; i < current_list_count; ++i) v.emplace_back(current_list[i].name, current_list[i].value);
        return v;
    };
    using L = std::vector<std::pair<std::string, std::string>>;
    cdb_sheet.current_column = 0;
    // The least width is the longest text, twenty letters. The steps add 1, 2, 4, 8, 16 and 32 to
    // it; the next, 84, would pass the maximum of 73, so that closes the list.
    cdb_list_column_widths();
    EXPECT_EQ(list(), (L{{"MIN(20)", "20"}, {"21", "21"}, {"22", "22"}, {"24", "24"}, {"28", "28"}, {"36", "36"},
                         {"52", "52"}, {"MAX(73)", "73"}}));
    cdb_sheet.current_column = 1;
    // Each name shows the decimals as they would look and each value is their number, so ".00"
    // stands for 2.
    cdb_list_decimals();
    EXPECT_EQ(list(), (L{{"0", "0"}, {".0", "1"}, {".00", "2"}, {".000", "3"}, {".0000", "4"}, {".00000", "5"},
                         {".000000", "6"}}));
    cdb.columns[2].hidden = true;
    // The number in braces repeats the entry's value: zero or above is a column index, below zero
    // an action on the whole list. The hidden column N loses its star.
    cdb_list_column_visibility();
    EXPECT_EQ(list(), (L{{"{-1}Close", "-1"}, {"{-2}Select All", "-2"}, {"{-3}Unselect All", "-3"}, {"{0}[*] T", "0"},
                         {"{1}[*] R", "1"}, {"{2}[ ] N", "2"}}));
}

TEST_F(CdbCommands, ListSourcesAreReadIntoTheirOwnStore)
{
    ASSERT_EQ(open(path), 0);
    // An unsaved change that must survive, so reading a list source into the open database would
    // show at the end of the test.
    cdb.rows[0].cells[0].text = "unsaved";
    const std::string source = folder + "/colours.cdb";
    spit(source, ",;......cdb0%-8.8ts%5d\r\nr;red,g;green\r\n\r\nC,N\r\nr,1\r\n");
    cdb_sheet.list_source_path = source;
    // Counts from 1, unlike current_column.
    cdb_sheet.list_source_column = 1;
    std::vector<std::pair<std::string, std::string>> entries;
    ASSERT_EQ(cdb_list_source_entries(entries), 0);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"r", "red"}, {"g", "green"}}));
    cdb_sheet.list_source_column = 2;  // no value list: one entry per shown row
    ASSERT_EQ(cdb_list_source_entries(entries), 0);
    // Without a value list the cell's text serves as both value and description. The same vector
    // is passed again, so the old entries must be replaced and not added to.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"1", "1"}}));
    EXPECT_EQ(cdb.path, path);
    EXPECT_EQ(cdb.rows[0].cells[0].text, "unsaved");
}

TEST_F(CdbCommands, SheetLinesNumberRowsAndSwitchTheirFormAtRow100)
{
    std::string text = ",;.b....cdb0%12.8f\r\n\r\nV\r\n";
    // One row more than the hundredth. The first value is 0 because zero gets another form than
    // 1.5.
    for (int i = 0; i < 101; ++i) text += i == 0 ? "0\r\n" : "1.5\r\n";
    spit(path, text);
    ASSERT_EQ(open(path), 0);
    const auto lines = cdb_sheet_lines();
    // One title line and 101 rows, so a line's index equals its row number.
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], " Menu  V            ");
    EXPECT_EQ(lines[1], "   1  |   0.000e+00   ");
    EXPECT_EQ(lines[2], "   2  |  1.50000000   ");
    EXPECT_EQ(lines[99], "  99  |  1.50000000   ");
    // At three digits the number takes the blank before the bar, so the bar and the values stay in
    // their columns.
    EXPECT_EQ(lines[100], "  100 |  1.50000000   ");
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

TEST_F(CdbCommands, ValueListsComeFromTheListLibraryAndWidenTheColumn)
{
    // Starts with a width of 3, too narrow for the library's "turquoise", so the column has to
    // grow.
    spit(path, ",;......cdb0%-3.3s%5d\r\n\r\nC,N\r\nred,1\r\n");
    ASSERT_EQ(open(path), 0);
    const std::string library = folder + "/lib.cdb";
    spit(library, "|;......cdb0%-5.5ts%5td\r\nred;warm,turquoise;cool\r\n1;one,2;two\r\n\r\ncolours,counts\r\n");
    cdb_sheet.current_column = 0;
    a.dialog.push_back(library);
    // The lists are chosen by an index from 0: "0" is colours, and "1" further down is counts.
    a.asked.push_back("0");
    ASSERT_EQ(cdb_column_menu_choice(84), 0);
    EXPECT_EQ(cdb_value_list_entries(cdb, 0), (std::vector<std::string>{"red;warm", "turquoise;cool"}));
    EXPECT_EQ(cdb.columns[0].width, 9);  // the longest value, "turquoise"
    EXPECT_EQ(cdb.columns[0].format, "%-9.9s");
    EXPECT_EQ(cdb.text_width, 10);
    // Only lists of the column's type are offered; an integer list for a text column is refused.
    cdb_list_group_entries();
    // The library holds two lists, but the current column is text, so the integer list counts is
    // left out.
    ASSERT_EQ(current_list_count, 1);
    EXPECT_STREQ(current_list[0].name, "colours");
    a.dialog.push_back(library);
    a.asked.push_back("1");
    EXPECT_EQ(cdb_column_menu_choice(84), -271);
    // A file whose columns do not all carry lists is no library.
    spit(library, "|;......cdb0%-5.5ts%5d\r\nred\r\n\r\nA,B\r\n");
    a.dialog.push_back(library);
    EXPECT_EQ(cdb_column_menu_choice(84), -270);
    // The database still reads back as written, list and all.
    ASSERT_EQ(cdb_write_file(cdb, folder + "/with_list.cdb"), 0);
    // The saved column has the new width, a t in its format and the chosen list on the second
    // line.
    EXPECT_NE(slurp(folder + "/with_list.cdb").find("%-9.9ts%5d\r\nred;warm,turquoise;cool\r\n"), std::string::npos);
}

TEST_F(CdbCommands, AListSliderTakesTheEntriesOfADatabaseColumn)
{
    const std::string source = folder + "/sizes.cdb";
    spit(source, ",;......cdb0%-8.8ts%5d\r\ns;small,m;medium,l;large\r\n\r\nSize,N\r\ns,1\r\n");
    // The sliders are global and not part of the fixture's reset, so the test clears them before
    // and after its work.
    clear_sliders();
    const int row = create_slider(kSliderList, 0, 7, "size", nullptr, 0, 0, 0, 1, source.c_str());
    ASSERT_GE(row, 0);
    // The slider takes the values of the column's list, without their descriptions.
    EXPECT_EQ(sliders[row].items, (std::vector<std::string>{"s", "m", "l"}));
    set_slider_range(row, kSliderList, 1, 3, 2);
    refresh_slider_texts(row);
    // Positions count from 1, so the value 2 in the range 1 to 3 picks the second item, "m".
    EXPECT_EQ(sliders[row].value_text, "m");
    double v = 0;
    // Looks the slider up by the 7 given at its creation, whereas the calls above use the row that
    // create_slider returned.
    EXPECT_EQ(get_slider_value(7, v), 0);
    EXPECT_EQ(v, 2);
    // A missing source leaves the row free with a message naming it.
    EXPECT_EQ(create_slider(kSliderList, 0, 8, "x", nullptr, 0, 0, 0, 1, "/nonexistent/none.cdb"), kCdbMsgShown);
    clear_sliders();
}

TEST_F(CdbCommands, TheInstalledTemplateAndListLibraryRead)
{
    // Reads into a database of its own, so the global one plays no part. The files come from the
    // build tree and must have been put there before the test runs.
    CdbDatabase db;
    CdbReadFault fault;
    ASSERT_EQ(cdb_read_file(db, std::string(VORN_BUILD_ROOT) + "/private/cdb/_dbtemplate.cdb", nullptr, fault), 0)
        << fault.reason;
    EXPECT_EQ(db.column_count(), 3);
    ASSERT_EQ(cdb_read_list_library(std::string(VORN_BUILD_ROOT) + "/private/cdb/Lists/samples.cdb"), 0);
    EXPECT_EQ(cdb_sheet.library_titles, (std::vector<std::string>{"colours", "sizes", "counts"}));
    // Runs parallel to the titles: the same index gives a list's title and its type, so "sizes" is
    // a list of reals.
    EXPECT_EQ(cdb_sheet.library_types, (std::vector<int>{kCdbText, kCdbReal, kCdbInteger}));
}

}  // namespace
}  // namespace vr
