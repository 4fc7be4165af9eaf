// The general trace many rays abreast against the same rays one at a time: trace_rays hands the
// rays of the general trace (image, image sphere, optimization and scratch modes) to the lanes,
// which must leave every value the single-ray trace leaves with the same bits, for lenses with
// tilts, decenters, return links, bends, aspheres, skip links, apertures, mirrors and surfaces
// without a lane form, and for rays that fail on the way. Both lane forms are checked: the
// processor's (AVX2 here) and the baseline one.
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "optics/trace/general_lanes.h"
#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

// The surface table gets raw pointers into this fixture's records, so a lens is valid only while
// the fixture lives and its vectors are not resized. A lens is built first, then check_same takes
// its reference ray and compares the traces.
class GeneralLanesTest : public TraceFixture {
protected:
    // These members are not reset by the TearDown and SetUp that a test calls between lenses: a
    // field that a case does not set keeps what an earlier case wrote.
    CoordinateRecord tilt{}, bend{}, back{};
    AsphereRecord asphere{};
    // asphere.work_coefficients points into this vector, and there is one asphere record, so a
    // lens can have one aspheric surface at a time; a second make_asphere or make_biconic would
    // change the first surface too.
    std::vector<double> coefficients;
    std::vector<SpecialApertureEntry> entries;
    // The fixed seed makes a failure repeatable. The sequence runs on from lens to lens, so adding
    // a case or one more draw changes the rays of the cases after it.
    std::mt19937_64 random{650065};

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }

    // Also called by hand between lenses. The pointers are cleared before the base TearDown runs,
    // and only where they point at this fixture's records, so whatever else a surface holds is
    // left to the base.
    void TearDown() override
    {
        // The records are the test's own, not the lens's to free.
        for (int s = 0; s <= 20; ++s) {
            SurfaceRecord& r = surface_table[s];
            for (CoordinateRecord** p : {&r.coordinates, &r.return_link, &r.global_link})
                if (*p == &tilt || *p == &bend || *p == &back) *p = nullptr;
            if (r.asphere == &asphere) r.asphere = nullptr;
            // While entries is empty, data() may be null and so match a surface without special
            // apertures; that merely writes null and 0 there.
            if (r.special_apertures == entries.data()) {
                r.special_apertures = nullptr;
                r.special_aperture_count = 0;
            }
        }
        // The lane choice and the missed flag are globals, and a value left by one lens would
        // carry over into the next.
        general_lanes_choice = GeneralLanes::best;
        ref_sphere_missed = 0;
        lens.wrsp = 0;
        TraceFixture::TearDown();
    }

    void dispersive(int s, double n)
    {
        // The index grows with the wavelength number: for n = 1.6 the wavelengths 0, 1 and 2 get
        // 1.60, 1.61 and 1.62, so a ray traced with a neighbour's wavelength would give other
        // bits.
        for (int w = 0; w < kWavelengths; ++w) indices[s][w] = n + 0.01 * w;
    }

    // Five glass surfaces of spheres and a conic, the image a little behind the focus; three
    // wavelengths, so that the chromatic path is carried.
    void base_lens()
    {
        // The first row is surface 1 and the last is surface 7. Surface 6 is a plane in air, which
        // leaves a place for the cases that need a flat surface.
        build(200, {{0.03, 6, 1.6}, {-0.01, 3, 1.0}, {0.02, 5, 1.7}, {-0.025, 4, 1.0},
                    {0.005, 3, 1.5}, {0, 50, 1.0}, {0, 0, 1.0}});
        dispersive(1, 1.6);
        dispersive(3, 1.7);
        dispersive(5, 1.5);
        surface_table[4].conic = -1.2;
        surface_table[4].shape_code = kShapeConic;
        lens.object_height = 20;
        lens.start_axial_height = 8;
        lens.start_chief_height = -3;
        lens.wavelength_count = 3;
    }

    // With a return the same record serves as coordinates and return link, so the ray leaves the
    // tilted frame after surface s; without it the surfaces that follow stay in that frame.
    void tilt_surface(int s, double a, double dy, bool with_return)
    {
        turn_about_x(tilt, a);
        tilt.decenter_y = dy;
        tilt.decenter_x = 0.1;
        surface_table[s].coordinates = &tilt;
        if (with_return) surface_table[s].return_link = &tilt;
    }

    // A general rotation (about two axes), tilt then decenter.
    void general_tilt(CoordinateRecord& rec, double a, double b)
    {
        // The matrix is the product Ry(b) Rx(a). With both angles nonzero only the element in row
        // 1, column 0 is zero, so nearly every term of the rotation takes part, unlike a turn
        // about x alone.
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        const double m[3][3] = {{cb, sb * sa, sb * ca}, {0, ca, -sa}, {-sb, cb * sa, cb * ca}};
        std::memcpy(rec.rotation, m, sizeof m);
        rec.rotation_kind = 2;
        rec.decenter_mode = -1;
        rec.decenter_x = -0.2;
        rec.decenter_z = 0.05;
    }

    // The record is rebuilt from zero, so nothing of an earlier asphere stays in it, and the
    // pointer is taken after the vector has its final contents. The curvature of the surface is
    // left as the lens has it.
    void make_asphere(int s, double conic, std::vector<double> a)
    {
        coefficients = std::move(a);
        asphere = AsphereRecord{};
        asphere.kind = kAsphereStandard;
        asphere.count = asphere.capacity = static_cast<std::int16_t>(coefficients.size());
        asphere.work_coefficients = coefficients.data();
        SurfaceRecord& r = surface_table[s];
        r.asphere = &asphere;
        r.shape_code = kShapeAsphere;
        r.conic = conic;
    }

    // A biconic toroidal asphere: curvature and conic across x beside those along y, and pairs
    // of |x| and |y| series (none for the general form as the irregularity tolerance makes it).
    void make_biconic(int s, int kind, double cx, double conic, double conic_x, std::vector<double> a)
    {
        // The curvature along y is not set here but stays as built: surface 3 of the base lens
        // with cx = 0.023 has 0.02 along y and 0.023 across x.
        coefficients = std::move(a);
        asphere = AsphereRecord{};
        asphere.kind = static_cast<std::uint8_t>(kind);
        asphere.count = asphere.capacity = static_cast<std::int16_t>(coefficients.size());
        // data() of an empty vector need not be null, so null is written outright to mean that
        // there is no series.
        asphere.work_coefficients = coefficients.empty() ? nullptr : coefficients.data();
        SurfaceRecord& r = surface_table[s];
        r.asphere = &asphere;
        r.shape_code = kShapeToroidalAsphere;
        r.curvature_x = cx;
        r.conic = conic;
        r.conic_x = conic_x;
    }

    RayRecord random_ray(int mode, double spread)
    {
        // Both pupil coordinates are drawn first because each is used twice, in the start of the
        // ray and as its aim.
        double fx = uniform(-spread, spread), fy = uniform(-spread, spread);
        RayRecord r = ray_at(uniform(-1, 1), fy, mode, uniform(-0.5, 0.5), fx);
        r.aim_fxrf = fx;
        r.aim_fyrf = fy;
        return r;
    }

    // The chief ray as the reference of the image modes, with a reference sphere.
    void set_reference()
    {
        // This ray is traced before the lens has its reference, hence in scratch mode and not in
        // one of the image modes that use it.
        RayRecord chief = ray_at(0.3, 0, kModeScratch, 0.1, 0);
        trace_ray(chief);
        if (chief.error != 0) {
            // The lens stops the chief ray: a reference on the axis instead.
            chief = RayRecord{};
            chief.dir_m = 1;
            chief.z = 1;
        }
        reference_ray = chief;
        // The radius has to follow the copy, which overwrites the whole record.
        reference_ray.ref_sphere_radius = 60;
        lens.wrsp = 1;
    }

    // The same rays through trace_ray one by one and through trace_rays in each lane form.
    void check_same(const std::string& lens_name, bool some_reach_the_image = true, double spread = 1.4)
    {
        // The reference is set once, after the lens is complete and before the first comparison,
        // so the single rays and both batches are measured against the same one.
        set_reference();
        std::vector<RayRecord> rays;
        const int modes[] = {kModeImageSphere, kModeImage, kModeOptimization, kModeScratch};
        int wavelength = 0, mode = 0;
        // 203 is a multiple of neither 4 nor 8, so even a batch without changes of mode would
        // leave a remainder of 3 rays that do not fill the lanes.
        for (int k = 0; k < 203; ++k) {
            // Runs of one mode and wavelength, as callers trace them, and changes now and then.
            if (uniform(0, 1) < 0.05) wavelength = (wavelength + 1) % 3;
            // Each of the two changes comes about once in 20 rays, so some change falls about
            // every 10 rays and cuts the batch into runs of uneven length.
            if (uniform(0, 1) < 0.05) mode = (mode + 1) % 4;
            // Now and then a ray far outside the pupil, which misses.
            RayRecord r = random_ray(modes[mode], uniform(0, 1) < 0.08 ? 5 * spread : spread);
            r.wavelength = wavelength;
            rays.push_back(r);
        }
        // Tracing overwrites the records, so every pass works on its own copy of the untraced
        // rays.
        std::vector<RayRecord> alone = rays;
        ref_sphere_missed = 0;
        for (RayRecord& r : alone) trace_ray(r);
        // The flag is cleared before a pass and read after it, so it is compared for the pass as a
        // whole and not ray by ray.
        const std::uint8_t missed = ref_sphere_missed;
        int good = 0, failed = 0;
        // Read after the single rays are done, so the difference taken at the end counts the steps
        // of the two batches alone.
        const long long lane_steps = general_lane_steps;
        for (GeneralLanes form : {GeneralLanes::best, GeneralLanes::baseline}) {
            general_lanes_choice = form;
            std::vector<RayRecord> batch = rays;
            ref_sphere_missed = 0;
            trace_rays(batch);
            EXPECT_EQ(ref_sphere_missed, missed) << lens_name;
            // The counts start again for each lane form, so the checks below see those of the last
            // form. The errors are asserted equal to the single rays', so both forms give the same
            // counts.
            good = failed = 0;
            for (std::size_t k = 0; k < batch.size(); ++k) {
                const RayRecord& a = alone[k];
                const RayRecord& b = batch[k];
                SCOPED_TRACE(lens_name + (form == GeneralLanes::best ? ", best lanes" : ", baseline lanes") +
                             ", ray " + std::to_string(k));
                // The error comes first, as the other values mean little if it differs. The
                // assertion leaves check_same only: the remaining rays of this lens are skipped,
                // and the caller goes on to the next lens.
                ASSERT_EQ(a.error, b.error);
                EXPECT_EQ(a.surface, b.surface);
                EXPECT_EQ(a.reversed, b.reversed);
                EXPECT_EQ(a.medium_index, b.medium_index);
                EXPECT_EQ(a.prev_medium_index, b.prev_medium_index);
                EXPECT_EQ(a.medium_transmittance, b.medium_transmittance);
                EXPECT_EQ(a.prev_medium_transmittance, b.prev_medium_transmittance);
                // The two lists are paired by position, so a value added to one must go into the
                // other at the same place. The message gives that position: value 18 is opd.
                const double va[] = {a.x, a.y, a.z, a.dir_k, a.dir_l, a.dir_m, a.step_length,
                                     a.res_x, a.res_y, a.res_z, a.res_u, a.res_v, a.res_w,
                                     a.normal_x, a.normal_y, a.normal_z, a.normal_len2,
                                     a.optical_path, a.opd, a.chrom_path, a.cos_incidence,
                                     a.deviation};
                const double vb[] = {b.x, b.y, b.z, b.dir_k, b.dir_l, b.dir_m, b.step_length,
                                     b.res_x, b.res_y, b.res_z, b.res_u, b.res_v, b.res_w,
                                     b.normal_x, b.normal_y, b.normal_z, b.normal_len2,
                                     b.optical_path, b.opd, b.chrom_path, b.cos_incidence,
                                     b.deviation};
                // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while two
                // NaNs with the same bits count as equal.
                for (std::size_t v = 0; v < std::size(va); ++v)
                    EXPECT_EQ(std::memcmp(&va[v], &vb[v], sizeof(double)), 0)
                        << "value " << v << ": " << va[v] << " " << vb[v];
                (a.error == 0 ? good : failed)++;
            }
        }
        // Each lens must send some rays to the image and stop others, or a path went untried.
        if (some_reach_the_image) {
            EXPECT_GT(good, 10) << lens_name;
        }
        EXPECT_GT(failed, 0) << lens_name;
        // ... and the lanes must have taken many of the steps.
        EXPECT_GT(general_lane_steps - lane_steps, 2 * 203 * 2) << lens_name;
    }
};

