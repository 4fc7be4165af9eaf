// Aberrations drawn against the field or the pupil, value horizontal: astigmatic field curves,
// distortion, lateral colour and the longitudinal aberration on axis.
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
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_trace.h"

namespace vr {

// Traces rays over the field or the pupil, turns them into aberration values and draws these as
// curves with the value running horizontally. The four plot commands share FieldPlot: begin checks
// arguments and the window, the command fills one array per curve, choose_scale fixes the
// horizontal scale, and finish closes the picture and picks the result code. Between these steps
// start_trace and keep_trace store the same samples in the shared plot trace. Distortion and
// longitudinal aberration change global lens or object point state while tracing and put it back
// before they return.
double field_curve_extent()
{
    return 1.0;
}

namespace {

constexpr double kTiny = 1e-40;
// The first pupil height of the longitudinal curve: the axial ray itself has no crossing.
constexpr double kFirstPupil = 0.0001;

// Last wavelength index to draw: selection 0 means the current one alone, 1 the first three,
// anything else all. With only two wavelengths, selection 1 falls through and gives index 1.
int selected_last(int selection)
{
    if (selection == 0) return lens.current_wavelength;
    if (selection == 1 && lens.wavelength_count > 2) return 2;
    return lens.wavelength_count - 1;
}

// Must agree with the range begin sets up, last - first + 1, because the label built from it
// describes the curves drawn.
int label_count(int row, int selection)
{
    if (selection == 0) return 1;
    if (selection == 1 && lens.wavelength_count > 2) return 3;
    (void)row;
    return lens.wavelength_count;
}

void field_curves_frame(int row, int selection)
{
    if (pref_flag(kPrefGraphicsAutoclear)) clear_graphics(1);
    // Titles and rules are laid out in a unit square; the world is switched to curve coordinates
    // only after they are done.
    set_plot_world(0, 1, 0, 1, 0);
    if (pref_flag(kPrefGraphicsLabels)) {
        draw_frame();
        move_to(0, 0.88);
        draw_to(1, 0.88);
        // The divider makes a separate cell at the top right. Distortion at a single wavelength
        // has nothing to put there, so its title is centred over the full width instead.
        if (!(row == kRowDistortion && selection == 0)) {
            move_to(0.75, 1);
            draw_to(0.75, 0.88);
        }
        const std::string title = plot_lens_title();
        const FormatArg t = fmt_text(title.c_str());
        const int wave = lens.current_wavelength + 1;
        const std::string label = wavelength_label(label_count(row, selection));
        switch (row) {
        case kRowAstigmatism:
            plot_message_at(0.875, 0.95, 4, -2243, {fmt_int(1), fmt_int(2)});
            if (selection == 0)
                plot_message_at(0.375, 0.95, 4, -2227, {t, fmt_int(wave)});
            else
                plot_message_at(0.375, 0.95, 4, -2391, {t});
            break;
        case kRowDistortion:
            if (selection == 0) {
                plot_message_at(0.5, 0.95, 4, -2228, {t, fmt_int(wave)});
            } else {
                plot_message_at(0.875, 0.925, 4, -2245, {fmt_text(label.c_str())});
                plot_message_at(0.375, 0.95, 4, -2392, {t});
            }
            break;
        case kRowLateralColor:
            plot_message_at(0.875, 0.95, 4, -2244, {fmt_int(1), fmt_int(2)});
            plot_message_at(0.375, 0.95, 4, -2229, {t});
            break;
        default:
            plot_message_at(0.875, 0.925, 4, -2245, {fmt_text(label.c_str())});
            plot_message_at(0.375, 0.95, 4, -2232, {t});
            break;
        }
    }
    // A value equal to the scale lands at x = 1 or -1, and the field or pupil runs from 0 to 1
    // upwards; the margins leave room for the axis labels.
    set_plot_world(-1.5, 1.5, -0.05, 1.2, 0);
    if (pref_flag(kPrefGraphicsAxes)) {
        draw_axes_with_ticks(-1, 1, 0, 1, 0, 0);
        // The axis ends are labelled from the stored scale, so choose_scale has to run before this
        // frame is drawn.
        const double s = pref_real(kPrefGraphicsCurrentScale);
        const std::string lo = format_real(-s, 3, 0);
        plot_message_at(-1, 0, 44, -2223, {fmt_text(lo.c_str())});
        const std::string hi = format_real(s, 3, 0);
        plot_message_at(1, 0, 44, -2223, {fmt_text(hi.c_str())});
    }
}

// The chief ray of field point fby at wavelength w, aimed at the centre of the reference
// surface (or of the stop), traced in mode.
RayRecord chief_ray(double fby, int w, int mode, bool at_stop)
{
    // Value initialisation leaves the remaining members zero, so only the field height, wavelength
    // and mode are set before aiming.
    RayRecord ray{};
    ray.fby = fby;
    ray.wavelength = w;
    ray.trace_mode = std::uint8_t(mode);
    aim_evaluation_ray(ray, at_stop, true);
    return ray;
}

// Slope of the ray, which stands in for the image height in afocal systems. A ray with almost no
// dir_m yields 0 instead of a huge quotient.
double direction_ratio(const RayRecord& ray)
{
    return std::fabs(ray.dir_m) < kTiny ? 0 : ray.dir_l / ray.dir_m;
}

// What every field-curve command shares: its arguments, window, record and curves.
struct FieldPlot {
    int row = 0;
    int selection = 0;
    double scale_arg = 0;
    int n = 0;
    int first = 0, last = 0;
    AnalysisRecord record;
    // Set by any ray that could not be used; finish then reports it in preference to a curve
    // failure.
    bool failed_rays = false;

