// A presenter for tests that stands in for the user at the X front end: each time the window
// layer waits for input it hands on the next of a list of keys, characters and clicks on
// controls, and a quit request when none is left. While it runs, dialogs wait for the user's keys
// and clicks instead of the script.
#pragma once
#include <cctype>
#include <deque>
#include <functional>
#include <string>

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/ui_fonts.h"

namespace vr::test {

class TypedKeys {
public:
    TypedKeys()
    {
        presenter_.name = "typed keys";
        presenter_.take_input = take_input;
        pending().clear();
        missed_clicks() = 0;
        pf::set_presenter(&presenter_);
    }
    ~TypedKeys()
    {
        // What is left (keys, the quit request made when they ran out) goes with the presenter.
        pending().clear();
        looker() = nullptr;
        glancer() = nullptr;
        pf::ui_purge_keyboard();
        pf::ui_wait_event();
        pf::set_presenter(nullptr);
    }
    TypedKeys(const TypedKeys&) = delete;
    TypedKeys& operator=(const TypedKeys&) = delete;

    // A key pressed (a key-down, with the character it types for Enter, Tab, Escape and Space).
    void key(int code, bool shift = false)
    {
        Item item;
        item.e.kind = pf::kUiKeyDown;
        item.e.code = code;
        item.e.shift = shift;
        pending().push_back(item);
    }
    // Characters typed, each a key-down and its character.
    void type(const std::string& text)
    {
        for (char c : text) {
            Item item;
            item.e.kind = pf::kUiKeyDown;
            item.e.code = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
            pending().push_back(item);
            item.e.kind = pf::kUiChar;
            item.e.code = static_cast<unsigned char>(c);
            pending().push_back(item);
        }
    }
    // A left click on the control with id of the topmost shown window that has one (a dialog's
    // button, radio button, field or list): the press and the release routed as the X front end
    // routes them, at the control's centre or on line `line` (from 0, counted from the first
    // shown) of a list; twice in a row for a double click. With ahead, it arrives while a command
    // runs (a look without waiting finds it once the control is shown), as a click on a progress
    // dialog's Cancel does.
    void click(int id, int line = -1, bool twice = false, bool ahead = false)
    {
        Item item;
        item.ahead = ahead;
        item.control = id;
        item.act = [id, line, twice] { click_control(id, line, twice); };
        pending().push_back(item);
    }
    void double_click(int id, int line) { click(id, line, true); }
    // The clicks whose control was not found, or that went to another window.
    static int& missed_clicks()
    {
        static int n = 0;
        return n;
    }
    bool all_taken() const { return pending().empty(); }
    // Called each time the window layer waits, before the next key is handed on (to look at the
    // windows as the user sees them).
    void on_wait(std::function<void()> fn) { looker() = std::move(fn); }
    // Called each time the window layer looks at the input without waiting (while a command
    // runs: a print job's look for its progress dialog's Cancel).
    void on_look(std::function<void()> fn) { glancer() = std::move(fn); }

private:
    struct Item {
        pf::UiEvent e;
        std::function<void()> act;  // a click, in place of the event
        bool ahead = false;
        int control = 0;  // the control a click made ahead waits for (until it is shown)
    };
    static std::deque<Item>& pending()
    {
        static std::deque<Item> events;
        return events;
    }
    static bool control_shown(int id)
    {
        for (pf::Win t : pf::top_level_windows())
            if (pf::is_visible(t))
                for (pf::Win k : pf::children_of(t))
                    if (pf::control_id(k) == id && pf::is_visible(k))
                        return true;
        return false;
    }
    static void click_control(int id, int line, bool twice)
    {
        const std::vector<pf::Win> tops = pf::top_level_windows();
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            if (!pf::is_visible(*it))
                continue;
            for (pf::Win k : pf::children_of(*it)) {
                if (pf::control_id(k) != id || !pf::is_visible(k))
                    continue;
                const pf::Rect r = pf::window_rect(k);
                const pf::Point off = pf::client_offset(k);
                const pf::Rect c = pf::client_rect(k);
                int y = c.bottom / 2;
                if (line >= 0) {
                    const int h = pf::text_metrics(pf::window_font(k) ? static_cast<pf::Font>(pf::window_font(k)) : pf::kFontFixed).height;
                    y = line * h + h / 2;
                }
                const pf::Point at{r.left + off.x + c.right / 2, r.top + off.y + y};
                static pf::ClickState clicks;
                const std::uint32_t now = pf::tick_ms();
                for (int n = 0; n < (twice ? 2 : 1); ++n) {
                    const pf::Routed down = pf::route_button(clicks, *it, at, 1, true, pf::kMkLButton, now);
                    pf::route_button(clicks, *it, at, 1, false, 0, now);
                    if (down.window != k)
                        ++missed_clicks();
                }
                return;
            }
        }
        ++missed_clicks();
    }
    static std::function<void()>& looker()
    {
        static std::function<void()> fn;
        return fn;
    }
    static std::function<void()>& glancer()
    {
        static std::function<void()> fn;
        return fn;
    }
    static void take_input(int wait_ms)
    {
        // A look without waiting (a command's look for Escape) finds nothing typed yet, but a
        // click made ahead.
        if (wait_ms == 0 && glancer())
            glancer()();
        if (wait_ms == 0 && (pending().empty() || !pending().front().ahead || !control_shown(pending().front().control)))
            return;
        if (looker())
            looker()();
        if (pending().empty()) {
            pf::ui_post_quit();
            return;
        }
        const Item item = pending().front();
        pending().pop_front();
        if (item.act)
            item.act();
        else
            pf::ui_push_event(item.e);
    }
    pf::Presenter presenter_;
};

}  // namespace vr::test
