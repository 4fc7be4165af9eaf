#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/error_reporting.h"
#include "framework/command/message_texts.h"
#include "tests/command/tvo_fixture.h"

namespace {

struct Text {
    int kind;
    std::string text;
};

// A message file laid out by hand: tag, M, the index, then the texts in entry order, each at
// the absolute offset its entry names. pad puts that many zero bytes before the first text, so
// offsets above 16 bits can be tried.
std::string message_file(int m, const std::map<int, Text>& entries, std::size_t pad = 0)
{
    std::string head("tvms_01\0", 8);
    head += static_cast<char>(m >> 8);
    head += static_cast<char>(m & 0xFF);
    std::string index(4 * static_cast<std::size_t>(m + 1), '\0');
    std::string pool(pad, '\0');
    const std::size_t start = 10 + index.size();
    for (const auto& [entry, t] : entries) {
        std::size_t offset = start + pool.size();
        pool += t.text;
        index[4 * entry + 0] = static_cast<char>(offset >> 8 & 0xFF);
        index[4 * entry + 1] = static_cast<char>(offset & 0xFF);
        index[4 * entry + 2] = static_cast<char>(t.text.size());
        index[4 * entry + 3] = static_cast<char>(t.kind << 2 | (offset >> 16 & 3));
    }
    return head + index + pool;
}

std::vector<std::pair<int, std::string>> reports;
void record(int message, const char* path) { reports.emplace_back(message, path); }

class MessageTexts : public vr_test::TvoFolders {
protected:
    void SetUp() override
    {
        TvoFolders::SetUp();
        reports.clear();
        vr::tvo_set_reporter(record);
    }
    void TearDown() override
    {
        vr::close_message_file();
        TvoFolders::TearDown();
    }
    static std::string text(int n, int& kind) { return vr::message_text_kind(n, kind); }
};

const std::map<int, Text> kSmall = {
    {0, {2, "entry zero"}},
    {3993, {2, "wrong tag"}},       // -7
    {3999, {1, "first message"}},   // -1
    {4001, {0, "user one"}},        // 1
    {4002, {45, "odd kind"}},       // 2
};

TEST_F(MessageTexts, WithoutAFileEveryTextIsTheFallbackError)
{
    put(root, "rtmsgs.tvo", "tvms_");  // 5 bytes: too short to hold its tag
    EXPECT_EQ(vr::open_message_file(), -1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, vr::kTvoCannotOpen);
    EXPECT_EQ(reports[0].second, root + "/bin/tvo/vrrtmsgs.tvo");
    for (int n : {-4000, -7, -1, 1, 500, 12345}) {
        int kind = 0;
        EXPECT_EQ(text(n, kind), "Cannot access message file") << n;
        EXPECT_EQ(kind, vr::kMessageKindError);
    }
    EXPECT_STREQ(vr::keyword_text(-68), "Cannot access message file");
}

TEST_F(MessageTexts, NumbersMapOntoEntriesAndStrayOnesReadEntryZero)
{
    put(root, "rtmsgs.tvo", message_file(4002, kSmall));
    ASSERT_EQ(vr::open_message_file(), 0);
    EXPECT_FALSE(vr::tvo_is_open());  // the handle is the message file's own
    struct Case {
        int n;
        const char* text;
        int kind;
    };
    const Case cases[] = {
        {-1, "first message", 1}, {-7, "wrong tag", 2},     {1, "user one", 0},
        {2, "odd kind", 45},      {-4000, "entry zero", 2}, {-4001, "entry zero", 2},
        {3, "entry zero", 2},     {-2, "", 0},  // inside the index but never given a text
    };
    for (const Case& c : cases) {
        int kind = -1;
        EXPECT_EQ(text(c.n, kind), c.text) << c.n;
        EXPECT_EQ(kind, c.kind) << c.n;
    }
    EXPECT_STREQ(vr::message_text(-1), "first message");
    EXPECT_TRUE(reports.empty());
}

TEST_F(MessageTexts, TheUserFileComesFirstUnlessTheInstallationsCopiesAreForced)
{
    put(data, "usmsgs.tvo", message_file(4001, {{0, {2, "z"}}, {4001, {0, "data user"}}}));
    put(root, "usmsgs.tvo", message_file(4001, {{0, {2, "z"}}, {4001, {0, "root user"}}}));
    put(root, "rtmsgs.tvo", message_file(4001, {{0, {2, "z"}}, {4001, {0, "installation"}}}));
    ASSERT_EQ(vr::open_message_file(), 0);
    EXPECT_STREQ(vr::message_text(1), "data user");
    vr::use_root_copies = 4;
    ASSERT_EQ(vr::open_message_file(), 0);
    EXPECT_STREQ(vr::message_text(1), "root user");
    // A file with the wrong tag or without entries is passed over.
    put(root, "usmsgs.tvo", std::string("tvdo_01\0\x0f\xa1", 10));
    ASSERT_EQ(vr::open_message_file(), 0);
    EXPECT_STREQ(vr::message_text(1), "installation");
    vr::use_root_copies = 0;
    put(data, "usmsgs.tvo", std::string("tvms_01\0\0\0", 10));
    ASSERT_EQ(vr::open_message_file(), 0);
    EXPECT_STREQ(vr::message_text(1), "installation");
    vr::close_message_file();
    EXPECT_STREQ(vr::message_text(1), "Cannot access message file");
}

TEST_F(MessageTexts, OffsetsUseAllEighteenBitsAndBadOnesReadAsTheFallback)
{
    // The texts lie past 64 KB, so the two high offset bits of byte 3 matter.
    std::string file = message_file(4001, {{0, {2, "zero"}}, {4001, {1, "far away"}}}, 70000);
    // Entry 3999 (-1) points past the end of the file.
    std::size_t e = 10 + 4 * 3999;
    file[e] = '\xff';
    file[e + 1] = '\xff';
    file[e + 2] = 10;
    file[e + 3] = static_cast<char>(2 << 2 | 3);
    put(root, "rtmsgs.tvo", file);
    ASSERT_EQ(vr::open_message_file(), 0);
    int kind = 0;
    EXPECT_EQ(text(1, kind), "far away");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(text(-1, kind), "Cannot access message file");
    EXPECT_EQ(kind, 2);
}

// A message file cut short must not open: the quit and start-up commands are texts of it, and
// a quit that reads "Cannot access message file" can never end the program. A damaged copy in
// the data folder gives way to the installation's, and the user is told which file it was.
TEST_F(MessageTexts, ACutFileIsRefusedAndTheInstallationsCopyTakesOver)
{
    const std::string whole = message_file(4001, {{0, {2, "zero"}}, {3943, {1, "quit"}}, {3928, {1, "startup"}},
                                                  {3992, {2, "damaged %s"}}, {4001, {1, "user text"}}});
    const std::size_t index_end = 10 + 4 * 4002;
    const std::string installed = message_file(4001, {{0, {2, "z"}}, {3943, {1, "quit"}}, {4001, {0, "installation"}}});
    struct Case {
        const char* what;
        std::size_t cut;      // bytes kept of the user's file
        bool user_file_opens;
    } cases[] = {
        {"the whole file", whole.size(), true},
        {"the last text cut (not one the program needs)", whole.size() - 3, true},
        {"cut inside its index", 5000, false},
        {"cut just after its index", index_end, false},
        {"cut inside the texts the program needs", index_end + 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string user_path = put(data, "usmsgs.tvo", whole.substr(0, c.cut));
        reports.clear();
        put(root, "rtmsgs.tvo", installed);
        ASSERT_EQ(vr::open_message_file(), 0);
        int kind = 0;
        EXPECT_EQ(text(-57, kind), "quit");
        if (c.user_file_opens) {
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(text(-72, kind), "startup");
        } else {
            EXPECT_EQ(text(1, kind), "installation");
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].first, -8);
            EXPECT_EQ(reports[0].second, user_path);
        }
        // With no installation copy to fall back on, the cut file is not taken either: start-up
        // then ends with its "required file" message, naming the cut file.
        std::remove((root + "/bin/tvo/vrrtmsgs.tvo").c_str());
        reports.clear();
        if (c.user_file_opens) {
            EXPECT_EQ(vr::open_message_file(), 0);
        } else {
            EXPECT_EQ(vr::open_message_file(), -1);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].first, -8);
            EXPECT_EQ(reports[0].second, user_path);
            EXPECT_EQ(vr::tvo_current_path(), user_path);
        }
    }
}

