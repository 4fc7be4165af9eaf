// Menus: the entry syntax, the accelerator tables and their matching, the editor's shortcut
// identifiers kept apart from the main menu's, submenu greying from the commands' conditions,
// recent-file items, the main frame's menu identifiers, the choices marked for a window's bars,
// and a command chosen by its menu path and by its shortcut leaving the same history entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/command_model.h"
#include "framework/command/compiler.h"
#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/menus.h"
#include "framework/windows/window_table.h"
#include "platform/ui_headless.h"
#include "tests/command/installed_command_files.h"

namespace {

using namespace vr;

int compile_line_for_check(const char* text)
{
    static std::vector<std::uint8_t> area(0x8000);
    compiler_reset(area.data(), static_cast<int>(area.size()));
    int rc = compile_text(text, COMPILE_STATEMENTS, false, 1);
    menu_mode = 0;
    return rc;
}

constexpr std::uint8_t V = kAccelVirtual | kAccelNoInvert, SH = kAccelShift, CT = kAccelControl, AL = kAccelAlt;

TEST(MenuEntrySyntax, TextInShownTextKeyFlagsAndCommandOut)
{
    struct Case {
        const char* text;
        const char* value;
        bool in_bar;
        const char* shown;
        bool separator;
        int kind;
        int key;
        std::uint8_t flags;
        const char* command;
    } cases[] = {
        // The mnemonic S, Save and the shortcut C S: Ctrl+S.
        {"S,Save[C S]", "save_it", false, "&Save\tC S", false, kMenuCommandItem, 'S', V | CT, "save_it"},
        {"S,Save[CS]", "save_it", false, "&Save\tCS", false, kMenuCommandItem, 'S', V | CT, "save_it"},
        {"-x,Exit[A F4]", "quit", false, "E&xit\tA F4", true, kMenuCommandItem, kKeyF1 + 3, V | AL, "quit"},
        {"Find next[S F3]", "f", false, "Find next\tS F3", false, kMenuCommandItem, kKeyF1 + 2, V | SH, "f"},
        {"Run[C F5]", "r", false, "Run\tC F5", false, kMenuCommandItem, kKeyF1 + 4, V | CT, "r"},
        {"Help[F1]", "help", false, "Help\tF1", false, kMenuCommandItem, kKeyF1, V, "help"},
        {"Last[F24]", "l", false, "Last\tF24", false, kMenuCommandItem, kKeyF1 + 23, V, "l"},
        {"Beyond[F25]", "b", false, "Beyond\tF25", false, kMenuCommandItem, 0, 0, "b"},
        {"Delete[Del]", "d", false, "Delete\tDel", false, kMenuCommandItem, 0, 0, "d"},
        {"Copy[^C]", "c", false, "Copy\t^C", false, kMenuCommandItem, 'C', V | CT, "c"},
        {"Grow[SG]", "g", false, "Grow\tSG", false, kMenuCommandItem, 'G', V | CT | SH, "g"},
        {"Quiet[AQ]", "q", false, "Quiet\tAQ", false, kMenuCommandItem, 'Q', V | CT | AL, "q"},
        {"Lower[Cq]", "q", false, "Lower\tCq", false, kMenuCommandItem, 0, 0, "q"},
        // The mnemonic goes before the first occurrence of its letter, and only when there is one.
        {"t,Settings", "s", false, "Se&ttings", false, kMenuCommandItem, 0, 0, "s"},
        {"z,Open", "o", false, "Open", false, kMenuCommandItem, 0, 0, "o"},
        // Separators only inside a submenu; a lone "-" is text.
        {"-F,File", "$menu_file", true, "-F,File", false, kMenuSubmenu, 0, 0, "menu_file"},
        {"-", "x", false, "-", false, kMenuCommandItem, 0, 0, "x"},
        // A submenu's bracket is shown but makes no shortcut.
        {"More[C M]", "$more", false, "More\tC M", false, kMenuSubmenu, 0, 0, "more"},
        {"!1", "open . str_pref(MRU_file_1)", false, "!1", false, kMenuRecentFile, 0, 0, "open . str_pref(MRU_file_1)"},
        {"-!2", "o2", false, "!2", true, kMenuRecentFile, 0, 0, "o2"},
        {"Quiet list", "@lis", false, "Quiet list", false, kMenuCommandItem, 0, 0, "lis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedMenuEntry e = parse_menu_entry(c.text, c.value, c.in_bar);
        EXPECT_EQ(e.shown, c.shown);
        EXPECT_EQ(e.separator_before, c.separator);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.key, c.key);
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_EQ(e.command, c.command);
    }
    EXPECT_TRUE(parse_menu_entry("Quiet", "@lis", false).without_submenu);
    EXPECT_EQ(menu_label("&Save\tC S"), "Save");
    EXPECT_EQ(menu_mnemonic("&Save\tC S"), 'S');
    EXPECT_EQ(menu_label("&1 a&&b.len"), "1 a&b.len");
    EXPECT_EQ(menu_mnemonic("a&&b &c"), 'c');
}

// The keys' mark in an open menu: Up and Down pass over what cannot be chosen and wrap at the
// ends; a mnemonic finds the first entry that can be chosen, in either case.
TEST(MenuKeys, TheMarkMovesOverWhatCanBeChosenAndMnemonicsFindEntries)
{
    // Rows: 0 item, 1 separator, 2 greyed, 3 item, 4 item.
    const std::vector<bool> rows = {true, false, false, true, true};
    struct Row {
        const char* what;
        std::vector<bool> choosable;
        int from, step, to;
    } cases[] = {
        {"down from none is the first", rows, -1, 1, 0},
        {"up from none is the last", rows, -1, -1, 4},
        {"down over the separator and the greyed row", rows, 0, 1, 3},
        {"up over them", rows, 3, -1, 0},
        {"down from the last wraps to the first", rows, 4, 1, 0},
        {"up from the first wraps to the last", rows, 0, -1, 4},
        {"a lone row stays", {false, true, false}, 1, 1, 1},
        {"a lone row is found from none", {false, true, false}, -1, -1, 1},
        {"nothing to choose", {false, false}, -1, 1, -1},
        {"an empty menu", {}, -1, 1, -1},
        {"a row past the end counts as none", rows, 9, 1, 0},
    };
    for (const Row& c : cases)
        EXPECT_EQ(next_menu_row(c.choosable, c.from, c.step), c.to) << c.what;
    const std::vector<std::string> shown = {"&Open\tC O", "", "&Print", "&Paste", "Sa&ve", "&&Literal"};
    const std::vector<bool> can = {true, false, false, true, true, true};
    EXPECT_EQ(mnemonic_row(shown, can, 'o'), 0);
    EXPECT_EQ(mnemonic_row(shown, can, 'O'), 0);
    EXPECT_EQ(mnemonic_row(shown, can, 'p'), 3) << "the greyed Print is passed over";
    EXPECT_EQ(mnemonic_row(shown, can, 'v'), 4);
    EXPECT_EQ(mnemonic_row(shown, can, 'l'), -1) << "a doubled ampersand is no mnemonic";
    EXPECT_EQ(mnemonic_row(shown, can, 'x'), -1);
    EXPECT_EQ(mnemonic_row(shown, can, ' '), -1);
}

// A table of shortcuts on S and F5 against every combination of Shift, Ctrl and Alt: each
// shortcut fires for exactly its own modifiers.
TEST(Accelerators, EachShortcutWantsExactlyItsModifiers)
{
    reset_menus_for_tests();
    command_line_reset();
    menu_commands = {"c_ctrl_s", "c_shift_ctrl_s", "c_ctrl_alt_s", "c_f5", "c_shift_f5", "c_ctrl_f5", "c_alt_f5"};
    main_menu_command_count = 7;
    const int F5 = kKeyF1 + 4;
    main_accelerators = {{V | CT, 'S', 1}, {V | CT | SH, 'S', 2}, {V | CT | AL, 'S', 3}, {V, static_cast<std::uint16_t>(F5), 4},
                         {V | SH, static_cast<std::uint16_t>(F5), 5}, {V | CT, static_cast<std::uint16_t>(F5), 6},
                         {V | AL, static_cast<std::uint16_t>(F5), 7}, {}};
    struct Case {
        bool shift, ctrl, alt;
        const char* on_s;   // null: not a shortcut
        const char* on_f5;
    } cases[] = {
        {false, false, false, nullptr, "c_f5"},
        {true, false, false, nullptr, "c_shift_f5"},
        {false, true, false, "c_ctrl_s", "c_ctrl_f5"},
        {false, false, true, nullptr, "c_alt_f5"},
        {true, true, false, "c_shift_ctrl_s", nullptr},
        {false, true, true, "c_ctrl_alt_s", nullptr},
        {true, false, true, nullptr, nullptr},
        {true, true, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        for (int key : {static_cast<int>('S'), F5}) {
            SCOPED_TRACE(std::string(c.shift ? "Shift+" : "") + (c.ctrl ? "Ctrl+" : "") + (c.alt ? "Alt+" : "") +
                         (key == 'S' ? "S" : "F5"));
            pending_command = nullptr;
            pf::UiEvent ev;
            ev.kind = pf::kUiKeyDown;
            ev.code = key;
            ev.shift = c.shift;
            ev.ctrl = c.ctrl;
            ev.alt = c.alt;
            const char* want = key == 'S' ? c.on_s : c.on_f5;
            EXPECT_EQ(translate_accelerator(0, main_accelerators, ev), want ? 1 : 0);
            EXPECT_STREQ(pending_command ? pending_command : "(none)", want ? want : "(none)");
        }
    }
    // Only key-down messages are shortcuts.
    pf::UiEvent up;
    up.kind = pf::kUiKeyUp;
    up.code = 'S';
    up.ctrl = true;
    pending_command = nullptr;
    EXPECT_EQ(translate_accelerator(0, main_accelerators, up), 0);
    EXPECT_EQ(pending_command, nullptr);
    pending_command = nullptr;
    reset_menus_for_tests();
}

// The main menu and the editor menu from the installed lists file, against the definitions.
class InstalledMenus : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    void SetUp() override
    {
        files.open();
        if (HasFatalFailure())
            return;
        reset_menus_for_tests();
        reset_button_bars_for_tests();
        command_line_reset();
        clear_state_bits();
        evaluate_conditions();
        ASSERT_EQ(lists_reset_string_pool(), 0);
        ASSERT_NE(build_menu(message_text(kMainMenuName), 0, 1), 0);
        ASSERT_NE(build_menu(message_text(kEditorMenuName), 0, 0), 0);
    }
    void TearDown() override
    {
        for (auto& [name, condition] : poked)
            definitions.commands[static_cast<std::size_t>(lookup_name(name))].condition = condition;
        pending_command = nullptr;
        reset_menus_for_tests();
        clear_state_bits();
        files.close();
    }
    // Gives a command the condition "a lens exists" (state bit 24) for the test.
    void needs_lens(const char* name)
    {
        int row = lookup_name(name);
        ASSERT_GE(row, 0) << name;
        ASSERT_LT(row, 0x2000);
        poked.emplace_back(name, definitions.commands[static_cast<std::size_t>(row)].condition);
        definitions.commands[static_cast<std::size_t>(row)].condition = 0;
    }
    const MenuItem* item(const std::string& path)
    {
        int menu = main_menu;
        const MenuItem* found = nullptr;
        std::size_t start = 0;
        for (;;) {
            std::size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            found = nullptr;
            for (const MenuItem& it : menu_of(menu)->items)
                if (menu_label(it.text) == part)
                    found = &it;
            if (!found || slash == std::string::npos)
                return found;
            menu = found->submenu;
            start = slash + 1;
        }
    }
    std::vector<std::pair<const char*, std::uint8_t>> poked;
};

TEST_F(InstalledMenus, SubmenuGreysWhenAllItsItemsAreUnavailableAndComesBack)
{
    // The Analysis menu's three items all need a lens; the Lens menu keeps one that does not.
    for (const char* name : {"paraxial_rays", "chromatic_aberrations", "third_order", "lis", "paraxial_constants"})
        needs_lens(name);
    ASSERT_EQ(lists_reset_string_pool(), 0);
    destroy_menu(main_menu);
    ASSERT_NE(build_menu(message_text(kMainMenuName), 0, 1), 0);
    refresh_command_states(1);
    EXPECT_TRUE(item("Analysis")->greyed);
    EXPECT_TRUE(item("Analysis/Third order")->greyed);
    EXPECT_TRUE(item("Lens/List lens")->greyed);
    EXPECT_FALSE(item("Lens/Lens setup")->greyed);
    EXPECT_FALSE(item("Lens")->greyed);
    EXPECT_FALSE(item("File")->greyed);
    EXPECT_NE(menu_direction("Analysis/Third order"), "");
    EXPECT_EQ(pending_command, nullptr);

    flag_set(24);
    refresh_command_states(1);
    EXPECT_FALSE(item("Analysis")->greyed);
    EXPECT_FALSE(item("Analysis/Third order")->greyed);
    EXPECT_FALSE(item("Lens/List lens")->greyed);

    flag_clear(24);
    refresh_command_states(1);
    EXPECT_TRUE(item("Analysis")->greyed);

    // Mode 0 greys every menu-bar submenu but the window menu while the loop runs; mode 1
    // brings back those that are available.
    main_loop_running = true;
    refresh_command_states(0);
    EXPECT_TRUE(item("File")->greyed);
    EXPECT_FALSE(item("Window")->greyed);
    refresh_command_states(1);
    EXPECT_FALSE(item("File")->greyed);
    EXPECT_TRUE(item("Analysis")->greyed);
    main_loop_running = false;
}

TEST_F(InstalledMenus, ShortcutOfAGreyedItemDoesNotRunButCountsAsHandled)
{
    needs_lens("lis");
    ASSERT_EQ(lists_reset_string_pool(), 0);
    destroy_menu(main_menu);
    ASSERT_NE(build_menu(message_text(kMainMenuName), 0, 1), 0);
    refresh_command_states(1);
    pf::UiEvent f2;
    f2.kind = pf::kUiKeyDown;
    f2.code = kKeyF1 + 1;
    EXPECT_EQ(translate_accelerator(0, main_accelerators, f2), 1);
    EXPECT_EQ(pending_command, nullptr);
    flag_set(24);
    refresh_command_states(1);
    EXPECT_EQ(translate_accelerator(0, main_accelerators, f2), 1);
    EXPECT_STREQ(pending_command, "lis");
}

TEST_F(InstalledMenus, ShortcutsWithoutAMenuItemAndTheEditorsOwn)
{
    pf::UiEvent ev;
    ev.kind = pf::kUiKeyDown;
    ev.ctrl = true;
    ev.code = 'H';  // from the extra shortcuts
    EXPECT_EQ(translate_accelerator(0, main_accelerators, ev), 1);
    EXPECT_STREQ(pending_command, "history");
    pending_command = nullptr;
    ev.code = 'P';  // the editor's Print
    EXPECT_EQ(translate_accelerator(0, editor_accelerators, ev), 1);
    EXPECT_STREQ(pending_command, "print_editor");
    // Not in the main table.
    pending_command = nullptr;
    EXPECT_EQ(translate_accelerator(0, main_accelerators, ev), 0);
}

// With more than a thousand main-menu commands the editor's shortcuts still run the editor's
// commands, never a main-menu command of the same number.
TEST_F(InstalledMenus, EditorShortcutsStayApartFromManyMainCommands)
{
    destroy_menu(editor_menu);
    for (int i = 0; i < 1200; ++i)
        menu_commands.push_back("beep");
    main_menu_command_count = static_cast<int>(menu_commands.size());
    ASSERT_NE(build_menu(message_text(kEditorMenuName), 0, 0), 0);
    pf::UiEvent ev;
    ev.kind = pf::kUiKeyDown;
    ev.ctrl = true;
    ev.code = 'Q';
    EXPECT_EQ(translate_accelerator(0, editor_accelerators, ev), 1);
    EXPECT_STREQ(pending_command, "hide_editor");
    for (const Accelerator& a : editor_accelerators)
        if (a.command) {
            EXPECT_GT(a.command, kEditorAcceleratorBase);
        }
}

TEST_F(InstalledMenus, RecentFileItemsDoubleAnAmpersandAndGreyWhenEmpty)
{
    const MenuItem* first = nullptr;
    int recent = 0;
    for (const MenuItem& it : menu_of(item("File")->submenu)->items)
        if (it.id && menu_commands[it.id - 1].rfind("open . str_pref(MRU_file_", 0) == 0) {
            if (!first)
                first = &it;
            ++recent;
            EXPECT_TRUE(it.greyed);
        }
    ASSERT_EQ(recent, 4);
    std::uint32_t id = first->id;
    set_recent_file("R&D/lens.len", 0);
    const MenuItem* now = find_menu_item(main_menu, id);
    EXPECT_EQ(now->text, "&1 R&&D/lens.len");
    EXPECT_EQ(menu_label(now->text), "1 R&D/lens.len");
    EXPECT_EQ(menu_mnemonic(now->text), '1');
    EXPECT_FALSE(now->greyed);
    set_recent_file("", 0);
    EXPECT_EQ(find_menu_item(main_menu, id)->text, "&1 ");  // shorter than 4: greyed
    EXPECT_TRUE(find_menu_item(main_menu, id)->greyed);
    // Slots outside 0-3 change nothing.
    set_recent_file("x.len", 4);
    set_recent_file("x.len", -1);
    EXPECT_TRUE(find_menu_item(main_menu, id)->greyed);
}

TEST_F(InstalledMenus, FrameRunsOnlyIdentifiersOfTheCommandTable)
{
    EXPECT_FALSE(run_menu_identifier(pf::make_wparam(0, 0), false));
    EXPECT_FALSE(run_menu_identifier(pf::make_wparam(static_cast<int>(menu_commands.size()) + 1, 0), false));
    EXPECT_FALSE(run_menu_identifier(pf::make_wparam(1, 2), false));
    EXPECT_EQ(pending_command, nullptr);
    EXPECT_TRUE(run_menu_identifier(pf::make_wparam(static_cast<int>(menu_commands.size()), 1), false));
    EXPECT_STREQ(pending_command, menu_commands.back().c_str());
}

TEST_F(InstalledMenus, MenuPathDirectionNamesWhatIsWrong)
{
    EXPECT_EQ(menu_direction("File/Open..."), "");
    EXPECT_STREQ(pending_command, "file_open");
    pending_command = nullptr;
    EXPECT_EQ(menu_direction("file/open..."), "");  // the case does not matter
    pending_command = nullptr;
    EXPECT_NE(menu_direction("File/Nothing"), "");
    // A menu-bar title opens its drop-down; choosing an item closes it.
    EXPECT_EQ(menu_direction("Lens"), "");
    EXPECT_EQ(open_drop_down_index(), 1);
    EXPECT_NE(menu_direction("File/Open.../More"), "");
    EXPECT_EQ(pending_command, nullptr);
    EXPECT_EQ(menu_direction("Lens/Lens setup"), "");
    EXPECT_EQ(open_drop_down_index(), -1);
}

// Without the main menu's definition a rebuild says so (-87) and leaves the menus as they were,
// and a first build makes no menu (start-up then switches the menus preference off).
TEST_F(InstalledMenus, MissingMainMenuDefinitionIsReportedAndChangesNothing)
{
    const int n = find_list(message_text(kMainMenuName), 1);
    ASSERT_GE(n, 0);
    const ListDirectoryEntry kept = lists_file.directory[static_cast<std::size_t>(n)];
    lists_file.directory[static_cast<std::size_t>(n)].size = 0;
    static std::vector<std::string> shown;
    shown.clear();
    const OutputViewHooks saved = output_hooks;
    output_hooks.show_message_line = [](const char* text, int) { shown.push_back(text); };
    output_hooks.show_box = [](const char* text) { shown.push_back(text); };
    const int menu = main_menu;
    const std::size_t items = menu_of(menu)->items.size();
    const std::vector<std::string> commands = menu_commands;

    EXPECT_EQ(rebuild_menus(), kMenuDefinitionMissing);
    EXPECT_EQ(main_menu, menu);
    EXPECT_EQ(menu_of(main_menu)->items.size(), items);
    EXPECT_EQ(menu_commands, commands);
    const std::string text = message_text(kMenuDefinitionMissing);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(text), std::string::npos) << shown[0];

    reset_menus_for_tests();
    EXPECT_EQ(build_menu(message_text(kMainMenuName), 0, 1), 0);
    EXPECT_EQ(main_menu, 0);
    EXPECT_EQ(rebuild_menus(), 0);  // no main menu: nothing to rebuild

    output_hooks = saved;
    lists_file.directory[static_cast<std::size_t>(n)] = kept;
}

// Every command text of the menus and the bar definitions names a command or function of the
// definitions, and compiles.
TEST_F(InstalledMenus, EveryMenuAndBarCommandNamesAKnownCommand)
{
    std::vector<std::string> texts = menu_commands;
    const char* keyword = message_text(kBarKeyword);
    for (int d = 1; d <= kMaxBarDefinitions; ++d) {
        int n = find_list((std::string(keyword) + std::to_string(d)).c_str(), 1);
        if (n < 0)
            continue;
        load_list(n);
        for (int i = 0; i < current_list_count; ++i)
            texts.emplace_back(current_list[i].value ? current_list[i].value : "");
    }
    ASSERT_GT(texts.size(), 20u);
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        EXPECT_GE(lookup_name(t.c_str()), 0);
        EXPECT_EQ(compile_line_for_check(t.c_str()), 0);
    }
}

}  // namespace
