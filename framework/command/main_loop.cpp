// The main loop and its state machine: see main_loop.h.
#include "framework/command/main_loop.h"

#include <cstring>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/definition_store.h"
#include "framework/command/compiler.h"
#include "framework/command/definitions.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_line.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/program_entry.h"
#include "framework/command/prompting.h"
#include "framework/command/sheet_hooks.h"
#include "platform/event_log.h"
#include "platform/presenter.h"
#include "platform/ui_headless.h"

namespace vr {

const char* pending_command = nullptr;
bool running_pending_line = false;
bool follow_up_queued = false;
int close_count = 0;
int recompile_request = 0;
int busy_state = 0;
int cell_repaint_request = 0;
MainLoopHooks main_loop_hooks;
std::uint8_t open_lens_at_start = 0;
std::uint8_t tips_at_start_switch = 0;
std::uint8_t startup_command_switch = 0;
std::uint8_t status_bar_switch = 0;
char status_texts[16][128];
SheetHooks sheet_hooks;

namespace {

constexpr int kQuitKeywordMessage = -57;
constexpr int kStartupKeywordMessage = -72;
constexpr int kRecompileOfferMessage = -165;
constexpr int kUserStartupMessage = -247;
constexpr int kRecompileEverything = 113;

int serve_sheet(int state)
{
    return sheet_hooks.serve_state ? sheet_hooks.serve_state(state) : 0;
}

// The quit command, read from the message file once when the loop starts: a quit must not
// depend on reading a text at the end, when the file may have been rewritten or damaged since.
// Empty when the text names no command; the loop then ends through the exit routine itself.
char quit_line[kCommandLineLength + 1];
// A quit request was acted on and the program did not end. The next request is not acted on
// the same way again: with the input ended, a quit that keeps failing would be requested and
// failed for ever.
bool quit_failed = false;

void quit_without_command()
{
    int r = application_hooks.exit_routine ? application_hooks.exit_routine() : 0;
    // With no input left nobody can answer for a refused exit: the program ends all the same.
    if (r == 0 || pf::ui_input_ended())
        app_running = 0;
}

bool user_files_older()
{
    return use_root_copies == 4;
}

}  // namespace

void set_busy_cursor(int busy)
{
    busy_state = busy;
    pf::set_cursor_shape(busy ? pf::kCursorWait : pf::kCursorArrow);
}

int poll_escape()
{
    return (pf::ui_purge_keyboard() | pf::ui_take_interrupt()) ? -9999 : 0;
}

void main_loop_start()
{
    app_running = 1;
    main_loop_running = true;
    if (main_loop_hooks.open_first_windows)
        main_loop_hooks.open_first_windows();
    if (user_files_older()) {
        int a = pf::ui_message_box(product_name_text(), message_text(kRecompileOfferMessage),
                                   pf::kBoxOkCancel, pf::kAnswerCancel);
        if (a == pf::kAnswerOk) {
            recompile_request = kRecompileEverything;
            if (main_loop_hooks.recompile)
                main_loop_hooks.recompile(kRecompileEverything);
            recompile_request = 0;
        } else {
            use_root_copies = 0;
        }
    }
    const char* quit = message_text(kQuitKeywordMessage);
    quit_line[0] = '\0';
    if (quit && *quit && lookup_name(quit) >= 0)
        std::snprintf(quit_line, sizeof quit_line, "%s", quit);
    quit_failed = false;
    const char* startup = message_text(kStartupKeywordMessage);
    if (startup && *startup && lookup_name(startup) >= 0) {
        static char startup_command[kCommandLineLength + 1];
        std::snprintf(startup_command, sizeof startup_command, "%s", startup);
        pending_command = startup_command;
    }
    std::memset(status_texts, 0, sizeof status_texts);
    if (main_loop_hooks.refresh_command_states)
        main_loop_hooks.refresh_command_states(0);
    if (!open_lens_at_start && tips_at_start_switch && main_loop_hooks.show_tip_of_day)
        main_loop_hooks.show_tip_of_day(1);
    else if (!open_lens_at_start && !tips_at_start_switch && startup_command_switch) {
        const char* user = message_text(kUserStartupMessage);
        if (user && *user && lookup_name(user) >= 0)
            execute_command_string(user, 0);
    }
}

void act_on_main_state()
{
    int state = main_state;
    if (state == 0)
        return;
    // The cell requests, chained in this order, each on the state as it then reads.
    if (state == 107) {
        set_busy_cursor(1);
        serve_sheet(107);
        state = main_state;
    }
    if (state == 112) {
        serve_sheet(112);
        state = main_state;
    }
    if (state == 106) {
        serve_sheet(106);
        state = main_state;
    }
    if (state == 108 || state == 109 || state == 111)
        serve_sheet(state);
    else if (state == 110)
        serve_sheet(110);
    int next = 0;
    if (state >= 114) {
        int open_levels = sheet_levels_open();
        if (state == 114) {
            close_count = open_levels;
            next = 109;
        } else if (state == 115) {
            close_count = -open_levels;
            next = open_levels == 1 ? 110 : 109;
        } else {
            close_count = state - 116;
            next = 109;
        }
        if (open_levels == 0) {
            close_count = 0;
            next = 0;
        }
    } else {
        if (state == 104) {
            if (quit_line[0] && !quit_failed)
                pending_command = quit_line;
            else
                quit_without_command();
        }
        if (close_count > 0) {
            --close_count;
            next = close_count > 0 ? 109 : 0;
        } else if (close_count < 0) {
            ++close_count;
            next = close_count == -1 ? 110 : close_count < 0 ? 109 : 0;
        }
    }
    main_state = next;
    command_origin = 0;
}

void main_loop_pass()
{
    if (has_pending_main_title) {
        main_title = pending_main_title;
        has_pending_main_title = false;
        pf::ui_print_tagged("title", main_title.c_str());
    }
    if (has_pending_editor_title) {
        editor_title = pending_editor_title;
        has_pending_editor_title = false;
    }
    if (main_loop_hooks.page_restart)
        main_loop_hooks.page_restart();
    if (!pending_command) {
        if (main_loop_hooks.refresh_command_states)
            main_loop_hooks.refresh_command_states(1);
        set_busy_cursor(0);
        apply_level_title();
        if (status_bar_switch && application_hooks.status_texts && main_loop_hooks.update_status_panes)
            main_loop_hooks.update_status_panes(application_hooks.status_texts(status_texts), status_texts);
        if (sheet_hooks.timers_tick)
            sheet_hooks.timers_tick();
        // A request left for the loop (closing levels one per pass) goes on without input.
        if (main_state == 0) {
            pf::UiEvent ev = pf::ui_wait_event();
            if (ev.kind == pf::kUiQuit)
                main_state = 104;
            else if (!main_loop_hooks.translate_accelerator || !main_loop_hooks.translate_accelerator(ev))
                dispatch_input_message(ev);
        }
        if (cell_repaint_request) {
            if (sheet_hooks.cell_edit_mode && sheet_hooks.cell_edit_mode() < 0 && sheet_hooks.repaint_edited_cell)
                sheet_hooks.repaint_edited_cell();
            cell_repaint_request = 0;
        }
    }
    if (pending_command) {
        set_busy_cursor(1);
        show_prompt_text();
        clear_message_line(0);
        // A typed line counts the answers its arguments will be asked for, so that they can be
        // recorded into its history entry.
        count_line_answers = pending_command == history_slot();
        pf::event_log("command", pending_command);
        const std::string ran = pending_command;
        running_pending_line = true;
        follow_up_queued = false;
        run_command_line(pending_command);
        // An alternate handler that asked for a sheet refresh has its line run once more.
        if (menu_mode < 0 && main_state == 107) {
            main_state = 0;
            run_command_line(pending_command);
        }
        count_line_answers = false;
        // A quit line that left the program running failed (or the user refused the exit);
        // any other line is the user at work again, and a later quit is a request of its own.
        quit_failed = pending_command == quit_line && app_running;
        running_pending_line = false;
        commit_history_entry();
        poll_escape();
        // A line the command queued for after itself (a dialog's call, a sheet's command) runs
        // on the next pass.
        if (!follow_up_queued)
            pending_command = nullptr;
        follow_up_queued = false;
        if (main_loop_hooks.command_line_done)
            main_loop_hooks.command_line_done(ran.c_str(), pending_command);
        if (menu_mode == 10)
            menu_mode = -1;
        else if (menu_mode > 0)
            menu_mode = 0;
    }
    if (recompile_request) {
        if (main_loop_hooks.recompile)
            main_loop_hooks.recompile(recompile_request);
        recompile_request = 0;
    }
    act_on_main_state();
}

void run_main_loop(int)
{
    main_loop_start();
    while (app_running)
        main_loop_pass();
    if (output_line_state.length > 0)
        output_flush_line();
    main_loop_running = false;
    if (main_loop_hooks.shutdown_windows)
        main_loop_hooks.shutdown_windows();
}

void main_loop_reset()
{
    pending_command = nullptr;
    close_count = 0;
    recompile_request = 0;
    busy_state = 0;
    cell_repaint_request = 0;
    open_lens_at_start = 0;
    main_state = 0;
    quit_line[0] = '\0';
    quit_failed = false;
}

}  // namespace vr
