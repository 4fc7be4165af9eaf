/*
 * Keeps a headless window system in process memory: windows, classes, messages, timers, MDI
 * children, edit, list and status controls, the clipboard and tool tips. A handle is an index into
 * one table of window records, and almost every function starts by looking its handle up there and
 * does nothing, or returns a neutral value, when the window is gone. Changes of size, focus and
 * activation go out through send_message, which runs the class's procedure at once; posted
 * messages and due timers wait for run_until_idle. Painting is lazy: changes only mark a window
 * invalid, and update_window later clears its raster and sends kWmPaint. Procedures can call back
 * in and create or destroy windows, so records must be looked up again after a message.
 */
#include "platform/window_model.h"
#include "platform/presenter.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/clock.h"
#include "platform/edit_keys.h"
#include "platform/painter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace pf {

namespace {

// What the windows of a class share. The background colour is also what a window's raster is
// filled with before each paint.
struct ClassData {
    WndProc proc = nullptr;
    unsigned style = 0;
    Colour background = 0xFFFFFF;
    std::string icon;
};

// The state of an edit control, with positions as byte offsets into text. Every writer here keeps
// sel_start <= sel_end and the caret equal to one of the two, so code that replaces the selection
// can subtract without checking the order.
struct EditData {
    std::string text;
    int sel_start = 0, sel_end = 0;
    int caret = 0;  // the end of the selection that moves (the other is its anchor)
    int limit = 30000;
    bool modified = false;
    bool redraw = true;
    bool can_undo = false;
    // The whole text as it was before the last undoable replacement, not a difference; undo_start
    // and undo_end are the selection of that moment.
    std::string undo_text;
    int undo_start = 0, undo_end = 0;
    int first_line = 0;  // the line at the top
    int scroll_x = 0;    // pixels the lines are scrolled left
};

// One record serves every kind of window; the class name decides which fields matter. A child's
// rect is relative to its parent's client area, a top-level window's to the screen. A parent also
// holds its children in its own list, while an owner is only a number that ties the lifetimes
// together.
struct WindowData {
    bool alive = false;
    std::string cls;
    std::string text;
    unsigned style = 0, ex_style = 0;
    Win parent = 0, owner = 0;
    int id = 0;
    // normal is the rectangle to return to from the minimised or maximised state. set_rect keeps
    // it equal to rect while the window is restored and leaves it alone otherwise.
    Rect rect, normal;
    int state = kSizeRestored;
    bool visible = false, enabled = true, close_enabled = true;
    std::intptr_t user = 0;
    ScrollState scroll[2];
    Raster raster;
    bool invalid = true;
    std::vector<Win> children;  // bottom to top
    EditData edit;
    std::vector<std::string> items;
    int selection = -1, top = 0;
    bool checked = false;
    bool pressed = false;  // a button held down by the mouse
    // parts and part_texts have the same length, which status_set_parts maintains; status_set_text
    // checks its index against part_texts alone.
    std::vector<int> parts{-1};
    std::vector<std::string> part_texts{""};
    int font = 0;
    bool own_colours = false;
    Colour text_colour = 0, back_colour = 0;
    Raster picture;
};

// A map keeps its entries in place as others are added, so the pointers find_class returns stay
// good until that class is unregistered or the system is reset.
std::map<std::string, ClassData> classes;
// Slot 0 is a dead placeholder, so that handle 0 can mean no window. Slots are not reused after a
// window is destroyed: a stale handle fails its lookup instead of reaching a newer window. The
// table starts over only in reset_window_system.
std::vector<WindowData> windows(1);
std::vector<Win> tops;  // top-level windows, bottom to top
std::deque<Message> queue;
std::map<std::string, unsigned> registered;
struct Timer {
    unsigned period = 0;
    std::uint32_t due = 0;
    TimerProc fn = nullptr;
};
// Keyed by the caller's id, so setting a timer that already runs replaces it.
std::map<unsigned, Timer> timers;
// Each is a handle or 0 for none, and destroy_window clears those that name the window it removes.
Win focus_window = 0, capture_window = 0, active = 0, client_window = 0, active_child = 0;
std::string clipboard;
std::vector<std::pair<std::string, std::string>> clipboard_items;  // data under named formats
bool clipboard_fails = false;
const std::string kEmpty;
// Counts the windows created at a default place; the count modulo 8 picks the step of the cascade.
int cascade = 0;
std::string failing_class;

// Turns a handle into its record, or null for 0, a negative or too large number, or a destroyed
// window. The pointer is good only until the next create_window, which may move the whole table,
// so fetch it again after anything that can run a window procedure.
WindowData* data(Win w) { return w > 0 && w < static_cast<Win>(windows.size()) && windows[w].alive ? &windows[w] : nullptr; }

// A control tells its parent what happened to it: kWmCommand with its id and the code, the
// control in lparam.
void notify_parent(Win w, int code)
{
    if (Win parent = parent_of(w))
        send_message(parent, kWmCommand, make_wparam(control_id(w), code), static_cast<LParam>(w));
}

bool inside_client(Win w, LParam lp)
{
    // The coordinates are two signed 16-bit halves. The sign matters because a captured mouse can
    // be left of or above the control: a low half of 0xFFFF is x = -1, not 65535, and so counts as
    // outside. The right and bottom edges are outside too.
    const int x = static_cast<std::int16_t>(lp & 0xFFFF), y = static_cast<std::int16_t>((lp >> 16) & 0xFFFF);
    const Rect c = client_rect(w);
    return x >= 0 && y >= 0 && x < c.right && y < c.bottom;
}

// The mouse on the controls. A button (push, radio, or one its owner draws: that one's parent gets
// kWmDrawItem with kDrawSelect as it is pressed and released) is pressed while the left button
// is held on it (the mouse captured) and tells its parent it was clicked when the button is
// released over it; a list box chooses the line under a press and tells its parent the choice
// changed (a double click: that it was double-clicked); a one-line field or a choice box takes
// the keyboard and says so. Disabled controls take no clicks.
std::intptr_t control_mouse(Win w, unsigned id, LParam lp)
{
    WindowData* d = data(w);
    if (!d || !d->enabled)
        return 0;
    const std::string& cls = d->cls;
    const int y = static_cast<std::int16_t>((lp >> 16) & 0xFFFF);
    if (cls == "Button" && !(d->style & kBsGroupBox)) {
        // A button the program draws itself (no kind of the layer's) is told to show itself
        // pressed and released, as an owner-drawn button's parent is.
        const bool owner_drawn = !(d->style & (kBsPushButton | kBsRadioButton));
        // The item lives on this stack frame and its address travels in lparam, which works
        // because send_message returns only after the parent has handled it. The parent must not
        // keep the pointer.
        auto draw_select = [w, owner_drawn](bool selected) {
            if (!owner_drawn || !parent_of(w))
                return;
            DrawItem item;
            item.item = w;
            item.id = control_id(w);
            item.action = kDrawSelect;
            item.selected = selected;
            send_message(parent_of(w), kWmDrawItem, static_cast<WParam>(item.id), reinterpret_cast<LParam>(&item));
        };
        // A double click counts as a press as well, so that two quick clicks give two full press
        // and release pairs. The parent is told last, when the button's own state is already
        // complete.
        if (id == kWmLButtonDown || id == kWmLButtonDblClk) {
            d->pressed = true;
            d->invalid = true;
            set_capture(w);
            draw_select(true);
        } else if (id == kWmLButtonUp) {
            // The old state is saved and cleared before any message goes out. Only a press that
            // began on this button can end in a click, so a release after a press elsewhere does
            // nothing but repaint.
            const bool was = d->pressed;
            d->pressed = false;
            d->invalid = true;
            if (get_capture() == w)
                release_capture();
            if (was)
                draw_select(false);
            // The parent may have destroyed the button while drawing it released, hence the check
            // that it still exists. A release outside the client area cancels the click.
            if (was && is_window(w) && inside_client(w, lp))
                notify_parent(w, kBnClicked);
        }
        return 0;
    }
    if (cls == "ListBox" && (id == kWmLButtonDown || id == kWmLButtonDblClk)) {
        const TextMetrics m = text_metrics(d->font ? static_cast<Font>(d->font) : kFontFixed);
        const int line = d->top + (y < 0 ? -1 : y / std::max(1, m.height));
        // A press below the last item leaves the selection as it is and tells the parent nothing.
        if (line < 0 || line >= static_cast<int>(d->items.size()))
            return 0;
        d->selection = line;
        d->invalid = true;
        notify_parent(w, id == kWmLButtonDblClk ? kLbnDblClk : kLbnSelChange);
        return 0;
    }
    if ((cls == "Edit" || cls == "ComboBox") && id == kWmLButtonDown) {
        // The focus moves before the parent hears of it, so that a handler asking get_focus sees
        // this control, unless a focus message moved it on.
        set_focus(w);
        notify_parent(w, cls == "Edit" ? kEnSetFocus : kCbnSetFocus);
        return 0;
    }
    return 0;
}

void edit_scroll_message(Win w, bool vertical, WParam wp);

// The built-in classes behave as their controls do; what they do not handle is the default.
std::intptr_t control_proc(Win w, unsigned id, WParam wp, LParam lp)
{
    // The editor's text and the command line place the caret and select with the mouse; a
    // dialog's field keeps its own selection (its dialog sets it).
    if (window_class(w) == "Edit" && !window_font(w) && edit_mouse(w, id, wp, lp))
        return 0;
    // Scroll messages are taken here for edit controls only; for the other built-in classes they
    // fall through to the default, which ignores them.
    if (window_class(w) == "Edit" && (id == kWmVScroll || id == kWmHScroll)) {
        edit_scroll_message(w, id == kWmVScroll, wp);
        return 0;
    }
    if (window_class(w) == "Edit" && id == kWmSize) {
        edit_scroll_to_line(w, edit_first_line(w));  // the bars take the new size
        return 0;
    }
    if (id == kWmLButtonDown || id == kWmLButtonUp || id == kWmLButtonDblClk)
        return control_mouse(w, id, lp);
    return def_window_proc(w, id, wp, lp);
}

// Looks a class up, entering a built-in one in the map the first time it is asked for. Until then
// class_registered says false for it, and a program may register its own class under that name,
// which then takes the built-in one's place. Null means the name is neither registered nor built
// in.
const ClassData* find_class(const std::string& name)
{
    auto it = classes.find(name);
    if (it != classes.end())
        return &it->second;
    static const char* const builtin[] = {"MDIClient", "Edit", "ListBox", "Static", "StatusBar", "ScrollBar", "Button", "ComboBox", "ToolTip", "Dialog"};
    for (const char* b : builtin)
        if (name == b) {
            ClassData c;
            // The dialog class gets its own procedure because it has to turn its controls'
            // kWmCommand into events; the other built-in classes share control_proc.
            c.proc = name == std::string("Dialog") ? def_dialog_proc : control_proc;
            if (name == std::string("ListBox"))
                c.style = kCsDoubleClicks;
            c.background = name == "ToolTip"     ? Colour{0xFFFFE1}
                           : name == "MDIClient" ? sys_colour(kColourAppWorkspace)
                           : name == "Edit" || name == "ListBox" ? sys_colour(kColourWindow)
                                                                 : sys_colour(kColourButtonFace);
            return &(classes[name] = c);
        }
    return nullptr;
}

// The non-client widths around a client area of a window of these styles.
void nonclient(unsigned style, unsigned ex, bool vscroll, bool hscroll, int& l, int& t, int& r, int& b)
{
    // The frame styles exclude each other in this order: sizing frame, dialog frame, thin border.
    // A caption without a frame style still gets the thin border. A sizing frame with a caption
    // gives 4 at the sides and bottom and 4 + 18 = 22 at the top.
    int edge = 0;
    if (style & kWsThickFrame)
        edge = metric(kFrameWidth);
    else if ((style & kWsDialogFrame) || (ex & kWsExDialogModalFrame))
        edge = metric(kDialogFrameWidth);
    else if (style & (kWsBorder | kWsCaption))
        edge = metric(kBorderWidth);
    l = t = r = b = edge;
    if (style & kWsCaption)
        t += metric(kCaptionHeight);
    if (ex & kWsExClientEdge) {
        l += 2;
        t += 2;
        r += 2;
        b += 2;
    }
    if (vscroll)
        r += metric(kVScrollWidth);
    if (hscroll)
        b += metric(kHScrollHeight);
}

// A scroll bar takes room only when the window has the style for it and the bar is currently
// shown. A ScrollBar control is left out, because it is the bar itself and has no further bar in
// its frame.
void nonclient_of(const WindowData& d, int& l, int& t, int& r, int& b)
{
    bool sb = d.cls != "ScrollBar";
    nonclient(d.style, d.ex_style, sb && (d.style & kWsVScroll) && d.scroll[kBarVertical].shown,
              sb && (d.style & kWsHScroll) && d.scroll[kBarHorizontal].shown, l, t, r, b);
}

// The size is never negative: a window smaller than its frame has an empty client area.
Point client_size(const WindowData& d)
{
    int l, t, r, b;
    nonclient_of(d, l, t, r, b);
    return {std::max(0, d.rect.width() - l - r), std::max(0, d.rect.height() - t - b)};
}

// Reports the current state and client size to the window. It sends without comparing, so callers
// that want silence for an unchanged size check that first.
void send_size(Win w)
{
    WindowData* d = data(w);
    if (!d)
        return;
    Point c = client_size(*d);
    send_message(w, kWmSize, d->state, make_size(c.x, c.y));
}

// The end of the list is the top of the stacking order. A window that is not in the list yet is
// added.
void raise_in(std::vector<Win>& order, Win w)
{
    auto it = std::find(order.begin(), order.end(), w);
    if (it != order.end())
        order.erase(it);
    order.push_back(w);
}

// The list that holds this window's place in the stacking order: its parent's children, or the
// top-level windows. Use the reference at once, since creating a window can move the records that
// contain the child lists.
std::vector<Win>& siblings(Win w)
{
    WindowData* d = data(w);
    if (d && d->parent && data(d->parent))
        return data(d->parent)->children;
    return tops;
}

// The rectangle an MDI child takes when maximised: its client area fills the MDI client's.
Rect maximized_rect(const WindowData& d)
{
    // With a sizing frame and a caption in an 800 by 600 MDI client this gives {-4, -22, 804,
    // 604}: the frame and caption fall outside the client and are cut off.
    if (d.ex_style & kWsExMdiChild) {
        int l, t, r, b;
        nonclient(d.style, d.ex_style, false, false, l, t, r, b);
        Rect c = client_rect(d.parent);
        return {-l, -t, c.right + r, c.bottom + b};
    }
    // A maximised top-level window's client area is the full-screen area, under one caption's
    // height at the top of the screen; its frame lies outside the screen.
    int k = metric(kCaptionHeight);
    // For a sizing frame with a caption the client area {0, 18, 1280, 1024} becomes the frame {-4,
    // -4, 1284, 1028}.
    return frame_from_client(d.style, d.ex_style, Rect{0, k, metric(kFullScreenWidth), k + metric(kFullScreenHeight)});
}

// Puts a minimised window in the bottom left corner of its MDI client or of the screen, where it
// is {0, 1000, 160, 1024}. It takes no account of other minimised windows; mdi_arrange_icons
// spreads the MDI children out.
Rect minimized_rect(const WindowData& d)
{
    int w = metric(kMinimizedWidth), h = metric(kMinimizedHeight);
    if (d.ex_style & kWsExMdiChild) {
        Rect c = client_rect(d.parent);
        return {0, c.bottom - h, w, c.bottom};
    }
    return {0, metric(kScreenHeight) - h, w, metric(kScreenHeight)};
}

// The common path for moving and sizing. A pure move sends no message and causes no repaint, since
// only a changed client size matters to the contents. Callers changing the state must set it
// first: while the state is still restored, the new rectangle would overwrite normal and the place
// to return to would be lost.
void set_rect(Win w, const Rect& r)
{
    WindowData* d = data(w);
    if (!d)
        return;
    Point before = client_size(*d);
    d->rect = r;
    if (d->state == kSizeRestored)
        d->normal = r;
    Point after = client_size(*d);
    if (before.x != after.x || before.y != after.y) {
        d->invalid = true;
        send_size(w);
        // A maximised MDI child follows the size of its client.
        if (w == client_window)
            for (Win c : d->children)
                if (data(c) && data(c)->state == kSizeMaximized)
                    set_rect(c, maximized_rect(*data(c)));
    }
}

// Both children get the same pair, the old one in wparam and the new one in lparam, and each
// compares them with itself to learn whether it gains or loses. The loser hears first, and the new
// child is looked up only afterwards because that handler may have destroyed it.
void send_mdi_activate(Win old, Win now)
{
    if (old && data(old))
        send_message(old, kWmMdiActivate, static_cast<WParam>(old), static_cast<LParam>(now));
    if (now && data(now))
        send_message(now, kWmMdiActivate, static_cast<WParam>(old), static_cast<LParam>(now));
}

}  // namespace

