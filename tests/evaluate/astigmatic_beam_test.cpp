// The astigmatic beam along the reference ray against independent results: the Gaussian law
// w = w0 sqrt(1 + (z / zR)^2) over reduced distances through plates, the paraxial beam of the
// beam listing (a different path: the paraxial matrix instead of real neighbour rays), the far
// field lambda f M^2 / (pi w0) of each principal radius at the singlet's focus, the imaging of
// a waist by one refracting surface (|m| = 1 there), and a fold mirror against the same plates
// unfolded. The singlet: radii 50 and -50, thickness 5, index 1.5, EFL 50.8474576271, image at
// its paraxial focus; wavelength 0.58756 um, millimetres.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "optics/evaluate/astigmatic_beam.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/evaluate/object_point.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_writer.h"
#include "optics/trace/surface_frames.h"
#include "optics/trace/system_matrix.h"
#include "platform/ui_headless.h"
#include "tests/evaluate/beam_matrices.h"
#include "tests/evaluate/listing_capture.h"

namespace vr {
namespace {

constexpr double kLambda = 0.58756e-3;  // mm
constexpr double kEfl = 50.8474576271;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

// The command's cells: waist lines, all surfaces, w1, w2, R1, R2, angle, first, last, M^2.
struct Cells {
    double v[10] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1};
};

class AstigmaticBeam : public test::CapturedListing {
protected:
    void SetUp() override
    {
        CapturedListing::SetUp();
        if (HasFatalFailure()) return;
        lens_services.tilt_matrix = tilt_matrix;
    }
    void TearDown() override
    {
        for (int s = 0; s <= lens.image_surface; ++s) surface_table[s].coordinates = nullptr;
        arg_vector = nullptr;
        arg_count = 0;
        free_paraxial_arrays();
        CapturedListing::TearDown();
    }
    int run(const Cells& c)
    {
        cells.assign(10, ArgumentCell{});
        pointers.clear();
        for (int k = 0; k < 10; ++k) {
            ArgumentCell& a = cells[std::size_t(k)];
            const bool integer = k == 0 || k == 1 || k == 7 || k == 8;
            a.type = std::int16_t(integer ? 1 : 2);
            if (integer) a.value.i = int(c.v[k]);
            else a.value.r = c.v[k];
            pointers.push_back(&a);
        }
        arg_vector = pointers.data();
        arg_count = 10;
        lines.clear();
        return astigmatic_beam_command();
    }
    const AstigmaticBeamRow& row(int surface)
    {
        for (const AstigmaticBeamRow& r : beam_run.rows)
            if (r.surface == surface) return r;
        ADD_FAILURE() << "no row for surface " << surface;
        static AstigmaticBeamRow none;
        return none;
    }
    // The lens as its lens file would hold it (collected in memory, never written).
    static std::string lens_text()
    {
        EXPECT_EQ(open_write_file(testing::TempDir() + "/astigmatic_beam_lens.len"), 0);
        write_lens_file(nullptr);
        std::string text = write_file_data();
        discard_write_file();
        return text;
    }
    std::vector<ArgumentCell> cells;
    std::vector<ArgumentCell*> pointers;
};

TEST_F(AstigmaticBeam, RoundBeamThroughPlatesFollowsTheGaussianLaw)
{
    // A waist of 0.1 at surface 1 (object at infinity, plane wavefront): the beam grows with the
    // reduced distance (thickness over index) it has covered.
    build({{0, 10, 1.5}, {0, 20, 1}, {0, 5, 1.6}, {0, 30, 1}, {0, 0, 1}});
    lens.entrance_beam_radius = 2;
    ASSERT_EQ(lens_setup(), 0);
    Cells c;
    c.v[2] = 0.1;
    ASSERT_EQ(run(c), 0);
    const double zr = M_PI * 0.01 / kLambda;
    const double reduced[] = {0, 10 / 1.5, 10 / 1.5 + 20, 10 / 1.5 + 20 + 5 / 1.6, 10 / 1.5 + 20 + 5 / 1.6 + 30};
    for (int s = 1; s <= 5; ++s) {
        SCOPED_TRACE(s);
        const AstigmaticBeamRow& r = row(s);
        const double z = reduced[s - 1];
        const double w = 0.1 * std::sqrt(1 + (z / zr) * (z / zr));
        EXPECT_NEAR(r.radius_y, w, 1e-6 * w);
        EXPECT_NEAR(r.radius_x, w, 1e-6 * w);
        EXPECT_EQ(r.T, Complex(0.0));
        EXPECT_EQ(r.angle, 0.0);
        EXPECT_EQ(r.wavefront_angle, 0.0);
        // The waist stays at surface 1: behind each surface it lies the physical distance back
        // that the reduced distance gives in that medium.
        const double n_after[] = {1.5, 1.0, 1.6, 1.0, 1.0};
        EXPECT_NEAR(r.waist_y, 0.1, 1e-6);
        EXPECT_NEAR(r.distance_y, -z * n_after[s - 1], 1e-6 * std::max(1.0, z));
        EXPECT_NEAR(r.distance_x, r.distance_y, 1e-9);
    }
    // Printed: the object row, then a row per surface; angles print as "--" (0).
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "ASTIGMATIC GAUSSIAN BEAM ALONG THE REFERENCE RAY");
    EXPECT_EQ(lines[1].rfind("    Wavelength:   0.587560    M squared:    1.000000", 0), 0u) << lines[1];
}

