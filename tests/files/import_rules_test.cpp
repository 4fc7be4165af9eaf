// The rules of the two import dictionaries and of the reading frame on small files written here:
// the documented edge cases, what a foreign line may not do, bad input, and the faults mended.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/files/change_detection.h"
#include "optics/files/import_commands.h"
#include "optics/files/import_frame.h"
#include "optics/files/import_lns.h"
#include "optics/files/import_other.h"
#include "optics/files/import_seq.h"
#include "optics/files/import_zmx.h"
#include "optics/lens/glass_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "platform/files.h"
#include "tests/files/import_road.h"

namespace vr {
namespace {

class ImportRules : public test::ImportRoad {
protected:
    void SetUp() override
    {
        ImportRoad::SetUp();
        saved_ask_ = ask_yes_no_cancel;
        ask_yes_no_cancel = [](int) { return answer; };
        answer = 1;  // No: the lens is replaced without saving
    }
    void TearDown() override
    {
        ask_yes_no_cancel = saved_ask_;
        ImportRoad::TearDown();
    }
    static int answer;
    int (*saved_ask_)(int) = nullptr;
};
int ImportRules::answer = 1;

constexpr const char* kZmxStart = "VERS 1\nUNIT MM\nENPD 10\nFTYP 0 0 1 1 0 0 0\nYFLN 0\nWAVM 1 0.58756 1\n"
                                  "SURF 0\n  DISZ INFINITY\n";
constexpr const char* kSeqStart = "rdm n\nepd 10\nwl 587.56\nref 1\nyan 0 5\nso 0 1e11\n";

TEST_F(ImportRules, ReadersAreChosenByTheExtensionWhateverItsCase)
{
    const struct {
        int number;
        const char* path;
        const ImportFormat* format;
    } cases[] = {{0, "/a/lens.ZMX", &zmx_import_format}, {0, "/a/lens.zmx", &zmx_import_format},
                 {0, "b.Seq", &seq_import_format},        {0, "lens.txt", &other_import_format},
                 {0, "lens", &other_import_format},       {0, "lens.lns", &lns_import_format},
                 {3, "lens.txt", &seq_import_format},     {4, "lens", &zmx_import_format}};
    for (const auto& c : cases) EXPECT_EQ(import_format_of(c.number, c.path), c.format) << c.path;
}

TEST_F(ImportRules, DecodingTakesUtf16AndUtf8ByTheirMarkAndLatin1Otherwise)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {std::string("\xff\xfeS\0U\0R\0F\0 \0" "1\0", 14), "SURF 1"},
        {std::string("\xfe\xff\0S\0U\0R\0F", 10), "SURF"},
        {"\xef\xbb\xbfTIT 'a\xe2\x80\x94" "b \xc3\xa9'", "TIT 'a?b \xe9'"},
        {"NAME caf\xe9", "NAME caf\xe9"},  // ISO-8859-1 stays as it is
        {std::string("\xff\xfe\x3d\xd8\x00\xde!\0", 8), "?!"},  // a character beyond 16 bits
        {"\xef\xbb\xbf\xc3", "?"},                               // a sequence cut off
    };
    for (const auto& c : cases) EXPECT_EQ(decode_foreign_text(c.bytes), c.text) << c.text;
}

TEST_F(ImportRules, ForeignLinesReachOnlyTheDictionary)
{
    // Keywords that name program commands, functions or variables, or that are program
    // commands whose names end in the dictionary's letter, never run.
    const std::string out = import_text("f.zmx", std::string(kZmxStart) +
                                                     "SURF 1\n  DISZ 5\nquit_now\nRUN x\nLEN NEW\nEND\n"
                                                     "srf_decenter 1 2 3\nx = 5\nSURF 2\n  CURV acos(1)\n"
                                                     "SURF 3\n");
    for (const char* line : {"quit_now", "RUN x", "LEN NEW", "END", "srf_decenter 1 2 3", "x = 5"})
        EXPECT_NE(out.find(std::string(":  ") + line + "\n"), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("Unknown command at line   11:  quit_now"), std::string::npos) << out;
    EXPECT_NE(out.find("Unknown command at line   15:  srf_decenter 1 2 3"), std::string::npos) << out;
    // "END" did not end the entry: the surfaces after it were still read.
    EXPECT_EQ(lens.image_surface, 3);
    EXPECT_EQ(surface_table[1].thickness, 5);
    // The words of a line are values, never expressions: "acos(1)" is a text the row ignores.
    EXPECT_EQ(surface_table[2].curvature, 0);
}

