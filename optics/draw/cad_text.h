// The number texts of the CAD export files: integers in decimal and reals in the one real format
// both export files use (a blank for non-negative values, fixed notation from 1e-3 to 1e4,
// otherwise a mantissa with up to twelve decimals and a two-digit exponent).
#pragma once
#include <string>

namespace vr {

// Writes the digits of value into buffer from position p (counted from 1), ends the text there
// and returns the terminator's position.
int cad_int_to_text(long value, char* buffer, int p);
// Adds half a unit of the n-th decimal (0 <= n <= 18); any other n leaves the value.
double cad_round_half_digit(double value, int n);
// The real text (at most 20 characters and the terminator) into buffer.
void cad_real_to_text(double value, char* buffer);
std::string cad_real_text(double value);

}  // namespace vr
