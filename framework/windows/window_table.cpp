/*
 * Keeps the table with one record for each window entry, and creates, places, shows, titles and
 * destroys the windows through it. create_main_window comes first; register_window_classes then
 * needs the client window known through set_main_frame_handles, because the text, command and
 * graphics windows are its children. place_main_frame positions the frame and, through
 * layout_windows, the entries that have a window. Later calls go by entry number and skip entries
 * whose window handle is 0. Positions and button bar sets travel between the records, the
 * preferences and the caller's arrays as plain integers.
 */
#include "framework/windows/window_table.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/invocation.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "platform/env.h"
#include "platform/files.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/menus.h"
#include "framework/windows/tip_of_day.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace vr {

// Indexed by entry number: 0 is the main frame, 1 and 2 are the text windows, 7 to 39 the graphics
// windows. A window handle of 0 means that the entry has no window now.
WindowRecord window_table[kWindowEntries];
// The entry whose window is being created. window_entry_of answers with it as long as a window
// carries no number of its own.
int creating_entry = 0;
// activate_window does nothing for this entry, so it must go back to 0 when the entry is hidden. 0
// stands for none.
int last_activated = 0;
int command_bar_height = 0;
// Width the command window shrinks to when it is "hidden"; show_window_entry does not take it off
// the screen.
int collapsed_command_width = 0;
// While true, activate_window does nothing and the titles of graphics windows are left as they
// are.
bool slider_tracking = false;
pf::Font variable_font = 0, fixed_font = 0;
int variable_font_height = 0;
FontCell fixed_cell;
int bar_button_unit_height = 0;
unsigned printf_message = 0;
std::string font_file_path;
std::string editor_file_name;
bool pick_list_active = false, preview_active = false;
pf::Win input_focus_window = 0;

namespace {

pf::Win main_frame = 0, client = 0, status_bar = 0;
int instance = 0;
std::string title_buffer;
std::string pick_list_title;

constexpr int kMessageGraphicsTitle = -65, kMessageTextTitle = -66, kMessagePickListTitle = -96,
              kMessageEditorTitle = -157, kMessageRecordedTitle = -158, kMessageLocked = -221;
constexpr int kMessageWindowNotCreated = -3951;

int S() { return pf::metric(pf::kFullScreenWidth); }
// Usable height with the caption added back, as the full-screen height is the client area under a
// caption.
int H() { return pf::metric(pf::kFullScreenHeight) + pf::metric(pf::kCaptionHeight); }
int caption() { return pf::metric(pf::kCaptionHeight); }

bool valid(int n) { return n >= 0 && n < kWindowEntries; }
// These entries are children of the client window: they are activated and restored through the mdi
// calls, the others as windows of their own.
bool mdi_child_entry(int n) { return (n >= 1 && n <= 3) || (n >= 7 && n <= 39); }
bool graphics_entry(int n) { return n >= 7 && n <= 39; }

using WndProc = std::intptr_t (*)(pf::Win, unsigned, pf::WParam, pf::LParam);
struct ClassRow {
    const char* name;
    WndProc proc;
    unsigned style;
    int background;  // 0 window colour, 1 button face, 2 palette background, 3 white
    const char* icon;
};

// The fifteen classes register_window_classes registers, in its order.
const ClassRow kClasses[] = {
    {"Tevo_tarea", text_surface_proc, pf::kCsVRedraw | pf::kCsHRedraw | pf::kCsOwnDc, 0, ""},
    {"Tevo_gmtsc", text_surface_proc, pf::kCsVRedraw | pf::kCsHRedraw | pf::kCsOwnDc | pf::kCsDoubleClicks, 0, ""},
    {"Tevo_text", text_frame_proc, pf::kCsVRedraw | pf::kCsHRedraw | pf::kCsOwnDc, 0, "TextOutput"},
    {"Tevo_txss", text_frame_proc, 0, 0, "Spreadsheet"},
    {"Tevo_edit", editor_frame_proc, pf::kCsVRedraw | pf::kCsHRedraw, 0, "TextEdit"},
    {"Tevo_gfx", graphics_frame_proc, 0, 2, "GfxOutput"},
    {"Tevo_list", pick_list_proc, pf::kCsNoClose, 0, ""},
    {"Tevo_gftxt", preview_frame_proc, 0, 0, ""},
    {"Tevo_stat", bar_proc, pf::kCsVRedraw | pf::kCsHRedraw | pf::kCsNoClose, 1, ""},
    {"Tevo_draw", drawing_surface_proc, pf::kCsVRedraw | pf::kCsHRedraw | pf::kCsDoubleClicks | pf::kCsOwnDc | pf::kCsNoClose, 2, ""},
    {"Tevo_gmtdr", preview_pane_proc, pf::kCsVRedraw | pf::kCsHRedraw | pf::kCsOwnDc | pf::kCsNoClose, 3, ""},
    {"Tevo_ctl", sliders_frame_proc, pf::kCsVRedraw | pf::kCsHRedraw, 3, "SliderWin"},
    {"Tevo_dbox", dialog_proc, pf::kCsOwnDc, 1, ""},
    {"Tevo_MPXdbox", dialog_proc, pf::kCsOwnDc, 1, ""},
    {"Tevo_totd", tip_window_proc, pf::kCsOwnDc, 1, ""},
};

// The order in which shutdown unregisters the seventeen classes.
const char* const kUnregisterOrder[] = {"Tevo_main", "Tevo_text", "Tevo_txss", "Tevo_gfx", "Tevo_list", "Tevo_tarea",
                                        "Tevo_gmtsc", "Tevo_stat", "Tevo_draw", "Tevo_gftxt", "Tevo_gmtdr", "Tevo_splsh",
                                        "Tevo_ctl", "Tevo_edit", "Tevo_dbox", "Tevo_MPXdbox", "Tevo_totd"};

// Kind 2 reads the pen palette, so the palette must be built before the classes are registered. An
// empty palette gives white.
pf::Colour background_of(int kind)
{
    switch (kind) {
    case 1: return pf::sys_colour(pf::kColourButtonFace);
    case 2: return pen_palette().empty() ? 0xFFFFFF : pen_palette()[0];
    case 3: return 0xFFFFFF;
    default: return pf::sys_colour(pf::kColourWindow);
    }
}

// The text child style of text and graphics windows.
constexpr unsigned kChildStyle = pf::kWsChild | pf::kWsClipChildren | pf::kWsCaption | pf::kWsSysMenu |
                                 pf::kWsThickFrame | pf::kWsMinimizeBox | pf::kWsMaximizeBox;

pf::Rect mdi_client_rect() { return pf::client_rect(client); }

}  // namespace

