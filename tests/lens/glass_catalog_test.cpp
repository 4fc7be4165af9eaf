#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/command/runtime_basics.h"
#include "framework/command/error_reporting.h"
#include "optics/lens/catalog_index_file.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_commands.h"
#include "optics/lens/glass_index.h"
#include "platform/files.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

using GlassCatalogs = LensFixture;

void set_glass(int s, const char* name, int kind = kMediumCatalogGlass)
{
    pad_glass_name(name, surface_table[s].glass_name);
    surface_table[s].medium_kind = std::uint8_t(kind);
}

TEST_F(GlassCatalogs, IndexesLoadAndMissingFilesAreReported)
{
    EXPECT_EQ(glass_catalogs[8].count, 4);  // schott.glc
    EXPECT_EQ(glass_catalogs[0].count, 1);
    EXPECT_EQ(glass_catalogs[kPrivateSlot].count, 1);
    EXPECT_EQ(glass_catalogs[6].count, 0);  // corning.glc is not in the test folder
    EXPECT_TRUE(message_shown(kMsgCatalogMissing, "corning.glc"));
    EXPECT_EQ(glass_catalog_files[6], nullptr);

    const CatalogGlassEntry& bk7 = glass_catalogs[8].entries[2];
    EXPECT_STREQ(bk7.name, "N-BK7     ");
    EXPECT_EQ(bk7.nd, 1.5168);
    EXPECT_EQ(bk7.vd, 64.17);
    EXPECT_EQ(bk7.tce, 71.0);
    EXPECT_EQ(bk7.chemical, 1);
    EXPECT_STREQ(bk7.bubble, "0");
    EXPECT_EQ(bk7.availability, 'A');
    EXPECT_EQ(find_in_catalog(8, "N-BK7     "), 2);
    EXPECT_EQ(find_in_catalog(8, "N-BK8     "), -1);

    GlassCacheEntry r{};
    read_glass_record(bk7.file_offset, 8, &r);
    EXPECT_EQ(r.dispersion_kind, kDispersionSellmeier);
    EXPECT_EQ(r.coefficients[5], 103.560653);
    EXPECT_EQ(r.thermal_kind, 1);
    EXPECT_EQ(r.thermal[5], 0.17);
    EXPECT_EQ(r.transmission_count, 4);
    EXPECT_EQ(r.trans_wavelengths[3], 0.7);
    EXPECT_EQ(r.tce, 71.0);
    // A closed slot gives air.
    read_glass_record(0, 6, &r);
    EXPECT_STREQ(r.name, "AIR       ");
    EXPECT_EQ(r.dispersion_kind, kDispersionNone);
}

TEST_F(GlassCatalogs, BadLinesAreNamedAndTheRestLoads)
{
    // misc.glc: a short line, one with an extra value, one with a word for a number, a good
    // line, and a header that promises one line more than the file holds.
    EXPECT_TRUE(message_shown(kMsgBadCatalogLine, "misc.glc: short"));
    EXPECT_TRUE(message_shown(kMsgBadCatalogLine, "misc.glc: too many values"));
    EXPECT_TRUE(message_shown(kMsgBadCatalogLine, "misc.glc: not a number"));
    std::vector<std::string> bad;
    for (const std::string& m : shown)
        if (message_matches(m, kMsgBadCatalogLine)) bad.push_back(m);
    ASSERT_EQ(bad.size(), 4u);
    const int lines[] = {2, 3, 4, 6};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const std::string line_part = message_with(kMsgBadCatalogLine, lines[i]);  // up to the reason
        EXPECT_EQ(bad[i].compare(0, line_part.find('('), line_part, 0, line_part.find('(')), 0) << bad[i];
    }
    ASSERT_EQ(glass_catalogs[1].count, 1);
    EXPECT_STREQ(glass_catalogs[1].entries[0].name, "GOOD      ");

    struct Case {
        const char* line;
        const char* reason;
    };
    const std::string good = "G          1.5 60 0 0 0 0 0 0 0 ? ? 3 3 1.49 0.004 0.0002 0 0 0 0";
    const std::string long_line = good + std::string(1100, ' ');
    std::string many_pairs = "G          1.5 60 0 0 0 0 0 0 0 ? ? 0 0 0 0 1 55";
    for (int i = 0; i < 55; ++i) many_pairs += " 0.5 0.9";
    const Case cases[] = {
        {good.c_str(), nullptr},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 3 3 1.49 0.004", "short"},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 3 3 1.49 0.004 0.0002 0 0 0 0 9", "too many values"},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 3 3 1.49 x 0.0002 0 0 0 0", "not a number"},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 1 6 1 2 3 4 5 nan 0 0 0 0", "not a number"},
        {"G          1.5 60 0 0 0 0 0 0 0 ABCD ? 0 0 0 0 0 0", "not a number"},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 0 0 0 0 1 -2", "not a number"},
        {"G", "short"},
        {long_line.c_str(), "too long"},
        // Transmission counts that promise more pairs than the line holds end at once (one of
        // 9e18 used to loop for ever); a count above 40 with all its pairs present reads.
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 0 0 0 0 1 9000000000000000000 0.4 0.9", "short"},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 0 0 0 0 1 1000000000 0.4 0.9", "short"},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 0 0 0 0 1 2 0.4 0.9 0.5", "short"},
        {"G          1.5 60 0 0 0 0 0 0 0 ? ? 0 0 0 0 1 2 0.4 0.9 0.5 0.95", nullptr},
        {many_pairs.c_str(), nullptr},
    };
    for (const auto& c : cases) {
        const char* got = parse_glass_line(c.line, nullptr, nullptr);
        if (c.reason)
            EXPECT_STREQ(got, c.reason) << c.line;
        else
            EXPECT_EQ(got, nullptr) << c.line;
    }
}

