/*
 * Ties menu items and window buttons to the conditions of the commands they run, so that both can
 * be enabled or greyed as conditions change. Registration looks up the command a text would run
 * and stores its condition number; later polls evaluate that number again and compare it with the
 * stored enabled flag. Menu items share one list walked by a single cursor, while buttons are kept
 * per window. A click on a button whose text starts with a pre-command runs that part first to
 * decide whether the rest follows.
 */
#include "framework/command/condition_registry.h"

#include <cctype>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/compiler.h"

namespace vr {

std::vector<MenuItemRecord> menu_items;
ButtonHooks button_hooks;
int choice_prompt_style = 0;
int choice_popup_x = 0, choice_popup_y = 0;

namespace {

// Index of the item last reported by next_menu_item_state; -1 means the next call starts a new
// walk.
int menu_position = -1;

struct WindowButtons {
    std::vector<WindowButtonRecord> buttons;
    // Records hold offsets into this string, not pointers, because appending a text may move the
    // buffer.
    std::string texts;  // NUL-terminated command texts
};
WindowButtons window_buttons[kWindowEntries];

std::string lowered(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string pre_command_keyword() { return lowered(keyword_text(kPreCommandKeyword)); }

// Null for an index out of range. The pointer holds only until the window's button vector is
// changed.
WindowButtonRecord* button_of(int window, int button)
{
    if (window < 0 || window >= kWindowEntries || button < 0 ||
        static_cast<std::size_t>(button) >= window_buttons[window].buttons.size())
        return nullptr;
    return &window_buttons[window].buttons[static_cast<std::size_t>(button)];
}

bool spreadsheet_open() { return button_hooks.spreadsheet_level_open && button_hooks.spreadsheet_level_open(); }

}  // namespace

// The search runs on a lowered copy, but the result is cut from the original text at the same
// offsets, so its case is kept. It includes the keyword and stops before the ";": with a keyword
// "ask", "Ask N;show" gives "Ask N". A null text becomes an empty string and fails the length
// test.
bool pre_command_of(const char* text, std::string* pre)
{
    std::string low = lowered(text);
    std::string keyword = pre_command_keyword();
    std::size_t k = keyword.empty() ? std::string::npos : low.find(keyword);
    if (low.size() <= keyword.size() || k == std::string::npos)
        return false;
    std::size_t semi = low.find(';', k);
    if (semi == std::string::npos)
        return false;
    if (pre)
        *pre = std::string(text).substr(k, semi - k);
    return true;
}

// Works out which command decides availability: a leading pre-command is skipped if anything
// follows its ";", then one runner is unwrapped, and the remaining text is looked up. Unknown
// names count as always available.
int command_condition_of_string(const char* text)
{
    std::string s = lowered(text);
    std::string keyword = pre_command_keyword();
    std::size_t k = keyword.empty() ? std::string::npos : s.find(keyword);
    if (k != std::string::npos) {
        std::size_t semi = s.find(';', k + keyword.size());
        if (semi != std::string::npos && semi + 1 < s.size())
            s = s.substr(semi + 1);
    }
    // Commands that run another command in a graphics window count as that command.
    for (const char* runner : {"gwx", "gwe"}) {
        // For gwx("list") the match is at 0, so start is 4, moves to 5 past the quote, and list")
        // is looked up.
        std::size_t at = s.find(runner);
        if (at != std::string::npos && at + 3 < s.size() && (s[at + 3] == ' ' || s[at + 3] == '(')) {
            std::size_t start = at + 4;
            if (start < s.size() && s[start] == '"')
                ++start;
            s = s.substr(start);
            break;
        }
    }
    int value = lookup_name(s.c_str());
    if (value < 0)
        return kAlwaysAvailable;
    // Values from kFunctionValue up index the functions, lower ones the command rows.
    if (value >= kFunctionValue) {
        std::size_t f = static_cast<std::size_t>(value - kFunctionValue);
        return f < definitions.functions.size() ? definitions.functions[f].condition : kAlwaysAvailable;
    }
    std::size_t row = static_cast<std::size_t>(value);
    return row < definitions.commands.size() ? definitions.commands[row].condition : kAlwaysAvailable;
}

// Copies text into the menu string pool and returns the copy, or "" when there is no pool, no text
// or no room; nothing is recorded then. Items with id 0 or without a condition get a copy but no
// record, so walks skip them.
const char* register_menu_item(std::uint32_t id, int menu, int value, const char* text)
{
    MenuStringPool& pool = menu_string_pool;
    if (pool.block.empty() || !text)
        return "";
    std::size_t n = std::strlen(text) + 1;
    if (static_cast<std::size_t>(pool.fill) + n > pool.block.size())
        return "";
    char* copy = pool.block.data() + pool.fill;
    std::memcpy(copy, text, n);
    pool.fill += static_cast<int>(n);
    int condition = command_condition_of_string(text);
    if (condition != kAlwaysAvailable && id != 0) {
        MenuItemRecord r;
        r.id = id;
        r.menu = menu;
        r.value = value;
        // Assumed enabled without testing the condition; the first walk corrects it.
        r.enabled = 1;
        r.condition = static_cast<std::uint8_t>(condition);
        menu_items.push_back(r);
    }
    return copy;
}

// Reports one recorded item per call and returns its id. Past the last item it returns 0 and
// rewinds, so callers loop until 0; recorded ids are never 0.
std::uint32_t next_menu_item_state(int* old_enabled, int* new_enabled, int* value, int* menu)
{
    ++menu_position;
    if (menu_position < 0 || static_cast<std::size_t>(menu_position) >= menu_items.size()) {
        menu_position = -1;
        if (menu)
            *menu = 0;
        return 0;
    }
    MenuItemRecord& r = menu_items[static_cast<std::size_t>(menu_position)];
    if (old_enabled)
        *old_enabled = r.enabled;
    // A condition result of 0 means the item is enabled.
    r.enabled = condition_true(r.condition) == 0 ? 1 : 0;
    if (new_enabled)
        *new_enabled = r.enabled;
    if (value)
        *value = r.value;
    if (menu)
        *menu = r.menu;
    return r.id;
}

void clear_menu_items()
{
    menu_items.clear();
    menu_position = -1;
}

// Mode -1 empties the window, removing each tool tip before its button; other modes append a
// button. Returns -10 for a window out of range.
int add_window_button(int mode, int window, int button_window, int owner_window, const char* text, int value)
{
    if (window < 0 || window >= kWindowEntries)
        return -10;
    WindowButtons& w = window_buttons[window];
    if (mode == -1) {
        for (WindowButtonRecord& b : w.buttons) {
            if (b.button_window && button_hooks.delete_tool_tip)
                button_hooks.delete_tool_tip(b.owner_window, b.button_window);
            if (b.button_window && button_hooks.destroy_button)
                button_hooks.destroy_button(b.button_window);
        }
        w.buttons.clear();
        w.texts.clear();
        w.texts.reserve(512);
        return 0;
    }
    WindowButtonRecord b;
    b.button_window = button_window;
    b.owner_window = owner_window;
    // Taken before the append, so it is where this text will start: after "list" and its NUL, the
    // next offset is 5.
    b.text_offset = static_cast<int>(w.texts.size());
    b.value = value;
    b.condition = static_cast<std::uint8_t>(command_condition_of_string(text));
    b.enabled = condition_true(b.condition) == 0 ? 1 : 0;
    w.texts.append(text ? text : "");
    w.texts.push_back('\0');
    w.buttons.push_back(b);
    return 0;
}

int window_button_count(int window)
{
    return window >= 0 && window < kWindowEntries ? static_cast<int>(window_buttons[window].buttons.size()) : 0;
}

const char* window_button_text(int window, int button)
{
    const WindowButtonRecord* b = button_of(window, button);
    return b ? window_buttons[window].texts.c_str() + b->text_offset : "";
}

// Returns the button's handle only when its state has flipped since the last check, otherwise 0.
// enabled is filled in for any existing button, changed or not.
int window_button_state(int window, int button, int* enabled)
{
    WindowButtonRecord* b = button_of(window, button);
    if (!b)
        return 0;
    std::uint8_t now = condition_true(b->condition) == 0 ? 1 : 0;
    if (enabled)
        *enabled = now;
    if (now == b->enabled)
        return 0;
    b->enabled = now;
    return b->button_window;
}

void run_window_button_command(int window, int button)
{
    if (!button_of(window, button))
        return;
    // A copy, because the command may clear this window's buttons and their texts.
    std::string text = window_button_text(window, button);
    if (button_hooks.run_menu_command)
        button_hooks.run_menu_command(text.c_str());
    // Evaluated after the command, which may itself open or close the spreadsheet level.
    menu_mode = spreadsheet_open() ? 1 : 0;
}

// Runs the pre-command alone, and goes on to the full text only if that leaves
// argument_capture_mode at 2. Then the choice prompt is placed at the button's corner. Returns 0
// when there is no button, no pre-command or no such request.
int window_button_click(int window, int button)
{
    WindowButtonRecord* b = button_of(window, button);
    if (!b)
        return 0;
    std::string text = window_button_text(window, button);
    std::string pre;
    if (!pre_command_of(text.c_str(), &pre))
        return 0;
    int saved_capture = argument_capture_mode;
    bool saved_keep = keep_expression_value;
    keep_expression_value = true;
    run_command_line(pre.c_str());
    keep_expression_value = saved_keep;
    // Read before the restore below, which would overwrite the pre-command's answer.
    int asked = argument_capture_mode;
    argument_capture_mode = saved_capture;
    if (asked != 2)
        return 0;
    if (button_hooks.run_menu_command)
        button_hooks.run_menu_command(text.c_str());
    choice_prompt_style = 2;
    menu_mode = spreadsheet_open() ? 1 : 0;
    int x = 0, y = 0;
    // A missing or failing hook puts the popup at 0, 0, even if it had written coordinates.
    if (!button_hooks.button_corner || !button_hooks.button_corner(b->button_window, &x, &y))
        x = y = 0;
    choice_popup_x = x;
    choice_popup_y = y;
    return button;
}

}  // namespace vr
