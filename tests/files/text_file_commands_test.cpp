// Text files through the editor window and the file dialogs of the File commands: opened and
// saved back, saved as, closed, refused when too large, a file that cannot be written, and the
// dialogs cancelled; run through the program's own handlers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "framework/command/conditions.h"
#include "framework/command/preferences.h"
#include "framework/command/output_layer.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/window_table.h"
#include "optics/files/text_file_commands.h"
#include "platform/files.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

// The editor is an edit control of its own; the dialogs are answered from the queue.
class TextFileCommands : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        editor = pf::create_window(0, "Edit", "", pf::kWsChild, 0, 0, 400, 300, 0, 0, 0);
        ASSERT_NE(editor, 0);
        pf::edit_set_limit(editor, 65535);
        window_table[kEntryEditor].pane = editor;
        // The editor as output destination, joined as the program's window wiring joins it.
        output_hooks.write_to_editor = [](const char* text, int newline) { write_to_editor(text, newline); };
        output_hooks.redirect_output_to_editor = [](int how) { redirect_output_to_editor(how); };
        output_hooks.refresh_output = [] {
            if (output_window == kEntryEditor)
                finish_editor_output();
            return refresh_output();
        };
        set_pref_string(kPrefCurrentTextDirectory, folder.c_str());
        set_pref_string(kPrefEditFile, "");
        flag_clear(kBitTextInEditor);
        editor_file_name.clear();
    }
    void TearDown() override
    {
        std::string ignored;
        while (pf::ui_take_text_answer(ignored)) {}
        window_table[kEntryEditor].pane = 0;
        pf::destroy_window(editor);
        ProgramRoad::TearDown();
    }
    std::string file(const std::string& name) { return pf::read_file(folder + "/" + name).value_or("(missing)"); }
    pf::Win editor = 0;
};

TEST_F(TextFileCommands, OpenedUnchangedAndSavedBackByteForByte)
{
    const std::string text = "first line\n\tindented\n\n  trailing blanks  \nlast line without end";
    ASSERT_TRUE(pf::write_file_atomic(folder + "/notes.txt", text));
    ASSERT_EQ(run("open . notes.txt"), 0) << take_output();
    EXPECT_NE(take_output().find("Text file " + folder + "/notes.txt opened"), std::string::npos);
    EXPECT_EQ(pf::edit_text(editor), text);
    EXPECT_EQ(std::string(pref_string(kPrefEditFile)), folder + "/notes.txt");
    EXPECT_EQ(editor_file_name, "notes.txt");
    EXPECT_EQ(flag_test(kBitTextInEditor), 1);
    ASSERT_TRUE(pf::write_file_atomic(folder + "/notes.txt", "changed meanwhile"));
    ASSERT_EQ(run("text_save"), 0) << take_output();
    EXPECT_NE(take_output().find("Text saved to " + folder + "/notes.txt"), std::string::npos);
    EXPECT_EQ(file("notes.txt"), text);

    // Save as: the name chosen in the dialog, which becomes the text file and the editor's title.
    pf::ui_queue_answer("copy.txt");
    ASSERT_EQ(run("text_save_as"), 0) << take_output();
    EXPECT_EQ(file("copy.txt"), text);
    EXPECT_EQ(std::string(pref_string(kPrefEditFile)), folder + "/copy.txt");
    EXPECT_EQ(editor_file_name, "copy.txt");
    // The same through "save" with a text file's name.
    ASSERT_EQ(run("save . other.txt"), 0) << take_output();
    EXPECT_EQ(file("other.txt"), text);

    // Closing empties the editor and its title; the file stays, and saving no longer writes it.
    ASSERT_EQ(run("editwin_close"), 0) << take_output();
    EXPECT_EQ(pf::edit_text(editor), "");
    EXPECT_EQ(editor_file_name, "");
    EXPECT_EQ(flag_test(kBitTextInEditor), 0);
    take_output();
    EXPECT_NE(run("text_save"), 0);
    EXPECT_NE(take_output().find("No text file is open in the editor"), std::string::npos);
    EXPECT_EQ(file("other.txt"), text);
    // Showing the text file again makes it savable again.
    ASSERT_EQ(run("text_edit"), 0) << take_output();
    EXPECT_EQ(pf::edit_text(editor), text);
    ASSERT_EQ(run("text_save_close"), 0) << take_output();
    EXPECT_EQ(file("other.txt"), text);
    EXPECT_EQ(pf::edit_text(editor), "");
}