TEST_F(ImportRules, DebugPreferenceEchoesEveryLineWithItsNumber)
{
    set_pref_flag(kPrefDebugMode, 1);
    const std::string out = import_text("e.seq", std::string(kSeqStart) + "s 0 5\nsi 0 0\n");
    set_pref_flag(kPrefDebugMode, 0);
    EXPECT_NE(out.find("Line    1:  rdm n"), std::string::npos) << out;
    EXPECT_NE(out.find("Line    8:  si 0 0"), std::string::npos) << out;
}

TEST_F(ImportRules, SeqWavelengthsWithoutReferenceAreOrderedMiddleShortestLongest)
{
    const struct {
        const char* wl;
        std::vector<double> expected;
    } cases[] = {{"wl 500 600 700 400", {0.6, 0.4, 0.7, 0.5}},
                 {"wl 656.3 587.6 486.1", {0.5876, 0.4861, 0.6563}},
                 {"wl 550", {0.55}}};
    for (const auto& c : cases) {
        import_text("w.seq", std::string("epd 10\n") + c.wl + "\nso 0 1e11\ns 0 5\nsi 0 0\n");
        ASSERT_EQ(lens.wavelength_count, static_cast<int>(c.expected.size())) << c.wl;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(lens.wavelength_table[i].wavelength, c.expected[i], 1e-12) << c.wl << " " << i;
            EXPECT_EQ(lens.wavelength_table[i].weight, 1.0);
        }
    }
}

TEST_F(ImportRules, ZmxThicknessesCurvaturesAndFields)
{
    // "inf" in any case, thickness signs behind a mirror in glass, a reversed curvature pickup,
    // the largest field value in object-height kind.
    import_text("t.zmx", "UNIT MM\nENPD 10\nFTYP 1 0 3 1\nYFLN 0 -14 10\nWAVM 1 0.58756 1\n"
                         "SURF 0\n  DISZ inf\nSURF 1\n  CURV 0.01\n  DISZ 10\n"
                         "SURF 2\n  GLAS MIRROR\n  DISZ -10\nSURF 3\n  DISZ -5\n  GLAS N-BK7\n"
                         "SURF 4\n  DISZ 5\n  GLAS N-BK7\nSURF 5\n  CURV 0.02 4 1 -1\n  DISZ -20\nSURF 6\n");
    EXPECT_EQ(surface_table[0].thickness, 1e20);
    EXPECT_EQ(surface_table[3].thickness, -5);
    EXPECT_EQ(surface_table[4].thickness, -5);
    EXPECT_EQ(surface_table[5].curvature_solve_kind, kCurvaturePickupReversed);
    EXPECT_EQ(surface_table[5].curvature_pickup_surface, 1);
    EXPECT_EQ(lens.field_kind, 0);
    EXPECT_EQ(lens.object_height, -14);
}

TEST_F(ImportRules, ZmxCoordinateBreakNeedsItsFifthParameter)
{
    import_text("c.zmx", std::string(kZmxStart) +
                             "SURF 1\n  TYPE COORDBRK\n  PARM 1 1\n  PARM 2 2\n  PARM 3 3\n  PARM 4 4\n  DISZ 0\n"
                             "SURF 2\n  TYPE COORDBRK\n  PARM 1 0.5\n  PARM 3 10\n  PARM 5 2\n  PARM 6 1\n  DISZ 0\n"
                             "SURF 3\n  DISZ 5\nSURF 4\n");
    EXPECT_EQ(surface_table[1].coordinates, nullptr);
    const CoordinateRecord* c = surface_table[2].coordinates;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->decenter_x, 0.5);
    EXPECT_EQ(c->tilt_a, -10);
    EXPECT_EQ(c->tilt_c, 2);
    EXPECT_EQ(c->decenter_mode, -1);  // PARM 6 = 1: tilt, then decenter
}

