// Extension libraries: the sample library loaded by name from the installation, its callbacks
// reaching the output history, the command line and the lens variables, functions called by
// id with by-reference reals and a text, unknown ids refused, and the data folder's library
// taken only when the user alone can have put it there.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/extension_libraries.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "platform/files.h"
#include "tests/command/installed_command_files.h"
#include "tests/command/line_records.h"
#include "tests/command/script_folders.h"

namespace vr {
namespace {

// The records go by pointer straight to the C library, whose own struct is an 8-byte value
// followed by four 16-bit fields, 8 + 8 = 16. A different size here would make the library read
// type and length from the wrong offsets.
static_assert(sizeof(ArgumentCell) == 16, "extension libraries see 16-byte argument records");

double thickness_of_surface_1 = 7.25;
// Answers only for variable 137 with index 1, so the thickness reaches the library only if the
// callback passes both numbers on unchanged and in order. Every other request gets null, which the
// sample's probe turns into -1.0.
void* lens_items(int number, int i, int)
{
    return number == 137 && i == 1 ? &thickness_of_surface_1 : nullptr;
}

// Gives each test a temporary tree with a root and a data folder, points the global folders and
// the lens hook at it, and puts the saved values back afterwards. Tests place libraries in the
// tree with install().
class ExtensionLibraries : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    std::string top, saved_root, saved_data;
    void* (*saved_hook)(int, int, int) = nullptr;

