/*
 * Brings the whole lens up to date after a change: lens_setup settles variables, coordinates and
 * glasses, then traces a paraxial axial and chief ray from the object to the image. The first pass
 * changes the lens as it goes, since each surface's curvature solve needs the rays arriving there
 * and its thickness solve needs the rays leaving. Run carries the start slopes, the current index
 * and the gradient state from surface to surface, while Rays carries heights and slopes. The field
 * and aperture conversions may then scale the start values, and a second pass without solves
 * refreshes the stored rays and apertures. The order matters throughout, because later steps read
 * the curvatures, vertex positions and flags left by earlier ones.
 */
#include "optics/lens/lens_setup.h"

#include <algorithm>
#include <cmath>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "optics/lens/coefficient_prep.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/grin_paraxial.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_variables.h"
#include "optics/lens/pickups.h"

namespace vr {

double exit_pupil_distance = 0;
double exit_pupil_radius = 0;
// The heights and slopes hold the rays at the image once a trace has ended, and
// convert_specifications and the exit pupil are worked out from them. The ratio and the two
// incidences are overwritten at each traced surface, so afterwards they belong to the last one.
double setup_axial_height = 0;
double setup_axial_slope = 0;
double setup_chief_height = 0;
double setup_chief_slope = 0;
double setup_index_ratio = 1;
double setup_axial_incidence = 0;
double setup_chief_incidence = 0;
// Flips between 0 and 1 at each reflection of the current trace; both passes reset it, so a second
// pass does not undo the first.
std::int32_t setup_reflection_parity = 0;

namespace {

// Used while the service table gives no cells. The accessors look at the table on each call, so
// filling in a pointer later switches cells without copying the old value.
double epr_cell = 0;
unsigned char fast_cell = 0, aiming_cell = 0;
double& entrance_pupil_radius_ref()
{
    return lens_services.entrance_pupil_radius ? *lens_services.entrance_pupil_radius : epr_cell;
}
unsigned char& fast_trace_ref()
{
    return lens_services.fast_trace_enabled ? *lens_services.fast_trace_enabled : fast_cell;
}
unsigned char& aiming_valid_ref()
{
    return lens_services.aiming_valid ? *lens_services.aiming_valid : aiming_cell;
}

// Far below the rounding step of ordinary lens sizes: 5 + 1e-40 is still 5. As an added term it
// only keeps an exact zero from staying zero, and as a limit it is nearly a test for zero.
constexpr double kTiny = 1e-40;
// A pickup whose source is not a surface of the lens is dropped with this message.
constexpr int kMsgBadPickupSource = -662;

// The four rays of the set-up trace: axial and chief, meridional and x-section.
struct Rays {
    double y, u, yb, ub;      // y-z section
    double xy, xu, xyb, xub;  // x-z section
};

// What a gradient-index transfer leaves for the next plain space.
struct GrinState {
    int state = 0;  // 0 homogeneous, 1 radial, 2 axial
    GrinParaxialMedium y, x;  // radial: the media of the two sections
    double a = 0, b = 0, t = 0;  // axial
};

// The working state of one setup. u0 and w0 are the axial and chief slopes in object space and T
// is the object distance; the stop shift and the conversions change the slopes between the passes.
struct Run {
    double u0 = 0, w0 = 0, T = 0;
    bool telecentric = false;
    // Highest surface whose computed aperture the second pass works out again, apart from the
    // image surface, which is renewed anyway.
    int second_pass_limit = 0;
    double n = 1;  // index of the medium the rays are in
    GrinState grin;
    int pending = 0;  // a special-data failure of the surface, shown after its thickness step
};

// Element 0 belongs to the first wavelength, the only one this setup traces. A surface without a
// table counts as index 1.
double index_of(int s)
{
    const double* t = surface_table[s].index_table;
    return t ? t[0] : 1.0;
}

bool in_nss_group(const SurfaceRecord& r)
{
    return r.group_kind == kGroupNonSequential;
}
// Position 1 opens a group, 3 closes it and 2 lies between; the rays are carried from the opening
// surface straight to the closing one.
bool nss_member(const SurfaceRecord& r)
{
    return in_nss_group(r) && r.group_position == 2;
}

// A group without a closing surface ends at the image surface, so the search stays inside the
// lens.
int group_end(int first)
{
    int s = first;
    while (s < lens.image_surface && surface_table[s].group_position != 3) ++s;
    return s;
}

// Solves that depend on the rays run in configuration 1, and in others only with cslv set;
// otherwise the stored curvature or thickness is left alone. Pickups do not ask this.
bool ray_solves_run()
{
    return lens.current_configuration == 1 || lens.cslv;
}
// Kinds 2, 3 and 4 fix the image-side slope, numerical aperture or f-number. The axial ray is then
// only provisional in the first pass and is scaled afterwards by convert_specifications.
bool image_space_aperture()
{
    return lens.aperture_spec_kind >= 2 && lens.aperture_spec_kind <= 4;
}

// Flags are only ever cleared here. lens_setup sets both to 1 before the scan, so one feature that
// breaks a symmetry decides for the whole lens.
void set_symmetry(bool meridional, bool rotational)
{
    if (!meridional) meridional_symmetry = 0;
    if (!rotational) rotational_symmetry = 0;
}

// Shape code from the curvature, conic and the special records, with the records' working
// tables prepared. with_flags: the symmetry and fast-path flags follow; diffractive: the
// diffractive record is picked up and prepared too; plain_shape: the curvature and conic part
// runs (a call made during a running setup repeats only the record part).
void classify_shape(int s, bool with_flags, Run& run, bool diffractive = true, bool plain_shape = true)
{
    SurfaceRecord& r = surface_table[s];
    if (plain_shape) {
        // Later tests override earlier ones, and the record blocks below override all three. A
        // conic constant gives the conic code even on a flat surface.
        r.shape_code = kShapePlane;
        if (std::fabs(r.curvature) > kTiny) r.shape_code = kShapeSphere;
        if (r.conic != 0.0) r.shape_code = kShapeConic;
    }
    if (diffractive && r.diffractive && s > 0) {
        const int source = r.diffractive->pickup_surface;
        // The copy comes before the coefficients are prepared, so that they are made from the
        // source's data. Only the first failure is kept in run.pending; later ones do not replace
        // it.
        if (source >= 1) {
            const int e = pickup_diffractive_record(source, s, source);
            if (e != 0 && run.pending == 0) run.pending = e;
        }
    }
    if (diffractive && r.diffractive && s > 0) {
        const int k = r.diffractive->kind;
        if (with_flags && (k == 1 || k == 3 || k == 5 || k == 6)) set_symmetry(false, false);
        // Kinds 4 and 5 are prepared on each call, the other kinds only when the record is marked
        // as changed.
        if (r.diffractive->changed || k == 4 || k == 5) prepare_doe_coefficients(s);
        if (with_flags) fast_trace_ref() = 0;
    }
    if (AsphereRecord* a = r.asphere) {
        const int k = a->kind;
        if (with_flags && (k == 2 || k == 10 || k == 12 || k == 101)) set_symmetry(false, false);
        if (a->changed || k == kAsphereZSR || k == kAsphereZSX) prepare_asphere_coefficients(*a, s);
        if (k == 6 || k == 7 || k == 8 || k == 101) {
            r.shape_code = kShapeToroidalAsphere;
            // The toric kind must be zero here, or the toric test at the end would replace the
            // toroidal asphere code. The first pass recognises this shape by its code when it
            // picks the x curvature.
            r.toric_kind = 0;
            if (with_flags && k != 7) rotational_symmetry = 0;
        } else {
            r.shape_code = kShapeAsphere;
            if (k == kAsphereTRX) r.toric_kind = 2;
            if (k == kAsphereTRY) r.toric_kind = 1;
        }
        if (with_flags) fast_trace_ref() = 0;
    }
    if (SplineRecord* sp = r.spline) {
        // A result of 1 leaves the shape as it was without a message; other non-zero results are
        // kept as the surface's failure.
        const int check = check_spline_knots(*sp);
        if (check == 0) {
            int e = 0;
            // The first knot's curvature follows the surface's own, so a curvature just changed by
            // a solve or a pickup forces the profile to be prepared again even when the record is
            // not marked as changed.
            if (sp->point_count > 0 && (sp->changed || std::fabs(sp->knot_curvatures[0] - r.curvature) > kTiny)) {
                sp->knot_curvatures[0] = r.curvature;
                e = prepare_spline_profile(*sp);
                if (e == 0) {
                    r.curvature_x = 0;
                    r.toric_kind = 0;
                }
            }
            if (e == 0) r.shape_code = kShapeSpline;
            else if (run.pending == 0) run.pending = e;
        } else if (check != 1 && run.pending == 0) {
            run.pending = check;
        }
        if (with_flags) fast_trace_ref() = 0;
    }
    // Comes last, so a toric kind wins over an asphere or spline code set above. Kind 1 is a
    // cylinder when curvature_x is zero and kind 2 when curvature is zero.
    if (r.toric_kind != 0) {
        const bool cylinder = (r.toric_kind == 1 && r.curvature_x == 0.0) || (r.toric_kind == 2 && r.curvature == 0.0);
        r.shape_code = cylinder ? kShapeCylinder : kShapeToric;
        if (with_flags) {
            fast_trace_ref() = 0;
            rotational_symmetry = 0;
        }
    }
}

// Must follow classify_shape in the trace only in the sense that both add to the same lens-wide
// flags; it looks at features that do not alter the shape code.
void feature_scan(int s)
{
    SurfaceRecord& r = surface_table[s];
    for (int i = 0; r.special_apertures && i < r.special_aperture_count; ++i) {
        SpecialApertureEntry& e = r.special_apertures[i];
        // The entry is refreshed from its source before its values are tested, so the symmetry and
        // orientation belong to the copied data.
        if (e.pickup_surface >= 1 && e.pickup_letter != ' ') pickup_special_aperture(s, i);
        const double* v = e.values;
        if (e.type == 4) {
            set_symmetry(false, false);
        } else if (e.type == 3) {
            if (v[5] != 0.0 || std::fabs(v[4] + v[6]) > kTiny) meridional_symmetry = 0;
            rotational_symmetry = 0;
        } else if (std::fabs(v[4] + v[5]) > kTiny || v[8] != 0.0) {
            // Opposite limits keep the symmetry: -3 and 3 add up to 0, while -3 and 5 leave 2 and
            // clear both flags.
            set_symmetry(false, false);
        }
        // The sign of the cross product of two triangle edges gives the turning sense of the
        // corners. Corners (0,0), (1,0), (0,1) give 1 * 1 - 0 * 0 = 1, so orientation 1; with the
        // last two exchanged it is -1, so 0.
        if (e.type == 3 || e.type == 4)
            e.orientation = (v[6] - v[4]) * (v[1] - v[0]) - (v[5] - v[4]) * (v[2] - v[0]) > 0 ? 1 : 0;
        else
            e.orientation = 0;
    }
    if (HologramRecord* h = r.hologram) {
        // A construction point off the axis in x breaks both symmetries; one off the axis in y
        // leaves the y-z plane a mirror plane and breaks only the rotational one.
        if (std::fabs(h->point1_x) > kTiny || std::fabs(h->point2_x) > kTiny) set_symmetry(false, false);
        if (std::fabs(h->point1_y) > kTiny || std::fabs(h->point2_y) > kTiny) rotational_symmetry = 0;
    }
    if (r.grin) {
        if (r.grin->kind == 7 || r.grin->kind == 12) set_symmetry(false, false);
        if (r.grin->kind == 3) rotational_symmetry = 0;
    }
    if (r.grating_spacing != 0.0) rotational_symmetry = 0;
    if (r.hologram || r.grin || r.perfect_lens || r.diffraction_order != 0 || r.fresnel || r.rod || in_nss_group(r))
        fast_trace_ref() = 0;
}

// Undoes a refused solve: the value it had, no solve any more, the message with the surface.
void refuse_curvature(SurfaceRecord& r, int s, double old, int message)
{
    // The solve is removed for good, not just skipped, so the next setup treats the curvature as
    // given and does not show the message again.
    show_offered_message(message, s);
    r.curvature = old;
    r.curvature_solve_value = 0;
    r.curvature_pickup_surface = 0;
    r.curvature_solve_kind = kCurvatureGiven;
}
void refuse_thickness(SurfaceRecord& r, int s, double old, int message)
{
    // Both solve values and both source surfaces are cleared, since some thickness kinds use a
    // pair.
    show_offered_message(message, s);
    r.thickness = old;
    r.thickness_solve_value = r.thickness_solve_value2 = 0;
    r.thickness_pickup_surface = r.thickness_pickup_surface2 = 0;
    r.thickness_solve_kind = kThicknessGiven;
}

// Guards table indexes that come from lens data, for pickups as well as for link surfaces and
// optimization variables. Surface 0 is allowed.
int valid_source(int t)
{
    return t >= 0 && t <= lens.image_surface;
}

// Ahead of the stop the chief ray has not yet been shifted to pass through the stop's centre, so a
// solve on it would aim at a ray that is about to change. A telecentric run has no such shift.
bool before_stop(int s, const Run& run)
{
    return s < lens.aperture_stop_surface && !run.telecentric;
}

// Settles the curvature from the rays arriving at s, before they are refracted there. Kinds 3, 8
// and 10 use the axial ray, kinds 4, 9 and 11 the chief ray; rr is the index before the surface
// divided by the index after it.
void solve_curvature(int s, const Rays& p, double rr, const Run& run)
{
    SurfaceRecord& r = surface_table[s];
    const int kind = r.curvature_solve_kind;
    const double old = r.curvature, v = r.curvature_solve_value;
    if (kind == kCurvaturePickup || kind == kCurvaturePickupReversed) {
        // Pickups follow their source in every configuration.
        const int source = r.curvature_pickup_surface;
        if (!valid_source(source) || source == s) return refuse_curvature(r, s, old, kMsgBadPickupSource);
        if (const int e = pickup_curvature_data(source, s)) return refuse_curvature(r, s, old, e);
        return;
    }
    if (kind < 3 || kind == 5 || kind == 6 || kind == 7 || kind > 11 || !ray_solves_run()) return;
    const bool chief = kind == 4 || kind == 9 || kind == 11;
    // The axial ray will be scaled after the trace to meet the image-side aperture, so a curvature
    // fitted to it now would no longer give the requested value.
    if (!chief && image_space_aperture()) return refuse_curvature(r, s, old, kMsgAxialCurvatureImageAperture);
    const double h = chief ? p.yb : p.y, sl = chief ? p.ub : p.u;
    // Zero when the ray meets the vertex and, for the slope kinds, also when rr is 1, because a
    // surface between equal indexes cannot bend the ray.
    const double denominator = (kind == 8 || kind == 9) ? h : (rr - 1) * h;
    if (denominator == 0.0) return refuse_curvature(r, s, old, kMsgCurvatureSolveZero);
    if (chief && before_stop(s, run)) return refuse_curvature(r, s, old, kMsgChiefSolveBeforeStop);
    // With the field given as an image height the chief ray is scaled after the trace, just as the
    // axial ray is above.
    if (chief && lens.field_kind == 2) return refuse_curvature(r, s, old, kMsgChiefCurvatureImageField);
    switch (kind) {
    // Inverts u' = rr * u + (rr - 1) * h * c for a wanted slope v. From index 1 to 1.5 rr is
    // 0.6667; with u = 0, h = 10 and v = -0.1 the curvature is 0.03.
    case 3: case 4: r.curvature = (v - rr * sl) / denominator; break;
    // Makes the incidence h * c + u equal to v: for v = 0, u = -0.1 and h = 10 the curvature is
    // 0.01 and the ray meets the surface at right angles.
    case 8: case 9: r.curvature = (v - sl) / denominator; break;
    // Makes the outgoing slope sl / rr. With rr = 0.6667, sl = 0.1 and h = 10 the curvature is
    // -0.025 and the slope after refraction is 0.15.
    default: r.curvature = (1 / rr - rr) * sl / denominator; break;
    }
}

double sag_or_fallback(int s, double h)
{
    double z = 0;
    const double c = surface_table[s].curvature;
    const bool outside = !lens_services.surface_sag || lens_services.surface_sag(s, 0.0, h, &z) != 0;
    if (!outside) return z;
    // Stands in when no sag can be had. For curvature 0.1 and height 12 the radius 10 is returned,
    // the depth of the sphere at its equator; a flat surface gives 0.
    return (std::fabs(c) > kTiny && 1 / c <= h) ? 1 / c : 0.0;
}

// Settles the space after s from the rays leaving it, so it must run after refraction and before
// advance, which places the next vertex with this thickness.
void solve_thickness(int s, const Rays& p, Run& run)
{
    SurfaceRecord& r = surface_table[s];
    const int kind = r.thickness_solve_kind;
    const double old = r.thickness, v = r.thickness_solve_value;
    const int s1 = r.thickness_pickup_surface, s2 = r.thickness_pickup_surface2;
    switch (kind) {
    case 1: case 2:
        if (!valid_source(s1)) return refuse_thickness(r, s, old, kMsgBadPickupSource);
        // Kind 1 adds the value to the source's thickness, kind 2 takes the source away from it:
        // with a source of 4 and v = 10 they give 14 and 6.
        r.thickness = kind == 1 ? surface_table[s1].thickness + v : v - surface_table[s1].thickness;
        return;
    case 3: case 4: {
        if (!valid_source(s1) || !valid_source(s2)) return refuse_thickness(r, s, old, kMsgBadPickupSource);
        // Vertices are placed as the trace moves on, so a source beyond s contributes the position
        // it had before this trace reached it. With positions 0 and 12 and v = 20, kind 3 gives 32
        // and kind 4 gives 8.
        const double d = surface_table[s2].vertex_z - surface_table[s1].vertex_z;
        r.thickness = kind == 3 ? v + d : v - d;
        return;
    }
    default: break;
    }
    if (!(kind == 5 || kind == 6 || kind == 9) || !ray_solves_run()) return;
    // In the last space the height solves are allowed even when the ray will be scaled later; a
    // target height of zero stays zero under any scaling.
    const bool last = s >= lens.image_surface - 1;
    if (kind == 5 || kind == 6) {
        const bool chief = kind == 6;
        if (!chief && image_space_aperture() && !last) return refuse_thickness(r, s, old, kMsgAxialHeightImageAperture);
        const double slope = chief ? p.ub : p.u;
        if (slope == 0.0) return refuse_thickness(r, s, old, kMsgThicknessSolveZero);
        if (chief && before_stop(s, run)) return refuse_thickness(r, s, old, kMsgChiefSolveBeforeStop);
        if (chief && lens.field_kind == 2 && !last) return refuse_thickness(r, s, old, kMsgChiefHeightImageField);
        // A ray at height 10 with slope -0.1 reaches the target height 0 after 100.
        r.thickness = (v - (chief ? p.yb : p.y)) / slope;
        return;
    }
    // Edge thickness.
    const double h = v >= kTiny ? v : r.aperture_radius;
    // The height h is the solve value when that is positive, otherwise the surface's own aperture
    // radius.
    const double z1 = sag_or_fallback(s, h);
    if (s + 1 > max_surfaces) return refuse_thickness(r, s, old, kMsgEdgeNextSolved);
    SurfaceRecord& next = surface_table[s + 1];
    // A ray solve on the next curvature needs the rays that arrive through this very thickness,
    // while the edge solve needs that curvature first; the circle is broken by refusing the
    // thickness solve.
    const int nk = next.curvature_solve_kind;
    if (nk == 3 || nk == 4 || nk == 8 || nk == 9 || nk == 10 || nk == 11 || nk == 13 || nk == 14)
        return refuse_thickness(r, s, old, kMsgEdgeNextSolved);
    // The computed aperture is not final yet in these cases: the stop shift or the later scaling
    // still changes the ray heights it is built from.
    if (r.aperture_kind == kApertureComputed && std::fabs(v) < kTiny &&
        (before_stop(s, run) || lens.field_kind == 2 || image_space_aperture()))
        return refuse_thickness(r, s, old, kMsgEdgeApertureOpen);
    // The next surface is brought up to date ahead of its turn: its pickup and its shape.
    if (next.curvature_solve_kind == kCurvaturePickup || next.curvature_solve_kind == kCurvaturePickupReversed) {
        // A bad source is passed over here, because solve_curvature refuses it with its own
        // message when the trace gets to that surface.
        const int e = valid_source(next.curvature_pickup_surface) ? pickup_curvature_data(next.curvature_pickup_surface, s + 1) : 0;
        if (e != 0 && run.pending == 0) run.pending = e;
    }
    // Only the shape is wanted for the sag, so the flags and the diffractive record wait for the
    // surface's own turn.
    classify_shape(s + 1, false, run, false);
    const double z2 = sag_or_fallback(s + 1, h);
    // The edge is the thickness plus z2 minus z1, solved here for the thickness. Sags of 2 and -1
    // with a wanted edge of 1 give 4, and 4 - 1 - 2 is 1 again.
    r.thickness = z1 - z2 + (std::fabs(r.thickness_solve_value2) > kTiny ? r.thickness_solve_value2 : 0.0);
}

// Sign of the diffractive and hologram powers: 1/n', reversed once per reflection so far.
double power_sign(int f)
{
    int reflections = 0;
    for (int s = 1; s <= f && s <= lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        if (r.medium_kind == kMediumMirror) ++reflections;
        // Jumps to the group's closing surface and the loop steps past it, so mirrors behind the
        // group's first surface do not count.
        if (r.group_kind == kGroupNonSequential && r.group_position == 1) s = group_end(s);
    }
    const double n = index_of(f);
    const double sign = 1.0 / (n != 0.0 ? n : 1.0);
    return reflections % 2 ? -sign : sign;
}

// Changes the slopes only and leaves the heights alone. A perfect lens is handled first, then
// surfaces with added diffractive or hologram power, then plain refraction and reflection.
void refract(int f, Rays& p, double rr, double c, double cx)
{
    const SurfaceRecord& r = surface_table[f];
    const double wavelength = lens.wavelength_table ? lens.wavelength_table[0].wavelength : 0.58756;
    if (r.perfect_lens) {
        // A focal length of zero stands for no power and so avoids a division by zero.
        const double P = std::fabs(r.perfect_lens->focal_length) < kTiny ? 0.0 : 1.0 / r.perfect_lens->focal_length;
        p.u -= P * p.y;
        p.ub -= P * p.yb;
        p.xu -= P * p.xy;
        p.xub -= P * p.xyb;
        return;
    }
    double D = 0;
    bool powered = false;
    if (r.diffractive && (r.diffractive->kind == 0 || r.diffractive->kind == 4) && r.diffractive->count >= 2) {
        const double dwv = r.diffractive->design_wavelength != 0.0 ? r.diffractive->design_wavelength : wavelength;
        // With order 1, coefficient -0.005, the design wavelength in use and index 1 after the
        // surface, D is 0.01, which lowers the slope of a ray at height 10 by 0.1.
        D = r.diffraction_order * r.diffractive->work_coefficients[1] * wavelength * -2.0 / dwv * power_sign(f);
        powered = true;
    } else if (r.hologram) {
        const HologramRecord& h = *r.hologram;
        auto point = [](double z, std::uint8_t is_virtual) {
            // A construction point at distance zero is read as having no vergence, like one
            // infinitely far away.
            const double p = std::fabs(z) < kTiny ? 0.0 : 1.0 / std::fabs(z);
            return is_virtual ? p : -p;
        };
        const double hw = h.construction_wavelength != 0.0 ? h.construction_wavelength : wavelength;
        D = (point(h.point1_z, h.point1_virtual) - point(h.point2_z, h.point2_virtual)) * h.construction_order *
            wavelength / hw * power_sign(f);
        powered = true;
    }
    if (powered) {
        // Without D this is the same as the plain form below; the added power acts equally in both
        // sections while the surface's curvature may differ between them.
        const double P = (1 - rr) * c + D, Px = (1 - rr) * cx + D;
        p.u = rr * p.u - P * p.y;
        p.ub = rr * p.ub - P * p.yb;
        p.xu = rr * p.xu - Px * p.xy;
        p.xub = rr * p.xub - Px * p.xyb;
        return;
    }
    // The bracket is the incidence. With rr = 0.6667, c = 0.02, y = 10 and u = 0 the slope becomes
    // -0.0667; a mirror, with rr = -1, gives -u - 2 * y * c.
    p.u += (rr - 1) * (p.y * c + p.u);
    p.ub += (rr - 1) * (p.yb * c + p.ub);
    p.xu += (rr - 1) * (p.xy * cx + p.xu);
    p.xub += (rr - 1) * (p.xyb * cx + p.xub);
}

// The gradient index of the set-up trace, at the first wavelength.
int setup_grin_index(int surface, int, double z, double* index)
{
    // Returns a non-zero result without the service, the same sign of failure that the service
    // itself gives.
    return lens_services.grin_index_at ? lens_services.grin_index_at(surface, z, index) : -1;
}

void transfer_rays(Rays& p, const GrinParaxialMedium& y, const GrinParaxialMedium& x, double t)
{
    // Each section has its own medium because a gradient may act differently in y and x; both rays
    // of a section share it.
    grin_paraxial_transfer(y, t, p.y, p.u);
    grin_paraxial_transfer(y, t, p.yb, p.ub);
    grin_paraxial_transfer(x, t, p.xy, p.xu);
    grin_paraxial_transfer(x, t, p.xyb, p.xub);
}

// Transfer through the medium after f over distance t; true when it ended in a gradient
// medium whose end index is now run.n.
bool transfer(int f, double t, Rays& p, Run& run)
{
    const double n0 = index_of(f);
    GrinParaxialMedium y = grin_paraxial_medium(f, 0, false, n0, t, setup_grin_index);
    GrinParaxialMedium x = grin_paraxial_medium(f, 0, true, n0, t, setup_grin_index);
    // Behind a mirror inside a gradient medium the medium goes on.
    bool continued_axial = false;
    // refract_and_store clears the gradient state unless the surface reflected, so a state still
    // set here means the rays turned back into the medium they came through.
    if (y.kind == kGrinNoRecord && run.grin.state == 1) {
        y = run.grin.y;
        x = run.grin.x;
    } else if (y.kind == kGrinNoRecord && run.grin.state == 2) {
        y = x = grin_axial_medium(run.n, run.grin.a, run.grin.b, t);
        continued_axial = true;
    }
    transfer_rays(p, y, x, t);
    if (y.kind == kGrinRadial || x.kind == kGrinRadial) {
        run.grin.state = 1;
        run.grin.y = y;
        run.grin.x = x;
    } else if (y.kind == kGrinAxial) {
        run.grin.state = 2;
        run.grin.a = y.a;
        run.grin.b = y.b;
        run.grin.t = t;
        // The index changes along the axis, so the next ratio must start from the value at the far
        // end. Returning true keeps advance from replacing it with the table value.
        run.n = y.end_index;
        return true;
    }
    return continued_axial;
}

// Not a plain query: it flips the reflection parity and moves the axial gradient on, so it must be
// called once per traced surface.
double index_ratio(int f, Run& run)
{
    const SurfaceRecord& r = surface_table[f];
    double rr;
    if (nss_member(r)) {
        // Surfaces inside a non-sequential group do not bend the paraxial rays.
        rr = 1;
    } else if (r.medium_kind == kMediumMirror || r.total_internal_reflection) {
        rr = -1;
        setup_reflection_parity ^= 1;
        // Moves the linear term to where the last transfer ended, the slope at z = t of n + a * z
        // + b * z^2. With a = 0.01, b = 0.001 and t = 5 it becomes 0.02.
        if (run.grin.state == 2) run.grin.a += 2 * run.grin.b * run.grin.t;
    } else if (f == lens.image_surface) {
        rr = 1;
    } else {
        double n1 = index_of(f);
        // For these two gradient kinds the index at the vertex is asked for; when the service
        // fails, the table value stays in use.
        if (r.grin && (r.grin->kind == 11 || r.grin->kind == 13) && lens_services.grin_index_at) {
            double at = 0;
            if (lens_services.grin_index_at(f, 0.0, &at) == 0) n1 = at;
        }
        // From air into index 1.5 this gives 0.6667. run.n is used rather than the previous
        // surface's table, since a gradient may have ended at another index.
        rr = run.n / n1;
    }
    setup_index_ratio = rr;
    return rr;
}

// The next surface a transfer from f reaches (skip chains followed), or -1 for none.
int transfer_target(int f)
{
    const SurfaceRecord& r = surface_table[f];
    if (in_nss_group(r) && r.group_position == 1) return group_end(f);
    int v = f + 1;
    for (int guard = 0; guard <= max_surfaces && v <= lens.image_surface; ++guard) {
        // Links are followed only forwards and inside the lens, so a chain from 4 to 7 to 9 lands
        // on 9 and a backward link ends the search.
        const int k = surface_table[v].skip_to_surface;
        if (k <= v || k > lens.image_surface) break;
        v = k;
    }
    return v;
}

void place_vertex(int f, int v)
{
    // Surfaces passed over take the position of the one the rays left, so they do not keep stale
    // positions.
    for (int s = f + 1; s < v; ++s) surface_table[s].vertex_z = surface_table[f].vertex_z;
    SurfaceRecord& rf = surface_table[f];
    SurfaceRecord& rv = surface_table[v];
    const double dz = rv.coordinates ? rv.coordinates->decenter_z : 0.0;
    // A global link fixes the position from the linked surface and the thickness before it plays
    // no part. The thickness is zeroed only in configuration 1 and when the following surface is
    // not skipped.
    if (rv.global_link && valid_source(rv.global_link->link_surface)) {
        rv.vertex_z = surface_table[rv.global_link->link_surface].vertex_z + dz;
        if (surface_table[f + 1].skip_to_surface == 0 && lens.current_configuration == 1) rf.thickness = 0;
        return;
    }
    if (rf.return_link) {
        int x = rf.return_link->link_surface;
        // A return to the surface itself that also has a global link is measured from the globally
        // linked surface. The thickness then counts from there: a vertex at 10 with thickness 5
        // gives 15.
        if (x == f && rf.global_link) x = rf.global_link->link_surface;
        if (valid_source(x)) {
            rv.vertex_z = surface_table[x].vertex_z + rf.thickness + dz;
            return;
        }
    }
    rv.vertex_z = rf.vertex_z + rf.thickness + dz;
}

// Both passes start here, so scaled or shifted start values reach the stored rays of surfaces 0
// and 1 too; the x section is left to the caller.
void store_start(Rays& p, const Run& run)
{
    SurfaceRecord& s0 = surface_table[0];
    s0.paraxial_axial_height = 0;
    s0.paraxial_axial_slope = run.u0;
    s0.paraxial_chief_height = lens.object_height;
    s0.paraxial_chief_slope = run.w0;
    p.y = lens.start_axial_height;
    p.u = run.u0;
    p.yb = lens.start_chief_height;
    p.ub = run.w0;
    surface_table[1].paraxial_axial_height = p.y;
    surface_table[1].paraxial_chief_height = p.yb;
}

void computed_aperture(int f, const Rays& p, bool convert_groups)
{
    SurfaceRecord& r = surface_table[f];
    // Rays are not followed inside a group, so a computed aperture there could not be kept up. It
    // becomes a given one with its present radius, and only the first pass does this.
    if (r.aperture_kind == kApertureComputed && convert_groups &&
        (nss_member(r) || (in_nss_group(r) && r.group_position == 3))) {
        r.aperture_kind = kApertureGiven;
    } else if (r.aperture_kind == kApertureComputed) {
        // Takes the edge of the beam from the outermost field point: heights of 3 and 10 give 13.
        r.aperture_radius = std::fabs(p.yb) + std::fabs(p.y) + kTiny;
    } else if (r.aperture_kind == kAperturePickup && valid_source(r.aperture_pickup_surface)) {
        r.aperture_radius = surface_table[r.aperture_pickup_surface].aperture_radius;
    }
}

void clamp_aperture(int f)
{
    SurfaceRecord& r = surface_table[f];
    // A sphere has no points beyond its own radius: with curvature 0.1 a computed aperture of 12
    // is cut to 10. It runs after the curvature solve because that may have made the surface
    // steeper.
    if (r.aperture_kind == kApertureComputed && std::fabs(r.curvature * r.aperture_radius) >= 1)
        r.aperture_radius = std::fabs(1 / r.curvature) - kTiny;
}

void refract_and_store(int f, Rays& p, double rr, double c, double cx, Run& run)
{
    refract(f, p, rr, c, cx);
    if (rr != -1) run.grin.state = 0;  // a reflection stays in the same medium
    // The slopes stored for a surface are those after it, whereas the heights stored by advance
    // are those on arrival.
    surface_table[f].paraxial_axial_slope = p.u;
    surface_table[f].paraxial_chief_slope = p.ub;
}

// Moves the rays from f to the next surface they reach (vertex positions, transfer, stored
// heights, the index they are in) and returns that surface.
int advance(int f, Rays& p, Run& run)
{
    const SurfaceRecord& rs = surface_table[f];
    // A surface inside a group hands the rays on without a transfer, a new vertex or a change of
    // index.
    if (nss_member(rs)) return f + 1;
    const int v = transfer_target(f);
    place_vertex(f, v);
    // The distance comes from the vertices, not from the thickness, so global links, returns and z
    // decenters are included.
    double t = surface_table[v].vertex_z - rs.vertex_z;
    // The image surface's own thickness is a focus shift: 100 to the vertex and -0.05 on the image
    // give a transfer of 99.95.
    if (v == lens.image_surface && f == lens.image_surface - 1) t += surface_table[v].thickness;
    const bool graded = transfer(f, t, p, run);
    surface_table[v].paraxial_axial_height = p.y;
    surface_table[v].paraxial_chief_height = p.yb;
    // After an axial gradient run.n already holds the end index, and after total internal
    // reflection the rays are still in the old medium.
    if (!graded && !rs.total_internal_reflection) run.n = index_of(f);
    return v;
}

// Visits the surfaces in trace order and settles each before going on: stop shift, aperture,
// curvature, shape, refraction, thickness, then the move to the next. Returns 0, or a message
// number when the axial ray has no height at the stop, which leaves the later surfaces untouched.
int trace_first_pass(Run& run, Rays& p)
{
    store_start(p, run);
    p.xy = lens.start_axial_height_x = lens.start_axial_height;
    p.xu = run.u0;
    p.xyb = lens.start_chief_height_x = lens.start_chief_height;
    p.xub = run.w0;
    setup_reflection_parity = 0;
    run.n = index_of(0);
    run.grin = GrinState{};
    for (int f = 1; f <= lens.image_surface;) {
        while (surface_table[f].skip_to_surface != 0) {
            const int s = surface_table[f].skip_to_surface;
            if (s <= f || s > lens.image_surface) {
                // A link that points backwards, to itself or past the image is erased, so the loop
                // cannot go round or leave the lens.
                surface_table[f].skip_to_surface = 0;
                break;
            }
            // The rays start at surface 1 without a transfer, so place_vertex never sets these
            // positions; the surface reached becomes the origin in place of surface 1.
            if (f == 1)
                for (int k = 2; k <= s; ++k) surface_table[k].vertex_z = 0;
            f = s;
        }
        SurfaceRecord& rs = surface_table[f];
        // Tells a call of lens_setup made while this one runs how far the trace has come.
        lens.setup_surface = f;
        run.pending = 0;
        if (f == lens.aperture_stop_surface && !run.telecentric) {
            if (std::fabs(p.y) < kTiny) return kMsgStopHeightZero;
            // A chief ray minus k times the axial ray is again a paraxial ray, and this k makes it
            // zero at the stop. With heights 8 and 2 here k is 0.25, so a start height of 10 moves
            // the chief start to -2.5.
            const double k = p.yb / p.y;
            p.yb = 0;
            lens.start_chief_height = -k * lens.start_axial_height;
            run.w0 -= k * run.u0;
            p.ub -= k * p.u;
            // Where the chief ray crosses the axis, measured from the start surface: height -2.5
            // with slope 0.1 gives 25. With an object distance of 100 and u0 = 0.1 the pupil
            // radius is then 12.5.
            lens.entrance_pupil_distance = std::fabs(run.w0) < kTiny ? 1e20 : -lens.start_chief_height / run.w0;
            entrance_pupil_radius_ref() = (lens.entrance_pupil_distance + run.T) * run.u0;
            // Without an axial height in the x section there is nothing to divide by, so the y
            // section's chief ray is taken over.
            if (std::fabs(p.xy) < kTiny) {
                lens.start_chief_height_x = lens.start_chief_height;
                p.xyb = 0;
                p.xub = p.ub;
            } else {
                const double kx = p.xyb / p.xy;
                p.xyb = 0;
                lens.start_chief_height_x = -kx * lens.start_axial_height_x;
                p.xub -= kx * p.xu;
            }
        }
        const double rr = index_ratio(f, run);
        computed_aperture(f, p, true);
        solve_curvature(f, p, rr, run);
        clamp_aperture(f);
        // Apertures ahead of the stop were taken from the chief ray before its shift, so the
        // second pass must renew them.
        if (f < lens.aperture_stop_surface) run.second_pass_limit = std::max(run.second_pass_limit, f);
        classify_shape(f, true, run);
        feature_scan(f);
        const double c = rs.curvature;
        // curvature_x is only meaningful on toric shapes; elsewhere the surface has one curvature
        // for both sections.
        const double cx = (rs.shape_code == kShapeToroidalAsphere || rs.toric_kind != 0) ? rs.curvature_x : c;
        // Needs the solved curvature and the slopes before refraction, so it stands between the
        // two steps.
        setup_axial_incidence = p.y * c + p.u;
        setup_chief_incidence = p.yb * c + p.ub;
        refract_and_store(f, p, rr, c, cx, run);
        // Kept so that a failed record can take back a thickness the solve has already changed.
        const double thickness_before = rs.thickness;
        solve_thickness(f, p, run);
        if (run.pending != 0) {
            // A failed special-data step takes the surface's thickness solve or pickup with it.
            const int k = rs.thickness_solve_kind;
            if ((k >= kThicknessPickup && k <= kThicknessPYC) || k == kThicknessET)
                refuse_thickness(rs, f, thickness_before, run.pending);
            else
                show_offered_message(run.pending, f);
            run.pending = 0;
        }
        if (f == lens.image_surface) break;
        f = advance(f, p, run);
    }
    setup_axial_height = p.y;
    setup_axial_slope = p.u;
    setup_chief_height = p.yb;
    setup_chief_slope = p.ub;
    return 0;
}

// Repeats the trace with the final start values and the curvatures and thicknesses already solved,
// so no solve, classification or scan runs again. The x-section rays stay zero and the y curvature
// is passed for both sections.
void trace_second_pass(Run& run)
{
    Rays p{};
    store_start(p, run);
    setup_reflection_parity = 0;
    run.n = index_of(0);
    run.grin = GrinState{};
    for (int f = 1; f <= lens.image_surface;) {
        if (surface_table[f].skip_to_surface > f && surface_table[f].skip_to_surface <= lens.image_surface)
            f = surface_table[f].skip_to_surface;
        SurfaceRecord& rs = surface_table[f];
        const double rr = index_ratio(f, run);
        // Surfaces past the limit already got their apertures from the final rays in the first
        // pass.
        if (f <= run.second_pass_limit) {
            computed_aperture(f, p, false);
            clamp_aperture(f);
        }
        const double c = rs.curvature;
        setup_axial_incidence = p.y * c + p.u;
        setup_chief_incidence = p.yb * c + p.ub;
        refract_and_store(f, p, rr, c, c, run);
        if (f == lens.image_surface) break;
        f = advance(f, p, run);
        if (f == lens.image_surface) {
            computed_aperture(f, p, false);
            clamp_aperture(f);
        }
    }
    setup_axial_height = p.y;
    setup_axial_slope = p.u;
    setup_chief_height = p.yb;
    setup_chief_slope = p.ub;
}

double image_index()
{
    // The index of the space in front of the image, not of the image surface itself.
    return index_of(std::max(lens.image_surface - 1, 0));
}

void mark_variables()
{
    // All marks are cleared first and rebuilt from the current list, so a variable that was
    // removed leaves no mark behind.
    for (int s = 0; s <= lens.image_surface; ++s) {
        SurfaceRecord& r = surface_table[s];
        r.curvature_is_variable = r.thickness_is_variable = r.glass_is_variable = 0;
    }
    const int n = lens_services.opt_variable_count ? lens_services.opt_variable_count() : 0;
    for (int i = 0; i < n && lens_services.opt_variable; ++i) {
        int type = 0, s = 0, config = 0;
        lens_services.opt_variable(i, &type, &s, &config);
        // Configuration 0 applies to all; otherwise only variables of the current configuration
        // count.
        if (!valid_source(s) || (config != 0 && config != lens.current_configuration)) continue;
        SurfaceRecord& r = surface_table[s];
        if (type == 1) {
            r.curvature_is_variable = 1;
            if (r.curvature_solve_kind == kCurvatureRTF) r.curvature_solve_kind = kCurvatureGiven;
        }
        if (type == 3) r.thickness_is_variable = 1;
        // Two variable types share one field, as bits 1 and 2, so a surface with both ends up with
        // 3.
        if (type == 5) r.glass_is_variable |= 1;
        if (type == 6) r.glass_is_variable |= 2;
    }
}

// Decides only whether there is at least one complete element. Surfaces are taken in rising order
// because a mirror copies the air mark of the space before it.
void count_elements()
{
    for (int s = 0; s <= lens.image_surface; ++s) {
        SurfaceRecord& r = surface_table[s];
        const int k = r.medium_kind;
        const int src = r.glass_pickup_surface;
        r.air_space = k == kMediumAir || (k == kMediumMirror && s > 0 && surface_table[s - 1].air_space) ||
                      (k == kMediumGlassPickup && valid_source(src) && surface_table[src].air_space);
    }
    bool open = false, complete = false;
    for (int s = 1; s < lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        if (in_nss_group(r)) continue;
        const bool glass_after = !r.air_space;
        const bool air_before = surface_table[s - 1].air_space;
        // An element starts where air meets glass and is complete at the next step from glass to
        // air, so cemented glasses count as one. Group surfaces take no part.
        if (air_before && glass_after) open = true;
        if (!air_before && !glass_after && open) complete = true;
    }
    if (complete) flag_set(88);
    else flag_clear(88);
}

void aiming_flags(Run& run)
{
    // Extended aperture is tested first and wins over telecentric when both are set; the mode and
    // the three flags are brought into line with each other.
    if (lens.ray_aiming_mode == kAimExtendedAperture || lens.extended_aperture_flag) {
        lens.extended_aperture_flag = 1;
        lens.telecentric_flag = lens.wide_angle_flag = 0;
        lens.ray_aiming_mode = kAimExtendedAperture;
        flag_set(73);
        run.telecentric = false;
        return;
    }
    flag_clear(73);
    if (lens.ray_aiming_mode == kAimTelecentric || lens.telecentric_flag) {
        lens.telecentric_flag = 1;
        lens.extended_aperture_flag = lens.wide_angle_flag = 0;
        lens.ray_aiming_mode = kAimTelecentric;
        // With a very distant object the lens keeps its telecentric flag but is traced as an
        // ordinary one.
        run.telecentric = std::fabs(surface_table[0].thickness) < 1e8;
        return;
    }
    run.telecentric = false;
}

// Derives the start rays at surface 1 from whichever aperture and field quantity is specified, and
// fills in the other quantity of each pair.
void start_values(Run& run)
{
    const double n0 = index_of(0);
    const double T = run.T = surface_table[0].thickness;
    if (lens.aperture_spec_kind == 1) {
        double f = std::fabs(lens.na_object) / n0;
        if (f >= 1) f = 0.05;
        // Turns a sine into a tangent: an aperture of 0.6 in air gives a slope of 0.75 and, at
        // distance 100, a beam radius of 75. A value not below the index has no such angle and is
        // replaced by 0.05 above.
        run.u0 = f / std::sqrt(1 - f * f);
        if (T < 0) run.u0 = -run.u0;
        lens.entrance_beam_radius = lens.start_axial_height = run.u0 * T;
    } else {
        lens.start_axial_height = std::fabs(lens.entrance_beam_radius);
        // lens_setup has already lifted a zero object distance to 1e-20, so this division is
        // defined.
        run.u0 = lens.start_axial_height / T;
        lens.na_object = std::fabs(std::sin(std::atan(run.u0)) * n0);
    }
    lens.entrance_beam_radius = std::fabs(lens.entrance_beam_radius);
    lens.na_object = std::fabs(lens.na_object);
    if (lens.field_kind == 1) {
        // The tangent has no usable value at 90 degrees, so the slope of 89.99 degrees is used
        // instead.
        run.w0 = std::fabs(std::fabs(lens.field_angle) * 57.29577951308232 - 90) <= kTiny
                     ? std::tan(1.5706217938696971) : std::tan(lens.field_angle);
        // The chief ray is first aimed at the centre of surface 1: slope 0.1 and distance 100 put
        // the object point at -10. The stop shift corrects the aim later.
        lens.object_height = -run.w0 * T;
    } else {
        run.w0 = -lens.object_height / T;
        lens.field_angle = std::atan(run.w0);
    }
    lens.start_chief_height = lens.start_chief_height_x = 0;
    if (run.telecentric) {
        // The chief ray runs parallel to the axis at the object height, which puts the entrance
        // pupil at 1e20, in effect at infinity.
        lens.start_chief_height = lens.start_chief_height_x = lens.object_height;
        run.w0 = 0;
        lens.entrance_pupil_distance = 1e20;
        entrance_pupil_radius_ref() = (T + 1e20) * run.u0;
    }
    surface_table[0].aperture_radius = std::fabs(lens.object_height);
}

void ray_aiming_setup()
{
    // Wide-angle aiming needs a reference surface beyond the first; otherwise the mode falls back
    // to the central reference ray and the user is told.
    if (lens.ray_aiming_mode == kAimWideAngle && lens.reference_surface >= 2) {
        lens.wide_angle_flag = 1;
    } else if (lens.ray_aiming_mode == kAimWideAngle) {
        lens.wide_angle_flag = 0;
        lens.ray_aiming_mode = kAimCentralReferenceRay;
        lens.telecentric_flag = lens.extended_aperture_flag = 0;
        show_offered_message(kMsgWideAngleImpossible);
    } else {
        lens.wide_angle_flag = 0;
    }
    if (valid_source(lens.reference_surface)) {
        SurfaceRecord& ref = surface_table[lens.reference_surface];
        if (lens.ray_aiming_mode == kAimRimReferenceRays) {
            // The value 2 marks a check switched on here rather than set in the lens data, so that
            // only such a mark is taken off again when the mode changes.
            if (ref.aperture_checked == 0) ref.aperture_checked = 2;
        } else if (ref.aperture_checked == 2) {
            ref.aperture_checked = 0;
        }
    }
    // Cleared before the set-up is tried, so an earlier result is not taken for a current one.
    aiming_valid_ref() = 0;
    if (lens.wide_angle_flag == 1 && lens.reference_surface >= 2) {
        if (reference_path_is_plain()) {
            if (lens_services.setup_ray_aiming) lens_services.setup_ray_aiming();
        } else {
            lens.wide_angle_flag = 0;
            lens.ray_aiming_mode = kAimCentralReferenceRay;
            show_offered_message(kMsgWideAngleImpossible);
        }
        lens.telecentric_flag = lens.extended_aperture_flag = 0;
    }
    if (lens.ray_aiming_mode <= kAimRimReferenceRays)
        lens.wide_angle_flag = lens.telecentric_flag = lens.extended_aperture_flag = 0;
}

// Cosine of the axial ray's angle in object space: an aperture of 0.6 in air gives 0.8. A distant
// object counts as 1, and an aperture beyond the index gives 0.
double cosine_factor(const Run& run)
{
    if (std::fabs(run.T) > 9.9e7) return 1;
    const double q = 1 - std::pow(lens.na_object / index_of(0), 2);
    return q > 0 ? std::sqrt(q) : 0.0;
}

// Field and aperture conversions after the trace; true when the rays must be traced again.
bool convert_specifications(Run& run)
{
    bool again = false;
    const double y = setup_axial_height, u = setup_axial_slope, yb = setup_chief_height, ub = setup_chief_slope;
    // Chief height where the axial ray crosses the axis. With y = 1, u = -0.1, yb = 5 and ub = 0.2
    // the crossing lies 10 further on and h is 7; an axial ray without slope has no crossing, so
    // the height at the image is used.
    const double h = std::fabs(u) <= kTiny ? yb : (yb * u - ub * y) / u;
    if (lens.field_kind != 2) {
        lens.image_height = h;
    } else if (std::fabs(h) > kTiny) {
        // Paraxial rays scale linearly, so one factor brings the image height to its target: from
        // 7 to a wanted 14 the start values double.
        const double s = lens.image_height / h;
        lens.start_chief_height *= s;
        lens.object_height *= s;
        if (!run.telecentric) run.w0 *= s;
        lens.field_angle = std::atan(run.telecentric ? -lens.object_height / run.T : run.w0);
        surface_table[0].aperture_radius = std::fabs(lens.object_height);
        run.second_pass_limit = std::max(run.second_pass_limit, lens.image_surface - 1);
        again = true;
    }
    const double np = image_index();
    if (image_space_aperture() && std::fabs(u) > kTiny) {
        double a = 1;
        auto pupil_factor = [&](double A) {
            if (std::fabs(run.T) > 9.9e7) return 1.0;
            double m = (lens.entrance_pupil_distance + run.T) * u * np;
            if (setup_reflection_parity == 1) m = -m;
            const double X = std::fabs(m) < kTiny ? entrance_pupil_radius_ref() * 1e40 : entrance_pupil_radius_ref() / m;
            const double Z = std::fabs(X * A);
            return 1 - Z * Z > 0 ? 1 / std::sqrt(1 - Z * Z) : 1.0;
        };
        double s = 1;
        if (lens.aperture_spec_kind == 3) {
            // An aperture larger than the image-space index cannot be reached, so the factor stays
            // 1 and the beam keeps its size. The f-number case below has the same limit, 0.5 in
            // air.
            if (!(std::fabs(lens.na_image) > np)) {
                a = pupil_factor(lens.na_image);
                // With a distant object a is 1; a wanted 0.25 in air against a traced slope of
                // -0.125 doubles the beam.
                s = std::fabs(a * lens.na_image / np / u);
            }
        } else if (lens.aperture_spec_kind == 4) {
            if (!(0.5 / np > std::fabs(lens.f_number))) {
                a = pupil_factor(0.5 / lens.f_number);
                s = std::fabs(a / (std::fabs(2 * lens.f_number * np) * u));
            }
        } else {
            s = std::fabs(lens.paraxial_image_slope / u);
        }
        lens.entrance_beam_radius *= s;
        entrance_pupil_radius_ref() *= s;
        lens.start_axial_height = lens.entrance_beam_radius;
        run.u0 *= s;
        lens.na_object = std::fabs(std::sin(std::atan(lens.entrance_beam_radius / run.T)) * index_of(0));
        // Every computed aperture in front of the image depends on the scaled beam and must be
        // renewed by the second pass.
        run.second_pass_limit = std::max(run.second_pass_limit, lens.image_surface - 1);
        again = true;
    } else {
        const double c = cosine_factor(run);
        lens.na_image = std::fabs(c * u * np);
        // The usual relation between the two: an aperture of 0.25 gives f/2, and a beam without
        // convergence gets 1e40 instead of a division by zero.
        lens.f_number = lens.na_image <= kTiny ? 1e40 : 0.5 / lens.na_image;
        lens.paraxial_image_slope = u;
    }
    return again;
}

void image_space_values(const Run& run)
{
    // Fills in the two image-side quantities that were not specified and leaves the specified one
    // as entered. It reads the slope of the last trace, so it must follow the second pass.
    if (!image_space_aperture()) return;
    const double u = setup_axial_slope;
    const double A = std::fabs(cosine_factor(run) * u * image_index());
    const double F = A <= kTiny ? 1e40 : 0.5 / A;
    if (lens.aperture_spec_kind == 3) {
        lens.f_number = F;
        lens.paraxial_image_slope = u;
    } else if (lens.aperture_spec_kind == 4) {
        lens.na_image = A;
        lens.paraxial_image_slope = u;
    } else {
        lens.f_number = F;
        lens.na_image = A;
    }
}

// The coordinate pass in trace order: decenter pickups, rotations, pivots and link checks, and
// the frames of returns to a surface itself. Returns the last surface whose links need the
// global frames (0 for none).
int prepare_coordinates()
{
    int global_limit = 0;
    for (int s = 0, guard = 0; s <= lens.image_surface && guard <= max_surfaces + 1; ++guard) {
        SurfaceRecord& r = surface_table[s];
        if (r.coordinates) {
            const int e = prepare_coordinate_record(s);
            // Only this message is shown with the surface number; a failure does not stop the pass
            // over the other surfaces.
            if (e == kMsgLinkNotReached) show_offered_message(e, s);
            else if (e != 0) show_offered_message(e);
        }
        // Links to other surfaces need the global frames, which are worked out only after the
        // trace; a plain return to the surface itself is settled here at once.
        if ((r.coordinates && r.global_link) ||
            (r.return_link && (r.global_link || r.return_link->link_surface != s)))
            global_limit = s;
        else if (r.return_link && r.return_link->link_surface == s)
            prepare_return_frame(s);
        // Takes off the marks that rim-ray aiming left, so that a mark does not stay behind when
        // the reference surface has moved.
        if (r.aperture_checked == 2) r.aperture_checked = 0;
        const int skip = r.skip_to_surface;
        s = (skip > s && skip <= lens.image_surface) ? skip : s + 1;
    }
    return global_limit;
}

}  // namespace

double setup_entrance_pupil_radius()
{
    return entrance_pupil_radius_ref();
}

int lens_setup()
{
    // With no table, no surfaces or a lens still being read in, nothing is done and 0 is returned
    // as for success.
    if (!surface_table || lens.image_surface < 1 || flag_test(kBitReadingLens)) return 0;
    if (flag_test(kBitLensSetupRunning)) {
        // A call made while a setup runs only refreshes the special data of later surfaces.
        Run scratch;
        // The surface being traced and the one after it, which an edge solve may have prepared
        // ahead, are left alone. Failures end in the scratch run and are not shown.
        for (int s = std::max(lens.setup_surface + 2, 0); s <= lens.image_surface; ++s)
            classify_shape(s, true, scratch, true, false);
        return 0;
    }
    flag_set(kBitLensSetupRunning);
    // The surface numbers the lens holds must lie inside the table.
    lens.image_surface = std::clamp(lens.image_surface, 1, max_surfaces);
    // The image surface is limited first because it is the upper bound for these two.
    lens.aperture_stop_surface = std::clamp(lens.aperture_stop_surface, 1, lens.image_surface);
    lens.reference_surface = std::clamp(lens.reference_surface, 1, lens.image_surface);
    mark_variables();
    count_elements();
    if (lens.special_data_changed) lens.special_data_changed = 0;
    for (int b : {43, 44, 45, 47, 75}) flag_clear(b);
    meridional_symmetry = rotational_symmetry = 1;
    // Starts from the best case; the shape and feature scans clear these flags as they meet
    // something that rules them out.
    fast_trace_ref() = 1;
    tolerance_results_stale = 1;
    global_frames_valid = 0;
    if (std::fabs(lens.sasd) > kTiny) flag_set(66);
    else flag_clear(66);
    Run run;
    aiming_flags(run);
    // Comes before the trace, which reads the z decenters when it places the vertices.
    const int global_limit = prepare_coordinates();
    // A full resolve covers the recomputation too, so it clears both marks. The indexes must be
    // ready before start_values reads the object space's.
    if (glass_resolve_needed) {
        resolve_lens_glasses();
        glass_resolve_needed = glass_indices_stale = 0;
    } else if (glass_indices_stale) {
        recompute_glass_indices();
        glass_indices_stale = 0;
    }
    // The trace begins at surface 1, so the object surface is classified here.
    classify_shape(0, true, run, false);
    if (run.pending != 0) {
        // The object surface has no solve to take back: its failure is only shown.
        show_offered_message(run.pending, 0);
        run.pending = 0;
    }
    if (std::fabs(surface_table[0].thickness) < 1e-20) surface_table[0].thickness = 1e-20;
    start_values(run);
    // A stop on the image surface is moved to surface 1, along with a reference surface that sat
    // on it. A lens with only the image surface has nothing to trace and ends here with 0.
    if (lens.aperture_stop_surface == lens.image_surface) {
        if (lens.image_surface <= 1) {
            flag_clear(kBitLensSetupRunning);
            return 0;
        }
        if (lens.reference_surface == lens.aperture_stop_surface) lens.reference_surface = 1;
        lens.aperture_stop_surface = 1;
    }
    // Surface 1 is the origin of the vertex positions, so the object lies at minus its distance.
    surface_table[0].vertex_z = -surface_table[0].thickness;
    surface_table[1].vertex_z = 0;
    lens.setup_surface = 1;
    Rays p{};
    const int traced = trace_first_pass(run, p);
    if (traced != 0) {
        // The running bit must be cleared on each way out, or later calls would take the short
        // branch above and never set up the lens again.
        flag_clear(kBitLensSetupRunning);
        return traced;
    }
    // The frames depend on the thicknesses and vertices the solves have just settled.
    if (global_limit > 0 && lens_services.compute_global_coordinates) lens_services.compute_global_coordinates(global_limit);
    ray_aiming_setup();
    const bool rescaled = convert_specifications(run);
    // With the stop at surface 1 and no scaling the first pass already used the final rays.
    // Otherwise the stored rays ahead of the stop, or all of them, are out of date.
    if (lens.aperture_stop_surface != 1 || rescaled) trace_second_pass(run);
    // A chief ray at height 5 with slope 0.1 crosses the axis 50 before the image, so d is -50; an
    // axial ray with height 0 and slope -0.1 then gives a pupil radius of 5. A parallel chief ray
    // puts the pupil at 1e20.
    const double d = std::fabs(setup_chief_slope) >= kTiny ? -setup_chief_height / setup_chief_slope : 1e20;
    exit_pupil_radius = d * setup_axial_slope + setup_axial_height;
    // Adding the last two thicknesses moves the reference from the image to the surface before it:
    // -50 with a last space of 100 and no focus shift gives 50.
    exit_pupil_distance = d + surface_table[lens.image_surface].thickness + surface_table[lens.image_surface - 1].thickness;
    curved_image_frame = surface_table[lens.image_surface].shape_code > 0 && lens.afocal == 0 && lens.evza == 1;
    image_space_values(run);
    flag_clear(kBitLensSetupRunning);
    return 0;
}

}  // namespace vr
