// X events in the window layer's terms, without a server: keys with each modifier to key-down,
// character and key-up events; buttons 1-3 to the button messages with the double-click rule on
// the X time stamps; the wheel; a new size, the window manager's close request and the focus;
// events for windows already destroyed; and the selection text made fit for our controls.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "platform/selection_text.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"
#include "platform/window_model.h"
#include "platform/x11/x11_translate.h"

namespace {

using pf::x11::XInput;

// XLookupString as a US keyboard gives it: the keysym rides in the keycode field, and the text
// is the keysym's Latin-1 character (control characters for the keys that make them, Ctrl+letter
// as its control code).
int fake_lookup(XKeyEvent* e, char* buffer, int size, KeySym* sym)
{
    *sym = e->keycode;
    // Stays -1 for keys without a character, such as the arrows, and the function then reports a
    // length of 0.
    int c = -1;
    // In this range a keysym has the same number as its Latin-1 character.
    if (*sym >= 0x20 && *sym <= 0xFF)
        c = static_cast<int>(*sym);
    else if (*sym == XK_Return)
        c = 13;
    else if (*sym == XK_BackSpace)
        c = 8;
    else if (*sym == XK_Escape)
        c = 27;
    // Ctrl+s becomes 's' - 'a' + 1 = 19. Capitals are left alone, so Ctrl+Shift+S still returns
    // 'S' here and the translation itself has to drop it to give "down 83SC;".
    if (c >= 'a' && c <= 'z' && (e->state & ControlMask))
        c = c - 'a' + 1;
    if (c < 0 || size < 1)
        return 0;
    // No terminating zero is written; as with the real function, the returned length says how much
    // of the buffer counts.
    buffer[0] = static_cast<char>(c);
    return 1;
}

// Builds a key event for fake_lookup, with the keysym stored where a real event has the hardware
// keycode. It works only together with that lookup.
XEvent key(int type, KeySym sym, unsigned state)
{
    XEvent e{};
    e.xkey.type = type;
    e.xkey.window = 7;
    e.xkey.keycode = static_cast<unsigned>(sym);
    e.xkey.state = state;
    return e;
}

// Writes the key events as one string so that a table row can state them briefly: Ctrl+S pressed
// is "down 83C;". The letters S, C and A after the code are Shift, Ctrl and Alt, and no events
// give an empty string.
std::string show(const std::vector<XInput>& in)
{
    std::string s;
    for (const XInput& i : in) {
        const pf::UiEvent& k = i.key;
        s += std::string(k.kind == pf::kUiKeyDown ? "down" : k.kind == pf::kUiKeyUp ? "up" : "char") + " " +
             std::to_string(k.code) + (k.shift ? "S" : "") + (k.ctrl ? "C" : "") + (k.alt ? "A" : "") + ";";
    }
    return s;
}

// The key code ignores case, so a and A both give 65 and differ only in the character that
// follows. XK_KP_Enter has no branch in fake_lookup, which is why its row has a key-down and no
// character while XK_Return has both.
TEST(X11Translate, KeysWithEachModifier)
{
    struct Row {
        int type;
        KeySym sym;
        unsigned state;
        const char* expected;
    } rows[] = {
        {KeyPress, XK_a, 0, "down 65;char 97;"},
        {KeyPress, XK_A, ShiftMask, "down 65S;char 65S;"},
        {KeyPress, XK_s, ControlMask, "down 83C;"},              // a shortcut makes no character
        {KeyPress, XK_S, ControlMask | ShiftMask, "down 83SC;"},
        {KeyPress, XK_q, Mod1Mask, "down 81A;"},
        {KeyPress, XK_3, 0, "down 51;char 51;"},
        {KeyPress, XK_plus, ShiftMask, "char 43S;"},              // no key of ours, only its character
        {KeyPress, XK_eacute, 0, "char 233;"},                     // Latin-1 passes as it is
        {KeyPress, XK_Return, 0, "down 13;char 13;"},
        {KeyPress, XK_KP_Enter, 0, "down 13;"},
        {KeyPress, XK_Escape, 0, "down 27;char 27;"},
        {KeyPress, XK_BackSpace, 0, "down 8;char 8;"},
        {KeyPress, XK_F4, ControlMask, "down 115C;"},              // close child
        {KeyPress, XK_F6, ControlMask, "down 117C;"},              // next child
        {KeyPress, XK_F24, 0, "down 135;"},
        {KeyPress, XK_Prior, ControlMask, "down 33C;"},
        {KeyPress, XK_KP_Next, 0, "down 34;"},
        {KeyPress, XK_Left, ShiftMask, "down 37S;"},
        {KeyPress, XK_Delete, 0, "down 46;"},
        {KeyPress, XK_Shift_L, 0, "down 16;"},
        {KeyPress, XK_Control_R, ShiftMask, "down 17S;"},
        {KeyRelease, XK_a, 0, "up 65;"},
        {KeyRelease, XK_F4, ControlMask, "up 115C;"},
        {KeyRelease, XK_plus, 0, ""},
    };
    for (const Row& r : rows) {
        XEvent e = key(r.type, r.sym, r.state);
        // Key events need no close atoms, hence the empty braces.
        EXPECT_EQ(show(pf::x11::translate_event(e, {}, fake_lookup)), r.expected) << "keysym 0x" << std::hex << r.sym;
    }
}

// A top-level window with a child that takes double clicks, one that does not, and one with a
// vertical scroll bar; every message they get is recorded.
std::vector<std::string>& got()
{
    static std::vector<std::string> g;
    return g;
}

// Records a message as "title number wParam low,high", with the last two taken from lParam. A left
// press at 10,10 in the child "twice" reads "twice 513 1 10,10".
std::intptr_t recording_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    // Only these messages are recorded; others, such as creation, would make the exact comparisons
    // below depend on unrelated traffic.
    if (msg == pf::kWmSize || msg == pf::kWmClose || msg == pf::kWmActivate || msg == pf::kWmVScroll ||
        (msg >= pf::kWmMouseMove && msg <= pf::kWmMButtonDblClk))
        got().push_back(pf::window_text(w) + " " + std::to_string(msg) + " " + std::to_string(wp) + " " +
                        std::to_string(pf::low_word(lp)) + "," + std::to_string(pf::high_word(lp)));
    // The close request is recorded and ends here without reaching the default procedure, so the
    // window is still there for the steps that follow.
    if (msg == pf::kWmClose)
        return 0;
    return pf::def_window_proc(w, msg, wp, lp);
}

