// Menus built from the lists file's menu definitions, the accelerator tables, the idle refresh
// of menu and button states, recent-file items and the terminal's menu direction.
#include "framework/windows/menus.h"
#include "framework/windows/presented_menus.h"
#include "platform/presenter.h"
#include "platform/ui_metrics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>
#include <utility>

#include "framework/command/command_line.h"
#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/prompting.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/text_selection.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/window_table.h"
#include "platform/painter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace vr {

// Each filled table ends with an entry whose command is 0, and searches stop there.
std::vector<Accelerator> main_accelerators, editor_accelerators;
// The command with identifier id is at index id - 1. The main menu's commands come first and the
// editor menu's follow, so the main menu has to be built before the editor's.
std::vector<std::string> menu_commands;
// Number of identifiers that belong to the main menu and its extra shortcuts; editor shortcuts are
// numbered from here.
int main_menu_command_count = 0;
// One record for each submenu. parent is an index into this vector, or -1 for a submenu that sits
// directly in a menu bar.
std::vector<SubmenuRecord> submenus;
// Menu handles as create_menu returns them, 0 for none.
int main_menu = 0, editor_menu = 0, window_menu = 0;
// Asks the next refresh in mode 1 to work out the item states again even if no condition has
// changed.
bool menu_refresh_requested = false;
std::string recent_file_texts[kRecentFileSlots];

