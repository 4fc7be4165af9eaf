// The catalog-glass list and the table-glass sheet, opened by the glass cell's popup command as
// the lens sheet opens them. The lens is a thin singlet of N-BK7 at the F, d and C lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_data.h"
#include "optics/sheets/glass_sheets.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

constexpr int kOhara = 4;   // the largest catalog of the installation
constexpr int kSchott = 8;

struct CatalogLine {
    std::string name;
    double nd, vd;
};

// The catalog file read here on its own: name, nd and vd of each line after the header.
std::vector<CatalogLine> read_catalog_file(const char* file)
{
    std::ifstream in(std::string(VORN_TEST_DATA) + "/../../data/glc/" + file);
    std::vector<CatalogLine> lines;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        CatalogLine c;
        if (fields >> c.name >> c.nd >> c.vd) lines.push_back(c);
    }
    return lines;
}

std::string trimmed(const char* name)
{
    std::string s(name);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

class GlassSheets : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        glass_sheets_reset();
        revert_copies_used = {kMsgTableGlassSheetRevert};
        remove_copy(kMsgTableGlassSheetRevert);
        run_all({"len new", "wv 0.58756 0.48613 0.65627", "ebr 10", "nxt", "rd 50", "th 5", "gla n-bk7", "nxt",
                 "rd -50", "th 45", "end 3"});
        lens.current_surface = 1;
        take_output();
    }
    void TearDown() override
    {
        glass_sheets_reset();
        SheetSteps::TearDown();
    }
    void open_list(int catalog)
    {
        lens.current_surface = 1;
        char text[32];
        std::snprintf(text, sizeof text, "glassopt %d", 100 + catalog);
        open(text);
    }
    // The glass names the list shows, in their order.
    std::vector<std::string> shown_names()
    {
        std::vector<std::string> names;
        const std::vector<std::string> r = rows();
        for (std::size_t i = 1; i < r.size(); ++i) {
            std::istringstream words(r[i]);
            std::string w;
            while (words >> w)
                if (!std::isdigit(static_cast<unsigned char>(w[0]))) names.push_back(w);
        }
        return names;
    }
};

TEST_F(GlassSheets, SortedListsEqualAnIndependentSortOfTheCatalogColumns)
{
    struct Case {
        int catalog;
        const char* file;
    };
    for (const Case& c : {Case{kOhara, "ohara.glc"}, Case{kSchott, "schott.glc"}}) {
        SCOPED_TRACE(c.file);
        const std::vector<CatalogLine> file = read_catalog_file(c.file);
        ASSERT_EQ(int(file.size()), glass_catalogs[c.catalog].count);
        for (int mode : {kGlassSortCatalog, kGlassSortNd, kGlassSortVd}) {
            SCOPED_TRACE(mode);
            std::vector<CatalogLine> sorted = file;
            // Equal figures keep the catalog's order.
            if (mode == kGlassSortNd)
                std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.nd < b.nd; });
            if (mode == kGlassSortVd)
                std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.vd < b.vd; });
            open_list(c.catalog);
            activate(mode == kGlassSortCatalog ? kGlassFieldSortName : mode == kGlassSortNd ? kGlassFieldSortNd : kGlassFieldSortVd);
            EXPECT_EQ(catalog_list_sort_mode(), mode);
            const std::vector<std::string> names = shown_names();
            ASSERT_EQ(names.size(), sorted.size()) << all_rows();
            for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(names[i], sorted[i].name) << "place " << i;
            // Seven to a line in catalog order, else six led by the figure of the first.
            const std::vector<std::string> r = rows();
            ASSERT_GE(r.size(), 2u);
            char lead[32] = "";
            if (mode == kGlassSortNd) std::snprintf(lead, sizeof lead, " %-10.6f", sorted[0].nd);
            if (mode == kGlassSortVd) std::snprintf(lead, sizeof lead, " %-10.2f", sorted[0].vd);
            char first[16];
            std::snprintf(first, sizeof first, " %-10s", sorted[0].name.c_str());
            EXPECT_EQ(r[1].substr(0, std::strlen(lead) + std::strlen(first)), std::string(lead) + first);
            const std::size_t per_line = mode == kGlassSortCatalog ? 7 : 6;
            EXPECT_EQ(r.size(), 1 + (sorted.size() + per_line - 1) / per_line);
            escape();
            ASSERT_EQ(sheet_level_count, 0);
        }
    }
}

TEST_F(GlassSheets, WithTwoWavelengthsTheVdSortIsNotOfferedAndARememberedOneShowsTheCatalogOrder)
{
    open_list(kSchott);
    activate(kGlassFieldSortVd);
    ASSERT_EQ(catalog_list_sort_mode(), kGlassSortVd);
    escape();
    run_all({"wv 0.58756 0.48613"});
    open_list(kSchott);
    EXPECT_TRUE(read_only(kGlassFieldSortVd));
    EXPECT_FALSE(read_only(kGlassFieldSortNd));
    const std::vector<std::string> names = shown_names();
    ASSERT_EQ(int(names.size()), glass_catalogs[kSchott].count);
    for (int i = 0; i < glass_catalogs[kSchott].count; ++i)
        ASSERT_EQ(names[std::size_t(i)], trimmed(glass_catalogs[kSchott].entries[i].name));
    // The vd label marked would say otherwise: the catalog-order label is the marked one.
    EXPECT_EQ(find(kGlassFieldSortName) & 0x7800, 0x3000);
}