TEST_F(GlassCatalogs, TransmissionTablesHoldAtMostFortyPairs)
{
    const CatalogGlassEntry& e = glass_catalogs[5].entries[0];  // hoya.glc: 55 pairs
    EXPECT_STREQ(e.bubble, "ABC");
    EXPECT_EQ(e.availability, 'Z');
    GlassCacheEntry r{};
    read_glass_record(e.file_offset, 5, &r);
    EXPECT_EQ(r.transmission_count, 40);
    EXPECT_NEAR(r.trans_wavelengths[39], 0.3 + 0.02 * 39, 1e-12);
    const std::string line = format_glass_line(e, r);
    GlassCacheEntry back{};
    ASSERT_EQ(parse_glass_line(line.c_str(), nullptr, &back), nullptr);
    EXPECT_EQ(back.transmission_count, 40);
}

TEST_F(GlassCatalogs, LookupOrderAndCache)
{
    // All-air lens: nothing added.
    ASSERT_EQ(resolve_lens_glasses(), 0);
    EXPECT_EQ(glass_cache_count, 1);

    lens.image_surface = 5;
    set_glass(1, "n-bk7");
    set_glass(3, "N-BK7");
    set_glass(4, "DUPL");
    ASSERT_EQ(resolve_lens_glasses(), 0);
    EXPECT_EQ(glass_cache_count, 3);  // air, N-BK7 once, DUPL
    EXPECT_EQ(surface_table[1].index_table, surface_table[3].index_table);
    EXPECT_EQ(surface_table[0].index_table, glass_cache[0].indices);
    EXPECT_EQ(surface_table[2].index_table[1], 1.0);
    EXPECT_NEAR(surface_table[1].index_table[0], 1.5168, 2e-4);
    EXPECT_NE(surface_table[1].transmittance_table, nullptr);
    // DUPL is in schott.glc and private.glc: the private one wins (Conrady n0 1.68).
    const int dupl = find_cached_glass("DUPL      ");
    EXPECT_EQ(glass_cache[dupl].dispersion_kind, kDispersionConrady);
    EXPECT_EQ(glass_cache[dupl].coefficients[0], 1.68);

    // Unknown names: -1391 with the name, then -402 for the surface, and the pass stops.
    set_glass(2, "NOSUCH");
    clear_shown();
    EXPECT_EQ(resolve_lens_glasses(), kMsgUnresolvedGlass);
    EXPECT_TRUE(message_shown(kMsgGlassNotFound, "NOSUCH"));
    EXPECT_TRUE(message_shown(kMsgUnresolvedGlass));

    // An obsolete glass warns only when asked to.
    static bool warnings;
    warnings = false;
    lens_services.glass_warnings = [] { return warnings; };
    set_glass(2, "OLDGLASS");
    clear_shown();
    ASSERT_EQ(resolve_lens_glasses(), 0);
    EXPECT_FALSE(message_shown(kMsgObsoleteGlass));
    warnings = true;
    new_lens();
    lens.image_surface = 3;
    set_glass(2, "OLDGLASS");
    ASSERT_EQ(resolve_lens_glasses(), 0);
    EXPECT_TRUE(message_shown(kMsgObsoleteGlass, "OLDGLASS"));

    // The renaming of "O_" names through their list is in the scenario of glass names.
}

TEST_F(GlassCatalogs, CacheGrowsByTwenty)
{
    GlassCacheEntry r{};
    r.dispersion_kind = kDispersionConrady;
    r.coefficients[0] = 1.5;
    for (int i = 1; i <= 20; ++i) {
        char name[11];
        std::snprintf(name, sizeof name, "G%-9d", i);
        ASSERT_EQ(add_cached_glass(name, r), i);
    }
    EXPECT_EQ(glass_cache_count, 21);
    EXPECT_EQ(glass_cache_capacity, 40);
    EXPECT_EQ(glass_cache[20].indices[0], 1.5);
    EXPECT_EQ(find_cached_glass("G19       "), 19);
}

