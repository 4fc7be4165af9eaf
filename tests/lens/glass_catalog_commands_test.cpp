// The glass catalog and private glass commands typed as lines: listings of the hand-made test
// catalogs, lookup failures with the glass name, and private glasses that are stored, read
// back from the rewritten file, refused and deleted.
#include <cmath>
#include <cstring>

#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_index.h"
#include "tests/lens/command_road.h"

namespace vr {
namespace {

class GlassCommands : public CommandRoad {
protected:
    void SetUp() override
    {
        CommandRoad::SetUp();
        load_glass_catalogs();
    }
    // The private glass as the file now holds it: the catalog is read again from disk.
    bool read_back(const char* name, CatalogGlassEntry* entry, GlassCacheEntry* record)
    {
        close_glass_catalogs();
        load_glass_catalogs();
        char padded[kGlassNameLength + 1];
        pad_glass_name(name, padded);
        const int i = find_in_catalog(kPrivateSlot, padded);
        if (i < 0) return false;
        *entry = glass_catalogs[kPrivateSlot].entries[i];
        *record = GlassCacheEntry{};
        read_glass_record(entry->file_offset, kPrivateSlot, record);
        return true;
    }
    std::vector<std::string> private_names()
    {
        std::vector<std::string> names;
        const GlassCatalog& c = glass_catalogs[kPrivateSlot];
        for (int i = 0; i < c.count; ++i) names.push_back(trimmed_glass_name(c.entries[i].name));
        return names;
    }
};

TEST_F(GlassCommands, CatalogListings)
{
    std::vector<std::string> out = run("glass_catalog 0 schott");
    ASSERT_EQ(out.size(), 2u) << shown_text();
    EXPECT_EQ(out[0], "Catalog SCHOTT, 4 glasses");
    EXPECT_EQ(out[1].substr(0, 44), "DUPL       F2         N-BK7      N-SF6      ");

    // Glasses 3 to 2: from 3 to the catalog's last glass, each with its formula.
    out = run("glass_catalog 1 schott 3 2");
    ASSERT_EQ(out.size(), 3u) << shown_text();
    EXPECT_EQ(out[1].rfind("  3 N-BK7      Sellmeier", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("  4 N-SF6      Sellmeier", 0), 0u) << out[2];
    double b1 = 0;
    ASSERT_EQ(std::sscanf(out[1].c_str() + 25, "%lf", &b1), 1) << out[1];
    EXPECT_NEAR(b1, 1.03961212, 1e-6);

    out = run("glass_catalog 1 hoya 1 99");
    EXPECT_EQ(out[0].rfind("Catalog HOYA, ", 0), 0u) << out[0];

    // One glass by name, found in the catalog the lookup order reaches first.
    out = run("glass_catalog 2 misc 1 1 f2");
    ASSERT_EQ(out.size(), 2u) << shown_text();
    EXPECT_EQ(out[0], "Catalog SCHOTT, 4 glasses");
    EXPECT_EQ(out[1].rfind(" F2         Schott", 0), 0u) << out[1];
    out = run("glass_catalog 2 misc 1 1 dupl");
    EXPECT_EQ(out[0], "Catalog PRIVATE, 1 glasses");
    out = run("glass_catalog 2 misc 1 1 nosuch");
    EXPECT_TRUE(out.empty());
    EXPECT_NE(shown_text().find("Glass NOSUCH is not in the catalogs."), std::string::npos) << shown_text();
}

TEST_F(GlassCommands, APrivateGlassIsStoredAndReadBackUnchanged)
{
    // A Sellmeier glass given the coefficients of a maker's catalog line: its catalog figures
    // come out as the maker's nd and vd.
    std::vector<std::string> out =
        run("private_glass 0 mine 2 1.03961212 0.231792344 1.01046945 0.00600069867 0.0200179144 103.560653 71 "
            "1.86e-6 1.31e-8 -1.37e-11 4.34e-7 6.27e-10 0.17");
    EXPECT_NE(shown_text().find("Glass MINE stored in the private catalog."), std::string::npos) << shown_text();
    CatalogGlassEntry e{};
    GlassCacheEntry r{};
    ASSERT_TRUE(read_back("mine", &e, &r));
    EXPECT_NEAR(e.nd, 1.516800, 1e-5);
    EXPECT_NEAR(e.vd, 64.17, 0.05);
    EXPECT_EQ(e.tce, 71);
    EXPECT_EQ(e.transmission, 1.0);
    EXPECT_STREQ(e.bubble, "?");
    EXPECT_EQ(e.availability, '?');
    EXPECT_EQ(r.dispersion_kind, kDispersionSellmeier);
    const double typed[6] = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.coefficients[k], typed[k], 1e-8 * std::fabs(typed[k])) << k;
    EXPECT_EQ(r.thermal_kind, 1);
    const double thermal[6] = {1.86e-6, 1.31e-8, -1.37e-11, 4.34e-7, 6.27e-10, 0.17};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.thermal[k], thermal[k], 1e-8 * std::fabs(thermal[k])) << k;
    EXPECT_EQ(r.tce, 71);

