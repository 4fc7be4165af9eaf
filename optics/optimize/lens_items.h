// One numbering of lens quantities (item codes) for the optimizer, the sliders and the
// tolerancing: read by (item, surface, sub-index), written through an OptVariable reference.
// Neither runs the lens set-up; callers set up the lens once after a batch.
#pragma once
#include "optics/optimize/opt_tables.h"

namespace vr {

double lens_item_get(int item, int surface, int sub);
void lens_item_set(OptVariable* reference, double value);

// True when sub is no valid element for the item on that surface (the variables command checks
// it when a variable is defined; get and set rely on it).
bool var_sub_index_invalid(int item, int surface, int sub);

}  // namespace vr
