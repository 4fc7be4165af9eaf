// Preferences, the ini file and the start-up rules that do not need the whole program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/command_model.h"
#include <unistd.h>
#include "framework/command/about.h"
#include "framework/command/error_reporting.h"
#include "framework/command/ini_file.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "platform/ui_headless.h"

namespace vr {
namespace {

namespace fs = std::filesystem;

// Gives each test freshly laid out preferences, a folder of its own with the path of an ini file
// not yet written, and a temporary file that takes what the user interface prints. Preferences,
// hooks and argument variables are global, so whatever a test changes has to be put back.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences_reset();
        ASSERT_EQ(layout_preferences(), 0);
        // The process number and test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("vr_prefs_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ini = (dir / "vorn.ini").string();
        out = std::tmpfile();
        pf::ui_set_output(out);
    }
    void TearDown() override
    {
        // The interface still writes to out, so it must be detached before the file is closed.
        pf::ui_reset();
        std::fclose(out);
        fs::remove_all(dir);
        preferences_reset();
        // Tests install hooks that count calls or fail on purpose; a later test must not inherit
        // them.
        preference_hooks = PreferenceHooks{};
    }
    void write_ini(const std::string& text)
    {
        // Binary mode keeps the \r\n of the test texts exactly as written on every platform.
        std::ofstream(ini, std::ios::binary) << text;
    }
    std::string read_ini()
    {
        std::ifstream f(ini, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        std::string t = s.str();
        std::string r;
        // Carriage returns are dropped so that expectations can be written with \n alone.
        for (char c : t)
            if (c != '\r')
                r += c;
        return r;
    }
    fs::path dir;
    std::string ini;
    std::FILE* out = nullptr;
};

TEST_F(PreferencesTest, LayoutAlignsEveryElementAndFitsTheBlock)
{
    ASSERT_GT(pref_storage_size, 0);
    EXPECT_LE(pref_storage_size, kPreferenceBlockLimit);
    int used = 0;
    for (int n = 0; n < kPreferenceCount; ++n) {
        const PreferenceDescriptor& d = pref_descriptors[n];
        if (!d.type)
            continue;
        ++used;
        // Size of one element in bytes, which is also its required alignment: a real at offset 12
        // would fail, as 12 % 8 is 4.
        int es = d.type == kPrefInt ? 4 : d.type == kPrefReal ? 8 : 1;
        EXPECT_EQ(d.offset % es, 0) << n;
    }
    EXPECT_EQ(used, 111 - 9);  // 16, 23 to 28, 109 and 110 are not used
    // Element addresses of a two-dimensional array, and distinct storage per preference.
    ASSERT_EQ(set_pref_int(kPrefWindowGeometry, 77, 3, 4), 0);
    // Reading (4, 3) as well shows that the two indexes aren't exchanged and that neighbouring
    // elements are separate.
    EXPECT_EQ(pref_int(kPrefWindowGeometry, 3, 4), 77);
    EXPECT_EQ(pref_int(kPrefWindowGeometry, 4, 3), 0);
    // The first index beyond each dimension: the table has rows 0 to 40 and columns 0 to 6, and
    // the status bar list has items 0 to 15.
    EXPECT_EQ(set_pref_int(kPrefWindowGeometry, 1, 41, 0), -1);
    EXPECT_EQ(set_pref_int(kPrefWindowGeometry, 1, 0, 7), -1);
    EXPECT_EQ(set_pref_int(kPrefStatusBarField, 1, 16), -1);
}

TEST_F(PreferencesTest, TextsAreRefusedAtTheirCapacity)
{
    std::string fits(259, 'a'), too_long(260, 'a');
    EXPECT_EQ(set_pref_string(kPrefEditFile, fits.c_str()), 0);
    EXPECT_EQ(set_pref_string(kPrefEditFile, too_long.c_str()), -1);
    // A text that is too long is refused as a whole, never cut, and the previous text remains.
    EXPECT_EQ(std::string(pref_string(kPrefEditFile)), fits);
    EXPECT_EQ(set_pref_string(29, "0123456789"), 0);   // Designer holds 10 characters
    EXPECT_EQ(set_pref_string(29, "0123456789A"), -1);
    EXPECT_EQ(pref_string(kPrefOutputEcho), nullptr);  // a flag has no text
    set_pref_string(kPrefCompilerOptions, "-x");
    // The user's options come first and the two fixed definitions are appended to them.
    EXPECT_STREQ(compiler_option_text, "-x -D _VORN_PELL_ -D _OPENGL_GRAPHICS_");
}

TEST_F(PreferencesTest, TestGlassFileGetsItsExtensionAndAFailureKeepsTheOldOne)
{
    // Static so that the hook, a lambda without captures, can reach it.
    static std::string last_read;
    preference_hooks.read_test_glass_file = [](const char* name) {
        last_read = name;
        return std::strcmp(name, "bad.tgl") == 0 ? -7 : 0;
    };
    // The name has no extension, so .tgl is added before the file is read and before the name is
    // stored.
    EXPECT_EQ(set_pref_string(kPrefTestGlassFile, "mine"), 0);
    EXPECT_STREQ(pref_string(kPrefTestGlassFile), "mine.tgl");
    // The hook returns -7 for bad.tgl; the setter turns this into its own code and keeps the old
    // name.
    EXPECT_EQ(set_pref_string(kPrefTestGlassFile, "bad"), -9998);
    EXPECT_STREQ(pref_string(kPrefTestGlassFile), "mine.tgl");
    // The failed read may have disturbed the loaded list, so the stored file has to be loaded
    // again for name and data to agree.
    EXPECT_EQ(last_read, "mine.tgl");  // the previous list is read again
}

TEST_F(PreferencesTest, TableSizesAreHeldWhileTablesAreInUse)
{
    set_pref_int(kPrefMaxSurfaces, 150);
    // From here on the surface tables count as occupied. A new size is accepted with result 0, but
    // it goes to pending_max_surfaces while the active value stays at 150.
    tables_in_use = 1;
    EXPECT_EQ(set_pref_int(kPrefMaxSurfaces, 300), 0);
    EXPECT_EQ(pref_int(kPrefMaxSurfaces), 150);
    EXPECT_EQ(pending_max_surfaces, 300);
    static int resized = 0;
    preference_hooks.resize_ray_set = [](int rays) {
        resized = rays;
        return rays > 100000 ? -10 : 0;
    };
    // Unlike surfaces, the ray set is resized at once even while tables are in use. Both the
    // active and the pending value change only if the hook succeeds, so 200000 leaves 5000 in
    // place.
    EXPECT_EQ(set_pref_int(kPrefMaxSpdRays, 5000), 0);
    EXPECT_EQ(resized, 5000);
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), 5000);
    EXPECT_EQ(set_pref_int(kPrefMaxSpdRays, 200000), -9998);
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), 5000);
    EXPECT_EQ(pending_max_spd_rays, 5000);
}

