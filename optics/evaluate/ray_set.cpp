// Storage, conditions, generation and preparation of the ray set.
#include "optics/evaluate/ray_set.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

// Keeps the set of rays that fill the pupil for one object point, and builds it when an evaluation
// asks for it. require_ray_set goes on to prepare_ray_set only when the valid flag is clear; that
// one copies the conditions into the shared globals, after which generate_ray_set walks a grid or
// rings for each wavelength in use, traces row by row and appends the rays that pass. The per-ray
// arrays run in step, with ray_set_count entries in use. alloc_ray_set has to run first, because
// the wavelength tables it sizes limit which wavelengths are traced.
pf::ZeroedVector<RaySetRay> ray_set;
std::vector<std::int32_t> ray_sort_index;
pf::ZeroedVector<double> ray_path_to_last_surface, ray_last_step, ray_image_dz;
std::vector<double> degree_sine_table;
std::vector<std::int32_t> wavelength_ray_counts;
std::vector<std::vector<double>> wavelength_moment_sums;
std::vector<std::vector<double>> wavelength_covariance;
std::vector<double> wavelength_airy_radius;
std::vector<double> pupil_span_x, pupil_span_y, pupil_half_width_x, pupil_half_width_y;

int ray_set_count = 0;
int ray_set_capacity = 0;
// Pupil coordinate of one integer grid step, so 16200 steps make the pupil radius of 1.
double grid_unit = 1.0 / 16200.0;
double ray_set_divisions = 17.03;
int ray_set_wavelength = 0;
bool ray_set_polychromatic = false, ray_set_mirror = false, ray_set_apodized = false;
// Squared relative widths, used as divisors in the exponent in store_ray;
// derive_gaussian_parameters refuses a zero.
double gaussian_y_param = 1, gaussian_x_param = 1;
double ray_set_weight_total = 0;
bool ray_set_gap = false;
double ray_set_totals[11] = {};
double wavefront_pv = 0, wavefront_rms = 0;
bool summation_flag = false;
// Points to the lens's record, to one set up by default_spot_conditions or to the static fallback;
// nothing is freed through it here.
RaySetConditions* spot_conditions = nullptr;
int ray_set_ray_limit = kMaxRaySetRays;

