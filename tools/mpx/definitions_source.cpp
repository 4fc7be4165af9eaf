/*
 * Parses the text of definitions sources into a DefinitionsCompile that is passed from file to
 * file and gathers records, names, uses and errors. read_definitions_source runs a statement
 * parser that looks at the first word and calls the matching method; a method returns false to
 * give up its statement, and reading then resumes further on. Globals and condition names must
 * stand before their use, while argument records and condition numbers are just noted as uses.
 * finish_definitions checks those uses and marks the commands that files may run, so it has to
 * follow the last source.
 */
#include "tools/mpx/definitions_source.h"

#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/definitions.h"

namespace vr::mpz {

namespace {

// One more than the highest handler entry: command handlers and list builders are accepted up to
// 266.
constexpr int kHandlerCount = 267;
// Values in the name table from kFunctionValue on do not stand for command rows, so the highest
// row lies just below. finish_definitions uses the same border to tell commands from other names.
constexpr long kMaxRow = kFunctionValue - 1;

// Holds references alone: to the reader of one file and to the state shared by all files. Its
// parsing methods return true when their part was read whole; a false is passed up unchanged until
// the whole statement is given up.
struct Statement {
    Reader& r;
    DefinitionsCompile& c;

    // Commands, globals and built-in variables share one name space. The place of the first
    // definition is kept as file and line, so a clash in a later file can point back to it. A name
    // stays taken even when the rest of its statement fails.
    bool add_name_once(const std::string& name, int line)
    {
        if (!valid_name(name)) {
            r.error_at(line, "\"" + name + "\" is no valid name (lower-case letters, digits and _, at most 47)");
            return false;
        }
        auto [it, added] = c.name_origin.emplace(name, r.file() + ":" + std::to_string(line));
        if (!added) {
            r.error_at(line, "the name \"" + name + "\" was given before, at " + it->second);
            return false;
        }
        return true;
    }

    // A value type: int, real, char, text, or int/real/char followed by "array" or "matrix".
    bool value_type(std::uint8_t* out)
    {
        std::string t;
        if (!r.expect_name(&t)) return false;
        std::uint8_t v;
        if (t == "int") v = kTypeInt;
        else if (t == "real") v = kTypeReal;
        else if (t == "char") v = kTypeChar;
        else if (t == "text") v = kTypeChar | kShapeOneDim;
        else {
            r.error("unknown type \"" + t + "\" (int, real, char, text)");
            return false;
        }
        // Masking with 3 keeps the base type and drops a shape set before, so "text matrix"
        // becomes a two-dimensional char and does not carry both shapes.
        if (r.accept_name("array")) v = static_cast<std::uint8_t>((v & 3) | kShapeOneDim);
        else if (r.accept_name("matrix")) v = static_cast<std::uint8_t>((v & 3) | kShapeTwoDim);
        *out = v;
        return true;
    }

    bool reference_number(long hi, long* n, const char* what) { return r.expect_int(0, hi, n, what); }

    // none | const X | msg N | global NAME | builtin N | entry N | pref N
    bool reference(std::uint16_t* out)
    {
        std::string kind;
        if (!r.expect_name(&kind)) return false;
        long n = 0;
        if (kind == "none") {
            *out = 0;
            return true;
        }
        if (kind == "const") {
            double v;
            if (!r.expect_number(&v)) return false;
            if (c.set.constants.size() >= kRefNumberMask && !c.set.constants.empty()) {
                r.error("too many real constants");
                return false;
            }
            *out = constant_reference(c.set, v);
            return true;
        }
        if (kind == "msg") {
            // The sign moves into the tag and the number itself is stored positive: msg 12 gives
            // kRefMessage | 12 and msg -12 gives kRefNegMessage | 12.
            if (!r.expect_int(-kRefNumberMask, kRefNumberMask, &n, "message number")) return false;
            *out = static_cast<std::uint16_t>(n >= 0 ? (kRefMessage | n) : (kRefNegMessage | -n));
            return true;
        }
        if (kind == "global") {
            std::string name;
            if (!r.expect_name(&name)) return false;
            // The lookup happens at once, because the reference stores the global's number, which
            // is known after the global's own statement was read. The order of the files therefore
            // matters too.
            auto it = c.global_numbers.find(name);
            if (it == c.global_numbers.end()) {
                r.error("global \"" + name + "\" is not defined (define globals before their use)");
                return false;
            }
            *out = static_cast<std::uint16_t>(kRefGlobal | it->second);
            return true;
        }
        std::uint16_t base;
        if (kind == "builtin") base = kRefBuiltin;
        else if (kind == "entry") base = kRefListEntry;
        else if (kind == "pref") base = kRefPreference;
        else {
            r.error("unknown reference \"" + kind + "\" (none, const, msg, global, builtin, entry, pref)");
            return false;
        }
        if (!reference_number(kRefNumberMask, &n, kind.c_str())) return false;
        *out = static_cast<std::uint16_t>(base | n);
        return true;
    }