TEST_F(PreferencesTest, FlagsDriveTheOutputSwitchesAndTheirEffects)
{
    // Any nonzero value is stored as 1, so other code may compare flags with 1.
    set_pref_flag(kPrefOutputEcho, 5);
    EXPECT_EQ(pref_flag(kPrefOutputEcho), 1);
    // The output layer reads its own copy in output_prefs, so the setter has to update that as
    // well.
    EXPECT_EQ(output_prefs.output_echo, 1);
    set_pref_flag(kPrefOutputText, 0);
    EXPECT_EQ(output_prefs.output_text, 0);
    set_pref_flag(46, 0);  // Show_toolbar: the button bars are created whatever it holds
    EXPECT_EQ(effect_switch[7], 1);
    EXPECT_EQ(pref_flag(46), 0);
    int type = 0;
    EXPECT_EQ(preference_variable_address(kPrefLensFile, &type), pref_string(kPrefLensFile));
    EXPECT_EQ(type, 4);
    // For this flag the address is the output layer's own switch and not the preference block, so
    // a write through it takes effect directly.
    EXPECT_EQ(preference_variable_address(kPrefOutputEcho, &type), &output_prefs.output_echo);
    EXPECT_EQ(type, kPrefChar);
}

TEST_F(PreferencesTest, PenSequenceFromLetters)
{
    ArgumentCell cells[7];
    ArgumentCell* vec[7];
    for (int k = 0; k < 7; ++k)
        vec[k] = &cells[k];
    for (int k = 0; k < 5; ++k)
        cells[k].type = kTypeInt;
    // Letters stand for pens regardless of case: C, a, B give 3, 1, 2. The terminating zero of the
    // string becomes the 0 that ends the sequence.
    char pens[] = "CaB";
    cells[6].value.p = pens;
    cells[6].type = kTypeChar;
    cells[6].length = sizeof pens;
    cells[5].value.r = 0;
    cells[5].type = kTypeReal;
    // The command reads its arguments from globals, and vec points at local cells, so the old
    // values must be back before this test returns.
    ArgumentCell** saved_vector = arg_vector;
    int saved_count = arg_count;
    arg_vector = vec;
    arg_count = 7;
    static int applied = 0;
    preference_hooks.set_pen_sequence = [](const int*, int) { ++applied; };
    EXPECT_EQ(settings_command(), 0);
    arg_vector = saved_vector;
    arg_count = saved_count;
    EXPECT_EQ(pref_int(kPrefPenSequence, 0), 3);
    EXPECT_EQ(pref_int(kPrefPenSequence, 1), 1);
    EXPECT_EQ(pref_int(kPrefPenSequence, 2), 2);
    EXPECT_EQ(pref_int(kPrefPenSequence, 3), 0);
    EXPECT_EQ(applied, 4);  // every element through the setter, terminator included
}

