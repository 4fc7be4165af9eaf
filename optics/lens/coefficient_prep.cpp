/*
 * Turns the entered data of a surface into the values derived from it: working power series for
 * aspheres and diffractive surfaces, curvatures and sags for splines, and rotations and offsets
 * for coordinate records. The entered coefficients are kept apart from the working ones, so a
 * preparation can be repeated. For one surface, prepare_coordinate_record has to run before
 * prepare_return_frame, which copies the rotation and pivot offset it derives. Along the way the
 * code raises largest_asphere_count and clears the symmetry flags, but never lowers the one or
 * sets the others.
 */
#include "optics/lens/coefficient_prep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/command/error_reporting.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_services.h"

namespace vr {

int largest_asphere_count = 0;

namespace {

// An absolute limit: knot heights closer than this count as equal, and pivot coordinates up to
// this size as zero.
constexpr double kTiny = 1e-40;

// After step i, r is C(n - k + i, i), a whole number, so each division comes out even. For n = 5,
// k = 2 it runs 1, 4, 10.
double binomial(int n, int k)
{
    double r = 1;
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return std::round(r);
}

// Holds 231 terms, for k from 0 to 20 and j from 0 to k. For k = 2 they are 1, -6 and 6, the
// polynomial 6x² - 6x + 1 in the squared normalized radius x.
struct ZernikeTable {
    ZernikeTerm terms[kZernikeTerms];
    ZernikeTable()
    {
        int n = 0;
        for (int k = 0; k <= 20; ++k) {
            for (int j = 0; j <= k; ++j) {
                // (k + j)! / ((k - j)! j! j!) = C(k + j, 2j) C(2j, j), exact in a double.
                const double a = binomial(k + j, 2 * j) * binomial(2 * j, j);
                terms[n++] = ZernikeTerm{std::int8_t(k), std::int8_t(j), (k - j) % 2 ? -a : a};
            }
        }
    }
};

// Expands Zernike coefficients into the power series and scales it to lens units of r.
void expand_zernike(double* work, int capacity, const double* coefficients, int count, double factor, int surface)
{
    std::fill(work, work + capacity, 0.0);
    // Coefficients past k = 20 have no terms and add nothing; powers that do not fit the work
    // array are dropped.
    for (const ZernikeTerm* t = zernike_radial_table(); t != zernike_radial_table() + kZernikeTerms; ++t)
        if (t->k < count && t->j < capacity) work[t->j] += coefficients[t->k] * t->a * factor;
    SurfaceRecord& s = surface_table[surface];
    // A zero radius would divide by zero below. The replacement is written to the surface itself,
    // so it outlasts this call.
    if (s.aperture_radius == 0.0) {
        s.aperture_radius = 1.0;
        s.aperture_kind = kApertureGiven;
        show_offered_message(kMsgZeroZernikeAperture, surface);
    }
    const double r2 = s.aperture_radius * s.aperture_radius;
    double scale = 1;
    // Entry i belongs to r to the power 2i and is divided by the radius to that power: with radius
    // 10, entry 1 is divided by 100 and entry 2 by 10000.
    for (int i = 1; i < capacity; ++i) {
        scale /= r2;
        // Skipping zeros keeps an overflowed scale from turning a zero entry into NaN.
        if (work[i] != 0.0) work[i] *= scale;
    }
}

// The rotation is stored as the tilt matrix; kind 1 keeps only its y-z block.
void derive_rotation(SurfaceRecord& s, CoordinateRecord& k)
{
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int kind = 0;
    if (lens_services.tilt_matrix)
        kind = lens_services.tilt_matrix(k.tilt_a, k.tilt_b, k.tilt_c, m, s.bend ? 0 : k.decenter_mode);
    k.rotation_kind = std::uint8_t(kind);
    // Kind 0 stores the identity whatever the service left in m; it is also the result when no
    // service is installed.
    if (kind == 0) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
    } else if (kind == 1) {
        m[0][0] = 1;
        m[0][1] = m[0][2] = m[1][0] = m[2][0] = 0;
    }
    std::memcpy(k.rotation, m, sizeof m);
}

// The offset is t minus the transposed rotation applied to t, for the pivot t. With R[1][2] = -1,
// R[2][1] = 1, a zero yz diagonal and t = (0, 0, 10), it is (0, -10, 10). Needs the rotation from
// derive_rotation.
void derive_pivot(const SurfaceRecord& s, CoordinateRecord& k)
{
    k.has_origin_offset = 0;
    if (s.bend) k.tilt_origin_x = k.tilt_origin_y = k.tilt_origin_z = 0;
    k.origin_offset[0] = k.origin_offset[1] = k.origin_offset[2] = 0;
    const double t[3] = {k.tilt_origin_x, k.tilt_origin_y, k.tilt_origin_z};
    const bool pivoted = std::fabs(t[0]) > kTiny || std::fabs(t[1]) > kTiny || std::fabs(t[2]) > kTiny;
    if (k.rotation_kind == 0 || !pivoted) return;
    k.has_origin_offset = 1;
    const auto& R = k.rotation;
    const int from = k.rotation_kind == 1 ? 1 : 0;
    for (int i = from; i < 3; ++i) {
        double rt = 0;
        for (int j = from; j < 3; ++j) rt += R[j][i] * t[j];
        k.origin_offset[i] = t[i] - rt;
    }
}

// A decenter pickup: the source's decenters and tilts, negated for the reversed kind.
int copy_coordinate_pickup(int surface, CoordinateRecord& k)
{
    SurfaceRecord& p = surface_table[surface];
    const int q = k.link_surface;
    // A link outside the lens, to the surface itself or to one without coordinates has no source;
    // the decenters, tilts and pivot then become zero and the global link is dropped.
    const CoordinateRecord* Q = surface_in_lens(q) && q != surface ? surface_table[q].coordinates : nullptr;
    auto drop_global = [&] {
        free_memory(p.global_link);
        p.global_link = nullptr;
    };
    if (!Q) {
        k.decenter_x = k.decenter_y = k.decenter_z = 0;
        k.tilt_a = k.tilt_b = k.tilt_c = 0;
        k.tilt_origin_x = k.tilt_origin_y = k.tilt_origin_z = 0;
        drop_global();
        return 0;
    }
    const double sign = k.pickup_sign < 0 ? -1.0 : 1.0;
    k.decenter_mode = k.pickup_sign < 0 ? -Q->decenter_mode : Q->decenter_mode;
    k.decenter_x = sign * Q->decenter_x;
    k.decenter_y = sign * Q->decenter_y;
    k.decenter_z = sign * Q->decenter_z;
    k.tilt_a = sign * Q->tilt_a;
    k.tilt_b = sign * Q->tilt_b;
    k.tilt_c = sign * Q->tilt_c;
    // The pivot is copied without the sign, unlike the decenters and tilts.
    k.tilt_origin_x = Q->tilt_origin_x;
    k.tilt_origin_y = Q->tilt_origin_y;
    k.tilt_origin_z = Q->tilt_origin_z;
    const CoordinateRecord* qg = surface_table[q].global_link;
    if (!qg) {
        drop_global();
        return 0;
    }
    if (!p.global_link) {
        p.global_link = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
        if (!p.global_link) return kMsgLinkMemory;
        *p.global_link = CoordinateRecord{};
        // A new link record starts as an unrotated frame; from the source's link only the target
        // surface is taken over.
        for (int i = 0; i < 3; ++i) p.global_link->rotation[i][i] = 1.0;
        p.global_link->decenter_mode = 1;
    }
    p.global_link->link_surface = qg->link_surface;
    return 0;
}

// 0 when the trace reaches the target at or before the surface, else -470.
int check_link_target(int surface)
{
    const SurfaceRecord& p = surface_table[surface];
    const CoordinateRecord* link = p.global_link ? p.global_link : p.return_link;
    if (!link || link->link_surface == 0) return 0;
    const int a = link->link_surface;
    int s = 0;
    // Walks from surface 0 the way the skips lead. If surface 3 skips to 7, a target of 5 is
    // passed over and refused.
    for (int guard = 0; guard <= max_surfaces + 1 && s <= surface; ++guard) {
        if (s >= a) return s == a ? 0 : kMsgLinkNotReached;
        // Only forward skips up to the image surface are followed, so s grows with each step and
        // the walk ends.
        const int skip = surface_table[s].skip_to_surface;
        s = (skip > s && skip <= lens.image_surface) ? skip : s + 1;
    }
    return kMsgLinkNotReached;
}

}  // namespace

