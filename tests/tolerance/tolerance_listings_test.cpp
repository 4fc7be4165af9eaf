// The tolerance listings: the number field worked by hand, the surface listing of a singlet
// with its class marks and footers, and the element listing.
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/tolerance/tolerance_data.h"
#include "optics/tolerance/tolerance_listings.h"
#include "tests/command/typed_lines.h"
#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

class ToleranceListings : public OptimizerLens {
protected:
    TypedLines typed;
    void SetUp() override
    {
        OptimizerLens::SetUp();
        if (HasFatalFailure()) return;
        for (int s = 1; s <= 3; ++s) {
            surface_table[s].aperture_kind = kApertureGiven;
            surface_table[s].aperture_radius = 25;
        }
        lens.wavelength_count = 3;
        std::snprintf(lens.title, sizeof lens.title, "SINGLET");
        typed.open({{handler_id::surface_tolerance_command, surface_tolerance_command},
                    {handler_id::tol_list_surface_tolerances, tol_list_surface_tolerances},
                    {handler_id::tol_list_element_tolerances, tol_list_element_tolerances}});
        lens_services.command_name = vr::command_name;
        lens_services.output_real = vr::output_real;
        output_prefs.print_zero = 0;
        output_prefs.trim_numeric_output = 0;
        lens.current_surface = 1;
    }
    void TearDown() override
    {
        typed.close();
        output_prefs.trim_numeric_output = 0;
        for (int s = 0; s <= max_surfaces; ++s) {
            free_memory(surface_table[s].tolerance);
            surface_table[s].tolerance = nullptr;
        }
        OptimizerLens::TearDown();
    }
    std::string field(double v, int w, int d, bool tight)
    {
        typed.lines.clear();
        output_text("|");
        tol_format_value(v, w, d, tight);
        output_text("|");
        output_newline();
        return typed.lines.empty() ? "" : typed.lines.back();
    }
    std::vector<std::string> listing(const char* line)
    {
        typed.lines.clear();
        EXPECT_EQ(typed.run(line), 0) << line;
        return typed.lines;
    }
};

TEST_F(ToleranceListings, NumberFieldsWorkedByHand)
{
    struct Case {
        double v;
        int w, d;
        bool tight;
        const char* expected;
    };
    for (const Case& c : {Case{0.1, 6, 4, false, "| 0.1000|"}, {0, 6, 4, false, "|    0.0|"},
                          {250, 5, 2, false, "| 250.0|"}, {12345, 6, 4, false, "|  1e+04|"},
                          {-0.5, 6, 4, false, "| -0.500|"}, {1e-6, 6, 4, false, "|  1e-06|"},
                          {3, 5, 2, true, "| 3.00|"}, {-25, 5, 2, false, "| -25.0|"}})
        EXPECT_EQ(field(c.v, c.w, c.d, c.tight), c.expected) << c.v;
    output_prefs.trim_numeric_output = 1;
    EXPECT_EQ(field(0.1, 6, 4, false), "| 0.1   |");
    EXPECT_EQ(field(2.0, 6, 4, false), "| 2.0   |");
}

TEST_F(ToleranceListings, SurfaceListingShowsDefaultsMarksAndDashes)
{
    const std::vector<std::string> lines = listing("list_tolerances 1");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    // Aperture 25: class 2, default fringes counted over 30 mm and marked "*".
    EXPECT_NE(all.find("10.00*"), std::string::npos) << all;
    EXPECT_NE(all.find(" 2.00*"), std::string::npos) << all;
    EXPECT_NE(all.find("* a default counted over a 30 mm"), std::string::npos) << all;
    EXPECT_EQ(all.find("# a default"), std::string::npos) << all;
    EXPECT_NE(all.find("Angles are in degrees."), std::string::npos) << all;
    // Radius 50 of surface 1 and the default index tolerance behind it.
    EXPECT_NE(all.find("50.0000"), std::string::npos) << all;
    EXPECT_NE(all.find("0.0010"), std::string::npos) << all;
    // A given fringe value carries no mark; zeros print as numbers once Print_zero is on.
    ASSERT_EQ(typed.run("spt 3"), 0);
    std::string again;
    for (const std::string& l : listing("list_tolerances 1")) again += l + "\n";
    EXPECT_NE(again.find(" 3.00 "), std::string::npos) << again;
    EXPECT_EQ(again.find(" 3.00*"), std::string::npos) << again;
    const std::size_t dashes_before = again.find("   --  ");
    EXPECT_NE(dashes_before, std::string::npos);
    output_prefs.print_zero = 1;
    std::string zeros;
    for (const std::string& l : listing("list_tolerances 1")) zeros += l + "\n";
    EXPECT_EQ(zeros.find(" -- "), std::string::npos) << zeros;
}

TEST_F(ToleranceListings, ElementListingOfASinglet)
{
    const std::vector<std::string> lines = listing("list_element_tolerances 1");
    // Header (title line and two heads), the first surface and its blank line, the last
    // surface and its separator, the unit line.
    std::vector<std::string> rows;
    for (const std::string& l : lines) {
        const std::size_t at = l.find_first_not_of(' ');
        if (at != std::string::npos && (l[at] == '1' || l[at] == '2') && l.size() > at + 1 && l[at + 1] == ' ')
            rows.push_back(l.substr(at));
    }
    ASSERT_EQ(rows.size(), 2u);
    // The last surface: blanks where the decenters of a first surface stand.
    EXPECT_EQ(rows[1].substr(0, 2 + 24 + 2), std::string("2 ") + std::string(26, ' '));
    // The decenter of the first surface is the centring default.
    char expected[64];
    std::snprintf(expected, sizeof expected, "%11.6f", tol_default_element_decenter(1, 2));
    EXPECT_NE(rows[0].find(expected), std::string::npos) << rows[0];
    // A lens without a complete element is refused.
    set(1, 0.02, 5, 1.0);
    surface_table[1].medium_kind = kMediumMirror;
    typed.messages.clear();
    EXPECT_NE(typed.run("list_element_tolerances 1"), 0);
    ASSERT_FALSE(typed.messages.empty());
    EXPECT_NE(typed.messages.back().find("no complete element"), std::string::npos);
}

}  // namespace
}  // namespace vr::test
