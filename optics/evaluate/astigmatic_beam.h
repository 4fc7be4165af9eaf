// A general astigmatic Gaussian beam carried along the reference ray of the current object
// point: eight neighbour rays traced with the reference ray give, at every surface, the 4 x 4
// first-order transfer matrix from the start by central differences, and that matrix carries
// the beam's complex curvature matrix Q (real part the wavefront curvature, imaginary part the
// beam size). The command lists the footprint radii, the wavefront radii and the waists
// surface by surface, through tilted and decentred lenses.
#pragma once
#include <complex>
#include <vector>

#include "optics/trace/ray_record.h"

namespace vr {

using Complex = std::complex<double>;

// The beam at one plane in its local frame: the diagonal elements of Q (in the +-45 degree form
// the two eigenvalues), T = 2 q_xy / (q_yy - q_xx) (+1e10 and -1e10 mark the +-45 degree form),
// the difference of the eigenvalues, and the full matrix it came from.
struct BeamCurvatureState {
    Complex first, second, T, difference;
    Complex q_xx, q_yy, q_xy;
    double index = 1.0;  // of the medium Q is divided by
};

// What one surface's row shows (y-direction values first, as listed).
struct AstigmaticBeamRow {
    int surface = 0;
    double radius_y = 0, radius_x = 0, angle = 0;        // footprint
    double wavefront_y = 0, wavefront_x = 0, wavefront_angle = 0;
    double waist_y = 0, waist_x = 0, distance_y = 0, distance_x = 0;  // waist radius -1: none
    bool transferred = true;  // false: no transfer reached the surface, the previous beam kept
    Complex T;                // of the section state
};

// The working state of one run.
struct AstigmaticBeamRun {
    // Start matrix: q_xx, q_yy, T and the eigenvalue difference of the +-45 degree form.
    Complex start_xx, start_yy, start_T, start_difference, start_xy;
    double n0 = 1.0;         // object-space index at the reference wavelength
    double lambda_um = 0.0;  // reference wavelength
    double m2 = 1.0;
    BeamCurvatureState footprint, section;
    double matrix[4][4] = {};          // start to the current surface, local frame
    double previous_footprint[4][4] = {};
    double previous_section[4][4] = {};
    // Start data of the neighbour rays.
    double object_point[3] = {};
    double reference_direction[3] = {};
    double start_frame[3][3] = {};  // rows: the two transverse axes and the reference direction
    double position_step = 0.0, direction_step = 0.0;
    // Every surface the run reached, listed or not.
    std::vector<AstigmaticBeamRow> rows;
};
extern AstigmaticBeamRun beam_run;

// The start matrix and both states from the input of the command (radii and wavefront radii
// along the first and second principal direction, the orientation in degrees). w1_out .. z2_out
// the start waists. For an object at infinity the input describes the beam at surface 1 and is
// carried back by start_distance to the temporary object point.
int init_beam_curvature(double w1, double R1, double w2, double R2, double theta_degrees, double m2,
                        double* waist1, double* distance1, double* waist2, double* distance2,
                        bool object_at_infinity, double start_distance);
// Q at the current surface from beam_run.matrix (mode 0 footprint, 1 section; n the index
// behind the surface). 0, or 1 when neither the whole transfer nor the step from the previous
// surface has an invertible B block: the state then keeps its previous values.
int propagate_beam_curvature(int mode, double n, BeamCurvatureState* out);
// Principal footprint radii (along the x- and y-direction of the printed angle) and the angle.
int beam_size_at_surface(double n, double* radius_x, double* radius_y, double* angle);
// Principal wavefront radii, their angle and the waists (radius -1: no waist, the real and
// imaginary parts of Q have different principal axes). The propagation's result.
int beam_wavefront_at_surface(double n, double* wavefront_x, double* wavefront_y, double* angle,
                              double* waist_x, double* distance_x, double* waist_y, double* distance_y);

// The neighbour rays: index 0 the reference beam ray (first), then 1, 2, 3, 4, -1, -2, -3, -4.
int start_beam_ray(RayRecord& ray, int index);
// beam_run.matrix from the ten rays at one surface (reference, +1..+4, -1..-4), in the frame of
// the surface normal (mode 0) or of the reference direction (mode 1). A reference ray grazing
// the normal is marked failed (error 1).
int beam_transfer_matrix(int mode, double n, RayRecord& reference, const RayRecord* const plus[4],
                         const RayRecord* const minus[4]);

// Handler: the astigmatic beam listing.
int astigmatic_beam_command();

constexpr int kMsgBeamRadiusZero = -2082;
constexpr int kMsgNoTransfer = -2153;

}  // namespace vr
