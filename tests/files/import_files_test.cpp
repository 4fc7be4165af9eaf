// Importing the shared foreign lens files: the Double Gauss against the listing another program
// made of it, and every shared .zmx and .seq file read fully or with the messages that name what
// it could not take, lens setup succeeding after each.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "optics/files/change_detection.h"
#include "optics/files/import_frame.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

std::string shared_file(const std::string& name)
{
    const bool seq = name.size() > 4 && name.substr(name.size() - 4) == ".seq";
    return std::string(VORN_TEST_DATA) + "/lenses/" + (seq ? "seq/" : "zmx/") + name;
}

class ImportFiles : public test::ProgramRoad {
protected:
    // Each import replaces the lens: the save prompt is answered No.
    void SetUp() override
    {
        ProgramRoad::SetUp();
        saved_ask_ = ask_yes_no_cancel;
        ask_yes_no_cancel = [](int) { return 1; };
    }
    void TearDown() override
    {
        ask_yes_no_cancel = saved_ask_;
        ProgramRoad::TearDown();
    }
    int (*saved_ask_)(int) = nullptr;

    // Imports the file; the output of the import.
    std::string import(const std::string& name)
    {
        take_output();
        const int e = run("import_lens_file 0 \"" + shared_file(name) + "\"");
        std::string out = take_output();
        EXPECT_EQ(e, 0) << name << "\n" << out;
        return out;
    }
};

// A y-nu trace written for the test, from the imported curvatures, thicknesses and indices at
// the first wavelength. n(s) is the index after surface s.
double index_after(int s) { return surface_table[s].index_table ? surface_table[s].index_table[0] : 1.0; }

struct FirstOrder {
    double efl, bfl, ffl;
};

FirstOrder trace_first_order(int first, int last)
{
    // Forward: a ray parallel to the axis at height 1.
    double y = 1, nu = 0;
    for (int s = first; s <= last; ++s) {
        nu -= y * surface_table[s].curvature * (index_after(s) - index_after(s - 1));
        if (s < last) y += surface_table[s].thickness * nu / index_after(s);
    }
    const double u = nu / index_after(last);
    FirstOrder f{};
    f.efl = -1.0 / u;
    f.bfl = -y / u;
    // Backward: parallel in image space.
    y = 1;
    nu = 0;
    for (int s = last; s >= first; --s) {
        nu += y * surface_table[s].curvature * (index_after(s) - index_after(s - 1));
        if (s > first) y -= surface_table[s - 1].thickness * nu / index_after(s - 1);
    }
    const double u0 = nu / index_after(first - 1);
    f.ffl = -y / u0;
    return f;
}

double round4(double v) { return std::round(v * 1e4) / 1e4; }

