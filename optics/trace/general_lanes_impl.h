// The general real trace with several rays abreast: the body of general_lanes_wide.cpp (compiled
// for AVX2) and general_lanes_base.cpp (compiled for the baseline processor). Each includes it
// inside a namespace of its own, after every other header, so that nothing here is shared
// between the two compilations.
//
// The lanes move in step from surface to surface and share what the single-ray step keeps per
// ray but is the same for every ray of a group: the surface, the wavelength, the media and the
// reversed flag. A surface whose kind has a lane form (planes, spheres and conics; even aspheres
// and biconic toroidal aspheres through the Newton iteration of intersect_general_surface;
// circular and special apertures; decenters, tilts, return links, global links and bends) takes
// the whole group in the lanes. Each lane performs the operations of trace_to_next_surface and
// intersect_and_deviate in their order (no fused multiply-adds anywhere in the trace), so the
// results are the same bits. Whatever is out of the ordinary for a ray (a miss, the other root,
// a ray blocked or outside an aperture, total reflection) sends that ray through the single-ray
// step from the state it had before the surface; every other surface kind (skip links, GRIN,
// rods, gratings and the other special surfaces, Fresnel, toric, cylindrical and spline
// surfaces, the other aspheres, TIR surfaces) sends every ray of the group through it. A ray
// that comes back from the single-ray step in the group's state goes on in the lanes, any other
// goes on alone to the image.
//
// Expects: kLanes (rays in flight), Vec and Mask (vectors of kLanes doubles and 64-bit lane
// masks), vec_sqrt(Vec), any_lane(Mask) and leave_lanes() (clears the upper halves of wide
// registers before code compiled without them runs).

inline Vec splat(double v) { return Vec{} + v; }
inline Vec vec_abs(Vec v) { return (Vec)((Mask)v & INT64_MAX); }

// The arithmetic of the shared kernel in the lanes.
struct Lanes {
    using Real = Vec;
    using Mask = ::vr::LANES_NAMESPACE::Mask;
    static Vec sqrt(Vec v) { return vec_sqrt(v); }
    static Vec abs(Vec v) { return vec_abs(v); }
    static Vec select(Mask m, Vec a, Vec b) { return m ? a : b; }
};

// What a surface step changes, lane by lane, and what the lanes share.
struct State {
    Vec x, y, z, k, l, m;
    Vec t, g, nx, ny, nz, len2;  // step length, cos_incidence, the normal and its length squared
    Vec opl, chrom, dev;         // optical path, chromatic path, deviation
    Mask check;                  // the ray's apertures are checked
    int surface;
    std::uint8_t reversed;
    const double* medium_index;
    const double* medium_transmittance;
    const double* prev_medium_index;
    const double* prev_medium_transmittance;
};

struct Group {
    State s;
    const std::uint8_t* lane_form;  // per surface: it has a lane form (surface_has_lane_form)
    RayRecord* ray[kLanes];
    bool alive[kLanes];
    int wavelength;
};

void write_lane(const State& s, int j, RayRecord& r) { write_lane_record(s, j, r); }

// The live lanes, as bytes of 0 or 1 side by side: not 0 while any lane is live, and their sum
// is the count.
inline std::uint64_t live_bits(const Group& G)
{
    static_assert(kLanes <= 8 && sizeof(bool) == 1);
    std::uint64_t bits = 0;
    std::memcpy(&bits, G.alive, kLanes);
    return bits;
}

void put_lane(State& s, int j, const RayRecord& r)
{
    put_lane_record(s, j, r);
    s.check[j] = r.check_apertures ? -1 : 0;
}

// The ray is in the group's state: it can take the next step in the lanes.
bool shares(const State& s, const RayRecord& r)
{
    return r.error == 0 && r.surface == s.surface && r.reversed == s.reversed &&
           r.medium_index == s.medium_index && r.medium_transmittance == s.medium_transmittance &&
           r.prev_medium_index == s.prev_medium_index &&
           r.prev_medium_transmittance == s.prev_medium_transmittance && r.grin_state == 0 &&
           r.rod_state == 0;
}