// ---- Classes ----

bool register_class(const std::string& name, WndProc proc, unsigned class_style, Colour background, const std::string& icon)
{
    // A name can be registered once; a second attempt fails and leaves the first registration in
    // force.
    if (name.empty() || !proc || classes.count(name))
        return false;
    classes[name] = ClassData{proc, class_style, background, icon};
    return true;
}

bool unregister_class(const std::string& name)
{
    // A class with a living window cannot go, because send_message looks the procedure up by class
    // name for every message. Slot 0 is skipped as it is no window.
    for (std::size_t i = 1; i < windows.size(); ++i)
        if (windows[i].alive && windows[i].cls == name)
            return false;
    return classes.erase(name) > 0;
}

bool class_registered(const std::string& name) { return classes.count(name) > 0; }
Colour class_background(const std::string& name)
{
    const ClassData* c = find_class(name);
    return c ? c->background : 0xFFFFFF;
}
void set_class_background(const std::string& name, Colour c)
{
    // Looks only in the map, so a built-in class takes a new colour only after something has
    // brought it in through find_class.
    auto it = classes.find(name);
    if (it != classes.end())
        it->second.background = c;
}
unsigned class_style(const std::string& name)
{
    const ClassData* c = find_class(name);
    return c ? c->style : 0;
}
const std::string& class_icon(const std::string& name)
{
    auto it = classes.find(name);
    return it != classes.end() ? it->second.icon : kEmpty;
}