pf::Win get_main_window() { return main_frame; }
pf::Win get_mdi_client() { return client; }
pf::Win get_status_bar() { return status_bar; }
int get_app_instance() { return instance; }

// The user data holds the entry number plus 1, so that 0 can mean "not set". A value of 4 is entry
// 3, and 0 gives creating_entry, as happens for messages that arrive during creation.
int window_entry_of(pf::Win w)
{
    std::intptr_t u = pf::user_data(w);
    return u - 1 >= 0 ? static_cast<int>(u - 1) : creating_entry;
}

// ---- Main frame ----

void set_main_frame_handles(pf::Win frame, pf::Win mdi, pf::Win status)
{
    main_frame = frame;
    client = mdi;
    status_bar = status;
}

int create_main_window(int inst)
{
    instance = inst;
    // The default log file and the font file, in the data folder.
    font_file_path = pf::join_path({pf::get_env("VRDATA").value_or("."), "bin", "fonts.bin"});
    pf::register_class("Tevo_main", main_frame_proc, 0, pf::sys_colour(pf::kColourWindow), "AppIcon");
    creating_entry = 0;
    // The size here is provisional; place_main_frame gives the frame its real place and shows it.
    pf::Win w = pf::create_window(0, "Tevo_main", application_hooks.product_name ? application_hooks.product_name : "",
                                  pf::kWsOverlappedWindow | pf::kWsClipChildren, 0, 0, 1600, 0, 0, 0, 0);
    if (!w)
        return -1;
    main_frame = w;
    window_table[0].frame = window_table[0].window = w;
    window_table[0].min_track_width = 0;
    window_table[0].min_track_height = 0;
    window_table[0].max_track_width = S();
    window_table[0].max_track_height = H();
    // The class must be registered before show_splash, which creates a window of it.
    pf::register_class("Tevo_splsh", splash_proc, pf::kCsOwnDc, pf::sys_colour(pf::kColourWindow), "AppIcon");
    show_splash();
    return 0;
}

// ---- Classes and the first windows ----

pf::FontDescription font_file_description(const char* name, int stock)
{
    // Starts from the stock font and replaces it when the font file has a record of this name. A
    // missing file, an empty name or an unknown name leaves the stock description.
    pf::FontDescription d = pf::stock_font_description(stock);
    if (name && *name && !font_file_path.empty()) {
        std::ifstream in(font_file_path, std::ios::binary);
        if (in) {
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            pf::FontDescription found;
            if (pf::find_font_record(bytes.data(), bytes.size(), name, found))
                d = found;
        }
    }
    return d;
}

pf::Font make_font(const char* name, int stock)
{
    pf::FontDescription d = font_file_description(name, stock);
    pf::Font f = pf::create_font(d);
    // When the description cannot be turned into a font, the system's fixed font stands in, so
    // callers need not test for 0.
    return f ? f : pf::stock_font(pf::kStockSystemFixed);
}

