// The echo of the lens data commands (the command's name in upper case and the value, so the
// output reads like the lens-file line that makes the same change), configuration notes, the
// surface range of two arguments and the plain-path test of the reference surface.
#pragma once
#include <string>

#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"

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

// An argument of the running data command that the user gave, of one scalar type (a default
// taken in its place counts as not given).
inline bool argument_given_int(int i) { return argument_given(i) && argument_type(i) == 1; }
inline bool argument_given_real(int i) { return argument_given(i) && argument_type(i) == 2; }
// Refuses with message n naming the current surface: -9998.
inline int refuse_on_current(int n) { return refuse(n, {fmt_int(lens.current_surface)}); }

constexpr int kMsgConfigurationNote = -415;
constexpr int kMsgConfigurationNumber = -416;

}  // namespace vr
