// Asphere, diffractive and gradient-index data typed as the lens-file lines that carry them:
// what lands in the surface's optional record, what is echoed, and what is refused.
#include <cmath>
#include <cstring>

#include "framework/command/preferences.h"
#include "framework/command/conditions.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_setup.h"
#include "tests/lens/command_road.h"

namespace vr {
namespace {

using SpecialCommands = CommandRoad;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A record of a kind that only a lens file or a pickup makes (TRX, BIC, CNX): a record of
// count coefficients relabelled.
void relabel_asphere(int surface, int kind, int count)
{
    // An ISR record of order n holds n - 2 coefficients, for powers 3 to n, so asking for order
    // count + 2 gives exactly count: 8 coefficients come from order 10. Only the label changes
    // afterwards; the storage stays as made.
    ASSERT_EQ(set_asphere_kind(surface, kAsphereISR, count + 2), 0);
    ASSERT_EQ(surface_table[surface].asphere->count, count);
    surface_table[surface].asphere->kind = std::uint8_t(kind);
}

TEST_F(SpecialCommands, AsphereKindLinesMakeTheirRecords)
{
    // The number typed is an order, and each kind turns it into a count in its own way: ISR 10
    // gives 10 - 2 = 8, CNR 5 gives 5 - 1 = 4, and ZSR 6 gives 6 + 1 = 7. ISR 2 is below the first
    // power, 3, and still gets eight coefficients, while the echo repeats the 2 as typed.
    struct Case {
        const char* line;
        int kind, count;
        const char* echo;
    } cases[] = {
        {"asp asr 8", kAsphereASR, 5, "ASP ASR 8"},
        {"asp isr 10", kAsphereISR, 8, "ASP ISR 10"},
        {"asp isr 2", kAsphereISR, 8, "ASP ISR 2"},
        {"asp cnr 5", kAsphereCNR, 4, "ASP CNR 5"},
        {"asp zsr 6", kAsphereZSR, 7, "ASP ZSR 6"},
        {"asp ara 0", kAsphereARA, 11, "ASP ARA 0"},
        {"asp 101 3010", kAsphereGeneral, 8, " 3010"},
        {"asp 5 10", kAsphereStandard, 6, " 10"},  // any other kind is the standard asphere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts without a record, because a kind line on an existing record reshapes
        // it. The pointer is cleared as well, since the command looks at it next.
        free_memory(surface_table[1].asphere);
        surface_table[1].asphere = nullptr;
        const std::vector<std::string> out = run(c.line);
        ASSERT_NE(surface_table[1].asphere, nullptr) << shown_text();
        EXPECT_EQ(surface_table[1].asphere->kind, c.kind);
        EXPECT_EQ(surface_table[1].asphere->count, c.count);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.echo);
        EXPECT_TRUE(road::messages.empty()) << shown_text();
    }
    // An order above 20 of the Zernike kind is limited to 21 coefficients, with a notice.
    run("asp zsr 25");
    EXPECT_EQ(surface_table[1].asphere->count, 21);
    EXPECT_TRUE(contains(shown_text(), "limited to 20")) << shown_text();
    // The conic polynomial carries the whole shape: the base curvature and conic go.
    surface_table[2].curvature = 0.02;
    surface_table[2].conic = -1.0;
    // The commands act on the current surface, so the check moves to surface 2. CNR of order 0
    // leaves one coefficient.
    lens.current_surface = 2;
    run("asp cnr 0");
    EXPECT_EQ(surface_table[2].asphere->count, 1);
    EXPECT_EQ(surface_table[2].curvature, 0.0);
    EXPECT_EQ(surface_table[2].conic, 0.0);
}

TEST_F(SpecialCommands, AsphereReshapeKeepsTheLeadingCoefficients)
{
    run("asp isr 10");
    // Order 10 has eight entries. Numbering them from 1 makes a kept value distinguishable from a
    // zero fill.
    for (int i = 0; i < 8; ++i) surface_table[1].asphere->coefficients[i] = i + 1;
    run("asp isr 6");
    ASSERT_EQ(surface_table[1].asphere->count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(surface_table[1].asphere->coefficients[i], i + 1);
    // Growing back to eight entries keeps the four that survived the cut. The fifth was dropped at
    // order 6 and comes back as 0, not as its old value 5.
    run("asp isr 10");
    ASSERT_EQ(surface_table[1].asphere->count, 8);
    EXPECT_EQ(surface_table[1].asphere->coefficients[3], 4);
    EXPECT_EQ(surface_table[1].asphere->coefficients[4], 0);
    // Another kind starts afresh.
    run("asp zsr 7");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(surface_table[1].asphere->coefficients[i], 0);
}

TEST_F(SpecialCommands, CoefficientByPowerFollowsEachKindsLayout)
{
    // For each kind: the coefficient count, then powers with the entry they set (or -1 when
    // refused), and the limits the refusal names.
    struct Case {
        int kind, count, power, entry;
        const char* refusal;
    } cases[] = {
        {kAsphereISR, 8, 3, 0, nullptr},
        {kAsphereISR, 8, 10, 7, nullptr},
        {kAsphereISR, 8, 11, -1, "from 3 to 10"},
        {kAsphereISR, 8, 2, -1, "from 3 to 10"},
        {kAsphereGeneral, 8, 4, 1, nullptr},
        {kAsphereTRX, 8, 4, 1, nullptr},
        {kAsphereTRX, 8, 10, 7, nullptr},
        {kAsphereTRX, 8, 5, -1, "even and lie from 4 to 10"},
        {kAsphereBIC, 8, 4, 2, nullptr},
        {kAsphereBIC, 8, 6, 6, nullptr},
        {kAsphereBIC, 8, 8, -1, "even and lie from 4 to 6"},
        {kAsphereCNR, 4, 3, 1, nullptr},
        {kAsphereCNR, 4, 5, 3, nullptr},
        {kAsphereCNR, 4, 6, -1, "from 3 to 5"},
        {kAsphereCNX, 11, 4, 5, nullptr},
        {kAsphereCNX, 11, 6, 9, nullptr},
        {kAsphereCNX, 11, 8, -1, "even and lie from 4 to 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " power " << c.power);
        free_memory(surface_table[1].asphere);
        surface_table[1].asphere = nullptr;
        // Kinds that set_asphere_kind makes directly are made that way; the others go through the
        // relabelling helper. CNR needs order count + 1, because its entry 0 lies before power 3.
        if (c.kind == kAsphereGeneral)
            ASSERT_EQ(set_asphere_kind(1, kAsphereGeneral, 3010), 0);
        else if (c.kind == kAsphereCNR)
            ASSERT_EQ(set_asphere_kind(1, kAsphereCNR, c.count + 1), 0);
        else
            relabel_asphere(1, c.kind, c.count);
        ASSERT_EQ(surface_table[1].asphere->count, c.count);
        const std::vector<std::string> out = run("asa" + std::to_string(c.power) + " 0.125");
        const AsphereRecord& a = *surface_table[1].asphere;
        // Compares the whole record, so a value written to a wrong entry is caught too. For a
        // refused power the entry is -1, which matches no index, and every coefficient must still
        // be 0.
        for (int e = 0; e < a.count; ++e) EXPECT_EQ(a.coefficients[e], e == c.entry ? 0.125 : 0.0) << e;
        if (c.refusal) {
            EXPECT_TRUE(contains(shown_text(), c.refusal)) << shown_text();
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(out.size(), 1u) << shown_text();
            // The power, aligned in two columns, then the value.
            const std::string label = "ASA" + std::to_string(c.power) + (c.power < 10 ? "  " : " ");
            // rfind with position 0 can match only at the start, so this is a test for a prefix.
            // The number is then read from just behind it and compared with a tolerance, as the
            // echo prints it as text.
            EXPECT_EQ(out[0].rfind(label, 0), 0u) << out[0];
            EXPECT_NEAR(std::atof(out[0].c_str() + label.size()), 0.125, 1e-12) << out[0];
        }
    }
    // The kinds whose coefficients follow no power of r refuse the row.
    relabel_asphere(1, kAsphereZSR, 7);
    run("asa3 1");
    EXPECT_TRUE(contains(shown_text(), "Surface 1 has no asphere of a kind")) << shown_text();
}

TEST_F(SpecialCommands, CoefficientByIndexAndItsRefusals)
{
    // Order 6 gives seven coefficients. The number in the command is the entry itself, counted
    // from 0, so as6 reaches the last one and as7 is refused without an echo.
    run("asp zsr 6");
    std::vector<std::string> out = run("as3 0.25");
    EXPECT_EQ(surface_table[1].asphere->coefficients[3], 0.25);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("AS3 ", 0), 0u) << out[0];
    run("as6 -1.5");
    EXPECT_EQ(surface_table[1].asphere->coefficients[6], -1.5);
    out = run("as7 2");
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(contains(shown_text(), "from 0 to 6")) << shown_text();
    // The kinds counted by powers refuse indexes.
    run("asp isr 8");
    run("as1 2");
    EXPECT_TRUE(contains(shown_text(), "Surface 1 has no asphere")) << shown_text();
    // Entry 1 must stay 0: a refusal that came after the write would show here.
    EXPECT_EQ(surface_table[1].asphere->coefficients[1], 0.0);
    // While the curvature is picked up the pickup brings the coefficients: all entered ones go.
    run("asp zsr 6");
    surface_table[1].asphere->coefficients[2] = 7;
    // A nonzero pickup surface marks the curvature as picked up. Both the 7 put in directly and
    // the 0.25 typed next must be gone afterwards.
    surface_table[1].curvature_pickup_surface = 2;
    run("as3 0.25");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(surface_table[1].asphere->coefficients[i], 0.0) << i;
}

TEST_F(SpecialCommands, CnsAndRemovingTheAsphere)
{
    run("asp cnr 4");
    // CNS sets entry 0 of the conic polynomial, the one the power rows cannot reach. ISR has no
    // such term, so the same line is refused below.
    std::vector<std::string> out = run("cns 0.75");
    EXPECT_EQ(surface_table[1].asphere->coefficients[0], 0.75);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("CNS ", 0), 0u) << out[0];
    run("asp isr 8");
    run("cns 1");
    EXPECT_TRUE(contains(shown_text(), "Surface 1 has no asphere")) << shown_text();

    // A biconic takes its x curvature and toric kind with it.
    relabel_asphere(1, kAsphereBIC, 8);
    surface_table[1].curvature_x = 0.01;
    surface_table[1].conic_x = -1;
    surface_table[1].toric_kind = 1;
    out = run("asp_off");
    EXPECT_EQ(surface_table[1].asphere, nullptr);
    EXPECT_EQ(surface_table[1].curvature_x, 0.0);
    EXPECT_EQ(surface_table[1].conic_x, 0.0);
    EXPECT_EQ(surface_table[1].toric_kind, 0);
    EXPECT_EQ(out, std::vector<std::string>{"ASP_OFF"});
    // Without a record only the echo.
    EXPECT_EQ(run("asp_off"), std::vector<std::string>{"ASP_OFF"});
}

TEST_F(SpecialCommands, AnAsphereOnASplineSurfaceAsksFirst)
{
    // The smallest spline for this test: two points, with each of the four arrays allocated on its
    // own through alloc_array. The surface holds the only pointer to it once this returns.
    auto give_spline = [] {
        SplineRecord* sp = static_cast<SplineRecord*>(alloc_array(1, sizeof(SplineRecord)));
        *sp = SplineRecord{};
        sp->point_count = 2;
        sp->heights = static_cast<double*>(alloc_array(2, sizeof(double)));
        sp->slopes = static_cast<double*>(alloc_array(2, sizeof(double)));
        sp->knot_curvatures = static_cast<double*>(alloc_array(2, sizeof(double)));
        sp->knot_sags = static_cast<double*>(alloc_array(2, sizeof(double)));
        surface_table[1].spline = sp;
    };
    give_spline();
    // The answer to the question box decides. With kCancelled the spline stays and no asphere is
    // made; with 0 the spline is removed before the asphere takes its place.
    road::box_answer = kCancelled;
    run("asp zsr 6");
    EXPECT_NE(surface_table[1].spline, nullptr);
    EXPECT_EQ(surface_table[1].asphere, nullptr);
    EXPECT_TRUE(contains(shown_text(), "Surface 1 has spline data")) << shown_text();
    road::box_answer = 0;
    run("asp zsr 6");
    EXPECT_EQ(surface_table[1].spline, nullptr);
    ASSERT_NE(surface_table[1].asphere, nullptr);
    EXPECT_EQ(surface_table[1].asphere->count, 7);
}

TEST_F(SpecialCommands, DiffractiveKindsCoefficientsAndFlags)
{
    std::vector<std::string> out = run("doe dfr 6");
    ASSERT_NE(surface_table[1].diffractive, nullptr) << shown_text();
    EXPECT_EQ(surface_table[1].diffractive->kind, 0);
    // DFR order 6 gives 6 / 2 + 1 = 4 coefficients, numbered 0 to 3, so df4 below is the first
    // number refused. A new record also sets the diffraction order to 1 and takes its design
    // wavelength from the first wavelength of the lens.
    EXPECT_EQ(surface_table[1].diffractive->count, 4);
    EXPECT_EQ(surface_table[1].diffraction_order, 1);
    EXPECT_EQ(surface_table[1].diffractive->design_wavelength, lens.wavelength_table[0].wavelength);
    EXPECT_EQ(out, std::vector<std::string>{"DOE DFR 6"});

    out = run("df2 0.005");
    EXPECT_EQ(surface_table[1].diffractive->coefficients[2], 0.005);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("DF2  ", 0), 0u) << out[0];
    run("df4 1");
    EXPECT_TRUE(contains(shown_text(), "from 0 to 3")) << shown_text();
    // The record is of kind 0, so commands of the Zernike family must refuse it even though a
    // diffractive record exists.
    run("zr1 1");
    EXPECT_TRUE(contains(shown_text(), "no Zernike diffractive record")) << shown_text();
    run("zrt on");
    EXPECT_TRUE(contains(shown_text(), "no Zernike diffractive record")) << shown_text();
    out = run("dwv 0.55");
    EXPECT_EQ(surface_table[1].diffractive->design_wavelength, 0.55);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("DWV ", 0), 0u);

    // The plain kind line refuses the Zernike kinds and the other way round, changing nothing.
    run("doe 4 6");
    EXPECT_TRUE(contains(shown_text(), "does not belong to this command")) << shown_text();
    EXPECT_EQ(surface_table[1].diffractive->kind, 0);
    run("zoe 0 6");
    EXPECT_EQ(surface_table[1].diffractive->kind, 0);

    // The family's own command may replace a record of the other family without removing it first.
    // Order 8 gives nine coefficients, so zr8 is the last one.
    out = run("zoe zrr 8");
    EXPECT_EQ(surface_table[1].diffractive->kind, 4);
    EXPECT_EQ(surface_table[1].diffractive->count, 9);
    EXPECT_EQ(out, std::vector<std::string>{"ZOE ZRR 8"});
    run("zr8 0.5");
    EXPECT_EQ(surface_table[1].diffractive->coefficients[8], 0.5);
    run("df1 1");
    EXPECT_TRUE(contains(shown_text(), "no DOE record")) << shown_text();
    EXPECT_EQ(run("zrt on"), std::vector<std::string>{"ZRT On"});
    EXPECT_EQ(surface_table[1].diffractive->zrt, 1);
    // Without an argument the flag, which is on at this point, goes off.
    EXPECT_EQ(run("zrt"), std::vector<std::string>{"ZRT Off"});
    EXPECT_EQ(surface_table[1].diffractive->zrt, 0);

    EXPECT_EQ(run("zoe_off"), std::vector<std::string>{"ZOE_OFF"});
    EXPECT_EQ(surface_table[1].diffractive, nullptr);
    // The order and the mark are surface fields outside the record, so they must be cleared along
    // with it; otherwise the surface would still read as diffracting.
    EXPECT_EQ(surface_table[1].diffraction_order, 0);
    EXPECT_EQ(surface_table[1].diffractive_mark, 0);
    run("dwv 0.6");
    EXPECT_TRUE(contains(shown_text(), "Surface 1 has no diffractive record")) << shown_text();

    // The object surface takes none of it.
    lens.current_surface = 0;
    EXPECT_TRUE(run("doe dfr 6").empty());
    EXPECT_EQ(surface_table[0].diffractive, nullptr);
    EXPECT_TRUE(contains(shown_text(), "object surface")) << shown_text();
}

