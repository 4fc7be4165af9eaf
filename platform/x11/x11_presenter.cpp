/*
 * Keeps one X window per shown top-level of the window model and carries input the other way.
 * present() brings the X windows and the pointer grab into line with the model, then composes each
 * client picture and sends those that changed or that the server lost. take_input() drains the
 * connection through handle_event(), which has each event translated and applied to the model, and
 * it runs due timers when no event comes. Both directions share the list of shown windows and the
 * connection, whose null value means "not running". start_x11_presenter() has to succeed first,
 * since it sets up the visual, atoms and graphics context that the rest uses.
 */
#include "platform/x11/x11_presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

#include "platform/env.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/selection_text.h"
#include "platform/window_model.h"
#include "platform/x11/x11_translate.h"

namespace pf::x11 {

void (*display_lost)() = nullptr;

namespace {

// Ties a model window to its X window and remembers what the server was last told, so that
// present() sends only differences. The mapped flag follows the server: MapNotify sets it, not the
// map request, so nothing is drawn before the window is really there.
struct Shown {
    Win win = 0;
    Window xid = 0;
    Raster picture;          // what was last put into the window
    bool mapped = false;
    bool exposed = true;     // the server lost what was put: put it again
    bool written = false;    // the present folder holds the picture
    int width = 0, height = 0;
    std::string title;
};

Display* dpy = nullptr;
Visual* visual = nullptr;
Window root = 0, selection_window = 0;
GC gc = nullptr;
CloseAtoms close_atoms;
Atom a_clipboard = 0, a_targets = 0, a_utf8 = 0, a_text = 0, a_incr = 0, a_transfer = 0;
// Growing or erasing moves the elements, so a Shown pointer or reference must not be kept across
// sync_windows() or a call that may lead to it.
std::vector<Shown> shown;
ClickState clicks;
// Server time of the last key or button event. Selection requests carry it, because the server
// compares such times to decide which claim on a selection is the newer.
Time last_time = CurrentTime;
bool owns_selection = false;
// Set once the first main frame has been given the keyboard; later map events then leave the focus
// where it is.
bool focus_given = false;
// The model window whose capture the present grab stands for, which may be a child; the grab
// itself is on the X window of its top-level. 0 means no grab.
Win grabbed = 0;
// Empty means that present() writes no files.
std::string present_dir;
Presenter x11;

Shown* find_shown(Window xid)
{
    for (Shown& s : shown)
        if (s.xid == xid)
            return &s;
    return nullptr;
}

Shown* find_shown_win(Win w)
{
    for (Shown& s : shown)
        if (s.win == w)
            return &s;
    return nullptr;
}

// Climbs the parent chain to the window that has none. Only top-levels have an X window, so a
// child has to go through here before find_shown_win(). 0 stays 0.
Win top_of(Win w)
{
    while (w && parent_of(w))
        w = parent_of(w);
    return w;
}

// Sends the whole raster to the window's top left corner. The XImage is only a header around the
// raster's own pixels, with 4 bytes a pixel and no row padding: a raster 100 wide has rows of 400
// bytes.
void put_picture(Window xid, const Raster& r)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    // The raster's 0xRRGGBB words are a 32-bit ZPixmap in the host's byte order; Xlib converts
    // for a server of the other order.
    XImage* img = XCreateImage(dpy, visual, 24, ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<Colour*>(r.pixels.data())),
                               static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), 32, r.width * 4);
    if (!img)
        return;
    // The lowest-addressed byte of the integer 1 is 1 on a little-endian host and 0 on a
    // big-endian one, which gives the order the pixel words really have in memory.
    const std::uint32_t probe = 1;
    img->byte_order = *reinterpret_cast<const unsigned char*>(&probe) ? LSBFirst : MSBFirst;
    XPutImage(dpy, xid, gc, img, 0, 0, 0, 0, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    // XDestroyImage frees the data pointer too, and these pixels belong to the raster, so the
    // pointer is taken out first.
    img->data = nullptr;
    XDestroyImage(img);
}

