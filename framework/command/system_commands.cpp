/*
 * Carries out general commands by switching on current_command, reading the arguments through the
 * shared argument helpers. The return value is a status, while a command's own value goes out
 * separately through return_int or return_real. Work that belongs to the window system is reached
 * through hook tables, and a row whose hook is null answers with handler_not_built(). Help has no
 * viewer, so its requests become output lines and a message code.
 */
#include "framework/command/system_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/command_line.h"
#include "framework/command/definition_store.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/outside_programs.h"
#include "framework/command/program_entry.h"
#include "framework/command/recompile.h"
#include "framework/command/runtime_basics.h"
#include "platform/files.h"

namespace vr {

ContextCommandHooks context_command_hooks;

namespace {

// Rows 157 and 158: an argument with a second dimension counts as length rows of that many
// columns, one without as one row of length columns.
int largest_dimension(bool columns)
{
    int largest = 0;
    // Rows and columns are maximised separately over the arguments, so the two answers can come
    // from different ones. Missing cells and cells of length 0 are passed over, which makes the
    // result 0 when nothing is left.
    for (int a = 0; a < arg_count; ++a) {
        const ArgumentCell* c = arg_vector ? arg_vector[a] : nullptr;
        if (!c || c->length == 0) continue;
        // A cell of length 5 with second dimension 80 counts as 5 rows of 80 columns; one of
        // length 12 without a second dimension counts as 1 row of 12.
        const int rows = c->second_dimension ? c->length : 1;
        const int cols = c->second_dimension ? c->second_dimension : c->length;
        largest = std::max(largest, columns ? cols : rows);
    }
    return largest;
}

void print_help_request(const char* topic)
{
    std::string line = std::string("[help] ") + help_file_path() + " " + topic;
    output_line(line.c_str());
}

// The rows that act on the program's windows.
int window_row(int row)
{
    const SystemCommandHooks& h = system_command_hooks;
    switch (row) {
    case 61:
        return h.close_text_window ? h.close_text_window(argument_int(0)) : handler_not_built();
    case 63:
        if (!h.activate_text_window || !h.activate_window)
            return handler_not_built();
        // An entry of 0 means there is no window to bring forward; the command still succeeds.
        if (const int entry = h.activate_text_window(argument_int(0), argument_int(1), argument_int(2)))
            h.activate_window(entry);
        return 0;
    case 64:
        if (!h.clear_text_window)
            return handler_not_built();
        h.clear_text_window();
        return 0;
    case 65:
        if (!h.show_window_entry)
            return handler_not_built();
        h.show_window_entry(0, 5);
        return 0;
    case 66: {
        if (!h.show_editor)
            return handler_not_built();
        const char* editor = pref_string(kPrefTextEditor);
        // Without an editor in the preferences the built-in one is the normal choice, so this is a
        // success and not a fallback.
        if (!editor || !*editor) {
            h.show_editor();
            return 0;
        }
        if (run_program(editor, 0) == 0)
            return 0;
        // The outside editor did not start, so the built-in one is shown in its place, but the
        // command still reports the failure with the command line that was tried.
        h.show_editor();
        format_message_string(kMessageEditorNotStarted, {fmt_text(editor)});
        return -9998;
    }
    case 67:
        return h.print_editor ? h.print_editor() : handler_not_built();
    case 192:
        if (!h.arrange_icons)
            return handler_not_built();
        h.arrange_icons();
        return 0;
    case 200:
        if (!h.activate_window)
            return handler_not_built();
        h.activate_window(3);
        return 0;
    default:
        return 0;
    }
}

// Row 199. The companion's window is never found here (the program sees no other program's
// windows), so the command starts it from the installation folder when it is installed.
int companion_command()
{
    const char* relative = message_text(kMessageCompanionPath);
    const bool named = relative && *relative;
    // With no relative path configured, path falls back to the root folder only to give the
    // message below something to show; installed stays false, so the folder itself is never run.
    const std::string path = named ? pf::join_path({root_dir, relative}) : root_dir;
    const bool installed = named && pf::file_exists(path);
    // Quoted, so that a folder with blanks stays one word of the command line.
    if (installed && run_program(("\"" + path + "\"").c_str(), 0) == 0)
        return 0;
    format_message_string(kMessageCompanionNotStarted, {fmt_text(path.c_str())});
    return -9998;
}

}  // namespace

const char* help_file_path()
{
    // The text is static so that the returned pointer outlives the call. The next call rebuilds
    // it, so a caller that keeps the path must copy it.
    static std::string path;
    path = root_dir;
    // The separator is added only where it is missing. An empty root gets none, which keeps the
    // path relative instead of turning it into one from "/".
    if (!path.empty() && path.back() != '/') path += '/';
    path += "hlp/_vornhelp.chm";
    return path.c_str();
}

// Kind 0 prints topic 0 and ignores context; kind 1 prints context as a decimal number.
int open_help(int kind, int context)
{
    if (kind == 0 || kind == 1) {
        print_help_request(std::to_string(kind == 0 ? 0 : context).c_str());
        return kMessageNoHelpWindow;
    }
    return kind == 2 ? kMessageNoHelpWindow : 0;
}

int help_command_hook(int kind, int context)
{
    if (arg_count > 0 && argument_type(0) == kTypeChar && argument_text(0)[0])
        return help_topic_command();
    // A text argument arrives here only when it is empty, and then the kind is forced to 0, so
    // help opens at its default topic whatever kind was passed in.
    return open_help(argument_type(0) == kTypeChar ? 0 : kind, context);
}

SystemCommandHooks system_command_hooks;

// Rows without a case return 0 and do nothing, so a new row has to be added here to have an
// effect.
int misc_command()
{
    switch (current_command) {
    case 14:
        output_history_set(argument_int(0), argument_int(1), argument_real(2));
        return 0;
    case 95:
    case 96:
        return quit_command();
    case 100:
        error_hook_command.clear();
        return 0;
    case 104:
        beep();
        return 0;
    case 110:
        // The level passed on is one less than the current depth: at depth 3 the traceback gets 2.
        // Below depth 2 the error is reported directly and the command itself still returns 0.
        if (call_depth >= 2)
            print_mpx_traceback(call_depth - 1);
        else
            report_error(kMessageNoProcedureRunning);
        return 0;
    case 137:
        return_real(random_uniform(argument_int(0)));
        return 0;
    case 138:
        return_real(random_gaussian(argument_int(0)));
        return 0;
    case 139:
        return_real(random_arcsine(argument_int(0)));
        return 0;
    case 156:
        return_int(poll_escape());
        return 0;
    case 157:
        return_int(largest_dimension(false));
        return 0;
    case 158:
        return_int(largest_dimension(true));
        return 0;
    case 111:
        // The main loop runs the compilers next, between commands.
        compile_private = argument_int(0) != 0;
        compiler_options = argument_text(2);
        // Set after the two settings that go with it, so the request is complete once it is
        // visible. A missing second argument means compiling everything.
        recompile_request = argument_int_or(1, kCompileAll);
        return 0;
    case 116:
        // The program's own result is not the command's: a started program is a success.
        run_program(argument_text(0), argument_int(1));
        return 0;
    case 58:
        if (!context_command_hooks.open_spreadsheet_menu_at_centre)
            return handler_not_built();
        context_command_hooks.open_spreadsheet_menu_at_centre();
        return 0;
    case 62:
        if (!context_command_hooks.open_text_menu_at_centre)
            return handler_not_built();
        context_command_hooks.open_text_menu_at_centre();
        return 0;
    case 187: case 188: case 189:
        if (!context_command_hooks.copy_text_to_clipboard)
            return handler_not_built();
        // The row number gives the mode: 187 is 0, 188 is 1 and 189 is 2. The cases must therefore
        // stay consecutive.
        return context_command_hooks.copy_text_to_clipboard(0, current_command - 187, argument_int(0) != 0);
    case 191:
        if (!context_command_hooks.copy_picture)
            return handler_not_built();
        return context_command_hooks.copy_picture();
    case 198:
        if (!main_loop_hooks.show_tip_of_day)
            return handler_not_built();
        main_loop_hooks.show_tip_of_day(0);
        return 0;
    case 190:
        return system_command_hooks.dump_font_info ? system_command_hooks.dump_font_info() : handler_not_built();
    case 61: case 63: case 64: case 65: case 66: case 67: case 192: case 200:
        return window_row(current_command);
    case 199:
        return companion_command();
    default:
        return 0;
    }
}

// The rows here take their first argument as text. A row not listed returns 0 without doing
// anything.
int plot_and_hook_command()
{
    switch (current_command) {
    case 99: {
        // A longer command would be cut to a different one: refuse it whole.
        const char* text = argument_text(0);
        // The limit counts characters without the ending 0, so 47 are accepted and 48 refused. On
        // refusal the hook set earlier stays in force.
        if (std::strlen(text) > std::size_t(kErrorHookLength)) {
            format_message_string(kMessageErrorHookTooLong, {fmt_int(kErrorHookLength)});
            return kShownMessage;
        }
        // An empty text leaves the hook empty, the same state that row 100 produces.
        error_hook_command = text;
        return 0;
    }
    case 32: {
        if (!system_command_hooks.write_hpgl_file)
            return handler_not_built();
        const char* name = argument_text(0);
        const int r = system_command_hooks.write_hpgl_file(name);
        // Any other failure code is itself the number of a message that takes the file name. Once
        // that is shown, kShownMessage replaces it; a hook that already returned kShownMessage
        // gets no second message.
        if (r != 0 && r != kShownMessage) {
            format_message_string(r, {fmt_text(name)});
            return kShownMessage;
        }
        return r;
    }
    case 60:
        if (!system_command_hooks.set_text_title_suffix)
            return handler_not_built();
        system_command_hooks.set_text_title_suffix(argument_text(0));
        return 0;
    default:
        return 0;
    }
}

int help_topic_command()
{
    const char* topic = argument_text(0);
    // An empty topic prints the same line as open_help with kind 0.
    print_help_request(*topic ? topic : "0");
    return kMessageNoHelpWindow;
}

}  // namespace vr
