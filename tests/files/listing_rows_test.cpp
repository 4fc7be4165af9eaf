// The listings on records that no command of the program makes yet (variables, model glasses,
// skip links, unknown gradient kinds, group members), the state the listings change (the
// wavelength results, the paraxial arrays) and the clamping of surface ranges; the messages and
// lists are the installation's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/lens_listings.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/system_matrix.h"
#include "tests/command/installed_command_files.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

std::vector<std::string>& lines = lens_records.lines;
constexpr int kSurfaceLabels = 79;

class Listings : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        files.open();
        if (HasFatalFailure()) return;
        lens_records.view_width = 160;
        lens_services.output_real = vr::output_real;
        clear_state_bits();
        // Four surfaces in air, none special.
        lens.image_surface = 4;
        lens.aperture_stop_surface = 1;
        lens.reference_surface = 1;
        for (int s = 1; s < 4; ++s) surface_table[s].curvature = 0.01 * s;
        ASSERT_EQ(layout_preferences(), 0);
        set_pref_flag(kSurfaceLabels, 1);
    }
    void TearDown() override
    {
        arg_vector = nullptr;
        arg_count = 0;
        preferences_reset();
        files.close();
        LensFixture::TearDown();
    }

    // What a listing printed, one line per entry.
    std::vector<std::string> listed(const std::function<void()>& run)
    {
        lines.clear();
        run();
        return lines;
    }
    // The rows of kind over first..last, run as the kind's command would.
    std::vector<std::string> rows(int kind, int first = 0, int last = 0)
    {
        return listed([&] {
            ArgumentCell c[3];
            ArgumentCell* v[3] = {&c[0], &c[1], &c[2]};
            const int values[3] = {0, first, last};
            for (int k = 0; k < 3; ++k) {
                c[k].type = kTypeInt;
                c[k].value.i = values[k];
            }
            arg_vector = v;
            arg_count = 3;
            current_command = kind;
            list_lens_data_by_code();
            arg_vector = nullptr;
            arg_count = 0;
        });
    }
    // The line of a surface in the surface data table (it starts with the surface column).
    static std::string row_of(const std::vector<std::string>& listing, const std::string& start)
    {
        for (const std::string& l : listing)
            if (l.rfind(start, 0) == 0) return l;
        return "(no row " + start + ")";
    }

    test::InstalledCommandFiles files;
};

