#include "app/window_wiring.h"
#include "app/dialog_wiring.h"

#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/checked_format.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/command/sheet_hooks.h"
#include "framework/command/prompting.h"
#include "framework/command/system_commands.h"
#include "framework/command/condition_registry.h"
#include "framework/command/message_texts.h"
#include "framework/command/recompile.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/context_menus.h"
#include "framework/windows/mouse_input.h"
#include "framework/windows/output_devices.h"
#include "framework/windows/text_printing.h"
#include "framework/windows/text_selection.h"
#include "framework/windows/cdb_commands.h"
#include "framework/windows/file_dialogs.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/menus.h"
#include "framework/windows/status_panes.h"
#include "framework/windows/tip_of_day.h"
#include "framework/windows/sliders.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/window_table.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/painter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace vr {

namespace {

constexpr int kMessageFontFileUnusable = -3950;
constexpr int kMessageWindowNotCreated = -3951;
constexpr int kMessageWindowDirection = -3952;
constexpr int kMessageMenuDirection = -3660;

bool paint_ui_glyph(pf::Raster& r, unsigned char c, int x, int baseline, pf::Colour colour)
{
    if (!pf::ui_fonts_loaded())
        return false;
    pf::draw_glyph(r, pf::kFontFixed, x, baseline, c, colour);
    return true;
}

// Without the font file the window texts are drawn with the stroke font in the same cells.
void stroke_glyph(pf::Raster& r, unsigned char c, int x, int baseline, int cell_width, int cell_height, pf::Colour colour)
{
    TextView cell;
    cell.char_width = cell_width;
    cell.char_height = cell_height;
    paint_view_glyph(r, cell, c, x, baseline, colour);
}

int (*engine_serve_state)(int) = nullptr;

// The preference that switches the menu bar on.
constexpr int kMenusPreference = 47;

pf::Win window_of_button(int button_window) { return static_cast<pf::Win>(button_window); }

// The mouse, the context menus, the clipboard and printing.
void (*engine_timers_tick)() = nullptr;

// The menus' overlay with an open pop-up menu drawn over it.
void paint_menus_and_popup(pf::Raster& desktop)
{
    paint_menus(desktop);
    if (!open_popup.entries.empty())
        paint_popup_menu(desktop, open_popup);
}

void install_mouse_and_menu_wiring()
{
    pf::set_overlay_painter(paint_menus_and_popup);
    mouse_hooks.open_graphics_menu = open_graphics_menu;
    context_popup_menu = [](int x, int y) {
        // The click point is in the client coordinates of the clicked window; the menu opens at
        // that point on the screen.
        pf::Point at{x, y};
        if (context_menu_window && pf::is_window(context_menu_window))
            at = pf::client_to_screen(context_menu_window, at);
        return track_definition_menu(get_main_window(), at.x, at.y, 3);
    };
    spreadsheet_hooks.open_context_menu = open_spreadsheet_menu;
    context_command_hooks.open_spreadsheet_menu_at_centre = open_spreadsheet_menu_at_centre;
    context_command_hooks.open_text_menu_at_centre = open_text_menu_at_centre;
    context_command_hooks.copy_text_to_clipboard = copy_text_to_clipboard;
    context_command_hooks.copy_picture = [] { return copy_graphics(nullptr, 2); };
    SystemCommandHooks& sc = system_command_hooks;
    sc.close_text_window = close_text_window;
    sc.activate_text_window = activate_text_window;
    sc.activate_window = activate_window;
    sc.clear_text_window = clear_text_window;
    sc.show_window_entry = show_window_entry;
    sc.show_editor = [] {
        if (window_table[kEntryEditor].shown) {
            activate_window(kEntryEditor);
            return;
        }
        if (window_table[kEntryEditor].pane) pf::edit_set_modified(window_table[kEntryEditor].pane, false);
        show_window_entry(1, kEntryEditor);
    };
    sc.print_editor = [] { return print_text_window(kEntryEditor, 0, 1, 0, nullptr); };
    sc.arrange_icons = pf::mdi_arrange_icons;
    sc.write_hpgl_file = [](const char* name) { return write_hpgl_file(name, 0, 0, 0, 0); };
    sc.set_text_title_suffix = set_text_title_suffix;
    startup_hooks.print_setup_from_preferences = print_setup_from_preferences;
    startup_hooks.print_setup_to_preferences = print_setup_to_preferences;
    // The window layer's timers (clicks, the clicked number) run on every pass of the loop.
    engine_timers_tick = sheet_hooks.timers_tick;
    sheet_hooks.timers_tick = [] {
        if (engine_timers_tick)
            engine_timers_tick();
        pf::run_due_timers();
    };
}

// The mouse directions of the terminal: false when the line is none of them.
bool mouse_direction(const std::string& text, std::string& failure)
{
    const std::string target = mouse_direction_target(text);
    if (target.empty())
        return false;
    failure = target == "gfx" ? graphics_mouse_direction(text) : text_mouse_direction(text);
    return true;
}

}  // namespace

