// A lens holding many kinds of record is written, read back into a fresh lens and written
// again: the two files are the same byte for byte, the sums agree, and every value of the
// surface records, their attached records and the lens header is the same to 13 decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "optics/files/file_layer.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"
#include "platform/files.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

// Every value of the lens, flattened with a name that says where it came from.
struct Item {
    std::string name;
    double value;
    std::string text;
};
using Snapshot = std::vector<Item>;

void add(Snapshot& s, const std::string& name, double v) { s.push_back({name, v, {}}); }
void add_text(Snapshot& s, const std::string& name, const char* t, std::size_t n)
{
    s.push_back({name, 0.0, std::string(t ? t : "", t ? strnlen(t, n) : 0)});
}

void add_coordinates(Snapshot& s, const std::string& p, const CoordinateRecord* c)
{
    add(s, p, c != nullptr);
    if (!c) return;
    const double v[] = {c->decenter_x, c->decenter_y, c->decenter_z, c->tilt_a, c->tilt_b, c->tilt_c,
                        c->tilt_origin_x, c->tilt_origin_y, c->tilt_origin_z, double(c->decenter_mode),
                        double(c->link_surface), double(c->pickup_sign), double(c->bcr)};
    for (std::size_t i = 0; i < std::size(v); ++i) add(s, p + "." + std::to_string(i), v[i]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) add(s, p + ".rotation" + std::to_string(i) + std::to_string(j), c->rotation[i][j]);
}

void add_surface(Snapshot& s, int n)
{
    const SurfaceRecord& r = surface_table[n];
    const std::string p = "surface " + std::to_string(n) + " ";
    const double v[] = {r.curvature, r.conic, r.curvature_x, r.conic_x, r.curvature_solve_value, r.thickness,
                        r.thickness_solve_value, r.thickness_solve_value2, r.aperture_radius, r.tce,
                        r.paraxial_axial_height, r.paraxial_axial_slope, r.paraxial_chief_height,
                        r.paraxial_chief_slope, r.vertex_z, r.grating_spacing, r.fresnel_curvature,
                        r.fresnel_conic, double(r.diffraction_order), double(r.skip_to_surface),
                        double(r.shape_code), double(r.glass_pickup_surface), double(r.curvature_pickup_surface),
                        double(r.thickness_pickup_surface), double(r.thickness_pickup_surface2),
                        double(r.special_aperture_count), double(r.aperture_pickup_surface), double(r.drawing_pen),
                        double(r.bend), double(r.medium_kind), double(r.curvature_solve_kind), double(r.toric_kind),
                        double(r.thickness_solve_kind), double(r.aperture_kind), double(r.group_kind),
                        double(r.group_position), double(r.aperture_checked), double(r.fresnel),
                        double(r.alternate_intersection), double(r.total_internal_reflection), double(r.rod),
                        double(r.drawing_mode)};
    for (std::size_t i = 0; i < std::size(v); ++i) add(s, p + "field " + std::to_string(i), v[i]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) add(s, p + "frame", r.global_frame.row[i][j]);
    add_text(s, p + "glass", r.glass_name, sizeof r.glass_name);
    add_text(s, p + "group name", r.group_name, sizeof r.group_name);
    add_text(s, p + "note", r.note, 256);
    for (int w = 0; w < lens.wavelength_count; ++w)
        add(s, p + "index " + std::to_string(w), r.index_table ? r.index_table[w] : -1.0);
    add(s, p + "tn5", r.user_transmittance != nullptr);
    if (r.user_transmittance)
        for (int w = 0; w < lens.wavelength_count; ++w) add(s, p + "tn5 value", r.user_transmittance[w]);
    add(s, p + "asphere", r.asphere != nullptr);
    if (const AsphereRecord* a = r.asphere) {
        add(s, p + "asphere kind", a->kind);
        add(s, p + "asphere base", a->base_kind);
        add(s, p + "asphere count", a->count);
        for (int i = 0; i < a->count; ++i) add(s, p + "asphere c" + std::to_string(i), a->coefficients[i]);
    }
    add(s, p + "diffractive", r.diffractive != nullptr);
    if (const DiffractiveRecord* d = r.diffractive) {
        add(s, p + "doe kind", d->kind);
        add(s, p + "doe count", d->count);
        add(s, p + "doe pickup", d->pickup_surface);
        add(s, p + "doe zrt", d->zrt);
        add(s, p + "doe wavelength", d->design_wavelength);
        for (int i = 0; i < d->count; ++i) add(s, p + "doe c" + std::to_string(i), d->coefficients[i]);
    }
    add(s, p + "hologram", r.hologram != nullptr);
    if (const HologramRecord* h = r.hologram) {
        const double hv[] = {double(h->point1_virtual), double(h->point2_virtual), double(h->construction_order),
                             h->construction_wavelength, h->point1_x, h->point1_y, h->point1_z,
                             h->point2_x, h->point2_y, h->point2_z};
        for (double x : hv) add(s, p + "hologram value", x);
    }
    add_coordinates(s, p + "coordinates", r.coordinates);
    add_coordinates(s, p + "return link", r.return_link);
    add_coordinates(s, p + "global link", r.global_link);
    add(s, p + "spline", r.spline != nullptr);
    if (const SplineRecord* q = r.spline) {
        add(s, p + "spline points", q->point_count);
        for (int i = 0; i < q->point_count; ++i) {
            add(s, p + "spline h" + std::to_string(i), q->heights[i]);
            add(s, p + "spline s" + std::to_string(i), q->slopes[i]);
        }
    }
    add(s, p + "perfect lens", r.perfect_lens != nullptr);
    if (r.perfect_lens) {
        add(s, p + "pfl", r.perfect_lens->focal_length);
        add(s, p + "pfm", r.perfect_lens->magnification);
    }
    add(s, p + "boundary", r.boundary != nullptr);
    if (const BoundaryRecord* b = r.boundary) {
        add(s, p + "vertices", b->vertex_count);
        add(s, p + "faces", b->face_count);
        for (int i = 0; i < b->vertex_count; ++i) {
            const BoundaryVertex& x = b->vertices[i];
            for (double c : {x.x, x.y, x.z, double(x.surface_offset)}) add(s, p + "vertex " + std::to_string(i), c);
        }
        for (int i = 0; i < b->face_count; ++i)
            for (int k = 0; k < 4; ++k) add(s, p + "face " + std::to_string(i), b->faces[i].vertex[k]);
    }
    add(s, p + "grin", r.grin != nullptr);
    if (const GrinRecord* g = r.grin) {
        for (double x : {double(g->kind), g->dth, g->gmz, g->goz, g->gwv, double(g->gds_rows), double(g->gds_columns)})
            add(s, p + "grin value", x);
    }
    for (int i = 0; i < r.special_aperture_count && r.special_apertures; ++i) {
        const SpecialApertureEntry& a = r.special_apertures[i];
        const std::string q = p + "aperture " + std::string(1, char('A' + i)) + " ";
        for (int k = 0; k < 9; ++k) add(s, q + std::to_string(k), a.values[k]);
        for (double x : {double(a.pickup_surface), double(a.type), double(a.action), double(a.group)})
            add(s, q + "code", x);
    }
}

