// The menu bars of the main frame and the editor, built at run time from menu definitions in
// the lists file; the program's own accelerator tables; the greying of menu items, submenus and
// bar buttons from the availability conditions of their commands; the recent-file items; and
// the terminal's "\menu PATH" direction.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace vr {

// ---- The menu model (menus are small handles, 0 = none) ----
struct MenuItem {
    std::string text;           // as shown: "&" before the mnemonic, "\t" before the shortcut
    std::uint32_t id = 0;       // WM_COMMAND identifier of a command item, 0 otherwise
    int submenu = 0;            // the menu it opens, 0 for a command item
    bool separator = false;     // a separator line (no text, no id)
    bool greyed = false;
    bool checked = false;
};
struct Menu {
    bool bar = false;
    std::vector<MenuItem> items;
};
int create_menu(bool bar);
void destroy_menu(int menu);  // with its submenus
Menu* menu_of(int menu);
// The shown text without the "&" marks and without the shortcut part.
std::string menu_label(const std::string& shown);
// The mnemonic letter of a shown text ('\0' when none); "&&" is a literal '&'.
char menu_mnemonic(const std::string& shown);

// ---- Entry syntax ----
enum MenuEntryKind { kMenuCommandItem = 0, kMenuSubmenu = 1, kMenuRecentFile = 2 };
// Modifier flags of an accelerator (the low two are always set).
enum : std::uint8_t { kAccelVirtual = 1, kAccelNoInvert = 2, kAccelShift = 4, kAccelControl = 8, kAccelAlt = 16 };
constexpr int kKeyF1 = 112;
struct ParsedMenuEntry {
    int kind = kMenuCommandItem;
    std::string shown;       // text to show
    bool separator_before = false;
    int key = 0;             // virtual key of the shortcut, 0 for none
    std::uint8_t flags = 0;  // accelerator flags when key != 0
    std::string command;     // the command text (without a leading "@"), or the submenu's name
    bool without_submenu = false;  // "@": registered without counting towards its submenu
};
ParsedMenuEntry parse_menu_entry(const char* text, const char* value, bool in_bar);
// The shortcut of a bracket's content: false when it makes none.
bool parse_shortcut(const std::string& content, int* key, std::uint8_t* flags);

// ---- Tables ----
// One entry in the layout of the platform's accelerator record: flags byte, 16-bit key,
// 16-bit command identifier; a table ends at an entry whose identifier is 0.
struct Accelerator {
    std::uint8_t flags = 0;
    std::uint16_t key = 0;
    std::uint16_t command = 0;
};
extern std::vector<Accelerator> main_accelerators, editor_accelerators;
// The command texts of all command items, main menu first; an item's identifier is its index + 1.
extern std::vector<std::string> menu_commands;
extern int main_menu_command_count;  // how many of them belong to the main menu
// Editor shortcuts carry identifiers from this base up (base + 1 = the editor's first command),
// far above any menu identifier, so that the two ranges never meet.
constexpr int kEditorAcceleratorBase = 0x8000;
constexpr int kMaxMenuCommands = kEditorAcceleratorBase - 1;
struct SubmenuRecord {
    int holder = 0;          // the menu that holds it
    std::uint16_t position = 0;
    std::int16_t parent = -1;  // index of the parent submenu, -1 for the menu bar
    int entries = 0;         // entries that count towards its availability
    int unavailable = 0;     // of them unavailable at this refresh
    bool enabled = true;
    int menu = 0;            // the submenu itself
};
extern std::vector<SubmenuRecord> submenus;
extern int main_menu, editor_menu, window_menu;
extern bool menu_refresh_requested;
constexpr int kRecentFileSlots = 4;
extern std::string recent_file_texts[kRecentFileSlots];

// Message numbers of the menu keywords and texts.
constexpr int kMainMenuName = -97, kWindowMenuName = -98, kEditorMenuName = -170, kExtraShortcutsName = -228,
              kMenuDefinitionMissing = -87;

// ---- Building ----
// The menu of a definition (main 1 resets the main tables, 0 the editor's), 0 when it does not exist.
int build_menu(const char* name, pf::Win window, int main);
void add_menu_entries(int menu, const char* definition, int parent, int main);
int rebuild_menus();
void set_recent_file(const char* text, int slot);
// The menu item with an identifier (anywhere below menu), null when none.
MenuItem* find_menu_item(int menu, std::uint32_t id);

// ---- Running ----
// 1 when the key event was a shortcut of the table (or a clipboard key) and was handled.
int translate_accelerator(pf::Win window, const std::vector<Accelerator>& table, const pf::UiEvent& event);
// The main loop's order: the editor's table while its text control has the focus, then the main one.
int translate_program_accelerators(const pf::UiEvent& event);
// A WM_COMMAND to a frame: true when the identifier named a menu command (it was run).
bool run_menu_identifier(pf::WParam wparam, bool editor);
void refresh_command_states(int mode);
void mark_window_choices(int which);
// "menu File/Open": chooses the item by its shown texts. "" or what was wrong.
std::string menu_direction(const std::string& path);

// ---- Pictures ----
// The main menu's drop-down of menu-bar position index is open (-1: none). While one is open
// the desktop picture shows the menu bar across the top of the main frame's client area and
// the drop-down under its title.
void open_drop_down(int index);
int open_drop_down_index();
// The row of the open drop-down marked as the one under the pointer or the keys (-1: none); a
// new drop-down starts with none.
void set_drop_down_highlight(int row);
int drop_down_highlight();
// The submenu of row of the open drop-down, open beside its row (-1: none; a row that holds no
// submenu opens nothing). It starts with no row marked; a new drop-down closes it.
// The menu of the open drop-down, and the submenu that row of it opens (null for none: a
// separator, a greyed entry or a command).
const Menu* drop_down_menu();
const Menu* submenu_of_row(int row);
void open_drop_down_submenu(int row);
int open_drop_down_submenu_index();
void set_submenu_highlight(int row);
int submenu_highlight();
// The next row a menu's highlight moves to from row from, step rows on (1 down, -1 up): rows that
// cannot be chosen (separators, greyed entries) are passed over and the ends wrap round; from -1
// down is the first row, up the last. -1 when no row can be chosen.
int next_menu_row(const std::vector<bool>& choosable, int from, int step);
// The first row that can be chosen whose shown text has c as its mnemonic (either case), -1 for none.
int mnemonic_row(const std::vector<std::string>& shown, const std::vector<bool>& choosable, int c);
// A menu entry's label from x at the baseline, its mnemonic underlined.
void draw_menu_label(pf::Raster& r, int x, int baseline, const std::string& shown, pf::Colour c);
struct MenuPictureLayout {
    pf::Rect bar;                 // screen coordinates
    std::vector<pf::Rect> titles; // one per menu-bar item
    pf::Rect drop_down;           // empty when none is open
    std::vector<pf::Rect> rows;   // one per item of the open drop-down
    pf::Rect submenu;             // the submenu open beside a row, empty when none
    std::vector<pf::Rect> submenu_rows;
};
MenuPictureLayout menu_picture_layout();
void paint_menus(pf::Raster& desktop);

void reset_menus_for_tests();

}  // namespace vr
