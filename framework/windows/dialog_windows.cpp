/*
 * Shows dialogs built from a plain list of control descriptions and runs their input. The
 * description is the model: after each event the list is laid out again and refresh_dialog_window
 * brings the child windows into line with it, keeping them where it can. Dialogs of one class
 * share one top-level window, which is hidden rather than destroyed, and a list of opened dialogs
 * remembers where the keyboard was. With a presenter active the input loops wait for real events;
 * without one, answers come from a queue of text. Each show must be paired with a hide, which
 * gives the keyboard back and removes the controls.
 */
#include "framework/windows/dialog_windows.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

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
// Holds at most one entry per dialog window: added by show_dialog_window, removed by
// hide_dialog_window.
std::vector<Opened> opened;

// Looks up by class alone, so two dialogs of the same class cannot be on the screen side by side;
// showing the second takes over the window of the first.
pf::Win find_dialog(const char* cls)
{
    for (pf::Win w : pf::top_level_windows())
        if (pf::window_class(w) == cls)
            return w;
    return 0;
}

// The class and styles of a control's window.
const char* control_class(const DialogControl& c, unsigned& style, unsigned& ex)
{
    const char* cls = "Static";
    style = pf::kWsChild | pf::kWsVisible;
    ex = 0;
    switch (c.kind) {
    case kControlGroup: cls = "Button"; style |= pf::kBsGroupBox; break;
    case kControlRadio: cls = "Button"; style |= pf::kBsRadioButton; break;
    // The default flag is part of the style, so moving it to another button makes same_windows
    // fail and the controls are built anew.
    case kControlButton: cls = "Button"; style |= pf::kBsPushButton | (c.default_button ? pf::kBsDefaultButton : 0u); break;
    case kControlCombo: cls = "ComboBox"; ex = pf::kWsExClientEdge; break;
    case kControlEntry: cls = "Edit"; ex = pf::kWsExClientEdge; break;
    case kControlList: cls = "ListBox"; ex = pf::kWsExClientEdge; break;
    default: break;
    }
    return cls;
}

// A label's colours: greyed when disabled, a swatch's own colour; none for the others.
bool label_colours(const DialogControl& c, pf::Colour& text, pf::Colour& back)
{
    if (c.kind != kControlLabel)
        return false;
    if (c.swatch >= 0) {
        // Text and background get the same colour, so any text of a swatch blends into its patch.
        // The mask keeps the low 24 bits.
        text = back = static_cast<pf::Colour>(c.swatch) & 0xFFFFFF;
        return true;
    }
    if (!c.enabled) {
        text = pf::sys_colour(pf::kColourButtonShadow);
        back = pf::sys_colour(pf::kColourButtonFace);
        return true;
    }
    return false;
}

// The control's state shown by its window (made or kept).
void apply_control(pf::Win w, const DialogControl& c)
{
    // Only buttons lose their mnemonic marks; the text of the other kinds is passed on as it is.
    pf::set_window_text(w, c.kind == kControlButton ? without_mnemonics(c.text) : c.text);
    pf::set_window_font(w, pf::kFontVariable);
    pf::enable_window(w, c.enabled);
    pf::Colour text = 0, back = 0;
    if (label_colours(c, text, back))
        pf::set_control_colours(w, text, back);
    if (c.kind == kControlRadio)
        pf::button_set_check(w, c.checked);
    if (c.kind == kControlEntry) {
        pf::edit_set_limit(w, 0);
        pf::edit_set_text(w, c.text);
        const int n = static_cast<int>(c.text.size());
        // An entry that is not selected gets its caret after the last character, which matches
        // field_dialog_answers: typed characters are added at the end there.
        pf::edit_set_selection(w, c.text_selected ? 0 : n, n);
    }
    if (c.kind == kControlList) {
        // The first shown line has to be read before the list is emptied and refilled, since it
        // decides below where the list is scrolled to.
        const int top = pf::list_top(w);
        pf::list_reset(w);
        for (const std::string& item : c.items)
            pf::list_add(w, item);
        pf::list_set_selection(w, c.selected);
        // The chosen line is kept in view.
        const int shown = std::max(1, (c.height - 4) / std::max(1, pf::text_metrics(pf::kFontVariable).height));
        // A window kept from before keeps its first shown line while the chosen one is in view.
        const int n = static_cast<int>(c.items.size());
        if (c.selected >= 0 && (c.selected < top || c.selected >= top + shown))
            pf::list_set_top(w, std::max(0, c.selected - shown + 1));
        else
            pf::list_set_top(w, c.selected < 0 ? 0 : std::clamp(top, 0, std::max(0, n - 1)));
    }
    pf::invalidate(w);
}