TEST_F(MessageTexts, TheRingStartsAgainWhenALongTextWouldPassItsEnd)
{
    std::string t99(99, 'a'), t255(255, 'b');
    put(root, "rtmsgs.tvo", message_file(4002, {{0, {2, "z"}}, {4001, {1, t99}}, {4002, {1, t255}}}));
    ASSERT_EQ(vr::open_message_file(), 0);
    const char* first = vr::message_text(1);
    const char* previous = first;
    for (int i = 1; i < 6; ++i) {  // six texts of 99 bytes and their NULs: position 600
        const char* p = vr::message_text(1);
        EXPECT_EQ(p, previous + 100);
        previous = p;
    }
    const char* long_text = vr::message_text(2);  // 600 + 255 would pass 744
    EXPECT_EQ(long_text, first);
    EXPECT_EQ(std::string(long_text), t255);
    // The next text follows it.
    EXPECT_EQ(vr::message_text(1), first + 256);
}

TEST_F(MessageTexts, KeywordsAreReadOnceAndCut)
{
    std::string long_word = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    std::string file = message_file(3961, {{0, {2, "z"}}, {3932, {1, "help"}}, {3961, {1, long_word}}});
    std::string path = put(root, "rtmsgs.tvo", file);
    ASSERT_EQ(vr::open_message_file(), 0);
    EXPECT_STREQ(vr::keyword_text(-68), "help");
    EXPECT_STREQ(vr::keyword_text(-40), "?");  // not a keyword
    EXPECT_EQ(std::string(vr::keyword_text(-39)), long_word.substr(0, 27));
    // Rewrite the text in place: the cached keyword does not read the file again, a plain
    // message does.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::size_t at = file.find("help");
    std::fseek(f, static_cast<long>(at), SEEK_SET);
    std::fputs("HELP", f);
    std::fclose(f);
    EXPECT_STREQ(vr::keyword_text(-68), "help");
    EXPECT_STREQ(vr::message_text(-68), "HELP");
}

}  // namespace

