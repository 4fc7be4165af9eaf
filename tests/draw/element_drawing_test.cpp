// Element drawings: which surfaces start an element, the element geometry against values worked
// out from the lens, the defaults by diameter class, the lens-file lines written and read back
// into a fresh lens, refused lines, the element list and its command, and the drawing's display
// list decoded into moves, draws, markers and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/player.h"
#include "optics/draw/element_drawing.h"
#include "optics/draw/lens_drawing.h"
#include "optics/files/lens_file_commands.h"
#include "optics/lens/lens_data.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/raster.h"
#include "tests/evaluate_plots/display_items.h"
#include "tests/files/program_road.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

using test::DisplayItem;

// 14 Nov 2023 at noon UTC: the same day in every time zone within eleven hours.
std::int64_t fixed_clock() { return 1699963200; }

// A singlet in air, entered up to its first surface (the element lines act on the surface being
// entered) and then finished.
const std::vector<std::string> kSingletHead = {"len new", "wv 0.58756 0.48613 0.65627", "ebr 2", "nxt", "rd 50",
                                               "th 5", "ap 10", "gla tab 1.52 1.53 1.51"};
const std::vector<std::string> kSingletTail = {"nxt", "rd -50", "ap 10", "th 45", "nxt", "end 3"};
std::vector<std::string> singlet(const std::vector<std::string>& first_surface_lines = {})
{
    std::vector<std::string> out = kSingletHead;
    out.insert(out.end(), first_surface_lines.begin(), first_surface_lines.end());
    out.insert(out.end(), kSingletTail.begin(), kSingletTail.end());
    return out;
}
const std::vector<std::string> kSinglet = singlet();

class ElementLens : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        revert_copies_used = {-1504, -1505, -1506};
        element_drawing_clock = fixed_clock;
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
    }
    void TearDown() override
    {
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        element_drawing_clock = pf::calendar_seconds;
        element_drawing_allocations_left = -1;
        SheetSteps::TearDown();
    }
    // Opens surface s's drawing data as the element sheet would, without drawing.
    ElementDrawing& open_data(int s)
    {
        SurfaceRecord& r = surface_table[s];
        EXPECT_EQ(alloc_element_drawing(r), 0);
        compute_element_geometry(r, s);
        element_default_tolerances(*r.element_drawing);
        element_surface = s;
        return *r.element_drawing;
    }
    // The element sheet opened and closed normally: the close draws the element.
    std::vector<DisplayItem> drawn(int s)
    {
        open(("element_drawing " + std::to_string(s)).c_str());
        close_normally();
        return test::display_items(*gfx.ctx);
    }
    static std::vector<std::string> texts(const std::vector<DisplayItem>& items)
    {
        std::vector<std::string> out;
        for (const DisplayItem& d : items)
            if (d.kind == DisplayItem::Text) out.push_back(d.text);
        return out;
    }
    static bool has_text(const std::vector<DisplayItem>& items, const std::string& t)
    {
        for (const std::string& s : texts(items))
            if (s == t) return true;
        return false;
    }
    static bool has_text_part(const std::vector<DisplayItem>& items, const std::string& t)
    {
        for (const std::string& s : texts(items))
            if (s.find(t) != std::string::npos) return true;
        return false;
    }
    // Marker records: symbol and size (x10) of each marker drawn.
    static std::vector<std::pair<int, int>> markers()
    {
        std::vector<std::pair<int, int>> out;
        const GraphicsContext& c = *gfx.ctx;
        for (std::size_t w = 0; w < std::size_t(c.dl_end);) {
            const int len = record_length(c.dl.data() + w, std::size_t(c.dl_end) - w);
            if (len <= 0) break;
            if ((c.dl[w] >> 11) == kOpMarkers)
                for (int i = 0; i < (c.dl[w] & 0x7FF); ++i) out.push_back({c.dl[w + 1] >> 8, c.dl[w + 1] & 0xFF});
            w += std::size_t(len);
        }
        return out;
    }
    void save_png(const std::string& name)
    {
        play_display_list(&gfx.ctx->surface_dc, kPlayAll);
        pf::save_png(*graphics_surface(gfx.current), std::string(VORN_BUILD_ROOT) + "/" + name);
    }
};

// ---- Which surfaces start an element -------------------------------------------------------