TEST_F(GeneralLanesTest, GivesTheBitsOfOneRayAtATime)
{
    // The lens is built by a function, not stored, because the surface table is global and a case
    // may fill it only after its own SetUp.
    struct Case {
        const char* name;
        std::function<void()> make;
        bool some_reach_the_image = true;
        double spread = 1.4;
    };
    const Case cases[] = {
        {"spheres and a conic", [this] { base_lens(); }},
        {"apertures checked", [this] {
             base_lens();
             lens.aperture_check = 1;
             for (int s : {1, 3, 5}) {
                 // On the axis a pupil coordinate of 1.4 starts at a height of 1.4 * 8 = 11.2, so
                 // a radius of 9 stops outer rays and lets inner ones pass.
                 surface_table[s].aperture_radius = 9;
                 surface_table[s].aperture_checked = 1;
             }
         }},
        {"special apertures", [this] {
             base_lens();
             lens.aperture_check = 1;
             SpecialApertureEntry clear{}, stop{};
             clear.type = 2;  // a rectangle, clear
             clear.action = 4;
             // The bounds are uneven, -7 to 6 and -8 to 8, so a swapped pair or a lost sign in the
             // lanes would change which rays pass.
             clear.values[0] = -7;
             clear.values[1] = 6;
             clear.values[4] = -8;
             clear.values[5] = 8;
             stop.type = 1;  // an ellipse, obscuring
             stop.action = 2;
             stop.values[0] = -1;
             stop.values[1] = 1.5;
             stop.values[4] = -1;
             stop.values[5] = 1;
             // The vector is filled before its address is taken, since the assignment may move its
             // storage.
             entries = {clear, stop};
             surface_table[3].special_apertures = entries.data();
             surface_table[3].special_aperture_count = 2;
         }},
        {"a tilted and decentered surface with a return", [this] {
             base_lens();
             tilt_surface(2, 0.05, 0.3, true);
         }},
        {"a tilted surface that stays tilted", [this] {
             base_lens();
             tilt_surface(3, -0.03, 0.2, false);
         }},
        {"a general rotation, a bend and a global link", [this] {
             base_lens();
             general_tilt(bend, 0.02, -0.015);
             surface_table[2].coordinates = &bend;
             surface_table[2].bend = 1;
             // Surface 4 has its own coordinates with an origin offset and a global link besides,
             // so this lens uses all three records of the fixture at once.
             general_tilt(back, -0.01, 0.01);
             back.has_origin_offset = 1;
             back.origin_offset[1] = 0.02;
             surface_table[4].coordinates = &back;
             turn_about_x(tilt, 0.01);
             surface_table[4].global_link = &tilt;
         }},
        {"an even asphere", [this] {
             base_lens();
             make_asphere(3, -0.4, {0, 2e-5, -3e-7, 1e-9});
         }},
        {"an even asphere on a plane, apertures checked", [this] {
             base_lens();
             make_asphere(6, 0, {0, -1e-4, 2e-6});
             // With no base curvature the shape comes from the coefficients alone.
             surface_table[6].curvature = 0;
             surface_table[6].aperture_radius = 7;
             surface_table[6].aperture_checked = 1;
         }},
        {"a biconic as the irregularity tolerance makes it", [this] {
             base_lens();
             make_biconic(3, kAsphereGeneral, 0.023, 0, 0, {});
         }},
        {"a tilted biconic with its series, apertures checked", [this] {
             base_lens();
             make_biconic(2, kAsphereBIC, -0.004, -0.6, 0.8, {2e-6, -1e-6, 3e-8, 5e-8});
             tilt_surface(2, 0.04, 0.2, true);
             lens.aperture_check = 1;
             surface_table[2].aperture_radius = 8.5;
             surface_table[2].aperture_checked = 1;
         }},
        {"a strong biconic in the general form with an odd count, rays beyond its base", [this] {
             base_lens();
             // Curvature -0.2 with conic 0 across x is a circle of radius 5, less than the axial
             // start height of 8, so rays farther out in x have no base surface to meet. The five
             // coefficients leave one without a partner.
             make_biconic(4, kAsphereGeneral, -0.2, 0.5, 0, {9, -2e-5, 4e-5, 1e-7, -3e-7});
         }},
        {"a biconic mirror", [this] {
             // The thickness after the mirror is negative because the light runs back toward
             // smaller z. The lens is not built on base_lens, so the heights must be given again.
             build(200, {{0.03, 6, 1.6}, {-0.01, 20, 1.0}, {-0.02, -15, 1.0}, {0, 0, 1.0}});
             dispersive(1, 1.6);
             surface_table[3].medium_kind = kMediumMirror;
             make_biconic(3, kAsphereBIC, -0.024, -1, -0.5, {1e-6, 2e-6});
             lens.object_height = 20;
             lens.start_axial_height = 8;
             lens.start_chief_height = -3;
         }},
        {"a skip link", [this] {
             base_lens();
             surface_table[2].skip_to_surface = 3;
         }},
        {"a surface without a lane form (a cylinder)", [this] {
             base_lens();
             // The cylinder stands behind four surfaces that keep their lane forms, so the count
             // of lane steps can still be met although this surface adds none.
             surface_table[5].toric_kind = 1;
             surface_table[5].shape_code = kShapeCylinder;
         }},
        {"total internal reflection", [this] {
             base_lens();
             // From index 2.6 into air the critical angle is asin(1 / 2.6), about 22.6 degrees,
             // and the stronger curvature of surface 4 makes outer rays exceed it.
             dispersive(3, 2.6);
             surface_table[4].curvature = -0.09;
         }},
        {"a TIR surface", [this] {
             base_lens();
             dispersive(3, 2.6);
             surface_table[4].curvature = -0.09;
             // The false below drops only the demand that more than 10 rays reach the image; equal
             // bits, at least one failure and enough lane steps are still required.
             surface_table[4].total_internal_reflection = 1;
         }, false},
        {"the other root (ASI)", [this] {
             base_lens();
             surface_table[2].alternate_intersection = 1;
         }},
        {"the extended aperture, with apertures", [this] {
             base_lens();
             lens.extended_aperture_flag = 1;
             lens.xaba = 5;
             lens.ray_aiming_mode = kAimExtendedAperture;
             surface_table[1].aperture_radius = 9;
             // The spread of 0.5 keeps ordinary pupil coordinates within half the pupil, and the
             // far rays within 2.5.
             surface_table[4].aperture_radius = 9;
         }, true, 0.5},
        {"a concave mirror", [this] {
             build(200, {{0.03, 6, 1.6}, {-0.01, 20, 1.0}, {-0.02, -15, 1.0}, {0, 0, 1.0}});
             dispersive(1, 1.6);
             surface_table[3].medium_kind = kMediumMirror;
             lens.object_height = 20;
             lens.start_axial_height = 8;
             lens.start_chief_height = -3;
         }},
        {"an aspheric tilted mirror", [this] {
             build(200, {{0.03, 6, 1.6}, {-0.01, 20, 1.0}, {-0.02, -15, 1.0}, {0, 0, 1.0}});
             dispersive(1, 1.6);
             surface_table[3].medium_kind = kMediumMirror;
             make_asphere(3, -1, {0, 1e-6, 1e-9});
             turn_about_x(tilt, 0.01);
             // No return link is set, so the image surface lies in the tilted frame of the mirror.
             surface_table[3].coordinates = &tilt;
             lens.object_height = 20;
             lens.start_axial_height = 8;
             lens.start_chief_height = -3;
         }},
    };
    for (const Case& c : cases) {
        // gtest has run SetUp before the test body and will run TearDown after it, so the pair is
        // called in this order to keep the calls balanced.
        TearDown();
        SetUp();
        c.make();
        check_same(c.name, c.some_reach_the_image, c.spread);
    }
}

