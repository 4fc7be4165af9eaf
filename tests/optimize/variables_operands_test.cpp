// Variables and operands as the user types them: the listings (with each operand's share of the
// error function, groups and hidden names), vary-all on a folded lens, the damping weights and
// increments of a range, the lines of a lens file read back into fresh tables, the refusals,
// and the renumbering when surfaces come and go.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/optimize/opt_file_lines.h"
#include "optics/optimize/opt_listings.h"
#include "optics/optimize/optimizer_commands.h"
#include "optics/optimize/vary_all.h"
#include "tests/command/typed_lines.h"
#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

class Typed : public OptimizerLens {
protected:
    TypedLines typed;

    void SetUp() override
    {
        OptimizerLens::SetUp();
        if (HasFatalFailure()) return;
        typed.open({
            {handler_id::opt_conditions_command, opt_conditions_command},
            {handler_id::ope_command, ope_command},
            {handler_id::ope_command_body, ope_command_handler_body},
            {handler_id::ope_list_command, ope_list_command},
            {handler_id::var_list_command, var_list_command},
            {handler_id::var_command, var_command},
            {handler_id::var_command_body, var_command_handler_body},
            {handler_id::var_vary_all_command, var_vary_all_command},
            {handler_id::var_vary_all_quiet_command, var_vary_all_quiet_command},
            {handler_id::var_increments_command, var_increments_command},
            {handler_id::opt_iterate_command, opt_iterate_command},
        });
        lens_services.output_real = vr::output_real;
        lens_services.opt_variable_count = opt_variable_count_hook;
        lens_services.opt_variable = opt_variable_hook;
        output_prefs.print_zero = 0;
        command_context = ContextStack{};
    }
    void TearDown() override
    {
        typed.close();
        command_context = ContextStack{};
        reading_lens_file = 0;
        OptimizerLens::TearDown();
    }
    // Runs lines (each must succeed) and gives what they printed.
    std::string run(std::initializer_list<const char*> lines)
    {
        typed.lines.clear();
        for (const char* l : lines) EXPECT_EQ(typed.run(l), 0) << l;
        std::string all;
        for (const std::string& l : typed.lines) all += l + "\n";
        return all;
    }
    // Runs a line that must fail; the message it showed.
    std::string refusal(const char* line)
    {
        typed.messages.clear();
        EXPECT_NE(typed.run(line), 0) << line;
        std::string all;
        for (const std::string& m : typed.messages) all += m + "\n";
        return all;
    }
    static std::string text_of(int n)
    {
        char b[512];
        format_message_into(b, sizeof b, n, {});
        return b;
    }
    bool refused_with(const char* line, int n)
    {
        const std::string shown = refusal(line);
        const bool found = shown.find(text_of(n)) != std::string::npos;
        EXPECT_TRUE(found) << line << "\n" << shown << "\nwanted: " << text_of(n);
        return found;
    }
};

// ---- variable listings ----

TEST_F(Typed, VariableListingWithAndWithoutPrintZero)
{
    run({"variable 1 0 2 0 CV", "variable 2 0 1 0 TH 1 8 2 0.5", "variable 3 0 2 0 TH"});
    // Column by column: "V %-2d %3d", the configuration ("   -" for 0 unless Print_zero), the
    // name after two blanks padded to 4, minimum, maximum and weight, the increment (the one a
    // derivative would use and "*" when none is set: 0.0001 / EBR for a curvature, 0.0001 x EBR
    // for a thickness), the live value; an unbounded minimum or maximum of 0 prints "--".
    EXPECT_EQ(run({"var list"}),
              "Variables\n"
              "V #  srf cfg  name      minimum      maximum       weight    increment         value\n"
              "V 1    2   -  CV        --          --        1.000000  1.0000e-05    -0.020000\n"
              "V 2    1   -  TH      1.000000    8.000000    2.000000    0.500000     5.000000\n"
              "V 3    2   -  TH        --          --        1.000000    0.001000    80.000000\n");
    output_prefs.print_zero = 1;
    EXPECT_EQ(run({"var list 1"}),
              "Variables\n"
              "V #  srf cfg  name      minimum      maximum       weight    increment         value\n"
              "V 1    2   0  CV      0.0         0.0         1.000000  1.0000e-05    -0.020000\n");
    // An increment of 0 stays 0 only while OPDI is 0; the listing then shows the one a
    // derivative uses, 0.001 x |value|, marked with "*".
    opt_conditions().opdi = 0;
    run({"variable 1 8 2 0 CV 0 0 1 0"});
    output_prefs.print_zero = 0;
    EXPECT_NE(run({"var list 1"}).find("V 1    2   -  CV        --          --        1.000000  2.0000e-05*   -0.020000\n"),
              std::string::npos);
}

