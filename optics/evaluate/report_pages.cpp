// The five report pages. Each runs the ordinary evaluation commands as texts into viewports of
// one window, with the page frame of report_frame.cpp around them.
#include "optics/evaluate/report_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/energy_curves.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/psf_measures.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/report_frame.h"
#include "optics/evaluate/spread_plots.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

// Magnitudes below this count as zero. For a page argument that means "not given, work out a
// value", and for a divisor it means "do not divide".
constexpr double kTiny = 1e-40;
constexpr int kHandlerDrawRaySets = 249;

// The format attribute lets the compiler check the arguments against the format string, as it does
// for printf. Reals must be passed as double and texts as C strings.
std::string cmd(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string cmd(const char* format, ...)
{
    // vsnprintf cuts a result longer than 319 characters and still ends it with a zero, so a very
    // long lens title put through here comes back shortened rather than overrunning the buffer.
    char buffer[320];
    va_list a;
    va_start(a, format);
    std::vsnprintf(buffer, sizeof buffer, format, a);
    va_end(a);
    return buffer;
}

// Indexed full field, 0.7 field, on axis, the same order as the index k of field_value() and the
// panels of the first three pages. The transfer-function and point-spread pages work in another
// order and carry their own command texts.
const char* const kFieldCommands[3] = {"trace_ref_ray 1.0 0.0 0.0 0.0 0.0", "trace_ref_ray 0.7 0.0 0.0 0.0 0.0",
                                       "trace_ref_ray 0.0 0.0 0.0 0.0 0.0"};

// "%sdeg"-style or "%s %s"-style value texts of the full and 0.7 field; on axis as the pages
// write it.
std::string field_value(const FieldLabels& f, int k, const char* angle_format, const char* height_format)
{
    // Index 0 gives the full field and any other index gives the 0.7 field, so on-axis texts must
    // come from axis_value() or a literal.
    const std::string& v = k == 0 ? f.full : f.seventy;
    // The angle format takes one text, the value with the degree mark written in the format. The
    // height format takes two, the value and then the unit, so the two formats are not
    // interchangeable.
    return f.angles ? page_printf(angle_format, v) : page_printf(height_format, v, f.unit);
}
std::string axis_value(const FieldLabels& f)
{
    return f.angles ? " 0deg" : page_printf(" 0 %s", f.unit);
}

// Each page calls this before it opens its frame, so a refused argument returns its error code
// with no page state saved or changed yet.
int refuse_bad_reals()
{
    return refuse_non_finite_reals(0);
}

}  // namespace

// ---- Wavefront page --------------------------------------------------------------------------

int report_wavefront_page()
{
    if (const int e = refuse_bad_reals()) return e;
    PageFrame f;
    PageFrame::Settings s;
    s.axes = 1;
    s.wavelength = true;
    s.wavefront = true;
    // A locked window ends the page here with the frame's code. The PageFrame destructor still
    // calls close() on this and every later return path.
    if (const int e = f.open(s)) return e;
    // w counts wavelengths from 1, while lens.current_wavelength counts from 0. A value outside
    // the lens's range falls back to the current one: with three wavelengths, an argument of 5 and
    // a current index of 1, w becomes 2.
    int w = arg_count > 0 ? arg_int(0) : 0;
    if (w < 1 || w > lens.wavelength_count) w = lens.current_wavelength + 1;
    double increment = arg_real(1);
    double scale = arg_real(2);
    const FieldLabels fl = report_field_labels();
    draw_report_title_block(lens_title_text(), page_title_with_configuration("WAVEFRONT ANALYSIS"), f.labels, 0.4);
    if (f.labels) {
        page_text(0.2, 0.07, 0.7, 4,
                  page_printf("WAVELENGTH %s MICRONS", significant(lens.wavelength_table[w - 1].wavelength, 4)));
        page_text(0.2, 0.04, 0.7, 4, "DIGITS => +OPD    LETTERS => -OPD");
    }
    page_text(0.2, 0.925, 1.0, 4, field_value(fl, 0, "%sdeg FIELD", "%s %s OBJECT"));
    page_text(0.5, 0.925, 1.0, 4, field_value(fl, 1, "%sdeg FIELD", "%s %s OBJECT"));
    page_text(0.8, 0.925, 1.0, 4, "ON-AXIS");
    set_pen(-1);
    // Makes the chosen wavelength current for the commands that follow. The user's own setting
    // comes back because s.wavelength asked the frame to restore it.
    lens.current_wavelength = w - 1;
    struct Column {
        double text_x, map[4], perspective[4];
    };
    // Three columns, each 0.3 of the page wide, in the order of kFieldCommands. The contour map
    // takes the upper part (0.45 to 1.0) and the perspective view the lower part (0.1 to 0.55).
    static const Column columns[3] = {{0.2, {0.05, 0.35, 0.45, 1.0}, {0.05, 0.35, 0.1, 0.55}},
                                      {0.5, {0.35, 0.65, 0.45, 1.0}, {0.35, 0.65, 0.1, 0.55}},
                                      {0.8, {0.65, 0.95, 0.45, 1.0}, {0.65, 0.95, 0.1, 0.55}}};
    bool complete = true;
    for (int c = 0; c < 3 && complete; ++c) {
        const Column& col = columns[c];
        // Cleared at the start of each pass and set again at its very end, so that leaving the
        // loop by any break keeps the closing increment text off an unfinished page.
        complete = false;
        if (!f.field(kFieldCommands[c])) break;
        // The rays are taken in the single wavelength w. The P-V and RMS values printed below and
        // the default contour increment are read after this command, so it has to come before
        // them.
        if (!f.spot_diagram(cmd("spot_diagram mon none %f %d", spot_conditions->aperture_divisions, w))) break;
        // Without a given increment, one eighth of the full-field P-V is used: 2 waves P-V gives
        // contours 0.25 wave apart. It is fixed in the first column so that the maps of all three
        // fields can be compared line by line.
        if (c == 0 && increment < kTiny) increment = wavefront_pv * 0.125;
        page_viewport(0, 1, 0, 1, 1);
        page_unit_window();
        set_pen(1);
        page_text(col.text_x, 0.44, 0.8, 4,
                  page_printf("P-V %s  RMS %s", significant(wavefront_pv, 4), significant(wavefront_rms, 4)));
        page_viewport(col.map[0], col.map[1], col.map[2], col.map[3], 1);
        page_unit_window();
        set_pen(1);
        f.run(cmd("plot_wavefront map %d %f 0.0", w, increment));
        if (f.escape_cancelled()) break;
        page_viewport(col.perspective[0], col.perspective[1], col.perspective[2], col.perspective[3], 0);
        set_pen(1);
        // The perspective view is drawn without axes. They are switched on again below while
        // another column, and so another map, is still to come.
        set_pref_flag(kPrefGraphicsAxes, 0);
        // "px" is the list's word for rows along x: a plain "x" in a command text is the
        // command-line variable of that name.
        f.run(cmd("plot_wavefront con none px %d %f 0.0 32", w, scale));
        if (c < 2) set_pref_flag(kPrefGraphicsAxes, 1);
        // Reads back the scale the first perspective view really used, whether given or chosen by
        // the plot, and passes it to the other two so that their heights compare directly.
        if (c == 0) scale = pref_real(kPrefGraphicsCurrentScale);
        // After the last column there is no plot left to cancel, so Escape is not asked about and
        // the page goes on to its closing text.
        if (c < 2 && f.escape_cancelled()) break;
        complete = true;
    }
    if (complete) {
        page_viewport(0, 1, 0, 1, 1);
        page_unit_window();
        if (f.labels) {
            set_pen(1);
            page_text(0.2, 0.01, 0.7, 4, page_printf("OPD INCREMENT %s*WAVES", significant(increment, 3)));
            set_pen(-1);
        }
    }
    // The destructor calls close() again when f goes out of scope, so close() must tolerate a
    // second call.
    f.close();
    // Failed or cancelled plots do not show in the result: once the frame is open, the page
    // returns 0.
    return 0;
}