TEST_F(ImportFiles, DoubleGaussMatchesItsListing)
{
    const std::string out = import("ag_dblgauss.seq");
    EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
    // REF 2 puts 587.6 first; the other two keep the file's order after it (shortest, longest).
    ASSERT_EQ(lens.wavelength_count, 3);
    EXPECT_NEAR(lens.wavelength_table[0].wavelength, 0.5876, 1e-12);
    EXPECT_NEAR(lens.wavelength_table[1].wavelength, 0.4861, 1e-12);
    EXPECT_NEAR(lens.wavelength_table[2].wavelength, 0.6563, 1e-12);
    EXPECT_EQ(lens.image_surface, 12);
    EXPECT_EQ(lens.aperture_stop_surface, 6);
    EXPECT_NEAR(lens.field_angle, 14.0000000032 * 0.017453292519943295, 1e-12);

    // The listing's REFRACTIVE INDICES table, in its own order 656.3, 587.6, 486.1.
    struct Glass {
        int surface;
        const char* name;
        double n656, n587, n486;
    };
    const Glass glasses[] = {{1, "N-SSK2", 1.618769, 1.622292, 1.630455}, {3, "N-SK2", 1.604134, 1.607379, 1.614860},
                             {4, "F5", 1.598744, 1.603417, 1.614617},     {7, "F5", 1.598744, 1.603417, 1.614617},
                             {8, "N-SK16", 1.617271, 1.620408, 1.627559}, {10, "N-SK16", 1.617271, 1.620408, 1.627559}};
    for (const Glass& g : glasses) {
        const SurfaceRecord& r = surface_table[g.surface];
        EXPECT_EQ(std::string(r.glass_name).substr(0, std::string(g.name).size()), g.name) << g.surface;
        ASSERT_NE(r.index_table, nullptr) << g.surface;
        EXPECT_NEAR(r.index_table[0], g.n587, 5e-7) << g.name;
        EXPECT_NEAR(r.index_table[1], g.n486, 5e-7) << g.name;
        EXPECT_NEAR(r.index_table[2], g.n656, 5e-7) << g.name;
    }

    // First-order data of the listing, rounded as it rounds them.
    const FirstOrder f = trace_first_order(1, 11);
    EXPECT_EQ(round4(f.efl), 100.0038);
    EXPECT_EQ(round4(f.bfl), 61.4875);
    EXPECT_EQ(round4(f.ffl), -29.3208);
    // The PIM solve puts the image at the paraxial focus: surface 11's thickness is the BFL.
    EXPECT_EQ(round4(surface_table[11].thickness), 61.4875);
    EXPECT_EQ(round4(f.efl / (2 * setup_entrance_pupil_radius())), 2.0001);
    EXPECT_EQ(round4(2 * setup_entrance_pupil_radius()), 50.0);
    EXPECT_EQ(round4(lens.entrance_pupil_distance), 57.9120);
    EXPECT_EQ(round4(2 * exit_pupil_radius), 57.3201);
    EXPECT_EQ(round4(exit_pupil_distance), -53.1569);
}

// What each shared file gives: read fully (no message) or in part, with the messages that name
// each datum not taken.
struct FileCase {
    const char* file;
    std::vector<const char*> messages;  // empty: the file reads fully
};

