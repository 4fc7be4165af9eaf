/*
 * Builds a definitions set in memory and turns it into either the bytes of a definitions file or
 * the loaded definitions. The add and set functions append records and hand back numbers or
 * offsets that later records refer to, so arguments are added before the command or function that
 * lists them. Condition texts are compiled to expression bytes first and then added.
 * encode_definitions_file and install_definitions both derive the name table, symbol table and
 * condition table from the set, which they leave unchanged; installing also sets up the run-time
 * areas and evaluates the conditions.
 */
#include "framework/command/definition_set.h"

#include <cctype>
#include <cstring>

#include "framework/command/bytecode.h"
#include "framework/command/code_files.h"
#include "framework/command/conditions.h"
#include "framework/command/definitions.h"

namespace vr {

namespace {

void put_le16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// High byte first is used for the dimensions in an array header and for the byte lengths of the
// name table and the argument-name pool; the other 16-bit fields written here go low byte first.
void put_be16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_bytes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& b)
{
    out.insert(out.end(), b.begin(), b.end());
}

// The meaning of *list depends on *count: with one entry it is the entry itself, with more it is
// the position of the first one in the shared argument_index. The single entry 5 gives list 5,
// count 1; the entries 5 and 7 added to an index of 10 give list 10, count 2.
void set_entries(DefinitionSet& set, std::int16_t* list, std::uint8_t* count,
                 const std::vector<std::uint16_t>& entries)
{
    *count = static_cast<std::uint8_t>(entries.size());
    if (entries.size() <= 1) {
        *list = static_cast<std::int16_t>(entries.empty() ? 0 : entries[0]);
        return;
    }
    *list = static_cast<std::int16_t>(set.argument_index.size());
    set.argument_index.insert(set.argument_index.end(), entries.begin(), entries.end());
}

bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

int failed(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return -1;
}

}  // namespace

// The pool is a run of zero-terminated names, and the search steps from one to the next by length
// plus 1. Adding "x" and then "len" gives the offsets 0 and 2; adding "x" again gives 0. Every
// name must keep its terminator, or strlen would run on.
std::uint16_t add_argument_name(DefinitionSet& set, const std::string& name)
{
    // Reuse an equal name already in the pool.
    std::size_t at = 0;
    while (at < set.argument_names.size()) {
        const char* s = set.argument_names.data() + at;
        std::size_t n = std::strlen(s);
        if (name == s) return static_cast<std::uint16_t>(at);
        at += n + 1;
    }
    std::uint16_t offset = static_cast<std::uint16_t>(set.argument_names.size());
    set.argument_names.insert(set.argument_names.end(), name.begin(), name.end());
    set.argument_names.push_back(0);
    return offset;
}

std::uint16_t add_argument(DefinitionSet& set, const std::string& name, ArgumentDescriptor record)
{
    while (set.arguments.size() < 2) set.arguments.push_back(ArgumentDescriptor{});
    // Replaces whatever name offset the caller left in the record.
    record.name = add_argument_name(set, name);
    set.arguments.push_back(record);
    return static_cast<std::uint16_t>(set.arguments.size() - 1);
}

// Setting a row again replaces its record, but the earlier name and the earlier entries in
// argument_index remain in the set. An empty name leaves the row unnamed.
void set_command(DefinitionSet& set, int row, const std::string& name, CommandRecord record,
                 const std::vector<std::uint16_t>& entries)
{
    if (set.commands.size() <= static_cast<std::size_t>(row)) set.commands.resize(row + 1);
    set_entries(set, &record.argument_list, &record.argument_count, entries);
    set.commands[row] = record;
    if (!name.empty()) add_name(set, name, static_cast<std::uint16_t>(row));
}

void set_command(DefinitionSet& set, int row, const std::string& name, CommandRecord record,
                 std::initializer_list<std::uint16_t> entries)
{
    // The explicit vector selects the other overload; passing the list on as it is would call this
    // function again.
    set_command(set, row, name, record, std::vector<std::uint16_t>(entries));
}

void add_name(DefinitionSet& set, const std::string& name, std::uint16_t value)
{
    set.names.emplace_back(name, value);
}

