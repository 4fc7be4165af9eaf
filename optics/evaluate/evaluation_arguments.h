// Reading and checking the argument cells of the evaluation commands. A bad value is refused
// with a message that names the argument, before anything is traced or stored.
#pragma once

namespace vr {

bool arg_present(int k);  // given on the line (not a default)
double arg_real(int k);
int arg_int(int k);

// Each returns 0 when the argument is good, else the refusal (-9998, message formatted).
int check_finite(int k, const char* name);
int check_finite_range(int first, int last, const char* const* names);
int check_int_range(int k, const char* name, int lo, int hi);
// The message of a failed set_object_point: its number, shown by the caller.
int report_object_point_result(int result);

constexpr int kMsgNotFinite = -3208;     // values: text
constexpr int kMsgOutOfRange = -3209;    // values: text, int, int

}  // namespace vr
