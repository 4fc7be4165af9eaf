// Lens item codes: one number per lens quantity wherever the lens editors meet it (the command
// row of the data command that sets it, and four column codes of the lens sheet), and reading or
// setting a quantity by its code. They touch the lens records only: no lens setup, no redraw.
#pragma once
#include <cstdint>

namespace vr {

using LensItemCode = std::int32_t;

// Column codes of the lens sheet's main columns.
constexpr LensItemCode kItemRadius = 1;
constexpr LensItemCode kItemThickness = 3;
constexpr LensItemCode kItemAperture = 5;
constexpr LensItemCode kItemCurvature = 10;

// The real quantity of the code for the index (surface, 0-based wavelength, or element). Codes
// not known, absent optional records and indices outside their table read 0.
double get_item_value(LensItemCode code, std::int32_t index);
// The integer quantity of the code for the surface; 0 for codes not known.
std::int32_t get_item_int(LensItemCode code, std::int32_t index);
// Stores the radius, thickness, aperture or curvature of the surface; other codes and surfaces
// outside the lens are ignored. Always 0.
std::int32_t set_item_value(LensItemCode code, std::int32_t surface, double value);

}  // namespace vr