// ---- Ray trace page --------------------------------------------------------------------------

namespace {

// The pupil-axis extent of the fans from the marginal rays of the on-axis point: the largest
// slope difference from the reference ray (for path-difference fans, of the angles).
double marginal_extent(bool opd)
{
    // This copy is the template for the trial rays below. It must be taken after the on-axis field
    // command has traced its reference ray.
    const RayRecord ref = reference_ray;
    double sx = 0, sy = 0;
    // A ray with almost no component along the axis has no usable slope, so its slope counts as
    // zero instead of being divided out.
    if (std::fabs(ref.dir_m) >= kTiny) {
        sx = ref.dir_k / ref.dir_m;
        sy = ref.dir_l / ref.dir_m;
    }
    // For path-difference fans the reference slopes are turned into angles here, because the
    // lambda then subtracts angles instead of slopes.
    if (opd) {
        sx = std::atan(sx);
        sy = std::atan(sy);
    }
    double e = 0;
    // Traces one ray from the same object point through pupil position (fx, fy) and keeps the
    // largest difference found so far. y selects which slope is compared, and a ray that fails to
    // trace adds nothing.
    const auto slope_difference = [&](double fx, double fy, bool y) {
        RayRecord r = ref;
        r.fxrf = fx;
        r.fyrf = fy;
        r.fbx = r.fby = r.fbz = 0;
        r.trace_mode = kModeScratch;
        r.error = 0;
        trace_ray(r);
        if (r.error) return;
        const double t = std::fabs(r.dir_m) < kTiny ? 0 : (y ? r.dir_l : r.dir_k) / r.dir_m;
        const double s = y ? sy : sx;
        // With a reference slope of 0 and a ray slope of 0.1, an intercept fan gets 0.1 and a
        // path-difference fan gets sin(atan(0.1)), about 0.0995.
        const double d = opd ? std::sin(std::atan(t) - s) : t - s;
        e = std::max(e, std::fabs(d));
    };
    // The marginal rays sit at the pupil edge in one coordinate and keep the reference ray's own
    // pupil coordinate in the other.
    const double xa = ref.found_fxrf, ya = ref.found_fyrf;
    slope_difference(xa, 1, true);
    slope_difference(xa, -1, true);
    slope_difference(1, ya, false);
    // When the ray set is mirrored for this object point, the negative x side would repeat the
    // positive one, so it is traced only without that symmetry.
    if (!ray_set_mirror_for_object_point()) slope_difference(-1, ya, false);
    // Zero means that no marginal ray differed from the reference ray or none got through. The
    // caller then passes 0 on as the extent.
    return e > 0 ? round_significant(e, 3) : 0;
}

// Calls a field-curve handler directly with its own argument cells; a failure is shown and the
// page goes on.
int run_field_curve(int row, int (*handler)(), std::initializer_list<std::pair<int, double>> cells)
{
    // Handlers read their arguments and their identity from these globals, so they are saved,
    // replaced for the call and put back afterwards. The handler must return normally for the
    // page's own values to come back.
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count, saved_row = current_command;
    ArgumentCell** v = reset_value_slots();
    int i = 0;
    for (const auto& [type, value] : cells) {
        v[i]->type = static_cast<std::int16_t>(type);
        v[i]->length = 0;
        v[i]->mark = 0;
        // Cell type 1 holds an integer and any other type given here is stored as a real. The type
        // must match what the handler reads from that position, since both share one union.
        if (type == 1)
            v[i]->value.i = static_cast<int>(value);
        else
            v[i]->value.r = value;
        ++i;
    }
    arg_vector = v;
    arg_count = i;
    // Lets the handler see itself as the command of that row, as if the interpreter had started
    // it.
    current_command = row;
    const int e = handler();
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    // Reported only after the globals are restored, so the message is issued with the page's own
    // command current again. The code is also returned, for the frame's last result.
    if (e) report_error(e);
    return e;
}

}  // namespace

