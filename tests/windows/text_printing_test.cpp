// Printing a text window: the page of the virtual printer worked out by hand, which lines each
// mode prints, a print file compared byte for byte with the window's lines, the file dialog's
// answers, a file that cannot be written, the refusal while a lens file is read, and a printer
// job cancelled part-way.
#include <gtest/gtest.h>

#include <array>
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

TEST_F(TextPrinting, ThePrintToFileNameIsAskedInTheSaveDialogAtTheFrontEnd)
{
    write_lines(2);
    std::vector<std::string> shown;  // the name, the type, the OK button as first shown
    {
        test::TypedKeys keys;
        keys.on_wait([&] {
            if (pf::Win w = shown_dialog("Print to file"); w && shown.empty())
                for (int id : {1152, 1136, 1})
                    if (const pf::Win k = dialog_control_window(w, id))
                        shown.push_back(id == 1152 ? pf::edit_text(k) : pf::window_text(k));
        });
        // A name without extension typed over the proposed one, a click on Save.
        keys.type("keyed");
        keys.click(1);
        EXPECT_EQ(print_text_window(0, 1, 1, 0, "first.txt"), 0);
        // Cancel clicked: nothing written.
        keys.click(2);
        EXPECT_EQ(print_text_window(0, 1, 1, 0, "second.txt"), 0);
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"first.txt", "Text Files (*.TXT)", "Save"}));
    EXPECT_TRUE(pf::file_exists(folder + "/keyed.txt"));
    EXPECT_EQ(print_setup_state.print_file, folder + "/keyed.txt");
    EXPECT_FALSE(pf::file_exists(folder + "/first.txt"));
    EXPECT_FALSE(pf::file_exists(folder + "/second.txt"));
}