// The two references go in as characters and come out as pixels, both clamped first. With cells of
// 8 by 16 and scroll bars of 17, 80 columns and 10 lines become 17 + 640 + 2 = 659 and 17 + 170 +
// 4 = 191. The height is cut to the usable screen height.
void text_window_pixel_size(int char_width, int char_height, int& columns, int& lines)
{
    columns = std::clamp(columns, 0, 128);
    lines = std::clamp(lines, 0, 50);
    int w = pf::metric(pf::kVScrollWidth) + char_width * columns + (columns == 128 ? 4 : 2);
    int h = pf::metric(pf::kHScrollHeight) + lines * (char_height + 1) + 4;
    columns = w;
    lines = std::min(h, H());
}

// The bar fills its parent until the caller moves it. The entry number is stored plus 1, the form
// window_entry_of reads; a number of 0 stores nothing.
pf::Win create_bar_window(pf::Win parent, int number)
{
    pf::Rect c = pf::client_rect(parent);
    pf::Win w = pf::create_window(0, "Tevo_stat", "", pf::kWsChild | pf::kWsVisible, 0, 0, c.right, c.bottom, parent, 0, 0);
    if (w && number)
        pf::set_user_data(w, number + 1);
    return w;
}

namespace {

// The command bar of the command window: the prompt label, the command line and the message
// line, one under the other (its buttons come with the button bars). The height of the bar.
int build_command_bar()
{
    WindowRecord& e = window_table[kEntryCommand];
    int line = variable_font_height;
    int combo = fixed_cell.height + 8;
    int width = e.max_track_width;
    pf::Win prompt = pf::create_window(0, "Static", "", pf::kWsChild | pf::kWsVisible, 2, 1, width - 4, line, e.bar, 0, 0);
    // Control id 12 is how command_line_window finds this control again among the children of the
    // bar.
    pf::Win command_line = pf::create_window(0, "Edit", "", pf::kWsChild | pf::kWsVisible | pf::kWsBorder, 2, line + 1,
                                             width - 4, combo, e.bar, 0, 12);
    pf::edit_set_limit(command_line, 256);
    pf::Win message = pf::create_window(0, "Static", "", pf::kWsChild | pf::kWsVisible, 2, line + 1 + combo, width - 4,
                                        2 * line, e.bar, 0, 0);
    // Kept with the main frame's record; register_window_classes copies it to the command window
    // and the editor, so the three share one message line.
    window_table[0].message_line = message;
    (void)prompt;
    // With a line of 16 and a command line of 24, the prompt starts at 1, the command line at 17
    // and the message line at 41, which ends at 73: 3 * 16 + 24 + 1.
    return 3 * variable_font_height + combo + 1;
}

}  // namespace

// Looks for the control by its id at each call and returns 0 when the bar has no such child.
pf::Win command_line_window()
{
    for (pf::Win k : pf::children_of(window_table[kEntryCommand].bar))
        if (pf::control_id(k) == 12)
            return k;
    return 0;
}

// The order matters: the palette comes before the classes that use it as background, the classes
// before their windows, and the fonts before the windows and the bar measured by them. The first
// window that fails shows a message and ends the set-up with -1; what was created before it stays.
int register_window_classes()
{
    pick_list_title = message_text(kMessagePickListTitle);
    build_pen_palette();
    printf_message = pf::register_message("WM_TEVO_PRINTF");
    for (const ClassRow& c : kClasses)
        pf::register_class(c.name, c.proc, c.style, background_of(c.background), c.icon);
    variable_font = make_font("variable", pf::kStockSystem);
    variable_font_height = pf::text_metrics(variable_font).height;
    fixed_font = make_font("fixed", pf::kStockAnsiFixed);
    pf::TextMetrics fm = pf::text_metrics(fixed_font);
    // The text and list layouts count in this cell: a height, a character width, an ascent and an
    // average width.
    fixed_cell = FontCell{fm.height, fm.x_width, fm.ascent, fm.average_width};
    bar_button_unit_height = fixed_cell.height + 2 * pf::metric(pf::kBorderHeight) + 4;
    window_table[0].min_track_width = 0;
    window_table[0].min_track_height = 0;
    window_table[0].max_track_width = S();
    window_table[0].max_track_height = H();

    auto failed = [](const char* what) {
        show_message(kMessageWindowNotCreated, {fmt_text(what)});
        return -1;
    };
    if (create_text_window(kEntryCommand, 1999, 4, 84) < 0)
        return failed("command window");
    WindowRecord& cw = window_table[kEntryCommand];
    // The height of the bar is known only after its controls are measured, so the command window
    // was created before it and the bar is resized to fit here.
    command_bar_height = build_command_bar() + 1;
    cw.height = caption() + command_bar_height + 7;
    pf::Rect cc = pf::client_rect(cw.window);
    pf::move_window(cw.bar, 0, 0, cc.right, command_bar_height);
    collapsed_command_width = cw.max_track_width;
    cw.message_line = window_table[0].message_line;
    if (create_list_window() < 0)
        return failed("pick list");
    for (int n = 1; n <= 2; ++n)
        if (create_text_window(n, 1999, 10, 0) < 0)
            return failed("text window");
    if (create_slider_window() < 0)
        return failed("sliders");
    if (create_editor_window() < 0)
        return failed("editor");
    window_table[kEntryEditor].message_line = window_table[0].message_line;
    return 0;
}

