/*
 * Draws the shared parts of the optical plots: axes, curves, perspective surfaces, level maps and
 * labels. Positions are in world units, so a caller sets the window with set_plot_world or
 * fit_world_window before drawing curves or axes, while plot_perspective_grid sets its own. Curve
 * values are divided by a full scale, which plot_scale_nice can supply, and are joined by a cubic
 * spline where there are enough points. The perspective plot runs plot_curve in its storing mode
 * to resample each row, then hides what lies below the rows already drawn. The horizon of that
 * plot is kept in a file-level vector until the next one replaces it.
 */
#include "optics/evaluate/plot_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "framework/command/cubic_spline.h"
#include "framework/command/error_reporting.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

// Magnitudes below this count as zero, mostly to guard divisions.
constexpr double kTiny = 1e-40;

// Replaced at the end of each completed perspective plot, so a pointer obtained from
// last_perspective_horizon must not be held across another one.
std::vector<short> horizon_kept;

// In window_viewport the first argument 2 reads and 1 sets; the second selects the viewport (1) or
// the world window (2).
ViewportRect current_viewport()
{
    ViewportRect v;
    window_viewport(2, 1, v);
    return v;
}

// A point of a curve: abscissa along the curve's axis and the normalised value.
void curve_point(int orientation, double x, double v, bool move)
{
    // Orientation 1 swaps the axes so the curve runs upwards: abscissa 3 with value 0.5 lands at
    // (0.5, 3).
    const double px = orientation == 1 ? v : x, py = orientation == 1 ? x : v;
    if (move)
        move_to(px, py);
    else
        draw_to(px, py);
}

// A vanishing value gives exactly 0 without dividing. The callers replace a vanishing full scale
// by 1 beforehand, so other values have a usable divisor.
double shown(double v, double full)
{
    return std::fabs(v) <= kTiny ? 0 : v / full;
}

}  // namespace

// Returns a round scale for value, or the fixed scale from the preferences if one is set. A fixed
// scale serves for one call, since it is reset to 0 below; mode 10 neither uses nor resets it.
double plot_scale_nice(double value, int mode)
{
    const double fixed = std::fabs(pref_real(kPrefGraphicsScale));
    double result;
    if (fixed >= kTiny && mode != 10) {
        result = fixed;
    } else {
        double f = std::fabs(value);
        if (!(f >= kTiny)) f = kTiny;  // NaN too
        // Infinity times 0.1 is still infinity, so without this the reducing loop below would
        // never end.
        if (std::isinf(f)) f = 1e300;
        // The loops bring f into the range above 1 up to 10 while f times m keeps the value: 0.037
        // becomes 3.7 with m 0.01, and 1 becomes 10 with m 0.1.
        double m = 1;
        while (f <= 1) f *= 10, m *= 0.1;
        while (f > 10) f *= 0.1, m *= 10;
        double c;
        // Modes 1 and 10 round up to 2, 5 or 10, mode 3 rounds to the nearest whole number and the
        // others round down. For 0.037 that gives 0.05, 0.04 and 0.03.
        if (mode == 1 || mode == 10)
            c = f <= 2 ? 2 : f <= 5 ? 5 : 10;
        else if (mode == 3)
            c = std::floor(f + 0.5);
        else
            c = std::floor(f);
        result = c * m;
        // The minimum applies only to a scale derived from the data; a fixed scale is taken as it
        // is.
        const double minimum = pref_real(kPrefGraphicsMinimumScale);
        if (minimum > 0 && result < minimum) result = minimum;
    }
    set_pref_real(kPrefGraphicsCurrentScale, result);
    if (mode != 10) set_pref_real(kPrefGraphicsScale, 0);
    return result;
}