TEST_F(GlassCatalogs, MirrorsAndPickupsContinueTheMedium)
{
    lens.image_surface = 6;
    set_glass(1, "N-BK7");
    set_glass(2, "REFLECT", kMediumMirror);
    set_glass(4, "N-SF6");
    surface_table[3].medium_kind = kMediumGlassPickup;
    surface_table[3].glass_pickup_surface = 2;  // a mirror: the medium before it
    double user[6] = {0.5, 0.5, 0.5};
    surface_table[1].user_transmittance = user;
    // A group: the mirror at 5 continues the medium of the group's first surface (4).
    surface_table[4].group_kind = surface_table[5].group_kind = surface_table[6].group_kind = kGroupNonSequential;
    surface_table[4].group_position = 1;
    surface_table[5].group_position = 2;
    surface_table[6].group_position = 3;
    set_glass(5, "REFLECT", kMediumMirror);
    ASSERT_EQ(resolve_lens_glasses(), 0);
    EXPECT_EQ(surface_table[2].index_table, surface_table[1].index_table);
    EXPECT_EQ(surface_table[3].index_table, surface_table[1].index_table);
    EXPECT_STREQ(surface_table[3].glass_name, "REFLECT   ");
    EXPECT_EQ(surface_table[3].tce, surface_table[1].tce);
    EXPECT_EQ(surface_table[5].index_table, surface_table[4].index_table);
    // The user's transmittances stay owned by surface 1; the others only point at them.
    EXPECT_EQ(surface_table[2].transmittance_table, user);
    EXPECT_EQ(surface_table[2].user_transmittance, nullptr);
    surface_table[1].user_transmittance = nullptr;

    // A pickup of a surface outside the lens is refused, not followed.
    surface_table[3].glass_pickup_surface = 40;
    EXPECT_EQ(resolve_surface_glass(3, 0), kMsgUnresolvedGlass);
}

TEST_F(GlassCatalogs, TableGlassOnASurfaceAndItsFallback)
{
    const double w[3] = {0.1, 0.1, 0.1};
    const double v[3] = {1.55, 1.56, 1.57};
    add_table_glass("T1", w, v, 3);  // no usable wavelength: interpolation fails
    set_glass(1, "T1", kMediumTableGlass);
    ASSERT_EQ(resolve_surface_glass(1, 0), 0);
    EXPECT_EQ(surface_table[1].medium_kind, kMediumTableGlass);
    EXPECT_EQ(surface_table[1].index_table[0], 1.55);
    EXPECT_EQ(surface_table[1].index_table[2], 1.57);
    set_glass(2, "T2", kMediumTableGlass);
    EXPECT_EQ(resolve_surface_glass(2, 0), kMsgUnresolvedGlass);
    EXPECT_TRUE(message_shown(kMsgTableGlassMissing, "T2"));

    // A new lens removes the table glasses and keeps the catalog ones out of the way.
    char bk7[11];
    pad_glass_name("N-BK7", bk7);
    ASSERT_GT(load_catalog_glass(bk7), 0);
    new_lens();
    EXPECT_EQ(glass_cache_count, 1);
    EXPECT_EQ(find_cached_glass("T1        "), -1);
}

TEST_F(GlassCatalogs, RecomputedCatalogFigures)
{
    lens.wavelength_table[0].wavelength = 0.5875618;
    lens.wavelength_table[1].wavelength = 0.4861327;
    lens.wavelength_table[2].wavelength = 0.6562725;
    ASSERT_EQ(recompute_catalog_nd_vd(), 0);
    double nd = 0, vd = 0;
    catalog_glass_nd_vd(2, 8, &nd, &vd);
    EXPECT_NEAR(nd, 1.5168000345, 1e-9);
    EXPECT_NEAR(vd, (1.5168000345 - 1) / (1.5223762897 - 1.5143223473), 1e-6);
    EXPECT_EQ(catalog_nd_vd_wavelengths[1], 0.4861327);
}

class PrivateGlasses : public LensFixture {
protected:
    static PrivateGlassArguments conrady(const char* name, double n1, double n2, double n3)
    {
        PrivateGlassArguments a{};
        a.operation = 0;
        a.formula = 1;
        a.name = name;
        a.data[0] = n1;
        a.data[1] = n2;
        a.data[2] = n3;
        a.tce = 55;
        return a;
    }
};

TEST_F(PrivateGlasses, ConradyThroughThreeIndices)
{
    // N-BK7's Sellmeier indices at the three default wavelengths.
    GlassCacheEntry bk7{};
    bk7.dispersion_kind = kDispersionSellmeier;
    const double s[6] = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653};
    std::copy(s, s + 6, bk7.coefficients);
    const double w[3] = {0.58756, 0.48613, 0.65627};
    const double n[3] = {catalog_formula_index(bk7, w[0]), catalog_formula_index(bk7, w[1]),
                         catalog_formula_index(bk7, w[2])};
    double c[3];
    conrady_from_indices(n, w, c);
    EXPECT_NEAR(c[0], 1.4975111760, 1e-9);
    EXPECT_NEAR(c[1], 0.0100886063, 1e-9);
    EXPECT_NEAR(c[2], 0.0003294049, 1e-9);
    GlassCacheEntry g{};
    g.dispersion_kind = kDispersionConrady;
    std::copy(c, c + 3, g.coefficients);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(catalog_formula_index(g, w[k]), n[k], 1e-12);
}

