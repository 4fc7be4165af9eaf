// The Gaussian beam followed through the whole lens: the surface-by-surface listing, the
// envelope plot along the axis and the beam radius at a position of the plot.
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/evaluate/gaussian_beam_internal.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/trace/paraxial_media.h"
#include "optics/trace/system_matrix.h"

namespace vr {

namespace {

// Carries a Gaussian beam from surface 0 to the image with paraxial matrices, for one solution or
// two, and shows the result as a listing or as an envelope plot. Both take the solved input beam
// back to surface 0 and then run it forward, which gives one row per surface reached. The listing
// prints these rows, while the plot spreads them into arrays indexed by surface. Waists and waist
// distances stay in the shared beam_plot_arrays after the plot, and the radius readout at an axial
// position works from them, so a plot has to come first.
constexpr double kTiny = 1e-40;
constexpr double kPi = 3.14159265358979323846;

constexpr int kMsgTitleY = -2033;
constexpr int kMsgTitleX = -2097;
constexpr int kMsgWavelength = -2072;
constexpr int kMsgM2 = -2074;
constexpr int kMsgFirstSolution = -2070;
constexpr int kMsgColumns = -2071;
constexpr int kMsgSecondSolution = -2073;
constexpr int kMsgObjectAtInfinity = -2126;
constexpr int kMsgDefocus = -2075;
constexpr int kMsgPlotTitleY = -2099;  // values: text
constexpr int kMsgPlotTitleX = -2103;  // values: text
constexpr int kPrefPlotScale = 0;      // real: a fixed vertical scale for the next plot
constexpr int kPrefPlotScaleUsed = 1;  // real: the scale the last plot used
constexpr int kPrefTitleBlock = 42;    // flag

// One row of the forward pass: the beam just after surface j (the image surface: at the image
// plus the defocus), and the reduced wavelength lambda0 / n of the medium behind it.
struct BeamRow {
    int surface;
    BeamState beam;
    double lambda_u;
};

int section() { return beam_section_yz ? kSectionY : kSectionX; }

// The next surface of the walk along the axis: skip links followed forward only.
int follow_skips_forward(int s)
{
    // A link counts only if it leads to a higher surface no further than the image, so the walk
    // cannot loop. With 3 linked to 5 and 5 linked to itself, a start at 3 ends at 5.
    const int image = lens.image_surface;
    for (int guard = 0; guard <= image; ++guard) {
        const int t = surface_table[s].skip_to_surface;
        if (t <= s || t > image) break;
        s = t;
    }
    return s;
}

bool non_sequential_member(int s)
{
    const SurfaceRecord& r = surface_table[s];
    return r.group_kind == kGroupNonSequential && r.group_position == 2;
}

// The beam of one solution referred back to surface 0 (the input surface's beam unchanged when
// that is surface 0).
int beam_at_surface_zero(const BeamState& input, double lambda0, BeamState* out)
{
    // The stored surface number is clamped to 0 .. I: with the image at 7, a stored 9 is taken as
    // 7 and -1 as 0.
    const int I = lens.image_surface;
    int b = beam_input_surface < 0 ? 0 : beam_input_surface > I ? I : beam_input_surface;
    if (b == 0) {
        *out = input;
        return 0;
    }
    // The matrix runs to the input surface but no further than I - 1; the last space up to the
    // image is added separately below.
    const int last = b < I - 1 ? b : I - 1;
    double h1, h2, w1, w2;
    // The beam's wavelength number counts from 1, the matrix routine's from 0.
    if (int rc = paraxial_system_matrix(section(), beam_wavelength - 1, 1, last, &h1, &h2, &w1, &w2)) return rc;
    if (b >= I) {
        // For a beam given at the image, the remaining path is the last reduced thickness plus the
        // defocus divided by the index of that space. Heights change by minus this length times
        // the w terms, the sign convention used throughout the file.
        const double l = paraxial_div_or_zero(beam_defocus, paraxial_arrays.index[I - 1]) +
                         paraxial_arrays.reduced_thickness[I - 1];
        h1 -= l * w1;
        h2 -= l * w2;
    }
    // The matrix begins at surface 1, so for a finite object the space from surface 0 is
    // multiplied in on the input side. With h1 = 1, h2 = 0, w1 = 0.1, w2 = 1 and t = 20, h2
    // becomes -20 and w2 becomes -1; the determinant stays 1.
    if (!beam_object_at_infinity()) {
        const double t = surface_table[0].thickness / beam_index(0);
        h2 -= t * h1;
        w2 -= t * w1;
    }
    // The input beam is the one behind the matrix, so this solves for the beam in front of it,
    // with the index of each side.
    beam_before_matrix(input, lambda0, beam_index(last), beam_index(0), h1, h2, w1, w2, out);
    return 0;
}

// The beam after every surface reached from surface 0, along skip links.
int forward_pass(const BeamState& s0, double lambda0, std::vector<BeamRow>* rows)
{
    rows->clear();
    const int I = lens.image_surface;
    // For an object at infinity no first space is added, and surface 0 and surface 1 share one
    // place on the axis.
    const double t0 = beam_object_at_infinity() ? 0.0 : surface_table[0].thickness / beam_index(0);
    // Surfaces jumped by a skip link get no row, so a row's place in the vector need not equal its
    // surface number.
    for (int j = follow_skips_forward(1); j <= I; j = follow_skips_forward(j + 1)) {
        double A, B, C, D;
        // Each matrix starts afresh at surface 1 and is applied to the beam at surface 0, so no
        // row depends on the row before it. The image uses the matrix up to I - 1.
        if (int rc = paraxial_system_matrix(section(), beam_wavelength - 1, 1, j < I ? j : I - 1, &A, &B, &C, &D))
            return rc;
        // The first space is folded in as in beam_at_surface_zero, and both functions must keep
        // the same sign and the same image distance, or the beam would not come back to its input
        // values.
        double h1 = A, w1 = C, h2 = B - t0 * A, w2 = D - t0 * C;
        if (j == I) {
            const double l = paraxial_div_or_zero(beam_defocus, paraxial_arrays.index[I - 1]) +
                             paraxial_arrays.reduced_thickness[I - 1];
            h1 -= l * w1;
            h2 -= l * w2;
        }
        const double u = beam_index(j);
        BeamRow row{j, {}, lambda0 / u};
        beam_after_matrix(s0, lambda0, beam_index(0), u, h1, h2, w1, w2, &row.beam);
        rows->push_back(row);
        // Leaving here keeps the loop step from looking up a skip link at I + 1, past the image.
        if (j >= I) break;
    }
    return 0;
}

// Far-field half-angle in radians. A wavelength of 0.001 and a waist of 0.1 give atan(0.00318),
// about 0.00318; a zero waist gives 0 instead of a division by zero.
double divergence(double lambda, double w0) { return std::fabs(w0) <= kTiny ? 0.0 : std::atan(lambda / (kPi * w0)); }

// The wavefront radius a beam of waist w0 at distance delta from the waist has there.
double incident_radius(double w0, double delta, double lambda)
{
    // At the waist itself the wavefront is flat, and 0 stands for that infinite radius.
    if (std::fabs(delta) <= kTiny) return 0.0;
    // H is the Rayleigh range divided by the distance. With a range of 10 and a distance of 20, H
    // is 0.5 and the radius is 20 * 1.25 = 25.
    const double H = kPi * w0 * w0 / (delta * lambda);
    return delta * (H * H + 1.0);
}

// Both passes finish before the first value is printed, so a failure in either leaves no partial
// table. The row for surface 0 is written by hand, the others from the forward pass.
int list_solution(const BeamState& input, double lambda0)
{
    BeamState s0{};
    if (int rc = beam_at_surface_zero(input, lambda0, &s0)) return rc;
    std::vector<BeamRow> rows;
    if (int rc = forward_pass(s0, lambda0, &rows)) return rc;
    const double n0 = beam_index(0), lambda_0 = lambda0 / n0;
    const double T = surface_table[0].thickness;
    if (beam_object_at_infinity()) {
        print_message(kMsgObjectAtInfinity);
    } else {
        output_int(0);
        output_spaces(1);
    }
    put_real(s0.w);
    put_real(divergence(lambda_0, s0.w0));
    put_real(s0.w0);
    put_real(s0.z);
    // Surface 0 has no separate incident wavefront, so the same radius fills both the incident and
    // the outgoing column.
    put_real(s0.R);
    put_real(s0.R);
    put_real_line(kPi * s0.w0 * s0.w0 / lambda_0);
    // z is the waist's position measured from its surface, so the next surface sees it at z less
    // the space between. A waist 30 behind surface 0 with a thickness of 10 lies 20 behind surface
    // 1.
    double r_in = beam_object_at_infinity() ? s0.R : incident_radius(s0.w0, s0.z - T, lambda_0);
    const int I = lens.image_surface;
    const double* P = paraxial_arrays.index;
    const double* tau = paraxial_arrays.reduced_thickness;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const BeamRow& r = rows[k];
        const int j = r.surface;
        // An empty line goes before a surface whose preceding medium has a first table index of
        // exactly 1.0, which splits the listing into groups. The pointer is tested first because a
        // surface may have no table.
        if (surface_table[j - 1].index_table && surface_table[j - 1].index_table[0] == 1.0) output_newline();
        output_int(j);
        output_spaces(1);
        put_real(r.beam.w);
        put_real(divergence(r.lambda_u, r.beam.w0));
        put_real(r.beam.w0);
        put_real(r.beam.z);
        put_real(r_in);
        put_real(r.beam.R);
        put_real_line(kPi * r.beam.w0 * r.beam.w0 / r.lambda_u);
        // The incident radius for the next row is worked out here, while this row's waist and
        // wavelength are at hand; the image has no row after it.
        if (j < I) {
            const int next = k + 1 < rows.size() ? rows[k + 1].surface : I;
            // Reduced thickness times index gives back the actual thickness, and the defocus
            // belongs to the space that ends at the image.
            double F = tau[j] * P[j];
            if (next == I) F += beam_defocus;
            // A negative index with a negative length is turned into a positive path, so a space
            // of -12 counts as 12. The defocus is already included when the sign is tested.
            if (F < 0 && P[j] < 0) F = -F;
            r_in = incident_radius(r.beam.w0, r.beam.z - F, r.lambda_u);
        }
    }
    if (std::fabs(beam_defocus) > kTiny) {
        print_message(kMsgDefocus);
        put_real_line(beam_defocus);
    }
    return 0;
}

// One segment of the axial walk: the space from surface s to surface next.
struct Segment {
    int s, next;
    double length;
};

// The spaces along the axis from the first plotted surface (surface 1 for an object at
// infinity) to the image, skip links followed and the middle members of a non-sequential
// group passed over.
std::vector<Segment> axial_segments()
{
    std::vector<Segment> out;
    const int I = lens.image_surface;
    // The surface 0 segment exists only for a finite object; plot_beam picks its starting surface
    // by the same test.
    int s = beam_object_at_infinity() ? 1 : 0;
    int guard = 0;
    while (s < I && guard++ <= I + 1) {
        // Skip links are resolved before the segment is made, so a segment starts at the surface
        // where the chain ends.
        s = follow_skips_forward(s);
        if (s >= I) break;
        Segment g{s, 0, 0};
        if (s == 0) {
            g.next = 1;
            g.length = std::fabs(surface_table[0].thickness);
        } else if (non_sequential_member(s)) {
            ++s;
            continue;
        } else {
            g.next = paraxial_next_surface(s);
            // A next surface that is not ahead, or lies past the image, is replaced by s + 1,
            // which keeps the walk moving forward.
            if (g.next <= s || g.next > I) g.next = s + 1 > I ? I : s + 1;
            // The absolute value unfolds a path that runs backwards: vertices at 50 and then 10
            // give a length of 40, so the plot's axis only grows.
            g.length = std::fabs(surface_table[g.next].vertex_z - surface_table[s].vertex_z);
        }
        out.push_back(g);
        if (g.next >= I) break;
        s = g.next;
    }
    return out;
}

// Only radius is sized here. The caller must pass waist and distance with at least I + 1 elements,
// and surfaces without a row keep whatever those held.
int plot_solution_arrays(const BeamState& input, double lambda0, std::vector<double>& radius,
                         std::vector<double>& waist, std::vector<double>& distance)
{
    const int I = lens.image_surface;
    radius.assign(std::size_t(I) + 1, 0.0);
    BeamState s0{};
    if (int rc = beam_at_surface_zero(input, lambda0, &s0)) return rc;
    std::vector<BeamRow> rows;
    if (int rc = forward_pass(s0, lambda0, &rows)) return rc;
    radius[0] = s0.w;
    waist[0] = s0.w0;
    distance[0] = s0.z;
    for (const BeamRow& r : rows) {
        radius[std::size_t(r.surface)] = r.beam.w;
        waist[std::size_t(r.surface)] = r.beam.w0;
        distance[std::size_t(r.surface)] = r.beam.z;
    }
    return 0;
}

void draw_line(double x1, double y1, double x2, double y2)
{
    move_to(x1, y1);
    draw_to(x2, y2);
}

// The envelope of one solution over every segment; mirrored (below the axis) as well when
// `both_sides`, only below when `lower`.
void draw_envelope(const std::vector<Segment>& segments, double lambda0, const std::vector<double>& radius,
                   const std::vector<double>& waist, std::vector<double>& distance, bool lower, bool both_sides)
{
    const int I = lens.image_surface;
    const double sign = lower ? -1.0 : 1.0;
    double X = 0;
    // The last point drawn on each side is remembered so that the next segment's line starts there
    // and the outline has no gaps.
    double end_upper = sign * (segments.empty() ? 0.0 : radius[std::size_t(segments[0].s)]);
    double end_lower = -end_upper;
    // One joining point plus the 101 samples from 0 to 100 percent of the segment.
    double xs[102], ys[102];
    for (const Segment& g : segments) {
        const double w0 = waist[std::size_t(g.s)];
        const double n = beam_index(g.s);
        // This is 1 over the Rayleigh range squared. With a waist of 0.1 and a wavelength in the
        // medium of 0.001 the range is 31.4, and at that distance the radius is 0.1 * sqrt(2) =
        // 0.141.
        const double kappa = w0 > kTiny ? std::pow(lambda0 / (n * kPi * w0 * w0), 2) : 0.0;
        double zhat = -distance[std::size_t(g.s)];
        double Ls = g.length;
        // The image segment is lengthened by the defocus and the image surface's own thickness, as
        // in the axis length of plot_beam and beam_plot_length.
        if (g.next == I) Ls += beam_defocus + surface_table[I].thickness;
        // zhat is captured by reference, so a change of sign below also holds for the samples
        // drawn afterwards.
        const auto at = [&](double u) { return std::sqrt(((u + zhat) * (u + zhat) * kappa + 1.0) * w0 * w0); };
        // A reflection reverses the waist distances the paraxial transfer gives; the envelope
        // must meet the next surface's radius, which decides the sign.
        if (std::fabs(at(Ls) - radius[std::size_t(g.next)]) > 1e-6) {
            zhat = -zhat;
            // The new sign is written back to the caller's array because beam_radius_at_position
            // later reads the same distances and must follow the drawn curve.
            distance[std::size_t(g.s)] = -distance[std::size_t(g.s)];
        }
        for (int pass = 0; pass < (both_sides ? 2 : 1); ++pass) {
            const double side = pass == 0 ? sign : -sign;
            xs[0] = X;
            ys[0] = pass == 0 ? end_upper : end_lower;
            for (int i = 0; i <= 100; ++i) {
                xs[i + 1] = X + i * Ls * 0.01;
                ys[i + 1] = side * at(i * Ls * 0.01);
            }
            draw_polyline(xs, ys, 102, 0);
            (pass == 0 ? end_upper : end_lower) = ys[101];
        }
        X += Ls;
    }
}

}  // namespace