// The window is created with empty text and then filled by apply_control, the same routine that
// updates kept windows, so new and kept controls look alike.
pf::Win make_control(pf::Win dialog, const DialogControl& c)
{
    unsigned style = 0, ex = 0;
    const char* cls = control_class(c, style, ex);
    pf::Win w = pf::create_window(ex, cls, "", style, c.x, c.y, c.width, c.height, dialog, 0, c.id);
    if (w)
        apply_control(w, c);
    return w;
}

// True when the dialog's child windows are the controls' own (the same ids, classes, styles and
// label colours, in order): they are then kept, so that a list clicked twice sees a double click.
bool same_windows(pf::Win dialog, const std::vector<DialogControl>& controls)
{
    const std::vector<pf::Win> kids = pf::children_of(dialog);
    if (kids.size() != controls.size())
        return false;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const DialogControl& c = controls[i];
        unsigned style = 0, ex = 0;
        const char* cls = control_class(c, style, ex);
        if (pf::control_id(kids[i]) != c.id || pf::window_class(kids[i]) != cls ||
            (pf::style_of(kids[i]) | pf::kWsVisible) != style || pf::ex_style_of(kids[i]) != ex)
            return false;
        pf::Colour t = 0, b = 0, wt = 0, wb = 0;
        const bool own = label_colours(c, t, b), has = pf::control_colours(kids[i], &wt, &wb);
        // Both sides must agree on having colours at all, and then on their values. apply_control
        // only sets colours and never removes them, so a label that goes from greyed to enabled
        // needs a new window.
        if (own != has || (own && (t != wt || b != wb)))
            return false;
    }
    return true;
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

// Turns a client size into the size of the whole window, in place, using the same style and frame
// as show_dialog_window creates; the two must stay the same or the controls would not fit.
void dialog_outer_size(int& width, int& height)
{
    pf::Rect r = pf::frame_from_client(kDialogStyle, pf::kWsExDialogModalFrame, pf::Rect{0, 0, width, height});
    width = r.width();
    height = r.height();
}

// Takes the outer size, as dialog_outer_size gives it. Returns 0 when the window could not be
// created. It does not wait for input: the caller reads events or answers afterwards and then
// hides the dialog.
pf::Win show_dialog_window(const char* cls, const std::string& title, int width, int height,
                           const std::vector<DialogControl>& controls, int focus)
{
    // Before the program's classes exist (a command run from a test) the layer's own class serves.
    if (!pf::class_registered(cls))
        cls = kCommonDialogClass;
    // A window left hidden by an earlier dialog of this class is used again, with its title, size,
    // place and controls replaced below.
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
    // A frame at left 100 and 800 wide puts a dialog 300 wide at 100 + 250 = 350. The inner max
    // keeps the upper bound from falling below 0 for a dialog wider than the screen, which
    // std::clamp does not allow.
    const int x = std::clamp(over.left + (over.width() - width) / 2, 0, std::max(0, pf::metric(pf::kScreenWidth) - width));
    const int y = std::clamp(over.top + (over.height() - height) / 2, 0, std::max(0, pf::metric(pf::kScreenHeight) - height));
    pf::move_window(w, x, y, width, height);
    // Must come before refresh_dialog_window, which moves the focus into the dialog. A dialog
    // shown again without being hidden keeps its first entry, so the focus still goes back to the
    // place outside it.
    if (std::none_of(opened.begin(), opened.end(), [w](const Opened& o) { return o.dialog == w; }))
        opened.push_back({w, pf::get_focus()});
    refresh_dialog_window(w, controls, focus);
    pf::show_window(w, pf::kShowNormal);
    pf::bring_to_top(w);
    pf::set_active_window(w);
    pf::invalidate(w);
    return w;
}

// Works from the whole list of controls each time, not from changes. Only the children are
// touched: the size and title of the dialog stay as they were shown.
void refresh_dialog_window(pf::Win dialog, const std::vector<DialogControl>& controls, int focus)
{
    if (!pf::is_window(dialog))
        return;
    // The windows are kept when they are still the controls' own and take the model's state;
    // else they are made again from the model (a dialog has few), so every change shows.
    pf::Win focused = 0;
    if (same_windows(dialog, controls)) {
        const std::vector<pf::Win> kids = pf::children_of(dialog);
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const DialogControl& c = controls[i];
            pf::move_window(kids[i], c.x, c.y, c.width, c.height);
            apply_control(kids[i], c);
            // Labels and groups do not take the keyboard, even if their id is asked for; the
            // dialog itself gets it then.
            if (c.id == focus && c.kind != kControlLabel && c.kind != kControlGroup)
                focused = kids[i];
        }
    } else {
        for (pf::Win k : pf::children_of(dialog))
            pf::destroy_window(k);
        for (const DialogControl& c : controls) {
            pf::Win k = make_control(dialog, c);
            if (k && c.id == focus && c.kind != kControlLabel && c.kind != kControlGroup)
                focused = k;
        }
    }
    pf::set_focus(focused ? focused : dialog);
    pf::invalidate(dialog);
}