    // 0, or the refusal of a bad argument or a locked window.
    int begin(int row_, bool has_selection)
    {
        row = row_;
        // With a selection the arguments are selection, scale; without one the scale moves up to
        // position 0.
        const int a_scale = has_selection ? 1 : 0;
        if (int r = check_finite(a_scale, "scale")) return r;
        selection = has_selection ? arg_int(0) : 0;
        scale_arg = arg_real(a_scale);
        if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
        if (graphics_window_locked()) return kMessageLocked;
        // Reached only after the refusals above, so a rejected command starts no record.
        record.begin();
        // The floor of 6 keeps a fan_rays of 0 or 1 from making n - 1 zero or negative in step and
        // curve.
        n = std::min(std::max(lens.fan_rays, 6), kMaxPlotRays);
        first = selection == 0 ? lens.current_wavelength : 0;
        last = selected_last(selection);
        return 0;
    }
    // n samples enclose n - 1 gaps: n = 6 gives 0.2, hence heights 0, 0.2 and so on up to 1.
    double step() const { return field_curve_extent() / (n - 1); }

    double choose_scale(double max_value)
    {
        // A positive argument wins and is stored for the axis labels; zero or a negative one asks
        // for a scale derived from the largest value.
        if (scale_arg > kTiny) {
            set_pref_real(kPrefGraphicsCurrentScale, scale_arg);
            return scale_arg;
        }
        return plot_scale_nice(max_value, 1);
    }
    int curve(const std::vector<double>& v, double scale, int marker)
    {
        return plot_curve(n, 0, 1.0 / (n - 1), 5, scale, 1, marker, v.data(), nullptr);
    }
    // The result after the picture, and the record.
    int finish(int mode, int curve_failure)
    {
        end_picture(0);
        // Lateral colour takes no selection argument, so its record holds only the mode and the
        // scale.
        if (row == kRowLateralColor)
            record.finish(kRowRayAnalysis, 10, {{0, mode}}, {{9, scale_arg}}, "Ray Analysis");
        else
            record.finish(kRowRayAnalysis, 10, {{0, mode}, {2, selection}}, {{9, scale_arg}}, "Ray Analysis");
        if (failed_rays) return kMsgSomeRaysFailed;
        if (curve_failure != 0) {
            format_message_string(curve_failure);
            return kShownMessage;
        }
        return 0;
    }
};

// Appends one curve to the shared trace with its true abscissas x0 + k * dx. A second value array
// is optional and serves plots whose curves come in pairs.
void keep_trace(int row, double scale, int w, const std::vector<double>& a, const std::vector<double>* b,
                int n, double x0, double dx)
{
    AnalysisPlotTrace& t = analysis_plot_trace();
    // A trace left by another kind of plot is dropped, so curves of different rows are not mixed.
    if (t.row != row) {
        t = AnalysisPlotTrace{};
        t.row = row;
    }
    t.scale = scale;
    PlotCurveSamples c;
    c.wavelength = w;
    for (int k = 0; k < n; ++k) c.abscissa.push_back(x0 + k * dx);
    c.first = a;
    if (b) c.second = *b;
    t.curves.push_back(std::move(c));
}

// Needed even when the same command runs twice: keep_trace resets only on a change of row, and
// would otherwise add to the previous run's curves.
void start_trace(int row)
{
    analysis_plot_trace() = AnalysisPlotTrace{};
    analysis_plot_trace().row = row;
}

}  // namespace

int astigmatism_plot()
{
    FieldPlot p;
    if (int r = p.begin(kRowAstigmatism, true)) return r;
    const int count = p.last - p.first + 1;
    std::vector<std::vector<double>> tan_values, sag_values;
    // Everything is allocated before tracing and drawing, so running out of memory leaves the old
    // picture in place.
    try {
        tan_values.assign(std::size_t(std::max(count, 0)), std::vector<double>(std::size_t(p.n), 0.0));
        sag_values = tan_values;
    } catch (const std::bad_alloc&) {
        return kMsgPlotNoMemory;
    }
    double max_value = 0;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < p.n; ++i) {
            // The break leaves only the loop over field points; samples not reached keep their
            // initial 0 and the plot is still drawn.
            if (poll_escape() != 0) break;
            const RayRecord ray = chief_ray(i * p.step(), p.first + k, kModePartials, false);
            if (ray.error != 0) {
                p.failed_rays = true;
                continue;
            }
            tan_values[std::size_t(k)][std::size_t(i)] = ray.res_w;
            sag_values[std::size_t(k)][std::size_t(i)] = ray.res_v;
            // Both curves feed one maximum, so tangential and sagittal values share a scale and
            // can be compared directly.
            max_value = std::max({max_value, std::fabs(ray.res_w), std::fabs(ray.res_v)});
        }
    const double scale = p.choose_scale(max_value);
    start_trace(kRowAstigmatism);
    field_curves_frame(kRowAstigmatism, p.selection);
    set_line_style(0);
    int failure = 0;
    for (int k = 0; k < count; ++k) {
        const int w = p.first + k;
        keep_trace(kRowAstigmatism, scale, w, tan_values[std::size_t(k)], &sag_values[std::size_t(k)], p.n, 0,
                   p.step());
        set_pen(-1);
        if (p.selection != 0) set_line_style(w);
        // The remaining curves are still drawn after a failure; the last nonzero code is the one
        // passed to finish.
        if (int r = p.curve(tan_values[std::size_t(k)], scale, 1)) failure = r;
        if (p.selection != 0)
            set_line_style(w);
        else
            set_pen(-1);
        if (int r = p.curve(sag_values[std::size_t(k)], scale, 2)) failure = r;
    }
    set_line_style(0);
    return p.finish(4, failure);
}