// The function's number is its position in the table, so functions must not be reordered or
// removed once named: the name stores kFunctionValue plus that number.
int add_function(DefinitionSet& set, const std::string& name, FunctionRecord record,
                 const std::vector<std::uint16_t>& entries)
{
    set_entries(set, &record.argument_list, &record.argument_count, entries);
    int n = static_cast<int>(set.functions.size());
    set.functions.push_back(record);
    add_name(set, name, static_cast<std::uint16_t>(kFunctionValue + n));
    return n;
}

// Constants are compared by their bytes, not with ==, so 0.0 and -0.0 stay separate while a NaN
// can be shared with one of the same bits.
std::uint16_t constant_reference(DefinitionSet& set, double value)
{
    for (std::size_t i = 0; i < set.constants.size(); ++i)
        if (std::memcmp(&set.constants[i], &value, sizeof value) == 0)
            return static_cast<std::uint16_t>(kRefConstant | i);
    set.constants.push_back(value);
    return static_cast<std::uint16_t>(kRefConstant | (set.constants.size() - 1));
}

// The number returned is also the variable's position in global_offsets, so the two must grow
// together. With 9 bytes of data present, a scalar is padded to start at 16, while an array starts
// its header at 12 and its elements at 16.
int add_global(DefinitionSet& set, const std::string& name, int type, int dim1, int dim2)
{
    // Scalars start on 8 bytes; an array's elements do, after its 4-byte header, so that the
    // commands can use a real array in place.
    std::size_t start_mod = dim1 > 0 ? 8 - static_cast<std::size_t>(kArrayHeaderSize) : 0;
    while (set.global_data.size() % 8 != start_mod) set.global_data.push_back(0);
    // Taken after the padding, so for an array it points at the header and not at the first
    // element.
    std::uint32_t offset = static_cast<std::uint32_t>(set.global_data.size());
    std::size_t element = type == kTypeReal ? 8 : type == kTypeInt ? 4 : 1;
    SymbolValue value;
    value.index = static_cast<std::uint16_t>(set.global_count);
    value.flags = static_cast<std::uint8_t>((type & kSymTypeMask) | kSymGlobal);
    if (dim1 > 0) {
        value.flags |= kSymIndexed;
        value.dimension = dim2 > 0 ? kDimTwo : kDimOne;
        put_be16(set.global_data, static_cast<unsigned>(dim1));
        put_be16(set.global_data, static_cast<unsigned>(dim2 > 0 ? dim2 : 0));
        // A real array of 3 by 4 takes 12 * 8 = 96 bytes after its header; a single dimension
        // counts as one row.
        std::size_t count = static_cast<std::size_t>(dim1) * (dim2 > 0 ? dim2 : 1);
        set.global_data.resize(set.global_data.size() + count * element, 0);
    } else {
        set.global_data.resize(set.global_data.size() + element, 0);
    }
    set.global_offsets.push_back(offset);
    set.globals.push_back({name, value});
    return set.global_count++;
}

// Takes no number from global_count and no room in global_data: the index is the caller's number.
// On a built-in symbol, kSymGlobal is set to mark it read-only.
void add_builtin_variable(DefinitionSet& set, const std::string& name, int number, int type,
                          bool read_only, int dimension_code)
{
    SymbolValue value;
    value.index = static_cast<std::uint16_t>(number);
    value.flags = static_cast<std::uint8_t>((type & kSymTypeMask) | kSymBuiltin | (read_only ? kSymGlobal : 0) |
                                            (dimension_code ? kSymIndexed : 0));
    value.dimension = static_cast<std::uint8_t>(dimension_code);
    set.globals.push_back({name, value});
}

// The number is the position in the list, which encode_condition_table keeps as the order of its
// offsets.
int add_condition(DefinitionSet& set, int message_code, std::vector<std::uint8_t> expression)
{
    set.conditions.push_back({message_code, std::move(expression)});
    return static_cast<int>(set.conditions.size() - 1);
}

namespace {

// Recursive descent over "or" of "and" of factors, emitting the byte form.
struct ConditionParser {
    const std::string& s;
    std::size_t at = 0;
    std::vector<std::uint8_t>* out;
    std::string error;
    int depth = 0;

