// Command handlers of the object point and the ray listings (handler entries 169 to 172).
#pragma once

namespace vr {

int object_point_command();       // 169: rows 808 to 811
int single_ray_command();         // 170: rows 812, 814, 815
int ray_fan_listing_command();    // 171: row 816
int trace_ray_arrays_command();   // 172: row 817

// " (WAVELENGTH n)" when the current wavelength is not the first, then the end of the line.
void print_wavelength_note();

// Bounds of the fan size and of the batch of the trace-arrays command.
constexpr int kMaxFanRays = 10000;

}  // namespace vr