// Creates the bare window for an entry and stores its handle; the result is 0, or -1 when the
// window could not be created. The main frame and the preview window have creators of their own,
// so their numbers, like those out of range, return 0 and change nothing.
int create_window_entry(int number, const char* title)
{
    if (!valid(number) || number == 0 || number == kEntryPreview)
        return 0;
    // Must be set before create_window, because the window procedure can be called before the
    // window carries its number.
    creating_entry = number;
    WindowRecord& e = window_table[number];
    e.shown = 0;
    std::string t = title ? title : "";
    pf::Win w = 0;
    if (number == 1 || number == 2) {
        w = pf::create_window(pf::kWsExMdiChild | pf::kWsExClientEdge, "Tevo_text", t, kChildStyle, pf::kUseDefault, pf::kUseDefault,
                              pf::kUseDefault, pf::kUseDefault, client, 0, 0);
        if (number == 1)
            pf::set_close_enabled(w, false);
    } else if (number == kEntryCommand) {
        // No maximise box, and the close box is greyed: show_window_entry shrinks this window
        // where it would hide another.
        w = pf::create_window(pf::kWsExMdiChild | pf::kWsExClientEdge, "Tevo_txss", t, kChildStyle & ~pf::kWsMaximizeBox, pf::kUseDefault,
                              pf::kUseDefault, pf::kUseDefault, pf::kUseDefault, client, 0, 0);
        pf::set_close_enabled(w, false);
        // The dialogs of the argument editors and the tip window, hidden until used.
        unsigned dlg = pf::kWsPopup | pf::kWsCaption | pf::kWsSysMenu;
        pf::create_window(pf::kWsExDialogModalFrame, "Tevo_dbox", "", dlg, pf::kUseDefault, 0, pf::kUseDefault, 0, 0, client, 0);
        pf::create_window(pf::kWsExDialogModalFrame, "Tevo_MPXdbox", "", dlg, pf::kUseDefault, 0, pf::kUseDefault, 0, 0, client, 0);
        pf::create_window(pf::kWsExDialogModalFrame, "Tevo_totd", "", dlg, pf::kUseDefault, 0, pf::kUseDefault, 0, 0, 0, 0);
    } else if (number == kEntryPickList) {
        w = pf::create_window(0, "Tevo_list", t, pf::kWsPopup | pf::kWsBorder | pf::kWsThickFrame, 0, 0, 100, 100, 0,
                              main_frame, 0);
    } else if (number == kEntryEditor || number == kEntrySliders) {
        w = pf::create_window(0, number == kEntryEditor ? "Tevo_edit" : "Tevo_ctl", t, pf::kWsPopup | pf::kWsOverlappedWindow,
                              0, 0, 100, 100, 0, main_frame, 0);
    } else {
        w = pf::create_window(pf::kWsExMdiChild | pf::kWsExClientEdge, "Tevo_gfx", t, kChildStyle, pf::kUseDefault, pf::kUseDefault,
                              pf::kUseDefault, pf::kUseDefault, client, 0, 0);
        if (number == kEntryFirstGraphics || number == kEntryAutodraw)
            pf::set_close_enabled(w, false);
    }
    e.window = e.frame = w;
    return w ? 0 : -1;
}

// Moves the windows of entries 1 and up to the place in their records. A width or height of 0
// means that nothing was stored, and the entry gets its default place first. The frame, entry 0,
// is left to place_main_frame.
void layout_windows()
{
    pf::Rect mc = mdi_client_rect();
    for (int n = 1; n < kWindowEntries; ++n) {
        WindowRecord& e = window_table[n];
        if (!e.window)
            continue;
        if (e.width == 0 || e.height == 0) {
            if (n == 1 || n == 2) {
                // Characters here, 80 by 10; text_window_pixel_size turns both into pixels in
                // place.
                int w = 80, h = 10;
                text_window_pixel_size(fixed_cell.char_width, fixed_cell.height, w, h);
                pf::Rect f = pf::frame_from_client(kChildStyle, pf::kWsExMdiChild | pf::kWsExClientEdge, pf::Rect{0, 0, w, h});
                e.x = 0;
                e.y = caption() + command_bar_height + 240 * n;
                e.width = f.width();
                e.height = mc.bottom - e.y + 40 * n;
            } else if (n == kEntryCommand) {
                e.x = e.y = 0;
                e.width = e.max_track_width;
                e.height = caption() + command_bar_height + 7;
            } else if (n == kEntryPickList) {
                e.x = 0;
                e.y = caption() + command_bar_height + 7;
                e.width = 200;
                e.height = 150;
            } else if (n == kEntryEditor) {
                e.x = S() / 4;
                e.y = command_bar_height + 10;
                e.width = S() / 2;
                e.height = H() - command_bar_height - 40;
            } else if (n == kEntrySliders) {
                e.x = S() - 210;
                e.y = H() / 2;
                e.width = 340;
                e.height = 100;
            } else if (n == kEntryPreview) {
                // create_preview_window left its full outer size in the tracking limits; the
                // window takes that size, centred on the screen.
                e.width = e.max_track_width;
                e.height = e.max_track_height;
                e.x = (pf::metric(pf::kScreenWidth) - e.width) / 2;
                e.y = (pf::metric(pf::kScreenHeight) - e.height) / 2;
            } else {
                // The remaining entries have no default. Going on would set their windows to a
                // size of 0, so they stay where the system put them.
                continue;
            }
        }
        pf::set_window_pos(e.window, e.x, e.y, e.width, e.height, pf::kSwpNoActivate | pf::kSwpNoZOrder);
    }
}

