// The preview window's panes, the splash screen, the editor as an output destination, and the
// terminal's window directions (snapshots, resizing and closing entries).
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_line.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_windows.h"
#include "framework/command/output_layer.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/preview_window.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/window_table.h"
#include "platform/clock.h"
#include "platform/painter.h"
#include "platform/ui_metrics.h"

namespace vr {

// Filled by create_preview_window, which clears it first; enter_preview_graphics later takes the
// size of the graphics pane from it.
PreviewLayout preview_layout;

namespace {

pf::Win preview_prompt_label = 0;
std::string preview_prompt;

pf::Win splash = 0;
unsigned splash_timer = 0;
constexpr unsigned kSplashTimer = 1006;
// Offset in the editor's text where the next output goes. redirect_output_to_editor sets it,
// write_to_editor moves it past what it inserts, and clear_editor_text puts it back to 0.
int insertion_point = 0;

// The timer fires once, because it is killed here. The splash window stays on the screen until
// close_splash, but splash_open already answers false from now on.
void splash_timer_done(unsigned id)
{
    pf::kill_timer(id);
    splash_timer = 0;
}

}  // namespace

// ---- Splash ----

void show_splash()
{
    // The splash picture is ours: the product name on the window colour, 320 x 120.
    constexpr int kWidth = 320, kHeight = 120;
    int bw = pf::metric(pf::kBorderWidth), bh = pf::metric(pf::kBorderHeight);
    // Centres the window, borders included, measuring from the right edge of the screen. With
    // screen and full-screen width 1920 and a border of 1, x is 1920 - 1120 - 1 = 799, and 799
    // plus half of 322 is 960.
    int x = pf::metric(pf::kScreenWidth) - (pf::metric(pf::kFullScreenWidth) + kWidth) / 2 - bw;
    int y = pf::metric(pf::kScreenHeight) -
            (pf::metric(pf::kCaptionHeight) + pf::metric(pf::kFullScreenHeight) + kHeight) / 2 - bh;
    splash = pf::create_window(pf::kWsExTopmost, "Tevo_splsh", "", pf::kWsPopup | pf::kWsBorder, x, y, kWidth + 2 * bw,
                               kHeight + 2 * bh, 0, 0, 0);
    if (!splash)
        return;
    pf::show_window(splash, pf::kShowNoActivate);
    splash_timer = pf::set_timer(kSplashTimer, 1000, splash_timer_done);
}

void close_splash()
{
    if (!splash)
        return;
    // The timer may have fired already; splash_timer_done then left 0 here and there is nothing to
    // kill.
    if (splash_timer)
        pf::kill_timer(splash_timer);
    splash_timer = 0;
    pf::show_window(splash, pf::kShowHide);
    pf::destroy_window(splash);
    splash = 0;
}

bool splash_open() { return splash != 0 && splash_timer != 0; }

// ---- Preview window ----

int create_preview_window(int list_capacity, int list_rows, int list_columns, int prompt_lines, int text_capacity,
                          int text_columns)
{
    PreviewLayout& L = preview_layout;
    L = PreviewLayout{};
    prompt_lines = std::min(prompt_lines, 5);
    // Set before the window exists: window_entry_of falls back to this number for windows whose
    // user data is not set yet, which covers messages sent during creation.
    creating_entry = kEntryPreview;
    WindowRecord& e = window_table[kEntryPreview];
    unsigned style = pf::kWsPopup | pf::kWsBorder | pf::kWsSysMenu | pf::kWsCaption | pf::kWsDialogFrame;
    unsigned ex = pf::kWsExDialogModalFrame;
    pf::Win w = pf::create_window(ex, "Tevo_gftxt", "", style, 0, 0, 100, 100, 0, get_main_window(), 0);
    if (!w)
        return -1;
    e.window = e.frame = w;
    e.shown = 0;
    e.bar = create_bar_window(w, kEntryPreview);
    // The text view has to be set up before the layout, since the width and height of its pixels,
    // read below, decide the size of the whole window.
    int r = init_text_view(4, text_capacity, text_capacity, text_columns);
    if (r < 0)
        return r;
    int border_w = pf::metric(pf::kBorderWidth), border_h = pf::metric(pf::kBorderHeight);
    int line = fixed_cell.height;
    // A row takes one pixel more than the font height. With a height of 16, 10 rows and a border
    // of 1, the list is 10 * 17 + 2 + 4 = 176 pixels high.
    L.list_height = list_rows * (line + 1) + 2 * border_h + 4;
    L.text_width = text_views[4].pixel_width;
    L.text_height = text_views[4].pixel_height;
    // The list area, a bar of 24 pixels and the text pane lie one under the other. With a list of
    // 176 and a text of 100, the bar runs from 176 to 200 and the text from 200 to 300.
    L.client_height = L.list_height + L.text_height + 24;
    L.text_pane = {0, L.list_height + 24, L.text_width, L.list_height + 24 + L.text_height};
    L.bar = {0, L.list_height, L.text_width, L.list_height + 24};
    e.pane = pf::create_window(0, "Tevo_tarea", "", pf::kWsChild | pf::kWsVisible, L.text_pane.left, L.text_pane.top,
                               L.text_width, L.text_height, w, 0, 0);
    pf::move_window(e.bar, L.bar.left, L.bar.top, L.bar.width(), L.bar.height());
    for (int i = 0; i < 3; ++i) {
        // Positions inside the bar, not the window: the buttons start at 2, 22 and 42 and carry
        // the control ids 1020 to 1022.
        L.buttons[i] = {2 + 20 * i, 3, 22 + 20 * i, 22};
        pf::create_window(0, "Button", "", pf::kWsChild | pf::kWsVisible, L.buttons[i].left, 3, 20, 19, e.bar, 0, 1020 + i);
    }
    L.list_width = pf::metric(pf::kVScrollWidth) + list_columns * fixed_cell.char_width + 2 * border_w + 4;
    // The text pane sets the full width; the list takes its share at the right and the graphics
    // get what is left.
    L.graphics_width = L.text_width - L.list_width;
    L.list_pane = {L.graphics_width, 0, L.graphics_width + L.list_width, L.list_height};
    e.list_box = pf::create_window(0, "Tevo_gmtsc", "", pf::kWsChild | pf::kWsVisible | pf::kWsBorder | pf::kWsVScroll,
                                   L.list_pane.left, 0, L.list_width, L.list_height, w, 0, 0);
    r = init_text_view(0, list_capacity, list_rows, list_columns);
    if (r < 0)
        return r;
    preview_list_exists = true;
    L.prompt_height = prompt_lines * line + 6;
    // The prompt takes the bottom of the graphics column, so its lower edge meets that of the
    // list.
    L.prompt = {0, L.list_height - L.prompt_height, L.graphics_width, L.list_height};
    L.prompt_label = {1, 3, 1 + L.graphics_width - 2, 3 + L.prompt_height - 6};
    pf::Win prompt = pf::create_window(0, "Static", "", pf::kWsChild | pf::kWsVisible, 0, L.prompt.top, L.graphics_width,
                                       L.prompt_height, w, 0, 0);
    // The label starts with one line break fewer than it has lines: three lines give two breaks,
    // and 0 gives an empty text.
    preview_prompt_label = pf::create_window(0, "Static", std::string(static_cast<std::size_t>(std::max(0, prompt_lines - 1)), '\n'),
                                             pf::kWsChild | pf::kWsVisible, 1, 3, L.graphics_width - 2, L.prompt_height - 6, prompt, 0, 0);
    // One border width wider than its column, so the pane's right border overlaps the left edge of
    // the list.
    L.graphics_pane = {0, 0, L.graphics_width + border_w, L.list_height - L.prompt_height};
    pf::create_window(0, "Tevo_gmtdr", "", pf::kWsChild | pf::kWsVisible | pf::kWsBorder, 0, 0, L.graphics_pane.width(),
                      L.graphics_pane.height(), w, 0, 0);
    pf::Rect outer = pf::frame_from_client(style, ex, pf::Rect{0, 0, L.text_width, L.client_height});
    // The outer size is also the largest tracking size, and layout_windows falls back to it when
    // the record has no size.
    e.width = e.max_track_width = outer.width();
    e.height = e.max_track_height = outer.height();
    pf::set_window_pos(w, e.x, e.y, e.width, e.height, pf::kSwpNoActivate | pf::kSwpNoZOrder);
    return 0;
}

namespace {
PreviewCallback preview_callback = nullptr;
int preview_help = 0;
int saved_graphics_window = 0, saved_output_window = 1;
bool in_preview_graphics = false;
}  // namespace

int preview_help_number() { return preview_help; }

// The text is kept even when there is no label yet, so preview_prompt_text answers with it in
// either case.
void set_preview_prompt_text(const std::string& text)
{
    preview_prompt = text;
    if (preview_prompt_label)
        pf::set_window_text(preview_prompt_label, text);
}

const std::string& preview_prompt_text() { return preview_prompt; }

// Passes a list event to the callback with zero coordinates and the line. preview_click does the
// reverse: world coordinates and a line of -1.
int preview_list_event(int code, int line)
{
    if (!preview_callback || line < 0)
        return 0;
    int r = preview_callback(code, 0, 0, line);
    // A result of -9999 goes back to the caller without a report; other negative results are
    // reported as errors and returned too.
    if (r < 0 && r != -9999)
        report_error(r);
    return r;
}

void open_preview_window(const char* title, int help_number, PreviewCallback click_callback)
{
    WindowRecord& e = window_table[kEntryPreview];
    if (!e.window)
        return;
    // Position 0, 0 counts as not placed yet, so a position stored earlier is kept.
    if (e.x == 0 && e.y == 0) {
        // Under the left end of the command bar.
        pf::Win bar = window_table[kEntryCommand].bar;
        pf::Point p = pf::client_to_screen(bar, pf::Point{0, pf::client_rect(bar).bottom});
        e.x = p.x;
        e.y = p.y;
        pf::set_window_pos(e.window, e.x, e.y, 0, 0, pf::kSwpNoSize | pf::kSwpNoZOrder | pf::kSwpNoActivate);
    }
    preview_help = help_number;
    preview_callback = click_callback;
    pf::set_window_text(e.window, title ? title : "");
    enter_preview_graphics();
    clear_graphics(0);
    reset_preview_list(0, 0);
}

void enter_preview_graphics()
{
    show_window_entry(1, kEntryPreview);
    // A second call shows the window but saves nothing. Otherwise the preview pane would be saved
    // as the window to go back to, and the real one would be lost.
    if (in_preview_graphics)
        return;
    saved_graphics_window = gfx.current;
    saved_output_window = output_window;
    in_preview_graphics = true;
    open_graphics_window(kPreviewPane, 0, 0, preview_layout.graphics_pane.width(), preview_layout.graphics_pane.height());
}

void leave_preview_graphics()
{
    if (!in_preview_graphics)
        return;
    in_preview_graphics = false;
    // Window 0 is selected when no graphics window was current before, or when the saved one is
    // the preview pane itself.
    if (saved_graphics_window > 0 && saved_graphics_window != kPreviewPane)
        open_graphics_window(saved_graphics_window, 0, 0, 0, 0);
    else
        select_graphics_window(0);
    // Restored last, so the saved destination stands whatever the switch of graphics windows did
    // to it.
    output_window = saved_output_window;
}

int preview_click(int x, int y)
{
    if (!preview_callback)
        return 0;
    double wx = 0, wy = 0;
    pixel_to_world(x, y, wx, wy);
    int r = preview_callback(1, wx, wy, -1);
    if (r < 0 && r != -9999)
        report_error(r);
    return r;
}

void close_preview_window()
{
    // The earlier graphics window is back before the callback hears of the closing through code 7,
    // so what it draws then does not start out in the preview pane.
    leave_preview_graphics();
    if (preview_callback)
        preview_callback(7, 0, 0, -1);
    clear_message_line(kEntryPreview);
    show_window_entry(0, kEntryPreview);
}

// ---- The editor as output destination ----

namespace {
pf::Win editor_control() { return window_table[kEntryEditor].pane; }
}  // namespace

// Mode 2 empties the editor, mode 1 inserts after the line where the selection starts, and another
// value returns -9999 with nothing changed. Redrawing stays off until finish_editor_output, so the
// two calls belong together.
int redirect_output_to_editor(int how)
{
    pf::Win ed = editor_control();
    if (how == 2) {
        pf::edit_set_text(ed, "");
        insertion_point = 0;
    } else if (how == 1) {
        int start = 0, end = 0;
        pf::edit_selection(ed, start, end);
        const std::string& t = pf::edit_text(ed);
        // With the text "ab\ncd" and a selection starting at 1, the break is at 2 and output goes
        // in at 3. Without a later break it goes to the end of the text.
        std::size_t nl = t.find('\n', static_cast<std::size_t>(std::max(0, start)));
        insertion_point = nl == std::string::npos ? static_cast<int>(t.size()) : static_cast<int>(nl) + 1;
    } else {
        return -9999;
    }
    pf::edit_set_redraw(ed, false);
    main_state = 111;
    output_window = 5;
    view_overflow = false;
    return 0;
}

void clear_editor_text()
{
    pf::edit_set_text(editor_control(), "");
    insertion_point = 0;
}

// Inserts at insertion_point until the limit is reached. From then on view_overflow drops further
// text, until redirect_output_to_editor clears the flag.
void write_to_editor(const char* text, int end_line)
{
    if (view_overflow || !text)
        return;
    pf::Win ed = editor_control();
    std::string t = text;
    bool cut = false;
    if (insertion_point + static_cast<long>(t.size()) >= kEditorOutputLimit) {
        view_overflow = true;
        cut = true;
        // With the insertion point 10 below the limit, a text of 20 characters is cut to 9. The
        // line end added below can carry the point past the limit, hence the floor of 0.
        t.resize(static_cast<std::size_t>(std::max(0, kEditorOutputLimit - 1 - insertion_point)));
    }
    if (!cut && end_line && (t.empty() || t.back() != '\n'))
        t += "\r\n";
    // The editor's text may have become shorter since the last write, so the point is pulled back
    // to its end.
    insertion_point = std::min(insertion_point, static_cast<int>(pf::edit_text(ed).size()));
    pf::edit_set_selection(ed, insertion_point, insertion_point);
    pf::edit_replace_selection(ed, t, false);
    insertion_point += static_cast<int>(t.size());
}

// Reading the text also clears the modified mark, so a caller takes over the duty to keep what it
// gets.
std::string get_editor_text()
{
    std::string t = pf::edit_text(editor_control());
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    pf::edit_set_modified(editor_control(), false);
    return t;
}

void finish_editor_output()
{
    pf::Win ed = editor_control();
    pf::edit_set_selection(ed, 0, 0);
    pf::edit_set_modified(ed, false);
    pf::edit_set_redraw(ed, true);
}

// ---- Terminal directions ----

void compose_entry(pf::Raster& out, int entry)
{
    // A number out of range or an entry without a window gives an empty raster, not the old
    // contents of the caller's.
    if (entry < 0 || entry >= kWindowEntries || !window_table[entry].window) {
        out = pf::Raster{};
        return;
    }
    pf::compose_window(out, window_table[entry].window);
}

// Carries out one direction and returns an empty string on success, otherwise the text of the
// complaint. The second word is an entry number, or "desktop" for a snapshot.
std::string window_direction(const std::string& line)
{
    std::istringstream in(line);
    std::string word, what;
    in >> word >> what;
    auto entry_number = [](const std::string& s, int& n) {
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 10);
        // The whole word must be a number: "12x" stops at the x and is refused, as is a number
        // outside the table.
        if (s.empty() || *end || v < 0 || v >= kWindowEntries)
            return false;
        n = static_cast<int>(v);
        return true;
    };
    int n = 0;
    if (word == "snapshot") {
        std::string path;
        // The rest of the line is the path, so a file name may contain spaces.
        std::getline(in >> std::ws, path);
        if (path.empty())
            return "a snapshot needs a file name";
        pf::Raster r;
        if (what == "desktop") {
            pf::compose_desktop(r);
        } else if (entry_number(what, n) && window_table[n].window) {
            compose_entry(r, n);
        } else {
            return "no window entry " + what;
        }
        if (!pf::save_png(r, path))
            return "the snapshot " + path + " could not be written";
        return "";
    }
    if (!entry_number(what, n) || !window_table[n].window)
        return "no window entry " + what;
    if (word == "resize") {
        long w = -1, h = -1;
        in >> w >> h;
        // Both sizes must be read and lie between 1 and four times the screen's own.
        if (!in || w < 1 || h < 1 || w > 4 * pf::metric(pf::kScreenWidth) || h > 4 * pf::metric(pf::kScreenHeight))
            return "resize needs a width and a height in pixels";
        pf::Rect r = pf::window_rect(window_table[n].window);
        pf::set_window_pos(window_table[n].window, r.left, r.top, static_cast<int>(w), static_cast<int>(h),
                           pf::kSwpNoZOrder | pf::kSwpNoActivate);
        return "";
    }
    if (word == "close") {
        // As the close box: greyed on the windows that may not be closed.
        if (!pf::close_enabled(window_table[n].window))
            return "window entry " + what + " cannot be closed";
        pf::send_message(window_table[n].window, pf::kWmClose);
        return "";
    }
    return "unknown window direction " + word;
}

}  // namespace vr
