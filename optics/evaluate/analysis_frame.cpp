// The frame of the spot, spread-function, point-spread and wavefront pictures: a three-box
// title block (lens title, object point and focus shift, image point and a line of the picture
// itself) and the square plot area below it. What the block says follows the running command's
// row; for the wavefront rows it also works out the wavefront's peak-to-valley and RMS.
#include "optics/evaluate/analysis_frame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;

std::string typed(double v, int type)
{
    return format_real(v, type, 0);
}

bool spread_row(int row)
{
    return row == 869 || row == 870 || row == 897 || row == 898;
}

// The focus shift as the image-space frame scales it.
double frame_scaled(double d)
{
    const ImageSpaceFrame* f = image_space_frame;
    return f && f->in_use && f->rotated ? d * f->focus_scale : d;
}

}  // namespace

// One pass over the ray set gathers the extremes, the sum and the sum of squares, and the results
// come from those alone. Samples 1 and 3 give a sum of 4 and squares of 10, so rms is sqrt((10 -
// 16 / 2) / 2) = 1 and pv is 2.
WavefrontStatistics ray_set_wavefront_statistics(double d, double dy, double dx, int k)
{
    WavefrontStatistics st;
    const RayRecord& ref = reference_ray;
    // The shift is scaled here, so callers pass it as entered; scaling it beforehand would apply
    // focus_scale twice.
    d = frame_scaled(d);
    const double nk = image_space_index(k);
    double s = 0, q = 0;
    bool use_q = false;
    const bool sphere = lens.wrsp != 0 && !lens.afocal;
    if (sphere) {
        const double R = ref.ref_sphere_radius;
        // A focus shift also moves the reference ray's landing point by its slope times d, and
        // that part is taken off the offset: a slope of 0.1 and a d of 2 take 0.2 from dx. s ends
        // as the curvature of the sphere whose radius changed by d measured along the ray.
        if (std::fabs(ref.dir_m) > kTiny) {
            dx -= ref.dir_k / ref.dir_m * d;
            dy -= ref.dir_l / ref.dir_m * d;
            s = d / ref.dir_m + R;
            if (std::fabs(s) > kTiny) s = 1 / s;
        } else {
            // No direction along the axis to shift the focus by: the sphere stays as traced.
            s = std::fabs(R) > kTiny ? 1 / R : 0;
        }
        const double inv_r = std::fabs(R) > kTiny ? 1 / R : 0;
        // Half the change of curvature, times the index, weights the squared distance of the pupil
        // point. With d = 0 both curvatures are equal, q is 0 and the term drops out.
        q = (inv_r - s) * nk * 0.5;
        use_q = std::fabs(q) > kTiny && std::fabs(ref.dir_m) > kTiny;
    }
    double sum = 0, sum2 = 0, lo = 0, hi = 0;
    long count = 0;
    // The first sample sets both extremes; starting from 0 would widen the range of values that
    // lie on one side of zero.
    auto add = [&](double v) {
        if (count == 0) lo = hi = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
        sum2 += v * v;
        ++count;
    };
    for (int i = 0; i < ray_set_count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        if (r.wavelength != k) continue;
        const double* a = r.aberration_dir;
        const double* b = r.pupil_point;
        for (int mirror = 0; mirror < (ray_set_mirror ? 2 : 1); ++mirror) {
            const double sx = mirror ? -1 : 1;
            // An afocal lens sees the offset as a tilt and ignores d. With a reference sphere the
            // offset is scaled by the curvature s and the q term carries the focus; otherwise d
            // enters through the third direction component.
            double v;
            if (lens.afocal)
                v = nk * sx * b[0] * dx + nk * b[1] * dy + r.opd;
            else if (lens.wrsp != 0)
                v = s * nk * (sx * b[0] * dx + b[1] * dy) + r.opd + (use_q ? q * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) : 0);
            else
                v = nk * (sx * a[0] * dx + a[1] * dy + a[2] * d) + r.opd;
            add(v);
        }
    }
    if (count == 0) return st;
    // lens_units is millimetres per lens unit and the wavelength is in micrometres, so units of 1
    // and a wavelength of 0.5 give a factor of 2000, and 0.001 becomes 2 waves. Without waves
    // switched on or a usable wavelength, the results stay in lens units.
    const double f = lens.opd_wavefront && lens.wavelength_table && lens.wavelength_table[k].wavelength > 0
                         ? lens.lens_units * 1000 / lens.wavelength_table[k].wavelength
                         : 1;
    const double n = double(count);
    // Rounding can push the variance of nearly equal samples slightly below zero, hence the floor
    // before the root.
    st.rms = std::sqrt(std::max(0.0, (sum2 - sum * sum / n) / n)) * f;
    st.pv = (hi - lo) * f;
    st.rays = count;
    return st;
}

