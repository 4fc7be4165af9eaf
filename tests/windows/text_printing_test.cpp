// Printing a text window: the page of the virtual printer worked out by hand, which lines each
// mode prints, a print file compared byte for byte with the window's lines, the file dialog's
// answers, a file that cannot be written, the refusal while a lens file is read, and a printer
// job cancelled part-way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/output_layer.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/text_printing.h"
#include "framework/windows/text_views.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"
#include "tests/command/installed_command_files.h"
#include "tests/windows/captured_terminal.h"
#include "tests/windows/typed_keys.h"

namespace {

using namespace vr;

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

pf::Win shown_dialog(const std::string& title);

class TextPrinting : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    std::string folder;
    void SetUp() override
    {
        files.open();
        if (HasFatalFailure())
            return;
        char pattern[] = "/tmp/vorn-print-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        saved_data = pf::get_env("VRDATA").value_or("");
        pf::set_env("VRDATA", folder);
        pf::ui_reset();
        clear_state_bits();
        reset_text_printing_for_tests();
        output_window = output_text_window = 1;
        last_activated_text_window = 1;
        init_text_view(1, 200, 3, 60);
        text_window_open[1] = true;
        output_prefs.output_page_mode = 0;
    }
    void TearDown() override
    {
        reset_text_printing_for_tests();
        init_text_view(1, 1999, 40, 128);
        output_prefs.output_page_mode = 1;
        clear_state_bits();
        pf::set_env("VRDATA", saved_data);
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
        pf::ui_reset();
        files.close();
    }
    static void write_lines(int n)
    {
        for (int i = 0; i < n; ++i) {
            std::string t = "line " + std::to_string(i) + " of the window";
            write_text_to_view(1, 0, t.c_str(), nullptr);
        }
    }
    std::string saved_data;
};

TEST_F(TextPrinting, TheVirtualPrintersPageFromItsMarginsAndCaps)
{
    // A4 at 300 dpi: 2480 x 3508 pixels on 210 x 297 mm. The screen's 8 x 15 cell at 96 dpi
    // becomes 8 * 300 / 96 = 25 by 15 * 300 / 96 = 46.875, kept as 46. Margins in hundredths of
    // a millimetre: left 1000 * 2480 / 21000 = 118.1, top and bottom 1600 * 3508 / 29700 = 189.0
    // (188.98, kept as 188), so a page holds (3508 - 2 * 188) / 46 = 68.09, 68 lines.
    TextPage p = text_page(kVirtualPrinter, print_setup_state.print_margins);
    EXPECT_EQ(p.char_width, 25);
    EXPECT_EQ(p.line_height, 46);
    EXPECT_EQ(p.left, 118);
    EXPECT_EQ(p.top, 188);
    EXPECT_EQ(p.lines_per_page, 68);
}

TEST_F(TextPrinting, WhichLinesEachModePrints)
{
    write_lines(6);
    TextView& v = text_views[1];
    // The view shows the last three lines; nothing is selected.
    struct Case {
        int mode;
        bool page_mode, selection;
        int first, count;
    } cases[] = {
        {0, false, false, 0, 6},
        {1, false, false, 3, 3},
        {2, false, false, 0, 6},  // nothing selected: all lines
        {2, false, true, 1, 2},
        {3, false, false, 0, 6},
        {3, true, false, 3, 3},   // page mode: the current page, from the first shown line
        {3, true, true, 1, 2},
    };
    for (const Case& c : cases) {
        output_prefs.output_page_mode = c.page_mode;
        v.selection_anchor = c.selection ? 2 : -1;
        v.selection_end = c.selection ? 1 : -1;
        std::vector<std::string> lines = printed_lines(0, c.mode);
        ASSERT_EQ(static_cast<int>(lines.size()), c.count) << c.mode << c.page_mode << c.selection;
        EXPECT_EQ(lines[0], "line " + std::to_string(c.first) + " of the window");
    }
}

TEST_F(TextPrinting, APrintFileHoldsTheWindowsLinesEndedByLineFeeds)
{
    write_lines(4);
    const std::string path = folder + "/out.txt";
    ASSERT_EQ(print_text_window(0, 1, 0, 0, path.c_str()), 0);
    std::string expected;
    for (int i = 0; i < 4; ++i)
        expected += std::string(text_view_line(text_views[1], i)) + "\n";
    EXPECT_EQ(read_all(path), expected);
    EXPECT_EQ(print_setup_state.print_file, path);
    EXPECT_EQ(print_setup_state.print_destination, 1);
}

