// The echo of the lens data commands (the command's name in upper case and the value, so the
// output reads like the lens-file line that makes the same change), configuration notes, the
// surface range of two arguments and the plain-path test of the reference surface.
#pragma once
#include <string>

namespace vr {

void append_number(std::string& text, double value);
void echo_command_name(const char* format, int row);
void echo_real_value(const char* format, int row, double value);
void echo_int_value(const char* format, int row, int n);
void put_real(double value);
void put_real_line(double value);
void note_current_configuration();
void note_configuration_number(int n);

// One argument of the running command as the range reader sees it.
struct RangeArgument {
    bool given;
    bool is_integer;
    long value;
};
// The surface range of two arguments: both given integers, the first 0 means the whole lens,
// else first .. max(first, second); anything else is the whole lens. The result is kept
// inside the lens so that it can index the surface table.
void surface_range_arguments(const RangeArgument& i, const RangeArgument& j, int* first, int* last);

// 1 when the reference surface is 2 or more and no surface before it is a rod end or a member
// of a non-sequential group.
int reference_path_is_plain();

// ---- The running data command's arguments (0-based positions of arg_vector) ----
// Given: the position exists and the user gave it (no default was taken in its place).
bool data_arg_given(int i);
bool data_arg_is_int(int i);   // given, and an integer scalar
bool data_arg_is_real(int i);  // given, and a real scalar
bool data_arg_is_text(int i);  // given, and a text
int data_arg_int(int i);       // 0 when not an integer
double data_arg_real(int i);   // an integer reads as its value; 0 when neither
// The text of a text argument cut at its room, or "" when there is none.
std::string data_arg_text(int i);

// The frame of one data-command row. While a lens editor sheet drives the commands (quiet
// mode), text output is off during the row, and afterwards output is switched on again and
// lens setup runs; a setup failure is formatted with the failing surface and -9998 returned.
// Outside the sheet the row's own result is handed back and lens setup is left to whoever
// started the command.
void begin_data_row();
int end_data_row(int result);

// Formats message n with the current surface into the shared message buffer: -9998.
int refuse_on_surface(int n);

constexpr int kMsgConfigurationNote = -415;
constexpr int kMsgConfigurationNumber = -416;

}  // namespace vr