// Draws both axes through the origin. spacing is a fraction of the axis's upper end and tick is a
// length; zero for either picks the default.
void draw_axes_with_ticks(double xmin, double xmax, double ymin, double ymax, double spacing, double tick)
{
    if (std::fabs(spacing) < kTiny) spacing = 0.2;
    if (std::fabs(tick) < kTiny) tick = 0.025;
    move_to(xmin, 0);
    draw_to(xmax, 0);
    const double W = xmax - xmin, H = ymax - ymin;
    ViewportRect world;
    window_viewport(2, 2, world);
    // Ticks on the x axis are measured in y units, so their length is corrected to look like those
    // on the y axis. This first estimate uses the world window's proportions and is replaced when
    // the client size is known.
    double t = tick;
    const double ww = world.x_max - world.x_min, wh = world.y_max - world.y_min;
    if (std::fabs(ww) > kTiny && std::fabs(wh) > kTiny) t = tick * 0.625 / (wh / ww);
    int cw = 0, ch = 0;
    get_graphics_client_size(cw, ch);
    const ViewportRect v = current_viewport();
    const double vw = v.x_max - v.x_min, vh = v.y_max - v.y_min;
    // Uses the viewport's width and height in pixels: a full viewport of 800 by 500 turns a tick
    // of 0.025 into 0.04. The next line scales it again if the y range is shorter than the x
    // range.
    if (cw > 0 && ch > 0 && vh > 0) t = tick * (vw * cw) / (vh * ch);
    if (std::fabs(W) > kTiny && std::fabs(H / W) < 1) t *= std::fabs(H / W);

    // At most this many ticks per axis: a spacing far below the axis length would otherwise
    // draw for ever.
    constexpr int kMaxTicks = 10000;
    // With xmax 1 and spacing 0.2 the step is 0.2. An axis ending at 0 uses its whole length
    // instead, and a negative step draws no ticks.
    const double s = (xmax != 0 ? xmax : W) * spacing;
    double lo = std::max(ymin, -t), hi = std::min(ymax, t);
    // A tick with room on both sides would be 2t long, so it is halved to t. When the axis lies on
    // the edge of the range, one side is already cut off and the remaining length t is kept.
    if (std::fabs(hi - lo) > t) lo *= 0.5, hi *= 0.5;
    if (std::fabs(s) > kTiny && s > 0) {
        int k = 0;
        // Each position is computed from the tick number rather than by repeated addition, so
        // rounding errors do not build up along the axis.
        for (double x = xmin; x - xmax < kTiny && k < kMaxTicks; x = xmin + (++k) * s) {
            move_to(x, hi);
            draw_to(x, lo);
        }
    }
    move_to(0, ymin);
    draw_to(0, ymax);
    // The y axis is the reference for tick length, so no correction is applied here.
    const double t2 = tick;
    const double s2 = (ymax != 0 ? ymax : H) * spacing;
    double lo2 = std::max(xmin, -t2), hi2 = std::min(xmax, t2);
    if (std::fabs(hi2 - lo2) > t2) lo2 *= 0.5, hi2 *= 0.5;
    if (std::fabs(s2) > kTiny && s2 > 0) {
        int k = 0;
        for (double y = ymin; y - ymax < kTiny && k < kMaxTicks; y = ymin + (++k) * s2) {
            move_to(hi2, y);
            draw_to(lo2, y);
        }
    }
    end_picture(0);
}

// Solves for the second derivatives of a cubic spline through equally spaced points; y2 needs room
// for count values. Too few points or a vanishing step set failed and leave y2 untouched.
void uniform_spline_second_derivatives(int count, double h, bool& failed, const double* y, double* y2)
{
    failed = false;
    if (count < 2 || std::fabs(h) < kTiny) {
        failed = true;
        return;
    }
    if (count == 2) {
        y2[0] = y2[1] = (y[1] - y[0]) / h;
        return;
    }
    std::vector<double> u;
    try {
        u.assign(std::size_t(count), 0.0);
    } catch (const std::bad_alloc&) {
        failed = true;
        return;
    }
    const int n = count;
    const double h2 = h * h;
    // The end condition is M0 + M1/2 = b0/h2, with both derivatives estimated by differences of
    // the data, four points when available. The ends are therefore not forced to zero curvature.
    const double b0 = n == 3 ? 1.5 * (y[0] - 2 * y[1] + y[2]) : 0.5 * (5 * y[0] - 12 * y[1] + 9 * y[2] - 2 * y[3]);
    // During the forward pass y2 holds elimination factors and u the reduced right-hand sides; y2
    // becomes the answer only in the backward pass.
    y2[0] = -0.5;
    u[0] = b0 / h2;
    for (int i = 1; i <= n - 2; ++i) {
        const double p = 0.5 * y2[i - 1] + 2;
        y2[i] = -0.5 / p;
        u[std::size_t(i)] = (3 * (y[i + 1] - 2 * y[i] + y[i - 1]) / h2 - 0.5 * u[std::size_t(i - 1)]) / p;
    }
    const double bn = n == 3 ? 1.5 * (y[n - 3] - 2 * y[n - 2] + y[n - 1])
                             : 0.5 * (5 * y[n - 1] - 12 * y[n - 2] + 9 * y[n - 3] - 2 * y[n - 4]);
    y2[n - 1] = (bn / h2 - 0.5 * u[std::size_t(n - 2)]) / (0.5 * y2[n - 2] + 1);
    // Runs downwards because each value needs the finished one above it. For y = 0, 1, 4 with h =
    // 1 the last value is 2, and this gives 2 for the other two as well, the second derivative of
    // x squared.
    for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[std::size_t(k)];
}