namespace {

// A menu's handle is its index plus one. A destroyed menu leaves its place empty, so the handles
// of the others stay valid.
std::vector<std::optional<Menu>> menu_store;
// Where each recent-file slot is shown (menu, identifier), 0 when not in the menu.
int recent_menu[kRecentFileSlots] = {};
std::uint32_t recent_id[kRecentFileSlots] = {};
// The slot that the next recent-file entry of the main menu takes.
int recent_items_added = 0;
// Mode of the last refresh, so that a repeated mode costs nothing; -1 before the first one.
int last_refresh_mode = -1;
// Definitions that name each other as submenus would nest without end.
constexpr int kMaxSubmenuDepth = 8;
int submenu_depth = 0;

// Accepts a text only when the whole of it is a decimal number, so "12a" fails. *out is left alone
// on failure.
bool is_number_text(const char* s, long* out)
{
    if (!s || !*s)
        return false;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (end == s || *end)
        return false;
    *out = v;
    return true;
}

void add_accelerator(bool main, int key, std::uint8_t flags, int id)
{
    std::vector<Accelerator>& table = main ? main_accelerators : editor_accelerators;
    // The old end mark is taken off and a new one put after the added shortcut, so the table is
    // complete after every call.
    if (!table.empty() && table.back().command == 0)
        table.pop_back();
    Accelerator a;
    a.flags = flags;
    a.key = static_cast<std::uint16_t>(key);
    a.command = static_cast<std::uint16_t>(id);
    table.push_back(a);
    table.push_back(Accelerator{});  // the end mark
}

// The identifier a shortcut of command item id carries in its table.
int accelerator_identifier(bool main, int id) { return main ? id : kEditorAcceleratorBase + (id - main_menu_command_count); }

// A command item's identifier, or 0 when the table is full.
int add_menu_command(const std::string& command)
{
    // Identifiers start at 1, which leaves 0 free to report a full table.
    if (static_cast<int>(menu_commands.size()) >= kMaxMenuCommands)
        return 0;
    menu_commands.push_back(command);
    return static_cast<int>(menu_commands.size());
}

// Slot 0 with a.txt gives "&1 a.txt". Without a file name just the three characters "&1 " remain,
// and callers grey items shorter than four characters.
std::string recent_text(const char* file, int slot)
{
    std::string t = "&" + std::to_string(slot + 1) + " ";
    // A '&' in a file name would turn the next letter into a mnemonic.
    for (const char* p = file ? file : ""; *p; ++p) {
        t.push_back(*p);
        if (*p == '&')
            t.push_back('&');
    }
    return t;
}

void grey_submenu_in_holder(const SubmenuRecord& s, bool greyed)
{
    Menu* holder = menu_of(s.holder);
    if (holder && s.position < holder->items.size())
        holder->items[s.position].greyed = greyed;
}

// Counts one more unavailable entry in a submenu and climbs when that was its last available one.
// If both items of B are unavailable and B is the single entry of A, the second item completes B
// and then A. An index of -1 ends the climb at once.
void count_unavailable(int index)
{
    while (index >= 0 && index < static_cast<int>(submenus.size())) {
        SubmenuRecord& s = submenus[static_cast<std::size_t>(index)];
        if (++s.unavailable != s.entries)
            return;
        index = s.parent;  // the whole submenu is unavailable in its parent
    }
}

// Empty parts are kept, so "File//Open" has three parts and an empty path has one empty part.
std::vector<std::string> split_path(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

}  // namespace

// ---- The menu model ----

int create_menu(bool bar)
{
    Menu m;
    m.bar = bar;
    menu_store.emplace_back(std::move(m));
    return static_cast<int>(menu_store.size());
}

// Null for 0, an unknown handle or a destroyed menu. The pointer holds only until the next
// create_menu, which may move the stored menus.
Menu* menu_of(int menu)
{
    if (menu <= 0 || menu > static_cast<int>(menu_store.size()) || !menu_store[static_cast<std::size_t>(menu - 1)])
        return nullptr;
    return &*menu_store[static_cast<std::size_t>(menu - 1)];
}

void destroy_menu(int menu)
{
    Menu* m = menu_of(menu);
    if (!m)
        return;
    // The submenu handles are copied first because emptying the place frees the items. Emptying it
    // before the recursion also ends the recursion should a menu be reached twice.
    std::vector<int> subs;
    for (const MenuItem& it : m->items)
        if (it.submenu)
            subs.push_back(it.submenu);
    menu_store[static_cast<std::size_t>(menu - 1)].reset();
    for (int s : subs)
        destroy_menu(s);
}

// The label without mnemonic marks and shortcut text: "&Cut && Paste" followed by a tab and "CX"
// gives "Cut & Paste".
std::string menu_label(const std::string& shown)
{
    std::string out;
    for (std::size_t i = 0; i < shown.size() && shown[i] != '\t'; ++i) {
        if (shown[i] == '&') {
            if (i + 1 < shown.size() && shown[i + 1] == '&')
                out.push_back('&');
            else
                continue;
            ++i;
            continue;
        }
        out.push_back(shown[i]);
    }
    return out;
}

char menu_mnemonic(const std::string& shown)
{
    // The search stops before the last character, so a '&' at the very end marks nothing.
    for (std::size_t i = 0; i + 1 < shown.size() && shown[i] != '\t'; ++i) {
        if (shown[i] != '&')
            continue;
        if (shown[i + 1] == '&') {
            ++i;
            continue;
        }
        return shown[i + 1];
    }
    return '\0';
}

// Searches the submenus in depth as well. Titles of submenus do not match, and identifier 0, which
// separators and titles have, finds nothing. The pointer is good until the menus change.
MenuItem* find_menu_item(int menu, std::uint32_t id)
{
    Menu* m = menu_of(menu);
    if (!m || id == 0)
        return nullptr;
    for (MenuItem& it : m->items) {
        if (it.id == id && !it.submenu)
            return &it;
        if (it.submenu)
            if (MenuItem* found = find_menu_item(it.submenu, id))
                return found;
    }
    return nullptr;
}

// ---- Entry syntax ----

bool parse_shortcut(const std::string& content, int* key, std::uint8_t* flags)
{
    const std::uint8_t base = kAccelVirtual | kAccelNoInvert;
    // The last F must be followed by one or two digits up to the end: "F5" is F5 alone and "SF12"
    // is Shift+F12. Numbers outside 1 to 24 fall through to the letter form, which rejects them
    // because they end in a digit.
    std::size_t f = content.rfind('F');
    if (f != std::string::npos && f + 1 < content.size() &&
        std::all_of(content.begin() + static_cast<std::ptrdiff_t>(f) + 1, content.end(),
                    [](char c) { return c >= '0' && c <= '9'; }) &&
        content.size() - f - 1 <= 2) {
        int n = std::atoi(content.c_str() + f + 1);
        if (n >= 1 && n <= 24) {
            std::uint8_t m = base;
            if (f > 0) {
                if (content[0] == 'S') m |= kAccelShift;
                else if (content[0] == 'C') m |= kAccelControl;
                else if (content[0] == 'A') m |= kAccelAlt;
            }
            *key = kKeyF1 + n - 1;
            *flags = m;
            return true;
        }
    }
    // A capital letter after S, C, A or ^ always includes Ctrl: "CS" is Ctrl+S, "SS" is
    // Ctrl+Shift+S and "AX" is Ctrl+Alt+X. The outputs are untouched when neither form fits.
    if (content.size() >= 2) {
        char last = content.back(), first = content[0];
        if (last >= 'A' && last <= 'Z' && (first == 'S' || first == 'C' || first == 'A' || first == '^')) {
            std::uint8_t m = base | kAccelControl;
            if (first == 'S') m |= kAccelShift;
            if (first == 'A') m |= kAccelAlt;
            *key = last;
            *flags = m;
            return true;
        }
    }
    return false;
}

ParsedMenuEntry parse_menu_entry(const char* text, const char* value, bool in_bar)
{
    ParsedMenuEntry e;
    std::string t = text ? text : "";
    std::string v = value ? value : "";
    // A leading '-' puts a separator before the item, but in a menu bar it stays part of the
    // title. A lone "-" is kept as text.
    if (t.size() > 1 && t[0] == '-' && !in_bar) {
        e.separator_before = true;
        t.erase(0, 1);
    }
    // "S,Save" names its mnemonic letter in front and becomes "&Save". The search respects case;
    // if the letter does not occur, the prefix is still removed and no mnemonic is set.
    if (t.size() > 2 && t[1] == ',') {
        char c = t[0];
        t.erase(0, 2);
        std::size_t at = t.find(c);
        if (at != std::string::npos)
            t.insert(at, "&");
    }
    // "Save[CS]" becomes "Save", a tab and "CS". Text after the closing bracket is dropped, and
    // without a closing bracket the rest of the text counts as the shortcut.
    std::size_t open = t.find('[');
    if (open != std::string::npos) {
        std::size_t close = t.find(']', open);
        std::string content = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        t = t.substr(0, open) + "\t" + content;
        // A submenu shows the bracketed text but gets no key, as it has no command to run.
        if (v.empty() || v[0] != '$') {
            int key = 0;
            std::uint8_t flags = 0;
            if (parse_shortcut(content, &key, &flags)) {
                e.key = key;
                e.flags = flags;
            }
        }
    }
    e.shown = t;
    // '$' and a name refer to another list that defines the submenu. A lone "$" is treated as an
    // ordinary command.
    if (v.size() > 1 && v[0] == '$') {
        e.kind = kMenuSubmenu;
        e.command = v.substr(1);
        return e;
    }
    if (!t.empty() && t[0] == '!')
        e.kind = kMenuRecentFile;
    // '@' keeps the item out of its submenu's availability count, so the item's state has no say
    // in whether the submenu is greyed.
    if (!v.empty() && v[0] == '@') {
        e.without_submenu = true;
        v.erase(0, 1);
    }
    e.command = v;
    return e;
}

// ---- Building ----

void add_menu_entries(int menu, const char* definition, int parent, int main)
{
    // Fills a menu from a list in two passes: the entries of this level first, then the submenus
    // found among them. parent is the submenu record of this menu, or -1 when it has none.
    int n = definition ? find_list(definition, 1) : -1;
    Menu* m = menu_of(menu);
    if (n < 0 || !m || submenu_depth >= kMaxSubmenuDepth)
        return;
    load_list(n);
    // The entries are copied because the recursive calls load other lists into the same
    // current_list.
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < current_list_count; ++i)
        entries.emplace_back(current_list[i].name ? current_list[i].name : "", current_list[i].value ? current_list[i].value : "");
    const bool in_bar = m->bar && parent == -1;
    const char* window_name = message_text(kWindowMenuName);
    struct Pending {
        int menu;
        std::string name;
        int record;
    };
    // Submenus wait here until this level is finished, so the commands of a level have consecutive
    // identifiers that come before those of its submenus.
    std::vector<Pending> pending;
    for (const auto& [text, value] : entries) {
        ParsedMenuEntry e = parse_menu_entry(text.c_str(), value.c_str(), in_bar);
        // Fetched again for each entry, since creating a submenu may have moved the menu.
        m = menu_of(menu);
        // A submenu without a definition is left out together with its separator.
        if (e.kind == kMenuSubmenu && find_list(e.command.c_str(), 1) < 0)
            continue;
        if (e.separator_before) {
            MenuItem sep;
            sep.separator = true;
            m->items.push_back(sep);
        }
        MenuItem item;
        item.text = e.shown;
        if (e.kind == kMenuSubmenu) {
            int sub = create_menu(false);
            m = menu_of(menu);
            item.submenu = sub;
            if (in_bar && main && window_name && strcasecmp(menu_label(e.shown).c_str(), window_name) == 0)
                window_menu = sub;
            SubmenuRecord r;
            r.holder = menu;
            // The place the title is about to take. It is read after the separator has been added
            // and before the title itself is, otherwise greying would hit the wrong item.
            r.position = static_cast<std::uint16_t>(m->items.size());
            r.parent = static_cast<std::int16_t>(parent);
            r.menu = sub;
            int record = -1;
            // The limit exists because a parent index is stored in 16 signed bits. A submenu past
            // it still appears but has no record, so its state is not tracked.
            if (submenus.size() < 0x7fff) {
                submenus.push_back(r);
                record = static_cast<int>(submenus.size()) - 1;
            }
            // A submenu counts as one entry of its parent, which lets unavailability climb from
            // level to level.
            if (parent >= 0)
                ++submenus[static_cast<std::size_t>(parent)].entries;
            m->items.push_back(item);
            pending.push_back({sub, e.command, record});
            continue;
        }
        int slot = -1;
        if (e.kind == kMenuRecentFile) {
            // Recent files appear in the main menu alone, and entries beyond the available slots
            // are dropped.
            if (!main || recent_items_added >= kRecentFileSlots)
                continue;
            slot = recent_items_added++;
            // Texts set before an earlier rebuild are still here and are shown again; an unused
            // slot gets its bare number.
            if (recent_file_texts[slot].empty())
                recent_file_texts[slot] = recent_text("", slot);
            item.text = recent_file_texts[slot];
            item.greyed = item.text.size() < 4;
        }
        int id = add_menu_command(e.command);
        if (id == 0)
            continue;
        item.id = static_cast<std::uint32_t>(id);
        // An '@' item is registered without a submenu and is not counted in entries below. The two
        // must agree, or a submenu would be greyed too early or not at all.
        register_menu_item(item.id, menu, e.without_submenu ? -1 : parent, e.command.c_str());
        if (parent >= 0 && !e.without_submenu)
            ++submenus[static_cast<std::size_t>(parent)].entries;
        if (slot >= 0) {
            recent_menu[slot] = menu;
            recent_id[slot] = item.id;
        }
        if (e.key)
            add_accelerator(main != 0, e.key, e.flags, accelerator_identifier(main != 0, id));
        m->items.push_back(item);
    }
    // Counts the nesting across the recursive calls. At kMaxSubmenuDepth the call returns at once,
    // which leaves the deepest submenu empty.
    ++submenu_depth;
    for (const Pending& p : pending)
        add_menu_entries(p.menu, p.name.c_str(), p.record, main);
    --submenu_depth;
}

