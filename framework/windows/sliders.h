// The rows of the sliders window: up to 32 labelled scroll bars, each setting one number and
// running a callback (the row's command) when it moves, and the scroll handling that runs the
// callback with the pictures it draws shown once, after it has finished.
#pragma once
#include <string>
#include <vector>

namespace vr {

constexpr int kSliderRows = 32;
constexpr int kSliderNameLength = 15;   // a row's command name, without its terminator

constexpr int kMessageNoFreeSlider = -110;
constexpr int kMessageNoSliderKey = -111;

enum SliderKind : int { kSliderRealStep = 0, kSliderInt = 1, kSliderReal = 2, kSliderList = 3 };

using SliderCallback = int (*)(int row, int key, double value);

// One row. The scroll bar stands in for the row's control: its range and thumb position.
struct SliderRecord {
    int key = 0;        // 0: the row is free
    int position = 0;   // scroll position, relative to minimum
    int live = 0;       // 1: the callback runs while the thumb is dragged
    int page = 0;
    int kind = 0;
    int minimum = 0;    // the value index is position + minimum
    int steps = 0;      // real kinds: scroll positions (0 = 200); list: the item count
    double scale = 1;
    double offset = 0;
    int bar_min = 0, bar_max = 0, bar_pos = 0;
    std::string label;
    std::string value_text;   // what the value window shows
    std::string step_text;    // what the step window shows (kind 0 only)
    bool step_control = false;
    std::vector<std::string> items;
    SliderCallback callback = nullptr;
};

extern SliderRecord sliders[kSliderRows];
// The command each row runs, by row (filled by the slider-creating window command).
extern std::string slider_command_names[kSliderRows];
// True while the sliders window is shown (from layout_sliders to clear_sliders).
extern bool sliders_window_shown;
// How many window pictures the last scroll replayed after its callback (each window once).
extern int slider_replays;

// What the scroll handling asks of the rest of the program; each may be left empty.
struct SliderHooks {
    bool (*click_pending)() = nullptr;
    bool (*file_dialog_open)() = nullptr;
    void (*reset_compile_counters)() = nullptr;
    // Terminal mode: one line per row at each layout.
    void (*print_row)(const char* line) = nullptr;
    // The sliders window shown with the rows in use (true) or hidden (false).
    void (*window_shown)(bool shown) = nullptr;
};
extern SliderHooks slider_hooks;

// The row (0 to 31), -110 when every row is used, or a failure of the list.
int create_slider(int kind, int live, int key, const char* label, SliderCallback callback, double minimum,
                  double maximum, double value, int steps, const char* list_file);
void set_slider_range(int row, int kind, double minimum, double maximum, double value);
int set_slider_by_key(int key, int kind, double minimum, double maximum, double value);
int get_slider_value(int key, double& value);
double slider_value(const SliderRecord& s);
void refresh_slider_texts(int row);
void layout_sliders();
void clear_sliders();

// A scroll message of one row: codes 0 one less, 1 one more, 2 a page less, 3 a page more,
// 4 the thumb released at position, 5 the thumb dragged to it; step_change on a kind-0 row
// multiplies (1) or divides (other) the step by 10. The row's key when nothing can run, else
// the callback's result (0 when the position did not change).
int slider_scroll(int row, int code, int position, int step_change);
// The scroll message of the row with key (the terminal's \slider direction); -111 without one.
int slider_scroll_by_key(int key, int code, int position);
// The current graphics window records without drawing (the lens redraw calls it).
void suspend_drawing();

// What the scroll handling uses as its reset_compile_counters: a moved slider starts its
// callback as a fresh top-level run of the command language (call depth 0, run depth 1). While
// a line or a procedure runs (a slider moved while it waits or pumps messages) its frames and
// depths are its own and nothing is reset.
void reset_run_counters_when_idle();

// The text of a row for terminal mode: "[sliders] KEY LABEL VALUE [STEP]" without the tag.
std::string slider_row_line(int row);

void reset_sliders_for_tests();

}  // namespace vr
