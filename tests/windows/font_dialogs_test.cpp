// The font choice of row 190: both dialogs answered from the script, the font file written
// anew only when neither was cancelled, the faces the dialogs offer, and the listing.
#include "framework/windows/font_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/windows/window_table.h"
#include "platform/ui_headless.h"
#include "tests/command/installation_files.h"
#include "tests/windows/captured_terminal.h"
#include "tests/windows/typed_keys.h"

namespace vr {
namespace {

// Reads raw bytes with no whitespace skipping. A file that cannot be opened gives an empty vector,
// not an error, so callers notice it through their checks on size or content.
std::vector<std::uint8_t> slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// SetUp points the global font_file_path into a fresh temporary folder and starts capturing the
// terminal; TearDown undoes both, so no test touches the real font file or sees another's.
class FontDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(files.open(), "");
        // mkdtemp replaces the X's in place, so the template must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/vorn_fonts_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        saved_path = font_file_path;
        font_file_path = dir + "/fonts.bin";
        terminal.start();
    }
    void TearDown() override
    {
        font_file_path = saved_path;
        // Cleared here as well, so that a test left early cannot pass the flag on to the next one.
        flag_clear(kBitReadingFile);
        terminal.stop();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        files.close();
    }
    // The answers are queued before the command starts and are used up in order across both
    // dialogs: those up to the first "ok" or "cancel" belong to the text areas' dialog, the rest
    // to the controls' dialog.
    int run(std::initializer_list<const char*> answers)
    {
        for (const char* a : answers) pf::ui_queue_answer(a);
        return dump_font_info();
    }
    test::InstallationFiles files;
    std::string dir, saved_path;
    test::CapturedTerminal terminal;
};

TEST_F(FontDialogs, BothChoicesGoIntoTheFontFile)
{
    // The buffer is global; emptying it proves that the text found below comes from this run.
    error_buffer[0] = 0;
    ASSERT_EQ(run({"field 2 = 14", "field 1 = DejaVu Sans", "ok", "field 1 = DejaVu Sans Mono", "field 3 = 700", "ok"}), 0);
    // "DejaVu Sans" is no fixed-pitch face: the text areas' dialog refuses it.
    const std::vector<std::uint8_t> bytes = slurp(font_file_path);
    ASSERT_EQ(bytes.size(), 2 * pf::kFontRecordSize);
    pf::FontDescription fixed, variable;
    // Records are looked up by kind, so their order in the file does not matter here.
    ASSERT_TRUE(pf::find_font_record(bytes.data(), bytes.size(), "fixed", fixed));
    ASSERT_TRUE(pf::find_font_record(bytes.data(), bytes.size(), "variable", variable));
    EXPECT_EQ(fixed.face, "DejaVu Sans Mono");
    // The size is stored negated: the answer 14 becomes -14.
    EXPECT_EQ(fixed.height, -14);
    EXPECT_EQ(fixed.pitch_and_family, 1);
    EXPECT_EQ(variable.face, "DejaVu Sans Mono");
    EXPECT_EQ(variable.weight, 700);
    EXPECT_EQ(variable.height, -12) << "the variable font's stock size stays";
    EXPECT_NE(std::string(error_buffer).find("takes effect"), std::string::npos) << error_buffer;
    // The dialogs' titles name the kinds.
    const std::string shown = terminal.printed();
    EXPECT_NE(shown.find("[dialog] Choose fixed-width font for text areas:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[dialog] Choose variable-width font for controls:"), std::string::npos) << shown;
}

TEST_F(FontDialogs, ACancelledDialogWritesNothing)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the command runs.
    std::ofstream(font_file_path, std::ios::binary) << "before";
    // The first list cancels the text areas' dialog, the second accepts it and cancels the
    // controls' one. Cancelling is no error: the result is 0 both times.
    for (auto answers : {std::initializer_list<const char*>{"cancel"}, {"ok", "cancel"}}) {
        EXPECT_EQ(run(answers), 0);
        const std::vector<std::uint8_t> bytes = slurp(font_file_path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "before");
    }
    flag_set(kBitReadingFile);
    EXPECT_EQ(run({"ok", "ok"}), kShownMessage);
    // Cleared before the next case, which expects the same result and must get it from the bad
    // path alone.
    flag_clear(kBitReadingFile);
    // The folder "missing" is not created, so the file cannot be opened for writing.
    font_file_path = dir + "/missing/fonts.bin";
    EXPECT_EQ(run({"ok", "ok"}), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find(font_file_path), std::string::npos) << message_buffer();
}

TEST(FontListing, OneLinePerField)
{
    // Only four fields are set; the zeros expected below also check the defaults of the others.
    pf::FontDescription d;
    d.height = -13;
    d.weight = 400;
    d.pitch_and_family = 1;
    d.face = "DejaVu Sans Mono";
    // Values start in column 16. The face's opening quote takes column 15, so the name itself
    // lines up with the numbers.
    EXPECT_EQ(font_listing("\n Fixed-width:\n", d),
              "\n Fixed-width:\n"
              "Height         -13\nWidth          0\nEscapement     0\nOrientation    0\nWeight         400\n"
              "Italic         0\nUnderline      0\nStrikeOut      0\nCharSet        0\nOutPrecision   0\n"
              "ClipPrecision  0\nQuality        0\nPitchAndFamily 1\nFaceName      'DejaVu Sans Mono'\n");
}

TEST_F(FontDialogs, AtTheFrontEndTheKeysAnswerBothDialogsAndHelpLeavesOneOpen)
{
    {
        test::TypedKeys keys;
        // The text areas' font: Tab to the size, 15, Enter presses OK.
        keys.key(pf::kKeyTab);
        // The typed digits replace the size already in the field, as the height of -15 below
        // shows.
        keys.type("15");
        keys.key(pf::kKeyEnter);
        // The controls' font: Tab past the four fields, OK and Cancel to Help; Enter asks for
        // help and the dialog stays; then Enter presses OK.
        for (int i = 0; i < 6; ++i)
            keys.key(pf::kKeyTab);
        // Six Tabs from the first field pass fields 2, 3 and 4, OK and Cancel, and stop on Help.
        keys.key(pf::kKeyEnter);
        keys.key(pf::kKeyEnter);
        EXPECT_EQ(dump_font_info(), 0);
        // Had Help closed the dialog, the last Enter would be left over.
        EXPECT_TRUE(keys.all_taken());
    }
    const std::vector<std::uint8_t> bytes = slurp(font_file_path);
    pf::FontDescription fixed;
    ASSERT_TRUE(pf::find_font_record(bytes.data(), bytes.size(), "fixed", fixed)) << terminal.printed();
    EXPECT_EQ(fixed.height, -15);
    EXPECT_NE(terminal.printed().find(" 512\n"), std::string::npos) << terminal.printed();
}

}  // namespace
}  // namespace vr