TEST_F(ElementLens, FirstSurfacesOfElements)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        void (*change)();  // a record change typed lines cannot make
        std::vector<int> starts;  // is_element_first_surface for surfaces 0 .. image
    };
    const Case cases[] = {
        {"singlet", kSinglet, nullptr, {0, 1, 0, 0}},
        {"cemented doublet",
         {"len new", "ebr 2", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -30", "th 2", "ap 10",
          "gla tab 1.7 1.7 1.7", "nxt", "rd -80", "ap 10", "th 40", "nxt", "end 4"},
         nullptr,
         {0, 1, 1, 0, 0}},
        {"mirror in air", {"len new", "ebr 2", "nxt", "rd -100", "gla reflect", "ap 10", "th -50", "nxt", "end 2"},
         nullptr, {0, 1, 0}},
        {"glass in front of a mirror: the glass starts the element, the mirror does not",
         {"len new", "ebr 2", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -100", "gla reflect",
          "ap 10", "th -5", "nxt", "th -40", "nxt", "end 4"},
         nullptr,
         {0, 1, 0, 0, 0}},
        {"grating on the first surface",
         {"len new", "ebr 2", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "gsp 0.001", "gor 1", "nxt",
          "rd -50", "ap 10", "th 45", "nxt", "end 3"},
         nullptr,
         {0, 0, 0, 0}},
        {"non-sequential group", kSinglet,
         [] {
             surface_table[1].group_kind = kGroupNonSequential;
             surface_table[1].group_position = 1;
         },
         {0, 0, 0, 0}},
        {"decentred second surface", kSinglet,
         [] {
             static CoordinateRecord c{};
             surface_table[2].coordinates = &c;
         },
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run_all(c.lines);
        if (HasFatalFailure()) return;
        if (c.change) c.change();
        ASSERT_EQ(lens.image_surface + 1, int(c.starts.size()));
        for (int s = 0; s <= lens.image_surface; ++s) EXPECT_EQ(is_element_first_surface(s), c.starts[std::size_t(s)]) << s;
        surface_table[2].coordinates = nullptr;
    }
}

// ---- Element geometry ----------------------------------------------------------------------

TEST_F(ElementLens, GeometryOfASingletInInches)
{
    // Radii 2 and -2 in, 0.2 in thick, apertures 0.4 in, and a clear rectangle of 0.3 x 0.4 in
    // on the second surface, which is wider than its aperture radius.
    run_all({"len new", "wv 0.58756 0.48613 0.65627", "uni 25.4", "ebr 0.1", "nxt", "rd 2", "th 0.2", "ap 0.4", "gla tab 1.52 1.53 1.51",
             "rdt 0.001", "nxt", "rd -2", "ap 0.4", "apn 1", "atp a 2", "aac a 4", "ay1 a -0.3", "ay2 a 0.3",
             "ax1 a -0.4", "ax2 a 0.4", "th 4", "nxt", "end 3"});
    if (HasFatalFailure()) return;
    const ElementDrawing& d = open_data(1);
    const ElementGeometry& g = element_geometry;
    const double in = 25.4;
    EXPECT_NEAR(g.thickness, 0.2 * in, 1e-9);
    EXPECT_NEAR(g.left.radius, 2 * in, 1e-9);
    EXPECT_NEAR(g.right.radius, -2 * in, 1e-9);
    EXPECT_NEAR(g.left.radius_tol, 0.001 * in, 1e-12);
    EXPECT_EQ(g.right.radius_tol, 0.0);
    EXPECT_NEAR(g.left.full_diameter, 0.8 * in, 1e-9);
    EXPECT_NEAR(g.left.clear_diameter, 0.8 * in, 1e-9);
    // The rectangle's corner lies sqrt(0.3^2 + 0.4^2) = 0.5 in from the axis.
    EXPECT_NEAR(max_special_aperture_radius(surface_table[2]), 0.5 * in, 1e-9);
    EXPECT_NEAR(g.right.full_diameter, 1.0 * in, 1e-9);
    EXPECT_NEAR(g.right.clear_diameter, 1.0 * in, 1e-9);
    EXPECT_NEAR(d.diameter, 1.0 * in, 1e-9);
    // 20.32 mm on the left is class 1 (over 10 mm, up to 30 mm): the default tolerances of
    // that class; the drawing's 25.4 mm also class 1.
    EXPECT_EQ(g.left.power_fringes, 10);
    EXPECT_EQ(g.left.irregularity_fringes, 2);
    EXPECT_EQ(g.left.centring_tol, 20);
    EXPECT_EQ(g.thickness_tol, 0.2);
    EXPECT_EQ(d.diameter_plus, 0.5);
    EXPECT_EQ(g.left.side_kind, kSidePlain);
    EXPECT_EQ(g.right.side_kind, kSidePlain);
    // The material numbers from the indices typed: (1.52 - 1) / (1.53 - 1.51) = 26.
    EXPECT_NEAR(g.refractive_index, 1.52, 1e-12);
    EXPECT_NEAR(g.abbe_number, 26, 1e-9);
    EXPECT_EQ(g.abbe_tol, 0.8);
    EXPECT_EQ(g.index_tol, 0.001);
    EXPECT_NEAR(g.index_wavelength, 587.6, 1e-9);
}

