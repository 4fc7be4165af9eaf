// The status-bar fields: each item code's text from the switches, the lens and its paraxial
// values, and the fields after the last text left out.
#include <gtest/gtest.h>

#include <string>

#include "framework/command/conditions.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/status_bar_texts.h"
#include "tests/trace/paraxial_fixture.h"

namespace vr {
namespace {

class StatusBarTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences_reset();
        ASSERT_EQ(layout_preferences(), 0);
    }
    void TearDown() override
    {
        flag_clear(28);
        preferences_reset();
    }
    void codes(std::initializer_list<int> list)
    {
        int i = 0;
        for (int c : list) set_pref_int(kPrefStatusBarField, c, i++);
        for (; i < 16; ++i) set_pref_int(kPrefStatusBarField, 0, i);
    }
    char texts[16][128];
};

TEST_F(StatusBarTexts, EachCodeGivesItsTextAndEmptyFieldsAfterTheLastAreNotCounted)
{
    // The thin singlet: radii 50 and -50, thickness 5, index 1.5. Its focal length by the thick
    // lens formula 1/f = (n-1) (2/50 - (n-1) 5 / (n 2500)) is 50.847 (EBR 10: F-number 2.542).
    test::ParaxialLens fixture(test::singlet());
    fixture.setup();
    lens.lens_units = 25.4;
    lens.wavelength_count = 3;
    lens.current_wavelength = 1;
    lens.current_configuration = 1;
    lens.configuration_count = 2;
    set_pref_flag(kPrefOutputText, 1);
    set_pref_flag(kPrefPageMode, 0);
    set_pref_string(87 + 4, "my own text");
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {1, "Text output: On"}, {2, "Page mode: Off"}, {9, "Focal mode"},
        {10, "Entrance pupil mode"}, {11, "Units: in"}, {13, "Focal length: 50.85"},
        {15, "F-number: 2.542"}, {21, "Waveln: 2 (0.486)"}, {22, "Wvl: 0.588 0.486 0.656"},
        {23, "Config: 1 of 2"}, {29, "Error handler: None"}, {32, "Test glass file: --"},
        {33, "File id 1: --"}, {100, "my own text"}, {0, ""}, {41, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        codes({0, 0, 0, 0, c.code});
        const int last = status_bar_texts(texts);
        EXPECT_STREQ(texts[4], c.text);
        EXPECT_STREQ(texts[0], "");
        EXPECT_EQ(last, *c.text ? 5 : 0);
    }
    // While a lens is entered the paraxial values are not shown.
    flag_set(28);
    codes({13, 15, 1});
    EXPECT_EQ(status_bar_texts(texts), 3);
    EXPECT_STREQ(texts[0], "Focal length: --");
    EXPECT_STREQ(texts[1], "F-number: --");
    EXPECT_STREQ(texts[2], "Text output: On");
}

}  // namespace
}  // namespace vr