// Sets up a top-level window with three children and sends X events through both stages,
// translate_event and then apply_input. Positions in the events are relative to the top-level
// window, those in the recorded messages to the window that got them.
class X11Routing : public ::testing::Test {
protected:
    pf::Win top = 0, twice = 0, once = 0, scrolled = 0;
    // Remembers the last press between calls of feed, which the double-click rule needs. Each test
    // has its own fixture object and so starts without an earlier press.
    pf::ClickState clicks;
    void SetUp() override
    {
        pf::reset_window_system();
        // The key tests read the UI event queue, which is separate from the window system and
        // needs its own reset.
        pf::ui_reset();
        got().clear();
        pf::register_class("Top", recording_proc, 0, 0xFFFFFF);
        // The three classes share one procedure; this is the only one that asks for double clicks.
        pf::register_class("Twice", recording_proc, pf::kCsDoubleClicks, 0xFFFFFF);
        pf::register_class("Once", recording_proc, 0, 0xFFFFFF);
        top = pf::create_window(0, "Top", "top", pf::kWsPopup | pf::kWsVisible, 0, 0, 400, 300, 0, 0, 0);
        twice = pf::create_window(0, "Twice", "twice", pf::kWsChild | pf::kWsVisible, 10, 10, 100, 100, top, 0, 1);
        once = pf::create_window(0, "Once", "once", pf::kWsChild | pf::kWsVisible, 200, 10, 100, 100, top, 0, 2);
        scrolled = pf::create_window(0, "Once", "scrolled", pf::kWsChild | pf::kWsVisible | pf::kWsVScroll, 10, 150, 100, 100,
                                     top, 0, 3);
        // Drops what the creation of the windows recorded.
        got().clear();
    }
    void TearDown() override { pf::reset_window_system(); }
    // One X event can give several inputs, such as a key-down and its character, and they are
    // applied in order.
    void feed(const XEvent& e)
    {
        for (const XInput& in : pf::x11::translate_event(e, atoms, fake_lookup))
            pf::x11::apply_input(in, top, clicks);
    }
    // Atoms are numbers handed out by a server, which is absent here. With these two, a close
    // request has message type 101 and 102 as its first data item.
    pf::x11::CloseAtoms atoms{101, 102};
};

