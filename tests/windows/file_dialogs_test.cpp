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
#include "framework/windows/dialog_windows.h"
#include "platform/files.h"
#include "platform/ui_headless.h"
#include "tests/command/installation_files.h"
#include "tests/windows/captured_terminal.h"
#include "tests/windows/typed_keys.h"

namespace vr {
namespace {

// Each test gets its own tree under /tmp, in which only private/cdb, public/len and
// public/len/old.len exist. Which folders are there matters: the tests need a present target for
// the buttons they press and an absent one for the refusals, so a folder added here can change
// what they prove.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(files.open(), "");
        char tmpl[] = "/tmp/vorn_file_dialog_XXXXXX";
        // mkdtemp writes the chosen name over the six X's, so the template has to be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        pf::make_directories(dir + "/private/cdb");
        pf::make_directories(dir + "/public/len");
        // The stream is a temporary, closed at the end of the statement, so the content is on disk
        // before a dialog looks for the file.
        std::ofstream(dir + "/public/len/old.len") << "LEN NEW\n";
        terminal.start();
        reset_file_dialogs_for_tests();
        // These are the roots only; the dialog adds the current type's extension, so private
        // becomes private/cdb for databases. The "&" does not show in the button texts, which the
        // window test reads as "Private" and "Public".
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
    // Queues the answers first, because run_file_dialog does not return until the dialog is
    // settled. The type, folder and path go in as the starting state and come back changed, so a
    // caller that runs twice continues from where the first dialog ended.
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

// Needs no fixture: the target is worked out from the two strings, and "/d" need not exist. Both
// "*" and an empty extension give the folder itself, and a trailing slash is not doubled:
// "/d/public/" with "len" gives "/d/public/len".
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
    // "help" prints and leaves the dialog open, "private" changes the folder from dir to
    // private/cdb, and "ok" takes the name still in the field, so mine.cdb ends up joined to the
    // new folder.
    ASSERT_EQ(run(type, kFileDialogSaveMode, folder, path, {"help", "private", "ok"}), 0);
    EXPECT_EQ(path, dir + "/private/cdb/mine.cdb");
    EXPECT_EQ(folder, dir + "/private/cdb");
    EXPECT_EQ(type, kFileTypeDatabase);
    const std::string shown = printed();
    EXPECT_NE(shown.find("[dialog] Files\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Private: " + dir + "/private/cdb"), std::string::npos) << shown;
    // SetUp makes no public/cdb, yet it is shown: the target is displayed whether or not the
    // folder exists.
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
    // The folder still holds public/len from the run above. The button has to lead up to public
    // for "len/old.len" to resolve; without that move the name would mean public/len/len/old.len,
    // which does not exist.
    ASSERT_EQ(run(type, kFileDialogOpenMode, folder, path, {"public", "len/old.len"}), 0);
    EXPECT_EQ(path, dir + "/public/len/old.len");
    EXPECT_EQ(type, kFileTypeAny);
}

TEST_F(FileDialogTest, ASaveNameHoldingTheTemplatesNameIsRefusedWhateverTheFolder)
{
    // A bare name, a relative path and an absolute one. The last also shows that holding the
    // template's name is enough, as "x_dbtemplate.cdb" is not equal to it. The refusal ends the
    // dialog with its own message code instead of waiting for another answer.
    for (const char* answer : {"_dbtemplate.cdb", "private/cdb/_dbtemplate.cdb", "/elsewhere/x_dbtemplate.cdb"}) {
        int type = kFileTypeDatabase;
        std::string folder = dir, path = "before.cdb";
        EXPECT_EQ(run(type, kFileDialogSaveMode, folder, path, {answer}), kMsgTemplateName) << answer;
        EXPECT_EQ(path, "before.cdb");
    }
    // Opening the template is allowed: only saving over it is refused.
    std::ofstream(dir + "/private/cdb/_dbtemplate.cdb") << "x";
    // Open mode accepts existing files only, which is why the template was written first.
    int type = kFileTypeDatabase;
    std::string folder = dir + "/private/cdb", path;
    EXPECT_EQ(run(type, kFileDialogOpenMode, folder, path, {"_dbtemplate.cdb"}), 0);
}

TEST_F(FileDialogTest, AMissingFileIsNamedAndTheDialogStaysOpen)
{
    // The first answer names a missing file and the second an existing one, so a result of 0 from
    // a single call proves that the dialog went on after the error. The erase mode is a value
    // combined with a flag by OR.
    for (int mode : {kFileDialogOpenMode, kFileDialogEraseMode | kFileDialogDisableFrame}) {
        int type = kFileTypeLens;
        std::string folder = dir + "/public/len", path;
        // Without this the second pass could find the message left by the first.
        error_buffer[0] = 0;
        ASSERT_EQ(run(type, mode, folder, path, {"gone.len", "old.len"}), 0) << mode;
        EXPECT_NE(std::string(error_buffer).find(dir + "/public/len/gone.len"), std::string::npos) << error_buffer;
        EXPECT_EQ(path, dir + "/public/len/old.len");
        EXPECT_EQ(file_dialog_open, 0);
    }
    // The accepting button is named after the mode.
    EXPECT_NE(printed().find("buttons: Erase Cancel Help"), std::string::npos);
    // A save into a folder that does not exist is named too; a folder answer opens the folder.
    int type = kFileTypeLens;
    std::string folder = dir, path;
    // The name is resolved against dir first, giving nowhere/new.len, whose folder is missing.
    // After "public" the same kind of name is accepted although public/len/new.len does not exist,
    // since a save needs only the folder.
    ASSERT_EQ(run(type, kFileDialogSaveMode, folder, path, {"nowhere/new.len", "public", "new.len"}), 0);
    EXPECT_NE(std::string(error_buffer).find(dir + "/nowhere/new.len"), std::string::npos) << error_buffer;
    EXPECT_EQ(path, dir + "/public/len/new.len");
}

TEST_F(FileDialogTest, CancelNoAnswerAndListFailures)
{
    int type = kFileTypeLens;
    std::string folder = dir, path = "kept.len";
    EXPECT_EQ(run(type, kFileDialogOpenMode, folder, path, {"cancel", "old.len"}), kMsgFileDialogCancelled);
    // The run above ended at "cancel" with "old.len" not yet read; the terminal is restarted
    // before the run that is meant to have no answers at all.
    terminal.stop();
    terminal.start();
    // Running out of answers counts as Cancel, so a script that is too short cannot leave the
    // dialog waiting.
    EXPECT_EQ(run(type, kFileDialogOpenMode, folder, path, {}), kMsgFileDialogCancelled);
    EXPECT_EQ(path, "kept.len");
    struct Case { int type, mode; const char* code; };
    for (const Case& c : {Case{99, kFileDialogOpenMode, "1"}, Case{kFileTypeLens, 3, "3"}}) {
        // The cases are const and run takes the type by reference, so it needs a copy.
        int t = c.type;
        EXPECT_EQ(run(t, c.mode, folder, path, {}), kShownMessage);
        EXPECT_NE(std::string(message_buffer()).find(std::string("error ") + c.code), std::string::npos)
            << message_buffer();
    }
}

TEST_F(FileDialogTest, EntriesThatCannotBeShownAreListedWithAQuestionMarkAndOpenedByTheirNames)
{
    // A folder named in bytes that are no UTF-8, and a file with a control character and a
    // character outside Latin-1 in its name.
    const std::string odd_folder = "b\xff\xfe", odd_file = "x\x01\xe2\x82\xac.len";
    pf::make_directories(dir + "/public/len/" + odd_folder);
    std::ofstream(dir + "/public/len/" + odd_folder + "/" + odd_file) << "LEN NEW\n";
    std::ofstream(dir + "/public/len/" + odd_folder + "/notes.txt") << "x\n";
    // With true the call lists folders: ".." comes first and the file old.len is left out.
    const std::vector<FolderEntry> folders = folder_entries(dir + "/public/len", true);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].name, "..");
    EXPECT_EQ(folders[1].shown, "b??");
    EXPECT_EQ(folders[1].name, odd_folder);
    // Patterns are separated by semicolons and match without regard to case, as "*.LEN" takes a
    // name ending in ".len". The local variable hides the fixture's member of the same name.
    const std::vector<FolderEntry> files = folder_entries(dir + "/public/len/" + odd_folder, false, "*.txt;*.LEN");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "notes.txt");
    EXPECT_EQ(files[1].shown, "x??.len");
    EXPECT_EQ(files[1].name, odd_file);
    // At the front end the user walks to the folder and the file in the dialog's lists: both
    // open by their real names.
    int type = kFileTypeLens;
    std::string folder = dir + "/public/len", path;
    {
        test::TypedKeys keys;
        keys.key(pf::kKeyTab);  // the files
        keys.key(pf::kKeyTab);  // the folders
        // The first Down reaches "..", the second the odd folder.
        keys.key(pf::kKeyDown);
        keys.key(pf::kKeyDown);
        keys.key(pf::kKeyEnter);
        keys.key(pf::kKeyTab, true);  // back to the files of the folder opened
        // One Down is enough because the lens filter keeps notes.txt out of this list.
        keys.key(pf::kKeyDown);
        keys.key(pf::kKeyEnter);
        EXPECT_EQ(run_file_dialog(type, kFileDialogOpenMode, kFileTypeRecord, kFileFilterRecord, "Files", folder, path), 0)
            << error_buffer;
        EXPECT_TRUE(keys.all_taken());
    }
    EXPECT_EQ(path, dir + "/public/len/" + odd_folder + "/" + odd_file);
    EXPECT_EQ(folder, dir + "/public/len/" + odd_folder);
}