TEST_F(ElementLens, MaterialOfACatalogGlass)
{
    // N-BK7 is found in the schott catalog (slot 8 of the lookup, the first that holds it).
    run_all({"len new", "wv 0.58756 0.48613 0.65627", "ebr 2", "nxt", "rd 50", "th 5", "ap 10", "gla n-bk7", "nxt",
             "rd -50", "ap 10", "th 45", "nxt", "end 3"});
    if (HasFatalFailure()) return;
    open_data(1);
    EXPECT_EQ(element_geometry.material, "schott N-BK7");
    // The Abbe number from the indices the lens holds for the three wavelengths.
    const double* n = surface_table[1].index_table;
    EXPECT_NEAR(element_geometry.abbe_number, std::round((n[0] - 1) / (n[1] - n[2]) * 100) / 100, 1e-9);
    EXPECT_NEAR(element_geometry.abbe_number, 64.17, 0.01);
}

TEST_F(ElementLens, SideKindsOfACementedDoubletAndAReversedElement)
{
    run_all({"len new", "ebr 2", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -30", "th 2",
             "ap 10", "gla tab 1.7 1.7 1.7", "nxt", "rd -80", "ap 10", "th 40", "nxt", "end 4"});
    if (HasFatalFailure()) return;
    struct Case {
        int first;
        int left_kind, right_kind;
        double thickness, left_radius, right_radius;
    };
    for (const Case& c : {Case{1, kSidePlain, kSideCemented, 5, 50, -30}, Case{2, kSideCemented, kSidePlain, 2, -30, -80}}) {
        open_data(c.first);
        const ElementGeometry& g = element_geometry;
        EXPECT_EQ(g.left.surface, c.first);
        EXPECT_EQ(g.left.side_kind, c.left_kind) << c.first;
        EXPECT_EQ(g.right.side_kind, c.right_kind) << c.first;
        EXPECT_NEAR(g.thickness, c.thickness, 1e-12);
        EXPECT_NEAR(g.left.radius, c.left_radius, 1e-9);
        EXPECT_NEAR(g.right.radius, c.right_radius, 1e-9);
        // With one index per colour the Abbe number has no dispersion to divide by.
        EXPECT_EQ(g.abbe_number, 0.0);
    }
    // A negative thickness: the first surface is described by the right side.
    ASSERT_EQ(run("th 1 -5"), 0) << take_output();
    open_data(1);
    EXPECT_TRUE(element_geometry.reversed);
    EXPECT_EQ(element_geometry.right.surface, 1);
    EXPECT_EQ(element_geometry.left.surface, 2);
    EXPECT_NEAR(element_geometry.thickness, 5, 1e-12);
}

TEST_F(ElementLens, MirrorsAreDrawnAsPlates)
{
    struct Case {
        const char* radius;
        double thickness;  // expected
    };
    // Concave toward the light (positive radius): 1.75 x the sag at half the clear diameter,
    // 1.75 (100 - sqrt(100^2 - 10^2)); otherwise a tenth of the full diameter.
    for (const Case& c : {Case{"100", 1.75 * (100 - std::sqrt(100.0 * 100 - 100))}, Case{"-100", 2.0}}) {
        SCOPED_TRACE(c.radius);
        run_all({"len new", "ebr 2", "nxt", std::string("rd ") + c.radius, "gla reflect", "ap 10", "th -50", "nxt", "end 2"});
        if (HasFatalFailure()) return;
        open_data(1);
        const ElementGeometry& g = element_geometry;
        EXPECT_TRUE(g.mirror);
        EXPECT_EQ(g.left.side_kind, kSideReflective);
        EXPECT_EQ(g.right.side_kind, kSidePlain);
        EXPECT_EQ(g.right.radius, 0.0);
        EXPECT_EQ(g.right.surface, 1);
        EXPECT_EQ(g.right.full_diameter, g.left.full_diameter);
        EXPECT_NEAR(g.thickness, c.thickness, 1e-9);
        free_element_drawings(1);
    }
}

