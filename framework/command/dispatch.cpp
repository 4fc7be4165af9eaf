/*
 * Turns a command row into a call of its handler, and fills the choice list that an argument
 * offers. dispatch_command takes the alternate handler for a menu or captured command and the main
 * one otherwise; a failure of the main one runs the user's error hook. resolve_argument_list loads
 * a stored list or has a handler build it, with list_building telling that handler which job it is
 * called for. Handlers are reached through call_handler on both paths.
 */
#include "framework/command/dispatch.h"

#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_table.h"
#include "framework/command/compiler.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"

namespace vr {

std::string error_hook_command;
bool in_error_hook = false;
bool list_building = false;
bool list_from_forward_entry = false;

namespace {

// A handler number the table does not hold fails like an entry that is not built.
int call_handler(int n)
{
    CommandHandler h = handler_entry(n);
    return h ? h() : handler_not_built();
}

int build_list(int handler, const ArgumentDescriptor* record)
{
    list_building = true;
    int e = call_handler(handler);
    list_building = false;
    // A builder's own failure is kept; an empty list becomes -43 only for an argument that must
    // match it.
    if (e == 0 && current_list_count == 0 && (record->flags & kArgMustMatchList))
        e = -43;
    current_list_number = -1;
    return e;
}

}  // namespace

void run_error_hook_once()
{
    // A hook whose own command fails comes back here through dispatch_command; the flag ends that
    // inner call, so the hook cannot recurse.
    if (in_error_hook || error_hook_command.empty())
        return;
    in_error_hook = true;
    std::string hook = error_hook_command;  // the hook may change the setting while it runs
    execute_command_string(hook.c_str(), 0);
    in_error_hook = false;
}

int dispatch_command(int row)
{
    // Set before the range check, so it holds the row asked for even when nothing runs.
    current_command = row;
    if (row < 0 || static_cast<std::size_t>(row) >= definitions.commands.size())
        return 0;
    const CommandRecord record = definitions.commands[static_cast<std::size_t>(row)];
    bool dialog_shown = prompt_hooks.argument_dialog_visible && prompt_hooks.argument_dialog_visible();
    if ((menu_mode > 0 || (menu_mode == 0 && argument_capture_mode == 1)) && record.alternate_handler >= 0 &&
        command_table_flags(row) >= 0 && !dialog_shown) {
        argument_capture_mode = 0;
        // Stays -1 after success; a failure puts it back to 0 and returns without the error hook.
        menu_mode = -1;
        int e = call_handler(record.alternate_handler);
        if (e) {
            menu_mode = 0;
            return e;
        }
        history_commit = 0;
        return 0;
    }
    argument_capture_mode = 0;
    if (record.handler < 0)
        return 0;
    int e = call_handler(record.handler);
    if (e)
        run_error_hook_once();
    return e;
}

int resolve_argument_list(ArgumentDescriptor* record)
{
    list_from_forward_entry = false;
    current_list_count = 0;
    if (!record)
        return 0;
    int h = record->list & kRefNumberMask;
    switch (record->list & kRefKindMask) {
    case kRefMessage: {
        load_list(h);
        if (current_list_count == 0)
            return -43;
        const char* keyword = keyword_text(kForwardEntryKeyword);
        if (current_list_count != 1 || !current_list[0].name || std::strcmp(current_list[0].name, keyword) != 0)
            return 0;
        int row = lookup_name(current_list[0].value ? current_list[0].value : "");
        // Values from kFunctionValue up are functions, which have no row in definitions.commands.
        if (row < 0 || row >= kFunctionValue || static_cast<std::size_t>(row) >= definitions.commands.size() ||
            definitions.commands[static_cast<std::size_t>(row)].handler < 0)
            return 0;
        int e = build_list(definitions.commands[static_cast<std::size_t>(row)].handler, record);
        // Set after the builder has run, since a nested resolve_argument_list would clear it. The
        // prompt mode and default below are written into the caller's record and stay there.
        list_from_forward_entry = true;
        if (record->prompt_mode == 0)
            record->prompt_mode = 6;
        record->default_value = kRefListEntry;
        return e;
    }
    case kRefConstant:
        return build_list(h, record);
    default:
        return 0;
    }
}

int argument_list_kind(int record_number)
{
    if (record_number < 2 || static_cast<std::size_t>(record_number) >= definitions.arguments.size())
        return 0;
    const ArgumentDescriptor& r = definitions.arguments[static_cast<std::size_t>(record_number)];
    bool must = r.flags & kArgMustMatchList;
    switch (r.list & kRefKindMask) {
    case kRefMessage:
        return must ? 2 : 1;
    case kRefConstant:
        return must ? 4 : 3;
    default:
        return 0;
    }
}

}  // namespace vr
