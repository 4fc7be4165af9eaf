// Energy distributions and the spread profile of the ray set, and the diffraction intensity at
// image points.
#include "optics/evaluate/energy.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

// Turns the rays of the current ray set into energy tables, printed by commands or returned in
// arrays for plots. A command checks its arguments, makes the ray set valid and prints headings;
// three of the four then call a worker that prints rows or fills the caller's arrays. The
// geometric workers take squared ray weights as energy; the energy table also needs the rays
// sorted through the shared ray_sort_index. The diffraction paths call strehl_ratio at image
// points instead. The workers read global ray data, so they must run after require_ray_set has
// succeeded.
constexpr double kTiny = 1e-40;
constexpr int kRowRadialEnergy = 842;

constexpr int kMsgRadialTitle = -2461;
constexpr int kMsgRadialColumns = -2462;
constexpr int kMsgSquareTitle = -2587;
constexpr int kMsgSquareColumns = -2588;
constexpr int kMsgPointTitle = -2533;
constexpr int kMsgPointAfocal = -2463;
constexpr int kMsgPointColumns = -2464;
constexpr int kMsgPointPhase = -2612;
constexpr int kMsgWavelength = -416;       // values: int
constexpr int kMsgAllWavelengths = -2565;
// The sampled encircled energy; its title and columns take -2516 and -2517 because -2509 and
// -2510 hold the ray set's limit messages.
constexpr int kMsgSampledTitle = -2516;
constexpr int kMsgSampledColumns = -2517;
constexpr int kMsgCentre = -2511;
constexpr int kMsgCentreCentroid = -2512;
constexpr int kMsgCentreReference = -2513;
constexpr int kMsgCentreFit = -2514;
constexpr int kMsgCentroid = -2515;        // values: real, real
constexpr int kMsgProfileTitleY = -3984;
constexpr int kMsgProfileTitleX = -3985;
constexpr int kMsgProfileColumns = -3986;
constexpr int kMsgProfileNoWidth = -3987;
constexpr int kDefaultProfileBins = 20;

// The wavelength of an all-wavelengths flag and a number (0: the ray set's) after making the ray
// set valid; w beyond the slots means all. 0, or the refusal.
int select_wavelength(bool all, int number, int& w)
{
    // Tested before the ray set is made valid, so a wavelength the lens does not have is refused
    // without that work. With all set the number is ignored.
    if (!all && (number < 0 || number > lens.wavelength_count)) {
        format_message_string(kMsgNoRaysAtWavelength, {fmt_int(number)});
        return kShownMessage;
    }
    if (const int e = require_ray_set()) return e;
    // One past the slot count stands for all wavelengths. For a single one the assignment in the
    // condition replaces it with a 0-based slot, negative when refused.
    w = rs::slots() + 1;
    if (!all && (w = rs::wavelength_with_rays(number)) < 0) return kShownMessage;
    return 0;
}

void print_wavelength_heading(bool all, int w)
{
    if (all) print_message(kMsgAllWavelengths);
    else print_message(kMsgWavelength, {fmt_int(w + 1)});
    rs::configuration_note();
}

}  // namespace

// ---- Geometric energy ------------------------------------------------------------------------

void sort_by_radius(int n, double* r, double* e, bool with_energy)
{
    // The sort carries ray_sort_index along, so entry k names the 1-based ray that now stands
    // k-th; the energies below are looked up through it.
    rs::heap_sort_with_ray_index(r, n);
    const std::int32_t* idx = ray_sort_index.data();
    if (!with_energy) return;
    e[0] = 0;
    for (int k = 1; k <= n; ++k) {
        const RaySetRay& ray = ray_set[std::size_t(idx[k] - 1)];
        e[k] = e[k - 1] + ray.weight * ray.weight;
    }
}