TEST_F(ElementLens, NewDrawingsTakeTheDefaultsOfTheirDiameterClass)
{
    struct Case {
        const char* aperture;
        double tol, bubble;
        int bubbles, stress, inhomogeneity, striae;
        double chamfer_min, chamfer_max, imperfection;
        int imperfections;
    };
    const Case cases[] = {
        {"5", 0.2, 0.16, 3, 20, 1, 1, 0.1, 0.3, 0.16, 3},   // 10 mm: class 0
        {"12", 0.5, 0.25, 5, 20, 1, 1, 0.2, 0.4, 0.25, 5},  // 24 mm: class 1
        {"40", 1.0, 0.4, 5, 0, 0, 0, 0.3, 0.7, 0.4, 5},     // 80 mm: class 2
        {"60", 1.5, 0.63, 5, 0, 0, 0, 0.5, 1.5, 0.63, 5},   // 120 mm: class 3, nothing specified
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aperture);
        const std::string ap = std::string("ap ") + c.aperture;
        run_all({"len new", "ebr 2", "nxt", "rd 500", "th 5", ap, "gla tab 1.5 1.5 1.5", "nxt", "rd -500", ap,
                 "th 45", "nxt", "end 3"});
        if (HasFatalFailure()) return;
        const ElementDrawing& d = open_data(1);
        EXPECT_EQ(d.diameter, 2 * std::stod(c.aperture));
        EXPECT_EQ(d.diameter_plus, c.tol);
        EXPECT_EQ(d.diameter_minus, c.tol);
        EXPECT_EQ(d.bubble_size, c.bubble);
        EXPECT_EQ(d.bubble_count, c.bubbles);
        EXPECT_EQ(d.stress_birefringence, c.stress);
        EXPECT_EQ(d.inhomogeneity_class, c.inhomogeneity);
        EXPECT_EQ(d.striae_class, c.striae);
        for (const ElementSurfaceSpec* s : {d.left_spec, d.right_spec}) {
            EXPECT_EQ(s->chamfer_min, c.chamfer_min);
            EXPECT_EQ(s->chamfer_max, c.chamfer_max);
            EXPECT_EQ(s->imperfection_size, c.imperfection);
            EXPECT_EQ(s->imperfection_count, c.imperfections);
        }
        EXPECT_STREQ(d.drawing_date, "14 Nov 2023");
        free_element_drawings(1);
    }
}

// ---- Lens-file lines -----------------------------------------------------------------------

void expect_same_drawing(const ElementDrawing& a, const ElementDrawing& b)
{
    EXPECT_EQ(a.diameter, b.diameter);
    EXPECT_EQ(a.diameter_plus, b.diameter_plus);
    EXPECT_EQ(a.diameter_minus, b.diameter_minus);
    EXPECT_EQ(a.bubble_size, b.bubble_size);
    EXPECT_EQ(a.bubble_count, b.bubble_count);
    EXPECT_EQ(a.stress_birefringence, b.stress_birefringence);
    EXPECT_EQ(a.rim_texture_value_1, b.rim_texture_value_1);
    EXPECT_EQ(a.rim_texture_value_2, b.rim_texture_value_2);
    EXPECT_EQ(a.inhomogeneity_class, b.inhomogeneity_class);
    EXPECT_EQ(a.striae_class, b.striae_class);
    EXPECT_EQ(a.rim_texture_class, b.rim_texture_class);
    EXPECT_EQ(a.datum_axis, b.datum_axis);
    EXPECT_STREQ(a.title, b.title);
    EXPECT_STREQ(a.part_number, b.part_number);
    EXPECT_STREQ(a.drawing_date, b.drawing_date);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const ElementSurfaceSpec& p = side ? *a.right_spec : *a.left_spec;
        const ElementSurfaceSpec& q = side ? *b.right_spec : *b.left_spec;
        const double pr[] = {p.chamfer_min, p.chamfer_max, p.imperfection_size, p.coating_blemish_size,
                             p.long_scratch_size, p.edge_chip_size, p.symmetric_irregularity, p.rms_total,
                             p.rms_irregularity, p.rms_asymmetric};
        const double qr[] = {q.chamfer_min, q.chamfer_max, q.imperfection_size, q.coating_blemish_size,
                             q.long_scratch_size, q.edge_chip_size, q.symmetric_irregularity, q.rms_total,
                             q.rms_irregularity, q.rms_asymmetric};
        for (std::size_t i = 0; i < std::size(pr); ++i) EXPECT_EQ(pr[i], qr[i]) << i;
        const int pi[] = {p.imperfection_count, p.coating_blemish_count, p.long_scratch_count, p.texture_value_1,
                          p.texture_value_2, p.polish_grade, p.texture_class};
        const int qi[] = {q.imperfection_count, q.coating_blemish_count, q.long_scratch_count, q.texture_value_1,
                          q.texture_value_2, q.polish_grade, q.texture_class};
        for (std::size_t i = 0; i < std::size(pi); ++i) EXPECT_EQ(pi[i], qi[i]) << i;
        EXPECT_STREQ(p.surface_note, q.surface_note);
        EXPECT_STREQ(p.laser_damage_text, q.laser_damage_text);
    }
}

