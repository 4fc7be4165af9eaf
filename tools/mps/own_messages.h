// mps reports its errors by number, with texts from its own message file (entry n + 100). The
// kind of each message decides the report: bit 0 ends the run, bit 1 makes the text a format
// whose "%s" takes the current token text, bit 2 starts the line with the source file and line.
#pragma once
#include <string>

namespace vr {

constexpr int kOwnKindEndsRun = 1;
constexpr int kOwnKindTakesToken = 2;
constexpr int kOwnKindShowsPosition = 4;
constexpr int kOwnMessageBase = 100;

// Own message numbers.
enum : int {
    kMpsEndOfSources = -1,
    kMpsReadError = -2,
    kMpsEndInComment = -3,
    kMpsEndInString = -4,
    kMpsTokenTooLong = -5,
    kMpsBadCharacter = -6,
    kMpsPushBackFull = -7,
    kMpsBadName = -8,
    kMpsMissingName = -9,
    kMpsTooManySymbols = -10,
    kMpsSymbolTwice = -11,
    kMpsIncludeTooDeep = -12,
    kMpsIncludeNotOpened = -13,
    kMpsEmptyInclude = -14,
    kMpsSyntax = -22,
    kMpsMissingValue = -23,
    kMpsTooManyErrors = -25,
    kMpsPrefixTooLong = -26,
    kMpsBadOption = -27,
    kMpsSourceNotOpened = -28,
    kMpsNothingCompiled = -30,
    kMpsNoString = -32,
    kMpsNumberTwice = -33,
    kMpsKindRange = -34,
    kMpsIdentifierAsKind = -35,
    kMpsMissingKind = -36,
    kMpsNoSemicolon = -37,
    kMpsNumberRange = -38,
    kMpsStringTooLong = -41,
    kMpsReservedPrefix = -42,
    kMpsFolderNotSearched = -43,
    kMpsPastOffsetLimit = -44,  // the texts would lie past what 18-bit offsets reach
};

// Opens the own message file (any failure leaves it without texts) and the error file; when the
// error file cannot be created the reports go to the standard output.
void open_own_messages(const std::string& path, const char* error_file_name);
void close_own_messages();

// The text of own message n and its kind; "Error <n>" with kind 1 when it cannot be read.
std::string own_message_text(int n, int& kind);
// -1 when the kind ends the run, 1 when a line was printed, 0 when it was left out as a repeat.
int print_own_message(int n);
// The one entry for every report. Counts printed reports; past 30 it reports -25 as well.
void report_compile_error(int n);

// How many reports were counted, and whether a report ended the run.
int compile_error_count();
bool compile_run_ended();
void reset_own_messages();

}  // namespace vr
