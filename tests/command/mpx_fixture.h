// A small set of definitions for the command-language tests, and a stand-in for the built-in
// command engine: commands whose handlers are test functions, arguments collected from the
// byte code the way the engine collects them (values, markers, references, inline texts).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "framework/command/bytecode.h"
#include "framework/command/definition_set.h"

namespace mpxtest {

// One argument as the fake engine collected it.
struct FakeArgument {
    int marker = 0;  // 0 a value, 109 not given, 97 asked, 96 silent, 127 a reference or text
    vr::ExpressionValue value;
    std::string text;  // an inline text or string preference
    bool text_given = false;
    void* address = nullptr;  // a variable passed by reference
    int type = 0;
};

struct FakeCall {
    int row = 0;
    std::vector<FakeArgument> args;
    vr::ExpressionValue result;  // type 0 = none set
};

using Handler = std::function<int(FakeCall&)>;

// Command rows of the fixture.
enum Row : int {
    ROW_EMPTY = 0,  // "_"
    ROW_RUN,        // "run" text: runs the text as a command string
    ROW_RUNC,       // "runc" int slot, text: runs the text cached in slot
    ROW_ADD,        // "add" (int, int) -> int
    ROW_NOTE,       // "note" real: records the value, no result
    ROW_PUT,        // "put" text, int, real: records its arguments
    ROW_SETV,       // "setv" int by reference: stores 77
    ROW_OPEN,       // "many" open list
    ROW_PI,         // "pi" -> real, no arguments
    ROW_PICK,       // "pick" int with a list "colours", must match
    ROW_BEAM,       // "beam_" int, real: the number-suffix rule
    ROW_SAY,        // "say" text with a list: must match
    ROW_XEQ,        // "xeq" text
    ROW_DEEP,       // "deep" int: calls itself through a command string n times
    ROW_LONG,       // a name of the longest length, 47 "q"s
    ROW_TONE,       // "tone" text with the list "modes", int, real
    ROW_COUNT
};

// Installs the fixture definitions, with the functions of function_source compiled into the
// code area. Returns "" or a description of what failed.
std::string install_fixture(const std::string& function_source = "");
// The handler of a row; by default every row records its call and returns 0.
void set_handler(int row, Handler h);
// Also joins the interpreter to the fake engine.
void reset_handlers();
void install_fake_engine();
// Calls recorded since the last reset.
extern std::vector<FakeCall> calls;
// Messages reported through the error reporter, and values shown.
extern std::vector<int> reported;
extern std::vector<vr::ExpressionValue> shown;
// Answers given to asked parameters of functions (front first); empty: cancelled.
extern std::vector<double> parameter_answers;

// The lengths of texts passed by reference to text parameters, as the engine was asked to check
// them, and the longest it accepts (longer ones fail with -9998).
extern std::vector<std::size_t> checked_text_lengths;
extern std::size_t parameter_text_limit;

// Global numbers of the fixture.
extern int g_i, g_j, g_x, g_c, g_a, g_m, g_s;
int global_int(const char* name);
double global_real(const char* name);
void set_global_int(const char* name, int v);
void set_global_real(const char* name, double v);

// Runs one typed line; the error reported (0 for none).
int run_line(const std::string& line);

}  // namespace mpxtest