TEST_F(Listings, SurfaceRowMarkersOfRecordsWithoutCommands)
{
    struct Case {
        const char* name;
        std::function<void(SurfaceRecord&)> change;
        std::size_t column;  // where the marker stands in the row
        char marker;
    };
    // Columns of the row: surface 0-4, radius 5-16, marker 18, thickness 20-30, marker 32,
    // aperture 34-44, letters 46-50, glass 51-60, marker 62, special 64.
    const Case cases[] = {
        {"variable curvature", [](SurfaceRecord& r) { r.curvature_is_variable = 1; }, 18, 'V'},
        {"variable thickness", [](SurfaceRecord& r) { r.thickness_is_variable = 1; }, 32, 'V'},
        {"solved curvature is no variable",
         [](SurfaceRecord& r) {
             r.curvature_is_variable = 1;
             r.curvature_solve_kind = kCurvaturePI;
         },
         18, 'S'},
        {"model glass", [](SurfaceRecord& r) { r.medium_kind = kMediumModelGlass; }, 62, 'M'},
        {"variable model glass",
         [](SurfaceRecord& r) {
             r.medium_kind = kMediumModelResolved;
             r.glass_is_variable = 1;
         },
         62, 'V'},
        {"fixed catalog glass", [](SurfaceRecord& r) { r.medium_kind = kMediumCatalogFixed; }, 62, 'F'},
        {"drawing pen", [](SurfaceRecord& r) { r.drawing_pen = 3; }, 64, '*'},
        {"rod", [](SurfaceRecord& r) { r.rod = 1; }, 64, '*'},
        {"lettered apertures",
         [](SurfaceRecord& r) { r.special_aperture_count = 1; }, 47, 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceRecord saved = surface_table[2];
        c.change(surface_table[2]);
        const std::string row = row_of(rows(kListRadii), "  2  ");
        surface_table[2] = saved;
        ASSERT_GT(row.size(), c.column) << row;
        EXPECT_EQ(row[c.column], c.marker) << row;
    }
}

TEST_F(Listings, LabelsGroupMembersAndRanges)
{
    // A skip from surface 1 to 3 jumps over surface 2.
    surface_table[1].skip_to_surface = 3;
    std::vector<std::string> l = rows(kListRadii);
    EXPECT_EQ(row_of(l, " SKP ").substr(0, 5), " SKP ");
    EXPECT_EQ(row_of(l, " IMS ").substr(0, 5), " IMS ");
    surface_table[1].skip_to_surface = 0;

    // An element of surfaces 1 to 3: the middle one is listed only with GPRT on.
    surface_table[1].group_kind = surface_table[2].group_kind = surface_table[3].group_kind = kGroupElement;
    surface_table[1].group_position = 1;
    surface_table[2].group_position = 2;
    surface_table[3].group_position = 3;
    surface_table[1].thickness = 2;
    surface_table[2].thickness = 3;
    surface_table[3].thickness = 7;
    lens.gprt = 0;
    l = rows(kListRadii);
    EXPECT_EQ(row_of(l, "  2  "), "(no row   2  )");
    // The group row names the kind and sums the thicknesses inside the group.
    EXPECT_EQ(row_of(l, " AST ").substr(0, 34), " AST  Element          5.000000   ");
    lens.gprt = 1;
    l = rows(kListRadii);
    EXPECT_NE(row_of(l, "  2  "), "(no row   2  )");

    // A range reaching past the image surface stops at it.
    l = rows(kListApertures, 3, 99);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[2].substr(0, 3), "  3");
    EXPECT_EQ(l[3].substr(0, 3), "  4");
    EXPECT_EQ(l.size(), 4u);
}

TEST_F(Listings, UnknownGradientKindPrintsItsKindLineOnly)
{
    GrinRecord g{};
    g.kind = 20;
    surface_table[2].grin = &g;
    std::vector<std::string> l = rows(kListGradients);
    surface_table[2].grin = nullptr;
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], "  2     GDT");
}

TEST_F(Listings, CurrentWavelengthClearsTheWavelengthResults)
{
    for (int bit = 42; bit <= 47; ++bit) flag_set(bit);
    ArgumentCell n;
    n.type = kTypeInt;
    n.value.i = 2;
    ArgumentCell* v[1] = {&n};
    arg_vector = v;
    arg_count = 1;
    std::vector<std::string> l = listed([] { current_wavelength_command(); });
    EXPECT_EQ(lens.current_wavelength, 1);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "Wavelength 2 is now the current wavelength.");
    for (int bit = 43; bit <= 46; ++bit) EXPECT_EQ(flag_test(bit), 0) << bit;
    EXPECT_EQ(flag_test(42), 1);
    EXPECT_EQ(flag_test(47), 1);
    // Numbers that name no wavelength leave everything as it was.
    for (int bad : {0, -1, 4}) {
        flag_set(44);
        n.value.i = bad;
        EXPECT_EQ(current_wavelength_command(), -9998) << bad;
        EXPECT_EQ(lens.current_wavelength, 1) << bad;
        EXPECT_EQ(flag_test(44), 1) << bad;
    }
}

