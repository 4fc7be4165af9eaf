#include "framework/windows/dialog_windows.h"

#include <algorithm>

#include "framework/windows/window_table.h"
#include "platform/presenter.h"
#include "platform/selection_text.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace vr {

namespace {

constexpr unsigned kDialogStyle = pf::kWsPopup | pf::kWsCaption | pf::kWsSysMenu;

// Where the keyboard was before each shown dialog, to give it back.
struct Opened {
    pf::Win dialog = 0, focus_before = 0;
};
std::vector<Opened> opened;

pf::Win find_dialog(const char* cls)
{
    for (pf::Win w : pf::top_level_windows())
        if (pf::window_class(w) == cls)
            return w;
    return 0;
}

pf::Win make_control(pf::Win dialog, const DialogControl& c)
{
    const char* cls = "Static";
    unsigned style = pf::kWsChild | pf::kWsVisible;
    unsigned ex = 0;
    switch (c.kind) {
    case kControlGroup: cls = "Button"; style |= pf::kBsGroupBox; break;
    case kControlRadio: cls = "Button"; style |= pf::kBsRadioButton; break;
    case kControlButton: cls = "Button"; style |= pf::kBsPushButton | (c.default_button ? pf::kBsDefaultButton : 0u); break;
    case kControlCombo: cls = "ComboBox"; ex = pf::kWsExClientEdge; break;
    case kControlEntry: cls = "Edit"; ex = pf::kWsExClientEdge; break;
    case kControlList: cls = "ListBox"; ex = pf::kWsExClientEdge; break;
    default: break;
    }
    const std::string text = c.kind == kControlButton ? without_mnemonics(c.text) : c.text;
    pf::Win w = pf::create_window(ex, cls, text, style, c.x, c.y, c.width, c.height, dialog, 0, c.id);
    if (!w)
        return 0;
    pf::set_window_font(w, pf::kFontVariable);
    pf::enable_window(w, c.enabled);
    if (c.kind == kControlLabel && !c.enabled)
        pf::set_control_colours(w, pf::sys_colour(pf::kColourButtonShadow), pf::sys_colour(pf::kColourButtonFace));
    if (c.kind == kControlRadio)
        pf::button_set_check(w, c.checked);
    if (c.kind == kControlEntry) {
        pf::edit_set_limit(w, 0);
        pf::edit_set_text(w, c.text);
        const int n = static_cast<int>(c.text.size());
        pf::edit_set_selection(w, c.text_selected ? 0 : n, n);
    }
    if (c.kind == kControlList) {
        for (const std::string& item : c.items)
            pf::list_add(w, item);
        pf::list_set_selection(w, c.selected);
        // The chosen line is kept in view.
        const int shown = std::max(1, (c.height - 4) / std::max(1, pf::text_metrics(pf::kFontVariable).height));
        pf::list_set_top(w, std::max(0, c.selected - shown + 1));
    }
    return w;
}

}  // namespace

DialogControl dialog_control(int id, int kind, int x, int y, int width, int height, const std::string& text)
{
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.text = text;
    return c;
}

void dialog_outer_size(int& width, int& height)
{
    pf::Rect r = pf::frame_from_client(kDialogStyle, pf::kWsExDialogModalFrame, pf::Rect{0, 0, width, height});
    width = r.width();
    height = r.height();
}

