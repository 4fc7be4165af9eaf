// Paraxial rays through a gradient-index medium: the radial and axial gradients a gradient
// record gives the medium behind its surface, and the transfer of a ray's height and slope
// through it. Lens setup's paraxial trace and the paraxial trace of the listings, the constants
// and the system matrix all take them from here, so that the two traces stay the same.
#pragma once

namespace vr {

// The gradient index on the axis z behind the vertex of surface (0-based wavelength); 0 and
// the index, or a failure. Null counts as failing.
using GrinIndexAt = int (*)(int surface, int wavelength, double z, double* index);

// Coefficient table `row` of the surface's gradient record at the wavelength (0 without one).
double grin_coefficient(int surface, int row, int wavelength);

// The radial gradient constant of the medium behind the surface in the section, or false when
// the medium has none: the first radial coefficient, times the kind's section factor (kind 3)
// or as -0.5 n0 g^2 (kind 10); n0 is the medium's base index.
bool grin_radial_constant(int surface, int wavelength, bool x_section, double n0, double* g);

// The axial gradient of the medium behind the surface over the depth d, as n0 + a z + b z^2:
// kinds 11 and 13 fitted through their index at 0, d/2 and d (n0 then taken from there; a and
// b 0 when an index cannot be had), the other axial kinds from their axial coefficients
// (fitted the same way when the cubic or quartic term is present). False when the medium has
// no axial gradient.
bool grin_axial_profile(int surface, int wavelength, double d, GrinIndexAt index_at, double* n0, double* a,
                        double* b);

// The reduced path of dz / n(z) over 0..d for n(z) = n0 + a z + b z^2; false when the gradient
// vanishes or n(d) is 0, and the ray is transferred plainly.
bool grin_reduced_path(double n0, double a, double b, double d, double* path);

enum : int {
    kGrinNoRecord = 0,  // no gradient of these kinds: a remembered medium may go on
    kGrinPlain = 1,     // a gradient record whose gradient vanishes: a plain transfer
    kGrinRadial = 2,
    kGrinAxial = 3,
};

// What a medium does to paraxial rays in one section over one distance.
struct GrinParaxialMedium {
    int kind = kGrinNoRecord;
    double g = 0, k = 0;          // radial: the constant and sqrt(2 |g / n0|)
    double n0 = 0, a = 0, b = 0;  // axial: n(z) = n0 + a z + b z^2
    double path = 0, end_index = 0;  // axial: the reduced path and n(d)
};

GrinParaxialMedium grin_radial_medium(double g, double n0);
GrinParaxialMedium grin_axial_medium(double n0, double a, double b, double d);
// The medium behind the surface over the distance d (n0 its unsigned base index).
GrinParaxialMedium grin_paraxial_medium(int surface, int wavelength, bool x_section, double n0, double d,
                                        GrinIndexAt index_at);

// Moves a ray of height h and slope u through the medium over the distance d.
void grin_paraxial_transfer(const GrinParaxialMedium& m, double d, double& h, double& u);

}  // namespace vr
