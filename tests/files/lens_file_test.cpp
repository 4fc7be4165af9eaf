// The lens-file number format, the sums and the header, the line reader and the file names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/command/crc16.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/glass_cache.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

TEST(Crc16, XmodemCheckValueAndStepByStep)
{
    EXPECT_EQ(crc16_text(0, "123456789"), 0x31C3);
    EXPECT_EQ(crc16_text(0, ""), 0);
    // The sum of a text is the sum of its parts taken in turn.
    EXPECT_EQ(crc16_text(crc16_text(0, "1234"), "56789"), 0x31C3);
    // One byte by hand: 'A' (0x41) shifted into the top byte, eight steps of the polynomial.
    unsigned s = 0x4100;
    for (int k = 0; k < 8; ++k) s = (s & 0x8000) ? ((s << 1) ^ 0x1021) & 0xffff : (s << 1) & 0xffff;
    EXPECT_EQ(crc16_update(0, 'A'), s);
}

TEST(LensFileNumber, FixedAndExponentForms)
{
    // Worked out from the rule: above 99999.999999 or below 0.00001 (and not 0) "%18.10e", else
    // "%20.13f"; leading blanks and trailing zeros dropped down to one place after the point.
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {25.0, "25.0"},
        {-50.0, "-50.0"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},         // exactly the bound: fixed
        {0.0000099, "9.9e-06"},
        {1e20, "1.0e+20"},
        {123456.789, "1.23456789e+05"},
        {99999.5, "99999.5"},
        {100000.0, "1.0e+05"},
        {1e100, "1.0e+100"},
        {1.0 / 3.0, "0.3333333333333"},
        {-2.5e-7, "-2.5e-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lens_file_number(c.x), c.text);
    }
}

TEST(LensFileNumber, ReadsBackToWhatItPrints)
{
    const double values[] = {0.58756, 1.5168, -0.001, 236.0, 7.1e-6, 1e-8, 12345.678901234, 3e7};
    for (double x : values) {
        const std::string t = lens_file_number(x);
        SCOPED_TRACE(t);
        EXPECT_EQ(lens_file_number(std::strtod(t.c_str(), nullptr)), t);
        EXPECT_NE(t.find('.'), std::string::npos);  // a real always carries its point
    }
}

TEST(LensFileHeader, FixedWidthSums)
{
    EXPECT_EQ(lens_file_header_text("6.00", 0, 0, 0), "// VORN 6.00     0     0     0");
    EXPECT_EQ(lens_file_header_text("6.00", 65535, 12, 0), "// VORN 6.00 65535    12     0");
    EXPECT_EQ(lens_file_header_text("6.00", 0, 0, 0).size(), lens_file_header_text("6.00", 65535, 65535, 65535).size());
}

TEST(LineReader, LineEndsLongLinesAndTheLastLine)
{
    const std::string long_line(300, 'x');
    open_read_text("a\r\nb\n\r\n" + long_line + "\nlast");
    std::string line;
    std::vector<std::string> got;
    while (read_line(line)) got.push_back(line);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "a");
    EXPECT_EQ(got[1], "b");
    EXPECT_EQ(got[2], "");
    EXPECT_EQ(got[3], long_line.substr(0, 255));  // one line, never a second run of its tail
    EXPECT_EQ(got[4], "last");
    EXPECT_FALSE(read_file_open());
}

TEST(LensFileVersion, UpgradeBound)
{
    EXPECT_TRUE(lens_file_version_is_old("3.00"));
    EXPECT_TRUE(lens_file_version_is_old("5.2"));
    EXPECT_FALSE(lens_file_version_is_old("5.21"));
    EXPECT_FALSE(lens_file_version_is_old("6.00"));
}

class LensFileSumsTest : public LensFixture {
protected:
    void TearDown() override
    {
        discard_write_file();
        LensFixture::TearDown();
    }
    // The whole file the writer makes for the present lens.
    std::string written(const char* title)
    {
        EXPECT_EQ(open_write_file(private_dir + "/x.len"), 0);
        write_lens_file(title);
        std::string data = write_file_data();
        discard_write_file();
        return data;
    }
};

