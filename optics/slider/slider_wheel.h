// The slider wheel: up to 32 sliders, each holding one lens quantity (an item of the optimizer's
// numbering), the set-up that says what the display shows, the slider-set files that keep a
// set-up between sessions, and the display itself: the slider rows, the lens drawing that
// follows every move and the companion analysis beside it.
#pragma once
#include <string>

#include "optics/optimize/opt_tables.h"

namespace vr {

struct SheetEvent;

// A slider has the variable layout, so that lens_item_get and lens_item_set serve it directly:
// value is the lens quantity, minimum the half range of the slider (0: the default), increment
// the work field of the default half range.
using SliderSlot = OptVariable;

constexpr int kSliderSlots = 32;
constexpr int kSliderKeyBase = 100;
constexpr int kSliderLabelLength = 63;

constexpr int kMsgSliderNoItem = -2389;
constexpr int kMsgSliderConfigLabel = -2407;
constexpr int kMsgSliderSaveOpen = -2408;     // values: text (the path)
constexpr int kMsgSliderLoadOpen = -2411;     // values: text (the path)
constexpr int kMsgSliderFieldFraction = -2311;  // values: text
constexpr int kMsgSliderFileLine = -3980;     // values: text (the file), int (the line), text (what)
constexpr int kMsgSliderFileRefused = -3981;  // values: text (the name), text (why)
constexpr int kMsgSliderCallbackOff = -3982;

// The half range lives in the second number of the layout.
inline double& slider_half_range(SliderSlot& s) { return s.maximum; }

// The set-up (one per program).
struct SliderSetup {
    SliderSlot slots[kSliderSlots];
    std::string labels[kSliderSlots];
    int count = 2;
    int display_mode = 11;
    int track_drag = 1;
    int all_fields = 0;
    double plot_scale = 0;
    double field_fraction = 0;
    int callback_enabled = 0;
    int callback_number = 0;
    std::string file_name;
    std::string lens_file = " ";
    // Display state.
    int decentered = 0;
    double working_scale = 0;
    double config_scales[64] = {};
};
extern SliderSetup slider_setup;

// What the display runs: its command texts go through run_command (execute_command_string
// when empty), so that a test can record them.
struct SliderWheelHooks {
    int (*run_command)(const char* text) = nullptr;
};
extern SliderWheelHooks slider_wheel_hooks;

// A free slot: numbers 0, no item, name and label "?".
void sw_clear_slot(int i);
// Name and label of a slot from its item (the sub-index of an indexed item written into both).
void sw_name_slot(int i);

// The file of a slider-set name: <private>/bin/vrw/NAME, ".vrw" added when the name has no '.',
// '\' read as '/'. Empty when the name is empty or climbs out of the folder with "..".
std::string sw_file_path(const std::string& name, const std::string& private_directory);

// The file text of the current set-up (CR LF line ends).
std::string sw_file_text();
// Reads a slider-set file's text into setup, every line checked against the present lens (the
// count 0 to 32, surfaces 0 to the image, configurations 0 or more, known item codes, valid
// sub-indices). On a fault setup is left as it was, line is the 1-based line at fault and what
// names the fault; true when the text was taken.
bool sw_parse_file(const std::string& text, SliderSetup& setup, int& line, std::string& what);

// 0, or -9998 with the message formatted.
int sw_save_file(const char* name);
// Kind 4 asks for the name, kind 5 takes it. 0, -9998 or the failure of the question.
int sw_load_file(int kind, const char* name);
// Handler 225: argument 1 the file name.
int sw_open_from_file();

// The set-up sheet (handler 224): the display mode, the slots and the slider-set file.
int sw_open_setup_sheet();
int sw_setup_sheet_callback(SheetEvent& event);
void sw_setup_sheet_layout();
void sw_setup_sheet_row(int i);
// Chooses the item of slot: kind 4 asks from the items valid on the slot's surface, kind 5 matches
// text against them. A code above 1000 is item * 1000 + sub-index. 0 (also when the user kept
// the slot because the item is an optimization variable), -2402, -2403, -2404 or the cancel.
int sw_set_slider_item(int slot, const char* label, int kind, const char* text);

int sw_open_window();
int sw_slider_callback(int row, int key, double value);
int sw_draw_companion_plot(bool automatic);

void reset_slider_wheel_for_tests();
void reset_slider_setup_sheet_for_tests();

}  // namespace vr
