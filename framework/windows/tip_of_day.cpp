// The tip-of-the-day window: the tips file read into lines, the window's controls laid out
// from the GUI font and the frame metrics, its buttons and keys, and next_tip kept in the
// preferences so that the ini file carries it to the next run.
#include "framework/windows/tip_of_day.h"

#include <algorithm>
#include <cstring>

#include "framework/command/definition_store.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "framework/command/prompting.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/window_table.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace vr {

// Filled from the file at each show request and emptied again on closing, so the list is empty
// while the window is hidden.
std::vector<std::string> tips;
// With tips loaded, both are indexes into tips and next_tip is one past shown_tip, wrapping to 0.
// With no tips, next_tip keeps the stored preference value.
int shown_tip = 0, next_tip = 0;
bool tips_file_found = false;
std::string tips_file_override;

namespace {

// Bytes kept of one line; read_tips drops the rest of a longer line.
constexpr std::size_t kTipLineLimit = 8191;
// A tips file is a short text; reading stops here.
constexpr std::size_t kTipsFileLimit = 4u << 20;
constexpr int kNextTipPreference = 22;
// The icon beside the heading, a bitmap of the button folder.
constexpr const char* kTipIconName = "tipofday";

bool run_startup_after = false;
// The box state when the window opened. Closing compares it with box_checked, so ticking and
// unticking the box changes no preference.
bool box_at_opening = false;
bool box_checked = false;
int focus_control = kTipBox;
bool holds_keyboard = false;
// Set when a key the window took will also deliver a character event, so that tip_window_key can
// swallow that character as well.
bool key_char_pending = false;
std::string tip_text;

void paint_tip_buttons();

// A message that is null or empty counts as absent and gives the fallback.
std::string message_or(int n, const char* fallback)
{
    const char* t = message_text(n);
    return t && *t ? t : fallback;
}

// A non-empty override wins outright; otherwise the file lies in hlp under VRROOT, or under
// root_dir when that variable is unset.
std::string tips_path()
{
    if (!tips_file_override.empty())
        return tips_file_override;
    std::string root = pf::get_env("VRROOT").value_or(root_dir);
    return pf::join_path({root, "hlp", std::string(tvo_app_prefix()) + "tips.txt"});
}

// A file that can't be opened leaves tips empty and tips_file_found false. An empty file also
// gives no tips, but counts as found.
void load_tips()
{
    tips.clear();
    tips_file_found = false;
    pf::File f = pf::open_file(tips_path(), "rb");
    if (!f)
        return;
    std::string bytes;
    char chunk[8192];
    std::size_t got;
    // The limit is tested before each chunk: with full chunks of 8192 bytes, reading stops after
    // 512 of them, at 4 MiB. A tip cut there is kept as far as it was read.
    while (bytes.size() < kTipsFileLimit && (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        bytes.append(chunk, got);
    tips_file_found = true;
    tips = read_tips(bytes);
}

// The tip broken at blanks into lines no wider than width (a word wider than that stands alone).
std::string wrapped(const std::string& text, int width)
{
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::string longer = line.empty() ? word : line + " " + word;
        // The line is measured with the new word already on it. An empty line takes its word
        // whatever the width, so an overlong word never leaves an empty line before it.
        if (!line.empty() && pf::text_extent(pf::kFontVariable, longer) > width) {
            out += line + "\n";
            line = word;
        } else {
            line = longer;
        }
    }
    return out + line;
}

// Needs the text control to exist already, since the tip is wrapped to that control's width.
// tip_text keeps the unwrapped text. With no tips loaded, a message takes the tip's place.
void show_current_tip()
{
    tip_text = tips.empty() ? message_or(kTipNoFile, "") : tips[static_cast<std::size_t>(shown_tip)];
    pf::Win w = tip_window();
    for (pf::Win k : pf::children_of(w))
        if (pf::control_id(k) == kTipText)
            pf::set_window_text(k, wrapped(tip_text, pf::window_rect(k).width()));
    if (w)
        pf::invalidate(w);
}

// Undoes what show_request set up: the keyboard goes back, the main frame is enabled and the
// controls are destroyed. The startup command comes last, when the window is already hidden and
// next_tip is stored.
void close_tip_window()
{
    pf::Win w = tip_window();
    // The preference can only be flipped, not set, so it is touched only when the box ended up
    // different from how it opened.
    if (box_checked != box_at_opening)
        toggle_preference(4);
    holds_keyboard = false;
    // show_request disabled the frame; without this it would stay disabled once the window is
    // gone.
    if (pf::Win frame = get_main_window())
        pf::enable_window(frame, true);
    activate_window(kEntryCommand);
    if (input_focus_window)
        pf::set_focus(input_focus_window);
    if (w) {
        for (pf::Win k : pf::children_of(w))
            pf::destroy_window(k);
        // The window is only hidden, not destroyed; the next show request builds new controls in
        // it.
        pf::show_window(w, pf::kShowHide);
    }
    set_pref_int(kNextTipPreference, next_tip);
    tips.clear();
    // Runs only if the opening request asked for it, the startup switch is on and the message
    // holds a name that lookup_name finds.
    if (run_startup_after && startup_command_switch) {
        const char* user = message_text(kTipUserStartup);
        if (user && *user && lookup_name(user) >= 0)
            execute_command_string(user, 0);
    }
    // Cleared so that a later close doesn't run the command a second time.
    run_startup_after = false;
}

// Moves both indexes on together. With 3 tips, shown 1 and next 2 become shown 2 and next 0. The
// early return also keeps the remainder from dividing by zero.
void next_tip_pressed()
{
    if (tips.empty())
        return;
    int count = static_cast<int>(tips.size());
    shown_tip = (shown_tip + 1) % count;
    next_tip = (next_tip + 1) % count;
    show_current_tip();
}

// Loads the tips, picks one, rebuilds the controls, then shows the window and takes the keyboard
// from the disabled main frame. startup_after is remembered until the window closes.
void show_request(pf::Win w, bool startup_after)
{
    run_startup_after = startup_after;
    load_tips();
    next_tip = pref_int(kNextTipPreference);
    if (!tips.empty()) {
        int count = static_cast<int>(tips.size());
        // The stored number may not fit the present file: 10 with 7 tips starts again at 0. A
        // stored 6 shows the last tip and makes 0 the next one.
        shown_tip = next_tip >= 0 && next_tip < count ? next_tip : 0;
        next_tip = shown_tip + 1 < count ? shown_tip + 1 : 0;
    } else {
        shown_tip = 0;
    }
    pf::set_window_text(w, message_or(kTipTitle, ""));
    pf::TextMetrics gui = pf::text_metrics(pf::kFontVariable);
    const int cw = gui.average_width, ch = gui.height;
    // Sizes follow the font: an average width of 6 and a height of 13 give buttons of 96 by 22, as
    // 13 * 7 / 4 rounds down.
    const int button_w = 16 * cw, button_h = ch * 7 / 4;
    const int fx = pf::metric(pf::kDialogFrameWidth), fy = pf::metric(pf::kDialogFrameHeight),
              cy = pf::metric(pf::kCaptionHeight);
    // The y of the buttons' lower edge; each button's top is this less its height.
    const int a = 256 - fy - cy;
    // Controls left from an earlier request go first, so a second request while the window is open
    // doesn't double them.
    for (pf::Win k : pf::children_of(w))
        pf::destroy_window(k);
    auto make = [&](const char* cls, const std::string& text, int x, int y, int width, int height, int id) {
        return pf::create_window(0, cls, text, pf::kWsChild | pf::kWsVisible, x, y, width, height, w, 0, id);
    };
    // Close ends flush with the tip frame, and Next Tip ends 14 pixels before Close. With cw 6 and
    // fx 3, Close spans 254 to 350, Next Tip 144 to 240, and the frame 14 to 350.
    make("Button", message_or(kTipCloseText, "Close"), 356 - 2 * fx - 16 * cw, a - button_h, button_w, button_h, kTipClose);
    make("Button", message_or(kTipNextText, "Next Tip"), (171 - 16 * cw - fx) * 2, a - button_h, button_w, button_h,
         kTipNext);
    std::string box = message_or(kTipBoxText, "");
    box_at_opening = box_checked = tips_at_start_switch != 0;
    make("Button", box, 14, a - ch / 4 - ch, pf::text_extent(pf::kFontVariable, box) + 4 * cw, ch, kTipBox);
    // The height leaves 14 pixels between the frame and the buttons. With button_h 22, fy 3 and cy
    // 19 it is 184, so the frame ends at 198 and the buttons start at 212.
    const int frame_w = (171 - fx) * 2, frame_h = 228 - button_h - fy - cy;
    pf::Win frame = pf::create_window(pf::kWsExClientEdge, "Static", "", pf::kWsChild | pf::kWsVisible, 14, 14,
                                      frame_w, frame_h, w, 0, kTipFrame);
    ButtonBitmap bulb = load_button_bitmap(kTipIconName);
    // A button keeps room for its frame around the picture; the icon is the picture alone.
    const int icon_w = bulb.text_button ? 32 : bulb.picture.width, icon_h = bulb.text_button ? 32 : bulb.picture.height;
    pf::Win icon = make("Static", "", 30, 30, icon_w, icon_h, kTipIcon);
    if (!bulb.text_button)
        pf::set_control_picture(icon, bulb.picture);
    pf::Win heading = make("Static", message_or(kTipHeadingText, ""), icon_w + 46, 38, frame_w - icon_w - 40,
                           pf::text_metrics(pf::kFontHeading).line_height, kTipHeading);
    pf::set_window_font(heading, pf::kFontHeading);
    // Starts 8 pixels inside the frame's left edge and 16 below the icon, and ends 8 pixels short
    // of the frame's right and bottom edges.
    pf::Win text = make("Static", "", 22, icon_h + 46, frame_w - 16, frame_h - icon_h - 40, kTipText);
    // The four statics: dark-shadow text on the highlight colour.
    for (pf::Win k : {frame, icon, heading, text})
        pf::set_control_colours(k, pf::sys_colour(pf::kColourDarkShadow), pf::sys_colour(pf::kColourButtonHighlight));
    // Must follow the creation of the text control, whose width sets the line breaks.
    show_current_tip();
    // Centred over the main frame; a negative offset becomes 0.
    pf::Rect mr = get_main_window() ? pf::window_rect(get_main_window()) : pf::Rect{0, 0, 370, 270};
    int x = std::max(0, mr.left + (mr.width() - 370) / 2), y = std::max(0, mr.top + (mr.height() - 270) / 2);
    pf::move_window(w, x, y, 370, 270);
    pf::show_window(w, pf::kShowNormal);
    // Keeps the main frame from taking input while the tip is up; close_tip_window enables it
    // again.
    if (pf::Win frame = get_main_window())
        pf::enable_window(frame, false);
    focus_control = kTipBox;
    holds_keyboard = true;
    key_char_pending = false;
    paint_tip_buttons();
}

// A push button (raised, its text centred) or the check box (a square, then its text) drawn
// into the button's raster, so that pictures of the window show them.
void paint_tip_button(pf::Win b, bool check_box, bool checked)
{
    pf::update_window(b);  // settles a pending repaint, which would clear the picture
    pf::Raster& r = pf::window_raster(b);
    if (r.width <= 2 || r.height <= 2)
        return;
    const pf::Colour face = pf::sys_colour(pf::kColourButtonFace), text = pf::sys_colour(pf::kColourButtonText);
    pf::fill_rect(r, 0, 0, r.width - 1, r.height - 1, face);
    pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    std::string label = pf::window_text(b);
    // Centres the text's height, then goes down to its baseline: height 22 with a 13 high font and
    // ascent 11 gives 4 + 11 = 15.
    int baseline = (r.height - m.height) / 2 + m.ascent;
    if (check_box) {
        // One pixel less than the control's height at most. A 13 high box gives a square of 12,
        // and the mark then fills pixels 3 to 8, leaving 3 free on each side.
        int s = std::min(13, r.height - 1);
        pf::fill_rect(r, 0, 0, s - 1, s - 1, pf::sys_colour(pf::kColourWindow));
        pf::fill_rect(r, 0, 0, s - 1, 0, pf::sys_colour(pf::kColourButtonShadow));
        pf::fill_rect(r, 0, 0, 0, s - 1, pf::sys_colour(pf::kColourButtonShadow));
        if (checked)
            pf::fill_rect(r, 3, 3, s - 4, s - 4, text);
        pf::draw_text(r, pf::kFontVariable, s + 4, baseline, label, text);
        return;
    }
    pf::fill_rect(r, 0, 0, r.width - 1, 0, pf::sys_colour(pf::kColourButtonHighlight));
    pf::fill_rect(r, 0, 0, 0, r.height - 1, pf::sys_colour(pf::kColourButtonHighlight));
    // The dark lower and right edges are drawn after the light ones, so they own the corners they
    // share.
    pf::fill_rect(r, 0, r.height - 1, r.width - 1, r.height - 1, pf::sys_colour(pf::kColourWindowFrame));
    pf::fill_rect(r, r.width - 1, 0, r.width - 1, r.height - 1, pf::sys_colour(pf::kColourWindowFrame));
    int x = (r.width - pf::text_extent(pf::kFontVariable, label)) / 2;
    pf::draw_text(r, pf::kFontVariable, x, baseline, label, text);
}

// The statics are skipped by their class; of the buttons, only the box is drawn as a check box.
void paint_tip_buttons()
{
    for (pf::Win k : pf::children_of(tip_window()))
        if (pf::window_class(k) == "Button")
            paint_tip_button(k, pf::control_id(k) == kTipBox, box_checked);
}

// Forward: box, Next Tip, Close, box.
int next_control(int c) { return c == kTipBox ? kTipNext : c == kTipNext ? kTipClose : kTipBox; }
// The exact reverse of next_control: box, Close, Next Tip, box.
int previous_control(int c) { return c == kTipBox ? kTipClose : c == kTipClose ? kTipNext : kTipBox; }

// Shared by mouse clicks and keys. Pressing the box changes only box_checked; the preference waits
// for the close. Other control numbers do nothing.
void press(int control)
{
    if (control == kTipClose)
        close_tip_window();
    else if (control == kTipNext)
        next_tip_pressed();
    else if (control == kTipBox) {
        box_checked = !box_checked;
        paint_tip_buttons();
    }
}

}  // namespace

// Splits at newlines, strips trailing carriage returns and drops empty lines, so "a\r\n\r\nb"
// gives the two tips "a" and "b". A last line without a newline still counts.
std::vector<std::string> read_tips(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, std::min(end - start, kTipLineLimit));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            out.push_back(std::move(line));
        // Goes on from the real end of the line, not the cut one, so the tail of an overlong line
        // doesn't become a tip of its own.
        start = end + 1;
    }
    return out;
}

