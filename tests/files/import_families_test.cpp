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

#include "framework/command/error_reporting.h"
#include "optics/draw/draw_conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "optics/files/change_detection.h"
#include "optics/files/import_commands.h"
#include "optics/files/import_dat.h"
#include "optics/files/import_frame.h"
#include "optics/files/import_lns.h"
#include "optics/files/import_other.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_sag.h"
#include "tests/files/import_road.h"

namespace vr {
namespace {

std::string read_fixture(const std::string& name)
{
    std::ifstream f(std::string(VORN_TEST_DATA) + "/imports/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ImportFamilies : public test::ImportRoad {
protected:
    void SetUp() override
    {
        ImportRoad::SetUp();
        saved_ask_ = ask_yes_no_cancel;
        ask_yes_no_cancel = [](int) { return 1; };  // No: the lens is replaced without saving
    }
    void TearDown() override
    {
        import_translation_override = nullptr;
        ask_yes_no_cancel = saved_ask_;
        ImportRoad::TearDown();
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
    // The stop lies on the glass: the drawing does not mark it.
    ASSERT_NE(lens.draw_conditions, nullptr);
    EXPECT_EQ(lens.draw_conditions->mark_aperture_stop, 0);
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

// The same doublet as a file of the other family: a header before "LENS", the title, and one
// medium line closing each surface.
constexpr const char* kOtherDoublet =
    "written by another program\n"
    "; its own header lines are never run\n"
    "CV 0.5\n"
    "LENS\n"
    "TITLE   Cemented doublet, other form\n"
    "WAVL 0.58756 0.48613 0.65627\n"
    "OBJ 0 10\n"
    "AIR\n"
    "CV 0.016268098259313\n"
    "TH 6\n"
    "STOP\n"
    "GLASSG1 1.5168 1.52238 1.51432\n"
    "; a comment between the surfaces\n"
    "CV -0.022401433691756\n"
    "TH 2.5\n"
    "GLASSG2 1.62004 1.63208 1.61503\n"
    "CV -0.007695859627520\n"
    "TH 95\n"
    "AIR 1 1 1\n";

TEST_F(ImportFamilies, OtherFamilyDoubletHasTheFocalLengthOfItsParaxialTrace)
{
    const std::string out = import_text("doublet.txt", kOtherDoublet);
    EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
    EXPECT_STREQ(lens.title, "Cemented doublet, other form");
    EXPECT_STREQ(lens.notes[0], "Cemented doublet, other form");
    ASSERT_EQ(lens.image_surface, 4);
    // The header's "CV 0.5" did not run on the object surface.
    EXPECT_EQ(surface_table[0].curvature, 0);
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(surface_table[s].curvature, kC[s - 1], 1e-12) << s;
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "G1");
    EXPECT_EQ(trimmed(surface_table[2].glass_name), "G2");
    ASSERT_TRUE(surface_table[2].index_table);
    EXPECT_NEAR(surface_table[2].index_table[1], 1.63208, 1e-12);
    EXPECT_EQ(lens.aperture_stop_surface, 1);
    // The entrance pupil the file gave (the stop in front, so the beam radius itself).
    EXPECT_NEAR(lens.entrance_beam_radius, 10, 1e-9);
    EXPECT_NEAR(imported_efl(), doublet_efl(), 1e-9 * doublet_efl());
}

TEST_F(ImportFamilies, OtherFamilyMediumLines)
{
    const struct {
        const char* what;
        const char* lines;  // after "LENS", a title and "AIR" for the object space
        int surface;        // the surface checked
        int medium_kind;
        const char* glass;  // its glass name
        std::vector<double> indices;
    } cases[] = {
        // Indices that all change sign: a reflection, and the next negative line is glass again.
        {"first negative line", "GLASS X -1.5 -1.5 -1.5\nGLASS Y -1.6 -1.6 -1.6\n", 1, kMediumMirror, "REFLECT", {}},
        {"second negative line", "GLASS X -1.5 -1.5 -1.5\nGLASS Y -1.6 -1.6 -1.6\n", 2, kMediumTableGlass, "Y",
         {-1.6, -1.6, -1.6}},
        // A line without a name (its first field 1.0) is air, and no index reaches the mirror test.
        {"nameless line", "GLASS 1.0\n", 1, kMediumAir, "AIR", {}},
        {"nameless with indices", "GLASS 1.0 -1.5\n", 1, kMediumMirror, "REFLECT", {}},
        // A glass in no catalog gets all three of its indices.
        {"unknown glass", "GLASS ZZUNKNOWN 1.5 1.51 1.52\n", 1, kMediumTableGlass, "ZZUNKNOWN", {1.5, 1.51, 1.52}},
        // The catalog codes become keywords: "SCHOT" names a catalog glass.
        {"catalog code", "SCHOTN-BK7 1.5168 1.5168 1.5168\n", 1, kMediumCatalogGlass, "N-BK7", {}},
        // A name the command line could not hold is refused, and the surface stays air.
        {"unsafe name", "GLASS \"A;B\" 1.5 1.5 1.5\n", 1, kMediumAir, "AIR", {}},
        {"quote in name", "GLASS A\"B 1.5 1.5 1.5\n", 1, kMediumAir, "AIR", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        import_text("m.txt", std::string("LENS\nt\nWAVL 0.58756 0.48613 0.65627\nAIR\n") + c.lines);
        ASSERT_LE(c.surface, lens.image_surface);
        const SurfaceRecord& r = surface_table[c.surface];
        // A table glass is resolved by lens setup.
        if (c.medium_kind == kMediumTableGlass) EXPECT_TRUE(r.medium_kind == kMediumTableGlass || r.medium_kind == kMediumTableResolved);
        else EXPECT_EQ(r.medium_kind, c.medium_kind);
        EXPECT_EQ(trimmed(r.glass_name), c.glass);
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            ASSERT_TRUE(r.index_table);
            EXPECT_NEAR(r.index_table[i], c.indices[i], 1e-12) << i;
        }
    }
}

TEST_F(ImportFamilies, OtherFamilyAsphereRowsFillTwoHalvesThenTheSecondAgain)
{
    const struct {
        const char* rows;
        std::vector<double> expected;  // AS2 .. AS9
    } cases[] = {
        {"ASPH 1 2 3 4\n", {1, 2, 3, 4, 0, 0, 0, 0}},
        {"ASPH 1 2 3 4\nASPH 5 6 7 8\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"ASPH 1 2 3 4\nASPH 5 6 7 8\nASPH 9 10 11 12\n", {1, 2, 3, 4, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        import_text("a.txt", std::string("LENS\nt\nAIR\nCV 0.01\n") + c.rows + "AIR\n");
        const AsphereRecord* a = surface_table[1].asphere;
        ASSERT_TRUE(a);
        ASSERT_GE(a->count, 10);
        for (int k = 2; k <= 9; ++k) EXPECT_EQ(a->coefficients[k], c.expected[static_cast<std::size_t>(k - 2)]) << k;
        // The next surface starts its own asphere.
        EXPECT_FALSE(surface_table[2].asphere);
    }
}

TEST_F(ImportFamilies, OtherFamilyHeaderTranslationAndLimits)
{
    // No "LENS" line in the first 100: those lines never run, the title stays empty, and the
    // "LENS" line and all after it run as ordinary lines.
    std::string late;
    for (int i = 1; i <= 100; ++i) late += i == 50 ? "AIR\n" : "CV 0.5\n";
    late += "LENS\nTITLE not a title\nAIR\nCV 0.25\nAIR\n";
    std::string out = import_text("late.txt", late);
    EXPECT_STREQ(lens.title, "");
    EXPECT_EQ(lens.image_surface, 2);
    EXPECT_EQ(surface_table[1].curvature, 0.25);
    EXPECT_NE(out.find("Unknown command at line  102:  TITLE not a title"), std::string::npos) << out;

    // The translation list gives the catalog's name of a foreign glass.
    import_translation_override = [](const char* name) -> const char* {
        return std::strcmp(name, "FOREIGN7") == 0 ? "N-BK7" : nullptr;
    };
    import_text("tr.txt", "LENS\nt\nAIR\nGLASS FOREIGN7 1.5 1.5 1.5\n");
    EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogGlass);
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "N-BK7");
    import_translation_override = nullptr;

    // A medium line that would step beyond the lens table stops the reading with the limit.
    std::string many = "LENS\nt\n";
    for (int i = 0; i <= max_surfaces + 5; ++i) many += "AIR\n";
    int e = 0;
    out = import_text("many.txt", many, &e);
    EXPECT_NE(e, 0);
    EXPECT_NE(out.find("largest lens of " + std::to_string(max_surfaces) + " surfaces"), std::string::npos) << out;
    EXPECT_LE(lens.image_surface, max_surfaces);
}

// A ".lns" file of two surfaces with the lines given in the middle.
std::string small_lns(const std::string& middle)
{
    return "t\nWAVL,0.00058756\nFIELD,1\nNSURF,2\nSURFACE,1,\nCV,0.01,0,0\n" + middle + "SURFACE,2,\nTH,50\nENDFILE\n";
}

TEST_F(ImportFamilies, LnsKeywordRules)
{
    // A stop in air with air before it is marked in the drawing.
    import_text("s.lns", "t\nWAVL,0.00058756\nNSURF,3\nSURFACE,1,\nSURFACE,2,\nTH,5\nSURFACE,3,\nTH,10\nSTOP,2\nENDFILE\n");
    ASSERT_EQ(lens.aperture_stop_surface, 2);
    ASSERT_NE(lens.draw_conditions, nullptr);
    EXPECT_EQ(lens.draw_conditions->mark_aperture_stop, 1);
    // Rows of a second configuration change nothing until the first is selected again.
    import_text("c.lns", small_lns("CONFIGS,2\nCONFIG,2\nCV,0.5,0,0\nSTOP,2\nCONFIG,1\n"));
    EXPECT_EQ(surface_table[1].curvature, 0.01);
    EXPECT_EQ(lens.aperture_stop_surface, 1);
    import_text("c.lns", small_lns("CONFIGS,2\nCONFIG,2\nCV,0.5,0,0\nCONFIG,1\nCV,0.02,0,0\n"));
    EXPECT_EQ(surface_table[1].curvature, 0.02);
    // A selection beyond the count is ignored.
    import_text("c.lns", small_lns("CONFIG,2\nCV,0.03,0,0\n"));
    EXPECT_EQ(surface_table[1].curvature, 0.03);

    // "*N-SF6": the star, the maker's letter and the hyphen dropped, looked up as SF6.
    import_text("g.lns", "t\nWAVL,0.00058756\nNSURF,2\nSURFACE,1,\nSURFACE,2,\nTH,5\nGLASS,*N-SF6,1.8\nENDFILE\n");
    EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogGlass);
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "SF6");
    // A glass after a reflecting surface is not taken; a glass of no catalog is a table glass
    // named after the surface; a name the command line cannot hold is refused.
    const std::string out = import_text(
        "h.lns", "t\nWAVL,0.00058756\nNSURF,4\nSURFACE,1,M\nSURFACE,2,\nGLASS,N-BK7,1.5\nSURFACE,3,\n"
                 "GLASS,ZQ17,1.61\nSURFACE,4,\nGLASS,A\"B,1.7\nENDFILE\n");
    EXPECT_EQ(surface_table[1].medium_kind, kMediumMirror);
    EXPECT_EQ(trimmed(surface_table[2].glass_name), "ZQ173");
    ASSERT_TRUE(surface_table[2].index_table);
    EXPECT_NEAR(surface_table[2].index_table[0], 1.61, 1e-12);
    EXPECT_EQ(surface_table[3].medium_kind, kMediumAir);
    EXPECT_NE(out.find("cannot be used"), std::string::npos) << out;

