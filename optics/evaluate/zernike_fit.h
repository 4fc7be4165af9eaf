// Least-squares fit of the ray set's wavefront with Fringe Zernike polynomials (piston and up to
// 36 terms), for one wavelength or weighted over all, and the two spot-analysis front ends.
#pragma once

namespace vr {

constexpr int kMaxZernikeTerms = 36;

// The Fringe terms 1 .. 36 at normalised pupil point (u, v) into z[1..36] (z[0] = 1, piston).
void fringe_zernike_terms(double u, double v, double* z);
// The RMS divisor of term k (1 .. 36).
int zernike_rms_divisor(int k);
// Terms fitted for a requested count N >= 0 (0 means all).
int zernike_term_count(int N);

// The reference point of a fit: the shifts a (with the y terms), b (x), c (focus) after the
// reference kind's fit, and the reference-sphere curvature k when it is in use.
struct ZernikeReference {
    double a = 0, b = 0, c = 0;
    double k = 0;
    bool sphere = false;  // "WRSP" on and not afocal
};
// Settles the reference point for kind 10, 11, 12 or 13 at wavelength w (beyond the slots: all
// wavelengths together), from the given shifts.
ZernikeReference zernike_reference(int kind, int w, double a, double b, double c);
// Fits T terms to wavelength w: coefficients[0] piston, [1..T] the terms, [T + 1] the RMS of
// the residual. 0, or -10.
int zernike_fit_wavelength(int w, int T, const ZernikeReference& ref, double* coefficients);

int zernike_fit_command();         // 194: row 846
int zernike_fit_poly_command();    // 195: row 847
int spot_size_front_command();     // 198
int spot_analysis_front_command(); // 199

}  // namespace vr
