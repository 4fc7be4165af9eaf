// Ray-intercept and path-difference fans of the current object point: a tangential fan across
// the pupil in y in the left panel and a sagittal fan across it in x in the right one, one curve
// per wavelength.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "framework/command/cubic_spline.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/spline_curve.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

// The one record of the last fan plot, created at the first call and shared by all callers.
// ray_fans_plot empties and refills it before drawing, so a reference kept from an earlier plot
// shows the new samples.
AnalysisPlotTrace& analysis_plot_trace()
{
    static AnalysisPlotTrace trace;
    return trace;
}

namespace {

// Magnitudes below this count as zero wherever the code would divide by them.
constexpr double kTiny = 1e-40;

// What a fan panel plots: 0 DY (DYA), 1 DX (DXA), -1 the path difference.
constexpr int kPanelDy = 0, kPanelDx = 1, kPanelOpd = -1;

// World limits that put one panel's curve area into its part of the whole picture, with the curves
// spanning -1 to 1 in y.
struct PanelWorld {
    double x0, x1, y0, y1;
};
// In the full form the world is 4.55 wide, so x from -1 to 1 covers about 2% to 46% of the
// picture; in the half form it is 3.8 wide and covers about 5% to 58%. The top of the curves, y =
// 1, falls at 2.1 / 2.5 = 84% of the height, below the title line at 88%.
PanelWorld tangential_world(bool half) { return half ? PanelWorld{-1.2, 2.6, -1.1, 1.4} : PanelWorld{-1.1, 3.45, -1.1, 1.4}; }
// The widths equal those of the tangential panel, so one unit of abscissa has the same length in
// both. The half form needs room only for x from 0 to 1, about 66% to 92% of the picture.
PanelWorld sagittal_world(bool half) { return half ? PanelWorld{-2.5, 1.3, -1.1, 1.4} : PanelWorld{-3.3, 1.25, -1.1, 1.4}; }

std::string real_text(double v, int type)
{
    return format_real(v, type, 0);
}

// Leaves the panel's world set even when the axes are switched off. A negative abscissa_scale
// means that the abscissa is not an angle; the title is then written unless actual heights are
// plotted.
void ray_fan_panel_axes(const PanelWorld& w, double axis_start, int title, bool half, int kind, double abscissa_scale,
                        bool actual_height, bool cross, bool tangential)
{
    set_plot_world(w.x0, w.x1, w.y0, w.y1, 0);
    if (!pref_flag(kPrefGraphicsAxes)) return;
    draw_axes_with_ticks(axis_start, 1, -1, 1, 0, 0);
    // Added to a message number below, this picks the neighbouring text for an afocal lens: -2381
    // becomes -2380.
    const int afocal = lens.afocal ? 1 : 0;
    if (abscissa_scale >= 0) {
        const int name = tangential ? (kind == kPanelOpd ? -2387 : -2386) : (kind == kPanelOpd ? -2385 : -2384);
        plot_message_at(half ? 1.3 : 1.2, 0, 27, name);
        const std::string s = real_text(round_significant(abscissa_scale, 3), 3);
        set_text_alignment(29, text_attributes().angle);
        plot_message(-2223, {fmt_text(s.c_str())});
    } else if (!actual_height) {
        plot_message_at(1, 0, half ? 32 : 12, title);
    }
    // The ordinate label reads the stored preference and not an argument, so the scale must be
    // settled before the frame is drawn.
    const std::string s = real_text(pref_real(kPrefGraphicsCurrentScale), 3);
    plot_message_at(0, 1, 42, -2223, {fmt_text(s.c_str())});
    set_text_alignment(48, text_attributes().angle);
    // With the half form the tangential panel has no cross curve, so its title must not announce
    // one.
    if (kind == kPanelDy)
        plot_message((cross && !half ? -2396 : -2381) + afocal);
    else if (kind == kPanelDx)
        plot_message((cross ? -2398 : -2383) + afocal);
}

// Must agree with the wavelength range ray_fans_plot draws. With five wavelengths, selection 0
// labels one, selection 1 labels three and any other labels all five.
int label_count(int selection)
{
    if (selection == 0) return 1;
    if (selection == 1 && lens.wavelength_count > 2) return 3;
    return lens.wavelength_count;
}

// Draws in the unit world first, then sets each panel's world in turn and leaves the sagittal one
// active; the curve loop therefore sets the world again for each panel.
void ray_fans_frame(int selection, int row, bool half, int t_kind, int s_kind, double abscissa_scale,
                    bool actual_height, bool cross)
{
    if (pref_flag(kPrefGraphicsAutoclear)) clear_graphics(1);
    set_plot_world(0, 1, 0, 1, 0);
    if (pref_flag(kPrefGraphicsLabels)) {
        draw_frame();
        move_to(0, 0.88);
        draw_to(1, 0.88);
        move_to(0.75, 1);
        draw_to(0.75, 0.88);
        const std::string title = plot_lens_title();
        plot_message_at(0.375, 0.95, 4, row == kRowRayIntercepts ? -2224 : -2225, {fmt_text(title.c_str())});
        const std::string fby = real_text(reference_ray.fby, 5), fbx = real_text(reference_ray.fbx, 5);
        const std::string label = wavelength_label(label_count(selection));
        plot_message_at(0.875, 0.95, 4, -2247, {fmt_text(fby.c_str()), fmt_text(fbx.c_str()), fmt_text(label.c_str())});
    }
    ray_fan_panel_axes(tangential_world(half), -1, -2220, half, t_kind, abscissa_scale, actual_height, cross, true);
    ray_fan_panel_axes(sagittal_world(half), half ? 0 : -1, -2221, half, s_kind, abscissa_scale, actual_height, cross,
                       false);
}

// The reference of the range's first wavelength that the other wavelengths' paths refer to.
struct FirstReference {
    double P0[3] = {0, 0, 0};
    double d0[3] = {0, 0, 1};
    // Both stay 0 for an afocal lens. A radius near zero also leaves inv_R at 0, which makes the
    // focal correction vanish instead of dividing by zero.
    double R = 0, inv_R = 0;
    // The point one radius back from P0 along the reference ray, on the reference sphere about P0;
    // a negative radius puts it ahead of P0.
    double V[3] = {0, 0, 0};
    double slope_x = 0, slope_y = 0;
};

// Copies the values because retrace_at overwrites reference_ray. It has to run while that ray
// still belongs to the first wavelength of the range.
FirstReference keep_reference()
{
    const RayRecord& r = reference_ray;
    FirstReference f;
    f.P0[0] = r.x, f.P0[1] = r.y, f.P0[2] = r.z;
    f.d0[0] = r.dir_k, f.d0[1] = r.dir_l, f.d0[2] = r.dir_m;
    if (!lens.afocal) {
        f.R = r.ref_sphere_radius;
        for (int i = 0; i < 3; ++i) f.V[i] = f.P0[i] - f.R * f.d0[i];
        f.inv_R = std::fabs(f.R) < kTiny ? 0 : 1 / f.R;
    }
    if (std::fabs(r.dir_m) >= kTiny) f.slope_x = r.dir_k / r.dir_m, f.slope_y = r.dir_l / r.dir_m;
    return f;
}

// The index in the space before the image surface, taken from the preceding surface. A surface
// without an index table counts as index 1, and an image surface numbered 0 falls back to surface
// 0.
double image_index(int w)
{
    const int s = std::max(0, lens.image_surface - 1);
    const double* idx = surface_table[s].index_table;
    return idx ? idx[w] : 1;
}

// The path difference of a ray at wavelength w referred to the reference of the range's first
// wavelength (the current reference ray belongs to w).
double chromatic_correction(const RayRecord& ray, const FirstReference& f)
{
    const RayRecord& ref = reference_ray;
    const double r[3] = {ray.x, ray.y, ray.z};
    const double d[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
    const double n = image_index(ray.wavelength);
    double c;
    if (!lens.afocal) {
        // Finds where the ray meets the sphere of radius R about P0. Of the two crossings it takes
        // the one on V's side, and gets the distance as k / den because the product of the two
        // roots is k. For a ray through P0 with R = 100, b is 0, k is -10000 and den is -100, so
        // dist is 100 and Q lies 100 behind P0. With R = -100 it lies 100 ahead.
        const double pr[3] = {f.P0[0] - r[0], f.P0[1] - r[1], f.P0[2] - r[2]};
        const double k = pr[0] * pr[0] + pr[1] * pr[1] + pr[2] * pr[2] - f.R * f.R;
        const double b = pr[0] * d[0] + pr[1] * d[1] + pr[2] * d[2];
        // A ray that misses the sphere would give a negative radicand; clamping it to 0 uses the
        // closest approach instead of producing a NaN.
        const double root = std::sqrt(std::max(0.0, b * b - k));
        const double den = f.R > 0 ? -b - root : root - b;
        const double dist = std::fabs(den) > kTiny ? k / den : 0;
        const double Q[3] = {r[0] - dist * d[0], r[1] - dist * d[1], r[2] - dist * d[2]};
        // pw is how far this wavelength's image point has moved from the first one. The correction
        // is its product with Q - V, times -n / R: with n = 1, R = 100, Q - V = 10 in y and a
        // shift of 0.01 in y, c is -0.001. A ray that crosses at V gets no correction.
        const double pw[3] = {ref.x - f.P0[0], ref.y - f.P0[1], ref.z - f.P0[2]};
        c = -f.inv_R * n * ((Q[0] - f.V[0]) * pw[0] + (Q[1] - f.V[1]) * pw[1] + (Q[2] - f.V[2]) * pw[2]);
    } else {
        const double dd = d[0] * f.d0[0] + d[1] * f.d0[1] + d[2] * f.d0[2];
        // Afocal case: t leads from the plane through P0 normal to the first reference ray to the
        // ray point, so r - t * d lies in that plane. The offset from P0 there is multiplied by
        // the change of the reference slope. An offset of 5 in y and a slope difference of 0.001
        // give 0.005 for n = 1.
        const double t = std::fabs(dd) > kTiny
                             ? (f.d0[0] * (r[0] - f.P0[0]) + f.d0[1] * (r[1] - f.P0[1]) + f.d0[2] * (r[2] - f.P0[2])) / dd
                             : 0;
        if (std::fabs(ref.dir_m) < kTiny) {
            c = 0;
        } else {
            c = n * ((r[1] - t * d[1] - f.P0[1]) * (f.slope_y - ref.dir_l / ref.dir_m) +
                     (r[0] - t * d[0] - f.P0[0]) * (f.slope_x - ref.dir_k / ref.dir_m));
        }
    }
    // Turns the length into waves. With lens_units 1 and a table wavelength of 0.5, a correction
    // of 0.001 becomes 0.001 / 0.0005 = 2.
    if (lens.opd_wavefront) c *= lens.lens_units / (lens.wavelength_table[ray.wavelength].wavelength * 0.001);
    return c;
}

// Retraces the reference ray at wavelength w; with a curved image the frame is left out of that
// trace and the new image point and direction are expressed in the frame instead.
int retrace_at(int w)
{
    // Sets the wavelength in both the ray and the lens and leaves it there, so the caller has to
    // put the old one back.
    reference_ray.wavelength = w;
    lens.current_wavelength = w;
    const std::uint8_t framed = curved_image_frame;
    if (framed) curved_image_frame = 0;
    const int r = retrace_reference_ray();
    // Restored whether or not the trace succeeded, since the fan rays traced next depend on it.
    curved_image_frame = framed;
    if (framed && image_space_frame) {
        RayRecord& ref = reference_ray;
        const ImageSpaceFrame& f = *image_space_frame;
        // The origin is subtracted before the rotation, because it is given in the unrotated axes.
        // The direction is only rotated, as a shift does not change it.
        ref.x -= f.origin[0];
        ref.y -= f.origin[1];
        ref.z -= f.origin[2];
        if (f.rotated) {
            rotate_by_frame_record(f, ref.x, ref.y, ref.z);
            rotate_by_frame_record(f, ref.dir_k, ref.dir_l, ref.dir_m);
        }
    }
    return r;
}

// Three parallel arrays with one entry per ray. The abscissa carries information only in the angle
// and actual-height forms; otherwise the ray's index gives its pupil position.
struct Fan {
    std::vector<double> value, cross, abscissa;
};

// Draws one run of a fan in the angle or actual-height form: a spline over (abscissa, value).
int draw_measured_run(const double* x, const double* y, int n, int symbol, int divisor)
{
    // Two points or fewer keep zero second derivatives, which makes the spline a straight line. x
    // must increase strictly; ray_fans_plot checks this before choosing this way of drawing.
    std::vector<double> y2(std::size_t(std::max(n, 1)), 0.0);
    if (n > 2) {
        const int r = spline_second_derivatives(x, y, n, kSplineSlopeNotGiven, kSplineSlopeNotGiven, y2.data());
        if (r != 0) return r;
    }
    plot_spline_curve(x, y, y2.data(), n, 5, 0);
    set_line_style(0);
    const double size = plot_marker_size();
    for (int j = 0; j < n; ++j) {
        // Spreads the markers evenly over the run: 17 points with divisor 4 are marked at 0, 4, 8,
        // 12 and 16. Runs of up to three points get markers at their ends only.
        const bool mark = n > 3 ? (n / divisor > 0 && j % (n / divisor) == 0) : (j == 0 || j == n - 1);
        if (!mark) continue;
        move_to(x[j], y[j]);
        draw_marker_at_current(symbol, size);
    }
    return 0;
}

}  // namespace

// Traces both fans for each wavelength, finds one common scale, stores the samples in
// analysis_plot_trace and then draws. The tracing works through shared state: object_point,
// reference_ray and the lens's current wavelength are changed on the way and put back at the end.
// A failed trace skips the drawing but still runs that restoring part. Any command other than the
// path-difference row is treated as ray intercepts.
int ray_fans_plot()
{
    const int row = current_command == kRowOpdFans ? kRowOpdFans : kRowRayIntercepts;
    const bool opd = row == kRowOpdFans;
    // The path-difference row has no fan-kind argument at position 1, so its later arguments sit
    // one place lower.
    const int a_scale = opd ? 1 : 2, a_abscissa = opd ? 2 : 3, a_rays = opd ? 3 : 4;
    if (int r = check_finite(a_scale, "ordinate scale")) return r;
    if (int r = check_finite(a_abscissa, "abscissa scale")) return r;
    if (arg_present(a_rays))
        if (int r = check_int_range(a_rays, "number of rays", 0, kMaxPlotRays)) return r;
    const int selection = arg_int(0);
    const int fan_kind = opd ? 0 : arg_int(1);
    const double scale_arg = arg_real(a_scale), abscissa_arg = arg_real(a_abscissa);

    // The window is opened and its lock tested before any lens or object-point state is touched,
    // so these refusals need no restoring.
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    if (!flag_test(kBitObjectPointSet)) {
        const int r = retrace_reference_ray();
        if (r != 0) return r;
    }
    // The object point is replaced by the field and aim of the reference ray while the fans are
    // traced; the copy goes back on both ways out below.
    const ObjectPoint kept_point = object_point;
    object_point.fby = reference_ray.fby;
    object_point.fbx = reference_ray.fbx;
    object_point.fbz = reference_ray.fbz;
    object_point.fyrf = reference_ray.aim_fyrf;
    object_point.fxrf = reference_ray.aim_fxrf;

    // 0 (the argument's default, and what a recorded text holds for it) takes the lens's FANR.
    int N = arg_present(a_rays) && arg_int(a_rays) > 0 ? arg_int(a_rays) : lens.fan_rays;
    // An odd count puts a ray at the pupil centre: 20 becomes 21, the step is 0.1 and ray 10 lies
    // at 0. The smallest fan has 7 rays.
    N = std::min(std::max(N, 6), kMaxPlotRays);
    if (N % 2 == 0) N += 1;

    bool actual = lens.ray_aiming_mode == 2;
    // Heights at the reference surface are plotted as fractions of its aperture radius. A radius
    // of zero leaves them in lens units.
    const double a_ref = surface_table[lens.reference_surface].aperture_radius;
    const double factor = std::fabs(a_ref) < kTiny ? 1 : 1 / std::fabs(a_ref);
    // The angle form wins over actual heights when both would apply, so at most one of the two
    // flags is set.
    bool angle = !lens.afocal && lens.htnu;
    if (angle) actual = false;
    // With no x field and meridional symmetry the negative half of the sagittal fan mirrors the
    // positive one, so only 0 to 1 is traced. The spacing stays the same: 21 rays become 11, and
    // both steps are 0.1.
    const bool half = reference_ray.fbx == 0 && meridional_symmetry;
    const int Ns = half ? N / 2 + 1 : N;
    const double s_start = half ? 0 : -1;
    const double t_step = 2.0 / (N - 1), s_step = (1 - s_start) / (Ns - 1);
    // Fan kind 4 adds the other displacement component as a second curve. It is left out where
    // symmetry makes it zero: in both panels on the axis of a rotationally symmetric lens, and in
    // the tangential panel whenever the half form applies.
    bool cross = !opd && fan_kind == 4 && !(half && rotational_symmetry && reference_ray.fby == 0);
    const bool t_cross = cross && !half;
    // Cleared before tracing so that the test at the end speaks of this plot's rays only.
    if (opd) ref_sphere_missed = 0;

    AnalysisRecord record;
    record.begin();

    const int kept_wavelength = lens.current_wavelength;
    int first = lens.current_wavelength, last = lens.current_wavelength;
    int result = 0;
    // A range of wavelengths starts at index 0, so the reference ray must belong to that
    // wavelength before keep_reference copies it. Selection 1 stops after three wavelengths; other
    // nonzero values take them all.
    if (selection != 0) {
        if (lens.current_wavelength != 0) {
            reference_ray.wavelength = 0;
            lens.current_wavelength = 0;
            result = retrace_reference_ray();
        }
        first = 0;
        last = lens.wavelength_count - 1;
        if (selection == 1 && lens.wavelength_count > 2) last = 2;
    }
    const FirstReference f0 = keep_reference();
    // The coordinate each fan holds fixed. With ray aiming on, the fans cross at the pupil
    // coordinates found for the reference ray instead of at 0.
    const double x_c = lens.ray_aiming_mode == 0 ? 0 : reference_ray.found_fxrf;
    const double y_c = lens.ray_aiming_mode == 0 ? 0 : reference_ray.found_fyrf;

    // The panels' quantities.
    int t_kind = kPanelDy, s_kind = kPanelDx;
    // Kinds 0 and 4 show DY on the left and DX on the right, 1 shows DY in both, 2 shows DX in
    // both, and 3 exchanges the two.
    if (opd) {
        t_kind = s_kind = kPanelOpd;
    } else if (fan_kind == 1) {
        s_kind = kPanelDy;
    } else if (fan_kind == 2) {
        t_kind = kPanelDx;
    } else if (fan_kind == 3) {
        t_kind = kPanelDx, s_kind = kPanelDy;
    }
    // With aperture checking a failed ray leaves a gap in the curve; without it the ray counts as
    // 0 and the curve runs on unbroken.
    const bool apck = lens.aperture_check != 0;
    const double failed_value = apck ? kPlotMissing : 0;

    const int count = std::max(0, last - first + 1);
    std::vector<Fan> tan_fans, sag_fans;
    try {
        tan_fans.assign(std::size_t(count), Fan{});
        sag_fans.assign(std::size_t(count), Fan{});
        for (int k = 0; k < count; ++k) {
            for (Fan* fan : {&tan_fans[std::size_t(k)], &sag_fans[std::size_t(k)]}) {
                const std::size_t n = std::size_t(fan == &tan_fans[std::size_t(k)] ? N : Ns);
                fan->value.assign(n, 0.0);
                fan->cross.assign(n, 0.0);
                fan->abscissa.assign(n, 0.0);
            }
        }
    } catch (const std::bad_alloc&) {
        object_point = kept_point;
        return kMsgPlotNoMemory;
    }

    double max_value = 0, max_abscissa = 0;
    auto quantity = [](const RayRecord& ray, int kind) {
        if (kind == kPanelOpd) return ray.opd;
        if (kind == kPanelDy) return lens.afocal ? ray.res_v : ray.res_y;
        return lens.afocal ? ray.res_u : ray.res_x;
    };
    for (int k = 0; k < count && result == 0; ++k) {
        const int w = first + k;
        // Path differences need a reference ray of the same wavelength as the fan. Ray intercepts
        // keep the reference of the first wavelength throughout.
        if (opd && w != 0) {
            const int r = retrace_at(w);
            if (r != 0) {
                result = r;
                break;
            }
        }
        double ref_sx = 0, ref_sy = 0;
        if (angle) {
            const RayRecord& ref = reference_ray;
            if (std::fabs(ref.dir_m) >= kTiny) ref_sx = ref.dir_k / ref.dir_m, ref_sy = ref.dir_l / ref.dir_m;
            // For path differences the reference is held as an angle, because the abscissa is then
            // the sine of an angle difference; otherwise it is a difference of slopes. A ray slope
            // of 0.1 against a reference of 0 gives 0.0995 in the first case and 0.1 in the
            // second.
            if (opd) ref_sx = std::atan(ref_sx), ref_sy = std::atan(ref_sy);
        }
        for (int panel = 0; panel < 2; ++panel) {
            const bool tangential = panel == 0;
            Fan& fan = tangential ? tan_fans[std::size_t(k)] : sag_fans[std::size_t(k)];
            const int n = tangential ? N : Ns;
            const int kind = tangential ? t_kind : s_kind;
            const bool has_cross = tangential ? t_cross : cross;
            // The rays of the fan, traced together unless they stop at the reference surface
            // on the way; as many as are asked for before an Escape.
            std::vector<RayRecord> rays;
            rays.reserve(std::size_t(n));
            std::vector<double> heights(std::size_t(n), 0.0);
            for (int i = 0; i < n; ++i) {
                // An Escape ends only the fan being built. The entries of rays not traced keep the
                // zeros they were filled with.
                if (poll_escape() != 0) break;
                RayRecord ray{};
                ray.fbx = reference_ray.fbx;
                ray.fby = reference_ray.fby;
                ray.fbz = reference_ray.fbz;
                ray.wavelength = w;
                ray.trace_mode = kModeImage;
                if (tangential) {
                    ray.fyrf = -1 + i * t_step;
                    ray.fxrf = x_c;
                } else {
                    ray.fxrf = s_start + i * s_step;
                    ray.fyrf = y_c;
                }
                if (actual) {
                    double h = 0;
                    start_ray(ray, nullptr);
                    while (ray.error == 0 && ray.surface < lens.reference_surface) trace_to_next_surface(ray);
                    if (ray.error == 0) {
                        // The height is the distance from the axis, signed by the fan's own
                        // coordinate, or by the other one when that is zero. With an aperture
                        // radius of 10, x = 8 and y = -6 give -1 in the tangential fan. It has to
                        // be read here, before the ray goes on to the image.
                        h = std::sqrt(ray.x * ray.x + ray.y * ray.y) * factor;
                        const double a = tangential ? ray.y : ray.x, b = tangential ? ray.x : ray.y;
                        if ((std::fabs(a) < kTiny ? b : a) < 0) h = -h;
                        while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
                        if (ray.error == 0) finish_ray_at_image(ray);
                    }
                    heights[std::size_t(i)] = h;
                }
                rays.push_back(ray);
            }
            if (!actual) trace_rays(std::span<RayRecord>(rays.data(), rays.size()));
            for (int i = 0; i < int(rays.size()); ++i) {
                const RayRecord& ray = rays[std::size_t(i)];
                double h = heights[std::size_t(i)];
                const std::size_t at = std::size_t(i);
                if (ray.error != 0) {
                    fan.value[at] = failed_value;
                    fan.cross[at] = failed_value;
                    fan.abscissa[at] = 0;
                    continue;
                }
                double v = quantity(ray, kind);
                // Refers the path to the first wavelength's reference, so the chromatic shift of
                // the image shows in the curves; the nolc switch leaves it out.
                if (opd && w != 0 && !lens.nolc) v += chromatic_correction(ray, f0);
                fan.value[at] = v;
                max_value = std::max(max_value, std::fabs(v));
                if (has_cross) {
                    fan.cross[at] = quantity(ray, tangential ? kPanelDx : kPanelDy);
                    // The cross curve counts towards the maximum too, since both curves share one
                    // scale.
                    max_value = std::max(max_value, std::fabs(fan.cross[at]));
                }
                if (angle) {
                    double a = 0;
                    if (std::fabs(ray.dir_m) >= kTiny) {
                        const double slope = tangential ? ray.dir_l / ray.dir_m : ray.dir_k / ray.dir_m;
                        const double ref_slope = tangential ? ref_sy : ref_sx;
                        a = opd ? std::sin(std::atan(slope) - ref_slope) : slope - ref_slope;
                    }
                    h = a;
                }
                fan.abscissa[at] = h;
                max_abscissa = std::max(max_abscissa, std::fabs(h));
            }
        }
    }

    lens.current_wavelength = kept_wavelength;
    double scale;
    // A scale given by the user is also stored as the current scale, which is where the axis label
    // reads it.
    if (scale_arg > kTiny) {
        scale = scale_arg;
        set_pref_real(kPrefGraphicsCurrentScale, scale);
    } else {
        scale = plot_scale_nice(max_value, 1);
    }
    double abscissa_scale = max_abscissa;
    if (angle && abscissa_arg > kTiny) abscissa_scale = abscissa_arg;

    // Measured abscissae must increase along each fan.
    if (actual || angle) {
        auto valid = [&](const Fan& fan, int i) { return fan.value[std::size_t(i)] < kPlotMissing; };
        bool ordered = true;
        for (std::vector<Fan>* fans : {&tan_fans, &sag_fans})
            for (Fan& fan : *fans) {
                const int n = int(fan.value.size());
                bool decreasing = false;
                // A fan measured in the opposite sense is mirrored by negating its abscissae: 0.3,
                // 0.1, -0.2 becomes -0.3, -0.1, 0.2. Neighbours with a missing value are not
                // compared.
                for (int i = 0; i + 1 < n && !decreasing; ++i)
                    decreasing = valid(fan, i) && valid(fan, i + 1) && fan.abscissa[std::size_t(i + 1)] < fan.abscissa[std::size_t(i)];
                if (decreasing)
                    for (double& a : fan.abscissa) a = -a;
                for (int i = 0; i + 1 < n; ++i)
                    if (valid(fan, i) && valid(fan, i + 1) && !(fan.abscissa[std::size_t(i + 1)] > fan.abscissa[std::size_t(i)]))
                        ordered = false;
            }
        // A single fan that still does not increase strictly, equal neighbours included, sends all
        // fans back to even pupil steps, so that the panels keep one kind of abscissa.
        if (!ordered) actual = angle = false;
    }
    const bool measured = actual || angle;
    double frame_abscissa = -1;
    if (measured) {
        // draw_measured_run takes no scale, so the values are divided here; plot_curve gets the
        // scale as an argument and needs them undivided. Missing values stay as they are, because
        // the run search below looks for them. Only angles are scaled along the abscissa, as
        // heights are already fractions.
        const double inv = scale < kTiny ? 1 : 1 / scale;
        const double inv_a = abscissa_scale < kTiny ? 1 : 1 / abscissa_scale;
        for (std::vector<Fan>* fans : {&tan_fans, &sag_fans})
            for (Fan& fan : *fans)
                for (std::size_t i = 0; i < fan.value.size(); ++i) {
                    if (fan.value[i] < kPlotMissing) fan.value[i] *= inv;
                    if (fan.cross[i] < kPlotMissing) fan.cross[i] *= inv;
                    if (angle) fan.abscissa[i] *= inv_a;
                }
        if (angle) frame_abscissa = abscissa_scale;
    }

    // Filled even when tracing failed. The abscissae are the even pupil steps in every form, while
    // the values of a measured plot are already divided by the scale.
    AnalysisPlotTrace& trace = analysis_plot_trace();
    trace = AnalysisPlotTrace{};
    trace.row = row;
    trace.scale = scale;
    trace.half_sagittal = half;
    for (int i = 0; i < Ns; ++i) trace.sagittal_abscissa.push_back(s_start + i * s_step);
    for (int k = 0; k < count; ++k) {
        PlotCurveSamples c;
        c.wavelength = first + k;
        for (int i = 0; i < N; ++i) c.abscissa.push_back(-1 + i * t_step);
        c.first = tan_fans[std::size_t(k)].value;
        c.second = sag_fans[std::size_t(k)].value;
        if (t_cross) c.first_cross = tan_fans[std::size_t(k)].cross;
        if (cross) c.second_cross = sag_fans[std::size_t(k)].cross;
        trace.curves.push_back(std::move(c));
    }

    if (result == 0) {
        ray_fans_frame(selection, row, half, t_kind, s_kind, frame_abscissa, actual, cross);
        if (pref_flag(kPrefGraphicsLabels)) begin_overlay();
        erase_overlay();
        int curve_failure = 0;
        for (int k = 0; k < count; ++k) {
            const int marker = curve_marker_symbol(first + k + 1);
            set_pen(-1);
            for (int panel = 0; panel < 2; ++panel) {
                const bool tangential = panel == 0;
                const PanelWorld pw = tangential ? tangential_world(half) : sagittal_world(half);
                set_plot_world(pw.x0, pw.x1, pw.y0, pw.y1, 0);
                const Fan& fan = tangential ? tan_fans[std::size_t(k)] : sag_fans[std::size_t(k)];
                const int n = int(fan.value.size());
                const double x0 = tangential ? -1 : s_start, dx = tangential ? t_step : s_step;
                const bool sag_half = !tangential && half;
                // Layer 0 is the main quantity; layer 1, in line style 2, is the cross component
                // where the panel has one.
                for (int layer = 0; layer < 2; ++layer) {
                    if (layer == 1 && !(tangential ? t_cross : cross)) break;
                    const std::vector<double>& values = layer == 0 ? fan.value : fan.cross;
                    if (layer == 1) set_line_style(2);
                    int i = 0;
                    while (i < n) {
                        int start = i, len = n - i;
                        // Cuts the curve at missing values: with entries 0 and 3 of five missing,
                        // the runs are 1 to 2 and 4 alone. Missing values at the end leave a run
                        // of length 0, which is skipped.
                        if (apck) {
                            while (i < n && !(values[std::size_t(i)] < kPlotMissing)) ++i;
                            start = i;
                            while (i < n && values[std::size_t(i)] < kPlotMissing) ++i;
                            len = i - start;
                        } else {
                            i = n;
                        }
                        if (len < 1) continue;
                        int r;
                        // The half fan has about half the points, so divisor 2 keeps the marker
                        // spacing of the full fan: 11 / 2 and 21 / 4 both give 5. An evenly spaced
                        // run starts at x0 + start * dx, for example -1 + 4 * 0.1 = -0.6.
                        if (measured)
                            r = draw_measured_run(fan.abscissa.data() + start, values.data() + start, len, marker,
                                                  sag_half ? 2 : 4);
                        else
                            r = plot_curve(len, x0 + start * dx, dx, 5, scale, 0, sag_half ? -marker : marker,
                                           values.data() + start, nullptr);
                        // A curve that fails does not stop the others; the last failure becomes
                        // the command's result.
                        if (r != 0) curve_failure = r;
                    }
                    if (layer == 1) set_line_style(0);
                }
            }
        }
        end_picture(0);
        result = curve_failure;
    }

    // Brings the reference ray back to the wavelength it had on entry. With a curved image frame
    // it is traced again in any case, since retrace_at may have converted its record by hand.
    if (reference_ray.wavelength != kept_wavelength || lens.current_wavelength != kept_wavelength || curved_image_frame) {
        lens.current_wavelength = kept_wavelength;
        retrace_reference_ray();
    }
    object_point = kept_point;
    // Reported only when nothing else failed; the picture has been drawn by then.
    if (result == 0 && opd && ref_sphere_missed) result = kMsgSphereMissed;
    if (opd)
        record.finish(kRowRayAnalysis, 11, {{0, 3}, {2, selection}}, {{9, scale_arg}, {10, abscissa_arg}}, "Ray Analysis");
    else
        record.finish(kRowRayAnalysis, 11, {{0, 2}, {2, selection}, {3, fan_kind}}, {{9, scale_arg}, {10, abscissa_arg}},
                      "Ray Analysis");
    if (result != 0) {
        format_message_string(result);
        return kShownMessage;
    }
    return 0;
}

}  // namespace vr