TEST_F(TextPrinting, TheSaveDialogAddsTheExtensionAndAsksBeforeReplacingAFile)
{
    write_lines(2);
    const std::string expected = std::string(text_view_line(text_views[1], 0)) + "\n" + text_view_line(text_views[1], 1) + "\n";
    std::ofstream(folder + "/kept.txt") << "older text\n";
    struct Case {
        std::vector<const char*> answers;
        const char* file;      // the file the dialog chose, null when cancelled
        const char* kept;      // kept.txt afterwards
    } cases[] = {
        {{"plain"}, "plain.txt", "older text\n"},          // the type's extension added
        {{"kept", "no"}, nullptr, "older text\n"},         // not replaced; no answer left: cancelled
        {{"kept.txt", "no", "other.txt"}, "other.txt", "older text\n"},  // the dialog stayed for another name
        {{"kept", "yes"}, "kept.txt", nullptr},             // replaced when confirmed
    };
    for (const Case& c : cases) {
        test::CapturedTerminal terminal;
        terminal.start();
        for (const char* a : c.answers)
            pf::ui_queue_answer(a);
        EXPECT_EQ(print_text_window(0, 1, 1, 0, (folder + "/proposed.txt").c_str()), 0);
        const std::string printed = terminal.printed();
        terminal.stop();
        EXPECT_NE(printed.find("type: 1* Text Files (*.TXT)\n"), std::string::npos) << printed;
        const std::string chosen = c.file ? folder + "/" + c.file : "Cancel";
        EXPECT_NE(printed.find("[dialog Print to file] " + folder + "/proposed.txt -> " + chosen + "\n"), std::string::npos) << printed;
        if (c.file) {
            EXPECT_EQ(read_all(folder + "/" + c.file), expected) << c.file;
        }
        EXPECT_EQ(read_all(folder + "/kept.txt"), c.kept ? c.kept : expected) << c.answers[0];
        EXPECT_EQ(pf::file_exists(folder + "/kept.txt.txt") || pf::file_exists(folder + "/plain"), false);
    }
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
    EXPECT_EQ(seen, (std::vector<std::string>{"40000 Left margin (0.01 mm):", "1 1000", "40001 Top margin (0.01 mm):", "2 1600",
                                              "40002 Right margin (0.01 mm):", "3 1000", "40003 Bottom margin (0.01 mm):", "4 1600",
                                              "40100 Printer: Virtual printer", "40101 Paper: A4 portrait, 300 dpi",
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

TEST_F(TextPrinting, AMarginRefusedAtTheFrontEndKeepsTheDialogOpenForAnother)
{
    {
        test::TypedKeys keys;
        // Over the selected left margin: a word, OK refused; then a number, OK taken.
        keys.type("wide");
        keys.click(kFieldDialogFirstButton);
        keys.type("1500");
        keys.click(kFieldDialogFirstButton);
        print_setup(nullptr, nullptr, nullptr, nullptr, 2);
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(test::TypedKeys::missed_clicks(), 0);
    }
    EXPECT_EQ(std::string(error_buffer).rfind("The left margin must be", 0), 0u) << error_buffer;
    EXPECT_EQ(print_setup_state.print_margins[0], 1500);
    EXPECT_EQ(print_setup_state.print_margins[1], 1600);
    EXPECT_EQ(shown_dialog("Page Setup"), 0) << "hidden once answered";
}

TEST_F(TextPrinting, TheSetUpsMarginsAreTypedCheckedAndKept)
{
    // The A4 page is 21000 x 29700 hundredths of a millimetre upright, 29700 x 21000 for the
    // plot set-up's landscape page.
    struct Case {
        int mode;
        std::vector<const char*> answers;
        std::array<int, 4> margins;  // afterwards
        const char* shown;           // in the refusal, or null when none
    } cases[] = {
        {2, {"field 1 = 1200", "field 4 =  2000 ", "ok"}, {1200, 1600, 1000, 2000}, nullptr},
        {2, {"field 2 = -5", "ok"}, {1000, 1600, 1000, 1600}, "The top margin must be a whole number of hundredths of a millimetre, 0 or more, not \"-5\"."},
        {2, {"field 3 = 1e3", "ok", "field 3 = 0", "ok"}, {1000, 1600, 0, 1600}, "The right margin must be"},
        {2, {"field 2 = -5", "ok", "field 2 = 5"}, {1000, 5, 1000, 1600}, "The top margin must be"},  // typed again: OK at the end
        {2, {"field 3 = ", "ok"}, {1000, 1600, 1000, 1600}, "The right margin must be"},
        {2, {"field 1 = 99999999", "ok"}, {1000, 1600, 1000, 1600}, "The left margin must be"},
        {2, {"field 1 = 11000", "field 3 = 10000", "ok"}, {1000, 1600, 1000, 1600},
         "The left and right margins together (21000 hundredths of a millimetre) leave nothing of the page's 21000 to print on."},
        {2, {"field 1 = 10999", "field 3 = 10000"}, {10999, 1600, 10000, 1600}, nullptr},  // no answer left: OK
        {2, {"field 2 = 5000", "cancel"}, {1000, 1600, 1000, 1600}, nullptr},
        // The same heights pass upright and fill the landscape page.
        {2, {"field 2 = 10500", "field 4 = 10500", "ok"}, {1000, 10500, 1000, 10500}, nullptr},
        {3, {"field 2 = 10500", "field 4 = 10500", "ok"}, {1600, 1000, 1600, 1000}, "The top and bottom margins together (21000"},
    };
    for (const Case& c : cases) {
        reset_text_printing_for_tests();
        error_buffer[0] = 0;
        test::CapturedTerminal terminal;
        terminal.start();
        for (const char* a : c.answers)
            pf::ui_queue_answer(a);
        print_setup(nullptr, nullptr, nullptr, nullptr, c.mode);
        terminal.stop();
        const int* m = c.mode == 2 ? print_setup_state.print_margins : print_setup_state.plot_margins;
        EXPECT_EQ((std::array<int, 4>{m[0], m[1], m[2], m[3]}), c.margins) << c.answers[0];
        // The refusal shown last, none when the values passed at once.
        EXPECT_EQ(std::string(error_buffer).rfind(c.shown ? c.shown : "", 0), 0u) << error_buffer;
        EXPECT_EQ(std::string(error_buffer).empty(), c.shown == nullptr) << error_buffer;
        std::string left;
        EXPECT_FALSE(pf::ui_take_text_answer(left)) << "every answer taken: " << left;
    }
    // A change shows in the dialog's line; the margins stay for the run, and the next set-up
    // shows them.
    reset_text_printing_for_tests();
    test::CapturedTerminal terminal;
    terminal.start();
    pf::ui_queue_answer("field 2 = 3200");
    pf::ui_queue_answer("field 4 = 3200");
    print_setup(nullptr, nullptr, nullptr, nullptr, 2);
    print_setup(nullptr, nullptr, nullptr, nullptr, 2);
    const std::string printed = terminal.printed();
    terminal.stop();
    EXPECT_NE(printed.find("margins 1000 1600 1000 1600 (0.01 mm) -> OK; margins 1000 3200 1000 3200\n"
                           "[dialog Page Setup] Virtual printer, A4 portrait, 300 dpi; margins 1000 3200 1000 3200 (0.01 mm) -> OK\n"),
              std::string::npos)
        << printed;
    // The text's page follows: top and bottom 3200 * 3508 / 29700 = 377.98, kept as 377, leave
    // (3508 - 2 * 377) / 46 = 59.9, 59 lines a page, so 120 lines take three pages (two at 68).
    write_lines(120);
    ASSERT_EQ(print_text_window(0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(spooled_pages.size(), 3u);
    const TextPage p = text_page(kVirtualPrinter, print_setup_state.print_margins);
    EXPECT_EQ(p.top, 377);
    EXPECT_EQ(p.lines_per_page, 59);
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
