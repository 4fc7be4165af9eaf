// The optimization part of a lens file: the condition lines (OPDF .. OPOC), the "VAR NEW" block
// of the variables and the "OPE NEW" block of the operands, written through the lens-file sink;
// and the V and O lines that read the blocks back.
#pragma once
#include <string>

namespace vr {

// Command rows of the V and O lines and of the conditions no other row sets.
constexpr int kRowVariableLine = 6600;
constexpr int kRowOperandLine = 6601;
constexpr int kRowOpct = 6605;
constexpr int kRowOpac = 6606;
constexpr int kRowOpzw = 6607;

constexpr int kMsgControlCharacter = -3860;

// Writers (the lens-file writer's hooks).
void opt_write_conditions();
void var_write_file_block();
int ope_write_file_block();

// A text between double quotes as a line of a lens file reads it back: '"' and '\' escaped.
std::string opt_quoted(const char* text);

// The refusal of a text with a control character: 0, or the message (reported) naming field.
int opt_refuse_control_characters(const char* text, const char* field);

// Handlers of the V and O lines (rows kRowVariableLine and kRowOperandLine, reached through the
// editors' handler entries).
int var_line_command();
int ope_line_command();

}  // namespace vr
