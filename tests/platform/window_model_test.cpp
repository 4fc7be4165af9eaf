// The headless window system: creation through the class procedure, outer and client sizes for
// each frame kind, MDI activation and maximising, the edit control's limit and undo, posted
// messages and timers on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"
#include "platform/window_model.h"

namespace {

// Drives the window model through its calls and checks both the resulting state and the messages
// sent out. Two window procedures turn selected messages into text lines, kept in function-local
// lists that a plain procedure can reach without a fixture object, and then hand the message to
// the default procedure. The fixture starts each test from a reset window system with the class
// Test registered. Tests that compare whole lists clear them first when creation messages would
// get in the way, and timers run only as far as a test advances the virtual clock.
std::vector<std::string>& log_lines()
{
    static std::vector<std::string> l;
    return l;
}

std::intptr_t logging_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    // Answering the create message with -1 makes create_window return 0. The window's text is
    // already set at this point, which lets the title pick the window to refuse.
    if (msg == pf::kWmCreate && pf::window_text(w) == "refuse")
        return -1;
    if (msg == pf::kWmSize)
        log_lines().push_back(pf::window_text(w) + " size " + std::to_string(pf::low_word(lp)) + "x" +
                              std::to_string(pf::high_word(lp)));
    // Both windows involved get this message, and lp names the one becoming active. When a takes
    // over from b, b sees lp = a and logs "deactivated", while a sees itself and logs "activated".
    if (msg == pf::kWmMdiActivate)
        log_lines().push_back(pf::window_text(w) + (static_cast<pf::Win>(lp) == w ? " activated" : " deactivated"));
    if (msg == pf::kWmUser)
        log_lines().push_back(pf::window_text(w) + " user " + std::to_string(wp));
    return pf::def_window_proc(w, msg, wp, lp);
}

class WindowModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::reset_window_system();
        log_lines().clear();
        // Asserted, because creating a window of an unregistered class returns 0 and every later
        // step would fail with it. The second call checks that a name can be registered only once.
        ASSERT_TRUE(pf::register_class("Test", logging_proc, 0, 0xFFFFFF));
        EXPECT_FALSE(pf::register_class("Test", logging_proc, 0, 0xFFFFFF));
    }
    void TearDown() override
    {
        // Runs after a failed assertion too, so a test that stopped halfway leaves neither windows
        // nor the virtual clock to the next one.
        pf::reset_window_system();
        pf::use_virtual_clock(false);
    }
};

TEST_F(WindowModel, OuterAndClientSizes)
{
    using namespace pf;
    struct Case {
        const char* what;
        unsigned style, ex;
        // The client area in coordinates of the outer 200 x 100 window. A sizing frame takes 4 on
        // each side and the caption 18 more at the top, giving {4, 22, 196, 96}; a client edge
        // takes 2 more on each side, giving {6, 24, 194, 94}.
        Rect client;
    } cases[] = {
        {"sizing frame and caption", kWsOverlappedWindow, 0, {4, 22, 196, 96}},
        {"with a client edge", kWsOverlappedWindow, kWsExClientEdge, {6, 24, 194, 94}},
        {"dialog frame", kWsPopup | kWsCaption | kWsDialogFrame, 0, {3, 21, 197, 97}},
        {"border", kWsPopup | kWsBorder, 0, {1, 1, 199, 99}},
        {"bare child", kWsChild, 0, {0, 0, 200, 100}},
    };
    Win parent = create_window(0, "Test", "parent", kWsPopup, 0, 0, 800, 600, 0, 0, 0);
    for (const Case& c : cases) {
        Win w = create_window(c.ex, "Test", c.what, c.style, 0, 0, 200, 100, (c.style & kWsChild) ? parent : 0, 0, 0);
        Point o = client_offset(w);
        Rect cl = client_rect(w);
        // client_rect starts at 0,0, so the offset is added to place it inside the outer window.
        EXPECT_EQ((Rect{o.x, o.y, o.x + cl.right, o.y + cl.bottom}), c.client) << c.what;
        // The way back: growing the client area by the same frame must return the outer size, for
        // example 192 + 8 = 200 with the sizing frame.
        Rect f = frame_from_client(c.style, c.ex, Rect{0, 0, cl.right, cl.bottom});
        EXPECT_EQ(f.width(), 200) << c.what;
        EXPECT_EQ(f.height(), 100) << c.what;
    }
    // Window scroll bars take their width from the client area; hidden, they give it back.
    Win s = create_window(0, "Test", "scrolled", kWsChild | kWsVScroll | kWsHScroll, 0, 0, 200, 100, parent, 0, 0);
    // Each bar is 16 thick: 200 - 16 = 184 and 100 - 16 = 84.
    EXPECT_EQ(client_rect(s), (Rect{0, 0, 184, 84}));
    show_scroll_bar(s, kBarVertical, false);
    EXPECT_EQ(client_rect(s), (Rect{0, 0, 200, 84}));
    // The outer size did not change, yet the procedure is told, because its client area did.
    EXPECT_EQ(log_lines().back(), "scrolled size 200x84");
}

