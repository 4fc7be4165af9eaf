// What the drawing files share inside the module.
#pragma once

namespace vr {

struct DrawConditions;
struct SurfaceRecord;

namespace drawdetail {
DrawConditions& conditions();
double primary_index(int s);
double sag_at(const SurfaceRecord& s, double x, double y);
void scale_viewport_height(double factor);
void record_rewritten_command();
}  // namespace drawdetail

}  // namespace vr