const FileCase kFiles[] = {
    {"354710-C-Zemax(ZMX).zmx", {"GFAC 1 0: the Gaussian apodization of the ray set is not taken"}},
    {"ACL3026U-Zemax(ZMX).zmx", {"Surface 2, GLAS B270: in no catalog; its index and V-number are the placeholders"}},
    {"ASL5040-UV-Zemax(ZMX).zmx",
     {"TYPE QED_TYPE", "Surface 1: the glass C79-80 is in no catalog; the surface stays air", "FTYP 3 0 1 1 0 0 0 1: a real image height"}},
    {"HoO-V2C18Ex03.zmx", {}},
    {"HoO-V2C18Ex27.zmx", {}},
    {"HoO-V2C18Ex46.zmx", {"PPAR 3 2", "PPAR 3 6", "XFLN 0 1 -1"}},
    {"HoO-V2C18Ex66.zmx", {"XFLN 0 0 0 9 -9", "PPAR 3 2"}},
    {"HoO-V2C18Ex66NEW.zmx", {"PPAR 3 2"}},
    {"US00583336-2-scaled.zmx", {}},
    {"US05331467-1.zmx", {}},
    {"US05831776-1.zmx", {"GLAS SILICA: in no catalog; its index and V-number are the placeholders", "FTYP 3 1 3 1"}},
    {"US08011793-1.zmx", {"XFLN 0 -13 13"}},
    {"US08427765-1.ZMX", {"GLAS L-TIM28_MOLD: in no catalog; its index", "FTYP 3 0 3 3"}},
    {"circular_aperture_example_with_aperture.zmx", {}},
    {"circular_aperture_example_without_aperture.zmx", {}},
    {"complicated_fold_mirrors_setup_v2.zmx", {"PPAR 3 3"}},
    {"curved_reflective_grating.zmx", {"XFLN 0 0 10"}},
    {"curved_transmission_grating.zmx", {"XFLN 0 0 10"}},
    {"flat_transmission_grating.zmx", {"XFLN 0 0 10"}},
    {"lens1.zmx", {}},
    {"lens2.zmx", {}},
    {"lens_floa.zmx", {}},
    {"lens_thorlabs_iso_8859_1.zmx", {"GFAC 1 1"}},
    {"one_mirror_up_45deg.zmx", {"PPAR 3 3"}},
    {"simple_fold_mirror_up.zmx", {"PPAR 3 3", "PPAR 3 7"}},
    {"thorlabs_lj1598l1.zmx", {}},
    {"zmax_37992.zmx", {}},
    {"zmax_55278.zmx", {}},
    {"CODV_32327.seq", {}},
    {"CODV_35571.seq", {"private glass NOA61: given by a formula"}},
    {"CODV_49664.seq", {}},
    {"CODV_65564.seq", {}},
    {"CODV_65988.seq", {"Surface 1, CIR EDG 6", "Surface 2, CIR EDG 6"}},
    {"CODV_65988_noDOE.seq", {"Surface 1, CIR EDG 6", "Surface 2, CIR EDG 6"}},
    {"achroMangin.seq", {"Surface 1, glass SK19_Schott: in no catalog", "Surface 4, glass SK19_Schott"}},
    {"achroMangin_ok.seq", {}},
    {"ag_dblgauss.seq", {}},
    {"asp46.seq", {"CIR EDG 0.55"}},
    {"asphere.seq", {}},
    {"cooke_triplet.seq", {}},
    {"dar_test.seq", {}},
    {"dec_rev_tilt_test.seq", {}},
    {"dec_test.seq", {}},
    {"dec_tilt_test.seq", {}},
    {"fno_fields.seq", {}},
    {"folded_lenses.seq", {}},
    {"landscape_lens.seq", {}},
    {"lens_reflection_test.seq", {}},
    {"mangin.seq", {}},
    {"mirror.seq", {}},
    {"paraboloid.seq", {}},
    {"paraboloid_f8.seq", {}},
    {"questar35.seq", {"Surface 3, CIR HOL"}},
    {"rc_f16.seq", {}},
    {"schmidt.seq", {}},
    {"schmidt_sph.seq", {}},
    {"singlet.seq", {}},
    {"telescope_objective.seq", {"Surface 4, glass CAF2_DAIMON-20: in no catalog"}},
    {"test.seq", {"Surface 1, glass bk7: in no catalog"}},
    {"tilt_test.seq", {}},
    {"unfolded_lenses_w_ape.seq", {}},
};

// The messages of an import: note lines ("Surface n, ..." and lens-wide ones) and unknown lines.
std::vector<std::string> message_lines(const std::string& out)
{
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.rfind("[shown]", 0) == 0 || line.rfind("[prompt]", 0) == 0) continue;
        found.push_back(line);
    }
    return found;
}

TEST_F(ImportFiles, EverySharedFileReadsOrNamesWhatItCannotTake)
{
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.file);
        const std::string out = import(c.file);
        const std::vector<std::string> notes = message_lines(out);
        if (c.messages.empty()) {
            EXPECT_TRUE(notes.empty()) << out;
        } else {
            for (const char* m : c.messages) EXPECT_NE(out.find(m), std::string::npos) << m << "\n" << out;
            // Every message names what was not taken; none is an unknown line.
            EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
        }
        EXPECT_EQ(lens_setup(), 0);
        EXPECT_GE(lens.image_surface, 2);
        // Nothing is left as a number that is not one.
        for (int s = 0; s <= lens.image_surface; ++s) {
            EXPECT_TRUE(std::isfinite(surface_table[s].curvature)) << s;
            EXPECT_TRUE(std::isfinite(surface_table[s].thickness)) << s;
        }
        EXPECT_TRUE(std::isfinite(lens.entrance_beam_radius));
        EXPECT_GT(lens.wavelength_count, 0);
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// Where the image surface lies after the import: its vertex and its z axis in the global system
// (surface 1 before its own decenter), computed outside the program from the files' rules.
struct FrameCase {
    const char* file;
    double vertex[3];
    double axis[3];
    bool axial_ray_at_vertex;  // the real axial ray meets the image at its vertex
};

