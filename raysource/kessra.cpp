// The ray-source library of this build has no source model behind it: every export succeeds
// at once, keeps no state and leaves what its pointers point at as the caller prepared it.
#include "raysource/kessra.h"

KESSRA_API int ksReadSourceData(const char*, double) { return 0; }
KESSRA_API int ksCalcTotalFlux(std::int32_t) { return 0; }
KESSRA_API int ksDeleteSource(void) { return 0; }
KESSRA_API int ksGetRandomRay(ksRay*, int*) { return 0; }
KESSRA_API int ksPrepareRayGeneration(double*, int, double, double, double, double) { return 0; }
KESSRA_API int ksRotate(double, double, double) { return 0; }
KESSRA_API int ksScale(double, double, double) { return 0; }
KESSRA_API int ksTranslate(double, double, double) { return 0; }
KESSRA_API int ksSourceOpen(const char*) { return 0; }
KESSRA_API int ksSourceClose(void) { return 0; }