TEST_F(AstigmaticBeam, RoundBeamOnTheSingletMatchesTheParaxialBeam)
{
    singlet();
    lens.wavelength_table[0].wavelength = 0.58756;
    Cells c;
    c.v[2] = 1;
    ASSERT_EQ(run(c), 0);
    // The paraxial beam: a waist of 1 at surface 1 (the object at infinity).
    load_beam_defaults();
    std::vector<double> paraxial;
    ASSERT_EQ(beam_surface_radii(false, &paraxial), 0);
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const AstigmaticBeamRow& r = row(s);
        EXPECT_LT(rel(r.radius_y, paraxial[std::size_t(s)]), 1e-5);
        EXPECT_LT(rel(r.radius_x, paraxial[std::size_t(s)]), 1e-5);
        EXPECT_NEAR(r.wavefront_x, r.wavefront_y, 1e-6 * std::fabs(r.wavefront_y));
        EXPECT_NEAR(r.distance_x, r.distance_y, 1e-6 * std::max(1.0, std::fabs(r.distance_y)));
        EXPECT_NEAR(r.waist_x, r.waist_y, 1e-6 * r.waist_y);
        EXPECT_EQ(r.angle, 0.0);
        EXPECT_EQ(r.wavefront_angle, 0.0);
    }
    EXPECT_LT(rel(row(3).radius_y, kLambda * kEfl / M_PI), 1e-4);
}

TEST_F(AstigmaticBeam, EachPrincipalRadiusFocusesOnItsOwn)
{
    singlet();
    lens.wavelength_table[0].wavelength = 0.58756;
    for (double m2 : {1.0, 2.0}) {
        SCOPED_TRACE(m2);
        Cells c;
        c.v[2] = 2;
        c.v[3] = 0.8;
        c.v[6] = 20;
        c.v[9] = m2;
        ASSERT_EQ(run(c), 0);
        const AstigmaticBeamRow& r = row(3);
        const double far_2 = kLambda * kEfl * m2 / (M_PI * 2), far_08 = kLambda * kEfl * m2 / (M_PI * 0.8);
        // The principal directions are kept: 20 degrees with the first radius along y, or -70
        // with the two exchanged.
        double y = r.radius_y, x = r.radius_x, angle = r.angle;
        if (std::fabs(angle + 70) < 1) {
            std::swap(x, y);
            angle += 90;
        }
        EXPECT_NEAR(angle, 20, 0.25);
        EXPECT_LT(rel(y, far_2), 1e-4);
        EXPECT_LT(rel(x, far_08), 1e-4);
    }
    // At surface 1 the beam is as given.
    EXPECT_LT(rel(row(1).radius_y, 2), 1e-6);
    EXPECT_LT(rel(row(1).radius_x, 0.8), 1e-6);
    EXPECT_NEAR(row(1).angle, 20, 1e-6);
}

TEST_F(AstigmaticBeam, OffAxisTheWavefrontAndTheBeamPartTheirAxes)
{
    // Off axis the singlet's astigmatism lies along the field's section (0 degrees) while the
    // beam's principal directions lie at 20: Q's real and imaginary parts lose their common
    // axes and the beam has no waist. On axis it keeps them.
    singlet();
    Cells c;
    c.v[2] = 2;
    c.v[3] = 0.8;
    c.v[6] = 20;
    for (double field : {0.0, 1.0}) {
        SCOPED_TRACE(field);
        object_point.fby = field;
        ASSERT_EQ(run(c), 0);
        int notes = 0;
        for (const std::string& l : lines) notes += l.find("No waist:") != std::string::npos;
        for (int s = 1; s <= 3; ++s) {
            const AstigmaticBeamRow& r = row(s);
            EXPECT_EQ(std::fabs(r.T.imag()) >= 0.01, field != 0) << s;
            EXPECT_EQ(r.waist_y == -1 && r.waist_x == -1, field != 0) << s;
        }
        EXPECT_EQ(notes, field != 0 ? 3 : 0);
    }
    object_point.fby = 0;
}