    void SetUp() override
    {
        files.open();
        // A fatal assertion inside a called function returns only from that function, so SetUp has
        // to ask before it goes on.
        if (HasFatalFailure()) return;
        char tmpl[] = "/tmp/vorn-extension-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        top = tmpl;
        pf::make_directories(top + "/root/bin");
        // The chmod that follows fixes the folder's mode whatever the umask is, so the cases on
        // where a library is taken differ in the file's mode and not in the folder's.
        pf::make_directories(top + "/data/bin");
        ::chmod((top + "/data/bin").c_str(), 0755);
        // These are process-wide globals. They are saved before being redirected, because later
        // tests would otherwise search a folder that TearDown has removed.
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = top + "/root";
        data_dir = top + "/data";
        saved_hook = interpreter_hooks.lens_item_address;
        interpreter_hooks.lens_item_address = lens_items;
    }
    void TearDown() override
    {
        interpreter_hooks.lens_item_address = saved_hook;
        root_dir = saved_root;
        data_dir = saved_data;
        files.close();
        std::system(("rm -rf '" + top + "'").c_str());
    }
    // The mode is set after the copy, since chmod is not subject to the umask and 0666 must arrive
    // exactly as 0666.
    void install(const std::string& path, int mode)
    {
        ASSERT_TRUE(pf::copy_file(VORN_SAMPLE_EXTENSION, path));
        ::chmod(path.c_str(), mode);
    }
    double real_global(const char* name) { return test::real_global(name); }
};

TEST_F(ExtensionLibraries, CallbacksAndCallsByIds)
{
    install(top + "/root/bin/sample_extension.so", 0755);
    const int library = load_extension_library("sample_extension");
    ASSERT_GT(library, 0);
    const int twice = extension_function(library, "twice_and_run");
    const int probe = extension_function(library, "probe");
    ASSERT_GT(twice, 0);
    ASSERT_GT(probe, 0);
    // A failed lookup gives 0, which is why real ids are asserted to be greater than 0.
    EXPECT_EQ(extension_function(library, "no_such_export"), 0);
    EXPECT_EQ(extension_function(library + 100, "probe"), 0);

    std::string text = "x = 41";
    ArgumentCell value, command;
    value.type = kTypeReal;
    value.value.r = 1.5;
    command.type = kTypeChar;
    command.value.p = text.data();
    // The length counts the closing zero: "x = 41" has 6 characters, so 7 is stored.
    command.length = std::int16_t(text.size() + 1);
    // The library receives pointers to these cells, so its result lands in value itself: 1.5
    // doubled is 3.0. It checks for types 2 and 3 first and returns -1 without touching anything
    // if they differ.
    ArgumentCell* args[] = {&value, &command};
    ASSERT_TRUE(call_extension_function(twice, 2, args));
    EXPECT_EQ(value.value.r, 3.0);
    EXPECT_EQ(real_global("x"), 41.0);  // the command line callback ran the text

    ArgumentCell out, thickness;
    out.type = thickness.type = kTypeReal;
    ArgumentCell* probe_args[] = {&out, &thickness};
    ASSERT_TRUE(call_extension_function(probe, 2, probe_args));
    EXPECT_EQ(thickness.value.r, 7.25);

    // Both ids are positive, so this sum is larger than either and belongs to no function found
    // here.
    EXPECT_FALSE(call_extension_function(twice + probe + 100, 2, args));
    EXPECT_TRUE(free_extension_library(library));
    EXPECT_FALSE(call_extension_function(twice, 2, args));  // its functions went with it
    EXPECT_FALSE(free_extension_library(library));
}

// With the debug preference on, a library that was loaded is named on the message line with
// the path it came from; off, or for a load that failed, nothing is shown.
TEST_F(ExtensionLibraries, DebugModeNamesTheLoadedLibrary)
{
    test::LineRecords records;
    records.start();
    // A reference, so clearing lines in the loop empties the recorder's own list.
    std::vector<std::string>& lines = records.messages;
    preferences_reset();
    ASSERT_EQ(layout_preferences(), 0);
    install(top + "/root/bin/sample_extension.so", 0755);
    struct Case {
        int debug;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {1, "sample_extension", "Loaded DLL: " + top + "/root/bin/sample_extension.so"},
        {0, "sample_extension", ""},
        {1, "no_such_library", ""},
    };
    for (const Case& c : cases) {
        lines.clear();
        set_pref_flag(kPrefDebugMode, c.debug);
        const int library = load_extension_library(c.name);
        // Calling back() on an empty vector is undefined, so no message at all is compared as an
        // empty text.
        EXPECT_EQ(lines.empty() ? std::string() : lines.back(), c.expected) << c.debug << " " << c.name;
        // Freed before the next case so that each round does its own load; a failed load gave 0
        // and has nothing to free.
        if (library) free_extension_library(library);
    }
    preferences_reset();
    records.stop();
}

TEST_F(ExtensionLibraries, WhereALibraryIsTaken)
{
    struct Case {
        const char* what;
        const char* name;
        int data_mode;  // mode of the data folder's copy, 0: none
        bool installed;
        const char* expected;  // the folder of the path found, "" for none
    };
    // In the last two rows both copies exist with acceptable modes, so the empty result comes from
    // the folder part in the name alone.
    const Case cases[] = {
        {"installation first", "sample_extension", 0644, true, "/root/bin/"},
        {"the user's own file", "sample_extension", 0644, false, "/data/bin/"},
        {"others may write it", "sample_extension", 0666, false, ""},
        {"the group may write it", "sample_extension", 0664, false, ""},
        {"none at all", "sample_extension", 0, false, ""},
        {"climbing out", "../root/bin/sample_extension", 0644, true, ""},
        {"a folder part", "bin/sample_extension", 0644, true, ""},
    };
    for (const Case& c : cases) {
        // Both copies go first, or a file from the previous case could be found in this one.
        pf::remove_file(top + "/root/bin/sample_extension.so");
        pf::remove_file(top + "/data/bin/sample_extension.so");
        if (c.installed) install(top + "/root/bin/sample_extension.so", 0755);
        if (c.data_mode) install(top + "/data/bin/sample_extension.so", c.data_mode);
        const std::string path = extension_library_path(c.name);
        if (*c.expected)
            EXPECT_EQ(path, top + c.expected + "sample_extension.so") << c.what;
        else
            EXPECT_EQ(path, "") << c.what;
    }
    EXPECT_EQ(load_extension_library(std::string(60, 'a')), 0);
}

}  // namespace
}  // namespace vr
