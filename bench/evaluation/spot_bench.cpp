// Time of one ray set (generation and evaluation) of a Cooke triplet on axis with three
// wavelengths, at 64 and at the default 17.03 aperture divisions, single-threaded.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/evaluation/cooke_triplet.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "framework/command/conditions.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

using namespace vr;
using vr::bench::conditions;
using vr::bench::set_up_triplet;

namespace {

double time_ray_set(double divisions, int repeats)
{
    conditions.aperture_divisions = divisions;
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        flag_clear(kBitRaySetValid);
        const auto t0 = std::chrono::steady_clock::now();
        if (prepare_ray_set() != 0) {
            std::printf("the ray set failed\n");
            return 0;
        }
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main()
{
    set_up_triplet();
    struct Case {
        double divisions;
        double bar_ms;
    } cases[] = {{64, 15}, {17.03, 2}};
    for (const Case& c : cases) {
        const double ms = time_ray_set(c.divisions, 20);
        std::printf("spot diagram, Cooke triplet, 3 wavelengths, SDAD %-6g %7.3f ms (%d rays)   bar %g ms\n",
                    c.divisions, ms, ray_set_count, c.bar_ms);
    }
    return 0;
}