pf::Win show_dialog_window(const char* cls, const std::string& title, int width, int height,
                           const std::vector<DialogControl>& controls, int focus)
{
    // Before the program's classes exist (a command run from a test) the layer's own class serves.
    if (!pf::class_registered(cls))
        cls = kCommonDialogClass;
    pf::Win w = find_dialog(cls);
    if (!w) {
        w = pf::create_window(pf::kWsExDialogModalFrame, cls, "", kDialogStyle, 0, 0, width, height, 0, get_main_window(), 0);
        if (!w)
            return 0;
    }
    pf::set_window_text(w, title);
    // Centred over the main frame (over the screen without one), kept on the screen.
    pf::Win frame = get_main_window();
    pf::Rect over = frame && pf::is_window(frame) ? pf::window_rect(frame)
                                                  : pf::Rect{0, 0, pf::metric(pf::kScreenWidth), pf::metric(pf::kScreenHeight)};
    const int x = std::clamp(over.left + (over.width() - width) / 2, 0, std::max(0, pf::metric(pf::kScreenWidth) - width));
    const int y = std::clamp(over.top + (over.height() - height) / 2, 0, std::max(0, pf::metric(pf::kScreenHeight) - height));
    pf::move_window(w, x, y, width, height);
    if (std::none_of(opened.begin(), opened.end(), [w](const Opened& o) { return o.dialog == w; }))
        opened.push_back({w, pf::get_focus()});
    refresh_dialog_window(w, controls, focus);
    pf::show_window(w, pf::kShowNormal);
    pf::bring_to_top(w);
    pf::set_active_window(w);
    pf::invalidate(w);
    return w;
}

void refresh_dialog_window(pf::Win dialog, const std::vector<DialogControl>& controls, int focus)
{
    if (!pf::is_window(dialog))
        return;
    // The controls are made again from the model: a dialog has few, and so every change shows.
    for (pf::Win k : pf::children_of(dialog))
        pf::destroy_window(k);
    pf::Win focused = 0;
    for (const DialogControl& c : controls) {
        pf::Win k = make_control(dialog, c);
        if (k && c.id == focus && c.kind != kControlLabel && c.kind != kControlGroup)
            focused = k;
    }
    pf::set_focus(focused ? focused : dialog);
    pf::invalidate(dialog);
}

void hide_dialog_window(pf::Win dialog)
{
    if (!pf::is_window(dialog))
        return;
    pf::Win back = 0;
    for (auto it = opened.begin(); it != opened.end(); ++it)
        if (it->dialog == dialog) {
            back = it->focus_before;
            opened.erase(it);
            break;
        }
    for (pf::Win k : pf::children_of(dialog))
        pf::destroy_window(k);
    pf::show_window(dialog, pf::kShowHide);
    if (pf::Win frame = get_main_window(); frame && pf::is_window(frame))
        pf::set_active_window(frame);
    pf::set_focus(pf::is_window(back) ? back : 0);
}

pf::Win dialog_control_window(pf::Win dialog, int id)
{
    for (pf::Win k : pf::children_of(dialog))
        if (pf::control_id(k) == id)
            return k;
    return 0;
}

namespace {

std::vector<DialogControl> field_dialog_controls(const std::vector<LabelledField>& fields, const std::vector<std::string>& buttons,
                                                 int focus, bool focus_selected, int& width, int& height)
{
    const pf::TextMetrics t = pf::text_metrics(pf::kFontVariable);
    const int cw = t.average_width, h = t.height, u = h / 4;
    int widest = 0;
    for (const LabelledField& f : fields)
        widest = std::max(widest, pf::text_extent(pf::kFontVariable, f.label));
    const int x0 = 2 * cw, fx = x0 + widest + cw, field_width = 30 * cw;
    std::vector<DialogControl> out;
    int y = 3 * u;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out.push_back(dialog_control(40000 + static_cast<int>(i), kControlLabel, x0, y + 3, widest, h, fields[i].label));
        DialogControl f = dialog_control(fields[i].id, kControlEntry, fx, y, field_width, 7 * u, fields[i].value);
        f.text_selected = f.id != focus || focus_selected;
        out.push_back(f);
        y += 8 * u;
    }
    const int n = static_cast<int>(buttons.size());
    const int row = n * 12 * cw + std::max(0, n - 1) * 12;
    const int client_width = std::max(fx + field_width + 2 * cw, row + 4 * cw);
    int x = (client_width - row) / 2;
    y += u;
    for (int k = 0; k < n; ++k) {
        DialogControl b = dialog_control(kFieldDialogFirstButton + k, kControlButton, x, y, 12 * cw, 7 * u, buttons[static_cast<std::size_t>(k)]);
        b.default_button = k == 0;
        out.push_back(b);
        x += 12 * cw + 12;
    }
    width = client_width;
    height = y + 7 * u + 3 * u;
    dialog_outer_size(width, height);
    return out;
}

}  // namespace

