// The surface data, wavelength, glass, hologram, toric, coordinate and operating-condition
// commands run as typed lines (tests/command/typed_lines.h) through the real definitions,
// compiler, interpreter and handler table, in the lens context that lens entry pushes; the echo
// is the text output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/command/preferences.h"
#include "framework/command/conditions.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/numbered_surface_commands.h"
#include "optics/lens/operating_conditions.h"
#include "optics/lens/surface_data_commands.h"
#include "optics/lens/wavelength_glass_commands.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/lens_item_codes.h"
#include "tests/command/command_cells.h"
#include "tests/command/typed_lines.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

class SurfaceCommands : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        typed_.open({
            {handler_id::wavelength_command, wavelength_command},
            {handler_id::operating_conditions_command, operating_conditions_command},
            {handler_id::surface_data_command, surface_data_command},
            {handler_id::glass_command, glass_command},
            {handler_id::toric_curvature_command, toric_curvature_command},
            {handler_id::coordinates_command, coordinates_command},
            {handler_id::asphere_coefficient_command, asphere_coefficient_command},
            {handler_id::hologram_command, hologram_command},
            {handler_id::surface_text_command, surface_text_command},
            {handler_id::surface_value_command, surface_value_command},
            {handler_id::surface_glass_command, surface_glass_command},
            {handler_id::surface_compound_command, surface_compound_command},
            {handler_id::extend_lens_command, extend_lens_command},
            {handler_id::general_data_command, general_data_command},
        });
        if (HasFatalFailure()) return;
        lens_services.command_name = command_name_short;
        load_glass_catalogs();
        // Surfaces 1 to 3 in a lens of image surface 4, as lens entry leaves it.
        lens.image_surface = 4;
        lens.current_surface = 1;
        flag_set(kBitLensEntry);
        while (command_context.count) pop_command_context();
        push_command_context('L');
        lens_setup_runs = 0;
    }
    void TearDown() override
    {
        while (command_context.count) pop_command_context();
        typed_.close();
        close_glass_catalogs();
        LensFixture::TearDown();
    }
    int run(const char* line) { return typed_.run(line); }
    // The lines printed since the last call.
    std::string take() { return typed_.take_output(); }
    std::string last_shown() const { return typed_.messages.empty() ? "" : typed_.messages.back(); }
    // The line fails and the report shows message n (a message that takes no values).
    ::testing::AssertionResult refused(const char* line, int n)
    {
        typed_.messages.clear();
        const int e = run(line);
        if (e == 0) return ::testing::AssertionFailure() << line << " ran";
        if (last_shown().find(message_text(n)) == std::string::npos)
            return ::testing::AssertionFailure() << line << " showed \"" << last_shown() << "\"";
        return ::testing::AssertionSuccess();
    }
    SurfaceRecord& surface(int n) { return surface_table[n]; }
    test::TypedLines typed_;
};

