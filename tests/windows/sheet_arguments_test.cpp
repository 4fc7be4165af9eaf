// A command's arguments printed as sheet rows, on small definitions of our own: small
// must-match lists become rows of choices with the current one marked, long ones a value cell
// showing the entry's name, a value outside its list becomes the list's first entry, and the pick
// bits of a chosen entry hide the later arguments it does not name.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/windows/sheet_arguments.h"

namespace {

using namespace vr;

struct Row {
    std::string text;
    std::vector<std::uint8_t> descriptor;
};
std::vector<Row> rows;

enum { kRowThree = 10, kRowTwelve, kRowReal, kRowPicks };

std::string folder;

ArgumentDescriptor listed(int type, int list)
{
    ArgumentDescriptor d;
    d.value_type = static_cast<std::uint8_t>(type);
    d.list = static_cast<std::uint16_t>(0x4000 + list);
    d.flags = kArgMustMatchList;
    return d;
}

class SheetArguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefinitionSet set;
        set.version = "1.00";
        std::uint16_t three = add_argument(set, "three", listed(TYPE_INT, 0));
        std::uint16_t twelve = add_argument(set, "twelve", listed(TYPE_INT, 1));
        std::uint16_t real = add_argument(set, "real", listed(TYPE_REAL, 2));
        std::uint16_t picks = add_argument(set, "picks", listed(TYPE_INT, 3));
        ArgumentDescriptor plain;
        plain.value_type = TYPE_INT;
        std::uint16_t number = add_argument(set, "number", plain);
        CommandRecord r;
        r.handler = 1;
        set_command(set, 0, "_", r, {});
        set_command(set, kRowThree, "three_row", r, {three});
        set_command(set, kRowTwelve, "twelve_row", r, {twelve});
        set_command(set, kRowReal, "real_row", r, {real});
        set_command(set, kRowPicks, "picks_row", r, {number, picks, number, number, number});
        std::string error;
        ASSERT_EQ(install_definitions(set, &error), 0) << error;

        std::vector<std::pair<std::string, std::string>> many;
        for (int i = 0; i < 12; ++i)
            many.push_back({"entry" + std::to_string(i), std::to_string(i)});
        std::vector<ListSource> lists = {
            {"three", 0, false, {{"one", "1"}, {"two", "2"}, {"three", "3"}}},
            {"twelve", 1, false, many},
            {"reals", 2, false, {{"half", "0.5"}, {"whole", "1.0"}}},
            // "only_four" keeps only the fourth argument (position 3) after the choice relevant.
            {"picks", 3, false, {{"all", "0"}, {"only_four", "\x01\x03" "1"}}},
        };
        auto bytes = encode_lists_file(400, lists, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        if (folder.empty()) {
            char tmpl[] = "/tmp/vorn-sheet-XXXXXX";
            ASSERT_NE(mkdtemp(tmpl), nullptr);
            folder = tmpl;
            for (const char* d : {"/root", "/root/bin", "/root/bin/tvo", "/data", "/data/bin", "/data/bin/tvo"})
                mkdir((folder + d).c_str(), 0755);
        }
        std::ofstream(folder + "/root/bin/tvo/vralists.tvo", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        root_dir = folder + "/root";
        data_dir = folder + "/data";
        use_root_copies = 0;
        tvo_set_app_prefix("vr");
        close_lists_file();
        lists_file = ListsFile{};
        ASSERT_EQ(open_lists_file(0), 0);

        output_reset_for_tests();
        main_loop_running = true;
        output_window = 3;
        output_hooks.view_line_width = [](int) { return 84; };
        output_hooks.write_text_to_view = [](int, int length, const char* text, const std::uint8_t* d) {
            rows.push_back({text, std::vector<std::uint8_t>(d, d + length)});
        };
        rows.clear();
    }
    void TearDown() override
    {
        close_lists_file();
        output_reset_for_tests();
        arg_vector = nullptr;
        arg_count = 0;
    }
    // Prints the rows of row's arguments with the given cells.
    void print(int row, std::vector<ArgumentCell*> cells)
    {
        vector = cells;
        current_command = row;
        arg_vector = vector.data();
        arg_count = static_cast<int>(vector.size());
        print_command_arguments();
        if (output_line_state.length > 0)
            output_flush_line();
    }
    // The fields of a printed row: (kind, ident, text).
    struct Field {
        int kind, ident;
        std::string text;
    };
    static std::vector<Field> fields(const Row& r)
    {
        std::vector<Field> out;
        for (std::size_t k = 0; k + 6 <= r.descriptor.size(); k += 6) {
            const std::uint8_t* f = &r.descriptor[k];
            out.push_back({(f[0] << 8) | f[1], (f[2] << 8) | f[3], r.text.substr(f[4], f[5] - f[4])});
        }
        return out;
    }
    std::vector<ArgumentCell*> vector;
};

ArgumentCell int_cell(int v)
{
    ArgumentCell c;
    c.type = kTypeInt;
    c.value.i = v;
    return c;
}

}  // namespace