// Looks the window up by class at each call, so no handle is kept that could go stale; 0 when
// there is none.
pf::Win tip_window()
{
    for (pf::Win w : pf::top_level_windows())
        if (pf::window_class(w) == "Tevo_totd")
            return w;
    return 0;
}

std::string shown_tip_text() { return tip_text; }
bool tip_box_checked() { return box_checked; }
int tip_focus() { return focus_control; }

std::intptr_t tip_window_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    // The request to open; a nonzero wp asks for the user's startup command after the window
    // closes.
    case pf::kWmUser:
        show_request(w, wp != 0);
        return 0;
    case pf::kWmCommand:
        // A high word of 0 is a button click; other notifications are ignored.
        if (pf::high_word(wp) == 0)
            press(pf::low_word(wp));
        return 0;
    case pf::kWmClose:
        close_tip_window();
        return 0;
    case kTipNextControl:
        focus_control = next_control(focus_control);
        return 0;
    case kTipPreviousControl:
        focus_control = previous_control(focus_control);
        return 0;
    case kTipPressControl:
        press(focus_control);
        return 0;
    case pf::kWmKeyDown:
    case pf::kWmKeyUp:
    case pf::kWmChar:
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// Returns whether the key is one the buttons know. The focus is set first because the messages
// sent below act on focus_control, not on the control passed in.
bool tip_button_key(int control, int key, bool shift)
{
    pf::Win w = tip_window();
    if (!w)
        return false;
    focus_control = control;
    switch (key) {
    case pf::kKeyTab:
        pf::send_message(w, shift ? kTipPreviousControl : kTipNextControl);
        return true;
    case pf::kKeyEnter:
        // Enter toggles the box, but on either push button it closes the window, even on Next Tip;
        // Space is the key that presses the focused button.
        if (control == kTipBox)
            pf::send_message(w, kTipPressControl);
        else
            close_tip_window();
        return true;
    case pf::kKeySpace:
        pf::send_message(w, kTipPressControl);
        return true;
    case pf::kKeyEscape:
        close_tip_window();
        return true;
    case pf::kKeyLeft:
    case pf::kKeyUp:
        pf::send_message(w, kTipPreviousControl);
        return true;
    case pf::kKeyRight:
    case pf::kKeyDown:
        pf::send_message(w, kTipNextControl);
        return true;
    default:
        return false;
    }
}