TEST_F(SurfaceCommands, DataRowsStoreAndEchoAsLensFileLines)
{
    struct Case {
        const char* line;
        const char* echo;
    };
    const Case cases[] = {
        {"RD 50", "RD   50\n"},
        {"TH 5.5", "TH   5.5\n"},
        {"CC -1", "CC   -1\n"},
        {"TCE 71", "TCE   71\n"},
        {"GSP 0.002", "GSP  0.002\n"},
        {"GOR 2", "GOR          2\n"},
        {"AST 2", "AST          2\n"},
        {"AD 1e-05", "AD   1e-05\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(take(), c.echo) << c.line;
    }
    EXPECT_DOUBLE_EQ(surface(1).curvature, 1.0 / 50);
    EXPECT_EQ(surface(1).thickness, 5.5);
    EXPECT_EQ(surface(1).conic, -1);
    EXPECT_EQ(surface(1).tce, 71);
    EXPECT_EQ(surface(1).grating_spacing, 0.002);
    EXPECT_EQ(surface(1).diffraction_order, 2);
    EXPECT_EQ(lens.aperture_stop_surface, 2);
    ASSERT_NE(surface(1).asphere, nullptr);
    EXPECT_EQ(surface(1).asphere->count, 6);
    EXPECT_EQ(surface(1).asphere->coefficients[2], 1e-05);
    // Command mode leaves lens setup to whoever started the command.
    EXPECT_EQ(lens_setup_runs, 0);
}

TEST_F(SurfaceCommands, FixedKindsRefuseThePlainRowsOnly)
{
    surface(1).curvature = 0.01;
    surface(1).curvature_solve_kind = kCurvatureFixed;
    surface(1).thickness_solve_kind = kThicknessFixed;
    surface(1).aperture_kind = kApertureFixed;
    surface(1).medium_kind = kMediumCatalogFixed;
    for (const char* line : {"RD 20", "CV 0.5", "TH 3", "AP 4", "AIR", "GLA N-BK7", "SRF 10 2 AIR 3"}) {
        EXPECT_NE(run(line), 0) << line;
    }
    EXPECT_EQ(surface(1).curvature, 0.01);
    EXPECT_EQ(surface(1).medium_kind, kMediumCatalogFixed);
    EXPECT_EQ(run("RDF 20"), 0);  // the fixed forms change such a surface
    EXPECT_DOUBLE_EQ(surface(1).curvature, 0.05);
    EXPECT_EQ(run("THF 3"), 0);
    EXPECT_EQ(surface(1).thickness, 3);
    EXPECT_EQ(surface(1).thickness_solve_kind, kThicknessFixed);
}

TEST_F(SurfaceCommands, RadiusZeroIsAPlaneAndEchoesAsTyped)
{
    ASSERT_EQ(run("RD 1e-50"), 0);
    EXPECT_EQ(surface(1).curvature, 0.0);
    EXPECT_EQ(take(), "RD   1e-50\n");
}

TEST_F(SurfaceCommands, ApertureForms)
{
    ASSERT_EQ(run("AP 7"), 0);
    EXPECT_EQ(surface(1).aperture_kind, kApertureGiven);
    EXPECT_EQ(surface(1).aperture_radius, 7);
    EXPECT_EQ(surface(1).aperture_checked, 0);
    ASSERT_EQ(run("AP CHK 6"), 0);
    EXPECT_EQ(surface(1).aperture_radius, 6);
    EXPECT_EQ(surface(1).aperture_checked, 1);
    EXPECT_EQ(take(), "AP   7\nAP CHK  6\n");
    ASSERT_EQ(run("AP CHK"), 0);  // keeps the present radius
    EXPECT_EQ(surface(1).aperture_radius, 6);
    // A picked-up aperture only gets its check flag.
    surface(2).aperture_kind = kAperturePickup;
    surface(2).aperture_radius = 3;
    lens.current_surface = 2;
    take();
    ASSERT_EQ(run("AP CHK 9"), 0);
    EXPECT_EQ(surface(2).aperture_kind, kAperturePickup);
    EXPECT_EQ(surface(2).aperture_radius, 3);
    EXPECT_EQ(surface(2).aperture_checked, 1);
    EXPECT_EQ(take(), "AP CHK\n");
    ASSERT_EQ(run("APF 0"), 0);
    EXPECT_EQ(surface(2).aperture_kind, kApertureComputed);
}

TEST_F(SurfaceCommands, StopFollowsWithTheReferenceSurfaceAndStaysInTheLens)
{
    lens.aperture_stop_surface = lens.reference_surface = 1;
    ASSERT_EQ(run("AST 3"), 0);
    EXPECT_EQ(lens.aperture_stop_surface, 3);
    EXPECT_EQ(lens.reference_surface, 3);
    take();
    ASSERT_EQ(run("AST 0"), 0);  // changes nothing, echoes the stop
    EXPECT_EQ(take(), "AST          3\n");
    lens.current_surface = 2;
    lens.reference_surface = 1;  // elsewhere: only the stop moves
    ASSERT_EQ(run("AST"), 0);  // the stop surface's own line
    EXPECT_EQ(lens.aperture_stop_surface, 2);
    EXPECT_EQ(lens.reference_surface, 1);
    ASSERT_EQ(run("AST 3"), 0);
    EXPECT_EQ(run("AST 9"), kCancelled);
    EXPECT_EQ(lens.aperture_stop_surface, 3);
    EXPECT_EQ(lens_setup(), 0);
}

TEST_F(SurfaceCommands, GlassShortcutsAndNotes)
{
    ASSERT_EQ(run("RFL"), 0);
    EXPECT_EQ(surface(1).medium_kind, kMediumMirror);
    EXPECT_STREQ(surface(1).glass_name, "REFLECT   ");
    EXPECT_EQ(take(), "GLA REFLECT   \n");
    // A mirror on the object surface leaves its glass and names it.
    lens.current_surface = 0;
    ASSERT_EQ(run("RFH"), 0);
    EXPECT_STREQ(surface(0).glass_name, "AIR       ");
    EXPECT_EQ(take(), "GLA AIR       \n");
    EXPECT_EQ(run("TIR 1"), kCancelled);
    EXPECT_EQ(surface(0).total_internal_reflection, 0);
    lens.current_surface = 1;
    ASSERT_EQ(run("NOT \"front face\""), 0);
    ASSERT_NE(surface(1).note, nullptr);
    EXPECT_STREQ(surface(1).note, "front face");
    EXPECT_EQ(take(), "NOT front face\n");
    ASSERT_EQ(run("NOT \"\""), 0);
    EXPECT_EQ(surface(1).note, nullptr);
}

TEST_F(SurfaceCommands, SheetModeRunsLensSetupAndKeepsARefusal)
{
    flag_set(kBitQuiet);
    ASSERT_EQ(run("RD 40"), 0);
    EXPECT_EQ(lens_setup_runs, 1);
    surface(1).curvature_solve_kind = kCurvatureFixed;
    EXPECT_EQ(run("RD 30"), kCancelled);
    EXPECT_EQ(lens_setup_runs, 2);
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(text_output_enabled());
}

TEST_F(SurfaceCommands, WavelengthTable)
{
    ASSERT_EQ(run("WV 0.55 -1"), 0);
    EXPECT_EQ(lens.wavelength_count, 2);
    EXPECT_EQ(lens.wavelength_table[0].wavelength, 0.55);
    EXPECT_EQ(lens.wavelength_table[1].wavelength, 0.58756);
    EXPECT_EQ(lens.wavelength_table[1].weight, 1.0);
    EXPECT_EQ(lens.current_wavelength, 0);
    EXPECT_EQ(take(), "Wavelengths 0.55\n            0.58756\n");
    // Beyond the count: the entries between get wavelength 1 with weight 0.
    ASSERT_EQ(run("WV5 0.7"), 0);
    EXPECT_EQ(lens.wavelength_count, 5);
    EXPECT_EQ(lens.wavelength_table[2].wavelength, 0.55);
    EXPECT_EQ(lens.wavelength_table[2].weight, 0.0);
    EXPECT_EQ(lens.wavelength_table[4].wavelength, 0.7);
    EXPECT_EQ(lens.wavelength_table[4].weight, 1.0);
    EXPECT_EQ(take(), "WV5 0.7\n");
    ASSERT_EQ(run("WW6 0.25"), 0);
    EXPECT_EQ(lens.wavelength_table[5].wavelength, 0.55);
    EXPECT_EQ(lens.wavelength_table[5].weight, 0.25);
    ASSERT_EQ(run("WW 0.5 -2"), 0);
    EXPECT_EQ(lens.wavelength_table[0].weight, 0.5);
    EXPECT_EQ(lens.wavelength_table[1].weight, 1.0);
    // Numbers outside the table are refused before it is touched.
    for (const char* line : {"WV7 0.5", "WV0 0.5", "WW9 1"}) EXPECT_EQ(run(line), kCancelled) << line;
    EXPECT_EQ(lens.wavelength_count, 6);
    ASSERT_EQ(run("WV 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.1"), 0);
    EXPECT_EQ(lens.wavelength_count, max_wavelengths);
    EXPECT_EQ(lens.wavelength_table[5].wavelength, 0.9);
}

// A NaN or an infinity never reaches the lens: a value of an argument record is refused as it
// is given, naming the argument; a value of an open list names its position.
TEST_F(SurfaceCommands, NonFiniteValuesAreRefusedAndTheLensStays)
{
    ASSERT_EQ(run("RD 50"), 0);
    ASSERT_EQ(run("TH 5"), 0);
    ASSERT_EQ(run("AP CHK 12"), 0);
    ASSERT_EQ(run("WV 0.55 0.6"), 0);
    take();
    const SurfaceRecord before = surface(1);
    const int wavelengths = lens.wavelength_count;
    const double w1 = lens.wavelength_table[1].wavelength, g1 = lens.wavelength_table[1].weight;
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"TH 1e300*1e300", "value: The value is not a finite number."},
        {"RD 0*(1e300*1e300)", "value: The value is not a finite number."},
        {"CV -1e300*1e300", "value: The value is not a finite number."},
        {"CC 0*(1e300*1e300)", "value: The value is not a finite number."},
        {"AP CHK 1e300*1e300", "Value 2 is not a finite number."},
        {"WV 0.5 1e300*1e300", "Value 2 is not a finite number."},
        {"WW 1 0*(1e300*1e300)", "Value 2 is not a finite number."},
        {"GLA XYZ 1.5 -1e300*1e300 1.7", "Value 4 is not a finite number."},
    };
    for (const Case& c : cases) {
        typed_.messages.clear();
        EXPECT_NE(run(c.line), 0) << c.line;
        EXPECT_NE(last_shown().find(c.shown), std::string::npos) << c.line << ": " << last_shown();
        EXPECT_EQ(surface(1).curvature, before.curvature) << c.line;
        EXPECT_EQ(surface(1).thickness, before.thickness) << c.line;
        EXPECT_EQ(surface(1).conic, before.conic) << c.line;
        EXPECT_EQ(surface(1).aperture_radius, before.aperture_radius) << c.line;
        EXPECT_EQ(surface(1).medium_kind, before.medium_kind) << c.line;
        EXPECT_EQ(lens.wavelength_count, wavelengths) << c.line;
        EXPECT_EQ(lens.wavelength_table[1].wavelength, w1) << c.line;
        EXPECT_EQ(lens.wavelength_table[1].weight, g1) << c.line;
    }
    EXPECT_EQ(take(), "");
}