// For each target energy, finds the group of equal radii whose cumulative energy reaches it and
// interpolates between the midpoints to the neighbouring radii. Four rays of weight 1 at radii 1,
// 2, 3, 4 in two steps: target 2 is reached at ray 2, which spans radii 1.5 to 2.5 and energies 1
// to 2, giving 2.5; target 4 gives 4. r must be filled from 0 to n + 1.
void energy_table(bool print, const double* r, const double* e, double* out, int steps, bool radial)
{
    const int n = ray_set_count;
    const double E = e[n];
    double F = 0;
    // Kept from one target to the next: the targets rise, so the search never has to go back.
    int i = 1;
    for (int j = 1; j <= steps; ++j) {
        F += 1.0 / steps;
        const double T = F * E;
        double R_lo = 0, E_lo = 0, E_hi = 0;
        int k2 = 1;
        for (;;) {
            if (i > n) i = n;
            // Rays at one radius form a single step of energy from E_lo to E_hi, whichever of them
            // i points at, so their order in the sort does not matter.
            int k = i;
            while (k > 1 && std::fabs(r[k - 1] - r[k]) <= kTiny) --k;
            R_lo = (r[k - 1] + r[k]) / 2;
            E_lo = e[k - 1];
            k2 = std::max(i, 1);
            while (k2 < n && std::fabs(r[k2 + 1] - r[k2]) <= kTiny) ++k2;
            E_hi = e[k2];
            // F is a repeated sum and may end slightly off 1, so a target counts as met within
            // 1e-6; the test on i ends the search at the last ray.
            if (E_hi - T >= -1e-6 || i >= n) break;
            ++i;
        }
        double radius = R_lo;
        // A group without energy, such as rays of weight 0, would divide by zero and keeps the
        // lower midpoint.
        if (std::fabs(E_lo - E_hi) >= kTiny)
            radius = R_lo + (T - E_lo) * ((r[k2] + r[k2 + 1]) / 2 - R_lo) / (E_hi - E_lo);
        if (!radial) radius *= 2;
        if (print) {
            output_real(F);
            output_real(radius);
            output_newline();
        } else if (out) {
            out[j] = radius;
        }
    }
}

// Places the rays at focus shift dz, sorts them and passes them to energy_table. An empty ray set
// returns 0 and leaves the output arrays untouched.
int energy_distribution(bool print, int steps, bool radial, double dz, double* out, double* radii,
                        double* energies)
{
    const int n = ray_set_count;
    if (n < 1) return 0;
    std::vector<double> r, e;
    try {
        r.assign(std::size_t(n) + 2, 0.0);
        e.assign(std::size_t(n) + 2, 0.0);
        if (ray_sort_index.size() < std::size_t(n) + 1) ray_sort_index.resize(std::size_t(n) + 1);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    ray_sort_index[0] = 0;
    for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        ray_position_at_focus(0, i, x, y, dz);
        // The square measure is half the side of the smallest centred square reaching the point:
        // (3, -4) gives 4 where the radius is 5. Neither measure depends on the sign of x, so a
        // mirror set needs no second half here.
        r[std::size_t(i) + 1] = radial ? std::sqrt(x * x + y * y) : std::max(std::fabs(x), std::fabs(y));
        ray_sort_index[std::size_t(i) + 1] = i + 1;
    }
    sort_by_radius(n, r.data(), e.data(), true);
    // The extra entry makes the upper midpoint of the outermost ray its own radius, so the full
    // energy falls on the largest radius.
    r[std::size_t(n) + 1] = r[std::size_t(n)];
    e[std::size_t(n) + 1] = e[std::size_t(n)];
    energy_table(print, r.data(), e.data(), out, steps, radial);
    if (!print) {
        for (int i = 0; i <= n + 1; ++i) {
            if (radii) radii[i] = radial ? r[std::size_t(i)] : 2 * r[std::size_t(i)];
            if (energies) energies[i] = e[std::size_t(i)];
        }
    }
    return 0;
}