int start_window_system()
{
    std::string font_path = pf::join_path({pf::get_env("VRROOT").value_or("."), "bin", "tvo", "vrfonts.bin"});
    std::string why;
    pf::set_fallback_glyph_painter(stroke_glyph);
    if (!pf::load_ui_fonts(font_path, why))
        show_message(kMessageFontFileUnusable, {fmt_text(font_path.c_str()), fmt_text(why.c_str())});
    if (create_main_window(1) < 0) {
        show_message(kMessageWindowNotCreated, {fmt_text("main frame")});
        return -1;
    }
    if (register_window_classes() < 0)
        return -1;
    // The file dialogs' folders label and their two folder buttons with the folders they jump to.
    set_file_dialog_texts(message_text(kMsgFileDialogFolders), "P&rivate", pref_string(kPrefPrivateDirectory), "P&ublic",
                          pref_string(kPrefPublicDirectory));
    if (create_preview_window(4000, 16, 9, 3, 5, 50) < 0) {
        show_message(kMessageWindowNotCreated, {fmt_text("preview")});
        return -1;
    }
    // The menus from their definitions; without the main menu's the menus preference goes off.
    if (pref_flag(kMenusPreference) && !build_menu(message_text(kMainMenuName), get_main_window(), 1))
        set_pref_flag(kMenusPreference, 0);
    build_menu(message_text(kEditorMenuName), window_table[kEntryEditor].window, 0);
    for (int n = 0; n <= kEntryCommand; ++n)
        if (build_button_bars(n) < 0)
            show_message(-10);
    return 0;
}

void open_first_windows()
{
    pf::Win frame = get_main_window();
    if (frame) {
        place_main_frame();
        close_splash();
        update_window_title(0, 0);
    }
    activate_text_window(1, 0, 0);
    // Graphics window 1 is there from the start, as the window later pictures go to.
    open_graphics_window(1, 0, 0, 0, 0);
    if (frame)
        open_graphics_entry(kEntryFirstGraphics);
    if (frame) {
        show_window_entry(1, 1);
        update_window_title(1, 1);
        show_window_entry(1, kEntryCommand);
        update_window_title(kEntryCommand, 0);
        activate_window(kEntryCommand);
    }
    cdb_open_command_line_database();
}