int distortion_plot()
{
    FieldPlot p;
    if (int r = p.begin(kRowDistortion, true)) return r;
    const double theta = lens.field_angle;
    // The tangent law below is used only when the wide angle flag is set, the reference surface
    // lies beyond surface 1 and the object is practically at infinity.
    const bool wide = lens.wide_angle_flag != 0 && lens.reference_surface > 1 &&
                      std::fabs(surface_table[0].thickness) > 9.9e7;
    // The tangent has a pole at 90 degrees, so fields past it are refused, before lens.epxy is
    // changed.
    if (wide && std::fabs(theta * field_curve_extent()) > M_PI / 2) {
        format_message_string(kMsgDistortionBeyond90);
        return kShownMessage;
    }
    // Used as a divisor; a field angle of zero would otherwise divide by zero.
    const double tan_theta = std::fabs(std::tan(theta)) < kTiny ? 1 : std::tan(theta);
    // lens.epxy is global and is forced to 1 for the tracing only. The out-of-memory exit below
    // and the normal path both have to restore it.
    const std::uint8_t kept_epxy = lens.epxy;
    lens.epxy = 1;
    const int count = p.last - p.first + 1;
    std::vector<std::vector<double>> values;
    try {
        values.assign(std::size_t(std::max(count, 0)), std::vector<double>(std::size_t(p.n), 0.0));
    } catch (const std::bad_alloc&) {
        lens.epxy = kept_epxy;
        return kMsgPlotNoMemory;
    }
    double max_value = 0;
    for (int k = 0; k < count; ++k) {
        const int w = p.first + k;
        // The axial ray supplies the origin y0 and, through differential_rays, the rate D at which
        // the ideal image height grows with the field.
        const RayRecord axial = chief_ray(0, w, kModeReference, true);
        double y0 = 0, D = 0;
        if (axial.error != 0) {
            p.failed_rays = true;
        } else if (lens.afocal) {
            const double* d = differential_rays[3];
            y0 = direction_ratio(axial);
            const double dz = axial.dir_m;
            // Quotient rule for the slope dir_l / dir_m, with d[4] and d[5] as the derivatives of
            // its numerator and denominator.
            D = std::fabs(dz) < kTiny ? 0 : (dz * d[4] - axial.dir_l * d[5]) / (dz * dz);
        } else {
            y0 = axial.y;
            D = differential_rays[3][1];
        }
        for (int i = 0; i < p.n; ++i) {
            if (poll_escape() != 0) break;
            const double fby = i * p.step();
            const RayRecord ray = chief_ray(fby, w, kModePartials, false);
            // Without an axial ray there is no reference, so every sample of this wavelength stays
            // 0.
            if (ray.error != 0 || axial.error != 0) {
                p.failed_rays = true;
                continue;
            }
            // Both laws give D at fby = 1 but differ between: for a 60 degree field at fby 0.5 the
            // tangent law gives D / 3, the linear one D / 2.
            const double ideal = wide ? D * std::tan(fby * theta) / tan_theta : D * fby;
            const double y = lens.afocal ? direction_ratio(ray) : ray.y;
            // Percentage departure from the ideal height: y - y0 = 10.2 against an ideal of 10
            // gives 2. On axis the ideal is 0 and the value is set to 0.
            const double v = std::fabs(ideal) > kTiny ? (y - y0 - ideal) * 100 / ideal : 0;
            values[std::size_t(k)][std::size_t(i)] = v;
            max_value = std::max(max_value, std::fabs(v));
        }
    }
    lens.epxy = kept_epxy;
    // Keeps the automatic scale above zero for a system with practically no distortion.
    if (max_value < 1e-8) max_value = 1e-8;
    const double scale = p.choose_scale(max_value);
    start_trace(kRowDistortion);
    field_curves_frame(kRowDistortion, p.selection);
    int failure = 0;
    for (int k = 0; k < count; ++k) {
        const int w = p.first + k;
        keep_trace(kRowDistortion, scale, w, values[std::size_t(k)], nullptr, p.n, 0, p.step());
        set_pen(-1);
        if (int r = p.curve(values[std::size_t(k)], scale, curve_marker_symbol(w + 1))) failure = r;
    }
    return p.finish(5, failure);
}

