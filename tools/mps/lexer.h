// The string-table lexer: a stack of sources (a file and the files it includes), a push-back area
// through which preprocessor symbols are substituted, comments, line counting and tokens.
#pragma once
#include <string>

namespace vr {

// Token codes.
enum : int {
    kTokIdentifier = 901,
    kTokInteger = 902,    // also a character constant; value -1 when it does not fit
    kTokReal = 903,
    kTokString = 904,     // value: its length
    kTokKindWord = 353,   // value: 2 error, 1 warning, 0 info
    kTokOperator = 305,   // value: '*' 110, '+' 113, '-' 114
    kTokOpenParen = 124,
    kTokCloseParen = 125,
    kTokComma = 106,
    kTokColon = 108,
    kTokSemicolon = 109,
    kTokNothing = 999,    // internal: a directive that returns nothing
};
enum : int { kOpMultiply = 110, kOpPlus = 113, kOpMinus = 114 };

constexpr int kTokenBufferSize = 382;
constexpr int kIdentifierLength = 47;
constexpr int kMaxSources = 10;
constexpr int kPushBackSize = 500;
constexpr int kSourceNameSize = 512;

// kind 1: a file (relative names are taken in the folder of the current source); kind 0: the name
// is the text itself. 0, -12 (too many sources) or -13 (cannot be opened). Opening an outermost
// source clears the preprocessor symbols and ends any skipping.
int open_source(const std::string& name, int kind);
void close_all_sources();

int next_token(long& value);
// The next token; negative results other than the end of the sources are reported and skipped.
int next_token_or_report(long& value);
// Reads tokens up to the given code or the end of the sources, reporting errors on the way.
int skip_to_token(int code, long& value);

std::string current_source_name();  // without folders; "UNDEFINED" when none
int current_source_line();
int push_back_text(const std::string& text);  // 0 or -7

// The current token's text, and a way to set it (reports take their value from it).
const std::string& token_text();
void set_token_text(const std::string& text);

void set_string_escape_mode(int keep);
void set_identifier_folding(int on);
bool identifier_folding();

// Used by the preprocessor while it reads a directive line.
int next_source_char();           // a character, -1 at the end of the sources, -2 on a read error
void unread_char(int c);          // puts one character back
int skip_depth();
void set_skip_depth(int depth);
void set_directive_line(bool on);
int read_string_literal();        // after the opening quote: kTokString or an error code
bool source_is_open();

void reset_lexer();

}  // namespace vr