// Solving and the wavelength come before any output. The headings are printed before list_solution
// runs, so a failure there leaves them standing without a table.
int list_beam()
{
    if (int rc = solve_current_beam()) return rc;
    const BeamInput& in = beam_input();
    double lambda0 = 0;
    if (int rc = beam_reduced_wavelength(in.m2, &lambda0)) return rc;
    print_message(beam_section_yz ? kMsgTitleY : kMsgTitleX);
    print_message(kMsgWavelength);
    put_real(lens.wavelength_table[beam_wavelength - 1].wavelength);
    print_message(kMsgM2);
    put_real_line(in.m2);
    if (beam_two_solutions) print_message(kMsgFirstSolution);
    print_message(kMsgColumns);
    if (int rc = list_solution(in.beam, lambda0)) return rc;
    if (beam_two_solutions) {
        print_message(kMsgSecondSolution);
        print_message(kMsgColumns);
        if (int rc = list_solution(beam_second(), lambda0)) return rc;
    }
    return 0;
}

// Returns the radii at the first plotted surface through r1 and r2, both positive although the
// second solution is drawn below the axis. Without a graphics context it returns 0 with both radii
// 0 and computes nothing.
int plot_beam(double* r1, double* r2)
{
    *r1 = *r2 = 0;
    if (!gfx.ctx) return 0;
    if (int rc = solve_current_beam()) return rc;
    const BeamInput& in = beam_input();
    double lambda0 = 0;
    if (int rc = beam_reduced_wavelength(in.m2, &lambda0)) return rc;
    const int I = lens.image_surface;
    // One element per surface 0 .. image: a lens of Max_surfaces surfaces needs one more than
    // Max_surfaces.
    const std::size_t size = std::size_t(std::max(max_surfaces, I)) + 1;
    // These arrays outlive the call for the position readout. They are zeroed on each plot, so
    // with a single solution the second pair holds no values from an earlier plot.
    BeamPlotArrays& pa = beam_plot_arrays;
    for (std::vector<double>* a : {&pa.waist_1, &pa.distance_1, &pa.waist_2, &pa.distance_2}) a->assign(size, 0.0);
    std::vector<double> radius_1, radius_2;
    if (int rc = plot_solution_arrays(in.beam, lambda0, radius_1, pa.waist_1, pa.distance_1)) return rc;
    if (beam_two_solutions) {
        if (int rc = plot_solution_arrays(beam_second(), lambda0, radius_2, pa.waist_2, pa.distance_2)) return rc;
    } else {
        // The zeros let the search for the widest radius index the second solution without testing
        // whether there is one.
        radius_2.assign(std::size_t(I) + 1, 0.0);
    }

    set_pen(1);
    ViewportRect unit{0, 1, 0, 1, 0};
    // The title is placed in coordinates from 0 to 1; the change to lens units comes only after
    // it.
    window_viewport(1, 2, unit);
    if (pref_flag(kPrefTitleBlock)) {
        draw_frame();
        draw_line(0, 0.88, 1, 0.88);
        move_to(0.5, 0.95);
        set_text_alignment(4, 0);
        char title[80];
        if (lens.current_configuration >= 2)
            std::snprintf(title, sizeof title, "%s - CFG %d", lens.title, lens.current_configuration);
        else
            std::snprintf(title, sizeof title, "%s", lens.title);
        gfx_print_message(beam_section_yz ? kMsgPlotTitleY : kMsgPlotTitleX, {fmt_text(title)});
    }

    const std::vector<Segment> segments = axial_segments();
    const int s0 = beam_object_at_infinity() ? 1 : 0;
    double L = 0, W = 0;
    const auto widest = [&](int s) {
        W = std::max(W, radius_1[std::size_t(s)]);
        W = std::max(W, radius_2[std::size_t(s)]);
    };
    for (const Segment& g : segments) {
        L += g.length;
        widest(g.s);
    }
    // Segments contribute the surfaces they start at, so the image has to be added by itself.
    widest(I);
    L += surface_table[I].thickness + beam_defocus;
    // A fixed scale replaces the widest radius for one plot and is then reset to 0. The scale
    // actually used is stored either way.
    if (std::fabs(pref_real(kPrefPlotScale)) > kTiny) {
        W = pref_real(kPrefPlotScale);
        set_pref_real(kPrefPlotScale, 0.0);
    }
    set_pref_real(kPrefPlotScaleUsed, W);

    // With L = 200 and W = 2 the axis runs from -20 to 220 and the height from -2.2 to 2.86. With
    // the slider the lower edge drops to -2.53, where the value line goes.
    ViewportRect world{-0.1 * L, 1.1 * L, -1.1 * W * (beam_slider_enabled ? 1.15 : 1.0), 1.1 * 1.3 * W, 0};
    window_viewport(1, 2, world);
    draw_line(0, 0, L, 0);
    // The surfaces as lines of their aperture, held within the plot.
    double x = beam_object_at_infinity() ? 0.0 : std::fabs(surface_table[0].thickness);
    for (const Segment& g : segments) {
        // The starting x already includes the space from surface 0, so that segment is skipped
        // here and its length is not added again.
        if (g.s == 0) continue;
        double a = std::fabs(surface_table[g.s].aperture_radius);
        // An aperture wider than the plot is cut to just above the scale: with W = 2, a radius of
        // 12.7 is drawn as 2.05.
        if (a > W) a = 1.025 * W;
        draw_line(x, a, x, -a);
        x += g.length;
    }

    move_to(0, 0);
    set_pen(-1);
    *r1 = radius_1[std::size_t(s0)];
    move_to(0, *r1);
    // A single solution is mirrored about the axis; with two, the first takes the upper half and
    // the second the lower.
    draw_envelope(segments, lambda0, radius_1, pa.waist_1, pa.distance_1, false, !beam_two_solutions);
    if (beam_two_solutions) {
        set_pen(-1);
        *r2 = radius_2[std::size_t(s0)];
        move_to(0, -*r2);
        draw_envelope(segments, lambda0, radius_2, pa.waist_2, pa.distance_2, true, false);
    }
    end_picture(1);
    return 0;
}

