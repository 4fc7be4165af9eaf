// Surface frames of the lens and the transforms between surface systems.
#include "optics/trace/surface_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/command/runtime_basics.h"
#include "optics/trace/ray_record.h"

namespace vr {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kSmall = 1e-10;

// Components below 1e-10 count as 0.
double snap(double v)
{
    return std::fabs(v) < kSmall ? 0.0 : v;
}

double rot(const SurfaceFrame& f, int r, int c)
{
    return f.row[r][c];
}

// The frame [R | 0] of a surface's own rotation (R = M transposed).
SurfaceFrame rotation_frame(const CoordinateRecord& c)
{
    SurfaceFrame f = identity_frame();
    // Because R is the transpose, the two off-diagonal terms swap places; the x row and column
    // keep their identity values.
    if (c.rotation_kind == 1) {  // only the y-z block is meaningful
        f.row[1][1] = c.rotation[1][1];
        f.row[1][2] = c.rotation[2][1];
        f.row[2][1] = c.rotation[1][2];
        f.row[2][2] = c.rotation[2][2];
    } else if (c.rotation_kind != 0) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                f.row[r][k] = c.rotation[k][r];
    }
    return f;
}

bool rotates(const SurfaceRecord& s)
{
    return s.coordinates && s.coordinates->rotation_kind != 0;
}

// The local transform of s for a pending thickness d.
SurfaceFrame local_transform(const SurfaceRecord& s, double d)
{
    // Without a coordinate record the surface is only shifted by d along the z axis of the frame
    // it follows.
    if (!s.coordinates) {
        SurfaceFrame f = identity_frame();
        f.row[2][3] = d;
        return f;
    }
    const CoordinateRecord& c = *s.coordinates;
    SurfaceFrame f = rotation_frame(c);
    const double dc[3] = {c.decenter_x, c.decenter_y, c.decenter_z};
    // A positive mode uses the decenter as it stands, along the axes before the tilt. A negative
    // mode measures it along the tilted axes, so it is turned by R first: with rotation[1][1] =
    // 0.866, rotation[1][2] = -0.5 and a y decenter of 2, the shift becomes y = 1.732, z = -1.
    // Mode 0 ignores the decenter.
    if (c.decenter_mode > 0) {
        for (int r = 0; r < 3; ++r)
            f.row[r][3] = dc[r];
    } else if (c.decenter_mode < 0) {
        for (int r = 0; r < 3; ++r)
            f.row[r][3] = f.row[r][0] * dc[0] + f.row[r][1] * dc[1] + f.row[r][2] * dc[2];
    }
    // The thickness is added after the decenter has been turned, so it runs along the z axis of
    // the preceding frame whatever the tilt of this surface.
    f.row[2][3] += d;
    if (c.decenter_mode != 0 && c.has_origin_offset)
        for (int r = 0; r < 3; ++r)
            f.row[r][3] += c.origin_offset[r];
    return f;
}

bool in_lens(int n)
{
    return surface_in_lens(n);
}

SurfaceFrame& frame_of(int n)
{
    // There is no range check here; callers must have tested n with in_lens first.
    return surface_table[n].global_frame;
}

// The frames of the surfaces before their own decenter and tilt, kept while one computation
// runs for the surfaces whose record asks for it (BCR).
struct SavedFrames {
    SurfaceFrame* frames = nullptr;
    unsigned char* present = nullptr;
    ~SavedFrames()
    {
        free_memory(frames);
        free_memory(present);
    }
    bool allocate(int count)
    {
        frames = static_cast<SurfaceFrame*>(alloc_array(count, sizeof(SurfaceFrame)));
        present = static_cast<unsigned char*>(alloc_array(count, 1));
        if (!frames || !present)
            return false;
        // Cleared flags make of() fall back to the global frame for each surface that put() has
        // not stored.
        std::memset(present, 0, count);
        return true;
    }
    bool active() const { return frames != nullptr; }
    void put(int i, const SurfaceFrame& f)
    {
        frames[i] = f;
        present[i] = 1;
    }
    // The saved frame of surface n when there is one, else its global frame.
    const SurfaceFrame& of(int n) const
    {
        return frames && present[n] ? frames[n] : frame_of(n);
    }
};

