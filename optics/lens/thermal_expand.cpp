/*
 * Scales the lens dimensions in place by linear expansion, so a second call with the same old
 * temperature would expand them again. The media before and behind a surface, followed through
 * glass pickups, decide whose expansion coefficient applies to it. A first pass treats surfaces
 * that touch glass or are mirrors, with their shape and diffractive data. A second pass treats the
 * air spaces and has to come later, because it may measure between surfaces that are already
 * expanded. Radii, thicknesses and apertures that come from a solve or pickup are not scaled
 * directly.
 */
#include "optics/lens/thermal_expand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"

namespace vr {

double glass_temperature = 20.0;
unsigned char temperature_changed = 0;

namespace {

// The media are compared as plain numbers here and in air_kind, so a change to the numbering of
// the medium kinds has to be carried over to both.
bool glass_like(int k)
{
    return k == 0 || k == 2 || k == 3 || k == 6 || k == 7 || k == 9;
}
bool air_kind(int k)
{
    return k == 1 || k == 10;
}

// Follows glass pickups to their source; a chain that loops or leaves the lens stops.
int pickup_source(int s)
{
    for (int guard = 0; guard <= max_surfaces && surface_table[s].medium_kind == kMediumGlassPickup; ++guard) {
        const int t = surface_table[s].glass_pickup_surface;
        if (t < 0 || t > lens.image_surface || t == s) break;
        s = t;
    }
    return s;
}

int kind_behind(int s)
{
    return surface_table[pickup_source(s)].medium_kind;
}

// The medium in front of s: that of s - 1, through pickups and through mirrors to the surface
// before the mirror.
int kind_in_front(int s)
{
    int t = s - 1;
    for (int guard = 0; guard <= max_surfaces && t >= 0; ++guard) {
        t = pickup_source(t);
        if (surface_table[t].medium_kind != kMediumMirror) return surface_table[t].medium_kind;
        --t;
    }
    // Reached when there is no surface in front, or when mirrors reach back to surface 0.
    return kMediumAir;
}

// The coefficient is in units of 1e-7 per degree. A coefficient of 71 and a step of 20 degrees
// give a factor of 1.000142.
double factor(double dT, int s)
{
    return 1.0 + dT * surface_table[s].tce * 1e-7;
}

void diagnostic(const char* format, int s)
{
    if (!lens_services.diagnostics_on || !lens_services.diagnostics_on()) return;
    char buf[96];
    std::snprintf(buf, sizeof buf, format, s);
    output_text(buf);
}

bool plain_curvature(const SurfaceRecord& r)
{
    return r.curvature_solve_kind == kCurvatureGiven;
}
bool plain_thickness(const SurfaceRecord& r)
{
    return r.thickness_solve_kind == kThicknessGiven;
}

// A curvature is the reciprocal of a radius, so it is divided: a radius of 100 with a factor of
// 1.000142 becomes 100.0142. When the curvature is solved, the early return also leaves the
// aspheric or spline shape unscaled.
void expand_curvature(int s, double a, const char* format)
{
    SurfaceRecord& r = surface_table[s];
    if (!plain_curvature(r)) return;
    r.curvature /= a;
    diagnostic(format, s);
    expand_surface_shape(a, s);
}

void expand_aperture(int s, double a, const char* format)
{
    SurfaceRecord& r = surface_table[s];
    if (r.aperture_kind != kApertureGiven) return;
    r.aperture_radius *= a;
    diagnostic(format, s);
}

}  // namespace

void expand_surface_shape(double a, int s)
{
    SurfaceRecord& r = surface_table[s];
    // A factor of practically zero would make the reciprocal overflow; the powers of g then leave
    // their terms unchanged.
    const double g = std::fabs(a) < 1e-40 ? 1.0 : 1.0 / a;
    if (r.fresnel) r.fresnel_curvature *= g;
    if (r.toric_kind > 0 || (r.shape_code == kShapeToroidalAsphere && r.asphere && r.asphere->kind == kAsphereBIC))
        r.curvature_x *= g;
    if (AsphereRecord* as = r.asphere) {
        for (int k = 0; k < as->count; ++k) {
            double& c = as->coefficients[k];
            switch (as->kind) {
            // A term with height to the power n must scale by a to the power 1 - n if sag and
            // height are to grow alike. Here n is 2k, so the coefficient at k = 2 scales by a to
            // the power -3.
            case kAsphereStandard: case kAsphereASR: c *= std::pow(a, 1 - 2 * k); break;
            case kAsphereISR: case kAsphereTRX: case kAsphereTRY: c *= std::pow(g, k + 2); break;
            // The integer division gives neighbouring coefficients the same power: k = 0 and 1
            // scale by g squared, k = 2 and 3 by g cubed.
            case kAsphereBIC: c *= std::pow(g, 2 + k / 2); break;
            case kAsphereCNR: if (k >= 1) c *= std::pow(g, k + 1); break;
            case kAsphereARA: c *= std::pow(a, 1 - k); break;
            default: break;
            }
        }
        as->changed = 1;
    } else if (SplineRecord* sp = r.spline) {
        for (int k = 1; k < sp->point_count; ++k) sp->heights[k] *= a;
        sp->changed = 1;
    }
}

// Chooses its own factor from the two media instead of taking the one used for the radius, since a
// diffractive surface may have air on both sides.
void expand_diffractive(double old_temperature, int s, int kb, int kf)
{
    SurfaceRecord& r = surface_table[s];
    const double dT = lens.temperature - old_temperature;
    double a = 1.0;
    if (kb == kMediumMirror) {
        if (air_kind(kf)) a = factor(dT, s);
        else if (glass_like(kf) && s >= 1) a = factor(dT, s - 1);
    } else if (glass_like(kb)) {
        a = factor(dT, s);
        if (s > 0 && glass_like(kf)) a = (factor(dT, s - 1) + a) / 2.0;
    } else if (air_kind(kb) && s >= 1) {
        if (glass_like(kf)) {
            a = factor(dT, s - 1);
        } else if (air_kind(kf)) {
            // The spacer's own coefficient, unless both are the default mount material.
            if (surface_table[s - 1].tce != 236.0) a = factor(dT, s - 1);
            else if (r.tce != 236.0) a = factor(dT, s);
        }
    }
    // The negative powers below would overflow for a factor of zero.
    if (!(std::fabs(a) > 1e-40)) return;
    if (DiffractiveRecord* d = r.diffractive) {
        for (int k = 0; k < d->count; ++k) {
            double& c = d->coefficients[k];
            switch (d->kind) {
            // A phase does not grow with the lens, so a term with height to the power n scales by
            // a to the power -n, without the extra power that a sag has.
            case 0: if (k >= 1) c *= std::pow(a, -2 * k); break;
            case 1: case 3: {
                // Turns the running index into the order of a two-variable polynomial: k = 0 gives
                // 0, k = 1 and 2 give 1, and k = 3 to 5 give 2.
                const int n = int(std::floor((std::sqrt(8.0 * k + 1.0) - 1.0) / 2.0));
                c *= std::pow(a, -n);
                break;
            }
            case 2: c *= std::pow(a, -k); break;
            default: break;
            }
        }
        d->changed = 1;
    } else if (r.grating_spacing != 0.0 || r.diffraction_order != 0) {
        r.grating_spacing *= a;
    }
}

void thermal_expand_lens(double old_temperature)
{
    const double dT = lens.temperature - old_temperature;
    const int last = std::min(lens.image_surface, max_surfaces);
    for (int s = 0; s <= last; ++s) {
        SurfaceRecord& r = surface_table[s];
        // Becomes a given curvature first, so that expand_curvature does not pass over it as a
        // solved one.
        if (r.curvature_solve_kind == kCurvatureRTF) r.curvature_solve_kind = kCurvatureGiven;
        const int kb = kind_behind(s);
        const int kf = s > 0 ? kind_in_front(s) : kMediumAir;
        if (glass_like(kb)) {
            double a = factor(dT, s);
            if (plain_thickness(r)) {
                r.thickness *= a;
                diagnostic("Expand TH[%d]\n", s);
            }
            if (s == 0 || !glass_like(kf)) {
                expand_curvature(s, a, "Expand RD[%d] (not cemented)\n");
            } else {
                // Two glasses share a cemented surface, so its radius and aperture use the mean of
                // both factors. The thickness has to be scaled before this, with the factor of its
                // own glass alone.
                a = (factor(dT, s - 1) + a) / 2.0;
                expand_curvature(s, a, "Expand RD[%d] (cemented)\n");
            }
            expand_aperture(s, a, "Expand AP[%d]\n");
        } else if (air_kind(kb) && s > 0 && glass_like(kf)) {
            // A glass keeps its coefficient on the surface where it begins, so the glass in front
            // belongs to s - 1.
            const double a = factor(dT, s - 1);
            expand_curvature(s, a, "Expand RD[%d] (not cemented)\n");
            expand_aperture(s, a, "Expand AP[%d]\n");
        } else if (kb == kMediumMirror && air_kind(kf)) {
            const double a = factor(dT, s);
            expand_curvature(s, a, "Expand RD[%d] (FS mirror)\n");
            expand_aperture(s, a, "Expand AP[%d] (FS mirror)\n");
        } else if (kb == kMediumMirror && glass_like(kf)) {
            // The mirror is the back of the glass in front of it, so that glass sets the
            // expansion, also for the thickness after the mirror.
            const double a = factor(dT, s - 1);
            expand_curvature(s, a, "Expand RD[%d] (non-FS mirror)\n");
            if (plain_thickness(r)) {
                r.thickness *= a;
                diagnostic("Expand TH[%d] (non-FS mirror)\n", s);
            }
            expand_aperture(s, a, "Expand AP[%d]\n");
        }
        if (r.diffractive || r.grating_spacing != 0.0 || r.diffraction_order != 0)
            expand_diffractive(old_temperature, s, kb, kf);
    }
    for (int s = 0; s <= last; ++s) {
        SurfaceRecord& r = surface_table[s];
        const int kb = kind_behind(s);
        const int kf = s > 0 ? kind_in_front(s) : kMediumAir;
        const bool mirror = kb == kMediumMirror && air_kind(kf);
        if (!(air_kind(kb) || mirror) || !plain_thickness(r)) continue;
        // The relative growth of the spacer, whose coefficient is stored on the surface in front
        // of the air space.
        const double b = dT * r.tce * 1e-7;
        double L = r.thickness;
        // The spacer reaches from edge to edge, so its length is measured at the two aperture
        // radii and not along the axis. With a thickness of 10, an edge distance of 12 and a
        // growth of 0.0001, the thickness increases by 0.0012. The image surface has no next
        // surface and uses its own thickness.
        if (s != lens.image_surface && lens_services.surface_points_distance) {
            double sag_a = 0, sag_b = 0, dx = 0, dy = 0, dz = 0;
            lens_services.surface_points_distance(s, s + 1, r.aperture_radius, surface_table[s + 1].aperture_radius,
                                                  0.0, 0.0, &sag_a, &sag_b, &dx, &dy, &dz);
            L = dz;
        }
        r.thickness += L * b;
        diagnostic(mirror ? "Expand TH[%d] (air space after mirror)\n" : "Expand TH[%d] (air space)\n", s);
    }
}

}  // namespace vr
