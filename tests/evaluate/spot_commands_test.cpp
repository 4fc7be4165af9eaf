// The condition rows and the spot diagram typed as a user (or a lens file) types them, with the
// installation's definitions and messages: the lens-file lines set the conditions they name,
// sizes beyond the limits are refused with the conditions unchanged, and the composed text
// "spot_diagram mon none %f %d" makes the monochromatic set it asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_setup.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/ray_set_lens.h"

namespace vr {
namespace {

// The rows of a ray list: every line that starts with a ray number, as its numbers (a zero is
// printed "--").
std::vector<std::vector<double>> list_rows(const std::string& text, std::size_t columns)
{
    std::vector<std::vector<double>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<double> v;
        const char* p = line.c_str();
        char* next = nullptr;
        for (;;) {
            while (*p == ' ') ++p;
            if (p[0] == '-' && p[1] == '-' && (p[2] == ' ' || p[2] == 0)) {  // a zero
                v.push_back(0);
                p += 2;
                continue;
            }
            const double x = std::strtod(p, &next);
            if (next == p) break;
            v.push_back(x);
            p = next;
        }
        while (*p == ' ') ++p;
        if (*p == 0 && v.size() == columns) rows.push_back(v);
    }
    return rows;
}

class SpotCommands : public test::RaySetLens {
protected:
    test::TypedLines t;