TEST_F(ElementLens, LinesWrittenReadBackIntoAFreshLens)
{
    // A title of exactly 35 characters holding both escaped characters, a longer part number
    // (cut to 15), notes with quotes and backslashes.
    const std::string title35 = "Lens \\\"A\\\" of C:\\\\x, plano side upward";
    run_all(singlet({"elmdf1 0.1 0.2 0.3 0.04 0.05 0.06", "elmdf2 1 2 3 4 5 6 51 2 3", "elmdf3 \"note \\\"d\\\"\" \"10 J/cm2\"",
             "elmttl \"" + title35 + "\" \"PN-1234567890-XYZ\" \"01 Jan 2024\" 3",
             "elmmed 20 0.2 0.16 3 20 4 5 1 2 3 0.1", "elmsf1 1 0.5 0.1 0.25 4 0", "elmsf2 2 0.4 0.5 0.01 0.02 0.03",
             "elmsf3 1 0.063 0.025 2 3 52 1 4 8", "elmsf4 2 \"back \\\\ side\" \"\\\"laser\\\"\""}));
    if (HasFatalFailure()) return;
    const ElementDrawing* d = surface_table[1].element_drawing;
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->title, "Lens \"A\" of C:\\x, plano side upward");
    EXPECT_EQ(std::strlen(d->title), 35u);
    EXPECT_STREQ(d->part_number, "PN-1234567890-X");
    // The form flag 0: nominal 0.5 with half range 0.1.
    EXPECT_NEAR(d->left_spec->chamfer_min, 0.4, 1e-15);
    EXPECT_NEAR(d->left_spec->chamfer_max, 0.6, 1e-15);
    EXPECT_EQ(d->left_spec->polish_grade, '4');
    EXPECT_EQ(d->diameter_minus, 0.1);
    const ElementDrawing before_copy = *d;
    ElementSurfaceSpec left = *d->left_spec, right = *d->right_spec;
    ElementDrawing before = before_copy;
    before.left_spec = &left, before.right_spec = &right;
    const ElementDrawingDefaults defaults = element_drawing_defaults;

    const std::string file = folder + "/element.len";
    ASSERT_EQ(save_lens_to(file.c_str()), 0);
    const auto text = pf::read_file(file);
    ASSERT_TRUE(text);
    for (const char* line : {"\r\nELMDF1 0.1 0.2 0.3 0.04 0.05 0.06\r\n", "\r\nELMDF2 1 2 3 4 5 6 51 2 3\r\n",
                             "\r\nELMDF3 \"note \\\"d\\\"\" \"10 J/cm2\"\r\n",
                             "\r\nELMMED 20.0 0.2 0.16 3 20 4 5 1 2 3 0.1\r\n", "\r\nELMSF1 1 0.4 0.6 0.25 4 1\r\n",
                             "\r\nELMSF4 2 \"back \\\\ side\" \"\\\"laser\\\"\"\r\n"})
        EXPECT_NE(text->find(line), std::string::npos) << line << "\n" << *text;
    EXPECT_NE(text->find("\r\nELMTTL \"" + title35 + "\" \"PN-1234567890-X\" \"01 Jan 2024\" 3\r\n"), std::string::npos)
        << *text;

    ASSERT_EQ(run("len new"), 0);
    ASSERT_EQ(run("end 2"), 0);
    EXPECT_EQ(element_drawing_defaults.defaults_given, 0);
    ASSERT_EQ(open_lens_from(file.c_str()), 0);
    const std::string out = take_output();
    EXPECT_EQ(out.find("Error at line"), std::string::npos) << out;
    ASSERT_NE(surface_table[1].element_drawing, nullptr);
    expect_same_drawing(*surface_table[1].element_drawing, before);
    const ElementDrawingDefaults& e = element_drawing_defaults;
    EXPECT_EQ(e.defaults_given, 1);
    EXPECT_EQ(std::memcmp(&e, &defaults, sizeof e), 0);

    // Equal tolerances give a line of ten values, which reads back as equal tolerances.
    lens.current_surface = 1;
    ASSERT_EQ(run("elmmed 20 0.3 0.16 3 20 4 5 1 2 3"), 0) << take_output();
    EXPECT_EQ(surface_table[1].element_drawing->diameter_minus, 0.3);
    ASSERT_EQ(save_lens_to(file.c_str()), 0);
    const auto again = pf::read_file(file);
    ASSERT_TRUE(again);
    EXPECT_NE(again->find("\r\nELMMED 20.0 0.3 0.16 3 20 4 5 1 2 3\r\n"), std::string::npos) << *again;
    // A new lens clears the defaults: no ELMDF lines any more.
    ASSERT_EQ(run("len new"), 0);
    ASSERT_EQ(run("end 2"), 0);
    ASSERT_EQ(save_lens_to(file.c_str()), 0);
    const auto fresh = pf::read_file(file);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->find("ELMDF"), std::string::npos);
}

TEST_F(ElementLens, ChamferFormFlag)
{
    run_all(kSingletHead);
    struct Case {
        const char* line;
        double min, max;
    };
    for (const Case& c : {Case{"elmsf1 1 2.0 0.5 0.1 3 0", 1.5, 2.5}, Case{"elmsf1 1 2.0 0.5 0.1 3 1", 2.0, 0.5},
                          Case{"elmsf1 1 2.0 0.5 0.1 3", 2.0, 0.5}, Case{"elmsf1 1 2.0 0 0.1 3 0", 2.0, 0}}) {
        ASSERT_EQ(run(c.line), 0) << take_output();
        EXPECT_EQ(surface_table[1].element_drawing->left_spec->chamfer_min, c.min) << c.line;
        EXPECT_EQ(surface_table[1].element_drawing->left_spec->chamfer_max, c.max) << c.line;
    }
}

