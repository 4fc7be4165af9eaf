// Centroid, moments, peak, widths and energy curves of a PSF grid.
#include "optics/evaluate/psf_measures.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/command/cubic_spline.h"
#include "framework/command/preferences.h"

namespace vr {

namespace {

constexpr int kNoMemory = -10;
constexpr double kInverseESquared = 0.1353352832366127;

struct Window {
    int first, last;  // rows and columns first .. last
};
// Both ends lie (b - 1) / 2 steps from sample n / 2, so the window is symmetric about it. An odd b
// gives b samples, an even b only b - 1: with n = 8, b = 7 and b = 8 both give 1 .. 7, leaving out
// row 0 and column 0.
Window window_of(int n, int b) { return {n / 2 - (b - 1) / 2, n / 2 + (b - 1) / 2}; }

double at(const std::vector<double>& g, int n, int r, int c) { return g[std::size_t(r) * std::size_t(n) + std::size_t(c)]; }

// The whole-bin rule of flag preference 34 in place of shared fractions.
bool whole_bins() { return pref_flag(kPrefDebugMode) != 0; }

}  // namespace

// With n = 8, requests 0 and 8 give 7, 4 gives 3 and 5 stays 5. The last line holds the result at
// 1 or more: n = 1 would otherwise end at -1.
int psf_window(int request, int n)
{
    int b = request < 1 || request >= n ? n - 1 : request;
    if (b % 2 == 0) --b;
    return b < 1 ? 1 : b;
}

void psf_centroid(const std::vector<double>& grid, double& cx, double& cy, int n, int b)
{
    const Window w = window_of(n, b);
    double s = 0, sx = 0, sy = 0;
    for (int r = w.first; r <= w.last; ++r)
        for (int c = w.first; c <= w.last; ++c) {
            const double I = at(grid, n, r, c);
            s += I;
            sx += I * (c - n / 2);
            // Rows count downward and y upward, hence n / 2 - r here against c - n / 2 for x.
            sy += I * (n / 2 - r);
        }
    // A dark window has no centre of gravity; the grid centre stands in for a division by almost
    // nothing.
    if (s < 1e-40) {
        cx = cy = 0;
        return;
    }
    cx = sx / s;
    cy = sy / s;
}

void psf_moments(const std::vector<double>& grid, double xr[5], double yr[5], int n, int b)
{
    double cx, cy;
    psf_centroid(grid, cx, cy, n, b);
    const Window w = window_of(n, b);
    double E = 0, sx[5] = {}, sy[5] = {};
    for (int r = w.first; r <= w.last; ++r)
        for (int c = w.first; c <= w.last; ++c) {
            const double I = at(grid, n, r, c);
            const double h = (c - n / 2) - cx, u = (n / 2 - r) - cy;
            E += I;
            sx[1] += I * h, sx[2] += I * h * h, sx[3] += I * h * h * h, sx[4] += I * h * h * h * h;
            sy[1] += I * u, sy[2] += I * u * u, sy[3] += I * u * u * u, sy[4] += I * u * u * u * u;
            sx[0] += std::fabs(I * h);
            sy[0] += std::fabs(I * u);
        }
    // On a dark window q is 0, so each entry after the centroid becomes 0 instead of a huge
    // quotient.
    const double q = E < 1e-40 ? 0 : 1 / E;
    auto fill = [&](double* out, const double* s, double centre) {
        out[0] = centre;
        // About the centroid s[1] cancels to 0 but for rounding; subtracting its square takes that
        // remainder out of the variance. The third and fourth moments go without this correction.
        out[1] = (s[2] - s[1] * s[1] * q) * q;
        out[2] = s[3] * q;
        out[3] = s[4] * q;
        out[4] = s[0] * q;
    };
    fill(xr, sx, cx);
    fill(yr, sy, cy);
}

double level_crossing_fraction(double a, double b, double c, double level, bool first_pair, bool outward,
                               double fallback)
{
    // The parabola is a - g t / 2 + h t t / 2. For a = 1, b = 0.75, c = 0 and level 0.5, g is 0, h
    // is -0.5 and disc is 2, so the roots are -1.414 and 1.414. The second lies in the second
    // pair, 0.414 beyond b, where a straight line would give 0.333.
    const double g = 3 * a - 4 * b + c, h = a - 2 * b + c;
    const double disc = g * g - 8 * (a - level) * h;
    // No real root means that the level is never met, and a vanishing h means a straight line,
    // which the caller's linear fallback already covers.
    if (disc < 0 || std::fabs(2 * h) < 1e-40) return fallback;
    const double root = std::sqrt(disc);
    const double t1 = (g + root) / (2 * h), t2 = (g - root) / (2 * h);
    const double lo = first_pair ? 0 : 1, hi = lo + 1;
    const bool in1 = t1 >= lo && t1 <= hi, in2 = t2 >= lo && t2 <= hi;
    // Two roots in the pair are ambiguous and none is no answer; both cases take the fallback.
    if (in1 == in2) return fallback;
    const double t = in1 ? t1 : t2;
    // The inner sample has the lower index of the pair on an outward scan and the higher one
    // otherwise, so the distance is counted from opposite ends: t = 1.414 gives 0.414 outward and
    // 0.586 inward.
    if (outward) return first_pair ? t : t - 1;
    return first_pair ? 1 - t : 2 - t;
}

void psf_peak_and_widths(const std::vector<double>& grid, double spacing, int n, int b, double& fwhm_x,
                         double& fwhm_y, double& width_x, double& width_y, double& peak_x, double& peak_y,
                         double& peak)
{
    const Window w = window_of(n, b);
    int pr = w.first, pc = w.first;
    // The strict comparison below keeps the first of several equal samples in row order.
    double best = -1;
    for (int r = w.first; r <= w.last; ++r)
        for (int c = w.first; c <= w.last; ++c)
            if (at(grid, n, r, c) > best) best = at(grid, n, r, c), pr = r, pc = c;
    peak = best;
    peak_x = spacing * (pc - n / 2);
    peak_y = spacing * (n / 2 - pr);
    // The refinement reads all eight neighbours, so a peak on the window's edge keeps its sample
    // position and value.
    if (pr > w.first && pr < w.last && pc > w.first && pc < w.last) {
        auto f = [&](int r, int c) { return at(grid, n, r, c); };
        const double f0 = best;
        // Second and first differences of the quadratic surface through the neighbours. The y
        // differences take row pr - 1 as the upper side, so that oy comes out upward like peak_y.
        const double Dyy = f(pr + 1, pc) - 2 * f0 + f(pr - 1, pc);
        const double Dxx = f(pr, pc - 1) - 2 * f0 + f(pr, pc + 1);
        const double Dxy = (f(pr - 1, pc + 1) - f(pr - 1, pc - 1) - f(pr + 1, pc + 1) + f(pr + 1, pc - 1)) / 4;
        const double gy = (f(pr - 1, pc) - f(pr + 1, pc)) / 2;
        const double gx = (f(pr, pc + 1) - f(pr, pc - 1)) / 2;
        const double W = Dyy * Dxx - Dxy * Dxy;
        if (std::fabs(W) > 1e-40) {
            // The offset at which both slopes of the surface vanish. Without a cross term it is
            // -gx / Dxx: neighbours 0.8 and 0.9 about a sample of 1 give gx = 0.05, Dxx = -0.3 and
            // ox = 0.167. An offset beyond one step would leave the samples fitted, so it is
            // dropped.
            double ox = (Dxy * gy - Dyy * gx) / W, oy = (Dxy * gx - Dxx * gy) / W;
            if (std::fabs(ox) <= 1 && std::fabs(oy) <= 1) {
                if (std::fabs(ox) < 1e-12) ox = 0;
                if (std::fabs(oy) < 1e-12) oy = 0;
                const double gain = ox * (gx + Dxy * oy + Dxx * ox / 2) + oy * (gy + Dyy * oy / 2);
                // A stationary point below the sample is a saddle or a dip; the refined peak is
                // never lower than the highest sample.
                if (gain >= 0) {
                    peak = f0 + gain;
                    peak_x += spacing * ox;
                    peak_y += spacing * oy;
                }
            }
        }
    }
    // One scan from the peak sample to the window edge along a row (dr 0) or column (dc 0).
    auto scan = [&](int dr, int dc, double level) {
        const int step = dr + dc;  // +1 toward higher indices, -1 toward lower
        const bool outward = step > 0;
        auto value = [&](int k) {  // sample k steps out from the peak
            return at(grid, n, pr + dr * k, pc + dc * k);
        };
        auto inside = [&](int k) {
            const int r = pr + dr * k, c = pc + dc * k;
            return r >= w.first && r <= w.last && c >= w.first && c <= w.last;
        };
        // Stops at the first neighbouring pair that brackets the level, so rings farther out do
        // not widen the result.
        for (int k = 0; inside(k + 1); ++k) {
            const double inner = value(k), outer = value(k + 1);
            if (!(inner >= level && level >= outer)) continue;
            const double diff = inner - outer;
            const double linear = diff < 1e-40 ? 0 : (inner - level) / diff;
            const bool at_edge = !inside(k + 2);
            double fraction = linear;
            // The third sample comes from the side the level is nearer to, unless the window ends
            // beyond the outer one. At k = 0 sample k - 1 lies across the peak. The samples go in
            // by rising index, so a scan toward lower indices passes them reversed.
            if (inner - level < level - outer || at_edge) {
                // Through the inner neighbour: samples k - 1, k, k + 1 in index order.
                if (inside(k - 1)) {
                    const double m = value(k - 1);
                    fraction = outward ? level_crossing_fraction(m, inner, outer, level, false, true, linear)
                                       : level_crossing_fraction(outer, inner, m, level, true, false, linear);
                }
            } else {
                const double o2 = value(k + 2);
                fraction = outward ? level_crossing_fraction(inner, outer, o2, level, true, true, linear)
                                   : level_crossing_fraction(o2, outer, inner, level, false, false, linear);
            }
            return k + fraction;
        }
        // The level is not met before the window's edge, and this side adds nothing to the width.
        return 0.0;
    };
    // Both levels follow the refined peak, while the scans start at the peak sample. Adding the
    // two sides gives the distance between the crossings, whichever point between them is the
    // start.
    const double H = peak / 2, T = peak * kInverseESquared;
    fwhm_x = spacing * (scan(0, -1, H) + scan(0, 1, H));
    fwhm_y = spacing * (scan(-1, 0, H) + scan(1, 0, H));
    width_x = spacing * (scan(0, -1, T) + scan(0, 1, T));
    width_y = spacing * (scan(-1, 0, T) + scan(1, 0, T));
}

namespace {

// Shared by the encircled and the ensquared energy: distance(dx, dy) -> (K, shared fraction s)
// and the whole-bin test.
template <class Share, class Whole>
int energy_curve(const std::vector<double>& grid, std::vector<double>& table, double step, double cx, double cy,
                 int count, int n, int b, bool inverse, double abscissa_scale, Share share, Whole whole)
{
    // Bin k collects what lies between sizes k - 1 and k. The allowance for the centre's offset
    // makes the bins reach past the farthest row and column: b = 7 with cx = 1.4 gives v = 6,
    // against a largest axis distance of 4.4. Index 0 stays 0 as the start of the curve.
    const int v = (b - 1) / 2 + 2 + int(std::max(std::floor(std::fabs(cx)), std::floor(std::fabs(cy))));
    std::vector<double> abscissa, cumulative, y2;
    try {
        abscissa.assign(std::size_t(v) + 1, 0.0);
        cumulative.assign(std::size_t(v) + 1, 0.0);
        y2.assign(std::size_t(v) + 1, 0.0);
        table.assign(std::size_t(std::max(count, 0)), 0.0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (int k = 0; k <= v; ++k) abscissa[std::size_t(k)] = abscissa_scale * k;
    const Window w = window_of(n, b);
    const bool whole_bin = whole_bins();
    double total = 0;
    for (int r = w.first; r <= w.last; ++r)
        for (int c = w.first; c <= w.last; ++c) {
            const double I = at(grid, n, r, c);
            const double ax = std::fabs((c - n / 2) - cx), ay = std::fabs((n / 2 - r) - cy);
            total += I;
            if (whole_bin) {
                // The sample goes whole to the smallest size that contains its centre, starting at
                // 1, and the break keeps it from being counted again.
                for (int k = 1; k <= v; ++k)
                    if (whole(ax, ay, k)) {
                        cumulative[std::size_t(k)] += I;
                        break;
                    }
                continue;
            }
            double s;
            const int K = share(ax, ay, s);
            // A sample less than half a step from the centre has no size 0 to share with, so bin 1
            // takes it whole.
            if (K == 0) {
                cumulative[1] += I;
            } else if (K <= v) {
                cumulative[std::size_t(K)] += s * I;
                // A part that falls beyond bin v is dropped here but stays in total. With circles
                // about a large window this happens in the corners, and the curve then ends below
                // 1.
                if (K < v) cumulative[std::size_t(K) + 1] += (1 - s) * I;
            }
        }
    for (int k = 1; k <= v; ++k) cumulative[std::size_t(k)] += cumulative[std::size_t(k) - 1];
    // A dark window gives a curve of zeros.
    const double divisor = total < 1e-40 ? 1 : total;
    for (double& e : cumulative) e /= divisor;
    if (!inverse) {
        const int e = spline_second_derivatives(abscissa.data(), cumulative.data(), v + 1, 0.0,
                                                kSplineSlopeNotGiven, y2.data());
        if (e) return e;
        const double last = abscissa[std::size_t(v)];
        for (int i = 0; i < count; ++i) {
            const double rho = i * step;
            // Past the last bin the spline has no support, and the fraction is set to 1.
            double value = 1.0;
            if (rho <= last) {
                const int f = spline_eval(abscissa.data(), cumulative.data(), y2.data(), v + 1, rho, &value);
                if (f) return f;
            }
            table[std::size_t(i)] = value;
        }
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const double e = i * step;
        // A fraction above the end of the curve has no size that holds it, and 0 reports that.
        if (e > cumulative[std::size_t(v)]) {
            table[std::size_t(i)] = 0;
            continue;
        }
        // The default serves a fraction equal to the curve's end, which no bin exceeds. With
        // fractions 0, 0.2 and 0.6 at sizes 0, 1 and 2, e = 0.5 takes j = 2 and gives 1 + 0.3 /
        // 0.4 = 1.75.
        int j = v;
        for (int k = 1; k <= v; ++k)
            if (cumulative[std::size_t(k)] > e) {
                j = k;
                break;
            }
        const double c0 = cumulative[std::size_t(j) - 1], c1 = cumulative[std::size_t(j)];
        const double a0 = abscissa[std::size_t(j) - 1], a1 = abscissa[std::size_t(j)];
        table[std::size_t(i)] = c1 == c0 ? a0 : a0 + (a1 - a0) * (e - c0) / (c1 - c0);
    }
    return 0;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

int psf_grid_encircled_energy(const std::vector<double>& grid, std::vector<double>& table, double step, double cx,
                              double cy, int count, int n, int b, bool inverse)
{
    return energy_curve(
        grid, table, step, cx, cy, count, n, b, inverse, 1.0,
        [](double ax, double ay, double& s) {
            // The sample is taken as one step wide along the radius, and s is the part of it
            // within radius K. At rho = 2.3 it spans 1.8 .. 2.8, so K = 2 takes 0.2 and bin 3 the
            // remaining 0.8.
            const double rho = std::sqrt(ax * ax + ay * ay);
            const int K = int(std::floor(rho + 0.5));
            s = clamp01(K - rho + 0.5);
            return K;
        },
        [](double ax, double ay, int k) { return ax * ax + ay * ay <= double(k) * k + 1e-12; });
}

int psf_grid_ensquared_energy(const std::vector<double>& grid, std::vector<double>& table, double step, double cx,
                              double cy, int count, int n, int b, bool inverse)
{
    // The abscissa is the full width, twice the half-width of the bins.
    return energy_curve(
        grid, table, step, cx, cy, count, n, b, inverse, 2.0,
        [](double ax, double ay, double& s) {
            // The part of a unit cell within the square of half-width K is the product of the
            // parts along x and y. For ax = 2.3 and ay = 2.4, K is 2 and s = 0.2 * 0.1 = 0.02;
            // with ay = 1 the second factor is clamped to 1.
            const int K = int(std::floor(std::max(ax, ay) + 0.5));
            s = clamp01(K - ax + 0.5) * clamp01(K - ay + 0.5);
            return K;
        },
        [](double ax, double ay, int k) { return ax <= k + 1e-8 && ay <= k + 1e-8; });
}

}  // namespace vr