bool ended(const RayRecord& r) { return r.error != 0 || r.surface >= lens.image_surface; }

// Lanes without a live ray copy one that has, so that they compute nothing out of the ordinary.
void fill_idle_lanes(Group& G)
{
    const int from = copy_into_idle_lanes(G.s, G.alive, kLanes);
    if (from < 0) return;
    for (int j = 0; j < kLanes; ++j)
        if (!G.alive[j]) G.s.check[j] = G.s.check[from];
}

// The end of trace_started_ray for a ray that reached the image (the group takes no ray of the
// derivative modes).
bool finished_at_image(const RayRecord& r)
{
    const int mode = r.trace_mode;
    return mode == kModeImage || mode == kModeImageSphere || mode == kModeOptimization;
}

void finish(RayRecord& r)
{
    if (r.error == 0 && finished_at_image(r)) finish_ray_at_image(r);
}

// Lane j's ray takes the step on its own, from the state in its record. It goes back into the
// lanes (to `into`, the group's state after the step) when it ends up in that state, else it
// goes on alone to the image.
void step_alone(Group& G, int j, const State& into)
{
    RayRecord& r = *G.ray[j];
    leave_lanes();
    trace_to_next_surface(r);
    if (!ended(r) && shares(into, r)) {
        put_lane(G.s, j, r);
        return;
    }
    while (r.error == 0 && r.surface < lens.image_surface) trace_to_next_surface(r);
    finish(r);
    G.alive[j] = false;
}

// Every live ray takes the step on its own; the group goes on with those that come back in one
// state (that of the first of them).
void step_each_alone(Group& G)
{
    State into = G.s;
    bool have_state = false;
    for (int j = 0; j < kLanes; ++j) {
        if (!G.alive[j]) continue;
        RayRecord& r = *G.ray[j];
        write_lane(G.s, j, r);
        leave_lanes();
        trace_to_next_surface(r);
        if (!ended(r) && !have_state) {
            into.surface = r.surface;
            into.reversed = r.reversed;
            into.medium_index = r.medium_index;
            into.medium_transmittance = r.medium_transmittance;
            into.prev_medium_index = r.prev_medium_index;
            into.prev_medium_transmittance = r.prev_medium_transmittance;
            have_state = true;
        }
        if (!ended(r) && shares(into, r)) {
            put_lane(G.s, j, r);
            continue;
        }
        while (r.error == 0 && r.surface < lens.image_surface) trace_to_next_surface(r);
        finish(r);
        G.alive[j] = false;
    }
    if (have_state) {
        G.s.surface = into.surface;
        G.s.reversed = into.reversed;
        G.s.medium_index = into.medium_index;
        G.s.medium_transmittance = into.medium_transmittance;
        G.s.prev_medium_index = into.prev_medium_index;
        G.s.prev_medium_transmittance = into.prev_medium_transmittance;
    }
    fill_idle_lanes(G);
}

// ---- Frames, as ray_frames.cpp has them -----------------------------------------------------

template <bool transposed>
void rotate_by(const double (*r)[3], bool about_x_only, Vec& x, Vec& y, Vec& z)
{
    auto e = [r](int i, int j) { return transposed ? r[j][i] : r[i][j]; };
    if (about_x_only) {
        Vec ny = e(1, 1) * y + e(1, 2) * z;
        Vec nz = e(2, 1) * y + e(2, 2) * z;
        y = ny;
        z = nz;
        return;
    }
    Vec nx = e(0, 0) * x + e(0, 1) * y + e(0, 2) * z;
    Vec ny = e(1, 0) * x + e(1, 1) * y + e(1, 2) * z;
    Vec nz = e(2, 0) * x + e(2, 1) * y + e(2, 2) * z;
    x = nx;
    y = ny;
    z = nz;
}

struct Ray {
    Vec x, y, z, k, l, m;
};

void rotate_into(const CoordinateRecord& rec, Ray& r)
{
    rotate_by<false>(rec.rotation, rec.rotation_kind != 2, r.x, r.y, r.z);
    rotate_by<false>(rec.rotation, rec.rotation_kind != 2, r.k, r.l, r.m);
}

