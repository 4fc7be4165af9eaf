/*
 * Puts a table of small forwarding functions in place of the real handlers, so that a command run
 * by the engine lands in a slot a test has filled or is recorded in the list of calls. Set-up
 * opens the session over that table, finds the command rows by name, changes some of their
 * definitions in memory and then resets the run state. The order matters: the changes index the
 * definitions by the rows just found, and a failure before them returns its text at once. Slots,
 * calls and session are shared globals, so the reset has to empty them between tests.
 */
#include "engine_setup.h"

#include <array>
#include <cstring>
#include <utility>

#include "framework/command/argument_acquisition.h"
#include "framework/command/code_files.h"
#include "framework/command/command_table.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"

using namespace vr;

namespace enginetest {

std::vector<Call> calls;

namespace {

// One slot per handler entry; an empty one means that the call is recorded and 0 returned.
std::function<int()> slots[kHandlerCount];

// A handler receives no arguments and so cannot tell which entry it was called through. Each entry
// therefore gets its own instance, with its number fixed as N.
template <int N>
int trampoline()
{
    if (slots[N])
        return slots[N]();
    record_call();
    return 0;
}

template <int... N>
constexpr std::array<CommandHandler, sizeof...(N)> make_table(std::integer_sequence<int, N...>)
{
    return {trampoline<N>...};
}
const std::array<CommandHandler, kHandlerCount> test_table = make_table(std::make_integer_sequence<int, kHandlerCount>{});

// The string preferences the tests name (list "string_preferences": designer 29, lens_file 36)
// and the compiler options recompile takes by default.
std::string designer_preference = "A designer";
std::string lens_preference = "lens.len";
std::string compiler_options = "";  // recompile's default options

// Hands out pointers into the strings' own buffers, which stay valid only while those strings are
// not changed. A number other than these three gives null, with the type still set to text.
void* preference(int n, int* type)
{
    *type = kPreferenceText;
    if (n == 29)
        return designer_preference.data();
    if (n == kPrefLensFile)
        return lens_preference.data();
    if (n == kPrefCompilerOptions)
        return compiler_options.data();
    return nullptr;
}

// Appends the value to the constant pool and returns its index combined with the constant tag, the
// form in which an argument's limits refer to it. Each call adds a new entry, even for a value
// already there.
std::uint16_t constant(double v)
{
    definitions.constants.push_back(v);
    return static_cast<std::uint16_t>(kRefConstant | (definitions.constants.size() - 1));
}

ArgumentDescriptor& argument_of(int row, int position)
{
    return definitions.arguments[static_cast<std::size_t>(argument_record_of_command(row, position))];
}

// The command rows by name; "" when all are found.
std::string find_rows()
{
    const std::pair<int*, const char*> names[] = {
        {&ROW_EMPTY, "_"},
        {&ROW_INT, "out_row"},
        {&ROW_REAL, "sqrt"},
        {&ROW_NONE, "ldp"},
        {&ROW_CHAR, "pref_flag"},
        {&ROW_MANY, "tn5"},
        {&ROW_PAUSE, "pause"},
        {&ROW_SETV, "ray_source_prepare"},
        {&ROW_LIM, "get_title_line"},
        {&ROW_LIMR, "text_size"},
        {&ROW_CH, "dlas"},
        {&ROW_TXT, "lens_title"},
        {&ROW_ASK2, "movie_frame"},
        {&ROW_ASKD, "scl"},
        {&ROW_PICK, "scale_lens_efl"},
        {&ROW_AVAIL, "lens_setup"},
        {&ROW_AVAIL0, "nxt"},
        {&ROW_FAIL, "delete_apertures"},
        {&ROW_HOOK, "delete_spline"},
        {&ROW_NOTBUILT, "delete_perfect_lens"},
        {&ROW_STRP, "movie_record"},
        {&ROW_PASSON, "gla_l"},
        {&ROW_BUILT, "select_lens_catalog"},
        {&ROW_HELP, "help"},
        {&ROW_ALT, "recompile"},
        {&ROW_ALT_BARE, "asp_off"},
        {&ROW_COLOUR, "lmo"},
        {&ROW_SAY, "region_command"},
        {&ROW_MANYR, "dim1"},
        {&ROW_PRECMD, "confirm_go_on"},
    };
    for (const auto& [row, name] : names) {
        *row = name_table_search(definitions.names, name);
        // The row is used as an index from here on, so both ends are checked; the first name that
        // fails ends the search and is reported.
        if (*row < 0 || *row >= static_cast<int>(definitions.commands.size()))
            return std::string("no command ") + name + " in the definitions";
    }
    return "";
}

// The fields no real definition uses yet, given to the real records named in the header.
void give_unused_features()
{
    definitions.commands[static_cast<std::size_t>(ROW_AVAIL)].condition = 0;   // lens_exists
    definitions.commands[static_cast<std::size_t>(ROW_AVAIL0)].condition = 1;  // no_argument_dialog
    definitions.commands[static_cast<std::size_t>(ROW_ALT)].alternate_handler = kAltHandler;
    definitions.commands[static_cast<std::size_t>(ROW_ALT_BARE)].alternate_handler = kAltHandler;
    ArgumentDescriptor& ratio = argument_of(ROW_LIMR, 0);
    // With these two limits "text_size 3" is refused with 2.5 in its message and "text_size 0.25"
    // with 0.5, while 2.5 itself passes.
    ratio.minimum = constant(0.5);
    ratio.maximum = constant(2.5);
    ArgumentDescriptor& letter = argument_of(ROW_CH, 0);
    letter.list = 0;
    letter.flags = 0;
    // On a text argument the maximum counts characters: "abcdefgh" passes with eight, and a ninth
    // is refused.
    argument_of(ROW_TXT, 0).maximum = constant(8);
    ArgumentDescriptor& word = argument_of(ROW_SAY, 0);
    word.list = kRefMessage | 302;
    word.flags = kArgMustMatchList;
    // The pre-command keyword as a second name of its row.
    std::vector<std::pair<std::string, std::uint16_t>> names;
    // Table entries are numbered from 1. They are all copied out because the table is built anew
    // from the full set of names plus the added one.
    for (int i = 1; i <= name_table_count(definitions.names); ++i)
        names.emplace_back(name_table_name(definitions.names, i), static_cast<std::uint16_t>(name_table_value(definitions.names, i)));
    std::string keyword = keyword_text(-241);
    // Lowers the letters A to Z only, for example 'A' (65) to 'a' (97); other characters stay as
    // they are.
    for (char& ch : keyword)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    names.emplace_back(keyword, static_cast<std::uint16_t>(ROW_PRECMD));
    std::string error;
    definitions.names = make_name_table(std::move(names), &error);
}

std::uint8_t* global_storage(const char* name)
{
    SymbolRef s;
    if (!find_symbol(name, false, &s))
        return nullptr;
    return definitions.global_pointers[s.value.index];
}

}  // namespace

void set_handler(int row, std::function<int()> h)
{
    const int entry = definitions.commands[static_cast<std::size_t>(row)].handler;
    // A row without a handler entry in the table is left alone, and the given function is dropped.
    // Rows that share an entry all get the new function.
    if (entry >= 0 && entry < kHandlerCount)
        slots[entry] = std::move(h);
}

// The entry is used unchecked, so it must lie from 0 to kHandlerCount - 1.
void set_handler_entry(int entry, std::function<int()> h) { slots[entry] = std::move(h); }

// Must run while the command is still being handled, since it reads the engine's current
// arguments. The cells are copied with their pointers as they are, so a test should read a text
// from texts and not through the copied cell.
void record_call()
{
    Call c;
    c.row = current_command;
    c.count = arg_count;
    for (int k = 0; k < arg_count; ++k) {
        // A missing cell is recorded as a default one, which keeps each position in the record
        // equal to the argument's position.
        c.cells.push_back(arg_vector[k] ? *arg_vector[k] : ArgumentCell{});
        const ArgumentCell& cell = c.cells.back();
        // Cells that hold no text add an empty string, so texts[k] belongs to cells[k]: the name
        // in "gla_l zzz" is found in texts[1], after the keyword's integer cell.
        c.texts.push_back(cell.type == kTypeChar && cell.length > 0 && cell.value.p
                              ? std::string(static_cast<const char*>(cell.value.p))
                              : std::string());
    }
    calls.push_back(c);
}

std::string setup_engine(std::string* top)
{
    top->clear();
    // A session still open from an earlier set-up is closed first, so calling this twice in a row
    // works.
    if (seen.is_open())
        teardown_engine("");
    std::string error = seen.open_session_table(test_table.data());
    if (!error.empty())
        return error;
    definitions.help_command_row = name_table_search(definitions.names, keyword_text(-68));
    error = find_rows();
    if (!error.empty())
        return error;
    give_unused_features();
    // Drops whatever was cached before the definitions were changed.
    clear_command_table_cache();
    reset_engine();
    return "";
}

namespace {

// The engine's modes and pools as a fresh program has them, so that nothing one test left
// reaches the next (also the tests of the binary that do not use this set-up).
void clear_modes()
{
    menu_mode = 0;
    prompt_pending = 0;
    argument_capture_mode = 0;
    main_state = 0;
    error_hook_command.clear();
    in_error_hook = false;
    debug_mode = false;
    message_subject[0] = 0;
    cache_count = 0;
    command_string_nesting = 0;
    keep_expression_value = false;
    argument_cells_used = 0;
    argument_texts_used = 0;
    command_result.type = 0;
    reset_run_state();
}

}  // namespace

// Emptying the slots first brings every entry back to plain recording. The changes made to the
// definitions are not undone here.
void reset_engine()
{
    for (auto& s : slots)
        s = nullptr;
    calls.clear();
    install_handler_table(test_table.data());
    seen.start();
    prompt_hooks.preference_variable = preference;
    clear_modes();
}

// Leaves the slots and recorded calls as they are; the next set-up empties them through
// reset_engine().
void teardown_engine(const std::string&)
{
    clear_modes();
    seen.close();
    clear_command_table_cache();
}

// Uses the engine's own formatter, so an expected text follows the message file and need not be
// repeated in the tests.
std::string message(int n, std::initializer_list<FormatArg> values)
{
    char text[kErrorBufferSize];
    format_message_into(text, sizeof text, n, values);
    return text;
}

std::string enter(const char* name) { return message(-23, {fmt_text(name)}); }
std::string choose(const char* name) { return message(-24, {fmt_text(name)}); }

std::string text_global(const char* name)
{
    const std::uint8_t* p = global_storage(name);
    // The characters of a text global start four bytes into its storage.
    return p ? std::string(reinterpret_cast<const char*>(p) + 4) : std::string("(no such global)");
}

void set_text_global(const char* name, const std::string& text)
{
    std::uint8_t* p = global_storage(name);
    if (!p)
        return;
    // Clears 256 bytes but copies at most 255, so a zero always ends the text: of 300 characters
    // the first 255 are kept.
    std::memset(p + 4, 0, 256);
    std::memcpy(p + 4, text.data(), text.size() < 255 ? text.size() : 255);
}

}  // namespace enginetest