// The state holds the buttons and modifiers from just before the event, as X reports them: a
// release still has its own button's mask, a press does not.
XEvent button(int type, unsigned b, unsigned time, int x, int y, unsigned state = 0)
{
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = 7;
    e.xbutton.button = b;
    e.xbutton.time = time;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.state = state;
    return e;
}

TEST_F(X11Routing, ButtonsAndTheDoubleClickRule)
{
    // The rows form one sequence and share the click state, so their order and times matter. The
    // child "twice" lies at 10,10, which turns 20,20 into 10,10. In wParam, left is 1, right 2,
    // Shift 4, Ctrl 8 and middle 16: a right press with Shift is 2 + 4 = 6, a middle press with
    // left held is 16 + 1 = 17. X numbers the middle button 2 and the right one 3.
    struct Row {
        int type;
        unsigned button, time;
        int x, y;
        unsigned state;
        const char* expected;  // what the window got, "" for nothing
    } rows[] = {
        {ButtonPress, 1, 1000, 20, 20, 0, "twice 513 1 10,10"},
        {ButtonRelease, 1, 1050, 20, 20, Button1Mask, "twice 514 0 10,10"},
        {ButtonPress, 1, 1400, 22, 18, 0, "twice 515 1 12,8"},      // 400 ms later, 2 pixels off
        {ButtonRelease, 1, 1450, 22, 18, Button1Mask, "twice 514 0 12,8"},
        {ButtonPress, 1, 1500, 22, 18, 0, "twice 513 1 12,8"},      // after a double click: a press again
        {ButtonPress, 1, 2001, 22, 18, 0, "twice 513 1 12,8"},      // 501 ms: too late
        {ButtonPress, 1, 2100, 25, 18, 0, "twice 513 1 15,8"},      // 3 pixels off: too far
        {ButtonPress, 3, 2200, 25, 18, ShiftMask, "twice 516 6 15,8"},
        {ButtonPress, 3, 2300, 25, 18, ControlMask, "twice 518 10 15,8"},
        {ButtonRelease, 3, 2310, 25, 18, Button3Mask, "twice 517 0 15,8"},
        {ButtonPress, 2, 2400, 25, 18, Button1Mask, "twice 519 17 15,8"},
        {ButtonPress, 2, 2500, 25, 18, 0, "twice 521 16 15,8"},
        {ButtonRelease, 2, 2510, 25, 18, Button2Mask, "twice 520 0 15,8"},
        {ButtonPress, 1, 3000, 210, 20, 0, "once 513 1 10,10"},
        {ButtonPress, 1, 3100, 210, 20, 0, "once 513 1 10,10"},      // its class takes no double clicks
        {ButtonPress, 1, 3150, 20, 20, 0, "twice 513 1 10,10"},      // another window: no double click
        {ButtonPress, 1, 3200, 150, 20, 0, "top 513 1 150,20"},      // between the children
        {ButtonPress, 6, 3300, 20, 20, 0, ""},                        // horizontal wheel: nothing
    };
    for (const Row& r : rows) {
        // Only the messages are cleared for each row; the click state has to live on.
        got().clear();
        feed(button(r.type, r.button, r.time, r.x, r.y, r.state));
        std::string all;
        // Joined without a separator, so a second message would also make the row fail.
        for (const std::string& g : got())
            all += g;
        EXPECT_EQ(all, r.expected) << "button " << r.button << " at " << r.time;
    }
}