TEST_F(PrivateGlasses, AddSaveAndReadBack)
{
    ASSERT_EQ(private_glass_command(conrady("aaa", 1.6, 1.61, 1.595)), 0);
    EXPECT_TRUE(message_shown(kMsgPrivateGlassStored, "AAA"));
    PrivateGlassArguments s{};
    s.formula = 2;
    s.name = "ZSELL";
    const double sell[6] = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653};
    std::copy(sell, sell + 6, s.data);
    s.tce = 71;
    const double therm[6] = {1.86e-06, 1.31e-08, -1.37e-11, 4.34e-07, 6.27e-10, 0.17};
    std::copy(therm, therm + 6, s.thermal);
    ASSERT_EQ(private_glass_command(s), 0);

    // Sorted: AAA first, then the original DUPL, then ZSELL.
    const GlassCatalog& cat = glass_catalogs[kPrivateSlot];
    ASSERT_EQ(cat.count, 3);
    EXPECT_STREQ(cat.entries[0].name, "AAA       ");
    EXPECT_STREQ(cat.entries[1].name, "DUPL      ");
    EXPECT_STREQ(cat.entries[2].name, "ZSELL     ");
    const CatalogGlassEntry& z = cat.entries[2];
    EXPECT_NEAR(z.nd, 1.51680, 1e-4);
    EXPECT_EQ(z.tce, 71.0);
    EXPECT_STREQ(z.bubble, "?");
    EXPECT_EQ(z.transmission, 1.0);

    // Everything survives the file: release everything, load again, compare.
    GlassCacheEntry before{};
    read_glass_record(z.file_offset, kPrivateSlot, &before);
    const std::string text = *pf::read_file(private_dir + "/private.glc");
    release_lens();
    ASSERT_EQ(allocate_lens(), 0);
    new_lens();
    ASSERT_EQ(*pf::read_file(private_dir + "/private.glc"), text);
    const int i = find_in_catalog(kPrivateSlot, "ZSELL     ");
    ASSERT_GE(i, 0);
    GlassCacheEntry after{};
    read_glass_record(glass_catalogs[kPrivateSlot].entries[i].file_offset, kPrivateSlot, &after);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(after.coefficients[k], before.coefficients[k], 1e-8 * std::fabs(before.coefficients[k]));
        EXPECT_NEAR(after.thermal[k], before.thermal[k], 1e-2 * std::fabs(before.thermal[k]));
    }
    EXPECT_EQ(after.thermal_kind, 1);
    EXPECT_EQ(after.dispersion_kind, kDispersionSellmeier);

    // A lens using the private glass gets the same index as from the formula.
    set_glass(1, "ZSELL");
    ASSERT_EQ(resolve_lens_glasses(), 0);
    EXPECT_NEAR(surface_table[1].index_table[0], catalog_formula_index(after, 0.58756), 1e-15);
}

TEST_F(PrivateGlasses, ReplaceDeleteAndRefusals)
{
    // Replacing keeps the position.
    ASSERT_EQ(private_glass_command(conrady("DUPL", 1.8, 1.82, 1.79)), 0);
    ASSERT_EQ(glass_catalogs[kPrivateSlot].count, 1);
    EXPECT_NEAR(glass_catalogs[kPrivateSlot].entries[0].nd, 1.8, 1e-9);

    EXPECT_EQ(private_glass_command(conrady(" X", 1.5, 1.51, 1.49)), kMsgBlankGlassName);

    set_glass(1, "DUPL");
    PrivateGlassArguments del{};
    del.operation = 1;
    del.name = "dupl";
    const std::string before = *pf::read_file(private_dir + "/private.glc");
    EXPECT_EQ(private_glass_command(del), kMsgPrivateGlassUsed);
    EXPECT_EQ(*pf::read_file(private_dir + "/private.glc"), before);
    set_glass(1, "AIR", kMediumAir);
    EXPECT_EQ(private_glass_command(del), 0);
    EXPECT_EQ(glass_catalogs[kPrivateSlot].count, 0);
    EXPECT_EQ(private_glass_command(del), kMsgGlassNotFound);
}

TEST_F(PrivateGlasses, NonFiniteValuesAreRefusedBeforeAnythingIsWritten)
{
    ASSERT_EQ(private_glass_command(conrady("KEEP", 1.6, 1.61, 1.59)), 0);
    const std::string before = *pf::read_file(private_dir + "/private.glc");
    const int count = glass_catalogs[kPrivateSlot].count;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int formula, slot;  // slot: 0-5 data, 6 TCE, 7-12 thermal
        double value;
        int expected;
    };
    const Case cases[] = {
        {0, 0, nan, kShownMessage},  {2, 5, inf, kShownMessage},  {1, 1, -inf, kShownMessage},
        {1, 6, nan, kShownMessage},  {0, 11, inf, kShownMessage},
        // Finite values that give no finite glass: three equal wavelengths for a Conrady fit.
        {1, -1, 0.0, kMsgPrivateGlassNotFinite},
    };
    for (const auto& c : cases) {
        PrivateGlassArguments a = conrady("BAD", 1.6, 1.61, 1.59);
        a.formula = c.formula;
        if (c.formula != 1) std::fill(a.data, a.data + 6, 0.5);
        if (c.slot < 0) a.data[3] = a.data[4] = a.data[5] = 0.5;
        else if (c.slot < 6) a.data[c.slot] = c.value;
        else if (c.slot == 6) a.tce = c.value;
        else a.thermal[c.slot - 7] = c.value;
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(private_glass_command(a), c.expected);
        EXPECT_EQ(*pf::read_file(private_dir + "/private.glc"), before);
        EXPECT_EQ(glass_catalogs[kPrivateSlot].count, count);
    }
}