TEST_F(ElementLens, RefusedLinesNameTheFieldAndChangeNothing)
{
    run_all(kSingletHead);
    run_all({"elmmed 20 0.2 0.16 3 20 0 0 1 1 0"});
    if (HasFatalFailure()) return;
    const ElementDrawing kept = *surface_table[1].element_drawing;
    const ElementSurfaceSpec kept_left = *kept.left_spec;
    struct Case {
        std::string line;
        const char* message;
    };
    const Case cases[] = {
        {"elmmed 20 -0.2 0.16 3 20 0 0 1 1 0", "ELMMED value 2 may not be negative"},
        {"elmmed 20 0.2 0.16 -3 20 0 0 1 1 0", "ELMMED value 4 may not be negative"},
        {"elmmed 20 0.2 0.16 3 20 0 0 1 1 6", "ELMMED value 10 must lie between 0 and 5"},
        {"elmsf1 1 0.2 0.4 -0.1 3 1", "ELMSF1 value 4 may not be negative"},
        {"elmsf3 1 0 0 0 0 0 9 0 0", "ELMSF3 value 7 must lie between 0 and 5"},
        {"elmttl \"a\" \"b\" \"c\" 4", "ELMTTL value 4 must lie between 0 and 3"},
        {"elmttl \"tab\tin the title\" \"\" \"\" 0", "ELMTTL value 1: the text may not hold control characters"},
        {"elmdf1 0 0 -1 0 0 0", "ELMDF1 value 3 may not be negative"},
    };
    for (const Case& c : cases) {
        take_output();
        EXPECT_NE(run(c.line), 0) << c.line;
        EXPECT_NE(take_output().find(c.message), std::string::npos) << c.line;
    }
    const ElementDrawing& now = *surface_table[1].element_drawing;
    EXPECT_EQ(now.diameter_plus, kept.diameter_plus);
    EXPECT_EQ(now.bubble_count, kept.bubble_count);
    EXPECT_EQ(now.datum_axis, kept.datum_axis);
    EXPECT_STREQ(now.title, kept.title);
    EXPECT_EQ(now.left_spec->imperfection_size, kept_left.imperfection_size);
    EXPECT_EQ(element_drawing_defaults.defaults_given, 0);
    // A negative eleventh value means equal tolerances; a side other than 1 or 2 does nothing.
    EXPECT_EQ(run("elmmed 20 0.4 0.16 3 20 0 0 1 1 0 -1"), 0);
    EXPECT_EQ(now.diameter_minus, 0.4);
    EXPECT_EQ(run("elmsf1 3 5 5 5 5 1"), 0);
    EXPECT_EQ(now.right_spec->chamfer_min, kept.right_spec->chamfer_min);
    // A refused first line leaves no drawing behind on a surface that had none.
    ASSERT_EQ(run("nxt"), 0);
    EXPECT_NE(run("elmmed -1"), 0);
    EXPECT_EQ(surface_table[2].element_drawing, nullptr);
}

TEST_F(ElementLens, OutOfMemoryLeavesNothingAllocated)
{
    run_all(kSingletHead);
    if (HasFatalFailure()) return;
    // The record or either surface specification can fail; a line on the surface then fails
    // with the surface's memory message and the surface keeps no drawing.
    for (int left : {0, 1, 2}) {
        element_drawing_allocations_left = left;
        take_output();
        EXPECT_NE(run("elmmed 20 0.2 0.16 3 20 0 0 1 1 0"), 0) << left;
        EXPECT_NE(take_output().find("Surface 1: not enough memory"), std::string::npos) << left;
        EXPECT_EQ(surface_table[1].element_drawing, nullptr) << left;
    }
    element_drawing_allocations_left = -1;
    EXPECT_EQ(run("elmmed 20 0.2 0.16 3 20 0 0 1 1 0"), 0);
    EXPECT_NE(surface_table[1].element_drawing, nullptr);
}

// ---- The element list and the commands -----------------------------------------------------

