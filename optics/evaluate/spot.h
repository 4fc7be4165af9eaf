// Evaluation of the ray set (spot moments, wavefront sums, pupil extents, Airy radii), the
// reference-point fits, and the spot and wavefront statistics and commands built on them.
#pragma once

namespace vr {

// ---- Evaluation ------------------------------------------------------------------------------
void evaluate_ray_set();
void clear_ray_set_sums();
// M[i][j] of wavelength w's normal equations (i 0..2, j 0..3).
double& covariance_at(int w, int i, int j);

// Reference-point shift: a pairs with the y terms, b with x, c with focus (on entry the focus
// kept by the tilt fit). Modes 0, 1 (print, tilt fit), 2 (print, tilt and focus), 3 (print,
// nothing), 10 and 13 (tilt fit, silent), 11 (tilt and focus, silent). w at or beyond the
// wavelength count of the table: all wavelengths weighted together.
void spot_reference(int mode, int w, double& a, double& b, double& c);
void fit_reference_tilt(int w, double& a, double& b, double c);
void fit_reference_tilt_focus(int w, double& a, double& b, double& c, bool report);

void print_wavelength_weight_columns();
void print_ray_count_columns();

// ---- Statistics ------------------------------------------------------------------------------
// The focus-shift factor of the image-space frame (1 when the frame is not in use and turned).
double frame_focus_scale();
void print_focus_shift(double dz);
// Best focus of mode 1 (both sections), 2 (x) or 3 (y) from the centred totals; 0 when the
// slopes do not vary (one row, a section without power).
double best_focus_shift(int mode);
void print_spot_sizes(int mode, double dz);
// RMS y and x at focus shift dz (internal units).
void spot_rms_at(double dz, double& rms_y, double& rms_x);
// P-V and RMS (waves when OPDW is on) of wavelength w's wavefront against the reference point
// (a y, b x, c focus, internal units).
void wavefront_error(int w, double a, double b, double c, double& pv, double& rms);
// Ray i's optical path difference against the reference point (a y, b x, c focus), in waves
// when OPDW is on: the value of the wavefront-point listing.
double ray_wavefront_value(int i, double a, double b, double c);
void print_wavefront_summary(int mode, int w, double ya, double xa, double fz);
void print_poly_wavefront_summary(int mode, double ya, double xa, double fz);
double strehl_ratio(int w, bool want_phase, double xa, double ya, double fz, double& norm,
                    double& phase);
void ray_position_at_focus(int kind, int i, double& x, double& y, double dz);
// A point (or, point false, a direction) of the image-space frame in the image surface's own
// coordinates; unchanged when the frame is not in use.
void image_frame_to_surface(double v[3], bool point);

// Puts the text of a generation failure into the message buffer.
void report_ray_set_failure(int e);

// ---- Commands --------------------------------------------------------------------------------
int ray_set_conditions_command();      // 134: rows 581-589
int adjust_focus_command();            // 185: row 836
int spot_diagram_command();            // 186: row 837
int spot_size_command();               // 187: row 838
int spot_report_command();             // 188: row 839
int poly_wavefront_report_command();   // 189: row 840
int spot_ray_list_command();           // 190: row 841
int print_ray_set_command();           // 200: row 852

// Focus adjustment.
int adjust_focus(int mode);
int find_best_focus(double& shift, bool wavefront, bool polychromatic);

constexpr int kMsgNoRaysAtWavelength = -2442;  // values: int
constexpr int kMsgZeroSlope = -3020;

}  // namespace vr
