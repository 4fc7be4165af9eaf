// The shared point list of the lens drawing, as far as the trace fills it.
#include "optics/trace/drawing_points.h"

#include "framework/command/runtime_basics.h"

namespace vr {

double** drawing_points = nullptr;
int point_capacity = 0;

namespace {

// Makes room for row, growing the list by kDrawingPointGrowth rows at a time; false when the
// memory for that is not there (the list is then unchanged).
bool room_for_row(int row)
{
    while (row >= point_capacity) {
        int grown = point_capacity + kDrawingPointGrowth;
        double** block = alloc_matrix_of<double>(grown, 3);
        if (!block) return false;
        for (int i = 0; i < point_capacity; ++i)
            for (int k = 0; k < 3; ++k) block[i][k] = drawing_points[i][k];
        free_matrix_of(drawing_points);
        drawing_points = block;
        point_capacity = grown;
    }
    return true;
}

}  // namespace

bool append_drawing_point(RayRecord& ray, double x, double y, double z)
{
    int row = static_cast<int>(ray.res_u) + 1;
    if (row < 1) return false;
    if (!room_for_row(row)) return false;
    drawing_points[row][0] = x;
    drawing_points[row][1] = y;
    drawing_points[row][2] = z;
    ray.res_u = row;
    return true;
}

void set_point_slot(int row, double x, double y, double z)
{
    if (row < 0 || row >= kDrawingPointGrowth || !room_for_row(row)) return;
    drawing_points[row][0] = x;
    drawing_points[row][1] = y;
    drawing_points[row][2] = z;
}

void release_drawing_points()
{
    free_matrix_of(drawing_points);
    drawing_points = nullptr;
    point_capacity = 0;
}

}  // namespace vr
