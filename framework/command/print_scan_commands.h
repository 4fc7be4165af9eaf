// The command language's formatted print and scan: a format from the user (or a message named
// by number) with the values of the arguments, sent to the output window, graphics or plotter
// text, the message line, a text variable or an open file; and values read from an open file
// under a format.
//
// Formats come from the user and never reach printf as they stand: every conversion is parsed
// here and formatted alone through the checked formatter with the one value it takes; unknown
// letters (%n among them) are refused.
#pragma once
#include <string>

#include "framework/command/command_model.h"
#include "framework/command/text_commands.h"

namespace vr {

constexpr int kFormatLimit = 4095;          // formatted text beyond it is cut
constexpr int kNoFormatText = -89;
constexpr int kBadAskVariable = -189;
constexpr int kUnknownConversion = -250;    // values: char, the letter
constexpr int kFileNotWritten = -162;
constexpr int kScanNoFile = -181;
constexpr int kScanBadValue = -182;
constexpr int kScanBadFormat = -183;
constexpr int kScanNoMatch = -184;
constexpr int kMessageShownFromBuffer = -9998;
constexpr int kSilentStop = -9999;
constexpr int kCancelledMessageText = -39;


// The text of argument n: a text cell whose terminator lies within its length, or, for a
// scalar int, the text of that message (-9999: message -39; -9998: the message buffer, kind 2)
// with its kind through kind_out
// (0 otherwise). Null for anything else.
const char* string_argument(ArgumentCell* const* args, int count, int n, int* kind_out);

// 0 when text is a decimal number (sign, digits with at most one '.', an exponent of 1 to 3
// digits after at least one mantissa digit), else -1.
int check_number_text(const char* text);

// Where the formatted text of a call goes while it is made: for the output-window rows, reals
// of e, f and g conversions go through the output layer so that they reach the numeric output
// history.
struct PrintFormatting {
    bool through_output_layer = false;
    bool percent_after_values = true;  // "%%" is a percent sign also after the last value
    char bad_letter = 0;               // the letter of a refused conversion
};

// Formats format with the arguments from first on into out. 0, or kUnknownConversion with the
// letter in how.bad_letter.
int format_print_text(const char* format, ArgumentCell* const* args, int count, int first,
                      PrintFormatting& how, std::string& out);

// The print rows. 0, a negative message number (the command fails), kUnknownConversion with
// the letter in bad_letter (the caller formats the message), or kSilentStop.
int print_rows(int row, ArgumentCell* const* args, int count, CommandValue& result, char& bad_letter);

// The scan: file handle, format, then the variables. The count filled, or -181 .. -184, as the
// integer value; the command itself does not fail.
int file_read_rows(ArgumentCell* const* args, int count, CommandValue& result);

// The handlers of the handler table. A refused conversion is formatted into the message buffer
// with its letter and the command fails with -9998.
int print_command();
int file_read_command();

}  // namespace vr