    // Row 1061 on a surface whose quadrilateral aperture is centred at y = 3.
    import_text("r.lns", small_lns(""));
    set_current_surface(1);
    import_state.surface = 1;
    for (const char* c : {"apn 1", "atp a 4", "ay1 a 2", "ay2 a 4", "ax1 a -1", "ax2 a 1"}) ASSERT_EQ(run_lens_command(c), 0) << c;
    ASSERT_EQ(push_command_context('k'), 0);
    // Under the dictionary's letter the keyword is the row's own name.
    EXPECT_EQ(execute_command_string("rect 0.5 1.5", 0), 0);
    pop_command_context();
    const SpecialApertureEntry& a = surface_table[1].special_apertures[0];
    EXPECT_DOUBLE_EQ(a.values[0], 3 - 1.5);
    EXPECT_DOUBLE_EQ(a.values[1], 3 + 1.5);
    EXPECT_DOUBLE_EQ(a.values[4], -0.5);
    EXPECT_DOUBLE_EQ(a.values[5], 0.5);
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(surface_table[1].aperture_checked, 0);

    // More surfaces than the lens holds: the limit, and the lens left new.
    int e = 0;
    const std::string big = import_text("n.lns", "t\nNSURF," + std::to_string(max_surfaces) + "\nSURFACE,1,\nCV,0.5\n", &e);
    EXPECT_NE(e, 0);
    EXPECT_NE(big.find("largest lens of " + std::to_string(max_surfaces)), std::string::npos) << big;
    EXPECT_EQ(surface_table[1].curvature, 0);
}

// The doublet fixture with its lines changed: line n (1-based) replaced, and filler lines
// inserted after line 9.
std::string doublet_dat(const std::vector<std::pair<int, std::string>>& lines, int fillers = 0)
{
    std::istringstream in(read_fixture("doublet.dat"));
    std::string out, line;
    for (int n = 1; std::getline(in, line); ++n) {
        for (const auto& [k, text] : lines)
            if (k == n) line = text;
        out += line + "\n";
        if (n == 9)
            for (int i = 0; i < fillers; ++i) out += "9,9,9,9,9,9,9,9,9,9,FILL,\n";
    }
    return out;
}

TEST_F(ImportFamilies, DatRecordsByPosition)
{
    // Variants 3 and 5 keep 100 more lines before their surface records.
    for (const char* variant : {"0,3", "0,5"}) {
        import_text("v.dat", doublet_dat({{2, variant}}, 100));
        expect_doublet(variant);
    }
    import_text("v.dat", doublet_dat({{2, "0,1"}}, 100));
    EXPECT_NE(surface_table[1].curvature, kC[0]);

    // A stop of 0 leaves the stop; a positive one moves it, and the reference surface with it.
    import_text("s.dat", doublet_dat({{5, "3,0,0,3,1"}}));
    EXPECT_EQ(lens.aperture_stop_surface, 1);
    import_text("s.dat", doublet_dat({{5, "3,0,2,3,1"}}));
    EXPECT_EQ(lens.aperture_stop_surface, 2);
    EXPECT_EQ(lens.reference_surface, 2);

    // Counts of wavelengths and field values beyond the five that their lines hold are cut to
    // five: the field is the largest of the five values, not of values past the line.
    import_text("f.dat", doublet_dat({{5, "3,0,1,9,99"}, {7, "0.0005,0.0006,0.0007,0.0004,0.00055,1,1,1,1,1,7,7,7,7"},
                                      {8, "1,2,-3,2,1,40,50"}}));
    EXPECT_EQ(lens.wavelength_count, 5);
    EXPECT_NEAR(lens.field_angle, -3 * 0.017453292519943295, 1e-15);

    // The last line gives the beam radius when the header asks for it.
    import_text("p.dat", doublet_dat({{5, "3,1,1,3,1"}}) + "0,0,0,0,6.5,0,2\n");
    EXPECT_DOUBLE_EQ(lens.entrance_beam_radius, 6.5);

    // A name in line B: the catalog glass; a table glass named after the surface otherwise.
    import_text("n.dat", doublet_dat({{13, "0,0,0,0,0,0,0,0,0,0,N-BK7,"}, {15, "0,0,0,0,0,0,0,0,0,0,Z Q,"}}));
    EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogGlass);
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "N-BK7");
    EXPECT_EQ(surface_table[2].medium_kind, kMediumAir);  // a name with a blank is refused

    // A header beyond the lens table: the limit, the lens left new and empty.
    int e = 0;
    const std::string out = import_text("h.dat", doublet_dat({{5, std::to_string(max_surfaces) + ",0,1,3,1"}}), &e);
    EXPECT_NE(e, 0);
    EXPECT_NE(out.find("largest lens of " + std::to_string(max_surfaces)), std::string::npos) << out;
    EXPECT_EQ(surface_table[1].curvature, 0);
    EXPECT_EQ(surface_table[1].medium_kind, kMediumAir);
}