    void SetUp() override
    {
        RaySetLens::SetUp();
        t.open({{handler_id::ray_set_conditions_command, ray_set_conditions_command},
                {handler_id::spot_diagram_command, spot_diagram_command},
                {handler_id::spot_size_command, spot_size_command},
                {handler_id::spot_report_command, spot_report_command},
                {handler_id::print_ray_set_command, print_ray_set_command},
                {handler_id::spot_ray_list_command, spot_ray_list_command}});
        if (HasFatalFailure()) return;
        lens_services.output_real = vr::output_real;
        lens_services.command_name = command_name;
        set_spot_conditions_defaults(cond);
        lens.spot_conditions = &cond;
        ASSERT_EQ(layout_preferences(), 0);
        ASSERT_EQ(alloc_ray_set(), 0);
        singlet();
        // Three wavelengths of equal weight (the singlet's index does not depend on them).
        for (int w = 0; w < 3; ++w) lens.wavelength_table[w] = {0.5 + 0.05 * w, 1.0};
        lens.wavelength_count = 3;
        ASSERT_EQ(aim(0), 0);
    }
    void TearDown() override
    {
        lens.spot_conditions = nullptr;
        t.close();
        RaySetLens::TearDown();
    }
};

TEST_F(SpotCommands, LensFileLinesSetTheConditions)
{
    struct Case {
        const char* line;
        bool accepted;
        double RaySetConditions::*real;
        std::uint8_t RaySetConditions::*flag;
        double expected;
    } cases[] = {
        {"sdad 10.5", true, &RaySetConditions::aperture_divisions, nullptr, 10.5},
        {"sdad 0", false, &RaySetConditions::aperture_divisions, nullptr, 10.5},
        {"sdad -3", false, &RaySetConditions::aperture_divisions, nullptr, 10.5},
        {"sdad 4097", false, &RaySetConditions::aperture_divisions, nullptr, 10.5},
        {"sdad 4096", true, &RaySetConditions::aperture_divisions, nullptr, 4096},
        {"sdad 5 1", true, &RaySetConditions::aperture_divisions, nullptr, 17.03},  // reset
        {"sdgx 0.5", true, &RaySetConditions::gaussian_x, nullptr, 0.5},
        {"sdgy 0.25", true, &RaySetConditions::gaussian_y, nullptr, 0.25},
        {"sdms 3", true, &RaySetConditions::mtf_wavefront_limit, nullptr, 3},
        {"sdtf 40", true, &RaySetConditions::through_focus_frequency, nullptr, 40},
        {"sdpc off", true, nullptr, &RaySetConditions::polychromatic, 0},
        {"sdpc on", true, nullptr, &RaySetConditions::polychromatic, 1},
        {"sdas sps", true, nullptr, &RaySetConditions::apodization, 1},
        {"sdas nap", true, nullptr, &RaySetConditions::apodization, 2},
        {"sdas none", true, nullptr, &RaySetConditions::apodization, 0},
        {"sdsa on", true, nullptr, &RaySetConditions::show_airy_disk, 1},
        {"sdas 3", false, nullptr, &RaySetConditions::apodization, 0},  // only 0, 1 and 2
        {"sdas -1", false, nullptr, &RaySetConditions::apodization, 0},
        {"sdgx 1/0", false, &RaySetConditions::gaussian_x, nullptr, 0.5},
        {"sdgy sqrt(-1)", false, &RaySetConditions::gaussian_y, nullptr, 0.25},
    };
    for (const Case& c : cases) {
        const int rc = t.run(c.line);
        EXPECT_EQ(rc == 0, c.accepted) << c.line << " " << t.shown_text();
        const double v = c.real ? cond.*c.real : double(cond.*c.flag);
        EXPECT_EQ(v, c.expected) << c.line;
    }
    // The refusal names the limit.
    t.messages.clear();
    EXPECT_NE(t.run("sdad 1e9"), 0);
    EXPECT_NE(t.shown_text().find("4096"), std::string::npos) << t.shown_text();
}

// The writer's lines, run as commands on a lens with default conditions, give the same
// conditions; defaults write nothing.
TEST_F(SpotCommands, WrittenLinesReadBack)
{
    auto written = [] {
        string_mode = 1;
        string_mode_text.clear();
        write_spot_conditions();
        string_mode = 0;
        return string_mode_text;
    };
    EXPECT_EQ(written(), "");
    cond.aperture_divisions = 32;
    cond.gaussian_x = 0.7;
    cond.gaussian_y = 0.6;
    cond.mtf_wavefront_limit = 5;
    cond.through_focus_frequency = 50;
    cond.polychromatic = 0;
    cond.apodization = 2;
    cond.show_airy_disk = 1;
    const RaySetConditions kept = cond;
    const std::string text = written();
    set_spot_conditions_defaults(cond);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
        ASSERT_EQ(t.run(text.substr(start, end - start)), 0) << text.substr(start, end - start);
    EXPECT_EQ(cond.aperture_divisions, kept.aperture_divisions) << text;
    EXPECT_EQ(cond.gaussian_x, kept.gaussian_x);
    EXPECT_EQ(cond.gaussian_y, kept.gaussian_y);
    EXPECT_EQ(cond.mtf_wavefront_limit, kept.mtf_wavefront_limit);
    EXPECT_EQ(cond.through_focus_frequency, kept.through_focus_frequency);
    EXPECT_EQ(cond.polychromatic, kept.polychromatic);
    EXPECT_EQ(cond.apodization, kept.apodization);
    EXPECT_EQ(cond.show_airy_disk, kept.show_airy_disk);
}

TEST_F(SpotCommands, ConditionEditsInvalidateTheRaySetExceptTheDisplayOnes)
{
    struct Case {
        const char* line;
        bool stays_valid;
    } cases[] = {{"sdad 12", false}, {"sdpc off", false}, {"sdas sps", false}, {"sdas none", false},
                 {"sdms 2", true},   {"sdtf 30", true},   {"sdsa on", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(prepare_ray_set(), 0) << t.shown_text();
        ASSERT_TRUE(flag_test(kBitRaySetValid));
        ASSERT_EQ(t.run(c.line), 0) << c.line;
        EXPECT_EQ(bool(flag_test(kBitRaySetValid)), c.stays_valid) << c.line;
    }
}

TEST_F(SpotCommands, SpotDiagramOfTheComposedText)
{
    char line[64];
    std::snprintf(line, sizeof line, "spot_diagram mon none %f %d", 10.0, 2);
    ASSERT_EQ(t.run(line), 0) << t.shown_text();
    EXPECT_FALSE(ray_set_polychromatic);
    EXPECT_EQ(ray_set_wavelength, 1);
    EXPECT_EQ(ray_set_divisions, 10);
    EXPECT_TRUE(flag_test(kBitRaySetValid));
    EXPECT_GT(wavelength_ray_counts[1], 0);
    EXPECT_EQ(wavelength_ray_counts[0], 0);
    const std::string out = t.take_output();
    EXPECT_NE(out.find("WAVELENGTH 2"), std::string::npos) << out;
    EXPECT_NE(out.find("SPOT SIZES"), std::string::npos) << out;

    // A polychromatic set uses all three; sizes beyond the limit change nothing.
    ASSERT_EQ(t.run("spot_diagram poly none 8"), 0) << t.shown_text();
    EXPECT_TRUE(ray_set_polychromatic);
    EXPECT_EQ(wavelength_ray_counts[0], wavelength_ray_counts[2]);
    const int count = ray_set_count;
    EXPECT_NE(t.run("spot_diagram poly none 5000"), 0);
    EXPECT_EQ(ray_set_count, count);
    EXPECT_NE(t.run("spot_report 1 5"), 0);  // no such wavelength
    EXPECT_EQ(t.run("spot_report 1 3"), 0) << t.shown_text();
    EXPECT_EQ(t.run("spot_size 1"), 0) << t.shown_text();
    EXPECT_EQ(t.run("print_ray_set"), 0) << t.shown_text();
    EXPECT_EQ(t.run("spot_ray_list 1 0 1 5"), 0) << t.shown_text();
}

// A mirror-symmetric set stores the x > 0 half and reports the full count.
TEST_F(SpotCommands, MirrorSetReportsTheFullCount)
{
    meridional_symmetry = 1;
    ASSERT_EQ(t.run("spot_diagram mon none 17.03 1"), 0) << t.shown_text();
    ASSERT_TRUE(ray_set_mirror);
    const std::string out = t.take_output();
    const std::string full = " " + std::to_string(2 * wavelength_ray_counts[0]) + " ";
    EXPECT_NE(out.find(full), std::string::npos) << out;
}

// The set grows by 10000 rays at a time and keeps the new capacity in the preference.
TEST_F(SpotCommands, TheSetGrowsInStepsOfTenThousand)
{
    ASSERT_EQ(resize_ray_set(kRaySetGrowth), 0);
    cond.aperture_divisions = 200;
    cond.polychromatic = 0;
    meridional_symmetry = 0;
    ASSERT_EQ(prepare_ray_set(), 0) << t.shown_text();
    // Lattice points inside the unit circle at 200 divisions (N = 81, 201 rows).
    int expected = 0;
    for (int k = 0; k <= 200; ++k)
        for (int j = 0; j <= 201; ++j) {
            const double Y = (-199 * 81 + 162 * k) / 16200.0, X = (-199 * 81 + 162 * j) / 16200.0;
            expected += X * X + Y * Y <= 1;
        }
    EXPECT_EQ(ray_set_count, expected);
    EXPECT_EQ(ray_set_capacity % kRaySetGrowth, 0);
    EXPECT_GE(ray_set_capacity, expected);
    EXPECT_LT(ray_set_capacity, expected + kRaySetGrowth + 1);
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), ray_set_capacity);
}