// Pop-ups without a caption (menus, drop-downs, tips, the splash) are placed by us, not the
// window manager.
bool override_redirect(Win w) { return (style_of(w) & kWsPopup) && !(style_of(w) & kWsCaption); }

void show_cursor(Window xid);

// Creates the X window for a model top-level, asks for it to be mapped and appends it to the list.
// The reference returned holds only until the list changes again.
Shown& make_shown(Win w)
{
    Rect cl = client_rect(w);
    Point at = client_to_screen(w, Point{0, 0});
    XSetWindowAttributes a{};
    a.background_pixel = 0;
    // On a resize the server keeps the old pixels at the top left instead of dropping them, so the
    // window does not go blank before the next picture arrives.
    a.bit_gravity = NorthWestGravity;
    a.override_redirect = override_redirect(w) ? True : False;
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask |
                   StructureNotifyMask | FocusChangeMask;
    Shown s;
    s.win = w;
    // X refuses a window with a zero side, while the model's client area may be empty.
    s.width = std::max(1, cl.width());
    s.height = std::max(1, cl.height());
    s.xid = XCreateWindow(dpy, root, at.x, at.y, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 0, 24,
                          InputOutput, visual, CWBackPixel | CWBitGravity | CWOverrideRedirect | CWEventMask, &a);
    // Asks the window manager to send a message when the user closes the window. Without it the
    // manager may cut the whole connection; with it translate_event() yields a close input and the
    // model decides.
    XSetWMProtocols(dpy, s.xid, &close_atoms.delete_window, 1);
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        // Position and size are marked as the user's choice, which makes window managers likely to
        // keep them instead of placing the window themselves.
        hints->flags = USPosition | USSize;
        hints->x = at.x;
        hints->y = at.y;
        hints->width = s.width;
        hints->height = s.height;
        XSetWMNormalHints(dpy, s.xid, hints);
        XFree(hints);
    }
    XClassHint* cls = XAllocClassHint();
    if (cls) {
        char name[] = "vornapp", klass[] = "Vornapp";
        cls->res_name = name;
        cls->res_class = klass;
        XSetClassHint(dpy, s.xid, cls);
        XFree(cls);
    }
    // The owner may be a child window, so the hint goes to the X window of its top-level. If that
    // has none yet, no hint is set.
    if (Win owner = owner_of(w))
        if (Shown* o = find_shown_win(top_of(owner)))
            XSetTransientForHint(dpy, s.xid, o->xid);
    // cursor_changed() reaches only windows already listed, so a new one takes the current shape
    // here.
    show_cursor(s.xid);
    XMapRaised(dpy, s.xid);
    shown.push_back(std::move(s));
    return shown.back();
}

// The X windows follow the model's shown top-levels: made, shown, sized and titled, hidden when
// the model hides them and destroyed with them.
void sync_windows()
{
    // New windows are made in two passes, those without an owner first, so that a main frame's X
    // window exists when its dialogs look it up for the transient hint.
    std::vector<Win> tops = top_level_windows();
    for (int pass = 0; pass < 2; ++pass)
        for (Win w : tops) {
            bool owned = owner_of(w) != 0;
            if (owned != (pass == 1) || !is_visible(w) || find_shown_win(w))
                continue;
            make_shown(w);
        }
    // The loop steps by hand: erase() already returns the next element, and stepping again would
    // skip one.
    for (auto it = shown.begin(); it != shown.end();) {
        if (!is_window(it->win)) {
            XDestroyWindow(dpy, it->xid);
            it = shown.erase(it);
            continue;
        }
        // A minimized window is unmapped like a hidden one but keeps its X window and its entry.
        bool visible = is_visible(it->win) && !is_minimized(it->win);
        // The flag is cleared at once, not when UnmapNotify arrives, so that present() does not
        // draw into or dump a window that is on its way out.
        if (!visible && it->mapped) {
            XUnmapWindow(dpy, it->xid);
            it->mapped = false;
        } else if (visible && !it->mapped) {
            XMapRaised(dpy, it->xid);
        }
        Rect cl = client_rect(it->win);
        // The comparison is with the size last asked for or last reported by the server. A resize
        // by the user, already taken into both the entry and the model by handle_event(),
        // therefore causes no request back.
        if (visible && cl.width() > 0 && cl.height() > 0 && (cl.width() != it->width || cl.height() != it->height)) {
            it->width = cl.width();
            it->height = cl.height();
            XResizeWindow(dpy, it->xid, static_cast<unsigned>(it->width), static_cast<unsigned>(it->height));
        }
        std::string title = window_text(it->win);
        if (title != it->title) {
            it->title = title;
            XStoreName(dpy, it->xid, title.c_str());
        }
        ++it;
    }
}