TEST_F(ImportFamilies, LenMarkersGiveGlobalCoordinateRecords)
{
    const std::string out = import_text("markers.len", read_fixture("markers.len"));
    EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
    ASSERT_EQ(lens.image_surface, 5);
    // The walk worked by hand: surface 1 adds 10; surface 2 carries the marker and restarts the
    // distance at its own 20 as the reference; surface 3 (its record) adds its 5, so it refers
    // to surface 2 with the distance 25 from it; surface 4 adds 7 and neither it nor surface 5
    // has a record.
    ASSERT_TRUE(surface_table[3].global_link);
    EXPECT_EQ(surface_table[3].global_link->link_surface, 2);
    EXPECT_DOUBLE_EQ(surface_table[3].thickness, 25);
    EXPECT_DOUBLE_EQ(surface_table[3].coordinates->decenter_y, 1.5);
    for (int s : {1, 2, 4}) EXPECT_FALSE(surface_table[s].global_link) << s;
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 10);
    EXPECT_DOUBLE_EQ(surface_table[4].thickness, 7);
    // The frames: a surface of the record sits at its reference's vertex moved by its decenter
    // (the space before it gives nothing), and the surfaces after it stay where the file's
    // thicknesses put them: 0, 10, 10 + 20 + 5, and 7 further.
    const double z[6] = {0, 0, 10, 10, 35, 42};
    for (int s = 1; s <= 5; ++s) EXPECT_DOUBLE_EQ(surface_table[s].vertex_z, z[s]) << s;
    EXPECT_DOUBLE_EQ(surface_table[3].global_frame.row[1][3], 1.5);
    EXPECT_DOUBLE_EQ(surface_table[4].global_frame.row[1][3], 0);
    // No surface was inserted: surface 1 has no record. The axial ray meets every surface on
    // its sag, so no surface takes the alternate intersection.
    EXPECT_EQ(surface_table[1].curvature, 0.01);
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(surface_table[s].alternate_intersection, 0) << s;
    // The "RAY" line's next line: its fourth value is the beam radius.
    EXPECT_DOUBLE_EQ(lens.entrance_beam_radius, 7.5);
    // The "OBJECT" line's next line: the object surface's curvature.
    EXPECT_DOUBLE_EQ(surface_table[0].curvature, 0.001);
    // ".len": the field of largest magnitude over both field rows, an angle (no finite object).
    EXPECT_EQ(lens.field_kind, 1);
    EXPECT_NEAR(lens.field_angle, -4 * 0.017453292519943295, 1e-15);
    // The defocus note on the image surface; the image's and the stop's check marks cleared.
    ASSERT_TRUE(surface_table[5].note);
    EXPECT_EQ(std::string(surface_table[5].note).rfind("Sigma defocus = 0.25", 0), 0u) << surface_table[5].note;
    EXPECT_EQ(surface_table[1].aperture_checked, 0);
}

