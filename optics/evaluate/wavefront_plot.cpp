// The wavefront character map and the wavefront grid: the ray set's path differences against a
// reference sphere shifted to remove the tilt (and the focus), one rule for both so that a map,
// a grid and the wavefront statistics of the title block agree.
#include "optics/evaluate/wavefront_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr int kRowWavefrontRecord = 879;
constexpr int kMaxGrid = 512;

bool frame_rotated() { return image_space_frame && image_space_frame->in_use && image_space_frame->rotated; }
double frame_factor() { return frame_rotated() ? image_space_frame->focus_scale : 1; }

// The factor to waves of wavelength k with OPDW on, else 1.
double waves_factor(int k)
{
    return lens.opd_wavefront ? wavefront_waves_per_unit(k) : 1;
}

// The shifted reference for wavelength k: the sphere's curvature and curvature change (WRSP),
// the moved tilt shifts and the reference ray's own path difference at k.
struct Reference {
    int k = 0;
    double a = 0, b = 0, c = 0;
    double n = 1;
    double kappa = 0, tau = 0;
    bool use_tau = false;
    double chief = 0;

    void prepare(int k_, double a_, double b_, double c_)
    {
        k = k_, a = a_, b = b_, c = c_;
        n = image_space_index(k);
        const RayRecord& ref = reference_ray;
        if (lens.wrsp != 0 && !lens.afocal && std::fabs(ref.dir_m) > kTiny) {
            b -= ref.dir_k / ref.dir_m * c;
            a -= ref.dir_l / ref.dir_m * c;
            const double rho = c / ref.dir_m + ref.ref_sphere_radius;
            kappa = std::fabs(rho) > kTiny ? 1 / rho : rho;
            const double inv_r = std::fabs(ref.ref_sphere_radius) > kTiny ? 1 / ref.ref_sphere_radius : 0;
            tau = (inv_r - kappa) * n * 0.5;
            use_tau = std::fabs(tau) > kTiny;
        } else if (lens.wrsp != 0 && !lens.afocal) {
            // No direction along the axis to move the focus by: the sphere stays as traced.
            kappa = std::fabs(ref.ref_sphere_radius) > kTiny ? 1 / ref.ref_sphere_radius : 0;
        }
        chief = 0;
        if (k != ray_set_wavelength) {
            // The set's path differences are against the reference ray of its own wavelength:
            // the chief ray of wavelength k, aimed for k at the same pupil target, is traced
            // without the aperture checks (it must pass wherever the reference ray passed).
            RayRecord r{};
            r.fbx = reference_ray.fbx;
            r.fby = reference_ray.fby;
            r.fbz = reference_ray.fbz;
            r.fxrf = reference_ray.fxrf;
            r.fyrf = reference_ray.fyrf;
            r.wavelength = k;
            const std::uint8_t opac = optimization_aperture_check;
            optimization_aperture_check = 0;
            r.trace_mode = kModeOptimization;
            reference_trace_running = 1;
            aim_evaluation_ray(r, false, false);
            reference_trace_running = 0;
            r.error = 0;
            r.trace_mode = kModeOptimization;
            trace_ray(r);
            optimization_aperture_check = opac;
            chief = r.error == 0 ? r.opd : 0;
            if (lens.opd_wavefront) chief /= wavefront_waves_per_unit(k);
        }
    }
    // The path difference of ray r (x mirrored for sx = -1), lens units.
    double value(const RaySetRay& r, double sx = 1) const
    {
        const double* d = r.aberration_dir;
        const double* p = r.pupil_point;
        double w;
        if (lens.afocal)
            w = n * p[1] * a + r.opd + n * sx * p[0] * b;
        else if (lens.wrsp != 0)
            w = kappa * p[1] * n * a + r.opd + (use_tau ? (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * tau : 0) +
                kappa * sx * p[0] * n * b;
        else
            w = (a * d[1] + b * sx * d[0] + c * d[2]) * n + r.opd;
        return w - chief;
    }
};

// The pupil's aspect at wavelength k (its spans in the image over its half widths, x over y),
// or 0 when the rays are drawn at their nominal grid places or a quantity is not positive.
double pupil_ellipse_ratio(int k)
{
    if (pref_flag(kPrefEntrancePupilWavefrontCoords) || std::size_t(k) >= pupil_span_x.size()) return 0;
    const double nk = image_space_index(k);
    const double lam = lens.wavelength_table[k].wavelength;
    const double R = lens.afocal ? 1 : std::fabs(reference_ray.ref_sphere_radius);
    const double sx = pupil_span_x[std::size_t(k)] * lam * 0.0005 / nk * R;
    const double sy = pupil_span_y[std::size_t(k)] * lam * 0.0005 / nk * R;
    const double hx = pupil_half_width_x[std::size_t(k)], hy = pupil_half_width_y[std::size_t(k)];
    if (!(sx > 0 && sy > 0 && hx > 0 && hy > 0)) return 0;
    return sx * hy / (sy * hx);
}

// The special-surface rule: a wavefront of one sign on a lens with lettered apertures or
// diffractive records is measured from 0.
void special_surface_extremes(double& lo, double& hi)
{
    if (!lens_has_special_surfaces()) return;
    if (lo > 0 && hi > 0) lo = 0;
    else if (lo < 0 && hi < 0) hi = 0;
}

int refuse_wavelength(int number)
{
    format_message_string(-2442, {fmt_int(number)});
    return kShownMessage;
}

// The 0-based wavelength of argument 3 (0: the ray set's), or the refusal.
int plot_wavelength(int& k)
{
    const int number = arg_int(3);
    if (number == 0) {
        k = ray_set_wavelength;
        return 0;
    }
    if (number < 0 || number > lens.wavelength_count || rs::rays(number - 1) < 1) return refuse_wavelength(number);
    k = number - 1;
    return 0;
}

int character_map()
{
    int k = 0;
    if (const int e = plot_wavelength(k)) return e;
    double increment = arg_real(4), c = arg_real(5);
    double a = 0, b = 0;
    fit_reference_tilt(k, a, b, c);
    c *= frame_factor();
    Reference ref;
    ref.prepare(k, a, b, c);
    const double q = waves_factor(k);
    if (std::fabs(increment) <= kTiny) {
        double lo = 1e20, hi = -1e20;
        for (int i = 0; i < ray_set_count; ++i) {
            const RaySetRay& r = ray_set[std::size_t(i)];
            if (r.wavelength != k) continue;
            const double v = ref.value(r);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        special_surface_extremes(lo, hi);
        const double pv = hi >= lo ? (hi - lo) * (lens.opd_wavefront ? q : 1) : 0;
        increment = pv * 0.125;
    }
    if (std::fabs(increment) < kTiny) increment = kTiny;
    const double f = frame_factor();
    analysis_plot_frame(std::fabs(f) > kTiny ? c / f : c, a, b, increment, k + 200);

    const ViewportRect& vp = gfx.ctx->viewport;
    double size = (20 / std::max(1.0, ray_set_divisions)) * (vp.extra != 0 ? vp.extra / 10.0 : 1);
    if (!(vp.x_min == 0 && vp.x_max == 1 && vp.y_min == 0 && vp.y_max == 1)) size *= 1.5;
    const bool nominal = pref_flag(kPrefEntrancePupilWavefrontCoords) != 0;
    if (!nominal) {
        double X = -1, Y = -1;
        for (int i = 0; i < ray_set_count; ++i) {
            const RaySetRay& r = ray_set[std::size_t(i)];
            if (r.wavelength != k) continue;
            X = std::max(X, std::fabs(r.pupil_point[0]));
            Y = std::max(Y, std::fabs(r.pupil_point[1]));
        }
        const double hx = pupil_half_width_x.size() > std::size_t(k) ? pupil_half_width_x[std::size_t(k)] : 0;
        const double hy = pupil_half_width_y.size() > std::size_t(k) ? pupil_half_width_y[std::size_t(k)] : 0;
        if (X > 0 && Y > 0 && hx > 0 && hy > 0) {
            const double g = std::max(X / hx, Y / hy);
            fit_world_window(-1.2 * g, 1.2 * g, -1.1 * g, 1.4 * g, 1);
            if (std::fabs(X * hy / (Y * hx) - 1) > 0.1) size *= X / Y > 1 ? Y / X : X / Y;
        }
        if (lens.extended_aperture_flag) size *= 0.5;
    }
    set_pen(-1);
    set_text_size(size, 0, 0);
    for (int i = 0; i < ray_set_count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        if (r.wavelength != k) continue;
        const double x = nominal ? r.grid_x * grid_unit : r.pupil_point[0];
        const double y = nominal ? r.grid_y * grid_unit : r.pupil_point[1];
        char ch = '0';
        int pen = 1;
        wavefront_map_character(ref.value(r) * q / increment, ch, pen);
        const char text[2] = {ch, 0};
        set_pen(pen);
        plot_message_at(x, y, 5, -2245, {fmt_text(text)});
        if (ray_set_mirror) plot_message_at(-x, y, 5, -2245, {fmt_text(text)});
    }
    set_text_size(1, 0, 0);
    end_picture(0);
    return 0;
}

// The path difference of a freshly traced ray against the shifted reference, by the rule of
// the ray set's rays (its point on the reference sphere and its direction terms).
double traced_value(const Reference& ref, const RayRecord& r)
{
    RaySetRay s{};
    ray_set_pupil_point(r, s.pupil_point, s.aberration_dir);
    s.opd = r.opd;
    return ref.value(s);
}

WavefrontPerspectiveTrace last_trace;

// The crossing of the row's segment from (x - w, y_prev) to (x, y) with the horizon's segment
// from h_prev to h over the same column, as the distance from x - w.
double horizon_crossing(double y_prev, double y, double h_prev, double h, double w)
{
    const double d = (y - y_prev) - (h - h_prev);
    return std::fabs(d) < kTiny ? 0 : (h_prev - y_prev) * w / d;
}

int perspective()
{
    int k = 0;
    if (const int e = plot_wavelength(k)) return e;
    if (lens.afocal && arg_int(1) == 1) {
        format_message_string(-2260, {});
        return kShownMessage;
    }
    int n = arg_int(6);
    if (n % 2) ++n;
    const int m = n + 5;
    std::vector<double> row, resampled;
    std::vector<short> horizon;
    std::vector<double> values;
    try {
        row.assign(std::size_t(m), kPlotMissing);
        horizon.assign(std::size_t(6 * m), short(-10000));
        resampled.assign(std::size_t(4 * m), kPlotMissing);
        values.assign(std::size_t(n + 1) * std::size_t(n + 1), kPlotMissing);
    } catch (const std::bad_alloc&) {
        format_message_string(kMsgPlotNoMemory, {});
        return kShownMessage;
    }
    double scale = arg_real(4), c = arg_real(5);
    const int direction = arg_int(2);
    double row_step = -2.0 / n, column_step = 2.0 / n;
    const double w = 5120.0 / n;

    const int reference = arg_int(1);
    double a = 0, b = 0;
    if (reference == 1) {
        fit_reference_tilt_focus(k, a, b, c, false);
    } else {
        fit_reference_tilt(k, a, b, c);
        c *= frame_factor();
        if (reference == 2) a = b = 0;
    }

    // An elliptical pupil is stretched along its longer extent, so that it looks as narrow in
    // the other direction as it is.
    bool elliptical = false;
    double Ex = 1, Ey = 1;
    const double e = pupil_ellipse_ratio(k);
    if (e > 0 && std::fabs(e - 1) > 0.1) {
        elliptical = true;
        if (e > 1) {
            Ey = e, Ex = 1;
            if (direction == 0) column_step = 2 * e / n;
            else row_step = -2 * e / n;
        } else {
            Ey = 1, Ex = 1 / e;
            if (direction == 0) row_step = -2 / (e * n);
            else column_step = 2 / (e * n);
        }
    }
    Reference ref;
    ref.prepare(k, a, b, c);
    const double q = waves_factor(k);
    if (std::fabs(scale) <= kTiny) {
        double lo = 1e20, hi = -1e20;
        for (int i = 0; i < ray_set_count; ++i) {
            const RaySetRay& r = ray_set[std::size_t(i)];
            if (r.wavelength != k) continue;
            lo = std::min(lo, ref.value(r));
            hi = std::max(hi, ref.value(r));
        }
        special_surface_extremes(lo, hi);
        scale = hi >= lo ? (hi - lo) * q : 0;
    }
    set_pref_real(kPrefGraphicsCurrentScale, scale);
    const double f = frame_factor();
    analysis_plot_frame(std::fabs(f) > kTiny ? c / f : c, a, b, scale, k);
    fit_world_window(-1500, 32220, -2500, 24000, 0);
    set_pen(-1);
    if (pref_flag(kPrefGraphicsAxes)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2g", scale);
        draw_wavefront_scale_bar(text, direction != 0);
        set_pen(-1);
    }

    RayRecord tmpl{};
    tmpl.fbx = reference_ray.fbx;
    tmpl.fby = reference_ray.fby;
    tmpl.fbz = reference_ray.fbz;
    tmpl.wavelength = k;
    tmpl.trace_mode = kModeImageSphere;
    int curve_result = 0;
    const int positions = 4 * n + 1;
    std::vector<RayRecord> rays;
    std::vector<int> columns;
    double last_x = 0, y0 = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = 1 - 2.0 * i / n;
        y0 = (1 - t) * 7000;
        const double x0 = 2 * i * w;
        move_to(x0, y0);
        // The row's rays inside the pupil, traced together.
        rays.clear();
        columns.clear();
        for (int j = 0; j <= n; ++j) {
            double px, py;
            if (direction == 0) {
                px = elliptical ? i * row_step + Ex : t;
                py = (elliptical ? -Ey : -1) + j * column_step;
            } else {
                py = elliptical ? -Ey - i * row_step : -t;
                px = (elliptical ? -Ex : -1) + j * column_step;
            }
            row[std::size_t(j)] = kPlotMissing;
            if (px * px + py * py < 1) {
                RayRecord r = tmpl;
                r.fxrf = px;
                r.fyrf = py;
                rays.push_back(r);
                columns.push_back(j);
            }
        }
        trace_rays(std::span<RayRecord>(rays.data(), rays.size()));
        for (std::size_t b = 0; b < rays.size(); ++b)
            if (rays[b].error == 0) row[std::size_t(columns[b])] = q * traced_value(ref, rays[b]);
        for (int j = 0; j <= n; ++j)
            values[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)] = row[std::size_t(j)];
        // Runs of values become 4 samples per step along the row; gaps stay gaps.
        std::fill(resampled.begin(), resampled.end(), kPlotMissing);
        for (int j = 0; j <= n;) {
            if (!(row[std::size_t(j)] < kPlotMissing)) {
                ++j;
                continue;
            }
            int j1 = j;
            while (j1 + 1 <= n && row[std::size_t(j1 + 1)] < kPlotMissing) ++j1;
            const int count = j1 - j + 1;
            const int e = plot_curve(count, -1 + j * column_step, column_step / 4, 4, 2 * scale, 2, 0,
                                     &row[std::size_t(j)], &resampled[std::size_t(4 * j)]);
            if (e != 0) curve_result = e;
            j = j1 + 1;
        }
        // The floating horizon: a part of the row below what nearer rows drew is hidden. A gap
        // (no ray) is skipped: the row starts again after it as at its first position.
        bool visible = true, gap = true;
        double y_prev = y0, h_before = -10000;
        for (int p = 0; p < positions; ++p) {
            const int h = 2 * i + p;
            const double x = h * w;
            const double rv = resampled[std::size_t(p)];
            if (!(rv < kPlotMissing)) {
                gap = true;
                continue;
            }
            const double y = y0 + 10000 * rv;
            const double H = horizon[std::size_t(h)];
            if (gap) {
                gap = false;
                visible = false;
                move_to(x, y);
            } else if (visible && y < H) {
                visible = false;
                const double tc = horizon_crossing(y_prev, y, h_before, H, w);
                draw_to(x - w + tc, y_prev + (y - y_prev) * tc / w);
            } else if (!visible && y > H) {
                visible = true;
                const double hp = horizon[std::size_t(h - 1)];
                const double tc = horizon_crossing(y_prev, y, hp, H, w);
                move_to(x - w + tc, y_prev + (y - y_prev) * tc / w);
            }
            h_before = H;
            if (y > H && y <= 32767) horizon[std::size_t(h)] = short(y >= 0 ? std::floor(y + 0.5) : -std::floor(0.5 - y));
            if (visible) draw_to(x, y);
            y_prev = y;
            last_x = x;
        }
        for (std::size_t h = std::size_t(2 * i + positions); h < horizon.size(); ++h) horizon[h] = short(y0);
        // The row's end drops to its base (a row ending in a gap has nothing to close).
        if (!gap) draw_to(last_x, y0);
    }
    end_picture(0);
    last_trace.n = n;
    last_trace.values = std::move(values);
    last_trace.horizon = std::move(horizon);
    if (curve_result != 0) {
        format_message_string(curve_result, {});
        return kShownMessage;
    }
    return 0;
}

}  // namespace