TEST_F(SurfaceCommands, TableGlassHoldsExactlyTheGivenIndices)
{
    ASSERT_EQ(run("GLA XYZ 1.5 1.6 1.7"), 0);
    EXPECT_EQ(surface(1).medium_kind, kMediumTableGlass);
    int entry = -1;
    for (int i = 1; i < glass_cache_count; ++i)
        if (std::memcmp(glass_cache[i].name, "XYZ       ", 10) == 0) entry = i;
    ASSERT_GE(entry, 0);
    const GlassCacheEntry& g = glass_cache[entry];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.table_wavelengths[i], lens.wavelength_table[i].wavelength);
        EXPECT_EQ(g.table_values[i], 1.5 + 0.1 * i) << i;
    }
    EXPECT_EQ(g.table_wavelengths[3], 0.0);
    EXPECT_EQ(take(), "GLA XYZ       \nIndices     1.5\n            1.6\n            1.7\n");
    // Lens setup resolves the indices of the table at the lens wavelengths.
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_NE(surface(1).index_table, nullptr);
    EXPECT_DOUBLE_EQ(surface(1).index_table[0], 1.5);
    EXPECT_DOUBLE_EQ(surface(1).index_table[2], 1.7);
    // Renaming the same glass renews its entry instead of making a second one.
    const int count = glass_cache_count;
    ASSERT_EQ(run("GLA XYZ 1.45 1.46 1.47"), 0);
    EXPECT_EQ(glass_cache_count, count);
    EXPECT_EQ(glass_cache[entry].table_values[1], 1.46);
}

