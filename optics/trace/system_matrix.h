// The first-order (ABCD) transfer of any run of surfaces, in either principal section and at
// any wavelength, built from three per-surface arrays: the signed index after each surface, its
// power and the reduced thickness of the space behind it.
#pragma once

namespace vr {

struct ParaxialArrays {
    double* index = nullptr;              // signed: negative after an odd number of reflections
    double* power = nullptr;              // power of the surface in the requested section
    double* reduced_thickness = nullptr;  // integral of dz / n to the next surface reached
    int size = 0;                         // elements of each array
};

extern ParaxialArrays paraxial_arrays;

enum : int { kSectionX = 0, kSectionY = 1 };

// Fills the arrays for surfaces 0 .. image - 1 (allocated on first use with Max_surfaces
// elements, grown if the lens needs more); returns 0 or -10 when an array cannot be had.
// section: 1 = y-z, 0 = x-z. wavelength: 0-based.
int compute_paraxial_arrays(int section, int wavelength);

// The transfer of two rays (h = 1, w = 0 and h = 0, w = 1) from surface `first` before its
// refraction to surface `last` after it: heights h1, h2 and reduced angles w1, w2. w1 is the
// power term, h1 and w2 the diagonal. Returns the result of compute_paraxial_arrays.
int paraxial_system_matrix(int section, int wavelength, int first, int last, double* h1, double* h2,
                           double* w1, double* w2);

// Frees the arrays (the paraxial setup sheet closes, the paraxial setup listing is done).
void free_paraxial_arrays();

}  // namespace vr