// The finite-difference partials of the general trace trace their two pupil neighbours
// together: the derivative modes give the same bits with the lanes as without them, and so do
// the differential rays the reference mode leaves.
TEST_F(GeneralLanesTest, PartialsOfTheGeneralTraceKeepTheirBits)
{
    // The first lens is the plain one; the second puts a tilt with return, an asphere and an
    // aperture in the way of the neighbour rays.
    const std::function<void()> lenses[] = {
        [this] { base_lens(); },
        [this] {
            base_lens();
            tilt_surface(2, 0.05, 0.3, true);
            make_asphere(3, -0.4, {0, 2e-5, -3e-7, 1e-9});
            lens.aperture_check = 1;
            surface_table[5].aperture_radius = 8;
            surface_table[5].aperture_checked = 1;
        },
    };
    int compared = 0;
    const long long lane_steps = general_lane_steps;
    for (const auto& make : lenses) {
        TearDown();
        SetUp();
        make();
        // With the fast path on, these modes could get their partials from it and the finite
        // differences would go untested.
        fast_trace_enabled = 0;
        set_reference();
        for (int k = 0; k < 60; ++k) {
            // Each mode gets 20 of the 60 rays of a lens.
            const int mode = k % 3 == 0 ? kModePartials : (k % 3 == 1 ? kModeAimed : kModeReference);
            const RayRecord start = random_ray(mode, 1.1);
            RayRecord single = start, lanes = start;
            general_lanes_choice = GeneralLanes::single;
            trace_ray(single);
            double kept[4][8];
            // Both traces write the same global array, so the first result is saved before the
            // second overwrites it.
            std::memcpy(kept, differential_rays, sizeof kept);
            general_lanes_choice = GeneralLanes::best;
            trace_ray(lanes);
            SCOPED_TRACE("ray " + std::to_string(k));
            ASSERT_EQ(single.error, lanes.error);
            const double a[] = {single.res_x, single.res_y, single.res_z, single.res_u, single.res_v, single.res_w};
            const double b[] = {lanes.res_x, lanes.res_y, lanes.res_z, lanes.res_u, lanes.res_v, lanes.res_w};
            EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
            EXPECT_EQ(std::memcmp(kept, differential_rays, sizeof kept), 0);
            // Adds 1 for a ray without error. Failed rays are compared too but not counted, so the
            // checks below rest on rays that reached the end.
            compared += single.error == 0;
        }
    }
    EXPECT_GT(compared, 40);
    // Each counted ray has two neighbours, and each of these must average more than 5 lane steps:
    // 100 counted rays need over 1000 steps.
    EXPECT_GT(general_lane_steps - lane_steps, 2 * compared * 5);
}

