// The save prompt and revert copies, run the way the program runs them: lines typed through the
// program's own handlers, the lens saved to and read from real files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "optics/files/change_detection.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_data.h"
#include "platform/files.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

std::vector<int> asked;
int next_answer = 1;

int answer_box(int n)
{
    asked.push_back(n);
    return next_answer;
}

class ChangeDetection : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        set_baseline_sums();
        asked.clear();
        next_answer = 1;
        saved_ask_ = ask_yes_no_cancel;
        ask_yes_no_cancel = answer_box;
        // The switch governs copies only: the prompt asks with it off.
        set_pref_flag(kPrefRevertEnable, 0);
    }
    void TearDown() override
    {
        ask_yes_no_cancel = saved_ask_;
        ProgramRoad::TearDown();
    }
    std::string path(const char* name) { return folder + "/" + name; }
    void singlet()
    {
        run_all({"len new", "nxt", "rd 50", "th 5", "nxt", "rd -50", "th 48", "end"});
    }
    void set_header_version(const std::string& file, const char* version)
    {
        std::string text = *pf::read_file(file);
        const std::size_t at = text.find("6.00");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 4, version);
        ASSERT_TRUE(pf::write_file_atomic(file, text));
    }

private:
    int (*saved_ask_)(int) = nullptr;
};

TEST_F(ChangeDetection, AsksOnlyWhenTheSumsDifferFromTheReference)
{
    // A new lens left as made at start-up has nothing to save.
    EXPECT_EQ(prompt_save_changes(), 0);
    // Only the title changed: the title is in the LEN sum, and a lens without a file compares
    // the old version "3.00", so it asks with -1516.
    ASSERT_EQ(run("len new \"Changed title\""), 0) << take_output();
    ASSERT_EQ(run("end"), 0);
    EXPECT_EQ(prompt_save_changes(), 1);
    EXPECT_EQ(asked, std::vector<int>({kMsgChangedOtherVersion}));

    singlet();
    const std::string file = path("singlet.len");
    ASSERT_EQ(run("save . " + file), 0) << take_output();

    struct Step {
        const char* line;  // typed before the prompt, or null
        int asked;         // the message asked with, 0 none
    } steps[] = {
        {nullptr, 0},             // as saved
        {"th 1 7", kMsgChangedThisVersion},  // a value changed
        {"th 1 5", 0},            // and changed back: the sums agree again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line ? s.line : "as saved");
        asked.clear();
        if (s.line) { ASSERT_EQ(run(s.line), 0) << take_output(); }
        EXPECT_EQ(prompt_save_changes(), s.asked ? 1 : 0);
        EXPECT_EQ(asked, s.asked ? std::vector<int>{s.asked} : std::vector<int>{});
    }

    // A file of another version with the same sums is unchanged; changed, it asks with -1516.
    set_header_version(file, "5.10");
    asked.clear();
    EXPECT_EQ(prompt_save_changes(), 0);
    ASSERT_EQ(run("th 1 9"), 0);
    EXPECT_EQ(prompt_save_changes(), 1);
    EXPECT_EQ(asked, std::vector<int>({kMsgChangedOtherVersion}));

    // A lens file that is gone, or has no header, counts as changed.
    ASSERT_EQ(run("th 1 5"), 0);
    ASSERT_TRUE(pf::write_file_atomic(file, "no header\r\n"));
    asked.clear();
    EXPECT_EQ(prompt_save_changes(), 1);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ChangeDetection, AnswersOfTheBox)
{
    singlet();
    const std::string file = path("answers.len");
    ASSERT_EQ(run("save . " + file), 0) << take_output();
    const std::string before = *pf::read_file(file);
    ASSERT_EQ(run("th 2 7"), 0);

    // Cancel and No leave the file as it was.
    next_answer = -9999;
    EXPECT_EQ(prompt_save_changes(), -9999);
    next_answer = 1;
    EXPECT_EQ(prompt_save_changes(), 1);
    EXPECT_EQ(*pf::read_file(file), before);

    // Yes saves to the lens file: the next prompt finds nothing changed.
    next_answer = 0;
    EXPECT_EQ(prompt_save_changes(), 0) << take_output();
    EXPECT_NE(*pf::read_file(file), before);
    asked.clear();
    EXPECT_EQ(prompt_save_changes(), 0);
    EXPECT_TRUE(asked.empty());

    // A save that fails is reported once, names the path, writes nothing, and gives a result
    // its callers take as a cancel.
    ASSERT_EQ(run("th 2 8"), 0);
    take_output();
    const std::string nowhere = folder + "/missing/answers.len";
    set_pref_string(kPrefLensFile, nowhere.c_str());
    const int r = prompt_save_changes();
    EXPECT_TRUE(r == -9999 || r == -9998) << r;
    const std::string out = take_output() + (r == -9998 ? message_buffer() : "");
    EXPECT_NE(out.find(nowhere), std::string::npos) << out;
    EXPECT_EQ(out.find(nowhere), out.rfind(nowhere)) << out;
    EXPECT_FALSE(pf::file_exists(nowhere));
}