TEST_F(SpecialCommands, GradientKindsAndTheirStorage)
{
    // A kind stores its coefficients either in a grid with one row per term and one column per
    // wavelength, or in a flat array. In each case here either rows or count is 0, and the
    // matching pointer must be null.
    struct Case {
        const char* line;
        int kind, rows, count;
        const char* echo;
    } cases[] = {
        {"gdt arg", 1, 8, 0, "GDT ARG"},  {"gdt wod", 2, 1, 0, "GDT WOD"},
        {"gdt aeg", 3, 8, 0, "GDT AEG"},  {"gdt sph", 4, 4, 0, "GDT SPH"},
        {"gdt mxf", 5, 1, 0, "GDT MXF"},  {"gdt usr", 7, 8, 0, "GDT USR"},
        {"gdt sel", 10, 4, 0, "GDT SEL"}, {"gdt grd", 11, 0, 28, "GDT GRD"},
        {"gdt ugr 7", 12, 0, 7, "GDT UGR 7"}, {"gdt grm", 13, 0, 12, "GDT GRM"},
        {"gdt 0", 1, 8, 0, "GDT ARG"},   // a kind that does not exist is the radial one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The record of the previous case is left in place on purpose: going from "gdt sel" to
        // "gdt grd" must also drop the grid, which the pointer checks below confirm.
        const std::vector<std::string> out = run(c.line);
        const GrinRecord* g = surface_table[1].grin;
        ASSERT_NE(g, nullptr) << shown_text();
        EXPECT_EQ(g->kind, c.kind);
        EXPECT_EQ(grin_grid_rows(g->kind), c.rows);
        EXPECT_EQ(g->coefficient_grid != nullptr, c.rows > 0);
        EXPECT_EQ(g->coefficient_count, c.count);
        EXPECT_EQ(g->coefficient_array != nullptr, c.count > 0);
        EXPECT_EQ(g->dth, 0.1);
        EXPECT_EQ(g->anamorphic_x, 1.0);
        // Only kinds 11 and 13 start with a reference wavelength. The || binds tighter than the
        // ?:, so both kinds get 0.58756.
        EXPECT_EQ(g->gwv, c.kind == 11 || c.kind == 13 ? 0.58756 : 0.0);
        EXPECT_EQ(out, std::vector<std::string>{c.echo});
    }
    // Without its count the user gradient asks for it.
    road::answers = {"5"};
    run("gdt ugr");
    EXPECT_EQ(surface_table[1].grin->coefficient_count, 5);
    EXPECT_EQ(road::prompts.size(), 1u);
    EXPECT_EQ(run("gdt_off"), std::vector<std::string>{"GDT_OFF"});
    EXPECT_EQ(surface_table[1].grin, nullptr);
}