TEST_F(ImportFamilies, GlobalCoordinatesOnSurfaceOneNeedRoomForTheInsertedSurface)
{
    // A record on surface 1: a blank surface goes before it, and the walk starts after it.
    import_text("one.lns", "t\nWAVL,0.00058756\nNSURF,3\nSURFACE,1,\nCOORD,0,2,0,0,0,0\nSURFACE,2,\nTH,4\n"
                           "SURFACE,3,\nTH,6\nENDFILE\n");
    ASSERT_EQ(lens.image_surface, 4);
    ASSERT_TRUE(surface_table[2].coordinates);
    EXPECT_DOUBLE_EQ(surface_table[2].coordinates->decenter_y, 2);
    ASSERT_TRUE(surface_table[2].global_link);
    EXPECT_EQ(surface_table[2].global_link->link_surface, 1);
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 4);
    // A full lens has no room for it: the limit is reported and nothing is inserted.
    std::string full = "t\nWAVL,0.00058756\nNSURF," + std::to_string(max_surfaces - 1) + "\nSURFACE,1,\nCOORD,0,2,0,0,0,0\n";
    for (int s = 2; s <= max_surfaces; ++s) full += "SURFACE," + std::to_string(s) + ",\nTH,1\n";
    int e = 0;
    const std::string out = import_text("full.lns", full + "ENDFILE\n", &e);
    EXPECT_NE(e, 0);
    EXPECT_NE(out.find("largest lens of " + std::to_string(max_surfaces)), std::string::npos) << out;
    EXPECT_EQ(lens.image_surface, max_surfaces);
    EXPECT_TRUE(surface_table[1].coordinates);
}


