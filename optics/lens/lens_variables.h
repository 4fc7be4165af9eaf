// Command-language variables that name lens quantities: the address of the storage behind a
// variable number and its indexes, and the extents of the array variables.
#pragma once
#include <cstdint>

namespace vr {

// Address of the quantity variable `number` names for first index i (usually the surface) and
// second index j, or null when it does not exist for these indexes. Quantities that are
// computed or stored in another width come back in a scratch cell: writing there changes
// nothing in the lens.
void* lens_item_address(int number, int i, int j);

// Six general arrays of 2000 reals (variables 53 to 58).
constexpr int kGeneralArrayLength = 2000;
extern double general_arrays[6][kGeneralArrayLength];

// One built-in variable's two extents and the kinds that decide them (0 keeps the extent).
struct VariableExtent {
    std::int16_t dims[2];
    std::int16_t kinds[2];
};
constexpr int kLensVariableCount = 345;

// The dimension kinds and static second extent the lens variables carry, for the table of
// the command language (kinds 0 and extent 0 for numbers that carry none).
VariableExtent lens_variable_extent_kinds(int number);
// Recomputes the extents of every entry of the table from its kinds and the present lens.
void refresh_variable_dims(VariableExtent* table, int count);

}  // namespace vr