TEST_F(Typed, VariableRangesAndEmptyTable)
{
    EXPECT_EQ(run({"var list"}), "Variables\nThere are no variables.\n");
    run({"variable 1 0 1 0 CV", "variable 2 0 2 0 CV", "variable 3 0 1 0 TH", "variable 4 0 2 0 TH"});
    struct Case {
        const char* line;
        std::vector<int> listed;
    };
    const Case cases[] = {
        {"var list 3 1", {3}},        // the second number only raises the end
        {"var list 0", {1, 2, 3, 4}}, // a range that starts with 0 lists everything
        {"var list 2 3", {2, 3}},
        {"var list 3 9", {3, 4}},     // clamped to the last variable
        {"var list 7", {4}},
    };
    for (const Case& c : cases) {
        const std::string out = run({c.line});
        std::vector<int> listed;
        for (std::size_t p = out.find("\nV "); p != std::string::npos; p = out.find("\nV ", p + 1))
            if (out[p + 3] != '#') listed.push_back(std::atoi(out.c_str() + p + 3));
        EXPECT_EQ(listed, c.listed) << c.line;
    }
}

TEST_F(Typed, ChangesListingNeedsAnIterateAndWeightsAndIncrementsOfARange)
{
    run({"variable 1 0 2 0 CV"});
    refused_with("var changes", -2856);
    procedure = [] {
        double efl, bfl;
        paraxial_efl_bfl(0, &efl, &bfl);
        operand_procedure_results[1] = efl;
    };
    run({"operand 1 0 \"OPR1 - 80\"", "iterate 0 1"});
    const double dx = opt_change_vector()[0];
    EXPECT_NE(dx, 0);
    const std::string out = run({"var changes"});
    EXPECT_NE(out.find("V 1    2   -  CV  "), std::string::npos) << out;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%12.6f", dx);
    EXPECT_NE(out.find(shown), std::string::npos) << out << shown;

    run({"variable 2 0 1 0 CV", "variable 3 0 1 0 TH", "variable 4 0 2 0 TH"});
    run({"increments weights 0 2 3 0.25"});
    const double weights[] = {1, 0.25, 0.25, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(opt_variables[i].damping_weight, weights[i]) << i;
    // Increment 0 takes the default of the item kind again.
    run({"increments increments 1 0 0 1 0.5"});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(opt_variables[i].increment, 0.5) << i;
    run({"increments increments 0 3 0 1 0"});
    EXPECT_DOUBLE_EQ(opt_variables[2].increment, 0.0001 * 10);
    EXPECT_EQ(opt_variables[3].increment, 0.5);
}

// ---- operand listings ----

// Results 1..5 of the procedure are fixed numbers, so that every share can be worked by hand.
void fixed_results()
{
    const double r[] = {0, 3, -4, 1, 0, 2};
    for (int k = 0; k < 6; ++k) operand_procedure_results[k] = r[k];
}

TEST_F(Typed, OperandSharesGroupsAndHiddenNames)
{
    procedure = fixed_results;
    run({"operand 1 0 \"OPR1\" 1 \"a\"",           // v 3, w 1
         "operand 2 0 \"BLOCK\" 0 \"grp\"",         // opens a group
         "operand 3 0 \"OPR2\" 2 \"b\"",            // v -4, w 2
         "operand 4 0 \"OPR3\" 1 \"c\"",            // v 1, w 1
         "operand 5 0 \"ENDBLOCK\" 0 \"end\"",      // closes it
         "operand 6 0 \"OPR4\" 1 \"_zero\"",        // v 0: hidden
         "operand 7 0 \"OPR5 < 1\" 1 \"_bound\"",   // a bound not met (v 1): shown
         "operand 8 0 \"OPR5\" 1 \"_hidden\""});    // v 2: hidden in mode 2
    // E (OPSS off) = sum w v^2 / sum w; each share = w v^2 / sum w v^2.
    const double wv2[] = {9, 0, 32, 1, 0, 0, 1, 4};
    double sum = 0;
    for (double x : wv2) sum += x;
    auto pct = [&](double x) {
        char b[16];
        std::snprintf(b, sizeof b, "%6.2f", x * 100 / sum);
        return std::string(b);
    };
    const std::string mode2 = run({"ope values"});
    // The group lists as its closing line with the summed weight (3) and share (33).
    EXPECT_NE(mode2.find("O 1   M    1.000000 a             3.000000 " + pct(9) + " OPR1"), std::string::npos) << mode2;
    EXPECT_NE(mode2.find("O 5   M    3.000000 end             --     " + pct(33) + " ENDBLOCK"), std::string::npos)
        << mode2;
    EXPECT_EQ(mode2.find("O 3 "), std::string::npos) << mode2;
    EXPECT_EQ(mode2.find("O 6 "), std::string::npos) << mode2;
    EXPECT_NE(mode2.find("O 7   M    1.000000 _bound        1.000000 " + pct(1)), std::string::npos) << mode2;
    EXPECT_EQ(mode2.find("O 8 "), std::string::npos) << mode2;
    // The mean over the positive minimization weights (1 + 2 + 1 + 1 + 1 + 1).
    char e[64];
    std::snprintf(e, sizeof e, "Error function (root of the mean square):    %.6f\n", std::sqrt(sum / 7.0));
    EXPECT_NE(mode2.find(e), std::string::npos) << mode2;

    // Mode 3: every operand with its own share (the closing line of a group then sums nothing);
    // a share of 0 prints "   -- ".
    const std::string mode3 = run({"ope all"});
    EXPECT_NE(mode3.find("O 3   M    2.000000 b            -4.000000 " + pct(32) + " OPR2"), std::string::npos) << mode3;
    EXPECT_NE(mode3.find("O 4   M    1.000000 c             1.000000 " + pct(1) + " OPR3"), std::string::npos) << mode3;
    EXPECT_NE(mode3.find("O 5   M      --     end             --        --  ENDBLOCK"), std::string::npos) << mode3;
    EXPECT_NE(mode3.find("O 6   M    1.000000 _zero           --        --  OPR4"), std::string::npos) << mode3;
    output_prefs.print_zero = 1;
    const std::string zero = run({"ope all 6"});
    EXPECT_NE(zero.find("O 6   M    1.000000 _zero         0.0        0.00 OPR4"), std::string::npos) << zero;
    output_prefs.print_zero = 0;
    // With OPSS on the shares are w v^2 / E with E the plain sum, the same numbers.
    run({"opss on"});
    const std::string plain = run({"ope values 1"});
    EXPECT_NE(plain.find(pct(9)), std::string::npos) << plain;
    std::snprintf(e, sizeof e, "Error function (sum of squares):   %.6f\n", sum);
    EXPECT_NE(plain.find(e), std::string::npos) << plain;
}

// ---- vary-all ----

// A folded lens: glass, air, a dummy surface in air, a mirror, air back, a solved thickness,
// the image.
class VaryAll : public Typed {
protected:
    void SetUp() override
    {
        Typed::SetUp();
        if (HasFatalFailure()) return;
        set(1, 0.02, 5, 1.6);     // glass after it
        set(2, -0.02, 20, 1.0);   // air
        set(3, 0, 30, 1.0);       // dummy: air on both sides
        set(4, 0.01, -40, 1.0);   // mirror, the air after it folded back
        surface_table[4].medium_kind = kMediumMirror;
        set(5, 0.03, -6, 1.6);    // glass, folded back
        set(6, -0.01, -7, 1.0);
        surface_table[6].thickness_solve_kind = kThicknessPY;
        set(7, 0, 0, 1.0);
        lens.image_surface = 7;
        ASSERT_EQ(lens_setup(), 0);
    }
};

TEST_F(VaryAll, BoundsSkipsAndTheMirror)
{
    run({"vary_all air"});
    struct Want {
        int surface;
        double minimum, maximum;
    };
    // Surface 1 is glass; after the mirror the bounds are negated and swapped; surface 6 is
    // solved; the image gets no bounds.
    const Want air[] = {{2, 0.1, 10000}, {3, 0.1, 10000}, {4, -10000, -0.1}, {7, 0, 0}};
    ASSERT_EQ(opt_variable_last + 1, int(std::size(air)));
    for (int i = 0; i <= opt_variable_last; ++i) {
        const OptVariable& v = opt_variables[i];
        EXPECT_EQ(v.item, 3);
        EXPECT_EQ(v.surface, air[i].surface) << i;
        EXPECT_EQ(v.minimum, air[i].minimum) << i;
        EXPECT_EQ(v.maximum, air[i].maximum) << i;
        EXPECT_EQ(v.bound_state, air[i].minimum < air[i].maximum ? 1 : 0) << i;
    }
    // All thicknesses: the glass ones get (OMNG, OMXG), mirrored after the mirror; those already
    // variable stay as they are.
    run({"vary_all thicknesses"});
    ASSERT_EQ(opt_variable_last + 1, 6);
    EXPECT_EQ(opt_variables[4].surface, 1);
    EXPECT_EQ(opt_variables[4].minimum, 0.5);
    EXPECT_EQ(opt_variables[4].maximum, 100);
    EXPECT_EQ(opt_variables[5].surface, 5);
    EXPECT_EQ(opt_variables[5].minimum, -100);
    EXPECT_EQ(opt_variables[5].maximum, -0.5);

    // Curvatures: the dummy surface 3 between equal media is skipped, the mirror is not.
    run({"var new", "vary_all curvatures"});
    std::vector<int> surfaces;
    for (int i = 0; i <= opt_variable_last; ++i) surfaces.push_back(opt_variables[i].surface);
    EXPECT_EQ(surfaces, (std::vector<int>{1, 2, 4, 5, 6}));
    // Nothing new a second time.
    EXPECT_EQ(var_vary_all(kVaryCurvatures), 0);
    EXPECT_EQ(opt_variable_last + 1, 5);
}

// ---- lens-file lines ----

// The optimization lines the lens-file writer would write now, one per entry.
std::vector<std::string> written_lines()
{
    EXPECT_EQ(open_write_file("/tmp/vorn_optimize_lines_unused.len"), 0);
    write_file_data().clear();
    const int selector = lens_file_sums.section_mode;
    lens_file_sums.section_mode = kSectionNone;
    opt_write_conditions();
    var_write_file_block();
    ope_write_file_block();
    lens_file_sums.section_mode = selector;
    std::vector<std::string> lines;
    std::string text = write_file_data(), line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    discard_write_file();
    return lines;
}

struct Tables {
    std::vector<OptVariable> variables;
    std::vector<Operand> operands;
    std::vector<std::string> definitions;
    OptConditions conditions;
};

Tables snapshot()
{
    Tables t;
    for (int i = 0; i <= opt_variable_last; ++i) t.variables.push_back(opt_variables[i]);
    for (int i = 0; i < opt_operand_count; ++i) {
        t.operands.push_back(opt_operands[i]);
        t.definitions.push_back(ope_definition_text(i));
    }
    t.conditions = opt_conditions();
    return t;
}

void expect_same_variables(const Tables& before, const Tables& after)
{
    ASSERT_EQ(after.variables.size(), before.variables.size());
    for (std::size_t i = 0; i < before.variables.size(); ++i) {
        const OptVariable &a = before.variables[i], &b = after.variables[i];
        EXPECT_EQ(a.item, b.item) << i;
        EXPECT_EQ(a.sub_index, b.sub_index) << i;
        EXPECT_EQ(a.surface, b.surface) << i;
        EXPECT_EQ(a.configuration, b.configuration) << i;
        EXPECT_EQ(a.minimum, b.minimum) << i;
        EXPECT_EQ(a.maximum, b.maximum) << i;
        EXPECT_EQ(a.damping_weight, b.damping_weight) << i;
        EXPECT_EQ(a.increment, b.increment) << i;
        EXPECT_STREQ(a.name, b.name) << i;
    }
}

class LensLines : public Typed {
protected:
    // Writes the lines, empties the tables and the conditions, reads the lines back as a lens
    // file does, and compares field by field.
    void round_trip()
    {
        const Tables before = snapshot();
        const std::vector<std::string> lines = written_lines();
        opt_reset_for_new_lens();
        opt_default_conditions();
        reading_lens_file = 1;
        for (const std::string& l : lines) EXPECT_EQ(typed.run(l), 0) << l;
        reading_lens_file = 0;
        EXPECT_EQ(command_context.count, 0);
        const Tables after = snapshot();
        expect_same_variables(before, after);
        ASSERT_EQ(after.operands.size(), before.operands.size());
        for (std::size_t i = 0; i < before.operands.size(); ++i) {
            const Operand &a = before.operands[i], &b = after.operands[i];
            EXPECT_EQ(after.definitions[i], before.definitions[i]) << i;
            EXPECT_EQ(a.mode, b.mode) << i;
            if (a.mode == 0) { EXPECT_EQ(a.weight, b.weight) << i; }
            EXPECT_EQ(a.target, b.target) << i;
            EXPECT_STREQ(a.name, b.name) << i;
        }
        const OptConditions &a = before.conditions, &b = after.conditions;
        const double ra[] = {a.opdf, a.opds, a.opdm, a.opdi, a.opbw, a.opst, a.opct, a.omna, a.omxa, a.omng, a.omxg};
        const double rb[] = {b.opdf, b.opds, b.opdm, b.opdi, b.opbw, b.opst, b.opct, b.omna, b.omxa, b.omng, b.omxg};
        for (int k = 0; k < 11; ++k) EXPECT_EQ(ra[k], rb[k]) << "condition " << k;
        EXPECT_EQ(a.opvi, b.opvi);
        EXPECT_EQ(a.opvd, b.opvd);
        EXPECT_EQ(a.opac, b.opac);
        EXPECT_EQ(a.opzw, b.opzw);
        EXPECT_EQ(a.opss, b.opss);
        EXPECT_STREQ(a.opoc, b.opoc);
        EXPECT_EQ(written_lines(), lines);
    }
};

TEST_F(LensLines, VariablesOfEveryIndexedItemReadBack)
{
    // Surface 1 gets the records the indexed items need.
    lens.wavelength_count = 3;
    static AsphereRecord asr{};
    asr.kind = 1;
    asr.count = 5;
    static AsphereRecord isr{};
    isr.kind = 3;
    isr.count = 4;
    static DiffractiveRecord dfr{};
    dfr.kind = 0;
    dfr.count = 6;
    static SplineRecord spline{};
    spline.point_count = 8;
    static GrinRecord grin{};
    grin.kind = 11;
    surface_table[1].asphere = &asr;
    surface_table[1].diffractive = &dfr;
    surface_table[1].spline = &spline;
    surface_table[1].grin = &grin;
    surface_table[2].asphere = &isr;
    // Defined and read back through the editor alone: these hand-made records are not for the
    // lens set-up that the block's END runs.
    const char* items[] = {"AS4", "DF5", "DG3", "SS7", "GUC11", "GCA0", "GCB1", "GCC2", "GCD0", "GCE1", "GCF2",
                           "GCG0", "GCH2", "CV", "TH", "ASC5"};
    const int codes[] = {20, 21, 22, 31, 108, 39, 40, 41, 42, 43, 44, 45, 46, 1, 3, 24};
    const int subs[] = {4, 5, 3, 7, 11, 0, 1, 2, 0, 1, 2, 0, 2, 0, 0, 5};
    for (int i = 0; i < 16; ++i) {
        VariableEdit e;
        e.number = i + 1;
        e.surface = i == 15 ? 2 : 1;
        e.item = codes[i] * (subs[i] || i < 13 ? 1000 : 1) + (subs[i] || i < 13 ? subs[i] : 0);
        e.minimum = -1, e.maximum = 2.5, e.damping_weight = 0.5, e.increment = i == 15 ? 1e-9 : 0;
        ASSERT_EQ(var_command_body(e), 0) << items[i];
        EXPECT_STREQ(opt_variables[i].name, items[i]);
        EXPECT_EQ(opt_variables[i].sub_index, subs[i]) << i;
    }
    opt_variables[3].configuration = 2;
    const Tables before = snapshot();
    std::vector<std::string> lines = written_lines();
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "VAR NEW");
    EXPECT_EQ(lines[4].substr(0, 22), "V 4 1 2 SS7 -1.0 2.5 0");
    opt_variable_last = -1;
    var_next_number = 1;
    reading_lens_file = 1;
    push_command_context('V');
    for (std::size_t k = 1; k + 1 < lines.size(); ++k) EXPECT_EQ(typed.run(lines[k]), 0) << lines[k];
    reading_lens_file = 0;
    const Tables after = snapshot();
    expect_same_variables(before, after);
    EXPECT_EQ(written_lines(), lines);
    surface_table[1].asphere = surface_table[2].asphere = nullptr;
    surface_table[1].diffractive = nullptr;
    surface_table[1].spline = nullptr;
    surface_table[1].grin = nullptr;
}