TEST_F(X11Routing, CaptureTakesEveryButton)
{
    // Both positions below lie outside "once", yet it must get both events while it has the
    // capture.
    pf::set_capture(once);
    feed(button(ButtonPress, 1, 1000, 20, 20));
    feed(button(ButtonRelease, 1, 1010, 5, 290, Button1Mask));
    ASSERT_EQ(got().size(), 2u);
    // Positions left of the window are negative and arrive as 16-bit words: 20 - 200 = -180 is
    // recorded as 65356. The y is 20 - 10 = 10.
    EXPECT_EQ(got()[0], "once 513 1 " + std::to_string((20 - 200) & 0xFFFF) + ",10");
    EXPECT_EQ(got()[1], "once 514 0 " + std::to_string((5 - 200) & 0xFFFF) + ",280");
}

TEST_F(X11Routing, WheelScrollsTheWindowUnderThePointerByItsLineCount)
{
    // The point lies in "scrolled", which covers 10-110 by 150-250. Button 4 is a notch up and 5 a
    // notch down, and releasing one scrolls nothing.
    feed(button(ButtonPress, 4, 1000, 50, 200));
    feed(button(ButtonRelease, 4, 1010, 50, 200));
    feed(button(ButtonPress, 5, 1020, 50, 200));
    // The marker in the high word of wParam tells wheel scrolling from a press on the bar, which
    // has 0 there.
    std::string up = "scrolled 277 " + std::to_string(pf::make_wparam(pf::kSbLineUp, pf::kWheelScrollMarker)) + " 0,0";
    std::string down = "scrolled 277 " + std::to_string(pf::make_wparam(pf::kSbLineDown, pf::kWheelScrollMarker)) + " 0,0";
    // Each notch sends three separate line messages.
    EXPECT_EQ(got(), (std::vector<std::string>{up, up, up, down, down, down}));
    got().clear();
    feed(button(ButtonPress, 4, 1030, 20, 20));  // no scroll bar here or above
    EXPECT_TRUE(got().empty());
}

TEST_F(X11Routing, PressesOnAFrameCloseAndScroll)
{
    pf::Win framed = pf::create_window(0, "Once", "framed",
                                       pf::kWsChild | pf::kWsVisible | pf::kWsCaption | pf::kWsSysMenu | pf::kWsThickFrame |
                                           pf::kWsVScroll,
                                       150, 100, 200, 150, top, 0, 4);
    // A range of 0 to 99 with a page of 10, standing at 0, puts the thumb at the top.
    pf::set_scroll_state(framed, pf::kBarVertical, pf::ScrollState{0, 99, 10, 0, true});
    pf::Point off = pf::client_offset(framed);
    pf::Rect cl = pf::client_rect(framed);
    // The bar lies just right of the client area, and 8 is about the middle of its width. All
    // these positions are in the top-level window's coordinates, so the child's place 150,100 is
    // added.
    int bar_x = 150 + off.x + cl.right + 8, bar_top = 100 + off.y, bar_bottom = bar_top + cl.bottom;
    int edge = pf::metric(pf::kFrameWidth);
    // Presses and releases at one point and returns the first message, or an empty string when
    // there was none. The time depends on x alone, so presses along the bar carry equal stamps;
    // the class Once takes no double clicks, so each still counts as a single press.
    auto press = [&](int x, int y) {
        got().clear();
        feed(button(ButtonPress, 1, 5000 + static_cast<unsigned>(x), x, y));
        feed(button(ButtonRelease, 1, 5001 + static_cast<unsigned>(x), x, y, Button1Mask));
        return got().empty() ? std::string() : got().front();
    };
    std::string line_up = "framed 277 " + std::to_string(pf::make_wparam(pf::kSbLineUp, 0)) + " 0,0";
    std::string line_down = "framed 277 " + std::to_string(pf::make_wparam(pf::kSbLineDown, 0)) + " 0,0";
    std::string page_down = "framed 277 " + std::to_string(pf::make_wparam(pf::kSbPageDown, 0)) + " 0,0";
    std::string page_up = "framed 277 " + std::to_string(pf::make_wparam(pf::kSbPageUp, 0)) + " 0,0";
    // Three pixels from either end of the bar is on an arrow.
    EXPECT_EQ(press(bar_x, bar_top + 3), line_up);
    EXPECT_EQ(press(bar_x, bar_bottom - 3), line_down);
    EXPECT_EQ(press(bar_x, (bar_top + bar_bottom) / 2), page_down);  // the thumb is at the top
    // 90 is the last position, 99 - 10 + 1, which moves the thumb to the bottom. The same middle
    // point is now above it and pages up.
    pf::set_scroll_state(framed, pf::kBarVertical, pf::ScrollState{0, 99, 10, 90, true});
    EXPECT_EQ(press(bar_x, (bar_top + bar_bottom) / 2), page_up);
    // The caption takes no button message; its close box closes the window.
    EXPECT_EQ(press(150 + 60, 100 + edge + 8), "");
    EXPECT_EQ(press(150 + 200 - edge - 10, 100 + edge + 8), "framed 16 0 0,0");
    pf::set_close_enabled(framed, false);
    // With closing switched off, the same spot gives no message at all, not even an ordinary
    // press.
    EXPECT_EQ(press(150 + 200 - edge - 10, 100 + edge + 8), "");
    // Inside the client area it is an ordinary press.
    EXPECT_EQ(press(150 + off.x + 5, 100 + off.y + 6), "framed 513 1 5,6");
}