int geo_energy_dist_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const bool radial = current_command == kRowRadialEnergy;
    int steps = 10;
    if (argument_present(0) && argument_real(0) > kTiny) {
        // The argument is an energy step and becomes a count: 0.1 gives 10, 0.3 gives 3. The limit
        // is tested on the double, because a tiny step gives a count too large for an int.
        const double s = std::floor(1 / argument_real(0) + 0.5);
        if (s > kMaxEnergySteps) {
            format_message_string(kMsgOutOfRange, {fmt_text("number of energy steps"), fmt_int(1), fmt_int(kMaxEnergySteps)});
            return kShownMessage;
        }
        steps = int(s);
    }
    const double dz = argument_real_or(1, 0);
    if (const int e = require_ray_set()) return e;
    print_message(radial ? kMsgRadialTitle : kMsgSquareTitle);
    rs::configuration_note();
    print_message(radial ? kMsgRadialColumns : kMsgSquareColumns);
    if (const int e = energy_distribution(true, steps, radial, dz, nullptr, nullptr, nullptr)) {
        format_message_string(e);
        return kShownMessage;
    }
    print_focus_shift(dz);
    return 0;
}

// ---- Spread profile --------------------------------------------------------------------------

double automatic_profile_width(int direction, double dz)
{
    // The spot-size report's RMS at this shift; ray positions scale the shift the same way.
    double ry = 0, rx = 0;
    spot_rms_at(lens.afocal ? dz : dz * frame_focus_scale(), ry, rx);
    return 5 * (direction == 0 ? ry : rx);
}

// Sorts squared weights into bins by position. Energy outside the width counts in the total but in
// no bin, so the fractions add up to 1 only when the width holds all of it. With width 10 and 20
// bins, position 0.3 goes to floor(5.3 / 0.5) = 10, whose centre is 0.25.
int spread_profile(bool print, int direction, double width, int bins, double dz, double* centres,
                   double* fractions)
{
    if (bins < 1 || bins > kMaxProfileBins || !(width > 0)) return -10;
    std::vector<double> e;
    try {
        e.assign(std::size_t(bins), 0.0);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    const double step = width / bins, half = width / 2;
    double total = 0;
    auto add = [&](double u, double E) {
        total += E;
        // k stays a double until it is known to be in range, so a far-off ray cannot overflow the
        // conversion. A bin includes its lower edge; a position at +half falls outside.
        const double k = std::floor((u + half) / step);
        if (k >= 0 && k < bins) e[std::size_t(k)] += E;
    };
    for (int i = 0; i < ray_set_count; ++i) {
        double x = 0, y = 0;
        ray_position_at_focus(0, i, x, y, dz);
        const double wgt = ray_set[std::size_t(i)].weight;
        const double E = wgt * wgt;
        const double u = direction == 0 ? y : x;
        add(u, E);
        // A mirror set holds one half of the pupil: its other half lies at -x.
        if (ray_set_mirror) add(direction == 0 ? u : -u, E);
    }
    for (int k = 0; k < bins; ++k) {
        const double c = -half + (k + 0.5) * step;
        const double f = total > 0 ? e[std::size_t(k)] / total : 0;
        if (print) {
            output_real(c);
            output_real(f);
            output_newline();
        } else {
            if (centres) centres[k] = c;
            if (fractions) fractions[k] = f;
        }
    }
    return 0;
}

int geo_spread_profile_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int direction = argument_int_or(0, 0);
    if (direction < 0 || direction > 1) {
        format_message_string(kMsgOutOfRange, {fmt_text("direction"), fmt_int(0), fmt_int(1)});
        return kShownMessage;
    }
    double width = argument_real_or(1, 0);
    int bins = argument_int_or(2, 0);
    if (bins == 0) bins = kDefaultProfileBins;
    if (bins < 1 || bins > kMaxProfileBins) {
        format_message_string(kMsgOutOfRange, {fmt_text("number of bins"), fmt_int(1), fmt_int(kMaxProfileBins)});
        return kShownMessage;
    }
    const double dz = argument_real_or(3, 0);
    if (const int e = require_ray_set()) return e;
    // The automatic width is measured on the ray set, so this has to follow require_ray_set.
    if (!(width > 0)) width = automatic_profile_width(direction, dz);
    // A spot that is one point has no automatic width: the bins would have none.
    if (!(width > kTiny)) {
        format_message_string(kMsgProfileNoWidth);
        return kShownMessage;
    }
    print_message(direction == 0 ? kMsgProfileTitleY : kMsgProfileTitleX);
    rs::configuration_note();
    print_message(kMsgProfileColumns);
    if (const int e = spread_profile(true, direction, width, bins, dz, nullptr, nullptr)) {
        format_message_string(e);
        return kShownMessage;
    }
    print_focus_shift(dz);
    return 0;
}

