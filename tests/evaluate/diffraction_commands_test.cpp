// The diffraction reports and the fiber coupling typed as a user types them, with the
// installation's definitions and messages, on the f/10 paraboloid: the tables hold what the
// computations give, the argument rules (wavelengths, grid, samples, window, size steps) hold,
// and bad arguments are refused by name with nothing computed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/command_line.h"
#include "framework/command/handler_table.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/diffraction_commands.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/psf_measures.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/diffraction_test_lens.h"

namespace vr {
namespace {

class DiffractionCommands : public test::MirrorLens {
protected:
    test::TypedLines t;
    void SetUp() override
    {
        MirrorLens::SetUp();
        t.open({{handler_id::psf_energy_report, psf_energy_report},
                {handler_id::geo_lsf_report, geo_lsf_report},
                {handler_id::diff_lsf_report, diff_lsf_report},
                {handler_id::fiber_coupling_report, fiber_coupling_report},
                {handler_id::fiber_coupling_alt_command, fiber_coupling_alt_command}});
        if (HasFatalFailure()) return;
        lens_services.output_real = vr::output_real;
        lens_services.command_name = command_name;
        ASSERT_EQ(layout_preferences(), 0);
        ASSERT_EQ(alloc_ray_set(), 0);
        mirror();
    }
    void TearDown() override
    {
        t.close();
        MirrorLens::TearDown();
    }
    // A number as printed: "--" is a zero.
    static bool number(const std::string& word, double& x)
    {
        if (word == "--") return x = 0, true;
        char* end = nullptr;
        x = std::strtod(word.c_str(), &end);
        return end && *end == 0 && end != word.c_str();
    }
    // The lines made of numbers only (the table rows).
    static std::vector<std::vector<double>> rows(const std::string& out)
    {
        std::vector<std::vector<double>> r;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<double> v;
            std::string word;
            bool all = true;
            double x;
            while (words >> word) {
                if (!number(word, x)) all = false;
                v.push_back(x);
            }
            if (!v.empty() && all) r.push_back(v);
        }
        return r;
    }
    // The first number after label.
    static double after(const std::string& out, const std::string& label)
    {
        const std::size_t at = out.find(label);
        EXPECT_NE(at, std::string::npos) << label << " in " << out;
        if (at == std::string::npos) return -1;
        std::istringstream words(out.substr(at + label.size()));
        std::string word;
        double x = -1;
        words >> word;
        EXPECT_TRUE(number(word, x)) << word;
        return x;
    }
    double spacing_of(int n, int samples)
    {
        std::vector<double> g;
        double d, u;
        EXPECT_EQ(diffraction_psf(g, d, u, false, 0, n, samples), 0);
        return d;
    }
};

TEST_F(DiffractionCommands, EncircledSizesAtFractions)
{
    // Eleven rows of energy step 0.1: the fractions 0 .. 1.0 with their radii. The window's
    // corners lie beyond the last bin, so the curve ends below 1: the fraction 1.0 has size 0.
    ASSERT_EQ(t.run("diff_encircled_energy 0 1 64 32 0 0 0.1 0 11"), 0) << t.shown_text();
    const std::string out = t.take_output();
    EXPECT_NE(out.find("DIFFRACTION ENCIRCLED ENERGY  WAVELENGTH 1"), std::string::npos) << out;
    const auto r = rows(out);
    ASSERT_EQ(r.size(), 11u) << out;
    std::vector<double> g, table;
    double d, u;
    ASSERT_EQ(diffraction_psf(g, d, u, false, 0, 64, 32), 0);
    ASSERT_EQ(psf_grid_encircled_energy(g, table, 0.1, 0, 0, 11, 64, 63, true), 0);
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(r[std::size_t(i)][0], 0.1 * i, 1e-9);
        EXPECT_NEAR(r[std::size_t(i)][1], table[std::size_t(i)] * d, 6e-7) << i;  // six places
    }
    EXPECT_EQ(r[0][1], 0);
    EXPECT_EQ(r[10][1], 0);
    EXPECT_GT(r[5][1], 0);
    // The moments: centroid 0 on axis; FWHM and peak as the measures give them.
    double fx, fy, wx, wy, px, py, peak;
    psf_peak_and_widths(g, d, 64, 63, fx, fy, wx, wy, px, py, peak);
    EXPECT_NEAR(after(out, "FWHM:"), fy, 6e-7);
    EXPECT_NEAR(after(out, "Peak value:"), 1, 6e-7);
    EXPECT_NEAR(peak, 1, 1e-9);
    EXPECT_NEAR(after(out, "Centroid:"), 0, 1e-12);
}

