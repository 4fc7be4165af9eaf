// Thermal expansion of the lens dimensions for a temperature step: radii, thicknesses,
// apertures and the coefficients of aspheric, spline and diffractive data.
#pragma once

namespace vr {

extern double glass_temperature;  // the temperature the lens dimensions were last valid for
extern unsigned char temperature_changed;

// Expands every surface for dT = lens.temperature - old_temperature.
void thermal_expand_lens(double old_temperature);
void expand_surface_shape(double a, int s);
void expand_diffractive(double old_temperature, int s, int kind_behind, int kind_in_front);

}  // namespace vr