// Places and shows the frame, then lays out the entries. The frame comes first because the layout
// of the text windows depends on the size of its client area.
void place_main_frame()
{
    WindowRecord& e = window_table[0];
    if (!main_frame)
        return;
    int W = pf::metric(pf::kFullScreenWidth), Hf = pf::metric(pf::kFullScreenHeight);
    bool maximized = false;
    // A stored size of 0 or one larger than the screen means maximised. The normal size behind it
    // is then the full width and nine tenths of the height: 1023 pixels give 920.
    // get_window_placement writes zeros for a maximised frame, so that state comes back at the
    // next start.
    if (e.width > W || e.height > Hf + caption() || e.width == 0 || e.height == 0) {
        e.x = e.y = 0;
        e.width = W;
        e.height = (Hf + caption()) * 9 / 10;
        maximized = true;
    }
    // Back to the normal state first, so that the move applies to the normal rectangle.
    if (pf::is_maximized(main_frame) || pf::is_minimized(main_frame))
        pf::show_window(main_frame, pf::kShowRestore);
    pf::move_window(main_frame, e.x, e.y, e.width, e.height);
    pf::show_window(main_frame, maximized ? pf::kShowMaximized : pf::kShowNormal);
    pf::set_active_window(main_frame);
    layout_windows();
    e.shown = 1;
}

void move_window_entry(int number, int x, int y)
{
    if (valid(number) && window_table[number].window)
        pf::set_window_pos(window_table[number].window, x, y, 0, 0, pf::kSwpNoSize | pf::kSwpNoActivate | pf::kSwpNoZOrder);
}

// Shows or hides an entry and keeps its shown mark, the stored position and last_activated in
// step. Showing an entry that is already shown just brings it to the front, with the focus in the
// text if it is the editor; hiding a hidden one does nothing.
void show_window_entry(int show, int number)
{
    if (!valid(number) || !window_table[number].window)
        return;
    WindowRecord& e = window_table[number];
    pf::Win w = e.window;
    if (show == e.shown) {
        if (show == 1) {
            activate_window(number);
            if (number == kEntryEditor) {
                pf::set_focus(e.pane);
                input_focus_window = e.pane;
            }
        }
        return;
    }
    e.shown = show;
    if (show) {
        if (number == kEntryEditor) {
            flag_set(1);
            pf::set_focus(e.pane);
            input_focus_window = e.pane;
        }
        // Before the main loop runs the entry is marked as shown, but its window is not put on the
        // screen here.
        if (main_loop_running) {
            pf::show_window(w, pf::kShowNormal);
            pf::update_window(w);
        }
        remember_window_position(number, 1);
        activate_window(number);
        return;
    }
    e.message_shown = 0;
    if (number == kEntryEditor)
        flag_clear(1);
    // A maximised graphics window goes back to its normal size before it is hidden.
    if (graphics_entry(number) && pf::is_maximized(w))
        pf::mdi_restore(w);
    // The next child is activated while this one is still visible, so the client window is not
    // left with a hidden window as its active one.
    if (mdi_child_entry(number) && pf::mdi_active() == w)
        pf::mdi_next();
    // The command window stays on the screen: it shrinks to its bar, counts as shown again, and
    // the focus goes to the command line.
    if (number == kEntryCommand) {
        pf::set_window_pos(w, 0, 0, collapsed_command_width, caption() + command_bar_height + 7,
                           pf::kSwpNoMove | pf::kSwpNoZOrder | pf::kSwpNoActivate);
        e.shown = 1;
        pf::set_focus(command_line_window());
    } else {
        pf::show_window(w, pf::kShowHide);
    }
    // Without this, activate_window would take the entry for the active one and ignore the next
    // request to show it.
    if (last_activated == number)
        last_activated = 0;
    remember_window_position(number, 0);
}