TEST_F(LensFileSumsTest, CountOnlyEqualsTheHeaderAndTheTitleIsInNoSum)
{
    lens.image_surface = 2;
    surface_table[1].curvature = 0.02;
    surface_table[1].thickness = 5;
    const LensFileSums a = count_lens_file_sums();
    const LensFileSums b = count_lens_file_sums();
    EXPECT_EQ(a.len, b.len);
    EXPECT_EQ(a.opc, b.opc);
    EXPECT_NE(a.len, 0);
    EXPECT_EQ(a.ope, 0);  // no operands: no operand part
    const std::string plain = written(nullptr);
    EXPECT_EQ(plain.substr(0, plain.find("\r\n")), lens_file_header_text("6.00", a.len, a.ope, a.opc));
    const std::string titled = written("a \"title\"");
    EXPECT_EQ(titled.substr(0, titled.find("\r\n")), plain.substr(0, plain.find("\r\n")));
    EXPECT_NE(titled.find("\r\n// a \"title\"\r\n"), std::string::npos);
    EXPECT_NE(plain.find("RD   50.0\r\n"), std::string::npos);

    // The sum covers each line as handed over plus one CR: recompute the LEN sum from the body.
    std::uint16_t sum = 0;
    std::size_t at = plain.find("\r\n") + 2;
    while (at < plain.size()) {
        const std::size_t end = plain.find("\r\n", at);
        sum = crc16_text(sum, plain.substr(at, end - at));
        sum = crc16_update(sum, '\r');
        at = end + 2;
    }
    EXPECT_EQ(sum, a.len);
}

TEST_F(LensFileSumsTest, LongLinesAreCutAndStringModeKeepsThemWhole)
{
    const std::string line(120, 'q');
    string_mode = 1;
    string_mode_text.clear();
    write_lens_line(line);
    EXPECT_EQ(string_mode_text, line + ";");
    string_mode = 0;
    ASSERT_EQ(open_write_file(private_dir + "/y.len"), 0);
    lens_file_sums = LensFileSums{};
    lens_file_sums.section_mode = kSectionLen;
    write_lens_line(line);
    EXPECT_EQ(write_file_data(), line.substr(0, 90) + "\r\n");
    EXPECT_EQ(lens_file_sums.len, crc16_update(crc16_text(0, line.substr(0, 90)), '\r'));
    write_file_data().clear();
    write_lens_line(std::string(300, 'z'), kLensLineLimit);
    EXPECT_EQ(write_file_data(), std::string(255, 'z') + "\r\n");
}

TEST_F(LensFileSumsTest, DefaultsWriteOnlyTheLinesAlwaysWritten)
{
    const std::string f = written(nullptr);
    // A new lens: no UNI line for its unit of 1.0, no TEM or PRE line, the lines always written.
    EXPECT_EQ(f.find("UNI"), std::string::npos);
    EXPECT_EQ(f.find("TEM"), std::string::npos);
    EXPECT_NE(f.find("\r\nDES \"J. Doe\"\r\n"), std::string::npos);
    EXPECT_NE(f.find("\r\n// SRF 0\r\n"), std::string::npos);
    EXPECT_NE(f.find("\r\nNXT  // SRF 2\r\n"), std::string::npos);
    EXPECT_NE(f.find("\r\nEND 2\r\n"), std::string::npos);
    lens.lens_units = 25.4;
    EXPECT_NE(written(nullptr).find("\r\nUNI 25.4\r\n"), std::string::npos);
}

TEST_F(LensFileSumsTest, TableGlassLinesKeepEveryIndex)
{
    // Six indices of 13 decimals (the fixture's most wavelengths): the glass line is longer than
    // 90 characters.
    const double w[] = {0.4, 0.45, 0.5, 0.55, 0.6, 0.65};
    const double n[] = {1.5312345678901, 1.5262345678901, 1.5222345678901, 1.5192345678901,
                        1.5172345678901, 1.5152345678901};
    ASSERT_GE(add_table_glass("TAB", w, n, 6), 0);
    lens.image_surface = 2;
    SurfaceRecord& r = surface_table[1];
    r.medium_kind = kMediumTableGlass;
    std::snprintf(r.glass_name, sizeof r.glass_name, "TAB");
    const std::string f = written(nullptr);
    std::string gla = "GLA TAB ";
    for (double x : n) gla += lens_file_number(x) + " ";
    ASSERT_GT(gla.size(), 90u);
    EXPECT_NE(f.find("\r\n" + gla + "\r\n"), std::string::npos) << f;
    EXPECT_NE(f.find("\r\nWV 0.4 0.45 0.5 0.55 0.6 0.65\r\n"), std::string::npos) << f;
}

}  // namespace
}  // namespace vr