// ---- Windows ----

Win create_window(unsigned ex_style, const std::string& cls, const std::string& title, unsigned style, int x,
                  int y, int width, int height, Win parent, Win owner, int id)
{
    // A parent must exist if one is given. Both refusals come before a slot is taken, so a failed
    // call leaves no trace.
    const ClassData* c = find_class(cls);
    if (!c || (parent && !data(parent)))
        return 0;
    if (!failing_class.empty() && cls == failing_class) {
        // Cleared before returning, so that exactly one creation fails for each request.
        failing_class.clear();
        return 0;
    }
    Win w = static_cast<Win>(windows.size());
    windows.emplace_back();
    WindowData& d = windows.back();
    d.alive = true;
    d.cls = cls;
    d.text = title;
    // The visible bit is not stored; visibility lives in its own field and is set at the end
    // through show_window. Thus kWmCreate arrives while the window is still hidden, and style_of
    // does not report the bit.
    d.style = style & ~kWsVisible;
    d.ex_style = ex_style;
    d.parent = parent;
    d.owner = owner;
    d.id = id;
    if (cls == "Edit")
        d.edit.limit = 30000;
    if (x == kUseDefault) {
        // Default places cascade as on the platform, a caption's height apart.
        int step = metric(kCaptionHeight) + metric(kFrameHeight);
        // The step is 18 + 4 = 22 pixels, so the places run from 0 to 154 and the ninth window
        // starts at 0 again. A default x replaces y as well, whatever the caller passed.
        x = y = (cascade++ % 8) * step;
    }
    if (width == kUseDefault) {
        Rect pc = parent ? client_rect(parent) : Rect{0, 0, metric(kScreenWidth), metric(kScreenHeight)};
        // Three quarters of the parent's client area or of the screen, which is 960 by 768 there,
        // and at least 100 each way. A default width sets the height too.
        width = std::max(100, pc.width() * 3 / 4);
        height = std::max(100, pc.height() * 3 / 4);
    }
    d.rect = d.normal = Rect{x, y, x + std::max(0, width), y + std::max(0, height)};
    // The window is linked in before kWmCreate, so that its procedure can already find it among
    // its parent's children and create children of its own.
    if (parent)
        data(parent)->children.push_back(w);
    else
        tops.push_back(w);
    // From here on the reference d must not be used: the procedure may create windows and move the
    // table. An answer of -1 refuses the creation, and the half-made window still gets kWmDestroy
    // on its way out.
    if (send_message(w, kWmCreate, 0, 0) == -1) {
        destroy_window(w);
        return 0;
    }
    if (!data(w))
        return 0;
    send_size(w);
    if (style & kWsVisible)
        show_window(w, (ex_style & kWsExMdiChild) ? kShowNormal : kShowNoActivate);
    // Looked up afresh, since the size message may have destroyed the window.
    if ((ex_style & kWsExMdiChild) && data(w) && data(w)->visible)
        mdi_activate(w);
    return w;
}

void destroy_window(Win w)
{
    WindowData* d = data(w);
    if (!d)
        return;
    // A copy, because each child takes itself out of the parent's list as it goes. Children go
    // from the top one down, then owned windows, and only then this window, so its procedure gets
    // kWmDestroy after theirs.
    std::vector<Win> kids = d->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        destroy_window(*it);
    for (std::size_t i = 1; i < windows.size(); ++i)
        if (windows[i].alive && windows[i].owner == w)
            destroy_window(static_cast<Win>(i));
    // Sent while the record is still alive, so the procedure can read its user data and text. The
    // record is fetched again afterwards, as the handler may have created windows or destroyed
    // this one.
    send_message(w, kWmDestroy, 0, 0);
    d = data(w);
    if (!d)
        return;
    // This must come before alive is cleared: siblings finds the parent through the living record
    // and would otherwise return the top-level list for a child.
    auto& order = siblings(w);
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
    d->alive = false;
    // The raster's pixels are released now because the slot itself stays in the table.
    d->raster = Raster{};
    // These are cleared without focus or activation messages, as there is no window left to tell,
    // and no other window is chosen in their place.
    if (focus_window == w)
        focus_window = 0;
    if (capture_window == w)
        capture_window = 0;
    if (active == w)
        active = 0;
    if (active_child == w)
        active_child = 0;
    if (client_window == w)
        client_window = 0;
}

bool is_window(Win w) { return data(w) != nullptr; }
std::string window_class(Win w) { return data(w) ? data(w)->cls : std::string(); }
Win parent_of(Win w) { return data(w) ? data(w)->parent : 0; }
Win owner_of(Win w) { return data(w) ? data(w)->owner : 0; }
unsigned style_of(Win w) { return data(w) ? data(w)->style : 0; }
unsigned ex_style_of(Win w) { return data(w) ? data(w)->ex_style : 0; }
int control_id(Win w) { return data(w) ? data(w)->id : 0; }
std::vector<Win> children_of(Win w) { return data(w) ? data(w)->children : std::vector<Win>{}; }
std::vector<Win> top_level_windows() { return tops; }
void set_user_data(Win w, std::intptr_t v)
{
    if (data(w))
        data(w)->user = v;
}
std::intptr_t user_data(Win w) { return data(w) ? data(w)->user : 0; }
void set_window_text(Win w, const std::string& text)
{
    if (data(w))
        data(w)->text = text;
}
std::string window_text(Win w) { return data(w) ? data(w)->text : std::string(); }

