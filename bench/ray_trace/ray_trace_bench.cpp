// Traces one million rays through a Cooke triplet (six spheres and the image) with the general
// trace and with the fast conic trace, one ray at a time and in batches, and prints ray-surfaces
// per second for each beside the limit loop (the same sphere formulas with eight rays in flight,
// no records, frames or checks) measured in the same run, with the ratio to it and the bar.
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/general_lanes.h"
#include "optics/trace/ray_trace.h"

using namespace vr;

namespace {

std::vector<std::vector<double>> indices;

void set_up_triplet()
{
    lens_services.max_surfaces = 20;
    lens_services.max_wavelengths = 6;
    allocate_lens();
    new_lens();
    struct Row {
        double radius, thickness, index;
    };
    const Row rows[] = {{21.48, 2.0, 1.6204}, {-124.1, 5.26, 1.0}, {-19.1, 1.25, 1.6170},
                        {22.0, 4.69, 1.0},    {328.9, 2.25, 1.6204}, {-16.7, 43.0, 1.0},
                        {0, 0, 1.0}};
    indices.assign(8, std::vector<double>(6, 1.0));
    surface_table[0].index_table = indices[0].data();
    surface_table[0].thickness = 1e20;
    double z = 0;
    for (int i = 0; i < 7; ++i) {
        SurfaceRecord& s = surface_table[i + 1];
        s.curvature = rows[i].radius == 0 ? 0 : 1 / rows[i].radius;
        s.thickness = rows[i].thickness;
        s.shape_code = s.curvature == 0 ? kShapePlane : kShapeSphere;
        s.vertex_z = z;
        z += s.thickness;
        for (double& n : indices[i + 1]) n = rows[i].index;
        s.index_table = indices[i + 1].data();
    }
    lens.image_surface = 7;
    lens.ray_aiming_mode = kAimEntrancePupil;
    lens.start_axial_height = 5;
    lens.start_chief_height = 0;
    lens.object_height = -1e20 * std::tan(20 * M_PI / 180);
}

struct Sample {
    double fby, fxrf, fyrf;
};

// The start values of a ray; a record is used again and again, as a caller tracing many rays
// would, since the trace sets everything else.
void set_start(RayRecord& ray, const Sample& s, int mode)
{
    ray.fby = s.fby;
    ray.fxrf = s.fxrf;
    ray.fyrf = s.fyrf;
    ray.aim_fxrf = s.fxrf;
    ray.aim_fyrf = s.fyrf;
    ray.trace_mode = static_cast<std::uint8_t>(mode);
}

// Rays handed to trace_rays at a time, as an evaluation that traces a grid of rays would.
constexpr std::size_t kBatch = 256;

// Traces every sample one ray at a time (batched false) or kBatch rays at a time, and calls
// look(ray) on each traced ray.
template <class Look>
void trace_all(const std::vector<Sample>& samples, int mode, bool batched, Look look)
{
    std::vector<RayRecord> rays(kBatch);
    RayRecord ray{};
    for (std::size_t i = 0; i < samples.size(); i += kBatch) {
        std::size_t n = std::min(kBatch, samples.size() - i);
        if (!batched) {
            for (std::size_t j = 0; j < n; ++j) {
                set_start(ray, samples[i + j], mode);
                trace_ray(ray);
                look(ray);
            }
            continue;
        }
        for (std::size_t j = 0; j < n; ++j) set_start(rays[j], samples[i + j], mode);
        trace_rays(std::span<RayRecord>(rays.data(), n));
        for (std::size_t j = 0; j < n; ++j) look(rays[j]);
    }
}

double run(const std::vector<Sample>& samples, int mode, bool batched, long long& good)
{
    good = 0;
    double sum = 0;
    // Processor time of this thread, so that other load on the machine does not count.
    timespec c0, c1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    trace_all(samples, mode, batched, [&](const RayRecord& ray) {
        if (ray.error == 0) {
            ++good;
            sum += ray.y;
        }
    });
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    if (sum == 12345.678) std::printf(" ");  // keeps the work observable
    return (c1.tv_sec - c0.tv_sec) + 1e-9 * (c1.tv_nsec - c0.tv_nsec);
}

// A digest of the bits of everything a trace leaves: the ray, its results and the differential
// rays, after each ray or (each_ray false) after the last ray of each batch, which is all that
// trace_rays leaves of them. A change meant only to make the trace faster must leave it as it
// was, and the batched trace must give the digest of the rays traced one at a time.
unsigned long long result_digest(const std::vector<Sample>& samples, int mode, bool batched,
                                 bool each_ray = true)
{
    unsigned long long h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    std::size_t count = 0;
    trace_all(samples, mode, batched, [&](const RayRecord& ray) {
        const double values[] = {ray.x, ray.y, ray.z, ray.dir_k, ray.dir_l, ray.dir_m,
                                 ray.step_length, ray.res_x, ray.res_y, ray.res_z, ray.res_u,
                                 ray.res_v, ray.res_w, ray.normal_x, ray.normal_y, ray.normal_z,
                                 ray.normal_len2, ray.optical_path, ray.opd, ray.chrom_path,
                                 ray.cos_incidence, ray.deviation};
        mix(values, sizeof values);
        mix(&ray.error, sizeof ray.error);
        mix(&ray.surface, sizeof ray.surface);
        mix(&ray.reversed, sizeof ray.reversed);
        ++count;
        if (mode == kModePartials && (each_ray || count % kBatch == 0 || count == samples.size()))
            for (int i = 0; i < 2; ++i) mix(differential_rays[i], 6 * sizeof(double));
    });
    return h;
}

// The same meridional-and-skew sphere trace as a bare loop over local variables, without ray
// records, frames or failure checks: what this machine gives at best, so that the figures
// above can be read against it.
double bare_loop(const std::vector<Sample>& samples)
{
    double c[7], t[7], n[8];
    n[0] = 1;
    for (int i = 0; i < 7; ++i) {
        c[i] = surface_table[i + 1].curvature;
        t[i] = surface_table[i + 1].thickness;
        n[i + 1] = surface_table[i + 1].index_table[0];
    }
    double sum = 0;
    timespec c0, c1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    for (const Sample& smp : samples) {
        double x = 5 * smp.fxrf, y = 5 * smp.fyrf, z = 0;
        double L = std::sin(smp.fby * 0.349), K = 0, M = std::sqrt(1 - L * L);
        for (int s = 0; s < 7; ++s) {
            double cc = c[s];
            double B = M - cc * (x * K + y * L + z * M), C = cc * (x * x + y * y + z * z) - 2 * z;
            double sq = std::sqrt(B * B - cc * C);
            double tt = C / (B + sq);
            x += tt * K;
            y += tt * L;
            z += tt * M;
            double nx = -cc * x, ny = -cc * y, nz = 1 - cc * z;
            double g = nx * K + ny * L + nz * M;
            double mu = n[s] / n[s + 1];
            double gamma = std::sqrt((g * g - 1) * mu * mu + 1) - mu * g;
            K = mu * K + gamma * nx;
            L = mu * L + gamma * ny;
            M = mu * M + gamma * nz;
            z -= t[s];
        }
        sum += y;
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    if (sum == 12345.678) std::printf(" ");
    return (c1.tv_sec - c0.tv_sec) + 1e-9 * (c1.tv_nsec - c0.tv_nsec);
}

// The same formulas with eight rays in flight: the loop over the rays runs innermost, so the
// compiler keeps eight independent chains going (and vectorises them where it can). This is the
// yardstick of the bars.
//
// With differentials, the loop also carries each ray's two differential rays (by the two pupil
// coordinates) through the transfer and the refraction, with the formulas of the fast conic
// path. That form is not a yardstick of the bars: it shows what share of the fast path's work
// the limit loop leaves out.
template <bool differentials>
double limit_loop(const std::vector<Sample>& samples)
{
    constexpr int W = 8;
    double c[7], t[7], n[8];
    n[0] = 1;
    for (int i = 0; i < 7; ++i) {
        c[i] = surface_table[i + 1].curvature;
        t[i] = surface_table[i + 1].thickness;
        n[i + 1] = surface_table[i + 1].index_table[0];
    }
    double sum = 0;
    timespec c0, c1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    for (std::size_t i0 = 0; i0 + W <= samples.size(); i0 += W) {
        double x[W], y[W], z[W], K[W], L[W], M[W];
        double d[2][6][W];  // the differential rays: dx, dy, dz, dK, dL, dM
        for (int j = 0; j < W; ++j) {
            const Sample& smp = samples[i0 + j];
            x[j] = 5 * smp.fxrf;
            y[j] = 5 * smp.fyrf;
            z[j] = 0;
            L[j] = std::sin(smp.fby * 0.349);
            K[j] = 0;
            M[j] = std::sqrt(1 - L[j] * L[j]);
            if constexpr (differentials)
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 6; ++k) d[r][k][j] = k == 1 - r ? 5 : 0;
        }
        for (int s = 0; s < 7; ++s) {
            const double cc = c[s], mu = n[s] / n[s + 1], ts = t[s];
            for (int j = 0; j < W; ++j) {
                double B = M[j] - cc * (x[j] * K[j] + y[j] * L[j] + z[j] * M[j]);
                double C = cc * (x[j] * x[j] + y[j] * y[j] + z[j] * z[j]) - 2 * z[j];
                double sq = std::sqrt(B * B - cc * C);
                double tt = C / (B + sq);
                x[j] += tt * K[j];
                y[j] += tt * L[j];
                z[j] += tt * M[j];
                double nx = -cc * x[j], ny = -cc * y[j], nz = 1 - cc * z[j];
                double g = nx * K[j] + ny * L[j] + nz * M[j];
                double root = std::sqrt((g * g - 1) * mu * mu + 1);
                double gamma = root - mu * g;
                const double k0 = K[j], l0 = L[j], m0 = M[j];
                K[j] = mu * K[j] + gamma * nx;
                L[j] = mu * L[j] + gamma * ny;
                M[j] = mu * M[j] + gamma * nz;
                z[j] -= ts;
                if constexpr (differentials) {
                    const double inv_g = 1 / g, inv_s = 1 / root, gc = gamma * cc;
                    for (auto& dr : d) {
                        double px = dr[0][j] + tt * dr[3][j], py = dr[1][j] + tt * dr[4][j],
                               pz = dr[2][j] + tt * dr[5][j];
                        double q = -(px * nx + py * ny + pz * nz) * inv_g;
                        px += q * k0;
                        py += q * l0;
                        pz += q * m0;
                        double dk = mu * dr[3][j], dl = mu * dr[4][j], dm = mu * dr[5][j];
                        double p = K[j] * dk + L[j] * dl + M[j] * dm;
                        double e0 = -gc * px, e1 = -gc * py, e2 = -gc * pz;
                        double w = (e0 * K[j] + e1 * L[j] + e2 * M[j] + p) * inv_s;
                        dr[0][j] = px;
                        dr[1][j] = py;
                        dr[2][j] = pz;
                        dr[3][j] = dk + e0 - w * nx;
                        dr[4][j] = dl + e1 - w * ny;
                        dr[5][j] = dm + e2 - w * nz;
                    }
                }
            }
        }
        for (int j = 0; j < W; ++j) {
            sum += y[j];
            if constexpr (differentials) sum += d[0][1][j] + d[1][0][j];
        }
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    if (sum == 12345.678) std::printf(" ");
    return (c1.tv_sec - c0.tv_sec) + 1e-9 * (c1.tv_nsec - c0.tv_nsec);
}

// The ray starts of the fast trace alone (start_ray and the differential rays at surface 1),
// which the limit loops replace by a sine and a square root.
double starts_alone(const std::vector<Sample>& samples)
{
    fast_trace_enabled = 1;
    RayRecord ray{};
    double sum = 0;
    timespec c0, c1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    for (const Sample& smp : samples) {
        set_start(ray, smp, kModePartials);
        start_ray(ray, nullptr);
        init_differential_rays(ray);
        sum += ray.dir_l + differential_rays[0][4];
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    if (sum == 12345.678) std::printf(" ");
    return (c1.tv_sec - c0.tv_sec) + 1e-9 * (c1.tv_nsec - c0.tv_nsec);
}

// A lens of `surfaces` surfaces (the last the image): weak glass elements one after another,
// so that every ray reaches the image, for the scaling figures.
void set_up_stack(int surfaces)
{
    release_lens();
    lens_services.max_surfaces = surfaces + 2;
    lens_services.max_wavelengths = 6;
    allocate_lens();
    new_lens();
    indices.assign(std::size_t(surfaces + 2), std::vector<double>(6, 1.0));
    surface_table[0].index_table = indices[0].data();
    surface_table[0].thickness = 1e20;
    double z = 0;
    for (int i = 1; i <= surfaces; ++i) {
        SurfaceRecord& s = surface_table[i];
        const bool image = i == surfaces;
        s.curvature = image ? 0 : (i % 2 ? 1 / 80.0 : -1 / 90.0);
        s.thickness = image ? 0 : (i % 2 ? 2.0 : 0.5);
        s.shape_code = s.curvature == 0 ? kShapePlane : kShapeSphere;
        s.vertex_z = z;
        z += s.thickness;
        for (double& n : indices[std::size_t(i)]) n = !image && i % 2 ? 1.52 : 1.0;
        s.index_table = indices[std::size_t(i)].data();
    }
    lens.image_surface = surfaces;
    lens.ray_aiming_mode = kAimEntrancePupil;
    lens.start_axial_height = 2;
    lens.start_chief_height = 0;
    lens.object_height = -1e20 * std::tan(2 * M_PI / 180);
}

// Time against rays (10^3 to 10^6, the triplet) and against surfaces (7 to 97, 10^5 rays): the
// processor time per ray-surface of the batched general trace, best of three.
int scaling(const std::vector<Sample>& all)
{
    fast_trace_enabled = 0;
    long long good = 0;
    std::printf("time against rays (Cooke triplet, 7 surfaces), batched general trace:\n");
    for (int n : {1000, 10000, 100000, 1000000}) {
        std::vector<Sample> samples(all.begin(), all.begin() + n);
        double best = 1e300;
        for (int r = 0; r < 3; ++r) best = std::min(best, run(samples, kModeScratch, true, good));
        std::printf("  %8d rays  %9.4f s  %6.1f ns per ray-surface\n", n, best, best / (7.0 * n) * 1e9);
    }
    std::printf("time against surfaces (10^5 rays), batched general trace and one ray at a time:\n");
    std::vector<Sample> samples(all.begin(), all.begin() + 100000);
    for (int surfaces : {7, 13, 25, 49, 97}) {
        set_up_stack(surfaces);
        double best = 1e300, single = 1e300;
        for (int r = 0; r < 3; ++r) {
            general_lanes_choice = GeneralLanes::best;
            best = std::min(best, run(samples, kModeScratch, true, good));
            general_lanes_choice = GeneralLanes::single;
            single = std::min(single, run(samples, kModeScratch, true, good));
        }
        general_lanes_choice = GeneralLanes::best;
        const double rs = double(surfaces) * samples.size();
        std::printf("  %3d surfaces  %8.4f s  %6.1f ns per ray-surface (one ray at a time %6.1f), "
                    "%lld rays reached the image\n",
                    surfaces, best, best / rs * 1e9, single / rs * 1e9, good);
    }
    release_lens();
    return 0;
}

}  // namespace

int main()
{
    set_up_triplet();
    const int count = std::getenv("VORN_SCALING") ? 1000000
                      : std::getenv("VORN_RAYS") ? std::atoi(std::getenv("VORN_RAYS"))
                                                 : 1000000;
    std::vector<Sample> samples;
    samples.reserve(count);
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) * (1.0 / 16777216.0);
    };
    while (static_cast<int>(samples.size()) < count) {
        double x = 2 * next() - 1, y = 2 * next() - 1;
        if (x * x + y * y > 1) continue;
        samples.push_back({next(), x, y});
    }
    if (std::getenv("VORN_SCALING")) return scaling(samples);
    const int surfaces = 7;
    long long good = 0;
    auto rate = [&](double seconds) { return count * double(surfaces) / seconds / 1e6; };
    if (const char* only = std::getenv("VORN_ONLY")) {
        // One of the traces alone, for a profiler: general or fast, in batches, or the general
        // trace's finite-difference partials one ray at a time (VORN_LANES=single: their
        // neighbours one at a time too).
        bool fast = std::string(only) == "fast", partials = std::string(only) == "partials";
        fast_trace_enabled = fast;
        if (const char* l = std::getenv("VORN_LANES"); l && std::string(l) == "single")
            general_lanes_choice = GeneralLanes::single;
        double t = run(samples, fast || partials ? kModePartials : kModeScratch, !partials, good);
        std::printf("%s: %.3f s, %.1f million ray-surfaces per second\n", only, t, rate(t));
        return 0;
    }
    // Every figure is the best of several rounds, and the rounds alternate the traces and the
    // loops, so that load from elsewhere on a shared machine (which only ever slows a run down)
    // touches them alike.
    struct Figure {
        const char* what;
        int kind;  // 0 bare loop, 1 limit loop, 2 general, 3 fast, 4 limit loop with
                   // differential rays, 5 ray starts alone
        bool batched;
        GeneralLanes lanes;
        double best = 1e300;
        long long good = 0;
    };
    Figure figures[] = {
        {"bare sphere loop, one ray at a time", 0, false, GeneralLanes::best},
        {"limit loop, eight rays in flight", 1, false, GeneralLanes::best},
        {"general trace, one ray at a time", 2, false, GeneralLanes::best},
        {"general trace, 256 rays at a time, baseline lanes", 2, true, GeneralLanes::baseline},
        {"general trace, 256 rays at a time", 2, true, GeneralLanes::best},
        {"fast conic trace with differential rays, one ray at a time", 3, false, GeneralLanes::best},
        {"fast conic trace with differential rays, 256 rays at a time", 3, true, GeneralLanes::best},
        {"limit loop carrying two differential rays", 4, false, GeneralLanes::best},
        {"ray starts of the fast trace alone", 5, false, GeneralLanes::best},
    };
    const int rounds = std::getenv("VORN_ROUNDS") ? std::atoi(std::getenv("VORN_ROUNDS")) : 5;
    long long lane_steps = 0, general_good = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Figure& f : figures) {
            double t;
            if (f.kind == 0) {
                t = bare_loop(samples);
            } else if (f.kind == 1) {
                t = limit_loop<false>(samples);
            } else if (f.kind == 4) {
                t = limit_loop<true>(samples);
            } else if (f.kind == 5) {
                t = starts_alone(samples);
            } else {
                fast_trace_enabled = f.kind == 3;
                general_lanes_choice = f.lanes;
                const long long before = general_lane_steps;
                t = run(samples, f.kind == 3 ? kModePartials : kModeScratch, f.batched, good);
                f.good = good;
                if (f.kind == 2 && f.batched && f.lanes == GeneralLanes::best) {
                    lane_steps = general_lane_steps - before;
                    general_good = good;
                }
            }
            f.best = std::min(f.best, t);
        }
    }
    general_lanes_choice = GeneralLanes::best;
    std::printf("%d rays through %d surfaces, best of %d alternating rounds, processor time of "
                "this thread:\n", count, surfaces, rounds);
    for (const Figure& f : figures) {
        if (f.kind == 5) {
            std::printf("  %-62s %.3f s  %6.1f ns a ray\n", f.what, f.best, f.best / count * 1e9);
            continue;
        }
        std::printf("  %-62s %.3f s  %6.1f million ray-surfaces/s", f.what, f.best, rate(f.best));
        if (f.kind == 2 || f.kind == 3) std::printf("  (%lld reached the image)", f.good);
        std::printf("\n");
    }
    std::printf("  of the batched general trace's ray-surfaces %.1f %% went through the lanes\n",
                100.0 * double(lane_steps) / (double(general_good) * surfaces));
    fast_trace_enabled = 0;
    unsigned long long general_digest = result_digest(samples, kModeScratch, false);
    unsigned long long general_batched_digest = result_digest(samples, kModeScratch, true);
    fast_trace_enabled = 1;
    std::printf("result digests: general %016llx, fast %016llx\n", general_digest,
                result_digest(samples, kModePartials, false));
    std::printf("general trace in batches gives the same bits as one ray at a time: %s (%016llx, "
                "%016llx)\n",
                general_digest == general_batched_digest ? "yes" : "NO", general_digest,
                general_batched_digest);
    unsigned long long one = result_digest(samples, kModePartials, false, false);
    unsigned long long batched = result_digest(samples, kModePartials, true, false);
    std::printf("fast trace in batches gives the same bits as one ray at a time: %s (%016llx, "
                "%016llx)\n",
                one == batched ? "yes" : "NO", one, batched);
    const double lim = rate(figures[1].best);
    auto ratio = [&](int i) { return rate(figures[i].best) / lim; };
    std::printf("against the limit loop (%.1f million ray-surfaces/s in this run):\n", lim);
    std::printf("  general trace one ray at a time: %.2f\n", ratio(2));
    std::printf("  general trace in batches:        %.2f   bar 0.5: %s\n", ratio(4),
                ratio(4) >= 0.5 ? "met" : "not met");
    std::printf("  fast trace in batches:           %.2f   bar 0.8: %s\n", ratio(6),
                ratio(6) >= 0.8 ? "met" : "not met");
    // What the limit loop leaves out of the fast trace's work, and the batched fast trace
    // against a loop that does all of it.
    const double same_work = figures[7].best + figures[8].best;
    std::printf("the limit loop leaves out of the fast trace: the differential rays (the loop with "
                "them takes %.2f times as long) and the ray starts (%.0f %% of the batched fast "
                "trace's time)\n",
                figures[7].best / figures[1].best, 100 * figures[8].best / figures[6].best);
    std::printf("  fast trace in batches against the limit loop with differential rays and the "
                "ray starts: %.2f\n", same_work / figures[6].best);
    release_lens();
    return 0;
}
