// First-order Gaussian beams (with a beam-quality factor M squared) in one principal section:
// the input beam described by two of beam radius, waist radius, waist distance and wavefront
// radius, the other two solved (two solutions where the equations allow two), the transfer to
// an output point through the paraxial system matrix, and the surface-by-surface listing, the
// envelope plot and its position readout. The beam sheet edits this state.
#pragma once
#include <cstdint>
#include <vector>

namespace vr {

// w the beam radius at the surface, w0 the waist radius, z the signed distance from the
// surface to the waist (positive when the waist lies after it), R the wavefront radius
// (positive when its centre lies after the surface). Lens units.
struct BeamState {
    double w = 0, w0 = 0, z = 0, R = 0;
};

// The four given-state bytes, for w, w0, z and R in that order: 0 not given, 1 entered last,
// 2 entered before that. Exactly two are given.
struct BeamInput {
    BeamState beam;
    double m2 = 1.0;
    std::uint8_t given[4] = {0, 1, 2, 0};
};

extern BeamInput beam_input_y, beam_input_x;
extern BeamState beam_second_y, beam_second_x;
extern BeamState beam_output, beam_output_second;
extern bool beam_section_yz;       // true: the y-z section
extern int beam_wavelength;        // 1 .. wavelength_count
extern double beam_defocus;        // beyond the output surface (and the image in the listing)
extern int beam_input_surface, beam_output_surface;
extern bool beam_two_solutions;
extern bool beam_slider_enabled;
extern bool beam_defaults_pending;  // a new lens: the next opening of the sheet loads defaults

// Waist radius and waist distance after each surface (element 0 the beam at surface 0) for the
// first and the second solution, left by the plot for its position readout. Sized for
// surfaces 0 .. image surface.
struct BeamPlotArrays {
    std::vector<double> waist_1, distance_1, waist_2, distance_2;
};
extern BeamPlotArrays beam_plot_arrays;
void free_beam_plot_arrays();

// The input set and second-solution set of the section in use.
BeamInput& beam_input();
BeamState& beam_second();

// The defaults of a new lens for both sections: a waist of radius 1 at surface 0, M squared 1,
// the first wavelength, the image as output surface.
void load_beam_defaults();

constexpr int kMsgNoBeam = -2026;          // the two given quantities admit no beam
constexpr int kMsgBeamValue = -2151;       // values: text
constexpr int kMsgBeamRange = -2152;       // values: text, int, int

// Picks the case from the given states (1 w0 and z, 2 w and R, 3 w and w0, 4 w and z, 5 w0 and R,
// 6 z and R; first match wins) and solves it; -2026 when none fits.
int select_beam_case(int* beam_case, BeamInput& input, BeamState& second);
// Solves the two missing quantities in place; the second solution of cases 3 to 5 goes to
// second (cleared first). *second_valid tells whether that root exists (degenerate roots of
// cases 4 and 5 do not). 0, -2026, or -9998 for a wavelength or M squared that is not positive
// and finite (message formatted); the input is then unchanged.
int solve_input_beam(int beam_case, BeamInput& input, BeamState& second, bool* second_valid = nullptr);
// The beam at the output surface (plus the defocus) into beam_output, and the second solution
// into beam_output_second when two_solutions. 0, -10, or -9998 as solve_input_beam.
int propagate_beam(bool two_solutions, const BeamInput& input, const BeamState& second);

// A new value v for a beam sheet cell: 501 w, 502 w0 (positive), 503 z, 504 R, 601 the
// wavelength number, 602 the defocus, 603 M squared (at least 1), 803 and 804 the input and
// output surface. 0 when taken; -9998 with the message formatted when refused (nothing
// changes); 1 for a code that takes no value.
int beam_enter_value(int code, double v);

// Solves the input beam of the section in use and sets beam_two_solutions.
int solve_current_beam();

// The beam followed surface by surface through the lens, for each solution. 0, or the failure
// of solving the input beam or of the paraxial arrays.
int list_beam();
// The beam envelope along the axis over an outline of the surfaces, into the current graphics
// window (none open: nothing drawn, 0). r1, r2: the beam radii of the two solutions at the
// first plotted surface (r2 0 with one solution). 0, -10, or a solving failure.
int plot_beam(double* r1, double* r2);
// The beam radius at an axial position (from the first plotted surface) from the waists the
// plot left; r2 0 with one solution. Always 0.
int beam_radius_at_position(double position, double* r1, double* r2);
// The plotted length along the axis: every space from the first plotted surface, the image
// surface's thickness and the defocus (the range of the position slider).
double beam_plot_length();
// The beam radius of the first (or second) solution at every surface 0 .. image surface, from
// the same forward pass as the listing.
int beam_surface_radii(bool second, std::vector<double>* radius);
// The value line of the position readout: one radius, or both with two solutions.
void beam_readout_text(double r1, double r2, char* out, int size);

}  // namespace vr
