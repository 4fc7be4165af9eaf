// Entry of the main program.
#include <cstdio>

#include "app/engine_hooks.h"
#include "app/handler_table.h"
#include "raysource/kessra.h"

// The ray-source functions the program binds when it is loaded.
struct RaySourceBinding {
    int (*read_source_data)(const char*, double);
    int (*delete_source)();
    int (*get_random_ray)(ksRay*, int*);
    int (*prepare_ray_generation)(double*, int, double, double, double, double);
    int (*rotate)(double, double, double);
};
extern const RaySourceBinding ray_source;
const RaySourceBinding ray_source = {ksReadSourceData, ksDeleteSource, ksGetRandomRay,
                                     ksPrepareRayGeneration, ksRotate};

int main(int, char**)
{
    vr::install_program_handlers();
    vr::install_engine_hooks();
    std::puts("vornapp: the command layer is not built yet; there is nothing to run.");
    return 0;
}
