// The table of built-in command handlers, indexed by the handler number of a command row. The
// program's entry files hold the filled table and install it before the first command runs;
// until then, and for every entry whose subsystem is not built yet, commands fail with one
// message that names the command.
#pragma once

namespace vr {

// A handler reads current_command, arg_vector and arg_count, sets at most one typed result and
// returns 0 or a negative message number (-9998 already formatted, -9999 cancelled).
using CommandHandler = int (*)();

constexpr int kHandlerCount = 267;
// "%s is not available in this build." (values: text, the command's name)
constexpr int kNotBuiltMessage = -3001;

// The handler names by number, as the program's sources call them.
extern const char* const handler_names[kHandlerCount];

// The table dispatch calls through; never null (a table of not-built entries at start).
extern const CommandHandler* handler_table;
// Installs the program's table (kHandlerCount entries); null puts the not-built table back.
void install_handler_table(const CommandHandler* table);

// The handler of an entry whose subsystem is not built: formats kNotBuiltMessage with the name
// of the running command into the message buffer and fails with -9998.
int handler_not_built();

// Entry n of the installed table, null outside 0..266.
CommandHandler handler_entry(int n);

}  // namespace vr
