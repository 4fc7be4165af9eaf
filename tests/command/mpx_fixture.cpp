/*
 * Builds a small command language in memory and swaps the engine's built-in command hooks for
 * fakes that record what they are given. A test first calls install_fixture, which compiles its
 * functions, writes a lists file to a temporary folder and clears the run state. It may then
 * replace single handlers, feed lines through run_line, and look at the shared vectors or the
 * globals. In between, the interpreter reaches the fakes through builtin_call_hooks, and they
 * decode each argument from the code bytes at code_cursor.
 */
#include "mpx_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "framework/command/builtin_call.h"
#include "framework/command/code_files.h"
#include "framework/command/compiler.h"
#include "framework/command/definition_store.h"
#include "framework/command/function_sources.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"

using namespace vr;

namespace mpxtest {

// In the order the calls finish, so a command run by another one's handler stands before it.
std::vector<FakeCall> calls;
std::vector<int> reported;
std::vector<ExpressionValue> shown;
// A queue: each request for a parameter takes the front answer, and an empty queue makes the
// request fail with -9999.
std::vector<double> parameter_answers;
std::vector<std::size_t> checked_text_lengths;
std::size_t parameter_text_limit = 32000;
int g_i, g_j, g_x, g_c, g_a, g_m, g_s;

namespace {

// Indexed by command row. An empty entry means the command succeeds and does nothing beyond being
// recorded.
Handler handlers[ROW_COUNT];

// Made on the first install and kept for the rest of the process; later installs rewrite the lists
// file inside it.
std::string folder;

// The lists file of the fixture: "colours" for pick, "words" for say, and the string
// preferences.
std::string install_lists()
{
    if (folder.empty()) {
        char tmpl[] = "/tmp/vorn-mpx-XXXXXX";
        if (!mkdtemp(tmpl))
            return "no temporary folder";
        folder = tmpl;
        // Parents come before children, since mkdir makes one level at a time.
        for (const char* d : {"/root", "/root/bin", "/root/bin/tvo", "/data", "/data/bin", "/data/bin/tvo"})
            mkdir((folder + d).c_str(), 0755);
    }
    // The second field is the number that argument descriptors refer to: kRefMessage | 0 on
    // "colour" means the colours list, kRefMessage | 3 on "mode" the modes list.
    std::vector<ListSource> lists = {
        {"colours", 0, false, {{"red", "1"}, {"green", "2"}, {"blue", "3 + 1"}}},
        {"words", 1, false, {{"hello", "hello there"}, {"bye", "good bye"}}},
        {"string_preferences", 2, false, {{"lens_file", "36"}, {"title", "7"}}},
        // "soft" names only argument 2 to be asked: argument 1 is then taken silently.
        {"modes", 3, false, {{"soft", "\x01\x02s"}, {"loud", "l"}}},
    };
    std::string error;
    auto bytes = encode_lists_file(400, lists, &error);
    if (bytes.empty())
        return error;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before open_lists_file reads it.
    std::ofstream(folder + "/root/bin/tvo/vralists.tvo", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    root_dir = folder + "/root";
    data_dir = folder + "/data";
    use_root_copies = 0;
    tvo_set_app_prefix("vr");
    // A lists file may still be open from an earlier install; drop it and its state so that the
    // new contents are read.
    close_lists_file();
    lists_file = ListsFile{};
    if (open_lists_file(0) != 0)
        return "lists file does not open";
    return "";
}

ArgumentDescriptor typed(int value_type, std::uint16_t list = 0, std::uint8_t flags = 0)
{
    ArgumentDescriptor d;
    d.value_type = static_cast<std::uint8_t>(value_type);
    d.list = list;
    d.flags = flags;
    return d;
}

}  // namespace

void set_handler(int row, Handler h) { handlers[row] = std::move(h); }

// Puts back the default handlers and empties the records. Handlers set by a test must therefore be
// set after install_fixture, which ends with this call.
void reset_handlers()
{
    install_fake_engine();
    for (Handler& h : handlers)
        h = nullptr;
    calls.clear();
    reported.clear();
    shown.clear();
    parameter_answers.clear();
    checked_text_lengths.clear();
    parameter_text_limit = 32000;
    set_handler(ROW_RUN, [](FakeCall& c) { return execute_command_string(c.args[0].text.c_str(), 0); });
    // The first argument is passed on negated: runc with 2 hands -2 to execute_command_string.
    set_handler(ROW_RUNC, [](FakeCall& c) {
        return execute_command_string(c.args[1].text.c_str(), -c.args[0].value.i);
    });
    set_handler(ROW_ADD, [](FakeCall& c) {
        c.result.type = TYPE_INT;
        c.result.i = c.args[0].value.i + c.args[1].value.i;
        return 0;
    });
    set_handler(ROW_PI, [](FakeCall& c) {
        c.result.type = TYPE_REAL;
        c.result.r = 3.141592653589793;
        return 0;
    });
    // Writes through the reference, so a test can see the variable change to 77. Without an
    // address, as when the argument is left out, it does nothing.
    set_handler(ROW_SETV, [](FakeCall& c) {
        if (c.args[0].address) {
            std::int32_t v = 77;
            std::memcpy(c.args[0].address, &v, 4);
        }
        return 0;
    });
}

// Returns an empty string on success, otherwise a text saying which step failed. The arguments
// come first because the commands name them by the numbers add_argument returns, and the source is
// compiled last because it may use any of these commands and globals.
std::string install_fixture(const std::string& function_source)
{
    DefinitionSet set;
    set.version = "1.00";
    set.code_area_size = 0x8000 + 0x4000;
    set.data_area_size = 0x8000;
    std::uint16_t a_int = add_argument(set, "n", typed(TYPE_INT));
    std::uint16_t a_int2 = add_argument(set, "m", typed(TYPE_INT));
    std::uint16_t a_real = add_argument(set, "value", typed(TYPE_REAL));
    std::uint16_t a_text = add_argument(set, "text", typed(TYPE_CHAR | kShapeOneDim));
    std::uint16_t a_pick = add_argument(set, "colour", typed(TYPE_INT, kRefMessage | 0, kArgMustMatchList));
    std::uint16_t a_say = add_argument(set, "word", typed(TYPE_CHAR | kShapeOneDim, kRefMessage | 1, kArgMustMatchList));
    auto cmd = [&](int row, const char* name, int result, std::vector<std::uint16_t> entries) {
        CommandRecord r;
        r.result = static_cast<std::uint8_t>(result);
        r.handler = 1;
        set_command(set, row, name, r, entries);
    };
    cmd(ROW_EMPTY, "_", 0, {});
    cmd(ROW_RUN, "run", 0, {a_text});
    cmd(ROW_RUNC, "runc", 0, {a_int, a_text});
    cmd(ROW_ADD, "add", TYPE_INT, {a_int, a_int2});
    cmd(ROW_NOTE, "note", 0, {a_real});
    cmd(ROW_PUT, "put", 0, {a_text, a_int, a_real});
    // Shares the descriptor of "n"; the by-reference bit belongs to this command's entry only.
    cmd(ROW_SETV, "setv", 0, {static_cast<std::uint16_t>(a_int | kArgumentByReference)});
    cmd(ROW_OPEN, "many", 0, {kOpenArgumentList});
    cmd(ROW_PI, "pi", TYPE_REAL, {});
    cmd(ROW_PICK, "pick", 0, {a_pick});
    cmd(ROW_BEAM, "beam_", 0, {a_int, a_real});
    cmd(ROW_SAY, "say", 0, {a_say});
    cmd(ROW_XEQ, "xeq", 0, {a_text});
    cmd(ROW_DEEP, "deep", 0, {a_int});
    cmd(ROW_LONG, std::string(47, 'q').c_str(), 0, {});
    // Unlike pick and say, this one does not carry kArgMustMatchList.
    std::uint16_t a_mode = add_argument(set, "mode", typed(TYPE_CHAR | kShapeOneDim, kRefMessage | 3));
    cmd(ROW_TONE, "tone", 0, {a_mode, a_int, a_real});
    g_i = add_global(set, "i", TYPE_INT);
    g_j = add_global(set, "j", TYPE_INT);
    g_x = add_global(set, "x", TYPE_REAL);
    g_c = add_global(set, "c", TYPE_CHAR);
    g_a = add_global(set, "a", TYPE_INT, 5);
    g_m = add_global(set, "m", TYPE_REAL, 2, 3);
    g_s = add_global(set, "s", TYPE_CHAR, 32);
    add_global(set, "v", TYPE_REAL, 4);
    // 3 and 4 are the slots of builtin_variables that are given their storage further down.
    add_builtin_variable(set, "ro", 3, TYPE_INT, true);
    add_builtin_variable(set, "bv", 4, TYPE_REAL, false);

    std::vector<CompiledFunction> compiled;
    FunctionSourceError ferror;
    if (compile_function_sources({{"fixture", function_source}}, set, &compiled, &ferror) != 0)
        return "functions: " + ferror.text + " line " + std::to_string(ferror.line) + " error " +
               std::to_string(ferror.error);
    std::string error;
    // Installs here only when there are no functions; otherwise the code below relies on the
    // compile having filled definitions.
    if (compiled.empty() && install_definitions(set, &error) != 0)
        return error;
    error = install_lists();
    if (!error.empty())
        return error;
    // Lays the functions end to end from kCommandLineArea. With lengths 40 and 25 they start at
    // offsets 0 and 40 from there, and code_area_fill ends at 65.
    int fill = kCommandLineArea;
    for (const CompiledFunction& f : compiled) {
        if (fill + f.code.size() > definitions.code_area.size())
            return "code area too small";
        std::memcpy(definitions.code_area.data() + fill, f.code.data(), f.code.size());
        FunctionRecord& r = definitions.functions[static_cast<std::size_t>(f.number)];
        r.area_offset = fill;
        r.code_length = static_cast<std::int16_t>(f.code.size());
        fill += static_cast<int>(f.code.size());
    }
    code_area_fill = fill;
    // Static because builtin_variables keeps their addresses after this function returns.
    static double builtin_real = 0;
    static std::int32_t builtin_int = 5;
    builtin_variables[3] = {&builtin_int, 0, 0, TYPE_INT};
    builtin_variables[4] = {&builtin_real, 0, 0, TYPE_REAL};
    cache_count = 0;
    menu_mode = 0;
    main_state = 0;
    keep_expression_value = false;
    command_string_nesting = 0;
    reset_run_state();
    reset_handlers();
    return "";
}

// Returns -99999 for an unknown name. A character global is read as one unsigned byte, others as
// four bytes, so a real needs global_real.
int global_int(const char* name)
{
    SymbolRef s;
    if (!find_symbol(name, false, &s))
        return -99999;
    std::int32_t v;
    std::uint8_t* p = definitions.global_pointers[s.value.index];
    if ((s.value.flags & 3) == TYPE_CHAR)
        return *p;
    std::memcpy(&v, p, 4);
    return v;
}

// Copies eight bytes without looking at the type: the name must belong to a real.
double global_real(const char* name)
{
    SymbolRef s;
    if (!find_symbol(name, false, &s))
        return -99999;
    double v;
    std::memcpy(&v, definitions.global_pointers[s.value.index], 8);
    return v;
}

// An unknown name is ignored. A character global keeps the low eight bits, so 300 is stored as 44.
void set_global_int(const char* name, int v)
{
    SymbolRef s;
    if (!find_symbol(name, false, &s))
        return;
    std::uint8_t* p = definitions.global_pointers[s.value.index];
    if ((s.value.flags & 3) == TYPE_CHAR)
        *p = static_cast<std::uint8_t>(v);
    else
        std::memcpy(p, &v, 4);
}

void set_global_real(const char* name, double v)
{
    SymbolRef s;
    if (find_symbol(name, false, &s))
        std::memcpy(definitions.global_pointers[s.value.index], &v, 8);
}

// Returns the last error reported, or 0. Only reported is cleared first; calls and shown go on
// growing from line to line.
int run_line(const std::string& line)
{
    reported.clear();
    run_command_line(line.c_str());
    return reported.empty() ? 0 : reported.back();
}

}  // namespace mpxtest

// ---- The fake engine ----

namespace vr {

using namespace mpxtest;

namespace {

// Decodes one command from code_cursor, runs its handler and leaves the result in value. A failure
// is signalled through pending_error; if it comes before the handler, the call is not recorded.
void fake_call_builtin_command(ExpressionValue& value)
{
    int row = read_be16(code_cursor + 1);
    if (row < 0 || static_cast<std::size_t>(row) >= definitions.commands.size()) {
        pending_error = -2;
        return;
    }
    const CommandRecord rec = definitions.commands[static_cast<std::size_t>(row)];
    argument_context_row = row;
    int e = enter_call(rec.condition);
    if (e) {
        pending_error = e;
        return;
    }
    code_cursor += 3;
    FakeCall call;
    call.row = row;
    int count = rec.argument_count;
    bool open = false;
    for (int k = 0; k < count; ++k) {
        // An entry of 0 opens the list: from here the loop runs up to position 24 or until a 109
        // byte ends it.
        int entry = open ? 0 : argument_index_entry(rec.argument_list, rec.argument_count, k);
        if (!open && entry == 0) {
            open = true;
            count = 24;
        }
        FakeArgument a;
        // The first byte picks the form: 109, 97 and 96 stand alone and are kept as the marker,
        // 127 starts a reference, and anything else is an expression to evaluate.
        std::uint8_t m = *code_cursor;
        if (m == 109 || m == 97 || m == 96) {
            ++code_cursor;
            if (open && m == 109)
                break;
            a.marker = m;
        } else if (m == 127) {
            a.marker = 127;
            std::uint8_t f = code_cursor[1];
            code_cursor += 2;
            // Must be tested before the bits: 55 also has bit 16 set and would otherwise be taken
            // for a global.
            if (f == 55) {
                int d1 = read_be16(code_cursor), d2 = read_be16(code_cursor + 2);
                a.text_given = true;
                if (d1 == 0) {
                    a.text = "pref " + std::to_string(d2);
                    code_cursor += 4;
                } else {
                    a.text = reinterpret_cast<const char*>(code_cursor + 4);
                    code_cursor += 4 + d1;
                }
            } else if (f & 8) {
                a.address = builtin_variable_address(read_be16(code_cursor), 0, 0);
                code_cursor += 2;
            } else if (f & 16) {
                a.address = definitions.global_pointers[read_be16(code_cursor)];
                code_cursor += 2;
            } else {
                a.address = local_slot_address(*code_cursor++);
            }
            // The low two bits give the type and bit 4 an array. So 17 (16 + 1) is a single
            // integer global, and 23 (16 + 4 + 3) a global text, whose characters start four bytes
            // in.
            a.type = f & 3;
            if (a.address && (f & 4) && (f & 3) == 3) {
                a.text = reinterpret_cast<const char*>(static_cast<std::uint8_t*>(a.address) + 4);
                a.text_given = true;
            }
            // The value is copied before the handler runs, so the record of setv shows the old
            // value, not 77.
            if (a.address && !(f & 4)) {
                if (a.type == 2)
                    std::memcpy(&a.value.r, a.address, 8), a.value.type = 2;
                else if (a.type == 1)
                    std::memcpy(&a.value.i, a.address, 4), a.value.type = 1;
            }
            ++code_cursor;  // 109
        } else {
            eval_expression(a.value, 0);
            if (pending_error)
                return;
            ++code_cursor;
        }
        call.args.push_back(a);
    }
    // The handler sees only its own call: nested runs record theirs first.
    Handler h = handlers[row < ROW_COUNT ? row : 0];
    // A handler such as run's may execute further commands; they start with no arguments counted,
    // and the outer count is put back afterwards.
    int saved_count = arg_count;
    arg_count = 0;
    int result = h ? h(call) : 0;
    arg_count = saved_count;
    // Recorded before the result is tested, so a call whose handler fails is in the list too.
    calls.push_back(call);
    // Set after the handler, because nested commands set it to their own row.
    current_command = row;
    if (result) {
        pending_error = result;
        return;
    }
    value = call.result;
    --call_depth;
}

int fake_acquire_parameter(int, int marker, ArgumentCell& cell)
{
    if (parameter_answers.empty())
        return -9999;
    (void)marker;
    cell.type = 2;
    cell.value.r = parameter_answers.front();
    parameter_answers.erase(parameter_answers.begin());
    return 0;
}

int fake_check_parameter_text(int, std::size_t length)
{
    // Noted before the limit is applied, so refused lengths appear as well. A length equal to the
    // limit passes.
    checked_text_lengths.push_back(length);
    return length > parameter_text_limit ? -9998 : 0;
}

// Converts to the type of the argument's descriptor; numbers below 2 take the value's own type. An
// integer 7 becomes 7.0 for a real argument, but a real is refused with -38 for an integer and -22
// for a character, as is 256 for a character.
int fake_store_parameter_value(int entry, const ExpressionValue& value, ArgumentCell& cell)
{
    int number = entry & kArgumentNumberMask;
    int type = number >= 2 ? definitions.arguments[static_cast<std::size_t>(number)].value_type & 3 : value.type;
    cell.type = static_cast<std::int16_t>(type);
    if (type == TYPE_REAL) {
        cell.value.r = value.type == TYPE_REAL ? value.r : value.i;
        return 0;
    }
    if (value.type == TYPE_REAL)
        return type == TYPE_CHAR ? -22 : -38;
    if (type == TYPE_CHAR && (value.i < 0 || value.i > 255))
        return -22;
    cell.value.i = value.i;
    return 0;
}

void fake_show_value(const ExpressionValue& value) { shown.push_back(value); }
void fake_report_command_error(int error) { reported.push_back(error); }
void fake_run_error_hook(int) {}
// 7 is the value of "title" in the string_preferences list.
const char* fake_string_preference_text(int p) { return p == 7 ? "A title" : ""; }

}  // namespace

}  // namespace vr

void mpxtest::install_fake_engine()
{
    // Filled by position, so the order must follow the fields of builtin_call_hooks; storing comes
    // before the text check here.
    vr::builtin_call_hooks = {vr::fake_call_builtin_command, vr::fake_acquire_parameter, vr::fake_store_parameter_value,
                              vr::fake_check_parameter_text, vr::fake_show_value,   vr::fake_report_command_error,
                              vr::fake_run_error_hook,       vr::fake_string_preference_text};
}