    // A condition by number or name; 255 or "always" = always available.
    bool condition(std::uint8_t* out)
    {
        int line = r.peek().line;
        if (r.peek().kind == Tok::Name) {
            std::string name = r.next().text;
            if (name == "always") {
                *out = kAlwaysAvailable;
                return true;
            }
            // A name must be defined already, since its number is what gets stored.
            auto it = c.condition_names.find(name);
            if (it == c.condition_names.end()) {
                r.error_at(line, "condition \"" + name + "\" is not defined");
                return false;
            }
            *out = static_cast<std::uint8_t>(it->second);
            return true;
        }
        long n;
        if (!r.expect_int(0, 255, &n, "condition")) return false;
        // A number may run ahead of its definition, so it is noted with its place and
        // finish_definitions compares it with the final count. The "always" value has no record
        // behind it and is left out.
        if (n != kAlwaysAvailable) c.condition_uses.push_back({r.file(), line, static_cast<int>(n)});
        *out = static_cast<std::uint8_t>(n);
        return true;
    }

    bool end() { return r.expect_punct(';'); }

    bool version()
    {
        std::string v;
        if (!r.expect_text(&v)) return false;
        if (v.size() > kMaxVersionText) {
            r.error("the version text holds at most 31 characters");
            return false;
        }
        // Several files may repeat the version as long as the text is the same; a differing one is
        // refused.
        if (c.version_given && v != c.set.version) {
            r.error("a second, different version text");
            return false;
        }
        c.set.version = v;
        c.version_given = true;
        return end();
    }

    // Serves both area statements, which differ in their lowest size. The upper limit is 64 MiB,
    // 67108864 bytes.
    bool area(std::uint32_t* out, long lo)
    {
        long n;
        if (!r.expect_int(lo, 64L << 20, &n, "area size")) return false;
        *out = static_cast<std::uint32_t>(n);
        return end();
    }

    bool local_symbols()
    {
        long n;
        if (!r.expect_int(0, 1, &n, "local-symbols flag")) return false;
        c.set.local_symbols_flag = static_cast<int>(n);
        return end();
    }

    // condition N [NAME] "expression" [message M];
    bool condition_statement()
    {
        long n;
        int line = r.peek().line;
        // The range stops at 254 because 255 means always available.
        if (!r.expect_int(0, 254, &n, "condition number")) return false;
        // The number is the index in the conditions vector, so it must equal the current size: the
        // first is 0, the next 1, across all files. A condition that fails to compile is not
        // added, and the one after it is then reported as out of order too.
        if (n != static_cast<long>(c.set.conditions.size())) {
            r.error_at(line, "conditions are numbered in order: expected " + std::to_string(c.set.conditions.size()));
            return false;
        }
        if (r.peek().kind == Tok::Name) {
            std::string name = r.next().text;
            // The word "always" is reserved, as condition() tests for it before looking up names.
            if (!valid_name(name) || name == "always" || c.condition_names.count(name)) {
                r.error_at(line, "condition name \"" + name + "\" is invalid or given twice");
                return false;
            }
            c.condition_names[name] = static_cast<int>(n);
        }
        std::string text;
        if (!r.expect_text(&text)) return false;
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!compile_condition_text(text, &bytes, &error)) {
            r.error_at(line, "condition " + std::to_string(n) + ": " + error);
            return false;
        }
        long message = 0;
        if (r.accept_name("message") && !r.expect_int(0, 4000, &message, "refusal message")) return false;
        add_condition(c.set, static_cast<int>(message), std::move(bytes));
        return end();
    }