// ---- Point intensity -------------------------------------------------------------------------

int point_intensity_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int choice = argument_int_or(0, 0);
    const bool all = argument_int_or(1, 0) == 1;
    const int number = argument_int_or(2, 0);
    double ya = argument_real_or(3, 0), xa = argument_real_or(4, 0);
    const double fz = argument_real_or(5, 0);
    int w = 0;
    if (const int e = select_wavelength(all, number, w)) return e;
    // No phase is asked for in a sum over wavelengths or for an afocal lens; the flag also picks
    // the column heading and the two extra values.
    const bool with_phase = !all && !lens.afocal;
    print_message(kMsgPointTitle);
    if (choice != 0) {
        print_format("%s", "REF");
    } else {
        double a = 0, b = 0;
        fit_reference_tilt(w, a, b, fz);
        ya += a;
        xa += b;
    }
    output_newline();
    print_wavelength_heading(all, w);
    print_message(lens.afocal ? kMsgPointAfocal : with_phase ? kMsgPointPhase : kMsgPointColumns);
    double norm = 0, phase = 0;
    // strehl_ratio takes x before y, while the arguments and the printed columns have y first.
    const double I = strehl_ratio(w, with_phase, xa, ya, fz, norm, phase);
    output_real(ya);
    output_real(xa);
    if (!lens.afocal) output_real(fz);
    output_real(I);
    if (with_phase) {
        // The amplitude is the square root of the intensity, 0.81 giving 0.9; the phase goes from
        // radians to degrees.
        output_real(I > 0 ? std::sqrt(I) : 0);
        output_real(phase * 57.29577951308232);
    }
    output_newline();
    return 0;
}

// ---- Sampled encircled energy ----------------------------------------------------------------

