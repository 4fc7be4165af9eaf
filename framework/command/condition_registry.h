// The registries that bind menu items and window buttons to the availability conditions of the
// commands they run, so that the idle refresh greys exactly the entries whose state changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vr {

constexpr int kPreCommandKeyword = -241;
constexpr int kWindowEntries = 41;

// The pre-command of a menu or button text: the part from the pre-command keyword (compared
// without regard to case) up to the ";" that follows it. False when the text is no longer than
// the keyword or holds no keyword with a ";" after it.
bool pre_command_of(const char* text, std::string* pre);

// The condition of the command that a command text runs, 255 when there is none.
int command_condition_of_string(const char* text);

struct MenuItemRecord {
    std::uint32_t id = 0;
    int menu = 0;  // the menu the item lives in
    int value = 0;
    std::uint8_t enabled = 1;
    std::uint8_t condition = 255;
};
extern std::vector<MenuItemRecord> menu_items;

// Copies text into the menu-string pool and, when it runs a command with a condition, registers
// the item. The pool's copy; "" before the pool exists or when it is full.
const char* register_menu_item(std::uint32_t id, int menu, int value, const char* text);
// The next item's id with its old and new state (the new one stored), 0 at the end.
std::uint32_t next_menu_item_state(int* old_enabled, int* new_enabled, int* value, int* menu);
void clear_menu_items();

struct WindowButtonRecord {
    int button_window = 0;  // 0 when none
    int owner_window = 0;   // for its tool tip
    int text_offset = 0;    // in the window's text pool
    int value = -1;         // -1 when free
    std::uint8_t enabled = 1;
    std::uint8_t condition = 255;
};

// What the windows offer the buttons (each may be null).
struct ButtonHooks {
    void (*destroy_button)(int button_window) = nullptr;
    void (*delete_tool_tip)(int owner_window, int button_window) = nullptr;
    // The button's lower left screen corner; false when its rectangle cannot be read.
    bool (*button_corner)(int button_window, int* x, int* y) = nullptr;
    void (*run_menu_command)(const char* text) = nullptr;
    bool (*spreadsheet_level_open)() = nullptr;
};
extern ButtonHooks button_hooks;
// Where choice prompts pop up after a pre-command asked for capture: the prompt style (2: at
// the button) and the place.
extern int choice_prompt_style;
extern int choice_popup_x, choice_popup_y;

// mode -1 removes all of the window's buttons; otherwise appends one. 0, or -10 when the window
// number is outside the table.
int add_window_button(int mode, int window, int button_window, int owner_window, const char* text, int value);
int window_button_count(int window);
const char* window_button_text(int window, int button);
// The button window when its enabled state changed (*enabled the new state), else 0.
int window_button_state(int window, int button, int* enabled);
void run_window_button_command(int window, int button);
// The button number when a pre-command in its text takes the click over, else 0.
int window_button_click(int window, int button);

}  // namespace vr