int report_ray_trace_page()
{
    if (const int e = refuse_bad_reals()) return e;
    PageFrame f;
    PageFrame::Settings s;
    s.apck = true;
    if (const int e = f.open(s)) return e;
    const bool opd = arg_int(0) != 0;
    // Indexed by argument position: 1 and 2 go to the fans, 3, 4 and 5 to the three field curves
    // and 6 is the scale of the lens drawing. Arguments left out stay 0. They are copied now
    // because run_field_curve() later resets the value slots.
    double a[7] = {};
    for (int k = 1; k < 7 && k < arg_count; ++k) a[k] = arg_real(k);
    const FieldLabels fl = report_field_labels();
    draw_report_title_block(lens_title_text(), page_title_with_configuration("RAY TRACE ANALYSIS"), f.labels, 0.4);
    const int wavelengths = lens.wavelength_count;
    if (f.labels) {
        static const char* const units[5] = {"RAY INTERCEPT CURVES (mm)", "RAY INTERCEPT CURVES (cm)",
                                             "RAY INTERCEPT CURVES (inches)", "RAY INTERCEPT CURVES (m)",
                                             "RAY INTERCEPT CURVES (mu)"};
        const std::string head = opd ? "OPTICAL PATH DIFFERENCE CURVES (waves)"
                                 : lens.afocal ? "RAY INTERCEPT CURVES (radians)"
                                               : unit_line(units, "RAY INTERCEPT CURVES (%smm)");
        page_text(0.2, 0.07, 0.6, 4, head);
        page_text(0.2, 0.04, 0.6, 4, "WAVELENGTHS (microns)");
        page_text(0.2, 0.01, 0.6, 4, wavelength_line(true));
    }
    static const char* const names[3] = {"FULL FIELD", "0.7 FIELD", "ON-AXIS"};
    static const double name_y[3] = {0.96, 0.66, 0.36};
    for (int k = 0; k < 3; ++k) {
        page_text(0.02, name_y[k], 0.6, 1, names[k]);
        // The value is written on from where the field name ended, with a small gap, so nothing
        // that moves the drawing position may come between the two texts.
        move_relative(0.01, 0);
        set_text_size(0.6, 0, 0);
        const std::string v = k < 2 ? field_value(fl, k, "%sdeg", "%s %s") : axis_value(fl);
        plot_message(-2245, {fmt_text(v.c_str())});
    }
    page_text(0.5, 0.95, 0.7, 4, "ASTIGMATISM");
    page_text(0.5, 0.915, 0.7, 4, "S @2   T @1");
    page_text(0.7, 0.95, 0.7, 4, "% DISTORTION");
    // Lateral color is plotted only with three or more wavelengths. The curve loop below makes the
    // same test, and the two must stay in step or a heading would stand over an empty panel.
    if (wavelengths >= 3) {
        page_text(0.9, 0.95, 0.7, 4, "LATERAL COLOR");
        page_text(0.9, 0.915, 0.7, 4, "P @1   S @2");
    }
    page_line(0.4, 0.1, 0.4, 1.0);
    page_line(0.4, 0.6, 1.0, 0.6);
    set_pen(-1);

    double extent = a[2];
    bool going = true;
    // With no extent given, one is measured from the on-axis marginal rays and used for the three
    // fans. The on-axis field has to be traced first because marginal_extent() starts from the
    // current reference ray. If that trace fails, the plots are skipped and the page closes.
    if (lens.htnu && extent < kTiny) {
        going = f.field(kFieldCommands[2]);
        if (going) extent = marginal_extent(opd);
    }
    static const double fan_view[3][4] = {{0.03, 0.375, 0.725, 0.975}, {0.03, 0.375, 0.425, 0.675},
                                          {0.03, 0.375, 0.125, 0.375}};
    double fan_scale = 0;
    for (int k = 0; k < 3 && going; ++k) {
        if (!f.field(kFieldCommands[k])) {
            going = false;
            break;
        }
        page_viewport(fan_view[k][0], fan_view[k][1], fan_view[k][2], fan_view[k][3], 15);
        // The first fan is drawn with the scale left at 0, and the scale it used is then forced on
        // the other two, so that the three fields share one vertical scale.
        if (k > 0) set_pref_real(kPrefGraphicsScale, fan_scale);
        set_pen(1);
        f.run(opd ? cmd("plot_opd_fans wvt %g %g", a[1], extent) : cmd("plot_ray_intercepts wvt yx %g %g", a[1], extent));
        if (k == 0) fan_scale = pref_real(kPrefGraphicsCurrentScale);
        if (f.escape_cancelled()) going = false;
    }
    if (going) {
        // Clears the shared fan scale, which would otherwise carry over into the field curves.
        set_pref_real(kPrefGraphicsScale, 0);
        struct Curve {
            double view[4];
            int row;
            int (*handler)();
        };
        const Curve curves[3] = {{{0.4, 0.6, 0.6, 0.95}, kRowAstigmatism, astigmatism_plot},
                                 {{0.6, 0.8, 0.6, 0.95}, kRowDistortion, distortion_plot},
                                 {{0.8, 1.0, 0.6, 0.95}, kRowLateralColor, lateral_color_plot}};
        for (int k = 0; k < 3 && going; ++k) {
            // Leaves only this loop. going stays true, so the lens is still drawn when there are
            // too few wavelengths for lateral color.
            if (k == 2 && wavelengths < 3) break;
            page_viewport(curves[k].view[0], curves[k].view[1], curves[k].view[2], curves[k].view[3], 23);
            set_pen(1);
            // The first two handlers take an integer 0 and then a real, the lateral color handler
            // a single real. By position these are a[3], a[4] and a[5].
            f.last = k < 2 ? run_field_curve(curves[k].row, curves[k].handler, {{1, 0}, {2, a[3 + k]}})
                           : run_field_curve(curves[k].row, curves[k].handler, {{2, a[5]}});
            if (f.escape_cancelled()) going = false;
        }
    }
    if (going) {
        page_viewport(0.4, 1.0, 0.1, 0.575, 1);
        set_pen(1);
        // Argument 6 scales the lens drawing, and 0 leaves the scale unset as it was for the
        // curves.
        set_pref_real(kPrefGraphicsScale, a[6]);
        f.run("draw_lens");
        if (!f.escape_cancelled()) {
            move_to(0.025, 0.075);
            set_text_size(1.4, 0, 0);
            set_pen(1);
            static const char* const units[5] = {"UNITS: mm", "UNITS: cm", "UNITS: inches", "UNITS: m", "UNITS: mu"};
            const std::string u = unit_line(units, "UNITS: %smm");
            plot_message(-2245, {fmt_text(u.c_str())});
            // Called directly through the handler table, and skipped when the table has no entry.
            // It runs after draw_lens and into the same viewport.
            if (CommandHandler h = handler_entry(kHandlerDrawRaySets)) f.last = h();
        }
    }
    f.close();
    // The page's result is that of the last plot or command run, so an earlier failure is hidden
    // by a later success.
    return f.last;
}

// ---- Spot diagram page -----------------------------------------------------------------------