void set_window_font(Win w, int font)
{
    if (WindowData* d = data(w))
        d->font = font;
}

int window_font(Win w) { return data(w) ? data(w)->font : 0; }

void set_control_colours(Win w, Colour text, Colour background)
{
    if (WindowData* d = data(w)) {
        d->own_colours = true;
        d->text_colour = text;
        d->back_colour = background;
    }
}

bool control_colours(Win w, Colour* text, Colour* background)
{
    // Either pointer may be null when the caller wants one colour only. When false is returned,
    // neither is written, so callers can fill in defaults beforehand.
    const WindowData* d = data(w);
    if (!d || !d->own_colours)
        return false;
    if (text)
        *text = d->text_colour;
    if (background)
        *background = d->back_colour;
    return true;
}

void set_control_picture(Win w, const Raster& picture)
{
    if (WindowData* d = data(w))
        d->picture = picture;
}

const Raster* control_picture(Win w)
{
    // Null stands for no picture, which includes an empty one, so setting an empty raster takes a
    // picture away. The pointer aims into the window's record and has the same short life.
    const WindowData* d = data(w);
    return d && d->picture.width > 0 && d->picture.height > 0 ? &d->picture : nullptr;
}

void show_window(Win w, int command)
{
    WindowData* d = data(w);
    if (!d)
        return;
    switch (command) {
    case kShowHide:
        // Hiding changes neither the state nor the rectangle, so the window comes back as it was.
        // The focus is dropped only if this very window has it, not one of its children.
        d->visible = false;
        if (focus_window && (focus_window == w))
            focus_window = 0;
        return;
    case kShowMinimized:
        // The place to return to is saved only from the restored state. Going from maximised to
        // minimised must not save the maximised rectangle. The new state is set before set_rect
        // for the same reason.
        if (d->state == kSizeRestored)
            d->normal = d->rect;
        d->state = kSizeMinimized;
        d->visible = true;
        set_rect(w, minimized_rect(*d));
        // set_rect reports only a changed client size; this reports the new state even if the size
        // stayed the same.
        send_size(w);
        return;
    case kShowMaximized:
        if (d->state == kSizeRestored)
            d->normal = d->rect;
        d->state = kSizeMaximized;
        d->visible = true;
        set_rect(w, maximized_rect(*d));
        return;
    case kShowRestore:
        d->visible = true;
        if (d->state != kSizeRestored) {
            d->state = kSizeRestored;
            // The state is already restored here, so set_rect also writes the rectangle back to
            // normal and the two agree again.
            set_rect(w, d->normal);
            send_size(w);
        }
        return;
    default:
        d->visible = true;
        d->invalid = true;
        // Only kShowNormal brings a minimised or maximised window back and activates it. The other
        // commands that land here just make it visible in its present state. MDI children are
        // activated through mdi_activate instead.
        if (command == kShowNormal && d->state != kSizeRestored) {
            d->state = kSizeRestored;
            set_rect(w, d->normal);
        }
        if (command == kShowNormal && !d->parent)
            set_active_window(w);
        return;
    }
}

bool is_visible(Win w) { return data(w) && data(w)->visible; }
bool is_shown(Win w)
{
    // A window is on show only if all its ancestors are visible too; is_visible looks at the
    // window's own flag alone.
    for (WindowData* d = data(w); d; d = data(d->parent))
        if (!d->visible)
            return false;
    return data(w) != nullptr;
}
bool is_minimized(Win w) { return data(w) && data(w)->state == kSizeMinimized; }
bool is_maximized(Win w) { return data(w) && data(w)->state == kSizeMaximized; }

void set_window_pos(Win w, int x, int y, int width, int height, unsigned flags)
{
    WindowData* d = data(w);
    if (!d)
        return;
    Rect r = d->rect;
    // A move shifts all four edges, then a size is measured from the new corner. {10, 10, 110, 60}
    // moved to (30, 20) is {30, 20, 130, 70}, and sized to 50 by 40 it becomes {30, 20, 80, 60}.
    // Negative sizes count as 0.
    if (!(flags & kSwpNoMove)) {
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & kSwpNoSize)) {
        r.right = r.left + std::max(0, width);
        r.bottom = r.top + std::max(0, height);
    }
    set_rect(w, r);
    if (!(flags & kSwpNoZOrder))
        raise_in(siblings(w), w);
}

void move_window(Win w, int x, int y, int width, int height) { set_window_pos(w, x, y, width, height, kSwpNoZOrder | kSwpNoActivate); }
Rect window_rect(Win w) { return data(w) ? data(w)->rect : Rect{}; }
Rect normal_rect(Win w) { return data(w) ? (data(w)->state == kSizeRestored ? data(w)->rect : data(w)->normal) : Rect{}; }
void set_normal_rect(Win w, const Rect& r)
{
    WindowData* d = data(w);
    if (!d)
        return;
    // A minimised or maximised window stays where it is and only remembers the rectangle for its
    // return.
    if (d->state == kSizeRestored)
        set_rect(w, r);
    else
        d->normal = r;
}

Rect client_rect(Win w)
{
    WindowData* d = data(w);
    if (!d)
        return {};
    Point c = client_size(*d);
    return {0, 0, c.x, c.y};
}

Point client_offset(Win w)
{
    WindowData* d = data(w);
    if (!d)
        return {};
    int l, t, r, b;
    nonclient_of(*d, l, t, r, b);
    return {l, t};
}

Point client_to_screen(Win w, Point p)
{
    // Climbs the parents, adding each window's position and the offset of its client area. Point
    // (0, 0) of a borderless child at (10, 10), in a window at (100, 50) with a sizing frame and
    // caption, is (100 + 4 + 10, 50 + 22 + 10) = (114, 82).
    for (WindowData* d = data(w); d; d = data(d->parent)) {
        Point o = client_offset(w);
        p.x += d->rect.left + o.x;
        p.y += d->rect.top + o.y;
        w = d->parent;
    }
    return p;
}

// The inverse of taking the client area, for a window without scroll bars. A window that shows
// bars needs their widths added by the caller.
Rect frame_from_client(unsigned style, unsigned ex_style, const Rect& client)
{
    int l, t, r, b;
    nonclient(style, ex_style, false, false, l, t, r, b);
    return {client.left - l, client.top - t, client.right + r, client.bottom + b};
}

void enable_window(Win w, bool on)
{
    if (data(w))
        data(w)->enabled = on;
}
bool is_enabled(Win w) { return data(w) && data(w)->enabled; }

void set_focus(Win w)
{
    if (w == focus_window || (w && !data(w)))
        return;
    Win old = focus_window;
    // Changed before the messages go out, so both handlers see the new focus in get_focus, and
    // setting the same focus again from one of them ends at the first test instead of looping.
    focus_window = w;
    if (old)
        send_message(old, kWmKillFocus, static_cast<WParam>(w), 0);
    if (w)
        send_message(w, kWmSetFocus, static_cast<WParam>(old), 0);
}
Win get_focus() { return focus_window; }
// Capturing for a window that does not exist releases the capture.
void set_capture(Win w) { capture_window = data(w) ? w : 0; }
void release_capture() { capture_window = 0; }
Win get_capture() { return capture_window; }

void bring_to_top(Win w)
{
    if (!data(w))
        return;
    raise_in(siblings(w), w);
    if (!data(w)->parent)
        set_active_window(w);
}

Win active_window() { return active; }