TEST_F(PreferencesTest, MissingFileGivesEveryDefault)
{
    // Nothing has been written to this path yet, so all values below come from the built-in
    // defaults.
    read_ini_file(ini);
    EXPECT_DOUBLE_EQ(pref_real(2, 0), 0.58756);
    EXPECT_DOUBLE_EQ(pref_real(2, 2), 0.65627);
    EXPECT_DOUBLE_EQ(pref_real(4), 1e-10);
    EXPECT_EQ(pref_int(kPrefMaxSurfaces), 150);
    EXPECT_EQ(pref_int(kPrefMaxWavelengths), 25);
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), 32000);
    EXPECT_EQ(pref_int(kPrefMaxVariables), 20);
    EXPECT_EQ(pref_int(kPrefMaxOperands), 51);
    EXPECT_EQ(pref_int(kPrefPenWidth), 100);
    EXPECT_STREQ(pref_string(29), "VORN");
    EXPECT_STREQ(pref_string(kPrefPrintFile), "vorn.txt");
    EXPECT_STREQ(pref_string(kPrefTestGlassFile), "mg.tgl");
    EXPECT_EQ(pref_flag(kPrefPageMode), 1);
    EXPECT_EQ(pref_flag(kPrefOutputEcho), 0);
    EXPECT_EQ(pref_flag(61), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pref_int(kPrefPenSequence, i), i + 1);
    EXPECT_EQ(pref_int(kPrefPenSequence, 8), 0);
    // The remaining 13 elements are zero, the value expected in unused status bar fields.
    const int fields[16] = {1, 2, 6};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pref_int(kPrefStatusBarField, i), fields[i]);
    struct Geometry {
        int entry;
        int fifth;
    };
    const Geometry g[] = {{0, 2561}, {1, 12802}, {2, 12802}, {3, 16514051}, {4, 0},
                          {6, 0},    {7, 7686},  {38, 7686}, {39, 0},       {40, 0}};
    // Only the fifth number of an entry has a default of its own; the first is 0 in each entry
    // checked here.
    for (const Geometry& e : g) {
        EXPECT_EQ(pref_int(kPrefWindowGeometry, e.entry, 4), e.fifth) << e.entry;
        EXPECT_EQ(pref_int(kPrefWindowGeometry, e.entry, 0), 0);
    }
}

