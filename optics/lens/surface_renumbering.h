// Inserting and deleting surfaces. Every surface number the lens holds (pickups, decenter
// pickups and links, lettered-aperture pickups, diffractive pickups, skips, boundary vertices,
// the stop, reference and global-coordinate surfaces, groups, and through the services what the
// neighbours hold) is renumbered, so that each still names the same surface. Neither runs lens
// setup; callers run it afterwards.
#pragma once
#include <cstdint>

namespace vr {

// A default surface at position; the old surface there becomes position + 1. Returns 0, the
// neighbours' result (operand plan rebuild), or -1212 when the table is full or the position is
// outside 1 .. image surface (the lens is then unchanged).
int insert_surface(int position);
// Removes a surface; pickups and links that named it are dropped or replaced by what they
// resolved to, and every larger surface number moves down by one. A surface outside
// 1 .. image surface - 1 is left alone (-498).
int delete_surface(int surface);
// Boundary vertices hold their surface as an offset from the owning surface.
void renumber_boundary_links(int surface, bool deleting);
// Set by the lens-file insertion and the lens sheet around their insertions; 1 disables the
// boundary renumbering, a larger value limits it to owning surfaces below it.
extern std::int32_t boundary_renumber_limit;

// True when the optimization has a variable of that type (1 curvature, 3 thickness, 5 and 6
// glass) on the surface.
bool surface_item_is_variable(int surface, int type);
constexpr int kVariableCurvature = 1;
constexpr int kVariableThickness = 3;

constexpr int kMsgTableFull = -1212;
constexpr int kMsgBadDeleteSurface = -498;

}  // namespace vr