// Finds the segment that holds the position and evaluates the beam there from the waist data of
// the last plot. The segments are built again from the current lens.
int beam_radius_at_position(double position, double* r1, double* r2)
{
    *r1 = *r2 = 0;
    const std::vector<Segment> segments = axial_segments();
    if (segments.empty()) return 0;
    // Positions past the image stay in the image space, and so does a position below 0.
    const Segment* taken = &segments.back();
    double start = 0;
    for (const Segment& g : segments) {
        const double end = start + g.length;
        // The last space is taken without testing the position. For spaces ending at 50, 60 and
        // 160, position 55 falls in the second with start 50, while 170 and -5 both use the third
        // with start 60.
        if (g.next == lens.image_surface) {
            taken = &g;
            break;
        }
        if (start <= position && position < end) {
            taken = &g;
            break;
        }
        start = end;
    }
    const std::size_t s = std::size_t(taken->s);
    const BeamPlotArrays& pa = beam_plot_arrays;
    // Arrays that no plot has filled are too short, and both radii then stay 0 with a normal
    // return.
    if (s >= pa.waist_1.size()) return 0;
    const double lambda_um = lens.wavelength_table && beam_wavelength >= 1 && beam_wavelength <= lens.wavelength_count
                                 ? lens.wavelength_table[beam_wavelength - 1].wavelength
                                 : 0.0;
    const double units = lens.lens_units > 0 ? lens.lens_units : 1.0;
    // M2 multiplies the wavelength, and 0.001 turns micrometres into millimetres before the
    // division by the lens unit. A wavelength of 0.5 with M2 = 1.2, index 1.5 and a unit of 1
    // gives 0.0004.
    const double lambda = beam_input().m2 * lambda_um * 0.001 / (units * beam_index(taken->s));
    // A waist of radius 0 (degenerate waist data) has no Rayleigh range: its radius shows as 0.
    const auto radius = [&](double w0, double z) {
        if (!(std::fabs(w0) > kTiny)) return 0.0;
        // Distance from the waist: the position within the segment less the waist's place in it,
        // the same quantity draw_envelope samples.
        const double u = position - start - z;
        const double g = lambda / (kPi * w0 * w0);
        return std::sqrt(w0 * w0 * (1.0 + (g * u) * (g * u)));
    };
    *r1 = radius(pa.waist_1[s], pa.distance_1[s]);
    if (beam_two_solutions && s < pa.waist_2.size()) *r2 = radius(pa.waist_2[s], pa.distance_2[s]);
    return 0;
}