namespace {

constexpr int kNoMemory = -10;
constexpr int kDefaultRays = 10000;
constexpr double kPi = 3.141592653589793;

int wavelength_slots() { return max_wavelengths > 0 ? max_wavelengths : 1; }

// Sizes all per-ray arrays alike, the sort index with one entry more. The capacity changes only
// once every array has succeeded, so a failed growth does not promise room that is missing.
bool resize_per_ray(int n)
{
    // Beyond the limit the memory would be touched in full before anything is traced.
    if (n > ray_set_ray_limit) return false;
    try {
        pf::resize_zeroed(ray_set, std::size_t(n));
        ray_sort_index.resize(std::size_t(n) + 1);
        pf::resize_zeroed(ray_path_to_last_surface, std::size_t(n));
        pf::resize_zeroed(ray_last_step, std::size_t(n));
        pf::resize_zeroed(ray_image_dz, std::size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    ray_set_capacity = n;
    return true;
}

}  // namespace

// Without a lens record the fallback is reset to the defaults at each call, so changes written
// into it do not last.
RaySetConditions& current_spot_conditions()
{
    static RaySetConditions fallback{};
    if (lens.spot_conditions) {
        spot_conditions = lens.spot_conditions;
    } else {
        set_spot_conditions_defaults(fallback);
        spot_conditions = &fallback;
    }
    return *spot_conditions;
}

namespace {
RaySetConditions& conditions() { return current_spot_conditions(); }
}  // namespace

void invalidate_ray_set()
{
    flag_clear(kBitRaySetValid);
    flag_clear(kBitRaySetAux1);
    flag_clear(kBitRaySetAux2);
}

int alloc_ray_set()
{
    int rays = pref_int(kPrefMaxSpdRays);
    int e = 0;
    if (rays < 1) {
        e = set_pref_int_element(kPrefMaxSpdRays, kDefaultRays);
        rays = kDefaultRays;
    } else if (rays > ray_set_ray_limit) {
        e = set_pref_int_element(kPrefMaxSpdRays, ray_set_ray_limit);
        rays = ray_set_ray_limit;
    }
    const int w = wavelength_slots();
    try {
        if (!resize_per_ray(rays)) return kNoMemory;
        degree_sine_table.assign(452, 0.0);
        wavelength_ray_counts.assign(std::size_t(w), 0);
        wavelength_moment_sums.assign(std::size_t(w), std::vector<double>(14, 0.0));
        wavelength_airy_radius.assign(std::size_t(w), 0.0);
        wavelength_covariance.assign(std::size_t(w), std::vector<double>(12, 0.0));
        if (e) return e;
        for (auto* v : {&pupil_span_x, &pupil_span_y, &pupil_half_width_x, &pupil_half_width_y})
            v->assign(std::size_t(w), 0.0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (int i = 0; i < 452; ++i) degree_sine_table[std::size_t(i)] = std::sin(i * kPi / 180.0);
    grid_unit = 1.0 / 16200.0;
    return 0;
}

// The flags are cleared first, so the stored rays no longer count even when the resize fails; a
// size below 1 becomes 1.
int resize_ray_set(int n)
{
    invalidate_ray_set();
    if (n < 1) n = 1;
    return resize_per_ray(n) ? 0 : kNoMemory;
}

void set_spot_conditions_defaults(RaySetConditions& c)
{
    c.aperture_divisions = 17.03;
    c.gaussian_x = 1.0;
    c.gaussian_y = 1.0;
    c.mtf_wavefront_limit = 1000;
    c.through_focus_frequency = 25;
    c.polychromatic = 1;
    c.apodization = 0;
    c.show_airy_disk = 0;
}

// Creates the record only if the slot is empty, otherwise resets the one in it. A null slot
// address is accepted and does nothing. A new record is left to the holder of the slot, since
// nothing here frees it.
int default_spot_conditions(void** record)
{
    if (!record) return 0;
    if (!*record) {
        *record = new (std::nothrow) RaySetConditions{};
        if (!*record) return kNoMemory;
    }
    auto* c = static_cast<RaySetConditions*>(*record);
    set_spot_conditions_defaults(*c);
    spot_conditions = c;
    return 0;
}

// Gives the address of a field for an item number, or null for an unknown number or a lens without
// a record; the fallback cannot be reached this way. Numbers 339 and 340 share one field.
void* spot_condition_item_address(int number, int, int)
{
    RaySetConditions* c = lens.spot_conditions;
    if (!c) return nullptr;
    switch (number) {
    case 332: return &c->aperture_divisions;
    case 333: return &c->gaussian_x;
    case 334: return &c->gaussian_y;
    case 335: return &c->mtf_wavefront_limit;
    case 336: return &c->through_focus_frequency;
    case 338: return &c->polychromatic;
    case 339:
    case 340: return &c->apodization;
    case 341: return &c->show_airy_disk;
    default: return nullptr;
    }
}

// Index of the space before the image surface, taken without its sign; a missing table or a
// wavelength out of range gives 1.
double image_space_index(int w)
{
    const int img = lens.image_surface;
    if (!surface_table || img < 1 || w < 0 || w >= max_wavelengths) return 1.0;
    const double* n = surface_table[img - 1].index_table;
    return n ? std::fabs(n[w]) : 1.0;
}

int check_aperture_divisions(double ad)
{
    if (std::isfinite(ad) && ad > 0 && ad <= kMaxApertureDivisions) return 0;
    format_message_string(kMsgDivisionsLimit, {fmt_real(kMaxApertureDivisions)});
    return kShownMessage;
}

// With symmetry about the YZ plane the half with X above 0 is enough. The rings used for extended
// aperture aiming are traced whole, so that mode is excluded.
bool ray_set_mirror_for_object_point()
{
    return meridional_symmetry != 0 && reference_ray.fbx == 0 &&
           lens.ray_aiming_mode != kAimExtendedAperture;
}

// Turns the two sizes into squared widths relative to the pupil. In the plain case ebr = 10 and a
// size of 5 give 0.25, so a ray at the pupil edge is weighted by exp(-1 / 0.25) = 0.0183. Without
// an entrance beam radius both stay 1.
int derive_gaussian_parameters(double sy, double sx, int kind)
{
    const double ebr = lens.entrance_beam_radius;
    const double s0 = surface_table ? surface_table[0].thickness : 0;
    const double nobj = (surface_table && surface_table[0].index_table)
                            ? std::fabs(surface_table[0].index_table[0]) : 1.0;
    const double nao = lens.na_object;
    const double h = lens.start_axial_height;
    double gy = 1, gx = 1;
    if (std::fabs(ebr) > 1e-40) {
        // Takes the size as a sine in the object space and returns the squared height its tangent
        // reaches at distance s0, relative to ebr: u = 0.6 with s0 = 100 and ebr = 50 gives 4 *
        // 0.36 / 0.64 = 2.25. A sine of 1 or more returns 0, which is refused below.
        auto na_height = [&](double s) {
            const double u = s / nobj;
            if (1 - u * u < 1e-40) return 0.0;
            return (s0 / ebr) * (s0 / ebr) * u * u / (1 - u * u);
        };
        // Ratio of the squared sines of the angles that s and ebr subtend at distance s0: ebr =
        // 30, s0 = 40 and s = 40 give 0.5 / 0.36 = 1.389.
        auto length_sine = [&](double s) {
            const double a = ebr * s0, b = ebr * s, c = s * s0;
            if (a * a + b * b <= 1e-40) return 1.0;
            return (c * c + b * b) / (a * a + b * b);
        };
        if (std::fabs(h) < 0.1 * std::fabs(s0) || lens.epxy) {
            if (kind == 2) {
                gy = na_height(sy);
                gx = na_height(sx);
            } else {
                gy = (sy / ebr) * (sy / ebr);
                gx = (sx / ebr) * (sx / ebr);
            }
        } else if (kind == 2) {
            if (std::fabs(nao) < 1e-40) {
                gy = gx = 0;
            } else {
                gy = (sy / nao) * (sy / nao);
                gx = (sx / nao) * (sx / nao);
            }
        } else {
            gy = length_sine(sy);
            gx = length_sine(sx);
        }
    }
    gaussian_y_param = gy;
    gaussian_x_param = gx;
    if (!(gx * gy != 0) || !std::isfinite(gx * gy)) {
        format_message_string(kMsgZeroGaussian);
        return kShownMessage;
    }
    return 0;
}

namespace {

// What the pupil point of every ray of an object point measures against: the reference ray's
// image point and direction, the reference sphere's radius and centre, worked out once.
struct PupilFrame {
    double Q[3], Dr[3], R, centre[3];
    bool afocal, wrsp, sphere_dirs;
};

PupilFrame pupil_frame()
{
    const RayRecord& ref = reference_ray;
    PupilFrame f;
    f.Q[0] = ref.x;
    f.Q[1] = ref.y;
    f.Q[2] = ref.z;
    f.Dr[0] = ref.dir_k;
    f.Dr[1] = ref.dir_l;
    f.Dr[2] = ref.dir_m;
    f.R = ref.ref_sphere_radius;
    // The sphere is centred on Q; this is the point on it where the reference ray crosses, from
    // which pupil points are measured.
    for (int k = 0; k < 3; ++k) f.centre[k] = f.Q[k] - f.R * f.Dr[k];
    f.afocal = lens.afocal != 0;
    f.wrsp = lens.wrsp != 0;
    f.sphere_dirs = f.wrsp && std::fabs(f.R) > 1e-40;
    return f;
}

void pupil_point(const PupilFrame& f, const RayRecord& r, double pupil[3], double dirs[3])
{
    const double P[3] = {r.x, r.y, r.z}, D[3] = {r.dir_k, r.dir_l, r.dir_m};
    const double* Q = f.Q;
    const double* Dr = f.Dr;
    const double R = f.R;
    if (f.afocal) {
        const double dot = D[0] * Dr[0] + D[1] * Dr[1] + D[2] * Dr[2];
        // The ray is taken back to the plane through Q at right angles to the reference ray; a ray
        // parallel to that plane stays where it is.
        const double sdist = std::fabs(dot) <= 1e-40
                                 ? 0
                                 : ((P[0] - Q[0]) * Dr[0] + (P[1] - Q[1]) * Dr[1] + (P[2] - Q[2]) * Dr[2]) / dot;
        for (int k = 0; k < 3; ++k) {
            pupil[k] = P[k] - sdist * D[k] - Q[k];
            dirs[k] = pupil[k];
        }
        return;
    }
    double dX[3], U = -R * R, S = 0;
    for (int k = 0; k < 3; ++k) {
        dX[k] = Q[k] - P[k];
        U += dX[k] * dX[k];
        S += dX[k] * D[k];
    }
    // Discriminant of the quadratic for the crossing with the sphere. A negative value means the
    // ray misses; it is held at 0 to keep the root real, and the miss is flagged only with wrsp
    // set.
    double V = S * S - U;
    if (V < 0) {
        V = 0;
        if (f.wrsp) ref_sphere_missed = 1;
    }
    // The sign of R picks the crossing: for P = Q and R = 50, U = -2500 and V = 2500 give t = 50,
    // while R = -50 gives t = -50.
    const double denom = R > 0 ? (-S - std::sqrt(V)) : (std::sqrt(V) - S);
    const double t = denom != 0 ? U / denom : 0;
    for (int k = 0; k < 3; ++k) {
        pupil[k] = P[k] - t * D[k] - f.centre[k];
        // For a ray through Q the two forms agree, since its pupil point is then R * (Dr - D).
        dirs[k] = f.sphere_dirs ? pupil[k] / R : Dr[k] - D[k];
    }
}

}  // namespace

void ray_set_pupil_point(const RayRecord& r, double pupil[3], double dirs[3])
{
    pupil_point(pupil_frame(), r, pupil, dirs);
}

namespace {

// State of one row as its rays come back: none has passed, some have, one then failed, and one
// passed again after that. Only gap marks a hole between passing rays.
enum class Run { none, inside, broken, gap };

// Stores the traced ray r (good) into record ray_set_count; n is the image space's index at the
// ray's wavelength.
void store_ray(const RayRecord& r, const PupilFrame& frame, double n, int gx, int gy, double amplitude,
               double X, double Y)
{
    const RayRecord& ref = reference_ray;
    RaySetRay& s = ray_set[std::size_t(ray_set_count)];
    s.grid_x = gx;
    s.grid_y = gy;
    const double I = r.intensity;
    // An amplitude, not an intensity: intensity 0.81 and wavelength weight 4 give 0.9 * 2 = 1.8.
    s.weight = I < 0 ? 0 : std::sqrt(I) * amplitude;
    s.intensity = 1.0;
    if (ray_set_apodized) {
        const double g = X * X / gaussian_x_param + Y * Y / gaussian_y_param;
        s.weight = g > 200 ? 0 : s.weight * std::exp(-g);
    }
    s.image_x = r.res_x;
    s.image_y = r.res_y;
    s.slope_x = r.res_u;
    s.slope_y = r.res_v;
    s.opd = r.opd;
    s.wavelength = r.wavelength;
    // Path up to the surface before the image: the last step is taken off at the index of the
    // space it runs through.
    ray_path_to_last_surface[std::size_t(ray_set_count)] = r.optical_path - r.step_length * n;
    ray_last_step[std::size_t(ray_set_count)] = r.step_length;
    ray_image_dz[std::size_t(ray_set_count)] = r.z - ref.z;

    pupil_point(frame, r, s.pupil_point, s.aberration_dir);
}

struct Sample {
    int gx, gy;
    double X, Y;
};

}  // namespace

// Appends to the set, so the count has to be 0 and the shared settings filled in before the call.
// Returns 0 or a message number.
int generate_ray_set()
{
    // RAIM Rrr: the pupil coordinates address the window of rays that pass, kept per wavelength
    // with the reference ray; the whole square of the grid is traced.
    const PupilRange* map =
        lens.ray_aiming_mode == kAimRimReferenceRays ? reference_ray.aim_ranges : nullptr;
    if (ray_set_capacity < 1 && !resize_per_ray(kRaySetGrowth)) return kMsgRaySetFull;
    ray_set_weight_total = 0;
    ref_sphere_missed = 0;
    ray_set_gap = false;
    int error = 0;
    const bool rings = lens.ray_aiming_mode == kAimExtendedAperture;
    const double AD = ray_set_divisions;
    const int iAD = int(AD);
    const int slots = std::min<int>(wavelength_slots(), int(wavelength_ray_counts.size()));
    std::vector<Sample> row;
    std::vector<RayRecord> rays;
    const PupilFrame frame = pupil_frame();
    for (int w = 0; w < slots; ++w) {
        const double weight = w < lens.wavelength_count ? lens.wavelength_table[w].weight : 0;
        const bool used = w == ray_set_wavelength ||
                          (ray_set_polychromatic && w < lens.wavelength_count && weight > 0);
        if (!used) continue;
        const int first = ray_set_count;
        const double image_index = image_space_index(w);
        // Below one division the single row lies outside the pupil; the grid step is held to
        // a size whose coordinates (up to five steps) still fit an int.
        const int N = int(std::min(std::floor(16200.0 / AD + 0.5), 4.0e8));
        const int t = int((AD - 1) / 2);
        // Rows lie at odd multiples of N: 17.03 divisions give N = 951, t = 8 and rows from -16167
        // to 16167 in steps of 1902, so the outermost is at 0.998 of the pupil radius.
        const int Y0 = -(2 * t + 1) * N;
        double amplitude = std::sqrt(std::fabs(weight));
        if (map) amplitude *= std::sqrt(std::fabs(map[w].area_fraction));
        double d = lens.xaba * kPi / 180.0;
        if (iAD != 0) d /= iAD;
        int last_gy = 0;
        bool have_last = false;
        for (int k = 1; k <= iAD + 1; ++k) {
            row.clear();
            if (rings) {
                const double A = (k - 1) * d;
                // Points on a ring are spaced about as far apart as the rings: with d at 10
                // degrees the second ring has int(6.25 + 0.5) = 6 points, and the first is a
                // single point at the centre.
                const int K = d != 0 ? int(std::sin(A) * 2 * kPi / d + 0.5) : 0;
                const int points = K <= 1 ? 1 : K;
                for (int j = 0; j < points; ++j) {
                    double dk = 0, dl = 0, dm = std::cos(A);
                    if (K > 1) {
                        const double phi = (j + 0.5) * 2 * kPi / K;
                        dk = std::sin(A) * std::sin(phi);
                        dl = std::sin(A) * std::cos(phi);
                    }
                    const double nrm = std::sqrt(dk * dk + dl * dl + dm * dm);
                    double tla = 0, tlb = 0;
                    direction_to_tilts(dk / nrm, dl / nrm, dm / nrm, &tla, &tlb);
                    Sample s{};
                    s.Y = lens.xaba != 0 ? tla / lens.xaba : 0;
                    s.X = lens.xaba != 0 ? tlb / lens.xaba : 0;
                    s.gy = int(s.Y / grid_unit);
                    s.gx = int(s.X / grid_unit);
                    row.push_back(s);
                }
            } else {
                const int gy = Y0 + 2 * N * (k - 1);
                const double Y = gy * grid_unit;
                const int x0 = ray_set_mirror ? N : Y0;
                const int count = ray_set_mirror ? t + 1 : iAD + 2;
                for (int j = 0; j < count; ++j) {
                    const int gx = x0 + 2 * N * j;
                    row.push_back(Sample{gx, gy, gx * grid_unit, Y});
                }
            }
            // Pupil test and weight total, then the room check, in the row's order; the rays
            // that pass are traced together.
            rays.clear();
            std::vector<int> column;
            for (int j = 0; j < int(row.size()); ++j) {
                const Sample& s = row[std::size_t(j)];
                const bool inside = s.X * s.X + s.Y * s.Y <= 1;
                if (!rings && !map && !inside) continue;
                // Counted before the trace, so rays lost in the lens are in the total; with a map,
                // corner points of the square are traced but not counted.
                if (!map || inside) ray_set_weight_total += weight;
                // Made in place: a ray record is large, and a copy of it costs as much as
                // clearing it.
                RayRecord& r = rays.emplace_back();
                r.fbx = reference_ray.fbx;
                r.fby = reference_ray.fby;
                r.fbz = reference_ray.fbz;
                r.fxrf = s.X;
                r.fyrf = s.Y;
                r.wavelength = w;
                r.trace_mode = kModeImageSphere;
                column.push_back(j);
            }
            Run run = Run::none;
            std::size_t next = 0;
            while (next < rays.size()) {
                // As many as fit before the set is full; the growth check runs between rays.
                const int room = ray_set_capacity - ray_set_count;
                // Once the set is full and cannot grow, the remaining rays are stepped over one at
                // a time so that the loop still ends.
                if (room <= 0 || error) {
                    error = kMsgRaySetFull;
                    ++next;
                    continue;
                }
                const std::size_t batch = std::min<std::size_t>(rays.size() - next, std::size_t(room));
                trace_rays(std::span<RayRecord>(rays.data() + next, batch));
                for (std::size_t b = next; b < next + batch; ++b) {
                    const RayRecord& r = rays[b];
                    const Sample& s = row[std::size_t(column[b])];
                    if (r.error == 0) {
                        double u = s.X, v = s.Y;
                        if (map) {
                            // Apodization across the window, centred on the reference ray.
                            const PupilRange& e = map[w];
                            // Maps -1 to 1 onto the window: X = 0 with limits -0.8 and 0.6 gives
                            // -0.1 before the reference coordinate comes off.
                            u = e.x_lo + (e.x_hi - e.x_lo) * (s.X + 1) / 2 - reference_ray.found_fxrf;
                            v = e.y_lo + (e.y_hi - e.y_lo) * (s.Y + 1) / 2 - reference_ray.found_fyrf;
                        }
                        store_ray(r, frame, image_index, s.gx, s.gy, amplitude, u, v);
                        ++ray_set_count;
                        if (run == Run::none) run = Run::inside;
                        else if (run == Run::broken) run = Run::gap;
                        // Grid rows are 2 * N apart, so a larger jump means at least one whole row
                        // without a passing ray.
                        if (have_last && s.gy - last_gy > 2 * N) ray_set_gap = true;
                        last_gy = s.gy;
                        have_last = true;
                    } else if (run == Run::inside || (ray_set_mirror && column[b] == 0)) {
                        // In a mirrored set column 0 lies next to the axis, so a ray lost there
                        // leaves a hole that joins its mirror image and counts as a break even
                        // when no ray of the row has passed yet.
                        run = Run::broken;
                    }
                    if (ray_set_count == ray_set_capacity) {
                        // A batch never exceeds the room, so the set can fill up only at the
                        // batch's last ray and grows between traces. The larger size is written to
                        // the preference, which alloc_ray_set reads.
                        const int grown = std::min(ray_set_capacity + kRaySetGrowth, ray_set_ray_limit);
                        if (grown > ray_set_capacity && resize_per_ray(grown)) {
                            set_pref_int_element(kPrefMaxSpdRays, grown);
                        }
                    }
                }
                next += batch;
            }
            if (run == Run::gap) ray_set_gap = true;
        }
        wavelength_ray_counts[std::size_t(w)] = ray_set_count - first;
    }
    int result = error;
    if (ray_set_count == 0) result = kMsgNoRayReachedImage;
    else if (error == 0 && ref_sphere_missed) result = kMsgSphereMissed;
    if (ray_set_apodized && std::fabs(lens.entrance_beam_radius) > 1e-40) {
        const RaySetConditions& c = conditions();
        const double ebr = lens.entrance_beam_radius;
        double F;
        if (c.apodization == 2) {
            const double nobj = (surface_table && surface_table[0].index_table)
                                    ? std::fabs(surface_table[0].index_table[0]) : 1.0;
            const double s0 = surface_table[0].thickness;
            auto tan_of = [&](double size) {
                const double u = size / nobj;
                return 1 - u * u < 1e-40 ? 1.0 : u / std::sqrt(1 - u * u);
            };
            F = 0.5 * tan_of(c.gaussian_x) * tan_of(c.gaussian_y) * s0 * s0 / (ebr * ebr);
        } else {
            // Share of the pupil weight under the Gaussian: the squared amplitude exp(-2 g)
            // integrated over the plane and divided by pi, the area of the unit pupil. Sizes of 5
            // with ebr = 10 give 0.125.
            F = 0.5 * c.gaussian_y * c.gaussian_x / (ebr * ebr);
        }
        ray_set_weight_total *= F;
    }
    return result;
}

// The order matters: the reference ray supplies the mirror test and the wavelength, the conditions
// come next, and the counts are cleared before rays are appended. Any nonzero result of the
// generation, a missed reference sphere included, leaves the set invalid.
int prepare_ray_set()
{
    if (!flag_test(kBitObjectPointSet)) {
        const int e = retrace_reference_ray();
        if (e) return e;
    }
    RaySetConditions& c = conditions();
    ray_set_mirror = ray_set_mirror_for_object_point();
    ray_set_wavelength = reference_ray.wavelength;
    ray_set_polychromatic = c.polychromatic != 0 && lens.wavelength_count >= 2;
    ray_set_divisions = c.aperture_divisions;
    if (const int e = check_aperture_divisions(ray_set_divisions)) return e;
    std::fill(wavelength_ray_counts.begin(), wavelength_ray_counts.end(), 0);
    ray_set_count = 0;
    ray_set_apodized = c.apodization != 0;
    if (ray_set_apodized) {
        if (const int e = derive_gaussian_parameters(c.gaussian_y, c.gaussian_x, c.apodization)) {
            invalidate_ray_set();
            return e;
        }
    }
    const int e = generate_ray_set();
    flag_clear(kBitRaySetAux1);
    flag_clear(kBitRaySetAux2);
    if (e) {
        flag_clear(kBitRaySetValid);
        report_ray_set_failure(e);
        return kShownMessage;
    }
    flag_set(kBitRaySetValid);
    // The evaluation runs with text output off; the former state is put back rather than output
    // simply switched on, since the caller may have had it off.
    const bool was = text_output_enabled();
    set_text_output_enabled(false);
    evaluate_ray_set();
    set_text_output_enabled(was);
    return 0;
}

// A set already marked valid is used as it stands, so a changed condition takes effect only after
// invalidate_ray_set or another clearing of the flag.
int require_ray_set()
{
    if (flag_test(kBitRaySetValid)) return 0;
    return prepare_ray_set();
}

}  // namespace vr
