// Gradient-index media: index formulas and their gradients, straight and curved paths against
// quadratures written here, passing from medium to medium; and the diffractive phase probe.
#include <string>
#include <vector>

#include "optics/trace/drawing_points.h"

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

class Grin : public TraceFixture {
protected:
    std::vector<std::vector<double>> rows;
    std::vector<double*> row_ptrs;
    std::vector<double> array;
    GrinRecord rec{};

    void SetUp() override
    {
        TraceFixture::SetUp();
        // Object 20 before a plane slab of 10 with a gradient medium, then air.
        build(20, {{0, 10, 1.6}, {0, 5, 1.0}, {0, 0, 1.0}});
        lens.start_axial_height = 2;
        lens.object_height = 1;
    }
    void TearDown() override
    {
        // The records are the test's own, not the lens's to free.
        for (int s = 0; s <= lens.image_surface; ++s) {
            surface_table[s].grin = nullptr;
            surface_table[s].diffractive = nullptr;
        }
        TraceFixture::TearDown();
    }
    // A record of `kind` with `count` grid rows, each row one value for every wavelength.
    GrinRecord* make(int kind, const std::vector<double>& row_values)
    {
        rec = GrinRecord{};
        rec.kind = static_cast<std::uint8_t>(kind);
        rec.dth = 0.1;
        rec.anamorphic_x = rec.anamorphic_y = 1;
        rows.assign(row_values.size(), std::vector<double>(kWavelengths));
        row_ptrs.clear();
        for (std::size_t i = 0; i < row_values.size(); ++i) {
            for (double& v : rows[i]) v = row_values[i];
            row_ptrs.push_back(rows[i].data());
        }
        rec.coefficient_grid = row_ptrs.empty() ? nullptr : row_ptrs.data();
        return &rec;
    }
    // The ray traced from the object up to surface `last`.
    RayRecord trace_from_object(double fby, double fyrf, int last = 2)
    {
        RayRecord ray = ray_at(fby, fyrf, kModeScratch);
        start_ray(ray, nullptr);
        while (ray.error == 0 && ray.surface < last) trace_to_next_surface(ray);
        return ray;
    }
};

TEST_F(Grin, ZeroCoefficientsGiveTheStraightPathOfTheBaseIndex)
{
    RayRecord plain = trace_from_object(1, 0.8);
    surface_table[1].grin = make(1, std::vector<double>(8, 0.0));
    RayRecord ray = ray_at(1, 0.8, kModeScratch);
    start_ray(ray, nullptr);
    trace_to_next_surface(ray);
    EXPECT_EQ(ray.grin_state, 1);
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    // The geometric length of the path in the medium times the base index.
    double len = ray.step_length;
    RayRecord inside = ray_at(1, 0.8, kModeScratch);
    start_ray(inside, nullptr);
    trace_to_next_surface(inside);
    double expected_len = 10 / inside.dir_m;
    EXPECT_NEAR(len, expected_len, 1e-9);
    EXPECT_NEAR(ray.optical_path - inside.optical_path, 1.6 * expected_len, 1e-9);
    EXPECT_NEAR(ray.y, plain.y, 1e-9);
    EXPECT_NEAR(ray.dir_l, plain.dir_l, 1e-12);
    EXPECT_NEAR(ray.optical_path, plain.optical_path, 1e-9);
    EXPECT_EQ(ray.grin_state, -2);
}