TEST_F(LensLines, OperandsConstraintsGroupsAndQuotedNames)
{
    run({"operand 1 0 \"OPR1 - 80\" 2.5 \"efl\"",
         "operand 2 0 \"OPR2 < 75\" 1 \"\"",
         "operand 3 0 \"BLOCK\" 0 \"g\"",
         "operand 4 0 \"OPR3\" 0.5 \"x\\\" ; var new ; \\\"\"",
         "operand 5 0 \"ENDBLOCK\" 0 \"a\\\\z\"",
         "operand 6 0 \"OPR4 * 2\" 1 \"con\"",
         "operand 6 6 \"\" 1 \"\" 0.25"});
    EXPECT_STREQ(opt_operands[3].name, "x\" ; var new");  // cut to 12 characters
    EXPECT_EQ(opt_operands[5].mode, 1);
    const std::vector<std::string> lines = written_lines();
    const std::vector<std::string> want = {
        "OPE NEW",
        "O 1 \"OPR1-80.0\" 2.5 \"efl\"",
        "O 2 \"OPR2<75.0\" 1.0 \"\"",
        "O 3 \"BLOCK\" 0.0 \"g\"",
        "O 4 \"OPR3\" 0.5 \"x\\\" ; var new\"",
        "O 5 \"ENDBLOCK\" 0.0 \"a\\\\z\"",
        "O 6 \"OPR4*2.0\" CON 0.25 \"con\"",
        "END",
    };
    EXPECT_EQ(lines, want);
    round_trip();
}