    void blanks() { while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at; }
    // Takes at most one "!", as the evaluator does, so "!!b1" is refused while "!(!b1)" is
    // accepted.
    bool factor()
    {
        blanks();
        if (at < s.size() && s[at] == '!') {
            ++at;
            out->push_back(kConditionNot);
            blanks();
        }
        if (at < s.size() && s[at] == '(') {
            // Lower than the evaluator's own limit of 64, so a text that compiles cannot be
            // rejected for its depth when it is evaluated.
            if (++depth > 32) return set_error("groups nested too deeply");
            ++at;
            out->push_back(kConditionGroup);
            if (!expression()) return false;
            blanks();
            if (at >= s.size() || s[at] != ')') return set_error("missing \")\"");
            ++at;
            out->push_back(kConditionGroupEnd);
            --depth;
            return true;
        }
        if (at < s.size() && (s[at] == 'b' || s[at] == 'B')) {
            ++at;
            std::size_t start = at;
            int bit = 0;
            // Stopping after four digits keeps the number at 9999 or less, so it cannot overflow
            // before the range test. A fifth digit is left unread and fails as an unexpected
            // character.
            while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && at - start < 4)
                bit = bit * 10 + (s[at++] - '0');
            if (at == start) return set_error("a state bit is written bN");
            if (bit >= kStateBitCount) return set_error("state bit " + std::to_string(bit) + " out of range 0 to 111");
            // Stored one higher because 0 is the terminator: b0 becomes 1 and b111 becomes 112,
            // which is still below the operator bytes.
            out->push_back(static_cast<std::uint8_t>(bit + 1));
            return true;
        }
        return set_error("expected a state bit bN, \"!\" or \"(\"");
    }
    bool conjunction()
    {
        if (!factor()) return false;
        for (;;) {
            blanks();
            if (at >= s.size() || s[at] != '&') return true;
            ++at;
            out->push_back(kConditionAnd);
            if (!factor()) return false;
        }
    }
    // Operators are emitted between their operands, in the order of the text; the evaluator works
    // out the precedence again from the bytes.
    bool expression()
    {
        if (!conjunction()) return false;
        for (;;) {
            blanks();
            if (at >= s.size() || s[at] != '|') return true;
            ++at;
            out->push_back(kConditionOr);
            if (!conjunction()) return false;
        }
    }
    bool set_error(const std::string& e)
    {
        if (error.empty()) error = e;
        return false;
    }
};

}  // namespace

// "b0|b1&b2" compiles to 1 'z' 2 'y' 3 0. After a failure *out holds the bytes emitted up to the
// error and no terminator, so it must not be used.
bool compile_condition_text(const std::string& text, std::vector<std::uint8_t>* out, std::string* error)
{
    out->clear();
    ConditionParser p{text, 0, out, {}, 0};
    if (!p.expression()) return fail(error, p.error);
    p.blanks();
    // The grammar stops at the first character it cannot continue with, so "b1 b2" gets here with
    // the second "b" left over.
    if (p.at != text.size()) return fail(error, "unexpected \"" + text.substr(p.at, 1) + "\" in condition");
    out->push_back(kConditionEnd);
    return true;
}

// The split is by 64, and the second byte carries an offset of 64. Code 63 gives v = 64 and the
// bytes (1, 64), which read back as 64 + 64 - 65 = 63.
std::pair<std::uint8_t, std::uint8_t> condition_message_bytes(int message_code)
{
    int v = message_code + 1;  // b2 kept in 64..127, so that code 0 is the pair (0, 'A')
    return {static_cast<std::uint8_t>(v / 64), static_cast<std::uint8_t>(64 + v % 64)};
}

// Offsets count from the start of the table. With two conditions the first entry is at 4; if its
// expression has 2 bytes, the second is at 4 + 3 + 2 = 9. The result byte starts at 0, so no
// condition holds until evaluate_conditions has run.
std::vector<std::uint8_t> encode_condition_table(const std::vector<ConditionSource>& conditions)
{
    std::vector<std::uint8_t> table(2 * conditions.size());
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        std::size_t off = table.size();
        table[2 * i] = static_cast<std::uint8_t>(off);
        table[2 * i + 1] = static_cast<std::uint8_t>(off >> 8);
        auto [b1, b2] = condition_message_bytes(conditions[i].message_code);
        table.push_back(0);
        table.push_back(b1);
        table.push_back(b2);
        put_bytes(table, conditions[i].expression);
    }
    return table;
}

