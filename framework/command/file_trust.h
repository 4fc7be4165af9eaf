// The rule for lines that come from outside (a lens file, an imported file, a recorded window
// command): while one is read, state bit 57 is set and only the command rows marked "may run
// from a file" in the definitions run. Everything else (programs, libraries, scripts, file
// changes, quitting, the error hook) is refused with a message naming the command, and the
// reader goes on with its next line. No prompt opens while such a file is read.
#pragma once
#include <cstdint>

#include "framework/command/command_model.h"

namespace vr {

constexpr int kBitReadingFile = 57;
// The mark is kept in the top bit of the command row's needs flags.
constexpr std::uint16_t kMayRunFromFile = 0x8000;

// Messages of the rule (command name; the argument's prompt).
constexpr int kMsgRefusedFromFile = -1535;
constexpr int kMsgArgumentMissingInFile = -1536;

// True while a file from outside is being read.
bool reading_outside_file();
// 0 when row may run now; else -9998 with the refusal formatted into the message buffer.
int check_file_rule(int row, const CommandRecord& record);
// The failure of an argument that would have to be asked for while a file is read: -9998 with
// the message naming the prompt.
int argument_missing_in_file(const char* prompt);

}  // namespace vr
