// The paraxial trace, its constants and its third-order and chromatic sums, checked against
// an independent y-nu trace and Welford's Seidel sums (paraxial_fixture.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optics/trace/aberration_sums.h"
#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_trace.h"
#include "optics/trace/system_matrix.h"
#include "paraxial_fixture.h"

namespace vr::test {
namespace {

// Collects the reals of every listing line (lines without reals are dropped).
struct Capture {
    std::vector<std::vector<double>> rows;
    std::vector<double> line;
    ParaxialOutput out;
    // The callbacks are plain functions that reach this object only through out.context. A copied
    // or moved Capture would still have its context pointing at the old object, so keep it in
    // place while a listing writes to it.
    Capture()
    {
        out.context = this;
        out.real = [](void* c, double v) { static_cast<Capture*>(c)->line.push_back(v); };
        out.end_line = [](void* c) {
            auto* self = static_cast<Capture*>(c);
            if (!self->line.empty()) self->rows.push_back(self->line);
            self->line.clear();
        };
    }
};

// Runs one listing mode over every surface and returns its rows (the sum row last).
std::vector<std::vector<double>> listing_rows(int mode)
{
    // The rows come back in surface order, so surface s is at index s - 1 and the sums are at
    // index image_surface - 1. The output pointer refers to the local cap and must be cleared
    // before returning, or paraxial_work would keep a dangling pointer. Mode and listing flag are
    // reset too, so that later calls do not start out in listing mode.
    Capture cap;
    paraxial_work.listing_mode = mode;
    paraxial_work.output = &cap.out;
    paraxial_work.x_aperture_factor = paraxial_work.x_field_factor = 1.0;
    run_paraxial_listing(true, false, 1, lens.image_surface);
    paraxial_work.output = nullptr;
    paraxial_work.listing_on = false;
    paraxial_work.listing_mode = 0;
    return cap.rows;
}

void expect_relative(double actual, double expected, double tolerance, const char* what)
{
    // The tolerance is relative for expected values above 1 in size and absolute below that, so an
    // expected value near zero does not demand an exact match. With 1e-9, an expected 50 may be
    // off by 5e-8 and an expected 0.2 by 1e-9.
    EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

TEST(ParaxialConstants, ThinSingletFocalLengthPetzvalAndSpherical)
{
    ParaxialLens fixture(singlet());
    ParaxialConstants k{};
    paraxial_constants(false, false, &k, nullptr);
    EXPECT_NEAR(k.value[0], 50.8474576271, 1e-9);  // 1 / (0.01 + 0.01 - 5/1.5 * 0.0001)
    EXPECT_NEAR(k.value[5], -75.0, 1e-9);           // -1 / (2 * 0.01 / 1.5)
    // The marginal ray enters at height 10 and leaves with slope 10 * 0.0196666667 = 0.1966666667
    // in size; the f-number is half its reciprocal.
    EXPECT_NEAR(k.value[2], 2.5423728814, 1e-9);    // 0.5 / 0.1966666667
    EXPECT_NEAR(k.value[3], 0.0, 1e-12);            // object at infinity

    // The listed spherical aberration is the transverse S_I / (2 n' u').
    Reference ref = reference_trace(1, 10, std::tan(5 * M_PI / 180), 0);
    // Only surfaces 1 and 2 refract here; index 3 is the image plane. The slope final_u is
    // negative, so the positive sum gives a negative listed value: 0.2415901111 / (2 *
    // -0.1966666667) = -0.6142121469.
    double si = ref.SI[1] + ref.SI[2];
    EXPECT_NEAR(si, 0.2415901111, 1e-9);
    auto rows = listing_rows(kParaxialListThird);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[2][0], si / (2 * 1.0 * ref.final_u), 1e-12);
    EXPECT_NEAR(rows[2][0], -0.6142121469, 1e-9);
}

TEST(ParaxialConstants, ThinSingletSystemMatrix)
{
    ParaxialLens fixture(singlet());
    double h1, h2, w1, w2;
    // Each face has power 0.01 and the reduced thickness is 5 / 1.5 = 3.3333. So h1 and w2 are 1 -
    // 0.01 * 3.3333, h2 is the negated reduced thickness and w1 is the total power. The
    // determinant, 0.934444 + 0.065556, must be 1.
    ASSERT_EQ(paraxial_system_matrix(kSectionY, 0, 1, 2, &h1, &h2, &w1, &w2), 0);
    EXPECT_NEAR(h1, 0.9666666667, 1e-10);
    EXPECT_NEAR(h2, -3.3333333333, 1e-10);
    EXPECT_NEAR(w1, 0.0196666667, 1e-10);
    EXPECT_NEAR(w2, 0.9666666667, 1e-10);
    EXPECT_NEAR(h1 * w2 - h2 * w1, 1.0, 1e-14);
    EXPECT_NEAR(1.0 / w1, 50.8474576271, 1e-9);
}

TEST(ParaxialConstants, FiniteConjugatesMagnificationAndImageHeight)
{
    // The singlet imaging an object 200 in front of it, the image plane at its paraxial image.
    TestLens t = singlet();
    t.s[0].t = 200;
    const double f = 50.8474576271;  // thin-lens estimate of the image distance, refined below
    // The estimate is 1 / (0.0196667 - 0.005) = 68.18, but the thick lens images at 66.29 behind
    // its last surface. The step below removes the difference: a ray at height y with slope u
    // crosses the axis -y / u further on, here about -1.89.
    t.s[2].t = 1 / (1 / f - 1 / 200.0);
    ParaxialLens fixture(t);
    Reference ref = reference_trace(1, 10, std::tan(5 * M_PI / 180), 0);
    // Put the image plane at the paraxial image exactly.
    surface_table[2].thickness += -ref.final_y / ref.final_u;
    // The thickness was changed directly in surface_table, so setup has to run again before the
    // constants are computed, and the reference ray is traced again because its old heights belong
    // to the old image plane.
    fixture.setup();
    ref = reference_trace(1, 10, std::tan(5 * M_PI / 180), 0);
    ASSERT_NEAR(ref.final_y, 0.0, 1e-10);
    ParaxialConstants k = {};
    paraxial_constants(false, false, &k, nullptr);
    expect_relative(k.value[3], ref.magnification, 1e-9, "magnification");
    expect_relative(k.value[4], ref.final_yb, 1e-9, "image height");
    expect_relative(k.value[4], ref.magnification * lens.object_height, 1e-9, "image height from m");
    expect_relative(k.value[0], ref.efl, 1e-9, "focal length");
    // The image-side NA carries the object-side aperture correction.
    expect_relative(k.value[1], std::sqrt(1 - 0.05 * 0.05) * std::fabs(ref.final_u), 1e-9, "NA");
}

struct RealLens {
    const char* file;
    bool zmx;
    double ebr;       // used when the file gives none
    double field;     // degrees
};

class RealLenses : public ::testing::TestWithParam<RealLens> {};

TestLens load(const RealLens& p)
{
    std::string path = std::string(VORN_TEST_DATA) + "/lenses/" + p.file;
    TestLens t = p.zmx ? read_zmx_lens(path, p.ebr) : read_seq_lens(path);
    // The field from the parameter list replaces whatever the reader put there, for both file
    // formats.
    t.field_degrees = p.field;
    return t;
}

TEST_P(RealLenses, ConstantsAgreeWithTheReferenceTrace)
{
    TestLens t = load(GetParam());
    ParaxialLens fixture(t);
    const double tan_field = std::tan(t.field_degrees * M_PI / 180);
    Reference ref = reference_trace(t.stop, t.ebr, tan_field, 0);

    ParaxialConstants k{};
    paraxial_constants(false, false, &k, nullptr);
    // This is a reference to the shared work area that paraxial_constants has just filled, so the
    // final ray heights and slopes read below belong to that call. Another paraxial run in between
    // could replace them.
    const ParaxialWork& p = paraxial_work;
    expect_relative(k.value[0], ref.efl, 1e-6, "focal length");
    expect_relative(k.value[2], ref.fno, 1e-6, "f-number");
    expect_relative(k.value[4], ref.image_height, 1e-6, "image height");
    expect_relative(k.value[5], ref.petzval, 1e-6, "Petzval radius");
    expect_relative(p.trace_pupil_radius, t.ebr, 1e-9, "entrance pupil radius");
    // Back focal length and exit pupil from the final rays, measured from the last surface.
    const int image = lens.image_surface;
    // The final heights are taken after the image surface's own thickness, so that is added to the
    // last air space to measure from the last lens surface. For example, with a space of 40,
    // height 0.2 and slope -0.1, the axis crossing lies at 40 + 2 = 42.
    const double last_space = surface_table[image - 1].thickness + surface_table[image].thickness;
    expect_relative(last_space - p.axial_height / p.axial_slope, ref.bfl, 1e-6, "back focal length");
    expect_relative(last_space - p.chief_height / p.chief_slope, ref.exit_pupil_from_last, 1e-6, "exit pupil");
    expect_relative(p.lagrange_invariant, ref.lagrange, 1e-9, "Lagrange invariant");
}

TEST_P(RealLenses, SeidelAndColourSumsSurfaceBySurface)
{
    TestLens t = load(GetParam());
    ParaxialLens fixture(t);
    Reference ref = reference_trace(t.stop, t.ebr, std::tan(t.field_degrees * M_PI / 180), 0);
    const int image = lens.image_surface;

    auto third = listing_rows(kParaxialListThird);
    const double s3 = paraxial_work.scale_third;
    ASSERT_EQ(static_cast<int>(third.size()), image);  // surfaces 1 .. image - 1 and the sums
    // Each column is judged against its largest surface value, because a surface that contributes
    // almost nothing would fail a test relative to itself. The extra 1e-15 covers a column that is
    // zero throughout.
    double worst[5] = {};
    for (int s = 1; s < image; ++s) {
        const double expected[5] = {ref.SI[s], ref.SII[s], ref.SIII[s], ref.SIV[s], ref.SV[s]};
        for (int k = 0; k < 5; ++k) worst[k] = std::max(worst[k], std::fabs(expected[k]));
    }
    double totals[5] = {};
    for (int s = 1; s < image; ++s) {
        const double expected[5] = {ref.SI[s], ref.SII[s], ref.SIII[s], ref.SIV[s], ref.SV[s]};
        for (int k = 0; k < 5; ++k) {
            // The program's surface values are the negated Seidel sums, listed times scale_third.
            EXPECT_NEAR(third[s - 1][k] / s3, -expected[k], 1e-9 * worst[k] + 1e-15)
                << "surface " << s << " column " << k;
            totals[k] += -expected[k];
        }
    }
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(third[image - 1][k] / s3, totals[k], 1e-9 * worst[k] + 1e-15);
    // This scale and the negated sums together give the transverse form: for the singlet, -0.5 /
    // -0.1966667 = 2.5424, and 2.5424 * -0.24159 = -0.61421, the value pinned in the singlet test.
    EXPECT_NEAR(s3, -0.5 / (paraxial_surface_index(image - 1, 0) * setup_axial_slope), 1e-12);

    // The pupil aberrations are the Seidel sums of the pupil imaging.
    auto pupil = listing_rows(kParaxialListPupil);
    // Each listing's scale is read straight after its own run, and dividing by it compares the
    // unscaled surface values.
    const double sp = paraxial_work.scale_pupil;
    double worst_p = 0;
    for (int s = 1; s < image; ++s) worst_p = std::max({worst_p, std::fabs(ref.PI[s]), std::fabs(ref.PIII[s])});
    for (int s = 1; s < image; ++s) {
        EXPECT_NEAR(pupil[s - 1][0] / sp, -ref.PI[s], 1e-9 * worst_p) << "pupil spherical " << s;
        EXPECT_NEAR(pupil[s - 1][1] / sp, -ref.PII[s], 1e-9 * worst_p) << "pupil coma " << s;
        EXPECT_NEAR(pupil[s - 1][2] / sp, -ref.PIII[s], 1e-9 * worst_p) << "pupil astigmatism " << s;
    }

    auto colour = listing_rows(kParaxialListChromatic);
    // Axial colour is in column 0 and lateral colour in column 2, and both share one tolerance
    // taken from the larger of their surface values.
    const double sc = paraxial_work.scale_chromatic;
    double worst_c = 0;
    for (int s = 1; s < image; ++s) worst_c = std::max({worst_c, std::fabs(ref.CI[s]), std::fabs(ref.CII[s])});
    for (int s = 1; s < image; ++s) {
        EXPECT_NEAR(colour[s - 1][0] / sc, -ref.CI[s], 1e-9 * worst_c) << "axial colour " << s;
        EXPECT_NEAR(colour[s - 1][2] / sc, -ref.CII[s], 1e-9 * worst_c) << "lateral colour " << s;
    }
}

// The radius given for the .seq lens is not used, since load passes ebr only to the .zmx reader.
// Each lens runs through both parameterised tests above.
INSTANTIATE_TEST_SUITE_P(
    SharedData, RealLenses,
    ::testing::Values(RealLens{"seq/cooke_triplet.seq", false, 5, 14}, RealLens{"zmx/lens1.zmx", true, 4, 12},
                      RealLens{"zmx/US00583336-2-scaled.zmx", true, 5, 17},
                      RealLens{"zmx/US05331467-1.zmx", true, 10, 1}));

}  // namespace
}  // namespace vr::test