TEST_F(SpecialCommands, GradientCoefficientRows)
{
    run("gdt arg");
    GrinRecord* g = surface_table[1].grin;
    // The digit in the name picks the row and wv the column, both counted from 1: "nr1 wv2" is
    // [0][1]. The NZ rows follow the four NR rows, so "nz2 wv3" is row 4 + 2 - 1 = 5, column 2.
    std::vector<std::string> out = run("nr1 wv2 0.01");
    EXPECT_EQ(g->coefficient_grid[0][1], 0.01);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("NR1 WV2 ", 0), 0u) << out[0];
    run("nr1 -0.02");  // one value: wavelength 1
    EXPECT_EQ(g->coefficient_grid[0][0], -0.02);
    run("nr4 wv6 3");
    EXPECT_EQ(g->coefficient_grid[3][5], 3.0);
    run("nz2 wv3 0.5");
    EXPECT_EQ(g->coefficient_grid[5][2], 0.5);
    // A wavelength beyond the table is refused before anything is touched.
    out = run("nr1 wv7 1");
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(contains(shown_text(), "Wavelength number 7 is out of range")) << shown_text();
    // The sign is dropped: DTH is stored as a magnitude.
    run("dth -0.25");
    EXPECT_EQ(g->dth, 0.25);

    // Rows of another kind are refused with the kind, leaving the record as it is.
    run("gdt wod");
    // Read the pointer again after a kind line, since the record may have been replaced. Kind 2
    // has a single row, so nr1 would fit, while nr2 and the NZ rows do not; it has no use for GWV
    // either.
    g = surface_table[1].grin;
    out = run("nz1 wv1 1");
    EXPECT_TRUE(contains(shown_text(), "gradient of kind 2")) << shown_text();
    EXPECT_TRUE(out.empty());
    run("nr2 wv1 1");
    EXPECT_TRUE(contains(shown_text(), "gradient of kind 2")) << shown_text();
    run("gwv 0.6");
    EXPECT_EQ(g->gwv, 0.0);

    run("gdt grd");
    g = surface_table[1].grin;
    // A value of 0 means the default here, so 0.58756 is stored and not 0.
    run("gwv 0");
    EXPECT_EQ(g->gwv, 0.58756);
    // GRA, GRB, GRC and GRD take four entries each from entry 0, and GNZ starts at entry 17. So
    // gra2 is entry 1, grb1 entry 4, grd4 12 + 4 - 1 = 15 and gnz3 17 + 3 - 1 = 19.
    run("gra2 0.5");
    run("grd4 1.5");
    run("gnz3 2");
    EXPECT_EQ(g->coefficient_array[1], 0.5);
    EXPECT_EQ(g->coefficient_array[15], 1.5);
    EXPECT_EQ(g->coefficient_array[19], 2.0);
    out = run("grb1 0.25");
    EXPECT_EQ(g->coefficient_array[4], 0.25);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("GRB1 ", 0), 0u) << out[0];
    // Term numbers outside the array are refused.
    run("gra5 1");
    EXPECT_TRUE(contains(shown_text(), "kind 11")) << shown_text();
    run("gnz12 1");
    EXPECT_TRUE(contains(shown_text(), "kind 11")) << shown_text();
    // Everything except the four entries written above must still be 0, which rules out a refused
    // line having landed somewhere else.
    for (int e = 0; e < 28; ++e) {
        const bool set = e == 1 || e == 4 || e == 15 || e == 19;
        if (!set) {
            EXPECT_EQ(g->coefficient_array[e], 0.0) << e;
        }
    }

    run("gdt grm");
    g = surface_table[1].grin;
    // The same command reaches another entry in this kind: GNZ3 is entry 3 here and entry 19 in
    // kind 11.
    run("gnz3 2");
    EXPECT_EQ(g->coefficient_array[3], 2.0);
    run("ska1 1");  // no table before GDS
    EXPECT_TRUE(contains(shown_text(), "kind 13")) << shown_text();
    EXPECT_EQ(run("gds 3 5"), std::vector<std::string>{"GDS 3 5"});
    ASSERT_NE(g->coefficient_grid, nullptr);
    EXPECT_EQ(g->gds_rows, 3);
    EXPECT_EQ(g->gds_columns, 5);
    // SKA, SKB and SKC use grid rows 0 to 2, and SLA follows in row 3, so "gds 3 5" has to provide
    // more rows than its first number. With these sizes term 3 of SKC and term 5 of SLA are
    // accepted, while term 4 of SKA is refused.
    run("sla5 0.5");
    EXPECT_EQ(g->coefficient_grid[3][4], 0.5);
    run("skc3 0.25");
    EXPECT_EQ(g->coefficient_grid[2][2], 0.25);
    // The earlier ska1 was refused with the same words; without clearing, that old message could
    // satisfy the check below.
    road::messages.clear();
    run("ska4 1");
    EXPECT_TRUE(contains(shown_text(), "kind 13")) << shown_text();
}

