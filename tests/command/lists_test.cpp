/*
 * Builds lists files in memory, opens them from test folders and checks how their lists are found,
 * loaded, cached and matched; later tests read the file the build made and the sources behind it.
 * Lookups go through globals in a fixed order: open_lists_file fills lists_file, find_list turns a
 * name into a number, load_list makes that list the current one, and match_list_entry searches the
 * current list. Because this state outlives a test, each test that opens a file closes it and
 * resets lists_file before and after.
 */
#include "framework/command/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/definition_set.h"
#include "tests/command/tvo_fixture.h"

namespace vr {
namespace {

// The reporter is a free function with no object to write to, so the message numbers land here;
// SetUp empties it before each test.
std::vector<int> reported;
void record_report(int message, const char*) { reported.push_back(message); }

// The length comes from the range, so zero bytes inside a file image are kept.
std::string bytes_of(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

class Lists : public vr_test::TvoFolders {
protected:
    void SetUp() override
    {
        TvoFolders::SetUp();
        reported.clear();
        tvo_set_reporter(record_report);
        // The file is closed while lists_file still describes it; the fresh value then drops its
        // directory and cache positions.
        close_lists_file();
        lists_file = ListsFile{};
        // The string pool only ever grows; a test that checks its size starts from none.
        menu_string_pool = MenuStringPool{};
    }
    void TearDown() override
    {
        close_lists_file();
        lists_file = ListsFile{};
        TvoFolders::TearDown();
    }
    // Any folder name other than root means the data folder. An ASSERT in here ends install alone,
    // not the test that called it.
    void install(const std::vector<ListSource>& lists, const std::string& folder_name = "root",
                 const char* file = kInstalledListsFile)
    {
        std::string error;
        auto bytes = encode_lists_file(400, lists, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        put(folder_name == "root" ? root : data, file, bytes_of(bytes));
        ASSERT_EQ(open_lists_file(0), 0);
    }
    const char* match(const char* text, int* index)
    {
        return match_list_entry(text, index);
    }
};

TEST_F(Lists, RoundTripOfEveryEntry)
{
    // The numbers 2, 5 and 0 have gaps and follow no order, since a list is known by its number
    // and not by its place here.
    std::vector<ListSource> lists = {
        {"on_off", 2, false, {{"on", "1"}, {"off", "0"}}},
        {"main_menu", 5, true, {{"&File", "file_menu"}, {"&Quit", "quit"}}},
        {"string_preferences", 0, false, {{"{lfil}lens_file", "36"}, {"designer", "41"}, {"empty", ""}}},
    };
    install(lists);
    EXPECT_EQ(menu_string_pool.block.size(), 400u);
    for (const ListSource& l : lists) {
        int n = find_list(l.name.c_str(), l.menu);
        ASSERT_EQ(n, l.number) << l.name;
        // The menu flag is part of the key: the right name with the other flag is not found.
        EXPECT_EQ(find_list(l.name.c_str(), !l.menu), -1) << l.name;
        load_list(n);
        ASSERT_EQ(current_list_count, static_cast<int>(l.entries.size()));
        EXPECT_EQ(current_list_number, n);
        for (std::size_t i = 0; i < l.entries.size(); ++i) {
            EXPECT_EQ(current_list[i].name, l.entries[i].first);
            EXPECT_EQ(current_list[i].value, l.entries[i].second);
        }
    }
    EXPECT_EQ(find_list("MAIN_MENU", 1), 5);
    EXPECT_EQ(find_list("missing", 0), -1);
    load_list(3);  // a number without a list
    EXPECT_EQ(current_list_count, 0);
    EXPECT_EQ(current_list_number, -1);
    // -1 is what find_list gives for an unknown name, so its result can go straight into load_list
    // and leaves an empty list.
    load_list(-1);
    EXPECT_EQ(current_list_count, 0);
    EXPECT_TRUE(reported.empty());
}

TEST_F(Lists, MatchingTypedTexts)
{
    // Braces hold a second, short name of the entry, the @ of the first entry may be typed or left
    // out, and the entry whose value begins with $ must not be matched.
    install({
        {"with_suffix", 0, false, {{"@first", "f"}, {"beam_", "7"}, {"{ab}abcdef", "x"}, {"hidden", "$x"},
                                   {"lens", "\x01\x03\x05rest"}, {"ray_", ""}, {"beam3", "b3"}}},
        {"no_suffix", 1, false, {{"beam12", "own"}, {"zoom", "z"}}},
    });
    load_list(0);
    // For a text ending in one to three digits, the entry named with an underscore in their place
    // is looked up, and its value is followed by the digits padded to three: Beam12 finds beam_
    // with the value 7 and gives 7 and 012, so 7012. ray_ has an empty value, so its index 5 is
    // used instead and ray4 gives 5004. Typing the underscore itself finds nothing.
    struct Case {
        const char* text;
        const char* value;  // null = no match
        int index;
    } cases[] = {
        {"Beam12", "7012", 1},  {"beam7", "7007", 1},  {"BEAM123", "7123", 1},
        {"beam1234", nullptr, -1},  // four digits are no suffix, and no entry has that name
        {"ab", "x", 2},         {"ABCDEF", "x", 2},     {"abc", nullptr, -1},
        {"hidden", nullptr, -1}, {"first", "f", 0},     {"@first", "f", 0},
        {"x_", nullptr, -1},    {"beam_", nullptr, -1}, {"ray4", "5004", 5},  // no value: the index
        {"lens", "rest", 4},
    };
    for (const Case& c : cases) {
        // 99 is neither a valid index nor -1, so a miss has to write the -1 itself.
        int index = 99;
        const char* v = match(c.text, &index);
        if (c.value) {
            ASSERT_NE(v, nullptr) << c.text;
            EXPECT_STREQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, nullptr) << c.text;
        }
        EXPECT_EQ(index, c.index) << c.text;
    }
    // The prefix named positions 3 and 5: they are still to be asked, the others are picked.
    match("lens", nullptr);
    // Bits 3 and 5 are clear and all others set. The next match, of an entry without such a
    // prefix, must bring the mask back to 0.
    EXPECT_EQ(list_pick_bits, ~((1u << 3) | (1u << 5)));
    match("ab", nullptr);
    EXPECT_EQ(list_pick_bits, 0u);

    // Without a "beam_" entry the full text is tried again.
    load_list(1);
    int index = -1;
    EXPECT_STREQ(match("Beam12", &index), "own");
    EXPECT_EQ(index, 0);
    // "@" is dropped from the first entry only.
    EXPECT_EQ(match("first", &index), nullptr);
}

TEST_F(Lists, CacheEmptiesBeforeABlockLargerThanWhatIsLeft)
{
    auto entries_of_size = [](std::size_t block) {
        // 2 + 4 offsets + "a" NUL + value: block = 8 + value length + 1.
        return std::vector<std::pair<std::string, std::string>>{{"a", std::string(block - 9, 'v')}};
    };
    install({{"six", 0, false, entries_of_size(6000)},
             {"fifteen", 1, false, entries_of_size(15000)},
             {"small", 2, false, entries_of_size(100)}});
    ASSERT_EQ(lists_file.directory[0].size, 6000);
    ASSERT_EQ(lists_file.directory[1].size, 15000);
    load_list(0);
    EXPECT_EQ(list_cache_fill, 6000);
    load_list(2);
    EXPECT_EQ(list_cache_fill, 6100);
    // Blocks are stored one behind the other: small begins where six ended.
    EXPECT_EQ(lists_file.cache_position[2], 6000);
    load_list(1);  // 15000 >= 20000 - 6100: everything goes first
    // -1 marks a list as not in the cache, so its next load has to read the file again.
    EXPECT_EQ(lists_file.cache_position[0], -1);
    EXPECT_EQ(lists_file.cache_position[2], -1);
    EXPECT_EQ(lists_file.cache_position[1], 0);
    EXPECT_EQ(list_cache_fill, 15000);
    EXPECT_EQ(current_list[0].value, std::string(14991, 'v'));
    // A cached list is not read again; the current list only gets its count back.
    int reads = list_block_reads;
    current_list_count = 0;
    load_list(1);
    EXPECT_EQ(current_list_count, 1);
    // small was thrown out above, so its first load reads the file and the second finds it cached;
    // fifteen was still there and added no read.
    load_list(2);
    load_list(2);
    EXPECT_EQ(list_block_reads, reads + 1);
}

TEST_F(Lists, FoldersAndDamagedFiles)
{
    std::string error;
    // Both files hold the same list under the same number and differ in the value, which tells
    // which of them was opened.
    auto user = bytes_of(encode_lists_file(0, {{"mine", 0, false, {{"a", "user"}}}}, &error));
    auto installed = bytes_of(encode_lists_file(0, {{"mine", 0, false, {{"a", "installed"}}}}, &error));
    put(root, kInstalledListsFile, installed);
    ASSERT_EQ(open_lists_file(0), 0);
    load_list(find_list("mine", 0));
    EXPECT_STREQ(current_list[0].value, "installed");
    close_lists_file();
    put(data, kUserListsFile, user);
    ASSERT_EQ(open_lists_file(0), 0);
    load_list(find_list("mine", 0));
    EXPECT_STREQ(current_list[0].value, "user");
    close_lists_file();

    // Every cut of the user's file is reported as damaged (-8) and passed over: the
    // installation's lists are used, so a damaged user file never ends the start. Without an
    // installation copy the cut file fails the open.
    for (std::size_t cut = 0; cut < user.size(); ++cut) {
        put(data, kUserListsFile, user.substr(0, cut));
        for (bool with_installed : {true, false}) {
            // The pass without the installed copy deletes it, so the pass with it has to write it
            // again for each cut.
            if (with_installed)
                put(root, kInstalledListsFile, installed);
            else
                std::remove((root + "/bin/tvo/vr" + kInstalledListsFile).c_str());
            reported.clear();
            lists_file = ListsFile{};
            int r = open_lists_file(0);
            // One report in either case: a missing installation copy adds none of its own.
            ASSERT_EQ(reported.size(), 1u) << cut;
            EXPECT_EQ(reported[0], -8) << cut;
            if (with_installed) {
                ASSERT_EQ(r, 0) << cut;
                load_list(find_list("mine", 0));
                ASSERT_EQ(current_list_count, 1) << cut;
                EXPECT_STREQ(current_list[0].value, "installed") << cut;
            } else {
                EXPECT_EQ(r, -1) << cut;
            }
            close_lists_file();
        }
    }
    // A block whose offsets point outside it is refused as a whole.
    std::string bad = user;
    bad[bad.size() - 8] = '\x7f';  // the name offset of the one entry
    put(data, kUserListsFile, bad);
    lists_file = ListsFile{};
    // The damage is inside a block, so opening still succeeds and it shows when the list is
    // loaded.
    ASSERT_EQ(open_lists_file(0), 0);
    load_list(0);
    EXPECT_EQ(current_list_count, 0);
}

TEST(ListsWriter, RefusesWhatTheFileCannotHold)
{
    std::string error;
    // A refusal is an empty result. The cases are 1501 entries in one list, a value of 16384
    // characters, one number used by two lists, where the error must also say so, and a list with
    // no entries.
    std::vector<std::pair<std::string, std::string>> many(1501, {"a", "b"});
    EXPECT_TRUE(encode_lists_file(0, {{"many", 0, false, many}}, &error).empty());
    EXPECT_TRUE(encode_lists_file(0, {{"big", 0, false, {{"a", std::string(0x4000, 'x')}}}}, &error).empty());
    EXPECT_TRUE(encode_lists_file(0, {{"a", 1, false, {{"a", "1"}}}, {"b", 1, false, {{"a", "1"}}}}, &error).empty());
    EXPECT_NE(error.find("twice"), std::string::npos);
    EXPECT_TRUE(encode_lists_file(0, {{"none", 0, false, {}}}, &error).empty());
}

TEST(NameOfValue, SynonymsAndContextSuffix)
{
    // name_of_value takes the value, whether the short name is wanted, and whether a final _x is
    // dropped. It weighs the first two names in table order, which is alphabetical and not the
    // order of adding: for 1 these are dl and draw_lens.
    DefinitionSet set;
    set_command(set, 1, "draw_lens", CommandRecord{});
    add_name(set, "dl", 1);
    add_name(set, "drl", 1);  // a third synonym is not looked at
    set_command(set, 2, "abc", CommandRecord{});
    add_name(set, "xyz", 2);  // equal lengths
    set_command(set, 3, "zoom_x", CommandRecord{});
    add_function(set, "fn_x", FunctionRecord{});
    ASSERT_EQ(install_definitions(set), 0);
    // Table order: abc, dl, draw_lens, drl, fn_x, xyz, zoom_x.
    EXPECT_STREQ(name_of_value(1, 1, 0), "dl");
    EXPECT_STREQ(name_of_value(1, 0, 0), "draw_lens");
    EXPECT_STREQ(name_of_value(2, 1, 0), "xyz");  // equal length: the second when short is wanted
    EXPECT_STREQ(name_of_value(2, 0, 0), "abc");  // and the first otherwise
    EXPECT_STREQ(name_of_value(3, 1, 1), "zoom");
    EXPECT_STREQ(name_of_value(3, 1, 0), "zoom_x");
    EXPECT_STREQ(name_of_value(kFunctionValue, 1, 1), "fn_x");  // functions keep their names
    EXPECT_STREQ(name_of_value(77, 1, 0), "?");
    // The definitions are global, so later tests must not find these.
    clear_definitions();
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// The lists the build compiled: the names the program looks for are there.
TEST(BuiltLists, ThePreferenceListsAndTheOptionItems)
{
    // There is no fixture here, so the test saves the global folders and puts them back at its
    // end.
    std::string saved_root = root_dir, saved_data = data_dir;
    root_dir = VORN_BUILD_ROOT;
    // With no such folder there can be no user's lists file, which would be opened in place of the
    // built one.
    data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
    tvo_set_app_prefix("vr");
    close_lists_file();
    lists_file = ListsFile{};
    ASSERT_EQ(open_lists_file(0), 0);
    // lfil and Lens_file are the short and the full name of one entry. max_surfaces has a value in
    // preferences but must be absent from string_preferences.
    struct Case {
        const char* list;
        const char* typed;
        const char* value;
    } cases[] = {
        {"string_preferences", "lfil", "36"},  {"string_preferences", "Lens_file", "36"},
        {"string_preferences", "max_surfaces", nullptr},  // not a text preference
        {"preferences", "max_surfaces", "8"},   {"preferences", "Status_bar_16", "102"},
        {"preferences", "graphics_scale", "0"}, {"on_off", "ON", "1"}, {"on_off", "off", "0"},
    };
    for (const Case& c : cases) {
        int n = find_list(c.list, 0);
        ASSERT_GE(n, 0) << c.list;
        load_list(n);
        int index;
        const char* v = match_list_entry(c.typed, &index);
        if (c.value) {
            ASSERT_NE(v, nullptr) << c.typed;
            EXPECT_STREQ(v, c.value) << c.typed;
        } else {
            EXPECT_EQ(v, nullptr) << c.typed;
        }
    }
    load_list(find_list("option_items", 0));
    EXPECT_EQ(current_list_count, 6);
    close_lists_file();
    lists_file = ListsFile{};
    root_dir = saved_root;
    data_dir = saved_data;
}

}  // namespace
}  // namespace vr

#include "platform/files.h"
#include "tools/mpx/compiler_run.h"
#include "tools/mpx/lists_source.h"

namespace vr {
namespace {

// Every list of the installed sources loads back from the built file entry for entry.
TEST(BuiltLists, EveryListOfTheSourcesLoadsBack)
{
    // Collects the lists of all source files, because they are compiled into one file;
    // finish_lists comes after the last of them.
    mpz::ListsCompile c;
    // The sources the build compiled the file from (the installed copies in public/mpx can
    // hold files of sources that a build folder no longer has).
    std::string dir = std::string(VORN_TEST_DATA) + "/../../data/mpx/lists";
    auto files = pf::list_directory(dir);
    ASSERT_TRUE(files);
    for (const auto& f : *files) {
        if (mpz::source_kind(f.name) != mpz::SourceKind::Lists) continue;
        mpz::read_lists_source(f.name, pf::read_file(dir + "/" + f.name).value_or(""), c);
    }
    ASSERT_TRUE(mpz::finish_lists(c));
    std::string saved_root = root_dir, saved_data = data_dir;
    root_dir = VORN_BUILD_ROOT;
    data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
    close_lists_file();
    lists_file = ListsFile{};
    ASSERT_EQ(open_lists_file(0), 0);
    EXPECT_EQ(lists_file.pool_size, c.pool_size);
    for (const ListSource& l : c.lists) {
        // The number must agree as well, and the entries are then compared place by place, so
        // their order counts.
        ASSERT_EQ(find_list(l.name.c_str(), l.menu), l.number) << l.name;
        load_list(l.number);
        ASSERT_EQ(current_list_count, static_cast<int>(l.entries.size())) << l.name;
        for (std::size_t i = 0; i < l.entries.size(); ++i) {
            EXPECT_EQ(current_list[i].name, l.entries[i].first) << l.name;
            EXPECT_EQ(current_list[i].value, l.entries[i].second) << l.name;
        }
    }
    close_lists_file();
    lists_file = ListsFile{};
    root_dir = saved_root;
    data_dir = saved_data;
}

TEST(ListsSource, ErrorsNameFileAndLine)
{
    struct Case {
        const char* source;
        int line;
        const char* fragment;
    } cases[] = {
        {"list 1 a { \"x\" = \"1\"; }\nlist 1 b { \"x\"; }", 2, "list number 1 was defined before"},
        {"list 1 a { \"x\"; }\nlist 2 a { \"x\"; }", 2, "list \"a\" was defined before"},
        {"list 1 a {\n}", 1, "has no entries"},
        {"list 1 a { \"x\" = 3; }", 1, "expected a quoted text"},
        {"list 1 a { \"x\"", 1, "expected \";\", found the end"},
        {"list 1 a { \"x\";", 1, "is not closed"},
        {"pool 70000;", 1, "out of range"},
        {"pool 10;\npool 20;", 2, "different pool size"},
        {"lists 1 a { }", 1, "unknown statement"},
        {"list 9000 a { \"x\"; }", 1, "out of range"},
        {"list 1 Big { \"x\"; }", 1, "no valid list name"},
    };
    for (const Case& c : cases) {
        // Each case needs a new collector, or the numbers, names and pool size of earlier cases
        // would count as repeated.
        mpz::ListsCompile l;
        mpz::read_lists_source("l.mpz", c.source, l);
        mpz::finish_lists(l);
        ASSERT_FALSE(l.errors.empty()) << c.source;
        EXPECT_EQ(l.errors[0].line, c.line) << c.source << "\n" << l.errors[0].format();
        EXPECT_NE(l.errors[0].message.find(c.fragment), std::string::npos) << c.source << "\n" << l.errors[0].format();
    }
}

}  // namespace
}  // namespace vr