TEST_F(ElementLens, ElementListAndItsCommand)
{
    run_all({"len new", "ebr 2", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -30", "th 2",
             "ap 10", "gla tab 1.7 1.7 1.7", "nxt", "rd -80", "ap 10", "th 40", "nxt", "end 4"});
    if (HasFatalFailure()) return;
    ASSERT_EQ(element_list_menu(), 0);
    ASSERT_EQ(current_list_count, 2);
    EXPECT_STREQ(current_list[0].name, "1");
    EXPECT_STREQ(current_list[1].value, "2");
    // Surface 3 has air behind it and 4 is the image: both refused, and nothing is drawn.
    for (const char* line : {"element_drawing 3", "element_drawing 4", "element_drawing 0", "element_drawing 99"}) {
        take_output();
        EXPECT_NE(run(line), 0) << line;
        EXPECT_NE(take_output().find("No surface of the lens starts an element"), std::string::npos) << line;
    }
    EXPECT_EQ(surface_table[3].element_drawing, nullptr);
    open("element_drawing 2");
    EXPECT_NE(surface_table[2].element_drawing, nullptr);
    EXPECT_EQ(element_surface, 2);
    close_normally();
    // The reset asks first (the test answers OK) and frees every drawing.
    open("element_drawing 1");
    close_normally();
    ASSERT_EQ(run("reset_element_drawings"), 0);
    EXPECT_NE(take_output().find("[asked] Delete the element drawings"), std::string::npos);
    EXPECT_EQ(surface_table[1].element_drawing, nullptr);
    EXPECT_EQ(surface_table[2].element_drawing, nullptr);
    // A lens without an element has no list.
    run_all({"len new", "ebr 2", "nxt", "th 10", "nxt", "end 2"});
    EXPECT_EQ(element_list_menu(), kMsgNoElementSurface);
}

// ---- The drawing ---------------------------------------------------------------------------

TEST_F(ElementLens, BiconvexDrawingOfASmallElement)
{
    // 10 mm across (class 0), 4 mm thick: no break lines.
    run_all({"len new", "wv 0.58756 0.48613 0.65627", "ebr 2", "nxt", "rd 20", "th 4", "ap 5", "gla tab 1.52 1.53 1.51", "nxt", "rd -20", "ap 5",
             "th 20", "nxt", "end 3"});
    if (HasFatalFailure()) return;
    // A page of the drawing's shape, upright.
    ASSERT_EQ(open_graphics_window(1, 0, 0, 420, 588), 0);
    const std::vector<DisplayItem> items = drawn(1);
    if (std::getenv("VORN_DUMP")) for (const std::string& t : texts(items)) std::printf("[%s]\n", t.c_str());
    // The material column: " 1/ 3x0.16" and the classes of 2/; the surfaces' chamfers and 5/.
    for (const char* t : {" 1/ 3x0.16", " 0/ 20", " 2/ 1;1", " Chamfer 0.1 - 0.3", " 5/ 3x0.16", " R  20.0 CX",
                          " 4/ 30'", " 3/ 5(1)", " n d 1.52@t0.001", " v d 26@t0.8%", "Left Surface:",
                          "Right Surface:", "Material Specification:", "Ind. acc. ISO 10110", "@p 10", "@t0.2"})
        EXPECT_TRUE(has_text(items, t)) << t;
    // Four section marks at each of the two heights: the span is 4 mm plus the sags, more than r/2.
    const auto m = markers();
    ASSERT_EQ(m.size(), 8u);
    for (const auto& k : m) EXPECT_EQ(k.first, 19);
    // q = 2 / 5 = 0.4: section marks of size 1.7 and the centre glyph M.
    EXPECT_EQ(m[0].second, 17);
    EXPECT_TRUE(has_text(items, "@M"));
    save_png("element_biconvex.png");
}

TEST_F(ElementLens, ThickElementsAreShortenedWithBreakLines)
{
    // 30 mm thick on 10 mm: more than 2.4 r.
    run_all({"len new", "wv 0.58756 0.48613 0.65627", "ebr 2", "nxt", "rd 20", "th 30", "ap 5", "gla tab 1.52 1.53 1.51", "nxt", "rd -20", "ap 5",
             "th 20", "nxt", "end 3"});
    if (HasFatalFailure()) return;
    const std::vector<DisplayItem> items = drawn(1);
    EXPECT_TRUE(has_text(items, "@O"));
    for (const DisplayItem& d : items) {
        if (d.text == "@O") {
            EXPECT_EQ(d.size, 57);
        }
    }
    // Section marks in both halves, size 2.13.
    const auto m = markers();
    ASSERT_FALSE(m.empty());
    for (const auto& k : m) EXPECT_EQ(k.second, 21);
    // Two break lines: each runs along the rim at -r, then up through its 31 points, then back
    // along the rim at +r; a surface curve climbs from its first point on.
    int breaks = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != DisplayItem::Move) continue;
        std::size_t e = i + 1;
        while (e < items.size() && items[e].kind == DisplayItem::Draw) ++e;
        if (e - i == 34 && items[i].y == items[i + 1].y && items[e - 1].y == items[e - 2].y) ++breaks;
    }
    EXPECT_EQ(breaks, 2);
    EXPECT_TRUE(has_text(items, "30"));
}