// Builds the main menu or the editor's and returns its handle, 0 when the definition is missing.
// The old state has been cleared by then. Building the main menu empties the shared command table,
// so the editor menu has to be built again after it.
int build_menu(const char* name, pf::Win, int main)
{
    if (main) {
        main_accelerators.clear();
        menu_commands.clear();
        main_menu_command_count = 0;
        recent_items_added = 0;
        for (int i = 0; i < kRecentFileSlots; ++i) {
            recent_menu[i] = 0;
            recent_id[i] = 0;
        }
        submenus.clear();
        clear_menu_items();
        window_menu = 0;
        // New items have not had their conditions applied yet, so a full refresh is asked for.
        menu_refresh_requested = true;
    } else {
        editor_accelerators.clear();
    }
    if (!name || find_list(name, 1) < 0)
        return 0;
    int menu = create_menu(true);
    add_menu_entries(menu, name, -1, main);
    if (main) {
        // Shortcuts that have no menu item.
        const char* extra = message_text(kExtraShortcutsName);
        int n = extra && *extra ? find_list(extra, 1) : -1;
        if (n >= 0) {
            load_list(n);
            std::vector<std::pair<std::string, std::string>> entries;
            for (int i = 0; i < current_list_count; ++i)
                entries.emplace_back(current_list[i].name ? current_list[i].name : "",
                                     current_list[i].value ? current_list[i].value : "");
            for (const auto& [text, value] : entries) {
                ParsedMenuEntry e = parse_menu_entry(text.c_str(), value.c_str(), false);
                // Without a key there is nothing to trigger, and a submenu cannot be run.
                if (!e.key || e.kind == kMenuSubmenu)
                    continue;
                int id = add_menu_command(e.command);
                if (!id)
                    continue;
                // Registered with menu 0, since no item shows this command. translate_accelerator
                // then finds no item and tests the command's condition itself.
                register_menu_item(static_cast<std::uint32_t>(id), 0, -1, e.command.c_str());
                add_accelerator(true, e.key, e.flags, id);
            }
        }
        // Taken after the extra shortcuts, so that the editor's identifiers start behind them too.
        main_menu_command_count = static_cast<int>(menu_commands.size());
        main_menu = menu;
    } else {
        editor_menu = menu;
    }
    return menu;
}

