// The ray-source library through its exported names, loaded the way any client binds it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "raysource/kessra.h"

// Calls each export directly and expects a 0 return, with the ray, count and received value filled
// beforehand so that any write to them would show.
TEST(Kessra, EveryExportSucceedsAndLeavesItsOutArgumentsAlone)
{
    ksRay ray;
    // Gives the seven components distinct nonzero values, 1.5 up to 10.5, all exact in binary, so
    // the later equality checks need no tolerance.
    for (int i = 0; i < 7; ++i)
        ray.v[i] = 1.5 * (i + 1);
    int n = 42;
    double received = -3.25;

    EXPECT_EQ(ksReadSourceData("source.dat", 1.0), 0);
    EXPECT_EQ(ksCalcTotalFlux(7), 0);
    EXPECT_EQ(ksPrepareRayGeneration(&received, 100, 1, 2, 3, 4), 0);
    EXPECT_EQ(ksGetRandomRay(&ray, &n), 0);
    EXPECT_EQ(ksRotate(1, 2, 3), 0);
    EXPECT_EQ(ksScale(1, 2, 3), 0);
    EXPECT_EQ(ksTranslate(1, 2, 3), 0);
    EXPECT_EQ(ksSourceOpen("x"), 0);
    EXPECT_EQ(ksSourceClose(), 0);
    EXPECT_EQ(ksDeleteSource(), 0);

    EXPECT_EQ(received, -3.25);
    EXPECT_EQ(n, 42);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ray.v[i], 1.5 * (i + 1));
}

TEST(Kessra, SharedLibraryExportsAllTenNames)
{
    std::string path = std::string(VORN_BUILD_ROOT) + "/libKessra.so";
    // RTLD_NOW makes an unresolved function fail here rather than at its first call. The assertion
    // must stop a null handle, which dlsym can take as the global search scope.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    // dlsym matches the literal symbol name, so a C++-mangled export would not be found.
    for (const char* name : {"ksReadSourceData", "ksCalcTotalFlux", "ksDeleteSource", "ksGetRandomRay",
                             "ksPrepareRayGeneration", "ksRotate", "ksScale", "ksTranslate",
                             "ksSourceOpen", "ksSourceClose"})
        EXPECT_NE(dlsym(h, name), nullptr) << name;
    dlclose(h);
}