TEST_F(WindowModel, CreationRefusedByItsProcedure)
{
    EXPECT_EQ(pf::create_window(0, "Test", "refuse", pf::kWsPopup, 0, 0, 10, 10, 0, 0, 0), 0);
    EXPECT_EQ(pf::create_window(0, "NoSuchClass", "x", pf::kWsPopup, 0, 0, 10, 10, 0, 0, 0), 0);
    // A refused window must not stay behind in the list of top-level windows.
    EXPECT_TRUE(pf::top_level_windows().empty());
    // The forced failure is used up by one creation, so the second of the two identical calls
    // below succeeds.
    pf::fail_next_creation_for_tests("Test");
    EXPECT_EQ(pf::create_window(0, "Test", "x", pf::kWsPopup, 0, 0, 10, 10, 0, 0, 0), 0);
    EXPECT_NE(pf::create_window(0, "Test", "x", pf::kWsPopup, 0, 0, 10, 10, 0, 0, 0), 0);
}

TEST_F(WindowModel, MdiChildren)
{
    using namespace pf;
    Win frame = create_window(0, "Test", "frame", kWsOverlappedWindow, 0, 0, 808, 626, 0, 0, 0);
    Win client = create_mdi_client(frame, 10000);
    move_window(client, 0, 0, 800, 600);
    // The MDI client has an edge of 2 on each side, so 800 x 600 outside leaves 796 x 596 inside.
    EXPECT_EQ(client_rect(client), (Rect{0, 0, 796, 596}));
    unsigned st = kWsChild | kWsOverlappedWindow;
    Win a = create_window(kWsExMdiChild, "Test", "a", st | kWsVisible, 10, 10, 300, 200, client, 0, 0);
    Win b = create_window(kWsExMdiChild, "Test", "b", st | kWsVisible, 20, 20, 300, 200, client, 0, 0);
    EXPECT_EQ(mdi_active(), b);
    // Creating and showing the children has already logged sizes and activations; only the switch
    // below is to be compared.
    log_lines().clear();
    mdi_activate(a);
    // The order matters: the old child hears of the change before the new one.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"b deactivated", "a activated"}));
    // Maximised, the child's client area is the MDI client's; restored, it is back in place.
    mdi_maximize(a);
    bool maximized = false;
    EXPECT_EQ(mdi_active(&maximized), a);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(client_rect(a), client_rect(client));
    // The place to return to is kept while the child is maximised: 10 + 300 = 310 and 10 + 200 =
    // 210.
    EXPECT_EQ(normal_rect(a), (Rect{10, 10, 310, 210}));
    mdi_restore(a);
    EXPECT_EQ(window_rect(a), (Rect{10, 10, 310, 210}));
    // Hiding the active child and moving on activates the next shown one.
    show_window(a, kShowHide);
    mdi_next();
    EXPECT_EQ(mdi_active(), b);
    // Destroying the frame takes the MDI client and its children with it, and the system then
    // reports no MDI client.
    destroy_window(frame);
    EXPECT_FALSE(is_window(a));
    EXPECT_EQ(mdi_client(), 0);
}

