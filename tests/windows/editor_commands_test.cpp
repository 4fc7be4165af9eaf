// The editor's commands on an edit control: find, find next, replace (the selected match
// first), replace all, the empty find text refused, go to line, and the dialogs answered from
// the script.
#include "framework/windows/editor_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/window_table.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"
#include "tests/command/installation_files.h"
#include "tests/windows/captured_terminal.h"
#include "tests/windows/typed_keys.h"

namespace vr {
namespace {

class EditorCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(files.open(), "");
        terminal.start();
        w = pf::create_window(0, "Edit", "", pf::kWsChild, 0, 0, 400, 300, 0, 0, 0);
        ASSERT_NE(w, 0);
        pf::edit_set_limit(w, 65535);
        window_table[kEntryEditor].pane = w;
        reset_edit_search();
    }
    void TearDown() override
    {
        window_table[kEntryEditor].pane = 0;
        pf::destroy_window(w);
        terminal.stop();
        files.close();
    }
    // Runs row with the script's answers queued; the result.
    int run(int row, std::initializer_list<const char*> answers = {})
    {
        for (const char* a : answers)
            pf::ui_queue_answer(a);
        current_command = row;
        return edit_command();
    }
    void text(const std::string& t, int s, int e)
    {
        pf::edit_set_text(w, t);
        pf::edit_set_selection(w, s, e);
    }
    std::pair<int, int> selection()
    {
        int s = 0, e = 0;
        pf::edit_selection(w, s, e);
        return {s, e};
    }
    test::InstallationFiles files;
    test::CapturedTerminal terminal;
    pf::Win w = 0;
};

TEST_F(EditorCommands, FindSelectsTheNextMatchAndFindNextAfterTheLastAnswersNotFound)
{
    text("cat hat cat", 0, 0);
    ASSERT_EQ(run(kRowEditFind, {"field 102 = cat", "ok"}), 0);
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    ASSERT_EQ(run(kRowEditFindNext), 0);
    EXPECT_EQ(selection(), std::make_pair(8, 11));
    EXPECT_EQ(run(kRowEditFindNext), kMsgEditNotFound);
    EXPECT_EQ(selection(), std::make_pair(8, 11)) << "the selection stays";
    // The search is exact: "Cat" is not "cat".
    text("Cat", 0, 0);
    EXPECT_EQ(run(kRowEditFindNext), kMsgEditNotFound);
    // Cancel keeps the kept text and searches nothing.
    EXPECT_EQ(run(kRowEditFind, {"field 102 = zzz", "cancel"}), 0);
    EXPECT_EQ(edit_search.find, "cat");
}

TEST_F(EditorCommands, ReplaceTakesTheSelectedMatchFirstAndReplaceAllTakesEvery)
{
    struct Case {
        const char* given;
        int s, e;
        std::initializer_list<const char*> answers;
        int row;
        const char* expected;
        int result;
    };
    const Case cases[] = {
        // The selected second match is replaced, not the first one.
        {"cat hat cat", 8, 11, {"field 102 = cat", "field 104 = dog", "replace"}, kRowEditReplace, "cat hat dog", 0},
        // Nothing selected: from the caret on.
        {"cat hat cat", 1, 1, {"field 102 = cat", "field 104 = dog", "ok"}, kRowEditReplace, "cat hat dog", 0},
        // Replace All with three matches, and a replacement that holds the find text.
        {"a-a-a", 0, 0, {"field 102 = a", "field 104 = aa", "replace all"}, kRowEditReplace, "aa-aa-aa", 0},
        {"xyz", 0, 0, {"field 102 = q", "field 104 = r", "replace all"}, kRowEditReplace, "xyz", kMsgEditNotFound},
    };
    for (const Case& c : cases) {
        reset_edit_search();
        text(c.given, c.s, c.e);
        EXPECT_EQ(run(c.row, c.answers), c.result) << c.given;
        EXPECT_EQ(pf::edit_text(w), c.expected) << c.given;
    }
    // Replace next goes on after the caret with the kept texts, one at a time.
    reset_edit_search();
    text("cat cat cat", 0, 0);
    ASSERT_EQ(run(kRowEditReplace, {"field 102 = cat", "field 104 = dog", "replace"}), 0);
    EXPECT_EQ(pf::edit_text(w), "dog cat cat");
    EXPECT_EQ(selection(), std::make_pair(3, 3)) << "the caret after the replacement";
    ASSERT_EQ(run(kRowEditReplaceNext), 0);
    EXPECT_EQ(pf::edit_text(w), "dog dog cat");
}