TEST_F(SurfaceCommands, CatalogGlassesAirAndUnknownNames)
{
    ASSERT_EQ(run("GLA air"), 0);
    EXPECT_EQ(surface(1).medium_kind, kMediumAir);
    // Four letters that begin like air are a catalog name: not found, the surface gets air.
    surface(1).medium_kind = kMediumCatalogGlass;
    EXPECT_TRUE(refused("GLA AIRX", kMsgGlassUnknown));
    EXPECT_EQ(surface(1).medium_kind, kMediumAir);
    EXPECT_NE(take().find("AIRX"), std::string::npos);
    EXPECT_EQ(lens_setup(), 0);
    // "FIX" is no glass name: it offers the nearest catalog glass, and without an answer the
    // table glass stays.
    ASSERT_EQ(run("GLA XYZ 1.5 1.6 1.7"), 0);
    EXPECT_EQ(run("GLA FIX"), 0);
    EXPECT_EQ(surface(1).medium_kind, kMediumTableGlass);
    EXPECT_STREQ(surface(1).glass_name, "XYZ       ");
}

TEST_F(SurfaceCommands, ToricRows)
{
    ASSERT_EQ(run("RDX 25"), 0);
    EXPECT_DOUBLE_EQ(surface(1).curvature_x, 0.04);
    EXPECT_EQ(surface(1).toric_kind, 1);
    ASSERT_EQ(run("CVX_OFF"), 0);
    EXPECT_EQ(surface(1).toric_kind, 0);
    EXPECT_EQ(surface(1).curvature_x, 0);
    surface(1).curvature_solve_kind = kCurvatureFixed;
    for (const char* line : {"CVX 0.1", "RDX 10", "CVX_OFF"}) EXPECT_EQ(run(line), kCancelled) << line;
    surface(1).group_kind = kGroupElement;  // inside an element the fixed radius allows it
    EXPECT_EQ(run("CVX 0.1"), 0);
}

TEST_F(SurfaceCommands, HologramRecord)
{
    ASSERT_EQ(run("HWV 0.6328"), 0);
    ASSERT_NE(surface(1).hologram, nullptr);
    EXPECT_EQ(surface(1).hologram->construction_wavelength, 0.6328);
    ASSERT_EQ(run("HV2 257"), 0);
    EXPECT_EQ(surface(1).hologram->point2_virtual, 1);  // the low byte
    ASSERT_EQ(run("HOR -1"), 0);
    EXPECT_EQ(surface(1).hologram->construction_order, -1);
    ASSERT_EQ(run("HZ2 -40"), 0);
    EXPECT_EQ(surface(1).hologram->point2_z, -40);
    ASSERT_EQ(run("HOE_OFF"), 0);
    EXPECT_EQ(surface(1).hologram, nullptr);
    lens.current_surface = 0;
    EXPECT_EQ(run("HX1 1"), kCancelled);
    EXPECT_EQ(surface(0).hologram, nullptr);
}