// In trace mode 3 the path through the medium is kept for the drawing: with no gradient the
// points lie on the straight ray inside, one fixed step (DTH times the index) apart, in the
// medium surface's own frame even when the ray has left a tilted frame of it; the list grows
// past its first size without losing a point.
TEST_F(Grin, PathPointsForTheDrawing)
{
    CoordinateRecord tilt{};
    for (bool tilted : {false, true}) {
        for (double dth : {0.1, 0.001}) {
            SCOPED_TRACE(std::string(tilted ? "tilted" : "plain") + " DTH " + std::to_string(dth));
            if (tilted) {
                turn_about_x(tilt, 0.05);
                tilt.decenter_y = 0.3;
                tilt.link_surface = 1;
                surface_table[1].coordinates = surface_table[1].return_link = &tilt;
            }
            surface_table[1].grin = make(1, std::vector<double>(8, 0.0));
            rec.dth = dth;
            RayRecord ray = ray_at(1, 0.8, kModePoints);
            start_ray(ray, nullptr);
            trace_to_next_surface(ray);
            ASSERT_EQ(ray.error, 0);
            // The start of the path and its direction in surface 1's frame.
            const double p0[3] = {ray.x, ray.y, ray.z}, d0[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
            trace_to_next_surface(ray);
            ASSERT_EQ(ray.error, 0);
            int count = static_cast<int>(ray.res_u);
            double step = dth * 1.6;
            // Fixed steps are kept while they end at least DTH before surface 2, the plane 10
            // behind surface 1's vertex in the frame the ray has returned to.
            RayRecord back{};
            back.x = p0[0];
            back.y = p0[1];
            back.z = p0[2];
            back.dir_k = d0[0];
            back.dir_l = d0[1];
            back.dir_m = d0[2];
            if (tilted) leave_coordinate_frame(tilt, back, false);
            EXPECT_EQ(count, std::floor((10 - back.z - dth) / (step * back.dir_m)));
            ASSERT_LT(count, point_capacity);
            for (int i = 1; i <= count; ++i) {
                const double* p = drawing_points[i];
                double along = 0, off = 0;
                for (int k = 0; k < 3; ++k) along += (p[k] - p0[k]) * d0[k];
                for (int k = 0; k < 3; ++k) off += std::pow(p[k] - p0[k] - along * d0[k], 2);
                EXPECT_NEAR(along, i * step, 1e-9 * i) << i;
                EXPECT_LT(std::sqrt(off), 1e-9) << i;
            }
            surface_table[1].coordinates = surface_table[1].return_link = nullptr;
        }
    }
    EXPECT_GE(point_capacity, 2 * kDrawingPointGrowth);

    // With the apertures checked during the integration, the ray leaving surface 1's aperture
    // inside the medium fails there, and the point outside is not kept.
    surface_table[1].grin = make(1, std::vector<double>(8, 0.0));
    RayRecord whole = ray_at(1, 0.8, kModePoints);
    start_ray(whole, nullptr);
    trace_to_next_surface(whole);
    trace_to_next_surface(whole);
    ASSERT_EQ(whole.error, 0);
    int half = static_cast<int>(whole.res_u) / 2;
    const double* mid = drawing_points[half];
    lens.grck = 1;
    lens.aperture_check = 1;
    surface_table[1].aperture_checked = 1;
    surface_table[1].aperture_radius = std::hypot(mid[0], mid[1]) * (1 + 1e-9);
    RayRecord cut = ray_at(1, 0.8, kModePoints);
    start_ray(cut, nullptr);
    trace_to_next_surface(cut);
    ASSERT_EQ(cut.error, 0);
    trace_to_next_surface(cut);
    EXPECT_EQ(cut.error, kRayOutsideAperture);
    EXPECT_EQ(cut.res_u, half);
    // The point slots share the list's first rows and leave the path after them alone; a row
    // that is no slot stores nothing.
    const double after[3] = {drawing_points[2][0], drawing_points[2][1], drawing_points[2][2]};
    const int capacity = point_capacity;
    set_point_slot(0, 1, 2, 3);
    set_point_slot(1, 4, 5, 6);
    set_point_slot(-1, 7, 7, 7);
    set_point_slot(capacity + kDrawingPointGrowth, 7, 7, 7);
    EXPECT_EQ(drawing_points[0][2], 3);
    EXPECT_EQ(drawing_points[1][0], 4);
    EXPECT_EQ(drawing_points[2][1], after[1]);
    EXPECT_EQ(point_capacity, capacity);
    release_drawing_points();
}

TEST_F(Grin, AxialGradientAgainstQuadrature)
{
    // n(z) = 1.6 + 0.02 z: the transverse optical direction n sin(theta) is conserved, so the
    // ray leaves in its entry direction, displaced by the integral of tan(theta).
    std::vector<double> t(8, 0.0);
    t[4] = 0.02;
    surface_table[1].grin = make(1, t);
    RayRecord ray = trace_from_object(0, 1);
    ASSERT_EQ(ray.error, 0);
    RayRecord entry = ray_at(0, 1, kModeScratch);
    start_ray(entry, nullptr);
    double l0 = entry.dir_l;
    trace_to_next_surface(entry);  // refracted into the medium by the plain index 1.6
    double y_in = entry.y, opl_in = entry.optical_path;
    // Simpson's rule over z in [0, 10].
    int n = 2000;
    double dy = 0, dp = 0;
    for (int i = 0; i <= n; ++i) {
        double z = 10.0 * i / n;
        double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        double nz = 1.6 + 0.02 * z;
        double s = l0 / nz;
        double c = std::sqrt(1 - s * s);
        dy += w * s / c;
        dp += w * nz / c;
    }
    dy *= 10.0 / n / 3;
    dp *= 10.0 / n / 3;
    EXPECT_NEAR(ray.dir_l, l0, 1e-12);
    EXPECT_NEAR(ray.y - y_in, dy, 1e-8);
    EXPECT_NEAR(ray.optical_path - opl_in, dp, 1e-8);
}

TEST_F(Grin, RadialGradientFocusesAsItsParaxialPeriod)
{
    // n = n0 (1 - g^2 r^2 / 2) (WOD with T0 = -n0 g^2 / 2): paraxial rays entering parallel
    // cross the axis after a quarter period pi / (2 g).
    double g = 0.1, n0 = 1.6;
    surface_table[0].thickness = 1e20;
    lens.start_axial_height = 0.01;
    lens.object_height = 0;
    surface_table[1].thickness = M_PI / (2 * g);
    surface_table[2].vertex_z = M_PI / (2 * g);
    surface_table[2].thickness = 0;
    surface_table[1].grin = make(2, {-n0 * g * g / 2});
    rec.dth = 0.01;
    RayRecord ray = trace_from_object(0, 1, 3);
    ASSERT_EQ(ray.error, 0);
    EXPECT_NEAR(ray.y / 0.01, 0, 2e-4);
}

TEST_F(Grin, IndexFormulasAndTheirGradients)
{
    struct Case {
        int kind;
        std::vector<double> rows;
        std::vector<double> array;
        double x, y, z, index;
    };
    std::vector<double> grd(28, 0.0), grm(12, 0.0);
    grd[16] = 1.7;
    grd[17] = -0.01;
    grd[18] = 0.001;
    grd[0] = 0.01;
    grd[5] = -0.02;
    grd[11] = 0.003;
    grm[0] = 1.5;
    grm[1] = 0.02;
    grm[2] = -0.001;
    const double n0 = 1.6;
    const double r2 = 0.5 * 0.5 + 0.3 * 0.3;
    std::vector<Case> cases = {
        {1, {0.01, -0.002, 0, 0, 0.03, 0, 0, 0}, {}, 0.5, 0.3, 2,
         n0 + 0.01 * r2 - 0.002 * r2 * r2 + 0.03 * 2},
        {2, {-0.05}, {}, 0.5, 0.3, 2, n0 - 0.05 * r2},
        {3, {0.01, 0, 0, 0, 0, 0.004, 0, 0}, {}, 0.5, 0.3, 2, 0},
        {8, {0.01, 0, 0, 0, 0, 0, 0, 0}, {}, 0.5, 0.3, 2, 0},
        {9, {0.01, 0, 0, 0, 0.02, 0, 0, 0}, {}, 0.5, 0.3, 2, 0},
        {10, {0.2, 0.1, 0.05, 0.01}, {}, 0.5, 0.3, 2, 0},
        {11, {}, grd, 0.5, 0.3, 2, 0},
        {13, {}, grm, 0.5, 0.3, 2, 1.5 + 0.02 * 2 - 0.001 * 4},
        {4, {0, 0, 0, 0}, {}, 0.5, 0.3, 2, n0},
    };
    for (Case& c : cases) {
        GrinRecord* g = make(c.kind, c.rows);
        g->anamorphic_x = 2;
        g->anamorphic_y = 0.5;
        g->profile_a = 0.3;
        g->profile_b = 0.7;
        g->profile_c = 0.1;
        g->profile_d = 0.05;
        g->profile_e = 0.2;
        g->gwv = c.kind == 11 ? 0.5 : 0.58756;
        g->gmz = c.kind == 11 ? 2 : 0;
        g->goz = c.kind == 11 ? 0.5 : 0;
        array = c.array;
        g->coefficient_array = array.empty() ? nullptr : array.data();
        g->coefficient_count = static_cast<std::int32_t>(array.size());
        surface_table[1].grin = g;
        double n;
        grin_index_at(1, 0, c.x, c.y, c.z, n);
        if (c.index != 0) {
            EXPECT_NEAR(n, c.index, 1e-14) << c.kind;
        }
        // The gradient against central differences of the index.
        RayRecord ray{};
        ray.grin_surface = 1;
        ray.wavelength = 0;
        ray.medium_index = surface_table[1].index_table;
        double gx, gy, gz;
        grin_index_gradient(1, c.x, c.y, c.z, gx, gy, gz, ray);
        EXPECT_NEAR(ray.local_index, n, 1e-15);
        double h = 1e-6, a, b;
        grin_index_at(1, 0, c.x + h, c.y, c.z, a);
        grin_index_at(1, 0, c.x - h, c.y, c.z, b);
        EXPECT_NEAR(gx, n * (a - b) / (2 * h), 1e-8) << c.kind;
        grin_index_at(1, 0, c.x, c.y + h, c.z, a);
        grin_index_at(1, 0, c.x, c.y - h, c.z, b);
        EXPECT_NEAR(gy, n * (a - b) / (2 * h), 1e-8) << c.kind;
        grin_index_at(1, 0, c.x, c.y, c.z + h, a);
        grin_index_at(1, 0, c.x, c.y, c.z - h, b);
        EXPECT_NEAR(gz, n * (a - b) / (2 * h), 1e-8) << c.kind;
    }
    // Away from the design wavelength GRD and GRM apply their dispersion terms, and the
    // gradient still matches.
    GrinRecord* g = make(13, {0.01, 0.002, 0, 1e-3, 0, 0});
    array = grm;
    g->coefficient_array = array.data();
    g->gds_rows = 2;
    g->gds_columns = 1;
    g->gwv = 0.58756;
    surface_table[1].grin = g;
    double n1, n2;
    grin_index_at(1, 1, 0, 0, 1, n1);
    grin_index_at(1, 0, 0, 0, 1, n2);
    EXPECT_NE(n1, n2);
    double P = 1.5 + 0.02 - 0.001, l = lens.wavelength_table[1].wavelength, l0 = 0.58756;
    // Rows hold polynomial coefficients by column: B0 = 0.01 + 0.01 P, B1 = 0.002 + 0.002 P,
    // C0 = 1e-3, C1 = C2 = 0.
    double S = P * P + (0.01 + 0.01 * P) * (l * l - l0 * l0) / (l * l - 1e-3) +
               (0.002 + 0.002 * P) * (l * l - l0 * l0) / (l * l);
    EXPECT_NEAR(n1, std::sqrt(S), 1e-14);
}

// GRM's dispersion polynomials may have more terms than there are wavelengths: its grid is
// as wide as the larger GDS count, and every term counts.
TEST_F(Grin, GrmDispersionPolynomialsLongerThanTheWavelengthTable)
{
    const int terms = kWavelengths + 3;
    rec = GrinRecord{};
    rec.kind = 13;
    rec.dth = 0.1;
    rec.gwv = 0.58756;
    rec.gds_rows = static_cast<std::int16_t>(terms);
    rec.gds_columns = 2;
    rows.assign(6, std::vector<double>(terms, 0.0));
    rows[0][0] = 0.01;
    rows[0][terms - 1] = 1e-3;  // B0 = 0.01 + 1e-3 P^(terms-1)
    rows[1][kWavelengths] = 2e-3;  // B1 = 2e-3 P^kWavelengths
    rows[3][1] = 1e-3;             // C0 = 1e-3 P
    row_ptrs.clear();
    for (auto& r : rows) row_ptrs.push_back(r.data());
    rec.coefficient_grid = row_ptrs.data();
    array.assign(12, 0.0);
    array[0] = 1.5;
    array[1] = 0.02;
    array[2] = -0.001;
    rec.coefficient_array = array.data();
    rec.coefficient_count = 12;
    surface_table[1].grin = &rec;

    const double z = 1.3;
    const double P = 1.5 + 0.02 * z - 0.001 * z * z;
    const double l = lens.wavelength_table[1].wavelength, l0 = 0.58756;
    ASSERT_GT(std::fabs(l - l0), 1e-6);
    auto index_of = [&](double p) {
        double B0 = 0.01 + 1e-3 * std::pow(p, terms - 1), B1 = 2e-3 * std::pow(p, kWavelengths);
        double C0 = 1e-3 * p;
        return std::sqrt(p * p + B0 * (l * l - l0 * l0) / (l * l - C0) + B1 * (l * l - l0 * l0) / (l * l));
    };
    double n;
    grin_index_at(1, 1, 0.4, -0.2, z, n);
    EXPECT_NEAR(n, index_of(P), 1e-14);
    // The axial gradient by the chain rule through P, against a central difference of the
    // formula above.
    RayRecord ray{};
    ray.grin_surface = 1;
    ray.wavelength = 1;
    ray.medium_index = surface_table[1].index_table;
    double gx, gy, gz;
    grin_index_gradient(1, 0.4, -0.2, z, gx, gy, gz, ray);
    const double h = 1e-6;
    auto P_at = [](double zz) { return 1.5 + 0.02 * zz - 0.001 * zz * zz; };
    EXPECT_NEAR(gz, n * (index_of(P_at(z + h)) - index_of(P_at(z - h))) / (2 * h), 1e-8);
    EXPECT_EQ(gx, 0);
    EXPECT_EQ(gy, 0);
}

// An integration step too small to count (DTH 0) never carries the ray to the next surface:
// the ray fails for want of an intersection instead of being left where it entered.
TEST_F(Grin, AStepThatCannotAdvanceFailsTheRay)
{
    for (double dth : {0.0, 1e-10}) {
        surface_table[1].grin = make(1, std::vector<double>(8, 0.0));
        rec.dth = dth;
        RayRecord ray = trace_from_object(1, 0.8);
        EXPECT_EQ(ray.error, kRayMissed) << dth;
        EXPECT_EQ(ray.surface, 2) << dth;
    }
    // A step that can advance still gets there.
    rec.dth = 1e-3;
    RayRecord ray = trace_from_object(1, 0.8);
    EXPECT_EQ(ray.error, 0);
    EXPECT_NEAR(ray.z, 0, 1e-9);
}

// A reflecting diffractive surface at the end of a gradient medium: the ray stays in the
// medium, so the grating equation holds with the index at the point on both sides,
// n (D'y - Dy) = d(phase)/dy at the design wavelength in order 1.
TEST_F(Grin, ReflectingDiffractiveSurfaceInsideTheMedium)
{
    // n(z) = 1.6 + 0.02 z: 1.8 at surface 2, ten behind surface 1.
    std::vector<double> t(8, 0.0);
    t[4] = 0.02;
    surface_table[1].grin = make(1, t);
    SurfaceRecord& m = surface_table[2];
    m.medium_kind = kMediumMirror;
    set_index(2, 1.6);
    std::vector<double> c = {0, -2e-3};
    DiffractiveRecord doe{};
    doe.kind = 0;
    doe.capacity = doe.count = 2;
    doe.design_wavelength = lens.wavelength_table[0].wavelength;
    doe.work_coefficients = doe.coefficients = c.data();
    m.diffractive = &doe;
    m.diffraction_order = 1;
    RayRecord ray = ray_at(1, 0.8, kModeScratch);
    start_ray(ray, nullptr);
    const double l0 = ray.dir_l;  // n sin(theta) in the object space of index 1
    trace_to_next_surface(ray);
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    ASSERT_EQ(ray.surface, 2);
    EXPECT_EQ(ray.reversed, 1);
    EXPECT_LT(ray.dir_m, 0);
    EXPECT_NEAR(ray.local_index, 1.8, 1e-12);
    // The axial gradient keeps n Dy = l0 up to the mirror; the phase slope is 2 c1 y.
    EXPECT_NEAR(1.8 * ray.dir_l, l0 + 2 * c[1] * ray.y, 1e-11);
    EXPECT_NEAR(ray.dir_k, 0, 1e-15);
    EXPECT_NEAR(ray.dir_k * ray.dir_k + ray.dir_l * ray.dir_l + ray.dir_m * ray.dir_m, 1, 1e-14);
}

TEST_F(Grin, FromOneMediumStraightIntoTheNext)
{
    build(20, {{0, 5, 1.6}, {0, 5, 1.7}, {0, 5, 1.0}, {0, 0, 1.0}});
    GrinRecord first = *make(1, std::vector<double>(8, 0.0));
    std::vector<std::vector<double>> keep_rows = rows;
    std::vector<double*> keep_ptrs;
    for (auto& r : keep_rows) keep_ptrs.push_back(r.data());
    first.coefficient_grid = keep_ptrs.data();
    surface_table[1].grin = &first;
    surface_table[2].grin = make(1, std::vector<double>(8, 0.0));
    RayRecord ray = ray_at(1, 0.8, kModeScratch);
    start_ray(ray, nullptr);
    trace_to_next_surface(ray);
    EXPECT_EQ(ray.grin_surface, 1);
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    EXPECT_EQ(ray.grin_state, 1);
    EXPECT_EQ(ray.grin_surface, 2);
    EXPECT_NEAR(ray.local_index, 1.7, 1e-15);
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    surface_table[1].grin = surface_table[2].grin = nullptr;
    RayRecord plain = trace_from_object(1, 0.8, 3);
    EXPECT_NEAR(ray.y, plain.y, 1e-9);
    EXPECT_NEAR(ray.dir_l, plain.dir_l, 1e-12);
    EXPECT_NEAR(ray.optical_path, plain.optical_path, 1e-9);
}

// ---- Diffractive phase probe --------------------------------------------------------------------

TEST_F(TraceFixture, DiffractivePhaseOfGratingsHologramsAndPolynomials)
{
    build(1e20, {{0, 10, 1.5}, {0, 0, 1.0}});
    SurfaceRecord& s = surface_table[1];
    double phase, py, px;
    s.grating_spacing = 0.5;
    s.diffraction_order = 1;
    diffractive_phase_at(1, 2, 0, phase, py, px);
    EXPECT_DOUBLE_EQ(phase, 4);
    EXPECT_EQ(py, 0.5);
    EXPECT_EQ(px, 0);
    s.grating_spacing = 0;
    HologramRecord h{};
    h.construction_wavelength = 0.5;
    h.construction_order = 1;
    h.point1_z = h.point2_z = -50;
    s.hologram = &h;
    diffractive_phase_at(1, 2, 1, phase, py, px);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(py, 0);
    EXPECT_EQ(px, 0);
    s.hologram = nullptr;
    std::vector<double> o = {0.02, 0.001};
    DiffractiveRecord d{};
    d.kind = 0;
    d.capacity = d.count = 2;
    d.design_wavelength = 0.5;
    d.work_coefficients = d.coefficients = o.data();
    s.diffractive = &d;
    diffractive_phase_at(1, 10, 0, phase, py, px);
    EXPECT_NEAR(phase, (0.1 + 0.02) / 0.0005, 1e-9);
    EXPECT_NEAR(py, 0.0005 / (2 * 0.001 * 10), 1e-15);  // lambda over d(phase)/dy
    EXPECT_EQ(px, 0);
    s.diffractive = nullptr;
}

}  // namespace
}  // namespace vr