TEST_F(GlassSheets, EscapeKeepsTheSurfacesGlassAndAChoiceAssignsTheGlass)
{
    const std::string before = trimmed(surface_table[1].glass_name);
    ASSERT_EQ(before, "N-BK7");
    open_list(kOhara);
    ASSERT_GE(find(kGlassFieldEntry, 3), 0);
    send(kSheetEventSelected, kGlassFieldEntry, 3);
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(trimmed(surface_table[1].glass_name), before);
    // Chosen with the cursor on a glass: it becomes the surface's, with its catalog index.
    open_list(kOhara);
    const CatalogGlassEntry& chosen = glass_catalogs[kOhara].entries[3];
    ASSERT_GE(find(kGlassFieldEntry, 3), 0);
    close_normally();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(trimmed(surface_table[1].glass_name), trimmed(chosen.name));
    EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogGlass);
    ASSERT_NE(surface_table[1].index_table, nullptr);
    // At the d line the catalog's nd (the dispersion formula reproduces it to 1e-5).
    EXPECT_NEAR(surface_table[1].index_table[0], chosen.nd, 2e-5);
}

TEST_F(GlassSheets, ATableGlassTypedInTheSheetGivesExactlyThoseIndices)
{
    const double bk7[3] = {surface_table[1].index_table[0], surface_table[1].index_table[1],
                           surface_table[1].index_table[2]};
    ASSERT_EQ(run("glassopt 0"), 0);
    passes();
    ASSERT_EQ(sheet_level_count, 1);
    // A surface with a catalog glass: the new glass is named after the surface and starts from
    // the catalog glass's indices.
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "GLASS1");
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 6u) << all_rows();
    EXPECT_EQ(r[1], "Glass name: GLASS1    ");
    char row[80];
    std::snprintf(row, sizeof row, " 2    0.486130 %11.6f", bk7[1]);
    EXPECT_EQ(r[4], row);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(surface_table[1].index_table[i], bk7[i]);
    // Typed indices go into the lens at once; 0 is refused with the limit.
    const double typed[3] = {1.6, 1.61, 1.595};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(send_real(kGlassFieldTableIndex, i, typed[i]), 0);
    EXPECT_EQ(send_real(kGlassFieldTableIndex, 1, 0.0), -9999);
    EXPECT_NE(take_output().find("An index must be at least 1e-20"), std::string::npos);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(surface_table[1].index_table[i], typed[i], 1e-12);
    close_normally();
    EXPECT_EQ(sheet_level_count, 0);
    // The glass listing of the lens gives the typed indices.
    ASSERT_EQ(run("lse"), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(surface_table[1].index_table[i], typed[i], 1e-12);
    EXPECT_EQ(surface_table[1].medium_kind == kMediumTableGlass || surface_table[1].medium_kind == kMediumTableResolved, true);
}

TEST_F(GlassSheets, EscapeLeavesTheSurfacesGlassAsItWas)
{
    const double nd = surface_table[1].index_table[0];
    ASSERT_EQ(run("glassopt 0"), 0);
    passes();
    ASSERT_EQ(send_real(kGlassFieldTableIndex, 0, 1.7), 0);
    ASSERT_EQ(send_text(kGlassFieldTableName, 1, "mine"), 0);
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "MINE");
    test::step_box_answer = 0;
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(trimmed(surface_table[1].glass_name), "N-BK7");
    EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogGlass);
    EXPECT_DOUBLE_EQ(surface_table[1].index_table[0], nd);
}

TEST_F(GlassSheets, ClosingUnderANameATableGlassHasReplacesItsTables)
{
    // A table glass TAB after surface 2, then surface 1 given one of the same name.
    run_all({"len new", "wv 0.58756 0.48613 0.65627", "ebr 10", "nxt", "rd 50", "th 5", "gla n-bk7", "nxt",
             "rd -50", "th 45", "gla tab 1.7 1.71 1.69", "end 3"});
    lens.current_surface = 1;
    ASSERT_EQ(run("lse"), 0);
    take_output();
    int tables_before = 0;
    for (int i = 1; i < glass_cache_count; ++i) tables_before += glass_cache[i].dispersion_kind == kDispersionTable;
    ASSERT_EQ(run("glassopt 0"), 0);
    passes();
    ASSERT_EQ(send_text(kGlassFieldTableName, 1, "tab"), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(send_real(kGlassFieldTableIndex, i, 1.55 + 0.01 * i), 0);
    close_normally();
    int tables_after = 0, named = 0, entry = -1;
    for (int i = 1; i < glass_cache_count; ++i)
        if (glass_cache[i].dispersion_kind == kDispersionTable) {
            ++tables_after;
            if (trimmed(glass_cache[i].name) == "TAB") ++named, entry = i;
        }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(tables_after, tables_before);
    ASSERT_GE(entry, 0);
    EXPECT_DOUBLE_EQ(glass_cache[entry].table_values[0], 1.55);
    EXPECT_DOUBLE_EQ(glass_cache[entry].table_values[2], 1.57);
}

}  // namespace
}  // namespace vr