// Does nothing for a window that no longer exists. The dialog stays as a hidden, empty window for
// show_dialog_window to find again.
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
    // Comes after the frame is activated, so that the remembered control has the last word on the
    // focus. That control may have been destroyed while the dialog was up, hence the check.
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

// Lays out labelled fields, then the extras, then a centred row of buttons, all measured in the
// font's average width and in quarters of its line height. Extras give their y from the end of the
// fields, not from the top of the dialog. On return width and height are those of the outer
// window.
std::vector<DialogControl> field_dialog_controls(const std::vector<LabelledField>& fields, const std::vector<std::string>& buttons,
                                                 const std::vector<DialogControl>& extras, int focus, bool focus_selected,
                                                 int& width, int& height)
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
        // Field labels take ids from 40000 upwards; field, extra and button ids must stay clear of
        // them, since controls are found by id.
        out.push_back(dialog_control(40000 + static_cast<int>(i), kControlLabel, x0, y + 3, widest, h, fields[i].label));
        DialogControl f = dialog_control(fields[i].id, kControlEntry, fx, y, field_width, 7 * u, fields[i].value);
        // Fields without the keyboard count as wholly selected; the focused one does only until
        // something is typed into it.
        f.text_selected = f.id != focus || focus_selected;
        out.push_back(f);
        // With a line height of 16, u is 4: an entry is 28 high and the rows are 32 apart, leaving
        // 4 between them.
        y += 8 * u;
    }
    int room = 0, extras_right = 0;
    for (const DialogControl& e : extras) {
        DialogControl moved = e;
        moved.y += y;
        out.push_back(moved);
        // The lowest extra decides how far the buttons move down, whatever the order of the list.
        // Extras ending at 16 and 36 make room 40 when u is 4.
        room = std::max(room, e.y + e.height + u);
        extras_right = std::max(extras_right, e.x + e.width + 2 * cw);
    }
    y += room;
    const int n = static_cast<int>(buttons.size());
    const int row = n * 12 * cw + std::max(0, n - 1) * 12;
    // The widest of fields, button row and extras wins. With cw 7, two buttons need 2 * 84 + 12 =
    // 180, so at least 208 with the side margins, and the row then starts at 14.
    const int client_width = std::max({fields.empty() ? 0 : fx + field_width + 2 * cw, row + 4 * cw, extras_right});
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
                          const std::vector<std::string>& buttons, const std::vector<DialogControl>& extras)
{
    int width = 0, height = 0;
    // The keyboard starts in the first field, or on the first button if there are no fields, the
    // same place where field_dialog_answers starts.
    const int focus = fields.empty() ? kFieldDialogFirstButton : fields[0].id;
    std::vector<DialogControl> controls = field_dialog_controls(fields, buttons, extras, focus, true, width, height);
    return show_dialog_window(kCommonDialogClass, title, width, height, controls, focus);
}

