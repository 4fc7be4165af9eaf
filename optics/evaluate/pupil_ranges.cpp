// The rim-ray pupil windows of RAIM Rrr: per wavelength, the rectangle of start pupil
// coordinates whose rays pass every surface with a checked aperture and the reference surface,
// found by aiming marginal rays at the rims of those surfaces.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "optics/evaluate/object_point.h"
#include "optics/evaluate/wide_angle_aiming.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

// Finds, for each wavelength, the rectangle of start pupil coordinates that the checked rims and
// the reference surface let through. For one wavelength the chief ray is found first, then the
// surfaces are walked in ray order, four marginal rays are aimed at each limiting rim, and the
// resulting boxes are intersected. The finished windows go into a table that the reference ray
// points to, and the reference ray's own found coordinates are rescaled to its window. The code
// works by changing lens-wide state for a while, so the reference surface, image surface and
// aiming mode must be put back before later steps rely on them.
PupilRange* pupil_range_table = nullptr;

namespace {

constexpr double kTiny = 1e-40;
constexpr PupilRange kNeutral{-1, 1, -1, 1, 1};

RayRecord ray_of_reference(int wavelength, int mode)
{
    // Only the field point is taken over from the reference ray. All else starts at zero, so a
    // caller must fill in the pupil coordinates before tracing.
    RayRecord r{};
    r.fbx = reference_ray.fbx;
    r.fby = reference_ray.fby;
    r.fbz = reference_ray.fbz;
    r.wavelength = wavelength;
    r.trace_mode = static_cast<std::uint8_t>(mode);
    return r;
}

// Restores a lens-wide value when it goes out of scope.
template <typename T>
class Keep {
public:
    explicit Keep(T& v) : v_(v), saved_(v) {}
    ~Keep() { v_ = saved_; }
    // Not copyable, because a second holder would write the saved value back a second time, at its
    // own scope end.
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;

private:
    T& v_;
    T saved_;
};

// Entry j: the angle, from y towards x, in which a small change of pupil y moves the ray on
// surface j, for the checked surfaces whose frame is rotated.
void fan_directions(double* angles)
{
    // The angle comes from a finite difference: two rays 1e-6 apart in pupil y are traced side by
    // side, and their offset on a surface gives atan2(dx, dy). Equal offsets in x and y give 45
    // degrees. Entries not written here keep the zero they were allocated with, which means no
    // rotation.
    compute_global_coordinates(0);
    RayRecord a = ray_of_reference(reference_ray.wavelength, kModeScratch);
    a.fxrf = reference_ray.found_fxrf;
    a.fyrf = reference_ray.found_fyrf;
    RayRecord b = a;
    b.fyrf += 1e-6;
    {
        Keep mode(lens.ray_aiming_mode);
        lens.ray_aiming_mode = kAimCentralReferenceRay;
        start_ray(a, nullptr);
        start_ray(b, nullptr);
    }
    if (a.error != 0) return;
    while (a.error == 0 && b.error == 0 && a.surface < lens.image_surface - 1) {
        trace_to_next_surface(a);
        trace_to_next_surface(b);
        // On an error the continue leads back to the loop condition, which then ends the walk.
        // Rays on different surfaces cannot be compared, so that step is passed over.
        if (a.error != 0 || b.error != 0 || a.surface != b.surface) continue;
        const int j = a.surface;
        const SurfaceRecord& s = surface_table[j];
        if (!(s.aperture_checked || j == lens.reference_surface) || !s.frame_rotated) continue;
        const double dx = b.x - a.x, dy = b.y - a.y;
        angles[j] = std::fabs(dx) > kTiny && std::fabs(dy) > kTiny ? std::atan2(dx, dy) : 0;
    }
}

// The window starts practically unlimited and shrinks with each surface. The set flags record that
// some rim really limited a side, which the huge start values alone would not tell reliably.
struct Bounds {
    double lower_x = -1e40, upper_x = 1e40, lower_y = -1e40, upper_y = 1e40;
    bool set_lx = false, set_ux = false, set_ly = false, set_uy = false;
    double reference_area = 0;
};

// The marginal rays aimed at the rim of surface j (the reference surface for the duration) and
// the sides of the window they limit.
void limit_by_surface(int j, int w, double sx0, double sy0, const double* angles,
                      const PupilRange* first, Bounds& b, int entry_reference)
{
    // Chief ray P, traced to surface j: its partials judge the marginal aims.
    RayRecord p = ray_of_reference(w, kModeAimed);
    p.fxrf = sx0;
    p.fyrf = sy0;
    p.aim_fxrf = reference_ray.aim_fxrf;
    p.aim_fyrf = reference_ray.aim_fyrf;
    {
        Keep image(lens.image_surface);
        Keep thickness(surface_table[j].thickness);
        Keep mode(lens.ray_aiming_mode);
        // With surface j as the image and no thickness behind it, trace_ray ends on j, so the
        // partials in p belong to that surface. The three values return to normal at the closing
        // brace, before the marginal rays are aimed.
        lens.image_surface = j;
        surface_table[j].thickness = 0;
        lens.ray_aiming_mode = kAimCentralReferenceRay;
        trace_ray(p);
    }
    // Left at j on return, including the early one. The caller sets the entry value again after
    // its surface walk.
    lens.reference_surface = j;
    const double theta = angles && std::fabs(angles[j]) > kTiny ? angles[j] : 0;
    // Targets are in units of the aperture radius and turn with the fan direction. At 30 degrees
    // the +y target is (0.5, 0.866) and the +x target is (0.866, -0.5).
    const double sn = std::sin(theta), cs = std::cos(theta);
    // +y, -y, +x, -x: targets and, after the first wavelength, starts from its window.
    const double targets[4][2] = {{sn, cs}, {-sn, -cs}, {cs, -sn}, {-cs, sn}};
    double starts[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    if (first) {
        // Each ray starts from the middle of the matching side of the first wavelength's window. A
        // window with x from -0.8 to 0.6 starts both y rays at x = -0.1.
        const double mx = (first->x_lo + first->x_hi) / 2, my = (first->y_lo + first->y_hi) / 2;
        const double s[4][2] = {{mx, first->y_hi}, {mx, first->y_lo}, {first->x_hi, my}, {first->x_lo, my}};
        std::memcpy(starts, s, sizeof s);
    }
    bool ok[4] = {false, false, false, false};
    double fx[4] = {0, 0, 0, 0}, fy[4] = {0, 0, 0, 0};
    const bool mirror_x = meridional_symmetry && reference_ray.fbx == 0;
    for (int k = 0; k < 4; ++k) {
        // Under meridional symmetry with no x field, the -x ray mirrors the +x ray, success or
        // failure included, so it is not aimed. This relies on k = 2 having been done before.
        if (k == 3 && mirror_x) {
            ok[3] = ok[2];
            fx[3] = -fx[2];
            fy[3] = fy[2];
            break;
        }
        RayRecord m = ray_of_reference(w, kModeAimed);
        // The target goes in through the pupil fields; after a successful aim the same fields are
        // read as the start coordinates that reach it.
        m.fxrf = targets[k][0];
        m.fyrf = targets[k][1];
        aim_ray_at_reference_surface(m, kModeAimed, starts[k][0], starts[k][1], 0, &p);
        if (m.error == 0) {
            ok[k] = true;
            fx[k] = m.fxrf;
            fy[k] = m.fyrf;
        }
    }
    // No ray reached the rim, so this surface leaves the window as it was.
    if (!ok[0] && !ok[1] && !ok[2] && !ok[3]) return;
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    // The extremes are taken over all landed rays, not per axis, since with turned targets a y ray
    // can hold the x extreme.
    for (int k = 0; k < 4; ++k) {
        if (!ok[k]) continue;
        xmin = std::fmin(xmin, fx[k]);
        xmax = std::fmax(xmax, fx[k]);
        ymin = std::fmin(ymin, fy[k]);
        ymax = std::fmax(ymax, fy[k]);
    }
    bool lim_ly = false, lim_uy = false, lim_lx = false, lim_ux = false;
    auto sides = [](bool plus, bool minus, double lo, double hi, double f_plus, double f_minus,
                    bool& lim_lo, bool& lim_hi) {
        // Two opposite rays limit both sides; a lone ray normally limits its own. If only +y
        // landed, at -0.9, while the x rays lie at 0.1, the range is -0.9 to 0.1 and the + ray
        // limits the low side.
        if (plus && minus) {
            lim_lo = lim_hi = true;
        } else if (plus) {
            // A lone + ray that lands at the low end of the points limits the low side.
            if (hi - lo > kTiny && std::fabs(lo - f_plus) < kTiny) lim_lo = true;
            else lim_hi = true;
        } else if (minus) {
            if (hi - lo > kTiny && std::fabs(hi - f_minus) < kTiny) lim_hi = true;
            else lim_lo = true;
        }
    };
    sides(ok[0], ok[1], ymin, ymax, fy[0], fy[1], lim_ly, lim_uy);
    sides(ok[2], ok[3], xmin, xmax, fx[2], fx[3], lim_lx, lim_ux);
    if (lim_lx) {
        // Windows are intersected: a lower limit of -0.8 followed by -0.6 becomes -0.6. The flag
        // is set even when the limit does not tighten.
        if (xmin > b.lower_x) b.lower_x = xmin;
        b.set_lx = true;
    }
    if (lim_ux) {
        if (xmax < b.upper_x) b.upper_x = xmax;
        b.set_ux = true;
    }
    if (lim_ly) {
        if (ymin > b.lower_y) b.lower_y = ymin;
        b.set_ly = true;
    }
    if (lim_uy) {
        if (ymax < b.upper_y) b.upper_y = ymax;
        b.set_uy = true;
    }
    // Only the real reference surface with all four rays landed supplies the area against which
    // the final window is measured.
    if (j == entry_reference && ok[0] && ok[1] && ok[2] && ok[3]) {
        const double area = std::fabs((xmax - xmin) * (ymax - ymin));
        if (area > kTiny) b.reference_area = area;
    }
}

}  // namespace

int compute_pupil_ranges()
{
    // Allocated on the first call and reused afterwards, with every entry neutral until a window
    // is found.
    if (!pupil_range_table) {
        pupil_range_table = static_cast<PupilRange*>(
            aiming_table_allocate(std::size_t(max_wavelengths > 0 ? max_wavelengths : 1), sizeof(PupilRange)));
        if (!pupil_range_table) return kMsgNoMemory;
        for (int w = 0; w < max_wavelengths; ++w) pupil_range_table[w] = kNeutral;
    }
    reference_ray.aim_ranges = pupil_range_table;
    double saved_differentials[2][8];
    // Copied back after the wavelength loop, so the traces in between leave these values
    // unchanged.
    std::memcpy(saved_differentials, differential_rays, sizeof saved_differentials);
    const int image = lens.image_surface;
    const int entry_reference = lens.reference_surface;

    double* angles = nullptr;
    bool tilted = false;
    for (int j = 1; j < image; ++j)
        if (surface_table[j].coordinates) tilted = true;
    if (image > 1 && tilted) {
        angles = static_cast<double*>(std::calloc(std::size_t(image) + 1, sizeof(double)));
        if (!angles) return kMsgNoMemory;
        fan_directions(angles);
    }

    const double found_x = reference_ray.found_fxrf, found_y = reference_ray.found_fyrf;
    bool failed = false, rescaled = false;
    const int wavelengths = lens.wavelength_count < max_wavelengths ? lens.wavelength_count : max_wavelengths;
    for (int w = 0; w < wavelengths && !failed; ++w) {
        lens.reference_surface = entry_reference;
        Bounds b;
        double sx, sy;
        // The reference wavelength already has its chief ray. For another one, a copy is aimed at
        // the same target, starting from the coordinates found for the reference.
        if (w == reference_ray.wavelength) {
            sx = reference_ray.found_fxrf;
            sy = reference_ray.found_fyrf;
        } else {
            RayRecord copy = reference_ray;
            copy.wavelength = w;
            copy.fxrf = reference_ray.aim_fxrf;
            copy.fyrf = reference_ray.aim_fyrf;
            copy.trace_mode = kModeAimed;
            {
                Keep mode(lens.ray_aiming_mode);
                lens.ray_aiming_mode = kAimCentralReferenceRay;
                aim_ray_at_reference_surface(copy, kModeAimed, reference_ray.found_fxrf,
                                             reference_ray.found_fyrf, 0, nullptr);
            }
            sx = copy.fxrf;
            sy = copy.fyrf;
        }
        if (image <= 1) {
            failed = true;
            pupil_range_table[w] = kNeutral;
            break;
        }
        // Entry 0 is complete by the time w reaches 1, because a failure there ends the loop.
        const PupilRange* first = w >= 1 ? &pupil_range_table[0] : nullptr;
        // The surfaces a ray visits, following the skip links.
        int s = 0;
        for (;;) {
            const int skip = surface_table[s].skip_to_surface;
            // Only forward links count: from surface 2 a link to 5 goes to 5, while a link of 0 or
            // 1 goes to 3.
            s = skip != 0 && skip > s ? skip : s + 1;
            if (s >= image) break;
            if (surface_table[s].aperture_checked || s == entry_reference)
                limit_by_surface(s, w, sx, sy, angles, first, b, entry_reference);
        }
        lens.reference_surface = entry_reference;
        // One side without any limit makes the whole calculation fail, not just this wavelength.
        if (!(b.set_lx && b.set_ux && b.set_ly && b.set_uy)) {
            failed = true;
            pupil_range_table[w] = kNeutral;
            break;
        }
        if (b.lower_x > b.upper_x) std::swap(b.lower_x, b.upper_x);
        if (b.lower_y > b.upper_y) std::swap(b.lower_y, b.upper_y);
        PupilRange& e = pupil_range_table[w];
        e = PupilRange{b.lower_x, b.upper_x, b.lower_y, b.upper_y, 1};
        if (w == reference_ray.wavelength) {
            // Maps the found coordinate from the full pupil to -1..1 across the window: with y
            // from -0.5 to 1, a found 0.25 becomes 0. A window without extent would divide by
            // zero, so the coordinate then stays.
            if (e.y_hi - e.y_lo > kTiny)
                reference_ray.found_fyrf = 2 * (reference_ray.found_fyrf - e.y_lo) / (e.y_hi - e.y_lo) - 1;
            if (e.x_hi - e.x_lo > kTiny)
                reference_ray.found_fxrf = 2 * (reference_ray.found_fxrf - e.x_lo) / (e.x_hi - e.x_lo) - 1;
            rescaled = true;
        }
        if (b.reference_area > 0) {
            // A window of 1.6 by 1.2 against a reference area of 3.2 gives 0.6; larger ratios are
            // capped at 1.
            const double f = std::fabs((e.x_hi - e.x_lo) * (e.y_hi - e.y_lo)) / b.reference_area;
            e.area_fraction = f > 1 ? 1 : f;
        }
    }
    std::memcpy(differential_rays, saved_differentials, sizeof saved_differentials);
    lens.reference_surface = entry_reference;
    std::free(angles);
    if (!failed) return 0;
    // After a failure every wavelength goes back to the full pupil, including those already
    // solved, so that no mixture of windows remains.
    for (int w = 0; w < wavelengths; ++w) {
        PupilRange& e = pupil_range_table[w];
        e.x_lo = -1, e.x_hi = 1, e.y_lo = -1, e.y_hi = 1;
    }
    // The rescaled coordinates only fit the discarded window, so the full-pupil values return with
    // the -1..1 range.
    if (rescaled) {
        reference_ray.found_fxrf = found_x;
        reference_ray.found_fyrf = found_y;
    }
    return kMsgPupilRangesFailed;
}

}  // namespace vr
