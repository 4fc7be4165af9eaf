// The ray starts of trace_rays against the same starts one ray at a time: the linear starts of
// the general trace's modes are finished in the lanes, and a start at the object point of the one
// before it takes what that one worked out. Every value of the rays, and the globals the last
// start leaves, must have the same bits, over object points on and off the axis, at infinity
// and behind surface 1, the aiming modes, the other start forms (which stay whole), curved and
// tilted object surfaces, failing starts, vignetting, and rays of other modes in between.
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "optics/trace/general_lanes.h"
#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

struct Field {
    double fbx, fby, fbz;
};

class RayStartLanesTest : public TraceFixture {
protected:
    CoordinateRecord tilt{};
    std::vector<PupilRange> ranges;
    std::mt19937_64 random{4115};

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }

    void TearDown() override
    {
        if (surface_table[0].coordinates == &tilt) surface_table[0].coordinates = nullptr;
        general_lanes_choice = GeneralLanes::best;
        lens.wrsp = 0;
        TraceFixture::TearDown();
    }

    // Five glass surfaces, the object 200 before the first, three wavelengths.
    void base_lens(double object_distance = 200)
    {
        build(object_distance, {{0.03, 6, 1.6}, {-0.01, 3, 1.0}, {0.02, 5, 1.7}, {-0.025, 4, 1.0},
                                {0.005, 3, 1.5}, {0, 50, 1.0}, {0, 0, 1.0}});
        for (int s : {1, 3, 5})
            for (int w = 0; w < kWavelengths; ++w) indices[s][w] += 0.01 * w;
        lens.object_height = 20;
        lens.start_axial_height = 8;
        lens.start_chief_height = -3;
        lens.entrance_pupil_distance = 12;
        entrance_pupil_radius = 8;
        lens.entrance_beam_radius = 8;
        lens.wavelength_count = 3;
    }

    void set_reference(double fxrf, double fyrf)
    {
        RayRecord chief{};
        chief.fby = 0.3;
        chief.trace_mode = kModeScratch;
        trace_ray(chief);
        if (chief.error != 0) {
            chief = RayRecord{};
            chief.dir_m = 1;
        }
        reference_ray = chief;
        reference_ray.fxrf = fxrf;
        reference_ray.fyrf = fyrf;
        reference_ray.ref_sphere_radius = 60;
        lens.wrsp = 1;
    }

    // Rows of a pupil grid at each object point in turn, as the ray sets trace them, in the image
    // modes and now and then a ray of another mode between them.
    std::vector<RayRecord> rays_at(const std::vector<Field>& fields, double spread)
    {
        const int modes[] = {kModeImageSphere, kModeImage, kModeOptimization, kModeScratch};
        std::vector<RayRecord> rays;
        int mode = 0;
        for (const Field& f : fields)
            for (int k = 0; k < 37; ++k) {
                RayRecord& r = rays.emplace_back();
                r.fbx = f.fbx;
                r.fby = f.fby;
                r.fbz = f.fbz;
                r.fxrf = uniform(-spread, spread);
                r.fyrf = uniform(-spread, spread);
                r.aim_fxrf = r.fxrf;
                r.aim_fyrf = r.fyrf;
                r.wavelength = k / 13;
                if (uniform(0, 1) < 0.1) mode = (mode + 1) % 4;
                const double other = uniform(0, 1);
                r.trace_mode = std::uint8_t(other < 0.04 ? kModePartials : other < 0.07 ? kModePoints : modes[mode]);
            }
        return rays;
    }

    // The rays through trace_ray one at a time and through trace_rays in each lane form; the
    // number of starts the lanes finished.
    long long check_same(const std::string& name, const std::vector<RayRecord>& rays)
    {
        std::vector<RayRecord> alone = rays;
        for (RayRecord& r : alone) trace_ray(r);
        const SagPoint point = object_surface_point;
        const double inverse = inverse_object_distance;
        const std::uint8_t fast = fast_trace_active;
        const long long starts_before = general_lane_starts;
        for (GeneralLanes form : {GeneralLanes::best, GeneralLanes::baseline}) {
            general_lanes_choice = form;
            std::vector<RayRecord> batch = rays;
            object_surface_point = SagPoint{};
            inverse_object_distance = 0;
            trace_rays(batch);
            const std::string where = name + (form == GeneralLanes::best ? ", best lanes" : ", baseline lanes");
            EXPECT_EQ(std::memcmp(&point, &object_surface_point, 6 * sizeof(double)), 0) << where;
            EXPECT_EQ(point.outside, object_surface_point.outside) << where;
            EXPECT_EQ(std::memcmp(&inverse, &inverse_object_distance, sizeof inverse), 0) << where;
            EXPECT_EQ(fast, fast_trace_active) << where;
            for (std::size_t k = 0; k < batch.size(); ++k) {
                const RayRecord& a = alone[k];
                const RayRecord& b = batch[k];
                SCOPED_TRACE(where + ", ray " + std::to_string(k));
                EXPECT_EQ(a.error, b.error);
                const int ia[] = {a.surface, a.reversed, a.check_apertures, a.sub_surface, a.grin_state, a.rod_state};
                const int ib[] = {b.surface, b.reversed, b.check_apertures, b.sub_surface, b.grin_state, b.rod_state};
                EXPECT_EQ(std::memcmp(ia, ib, sizeof ia), 0);
                EXPECT_EQ(a.medium_index, b.medium_index);
                EXPECT_EQ(a.prev_medium_index, b.prev_medium_index);
                const double va[] = {a.x, a.y, a.z, a.dir_k, a.dir_l, a.dir_m, a.step_length, a.intensity,
                                     a.res_x, a.res_y, a.res_z, a.res_u, a.res_v, a.res_w,
                                     a.normal_x, a.normal_y, a.normal_z, a.normal_len2, a.optical_path,
                                     a.opd, a.chrom_path, a.cos_incidence, a.deviation, a.found_fxrf,
                                     a.found_fyrf, a.local_index, a.fxrf, a.fyrf};
                const double vb[] = {b.x, b.y, b.z, b.dir_k, b.dir_l, b.dir_m, b.step_length, b.intensity,
                                     b.res_x, b.res_y, b.res_z, b.res_u, b.res_v, b.res_w,
                                     b.normal_x, b.normal_y, b.normal_z, b.normal_len2, b.optical_path,
                                     b.opd, b.chrom_path, b.cos_incidence, b.deviation, b.found_fxrf,
                                     b.found_fyrf, b.local_index, b.fxrf, b.fyrf};
                for (std::size_t v = 0; v < std::size(va); ++v)
                    EXPECT_EQ(std::memcmp(&va[v], &vb[v], sizeof(double)), 0)
                        << "value " << v << ": " << va[v] << " " << vb[v];
            }
        }
        return general_lane_starts - starts_before;
    }
};