// A link record's target when it names a surface of the lens, else -1 (the link is ignored).
int link_target(const CoordinateRecord* link)
{
    if (!link)
        return -1;
    return in_lens(link->link_surface) ? link->link_surface : -1;
}

}  // namespace

SurfaceFrame identity_frame()
{
    SurfaceFrame f{};
    f.row[0][0] = f.row[1][1] = f.row[2][2] = 1.0;
    return f;
}

// Moves the origin along the frame's own z axis, the third column of its rotation. The result is
// built in a copy, so out may be the same object as f.
void advance_frame(double distance, const SurfaceFrame& f, SurfaceFrame& out)
{
    SurfaceFrame r = f;
    for (int i = 0; i < 3; ++i)
        r.row[i][3] += distance * f.row[i][2];
    out = r;
}

// The result applies b first and then a: the rotation is Ra Rb and the origin Ra tb + ta. It is
// collected in r before out is written, so out may be a or b; compose_frame_into depends on that.
void compose_frames(const SurfaceFrame& a, const SurfaceFrame& b, SurfaceFrame& out)
{
    SurfaceFrame r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.row[i][j] = a.row[i][0] * b.row[0][j] + a.row[i][1] * b.row[1][j] +
                          a.row[i][2] * b.row[2][j];
        r.row[i][3] = a.row[i][0] * b.row[0][3] + a.row[i][1] * b.row[1][3] +
                      a.row[i][2] * b.row[2][3] + a.row[i][3];
    }
    out = r;
}

void compose_frame_into(const SurfaceFrame& a, SurfaceFrame& b)
{
    compose_frames(a, b, b);
}

// Gives b as seen from a, that is the inverse of a followed by b. The inverse is formed from the
// transposed rotation, which holds only while a's rotation is orthonormal. With unrotated frames
// at z = 10 and z = 15 the result has its origin at z = 5.
void relative_frame(const SurfaceFrame& a, const SurfaceFrame& b, SurfaceFrame& out)
{
    SurfaceFrame inv;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            inv.row[i][j] = a.row[j][i];
        inv.row[i][3] = -(a.row[0][i] * a.row[0][3] + a.row[1][i] * a.row[1][3] +
                          a.row[2][i] * a.row[2][3]);
    }
    compose_frames(inv, b, out);
}

int frame_is_rotated(const SurfaceFrame& f)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Once the off-diagonal terms vanish, the diagonal of a rotation can only hold 1 or
            // -1, so its sign is enough. A half turn about x, with diagonal 1, -1, -1, therefore
            // counts as rotated.
            if (i == j ? !(rot(f, i, j) > 0.0) : std::fabs(rot(f, i, j)) >= kSmall)
                return 1;
        }
    return 0;
}

void reset_object_frame(SurfaceRecord* table)
{
    table[0].global_frame = identity_frame();
}

// The stored frame is still relative to the preceding surface; it becomes global only when
// composed with the frame that surface hands on.
void local_surface_transform(SurfaceRecord& s, double thickness)
{
    s.global_frame = local_transform(s, thickness);
}