// Every check and every derived table comes before the first byte of output, so a failure never
// yields part of a file. The order of the blocks is the format itself: blocks carry no tags, and a
// reader can find its place only by the counts and lengths before them.
std::vector<std::uint8_t> encode_definitions_file(const DefinitionSet& set, std::string* error)
{
    auto bad = [&](const std::string& e) {
        if (error) *error = e;
        return std::vector<std::uint8_t>{};
    };
    if (set.version.size() > kMaxVersionText) return bad("version text longer than 31 characters");
    if (set.code_area_size <= static_cast<std::uint32_t>(kCommandLineArea))
        return bad("the code area must be larger than 0x8000 bytes");
    // The offsets are written without a count of their own, so a reader has only global_count to
    // go by; a mismatch would shift everything after them.
    if (set.global_offsets.size() != static_cast<std::size_t>(set.global_count))
        return bad("global offsets do not match the global count");
    // Argument lists store their position in argument_index as a signed 16-bit number, so 32767 is
    // the highest that stays positive.
    auto over16 = [](std::size_t n) { return n > 0x7fff; };
    if (over16(set.commands.size()) || over16(set.arguments.size()) || over16(set.constants.size()) ||
        over16(set.argument_index.size()) || over16(set.functions.size()) || over16(set.conditions.size()))
        return bad("a record table holds more than 32767 records");
    if (set.argument_names.size() > 0xffff) return bad("argument names larger than 65535 bytes");
    for (const auto& c : set.conditions)
        if (c.message_code < 0 || c.message_code > 4000) return bad("condition message out of range");
    std::string e;
    std::vector<std::uint8_t> names = make_name_table(set.names, &e);
    // An empty table is the sign of failure, and it may come without a message.
    if (names.empty()) return bad(e.empty() ? "no names" : e);
    SymbolTable symbols;
    if (!make_symbol_table(set.globals, &symbols, &e)) return bad(e);
    std::vector<std::uint8_t> conditions = encode_condition_table(set.conditions);
    if (conditions.size() > 0xffff) return bad("condition table larger than 65535 bytes");

    std::vector<std::uint8_t> out(kDefinitionsTag, kDefinitionsTag + 8);
    out.push_back(static_cast<std::uint8_t>(set.version.size()));
    out.insert(out.end(), set.version.begin(), set.version.end());
    put_be16(out, static_cast<unsigned>(names.size()));
    put_bytes(out, names);
    put_le16(out, static_cast<unsigned>(set.commands.size()));
    for (const CommandRecord& c : set.commands) {
        put_le16(out, c.needs_flags);
        // Signed fields are written as their 16-bit pattern, so -1 becomes the bytes FF FF.
        put_le16(out, static_cast<std::uint16_t>(c.argument_list));
        put_le16(out, static_cast<std::uint16_t>(c.handler));
        put_le16(out, static_cast<std::uint16_t>(c.alternate_handler));
        out.push_back(c.result);
        out.push_back(c.condition);
        out.push_back(c.context_letter);
        out.push_back(c.argument_count);
    }
    put_le16(out, static_cast<unsigned>(set.arguments.size()));
    for (const ArgumentDescriptor& a : set.arguments) {
        // The seven 16-bit fields and the four bytes after them make 18 bytes a descriptor; the
        // order in this list is the order in the file.
        for (std::uint16_t v : {a.prompt, a.default_value, a.list, a.flag_list, a.minimum, a.maximum, a.name})
            put_le16(out, v);
        out.push_back(a.value_type);
        out.push_back(a.prompt_mode);
        out.push_back(a.condition);
        out.push_back(a.flags);
    }
    put_le16(out, static_cast<unsigned>(set.constants.size()));
    for (double d : set.constants) {
        // Going through an integer fixes the byte order whatever the machine uses: 1.0 is written
        // as six zero bytes, then F0 3F.
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        put_le32(out, static_cast<std::uint32_t>(bits));
        put_le32(out, static_cast<std::uint32_t>(bits >> 32));
    }
    put_le16(out, static_cast<unsigned>(set.argument_index.size()));
    for (std::uint16_t v : set.argument_index) put_le16(out, v);
    put_be16(out, static_cast<unsigned>(set.argument_names.size()));
    out.insert(out.end(), set.argument_names.begin(), set.argument_names.end());
    put_le16(out, static_cast<unsigned>(symbols.names.size()));
    put_bytes(out, symbols.names);
    put_le16(out, static_cast<unsigned>(symbols.values.size()));
    put_bytes(out, symbols.values);
    put_le16(out, static_cast<unsigned>(set.functions.size()));
    for (const FunctionRecord& f : set.functions) {
        put_le32(out, static_cast<std::uint32_t>(f.code_offset));
        put_le32(out, static_cast<std::uint32_t>(-1));  // nothing is loaded in a file
        put_le16(out, static_cast<std::uint16_t>(f.code_length));
        put_le16(out, static_cast<std::uint16_t>(f.argument_list));
        out.push_back(f.result);
        out.push_back(f.condition);
        out.push_back(f.argument_count);
        out.push_back(f.private_flag);
    }
    put_le16(out, static_cast<unsigned>(set.local_symbols_flag));
    put_le16(out, static_cast<unsigned>(set.global_count));
    put_le32(out, set.code_area_size);
    put_le32(out, set.data_area_size);
    // Without globals the whole block is left out, its length included; a reader has to tell that
    // from the count above.
    if (set.global_count > 0) {
        put_le32(out, static_cast<std::uint32_t>(set.global_data.size()));
        put_bytes(out, set.global_data);
        for (std::uint32_t off : set.global_offsets) put_le32(out, off);
    }
    put_le16(out, static_cast<unsigned>(set.conditions.size()));
    // As with the globals, a count of 0 ends the file here, with no table length after it.
    if (!set.conditions.empty()) {
        put_le16(out, static_cast<unsigned>(conditions.size()));
        put_bytes(out, conditions);
    }
    return out;
}