int rebuild_menus()
{
    // Does nothing until a main menu has been built once.
    if (!main_menu)
        return 0;
    const char* main_name = message_text(kMainMenuName);
    // Tested before anything is destroyed, so the present menus stay in use when the definition is
    // missing.
    if (!main_name || find_list(main_name, 1) < 0) {
        show_message(kMenuDefinitionMissing);
        return kMenuDefinitionMissing;
    }
    if (lists_reset_string_pool() != 0) {
        show_message(-10);
        return -10;
    }
    destroy_menu(main_menu);
    destroy_menu(editor_menu);
    main_menu = editor_menu = 0;
    // The main menu comes first: its build clears the command table that the editor's commands are
    // then added to.
    build_menu(main_name, get_main_window(), 1);
    build_menu(message_text(kEditorMenuName), window_table[kEntryEditor].window, 0);
    return rebuild_all_bars();
}

void set_recent_file(const char* text, int slot)
{
    if (slot < 0 || slot >= kRecentFileSlots)
        return;
    // Stored even when no menu shows the slot, so that the next build picks it up.
    recent_file_texts[slot] = recent_text(text, slot);
    if (MenuItem* it = recent_menu[slot] ? find_menu_item(recent_menu[slot], recent_id[slot]) : nullptr) {
        it->text = recent_file_texts[slot];
        it->greyed = it->text.size() < 4;
    }
}

// ---- Running ----

namespace {

// Ctrl+C, X and V of the command line's edit control: copy, cut and paste its selection. Ctrl+C
// copies the selected lines of the current text window instead when it has some.
bool command_line_clipboard_key(const pf::UiEvent& event)
{
    // Only plain Ctrl combinations count; with Shift or Alt held the key is left to others.
    if (!event.ctrl || event.shift || event.alt || (event.code != 'C' && event.code != 'X' && event.code != 'V'))
        return false;
    if (event.code == 'C' && text_window_has_selection(0)) {
        copy_text_to_clipboard(0, 2, 0);
        return true;
    }
    pf::UiCommandLine& line = pf::ui_command_line;
    // The selection may run backwards or reach past the text. With five characters, a start of 7
    // and an end of 3 give a = 3 and b = 5.
    int a = std::clamp(std::min(line.sel_start, line.sel_end), 0, static_cast<int>(line.text.size()));
    int b = std::clamp(std::max(line.sel_start, line.sel_end), a, static_cast<int>(line.text.size()));
    if (event.code == 'C' || event.code == 'X') {
        // With nothing selected the clipboard keeps its contents.
        if (b > a)
            pf::clipboard_set_text(line.text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
        if (event.code == 'X') {
            line.text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
            line.sel_start = line.sel_end = a;
        }
    } else if (event.code == 'V') {
        std::string paste = pf::clipboard_text();
        // What does not fit the line is cut from the pasted text, with a beep; the text
        // around the selection stays.
        std::size_t room = static_cast<std::size_t>(kCommandLineLength) - std::min<std::size_t>(
                               kCommandLineLength, line.text.size() - static_cast<std::size_t>(b - a));
        // The selected characters count as free, since the paste replaces them: with a limit of
        // 100, a line of 90 characters with 5 selected has room for 15.
        if (paste.size() > room) {
            paste.resize(room);
            pf::ui_beep();
        }
        line.text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), paste);
        line.sel_start = line.sel_end = a + static_cast<int>(paste.size());
    }
    return true;
}

}  // namespace