pf::Win show_field_dialog(const std::string& title, const std::vector<LabelledField>& fields,
                          const std::vector<std::string>& buttons)
{
    int width = 0, height = 0;
    const int focus = fields.empty() ? kFieldDialogFirstButton : fields[0].id;
    std::vector<DialogControl> controls = field_dialog_controls(fields, buttons, focus, true, width, height);
    return show_dialog_window(kCommonDialogClass, title, width, height, controls, focus);
}

std::vector<std::string> field_dialog_answers(pf::Win dialog, std::vector<LabelledField>& fields,
                                              const std::vector<std::string>& buttons)
{
    std::vector<int> order;
    for (const LabelledField& f : fields)
        order.push_back(f.id);
    for (std::size_t k = 0; k < buttons.size(); ++k)
        order.push_back(kFieldDialogFirstButton + static_cast<int>(k));
    std::vector<std::string> answers;
    std::vector<bool> changed(fields.size(), false);
    std::size_t at = 0;  // the place in order of the control with the keyboard
    bool selected = true;
    std::string pressed = "cancel";
    for (;;) {
        const int focus = at < order.size() ? order[at] : 0;
        int width = 0, height = 0;
        refresh_dialog_window(dialog, field_dialog_controls(fields, buttons, focus, selected, width, height), focus);
        pf::UiEvent e;
        if (!next_dialog_event(dialog, e))
            break;
        LabelledField* field = at < fields.size() ? &fields[at] : nullptr;
        if (e.kind == pf::kUiChar) {
            if (field && e.code >= 32 && e.code != 127) {
                field->value = (selected ? std::string() : field->value) + static_cast<char>(e.code);
                selected = false;
                changed[at] = true;
            }
        } else if (e.code == pf::kKeyTab && !order.empty()) {
            at = (at + (e.shift ? order.size() - 1 : 1)) % order.size();
            selected = true;
        } else if (e.code == pf::kKeyBack && field) {
            field->value = selected || field->value.empty() ? std::string() : field->value.substr(0, field->value.size() - 1);
            selected = false;
            changed[at] = true;
        } else if (e.code == pf::kKeyEscape) {
            break;
        } else if (e.code == pf::kKeyEnter || (e.code == pf::kKeySpace && !field)) {
            // Enter in a field presses the first button, on a button that button.
            pressed = buttons.empty() ? "ok" : buttons[field ? 0 : at - fields.size()];
            break;
        }
    }
    if (pressed != "cancel")
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (changed[i])
                answers.push_back("field " + std::to_string(fields[i].id) + " = " + fields[i].value);
    answers.push_back(pressed);
    end_dialog_input();
    return answers;
}

std::string without_mnemonics(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&')
            continue;
        out += s[i];
    }
    return out;
}

std::string displayable_name(const std::string& name)
{
    std::string shown = pf::selection_to_latin1(name, true, name.size() + 1).text;
    for (char& c : shown) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || (u >= 127 && u < 160))
            c = '?';
    }
    return shown;
}

bool dialogs_wait_for_user() { return pf::active_presenter() != nullptr; }

bool next_dialog_event(pf::Win dialog, pf::UiEvent& e)
{
    for (;;) {
        e = pf::ui_wait_event();
        if (e.kind == pf::kUiQuit) {
            pf::ui_post_quit();  // the main loop still sees the request
            return false;
        }
        // The window manager's close (or anything else that took the dialog away) cancels it.
        if (!pf::is_window(dialog) || !pf::is_visible(dialog))
            return false;
        if (e.kind == pf::kUiKeyDown || e.kind == pf::kUiChar)
            return true;
    }
}

void end_dialog_input() { pf::ui_purge_keyboard(); }

}  // namespace vr