// Apodization weights and the zero-parameter refusal.
TEST_F(SpotCommands, GaussianApodization)
{
    cond.polychromatic = 0;
    cond.apodization = 1;
    cond.gaussian_y = 10;  // the beam radius: g = X^2 + Y^2
    cond.gaussian_x = 5;   // half of it: g_x = 4 X^2
    ASSERT_EQ(prepare_ray_set(), 0) << t.shown_text();
    EXPECT_TRUE(ray_set_apodized);
    for (int i = 0; i < ray_set_count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        const double X = r.grid_x * grid_unit, Y = r.grid_y * grid_unit;
        EXPECT_NEAR(r.weight, std::exp(-(4 * X * X + Y * Y)), 1e-12) << i;
    }
    // Sizes as numerical apertures at or beyond the object index give no parameter.
    cond.apodization = 2;
    cond.gaussian_y = 1.5;
    flag_clear(kBitRaySetValid);
    t.messages.clear();
    EXPECT_EQ(prepare_ray_set(), kShownMessage);
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    EXPECT_NE(std::string(message_buffer()).find("zero parameter"), std::string::npos) << message_buffer();
}

// Polychromatic RMS: with equal weights the combined mean square radius is the mean of the three
// monochromatic ones (a Cooke triplet with dispersion, on axis).
TEST_F(SpotCommands, PolychromaticRmsOfTheTriplet)
{
    triplet();
    // Glass indices of three wavelengths F, d, C (SK16 and F2).
    const double sk16[3] = {1.62756, 1.62041, 1.61727}, f2[3] = {1.63208, 1.62004, 1.61503};
    for (int w = 0; w < 3; ++w) {
        for (int s : {1, 5}) index[std::size_t(s)][std::size_t(w)] = sk16[w];
        index[3][std::size_t(w)] = f2[w];
    }
    const double lambdas[3] = {0.4861, 0.5876, 0.6563};
    for (int w = 0; w < 3; ++w) lens.wavelength_table[w] = {lambdas[w], 1.0};
    lens.wavelength_count = 3;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    double ms[3];
    for (int w = 0; w < 3; ++w) {
        char line[64];
        std::snprintf(line, sizeof line, "spot_diagram mon none 17.03 %d", w + 1);
        ASSERT_EQ(t.run(line), 0) << t.shown_text();
        double ry, rx;
        spot_rms_at(0, ry, rx);
        ms[w] = ry * ry + rx * rx;
    }
    ASSERT_EQ(t.run("spot_diagram poly none 17.03"), 0) << t.shown_text();
    double ry, rx;
    spot_rms_at(0, ry, rx);
    // The reference ray is the same for all wavelengths on axis, so the moments add.
    EXPECT_NEAR(std::sqrt(ry * ry + rx * rx), std::sqrt((ms[0] + ms[1] + ms[2]) / 3), 1e-9);
}