    // A Conrady glass through three indices at the lens wavelengths gives those indices back
    // (n = n0 + A / w + B / w^3.5, evaluated here on its own).
    run("private_glass 0 conr 1 1.5 1.51 1.49");
    ASSERT_TRUE(read_back("conr", &e, &r));
    ASSERT_EQ(r.dispersion_kind, kDispersionConrady);
    const double w[3] = {0.58756, 0.48613, 0.65627}, n[3] = {1.5, 1.51, 1.49};
    for (int k = 0; k < 3; ++k) {
        const double nk = r.coefficients[0] + r.coefficients[1] / w[k] + r.coefficients[2] / std::pow(w[k], 3.5);
        EXPECT_NEAR(nk, n[k], 1e-7) << k;
    }
    EXPECT_EQ(r.thermal_kind, 0);
    // The file stays sorted by name, whatever the order of adding.
    EXPECT_EQ(private_names(), (std::vector<std::string>{"CONR", "DUPL", "MINE"}));

    // Replacing keeps the glass's place and its new record.
    run("private_glass 0 mine 0 2.27 -0.01 0.012 0 0 0 80");
    ASSERT_TRUE(read_back("mine", &e, &r));
    EXPECT_EQ(r.dispersion_kind, kDispersionSchott);
    EXPECT_EQ(r.coefficients[0], 2.27);
    EXPECT_EQ(e.tce, 80);
    EXPECT_EQ(private_names(), (std::vector<std::string>{"CONR", "DUPL", "MINE"}));
}

TEST_F(GlassCommands, PrivateGlassRefusalsAndDeleting)
{
    run("private_glass 0 mine 1 1.6 1.61 1.59");
    run("private_glass 0 \" lead\" 1 1.6 1.61 1.59");
    EXPECT_NE(shown_text().find("must not begin with a blank"), std::string::npos) << shown_text();

    // A glass the lens uses stays.
    pad_glass_name("mine", surface_table[1].glass_name);
    run("private_glass 1 mine");
    EXPECT_NE(shown_text().find("Glass MINE is used by the lens"), std::string::npos) << shown_text();
    EXPECT_EQ(private_names(), (std::vector<std::string>{"DUPL", "MINE"}));

    std::memcpy(surface_table[1].glass_name, "AIR       ", kGlassNameLength + 1);
    run("private_glass 1 mine");
    EXPECT_NE(shown_text().find("Glass MINE deleted"), std::string::npos) << shown_text();
    CatalogGlassEntry e{};
    GlassCacheEntry r{};
    EXPECT_FALSE(read_back("mine", &e, &r));
    EXPECT_EQ(private_names(), std::vector<std::string>{"DUPL"});
    run("private_glass 1 mine");
    EXPECT_NE(shown_text().find("Glass MINE is not in the catalogs."), std::string::npos) << shown_text();
}

}  // namespace
}  // namespace vr
