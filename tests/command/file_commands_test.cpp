/*
 * Runs the file commands by row number against real files in a temporary folder and checks
 * handles, transfer counts, failure codes and what is left on disk. The fixture's row() makes the
 * call and returns the resulting value; open() builds on it and yields the handle that the later
 * rows take as their first argument. Open handles and state bits are shared by the whole process,
 * so the fixture clears them before and after each test.
 */
#include "framework/command/file_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "tests/command/command_cells.h"

using cells::Args;
using cells::array_cell;
using cells::int_cell;
using cells::text_cell;

namespace {

class FileCommands : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/vr_files_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        // The tests expect numbering to begin at handle 1, which holds only if no earlier test
        // left a file open.
        vr::close_all_open_files();
        vr::clear_state_bits();
    }
    void TearDown() override
    {
        vr::close_all_open_files();
        vr::clear_state_bits();
        std::string cmd = "rm -rf '" + dir + "'";
        std::system(cmd.c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Ordinary failures such as kFileOpenFailed come back in the value, which is what this
    // returns. A non-zero return code means the command itself failed and the value must stay
    // untyped; it is kept in last_rc.
    int row(int r, const Args& a)
    {
        vr::CommandValue v;
        last_rc = vr::file_io_rows(r, a.v(), a.n(), v);
        EXPECT_EQ(v.type, last_rc == 0 ? 1 : 0);
        return v.i;
    }
    int open(const std::string& name, const char* mode)
    {
        std::vector<char> n, m;
        Args a{text_cell(n, path(name)), text_cell(m, mode)};
        return row(176, a);
    }
    // Read in binary so that the bytes are compared as they lie on disk.
    static std::string contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int last_rc = 0;
};

}  // namespace

TEST_F(FileCommands, EightHandlesAndTheNinthRefused)
{
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(open("f" + std::to_string(k), "w"), k);
    // Mode "w" would create the file, so its absence shows that the full table is noticed before
    // the disk is touched.
    EXPECT_EQ(open("f9", "w"), vr::kFileOpenFailed);
    EXPECT_FALSE(std::ifstream(path("f9")).good());  // nothing was opened or created

    std::string name = "unchanged";
    EXPECT_EQ(vr::open_file_name(3, name), 0);
    EXPECT_EQ(name, path("f3"));
    // Numbers outside 1 to 8 give -1 and leave the name alone, whereas a closed slot within the
    // range also gives -1 but empties it, as handle 3 shows below.
    EXPECT_EQ(vr::open_file_name(9, name), -1);
    EXPECT_EQ(name, path("f3"));
    EXPECT_EQ(vr::open_file_name(0, name), -1);

    Args close3{int_cell(3)};
    EXPECT_EQ(row(177, close3), 0);
    EXPECT_EQ(row(177, close3), vr::kFileCloseFailed);
    EXPECT_EQ(vr::open_file_name(3, name), -1);
    EXPECT_EQ(name, "");
    EXPECT_EQ(open("again", "w"), 3);  // the first free slot
    EXPECT_EQ(open("missing/dir/x", "r"), vr::kFileOpenFailed);
}

TEST_F(FileCommands, BinaryTransfersCountsAndEndOfFile)
{
    int h = open("data.bin", "w+b");
    ASSERT_EQ(h, 1);
    std::vector<double> values{1.5, -2.25, 3, 4, 5, 6, 7, 8, 9, 10};
    // A count of 0 means the whole array, here 10 values, whether it is defaulted or given
    // outright as in read_all.
    Args write_all{int_cell(h), array_cell(values, 10), cells::defaulted(int_cell(0))};
    EXPECT_EQ(row(180, write_all), 10);
    Args write_bad{int_cell(h), array_cell(values, 10), int_cell(11)};
    EXPECT_EQ(row(180, write_bad), vr::kFileBadCount);
    vr::ArgumentCell scalar = cells::int_cell(0x01020304);
    Args write_int{int_cell(h), scalar, cells::defaulted(int_cell(0))};
    EXPECT_EQ(row(180, write_int), 1);

    Args tell{int_cell(h)};
    // Ten reals of 8 bytes and one 4-byte integer make 84, so the refused count of 11 wrote
    // nothing.
    EXPECT_EQ(row(182, tell), 84);
    // Offset 0 from origin 0, the start of the file. C streams also need such a repositioning
    // between writing and reading.
    Args rewind{int_cell(h), int_cell(0), int_cell(0)};
    EXPECT_EQ(row(181, rewind), 0);
    std::vector<double> back(10, 0.0);
    Args read_all{int_cell(h), array_cell(back, 10), int_cell(0)};
    EXPECT_EQ(row(178, read_all), 10);
    EXPECT_EQ(back, values);
    Args read_scalar{int_cell(h), cells::int_cell(0), int_cell(0)};
    EXPECT_EQ(row(178, read_scalar), 1);
    EXPECT_EQ(read_scalar.cell[1].value.i, 0x01020304);
    // At the end: 0, and a write after it still works.
    EXPECT_EQ(row(178, read_all), 0);
    Args read_count{int_cell(h), array_cell(back, 10), int_cell(11)};
    EXPECT_EQ(row(178, read_count), vr::kFileBadCount);
    Args write_two{int_cell(h), array_cell(values, 10), int_cell(2)};
    EXPECT_EQ(row(180, write_two), 2);
    // Two more reals were appended at the end: 84 + 16 = 100.
    EXPECT_EQ(row(182, tell), 100);
    Args bad_origin{int_cell(h), int_cell(0), int_cell(3)};
    EXPECT_EQ(row(181, bad_origin), vr::kFileSeekFailed);
    Args before_start{int_cell(h), int_cell(-1), int_cell(0)};
    EXPECT_EQ(row(181, before_start), vr::kFileSeekFailed);
    // Handle 5 is within the table but was never opened in this test, while 12 below lies beyond
    // its eight slots.
    Args no_file{int_cell(5), array_cell(back, 10), int_cell(0)};
    EXPECT_EQ(row(178, no_file), vr::kFileReadFailed);
    EXPECT_EQ(row(180, no_file), vr::kFileWriteFailed);
    Args tell_none{int_cell(12)};
    EXPECT_EQ(row(182, tell_none), vr::kFilePositionFailed);
}

