// The window table: every window of the program is one of 41 entries, indexed by a small
// number (0 the main frame, 1-2 text windows, 3 the command window, 4 the pick list, 5 the
// editor, 6 the sliders, 7-39 graphics windows 1-33, 40 the preview window). This module keeps
// the entries, registers the window classes, creates, lays out, shows, hides, activates and
// titles the entries, remembers their placements for the ini file, serves the window-layout
// command and takes the window system down at exit.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui_fonts.h"
#include "framework/command/condition_registry.h"  // kWindowEntries, shared with the button registry
#include "platform/window_model.h"

namespace vr {

constexpr int kEntryMain = 0, kEntryCommand = 3, kEntryPickList = 4, kEntryEditor = 5, kEntrySliders = 6,
              kEntryFirstGraphics = 7, kEntryAutodraw = 39, kEntryPreview = 40;
constexpr int kTitleSuffixSize = 48;

struct WindowRecord {
    int shown = 0;
    int message_shown = 0;
    int bar_height = 0;
    int x = 0, y = 0, width = 0, height = 0;
    pf::Win frame = 0;
    pf::Win window = 0;
    pf::Win message_line = 0;
    pf::Win pane = 0;
    pf::Win list_box = 0;
    pf::Win bar = 0;
    std::int8_t bar_set[8] = {};
    int min_track_width = 0, max_track_width = 0, min_track_height = 0, max_track_height = 0;
    char title_suffix[kTitleSuffixSize] = {};
    // Graphics windows (entries 7-40, graphics window = entry - 6): open for drawing, and the
    // raster the picture is drawn into (made at the first open; its frame shows it).
    bool graphics_open = false;
    bool has_surface = false;
    pf::Raster surface;
};

extern WindowRecord window_table[kWindowEntries];
extern int creating_entry;
extern int last_activated;
extern int command_bar_height;
extern int collapsed_command_width;
extern bool slider_tracking;  // set while a slider's thumb is dragged
extern pf::Font variable_font, fixed_font;
struct FontCell {
    int height = 0, char_width = 0, ascent = 0, average_width = 0;
};
extern int variable_font_height;
extern FontCell fixed_cell;
extern int bar_button_unit_height;
extern unsigned printf_message;  // the registered "WM_TEVO_PRINTF"
extern std::string font_file_path;
extern std::string editor_file_name;
extern bool pick_list_active, preview_active;
extern pf::Win input_focus_window;

// The stand-in handles of the main frame, the MDI client and the status bar.
pf::Win get_main_window();
pf::Win get_mdi_client();
pf::Win get_status_bar();
int get_app_instance();

// Main frame and splash (created before the classes of the other entries).
int create_main_window(int instance);
void show_splash();
void close_splash();
bool splash_open();

// 0, or -1 after reporting what could not be created.
int register_window_classes();
int create_window_entry(int number, const char* title);
void layout_windows();
// The main loop's placement of the main frame from its stored placement (maximised when it has
// none or it does not fit the screen), then layout_windows and the frame marked shown.
void place_main_frame();
void move_window_entry(int number, int x, int y);
void show_window_entry(int show, int number);
void remember_window_position(int number, int showing);
int activate_window(int number);
void update_window_title(int number, int is_current);

// x, y, width, height, the first and the last four bytes of bar_set, the inverted-colours flag.
struct WindowPlacement {
    int values[7] = {};
};
WindowPlacement get_window_placement(int number);
void set_window_geometry(int number, const int* values);
// Every placement into the window-geometry preference (the exit routine).
void store_window_placements();

int window_layout_command();  // handler entry 47

// The font named in fonts.bin, else the stock font's.
pf::Font make_font(const char* name, int stock_font);
// The description fonts.bin holds under name, else the stock font's.
pf::FontDescription font_file_description(const char* name, int stock_font);
pf::Win create_bar_window(pf::Win parent, int number);
void text_window_pixel_size(int char_width, int char_height, int& columns, int& lines);
void shutdown_windows();

// The entry of a window (its user data, or the entry being created).
int window_entry_of(pf::Win w);

// ---- Child windows ----
int create_text_window(int n, int lines, int view_parameter, int columns);
// The user's suffix of the output text window's title (at most 47 characters kept).
void set_text_title_suffix(const char* text);
int create_graphics_frame(int n);
int create_list_window();
int create_editor_window();
int create_slider_window();
// The sliders window with the rows in use (their label, step, scroll bar and value), sized to
// them and shown; or hidden.
void show_slider_rows(bool shown);
void fill_list_window(int show);
int select_list_item(int n, int by_identifier, int accept);
void list_window_key(int key);
int size_spreadsheet_window_frame(int rows, int width_mode);
void hide_spreadsheet_window_frame();
int ask_yes_no_cancel(int message, ...);
int ask_ok_cancel(const char* format, ...);
void build_pen_palette();
void get_pen_colour(int pen, int& red, int& green, int& blue);
int zoom_or_pan_graphics(int key, double zoom_in, double zoom_out, double step, int pan);
// The graphics window of entry (7-39) made when first opened, then shown and activated.
void open_graphics_entry(int entry);
int selected_list_entry();

// ---- Preview window ----
int create_preview_window(int list_capacity, int list_rows, int list_columns, int prompt_lines, int text_capacity,
                          int text_columns);
struct PreviewLayout {
    int list_height = 0, text_width = 0, text_height = 0, client_height = 0, list_width = 0, graphics_width = 0,
        prompt_height = 0;
    pf::Rect text_pane, bar, list_pane, prompt, prompt_label, graphics_pane;
    pf::Rect buttons[3];
};
extern PreviewLayout preview_layout;
// The callback of the preview window: event 1 a click at world (x, y), event 7 the window closes.
using PreviewCallback = int (*)(int event, double x, double y, int line);
void open_preview_window(const char* title, int help_number, PreviewCallback click_callback);
void enter_preview_graphics();
void leave_preview_graphics();
int preview_click(int x, int y);
void close_preview_window();
int preview_help_number();

// ---- The editor as output destination ----
int redirect_output_to_editor(int how);
void clear_editor_text();
void write_to_editor(const char* text, int end_line);
std::string get_editor_text();
// The end of a command's editor output (the output refresh): selection to the start, modified
// mark cleared, redrawing on again.
void finish_editor_output();
constexpr int kEditorOutputLimit = 64000;

// ---- Terminal directions ----
// "\snapshot desktop FILE.png", "\snapshot ENTRY FILE.png", "\resize ENTRY W H", "\close ENTRY":
// 0, or a message telling what was wrong (printed by the caller).
std::string window_direction(const std::string& line);
// The picture of an entry's window (with its frame) and of the whole desktop.
void compose_entry(pf::Raster& out, int entry);

void reset_window_table_for_tests();

}  // namespace vr