void set_active_window(Win w)
{
    // Children cannot be active, only top-level windows; 0 is accepted and leaves none active.
    // Setting the window already active does nothing, not even raise it.
    if (w == active || (w && (!data(w) || data(w)->parent)))
        return;
    Win old = active;
    // As with the focus, the new value stands before the old window is told, so handlers that ask
    // see the final state. wparam is 0 for losing and 1 for gaining activation, lparam the other
    // window.
    active = w;
    if (w)
        raise_in(tops, w);
    if (old && data(old))
        send_message(old, kWmActivate, 0, static_cast<LParam>(w));
    if (w)
        send_message(w, kWmActivate, 1, static_cast<LParam>(old));
}

void set_close_enabled(Win w, bool on)
{
    if (data(w))
        data(w)->close_enabled = on;
}
bool close_enabled(Win w) { return data(w) && data(w)->close_enabled && !(class_style(data(w)->cls) & kCsNoClose); }

void set_scroll_state(Win w, int bar, const ScrollState& s)
{
    WindowData* d = data(w);
    if (!d || bar < 0 || bar > 1)
        return;
    // Whether the bar is shown belongs to show_scroll_bar, because it changes the client area; the
    // caller's value for it is ignored here. The position is clamped into the range, and the inner
    // max keeps the bounds in order when max is below min, as for a range of 0 to -1.
    bool shown = d->scroll[bar].shown;
    d->scroll[bar] = s;
    d->scroll[bar].shown = shown;
    d->scroll[bar].pos = std::clamp(s.pos, s.min, std::max(s.min, s.max));
}
ScrollState scroll_state(Win w, int bar) { return data(w) && bar >= 0 && bar <= 1 ? data(w)->scroll[bar] : ScrollState{}; }
void show_scroll_bar(Win w, int bar, bool on)
{
    WindowData* d = data(w);
    if (!d || bar < 0 || bar > 1 || d->scroll[bar].shown == on)
        return;
    Point before = client_size(*d);
    d->scroll[bar].shown = on;
    Point after = client_size(*d);
    // Without the matching scroll style the flag changes but the client area does not, and then no
    // message goes out. With it, showing the vertical bar makes the client area 16 pixels
    // narrower, as far as there is room.
    if (before.x != after.x || before.y != after.y) {
        d->invalid = true;
        send_size(w);
    }
}

// ---- Messages ----

unsigned register_message(const std::string& name)
{
    auto it = registered.find(name);
    if (it != registered.end())
        return it->second;
    // Entries are not removed one by one, so the count gives a fresh number for each new name, and
    // the same name gets the same number until the system is reset.
    unsigned n = kWmRegisteredFirst + static_cast<unsigned>(registered.size());
    registered[name] = n;
    return n;
}

// Runs the procedure directly and returns its answer; the queue is not involved, so a sent message
// overtakes the posted ones. A window that no longer exists answers 0, which also makes a queued
// message for it harmless.
std::intptr_t send_message(Win w, unsigned id, WParam wp, LParam lp)
{
    WindowData* d = data(w);
    if (!d)
        return 0;
    const ClassData* c = find_class(d->cls);
    return c && c->proc ? c->proc(w, id, wp, lp) : def_window_proc(w, id, wp, lp);
}

void post_message(Win w, unsigned id, WParam wp, LParam lp) { queue.push_back(Message{w, id, wp, lp, tick_ms()}); }

// Does not wait: false means that the queue is empty now.
bool get_message(Message& m) { return peek_message(m, true); }

bool peek_message(Message& m, bool remove)
{
    if (queue.empty())
        return false;
    m = queue.front();
    if (remove)
        queue.pop_front();
    return true;
}

std::intptr_t dispatch_message(const Message& m) { return send_message(m.window, m.id, m.wparam, m.lparam); }

void run_until_idle()
{
    // A message posted by a procedure runs in the same pass; a bound keeps a procedure that
    // posts to itself for ever from hanging the loop.
    for (int guard = 0; guard < 100000; ++guard) {
        // Timers come before the look at the queue, so a message posted by a timer still runs in
        // this pass, and due timers run even when nothing is queued.
        run_due_timers();
        Message m;
        if (!get_message(m))
            return;
        dispatch_message(m);
    }
}

std::intptr_t def_window_proc(Win w, unsigned id, WParam, LParam)
{
    // Closing destroys the window unless its procedure handles kWmClose itself. Everything else
    // answers 0, which for kWmCreate means to go on.
    if (id == kWmClose)
        destroy_window(w);
    return 0;
}

std::intptr_t def_dialog_proc(Win w, unsigned id, WParam wp, LParam lp)
{
    // A change of selection in an edit control is not made into an event; it ends at the default
    // like everything other than kWmCommand.
    if (id != kWmCommand || high_word(wp) == kEnSelChange)
        return def_window_proc(w, id, wp, lp);
    // What a control says becomes an event for the dialog's own loop.
    UiEvent e;
    e.kind = kUiControl;
    e.window = w;
    e.code = low_word(wp);
    e.scroll = high_word(wp);
    const Win from = static_cast<Win>(lp);
    // For a list box the event carries the selection of this moment, since it may have changed by
    // the time the dialog's loop reads the event. For other senders it is -1.
    e.position = from && window_class(from) == "ListBox" ? list_selection(from) : -1;
    ui_push_event(e);
    return 0;
}

// ---- Timers ----

unsigned set_timer(unsigned id, unsigned ms, TimerProc fn)
{
    timers[id] = Timer{ms, tick_ms() + ms, fn};
    return id;
}
bool kill_timer(unsigned id) { return timers.erase(id) > 0; }
bool timer_running(unsigned id) { return timers.count(id) > 0; }

int ms_until_next_timer()
{
    if (timers.empty())
        return -1;
    std::uint32_t now = tick_ms();
    std::int32_t soonest = INT32_MAX;
    for (auto& [id, t] : timers)
        soonest = std::min(soonest, static_cast<std::int32_t>(t.due - now));
    return std::max(0, static_cast<int>(soonest));
}

void run_due_timers()
{
    std::uint32_t now = tick_ms();
    // The ids are collected first because a callback may set or kill timers, which would upset a
    // loop over the map. Each is looked up again before it runs, so a timer killed by an earlier
    // callback stays silent.
    std::vector<unsigned> due;
    for (auto& [id, t] : timers)
        if (static_cast<std::int32_t>(now - t.due) >= 0)
            due.push_back(id);
    for (unsigned id : due) {
        auto it = timers.find(id);
        if (it == timers.end())
            continue;
        // Counted from now, not from the missed time: a 100 ms timer due at 1000 but run at 1350
        // fires once and is next due at 1450. It is set before the callback, which may kill the
        // timer or give it a new period. A period of 0 counts as 1 ms.
        it->second.due = now + std::max(1u, it->second.period);
        if (TimerProc fn = it->second.fn)
            fn(id);
    }
}

// ---- MDI ----

Win create_mdi_client(Win frame, int id)
{
    // The client starts with no size, and the frame has to place it. There is one MDI client at a
    // time: the mdi functions work on the handle stored here, which a later call replaces.
    client_window = create_window(kWsExClientEdge, "MDIClient", "", kWsChild | kWsClipChildren | kWsVScroll | kWsHScroll,
                                  0, 0, 0, 0, frame, 0, id);
    // The client's own scroll bars appear only when children lie outside it.
    show_scroll_bar(client_window, kBarVertical, false);
    show_scroll_bar(client_window, kBarHorizontal, false);
    return client_window;
}
Win mdi_client() { return client_window; }

void mdi_activate(Win child)
{
    // 0 is accepted and leaves no child active; a window that is not a child of the MDI client is
    // refused. Activating the active child again does nothing, so it sends no second message.
    if (child == active_child || (child && (!data(child) || data(child)->parent != client_window)))
        return;
    Win old = active_child;
    active_child = child;
    if (child) {
        raise_in(data(client_window)->children, child);
        data(child)->visible = true;
    }
    send_mdi_activate(old, child);
}

Win mdi_active(bool* maximized)
{
    if (maximized)
        *maximized = active_child && is_maximized(active_child);
    return active_child;
}

