// Small setters of surface data that keep the solve and pickup fields consistent.
#pragma once

namespace vr {

// Remove a pickup of that kind when the surface has one.
void drop_curvature_pickup(int surface);
void drop_thickness_pickup(int surface);
void drop_aperture_pickup(int surface);  // the last picked-up radius becomes a given aperture

// The x-z curvature of a toric or cylindrical surface, and its removal.
void set_toric_curvature(int surface, double value);
void clear_toric_data(int surface);

}  // namespace vr
