// Fifth- and seventh-order sums: their parts, their layout, their scaling with the lens, and
// the spherical series against rays traced exactly by Snell's law.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optics/trace/aberration_sums.h"
#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_trace.h"
#include "optics/trace/scale_lens.h"
#include "paraxial_fixture.h"

namespace vr::test {
namespace {

struct Lines {
    std::vector<std::vector<double>> rows;  // reals of each non-empty line
    std::vector<double> line;
    std::vector<int> empties;                // row count at each empty line
    ParaxialOutput out;
    Lines()
    {
        out.context = this;
        out.real = [](void* c, double v) { static_cast<Lines*>(c)->line.push_back(v); };
        out.end_line = [](void* c) {
            auto* self = static_cast<Lines*>(c);
            if (self->line.empty())
                self->empties.push_back(static_cast<int>(self->rows.size()));
            else
                self->rows.push_back(self->line);
            self->line.clear();
        };
    }
};

Lines run_mode(int mode)
{
    Lines l;
    paraxial_work.listing_mode = mode;
    paraxial_work.output = &l.out;
    paraxial_work.x_aperture_factor = paraxial_work.x_field_factor = 1.0;
    run_paraxial_listing(true, false, 1, lens.image_surface);
    paraxial_work.output = nullptr;
    paraxial_work.listing_on = false;
    paraxial_work.listing_mode = 0;
    return l;
}

// A Cooke triplet with a conic and a fourth- and sixth-order asphere, so that the aspheric
// additions of every order take part.
TestLens aspheric_triplet()
{
    TestLens t = read_seq_lens(std::string(VORN_TEST_DATA) + "/lenses/seq/cooke_triplet.seq");
    t.field_degrees = 14;
    t.s[3].conic = -0.8;
    return t;
}

TEST(HigherOrderSums, PartsAddUpToTheTotalsAndTheFirstSurfaceHasNoExtrinsicPart)
{
    TestLens t = aspheric_triplet();
    ParaxialLens fixture(t);
    fixture.add_asphere(5, 2e-6, -3e-9);
    fixture.setup();
    const int image = lens.image_surface;
    const int surfaces = image - 1;

    Lines parts = run_mode(kParaxialListFifthParts);
    Lines totals = run_mode(kParaxialListFifth);
    ASSERT_EQ(static_cast<int>(parts.rows.size()), 4 * (surfaces + 1));
    ASSERT_EQ(static_cast<int>(totals.rows.size()), 2 * (surfaces + 1));
    for (int s = 0; s <= surfaces; ++s) {  // the last block is the sums
        for (int line = 0; line < 2; ++line) {
            const auto& in = parts.rows[4 * s + 2 * line];
            const auto& ex = parts.rows[4 * s + 2 * line + 1];
            const auto& total = totals.rows[2 * s + line];
            ASSERT_EQ(in.size(), 6u);
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(in[k] + ex[k], total[k], 1e-12 * (1 + std::fabs(total[k])))
                    << "block " << s << " line " << line << " column " << k;
        }
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(parts.rows[1][k], 0.0);
        EXPECT_EQ(parts.rows[3][k], 0.0);
    }
    // Later surfaces do get extrinsic parts.
    double later = 0;
    for (double v : parts.rows[5]) later += std::fabs(v);
    EXPECT_GT(later, 0.0);

    // Every surface after the first stands apart in the parts listing; the totals listing
    // groups by element only.
    EXPECT_EQ(static_cast<int>(parts.empties.size()), surfaces - 1);
    EXPECT_LT(totals.empties.size(), parts.empties.size());

    // Mode 7 lists SA5, T1, T8, T9, T10 of the totals and SA7.
    Lines seventh = run_mode(kParaxialListSeventh);
    ASSERT_EQ(static_cast<int>(seventh.rows.size()), surfaces + 1);
    for (int s = 0; s <= surfaces; ++s) {
        EXPECT_EQ(seventh.rows[s][0], totals.rows[2 * s][0]);  // SA5
        EXPECT_EQ(seventh.rows[s][1], totals.rows[2 * s][1]);  // T1
        EXPECT_EQ(seventh.rows[s][4], totals.rows[2 * s + 1][5]);  // T10
    }
    // SA7 is computed in mode 7 only.
    run_mode(kParaxialListFifth);
    EXPECT_EQ(paraxial_work.sa7_sum, 0.0);
}

// Transverse aberration at the image plane of a ray parallel to the axis at height h, traced
// exactly by Snell's law in the meridional plane through the conic surfaces of the table
// (c (y^2 + (1 + k) z^2) = 2 z about each vertex).
double real_ray_aberration(double h)
{
    const int image = lens.image_surface;
    double y = h, z = -1.0, M = 0.0, L = 1.0;
    double vertex = 0.0;
    for (int s = 1; s < image; ++s) {
        const double c = surface_table[s].curvature, p = 1.0 + surface_table[s].conic;
        const double zr = z - vertex;
        double t;
        if (c == 0.0) {
            t = -zr / L;
        } else {
            const double a = c * (M * M + p * L * L);
            const double b = c * (y * M + p * zr * L) - L;
            const double q = c * (y * y + p * zr * zr) - 2.0 * zr;
            const double root = std::sqrt(b * b - a * q);
            const double t1 = (-b + root) / a, t2 = (-b - root) / a;
            t = std::fabs(zr + t1 * L) < std::fabs(zr + t2 * L) ? t1 : t2;
        }
        y += t * M;
        z += t * L;
        double nx = -y * c, nz = 1.0 - (z - vertex) * c * p;
        const double norm = std::hypot(nx, nz);
        nx /= norm;
        nz /= norm;
        const double mu = surface_table[s - 1].index_table[0] / surface_table[s].index_table[0];
        const double cosi = M * nx + L * nz;
        const double k = std::sqrt(1.0 - mu * mu * (1.0 - cosi * cosi)) - mu * cosi;
        M = mu * M + k * nx;
        L = mu * L + k * nz;
        vertex += surface_table[s].thickness;
    }
    vertex += surface_table[image].thickness;
    return y + (vertex - z) / L * M;
}

class SphericalSeries : public ::testing::TestWithParam<double> {};

// The singlet, and the singlet with a conic first surface, whose aspheric additions of every
// order then take part.
TEST_P(SphericalSeries, MatchesExactRaysOfTheSinglet)
{
    TestLens t = singlet();
    t.s[1].conic = GetParam();
    ParaxialLens fixture(t);
    Lines seventh = run_mode(kParaxialListSeventh);
    const double sa3 = paraxial_work.third_sum.sa * paraxial_work.scale_third;
    const double sa5 = seventh.rows.back()[0];
    const double sa7 = seventh.rows.back()[5];

    // Fit the exact aberration of rays up to the full aperture with odd powers 3 to 15 and
    // compare the coefficients, taken at the full aperture (h = 10), with the sums.
    const int terms = 7, samples = 80;
    double ata[terms][terms + 1] = {};
    for (int j = 1; j <= samples; ++j) {
        const double h = 10.0 * j / samples;
        const double rho = h / 10.0;
        const double ta = real_ray_aberration(h);
        double basis[terms];
        for (int k = 0; k < terms; ++k) basis[k] = std::pow(rho, 3 + 2 * k);
        for (int a = 0; a < terms; ++a) {
            for (int b = 0; b < terms; ++b) ata[a][b] += basis[a] * basis[b];
            ata[a][terms] += basis[a] * ta;
        }
    }
    for (int col = 0; col < terms; ++col)
        for (int row = col + 1; row < terms; ++row) {
            const double f = ata[row][col] / ata[col][col];
            for (int k = col; k <= terms; ++k) ata[row][k] -= f * ata[col][k];
        }
    double coef[terms];
    for (int row = terms - 1; row >= 0; --row) {
        double v = ata[row][terms];
        for (int k = row + 1; k < terms; ++k) v -= ata[row][k] * coef[k];
        coef[row] = v / ata[row][row];
    }
    if (GetParam() == 0.0) {
        EXPECT_NEAR(real_ray_aberration(10.0), -0.6918359067, 1e-9);
    }
    // The fit itself is good to about 1e-8, 1e-6 and 1e-4 of the three coefficients.
    EXPECT_NEAR(sa3, coef[0], 1e-7 * std::fabs(coef[0]));
    EXPECT_NEAR(sa5, coef[1], 1e-5 * std::fabs(coef[1]));
    EXPECT_NEAR(sa7, coef[2], 1e-3 * std::fabs(coef[2]));
}

INSTANTIATE_TEST_SUITE_P(Conics, SphericalSeries, ::testing::Values(0.0, -0.6, 2.0));

// The test's stand-in for lens setup after scaling (see paraxial_fixture.h).
ParaxialLens* current_fixture = nullptr;
int fixture_setup()
{
    current_fixture->setup();
    return 0;
}

struct AllSums {
    double chromatic[4];
    double third[9];
    double fifth[kFifthCount];
    double sa7;
};

AllSums all_sums()
{
    ParaxialWork& p = paraxial_work;
    p.trace_wavelength = 0;
    p.listing_on = false;
    p.listing_mode = kParaxialListSeventh;
    p.x_aperture_factor = p.x_field_factor = 1.0;
    paraxial_trace(false);
    p.listing_mode = 0;
    AllSums a{};
    const ChromaticValues& c = p.chromatic_sum;
    const double chromatic[4] = {c.pac, c.sac, c.plc, c.slc};
    const ThirdOrderValues& t = p.third_sum;
    const double third[9] = {t.sa, t.cma, t.ast, t.ptz, t.dis, t.psa, t.pcm, t.pas, t.pds};
    for (int k = 0; k < 4; ++k) a.chromatic[k] = chromatic[k];
    for (int k = 0; k < 9; ++k) a.third[k] = third[k];
    for (int k = 0; k < kFifthCount; ++k) a.fifth[k] = p.fifth_sum[k];
    a.sa7 = p.sa7_sum;
    return a;
}

TEST(HigherOrderSums, ScalingTheLensScalesEverySumLinearly)
{
    // With the field given as an angle, every length of the lens times k makes every
    // aberration sum of every order k times larger: each sum is a transverse length.
    TestLens t = aspheric_triplet();
    ParaxialLens fixture(t);
    fixture.add_asphere(5, 2e-6, -3e-9, 4e-12);
    fixture.setup();
    current_fixture = &fixture;
    paraxial_services.lens_setup = fixture_setup;
    const AllSums before = all_sums();
    const double k = 2.5;
    // Surfaces 0 to the image BY k; a surface range leaves the entrance beam to the user.
    const double args[5] = {kScaleSurfaces, 1, 0, 0, k};
    EXPECT_EQ(scale_lens_run(0, args, 5, nullptr), 0);
    EXPECT_EQ(lens.entrance_beam_radius, t.ebr);
    lens.entrance_beam_radius = t.ebr * k;
    fixture.setup();
    const AllSums after = all_sums();
    paraxial_services.lens_setup = nullptr;
    auto check = [&](const double* a, const double* b, int n, const char* what) {
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(b[j], k * a[j], 1e-9 * std::fabs(k * a[j]) + 1e-14) << what << " " << j;
    };
    check(before.chromatic, after.chromatic, 4, "chromatic");
    check(before.third, after.third, 9, "third");
    check(before.fifth, after.fifth, kFifthCount, "fifth");
    check(&before.sa7, &after.sa7, 1, "seventh");
    EXPECT_NE(before.fifth[kSA5], 0.0);
    EXPECT_NE(before.sa7, 0.0);
}

}  // namespace
}  // namespace vr::test