// The fast path on: its rays and those of the general trace mixed in one call keep their bits
// and the differential rays the last fast ray leaves.
TEST_F(GeneralLanesTest, MixedWithTheFastPath)
{
    base_lens();
    fast_trace_enabled = 1;
    set_reference();
    std::vector<RayRecord> rays;
    for (int k = 0; k < 80; ++k) {
        // Rays 3, 10, 17 and so on up to 73 ask for partials, 11 in all. Rays 74 to 79 are of the
        // general trace, so they would show if they disturbed the differential rays left by ray
        // 73.
        const int mode = k % 7 == 3 ? kModePartials : (k % 2 ? kModeImageSphere : kModeScratch);
        rays.push_back(random_ray(mode, 1.2));
    }
    std::vector<RayRecord> alone = rays;
    for (RayRecord& r : alone) trace_ray(r);
    double kept[4][8];
    std::memcpy(kept, differential_rays, sizeof kept);
    // Traces the originals in place; the single-ray results are in the copy made before.
    trace_rays(rays);
    for (std::size_t k = 0; k < rays.size(); ++k) {
        SCOPED_TRACE("ray " + std::to_string(k));
        ASSERT_EQ(alone[k].error, rays[k].error);
        EXPECT_EQ(std::memcmp(&alone[k].opd, &rays[k].opd, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&alone[k].y, &rays[k].y, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&alone[k].res_w, &rays[k].res_w, sizeof(double)), 0);
    }
    // Only the first 6 components are compared here. The batch must end with the values of the
    // same fast ray as the one-by-one pass, even if it groups the general rays.
    for (int d = 0; d < 4; ++d)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(std::memcmp(&kept[d][c], &differential_rays[d][c], sizeof(double)), 0)
                << "differential ray " << d << " component " << c << " " << kept[d][c] << " " << differential_rays[d][c];
}

}  // namespace
}  // namespace vr
