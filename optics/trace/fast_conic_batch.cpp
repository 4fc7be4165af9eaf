// Rays on the fast conic path traced eight at a time, one in each lane of two vectors. One
// ray's surface step is a long chain of dependent operations (two square roots and a division
// lie on it), so a single ray leaves most of the processor idle; eight independent chains side
// by side fill it. Lane by lane the operations and their order are those of the single-ray
// step, so the results are the same bits.
//
// The lanes move in step from surface to surface and share what the single-ray step keeps per
// ray but is the same for all of them here: the surface, the media and the reversed flag.
// Whatever is out of the ordinary on a surface (a frame change, a skip link, a miss, total
// internal reflection or a TIR surface, the other root of a conic) sends the rays it concerns
// through the single-ray step, from the state they had before it; the rest of the group goes on
// in the lanes.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "optics/trace/fast_conic_internal.h"
#include "optics/trace/general_lanes.h"
#include "optics/trace/lane_records.h"

// The vectors never cross a call that is not inlined here, so their calling convention does
// not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "optics/trace/surface_intersect_kernel.h"

namespace vr {

namespace {

// One register holds four doubles; a group has eight lanes, two registers side by side. Every
// operation on the lanes is made on both registers one after the other, so two independent
// chains of four rays run interleaved and each fills the waits (square roots, divisions) of
// the other. A vector type of eight doubles would not do: GCC lowers vectors wider than the
// processor's through memory.
constexpr int kWidth = 4;
constexpr int kLanes = 2 * kWidth;
using Quad = double __attribute__((vector_size(8 * kWidth)));
using QuadMask = std::int64_t __attribute__((vector_size(8 * kWidth)));

// Every operation on the lanes is forced inline: a call would take its vectors through memory.
// They are written for any processor and take the wide instructions where they are inlined, so
// that the shared formulas (compiled for any processor) can use them too.
// Not every form is used by every build.
#define VORN_LANE [[maybe_unused]] inline __attribute__((always_inline))

// The lanes of a comparison: all bits set where it holds.
struct Mask {
    QuadMask h[2];
    VORN_LANE std::int64_t operator[](int j) const { return h[j / kWidth][j % kWidth]; }
};

// A value in each of the eight lanes.
struct Lanes {
    Quad h[2];
    VORN_LANE double& operator[](int j) { return reinterpret_cast<double*>(h)[j]; }
    VORN_LANE double operator[](int j) const { return h[j / kWidth][j % kWidth]; }
};

#define VORN_LANEWISE(op)                                                                   \
    VORN_LANE Lanes operator op(const Lanes& a, const Lanes& b)                             \
    {                                                                                       \
        return {a.h[0] op b.h[0], a.h[1] op b.h[1]};                                        \
    }                                                                                       \
    VORN_LANE Lanes operator op(const Lanes& a, double b) { return {a.h[0] op b, a.h[1] op b}; } \
    VORN_LANE Lanes operator op(double a, const Lanes& b) { return {a op b.h[0], a op b.h[1]}; } \
    VORN_LANE Lanes& operator op##=(Lanes& a, const Lanes& b) { return a = a op b; }        \
    VORN_LANE Lanes& operator op##=(Lanes& a, double b) { return a = a op b; }
VORN_LANEWISE(+)
VORN_LANEWISE(-)
VORN_LANEWISE(*)
VORN_LANEWISE(/)
#undef VORN_LANEWISE

#define VORN_COMPARE(op)                                                                    \
    VORN_LANE Mask operator op(const Lanes& a, const Lanes& b)                              \
    {                                                                                       \
        return {a.h[0] op b.h[0], a.h[1] op b.h[1]};                                        \
    }                                                                                       \
    VORN_LANE Mask operator op(const Lanes& a, double b) { return {a.h[0] op b, a.h[1] op b}; }
VORN_COMPARE(<)
VORN_COMPARE(<=)
VORN_COMPARE(>)
VORN_COMPARE(>=)
VORN_COMPARE(!=)
#undef VORN_COMPARE

VORN_LANE Lanes operator-(const Lanes& a) { return {-a.h[0], -a.h[1]}; }
VORN_LANE Mask operator~(const Mask& a) { return {~a.h[0], ~a.h[1]}; }
VORN_LANE Mask& operator|=(Mask& a, const Mask& b)
{
    a.h[0] |= b.h[0];
    a.h[1] |= b.h[1];
    return a;
}

VORN_LANE Lanes splat(double v) { return Lanes{} + v; }
VORN_LANE Lanes select(const Mask& m, const Lanes& a, const Lanes& b)
{
    return {m.h[0] ? a.h[0] : b.h[0], m.h[1] ? a.h[1] : b.h[1]};
}

// |v| by clearing the sign bit, as fabs does.
VORN_LANE Lanes vabs(const Lanes& v)
{
    return {(Quad)((QuadMask)v.h[0] & INT64_MAX), (Quad)((QuadMask)v.h[1] & INT64_MAX)};
}

}  // namespace

}  // namespace vr

