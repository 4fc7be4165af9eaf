/*
 * Keeps the pointer that command dispatch calls through and the two tables it can point to besides
 * the program's own: one filled with the not-built handler, and a writable one for handlers given
 * by number. The numbers and names come from one list, included repeatedly with a different macro
 * each time.
 */
#include "framework/command/handler_table.h"

#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"

namespace vr {

// Each line of the list checks its own number, so a line added out of place fails to build.
#define VORN_HANDLER(number, name, function) \
    static_assert(handler_id::name == (number), "handler list out of order at " #name);
#include "framework/command/handler_table_list.h"
#undef VORN_HANDLER

// A name's position equals its handler number because the checks above hold the list in order.
const char* const handler_names[kHandlerCount] = {
#define VORN_HANDLER(number, name, function) #name,
#include "framework/command/handler_table_list.h"
#undef VORN_HANDLER
};

int handler_not_built()
{
    format_message_string(kNotBuiltMessage, {fmt_text(command_name(current_command))});
    return kShownMessage;
}

namespace {

struct NotBuiltTable {
    CommandHandler entries[kHandlerCount];
    NotBuiltTable()
    {
        for (CommandHandler& h : entries)
            h = handler_not_built;
    }
};
const NotBuiltTable not_built_table;
// The table install_handlers and add_handlers fill.
CommandHandler named_table[kHandlerCount];

}  // namespace

const CommandHandler* handler_table = not_built_table.entries;

void install_handler_table(const CommandHandler* table)
{
    handler_table = table ? table : not_built_table.entries;
}

void add_handlers(std::initializer_list<NamedHandler> handlers)
{
    // The installed entries are copied first so that they survive; when the writable table is
    // already installed, it holds them.
    if (handler_table != named_table)
        for (int n = 0; n < kHandlerCount; ++n) named_table[n] = handler_table[n];
    // Numbers out of range are skipped, and a null function becomes the not-built handler, so
    // dispatch does not meet a null here.
    for (const NamedHandler& h : handlers)
        if (h.number >= 0 && h.number < kHandlerCount) named_table[h.number] = h.function ? h.function : handler_not_built;
    handler_table = named_table;
}

void install_handlers(std::initializer_list<NamedHandler> handlers)
{
    // Going back to the not-built table first makes add_handlers copy it, which wipes entries left
    // from an earlier call.
    handler_table = not_built_table.entries;
    add_handlers(handlers);
}

CommandHandler handler_entry(int n)
{
    if (n < 0 || n >= kHandlerCount)
        return nullptr;
    return handler_table[n];
}

}  // namespace vr