TEST_F(PreferencesTest, ValuesAsTheFileWritesThem)
{
    // Mixes valid lines with wrong ones: a flag given as 1, six numbers where seven are needed,
    // trailing letters after a number, a folder that doesn't exist, a negative size, and a comment
    // and a key the program doesn't know.
    write_ini(
        "; my notes\r\n[Program]\r\nOutput_echo=on\r\nOutput_page_mode=1\r\nNo_error_boxes=Onward\r\n"
        "Print_zero=OFF\r\nWindow_geometry_3=1 2 3 4 5 6\r\nWindow_geometry_5=1 2 3 4 5 6 7\r\n"
        "Max_spd_rays=12abc\r\nCurrent_directory=/no/such/folder/anywhere\r\nVersion_number=0.01\r\n"
        "Mine=kept\r\n[Lens]\r\nMax_surfaces=-3\r\nWavelength_default_1=abc\r\n"
        "[Graphics]\r\nGraphics_pen_sequence=4 9\r\n");
    read_ini_file(ini);
    EXPECT_EQ(pref_flag(kPrefOutputEcho), 1);
    EXPECT_EQ(pref_flag(kPrefPageMode), 0);  // "1" is not "On"
    // A value is taken as on when it begins with On, in either case, so Onward counts.
    EXPECT_EQ(pref_flag(kPrefNoErrorBoxes), 1);
    EXPECT_EQ(pref_flag(59), 0);
    EXPECT_EQ(pref_int(kPrefWindowGeometry, 3, 4), 16514051);  // six numbers count as missing
    EXPECT_EQ(pref_int(kPrefWindowGeometry, 3, 0), 0);
    EXPECT_EQ(pref_int(kPrefWindowGeometry, 5, 6), 7);
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), 12);  // leading digits
    EXPECT_EQ(pref_int(kPrefMaxSurfaces), 150);  // a size that holds no lens: the default
    EXPECT_DOUBLE_EQ(pref_real(2, 1), 0);      // a text that is no number
    // A stored folder that no longer exists is dropped, leaving an empty text.
    EXPECT_STREQ(pref_string(kPrefCurrentDirectory), "");
    // The version always comes from the program; the 0.01 in the file has no effect.
    EXPECT_STREQ(pref_string(kPrefVersionNumber), kProgramVersionText);
    EXPECT_EQ(pref_int(kPrefPenSequence, 0), 4);
    EXPECT_EQ(pref_int(kPrefPenSequence, 1), 9);
    EXPECT_EQ(pref_int(kPrefPenSequence, 2), 0);

    // The file is updated and not replaced: comments and unknown keys stay, while known keys are
    // written in their normal form, such as On for on.
    write_ini_file(ini);
    std::string text = read_ini();
    EXPECT_NE(text.find("; my notes\n"), std::string::npos);
    EXPECT_NE(text.find("Mine=kept\n"), std::string::npos);
    EXPECT_NE(text.find("Graphics_pen_sequence=4 9 \n"), std::string::npos);
    EXPECT_NE(text.find("Output_echo=On\n"), std::string::npos);
    EXPECT_NE(text.find("Output_page_mode=Off\n"), std::string::npos);
    // The six-number line had been rejected, so the default that took its place is written with
    // all seven numbers.
    EXPECT_NE(text.find("Window_geometry_3=0 0 0 0 16514051 0 0\n"), std::string::npos);
    EXPECT_NE(text.find("Status_bar_field=1 2 6 0 0 0 0 0 0 0 0 0 0 0 0 0 \n"), std::string::npos);
    EXPECT_NE(text.find("Wavelength_default_0=0.58756\n"), std::string::npos);
    // Reading the written file back gives the same preferences.
    std::int32_t before = pref_int(kPrefWindowGeometry, 5, 2);
    // Clears the values in memory, so that whatever is found afterwards must have come from the
    // written file.
    preferences_reset();
    ASSERT_EQ(layout_preferences(), 0);
    read_ini_file(ini);
    EXPECT_EQ(pref_int(kPrefWindowGeometry, 5, 2), before);
    EXPECT_EQ(pref_flag(kPrefNoErrorBoxes), 1);
}

TEST_F(PreferencesTest, DamagedLinesGiveDefaultsAndSurviveTheRewrite)
{
    // Far longer than a text preference holds; the reader must refuse it without writing past the
    // storage.
    std::string huge(5000, 'z');
    std::string damaged = std::string("[Program]\r\n\x01\x02\xff=\x80\r\nno equals sign here\r\n") +
                          "Text_editor=" + huge + "\r\nMax_spd_rays=99999999999999999999\r\n" +
                          "Oprd_maxconops=7\r\n[Lens]\r\nDesigner=ABCDEFGHIJKLMNOP\r\n";
    write_ini(damaged);
    read_ini_file(ini);
    // The number is too large for an int, so the default is used and not a wrapped or cut value.
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), 32000);
    EXPECT_STREQ(pref_string(kPrefTextEditor), "");
    EXPECT_STREQ(pref_string(29), "");  // too long for Designer: refused, stays as it was
    write_ini_file(ini);
    std::string text = read_ini();
    // Lines that can't be understood are carried over unchanged, even with bytes that aren't text,
    // so a rewrite loses nothing the user had.
    EXPECT_NE(text.find("no equals sign here\n"), std::string::npos);
    EXPECT_NE(text.find("\x01\x02\xff=\x80\n"), std::string::npos);
    // A known key is different: its unusable value is replaced by the default in force.
    EXPECT_NE(text.find("Max_spd_rays=32000\n"), std::string::npos);
}