TEST_F(X11Routing, SizeCloseAndFocus)
{
    XEvent c{};
    c.xconfigure.type = ConfigureNotify;
    c.xconfigure.window = 7;
    c.xconfigure.width = 640;
    c.xconfigure.height = 480;
    feed(c);
    // The top-level window is a bare popup, so its client area equals the whole new size.
    EXPECT_EQ(pf::client_rect(top), (pf::Rect{0, 0, 640, 480}));
    EXPECT_EQ(got(), (std::vector<std::string>{"top 5 0 640,480"}));
    got().clear();
    feed(c);  // the same size again: a move, or our own resize coming back
    EXPECT_TRUE(got().empty());

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = 7;
    close.xclient.message_type = 101;
    close.xclient.format = 32;
    close.xclient.data.l[0] = 102;
    feed(close);
    // The message type still matches, but both numbers must, so only the first request is
    // recorded.
    close.xclient.data.l[0] = 103;  // another protocol
    feed(close);
    EXPECT_EQ(got(), (std::vector<std::string>{"top 16 0 0,0"}));
    got().clear();

    XEvent f{};
    f.xfocus.type = FocusOut;
    f.xfocus.window = 7;
    f.xfocus.mode = NotifyNormal;
    f.xfocus.detail = NotifyNonlinear;
    feed(f);
    f.xfocus.detail = NotifyInferior;  // focus moving inside: nothing
    feed(f);
    f.xfocus.type = FocusIn;
    f.xfocus.detail = NotifyNonlinear;
    feed(f);
    ASSERT_EQ(got().size(), 2u);
    EXPECT_EQ(got()[0], "top 6 0 0,0");
    // Searching from position 0 tests just the beginning; the rest of the activation message is
    // left open.
    EXPECT_EQ(got()[1].rfind("top 6 1", 0), 0u);
}

TEST_F(X11Routing, KeysGoToTheEventQueue)
{
    feed(key(KeyPress, XK_3, 0));
    feed(key(KeyRelease, XK_3, 0));
    // The three are filled from left to right, so a, b and c hold the events in queue order. The
    // press supplies two of them, key-down and character, and the release the third.
    pf::UiEvent a = pf::ui_wait_event(), b = pf::ui_wait_event(), c = pf::ui_wait_event();
    EXPECT_EQ(a.kind, pf::kUiKeyDown);
    EXPECT_EQ(b.kind, pf::kUiChar);
    EXPECT_EQ(b.code, '3');
    EXPECT_EQ(c.kind, pf::kUiKeyUp);
}

