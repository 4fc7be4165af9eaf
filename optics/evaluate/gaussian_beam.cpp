// The Gaussian beam state, the solving of the input beam from two given quantities and its
// first-order transfer to the output point.
#include "optics/evaluate/gaussian_beam.h"

#include <cmath>

#include "framework/command/error_reporting.h"
#include "optics/evaluate/gaussian_beam_internal.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/system_matrix.h"

namespace vr {

// Solves a Gaussian beam at an input surface from two known quantities and carries its waist
// through the lens to an output surface. beam_enter_value or load_beam_defaults fill the globals
// below, solve_current_beam completes the input of the section in use in place, and propagate_beam
// turns a solved input into beam_output. Solving has to come first, because the transfer reads w0
// and z whether or not they were entered. Wavelength, defocus and surface numbers are shared by
// both sections, while M squared and the four quantities are kept per section.
BeamInput beam_input_y, beam_input_x;
BeamState beam_second_y, beam_second_x;
BeamState beam_output, beam_output_second;
bool beam_section_yz = true;
int beam_wavelength = 1;
double beam_defocus = 0;
int beam_input_surface = 0, beam_output_surface = 0;
bool beam_two_solutions = false;
bool beam_slider_enabled = true;
bool beam_defaults_pending = true;
BeamPlotArrays beam_plot_arrays;

namespace {

constexpr double kTiny = 1e-40;
constexpr double kPi = 3.14159265358979323846;
constexpr double kFourOverPiSquared = 0.4052847345693511;
constexpr double kOneOverPiSquared = 0.10132118364233778;

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

int refuse(const char* what)
{
    format_message_string(kMsgBeamValue, {fmt_text(what)});
    return kShownMessage;
}

int refuse_range(const char* what, int lo, int hi)
{
    format_message_string(kMsgBeamRange, {fmt_text(what), fmt_int(lo), fmt_int(hi)});
    return kShownMessage;
}

// Wavefront radius and beam radius of a beam of waist w0 at distance z from its waist, with
// the reduced wavelength lambda (lens units, over the index).
void radius_and_curvature(double w0, double z, double lambda, double* w, double* R)
{
    // t is the Rayleigh range over z. It stays 0 at the waist, where R = 0 stands for a plane
    // wavefront and w equals w0. With w0 = 1, lambda = pi and z = 1, t is 1, R is 2 and w is the
    // square root of 2.
    double t = 0;
    *R = 0;
    if (std::fabs(z) >= kTiny) {
        t = kPi * w0 * w0 / (lambda * z);
        *R = (t * t + 1.0) * z;
    }
    *w = std::fabs(t) <= kTiny ? w0 : std::sqrt((1.0 / (t * t) + 1.0) * w0 * w0);
}

bool all_finite(const BeamState& b)
{
    return std::isfinite(b.w) && std::isfinite(b.w0) && std::isfinite(b.z) && std::isfinite(b.R);
}

}  // namespace


double beam_index(int s)
{
    const int image = lens.image_surface;
    // The upper clamp runs before the lower one, so an image surface of 0, which yields -1 here,
    // still ends at surface 0.
    if (s >= image) s = image - 1;
    if (s < 0) s = 0;
    const SurfaceRecord& r = surface_table[s];
    const int w = beam_wavelength - 1;
    if (!r.index_table || w < 0 || w >= lens.wavelength_count) return 1.0;
    return r.index_table[w];
}

// Either sign counts. propagate_beam leaves the object space out of the matrix when this holds.
bool beam_object_at_infinity() { return std::fabs(surface_table[0].thickness) > 9.9e7; }

int beam_reduced_wavelength(double m2, double* lambda0)
{
    if (beam_wavelength < 1 || beam_wavelength > lens.wavelength_count || !lens.wavelength_table)
        return refuse_range("beam wavelength number", 1, lens.wavelength_count);
    const double lambda = lens.wavelength_table[beam_wavelength - 1].wavelength;
    if (!positive_finite(lambda)) return refuse("wavelength");
    if (!positive_finite(m2)) return refuse("M squared");
    // M squared scales the wavelength, so the formulas of an ideal beam serve unchanged for a real
    // one. The index is not included; callers divide by it themselves.
    const double units = positive_finite(lens.lens_units) ? lens.lens_units : 1.0;
    *lambda0 = lambda * m2 * 0.001 / units;
    // Valid factors can still overflow, or underflow to 0, in the product, and later code divides
    // by it.
    if (!positive_finite(*lambda0)) return refuse("wavelength");
    return 0;
}

BeamInput& beam_input() { return beam_section_yz ? beam_input_y : beam_input_x; }
BeamState& beam_second() { return beam_section_yz ? beam_second_y : beam_second_x; }

void free_beam_plot_arrays() { beam_plot_arrays = BeamPlotArrays{}; }

void load_beam_defaults()
{
    // The given states mark w0 as entered last and z before it, which selects case 1. w and R stay
    // 0 until the beam is solved.
    for (BeamInput* in : {&beam_input_y, &beam_input_x}) *in = BeamInput{{0.0, 1.0, 0.0, 0.0}, 1.0, {0, 1, 2, 0}};
    beam_wavelength = 1;
    beam_defocus = 0;
    beam_section_yz = true;
    beam_slider_enabled = true;
    beam_input_surface = 0;
    // Read from the current lens, so a new lens must be in place before this call.
    beam_output_surface = lens.image_surface;
    beam_defaults_pending = false;
}

int select_beam_case(int* beam_case, BeamInput& input, BeamState& second)
{
    // Only zero or non-zero matters here; the order of entry is used by beam_enter_value to decide
    // which quantity to drop.
    const std::uint8_t* g = input.given;
    const bool w = g[0] != 0, w0 = g[1] != 0, z = g[2] != 0, R = g[3] != 0;
    int c = 0;
    if (w0 && z) c = 1;
    else if (w && R) c = 2;
    else if (w && w0) c = 3;
    else if (w && z) c = 4;
    else if (w0 && R) c = 5;
    else if (z && R) c = 6;
    *beam_case = c;
    if (c == 0) return kMsgNoBeam;
    return solve_input_beam(c, input, second);
}

int solve_input_beam(int beam_case, BeamInput& input, BeamState& second, bool* second_valid)
{
    double lambda0 = 0;
    if (int rc = beam_reduced_wavelength(input.m2, &lambda0)) return rc;
    int b = beam_input_surface;
    if (b > lens.image_surface - 1) b = lens.image_surface - 1;
    if (b < 0) b = 0;
    const double n = beam_index(b);
    // A negative index passes. Its sign vanishes where l1 is squared, but in case 3 it sets the
    // sign of the first z.
    if (!positive_finite(std::fabs(n))) return refuse("index at the input surface");
    const double l1 = lambda0 / n;
    // Work is done on copies, so an early return leaves both beams of the caller as they were, and
    // cases 1, 2 and 6 hand back a zero second beam.
    BeamState in = input.beam, two{};
    bool has_second = beam_case >= 3 && beam_case <= 5;
    switch (beam_case) {
    case 1: {
        if (in.w0 == 0) return kMsgNoBeam;
        // t is z over the Rayleigh range, the inverse of the ratio in radius_and_curvature.
        const double t = l1 * in.z / (kPi * in.w0 * in.w0);
        in.w = in.w0 * std::sqrt(t * t + 1.0);
        in.R = std::fabs(in.z) > kTiny ? in.z * (1.0 / (t * t) + 1.0) : 0.0;
        break;
    }
    case 2: {
        if (in.w == 0) return kMsgNoBeam;
        // The inverse of case 1: with l1 = pi, w squared 2 and R = 2, t is 1, so z is 1 and w0 is
        // 1. R = 0 means a plane wavefront, which puts the waist at the surface.
        const double t = l1 * in.R / (kPi * in.w * in.w);
        in.z = in.R / (t * t + 1.0);
        in.w0 = std::fabs(in.R) > kTiny ? in.w / std::sqrt(1.0 / (t * t) + 1.0) : in.w;
        break;
    }
    case 3: {
        // A beam is nowhere narrower than its waist. The negated test refuses NaN as well.
        if (!(std::fabs(in.w0) <= std::fabs(in.w))) return kMsgNoBeam;
        two.w = in.w;
        two.w0 = in.w0;
        // The waist may lie on either side of the surface, hence the two signs. With l1 = pi, w =
        // 5 and w0 = 3, z is 12 and -12, and R is 18.75 and -18.75.
        in.z = (kPi * in.w0 / l1) * std::sqrt(in.w * in.w - in.w0 * in.w0);
        two.z = -in.z;
        if (std::fabs(in.z) > kTiny) {
            const double t = kPi * in.w0 * in.w0 / (l1 * in.z);
            in.R = (t * t + 1.0) * in.z;
            two.R = -in.R;
        } else {
            in.R = two.R = 0;
        }
        break;
    }
    case 4: {
        const double w2 = in.w * in.w;
        // Discriminant of the quadratic in w0 squared; it is negative when the waist is too far
        // away for this beam radius. With w squared 5 and l1 * z / pi = 2 it is 25 - 16 = 9, so w0
        // is 2 for the first solution and 1 for the second.
        const double delta = w2 * w2 - kFourOverPiSquared * l1 * l1 * in.z * in.z;
        if (in.w == 0 || !(delta >= 0)) return kMsgNoBeam;
        const double s = std::sqrt(delta);
        in.w0 = std::sqrt((s + w2) / 2.0);
        two.w = in.w;
        two.z = in.z;
        // At z = 0 the smaller root shrinks to a waist of 0, which is no beam, so only the first
        // solution counts.
        if (w2 - s > kTiny) {
            two.w0 = std::sqrt((w2 - s) / 2.0);
        } else {
            two.w0 = 0;
            has_second = false;
        }
        if (std::fabs(in.z) > kTiny) {
            const double t1 = kPi * in.w0 * in.w0 / (l1 * in.z);
            const double t2 = kPi * two.w0 * two.w0 / (l1 * in.z);
            in.R = (t1 * t1 + 1.0) * in.z;
            two.R = (t2 * t2 + 1.0) * in.z;
        } else {
            in.R = two.R = 0;
        }
        break;
    }
    case 5: {
        if (in.w0 == 0) return kMsgNoBeam;
        two.w0 = in.w0;
        two.R = in.R;
        if (in.R == 0) {
            in.w = two.w = in.w0;
        } else {
            const double t = kPi * in.w0 / (l1 * in.R);
            // d is negative when R is shorter than twice the Rayleigh range, which no beam of this
            // waist reaches. With w0 = 1, l1 = pi and R = 2.5, d is 0.36 and w squared is 5 or
            // 1.25; the waist distances below become 2 and 0.5.
            const double d = 1.0 - 4.0 * (t * in.w0) * (t * in.w0);
            if (!(d >= 0)) return kMsgNoBeam;
            const double s = std::sqrt(d), k = 2.0 * t * t;
            in.w = std::sqrt((1.0 + s) / k);
            // For a very long R, s rounds to 1 and the smaller root is lost, so the second
            // solution is dropped.
            if ((1.0 - s) / k > kTiny) {
                two.w = std::sqrt((1.0 - s) / k);
            } else {
                two.w = 0;
                has_second = false;
            }
        }
        if (std::fabs(in.R) <= kTiny) {
            in.z = two.z = 0;
        } else {
            const double T1 = l1 * in.R / (kPi * in.w * in.w);
            in.z = in.R / (T1 * T1 + 1.0);
            if (two.w > kTiny) {
                const double T2 = l1 * in.R / (kPi * two.w * two.w);
                two.z = in.R / (T2 * T2 + 1.0);
            } else {
                two.z = 0;
            }
        }
        break;
    }
    case 6: {
        // R - z is the Rayleigh range squared over z, so R must have the sign of z and be longer.
        // Two zeros are refused too, since they leave w0 undetermined.
        if (!((in.R - in.z) * in.z > 0)) return kMsgNoBeam;
        in.w0 = std::pow(kOneOverPiSquared * l1 * l1 * (in.R - in.z) * in.z, 0.25);
        if (!(in.w0 > kTiny)) return kMsgNoBeam;
        const double T = l1 * in.z / (kPi * in.w0 * in.w0);
        in.w = std::sqrt((T * T + 1.0) * in.w0 * in.w0);
        break;
    }
    default: return kMsgNoBeam;
    }
    // Quantities beyond the range of reals admit no beam either; nothing is stored then.
    if (!all_finite(in) || !all_finite(two)) return kMsgNoBeam;
    input.beam = in;
    second = two;
    // Written only on success; a failed solve leaves the caller's flag alone.
    if (second_valid) *second_valid = has_second;
    return 0;
}

int solve_current_beam()
{
    int c = 0;
    bool valid = false;
    BeamInput& in = beam_input();
    if (int rc = select_beam_case(&c, in, beam_second())) return rc;
    // The case is known now; solving once more tells whether its second root exists.
    if (int rc = solve_input_beam(c, in, beam_second(), &valid)) return rc;
    beam_two_solutions = c >= 3 && c <= 5 && valid;
    return 0;
}

int propagate_beam(bool two_solutions, const BeamInput& input, const BeamState& second)
{
    // Cleared first, so a single solution or a failure leaves no second beam from an earlier call.
    beam_output_second = BeamState{};
    double lambda0 = 0;
    if (int rc = beam_reduced_wavelength(input.m2, &lambda0)) return rc;
    const int I = lens.image_surface;
    const auto clamp = [I](int s) { return s < 0 ? 0 : s > I ? I : s; };
    const int b = clamp(beam_input_surface), c = clamp(beam_output_surface);
    const double d = beam_defocus;
    const int section = beam_section_yz ? kSectionY : kSectionX;
    const int wl = beam_wavelength - 1;
    const double T = surface_table[0].thickness;
    const double nb = beam_index(b), nc = beam_index(c);
    double h1 = 1, h2 = 0, w1 = 0, w2 = 1;
    double H1, H2, W2;
    bool forward = c >= b;
    if (forward) {
        if (int rc = paraxial_system_matrix(section, wl, b + 1, c == I ? I - 1 : c, &h1, &h2, &w1, &w2)) return rc;
        const double* P = paraxial_arrays.index;
        const double* tau = paraxial_arrays.reduced_thickness;
        // l is the reduced distance from the last surface in the matrix to the output point. For
        // the image it includes the last space, because the matrix stops at I - 1.
        double l = c == I ? paraxial_div_or_zero(d, P[I - 1]) + (b < I ? tau[I - 1] : 0.0)
                          : paraxial_div_or_zero(d, P[c]);
        double t = 0;
        // t is the reduced space behind the input surface, which the matrix from b + 1 does not
        // cover. It is 0 when input and output coincide, and for a non-zero b of I - 1, where l
        // already holds that space.
        if (b == 0) t = beam_object_at_infinity() || c == 0 ? 0.0 : T / beam_index(0);
        else if (b < I - 1) t = b == c ? 0.0 : tau[b];
        // Joins t on the input side and l on the output side to the matrix. W2 comes first because
        // H2 uses it; w1 is unaffected by either space.
        W2 = w2 - t * w1;
        H2 = h2 - t * h1 - l * W2;
        H1 = h1 - l * w1;
    } else {
        if (int rc = paraxial_system_matrix(section, wl, c + 1, b == I ? I - 1 : b, &h1, &h2, &w1, &w2)) return rc;
        const double* P = paraxial_arrays.index;
        const double* tau = paraxial_arrays.reduced_thickness;
        double l;
        // Running backward, the matrix starts at c + 1 and l is the space from the output point to
        // it. A positive defocus moves that point towards c + 1 and so shortens l.
        if (c == 0) l = beam_object_at_infinity() ? -d / beam_index(0) : (T - d) / beam_index(0);
        else if (c == I - 1) l = -paraxial_div_or_zero(d, P[c]);
        else l = tau[c] - paraxial_div_or_zero(d, P[c]);
        const double tb = b == I ? tau[I - 1] : 0.0;
        W2 = w2 - l * w1;
        H2 = h2 - l * h1 - tb * W2;
        H1 = h1 - tb * w1;
    }
    // Both directions use a matrix that runs from the lower to the higher surface; going backward,
    // its inverse is applied. nb belongs to the given beam and nc to the result either way.
    const auto transfer = [&](const BeamState& s, BeamState* out) {
        if (forward) beam_after_matrix(s, lambda0, nb, nc, H1, H2, w1, W2, out);
        else beam_before_matrix(s, lambda0, nb, nc, H1, H2, w1, W2, out);
    };
    transfer(input.beam, &beam_output);
    if (two_solutions) transfer(second, &beam_output_second);
    return 0;
}

double paraxial_div_or_zero(double a, double b) { return b == 0 ? 0.0 : a / b; }

void beam_after_matrix(const BeamState& s, double lambda0, double n_in, double n_out, double h1, double h2,
                       double w1, double w2, BeamState* out)
{
    // zeta is the Rayleigh range over the index, which is why lambda0 enters undivided. With zeta
    // = 1, z = 0, indices 1 and the matrix (1 0; 1 1), q is 2, so w0 shrinks by the square root of
    // 2 and the new waist lies at z = 0.5.
    const double zeta = kPi * s.w0 * s.w0 / lambda0;
    const double a = w1 * s.z / n_in + w2;
    const double q = zeta * zeta * w1 * w1 + a * a;
    BeamState o{};
    // q is 0 when the waist would be infinitely wide; the result then stays all zero instead of
    // dividing by 0.
    if (q > 0) {
        o.w0 = std::sqrt(s.w0 * s.w0 / q);
        o.z = n_out * (a * (s.z * h1 / n_in + h2) + zeta * zeta * w1 * h1) / q;
    }
    radius_and_curvature(o.w0, o.z, lambda0 / n_out, &o.w, &o.R);
    *out = o;
}

void beam_before_matrix(const BeamState& s, double lambda0, double n_in, double n_out, double h1, double h2,
                        double w1, double w2, BeamState* out)
{
    const double zeta = kPi * s.w0 * s.w0 / lambda0;
    // These are the formulas of beam_after_matrix with the inverse matrix (w2 -h2; -w1 h1), which
    // assumes a determinant of 1. Feeding back zeta = 0.5 and z = 0.5 from the example there gives
    // q = 0.5 and returns the original waist at z = 0.
    const double a = w1 * s.z / n_in - h1;
    const double q = a * a + zeta * zeta * w1 * w1;
    BeamState o{};
    if (q > 0) {
        o.w0 = std::sqrt(s.w0 * s.w0 / q);
        o.z = n_out * ((h2 - w2 * s.z / n_in) * a - zeta * zeta * w1 * w2) / q;
    }
    radius_and_curvature(o.w0, o.z, lambda0 / n_out, &o.w, &o.R);
    *out = o;
}

int beam_enter_value(int code, double v)
{
    // NaN and infinity are refused before anything is stored, with the message that suits the
    // cell.
    if (!std::isfinite(v)) {
        switch (code) {
        case 501: return refuse("beam radius");
        case 502: return refuse("waist radius");
        case 503: return refuse("waist distance");
        case 504: return refuse("wavefront radius");
        case 601: return refuse_range("beam wavelength number", 1, lens.wavelength_count);
        case 602: return refuse("defocus");
        case 603: return refuse("M squared");
        case 803: return refuse_range("input surface", 0, lens.image_surface);
        case 804: return refuse_range("output surface", 0, lens.image_surface);
        default: return 1;
        }
    }
    BeamInput& in = beam_input();
    switch (code) {
    case 501:
    case 502:
    case 503:
    case 504: {
        if (code == 501 && !(v > 0)) return refuse("beam radius");
        if (code == 502 && !(v > 0)) return refuse("waist radius");
        const int k = code - 501;
        double* values[4] = {&in.beam.w, &in.beam.w0, &in.beam.z, &in.beam.R};
        *values[k] = v;
        // A quantity entered again keeps the pair; a new one drops the one entered first.
        if (in.given[k] != 1) {
            // From states {0, 1, 2, 0}, entering R ages w0 to 2, drops z and gives {0, 2, 0, 1},
            // which is case 5. Entering the older of the pair only swaps the two ages.
            for (int j = 0; j < 4; ++j)
                if (j != k) in.given[j] = in.given[j] == 1 ? 2 : 0;
            in.given[k] = 1;
        }
        return 0;
    }
    case 601: {
        // Only whole numbers are taken, and the range test comes before the cast, so the
        // conversion to int cannot overflow.
        const double r = std::nearbyint(v);
        if (r != v || r < 1 || r > lens.wavelength_count)
            return refuse_range("beam wavelength number", 1, lens.wavelength_count);
        beam_wavelength = static_cast<int>(r);
        return 0;
    }
    case 602: beam_defocus = v; return 0;
    case 603:
        if (!(v >= 1)) return refuse("M squared (at least 1)");
        in.m2 = v;
        return 0;
    case 803:
    // The output surface may lie before the input surface; propagate_beam then runs backward.
    case 804: {
        const double r = std::nearbyint(v);
        if (r != v || r < 0 || r > lens.image_surface)
            return refuse_range(code == 803 ? "input surface" : "output surface", 0, lens.image_surface);
        (code == 803 ? beam_input_surface : beam_output_surface) = static_cast<int>(r);
        return 0;
    }
    default: return 1;
    }
}

}  // namespace vr