// The last-surface and wavefront-point lists of the paraboloid at its focus: a ray of pupil
// (X, Y) meets the mirror at (10 X, 10 Y) on z = -r^2/400, and the wavefront through the mirror's
// vertex is the sphere of radius 100 about the focus, with no path difference on it.
TEST_F(SpotCommands, WavefrontPointsAndPointsOnTheLastSurface)
{
    paraboloid();
    cond.aperture_divisions = 8;
    flag_clear(kBitRaySetValid);
    ASSERT_EQ(t.run("spot_ray_list 3"), 0) << t.shown_text();
    std::string out = t.take_output();
    auto rows = list_rows(out, 7);
    ASSERT_EQ(int(rows.size()), ray_set_count) << out;
    for (const auto& r : rows) {
        const double Y = r[1], X = r[2], y = r[3], x = r[4], z = r[5];
        // (six places are printed)
        EXPECT_NEAR(y, 10 * Y, 1e-6);
        EXPECT_NEAR(x, 10 * X, 1e-6);
        EXPECT_NEAR(z, -(x * x + y * y) / 400, 2e-6);
    }
    EXPECT_EQ(out.find("Offsets"), std::string::npos) << out;  // no footer

    ASSERT_EQ(t.run("spot_ray_list 2"), 0) << t.shown_text();
    out = t.take_output();
    rows = list_rows(out, 10);
    ASSERT_EQ(int(rows.size()), ray_set_count) << out;
    for (const auto& r : rows) {
        const double y = r[3], x = r[4], z = r[5];
        EXPECT_NEAR(std::sqrt(x * x + y * y + (z + 100) * (z + 100)), 100, 2e-6);
        EXPECT_NEAR(r[6], 0, 1e-9);
    }
    EXPECT_NE(out.find("Offsets (Y, X) and focus shift:"), std::string::npos) << out;

    // A given y offset a: the difference is a times the y direction term, n = 1, here the y
    // direction cosine towards the focus of the ray reflected at (10 X, 10 Y, -r^2/400); in
    // waves when OPDW is on.
    const double a = 1e-3;
    const double q = lens.opd_wavefront ? lens.lens_units * 1000 / 0.5 : 1;  // waves of 0.5 um
    ASSERT_EQ(t.run("spot_ray_list 2 -2 1 0 0.001 0 0"), 0) << t.shown_text();
    out = t.take_output();
    EXPECT_NE(out.find("(REFERENCE GIVEN)"), std::string::npos) << out;
    rows = list_rows(out, 10);
    ASSERT_EQ(int(rows.size()), ray_set_count) << out;
    for (const auto& r : rows) {
        const double my = 10 * r[1], mx = 10 * r[2], mz = -(mx * mx + my * my) / 400;
        const double dist = std::sqrt(mx * mx + my * my + (mz + 100) * (mz + 100));
        EXPECT_NEAR(r[6], q * a * my / dist, 1e-4 * q * a) << r[0];
    }
    // A first ray beyond the set: only the header and the footer.
    ASSERT_EQ(t.run("spot_ray_list 3 0 100000"), 0) << t.shown_text();
    EXPECT_TRUE(list_rows(t.take_output(), 7).empty());
}

