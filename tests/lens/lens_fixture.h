// A small lens in memory for the lens tests: tables of 8 surfaces and 6 wavelengths, a new
// lens, and fakes of the services that record what the lens code shows.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"

namespace vr {

inline std::vector<std::pair<int, long long>> shown;
inline std::vector<std::string> shown_texts;
inline const double* fake_wavelengths = nullptr;
inline const double* fake_weights = nullptr;

class LensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown.clear();
        shown_texts.clear();
        fake_wavelengths = nullptr;
        fake_weights = nullptr;
        lens_services = LensServices{};
        lens_services.max_surfaces = 8;
        lens_services.max_wavelengths = 6;
        lens_services.designer = [] { return "J. Doe"; };
        lens_services.wavelength_default = [](int i) {
            static const double ini[3] = {0.58756, 0.48613, 0.65627};
            return fake_wavelengths ? fake_wavelengths[i] : ini[i];
        };
        lens_services.weight_default = [](int i) { return fake_weights ? fake_weights[i] : 1.0; };
        lens_services.show_message = [](int n, long long v, const char* t) {
            shown.emplace_back(n, v);
            shown_texts.emplace_back(t ? t : "");
        };
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
    }
};

}  // namespace vr
