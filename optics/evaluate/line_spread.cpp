// Geometric and diffraction line spread and knife-edge functions.
#include "optics/evaluate/line_spread.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/command/cubic_spline.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"

namespace vr {

namespace {

// Builds a line spread function from traced rays or from a square grid of values, and on request
// the knife-edge function that is its running sum. Each entry point fills an evenly spaced table,
// stores the raw peak in out.peak and scales the table to a peak of 1. Both then pass it to
// resample, which fits splines through it and evaluates them at the output positions. The caller's
// table is consumed there, since the knife-edge step overwrites it.
constexpr int kNoMemory = -10;

// Output positions, then the LSF (and KED) of the table (pos, values, total) at them.
int resample(LineSpread& out, std::vector<double>& pos, std::vector<double>& values, double total, double shift,
             double lo, double hi, int count, bool with_ked)
{
    if (lo > hi) std::swap(lo, hi);
    const int m = int(pos.size());
    std::vector<double> y2;
    try {
        y2.assign(pos.size(), 0.0);
        out.positions.assign(std::size_t(std::max(count, 0)), 0.0);
        out.lsf.assign(out.positions.size(), 0.0);
        out.ked.assign(with_ked ? out.positions.size() : 0, 0.0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Positions include both ends: lo = -1, hi = 1 and count = 5 give steps of 0.5. A single
    // position sits at lo, which avoids dividing by 0.
    for (int i = 0; i < count; ++i) out.positions[std::size_t(i)] = count > 1 ? lo + i * (hi - lo) / (count - 1) : lo;
    int e = spline_second_derivatives(pos.data(), values.data(), m, kSplineSlopeNotGiven, kSplineSlopeNotGiven, y2.data());
    if (e) return e;
    for (int i = 0; i < count; ++i) {
        e = spline_eval(pos.data(), values.data(), y2.data(), m, out.positions[std::size_t(i)], &out.lsf[std::size_t(i)]);
        if (e) return e;
    }
    if (!with_ked) return 0;
    double run = 0;
    // The LSF must already be sampled, as this loop replaces the table. A running sum belongs to
    // the far edge of its bin, hence the half-step shift. Values 0.5, 1, 0.5 with total 2 become
    // 0.25, 0.75 and 1.
    for (int k = 0; k < m; ++k) {
        pos[std::size_t(k)] += shift;
        run += values[std::size_t(k)];
        values[std::size_t(k)] = total > 1e-40 ? run / total : run;
    }
    e = spline_second_derivatives(pos.data(), values.data(), m, kSplineSlopeNotGiven, kSplineSlopeNotGiven, y2.data());
    if (e) return e;
    for (int i = 0; i < count; ++i) {
        e = spline_eval(pos.data(), values.data(), y2.data(), m, out.positions[std::size_t(i)], &out.ked[std::size_t(i)]);
        if (e) return e;
    }
    return 0;
}

}  // namespace

int geo_line_spread(LineSpread& out, double focus_shift, double lo, double hi, double width, int count,
                    int direction, int bins, bool with_ked)
{
    std::vector<double> u;
    try {
        u.assign(std::size_t(std::max(ray_set_count, 0)), 0.0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    double M = 0;
    for (int i = 0; i < ray_set_count; ++i) {
        double x, y;
        ray_position_at_focus(0, i, x, y, focus_shift);
        u[std::size_t(i)] = direction == 0 ? y : x;
        M = std::max(M, std::fabs(u[std::size_t(i)]));
    }
    // Two zero limits ask for the automatic range, symmetric about 0 and just wide enough for the
    // outermost ray.
    if (std::fabs(lo) < 1e-40 && std::fabs(hi) < 1e-40) lo = -M, hi = M;
    if (bins < 10) bins = 201;
    bins = std::min(bins, kMaxLineSpreadBins + 1);
    // An odd count puts the centre of a bin exactly at 0.
    if (bins % 2 == 0) ++bins;
    const double step = std::max(2 * M / (bins - 1), 1e-40);
    // A negative width turns smoothing off, while 0 selects a width of two bins.
    if (width < 0) width = 0;
    else if (width < 1e-40) width = 2 * step;
    // All rays at one point make the step tiny: the kernel then covers at most the table's bins.
    const double half = width / step + 0.5;
    const int k = width == 0 ? 0 : int(std::min(std::floor(half), double(bins)));
    std::vector<double> kernel, pos, values;
    // k + 1 spare bins on each side keep the whole kernel of an outermost ray inside the table.
    // For 201 bins and k = 2, m is 207.
    const int m = bins + 2 + 2 * k;
    try {
        kernel.assign(std::size_t(2 * k + 1), 1.0);
        pos.assign(std::size_t(m), 0.0);
        values.assign(std::size_t(m), 0.0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (2 * k + 1 > 1)
        for (int j = 0; j <= 2 * k; ++j) {
            const double d = (j - k) * step;
            // Gaussian whose full width at half maximum is width. At two bins wide, the factors
            // are 1 at the centre, 0.5 one bin away and 0.0625 two bins away.
            const double exponent = -4 * std::log(2.0) * d * d / (width * width);
            kernel[std::size_t(j)] = exponent < -200 ? 0 : std::exp(exponent);
        }
    const int mid = m / 2;
    for (int i = 0; i < m; ++i) pos[std::size_t(i)] = (i - mid) * step;
    double total = 0;
    auto add = [&](double index, double E) {
        const double c = index + mid;
        // Checked as a double before the cast to int; a ray whose kernel would cross the table's
        // end is left out whole, and NaN fails the test too.
        if (!(c - k >= 0 && c + k <= m - 1)) return;
        const int centre = int(c);
        for (int j = -k; j <= k; ++j) {
            const double a = E * kernel[std::size_t(j + k)];
            values[std::size_t(centre + j)] += a;
            total += a;
        }
    };
    for (int i = 0; i < ray_set_count; ++i) {
        const double wgt = ray_set[std::size_t(i)].weight;
        const double E = wgt * wgt;
        add(std::floor(u[std::size_t(i)] / step + 0.5), E);
        // The mirror image of a ray has the opposite x, so it goes to another bin. For direction 0
        // it has the same y, so the peak is doubled below instead; the scaled curve is the same
        // either way.
        if (direction == 1 && ray_set_mirror) add(std::floor(0.5 - u[std::size_t(i)] / step), E);
    }
    const double peak = *std::max_element(values.begin(), values.end());
    out.peak = direction == 0 && ray_set_mirror ? 2 * peak : peak;
    const double divisor = peak < 1e-40 ? 1 : peak;
    for (double& v : values) v /= divisor;
    // The total is scaled with the values so that the knife-edge function still ends at 1.
    total /= divisor;
    return resample(out, pos, values, total, step / 2, lo, hi, count, with_ked);
}

int diff_line_spread(const std::vector<double>& grid, LineSpread& out, double spacing, double cx, double cy,
                     double lo, double hi, int count, int n, int window, int direction, bool with_ked)
{
    // Both ends are included: n = 64 and window = 32 cover 16 to 48, which is 33 lines. last must
    // stay below n, as the grid lookup has no bounds check.
    const int first = n / 2 - window / 2, last = n / 2 + window / 2;
    std::vector<double> pos, sums;
    try {
        pos.reserve(std::size_t(window));
        sums.reserve(std::size_t(window));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    auto at = [&](int r, int c) { return grid[std::size_t(r) * std::size_t(n) + std::size_t(c)]; };
    double total = 0;
    if (direction == 1) {
        for (int c = first; c <= last; ++c) {
            double s = 0;
            for (int r = first; r <= last; ++r) s += at(r, c);
            pos.push_back(spacing * (c - n / 2 - cx));
            sums.push_back(s);
            total += s;
        }
    } else {
        // Row numbers run against y, so going from the last row up gives the ascending positions
        // the spline needs. cx and cy are offsets in grid cells, scaled by spacing.
        for (int r = last; r >= first; --r) {
            double s = 0;
            for (int c = first; c <= last; ++c) s += at(r, c);
            pos.push_back(spacing * ((n / 2 - r) - cy));
            sums.push_back(s);
            total += s;
        }
    }
    double peak = -1e40;
    for (double s : sums) peak = std::max(peak, s);
    out.peak = peak;
    // An all-zero grid is divided by 1 and stays zero.
    const double divisor = peak < 1e-40 ? 1 : peak;
    for (double& s : sums) s /= divisor;
    total /= divisor;
    return resample(out, pos, sums, total, spacing / 2, lo, hi, count, with_ked);
}

}  // namespace vr