TEST_F(SpecialCommands, ACoefficientWithoutARecordAsksForTheKind)
{
    // The reply names the kind. The command then makes that record and goes on to store its own
    // value, so the line need not be typed again.
    road::answers = {"sel"};
    run("nr2 wv1 0.5");
    ASSERT_NE(surface_table[1].grin, nullptr);
    EXPECT_EQ(surface_table[1].grin->kind, 10);
    EXPECT_EQ(surface_table[1].grin->coefficient_grid[1][0], 0.5);
    EXPECT_EQ(road::prompts.size(), 1u);
    // On the object surface nothing is asked and nothing made.
    lens.current_surface = 0;
    // Forget the prompt recorded above, so that an empty list proves that nothing was asked this
    // time.
    road::prompts.clear();
    run("nr1 wv1 0.5");
    EXPECT_TRUE(road::prompts.empty());
    EXPECT_EQ(surface_table[0].grin, nullptr);
    EXPECT_TRUE(contains(shown_text(), "object surface")) << shown_text();
}

TEST_F(SpecialCommands, SheetModeIsQuietAndRunsLensSetup)
{
    surface_table[1].curvature = 0.02;
    surface_table[1].thickness = 5;
    // Sets the shape code of the plain surface as a baseline. Later checks compare against it to
    // tell whether lens setup has run again since the asphere changed.
    ASSERT_EQ(lens_setup(), 0);
    const int plain_shape = surface_table[1].shape_code;
    // The quiet bit stands for sheet mode: the command gives no echo and runs lens setup itself.
    // Text output must be enabled again once the command has returned.
    flag_set(kBitQuiet);
    const std::vector<std::string> out = run("asp isr 8");
    flag_clear(kBitQuiet);
    EXPECT_TRUE(out.empty());
    ASSERT_NE(surface_table[1].asphere, nullptr);
    EXPECT_NE(surface_table[1].shape_code, plain_shape);  // lens setup saw the asphere
    EXPECT_TRUE(text_output_enabled());
    // Outside the sheet lens setup is left to whoever runs the command.
    run("asp_off");
    // The asphere is gone, but the shape code still is the one computed with it, because nothing
    // has run lens setup since.
    EXPECT_NE(surface_table[1].shape_code, plain_shape);
}

