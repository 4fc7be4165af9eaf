// What the user sees of a failure, exactly once: the context of a failed command line, the
// argument being acquired, the message with its subject, on the message line while the main
// loop runs and in a box before. Also numbered messages shown or printed on request, the names
// of command rows and list values as the output shows them, the current list in columns, and
// the keyed texts of the command table.
//
// Message texts come from the message file and are never handed to printf: every formatting
// here goes through the checked formatter, so a text whose conversions do not match the values
// passed is shown unformatted instead of reading values that were never passed.
#pragma once
#include <initializer_list>
#include <span>
#include <vector>

#include "framework/command/bytecode.h"
#include "framework/command/checked_format.h"

namespace vr {

constexpr int kShownMessage = -9998;  // the message buffer holds the text to show
constexpr int kCancelled = -9999;     // nothing is reported
constexpr int kErrorBufferSize = 744;
constexpr int kNameBufferSize = 48;
constexpr int kSubjectLimit = 32;     // a longer subject is cut to 17 characters and "..."

// Message numbers this module shows.
constexpr int kMessageNotAvailable = -14;
constexpr int kMessagePromptName = -23;
constexpr int kMessagePromptChoice = -24;
constexpr int kMessageShowValue = -74;
constexpr int kMessageCompileError = -77;
constexpr int kMessageCompileErrorAt = -78;  // line (int), source (text)
constexpr int kMessageInArgument = -79;
constexpr int kMessageInCommand = -81;
constexpr int kMessageInLine = -82;
constexpr int kMessageArgumentNumber = -83;  // position (int)
constexpr int kMessageGoOn = -88;
constexpr int kMessageCalledFrom = -90;

// The shared message buffer (format_message_string) and the error buffer of the reports.
extern char message_buffer_text[kErrorBufferSize];
char* message_buffer();
extern char error_buffer[kErrorBufferSize];
// The text that replaces the %s of the next reported message; cleared by every report.
extern char message_subject[256];
void set_message_subject(const char* text);

// What the windows and the message line offer the reports; without them a report goes to
// output_hooks.show_message_line / show_box (the output layer's hooks).
struct ReportHooks {
    // OK / Cancel question with the message's kind: 0 for OK, -9999 for Cancel.
    int (*confirm_message)(const char* text, int kind) = nullptr;
};
extern ReportHooks report_hooks;
// Set while show_message_box waits for its answer (timers hold back meanwhile).
extern bool message_box_asking;
// The debug switch: with it on, a failed line prints the chain of calls.
extern bool debug_mode;

// Reports message n once (-9999 nothing, -9998 the message buffer); the message line's result.
int report_error(int n);
// Reports error with the context of the command line that failed (the compiler's line, the
// argument being acquired, the function or command running), then the chain of calls.
void report_failure(int error);
void print_mpx_traceback(int depth);
// The value of an expression statement without effect, as message -74.
void show_value_message(const ExpressionValue& value);

int show_message(int n, std::initializer_list<FormatArg> args = {});
int show_message(int n, std::span<const FormatArg> args);
// OK / Cancel with message n (0 means -88): 0 or -9999.
int show_message_box(int n, std::initializer_list<FormatArg> args = {});
// Formats message n into the message buffer (a failure of -9998 then shows it).
void format_message_string(int n, std::initializer_list<FormatArg> args = {});
void format_message_string(int n, std::span<const FormatArg> args);
// Message n formatted with args into out (size bytes); refused formats give the text as it is.
void format_message_into(char* out, int size, int n, std::initializer_list<FormatArg> args);

// The values a caller offers message n (numbers in order, at most one text) matched to the
// message's own conversions: a %d takes the next number rounded, a %g or %f the next number, a
// %c its character code, a %s the text (null as ""). The message decides, so no conversion
// sees a value of another kind; one that asks for more than is offered, or that cannot be
// read, gets no values and is shown as it stands.
std::vector<FormatArg> offered_message_values(int n, std::span<const double> numbers, const char* text = nullptr);

// Message n with what a caller that does not know the message's conversions offers it: one
// number and at most one text, matched as offered_message_values matches them. Shown at once
// (n = 0 shows the text itself), formatted into the message buffer (returns -9998, so the
// command layer reports it once), or printed to the text output.
void show_offered_message(int n, double number = 0, const char* text = nullptr);
int format_offered_message(int n, double number = 0, const char* text = nullptr);
void print_offered_message(int n, double number = 0, const char* text = nullptr);

// Names of a command row or of a function (0x2000 + n), in the 48-byte name buffer: the longer
// of its first two synonyms without the context suffix, the longer with it, the shorter without.
const char* command_name(int row);
const char* command_name_full(int row);
const char* command_name_short(int row);

// The current list's entry for value n: its name after the brace prefix, or the text inside the
// prefix; "_" shown as blanks; "" when the list has no such entry.
const char* list_value_name(int n);
const char* list_value_text(int n);

const char* skip_brace_prefix(const char* text);
const char* brace_text(const char* text);
void underscores_to_spaces(char* text);

// The names of the current list's entries in rows of `columns` columns (width and indent of 0
// or less: 80 / columns wide, indented by (line capacity mod columns) / 2).
void print_list_columns(int columns, int width, int indent);

// The command-table text under (key1, key2) of the running command, plain or as tagged fields
// line by line; the record's tagged bit (0 without a record).
int print_ctable_text(int key1, int key2, int tagged);

// Output of numbered messages through the checked formatter.
void print_message(int n, std::initializer_list<FormatArg> args = {});
void print_message(int n, std::span<const FormatArg> args);
void gfx_print_message(int n, std::initializer_list<FormatArg> args = {});
void output_label_message(int kind, int ident, int marked, int n);

}  // namespace vr