TEST_F(SheetArguments, ThreeChoicesAreARowOfLabelsWithTheCurrentOneMarked)
{
    ArgumentCell c = int_cell(2);
    print(kRowThree, {&c});
    ASSERT_EQ(rows.size(), 1u);
    std::vector<Field> f = fields(rows[0]);
    ASSERT_EQ(f.size(), 3u);
    // Each choice: kind = the command row with the label class (marked for the current one),
    // ident = entry j in the argument's column (cell code), text " name" padded to the width.
    EXPECT_EQ(f[0].kind, kClassLabel | kRowThree);
    EXPECT_EQ(f[1].kind, kClassMarkedLabel | kRowThree) << "entry 'two' holds the value 2";
    EXPECT_EQ(f[2].kind, kClassLabel | kRowThree);
    EXPECT_EQ(f[1].ident, 1 + 1024 * 16);
    EXPECT_EQ(f[0].text, " one  ");
    EXPECT_EQ(f[2].text, " three");
}

TEST_F(SheetArguments, TwelveChoicesAreAValueCellShowingTheEntrysName)
{
    ArgumentCell c = int_cell(7);
    print(kRowTwelve, {&c});
    ASSERT_EQ(rows.size(), 1u);
    std::vector<Field> f = fields(rows[0]);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, kClassHatched + kRowTwelve);
    EXPECT_EQ(f[0].ident, 999 + 1024 * 16);
    EXPECT_EQ(f[0].text, "entry7 ") << "padded to the longest name, 'entry10'";
    // The row: the field followed by blanks up to 11 characters, one blank.
    EXPECT_EQ(rows[0].text, "entry7      ");
}

TEST_F(SheetArguments, ARealOutsideItsListBecomesTheFirstEntrysValue)
{
    ArgumentCell c;
    c.type = kTypeReal;
    c.value.r = 0.7;
    print(kRowReal, {&c});
    EXPECT_EQ(c.value.r, 0.5);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fields(rows[0])[0].text, "half ");
    // A value on the list stays.
    rows.clear();
    c.value.r = 1.0;
    print(kRowReal, {&c});
    EXPECT_EQ(c.value.r, 1.0);
    EXPECT_EQ(fields(rows[0])[0].text, "whole");
}

TEST_F(SheetArguments, PickBitsHideTheLaterArgumentsTheyDoNotName)
{
    ArgumentCell a[5] = {int_cell(11), int_cell(1), int_cell(33), int_cell(44), int_cell(55)};
    print(kRowPicks, {&a[0], &a[1], &a[2], &a[3], &a[4]});
    EXPECT_EQ(a[2].mark, -1);
    EXPECT_EQ(a[3].mark, 0);
    EXPECT_EQ(a[4].mark, -1);
    // Without a header text the hidden arguments have no rows: 11, the choices, 44.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "   11       ");
    EXPECT_EQ(rows[2].text, "   44       ");
    // Choosing "all" shows every argument again.
    rows.clear();
    a[1].value.i = 0;
    print(kRowPicks, {&a[0], &a[1], &a[2], &a[3], &a[4]});
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(a[2].mark, 0);
}

TEST_F(SheetArguments, ColumnHeadingsAreHeadingFieldsOfTheTopLevelsColumns)
{
    spreadsheet_reset();
    sheet_level_count = 1;
    sheet_levels[0].column_count = 2;
    sheet_levels[0].column_codes[0] = 2003;
    sheet_levels[0].column_codes[1] = 0x15;
    current_command = kRowThree;
    print_command_headings();
    ASSERT_EQ(rows.size(), 1u) << "the heading line is ended";
    std::vector<Field> f = fields(rows[0]);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].kind, 2003 | kClassHeading);
    EXPECT_EQ(f[0].ident, 0);
    EXPECT_EQ(f[1].kind, 0x15 | kClassHeading);
    EXPECT_EQ(f[1].ident, 1);
    // A level without columns prints nothing.
    rows.clear();
    sheet_levels[0].column_count = 0;
    print_command_headings();
    EXPECT_TRUE(rows.empty());
    spreadsheet_reset();
}
