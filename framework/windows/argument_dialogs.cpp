/*
 * Turns a command's argument records into a dialog model, lays that model out as positioned
 * controls, takes the user's or a script's answers and hands the values back. A function's dialog
 * ends in a call line queued for the interpreter, while a captured built-in command's dialog
 * writes into the cells of the top sheet level. Each argument holds its value, its field text and
 * its selected choice side by side, and an edited field counts only after conversion. Control ids
 * carry the argument number times 100, and focus, clicks and keys are decoded from that. A model
 * must be built and laid out before input reaches it; its result stays 0 until OK (1) or Cancel
 * (2).
 */
#include "framework/windows/argument_dialogs.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/definitions.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/system_commands.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/sheet_arguments.h"
#include "framework/windows/window_records.h"
#include "platform/event_log.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace vr {

// A copy of the model as it was when last built, opened or closed. The dialog works on its own
// model, so values changed while it is open show here only after it ends.
DialogModel last_dialog;

namespace {

// True from just before the window is shown until it is hidden again; command_dialog_visible
// reports it.
bool dialog_open = false;




std::string lower(std::string s)
{
    // The cast to unsigned char matters: tolower is undefined for a negative char, which a letter
    // above 127 can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The value text of a choice without its pick-bit prefix.
const char* plain_value(const std::string& v)
{
    // The prefix is a byte 1 followed by bytes 1 to 23, each naming an argument, and it ends at
    // the first byte of 24 or more. The bytes 1, 2, 3, '7' give the value "7". The returned
    // pointer lies inside v, so it holds only as long as v is unchanged.
    const char* p = v.c_str();
    if (*p == 1) {
        ++p;
        while (*p && static_cast<unsigned char>(*p) < 24)
            ++p;
    }
    return p;
}

// Bit k set: argument k is left out when this choice is taken (0: no prefix).
std::uint32_t pick_mask(const std::string& v)
{
    if (v.empty() || v[0] != 1)
        return 0;
    // The prefix names the arguments that stay, so the complement gives those left out. The bytes
    // 1, 2, 3, '7' set bits 2 and 3 (0xC), and the result 0xFFFFFFF3 leaves out every other
    // number. A lone byte 1 names none and returns all bits set. Bytes below 24 keep the shift
    // within 32 bits.
    std::uint32_t named = 0;
    for (std::size_t i = 1; i < v.size() && static_cast<unsigned char>(v[i]) < 24 && v[i]; ++i)
        named |= 1u << static_cast<unsigned char>(v[i]);
    return ~named;
}

// A character type with room is a text held in a.text; without room it is one character code held
// in value.c. The rest of the dialog code relies on this split to know which of the two members
// counts.
bool is_text(const DialogArgument& a) { return a.type == kTypeChar && a.text_room > 0; }

int int_value(const DialogArgument& a)
{
    // Read as unsigned so that a code such as 200 compares and prints as 200 and not as -56.
    return a.type == kTypeChar ? static_cast<unsigned char>(a.value.value.c) : a.value.value.i;
}

// The entry whose value equals the argument's value, or -1.
int matching_choice(const DialogArgument& a)
{
    // The first match wins when two entries have the same value. Texts compare without regard to
    // case, and reals need to be practically identical. A value that is no number reads as 0 and
    // so matches an argument that is 0.
    for (std::size_t k = 0; k < a.choices.size(); ++k) {
        const char* v = plain_value(a.choices[k].value);
        if (a.type == kTypeReal) {
            if (std::fabs(std::atof(v) - a.value.value.r) < 1e-20)
                return static_cast<int>(k);
        } else if (is_text(a)) {
            if (strcasecmp(v, a.text.c_str()) == 0)
                return static_cast<int>(k);
        } else if (std::atoi(v) == int_value(a)) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

void set_from_choice(DialogArgument& a, int k)
{
    // The caller must pass a valid index. The value is taken from the text behind the pick-bit
    // prefix; a.field is left alone, and the controls follow only when apply_pick_bits runs.
    a.selected = k;
    const char* v = plain_value(a.choices[static_cast<std::size_t>(k)].value);
    if (a.type == kTypeReal)
        a.value.value.r = std::atof(v);
    else if (is_text(a))
        a.text = v;
    else if (a.type == kTypeChar)
        a.value.value.c = static_cast<char>(std::atoi(v) & 0xff);
    else
        a.value.value.i = std::atoi(v);
}

// Returns a pointer into d.controls, or null for an id that is not laid out. The pointer is lost
// when layout_dialog rebuilds the controls.
DialogControl* control(DialogModel& d, int id)
{
    for (DialogControl& c : d.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool is_identifier(const std::string& s)
{
    // An empty text or one that begins with a digit is no identifier, so call_value puts such a
    // name in quotes: "_x1" stays bare, "2x" does not.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Removes blanks at both ends, such as the padding that a fixed-width number format puts in front.
std::string trimmed(std::string s)
{
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

}  // namespace

void print_help_line(const std::string& topic)
{
    const std::string line = std::string(help_file_path()) + " " + topic;
    pf::ui_print_tagged("help", line.c_str());
}

DialogMetrics dialog_metrics()
{
    // m.extent is not set here, which makes layout_dialog measure texts with the platform's
    // variable font. A caller that fills in extent gets a layout from its own measure.
    const pf::TextMetrics t = pf::text_metrics(pf::kFontVariable);
    DialogMetrics m;
    m.cw = t.average_width;
    m.h = t.height;
    m.screen_width = pf::metric(pf::kScreenWidth);
    m.caption = pf::metric(pf::kCaptionHeight);
    m.frame = pf::metric(pf::kDialogFrameWidth);
    m.scroll = pf::metric(pf::kVScrollWidth);
    return m;
}

int radios_per_row(int n, int widest, int screen_width)
{
    // The buttons of one row should fit in a third of the screen. With a screen of 1920 a third is
    // 640: four buttons of 150 need 600 and share one row, while four of 160 need exactly 640 and
    // go two by two, because the test for four is strict. Five of 128 also need 640 and still fit
    // in one row.
    const int third = screen_width / 3;
    switch (n) {
    case 1: case 2: case 3: return n;
    case 4: return 4 * widest < third ? 4 : 2;
    case 5: return 5 * widest <= third ? 5 : 3;
    case 6: case 9: return 3;
    case 7: return 4 * widest <= third ? 4 : 3;
    case 8: return 4 * widest <= third ? 4 : 2;
    default: return 3;
    }
}

void layout_dialog(DialogModel& d, const DialogMetrics& m)
{
    auto extent = [&m](const std::string& t) { return m.extent ? m.extent(t) : pf::text_extent(pf::kFontVariable, t); };
    // All controls are made anew, so pointers and enabled states from an earlier layout are gone.
    // Arguments run down the dialog at y, then the extra buttons, then OK, Cancel and Help, and
    // the size follows from the widest row.
    d.controls.clear();
    // Heights are counted in quarters of the text height. With h = 16, u is 4: a field is 28 high
    // and the next row starts 32 further down, which leaves a gap of 4.
    const int cw = m.cw, h = m.h, u = h / 4;
    int y = (4 * h) / 5;
    int widest_row = 0;
    // A narrow radio group that a next one may stand beside: its right edge, top and bottom.
    struct Beside {
        bool open = false;
        int right = 0, top = 0, bottom = 0;
    } beside;
    for (std::size_t ii = 0; ii < d.arguments.size(); ++ii) {
        DialogArgument& a = d.arguments[ii];
        const int i = static_cast<int>(ii);
        if (!a.choices.empty() && a.radios) {
            const int n = static_cast<int>(a.choices.size());
            int widest = 0;
            for (const DialogChoice& c : a.choices)
                widest = std::max(widest, extent(c.text));
            const int per = radios_per_row(n, widest, m.screen_width);
            // Rounded up: 7 buttons at 3 in a row give (7 + 2) / 3 = 3 rows.
            const int rows = (n + per - 1) / per;
            int contents = cw;
            // Several rows need columns of equal width, so each takes the widest text; a single
            // row packs its buttons by their own widths. A button is its text plus 4 * cw wide and
            // the step is 6 * cw, so 2 * cw lies between neighbours.
            if (rows > 1) {
                contents = cw + per * (widest + 6 * cw);
            } else {
                for (const DialogChoice& c : a.choices)
                    contents += extent(c.text) + 6 * cw;
            }
            // The gap after the last button is taken off again, so the group ends where that
            // button ends. With cw = 8 and texts of 20 and 30, contents is 8 + 68 + 78 = 154 and
            // the group 138 wide. One row is 6 * u high: 2 * u on top and 4 * u of button.
            const int group_width = contents - 2 * cw, group_height = (rows * 5 + 1) * u;
            // In the argument dialog a narrow group stands beside a narrow group before it, when
            // the two fit in the dialog's least width.
            const bool narrow = group_width <= 17 * cw;
            int left = 10, top = y, bottom_before = 0;
            // Taking the place beside a group closes it, so no more than two stand in one row; a
            // third narrow group starts a new row and may in turn get a neighbour. A wide group
            // leaves beside.open false.
            if (d.labels_before && narrow && beside.open) {
                left = beside.right + 2 * cw;
                top = beside.top;
                bottom_before = beside.bottom;
                beside.open = false;
            } else {
                beside = {narrow && d.labels_before, left + group_width, top, top + group_height};
            }
            DialogControl g = dialog_control(kDialogGroupBase + i, kControlGroup, left, top, group_width, group_height, a.label);
            g.argument = i;
            d.controls.push_back(g);
            int along = cw;
            for (int k = 0; k < n; ++k) {
                const int row = k / per, col = k % per;
                int x;
                if (rows == 1) {
                    x = left + along;
                    along += extent(a.choices[static_cast<std::size_t>(k)].text) + 6 * cw;
                } else {
                    x = left + cw + col * (widest + 6 * cw);
                }
                // The id is the argument number times 100 plus the button's place: the third
                // button of argument 2 is 202. Key, click and redraw code subtract i * 100 to get
                // the choice back, so a group must have fewer than 100 buttons.
                const std::string& text = a.choices[static_cast<std::size_t>(k)].text;
                DialogControl b = dialog_control(i * 100 + k, kControlRadio, x, top + 2 * u + 5 * u * row, extent(text) + 4 * cw,
                                                 4 * u, text);
                b.argument = i;
                b.checked = k == a.selected;
                d.controls.push_back(b);
            }
            widest_row = std::max(widest_row, g.x + g.width);
            // For a pair the taller group decides where the next row starts, so a low second group
            // cannot let the following control run into the first.
            y = std::max(bottom_before, top + group_height) + 3 * u;
            continue;
        }
        // A combo or an entry field comes between, so a later narrow group may no longer climb
        // back to the earlier one.
        beside.open = false;
        int x = 10;
        if (d.labels_before && !a.label.empty()) {
            DialogControl l;
            l.id = kDialogLabelBase + i;
            l.kind = kControlLabel;
            l.argument = i;
            l.x = x;
            l.y = y + 3;
            l.width = extent(a.label);
            l.height = h;
            l.text = a.label;
            d.controls.push_back(l);
            x += l.width + cw;
            if (a.break_after) {
                // A label with a line break stands on its own row, the control under it.
                x = 10;
                y += 5 * u;
            }
        }
        DialogControl c;
        c.argument = i;
        c.x = x;
        c.y = y;
        c.height = 7 * u;
        // A choice list that is not shown as radio buttons becomes a combo, wide enough for its
        // widest entry and the scroll bar. Its text stays blank when the value matches no entry.
        if (!a.choices.empty()) {
            int widest = 0;
            for (const DialogChoice& ch : a.choices)
                widest = std::max(widest, extent(" " + ch.text));
            c.id = i * 100;
            c.kind = kControlCombo;
            c.width = widest + m.scroll + 2 * cw;
            c.text = a.selected >= 0 ? a.choices[static_cast<std::size_t>(a.selected)].text : "";
        } else {
            // An entry field ends in 1, so it differs from a combo's id: argument 3 has 301 as an
            // entry and 300 as a combo.
            c.id = i * 100 + 1;
            c.kind = kControlEntry;
            // The width follows the kind of value: a text gets its full room but at least 14
            // characters, a single character code 7, and an integer 7 or, from 10000 up in size,
            // 12. A real keeps the 14.
            int chars = 14;
            if (is_text(a))
                chars = std::max(14, a.text_room);
            else if (a.type == kTypeChar)
                chars = 7;
            else if (a.type == kTypeInt)
                chars = std::abs(a.value.value.i) < 10000 ? 7 : 12;
            c.width = chars * cw;
            c.text = a.field;
        }
        d.controls.push_back(c);
        x = c.x + c.width;
        // With labels in front, the text behind the field is the trailing one; otherwise the label
        // itself stands there. The trailing label's id is moved by 100 so that it does not meet
        // the leading label of the same argument.
        const std::string& after = d.labels_before ? a.trailing : a.label;
        if (!after.empty()) {
            DialogControl l;
            l.id = d.labels_before ? kDialogLabelBase + 100 + i : kDialogLabelBase + i;
            l.kind = kControlLabel;
            l.argument = i;
            l.x = x + cw;
            l.y = y + 3;
            l.width = extent(after);
            l.height = h;
            l.text = after;
            d.controls.push_back(l);
            x = l.x + l.width;
        }
        widest_row = std::max(widest_row, x);
        y += 8 * u;
    }
    // The extra buttons on one row, centred.
    int extra_width = 0;
    if (!d.extra_buttons.empty()) {
        int w = 0;
        for (const auto& b : d.extra_buttons)
            w = std::max(w, extent(b.first) + 24);
        // Two buttons share the width of the wider one: texts of 50 and 80 give 104 each and 2 *
        // 104 + 12 = 220 in all. This width is needed before the dialog's own width is fixed,
        // since the row is then centred in it.
        extra_width = d.extra_buttons.size() == 2 ? 2 * w + 12 : w;
        widest_row = std::max(widest_row, extra_width);
    }
    // Three buttons of 12 * cw with two gaps of 12. No dialog gets narrower than this row. With cw
    // = 8 it is 312 wide, the client area at least 336, and the first button then starts at 12.
    const int button_row = 3 * 12 * cw + 24;
    widest_row = std::max({widest_row, button_row, 36 * cw + 2});
    d.width = widest_row + 2 * m.frame + 24;
    d.client_width = d.width - 2 * m.frame;
    if (!d.extra_buttons.empty()) {
        int w = 0;
        for (const auto& b : d.extra_buttons)
            w = std::max(w, extent(b.first) + 24);
        int x = (d.client_width - extra_width) / 2;
        for (std::size_t k = 0; k < d.extra_buttons.size(); ++k) {
            DialogControl b;
            b.id = kDialogExtra1 + static_cast<int>(k);
            b.kind = kControlButton;
            b.width = d.extra_buttons.size() == 2 ? w : extent(d.extra_buttons[k].first) + 24;
            b.x = x;
            b.y = y;
            b.height = 7 * u;
            b.text = d.extra_buttons[k].first;
            d.controls.push_back(b);
            x += b.width + 12;
        }
        y += 8 * u;
    }
    int x = (d.client_width - button_row) / 2;
    const int by = y + h / 2;
    for (const auto& [id, text] : {std::pair<int, const char*>{kDialogOk, "OK"}, {kDialogCancel, "Cancel"}, {kDialogHelp, "Help"}}) {
        DialogControl b;
        b.id = id;
        b.kind = kControlButton;
        b.x = x;
        b.y = by;
        b.width = 12 * cw;
        b.height = 7 * u;
        b.text = text;
        d.controls.push_back(b);
        x += b.width + 12;
    }
    // This is the outer height, with the caption and both frames, while the controls are placed
    // from the top of the client area.
    d.height = by + 7 * u + 10 + m.caption + 2 * m.frame;
    // Has to come last: it sets the enabled state and the texts of controls that must already
    // exist.
    apply_pick_bits(d);
}

void apply_pick_bits(DialogModel& d)
{
    // Everything is worked out afresh from the current choices, so an argument left out by an
    // earlier choice comes back once that choice is given up.
    for (DialogArgument& a : d.arguments)
        a.disabled = false;
    // The order matters. A choice acts on later arguments only, and one that is itself left out
    // has no say: if argument 0 leaves out argument 1, the pick bits of argument 1's choice are
    // skipped. Arguments from number 32 on have no bit and cannot be left out.
    for (std::size_t i = 0; i < d.arguments.size(); ++i) {
        const DialogArgument& a = d.arguments[i];
        if (a.disabled || a.selected < 0 || a.selected >= static_cast<int>(a.choices.size()))
            continue;
        const std::uint32_t mask = pick_mask(a.choices[static_cast<std::size_t>(a.selected)].value);
        for (std::size_t k = i + 1; k < d.arguments.size() && k < 32; ++k)
            if (mask & (1u << k))
                d.arguments[k].disabled = true;
    }
    for (std::size_t i = 0; i < d.arguments.size(); ++i)
        d.arguments[i].value.mark = d.arguments[i].disabled ? -1 : 0;
    // Brings the controls in line with the arguments, labels and group frames included. Controls
    // without an argument are passed over, so an extra button that press_extra_button disabled
    // stays disabled.
    for (DialogControl& c : d.controls) {
        if (c.argument < 0)
            continue;
        c.enabled = !d.arguments[static_cast<std::size_t>(c.argument)].disabled;
        const DialogArgument& a = d.arguments[static_cast<std::size_t>(c.argument)];
        if (c.kind == kControlRadio)
            c.checked = c.id - c.argument * 100 == a.selected;
        else if (c.kind == kControlCombo)
            c.text = a.selected >= 0 ? a.choices[static_cast<std::size_t>(a.selected)].text : "";
        else if (c.kind == kControlEntry)
            c.text = a.field;
    }
}

std::vector<std::pair<std::string, std::string>> parse_extra_buttons(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The form is "text;command~text;command". Only the first '~' and the first ';' of a part
    // divide, so the later ones belong to the command: "A;x~B;y;z" gives A with x and B with
    // "y;z". A part without a text or without a command is dropped, and a valid second part then
    // becomes button 0.
    const std::size_t tilde = text.find('~');
    for (const std::string& part : {text.substr(0, tilde), tilde == std::string::npos ? std::string() : text.substr(tilde + 1)}) {
        const std::size_t semi = part.find(';');
        if (semi == std::string::npos || semi == 0 || semi + 1 >= part.size())
            continue;
        out.emplace_back(part.substr(0, semi), part.substr(semi + 1));
    }
    return out;
}

void press_extra_button(DialogModel& d, int k)
{
    if (k < 0 || k >= static_cast<int>(d.extra_buttons.size()))
        return;
    DialogControl* c = control(d, kDialogExtra1 + k);
    if (c && !c->enabled)
        return;
    const std::string command = d.extra_buttons[static_cast<std::size_t>(k)].second;
    // The growth in open sheet levels is added up in d.levels_opened, which run_open_dialog uses
    // to close them again. A command that leaves fewer levels than before subtracts nothing.
    const int levels = sheet_level_count;
    execute_command_string(command.c_str(), 0);
    if (sheet_level_count > levels)
        d.levels_opened += sheet_level_count - levels;
    // The command the text runs may have become unavailable by what it did.
    const int condition = command_condition_of_string(command.c_str());
    // A condition number below 255 that tests nonzero turns the button off. Nothing turns it on
    // again short of a new layout.
    if (c && condition < 255 && condition_true(condition) != 0)
        c->enabled = false;
}

std::vector<int> dialog_tab_order(const DialogModel& d)
{
    std::vector<int> order;
    // A radio group is one stop, at its checked button or at the first when none is checked:
    // argument 1 with choice 2 selected gives 102. The ids must be formed as in layout_dialog, or
    // the focus would name no control.
    for (std::size_t i = 0; i < d.arguments.size(); ++i) {
        const DialogArgument& a = d.arguments[i];
        if (a.disabled)
            continue;
        const int base = static_cast<int>(i) * 100;
        if (!a.choices.empty() && a.radios)
            order.push_back(base + std::max(0, a.selected));
        else
            order.push_back(a.choices.empty() ? base + 1 : base);
    }
    for (std::size_t k = 0; k < d.extra_buttons.size(); ++k)
        order.push_back(kDialogExtra1 + static_cast<int>(k));
    order.insert(order.end(), {kDialogOk, kDialogCancel, kDialogHelp});
    return order;
}

void dialog_tab(DialogModel& d, bool back)
{
    const std::vector<int> order = dialog_tab_order(d);
    auto at = std::find(order.begin(), order.end(), d.focus);
    // A focus that is not in the list, for instance on an argument since left out, counts as
    // standing before the start: forward goes to the first stop and back to the last. The three
    // bottom buttons keep the list from being empty, so the remainder is defined.
    int k = at == order.end() ? -1 : static_cast<int>(at - order.begin());
    const int n = static_cast<int>(order.size());
    k = back ? (k <= 0 ? n - 1 : k - 1) : (k + 1) % n;
    d.focus = order[static_cast<std::size_t>(k)];
}

std::string dialog_field_text(const DialogArgument& a)
{
    char buf[64];
    // This is the text for the entry field only; a call line formats the value again in
    // call_value. The field widths in the formats have no effect on the result, since the blanks
    // are trimmed.
    if (is_text(a))
        return a.text;
    if (a.type == kTypeReal)
        return trimmed(format_real(a.value.value.r, 0, 0));
    if (a.type == kTypeChar)
        std::snprintf(buf, sizeof buf, "%5d", static_cast<unsigned char>(a.value.value.c));
    else
        std::snprintf(buf, sizeof buf, std::abs(a.value.value.i) < 10000 ? "%5d" : "%8d", a.value.value.i);
    return trimmed(buf);
}

void dialog_type(DialogModel& d, int i, const std::string& text)
{
    if (i < 0 || i >= static_cast<int>(d.arguments.size()))
        return;
    // Just the field text changes. The value stays as it was until dialog_convert_field accepts
    // the text, and field_selected being false is the mark of such an unconverted edit that Enter,
    // Escape, Tab and clicks look at.
    d.arguments[static_cast<std::size_t>(i)].field = text;
    d.arguments[static_cast<std::size_t>(i)].field_selected = false;
    d.focus = i * 100 + 1;
}

int dialog_convert_field(DialogModel& d, int i)
{
    // Returns 0 or an error code for the caller to report. A refused text leaves the value
    // untouched, and the field then goes back to showing that earlier value, so the typed text is
    // gone. The index must be valid and belong to an entry field.
    DialogArgument& a = d.arguments[static_cast<std::size_t>(i)];
    int e = 0;
    if (lookup_name(a.field.c_str()) >= 0) {
        // A command's name would run that command: it is no value.
        format_message_string(kMsgDialogCommandName, {fmt_text(a.field.c_str())});
        e = kShownMessage;
    } else if (is_text(a)) {
        if (static_cast<int>(a.field.size()) > a.text_room && a.text_room > 0) {
            format_message_string(kMessageTextLong, {fmt_int(a.text_room)});
            e = kShownMessage;
        } else {
            a.text = a.field;
        }
    } else {
        ArgumentDescriptor* record = argument_record(a.record);
        // The typed text is put in the shared answer_text, cut to its size, before the converter
        // is called. The converter gets a copy of the cell, so a failure cannot spoil the
        // argument's value.
        std::snprintf(answer_text, sizeof answer_text, "%s", a.field.c_str());
        char buffer[kAnswerSize] = {};
        ArgumentCell cell = a.value;
        e = record ? convert_argument_text(record, buffer, cell) : kErrNoMatch;
        // The result must have the argument's own type, except that an integer also serves for a
        // real: 3 typed for a real is stored as 3.0. Any other type counts as no match even though
        // the conversion itself succeeded.
        if (e == 0 && (cell.type == a.type || (a.type == kTypeReal && cell.type == kTypeInt))) {
            if (a.type == kTypeReal && cell.type == kTypeInt)
                cell.value.r = cell.value.i;
            cell.type = static_cast<std::int16_t>(a.type);
            cell.length = a.value.length;
            a.value.value = cell.value;
        } else if (e == 0) {
            e = kErrNoMatch;
        }
    }
    // The field shows the value again, all selected.
    a.field = dialog_field_text(a);
    a.field_selected = true;
    apply_pick_bits(d);
    return e;
}

void dialog_choose(DialogModel& d, int i, int k)
{
    DialogArgument& a = d.arguments[static_cast<std::size_t>(i)];
    if (k < 0 || k >= static_cast<int>(a.choices.size()))
        return;
    // A choice out of range is ignored. The pick bits are applied at once, since the new choice
    // may leave out later arguments or bring them back.
    set_from_choice(a, k);
    apply_pick_bits(d);
}

void dialog_key(DialogModel& d, int key)
{
    // A focus that names no control is treated as a button. Tab only moves the focus here; the key
    // loop converts an edited field itself before it moves on.
    const DialogControl* c = control(d, d.focus);
    const int kind = c ? c->kind : kControlButton;
    if (key == pf::kKeyTab)
        return dialog_tab(d, false);
    if (kind == kControlEntry) {
        const int i = c->argument;
        DialogArgument& a = d.arguments[static_cast<std::size_t>(i)];
        if (key == pf::kKeyEnter) {
            // The first Enter in an edited field converts it, the next one accepts the dialog. A
            // refused text also leaves the field selected, so after the error a second Enter
            // accepts with the earlier value.
            if (a.field_selected)
                d.result = 1;
            else if (const int e = dialog_convert_field(d, i))
                report_error(e);
        } else if (key == pf::kKeyEscape) {
            // Escape works in two steps as well: in an edited field it brings back the text of the
            // current value, and only from an unedited field does it cancel.
            if (a.field_selected)
                d.result = 2;
            else {
                a.field = dialog_field_text(a);
                a.field_selected = true;
            }
        }
        return;
    }
    if (kind == kControlCombo) {
        if (key == pf::kKeyEnter)
            d.result = 1;
        else if (key == pf::kKeyEscape)
            d.result = 2;
        return;
    }
    // Buttons and radio buttons.
    if (key == pf::kKeyEscape) {
        d.result = 2;
    } else if (key == pf::kKeyEnter || key == pf::kKeySpace) {
        if (c && c->id == kDialogCancel)
            d.result = 2;
        else if (key == pf::kKeyEnter || (c && c->id == kDialogOk))
            d.result = c && (c->id == kDialogHelp || c->id >= kDialogExtra1) ? 0 : 1;
    } else if (c && c->kind == kControlRadio &&
               (key == pf::kKeyLeft || key == pf::kKeyUp || key == pf::kKeyRight || key == pf::kKeyDown)) {
        const int i = c->argument;
        const int n = static_cast<int>(d.arguments[static_cast<std::size_t>(i)].choices.size());
        int k = c->id - i * 100;
        // The arrows go round: with 4 buttons, Left on the first gives (0 + 3) % 4 = 3. The focus
        // moves with the choice because the checked button is the group's tab stop.
        k = (key == pf::kKeyLeft || key == pf::kKeyUp) ? (k + n - 1) % n : (k + 1) % n;
        dialog_choose(d, i, k);
        d.focus = i * 100 + k;
    }
}

void dialog_click(DialogModel& d, int id)
{
    DialogControl* c = control(d, id);
    if (!c || !c->enabled || c->kind == kControlLabel || c->kind == kControlGroup)
        return;
    // Leaving an edited field converts it, as Tab does.
    if (const DialogControl* was = control(d, d.focus); was && was->id != id && was->kind == kControlEntry) {
        const DialogArgument& a = d.arguments[static_cast<std::size_t>(was->argument)];
        // A refused text is reported, but the click still goes through: pressing OK then accepts
        // the dialog with the field's earlier value.
        if (!a.field_selected)
            if (const int err = dialog_convert_field(d, was->argument))
                report_error(err);
    }
    // The focus has to move before the press, because dialog_key acts on the control in focus and
    // reads OK or Cancel from it.
    d.focus = id;
    if (c->kind == kControlRadio) {
        dialog_choose(d, c->argument, id - c->argument * 100);
    } else if (c->kind == kControlButton) {
        // The button pressed, as Space on it.
        if (id == kDialogHelp)
            print_help_line(d.help_topic);
        else if (id >= kDialogExtra1)
            press_extra_button(d, id - kDialogExtra1);
        else
            dialog_key(d, pf::kKeySpace);
    }
}

std::string dialog_terminal_text(const DialogModel& d)
{
    // Writes the dialog as text, with arguments and choices counted from 1 as answer_dialog
    // expects them. A list argument gives a line such as "1 Side: 1 Left, 2* Right", where the
    // star marks the selected choice.
    std::string t = d.title;
    for (std::size_t i = 0; i < d.arguments.size(); ++i) {
        const DialogArgument& a = d.arguments[i];
        t += "\n  " + std::to_string(i + 1) + " " + (a.label.empty() ? std::string("Value") : a.label) + ":";
        if (!a.choices.empty()) {
            for (std::size_t k = 0; k < a.choices.size(); ++k)
                t += std::string(k ? ", " : " ") + std::to_string(k + 1) + (static_cast<int>(k) == a.selected ? "*" : "") +
                     " " + a.choices[k].text;
        } else {
            t += " " + a.field;
        }
        if (a.disabled)
            t += " (off)";
    }
    t += "\n  buttons:";
    for (const auto& b : d.extra_buttons)
        t += " " + without_mnemonics(b.first);
    t += " OK Cancel Help";
    return t;
}

int answer_dialog(DialogModel& d)
{
    pf::ui_print_tagged("dialog", dialog_terminal_text(d).c_str());
    std::string answer;
    d.result = 0;
    // Each answer is "ok", "cancel", "help", the text of an extra button, or "field N = value".
    // The fixed words are tested first, so an extra button with one of those texts cannot be
    // reached this way. Wrong answers are reported and the next one is taken.
    while (d.result == 0 && pf::ui_take_text_answer(answer)) {
        if (strcasecmp(answer.c_str(), "ok") == 0) {
            d.result = 1;
            break;
        }
        if (strcasecmp(answer.c_str(), "cancel") == 0) {
            d.result = 2;
            break;
        }
        if (strcasecmp(answer.c_str(), "help") == 0) {
            // No help viewer here: the request is printed, and the dialog stays.
            print_help_line(d.help_topic);
            continue;
        }
        int extra = -1;
        for (std::size_t k = 0; k < d.extra_buttons.size(); ++k)
            if (strcasecmp(answer.c_str(), without_mnemonics(d.extra_buttons[k].first).c_str()) == 0)
                extra = static_cast<int>(k);
        if (extra >= 0) {
            press_extra_button(d, extra);
            continue;
        }
        // The first " = " with its blanks divides the answer, so the value itself may contain
        // another. In "field 2 = 5" the number after the 6 leading characters is 2, which is
        // argument index 1, and the value is "5". A number that cannot be read becomes index -1
        // and is refused.
        const std::size_t eq = answer.find(" = ");
        if (answer.rfind("field ", 0) != 0 || eq == std::string::npos) {
            show_message(kMsgDialogNoArgument, {fmt_text(answer.c_str())});
            continue;
        }
        const int i = std::atoi(answer.c_str() + 6) - 1;
        const std::string value = answer.substr(eq + 3);
        if (i < 0 || i >= static_cast<int>(d.arguments.size()) || d.arguments[static_cast<std::size_t>(i)].disabled) {
            show_message(kMsgDialogNoArgument, {fmt_text(answer.c_str())});
            continue;
        }
        DialogArgument& a = d.arguments[static_cast<std::size_t>(i)];
        if (a.choices.empty()) {
            dialog_type(d, i, value);
            if (const int e = dialog_convert_field(d, i)) {
                // The refused value is named with its argument; the other fields stay.
                report_error(e);
                show_message(kMsgDialogBadChoice, {fmt_int(i + 1), fmt_text(value.c_str())});
            }
            continue;
        }
        char* end = nullptr;
        // A number in range is taken as the position in the list, anything else is compared with
        // the entry texts. With the entries "10" and "20" the answer "2" picks the second, and
        // "10", too large for a position, finds the first by its text. An empty value reads as 0
        // and is not a position.
        const long k = std::strtol(value.c_str(), &end, 10);
        int chosen = -1;
        if (end && *end == 0 && k >= 1 && k <= static_cast<long>(a.choices.size()))
            chosen = static_cast<int>(k - 1);
        for (std::size_t c = 0; chosen < 0 && c < a.choices.size(); ++c)
            if (strcasecmp(a.choices[c].text.c_str(), value.c_str()) == 0)
                chosen = static_cast<int>(c);
        if (chosen < 0)
            show_message(kMsgDialogBadChoice, {fmt_int(i + 1), fmt_text(value.c_str())});
        else
            dialog_choose(d, i, chosen);
    }
    if (d.result == 0)
        d.result = 1;  // nothing left to answer: OK with the values as they are
    return d.result;
}

std::string prompt_to_label(const std::string& prompt)
{
    // "Enter number of points:" becomes "Number of points". The first letter found is raised even
    // when other characters come before it, so "3 points" gives "3 Points". A colon is taken off
    // only as the very last character.
    std::string s = prompt;
    if (s.size() >= 5) {
        if (strncasecmp(s.c_str(), "enter ", 6) == 0)
            s.erase(0, 6);
        else if (strncasecmp(s.c_str(), "select ", 7) == 0)
            s.erase(0, 7);
    }
    for (char& c : s)
        if (std::isalpha(static_cast<unsigned char>(c))) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            break;
        }
    if (!s.empty() && s.back() == ':')
        s.pop_back();
    return s;
}

int argument_label_text(std::string& text)
{
    // Marks are overwritten with blanks, so the text keeps its length while it is scanned. A
    // backslash goes together with all digits behind it: "\12" becomes three blanks. The returned
    // number of line breaks tells the caller whether the control goes under its label.
    int breaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@') {
            text[i] = ' ';
        } else if (text[i] == '\n') {
            text[i] = ' ';
            ++breaks;
        } else if (text[i] == '\\') {
            text[i] = ' ';
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                text[++i] = ' ';
        }
    }
    // Blanks go first, so that a colon followed by blanks is still found: "Name: " becomes "Name".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.back() == ':')
        text.pop_back();
    return breaks;
}

namespace {

// The text of one argument's value in a call.
std::string call_value(const DialogArgument& a);

// The values of the arguments that are not disabled, separated by ", ".
std::string call_values(const std::vector<DialogArgument>& arguments)
{
    // An argument left out leaves no empty place between the commas: values 3 and 7 around a
    // disabled one give "3, 7".
    std::string out;
    for (const DialogArgument& a : arguments) {
        if (a.disabled)
            continue;
        if (!out.empty())
            out += ", ";
        out += call_value(a);
    }
    return out;
}

// A text as the command language reads it back: a quote or a backslash in it is escaped, so
// that a typed quote cannot end the text early and make the line call something else.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string call_value(const DialogArgument& a)
{
    // A fixed list is written by the entry's full name in lower case, not by its value or its
    // shortened shown text. A value that matches no entry becomes "*". Lists of other kinds fall
    // through and are written as plain values.
    if (!a.choices.empty() && a.static_list) {
        // A list value by its entry: bare when it is an identifier, else quoted.
        const int k = matching_choice(a);
        if (k < 0)
            return "*";
        const std::string t = lower(a.choices[static_cast<std::size_t>(k)].name);
        return is_identifier(t) ? t : quoted(t);
    }
    if (is_text(a))
        return quoted(a.text);
    // Formatted with other settings than the entry field, so the call need not show the same
    // digits as the dialog.
    if (a.type == kTypeReal)
        return trimmed(format_real(a.value.value.r, 2, 0));
    // A single character is written as its code from 0 to 255, not as the character.
    return std::to_string(int_value(a));
}

}  // namespace

std::string format_dialog_call_text(const std::string& name, const std::vector<DialogArgument>& arguments)
{
    std::string out = name;
    for (const DialogArgument& a : arguments)
        if (!a.disabled)
            out += " " + call_value(a);
    return out;
}

std::string function_call_line(const std::string& name, bool has_value, const std::vector<DialogArgument>& arguments,
                               std::string& history)
{
    // A function with a value takes its arguments in parentheses.
    const std::string call = has_value ? name + "(" + call_values(arguments) + ")" : format_dialog_call_text(name, arguments);
    // A call longer than the history holds would be cut into another call: the history keeps
    // the name only.
    history = static_cast<int>(call.size()) > kHistoryCallLimit ? name : call;
    return call;
}

// ---- The command dialog of a function ----

namespace {

// The arguments of function n with their defaults (or saved values).
bool function_arguments(int n, DialogModel& d, const ArgumentCell* saved, int saved_count)
{
    if (n < 0 || static_cast<std::size_t>(n) >= definitions.functions.size())
        return false;
    const FunctionRecord& f = definitions.functions[static_cast<std::size_t>(n)];
    // Collects the arguments in order, and k has to remain their index: pick bits and saved cells
    // both count by it.
    for (int k = 0; k < f.argument_count; ++k) {
        const int entry = argument_index_entry(f.argument_list, f.argument_count, k);
        const int number = entry < 0 ? -1 : entry & kArgumentNumberMask;
        ArgumentDescriptor* record = argument_record(number);
        DialogArgument a;
        a.record = number;
        // An argument without a record still takes its place, as a real without label or choices,
        // so that the later ones keep their numbers.
        if (!record) {
            a.type = kTypeReal;
            d.arguments.push_back(a);
            continue;
        }
        a.type = record->value_type & 0x0f;
        // Either of the bits 0x30 makes a character type a text. The room is at least 1, because
        // with 0 is_text would take the argument for a single character.
        if (a.type == kTypeChar && (record->value_type & 0x30))
            a.text_room = std::max(1, argument_max_int(number));
        a.label = prompt_to_label(prompt_text(record));
        // Fills the shared current_list, which the next argument's list replaces. The entries are
        // therefore copied into strings below.
        if (const int e = resolve_argument_list(record)) {
            report_error(e);
            return false;
        }
        const bool forward = (record->list & kRefKindMask) == kRefConstant;
        for (int i = 0; i < current_list_count; ++i) {
            const char* name = current_list[i].name ? current_list[i].name : "";
            // A first entry that begins with '@' is left out of the choices as long as there is
            // another entry; standing alone it is kept.
            if (i == 0 && name[0] == '@' && current_list_count >= 2)
                continue;
            std::string shown = skip_brace_prefix(name);
            // The dialog shows the name up to its first line break, while the whole name is kept
            // beside it for the call text.
            shown = shown.substr(0, shown.find('\n'));
            a.choices.push_back({prompt_to_label(shown), current_list[i].value ? current_list[i].value : "",
                                 skip_brace_prefix(name)});
        }
        a.static_list = !forward && record->list != 0;
        // Up to 9 choices of an integer or single character become radio buttons. Reals, texts,
        // longer lists and lists of the kRefConstant kind are shown as a combo.
        a.radios = !a.choices.empty() && a.choices.size() <= 9 && a.type != kTypeReal && !is_text(a) && !forward;
        // The value: the saved one of a window, else the default.
        ArgumentCell cell;
        char buffer[kAnswerSize] = {};
        // Saved cells serve the first saved_count arguments, and at most 24; the others take their
        // defaults.
        if (saved && k < saved_count && k < 24) {
            cell = saved[k];
        } else {
            // prompt_mode is shared state: it is -2 just for the request of the default and is put
            // back at once, so that later prompts behave as before.
            const int saved_mode = prompt_mode;
            prompt_mode = -2;
            const char* default_text = nullptr;
            argument_default(record, buffer, cell, &default_text);
            prompt_mode = saved_mode;
        }
        a.value.type = static_cast<std::int16_t>(a.type);
        // The cell may hold another type than the argument, so the numbers are converted: a real
        // 2.9 becomes the integer 2. A text is copied into a.text here, since the buffer it may
        // lie in ends with this pass of the loop.
        if (is_text(a)) {
            a.text = cell.value.p && cell.type == kTypeChar && cell.length > 0 ? static_cast<const char*>(cell.value.p) : "";
        } else if (a.type == kTypeReal) {
            a.value.value.r = cell.type == kTypeInt ? cell.value.i : cell.type == kTypeReal ? cell.value.r : 0.0;
        } else if (a.type == kTypeChar) {
            a.value.value.c = cell.type == kTypeChar ? cell.value.c : static_cast<char>(cell.value.i);
        } else {
            a.value.value.i = cell.type == kTypeReal ? static_cast<int>(cell.value.r) : cell.value.i;
        }
        // The choice and the field text are both derived from the value, so the value must be
        // complete first. A default outside the list leaves selected at -1.
        a.selected = matching_choice(a);
        a.field = dialog_field_text(a);
        d.arguments.push_back(a);
    }
    return true;
}

std::string function_name(int n)
{
    const char* name = command_name(kFunctionValue + n);
    return name ? name : "";
}

// Runs the function with the dialog's values: its call text is run and becomes the newest
// history entry (a call too long for the history is recorded by its name only).
void run_function_call(int n, DialogModel& d)
{
    const std::string name = function_name(n);
    const bool has_value = (definitions.functions[static_cast<std::size_t>(n)].result & kResultTypeMask) != 0;
    std::string history;
    const std::string call = function_call_line(name, has_value, d.arguments, history);
    // The call runs next from the main loop, as a line would, outside the command that opened
    // the dialog, and it is the history's newest entry.
    menu_mode = 0;
    if (history != call)
        show_message(kMsgDialogCallTooLong, {fmt_text(name.c_str()), fmt_int(kHistoryCallLimit)});
    queue_command_line(call.c_str(), history.c_str());
    // When the call draws, its window records it with these values, so that a redraw or the
    // window's dialog gives the same picture again.
    std::vector<ArgumentCell> values;
    // The text cells point into the strings of d, so these cells hold only as long as d does. The
    // length counts the closing null, and mark is -1 for an argument left out and 1 for one that
    // was given.
    for (const DialogArgument& a : d.arguments) {
        ArgumentCell cell = a.value;
        cell.type = static_cast<std::int16_t>(a.type);
        cell.mark = a.disabled ? -1 : 1;
        if (is_text(a)) {
            cell.value.p = const_cast<char*>(a.text.c_str());
            cell.length = static_cast<std::int16_t>(a.text.size() + 1);
        }
        values.push_back(cell);
    }
    record_queued_dialog_call(call, kFunctionValue + n, static_cast<int>(values.size()), values.data());
}

}  // namespace

std::vector<DialogControl> dialog_window_controls(const DialogModel& d)
{
    // Typing changes the argument's field and not the control, so the current text and its
    // selection are put into a copy for the window. OK is the default button wherever the focus
    // is.
    std::vector<DialogControl> out = d.controls;
    for (DialogControl& c : out) {
        if (c.kind == kControlEntry && c.argument >= 0 && c.argument < static_cast<int>(d.arguments.size())) {
            const DialogArgument& a = d.arguments[static_cast<std::size_t>(c.argument)];
            c.text = a.field;
            c.text_selected = a.field_selected;
        }
        c.default_button = c.id == kDialogOk;
    }
    return out;
}

namespace {

// The dialog answered by the user's keys in its window: 1 OK, 2 Cancel (or the window closed).
int run_dialog_from_keys(DialogModel& d, pf::Win w)
{
    d.result = 0;
    int logged = -1;
    while (d.result == 0) {
        if (d.focus != logged) {
            pf::event_log("dialog", "focus " + std::to_string(d.focus));
            logged = d.focus;
        }
        pf::UiEvent e;
        // No further event means the window was closed, which counts as Cancel.
        if (!next_dialog_event(w, e)) {
            d.result = 2;
            break;
        }
        const DialogControl* c = control(d, d.focus);
        const bool entry = c && c->kind == kControlEntry;
        DialogArgument* a = entry ? &d.arguments[static_cast<std::size_t>(c->argument)] : nullptr;
        // A click names its control by id and goes through dialog_click, which also converts a
        // field being left. The key branches below act on the control that has the focus.
        if (e.kind == pf::kUiControl) {
            dialog_click(d, e.code);
        } else if (e.kind == pf::kUiChar) {
            // Characters reach an entry field only; a selected text is replaced by what is typed.
            if (a && e.code >= 32 && e.code != 127)
                dialog_type(d, c->argument, (a->field_selected ? std::string() : a->field) + static_cast<char>(e.code));
        } else if (e.code == pf::kKeyTab) {
            // Leaving an edited field converts it.
            if (a && !a->field_selected)
                if (const int err = dialog_convert_field(d, c->argument))
                    report_error(err);
            dialog_tab(d, e.shift);
        } else if (e.code == pf::kKeyBack && a) {
            // In a selected field Backspace clears the whole text, otherwise it takes the last
            // character. Either way the field counts as edited afterwards, even when it was
            // already empty.
            dialog_type(d, c->argument, a->field_selected || a->field.empty() ? std::string() : a->field.substr(0, a->field.size() - 1));
        } else if ((e.code == pf::kKeyEnter || e.code == pf::kKeySpace) && c && c->id == kDialogHelp) {
            print_help_line(d.help_topic);
        } else if ((e.code == pf::kKeyEnter || e.code == pf::kKeySpace) && c && c->id >= kDialogExtra1) {
            press_extra_button(d, c->id - kDialogExtra1);
        } else if (e.code != pf::kKeySpace || !entry) {
            dialog_key(d, e.code);
        }
        // Redrawn after each event, because one choice can enable, disable or change controls of
        // other arguments.
        refresh_dialog_window(w, dialog_window_controls(d), d.focus);
    }
    end_dialog_input();
    return d.result;
}

// Shows a built dialog in its window and takes its answers (the user's keys when the window
// layer waits for the user, else the script's), with state bit 23 set meanwhile: 1 OK, 2 Cancel.
int run_open_dialog(DialogModel& d, const char* window_class)
{
    // The state bit and dialog_open are set and cleared as a pair around the answers. The number
    // of open levels is noted before any extra button can run.
    flag_set(kDialogStateBit);
    dialog_open = true;
    d.levels_at_open = sheet_level_count;
    d.levels_opened = 0;
    last_dialog = d;
    const pf::Win w = show_dialog_model(d, window_class);
    // Without a window, or when the window layer does not wait for a user, the answers come from
    // the script.
    const int result = w && dialogs_wait_for_user() ? run_dialog_from_keys(d, w) : answer_dialog(d);
    hide_dialog_window(w);
    dialog_open = false;
    flag_clear(kDialogStateBit);
    // The levels the extra buttons opened are closed when just they are still open above.
    if (d.levels_opened > 0 && sheet_level_count - d.levels_at_open == d.levels_opened) {
        if (d.levels_opened == 1)
            request_close_spreadsheet();
        else
            close_spreadsheet_levels(d.levels_opened);
    }
    last_dialog = d;
    return result;
}

int run_function_dialog(int n, const ArgumentCell* saved, int saved_count)
{
    DialogModel d;
    // The result is 0 on every path: a failed build or Cancel just resets menu_mode, and OK leaves
    // the call queued to run later.
    if (!build_function_dialog(n, d, saved, saved_count)) {
        menu_mode = 0;
        return 0;
    }
    const int result = run_open_dialog(d, kFunctionDialogClass);
    if (result == 1)
        run_function_call(n, d);
    else
        menu_mode = 0;
    return 0;
}

}  // namespace

pf::Win show_dialog_model(const DialogModel& d, const char* window_class)
{
    return show_dialog_window(window_class, d.title, d.width, d.height, dialog_window_controls(d), d.focus);
}

bool build_function_dialog(int function, DialogModel& d, const ArgumentCell* saved, int saved_count)
{
    d = DialogModel{};
    if (!function_arguments(function, d, saved, saved_count))
        return false;
    d.title = function_name(function);
    // The help topic uses the name as it stands in the command table; the title's first letter is
    // raised further down, after this use.
    d.help_topic = "commands_" + d.title + ".htm";
    // The function's extra buttons, from the list that message -230 names.
    if (const char* list = message_text(kMsgExtraButtonList); list && *list) {
        const int n = find_list(list, 0);
        if (n >= 0) {
            // Loading this list replaces current_list, which is possible here because
            // function_arguments has already copied the argument lists. If several entries carry
            // the function's name, the last one counts.
            load_list(n);
            for (int i = 0; i < current_list_count; ++i)
                if (current_list[i].name && strcasecmp(current_list[i].name, d.title.c_str()) == 0)
                    d.extra_buttons = parse_extra_buttons(current_list[i].value ? current_list[i].value : "");
        }
    }
    if (!d.title.empty())
        d.title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(d.title[0])));
    // Needs the arguments and the extra buttons complete, since both decide the width and the
    // position of the bottom row.
    layout_dialog(d, dialog_metrics());
    for (const DialogControl& c : d.controls)
        if (c.argument == 0 && c.kind != kControlGroup && c.kind != kControlLabel && (c.kind != kControlRadio || c.checked)) {
            d.focus = c.id;
            break;
        }
    if (d.focus == 0)
        d.focus = kDialogOk;
    last_dialog = d;
    return true;
}

void show_command_dialog(int function) { run_function_dialog(function, nullptr, 0); }

int show_window_command_dialog(int window)
{
    const GraphicsContext& c = graphics_context(window);
    // The recorded row must carry the function bit and at least one argument. The function's
    // number is in its low bits, and the window's saved cells take the place of the defaults.
    if (!(c.recorded_row & kFunctionValue) || c.recorded_arg_count <= 0)
        return 0;  // nothing to ask
    menu_mode = -2;
    return run_function_dialog(c.recorded_row & kFunctionNumberMask, saved_window_arguments(window), c.recorded_arg_count);
}

bool command_dialog_visible() { return dialog_open; }

// ---- The argument dialog of a captured built-in command ----

bool build_argument_dialog(DialogModel& d)
{
    d = DialogModel{};
    d.labels_before = true;
    // The dialog belongs to the command of the top sheet level; with no level open there is
    // nothing to build from.
    if (sheet_level_count <= 0)
        return false;
    SheetLevel& L = sheet_levels[sheet_level_count - 1];
    const int row = L.command_row;
    d.help_topic = std::string("commands_") + command_name(row) + ".htm";
    // Index 91 stands apart from the arguments here: with a backslash it gives the title, and with
    // ']' further down the extra buttons.
    if (const char* t = ctable_find_text_of(row, 91, '\\')) {
        d.title = t;
        argument_label_text(d.title);
    }
    // The loop stops at the first argument it cannot show and skips none, so argument k of the
    // dialog is cell k of the level. show_argument_dialog relies on this when it writes the values
    // back.
    for (int k = 0; k < L.argument_count && k < kCaptureCells; ++k) {
        const int number = argument_record_of_command(row, k);
        ArgumentDescriptor* record = argument_record(number);
        if (!record)
            break;
        // Arguments from the first that is asked silently without a default are not shown.
        if (record->prompt_mode == 2 && (record->default_value & kRefKindMask) == 0)
            break;
        const ArgumentCell& cell = *L.vector[k];
        DialogArgument a;
        a.record = number;
        a.type = record->value_type & 0x0f;
        // The room is also held to the level's text buffer less one, so that an accepted text fits
        // there with its closing null.
        if (a.type == kTypeChar && (record->value_type & 0x30))
            a.text_room = std::max(1, std::min(argument_max_int(number), kCaptureTextSize - 1));
        if (const char* t = ctable_find_text_of(row, k, '\\')) {
            a.label = t;
            a.break_after = argument_label_text(a.label) > 0;
        }
        if (const char* t = ctable_find_text_of(row, k, ']')) {
            a.trailing = t;
            argument_label_text(a.trailing);
        }
        if (const int e = resolve_argument_list(record)) {
            report_error(e);
            return false;
        }
        const int kind = record->list >> 13;
        // Entries are taken for kinds 2 to 4 only; for another kind current_list is not looked at
        // and the argument becomes an entry field.
        for (int i = 0; kind >= 2 && kind <= 4 && i < current_list_count; ++i) {
            const char* name = current_list[i].name ? current_list[i].name : "";
            if (i == 0 && name[0] == '@' && current_list_count >= 2)
                continue;
            std::string shown = skip_brace_prefix(name);
            shown = shown.substr(0, shown.find('\n'));
            // A text from the command table replaces the list's own. It is looked up by the number
            // of the choice counted from 1, not by i: when a first '@' entry was left out, the
            // entry at i = 1 is choice 1.
            if (const char* t = ctable_find_text_of(row, k, static_cast<int>(a.choices.size()) + 1)) {
                shown = t;
                argument_label_text(shown);
            }
            a.choices.push_back({shown, current_list[i].value ? current_list[i].value : "", skip_brace_prefix(name)});
        }
        a.static_list = kind == 2;
        // The same limit of 9 buttons as in a function's dialog, but only for a list of kind 2.
        a.radios = kind == 2 && a.choices.size() < 10 && a.type != kTypeReal && !is_text(a);
        a.value = cell;
        if (is_text(a))
            a.text = cell.value.p && cell.length > 0 ? static_cast<const char*>(cell.value.p) : "";
        a.selected = matching_choice(a);
        a.field = dialog_field_text(a);
        d.arguments.push_back(a);
    }
    if (const char* t = ctable_find_text_of(row, 91, ']'))
        d.extra_buttons = parse_extra_buttons(t);
    layout_dialog(d, dialog_metrics());
    // Argument 0 has id 1 as an entry field and id 0 as a combo or as its first radio button.
    d.focus = d.arguments.empty() ? kDialogOk : (d.arguments[0].choices.empty() ? 1 : 0);
    return true;
}

int show_argument_dialog(SheetCallback)
{
    DialogModel d;
    if (!build_argument_dialog(d))
        return -1;
    // -1 tells the caller that the dialog was not built or not accepted, and then the command's
    // cells are left as they were.
    const int result = run_open_dialog(d, kArgumentDialogClass);
    if (result != 1) {
        menu_mode = 0;
        return -1;
    }
    // The values go into the command's own cells; the sheet's close then records the command.
    SheetLevel& L = sheet_levels[sheet_level_count - 1];
    for (std::size_t k = 0; k < d.arguments.size(); ++k) {
        const DialogArgument& a = d.arguments[k];
        ArgumentCell& cell = *L.vector[k];
        if (is_text(a)) {
            // The text is copied into the level's own buffer and the cell pointed there, because
            // the dialog's strings end with this function. The length counts the closing null, as
            // in the cells of a function call.
            std::snprintf(L.texts[k], kCaptureTextSize, "%s", a.text.c_str());
            cell.value.p = L.texts[k];
            cell.length = static_cast<std::int16_t>(std::strlen(L.texts[k]) + 1);
        } else {
            cell.value = a.value.value;
        }
    }
    return 0;
}

}  // namespace vr