    // argument N NAME type T [prompt R] [default R] [list static N | list builder N]
    //   [flag_list N] [min R] [max R] [mode N] [condition C] [must_match] [may_pass_on] [flags N];
    bool argument_statement()
    {
        long n;
        int line = r.peek().line;
        // Records start at 2 because 0 and 1 are the codes for an open list and an argument
        // without a record.
        if (!r.expect_int(2, kArgumentNumberMask, &n, "argument record number")) return false;
        if (!c.argument_numbers.insert(static_cast<int>(n)).second) {
            r.error_at(line, "argument record " + std::to_string(n) + " is defined twice");
            return false;
        }
        std::string name;
        if (!r.expect_name(&name)) return false;
        if (!valid_name(name)) {
            r.error_at(line, "\"" + name + "\" is no valid argument name");
            return false;
        }
        ArgumentDescriptor a;
        // Set before the fields are read, so an argument without a condition clause is available
        // in all cases.
        a.condition = kAlwaysAvailable;
        if (!r.accept_name("type")) {
            r.error("expected \"type\" after the argument name");
            return false;
        }
        if (!value_type(&a.value_type)) return false;
        // Fields may come in any order. Repeating one overwrites the earlier value, except that
        // must_match, may_pass_on and flags add their bits to the same byte. The loop also stops
        // at the end of the file, and end() then meets the missing semicolon.
        while (!r.is_punct(';') && !r.at_end()) {
            std::string key;
            if (!r.expect_name(&key)) return false;
            long v = 0;
            if (key == "prompt") {
                if (!reference(&a.prompt)) return false;
            } else if (key == "default") {
                if (!reference(&a.default_value)) return false;
            } else if (key == "min") {
                if (!reference(&a.minimum)) return false;
            } else if (key == "max") {
                if (!reference(&a.maximum)) return false;
            } else if (key == "list") {
                std::string kind;
                if (!r.expect_name(&kind)) return false;
                if (kind != "static" && kind != "builder") {
                    r.error("a list is \"static N\" (the lists file) or \"builder N\" (handler entry N)");
                    return false;
                }
                if (!r.expect_int(0, kind == "static" ? kRefNumberMask : kHandlerCount - 1, &v, "list")) return false;
                // The tags are borrowed from references: here kRefMessage marks a list in the
                // lists file and kRefConstant a builder. "list static 7" is stored as kRefMessage
                // | 7.
                a.list = static_cast<std::uint16_t>((kind == "static" ? kRefMessage : kRefConstant) | v);
            } else if (key == "flag_list") {
                if (!r.expect_int(1, kRefNumberMask, &v, "flag list")) return false;
                a.flag_list = static_cast<std::uint16_t>(v);
            } else if (key == "mode") {
                if (!r.expect_int(0, 255, &v, "prompt mode")) return false;
                a.prompt_mode = static_cast<std::uint8_t>(v);
            } else if (key == "condition") {
                if (!condition(&a.condition)) return false;
            } else if (key == "must_match") {
                a.flags |= kArgMustMatchList;
            } else if (key == "may_pass_on") {
                a.flags |= kArgMayPassOn;
            } else if (key == "flags") {
                if (!r.expect_int(0, 255, &v, "flags")) return false;
                a.flags |= static_cast<std::uint8_t>(v);
            } else {
                r.error("unknown argument field \"" + key + "\"");
                return false;
            }
        }
        a.name = add_argument_name(c.set, name);
        // Records may be defined in any order, so the table grows to the highest number so far.
        // Defining 5 first makes it 6 long, with 2 to 4 left as blank records until their own
        // statements come.
        if (c.set.arguments.size() <= static_cast<std::size_t>(n)) c.set.arguments.resize(n + 1);
        c.set.arguments[n] = a;
        return end();
    }