TEST(StartupRules, LensFileArguments)
{
    // An argument counts as a lens file if it ends in .len or .vrn, in any case, and has a name
    // before the ending. The whole ending must match, so x.lens and b.len2 are refused.
    struct Case {
        const char* arg;
        bool lens;
    };
    const Case cases[] = {{"triplet.len", true}, {"TRIPLET.LEN", true}, {"a.Vrn", true},
                          {".len", false},       {"x.lens", false},     {"/usr/bin/vornapp", false},
                          {"b.len2", false},     {"c.vrn", true}};
    for (const Case& c : cases)
        EXPECT_EQ(lens_file_argument(c.arg), c.lens) << c.arg;
}

TEST(StartupRules, FailureBoxTexts)
{
    // Two codes have a sentence of their own; other codes, like -5 below, are put into a general
    // text as a number.
    EXPECT_EQ(init_failure_text(-169), "Can't open a required file.\nPlease contact Tarvel Labworks.");
    EXPECT_EQ(init_failure_text(-168), "Can't find environment definitions.\nPlease contact Tarvel Labworks.");
    EXPECT_EQ(init_failure_text(-5), "Initialization error -5.\nPlease contact Tarvel Labworks.");
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// Adds what a complete start needs: the program and data folders point to the test's own folder,
// where startup finds and writes vorn.ini.
class StartupTest : public PreferencesTest {
protected:
    void SetUp() override
    {
        // Must run first, since it creates dir, which the lines below use.
        PreferencesTest::SetUp();
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = dir.string();
        data_dir = dir.string();
        startup_hooks = StartupHooks{};
    }
    void TearDown() override
    {
        // The folder names are restored before the base class deletes the folder they point to.
        root_dir = saved_root;
        data_dir = saved_data;
        startup_hooks = StartupHooks{};
        PreferencesTest::TearDown();
    }
    std::string saved_root, saved_data;
};

TEST_F(StartupTest, TableSizesThatHoldNoLensOrCannotBeAllocatedNeverLockTheUserOut)
{
    // Allocation succeeds only with the given numbers of surfaces at most; the sizes it was
    // asked for are kept.
    static int largest_allowed = 0;
    // Static, like the limit above, because the hook can't capture local variables. Each case
    // therefore has to empty it first.
    static std::vector<int> asked;
    startup_hooks.allocate_lens = [] {
        asked.push_back(pref_int(kPrefMaxSurfaces));
        return pref_int(kPrefMaxSurfaces) <= largest_allowed ? 0 : -10;
    };
    struct Case {
        const char* ini;
        int allowed;
        int result;
        std::vector<int> asked;
        const char* written;  // Max_surfaces in the ini file afterwards ("" when not written)
    };
    // Example with 5000: a limit of 1000 refuses it with -10, then 150 succeeds and startup
    // returns 0. With a limit of 0 both attempts fail, startup returns -445 and 150 / 2 = 75 goes
    // to the file. If the file already asks for 150, there is no second attempt with the same
    // size.
    const Case cases[] = {
        // A damaged ini: sizes that hold no lens are refused while reading, the default is used.
        {"Max_surfaces=0", 1000, 0, {150}, ""},
        {"Max_surfaces=1", 1000, 0, {150}, ""},
        {"Max_surfaces=99999", 1000, 0, {150}, ""},
        {"Max_surfaces=2", 1000, 0, {2}, ""},
        // Sizes that cannot be allocated: the defaults once, and the start goes on.
        {"Max_surfaces=5000", 1000, 0, {5000, 150}, ""},
        // Nothing can be allocated: the start fails; the next start tries half the default.
        {"Max_surfaces=5000", 0, -445, {5000, 150}, "Max_surfaces=75\n"},
        {"Max_surfaces=150", 0, -445, {150}, "Max_surfaces=75\n"},
        {"Max_surfaces=3", 0, -445, {3, 150}, "Max_surfaces=75\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // Values left by the previous case would otherwise hide a default that wasn't applied.
        preferences_reset();
        write_ini(std::string("[Lens]\r\n") + c.ini + "\r\n");
        largest_allowed = c.allowed;
        asked.clear();
        EXPECT_EQ(startup(), c.result);
        EXPECT_EQ(asked, c.asked);
        if (*c.written) { EXPECT_NE(read_ini().find(c.written), std::string::npos) << read_ini(); }
        // The pending size is what exit_program writes to the ini file. If it stayed at a size
        // that couldn't be allocated, the next start would run into it again.
        if (c.result == 0) { EXPECT_EQ(pending_max_surfaces, pref_int(kPrefMaxSurfaces)); }
    }
    // The messages themselves are in the scenario of a damaged ini file.
}

TEST_F(PreferencesTest, TableSizesAndRealsOutsideTheirLimitsAreRefusedWithTheLimits)
{
    struct Case {
        int pref;
        int value;
        int result;
    };
    // Surfaces may run from 2 to 32767, with both ends tested on either side. Wavelengths need
    // only 1.
    const Case cases[] = {
        {kPrefMaxSurfaces, 0, -9998},       {kPrefMaxSurfaces, 1, -9998},
        {kPrefMaxSurfaces, -5, -9998},      {kPrefMaxSurfaces, 32768, -9998},
        {kPrefMaxSurfaces, 2, 0},           {kPrefMaxSurfaces, 32767, 0},
        {kPrefMaxWavelengths, 0, -9998},    {kPrefMaxWavelengths, 1, 0},
        {kPrefMaxWavelengths, 40000, -9998},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Starts from a value that no case uses, so a refusal that still changed the preference
        // would show.
        ASSERT_EQ(set_pref_int(c.pref, 77), 0);
        EXPECT_EQ(set_pref_int(c.pref, c.value), c.result);
        EXPECT_EQ(pref_int(c.pref), c.result == 0 ? c.value : 77);
    }
    // Held for the next start while the tables are in use: a refused size is not held either.
    tables_in_use = 1;
    // Range checking must come before the value is held, or a size refused now would be used at
    // the next start.
    pending_max_surfaces = 150;
    EXPECT_EQ(set_pref_int(kPrefMaxSurfaces, 1), -9998);
    EXPECT_EQ(pending_max_surfaces, 150);
    tables_in_use = 0;

    ASSERT_EQ(set_pref_real(2, 0.5, 1), 0);
    // Neither a NaN nor an infinity may replace the stored 0.5. Such a wavelength would spread
    // through every calculation that uses it.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_EQ(set_pref_real(2, bad, 1), -9998);
        EXPECT_EQ(pref_real(2, 1), 0.5);
    }
}

TEST_F(PreferencesTest, NonFiniteRealsInTheIniFileKeepTheirDefaults)
{
    // These texts do parse as numbers, and -1e999 overflows to minus infinity, so the check has to
    // look at the result. They keep the default, whereas a text like abc gives 0.
    write_ini("[Lens]\r\nWavelength_default_0=nan\r\nWavelength_default_1=inf\r\n"
              "Wavelength_default_2=-1e999\r\nWeight_default_0=2.5\r\n");
    read_ini_file(ini);
    EXPECT_EQ(pref_real(2, 0), 0.58756);
    EXPECT_EQ(pref_real(2, 1), 0.48613);
    EXPECT_EQ(pref_real(2, 2), 0.65627);
    EXPECT_EQ(pref_real(3, 0), 2.5);
}

TEST_F(StartupTest, FixedStartValuesOverrideTheIniFile)
{
    // All but the last line contradict a fixed start value. They must lose, so the overrides have
    // to be applied after the file is read.
    write_ini("[Program]\r\nRevert_enable=Off\r\nOutput_text=Off\r\nOutput_log=On\r\n"
              "Edit_file=some.txt\r\nLens_auto_open=On\r\n");
    ASSERT_EQ(startup(), 0);
    EXPECT_EQ(pref_flag(kPrefRevertEnable), 1);
    EXPECT_EQ(pref_flag(kPrefOutputText), 1);
    EXPECT_EQ(pref_flag(kPrefOutputLog), 0);
    EXPECT_EQ(pref_flag(kPrefOutputEnabled), 1);
    EXPECT_STREQ(pref_string(kPrefEditFile), "");
    // This setting isn't overridden and shows that the file was really read.
    EXPECT_EQ(open_lens_at_start, 1);
    EXPECT_EQ(std::string(pref_string(kPrefPrivateDirectory)), dir.string());
    EXPECT_EQ(pending_max_surfaces, 150);
}

TEST_F(StartupTest, CancelledSaveKeepsTheProgramAndTheIniFileAsTheyWere)
{
    ASSERT_EQ(startup(), 0);
    tables_in_use = 1;
    set_pref_int(kPrefMaxSurfaces, 220);  // held for the next start
    // Stands for a user who cancels the question about saving; exit_program must pass the code on
    // before it writes the ini file or releases the tables.
    startup_hooks.prompt_save_changes = [] { return -9999; };
    EXPECT_EQ(exit_program(), -9999);
    EXPECT_FALSE(fs::exists(ini));
    EXPECT_EQ(tables_in_use, 1);
    startup_hooks.prompt_save_changes = [] { return 0; };
    startup_hooks.image_surface = [] { return 5; };
    set_pref_string(kPrefLensFile, "triplet.len");
    EXPECT_EQ(exit_program(), 0);
    std::string text = read_ini();
    // The held size is written and not the active one, which is how it takes effect at the next
    // start.
    EXPECT_NE(text.find("Max_surfaces=220\n"), std::string::npos);
    EXPECT_NE(text.find("Lens_file=triplet.len\n"), std::string::npos);
    // An empty lens (object and image surface only) is not reopened.
    startup_hooks.image_surface = [] { return 1; };
    // The lens name is still set, but with 1 as image surface the entry is written empty.
    EXPECT_EQ(exit_program(), 0);
    EXPECT_NE(read_ini().find("Lens_file=\n"), std::string::npos);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

TEST_F(PreferencesTest, StatusBarItemsInOrderAndInTwoColumns)
{
    ArgumentCell cells[16];
    ArgumentCell* vec[16];
    for (int k = 0; k < 16; ++k) {
        // Values from 100 upwards can't be confused with field numbers or with the default codes.
        cells[k].value.i = 100 + k;
        vec[k] = &cells[k];
    }
    cells[15].value.i = -1;  // a negative code leaves its field
    // Gives the last field a known value, so that it can be seen to survive the -1.
    set_pref_int(kPrefStatusBarField, 7, 15);
    ArgumentCell** saved_vector = arg_vector;
    int saved_count = arg_count;
    arg_vector = vec;
    arg_count = 16;
    EXPECT_EQ(set_status_bar_items(), 0);
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(pref_int(kPrefStatusBarField, k), 100 + k);
    EXPECT_EQ(pref_int(kPrefStatusBarField, 15), 7);
    // Two columns: field f takes the value given in position 2, 4, ..., 14, 1, 3, ..., 13.
    EXPECT_EQ(set_status_bar_items_swapped(), 0);
    // Field f takes argument from[f - 1]: field 1 gets 102, field 7 gets 114 and field 8 gets 101.
    // Fields 0 and 15 lie outside the exchange.
    const int from[14] = {2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13};
    EXPECT_EQ(pref_int(kPrefStatusBarField, 0), 100);
    for (int f = 1; f <= 14; ++f)
        EXPECT_EQ(pref_int(kPrefStatusBarField, f), 100 + from[f - 1]) << f;
    // The swapped form may reorder the argument pointers to do its work, but the caller must find
    // them in their old order.
    EXPECT_EQ(arg_vector[1], &cells[1]);  // the arguments are given back as they were
    arg_vector = saved_vector;
    arg_count = saved_count;
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// The command's arguments for the time of a block.
struct ArgumentsInUse {
    // These initializers run before the constructor body, so they save the old globals before they
    // are replaced.
    ArgumentCell** saved_vector = arg_vector;
    int saved_count = arg_count;
    ArgumentsInUse(ArgumentCell** vec, int count)
    {
        arg_vector = vec;
        arg_count = count;
    }
    // Restoring here covers each way out of the block, including the early return of a failed
    // ASSERT.
    ~ArgumentsInUse()
    {
        arg_vector = saved_vector;
        arg_count = saved_count;
    }
};

// The set-preference command and the address a preference argument names, for each shape of
// preference: which of the arguments (0 number, 1 and 2 the indexes of a table, 3 the index of
// a list, 4 real, 5 int, 6 text, 7 flag) they take.
TEST_F(PreferencesTest, CommandArgumentsReachTheRightElement)
{
    // The preference and the element expected. Unused indexes are 0, so preferences with a single
    // value expect element (0, 0).
    struct Case {
        int n;
        int i, j;  // the element the command must reach
    };
    const Case cases[] = {
        {kPrefWindowGeometry, 3, 5},  // a table: arguments 1 and 2
        {kPrefPenSequence, 9, 0},     // a list: argument 3
        {2, 2, 0},                    // a list of reals
        {0, 0, 0},                    // one real
        {kPrefMaxVariables, 0, 0},    // one int
        {kPrefEditFile, 0, 0},        // a text
        {29, 0, 0},                   // a short text
        {kPrefRevertEnable, 0, 0},    // a flag
    };
    char text[] = "name.txt";
    for (const Case& c : cases) {
        // All eight arguments are filled for each case, with different indexes 3, 5 and 9. A
        // command that picks the wrong one reaches another element and the check fails.
        ArgumentCell cells[8];
        ArgumentCell* vec[8];
        for (int k = 0; k < 8; ++k)
            vec[k] = &cells[k];
        // Typed as acquisition leaves them: ints, the real, the text.
        for (ArgumentCell& cell : cells)
            cell.type = kTypeInt;
        cells[4].type = kTypeReal;
        cells[6].type = kTypeChar;
        cells[6].length = sizeof text;
        cells[0].value.i = c.n;
        cells[1].value.i = 3;
        cells[2].value.i = 5;
        cells[3].value.i = 9;
        // Index 9 is right for the pen sequence but too large for this short list of reals.
        if (c.n == 2) cells[3].value.i = 2;
        cells[4].value.r = 0.625;
        cells[5].value.i = 77;
        cells[6].value.p = text;
        cells[7].value.i = 1;
        void* named;
        {
            // Both calls read the global arguments, so they belong in this block; the checks
            // afterwards need only the returned address.
            ArgumentsInUse in_use(vec, 8);
            EXPECT_EQ(set_preference_command(), 0) << c.n;
            named = preference_argument_address();
        }
        EXPECT_EQ(named, pref_element_address(c.n, c.i, c.j)) << c.n;
        const PreferenceDescriptor& d = pref_descriptors[c.n];
        // Texts and flags share the character type and differ only in dim1, which is nonzero for a
        // text. That test must come after the two number types.
        if (d.type == kPrefInt)
            EXPECT_EQ(pref_int(c.n, c.i, c.j), 77) << c.n;
        else if (d.type == kPrefReal)
            EXPECT_EQ(pref_real(c.n, c.i, c.j), 0.625) << c.n;
        else if (d.dim1)
            EXPECT_STREQ(pref_string(c.n), "name.txt") << c.n;
        else
            EXPECT_EQ(pref_flag(c.n), 1) << c.n;
    }
}

// Flags whose effect another module reads from a switch of its own set that switch too.
TEST_F(PreferencesTest, FlagsSetTheSwitchesOfTheirModules)
{
    // Pairs a flag with the separate switch that its module reads; the setter has to keep both the
    // same.
    struct Case {
        int n;
        const std::uint8_t* module_switch;
    };
    const Case cases[] = {
        {kPrefNoErrorBoxes, &no_error_boxes_switch},
        {86, &status_bar_switch},
        {103, &tips_at_start_switch},
        {106, &startup_command_switch},
    };
    // Setting and then clearing makes each switch change at least once, so one that is stuck at
    // its initial value is noticed.
    for (int v : {1, 0}) {
        for (const Case& c : cases) {
            set_pref_flag(c.n, v);
            EXPECT_EQ(*c.module_switch, v) << c.n;
            // The general table of effects must follow too, under the index that pref_effect_kind
            // gives for the flag.
            EXPECT_EQ(effect_switch[pref_effect_kind(c.n)], v) << c.n;
        }
        set_pref_flag(kPrefDebugMode, v);
        EXPECT_EQ(debug_mode, v != 0);
        EXPECT_EQ(effect_switch[4], v);
    }
}

}  // namespace
}  // namespace vr
