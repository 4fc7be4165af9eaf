// The astigmatic beam command: the beam's neighbour rays, the transfer matrix by central
// differences at each surface, the temporary set-up for an object at infinity, and the
// surface-by-surface listing.
#include <cmath>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/astigmatic_beam.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_sag.h"

namespace vr {

namespace {

constexpr int kMsgTitle = -2080;
constexpr int kMsgWavelength = -2072;
constexpr int kMsgM2 = -2124;
constexpr int kMsgColumns = -2083;
constexpr int kMsgWaistColumns = -2084;
constexpr int kMsgNoWaist = -2085;
constexpr int kMsgObjectAtInfinity = -2126;
constexpr int kMsgGrazing = -2154;  // values: int
// Object distances beyond this count as infinite, and the run then works with a temporary object
// distance of 1000 lens units.
constexpr double kInfinity = 9.9e7;
constexpr double kTemporaryObjectDistance = 1000.0;

// Three-vector helpers.
void frame_from_axis(const double w[3], double f[3][3])
{
    // Fills f with three perpendicular unit rows, the axis last, and needs w at unit length for
    // that. s is the length of w in the x-z plane; the first row has no y component, so an axis
    // along z gives the plain x, y, z axes.
    const double s2 = w[0] * w[0] + w[2] * w[2];
    if (s2 < 1e-40) {
        // An axis along y has no x-z part to divide by, so fixed rows are used; the sign keeps the
        // set right-handed for either direction.
        const double sg = w[1] > 0 ? 1.0 : -1.0;
        const double rows[3][3] = {{1, 0, 0}, {0, 0, -sg}, {0, sg, 0}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) f[i][j] = rows[i][j];
        return;
    }
    const double s = std::sqrt(s2), g = 1.0 / s;
    const double rows[3][3] = {
        {w[2] * g, 0, -w[0] * g}, {-w[1] * w[0] * g, s, -w[1] * w[2] * g}, {w[0], w[1], w[2]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f[i][j] = rows[i][j];
    // For an axis pointing backwards both cross rows are turned, so the first keeps a non-negative
    // x component and the set stays right-handed. The axis (0, 0, -1) gives the rows (1, 0, 0),
    // (0, -1, 0) and itself.
    if (w[2] < 0)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) f[i][j] = -f[i][j];
}

// Takes the component of v along each row; out must be a different array from v, since v is still
// read while out is filled.
void in_frame(const double f[3][3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = f[i][0] * v[0] + f[i][1] * v[1] + f[i][2] * v[2];
}

// A vector of the frame's axes in the coordinates the frame is given in (its transpose: the
// rows are orthonormal).
void out_of_frame(const double f[3][3], const double v[3], double out[3])
{
    for (int j = 0; j < 3; ++j) out[j] = f[0][j] * v[0] + f[1][j] * v[1] + f[2][j] * v[2];
}

void normalise(double v[3])
{
    const double q = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (q > 0 && q != 1.0)
        for (int i = 0; i < 3; ++i) v[i] /= q;
}

bool object_surface_curved()
{
    const SurfaceRecord& o = surface_table[0];
    return o.curvature != 0 || o.curvature_x != 0 || o.conic != 0 || o.asphere || o.spline;
}

// The start point of the reference ray on the object surface, in the coordinates of the object
// space (surface 1's vertex at z = object thickness); false when it lies off the surface.
bool object_start_point(const RayRecord& ray, double p[3])
{
    p[0] = lens.object_height * ray.fbx;
    p[1] = lens.object_height * ray.fby;
    p[2] = lens.object_height * ray.fbz;
    if (p[2] == 0 && object_surface_curved()) {
        SagPoint sp;
        surface_sag_normal(surface_table[0], p[0], p[1], sp);
        if (sp.outside) return false;
        p[2] = sp.z;
    }
    const CoordinateRecord* c = surface_table[0].coordinates;
    if (!c) return true;
    // The object surface's own decenter and tilt, in the order the ray start applies them.
    if (c->decenter_mode < 0)
        for (int i = 0; i < 3; ++i) p[i] += (&c->decenter_x)[i];
    if (c->rotation_kind != 0) {
        rotate_out_of_frame(*c, p[0], p[1], p[2]);
        if (c->has_origin_offset)
            for (int i = 0; i < 3; ++i) p[i] += c->origin_offset[i];
    }
    if (c->decenter_mode > 0)
        for (int i = 0; i < 3; ++i) p[i] += (&c->decenter_x)[i];
    return true;
}

// Puts a ray leaving point p in direction d on the plane of surface 1's vertex.
bool place_at_surface_one(RayRecord& ray, const double p[3], const double d[3])
{
    // Surface 1's vertex plane lies at z = T here. From the origin with T = 100 and direction (0,
    // 0.6, 0.8) the ray meets it at y = 75 after a path of 125, and z becomes 0 because the record
    // now counts from that vertex.
    const double T = surface_table[0].thickness;
    const double dist = T - p[2];
    // A start already on the plane, or a direction parallel to it, has no usable step and is
    // reported as a miss at surface 1.
    if (dist == 0 || d[2] == 0) {
        ray.surface = 1;
        ray.error = kRayMissed;
        return false;
    }
    ray.x = p[0] + dist * d[0] / d[2];
    ray.y = p[1] + dist * d[1] / d[2];
    ray.z = 0;
    ray.dir_k = d[0];
    ray.dir_l = d[1];
    ray.dir_m = d[2];
    double path = dist / d[2];
    if ((dist < 0) != (T < 0)) path = -path;
    ray.step_length = path;
    const double* n = surface_table[0].index_table;
    ray.optical_path = n ? n[ray.wavelength] * path : path;
    // The chromatic path needs index entries 1 and 2, hence at least three wavelengths; without an
    // index table the index counts as 1 and this path is 0.
    ray.chrom_path = n && lens.wavelength_count > 2 ? (n[1] - n[2]) * path : 0.0;
    return true;
}

RayRecord beam_reference_start;  // the started reference beam ray, the neighbours' template

}  // namespace

// Index 0 starts the reference ray; 1 and 2 (or their negatives) shift the start point along the
// frame's cross axes, 3 and 4 tilt the direction towards them. The order of calls matters: 0 fills
// the template and the frame, 1 sets the position step that 3 divides by the distance, and 3 sets
// the direction step. The negatives reuse these steps.
int start_beam_ray(RayRecord& ray, int index)
{
    AstigmaticBeamRun& r = beam_run;
    if (index == 0) {
        ray = RayRecord{};
        // Started as the aim traced the reference ray, so that it takes the same path.
        ray.trace_mode = kModePartials;
        ray.wavelength = reference_ray.wavelength;
        ray.fbx = reference_ray.fbx;
        ray.fby = reference_ray.fby;
        ray.fbz = reference_ray.fbz;
        ray.fxrf = reference_ray.fxrf;
        ray.fyrf = reference_ray.fyrf;
        start_ray(ray, &reference_ray);
        ray.trace_mode = kModeScratch;
        ray.check_apertures = 0;
        fast_trace_active = 0;
        if (ray.error != 0) return ray.error;
        if (!object_start_point(ray, r.object_point)) {
            ray.error = kRayObjectOffSurface;
            return ray.error;
        }
        double d[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
        normalise(d);
        for (int i = 0; i < 3; ++i) r.reference_direction[i] = d[i];
        frame_from_axis(d, r.start_frame);
        // Placed from the start point as the neighbours are, so that all nine share one start
        // and the step from the object point is the whole path to surface 1's plane.
        if (!place_at_surface_one(ray, r.object_point, d)) return ray.error;
        beam_reference_start = ray;
        return 0;
    }
    ray = beam_reference_start;
    const double* n_obj = surface_table[0].index_table;
    const double n0 = n_obj ? n_obj[ray.wavelength] : 1.0;
    double p[3] = {r.object_point[0], r.object_point[1], r.object_point[2]};
    double d[3] = {r.reference_direction[0], r.reference_direction[1], r.reference_direction[2]};
    const int k = index < 0 ? -index : index;
    const double sign = index < 0 ? -1.0 : 1.0;
    if (k <= 2) {
        // Adding and taking off 1 rounds the step to a multiple of 2 to the power -52. A beam
        // radius of 10 gives about 1e-5; one of 1e-10 gives 0, which beam_transfer_matrix guards
        // against when it divides.
        if (index == 1) r.position_step = (std::fabs(lens.entrance_beam_radius * 1e-6) + 1.0) - 1.0;
        double offset[3] = {0, 0, 0};
        offset[k - 1] = sign * r.position_step;
        double o[3];
        out_of_frame(r.start_frame, offset, o);
        for (int i = 0; i < 3; ++i) p[i] += o[i];
    } else {
        // The tilt is chosen to shift the ray at surface 1 by about one position step: 1e-5 over a
        // distance of 1000 is 1e-8. The distance cannot be 0, since the reference ray would
        // already have been refused by place_at_surface_one.
        double a = (std::fabs(r.position_step / (surface_table[0].thickness - p[2])) + 1.0) - 1.0;
        double c = 1.0 / std::sqrt(a * a + 1.0);
        // A position step of 0 gives no tilt, so a fixed one of 1e-5 is used, and 1.0000000001 is
        // 1 plus its square.
        if (a < 1e-40) {
            a = 1e-5;
            c = 1.0 / std::sqrt(1.0000000001);
        }
        // The step is kept as tangent times index, the same measure that rows 2 and 3 of the
        // matrix use, so a column divides like by like.
        if (index == 3) r.direction_step = (a * n0 + 1.0) - 1.0;
        double v[3] = {0, 0, c};
        v[k - 3] = sign * a * c;
        out_of_frame(r.start_frame, v, d);
        normalise(d);
    }
    if (!place_at_surface_one(ray, p, d)) return ray.error;
    return 0;
}

int beam_transfer_matrix(int mode, double n, RayRecord& reference, const RayRecord* const plus[4],
                         const RayRecord* const minus[4])
{
    double w[3];
    if (mode == 0) {
        // The frame needs a unit normal. The scaling is done in the record itself, with
        // cos_incidence kept in step, so a repeated call finds nothing left to scale.
        if (reference.normal_len2 != 1.0 && reference.normal_len2 > 0) {
            const double q = std::sqrt(reference.normal_len2);
            reference.normal_x /= q;
            reference.normal_y /= q;
            reference.normal_z /= q;
            reference.cos_incidence /= q;
            reference.normal_len2 = 1.0;
        }
        w[0] = reference.normal_x;
        w[1] = reference.normal_y;
        w[2] = reference.normal_z;
    } else {
        w[0] = reference.dir_k;
        w[1] = reference.dir_l;
        w[2] = reference.dir_m;
    }
    double f[3][3];
    frame_from_axis(w, f);
    const double ref_dir[3] = {reference.dir_k, reference.dir_l, reference.dir_m};
    double rd[3];
    in_frame(f, ref_dir, rd);
    normalise(rd);
    // A reference ray lying in the frame's plane has no finite tangent; error 1 ends the caller's
    // loop after this row and selects the grazing message.
    if (std::fabs(rd[2]) < 1e-40) reference.error = 1;
    const auto tangents = [&](const RayRecord& ray, double* u, double* v) {
        const double dir[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
        double d[3];
        in_frame(f, dir, d);
        normalise(d);
        const bool flat = std::fabs(d[2]) < 1e-40;
        *u = flat ? 0.0 : d[0] / d[2];
        *v = flat ? 0.0 : d[1] / d[2];
    };
    double (&M)[4][4] = beam_run.matrix;
    for (int j = 0; j < 4; ++j) {
        const double h = j < 2 ? beam_run.position_step : beam_run.direction_step;
        const double dp[3] = {plus[j]->x - minus[j]->x, plus[j]->y - minus[j]->y, plus[j]->z - minus[j]->z};
        double X[3];
        in_frame(f, dp, X);
        double up, vp, um, vm;
        tangents(*plus[j], &up, &vp);
        tangents(*minus[j], &um, &vm);
        // With a step of 1e-5 and a position difference of 4e-5 the entry is 4e-5 * 0.5 / 1e-5 =
        // 2. A step of 0 yields a column of zeros.
        const double half = h != 0 ? 0.5 / h : 0.0;
        M[0][j] = X[0] * half;
        M[1][j] = X[1] * half;
        M[2][j] = n * (up - um) * half;
        M[3][j] = n * (vp - vm) * half;
    }
    // Differences of nearly equal numbers leave noise, and entries below 1e-10 in size are taken
    // as exact zeros.
    for (auto& row : M)
        for (double& e : row)
            if (std::fabs(e) < 1e-10) e = 0.0;
    return 0;
}

namespace {

void identity(double m[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

// The lens data an object at infinity changes for the run, and their restoration on every exit.
class InfiniteObjectSetup {
public:
    InfiniteObjectSetup() = default;
    InfiniteObjectSetup(const InfiniteObjectSetup&) = delete;
    InfiniteObjectSetup& operator=(const InfiniteObjectSetup&) = delete;
    ~InfiniteObjectSetup() { restore(); }

    void apply()
    {
        const int I = lens.image_surface;
        // Entry 0 stays unused so that an index equals its surface number; restore reads the
        // surface count back from this size.
        curvature_kinds.resize(std::size_t(I) + 1);
        thickness_kinds.resize(std::size_t(I) + 1);
        for (int s = 1; s <= I; ++s) {
            curvature_kinds[std::size_t(s)] = surface_table[s].curvature_solve_kind;
            thickness_kinds[std::size_t(s)] = surface_table[s].thickness_solve_kind;
            // The solves are switched off so that the set-up for the temporary distance does not
            // change curvatures and thicknesses.
            surface_table[s].curvature_solve_kind = 0;
            surface_table[s].thickness_solve_kind = 0;
        }
        aperture_kind = lens.aperture_spec_kind;
        field_kind = lens.field_kind;
        aperture[0] = lens.entrance_beam_radius;
        aperture[1] = lens.na_object;
        aperture[2] = lens.paraxial_image_slope;
        aperture[3] = lens.na_image;
        aperture[4] = lens.f_number;
        field[0] = lens.object_height;
        field[1] = lens.field_angle;
        field[2] = lens.image_height;
        object_distance = surface_table[0].thickness;
        lens.aperture_spec_kind = 0;
        lens.field_kind = 1;
        surface_table[0].thickness = kTemporaryObjectDistance;
        active = true;
    }
    void restore()
    {
        // For a finite object apply was not called, and the destructor then leaves the lens
        // untouched.
        if (!active) return;
        active = false;
        const int I = static_cast<int>(curvature_kinds.size()) - 1;
        for (int s = 1; s <= I; ++s) {
            surface_table[s].curvature_solve_kind = curvature_kinds[std::size_t(s)];
            surface_table[s].thickness_solve_kind = thickness_kinds[std::size_t(s)];
        }
        lens.aperture_spec_kind = aperture_kind;
        lens.field_kind = field_kind;
        lens.entrance_beam_radius = aperture[0];
        lens.na_object = aperture[1];
        lens.paraxial_image_slope = aperture[2];
        lens.na_image = aperture[3];
        lens.f_number = aperture[4];
        lens.object_height = field[0];
        lens.field_angle = field[1];
        lens.image_height = field[2];
        surface_table[0].thickness = object_distance;
        // The set-up is run again last, because what it derives still belongs to the temporary
        // object.
        lens_setup();
    }

private:
    bool active = false;
    std::vector<std::uint8_t> curvature_kinds, thickness_kinds;
    std::uint8_t aperture_kind = 0, field_kind = 0;
    double aperture[5] = {}, field[3] = {}, object_distance = 0;
};

// The surface column of a row; an element entered from air starts a block.
void beam_row_label(const RayRecord& ray)
{
    // Inner steps of a surface count on from its number: surface 5 with sub_surface 2 is row 7.
    const int number = ray.surface + (ray.sub_surface > 0 ? ray.sub_surface : 0);
    const SurfaceRecord& rec = surface_table[ray.surface];
    const SurfaceRecord& before = surface_table[ray.surface - 1];
    if (number > 1 && ray.sub_surface <= 0 && before.index_table && before.index_table[0] == 1.0 &&
        (rec.group_kind == kGroupNone || rec.group_position == 1))
        output_newline();
    print_format("%3d   ", number);
}

void waist_line(double waist_y, double waist_x, double distance_y, double distance_x)
{
    output_spaces(6);
    put_real(waist_y);
    put_real(waist_x);
    output_spaces(12);
    put_real(distance_y);
    put_real_line(distance_x);
}

double medium_index_behind(const RayRecord& ray)
{
    // In a gradient-index medium the index at the ray's point is preferred; otherwise the table
    // value counts without its sign, and no table means 1.
    if (surface_table[ray.surface].grin && ray.local_index > 0) return ray.local_index;
    return ray.medium_index ? std::fabs(ray.medium_index[ray.wavelength]) : 1.0;
}

double printed_angle(double a) { return std::fabs(a) < 0.25 ? 0.0 : a; }

int refuse_value(const char* what)
{
    format_message_string(kMsgBeamValue, {fmt_text(what)});
    return kShownMessage;
}

}  // namespace

// Checks the arguments, replaces an infinite object for the run, starts nine rays and then carries
// them together from surface to surface. At each one it forms two matrices, gets the beam size
// from the first and the wavefront from the second, and prints the row if it was asked for.
int astigmatic_beam_command()
{
    print_message(kMsgTitle);
    output_newline();
    const int I = lens.image_surface;
    const bool waists = argument_int(0) != 0;
    const bool all = argument_int(1) != 0;
    double w1 = argument_real(2), w2 = argument_real(3);
    const double R1 = argument_real(4), R2 = argument_real(5), theta = argument_real(6);
    double m2 = argument_present(9) ? argument_real(9) : 1.0;
    // Bad values are refused before anything is traced or changed.
    if (!std::isfinite(w1)) return refuse_value("first beam radius");
    if (std::fabs(w1) < 1e-40) return kMsgBeamRadiusZero;
    if (w1 < 0) return refuse_value("first beam radius");
    if (!std::isfinite(w2) || w2 < 0) return refuse_value("second beam radius");
    if (!std::isfinite(R1)) return refuse_value("first wavefront radius");
    if (!std::isfinite(R2)) return refuse_value("second wavefront radius");
    if (!std::isfinite(theta)) return refuse_value("orientation angle");
    if (!std::isfinite(m2) || m2 <= 0) return refuse_value("M squared");
    // An M squared between 0 and 1 is raised to 1, and a second radius of 0 means a round beam:
    // 0.5 and 0 give 0.5 for both.
    if (m2 < 1) m2 = 1;
    if (std::fabs(w2) < 1e-40) w2 = w1;
    int first = 0, last = I;
    if (!all) {
        first = argument_int(7);
        last = argument_int(8);
        if (first < 0 || first > I || last < 0 || last > I) {
            format_message_string(kMsgBeamRange, {fmt_text("surface to list"), fmt_int(0), fmt_int(I)});
            return kShownMessage;
        }
        // Two zeros ask for the image surface alone. An end before the start lists just the start:
        // 5 and 3 become 5 and 5.
        if (first == 0 && last == 0) first = last = I;
        else if (last < first) last = first;
    }
    const int w = reference_ray.wavelength >= 0 && reference_ray.wavelength < lens.wavelength_count
                      ? reference_ray.wavelength
                      : lens.current_wavelength;
    const double lambda = lens.wavelength_table ? lens.wavelength_table[w].wavelength : 0.0;
    if (!(std::isfinite(lambda) && lambda > 0)) return refuse_value("wavelength");

    AstigmaticBeamRun& run = beam_run;
    // The run is cleared before a ray is started, because start_beam_ray keeps its steps and frame
    // in it.
    run = AstigmaticBeamRun{};
    run.lambda_um = lambda;
    run.m2 = m2;
    print_message(kMsgWavelength);
    output_real(lambda);
    print_message(kMsgM2);
    put_real_line(m2);
    note_current_configuration();
    print_message(kMsgColumns);
    output_newline();
    if (waists) {
        print_message(kMsgWaistColumns);
        output_newline();
    }
    identity(run.previous_footprint);
    identity(run.previous_section);

    InfiniteObjectSetup temporary;
    // Read before apply overwrites the thickness; the answer is still needed for the curvature
    // set-up and the object row.
    const bool at_infinity = std::fabs(surface_table[0].thickness) > kInfinity;
    double start_distance = 0;
    RayRecord ref{};
    if (at_infinity) {
        temporary.apply();
        if (int rc = lens_setup()) return rc;
        if (int rc = retrace_reference_ray()) return rc;
        if (int rc = start_beam_ray(ref, 0)) return rc;
        // From the start point to surface 1's plane, and on to surface 1 itself (the trace adds
        // its steps to the length the ray holds).
        const double path = ref.step_length;
        ref.step_length = 0;
        trace_to_next_surface(ref);
        if (ref.error != 0) return ref.error;
        start_distance = path + ref.step_length;
    }
    if (!flag_test(kBitObjectPointSet))
        if (int rc = retrace_reference_ray()) return rc;

    RayRecord plus[4], minus[4];
    // The reference ray is started afresh, since the infinite-object branch has already moved it
    // on to surface 1.
    if (int rc = start_beam_ray(ref, 0)) return rc;
    for (int j = 0; j < 4; ++j)
        if (int rc = start_beam_ray(plus[j], j + 1)) return rc;
    for (int j = 0; j < 4; ++j)
        if (int rc = start_beam_ray(minus[j], -(j + 1))) return rc;

    const double* n_obj = surface_table[0].index_table;
    run.n0 = n_obj ? std::fabs(n_obj[w]) : 1.0;
    double waist1, dist1, waist2, dist2;
    init_beam_curvature(w1, R1, w2, R2, theta, m2, &waist1, &dist1, &waist2, &dist2, at_infinity, start_distance);
    if (first == 0) {
        if (at_infinity) {
            print_message(kMsgObjectAtInfinity);
            output_spaces(2);
        } else {
            print_format("%3d   ", 0);
        }
        put_real(w1);
        put_real(w2);
        put_real(theta);
        put_real(R1);
        put_real(R2);
        put_real_line(theta);
        if (waists) waist_line(waist1, waist2, dist1, dist2);
        output_newline();
    }

    const RayRecord* const plus_p[4] = {&plus[0], &plus[1], &plus[2], &plus[3]};
    const RayRecord* const minus_p[4] = {&minus[0], &minus[1], &minus[2], &minus[3]};
    const auto neighbours_good = [&] {
        for (int j = 0; j < 4; ++j)
            if (plus[j].error != 0 || minus[j].error != 0) return false;
        return true;
    };
    while (ref.error == 0 && ref.surface < I) {
        if (!neighbours_good()) break;
        // Leaving here also puts an infinite object's lens data back, through the destructor of
        // temporary.
        if (poll_escape() == -9999) return -9999;
        trace_to_next_surface(ref);
        for (int j = 0; j < 4; ++j) {
            trace_to_next_surface(plus[j]);
            trace_to_next_surface(minus[j]);
        }
        // A failure makes no row: continue returns to the loop's own tests, which then end it.
        if (ref.error != 0 || !neighbours_good()) continue;
        const double n = medium_index_behind(ref);
        const int s = ref.surface;
        const bool listed = s >= first && s <= last && ref.sub_surface < 1;

        AstigmaticBeamRow row;
        row.surface = s + (ref.sub_surface > 0 ? ref.sub_surface : 0);
        // beam_run.matrix holds one matrix at a time, so the order is fixed: form the footprint
        // matrix, take the size from it, save it as the previous one for the next surface, and
        // only then form the section matrix.
        beam_transfer_matrix(0, n, ref, plus_p, minus_p);
        double rx, ry, angle;
        const int size_result = beam_size_at_surface(n, &rx, &ry, &angle);
        row.radius_y = ry;
        row.radius_x = rx;
        row.angle = printed_angle(angle);
        std::copy(&run.matrix[0][0], &run.matrix[0][0] + 16, &run.previous_footprint[0][0]);
        beam_transfer_matrix(1, n, ref, plus_p, minus_p);
        double fx, fy, wx, dx, wy, dy;
        const int section_result = beam_wavefront_at_surface(n, &fx, &fy, &angle, &wx, &dx, &wy, &dy);
        std::copy(&run.matrix[0][0], &run.matrix[0][0] + 16, &run.previous_section[0][0]);
        row.wavefront_y = fy;
        row.wavefront_x = fx;
        row.wavefront_angle = printed_angle(angle);
        row.waist_y = wy;
        row.waist_x = wx;
        row.distance_y = dy;
        row.distance_x = dx;
        row.transferred = size_result == 0 && section_result == 0;
        row.T = run.section.T;
        run.rows.push_back(row);
        if (!listed) continue;
        beam_row_label(ref);
        put_real(row.radius_y);
        put_real(row.radius_x);
        put_real(row.angle);
        put_real(row.wavefront_y);
        put_real(row.wavefront_x);
        put_real_line(row.wavefront_angle);
        // Neither the whole transfer nor the step from the previous surface could carry the
        // beam: the row shows the previous surface's beam.
        if (!row.transferred) {
            print_message(kMsgNoTransfer);
            output_newline();
        }
        if (waists) {
            // A waist value of -1 or less marks a missing waist in either direction.
            if (wx <= -1 || wy <= -1) {
                print_message(kMsgNoWaist);
                output_newline();
            } else {
                waist_line(wy, wx, dy, dx);
            }
        }
    }
    if (ref.error != 0) {
        const int surface = ref.surface + (ref.sub_surface > 0 ? ref.sub_surface : 0);
        if (ref.error == 1) {
            print_message(kMsgGrazing, {fmt_int(surface)});
            output_newline();
        } else {
            print_ray_failure(ref.error, surface);
        }
    }
    // A surface without a transfer keeps the previous beam; its row says so and the command
    // ends normally.
    return 0;
}

}  // namespace vr