// The lanes are doubles in 256-bit registers where the processor has them (checked when
// trace_rays is called); elsewhere trace_rays traces one ray at a time. Fused multiply-adds
// stay off: every operation is rounded as in the single-ray step. Clang (the fuzz build) does
// not take GCC's target pragmas and builds the portable lanes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VORN_WIDE_LANES 1
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace vr {

using namespace fast_conic;

namespace {

VORN_LANE Quad sqrt4(Quad v)
{
#ifdef VORN_WIDE_LANES
    return __builtin_ia32_sqrtpd256(v);
#else
    for (int i = 0; i < kWidth; ++i) v[i] = std::sqrt(v[i]);
    return v;
#endif
}

VORN_LANE Lanes vsqrt(const Lanes& v) { return {sqrt4(v.h[0]), sqrt4(v.h[1])}; }

// Clears the upper halves of the wide registers. Code compiled without the wide vectors (the
// rest of the program, the C library) runs about 1.5 times slower while they hold values, so
// the lanes clear them wherever control goes back to such code.
inline void leave_wide_lanes()
{
#ifdef VORN_WIDE_LANES
    __builtin_ia32_vzeroupper();
#endif
}

inline bool any(const Mask& m)
{
#ifdef VORN_WIDE_LANES
    return (__builtin_ia32_movmskpd256((Quad)m.h[0]) |
            __builtin_ia32_movmskpd256((Quad)m.h[1])) != 0;
#else
    bool r = false;
    for (int i = 0; i < kLanes; ++i) r |= m[i] != 0;
    return r;
#endif
}

// The arithmetic of the shared kernel in the lanes.
struct Wide {
    using Real = Lanes;
    using Mask = vr::Mask;
    static Lanes sqrt(const Lanes& v) { return vsqrt(v); }
    static Lanes abs(const Lanes& v) { return vabs(v); }
    static Lanes select(const Mask& m, const Lanes& a, const Lanes& b)
    {
        return vr::select(m, a, b);
    }
};


// What a surface step changes, lane by lane, and what the lanes share.
struct State {
    Lanes x, y, z, k, l, m;
    Lanes t, g, nx, ny, nz, len2;  // step length, cos_incidence, normal and its length squared
    Lanes opl, chrom, dev;         // optical path, chromatic path, deviation
    Lanes d[2][6];                 // differential rays 0 and 1, component by component
    int surface;
    std::uint8_t reversed;
    const double* medium_index;
    const double* medium_transmittance;
    const double* prev_medium_index;
    const double* prev_medium_transmittance;
};

struct Group {
    State s;
    RayRecord* ray[kLanes];
    bool alive[kLanes];
    Differentials last[kLanes];  // the differential rays a ray ended with (read for the last ray)
    int count;  // lanes holding rays
    int wavelength;
};

// The ray record from lane j.
void write_lane(const State& s, int j, RayRecord& r) { write_lane_record(s, j, r); }

// ... with its working differential rays, and back.
void take_lane(const State& s, int j, RayRecord& r, Differentials& d)
{
    write_lane(s, j, r);
    d.pairs = 1;
    for (int c = 0; c < 6; ++c) d.v[0][c] = Pair{s.d[0][c][j], s.d[1][c][j]};
}

void put_lane(State& s, int j, const RayRecord& r, const Differentials& d)
{
    put_lane_record(s, j, r);
    for (int c = 0; c < 6; ++c) {
        s.d[0][c][j] = d.v[0][c][0];
        s.d[1][c][j] = d.v[0][c][1];
    }
}

// What the lanes share, as one ray record has it.
bool shares(const State& s, const RayRecord& r)
{
    return r.surface == s.surface && r.reversed == s.reversed &&
           r.medium_index == s.medium_index && r.medium_transmittance == s.medium_transmittance &&
           r.prev_medium_index == s.prev_medium_index &&
           r.prev_medium_transmittance == s.prev_medium_transmittance;
}

void set_shared(State& s, const RayRecord& r)
{
    s.surface = r.surface;
    s.reversed = r.reversed;
    s.medium_index = r.medium_index;
    s.medium_transmittance = r.medium_transmittance;
    s.prev_medium_index = r.prev_medium_index;
    s.prev_medium_transmittance = r.prev_medium_transmittance;
}

bool ended(const RayRecord& r) { return r.error != 0 || r.surface >= lens.image_surface; }

// Lanes without a live ray copy one that has, so that they compute nothing out of the ordinary.
void fill_idle_lanes(Group& G)
{
    const int from = copy_into_idle_lanes(G.s, G.alive, kLanes);
    if (from < 0) return;
    for (int j = 0; j < kLanes; ++j) {
        if (G.alive[j]) continue;
        for (auto& ray : G.s.d)
            for (Lanes& c : ray) c[j] = c[from];
    }
}

// One step of lane j's ray on its own, from its record and differential rays d (the state the
// ray had before the step).
void step_alone(Group& G, int j, Differentials& d)
{
    RayRecord& r = *G.ray[j];
    leave_wide_lanes();
    if (r.surface == 0) {
        // The differential rays were set when the ray joined the group.
        ++r.surface;
        meet_surface(r, d, 1);
    } else {
        step(r, d);
    }
    if (ended(r)) {
        G.alive[j] = false;
        G.last[j] = d;
    } else {
        put_lane(G.s, j, r, d);
    }
}

// After the rays marked alone took a step on their own, the rest in the lanes: the group goes
// on in the lanes. The rays still share surface, media and direction of travel: a ray that
// misses or is totally reflected where the surface does not reflect it fails, a TIR surface
// reflects every ray it does not fail, and frame changes, skip links, the other root and the
// plane form of the derivative leave the media as the lanes have them.
void settle(Group& G, const bool (&alone)[kLanes])
{
    bool any_in_lanes = false;
    int first_alone = -1;
    for (int j = 0; j < kLanes; ++j) {
        if (!G.alive[j]) continue;
        if (!alone[j])
            any_in_lanes = true;
        else if (first_alone < 0)
            first_alone = j;
    }
    if (first_alone >= 0 && !any_in_lanes) set_shared(G.s, *G.ray[first_alone]);
    for (int j = 0; j < kLanes; ++j) assert(!G.alive[j] || !alone[j] || shares(G.s, *G.ray[j]));
    fill_idle_lanes(G);
}

// Every live ray takes the step on its own.
void step_each_alone(Group& G)
{
    bool alone[kLanes] = {};
    Differentials d[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        if (!G.alive[j]) continue;
        alone[j] = true;
        take_lane(G.s, j, *G.ray[j], d[j]);
        step_alone(G, j, d[j]);
    }
    settle(G, alone);
}

// The results at the image surface q, as image_results gives them, for every live ray in the
// lanes, which ends them.
void finish_at_image(Group& G, int q)
{
    const State& o = G.s;
    const Lanes (&d0)[6] = o.d[0];
    const Lanes (&d1)[6] = o.d[1];
    Lanes r = o.k / o.m;
    Lanes f = (r * d1[5] - d1[3]) / o.m;
    Lanes res_v = select(vabs(f) <= 1e-40, Lanes{}, (d1[0] - r * d1[2]) / f);
    r = o.l / o.m;
    f = (r * d0[5] - d0[4]) / o.m;
    Lanes res_w = select(vabs(f) <= 1e-40, Lanes{}, (d0[1] - r * d0[2]) / f);
    if (lens.afocal) {
        double T = surface_table[q - 1].thickness;
        for (Lanes* v : {&res_v, &res_w}) {
            Lanes dist = *v + o.z + T;
            *v = select(vabs(dist) > 1e-40, 1000.0 / (lens.lens_units * dist), *v);
        }
    }
    for (int j = 0; j < kLanes; ++j) {
        if (!G.alive[j]) continue;
        RayRecord& ray = *G.ray[j];
        write_lane(o, j, ray);
        if (j == G.count - 1) {
            // Only the group's last ray leaves its differential rays behind.
            Differentials& last = G.last[j];
            last.pairs = 1;
            for (int c = 0; c < 6; ++c) last.v[0][c] = Pair{d0[c][j], d1[c][j]};
        }
        ray.res_x = d1[0][j];
        ray.res_y = d1[1][j];
        ray.res_z = d0[0][j];
        ray.res_u = d0[1][j];
        ray.res_v = res_v[j];
        ray.res_w = res_w[j];
        G.alive[j] = false;
    }
}

// One surface step of the group: the single-ray step of fast_conic_trace.cpp, lane by lane.
// The new state of the ray is worked out beside the old one, which the rays that take the step
// alone start from; the differential rays are updated once those have been taken out.
void group_step(Group& G)
{
    State& o = G.s;
    const int from = o.surface, q = from + 1, image = lens.image_surface;
    const SurfaceRecord& P = surface_table[from];
    const SurfaceRecord& Q = surface_table[q];
    const bool mirror = Q.medium_kind == kMediumMirror;
    if (Q.skip_to_surface != 0 || Q.coordinates ||
        (q > 1 && (P.return_link || (P.bend && P.coordinates))) ||
        (q < image && !mirror && Q.total_internal_reflection)) {
        step_each_alone(G);
        return;
    }
    Lanes z = o.z;
    if (q > 1) {
        z -= P.thickness;
        if (q == image && !lens.afocal) z -= surface_table[image].thickness;
    }
    // Intersection.
    const double c = Q.curvature, kc = Q.conic * c;
    const Lanes K = o.k, L = o.l, M = o.m;
    Lanes x = o.x, y = o.y;
    Mask odd{};  // lanes whose ray takes the step alone
    Lanes t, g;
    if (c == 0) {
        odd |= vabs(M) < 1e-8;
        t = -z / M;
        g = M;
    } else {
        Lanes A, B, C;
        kernel::conic_coefficients<Wide>(c, kc, x, y, z, K, L, M, A, B, C);
        const kernel::ConicRoot<Wide> root =
            kernel::conic_root<Wide>(A, B, C, (o.reversed != 0) != (Q.alternate_intersection != 0));
        odd |= root.disc < kernel::kMissLimit;
        // The other root, or a failure, is left to the single-ray step.
        odd |= ~root.near;
        t = root.t;
        g = root.s;
    }
    x += t * K;
    y += t * L;
    z += t * M;
    Lanes nx, ny, nz, len2;
    if (c == 0) {
        nx = ny = Lanes{};
        nz = len2 = splat(1);
    } else {
        nx = -c * x;
        ny = -c * y;
        nz = 1.0 - c * z - kc * z;
        len2 = kc == 0 ? splat(1) : nx * nx + ny * ny + nz * nz;
    }
    const double* index = o.medium_index;
    const int w = G.wavelength;
    Lanes opl = o.opl + index[w] * t, chrom = o.chrom;
    if (lens.wavelength_count >= 3) chrom += (index[1] - index[2]) * t;
    // Deviation: plain refraction or reflection.
    Lanes k = K, l = L, m = M, dev = o.dev;
    const double* medium_index = o.medium_index;
    const double* medium_transmittance = o.medium_transmittance;
    std::uint8_t reversed = o.reversed;
    double mu = 1;
    Lanes s, gamma, inv_s, gc, gkc;
    bool deviates = false;
    if (q < image) {
        deviates = true;
        if (!mirror) {
            double n1 = index[w], n2 = Q.index_table[w];
            if (n2 == n1) {
                dev = Lanes{};
                deviates = false;
            } else {
                mu = n1 / n2;
                // len2 is 1 wherever it is not computed, and a division by 1 changes no bit.
                const kernel::Refraction<Wide> r =
                    kernel::refraction<Wide>(g, len2, mu, K, L, M, nx, ny, nz, kc != 0);
                odd |= ~kernel::refracts<Wide>(r.radicand, kernel::kFastRefractionLimit);
                s = r.s;
                gamma = r.gamma;
                k = r.k;
                l = r.l;
                m = r.m;
                dev = gamma;
            }
            medium_index = Q.index_table;
            medium_transmittance = surface_transmittance(Q);
        } else {
            s = -g;
            gamma = -2.0 * g;
            if (kc != 0) gamma /= len2;
            k = K + gamma * nx;
            l = L + gamma * ny;
            m = M + gamma * nz;
            dev = -gamma;
            reversed = !reversed;
        }
        if (deviates) {
            // Back to unit length to first order; where nothing is missing the factor is 1.
            Lanes e = 1.0 - (k * k + l * l + m * m);
            Lanes f = 1.0 + e / 2.0;
            k *= f;
            l *= f;
            m *= f;
            inv_s = 1.0 / s;
            gc = gamma * c;
            gkc = kc == 0 ? Lanes{} : gamma * kc;
            // The single-ray step takes the plane's form wherever Gamma * c is 0.
            Mask curved = gc != 0;
            odd |= c != 0 ? ~curved : curved;
        }
    }
    bool alone[kLanes] = {};
    Differentials before[kLanes];
    const bool some_alone = any(odd);
    if (some_alone) {
        for (int j = 0; j < kLanes; ++j) {
            if (!G.alive[j] || !odd[j]) continue;
            alone[j] = true;
            take_lane(o, j, *G.ray[j], before[j]);
        }
    }
    // The new state goes out before the differential rays are updated, which frees registers.
    o.x = x;
    o.y = y;
    o.z = z;
    o.k = k;
    o.l = l;
    o.m = m;
    o.t = t;
    o.g = g;
    o.nx = nx;
    o.ny = ny;
    o.nz = nz;
    o.len2 = len2;
    o.opl = opl;
    o.chrom = chrom;
    o.dev = dev;
    o.surface = q;
    o.reversed = reversed;
    o.prev_medium_index = o.medium_index;
    o.prev_medium_transmittance = o.medium_transmittance;
    o.medium_index = medium_index;
    o.medium_transmittance = medium_transmittance;
    // The differential rays, in place: along the incoming direction to the intersection, then
    // through the deviation.
    const Geometry<Lanes> here{t, 1.0 / g, nx, ny, nz, K, L, M};
    for (auto& ray : o.d) transfer(here, ray);
    if (deviates) {
        const Geometry<Lanes> out{t, Lanes{}, nx, ny, nz, k, l, m};
        for (auto& ray : o.d) refract(out, ray, c != 0, gc, gkc, mu, inv_s);
    }
    if (some_alone)
        for (int j = 0; j < kLanes; ++j)
            if (alone[j]) step_alone(G, j, before[j]);
    if (q >= image) finish_at_image(G, q);
    if (some_alone || q >= image) settle(G, alone);
}

// A ray just started, its differential rays set, joins the group if it shares the group's
// start.
bool joins(const Group& G, const RayRecord& r)
{
    return G.count == 0 || (shares(G.s, r) && r.wavelength == G.wavelength);
}

// The ray joins with its differential rays at surface 1.
void add_to_group(Group& G, RayRecord& r)
{
    double d[4][8];
    start_differentials(r, d);
    int j = G.count++;
    if (j == 0) {
        set_shared(G.s, r);
        G.wavelength = r.wavelength;
    }
    G.ray[j] = &r;
    G.alive[j] = true;
    put_lane_record(G.s, j, r);
    for (int c = 0; c < 6; ++c) {
        G.s.d[0][c][j] = d[0][c];
        G.s.d[1][c][j] = d[1][c];
    }
}

void run_group(Group& G)
{
    if (G.count == 0) return;
    for (int j = G.count; j < kLanes; ++j) G.alive[j] = false;
    fill_idle_lanes(G);
    // The eight flags read as one word: the group goes on while any is set.
    static_assert(sizeof G.alive == sizeof(std::uint64_t));
    for (;;) {
        std::uint64_t live;
        std::memcpy(&live, G.alive, sizeof live);
        if (live == 0) break;
        group_step(G);
    }
    // What the last of the rays leaves, as if it had been traced last.
    store_differentials(G.last[G.count - 1]);
    G.count = 0;
}

void trace_in_groups(std::span<RayRecord> rays)
{
    Group G;
    G.count = 0;
    GeneralGroups general;
    for (RayRecord& ray : rays) {
        leave_wide_lanes();
        start_ray(ray, nullptr);
        if (!takes_fast_path(ray)) {
            general.add(ray);
            continue;
        }
        if (ray.error != 0 || ray.trace_mode == kModeReference) {
            // The reference ray's field differentials are its own business, one ray at a time;
            // the rays before it go first, so that it leaves differential_rays behind them.
            if (ray.error == 0) run_group(G);
            fast_conic_trace(ray);
            continue;
        }
        if (!joins(G, ray)) run_group(G);
        // The differential rays start from globals that the next ray's start changes: set them
        // now.
        add_to_group(G, ray);
        if (G.count == kLanes) run_group(G);
    }
    run_group(G);
    leave_wide_lanes();
    general.flush();
}

}  // namespace

}  // namespace vr

#undef VORN_LANE

#ifdef VORN_WIDE_LANES
#pragma GCC pop_options
#endif

namespace vr {

void trace_rays(std::span<RayRecord> rays)
{
#ifdef VORN_WIDE_LANES
    static const bool wide = __builtin_cpu_supports("avx2");
#else
    constexpr bool wide = true;
#endif
    if (wide) {
        trace_in_groups(rays);
        return;
    }
    // Without the wide registers the fast path takes one ray at a time and the general trace
    // its baseline lanes.
    GeneralGroups general;
    for (RayRecord& ray : rays) {
        start_ray(ray, nullptr);
        if (takes_fast_path(ray))
            fast_conic_trace(ray);
        else
            general.add(ray);
    }
    general.flush();
}

}  // namespace vr
