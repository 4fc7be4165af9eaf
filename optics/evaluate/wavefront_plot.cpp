// The wavefront character map and the wavefront grid: the ray set's path differences against a
// reference sphere shifted to remove the tilt (and the focus), one rule for both so that a map,
// a grid and the wavefront statistics of the title block agree.
#include "optics/evaluate/wavefront_plot.h"

#include <algorithm>
#include <cmath>
#include <string>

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
    if (!lens.opd_wavefront || !lens.wavelength_table || !(lens.wavelength_table[k].wavelength > 0)) return 1;
    return lens.lens_units * 1000 / lens.wavelength_table[k].wavelength;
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
            // The set's path differences are against the reference ray of its own wavelength.
            RayRecord r = reference_ray;
            r.wavelength = k;
            r.trace_mode = 5;
            trace_ray(r);
            chief = r.error == 0 ? r.opd : 0;
            if (lens.opd_wavefront) chief /= waves_factor(k);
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

}  // namespace

void wavefront_map_character(double v, char& ch, int& pen)
{
    const double m = v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    // Beyond the byte range the code would wrap into other characters: the last ones stand.
    const int mi = int(std::clamp(m, -190.0, 200.0));
    ch = char(mi >= 0 ? 48 + mi : 64 - mi);
    pen = (std::abs(mi) % 8) + 1;
}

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
    const double nk = image_space_index(k);
    if (!pref_flag(kPrefEntrancePupilWavefrontCoords) && std::size_t(k) < pupil_span_x.size()) {
        const double lam = lens.wavelength_table[k].wavelength;
        const double R = lens.afocal ? 1 : std::fabs(reference_ray.ref_sphere_radius);
        const double sx = pupil_span_x[std::size_t(k)] * lam * 0.0005 / nk * R;
        const double sy = pupil_span_y[std::size_t(k)] * lam * 0.0005 / nk * R;
        const double hx = pupil_half_width_x[std::size_t(k)], hy = pupil_half_width_y[std::size_t(k)];
        if (sx > 0 && sy > 0 && hx > 0 && hy > 0) {
            const double e = sx * hy / (sy * hx);
            if (std::fabs(e - 1) > 0.01) ratio_out = e;
        }
    }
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
        if (ray_set_mirror) grid[std::size_t(row + row_offset)][std::size_t(n - 1 - col)] = v;
        sum += v;
        sum2 += v * v;
        min_out = std::min(min_out, v);
        max_out = std::max(max_out, v);
    }
    special_surface_extremes(min_out, max_out);
    const double q = lens.opd_wavefront ? waves_factor(k) : 1;
    pv_out = max_out >= min_out ? (max_out - min_out) * q : 0;
    const int ck = rs::rays(k);
    const double inv = ck > 0 ? 1.0 / ck : 0;
    const double var = sum2 * inv - (sum * inv) * (sum * inv);
    rms_out = var > 0 ? std::sqrt(var) * q : 0;
    const double f = frame_factor();
    c_io = frame_rotated() && std::fabs(f) > kTiny ? c / f : c;
    return 0;
}

int wavefront_plot_command()
{
    if (int r = check_int_range(1, "reference", 0, 2)) return r;
    if (int r = check_finite(4, arg_int(0) == 0 ? "increment" : "scale")) return r;
    if (int r = check_finite(5, "focus shift")) return r;
    if (arg_int(0) != 0) {
        // The perspective form traces its own grid of rays; it is not built yet.
        format_message_string(kMsgNotBuiltMode, {fmt_text("The wavefront perspective")});
        return kShownMessage;
    }
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    if (const int e = require_ray_set()) return e;
    AnalysisRecord record;
    record.begin();
    const int result = character_map();
    if (result == 0) {
        const int w = arg_int(3) != 0 ? arg_int(3) : ray_set_wavelength + 1;
        record.finish(kRowWavefrontRecord, 6, {{0, 0}, {3, w}}, {{4, arg_real(4)}, {5, arg_real(5)}}, "Wavefront");
    }
    return result;
}

}  // namespace vr