void subtract_decenter(const CoordinateRecord& rec, Ray& r)
{
    r.x -= rec.decenter_x;
    r.y -= rec.decenter_y;
    r.z -= rec.decenter_z;
}

void enter_frame(const CoordinateRecord& rec, Ray& r)
{
    if (rec.decenter_mode > 0) subtract_decenter(rec, r);
    if (rec.rotation_kind != 0) {
        if (rec.has_origin_offset) {
            r.x -= rec.origin_offset[0];
            r.y -= rec.origin_offset[1];
            r.z -= rec.origin_offset[2];
        }
        rotate_into(rec, r);
    }
    if (rec.decenter_mode < 0) subtract_decenter(rec, r);
}

void leave_frame(const CoordinateRecord& rec, Ray& r)
{
    if (rec.rotation_kind != 0) {
        rotate_by<true>(rec.rotation, rec.rotation_kind != 2, r.x, r.y, r.z);
        rotate_by<true>(rec.rotation, rec.rotation_kind != 2, r.k, r.l, r.m);
    }
    r.x += rec.decenter_x;
    r.y += rec.decenter_y;
    r.z += rec.decenter_z;
}

// ---- The surface kinds with a lane form -----------------------------------------------------

// The unit normal (bx, by, 1) / |(bx, by, 1)| as surface_sag_normal leaves it, divided by its z
// component as intersect_general_surface takes it.
void normal_over_z(Vec bx, Vec by, Vec& nx, Vec& ny)
{
    const Vec len = vec_sqrt(bx * bx + by * by + 1.0);
    const Vec ux = bx / len, uy = by / len, uz = 1.0 / len;
    nx = ux / uz;
    ny = uy / uz;
}

// The sag and normal of an even asphere at (x, y), as surface_sag_normal computes them, with
// the normal divided by its z component as intersect_general_surface takes it.
void even_asphere_sag(const SurfaceRecord& s, Vec x, Vec y, Vec& z, Vec& nx, Vec& ny)
{
    const Vec r2 = x * x + y * y;
    const AsphereRecord& asp = *s.asphere;
    const double* a = asp.work_coefficients;
    const int n = asp.count;
    Vec pz{}, pnx{}, pny{};
    if (a && n >= 1) {
        Vec zz = splat(a[n - 1]), d{};
        for (int j = n - 1; j >= 1; --j) {
            d = d * r2 + 2.0 * j * a[j];
            if (j > 1) zz = zz * r2 + a[j - 1];
        }
        pz = n == 1 ? splat(a[0]) : zz * r2 + a[0];
        pnx = -d * x;
        pny = -d * y;
    }
    const double c = s.curvature, k = s.conic;
    const double f = k == 0.0 ? c : (k + 1.0) * c;
    const Vec q = 1.0 - f * c * r2;
    const Mask outside = q <= 0.0;
    const double g = (k + 1.0) * c;
    const double limit = std::fabs(g) < 1e-40 ? 0.0 : 1.0 / g;
    // The square root of the lanes beyond the conic is not used; 1 keeps it ordinary.
    const Vec sq = vec_sqrt(outside ? splat(1) : q);
    Vec zb = outside ? splat(limit) : c * r2 / (1.0 + sq);
    Vec bx = pnx, by = pny;
    if (c != 0.0) {
        bx = outside ? pnx : pnx - c * x / sq;
        by = outside ? pny : pny - c * y / sq;
    }
    z = zb + pz;
    normal_over_z(bx, by, nx, ny);
}