// Runs the dialog until a button, Enter, Escape or a close, then returns lines such as "field 12 =
// abc" for edited fields, with the pressed button's label or "cancel" last. Typing changes the
// caller's fields directly, so a second call after a refused OK goes on from the typed values.
// Fields, buttons and extras must be those the dialog was shown with.
std::vector<std::string> field_dialog_answers(pf::Win dialog, std::vector<LabelledField>& fields,
                                              const std::vector<std::string>& buttons, const std::vector<DialogControl>& extras)
{
    // The Tab order: fields first, then buttons. An index below fields.size() is thus a field, and
    // one above it, less fields.size(), is a button's place in its list.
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
        // The windows are redrawn from the model before each wait, so the edit state kept here is
        // what the screen shows; the entry windows are not read back.
        refresh_dialog_window(dialog, field_dialog_controls(fields, buttons, extras, focus, selected, width, height), focus);
        pf::UiEvent e;
        if (!next_dialog_event(dialog, e))
            break;
        LabelledField* field = at < fields.size() ? &fields[at] : nullptr;
        if (e.kind == pf::kUiControl) {
            // A click: the keyboard goes to the control, as Tab takes it there; a button is pressed.
            const auto k = std::find(order.begin(), order.end(), e.code);
            // Clicks on controls outside the Tab order, such as the extras, change nothing.
            if (k == order.end())
                continue;
            at = static_cast<std::size_t>(k - order.begin());
            selected = true;
            if (at >= fields.size()) {
                pressed = buttons[at - fields.size()];
                break;
            }
        } else if (e.kind == pf::kUiChar) {
            // Control codes and 127 are dropped here, because Tab, Backspace, Enter and Escape are
            // handled as key presses below.
            if (field && e.code >= 32 && e.code != 127) {
                // The first character after entering a field replaces the whole selected value;
                // later ones are appended.
                field->value = (selected ? std::string() : field->value) + static_cast<char>(e.code);
                selected = false;
                changed[at] = true;
            }
        } else if (e.code == pf::kKeyTab && !order.empty()) {
            // Going back is done by adding size - 1, which avoids a negative value: with 4 stops,
            // Shift+Tab at 0 gives (0 + 3) % 4 = 3. Arriving selects the field.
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
    // Every way out of the loop comes through here, the close and the quit request included.
    end_dialog_input();
    return answers;
}

// The rows start at y 0 and are meant as extras, which field_dialog_controls moves below the
// fields. A blank line still takes up its row, at least one character wide.
std::vector<DialogControl> label_rows(const std::vector<std::string>& lines, int first_id)
{
    const pf::TextMetrics t = pf::text_metrics(pf::kFontVariable);
    const int cw = t.average_width, h = t.height, u = h / 4;
    std::vector<DialogControl> out;
    int y = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int width = std::max(cw, pf::text_extent(pf::kFontVariable, lines[i]));
        out.push_back(dialog_control(first_id + static_cast<int>(i), kControlLabel, 2 * cw, y, width, h, lines[i]));
        y += h + u;
    }
    return out;
}

namespace {

std::vector<DialogControl> progress_controls(const std::string& text, int& width, int& height)
{
    const pf::TextMetrics t = pf::text_metrics(pf::kFontVariable);
    const int cw = t.average_width, h = t.height, u = h / 4;
    // Short texts get a width of 36 characters, so the dialog does not become too narrow; longer
    // ones widen it by their measured extent.
    const int text_width = std::max(36 * cw, pf::text_extent(pf::kFontVariable, text) + 2 * cw);
    std::vector<DialogControl> out;
    out.push_back(dialog_control(kProgressText, kControlLabel, 2 * cw, 3 * u, text_width, h, text));
    const int client_width = text_width + 4 * cw;
    DialogControl b = dialog_control(kProgressCancel, kControlButton, (client_width - 12 * cw) / 2, 3 * u + h + 3 * u, 12 * cw, 7 * u,
                                     "Cancel");
    b.default_button = true;
    out.push_back(b);
    width = client_width;
    // With a line height of 16, the button starts at 12 + 16 + 12 = 40 and is 28 high, so the
    // client area is 80 high.
    height = b.y + b.height + 3 * u;
    dialog_outer_size(width, height);
    return out;
}

}  // namespace

// Returns at once so the caller can work on, calling set_progress_text and progress_cancelled in
// between and hide_progress_dialog at the end. The close box is switched off meanwhile, leaving
// the Cancel button and the keys.
pf::Win show_progress_dialog(const std::string& title, const std::string& text)
{
    int width = 0, height = 0;
    const std::vector<DialogControl> controls = progress_controls(text, width, height);
    pf::Win w = show_dialog_window(kCommonDialogClass, title, width, height, controls, kProgressCancel);
    if (w)
        pf::set_close_enabled(w, false);
    return w;
}

void set_progress_text(pf::Win dialog, const std::string& text)
{
    // A hidden dialog is left alone; refreshing it would build controls and move the keyboard into
    // a window that cannot be seen.
    if (!pf::is_window(dialog) || !pf::is_visible(dialog))
        return;
    int width = 0, height = 0;
    refresh_dialog_window(dialog, progress_controls(text, width, height), kProgressCancel);
}

// Meant to be asked again and again during long work. Without a presenter only an Escape waiting
// ahead counts.
bool progress_cancelled(pf::Win dialog)
{
    if (!dialogs_wait_for_user())
        return pf::ui_escape_ahead();
    // The dialog is shown as it is now (the program does not wait at its idle point meanwhile).
    if (const pf::Presenter* p = pf::active_presenter(); p && p->present)
        p->present();
    // Picks out the events that mean cancel: a click on this dialog's own button, or one of the
    // keys that press it, as Cancel is the only control that takes the keyboard.
    return pf::ui_take_arrived([dialog](const pf::UiEvent& e) {
        if (e.kind == pf::kUiControl)
            return e.window == dialog && e.code == kProgressCancel;
        return e.kind == pf::kUiKeyDown && (e.code == pf::kKeyEscape || e.code == pf::kKeyEnter || e.code == pf::kKeySpace);
    });
}

