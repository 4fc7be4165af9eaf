/*
 * Writes the curvature, thickness and aperture fields of a surface together with the kind that
 * says where the value comes from. The drop functions do nothing when the surface has no such
 * pickup, so callers need not test first, and they keep the last value as a given one.
 */
#include "optics/lens/surface_setters.h"

#include "optics/lens/lens_data.h"

namespace vr {

void drop_curvature_pickup(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    if (s.curvature_solve_kind != kCurvaturePickup && s.curvature_solve_kind != kCurvaturePickupReversed) return;
    s.curvature_solve_kind = kCurvatureGiven;
    s.curvature_solve_value = 0;
    s.curvature_pickup_surface = 0;
}

void drop_thickness_pickup(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // The pickup kinds form one unbroken range of numbers; solves outside it are left as they are.
    if (s.thickness_solve_kind < kThicknessPickup || s.thickness_solve_kind > kThicknessLNM) return;
    s.thickness_pickup_surface = s.thickness_pickup_surface2 = 0;
    s.thickness_solve_value = s.thickness_solve_value2 = 0;
    s.thickness_solve_kind = kThicknessGiven;
}

void drop_aperture_pickup(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    if (s.aperture_kind != kAperturePickup) return;
    s.aperture_pickup_surface = 0;
    s.aperture_kind = kApertureGiven;
}

void set_toric_curvature(int surface, double value)
{
    SurfaceRecord& s = surface_table[surface];
    // Left in place, the pickup would still mark the curvature as taken from another surface.
    drop_curvature_pickup(surface);
    s.curvature_x = value;
    // A biconic asphere carries the x-z shape in its own coefficients.
    s.toric_kind = (s.asphere && s.asphere->kind == kAsphereBIC) ? 0 : 1;
}

void clear_toric_data(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    drop_curvature_pickup(surface);
    s.curvature_x = 0;
    s.conic_x = 0;
    s.toric_kind = 0;
}

}  // namespace vr