// Returns 1 when the key belongs to a shortcut of the table, even if its command may not run now,
// and 0 when the key is free for others.
int translate_accelerator(pf::Win window, const std::vector<Accelerator>& table, const pf::UiEvent& event)
{
    if (event.kind != pf::kUiKeyDown || table.empty())
        return 0;
    const std::uint8_t held = static_cast<std::uint8_t>((event.shift ? kAccelShift : 0) | (event.ctrl ? kAccelControl : 0) |
                                                        (event.alt ? kAccelAlt : 0));
    const Accelerator* hit = nullptr;
    for (const Accelerator& a : table) {
        if (a.command == 0)
            break;
        // Each shortcut wants exactly its own modifiers: Ctrl+Shift+S is not Ctrl+S.
        if (a.key == event.code && (a.flags & (kAccelShift | kAccelControl | kAccelAlt)) == held) {
            hit = &a;
            break;
        }
    }
    if (!hit)
        return 0;
    int id = hit->command;
    bool editor = id > kEditorAcceleratorBase;
    // Reverses accelerator_identifier: with 120 main commands, editor item 125 is stored as the
    // base plus 5 and becomes 125 again here.
    if (editor)
        id = id - kEditorAcceleratorBase + main_menu_command_count;
    // An identifier without a command still uses up the key.
    if (id < 1 || id > static_cast<int>(menu_commands.size()))
        return 1;
    int menu = editor ? editor_menu : main_menu;
    bool runs;
    // An item in a menu follows its greyed state as last refreshed. A shortcut without an item has
    // its condition tested now: 255 and above means there is none to test, and condition_true
    // returning 0 lets the command run.
    if (const MenuItem* it = find_menu_item(menu, static_cast<std::uint32_t>(id))) {
        runs = !it->greyed;
    } else {
        int c = command_condition_of_string(menu_commands[static_cast<std::size_t>(id - 1)].c_str());
        runs = c >= 255 || condition_true(c) == 0;
    }
    if (runs) {
        // The 1 in the high word marks a shortcut; menu choices carry 0.
        pf::WParam wp = pf::make_wparam(id, 1);
        if (window && pf::is_window(window))
            pf::send_message(window, pf::kWmCommand, wp, 0);
        else
            run_menu_identifier(wp, editor);
        return 1;
    }
    // The shortcut's command is unavailable, so Ctrl+C, X and V still work on the command line.
    // The key counts as taken whether or not it was one of these.
    command_line_clipboard_key(event);
    return 1;
}

int translate_program_accelerators(const pf::UiEvent& event)
{
    // The focus is tested on the editor's pane, while its commands are sent to the editor's
    // window. The editor is asked first, so its shortcuts win over the same keys in the main
    // table.
    pf::Win editor = window_table[kEntryEditor].pane;
    // A hidden editor keeps the model's focus but not the keyboard: its shortcuts are not taken.
    if (editor && pf::get_focus() == editor && pf::is_shown(editor) &&
        translate_accelerator(window_table[kEntryEditor].window, editor_accelerators, event))
        return 1;
    if (translate_accelerator(get_main_window(), main_accelerators, event))
        return 1;
    // No shortcut took the key: the edit control that holds the keyboard has its clipboard keys
    // (the command line's are ours, another's its own).
    if (!prompt_pending && input_focus_window && input_focus_window != command_line_window() && pf::is_window(input_focus_window) &&
        pf::is_shown(input_focus_window) && pf::window_class(input_focus_window) == "Edit")
        return 0;
    return event.kind == pf::kUiKeyDown && command_line_clipboard_key(event) ? 1 : 0;
}

// Runs the command behind an identifier. False means that the high word was neither 0 nor 1 or
// that no such command exists, and nothing was run.
bool run_menu_identifier(pf::WParam wparam, bool editor)
{
    int id = pf::low_word(wparam), high = pf::high_word(wparam);
    (void)editor;  // both frames take menu (0) and shortcut (1) identifiers alike
    if (high > 1 || id < 1 || id > static_cast<int>(menu_commands.size()))
        return false;
    run_menu_command(menu_commands[static_cast<std::size_t>(id - 1)].c_str());
    return true;
}

// In mode 1 with a refresh pending, item states are worked out again and submenus follow.
// Otherwise a change of mode just greys the titles in the menu bar (mode 0) or restores them from
// each record's enabled flag.
void refresh_command_states(int mode)
{
    if (mode == 1 && (menu_refresh_requested || conditions_changed)) {
        refresh_button_states();
        if (main_menu) {
            // The counts are built up afresh from the items below, so leftovers would grey
            // submenus wrongly.
            for (SubmenuRecord& s : submenus)
                s.unavailable = 0;
            int old_enabled = 0, new_enabled = 0, value = 0, menu = 0;
            while (std::uint32_t id = next_menu_item_state(&old_enabled, &new_enabled, &value, &menu)) {
                // The item is searched for only when its state has changed, which spares a walk
                // through the menus for the rest.
                if (old_enabled != new_enabled)
                    if (MenuItem* it = find_menu_item(menu, id))
                        it->greyed = !new_enabled;
                // Counted whether or not the state is new, because the totals started from zero.
                if (!new_enabled)
                    count_unavailable(value);
            }
            for (SubmenuRecord& s : submenus) {
                // A submenu with no counted entries stays available.
                bool available = s.entries == 0 || s.unavailable < s.entries;
                // Top-level titles are set even when unchanged: mode 0 greys them without touching
                // enabled, so comparing with enabled would miss that.
                if (available != s.enabled || s.parent < 0)
                    grey_submenu_in_holder(s, !available);
                s.enabled = available;
                s.unavailable = 0;
            }
        }
        menu_refresh_requested = false;
        conditions_changed = false;
    } else if (mode != last_refresh_mode) {
        for (const SubmenuRecord& s : submenus) {
            if (s.parent >= 0 || s.holder != main_menu)
                continue;
            if (mode == 0) {
                // The window menu stays usable in mode 0, and before the main loop runs nothing is
                // greyed.
                if (main_loop_running && s.menu != window_menu)
                    grey_submenu_in_holder(s, true);
            } else {
                grey_submenu_in_holder(s, !s.enabled);
            }
        }
    }
    last_refresh_mode = mode;
}