TEST_F(WindowModel, ArrangingIconsLaysTheMinimisedChildrenAlongTheBottom)
{
    using namespace pf;
    Win frame = create_window(0, "Test", "frame", kWsOverlappedWindow, 0, 0, 808, 626, 0, 0, 0);
    Win client = create_mdi_client(frame, 10000);
    // The client width below is built from w: 4 goes to the client's edges, and the remaining 2 *
    // w + 1 holds two icons but not a third.
    const int w = metric(kMinimizedWidth), h = metric(kMinimizedHeight);
    // Room for two icons a row, so the third starts the row above.
    move_window(client, 0, 0, 2 * w + 1 + 4, 600);
    const int bottom = client_rect(client).bottom;
    unsigned st = kWsChild | kWsOverlappedWindow | kWsVisible;
    std::vector<Win> kids;
    for (const char* t : {"a", "b", "c", "d"}) kids.push_back(create_window(kWsExMdiChild, "Test", t, st, 10, 10, 300, 200, client, 0, 0));
    // The third child, c, stays as it is, to show that it neither moves nor uses up a place in the
    // row.
    for (int i : {0, 1, 3}) show_window(kids[std::size_t(i)], kShowMinimized);
    // Minimised, every icon lies in the one corner.
    EXPECT_EQ(window_rect(kids[3]), window_rect(kids[0]));
    mdi_arrange_icons();
    EXPECT_EQ(window_rect(kids[0]), (Rect{0, bottom - h, w, bottom}));
    EXPECT_EQ(window_rect(kids[1]), (Rect{w, bottom - h, 2 * w, bottom}));
    // Since c is skipped, d is the third icon and opens the second row at the left, one icon
    // height up.
    EXPECT_EQ(window_rect(kids[3]), (Rect{0, bottom - 2 * h, w, bottom - h}));
    EXPECT_EQ(window_rect(kids[2]), (Rect{10, 10, 310, 210}));  // not minimised: left where it is
    destroy_window(frame);
}

TEST_F(WindowModel, EditLimitAndUndo)
{
    pf::Win e = pf::create_window(0, "Edit", "", pf::kWsChild, 0, 0, 100, 100,
                                  pf::create_window(0, "Test", "p", pf::kWsPopup, 0, 0, 200, 200, 0, 0, 0), 0, 0);
    pf::edit_set_limit(e, 10);
    pf::edit_replace_selection(e, "abcdef", true);
    // Six characters are in and the limit is 10, so only "ghij" of these eight fits.
    pf::edit_replace_selection(e, "ghijklmn", true);
    EXPECT_EQ(pf::edit_text(e), "abcdefghij");  // what does not fit is dropped
    EXPECT_TRUE(pf::edit_modified(e));
    EXPECT_TRUE(pf::edit_undo(e));
    // Undo takes back the last replacement alone, not both.
    EXPECT_EQ(pf::edit_text(e), "abcdef");
    EXPECT_TRUE(pf::edit_undo(e));  // undo undoes itself
    EXPECT_EQ(pf::edit_text(e), "abcdefghij");
    pf::edit_set_text(e, "one\r\ntwo\nthree");
    // Setting the whole text discards the undo state.
    EXPECT_FALSE(pf::edit_can_undo(e));
    EXPECT_EQ(pf::edit_line_from_char(e, 6), 1);
    EXPECT_EQ(pf::edit_line_index(e, 2), 9);
    EXPECT_EQ(pf::edit_line_index(e, 3), -1);
    pf::edit_set_limit(e, 0);
    // A limit of 0 asks for the largest one, not for an empty field.
    EXPECT_EQ(pf::edit_limit(e), 65535);
}

