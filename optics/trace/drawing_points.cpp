// The shared point list of the lens drawing, as far as the trace fills it.
#include "optics/trace/drawing_points.h"

#include "framework/command/runtime_basics.h"

namespace vr {

double** drawing_points = nullptr;
int point_capacity = 0;

bool append_drawing_point(RayRecord& ray, double x, double y, double z)
{
    int row = static_cast<int>(ray.res_u) + 1;
    if (row < 1) return false;
    if (row >= point_capacity) {
        int grown = point_capacity + kDrawingPointGrowth;
        double** block = alloc_matrix_of<double>(grown, 3);
        if (!block) return false;
        for (int i = 0; i < point_capacity; ++i)
            for (int k = 0; k < 3; ++k) block[i][k] = drawing_points[i][k];
        free_matrix_of(drawing_points);
        drawing_points = block;
        point_capacity = grown;
    }
    drawing_points[row][0] = x;
    drawing_points[row][1] = y;
    drawing_points[row][2] = z;
    ray.res_u = row;
    return true;
}

void release_drawing_points()
{
    free_matrix_of(drawing_points);
    drawing_points = nullptr;
    point_capacity = 0;
}

}  // namespace vr