void mdi_next()
{
    WindowData* c = data(client_window);
    if (!c)
        return;
    // The next child below the active one that is shown; none: no child is active.
    for (auto it = c->children.rbegin(); it != c->children.rend(); ++it)
        if (*it != active_child && is_visible(*it)) {
            mdi_activate(*it);
            return;
        }
    mdi_activate(0);
}

void mdi_arrange_icons()
{
    WindowData* c = data(client_window);
    if (!c)
        return;
    const Rect client = client_rect(client_window);
    const int w = metric(kMinimizedWidth), h = metric(kMinimizedHeight);
    // At least one per row, so that a client narrower than an icon does not lead to a division by
    // zero below.
    const int per_row = std::max(1, (client.right - client.left) / w);
    int n = 0;
    for (Win child : c->children) {
        if (!is_minimized(child) || !is_visible(child))
            continue;
        // Rows fill from the left and stack up from the bottom. In a client 500 wide and 300 high
        // three fit in a row, so the fifth, n = 4, goes to x = 160, y = 300 - 2 * 24 = 252.
        const int x = (n % per_row) * w, y = client.bottom - (n / per_row + 1) * h;
        set_rect(child, Rect{x, y, x + w, y + h});
        ++n;
    }
}

void mdi_restore(Win child) { show_window(child, kShowRestore); }
void mdi_maximize(Win child)
{
    show_window(child, kShowMaximized);
    mdi_activate(child);
}

// ---- Rasters ----

Raster& window_raster(Win w)
{
    // A window that does not exist gets this shared raster, emptied on every call, so callers have
    // something to draw on and need no null test.
    static Raster none;
    WindowData* d = data(w);
    if (!d) {
        none = Raster{};
        return none;
    }
    Point c = client_size(*d);
    // The raster follows the client size only when someone asks for it. A change of size throws
    // the old picture away, so the contents have to be painted again.
    if (d->raster.width != c.x || d->raster.height != c.y)
        raster_init(d->raster, c.x, c.y, class_background(d->cls));
    return d->raster;
}

void invalidate(Win w)
{
    if (data(w))
        data(w)->invalid = true;
}
bool needs_paint(Win w) { return data(w) && data(w)->invalid; }

void update_window(Win w)
{
    WindowData* d = data(w);
    if (!d || !d->invalid)
        return;
    // Cleared before the paint message, so that an invalidate made while painting is kept for the
    // next update instead of being wiped out.
    d->invalid = false;
    // A raster made here is already in the background colour.
    const Point c = client_size(*d);
    // This has to be found out before window_raster is called, since that call brings the raster
    // to the new size and hides the difference.
    const bool made = d->raster.width != c.x || d->raster.height != c.y;
    Raster& r = window_raster(w);
    if (!made && r.width > 0 && r.height > 0)
        fill_rect(r, 0, 0, r.width - 1, r.height - 1, class_background(d->cls));
    send_message(w, kWmPaint, 0, 0);
}

// ---- Edit controls ----

namespace {
// Every window carries edit state, whatever its class, so this is null only for a window that does
// not exist.
EditData* edit(Win w) { return data(w) ? &data(w)->edit : nullptr; }
}  // namespace

void edit_set_limit(Win w, int limit)
{
    if (EditData* e = edit(w))
        e->limit = limit <= 0 ? 65535 : limit;
}
int edit_limit(Win w) { return edit(w) ? edit(w)->limit : 0; }
void edit_set_text(Win w, const std::string& text)
{
    EditData* e = edit(w);
    if (!e)
        return;
    // Text over the limit is cut without a word to the caller. New text counts as unmodified and
    // cannot be undone, and the caret and scroll offsets go back to the start.
    e->text = text.substr(0, static_cast<std::size_t>(e->limit));
    e->sel_start = e->sel_end = e->caret = 0;
    e->can_undo = false;
    e->modified = false;
    e->first_line = e->scroll_x = 0;
    edit_scroll_caret(w);
    invalidate(w);
}
const std::string& edit_text(Win w) { return edit(w) ? edit(w)->text : kEmpty; }
void edit_set_selection(Win w, int start, int end)
{
    EditData* e = edit(w);
    if (!e)
        return;
    int n = static_cast<int>(e->text.size());
    // In a text of 10 characters, a start of -1 puts the caret at 10 with nothing selected, and
    // (3, -1) selects 3 to 10.
    if (start < 0)
        start = end = n;  // -1 takes away the selection, caret at the end
    e->sel_start = std::clamp(start, 0, n);
    e->sel_end = std::clamp(end < 0 ? n : end, 0, n);
    // Taken before the ends are put in order, because the caret is the end that moves. (7, 2) is
    // stored as 2 to 7 with the caret at 2.
    e->caret = e->sel_end;
    if (e->sel_start > e->sel_end)
        std::swap(e->sel_start, e->sel_end);
    edit_scroll_caret(w);
}
int edit_caret(Win w) { return edit(w) ? edit(w)->caret : 0; }
void edit_selection(Win w, int& start, int& end)
{
    EditData* e = edit(w);
    start = e ? e->sel_start : 0;
    end = e ? e->sel_end : 0;
}
void edit_replace_selection(Win w, const std::string& text, bool can_undo)
{
    EditData* e = edit(w);
    if (!e)
        return;
    std::size_t removed = static_cast<std::size_t>(e->sel_end - e->sel_start);
    // The selected text makes room for the new. With a limit of 10 and 9 characters of which 2 are
    // selected, 7 remain and only the first 3 of the new text go in. The max guards a text that is
    // already over the limit.
    long keep = static_cast<long>(e->text.size() - removed);
    std::string put = text.substr(0, static_cast<std::size_t>(std::max(0L, e->limit - keep)));
    if (can_undo) {
        // The snapshot must be taken before the replacement below changes the text.
        e->undo_text = e->text;
        e->undo_start = e->sel_start;
        e->undo_end = e->sel_end;
        e->can_undo = true;
    }
    e->text.replace(static_cast<std::size_t>(e->sel_start), removed, put);
    // The right-hand side still reads the old start, so all three end up just behind the inserted
    // text.
    e->sel_start = e->sel_end = e->caret = e->sel_start + static_cast<int>(put.size());
    e->modified = true;
    edit_scroll_caret(w);
    if (e->redraw)
        invalidate(w);
}
bool edit_can_undo(Win w) { return edit(w) && edit(w)->can_undo; }
bool edit_undo(Win w)
{
    EditData* e = edit(w);
    if (!e || !e->can_undo)
        return false;
    // Undo is one level and undoes itself, as on the platform.
    std::swap(e->text, e->undo_text);
    e->sel_start = e->undo_start;
    e->sel_end = e->caret = e->undo_end;
    e->modified = true;
    edit_scroll_caret(w);
    invalidate(w);
    return true;
}
void edit_set_modified(Win w, bool on)
{
    if (EditData* e = edit(w))
        e->modified = on;
}
bool edit_modified(Win w) { return edit(w) && edit(w)->modified; }
void edit_set_redraw(Win w, bool on)
{
    if (EditData* e = edit(w)) {
        e->redraw = on;
        // Repaints even if nothing changed, to catch up with the replacements that did not
        // invalidate while redrawing was off.
        if (on)
            invalidate(w);
    }
}
bool edit_redraw(Win w) { return edit(w) && edit(w)->redraw; }
int edit_line_from_char(Win w, int position)
{
    const std::string& t = edit_text(w);
    position = std::clamp(position, 0, static_cast<int>(t.size()));
    return static_cast<int>(std::count(t.begin(), t.begin() + position, '\n'));
}
int edit_line_index(Win w, int line)
{
    const std::string& t = edit_text(w);
    if (line < 0)
        return -1;
    std::size_t at = 0;
    for (int i = 0; i < line; ++i) {
        std::size_t nl = t.find('\n', at);
        if (nl == std::string::npos)
            return -1;
        at = nl + 1;
    }
    return static_cast<int>(at);
}
int edit_line_count(Win w)
{
    const std::string& t = edit_text(w);
    // An empty text has one line, so the count is never 0.
    return 1 + static_cast<int>(std::count(t.begin(), t.end(), '\n'));
}