// The model's capture is a pointer grab on the X window of its top-level.
void sync_grab()
{
    // A capture held by a window that no longer exists counts as none, which releases the grab
    // below.
    Win cap = get_capture();
    if (cap && !is_window(cap))
        cap = 0;
    if (cap == grabbed)
        return;
    if (grabbed)
        XUngrabPointer(dpy, CurrentTime);
    // Cleared before the lookup: if the capturing window's top-level has no X window yet, it stays
    // 0 and the next present() tries again.
    grabbed = 0;
    if (Shown* s = cap ? find_shown_win(top_of(cap)) : nullptr) {
        // With owner_events False the pointer events are reported relative to the grabbing window
        // even when the pointer is outside it, so a drag beyond the edge still reaches the model.
        XGrabPointer(dpy, s->xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                     None, None, CurrentTime);
        grabbed = cap;
    }
}

std::string hex_id(Window xid)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(xid));
    return buf;
}

// Yields -1 when no hook is installed to number the windows.
int entry_number(Win w) { return presenter_hooks.entry_of ? presenter_hooks.entry_of(w) : -1; }

// A window text on one line of the dump.
std::string one_line(const std::string& text)
{
    // A line feed becomes a backslash and an n, and a carriage return is dropped, so a CR LF pair
    // in a text comes out as one visible \n and the dump keeps one line per window.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    return out;
}

// Writes the visible descendants of w, each parent before its children. A hidden window is left
// out together with everything below it.
void dump_tree(std::string& out, const std::string& xid, Point shift, Win w)
{
    for (Win k : children_of(w)) {
        if (!is_visible(k))
            continue;
        Rect r = window_rect(k);
        // A child's rectangle is relative to its parent's client area. It is taken to the model's
        // screen coordinates and then moved by shift to where the X window really is.
        Point a = client_to_screen(w, Point{r.left, r.top});
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s %d %s %d %d %d %d %d ", xid.c_str(), entry_number(k), window_class(k).c_str(),
                      control_id(k), a.x + shift.x, a.y + shift.y, a.x + r.width() + shift.x, a.y + r.height() + shift.y);
        out += buf + one_line(window_text(k)) + "\n";
        dump_tree(out, xid, shift, k);
    }
}

// The layout dump: one line per top-level, window, control and menu item, "XID ENTRY CLASS ID
// LEFT TOP RIGHT BOTTOM TEXT", rectangles in root coordinates of where the X windows really are.
void write_layout()
{
    std::string out;
    for (const Shown& s : shown) {
        if (!s.mapped || !is_window(s.win))
            continue;
        int rx = 0, ry = 0;
        Window child = 0;
        // The window manager may have put the window elsewhere than the model believes. If the
        // model has the client origin at 100,50 and the server says 104,74, the shift is 4,24 and
        // is added to every rectangle below this top-level.
        XTranslateCoordinates(dpy, s.xid, root, 0, 0, &rx, &ry, &child);
        Point origin = client_to_screen(s.win, Point{0, 0});
        Point shift{rx - origin.x, ry - origin.y};
        std::string xid = hex_id(s.xid);
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s %d %s %d %d %d %d %d ", xid.c_str(), entry_number(s.win),
                      window_class(s.win).c_str(), control_id(s.win), rx, ry, rx + s.width, ry + s.height);
        out += buf + one_line(window_text(s.win)) + "\n";
        dump_tree(out, xid, shift, s.win);
        if (presenter_hooks.layout_items)
            for (const PresenterHooks::Item& it : presenter_hooks.layout_items(s.win)) {
                std::snprintf(buf, sizeof buf, "%s -1 menu 0 %d %d %d %d ", xid.c_str(), it.rect.left + shift.x,
                              it.rect.top + shift.y, it.rect.right + shift.x, it.rect.bottom + shift.y);
                out += buf + it.what + "\n";
            }
    }
    // Written under another name and then renamed over the old file, so that a reader finds either
    // the old layout or the new one, not half of one.
    std::string tmp = present_dir + "/layout.txt.new";
    if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), (present_dir + "/layout.txt").c_str());
    }
}

