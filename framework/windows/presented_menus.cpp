#include "framework/windows/presented_menus.h"

#include <algorithm>
#include <cstdint>

#include "framework/command/message_line.h"
#include "framework/command/prompting.h"
#include "framework/windows/context_menus.h"
#include "framework/windows/menus.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/window_table.h"
#include "platform/presenter.h"
#include "platform/ui_metrics.h"

namespace vr {

namespace {

bool inside(const pf::Rect& r, pf::Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

pf::Rect united(const pf::Rect& a, const pf::Rect& b)
{
    if (b.width() <= 0 || b.height() <= 0)
        return a;
    return pf::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The menus are painted in screen coordinates: the part of the client picture they cover is
// copied into a scratch picture that starts at the screen's origin, painted and copied back.
void paint_over(pf::Win top, pf::Raster& client, pf::Point origin)
{
    if (top != get_main_window())
        return;
    MenuPictureLayout lay = menu_picture_layout();
    if (lay.titles.empty())
        return;
    pf::Rect u = united(united(lay.bar, lay.drop_down), lay.submenu);
    pf::Rect on{std::max({u.left, origin.x, 0}), std::max({u.top, origin.y, 0}), std::min(u.right, origin.x + client.width),
                std::min(u.bottom, origin.y + client.height)};
    if (on.width() <= 0 || on.height() <= 0)
        return;
    pf::Raster scratch;
    pf::raster_init(scratch, on.right, on.bottom, 0);
    auto copy = [&](bool into_scratch) {
        for (int y = on.top; y < on.bottom; ++y) {
            pf::Colour* s = scratch.pixels.data() + static_cast<std::ptrdiff_t>(y) * scratch.width + on.left;
            pf::Colour* c = client.pixels.data() + static_cast<std::ptrdiff_t>(y - origin.y) * client.width + (on.left - origin.x);
            if (into_scratch)
                std::copy_n(c, on.width(), s);
            else
                std::copy_n(s, on.width(), c);
        }
    };
    copy(true);
    paint_menus(scratch);
    copy(false);
}

bool pointer_button(pf::Win top, pf::Point screen, int button, bool down)
{
    if (top != get_main_window() || button != 1) {
        // Any other press closes an open menu and does nothing more.
        if (!down || open_drop_down_index() < 0)
            return false;
        open_drop_down(-1);
        return true;
    }
    MenuPictureLayout lay = menu_picture_layout();
    Menu* bar = menu_of(main_menu);
    if (!bar || lay.titles.empty())
        return false;
    int open = open_drop_down_index();
    bool on_menus = inside(lay.bar, screen) || (open >= 0 && (inside(lay.drop_down, screen) || inside(lay.submenu, screen)));
    if (!down)
        return on_menus;
    for (std::size_t i = 0; i < lay.titles.size() && i < bar->items.size(); ++i)
        if (inside(lay.titles[i], screen)) {
            const MenuItem& it = bar->items[i];
            // A press on the open title closes its drop-down; a greyed title opens nothing.
            open_drop_down(static_cast<int>(i) == open || it.greyed || !it.submenu ? -1 : static_cast<int>(i));
            if (!it.submenu && !it.greyed && it.id)
                pf::send_message(get_main_window(), pf::kWmCommand, pf::make_wparam(static_cast<int>(it.id), 0), 0);
            return true;
        }
    // The open submenu lies over what is beside it; a press on its item runs it.
    const bool in_submenu = open >= 0 && inside(lay.submenu, screen);
    if (open >= 0 && (in_submenu || inside(lay.drop_down, screen))) {
        const int sub_row = open_drop_down_submenu_index();
        const Menu* sub = in_submenu ? submenu_of_row(sub_row) : drop_down_menu();
        const std::vector<pf::Rect>& rows = in_submenu ? lay.submenu_rows : lay.rows;
        for (std::size_t i = 0; sub && i < rows.size() && i < sub->items.size(); ++i) {
            const MenuItem& it = sub->items[i];
            if (!inside(rows[i], screen))
                continue;
            // A submenu's entry opens it beside its row; separators, greyed items and a
            // submenu's own submenus leave the menu open.
            if (!in_submenu && it.submenu && !it.greyed) {
                open_drop_down_submenu(static_cast<int>(i));
                set_drop_down_highlight(static_cast<int>(i));
                return true;
            }
            if (it.separator || it.greyed || it.submenu || !it.id)
                return true;
            open_drop_down(-1);
            pf::send_message(get_main_window(), pf::kWmCommand, pf::make_wparam(static_cast<int>(it.id), 0), 0);
            return true;
        }
        return true;
    }
    if (open >= 0) {
        // A press anywhere else closes the menu and does nothing more.
        open_drop_down(-1);
        return true;
    }
    return inside(lay.bar, screen);
}

// The rows of a menu that can be chosen, and their shown texts.
void menu_rows(const Menu& m, std::vector<bool>& choosable, std::vector<std::string>& shown)
{
    for (const MenuItem& it : m.items) {
        choosable.push_back(!it.separator && !it.greyed);
        shown.push_back(it.separator ? std::string() : it.text);
    }
}

// The row of rows under the pointer (not a separator), -1 for none.
int row_under(const std::vector<pf::Rect>& rows, const Menu& m, pf::Point screen)
{
    int row = -1;
    for (std::size_t i = 0; i < rows.size() && i < m.items.size(); ++i)
        if (inside(rows[i], screen) && !m.items[i].separator)
            row = static_cast<int>(i);
    return row;
}

// The pointer over the open drop-down marks the row under it and opens the submenu of a row
// that holds one (another row closes it); over the open submenu it marks the submenu's row,
// the drop-down's row staying marked. Elsewhere the marks go, an open submenu staying open.
bool pointer_motion(pf::Win top, pf::Point screen)
{
    if (top != get_main_window() || !drop_down_menu())
        return false;
    MenuPictureLayout lay = menu_picture_layout();
    const Menu* sub = drop_down_menu();
    if (const Menu* beside = submenu_of_row(open_drop_down_submenu_index()); beside && inside(lay.submenu, screen)) {
        set_submenu_highlight(row_under(lay.submenu_rows, *beside, screen));
        return true;
    }
    const int row = row_under(lay.rows, *sub, screen);
    if (row >= 0) {
        open_drop_down_submenu(row);
        set_drop_down_highlight(row);
    } else if (open_drop_down_submenu_index() < 0) {
        set_drop_down_highlight(-1);
    } else {
        set_submenu_highlight(-1);
    }
    return inside(lay.drop_down, screen) || inside(lay.bar, screen);
}

// The keys of an open drop-down: Up and Down move the mark over the rows that can be chosen,
// Left and Right open the drop-down of the title beside it, Enter or an entry's mnemonic runs
// the entry, Escape closes the menu. On an entry that holds a submenu, Right, Enter or its
// mnemonic opens the submenu with its first row marked; the keys then work in the submenu, where
// Left or Escape closes it and Right goes on to the next title. Other keys do nothing while a
// drop-down is open.
bool drop_down_key(const pf::UiEvent& e)
{
    const Menu* drop = drop_down_menu();
    const Menu* bar = menu_of(main_menu);
    if (!drop || !bar)
        return false;
    const int sub_row = open_drop_down_submenu_index();
    const Menu* beside = submenu_of_row(sub_row);
    const bool in_sub = beside && submenu_highlight() >= 0;
    const Menu* sub = in_sub ? beside : drop;
    std::vector<bool> choosable;
    std::vector<std::string> shown;
    menu_rows(*sub, choosable, shown);
    const int row = in_sub ? submenu_highlight() : drop_down_highlight();
    auto mark = [&](int r) { in_sub ? set_submenu_highlight(r) : set_drop_down_highlight(r); };
    auto open_beside = [&](int i) {
        open_drop_down_submenu(i);
        set_drop_down_highlight(i);
        if (const Menu* m = submenu_of_row(i)) {
            std::vector<bool> rows;
            std::vector<std::string> texts;
            menu_rows(*m, rows, texts);
            set_submenu_highlight(next_menu_row(rows, -1, 1));
        }
    };
    auto run = [&](int i) {
        const MenuItem& it = sub->items[static_cast<std::size_t>(i)];
        if (!in_sub && it.submenu) {
            open_beside(i);
            return;
        }
        // A submenu's own submenu does not open; it leaves the menu as it is.
        if (it.submenu || !it.id)
            return;
        open_drop_down(-1);
        pf::send_message(get_main_window(), pf::kWmCommand, pf::make_wparam(static_cast<int>(it.id), 0), 0);
    };
    if (e.kind == pf::kUiChar) {
        if (const int i = mnemonic_row(shown, choosable, e.code); i >= 0)
            run(i);
        return true;
    }
    if (e.kind != pf::kUiKeyDown)
        return true;
    const bool row_opens = !in_sub && row >= 0 && row < static_cast<int>(choosable.size()) && choosable[static_cast<std::size_t>(row)] &&
                           sub->items[static_cast<std::size_t>(row)].submenu;
    switch (e.code) {
    case pf::kKeyUp:
    case pf::kKeyDown:
        mark(next_menu_row(choosable, row, e.code == pf::kKeyDown ? 1 : -1));
        if (!in_sub)
            open_drop_down_submenu(-1);  // moving off the entry closes its submenu
        break;
    case pf::kKeyLeft:
    case pf::kKeyRight: {
        if (in_sub && e.code == pf::kKeyLeft) {
            open_drop_down_submenu(-1);
            break;
        }
        if (row_opens && e.code == pf::kKeyRight) {
            open_beside(row);
            break;
        }
        std::vector<bool> titles;
        for (const MenuItem& it : bar->items)
            titles.push_back(it.submenu && !it.greyed);
        const int to = next_menu_row(titles, open_drop_down_index(), e.code == pf::kKeyRight ? 1 : -1);
        if (to >= 0 && to != open_drop_down_index()) {
            open_drop_down(to);
            if (const Menu* next = drop_down_menu()) {
                std::vector<bool> rows;
                std::vector<std::string> texts;
                menu_rows(*next, rows, texts);
                set_drop_down_highlight(next_menu_row(rows, -1, 1));
            }
        }
        break;
    }
    case pf::kKeyEnter:
        if (row >= 0 && row < static_cast<int>(choosable.size()) && choosable[static_cast<std::size_t>(row)])
            run(row);
        break;
    case pf::kKeyEscape:
        if (in_sub)
            open_drop_down_submenu(-1);
        else
            open_drop_down(-1);
        break;
    default: break;
    }
    return true;
}

// ---- Pop-up menus as windows of their own ----

// The pop-up being tracked: its window, the submenu open beside it (the index of its entry in
// the pop-up's entries, and its window), and what the pointer chose there.
struct TrackedPopup {
    pf::Win window = 0;
    int sub_entry = -1;
    pf::Win sub_window = 0;
    int chosen = 0;
    bool done = false;
    int hot = -1;           // the marked entry of the pop-up (an index of its entries)
    int sub_hot = -1;       // the marked entry of the open submenu (an index of its entries)
    bool keys_in_sub = false;  // Up and Down move in the submenu
};
TrackedPopup tracked;
constexpr char kPopupMenuClass[] = "VornPopupMenu";

// A menu as its own window paints it, from its client origin: the pop-up, or the entries of its
// open submenu as a menu of their own.
OpenPopup menu_at_origin(bool submenu)
{
    OpenPopup p;
    if (!submenu) {
        p.entries = open_popup.entries;
    } else if (tracked.sub_entry >= 0 && tracked.sub_entry < static_cast<int>(open_popup.entries.size())) {
        const auto first = open_popup.entries.begin() + tracked.sub_entry + 1;
        const int n = std::min<int>(open_popup.entries[static_cast<std::size_t>(tracked.sub_entry)].submenu_entries,
                                    static_cast<int>(open_popup.entries.end() - first));
        p.entries.assign(first, first + n);
        for (PopupEntry& e : p.entries)
            e.depth = 0;
    }
    p.highlight = submenu ? tracked.sub_hot : tracked.hot;
    return p;
}

// The menus' windows painted again after their marks changed.
void mark_entries(int hot, int sub_hot)
{
    if (hot != tracked.hot && tracked.window)
        pf::invalidate(tracked.window);
    if (sub_hot != tracked.sub_hot && tracked.sub_window)
        pf::invalidate(tracked.sub_window);
    tracked.hot = hot;
    tracked.sub_hot = sub_hot;
}
OpenPopup popup_at_origin() { return menu_at_origin(false); }

// The index in the menu's entries of the row under a client point of its window, -1 for none.
int row_entry_at(const OpenPopup& p, pf::Point at)
{
    PopupLayout lay = popup_layout(p);
    std::size_t row = 0;
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        if (p.entries[i].depth != 0)
            continue;
        if (row < lay.rows.size() && inside(lay.rows[row], at))
            return static_cast<int>(i);
        ++row;
    }
    return -1;
}

// The submenu of entry index opened beside its row (none for -1), kept on the screen.
void open_submenu(int index)
{
    if (index == tracked.sub_entry)
        return;
    if (tracked.sub_window && pf::is_window(tracked.sub_window))
        pf::destroy_window(tracked.sub_window);
    tracked.sub_window = 0;
    tracked.sub_entry = index;
    tracked.sub_hot = -1;
    tracked.keys_in_sub = false;
    if (index < 0)
        return;
    OpenPopup sub = menu_at_origin(true);
    OpenPopup main = popup_at_origin();
    PopupLayout main_lay = popup_layout(main), lay = popup_layout(sub);
    int row = 0;
    for (int i = 0; i < index; ++i)
        row += main.entries[static_cast<std::size_t>(i)].depth == 0;
    const pf::Point o = pf::client_to_screen(tracked.window, pf::Point{0, 0});
    const int w = lay.frame.width(), h = lay.frame.height();
    int x = o.x + main_lay.frame.width() - 3, y = o.y + main_lay.rows[static_cast<std::size_t>(row)].top - 1;
    if (x + w > pf::metric(pf::kScreenWidth))
        x = o.x - w + 3;
    x = std::max(0, x);
    y = std::max(0, std::min(y, pf::metric(pf::kScreenHeight) - h));
    tracked.sub_window = pf::create_window(0, kPopupMenuClass, "", pf::kWsPopup, x, y, w, h, 0, tracked.window, 0);
    if (tracked.sub_window) {
        pf::set_user_data(tracked.sub_window, 1);
        pf::show_window(tracked.sub_window, pf::kShowNoActivate);
    }
}

// A button released over an entry: an entry that can be chosen is chosen, a submenu entry opens
// its submenu, anything else (the release of the press that opened the menu) does nothing.
void released_over(const OpenPopup& p, int index, bool in_submenu)
{
    if (index < 0)
        return;
    const PopupEntry& e = p.entries[static_cast<std::size_t>(index)];
    if (e.greyed)
        return;
    if (!in_submenu && e.submenu_entries > 0) {
        open_submenu(index);
        return;
    }
    tracked.chosen = e.id;
    tracked.done = true;
}

std::intptr_t popup_menu_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    const pf::Point at{static_cast<std::int16_t>(pf::low_word(lp)), static_cast<std::int16_t>(pf::high_word(lp))};
    if (msg == pf::kWmPaint) {
        paint_popup_menu(pf::window_raster(w), menu_at_origin(pf::user_data(w) == 1));
        return 0;
    }
    if (msg < pf::kWmMouseMove || msg > pf::kWmMButtonDblClk || w != tracked.window)
        return pf::def_window_proc(w, msg, wp, lp);
    // The pop-up holds the mouse: a point outside it may lie on its open submenu.
    bool in_submenu = false;
    pf::Point local = at;
    if (!inside(pf::client_rect(w), at) && tracked.sub_window && pf::is_window(tracked.sub_window)) {
        const pf::Point screen = pf::client_to_screen(w, at), o = pf::client_to_screen(tracked.sub_window, pf::Point{0, 0});
        const pf::Point in_sub{screen.x - o.x, screen.y - o.y};
        if (inside(pf::client_rect(tracked.sub_window), in_sub)) {
            in_submenu = true;
            local = in_sub;
        }
    }
    const bool in_menu = in_submenu || inside(pf::client_rect(w), at);
    switch (msg) {
    case pf::kWmMouseMove: {
        // The entry under the pointer is marked; off the menus only an open submenu's entry
        // stays marked.
        const int under = in_menu ? row_entry_at(menu_at_origin(in_submenu), local) : -1;
        if (in_submenu)
            mark_entries(tracked.sub_entry, under);
        else
            mark_entries(under >= 0 ? under : tracked.sub_window ? tracked.sub_entry : -1, -1);
        tracked.keys_in_sub = in_submenu;
        return 0;
    }
    case pf::kWmLButtonDown:
    case pf::kWmRButtonDown:
    case pf::kWmLButtonDblClk:
    case pf::kWmRButtonDblClk:
    case pf::kWmMButtonDown:
        // A press outside the menus leaves them; the press does nothing more.
        if (!in_menu)
            tracked.done = true;
        return 0;
    case pf::kWmLButtonUp:
    case pf::kWmRButtonUp: {
        const OpenPopup p = menu_at_origin(in_submenu);
        released_over(p, in_menu ? row_entry_at(p, local) : -1, in_submenu);
        return 0;
    }
    default:
        return 0;
    }
}

// The keys of the tracked pop-up, in the submenu while the keys are there: Up and Down move the
// mark over the entries that can be chosen, Right or Enter on a submenu's entry opens it with
// its first entry marked, Left or Escape closes the submenu, Enter or an entry's mnemonic
// chooses the entry. False when the key leaves the menu (Escape without a submenu).
bool popup_key(const pf::UiEvent& ev)
{
    const bool in_sub = tracked.keys_in_sub && tracked.sub_window;
    const OpenPopup p = menu_at_origin(in_sub);
    std::vector<bool> choosable;
    std::vector<std::string> shown;
    for (const PopupEntry& e : p.entries) {
        choosable.push_back(e.depth == 0 && !e.greyed);
        shown.push_back(e.depth == 0 ? e.text : std::string());
    }
    const int hot = in_sub ? tracked.sub_hot : tracked.hot;
    auto set_hot = [&](int i) {
        if (in_sub)
            mark_entries(tracked.hot, i);
        else
            mark_entries(i, tracked.sub_hot);
    };
    auto enter = [&](int i) {
        const PopupEntry& e = p.entries[static_cast<std::size_t>(i)];
        if (!in_sub && e.submenu_entries > 0) {
            open_submenu(i);
            tracked.keys_in_sub = tracked.sub_window != 0;
            std::vector<bool> rows;
            for (const PopupEntry& k : menu_at_origin(true).entries)
                rows.push_back(!k.greyed);
            mark_entries(i, next_menu_row(rows, -1, 1));
            return;
        }
        tracked.chosen = e.id;
        tracked.done = true;
    };
    auto close_sub = [&] {
        const int entry = tracked.sub_entry;
        open_submenu(-1);
        mark_entries(entry, -1);
    };
    if (ev.kind == pf::kUiChar) {
        if (const int i = mnemonic_row(shown, choosable, ev.code); i >= 0)
            enter(i);
        return true;
    }
    if (ev.kind != pf::kUiKeyDown)
        return true;
    const bool usable = hot >= 0 && hot < static_cast<int>(choosable.size()) && choosable[static_cast<std::size_t>(hot)];
    switch (ev.code) {
    case pf::kKeyUp:
    case pf::kKeyDown: set_hot(next_menu_row(choosable, hot, ev.code == pf::kKeyDown ? 1 : -1)); break;
    case pf::kKeyRight:
        if (!in_sub && usable && p.entries[static_cast<std::size_t>(hot)].submenu_entries > 0)
            enter(hot);
        break;
    case pf::kKeyLeft:
        if (in_sub)
            close_sub();
        break;
    case pf::kKeyEnter:
        if (usable)
            enter(hot);
        break;
    case pf::kKeyEscape:
        if (!in_sub && !tracked.sub_window)
            return false;
        close_sub();
        break;
    default: break;
    }
    return true;
}

// The current list as a pop-up window at screen point (x, y), kept on the screen: the mouse is
// captured by it until an entry is chosen, a press outside it or Escape leaves it, or the
// program is asked to quit. The keys move the mark and choose (popup_key); a submenu opens
// beside its entry when a button is released over that entry.
int track_popup_window(const std::vector<PopupEntry>& entries, int x, int y, int)
{
    if (entries.empty() || tracked.window)
        return 0;
    if (!pf::class_registered(kPopupMenuClass))
        pf::register_class(kPopupMenuClass, popup_menu_proc, 0, pf::sys_colour(pf::kColourButtonFace));
    PopupLayout lay = popup_layout(popup_at_origin());
    const int w = lay.frame.width(), h = lay.frame.height();
    x = std::max(0, std::min(x, pf::metric(pf::kScreenWidth) - w));
    y = std::max(0, std::min(y, pf::metric(pf::kScreenHeight) - h));
    open_popup.x = x;
    open_popup.y = y;
    tracked = TrackedPopup{};
    tracked.window = pf::create_window(0, kPopupMenuClass, "", pf::kWsPopup, x, y, w, h, 0, get_main_window(), 0);
    if (!tracked.window)
        return 0;
    // The menu takes the mouse from whichever window held it (the pressed one), for good.
    pf::show_window(tracked.window, pf::kShowNoActivate);
    pf::set_capture(tracked.window);
    while (!tracked.done && pf::is_window(tracked.window)) {
        pf::UiEvent ev = pf::ui_wait_event();
        if (ev.kind == pf::kUiQuit) {
            // The quit request stays for the loop that waits for it.
            pf::ui_post_quit();
            break;
        }
        if (!popup_key(ev))
            break;
    }
    const int chosen = tracked.done ? tracked.chosen : 0;
    if (pf::get_capture() == tracked.window)
        pf::release_capture();
    // The submenu's window is owned by the pop-up's and goes with it.
    if (pf::is_window(tracked.window))
        pf::destroy_window(tracked.window);
    tracked = TrackedPopup{};
    return chosen;
}

// Layout lines for the rows of an open menu window, by their texts (a submenu's led by its
// entry's text).
void add_menu_rows(std::vector<pf::PresenterHooks::Item>& items, pf::Win w, const OpenPopup& p, const std::string& prefix)
{
    PopupLayout lay = popup_layout(p);
    const pf::Point o = pf::client_to_screen(w, pf::Point{0, 0});
    std::size_t row = 0;
    for (const PopupEntry& e : p.entries)
        if (e.depth == 0 && row < lay.rows.size()) {
            const pf::Rect& r = lay.rows[row++];
            items.push_back({"popup-item " + prefix + menu_label(e.text), pf::Rect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y}});
        }
}

std::vector<pf::PresenterHooks::Item> layout_items(pf::Win top)
{
    std::vector<pf::PresenterHooks::Item> items;
    if (top && top == tracked.window) {
        add_menu_rows(items, top, popup_at_origin(), "");
        return items;
    }
    if (top && top == tracked.sub_window && tracked.sub_entry >= 0) {
        add_menu_rows(items, top, menu_at_origin(true),
                      menu_label(open_popup.entries[static_cast<std::size_t>(tracked.sub_entry)].text) + "/");
        return items;
    }
    MenuPictureLayout lay = menu_picture_layout();
    Menu* bar = menu_of(main_menu);
    if (!bar || top != get_main_window())
        return items;
    for (std::size_t i = 0; i < lay.titles.size() && i < bar->items.size(); ++i)
        items.push_back({"menu-title " + menu_label(bar->items[i].text), lay.titles[i]});
    int open = open_drop_down_index();
    if (open < 0 || open >= static_cast<int>(bar->items.size()))
        return items;
    const Menu* sub = menu_of(bar->items[static_cast<std::size_t>(open)].submenu);
    std::string title = menu_label(bar->items[static_cast<std::size_t>(open)].text);
    for (std::size_t i = 0; sub && i < lay.rows.size() && i < sub->items.size(); ++i)
        if (!sub->items[i].separator)
            items.push_back({"menu-item " + title + "/" + menu_label(sub->items[i].text), lay.rows[i]});
    return items;
}

// The command line's text and selection, the prompt and the message line's two lines, into the
// controls that show them; text windows with new lines painted again.
void sync_command_bar()
{
    if (pf::Win line = command_line_window(); line && pf::window_class(line) == "Edit") {
        const pf::UiCommandLine& cl = pf::ui_command_line;
        if (pf::edit_text(line) != cl.text)
            pf::edit_set_text(line, cl.text);
        pf::edit_set_selection(line, cl.sel_start, cl.sel_end);
    }
    pf::Win bar = window_table[kEntryCommand].bar;
    pf::Win message = window_table[0].message_line;
    if (message && pf::is_window(message)) {
        const MessageLine& m = message_line_of(0);
        std::string text = m.line1 == "\n" ? std::string() : m.line1;
        if (!m.line2.empty())
            text += "\n" + m.line2;
        if (pf::window_text(message) != text)
            pf::set_window_text(message, text);
    }
    // A text window whose lines changed since its picture was painted is painted again.
    for (int n = 1; n <= kEntryCommand && n < kTextViewCount; ++n)
        if (pf::Win pane = window_table[n].pane; pane && !text_views[n].painted)
            pf::invalidate(pane);
    if (pf::Win pane = window_table[kEntryPreview].pane; pane && kTextViewCount > 4 && !text_views[4].painted)
        pf::invalidate(pane);
    for (pf::Win k : bar ? pf::children_of(bar) : std::vector<pf::Win>{})
        if (pf::window_class(k) == "Static" && k != message) {
            if (pf::window_text(k) != bar_label_text)
                pf::set_window_text(k, bar_label_text);
            break;
        }
}

// The wheel goes to the program's own wheel handling, with the pointer's place.
bool wheel(pf::Win, pf::Point screen, int up, unsigned keys)
{
    mouse_wheel(up > 0 ? 120 : -120, (keys & pf::kMkShift) != 0, (keys & pf::kMkControl) != 0, &screen);
    return true;
}

// The window-table entry a window belongs to: its frame, window, pane, bar or list box.
int entry_of(pf::Win w)
{
    if (w && w == get_main_window())
        return kEntryMain;
    for (int n = 0; w && n < kWindowEntries; ++n) {
        const WindowRecord& e = window_table[n];
        if (w == e.frame || w == e.window || w == e.pane || w == e.bar || w == e.list_box)
            return n;
    }
    return -1;
}

}  // namespace

int presented_menu_strip()
{
    return menu_bar_always_shown ? menu_picture_layout().bar.height() : 0;
}

void install_presented_menus()
{
    pf::presenter_hooks.before_present = sync_command_bar;
    pf::presenter_hooks.entry_of = entry_of;
    menu_bar_always_shown = true;
    pf::presenter_hooks.paint_over = paint_over;
    pf::presenter_hooks.pointer_button = pointer_button;
    pf::presenter_hooks.pointer_motion = pointer_motion;
    pf::presenter_hooks.key = drop_down_key;
    pf::presenter_hooks.layout_items = layout_items;
    popup_menu_tracker = track_popup_window;
    pf::presenter_hooks.wheel = wheel;
}

}  // namespace vr