TEST_F(ElementLens, MirrorDrawingHasNoMaterialColumn)
{
    run_all({"len new", "ebr 2", "nxt", "rd -100", "gla reflect", "ap 10", "th -50", "nxt", "end 2"});
    if (HasFatalFailure()) return;
    ASSERT_EQ(open_graphics_window(1, 0, 0, 420, 588), 0);
    const std::vector<DisplayItem> items = drawn(1);
    EXPECT_FALSE(has_text(items, "Material Specification:"));
    EXPECT_FALSE(has_text(items, "Right Surface:"));
    EXPECT_TRUE(has_text(items, "Left Surface:"));
    EXPECT_TRUE(has_text(items, "    Reflective"));
    EXPECT_FALSE(has_text_part(items, " 1/ "));
    EXPECT_TRUE(markers().empty());
    EXPECT_FALSE(has_text(items, "@H"));
    save_png("element_mirror.png");
}

TEST_F(ElementLens, SurfaceNotesAndWrappedImperfections)
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> shown, absent;
    };
    const Case cases[] = {
        {{"cc -0.5"}, {"Conic Surface", "CC -0.5"}, {"Symmetric"}},
        // Kinds 11 and 12 have a heading but no coefficient lines.
        {{"asp ara 4", "as0 0.001"}, {"Symmetric Asphere", " (all orders)"}, {"Conic Surface"}},
        {{"asp asr 8", "as2 0.0001"}, {"Symmetric", " General Asphere", "AS2  0.0001"}, {}},
        // Four imperfection items: two on a line, the line ends with ";" before the third. The
        // lines made the drawing before the element had a diameter: class-0 imperfections.
        {{"elmsf3 1 0.063 0.025 1 2 0 0 0 0", "elmsf2 1 0.4 0 0 0 0"},
         {" 5/ 3x0.16;  C 2x0.025;", "    L 1x0.063;  E 0.4"},
         {"Conic Surface"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        run_all(singlet(c.lines));
        if (HasFatalFailure()) return;
        const std::vector<DisplayItem> items = drawn(1);
        for (const std::string& t : c.shown) EXPECT_TRUE(has_text(items, t)) << t;
        for (const std::string& t : c.absent) EXPECT_FALSE(has_text(items, t)) << t;
        EXPECT_FALSE(has_text_part(items, "AS0"));
    }
}

TEST_F(ElementLens, TitleBlockTextsAndCommas)
{
    run_all(singlet({"elmttl \"%s%n title\" \"P-1\" \"\" 0", "elmmed 25 0.2 0.16 3 20 0 0 1 1 0 0.1"}));
    if (HasFatalFailure()) return;
    set_pref_string(55, "Optics Works");
    set_pref_string(56, "%s%n street");
    set_pref_string(57, "");
    set_pref_flag(62, 1);
    // The lines made the drawing: only the geometry is computed, as for an existing drawing.
    element_surface = 1;
    compute_element_geometry(surface_table[1], 1);
    ASSERT_EQ(draw_element_drawing(), 0) << take_output();
    const std::vector<DisplayItem> items = test::display_items(*gfx.ctx);
    if (std::getenv("VORN_DUMP")) for (const std::string& t : texts(items)) std::printf("[%s]\n", t.c_str());
    EXPECT_TRUE(has_text(items, "%s%n title"));
    EXPECT_TRUE(has_text(items, "P-1"));
    EXPECT_TRUE(has_text(items, "Optics Works"));
    EXPECT_TRUE(has_text(items, "%s%n street"));
    // Without a drawing date the note on the standard is left out.
    EXPECT_FALSE(has_text(items, "Ind. acc. ISO 10110"));
    // Different tolerances: a plus and a minus text; 12.5 with a comma.
    EXPECT_TRUE(has_text(items, "@p 25"));
    EXPECT_TRUE(has_text(items, "+0,2"));
    EXPECT_TRUE(has_text(items, "-0,1"));
    EXPECT_STREQ(format_drawing_number(12.5), "12,5");
    EXPECT_STREQ(format_drawing_number(10.0), "10");
    EXPECT_STREQ(format_drawing_number_comma(10.0), "10,0");
    set_pref_flag(62, 0);
    EXPECT_STREQ(format_drawing_number(12.5), "12.5");
    EXPECT_STREQ(format_drawing_signed_number(12.5), " 12.5");
    EXPECT_STREQ(format_drawing_signed_number(-12.5), "-12.5");
}

TEST_F(ElementLens, ElementWithoutDiameterIsRefusedAndNothingDrawn)
{
    run_all(kSinglet);
    if (HasFatalFailure()) return;
    ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
    const int before = gfx.ctx->dl_end;
    surface_table[1].aperture_radius = 0;
    surface_table[2].aperture_radius = 0;
    take_output();
    open("element_drawing 1");
    close_normally();
    ASSERT_NE(surface_table[1].element_drawing, nullptr);
    EXPECT_EQ(surface_table[1].element_drawing->diameter, 0.0);
    EXPECT_NE(take_output().find("the element has no diameter"), std::string::npos);
    EXPECT_EQ(gfx.ctx->dl_end, before);
}

}  // namespace
}  // namespace vr