// Surface 3 (radius 10) refers to the marked surface 2 and sits at its vertex, turned about x by
// the angle of the case. The axial ray meets it at the vertex, at local x = y = z = 0, with the
// local direction (0, 0, cos a). Turned round (180 degrees) it travels along -z there, and the
// standard root of c (x^2 + y^2 + z^2) - 2 z = 0 along the ray, t = (B - s) / A with A = c,
// B = M = -1, C = 0 and s = 1, is t = -2 / c = -20: the point z = 20 on the far side of the
// sphere, where the sag is 0 on the axis. Only that surface takes the flag, and with it the
// ray meets the vertex again.
TEST_F(ImportFamilies, AxialRayOnTheFarBranchSetsTheAlternateIntersection)
{
    struct Case {
        const char* tilt;
        bool flagged;
    } cases[] = {{"0", false}, {"180", true}, {"-180", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tilt);
        const std::string out = import_text(
            "far.lns", std::string("t\nWAVL,0.00058756\nNSURF,4\nSURFACE,1,\nSURFACE,2,Z\nTH,10\nSURFACE,3,\nTH,20\n"
                                   "CV,0.1,0,0\nCOORD,0,0,0,") +
                           c.tilt + ",0,0\nSURFACE,4,\nTH,5\nENDFILE\n");
        EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
        ASSERT_EQ(lens.image_surface, 4);
        ASSERT_TRUE(surface_table[3].global_link);
        EXPECT_EQ(surface_table[3].global_link->link_surface, 2);
        // Its frame: surface 2's vertex (surface 1 is 10 thick), the axis along z or against it.
        EXPECT_DOUBLE_EQ(surface_table[3].vertex_z, 10);
        EXPECT_NEAR(surface_table[3].global_frame.row[2][2], c.flagged ? -1.0 : 1.0, 1e-12);
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(surface_table[s].alternate_intersection, s == 3 && c.flagged ? 1 : 0) << s;
        // The axial ray traced again meets surface 3 on its sag, at the vertex.
        lens_setup();
        RayRecord ray{};
        ray.trace_mode = kModeScratch;
        ray.dir_m_in = 1;
        start_ray_from_coordinates(ray);
        while (ray.error == 0 && ray.surface < 3) trace_to_next_surface(ray);
        ASSERT_EQ(ray.error, 0);
        ASSERT_EQ(ray.surface, 3);
        EXPECT_NEAR(ray.z, 0, 1e-10);
        EXPECT_NEAR(ray.y, 0, 1e-10);
    }
    // Without a marker the ray is not traced: the turned surface keeps the standard root.
    import_text("far.lns", "t\nWAVL,0.00058756\nNSURF,4\nSURFACE,1,\nSURFACE,2,\nTH,10\nSURFACE,3,\nTH,20\n"
                           "CV,0.1,0,0\nCOORD,0,0,0,180,0,0\nSURFACE,4,\nTH,5\nENDFILE\n");
    EXPECT_EQ(surface_table[3].alternate_intersection, 0);
}

