/*
 * Carries out the directives of a source and evaluates its constant expressions. read_directive
 * works on single characters taken from the lexer and pushed back to it, and keeps definitions in
 * symbol table 0; conditionals act through the lexer's skip depth, which is raised and lowered
 * here. The expression parser works on whole tokens instead and does not touch the tables. Symbol
 * functions return small negative codes of their own, which define_symbol turns into message
 * numbers. The tables are global and last until they are cleared or reset.
 */
#include "tools/mps/preprocessor.h"

#include <cctype>
#include <cstdint>
#include <map>

#include "tools/mps/lexer.h"
#include "tools/mps/own_messages.h"

namespace vr {

namespace {

constexpr int kMaxEntryBytes = 32767;
constexpr int kMaxDirectiveText = 382;

struct SymbolTable {
    bool created = false;
    int granularity = 4;
    int capacity = 2048;
    std::map<std::string, std::string> entries;  // name -> data (the value and its terminator)
};
SymbolTable tables[kSymbolTables];

// A table used before it was created gets the default size.
SymbolTable* table_for_use(int table)
{
    if (table < 0 || table >= kSymbolTables)
        return nullptr;
    SymbolTable& t = tables[table];
    if (!t.created) {
        t.created = true;
        t.granularity = 4;
        t.capacity = 2048;
    }
    return &t;
}

// Never 0, which directive_code returns for a word that is no directive.
enum : int {
    kDirDefine = 991,
    kDirUndef = 992,
    kDirInclude = 993,
    kDirIfdef = 994,
    kDirIfndef = 995,
    kDirEndif = 996,
};

int directive_code(const std::string& word)
{
    static const std::pair<const char*, int> names[] = {
        {"define", kDirDefine}, {"undef", kDirUndef}, {"include", kDirInclude},
        {"ifdef", kDirIfdef},   {"ifndef", kDirIfndef}, {"endif", kDirEndif}};
    for (const auto& [name, code] : names)
        if (word == name)
            return code;
    return 0;
}

bool is_ident_start(int c) { return std::isalpha(c) || c == '_'; }
bool is_ident_char(int c) { return std::isalnum(c) || c == '_'; }

int skip_blanks()
{
    int c;
    while ((c = next_source_char()) == ' ' || c == '\t' || c == '\r') {
    }
    return c;
}

// Drops the rest of the directive line; true when it held something other than blanks.
// The newline stays, so that a report about the directive names its line.
bool drop_rest_of_line()
{
    bool something = false;
    int c;
    while ((c = next_source_char()) >= 0 && c != '\n')
        if (c != ' ' && c != '\t' && c != '\r')
            something = true;
    if (c == '\n')
        unread_char(c);
    return something;
}

// Takes the word whose first character c was already read. Characters past kIdentifierLength are
// consumed but not stored, so two long names that differ only after that length are the same name.
// The character that ended the word goes back to the source.
std::string read_word(int c)
{
    std::string word;
    while (c >= 0 && is_ident_char(c)) {
        if (word.size() < static_cast<std::size_t>(kIdentifierLength))
            word += static_cast<char>(std::tolower(c));
        c = next_source_char();
    }
    if (c >= 0)
        unread_char(c);
    return word;
}

// The value of a definition: the rest of the line up to a newline, a "#" or a comment, without
// trailing blanks. A quoted part is read as a string literal and marked at its end with the byte
// 127, so that, read again after substitution, the string ends there.
int read_rest_of_line(std::string& value)
{
    value.clear();
    int c = skip_blanks();
    for (;; c = next_source_char()) {
        if (c < 0)
            break;
        if (c == '\n') {
            unread_char(c);
            break;
        }
        if (c == '#') {
            unread_char(c);
            break;
        }
        // One character of lookahead tells a comment from a plain slash, which stays in the value.
        // For a comment the second character is pushed back before the first, so that they are
        // read again in order.
        if (c == '/') {
            int d = next_source_char();
            if (d == '/' || d == '*') {
                unread_char(d);
                unread_char(c);
                break;
            }
            if (d >= 0)
                unread_char(d);
        }
        if (c == '"') {
            int r = read_string_literal();
            if (r < 0)
                return r;
            // The closing quote is not kept: a literal "ab" is stored as a quote, ab and the byte
            // 127. Anything after the literal on that line is dropped.
            value += '"';
            value += token_text();
            value += '\x7f';
            drop_rest_of_line();
            break;
        }
        value += static_cast<char>(c);
        if (value.size() > static_cast<std::size_t>(kMaxDirectiveText)) {
            drop_rest_of_line();
            return kMpsTokenTooLong;
        }
    }
    // Blanks inside the value stay, those at its end go: "12 + 3" followed by blanks and a comment
    // is stored as "12 + 3". Removing the carriage return makes lines ending in CR LF give the
    // same value.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.pop_back();
    if (value.size() > static_cast<std::size_t>(kMaxDirectiveText))
        return kMpsTokenTooLong;
    return 0;
}

int read_include_name(std::string& name)
{
    int c = skip_blanks();
    if (c == '"') {
        int r = read_string_literal();
        if (r < 0)
            return r;
        name = token_text();
    } else {
        name.clear();
        while (c >= 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            if (c == '/') {
                int d = next_source_char();
                if (d == '/' || d == '*') {
                    unread_char(d);
                    break;
                }
                if (d >= 0)
                    unread_char(d);
            }
            name += static_cast<char>(c);
            if (name.size() > static_cast<std::size_t>(kMaxDirectiveText)) {
                drop_rest_of_line();
                return kMpsTokenTooLong;
            }
            c = next_source_char();
        }
        if (c == '\n' || c == '/')
            unread_char(c);
    }
    drop_rest_of_line();
    return name.empty() ? kMpsEmptyInclude : 0;
}

int directive_body()
{
    int c = skip_blanks();
    if (c < 0 || c == '\n')
        return kTokNothing;  // an empty directive (its newline is only a blank)
    if (!is_ident_start(c)) {
        unread_char(c);
        set_token_text("#");
        return kMpsBadCharacter;
    }
    std::string word = read_word(c);
    int code = directive_code(word);
    // The letters go back last first, so that they come out again in their order.
    if (code == 0) {
        // Read again as ordinary text.
        for (std::size_t i = word.size(); i-- > 0;)
            unread_char(static_cast<unsigned char>(word[i]));
        set_token_text("#");
        return kMpsBadCharacter;
    }
    // Directives are still parsed while text is being skipped, since nested conditionals must be
    // counted and each line used up. The flag only holds back their effects: opening a source,
    // defining and deleting.
    const bool skipping = skip_depth() > 0;
    if (code == kDirEndif) {
        if (skip_depth() > 0)
            set_skip_depth(skip_depth() - 1);
        drop_rest_of_line();
        return kTokNothing;
    }
    if (code == kDirInclude) {
        std::string name;
        int r = read_include_name(name);
        if (r < 0 || skipping)
            return r < 0 ? r : kTokNothing;
        // A report about a source that cannot be opened takes its name from the token text. The
        // rest of the line has been dropped by now, before the new source is opened.
        set_token_text(name);
        r = open_source(name, 1);
        return r < 0 ? r : kTokNothing;
    }
    c = skip_blanks();
    if (c < 0 || !is_ident_start(c)) {
        bool rest = false;
        if (c >= 0 && c != '\n') {
            unread_char(c);
            rest = drop_rest_of_line();
        }
        // Text that cannot start a name is a bad name; a line or input that ends here has none.
        return rest ? kMpsBadName : kMpsMissingName;
    }
    std::string name = read_word(c);
    set_token_text(name);
    // The words of the directives themselves cannot be used as symbol names.
    if (directive_code(name) != 0) {
        drop_rest_of_line();
        return kMpsBadName;
    }
    switch (code) {
    case kDirDefine: {
        std::string value;
        int r = read_rest_of_line(value);
        if (r < 0)
            return r;
        if (skipping)
            return kTokNothing;
        // Reading a quoted value replaces the token text with the string, so the name is put back
        // for a report about the definition.
        set_token_text(name);
        r = define_symbol(name, value);
        return r < 0 ? r : kTokNothing;
    }
    case kDirUndef:
        drop_rest_of_line();
        // The result is ignored: deleting a name that is not defined is no error.
        if (!skipping)
            symbol_delete(name, 0);
        return kTokNothing;
    default: {  // ifdef, ifndef
        drop_rest_of_line();
        bool defined = symbol_lookup_value(name, 0) != nullptr;
        // While skipping, each further conditional adds a level whatever its name, so that its own
        // endif is matched. From depth 0 with X undefined, ifdef X gives 1, a nested ifdef 2, and
        // two endif lines lead back to 0. A condition that holds adds no level, which is why endif
        // at depth 0 is accepted without a report.
        if (skipping || (code == kDirIfdef && !defined) || (code == kDirIfndef && defined))
            set_skip_depth(skip_depth() + 1);
        return kTokNothing;
    }
    }
}

bool ends_expression(int token)
{
    return token == kTokComma || token == kTokColon || token == kTokCloseParen;
}

int precedence(long op) { return op == kOpMultiply ? 2 : 1; }

}  // namespace

// Sets the sizes of a table as long as it is empty; one that holds entries is refused with -16,
// even if it only got the default sizes from its first insertion.
int symbol_table_create(int table, int granularity, int capacity)
{
    if (table < 0 || table >= kSymbolTables)
        return -17;
    if (granularity < 1 || granularity > 8 || capacity < 1 || capacity > 16383)
        return -18;
    SymbolTable& t = tables[table];
    if (!t.entries.empty())
        return -16;
    t.created = true;
    t.granularity = granularity;
    t.capacity = capacity;
    return 0;
}

int symbol_insert(const std::string& name, const std::string& data, int table)
{
    SymbolTable* t = table_for_use(table);
    if (!t)
        return -17;
    std::size_t g = static_cast<std::size_t>(t->granularity);
    // The size counted for an entry is the name plus 9 bytes, rounded up to the granularity, plus
    // the data. With granularity 4, a name of 5 and data of 3 bytes count as 16 + 3 = 19.
    std::size_t bytes = (name.size() + 9 + g - 1) / g * g + data.size();
    if (bytes > static_cast<std::size_t>(kMaxEntryBytes) ||
        t->entries.size() >= static_cast<std::size_t>(t->capacity))
        return -15;
    if (!t->entries.emplace(name, data).second)
        return -16;
    return 0;
}

int symbol_delete(const std::string& name, int table)
{
    SymbolTable* t = table_for_use(table);
    if (!t)
        return -17;
    return t->entries.erase(name) ? 0 : -23;
}

// Does not set up an unused table, unlike insertion and deletion. The pointer refers to the stored
// data, including the terminator added by define_symbol, and is valid until that entry is deleted
// or its table cleared or reset.
const std::string* symbol_lookup_value(const std::string& name, int table)
{
    if (table < 0 || table >= kSymbolTables)
        return nullptr;
    auto it = tables[table].entries.find(name);
    return it == tables[table].entries.end() ? nullptr : &it->second;
}

int symbol_table_clear(int table)
{
    // Only the entries go; the table keeps its granularity and capacity.
    if (table >= 0 && table < kSymbolTables)
        tables[table].entries.clear();
    return 0;
}

int define_symbol(const std::string& name, const std::string& value)
{
    // The value as the lexer would read it back: with folding, "A" is the name "a".
    std::string read_back = value;
    if (identifier_folding())
        for (char& c : read_back)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A name defined as itself would be replaced by itself without end, so it is not stored.
    if (name == read_back)
        return kTokNothing;
    std::string data = value;
    data += '\0';
    int r = symbol_insert(name, data, 0);
    if (r == -15)
        return kMpsTooManySymbols;
    if (r == -16)
        return kMpsSymbolTwice;
    return r;
}

// The body returns from many places; this wrapper makes sure the directive mark is taken off after
// each of them.
int read_directive()
{
    set_directive_line(true);
    int r = directive_body();
    set_directive_line(false);
    return r;
}

// Climbs by precedence: level is that of the operator to the left, 0 at the start and in
// parentheses. In 2+3*4 the call for the right side of + has level 1, takes the stronger * itself
// and returns 12, giving 14. A comma, colon or closing parenthesis ends the expression and stays
// current, so the caller must check which one it got. After -1 the tokens read so far are gone.
int parse_constant_expression(int& token, long& value, long& result, int level)
{
    bool negate = false;
    if (token == kTokOperator) {
        if (value == kOpMultiply)
            return -1;
        // A sign binds to the one operand after it and may also follow an operator, as in 2*-3.
        negate = value == kOpMinus;
        token = next_token_or_report(value);
    }
    std::uint32_t v;
    if (token == kTokInteger && value >= 0) {
        v = static_cast<std::uint32_t>(value);
    } else if (token == kTokOpenParen) {
        token = next_token_or_report(value);
        long inner;
        if (parse_constant_expression(token, value, inner, 0) != 0 || token != kTokCloseParen)
            return -1;
        v = static_cast<std::uint32_t>(inner);
    } else {
        return -1;
    }
    if (negate)
        v = 0u - v;
    token = next_token_or_report(value);
    for (;;) {
        if (ends_expression(token))
            break;
        if (token != kTokOperator)
            return -1;
        int p = precedence(value);
        // Stopping at equal precedence groups from the left: 10-4-3 is 6-3 = 3, not 10-1.
        if (level >= p)
            break;
        long op = value;
        token = next_token_or_report(value);
        long right;
        if (parse_constant_expression(token, value, right, p) != 0)
            return -1;
        std::uint32_t r = static_cast<std::uint32_t>(right);
        v = op == kOpMultiply ? v * r : op == kOpPlus ? v + r : v - r;
    }
    // 32-bit arithmetic that wraps, as the numbers of the sources do.
    result = static_cast<std::int32_t>(v);
    return 0;
}

void reset_preprocessor()
{
    for (SymbolTable& t : tables)
        t = SymbolTable{};
}

}  // namespace vr
