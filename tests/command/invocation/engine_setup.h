// Built-in commands run through the real compiler, interpreter and engine, over the
// installation's own definitions, lists and message file (as the build compiled them from
// data/mpx): a test that checks a shape of argument or command runs a real command of that
// shape, so a change of its definition shows here. Every handler entry has a slot a test can
// fill, prompts are answered from a script, and what the user sees is recorded as the
// typed-line harness records it.
//
// A few engine features are used by no real definition yet: a command condition, an alternate
// handler, limits on a real argument, a length limit on a text, a plain character argument, a
// static list on a text argument and a command named by the pre-command keyword. For those the
// set-up gives the one field to the real record named below, in memory after loading.
// Shared by the tests and the fuzz target of argument texts.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "framework/command/command_model.h"
#include "tests/command/typed_line_session.h"

namespace enginetest {

// The real commands the tests run, by the shape each stands for; rows found by name at set-up.
inline int ROW_EMPTY = -1;      // "_": no handler at all
inline int ROW_INT = -1;        // out_row: int result, no arguments
inline int ROW_REAL = -1;       // sqrt: real result, one real
inline int ROW_NONE = -1;       // ldp: no result, one int
inline int ROW_CHAR = -1;       // pref_flag: char result; a preference from a list, then defaults
inline int ROW_MANY = -1;       // tn5: an open list only
inline int ROW_PAUSE = -1;      // pause: the prompt loop, a format then an open list
inline int ROW_SETV = -1;       // ray_source_prepare: a real by reference, then values (int result)
inline int ROW_LIM = -1;        // get_title_line: an int from 1 to 10
inline int ROW_LIMR = -1;       // text_size: a real, given the limits 0.5 and 2.5 in memory
inline int ROW_CH = -1;         // dlas: its character argument without its list (in memory)
inline int ROW_TXT = -1;        // lens_title: a text, given the length limit 8 in memory
inline int ROW_ASK2 = -1;       // movie_frame: an int of prompt mode 2 with the default -1
inline int ROW_ASKD = -1;       // scl: a kind from a pick list, to/by of prompt mode 6 (default 1)
inline int ROW_PICK = -1;       // scale_lens_efl: to/by from a pick list, then two reals
inline int ROW_AVAIL = -1;      // lens_setup: given the condition lens_exists (b24, message 14)
inline int ROW_AVAIL0 = -1;     // nxt: given the condition no_argument_dialog (!b23, code 0)
inline int ROW_FAIL = -1;       // delete_apertures: no arguments
inline int ROW_HOOK = -1;       // delete_spline: the error hook's command
inline int ROW_NOTBUILT = -1;   // delete_perfect_lens: run through the not-built handler
inline int ROW_STRP = -1;       // movie_record: a text
inline int ROW_PASSON = -1;     // gla_l: a word of a static list that may pass on, then a text
inline int ROW_BUILT = -1;      // select_lens_catalog: a text from a list its handler builds
inline int ROW_HELP = -1;       // help: the help command
inline int ROW_ALT = -1;        // recompile: has a command-table record; given an alternate
inline int ROW_ALT_BARE = -1;   // asp_off: no command-table record; given the same alternate
inline int ROW_COLOUR = -1;     // lmo: an int from a static list (three entries), must match
inline int ROW_SAY = -1;        // region_command: its text given the static list on_off (302)
inline int ROW_MANYR = -1;      // dim1: an open list with an int result
inline int ROW_PRECMD = -1;     // confirm_go_on: also named by the pre-command keyword (-241)

// The alternate handler given to ROW_ALT and ROW_ALT_BARE: an entry none of the rows above uses.
constexpr int kAltHandler = 241;

// What the handlers saw and what the user saw.
struct Call {
    int row = 0;
    int count = 0;
    std::vector<vr::ArgumentCell> cells;
    std::vector<std::string> texts;  // the text of each text cell
};
extern std::vector<Call> calls;
// The typed-line session the set-up opens, with what the user saw (tests/command/line_records.h).
inline vr::test::TypedLineSession seen;
inline std::vector<std::string>& shown = seen.messages;
inline std::vector<int>& shown_kinds = seen.message_kinds;  // -1 for a box
inline std::vector<std::string>& prompts = seen.prompts;
inline std::vector<std::string>& prompt_defaults = seen.prompt_defaults;  // "(none)" without
inline std::vector<std::string>& answers = seen.answers;  // front first; none left: cancelled
inline std::vector<std::string>& output = seen.lines;     // lines written to the text view

// Opens the installation's files and installs everything; "" or what failed. *top is unused
// (kept for the callers' shape) and left empty.
std::string setup_engine(std::string* top);
// Back to a clean state between runs (hooks, handlers, records, modes, bits).
void reset_engine();
void teardown_engine(const std::string& top);

// The handler of a command row (its handler entry: rows sharing one share it), or of a handler
// entry; by default a slot records its call and returns 0.
void set_handler(int row, std::function<int()> h);
void set_handler_entry(int entry, std::function<int()> h);
// Records the running call (current_command, arg_count, the cells).
void record_call();

// The real message n as the user sees it, formatted with the values.
std::string message(int n, std::initializer_list<vr::FormatArg> values = {});
// The prompt text of a name (message -23) and of a choice (message -24).
std::string enter(const char* name);
std::string choose(const char* name);

// The text of a text global (str1 ... str4).
std::string text_global(const char* name);
void set_text_global(const char* name, const std::string& text);

}  // namespace enginetest