    // command ROW NAME {, NAME} [handler H] [alternate H] [result T] [slider_only]
    //   [condition C] [context 'x' | context '!'] [needs N] [args (A, ...)];
    bool command_statement()
    {
        long row;
        int line = r.peek().line;
        if (!r.expect_int(0, kMaxRow, &row, "command row")) return false;
        if (!c.rows.insert(static_cast<int>(row)).second) {
            r.error_at(line, "command row " + std::to_string(row) + " is defined twice");
            return false;
        }
        // All names lead to the same row, so the later ones act as aliases. They go into the set
        // at the end, once the fields have been read without error.
        std::vector<std::string> names;
        do {
            std::string name;
            int at = r.peek().line;
            if (!r.expect_name(&name)) return false;
            if (!add_name_once(name, at)) return false;
            names.push_back(name);
        } while (r.accept_punct(','));
        CommandRecord rec;
        std::vector<std::uint16_t> args;
        while (!r.is_punct(';') && !r.at_end()) {
            std::string key;
            if (!r.expect_name(&key)) return false;
            long v = 0;
            if (key == "handler" || key == "alternate") {
                if (!r.expect_int(-1, kHandlerCount - 1, &v, "handler")) return false;
                (key == "handler" ? rec.handler : rec.alternate_handler) = static_cast<std::int16_t>(v);
            } else if (key == "result") {
                std::string t;
                if (!r.expect_name(&t)) return false;
                int type = t == "none" ? 0 : t == "int" ? 1 : t == "real" ? 2 : t == "char" ? 3 : -1;
                if (type < 0) {
                    r.error("unknown result type \"" + t + "\" (none, int, real, char)");
                    return false;
                }
                // Replaces the type bits alone, so slider_only is kept whether it stands before or
                // after the result.
                rec.result = static_cast<std::uint8_t>((rec.result & ~kResultTypeMask) | type);
            } else if (key == "slider_only") {
                rec.result |= kResultSliderOnly;
            } else if (key == "condition") {
                if (!condition(&rec.condition)) return false;
            } else if (key == "context") {
                if (r.peek().kind != Tok::Char) {
                    r.error("a context is a letter or '!' in quotes");
                    return false;
                }
                char l = r.next().text[0];
                if (!(l == '!' || (l >= 'a' && l <= 'z'))) {
                    r.error("a context is a lower-case letter or '!'");
                    return false;
                }
                rec.context_letter = static_cast<std::uint8_t>(l);
            } else if (key == "needs") {
                if (!r.expect_int(0, 0xffff, &v, "needs flags")) return false;
                rec.needs_flags = static_cast<std::uint16_t>(v);
            } else if (key == "args") {
                if (!r.expect_punct('(')) return false;
                if (!r.is_punct(')')) {
                    do {
                        if (!argument_entry(&args)) return false;
                    } while (r.accept_punct(','));
                }
                if (!r.expect_punct(')')) return false;
                if (args.size() > 24) {
                    r.error_at(line, "a command takes at most 24 arguments");
                    return false;
                }
            } else {
                r.error("unknown command field \"" + key + "\"");
                return false;
            }
        }
        set_command(c.set, static_cast<int>(row), "", rec, args);
        for (const std::string& n : names) add_name(c.set, n, static_cast<std::uint16_t>(row));
        return end();
    }

    // N | &N (given as a variable) | raw (no record) | open (further arguments of any type)
    bool argument_entry(std::vector<std::uint16_t>* args)
    {
        int line = r.peek().line;
        if (r.accept_name("open")) {
            args->push_back(kOpenArgumentList);
            return true;
        }
        if (r.accept_name("raw")) {
            args->push_back(kArgumentWithoutRecord);
            return true;
        }
        bool by_reference = r.accept_punct('&');
        long n;
        if (!r.expect_int(2, kArgumentNumberMask, &n, "argument record")) return false;
        // The record may be defined later or in another file, so the use is noted with its place
        // for finish_definitions to check.
        c.argument_uses.push_back({r.file(), line, static_cast<int>(n)});
        args->push_back(static_cast<std::uint16_t>(n | (by_reference ? kArgumentByReference : 0)));
        return true;
    }