TEST_F(FileCommands, LinesLoseTheirEndsByMode)
{
    {
        std::ofstream out(path("lines.txt"), std::ios::binary);
        // One line of each kind: carriage return with line feed, line feed alone, and no end at
        // all.
        out << "dos\r\nunix\nlast";
    }
    for (const char* mode : {"r", "rt", "rb"}) {
        int h = open("lines.txt", mode);
        ASSERT_GT(h, 0);
        std::vector<char> buf;
        Args line{int_cell(h), text_cell(buf, "", 40)};
        bool binary = std::string(mode) == "rb";
        // Text modes drop the carriage return as well as the line feed, giving 3 characters;
        // binary keeps it, giving "dos\r" with 4.
        EXPECT_EQ(row(179, line), binary ? 4 : 3) << mode;
        EXPECT_EQ(std::string(buf.data()), binary ? "dos\r" : "dos");
        EXPECT_EQ(row(179, line), 4);
        EXPECT_STREQ(buf.data(), "unix");
        EXPECT_EQ(row(179, line), 4);  // no final line feed
        EXPECT_STREQ(buf.data(), "last");
        // The end of the file is -1, and the buffer is emptied so that the previous line does not
        // linger in it.
        EXPECT_EQ(row(179, line), -1);
        EXPECT_STREQ(buf.data(), "");
        Args close{int_cell(h)};
        row(177, close);
    }
    int h = open("lines.txt", "r");
    std::vector<char> buf;
    // Room for 3 holds two characters and the closing zero, so "dos" is cut to "do". Room for 1
    // leaves no place for a character and is refused as a bad count.
    Args short_room{int_cell(h), text_cell(buf, "", 3)};
    EXPECT_EQ(row(179, short_room), 2);  // at most room - 1 characters
    EXPECT_STREQ(buf.data(), "do");
    Args no_room{int_cell(h), text_cell(buf, "", 1)};
    EXPECT_EQ(row(179, no_room), vr::kFileBadCount);
}

TEST_F(FileCommands, RemoveRenameAndTheRefusalWhileALensFileIsRead)
{
    {
        std::ofstream(path("a.txt")) << "x";
    }
    std::vector<char> a, b;
    Args rename{text_cell(a, path("a.txt")), text_cell(b, path("b.txt"))};
    EXPECT_EQ(row(184, rename), 0);
    EXPECT_EQ(row(184, rename), vr::kFileRenameFailed);
    Args remove{text_cell(a, path("b.txt"))};

    // While a lens file or import is read the changing rows fail as commands and touch nothing.
    vr::flag_set(vr::kStateReadingLensFile);
    vr::CommandValue v;
    // Called directly because the refusal is the command's return code, which row() does not
    // return.
    EXPECT_EQ(vr::file_io_rows(183, remove.v(), remove.n(), v), vr::kFileRefusedWhileReading);
    EXPECT_EQ(contents(path("b.txt")), "x");
    std::vector<char> n, m;
    Args create{text_cell(n, path("new.txt")), text_cell(m, "w")};
    EXPECT_EQ(vr::file_io_rows(176, create.v(), create.n(), v), vr::kFileRefusedWhileReading);
    EXPECT_FALSE(std::ifstream(path("new.txt")).good());
    EXPECT_EQ(vr::file_io_rows(184, rename.v(), rename.n(), v), vr::kFileRefusedWhileReading);
    vr::flag_clear(vr::kStateReadingLensFile);

    // The same arguments succeed once the flag is cleared, so the earlier refusal came from the
    // flag alone; a second removal finds no file.
    EXPECT_EQ(row(183, remove), 0);
    EXPECT_EQ(row(183, remove), vr::kFileRemoveFailed);
}