TEST_F(FileDialogTest, TheDialogIsAWindowWithItsListsTypeBoxNameFieldAndButtons)
{
    int type = kFileTypeLens;
    std::string folder = dir + "/public/len", path;
    pf::Win shown = 0;
    std::vector<std::string> texts;
    std::vector<std::string> files_listed;
    {
        test::TypedKeys keys;
        // What the window shows each time the dialog waits for a key.
        keys.on_wait([&] {
            for (pf::Win t : pf::top_level_windows())
                if (pf::window_class(t) == kCommonDialogClass && pf::is_visible(t))
                    shown = t;
            texts.clear();
            // The order of the ids fixes the order of the expected texts below. The name field,
            // 1152, is read as an edit control, the others by their window text.
            for (int id : {1152, 1136, 8, 9, 1, 2, 1038})
                if (const pf::Win k = dialog_control_window(shown, id))
                    texts.push_back(id == 1152 ? pf::edit_text(k) : pf::window_text(k));
            files_listed.clear();
            const pf::Win list = dialog_control_window(shown, 1120);
            for (int i = 0; list && i < pf::list_count(list); ++i)
                files_listed.push_back(pf::list_item(list, i));
        });
        keys.type("new.len");
        keys.key(pf::kKeyEscape);
        EXPECT_EQ(run_file_dialog(type, kFileDialogSaveMode, kFileTypeRecord, kFileFilterRecord, "Save lens", folder, path),
                  kMsgFileDialogCancelled);
    }
    ASSERT_NE(shown, 0);
    // The handle can still be read here because an answered dialog is hidden, not destroyed.
    EXPECT_EQ(pf::window_text(shown), "Save lens");
    EXPECT_EQ(texts, (std::vector<std::string>{"new.len", "Lens files (*.len)", "Private", "Public", "Save", "Cancel", "Help"}));
    EXPECT_EQ(files_listed, (std::vector<std::string>{"old.len"}));
    EXPECT_FALSE(pf::is_visible(shown)) << "hidden once answered";
}

