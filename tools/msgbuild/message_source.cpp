/*
 * Reads message sources line by line into SourceMessage records, then places those records in a
 * MessageTable by number. Parsing checks the form of each line by itself; building checks what
 * needs the whole set, such as duplicates and the required entry 0, and compares each text's
 * conversions with its declared value types. Both steps append to the caller's error list and go
 * on, so a table may be filled although errors were found. The caller must look at the errors
 * before using it.
 */
#include "tools/msgbuild/message_source.h"

#include <cstdlib>
#include <cstring>

namespace vr {

namespace {

std::string where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

// '\r' counts as a blank because lines are split at '\n' alone, which leaves it at the end of CRLF
// lines.
void skip_blanks(const std::string& s, std::size_t& i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r'))
        ++i;
}

// Takes an optional sign and one to six digits, so the value always fits a long. On failure i may
// already have moved past them; the callers then give up the line.
bool read_integer(const std::string& s, std::size_t& i, long& value)
{
    std::size_t start = i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i == digits || i - digits > 6)
        return false;
    value = std::strtol(s.substr(start, i - start).c_str(), nullptr, 10);
    return true;
}

// The text between double quotes: \" and \\ stand for themselves, \n and \t for a new line and a
// tab; any other backslash stays in the text (the output layer reads "\5" as five blanks).
bool read_text(const std::string& s, std::size_t& i, std::string& text)
{
    if (i >= s.size() || s[i] != '"')
        return false;
    ++i;
    text.clear();
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c == '\\' && i < s.size()) {
            char d = s[i];
            if (d == '"' || d == '\\') { text += d; ++i; continue; }
            if (d == 'n') { text += '\n'; ++i; continue; }
            if (d == 't') { text += '\t'; ++i; continue; }
        }
        // Only the backslash is added here; the character after it is read by the next round, so
        // "\5" stays as two characters.
        text += c;
    }
    // The line ran out before a closing quote; a text cannot continue on the next line.
    if (i >= s.size())
        return false;
    ++i;
    return true;
}

// Blanks separate words just as commas do, and empty words are skipped: "int, real", "int real"
// and "int,,real" all give Int, Real. The order is kept, because it is compared with the order of
// the conversions.
bool parse_values(const std::string& list, std::vector<FormatType>& values)
{
    values.clear();
    std::size_t i = 0;
    while (i < list.size()) {
        skip_blanks(list, i);
        std::size_t start = i;
        while (i < list.size() && list[i] != ',' && list[i] != ' ' && list[i] != '\t' && list[i] != '\r')
            ++i;
        std::string word = list.substr(start, i - start);
        skip_blanks(list, i);
        if (i < list.size() && list[i] == ',')
            ++i;
        if (word.empty())
            continue;
        bool known = false;
        for (FormatType t : {FormatType::Int, FormatType::Real, FormatType::Text, FormatType::Char})
            if (word == format_type_name(t)) {
                values.push_back(t);
                known = true;
            }
        if (!known)
            return false;
    }
    // An empty list is an error, so a text without values must leave out the "values:" comment.
    return !values.empty();
}

std::string type_list(const std::vector<FormatType>& types)
{
    if (types.empty())
        return "none";
    std::string s;
    for (FormatType t : types)
        s += (s.empty() ? "" : ", ") + std::string(format_type_name(t));
    return s;
}

}  // namespace