// Writes the position of b relative to a as a decenter of mode 1. The matrix is transposed back,
// since records hold M while frames hold R. The tilt angles in the record are not touched.
void store_relative_decenter(CoordinateRecord& record, const SurfaceFrame& a, const SurfaceFrame& b)
{
    SurfaceFrame q;
    relative_frame(a, b, q);
    record.decenter_x = q.row[0][3];
    record.decenter_y = q.row[1][3];
    record.decenter_z = q.row[2][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            record.rotation[i][j] = q.row[j][i];
    record.decenter_mode = 1;
    const auto big = [&](int i, int j) { return std::fabs(rot(q, i, j)) >= kSmall; };
    // Kind 2 is tested first because any coupling with x needs the full matrix. Kind 1 means only
    // the y-z block differs from the identity, and rotation_frame then reads that block alone.
    if (big(0, 1) || big(0, 2) || big(1, 0) || big(2, 0) || !(rot(q, 0, 0) > 0.0))
        record.rotation_kind = 2;
    else if (big(1, 2) || big(2, 1) || !(rot(q, 1, 1) > 0.0) || !(rot(q, 2, 2) > 0.0))
        record.rotation_kind = 1;
    else
        record.rotation_kind = 0;
    // The relative position already contains the effect of any tilt origin, so a remaining offset
    // would be counted twice.
    record.tilt_origin_x = record.tilt_origin_y = record.tilt_origin_z = 0.0;
    record.has_origin_offset = 0;
}

// Returns the rotation kind that tells how much of m was filled: 0 nothing, 1 only the y-z block,
// 2 the whole matrix. Mode 0 derives the third angle and hands it back in tlc; a positive mode
// takes tlc as given, and a negative mode applies the three rotations in the reverse order.
int tilt_matrix(double& tla, double& tlb, double& tlc, double m[3][3], int mode)
{
    if (mode == 0)
        tlc = 0.0;
    const double ca = std::cos(tla * kDegree), sa = std::sin(tla * kDegree);
    if (tlb == 0.0 && tlc == 0.0) {
        if (tla == 0.0)
            return 0;
        m[1][1] = ca;
        m[1][2] = -sa;
        m[2][1] = sa;
        m[2][2] = ca;
        return 1;
    }
    const double cb = std::cos(tlb * kDegree), sb = std::sin(tlb * kDegree);
    double cc, sc;
    if (mode == 0) {
        // The twist that keeps the folded axis free of rotation about itself.
        const double d = 1.0 + ca * cb;
        // The divisor vanishes when one of the angles is 0 and the other 180 degrees; no twist is
        // applied then. Otherwise a = b = 90 gives d = 1, cc = 0 and sc = -1, so tlc becomes -90.
        if (tla == 0.0 || std::fabs(d) < 1e-40) {
            cc = 1.0;
            sc = 0.0;
        } else {
            cc = (cb + ca) / d;
            sc = -(sa * sb) / d;
            tlc = degrees_from_sin_cos(sc, cc);
        }
    } else {
        cc = std::cos(tlc * kDegree);
        sc = std::sin(tlc * kDegree);
    }
    if (mode >= 0) {  // Rz(-c) Ry(b) Rx(a)
        m[0][0] = cc * cb;
        m[0][1] = sc * ca + cc * sb * sa;
        m[0][2] = cc * sb * ca - sc * sa;
        m[1][0] = -sc * cb;
        m[1][1] = cc * ca - sc * sb * sa;
        m[1][2] = -cc * sa - sc * sb * ca;
        m[2][0] = -sb;
        m[2][1] = cb * sa;
        m[2][2] = cb * ca;
    } else {  // Rx(a) Ry(b) Rz(-c)
        m[0][0] = cc * cb;
        m[0][1] = sc * cb;
        m[0][2] = sb;
        m[1][0] = cc * sb * sa - sc * ca;
        m[1][1] = cc * ca + sc * sb * sa;
        m[1][2] = -cb * sa;
        m[2][0] = -cc * sb * ca - sc * sa;
        m[2][1] = cc * sa - sc * sb * ca;
        m[2][2] = cb * ca;
    }
    return 2;
}

// Returns an angle above -180 and up to 180 degrees, with the sign of s. For s = 0.5 and c =
// -0.866 the arcsine gives 30, and the negative cosine turns it into 150. Two zero inputs give 0.
double degrees_from_sin_cos(double s, double c)
{
    constexpr double kToDegrees = 57.29577951308232;
    // Round-off noise must give the exact axis angles.
    s = snap(s);
    c = snap(c);
    const double as = std::fabs(s), ac = std::fabs(c);
    // The smaller component gives the better-conditioned arcsine; a pair a rounding above unit
    // length must not turn into NaN.
    double e = as > ac ? 90.0 - std::asin(std::min(ac, 1.0)) * kToDegrees
                       : std::asin(std::min(as, 1.0)) * kToDegrees;
    if (c < 0.0)
        e = 180.0 - e;
    if (s < 0.0)
        e = -e;
    if (std::fabs(e) < kSmall)
        return 0.0;
    return round_significant(e, 10);
}

// Finds the tilts whose matrix from tilt_matrix, with a mode of 0 or more, has (k, l, m) as its
// third row. The direction should be a unit vector: (0, 0.6, 0.8) gives tla = 36.87 and tlb = 0,
// and (0.6, 0, 0.8) gives tla = 0 and tlb = -36.87.
void direction_to_tilts(double k, double l, double m, double* tla, double* tlb)
{
    k = snap(k);
    l = snap(l);
    m = snap(m);
    if (k != 0.0) {
        if (l != 0.0 || m != 0.0) {
            const double h = std::sqrt(l * l + m * m);
            *tla = degrees_from_sin_cos(l / h, m / h);
            *tlb = degrees_from_sin_cos(-k, h);
        } else {
            *tla = 0.0;
            *tlb = k > 0.0 ? -90.0 : 90.0;
        }
    } else if (l != 0.0) {
        *tla = degrees_from_sin_cos(l, m);
        *tlb = 0.0;
    } else {
        *tla = 0.0;
        *tlb = 0.0;
    }
}

// Builds an orthonormal matrix with the unit direction as its third row and no x component in the
// second. The return value is the rotation kind, as in tilt_matrix: after 1 only the y-z block of
// out is written, after 0 nothing, so callers must look at it before using out.
int frame_rotation_from_direction(double k, double l, double m, double out[3][3])
{
    k = snap(k);
    l = snap(l);
    m = snap(m);
    if (k != 0.0) {
        if (l != 0.0 || m != 0.0) {
            const double h = std::sqrt(l * l + m * m);
            const double rows[3][3] = {{h, -k * l / h, -k * m / h}, {0.0, m / h, -l / h}, {k, l, m}};
            std::memcpy(out, rows, sizeof rows);
        } else {
            const double rows[3][3] = {{0.0, 0.0, -k}, {0.0, 1.0, 0.0}, {k, 0.0, 0.0}};
            std::memcpy(out, rows, sizeof rows);
        }
        return 2;
    }
    if (l != 0.0) {
        out[1][1] = m;
        out[1][2] = -l;
        out[2][1] = l;
        out[2][2] = m;
        return 1;
    }
    return 0;
}

// Walks the surfaces in order, carrying ref, the frame the next surface starts from, and d, the
// thickness still to be applied. A last of 0 goes to the image; a positive last stops there and
// also refreshes the relative decenters kept in the link records.
void compute_global_coordinates(int last)
{
    // Only the full walk can be answered from valid frames; a positive last must still run to
    // update the link records.
    if (global_frames_valid && last == 0)
        return;
    reset_object_frame(surface_table);
    const int image = lens.image_surface;
    const int end = last > 0 ? std::min(last, image) : image;
    SavedFrames saved;
    SurfaceFrame ref = identity_frame(), next = ref, t_frame = ref;
    double d = 0.0;
    bool first = true, in_group = false;

    for (int i = 1; i <= end; ++i) {
        int si = i;  // the number of the surface s being placed
        // Skip links. Only forward links are followed: one that points back (or at itself)
        // would send the walk round for ever.
        while (surface_table[si].skip_to_surface > si) {
            // Moving i as well makes the loop go on behind the target. If surface 3 skips to 7,
            // then 7 is placed with the frame and thickness left by surface 2, and 8 comes next. A
            // target beyond end leaves si alone, so the surface holding the link is placed and the
            // walk ends.
            const int to = surface_table[si].skip_to_surface;
            i = to;
            if (to > end)
                break;
            si = to;
        }
        SurfaceRecord& s = surface_table[si];
        const CoordinateRecord* own = s.coordinates;
        // The store is allocated when the first surface needs it and covers indices 0 to image. On
        // failure the frames are only partly computed, so they are marked invalid.
        if (own && own->bcr && !saved.active() && !saved.allocate(image + 1)) {
            global_frames_valid = 0;
            return;
        }
        const int gc = link_target(s.global_link);
        const int rco = link_target(s.return_link);

        // Members of a non-sequential group are all placed from the frame its entry surface handed
        // on. The continue leaves ref, d and in_group unchanged, so the surface after the group is
        // reached with the entry surface's thickness.
        if (in_group && s.group_position == 2) {
            s.global_frame = local_transform(s, 0.0);
            compose_frame_into(ref, s.global_frame);
            s.frame_rotated = static_cast<std::uint8_t>(frame_is_rotated(s.global_frame));
            continue;
        }
        // The first placed surface starts from the global origin itself; the object distance plays
        // no part in its position.
        if (first) {
            s.global_frame = local_transform(s, 0.0);
            next = rco >= 0 ? surface_table[0].global_frame : s.global_frame;
            if (own && own->bcr && saved.active())
                saved.put(si, identity_frame());
            first = false;
        } else {
            // t_frame is where the thickness alone would have put this surface. It must be taken
            // before a global link replaces ref and d.
            if (gc >= 0 || rco == si)
                advance_frame(d, ref, t_frame);
            if (gc >= 0) {
                // A globally linked surface is placed straight from the target's frame, so the
                // thickness in front of it must not be added.
                d = 0.0;
                ref = saved.of(gc);
                if (last > 0)
                    store_relative_decenter(*s.global_link, ref, t_frame);
            }
            if (own && own->bcr && saved.active()) {
                SurfaceFrame before;
                advance_frame(d, ref, before);
                saved.put(si, before);
            }
            s.global_frame = local_transform(s, d);
            compose_frame_into(ref, s.global_frame);
            next = s.global_frame;
            if (rco >= 0) {
                if (rco == si && gc < 0) {
                    next = t_frame;  // the decenter and tilt act on this surface alone
                } else {
                    // A return to itself on a globally linked surface goes back to the frame of
                    // the link's target, since the surface was placed from there.
                    next = saved.of(rco == si ? gc : rco);
                    if (last > 0)
                        store_relative_decenter(*s.return_link, next, s.global_frame);
                }
            }
        }
        // The surface's own rotation is already in its global frame, and applying it again turns
        // the following axis by twice the tilt: 45 degrees folds it by 90. A return link decides
        // the next frame itself and therefore takes precedence.
        if (s.bend && !s.return_link && rotates(s))
            compose_frames(s.global_frame, rotation_frame(*own), next);
        d = s.thickness;
        // The image surface's own thickness acts as an extra shift of the image: 50 in front of it
        // and -0.1 on it place it at 49.9.
        if (si == image - 1)
            d += surface_table[image].thickness;
        in_group = s.group_kind == kGroupNonSequential && s.group_position == 1;
        ref = next;
        s.frame_rotated = static_cast<std::uint8_t>(frame_is_rotated(s.global_frame));
    }
    if (end == image) {
        SurfaceRecord& object = surface_table[0];
        // The object is placed last because links to surface 0 during the walk rely on its frame
        // being the identity. Without decenters, an object thickness of 100 puts it at z = -100.
        object.global_frame = local_transform(object, -object.thickness);
        object.frame_rotated = static_cast<std::uint8_t>(frame_is_rotated(object.global_frame));
        global_frames_valid = 1;
    } else {
        global_frames_valid = 0;
    }
}

// Rewrites the decenter and tilts of a surface relative to the target while describing the same
// global position. Target 0 means the frame that the preceding surface hands on. A surface without
// a coordinate record is left alone.
void rebase_surface_decenter(int surface, int target)
{
    if (surface < 1 || !in_lens(surface) || !in_lens(target))
        return;
    SurfaceRecord& s = surface_table[surface];
    if (!s.coordinates)
        return;
    compute_global_coordinates(0);
    SurfaceRecord& prev = surface_table[surface - 1];
    SurfaceFrame p;
    if (target != 0) {
        p = frame_of(target);
    } else if (prev.return_link && in_lens(prev.return_link->link_surface)) {
        const int k = prev.return_link->link_surface;
        if (k == surface - 1) {
            // A return to itself: the next surface follows the frame the previous one had
            // before its own decenter and tilt.
            SurfaceFrame local_inverse;
            // Taken relative to the identity, this is the inverse of the previous surface's local
            // transform; composing it behind the global frame removes that surface's decenter and
            // tilt again.
            relative_frame(local_transform(prev, 0.0), identity_frame(), local_inverse);
            compose_frames(frame_of(k), local_inverse, p);
        } else {
            p = frame_of(k);
        }
    } else {
        p = frame_of(surface - 1);
        // The same doubling of the tilt as in compute_global_coordinates, so that p matches the
        // frame used there.
        if (prev.bend && rotates(prev))
            compose_frames(frame_of(surface - 1), rotation_frame(*prev.coordinates), p);
    }
    SurfaceFrame q;
    relative_frame(p, s.global_frame, q);
    CoordinateRecord& c = *s.coordinates;
    const auto deg = degrees_from_sin_cos;
    // The angles are read back from the transposed tilt matrix: q[0][2] is -sin b, and the other
    // terms used carry cos b as a factor. With b = 0 that factor is 1 and no division is needed.
    if (std::fabs(rot(q, 0, 2)) < kSmall) {
        c.tilt_b = 0.0;
        c.tilt_a = deg(rot(q, 1, 2), rot(q, 2, 2));
        c.tilt_c = deg(-rot(q, 0, 1), rot(q, 0, 0));
    } else if (std::fabs(rot(q, 1, 2)) < kSmall && std::fabs(rot(q, 2, 2)) < kSmall) {
        // At b = 90 or -90 the other two tilts turn about the same axis and only their combination
        // is fixed, so c is set to 0 and a takes all of it.
        c.tilt_c = 0.0;
        if (rot(q, 0, 2) > 0.0) {
            c.tilt_b = -90.0;
            c.tilt_a = deg(-rot(q, 1, 0), rot(q, 1, 1));
        } else {
            c.tilt_b = 90.0;
            c.tilt_a = deg(rot(q, 1, 0), rot(q, 1, 1));
        }
    } else {
        // h is the cosine of b taken as positive, which keeps b between -90 and 90 and leaves the
        // signs of the remaining terms to a and c.
        const double h = std::sqrt(rot(q, 1, 2) * rot(q, 1, 2) + rot(q, 2, 2) * rot(q, 2, 2));
        c.tilt_b = deg(-rot(q, 0, 2), h);
        c.tilt_c = deg(-rot(q, 0, 1) / h, rot(q, 0, 0) / h);
        c.tilt_a = deg(rot(q, 1, 2) / h, rot(q, 2, 2) / h);
    }
    double origin[3];
    for (int r = 0; r < 3; ++r)
        origin[r] = std::fabs(q.row[r][3]) < kSmall ? 0.0 : q.row[r][3];
    c.decenter_x = origin[0];
    c.decenter_y = origin[1];
    // The z distance must be held in one place only. For an origin of (0, 1, 25), target 0 gives a
    // y decenter of 1 and a previous thickness of 25; another target puts 25 into decenter_z and
    // clears that thickness.
    if (target != 0) {
        c.decenter_z = origin[2];
        prev.thickness = 0.0;
    } else {
        c.decenter_z = 0.0;
        prev.thickness = origin[2];
    }
    // The thickness just written is now a given value; a solve left on it could replace it.
    prev.thickness_solve_kind = kThicknessGiven;
    c.link_surface = 0;
    c.pickup_sign = 0;
    // Only the angles are new here, not the matrix. With kind 0 rotation_frame gives the identity,
    // so the matrix and its kind have to be rebuilt from the angles before the tilts take effect.
    c.rotation_kind = 0;
    c.decenter_mode = 1;
    c.tilt_origin_x = c.tilt_origin_y = c.tilt_origin_z = 0.0;
    c.has_origin_offset = 0;
}

void matrix_times_vector(const double v[3], const double m[3][3], double out[3])
{
    // All three sums are formed before out is written, so out may be the same array as v.
    const double r[3] = {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                         m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                         m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

namespace {

// v := R v, then + t when add_origin; the rotation only when the frame is rotated.
void apply_frame(const SurfaceFrame& f, bool rotated, double v[3], bool add_origin)
{
    if (rotated) {
        const double r[3] = {f.row[0][0] * v[0] + f.row[0][1] * v[1] + f.row[0][2] * v[2],
                             f.row[1][0] * v[0] + f.row[1][1] * v[1] + f.row[1][2] * v[2],
                             f.row[2][0] * v[0] + f.row[2][1] * v[1] + f.row[2][2] * v[2]};
        v[0] = r[0];
        v[1] = r[1];
        v[2] = r[2];
    }
    if (add_origin)
        for (int i = 0; i < 3; ++i)
            v[i] += f.row[i][3];
}

}  // namespace

// Uses the stored global frame, so compute_global_coordinates must have run since the lens last
// changed. The work is done in a copy, so out may be the same array as p.
void surface_point_to_global(const double p[3], const SurfaceRecord& s, double out[3])
{
    double v[3] = {p[0], p[1], p[2]};
    apply_frame(s.global_frame, s.frame_rotated, v, true);
    std::memcpy(out, v, sizeof v);
}

void surface_xyz_to_global(double x, double y, double z, const SurfaceRecord& s, double out[3])
{
    const double p[3] = {x, y, z};
    surface_point_to_global(p, s, out);
}

// A direction is only rotated, never shifted by the origin, so its length is kept.
void surface_direction_to_global(double x, double y, double z, const SurfaceRecord& s,
                                 double out[3])
{
    double v[3] = {x, y, z};
    apply_frame(s.global_frame, s.frame_rotated, v, false);
    std::memcpy(out, v, sizeof v);
}

void surface_vector_to_global(double v[3], int surface, int add_origin)
{
    if (!in_lens(surface))
        return;
    const SurfaceRecord& s = surface_table[surface];
    apply_frame(s.global_frame, s.frame_rotated, v, add_origin != 0);
}

void transform_between_surfaces(double v[3], int from, int to, int add_origin)
{
    if (!in_lens(from))
        return;
    // A target of 0 or 1 stands for the global system. Otherwise the vector goes directly from one
    // surface's system to the other's; a surface outside the lens leaves v unchanged.
    if (to < 2) {
        surface_vector_to_global(v, from, add_origin);
        return;
    }
    if (!in_lens(to))
        return;
    SurfaceFrame f;
    relative_frame(frame_of(to), frame_of(from), f);
    apply_frame(f, true, v, add_origin != 0);
}

// Works in place and does nothing for a ray without a break frame. Kind 1 leaves x as it is, and
// any kind other than 1 or 2 skips the rotation but still adds the origin on request.
void apply_ray_frame(const RayRecord& ray, double v[3], int add_origin)
{
    const ImageSpaceFrame* b = ray.break_frame;
    if (!b) return;
    const auto& R = b->rotation;
    if (b->rotation_kind == 2) {
        const double r[3] = {R[0][0] * v[0] + R[0][1] * v[1] + R[0][2] * v[2],
                             R[1][0] * v[0] + R[1][1] * v[1] + R[1][2] * v[2],
                             R[2][0] * v[0] + R[2][1] * v[1] + R[2][2] * v[2]};
        std::memcpy(v, r, sizeof r);
    } else if (b->rotation_kind == 1) {
        const double y = R[1][1] * v[1] + R[1][2] * v[2], z = R[2][1] * v[1] + R[2][2] * v[2];
        v[1] = y;
        v[2] = z;
    }
    if (add_origin)
        for (int i = 0; i < 3; ++i) v[i] += b->origin[i];
}

void ray_point_to_global(double x, double y, double z, const SurfaceRecord& s, double out[3], int surface,
                         const RayRecord& ray, int add_origin)
{
    // Without a usable frame surface the point goes through the stored frame of s. Otherwise s is
    // not used and the frame is taken from the surface number.
    const int f = ray.frame_surface;
    if (f <= 0 || !in_lens(f) || !in_lens(surface)) {
        surface_direction_to_global(x, y, z, s, out);
        if (add_origin)
            for (int i = 0; i < 3; ++i) out[i] += s.global_frame.row[i][3];
        return;
    }
    out[0] = x, out[1] = y, out[2] = z;
    // Into the frame surface's system. Surface 1 is carried like any other: its frame need not
    // be the global system when it is decentered.
    SurfaceFrame relative;
    relative_frame(frame_of(f), frame_of(surface), relative);
    apply_frame(relative, true, out, add_origin != 0);
    // The order is fixed: the ray's break frame acts on coordinates in the system of surface f, so
    // it comes after the change into that system and before the step to global coordinates.
    apply_ray_frame(ray, out, add_origin);
    surface_vector_to_global(out, f, add_origin);
}

}  // namespace vr
