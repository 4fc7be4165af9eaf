// The real-ray merit the optimization and tolerancing benchmarks share: nine operands, the RMS
// spot radius about the centroid of an n x n pupil grid (the rays inside the circle) at fields 0,
// 0.7 and 1 and three wavelengths, traced through trace_rays. The results go into operands 1-9.
#pragma once
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "optics/optimize/operand_language.h"
#include "optics/trace/ray_trace.h"

namespace vr::bench {

// The number of rays traced.
inline long rms_spot_operands(int n, std::vector<RayRecord>& grid)
{
    long traced = 0;
    int k = 1;
    for (double field : {0.0, 0.7, 1.0})
        for (int w = 0; w < 3; ++w) {
            grid.clear();
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const double fx = -1 + (2 * j + 1) / double(n), fy = -1 + (2 * i + 1) / double(n);
                    if (fx * fx + fy * fy > 1) continue;
                    // Made in place: a ray record is large, and a copy costs as much as
                    // clearing it.
                    RayRecord& r = grid.emplace_back();
                    r.fby = field;
                    r.fxrf = fx;
                    r.fyrf = fy;
                    r.wavelength = w;
                    r.trace_mode = kModeScratch;
                }
            trace_rays(std::span<RayRecord>(grid.data(), grid.size()));
            traced += long(grid.size());
            double sx = 0, sy = 0, sxx = 0, syy = 0;
            int count = 0;
            for (const RayRecord& r : grid) {
                if (r.error != 0) continue;
                sx += r.x;
                sy += r.y;
                sxx += r.x * r.x;
                syy += r.y * r.y;
                ++count;
            }
            double rms = 1;
            if (count > 0) {
                sx /= count;
                sy /= count;
                rms = std::sqrt(std::max(0.0, sxx / count - sx * sx + syy / count - sy * sy));
            }
            operand_procedure_results[k++] = rms;
        }
    return traced;
}

}  // namespace vr::bench