TEST_F(DiffractionCommands, FractionsAtSizesFromTheWindow)
{
    // Size step 0 with 5 rows on a 63-sample window: radii 0 .. 31 steps in four equal steps,
    // full widths 0 .. 62 steps.
    const double d = spacing_of(64, 32);
    struct Case {
        const char* line;
        double last_steps;
    } cases[] = {{"diff_encircled_energy 0 1 64 32 63 1 0 0 5", 31}, {"diff_ensquared_energy 0 1 64 32 63 1 0 -1 5", 62}};
    for (const Case& c : cases) {
        ASSERT_EQ(t.run(c.line), 0) << t.shown_text();
        const auto r = rows(t.take_output());
        ASSERT_EQ(r.size(), 5u) << c.line;
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(r[std::size_t(i)][0], c.last_steps * i / 4 * d, 1e-6) << c.line;
        EXPECT_EQ(r[0][1], 0);
        EXPECT_GT(r[4][1], 0.9);
        EXPECT_LE(r[4][1], 1.0);
    }
}

TEST_F(DiffractionCommands, WavelengthNotesAndLimits)
{
    // A single-wavelength lens with the polychromatic flag prints its wavelength.
    ASSERT_EQ(t.run("diff_encircled_energy 1 0 32 16 0 0 0.5 0 3"), 0) << t.shown_text();
    std::string out = t.take_output();
    EXPECT_NE(out.find("WAVELENGTH 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("ALL WAVELENGTHS"), std::string::npos);
    // Three weighted wavelengths: all of them.
    for (int w = 0; w < 3; ++w) lens.wavelength_table[w] = {0.5 + 0.05 * w, 1};
    lens.wavelength_count = 3;
    ASSERT_EQ(t.run("diff_encircled_energy 1 0 32 16 0 0 0.5 0 3"), 0) << t.shown_text();
    EXPECT_NE(t.take_output().find("ALL WAVELENGTHS"), std::string::npos);
    // Samples above half the grid are held there, with a note.
    ASSERT_EQ(t.run("diff_encircled_energy 0 2 32 31 0 0 0.5 0 3"), 0) << t.shown_text();
    out = t.take_output();
    EXPECT_NE(out.find("16 are used"), std::string::npos) << out;
    EXPECT_NE(out.find("WAVELENGTH 2"), std::string::npos) << out;
}

TEST_F(DiffractionCommands, BadArgumentsAreRefusedByName)
{
    struct Case {
        const char* line;
        const char* named;
    } cases[] = {
        {"diff_encircled_energy 0 1 64 32 0 0 0.1 0 1", "number of rows"},
        {"diff_encircled_energy 0 1 64 32 0 0 0.1 0 10001", "number of rows"},
        {"diff_encircled_energy 0 1 64 1 0 0 0.1 0 5", "pupil samples"},
        {"diff_lsf 0 0 1 0 0 0 64 32 0", "number of rows"},
        {"diff_lsf 0 0 1 0 0 5 64 -4 0", "pupil samples"},
        {"geo_lsf 0 0 0 20000", "number of rows"},
        {"geo_lsf 0 0 0 5 0 0 10001", "number of bins"},
        {"fiber_coupling 1 2 0.01", "fiber kind"},
        {"fiber_coupling_grid 1 0 0.01 1.5 0 0 64 1", "pupil samples"},
    };
    ASSERT_EQ(t.run("geo_lsf 0 0 0 5"), 0) << t.shown_text();
    t.take_output();
    const int rays = ray_set_count;
    const RayRecord reference = reference_ray;
    for (const Case& c : cases) {
        t.messages.clear();
        // Refused before anything is traced: the stale field set-up is left for the next command.
        flag_clear(kBitObjectPointSet);
        reference_ray.error = 77;
        EXPECT_NE(t.run(c.line), 0) << c.line;
        EXPECT_FALSE(flag_test(kBitObjectPointSet)) << c.line;
        EXPECT_EQ(reference_ray.error, 77) << c.line;
        EXPECT_EQ(ray_set_count, rays);
        EXPECT_NE(t.shown_text().find(c.named), std::string::npos) << c.line << ": " << t.shown_text();
        EXPECT_EQ(rows(t.take_output()).size(), 0u) << c.line;
    }
    reference_ray = reference;
}

TEST_F(DiffractionCommands, NonFiniteRealsAreRefused)
{
    // Cells as a recorded window re-runs them, without the argument records' checks.
    struct Case {
        int (*handler)();
        int row, cell;
        double value;
        const char* named;
    } cases[] = {
        {psf_energy_report, 853, 6, std::nan(""), "7"},
        {psf_energy_report, 854, 7, HUGE_VAL, "8"},
        {geo_lsf_report, 855, 4, -HUGE_VAL, "5"},
        {diff_lsf_report, 856, 3, std::nan(""), "4"},
        {fiber_coupling_report, 857, 2, std::nan(""), "mode radius"},
        {fiber_coupling_report, 857, 11, HUGE_VAL, "tilt alpha"},
    };
    for (const Case& c : cases) {
        std::vector<ArgumentCell> cells(13);
        std::vector<ArgumentCell*> pointers;
        for (ArgumentCell& a : cells) {
            a.type = 2;
            a.value.r = 0;
            pointers.push_back(&a);
        }
        cells[std::size_t(c.cell)].value.r = c.value;
        arg_vector = pointers.data();
        arg_count = 13;
        current_command = c.row;
        message_buffer_text[0] = 0;
        EXPECT_EQ(c.handler(), kShownMessage) << c.row << " " << c.cell;
        EXPECT_NE(std::string(message_buffer_text).find(c.named), std::string::npos) << message_buffer_text;
        EXPECT_EQ(t.take_output(), "");
        arg_vector = nullptr;
        arg_count = 0;
    }
}

TEST_F(DiffractionCommands, FootprintFailurePrintsNothing)
{
    // Every ray but the axial one misses a first surface of radius 0.5: no footprint, no table.
    build({{1 / 0.5, 1, 1.5}, {0, 10, 1}, {0, 0, 1}});
    surface_table[1].conic = 0;  // no longer the paraboloid
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    for (const char* line : {"diff_encircled_energy 0 1 64 32", "diff_lsf 0 0 1 0 0 5 64 32", "fiber_coupling_grid 1"}) {
        t.messages.clear();
        EXPECT_NE(t.run(line), 0) << line;
        EXPECT_NE(t.shown_text().find("pupil footprint"), std::string::npos) << t.shown_text();
        EXPECT_EQ(t.take_output(), "") << line;
    }
}

TEST_F(DiffractionCommands, GridRequestsBeyondTheLimitGetTheLargestGrid)
{
    // A request of 8192 or more is the 4096 grid, with a note. (On a pupil without footprint,
    // so that nothing of that size is computed here.)
    build({{1 / 0.5, 1, 1.5}, {0, 10, 1}, {0, 0, 1}});
    surface_table[1].conic = 0;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    for (const char* line : {"diff_encircled_energy 0 1 8192 2", "diff_lsf 0 0 1 0 0 5 100000 2"}) {
        EXPECT_NE(t.run(line), 0) << line;
        const std::string out = t.take_output();
        EXPECT_NE(out.find("Grids of more than 4096 points a side are not available; 4096 is used."), std::string::npos)
            << line << ": " << out;
    }
}

TEST_F(DiffractionCommands, LineSpreadReports)
{
    // The diffraction report: both positions 0 give +-(window / 2) spacing; the knife edge is 0.5
    // at the centre of the perfect image.
    ASSERT_EQ(t.run("diff_lsf 1 0 1 0 0 5 64 32 0"), 0) << t.shown_text();
    std::string out = t.take_output();
    EXPECT_NE(out.find("DIFFRACTION LINE SPREAD AND KNIFE EDGE  X - WAVELENGTH 1"), std::string::npos) << out;
    auto r = rows(out);
    ASSERT_EQ(r.size(), 5u) << out;
    const double d = spacing_of(64, 32);
    EXPECT_NEAR(r[0][0], -31 * d, 1e-6);
    EXPECT_NEAR(r[4][0], 31 * d, 1e-6);
    EXPECT_EQ(r[2][0], 0);
    EXPECT_NEAR(r[2][1], 1, 1e-3);
    EXPECT_NEAR(r[2][2], 0.5, 2e-3);
    // The geometric report of a defocused mirror: the focus line only with a shift.
    ASSERT_EQ(t.run("geo_lsf 0 0 0 5"), 0) << t.shown_text();
    out = t.take_output();
    EXPECT_NE(out.find("GEOMETRIC LINE SPREAD AND KNIFE EDGE  Y"), std::string::npos) << out;
    EXPECT_EQ(out.find("Focus shift"), std::string::npos);
    EXPECT_EQ(rows(out).size(), 5u);
    ASSERT_EQ(t.run("geo_lsf 1 0 0 5 0 0.2"), 0) << t.shown_text();
    out = t.take_output();
    EXPECT_NE(out.find("Focus shift"), std::string::npos) << out;
    r = rows(out);
    ASSERT_GE(r.size(), 5u);
    // The range follows the rays: the blur disk of radius dz tan U, out to the outermost row of
    // the pupil lattice (SDAD 17.03: 17 x 951 / 16200 of the rim); the knife edge half way at 0.
    const double reach = 0.2 * 10 / (200 - 0.125) * 17 * 951 / 16200;
    EXPECT_NEAR(r[0][0], -reach, 1e-3 * reach + 6e-7);
    EXPECT_NEAR(r[2][2], 0.5, 0.02);
}

TEST_F(DiffractionCommands, FiberCouplingForms)
{
    // The two forms give the same report; the efficiency of a uniform pupil into a mode of b = 1.121.
    const double w = 1.121 * 0.5e-3 / (M_PI * marginal_sine());
    char line[160];
    std::snprintf(line, sizeof line, "fiber_coupling 1 0 %.9f 1.5 0 0 \"x\" 256 64", w);
    output_prefs.trim_numeric_output = 0;
    ASSERT_EQ(t.run(line), 0) << t.shown_text();
    const std::string first = t.take_output();
    EXPECT_EQ(output_prefs.trim_numeric_output, 0);
    std::snprintf(line, sizeof line, "fiber_coupling_grid 1 0 %.9f 1.5 0 0 256 64", w);
    ASSERT_EQ(t.run(line), 0) << t.shown_text();
    EXPECT_EQ(t.take_output(), first);
    EXPECT_NE(first.find("FIBER COUPLING  WAVELENGTH 1"), std::string::npos) << first;
    double e = after(first, "Coupling efficiency:"), db = after(first, " or");
    const double b = 1.121, expected = 2 * std::pow(1 - std::exp(-b * b), 2) / (b * b);
    EXPECT_NEAR(e, expected, 0.006);
    EXPECT_NEAR(db, 10 * std::log10(e), 0.01);
    // Four significant digits, trimmed although the preference is off.
    std::istringstream words(first.substr(first.find("Coupling efficiency:") + 20));
    std::string word;
    words >> word;
    EXPECT_EQ(word.size(), 6u) << word;
    EXPECT_NE(word.back(), '0') << word;
    // The second form is recorded as the first, with every argument.
    history_commit = 1;
    ASSERT_EQ(t.run("fiber_coupling_grid 1 0 0.002 1.5 0 0 32 16 0.001 0 0.5 0"), 0) << t.shown_text();
    history_commit = 0;
    const std::string recorded = history_slot();
    EXPECT_EQ(recorded.rfind("fiber_coupling ", 0), 0u) << recorded;
    std::istringstream rec(recorded);
    std::vector<std::string> parts;
    for (std::string p; rec >> p;) parts.push_back(p);
    ASSERT_EQ(parts.size(), 14u) << recorded;
    EXPECT_EQ(parts[7], "\"\"") << recorded;
    EXPECT_EQ(parts[8], "32") << recorded;
    EXPECT_EQ(parts[9], "16") << recorded;
    EXPECT_EQ(std::stod(parts[12]), 0.5) << recorded;
    const std::string alt_output = t.take_output();
    // The recorded line runs as it stands and prints the same.
    ASSERT_EQ(t.run(recorded), 0) << t.shown_text();
    EXPECT_EQ(t.take_output(), alt_output);
    // A mode radius of 0 is 0.01; a fiber far off the image takes nothing: 0 dB.
    ASSERT_EQ(t.run("fiber_coupling_grid 1 0 0 1.5 0 0 64 16 5 0"), 0) << t.shown_text();
    const std::string far = t.take_output();
    EXPECT_EQ(after(far, "radius:"), 0.01);
    EXPECT_EQ(after(far, "Coupling efficiency:"), 0);
    EXPECT_EQ(after(far, " or"), 0);
    // An afocal lens is refused.
    lens.afocal = 1;
    t.messages.clear();
    EXPECT_NE(t.run("fiber_coupling_grid 1 0 0 1.5 0 0 64 16"), 0);
    EXPECT_NE(t.shown_text().find("afocal"), std::string::npos) << t.shown_text();
    lens.afocal = 0;
}

}  // namespace
}  // namespace vr