TEST_F(Listings, ParaxialArraysStayWhileASheetReadsThem)
{
    ASSERT_EQ(lens_setup(), 0);
    struct Case {
        int bit;  // -1 none
        bool kept;
    } cases[] = {{-1, false}, {kBitParaxialSheetOpen, true}, {kBitBeamSheetOpen, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        clear_state_bits();
        if (c.bit >= 0) flag_set(c.bit);
        std::vector<std::string> l = listed([] { EXPECT_EQ(paraxial_setup_listing_command(), 0); });
        EXPECT_EQ(paraxial_arrays.index != nullptr, c.kept);
        ASSERT_GE(l.size(), 14u);
        EXPECT_EQ(l[0], "PARAXIAL SETUP");
        free_paraxial_arrays();
    }
}

TEST_F(Listings, ParaxialSetupMarksExactlyTheSpecifiedQuantities)
{
    ASSERT_EQ(lens_setup(), 0);
    // Lines 1-3 below the heading hold the aperture rows (after the "APERTURE" line), 5-6 the
    // field rows; the mark stands where the left or the right value of a row begins.
    struct Mark {
        int kind;
        int line;    // index in the listing
        bool right;  // the second value of the row
    };
    const Mark aperture[] = {{0, 2, false}, {1, 3, false}, {2, 2, true}, {3, 4, false}, {4, 4, true}};
    const Mark field[] = {{0, 6, true}, {1, 6, false}, {2, 7, false}};
    for (const Mark& a : aperture) {
        for (const Mark& f : field) {
            SCOPED_TRACE(testing::Message() << "aperture " << a.kind << " field " << f.kind);
            lens.aperture_spec_kind = static_cast<std::uint8_t>(a.kind);
            lens.field_kind = static_cast<std::uint8_t>(f.kind);
            std::vector<std::string> l = listed([] { EXPECT_EQ(paraxial_setup_listing_command(), 0); });
            ASSERT_GE(l.size(), 8u);
            ASSERT_EQ(l[1], "APERTURE");
            ASSERT_EQ(l[5], "FIELD");
            int marks = 0;
            for (std::size_t k = 0; k < l.size(); ++k)
                for (char c : l[k]) marks += c == '*';
            EXPECT_EQ(marks, 2);
            // Left labels take 22 places and right ones 25, after a 23-place label and a
            // 12-place value.
            EXPECT_EQ(l[a.line][a.right ? 60 : 22], '*') << l[a.line];
            EXPECT_EQ(l[f.line][f.right ? 60 : 22], '*') << l[f.line];
        }
    }
}

TEST_F(Listings, ApodizationLinesFollowOnlyWithRaySetConditions)
{
    // Without the ray-set conditions' hook (a test of the whole program may have left it set).
    listing_hooks.ray_set_apodization = nullptr;
    ASSERT_EQ(lens_setup(), 0);
    const auto without = listed([] { paraxial_setup_listing_command(); });
    ASSERT_EQ(without.size(), 18u);
    EXPECT_EQ(without.back().rfind("Effective focal length:", 0), 0u);
    struct Case {
        int kind;
        const char* apodization;
        const char* sizes;
    } cases[] = {{1, " Sps", "Gaussian size x:"}, {2, " Nap", "NA size x:"}, {0, " none", "Gaussian size x:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        static int kind;
        kind = c.kind;
        listing_hooks.ray_set_apodization = [](ApodizationSettings* out) {
            *out = {16, kind, 0.5, 0.75};
            return true;
        };
        const auto l = listed([] { paraxial_setup_listing_command(); });
        listing_hooks.ray_set_apodization = nullptr;
        ASSERT_EQ(l.size(), 21u);
        EXPECT_EQ(l[18], "RAY SET");
        EXPECT_EQ(l[19], std::string("Aperture divisions:       16.000000    Apodization:         ") + c.apodization);
        EXPECT_EQ(l[20].rfind(c.sizes, 0), 0u) << l[20];
        EXPECT_NE(l[20].find("0.500000"), std::string::npos);
        EXPECT_NE(l[20].find("0.750000"), std::string::npos);
    }
}

}  // namespace
}  // namespace vr
