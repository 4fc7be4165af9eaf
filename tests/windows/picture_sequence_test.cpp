// Picture sequences: recording, replay order for every direction and repetition count, the
// frame viewer, damaged files (refused before anything is shown), names and refusals.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "framework/command/conditions.h"
#include "framework/command/invocation.h"
#include "graphics_fixture_commands.h"

namespace {

using namespace gfxtest;

// A failing typed line is reported once and then reads as cancelled.
constexpr int kReported = -9999;

// The counting target: each picture shown, as its number from 1 and its records.
std::vector<int>& shown()
{
    // The list lives as long as the program, so one test's pictures would still be in it during
    // the next unless SetUp cleared it.
    static std::vector<int> s;
    return s;
}
std::vector<std::string>& shown_pictures()
{
    static std::vector<std::string> s;
    return s;
}
// Runs once for each picture shown. It pushes to both lists together, so entry i of one always
// describes the same picture as entry i of the other.
void count_picture(int picture)
{
    shown().push_back(picture + 1);
    const vr::GraphicsContext& c = *vr::gfx.ctx;
    // Only the words before dl_end are decoded, so anything later in the buffer cannot affect a
    // comparison.
    shown_pictures().push_back(decode_words(std::vector<std::uint16_t>(c.dl.begin(), c.dl.begin() + c.dl_end)));
}

class Sequences : public GraphicsLines {
protected:
    // Filled by record_three in recording order, so picture n is at index n - 1. Each test gets a
    // new fixture and starts with it empty.
    std::vector<std::string> recorded;   // the records of pictures 1, 2, 3
    void SetUp() override
    {
        GraphicsLines::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup here would go on after a failure.
        if (HasFatalFailure()) return;
        shown().clear();
        shown_pictures().clear();
        vr::picture_shown_hook = count_picture;
    }
    // Three pictures, a line at a different height in each.
    void record_three(const std::string& name)
    {
        ASSERT_EQ(t.run("movie_record " + name), 0) << t.shown_text();
        EXPECT_EQ(vr::flag_test(vr::kBitSequenceOpen), 1);
        for (int k = 1; k <= 3; ++k) {
            // Heights 0.1, 0.2 and 0.3 give the three pictures different records, which lets a
            // replay be checked by content as well as by number.
            const std::string y = "0." + std::to_string(k);
            ASSERT_EQ(run_all({"clear_graphics", "move_to 0 " + y, "draw_to 1 " + y, "end_picture", "movie_add"}), 0)
                << t.shown_text();
            // Must be read before the next round's clear_graphics starts another picture.
            recorded.push_back(picture());
        }
        ASSERT_EQ(t.run("movie_end"), 0) << t.shown_text();
        EXPECT_EQ(vr::flag_test(vr::kBitSequenceOpen), 0);
    }
    // The name is given with its extension. The stream is closed on return, so a command run
    // afterwards finds all the bytes in the file.
    void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(mov(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A file that cannot be opened comes back as an empty vector, so callers check the size before
    // they index.
    std::vector<std::uint8_t> read_file(const std::string& name)
    {
        std::ifstream in(mov(name), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

std::vector<std::uint8_t> le32(std::int32_t v)
{
    // Shifting the unsigned form gives the two's complement bytes for negative values too: -2
    // becomes FE FF FF FF.
    const std::uint32_t u = std::uint32_t(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}
std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
// Words as little-endian bytes.
std::vector<std::uint8_t> le16(std::initializer_list<std::uint16_t> words)
{
    std::vector<std::uint8_t> b;
    for (std::uint16_t w : words) {
        b.push_back(std::uint8_t(w));
        b.push_back(std::uint8_t(w >> 8));
    }
    return b;
}

TEST_F(Sequences, RecordedPicturesReplayInTheOrderOfEachDirection)
{
    record_three("seq");
    const std::vector<std::uint8_t> file = read_file("seq.mov");
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], 3);   // the count
    // The OR is 0 only if all three upper bytes are 0, so together with the first byte the
    // little-endian count is exactly 3.
    EXPECT_EQ(file[1] | file[2] | file[3], 0);
    ASSERT_NE(recorded[0], recorded[1]);
    // Back and forth ends on the first picture; each later pass starts again at the first.
    struct Case {
        // Direction 0 is back and forth, -1 backwards, 1 forwards. Repetitions are passes after
        // the first, so 2 plays three times. Back and forth, two passes share the picture where
        // they meet: with one repetition the steps are 1 2 3 2, then 1 2 3 2 1, nine in all.
        int direction, repetitions;
        std::vector<int> order;
    } cases[] = {
        {0, 0, {1, 2, 3, 2, 1}},
        {0, 1, {1, 2, 3, 2, 1, 2, 3, 2, 1}},
        {-1, 0, {3, 2, 1}},
        {-1, 1, {3, 2, 1, 3, 2, 1}},
        {1, 0, {1, 2, 3}},
        {1, 2, {1, 2, 3, 1, 2, 3, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        shown().clear();
        shown_pictures().clear();
        const std::string line =
            "movie_play seq " + std::to_string(c.direction) + " 0 " + std::to_string(c.repetitions) + " 0";
        ASSERT_EQ(t.run(line), 0) << line << "\n" << t.shown_text();
        EXPECT_EQ(shown(), c.order) << line;
        // Numbers in shown() start at 1 and recorded starts at 0, hence the - 1.
        for (std::size_t i = 0; i < shown().size(); ++i)
            EXPECT_EQ(shown_pictures()[i], recorded[std::size_t(shown()[i] - 1)]) << line;
    }
    // A repetition count below 0 leaves no pass at all, not even the first. Unlike shown(),
    // replay_order numbers pictures from 0.
    EXPECT_TRUE(vr::replay_order(3, 0, -1).empty());
    // One picture back and forth: no steps in the first pass, one in the last.
    EXPECT_EQ(vr::replay_order(1, 0, 1), (std::vector<int>{0}));
}

TEST_F(Sequences, FileOfNoPicturesReplaysNothing)
{
    // The four count bytes alone make a valid file; this is not the "shorter than its count" case.
    write_file("empty.mov", le32(0));
    EXPECT_EQ(t.run("movie_play empty"), 0);
    EXPECT_TRUE(shown().empty());
}

TEST_F(Sequences, DamagedFilesAreRefusedBeforeAnythingIsShown)
{
    // A picture is its length in bytes, then its words, the last of them 0. Here two words make a
    // length of 4.
    const auto good = join({le32(4), le16({0x4000, 0})});   // one picture: a frame
    // Each entry breaks one rule of the layout. In "length past the end", for example, 10 bytes
    // are announced and 4 follow. The last entry begins with a valid picture, so it passes only if
    // the whole file is checked before the first picture is shown.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"shorter than its count", {1, 0}},
        {"length past the end", join({le32(1), le32(10), le16({0x4000, 0})})},
        {"odd length", join({le32(1), le32(3), le16({0x4000, 0})})},
        {"zero length", join({le32(1), le32(0)})},
        {"negative length", join({le32(1), le32(-2), le16({0x4000, 0})})},
        {"huge length", join({le32(1), le32(0x7FFFFFFE), le16({0x4000, 0})})},
        {"no final 0 word", join({le32(1), le32(4), le16({0x4000, 0x4000})})},
        {"unknown record", join({le32(1), le32(4), le16({0x7800, 0})})},
        {"polyline past its picture", join({le32(1), le32(6), le16({0x4805, 1, 0})})},
        {"count above its pictures", join({le32(2), good})},
        {"huge count", join({le32(0x7FFFFFFF), good})},
        {"good picture, then a damaged one", join({le32(2), good, le32(4), le16({0x7800, 0})})},
    };
    // Puts a real picture in the list first, so that a refused file which cleared or changed it
    // would be noticed.
    ASSERT_EQ(run_all({"move_to 0 0.5", "draw_to 1 0.5", "end_picture"}), 0);
    const std::vector<std::uint16_t> kept = words();
    for (const Case& c : cases) {
        write_file("bad.mov", c.bytes);
        // Every case expects the same text, so a message left from the case before would satisfy
        // the search.
        t.messages.clear();
        EXPECT_EQ(t.run("movie_play bad"), kReported) << c.what;
        EXPECT_NE(t.shown_text().find(mov("bad.mov") + " is too short or damaged"), std::string::npos)
            << c.what << ": " << t.shown_text();
        EXPECT_TRUE(shown().empty()) << c.what;
        EXPECT_EQ(words(), kept) << c.what;
        EXPECT_EQ(t.run("k = movie_open(\"bad\")"), kReported) << c.what;
        EXPECT_EQ(t.run("movie_frame"), kReported) << c.what;   // nothing was opened
        EXPECT_EQ(words(), kept) << c.what;
    }
    // The same picture under a correct count plays, which shows that the refusals above come from
    // the damage and not from the picture itself.
    write_file("good.mov", join({le32(1), good}));
    EXPECT_EQ(t.run("movie_play good"), 0);
    EXPECT_EQ(shown(), std::vector<int>{1});
    EXPECT_EQ(t.run("movie_play missing"), kReported);
    EXPECT_NE(t.shown_text().find("/bin/mov/missing.mov cannot be opened"), std::string::npos) << t.shown_text();
}

TEST_F(Sequences, ViewerStepsThroughTheFrames)
{
    record_three("view");
    ASSERT_EQ(t.run("k = movie_open(\"view\")"), 0) << t.shown_text();
    // Empties the output collected so far, so the next take_output holds only what print writes.
    t.take_output();
    ASSERT_EQ(t.run("print k"), 0);
    EXPECT_EQ(t.take_output(), "  3\n");   // print writes an int in three places
    EXPECT_EQ(vr::flag_test(vr::kBitSequenceOpen), 1);
    // -1 asks for the next frame. Four calls on three pictures show 1, 2, 3 and then 1 again.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(t.run("movie_frame -1"), 0);
    ASSERT_EQ(t.run("movie_frame 99"), 0);   // beyond the last: the last
    ASSERT_EQ(t.run("movie_frame 1"), 0);
    // Other arguments count from 0: after the four steps, 99 is held to the last picture, 3, and 1
    // shows picture 2.
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 1, 3, 2}));
    EXPECT_EQ(shown_pictures().back(), recorded[1]);
    // Another window gets the frames too, its list made large enough.
    ASSERT_EQ(t.run("open_window 2"), 0);
    ASSERT_EQ(t.run("movie_frame 0"), 0);
    EXPECT_EQ(picture(), recorded[0]);
    // A window closed and opened again has a new, smaller list: it is made large enough again.
    ASSERT_EQ(run_all({"open_window 1", "close_window 2", "open_window 2", "movie_frame 2"}), 0) << t.shown_text();
    EXPECT_EQ(picture(), recorded[2]);
    ASSERT_EQ(t.run("movie_close"), 0);
    EXPECT_EQ(vr::flag_test(vr::kBitSequenceOpen), 0);
    t.messages.clear();
    EXPECT_EQ(t.run("movie_frame -1"), kReported);
    EXPECT_EQ(t.run("movie_close"), kReported);
    EXPECT_NE(t.shown_text().find("No picture sequence is open."), std::string::npos) << t.shown_text();
    // An empty sequence opens and shows nothing.
    write_file("none.mov", le32(0));
    ASSERT_EQ(t.run("k = movie_open(\"none\")"), 0);
    ASSERT_EQ(t.run("print k"), 0);
    EXPECT_EQ(t.take_output(), "  0\n");
    EXPECT_EQ(t.run("movie_frame 0"), 0);
    // Six from the first window, one for movie_frame 0 in window 2 and one for movie_frame 2 after
    // it was reopened.
    EXPECT_EQ(shown().size(), 8u);   // nothing more was shown
}

TEST_F(Sequences, RecordingRowsNeedAnOpenRecording)
{
    EXPECT_EQ(t.run("movie_add"), kReported);
    EXPECT_EQ(t.run("movie_end"), kReported);
    EXPECT_NE(t.shown_text().find("No picture sequence is being recorded."), std::string::npos) << t.shown_text();
}

// The command gets the picture's number and the total added to its end, and each run becomes one
// picture of the file.
TEST_F(Sequences, SeriesRunsItsCommandWithTwoNumbers)
{
    // "draw_to 1 3", "draw_to 2 3", "draw_to 3 3": three pictures.
    ASSERT_EQ(run_all({"world_window 0 0 4 0 4", "move_to 0 0", "movie_series ser \"draw_to\" 3"}), 0)
        << t.shown_text();
    std::vector<std::uint8_t> file = read_file("ser.mov");
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], 3);
    ASSERT_EQ(t.run("movie_play ser 1"), 0) << t.shown_text();
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3}));
    // The longest line, with " 3 3", must fit 47 characters as it stands.
    const std::string fits(43, 'a'), too_long(44, 'a');
    EXPECT_EQ(t.run("movie_series ser2 \"" + too_long + "\" 3"), kReported);
    EXPECT_NE(t.shown_text().find("must fit 47 characters"), std::string::npos) << t.shown_text();
    // A failing command ends the series; the file's count says what it holds.
    EXPECT_NE(t.run("movie_series ser3 \"" + fits + "\" 3"), 0);
    file = read_file("ser3.mov");
    // Four bytes are the count alone, and the file still plays as an empty sequence.
    ASSERT_EQ(file.size(), 4u);
    EXPECT_EQ(file[0], 0);
    EXPECT_EQ(t.run("movie_play ser3"), 0);
}