void hide_progress_dialog(pf::Win dialog)
{
    if (!pf::is_window(dialog))
        return;
    // The window is used again by other dialogs of the common class, so its close box must work
    // again before it is put away.
    pf::set_close_enabled(dialog, true);
    hide_dialog_window(dialog);
}

// Drops a single mark and turns a doubled one into a literal one: "&Save" gives "Save" and "A&&B"
// gives "A&B". A single mark at the very end is kept.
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
        // Plain char may be signed, so without the cast bytes from 128 up could be negative and
        // fall under 32. Byte 233 stays as it is, while 27 and 133 become question marks.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || (u >= 127 && u < 160))
            c = '?';
    }
    return shown;
}

// Chooses between the two ways of answering throughout: true means real events, false means queued
// text answers.
bool dialogs_wait_for_user() { return pf::active_presenter() != nullptr; }

// Waits for the next event the dialog cares about and drops the others. False means the dialog is
// over, by a quit request or because its window is gone or hidden, and callers treat that as
// cancel.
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
        // Keys, and what the dialog's own controls say of clicks on them.
        if (e.kind == pf::kUiKeyDown || e.kind == pf::kUiChar || (e.kind == pf::kUiControl && e.window == dialog))
            return true;
    }
}

// Clears leftover keystrokes, so that those typed at the dialog do not act on what has the
// keyboard next.
void end_dialog_input() { pf::ui_purge_keyboard(); }

// Returns whether an answer was given, not which one: Cancel also returns true, with answer set to
// "cancel". Without a presenter it returns false when no text answer is queued.
bool run_ok_cancel_dialog(const std::string& title, const std::vector<std::string>& lines, int first_id,
                          std::string& answer)
{
    const std::vector<std::string> buttons = {"OK", "Cancel"};
    std::vector<LabelledField> none;
    const std::vector<DialogControl> labels = label_rows(lines, first_id);
    const pf::Win w = show_field_dialog(title, none, buttons, labels);
    bool given = false;
    if (w && dialogs_wait_for_user()) {
        const std::vector<std::string> typed = field_dialog_answers(w, none, buttons, labels);
        given = true;
        // The pressed button is the last entry; anything other than the OK label, such as Escape
        // or a close, counts as cancel.
        answer = !typed.empty() && typed.back() == "OK" ? "ok" : "cancel";
    } else {
        given = pf::ui_take_text_answer(answer);
    }
    hide_dialog_window(w);
    return given;
}

// Repeats until accept agrees to the values or the user cancels, and returns true only in the
// first case. accept may be called several times, each time with the current values.
bool run_checked_field_dialog(const std::string& title, std::vector<LabelledField>& fields,
                              const std::vector<DialogControl>& extras,
                              const std::function<bool(const std::vector<LabelledField>&)>& accept)
{
    const std::vector<std::string> buttons = {"OK", "Cancel"};
    const pf::Win w = show_field_dialog(title, fields, buttons, extras);
    const bool keys = w && dialogs_wait_for_user();
    bool taken = false, refused = false;
    for (bool more = true; more && !taken;) {
        // One round: at the front end everything typed until a button is pressed, in the
        // terminal the next queued answer.
        std::vector<std::string> answers;
        if (keys) {
            answers = field_dialog_answers(w, fields, buttons, extras);
        } else {
            std::string a;
            if (pf::ui_take_text_answer(a))
                answers.push_back(a);
            else
                answers.push_back(refused ? "cancel" : "ok");
        }
        for (const std::string& a : answers) {
            if (a.rfind("field ", 0) == 0) {
                const int id = std::atoi(a.c_str() + 6);
                // Splits at the first " = ", so a value may contain one itself: "field 12 = a = b"
                // sets field 12 to "a = b". An id that matches no field changes nothing.
                const std::size_t eq = a.find(" = ");
                for (LabelledField& f : fields)
                    if (f.id == id && eq != std::string::npos)
                        f.value = a.substr(eq + 3);
                refused = false;  // the values are checked again
                continue;
            }
            // Case is ignored because the button's label is "Cancel" while Escape and the close
            // give "cancel". Any other word counts as OK.
            if (strcasecmp(a.c_str(), "cancel") == 0) {
                more = false;  // Cancel, Escape, the window's close
            } else {
                taken = accept(fields);
                refused = !taken;
            }
            break;
        }
    }
    hide_dialog_window(w);
    return taken;
}

}  // namespace vr
