// What the beam listing and plot share with the beam computations.
#pragma once
#include "optics/evaluate/gaussian_beam.h"

namespace vr {

// The index behind surface s at the beam wavelength (the image surface: the one before it),
// 1.0 without an index table.
double beam_index(int s);
bool beam_object_at_infinity();
// lambda * M squared in lens units; -9998 (message formatted) for a wavelength number out of
// range or a wavelength or M squared that is not positive and finite.
int beam_reduced_wavelength(double m2, double* lambda0);
double paraxial_div_or_zero(double a, double b);

// The beam (w0, z) carried forward through the reduced matrix (h1 h2; w1 w2), from a medium
// of index n_in to one of n_out; the beam radius and wavefront radius follow from the result.
void beam_after_matrix(const BeamState& s, double lambda0, double n_in, double n_out, double h1, double h2,
                       double w1, double w2, BeamState* out);
// The same beam carried backward through the matrix (its inverse applied).
void beam_before_matrix(const BeamState& s, double lambda0, double n_in, double n_out, double h1, double h2,
                        double w1, double w2, BeamState* out);

}  // namespace vr