// Row 1058: an "ASP ARA" asphere of n + 1 coefficients, coefficient i + 1 from argument i while
// it fits; tiny values and texts leave their coefficient 0. The sag of the polynomial
// sum a_j rho^j on a plane surface is worked out at rho = 2.
TEST_F(ImportFamilies, LnsAsphereArrayRow)
{
    struct Case {
        const char* row;
        int count;                  // coefficients; 0: no asphere
        std::vector<double> coefficients;
        double sag_at_2;
    } cases[] = {
        {"ASPN,3,0.01,0.002,0.0003\n", 4, {0, 0, 0.01, 0.002}, 0.01 * 4 + 0.002 * 8},
        {"ASPN,4,0.01,1e-50,\"X\",0.0005\n", 5, {0, 0, 0.01, 0, 0}, 0.01 * 4},
        {"ASPN,5,0,0.002,0,0.0001,7,8\n", 6, {0, 0, 0, 0.002, 0, 0.0001}, 0.002 * 8 + 0.0001 * 32},
        {"ASPN,0,0.01\n", 0, {}, 0},
        {"ASPN,-2,0.01\n", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string out = import_text(
            "a.lns", std::string("t\nWAVL,0.00058756\nNSURF,2\nSURFACE,1,\n") + c.row + "SURFACE,2,\nTH,50\nENDFILE\n");
        EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
        const AsphereRecord* a = surface_table[1].asphere;
        if (c.count == 0) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->kind, kAsphereARA);
        ASSERT_EQ(a->count, c.count);
        for (int j = 0; j < c.count; ++j)
            EXPECT_EQ(a->coefficients[j], j < static_cast<int>(c.coefficients.size()) ? c.coefficients[static_cast<std::size_t>(j)] : 0.0) << j;
        lens_setup();
        SagPoint p{};
        surface_sag_normal(surface_table[1], 0, 2, p);
        EXPECT_NEAR(p.z, c.sag_at_2, 1e-15);
    }
}

}  // namespace
}  // namespace vr