namespace {

// Draws count spots side by side in equal cells, with the focus shift running evenly from -R to R.
void draw_through_focus_spots(PageFrame& f, double R, int count, double x0, double x1, double y0, double y1,
                              double scale, int mode)
{
    const double d = (x1 - x0) / count;
    for (int k = 0; k < count; ++k) {
        page_viewport(x0 + k * d, x0 + (k + 1) * d, y0, y1, 1);
        set_pen(1);
        // With R = 0.1 and five cells the shifts are -0.1, -0.05, 0, 0.05 and 0.1. A single cell
        // gets shift 0, which also avoids dividing by count - 1 = 0. draw_focus_shift_labels()
        // repeats this formula, and both must change together.
        const double shift = count > 1 ? -R + k * 2 * R / (count - 1) : 0;
        f.run(cmd(mode == 1 ? "plot_spot_diagram cen sym %f %f" : "plot_spot_diagram cen spt %f %f", shift, scale));
    }
}

void draw_focus_shift_labels(double R, int count, double x0, double x1, double y0, double y1, double scale)
{
    const double d = (x1 - x0) / count;
    page_viewport(x0, x1, y0, y1, 1);
    // World window and viewport get the same numbers, so the texts below can still be placed in
    // page fractions.
    set_plot_world(x0, x1, y0, y1, 0);
    set_pen(1);
    page_text((x0 + x1) / 2, y0 + 0.01 * (y0 + y1), 1.4, 4, "FOCUS SHIFT");
    for (int k = 0; k < count; ++k) {
        const double shift = count > 1 ? -R + k * 2 * R / (count - 1) : 0;
        page_text(x0 + d / 2 + k * d, y0 + 0.03 * (y0 + y1), 1.4, 4, cmd("%.3f", shift));
    }
    // The scale bar goes one cell to the left of the first spot: for the range 0.5 to 1.0 in five
    // cells, that is x from 0.41 to 0.51.
    page_viewport(x0 - d + 0.01, x0 + 0.01, y0, y0 + 0.15, 1);
    fit_world_window(-1.2, 1.2, -1.1, 1.4, 1);
    page_line(-1, 0.25, 1, 0.25);
    // The bar runs from -1 to 1 in its window, two units long, so it is labelled with twice the
    // scale, the full width.
    page_text(0, 0.3, 6.0, 24, significant(2 * scale, 3));
}

}  // namespace