TEST_F(TextFileCommands, DialogsCancelledEndQuietly)
{
    ASSERT_TRUE(pf::write_file_atomic(folder + "/notes.txt", "kept"));
    for (const char* row : {"file_open_text", "text_save_as", "file_save_as", "file_delete"}) {
        SCOPED_TRACE(row);
        take_output();
        pf::ui_queue_answer("cancel");
        EXPECT_EQ(run(row), 0);
        EXPECT_NE(take_output().find("The file dialog was cancelled."), std::string::npos);
    }
    EXPECT_EQ(file("notes.txt"), "kept");
    EXPECT_EQ(std::string(pref_string(kPrefEditFile)), "");
    // Opening a lens may ask first to save a changed lens: "no" answers that question, or
    // else is a file the dialog does not find, and the dialog stays for its cancel.
    pf::ui_queue_answer("no");
    pf::ui_queue_answer("cancel");
    take_output();
    EXPECT_EQ(run("file_open"), 0);
    EXPECT_NE(take_output().find("The file dialog was cancelled."), std::string::npos);
}

TEST_F(TextFileCommands, AFileThatCannotBeWrittenKeepsItsOldText)
{
    // The new text goes first into a copy beside the file; a folder already standing where that
    // copy would be made stops the save, whoever runs the test.
    const std::string name = "kept.txt";
    ASSERT_TRUE(pf::write_file_atomic(folder + "/" + name, "old text\n"));
    ASSERT_EQ(run("open . " + name), 0) << take_output();
    ASSERT_TRUE(pf::make_directory(folder + "/" + name + ".tmp" + std::to_string(getpid())));
    pf::edit_set_text(editor, "new text\n");
    take_output();
    EXPECT_NE(run("text_save"), 0);
    EXPECT_NE(take_output().find("The file " + folder + "/" + name + " cannot be created or written."),
              std::string::npos);
    EXPECT_EQ(file(name), "old text\n");
    EXPECT_NE(run("save . missing/new.txt"), 0);
    EXPECT_NE(take_output().find(folder + "/missing/new.txt cannot be created or written."), std::string::npos);
    // The text file is still the one that was opened.
    EXPECT_EQ(std::string(pref_string(kPrefEditFile)), folder + "/" + name);
}

TEST_F(TextFileCommands, AFileTooLargeForTheEditorIsNotOpened)
{
    const std::string large(70000, 'x');
    ASSERT_TRUE(pf::write_file_atomic(folder + "/large.txt", large));
    for (const char* row : {"open . large.txt", "file_open_text"}) {
        SCOPED_TRACE(row);
        take_output();
        pf::ui_queue_answer("large.txt");
        EXPECT_NE(run(row), 0);
        EXPECT_NE(take_output().find("The file " + folder + "/large.txt is too large for the editor"),
                  std::string::npos);
        EXPECT_EQ(flag_test(kBitTextInEditor), 0);
        EXPECT_EQ(std::string(pref_string(kPrefEditFile)), "");
        EXPECT_NE(run("text_save"), 0);
        EXPECT_TRUE(file("large.txt") == large) << "the large file changed";
    }
    // Inserted after the editor's current line, it fills the editor up to its limit.
    pf::edit_set_text(editor, "one\ntwo\n");
    take_output();
    EXPECT_NE(run("insert_file 0 2 . large.txt"), 0);
    EXPECT_NE(take_output().find("The output did not fit"), std::string::npos);
    EXPECT_EQ(pf::edit_text(editor).substr(0, 6), "one\nxx");
    EXPECT_EQ(pf::edit_text(editor).size(), static_cast<std::size_t>(kEditorOutputLimit - 1 + 4));
}

}  // namespace
}  // namespace vr
