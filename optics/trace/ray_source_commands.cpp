#include "optics/trace/ray_source_commands.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/text_commands.h"

namespace vr {

RaySourceLibrary ray_source_library = {ksReadSourceData, ksRotate, ksPrepareRayGeneration, ksGetRandomRay,
                                       ksDeleteSource};

int source_read_data(const char* file_name, double scale)
{
    return ray_source_library.read_source_data(file_name, scale);
}
int source_rotate(double a, double b, double c) { return ray_source_library.rotate(a, b, c); }
int source_prepare_rays(double* received, int count, double p1, double p2, double p3, double p4)
{
    return ray_source_library.prepare_ray_generation(received, count, p1, p2, p3, p4);
}
int source_random_ray(ksRay* ray, int* value) { return ray_source_library.get_random_ray(ray, value); }
int source_delete() { return ray_source_library.delete_source(); }

namespace {

ArgumentCell* cell_at(int k) { return arg_vector && k < arg_count ? arg_vector[k] : nullptr; }

// Argument k as a finite real; false for a value the library must not be handed (NaN or an
// infinity, or an int that does not fit).
bool real_argument(int k, double* v)
{
    const ArgumentCell* c = cell_at(k);
    double r = 0;
    if (c && c->type == kTypeReal) r = c->value.r;
    if (c && c->type == kTypeInt) r = c->value.i;
    *v = r;
    return std::isfinite(r);
}

bool int_argument(int k, int* v)
{
    const ArgumentCell* c = cell_at(k);
    *v = 0;
    if (c && c->type == kTypeInt) *v = c->value.i;
    if (c && c->type == kTypeReal) {
        if (!(std::fabs(c->value.r) <= 2147483647.0)) return false;
        *v = static_cast<int>(c->value.r);
    }
    return true;
}

// Reads arguments first..first + n - 1 as reals; on a bad one the message names its position.
bool real_arguments(int first, int n, double* out, int* bad)
{
    for (int k = 0; k < n; ++k)
        if (!real_argument(first + k, &out[k])) {
            *bad = first + k;
            return false;
        }
    return true;
}

// Output argument k takes a value in the type of the variable it names.
void put_real(int k, double v)
{
    ArgumentCell* c = cell_at(k);
    if (!c) return;
    if (c->type == kTypeReal) c->value.r = v;
    if (c->type == kTypeInt) c->value.i = std::fabs(v) <= 2147483647.0 ? static_cast<std::int32_t>(v) : 0;
}

void put_int(int k, int v)
{
    ArgumentCell* c = cell_at(k);
    if (!c) return;
    if (c->type == kTypeInt) c->value.i = v;
    if (c->type == kTypeReal) c->value.r = v;
}

int refuse(int position)
{
    format_message_string(kMsgRaySourceNotFinite, {fmt_int(position + 1)});
    return kShownMessage;
}

}  // namespace

int ray_source_command()
{
    int result = 0, bad = 0;
    double v[4];
    switch (current_command) {
    case kRowSourceRead: {
        if (!real_argument(1, &v[0])) return refuse(1);
        const char* text = cell_text(cell_at(0));
        // Names typed or read from a file are written with either separator.
        std::string name = text ? text : "";
        for (char& ch : name)
            if (ch == '\\') ch = '/';
        result = source_read_data(name.c_str(), v[0] > 0 ? v[0] : 1.0);
        if (result == 0) flag_set(kStateSourceLoaded);
        break;
    }
    case kRowSourceRotate:
        if (!real_arguments(0, 3, v, &bad)) return refuse(bad);
        result = source_rotate(v[0], v[1], v[2]);
        break;
    case kRowSourcePrepare: {
        int count = 0;
        if (!int_argument(1, &count)) return refuse(1);
        if (!real_arguments(2, 4, v, &bad)) return refuse(bad);
        double received = v[0];
        result = source_prepare_rays(&received, count, v[0], v[1], v[2], v[3]);
        if (result == 0) put_real(0, received);
        break;
    }
    case kRowSourceRandomRay: {
        // A library that reports success without filling the record leaves zeros, never what
        // the stack held.
        ksRay ray{};
        int value = 0;
        result = source_random_ray(&ray, &value);
        if (result == 0) {
            for (int k = 0; k < 7; ++k) put_real(k, ray.v[k]);
            put_int(7, value);
        }
        break;
    }
    case kRowSourceDelete:
        result = source_delete();
        // The source is gone whatever the library says of it.
        flag_clear(kStateSourceLoaded);
        break;
    default:
        break;
    }
    return_int(result);
    return 0;
}

}  // namespace vr