int report_spot_page()
{
    if (const int e = refuse_bad_reals()) return e;
    // Must be read before the frame opens, because opening sets Graphics_scale to 0. The old value
    // serves below as the default focus range.
    const double scale_before = pref_real(kPrefGraphicsScale);
    PageFrame f;
    PageFrame::Settings s;
    s.axes = 0;
    if (const int e = f.open(s)) return e;
    int mode = 0;
    double spot_width = 0, focus_width = 0, R = 0, energy_scale = 0;
    // Two argument forms are accepted. A real in first place is the focus range alone; otherwise
    // the list starts with the integer mode, followed by spot width, focus width, focus range and
    // energy scale.
    if (arg_count > 0 && arg_vector[0] && arg_vector[0]->type == 2) {
        R = arg_real(0);
    } else if (arg_count > 0) {
        mode = arg_int(0);
        if (arg_count > 1) spot_width = arg_real(1);
        if (arg_count > 2) focus_width = arg_real(2);
        if (arg_count > 3) R = arg_real(3);
        if (arg_count > 4) energy_scale = arg_real(4);
    }
    // Without a given range the earlier graphics scale is used. If that is zero too, R stays 0
    // until the first energy plot, where it is taken from the Airy radius.
    if (std::fabs(R) < kTiny) R = std::fabs(scale_before);
    // The arguments are full widths while the plot commands take half of that. A zero stays zero
    // and marks a scale still to be found from the full field.
    double spot_scale = spot_width / 2, focus_scale = focus_width / 2;
    const FieldLabels fl = report_field_labels();
    draw_report_title_block(lens_title_text(), page_title_with_configuration("SPOT DIAGRAM ANALYSIS"), f.labels, 0.4);
    static const char* const units[5] = {"SPOT SIZE & FOCUS SHIFT: UNITS mm", "SPOT SIZE & FOCUS SHIFT: UNITS cm",
                                         "SPOT SIZE & FOCUS SHIFT: UNITS inches", "SPOT SIZE & FOCUS SHIFT: UNITS m",
                                         "SPOT SIZE & FOCUS SHIFT: UNITS mu"};
    if (f.labels) {
        page_text(0.2, 0.07, 0.6, 4,
                  lens.afocal ? "SPOT SIZE & FOCUS SHIFT: UNITS radians"
                              : unit_line(units, "SPOT SIZE & FOCUS SHIFT: UNITS %s mm"));
        page_text(0.2, 0.04, 0.6, 4, "WAVELENGTHS (microns)");
        page_text(0.2, 0.01, 0.6, 4, wavelength_line(false));
    }
    page_text(0.02, 0.95, 0.7, 1, "FULL FIELD");
    page_text(0.02, 0.915, 0.7, 1, field_value(fl, 0, "%sdeg", "%s %s"));
    page_text(0.02, 0.65, 0.7, 1, "0.7 FIELD");
    page_text(0.02, 0.615, 0.7, 1, field_value(fl, 1, "%sdeg", "%s %s"));
    page_text(0.02, 0.35, 0.7, 1, "ON-AXIS");
    page_text(0.02, 0.315, 0.7, 1, axis_value(fl));
    set_pref_real(kPrefGraphicsScale, 0);
    page_line(0.4, 0.1, 0.4, 1.0);
    page_line(0.4, 0.6, 1.0, 0.6);
    if (lens.afocal) {
        page_text(0.42, 0.95, 0.7, 1, "AFOCAL SYSTEM");
    } else {
        page_text(0.42, 0.95, 0.7, 1, "FULL FIELD");
        page_text(0.42, 0.85, 0.7, 1, "0.7 FIELD");
        page_text(0.42, 0.75, 0.7, 1, "ON-AXIS");
    }
    set_pen(-1);
    struct Field {
        int energy_pen, marker;
        double y[3], spot[2], band[2];
    };
    // One row for each field in the order of kFieldCommands: pen and marker of the energy curve,
    // heights of the three text lines, then the vertical ranges of the spot panel and of the
    // through-focus row.
    static const Field fields[3] = {{1, 5, {0.864, 0.834, 0.804}, {0.7, 1.0}, {0.85, 1.0}},
                                    {2, 3, {0.564, 0.534, 0.504}, {0.4, 0.7}, {0.75, 0.9}},
                                    {3, 1, {0.264, 0.234, 0.204}, {0.1, 0.4}, {0.65, 0.8}}};
    for (int k = 0; k < 3; ++k) {
        const Field& fd = fields[k];
        // A field that cannot be traced ends the loop. Whatever is already drawn stays, and the
        // frame is closed as usual.
        if (!f.field(kFieldCommands[k])) break;
        if (!f.spot_diagram("spot_diagram")) break;
        // Radial energy: all three curves on the axes of the first.
        if (k == 0) {
            set_pref_flag(kPrefGraphicsAxes, 1);
            set_pref_real(kPrefGraphicsScale, 0);
        }
        page_viewport(0.4, 0.85, 0.15, 0.675, 13);
        set_pen(fd.energy_pen);
        f.run(cmd("plot_rad_energy_dist geo smo 0.0 20 %s %d", format_real(energy_scale, 2, 0), fd.marker));
        if (k == 0) {
            // The scale found for the full field is reused for the other two. Axes then go off so
            // that their curves are laid over the first frame without drawing it again.
            if (energy_scale < kTiny) energy_scale = pref_real(kPrefGraphicsCurrentScale);
            set_pref_flag(kPrefGraphicsAxes, 0);
            if (std::fabs(R) < kTiny) {
                const int w = lens.current_wavelength;
                // The default range is 20 Airy radii of the current wavelength: a radius of 0.003
                // gives R = 0.06 and shifts of -0.06, -0.03, 0, 0.03 and 0.06. The index is
                // checked against the table first, and a wavelength outside it leaves R at 0.
                R = w >= 0 && std::size_t(w) < wavelength_airy_radius.size() ? 20 * wavelength_airy_radius[std::size_t(w)] : 0;
            }
            // Keeps an extremely large range, given or derived, from reaching the plots; 1.0 is
            // used in its place.
            if (R > 1e10) R = 1.0;
        }
        if (k == 2) set_pen(1);
        if (f.escape_cancelled()) break;
        // Captions and legend are written once, after the last curve. Each marker code in the
        // legend repeats the marker column of fields, so the two must be changed together.
        if (k == 2) {
            page_unit_window();
            page_text(0.52, 0.015, 1.0, 4, "CIRCLE RADIUS");
            page_text(0.05, 0.465, 1.0, 4, "FRACTIONAL ENERGY", -90);
            page_viewport(0.4, 1.0, 0.1, 0.6, 15);
            page_unit_window();
            page_text(0.85, 0.85, 1.2, 24, "RADIAL ENERGY");
            page_text(0.85, 0.79, 1.2, 24, "DISTRIBUTION");
            set_pen(2);
            page_text(0.85, 0.67, 1.2, 34, "@5 FULL FIELD");
            set_pen(3);
            page_text(0.85, 0.61, 1.2, 34, "@3 0.7 FIELD");
            set_pen(4);
            page_text(0.85, 0.55, 1.2, 34, "@1 ON-AXIS");
            set_pen(1);
            static const char* const energy_units[5] = {"UNITS mm", "UNITS cm", "UNITS inches", "UNITS m", "UNITS mu"};
            page_text(0.85, 0.43, 1.2, 34, lens.afocal ? "UNITS radians" : unit_line(energy_units, "UNITS %s mm"));
            set_pen(-1);
            page_viewport(0, 1, 0, 1, 1);
            page_unit_window();
        }
        // Spot size texts.
        page_viewport(0, 1, 0, 1, 1);
        page_unit_window();
        set_pen(1);
        const double* t = ray_set_totals;
        // Combines the x and y second moments: 9e-6 and 16e-6 give 0.005. Afocal lenses use the
        // slope moments, as their spot is measured in angle. The max() keeps a slightly negative
        // rounding result out of the square root.
        double rms = lens.afocal ? std::sqrt(std::max(0.0, t[kXSlopeXSlope] + t[kYSlopeYSlope]))
                                 : std::sqrt(std::max(0.0, t[kXX] + t[kYY]));
        if (rms < 1e-10) rms = 0;
        page_text(0.33, fd.y[0], 0.6, 5, "GEOMETRICAL");
        page_text(0.33, fd.y[1], 0.6, 5, "SPOT SIZE");
        page_text(0.33, fd.y[2], 0.6, 5, significant(rms, 4));
        if (spot_conditions->show_airy_disk) {
            const int w = ray_set_wavelength;
            // The radius belongs to the wavelength of the ray set just traced, not to the lens's
            // current one. An index outside the table prints 0.
            const double airy = w >= 0 && std::size_t(w) < wavelength_airy_radius.size() ? wavelength_airy_radius[std::size_t(w)] : 0;
            page_text(0.07, fd.y[0], 0.6, 5, "DIFFRACTION");
            page_text(0.07, fd.y[1], 0.6, 5, "LIMIT");
            page_text(0.07, fd.y[2], 0.6, 5, significant(airy, 4));
        }
        page_viewport(0.03, 0.375, fd.spot[0], fd.spot[1], 2);
        f.run(cmd(mode == 1 ? "plot_spot_diagram cen sym 0.0 %s" : "plot_spot_diagram cen spt 0.0 %s",
                  format_real(spot_scale, 2, 0)));
        // As with the energy curves, the full field fixes the scale for the two smaller fields.
        if (k == 0 && spot_scale < kTiny) spot_scale = pref_real(kPrefGraphicsCurrentScale);
        if (k == 2) {
            set_pen(1);
            // No window is set here, so the bar is drawn in whatever world window is in force
            // after the spot plot. Its label is the full width, twice the scale.
            page_line(-1, -1, 1, -1);
            page_text(0, -1, 2.0, 24, significant(2 * spot_scale, 3));
        }
        if (f.escape_cancelled()) break;
        // Needs R to be settled, which the energy part of this same first pass has done. The
        // result is kept for all three through-focus rows.
        if (k == 0 && focus_scale < kTiny) {
            const double* m = ray_set_totals;
            double sy, sx;
            if (lens.afocal) {
                sy = std::sqrt(std::max(0.0, m[kYSlopeYSlope]));
                sx = std::sqrt(std::max(0.0, m[kXSlopeXSlope]));
            } else {
                // Second moment of y + R * slope, expanded into the totals already summed, so the
                // spread at focus shift R needs no new ray trace. Rounding can make it slightly
                // negative, which is treated as zero.
                const double vy = m[kYY] + 2 * R * m[kYYSlope] + R * R * m[kYSlopeYSlope];
                const double vx = m[kXX] + 2 * R * m[kXXSlope] + R * R * m[kXSlopeXSlope];
                sy = vy > 0 ? std::sqrt(vy) : 0;
                sx = vx > 0 ? std::sqrt(vx) : 0;
            }
            // Twice the combined spread is used as the half width: sy = 0.003 and sx = 0.004 give
            // 0.01.
            focus_scale = 2 * std::sqrt(sy * sy + sx * sx);
        }
        if (!lens.afocal) {
            draw_through_focus_spots(f, R, 5, 0.5, 1.0, fd.band[0], fd.band[1], focus_scale, mode);
            if (f.escape_cancelled()) break;
            // The shift labels and scale bar serve the three rows together, so they are added
            // once, after the last row.
            if (k == 2) draw_focus_shift_labels(R, 5, 0.5, 1.0, 0.6, 1.0, focus_scale);
        }
    }
    f.close();
    return f.last;
}

