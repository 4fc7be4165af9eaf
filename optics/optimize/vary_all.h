// Variables made in bulk (every curvature, every thickness or every air space at once), the
// items valid on a surface, the lookups by which the lens commands refuse to fight a variable,
// and the renumbering of variables and operands when surfaces are inserted or deleted.
#pragma once

namespace vr {

// Values of the vary-all choice list.
constexpr int kVaryCurvatures = 32, kVaryThicknesses = 33, kVaryAirSpaces = 34;

// 0 or the message of the last definition that failed.
int var_vary_all(int kind);
int var_vary_all_command();
int var_vary_all_quiet_command();

// Whether item is a valid variable item on surface (the rules of the item list builder).
bool var_item_valid_on_surface(int item, int surface);
// List builder: the variable item list reduced to the items valid on the surface of
// argument 2 (the current surface without it); -2857 when none is.
int var_item_names_command();

// The first variable (lowest index) of curvature, thickness or model glass on surface, in
// configuration 0 or the current one.
bool var_find_curvature(int surface, int* index);
bool var_find_thickness(int surface, int* index);
bool var_find_glass(int surface, int* index);

// Lens hooks: a surface inserted at position moves the later surfaces up by one; a deleted
// surface takes its variables with it.
int opt_surface_inserted(int position);
void opt_surface_deleted(int surface);
// Surfaces first .. last turned end for end: their variables follow them.
void opt_surfaces_reversed(int first, int last);

}  // namespace vr