TEST_F(LensLines, ConditionLinesAtTheirDefaultsAndJustBeyond)
{
    EXPECT_TRUE(written_lines().empty());
    run({"opbw 1000", "opoc \"oprds\""});
    EXPECT_TRUE(written_lines().empty());
    run({"opbw 1000.0000000001", "opct 2e-6", "opac on", "opzw on", "opss on", "opvi off", "opvd on",
         "omxa 500", "opoc \"opr_paraxial 2, \\\"a\\\\b\\\"\""});
    const std::vector<std::string> want = {
        "OPBW 1000.0000000001", "OPCT 2.0e-06", "OMXA 500.0", "OPVD On", "OPVI Off", "OPAC On", "OPZW On",
        "OPSS On", "OPOC \"opr_paraxial 2, \\\"a\\\\b\\\"\"",
    };
    EXPECT_EQ(written_lines(), want);
    round_trip();
    // A text a file set runs under the rule for outside lines at every evaluation.
    EXPECT_EQ(opt_conditions().opoc_from_file, 1);
    run({"opoc 1 1"});
    EXPECT_TRUE(written_lines().size() == 8u);
}

// ---- refusals: each leaves the tables as they were ----

TEST_F(Typed, RefusalsLeaveTheTablesUnchanged)
{
    static AsphereRecord asr{};
    asr.kind = 1;
    asr.count = 5;
    surface_table[1].asphere = &asr;
    run({"variable 1 0 1 0 CV", "operand 1 0 \"OPR1\"", "operand 2 0 \"OPR2\""});
    // Operand 2 refers to operand 1 (class 10) as the operand language builds such a reference.
    opt_components[3].cls = 10;
    opt_components[3].item = 0;
    struct Case {
        const char* line;
        int result;
    };
    const Case cases[] = {
        {"variable 2 0 1 0 AS5", -3002},  // five coefficients: 0 to 4
        {"variable 2 0 2 0 AS1", -3002},  // no asphere record
        {"variable 2 0 1 0 CV", -2859},   // a duplicate
        {"operand 1 1", -2870},           // operand 2 refers to it
        {"operand 9 2", -2865},
        {"var changes", -2856},
        {"operand 3 0 \"OPR1\" 1 \"a\tb\"", kMsgControlCharacter},  // a control character in a name
    };
    for (const Case& c : cases) {
        const Tables before = snapshot();
        if (c.result == kMsgControlCharacter) {
            const std::string shown = refusal(c.line);
            EXPECT_NE(shown.find("operand name holds a control character"), std::string::npos) << shown;
        } else {
            refused_with(c.line, c.result);
        }
        const Tables after = snapshot();
        EXPECT_EQ(after.variables.size(), before.variables.size()) << c.line;
        EXPECT_EQ(after.operands.size(), before.operands.size()) << c.line;
    }
    // Redefining in place is no duplicate.
    run({"variable 1 0 1 0 CV 0 0 1 0", "variable 2 0 1 0 AS4"});
    EXPECT_STREQ(opt_variables[1].name, "AS4");
    // A full variables table and a full operand table.
    set_pref_int(5, 2);
    set_pref_int(6, 2);
    opt_free_tables();
    ASSERT_EQ(opt_alloc_tables(kRowAllocVariables), 0);
    ASSERT_EQ(opt_alloc_tables(kRowAllocOperands), 0);
    opt_reset_for_new_lens();
    run({"variable 1 0 1 0 CV", "variable 2 0 2 0 CV", "operand 1 0 \"OPR1\"", "operand 2 0 \"OPR2\""});
    refused_with("variable 3 0 1 0 TH", -2860);
    refused_with("operand 3 0 \"OPR3\"", -2866);
    EXPECT_EQ(opt_variable_last, 1);
    EXPECT_EQ(opt_operand_count, 2);
    surface_table[1].asphere = nullptr;
}