TEST_F(ImportRules, ZmxEvenAsphereKeepsEveryTerm)
{
    // Terms of r^4 to r^10 only: the plain coefficients; with an r^2 or r^12 term: the general
    // radial asphere holding all of them, so none is dropped.
    import_text("a.zmx", std::string(kZmxStart) +
                             "SURF 1\n  TYPE EVENASPH\n  CURV 0.01\n  PARM 2 1e-5\n  PARM 3 -2e-8\n  DISZ 5\n"
                             "  GLAS N-BK7\nSURF 2\n  TYPE EVENASPH\n  PARM 1 0.001\n  PARM 2 1e-5\n  PARM 6 -2.14e-2\n"
                             "  DISZ 10\nSURF 3\n");
    const AsphereRecord* a = surface_table[1].asphere;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, kAsphereStandard);
    EXPECT_EQ(a->coefficients[2], 1e-5);
    EXPECT_EQ(a->coefficients[3], -2e-8);
    const AsphereRecord* b = surface_table[2].asphere;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, kAsphereASR);
    ASSERT_GE(b->count, 7);
    EXPECT_EQ(b->coefficients[1], 0.001);
    EXPECT_EQ(b->coefficients[2], 1e-5);
    EXPECT_EQ(b->coefficients[6], -2.14e-2);
}

TEST_F(ImportRules, SeqGlassCodesNamesAndMirrors)
{
    // Codes as reals and integers, index and V-number, a maker-suffixed name without hyphen,
    // REFL after the thickness.
    import_text("g.seq", "rdm n\nepd 10\nwl 587.56 486.13 656.27\nref 1\nyan 0 5\nso 0 1e11\n"
                         "s 0 1 517642.64\ns 0 1 517.64\ns 0 1 517642\ns 0 1 1.5168:64.17\ns 0 1 n-bk7_schott\n"
                         "s 0 1 nbk7_schott\ns 0 1 refl\ns 0 -1\nsi 0 0\n");
    const struct {
        int surface;
        double nd, vd;
    } models[] = {{1, 1.517642, 64.0}, {2, 1.517, 64.0}, {3, 1.517, 64.2}, {4, 1.5168, 64.17}};
    EXPECT_EQ(std::string(surface_table[5].glass_name, 5), "N-BK7");
    EXPECT_EQ(std::string(surface_table[6].glass_name, 5), "N-BK7");
    EXPECT_EQ(surface_table[7].medium_kind, kMediumMirror);
    // Each code gives the model glass of the index and V-number read from it by hand: the
    // indices equal those of that model glass typed in.
    std::vector<std::vector<double>> imported;
    for (const auto& m : models) {
        const double* n = surface_table[m.surface].index_table;
        ASSERT_NE(n, nullptr) << m.surface;
        imported.push_back({n[0], n[1], n[2]});
    }
    for (std::size_t i = 0; i < std::size(models); ++i) {
        char model[80];
        std::snprintf(model, sizeof model, "gla mod q %.9g %.9g", models[i].nd, models[i].vd);
        run_all({"len new", "wv 0.58756 0.48613 0.65627", "th 1e11", "nxt", model, "th 1", "nxt", "end 3"});
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(imported[i][k], surface_table[1].index_table[k], 1e-9) << model << " " << k;
    }
    // No SI line: the image is one past the last surface.
    import_text("n.seq", std::string(kSeqStart) + "s 0 5\ns 0 5\n");
    EXPECT_EQ(lens.image_surface, 3);
}

TEST_F(ImportRules, MakerSuffixTakesTheGlassOfThatMakerOnly)
{
    // A private glass named F5 is found first by the ordinary lookup; F5_SCHOTT must still be
    // Schott's F5, and a private glass reached only as "H_" + its name is found so.
    PrivateGlassArguments p{};
    p.operation = 0;
    p.formula = 1;  // three indices at three wavelengths
    const double data[6] = {1.7, 1.71, 1.69, 0.5876, 0.4861, 0.6563};
    std::memcpy(p.data, data, sizeof data);
    p.name = "F5";
    ASSERT_EQ(private_glass_command(p), 0);
    p.name = "H_QX1";
    ASSERT_EQ(private_glass_command(p), 0);
    p.name = "H_FD10";
    ASSERT_EQ(private_glass_command(p), 0);
    const std::string out =
        import_text("m.seq", std::string(kSeqStart) + "s 0 1 F5_SCHOTT\ns 0 1 f5\ns 0 1 fd10_hoya\ns 0 1\nsi 0 0\n");
    // fd10_hoya: not in hoya.glc under its own name, so the prefixed form H_FD10.
    EXPECT_EQ(std::string(surface_table[3].glass_name, 6), "H_FD10") << out;
    // Schott's F5 has nd 1.603420 (schott.glc); the wavelength is the d line.
    EXPECT_NEAR(surface_table[1].index_table[0], 1.603420, 2e-6) << out;
    EXPECT_NE(out.find("Surface 1, glass F5: another catalog holds a glass of this name first"), std::string::npos);
    EXPECT_NEAR(surface_table[2].index_table[0], 1.7, 1e-5);
    import_text("h.zmx", std::string(kZmxStart) + "SURF 1\n  DISZ 1\n  GLAS QX1\nSURF 2\n  DISZ 1\nSURF 3\n");
    EXPECT_EQ(std::string(surface_table[1].glass_name, 5), "H_QX1");
}

