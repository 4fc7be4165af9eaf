// The ray-trace speed test: a built-in system of six biconvex elements and a plane, traced by a
// compact skew-ray trace of its own (not the lens, not the program's trace), timed over a run
// of rays through 3 and through 13 surfaces, then the final state of the last ray as a check of
// the arithmetic.
#pragma once
#include <cstdint>

namespace vr {

constexpr int kMsgSpeedTestRayCount = -2690;  // values: int, int (the smallest and largest count)

// The most rays one run traces: a run of 100 million rays takes about a minute. The fuzz target
// lowers it so that every input runs quickly.
extern int speed_test_ray_limit;

// The stopwatch the test reads: elapsed_ms of the command layer (mode 1 sets the mark, 0 reads
// the milliseconds since it). Tests put a clock of their own in its place.
extern std::uint32_t (*speed_test_clock)(int mode);

// Handler entry 96: argument 0 is the number of rays.
int ray_trace_speed_test_command();

}  // namespace vr