// Orientation 0 draws along x, 1 draws along y, and 2 draws nothing but stores the samples in
// extra. In the storing mode extra must hold (count - 1) * S + 1 values, S being sub_steps but at
// least 1; otherwise a non-null extra supplies the slope at the first point. Returns 0 or
// kMsgCurveFailed.
int plot_curve(int count, double x0, double dx, int sub_steps, double full_scale, int orientation, int marker,
               const double* values, double* extra)
{
    if (count < 1 || !values) return 0;
    const int S = std::max(1, sub_steps);
    const double fs = std::fabs(full_scale) < kTiny ? 1 : full_scale;
    const bool store = orientation == 2;
    const int symbol = std::abs(marker);
    // A negative marker number selects the same symbol with about half as many marks along a
    // spline curve.
    const int every = marker < 0 ? 2 : 4;
    const double size = plot_marker_size();
    std::vector<double> y2;
    // One or two points, or a failed allocation, fall back to straight pieces further down.
    bool spline = count > 2;
    if (spline) {
        try {
            y2.assign(std::size_t(count), 0.0);
        } catch (const std::bad_alloc&) {
            spline = false;
        }
    }
    if (spline) {
        bool fold = false;
        // With a given start slope the general spline routine is used, and in orientation 0 the
        // drawn line is folded so that negative values appear above the axis.
        if (extra && !store) {
            std::vector<double> xs(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) xs[std::size_t(i)] = i * dx;
            if (spline_second_derivatives(xs.data(), values, count, extra[0], kSplineSlopeNotGiven, y2.data()) != 0)
                return kMsgCurveFailed;
            fold = orientation == 0;
        } else {
            bool failed = false;
            uniform_spline_second_derivatives(count, dx, failed, values, y2.data());
            if (failed) return kMsgCurveFailed;
        }
        auto folded = [fold](double v) { return fold ? std::fabs(v) : v; };
        int out = 0;
        if (!store) curve_point(orientation, x0, folded(shown(values[0], fs)), true);
        for (int i = 0; i + 1 < count; ++i) {
            const double v0 = values[i], v1 = values[i + 1], s0 = y2[std::size_t(i)], s1 = y2[std::size_t(i + 1)];
            // The slope at the left end of the interval, from the two end values and second
            // derivatives. For a step 1 from 0 to 1 with both second derivatives 2 it is 1 - 6/6 =
            // 0, so the cubic below becomes tau squared.
            const double a1 = (v1 - v0) / dx - dx * (2 * s0 + s1) / 6;
            // An interval's end point is the next one's first sample, so only the last interval
            // includes its end. Storing it twice would overrun the size the caller allowed for.
            const int last = i + 2 == count ? S : S - 1;
            for (int k = 0; k <= last; ++k) {
                const double tau = k * dx / S;
                const double y = v0 + a1 * tau + (s0 / 2) * tau * tau + ((s1 - s0) / (6 * dx)) * tau * tau * tau;
                if (store)
                    extra[out++] = shown(y, fs);
                else
                    curve_point(orientation, x0 + i * dx + tau, folded(shown(y, fs)), false);
            }
        }
        if (!store && marker != 0) {
            set_line_style(0);
            // With 20 points and a positive marker the step is 5, marking points 0, 5, 10 and 15;
            // a negative marker gives 0 and 10. Three points are marked only at the ends.
            const int step = count / every;
            for (int i = 0; i < count; ++i) {
                const bool mark = count > 3 ? (step > 0 && i % step == 0) : (i == 0 || i == count - 1);
                if (!mark) continue;
                curve_point(orientation, x0 + i * dx, shown(values[i], fs), true);
                draw_marker_at_current(symbol, size);
            }
        }
        if (!store) end_picture(0);
        return 0;
    }
    // Straight pieces.
    if (store) {
        int out = 0;
        // The first value is stored once and each interval then adds S samples, giving the same
        // count as the spline branch, so a caller can size its buffer without knowing which one
        // ran.
        extra[out++] = shown(values[0], fs);
        for (int i = 0; i + 1 < count; ++i)
            for (int k = 1; k <= S; ++k) {
                const double a = double(k) / S;
                extra[out++] = shown(values[i] + a * (values[i + 1] - values[i]), fs);
            }
        return 0;
    }
    curve_point(orientation, x0, shown(values[0], fs), true);
    if (marker != 0) draw_marker_at_current(symbol, size);
    for (int i = 1; i < count; ++i) {
        curve_point(orientation, x0 + i * dx, shown(values[i], fs), false);
        if (marker != 0) draw_marker_at_current(symbol, size);
    }
    end_picture(0);
    return 0;
}