TEST_F(WindowModel, PostedMessagesAndTimers)
{
    pf::use_virtual_clock(true, 1000);
    pf::Win w = pf::create_window(0, "Test", "w", pf::kWsPopup, 0, 0, 10, 10, 0, 0, 0);
    pf::post_message(w, pf::kWmUser, 1);
    pf::post_message(w, pf::kWmUser, 2);
    // A sent message runs the procedure at once, while posted ones wait for run_until_idle. That
    // is why 3 is logged before 1 and 2.
    EXPECT_EQ(pf::send_message(w, pf::kWmUser, 3), 0);
    static int fired = 0;
    // The variable is static so that the lambda can use it without a capture; it therefore keeps
    // its value when the test is repeated in one process and has to be cleared.
    fired = 0;
    pf::set_timer(7, 100, [](unsigned id) {
        ++fired;
        // The timer stops itself from its own callback, so the later 500 ms bring no second call.
        pf::kill_timer(id);
    });
    pf::run_until_idle();
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"w size 10x10", "w user 3", "w user 1", "w user 2"}));
    EXPECT_EQ(fired, 0);
    // One millisecond short of the interval of 100: not due yet. The next step of 1 makes it due.
    pf::advance_virtual_clock(99);
    pf::run_due_timers();
    EXPECT_EQ(fired, 0);
    pf::advance_virtual_clock(1);
    pf::run_due_timers();
    pf::advance_virtual_clock(500);
    pf::run_due_timers();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(pf::timer_running(7));
    EXPECT_EQ(pf::register_message("WM_X"), pf::register_message("WM_X"));
    EXPECT_NE(pf::register_message("WM_X"), pf::register_message("WM_Y"));
}

}  // namespace

namespace {

std::vector<std::string>& commands()
{
    static std::vector<std::string> c;
    return c;
}

// Writes a command as "id code from Class": the low word of wp is the control's id, the high word
// its notification code, and lp the control itself. A click on OK reads "1 0 from Button".
std::intptr_t command_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    if (msg == pf::kWmCommand)
        commands().push_back(std::to_string(pf::low_word(wp)) + " " + std::to_string(pf::high_word(wp)) +
                             (static_cast<pf::Win>(lp) ? " from " + pf::window_class(static_cast<pf::Win>(lp)) : ""));
    if (msg == pf::kWmDrawItem) {
        // Here lp carries the address of a DrawItem, which is read during the call and not kept.
        const auto* d = reinterpret_cast<const pf::DrawItem*>(lp);
        commands().push_back("draw " + std::to_string(d->id) + (d->action == pf::kDrawSelect ? " select " : " entire ") +
                             (d->selected ? "on" : "off"));
    }
    return pf::def_window_proc(w, msg, wp, lp);
}

// Packs a mouse position, relative to the window it is sent to, with x in the low word and y in
// the high word.
pf::LParam at(int x, int y) { return pf::make_size(x, y); }

}  // namespace