TEST_F(AstigmaticBeam, StartFormsOfTheOrientation)
{
    singlet();
    beam_run = AstigmaticBeamRun{};
    beam_run.lambda_um = 0.58756;
    beam_run.n0 = 1;
    struct Case {
        double theta;
        double T;
    } cases[] = {{45, -1e10}, {-45, 1e10}, {0, 0}, {20, -std::tan(40 * M_PI / 180)}, {90, -std::tan(M_PI)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta);
        double a, b, d, e;
        init_beam_curvature(2, 0, 0.8, 0, c.theta, 1, &a, &b, &d, &e, false, 0);
        EXPECT_NEAR(beam_run.start_T.real(), c.T, 1e-12 * std::max(1.0, std::fabs(c.T)));
        EXPECT_EQ(beam_run.start_T.imag(), 0.0);
        // The start waists are the input radii (plane wavefronts: waists at the plane).
        EXPECT_NEAR(a, 2, 1e-12);
        EXPECT_NEAR(d, 0.8, 1e-12);
    }
}

TEST_F(AstigmaticBeam, LensIsRestoredOnEveryExitPath)
{
    singlet();
    surface_table[2].thickness_solve_kind = kThicknessPY;
    ASSERT_EQ(lens_setup(), 0);
    const std::string before = lens_text();
    ASSERT_NE(before.find("PY"), std::string::npos) << before;
    Cells good;
    // Normal end.
    ASSERT_EQ(run(good), 0);
    EXPECT_EQ(lens_text(), before);
    EXPECT_EQ(surface_table[0].thickness, 1e20);
    // A failing reference ray after the temporary set-up.
    lens.sasd = 1;
    object_point.fby = 1;
    EXPECT_EQ(run(good), kMsgSasdOffAxis);
    lens.sasd = 0;
    object_point.fby = 0;
    EXPECT_EQ(lens_text(), before);
    // Escape (Ctrl-C in the terminal) during the surface loop.
    std::FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    pf::ui_set_input(in);
    std::raise(SIGINT);
    EXPECT_EQ(run(good), -9999);
    pf::ui_set_input(nullptr);
    std::fclose(in);
    EXPECT_EQ(lens_text(), before);
    // Refused arguments change nothing either.
    Cells bad = good;
    bad.v[4] = kNaN;
    EXPECT_EQ(run(bad), kShownMessage);
    EXPECT_EQ(lens_text(), before);
}

TEST_F(AstigmaticBeam, RefusedArgumentsAndListedRanges)
{
    singlet();
    struct Bad {
        int cell;
        double value;
        int result;
    } bad[] = {{2, 0, kMsgBeamRadiusZero}, {2, kNaN, kShownMessage}, {2, -1, kShownMessage},
               {3, -0.5, kShownMessage},   {3, HUGE_VAL, kShownMessage}, {4, kNaN, kShownMessage},
               {5, -HUGE_VAL, kShownMessage}, {6, kNaN, kShownMessage}, {9, 0, kShownMessage},
               {9, kNaN, kShownMessage},  {7, 5, kShownMessage},      {8, -1, kShownMessage}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << b.cell << " " << b.value);
        Cells c;
        c.v[1] = 0;
        c.v[b.cell] = b.value;
        beam_run.rows.clear();
        EXPECT_EQ(run(c), b.result);
        EXPECT_TRUE(beam_run.rows.empty());
        ASSERT_EQ(lines.size(), 1u);  // the title only
    }
    // Ranges: both 0 list the image only; last below first lists first only; all lists all.
    struct Range {
        int all, first, last;
        std::vector<std::string> labels;
    } ranges[] = {{0, 0, 0, {"  3"}}, {0, 3, 1, {"  3"}}, {0, 1, 2, {"  1", "  2"}},
                  {1, 2, 2, {"INF", "  1", "  2", "  3"}}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.first << " " << r.last);
        Cells c;
        c.v[0] = 0;
        c.v[1] = r.all;
        c.v[7] = r.first;
        c.v[8] = r.last;
        ASSERT_EQ(run(c), 0);
        std::vector<std::string> labels;
        for (std::size_t k = 3; k < lines.size(); ++k)
            if (!lines[k].empty()) labels.push_back(lines[k].substr(0, 3));
        EXPECT_EQ(labels, r.labels);
    }
    // A second radius of 0 makes the beam round.
    Cells round;
    round.v[2] = 1.5;
    ASSERT_EQ(run(round), 0);
    EXPECT_EQ(row(3).radius_x, row(3).radius_y);
}

