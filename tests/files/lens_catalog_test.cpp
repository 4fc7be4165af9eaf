// Loading lens catalogs: the index and type-name formats, their limits, the family lookup, the
// names a catalog may have, and reading a part's data back through its offset and size.
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "framework/command/conditions.h"
#include "optics/files/lens_catalog.h"
#include "platform/files.h"

namespace vr {
namespace {

class LensCatalogFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = *pf::private_temp_directory() + "/lmo_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        pf::make_directories(folder);
        free_lens_catalog();
        clear_state_bits();
    }
    void TearDown() override
    {
        for (const char* ext : {".dir", ".nam", ".dat"})
            pf::remove_file(folder + "/t" + ext);
        pf::remove_directory(folder);
        free_lens_catalog();
    }
    int load(const std::string& dir, const char* nam = nullptr, const char* dat = nullptr)
    {
        free_lens_catalog();
        pf::remove_file(folder + "/t.nam");
        EXPECT_TRUE(pf::write_file_atomic(folder + "/t.dir", dir));
        if (nam) {
            EXPECT_TRUE(pf::write_file_atomic(folder + "/t.nam", nam));
        }
        if (dat) {
            EXPECT_TRUE(pf::write_file_atomic(folder + "/t.dat", dat));
        }
        return load_lens_catalog_from(folder, "t");
    }
    std::string folder;
};

TEST_F(LensCatalogFiles, IndexFilesAndTheirLimits)
{
    struct Case {
        const char* index;
        int result;
        const char* name;  // of the first part when loaded
        int efl, diameter, length;
    } cases[] = {
        {"1\n0,10,1,AB 12,50,25.4,3\n", 0, "AB12", 50000, 25400, 3000},
        {"1\r\n0,10,2,abcdefghijkl,-20,6,1.5\r\n", 0, "ABCDEFGHI", -20000, 6000, 1500},  // CR dropped
        {"1\n0,10,3,P,0.0005,-0.0005,0.0004\n", 0, "P", 1, -1, 0},    // half away from zero
        {"1\n0,0,1,P,1e2,2,3\n", 0, "P", 100000, 2000, 3000},         // an empty part is read
        {"0\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"-1\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"x\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"32768\n0,10,1,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"1\n0,-1,1,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"1\n0,32768,1,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"1\n-5,10,1,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"1\n0,10,4,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"1\n0,10,0,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},
        {"1\n0,10,1,P,1,2\n", kMsgCatalogFormat, nullptr, 0, 0, 0},       // two reals
        {"1\n0,10,1,P,inf,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},   // not finite
        {"1\n0,10,1,P,3e9,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},   // beyond 32 bits
        {"2\n0,10,1,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},     // a part short
        {"1\n0 ,10,1,P,1,2,3\n", kMsgCatalogFormat, nullptr, 0, 0, 0},    // the comma follows at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(load(c.index), c.result);
        EXPECT_EQ(lens_catalog_loaded(), c.result == 0);
        EXPECT_EQ(flag_test(kBitCatalogLoaded), c.result == 0 ? 1 : 0);
        if (c.result != 0)
            continue;
        ASSERT_EQ(lens_catalog.entries.size(), 1u);
        const LensCatalogEntry& e = lens_catalog.entries[0];
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.efl, c.efl);
        EXPECT_EQ(e.diameter, c.diameter);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(lens_catalog.max_size, e.size + 8);
        EXPECT_EQ(lens_catalog.central_efl, 50000);
        EXPECT_EQ(lens_catalog.diameter_range, 200000);
    }
}

TEST_F(LensCatalogFiles, FamilyTextIsTheLongestCodePrefix)
{
    const char* index = "4\n0,1,1,MGX10,1,1,1\n1,1,1,MA5,1,1,1\n2,1,1,Q5,1,1,1\n3,1,1,M,1,1,1\n";
    ASSERT_EQ(load(index, "2\nM ,\"Meniscus\"\n mg junk\"Meniscus group  \"\n"), 0);
    ASSERT_EQ(lens_catalog.types.size(), 2u);
    EXPECT_EQ(lens_catalog.shortest_code, 1);
    EXPECT_EQ(lens_catalog.longest_code, 2);
    struct Case {
        int entry;
        const char* text;
    } cases[] = {{0, "Meniscus group  "}, {1, "Meniscus"}, {2, nullptr}, {3, "Meniscus"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(lens_catalog.entries[static_cast<std::size_t>(c.entry)].name);
        const char* t = catalog_type_text(lens_catalog.entries[static_cast<std::size_t>(c.entry)]);
        if (c.text)
            EXPECT_STREQ(t, c.text);
        else
            EXPECT_EQ(t, nullptr);
    }

    // Damaged type-name files unload the catalog; a missing one is no error.
    struct Bad {
        const char* nam;
        int result;
    } bad[] = {
        {"1\n{A \"brace\"\n", kMsgCatalogFormat},  // '{' is above 95 after upper-casing
        {"1\nM \"no closing quote", kMsgCatalogFormat},
        {"2\nM \"one\"\n", kMsgCatalogFormat},
        {"-1\n", kMsgCatalogFormat},
        {"0\n", 0},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.nam);
        EXPECT_EQ(load(index, b.nam), b.result);
        EXPECT_EQ(lens_catalog_loaded(), b.result == 0);
    }
    ASSERT_EQ(load(index), 0);
    EXPECT_EQ(catalog_type_text(lens_catalog.entries[0]), nullptr);
}

TEST_F(LensCatalogFiles, NamesMissingFilesAndTheLoadedCatalog)
{
    ASSERT_EQ(load("1\n0,12,1,P1,1,2,3\n", nullptr, "RD 10.0;\r\nTH 2;"), 0);
    // Loading the loaded catalog again reads nothing: it loads even with its files gone.
    pf::remove_file(folder + "/t.dir");
    EXPECT_EQ(load_lens_catalog_from(folder, "t"), 0);
    EXPECT_TRUE(lens_catalog_loaded());
    // A missing index or a refused name keeps the loaded catalog.
    for (const char* name : {"none", "twelve_chars", "../t", "a/b", "a\\b", "", "a b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load_lens_catalog_from(folder, name), kMsgCatalogOpen);
        EXPECT_TRUE(lens_catalog_loaded());
        EXPECT_EQ(lens_catalog.name, "t");
    }
    // The part's data come back through offset and size, CR dropped.
    ASSERT_EQ(read_catalog_part(0), 0);
    EXPECT_EQ(lens_catalog.buffer, "RD 10.0;\nTH");
    EXPECT_NE(read_catalog_part(1), 0);
    EXPECT_EQ(find_catalog_part("p1"), 0);
    EXPECT_EQ(find_catalog_part("P2"), -1);
    pf::write_file_atomic(folder + "/t.dat", "RD");  // shorter than the part
    EXPECT_NE(read_catalog_part(0), 0);
}

}  // namespace
}  // namespace vr