void mark_window_choices(int which)
{
    // 1 selects the main window, 2 the output text window and 3 the current graphics window, whose
    // table entry is its number plus 6. Other values mark nothing.
    int entry = which == 1 ? kEntryMain : which == 2 ? output_text_window : which == 3 ? gfx.current + 6 : -1;
    if (entry < 0 || entry >= kWindowEntries)
        return;
    const WindowRecord& e = window_table[entry];
    // Works on whichever list is loaded at the moment; entries whose value is not a number, or is
    // 0, are passed over.
    for (int i = 0; i < current_list_count; ++i) {
        long v = 0;
        if (!is_number_text(current_list[i].value, &v) || v == 0 || !current_list[i].name)
            continue;
        // The names are the lists' own texts in the list cache; a name too short for the mark
        // is left alone.
        char* name = const_cast<char*>(current_list[i].name);
        if (std::strlen(name) < 6)
            continue;
        // The sign of a bar number in the table does not matter: both 4 and -4 mark the choice 4
        // as in use.
        bool in_use = false;
        for (std::int8_t b : e.bar_set)
            if (b != 0 && (b == v || -b == v))
                in_use = true;
        name[5] = in_use ? '*' : '~';
    }
}

// Follows a path such as "File/Open" and runs the item at its end. The result is empty on success
// and otherwise a message saying why nothing was run. Parts are compared with the labels without
// mnemonics or shortcuts, ignoring case.
std::string menu_direction(const std::string& path)
{
    std::vector<std::string> parts = split_path(path);
    int menu = main_menu;
    if (!menu_of(menu))
        return "there is no menu";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Menu* m = menu_of(menu);
        const MenuItem* found = nullptr;
        for (const MenuItem& it : m->items)
            if (!it.separator && strcasecmp(menu_label(it.text).c_str(), parts[i].c_str()) == 0) {
                found = &it;
                break;
            }
        if (!found)
            return "no menu item \"" + path + "\"";
        // A greyed title on the way stops the path as well, so items behind it cannot be reached.
        if (found->greyed)
            return "the menu item \"" + path + "\" is greyed";
        bool last = i + 1 == parts.size();
        if (found->submenu) {
            // A menu-bar title opens its drop-down (pictures show it until an item is chosen).
            if (last && i == 0) {
                open_drop_down(static_cast<int>(found - m->items.data()));
                return "";
            }
            if (last)
                return "\"" + path + "\" opens a submenu";
            menu = found->submenu;
            continue;
        }
        // The path goes on, but this item is a command and has nothing below it.
        if (!last)
            return "no menu item \"" + path + "\"";
        // The drop-down is closed before the command runs, so it does not stay in a picture made
        // by the command.
        open_drop_down(-1);
        pf::WParam wp = pf::make_wparam(static_cast<int>(found->id), 0);
        if (pf::Win frame = get_main_window())
            pf::send_message(frame, pf::kWmCommand, wp, 0);
        else
            run_menu_identifier(wp, false);
        return "";
    }
    return "no menu item \"" + path + "\"";
}

// ---- Pictures ----

namespace {

// Index of the open title in the menu bar, -1 when no drop-down is open.
int drop_down_index = -1;
int drop_down_row = -1;  // the highlighted row of the open drop-down
int submenu_row = -1;    // the row of the drop-down whose submenu is open
int submenu_hot = -1;    // the highlighted row of that submenu
constexpr int kTitlePad = 6, kRowPad = 2, kSeparatorHeight = 7, kCheckRoom = 18, kShortcutGap = 24;

int text_width(const std::string& s) { return pf::text_extent(pf::kFontVariable, s); }

std::string shortcut_of(const std::string& shown)
{
    std::size_t tab = shown.find('\t');
    return tab == std::string::npos ? "" : shown.substr(tab + 1);
}

}  // namespace

void draw_menu_label(pf::Raster& r, int x, int baseline, const std::string& shown, pf::Colour c)
{
    std::string label = menu_label(shown);
    pf::draw_text(r, pf::kFontVariable, x, baseline, label, c);
    char m = menu_mnemonic(shown);
    if (!m)
        return;
    std::size_t at = label.find(m);
    if (at == std::string::npos)
        return;
    int x0 = x + text_width(label.substr(0, at));
    int w = text_width(std::string(1, m));
    // fill_rect includes both corners, so a line w pixels wide ends at x0 + w - 1.
    pf::fill_rect(r, x0, baseline + 1, x0 + w - 1, baseline + 1, c);
}

void open_drop_down(int index)
{
    // Another title, or -1 to close, forgets the highlight and the open submenu. Opening the same
    // title again keeps them.
    if (index != drop_down_index)
        drop_down_row = submenu_row = submenu_hot = -1;
    drop_down_index = index;
}
int open_drop_down_index() { return drop_down_index; }
void set_drop_down_highlight(int row) { drop_down_row = row; }
// The stored row has no meaning while the drop-down is closed, so -1 is reported then.
int drop_down_highlight() { return drop_down_index < 0 ? -1 : drop_down_row; }

// Null when nothing is open, when the index no longer fits the menu bar, or when the title has no
// submenu.
const Menu* drop_down_menu()
{
    const Menu* bar = menu_of(main_menu);
    if (!bar || drop_down_index < 0 || drop_down_index >= static_cast<int>(bar->items.size()))
        return nullptr;
    return menu_of(bar->items[static_cast<std::size_t>(drop_down_index)].submenu);
}
// Null for separators, greyed rows and plain commands, so callers can use it to test whether a row
// opens anything.
const Menu* submenu_of_row(int row)
{
    const Menu* m = drop_down_menu();
    if (!m || row < 0 || row >= static_cast<int>(m->items.size()))
        return nullptr;
    const MenuItem& it = m->items[static_cast<std::size_t>(row)];
    return it.separator || it.greyed ? nullptr : menu_of(it.submenu);
}