// On a curved image seen through its turned frame, the energy list gives the image points in the
// image surface's own coordinates: each lies on the surface.
TEST_F(SpotCommands, ImagePointsOfACurvedImageLieOnIt)
{
    const double c = -0.01;
    surface_table[lens.image_surface].curvature = c;
    ASSERT_EQ(lens_setup(), 0);
    curved_image_frame = 1;
    cond.aperture_divisions = 6;
    ASSERT_EQ(aim(0.7), 0);
    ASSERT_NE(reference_ray.image_frame, nullptr);
    EXPECT_NE(reference_ray.image_frame->rotation_kind, 0);
    flag_clear(kBitRaySetValid);
    ASSERT_EQ(t.run("spot_ray_list 4"), 0) << t.shown_text();
    const std::string out = t.take_output();
    curved_image_frame = 0;
    const auto rows = list_rows(out, 7);
    ASSERT_EQ(int(rows.size()), ray_set_count) << out;
    for (const auto& r : rows) {
        const double y = r[4], x = r[5], z = r[6], r2 = x * x + y * y;
        EXPECT_NEAR(z, c * r2 / (1 + std::sqrt(1 - c * c * r2)), 2e-6) << r[0];
    }
}

// The cells the spot diagram ran with, as it left them.
struct UsedCells {
    int poly = -1, apod = -1;
    double sy = -1, sx = -1;
    bool given[6] = {};
} used;

int spot_diagram_keeping_cells()
{
    const int r = spot_diagram_command();
    used = UsedCells{};
    auto cell = [](int i) { return i < arg_count ? arg_vector[i] : nullptr; };
    if (cell(0)) used.poly = cell(0)->value.i;
    if (cell(1)) used.apod = cell(1)->value.i;
    if (cell(4)) used.sy = cell(4)->value.r;
    if (cell(5)) used.sx = cell(5)->value.r;
    for (int i = 0; i < 6; ++i) used.given[i] = cell(i) && cell(i)->mark == 0;
    return r;
}

// What the spot diagram took from the conditions is written into its cells as given, so a record
// of the command made from them runs the same set whatever the conditions are by then.
TEST_F(SpotCommands, SpotDiagramWritesBackWhatItUsed)
{
    add_handlers({{handler_id::spot_diagram_command, spot_diagram_keeping_cells}});
    cond.apodization = 1;
    cond.gaussian_y = 7;
    cond.gaussian_x = 6;
    struct Case {
        const char* line;
        int wavelengths;
        int poly, apod;
        double sy, sx;
    } cases[] = {
        {"spot_diagram", 3, 1, 1, 7, 6},                   // all from the conditions
        {"spot_diagram poly gauss 8 1 0 4", 3, 1, 1, 7, 4},  // a size of 0: the condition's
        {"spot_diagram poly gauss 8 1 5 4", 1, 0, 1, 5, 4},  // one wavelength: monochromatic
    };
    for (const Case& c : cases) {
        lens.wavelength_count = c.wavelengths;
        ASSERT_EQ(t.run(c.line), 0) << c.line << t.shown_text();
        EXPECT_EQ(used.poly, c.poly) << c.line;
        EXPECT_EQ(used.apod, c.apod) << c.line;
        EXPECT_EQ(used.sy, c.sy) << c.line;
        EXPECT_EQ(used.sx, c.sx) << c.line;
        for (int i : {0, 1, 4, 5}) EXPECT_TRUE(used.given[i]) << c.line << " cell " << i;
    }
    // The written cells, run again after the conditions changed, make the same set.
    lens.wavelength_count = 3;
    ASSERT_EQ(t.run("spot_diagram poly gauss 8 1 7 6"), 0);
    const int count = ray_set_count;
    const double first_weight = ray_set[0].weight;
    cond.apodization = 0;
    cond.gaussian_y = cond.gaussian_x = 1;
    ASSERT_EQ(t.run("spot_diagram poly gauss 8 1 7 6"), 0);
    EXPECT_EQ(ray_set_count, count);
    EXPECT_TRUE(ray_set_apodized);
    EXPECT_EQ(ray_set[0].weight, first_weight);
}