TEST_F(PrivateGlasses, FourHundredAtMost)
{
    std::vector<CatalogGlassEntry> entries(400);
    std::vector<GlassCacheEntry> records(400);
    for (int i = 0; i < 400; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", i);
        pad_glass_name(name, entries[std::size_t(i)].name);
        std::snprintf(entries[std::size_t(i)].bubble, 4, "?");
        entries[std::size_t(i)].availability = '?';
        records[std::size_t(i)].dispersion_kind = kDispersionConrady;
        records[std::size_t(i)].coefficients[0] = 1.5;
    }
    ASSERT_EQ(write_private_catalog(entries.data(), records.data(), 400), 0);
    read_private_catalog_index();
    ASSERT_EQ(glass_catalogs[kPrivateSlot].count, 400);
    EXPECT_EQ(find_private_glass_position("P123      "), 123);
    EXPECT_EQ(private_glass_command(conrady("Q", 1.5, 1.51, 1.49)), kMsgPrivateCatalogFull);
    EXPECT_EQ(private_glass_command(conrady("P007", 1.5, 1.51, 1.49)), 0);  // replacing still works
}

TEST_F(PrivateGlasses, OldBinaryCatalogIsConverted)
{
    // Two glasses, directory order B then A: a Schott glass (d3 != 0) and a Conrady glass.
    std::string bin(5614 + 2 * 48, '\0');
    std::memcpy(&bin[0], "PRIVATE", 7);
    bin[12] = 2;
    auto put_name = [&](int i, const char* n, int record) {
        std::memcpy(&bin[14 + 14 * std::size_t(i)], n, std::strlen(n));
        bin[14 + 14 * std::size_t(i) + 12] = char(record);
    };
    auto put_double = [&](std::size_t at, double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int k = 0; k < 8; ++k) bin[at + std::size_t(k)] = char((bits >> (8 * k)) & 0xff);
    };
    put_name(0, "BOLD", 1);
    put_name(1, "AOLD", 0);
    const double schott[6] = {2.2718929, -0.010108077, 0.010592509, 0.00020816965, -7.6472538e-06, 4.9240991e-07};
    for (int k = 0; k < 6; ++k) put_double(5614 + 48 + 8 * std::size_t(k), schott[k]);
    put_double(5614, 1.5);
    put_double(5614 + 8, 0.01);
    put_double(5614 + 16, 0.0003);
    ASSERT_TRUE(pf::write_file_atomic(private_dir + "/private.glc", bin));

    release_lens();
    ASSERT_EQ(allocate_lens(), 0);
    new_lens();
    EXPECT_EQ(*pf::read_file(private_dir + "/private.old"), bin);
    const GlassCatalog& cat = glass_catalogs[kPrivateSlot];
    ASSERT_EQ(cat.count, 2);
    EXPECT_STREQ(cat.entries[0].name, "AOLD      ");  // the index is in name order for lookup
    GlassCacheEntry a{}, b{};
    read_glass_record(cat.entries[0].file_offset, kPrivateSlot, &a);
    read_glass_record(cat.entries[1].file_offset, kPrivateSlot, &b);
    EXPECT_EQ(a.dispersion_kind, kDispersionConrady);
    EXPECT_EQ(a.dispersion_count, 3);
    EXPECT_EQ(b.dispersion_kind, kDispersionSchott);
    EXPECT_NEAR(b.coefficients[4], schott[4], 1e-16);
    const double n1 = catalog_formula_index(b, 0.58756);
    const double vd = (n1 - 1) / (catalog_formula_index(b, 0.48613) - catalog_formula_index(b, 0.65627));
    EXPECT_NEAR(cat.entries[1].nd, n1, 1e-6);
    EXPECT_NEAR(cat.entries[1].vd, vd, 0.01);
    // The text file keeps the old directory order.
    const std::string text = *pf::read_file(private_dir + "/private.glc");
    EXPECT_LT(text.find("BOLD"), text.find("AOLD"));
}