    // global TYPE NAME [ [D1] [ [D2] ] ];
    bool global_statement()
    {
        std::string t, name;
        int line = r.peek().line;
        if (!r.expect_name(&t)) return false;
        int type = t == "int" ? 1 : t == "real" ? 2 : t == "char" ? 3 : -1;
        if (type < 0) {
            r.error_at(line, "a global is int, real or char");
            return false;
        }
        if (!r.expect_name(&name) || !add_name_once(name, line)) return false;
        // Zero means the dimension is absent: a scalar leaves both at 0, and [10] gives 10 and 0.
        long d1 = 0, d2 = 0;
        if (r.accept_punct('[')) {
            if (!r.expect_int(1, 32000, &d1, "dimension") || !r.expect_punct(']')) return false;
            if (r.accept_punct('[')) {
                if (!r.expect_int(1, 32000, &d2, "dimension") || !r.expect_punct(']')) return false;
            }
        }
        // A real counts 8 bytes, an int or char 4, and a missing second dimension counts as 1. The
        // limit is 16 MiB, 16777216 bytes: a real [2000][1000] takes 16000000 and passes, while
        // [2100][1000] takes 16800000 and is refused.
        if (d1 * (d2 ? d2 : 1) * (type == 2 ? 8 : 4) > (16L << 20)) {
            r.error_at(line, "global \"" + name + "\" is too large");
            return false;
        }
        c.global_numbers[name] = add_global(c.set, name, type, static_cast<int>(d1), static_cast<int>(d2));
        return end();
    }

    // builtin N NAME TYPE [readonly] [dims 1|2];
    bool builtin_statement()
    {
        long n;
        int line = r.peek().line;
        if (!r.expect_int(0, 0xffff, &n, "built-in variable number")) return false;
        std::string name, t;
        if (!r.expect_name(&name) || !add_name_once(name, line)) return false;
        if (!r.expect_name(&t)) return false;
        int type = t == "int" ? 1 : t == "real" ? 2 : t == "char" ? 3 : -1;
        if (type < 0) {
            r.error_at(line, "a built-in variable is int, real or char");
            return false;
        }
        // The optional words are tried in a fixed order, readonly before dims. Without dims the
        // variable is a scalar.
        bool read_only = r.accept_name("readonly");
        long dims = 0;
        if (r.accept_name("dims") && !r.expect_int(1, 2, &dims, "dimension count")) return false;
        add_builtin_variable(c.set, name, static_cast<int>(n), type, read_only,
                             dims == 0 ? kDimScalar : dims == 1 ? kDimOne : kDimTwo);
        return end();
    }

    // row N [flags N] [tagged_headings] { text A B "..."; ... }
    bool row_statement()
    {
        long row;
        int line = r.peek().line;
        if (!r.expect_int(0, kMaxRow, &row, "command-table row")) return false;
        // Table rows have their own set, apart from the command rows, so both kinds of statement
        // may use the same number. Whether a command with that row exists is not checked here.
        if (!c.ctable_rows.insert(static_cast<int>(row)).second) {
            r.error_at(line, "command-table row " + std::to_string(row) + " is given twice");
            return false;
        }
        CommandTableSource rec;
        rec.row = static_cast<int>(row);
        long v;
        if (r.accept_name("flags")) {
            if (!r.expect_int(0, 127, &v, "command-table flags")) return false;
            rec.flags = static_cast<std::uint8_t>(v);
        }
        // flags has to stand before tagged_headings, since the words are tried in this order; the
        // heading bit is added to what flags gave.
        if (r.accept_name("tagged_headings")) rec.flags |= kTaggedHeadings;
        if (!r.expect_punct('{')) return false;
        while (!r.accept_punct('}')) {
            // Tested in the loop so that a missing brace is reported at the line where the row
            // began and not at the end of the file.
            if (r.at_end()) {
                r.error_at(line, "row " + std::to_string(row) + " is not closed");
                return false;
            }
            if (!r.accept_name("text")) {
                r.error("expected \"text\" in a command-table row");
                return false;
            }
            CommandTableText t;
            int a, b;
            if (!r.expect_byte(&a, "key") || !r.expect_byte(&b, "key") || !r.expect_text(&t.text)) return false;
            t.key_a = static_cast<std::uint8_t>(a);
            t.key_b = static_cast<std::uint8_t>(b);
            rec.texts.push_back(std::move(t));
            if (!r.expect_punct(';')) return false;
        }
        // Added once the closing brace is read, so a row given up halfway leaves nothing in the
        // table. No semicolon follows the brace, unlike in the other statements.
        c.ctable.push_back(std::move(rec));
        return true;
    }