// Enlarges one side of the given range until the window has the proportion k, keeping its centre;
// nothing is cut off. An empty, reversed or NaN x range leaves the current window alone.
void fit_world_window(double x0, double x1, double y0, double y1, int equal_scale)
{
    if (!(x1 - x0 > kTiny)) return;
    const ViewportRect v = current_viewport();
    const double vw = v.x_max - v.x_min, vh = v.y_max - v.y_min;
    const double k = 0.618034 * (vw > 0 ? vh / vw : 1);
    // With a square viewport k is 0.618034, so x from 0 to 10 and y from 0 to 2 is too flat: y
    // grows to about -2.09 to 4.09.
    if ((y1 - y0) / (x1 - x0) > k) {
        const double c = (x0 + x1) / 2, half = (y1 - y0) / (2 * k);
        x0 = c - half, x1 = c + half;
    } else {
        const double c = (y0 + y1) / 2, half = k * (x1 - x0) / 2;
        y0 = c - half, y1 = c + half;
    }
    set_plot_world(x0, x1, y0, y1, equal_scale);
}

// Draws the grid as oblique rows from the nearest to the farthest, each raised and shifted from
// the one before, with hidden parts left out. A grid size out of range or a null grid draws
// nothing and returns 0; a failed allocation shows a message and returns -9998.
int plot_perspective_grid(int rows_as_given, int n, int offset, const double* const* grid, double vmin, double vmax,
                          double height_scale, double aspect, int layout)
{
    if (n < 2 || n > kMaxPerspectiveGrid || !grid) return 0;
    // Layout 0 surrounds the data with a ring of missing values, so N is n + 2.
    const int border = layout == 0 ? 1 : 0;
    const int N = n + 2 * border;
    // The rows of the view (N x N, missing values around the data), nearest first.
    std::vector<std::vector<double>> rows;
    try {
        rows.assign(std::size_t(N), std::vector<double>(std::size_t(N), kPlotMissing));
    } catch (const std::bad_alloc&) {
        show_message(kMsgPlotNoMemory);
        return -9998;
    }
    // offset moves the first index of grid in both cases, whether that index runs over the view's
    // rows or its columns.
    auto value = [&](int i, int j) {
        return rows_as_given == 1 ? grid[offset + i][j] : grid[offset + j][i];
    };
    int m_rows = n, m_cols = n;
    // An aspect other than 1 shortens one direction: with n = 10, 0.5 leaves 5 rows and 2 leaves 5
    // columns. 0 is treated like 1.
    if (aspect != 1 && aspect != 0) {
        if (aspect <= 1)
            m_rows = std::max(1, int(std::floor(n * aspect + 0.5)));
        else
            m_cols = std::max(1, int(std::floor(n / aspect + 0.5)));
    }
    // Chooses which grid line stands for line k of m: for n = 10 and m = 5 it takes 1, 3, 5, 7 and
    // 9.
    auto pick = [n](int k, int m) { return std::min(n - 1, int(std::floor((k + 0.5) * n / m + 0.5))); };
    // Centres the shortened data; the cells around it keep the missing value.
    const int row_pad = (n - m_rows) / 2, col_pad = (n - m_cols) / 2;
    for (int a = 0; a < m_rows; ++a)
        for (int b = 0; b < m_cols; ++b) {
            const int gi = m_rows == n ? a : pick(a, m_rows), gj = m_cols == n ? b : pick(b, m_cols);
            rows[std::size_t(border + row_pad + a)][std::size_t(border + col_pad + b)] = value(gi, gj);
        }

    constexpr int kSub = 32;
    const double sx = (layout == 0 ? 640.0 : 827.5) / N;
    const int shift_per_row = layout == 0 ? 16 : 8;
    const double rise = layout == 0 ? 7000 : 4000;
    // The horizon has one entry per resampled position, 32 to a cell, plus space for the sideways
    // shift of the rows. For N = 10 in layout 0 that is 289 + 160 = 449.
    const int positions = (N - 1) * kSub + 1 + shift_per_row * N;
    std::vector<short> horizon;
    std::vector<double> resampled;
    try {
        // Starts far below the base line. The first row has base 0, so its points are visible as
        // long as the value is above -2 * hs.
        horizon.assign(std::size_t(positions), short(-10000));
        resampled.assign(std::size_t((N - 1) * kSub + 1), 0.0);
    } catch (const std::bad_alloc&) {
        show_message(kMsgPlotNoMemory);
        return -9998;
    }
    const double hs = std::fabs(height_scale) < kTiny ? 1 : height_scale;
    set_plot_world(0, positions * sx / kSub, -12000, 2 * rise + 12000, 0);
    const double span = vmax - vmin;
    const double factor = std::fabs(span) < kTiny ? 47 : 47 / span;
    // The smallest value gets pen 185 and the largest 138. The clamp is needed because the spline
    // may swing beyond vmin and vmax between data points.
    auto pen_for = [&](double v) {
        return std::clamp(185 - int(std::floor((v - vmin) * factor)), 138, 185);
    };
    int result = 0;
    for (int r = 0; r < N; ++r) {
        const double t = 1 - r * 2.0 / N;
        // The base climbs from 0 for the nearest row towards 2 * rise: halfway through the rows it
        // equals rise.
        const double base = (1 - t) * rise;
        const int shift = shift_per_row * r;
        const std::vector<double>& row = rows[std::size_t(r)];
        int j = 0;
        while (j < N) {
            while (j < N && !(row[std::size_t(j)] < kPlotMissing)) ++j;
            // Each unbroken run of present values is splined on its own, so curves do not bridge
            // gaps. The negated test also treats NaN as missing.
            const int start = j;
            while (j < N && row[std::size_t(j)] < kPlotMissing) ++j;
            const int len = j - start;
            if (len < 1) continue;
            // Stores the run's samples divided by 2 * hs. Multiplied by 10000 they become heights,
            // and multiplied by 2 * hs again they give back the data value for the pen.
            result = plot_curve(len, 0, 1, kSub, 2 * hs, 2, 0, row.data() + start, resampled.data());
            if (result != 0) continue;
            const int samples = (len - 1) * kSub + 1;
            bool was_visible = false;
            double prev_h = 0;
            int prev_p = 0;
            for (int k = 0; k < samples; ++k) {
                const int p = start * kSub + k + shift;
                if (p < 0 || p >= positions) continue;
                const double h = base + 10000 * resampled[std::size_t(k)];
                const double hor = horizon[std::size_t(p)];
                const bool visible = h > hor;
                const double X = p * sx / kSub;
                if (k > 0) {
                    const double prev_hor = horizon[std::size_t(prev_p)];
                    if (visible != was_visible) {
                        // The crossing with the horizon between the two positions.
                        const double d = (h - hor) - (prev_h - prev_hor);
                        // The fraction of the step at which the row meets the horizon: 2 below
                        // before and 6 above now gives 2/8 = 0.25.
                        const double a = std::fabs(d) < kTiny ? 0 : -(prev_h - prev_hor) / d;
                        const double cx = (prev_p + a * (p - prev_p)) * sx / kSub;
                        const double cy = prev_h + a * (h - prev_h);
                        if (visible) {
                            move_to(cx, cy);
                            set_pen(pen_for(resampled[std::size_t(k)] * 2 * hs));
                            draw_to(X, h);
                        } else {
                            draw_to(cx, cy);
                        }
                    } else if (visible) {
                        set_pen(pen_for(resampled[std::size_t(k)] * 2 * hs));
                        draw_to(X, h);
                    }
                } else if (visible) {
                    move_to(X, h);
                }
                // Only visible points raise the horizon, which so follows the highest outline
                // drawn. The clamp comes before the conversion because a double outside the range
                // of short has no defined result.
                if (visible) horizon[std::size_t(p)] = short(std::min(32767.0, std::max(-32768.0, std::round(h))));
                was_visible = visible;
                prev_h = h;
                prev_p = p;
            }
        }
        // To the right of the row's end the horizon is set to the row's base level. The part of
        // the next row that the shift carries out there is then compared with that level instead
        // of -10000.
        const int last = (N - 1) * kSub + shift;
        for (int p = std::max(0, last); p < positions; ++p) horizon[std::size_t(p)] = short(std::lround(base));
    }
    end_picture(0);
    horizon_kept = horizon;
    return result;
}