TEST_F(PrivateGlasses, OldCatalogsThatAreNotConvertOnlyTheirGlassesAndKeepTheFile)
{
    auto put_double = [](std::string& bin, std::size_t at, double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int k = 0; k < 8; ++k) bin[at + std::size_t(k)] = char((bits >> (8 * k)) & 0xff);
    };
    // One good Conrady glass among entries that are no glass.
    std::string bin(5614 + 4 * 48, '\0');
    std::memcpy(&bin[0], "PRIVATE", 7);
    bin[12] = 7;
    auto put_entry = [&](int i, const char* n, std::size_t len, int record) {
        std::memcpy(&bin[14 + 14 * std::size_t(i)], n, len);
        bin[14 + 14 * std::size_t(i) + 12] = char(record);
    };
    put_entry(0, "GOOD", 4, 0);
    put_entry(1, "\x01\x02", 2, 0);         // no name
    put_entry(2, "FAR", 3, 90);              // record beyond the file
    put_entry(3, "NAN", 3, 1);               // a coefficient that is not finite
    put_entry(4, "GOOD", 4, 0);              // the same name again
    put_entry(5, "LOW", 3, 2);               // index below 1
    put_entry(6, "A B", 3, 0);               // a blank inside the name
    put_double(bin, 5614, 1.5);
    put_double(bin, 5614 + 8, 0.01);
    put_double(bin, 5614 + 48, std::nan(""));
    put_double(bin, 5614 + 96, 0.2);
    ASSERT_TRUE(pf::write_file_atomic(private_dir + "/private.glc", bin));
    release_lens();
    clear_shown();
    ASSERT_EQ(allocate_lens(), 0);
    new_lens();
    EXPECT_EQ(*pf::read_file(private_dir + "/private.old"), bin);
    ASSERT_EQ(glass_catalogs[kPrivateSlot].count, 1);
    EXPECT_STREQ(glass_catalogs[kPrivateSlot].entries[0].name, "GOOD      ");
    EXPECT_TRUE(message_shown(kMsgOldGlassesRefused,
                              "entry 2 (name), entry 3 (record number), entry 4 (no glass's index), "
                              "entry 5 (name twice), entry 6 (no glass's index), ..."));
    // The message names no catalog: only the closed catalog files showed it, not the private one.
    int missing = 0, closed = 0;
    for (const std::string& m : shown) missing += message_matches(m, kMsgCatalogMissing);
    for (int c = 0; c < kPrivateSlot; ++c) closed += glass_catalog_files[c] == nullptr;
    EXPECT_EQ(missing, closed);

    // Files that only begin like the old form stay as they are, with the reason.
    const std::string shapes[] = {"PRIVATE and some text\n", [] {
                                      std::string b(5614, '\0');
                                      std::memcpy(&b[0], "PRIVATE", 7);
                                      b[12] = char(0x91);  // 401 glasses
                                      b[13] = 0x01;
                                      return b;
                                  }()};
    for (const std::string& shape : shapes) {
        ASSERT_TRUE(pf::write_file_atomic(private_dir + "/private.glc", shape));
        std::remove((private_dir + "/private.old").c_str());
        release_lens();
        clear_shown();
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
        EXPECT_EQ(*pf::read_file(private_dir + "/private.glc"), shape);
        EXPECT_FALSE(pf::read_file(private_dir + "/private.old"));
        EXPECT_EQ(glass_catalogs[kPrivateSlot].count, 0);
        EXPECT_TRUE(message_shown(kMsgNotOldCatalog));
    }
}

TEST_F(PrivateGlasses, ListingsAndInformationLine)
{
    lens_services.output_real = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        output_text(b);
    };
    const std::string schott = message_with(kMsgCatalogHeader, 4, "SCHOTT");
    EXPECT_EQ(glass_catalog_command(0, 8, 0, 0, ""), 0);
    EXPECT_EQ(printed, schott + "DUPL       F2         N-BK7      N-SF6      \n");
    printed.clear();
    EXPECT_EQ(glass_catalog_command(1, 8, 4, 2, ""), 0);  // 4 to 2: glass 4 to the end
    EXPECT_EQ(printed, schott + "  4 N-SF6     " + message_with(kMsgFormulaSellmeier) +
                           " 1.77932 0.33815 2.08734 0.0133714 0.0617534 174.018\n");
    printed.clear();
    EXPECT_EQ(glass_catalog_command(2, 0, 0, 0, "dupl"), 0);  // the private one
    EXPECT_EQ(printed, message_with(kMsgCatalogHeader, 1, "PRIVATE") + " DUPL      " + message_with(kMsgFormulaConrady) +
                           " 1.68 0.007 0.0004\n");
    EXPECT_EQ(glass_catalog_command(2, 0, 0, 0, "nosuch"), kMsgGlassNotFound);

    EXPECT_EQ(glass_info_line(2, 8),
              "N-BK7; n=1.516800; V=64.17; dens=2.51; hard=610; chem=1;\n dndT=3.0; TCE=71; bub=0; trans=0.998; cost=1.00; avail=A");
    EXPECT_EQ(glass_info_line(0, kPrivateSlot),
              "DUPL; n=1.700000; V=30.00; dens= - ; hard= - ; chem= - ;\n dndT= - ; TCE= - ; bub=?; trans=1.000; cost= * ; avail=?");
    lens.wavelength_count = 2;
    EXPECT_EQ(glass_info_line(0, kPrivateSlot).substr(0, 18), "DUPL; n=1.700000; ");
}

