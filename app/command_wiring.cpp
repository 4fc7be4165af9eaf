#include "app/command_wiring.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/builtin_call.h"
#include "framework/command/command_line.h"
#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/invocation.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/print_scan_commands.h"
#include "framework/command/program_entry.h"
#include "framework/command/prompting.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/sliders.h"
#include "framework/windows/window_records.h"
#include "framework/command/recompile.h"
#include "framework/command/system_commands.h"
#include "framework/windows/text_views.h"
#include "framework/command/sheet_hooks.h"
#include "framework/windows/spreadsheet.h"
#include "optics/lens/test_glass.h"
#include "platform/ui_headless.h"

namespace vr {

namespace {

// The terminal is the text window: its lines go to the program's output as they are finished.
void print_text_window_line(int, const char* text, bool)
{
    std::FILE* out = pf::ui_output();
    std::fputs(text, out);
    std::fputc('\n', out);
    std::fflush(out);
}

void pen_sequence(const int* pens, int count) { set_pen_sequence(std::vector<int>(pens, pens + count)); }

void graphics_message(int message, int value, const char* text)
{
    show_offered_message(message, value, text);
}

void graphics_state_bit(int bit, bool on)
{
    if (on)
        flag_set(bit);
    else
        flag_clear(bit);
}

}  // namespace

void install_command_wiring()
{
    builtin_call_hooks = kEngineBuiltinCalls;
    text_view_hooks.line_stored = print_text_window_line;
    main_loop_hooks.open_first_windows = [] { activate_text_window(1, 0, 0); };
    main_loop_hooks.page_restart = [] { page_restart = true; };

    prompt_hooks.prompt_for_input = prompt_for_input;
    prompt_hooks.append_prompt_answer = [](const char* answer, int quoted) { append_prompt_answer(answer, quoted); };
    prompt_hooks.show_prompt_text = show_prompt_text;
    prompt_hooks.clear_message_line = [] { clear_message_line(0); };
    command_line_hooks.reset_prompt = reset_prompt_state;
    report_hooks.confirm_message = [](const char* text, int kind) { return confirm_message(kind, text); };
    // Reports reach the message line and boxes; the middle button toggles its option item.
    output_hooks.show_message_line = [](const char* text, int kind) { show_message_line(kind, text); };
    output_hooks.show_box = [](const char* text) {
        pf::ui_message_box(product_name_text(), text, pf::kBoxOk, pf::kAnswerOk);
    };
    command_line_hooks.toggle_option_item = toggle_preference;
    prompt_hooks.preference_variable = preference_variable_address;
    application_hooks.open_help = help_command_hook;
    main_loop_hooks.recompile = recompile_mpx;
    main_loop_hooks.command_line_done = command_line_done;

    // The print rows' graphics destinations live in the graphics library.
    output_hooks.plot_text = [](const char* text) { record_hpgl_text(text); };
    output_hooks.draw_graphics_text = [](const char* text) { draw_graphics_text(text); };
    preference_hooks.set_pen_sequence = pen_sequence;
    preference_hooks.set_pen_width = set_pen_width;
    preference_hooks.read_test_glass_file = [](const char* name) { return read_test_glass_file(name); };
    preference_hooks.test_glass_count = [] { return static_cast<int>(test_glass_radii.size()); };

    graphics_hooks.report_message = graphics_message;
    graphics_hooks.set_state_bit = graphics_state_bit;
    graphics_hooks.debug_print = output_text;
    // The terminal shows no graphics windows: none is brought to the front or retitled, and
    // there is no slider window. No recorded command is re-run, so a new picture drops it.
    graphics_hooks.activate_window = [](int) {};
    graphics_hooks.is_active_window = [](int) { return true; };
    graphics_hooks.update_window_title = [](int) {};
    graphics_hooks.sliders_window_open = [] { return slider_window_open() != 0; };
    graphics_hooks.keep_recorded_command = window_command_rerunning;
    // The sliders window of the terminal: its rows as tagged lines, moved by \slider lines.
    slider_hooks.print_row = [](const char* line) { pf::ui_print_tagged("sliders", line); };
    slider_hooks.reset_compile_counters = reset_run_counters_when_idle;
    command_line_hooks.slider_direction = [](int key, int code, int position) {
        if (slider_scroll_by_key(key, code, position) == kMessageNoSliderKey)
            report_error(kMessageNoSliderKey);
    };

    // The spreadsheet engine: the main loop's level requests, the command line's cell keys and
    // the cell cases of a typed line; in the terminal its rows and cursor moves are printed.
    sheet_hooks.level_count = sheet_level_count_now;
    sheet_hooks.serve_state = serve_sheet_state;
    sheet_hooks.cell_context = cell_context_open;
    sheet_hooks.accept_cell_entry = accept_cell_entry;
    sheet_hooks.switch_cell_edit = switch_cell_edit;
    sheet_hooks.cancel_cell_edit = cancel_cell_edit;
    sheet_hooks.edit_or_accept_cell = edit_or_accept_cell;
    sheet_hooks.cell_key = cell_typed_char;
    sheet_hooks.navigation_key = [](int key) { view_navigation_key(key, 3); };
    sheet_hooks.run_cell_line = run_cell_line;
    sheet_hooks.repaint_edited_cell = repaint_edited_cell;
    sheet_hooks.click = sheet_click;
    sheet_hooks.cell_edit_mode = current_cell_edit_mode;
    sheet_hooks.cell_edit_marked = cell_edit_marked;
    sheet_hooks.timers_tick = sheet_timers_tick;
    button_hooks.spreadsheet_level_open = [] { return sheet_level_count > 0; };
    output_hooks.refresh_output = refresh_output;
    spreadsheet_hooks.print_tagged = pf::ui_print_tagged;
    // The argument dialog answers OK until the dialogs exist.
    text_view_hooks.paint_sheet = paint_sheet_view;
}

}  // namespace vr