TEST_F(ImportRules, TooManySurfacesStopsTheReadingWithTheLimit)
{
    int e = 0;
    std::string out = import_text("big.zmx", std::string(kZmxStart) + "SURF 1\n  DISZ 1\nSURF 151\n  DISZ 99\n", &e);
    EXPECT_NE(e, 0);
    EXPECT_NE(out.find("150"), std::string::npos) << out;
    // The lines after the refused surface did not change the one before it.
    EXPECT_EQ(surface_table[1].thickness, 1);
    std::string many = kSeqStart;
    for (int i = 0; i < 160; ++i) many += "s 0 1\n";
    out = import_text("big.seq", many, &e);
    EXPECT_NE(e, 0);
    EXPECT_NE(out.find("150"), std::string::npos) << out;
    // The failed import replaced the lens: it is named after the foreign file, not after the
    // lens it replaced, so a save cannot write what is left over that lens's file.
    EXPECT_EQ(std::string(pref_string(kPrefLensFile)), folder + "/big.len");
}

TEST_F(ImportRules, MissingFileNamesItsPathAndKeepsTheLens)
{
    run_all({"len new", "th 3", "nxt", "end 2"});
    take_output();
    EXPECT_NE(run("import_lens_file 0 \"" + folder + "/none.zmx\""), 0);
    const std::string out = take_output();
    EXPECT_NE(out.find(folder + "/none.zmx"), std::string::npos) << out;
    EXPECT_EQ(surface_table[0].thickness, 3);
}

TEST_F(ImportRules, WavelengthsBeyondTheTableAreNamedNotWritten)
{
    std::string text = "ENPD 10\n";
    for (int i = 1; i <= 14; ++i) text += "WAVM " + std::to_string(i) + " 0." + std::to_string(40 + i) + " 1\n";
    text += "SURF 0\n  DISZ INFINITY\nSURF 1\n  DISZ 1\nSURF 2\n";
    const std::string out = import_text("wl.zmx", text);
    EXPECT_EQ(lens.wavelength_count, max_wavelengths);
    EXPECT_NE(out.find("wavelength 11"), std::string::npos) << out;
    EXPECT_NE(out.find("at most 10 wavelengths"), std::string::npos) << out;
}

TEST_F(ImportRules, NamesWithQuotesSemicolonsOrControlCharactersAreEscapedOrRefused)
{
    std::string out = import_text("n.zmx", std::string("NAME a \"b\"; quit_now\n") + kZmxStart +
                                               "SURF 1\n  DISZ 1\n  GLAS N\"BK7;\nSURF 2\n  DISZ 1\nSURF 3\n");
    // The title is text, whatever it holds.
    EXPECT_STREQ(lens.title, "a \"b\"; quit_now");
    EXPECT_NE(out.find("the glass N\"BK7; is in no catalog"), std::string::npos) << out;
    EXPECT_EQ(surface_table[1].medium_kind, kMediumAir);
    out = import_text("c.seq", std::string("tit 'x\x01y'\nini 'a\"b'\n") + kSeqStart + "s 0 1\nsi 0 0\n");
    EXPECT_NE(out.find("Unknown command at line    1"), std::string::npos) << out;
    EXPECT_STREQ(lens.designer, "a\"b");
}

