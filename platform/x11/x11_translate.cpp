/*
 * Turns X events into the program's own input records and applies those records to the window
 * model. translate_event() depends only on the event, the atoms and the key lookup passed to it,
 * and gives no, one or two records per event. apply_input() then hands a record to the hooks, the
 * key queue, the mouse routing or the window itself, and returns a Routed that describe_input()
 * can put into words for the log. Applying a record may run program code that destroys the window,
 * so the target is checked again each time.
 */
#include "platform/x11/x11_translate.h"

#include <X11/keysym.h>

#include <cstdio>
#include <string>

namespace pf::x11 {

namespace {

// Rewrites X's modifier state as the flags mouse messages carry. X numbers the middle button 2 and
// the right one 3.
unsigned mouse_keys(unsigned state)
{
    return ((state & Button1Mask) ? kMkLButton : 0u) | ((state & Button2Mask) ? kMkMButton : 0u) |
           ((state & Button3Mask) ? kMkRButton : 0u) | ((state & ShiftMask) ? kMkShift : 0u) |
           ((state & ControlMask) ? kMkControl : 0u);
}

// Used to turn the state before a button event into the state after it. Pressing the left button
// with nothing held adds kMkLButton to 0; on its release X still reports the button as held, and
// the flag is taken out again.
unsigned button_flag(int button) { return button == 1 ? kMkLButton : button == 2 ? kMkMButton : kMkRButton; }

UiEvent key_event(int kind, int code, unsigned state)
{
    UiEvent e;
    e.kind = kind;
    e.code = code;
    e.shift = (state & ShiftMask) != 0;
    e.ctrl = (state & ControlMask) != 0;
    e.alt = (state & Mod1Mask) != 0;
    return e;
}

}  // namespace

// Maps a key symbol to the code the model uses, or 0 for a key it does not know. Both cases of a
// letter give the capital's code, so q and Q are both 81; the difference shows only in the
// character event.
int virtual_key(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<int>(sym - XK_a) + 'A';
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<int>(sym - XK_A) + 'A';
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<int>(sym - XK_0) + '0';
    // F1 is 112 and the rest follow in order, so F5 gives 116.
    if (sym >= XK_F1 && sym <= XK_F24)
        return static_cast<int>(sym - XK_F1) + 112;
    switch (sym) {
    case XK_BackSpace: return kKeyBack;
    // Shift with Tab commonly arrives as a symbol of its own, XK_ISO_Left_Tab; it is the same key,
    // and the shift flag tells the two apart.
    case XK_Tab: case XK_ISO_Left_Tab: return kKeyTab;
    case XK_Return: case XK_KP_Enter: return kKeyEnter;
    case XK_Escape: return kKeyEscape;
    case XK_space: return kKeySpace;
    case XK_Prior: case XK_KP_Prior: return kKeyPageUp;
    case XK_Next: case XK_KP_Next: return kKeyPageDown;
    case XK_End: case XK_KP_End: return kKeyEnd;
    case XK_Home: case XK_KP_Home: return kKeyHome;
    case XK_Left: case XK_KP_Left: return kKeyLeft;
    case XK_Up: case XK_KP_Up: return kKeyUp;
    case XK_Right: case XK_KP_Right: return kKeyRight;
    case XK_Down: case XK_KP_Down: return kKeyDown;
    case XK_Insert: case XK_KP_Insert: return kKeyInsert;
    case XK_Delete: case XK_KP_Delete: return kKeyDelete;
    case XK_Shift_L: case XK_Shift_R: return 16;
    case XK_Control_L: case XK_Control_R: return 17;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return 18;
    default: return 0;
    }
}

std::vector<XInput> translate_event(const XEvent& ev, const CloseAtoms& atoms, KeyLookup lookup)
{
    std::vector<XInput> out;
    XInput in;
    in.window = ev.xany.window;
    switch (ev.type) {
    case KeyPress:
    case KeyRelease: {
        // The lookup takes a pointer to a modifiable event, and ev is const.
        XKeyEvent k = ev.xkey;
        char text[8] = {};
        KeySym sym = NoSymbol;
        // Without a lookup the symbol stays NoSymbol and n is 0, so the event yields nothing.
        int n = lookup ? lookup(&k, text, static_cast<int>(sizeof text - 1), &sym) : 0;
        int vk = virtual_key(sym);
        in.time = static_cast<std::uint32_t>(k.time);
        if (ev.type == KeyRelease) {
            if (vk) {
                in.key = key_event(kUiKeyUp, vk, k.state);
                out.push_back(in);
            }
            return out;
        }
        // The key goes out before its character. A plain a gives key down 65 and then character
        // 97; with Ctrl held only the key down follows.
        if (vk) {
            in.key = key_event(kUiKeyDown, vk, k.state);
            out.push_back(in);
        }
        // The character a key makes, as the command line takes it: one Latin-1 character, not
        // while Ctrl or Alt is held (those keys are shortcuts).
        if (n == 1 && !(k.state & (ControlMask | Mod1Mask))) {
            unsigned char c = static_cast<unsigned char>(text[0]);
            if (c >= 32 || c == kKeyEnter || c == kKeyEscape || c == kKeyBack || c == kKeyTab) {
                in.key = key_event(kUiChar, c, k.state & ShiftMask);
                in.key.ctrl = in.key.alt = false;
                out.push_back(in);
            }
        }
        return out;
    }
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = ev.xbutton;
        in.at = Point{b.x, b.y};
        in.time = static_cast<std::uint32_t>(b.time);
        int button = static_cast<int>(b.button);
        // X reports the wheel as buttons 4 (up) and 5 (down).
        if (button == 4 || button == 5) {
            // Each notch is a press (and a release, which says nothing more).
            if (ev.type == ButtonPress) {
                in.kind = XInput::kWheel;
                in.wheel = button == 4 ? 1 : -1;
                in.keys = mouse_keys(b.state);
                out.push_back(in);
            }
            return out;
        }
        // Further buttons, such as those for sideways scrolling, have no message here.
        if (button < 1 || button > 3)
            return out;
        in.kind = XInput::kButton;
        in.button = button;
        in.down = ev.type == ButtonPress;
        // X gives the state before the event; the messages carry the state after it.
        in.keys = in.down ? mouse_keys(b.state) | button_flag(button) : mouse_keys(b.state) & ~button_flag(button);
        out.push_back(in);
        return out;
    }
    case MotionNotify:
        in.kind = XInput::kMotion;
        in.at = Point{ev.xmotion.x, ev.xmotion.y};
        in.keys = mouse_keys(ev.xmotion.state);
        in.time = static_cast<std::uint32_t>(ev.xmotion.time);
        out.push_back(in);
        return out;
    case ConfigureNotify:
        in.kind = XInput::kSize;
        in.window = ev.xconfigure.window;
        in.at = Point{ev.xconfigure.x, ev.xconfigure.y};
        in.width = ev.xconfigure.width;
        in.height = ev.xconfigure.height;
        out.push_back(in);
        return out;
    case FocusIn:
    case FocusOut:
        // Focus moving inside the window, or passing through grabs, changes no activation.
        if (ev.xfocus.mode != NotifyNormal && ev.xfocus.mode != NotifyWhileGrabbed)
            return out;
        if (ev.xfocus.detail == NotifyInferior || ev.xfocus.detail == NotifyPointer)
            return out;
        in.kind = XInput::kActivate;
        in.down = ev.type == FocusIn;
        out.push_back(in);
        return out;
    case ClientMessage:
        // Other protocols share this message type, so the first data word must also name the
        // delete request. An atom of 0 matches nothing.
        if (atoms.protocols && ev.xclient.message_type == atoms.protocols && ev.xclient.format == 32 &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atoms.delete_window) {
            in.kind = XInput::kClose;
            out.push_back(in);
        }
        return out;
    case Expose:
        // count tells how many Expose events of the same run still follow. The picture is always
        // put whole, so one record at the end of the run is enough.
        if (ev.xexpose.count == 0) {
            in.kind = XInput::kExpose;
            out.push_back(in);
        }
        return out;
    default:
        return out;
    }
}

