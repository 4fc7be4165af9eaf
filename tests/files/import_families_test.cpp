// The readers of other lens files, of ".len"/".lns" keyword files and of numeric ".dat" lens
// files, on fixtures written for the tests: first-order results against a paraxial trace of the
// fixture's own numbers, the readers' rules and edge cases, bad input and the faults mended.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "optics/files/change_detection.h"
#include "optics/files/import_commands.h"
#include "optics/files/import_dat.h"
#include "optics/files/import_frame.h"
#include "optics/files/import_lns.h"
#include "optics/files/import_other.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

std::string read_fixture(const std::string& name)
{
    std::ifstream f(std::string(VORN_TEST_DATA) + "/imports/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ImportFamilies : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        saved_ask_ = ask_yes_no_cancel;
        ask_yes_no_cancel = [](int) { return 1; };  // No: the lens is replaced without saving
    }
    void TearDown() override
    {
        import_translation_override = nullptr;
        ask_yes_no_cancel = saved_ask_;
        ProgramRoad::TearDown();
    }
    // Writes the text as the file and imports it; the import's output.
    std::string import_text(const std::string& name, const std::string& text, int* result = nullptr)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        take_output();
        const int e = run("import_lens_file 0 \"" + path + "\"");
        if (result) *result = e;
        else EXPECT_EQ(e, 0) << text;
        return take_output();
    }
    int (*saved_ask_)(int) = nullptr;
};

std::string trimmed(const char* padded) { return trimmed_glass_name(padded); }

// The doublet of the fixtures: curvatures, thicknesses and d-line indices.
constexpr double kC[3] = {1 / 61.47, 1 / -44.64, 1 / -129.94};
constexpr double kT[2] = {6, 2.5};
constexpr double kN[2] = {1.5168, 1.62004};

// Effective focal length by a y-nu trace of a ray parallel to the axis, written from the
// fixture's numbers (not from the imported lens).
double doublet_efl()
{
    const double n[4] = {1, kN[0], kN[1], 1};
    double y = 1, nu = 0;
    for (int s = 0; s < 3; ++s) {
        nu -= y * kC[s] * (n[s + 1] - n[s]);
        if (s < 2) y += kT[s] * nu / n[s + 1];
    }
    return -1.0 / nu;
}

double imported_efl()
{
    const SurfaceRecord& last = surface_table[lens.image_surface - 1];
    return -surface_table[1].paraxial_axial_height / last.paraxial_axial_slope;
}

void expect_doublet(const char* which)
{
    SCOPED_TRACE(which);
    ASSERT_EQ(lens.image_surface, 4);
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(surface_table[s].curvature, kC[s - 1], 1e-12) << s;
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 6);
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 2.5);
    EXPECT_DOUBLE_EQ(surface_table[3].thickness, 95);
    // Nameless glasses become table glasses named after the surface behind them.
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "GLASS2");
    EXPECT_EQ(trimmed(surface_table[2].glass_name), "GLASS3");
    EXPECT_EQ(surface_table[3].medium_kind, kMediumAir);
    // Millimetres to micrometres, and d, C, F taken as d, F, C.
    ASSERT_EQ(lens.wavelength_count, 3);
    EXPECT_NEAR(lens.wavelength_table[0].wavelength, 0.58756, 1e-12);
    EXPECT_NEAR(lens.wavelength_table[1].wavelength, 0.48613, 1e-12);
    EXPECT_NEAR(lens.wavelength_table[2].wavelength, 0.65627, 1e-12);
    ASSERT_TRUE(surface_table[1].index_table && surface_table[2].index_table);
    // The indices follow their wavelengths through the swap.
    EXPECT_NEAR(surface_table[1].index_table[0], 1.5168, 1e-9);
    EXPECT_NEAR(surface_table[1].index_table[1], 1.52238, 1e-9);
    EXPECT_NEAR(surface_table[1].index_table[2], 1.51432, 1e-9);
    EXPECT_NEAR(surface_table[2].index_table[1], 1.63208, 1e-9);
    // An infinite object: beam radius from header values B and C, the field an angle.
    EXPECT_DOUBLE_EQ(lens.entrance_beam_radius, 10);
    EXPECT_EQ(lens.field_kind, 1);
    EXPECT_NEAR(lens.field_angle, 5 * 0.017453292519943295, 1e-15);
    EXPECT_EQ(lens.aperture_stop_surface, 1);
    EXPECT_NEAR(imported_efl(), doublet_efl(), 1e-9 * doublet_efl());
}

TEST_F(ImportFamilies, DoubletReadFromDatAndLnsHasTheFocalLengthOfItsParaxialTrace)
{
    // The trace written here agrees with the system matrix of the same numbers worked by hand
    // (93.117276 mm).
    ASSERT_NEAR(doublet_efl(), 93.117276243, 1e-8);
    import_text("doublet.dat", read_fixture("doublet.dat"));
    expect_doublet(".dat");
    import_text("doublet.lns", read_fixture("doublet.lns"));
    expect_doublet(".lns");
}

}  // namespace
}  // namespace vr