TEST_F(ImportRules, SavingAnImportedLensWritesBesideTheForeignFile)
{
    const std::string foreign = std::string(kSeqStart) + "s 0 5\nsi 0 0\n";
    import_text("keep.seq", foreign);
    EXPECT_EQ(std::string(pref_string(kPrefLensFile)), folder + "/keep.len");
    take_output();
    EXPECT_EQ(run("file_save"), 0) << take_output();
    EXPECT_EQ(pf::read_file(folder + "/keep.seq").value_or(""), foreign);
    const std::string saved = pf::read_file(folder + "/keep.len").value_or("");
    EXPECT_EQ(saved.rfind("// VORN", 0), 0u) << saved;
    // A file of that name that is no lens file is written over only when the user says so.
    const std::string other = "not a lens\n";
    std::ofstream(folder + "/keep.len", std::ios::binary | std::ios::trunc) << other;
    answer = 1;
    EXPECT_EQ(run("file_save"), 0);
    EXPECT_EQ(pf::read_file(folder + "/keep.len").value_or(""), other);
    answer = 0;
    EXPECT_EQ(run("file_save"), 0);
    EXPECT_EQ(pf::read_file(folder + "/keep.len").value_or("").rfind("// VORN", 0), 0u);
    // A foreign file with the lens-file extension is never the lens's own name.
    EXPECT_EQ(imported_lens_file_name(folder + "/old.LEN"), folder + "/old-imported.len");
}

TEST_F(ImportRules, ImportAsksToSaveAChangedLensFirst)
{
    run_all({"len new", "th 3", "nxt", "end 2"});
    answer = -9999;  // Cancel: nothing is read
    import_text("x.seq", std::string(kSeqStart) + "s 0 5\nsi 0 0\n");
    EXPECT_EQ(surface_table[0].thickness, 3);
    answer = 1;
    import_text("x.seq", std::string(kSeqStart) + "s 0 5\nsi 0 0\n");
    EXPECT_EQ(surface_table[0].thickness, 1e11);
}

TEST_F(ImportRules, ApertureFixesLeaveTheRadiusFiniteWhenTheirDivisorIsZero)
{
    // A flat plate has no power: the image-space slope of the f-number fix is 0.
    import_text("p.zmx", "FNUM 4\nWAVM 1 0.58756 1\nSURF 0\n  DISZ INFINITY\nSURF 1\n  STOP\n  DISZ 5\n"
                         "  GLAS N-BK7\nSURF 2\n  DISZ 10\nSURF 3\n");
    EXPECT_TRUE(std::isfinite(lens.entrance_beam_radius));
    EXPECT_EQ(lens.entrance_beam_radius, 1);
    EXPECT_EQ(lens_setup(), 0);
}