// Fills one rectangle per grid value, coloured by level, or by fringes when fringe_period is not
// near zero. The map is centred on the origin and reaches 1.075 each way before the aspect narrows
// it.
int plot_level_map(int transposed, int palette, int n, int offset, const double* const* grid, double vmin, double vmax,
                   double fringe_period, double tilt_x, double tilt_y, double aspect)
{
    if (n < 1 || n > kMaxPerspectiveGrid || !grid) return 0;
    double w = 2.15 / n, h = 2.15 / n;
    double ex = 1.075, ey = 1.075;
    // Aspect 0.5 halves the cell width and the x extent together, 2 halves the height and the y
    // extent, so the cells still meet without gaps.
    if (aspect != 1 && aspect != 0) {
        if (aspect <= 1)
            w *= aspect, ex *= aspect;
        else
            h /= aspect, ey /= aspect;
    }
    const double span = vmax - vmin;
    const int levels = palette == 0 ? 47 : 32;
    const double factor = std::fabs(span) < kTiny ? levels : levels / span;
    // Relative steps: from the cell's centre to its lower left corner, then round the four sides
    // back to that corner.
    const double dx[5] = {-w / 2, w, 0, -w, 0};
    const double dy[5] = {-h / 2, 0, h, 0, -h};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double v = transposed ? grid[offset + j][i] : grid[offset + i][j];
            // The missing value is recognised with either sign; such cells and non-finite ones are
            // left unpainted.
            if (std::fabs(v) == kPlotMissing || !std::isfinite(v)) continue;
            const double X = -ex + (i + 0.5) * 2 * ex / n, Y = -ey + (j + 0.5) * 2 * ey / n;
            int pen;
            if (std::fabs(fringe_period) >= 1e-8) {
                // The squared cosine repeats for every fringe_period of v: without tilt, v = 0
                // gives pen 41 and half a period gives pen 9. A tilt_x of 1 adds one fringe
                // between X = -1 and X = 1.
                const double phase = M_PI * (v / fringe_period - 0.5 * (X * tilt_x + Y * tilt_y));
                const double c = std::cos(phase);
                pen = std::clamp(int(std::floor(32 * c * c + 9)), 9, 41);
            } else if (palette == 0) {
                // Uses the same pens as the perspective plot, with high values at low pen numbers;
                // the other palette below runs the opposite way.
                pen = std::clamp(185 - int(std::floor((v - vmin) * factor)), 138, 185);
            } else {
                pen = std::clamp(int(std::floor((v - vmin) * factor)) + 9, 9, 41);
            }
            set_pen(pen);
            move_to(X, Y);
            draw_polyline_relative(dx, dy, 5, pen);
        }
    end_picture(0);
    return 0;
}

