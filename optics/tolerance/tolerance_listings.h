// The tolerance listings: the surface tolerances (two lines per surface, defaults filled in)
// and the element tolerances (the first and last surface of each element), and the
// fixed-width number field they and the tolerance sheet print numbers in.
#pragma once

namespace vr {

constexpr int kMsgNoCompleteElement = -3413;

// Prints v in a field of width characters (one more, a leading blank, unless tight).
void tol_format_value(double v, int width, int decimals, bool tight);

// The decimals of a tolerance angle in the lens's unit (4 for degrees and radians, 2 for minutes
// and seconds), and the line that names the unit.
int tol_angle_decimals();
void tol_print_angle_unit();
// The notes under the surface tolerances: zeros and fringes, the class marks used ("*" class 2,
// "#" class 3) and the angle unit.
void tol_print_surface_notes(bool star, bool hash);

int tol_list_surface_tolerances();  // handler entry 253
int tol_list_element_tolerances();  // handler entry 255

}  // namespace vr