TEST_F(SurfaceCommands, CoordinateRowsAndTheirGuards)
{
    ASSERT_EQ(run("DCY 0.5"), 0);
    ASSERT_NE(surface(1).coordinates, nullptr);
    EXPECT_EQ(surface(1).coordinates->decenter_y, 0.5);
    EXPECT_EQ(surface(1).coordinates->decenter_mode, 1);
    ASSERT_EQ(run("TLA 3"), 0);
    EXPECT_EQ(surface(1).coordinates->tilt_a, 3);
    ASSERT_EQ(run("DT -1"), 0);
    EXPECT_EQ(surface(1).coordinates->decenter_mode, -1);
    // A bend surface neither tilts first nor carries tilt origins.
    EXPECT_TRUE(refused("BEN", kMsgBendTiltFirst));
    ASSERT_EQ(run("DT 1"), 0);
    ASSERT_EQ(run("BEN"), 0);
    EXPECT_EQ(surface(1).bend, 1);
    EXPECT_TRUE(refused("DT -1", kMsgBendTiltFirst));
    EXPECT_TRUE(refused("TOX 1", kMsgTiltOriginBend));
    EXPECT_TRUE(refused("RCO 1", kMsgBendNoLinks));
    EXPECT_EQ(surface(1).coordinates->decenter_mode, 1);
    ASSERT_EQ(run("DCR"), 0);
    EXPECT_EQ(surface(1).coordinates, nullptr);
    EXPECT_EQ(surface(1).bend, 0);

    // A decenter pickup is dropped with a notice by the plain rows.
    lens.current_surface = 3;
    ASSERT_EQ(ensure_coordinate_record(3), 0);
    surface(3).coordinates->link_surface = 1;
    surface(3).coordinates->pickup_sign = 1;
    ASSERT_EQ(run("DCX 2"), 0);
    EXPECT_EQ(surface(3).coordinates->link_surface, 0);
    EXPECT_EQ(surface(3).coordinates->decenter_x, 2);

    // Coordinate return: 0 is this surface and is echoed by the name only.
    take();
    ASSERT_EQ(run("RCO 0"), 0);
    ASSERT_NE(surface(3).return_link, nullptr);
    EXPECT_EQ(surface(3).return_link->link_surface, 3);
    EXPECT_EQ(take(), "RCO\n");
    ASSERT_EQ(run("RCO -1"), 0);
    EXPECT_EQ(surface(3).return_link->link_surface, 2);
    EXPECT_EQ(run("RCO 4"), kCancelled);
    EXPECT_EQ(surface(3).return_link->link_surface, 2);
    ASSERT_EQ(run("RCO_OFF"), 0);
    EXPECT_EQ(surface(3).return_link, nullptr);
    // Global coordinates refer to an earlier surface.
    ASSERT_EQ(run("GC 1"), 0);
    ASSERT_NE(surface(3).global_link, nullptr);
    EXPECT_EQ(surface(3).global_link->link_surface, 1);
    EXPECT_EQ(run("GC 3"), kCancelled);
    lens.current_surface = 1;
    EXPECT_EQ(run("GC 1"), kCancelled);
    EXPECT_EQ(surface(1).global_link, nullptr);
    lens.current_surface = 3;
    ASSERT_EQ(run("GCD"), 0);
    EXPECT_EQ(surface(3).global_link, nullptr);
    EXPECT_EQ(lens_setup(), 0);
}

