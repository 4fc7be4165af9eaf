// The point list the lens drawing shares with the trace. Row 0 is the drawing code's working
// point; rows 1 and up hold the curved path of a ray through a gradient-index medium, which the
// trace appends in trace mode 3 (the ray's res_u counts them) and grows when it is full. The
// drawing code sets the list up at start-up and draws from it.
#pragma once
#include "optics/trace/ray_record.h"

namespace vr {

extern double** drawing_points;  // rows of x, y, z
extern int point_capacity;       // rows allocated
constexpr int kDrawingPointGrowth = 502;

// Appends (x, y, z) after the ray's last path point, growing the list by kDrawingPointGrowth
// rows when it is full; false (the point dropped) when the memory for that is not there.
bool append_drawing_point(RayRecord& ray, double x, double y, double z);

// Stores (x, y, z) in row `row` of the list (the working point is row 0; the surface-distance
// routine leaves its two points in rows 0 and 1). Rows beyond the first block are not slots:
// such a row, or a list that cannot be made, stores nothing.
void set_point_slot(int row, double x, double y, double z);

void release_drawing_points();

}  // namespace vr