// One pass from model to screen. The hook runs before the model is read, so what it changes is
// shown in the same pass; windows are made and sized before pictures are composed, since a new
// window needs its entry first.
void present()
{
    if (!dpy)
        return;
    if (presenter_hooks.before_present)
        presenter_hooks.before_present();
    sync_windows();
    sync_grab();
    for (Shown& s : shown) {
        if (!is_window(s.win) || !is_visible(s.win))
            continue;
        Raster r;
        compose_client(r, s.win);
        // Comparing sizes first also spares comparing the pixels when they differ.
        bool changed = r.width != s.picture.width || r.height != s.picture.height || r.pixels != s.picture.pixels;
        if (changed || s.exposed) {
            if (s.mapped)
                put_picture(s.xid, r);
            // A picture made while the window is unmapped was not sent, so the flag stays set and
            // the picture goes out on the first pass after MapNotify.
            s.exposed = !s.mapped;
        }
        if (changed) {
            s.picture = std::move(r);
            s.written = false;
        }
    }
    // Waits until the server has worked through the requests, so the files written below do not
    // run ahead of what the windows hold.
    XSync(dpy, False);
    if (!present_dir.empty()) {
        for (Shown& s : shown)
            if (s.mapped && !s.written) {
                std::string tmp = present_dir + "/" + hex_id(s.xid) + ".new.png";
                if (save_png(s.picture, tmp))
                    std::rename(tmp.c_str(), (present_dir + "/" + hex_id(s.xid) + ".png").c_str());
                s.written = true;
            }
        write_layout();
    }
}

// ---- Cursors ----

// Our own 16 x 16 pictures (XBM bit order, one bit a pixel, low bit leftmost): a magnifier for
// zooming and a closed hand for holding; the mask is the picture grown by a pixel.
const unsigned short zoom_bits[16] = {0x01E0, 0x0618, 0x0804, 0x1002, 0x1002, 0x2001, 0x2001, 0x2001,
                                      0x2001, 0x1002, 0x1002, 0x0804, 0x0E18, 0x1DE0, 0x3800, 0x7000};
const unsigned short hold_bits[16] = {0x0000, 0x0000, 0x0000, 0x0DB0, 0x1248, 0x1248, 0x1A4C, 0x1002,
                                      0x1002, 0x0802, 0x0802, 0x0404, 0x0404, 0x0208, 0x03F8, 0x0000};
// Cursors already made, indexed by shape; 0 marks one not made yet. stop_x11_presenter() frees
// them and puts the zeros back, because cursor ids belong to one connection.
Cursor cursors[kCursorHold + 1] = {};

// Builds a black cursor with a white rim. A mask bit is set where the picture has a bit in the
// same place or in one of the eight around it: a lone 0x0020 in row 7 gives 0x0070 in rows 6 to 8.
// Where the mask is set but the picture is not, the white background colour shows, which keeps the
// shape visible on dark ground.
Cursor bitmap_cursor(const unsigned short* rows, int hot_x, int hot_y)
{
    unsigned char pic[32], mask[32];
    for (int y = 0; y < 16; ++y) {
        unsigned grown = 0;
        for (int dy = -1; dy <= 1; ++dy)
            if (y + dy >= 0 && y + dy < 16)
                grown |= rows[y + dy] | (rows[y + dy] << 1) | (rows[y + dy] >> 1);
        // Each row is split low byte first, the order XCreateBitmapFromData expects: columns 0 to
        // 7, then 8 to 15.
        pic[2 * y] = static_cast<unsigned char>(rows[y] & 0xFF);
        pic[2 * y + 1] = static_cast<unsigned char>(rows[y] >> 8);
        mask[2 * y] = static_cast<unsigned char>(grown & 0xFF);
        mask[2 * y + 1] = static_cast<unsigned char>((grown >> 8) & 0xFF);
    }
    Pixmap p = XCreateBitmapFromData(dpy, root, reinterpret_cast<const char*>(pic), 16, 16);
    Pixmap m = XCreateBitmapFromData(dpy, root, reinterpret_cast<const char*>(mask), 16, 16);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    Cursor c = XCreatePixmapCursor(dpy, p, m, &black, &white, static_cast<unsigned>(hot_x), static_cast<unsigned>(hot_y));
    // The server lets the pixmaps go once the cursor no longer needs them, so they can be freed
    // right after it is made.
    XFreePixmap(dpy, p);
    XFreePixmap(dpy, m);
    return c;
}