TEST_F(EditorCommands, AnEmptyFindTextIsRefused)
{
    text("abc", 0, 0);
    EXPECT_EQ(run(kRowEditReplace, {"field 102 = ", "field 104 = x", "replace all"}), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("find text is empty"), std::string::npos) << message_buffer();
    EXPECT_EQ(pf::edit_text(w), "abc");
}

TEST_F(EditorCommands, GoToLine)
{
    text("one\ntwo\nthree", 9, 9);
    ASSERT_EQ(run(kRowEditGoto, {"field 702 = 1", "ok"}), 0);
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    ASSERT_EQ(run(kRowEditGoto, {"field 702 = 3", "ok"}), 0);
    EXPECT_EQ(selection(), std::make_pair(8, 8));
    // Line 0 does nothing, like Cancel; so does an entry that is no number.
    for (const char* n : {"field 702 = 0", "field 702 = x2"}) {
        pf::edit_set_selection(w, 5, 6);
        EXPECT_EQ(run(kRowEditGoto, {n, "ok"}), 0) << n;
        EXPECT_EQ(selection(), std::make_pair(5, 6)) << n;
    }
    EXPECT_EQ(run(kRowEditGoto, {"field 702 = 5", "ok"}), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("only 3 lines"), std::string::npos) << message_buffer();
}

TEST_F(EditorCommands, TheClipboardRowsAndUndo)
{
    text("hello world", 6, 11);
    ASSERT_EQ(run(kRowEditCut), 0);
    EXPECT_EQ(pf::edit_text(w), "hello ");
    EXPECT_EQ(pf::clipboard_text(), "world");
    pf::edit_set_selection(w, 0, 0);
    ASSERT_EQ(run(kRowEditPaste), 0);
    EXPECT_EQ(pf::edit_text(w), "worldhello ");
    ASSERT_EQ(run(kRowEditUndo), 0);
    EXPECT_EQ(pf::edit_text(w), "hello ");
    ASSERT_EQ(run(kRowEditSelectAll), 0);
    EXPECT_EQ(selection(), std::make_pair(0, 6));
    ASSERT_EQ(run(kRowEditDelete), 0);
    EXPECT_EQ(pf::edit_text(w), "");
}

TEST_F(EditorCommands, AtTheFrontEndTheDialogsAreWindowsAnsweredByTheUsersKeys)
{
    text("cat hat cat", 0, 0);
    std::vector<int> ids;
    {
        // Replace: the two fields typed, Tab to Replace All, Enter presses it.
        test::TypedKeys keys;
        keys.on_wait([&] {
            ids.clear();
            for (pf::Win t : pf::top_level_windows())
                if (pf::window_class(t) == kCommonDialogClass && pf::is_visible(t))
                    for (pf::Win k : pf::children_of(t))
                        ids.push_back(pf::control_id(k));
        });
        keys.type("cat");
        keys.key(pf::kKeyTab);
        keys.type("dog");
        keys.key(pf::kKeyTab);
        keys.key(pf::kKeyTab);
        keys.key(pf::kKeyEnter);
        EXPECT_EQ(run(kRowEditReplace), 0);
        EXPECT_TRUE(keys.all_taken());
    }
    EXPECT_EQ(pf::edit_text(w), "dog hat dog");
    // Labels, the two fields, Replace, Replace All and Cancel.
    EXPECT_EQ(ids, (std::vector<int>{40000, 102, 40001, 104, 50001, 50002, 50003}));
    {
        // Go to line: Enter in the field presses OK; Escape in another dialog cancels it.
        text("one\ntwo\nthree", 0, 0);
        test::TypedKeys keys;
        keys.type("3");
        keys.key(pf::kKeyEnter);
        EXPECT_EQ(run(kRowEditGoto), 0);
        EXPECT_EQ(selection(), std::make_pair(8, 8));
    }
    {
        test::TypedKeys keys;
        keys.type("zzz");
        keys.key(pf::kKeyEscape);
        EXPECT_EQ(run(kRowEditFind), 0);
        EXPECT_EQ(edit_search.find, "cat") << "a cancelled find keeps the text it had";
    }
}

}  // namespace
}  // namespace vr
