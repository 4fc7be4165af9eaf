// The surface clipboard of the lens sheet: the copied text, copy and paste within one lens and
// between lenses, cutting, the table limit, the wavelengths put back, and clipboard text from
// outside under the lens-file rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/sheets/surface_clipboard.h"
#include "platform/files.h"
#include "platform/window_model.h"
#include "tests/sheets/sheet_road.h"
#include "tests/sheets/surface_echo.h"

namespace vr {
namespace {

using test::SheetRoad;

std::string echo(int s) { return test::surface_echo(s); }
std::vector<std::string> echoes(int first, int last) { return test::surface_echoes(first, last); }

std::string clipboard_bytes()
{
    std::string bytes;
    pf::clipboard_data(kSurfaceClipboardFormat, &bytes);
    return bytes;
}

class SurfaceClipboard : public SheetRoad {
protected:
    void SetUp() override
    {
        SheetRoad::SetUp();
        pf::clipboard_set_text("");
    }
    // Surfaces with special data: a note holding a ';' and quotes, a conic and an asphere, a
    // given aperture with a lettered one, a group, a thickness pickup and a gradient medium.
    void source_lens()
    {
        run_all({"len new \"Source\"", "ebr 8", "ang 3", "nxt", "rd 40", "th 4", "gla n-bk7", "ap 9", "nxt",
                 "rd -30", "th 2", "gla f2", "nxt", "rd -120", "th 10", "nxt", "rd 25", "th 3", "gla n-sk16",
                 "gdt arg", "nz1 1 0.001", "nr1 1 -0.0005", "nxt", "rd 60", "th 20", "end 6", "make_group 1 3",
                 "not 2 \"cemented; \\\"F2\\\" side\"", "cc 4 -1", "ad 4 1e-6", "ap 4 5"});
        lens.current_surface = 4;
        ASSERT_EQ(run("apn 1"), 0) << take_output();
        surface_table[3].thickness_solve_kind = kThicknessPickup;
        surface_table[3].thickness_pickup_surface = 1;
        ASSERT_EQ(lens_setup(), 0);
        take_output();
    }
    void open_sheet() { ASSERT_EQ(event(kSheetEventOpen, 0, 0), 0); }
    void close_sheet() { event(kSheetEventClose, 0, 0, 0, 0); }
};

TEST_F(SurfaceClipboard, CopiedTextIsOneSectionPerSurface)
{
    source_lens();
    const std::string two = echo(2), three = echo(3);
    open_sheet();
    EXPECT_EQ(range_event(14, 2, 3), 0);
    const std::string bytes = clipboard_bytes();
    // "NXT;" opens each section; the writer's lines follow, each ended by ';', then a NUL.
    EXPECT_EQ(bytes, "NXT;" + two + "NXT;" + three + std::string(1, '\0'));
    EXPECT_NE(two.find("NOT \"cemented; \\\"F2\\\" side\";"), std::string::npos) << two;
    EXPECT_NE(flag_test(kBitPasteAvailable), 0);
    close_sheet();
    // Opening the sheet again finds the surfaces on the clipboard.
    flag_clear(kBitPasteAvailable);
    open_sheet();
    EXPECT_NE(flag_test(kBitPasteAvailable), 0);
    close_sheet();
}

TEST_F(SurfaceClipboard, PasteIntoAnotherLensGivesTheSameSurfaces)
{
    source_lens();
    const std::vector<std::string> copied = echoes(1, 5);
    open_sheet();
    ASSERT_EQ(range_event(14, 1, 5), 0);
    close_sheet();

    run_all({"len new \"Target\"", "ebr 4", "nxt", "rd 100", "th 3", "gla n-bk7", "nxt", "rd -100", "th 90", "end 3"});
    const std::string first = echo(1), second = echo(2);
    open_sheet();
    // Pasted before row 2: the five surfaces become 2 .. 6, the target's own ones 1 and 7.
    EXPECT_EQ(range_event(15, 2, 2), 0) << message_buffer() << take_output();
    ASSERT_EQ(lens.image_surface, 8);
    EXPECT_EQ(echoes(2, 6), copied);
    EXPECT_EQ(echo(1), first);
    EXPECT_EQ(echo(7), second);
    // The group 1 .. 3 came along as 2 .. 4, its middle surface a member.
    for (auto [surface, position] : {std::pair{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}})
        EXPECT_EQ(surface_table[surface].group_position * (surface_table[surface].group_kind != kGroupNone),
                  position) << surface;
    ASSERT_NE(surface_table[5].special_apertures, nullptr);
    EXPECT_NE(surface_table[5].grin, nullptr);
    ASSERT_NE(surface_table[5].asphere, nullptr);
    close_sheet();
}

TEST_F(SurfaceClipboard, CopyPasteAndCutWithinOneLens)
{
    source_lens();
    const std::vector<std::string> all = echoes(1, 5);
    open_sheet();
    // The selection 4 .. 5 made upward pastes before its upper end, row 4.
    ASSERT_EQ(range_event(14, 4, 5), 0);
    EXPECT_EQ(range_event(15, 5, 4), 0) << message_buffer();
    ASSERT_EQ(lens.image_surface, 8);
    EXPECT_EQ(echoes(4, 5), std::vector<std::string>(all.begin() + 3, all.end()));
    EXPECT_EQ(echoes(6, 7), std::vector<std::string>(all.begin() + 3, all.end()));
    EXPECT_EQ(echoes(1, 3), std::vector<std::string>(all.begin(), all.begin() + 3));
    // Cutting copies, then deletes.
    ASSERT_EQ(range_event(13, 6, 7), 0);
    EXPECT_EQ(lens.image_surface, 6);
    EXPECT_EQ(echoes(1, 5), all);
    EXPECT_EQ(range_event(15, 1, 1), 0);
    EXPECT_EQ(lens.image_surface, 8);
    EXPECT_EQ(echoes(1, 2), std::vector<std::string>(all.begin() + 3, all.end()));
    close_sheet();
}

TEST_F(SurfaceClipboard, FullTableStopsAtTheNextSurfaceAndWavelengthsComeBack)
{
    run_all({"len new \"Long\"", "ebr 4", "wv 0.5 0.6", "nxt", "rd 100", "th 3", "gla n-bk7", "nxt", "rd -100",
             "th 90"});
    char end[32];
    std::snprintf(end, sizeof end, "end %d", max_surfaces - 1);
    ASSERT_EQ(run(end), 0) << take_output();
    ASSERT_EQ(lens_setup(), 0) << take_output();
    const int count = lens.wavelength_count;
    const double first = lens.wavelength_table[0].wavelength;
    // Two surfaces whose lines change the wavelengths on the way.
    const std::string text = std::string("NXT;WV 0.45 0.55 0.65;RD   40.0;TH   4.0;NXT;RD   -40.0;") + '\0';
    pf::clipboard_set_data(kSurfaceClipboardFormat, text);
    open_sheet();
    EXPECT_EQ(range_event(15, 2, 2), -9998);
    EXPECT_STREQ(message_buffer(), "The lens already has the largest number of surfaces (150).");
    EXPECT_EQ(lens.image_surface, max_surfaces);
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, 1.0 / 40);
    EXPECT_EQ(lens.wavelength_count, count);
    EXPECT_DOUBLE_EQ(lens.wavelength_table[0].wavelength, first);
    close_sheet();
}

TEST_F(SurfaceClipboard, OutsideTextRunsOnlyLensDataAndDamagedTextChangesNothing)
{
    source_lens();
    const std::string victim = folder + "/victim.txt";
    ASSERT_TRUE(pf::write_file_atomic(victim, "keep"));
    // Any program can own the clipboard: its lines run under the lens-file rule.
    const std::string outside = "NXT;RD   33.0;remove(\"" + victim + "\");quit_now;TH   7.0;";
    pf::clipboard_set_data(kSurfaceClipboardFormat, outside);
    open_sheet();
    take_output();
    EXPECT_EQ(range_event(15, 1, 1), 0);
    const std::string out = take_output();
    EXPECT_NE(out.find("quit_now cannot be run from a lens file."), std::string::npos) << out;
    EXPECT_NE(out.find("Pasted line 3 was not run: remove("), std::string::npos) << out;
    EXPECT_NE(out.find("Pasted line 4 was not run: quit_now"), std::string::npos) << out;
    EXPECT_TRUE(pf::file_exists(victim));
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1.0 / 33);
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 7);
    EXPECT_EQ(flag_test(kBitReadingFile), 0);

    const std::vector<std::string> before = echoes(0, lens.image_surface);
    const std::string long_note = "NXT;NOT \"" + std::string(300, 'x') + "\";";
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> damaged = {
        {long_note, "The clipboard's line 2 is longer than 255 characters: nothing was pasted."},
        {"NXT;NOT \"open;RD   5.0;", "The clipboard holds damaged surface data: nothing was pasted."},
        {"RD   5.0;NXT;TH   2.0;", "The clipboard holds damaged surface data: nothing was pasted."},
        {"NXT;RD   5.0\n;TH   2.0;", "The clipboard holds damaged surface data: nothing was pasted."},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.message);
        pf::clipboard_set_data(kSurfaceClipboardFormat, c.text);
        EXPECT_EQ(range_event(15, 2, 2), -9998);
        EXPECT_EQ(message_buffer(), c.message);
        EXPECT_EQ(echoes(0, lens.image_surface), before);
    }
    // Text after the first NUL is not read; an empty text has nothing to paste.
    pf::clipboard_set_data(kSurfaceClipboardFormat, std::string("\0NXT;RD   5.0;", 14));
    EXPECT_EQ(range_event(15, 2, 2), kMsgPasteNothing);
    EXPECT_EQ(echoes(0, lens.image_surface), before);
    close_sheet();
}

