// The table of built-in command handlers, indexed by the handler number of a command row. The
// numbers and names come from handler_table_list.h; the program's entry files hold the filled
// table and install it before the first command runs. Until then, and for every entry whose
// subsystem is not built yet, commands fail with one message that names the command.
#pragma once
#include <initializer_list>

namespace vr {

// A handler reads current_command, arg_vector and arg_count, sets at most one typed result and
// returns 0 or a negative message number (-9998 already formatted, -9999 cancelled).
using CommandHandler = int (*)();

// The handler numbers by name: handler_id::grin_command is 158.
namespace handler_id {
enum : int {
#define VORN_HANDLER(number, name, function) name,
#include "framework/command/handler_table_list.h"
#undef VORN_HANDLER
    count
};
}  // namespace handler_id

constexpr int kHandlerCount = handler_id::count;
static_assert(kHandlerCount == 267, "the definitions' handler numbers run from 0 to 266");
// "%s is not available in this build." (values: text, the command's name)
constexpr int kNotBuiltMessage = -3001;

// The handler names by number, as the program's sources call them.
extern const char* const handler_names[kHandlerCount];

// The table dispatch calls through; never null (a table of not-built entries at start).
extern const CommandHandler* handler_table;
// Installs the program's table (kHandlerCount entries); null puts the not-built table back.
void install_handler_table(const CommandHandler* table);

// One entry of a handler set: the handler number (handler_id::name) and its function.
struct NamedHandler {
    int number;
    CommandHandler function;
};
// Installs a table of not-built entries with the given ones filled (the table is the framework's
// own, so the caller keeps nothing). Tests and small programs install the handlers they run so.
void install_handlers(std::initializer_list<NamedHandler> handlers);
// The same over the table installed now: its entries stay, the given ones replace theirs.
void add_handlers(std::initializer_list<NamedHandler> handlers);

// The handler of an entry whose subsystem is not built: formats kNotBuiltMessage with the name
// of the running command into the message buffer and fails with -9998.
int handler_not_built();

// Entry n of the installed table, null outside 0..266.
CommandHandler handler_entry(int n);

}  // namespace vr
