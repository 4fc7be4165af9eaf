// Pop-up menus built from the current list, and the context menus of the graphics windows, the
// text windows and the spreadsheet: each is the choice list of an argument record, asked while
// its context flag and the click point are set, so that the question shows the list as a pop-up
// menu at the point. Run-time list builders grey or drop the entries that cannot apply.
#pragma once
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/window_model.h"

namespace vr {

// The text a list builder puts into an entry's value to show it greyed.
extern const char kDisabledItemText[];

// ---- Pop-up menus from the current list ----
struct PopupEntry {
    int id = 0;               // the entry's number in the current list, from 1
    std::string text;         // as shown
    bool greyed = false;
    bool checked = false;
    bool separator_before = false;
    int depth = 0;            // 0 in the menu itself, 1 inside a submenu
    int submenu_entries = 0;  // above 0: the entry opens a submenu of that many entries
};
// The entries of the current list as a pop-up menu shows them.
std::vector<PopupEntry> popup_entries();
// The current list as a pop-up menu at screen point (x, y), tracked with the mouse button (3 the
// right one). The chosen entry's number, 0 when nothing was chosen. In the terminal the menu is
// printed as "[menu] 1 TEXT 2 TEXT ..." and answered by the next queued answer (a number);
// without one it is left with Escape.
int track_definition_menu(pf::Win owner, int x, int y, int button);
// A presenter that shows and tracks pop-ups itself sets this (null: the terminal's answer).
extern int (*popup_menu_tracker)(const std::vector<PopupEntry>& entries, int x, int y, int button);

// The open pop-up, for pictures: its entries and screen position (none while entries is empty).
struct OpenPopup {
    std::vector<PopupEntry> entries;
    int x = 0, y = 0;
    int highlight = -1;  // the entry under the pointer or the keys (an index of entries), -1 none
};
extern OpenPopup open_popup;
// Rows of the open pop-up in screen coordinates (one per entry of depth 0) and its frame.
struct PopupLayout {
    pf::Rect frame;
    std::vector<pf::Rect> rows;
};
PopupLayout popup_layout(const OpenPopup& popup);
void paint_popup_menu(pf::Raster& desktop, const OpenPopup& popup);

// ---- Context menus ----
// While a context menu is asked: the window whose client coordinates its click point is in
// (the drawing surface, the text or the spreadsheet pane), else 0.
extern pf::Win context_menu_window;
constexpr int kGraphicsMenuRecord = 79, kGraphicsMenuListRecord = 80, kTextMenuRecord = 81, kTextMenuListRecord = 82,
              kSpreadsheetMenuRecord = 83, kSpreadsheetMenuListRecord = 84;

void open_graphics_menu(int n, int x, int y);
void open_graphics_menu_at_centre();
void open_text_menu(int window, int x, int y);
void open_text_menu_at_centre();
void open_spreadsheet_menu(int x, int y);
void open_spreadsheet_menu_at_centre();

// Handler entries 0, 1 and 2: the list builders of the three menus.
int graphics_menu_states();
int text_menu_states();
int spreadsheet_menu_states();

// What a choice does (tests call these with a value as the menu would return it).
void graphics_menu_choice(int n, int value);
void text_menu_choice(int window, int value);
void spreadsheet_menu_choice(int value);

// The further rows of the spreadsheet's selected range (the engine's; tests put their own).
extern int (*selected_range_extent)();

// Hides (0) or shows bar set `bar` of a window entry's button bar, then rebuilds its bars.
int set_entry_button_bar(int entry, int bar);

void reset_context_menus_for_tests();

}  // namespace vr