// ---- the lens commands and the variables ----

TEST_F(Typed, LookupsAndRenumberingWithSurfaces)
{
    run({"variable 1 0 2 0 CV", "variable 2 0 1 0 TH", "variable 3 0 3 0 TH"});
    int index = -1;
    EXPECT_TRUE(var_find_curvature(2, &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(var_find_curvature(1, &index));
    EXPECT_TRUE(var_find_thickness(3, &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(var_find_glass(1, &index));
    // The lens code asks through its hooks: the solve and pickup commands refuse these.
    EXPECT_TRUE(surface_item_is_variable(2, 1));
    EXPECT_FALSE(surface_item_is_variable(1, 1));

    lens_services.surface_inserted = opt_surface_inserted;
    lens_services.surface_deleted = opt_surface_deleted;
    ASSERT_EQ(insert_surface(2), 0);
    EXPECT_EQ(opt_variables[0].surface, 3);
    EXPECT_EQ(opt_variables[1].surface, 1);
    EXPECT_EQ(opt_variables[2].surface, 4);
    ASSERT_EQ(delete_surface(3), 0);  // the curvature variable's surface
    ASSERT_EQ(opt_variable_last, 1);
    EXPECT_EQ(opt_variables[0].surface, 1);
    EXPECT_EQ(opt_variables[1].surface, 3);
    EXPECT_EQ(var_next_number, 3);
}

}  // namespace
}  // namespace vr::test

namespace vr::test {
namespace {

// The items offered for a variable on a surface follow the surface's records and solves.
TEST_F(Typed, ItemsValidOnASurface)
{
    static AsphereRecord asr{};
    asr.kind = 1;
    asr.count = 3;
    struct Case {
        const char* what;
        int item;
        void (*prepare)(SurfaceRecord&);
        bool valid;
    };
    const Case cases[] = {
        {"curvature", 1, [](SurfaceRecord&) {}, true},
        {"curvature with a PU solve", 1, [](SurfaceRecord& r) { r.curvature_solve_kind = kCurvaturePU; }, false},
        {"curvature with RTF", 1, [](SurfaceRecord& r) { r.curvature_solve_kind = kCurvatureRTF; }, true},
        {"curvature solve value needs a pickup", 100, [](SurfaceRecord&) {}, false},
        {"curvature pickup offset", 100, [](SurfaceRecord& r) { r.curvature_solve_kind = kCurvaturePickup; }, true},
        {"thickness with PY", 3, [](SurfaceRecord& r) { r.thickness_solve_kind = kThicknessPY; }, false},
        {"thickness solve value of a pickup", 101, [](SurfaceRecord& r) { r.thickness_solve_kind = kThicknessPickup; }, true},
        {"model glass index", 5, [](SurfaceRecord& r) { r.medium_kind = kMediumModelGlass; }, true},
        {"model glass V with three wavelengths", 6, [](SurfaceRecord& r) { r.medium_kind = kMediumModelGlass; }, true},
        {"asphere coefficient without a record", 20, [](SurfaceRecord&) {}, false},
        {"asphere coefficient", 20, [](SurfaceRecord& r) { r.asphere = &asr; }, true},
        {"decenter without a record", 13, [](SurfaceRecord&) {}, false},
        {"aperture not given", 4, [](SurfaceRecord&) {}, false},
        {"aperture given", 4, [](SurfaceRecord& r) { r.aperture_kind = kApertureGiven; }, true},
    };
    lens.wavelength_count = 3;
    for (const Case& c : cases) {
        SurfaceRecord& r = surface_table[1];
        const SurfaceRecord saved = r;
        c.prepare(r);
        EXPECT_EQ(var_item_valid_on_surface(c.item, 1), c.valid) << c.what;
        r = saved;
    }
    // The builder keeps the valid entries of list 1396 in their order.
    lens.current_surface = 1;
    ASSERT_EQ(var_item_names_command(), 0);
    std::vector<std::string> kept;
    for (int i = 0; i < current_list_count; ++i) kept.push_back(current_list[i].name);
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(kept[0], "CV");
    EXPECT_EQ(kept[1], "CC");
    EXPECT_EQ(kept[2], "TH");
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "AS_"), kept.end());
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "CVS"), kept.end());
}

}  // namespace
}  // namespace vr::test