// Makes each cursor on first use. The shape is used directly as an index and must lie between 0
// and kCursorHold.
Cursor cursor_for(int shape)
{
    if (!cursors[shape]) {
        switch (shape) {
        case kCursorWait: cursors[shape] = XCreateFontCursor(dpy, XC_watch); break;
        case kCursorCross: cursors[shape] = XCreateFontCursor(dpy, XC_crosshair); break;
        case kCursorZoom: cursors[shape] = bitmap_cursor(zoom_bits, 6, 6); break;
        case kCursorHold: cursors[shape] = bitmap_cursor(hold_bits, 8, 8); break;
        default: cursors[shape] = XCreateFontCursor(dpy, XC_left_ptr); break;
        }
    }
    return cursors[shape];
}

void show_cursor(Window xid) { XDefineCursor(dpy, xid, cursor_for(cursor_shape())); }

void cursor_changed()
{
    if (!dpy)
        return;
    for (const Shown& s : shown)
        show_cursor(s.xid);
    // Sent at once because a busy command may not reach present(), and its wait cursor would
    // otherwise sit in the output buffer.
    XFlush(dpy);
}

// ---- Selections ----

// The most one property change may carry: the server's request limit less room for the
// request's own fields, and never more than 16 MB.
std::size_t transfer_limit()
{
    // Yields 0 when the server lacks the extension for big requests; the ordinary limit applies
    // then. Both are counted in 4-byte units: 65535 units give 262140 bytes, less 1024 leaves
    // 261116.
    long words = XExtendedMaxRequestSize(dpy);
    if (words <= 0)
        words = XMaxRequestSize(dpy);
    long bytes = words * 4 - 1024;
    return bytes <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(bytes), std::size_t{16} << 20);
}

// Gathers every format the clipboard can deliver. Plain text is looked up only when there is none.
SelectionOffer own_offer()
{
    SelectionOffer offer;
    for (const std::string& f : clipboard_formats()) {
        std::string bytes;
        if (clipboard_data(f, &bytes))
            offer.formats.emplace_back(f, std::move(bytes));
    }
    if (offer.formats.empty()) {
        // Our own clipboard, not a foreign one: read it under no presenter.
        const Presenter* saved = active_presenter();
        set_presenter(nullptr);
        offer.text = clipboard_text();
        set_presenter(saved);
    }
    return offer;
}

// A request from another program: only for the selections we own, for a target it names by an
// atom the server knows; what we do not hold, or that is larger than one transfer, is refused.
void answer_selection_request(const XSelectionRequestEvent& q)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = dpy;
    reply.requestor = q.requestor;
    reply.selection = q.selection;
    reply.target = q.target;
    reply.time = q.time;
    // A reply without a property means refusal, so this holds unless a branch below stores
    // something. The reply is sent in either case, since the requestor is waiting for it.
    reply.property = None;
    // Older clients may leave the property out; by convention the target's atom then names it.
    Atom property = q.property != None ? q.property : q.target;
    char* name = owns_selection && q.owner == selection_window && (q.selection == a_clipboard || q.selection == XA_PRIMARY) &&
                         q.target != None
                     ? XGetAtomName(dpy, q.target)
                     : nullptr;
    if (name) {
        SelectionAnswer a = answer_selection(name, own_offer(), transfer_limit());
        if (a.refused) {
            event_log("selection", std::string("refused ") + one_line(name).substr(0, 80) + ": " + a.why);
        } else if (!a.targets.empty()) {
            std::vector<Atom> list;
            for (const std::string& t : a.targets)
                list.push_back(XInternAtom(dpy, t.c_str(), False));
            XChangeProperty(dpy, q.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
            reply.property = property;
        } else {
            Atom type = a.type == "STRING" ? XA_STRING : XInternAtom(dpy, a.type.c_str(), False);
            XChangeProperty(dpy, q.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(a.bytes.data()), static_cast<int>(a.bytes.size()));
            reply.property = property;
        }
        XFree(name);
    }
    XEvent e;
    e.xselection = reply;
    XSendEvent(dpy, q.requestor, False, NoEventMask, &e);
    XFlush(dpy);
}

