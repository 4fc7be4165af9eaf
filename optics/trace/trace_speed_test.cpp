#include "optics/trace/trace_speed_test.h"

#include <cmath>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/text_commands.h"

namespace vr {

int speed_test_ray_limit = 100000000;
std::uint32_t (*speed_test_clock)(int mode) = elapsed_ms;

namespace {

constexpr int kSurfaces = 13;

// The test system, entry k describing surface k (0 the object space, 14 past the last): six
// biconvex elements of radii +-100, centre thickness 1.0 and index 1.523 in air with gaps of
// 0.1, then a plane 0.1 behind the last. thickness[k - 1] is the space in front of surface k.
constexpr double curvature[15] = {0,     0.01, -0.01, 0.01, -0.01, 0.01, -0.01, 0.01,
                                  -0.01, 0.01, -0.01, 0.01, -0.01, 0,    0};
constexpr double thickness[15] = {0, 1.0, 0.1, 1.0, 0.1, 1.0, 0.1, 1.0,
                                  0.1, 1.0, 0.1, 1.0, 0.1, 1.0, 0};
constexpr double index[15] = {1.0,   1.523, 1.0, 1.523, 1.0, 1.523, 1.0, 1.523,
                              1.0,   1.523, 1.0, 1.523, 1.0, 1.0,   1.0};

// P = n(k-1)^2 c and Q = n(k)^2 - n(k-1)^2 of each surface: what the compact trace needs of the
// media, so that a surface costs two square roots and a division.
double P[15], Q[15];

// The ray: position and optical direction cosines (index times the geometric ones).
struct Ray {
    double x, y, z, K, L, M;
};

void prepare_system()
{
    for (int k = 1; k <= kSurfaces; ++k) {
        P[k] = index[k - 1] * index[k - 1] * curvature[k];
        Q[k] = index[k] * index[k] - index[k - 1] * index[k - 1];
    }
}

// From the point (10 fx, 10 fy, 0) of surface 1's vertex plane, coming from an object point at
// (0, -1e18, -1e20).
void start(Ray& r, double fx, double fy)
{
    r.x = 10 * fx;
    r.y = 10 * fy;
    r.z = 0;
    const double a = r.x / 1e20, b = (r.y + 1e18) / 1e20;
    r.M = 1 / std::sqrt(a * a + b * b + 1);
    r.L = b * r.M;
    r.K = a * r.M;
}

// Through surfaces 1 to last. Each step reads the values the steps before it left, in this
// order: the heights are moved before the direction that refracts at them.
void trace(Ray& r, int last)
{
    for (int k = 1; k <= last; ++k) {
        const double c = curvature[k];
        r.z -= thickness[k - 1];
        const double F = c * (r.x * r.x + r.y * r.y + r.z * r.z) - 2 * r.z;
        const double B = r.M - c * (r.K * r.x + r.L * r.y + r.M * r.z);
        const double D = B * B - F * P[k];
        const double root = std::sqrt(D);
        const double step = F / (B + root);
        r.x += step * r.K;
        const double G = std::sqrt(D + Q[k]) - root;
        const double gamma = c * G;
        r.K -= gamma * r.x;
        r.y += step * r.L;
        r.L -= gamma * r.y;
        r.z += step * r.M;
        r.M += G - gamma * r.z;
    }
}

// N rays spread evenly from the centre to the corner (10, 10) of the start plane.
void run(Ray& r, int count, int last)
{
    double fx = 0, fy = 0;
    const double step = 1.0 / count;
    for (int i = 0; i < count; ++i) {
        fx += step;
        fy += step;
        start(r, fx, fy);
        trace(r, last);
    }
}

// The ray count as an integer of 1 to the limit. The argument record holds the range, but a
// recorded or typed command text reaches the handler with whatever it held.
bool ray_count(int* count)
{
    const ArgumentCell* cell = arg_vector && arg_count > 0 ? arg_vector[0] : nullptr;
    double v = NAN;
    if (cell && cell->type == kTypeInt) v = cell->value.i;
    if (cell && cell->type == kTypeReal) v = cell->value.r;
    if (!(v >= 1 && v <= speed_test_ray_limit) || v != std::floor(v)) return false;
    *count = static_cast<int>(v);
    return true;
}

}  // namespace

int ray_trace_speed_test_command()
{
    int count = 0;
    if (!ray_count(&count)) {
        format_message_string(kMsgSpeedTestRayCount, {fmt_int(1), fmt_int(speed_test_ray_limit)});
        return kShownMessage;
    }
    prepare_system();
    print_format("\nNumber of rays is %d\n", count);
    print_format("START...\n");
    speed_test_clock(1);
    Ray ray{};
    run(ray, count, 3);
    const std::uint32_t lap = speed_test_clock(0);
    print_format("LAP...\n");
    run(ray, count, kSurfaces);
    const std::uint32_t stop = speed_test_clock(0);
    print_format("STOP!!!\n");
    // Ten ray-surfaces a ray over the time of the second run, as the figure has always been
    // given, so that it compares with the figures of other machines. A run within one tick of
    // the clock has no time to divide by.
    if (stop > lap)
        print_format("Ray-tracing speed is %7.1f surfs/sec\n", count * 10.0 / (stop * 0.001 - lap * 0.001));
    else
        print_format("Ray-tracing speed is too fast to time\n");
    print_format("\nAccuracy test:\n");
    print_format("x, y, z = %16.12f %16.12f %16.12f\n", ray.x, ray.y, ray.z);
    print_format("k, l, m = %16.12f %16.12f %16.12f\n", ray.K, ray.L, ray.M);
    const double error = 1 - (ray.K * ray.K + ray.L * ray.L + ray.M * ray.M);
    print_format("error   = %s\n\n", format_real(error, 10, 1));
    return 0;
}

}  // namespace vr