// Must add up the same parts as L in plot_beam, since the slider takes its upper end from here and
// its marker moves along that axis.
double beam_plot_length()
{
    double L = 0;
    for (const Segment& g : axial_segments()) L += g.length;
    return L + surface_table[lens.image_surface].thickness + beam_defocus;
}

// Waist and distance are local here, so asking for the radii leaves the arrays of the last plot
// untouched.
int beam_surface_radii(bool second, std::vector<double>* radius)
{
    if (int rc = solve_current_beam()) return rc;
    const BeamInput& in = beam_input();
    double lambda0 = 0;
    if (int rc = beam_reduced_wavelength(in.m2, &lambda0)) return rc;
    // distance takes its size from waist, so waist has to be declared first.
    std::vector<double> waist(std::size_t(lens.image_surface) + 1), distance(waist.size());
    return plot_solution_arrays(second ? beam_second() : in.beam, lambda0, *radius, waist, distance);
}

void beam_readout_text(double r1, double r2, char* out, int size)
{
    // The leading blanks put the numbers under the labels the plot drew at the same anchor.
    if (beam_two_solutions) std::snprintf(out, std::size_t(size), "              %8.4f       %8.4f", r1, r2);
    else std::snprintf(out, std::size_t(size), "           %8.4f", r1);
}

}  // namespace vr
