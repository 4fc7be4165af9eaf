#include "framework/command/definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/code_files.h"
#include "framework/command/definition_set.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "tests/command/tvo_fixture.h"

namespace vr {
namespace {

// Conditions are compiled from their text form, so these cases check the compiler of the
// text and the evaluator of the bytes together against the truth table written here.
TEST(Conditions, ExpressionsAgainstStateBits)
{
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
        for (int b : c.bits_set) state_bits[b >> 3] |= static_cast<std::uint8_t>(1 << (b & 7));
        EXPECT_EQ(evaluate_condition_expression(bytes.data(), bytes.data() + bytes.size()), c.holds) << c.text;
    }
    clear_state_bits();
}

TEST(Conditions, BadTextsAndDamagedBytes)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    for (const char* bad : {"", "b112", "b3 &", "(b3", "b3 b4", "x3", "b", "b3 | | b4"}) {
        EXPECT_FALSE(compile_condition_text(bad, &bytes, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // An expression cut off in the middle, or one of nothing but open groups, never reads past
    // its block and does not hold.
    state_bits[0] = 0xff;
    const std::uint8_t cut[] = {kConditionNot, kConditionGroup, 2, kConditionOr};
    EXPECT_EQ(evaluate_condition_expression(cut, cut + sizeof cut), 0);
    std::vector<std::uint8_t> groups(500, kConditionGroup);
    EXPECT_EQ(evaluate_condition_expression(groups.data(), groups.data() + groups.size()), 0);
    clear_state_bits();
}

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

    int before = condition_evaluations;
    flag_set(24);
    EXPECT_EQ(condition_evaluations, before + 1);
    EXPECT_EQ(condition_true(c_lens), 0);
    flag_set(24);  // no change, no evaluation
    flag_clear(3);
    EXPECT_EQ(condition_evaluations, before + 1);
    flag_set(28);
    EXPECT_EQ(condition_true(c_lens), -1);
    flag_set(3);
    EXPECT_EQ(condition_true(c_edit), 0);
    EXPECT_EQ(flag_test(3), 1);
    EXPECT_EQ(flag_test(200), 0);
    flag_set(-1);  // outside the array: ignored
    clear_state_bits();
    clear_definitions();
}

TEST(Conditions, MessageBytesGiveTheCodeBack)
{
    for (int code : {0, 1, 2, 14, 63, 64, 65, 127, 128, 479, 4000}) {
        auto [b1, b2] = condition_message_bytes(code);
        EXPECT_EQ(b1 * 64 + b2 - 65, code);
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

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
    x.default_value = constant_reference(set, 2.5);
    x.minimum = constant_reference(set, -1e300);
    x.maximum = constant_reference(set, 0.1);
    x.value_type = kTypeReal;
    x.prompt_mode = 2;
    x.condition = 0;
    x.flags = kArgMustMatchList;
    x.list = kRefMessage | 3;
    x.flag_list = 7;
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
    c.condition = 0;
    c.context_letter = 'x';
    set_command(set, 117, "sin", c, {ax});
    CommandRecord two;
    two.handler = 266;
    two.result = kResultSliderOnly | kTypeInt;
    set_command(set, 118, "two_args", two, {at, static_cast<std::uint16_t>(ax | kArgumentByReference), kOpenArgumentList});
    add_name(set, "sine", 117);
    FunctionRecord f;
    f.code_offset = 8;
    f.code_length = 12;
    f.result = kTypeInt;
    f.private_flag = 1;
    add_function(set, "hyp", f, {ax, ax});
    add_global(set, "i", kTypeInt);
    add_global(set, "s", kTypeChar, 256);
    add_builtin_variable(set, "capture", 72, kTypeInt, true);
    std::vector<std::uint8_t> expr;
    compile_condition_text("b24 & !b28", &expr, nullptr);
    add_condition(set, 14, expr);
    return set;
}

class DefinitionsFile : public vr_test::TvoFolders {
protected:
    void SetUp() override
    {
        TvoFolders::SetUp();
        def_reports.clear();
        tvo_set_reporter(record_def_report);
        clear_state_bits();
        std::string error;
        auto lists = encode_lists_file(0, {{"on_off", 0, false, {{"on", "1"}}}}, &error);
        put(root, kInstalledListsFile, std::string(lists.begin(), lists.end()));
    }
    void TearDown() override
    {
        close_lists_file();
        lists_file = ListsFile{};
        close_code_file();
        clear_definitions();
        TvoFolders::TearDown();
    }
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
    EXPECT_EQ(d.functions[0].area_offset, -1);
    EXPECT_EQ(d.functions[0].code_length, 12);
    EXPECT_EQ(d.functions[0].argument_list, set.functions[0].argument_list);
    EXPECT_EQ(d.functions[0].argument_count, 2);
    EXPECT_EQ(d.functions[0].private_flag, 1);
    EXPECT_EQ(d.local_symbols_flag, 1);
    EXPECT_EQ(d.global_count, 2);
    EXPECT_EQ(d.global_data, set.global_data);
    EXPECT_EQ(d.global_pointers[1] - d.global_data.data(), static_cast<long>(set.global_offsets[1]));
    EXPECT_EQ(d.code_area.size(), 0x8000u + 4096);
    EXPECT_EQ(d.data_area.size(), 5000u);
    EXPECT_EQ(d.frame_slots.size(), 4000u);  // at most 4000 slots
    EXPECT_EQ(d.condition_count, 1);
    EXPECT_EQ(condition_message_code(0), 14);
    // Names, synonyms and symbols through the lookups.
    EXPECT_EQ(lookup_name("sin"), 117);
    EXPECT_EQ(lookup_name("sine"), 117);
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

TEST_F(DefinitionsFile, VersionTextMustMatchExactly)
{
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
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        put(root, kDefinitionsFile, file.substr(0, cut));
        def_reports.clear();
        clear_definitions();
        EXPECT_EQ(load_definitions(0), -1) << cut;
        ASSERT_EQ(def_reports.size(), 1u) << cut;
        EXPECT_EQ(def_reports[0], -8) << cut;
        EXPECT_FALSE(definitions.loaded) << cut;
    }
}

TEST_F(DefinitionsFile, DataFolderFirstAndFunctionsNeedNoCodeFile)
{
    DefinitionSet set = full_set();
    put(root, kDefinitionsFile, file_of(set));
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
    put(root, kSharedCodeFile, code + std::string(12, '\x42'));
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

TEST_F(DefinitionsFile, ReloadKeepsAreasAndConditions)
{
    DefinitionSet set = full_set();
    put(root, kDefinitionsFile, file_of(set));
    ASSERT_EQ(load_definitions(0), 0);
    definitions.code_area[10] = 0x5a;  // the command line that asked for the recompile
    const std::uint8_t* area = definitions.code_area.data();
    flag_set(24);
    ASSERT_EQ(condition_true(0), 0);
    // The recompiled file drops a synonym and its condition; the loaded conditions stay.
    set.names.erase(std::remove_if(set.names.begin(), set.names.end(), [](auto& n) { return n.first == "sine"; }),
                    set.names.end());
    set.conditions.clear();
    close_lists_file();
    put(root, kDefinitionsFile, file_of(set));
    app_running = 0;
    ASSERT_EQ(reload_definitions(), 0);
    EXPECT_EQ(app_running, 1);
    EXPECT_EQ(definitions.code_area.data(), area);
    EXPECT_EQ(definitions.code_area[10], 0x5a);
    EXPECT_EQ(lookup_name("sine"), -1);
    EXPECT_EQ(condition_true(0), 0);
    // A larger code area is a new one.
    set.code_area_size += 1000;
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