namespace vr::test {
namespace {

TEST_F(Typed, LongDefinitionsAreCutOnlyWithValues)
{
    run({"operand 1 0 \"12345.678912345 - 54321.987654321\""});
    const std::string text = ope_definition_text(0);
    ASSERT_GT(text.size(), 27u) << text;
    // With values: the first 24 characters and "..."; without: the whole text.
    EXPECT_NE(run({"ope values"}).find(" " + text.substr(0, 24) + "...\n"), std::string::npos);
    EXPECT_NE(run({"ope plain"}).find(" " + text + " "), std::string::npos);
}

TEST_F(Typed, NamesOfFiveLettersTakeOneBlank)
{
    static double coefficients[12] = {};
    static GrinRecord grin{};
    grin.kind = 11;
    grin.coefficient_array = coefficients;
    grin.coefficient_count = 12;
    surface_table[1].grin = &grin;
    VariableEdit e;
    e.surface = 1;
    e.item = 108 * 1000 + 11;  // "GUC11", five letters
    const int lines = int(typed.lines.size());
    ASSERT_EQ(var_command_body(e), 0);
    e.number = 2;
    e.item = 108 * 1000 + 3;  // "GUC3"
    ASSERT_EQ(var_command_body(e), 0);
    ASSERT_EQ(int(typed.lines.size()), lines + 2);
    EXPECT_EQ(typed.lines[std::size_t(lines)].substr(0, 19), "V 1    1   - GUC11 ");
    EXPECT_EQ(typed.lines[std::size_t(lines) + 1].substr(0, 19), "V 2    1   -  GUC3 ");
    surface_table[1].grin = nullptr;
}

}  // namespace
}  // namespace vr::test