// Delivers one record to top. A default Routed comes back when a hook took the input, the window
// is gone or there was nothing to do.
Routed apply_input(const XInput& in, Win top, ClickState& clicks)
{
    Routed r;
    switch (in.kind) {
    case XInput::kKey:
        // The hook has the first say and can swallow the key; next come the system keys of the MDI
        // windows, and only what is left is queued for the program to read.
        if (presenter_hooks.key && presenter_hooks.key(in.key))
            return r;
        if (mdi_system_key(in.key)) {
            r.message = kWmKeyDown;
            r.wparam = in.key.code;
            return r;
        }
        ui_push_event(in.key);
        return r;
    case XInput::kButton:
        if (!is_window(top))
            return r;
        return route_button(clicks, top, in.at, in.button, in.down, in.keys, in.time);
    case XInput::kWheel:
        if (!is_window(top))
            return r;
        // The hook gets the position in screen coordinates, while route_wheel() takes it relative
        // to the client area of top.
        if (presenter_hooks.wheel && presenter_hooks.wheel(top, client_to_screen(top, in.at), in.wheel, in.keys))
            return r;
        return route_wheel(top, in.at, in.wheel);
    case XInput::kMotion:
        if (!is_window(top))
            return r;
        return route_motion(top, in.at, in.keys);
    case XInput::kSize: {
        if (!is_window(top) || in.width <= 0 || in.height <= 0)
            return r;
        Rect cl = client_rect(top);
        // The server also reports sizes that the program asked for itself. The model already has
        // those, and stopping here keeps the two sides from answering each other.
        if (cl.width() == in.width && cl.height() == in.height)
            return r;
        // X reports the client size, but set_window_pos() takes the outer one, so the frame is
        // added first. If the frame took 8 across and 27 down, 640 by 480 would become 648 by 507.
        Rect outer = frame_from_client(style_of(top), ex_style_of(top), Rect{0, 0, in.width, in.height});
        r.window = top;
        r.message = kWmSize;
        r.lparam = make_size(in.width, in.height);
        set_window_pos(top, 0, 0, outer.width(), outer.height(), kSwpNoMove | kSwpNoZOrder);
        return r;
    }
    case XInput::kActivate:
        if (!is_window(top))
            return r;
        r.window = top;
        r.message = kWmActivate;
        r.wparam = in.down ? 1 : 0;
        // Activation goes through set_active_window() so that the model's active window changes
        // too. Losing the focus, or gaining it when already active, only sends the message.
        if (in.down && active_window() != top)
            set_active_window(top);
        else
            send_message(top, kWmActivate, r.wparam, 0);
        return r;
    case XInput::kClose:
        if (!is_window(top))
            return r;
        r.window = top;
        r.message = kWmClose;
        // Only asks. Whether the window goes is up to its message handler, so callers must check
        // that it still exists.
        send_message(top, kWmClose);
        return r;
    // Nothing to do in the model: an exposed window needs only its last picture again, which the
    // presenter sees to.
    case XInput::kExpose:
        return r;
    }
    return r;
}

// Gives one line of text per input. Keys are described from the record itself, for instance
// "keydown 65 ctrl"; the others from the message that apply_input() reported, together with the
// position from the record.
std::string describe_input(const XInput& in, const Routed& r)
{
    char buf[160];
    switch (in.kind) {
    case XInput::kKey: {
        const char* kind = in.key.kind == kUiKeyDown ? "keydown" : in.key.kind == kUiKeyUp ? "keyup" : "char";
        std::snprintf(buf, sizeof buf, "%s %d%s%s%s", kind, in.key.code, in.key.shift ? " shift" : "", in.key.ctrl ? " ctrl" : "",
                      in.key.alt ? " alt" : "");
        return buf;
    }
    case XInput::kExpose:
        return "expose";
    default:
        std::snprintf(buf, sizeof buf, "message %u window %d wparam %ld lparam %ld at %d %d", r.message, r.window,
                      static_cast<long>(r.wparam), static_cast<long>(r.lparam), in.at.x, in.at.y);
        return buf;
    }
}

}  // namespace pf::x11