TEST_F(X11Routing, MdiSystemKeysSwitchAndCloseChildren)
{
    pf::Win client = pf::create_mdi_client(top, 9);
    pf::move_window(client, 0, 0, 400, 300);
    pf::Win one = pf::create_window(pf::kWsExMdiChild, "Once", "one", pf::kWsVisible | pf::kWsOverlappedWindow, 0, 0, 100, 100,
                                    client, 0, 0);
    pf::Win two = pf::create_window(pf::kWsExMdiChild, "Once", "two", pf::kWsVisible | pf::kWsOverlappedWindow, 20, 20, 100, 100,
                                    client, 0, 0);
    // Makes the starting point certain: with two active, the first Ctrl+F6 has to reach one and
    // the second has to come back.
    pf::mdi_activate(two);
    got().clear();
    feed(key(KeyPress, XK_F6, ControlMask));
    EXPECT_EQ(pf::mdi_active(), one);
    feed(key(KeyPress, XK_F6, ControlMask));
    EXPECT_EQ(pf::mdi_active(), two);
    feed(key(KeyPress, XK_F4, ControlMask));
    // Ctrl+F4 only asks the child to close. recording_proc keeps the request from going further,
    // so the test destroys the window itself.
    EXPECT_EQ(got(), (std::vector<std::string>{"two 16 0 0,0"}));
    pf::destroy_window(two);
    pf::mdi_activate(one);
    feed(key(KeyPress, XK_F6, ControlMask));  // the only child stays active
    EXPECT_EQ(pf::mdi_active(), one);
    // The system keys are not passed on; F6 alone and the key-ups are.
    feed(key(KeyPress, XK_F6, 0));
    feed(key(KeyRelease, XK_F6, ControlMask));
    // Had any of the Ctrl+F6 or Ctrl+F4 presses been queued, it would come out first with ctrl
    // set, and the checks on a would fail.
    pf::UiEvent a = pf::ui_wait_event(), b = pf::ui_wait_event();
    EXPECT_EQ(a.kind, pf::kUiKeyDown);
    EXPECT_FALSE(a.ctrl);
    EXPECT_EQ(b.kind, pf::kUiKeyUp);
}

TEST_F(X11Routing, EventsForDestroyedWindowsAreIgnored)
{
    // The children go too, while top keeps the old handle and feed goes on passing it. A size, a
    // press, a wheel notch and a close request must then all do nothing.
    pf::destroy_window(top);
    got().clear();
    XEvent c{};
    c.xconfigure.type = ConfigureNotify;
    c.xconfigure.width = 10;
    c.xconfigure.height = 10;
    feed(c);
    feed(button(ButtonPress, 1, 1000, 20, 20));
    feed(button(ButtonPress, 4, 1000, 20, 20));
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.message_type = 101;
    close.xclient.format = 32;
    close.xclient.data.l[0] = 102;
    feed(close);
    EXPECT_TRUE(got().empty());
}

TEST(SelectionText, MadeFitForOurControls)
{
    struct Row {
        // Inputs with NUL bytes are given a length, since a plain literal would end at the first
        // one. Some literals are split because a hex escape would otherwise swallow a following
        // digit or letter, as in "\xAC" "5".
        std::string bytes;
        bool utf8;
        // Counts characters of the result, not bytes of the input: the three bytes of the euro
        // sign take one place, so "ab?" just fills a limit of 3 and the rest is cut.
        std::size_t limit;
        std::string expected;
        bool cut;
    } rows[] = {
        {"3+4", true, 255, "3+4", false},
        {std::string("a\0b\0", 4), true, 255, "ab", false},               // NUL bytes dropped
        {std::string("a\0b", 3), false, 255, "ab", false},
        {"caf\xC3\xA9", true, 255, "caf\xE9", false},                      // é is Latin-1
        {"\xE2\x82\xAC" "5", true, 255, "?5", false},                      // € is not
        {"\xF0\x9F\x98\x80!", true, 255, "?!", false},                     // beyond the BMP
        {"\xC0\xAF" "x", true, 255, "??x", false},                         // overlong '/'
        {"\xED\xA0\x80", true, 255, "???", false},                         // a surrogate
        {"\xC3", true, 255, "?", false},                                   // cut-off sequence
        {"\x80z", true, 255, "?z", false},                                 // stray continuation
        {"caf\xE9", false, 255, "caf\xE9", false},                         // STRING is Latin-1
        {"abcdef", true, 4, "abcd", true},
        {std::string("ab\0cd", 5), true, 4, "abcd", false},                // NULs do not count
        {"ab\xE2\x82\xAC" "cd", true, 3, "ab?", true},
    };
    for (const Row& r : rows) {
        pf::SelectionText t = pf::selection_to_latin1(r.bytes, r.utf8, r.limit);
        EXPECT_EQ(t.text, r.expected) << r.bytes;
        EXPECT_EQ(t.cut, r.cut) << r.bytes;
    }
    std::string all;
    // Starts at 1 because NUL bytes are dropped and could not survive the round trip. The limit of
    // 1000 leaves room for all 255 characters.
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    EXPECT_EQ(pf::selection_to_latin1(pf::latin1_to_utf8(all), true, 1000).text, all);
}

