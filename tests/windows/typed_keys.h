// A presenter for tests that stands in for the user at the X front end: each time the window
// layer waits for input it hands on the next of a list of keys and characters, and a quit request
// when none is left. While it runs, dialogs wait for the user's keys instead of the script.
#pragma once
#include <cctype>
#include <deque>
#include <functional>
#include <string>

#include "platform/presenter.h"

namespace vr::test {

class TypedKeys {
public:
    TypedKeys()
    {
        presenter_.name = "typed keys";
        presenter_.take_input = take_input;
        pending().clear();
        pf::set_presenter(&presenter_);
    }
    ~TypedKeys()
    {
        // What is left (keys, the quit request made when they ran out) goes with the presenter.
        pending().clear();
        looker() = nullptr;
        pf::ui_purge_keyboard();
        pf::ui_wait_event();
        pf::set_presenter(nullptr);
    }
    TypedKeys(const TypedKeys&) = delete;
    TypedKeys& operator=(const TypedKeys&) = delete;

    // A key pressed (a key-down, with the character it types for Enter, Tab, Escape and Space).
    void key(int code, bool shift = false)
    {
        pf::UiEvent e;
        e.kind = pf::kUiKeyDown;
        e.code = code;
        e.shift = shift;
        pending().push_back(e);
    }
    // Characters typed, each a key-down and its character.
    void type(const std::string& text)
    {
        for (char c : text) {
            pf::UiEvent e;
            e.kind = pf::kUiKeyDown;
            e.code = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
            pending().push_back(e);
            e.kind = pf::kUiChar;
            e.code = static_cast<unsigned char>(c);
            pending().push_back(e);
        }
    }
    bool all_taken() const { return pending().empty(); }
    // Called each time the window layer waits, before the next key is handed on (to look at the
    // windows as the user sees them).
    void on_wait(std::function<void()> fn) { looker() = std::move(fn); }

private:
    static std::deque<pf::UiEvent>& pending()
    {
        static std::deque<pf::UiEvent> events;
        return events;
    }
    static std::function<void()>& looker()
    {
        static std::function<void()> fn;
        return fn;
    }
    static void take_input(int wait_ms)
    {
        // A look without waiting (a command's look for Escape) finds nothing typed yet.
        if (wait_ms == 0)
            return;
        if (looker())
            looker()();
        if (pending().empty()) {
            pf::ui_post_quit();
            return;
        }
        pf::ui_push_event(pending().front());
        pending().pop_front();
    }
    pf::Presenter presenter_;
};

}  // namespace vr::test