TEST_F(SurfaceCommands, OperatingConditionsAndTheAimingFlags)
{
    reading_lens_file = 1;
    ASSERT_EQ(run("RAIM 7"), 0);
    EXPECT_EQ(lens.ray_aiming_mode, kAimCentralReferenceRay);
    EXPECT_EQ(take(), "RAIM             Central reference ray\n");
    ASSERT_EQ(run("TELECENTRIC on"), 0);
    EXPECT_EQ(lens.ray_aiming_mode, kAimTelecentric);
    ASSERT_EQ(run("WIDE_ANGLE on"), 0);
    EXPECT_EQ(lens.telecentric_flag, 0);
    EXPECT_EQ(lens.wide_angle_flag, 1);
    EXPECT_EQ(lens.ray_aiming_mode, kAimWideAngle);
    ASSERT_EQ(run("TELECENTRIC off"), 0);  // back to the central ray, the wide-angle flag stays
    EXPECT_EQ(lens.ray_aiming_mode, kAimCentralReferenceRay);
    EXPECT_EQ(lens.wide_angle_flag, 1);
    ASSERT_EQ(run("RAIM 2"), 0);
    EXPECT_EQ(lens.wide_angle_flag, 0);
    take();

    struct Case {
        const char* line;
        const char* echo;
    };
    const Case cases[] = {
        {"XABA 45", "XABA            45\n"},
        {"XABA 0 1", "XABA            90\n"},
        {"TTUN 9", "TTUN                  Degrees\n"},
        {"TTUN 3", "TTUN           Seconds of arc\n"},
        {"WRSP 5", "WRSP               Exit pupil\n"},
        {"FANR 31", "FANR                    31\n"},
        {"APCK off", "APCK                    off\n"},
        {"APCK on", "APCK                     on\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.line), 0) << c.line << ": " << last_shown();
        EXPECT_EQ(take(), c.echo) << c.line;
    }
    EXPECT_EQ(lens.xaba, 90);
    EXPECT_EQ(lens.fan_rays, 31);
    EXPECT_EQ(lens.aperture_check, 1);
    reading_lens_file = 0;
    // Outside lens entry, conditions that lens setup reads run it; the others never do.
    flag_clear(kBitLensEntry);
    lens_setup_runs = 0;
    for (const char* line : {"TXYC off", "TTUN 1", "HTNU on", "NOLC on", "GPRT on", "FANR 11"}) ASSERT_EQ(run(line), 0);
    EXPECT_EQ(lens_setup_runs, 0);
    ASSERT_EQ(run("ZRXR on"), 0);
    EXPECT_EQ(lens_setup_runs, 1);
}

// Outside the lens context a surface keyword takes the surface first, runs on that surface and
// runs lens setup once; the context, entry mode and current command are given back.
TEST_F(SurfaceCommands, NumberedSurfaceForms)
{
    while (command_context.count) pop_command_context();
    flag_clear(kBitLensEntry);
    ASSERT_EQ(run("RD 2 25"), 0);
    EXPECT_DOUBLE_EQ(surface(2).curvature, 0.04);
    EXPECT_EQ(lens.current_surface, 2);
    EXPECT_EQ(lens_setup_runs, 1);
    EXPECT_EQ(command_context.count, 0);
    EXPECT_FALSE(flag_test(kBitLensEntry));
    EXPECT_FALSE(flag_test(kBitSurfaceCommand));
    // Reals go through the command text exactly.
    ASSERT_EQ(run("TH 1 0.1234567890123"), 0);
    EXPECT_EQ(surface(1).thickness, 0.1234567890123);
    ASSERT_EQ(run("NOT 3 \"say \\\"hi\\\"\""), 0);
    ASSERT_NE(surface(3).note, nullptr);
    EXPECT_STREQ(surface(3).note, "say \"hi\"");
    // The glass form: model switch, surface, glass, indices.
    ASSERT_EQ(run("GLA 0 2 XYZ 1.5 1.6 1.7"), 0);
    EXPECT_EQ(surface(2).medium_kind, kMediumTableResolved);  // lens setup ran
    ASSERT_NE(surface(2).index_table, nullptr);
    EXPECT_DOUBLE_EQ(surface(2).index_table[1], 1.6);
    // The one-line entry steps to the next surface.
    lens_setup_runs = 0;
    ASSERT_EQ(run("SRF 1 -40 30 AIR 9"), 0);
    EXPECT_DOUBLE_EQ(surface(1).curvature, -1.0 / 40);
    EXPECT_EQ(surface(1).thickness, 30);
    EXPECT_EQ(surface(1).medium_kind, kMediumAir);
    EXPECT_EQ(surface(1).aperture_radius, 9);
    EXPECT_EQ(lens.current_surface, 2);
    EXPECT_EQ(lens_setup_runs, 1);
    // A surface beyond the table is refused before anything changes; a failing nested command
    // runs no lens setup.
    lens_setup_runs = 0;
    EXPECT_NE(run("RD 99 10"), 0);
    EXPECT_NE(last_shown().find("Surface 99 is not one of 0 to 8."), std::string::npos) << last_shown();
    surface(1).curvature_solve_kind = kCurvatureFixed;
    EXPECT_NE(run("RD 1 10"), 0);
    EXPECT_EQ(lens_setup_runs, 0);
    EXPECT_DOUBLE_EQ(surface(1).curvature, -1.0 / 40);
    EXPECT_EQ(command_context.count, 0);
    // The value-first form: an integer value, then the surface; rebuilt as "GOR value" and run
    // on that surface.
    {
        lens_setup_runs = 0;
        ArgumentCell value{}, number{};
        value.type = number.type = kTypeInt;
        value.value.i = 3;
        number.value.i = 2;
        ArgumentCell* vector[] = {&value, &number};
        ArgumentCell** saved = arg_vector;
        const int saved_count = arg_count, saved_row = current_command;
        arg_vector = vector;
        arg_count = 2;
        current_command = lookup_name("gor");
        ASSERT_GE(current_command, 0);
        EXPECT_EQ(surface_value_command(), 0) << last_shown();
        EXPECT_EQ(surface(2).diffraction_order, 3);
        EXPECT_EQ(lens_setup_runs, 1);
        number.value.i = 99;  // a surface beyond the table changes nothing
        EXPECT_NE(surface_value_command(), 0);
        arg_vector = saved;
        arg_count = saved_count;
        current_command = saved_row;
    }
    // Inside lens entry the entry mode stays on afterwards.
    flag_set(kBitLensEntry);
    ASSERT_EQ(run("TH 2 3"), 0);
    EXPECT_TRUE(flag_test(kBitLensEntry));
    EXPECT_EQ(lens_setup(), 0);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// The per-wavelength gradient-index values: the curve q + p / L^2 through wavelengths 2 and 3,
// worked out here from the two points, fills the later wavelengths.
class GrinFill : public LensFixture {
protected:
    double** make_rows(int surface, int kind)
    {
        auto* g = static_cast<GrinRecord*>(alloc_array(1, sizeof(GrinRecord)));
        *g = GrinRecord{};
        g->kind = std::uint8_t(kind);
        g->coefficient_grid = alloc_matrix_of<double>(8, max_wavelengths);
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < max_wavelengths; ++k) g->coefficient_grid[r][k] = 0;
        surface_table[surface].grin = g;
        return g->coefficient_grid;
    }
    void wavelengths(std::initializer_list<double> w)
    {
        int i = 0;
        for (double v : w) lens.wavelength_table[i++] = {v, 1.0};
        lens.wavelength_count = i;
    }
};

TEST_F(GrinFill, LaterWavelengthsFollowTheCurveThroughTheSecondAndThird)
{
    wavelengths({0.5, 0.6, 0.7, 0.8, 0.9});
    double** y = make_rows(1, 2);  // WOD: one row
    y[0][0] = 1.5;
    y[0][1] = 0.02;
    y[0][2] = 0.01;
    y[0][4] = 0.3;  // given values stay
    fill_grin_wavelength_values(1);
    const double p = (0.02 - 0.01) / (1 / (0.6 * 0.6) - 1 / (0.7 * 0.7));
    const double q = 0.02 - p / (0.6 * 0.6);
    EXPECT_NEAR(y[0][3], q + p / (0.8 * 0.8), 1e-15);
    EXPECT_EQ(y[0][4], 0.3);
    EXPECT_EQ(y[0][1], 0.02);
}

TEST_F(GrinFill, EqualOrMissingValuesCopyTheFirst)
{
    struct Case {
        int count;
        double y2, y3;
        double want2, want3, want4;
    };
    const Case cases[] = {
        {2, 0, 0, 1.5, 0, 0},           // two wavelengths: the second copies the first
        {4, 0.02, 0, 0.02, 1.5, 1.5},   // a zero third value: every zero copies the first
        {4, 0.02, 0.02, 0.02, 0.02, 1.5},  // no slope between 2 and 3: the same
        {3, 0.02, 0.01, 0.02, 0.01, 0},  // three wavelengths with a slope: nothing to fill
    };
    for (const Case& c : cases) {
        wavelengths({0.5, 0.6, 0.7, 0.8});
        lens.wavelength_count = c.count;
        double** y = make_rows(2, 4);  // SPH: four rows; only rows with a first value take part
        y[0][0] = 1.5;
        y[0][1] = c.y2;
        y[0][2] = c.y3;
        y[3][1] = 0.7;  // a row without a first value is left alone
        fill_grin_wavelength_values(2);
        EXPECT_EQ(y[0][1], c.want2) << c.count;
        EXPECT_EQ(y[0][2], c.want3) << c.count;
        EXPECT_EQ(y[0][3], c.want4) << c.count;
        EXPECT_EQ(y[3][0], 0.0);
        EXPECT_EQ(y[3][2], 0.0);
        free_surface_records(2);
        clear_surface_pointers(2);
    }
}

// The glass command as the numbered-surface form hands it on: the model switch first, then the
// glass text and the values per wavelength.
TEST_F(GrinFill, ModelGlassFromTheSwitchAndItsValues)
{
    using cells::int_cell;
    using cells::real_cell;
    using cells::text_cell;
    std::vector<char> name;
    cells::Args a{int_cell(1), text_cell(name, "m16"), real_cell(1.6), real_cell(40)};
    current_command = kRowGlass;
    arg_vector = a.ptr.data();
    arg_count = a.n();
    lens.current_surface = 1;
    EXPECT_EQ(glass_command(), 0);
    arg_vector = nullptr;
    arg_count = 0;
    EXPECT_EQ(surface_table[1].medium_kind, kMediumModelGlass);
    EXPECT_STREQ(surface_table[1].glass_name, "M16       ");
    int entry = -1;
    for (int i = 1; i < glass_cache_count; ++i)
        if (std::memcmp(glass_cache[i].name, "M16       ", 10) == 0) entry = i;
    ASSERT_GE(entry, 0);
    const GlassCacheEntry& g = glass_cache[entry];
    EXPECT_EQ(g.table_wavelengths[0], lens.wavelength_table[0].wavelength);
    EXPECT_EQ(g.table_values[0], 1.6);
    EXPECT_EQ(g.table_values[1], 40);
    EXPECT_EQ(g.table_wavelengths[2], lens.wavelength_table[2].wavelength);
    EXPECT_EQ(g.table_values[2], 0.0);
}

// Lens item codes on the thin singlet (radii 50 and -50, thickness 5, entrance beam radius 10)
// entered by the lens commands: each code reads what its command echoed, optional records a
// surface lacks read 0, and indices outside their tables read 0.
// The number a command echoed after its keyword ("RD   50" gives 50).
double echoed(const std::string& echo)
{
    std::size_t blank = echo.find(' ');
    return blank == std::string::npos ? 0.0 : std::strtod(echo.c_str() + blank, nullptr);
}

TEST_F(SurfaceCommands, LensItemCodesReadWhatTheirCommandsEchoed)
{
    struct Case {
        int surface;
        const char* line;
        int code;
        bool integer;
    } cases[] = {
        {1, "RD 50", 1, false},      {1, "TH 5", 3, false},      {1, "CC -1", 632, false},
        {1, "TCE 71", 623, false},   {1, "GSP 0.002", 723, false}, {1, "GOR 2", 722, true},
        {2, "RD -50", 1, false},     {2, "TH 45", 3, false},     {2, "AST 1", 486, true},
        {2, "EBR 10", 495, false},   {2, "TEM 25", 493, false},  {2, "RFS 1", 500, true},
    };
    for (const Case& c : cases) {
        lens.current_surface = c.surface;
        ASSERT_EQ(run(c.line), 0) << c.line;
        std::string echo = take();
        double value = echoed(echo);
        if (c.integer)
            EXPECT_EQ(get_item_int(c.code, c.surface), static_cast<int>(value)) << c.line << " echoed " << echo;
        else
            EXPECT_DOUBLE_EQ(get_item_value(c.code, c.surface), value) << c.line << " echoed " << echo;
    }
    // The curvature column is the radius's reciprocal.
    EXPECT_DOUBLE_EQ(get_item_value(kItemCurvature, 1), 1.0 / 50);
    EXPECT_DOUBLE_EQ(get_item_value(kItemCurvature, 2), -1.0 / 50);
}

TEST_F(SurfaceCommands, LensItemCodesOfAbsentRecordsAndIndicesOutsideTheirTablesReadZero)
{
    ASSERT_EQ(run("RD 50"), 0);
    const int real_codes[] = {664, 665, 666, 667, 668, 669, 676, 677, 678, 692, 693, 694, 695, 697, 698,
                              702, 707, 711, 712, 713, 714, 716, 721, 734, 740, 770, 774, 801, 802, 999};
    for (int code : real_codes)
        EXPECT_EQ(get_item_value(code, 1), 0.0) << code;
    for (int code : {663, 670, 731, 732, 733, 999})
        EXPECT_EQ(get_item_int(code, 1), 0) << code;
    // Indices past the tables: a wavelength, a surface, a lettered aperture, a gradient term.
    EXPECT_EQ(get_item_value(509, 10000), 0.0);
    EXPECT_EQ(get_item_value(509, -1), 0.0);
    EXPECT_EQ(get_item_value(kItemRadius, 10000), 0.0);
    EXPECT_EQ(get_item_value(770, 5), 0.0);
    // A gradient record: its tables are bounded by their own sizes.
    GrinRecord g{};
    double array[20] = {};
    for (int i = 0; i < 20; ++i)
        array[i] = i + 0.5;
    g.coefficient_array = array;
    g.coefficient_count = 20;
    g.kind = 12;
    surface(1).grin = &g;
    lens.current_surface = 1;
    EXPECT_EQ(get_item_value(712, 3), 3.5) << "element n for kinds other than GDT GRD";
    EXPECT_EQ(get_item_value(712, 25), 0.0);
    g.kind = 11;
    EXPECT_EQ(get_item_value(712, 3), 19.5) << "element n + 16 for GDT GRD";
    EXPECT_EQ(get_item_value(712, 4), 0.0) << "element 20 is past the array";
    EXPECT_EQ(get_item_value(708, 2), 5.5) << "GRB term 2 is element n + 3";
    EXPECT_EQ(get_item_value(708, 5), 0.0) << "terms run 1 to 4";
    EXPECT_EQ(get_item_value(698, 0), 0.0) << "no per-wavelength table";
    surface(1).grin = nullptr;
}

TEST_F(SurfaceCommands, LensItemCodesSetTheMainColumnsAndKeepTheApertureRules)
{
    // Radius 0 makes the surface flat; a curvature of 1e-41 shows as radius 0.
    set_item_value(kItemRadius, 1, 0.0);
    EXPECT_EQ(surface(1).curvature, 0.0);
    surface(1).curvature = 1e-41;
    EXPECT_EQ(get_item_value(kItemRadius, 1), 0.0);
    set_item_value(kItemRadius, 1, 40.0);
    EXPECT_DOUBLE_EQ(surface(1).curvature, 1.0 / 40);
    set_item_value(kItemThickness, 1, 7.0);
    EXPECT_EQ(surface(1).thickness, 7.0);
    set_item_value(kItemCurvature, 2, -0.01);
    EXPECT_EQ(surface(2).curvature, -0.01);
    struct Case {
        int checked;
        double value;
        int kind;
        int checked_after;
    } cases[] = {
        {0, 0.0, kApertureComputed, 0},
        {0, 5.0, kApertureGiven, 0},
        {1, 0.0, kApertureGiven, 1},
        {1, 3.0, kApertureGiven, 1},
    };
    for (const Case& c : cases) {
        surface(1).aperture_checked = static_cast<std::uint8_t>(c.checked);
        set_item_value(kItemAperture, 1, c.value);
        EXPECT_EQ(surface(1).aperture_kind, c.kind) << c.checked << " " << c.value;
        EXPECT_EQ(surface(1).aperture_checked, c.checked_after) << c.checked << " " << c.value;
    }
    // Other codes and surfaces outside the lens are ignored.
    double conic = surface(1).conic;
    EXPECT_EQ(set_item_value(632, 1, 5.0), 0);
    EXPECT_EQ(surface(1).conic, conic);
    EXPECT_EQ(set_item_value(kItemRadius, 100000, 5.0), 0);
}

TEST_F(SurfaceCommands, TheFieldAngleItemFollowsTheObjectHeight)
{
    surface(0).thickness = 100;
    lens.entrance_pupil_distance = 0;
    lens.object_height = 0;
    EXPECT_EQ(get_item_value(491, 0), 0.0);
    // tan 5 degrees = 8.748866 / 100: a negative object height gives a positive angle.
    lens.object_height = -100 * std::tan(5 * M_PI / 180);
    EXPECT_NEAR(get_item_value(491, 0), 5.0, 1e-12);
}

}  // namespace
}  // namespace vr
