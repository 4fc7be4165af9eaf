// The low-level changes of surface data that commands, sheets, the lens-file reader, imports and
// optimization go through: setters of the basic items, which keep the solve and pickup fields
// consistent, and the insertion and deletion of surfaces, which renumber every surface number
// the lens holds. None of them runs lens setup; callers run it afterwards.
#pragma once
#include <cstdint>

namespace vr {

// Curvature: kind and source always; the curvature itself for kinds 0, 6 and 7; the solve value
// for every kind but 0.
void set_curvature(int surface, int kind, int source, double solve_value, double curvature);
// Thickness: kind and both sources always; the thickness for kinds 0 and 8; the first solve
// value for every kind but 0, the second for kind 9 (edge thickness).
void set_thickness(int surface, int kind, int source1, int source2, double solve_value,
                   double solve_value2, double thickness);
// A curvature pickup carries the conic, so setting the conic drops the pickup first.
void set_conic_constant(int surface, double value);
void set_aperture(int surface, int kind, int source, double radius);
// Order 4, 6, 8 or 10 sets AD, AE, AF or AG, creating a standard six-coefficient record when
// the surface has none (or one of another layout). Returns 0 or the creation failure.
int set_asphere_coefficient(int surface, int order, double value);

// The medium after the surface. For a table glass (kind 0) or a model glass (kind 3) a table
// entry of that name is made in the glass cache from the running command's index arguments:
// the value for wavelength i is the argument after the model flag and the glass text (the
// third argument on) when it was given. Returns 0, -503 (tables not allocated, tce 0), or
// -9998 with -702 (the glass is an optimization variable) or -647 (cache full) formatted.
int set_glass(int surface, int kind, const char* name, int source);

// A default surface at position; the old surface there becomes position + 1. Every surface
// number >= position held by the lens moves up by one. Returns 0, the neighbours' result
// (operand plan rebuild), or -1212 when the table is full or the position is outside 1 ..
// image surface (the lens is then unchanged).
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

constexpr int kMsgGlassVariable = -702;
constexpr int kMsgGlassCacheFull = -647;
constexpr int kMsgTableFull = -1212;
constexpr int kMsgBadDeleteSurface = -498;

}  // namespace vr