TEST_F(FileDialogTest, ClicksOnTheListsAndButtonsDoWhatTheirKeysDo)
{
    pf::make_directories(dir + "/public/len/sub");
    std::ofstream(dir + "/public/len/sub/inner.len") << "LEN NEW\n";
    int type = kFileTypeLens;
    std::string folder = dir + "/public/len", path;
    {
        test::TypedKeys keys;
        // A double click on the folder "sub" (after ".."), a click on its file (its name goes into
        // the name field), a click on Open.
        keys.double_click(1121, 1);
        // The file list has no ".." entry, so its first file is item 0.
        keys.click(1120, 0);
        keys.click(1);
        EXPECT_EQ(run_file_dialog(type, kFileDialogOpenMode, kFileTypeRecord, kFileFilterRecord, "Files", folder, path), 0)
            << error_buffer;
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    EXPECT_EQ(path, dir + "/public/len/sub/inner.len");
    {
        // A double click on a file opens it; a click on Cancel cancels.
        test::TypedKeys keys;
        // The folder handed back by the first dialog is public/len/sub, so item 0 is inner.len; in
        // public/len it would be old.len.
        keys.double_click(1120, 0);
        EXPECT_EQ(run_file_dialog(type, kFileDialogOpenMode, kFileTypeRecord, kFileFilterRecord, "Files", folder, path), 0);
        keys.click(2);
        EXPECT_EQ(run_file_dialog(type, kFileDialogOpenMode, kFileTypeRecord, kFileFilterRecord, "Files", folder, path),
                  kMsgFileDialogCancelled);
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    // The cancelled dialog left the path from the double click in place.
    EXPECT_EQ(path, dir + "/public/len/sub/inner.len");
}

}  // namespace
}  // namespace vr
