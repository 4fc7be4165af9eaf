// The one road by which text reaches the user: the pending output line, its markup (blank runs,
// tabs, tagged fields), wrapping at the width of the destination, and the flush of each line to
// its view, the log file and the numeric output history. Also the number formatting of the
// whole program.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vr {

// Destinations: 0 preview list, 1 and 2 the text windows, 3 the spreadsheet, 4 the preview text
// pane, 5 the editor window.
extern int output_window;
// The text window (1 or 2) whose lines are echoed, logged and kept in the numeric history.
extern int output_text_window;
// Set by the main loop while it runs; before that, lines reach no view.
extern bool main_loop_running;

// The output preferences, as bytes holding 0 or 1; the preferences bind their storage here.
struct OutputPreferences {
    std::uint8_t output_text = 1;
    std::uint8_t output_log = 0;
    std::uint8_t output_echo = 0;
    std::uint8_t output_page_mode = 1;
    std::uint8_t print_zero = 0;
    std::uint8_t trim_numeric_output = 0;
    std::uint8_t five_place_numeric_output = 0;
    std::uint8_t output_enabled = 1;  // the output switch, not kept in the ini file
};
extern OutputPreferences output_prefs;

// The command echo: the command line keeps its commit state here (1: a line was just
// committed and not yet echoed) and the text of the current history entry.
extern int history_commit;
extern std::string history_echo_entry;

// The output log file, opened and closed by the log preference.
extern std::FILE* output_log_file;
extern std::string output_log_name;

// What the windowing code offers the output layer. The windows module fills these in at
// start-up; without them, lines go nowhere but the log and the history.
struct OutputViewHooks {
    void (*write_text_to_view)(int view, int descriptor_length, const char* text,
                               const std::uint8_t* descriptor) = nullptr;
    int (*view_line_width)(int view) = nullptr;  // characters per line of view 0..4
    void (*write_to_editor)(const char* text, int newline) = nullptr;
    int (*refresh_output)() = nullptr;
    void (*redirect_output_to_editor)(int mode) = nullptr;
    void (*draw_graphics_text)(const char* text) = nullptr;
    void (*show_message_line)(const char* text, int kind) = nullptr;
    void (*show_box)(const char* text) = nullptr;
    // Plotter text of the current graphics window (null: the plotter-text row records nothing);
    // graphics text at the current point goes through draw_graphics_text.
    void (*plot_text)(const char* text) = nullptr;
    // Whether window entry 5 (the editor) is shown; the message line falls back to entry 0 when not.
    bool (*message_window_visible)(int entry) = nullptr;
};
extern OutputViewHooks output_hooks;

constexpr int kLineCapacity = 128;
constexpr int kDescriptorCapacity = 240;
constexpr int kFieldMarkupLimit = 60;
constexpr int kFormatBufferSize = 4096;

struct OutputLine {
    int owner = 1;
    int capacity = kLineCapacity;
    int length = 0;
    char text[kLineCapacity + 1] = {};
    int field_state = 0;  // 0 none, 1 a field is open, -1 an unmarked stretch is open
    int descriptor_length = 0;
    std::uint8_t descriptor[kDescriptorCapacity] = {};
};
extern OutputLine output_line_state;

// Field kinds written by the output layer.
constexpr int kFieldLabel = 0x2000;
constexpr int kFieldMarkedLabel = 0x3000;
constexpr int kFieldMarkupPositive = 0x4000;
constexpr int kFieldMarkupNegative = 0x4001;
constexpr int kFieldMarkupHash = 0x4002;
constexpr int kFieldCommandTable = 0x8000;

void output_text(const char* text);
void output_line(const char* text);
void output_newline();
void output_spaces(int n);
void output_int(int n);
void output_real(double x);
void output_real_formatted(double x, int mode, int kind, int record);
void output_history_add_value(double x);
const char* format_real(double x, int mode, int kind);
void output_field_tag(int kind, int ident);
void output_field_tag_col(int kind, int row, int column);
void output_label_text(int kind, int row, int column, int marked, const char* text);
void print_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vprint_format(const char* format, std::va_list ap);
void gfx_print_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_padded(const char* text, int width, int right);
int print_file(const char* name, int to_editor);
void output_select_window();
void output_flush_line();
int text_window_width(int view);
const char* parse_int(const char* text, int* value);

// Writes already formatted text into the output with (1) or without (0) markup.
void output_write(const char* text, int markup);

// Back to the state at program start (for tests).
void output_reset_for_tests();

}  // namespace vr