// Claims both selections after the program has filled its clipboard. A claim has no reply of its
// own and the server ignores one with an outdated time, so the owner is asked for afterwards and
// the flag follows CLIPBOARD alone.
void clipboard_placed()
{
    if (!dpy || !selection_window)
        return;
    XSetSelectionOwner(dpy, a_clipboard, selection_window, last_time);
    XSetSelectionOwner(dpy, XA_PRIMARY, selection_window, last_time);
    owns_selection = XGetSelectionOwner(dpy, a_clipboard) == selection_window;
    XFlush(dpy);
}

Bool is_selection_notify(Display*, XEvent* e, XPointer) { return e->type == SelectionNotify ? True : False; }

// Asks the owner of CLIPBOARD for target and waits up to a second for the answer.
bool convert_clipboard(Atom target, std::string& bytes)
{
    // Removes what an earlier transfer may have left, so that old bytes are not read as the new
    // answer.
    XDeleteProperty(dpy, selection_window, a_transfer);
    XConvertSelection(dpy, a_clipboard, target, a_transfer, selection_window, last_time);
    XFlush(dpy);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    XEvent e;
    // Takes only the SelectionNotify out of the queue. Keys, clicks and the rest stay there in
    // order for take_input().
    while (!XCheckIfEvent(dpy, &e, is_selection_notify, nullptr)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
        // Reads what poll() announced into Xlib's queue, where the next check can find it.
        XPending(dpy);
    }
    if (e.xselection.property == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Up to 16 MB in one read; larger (incremental) transfers are not taken.
    if (XGetWindowProperty(dpy, selection_window, a_transfer, 0, 4L << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
        return false;
    // Only whole transfers in 8-bit units are accepted; bytes is left as it was otherwise.
    bool ok = type != a_incr && format == 8 && data;
    if (ok)
        bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return ok;
}

// True means text holds the answer, which is empty when nobody owns CLIPBOARD. False means that we
// own it, or that its owner gave no usable text. Each of the two conversions may wait a second, so
// a silent owner can hold the caller for about two.
bool foreign_clipboard_text(std::string& text)
{
    if (!dpy || owns_selection)
        return false;
    if (XGetSelectionOwner(dpy, a_clipboard) == None) {
        text.clear();
        return true;
    }
    std::string bytes;
    bool utf8 = convert_clipboard(a_utf8, bytes);
    if (!utf8 && !convert_clipboard(XA_STRING, bytes))
        return false;
    SelectionText got = selection_to_latin1(bytes, utf8, kEditorPasteLimit);
    // The bell tells the user that the pasted text was shortened to the limit.
    if (got.cut)
        XBell(dpy, 0);
    text = std::move(got.text);
    return true;
}

// ---- Input ----

int lookup_key(XKeyEvent* e, char* buffer, int size, KeySym* sym)
{
    return XLookupString(e, buffer, size, sym, nullptr);
}

void handle_event(XEvent& e)
{
    // Selection events are addressed to selection_window, which is not in the list, so they must
    // be dealt with before the lookup below, which drops events of unlisted windows.
    switch (e.type) {
    case SelectionRequest:
        answer_selection_request(e.xselectionrequest);
        return;
    case SelectionClear:
        if (e.xselectionclear.selection == a_clipboard)
            owns_selection = false;
        return;
    default:
        break;
    }
    Shown* s = find_shown(e.xany.window);
    // Events for windows already destroyed (in the model or on the server) are ignored.
    if (!s || !is_window(s->win))
        return;
    if (e.type == MapNotify) {
        s->mapped = true;
        s->exposed = true;
        // Without a window manager nobody gives the keyboard to the main frame.
        if (!focus_given && !owner_of(s->win) && !override_redirect(s->win)) {
            // Done on MapNotify because the server rejects giving the focus to a window that is
            // not viewable.
            XSetInputFocus(dpy, s->xid, RevertToParent, CurrentTime);
            focus_given = true;
        }
        return;
    }
    if (e.type == UnmapNotify) {
        s->mapped = false;
        return;
    }
    if (e.type == KeyPress || e.type == KeyRelease)
        last_time = e.xkey.time;
    else if (e.type == ButtonPress || e.type == ButtonRelease)
        last_time = e.xbutton.time;
    if (e.type == MotionNotify && XPending(dpy)) {
        // Only the last of a run of moves matters.
        XEvent next;
        // The next event is only looked at, not removed. A move is dropped just when another for
        // the same window follows directly, so a click between two moves keeps its place and
        // position.
        XPeekEvent(dpy, &next);
        if (next.type == MotionNotify && next.xany.window == e.xany.window)
            return;
    }
    // Kept apart from the entry, which is looked up again on every turn of the loop.
    Win top = s->win;
    for (const XInput& in : translate_event(e, close_atoms, lookup_key)) {
        // What an input before did may have destroyed the window.
        s = find_shown(e.xany.window);
        if (!s || !is_window(top))
            return;
        if (in.kind == XInput::kExpose) {
            s->exposed = true;
            continue;
        }
        if (in.kind == XInput::kSize) {
            // Recorded before the model is resized, so that sync_windows() finds the two sizes
            // equal and does not ask the server for the same size again.
            s->width = in.width;
            s->height = in.height;
        }
        Routed r = apply_input(in, top, clicks);
        if (in.kind != XInput::kMotion)
            event_log("input", describe_input(in, r));
    }
}

// 0 takes the waiting keys and returns, a positive value limits the wait in milliseconds, and a
// negative one waits for as long as no event or timer comes.
void take_input(int wait_ms)
{
    if (!dpy)
        return;
    if (wait_ms == 0) {
        // A look while a command runs (for Escape) takes only the keys; clicks, sizes and the
        // rest wait for the next idle pass, so that nothing starts inside the running command.
        XEvent e;
        while (XCheckMaskEvent(dpy, KeyPressMask | KeyReleaseMask, &e))
            handle_event(e);
        return;
    }
    for (;;) {
        bool handled = false;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            handle_event(e);
            handled = true;
        }
        // Returns after one batch so that the caller can present what the input changed before
        // waiting again.
        if (handled)
            return;
        int t = ms_until_next_timer();
        if (t == 0) {
            run_due_timers();
            return;
        }
        // A negative t means that no timer is set. With a timer due in 40 ms and a limit of 100
        // the wait is 40; without a timer it is 100; with neither, poll() gets a negative timeout
        // and waits for the connection alone.
        int timeout = wait_ms < 0 ? t : t < 0 ? wait_ms : std::min(t, wait_ms);
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        int n = ::poll(&p, 1, timeout);
        if (n == 0) {
            run_due_timers();
            return;
        }
        // An interrupted wait goes round again with a freshly computed timeout.
        if (n < 0 && errno != EINTR)
            return;
    }
}

void beep()
{
    if (dpy) {
        XBell(dpy, 0);
        XFlush(dpy);
    }
}

int on_io_error(Display*)
{
    // The connection is gone: nothing more can be shown or asked, so what must be kept is saved
    // and the program ends here (Xlib would end it on return).
    dpy = nullptr;
    // With the connection pointer cleared and the presenter removed, whatever the saving code
    // calls finds no display to talk to; a request on the dead connection would fail again.
    set_presenter(nullptr);
    if (display_lost)
        display_lost();
    // _Exit runs no exit handlers or destructors and need not flush open streams, so that is done
    // here.
    std::fflush(nullptr);
    std::_Exit(3);
}

int on_error(Display*, XErrorEvent* e)
{
    // A request on a window the server has already destroyed is no reason to stop.
    char text[128] = "";
    if (dpy)
        XGetErrorText(dpy, e->error_code, text, sizeof text);
    event_log("x-error", text);
    return 0;
}

}  // namespace

// Every failure leaves dpy null and the reason in why, so the caller can go on without a display.
bool start_x11_presenter(std::string& why)
{
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        why = "it cannot be opened";
        return false;
    }
    int screen = DefaultScreen(dpy);
    XVisualInfo vi{};
    // The masks must match exactly, because put_picture() sends 0xRRGGBB words without converting
    // them.
    if (!XMatchVisualInfo(dpy, screen, 24, TrueColor, &vi) || vi.red_mask != 0xFF0000 || vi.green_mask != 0xFF00 ||
        vi.blue_mask != 0xFF) {
        XCloseDisplay(dpy);
        dpy = nullptr;
        why = "it has no 24-bit true-colour visual";
        return false;
    }
    // A write to a server that has gone must reach the I/O error handler, not end the program.
    ignore_broken_pipe();
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_error);
    visual = vi.visual;
    root = RootWindow(dpy, screen);
    close_atoms.protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    close_atoms.delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    a_clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    a_targets = XInternAtom(dpy, "TARGETS", False);
    a_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    a_text = XInternAtom(dpy, "TEXT", False);
    a_incr = XInternAtom(dpy, "INCR", False);
    a_transfer = XInternAtom(dpy, "VORN_SELECTION", False);
    selection_window = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    // A window of the visual's depth gives the GC that every top-level can use.
    XSetWindowAttributes a{};
    Window probe = XCreateWindow(dpy, root, 0, 0, 1, 1, 0, 24, InputOutput, visual, 0, &a);
    // A graphics context works for drawables of the same depth and root, and it outlives the
    // window it was made with.
    gc = XCreateGC(dpy, probe, 0, nullptr);
    XDestroyWindow(dpy, probe);
    if (auto dir = get_env("VORN_PRESENT_DIR"); dir && !dir->empty()) {
        present_dir = *dir;
        make_directories(present_dir);
    }
    x11 = Presenter{};
    x11.name = "x11";
    x11.take_input = take_input;
    x11.present = present;
    x11.beep = beep;
    x11.clipboard_placed = clipboard_placed;
    x11.foreign_clipboard_text = foreign_clipboard_text;
    x11.cursor_changed = cursor_changed;
    set_presenter(&x11);
    return true;
}