TEST_F(SpecialCommands, RefusedLinesLeaveTheLensAsItWas)
{
    // Order 8 gives six coefficients, for powers 3 to 8. One record of each family is made, so the
    // lines below are refused for their content and not for lack of a record.
    run("asp isr 8");
    run("doe dfr 4");
    run("gdt arg");
    // A nonzero marker, so that a record cleared or made anew by a refused line is noticed as well
    // as one written to.
    surface_table[1].asphere->coefficients[2] = 0.5;
    // Each line breaks one rule. Power 11 lies beyond 8, asa4 has no value, and as0 and cns do not
    // fit ISR. The three DFR coefficients end at df2, the zr0 and zrt lines need a Zernike kind,
    // wavelengths 0 and 99 do not exist, and gra1, ska1 and gds belong to other gradient kinds
    // than ARG.
    const char* bad[] = {"asa11 1", "asa4", "as0 1", "cns 2",  "df3 1",      "zr0 1", "zrt on",
                         "doe 7 2", "nr1 wv0 1", "nr1 wv99 1", "gra1 1", "ska1 1", "gds 3 5"};
    for (const char* line : bad) run(line);
    EXPECT_EQ(surface_table[1].asphere->count, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(surface_table[1].asphere->coefficients[i], i == 2 ? 0.5 : 0.0) << i;
    EXPECT_EQ(surface_table[1].diffractive->count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(surface_table[1].diffractive->coefficients[i], 0.0);
    for (int r = 0; r < 8; ++r)
        for (int w = 0; w < max_wavelengths; ++w) EXPECT_EQ(surface_table[1].grin->coefficient_grid[r][w], 0.0);
    // Lens setup must still accept the lens with all three records in place.
    EXPECT_EQ(lens_setup(), 0);
}

}  // namespace
}  // namespace vr