int lateral_color_plot()
{
    FieldPlot p;
    if (int r = p.begin(kRowLateralColor, false)) return r;
    // The differences below use wavelengths 0, 1 and 2, so fewer than three cannot be plotted.
    if (lens.wavelength_count < 3) {
        format_message_string(kMsgLateralNeedsThree);
        return kShownMessage;
    }
    std::vector<double> heights[3], A, B;
    try {
        for (auto& h : heights) h.assign(std::size_t(p.n), 0.0);
        A.assign(std::size_t(p.n), 0.0);
        B.assign(std::size_t(p.n), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgPlotNoMemory;
    }
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < p.n; ++i) {
            if (poll_escape() != 0) break;
            const RayRecord ray = chief_ray(i * p.step(), w, kModePartials, false);
            if (ray.error != 0) {
                p.failed_rays = true;
                continue;
            }
            heights[w][std::size_t(i)] = lens.afocal ? direction_ratio(ray) : ray.y;
        }
    double max_value = 0;
    for (std::size_t i = 0; i < std::size_t(p.n); ++i) {
        // Both differences are taken from wavelength 1: heights 10.00, 10.01 and 10.03 give A =
        // 0.01 and B = -0.02.
        A[i] = heights[1][i] - heights[0][i];
        B[i] = heights[1][i] - heights[2][i];
        max_value = std::max({max_value, std::fabs(A[i]), std::fabs(B[i])});
    }
    const double scale = p.choose_scale(max_value);
    start_trace(kRowLateralColor);
    // One trace entry holds both curves, B first and A second, matching the order and the markers
    // 1 and 2 in which they are drawn.
    keep_trace(kRowLateralColor, scale, 1, B, &A, p.n, 0, p.step());
    field_curves_frame(kRowLateralColor, 0);
    int failure = 0;
    set_pen(-1);
    if (int r = p.curve(B, scale, 1)) failure = r;
    set_pen(-1);
    if (int r = p.curve(A, scale, 2)) failure = r;
    return p.finish(6, failure);
}

