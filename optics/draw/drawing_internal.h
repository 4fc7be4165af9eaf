// What the drawing files share inside the module.
#pragma once

namespace vr {

struct DrawConditions;
struct SurfaceRecord;
struct SpecialApertureEntry;

namespace drawdetail {
DrawConditions& conditions();
double primary_index(int s);
double sag_at(const SurfaceRecord& s, double x, double y);
void scale_viewport_height(double factor);
void record_rewritten_command();

// The outline of a drawn surface: its outer points Q0 (centre), Q1 (+y), Q2 (+x), Q3 (-y), Q4
// (-x) and the same of its inner aperture P0..P4, with their sags, in the surface's frame.
struct Outline {
    int surface = 0;
    bool starts_element = false;
    const SpecialApertureEntry* outer = nullptr;
    const SpecialApertureEntry* inner = nullptr;
    double q[5][3] = {};
    double p[5][3] = {};
};
extern Outline current_outline, previous_outline;
// 1 while the light runs backwards (after an odd number of reflections).
extern int mirror_parity;
void collect_surface_apertures(int s);
bool surface_starts_element(int s);
void update_element_side(int s);
bool surface_is_decentered(int s);
}  // namespace drawdetail

}  // namespace vr