TEST_F(RayStartLanesTest, StartsInTheLanesGiveTheBitsOfOneRayAtATime)
{
    const std::vector<Field> off_axis = {{0, 0.7, 0}, {0.3, -0.5, 0}, {-0.0, 0.7, 0}, {0, 0.7, 0}, {0, 0, 0}};
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<Field> fields;
        bool in_lanes;  // the linear form starts the image-mode rays
        double spread = 1.2;
    };
    const Case cases[] = {
        {"on the axis", [this] { base_lens(); }, {{0, 0, 0}}, true},
        {"off the axis, a zero of either sign", [this] { base_lens(); }, off_axis, true},
        {"the object at infinity", [this] {
             base_lens(1e20);
             lens.object_height = -1e20 * std::tan(5 * M_PI / 180);
         }, off_axis, true},
        {"the object behind surface 1", [this] { base_lens(-150); }, off_axis, true},
        {"aimed at the central reference ray", [this] {
             base_lens();
             lens.ray_aiming_mode = kAimCentralReferenceRay;
         }, off_axis, true},
        {"the single-ray listing row", [this] {
             base_lens();
             lens.ray_aiming_mode = kAimCentralReferenceRay;
             trace_hooks.command_row = [] { return kSingleRayRow; };
         }, off_axis, true},
        {"rim reference rays with pupil windows", [this] {
             base_lens();
             lens.ray_aiming_mode = kAimRimReferenceRays;
             ranges = {{-0.9, 0.8, -0.7, 0.95, 0.8}, {-1, 1, -0.8, 0.9, 0.9}, {-0.6, 0.7, -1, 1, 0.7}};
             reference_ray.aim_ranges = ranges.data();
         }, off_axis, true},
        {"vignetting: apertures checked", [this] {
             base_lens();
             lens.aperture_check = 1;
             for (int s : {1, 4}) {
                 surface_table[s].aperture_radius = 7;
                 surface_table[s].aperture_checked = 1;
             }
         }, off_axis, true, 1.5},
        {"object points on surface 1's plane and rays that miss", [this] { base_lens(); },
         {{0, 0.5, 0}, {0, 0.5, 10}, {0.2, 0.1, 10}, {0, 0.5, 0}}, true, 4},
        {"a curved object surface, a point beyond its rim", [this] {
             base_lens();
             surface_table[0].curvature = 0.01;
         }, {{0, 0.7, 0}, {0, 6, 0}, {0.4, 0.2, 0}, {0.4, 0.2, 0.05}}, true},
        {"a decentered, tilted object surface", [this] {
             base_lens();
             turn_about_x(tilt, 0.04);
             tilt.decenter_y = 0.5;
             surface_table[0].coordinates = &tilt;
         }, off_axis, true},
        {"a wide pupil", [this] {
             base_lens();
             lens.start_axial_height = 30;
         }, off_axis, false},
        {"telecentric", [this] {
             base_lens();
             lens.telecentric_flag = 1;
         }, off_axis, false},
        {"an astigmatic source", [this] {
             base_lens();
             lens.sasd = 5;
             lens.na_object = 0.02;
         }, {{0, 0, 0}}, false},
        {"the extended aperture", [this] {
             base_lens();
             lens.extended_aperture_flag = 1;
             lens.xaba = 5;
             lens.ray_aiming_mode = kAimExtendedAperture;
         }, off_axis, false, 0.5},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.make();
        set_reference(0.05, -0.1);
        const std::vector<RayRecord> rays = rays_at(c.fields, c.spread);
        const long long in_lanes = check_same(c.name, rays);
        if (c.in_lanes)
            EXPECT_GT(in_lanes, (long long)(rays.size() / 2)) << c.name;
        else
            EXPECT_EQ(in_lanes, 0) << c.name;
    }
}

// What a start works out for the rays after it lasts only as long as one trace_rays: a new
// reference pupil point, object distance or aiming mode at the same object point is taken up.
TEST_F(RayStartLanesTest, TheNextCallStartsAfresh)
{
    base_lens();
    lens.ray_aiming_mode = kAimCentralReferenceRay;
    set_reference(0.05, -0.1);
    // One mode throughout, so that every start could take what the last one kept.
    std::vector<RayRecord> rays = rays_at({{0.2, 0.6, 0}}, 1.1);
    for (RayRecord& r : rays) r.trace_mode = kModeImageSphere;
    check_same("first", rays);
    const std::function<void()> changes[] = {
        [] { reference_ray.fxrf = -0.2; },
        [] { surface_table[0].thickness = 120; },
        [] { lens.ray_aiming_mode = kAimEntrancePupil; },
        [] { lens.start_chief_height = -4; },
    };
    int k = 0;
    for (const auto& change : changes) {
        change();
        check_same("after change " + std::to_string(++k), rays);
    }
}

}  // namespace
}  // namespace vr