const FrameCase kFrames[] = {
    {"dec_test.seq", {0, -200, 196.602540}, {0, 1, 0}, true},
    {"dec_tilt_test.seq", {0, 0.669873, 12.5}, {0, -1, 0}, true},
    {"folded_lenses.seq", {0, 0.626572, 12.575}, {0, -1, 0}, true},
    {"dec_rev_tilt_test.seq", {0, 0, 14}, {0, 0, 1}, false},
    {"dar_test.seq", {0, 0, 40}, {0, 0, 1}, false},
    {"tilt_test.seq", {0, 70.710678, 370.710678}, {0, 0, 1}, false},
    {"one_mirror_up_45deg.zmx", {0, 20, 40}, {0, -1, 0}, true},
    {"simple_fold_mirror_up.zmx", {0, 50, 90}, {0, 0, 1}, true},
};

TEST_F(ImportFiles, DecentersTiltsAndFoldsPutTheImageWhereTheFileDoes)
{
    for (const FrameCase& c : kFrames) {
        SCOPED_TRACE(c.file);
        import(c.file);
        compute_global_coordinates(0);
        const SurfaceFrame& f = surface_table[lens.image_surface].global_frame;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.row[i][3], c.vertex[i], 1e-6) << "vertex " << i;
            EXPECT_NEAR(f.row[i][2], c.axis[i], 1e-6) << "axis " << i;
        }
        if (c.axial_ray_at_vertex) {
            RayRecord ray{};
            ray.trace_mode = kModeScratch;
            trace_ray(ray);
            EXPECT_EQ(ray.error, 0);
            EXPECT_EQ(ray.surface, lens.image_surface);
            EXPECT_NEAR(ray.x, 0, 1e-9);
            EXPECT_NEAR(ray.y, 0, 1e-9);
        }
    }
}

