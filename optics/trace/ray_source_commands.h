// The ray-source commands: the command language's road to the ray-source library (load a
// source description, rotate it, prepare ray generation, draw random rays, delete it). Each row
// calls one library function through a thin wrapper and makes the library's result the
// command's integer value.
#pragma once

#include "raysource/kessra.h"

namespace vr {

constexpr int kStateSourceLoaded = 86;
constexpr int kMsgRaySourceNotFinite = -2691;  // values: int (the argument's position, from 1)

// Command rows of the handler.
constexpr int kRowSourceRead = 926;
constexpr int kRowSourceRotate = 927;
constexpr int kRowSourcePrepare = 928;
constexpr int kRowSourceRandomRay = 929;
constexpr int kRowSourceDelete = 930;

// The five library functions the commands call: the exports of the library the program is
// linked with. Tests put recording fakes in their place.
struct RaySourceLibrary {
    int (*read_source_data)(const char* file_name, double scale);
    int (*rotate)(double a, double b, double c);
    int (*prepare_ray_generation)(double* received, int count, double p1, double p2, double p3, double p4);
    int (*get_random_ray)(ksRay* ray, int* value);
    int (*delete_source)();
};
extern RaySourceLibrary ray_source_library;

// The wrappers, one per library function; each returns the library's result.
int source_read_data(const char* file_name, double scale);
int source_rotate(double a, double b, double c);
int source_prepare_rays(double* received, int count, double p1, double p2, double p3, double p4);
int source_random_ray(ksRay* ray, int* value);
int source_delete();

// Handler entry 260: rows 926 to 930 by the running command.
int ray_source_command();

}  // namespace vr