TEST_F(AstigmaticBeam, AnImageOfTheStartIsReachedFromTheSurfaceBefore)
{
    // A waist of 0.1 on the object, 200 in front of a surface of radius 50 into glass of index
    // 1.5: its image lies 300 behind, at surface 2, magnification -1. There the whole transfer
    // has no B block; the step from surface 1 carries the beam (in the glass medium, whose index
    // its state is divided by). Surface 3 lies on the same plane: neither transfer has a B
    // block, and the row keeps the beam of surface 2.
    build({{0.02, 300, 1.5}, {0, 0, 1.5}, {0, 20, 1.5}, {0, 10, 1}, {0, 0, 1}}, 200);
    lens.entrance_beam_radius = 2;
    ASSERT_EQ(lens_setup(), 0);
    Cells c;
    c.v[2] = 0.1;
    ASSERT_EQ(run(c), 0);
    // The geometric image holds |m| w0 as the beam radius; the beam's own waist lies elsewhere
    // (its wavefront is curved there), as the beam parameter carried through the matrices says.
    using namespace test::beam;
    const BeamState waist{0, 0.1, 0, 0};
    const M2 to_2 = space(300, 1.5) * surface(0.02, 1, 1.5) * space(200, 1);
    const BeamState at_2 = through(to_2, waist, 1, 1.5, kLambda);
    const BeamState at_5 = through(space(10, 1) * space(20, 1.5) * to_2, waist, 1, 1, kLambda);
    EXPECT_NEAR(at_2.w, 0.1, 1e-12);
    const AstigmaticBeamRow& image = row(2);
    EXPECT_TRUE(image.transferred);
    EXPECT_LT(rel(image.radius_y, at_2.w), 1e-5);
    EXPECT_LT(rel(image.radius_x, at_2.w), 1e-5);
    EXPECT_LT(rel(image.waist_y, at_2.w0), 1e-5);
    EXPECT_LT(rel(image.distance_y, at_2.z), 1e-5);
    const AstigmaticBeamRow& same_plane = row(3);
    EXPECT_FALSE(same_plane.transferred);
    EXPECT_EQ(same_plane.radius_y, image.radius_y);
    EXPECT_EQ(same_plane.waist_y, image.waist_y);
    int notes = 0;
    for (const std::string& l : lines) notes += l.find("No transfer to this surface") != std::string::npos;
    EXPECT_EQ(notes, 1);
    // Beyond, the whole transfer serves again.
    EXPECT_LT(rel(row(5).radius_y, at_5.w), 1e-5);
    EXPECT_LT(rel(row(5).distance_y, at_5.z), 1e-5);
}

TEST_F(AstigmaticBeam, FoldMirrorGivesTheBeamOfTheUnfoldedPlates)
{
    struct Result {
        std::vector<AstigmaticBeamRow> rows;
    };
    const auto trace = [&](bool folded) {
        const double sign = folded ? -1 : 1;
        build({{0, 5, 1.5}, {0, 20, 1}, {0, sign * 20, 1}, {0, sign * 5, 1.6}, {0, sign * 30, 1}, {0, 0, 1}});
        static CoordinateRecord fold;
        fold = CoordinateRecord{};
        if (folded) {
            fold.tilt_a = 45;
            fold.decenter_mode = 1;
            surface_table[3].coordinates = &fold;
            surface_table[3].bend = 1;
            surface_table[3].medium_kind = kMediumMirror;
        } else {
            surface_table[3].coordinates = nullptr;
            surface_table[3].bend = 0;
            surface_table[3].medium_kind = kMediumAir;
        }
        lens.entrance_beam_radius = 2;
        EXPECT_EQ(lens_setup(), 0);
        Cells c;
        c.v[2] = 0.1;
        c.v[4] = -500;  // a diverging wavefront, so that the wavefront radii are finite
        c.v[5] = -500;
        EXPECT_EQ(run(c), 0);
        surface_table[3].coordinates = nullptr;
        return beam_run.rows;
    };
    const std::vector<AstigmaticBeamRow> flat = trace(false), folded = trace(true);
    ASSERT_EQ(flat.size(), 6u);
    ASSERT_EQ(folded.size(), 6u);
    for (int s = 4; s <= 6; ++s) {
        SCOPED_TRACE(s);
        const AstigmaticBeamRow &a = flat[std::size_t(s - 1)], &b = folded[std::size_t(s - 1)];
        EXPECT_NEAR(b.radius_y, a.radius_y, 1e-6 * a.radius_y);
        EXPECT_NEAR(b.radius_x, a.radius_x, 1e-6 * a.radius_x);
        EXPECT_NEAR(b.wavefront_y, a.wavefront_y, 1e-6 * std::fabs(a.wavefront_y));
        EXPECT_NEAR(b.wavefront_x, a.wavefront_x, 1e-6 * std::fabs(a.wavefront_x));
        EXPECT_NEAR(b.waist_y, a.waist_y, 1e-6 * a.waist_y);
        EXPECT_NEAR(b.distance_y, a.distance_y, 1e-6 * std::max(1.0, std::fabs(a.distance_y)));
        EXPECT_NEAR(b.distance_x, a.distance_x, 1e-6 * std::max(1.0, std::fabs(a.distance_x)));
    }
}

}  // namespace
}  // namespace vr