// ---- Transfer function page ------------------------------------------------------------------

int report_mtf_page()
{
    if (const int e = refuse_bad_reals()) return e;
    PageFrame f;
    PageFrame::Settings s;
    s.axes = 1;
    // Unlike the other plot pages that start from scale 0, this one leaves Graphics_scale as the
    // user set it for its first curve.
    s.reset_scale = false;
    s.limit = true;
    if (const int e = f.open(s)) return e;
    // One handler serves both pages, and the command that started it decides which is drawn. The
    // meaning of the arguments depends on that choice.
    bool through = current_command == kRowThroughFocusPage || current_command == kRowThroughFocusPageAlt;
    double highest = 0, frequency = 0, range = 0;
    int points = 21;
    if (through && lens.afocal) {
        // An afocal lens gets the plain transfer-function page instead. The arguments are not read
        // then, because they were given as a focus frequency and range, so the defaults apply.
        through = false;
    } else if (through) {
        frequency = arg_real(0);
        range = arg_real(1);
        points = arg_int(2);
    } else {
        highest = arg_real(0);
        points = arg_int(1);
    }
    if (points < 2) points = 21;
    if (through && frequency < kTiny) frequency = spot_conditions->through_focus_frequency;
    std::string title = lens_title_text();
    // The configuration goes into the title here because the second line of the title block is
    // taken by the kind of plot.
    if (lens.configuration_count >= 2) title = cmd("%s - CFG %d", title.c_str(), lens.current_configuration);
    const std::string subtitle =
        through ? page_printf("THROUGH-FOCUS MTF AT %s CYCLES/MM", significant(frequency, 3)) : "MODULATION TRANSFER FUNCTIONS";
    draw_report_title_block(title, subtitle, f.labels, 0.25);
    page_line(0.25, 0.1, 0.25, 1.0);
    page_viewport(0.25, 1.0, 0.2, 1.0, 0);
    set_pen(1);
    // Taken before the limit is overwritten below, since the choice between the two calculations
    // has to be made against the user's own value.
    const double kept = spot_conditions->mtf_wavefront_limit;
    // The full field is tried first, as a check before anything is plotted. The on-axis point
    // comes last so that the ray set, and the first curve, belong to it.
    bool going = f.field("trr 1.0 0.0 0.0 0.0 0.0") && f.field("trr 0.0 0.0 0.0 0.0 0.0") &&
                 f.spot_diagram("spot_diagram");
    bool geometric = false;
    const bool poly = lens.wavelength_count >= 2 && spot_conditions->polychromatic;
    const int w = ray_set_wavelength + 1;
    // Builds one plot command out of four forms: through focus or by frequency, polychromatic or
    // in the single wavelength w. The page's values are captured by reference, so the range worked
    // out further down still reaches the command.
    const auto curve = [&](int marker, const char* limit) {
        if (through)
            return poly ? cmd("plm tfo chr %f %f %d %d %s", frequency, range, marker, points, limit)
                        : cmd("plm tfo mon %d %f %f %d %d %s", w, frequency, range, marker, points, limit);
        return poly ? cmd("plm tfr chr 0.0 %f %d %d %s", highest, marker, points, limit)
                    : cmd("plm tfr mon %d 0.0 %f %d %d %s", w, highest, marker, points, limit);
    };
    if (going) {
        // The on-axis wavefront error decides for the whole page: with a limit of 5, a P-V of 7
        // gives geometrical curves and one of 3 gives diffraction curves.
        geometric = std::fabs(wavefront_pv) > kept;
        // Forces that choice on every curve, since no P-V magnitude lies below the negative limit
        // and no realistic one exceeds 1e40. Without it the fields could mix both kinds in one
        // plot. The frame restores the user's limit.
        spot_conditions->mtf_wavefront_limit = geometric ? -1e-40 : 1e40;
        if (through && std::fabs(range) < kTiny && std::fabs(frequency) >= kTiny)
            range = plot_scale_nice(1 / (lens.lens_units * through_focus_slope() * frequency), 3);
        // The on-axis curve goes first and alone passes "Yes" as its last word. Its axes and scale
        // then serve the two other fields.
        f.run(curve(-1, "Yes"));
        const double scale = pref_real(kPrefGraphicsCurrentScale);
        going = !f.escape_cancelled();
        static const char* const fields[2] = {"trr 0.7 0.0 0.0 0.0 0.0", "trr 1.0 0.0 0.0 0.0 0.0"};
        for (int k = 0; k < 2 && going; ++k) {
            set_pen(k == 0 ? 3 : 4);
            if (k == 0) set_pref_flag(kPrefGraphicsAxes, 0);
            set_pref_real(kPrefGraphicsScale, scale);
            // The field point and its ray set must both be renewed before the curve command. If
            // either fails, the remaining curves and the legend are skipped.
            going = f.field(fields[k]) && f.spot_diagram("spot_diagram");
            if (!going) break;
            f.run(curve(k == 0 ? 3 : 5, "No"));
            going = !f.escape_cancelled();
        }
    }
    if (going) {
        page_viewport(0, 1, 0, 1, 1);
        page_unit_window();
        set_pen(1);
        if (f.labels) {
            page_text(0.125, 0.06, 1.0, 4, "MTF TYPE");
            page_text(0.125, 0.015, 1.0, 4, geometric ? "GEOMETRICAL" : "DIFFRACTION");
        }
        // Legend symbols are placed 0.0125 above the y of their text, which brings them level with
        // the letters.
        const auto marker_at = [](int symbol, double x, double y) {
            move_to(x, y);
            draw_marker_at_current(symbol, 1.0);
        };
        page_text(0.125, 0.95, 0.9, 4, "FIELD POINTS");
        page_text(0.01, 0.9, 0.9, 1, "ON-AXIS");
        set_pen(-1);
        marker_at(1, 0.205, 0.9125);
        set_pen(1);
        page_text(0.01, 0.85, 0.9, 1, "0.7 FIELD");
        set_pen(3);
        set_pen(-1);
        page_text(0.17, 0.85, 0.9, 4, "T");
        marker_at(3, 0.19, 0.8625);
        page_text(0.22, 0.85, 0.9, 4, "S");
        marker_at(4, 0.24, 0.8625);
        set_pen(1);
        page_text(0.01, 0.8, 0.9, 1, "FULL FIELD");
        set_pen(4);
        set_pen(-1);
        page_text(0.17, 0.8, 0.9, 4, "T");
        marker_at(5, 0.19, 0.8125);
        page_text(0.22, 0.8, 0.9, 4, "S");
        marker_at(6, 0.24, 0.8125);
        set_pen(1);
        page_text(0.01, 0.75, 0.9, 1, "IDEAL");
        set_pen(-1);
        marker_at(7, 0.205, 0.7625);
        set_pen(1);
        page_line(0, 0.725, 0.25, 0.725);
        page_text(0.125, 0.675, 0.9, 4, "WAVELENGTHS");
        page_text(0.125, 0.625, 0.9, 4, "WVL      WGT");
        const auto row = [](int i, int wavelength) {
            // Rows step down by 0.05 from 0.575. The limit of ten in the loop below puts the last
            // at 0.125, still above the footer texts.
            const double y = 0.575 - 0.05 * i;
            page_text(0.105, y, 0.9, 7, cmd("%.4f", lens.wavelength_table[wavelength].wavelength));
            page_text(0.23, y, 0.9, 7, cmd("%.4f", lens.wavelength_table[wavelength].weight));
        };
        if (poly)
            for (int i = 0; i < std::min(lens.wavelength_count, 10); ++i) row(i, i);
        else if (w >= 1 && w <= lens.wavelength_count)
            row(0, w - 1);
    }
    f.close();
    return 0;
}

