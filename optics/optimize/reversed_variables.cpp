// The optimization variables of a reversed surface range follow their surfaces.
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/vary_all.h"
#include "optics/optimize/variable_editor.h"

namespace vr {

namespace {

// Items that belong to the space after a surface rather than to the surface itself: the
// thickness, the model glass's index and dispersion and the gradient-index coefficients.
bool space_item(int item) { return item == 3 || item == 5 || item == 6 || (item >= 39 && item <= 64) || item == 108; }

}  // namespace

void opt_surfaces_reversed(int first, int last)
{
    if (!opt_variables) return;
    for (int k = 0; k <= opt_variable_last; ++k) {
        OptVariable& v = opt_variables[k];
        if (v.surface < first || v.surface > last) continue;
        int s = first + last - v.surface;
        // The space after surface s went to the space after first + last - 1 - s; the space
        // after the last surface of the range stays.
        if (space_item(v.item)) s = s == first ? last : s - 1;
        v.surface = static_cast<std::int16_t>(s);
    }
    var_sort();
}

}  // namespace vr