TEST_F(Sequences, NamesStayInTheSequenceFolder)
{
    // 43 + 4 = 47 is the longest name accepted; the extra "a" further down makes 48 and is
    // refused.
    const std::string longest(43, 'n');   // with ".mov": 47
    // A slash is refused even where the path would stay below the folder, as in "a/b", and so are
    // two dots inside a name, as in "a..b".
    const char* refused[] = {"../x", "/tmp/x", "a/b", "..", "a..b"};
    for (const char* name : refused) {
        t.messages.clear();
        EXPECT_EQ(t.run(std::string("movie_record \"") + name + "\""), kReported) << name;
        EXPECT_EQ(t.run(std::string("movie_play \"") + name + "\""), kReported) << name;
        EXPECT_NE(t.shown_text().find(name), std::string::npos) << t.shown_text();
    }
    EXPECT_EQ(t.run("movie_record " + longest + "a"), kReported);
    EXPECT_EQ(t.run("movie_record " + longest), 0) << t.shown_text();
    EXPECT_EQ(t.run("movie_end"), 0);
    std::ifstream made(mov(longest + ".mov"));
    EXPECT_TRUE(made.good());
}

TEST_F(Sequences, RecordedWindowCommandsWriteNoSequences)
{
    // The refusal comes from the update line itself, and the checks below make sure that no
    // recording was begun and no file created.
    EXPECT_EQ(t.run("update 1 \"movie_record x\""), kReported);
    EXPECT_NE(t.shown_text().find("may not write picture sequences"), std::string::npos) << t.shown_text();
    EXPECT_EQ(vr::flag_test(vr::kBitSequenceOpen), 0);
    // Opening for reading never creates a file, so good() would be true only if the command had
    // made one.
    std::ifstream made(mov("x.mov"));
    EXPECT_FALSE(made.good());
}

}  // namespace