    // file_safe NAME, NAME, ...; the commands a lens file or another outside file may run.
    bool file_safe_statement()
    {
        do {
            int line = r.peek().line;
            std::string name;
            if (!r.expect_name(&name)) return false;
            // The two vectors run in parallel: entry i of one belongs to entry i of the other. The
            // names are not looked up yet, so a command may be defined after this statement.
            c.file_safe_names.push_back(name);
            c.file_safe_uses.push_back({r.file(), line, 0});
        } while (r.accept_punct(','));
        return end();
    }

    bool statement()
    {
        std::string word;
        if (!r.expect_name(&word)) return false;
        if (word == "version") return version();
        // The lowest code area leaves one byte beyond the command line's part, which
        // encode_code_files subtracts.
        if (word == "code_area") return area(&c.set.code_area_size, kCommandLineArea + 1);
        if (word == "data_area") return area(&c.set.data_area_size, 1);
        if (word == "local_symbols") return local_symbols();
        if (word == "condition") return condition_statement();
        if (word == "argument") return argument_statement();
        if (word == "command") return command_statement();
        if (word == "global") return global_statement();
        if (word == "builtin") return builtin_statement();
        if (word == "row") return row_statement();
        if (word == "file_safe") return file_safe_statement();
        r.error("unknown statement \"" + word + "\"");
        return false;
    }
};

}  // namespace

void read_definitions_source(const std::string& file, const std::string& text, DefinitionsCompile& c)
{
    Reader r(file, text);
    Statement s{r, c};
    // Reading stops at 50 errors, counted for this file alone because the next one gets a fresh
    // reader. What earlier statements put into c stays there.
    while (!r.at_end() && r.errors().size() < 50) {
        if (!s.statement()) r.recover();
    }
    c.errors.insert(c.errors.end(), r.errors().begin(), r.errors().end());
}

bool is_function_source(const std::string& text)
{
    // The first word alone decides, read through a throwaway reader, so a file counts wholly as
    // one kind or the other.
    Reader r("", text);
    return r.is_name("function");
}

bool finish_definitions(DefinitionsCompile& c)
{
    // These checks wait until here because a use may stand before its definition, even in an
    // earlier file.
    for (const auto& use : c.argument_uses)
        if (!c.argument_numbers.count(use.number))
            c.errors.push_back({use.file, use.line, "argument record " + std::to_string(use.number) + " is not defined"});
    for (const auto& use : c.condition_uses)
        if (use.number >= static_cast<int>(c.set.conditions.size()))
            c.errors.push_back({use.file, use.line, "condition " + std::to_string(use.number) + " is not defined"});
    for (std::size_t i = 0; i < c.file_safe_names.size(); ++i) {
        bool found = false;
        for (const auto& [name, value] : c.set.names) {
            // Values outside the command rows are skipped. The mark goes on the row and not on the
            // name, so listing one alias also covers the others of that command.
            if (name != c.file_safe_names[i] || value >= kFunctionValue || value >= c.set.commands.size()) continue;
            c.set.commands[value].needs_flags |= 0x8000;  // the "may run from a file" mark
            found = true;
        }
        if (!found)
            c.errors.push_back({c.file_safe_uses[i].file, c.file_safe_uses[i].line,
                                "\"" + c.file_safe_names[i] + "\" is no command"});
    }
    if (!c.version_given) c.errors.push_back({"", 0, "no version text given (version \"...\";)"});
    if (c.set.names.empty()) c.errors.push_back({"", 0, "no command is defined"});
    // Records 0 and 1 stand for "open list" and "no record"; keep them empty in the table.
    if (c.set.arguments.size() < 2) c.set.arguments.resize(2);
    // Errors from reading the sources count too, so run_mpx goes on to the functions when the
    // complete list is empty.
    return c.errors.empty();
}

}  // namespace vr::mpz