// Does nothing when not running. The presenter is withdrawn first, and only if it is still ours,
// so that the model does not call into windows that are being destroyed.
void stop_x11_presenter()
{
    if (!dpy)
        return;
    if (active_presenter() == &x11)
        set_presenter(nullptr);
    for (Shown& s : shown)
        XDestroyWindow(dpy, s.xid);
    shown.clear();
    for (Cursor& c : cursors)
        if (c) {
            XFreeCursor(dpy, c);
            c = 0;
        }
    if (gc)
        XFreeGC(dpy, gc);
    gc = nullptr;
    XCloseDisplay(dpy);
    dpy = nullptr;
}

bool x11_presenter_running() { return dpy != nullptr; }

// Returns -1 without a display. Its window is not in the list, so its events are ignored.
double bench_put_frame(const Raster& r)
{
    if (!dpy)
        return -1;
    static Window w = 0;
    if (!w) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        w = XCreateWindow(dpy, root, 0, 0, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), 0, 24, InputOutput,
                          visual, CWOverrideRedirect, &a);
        XMapWindow(dpy, w);
        // Creating and mapping the window is finished before the clock starts. The second sync,
        // after the picture, makes the time include the server's work and not just the queuing of
        // the request.
        XSync(dpy, False);
    }
    auto t0 = std::chrono::steady_clock::now();
    put_picture(w, r);
    XSync(dpy, False);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace pf::x11
