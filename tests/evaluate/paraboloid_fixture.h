// The analyses of the ray set typed as a user types them, on the f/5 paraboloid (R -200,
// conic -1, beam radius 10, image 100 in front of the mirror plus a focus shift, 0.5 um): the
// installation's definitions and messages, the handlers of the energy, spread-profile,
// transfer-function and Zernike commands and the ray-set commands they run, and a set of
// conditions of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/energy.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/evaluate/zernike_fit.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr::test {

class ParaboloidAnalysis : public EvaluationLens {
protected:
    TypedLines t;
    RaySetConditions cond{};

    void SetUp() override
    {
        EvaluationLens::SetUp();
        t.open({{handler_id::geo_energy_dist_command, geo_energy_dist_command},
                {handler_id::geo_spread_profile_command, geo_spread_profile_command},
                {handler_id::point_intensity_command, point_intensity_command},
                {handler_id::transfer_function_command, transfer_function_command},
                {handler_id::zernike_fit_command, zernike_fit_command},
                {handler_id::zernike_fit_poly_command, zernike_fit_poly_command},
                {handler_id::spot_size_front_command, spot_size_front_command},
                {handler_id::spot_analysis_front_command, spot_analysis_front_command},
                {handler_id::spot_size_command, spot_size_command},
                {handler_id::spot_report_command, spot_report_command},
                {handler_id::ray_set_conditions_command, ray_set_conditions_command}});
        if (HasFatalFailure()) return;
        lens_services.output_real = vr::output_real;
        lens_services.command_name = command_name;
        set_spot_conditions_defaults(cond);
        cond.polychromatic = 0;
        lens.spot_conditions = &cond;
        ASSERT_EQ(layout_preferences(), 0);
        ASSERT_EQ(alloc_ray_set(), 0);
    }
    void TearDown() override
    {
        lens.spot_conditions = nullptr;
        t.close();
        EvaluationLens::TearDown();
    }
    void paraboloid(double dz = 0)
    {
        build({{-1.0 / 200, -100 + dz, 1}, {0, 0, 1}});
        surface_table[1].conic = -1;
        surface_table[1].medium_kind = kMediumMirror;
        lens.entrance_beam_radius = 10;
        lens.field_angle = 0;
        lens.field_kind = 1;
        lens.wavelength_table[0] = {0.5, 1.0};
        lens.wavelength_count = 1;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(aim(0), 0);
    }
    // A new ray set at the given divisions, the mirror-symmetric half when mirror is 1.
    int prepare(double divisions, int mirror = 0)
    {
        cond.aperture_divisions = divisions;
        meridional_symmetry = std::uint8_t(mirror);
        flag_clear(kBitRaySetValid);
        return prepare_ray_set();
    }
};

}  // namespace vr::test