// The biconic base of a toroidal asphere (its two curvatures and conics) with the pairs of |x| and
// |y| series of the kinds that have one, as surface_sag_normal computes them, with the normal
// divided by its z component.
void biconic_sag(const SurfaceRecord& s, Vec x, Vec y, Vec& z, Vec& nx, Vec& ny)
{
    const AsphereRecord& asp = *s.asphere;
    const double* a = asp.work_coefficients;
    const int n = asp.count;
    Vec pz{}, pnx{}, pny{};
    if (a && n >= 2) kernel::pair_series<Lanes>(a, n, n % 2, x, y, pz, pnx, pny);
    const double c = s.curvature, cx = s.curvature_x;
    const double gy = (s.conic + 1.0) * c;
    const double gx = (s.conic_x + 1.0) * cx;
    const Vec q = 1.0 - gx * cx * x * x - gy * c * y * y;
    const Mask outside = q <= 0.0;
    const double g = gx > gy ? gx : gy;
    const double limit = std::fabs(g) < 1e-40 ? 0.0 : 1.0 / g;
    // The square root of the lanes beyond the base is not used; 1 keeps it ordinary.
    const Vec sq = vec_sqrt(outside ? splat(1) : q);
    const Vec num = cx * x * x + c * y * y;
    const Vec den = (1.0 + sq) * (1.0 + sq);
    const Vec zb = outside ? splat(limit) : num / (1.0 + sq);
    const Vec bx = outside ? pnx : pnx - cx * x * (2.0 * (1.0 + sq) + gx * num / sq) / den;
    const Vec by = outside ? pny : pny - c * y * (2.0 * (1.0 + sq) + gy * num / sq) / den;
    z = zb + pz;
    normal_over_z(bx, by, nx, ny);
}

// Inside the domain of the base of the iteration, as in_base_domain has it: the conic of an
// even asphere, the biconic of a toroidal asphere (whose general form measures it along the
// diagonals).
void in_base_domain(const SurfaceRecord& s, double c, double kc, Vec x, Vec y, Mask& inside)
{
    if (s.shape_code != kShapeToroidalAsphere) {
        const Vec rho2 = x * x + y * y;
        inside = 1.0 - rho2 * (c * c + kc * c) > 0.0;
        return;
    }
    Vec xx = x * x, yy = y * y;
    if (s.asphere->kind == kAsphereGeneral) {
        xx = (x - y) * (x - y) / 2.0;
        yy = (x + y) * (x + y) / 2.0;
    }
    const double co = s.curvature_x;
    inside = 1.0 - ((1 + s.conic_x) * co * co * xx + (1 + s.conic) * c * c * yy) > 0.0;
}

// intersect_general_surface for an even or a toroidal asphere, every lane at once; lanes that
// fail (or would back off out of the base's domain) are marked in odd.
void iterate_asphere(const SurfaceRecord& s, double c, double kc, Ray& r, Vec& t, Vec& g, Vec& nx,
                     Vec& ny, Vec& len2, Mask& odd)
{
    const bool toroidal = s.shape_code == kShapeToroidalAsphere;
    Mask active = ~odd;
    for (int steps = 0; any_lane(active); ++steps) {
        // Out of the domain: a miss at the first step, else a back-off; both are the single-ray
        // step's.
        Mask inside;
        in_base_domain(s, c, kc, r.x, r.y, inside);
        odd |= active & ~inside;
        active &= ~odd;
        Vec pz, px, py;
        if (toroidal)
            biconic_sag(s, r.x, r.y, pz, px, py);
        else
            even_asphere_sag(s, r.x, r.y, pz, px, py);
        const Vec gg = px * r.k + py * r.l + r.m;
        odd |= active & (vec_abs(gg) < 1e-9);
        active &= ~odd;
        nx = active ? px : nx;
        ny = active ? py : ny;
        g = active ? gg : g;
        const Vec dt = (pz - r.z) / gg;
        r.x = active ? r.x + dt * r.k : r.x;
        r.y = active ? r.y + dt * r.l : r.y;
        r.z = active ? r.z + dt * r.m : r.z;
        t = active ? t + dt : t;
        const Mask done = active & (vec_abs(dt) < 1e-9);
        len2 = done ? nx * nx + ny * ny + 1.0 : len2;
        active &= ~done;
        if (steps + 1 >= 100) {
            odd |= active;
            active = Mask{};
        }
    }
}

// ---- One surface step of the group ------------------------------------------------------------

