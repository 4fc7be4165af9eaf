// The file dialog answered from the script: the type and filter lists of the installation, the
// Private and Public targets, the template refusal, the erase mode and the answers that keep
// the dialog open.
#include "framework/windows/file_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "platform/files.h"
#include "platform/ui_headless.h"
#include "tests/command/installation_files.h"
#include "tests/windows/captured_terminal.h"

namespace vr {
namespace {

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(files.open(), "");
        char tmpl[] = "/tmp/vorn_file_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        pf::make_directories(dir + "/private/cdb");
        pf::make_directories(dir + "/public/len");
        std::ofstream(dir + "/public/len/old.len") << "LEN NEW\n";
        terminal.start();
        reset_file_dialogs_for_tests();
        set_file_dialog_texts("Folders:", "P&rivate", (dir + "/private").c_str(), "P&ublic", (dir + "/public").c_str());
        error_buffer[0] = 0;
    }
    void TearDown() override
    {
        terminal.stop();
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        files.close();
    }
    std::string printed() { return terminal.printed(); }
    int run(int& type, int mode, std::string& folder, std::string& path, std::initializer_list<const char*> answers)
    {
        for (const char* a : answers)
            pf::ui_queue_answer(a);
        return run_file_dialog(type, mode, kFileTypeRecord, kFileFilterRecord, "Files", folder, path);
    }
    test::InstallationFiles files;
    std::string dir;
    test::CapturedTerminal terminal;
};

TEST(FileDialogTargets, AFolderOrItsSubfolderNamedByTheExtension)
{
    struct Case { const char* folder; const char* extension; const char* target; };
    for (const Case& c : {Case{"/d/private", "cdb", "/d/private/cdb"}, Case{"/d/public", "*", "/d/public"},
                          Case{"/d/public", "", "/d/public"}, Case{"/d/public/", "len", "/d/public/len"}})
        EXPECT_EQ(file_dialog_target(c.folder, c.extension), c.target) << c.folder << " " << c.extension;
}

TEST_F(FileDialogTest, PrivateButtonMovesIntoTheTypesFolderAndKeepsTheTypedName)
{
    int type = kFileTypeDatabase;
    std::string folder = dir, path = "mine.cdb";
    ASSERT_EQ(run(type, kFileDialogSaveMode, folder, path, {"help", "private", "ok"}), 0);
    EXPECT_EQ(path, dir + "/private/cdb/mine.cdb");
    EXPECT_EQ(folder, dir + "/private/cdb");
    EXPECT_EQ(type, kFileTypeDatabase);
    const std::string shown = printed();
    EXPECT_NE(shown.find("[dialog] Files\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Private: " + dir + "/private/cdb"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Public: " + dir + "/public/cdb"), std::string::npos) << shown;
    EXPECT_NE(shown.find("3* Databases (*.cdb)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[help] "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 501\n"), std::string::npos) << shown;
}

TEST_F(FileDialogTest, ATypeChangeMovesTheTargetsAndIsHandedBack)
{
    int type = kFileTypeDatabase;
    std::string folder = dir, path;
    // The lens filter (1): the public button now leads to public/len, where the file exists.
    ASSERT_EQ(run(type, kFileDialogOpenMode, folder, path, {"type 1", "public", "old.len"}), 0);
    EXPECT_EQ(path, dir + "/public/len/old.len");
    EXPECT_EQ(type, kFileTypeLens);
    // "All files" has the extension "*": the public button leads to the folder itself.
    type = kFileTypeAny;
    ASSERT_EQ(run(type, kFileDialogOpenMode, folder, path, {"public", "len/old.len"}), 0);
    EXPECT_EQ(path, dir + "/public/len/old.len");
    EXPECT_EQ(type, kFileTypeAny);
}

TEST_F(FileDialogTest, ASaveNameHoldingTheTemplatesNameIsRefusedWhateverTheFolder)
{
    for (const char* answer : {"_dbtemplate.cdb", "private/cdb/_dbtemplate.cdb", "/elsewhere/x_dbtemplate.cdb"}) {
        int type = kFileTypeDatabase;
        std::string folder = dir, path = "before.cdb";
        EXPECT_EQ(run(type, kFileDialogSaveMode, folder, path, {answer}), kMsgTemplateName) << answer;
        EXPECT_EQ(path, "before.cdb");
    }
    // Opening the template is allowed: only saving over it is refused.
    std::ofstream(dir + "/private/cdb/_dbtemplate.cdb") << "x";
    int type = kFileTypeDatabase;
    std::string folder = dir + "/private/cdb", path;
    EXPECT_EQ(run(type, kFileDialogOpenMode, folder, path, {"_dbtemplate.cdb"}), 0);
}

TEST_F(FileDialogTest, AMissingFileIsNamedAndTheDialogStaysOpen)
{
    for (int mode : {kFileDialogOpenMode, kFileDialogEraseMode | kFileDialogDisableFrame}) {
        int type = kFileTypeLens;
        std::string folder = dir + "/public/len", path;
        error_buffer[0] = 0;
        ASSERT_EQ(run(type, mode, folder, path, {"gone.len", "old.len"}), 0) << mode;
        EXPECT_NE(std::string(error_buffer).find(dir + "/public/len/gone.len"), std::string::npos) << error_buffer;
        EXPECT_EQ(path, dir + "/public/len/old.len");
        EXPECT_EQ(file_dialog_open, 0);
    }
    EXPECT_NE(printed().find("buttons: Erase Cancel Help"), std::string::npos);
    // A save into a folder that does not exist is named too; a folder answer opens the folder.
    int type = kFileTypeLens;
    std::string folder = dir, path;
    ASSERT_EQ(run(type, kFileDialogSaveMode, folder, path, {"nowhere/new.len", "public", "new.len"}), 0);
    EXPECT_NE(std::string(error_buffer).find(dir + "/nowhere/new.len"), std::string::npos) << error_buffer;
    EXPECT_EQ(path, dir + "/public/len/new.len");
}

TEST_F(FileDialogTest, CancelNoAnswerAndListFailures)
{
    int type = kFileTypeLens;
    std::string folder = dir, path = "kept.len";
    EXPECT_EQ(run(type, kFileDialogOpenMode, folder, path, {"cancel", "old.len"}), kMsgFileDialogCancelled);
    terminal.stop();
    terminal.start();
    EXPECT_EQ(run(type, kFileDialogOpenMode, folder, path, {}), kMsgFileDialogCancelled);
    EXPECT_EQ(path, "kept.len");
    struct Case { int type, mode; const char* code; };
    for (const Case& c : {Case{99, kFileDialogOpenMode, "1"}, Case{kFileTypeLens, 3, "3"}}) {
        int t = c.type;
        EXPECT_EQ(run(t, c.mode, folder, path, {}), kShownMessage);
        EXPECT_NE(std::string(message_buffer()).find(std::string("error ") + c.code), std::string::npos)
            << message_buffer();
    }
}

}  // namespace
}  // namespace vr
