// Setters of the basic surface items (curvature, thickness, conic, aperture, glass and the four
// even-order aspheric coefficients). Every command, sheet and reader changes these items only
// through them, so that the solve, pickup and glass-cache fields stay consistent. None of them
// runs lens setup; the caller does afterwards.
#pragma once

namespace vr {

// kind 0, 6 or 7 also stores the curvature; a kind other than 0 also stores the solve value.
void set_curvature(int surface, int kind, int source, double solve_value, double curvature);
// kind 0 or 8 also stores the thickness; a kind other than 0 the solve value; kind 9 (ET) the
// second solve value too.
void set_thickness(int surface, int kind, int source1, int source2, double solve_value,
                   double solve_value2, double thickness);
// A curvature pickup carries the conic too, so it is dropped first.
void set_conic_constant(int surface, double value);
void set_aperture(int surface, int kind, int source, double radius);
// Orders 4, 6, 8 and 10 of the standard asphere (made with six coefficients when missing).
int set_asphere_coefficient(int surface, int order, double value);  // 0 or the creation failure

// Sets the surface's medium. Table (kind 0) and model (kind 3) glasses get a glass-cache entry
// of their name whose values come from the running command: the value of wavelength i is its
// argument i + 3 (the first two are the model switch and the glass text); a model glass without
// those values asks for them. Returns 0, -503, or -9998 with the message formatted (-702 the
// glass is an optimization variable, -647 the glass cache cannot grow).
int set_glass(int surface, int kind, const char* name, int source);

// First argument position of the per-wavelength values of set_glass, 0-based.
constexpr int kGlassValueArgument = 2;
// Values a command line can carry after the model switch and the glass text.
constexpr int kGlassValueLimit = 22;

constexpr int kMsgGlassVariable = -702;
constexpr int kMsgGlassCacheFull = -647;
// Argument records of the model glass questions: the index, the V-number, and the V-number of a
// lens with two wavelengths.
constexpr int kArgModelIndex = 871;
constexpr int kArgModelDispersion = 875;
constexpr int kArgModelDispersionTwo = 876;

}  // namespace vr