// What another program gets when it asks for a target of our clipboard: a text under the three
// text targets, a picture only under its own formats, nothing under a name we do not hold or
// beyond the size of one transfer.
TEST(SelectionOffer, AnswersEachTargetItHolds)
{
    pf::SelectionOffer text;
    // Held as Latin-1: 6 bytes here, 7 as UTF-8, where the accented letter takes two.
    text.text = "caf\xE9\r\n";
    pf::SelectionOffer picture;
    // The explicit 8 keeps the zero bytes in the picture data.
    picture.formats = {{"image/png", "\x89PNG...."}, {"image/emf", std::string("\x01\0\0\0 EMF", 8)}};
    struct Row {
        const pf::SelectionOffer* offer;
        std::string target;
        // The most bytes one answer may have, inclusive: the 8-byte picture passes at 8 and is
        // refused at 7.
        std::size_t limit;
        bool refused;
        // The type can differ from the target asked for: TEXT is answered as STRING, with the
        // Latin-1 bytes.
        std::string type, bytes;
    } rows[] = {
        {&text, "UTF8_STRING", 100, false, "UTF8_STRING", "caf\xC3\xA9\r\n"},
        {&text, "STRING", 100, false, "STRING", "caf\xE9\r\n"},
        {&text, "TEXT", 100, false, "STRING", "caf\xE9\r\n"},
        {&text, "image/png", 100, true, "", ""},
        {&text, "UTF8_STRING", 5, true, "", ""},  // 7 bytes do not fit
        {&picture, "image/png", 100, false, "image/png", "\x89PNG...."},
        {&picture, "image/emf", 100, false, "image/emf", std::string("\x01\0\0\0 EMF", 8)},
        {&picture, "image/emf", 8, false, "image/emf", std::string("\x01\0\0\0 EMF", 8)},
        {&picture, "image/emf", 7, true, "", ""},
        {&picture, "UTF8_STRING", 100, true, "", ""},  // a picture is no text
        {&picture, "", 100, true, "", ""},
        {&picture, "image/png\n", 100, true, "", ""},
    };
    for (const Row& r : rows) {
        pf::SelectionAnswer a = pf::answer_selection(r.target, *r.offer, r.limit);
        EXPECT_EQ(a.refused, r.refused) << r.target;
        // A reason is given exactly when the request is refused.
        EXPECT_EQ(a.refused, !a.why.empty()) << r.target;
        EXPECT_EQ(a.type, r.type) << r.target;
        EXPECT_EQ(a.bytes, r.bytes) << r.target;
        // The target list is filled only in answer to TARGETS.
        EXPECT_TRUE(a.targets.empty()) << r.target;
    }
    // The list is not measured against the limit, so even 0 gets an answer. It starts with TARGETS
    // itself.
    EXPECT_EQ(pf::answer_selection("TARGETS", text, 0).targets,
              (std::vector<std::string>{"TARGETS", "UTF8_STRING", "STRING", "TEXT"}));
    EXPECT_EQ(pf::answer_selection("TARGETS", picture, 0).targets,
              (std::vector<std::string>{"TARGETS", "image/png", "image/emf"}));
}

}  // namespace