// The index of the shared catalogs kept in the data folder. The test's catalogs are the
// hand-made ones, all ten present and without a bad line, in a folder of the test's own.
class KeptCatalogIndex : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        char dir[] = "/tmp/vorn-glc-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        shared = dir;
        for (int s = 0; s < kSharedCatalogSlots; ++s) {
            const std::string name = kCatalogFileNames[s];
            const std::string from = std::string(VORN_TEST_DATA "/glass/") + name;
            if (name != "misc.glc" && pf::file_exists(from))
                ASSERT_TRUE(pf::copy_file(from, shared + "/" + name));
            else
                ASSERT_TRUE(pf::write_file_atomic(shared + "/" + name, "1.0     0 Empty\n"));
        }
        index_path = private_dir + "/" + kCatalogIndexName;
        set_glass_catalog_folders(shared, private_dir);
        start();
        good_index = pf::read_file(index_path).value_or("");
        read_from_lines = slots();
    }
    void TearDown() override
    {
        close_glass_catalogs();
        for (int s = 0; s < kSharedCatalogSlots; ++s) pf::remove_file(shared + "/" + kCatalogFileNames[s]);
        pf::remove_directory(shared);
        LensFixture::TearDown();
    }
    void start()
    {
        clear_shown();
        close_glass_catalogs();
        load_glass_catalogs();
    }
    // Every field of the shared slots, as text, to compare one start with another.
    static std::string slots()
    {
        std::string out;
        char line[256];
        for (int s = 0; s < kSharedCatalogSlots; ++s) {
            const GlassCatalog& cat = glass_catalogs[s];
            std::snprintf(line, sizeof line, "slot %d version %.17g count %d\n", s, cat.version, int(cat.count));
            out += line;
            for (int i = 0; i < cat.count; ++i) {
                const CatalogGlassEntry& e = cat.entries[i];
                std::snprintf(line, sizeof line, "%s %d %a %a %a %a %a %a %a %a %d [%s] %c\n", e.name,
                              int(e.file_offset), e.nd, e.vd, e.density, e.dndt, e.tce, e.transmission,
                              e.cost, e.hardness, int(e.chemical), e.bubble, e.availability);
                out += line;
            }
        }
        return out;
    }
    std::vector<pf::FileStamp> stamps() const
    {
        std::vector<pf::FileStamp> out;
        for (int s = 0; s < kSharedCatalogSlots; ++s) out.push_back(pf::file_stamp(glass_catalog_files[s]).value());
        return out;
    }
    std::string shared, index_path, good_index, read_from_lines;
};

