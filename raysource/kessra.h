// The ray-source library's C interface. The main program binds these exports by name.
#pragma once
#include <cstdint>

#if defined(KESSRA_BUILD)
#define KESSRA_API extern "C" __attribute__((visibility("default")))
#else
#define KESSRA_API extern "C"
#endif

// One generated ray: seven reals, copied out by the caller in order.
struct ksRay {
    double v[7];
};

KESSRA_API int ksReadSourceData(const char* file_name, double scale);
KESSRA_API int ksCalcTotalFlux(std::int32_t value);
KESSRA_API int ksDeleteSource(void);
KESSRA_API int ksGetRandomRay(ksRay* ray, int* value);
KESSRA_API int ksPrepareRayGeneration(double* received, int count, double a, double b, double c,
                                      double d);
KESSRA_API int ksRotate(double x, double y, double z);
KESSRA_API int ksScale(double x, double y, double z);
KESSRA_API int ksTranslate(double x, double y, double z);
KESSRA_API int ksSourceOpen(const char* name);
KESSRA_API int ksSourceClose(void);