// Copies the window's present place into its record. Windows other than the client's children may
// be moved as well: the pick list to the command line, the others back onto the screen.
void remember_window_position(int number, int showing)
{
    if (!valid(number) || !window_table[number].window)
        return;
    WindowRecord& e = window_table[number];
    pf::Rect r = pf::window_rect(e.window);
    if (mdi_child_entry(number)) {
        e.x = r.left;
        e.y = r.top;
        return;
    }
    if (number == kEntryPickList) {
        pf::Win cl = command_line_window();
        if (showing && cl) {
            pf::Rect c = pf::window_rect(cl);
            // The rectangle of the command line is relative to its parent, so its lower left
            // corner is converted before the pick list goes there.
            pf::Point p = pf::client_to_screen(pf::parent_of(cl), pf::Point{c.left, c.bottom});
            pf::set_window_pos(e.window, p.x, p.y, 0, 0, pf::kSwpNoSize | pf::kSwpNoZOrder | pf::kSwpNoActivate);
        } else {
            e.x = r.left;
            e.y = r.top;
        }
        return;
    }
    e.x = r.left;
    e.y = r.top;
    // A window with less than 20 pixels left at the right or bottom, or starting left of or above
    // the screen, goes to the top left corner. With a usable width of 1920, an x of 1901 is too
    // far.
    if (e.x < 0 || e.x > S() - 20 || e.y < 0 || e.y > H() - 20) {
        e.x = e.y = 0;
        pf::set_window_pos(e.window, 0, 0, 0, 0, pf::kSwpNoSize | pf::kSwpNoZOrder | pf::kSwpNoActivate);
    }
}

// Brings an entry to the front and returns 1, or returns 0 when it is already the active one, has
// no window, or a slider is being dragged.
int activate_window(int number)
{
    if (slider_tracking || number == last_activated || !valid(number) || !window_table[number].window)
        return 0;
    pf::Win w = window_table[number].window;
    if (mdi_child_entry(number)) {
        bool maximized = false;
        pf::Win a = pf::mdi_active(&maximized);
        // Another child that is maximised is restored first, so that the window to be activated is
        // not covered by it.
        if (a && a != w && maximized)
            pf::mdi_restore(a);
        pf::mdi_activate(w);
    } else {
        if (pf::is_minimized(w))
            pf::show_window(w, pf::kShowRestore);
        pf::bring_to_top(w);
    }
    pf::invalidate(w);
    last_activated = number;
    return 1;
}

// Builds the title from the message texts, the entry's suffix and the marks for locked and
// current, then sets it on the window.
void update_window_title(int number, int is_current)
{
    if (!valid(number) || !window_table[number].window)
        return;
    WindowRecord& e = window_table[number];
    if (graphics_entry(number)) {
        if (number == kEntryAutodraw || slider_tracking)
            return;
        // Graphics contexts count from 1 and graphics entries from 7, so entry 7 is context 1.
        const GraphicsContext& g = graphics_context(number - 6);
        title_buffer = message_text(g.recorded_command.empty() ? kMessageGraphicsTitle : kMessageRecordedTitle);
        title_buffer += " " + std::to_string(number - 6);
    } else if (number == 0) {
        const char* product = application_hooks.product_name ? application_hooks.product_name : "";
        title_buffer = main_title.empty() ? std::string(product) : main_title + " - " + product;
    } else if (number == kEntryEditor) {
        title_buffer = message_text(kMessageEditorTitle);
        if (!editor_file_name.empty())
            title_buffer += " - " + editor_file_name;
    } else if (number == kEntryCommand) {
        title_buffer = spreadsheet_window_title();
    } else if (number == 1 || number == 2) {
        title_buffer = std::string(message_text(kMessageTextTitle)) + " " + std::to_string(number);
    }
    // The suffix is an array of fixed size that may be full with no ending zero, so its length is
    // bounded.
    std::string suffix(e.title_suffix, strnlen(e.title_suffix, kTitleSuffixSize));
    // A leading @ replaces the title: "@Plot" gives "Plot", while "Plot" gives the usual title
    // followed by " - Plot". The main frame, the command window and the editor ignore the suffix.
    bool at = !suffix.empty() && suffix[0] == '@';
    if (number != 0 && number != kEntryCommand && number != kEntryEditor) {
        if (at)
            title_buffer = suffix.substr(1);
        else if (!suffix.empty())
            title_buffer += " - " + suffix;
    }
    if (graphics_entry(number) && graphics_context(number - 6).locked)
        title_buffer += message_text(kMessageLocked);
    // The star marks the current window, but a title replaced through @ stays as the user gave it.
    if (is_current && !at && number != 0 && number != kEntryCommand)
        title_buffer += " *";
    pf::set_window_text(e.window, title_buffer);
}