// Gives the first six curves their symbols, so curve 2 gets symbol 3; other numbers pass through
// unchanged.
int curve_marker_symbol(int k)
{
    static const int symbols[6] = {1, 3, 5, 2, 4, 6};
    return k >= 1 && k <= 6 ? symbols[k - 1] : k;
}

// Text naming the wavelengths with their marker codes: a count of 3 gives "WV1-3 @1@3@5". A count
// below 2 names only the current wavelength, whose stored index starts at 0.
std::string wavelength_label(int count)
{
    auto code = [](int symbol) {
        char b[16];
        // Symbols from 10 upwards are written as a letter so that the code stays one character
        // long; 10 becomes j.
        if (symbol < 10)
            std::snprintf(b, sizeof b, "@%d", symbol);
        else
            std::snprintf(b, sizeof b, "@%c", char(96 + std::min(symbol, 31)));
        return std::string(b);
    };
    char head[32];
    std::string out;
    if (count >= 2) {
        std::snprintf(head, sizeof head, "WV1-%d ", count);
        out = head;
        for (int i = 1; i <= count; ++i) out += code(curve_marker_symbol(i));
    } else {
        const int w = lens.current_wavelength + 1;
        std::snprintf(head, sizeof head, "WV%d ", w);
        out = head + code(curve_marker_symbol(w));
    }
    return out;
}

