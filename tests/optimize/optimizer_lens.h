// A singlet in memory for the optimizer tests: radii 50 and -50, thickness 5, index 1.6 at every
// wavelength, entrance beam radius 10, object at infinity, image 80 behind surface 2. The tables
// are made small, and the operand procedure is a C++ hook the test chooses.
#pragma once
#include <gtest/gtest.h>

#include <bitset>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/optimize/variable_editor.h"

namespace vr::test {

// Called through the run_procedure hook that SetUp installs. SetUp sets it back to null, so a test
// assigns it only after SetUp has run.
inline void (*procedure)() = nullptr;

// EFL and BFL of the lens at wavelength w by a y-nu trace from infinity.
inline void paraxial_efl_bfl(int w, double* efl, double* bfl)
{
    // A ray parallel to the axis enters at height 1; nu is index times angle. For the default
    // singlet nu is -0.012 after surface 1, y falls to 0.9625 and nu ends at -0.02355, giving an
    // EFL of about 42.46 and a BFL of about 40.87.
    double y = 1, nu = 0, n = 1;
    for (int s = 1; s < lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        const double n2 = r.index_table ? r.index_table[w] : 1.0;
        nu -= y * r.curvature * (n2 - n);
        n = n2;
        // No transfer follows the last surface before the image, so y stays the height there,
        // which the BFL needs.
        if (s + 1 < lens.image_surface) y += r.thickness * nu / n;
    }
    *efl = -1 / nu;
    *bfl = -y / nu;
}

class OptimizerLens : public ::testing::Test {
protected:
    // Owns the index rows that surface_table points into; set() refills them in place, so the
    // pointers stay valid.
    std::vector<std::vector<double>> index;

    void SetUp() override
    {
        lens_services = LensServices{};
        lens_services.max_surfaces = 12;
        lens_services.max_wavelengths = 6;
        clear_state_bits();
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
        index.assign(13, std::vector<double>(6, 1.0));
        for (int s = 0; s <= 12; ++s) surface_table[s].index_table = index[std::size_t(s)].data();
        glass_resolve_needed = 0;
        glass_indices_stale = 0;
        surface_table[0].thickness = 1e20;
        set(1, 0.02, 5, 1.6);
        set(2, -0.02, 80, 1.0);
        set(3, 0, 0, 1.0);
        lens.image_surface = 3;
        lens.entrance_beam_radius = 10;
        ASSERT_EQ(lens_setup(), 0);
        // A function-local static, so the preferences are laid out once per process, not once per
        // test.
        static const bool laid_out = layout_preferences() == 0;
        ASSERT_TRUE(laid_out);
        // Preferences 5 and 6 give the variable and operand table capacities, so they are set
        // before the tables are allocated below.
        set_pref_int(5, 20);
        set_pref_int(6, 40);
        set_pref_int(7, 4);
        set_pref_flag(83, 0);
        opt_free_tables();
        ASSERT_EQ(opt_alloc_tables(kRowAllocVariables), 0);
        ASSERT_EQ(opt_alloc_tables(kRowAllocOperands), 0);
        opt_reset_for_new_lens();
        ope_use_default_names();
        opt_hooks = OptimizeHooks{};
        opt_hooks.run_procedure = [](const char*) {
            if (procedure) procedure();
            return 0;
        };
        procedure = nullptr;
    }
    void TearDown() override
    {
        opt_free_tables();
        opt_hooks = OptimizeHooks{};
        release_lens();
        lens_services = LensServices{};
    }
    // Writes n, the index behind surface s, at all wavelengths. It does not run lens_setup; the
    // caller does that afterwards.
    void set(int s, double c, double t, double n)
    {
        surface_table[s].curvature = c;
        surface_table[s].thickness = t;
        std::fill(index[std::size_t(s)].begin(), index[std::size_t(s)].end(), n);
        surface_table[s].medium_kind = n != 1.0 ? kMediumCatalogGlass : kMediumAir;
    }
    void variable(int surface, int item, double min = 0, double max = 0)
    {
        VariableEdit e;
        // opt_variable_last is a zero-based index, -1 when empty, while numbers start at 1: an
        // empty table gives 1, one variable gives 2.
        e.number = opt_variable_last + 2;
        e.surface = surface;
        e.item = item;
        e.minimum = min;
        e.maximum = max;
        ASSERT_EQ(var_command_body(e), 0);
        opt_data_changed(kRowVariablesChanged, 0);
    }
    void operand(const char* text, double weight = 1)
    {
        // The index equals the current count, so the operand is appended.
        ASSERT_EQ(ope_define(3, opt_operand_count, text, weight, ""), 0) << text;
        opt_data_changed(kRowOperandsChanged, 0);
    }
    void constraint(const char* text, double target)
    {
        operand(text);
        // Mode 1 turns the operand just appended into an equality constraint.
        opt_operands[opt_operand_count - 1].mode = 1;
        opt_operands[opt_operand_count - 1].target = target;
    }
};

}  // namespace vr::test