int longitudinal_aberration_plot()
{
    FieldPlot p;
    if (int r = p.begin(kRowLongitudinal, true)) return r;
    // The curve belongs to the axis, so the object point is moved there temporarily. Each change
    // of the point is followed by retrace_reference_ray, so that the reference ray matches it
    // again.
    const ObjectPoint kept_point = object_point;
    object_point.fbx = object_point.fby = object_point.fbz = object_point.fxrf = object_point.fyrf = 0;
    object_point.own_wavelength = 0;
    retrace_reference_ray();
    const int count = p.last - p.first + 1;
    std::vector<std::vector<double>> values;
    try {
        values.assign(std::size_t(std::max(count, 0)), std::vector<double>(std::size_t(p.n), 0.0));
    } catch (const std::bad_alloc&) {
        object_point = kept_point;
        retrace_reference_ray();
        return kMsgPlotNoMemory;
    }
    const double t_last = surface_table[std::max(0, lens.image_surface - 1)].thickness;
    // The pupil heights run from just off the axis to the rim itself.
    const double pupil_step = (1 - kFirstPupil) / (p.n - 1);
    double max_value = 0;
    std::vector<RayRecord> rays;
    for (int k = 0; k < count; ++k) {
        const int w = p.first + k;
        RayRecord axial{};
        axial.wavelength = w;
        axial.trace_mode = kModeScratch;
        trace_ray(axial);
        // If the axial ray fails these stay 0, and the crossings are measured against the line y =
        // 0.
        double y0 = 0, m0 = 0;
        if (axial.error == 0 && std::fabs(axial.dir_m) > kTiny) {
            y0 = axial.y;
            m0 = axial.dir_l / axial.dir_m;
        }
        // The curve's rays, as many as are asked for before an Escape, traced together.
        rays.clear();
        for (int i = 0; i < p.n; ++i) {
            if (poll_escape() != 0) break;
            RayRecord& ray = rays.emplace_back();
            ray.wavelength = w;
            ray.trace_mode = kModeScratch;
            ray.fyrf = kFirstPupil + i * pupil_step;
        }
        trace_rays(std::span<RayRecord>(rays.data(), rays.size()));
        // Runs over the rays actually queued, which are fewer than n after an Escape; the other
        // samples keep 0.
        for (int i = 0; i < int(rays.size()); ++i) {
            const RayRecord& ray = rays[std::size_t(i)];
            double v = 0;
            if (ray.error != 0) {
                p.failed_rays = true;
            } else if (std::fabs(ray.dir_l) > kTiny && std::fabs(ray.dir_m) > kTiny) {
                const double t = ray.dir_l / ray.dir_m - m0;
                // Solves y - y0 + v * t = 0 for the distance v at which the ray meets the axial
                // ray: height 0.01 and relative slope -0.1 give v = 0.1.
                v = std::fabs(t) >= kTiny ? -(ray.y - y0) / t : 0;
                if (lens.afocal) {
                    const double sum = ray.z + t_last + v;
                    // For afocal systems the distance becomes a vergence in reciprocal metres: a
                    // sum of 500 with lens_units 1 gives 2.
                    if (std::fabs(sum) > kTiny) v = 1000 / (sum * lens.lens_units);
                }
            } else if (std::fabs(ray.y) > kTiny && !lens.afocal) {
                p.failed_rays = true;
            }
            values[std::size_t(k)][std::size_t(i)] = v;
            max_value = std::max(max_value, std::fabs(v));
        }
    }
    const double scale = p.choose_scale(max_value);
    start_trace(kRowLongitudinal);
    field_curves_frame(kRowLongitudinal, p.selection);
    if (pref_flag(kPrefGraphicsLabels)) begin_overlay();
    erase_overlay();
    int failure = 0;
    for (int k = 0; k < count; ++k) {
        const int w = p.first + k;
        // The trace keeps the real pupil heights starting at kFirstPupil, whereas curve spaces the
        // drawn points evenly from 0 to 1.
        keep_trace(kRowLongitudinal, scale, w, values[std::size_t(k)], nullptr, p.n, kFirstPupil, pupil_step);
        set_pen(-1);
        if (int r = p.curve(values[std::size_t(k)], scale, curve_marker_symbol(w + 1))) failure = r;
    }
    // Restored before finish, so every result code leaves the caller's object point and its
    // reference ray in force.
    object_point = kept_point;
    retrace_reference_ray();
    return p.finish(7, failure);
}

}  // namespace vr