void open_drop_down_submenu(int row)
{
    // A row that cannot open a submenu closes the one that is open.
    if (!submenu_of_row(row))
        row = -1;
    if (row != submenu_row)
        submenu_hot = -1;
    submenu_row = row;
}
int open_drop_down_submenu_index() { return drop_down_index < 0 ? -1 : submenu_row; }
void set_submenu_highlight(int row) { submenu_hot = row; }
int submenu_highlight() { return open_drop_down_submenu_index() < 0 ? -1 : submenu_hot; }

// Steps to the next choosable row and wraps at the ends; just the sign of step counts. From
// outside the list it starts at the near end, so -1 with a forward step tries row 0 first. If the
// starting row is the single choosable one it is returned again, and -1 means there is none.
int next_menu_row(const std::vector<bool>& choosable, int from, int step)
{
    const int n = static_cast<int>(choosable.size());
    if (n == 0 || step == 0)
        return -1;
    step = step > 0 ? 1 : -1;
    int at = from < 0 || from >= n ? (step > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        at = ((at + step) % n + n) % n;
        if (choosable[static_cast<std::size_t>(at)])
            return at;
    }
    return -1;
}

int mnemonic_row(const std::vector<std::string>& shown, const std::vector<bool>& choosable, int c)
{
    // Control characters, the space and codes above 255 have no mnemonic; the upper limit also
    // keeps tolower within its valid range.
    if (c <= ' ' || c > 255)
        return -1;
    const int want = std::tolower(c);
    // The first choosable row with the letter wins, without regard to case.
    for (std::size_t i = 0; i < shown.size() && i < choosable.size(); ++i) {
        const char m = menu_mnemonic(shown[i]);
        if (choosable[i] && m && std::tolower(static_cast<unsigned char>(m)) == want)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

// A menu's box with its top-left corner at (left, top), and its rows.
pf::Rect lay_out_menu(const Menu& menu, int left, int top, std::vector<pf::Rect>& rows)
{
    const pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    int label_w = 0, shortcut_w = 0;
    for (const MenuItem& it : menu.items) {
        label_w = std::max(label_w, text_width(menu_label(it.text)));
        shortcut_w = std::max(shortcut_w, text_width(shortcut_of(it.text)));
    }
    // A label of 80 and a shortcut of 30 pixels give 18 + 80 + 24 + 30 + 18 + 2 = 172. Without
    // shortcuts their gap goes too, which gives 118. The last 2 are the borders.
    const int width = kCheckRoom + label_w + (shortcut_w ? kShortcutGap + shortcut_w : 0) + kCheckRoom + 2;
    int y = top + 1;
    for (const MenuItem& it : menu.items) {
        const int h = it.separator ? kSeparatorHeight : m.line_height + 2 * kRowPad;
        // Rows are appended and not replaced, so a caller that lays a menu out again must empty
        // the vector first.
        rows.push_back(pf::Rect{left + 1, y, left + width - 1, y + h});
        y += h;
    }
    return pf::Rect{left, top, left + width, y + 1};
}

}  // namespace

// Computes in screen coordinates where the menu bar, the open drop-down and its submenu appear.
// Parts that are not shown keep their default rectangles, and without a menu or main window the
// whole layout stays at its defaults.
MenuPictureLayout menu_picture_layout()
{
    MenuPictureLayout lay;
    Menu* bar = menu_of(main_menu);
    pf::Win frame = get_main_window();
    if (!bar || !frame)
        return lay;
    pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    pf::Point origin = pf::client_to_screen(frame, pf::Point{0, 0});
    int height = m.line_height + 5;
    lay.bar = pf::Rect{origin.x, origin.y, origin.x + pf::client_rect(frame).width(), origin.y + height};
    int x = origin.x;
    for (const MenuItem& it : bar->items) {
        int w = text_width(menu_label(it.text)) + 2 * kTitlePad;
        lay.titles.push_back(pf::Rect{x, origin.y, x + w, origin.y + height});
        x += w;
    }
    if (drop_down_index < 0 || drop_down_index >= static_cast<int>(bar->items.size()))
        return lay;
    const Menu* sub = drop_down_menu();
    if (!sub)
        return lay;
    // The drop-down hangs from its title: same left edge, starting at the bottom of the bar.
    lay.drop_down = lay_out_menu(*sub, lay.titles[static_cast<std::size_t>(drop_down_index)].left, lay.bar.bottom, lay.rows);
    if (const Menu* beside = submenu_of_row(submenu_row); beside && submenu_row < static_cast<int>(lay.rows.size())) {
        // Beside its row, its first row level with it; on the left of the drop-down when the
        // screen has no room on the right.
        const int top = lay.rows[static_cast<std::size_t>(submenu_row)].top - 1;
        lay.submenu = lay_out_menu(*beside, lay.drop_down.right - 2, top, lay.submenu_rows);
        if (lay.submenu.right > pf::metric(pf::kScreenWidth)) {
            // The first attempt has filled the rows, so they are emptied before the submenu is
            // laid out on the other side. Both sides overlap the drop-down by two pixels.
            lay.submenu_rows.clear();
            lay.submenu = lay_out_menu(*beside, lay.drop_down.left + 2 - lay.submenu.width(), top, lay.submenu_rows);
        }
    }
    return lay;
}

namespace {

// A drop-down or a submenu: its box, its rows with row hot marked.
void paint_menu_box(pf::Raster& r, const Menu& menu, const pf::Rect& d, const std::vector<pf::Rect>& rows, int hot_row)
{
    const pf::Colour face = pf::sys_colour(pf::kColourButtonFace), text = pf::sys_colour(pf::kColourButtonText),
                     shadow = pf::sys_colour(pf::kColourButtonShadow), light = pf::sys_colour(pf::kColourButtonHighlight),
                     hi = pf::sys_colour(pf::kColourHighlight), hi_text = pf::sys_colour(pf::kColourHighlightText);
    const pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    pf::fill_rect(r, d.left, d.top, d.right - 1, d.bottom - 1, face);
    // Light lines at the top and left and frame-coloured ones at the bottom and right make the box
    // look raised. The later lines own the corners they share.
    pf::fill_rect(r, d.left, d.top, d.right - 1, d.top, light);
    pf::fill_rect(r, d.left, d.top, d.left, d.bottom - 1, light);
    pf::fill_rect(r, d.left, d.bottom - 1, d.right - 1, d.bottom - 1, pf::sys_colour(pf::kColourWindowFrame));
    pf::fill_rect(r, d.right - 1, d.top, d.right - 1, d.bottom - 1, pf::sys_colour(pf::kColourWindowFrame));
    for (std::size_t i = 0; i < rows.size() && i < menu.items.size(); ++i) {
        const pf::Rect& row = rows[i];
        const MenuItem& it = menu.items[i];
        if (it.separator) {
            // The groove is two lines in the middle of the row: with a height of 7, the shadow is
            // at top + 2 and the light line at top + 3.
            int y = row.top + kSeparatorHeight / 2;
            pf::fill_rect(r, row.left + 1, y - 1, row.right - 2, y - 1, shadow);
            pf::fill_rect(r, row.left + 1, y, row.right - 2, y, light);
            continue;
        }
        int baseline = row.top + kRowPad + m.ascent;
        const bool hot = static_cast<int>(i) == hot_row;
        if (hot)
            pf::fill_rect(r, row.left, row.top, row.right - 1, row.bottom - 1, hi);
        pf::Colour c = it.greyed ? shadow : hot ? hi_text : text;
        // A greyed label gets a light copy one pixel down and to the right, drawn first so that
        // the grey text lies over it. On a highlighted row the copy is left out.
        if (it.greyed && !hot)
            draw_menu_label(r, row.left + kCheckRoom + 1, baseline + 1, it.text, light);
        draw_menu_label(r, row.left + kCheckRoom, baseline, it.text, c);
        std::string sc = shortcut_of(it.text);
        if (!sc.empty())
            pf::draw_text(r, pf::kFontVariable, row.right - kCheckRoom - text_width(sc), baseline, sc, c);
        // The tick consists of four pixels going down to the right and four going up again.
        if (it.checked)
            for (int k = 0; k < 4; ++k) {
                pf::set_pixel(r, row.left + 5 + k, baseline - 4 + k, c);
                pf::set_pixel(r, row.left + 9 + k, baseline - k, c);
            }
        // Four columns of 7, 5, 3 and 1 pixels form an arrow pointing to the right.
        if (it.submenu)
            for (int k = 0; k < 4; ++k)
                pf::fill_rect(r, row.right - 10 + k, baseline - 7 + k, row.right - 10 + k, baseline - 1 - k, c);
    }
}

}  // namespace

// When set, paint_menus draws the menu bar even while no drop-down is open.
bool menu_bar_always_shown = false;

void paint_menus(pf::Raster& r)
{
    if (drop_down_index < 0 && !menu_bar_always_shown)
        return;
    MenuPictureLayout lay = menu_picture_layout();
    if (lay.titles.empty())
        return;
    const pf::Colour face = pf::sys_colour(pf::kColourButtonFace), text = pf::sys_colour(pf::kColourButtonText),
                     shadow = pf::sys_colour(pf::kColourButtonShadow), hi = pf::sys_colour(pf::kColourHighlight),
                     hi_text = pf::sys_colour(pf::kColourHighlightText);
    pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    pf::fill_rect(r, lay.bar.left, lay.bar.top, lay.bar.right - 1, lay.bar.bottom - 1, face);
    const Menu* bar = menu_of(main_menu);
    for (std::size_t i = 0; i < lay.titles.size(); ++i) {
        const pf::Rect& t = lay.titles[i];
        // The titles were laid out from this same menu bar, so both can be read with one index.
        const MenuItem& it = bar->items[i];
        bool open = static_cast<int>(i) == drop_down_index;
        if (open)
            pf::fill_rect(r, t.left, t.top, t.right - 1, t.bottom - 1, hi);
        pf::Colour c = it.greyed ? shadow : open ? hi_text : text;
        draw_menu_label(r, t.left + kTitlePad, t.top + 2 + m.ascent, it.text, c);
    }
    if (lay.drop_down.width() <= 0)
        return;
    // The pointer is not null here: the layout gives the drop-down a width only after finding its
    // menu. The same holds for the submenu below.
    paint_menu_box(r, *drop_down_menu(), lay.drop_down, lay.rows, drop_down_row);
    if (lay.submenu.width() > 0)
        paint_menu_box(r, *submenu_of_row(submenu_row), lay.submenu, lay.submenu_rows, submenu_hot);
}

// Makes every menu handle invalid and, unlike build_menu, forgets the recent-file texts as well.
void reset_menus_for_tests()
{
    drop_down_index = -1;
    drop_down_row = submenu_row = submenu_hot = -1;
    menu_store.clear();
    main_accelerators.clear();
    editor_accelerators.clear();
    menu_commands.clear();
    main_menu_command_count = 0;
    submenus.clear();
    main_menu = editor_menu = window_menu = 0;
    menu_refresh_requested = false;
    recent_items_added = 0;
    for (int i = 0; i < kRecentFileSlots; ++i) {
        recent_file_texts[i].clear();
        recent_menu[i] = 0;
        recent_id[i] = 0;
    }
    last_refresh_mode = -1;
    submenu_depth = 0;
    clear_menu_items();
}

}  // namespace vr