TEST_F(TextPrinting, AnEmptyNameAsksAndTheAnswerOrACancelDecides)
{
    write_lines(2);
    struct Case {
        const char* answer;
        const char* file;  // written, or null
    } cases[] = {
        {"asked.txt", "asked.txt"},  // a relative name is taken in the data folder
        {"cancel", nullptr},
    };
    for (const Case& c : cases) {
        pf::ui_queue_answer(c.answer);
        EXPECT_EQ(print_text_window(0, 1, 0, 0, ""), 0);
        if (c.file) {
            EXPECT_EQ(read_all(folder + "/" + c.file), std::string(text_view_line(text_views[1], 0)) + "\n" +
                                                         text_view_line(text_views[1], 1) + "\n");
        }
    }
    EXPECT_FALSE(pf::file_exists(folder + "/cancel"));
}

TEST_F(TextPrinting, ThePrintToFileNameIsAskedInADialogWindowAtTheFrontEnd)
{
    write_lines(2);
    std::string proposed;
    {
        test::TypedKeys keys;
        keys.on_wait([&] {
            if (pf::Win w = shown_dialog("Print to file"); w && proposed.empty())
                proposed = pf::edit_text(dialog_control_window(w, 1));
        });
        // The name typed over the proposed one, a click on OK.
        keys.type("keyed.txt");
        keys.click(kFieldDialogFirstButton);
        EXPECT_EQ(print_text_window(0, 1, 1, 0, "first.txt"), 0);
        // Cancel clicked: nothing written.
        keys.click(kFieldDialogFirstButton + 1);
        EXPECT_EQ(print_text_window(0, 1, 1, 0, "second.txt"), 0);
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    EXPECT_EQ(proposed, folder + "/first.txt");
    EXPECT_TRUE(pf::file_exists(folder + "/keyed.txt"));
    EXPECT_FALSE(pf::file_exists(folder + "/first.txt"));
    EXPECT_FALSE(pf::file_exists(folder + "/second.txt"));
}

TEST_F(TextPrinting, AFileThatCannotBeWrittenIsNamedAndAFileBeingReadMayNotWrite)
{
    write_lines(2);
    const std::string bad = folder + "/no/such/folder/out.txt";
    EXPECT_EQ(print_text_window(0, 1, 0, 0, bad.c_str()), -9998);
    EXPECT_NE(std::string(message_buffer_text).find(bad), std::string::npos) << message_buffer_text;
    const std::string path = folder + "/refused.txt";
    flag_set(kBitReadingFile);
    EXPECT_EQ(print_text_window(0, 1, 0, 0, path.c_str()), -9998);
    EXPECT_NE(std::string(message_buffer_text).find(path), std::string::npos) << message_buffer_text;
    EXPECT_FALSE(pf::file_exists(path));
    flag_clear(kBitReadingFile);
    // Nothing else is lost: the window keeps its lines.
    EXPECT_EQ(text_views[1].count, 2);
}

TEST_F(TextPrinting, PagesGoToTheSpoolFolderAndACancelledJobLeavesNone)
{
    write_lines(150);
    ASSERT_EQ(print_text_window(0, 0, 0, 0, nullptr), 0);
    // 150 lines at 68 a page: 68, 68 and 14.
    ASSERT_EQ(spooled_pages.size(), 3u);
    for (const std::string& p : spooled_pages) {
        EXPECT_TRUE(pf::file_exists(p)) << p;
        EXPECT_EQ(p.rfind(folder + "/spool/", 0), 0u) << p;
    }
    // Cancelled while the second page is drawn: the job is abandoned.
    static int asked = 0;
    asked = 0;
    print_abort_requested = [] { return ++asked > 100; };
    std::vector<std::string> first_job = spooled_pages;
    ASSERT_EQ(print_text_window(0, 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(spooled_pages.empty());
    EXPECT_EQ(asked, 101);
    for (const std::string& p : first_job)
        EXPECT_TRUE(pf::file_exists(p)) << p;
    EXPECT_FALSE(pf::file_exists(folder + "/spool/job2-page1.png"));
}

// The shown window of class Dialog titled title, 0 when there is none.
pf::Win shown_dialog(const std::string& title)
{
    for (pf::Win t : pf::top_level_windows())
        if (pf::window_class(t) == kCommonDialogClass && pf::is_visible(t) && pf::window_text(t) == title)
            return t;
    return 0;
}

std::vector<std::string> control_texts(pf::Win w)
{
    std::vector<std::string> out;
    for (pf::Win k : pf::children_of(w))
        out.push_back(std::to_string(pf::control_id(k)) + " " + pf::window_text(k));
    return out;
}

TEST_F(TextPrinting, ThePageAndPlotSetUpAreDialogWindowsAnsweredByScriptKeysOrClicks)
{
    test::CapturedTerminal terminal;
    terminal.start();
    std::vector<std::string> seen;
    {
        test::TypedKeys keys;
        keys.on_wait([&] {
            if (pf::Win w = shown_dialog("Page Setup"); w && seen.empty())
                seen = control_texts(w);
        });
        // A click on Cancel, then Enter on OK (where the keyboard starts) for the plot set-up.
        keys.click(kFieldDialogFirstButton + 1);
        print_setup(nullptr, nullptr, nullptr, nullptr, 2);
        keys.key(pf::kKeyEnter);
        print_setup(nullptr, nullptr, nullptr, nullptr, 3);
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"40100 Printer: Virtual printer", "40101 Paper: A4 portrait, 300 dpi",
                                              "40102 Margins (0.01 mm): left 1000, top 1600, right 1000, bottom 1600",
                                              "50001 OK", "50002 Cancel"}));
    // In the terminal the script answers; the lines are the same either way.
    pf::ui_queue_answer("cancel");
    print_setup(nullptr, nullptr, nullptr, nullptr, 2);
    const std::string printed = terminal.printed();
    terminal.stop();
    EXPECT_NE(printed.find("[dialog Page Setup] Virtual printer, A4 portrait, 300 dpi; margins 1000 1600 1000 1600 (0.01 mm) -> Cancel\n"
                           "[dialog Plot Setup] Virtual printer, A4 landscape, 300 dpi; margins 1600 1000 1600 1000 (0.01 mm) -> OK\n"
                           "[dialog Page Setup] Virtual printer, A4 portrait, 300 dpi; margins 1000 1600 1000 1600 (0.01 mm) -> Cancel\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(shown_dialog("Page Setup"), 0) << "hidden once answered";
}

TEST_F(TextPrinting, TheProgressDialogShowsEachPageAndItsCancelAbandonsTheJob)
{
    write_lines(150);
    std::vector<std::string> texts;
    bool close_greyed = false;
    {
        test::TypedKeys keys;
        // What the progress dialog shows each time the job looks for its Cancel.
        keys.on_look([&] {
            for (pf::Win t : pf::top_level_windows())
                if (pf::window_class(t) == kCommonDialogClass && pf::is_visible(t))
                    if (pf::Win label = dialog_control_window(t, kProgressText)) {
                        if (texts.empty() || texts.back() != pf::window_text(label))
                            texts.push_back(pf::window_text(label));
                        close_greyed = !pf::close_enabled(t) && dialog_control_window(t, kProgressCancel) != 0;
                    }
        });
        ASSERT_EQ(print_text_window(0, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(spooled_pages.size(), 3u);
        EXPECT_EQ(texts, (std::vector<std::string>{"Printing page 1 of 3", "Printing page 2 of 3", "Printing page 3 of 3"}));
        EXPECT_TRUE(close_greyed);
        // Cancel clicked while the job runs: abandoned, no page left.
        keys.click(kProgressCancel, -1, false, true);
        ASSERT_EQ(print_text_window(0, 0, 0, 0, nullptr), 0);
        EXPECT_TRUE(spooled_pages.empty());
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    for (pf::Win t : pf::top_level_windows())
        EXPECT_FALSE(pf::window_class(t) == kCommonDialogClass && pf::is_visible(t)) << "the progress dialog is hidden";
    // In the terminal an Escape typed ahead cancels.
    pf::ui_set_input_text("\\e\nnext line\n");
    ASSERT_EQ(print_text_window(0, 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(spooled_pages.empty());
}

}  // namespace