// The apodization choice against the conditions, and the listing of the set's making: an
// explicit "none" turns the conditions' apodization off, an omitted choice takes it with the
// conditions' sizes; numerical-aperture sizes need an object aperture when the pupil coordinates
// are direction sines; the listing shows the conditions' sizes even when the command used others.
TEST_F(SpotCommands, ApodizationChoicesAndTheListingOfTheSet)
{
    cond.apodization = 1;
    cond.gaussian_y = 7;
    cond.gaussian_x = 6;
    struct Case {
        const char* line;
        bool apodized;
    } cases[] = {{"spot_diagram mon none 8 1", false}, {"spot_diagram mon", true}, {"spot_diagram", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(t.run(c.line), 0) << c.line << t.shown_text();
        EXPECT_EQ(ray_set_apodized, c.apodized) << c.line;
    }
    ASSERT_EQ(t.run("spot_diagram mon gauss 8 1 5 4"), 0) << t.shown_text();
    EXPECT_NEAR(gaussian_y_param, 0.25, 1e-12);  // (5 / 10)^2
    t.take_output();
    ASSERT_EQ(t.run("print_ray_set"), 0) << t.shown_text();
    const std::string out = t.take_output();
    EXPECT_NE(out.find("Gaussian apodization sizes (Y, X):    7.000000    6.000000"), std::string::npos) << out;
    EXPECT_NE(out.find("Energy traced (percent):"), std::string::npos) << out;

    singlet(20);
    ASSERT_EQ(aim(0), 0);
    lens.na_object = 0;
    cond.apodization = 2;
    t.messages.clear();
    EXPECT_NE(t.run("spot_diagram mon gauss 8 1 0.1 0.1"), 0);
    EXPECT_NE(t.shown_text().find("zero parameter"), std::string::npos) << t.shown_text();
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    EXPECT_EQ(ray_set_count, 0);
}

// Focus adjustment: the paraxial mode moves the paraboloid's image by its focus error; while a
// lens file is read nothing is printed; the modes without a shift still set the lens up; a
// parallel marginal ray is refused with nothing changed; after a best focus the object point
// that was current is current again and the ray set is invalid.
TEST_F(SpotCommands, FocusAdjustment)
{
    add_handlers({{handler_id::adjust_focus, adjust_focus_command}});
    paraboloid(0.1);
    // The shift goes into the image surface's own thickness, the distance beyond it.
    const double image_distance = surface_table[2].thickness;
    ASSERT_EQ(t.run("adjust_focus 100"), 0) << t.shown_text();
    EXPECT_NEAR(surface_table[2].thickness, image_distance - 0.1, 1e-9);
    std::string out = t.take_output();
    EXPECT_NE(out.find("ADJUST FOCUS"), std::string::npos) << out;
    EXPECT_NE(out.find("Image distance changed by:   -0.100000"), std::string::npos) << out;

    paraboloid(0.1);
    reading_lens_file = 1;
    EXPECT_EQ(adjust_focus(100), 0);
    reading_lens_file = 0;
    EXPECT_EQ(t.take_output(), "");
    EXPECT_NEAR(surface_table[2].thickness, image_distance - 0.1, 1e-9);

    for (int mode : {103, 104}) {
        paraboloid(0.1);
        flag_set(kBitObjectPointSet);
        EXPECT_EQ(adjust_focus(mode), 0);
        EXPECT_EQ(surface_table[2].thickness, image_distance) << mode;
        EXPECT_FALSE(flag_test(kBitObjectPointSet)) << mode;  // lens setup ran
    }

    paraboloid(0.1);
    setup_axial_slope = 0;
    EXPECT_EQ(adjust_focus(100), kMsgZeroSlope);
    EXPECT_EQ(surface_table[2].thickness, image_distance);

    paraboloid(0.1);
    object_point.fby = 0.5;
    ASSERT_EQ(retrace_reference_ray(), 0);
    ASSERT_EQ(adjust_focus(101), 0);
    EXPECT_NEAR(surface_table[2].thickness, image_distance - 0.1, 1e-3);
    EXPECT_EQ(object_point.fby, 0.5);
    EXPECT_FALSE(flag_test(kBitRaySetValid));
}

}  // namespace
}  // namespace vr