int psf_encircled_energy(bool print, int mode, double width, int n, int w, double x0, double y0,
                         double dz, double* radii, double* fractions)
{
    // Intensity is sampled at the centres of n x n cells of side s and collected in g rings of
    // width s. Four samples across a width of 12 lie at -4.5, -1.5, 1.5 and 4.5; with uniform
    // intensity the inner ring gets 4 of the 16 samples, the outer one 8 and the corners none, so
    // the fractions at radii 0, 3 and 6 are 0, 0.25 and 0.75.
    if (n < 2 || n > kMaxPsfSamples) return -10;
    const int g = n / 2;
    const double s = width / n, half = width / 2;
    std::vector<double> o;
    try {
        o.assign(std::size_t(g) + 1, 0.0);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    const int columns = ray_set_mirror ? n / 2 : n;  // a mirror set is symmetric in x
    auto intensity = [&](double x, double y) {
        double norm = 0, phase = 0;
        return strehl_ratio(w, false, x, y, dz, norm, phase);
    };
    double cx = x0, cy = y0;
    // A first pass finds the centroid on a grid about (x0, y0), and the second grid is centred
    // there, which doubles the strehl_ratio calls.
    if (mode == 2) {
        double sx = 0, sy = 0, si = 0;
        for (int r = 0; r < n; ++r) {
            if (poll_escape() != 0) return -9999;
            const double y = -half + s / 2 + r * s;
            for (int c = 0; c < columns; ++c) {
                const double x = -half + s / 2 + c * s;
                const double I = intensity(x0 + x, y0 + y);
                // Half a grid would pull the centroid towards negative x; by symmetry sx stays 0
                // and the centre keeps x0.
                if (!ray_set_mirror) sx += I * x;
                sy += I * y;
                si += I;
            }
        }
        cx = si > 0 ? x0 + sx / si : x0;
        cy = si > 0 ? y0 + sy / si : y0;
    }
    double T = 0;
    for (int r = 0; r < n; ++r) {
        if (poll_escape() != 0) return -9999;
        const double y = -half + s / 2 + r * s;
        for (int c = 0; c < columns; ++c) {
            const double x = -half + s / 2 + c * s;
            const double I = intensity(cx + x, cy + y);
            // The total covers the whole square, corners included, so the last fraction stays
            // below 1 when intensity lies outside the circle.
            T += I;
            const double rho2 = x * x + y * y;
            if (rho2 < half * half) {
                // Ring i holds i * s < rho <= (i + 1) * s. The loops correct a result that
                // rounding put on the wrong side of a ring edge, and the clamp brings a sample at
                // the very centre, where this gives -1, into ring 0.
                int i = int(std::ceil(std::sqrt(rho2) / s)) - 1;
                while (i + 1 < g && (i + 1) * s * (i + 1) * s < rho2) ++i;
                while (i > 0 && i * s * i * s >= rho2) --i;
                i = std::clamp(i, 0, g - 1);
                o[std::size_t(i) + 1] += I;
            }
        }
    }
    for (int k = 2; k <= g; ++k) o[std::size_t(k)] += o[std::size_t(k) - 1];
    for (int k = 1; k <= g; ++k) o[std::size_t(k)] = T > 0 ? o[std::size_t(k)] / T : 0;
    for (int i = 0; i <= g; ++i) {
        if (print) {
            output_real(i * s);
            output_spaces(2);
            output_real(o[std::size_t(i)]);
            output_newline();
        } else {
            if (radii) radii[i] = i * s;
            if (fractions) fractions[i] = o[std::size_t(i)];
        }
    }
    if (print && mode == 2) {
        print_message(kMsgCentroid, {fmt_real(cy), fmt_real(cx)});
    }
    return 0;
}

int psf_encircled_energy_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int mode = argument_int_or(0, 0);
    const bool all = argument_int_or(1, 0) == 1;
    const int number = argument_int_or(2, 0);
    double width = argument_real_or(3, 0);
    int n = argument_int_or(4, 0);
    const double dz = argument_real_or(5, 0);
    if (mode < 0 || mode > 2) {
        format_message_string(kMsgOutOfRange, {fmt_text("centre mode"), fmt_int(0), fmt_int(2)});
        return kShownMessage;
    }
    // Small counts take the default and odd ones go up by one before the limit is tested, so 511
    // passes as 512 while 513 becomes 514 and is refused.
    if (n < 4) n = 24;
    if (n % 2) ++n;
    if (n > kMaxPsfSamples) {
        format_message_string(kMsgOutOfRange, {fmt_text("number of samples"), fmt_int(4), fmt_int(kMaxPsfSamples)});
        return kShownMessage;
    }
    int w = 0;
    if (const int e = select_wavelength(all, number, w)) return e;
    double x0 = 0, y0 = 0;
    if (mode == 0) fit_reference_tilt(w, y0, x0, dz);
    if (!(width > 0)) {
        // For all wavelengths w lies past the slots, so the ray set's own wavelength supplies the
        // Airy radius.
        const int aw = all ? ray_set_wavelength : w;
        width = 5 * (aw >= 0 && aw < rs::slots() ? wavelength_airy_radius[std::size_t(aw)] : 0);
    }
    output_newline();
    print_message(kMsgSampledTitle);
    print_wavelength_heading(all, w);
    print_message(kMsgSampledColumns);
    const int e = psf_encircled_energy(true, mode, width, n, w, x0, y0, dz, nullptr, nullptr);
    // Escape is passed up without a message; other failures are shown here.
    if (e == -9999) return e;
    if (e) {
        format_message_string(e);
        return kShownMessage;
    }
    print_focus_shift(dz);
    print_message(kMsgCentre);
    print_message(mode == 0 ? kMsgCentreFit : mode == 1 ? kMsgCentreReference : kMsgCentreCentroid);
    return 0;
}

}  // namespace vr