bool tip_window_holds_keyboard()
{
    pf::Win w = tip_window();
    return holds_keyboard && w && pf::is_visible(w);
}

// When false, characters typed on their own are swallowed and the tip window keeps the keyboard.
bool typed_text_takes_keyboard = true;

// True means the event is used up. False lets it go on to the normal input, as happens for all
// events while a prompt is pending or the window doesn't hold the keyboard.
bool tip_window_key(const pf::UiEvent& ev)
{
    if (!tip_window_holds_keyboard() || prompt_pending)
        return false;
    switch (ev.kind) {
    case pf::kUiKeyDown:
        // Shift+Escape still cancels the input; the keys the buttons know act on the focused one,
        // other keys are swallowed.
        if (ev.code == pf::kKeyEscape && ev.shift)
            return false;
        // Assigned afresh on each key press handled here, so an old flag can't swallow a later
        // character. A letter key leaves it false, and its character then reaches the typed-line
        // test below.
        key_char_pending = !ev.ctrl && (ev.code == pf::kKeyEnter || ev.code == pf::kKeyEscape || ev.code == pf::kKeyTab ||
                                        ev.code == pf::kKeySpace || ev.code == pf::kKeyBack);
        tip_button_key(focus_control, ev.code, ev.shift);
        paint_tip_buttons();
        return true;
    case pf::kUiKeyUp:
        return true;
    case pf::kUiChar:
        // The character of a key the window took is swallowed; a character typed on its own
        // is the start of a typed line.
        if (key_char_pending) {
            key_char_pending = false;
            return true;
        }
        // Typing "A" gives up the keyboard and passes the character on, while the window stays
        // open. Control characters below 32 are swallowed.
        if (ev.code >= 32 && typed_text_takes_keyboard) {
            holds_keyboard = false;
            return false;
        }
        return true;
    default:
        return false;
    }
}

void reset_tip_of_day_for_tests()
{
    tips.clear();
    shown_tip = next_tip = 0;
    tips_file_found = false;
    tips_file_override.clear();
    run_startup_after = box_at_opening = box_checked = false;
    focus_control = kTipBox;
    holds_keyboard = key_char_pending = false;
    typed_text_takes_keyboard = true;
    tip_text.clear();
}

}  // namespace vr