// Two world windows are used in turn: a unit square for the title block, then the plot window. The
// second is set even with labels off, since the axes need it.
void analysis_plot_frame(double d, double dy, double dx, double v, int w)
{
    const int row = current_command;
    const bool labels = pref_flag(kPrefGraphicsLabels) != 0;
    if (pref_flag(kPrefGraphicsAutoclear)) clear_graphics(1);
    const int max_w = std::max(1, pref_int(kPrefMaxWavelengths));
    const bool wavefront = row == 873 || row == 874;
    const bool map = wavefront && w >= 200;

    // The wavelength number shown.
    int n = 0;
    // An argument of 0 stands for the ray set's own wavelength, and the numbers shown count from
    // 1. max_w + 1 is no wavelength and selects the title line without a number.
    if (row == 869 || row == 870) {
        if (w < max_w) {
            n = arg_int(2);
            if (n == 0) n = ray_set_wavelength + 1;
        } else {
            n = max_w + 1;
        }
    } else if (row == 897 || row == 898) {
        n = w >= max_w ? max_w + 1 : w + 1;
    } else if (wavefront) {
        // The map form carries its wavelength 200 higher: w = 2 and w = 202 both show number 3.
        n = w < 200 ? w + 1 : w - 199;
    }

    WavefrontStatistics st;
    if (wavefront && labels) st = ray_set_wavefront_statistics(d, dy, dx, map ? w - 200 : w);

    const RayRecord& ref = reference_ray;
    double X = ref.x, Y = ref.y;
    if (image_space_frame && image_space_frame->in_use) X = image_space_frame->origin[0], Y = image_space_frame->origin[1];

    if (labels) {
        set_plot_world(0, 1, 0, 1, 0);
        draw_frame();
        move_to(0, 0.88);
        draw_to(1, 0.88);
        move_to(0.5, 1);
        draw_to(0.5, 0.88);
        move_to(0.75, 1);
        draw_to(0.75, 0.88);
        const std::string title = plot_lens_title();
        if (title.size() > 32) set_text_size(0.7, 0, 0);
        const FormatArg t = fmt_text(title.c_str());
        if (row == 872) {
            if (w < 0) {
                X = Y = 0;
            } else {
                const double mx = std::fabs(ref.dir_m) < kTiny ? 0 : ref.dir_k / ref.dir_m;
                const double my = std::fabs(ref.dir_m) < kTiny ? 0 : ref.dir_l / ref.dir_m;
                const double ds = frame_scaled(d);
                // With a first argument of 1 the point is the reference ray's, carried along its
                // slope by the shift; otherwise the mean position and mean slope of the ray set
                // are added to it.
                if (arg_int(0) == 1) {
                    X += mx * ds;
                    Y += my * ds;
                } else {
                    const double* T = ray_set_totals;
                    X += T[kMeanX] + (mx + T[kMeanXSlope]) * ds;
                    Y += T[kMeanY] + (my + T[kMeanYSlope]) * ds;
                }
            }
            plot_message_at(0.25, 0.95, 4, -2248, {t});
        } else if (wavefront) {
            // Only the map folds the offset into the image point; the other wavefront form prints
            // dx and dy on a line of their own.
            if (map) X += dx, Y += dy;
            plot_message_at(0.25, 0.95, 4, map ? -2250 : -2249, {t, fmt_int(n)});
        } else if (spread_row(row)) {
            X += dx;
            Y += dy;
            if (n < max_w)
                plot_message_at(0.25, 0.95, 4, -2251, {t, fmt_int(n)});
            else
                plot_message_at(0.25, 0.95, 4, -2330, {t});
        }
        double rho = std::sqrt(X * X + Y * Y);
        if (rho < 1e-10) rho = 0;
        const std::string fby = typed(ref.fby, 5), fbx = typed(ref.fbx, 5), focus = typed(d, 6);
        plot_message_at(0.625, 0.95, 4, -2252, {fmt_text(fby.c_str()), fmt_text(fbx.c_str()), fmt_text(focus.c_str())});
        const std::string r = typed(rho, 7);
        plot_message_at(0.875, 0.95, 4, -2253, {fmt_text(r.c_str())});
        const std::string vt = typed(v, 6);
        if (spread_row(row)) {
            plot_message_at(0.5, 0.91, 4, -2258, {fmt_text(vt.c_str())});
        } else if (row == 872) {
            move_to(0.5, 0.91);
            set_text_alignment(4, text_attributes().angle);
            if (arg_int(1) == 0) {
                // lens_units holds millimetres per unit, so 25.4 reads as inches; a scale without
                // a name here is printed as its number.
                const double u = lens.lens_units;
                const char* name = std::fabs(u - 1) < 1e-9 ? "mm" : std::fabs(u - 10) < 1e-9 ? "cm"
                                   : std::fabs(u - 25.4) < 1e-9 ? "in" : std::fabs(u - 0.001) < 1e-12 ? "mu"
                                   : std::fabs(u - 1000) < 1e-9 ? "m " : nullptr;
                if (lens.afocal)
                    plot_message(-2338, {fmt_text("radians")});
                else if (name)
                    plot_message(-2338, {fmt_text(name)});
                else
                    plot_message(-2337, {fmt_text(typed(u, 6).c_str())});
            } else {
                // Counts the wavelengths that have rays: counts of 120, 0 and 80 give 2, and the
                // label is then made for the lens's full wavelength count.
                int with_rays = 0;
                for (std::size_t k = 0; k < wavelength_ray_counts.size(); ++k) with_rays += wavelength_ray_counts[k] > 0;
                const std::string label = wavelength_label(with_rays < 2 ? 1 : lens.wavelength_count);
                plot_message(-2245, {fmt_text(label.c_str())});
            }
        } else if (wavefront) {
            if (map) {
                plot_message_at(0.5, 0.91, 4, -2257, {fmt_text(vt.c_str())});
            } else {
                plot_message_at(0.5, 0.91, 4, -2254, {fmt_text(vt.c_str())});
                // Each pair is one line: an alignment holds for one text only.
                const std::string sx = typed(dx, 7), sy = typed(dy, 7);
                plot_text_at(0, 0.88, 23, message_string(-2255, {fmt_text(sx.c_str())}) +
                                              message_string(-2256, {fmt_text(sy.c_str())}));
                const std::string pv = typed(st.pv, 7), rms = typed(st.rms, 7);
                plot_text_at(1, 0.88, 29, message_string(-2341, {fmt_text(pv.c_str())}) +
                                              message_string(-2342, {fmt_text(rms.c_str())}));
            }
        }
    }

    // The plot area.
    const bool equal = row == 872 || row == 882 || row == 884 || map;
    // The window reaches 1.4 up but only 1.1 down, which leaves space at the top for the title
    // block.
    fit_world_window(-1.2, 1.2, -1.1, 1.4, equal ? 1 : 0);
    if (pref_flag(kPrefGraphicsAxes) && !spread_row(row) && !(wavefront && !map)) {
        const double h = row == 882 || map ? 1.075 : 1;
        move_to(-h, -h);
        draw_to(h, -h);
        draw_to(h, h);
        draw_to(-h, h);
        draw_to(-h, -h);
    }
    if (row == 872) {
        fit_world_window(-1.2, 1.2, -1.1, 1.4, 1);
        if (labels) {
            const double cs = pref_real(kPrefGraphicsCurrentScale);
            const std::string up = typed(cs, 6), down = typed(-cs, 6);
            plot_message_at(0, 1, 22, -2259, {fmt_text(up.c_str())});
            plot_message_at(0, -1, 22, -2259, {fmt_text(down.c_str())});
            const double* T = ray_set_totals;
            const double ds = frame_scaled(d);
            // Moves a second moment to focus shift ds without going back to the rays: m2 + 2 mc ds
            // + ms2 ds squared. With m2 = 4, mc = -1, ms2 = 0.25 and ds = 4 this is 4 - 8 + 4 = 0,
            // the focus where that spread vanishes. For an afocal lens the slope moment alone is
            // reported.
            auto sigma = [&](double m2, double mc, double ms2) {
                if (lens.afocal) return std::sqrt(std::max(0.0, ms2));
                const double radicand = (2 * mc + ms2 * ds) * ds + m2;
                const double s = radicand > 0 ? std::sqrt(radicand) : 0;
                return s < 1e-10 ? 0.0 : s;
            };
            const double sy = sigma(T[kYY], T[kYYSlope], T[kYSlopeYSlope]);
            const double sx = sigma(T[kXX], T[kXXSlope], T[kXSlopeXSlope]);
            const double s = std::sqrt(sx * sx + sy * sy);
            // The index is held inside the table, and an empty table yields a radius of 0 instead
            // of a read past its end.
            const int wi = std::clamp(ray_set_wavelength, 0, std::max(0, int(wavelength_airy_radius.size()) - 1));
            const double airy = wavelength_airy_radius.empty() ? 0 : wavelength_airy_radius[std::size_t(wi)];
            plot_message_at(-1.525, 0.45, 4, -2335, {fmt_text(typed(s, 7).c_str())});
            plot_message_at(-1.525, -0.25, 4, -2336, {fmt_text(typed(airy, 7).c_str())});
            plot_message_at(1.525, 0.45, 4, -2343, {fmt_text(typed(sy, 7).c_str())});
            plot_message_at(1.525, -0.25, 4, -2344, {fmt_text(typed(sx, 7).c_str())});
        }
    }
    if (map) {
        fit_world_window(-1.2, 1.2, -1.1, 1.4, 1);
        if (labels) {
            plot_message_at(-1.525, 0.3, 4, -2339, {fmt_text(typed(st.pv, 7).c_str())});
            plot_message_at(-1.525, -0.25, 4, -2340, {fmt_text(typed(st.rms, 7).c_str())});
        }
    }
    end_picture(0);
}

}  // namespace vr
