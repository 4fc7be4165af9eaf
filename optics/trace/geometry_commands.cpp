/*
 * Answers typed queries about points on or in the lens: the distance between two surface points,
 * the sag and normal at a point, the phase of a diffractive surface and the index inside a medium.
 * The commands read their arguments by position, refuse a surface number the lens does not have
 * before indexing surface_table, compute, and then print messages followed by a row of reals.
 * Users type and read y before x, while the sag and index routines take x first, so the order
 * changes at those calls.
 */
#include "optics/trace/geometry_commands.h"

#include <cmath>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/paraxial_output.h"
#include "optics/trace/paraxial_commands.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"
#include "optics/trace/surface_sag.h"

namespace vr {


namespace {

constexpr int kMsgDistanceFrom = -2671;   // before surface a
constexpr int kMsgDistanceTo = -2672;     // before surface b
constexpr int kMsgDistancePoints = -2673;
constexpr int kMsgDistanceResult = -2674;
constexpr int kMsgSagTitle = -2679;       // values: int
constexpr int kMsgSagColumns = -2680;
constexpr int kMsgPhaseTitle = -2682;     // values: int
constexpr int kMsgPhaseColumns = -2683;
constexpr int kMsgGrinTitle = -2685;      // values: int, int
constexpr int kMsgGrinColumns = -2686;

// Both ends count: with image_surface 7, surfaces 0 to 7 pass, and -1 and 8 fail. Without a
// surface table every number fails.
bool surface_ok(int s)
{
    return surface_table != nullptr && s >= 0 && s <= lens.image_surface;
}

// The commands index the surface table with the number typed: one outside the lens is refused
// before anything reads a record.
int refuse_surface()
{
    format_message_string(kMsgBadSurfacePair, {fmt_int(lens.image_surface)});
    return kShownMessage;
}

// Needs n of at least 1, because the last value is written outside the loop by the call that ends
// the line. With n = 4, the loop writes v[0] to v[2] and v[3] closes the row.
void put_reals(const double* v, int n)
{
    ParaxialOutput* out = paraxial_text_output();
    for (int k = 0; k + 1 < n; ++k) out_put_real(out, v[k]);
    out_put_real_line(out, v[n - 1]);
}

// The point p of surface s in the reporting system of the distance.
void to_reporting_system(int s, double p[3])
{
    const SurfaceRecord& r = surface_table[s];
    const int g = lens.global_coordinate_surface;
    double out[3];
    // A reference surface of 1, or one outside the lens, selects global coordinates; another valid
    // number g gives the point relative to the frame of surface g.
    if (g == 1 || !surface_ok(g)) {
        surface_point_to_global(p, r, out);
    } else {
        SurfaceFrame rel;
        relative_frame(surface_table[g].global_frame, r.global_frame, rel);
        for (int i = 0; i < 3; ++i)
            out[i] = rel.row[i][0] * p[0] + rel.row[i][1] * p[1] + rel.row[i][2] * p[2] + rel.row[i][3];
    }
    // Copied back only now, since each new coordinate needs all three old ones.
    for (int i = 0; i < 3; ++i) p[i] = out[i];
}

}  // namespace

// The caller must have checked a and b. The sags za and zb stay in each surface's own coordinates,
// while dx, dy and dz are point b minus point a after any conversion.
double surface_points_distance(int a, int b, double ya, double yb, double xa, double xb, double* za,
                               double* zb, double* dx, double* dy, double* dz)
{
    compute_global_coordinates(0);
    SagPoint sa{}, sb{};
    surface_sag_normal(surface_table[a], xa, ya, sa);
    surface_sag_normal(surface_table[b], xb, yb, sb);
    double p0[3] = {xa, ya, sa.z};
    double p1[3] = {xb, yb, sb.z};
    // Two points on one surface already share a frame, so their differences come out along that
    // surface's own axes, not those of the reporting system.
    if (a != b) {
        to_reporting_system(a, p0);
        to_reporting_system(b, p1);
    }
    // The hook is optional and receives the points as converted above.
    if (trace_hooks.set_point_slot) {
        trace_hooks.set_point_slot(0, p0[0], p0[1], p0[2]);
        trace_hooks.set_point_slot(1, p1[0], p1[1], p1[2]);
    }
    *za = sa.z;
    *zb = sb.z;
    *dx = p1[0] - p0[0];
    *dy = p1[1] - p0[1];
    *dz = p1[2] - p0[2];
    return std::sqrt(*dx * *dx + *dy * *dy + *dz * *dz);
}

int point_distance_command()
{
    const int a = argument_int(0), b = argument_int(1);
    if (!surface_ok(a) || !surface_ok(b)) return refuse_surface();
    // Both y values come before both x values, not point by point.
    const double ya = argument_real(2), yb = argument_real(3), xa = argument_real(4), xb = argument_real(5);
    double za = 0, zb = 0, dx = 0, dy = 0, dz = 0;
    const double distance = surface_points_distance(a, b, ya, yb, xa, xb, &za, &zb, &dx, &dy, &dz);
    print_message(kMsgDistanceFrom);
    print_format("%d", a);
    print_message(kMsgDistanceTo);
    print_format("%d", b);
    output_newline();
    print_message(kMsgDistancePoints);
    const double points[6] = {ya, yb, xa, xb, za, zb};
    put_reals(points, 6);
    print_message(kMsgDistanceResult);
    const double result[4] = {dx, dy, dz, distance};
    put_reals(result, 4);
    return 0;
}

int surface_sag_command()
{
    const int s = argument_int(0);
    if (!surface_ok(s)) return refuse_surface();
    const double y = argument_real(1), x = argument_real(2);
    SagPoint p{};
    surface_sag_normal(surface_table[s], x, y, p);
    print_message(kMsgSagTitle, {fmt_int(s)});
    print_message(kMsgSagColumns);
    const double values[6] = {y, x, p.z, p.ny, p.nx, p.nz};
    put_reals(values, 6);
    return 0;
}

int diffractive_phase_command()
{
    const int s = argument_int(0);
    if (!surface_ok(s)) return refuse_surface();
    const double y = argument_real(1), x = argument_real(2);
    double phase = 0, period_y = 0, period_x = 0;
    // The row is printed whatever rc says, with the zeros set above standing for anything the call
    // leaves unset; rc then becomes the command's result.
    const int rc = diffractive_phase_at(s, y, x, phase, period_y, period_x);
    print_message(kMsgPhaseTitle, {fmt_int(s)});
    print_message(kMsgPhaseColumns);
    const double values[5] = {y, x, phase, period_y, period_x};
    put_reals(values, 5);
    return rc;
}

int grin_index_command()
{
    const int s = argument_int(0);
    // A surface whose medium has no index table yet (the lens is not set up) has nothing to read.
    if (!surface_ok(s) || !surface_table[s].index_table) return refuse_surface();
    // A wavelength number out of range falls back to 1 instead of being refused. With three
    // wavelengths, 5 becomes 1, the title shows 1, and grin_index_at gets the zero-based 0.
    int w = argument_int(1);
    if (w < 1 || w > lens.wavelength_count) w = 1;
    const double y = argument_real(2), x = argument_real(3), z = argument_real(4);
    double index = 0;
    const int rc = grin_index_at(s, w - 1, x, y, z, index);
    print_message(kMsgGrinTitle, {fmt_int(s), fmt_int(w)});
    print_message(kMsgGrinColumns);
    const double values[4] = {y, x, z, index};
    put_reals(values, 4);
    return rc;
}

void print_ray_failure(int message, int surface)
{
    print_message(message, {fmt_int(surface)});
    output_newline();
}

}  // namespace vr
