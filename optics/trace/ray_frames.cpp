// Direction helpers and the frame changes of a ray: into a surface's decenter/tilt frame, out
// of a frame record, and the rotation of a bend. Differential vectors of the fast path are
// rotated with the ray but never translated.
#include <cmath>

#include "optics/trace/ray_trace.h"

namespace vr {

double differential_rays[4][8];

// Divides the smaller magnitude by the larger, so the ratio stays within 1 and a zero c needs no
// special case. The quadrant is restored from the signs: s = 1, c = -1 gives 3 pi / 4. A zero s
// returns 0 whatever c is, which also covers both being zero.
double angle_from_components(double s, double c)
{
    double as = std::fabs(s), ac = std::fabs(c);
    double a;
    if (as <= ac) {
        if (s == 0) return 0;
        a = std::atan(as / ac);
        if (c < 0) a = M_PI - a;
    } else {
        double b = std::atan(ac / as);
        a = c < 0 ? M_PI / 2 + b : M_PI / 2 - b;
    }
    return s < 0 ? -a : a;
}

// Builds the unit vector along (tan ax, tan ay, 1), turned backwards when the larger angle passes
// 90 degrees. The larger angle is the primary one and decides the branch.
void direction_from_angles(double ax, double ay, double& k, double& l, double& m)
{
    bool y_primary = std::fabs(ay) >= std::fabs(ax);
    double p = y_primary ? ay : ax;
    double q = y_primary ? ax : ay;
    if (p == 0 && q == 0) {
        k = 0;
        l = 0;
        m = 1;
        return;
    }
    double e = std::tan(p), f = 0;
    bool negative = false, swapped = false;
    double ap = std::fabs(p);
    if (q != 0) {
        f = std::tan(q);
        if (ap > M_PI / 2) {
            negative = true;
            // The negative r would flip the secondary cosine, so its tangent is flipped beforehand
            // and the cosine keeps the sign of q.
            if (std::fabs(q) < M_PI / 2) f = -f;
        }
    } else if (ap > M_PI / 4 && ap < 3 * M_PI / 4) {
        // Near 90 degrees the tangent grows without limit, so the complement is used and the roles
        // of the two cosines swap. For p = 2, e is -0.458 and r 0.909, giving sin 2 = 0.909 and
        // cos 2 = -0.416.
        e = p > -M_PI / 2 ? std::tan(M_PI / 2 - p) : -std::tan(p + M_PI / 2);
        negative = p < 0;
        swapped = true;
    } else {
        negative = ap > M_PI / 2;
    }
    double r = 1 / std::sqrt(e * e + f * f + 1);
    if (negative) r = -r;
    double primary, secondary;
    if (swapped) {
        primary = r;
        secondary = 0;
        m = e * r;
    } else {
        primary = e * r;
        secondary = f * r;
        m = r;
    }
    if (y_primary) {
        l = primary;
        k = secondary;
    } else {
        k = primary;
        l = secondary;
    }
}

namespace {

// Rotates by the matrix of rows r, or by its transpose (the inverse rotation); a rotation about
// the x axis alone only mixes y and z.
template <bool transposed>
void rotate_by(const double (*r)[3], bool about_x_only, double& x, double& y, double& z)
{
    // The inverse of a rotation is its transpose, so swapping the indices serves both directions
    // with one matrix.
    auto e = [r](int i, int j) { return transposed ? r[j][i] : r[i][j]; };
    if (about_x_only) {
        double ny = e(1, 1) * y + e(1, 2) * z;
        double nz = e(2, 1) * y + e(2, 2) * z;
        y = ny;
        z = nz;
        return;
    }
    double nx = e(0, 0) * x + e(0, 1) * y + e(0, 2) * z;
    double ny = e(1, 0) * x + e(1, 1) * y + e(1, 2) * z;
    double nz = e(2, 0) * x + e(2, 1) * y + e(2, 2) * z;
    x = nx;
    y = ny;
    z = nz;
}

}  // namespace

void rotate_out_of_frame(const CoordinateRecord& rec, double& x, double& y, double& z)
{
    rotate_by<true>(rec.rotation, rec.rotation_kind != 2, x, y, z);
}

void rotate_into_frame(const CoordinateRecord& rec, double& x, double& y, double& z)
{
    rotate_by<false>(rec.rotation, rec.rotation_kind != 2, x, y, z);
}

void rotate_by_frame_record(const ImageSpaceFrame& f, double& x, double& y, double& z)
{
    // Here kind 1 marks the rotation about x alone and kind 0 leaves the vector as it is. The two
    // functions above do not test for kind 0; their callers do.
    if (f.rotation_kind != 0) rotate_by<false>(f.rotation, f.rotation_kind == 1, x, y, z);
}

namespace {

using Rotation = void (*)(const CoordinateRecord&, double&, double&, double&);

void rotate_ray(const CoordinateRecord& rec, RayRecord& ray, bool with_differential_rays,
                Rotation rotate)
{
    rotate(rec, ray.x, ray.y, ray.z);
    rotate(rec, ray.dir_k, ray.dir_l, ray.dir_m);
    if (!with_differential_rays) return;
    // Rows 2 and 3, the derivatives by the field coordinates, belong to the reference ray only.
    int count = ray.trace_mode == kModeReference ? 4 : 2;
    for (int i = 0; i < count; ++i) {
        double* d = differential_rays[i];
        rotate(rec, d[0], d[1], d[2]);
        rotate(rec, d[3], d[4], d[5]);
    }
}

void subtract_decenter(const CoordinateRecord& rec, RayRecord& ray)
{
    ray.x -= rec.decenter_x;
    ray.y -= rec.decenter_y;
    ray.z -= rec.decenter_z;
}

}  // namespace

void enter_coordinate_frame(const CoordinateRecord& rec, RayRecord& ray,
                            bool with_differential_rays)
{
    // A positive mode shifts along the old axes before the rotation, a negative mode along the new
    // axes after it, and zero does not shift. The two orders give different positions as soon as
    // there is a tilt.
    if (rec.decenter_mode > 0) subtract_decenter(rec, ray);
    if (rec.rotation_kind != 0) {
        if (rec.has_origin_offset) {
            ray.x -= rec.origin_offset[0];
            ray.y -= rec.origin_offset[1];
            ray.z -= rec.origin_offset[2];
        }
        rotate_ray(rec, ray, with_differential_rays, rotate_into_frame);
    }
    if (rec.decenter_mode < 0) subtract_decenter(rec, ray);
}

void leave_coordinate_frame(const CoordinateRecord& rec, RayRecord& ray,
                            bool with_differential_rays)
{
    // The rotation is undone before the decenter is added back, the reverse of entering with a
    // shift followed by a turn.
    if (rec.rotation_kind != 0) rotate_ray(rec, ray, with_differential_rays, rotate_out_of_frame);
    ray.x += rec.decenter_x;
    ray.y += rec.decenter_y;
    ray.z += rec.decenter_z;
}

void apply_bend_rotation(const CoordinateRecord& rec, RayRecord& ray,
                         bool with_differential_rays)
{
    // A bend turns the ray about the current origin without moving that origin.
    if (rec.rotation_kind != 0) rotate_ray(rec, ray, with_differential_rays, rotate_into_frame);
}

}  // namespace vr