// ---- Point spread function page --------------------------------------------------------------

int report_psf_page()
{
    if (const int e = refuse_bad_reals()) return e;
    PageFrame f;
    PageFrame::Settings s;
    s.axes = 0;
    s.reset_scale = false;
    s.opdw = false;
    if (const int e = f.open(s)) return e;
    // The arguments count only as a complete set of seven. With fewer, all of them are ignored and
    // the defaults apply.
    const bool given = arg_count >= 7;
    int request = given ? arg_int(0) : 0, samples = given ? arg_int(1) : 0, patch = given ? arg_int(2) : 0;
    const int norm = given ? arg_int(3) : 1;
    const double norm_value = given ? arg_real(4) : 0, patch_limit = given ? arg_real(5) : 0,
                 energy_arg = given ? arg_real(6) : 0;
    const FieldLabels fl = report_field_labels();
    set_pen(1);
    draw_report_title_block(lens_title_text(), page_title_with_configuration("POINT SPREAD FUNCTIONS"), f.labels, 0.4);
    if (request < 16) request = 64;
    if (request > kMaxReportGrid) {
        show_message(kMsgPageGridLimited, {fmt_int(kMaxReportGrid)});
        request = kMaxReportGrid;
    }
    // The transform works on the size returned here, which need not equal the request, so every
    // later bound is taken from N.
    const int N = fft_grid_size(request);
    // A sample count outside 2 to N - 1 falls back to half the grid.
    if (samples >= N || samples < 2) samples = N / 2;
    int P = patch;
    if (P < 1 || P >= N) P = N - 1;
    // The patch side is made odd so that it has a centre cell with equal margins: for N = 64 the
    // default is 63, and a request of 40 becomes 39.
    if (P % 2 == 0) P -= 1;
    // Height that counts as full scale. For norm 1 the value is provisional and is replaced by the
    // on-axis peak in the first pass.
    double h = norm == 0 ? 1.0 : norm == 1 ? 1.0 : norm_value;
    std::vector<double> grid, curve;
    try {
        // The largest block is reserved before any field is traced, so a shortage of memory ends
        // the page here with a message code instead of in the middle of the plots.
        grid.reserve(std::size_t(N) * std::size_t(N));
        curve.assign(41, 0.0);
    } catch (const std::bad_alloc&) {
        f.close();
        return kMsgNoMemory;
    }
    const bool poly = lens.wavelength_count >= 2 && spot_conditions->polychromatic;
    double d_axis = 0, E = 0;
    int p_axis = P;
    struct Panel {
        const char* field;
        double view[4];
        int label_pen, pen, marker;
        const char* angle_label;
        const char* height_label;
    };
    // The on-axis panel has to come first: it fixes the energy radius, the height scale and the
    // patch width that the two other fields reuse. Marker numbers match the codes in the label
    // texts.
    static const Panel panels[3] = {
        {"trr 0.0 0.0 0.0 0.0 0.0", {0.0, 0.5, 0.1, 0.55}, 1, 3, 1, nullptr, nullptr},
        {"trr 0.7 0.0 0.0 0.0 0.0", {0.5, 1.0, 0.55, 1.0}, 1, 2, 3, "%s deg FIELD - @3", "%s %s OBJECT - @3"},
        {"trr 1.0 0.0 0.0 0.0 0.0", {0.0, 0.5, 0.55, 1.0}, 1, 1, 5, "%s deg FIELD - @5", "%s %s OBJECT - @5"}};
    bool going = true;
    for (int k = 0; k < 3 && going; ++k) {
        const Panel& pn = panels[k];
        if (f.escape_cancelled() || !f.field(pn.field)) break;
        double d = 0, unit = 0;
        const int w = reference_ray.wavelength;
        const int rc = diffraction_psf(grid, d, unit, poly, w, N, samples);
        f.last = rc;
        if (k == 0) {
            // Without a given energy radius, half the patch width is rounded to a convenient
            // number: 63 points spaced 0.001 give 0.031 before rounding.
            E = energy_arg >= kTiny ? energy_arg : plot_scale_nice((P - 1) * d * 0.5, 2);
            // The axis numbers below are read from this setting, so a given radius has to be
            // stored there first.
            if (energy_arg >= kTiny) set_pref_real(kPrefGraphicsCurrentScale, energy_arg);
            if (rc == 0 && norm == 1) {
                h = 0;
                // Searches the patch around the centre cell N / 2. With N = 64 and P = 63 the
                // indices run from 1 to 63, inside the grid.
                for (int r = N / 2 - P / 2; r <= N / 2 + P / 2; ++r)
                    for (int c = N / 2 - P / 2; c <= N / 2 + P / 2; ++c)
                        h = std::max(h, grid[std::size_t(r) * std::size_t(N) + std::size_t(c)]);
            }
            // The energy plot's frame, once.
            page_viewport(0.5, 1.0, 0.1, 0.55, 1);
            // Both windows have the same size, and the origin of the first falls where (1, 1) of
            // the second does. The two calls therefore frame one box from opposite corners.
            set_plot_world(-1.25, 0.2, -1.25, 0.35, 0);
            draw_axes_with_ticks(-1, 0, -1, 0, 0.2, 0.01);
            set_plot_world(-0.25, 1.2, -0.25, 1.35, 0);
            draw_axes_with_ticks(0, 1, 0, 1, 0.2, 0.01);
            const double current = pref_real(kPrefGraphicsCurrentScale);
            for (int j = 0; j <= 5; ++j) {
                move_to(0.2 * j, 0);
                set_text_size(1.2, 0, 0);
                set_text_alignment(26, 0);
                plot_message(-2223, {fmt_text(cmd("%g", current * 0.2 * j).c_str())});
            }
            move_to(0.5, 0);
            set_text_size(1.2, 0, 0);
            set_text_alignment(86, 0);
            plot_message(lens.afocal ? -2239 : -2240);
            for (int j = 0; j <= 5; ++j) {
                move_to(0, 0.2 * j);
                set_text_size(1.2, 0, 0);
                set_text_alignment(38, 0);
                plot_message(-2223, {fmt_text(cmd("%g", 0.2 * j).c_str())});
            }
            move_to(0, 0.5);
            set_text_size(1.2, 0, 0);
            set_text_alignment(164, -90);
            plot_message(-2242);
        }
        int p = P;
        if (k > 0) {
            // Gives the off-axis patch the same real width as the on-axis one although the spacing
            // differs. With P = 63, spacings of 0.001 on axis and 0.00125 here give 51 points.
            // Even counts go up by one, and P is the upper bound.
            p = std::fabs(d) < kTiny ? P - 1 : static_cast<int>(std::floor((P - 1) * d_axis / d + 0.5)) + 1;
            if (p % 2 == 0) p += 1;
            p = std::min(p, P);
        }
        if (patch_limit > kTiny && std::fabs(d) > kTiny) {
            // A given patch width can only shrink the patch: 0.03 at a spacing of 0.001 gives 31
            // points. An even count is lowered to the next odd one, and at least one point
            // remains.
            int q = static_cast<int>(std::floor(std::fabs(patch_limit / d) + 0.5)) + 1;
            if (q <= p) {
                if (q % 2 == 0) q -= 1;
                p = std::max(q, 1);
            }
        }
        page_viewport(pn.view[0], pn.view[1], pn.view[2], pn.view[3], 1);
        page_unit_window();
        set_pen(pn.label_pen);
        const std::string label = k == 0 ? "ON-AXIS - @1"
                                  : fl.angles ? page_printf(pn.angle_label, k == 1 ? fl.seventy : fl.full)
                                              : page_printf(pn.height_label, k == 1 ? fl.seventy : fl.full, fl.unit);
        page_text(0.5, 0.95, 1.8, 6, label);
        set_pen(pn.pen);
        if (k == 0) {
            // Kept for sizing the off-axis patches and for the patch size printed at the end.
            d_axis = d;
            p_axis = p;
        }
        // A field whose spread function failed keeps its label but gets no surface and no energy
        // curve; the next field is still tried.
        if (rc != 0) continue;
        f.last = draw_spread_function(grid, d, h, poly, w, N, p, true);
        page_unit_window();
        // Draws the vertical height bar with its end ticks. Its label is a quarter of h, and since
        // h is the same for all panels, so is the label.
        page_line(0.08375, 0.1, 0.0875, 0.1);
        draw_to(0.0875, 0.2388888889);
        page_line(0.08375, 0.2388888889, 0.09125, 0.2388888889);
        move_to(0.08375, 0.1694444445);
        set_text_size(1.0, 0, 0);
        set_text_alignment(14, -90);
        plot_message(-2261, {fmt_text(significant(h * 0.25, 2).c_str())});
        // Returns to the viewport and window of the energy frame drawn in the first pass, so that
        // each field's curve lands on the same axes.
        page_viewport(0.5, 1.0, 0.1, 0.55, 1);
        set_plot_world(-0.25, 1.2, -0.25, 1.35, 0);
        double cx = 0, cy = 0;
        psf_centroid(grid, cx, cy, N, P);
        std::vector<double> table(41, 0.0);
        // Radius step in grid cells: 40 steps cover the radius E, so E = 0.04 at a spacing of
        // 0.001 gives a step of one cell. The plot advances by 0.025 per point, which puts E at 1
        // on the axis.
        const double step = std::fabs(d) > kTiny ? E * 0.025 / d : 0;
        if (psf_grid_encircled_energy(grid, table, step, cx, cy, 41, N, P, false) == 0)
            f.last = plot_curve(41, 0, 0.025, 5, 1.0, 0, pn.marker, table.data(), nullptr);
    }
    page_viewport(0, 1, 0, 1, 1);
    page_unit_window();
    set_pen(1);
    if (f.labels) {
        // Real width of the on-axis patch, intervals times spacing: 63 points at 0.001 give 0.062.
        // Leading blanks from the number format are removed so that the text centres properly.
        std::string size = format_real((p_axis - 1) * d_axis, 0, 0);
        size.erase(0, size.find_first_not_of(' '));
        static const char* const units[5] = {"IMAGE PATCH SIZE: %s mm", "IMAGE PATCH SIZE: %s cm",
                                             "IMAGE PATCH SIZE: %s in", "IMAGE PATCH SIZE: %s m",
                                             "IMAGE PATCH SIZE: %s mu"};
        const int u = unit_index();
        // The unit table may be indexed only when unit_index() found a match. For -1, the lens
        // unit is written out in millimetres instead.
        const std::string line = lens.afocal ? page_printf("IMAGE PATCH SIZE: %s radians", size)
                                 : u >= 0    ? page_printf(units[u], size)
                                             : page_printf("IMAGE PATCH SIZE: %s  UNITS %s mm", size,
                                                        significant(lens.lens_units, 3));
        page_text(0.2, 0.07, 0.6, 4, line);
        page_text(0.2, 0.04, 0.6, 4, "WAVELENGTHS (microns)");
        page_text(0.2, 0.01, 0.6, 4, wavelength_line(false));
    }
    f.close();
    return f.last;
}

}  // namespace vr