void group_step(Group& G)
{
    State& o = G.s;
    const int from = o.surface, q = from + 1, image = lens.image_surface;
    if (!G.lane_form[q]) {
        step_each_alone(G);
        return;
    }
    const SurfaceRecord& P = surface_table[from];
    const SurfaceRecord& Q = surface_table[q];
    // What the step changes besides the lanes' vectors.
    std::uint8_t reversed = o.reversed;
    const double* medium_index = o.medium_index;
    const double* medium_transmittance = o.medium_transmittance;
    Ray r{o.x, o.y, o.z, o.k, o.l, o.m};
    // trace_to_next_surface: out of the last surface's frame and on to this one's vertex.
    if (q > 1) {
        if (P.return_link) {
            leave_frame(*P.return_link, r);
            if (P.thickness > 0 && Q.vertex_z > P.vertex_z) reversed = 0;
        } else if (P.bend && P.coordinates) {
            if (P.coordinates->rotation_kind != 0) rotate_into(*P.coordinates, r);
        }
        r.z -= P.thickness;
        if (q == image && !lens.afocal) r.z -= surface_table[image].thickness;
    }
    // intersect_and_deviate: into the surface's frame.
    if (Q.coordinates) {
        if (Q.global_link) leave_frame(*Q.global_link, r);
        enter_frame(*Q.coordinates, r);
    }
    const Vec start_offset = o.t;
    // place_on_surface.
    const double c = Q.curvature, kc = Q.conic * c;
    const Vec K = r.k, L = r.l, M = r.m;
    Mask odd{};
    Vec t, g, nx, ny, nz, len2;
    const bool flip = c == 0 ? reversed != 0 : (reversed != 0) != (Q.alternate_intersection != 0);
    const bool iterate = Q.asphere != nullptr;
    // A toroidal asphere starts its iteration from the foot of the perpendicular, as a plane's.
    const bool from_foot = c == 0 || Q.shape_code == kShapeToroidalAsphere;
    if (from_foot) {
        if (!iterate) {
            odd |= vec_abs(M) < 1e-8;
            t = -r.z / M;
            g = M;
        } else {
            t = -(r.x * K + r.y * L + r.z * M);
            g = o.g;
        }
    } else {
        Vec A, B, C;
        kernel::conic_coefficients<Lanes>(c, kc, r.x, r.y, r.z, K, L, M, A, B, C);
        const kernel::ConicRoot<Lanes> root = kernel::conic_root<Lanes>(A, B, C, flip);
        odd |= root.disc < kernel::kMissLimit;
        // The other root, or a failure, is left to the single-ray step.
        odd |= ~root.near;
        t = root.t;
        g = root.s;
    }
    r.x += t * K;
    r.y += t * L;
    r.z += t * M;
    if (lens.extended_aperture_flag && !from_foot) {
        const bool limited = Q.special_aperture_count > 0 || Q.aperture_radius > 0;
        const Vec zz = r.z;
        Mask miss{};
        if (limited) miss |= (c + kc) * zz > 1.0;
        if (kc != 0) {
            if (c < 0 && c + kc > 0) miss |= zz - 1e-8 > 0;
            if (c > 0 && c + kc < 0) miss |= zz + 1e-8 < 0;
        }
        odd |= miss;
    }
    if (from_foot) {
        nx = ny = Vec{};
        nz = len2 = splat(1);
    } else {
        nx = -c * r.x;
        ny = -c * r.y;
        nz = 1.0 - c * r.z - kc * r.z;
        len2 = kc != 0 ? nx * nx + ny * ny + nz * nz : splat(1);
    }
    if (iterate) {
        if (from_foot) {
            nx = o.nx;
            ny = o.ny;
            len2 = o.len2;
        }
        iterate_asphere(Q, c, kc, r, t, g, nx, ny, len2, odd);
        nz = splat(1);
        // A solution blocked by the aperture radius or a special aperture sends the single-ray
        // step searching for another crossing.
        if (Q.aperture_checked) {
            const double ap = Q.aperture_radius * 1.000001;
            odd |= r.x * r.x + r.y * r.y > ap * ap;
        }
        if (Q.special_aperture_count > 0) {
            leave_lanes();
            for (int j = 0; j < kLanes; ++j)
                if (G.alive[j] && !odd[j] && classify_special_apertures(q, r.x[j], r.y[j]) != 0)
                    odd[j] = -1;
        }
    }
    // The path, then the apertures.
    const double* index = o.medium_index;
    const int w = G.wavelength;
    const Vec opl = o.opl + index[w] * t;
    Vec chrom = o.chrom;
    if (lens.wavelength_count >= 3) chrom += (index[1] - index[2]) * t;
    const Vec step = q == 1 ? t + start_offset : t;
    if (Q.aperture_checked) {
        const double ap = Q.aperture_radius * 1.000001;
        odd |= o.check & (r.x * r.x + r.y * r.y > ap * ap);
    }
    if (Q.special_aperture_count > 0) {
        leave_lanes();
        for (int j = 0; j < kLanes; ++j)
            if (G.alive[j] && !odd[j] && o.check[j] &&
                classify_special_apertures(q, r.x[j], r.y[j]) != 0)
                odd[j] = -1;
    }
    Vec k = K, l = L, m = M, dev = o.dev;
    if (q < image) {
        bool deviates = true;
        if (Q.medium_kind != kMediumMirror) {
            const double n1 = index[w], n2 = Q.index_table[w];
            medium_index = Q.index_table;
            medium_transmittance = surface_transmittance(Q);
            if (n2 == n1) {
                dev = Vec{};
                deviates = false;
            } else {
                // len2 is 1 wherever it is not computed, and a division by 1 changes no bit.
                const kernel::Refraction<Lanes> rf = kernel::refraction<Lanes>(
                    g, len2, n1 / n2, K, L, M, nx, ny, nz, kc != 0 || iterate);
                odd |= ~kernel::refracts<Lanes>(rf.radicand, kernel::kGeneralRefractionLimit);
                k = rf.k;
                l = rf.l;
                m = rf.m;
                dev = rf.gamma;
            }
        } else {
            Vec gamma = 2.0 * g;
            if (kc != 0 || iterate) gamma /= len2;
            k = K - gamma * nx;
            l = L - gamma * ny;
            m = M - gamma * nz;
            dev = gamma;
            reversed = !reversed;
        }
        if (deviates) {
            // Back to unit length to first order; where nothing is missing the factor is 1.
            const Vec e = 1.0 - (k * k + l * l + m * m);
            const Vec f = 1.0 + e / 2.0;
            k *= f;
            l *= f;
            m *= f;
        }
    }
    // The rays that take the step alone start from the state before it.
    const bool some_alone = any_lane(odd);
    if (some_alone) {
        int in_lanes = 0;
        for (int j = 0; j < kLanes; ++j) {
            if (!G.alive[j]) continue;
            if (odd[j])
                write_lane(o, j, *G.ray[j]);
            else
                ++in_lanes;
        }
        general_lane_steps += in_lanes;
    } else {
        general_lane_steps += __builtin_popcountll(live_bits(G));
    }
    o.x = r.x;
    o.y = r.y;
    o.z = r.z;
    o.k = k;
    o.l = l;
    o.m = m;
    o.t = step;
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
    if (some_alone) {
        for (int j = 0; j < kLanes; ++j)
            if (G.alive[j] && odd[j]) step_alone(G, j, o);
        fill_idle_lanes(G);
    }
}