void install_window_wiring()
{
    startup_hooks.set_window_geometry = set_window_geometry;
    startup_hooks.create_windows = start_window_system;
    startup_hooks.store_window_placements = store_window_placements;
    main_loop_hooks.open_first_windows = open_first_windows;
    main_loop_hooks.shutdown_windows = shutdown_windows;
    text_view_hooks.paint_glyph = paint_ui_glyph;
    text_view_hooks.window_opened = [](int window, bool open) {
        if (!get_main_window())
            return;
        // A closed text window loses the user's suffix of its title.
        if (!open && (window == 1 || window == 2)) {
            window_table[window].title_suffix[0] = 0;
            update_window_title(window, 0);
        }
        show_window_entry(open ? 1 : 0, window);
    };

    // Graphics windows get their frames when first opened; without a window system (tests of
    // the command layer) every window counts as in front.
    graphics_hooks.activate_window = open_graphics_entry;
    graphics_hooks.is_active_window = [](int entry) {
        return !get_main_window() || entry < 0 || entry >= kWindowEntries || last_activated == entry;
    };
    graphics_hooks.update_window_title = [](int entry) { update_window_title(entry, entry - 6 == gfx.current); };

    output_hooks.write_to_editor = [](const char* text, int newline) { write_to_editor(text, newline); };
    output_hooks.redirect_output_to_editor = [](int how) { redirect_output_to_editor(how); };
    output_hooks.refresh_output = [] {
        if (output_window == 5)
            finish_editor_output();
        return refresh_output();
    };
    output_hooks.message_window_visible = [](int entry) {
        return entry >= 0 && entry < kWindowEntries && window_table[entry].shown != 0;
    };
    preference_hooks.build_pen_palette = build_pen_palette;
    slider_hooks.window_shown = show_slider_rows;
    // A click waiting for its double-click time, or a clicked number being shown, holds the
    // sliders still.
    slider_hooks.click_pending = [] { return click_pending != 0; };
    spreadsheet_hooks.size_window = [](int rows, int width_mode) { size_spreadsheet_window_frame(rows, width_mode); };
    spreadsheet_hooks.hide_window = hide_spreadsheet_window_frame;
    // The main loop's request 111 shows the editor; the other requests are the spreadsheet's.
    engine_serve_state = sheet_hooks.serve_state;
    sheet_hooks.serve_state = [](int state) {
        if (state == 111) {
            show_window_entry(1, kEntryEditor);
            return 0;
        }
        return engine_serve_state ? engine_serve_state(state) : 0;
    };
    pf::set_overlay_painter(paint_menus);
    main_loop_hooks.refresh_command_states = refresh_command_states;
    main_loop_hooks.update_status_panes = update_status_panes;
    main_loop_hooks.translate_accelerator = [](const pf::UiEvent& ev) { return translate_program_accelerators(ev) != 0; };
    main_loop_hooks.show_tip_of_day = [](int run_startup_after) {
        pf::Win w = tip_window();
        if (w && !pf::is_visible(w))
            pf::send_message(w, pf::kWmUser, run_startup_after, 0);
    };
    recompile_hooks.rebuild_menus = [] { rebuild_menus(); };
    // Keys: the tip window takes them while it holds the keyboard, then an edit control that
    // holds it (the editor's text); those the command line passes on go to the active child
    // window, and Ctrl with an arrow zooms the current picture.
    command_line_hooks.window_holding_keyboard = [](const pf::UiEvent& ev) { return tip_window_key(ev) || focused_edit_key(ev); };
    command_line_hooks.key_to_active_child = key_to_active_child;
    command_line_hooks.zoom_graphics_key = [](int key) { zoom_or_pan_graphics(key, 1.025, 0.975, 0.01, 0); };
    preference_hooks.set_recent_file = [](int index, const char* text) { set_recent_file(text, index); };
    install_bar_button_hooks();
    button_hooks.button_corner = [](int w, int* x, int* y) {
        pf::Win b = window_of_button(w);
        if (!pf::is_window(b))
            return false;
        pf::Point p = pf::client_to_screen(b, pf::Point{0, pf::client_rect(b).bottom});
        *x = p.x;
        *y = p.y;
        return true;
    };
    button_hooks.run_menu_command = run_menu_command;
    install_mouse_and_menu_wiring();
    prompt_hooks.bar_label_changed = show_prompt_label;
    command_line_hooks.window_direction = [](const char* line) {
        std::string text = line ? line : "";
        std::string failure;
        if (text.rfind("menu ", 0) == 0) {
            failure = menu_direction(text.substr(5));
        } else if (text.rfind("button ", 0) == 0) {
            failure = button_direction(text.substr(7));
        } else if (mouse_direction(text, failure)) {
        } else {
            for (int n : {0, 1, 2, kEntryCommand})
                update_window_title(n, n == output_text_window);
            failure = window_direction(text);
        }
        bool menus = text.rfind("menu ", 0) == 0 || text.rfind("button ", 0) == 0;
        if (!failure.empty())
            show_message(menus ? kMessageMenuDirection : kMessageWindowDirection, {fmt_text(failure.c_str())});
    };
    // The dialogs' own hooks.
    install_dialog_wiring();
}

}  // namespace vr