// What a caller offers a message (numbers, one text) reaches only the conversions that ask for
// it, in order; a message asking for more than is offered is shown as it stands.
TEST_F(MessageTexts, OfferedValuesFollowTheMessagesConversions)
{
    const std::map<int, Text> texts = {
        {0, {2, "zero"}},
        {3999, {2, "surface %d"}},        // -1
        {3998, {2, "%s at %d"}},          // -2
        {3997, {2, "factor %.3f of %d"}}, // -3
        {3996, {2, "%d and %d"}},         // -4
        {3995, {2, "%s or %s"}},          // -5
        {3994, {2, "key %c"}},            // -6
        {3993, {2, "plain"}},             // -7
    };
    put(root, "rtmsgs.tvo", message_file(4000, texts));
    ASSERT_EQ(vr::open_message_file(), 0);
    struct Case {
        int n;
        std::vector<double> numbers;
        const char* text;
        const char* shown;
    } cases[] = {
        {-1, {3}, "unused", "surface 3"},
        {-1, {2.6}, nullptr, "surface 3"},
        {-2, {7}, "F5", "F5 at 7"},
        {-2, {7}, nullptr, " at 7"},
        {-3, {1.96666, 4}, nullptr, "factor 1.967 of 4"},
        {-4, {1}, nullptr, "%d and %d"},
        {-5, {}, "a", "%s or %s"},
        {-6, {89}, nullptr, "key Y"},
        {-7, {5}, "x", "plain"},
        {-1, {1e300}, nullptr, "surface 0"},
    };
    for (const Case& c : cases) {
        const std::vector<vr::FormatArg> values = vr::offered_message_values(c.n, c.numbers, c.text);
        std::string out;
        vr::checked_format(out, vr::message_text(c.n), std::span<const vr::FormatArg>(values.data(), values.size()));
        EXPECT_EQ(out, c.shown) << c.n;
    }
}