// Puts the rays (started, not failed, on the general trace in a mode the lanes take, all at
// surface 0 in one state) into the group's lanes.
void load_group(Group& G, RayRecord* const* rays, int count, const std::uint8_t* lane_form)
{
    G.lane_form = lane_form;
    const RayRecord& first = *rays[0];
    G.s.surface = first.surface;
    G.s.reversed = first.reversed;
    G.s.medium_index = first.medium_index;
    G.s.medium_transmittance = first.medium_transmittance;
    G.s.prev_medium_index = first.prev_medium_index;
    G.s.prev_medium_transmittance = first.prev_medium_transmittance;
    G.wavelength = first.wavelength;
    for (int j = 0; j < kLanes; ++j) {
        G.alive[j] = j < count;
        G.ray[j] = j < count ? rays[j] : nullptr;
        if (j < count) put_lane(G.s, j, *rays[j]);
    }
    fill_idle_lanes(G);
}

inline bool group_live(const Group& G) { return live_bits(G) != 0; }

// The rays still in the lanes reached the image together: their results there (those that left
// the lanes have theirs already).
void finish_group(Group& G)
{
    bool here[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        here[j] = G.alive[j];
        if (here[j]) write_lane(G.s, j, *G.ray[j]);
        G.alive[j] = false;
    }
    if (curved_image_frame && reference_ray.image_frame) {
        // The image-space frame turns each ray first: one at a time.
        leave_lanes();
        for (int j = 0; j < kLanes; ++j)
            if (here[j]) finish(*G.ray[j]);
        return;
    }
    const kernel::ImagePoint<Lanes> p =
        kernel::image_point<Lanes>(reference_ray, G.s.x, G.s.y, G.s.z, G.s.k, G.s.l, G.s.m);
    double q[6][kLanes];
    std::int64_t missed[kLanes];
    std::memcpy(q[0], &p.dx, sizeof q[0]);
    std::memcpy(q[1], &p.dy, sizeof q[1]);
    std::memcpy(q[2], &p.dz, sizeof q[2]);
    std::memcpy(q[3], &p.u, sizeof q[3]);
    std::memcpy(q[4], &p.v, sizeof q[4]);
    std::memcpy(q[5], &p.d, sizeof q[5]);
    std::memcpy(missed, &p.missed, sizeof missed);
    leave_lanes();
    for (int j = 0; j < kLanes; ++j) {
        if (!here[j]) continue;
        RayRecord& r = *G.ray[j];
        if (!finished_at_image(r)) continue;
        if (missed[j]) ref_sphere_missed = 1;
        finish_image_paths(r, q[0][j], q[1][j], q[2][j], q[3][j], q[4][j], q[5][j]);
    }
}