namespace {

// The widest line of the text, in pixels of the control's font.
int widest_line(Win w, Font font)
{
    const std::string& t = edit_text(w);
    int widest = 0;
    for (int from = 0;;) {
        const int to = edit_line_end(t, from);
        widest = std::max(widest, text_extent(font, t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))));
        // The search starts from the end edit_line_end gave, so whatever that function leaves out
        // before the newline is not measured.
        const std::size_t nl = t.find('\n', static_cast<std::size_t>(to));
        if (nl == std::string::npos)
            return widest;
        from = static_cast<int>(nl) + 1;
    }
}

// At least 1, so that a control narrower than its margin still has a page to scroll by and a
// sensible upper bound.
int text_width(Win w, const EditLayout& lay) { return std::max(1, client_rect(w).right - lay.x); }

// The scroll offsets kept inside the text, and the control's scroll bars set to them: the
// vertical bar in lines, the horizontal one in pixels.
void settle_edit_scroll(Win w, EditData& e)
{
    const EditLayout lay = edit_layout(w);
    const int lines = edit_line_count(w), shown = edit_visible_lines(w);
    const int widest = widest_line(w, lay.font), width = text_width(w, lay);
    if (!(style_of(w) & kEsMultiLine))
        e.first_line = 0;
    // With 50 lines and 20 visible the first line can be at most 30; when all lines fit it is 0.
    // Callers may therefore pass offsets far out of range.
    e.first_line = std::clamp(e.first_line, 0, std::max(0, lines - shown));
    // One pixel past the widest line, so that the caret at its end shows.
    e.scroll_x = std::clamp(e.scroll_x, 0, std::max(0, widest + 1 - width));
    if (style_of(w) & kWsVScroll)
        set_scroll_state(w, kBarVertical, ScrollState{0, lines - 1, shown, e.first_line, true});
    if (style_of(w) & kWsHScroll)
        set_scroll_state(w, kBarHorizontal, ScrollState{0, widest, width, e.scroll_x, true});
}

// kWmVScroll and kWmHScroll on an edit control: a line (a character's width across), a page, the
// thumb's place or an end; the caret stays where it is.
void edit_scroll_message(Win w, bool vertical, WParam wp)
{
    EditData* e = data(w) ? &data(w)->edit : nullptr;
    if (!e)
        return;
    const int line = vertical ? 1 : std::max(1, text_metrics(edit_layout(w).font).average_width);
    const int page = vertical ? edit_visible_lines(w) : text_width(w, edit_layout(w));
    // A reference, so that settle_edit_scroll clamps the very field changed below and the test at
    // the end compares the settled value. A step up from the first line goes to -1, is brought
    // back to 0 and causes no repaint.
    int& at = vertical ? e->first_line : e->scroll_x;
    const int before = at;
    switch (low_word(wp)) {
    case kSbLineUp: at -= line; break;
    case kSbLineDown: at += line; break;
    case kSbPageUp: at -= page; break;
    case kSbPageDown: at += page; break;
    case kSbThumbTrack:
    case kSbThumbPosition: at = static_cast<int>(high_word(wp)); break;
    case kSbTop: at = 0; break;
    // Beyond any text; the clamp turns it into the last place.
    case kSbBottom: at = 1 << 30; break;
    default: return;
    }
    settle_edit_scroll(w, *e);
    if (at != before)
        invalidate(w);
}

}  // namespace

int edit_first_line(Win w) { return edit(w) ? edit(w)->first_line : 0; }
int edit_scroll_x(Win w) { return edit(w) ? edit(w)->scroll_x : 0; }
int edit_visible_lines(Win w)
{
    const EditLayout lay = edit_layout(w);
    // Counts only lines that fit completely, but at least one: 203 pixels below the top margin
    // hold 12 lines of 16 pixels. Page steps and scroll limits depend on it not being 0.
    return std::max(1, (client_rect(w).bottom - lay.top) / lay.line_height);
}
void edit_scroll_to_line(Win w, int first)
{
    EditData* e = edit(w);
    if (!e)
        return;
    const int before = e->first_line;
    e->first_line = first;
    settle_edit_scroll(w, *e);
    if (e->first_line != before)
        invalidate(w);
}
void edit_scroll_caret(Win w)
{
    EditData* e = edit(w);
    if (!e)
        return;
    const int first = e->first_line, x = e->scroll_x;
    const int line = edit_line_from_char(w, e->caret), shown = edit_visible_lines(w);
    if (line < e->first_line)
        e->first_line = line;
    else if (line >= e->first_line + shown)
        e->first_line = line - shown + 1;
    const EditLayout lay = edit_layout(w);
    const int from = std::max(0, edit_line_index(w, line));
    const int caret_x = text_extent(lay.font, e->text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(e->caret - from)));
    const int width = text_width(w, lay);
    // The same sideways: a caret at pixel 250 in a width of 100 gives an offset of 151, which puts
    // it on the last visible column.
    if (caret_x < e->scroll_x)
        e->scroll_x = caret_x;
    else if (caret_x >= e->scroll_x + width)
        e->scroll_x = caret_x - width + 1;
    settle_edit_scroll(w, *e);
    // Compared with the offsets saved on entry, so that moving the caret within the visible part
    // does not repaint from here.
    if (e->first_line != first || e->scroll_x != x)
        invalidate(w);
}

// ---- List boxes and status bars ----

void list_reset(Win w)
{
    if (WindowData* d = data(w)) {
        d->items.clear();
        d->selection = -1;
        d->top = 0;
        d->invalid = true;
    }
}
void list_add(Win w, const std::string& text)
{
    if (WindowData* d = data(w)) {
        d->items.push_back(text);
        d->invalid = true;
    }
}
int list_count(Win w) { return data(w) ? static_cast<int>(data(w)->items.size()) : 0; }
const std::string& list_item(Win w, int i)
{
    WindowData* d = data(w);
    // A bad index or window gives the shared empty string. The reference to a real item is good
    // only until the list changes.
    return d && i >= 0 && i < static_cast<int>(d->items.size()) ? d->items[static_cast<std::size_t>(i)] : kEmpty;
}
void list_set_selection(Win w, int i)
{
    if (WindowData* d = data(w)) {
        // An index out of range clears the selection. The parent is not notified; that happens
        // only for choices made with the mouse.
        d->selection = i >= 0 && i < static_cast<int>(d->items.size()) ? i : -1;
        d->invalid = true;
    }
}
int list_selection(Win w) { return data(w) ? data(w)->selection : -1; }
void list_set_top(Win w, int i)
{
    // Stops at the last item, so at least one line stays in view; an empty list gives 0.
    if (WindowData* d = data(w))
        d->top = std::clamp(i, 0, std::max(0, static_cast<int>(d->items.size()) - 1));
}
int list_top(Win w) { return data(w) ? data(w)->top : 0; }

void button_set_check(Win w, bool on)
{
    if (WindowData* d = data(w)) {
        // Changes this button alone; no other radio button is unchecked here.
        d->checked = on;
        d->invalid = true;
    }
}
bool button_pressed(Win w)
{
    const WindowData* d = data(w);
    return d && d->pressed;
}

bool button_checked(Win w) { return data(w) && data(w)->checked; }