TEST_F(WindowModel, ButtonsListsAndFieldsTellTheirParentOfClicks)
{
    using namespace pf;
    commands().clear();
    ASSERT_TRUE(register_class("Parent", command_proc, 0, 0xFFFFFF));
    Win parent = create_window(0, "Parent", "", kWsPopup | kWsVisible, 0, 0, 400, 300, 0, 0, 0);
    // The last argument is the child's id, which the parent gets back in the low word of the
    // command.
    Win ok = create_window(0, "Button", "OK", kWsChild | kWsVisible | kBsPushButton, 10, 10, 80, 24, parent, 0, 1);
    Win radio = create_window(0, "Button", "One", kWsChild | kWsVisible | kBsRadioButton, 10, 40, 80, 16, parent, 0, 7);
    Win group = create_window(0, "Button", "Group", kWsChild | kWsVisible | kBsGroupBox, 100, 40, 80, 40, parent, 0, 8);
    Win list = create_window(0, "ListBox", "", kWsChild | kWsVisible, 10, 100, 120, 100, parent, 0, 1120);
    Win field = create_window(0, "Edit", "", kWsChild | kWsVisible, 200, 10, 120, 20, parent, 0, 1152);
    for (const char* t : {"a", "b", "c"})
        list_add(list, t);
    // Pressed and released over the button: clicked; the button shows pressed meanwhile and
    // holds the mouse.
    send_message(ok, kWmLButtonDown, kMkLButton, at(5, 5));
    EXPECT_TRUE(button_pressed(ok));
    EXPECT_EQ(get_capture(), ok);
    EXPECT_TRUE(commands().empty()) << "nothing until the release";
    send_message(ok, kWmLButtonUp, 0, at(6, 6));
    EXPECT_FALSE(button_pressed(ok));
    EXPECT_EQ(get_capture(), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"1 0 from Button"}));
    // Released away from it: no click.
    send_message(ok, kWmLButtonDown, kMkLButton, at(5, 5));
    // The button is 80 wide, so x = 200 is outside it; the count below stays at 1.
    send_message(ok, kWmLButtonUp, 0, at(200, 5));
    EXPECT_EQ(commands().size(), 1u);
    // A disabled button and a group box take no clicks; a radio button is clicked as a push button.
    enable_window(ok, false);
    send_message(ok, kWmLButtonDown, kMkLButton, at(5, 5));
    send_message(ok, kWmLButtonUp, 0, at(5, 5));
    send_message(group, kWmLButtonDown, kMkLButton, at(5, 5));
    send_message(group, kWmLButtonUp, 0, at(5, 5));
    send_message(radio, kWmLButtonDown, kMkLButton, at(5, 5));
    send_message(radio, kWmLButtonUp, 0, at(5, 5));
    EXPECT_EQ(commands().back(), "7 0 from Button");
    // Only the radio button added a command; the disabled button and the group box added none.
    EXPECT_EQ(commands().size(), 2u);
    // A list chooses the line under the press (the fixed font's lines) and says so; a double
    // click says that.
    const int h = text_metrics(kFontFixed).height;
    // One line height plus 2 falls in the second line, which is index 1; 2 * h + 2 below falls in
    // index 2.
    send_message(list, kWmLButtonDown, kMkLButton, at(5, h + 2));
    EXPECT_EQ(list_selection(list), 1);
    EXPECT_EQ(commands().back(), "1120 1 from ListBox");
    send_message(list, kWmLButtonDblClk, kMkLButton, at(5, 2 * h + 2));
    EXPECT_EQ(list_selection(list), 2);
    EXPECT_EQ(commands().back(), "1120 2 from ListBox");
    // Five line heights down is past the three entries, and the earlier choice is kept.
    send_message(list, kWmLButtonDown, kMkLButton, at(5, 5 * h));
    EXPECT_EQ(list_selection(list), 2) << "below the last line nothing is chosen";
    EXPECT_TRUE(class_style("ListBox") & kCsDoubleClicks);
    // A field takes the keyboard and says so, then that its selection moved (the caret went
    // under the pointer); it holds the mouse until the release.
    send_message(field, kWmLButtonDown, kMkLButton, at(5, 5));
    EXPECT_EQ(get_focus(), field);
    ASSERT_GE(commands().size(), 2u);
    // The order is fixed: code 256 for the focus first, then 1794 for the selection.
    EXPECT_EQ(commands()[commands().size() - 2], "1152 256 from Edit");
    EXPECT_EQ(commands().back(), "1152 1794 from Edit");
    EXPECT_EQ(get_capture(), field);
    send_message(field, kWmLButtonUp, 0, at(5, 5));
    EXPECT_EQ(get_capture(), 0);
    // A button its owner draws: the parent is told to draw it pressed and released, then clicked.
    Win drawn = create_window(0, "Button", "", kWsChild | kWsVisible, 200, 100, 20, 20, parent, 0, 20);
    commands().clear();
    send_message(drawn, kWmLButtonDown, kMkLButton, at(5, 5));
    send_message(drawn, kWmLButtonUp, 0, at(5, 5));
    // The released picture is drawn before the command, so the parent no longer sees the button
    // pressed when it acts on the click.
    EXPECT_EQ(commands(), (std::vector<std::string>{"draw 20 select on", "draw 20 select off", "20 0 from Button"}));
}