// Returns seven values: left, top, width and height, the eight bar numbers packed into two
// integers, and the inverted flag of a graphics window. An entry without a window answers from its
// record, and a number out of range gives the default placement.
WindowPlacement get_window_placement(int number)
{
    WindowPlacement p;
    if (!valid(number))
        return p;
    WindowRecord& e = window_table[number];
    int* v = p.values;
    if (e.window) {
        pf::Rect r = pf::normal_rect(e.window);
        v[0] = r.left;
        v[1] = r.top;
        v[2] = r.width();
        v[3] = r.height();
        // Zeros stand for a maximised frame; place_main_frame reads a size of 0 as that.
        if (number == 0 && pf::is_maximized(e.window))
            v[0] = v[1] = v[2] = v[3] = 0;
    } else {
        v[0] = e.x;
        v[1] = e.y;
        v[2] = e.width;
        v[3] = e.height;
    }
    std::uint32_t lo = 0, hi = 0;
    for (int i = 0; i < 4; ++i) {
        // The first number goes into the lowest byte: 1, 2, 0, 0 become 0x0201, which is 513.
        // Passing through an unsigned byte keeps a negative number from filling the higher bytes
        // with its sign.
        lo |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(e.bar_set[i])) << (8 * i);
        hi |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(e.bar_set[4 + i])) << (8 * i);
    }
    v[4] = static_cast<int>(lo);
    v[5] = static_cast<int>(hi);
    v[6] = graphics_entry(number) && graphics_context(number - 6).inverted ? 1 : 0;
    return p;
}

// The reverse of get_window_placement. It changes the records and the inverted flag but moves no
// window; layout_windows or place_main_frame applies the place.
void set_window_geometry(int number, const int* v)
{
    if (!valid(number) || !v)
        return;
    WindowRecord& e = window_table[number];
    // A size below 0 from a damaged ini file counts as no size: the default layout applies.
    e.x = v[0];
    e.y = v[1];
    e.width = std::max(0, v[2]);
    e.height = std::max(0, v[3]);
    for (int i = 0; i < 4; ++i) {
        e.bar_set[i] = static_cast<std::int8_t>((static_cast<std::uint32_t>(v[4]) >> (8 * i)) & 0xFF);
        e.bar_set[4 + i] = static_cast<std::int8_t>((static_cast<std::uint32_t>(v[5]) >> (8 * i)) & 0xFF);
    }
    if (graphics_entry(number))
        graphics_context(number - 6).inverted = v[6] != 0;
}

void store_window_placements()
{
    for (int i = 0; i < kWindowEntries; ++i) {
        WindowPlacement p = get_window_placement(i);
        for (int j = 0; j < 7; ++j)
            set_pref_int(kPrefWindowGeometry, p.values[j], i, j);
    }
}

namespace {

// Returns the data of an integer array argument and its number of elements, or null and 0 for a
// missing, empty or different argument. An array of 39 by 9 counts 351; a second dimension of 0
// counts as 1.
std::int32_t* int_array(const ArgumentCell* c, int& count)
{
    count = 0;
    if (!c || c->type != 1 || c->length <= 0 || !c->value.p)
        return nullptr;
    count = c->length * std::max<int>(1, c->second_dimension);
    return static_cast<std::int32_t*>(c->value.p);
}

// 0 for hidden, 1 minimised, 2 normal, 3 maximised. The main frame also counts when it is visible
// without being marked as shown.
int state_of(int n)
{
    pf::Win w = window_table[n].window;
    if (!window_table[n].shown && !(n == 0 && pf::is_visible(w)))
        return 0;
    return pf::is_minimized(w) ? 1 : pf::is_maximized(w) ? 3 : 2;
}

}  // namespace