TEST_F(SurfaceClipboard, SplitterCutsOnlyOutsideQuotes)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"NXT;RD 5;TH 2;", {"NXT", "RD 5", "TH 2"}},
        {"NXT;NOT \"a;b\";TH 2", {"NXT", "NOT \"a;b\"", "TH 2"}},
        {"NXT;NOT \"say \\\"x;y\\\"\";", {"NXT", "NOT \"say \\\"x;y\\\"\""}},
        {"NXT;;  ;RD 5;", {"NXT", "RD 5"}},
        {std::string("NXT;RD 5;\0TH 9;", 15), {"NXT", "RD 5"}},
        {"NXT;" + std::string(255, 'a') + ";", {"NXT", std::string(255, 'a')}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        int bad = -1;
        EXPECT_EQ(split_paste_lines(c.text, &lines, &bad), 0) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    std::vector<std::string> lines;
    int bad = 0;
    EXPECT_EQ(split_paste_lines("NXT;RD 5;" + std::string(256, 'a'), &lines, &bad), kMsgPasteLineTooLong);
    EXPECT_EQ(bad, 3);
    EXPECT_TRUE(lines.empty());
    // A backslash inside quotes does not let a control character through.
    EXPECT_EQ(split_paste_lines("NXT;NOT \"a\\\x02\";", &lines, &bad), kMsgPasteDamaged);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace vr
