// A batch of rays given point by point in argument arrays (start point, direction and
// wavelength number each), traced to the image; their positions and direction cosines there go
// back in further arrays.
#include <cmath>
#include <cstdint>

#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/main_loop.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

constexpr int kNoRays = -3199;
constexpr int kShortArray = -3200;
constexpr int kArrayArguments = 15;
constexpr double kFailed = 1e20;

const ArgumentCell* cell(int k)
{
    return arg_vector && k < arg_count ? arg_vector[k] : nullptr;
}

// The elements of array argument k when it holds at least n of the expected type.
template <class T>
T* elements(int k, int n, int type)
{
    const ArgumentCell* c = cell(k);
    if (!c || c->type != type || c->length < n || !c->value.p) return nullptr;
    return static_cast<T*>(c->value.p);
}

}  // namespace

int trace_ray_arrays_command()
{
    const ArgumentCell* count = cell(0);
    int n = 0;
    if (count && count->length == 0) {
        if (count->type == 1) n = count->value.i;
        if (count->type == 2 && std::isfinite(count->value.r) && std::fabs(count->value.r) < 2147483647.0)
            n = static_cast<int>(count->value.r);
    }
    if (n < 1) {
        return_int(kNoRays);
        return 0;
    }
    // Every array is checked before the first ray: a short one, even a result array, leaves all
    // of them as they were.
    std::int32_t* wl = elements<std::int32_t>(1, n, 1);
    double* in[7];
    double* out[7];
    bool complete = wl != nullptr;
    for (int k = 0; k < 7; ++k) {
        in[k] = elements<double>(2 + k, n, 2);
        out[k] = elements<double>(9 + k, n, 2);
        complete = complete && in[k] && out[k];
    }
    static_assert(kArrayArguments == 15);
    if (!complete) {
        return_int(kShortArray);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (i % 1024 == 1023 && poll_escape() != 0) break;
        RayRecord ray{};
        const long long w = static_cast<long long>(wl[i]) - 1;
        ray.wavelength = w < 0 || w >= lens.wavelength_count ? 0 : static_cast<std::int32_t>(w);
        ray.trace_mode = kModeListed;
        ray.fbx = in[0][i];
        ray.fby = in[1][i];
        ray.fbz = in[2][i];
        ray.fxrf = in[3][i];
        ray.fyrf = in[4][i];
        ray.dir_m_in = in[5][i];
        ray.intensity = in[6][i];
        bool finite = true;
        for (int k = 0; k < 6; ++k) finite = finite && std::isfinite(in[k][i]);
        if (finite) {
            start_ray_from_coordinates(ray);
            while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
        }
        if (!finite || ray.error != 0) {
            for (double* o : out) o[i] = kFailed;
            continue;
        }
        out[0][i] = ray.x;
        out[1][i] = ray.y;
        out[2][i] = ray.z;
        out[3][i] = ray.dir_k;
        out[4][i] = ray.dir_l;
        out[5][i] = ray.dir_m;
        out[6][i] = ray.intensity;
    }
    return_int(0);
    return 0;
}

}  // namespace vr
