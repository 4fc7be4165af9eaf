// Inserting catalog parts into the lens through the program's own command road: the module
// lines, the locks, the lens unit, the glass replacement of old parts, the command walk, the
// magnification adjustment, and the shipped catalog checked against independent focal lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "optics/files/lens_catalog.h"
#include "framework/command/conditions.h"
#include "framework/command/file_trust.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "optics/files/lens_catalog_commands.h"
#include "optics/files/lens_catalog_insert.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/system_matrix.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

// A null pointer gives an empty string. Only trailing blanks are cut, so "AC  " becomes "AC" while
// leading or inner blanks stay, and a padded table field can be compared with a plain literal.
std::string trimmed(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The helpers work on the shared lens and surface_table, so a test that inserts several parts must
// start a new lens before each one.
class CatalogInsertion : public test::ProgramRoad {
protected:
    // Inserts at surface 1 of the blank lens with text output off, as the browser does.
    void insert(const std::string& data, const std::string& name, int type, double semi = 5)
    {
        // Fixing the insertion point puts an n-surface part at surfaces 1 to n, which is why the
        // tests can index surface_table directly.
        lens.current_surface = 1;
        // Drops output left by earlier commands, so a later take_output() shows what this
        // insertion reported. Those messages are still captured although text output is switched
        // off around the call.
        take_output();
        set_text_output_enabled(false);
        insert_catalog_part(data, name, type, semi);
        set_text_output_enabled(true);
    }
    // Traces surfaces first to last paraxially at the current wavelength and takes the reciprocal
    // of w1 as the focal length. The status is checked with EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    double efl_of(int first, int last)
    {
        double h1 = 0, h2 = 0, w1 = 0, w2 = 0;
        EXPECT_EQ(paraxial_system_matrix(kSectionY, lens.current_wavelength, first, last, &h1, &h2, &w1, &w2), 0);
        return 1 / w1;
    }
};

// Needs no lens, as both functions work on text alone. Pieces are stripped of surrounding blanks
// and line ends, and empty pieces vanish. The surface count is one plus the commands that begin
// with NXT in either case, so "nxt;NXT;NXTX" gives 1 + 3 = 4 and an empty part still counts as one
// surface.
TEST(PartCommands, SplitAtSemicolonsOutsideQuotes)
{
    struct Case {
        const char* data;
        std::vector<std::string> commands;
        int surfaces;
    } cases[] = {
        {"RD 10; TH 2;\nNXT; RD 0;", {"RD 10", "TH 2", "NXT", "RD 0"}, 2},
        {"NOT \"a;b\"; GLA N-BK7", {"NOT \"a;b\"", "GLA N-BK7"}, 1},
        {" ;;\r\n ; ", {}, 1},
        {"NOT \"open; NXT;", {"NOT \"open; NXT;"}, 1},  // an unclosed quote runs to the end
        {"nxt;NXT;NXTX", {"nxt", "NXT", "NXTX"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::vector<std::string> got = split_part_commands(c.data);
        EXPECT_EQ(got, c.commands);
        EXPECT_EQ(part_surface_count(got), c.surfaces);
    }
}

// The expected group positions are 1 on the first surface, 2 on inner ones and 3 on the last.
// Types 1 and 2 make an element, type 3 an element group. The four parts cover two, three, four
// and one surfaces, since the single-surface part follows its own rules.
TEST_F(CatalogInsertion, ModulesAndLocks)
{
    struct Case {
        const char* name;
        int type;
        const char* data;
        int surfaces;
        int group_kind;
    } cases[] = {
        {"PCX", 1, "RD 25.84; TH 5; GLA N-BK7; NXT; RD 0;", 2, kGroupElement},
        {"AC", 2, "RD 60; TH 6; GLA N-BK7; NXT; RD -40; TH 3; GLA N-SF5; NXT; RD -150;", 3, kGroupElement},
        {"GRP", 3, "RD 0; TH 5; GLA N-BK7; NXT; RD -50; TH 1; AIR; NXT; RD 50; TH 5; GLA N-BK7; NXT; RD 0;", 4,
         kGroupElementGroup},
        {"ONE", 1, "RD 10; GLA N-BK7;", 1, kGroupElement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh lens for each part; otherwise the previous part would still be there and be
        // pushed behind the new one.
        ASSERT_EQ(run("LEN NEW \"t\" 0 2"), 0);
        ASSERT_EQ(run("END 2"), 0);
        const int image_before = lens.image_surface;
        insert(c.data, c.name, c.type, 6.35);
        EXPECT_EQ(lens.image_surface, image_before + c.surfaces);
        const int first = 1, last = c.surfaces;
        EXPECT_EQ(surface_table[first].group_kind, c.group_kind);
        EXPECT_EQ(surface_table[first].group_position, 1);
        EXPECT_EQ(trimmed(surface_table[first].group_name), c.name);
        for (int s = first; s <= last; ++s) {
            SCOPED_TRACE(s);
            const SurfaceRecord& r = surface_table[s];
            EXPECT_EQ(r.curvature_solve_kind, kCurvatureFixed);
            EXPECT_EQ(r.aperture_kind, kApertureFixed);
            EXPECT_DOUBLE_EQ(r.aperture_radius, 6.35);
            // The thickness and medium after the last surface describe the space behind the part,
            // which belongs to the surrounding lens, so those locks are expected only on the
            // surfaces before it.
            if (s < last) {
                EXPECT_EQ(r.thickness_solve_kind, kThicknessFixed);
                EXPECT_TRUE(r.medium_kind == kMediumCatalogFixed || r.medium_kind == kMediumAirFixed);
                EXPECT_EQ(r.group_kind, c.group_kind);
                // Reached only by parts of three or more surfaces: surface 2 of AC, surfaces 2 and
                // 3 of GRP.
                if (s > first) {
                    EXPECT_EQ(r.group_position, 2);
                }
            } else if (c.surfaces > 1) {
                EXPECT_EQ(r.group_position, 3);  // the module ended here
                EXPECT_NE(r.thickness_solve_kind, kThicknessFixed);
            } else {
                // One surface: the module is opened, never ended, and only its shape is locked.
                EXPECT_EQ(r.thickness_solve_kind, kThicknessGiven);
                EXPECT_EQ(r.medium_kind, kMediumCatalogGlass);
            }
        }
        // The blank lens's own surface follows the part, unlocked.
        EXPECT_NE(surface_table[last + 1].curvature_solve_kind, kCurvatureFixed);
    }
    // The group's air space is locked as fixed air, its glasses as fixed catalog glasses.
    EXPECT_EQ(std::string(take_output()).find("cannot be run"), std::string::npos);
}

// Only air and catalog glasses have fixed forms: a model glass locked as a fixed catalog glass
// would be written "GLF name" and read back as air.
TEST_F(CatalogInsertion, LockKeepsModelGlasses)
{
    // Surface 1 carries the model glass and surface 2 the air space, so one part shows both
    // outcomes: the air gets its fixed form, the model glass keeps its kind, and the thickness
    // beside it is locked all the same.
    insert("RD 30; TH 4; GLA MOD 1.6 40; NXT; RD -30; TH 1; AIR; NXT; RD 0;", "M", 3);
    const int model = surface_table[1].medium_kind;
    EXPECT_TRUE(model == kMediumModelGlass || model == kMediumModelResolved) << model;
    EXPECT_EQ(surface_table[2].medium_kind, kMediumAirFixed);
    EXPECT_EQ(surface_table[1].thickness_solve_kind, kThicknessFixed);
}

// A part name from the index may hold any character above the blank: it stays one module name.
TEST_F(CatalogInsertion, PartNameIsOneArgument)
{
    // The inner quote would end a quoted argument early and let LEN run as a command of its own.
    // The expected name has lost that quote but kept both semicolons.
    insert("RD 30; TH 4; GLA N-BK7; NXT; RD -30;", "Q\";LEN;X", 1);
    EXPECT_EQ(trimmed(surface_table[1].group_name), "Q;LEN;X");
    EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogFixed);
}

TEST_F(CatalogInsertion, LensUnitsScaleEveryLength)
{
    // Lens units are given in millimetres per unit, so catalog lengths are divided by 25.4: radius
    // 50.8 becomes 2, thickness 5.08 becomes 0.2 and semi-diameter 12.7 becomes 0.5. The conic
    // constant has no dimension and must stay -1.
    lens.lens_units = 25.4;
    insert("RD 50.8; CC -1; ASP ASR 8; AS2 2e-6; TH 5.08; GLA N-BK7; NXT; RD -101.6;", "IN", 1, 12.7);
    EXPECT_NEAR(1 / surface_table[1].curvature, 2.0, 1e-12);
    EXPECT_NEAR(1 / surface_table[2].curvature, -4.0, 1e-12);
    EXPECT_NEAR(surface_table[1].thickness, 0.2, 1e-12);
    EXPECT_NEAR(surface_table[1].aperture_radius, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(surface_table[1].conic, -1);
    // z = a r^4 in millimetres is a 25.4^3 r^4 in inches.
    ASSERT_NE(surface_table[1].asphere, nullptr);
    // Guards the read of element 2, which holds the r^4 term set by AS2. With these numbers it
    // should be 2e-6 * 16387.064, about 0.03277.
    ASSERT_GT(surface_table[1].asphere->count, 2);
    EXPECT_NEAR(surface_table[1].asphere->coefficients[2], 2e-6 * std::pow(25.4, 3), 1e-15);
}

// Replacement depends on two things: the part name begins with E, and the new glass exists in a
// catalog. FD5 passes both and becomes SF5, with the old name kept in the surface note. BaF10
// fails the second, so it stays and a message says why. The stored glass names are upper case.
TEST_F(CatalogInsertion, OldGlassesOfEParts)
{
    struct Case {
        const char* name;
        const char* glass_line;
        const char* glass;
        const char* note;
        const char* message;
    } cases[] = {
        {"EFD", "GLA FD5", "SF5", "Glass in catalog: FD5", "replaced by SF5"},
        {"EBAF", "GLA BaF10", "BAF10", nullptr, "BAFN10 is in no glass catalog"},
        {"XBAF", "GLA BaF10", "BAF10", nullptr, nullptr},  // not an "E" part: nothing replaced
        {"ENBK", "GLA N-BK7", "N-BK7", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("LEN NEW \"t\" 0 2"), 0);
        ASSERT_EQ(run("END 2"), 0);
        insert(std::string("RD 30; TH 4; ") + c.glass_line + "; NXT; RD -30;", c.name, 1);
        // Taken once and kept, because reading the output also empties it and the checks below
        // search the same text.
        const std::string out = take_output();
        EXPECT_EQ(trimmed(surface_table[1].glass_name), c.glass);
        EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogFixed);
        // A null note in the table means the surface note is not checked, whereas a null message
        // demands that no "catalog part" text appears at all.
        if (c.note) {
            ASSERT_NE(surface_table[1].note, nullptr);
            EXPECT_EQ(std::string(surface_table[1].note), c.note);
        }
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("catalog part"), std::string::npos) << out;
    }
}

TEST_F(CatalogInsertion, MagnificationZeroPutsTheObjectAtInfinity)
{
    insert("RD 51.68; TH 5; GLA N-BK7; NXT; RD 0;", "P", 1, 10);
    // Saved before the adjustment, which may move the object but must leave its height alone.
    const double height = lens.object_height;
    // Has to follow the insertion, since the beam radius is expected to equal the aperture of the
    // part's first surface. An object distance of 1e20 stands for infinity.
    adjust_catalog_magnification(0);
    EXPECT_DOUBLE_EQ(surface_table[0].thickness, 1e20);
    EXPECT_DOUBLE_EQ(lens.object_height, height);
    EXPECT_DOUBLE_EQ(lens.entrance_beam_radius, surface_table[1].aperture_radius);
    EXPECT_EQ(surface_table[lens.image_surface - 1].thickness_solve_kind, kThicknessPY);
}

// The shipped catalog as the build installed it, against its source and against focal
// lengths computed here.
TEST_F(CatalogInsertion, ShippedCatalogMatchesItsSourceAndItsOptics)
{
    // Three views of the catalog are compared entry by entry: the loaded entries, the index file
    // read here as plain text, and the source file. Each part is then inserted into a blank lens
    // so that its listed focal length can be checked against a paraxial trace.
    const std::string folder = std::string(VORN_BUILD_ROOT) + "/bin/lmo";
    free_lens_catalog();
    ASSERT_EQ(load_lens_catalog_from(folder, "mg_pos"), 0);
    std::ifstream dir_file(folder + "/mg_pos.dir");
    std::ifstream src_file(std::string(VORN_TEST_DATA) + "/../../data/lmo/mg_pos.src");
    ASSERT_TRUE(dir_file && src_file);
    // The source's parts: the command lines of each block, joined as the generator does.
    std::vector<std::string> sources;
    std::string line;
    bool in_part = false;
    while (std::getline(src_file, line)) {
        if (line.rfind("part ", 0) == 0) {
            in_part = true;
            sources.emplace_back();
        } else if (line == "end") {
            in_part = false;
        } else if (in_part) {
            std::string& s = sources.back();
            // Indentation is removed and lines are joined by a newline with none at the end, so "
            // RD 10;" and "  TH 2;" give "RD 10;\nTH 2;". Each line inside a block must hold a
            // non-blank character, or substr would throw.
            s += (s.empty() ? "" : "\n") + line.substr(line.find_first_not_of(' '));
        }
    }
    // Fatal on purpose: the loop below uses one index for both lists.
    ASSERT_EQ(sources.size(), lens_catalog.entries.size());
    // Skips the index file's first line, so that each getline in the loop reads the line belonging
    // to entry i.
    std::getline(dir_file, line);
    // Indexed by part type 1 to 3, with element 0 unused. These flags record which kinds of part
    // the catalog contains, and the final checks fail if a kind is absent and the loop therefore
    // never exercised it.
    bool types_seen[4] = {};
    bool one_surface = false, aspheric = false, e_name = false, nine = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const LensCatalogEntry& e = lens_catalog.entries[i];
        SCOPED_TRACE(e.name);
        // Fills lens_catalog.buffer with this part's commands, so it must precede every use of the
        // buffer in this pass.
        ASSERT_EQ(read_catalog_part(static_cast<int>(i)), 0);
        EXPECT_EQ(lens_catalog.buffer, sources[i]);
        EXPECT_NE(catalog_type_text(e), nullptr);
        ASSERT_TRUE(std::getline(dir_file, line));
        std::vector<std::string> fields;
        std::stringstream fs(line);
        for (std::string f; std::getline(fs, f, ',');)
            fields.push_back(f);
        ASSERT_EQ(fields.size(), 7u);
        const double listed_efl = std::stod(fields[4]);

        ASSERT_EQ(run("LEN NEW \"t\" 0 2"), 0);
        ASSERT_EQ(run("END 2"), 0);
        // The index holds the diameter in thousandths of a millimetre and insert() wants half of
        // it in millimetres: 12700 / 2000 = 6.35.
        insert(lens_catalog.buffer, e.name, e.type, e.diameter / 2000.0);
        const std::vector<std::string> commands = split_part_commands(lens_catalog.buffer);
        const int last = part_surface_count(commands);
        const double efl = efl_of(1, last);
        // The tolerance is relative, one part in a million, and uses the absolute value so that a
        // negative focal length still gives a positive bound.
        EXPECT_NEAR(listed_efl, efl, 1e-6 * std::fabs(efl));
        // Singlets: the thick-lens lensmaker's equation with the index the lens uses.
        if (e.type == 1 && last == 2 && !surface_table[1].asphere) {
            const double n = surface_table[1].index_table[lens.current_wavelength];
            const double c1 = surface_table[1].curvature, c2 = surface_table[2].curvature;
            const double d = surface_table[1].thickness;
            // For n = 1.5, c1 = 0.02, c2 = -0.02 and d = 3 the bracket is 0.04 - 0.0004 = 0.0396,
            // the power 0.0198 and the focal length about 50.5. Aspheres are left out because the
            // formula knows only the two base curvatures.
            const double lensmaker = 1 / ((n - 1) * (c1 - c2 + (n - 1) * d * c1 * c2 / n));
            EXPECT_NEAR(listed_efl, lensmaker, 1e-6 * std::fabs(lensmaker));
        }
        types_seen[e.type] = true;
        one_surface |= last == 1;
        aspheric |= lens_catalog.buffer.find("ASP ASR") != std::string::npos;
        e_name |= e.name[0] == 'E';
        nine |= e.name.size() == 9;
    }
    EXPECT_TRUE(types_seen[1] && types_seen[2] && types_seen[3]);
    EXPECT_TRUE(one_surface && aspheric && e_name && nine);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// Adds a freshly loaded mg_pos catalog to the blank lens. The base fixture is set up first and
// torn down last, and a failed load stops the test before its body runs.
class CatalogCommands : public CatalogInsertion {
protected:
    void SetUp() override
    {
        CatalogInsertion::SetUp();
        free_lens_catalog();
        ASSERT_EQ(load_lens_catalog("mg_pos"), 0);
    }
    void TearDown() override
    {
        free_lens_catalog();
        CatalogInsertion::TearDown();
    }
};

TEST_F(CatalogCommands, SelectListAndInsertByName)
{
    EXPECT_EQ(run("select_lens_catalog mg_pos"), 0);
    EXPECT_NE(take_output().find("Lens catalog mg_pos loaded."), std::string::npos);
    // A name with a path in it must be refused, even though it ends in the name of a catalog that
    // exists.
    EXPECT_NE(run("select_lens_catalog ../mg_pos"), 0);
    EXPECT_NE(take_output().find("The lens catalog ../mg_pos cannot be opened"), std::string::npos);
    EXPECT_EQ(lens_catalog.name, "mg_pos");  // a failed selection keeps the loaded catalog

    ASSERT_EQ(list_lens_catalogs(), 0);
    ASSERT_GE(current_list_count, 1);
    EXPECT_STREQ(current_list[0].name, "mg_pos");

    const int image = lens.image_surface;
    // The lower-case name must find AC0100, and its three surfaces move the image by three. The
    // failed insertion further down is measured against the same starting image number, so it must
    // add nothing.
    EXPECT_EQ(run("lmo_insert ac0100"), 0);
    EXPECT_EQ(lens.image_surface, image + 3);
    EXPECT_EQ(trimmed(surface_table[1].group_name), "AC0100");
    EXPECT_NE(take_output().find("Catalog part AC0100 inserted."), std::string::npos);
    EXPECT_NE(run("lmo_insert NOPART"), 0);
    EXPECT_NE(take_output().find("no part named NOPART"), std::string::npos);
    EXPECT_EQ(lens.image_surface, image + 3);
}

// Covers two separate limits. The command checks the whole part first: 148 + 3 = 151 exceeds 150,
// so it refuses. Calling insert_catalog_part directly skips that check and runs out of room
// midway, after two of the three surfaces.
TEST_F(CatalogCommands, NoRoomForThePart)
{
    ASSERT_EQ(run("LEN NEW \"t\" 0 148"), 0);
    ASSERT_EQ(run("END 148"), 0);
    ASSERT_EQ(lens.image_surface, 148);
    // The whole part does not fit: nothing is inserted.
    EXPECT_NE(run("lmo_insert AC0100"), 0);
    EXPECT_NE(take_output().find("largest lens of 150 surfaces"), std::string::npos);
    EXPECT_EQ(lens.image_surface, 148);

    // Room runs out inside the part: what was made stays, unlocked, and the entry state is back.
    const int contexts = command_context.count;
    lens.current_surface = 1;
    insert_catalog_part("RD 60; TH 6; GLA N-BK7; NXT; RD -40; TH 3; GLA N-SF5; NXT; RD -150;", "AC", 2, 5);
    EXPECT_EQ(lens.image_surface, 150);
    EXPECT_NE(take_output().find("largest number of surfaces (150)"), std::string::npos);
    EXPECT_NE(surface_table[1].curvature_solve_kind, kCurvatureFixed);
    EXPECT_EQ(command_context.count, contexts);
    EXPECT_FALSE(reading_outside_file());
    EXPECT_EQ(flag_test(kBitLensEntry), 0);
}

}  // namespace
}  // namespace vr
