/*
 * Checks the binary message file: a MessageTable written and read back, damaged or overfull files
 * refused, and message sources built into such a table. Offsets in a table count from the start of
 * its pool, offsets in a file from the start of the file, so header and index size come between
 * the two. text_of() decodes the bytes without the reader, so a mistake that writer and reader
 * share would still show. The tests that run mps compare its return value, its report file and the
 * output that was there before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mps/mps_fixture.h"
#include "tools/mps/message_file.h"
#include "tools/msgbuild/message_source.h"

namespace {

using mps_test::MpsFolders;

// Adds the two names write_message_file works with, both inside the folder of the test: the output
// and the temporary file. A failed write has to leave the first as it was.
class MessageFile : public MpsFolders {
protected:
    std::string path() { return top + "/out.tvo"; }
    std::string temp() { return top + "/out.tmp"; }
};

// Decodes a file by the layout alone, independently of the reader under test.
std::string text_of(const std::string& file, int entry, int& kind)
{
    // The index follows the 10-byte header, 4 bytes an entry: the offset's low 16 bits with the
    // high byte first, the length, then the kind in the upper six bits and the offset's top two
    // bits in the lower two. Offset 0x12345 with kind 2 is stored as 23 45, the length, and 09.
    const unsigned char* e = reinterpret_cast<const unsigned char*>(file.data()) + 10 + 4 * entry;
    std::size_t offset = std::size_t(e[3] & 3) << 16 | std::size_t(e[0]) << 8 | e[1];
    kind = e[3] >> 2;
    return file.substr(offset, e[2]);
}

TEST_F(MessageFile, OffsetsNearTheEighteenBitLimitSurviveAWriteAndARead)
{
    vr::MessageTable t;
    t.highest = 4500;
    const std::uint32_t start = vr::pool_start(4500);  // 18014
    // Fill the pool so that the last text begins at the highest offset there is.
    t.pool.assign(vr::kMaxMessageOffset - start, '.');
    t.index[0] = {0, 4, 2};
    // Taken before "last!" is appended, so the entry points at the old end of the pool: 262143 -
    // 18014 = 244129 there, and 262143 in the file, where all 18 bits are set.
    t.index[4500] = {static_cast<std::uint32_t>(t.pool.size()), 5, 17};
    // Overwrites four of the filler dots instead of inserting, since a longer pool would move the
    // last text past the limit.
    t.pool.replace(0, 4, "zero");
    t.pool += "last!";
    ASSERT_EQ(vr::write_message_file(t, temp(), path()), 0);
    std::string file = read(path());
    // Only the start of a text is limited. The five bytes that begin at the highest offset may run
    // past it, which gives a file of 262148 bytes.
    ASSERT_EQ(file.size(), vr::kMaxMessageOffset + 5u);
    EXPECT_EQ(file.substr(0, 8), std::string("tvms_01\0", 8));
    // The header stores the highest entry number, high byte first, not the number of entries: 4500
    // is 11 94 in hex, and 4501 entries follow.
    EXPECT_EQ((unsigned char)file[8] << 8 | (unsigned char)file[9], 4500);
    int kind;
    EXPECT_EQ(text_of(file, 4500, kind), "last!");
    EXPECT_EQ(kind, 17);
    EXPECT_EQ(text_of(file, 0, kind), "zero");

    vr::MessageTable back;
    ASSERT_EQ(vr::read_message_file(path(), back), 0);
    EXPECT_EQ(back.highest, 4500);
    // The reader turns file offsets back into pool offsets, so the table equals the one that was
    // written.
    EXPECT_EQ(back.index[4500].offset, t.index[4500].offset);
    EXPECT_EQ(back.pool, t.pool);
}

TEST_F(MessageFile, TextsPastTheLimitAreRefusedAndTheOldFileStays)
{
    write(path(), "the previous file");
    vr::MessageTable t;
    t.highest = 1;
    t.index[0] = {0, 1, 2};
    t.pool.assign(vr::kMaxMessageOffset, 'x');
    t.index[1] = {static_cast<std::uint32_t>(t.pool.size() - 1), 1, 0};  // absolute 0x3FFFF + 17
    // What counts is the offset in the file. 262142 in the pool would fit by itself, but the
    // 10-byte header and two index entries add 18 and make it 262160.
    EXPECT_EQ(vr::write_message_file(t, temp(), path()), vr::kPoolFull);
    EXPECT_EQ(read(path()), "the previous file");
    EXPECT_FALSE(pf::file_exists(temp()));
    // A temporary file that cannot be made leaves the old file too.
    EXPECT_EQ(vr::write_message_file(t, top + "/no/such/folder.tmp", path()), vr::kPoolFull);
    // The call above reported the full pool although its folder does not exist either, so the
    // limit is checked before the temporary file is made. The table is cut down here so that the
    // folder is the only thing left to fail.
    t.pool.resize(10);
    t.index[1].offset = 5;
    EXPECT_EQ(vr::write_message_file(t, top + "/no/such/folder.tmp", path()), vr::kTempCannotCreate);
    EXPECT_EQ(read(path()), "the previous file");
}

TEST_F(MessageFile, DamagedBaseFilesAreRefused)
{
    // The damaged variants start from a file the build wrote and change one thing each, so a
    // refusal can be traced to that change.
    std::string good = read(mps_test::kBuiltTvo + "vrrtmsgs.tvo");
    ASSERT_GT(good.size(), 100u);
    std::string no_nul = good;
    no_nul[7] = 'X';
    // The length 2 is needed: built from the bare literal, the string would end at the first NUL
    // and be empty, and the header would lose two bytes.
    std::string zero_entries = good.substr(0, 8) + std::string("\0\0", 2) + good.substr(10);
    std::string too_many = good.substr(0, 8) + "\x11\x95" + good.substr(10);  // M = 4501
    std::string bad_offset = good;
    bad_offset[10 + 2] = 5;  // entry 0 now claims 5 bytes at an offset inside the header
    bad_offset[10] = 0;
    bad_offset[11] = 3;
    // Clears the offset's two top bits but keeps the kind above them, so the offset is exactly 3,
    // before the first byte a text may occupy.
    bad_offset[13] = static_cast<char>(bad_offset[13] & ~3);
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    // A file too short to hold the 8-byte tag counts as damaged, even where its bytes agree so
    // far; the wrong-tag result needs a whole tag to compare. At the other end, a single missing
    // byte is enough for a refusal.
    const Case cases[] = {
        {"empty", "", vr::kBaseDamaged},
        {"five bytes", "tvms_", vr::kBaseDamaged},
        {"tag without NUL", no_nul, vr::kBaseWrongTag},
        {"garbage", std::string(64, '\x9c'), vr::kBaseWrongTag},
        {"no entries", zero_entries, vr::kBaseDamaged},
        {"more entries than a message file holds", too_many, vr::kBaseDamaged},
        {"cut in the index", good.substr(0, 200), vr::kBaseDamaged},
        {"cut in the pool", good.substr(0, good.size() - 1), vr::kBaseDamaged},
        {"offset inside the header", bad_offset, vr::kBaseDamaged},
    };
    for (const Case& c : cases) {
        write(path(), c.bytes);
        vr::MessageTable t;
        EXPECT_EQ(vr::read_message_file(path(), t), c.expected) << c.what;
    }
    vr::MessageTable t;
    EXPECT_EQ(vr::read_message_file(top + "/missing.tvo", t), vr::kBaseCannotOpen);
    // The unchanged bytes are accepted from the same path, so the refusals above come from the
    // damage and not from the way the file was copied.
    write(path(), good);
    EXPECT_EQ(vr::read_message_file(path(), t), 0);
}

TEST_F(MessageFile, BaseFilesAreRefusedByMpsWithoutTouchingTheOutput)
{
    // A valid string table has to be there: without one mps removes the output and returns 0, and
    // the base file would not be put to the test.
    write(root + "/public/mpx/a_string_x.mpz", "1: e \"a\";\n");
    write(root + "/bin/tvo/vrusmsgs.tvo", "previous output");
    struct Case {
        std::string base;
        std::string report;
    };
    const Case cases[] = {
        {"tvms_", " The base message file " + root + "/bin/tvo/vrrtmsgs.tvo is too short or damaged.\n"},
        {std::string("tvms_01\0\0\0", 10), " The base message file " + root + "/bin/tvo/vrrtmsgs.tvo is too short or damaged.\n"},
        {"tvdo_01" + std::string(20, '\0'), " " + root + "/bin/tvo/vrrtmsgs.tvo is not a message file.\n"},
    };
    for (const Case& c : cases) {
        write(root + "/bin/tvo/vrrtmsgs.tvo", c.base);
        EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 8);
        EXPECT_EQ(read(errors), c.report);
        EXPECT_EQ(read(root + "/bin/tvo/vrusmsgs.tvo"), "previous output");
    }
    pf::remove_file(root + "/bin/tvo/vrrtmsgs.tvo");
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 8);
    EXPECT_EQ(read(errors), " Cannot open the base message file " + root + "/bin/tvo/vrrtmsgs.tvo.\n");
}

TEST_F(MessageFile, MpsRefusesTextsBeyondTheOffsetLimit)
{
    // A base file with about 200 KB of texts, and string tables that stay inside the pool budget
    // but whose last texts would start past the 18 bits of an offset.
    vr::MessageTable base;
    base.highest = 3999;
    base.index[0] = {0, 4, 2};
    base.pool = "zero";
    for (int e = 1; e <= 800; ++e) {
        // The offset is taken before the text is added. With "zero" in front, 800 texts of 250
        // bytes give a pool of 200004 bytes.
        base.index[e] = {static_cast<std::uint32_t>(base.pool.size()), 250, 2};
        base.pool += std::string(250, 'b');
    }
    ASSERT_EQ(vr::write_message_file(base, temp(), root + "/bin/tvo/vrrtmsgs.tvo"), 0);
    auto tables = [](int count) {
        std::string t;
        // 247 characters is the longest text a string table accepts, so no report about length
        // gets in the way of the one expected here.
        for (int n = 1; n <= count; ++n)
            t += std::to_string(n) + ": e \"" + std::string(247, 'u') + "\";\n";
        return t;
    };
    // 200 texts: a pool of 249404 bytes, within the budget of 262128 - 4 x 200; the last text
    // would start at 249157 + 14 + 4 x 4200 = 265971, past 2^18 - 1.
    write(root + "/public/mpx/a_string_big.mpz", tables(200));
    write(root + "/bin/tvo/vrusmsgs.tvo", "previous output");
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 8);
    EXPECT_EQ(read(errors), " The texts would pass the 256 KB a message file can address; " + root +
                                "/bin/tvo/vrusmsgs.tvo was not written.\n");
    EXPECT_EQ(read(root + "/bin/tvo/vrusmsgs.tvo"), "previous output");
    EXPECT_FALSE(pf::file_exists(root + "/bin/tvo/vrusmsgs.tmp"));
    // With fewer strings the same base compiles.
    write(root + "/public/mpx/a_string_big.mpz", tables(150));
    // 150 texts make a pool of 237054 bytes. The last one starts at 236807 + 14 + 4 x 4150 =
    // 253421, below 262143.
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 0) << read(errors);
}

// ---- the builder of the program's message files ----

std::vector<std::string> build(const std::string& source, vr::MessageTable& t, int base = 4000)
{
    std::vector<vr::SourceMessage> messages;
    std::vector<std::string> errors;
    vr::parse_message_source(source, "m.mpz", messages, errors);
    // Parse errors end the build here, so t is filled only from a source that was read without
    // complaint. A message's entry is base plus its number: with 4000, -7 becomes 3993 and -4000
    // becomes 0.
    if (errors.empty())
        vr::build_message_table(messages, base, t, errors);
    return errors;
}

TEST(MessageBuilder, SourcesMapOneToOneOntoEntries)
{
    vr::MessageTable t;
    auto errors = build("// comment\n"
                        "-4000 2 \"unknown\"\n"
                        "\n"
                        "  -7   2  \"Cannot open %s.\"   // values: text\n"
                        "-3 1 \"Line one\\nline two \\\"q\\\" \\\\ \\5 tab\\t\"  // a plain remark\n"
                        "-1 63 \"%d of %d: %.2f %c\" // values: int, int, real, char\n",
                        t);
    // The streamed errors[0] is evaluated only when the assertion fails, that is, when there is an
    // error to show.
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(t.highest, 3999);
    auto text = [&](int entry) {
        return t.pool.substr(t.index[entry].offset, t.index[entry].length);
    };
    EXPECT_EQ(text(0), "unknown");
    EXPECT_EQ(t.index[0].offset, 0u);  // entry 0 first, so every filler shows it
    EXPECT_EQ(text(3993), "Cannot open %s.");
    EXPECT_EQ(text(3997), "Line one\nline two \"q\" \\ \\5 tab\t");
    EXPECT_EQ(t.index[3997].kind, 1);
    EXPECT_EQ(t.index[3999].kind, 63);
    // A number without a message reads as entry 0.
    EXPECT_EQ(text(3998), "unknown");
    EXPECT_EQ(t.index[3998].kind, 2);
}

TEST(MessageBuilder, TextsMustMatchTheirValuesAndNumbersBeUnique)
{
    struct Case {
        const char* source;
        const char* error;
    };
    // Sources whose fault lies in another message begin with a correct -4000, because a missing
    // entry 0 is an error of its own and would be reported too. With the base 4000, -4001 would
    // fall on entry -1, hence outside the file.
    const Case cases[] = {
        {"-4000 2 \"z\"\n-5 2 \"Needs %s\"\n", "m.mpz:2: the text takes text but its values comment says none"},
        {"-4000 2 \"z\"\n-5 2 \"%d\" // values: text\n", "m.mpz:2: the text takes int but its values comment says text"},
        {"-4000 2 \"z\"\n-5 2 \"plain\" // values: int\n", "m.mpz:2: the text takes none but its values comment says int"},
        {"-4000 2 \"z\"\n-5 2 \"%n\" // values: int\n", "m.mpz:2: the text holds a conversion that cannot be used safely"},
        {"-4000 2 \"z\"\n-5 2 \"a\"\n-5 1 \"b\"\n", "m.mpz:3: message -5 is also given at m.mpz:2"},
        {"-4000 2 \"z\"\n-4001 2 \"a\"\n", "m.mpz:2: message -4001 is outside this file"},
        {"-5 2 \"a\"\n", "message -4000 (entry 0, the text of unknown numbers) is missing"},
        {"-4000 64 \"z\"\n", "m.mpz:1: the kind must be a number from 0 to 63"},
        {"-4000 e \"z\"\n", "m.mpz:1: the kind must be a number from 0 to 63"},
        {"-4000 2 \"z\n", "m.mpz:1: the text must be in double quotes on the message's line"},
        {"-4000 2 \"z\" x\n", "m.mpz:1: only a comment may follow the text"},
        {"-4000 2 \"z\" // values: number\n", "m.mpz:1: values: lists int, real, text or char"},
        {"x 2 \"z\"\n", "m.mpz:1: a message starts with its number"},
    };
    for (const Case& c : cases) {
        vr::MessageTable t;
        auto errors = build(c.source, t);
        ASSERT_FALSE(errors.empty()) << c.source;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and a report may go on after the expected words.
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
}

TEST(MessageBuilder, TheInstalledFilesHoldWhatTheirSourcesSay)
{
    // Two messages read back from the files the build wrote, by the layout alone.
    std::string rt = pf::read_file(mps_test::kBuiltTvo + "vrrtmsgs.tvo").value_or("");
    // A file that cannot be read becomes an empty string, so the size checks below stop the test
    // before text_of() reads index bytes.
    std::string ms = pf::read_file(mps_test::kBuiltTvo + "vrmsmsgs.tvo").value_or("");
    ASSERT_GT(rt.size(), 10u);
    ASSERT_GT(ms.size(), 10u);
    int kind;
    EXPECT_EQ(text_of(rt, 4000 - 8, kind), "The file %s is too short or damaged.");
    EXPECT_EQ(kind, 2);
    // This file is built with the base 100 instead of 4000, so message -22 is entry 78.
    EXPECT_EQ(text_of(ms, 100 - 22, kind), "Syntax error at: %s");
    EXPECT_EQ(kind, 6);
}

}  // namespace