Snapshot snapshot()
{
    Snapshot s;
    const LensHeader& h = lens;
    const double v[] = {h.lens_units, h.object_height, h.field_angle, h.image_height, h.temperature, h.pressure,
                        h.entrance_beam_radius, h.na_object, h.paraxial_image_slope, h.na_image, h.f_number,
                        h.entrance_pupil_distance, h.tolerance_wavelength, h.sasd, h.xaba,
                        double(h.image_surface), double(h.aperture_stop_surface), double(h.reference_surface),
                        double(h.callback_level), double(h.fan_rays), double(h.wavelength_count),
                        double(h.global_coordinate_surface), double(h.ray_aiming_mode), double(h.tolerance_angle_unit),
                        double(h.afocal_output_mode), double(h.afocal), double(h.field_kind),
                        double(h.aperture_spec_kind), double(h.wrsp), double(h.opd_wavefront), double(h.aperture_check),
                        double(h.epxy), double(h.cslv), double(h.nolc), double(h.gprt), double(h.grck), double(h.htnu),
                        double(h.zrxr), double(h.txyc), double(h.evza)};
    for (std::size_t i = 0; i < std::size(v); ++i) add(s, "lens field " + std::to_string(i), v[i]);
    add_text(s, "title", h.title, sizeof h.title);
    add_text(s, "designer", h.designer, sizeof h.designer);
    for (int k = 0; k < kNoteLines; ++k) add_text(s, "note line", h.notes[k], sizeof h.notes[k]);
    for (int w = 0; w < h.wavelength_count; ++w) {
        add(s, "wavelength", h.wavelength_table[w].wavelength);
        add(s, "weight", h.wavelength_table[w].weight);
    }
    for (int n = 0; n <= h.image_surface; ++n) add_surface(s, n);
    return s;
}

// The one comparison of two lenses: the same items, each value within 13 decimals of the other
// (relative to values above 1), each text the same.
void expect_same_lens(const Snapshot& a, const Snapshot& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name);
        ASSERT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].text, b[i].text);
        const double scale = std::max(1.0, std::fabs(a[i].value));
        EXPECT_LE(std::fabs(a[i].value - b[i].value), 1e-13 * scale) << a[i].value << " against " << b[i].value;
    }
}