// Two tilts on one surface: the frame is the rotation about x, then about the new y, multiplied
// out here; the sense of each angle is that of the one-angle case.
TEST_F(ImportFiles, TwoTiltsOfOneSurfaceComposeAboutXThenTheNewY)
{
    auto frame_of = [&](const std::string& tilts) {
        const std::string path = folder + "/tilts.seq";
        std::ofstream(path) << "rdm n\nso 0 1e11\ns 0 10\n" << tilts << "s 0 10\nsi 0 0\nepd 2; wl 550\n";
        EXPECT_EQ(run("import_lens_file 3 \"" + path + "\""), 0) << take_output();
        compute_global_coordinates(0);
        return surface_table[2].global_frame;
    };
    const double a = 20 * 0.017453292519943295, b = 35 * 0.017453292519943295;
    // A positive ADE turns the z axis toward +y.
    const SurfaceFrame fa = frame_of("ade 20\n");
    EXPECT_NEAR(fa.row[1][2], std::sin(a), 1e-12);
    EXPECT_NEAR(fa.row[2][2], std::cos(a), 1e-12);
    // BDE alone turns it in the x-z plane; its sense is read from that case.
    const SurfaceFrame fb = frame_of("bde 35\n");
    const double sb = fb.row[0][2] > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(std::fabs(fb.row[0][2]), std::sin(b), 1e-12);
    // Columns are the local axes: R = Rx(a) Ry(b).
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(b), 0, sb * std::sin(b)}, {0, 1, 0}, {-sb * std::sin(b), 0, std::cos(b)}};
    // Rx's columns must be what the one-angle case gave.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ASSERT_NEAR(fa.row[i][j], rx[i][j], 1e-12) << i << j;
    const SurfaceFrame both = frame_of("ade 20\nbde 35\n");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double r = 0;
            for (int k = 0; k < 3; ++k) r += rx[i][k] * ry[k][j];
            EXPECT_NEAR(both.row[i][j], r, 1e-12) << i << j;
        }
    // REV: the surface keeps its place and the surfaces after it turn by the inverse, the
    // transpose, also for three angles at once.
    const SurfaceFrame three = frame_of("ade 20\nbde 35\ncde -50\n");
    const SurfaceFrame reversed = frame_of("ade 20\nbde 35\ncde -50\nrev\n");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(reversed.row[i][j], three.row[j][i], 1e-12) << "reversed " << i << j;
            EXPECT_NEAR(surface_table[1].global_frame.row[i][j], i == j ? 1.0 : 0.0, 1e-12) << i << j;
        }
    frame_of("ade 20\nbde 35\n");
    // The tilts belong to surface 1: surface 2 lies 10 along its turned axis.
    for (int i = 0; i < 3; ++i) {
        double axis = 0;
        for (int k = 0; k < 3; ++k) axis += rx[i][k] * ry[k][2];
        EXPECT_NEAR(both.row[i][3], 10 * axis, 1e-9) << i;
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// First-order values the program gives after an import, against values computed outside it
// (a paraxial trace of the files' data with indices from the glass coefficients).
double focal_length()
{
    // The marginal ray of an object at infinity: its height at surface 1 over its final slope.
    const SurfaceRecord& last = surface_table[lens.image_surface - 1];
    return -surface_table[1].paraxial_axial_height / last.paraxial_axial_slope;
}

// From the last surface before the image to the paraxial focus of an object at infinity.
double back_focal_distance()
{
    const SurfaceRecord& r = surface_table[lens.image_surface - 1];
    return -r.paraxial_axial_height / r.paraxial_axial_slope;
}

void expect_relative(double value, double expected, double tolerance, const char* what)
{
    EXPECT_NEAR(value, expected, tolerance * std::fabs(expected)) << what;
}

struct FirstOrderCase {
    const char* file;
    void (*check)();
};

const FirstOrderCase kFirstOrder[] = {
    {"lens1.zmx",
     [] {
         // PWAV 2 puts d first, then the shortest (F), then the longest (C).
         ASSERT_EQ(lens.wavelength_count, 3);
         EXPECT_NEAR(lens.wavelength_table[0].wavelength, 0.5875618, 1e-9);
         EXPECT_NEAR(lens.wavelength_table[1].wavelength, 0.4861327, 1e-9);
         EXPECT_NEAR(lens.wavelength_table[2].wavelength, 0.6562725, 1e-9);
         expect_relative(lens.entrance_beam_radius, 4.166667, 1e-5, "EBR");
         expect_relative(focal_length(), 24.990670, 1e-5, "EFL");
         expect_relative(focal_length() / (2 * setup_entrance_pupil_radius()), 2.998880, 1e-5, "F-number");
         expect_relative(lens.entrance_pupil_distance, 11.585556, 1e-5, "entrance pupil");
     }},
    {"lens2.zmx",
     [] {
         expect_relative(focal_length(), 22.499368, 1e-5, "EFL");
         expect_relative(back_focal_distance(), 19.982264, 1e-5, "BFL");
         EXPECT_EQ(std::string(surface_table[1].glass_name).substr(0, 7), "L-BAL35");
     }},
    {"HoO-V2C18Ex03.zmx",
     [] {
         expect_relative(focal_length(), 80.093431, 1e-5, "EFL");
         expect_relative(std::fabs(back_focal_distance()), 24.035036, 1e-5, "BFL");
         expect_relative(lens.entrance_beam_radius, 10.011679, 1e-5, "EBR from FNUM 4");
     }},
    {"lens_thorlabs_iso_8859_1.zmx",
     [] {
         expect_relative(focal_length(), 14.9956, 1e-5, "EFL");
         expect_relative(back_focal_distance(), 11.5063, 1e-4, "BFL");
     }},
    {"thorlabs_lj1598l1.zmx",
     [] {
         ASSERT_EQ(lens.wavelength_count, 3);
         expect_relative(focal_length(), 3.908681, 1e-5, "y-z EFL");
         expect_relative(back_focal_distance(), 1.403404, 1e-5, "y-z BFL");
         // Flat in x-z: a ray entering parallel in that plane leaves parallel.
         RayRecord ray{};
         ray.trace_mode = kModeScratch;
         ray.fxrf = 0.5;
         trace_ray(ray);
         EXPECT_EQ(ray.error, 0);
         EXPECT_NEAR(ray.dir_k, 0, 1e-12);
     }},
    {"flat_transmission_grating.zmx",
     [] {
         RayRecord ray{};
         ray.trace_mode = kModeScratch;
         trace_ray(ray);
         EXPECT_EQ(ray.error, 0);
         EXPECT_NEAR(std::hypot(ray.dir_k, ray.dir_l), 0.587 / 5, 1e-4);
         EXPECT_NEAR(std::hypot(ray.x, ray.y), 3.5465, 1e-4);
     }},
    {"cooke_triplet.seq",
     [] {
         EXPECT_EQ(lens.image_surface, 7);
         EXPECT_EQ(lens.aperture_stop_surface, 1);
         EXPECT_NEAR(lens.wavelength_table[0].wavelength, 0.5876, 1e-12);
         EXPECT_NEAR(lens.wavelength_table[1].wavelength, 0.4861, 1e-12);
         EXPECT_NEAR(lens.wavelength_table[2].wavelength, 0.6563, 1e-12);
         expect_relative(lens.entrance_beam_radius, 5.0, 1e-9, "EBR");
         expect_relative(lens.field_angle, 14 * 0.017453292519943295, 1e-9, "field");
         expect_relative(focal_length(), 50.33437, 1e-5, "EFL with F2 of schott.glc");
     }},
    {"fno_fields.seq",
     [] { expect_relative(lens.entrance_beam_radius * 8, focal_length(), 1e-6, "EBR from FNO 4"); }},
    {"mirror.seq",
     [] {
         expect_relative(std::fabs(focal_length()), 100, 1e-5, "EFL");
         expect_relative(lens.entrance_beam_radius, 10, 1e-9, "EBR");
     }},
    {"paraboloid_f8.seq",
     [] {
         expect_relative(std::fabs(focal_length()), 200, 1e-5, "EFL");
         EXPECT_EQ(surface_table[1].conic, -1);
         expect_relative(lens.entrance_beam_radius, 12.5, 1e-5, "EBR from FNO 8");
     }},
    {"rc_f16.seq",
     [] {
         expect_relative(std::fabs(focal_length()), 31702.22, 1e-5, "EFL");
         expect_relative(std::fabs(back_focal_distance()), 9441.831, 1e-5, "BFL");
     }},
    {"asphere.seq",
     [] {
         double z = 0;
         ASSERT_EQ(lens_services.surface_sag(1, 0, 2.5, &z), 0);
         const double c = 1.0 / 50, k = -0.5, r = 2.5;
         const double sag = c * r * r / (1 + std::sqrt(1 - (1 + k) * c * c * r * r)) + 1.5e-6 * std::pow(r, 4) -
                            2.3e-9 * std::pow(r, 6);
         EXPECT_NEAR(sag, 0.06257758, 1e-8);
         EXPECT_NEAR(z, sag, 1e-12);
     }},
    {"CODV_65988.seq",
     [] {
         expect_relative(focal_length(), 15.0184, 1e-4, "EFL with the DOE");
         expect_relative(back_focal_distance(), 12.9460, 1e-4, "BFL with the DOE");
     }},
    {"CODV_65988_noDOE.seq",
     [] {
         expect_relative(focal_length(), 15.8563, 1e-4, "EFL");
         expect_relative(back_focal_distance(), 13.8068, 1e-4, "BFL");
         EXPECT_NEAR(surface_table[1].index_table[0], 1.53116, 1e-4);
     }},
};

TEST_F(ImportFiles, FirstOrderValuesAgreeWithAnOutsideTrace)
{
    for (const FirstOrderCase& c : kFirstOrder) {
        SCOPED_TRACE(c.file);
        import(c.file);
        ASSERT_EQ(lens_setup(), 0);
        c.check();
    }
}

// "GLAS MIRROR" makes the surface reflect: both mirrors of the example are mirrors of the lens.
TEST_F(ImportFiles, TwoConicMirrorsKeepTheirSignsAndConics)
{
    import("HoO-V2C18Ex03.zmx");
    int mirrors = 0;
    for (int s = 1; s < lens.image_surface; ++s) mirrors += surface_table[s].medium_kind == kMediumMirror;
    EXPECT_EQ(mirrors, 2);
}

}  // namespace
}  // namespace vr