// One surface further, or the end at the image; false when the group has no ray left.
inline bool advance_group(Group& G)
{
    if (!group_live(G)) return false;
    if (G.s.surface >= lens.image_surface) {
        finish_group(G);
        return false;
    }
    group_step(G);
    return true;
}

// Traces the rays to the image, with their results there; lane_form says which surfaces have
// a lane form.
void trace_group(RayRecord* const* rays, int count, const std::uint8_t* lane_form)
{
    Group G;
    load_group(G, rays, count, lane_form);
    while (advance_group(G)) {
    }
    leave_lanes();
}

// Two groups at once, a surface of one and then a surface of the other: each surface step is one
// long chain of dependent square roots and divisions, and the other group's step fills the time
// the processor would wait on it. Each group's rays end as trace_group leaves them.
void trace_two_groups(RayRecord* const* rays, int count, int first_count, const std::uint8_t* lane_form)
{
    Group A, B;
    load_group(A, rays, first_count, lane_form);
    load_group(B, rays + first_count, count - first_count, lane_form);
    bool a = true, b = true;
    while (a || b) {
        if (a) a = advance_group(A);
        if (b) b = advance_group(B);
    }
    leave_lanes();
}

// The end of the linear starts of count rays (general_lanes.h), lane by lane the arithmetic of
// finish_linear_start; idle lanes repeat the first ray.
void finish_linear_starts(RayRecord* const* rays, const LinearStart* starts, int count)
{
    Vec c, px, py, x, y;
    Mask flip;
    for (int j = 0; j < kLanes; ++j) {
        const int i = j < count ? j : 0;
        const LinearStart& s = starts[i];
        c[j] = s.c;
        px[j] = s.px;
        py[j] = s.py;
        x[j] = rays[i]->x;
        y[j] = rays[i]->y;
        flip[j] = s.flip ? -1 : 0;
    }
    Vec k, l, m, step;
    kernel::linear_start<Lanes>(c, px, py, x, y, flip, k, l, m, step);
    for (int j = 0; j < count; ++j) {
        RayRecord& r = *rays[j];
        r.dir_k = k[j];
        r.dir_l = l[j];
        r.dir_m = m[j];
        r.step_length = step[j];
    }
    leave_lanes();
    for (int j = 0; j < count; ++j) start_optical_paths(*rays[j]);
    general_lane_starts += count;
}
