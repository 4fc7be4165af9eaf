// The committed catalogs against the makers' own figures, and the converter's mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_index.h"
#include "tests/lens/lens_fixture.h"
#include "tools/glc_convert/glc_convert.h"

namespace vr {
namespace {

// Checks the committed glass catalogs and the converter that turns a source glass into a catalog
// entry and a cache record. The fixture points the catalog folders at the committed data. Two
// tests then take glasses by padded name through the catalog lookup and the glass cache, and
// compare the indices with published figures or with the formula and correction functions called
// directly. The converter test needs no lens: it parses one text, then edits copies of the result
// to reach the other formula kinds and the refusals.
class RealCatalogs : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        release_lens();
        clear_shown();
        // The folders change between releasing the lens and allocating it again. The tests read
        // the catalogs without loading them, so the calls after this one must find the new folders
        // already in place.
        set_glass_catalog_folders(VORN_TEST_DATA "/../../data/glc", private_dir);
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
    }
};

TEST_F(RealCatalogs, IndicesMatchTheMakersFigures)
{
    // nd and vd as the makers publish them.
    struct Case {
        int slot;
        const char* name;
        double nd, vd;
    };
    const Case cases[] = {
        {8, "N-BK7", 1.5168, 64.17},       {8, "N-SF6", 1.80518, 25.36},
        {8, "N-LAK9", 1.691, 54.71},       {4, "S-BSL7", 1.516330, 64.142022},
        {4, "S-TIH6", 1.805181, 25.425363}, {4, "S-LAH66", 1.772499, 49.598371},
        {5, "BSC7", 1.51680, 64.20},       {5, "E-F2", 1.62004, 36.30},
        {2, "J-BK7A", 1.516800, 64.129950}, {2, "J-LASF016", 1.772500, 49.620185},
        {2, "E-LAKH1", 1.748099, 52.304982},  // fitted with the Schott series
        {3, "K-BK7", 1.51633, 64.1},       {1, "H-K9L", 1.516800, 64.198732},
        {1, "H-ZF52", 1.846660, 23.784497}, {1, "LITHOSIL-Q", 1.45844, 67.83},
    };
    // The order d, F, C matters: the Abbe number below reads the cached indices by these
    // positions.
    lens.wavelength_table[0].wavelength = glc::kLineD;
    lens.wavelength_table[1].wavelength = glc::kLineF;
    lens.wavelength_table[2].wavelength = glc::kLineC;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char name[kGlassNameLength + 1];
        pad_glass_name(c.name, name);
        int slot = -1;
        // A negative result means the glass was not found. The assertion stops the test there,
        // before slot is used as an array index.
        ASSERT_GE(find_catalog_glass(name, &slot), 0);
        EXPECT_EQ(slot, c.slot);
        const int e = load_catalog_glass(name);
        ASSERT_GT(e, 0);
        const double* n = glass_cache[e].indices;
        EXPECT_NEAR(n[0], c.nd, 1e-5);
        // The Abbe number is (nd - 1) / (nF - nC). For N-BK7 that is 0.5168 / 64.17, so the two
        // indices differ by only about 0.00805, and a small index error shows up clearly here.
        EXPECT_NEAR((n[0] - 1) / (n[1] - n[2]), c.vd, 0.05);
        const CatalogGlassEntry& entry = glass_catalogs[slot].entries[find_in_catalog(slot, name)];
        EXPECT_NEAR(entry.nd, c.nd, 1e-6);
    }
}

TEST_F(RealCatalogs, EveryCatalogIsPresentSortedAndReadable)
{
    int glasses = 0;
    for (int s = 0; s < kPrivateSlot; ++s) {
        SCOPED_TRACE(kCatalogFileNames[s]);
        EXPECT_NE(glass_catalog_files[s], nullptr);
        const GlassCatalog& cat = glass_catalogs[s];
        EXPECT_LE(cat.count, kMaxCatalogGlasses);
        // Names are compared as fixed-length padded bytes. Strictly less also rules out the same
        // name twice in one catalog.
        for (int i = 1; i < cat.count; ++i)
            EXPECT_LT(std::memcmp(cat.entries[i - 1].name, cat.entries[i].name, kGlassNameLength), 0);
        glasses += cat.count;
    }
    // A catalog with no glasses passes the order check untouched, so this total is what catches
    // data that failed to load.
    EXPECT_GT(glasses, 1400);
    EXPECT_FALSE(message_shown(kMsgBadCatalogLine));
    // A hot lens at a lowered pressure, through the whole cache path.
    char name[kGlassNameLength + 1];
    pad_glass_name("N-BK7", name);
    lens.temperature = 100.0;
    lens.pressure = 0.7;
    const int e = load_catalog_glass(name);
    const GlassCacheEntry& g = glass_cache[e];
    for (int k = 0; k < 3; ++k) {
        const double l = lens.wavelength_table[k].wavelength;
        EXPECT_NEAR(g.indices[k], correct_index(g, l, catalog_formula_index(g, l), 100.0, 0.7), 1e-15);
        // The comparison above would also hold if the correction returned its input unchanged.
        // This one requires a real shift of more than 0.0001.
        EXPECT_GT(g.indices[k], catalog_formula_index(g, l) + 1e-4);
    }
}

