// Definitions, lists, messages and a handler table for running built-in commands through the
// real compiler, interpreter and engine: every command row has a handler slot a test can fill,
// prompts are answered from a script, and what the user sees is recorded as the typed-line
// harness records it.
// Shared by the tests and the fuzz target of argument texts.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "framework/command/command_model.h"
#include "tests/command/line_records.h"

namespace enginetest {

enum Row : int {
    ROW_EMPTY = 0,  // "_"
    ROW_INT,        // "cmdint" -> int
    ROW_REAL,       // "cmdreal" -> real
    ROW_NONE,       // "cmdnone"
    ROW_CHAR,       // "cmdchar" -> char
    ROW_MANY,       // "many": an open list
    ROW_SETV,       // "setv": an int by reference
    ROW_LIM,        // "lim": int, minimum -5, maximum 10
    ROW_LIMR,       // "limr": real, minimum 0.5, maximum 2.5
    ROW_CH,         // "ch": char
    ROW_TXT,        // "txt": text of at most 8 characters
    ROW_ASK2,       // "ask2": int, prompt mode 2, default 4
    ROW_ASKD,       // "askd": int "count__of_rays", prompt mode 6, default 7
    ROW_PICK3,      // "pick3": int from the list "picks", then two ints asked
    ROW_AVAIL,      // "avail": condition (b3 & b5) | b7, refused with message -60
    ROW_AVAIL0,     // "avail0": condition b9, refusal code 0
    ROW_FAIL,       // "fail"
    ROW_HOOK,       // "hook": the error hook's command
    ROW_NOHANDLER,  // "nohandler": no handler
    ROW_NOTBUILT,   // "notbuilt": the not-built handler
    ROW_STRP,       // "strp": text
    ROW_PASSON,     // "passon": text from a built list that may pass on, then a text
    ROW_HELP,       // "helpme": the help command
    ROW_ALT,        // "alt": int, with an alternate handler
    ROW_COLOUR,     // "colour": int from the list "colours", must match
    ROW_SAY,        // "say": text with the static list "words", must match
    ROW_MANYR,      // "manyr": an open list -> real
    ROW_PRECMD,     // "precmd": the pre-command of window buttons
    ROW_COUNT
};

// Handler numbers beyond the rows.
constexpr int kAltHandler = 200;
constexpr int kBuilderHandler = 201;

// Messages of the fixture's message file, with texts the tests can recognise.
extern const std::vector<std::pair<int, std::string>> kTestMessages;

// What the handlers saw and what the user saw.
struct Call {
    int row = 0;
    int count = 0;
    std::vector<vr::ArgumentCell> cells;
    std::vector<std::string> texts;  // the text of each text cell
};
extern std::vector<Call> calls;
// What the user saw, recorded through the framework's hooks (tests/command/line_records.h).
inline vr::test::LineRecords seen;
inline std::vector<std::string>& shown = seen.messages;
inline std::vector<int>& shown_kinds = seen.message_kinds;  // -1 for a box
inline std::vector<std::string>& prompts = seen.prompts;
inline std::vector<std::string>& prompt_defaults = seen.prompt_defaults;  // "(none)" without
inline std::vector<std::string>& answers = seen.answers;  // front first; none left: cancelled
inline std::vector<std::string>& output = seen.lines;     // lines written to the text view

// Writes the files under a new temporary folder *top and installs everything; "" or what failed.
std::string setup_engine(std::string* top);
// Back to a clean state between runs (hooks, handlers, records, modes, bits).
void reset_engine();
void teardown_engine(const std::string& top);

// The handler of a slot (row or handler number); by default it records its call and returns 0.
void set_handler(int slot, std::function<int()> h);
// Records the running call (current_command, arg_count, the cells).
void record_call();

}  // namespace enginetest