void clear_definitions() { definitions = Definitions{}; }

// Everything is built in a local object and moved into the global one at the end, so an error
// return leaves the previous definitions loaded.
int install_definitions(const DefinitionSet& set, std::string* error)
{
    std::string e;
    Definitions d;
    d.names = make_name_table(set.names, &e);
    if (d.names.empty()) return failed(error, e.empty() ? "no names" : e);
    if (!make_symbol_table(set.globals, &d.globals, &e)) return failed(error, e);
    d.commands = set.commands;
    d.arguments = set.arguments;
    d.constants = set.constants;
    d.argument_index = set.argument_index;
    d.argument_names = set.argument_names;
    d.functions = set.functions;
    // No function has its code in the code area yet, whatever the records in the set say.
    for (FunctionRecord& f : d.functions) f.area_offset = -1;
    d.local_symbols_flag = set.local_symbols_flag;
    d.global_count = set.global_count;
    d.global_data = set.global_data;
    for (std::uint32_t off : set.global_offsets) {
        if (off >= d.global_data.size()) return failed(error, "global offset outside the global data");
        // These point into d.global_data, which must not grow afterwards. The move below has to
        // hand over that same buffer; a copy would leave the pointers aimed at the old one.
        d.global_pointers.push_back(d.global_data.data() + off);
    }
    if (set.code_area_size <= static_cast<std::uint32_t>(kCommandLineArea))
        return failed(error, "the code area must be larger than 0x8000 bytes");
    pf::assign_zeroed(d.code_area, set.code_area_size);
    pf::assign_zeroed(d.data_area, set.data_area_size);
    // Starts with every slot null, one for each byte of the data area but no more than
    // kMaxFrameSlots.
    d.frame_slots.assign(std::min<std::size_t>(set.data_area_size, kMaxFrameSlots), nullptr);
    d.conditions = encode_condition_table(set.conditions);
    d.condition_count = static_cast<int>(set.conditions.size());
    d.loaded = true;
    definitions = std::move(d);
    reset_code_area();
    // Works on the global definitions, so it has to follow the move; it replaces the zero result
    // bytes with values for the current state bits.
    evaluate_conditions();
    definitions.help_command_row = -1;
    return 0;
}

}  // namespace vr
