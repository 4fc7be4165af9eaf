// What the paraxial trace, the Petzval sum and the system matrix read from the lens in the same
// way: the index of the medium behind a surface, reflections, the next surface the light
// reaches (skip links, non-sequential groups), the curvature of a section and the gradient-index
// media, so that the three stay consistent.
#pragma once

namespace vr {

constexpr double kParaxialTiny = 1e-40;  // magnitudes below count as 0

// a / b, with a * 1e40 for a degenerate denominator.
double paraxial_div(double a, double b);

double paraxial_surface_index(int surface, int wavelength);  // 1.0 without an index table
bool paraxial_reflects(int surface);       // a mirror or a total-internal-reflection surface
int paraxial_group_last(int first);        // last surface of the group that starts at `first`
int paraxial_follow_skips(int surface);    // the surface a chain of skip links ends at
int paraxial_next_surface(int surface);    // the next surface the light reaches
double paraxial_section_curvature(int surface, bool x_section);

// Unsigned index of the medium behind `surface`: a total-internal-reflection surface keeps the
// medium of the nearest earlier surface without it; gradient kinds 11 and 13 their index at the
// vertex (the index table when that cannot be had).
double paraxial_medium_index(int surface, int wavelength);

// The gradient-index media as optics/lens/grin_paraxial.h gives them, with the paraxial
// services' gradient index.
// Coefficient table `row` of the surface's gradient record at the wavelength (0 without one).
double paraxial_grin_coefficient(int surface, int row, int wavelength);

// The radial gradient constant of the medium behind the surface in the section, or false when
// the medium has none: the first radial coefficient, times the kind's section factor (kind 3)
// or as -0.5 n0 g^2 (kind 10); n0 is the medium's base index.
bool paraxial_radial_gradient(int surface, int wavelength, bool x_section, double n0, double* g);

// The axial gradient of the medium behind the surface over the depth d, as n0 + a z + b z^2:
// kinds 11 and 13 fitted through their index at 0, d/2 and d (n0 then taken from there; a and
// b 0 when an index cannot be had), the other axial kinds from their axial coefficients (fitted
// the same way when the cubic or quartic term is present). False when the medium has no axial
// gradient.
bool paraxial_axial_gradient(int surface, int wavelength, double d, double* n0, double* a, double* b);

// The reduced path of dz / n(z) over 0..d for n(z) = n0 + a z + b z^2; false when the gradient
// vanishes or n(d) is 0, and the caller transfers plainly.
bool paraxial_axial_path(double n0, double a, double b, double d, double* path);

// Kind of deviation a surface adds to its refraction: 0 none, 1 diffractive (a DFR or ZRR
// record of at least two coefficients), 2 holographic. The power it adds at the wavelength
// (micrometres) is given in *power.
int paraxial_grating_power(int surface, double wavelength, double* power);

// What the paraxial code needs of the neighbouring services, as a table so that tests can put
// their own in place; null means the service is not present and every call fails, which the
// paraxial code meets with its stated fallbacks. The gradient index comes from the real trace.
struct ParaxialServices {
    // Gradient index of the medium after `surface` at the axial point z behind its vertex, at
    // the 0-based wavelength; returns 0 and the index, or a nonzero failure.
    int (*grin_index_at)(int surface, int wavelength, double z, double* index) = nullptr;
    // Lens setup, run after scaling; returns 0 or its message number.
    int (*lens_setup)() = nullptr;
};
extern ParaxialServices paraxial_services;

}  // namespace vr