const ZernikeTerm* zernike_radial_table()
{
    static const ZernikeTable table;
    return table.terms;
}

void prepare_asphere_coefficients(AsphereRecord& r, int surface)
{
    // A general asphere with coefficients is prepared as its base kind.
    const int kind = (r.kind == kAsphereGeneral && r.count > 0) ? r.base_kind : r.kind;
    const bool copied = (kind >= kAsphereStandard && kind <= kAsphereCNX) || kind == kAsphereARA ||
                        kind == kAsphereAXA || kind == kAsphereGeneral;
    const int count = std::min(r.count, r.capacity);
    if (copied) std::copy(r.coefficients, r.coefficients + count, r.work_coefficients);
    // Clears the work array first, so it replaces whatever the copy above put there.
    if (kind == kAsphereZSR) expand_zernike(r.work_coefficients, r.capacity, r.coefficients, count, 1.0, surface);
    r.changed = 0;
    if (kind < kAsphereISR || kind > kAsphereCNX) largest_asphere_count = std::max<int>(largest_asphere_count, r.count);
}

DiffractiveRecord* prepare_doe_coefficients(int surface)
{
    DiffractiveRecord* d = surface_table[surface].diffractive;
    if (!d) return nullptr;
    const int count = std::min(d->count, d->capacity);
    if (d->kind <= 3 || d->kind == 6) std::copy(d->coefficients, d->coefficients + count, d->work_coefficients);
    if (d->kind == 4) {
        // Zero lens units count as 1. A design wavelength of 0.5 then gives the factor 0.0005.
        const double units = lens.lens_units != 0.0 ? lens.lens_units : 1.0;
        expand_zernike(d->work_coefficients, d->capacity, d->coefficients, count, d->design_wavelength * 0.001 / units, surface);
    }
    d->changed = 0;
    return d;
}

