// The terminal's key directions: letters, F1-F24 and the Alt modifier as key events, and the
// menu and button directions passed on as window directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui_headless.h"

namespace {

// Turns short input scripts into UI events and compares them with hand-written lists. events_of
// plays one script to its end and keeps the kind, code and modifiers of each event, so a missing,
// extra or misplaced event fails the row. The menu and button test reads its event directly,
// because Ev has no place for the text. Both reset the UI around their scripts, so leftover input
// cannot reach the next one.
struct Ev {
    int kind, code;
    bool shift, ctrl, alt;
    bool operator==(const Ev&) const = default;
};

std::vector<Ev> events_of(const std::string& script)
{
    pf::ui_reset();
    pf::ui_set_input_text(script);
    std::vector<Ev> out;
    for (;;) {
        pf::UiEvent e = pf::ui_wait_event();
        // Quit ends the loop and is not stored, so a rejected line such as F25 yields an empty
        // list.
        if (e.kind == pf::kUiQuit)
            break;
        out.push_back({e.kind, e.code, e.shift, e.ctrl, e.alt});
    }
    pf::ui_reset();
    return out;
}

TEST(TerminalKeys, LettersFunctionKeysAndAlt)
{
    const int D = pf::kUiKeyDown, U = pf::kUiKeyUp, C = pf::kUiChar;
    struct Case {
        const char* line;
        // Function keys are coded 111 + n: F4 is 115, F24 is 135.
        std::vector<Ev> want;
    } cases[] = {
        {"\\k Ctrl+S", {{D, 'S', false, true, false}, {U, 'S', false, true, false}}},
        {"\\k s", {{D, 'S', false, false, false}, {C, 's', false, false, false}, {U, 'S', false, false, false}}},
        {"\\k Shift+s", {{D, 'S', true, false, false}, {C, 'S', true, false, false}, {U, 'S', true, false, false}}},
        {"\\k Ctrl+Shift+Alt+q", {{D, 'Q', true, true, true}, {U, 'Q', true, true, true}}},
        {"\\k Alt+F4", {{D, 115, false, false, true}, {U, 115, false, false, true}}},
        {"\\k F1", {{D, 112, false, false, false}, {U, 112, false, false, false}}},
        {"\\k Shift+F24", {{D, 135, true, false, false}, {U, 135, true, false, false}}},
        {"\\k F25", {}},
        {"\\k F0", {}},
        {"\\k F1x", {}},
        {"\\k Alt+Enter", {{D, pf::kKeyEnter, false, false, true}, {C, pf::kKeyEnter, false, false, false},
                           {U, pf::kKeyEnter, false, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(events_of(std::string(c.line) + "\n"), c.want);
    }
}

TEST(TerminalKeys, MenuAndButtonDirectionsAreWindowDirections)
{
    for (const char* line : {"\\menu File/Open...", "\\button 3 run"}) {
        pf::ui_reset();
        pf::ui_set_input_text(std::string(line) + "\n");
        pf::UiEvent e = pf::ui_wait_event();
        EXPECT_EQ(e.kind, pf::kUiWindow) << line;
        // Adding 1 skips the backslash, which the event text does not carry.
        EXPECT_EQ(e.text, std::string(line + 1));
    }
    pf::ui_reset();
}

}  // namespace