namespace vr::test {
namespace {

// The operand block goes into the OPE sum of the file header; counted without a sum (selector
// 0) it changes none.
TEST_F(Typed, OperandBlockHasASumOfItsOwn)
{
    run({"operand 1 0 \"OPR1 - 80\" 2 \"efl\""});
    lens_file_sums = LensFileSums{};
    lens_file_sums.count_only = 1;
    lens_file_sums.section_mode = kSectionLen;
    ope_write_file_block();
    EXPECT_EQ(lens_file_sums.section_mode, kSectionOpe);
    EXPECT_NE(lens_file_sums.ope, 0);
    EXPECT_EQ(lens_file_sums.len, 0);
    const LensFileSums first = lens_file_sums;
    lens_file_sums = LensFileSums{};
    lens_file_sums.count_only = 1;
    ope_write_file_block();
    EXPECT_EQ(lens_file_sums.section_mode, kSectionNone);
    EXPECT_EQ(lens_file_sums.ope, 0);
    // Another weight, another sum.
    opt_operands[0].weight = 3;
    lens_file_sums = LensFileSums{};
    lens_file_sums.count_only = 1;
    lens_file_sums.section_mode = kSectionLen;
    ope_write_file_block();
    EXPECT_NE(lens_file_sums.ope, first.ope);
    lens_file_sums = LensFileSums{};
}

}  // namespace
}  // namespace vr::test

namespace vr::test {
namespace {

// The derivatives listing swaps a range given backwards: first variable 3, last 0 lists 1 to 3.
TEST_F(Typed, DerivativeRangesGivenBackwards)
{
    procedure = [] { operand_procedure_results[1] = surface_table[1].thickness + 2 * surface_table[2].thickness; };
    run({"variable 1 0 1 0 CV", "variable 2 0 2 0 CV", "variable 3 0 1 0 TH", "variable 4 0 2 0 TH",
         "operand 1 0 \"OPR1\""});
    const std::string out = run({"derivatives 0 0 3 0"});
    EXPECT_NE(out.find("CV   1  -   CV   2  -   TH   1  -   "), std::string::npos) << out;
    EXPECT_EQ(out.find("TH   2"), std::string::npos) << out;
    // d(t1 + 2 t2)/dt1 = 1 by forward differences of a linear function.
    EXPECT_NE(out.find("1.000000"), std::string::npos) << out;
}

}  // namespace
}  // namespace vr::test