void parse_message_source(const std::string& source, const std::string& file_name,
                          std::vector<SourceMessage>& messages, std::vector<std::string>& errors)
{
    std::size_t pos = 0;
    int line_number = 0;
    while (pos < source.size()) {
        // The last line may lack its line break; pos then lands beyond the end and the loop stops.
        std::size_t end = source.find('\n', pos);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so error messages match the line in
        // the file.
        ++line_number;
        std::size_t i = 0;
        skip_blanks(line, i);
        if (i == line.size() || line.compare(i, 2, "//") == 0)
            continue;
        SourceMessage m;
        m.file = file_name;
        m.line = line_number;
        long number, kind;
        if (!read_integer(line, i, number)) {
            // Each failure drops only this line and goes on with the next, so one run reports the
            // problems of the whole source.
            errors.push_back(where(file_name, line_number) + "a message starts with its number");
            continue;
        }
        skip_blanks(line, i);
        if (!read_integer(line, i, kind) || kind < 0 || kind > 63) {
            errors.push_back(where(file_name, line_number) + "the kind must be a number from 0 to 63");
            continue;
        }
        skip_blanks(line, i);
        if (!read_text(line, i, m.text)) {
            errors.push_back(where(file_name, line_number) + "the text must be in double quotes on the message's line");
            continue;
        }
        skip_blanks(line, i);
        if (i < line.size()) {
            if (line.compare(i, 2, "//") != 0) {
                errors.push_back(where(file_name, line_number) + "only a comment may follow the text");
                continue;
            }
            std::string comment = line.substr(i + 2);
            std::size_t c = 0;
            skip_blanks(comment, c);
            // Any other comment is accepted and ignored, which leaves values empty; the message
            // then claims to take no values, and build_message_table holds it to that.
            if (comment.compare(c, 7, "values:") == 0 && !parse_values(comment.substr(c + 7), m.values)) {
                errors.push_back(where(file_name, line_number) +
                                 "values: lists int, real, text or char, separated by commas");
                continue;
            }
        }
        // The table stores the length in one byte. The limit applies to the decoded text, where \n
        // counts as one byte.
        if (m.text.size() > 255) {
            errors.push_back(where(file_name, line_number) + "a text holds at most 255 bytes");
            continue;
        }
        m.number = static_cast<int>(number);
        m.kind = static_cast<int>(kind);
        messages.push_back(std::move(m));
    }
}

void build_message_table(const std::vector<SourceMessage>& messages, int base, MessageTable& table,
                         std::vector<std::string>& errors)
{
    table = MessageTable{};
    // Holds pointers into messages, so that vector must stay unchanged while this runs.
    std::vector<const SourceMessage*> by_entry(kMessageIndexSize, nullptr);
    for (const SourceMessage& m : messages) {
        // With base 100, message 5 becomes entry 105 and message -100 becomes entry 0.
        long entry = static_cast<long>(m.number) + base;
        std::string at = where(m.file, m.line);
        if (entry < 0 || entry >= kMessageIndexSize) {
            errors.push_back(at + "message " + std::to_string(m.number) + " is outside this file");
            continue;
        }
        // The first definition keeps the entry; the error for a later one names where the first
        // stands.
        if (const SourceMessage* first = by_entry[static_cast<std::size_t>(entry)]) {
            errors.push_back(at + "message " + std::to_string(m.number) + " is also given at " +
                             first->file + ":" + std::to_string(first->line));
            continue;
        }
        std::vector<FormatType> wanted;
        if (!format_value_types(m.text.c_str(), wanted))
            errors.push_back(at + "the text holds a conversion that cannot be used safely (%n, %p, "
                                  "an unknown letter or a huge width)");
        else if (wanted != m.values)
            errors.push_back(at + "the text takes " + type_list(wanted) +
                             " but its values comment says " + type_list(m.values));
        // Recorded even when the value check failed, so a bad text does not also cause an error
        // about a missing entry 0.
        by_entry[static_cast<std::size_t>(entry)] = &m;
    }
    if (!by_entry[0]) {
        errors.push_back("message " + std::to_string(-base) +
                         " (entry 0, the text of unknown numbers) is missing");
        return;
    }
    // Entry 0's text goes first; entries without a message point at it.
    int highest = 0;
    // Runs in entry order, not source order, so entry 0 has offset 0 and the pool is laid out the
    // same however the sources are arranged.
    for (int e = 0; e < kMessageIndexSize; ++e) {
        const SourceMessage* m = by_entry[static_cast<std::size_t>(e)];
        MessageEntry& out = table.index[static_cast<std::size_t>(e)];
        if (!m)
            continue;
        // The offset is the pool size before the text is added: after texts of 10 and 4 bytes the
        // next one starts at 14.
        out.offset = static_cast<std::uint32_t>(table.pool.size());
        out.length = static_cast<std::uint8_t>(m->text.size());
        out.kind = static_cast<std::uint8_t>(m->kind);
        table.pool += m->text;
        highest = e;
    }
    // Gaps share entry 0's offset, length and kind without adding to the pool. Entries above the
    // highest message are not filled and keep their initial state.
    for (int e = 1; e <= highest; ++e)
        if (!by_entry[static_cast<std::size_t>(e)])
            table.index[static_cast<std::size_t>(e)] = table.index[0];
    table.highest = highest;
    if (highest == 0)
        errors.push_back("the sources hold no message besides entry 0");
}

}  // namespace vr
