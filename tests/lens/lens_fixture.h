// A small lens in memory for the lens tests: tables of 8 surfaces and 6 wavelengths, a new
// lens, and fakes of the services that record what the lens code shows.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <cstdlib>

#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "platform/files.h"

namespace vr {

inline std::vector<std::pair<int, long long>> shown;
inline std::vector<std::string> shown_texts;
inline const double* fake_wavelengths = nullptr;
inline void clear_shown()
{
    shown.clear();
    shown_texts.clear();
}
inline const double* fake_weights = nullptr;

class LensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_shown();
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
        // The hand-made catalogs, and a private catalog of the test's own.
        char dir[] = "/tmp/vorn-lens-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        private_dir = dir;
        if (with_private_catalog)
            pf::copy_file(VORN_TEST_DATA "/glass/private.glc", private_dir + "/private.glc");
        set_glass_catalog_folders(VORN_TEST_DATA "/glass", private_dir);
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
        if (auto entries = pf::list_directory(private_dir)) {
            for (const auto& e : *entries) pf::remove_file(private_dir + "/" + e.name);
        }
        pf::remove_directory(private_dir);
    }
    bool with_private_catalog = true;
    std::string private_dir;
};

}  // namespace vr