TEST_F(ChangeDetection, RevertCopies)
{
    constexpr int copy = kMsgNewLensRevertCopy;
    // With copies switched off nothing is written, checks find nothing changed, restores do nothing.
    const auto where = revert_copy_path(copy);
    ASSERT_TRUE(where.has_value());
    pf::remove_file(*where);
    singlet();
    save_revert_copy(copy);
    EXPECT_FALSE(pf::file_exists(*where));
    ASSERT_EQ(run("th 2 7"), 0);
    EXPECT_EQ(check_revert_copy_changed(copy), 1);

    set_pref_flag(kPrefRevertEnable, 1);
    ASSERT_EQ(run("th 2 5"), 0);
    const std::string first = path("first.len");
    set_pref_string(kPrefLensFile, first.c_str());
    save_revert_copy(copy);
    ASSERT_TRUE(pf::file_exists(*where));
    EXPECT_EQ(check_revert_copy_changed(copy), 1);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(run("th 2 7"), 0);
    next_answer = 0;
    EXPECT_EQ(check_revert_copy_changed(copy), 0);
    EXPECT_EQ(asked, std::vector<int>({kMsgKeepChanges}));

    // Mode -1 twice reads the same copy twice; Lens_file is the name current when it was made,
    // though the lens was saved under another name in between.
    ASSERT_EQ(run("save . " + path("second.len")), 0) << take_output();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        restore_revert_copy(copy, -1);
        EXPECT_DOUBLE_EQ(surface_table[2].thickness, 5.0);
        EXPECT_STREQ(pref_string(kPrefLensFile), first.c_str());
        ASSERT_EQ(run("th 2 9"), 0);
        set_pref_string(kPrefLensFile, "elsewhere.len");
    }
    // Another mode reads it back and deletes it; mode 0 only deletes.
    restore_revert_copy(copy, 1);
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 5.0);
    EXPECT_FALSE(pf::file_exists(*where));
    save_revert_copy(copy);
    restore_revert_copy(copy, 0);
    EXPECT_FALSE(pf::file_exists(*where));

    // A copy that is a link is neither read nor written through: another user could have put it
    // there.
    const std::string target = path("planted.len");
    ASSERT_TRUE(pf::write_file_atomic(target, "// VORN 6.00     0     0     0\r\n// planted.len\r\n"));
    ASSERT_EQ(symlink(target.c_str(), where->c_str()), 0);
    ASSERT_EQ(run("th 2 9"), 0);
    restore_revert_copy(copy, -1);
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 9.0);
    EXPECT_STRNE(pref_string(kPrefLensFile), "planted.len");
    save_revert_copy(copy);  // removes the link and makes a copy of its own
    EXPECT_EQ(pf::read_file(target)->find("TH"), std::string::npos);
    restore_revert_copy(copy, 0);
    set_pref_flag(kPrefRevertEnable, 0);
}

TEST_F(ChangeDetection, RevertCopiesOfAnotherRunningCopyAreItsOwn)
{
    // A second copy of the program, running at the same time, makes and drops its own revert
    // copy; ours is still there and still holds our lens.
    constexpr int copy = kMsgNewLensRevertCopy;
    set_pref_flag(kPrefRevertEnable, 1);
    singlet();
    ASSERT_EQ(run("th 2 5"), 0);
    save_revert_copy(copy);
    const auto ours = revert_copy_path(copy);
    ASSERT_TRUE(ours && pf::file_exists(*ours));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        if (run("th 2 9") == 0) {
            save_revert_copy(copy);
            const auto theirs = revert_copy_path(copy);
            if (theirs && *theirs != *ours && pf::file_exists(*theirs))
                status = 0;
            restore_revert_copy(copy, 0);
        }
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(pf::file_exists(*ours));
    ASSERT_EQ(run("th 2 7"), 0);
    restore_revert_copy(copy, 1);
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 5.0);
    set_pref_flag(kPrefRevertEnable, 0);
}

}  // namespace
}  // namespace vr