TEST(GlassConverter, MapsFormulasAndFigures)
{
    const char* sellmeier = R"(DATA:
  - type: formula 2
    wavelength_range: 0.3 2.5
    coefficients: 0 1.03961212 0.00600069867 0.231792344 0.0200179144 1.01046945 103.560653
  - type: tabulated k
    data: |
        0.300 2.8607E-06
        0.400 1.0227E-08
        2.500 8.1300E-06
CONDITIONS:
    temperature: 293
PROPERTIES:
    thermal_dispersion:
      - type: formula A
        coefficients: 1.86e-06 1.31e-08 -1.37e-11 4.34e-07 6.27e-10 0.17
    nd: 1.5168
    Vd: 64.17
    glass_status: standard
    density:
      - value: 2510
    thermal_expansion:
      - temperature_range: 243 343
        value: 7.1e-06
      - temperature_range: 293 573
        value: 8.3e-06
)";
    const glc::SourceGlass src = glc::parse_source("N-BK7", sellmeier);
    EXPECT_EQ(src.formula, "2");
    ASSERT_EQ(src.extinction.size(), 3u);
    // Of the two expansion ranges in the text, the one from 243 to 343 is kept, not the one from
    // 293 to 573.
    EXPECT_EQ(src.expansion, 7.1e-06);
    CatalogGlassEntry e{};
    GlassCacheEntry r{};
    bool fitted = true;
    // An empty string means success; otherwise the string gives the reason for the refusal.
    ASSERT_EQ(glc::convert(src, &e, &r, &fitted), "");
    EXPECT_FALSE(fitted);
    EXPECT_EQ(r.dispersion_kind, kDispersionSellmeier);
    // The source alternates the two kinds of Sellmeier term, while the record holds the three
    // numerators first and then the three denominators.
    const double want[6] = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.coefficients[k], want[k]);
    EXPECT_EQ(r.thermal_kind, 1);
    EXPECT_EQ(r.thermal[5], 0.17);
    // Expansion is stored in units of 1e-7, so 7.1e-06 becomes 71, and density goes from 2510 to
    // 2.51.
    EXPECT_EQ(e.tce, 71.0);
    EXPECT_EQ(e.density, 2.51);
    EXPECT_EQ(e.availability, 'S');
    ASSERT_EQ(r.transmission_count, 3);
    // The extinction k becomes transmission through 10 mm, which is 1e4 micrometres. At 0.4 the
    // exponent is about -0.00321, giving roughly 0.9968.
    EXPECT_NEAR(r.trans_values[1], std::exp(-4 * M_PI * 1.0227e-8 * 1e4 / 0.4), 1e-4);

    // Formula 1 squares its C terms; formula 3 maps its powers; names beyond 10 are left out.
    glc::SourceGlass f1 = src;
    f1.formula = "1";
    f1.coefficients = {0, 1.0, 0.1, 0.5, 0.2, 0.0, 0.0};
    ASSERT_EQ(glc::convert(f1, &e, &r, &fitted), "");
    EXPECT_NEAR(r.coefficients[3], 0.01, 1e-17);
    EXPECT_NEAR(r.coefficients[4], 0.04, 1e-17);
    glc::SourceGlass f3 = src;
    f3.formula = "3";
    // The constant comes first, followed by pairs of coefficient and power. Each coefficient lands
    // in the slot for its power, so the one for power -8 ends up in slot 5.
    f3.coefficients = {2.27, -0.0101, 2, 0.0106, -2, 0.000208, -4, -7.6e-06, -6, 4.9e-07, -8};
    ASSERT_EQ(glc::convert(f3, &e, &r, &fitted), "");
    EXPECT_EQ(r.dispersion_kind, kDispersionSchott);
    EXPECT_EQ(r.coefficients[1], -0.0101);
    EXPECT_EQ(r.coefficients[5], 4.9e-07);
    glc::SourceGlass extra = f3;  // a lambda^4 term the series lacks: fitted
    extra.coefficients.insert(extra.coefficients.end(), {1e-5, 4});
    extra.range_lo = 0.36;
    extra.range_hi = 1.1;
    ASSERT_EQ(glc::convert(extra, &e, &r, &fitted), "");
    EXPECT_TRUE(fitted);
    for (double l : {0.4, 0.58756, 0.9}) {
        const double truth = std::sqrt(2.27 - 0.0101 * l * l + 0.0106 / (l * l) + 0.000208 / std::pow(l, 4) -
                                       7.6e-06 / std::pow(l, 6) + 4.9e-07 / std::pow(l, 8) + 1e-5 * std::pow(l, 4));
        EXPECT_NEAR(catalog_formula_index(r, l), truth, 2e-6) << l;
    }
    glc::SourceGlass long_name = src;
    long_name.name = "MP-TAF101-100";
    EXPECT_EQ(glc::convert(long_name, &e, &r, &fitted), "name longer than 10 characters");
    glc::SourceGlass constant = src;
    // Slot 0 is the constant ahead of the Sellmeier pairs. It was 0 in the parsed glass, and a
    // nonzero one is refused.
    constant.coefficients[0] = 0.5;
    EXPECT_NE(glc::convert(constant, &e, &r, &fitted), "");
}

}  // namespace
}  // namespace vr