TEST_F(ImportRules, PickupFactorsAndFieldCodesThatChangeMeaningAreNamed)
{
    const std::string out =
        import_text("k.zmx", "ENPD 10\nFTYP 3 0 1 1\nYFLN 2\nWAVM 1 0.58756 1\nSURF 0\n  DISZ INFINITY\n"
                             "SURF 1\n  CURV 0.01\n  DISZ 4\n  GLAS N-BK7\nSURF 2\n  PZUP 1 2 0 0\n  CURV 0.1 4 9 1\n  DISZ 3\n"
                             "SURF 3\n  TYPE SZERNSAG\nSURF 4\n");
    EXPECT_NE(out.find("FTYP 3 0 1 1: a real image height is taken as the paraxial image height"), std::string::npos) << out;
    EXPECT_NE(out.find("Surface 2, PZUP 1 2 0 0: a thickness pickup takes only the sign of its factor"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Surface 3, TYPE SZERNSAG"), std::string::npos) << out;
    // What the program itself refuses (a pickup from a later surface) is named too.
    EXPECT_NE(out.find("Surface 2, CURV 0.1 4 9 1: the program refuses \"pk cv 7\""), std::string::npos) << out;
    // The field fix makes the paraxial image height the file's 2.
    EXPECT_NEAR(surface_table[lens.image_surface].paraxial_chief_height, 2, 1e-9);
}


TEST_F(ImportRules, SeqQualifiersBecomeTheProgramsRecords)
{
    const std::string out = import_text(
        "q.seq", std::string(kSeqStart) +
                     "s 50 5 n-bk7_schott\n  cir 4\n  ady 1.5\n  k -0.5\n  a 1e-6; b -2e-9; c 3e-12; d 0; e 5e-16\n"
                     "s -50 2\n  cir obs 1.2\n  thi hcy 0.25\n"
                     "s 40 5 n-bk7_schott\n  cir 3\n  dif doe\n  hor -1\n  hwl 550; hct r\n  hco c1 -0.002\n  hco c2 1e-5\n"
                     "s -40 10\n  thi hmy 0\n  cir edg 3\n"
                     "si 0 0\nPIK RDY S4 Z1 RDY S3 Z1 -1\nPIK THI S3 Z1 THI S1 Z1\nPIK RDY S2 RDY S1 2\n");
    // A clear ellipse centred on the aperture's offset instead of a checked circle.
    const SurfaceRecord& s1 = surface_table[1];
    ASSERT_EQ(s1.special_aperture_count, 1);
    EXPECT_EQ(s1.special_apertures[0].type, 1);
    EXPECT_EQ(s1.special_apertures[0].action, 4);
    EXPECT_EQ(s1.special_apertures[0].values[0], 1.5 - 4);
    EXPECT_EQ(s1.special_apertures[0].values[1], 1.5 + 4);
    EXPECT_EQ(s1.conic, -0.5);
    // A term beyond r^10 (E) needs the general radial asphere: A holds r^4 as AS2.
    ASSERT_NE(s1.asphere, nullptr);
    EXPECT_EQ(s1.asphere->kind, kAsphereASR);
    EXPECT_EQ(s1.asphere->coefficients[2], 1e-6);
    EXPECT_EQ(s1.asphere->coefficients[4], 3e-12);
    EXPECT_EQ(s1.asphere->coefficients[6], 5e-16);
    const SurfaceRecord& s2 = surface_table[2];
    ASSERT_EQ(s2.special_aperture_count, 1);
    EXPECT_EQ(s2.special_apertures[0].action, 2);
    EXPECT_EQ(s2.thickness_solve_kind, kThicknessPYC);
    EXPECT_EQ(s2.thickness_solve_value, 0.25);
    // The diffractive surface: order, design wavelength in micrometres, the radial terms.
    const DiffractiveRecord* d = surface_table[3].diffractive;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, 0);
    EXPECT_EQ(surface_table[3].diffraction_order, -1);
    EXPECT_NEAR(d->design_wavelength, 0.55, 1e-15);
    ASSERT_GE(d->count, 3);
    EXPECT_EQ(d->coefficients[1], -0.002);
    EXPECT_EQ(d->coefficients[2], 1e-5);
    EXPECT_EQ(surface_table[4].thickness_solve_kind, kThicknessPY);
    EXPECT_NE(out.find("Surface 4, cir edg 3: an edge for drawing"), std::string::npos) << out;
    // Pickups onto the first-named surface; a scale other than 1 or -1 is named.
    EXPECT_EQ(surface_table[4].curvature_solve_kind, kCurvaturePickupReversed);
    EXPECT_EQ(surface_table[4].curvature_pickup_surface, 3);
    EXPECT_EQ(surface_table[3].thickness_solve_kind, kThicknessPickup);
    EXPECT_EQ(surface_table[3].thickness_pickup_surface, 1);
    EXPECT_NE(out.find("PIK RDY S2 RDY S1 2: a pickup the program does not have"), std::string::npos) << out;
}

TEST_F(ImportRules, ZmxSquareAperturesAndTheirOffset)
{
    import_text("sq.zmx", std::string(kZmxStart) +
                              "SURF 1\n  SQAP 3.0 2 0\n  OBDC 0.5 -1\n  DISZ 5\n"
                              "SURF 2\n  CLAP 0 4 0\n  OBDC 0 2\n  DISZ 5\nSURF 3\n  CLAP 0 4 0\n  DISZ 5\nSURF 4\n");
    const SurfaceRecord& a = surface_table[1];
    ASSERT_EQ(a.special_aperture_count, 1);
    EXPECT_EQ(a.special_apertures[0].type, 2);
    EXPECT_EQ(a.special_apertures[0].values[0], -3.0);  // y from -1 - 2
    EXPECT_EQ(a.special_apertures[0].values[1], 1.0);
    EXPECT_EQ(a.special_apertures[0].values[4], -2.5);  // x from 0.5 - 3
    EXPECT_EQ(a.special_apertures[0].values[5], 3.5);
    // A checked circle moved off the axis becomes a clear ellipse there, unchecked.
    const SurfaceRecord& b = surface_table[2];
    ASSERT_EQ(b.special_aperture_count, 1);
    EXPECT_EQ(b.special_apertures[0].values[0], -2.0);
    EXPECT_EQ(b.special_apertures[0].values[1], 6.0);
    EXPECT_NE(b.aperture_checked, 1);
    EXPECT_EQ(surface_table[3].aperture_checked, 1);
    EXPECT_EQ(surface_table[3].aperture_radius, 4);
}

}  // namespace
}  // namespace vr