// Gives 1 when all heights coincide, which includes a single point, 0 when they rise strictly, and
// the message number otherwise: 5, 5, 5 gives 1, while 0, 2, 2 is refused.
int check_spline_knots(const SplineRecord& r)
{
    const int n = r.point_count;
    int equal = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(r.heights[i] - r.heights[i - 1]) < kTiny) ++equal;
    if (equal == n - 1) return 1;
    if (n <= 1) return 0;
    for (int i = 1; i < n; ++i)
        if (!(r.heights[i] > r.heights[i - 1])) return kMsgSplineKnots;
    return 0;
}

// Curvature runs linearly between knots, so its mean times the step is the change in slope, and
// the sag is the integral of that slope. The first curvature is an input and must be set
// beforehand. Heights 0 and 1, slopes 0 and 0.2 and a first curvature of 0.2 give a second
// curvature of 0.2 and a sag of 0.1. On a refusal the record stays marked as changed.
int prepare_spline_profile(SplineRecord& r)
{
    const double* h = r.heights;
    const double* s = r.slopes;
    double* k = r.knot_curvatures;
    double* z = r.knot_sags;
    if (r.point_count > 0) z[0] = 0;
    for (int i = 1; i < r.point_count; ++i) {
        const double step = h[i] - h[i - 1];
        if (!(step > 0)) return kMsgSplineKnots;
        k[i] = 2 * (s[i] - s[i - 1]) / step - k[i - 1];
        z[i] = z[i - 1] + step * (s[i] - step * (2 * k[i] + k[i - 1]) / 6);
    }
    r.changed = 0;
    return 0;
}

int prepare_coordinate_record(int surface)
{
    SurfaceRecord& p = surface_table[surface];
    if (!p.coordinates) return 0;
    CoordinateRecord& k = *p.coordinates;
    int result = 0;
    if (k.link_surface != 0 || k.pickup_sign != 0) result = copy_coordinate_pickup(surface, k);
    // Has to come before derive_rotation, which passes the mode on to the tilt service.
    if (k.decenter_mode == 0) k.decenter_mode = 1;
    derive_rotation(p, k);
    // A shift in y or a rotation within the y-z plane keeps the meridional symmetry, but both end
    // the rotational one.
    if (k.decenter_x != 0.0 || k.rotation_kind == 2) meridional_symmetry = 0;
    if (k.rotation_kind != 0 || k.decenter_x != 0.0 || k.decenter_y != 0.0) rotational_symmetry = 0;
    derive_pivot(p, k);
    // A failed pickup is reported only now, after the rotation and pivot have been derived, and
    // takes precedence over the link check.
    if (result != 0) return result;
    return check_link_target(surface);
}

void prepare_return_frame(int surface)
{
    SurfaceRecord& p = surface_table[surface];
    if (!p.return_link) return;
    CoordinateRecord& L = *p.return_link;
    L.decenter_mode = 1;
    if (const CoordinateRecord* K = p.coordinates) {
        L.rotation_kind = K->rotation_kind;
        std::memcpy(L.rotation, K->rotation, sizeof L.rotation);
        const auto& R = K->rotation;
        const double dx = K->decenter_x, dy = K->decenter_y, dz = K->decenter_z;
        // With a negative mode the decenter is multiplied by the transposed rotation; kind 1 needs
        // only the y-z block, as x is unaffected.
        if (K->decenter_mode < 0 && K->rotation_kind > 0) {
            if (K->rotation_kind == 1) {
                L.decenter_x = dx;
                L.decenter_y = R[1][1] * dy + R[2][1] * dz;
                L.decenter_z = R[1][2] * dy + R[2][2] * dz;
            } else {
                L.decenter_x = R[0][0] * dx + R[1][0] * dy + R[2][0] * dz;
                L.decenter_y = R[0][1] * dx + R[1][1] * dy + R[2][1] * dz;
                L.decenter_z = R[0][2] * dx + R[1][2] * dy + R[2][2] * dz;
            }
        } else {
            L.decenter_x = dx;
            L.decenter_y = dy;
            L.decenter_z = dz;
        }
        // The pivot's effect is folded into the decenters, which is why the pivot fields are
        // cleared at the end; keeping them would count it twice.
        if (K->has_origin_offset) {
            L.decenter_x += K->origin_offset[0];
            L.decenter_y += K->origin_offset[1];
            L.decenter_z += K->origin_offset[2];
        }
    } else {
        L.decenter_x = L.decenter_y = L.decenter_z = 0;
        L.rotation_kind = 0;
    }
    L.tilt_origin_x = L.tilt_origin_y = L.tilt_origin_z = 0;
    L.has_origin_offset = 0;
}

}  // namespace vr
