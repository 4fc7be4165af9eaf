// Loading the stock lens catalog. The files are read whole in binary and any CR is dropped, so
// the offsets of the index are plain byte positions of the data file on every system. Every
// count, size, offset and type is checked against what the structures can hold before it is
// used: a damaged catalog is refused as a whole rather than half loaded.
#include "optics/files/lens_catalog.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/command/conditions.h"
#include "platform/files.h"
#include "platform/env.h"

namespace vr {

// Holds the one catalog in memory and everything that fills, searches and empties it. Loading
// reads the index and the optional family file, strips CR and hands the texts to
// parse_lens_catalog, which empties the shared lens_catalog, fills it through a Cursor and sets
// the loaded bit, or empties it again on any error. Part data is not loaded with it:
// read_catalog_part fetches one part at a time from the data file, using the folder and name
// stored by the load, so a catalog must be loaded first. Lookups by part name or family text work
// on the same global.
LensCatalog lens_catalog;

namespace {

constexpr int kMsgCatalogRead = -427;

std::string without_cr(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            out.push_back(c);
    return out;
}

// A cursor over a file's text with the few scanf-like reads the formats need.
class Cursor {
public:
    // Holds a view only, so the text must outlive the cursor. The numeric reads move past leading
    // white space even when they fail, but consume the number itself only on success.
    explicit Cursor(std::string_view text) : text_(text) {}
    bool at_end() const { return pos_ >= text_.size(); }
    void skip_space()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    // "%ld": leading white space, an optional sign and at least one digit; false on overflow.
    bool read_integer(long long& out)
    {
        skip_space();
        std::size_t p = pos_;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
            negative = text_[p++] == '-';
        const std::size_t digits = p;
        long long value = 0;
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') {
            // Tested before multiplying, so value * 10 + 9 still fits whatever digit comes next.
            if (value > (LLONG_MAX - 9) / 10)
                return false;
            value = value * 10 + (text_[p++] - '0');
        }
        if (p == digits)
            return false;
        pos_ = p;
        out = negative ? -value : value;
        return true;
    }
    // "%lf" of a finite decimal number (no "inf", "nan" or hexadecimal forms).
    bool read_real(double& out)
    {
        skip_space();
        std::size_t p = pos_;
        std::string number;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
            number.push_back(text_[p++]);
        bool digits = false;
        while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
            number.push_back(text_[p++]);
            digits = true;
        }
        if (p < text_.size() && text_[p] == '.') {
            number.push_back(text_[p++]);
            while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
                number.push_back(text_[p++]);
                digits = true;
            }
        }
        // The length test covers sign, digits and point; the exponent is added afterwards and is
        // bounded by its own digit count.
        if (!digits || number.size() > 64)
            return false;
        if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
            std::size_t q = p + 1;
            std::string exponent = "e";
            if (q < text_.size() && (text_[q] == '+' || text_[q] == '-'))
                exponent.push_back(text_[q++]);
            const std::size_t first = q;
            while (q < text_.size() && std::isdigit(static_cast<unsigned char>(text_[q])) && q - first < 6)
                exponent.push_back(text_[q++]);
            // An 'e' with no digit after it is left unread: "5e" gives 5 and the cursor stays on
            // the 'e'.
            if (q > first) {
                number += exponent;
                p = q;
            }
        }
        const double v = std::strtod(number.c_str(), nullptr);
        // A well-formed number can still overflow, as 1e999 does, and is refused here.
        if (!std::isfinite(v))
            return false;
        pos_ = p;
        out = v;
        return true;
    }
    // Skips no white space, so a comma must follow its number directly: "12,5" passes where "12
    // ,5" fails. Blanks after the comma are taken by the next numeric read.
    bool literal(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Characters up to the next ',' (consumed) or the end; kept: those above the blank.
    std::string read_name(std::size_t limit)
    {
        // Characters beyond the limit are dropped but still consumed, so the cursor ends after the
        // comma whatever the length of the name. Callers therefore expect no further comma.
        std::string name;
        while (pos_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
            if (c == ',')
                break;
            if (c > ' ' && name.size() < limit)
                name.push_back(static_cast<char>(std::toupper(c)));
        }
        return name;
    }
    // A field of the type-name file: up to the next double quote (consumed); false at the end.
    bool read_field(std::string& out, std::size_t limit, bool keep_blanks)
    {
        out.clear();
        bool started = false, ended = false;
        while (true) {
            if (pos_ >= text_.size())
                return false;
            unsigned char c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"')
                return true;
            // Line ends and other control characters count as blanks, so the newline after one
            // field's closing quote is skipped as leading space of the next.
            if (c < ' ')
                c = ' ';
            if (!started) {
                if (c == ' ')
                    continue;
                started = true;
            }
            // For a code, the first blank or comma ends the kept part, yet reading goes on to the
            // quote: AB, old" yields "AB".
            if (!keep_blanks && (c == ' ' || c == ','))
                ended = true;
            if (!ended && out.size() < limit)
                out.push_back(static_cast<char>(c));
        }
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Millimetres to thousandths, rounded half away from zero; false when it does not fit.
bool to_thousandths(double mm, std::int32_t& out)
{
    const double v = std::round(mm * 1000.0);
    // Written as a negated range test so that NaN would fail too. For example 12.3456 mm becomes
    // 12345.6 and is stored as 12346.
    if (!(v >= INT32_MIN && v <= INT32_MAX))
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Expects the part count, then for each part: offset, size, type, name, focal length, diameter,
// length, separated by commas. Text after the last counted part is ignored. An error leaves c half
// filled, and parse_lens_catalog clears it.
int parse_index(std::string_view text, LensCatalog& c)
{
    Cursor in(text);
    long long n = 0;
    if (!in.read_integer(n) || n < 1 || n > kCatalogMaxParts)
        return kMsgCatalogFormat;
    c.entries.assign(static_cast<std::size_t>(n), LensCatalogEntry{});
    c.order.resize(static_cast<std::size_t>(n));
    c.max_size = 0;
    for (long long i = 0; i < n; ++i) {
        LensCatalogEntry& e = c.entries[static_cast<std::size_t>(i)];
        // The order starts as file order. The cast holds because the count is at most 32767,
        // making the last index 32766.
        c.order[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
        long long offset = 0, size = 0, type = 0;
        if (!in.read_integer(offset) || !in.literal(',') || !in.read_integer(size) || !in.literal(',') ||
            !in.read_integer(type) || !in.literal(','))
            return kMsgCatalogFormat;
        if (offset < 0 || offset > INT32_MAX || size < 0 || size > 32767 || type < 1 || type > 3)
            return kMsgCatalogFormat;
        e.offset = static_cast<std::int32_t>(offset);
        e.size = static_cast<std::int16_t>(size);
        e.type = static_cast<std::int16_t>(type);
        e.name = in.read_name(kCatalogPartNameLength);
        double efl = 0, diameter = 0, length = 0;
        if (!in.read_real(efl) || !in.literal(',') || !in.read_real(diameter) || !in.literal(',') ||
            !in.read_real(length))
            return kMsgCatalogFormat;
        if (!to_thousandths(efl, e.efl) || !to_thousandths(diameter, e.diameter) ||
            !to_thousandths(length, e.length))
            return kMsgCatalogFormat;
        if (e.size > c.max_size)
            c.max_size = e.size;
    }
    // From here max_size is the largest part plus 8 bytes of room, no longer the plain maximum.
    c.max_size += 8;
    c.buffer.assign(static_cast<std::size_t>(c.max_size), '\0');
    return 0;
}

// Expects a count, then pairs of code and text, each ended by a double quote, as in 1
// AB"Biconvex". The shortest and longest code lengths are narrowed from the values
// free_lens_catalog sets, so that reset must come first.
int parse_types(std::string_view text, LensCatalog& c)
{
    Cursor in(text);
    long long m = 0;
    // The family codes of one catalog are few; a count larger than the file could hold is damage.
    if (!in.read_integer(m) || m < 0 || m > static_cast<long long>(text.size()))
        return kMsgCatalogFormat;
    c.types.reserve(static_cast<std::size_t>(m));
    for (long long i = 0; i < m; ++i) {
        std::string code, type_text;
        if (!in.read_field(code, kCatalogCodeLength, false))
            return kMsgCatalogFormat;
        for (char& ch : code)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        int used = 0;
        const std::int32_t value = catalog_code_value(code, kCatalogCodeLength, &used);
        if (used < c.shortest_code)
            c.shortest_code = used;
        if (used > c.longest_code)
            c.longest_code = used;
        // Each accepted character is worth at least 1, so zero means that the code had no usable
        // character at the start.
        if (value == 0)
            return kMsgCatalogFormat;
        if (!in.read_field(type_text, kCatalogTypeTextLength, true))
            return kMsgCatalogFormat;
        c.types.push_back({value, type_text});
    }
    return 0;
}

bool has_separator(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos;
}

}  // namespace

// Five characters of six bits fill 30 bits, so a limit above 5 could overflow the result. "AB"
// gives 33 * 64 + 34 = 2146.
std::int32_t catalog_code_value(std::string_view text, int limit, int* used)
{
    std::int32_t value = 0;
    int n = 0;
    for (; n < limit && n < static_cast<int>(text.size()); ++n) {
        const unsigned char ch = static_cast<unsigned char>(text[static_cast<std::size_t>(n)]);
        // The blank would be digit 0; leaving it out means codes of different lengths cannot share
        // a value.
        if (ch <= 32 || ch > 95)
            break;
        value = value * 64 + (ch - 32);
    }
    if (used)
        *used = n;
    return value;
}

bool catalog_name_acceptable(const std::string& name)
{
    if (name.empty() || name.size() > static_cast<std::size_t>(kCatalogMaxNameLength) || has_separator(name))
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ')
            return false;
    return true;
}

std::string lens_catalog_folder()
{
    // Without VRROOT the folder is relative to the current directory.
    return pf::get_env("VRROOT").value_or(".") + "/bin/lmo";
}

// Leaves name, folder and the search window alone: load_lens_catalog_from stores name and folder
// before the parse calls this, and read_catalog_part needs them afterwards.
void free_lens_catalog()
{
    lens_catalog.entries.clear();
    lens_catalog.order.clear();
    lens_catalog.types.clear();
    lens_catalog.buffer.clear();
    lens_catalog.shortest_code = 999;
    lens_catalog.longest_code = 0;
    lens_catalog.max_size = 0;
}

bool lens_catalog_loaded()
{
    // Entries decide, not the name, which survives a failed parse. The index must list at least
    // one part, so a loaded catalog is never empty.
    return !lens_catalog.entries.empty();
}

int parse_lens_catalog(std::string_view index_text, bool has_types, std::string_view type_text)
{
    LensCatalog& c = lens_catalog;
    free_lens_catalog();
    int e = parse_index(index_text, c);
    if (e == 0 && has_types)
        e = parse_types(type_text, c);
    if (e != 0) {
        flag_clear(kBitCatalogLoaded);
        free_lens_catalog();
        return e;
    }
    // Each successful parse resets the search window: focal length 50 mm with range 5000 mm,
    // diameter 20 mm with range 200 mm.
    c.central_efl = 50000;
    c.efl_range = 5000000;
    c.central_diameter = 20000;
    c.diameter_range = 200000;
    flag_set(kBitCatalogLoaded);
    return 0;
}

int load_lens_catalog_from(const std::string& folder, const std::string& name)
{
    if (lens_catalog_loaded() && lens_catalog.name == name)
        return 0;
    if (!catalog_name_acceptable(name))
        return kMsgCatalogOpen;
    const auto index = pf::read_file(folder + "/" + name + ".dir");
    if (!index)
        return kMsgCatalogOpen;
    // Stored only once the index has been read, so a missing index leaves the loaded catalog
    // usable.
    lens_catalog.name = name;
    lens_catalog.folder = folder;
    const auto types = pf::read_file(folder + "/" + name + ".nam");
    return parse_lens_catalog(without_cr(*index), types.has_value(), types ? without_cr(*types) : std::string());
}

int load_lens_catalog(const std::string& name)
{
    return load_lens_catalog_from(lens_catalog_folder(), name);
}

// Returns null when no family matches. The pointer belongs to lens_catalog.types and dies when the
// catalog is freed or replaced.
const char* catalog_type_text(const LensCatalogEntry& entry)
{
    const LensCatalog& c = lens_catalog;
    if (c.types.empty())
        return nullptr;
    int taken = 0;
    std::int32_t value = 0;
    for (; taken < c.longest_code && taken < static_cast<int>(entry.name.size()); ++taken) {
        const unsigned char ch = static_cast<unsigned char>(entry.name[static_cast<std::size_t>(taken)]);
        if (ch < 32 || ch >= 96)
            break;
        value = value * 64 + (ch - 32);
    }
    if (taken < c.shortest_code)
        return nullptr;
    // Tries the longest prefix first, and each shift drops the last character. With codes of 2 to
    // 3 characters, "ABC12" starts at "ABC" = 137379; if that is unknown, the shift gives 2146,
    // the code "AB".
    for (int length = taken; length >= c.shortest_code && length > 0; --length) {
        for (const LensCatalogTypeName& t : c.types)
            if (t.code == value)
                return t.text.c_str();
        value >>= 6;
    }
    return nullptr;
}

int read_catalog_part(int entry)
{
    LensCatalog& c = lens_catalog;
    if (entry < 0 || entry >= static_cast<int>(c.entries.size()))
        return kMsgCatalogRead;
    const LensCatalogEntry& e = c.entries[static_cast<std::size_t>(entry)];
    pf::File f = pf::open_file(c.folder + "/" + c.name + ".dat", "rb");
    if (!f || std::fseek(f.get(), e.offset, SEEK_SET) != 0)
        return kMsgCatalogRead;
    std::string data(static_cast<std::size_t>(e.size), '\0');
    const std::size_t got = std::fread(data.data(), 1, data.size(), f.get());
    // A short read fails and leaves the previous buffer in place. The size counts bytes as stored,
    // CR included, so the buffer may end up shorter than e.size.
    if (got != data.size())
        return kMsgCatalogRead;
    c.buffer = without_cr(std::move(data));
    return 0;
}

int find_catalog_part(const std::string& name)
{
    // Brought to the form read_name stores, upper case without blanks, so "ab 12" finds "AB12".
    // Longer names are not cut to 9 characters and so find nothing; among duplicates the first
    // entry wins.
    std::string upper;
    for (char ch : name)
        if (static_cast<unsigned char>(ch) > ' ')
            upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    for (std::size_t i = 0; i < lens_catalog.entries.size(); ++i)
        if (lens_catalog.entries[i].name == upper)
            return static_cast<int>(i);
    return -1;
}

}  // namespace vr