void wavefront_map_character(double v, char& ch, int& pen)
{
    const double m = v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    // Beyond the byte range the code would wrap into other characters: the last ones stand.
    const int mi = int(std::clamp(m, -190.0, 200.0));
    ch = char(mi >= 0 ? 48 + mi : 64 - mi);
    pen = (std::abs(mi) % 8) + 1;
}

double wavefront_waves_per_unit(int k)
{
    if (!lens.wavelength_table || k < 0 || k >= std::max(1, lens.wavelength_count) ||
        !(lens.wavelength_table[k].wavelength > 0))
        return 1;
    return lens.lens_units * 1000 / lens.wavelength_table[k].wavelength;
}

void draw_wavefront_scale_bar(const std::string& scale_text, bool x_label)
{
    set_pen(1);
    draw_height_bar(-150, 5000, scale_text);
    set_text_alignment(32, 0);
    move_to(8000, -1000);
    draw_to(10000, -1000);
    draw_relative(-500, 200);
    move_to(10000, -1000);
    draw_relative(-500, -200);
    plot_text_at(10000, -1000, 32, x_label ? "X" : "Y");
    set_text_alignment(4, 0);
}

const WavefrontPerspectiveTrace& last_wavefront_perspective() { return last_trace; }

int build_wavefront_grid(int k, int n, int mode, int row_offset, std::vector<std::vector<double>>& grid,
                         double& min_out, double& max_out, double& b_io, double& a_io, double& c_io,
                         double& pv_out, double& ratio_out, double& rms_out)
{
    min_out = 1e20;
    max_out = -1e20;
    double a = 0, b = 0, c = c_io;
    if (mode == 1) {
        fit_reference_tilt_focus(k, a, b, c, false);
    } else if (mode == 0) {
        fit_reference_tilt(k, a, b, c);
        c *= frame_factor();
    } else {
        a = a_io, b = b_io;
    }
    a_io = a, b_io = b;
    ratio_out = 1;
    const double e = pupil_ellipse_ratio(k);
    if (e > 0 && std::fabs(e - 1) > 0.01) ratio_out = e;
    Reference ref;
    ref.prepare(k, a, b, c);
    if (lens.wrsp != 0 && !lens.afocal) a_io = ref.a, b_io = ref.b;
    const double ad = current_spot_conditions().aperture_divisions;
    const long N = std::max(1L, long(std::floor(1 / (grid_unit * ad) + 0.5)));
    double sum = 0, sum2 = 0;
    for (int i = 0; i < ray_set_count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        if (r.wavelength != k) continue;
        const double v = ref.value(r);
        const long row = long(ad * 0.5 + double((r.grid_y / N - 1) / 2));
        const long col = long(ad * 0.5 + double((r.grid_x / N - 1) / 2));
        if (row < 0 || row > n - 1 || col < 0 || col > n - 1) continue;
        grid[std::size_t(row + row_offset)][std::size_t(col)] = v;
        sum += v;
        sum2 += v * v;
        min_out = std::min(min_out, v);
        max_out = std::max(max_out, v);
        if (ray_set_mirror) {
            // The mirrored ray has its own value: an x shift tilts the two halves oppositely.
            const double vm = ref.value(r, -1);
            grid[std::size_t(row + row_offset)][std::size_t(n - 1 - col)] = vm;
            sum += vm;
            sum2 += vm * vm;
            min_out = std::min(min_out, vm);
            max_out = std::max(max_out, vm);
        }
    }
    special_surface_extremes(min_out, max_out);
    const double q = lens.opd_wavefront ? waves_factor(k) : 1;
    pv_out = max_out >= min_out ? (max_out - min_out) * q : 0;
    const int ck = rs::rays(k) * (ray_set_mirror ? 2 : 1);
    const double inv = ck > 0 ? 1.0 / ck : 0;
    const double var = sum2 * inv - (sum * inv) * (sum * inv);
    rms_out = var > 0 ? std::sqrt(var) * q : 0;
    const double f = frame_factor();
    c_io = frame_rotated() && std::fabs(f) > kTiny ? c / f : c;
    return 0;
}

int wavefront_plot_command()
{
    const bool map = arg_int(0) == 0;
    if (int r = check_int_range(1, "reference", 0, 2)) return r;
    if (int r = check_finite(4, map ? "increment" : "scale")) return r;
    if (int r = check_finite(5, "focus shift")) return r;
    if (!map)
        if (int r = check_int_range(6, "grid size", 1, kMaxGrid)) return r;
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    if (const int e = require_ray_set()) return e;
    AnalysisRecord record;
    record.begin();
    const int result = map ? character_map() : perspective();
    if (result == 0) {
        const int w = arg_int(3) != 0 ? arg_int(3) : ray_set_wavelength + 1;
        if (map)
            record.finish(kRowWavefrontRecord, 6, {{0, 0}, {3, w}}, {{4, arg_real(4)}, {5, arg_real(5)}}, "Wavefront");
        else
            record.finish(kRowWavefrontRecord, 7, {{0, 1}, {1, arg_int(1)}, {2, arg_int(2)}, {3, w}, {6, arg_int(6)}},
                          {{4, arg_real(4)}, {5, arg_real(5)}}, "Wavefront");
    }
    return result;
}

}  // namespace vr
