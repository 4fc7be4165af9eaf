/*
 * Compiles string tables, the statements that give a numbered user string its kind and text, into
 * a binary message file. compiler_main reads the options, works out the folders, collects the
 * sources, loads a base message file into table, and lets compile_statement add each string
 * through store_text before the result is written. Errors are reported and counted, and
 * compilation goes on to find more; any error keeps the output from being written. The working
 * state lives in file-level variables, so a run must begin with reset_compiler, or at least
 * start_table and an empty table.
 */
#include "tools/mps/compiler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <strings.h>
#include <vector>

#include "platform/env.h"
#include "platform/files.h"
#include "tools/mps/lexer.h"
#include "tools/mps/own_messages.h"
#include "tools/mps/preprocessor.h"

namespace vr {

namespace {

constexpr int kMaxDefines = 8;
constexpr std::size_t kDefineLength = 48;
constexpr int kMaxSources = 19;
constexpr std::size_t kSourceNameLength = 256;
// User string n is stored in entry kUserEntryBase + n, so 1 to 500 occupy entries 4001 to 4500.
constexpr int kFirstUserString = 1;
constexpr int kLastUserString = 500;
constexpr int kUserEntryBase = 4000;
constexpr long kPoolBudget = 262128;
// Must stay below 256, because an entry keeps its length in one byte.
constexpr std::size_t kLongestString = 247;

// The raw values of the -D options, split into name and value only when the symbols are defined.
std::vector<std::string> define_options;
std::string application_prefix;
// When set, the reporter gets this file name, the progress line is not printed, and the file is
// removed after a successful run.
std::optional<std::string> error_file_name;
// Public strings are read and written under the root folder; -p turns this off and selects the
// data folder.
bool compile_public = true;
bool remove_output_on_error = false;
std::optional<std::string> root_folder;
// The folder that receives the output: the root folder for public strings, the data folder for
// private ones.
std::optional<std::string> source_root;
std::vector<std::string> source_names;

MessageTable table;
// Entries given a text by this run. Entries the base file or the filling of unused numbers
// gave a text do not count, or every user string would clash with the filler.
std::vector<bool> defined_here;
int stored_count = 0;
// Limit on the pool size. It shrinks by four with every text handled, so many short texts use it
// up faster than their bytes alone.
long pool_budget = kPoolBudget;

std::optional<std::string> folder_variable(const std::string& name)
{
    // An empty variable counts as one that is not set.
    auto v = pf::get_env(name);
    if (!v || v->empty())
        return std::nullopt;
    return pf::native_path(*v);
}

// folder + subfolder + "/" when a folder is given, then the names.
std::string join_path(const std::optional<std::string>& folder, const char* subfolder,
                      const std::string& name1, const std::string& name2 = {})
{
    // The two names are joined without a separator: folder "/r", subfolder "bin/tvo", names "vr"
    // and "usmsgs.tvo" give "/r/bin/tvo/vrusmsgs.tvo". Without a folder the path is relative.
    std::string path;
    if (folder) {
        path = subfolder ? pf::join_path({*folder, subfolder}) : pf::native_path(*folder);
        if (path.empty() || path.back() != '/')
            path += '/';
    }
    return path + pf::native_path(name1) + name2;
}

void report_with(int message, const std::string& text)
{
    // The inserted text travels as the current token text, which is overwritten. A caller that
    // still needs the token's own text must copy it first.
    set_token_text(text);
    report_compile_error(message);
}

bool is_string_table(const std::string& name)
{
    // Ignores case, so "A_STRING2.MPZ" matches. The length test comes first, so the subtraction
    // below cannot wrap.
    return name.size() > 4 && strncasecmp(name.c_str(), "a_string", 8) == 0 &&
           strcasecmp(name.c_str() + name.size() - 4, ".mpz") == 0;
}

// 0, or -1 when the folder exists but cannot be read.
int scan_source_files(const std::string& folder)
{
    source_names.clear();
    // A missing folder is not an error: the list stays empty, and compiler_main treats that as
    // having no strings.
    if (!pf::is_directory(folder))
        return 0;
    auto entries = pf::list_directory(folder);
    if (!entries)
        return -1;
    for (const pf::DirEntry& e : *entries) {
        if (e.is_dir || !is_string_table(e.name) || e.name.size() >= kSourceNameLength)
            continue;
        std::string lower = e.name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        source_names.push_back(lower);
        if (source_names.size() == static_cast<std::size_t>(kMaxSources))
            break;
    }
    // A fixed compile order, whatever order the directory listing had. It decides which of two
    // files with the same string number gets the error.
    std::sort(source_names.begin(), source_names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return 0;
}

void define_predefined_symbols()
{
    // Splits at the first '=': "a=1" defines a as 1, and a bare "a" gets the value 0. Names are
    // lowercased, values are kept as typed.
    for (const std::string& option : define_options) {
        std::size_t eq = option.find('=');
        std::string name = option.substr(0, eq);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = eq == std::string::npos ? "0" : option.substr(eq + 1);
        // A negative result doubles as the number of the message to report.
        int r = define_symbol(name, value);
        if (r < 0)
            report_with(r, name);
    }
    define_symbol("_windows_", "1");
    // This system offers what the sources expect of the NT family: long names, no 16-bit shell.
    define_symbol("_winnt_", "1");
}

int skip_statement(int token, long& value)
{
    // Recovers after an error by moving to the first token of the next statement. If the semicolon
    // is already the current token it must not search again, or the whole next statement would be
    // lost.
    if (token != kTokSemicolon && token != kMpsEndOfSources)
        token = skip_to_token(kTokSemicolon, value);
    return token == kTokSemicolon ? next_token_or_report(value) : token;
}

// text is taken by value, since report_with below replaces the token text it came from.
void store_text(int entry, int kind, std::string text)
{
    pool_budget -= 4;
    // An empty text counts as one byte, because that is what it takes in the pool.
    std::size_t length = text.empty() ? 1 : text.size();
    if (static_cast<long>(table.pool.size() + length) >= pool_budget) {
        report_compile_error(kPoolFull);
        return;
    }
    // An overlong text is reported and replaced by an empty one, so the number still counts as
    // defined and a later duplicate is noticed.
    if (text.size() > kLongestString) {
        report_with(kMpsStringTooLong, std::to_string(kLongestString));
        text.clear();
        length = 1;
    }
    if (entry == 0)
        return;  // a number out of range: checked, not stored
    MessageEntry& e = table.index[static_cast<std::size_t>(entry)];
    // The text goes to the end of the pool. If the base file had given this entry a text, its
    // bytes stay there and the entry simply stops pointing at them.
    e.offset = static_cast<std::uint32_t>(table.pool.size());
    e.length = static_cast<std::uint8_t>(length);
    e.kind = static_cast<std::uint8_t>(kind);
    // An empty text takes one byte, a zero, as it always has.
    table.pool += text.empty() ? std::string(1, '\0') : text;
    defined_here[static_cast<std::size_t>(entry)] = true;
    table.highest = std::max(table.highest, entry);
    ++stored_count;
}

// One statement; returns the first token of the next one.
int compile_statement(int token, long& value)
{
    // The form is: number, kind, an optional comma, a string and a semicolon. Each mistake is
    // reported where it is found, and where possible the rest of the statement is still checked.
    long number;
    if (parse_constant_expression(token, value, number, 0) != 0 || token == kTokCloseParen) {
        report_compile_error(kMpsSyntax);
        return skip_statement(token, value);
    }
    // Entry 0 marks a number that cannot be stored; the statement is then read on only for its
    // other errors.
    int entry = 0;
    if (number < kFirstUserString || number > kLastUserString) {
        report_with(kMpsNumberRange, std::to_string(kLastUserString));
    } else {
        // Number 12 becomes entry 4012. A number used twice is reported, but its statement is
        // still processed to the end.
        entry = static_cast<int>(number) + kUserEntryBase;
        if (defined_here[static_cast<std::size_t>(entry)])
            report_with(kMpsNumberTwice, std::to_string(number));
    }
    token = next_token_or_report(value);
    int kind = 0;
    // The kind is a word known to the lexer or an integer from 0 to 63. After a bad one kind stays
    // 0 and reading goes on.
    switch (token) {
    case kTokKindWord:
        kind = static_cast<int>(value);
        token = next_token_or_report(value);
        break;
    case kTokInteger:
        if (value < 0 || value > 63)
            report_with(kMpsKindRange, "63");
        else
            kind = static_cast<int>(value);
        token = next_token_or_report(value);
        break;
    case kTokIdentifier:
        report_compile_error(kMpsIdentifierAsKind);
        token = next_token_or_report(value);
        break;
    case kTokString:
    case kTokComma:
        // The token is kept, so the text after the missing kind is still checked.
        report_compile_error(kMpsMissingKind);
        break;
    default:
        report_compile_error(kMpsSyntax);
        // A semicolon or the end of the sources must not be read over here, or the next statement
        // would be taken for part of this one.
        if (token == kTokSemicolon)
            return next_token_or_report(value);
        if (token == kMpsEndOfSources)
            return token;
        token = next_token_or_report(value);
        break;
    }
    if (token == kTokComma)
        token = next_token_or_report(value);
    if (token != kTokString) {
        report_compile_error(kMpsNoString);
        return skip_statement(token, value);
    }
    store_text(entry, kind, token_text());
    token = next_token_or_report(value);
    if (token == kTokSemicolon)
        return next_token_or_report(value);
    if (token == kMpsEndOfSources)
        return token;
    report_compile_error(kMpsNoSemicolon);
    return skip_statement(token, value);
}

void compile_string_table()
{
    // Expects a source that is already open. The symbols are defined again for every source,
    // before its first token is read.
    define_predefined_symbols();
    long value;
    int token = next_token_or_report(value);
    while (token != kMpsEndOfSources && !compile_run_ended())
        token = compile_statement(token, value);
    close_all_sources();
}

void start_table()
{
    // Forgets which entries this run has defined, but leaves table alone, so it can be called
    // after a base file has been loaded.
    defined_here.assign(kMessageIndexSize, false);
    stored_count = 0;
    pool_budget = kPoolBudget;
}

// Unused numbers show the text of entry 0 as errors.
void fill_unused_entries()
{
    // Starts above the highest used entry; gaps below it are left as they are. All of these
    // entries share the bytes of entry 0, so the pool does not grow.
    for (int i = table.highest + 1; i < kMessageIndexSize; ++i) {
        MessageEntry& e = table.index[static_cast<std::size_t>(i)];
        e.offset = table.index[0].offset;
        e.length = table.index[0].length;
        e.kind = 2;
    }
}

int finish(int code, const std::string& output)
{
    // Common way out once the message file has been opened. A failed run removes an existing
    // output only for private strings and only with -x.
    close_all_sources();
    close_own_messages();
    if (code != kMpsExitSuccess && !compile_public && remove_output_on_error)
        pf::remove_file(output);
    if (code == kMpsExitSuccess && error_file_name)
        pf::remove_file(*error_file_name);
    std::fflush(stdout);
    return code;
}

bool failed() { return compile_error_count() > 0 || compile_run_ended(); }

}  // namespace

void reset_compiler()
{
    // Puts the lexer, the preprocessor, the messages and all options back to their starting
    // values, so compiler_main can run more than once in a process.
    reset_lexer();
    reset_preprocessor();
    reset_own_messages();
    define_options.clear();
    application_prefix.clear();
    error_file_name.reset();
    compile_public = true;
    remove_output_on_error = false;
    root_folder.reset();
    source_root.reset();
    source_names.clear();
    table = MessageTable{};
    start_table();
}

int compiler_main(int argc, char** argv)
{
    reset_compiler();
    int first_error = 0;
    std::string error_text;
    // Keeps only the first option error. It cannot be shown yet: the message texts lie in a folder
    // whose name depends on the prefix, which may come later on the command line.
    auto fail = [&](int code, const std::string& text) {
        if (first_error == 0) {
            first_error = code;
            error_text = text;
        }
    };
    bool have_prefix = false;
    // Options end at the first argument without a dash. Each is exactly two characters with its
    // value in the next argument, so "-Dname" is refused.
    for (int i = 1; i < argc && argv[i][0] == '-'; ++i) {
        std::string option = argv[i];
        if (option.size() != 2) {
            fail(kMpsBadOption, option);
            continue;
        }
        bool has_value = i + 1 < argc;
        switch (option[1]) {
        case 'D':
            if (!has_value)
                break;  // a -D at the very end is ignored
            // A value of 48 characters or more, or a ninth -D, is refused.
            if (std::string v = argv[++i];
                v.size() >= kDefineLength || define_options.size() >= static_cast<std::size_t>(kMaxDefines))
                fail(kMpsBadOption, v);
            else
                define_options.push_back(v);
            break;
        case 'a':
            if (!has_value) {
                fail(kMpsMissingValue, option);
                break;
            }
            application_prefix = argv[++i];
            have_prefix = true;
            break;
        // These three options are accepted and their value is skipped, without any effect.
        case 'c':
        case 'g':
        case 'l':
            if (has_value)
                ++i;
            break;
        case 'm':
            if (!has_value) {
                fail(kMpsMissingValue, option);
                break;
            }
            error_file_name = pf::native_path(argv[++i]);
            break;
        case 'p':
            compile_public = false;
            break;
        case 'x':
            remove_output_on_error = true;
            break;
        default:
            fail(kMpsBadOption, option);
            break;
        }
    }
    // The prefix is checked only when the options were good. It must have one to three characters.
    if (first_error == 0) {
        if (!have_prefix || application_prefix.empty())
            fail(kMpsMissingValue, "-a");
        else if (application_prefix.size() >= 4)
            fail(kMpsPrefixTooLong, application_prefix);
    }
    // Upper case builds the names of environment variables and lower case those of files: "vr"
    // leads to VRROOT and to vrusmsgs.tvo.
    std::string upper = application_prefix, lower = application_prefix;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (first_error == 0 && upper == "TV")
        fail(kMpsReservedPrefix, application_prefix);
    // The folder is read even for a refused prefix, so that the refusal can be shown in words.
    if (!upper.empty() && upper.size() < 4)
        root_folder = folder_variable(upper + "ROOT");
    if (compile_public)
        source_root = root_folder;
    else if (first_error == 0)
        source_root = folder_variable(upper + "DATA");
    application_prefix = lower;

    const std::string output = join_path(source_root, "bin/tvo", lower, "usmsgs.tvo");
    open_own_messages(join_path(root_folder, "bin/tvo", lower, "msmsgs.tvo"),
                      error_file_name ? error_file_name->c_str() : nullptr);
    // Only now can the stored error be reported in words.
    if (first_error != 0) {
        report_with(first_error, error_text);
        return finish(kMpsExitErrors, output);
    }
    set_string_escape_mode(1);

    const std::string source_folder = compile_public ? join_path(root_folder, nullptr, "public/mpx")
                                                     : join_path(source_root, nullptr, "mpx");
    if (scan_source_files(source_folder) != 0)
        report_with(kMpsFolderNotSearched, source_folder);
    if (failed())
        return finish(kMpsExitErrors, output);
    if (!error_file_name)
        std::fputs(compile_public ? "Compiling public mpx strings\n" : "Compiling private mpx strings\n",
                   stdout);
    // No sources means no user strings, so an earlier output is removed and the run succeeds.
    if (source_names.empty()) {
        pf::remove_file(output);
        return finish(kMpsExitSuccess, output);
    }

    // The output extends a base: public strings start from rtmsgs.tvo, private ones from the
    // public usmsgs.tvo in the root folder. If that cannot be opened, private strings start from
    // rtmsgs.tvo too; other read errors are not retried.
    std::string base = join_path(root_folder, "bin/tvo", lower, compile_public ? "rtmsgs.tvo" : "usmsgs.tvo");
    int r = read_message_file(base, table);
    if (r == kBaseCannotOpen && !compile_public) {
        base = join_path(root_folder, "bin/tvo", lower, "rtmsgs.tvo");
        r = read_message_file(base, table);
    }
    if (r != 0) {
        report_with(r, base);
        return finish(kMpsExitErrors, output);
    }
    // Must follow the reading of the base, whose entry 0 and highest number it uses, and come
    // before compiling, so that compiled texts replace the filler.
    fill_unused_entries();
    start_table();

    set_identifier_folding(1);
    symbol_table_create(0, 1, 500);
    for (const std::string& name : source_names) {
        std::string path = join_path(source_folder, nullptr, name);
        if (open_source(path, 1) != 0) {
            // The other sources are still compiled, so one run shows as many errors as it can.
            report_with(kMpsSourceNotOpened, name);
        } else {
            compile_string_table();
        }
        if (compile_run_ended())
            break;
    }
    if (failed())
        return finish(kMpsExitErrors, output);
    // Sources without a single stored text are an error, unlike a folder without sources.
    if (stored_count == 0) {
        report_compile_error(kMpsNothingCompiled);
        return finish(kMpsExitErrors, output);
    }
    r = write_message_file(table, join_path(source_root, "bin/tvo", lower, "usmsgs.tmp"), output);
    if (r != 0) {
        // The pool budget leaves out the index, so a large base file can still push the last
        // texts past the reach of an entry's offset: refused, never written with a wrapped one.
        report_with(r == kPoolFull ? kMpsPastOffsetLimit : r, output);
        return finish(kMpsExitErrors, output);
    }
    return finish(kMpsExitSuccess, output);
}

void compile_string_table_text(const std::string& text)
{
    // Compiles from memory onto an empty table, without a base file or output. Only the table and
    // its counters are reset: -D options from an earlier run still apply unless reset_compiler is
    // called first.
    table = MessageTable{};
    start_table();
    set_string_escape_mode(1);
    set_identifier_folding(1);
    symbol_table_create(0, 1, 500);
    if (open_source(text, 0) == 0)
        compile_string_table();
}

// Refers to the live table, so the next compile or reset changes what the caller sees.
const MessageTable& compiled_message_table() { return table; }

}  // namespace vr