const std::vector<std::string> kLensLines = {
    "len new \"Round \\\"trip\\\" lens\"", "des \"ME\"", "ang 5", "ebr 10", "tem 25 no", "pre 1.2", "uni 25.4", "wv 0.58756 0.48613 0.65627", "ww 1 2 1",
    "sno 1 \"first note\"", "sno 3 \"third note\"", "th 100", "nxt",
    // 1: catalog glass, conic, a general asphere
    "gla n-bk7", "rd 50", "th 5", "cc -0.5", "asp 101 1008", "as0 0.001", "as2 1e-8", "nxt",
    // 2: diffractive surface, given aperture
    "rd -50", "th 10", "ap 12.5", "doe dfr 4", "dor 1", "dwv 0.55", "df1 0.002", "df2 -3e-6", "nxt",
    // 3: hologram, thickness pickup, second catalog glass
    "gla n-sf5", "rd 40", "pk th -2 1.5", "hv1 1", "hv2 0", "hor 1", "hwv 0.633", "hx1 1.0", "hz1 -100",
    "hz2 200", "nxt",
    // 4: curvature solve, decenter and tilt with a bend, surface flags
    "pu -0.2", "th 20", "dt 1", "dcx 0.5", "tla 2.5", "ben", "frn fresnel", "asi alternate", "rod yes", "nxt",
    // 5: spline and lettered apertures
    "spl 3", "sh 1 2.0", "sh 2 4.0", "sh 3 6.0", "ss 0 0.005", "ss 1 0.01", "ss 2 0.02", "th 5", "gla n-bk7",
    "apn 3", "atp a 2", "aac a 1", "ay1 a -3", "ay2 a 3", "ax1 a -4", "ax2 a 4", "atp b 1", "aac b 2",
    "ay2 b 1", "atp c 3", "aac c 2", "avx 1 c -1", "avy 1 c -1", "avx 2 c 1", "avy 2 c -1", "avy 3 c 1",
    "tn5 0.9 0.8 0.7", "nxt",
    // 6: index gradient
    "gdt arg", "dth 0.2", "nz1 1 0.01", "nr1 1 -0.001", "th 8", "nxt",
    // 7: perfect lens with a note
    "pfl 50", "pfm -0.5", "not \"the perfect surface\"", "th 30", "nxt",
    // 8: thickness solve in a model glass; 9: a table glass (both kept in the glass cache)
    "gla mod xg 1.5168 64.17", "py 0", "nxt", "gla tab 1.5 1.51 1.49", "th 3", "nxt", "end 10",
    // conditions off their defaults
    "amo unc", "cslv on", "twl 0.5", "wrsp 0", "raim 2", "ttun 3", "evza on", "opdw off", "apck off",
    "epxy on", "nolc on", "gprt on", "grck on", "htnu on", "zrxr on", "txyc off", "fanr 11", "sasd 0.5",
    "xaba 45", "cbk 2",
};

class LensRoundTrip : public test::ProgramRoad {};

TEST_F(LensRoundTrip, WrittenReadAndWrittenAgainIsTheSameLens)
{
    run_all(kLensLines);
    if (HasFatalFailure()) return;
    const std::string a = folder + "/a.len", b = folder + "/b.len";
    const Snapshot before = snapshot();
    const LensFileSums sums_before = count_lens_file_sums();
    ASSERT_EQ(save_lens_to(a.c_str()), 0);
    take_output();

    // A fresh lens first, so nothing of the first one can survive outside the file.
    ASSERT_EQ(run("len new"), 0);
    ASSERT_EQ(run("end 2"), 0);
    ASSERT_EQ(open_lens_from(a.c_str()), 0);
    const std::string out = take_output();
    EXPECT_EQ(out.find("Error at line"), std::string::npos) << out;
    EXPECT_EQ(out.find("[prompt]"), std::string::npos) << out;

    expect_same_lens(before, snapshot());
    const LensFileSums sums_after = count_lens_file_sums();
    EXPECT_EQ(sums_before.len, sums_after.len);
    EXPECT_EQ(sums_before.opc, sums_after.opc);
    ASSERT_EQ(save_lens_to(b.c_str()), 0);
    const auto fa = pf::read_file(a), fb = pf::read_file(b);
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ(*fa, *fb);

    // The header carries the sums of the body, and the lines of each kind are there.
    char header[64];
    std::snprintf(header, sizeof header, "// VORN 6.00 %5u %5u %5u\r\n", sums_before.len, sums_before.ope, sums_before.opc);
    EXPECT_EQ(fa->substr(0, std::strlen(header)), header);
    for (const char* line : {"\r\nASP 101  1008\r\n", "\r\nDOE DFR  4\r\n", "\r\nPK TH   -2 1.5\r\n", "\r\nHV1  1\r\n",
                             "\r\nPU   -0.2\r\n", "\r\nBEN\r\n", "\r\nFRN FRESNEL\r\n", "\r\nSS0 0.005\r\n",
                             "\r\nAVY3 C 1.0\r\n", "\r\nGDT ARG\r\n", "\r\nPFL   50.0\r\n", "\r\nAMO UNC\r\n",
                             "\r\nCSLV On\r\n", "\r\nTWL 0.5\r\n", "\r\nWRSP Inf\r\n", "\r\nRAIM Rrr\r\n",
                             "\r\nTTUN Sec\r\n", "\r\nEVZA Rnv\r\n", "\r\nUNI 25.4\r\n", "\r\nSNO3 \"third note\"\r\n",
                             "\r\nTN5 0.9 0.8 0.7 \r\n", "\r\nGLA MOD XG 1.5168 ", "\r\nGLA TAB 1.5 1.51 1.49 \r\n"}) {
        EXPECT_NE(fa->find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace vr
