// The string-table compiler: its command line, the folders it reads and writes, and the compile
// loop that turns statements "number : kind , "text" ;" into entries 4001 to 4500 of the message
// file written over the installation's base file.
#pragma once
#include <string>

#include "tools/mps/message_file.h"

namespace vr {

constexpr int kMpsExitSuccess = 0;
constexpr int kMpsExitErrors = 8;  // the wait status a parent sees is this code shifted by 8

// The whole run of the program: 0 or 8.
int compiler_main(int argc, char** argv);

// Compiles a string table held in memory into an empty table (used by tests and the fuzzer,
// after reset_compiler and open_own_messages).
void compile_string_table_text(const std::string& text);
const MessageTable& compiled_message_table();

void reset_compiler();

}  // namespace vr
