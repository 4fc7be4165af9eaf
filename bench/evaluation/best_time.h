// The best of several timed runs, in milliseconds: the evaluation benchmarks' one timer.
#pragma once
#include <algorithm>
#include <chrono>

namespace vr::bench {

template <class Work>
double best_ms(int repeats, Work work)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

}  // namespace vr::bench
