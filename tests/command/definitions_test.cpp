/*
 * Follows command definitions from source text to records, from records to an encoded file, and
 * from that file back into the global tables where names are looked up. The first tests cover
 * conditions, then hand-made sets are written to temporary folders and loaded, then source texts
 * are compiled, and at the end the compiler and the whole start-up are run. Loading works on
 * globals such as definitions, lists_file, state_bits and use_root_copies, so fixtures and tests
 * reset them. A start-up load also needs a stroke font in place before the definitions are read.
 */
#include "framework/command/definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/command/bytecode.h"
#include "framework/command/conditions.h"
#include "framework/command/code_files.h"
#include "framework/command/definition_set.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/command/stroke_font_file.h"
#include "tests/command/tvo_fixture.h"

namespace vr {
namespace {

// Conditions are compiled from their text form, so these cases check the compiler of the
// text and the evaluator of the bytes together against the truth table written here.
TEST(Conditions, ExpressionsAgainstStateBits)
{
    // bits_set lists the state bits that are on, and holds is the evaluator's own result, 1 or 0.
    // This differs from condition_true, which answers 0 for a condition that holds and -1 for one
    // that does not.
    struct Case {
        const char* text;
        std::initializer_list<int> bits_set;
        int holds;
    } cases[] = {
        {"b24", {24}, 1},
        {"b24", {}, 0},
        {"!b24", {}, 1},
        {"b3 & b5 | b7", {7}, 1},      // the false first operand is still read to its end
        {"b3 & b5 | b7", {3}, 0},
        {"b3 & b5 | b7", {3, 5}, 1},
        {"b3 | b5 & b7", {5}, 0},      // and binds tighter than or
        {"b3 | b5 & b7", {3}, 1},
        {"!(b3 | b5)", {5}, 0},        // not applies to the whole group
        {"!(b3 | b5)", {}, 1},
        {"(b3 | b5) & b7", {5, 7}, 1},
        {"(b3 | b5) & b7", {5}, 0},
        {"b0 & b111", {0, 111}, 1},
        {"b1 & !b2 & b3", {1, 3}, 1},
        {"b1 & !b2 & b3", {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(compile_condition_text(c.text, &bytes, &error)) << c.text << ": " << error;
        clear_state_bits();
        // Bit b lies in byte b / 8 at position b % 8, so bit 111 is bit 7 of byte 13. The array is
        // written directly because only the evaluator is under test here, not the stored results
        // that flag_set keeps up to date.
        for (int b : c.bits_set) state_bits[b >> 3] |= static_cast<std::uint8_t>(1 << (b & 7));
        EXPECT_EQ(evaluate_condition_expression(bytes.data(), bytes.data() + bytes.size()), c.holds) << c.text;
    }
    clear_state_bits();
}

TEST(Conditions, BadTextsAndDamagedBytes)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The bits end at 111, so b112 is refused while b111 compiles above. The other texts are
    // empty, lack an operand, an operator, a bit number or a closing bracket, or use an unknown
    // letter.
    for (const char* bad : {"", "b112", "b3 &", "(b3", "b3 b4", "x3", "b", "b3 | | b4"}) {
        EXPECT_FALSE(compile_condition_text(bad, &bytes, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // An expression cut off in the middle, or one of nothing but open groups, never reads past
    // its block and does not hold.
    state_bits[0] = 0xff;
    // The bytes stop right after an or while the group is still open, so both the second operand
    // and the end of the group are lacking.
    const std::uint8_t cut[] = {kConditionNot, kConditionGroup, 2, kConditionOr};
    EXPECT_EQ(evaluate_condition_expression(cut, cut + sizeof cut), 0);
    // The nesting is as deep as the block is long and never reaches an operand. The result must be
    // 0, as for other damaged bytes.
    std::vector<std::uint8_t> groups(500, kConditionGroup);
    EXPECT_EQ(evaluate_condition_expression(groups.data(), groups.data() + groups.size()), 0);
    clear_state_bits();
}

// Results are stored per condition and renewed when a bit changes. condition_true gives 0 for a
// condition that holds and -1 for one that does not. Number 255 holds without any record, while a
// number past the last condition counts as not holding.
TEST(Conditions, StoredResultsFollowTheBits)
{
    clear_state_bits();
    DefinitionSet set;
    set_command(set, 0, "a", CommandRecord{});
    std::vector<std::uint8_t> lens, editing;
    ASSERT_TRUE(compile_condition_text("b24 & !b28", &lens, nullptr));
    ASSERT_TRUE(compile_condition_text("b3", &editing, nullptr));
    int c_lens = add_condition(set, 14, lens);
    int c_edit = add_condition(set, 1, editing);
    ASSERT_EQ(install_definitions(set), 0);

    EXPECT_EQ(condition_true(c_lens), -1);
    EXPECT_EQ(condition_true(255), 0);
    EXPECT_EQ(condition_true(c_edit + 1), -1);  // no such condition
    EXPECT_EQ(condition_message_code(c_lens), 14);
    EXPECT_EQ(condition_message_code(c_edit), 1);

    // The counter shows how much work a bit change causes. Setting bit 24 raises it by one, since
    // only the lens condition mentions that bit and the one on b3 is left alone.
    int before = condition_evaluations;
    flag_set(24);
    EXPECT_EQ(condition_evaluations, before + 1);
    EXPECT_EQ(condition_true(c_lens), 0);
    flag_set(24);  // no change, no evaluation
    flag_clear(3);
    EXPECT_EQ(condition_evaluations, before + 1);
    // The expression demands that bit 28 is clear, so setting it turns the stored result back to
    // -1 although bit 24 is still on.
    flag_set(28);
    EXPECT_EQ(condition_true(c_lens), -1);
    flag_set(3);
    EXPECT_EQ(condition_true(c_edit), 0);
    EXPECT_EQ(flag_test(3), 1);
    // A bit number outside the array reads as 0, the counterpart of the ignored write below.
    EXPECT_EQ(flag_test(200), 0);
    flag_set(-1);  // outside the array: ignored
    clear_state_bits();
    clear_definitions();
}

TEST(Conditions, MessageBytesGiveTheCodeBack)
{
    // The two bytes must satisfy b1 * 64 + b2 = code + 65: code 0 needs a pair that makes 65, code
    // 4000 one that makes 4065. The values around 64 and 128 are those where the first byte has to
    // step up.
    for (int code : {0, 1, 2, 14, 63, 64, 65, 127, 128, 479, 4000}) {
        auto [b1, b2] = condition_message_bytes(code);
        EXPECT_EQ(b1 * 64 + b2 - 65, code);
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// Keeps the message numbers in the order they arrive, without the paths. Tests compare the whole
// vector where exactly one report is allowed, so it must be cleared before each load that is
// judged.
std::vector<int> def_reports;
void record_def_report(int message, const char*) { def_reports.push_back(message); }

// A small set that uses every table of the file.
DefinitionSet full_set()
{
    DefinitionSet set;
    set.version = kProgramVersionText;
    set.code_area_size = 0x8000 + 4096;
    set.data_area_size = 5000;
    set.local_symbols_flag = 1;
    ArgumentDescriptor x;
    x.prompt = kRefNegMessage | 47;
    // A descriptor holds references, not numbers. constant_reference puts the value into the set's
    // constant table and returns a reference to its slot, which is why the set is passed along.
    x.default_value = constant_reference(set, 2.5);
    x.minimum = constant_reference(set, -1e300);
    x.maximum = constant_reference(set, 0.1);
    x.value_type = kTypeReal;
    x.prompt_mode = 2;
    x.condition = 0;
    x.flags = kArgMustMatchList;
    x.list = kRefMessage | 3;
    x.flag_list = 7;
    // Records are numbered from 2, so ax is 2 and the text record added next is 3. The tests below
    // rely on these numbers.
    std::uint16_t ax = add_argument(set, "real_x", x);
    ArgumentDescriptor t;
    t.value_type = kTypeChar | kShapeOneDim;
    t.maximum = constant_reference(set, 80);
    std::uint16_t at = add_argument(set, "text", t);
    CommandRecord c;
    c.needs_flags = 0x8001;
    c.handler = 34;
    c.alternate_handler = -1;
    c.result = kTypeReal;
    // Refers to condition 0, which is added only at the end of this function. That order works
    // because the record stores nothing but the number.
    c.condition = 0;
    c.context_letter = 'x';
    set_command(set, 117, "sin", c, {ax});
    CommandRecord two;
    two.handler = 266;
    two.result = kResultSliderOnly | kTypeInt;
    // With more than one entry the list lives in the index array. The by-reference mark is
    // combined with the record number in one entry, and the open-list marker takes an entry of its
    // own, so this command counts three.
    set_command(set, 118, "two_args", two, {at, static_cast<std::uint16_t>(ax | kArgumentByReference), kOpenArgumentList});
    // A synonym is just a second name with the same row number; there is no second command record.
    add_name(set, "sine", 117);
    FunctionRecord f;
    f.code_offset = 8;
    f.code_length = 12;
    f.result = kTypeInt;
    f.private_flag = 1;
    // The same record serves both parameters, so the function has two arguments although no
    // further descriptor is added.
    add_function(set, "hyp", f, {ax, ax});
    add_global(set, "i", kTypeInt);
    add_global(set, "s", kTypeChar, 256);
    // A built-in variable is found by name like a global but has no storage in the global data. It
    // is not counted in global_count, which stays at 2 for i and s.
    add_builtin_variable(set, "capture", 72, kTypeInt, true);
    std::vector<std::uint8_t> expr;
    compile_condition_text("b24 & !b28", &expr, nullptr);
    add_condition(set, 14, expr);
    return set;
}

// A font of one glyph (one pen-up move and its end) and no symbols.
std::string font_file()
{
    auto bytes = encode_stroke_font({0x1234, 0}, {});
    return std::string(bytes.begin(), bytes.end());
}

// Gives each test an installation that lacks only the definitions file: a font and a lists file
// are in the root folder, and the test adds definitions to root, data or both.
class DefinitionsFile : public vr_test::TvoFolders {
protected:
    void SetUp() override
    {
        TvoFolders::SetUp();
        def_reports.clear();
        tvo_set_reporter(record_def_report);
        clear_state_bits();
        put(root, kStrokeFontFile, font_file());
        std::string error;
        auto lists = encode_lists_file(0, {{"on_off", 0, false, {{"on", "1"}}}}, &error);
        put(root, kInstalledListsFile, std::string(lists.begin(), lists.end()));
    }
    void TearDown() override
    {
        // Loading leaves open files and filled tables in globals. They are closed and emptied here
        // so that the next test cannot find its names or lists already present.
        close_lists_file();
        lists_file = ListsFile{};
        close_code_file();
        clear_definitions();
        TvoFolders::TearDown();
    }
    // Encodes a set as the bytes of a definitions file. An empty result means the encoder refused
    // the set, and the error text then says why.
    std::string file_of(const DefinitionSet& set)
    {
        std::string error;
        auto bytes = encode_definitions_file(set, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(DefinitionsFile, EveryRecordLoadsBackAsWritten)
{
    DefinitionSet set = full_set();
    put(root, kDefinitionsFile, file_of(set));
    ASSERT_EQ(load_definitions(0), 0) << (def_reports.empty() ? 0 : def_reports[0]);
    // 1 stands for the root folder and 0 for the data folder; -1 is left behind by a failed load.
    EXPECT_EQ(definitions_folder, 1);
    const Definitions& d = definitions;
    ASSERT_EQ(d.commands.size(), set.commands.size());
    for (std::size_t i = 0; i < set.commands.size(); ++i) {
        const CommandRecord &a = set.commands[i], &b = d.commands[i];
        EXPECT_EQ(a.needs_flags, b.needs_flags);
        EXPECT_EQ(a.argument_list, b.argument_list);
        EXPECT_EQ(a.handler, b.handler);
        EXPECT_EQ(a.alternate_handler, b.alternate_handler);
        EXPECT_EQ(a.result, b.result);
        EXPECT_EQ(a.condition, b.condition);
        EXPECT_EQ(a.context_letter, b.context_letter);
        EXPECT_EQ(a.argument_count, b.argument_count);
    }
    ASSERT_EQ(d.arguments.size(), set.arguments.size());
    for (std::size_t i = 0; i < set.arguments.size(); ++i) {
        const ArgumentDescriptor &a = set.arguments[i], &b = d.arguments[i];
        EXPECT_EQ(a.prompt, b.prompt);
        EXPECT_EQ(a.default_value, b.default_value);
        EXPECT_EQ(a.list, b.list);
        EXPECT_EQ(a.flag_list, b.flag_list);
        EXPECT_EQ(a.minimum, b.minimum);
        EXPECT_EQ(a.maximum, b.maximum);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.value_type, b.value_type);
        EXPECT_EQ(a.prompt_mode, b.prompt_mode);
        EXPECT_EQ(a.condition, b.condition);
        EXPECT_EQ(a.flags, b.flags);
    }
    EXPECT_EQ(d.constants, set.constants);
    EXPECT_EQ(d.argument_index, set.argument_index);
    EXPECT_EQ(d.argument_names, set.argument_names);
    EXPECT_STREQ(argument_name(d.arguments[2]), "real_x");
    ASSERT_EQ(d.functions.size(), 1u);
    EXPECT_EQ(d.functions[0].code_offset, 8);
    // The file tells where the code lies in the code file, not where it will lie in memory. The
    // offset into the code area stays -1 until load_function_code has brought the code in.
    EXPECT_EQ(d.functions[0].area_offset, -1);
    EXPECT_EQ(d.functions[0].code_length, 12);
    EXPECT_EQ(d.functions[0].argument_list, set.functions[0].argument_list);
    EXPECT_EQ(d.functions[0].argument_count, 2);
    EXPECT_EQ(d.functions[0].private_flag, 1);
    EXPECT_EQ(d.local_symbols_flag, 1);
    EXPECT_EQ(d.global_count, 2);
    EXPECT_EQ(d.global_data, set.global_data);
    // The pointers must lead into the loaded copy of the data, at the offsets the set recorded.
    // Pointers into the set's own buffer would dangle once the set is gone.
    EXPECT_EQ(d.global_pointers[1] - d.global_data.data(), static_cast<long>(set.global_offsets[1]));
    EXPECT_EQ(d.code_area.size(), 0x8000u + 4096);
    EXPECT_EQ(d.data_area.size(), 5000u);
    EXPECT_EQ(d.frame_slots.size(), 4000u);  // at most 4000 slots
    EXPECT_EQ(d.condition_count, 1);
    EXPECT_EQ(condition_message_code(0), 14);
    // Names, synonyms and symbols through the lookups.
    EXPECT_EQ(lookup_name("sin"), 117);
    EXPECT_EQ(lookup_name("sine"), 117);
    // A function's value is kFunctionValue combined with its number; hyp is number 0, so the bare
    // flag remains.
    EXPECT_EQ(lookup_name("hyp"), kFunctionValue);
    SymbolRef ref;
    ASSERT_TRUE(find_symbol("capture", false, &ref));
    EXPECT_EQ(ref.value.index, 72);
    EXPECT_EQ(ref.value.flags, kTypeInt | kSymReadOnly);
    // Two-argument lists go through the index array; the second is passed by reference.
    EXPECT_EQ(argument_index_entry(d.commands[118].argument_list, 3, 1), 2 | kArgumentByReference);
    EXPECT_EQ(argument_index_entry(d.commands[118].argument_list, 3, 2), kOpenArgumentList);
    EXPECT_EQ(argument_index_entry(d.commands[117].argument_list, 1, 0), 2);
    EXPECT_TRUE(def_reports.empty());
}

TEST_F(DefinitionsFile, ArrayElementsOfGlobalsLieOnEightBytes)
{
    // The commands work on real arrays in place, so every array's elements (after its 4-byte
    // header) and every scalar start on a multiple of 8, also after a char and odd lengths.
    DefinitionSet set = full_set();
    // A char scalar first, then arrays of odd lengths, so that each following variable would land
    // on a crooked offset if no padding were put in.
    add_global(set, "flag", kTypeChar);
    add_global(set, "v", kTypeReal, 3);
    add_global(set, "word", kTypeChar, 5);
    add_global(set, "m", kTypeReal, 2, 3);
    add_global(set, "r", kTypeReal);
    add_global(set, "k", kTypeInt, 7);
    add_global(set, "w", kTypeReal, 1);
    put(root, kDefinitionsFile, file_of(set));
    ASSERT_EQ(load_definitions(0), 0) << (def_reports.empty() ? 0 : def_reports[0]);
    ASSERT_EQ(definitions.global_pointers.size(), static_cast<std::size_t>(set.global_count));
    for (const auto& g : set.globals) {
        // Built-ins have no storage here, and their index is no position in global_pointers:
        // capture has 72, far beyond the table.
        if (g.value.flags & kSymBuiltin)
            continue;
        // Real addresses are tested rather than offsets, so the alignment of the buffer itself is
        // covered too.
        auto at = reinterpret_cast<std::uintptr_t>(definitions.global_pointers[g.value.index]);
        bool array = (g.value.flags & kSymIndexed) != 0;
        // An array begins 4 bytes before a multiple of 8, for example at offset 4 with its
        // elements at 8. A scalar has no header and must itself start on the multiple.
        EXPECT_EQ((at + (array ? kArrayHeaderSize : 0)) % 8, 0u) << g.name;
    }
}

TEST_F(DefinitionsFile, VersionTextMustMatchExactly)
{
    // None of these equals the program's version text, so each load must end with the single
    // report -6. That is also the number for a wrong tag.
    for (const char* version : {"1.01", "1.0", "1.000", "", "1.00 "}) {
        DefinitionSet set = full_set();
        set.version = version;
        put(root, kDefinitionsFile, file_of(set));
        def_reports.clear();
        EXPECT_EQ(load_definitions(0), -1) << version;
        ASSERT_EQ(def_reports.size(), 1u) << version;
        EXPECT_EQ(def_reports[0], -6) << version;
        EXPECT_EQ(definitions_folder, -1);
    }
}

TEST_F(DefinitionsFile, EveryTruncationIsReportedOnce)
{
    std::string file = file_of(full_set());
    // Runs from the empty file to one byte short of the whole, so a cut can fall inside the tag,
    // the version text or any table. Each must give -8 exactly once, even where several reads in a
    // row come short.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        put(root, kDefinitionsFile, file.substr(0, cut));
        def_reports.clear();
        clear_definitions();
        EXPECT_EQ(load_definitions(0), -1) << cut;
        ASSERT_EQ(def_reports.size(), 1u) << cut;
        EXPECT_EQ(def_reports[0], -8) << cut;
        // A load that fails halfway must not leave tables that look usable.
        EXPECT_FALSE(definitions.loaded) << cut;
    }
}

// A damaged copy in the data folder is reported with its path and the installation's copy is
// read instead, so that a bad user file never keeps the program from starting. A data copy of
// another version is not damaged: it is refused and the start ends, as before.
TEST_F(DefinitionsFile, ADamagedDataCopyGivesWayToTheInstallations)
{
    std::string file = file_of(full_set());
    put(root, kDefinitionsFile, file);
    DefinitionSet other = full_set();
    other.version = "9.99";
    std::string garbage = file;
    // Changes one letter inside the tag and leaves the length alone, so that this case fails by
    // content and not by a short read.
    garbage[2] = 'x';  // the tag
    struct Case {
        const char* what;
        std::string data_copy;
        int reported;
        int loaded_from;  // definitions_folder afterwards; -1: the load fails
    } cases[] = {
        {"cut inside the tag", file.substr(0, 5), -8, 1},
        {"cut inside the version text", file.substr(0, 10), -8, 1},
        {"cut in half", file.substr(0, file.size() / 2), -8, 1},
        {"one byte short", file.substr(0, file.size() - 1), -8, 1},
        {"a wrong tag", garbage, -6, 1},
        {"another version", file_of(other), -6, -1},
    };
    // The reported number alone does not tell what happens next: a wrong tag and another version
    // both give -6, but only the former falls back to the root copy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = put(data, kDefinitionsFile, c.data_copy, 2'000'000);
        def_reports.clear();
        clear_definitions();
        close_lists_file();
        lists_file = ListsFile{};
        EXPECT_EQ(load_definitions(0), c.loaded_from < 0 ? -1 : 0);
        // Exactly one report is expected even when the second file loads well, so falling back
        // adds no message of its own.
        EXPECT_EQ(def_reports, std::vector<int>{c.reported});
        EXPECT_EQ(definitions_folder, c.loaded_from);
        if (c.loaded_from == 1) { EXPECT_EQ(definitions.commands.size(), full_set().commands.size()); }
    }
}

// A missing font gives -7 and a damaged one -8, and both end a start-up load. The argument of
// load_definitions makes the difference: 0 reads the font, while 100, as after a recompile, leaves
// it alone.
TEST_F(DefinitionsFile, TheFontComesFirstAtStartUpOnly)
{
    put(root, kDefinitionsFile, file_of(full_set()));
    std::string font = root + "/bin/tvo/vr" + kStrokeFontFile;
    ASSERT_TRUE(pf::remove_file(font));
    EXPECT_EQ(load_definitions(0), -1);
    EXPECT_EQ(def_reports, std::vector<int>{-7});
    // The installation's copy under its plain name is found too.
    ASSERT_TRUE(pf::write_file_atomic(root + "/bin/tvo/" + kStrokeFontFile, font_file()));
    def_reports.clear();
    EXPECT_EQ(load_definitions(0), 0);
    pf::remove_file(root + "/bin/tvo/" + kStrokeFontFile);
    // A damaged font stops the start, but a reload after a recompile does not read it.
    put(root, kStrokeFontFile, font_file().substr(0, 9));
    def_reports.clear();
    EXPECT_EQ(load_definitions(0), -1);
    EXPECT_EQ(def_reports, std::vector<int>{-8});
    close_lists_file();
    // The damaged font is still in the folder, so success here shows that it was not read.
    EXPECT_EQ(load_definitions(100), 0);
}

TEST_F(DefinitionsFile, DataFolderFirstAndFunctionsNeedNoCodeFile)
{
    DefinitionSet set = full_set();
    put(root, kDefinitionsFile, file_of(set));
    // The data copy loses its function so that the two files can be told apart after loading. The
    // name has to go as well, since it would otherwise point to a function record that no longer
    // exists.
    set.functions.clear();
    set.names.erase(std::remove_if(set.names.begin(), set.names.end(), [](auto& n) { return n.first == "hyp"; }),
                    set.names.end());
    put(data, kDefinitionsFile, file_of(set), 2'000'000);
    ASSERT_EQ(load_definitions(0), 0);
    EXPECT_EQ(definitions_folder, 0);
    EXPECT_TRUE(definitions.functions.empty());
    EXPECT_FALSE(shared_code_file);
    // With only root copies wanted, the installation's file is read and its code file opened.
    std::string code(kCodeTag, kCodeTag + 8);
    // The eight tag bytes and twelve bytes of code fit the record of hyp, which has offset 8 and
    // length 12. A file of 20 bytes therefore covers the function completely.
    put(root, kSharedCodeFile, code + std::string(12, '\x42'));
    // The data copy is still in place, so the switch alone makes the loader pass over it.
    use_root_copies = 4;
    ASSERT_EQ(load_definitions(0), 0);
    EXPECT_EQ(definitions_folder, 1);
    EXPECT_EQ(definitions.functions.size(), 1u);
    EXPECT_TRUE(shared_code_file);
    // A code file with a wrong tag stops the load.
    put(root, kSharedCodeFile, std::string("tvxx_01") + '\0');
    def_reports.clear();
    EXPECT_EQ(load_definitions(0), -1);
    EXPECT_EQ(def_reports, std::vector<int>{-6});
}

// A recompile can be asked for while a command line is still being worked on in the code area. The
// reload must therefore replace names and records but leave the area's block and content where
// they are, as long as its size stays the same.
TEST_F(DefinitionsFile, ReloadKeepsAreasAndConditions)
{
    DefinitionSet set = full_set();
    put(root, kDefinitionsFile, file_of(set));
    ASSERT_EQ(load_definitions(0), 0);
    definitions.code_area[10] = 0x5a;  // the command line that asked for the recompile
    // Remembered to prove that the block itself is kept; equal content in a new block would not be
    // enough for code that still points into it.
    const std::uint8_t* area = definitions.code_area.data();
    flag_set(24);
    ASSERT_EQ(condition_true(0), 0);
    // The recompiled file drops a synonym and its condition; the loaded conditions stay.
    set.names.erase(std::remove_if(set.names.begin(), set.names.end(), [](auto& n) { return n.first == "sine"; }),
                    set.names.end());
    // The command and argument records still refer to condition 0 although the new file has none.
    // The conditions loaded at start-up must go on answering for them.
    set.conditions.clear();
    close_lists_file();
    put(root, kDefinitionsFile, file_of(set));
    // Cleared so that the checks can see who sets it: a successful reload turns it to 1, a failed
    // one leaves it at 0.
    app_running = 0;
    ASSERT_EQ(reload_definitions(), 0);
    EXPECT_EQ(app_running, 1);
    EXPECT_EQ(definitions.code_area.data(), area);
    EXPECT_EQ(definitions.code_area[10], 0x5a);
    EXPECT_EQ(lookup_name("sine"), -1);
    EXPECT_EQ(condition_true(0), 0);
    // A larger code area is a new one.
    set.code_area_size += 1000;
    // The area grows from 0x8000 + 4096 to 0x8000 + 5096 bytes, so the old block can no longer
    // serve. Nothing is expected of its former content.
    put(root, kDefinitionsFile, file_of(set));
    ASSERT_EQ(reload_definitions(), 0);
    EXPECT_EQ(definitions.code_area.size(), 0x8000u + 5096);
    // A failed reload leaves no names to run.
    put(root, kDefinitionsFile, "tvdo_01");
    app_running = 0;
    EXPECT_EQ(reload_definitions(), -1);
    EXPECT_EQ(app_running, 0);
    EXPECT_EQ(lookup_name("sin"), -1);
}

}  // namespace
}  // namespace vr

#include "framework/command/function_sources.h"
#include "platform/files.h"
#include "tools/mpx/compiler_run.h"
#include "tools/mpx/compilers.h"
#include "tools/mpx/definitions_source.h"

namespace vr {
namespace {

// Runs both steps of the compiler on a text, under the file name that error messages will show.
// Errors of either step are collected in the result, so callers look at its error list and the
// return value can be dropped here.
mpz::DefinitionsCompile compile_text(const std::string& text)
{
    mpz::DefinitionsCompile c;
    mpz::read_definitions_source("test.mpz", text, c);
    mpz::finish_definitions(c);
    return c;
}

TEST(DefinitionsSource, StatementsMapOntoRecords)
{
    // The text uses the different spellings of one thing side by side: a condition by name and by
    // number, one argument and several, a key as a character and as an integer. Both spellings
    // must end in the same kind of record.
    auto c = compile_text(R"(
        version "1.00";
        code_area 40000; data_area 100; local_symbols 1;
        condition 0 lens "b24 & !b28" message 14;
        global real x; global char s[256]; global int m[3][4];
        builtin 72 capture int readonly;
        argument 2 value__x type real prompt msg -47 default const 2.5 min const -1 max global x
            list static 302 flag_list 7 mode 2 condition lens must_match;
        argument 3 text type text max const 80 list builder 12 may_pass_on flags 8;
        command 117 sin, sine handler 34 alternate 81 result real condition 0 context 'x' needs 0x8001 args (2);
        command 118 two handler 32 result int slider_only args (3, &2, raw, open);
        row 117 flags 5 tagged_headings { text '[' ']' "Head"; text 93 92 "Col"; }
    )");
    ASSERT_TRUE(c.errors.empty()) << c.errors[0].format();
    const DefinitionSet& s = c.set;
    EXPECT_EQ(s.code_area_size, 40000u);
    EXPECT_EQ(s.data_area_size, 100u);
    EXPECT_EQ(s.local_symbols_flag, 1);
    ASSERT_EQ(s.conditions.size(), 1u);
    EXPECT_EQ(s.conditions[0].message_code, 14);
    // x, s and m count; the built-in capture does not.
    EXPECT_EQ(s.global_count, 2 + 1);
    const ArgumentDescriptor& a = s.arguments[2];
    // The source says msg -47, but the record keeps the magnitude 47 and puts the sign into the
    // kind of reference.
    EXPECT_EQ(a.prompt, kRefNegMessage | 47);
    // The mask removes the kind bits and leaves the slot in the constant table.
    EXPECT_EQ(s.constants[a.default_value & kRefNumberMask], 2.5);
    EXPECT_EQ(s.constants[a.minimum & kRefNumberMask], -1.0);
    EXPECT_EQ(a.maximum, kRefGlobal | 0);
    EXPECT_EQ(a.list, kRefMessage | 302);
    EXPECT_EQ(a.flag_list, 7);
    EXPECT_EQ(a.value_type, kTypeReal);
    EXPECT_EQ(a.prompt_mode, 2);
    EXPECT_EQ(a.condition, 0);
    EXPECT_EQ(a.flags, kArgMustMatchList);
    const ArgumentDescriptor& t = s.arguments[3];
    EXPECT_EQ(t.value_type, kTypeChar | kShapeOneDim);
    // A list from a builder is stored with the kind that stands for a constant elsewhere. The same
    // kind bits thus mean different things in the list field and in the value fields.
    EXPECT_EQ(t.list, kRefConstant | 12);
    EXPECT_EQ(t.flags, kArgMayPassOn | 8);
    EXPECT_EQ(t.condition, kAlwaysAvailable);
    const CommandRecord& sin = s.commands[117];
    EXPECT_EQ(sin.handler, 34);
    EXPECT_EQ(sin.alternate_handler, 81);
    EXPECT_EQ(sin.result, kTypeReal);
    EXPECT_EQ(sin.condition, 0);
    EXPECT_EQ(sin.context_letter, 'x');
    EXPECT_EQ(sin.needs_flags, 0x8001);
    EXPECT_EQ(sin.argument_count, 1);
    // With a single argument the field holds the record number 2 itself and nothing is written to
    // the index array.
    EXPECT_EQ(sin.argument_list, 2);
    const CommandRecord& two = s.commands[118];
    EXPECT_EQ(two.result, kResultSliderOnly | kTypeInt);
    ASSERT_EQ(two.argument_count, 4);
    // With four entries the field is a start position, so the entries are copied from there. raw
    // and open each take an entry of their own without naming a record.
    std::vector<std::uint16_t> entries(s.argument_index.begin() + two.argument_list,
                                       s.argument_index.begin() + two.argument_list + 4);
    EXPECT_EQ(entries, (std::vector<std::uint16_t>{3, 2 | kArgumentByReference, kArgumentWithoutRecord, kOpenArgumentList}));
    EXPECT_EQ(s.commands[5].handler, -1);  // rows nobody defines do nothing
    ASSERT_EQ(c.ctable.size(), 1u);
    // The 5 given in the source is joined by the bit 0x80 for tagged_headings, which makes 0x85.
    EXPECT_EQ(c.ctable[0].flags, 0x85);
    EXPECT_EQ(c.ctable[0].texts[1].key_a, 93);
    EXPECT_EQ(c.ctable[0].texts[0].key_a, '[');
    // Counts the names that lead to row 117, which must be exactly sin and sine.
    int synonyms = 0;
    for (const auto& [name, value] : s.names) synonyms += value == 117;
    EXPECT_EQ(synonyms, 2);
}

TEST(DefinitionsSource, ErrorsNameFileAndLine)
{
    struct Case {
        const char* source;
        int line;
        const char* fragment;
    } cases[] = {
        {"version \"1.00\";\ncommand 1 a;\ncommand 1 b;", 3, "row 1 is defined twice"},
        {"version \"1.00\";\ncommand 1 a;\ncommand 2 a;", 3, "\"a\" was given before, at test.mpz:2"},
        {"version \"1.00\";\ncommand 1 Abc;", 2, "no valid name"},
        {"version \"1.00\";\ncommand 1 a args (9);", 2, "argument record 9 is not defined"},
        {"version \"1.00\";\ncommand 1 a condition 3;", 2, "condition 3 is not defined"},
        {"version \"1.00\";\ncommand 1 a condition lens;", 2, "condition \"lens\" is not defined"},
        {"version \"1.00\";\ncommand 1 a handler 267;", 2, "out of range -1 to 266"},
        {"version \"1.00\";\ncommand 8192 a;", 2, "out of range"},
        {"version \"1.00\";\ncommand 1 a result long;", 2, "unknown result type"},
        {"version \"1.00\";\ncommand 1 a\n  frobnicate;", 3, "unknown command field"},
        {"version \"1.00\";\ncommand 1 a context 'X';", 2, "lower-case letter"},
        {"version \"1.00\";\ncommand 1 a;\ncondition 1 \"b3\";", 3, "numbered in order"},
        {"version \"1.00\";\ncommand 1 a;\ncondition 0 \"b3 &\";", 3, "expected a state bit"},
        {"version \"1.00\";\ncommand 1 a;\nargument 1 x type int;", 3, "out of range 2"},
        {"version \"1.00\";\ncommand 1 a;\nargument 2 x type int;\nargument 2 y type int;", 4, "defined twice"},
        {"version \"1.00\";\ncommand 1 a;\nargument 2 x type long;", 3, "unknown type"},
        {"version \"1.00\";\ncommand 1 a;\nargument 2 x type int default global g;", 3, "global \"g\" is not defined"},
        {"version \"1.00\";\ncommand 1 a;\nargument 2 x type int default fancy 3;", 3, "unknown reference"},
        {"version \"1.00\";\ncommand 1 a\n", 3, "expected \";\""},
        {"version \"1.00\";\ncommand 1 a;\nglobal int s[0];", 3, "out of range 1 to 32000"},
        {"version \"1.00\";\ncommand 1 a;\n\"stray\";", 3, "expected a name"},
        {"version \"1.00\";\ncommand 1 a;\nrow 1 { text 1 2 \"x\"; }\nrow 1 { }", 4, "given twice"},
        {"version \"1.00\";\ncommand 1 a;\nrow 1 { text 1 \"x\"; }", 3, "expected an integer key"},
        {"version \"12345678901234567890123456789012\";\ncommand 1 a;", 1, "at most 31"},
        {"version \"1.00\";\n/* never closed\ncommand 1 a;", 2, "comment not closed"},
        {"version \"1.00\";\ncommand 1 a;\nx \"open text\n;", 3, "not closed on its line"},
        {"version \"1.00\";\ncommand 1 a;\nargument 2 x type text default const 1e999;", 3, "bad number"},
        {"command 1 a;", 0, "no version text"},
    };
    for (const Case& c : cases) {
        auto r = compile_text(c.source);
        ASSERT_FALSE(r.errors.empty()) << c.source;
        // Only the first error is judged, since one mistake can lead to further messages.
        const mpz::Error& e = r.errors[0];
        EXPECT_EQ(e.line, c.line) << c.source << "\n" << e.format();
        EXPECT_NE(e.message.find(c.fragment), std::string::npos) << c.source << "\n" << e.format();
        if (c.line > 0) {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // that the message begins with file and line.
            EXPECT_EQ(e.format().rfind("test.mpz:" + std::to_string(c.line) + ": ", 0), 0u);
        }
    }
}

// The installation tree the build made: its definitions load, and every record of the source
// comes back from the file as the source gave it.
class BuiltDefinitions : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = VORN_BUILD_ROOT;
        // A folder that does not exist, so that the definitions can only come from the build's own
        // root folder.
        data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
        use_root_copies = 0;
        tvo_set_app_prefix("vr");
        tvo_set_reporter(record_def_report);
        def_reports.clear();
        close_lists_file();
        lists_file = ListsFile{};
    }
    void TearDown() override
    {
        close_lists_file();
        lists_file = ListsFile{};
        close_code_file();
        clear_definitions();
        tvo_set_reporter(nullptr);
        root_dir = saved_root;
        data_dir = saved_data;
    }
    std::string saved_root, saved_data;
};

TEST_F(BuiltDefinitions, LoadBackFieldForField)
{
    ASSERT_EQ(load_definitions(0), 0) << (def_reports.empty() ? 0 : def_reports[0]);
    EXPECT_EQ(definitions_folder, 1);
    // The sources the build compiled the file from (the installed copies in public/mpx can
    // hold files of sources that a build folder no longer has).
    mpz::DefinitionsCompile c;
    // Function sources (their first statement declares a function) add their functions and
    // parameter records after the definitions, as mpx compiles them.
    std::vector<FunctionSource> function_sources;
    // Reads the sources again with the compiler's own functions and builds the expected set in
    // memory. The loaded file is then compared with it, record by record.
    for (const char* folder : {"/../../data/mpx/definitions", "/../../data/mpx/ctable"}) {
        std::string dir = std::string(VORN_TEST_DATA) + folder;
        auto files = pf::list_directory(dir);
        ASSERT_TRUE(files) << dir;
        for (const auto& f : *files) {
            if (mpz::source_kind(f.name) != mpz::SourceKind::Definitions) continue;
            auto text = pf::read_file(dir + "/" + f.name);
            ASSERT_TRUE(text);
            if (mpz::is_function_source(*text))
                function_sources.push_back({f.name, *text});
            else
                mpz::read_definitions_source(f.name, *text, c);
        }
    }
    // The definitions must be finished before the functions are compiled, because the functions
    // append to the same set. Another order would change record numbers, and the comparison below
    // goes by number.
    ASSERT_TRUE(mpz::finish_definitions(c));
    std::vector<CompiledFunction> compiled;
    FunctionSourceError function_error;
    ASSERT_EQ(compile_function_sources(function_sources, c.set, &compiled, &function_error), 0) << function_error.text;
    const DefinitionSet& s = c.set;
    ASSERT_EQ(definitions.commands.size(), s.commands.size());
    for (std::size_t i = 0; i < s.commands.size(); ++i) {
        const CommandRecord &a = s.commands[i], &b = definitions.commands[i];
        // The fields are compared in one expression, so that a row that differs gives one message
        // with its number.
        EXPECT_TRUE(a.needs_flags == b.needs_flags && a.argument_list == b.argument_list && a.handler == b.handler &&
                    a.alternate_handler == b.alternate_handler && a.result == b.result &&
                    a.condition == b.condition && a.context_letter == b.context_letter &&
                    a.argument_count == b.argument_count)
            << "row " << i;
    }
    ASSERT_EQ(definitions.arguments.size(), s.arguments.size());
    for (std::size_t i = 0; i < s.arguments.size(); ++i) {
        const ArgumentDescriptor &a = s.arguments[i], &b = definitions.arguments[i];
        EXPECT_TRUE(a.prompt == b.prompt && a.default_value == b.default_value && a.list == b.list &&
                    a.flag_list == b.flag_list && a.minimum == b.minimum && a.maximum == b.maximum &&
                    a.name == b.name && a.value_type == b.value_type && a.prompt_mode == b.prompt_mode &&
                    a.condition == b.condition && a.flags == b.flags)
            << "argument " << i;
    }
    // Equal tables in equal order are needed, not just equal values, because records refer to them
    // by position.
    EXPECT_EQ(definitions.constants, s.constants);
    EXPECT_EQ(definitions.argument_index, s.argument_index);
    EXPECT_EQ(definitions.argument_names, s.argument_names);
    EXPECT_EQ(definitions.condition_count, static_cast<int>(s.conditions.size()));
    // Goes through the real lookup instead of comparing name tables, so a name that is stored but
    // cannot be found fails here.
    for (const auto& [name, value] : s.names) EXPECT_EQ(lookup_name(name.c_str()), value) << name;
    for (const auto& g : s.globals) {
        SymbolRef ref;
        ASSERT_TRUE(find_symbol(g.name.c_str(), false, &ref)) << g.name;
        EXPECT_EQ(ref.value.index, g.value.index);
        EXPECT_EQ(ref.value.flags, g.value.flags);
    }
    // Names the command language itself relies on.
    EXPECT_GE(lookup_name("_"), 0);
    EXPECT_GE(lookup_name("xeq"), 0);
    // The area must reach beyond the place where command lines are compiled, or a typed command
    // would have no room.
    EXPECT_EQ(definitions.code_area.size() > static_cast<std::size_t>(kCommandLineArea), true);
    EXPECT_TRUE(def_reports.empty());
}

// Runs our mpx on one source folder into an output folder.
class MpxRun : public vr_test::TvoFolders {
protected:
    // Writes the text as defs.mpz, compiles the source folder into the root folder and returns the
    // exit code. Other files already in the source folder take part too, which is how a test adds
    // a function source. A later call replaces only defs.mpz.
    int run(const std::string& source)
    {
        pf::make_directories(top + "/src");
        pf::write_file_atomic(top + "/src/defs.mpz", source);
        std::vector<std::string> args = {"mpx", "-a", "vr", "-m", top + "/mpx_errs", "-s", top + "/src", "-o", root + "/bin/tvo"};
        // The pointers lead into the strings of args, so args must stay unchanged and alive until
        // run_mpx has returned.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return mpz::run_mpx(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_F(MpxRun, ErrorsGiveExitCodeEightAndKeepThePreviousFiles)
{
    ASSERT_EQ(run("version \"6.00\";\ncommand 3 good handler 14;\n"), 0);
    std::string defs = root + "/bin/tvo/vrrtdefs.tvo";
    auto before = pf::read_file(defs);
    ASSERT_TRUE(before);
    EXPECT_TRUE(pf::file_exists(root + "/bin/tvo/vrctable.tvo"));
    // The error is in the second command, while the first is still good. Nothing may be written
    // even so: the output must stay byte for byte as the earlier run left it.
    EXPECT_EQ(run("version \"6.00\";\ncommand 3 good handler 14;\ncommand 4 bad handler 999;\n"), 8);
    auto errs = pf::read_file(top + "/mpx_errs");
    ASSERT_TRUE(errs);
    EXPECT_NE(errs->find("defs.mpz:3: handler 999 out of range"), std::string::npos) << *errs;
    EXPECT_EQ(pf::read_file(defs), before);
    // A version the program would refuse is an error too.
    EXPECT_EQ(run("version \"9.99\";\ncommand 3 good;\n"), 8);
    EXPECT_EQ(pf::read_file(defs), before);
    // The file written loads.
    use_root_copies = 1;
    close_lists_file();
    lists_file = ListsFile{};
    // mpx makes neither the lists file nor the font from these sources, so both are supplied here
    // before the loader can run.
    std::string error;
    auto lists = encode_lists_file(0, {{"l", 0, false, {{"a", "1"}}}}, &error);
    put(root, kInstalledListsFile, std::string(lists.begin(), lists.end()));
    put(root, kStrokeFontFile, font_file());
    ASSERT_EQ(load_definitions(0), 0);
    EXPECT_EQ(lookup_name("good"), 3);
    close_lists_file();
    lists_file = ListsFile{};
    clear_definitions();
}

TEST(MpxCommandLine, UsageErrors)
{
    // An unknown option, an option without its value and a prefix that is too long all end with 2,
    // apart from the 8 that errors in a source give.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"mpx", "-q"}, {"mpx", "-m"}, {"mpx", "-a", "toolong"}}) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        EXPECT_EQ(mpz::run_mpx(static_cast<int>(argv.size()), argv.data()), 2) << args[1];
    }
}

}  // namespace
}  // namespace vr

#include <stdlib.h>

#include "framework/command/message_texts.h"

namespace vr {
namespace {

// Start of the command layer against copies of the built installation in a folder of its own,
// so that single files can be swapped.
class CommandSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vorn-cmdsys-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        top = tmpl;
        pf::make_directories(top + "/root/bin/tvo");
        pf::make_directories(top + "/data");
        for (const char* f : {"vrrtmsgs.tvo", "vrrtdefs.tvo", "vralists.tvo", "gsfont.tvo", "vrctable.tvo"})
            ASSERT_TRUE(pf::copy_file(std::string(VORN_BUILD_ROOT) + "/bin/tvo/" + f, top + "/root/bin/tvo/" + f)) << f;
        saved_root = getenv("VRROOT") ? getenv("VRROOT") : "";
        saved_data = getenv("VRDATA") ? getenv("VRDATA") : "";
        // The folders are passed through the environment and not through root_dir and data_dir,
        // because command_system_init looks them up there itself.
        setenv("VRROOT", (top + "/root").c_str(), 1);
        setenv("VRDATA", (top + "/data").c_str(), 1);
        tvo_set_app_prefix("vr");
        use_root_copies = 0;
        def_reports.clear();
        tvo_set_reporter(record_def_report);
        // -1 means that the option items have not been read yet. Without it, items from an earlier
        // start in the same process would be kept.
        option_item_count = -1;
        clear_state_bits();  // the conditions are evaluated afresh from no bits at all
        close_lists_file();
        lists_file = ListsFile{};
    }
    void TearDown() override
    {
        // The open files lie in the temporary folder, so they are closed before it is deleted.
        close_message_file();
        close_lists_file();
        lists_file = ListsFile{};
        close_code_file();
        clear_definitions();
        tvo_set_reporter(nullptr);
        setenv("VRROOT", saved_root.c_str(), 1);
        setenv("VRDATA", saved_data.c_str(), 1);
        std::system(("rm -rf '" + top + "'").c_str());
    }
    std::string top, saved_root, saved_data;
};

TEST_F(CommandSystem, TheBuiltSetStartsWithoutError)
{
    ASSERT_EQ(command_system_init(), 0) << (def_reports.empty() ? 0 : def_reports[0]);
    EXPECT_TRUE(def_reports.empty());
    EXPECT_GE(definitions.help_command_row, 0);
    EXPECT_EQ(definitions.help_command_row, lookup_name("help"));
    ASSERT_EQ(option_item_count, 6);
    EXPECT_EQ(option_items[0].preference, 31);
    EXPECT_STREQ(option_items[0].label, "Text output");
    // The command names come from the message file while the rows come from the definitions file.
    // Looking one up in the other shows that the two built files fit together.
    EXPECT_GE(lookup_name(message_text(-72)), 0);  // the start-up command exists
    EXPECT_GE(lookup_name(message_text(-57)), 0);  // and the quit command
    EXPECT_EQ(condition_true(0), -1);              // no lens yet
    // The option items are read the first time only.
    option_items[0].preference = 99;
    close_message_file();
    close_lists_file();
    ASSERT_EQ(command_system_init(), 0);
    EXPECT_EQ(option_items[0].preference, 99);
}

TEST_F(CommandSystem, BadDefinitionsEndTheStart)
{
    std::string defs = top + "/root/bin/tvo/vrrtdefs.tvo";
    auto good = pf::read_file(defs);
    ASSERT_TRUE(good);
    std::string other = *good;
    // Only one character changes, so the file keeps its length and its tag and fails on the
    // version alone.
    other[9] = '9';  // "6.00" becomes "9.00"
    struct Case {
        std::string file;
        int reported;
    } cases[] = {{other, -6}, {good->substr(0, good->size() / 2), -8}, {good->substr(0, 5), -8}};
    for (const Case& c : cases) {
        ASSERT_TRUE(pf::write_file_atomic(defs, c.file));
        def_reports.clear();
        close_message_file();
        // The caller gets the same code for each of the three causes; the reported number is what
        // tells a wrong version from a cut file.
        EXPECT_EQ(command_system_init(), kRequiredFileMissing);
        EXPECT_EQ(def_reports, std::vector<int>{c.reported});
    }
    // The folders are settled before any file is opened, so a missing variable has a result of its
    // own although the definitions file is still damaged.
    unsetenv("VRDATA");
    EXPECT_EQ(command_system_init(), kMissingFolders);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

TEST_F(MpxRun, FunctionsGoIntoTheCodeFileWithTheirLocals)
{
    pf::make_directories(top + "/src");
    // Written before run, which adds defs.mpz beside it. Both are compiled into one set, so the
    // function ends up in the same definitions file as the command.
    pf::write_file_atomic(top + "/src/fn.mpz",
                          "// a function source\nfunction real twice(real v) {\n  real w;\n  w = v + v;\n  return w;\n}\n");
    ASSERT_EQ(run("version \"6.00\";\nlocal_symbols 1;\ncommand 3 good handler 14;\n"), 0)
        << pf::read_file(top + "/mpx_errs").value_or("");
    put(root, kStrokeFontFile, font_file());
    std::string error;
    auto lists = encode_lists_file(0, {{"l", 0, false, {{"a", "1"}}}}, &error);
    put(root, kInstalledListsFile, std::string(lists.begin(), lists.end()));
    use_root_copies = 1;
    close_lists_file();
    lists_file = ListsFile{};
    ASSERT_EQ(load_definitions(0), 0);
    int value = lookup_name("twice");
    ASSERT_EQ(value, kFunctionValue | 0);
    ASSERT_EQ(definitions.functions.size(), 1u);
    FunctionRecord& f = definitions.functions[0];
    EXPECT_EQ(f.result, kTypeReal);
    EXPECT_EQ(f.argument_count, 1);
    // The first function starts directly behind the eight-byte tag of the code file.
    EXPECT_EQ(f.code_offset, 8);
    ASSERT_GT(f.code_length, 0);
    ASSERT_TRUE(shared_code_file);
    // Brings the code into the code area and fills in area_offset, so the comparison with the file
    // below is valid only after this call.
    ASSERT_EQ(load_function_code(f), 0);
    auto code_file = pf::read_file(root + "/bin/tvo/vr" + kSharedCodeFile);
    ASSERT_TRUE(code_file);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&definitions.code_area[f.area_offset]), f.code_length),
              code_file->substr(8, f.code_length));
    // v and w are known only inside twice, so its local symbols are loaded before they are looked
    // up and dropped again afterwards. The parameter comes first and takes slot 0, which leaves
    // slot 1 for w.
    load_local_symbols(0, 2, value);
    SymbolRef ref;
    ASSERT_TRUE(find_symbol("w", true, &ref));
    EXPECT_EQ(ref.value.index, 1);  // the parameter takes slot 0
    ASSERT_TRUE(find_symbol("v", true, &ref));
    EXPECT_EQ(ref.value.index, 0);
    drop_local_symbols();
    close_code_file();
    close_lists_file();
    lists_file = ListsFile{};
    clear_definitions();

    // An error in a function body names its file and line; nothing is written.
    auto before = pf::read_file(root + "/bin/tvo/vr" + kSharedCodeFile);
    // Replaces the good function with one that calls an unknown name on its second line. The
    // definitions themselves are correct, so the exit code 8 can only come from the function body.
    pf::write_file_atomic(top + "/src/fn.mpz", "function real twice(real v) {\n  return nosuch(v);\n}\n");
    EXPECT_EQ(run("version \"6.00\";\ncommand 3 good handler 14;\n"), 8);
    auto errs = pf::read_file(top + "/mpx_errs").value_or("");
    EXPECT_NE(errs.find("fn.mpz:2: "), std::string::npos) << errs;
    EXPECT_EQ(pf::read_file(root + "/bin/tvo/vr" + kSharedCodeFile), before);
}

}  // namespace
}  // namespace vr