void status_set_parts(Win w, const std::vector<int>& right_edges)
{
    if (WindowData* d = data(w)) {
        // There is never less than one part: an empty list becomes a single part of -1. Parts that
        // remain keep their texts and new ones start empty.
        d->parts = right_edges.empty() ? std::vector<int>{-1} : right_edges;
        d->part_texts.resize(d->parts.size());
        d->invalid = true;
    }
}
const std::vector<int>& status_parts(Win w)
{
    static const std::vector<int> none;
    return data(w) ? data(w)->parts : none;
}
void status_set_text(Win w, int part, const std::string& text)
{
    WindowData* d = data(w);
    if (d && part >= 0 && part < static_cast<int>(d->part_texts.size())) {
        d->part_texts[static_cast<std::size_t>(part)] = text;
        d->invalid = true;
    }
}
std::string status_text(Win w, int part)
{
    WindowData* d = data(w);
    return d && part >= 0 && part < static_cast<int>(d->part_texts.size()) ? d->part_texts[static_cast<std::size_t>(part)] : std::string();
}

void clipboard_set_text(const std::string& text)
{
    // Plain text and named formats displace each other: placing one clears the other, so readers
    // do not meet leftovers of an earlier copy. The presenter is told last, when the new contents
    // can already be read.
    clipboard = text;
    clipboard_items.clear();
    if (const Presenter* p = active_presenter(); p && p->clipboard_placed)
        p->clipboard_placed();
}
std::string clipboard_text()
{
    // Under a presenter with a system clipboard, another program's text is the one to paste.
    std::string foreign;
    if (const Presenter* p = active_presenter(); p && p->foreign_clipboard_text && p->foreign_clipboard_text(foreign))
        return foreign;
    return clipboard;
}
void clipboard_set_data(const std::string& format, const std::string& bytes)
{
    clipboard_set_formats({{format, bytes}});
}
void clipboard_set_formats(const std::vector<std::pair<std::string, std::string>>& formats)
{
    clipboard.clear();
    clipboard_items.clear();
    // All formats of one copy go in together with a single notice to the presenter. Calling
    // clipboard_set_data once per format would leave only the last. Entries without a name are
    // dropped.
    for (const auto& f : formats)
        if (!f.first.empty())
            clipboard_items.push_back(f);
    if (const Presenter* p = active_presenter(); p && p->clipboard_placed)
        p->clipboard_placed();
}
std::vector<std::string> clipboard_formats()
{
    std::vector<std::string> out;
    for (const auto& f : clipboard_items)
        out.push_back(f.first);
    return out;
}
bool clipboard_data(const std::string& format, std::string* bytes)
{
    // The first entry of that name wins if it was given twice. bytes must point to a string, and
    // it is left alone when the format is absent.
    for (const auto& f : clipboard_items)
        if (f.first == format) {
            *bytes = f.second;
            return true;
        }
    return false;
}
bool clipboard_available()
{
    if (!clipboard_fails)
        return true;
    // The failure asked for is used up here, so a caller that tries again succeeds.
    clipboard_fails = false;
    return false;
}
void fail_next_clipboard_for_tests() { clipboard_fails = true; }

// ---- Tool tips ----

namespace {
// A window that a tip can speak for. With ask set, the stored text is only a starting value, and
// the tool's parent is asked for the words each time the tip is about to show.
struct Tool {
    Win window = 0;
    std::string text;
    bool ask = false;
};
std::map<Win, std::vector<Tool>> tip_tools;
// The tool each tip is showing for; 0 or no entry means that the tip is hidden.
std::map<Win, Win> tip_showing;

// The pointer aims into the tip's list and is good until a tool is added or removed, which a
// notified parent may do.
Tool* find_tool(Win tip, Win tool)
{
    auto it = tip_tools.find(tip);
    if (it == tip_tools.end())
        return nullptr;
    for (Tool& t : it->second)
        if (t.window == tool)
            return &t;
    return nullptr;
}

void notify_tool(Win tip, Win tool, int code, std::string* text)
{
    ToolTipNotify n;
    n.tip = tip;
    n.tool = tool;
    n.code = code;
    // The parent writes its answer into n during the call. A tool without a parent gets no answer,
    // so the text comes back empty and tool_tip_hover shows nothing.
    if (Win parent = parent_of(tool))
        send_message(parent, kWmNotify, static_cast<WParam>(control_id(tool)), reinterpret_cast<LParam>(&n));
    if (text)
        *text = n.text;
}
}  // namespace

Win create_tool_tip(Win owner)
{
    Win tip = create_window(kWsExTopmost, "ToolTip", "", kWsPopup | kWsBorder, 0, 0, 1, 1, 0, owner, 0);
    if (tip)
        tip_tools[tip];
    return tip;
}

void tool_tip_add(Win tip, Win tool, const std::string& text, bool ask_text)
{
    if (!is_window(tip) || !is_window(tool))
        return;
    // Adding a tool again updates its entry, so each tool appears once in a tip's list.
    if (Tool* t = find_tool(tip, tool)) {
        t->text = text;
        t->ask = ask_text;
        return;
    }
    tip_tools[tip].push_back(Tool{tool, text, ask_text});
}

void tool_tip_remove(Win tip, Win tool)
{
    auto it = tip_tools.find(tip);
    if (it == tip_tools.end())
        return;
    // A visible tip is taken down first, so that the parent still gets kTipPop for the tool.
    if (tip_showing[tip] == tool)
        tool_tip_pop(tip);
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [tool](const Tool& t) { return t.window == tool; }), v.end());
}

bool tool_tip_has(Win tip, Win tool) { return find_tool(tip, tool) != nullptr; }

bool tool_tip_hover(Win tip, Win tool)
{
    Tool* t = find_tool(tip, tool);
    if (!t || !is_window(tool))
        return false;
    if (tip_showing[tip] && tip_showing[tip] != tool)
        tool_tip_pop(tip);
    // Copied before the parent is asked, because its handler may change the list that t points
    // into; t is not used after that.
    std::string text = t->text;
    if (t->ask)
        notify_tool(tip, tool, kTipGetText, &text);
    if (text.empty())
        return false;
    set_window_text(tip, text);
    const TextMetrics m = text_metrics(kFontVariable);
    const int w = text_extent(kFontVariable, text) + 8, h = m.height + 6;
    Point at = client_to_screen(tool, Point{0, 0});
    // Kept on the screen: a tool at x = 1250 with a tip 100 wide puts it at 1180. A tip wider than
    // the screen starts at 0.
    int x = std::clamp(at.x, 0, std::max(0, metric(kScreenWidth) - w));
    int y = at.y + 20;
    // No room below, so it goes above the tool: with the tool at y = 1010 and a tip 20 high, 1030
    // + 20 passes 1024 and the tip moves to 990.
    if (y + h > metric(kScreenHeight))
        y = std::max(0, at.y - h);
    move_window(tip, x, y, w, h);
    show_window(tip, kShowNoActivate);
    tip_showing[tip] = tool;
    notify_tool(tip, tool, kTipShow, nullptr);
    return true;
}

void tool_tip_pop(Win tip)
{
    Win tool = tip_showing[tip];
    if (!tool)
        return;
    // Cleared before the parent is told, so that a handler which pops the tip again finds nothing
    // to do.
    tip_showing[tip] = 0;
    show_window(tip, kShowHide);
    if (is_window(tool))
        notify_tool(tip, tool, kTipPop, nullptr);
}

Win tool_tip_shown_for(Win tip)
{
    // Uses find rather than the index operator, so that asking does not add an entry.
    auto it = tip_showing.find(tip);
    return it == tip_showing.end() ? 0 : it->second;
}

void fail_next_creation_for_tests(const std::string& cls) { failing_class = cls; }

// Drops everything at once without kWmDestroy or any other message, so procedures get no chance to
// free what they hang on their windows. Handles, the cascade and registered message numbers start
// over, which makes values kept from before meaningless. Slot 0 is put back as the null window.
void reset_window_system()
{
    failing_class.clear();
    windows.assign(1, WindowData{});
    tops.clear();
    classes.clear();
    queue.clear();
    registered.clear();
    timers.clear();
    focus_window = capture_window = active = client_window = active_child = 0;
    clipboard.clear();
    clipboard_items.clear();
    clipboard_fails = false;
    cascade = 0;
    tip_tools.clear();
    tip_showing.clear();
}

}  // namespace pf