// Serves three commands, told apart by current_command, that exchange window data through the
// integer array in the first argument; a second argument other than 0 turns reading into setting
// for the last two. An array that is missing or too small is left alone, and the result is 0.
int window_layout_command()
{
    int count = 0;
    std::int32_t* a = int_array(argument_at(arg_vector, arg_count, 0), count);
    bool set = argument_int(1) != 0;
    int result = 0;
    pf::Rect mc = mdi_client_rect();
    pf::Point origin = pf::client_to_screen(client, pf::Point{0, 0});
    if (current_command == 193) {
        if (a && count >= 11) {
            int v[11] = {mc.right, mc.bottom, pf::metric(pf::kScreenWidth), pf::metric(pf::kScreenHeight),
                         pf::metric(pf::kFullScreenWidth), pf::metric(pf::kFullScreenHeight), pf::metric(pf::kMinimizedWidth),
                         pf::metric(pf::kMinimizedHeight), pf::metric(pf::kVScrollWidth), pf::metric(pf::kHScrollHeight),
                         caption()};
            std::copy(v, v + 11, a);
            result = 1;
        }
    } else if (current_command == 194) {
        // One row of five for each entry: state, x, y, width and height. When reading, the result
        // is the number of entries whose state is not 0.
        if (a && count >= kWindowEntries * 5) {
            for (int n = 0; n < kWindowEntries; ++n) {
                std::int32_t* row = a + n * 5;
                pf::Win w = window_table[n].window;
                if (!set) {
                    if (!w) {
                        std::fill(row, row + 5, 0);
                        continue;
                    }
                    WindowPlacement p = get_window_placement(n);
                    row[0] = state_of(n);
                    row[1] = p.values[0];
                    row[2] = p.values[1];
                    row[3] = p.values[2];
                    row[4] = p.values[3];
                    // These two are windows of their own, placed on the screen, but the caller
                    // sees them relative to the client window. With its origin at 100, 150, an
                    // editor at 402, 352 reads as 300, 200; setting adds the same amounts back.
                    if (n == kEntryEditor || n == kEntrySliders) {
                        row[1] -= origin.x + 2;
                        row[2] -= origin.y + 2;
                    }
                    if (row[0] != 0)
                        ++result;
                } else if (n >= 1 && w && row[0] != 0) {
                    int x = row[1], y = row[2];
                    if (n == kEntryEditor || n == kEntrySliders) {
                        x += origin.x + 2;
                        y += origin.y + 2;
                    }
                    // When setting, the first column is an action: 2 moves and sizes, 3 maximises,
                    // 4 minimises, 5 restores and raises. Rows with 0 and the main frame's row are
                    // skipped.
                    switch (row[0]) {
                    case 2: pf::set_window_pos(w, x, y, row[3], row[4], pf::kSwpNoActivate); break;
                    case 3: pf::show_window(w, pf::kShowMaximized); break;
                    case 4: pf::show_window(w, pf::kShowMinimized); break;
                    case 5:
                        pf::show_window(w, pf::kShowRestore);
                        pf::bring_to_top(w);
                        break;
                    default: break;
                    }
                }
            }
            if (set)
                result = 0;
        }
    } else if (current_command == 195) {
        // Thirty-nine rows of nine: a mark, then the eight bar numbers. Reading leaves the mark at
        // 0; setting changes the rows whose mark is not 0.
        if (a && count >= 39 * 9) {
            for (int n = 0; n <= 38; ++n) {
                std::int32_t* row = a + n * 9;
                bool takes_part = window_table[n].window && (n <= 3 || n >= 7);
                if (!set) {
                    std::fill(row, row + 9, 0);
                    if (takes_part)
                        for (int i = 0; i < 8; ++i)
                            row[1 + i] = window_table[n].bar_set[i];
                } else if (takes_part && row[0] != 0) {
                    for (int i = 0; i < 8; ++i)
                        window_table[n].bar_set[i] = static_cast<std::int8_t>(row[1 + i] & 0xFF);
                    // The bars are built from bar_set, so the new numbers must be in place first.
                    // A failure shows a message and the loop goes on with the next entry.
                    if (build_button_bars(n) < 0)
                        show_message(-10);
                    menu_refresh_requested = true;
                }
            }
            result = 1;
        }
    }
    return_int(result);
    return 0;
}

// Takes everything down in order: the splash and its timer, the client window, the frame, what
// other top-level windows are left, the log file, the timers, and last the classes, which can go
// once no window uses them.
void shutdown_windows()
{
    close_splash();
    if (client)
        pf::destroy_window(client);
    if (main_frame)
        pf::destroy_window(main_frame);
    // The tip window has no owner: it goes too, so that every class can be unregistered.
    for (pf::Win w : pf::top_level_windows())
        pf::destroy_window(w);
    if (output_log_file) {
        std::fclose(output_log_file);
        // Cleared so that a second call does not close the file again.
        output_log_file = nullptr;
    }
    // The pens of the 35 graphics contexts go with their contexts; the fonts are the layer's.
    pf::kill_timer(1007);
    pf::kill_timer(1008);
    for (const char* name : kUnregisterOrder)
        pf::unregister_class(name);
    main_frame = client = status_bar = 0;
    // With the handles at 0, later calls see entries without windows. Places and sizes stay in the
    // records, where get_window_placement still finds them.
    for (WindowRecord& e : window_table) {
        e.window = e.frame = e.pane = e.bar = e.list_box = e.message_line = 0;
        e.shown = 0;
    }
}

// Gives the tests a new window system and fresh records. Before a record is replaced, its drawing
// surface is moved over together with the two flags that belong to it.
void reset_window_table_for_tests()
{
    pf::reset_window_system();
    // The graphics windows' drawing state is the graphics' own to reset
    // (reset_graphics_windows_for_tests): pictures survive a new window system.
    for (WindowRecord& e : window_table) {
        WindowRecord fresh;
        fresh.graphics_open = e.graphics_open;
        fresh.has_surface = e.has_surface;
        fresh.surface = std::move(e.surface);
        e = std::move(fresh);
    }
    creating_entry = last_activated = command_bar_height = collapsed_command_width = 0;
    slider_tracking = false;
    main_frame = client = status_bar = 0;
    pick_list_active = preview_active = false;
    input_focus_window = 0;
    editor_file_name.clear();
}

}  // namespace vr