TEST_F(KeptCatalogIndex, UsedWhileTheCatalogsAreUnchangedAndMadeAgainWhenOneChanges)
{
    ASSERT_FALSE(good_index.empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(glass_catalogs[8].count, 4);
    EXPECT_EQ(decode_catalog_index(good_index, shared, stamps().data()), true);
    EXPECT_EQ(slots(), read_from_lines);

    // An index of the same stamps but another value: a start takes the value from it, so the
    // catalogs were not read; the glass's full record still comes from its catalog's line.
    start();
    const int bk7 = find_in_catalog(8, "N-BK7     ");
    ASSERT_GE(bk7, 0);
    glass_catalogs[8].entries[bk7].nd = 1.25;
    ASSERT_TRUE(pf::write_file_atomic(index_path, encode_catalog_index(shared, stamps().data())));
    start();
    EXPECT_EQ(glass_catalogs[8].entries[bk7].nd, 1.25);
    GlassCacheEntry r{};
    read_glass_record(glass_catalogs[8].entries[bk7].file_offset, 8, &r);
    EXPECT_STREQ(r.name, "N-BK7     ");
    EXPECT_EQ(r.coefficients[5], 103.560653);

    // The same text written again is another state of the file: the lines are read, and the
    // index made anew from them is used by the next start.
    const std::string schott = pf::read_file(shared + "/schott.glc").value();
    ASSERT_TRUE(pf::write_file_atomic(shared + "/schott.glc", schott));
    start();
    EXPECT_EQ(slots(), read_from_lines);
    const std::string remade = pf::read_file(index_path).value_or("");
    EXPECT_NE(remade, good_index);  // the stamps differ
    start();
    EXPECT_EQ(slots(), read_from_lines);
    EXPECT_EQ(pf::read_file(index_path).value_or(""), remade);
}

TEST_F(KeptCatalogIndex, DamagedOrForeignIndexesAreReadFromTheCatalogsAndMadeAgain)
{
    ASSERT_FALSE(good_index.empty());
    // Where the fields lie: the header, the folder, ten stamps of 40 bytes, then per slot its
    // version and count and entries of 87 bytes (slot 0 has one entry).
    const std::size_t slot0 = 16 + shared.size() + 10 * 40;
    const std::size_t entry0 = slot0 + 12;
    auto resum = [](std::string b) {
        std::uint64_t sum = catalog_index_sum(std::string_view(b).substr(0, b.size() - 8));
        for (std::size_t k = 0; k < 8; ++k, sum >>= 8) b[b.size() - 8 + k] = char(sum & 0xff);
        return b;
    };
    auto with = [&](std::size_t at, std::string_view bytes) {
        std::string b = good_index;
        b.replace(at, bytes.size(), bytes);
        return resum(b);
    };
    ASSERT_EQ(glass_catalogs[0].count, 1);
    ASSERT_GT(glass_catalogs[8].count, 1);
    const std::string nan_bits("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8);
    std::string flipped = good_index;
    flipped[entry0 + 3] ^= 0x20;
    std::string other_folder = good_index;
    other_folder[16] ^= 1;
    // The first two entries of schott.glc exchanged: out of order.
    std::string unordered = good_index;
    std::size_t schott_at = slot0;
    for (int s = 0; s < 8; ++s) schott_at += 12 + 87 * std::size_t(glass_catalogs[s].count);
    const std::string first = unordered.substr(schott_at + 12, 87);
    unordered.replace(schott_at + 12, 87, unordered.substr(schott_at + 12 + 87, 87));
    unordered.replace(schott_at + 12 + 87, 87, first);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut short", good_index.substr(0, good_index.size() / 2)},
        {"a byte changed", flipped},
        {"another folder", resum(other_folder)},
        {"another format", with(8, std::string("\x02", 1))},
        {"a stamp of another size", with(16 + shared.size(), "\x01")},
        {"more than 400 glasses", with(slot0 + 8, std::string("\x91\x01\x00\x00", 4))},
        {"a count past the end", with(slot0 + 8, std::string("\x02\x00\x00\x00", 4))},
        {"an offset past the file", with(entry0 + 10, std::string("\xff\xff\x00\x00", 4))},
        {"a negative offset", with(entry0 + 10, std::string("\xff\xff\xff\xff", 4))},
        {"a value not a number", with(entry0 + 14, nan_bits)},
        {"a zero byte in a name", with(entry0 + 2, std::string("\x00", 1))},
        {"a bubble class without its end", with(entry0 + 82, "ABCD")},
        {"glasses out of order", resum(unordered)},
        {"bytes after the last slot", resum(good_index.substr(0, good_index.size() - 8) + "x" + good_index.substr(good_index.size() - 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decode_catalog_index(c.bytes, shared, stamps().data()));
        ASSERT_TRUE(pf::write_file_atomic(index_path, c.bytes));
        start();
        EXPECT_EQ(slots(), read_from_lines);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(pf::read_file(index_path).value_or(""), good_index);
    }
}

TEST_F(KeptCatalogIndex, NoneIsKeptWhileACatalogIsMissingOrHasBadLines)
{
    ASSERT_TRUE(pf::file_exists(index_path));
    // A bad line: its message comes at this start and the next, and no index is left.
    ASSERT_TRUE(pf::copy_file(VORN_TEST_DATA "/glass/misc.glc", shared + "/misc.glc"));
    for (int run = 0; run < 2; ++run) {
        start();
        EXPECT_TRUE(message_shown(kMsgBadCatalogLine, "misc.glc: short")) << run;
        EXPECT_EQ(glass_catalogs[1].count, 1);
        EXPECT_FALSE(pf::file_exists(index_path));
    }
    ASSERT_TRUE(pf::write_file_atomic(shared + "/misc.glc", "1.0     0 Empty\n"));
    start();
    ASSERT_TRUE(pf::file_exists(index_path));
    // A missing catalog is named at every start as well.
    ASSERT_TRUE(pf::remove_file(shared + "/corning.glc"));
    for (int run = 0; run < 2; ++run) {
        start();
        EXPECT_TRUE(message_shown(kMsgCatalogMissing, "corning.glc")) << run;
        EXPECT_EQ(glass_catalogs[8].count, 4);
        EXPECT_FALSE(pf::file_exists(index_path));
    }
}

// The sum that ends the kept index is taken eight bytes at a time. Every change confined to one
// eight-byte word must change it, and so must the changes a word-wide sum with only a
// multiplier would miss: the same high bit flipped in two words (its difference never reaches
// the low bits), and zero bytes added or taken away at the end.
TEST(KeptCatalogIndexSum, ChangesWheneverTheBytesDo)
{
    std::string bytes;
    for (int i = 0; i < 45; ++i) bytes += char((i * 37 + 11) & 0xff);  // not a whole number of words
    const std::uint64_t sum = catalog_index_sum(bytes);
    for (std::size_t at = 0; at < bytes.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::string b = bytes;
            b[at] = char(b[at] ^ (1 << bit));
            EXPECT_NE(catalog_index_sum(b), sum) << "byte " << at << " bit " << bit;
        }
    for (std::size_t first = 7; first < 40; first += 8)
        for (std::size_t second = first + 8; second < 40; second += 8) {
            std::string b = bytes;
            b[first] = char(b[first] ^ 0x80);
            b[second] = char(b[second] ^ 0x80);
            EXPECT_NE(catalog_index_sum(b), sum) << "bytes " << first << " and " << second;
        }
    EXPECT_NE(catalog_index_sum(bytes + std::string(3, '\0')), sum);
    EXPECT_NE(catalog_index_sum(bytes.substr(0, 40)), catalog_index_sum(bytes.substr(0, 40) + std::string(8, '\0')));
    EXPECT_NE(catalog_index_sum(""), catalog_index_sum(std::string(8, '\0')));
}

}  // namespace
}  // namespace vr
