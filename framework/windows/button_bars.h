// Button bars: the button tables loaded from the bar definitions of the lists file, bitmap and
// text buttons, two-state tool tips, the layout of each window's bar rows, the command bar's
// Run, Cancel and Help buttons with its text column, the drawing of the buttons and the bar
// window's commands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/window_model.h"

namespace vr {

// ---- Bitmaps ----
// A Windows bitmap file (1, 4, 8, 24 or 32 bits, uncompressed) into a raster. False with the
// reason in *why for anything else: every count is checked against the file's size.
bool decode_bmp(const std::uint8_t* data, std::size_t size, pf::Raster& out, std::string* why);
struct ButtonBitmap {
    pf::Raster picture;
    int width = 0, height = 0;
    bool text_button = false;
};
// The bitmap NAME.bmp of the installation's bitmap folder; a text button of the name when the
// file is missing or cannot be read.
ButtonBitmap load_button_bitmap(const std::string& name);
// The folder the bitmaps are read from (the installation's bin/bma unless set, for tests).
extern std::string bitmap_folder_override;

// ---- Tables ----
struct BarButton {
    int width = 0;   // negative for the first button of a right-hand group
    int height = 0;
    int two_state = -1;  // index into two_state_tips, -1 for a plain tip
    std::string tip;     // plain tip ("" none)
    std::string command;
    ButtonBitmap bitmap;
};
extern std::vector<BarButton> bar_buttons;
constexpr int kMaxBarDefinitions = 127;
extern int definition_first[kMaxBarDefinitions + 1], definition_end[kMaxBarDefinitions + 1];
extern std::vector<std::pair<std::string, std::string>> two_state_tips;
// Counts every button registered since the tables were loaded; 0 or negative asks for a reload.
extern int button_serial;
extern int widest_bar_button, tallest_bar_button;
constexpr int kBarKeyword = -128, kRunTip = -225, kCancelTip = -226, kHelpTip = -227;
// The text of a two-state tip for an availability, null for an index out of range.
const char* two_state_tip(int index, bool available);
// (Re)loads the tables from the definitions: 0, or the first failure of clearing the buttons.
int load_bar_definitions();

// ---- Layout ----
struct PlacedButton {
    int button = 0;  // index into bar_buttons
    pf::Rect rect;
};
struct BarLayout {
    std::vector<PlacedButton> buttons;
    int height = 0;
    // The command bar only: the widest left and right groups, the Run/Cancel/Help column and
    // the text column.
    int left = 0, right = 0, run_x = 0, run_width = 0, run_height = 0, text_x = 0, text_width = 0;
};
// The rows of entry number with the given bar_set; max_width is the command window's
// max_track_width (only the command bar uses it).
BarLayout lay_out_bar(int number, const std::int8_t* bar_set, int max_width);
int build_button_bars(int number);
// Bars of entries 0-3 and of every created entry from 7 on, built again; windows whose bar
// height changed keep their client area's size. 0 or -10.
int rebuild_all_bars();
// The idle refresh: buttons whose availability changed are drawn again.
void refresh_button_states();

// ---- Drawing and commands ----
enum : int { kButtonFlat = 0, kButtonPressed = 1, kButtonRaised = 2 };
// Into the button window's raster: state flat, pressed or raised; mode > 0 normal, < 0 normal
// when the button is enabled else greyed, 0 greyed.
void draw_bitmap_button(pf::Win button, int state, int mode);
void release_pressed_button();
extern pf::Win held_button;
int show_help_topic(int context);
// The bar window's WM_COMMAND (control identifier in the low word).
std::intptr_t bar_command(pf::Win bar, pf::WParam wparam);
// The one tool-tip control of every bar (made when the tables are first loaded; owned by the
// main frame), and what the bar answers it: the text of a two-state tip for the button's
// availability, and a button drawn raised while its tip shows and flat when it goes.
pf::Win bar_tool_tip();
// The button hooks of the condition registry: a button window it lets go is taken off the tool-tip
// control and destroyed.
void install_bar_button_hooks();
// The command bar's prompt label: the text's first two lines, from a common offset. The prompt
// scroll bar (19) shows while either line is wider than the text column; scroll_prompt moves
// both lines a character right (line down, only while the rest is too wide) or left (line up,
// down to the start); false when nothing moved.
void show_prompt_label(const char* text);
bool scroll_prompt(int code);
std::intptr_t bar_notify(pf::Win bar, pf::LParam lparam);
// The bar's owner-drawn buttons: a whole redraw draws a definition button in its state (pressed
// while it is held; greyed when its command is unavailable), a change of the pressed state draws
// it pressed or flat (a held button stays pressed).
std::intptr_t bar_draw_item(pf::Win bar, pf::LParam lparam);
// "button ENTRY N": presses the N-th (from 1) definition button of an entry's bar.
std::string button_direction(const std::string& rest);

void reset_button_bars_for_tests();

}  // namespace vr