// Viewports with an area under 0.2 get the larger marker size: 0.4 by 0.4 is 0.16 and returns
// 3.125.
double plot_marker_size()
{
    const ViewportRect v = current_viewport();
    return (v.x_max - v.x_min) * (v.y_max - v.y_min) < 0.2 ? 3.125 : 1.25;
}

std::string message_string(int n, std::initializer_list<FormatArg> args)
{
    std::string out;
    checked_format(out, message_text(n), args);
    return out;
}

void plot_message(int n, std::initializer_list<FormatArg> args)
{
    draw_graphics_text(message_string(n, args));
}

void plot_text_at(double x, double y, int alignment, const std::string& text)
{
    move_to(x, y);
    // Only the alignment changes; the angle already in force is passed back, so rotated text stays
    // rotated.
    set_text_alignment(alignment, text_attributes().angle);
    draw_graphics_text(text);
}

void plot_message_at(double x, double y, int alignment, int n, std::initializer_list<FormatArg> args)
{
    move_to(x, y);
    set_text_alignment(alignment, text_attributes().angle);
    plot_message(n, args);
}

// Draws a vertical bar from 0 to height with end strokes 100 units long on a side, which suits a
// world window measured in thousands.
void draw_height_bar(double x, double height, const std::string& text)
{
    constexpr int kMsgHeightBar = -2261;  // values: text
    move_to(x - 100, 0);
    draw_to(x, 0);
    move_to(x, 0);
    draw_to(x, height);
    move_to(x - 100, height);
    draw_to(x + 100, height);
    move_to(x - 100, height / 2);
    set_text_alignment(24, -90);
    plot_message(kMsgHeightBar, {fmt_text(text.c_str())});
    // The angle has to go back to 0 here because plot_text_at and plot_message_at take over
    // whatever angle is in force.
    set_text_alignment(24, 0);
}

void set_plot_world(double x0, double x1, double y0, double y1, int equal_scale)
{
    ViewportRect w;
    w.x_min = x0, w.x_max = x1, w.y_min = y0, w.y_max = y1, w.extra = equal_scale;
    window_viewport(1, 2, w);
}

std::string plot_lens_title()
{
    // The length is limited to the array's size, so a title that fills it without a terminating
    // zero is not read past its end.
    std::string title(lens.title, strnlen(lens.title, sizeof lens.title));
    if (lens.configuration_count > 1) {
        char b[64];
        std::snprintf(b, sizeof b, "%s - CFG %d", title.c_str(), lens.current_configuration);
        return b;
    }
    return title;
}

// Hands out the kept horizon itself, not a copy; count is 0 before any perspective plot has
// completed, and the pointer must not be read then.
const short* last_perspective_horizon(int& count)
{
    count = int(horizon_kept.size());
    return horizon_kept.data();
}

}  // namespace vr
