// Argument acquisition: turns an argument description into a value in an ArgumentCell. It
// decides whether the user is asked at all, produces the default, builds the prompt text, asks
// through the prompt hook, converts the answer (list match, string preferences, or an expression
// of the command language) and checks its type and limits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/command/bytecode.h"
#include "framework/command/command_model.h"
#include "framework/command/prompting.h"  // prompt_pending

namespace vr {

constexpr int kAnswerSize = 256;

// Failures of acquisition and conversion.
constexpr int kErrNoMatch = -21;
constexpr int kErrCharValue = -22;
constexpr int kErrBadDefault = -37;
constexpr int kErrRealForInt = -38;
constexpr int kErrLimit = -40;
constexpr int kErrEmptyList = -43;
constexpr int kErrNotFinite = -3011;  // a NaN or an infinity given to a command that keeps it
// Limit messages, formatted with the limit into the message buffer (the failure is -9998).
constexpr int kMessageIntBelow = -20;   // values: int
constexpr int kMessageTextShort = -29;  // values: int
constexpr int kMessageTextLong = -30;   // values: int
constexpr int kMessageRealBelow = -31;  // values: real
constexpr int kMessageRealAbove = -32;  // values: real
constexpr int kMessageIntAbove = -48;   // values: int
constexpr int kMessageNoStringPreference = -116;  // values: text

// How the current argument was reached: 0 not given, 1 "?" written, -1 asked silently, 2 asked
// by a handler, -2 its default is taken because the given text moves on to the next argument.
extern int prompt_mode;
extern char answer_text[kAnswerSize];
extern char ask_buffer[kAnswerSize];
extern bool question_open;

// What argument acquisition needs of its neighbours: the prompts the command line offers, the
// argument dialogs of the windows and the preferences' storage. Without prompt_for_input nothing
// can be asked and an argument that needs an answer is cancelled (-9999).
struct PromptHooks {
    // Asks with the prompt (and the default text, or null), the answer into answer (256 bytes).
    // 0, or non-zero when cancelled.
    int (*prompt_for_input)(const char* prompt, char* answer, const char* default_text, int flags) = nullptr;
    void (*append_prompt_answer)(const char* answer, int flag) = nullptr;
    void (*show_prompt_text)() = nullptr;
    void (*clear_message_line)() = nullptr;
    // The preferences' storage: the address of preference n and its type (1 int, 2 real, 3 char,
    // 4 text), null when there is none.
    void* (*preference_variable)(int n, int* type) = nullptr;
    // The argument dialogs (null: no dialog is ever shown): whether one is shown, and opening
    // the dialog of a function's arguments.
    bool (*argument_dialog_visible)() = nullptr;
    void (*open_function_dialog)(int function) = nullptr;
    // The command-bar label's text changed (a prompt, the default blank, a level's title).
    void (*bar_label_changed)(const char* text) = nullptr;
};
extern PromptHooks prompt_hooks;
constexpr int kPreferenceText = 4;

int prompt_argument(ArgumentDescriptor* record, char* buffer, ArgumentCell& cell);
// 0 ask without a default, 2 take the default, 6 ask with the default (*default_text), or -37.
int argument_default(ArgumentDescriptor* record, char* buffer, ArgumentCell& cell, const char** default_text);
// Converts answer_text into the cell.
int convert_argument_text(ArgumentDescriptor* record, char* buffer, ArgumentCell& cell);
// Typed store with the record's checks (no record: the value's own type, no limits).
int store_argument_value(const ArgumentDescriptor* record, const ExpressionValue& value, ArgumentCell& cell);
// Replaces a text "str_pref(name)" (256-byte buffer) by that string preference's text.
int string_preference(char* text);

int check_real_range(const ArgumentDescriptor* record, double x);
int check_int_range(const ArgumentDescriptor* record, std::int32_t x);
// length: the text's length (the caller bounds it by its storage).
int check_string_length(const ArgumentDescriptor* record, std::size_t length);
int get_limit_real(std::uint16_t reference, double* out);
int get_limit_int(std::uint16_t reference, int element_type, std::int32_t* out);
int argument_max_int(int record_number);

const char* prompt_text(const ArgumentDescriptor* record);

// For handlers: asks for argument record n into cell. 0, a failure, or -9999.
int ask_argument(int record_number, ArgumentCell& cell);
// For handlers that ask a question of their own: asks for argument record n like ask_argument,
// with question as its prompt and, when text_limit is 0 or more, text_limit as the longest text
// answer it takes (longer ones are shown message -30 with the limit and asked again).
int ask_question(int record_number, const char* question, int text_limit, ArgumentCell& cell);
// Makes the current-list entry holding the cell's value (entry 0 when none) the record's default;
// the new reference (0xc000 | entry), 0 when the list is empty.
int set_list_argument_default(int record_number, const ArgumentCell& cell);
int load_argument_list(int record_number);
// The argument record number of position `position` of a command row (or 0x2000 + function),
// -1 when there is none.
int argument_record_of_command(int row, int position);
ArgumentDescriptor* argument_record(int record_number);  // null for 0, 1 or out of range
void* global_data_address(int n);
// The index of the current-list entry that holds the cell's value, or -1.
int value_to_list_index(const ArgumentCell& cell);

// Function parameters (the interpreter's side): a parameter not given, asked or silent, and a
// value given for one.
int acquire_function_parameter(int entry, int marker, ArgumentCell& cell);
int store_function_parameter(int entry, const ExpressionValue& value, ArgumentCell& cell);
// The text of string preference p, null when there is none.
const char* string_preference_value(int p);

}  // namespace vr
