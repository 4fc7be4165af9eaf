#include "platform/profile.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "platform/env.h"
#include "platform/files.h"

namespace pf {

namespace {

// What isspace takes in the "C" locale.
inline bool blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where the first character that is no blank lies, or the line's length.
std::size_t first_non_blank(std::string_view line)
{
    std::size_t b = 0;
    while (b < line.size() && blank(line[b]))
        ++b;
    return b;
}

// Views into the line: the ini file is looked up key by key, and a copy per line and key was
// most of what reading it cost.
std::string_view trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool same(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct Lines {
    std::vector<std::string> lines;  // without line ends
    std::string eol = "\r\n";
};

Lines read_lines(std::string_view file)
{
    Lines out;
    auto data = read_file(file);
    if (!data)
        return out;
    if (data->find("\r\n") == std::string::npos && data->find('\n') != std::string::npos)
        out.eol = "\n";
    std::size_t i = 0;
    while (i < data->size()) {
        std::size_t j = data->find('\n', i);
        if (j == std::string::npos)
            j = data->size();
        std::string line = data->substr(i, j - i);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.lines.push_back(std::move(line));
        i = j + 1;
    }
    return out;
}

// The section a line opens, if it is a section header.
std::optional<std::string_view> section_of(std::string_view line)
{
    // Every lookup walks the lines for its section, so a line that cannot be a header is
    // passed over at its first character.
    const std::size_t first = first_non_blank(line);
    if (first == line.size() || line[first] != '[')
        return std::nullopt;
    std::string_view t = trim(line);
    if (t.size() < 2 || t[0] != '[')
        return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Key and value of a line "key=value"; comments and other lines give nothing.
bool key_of(std::string_view line, std::string_view& key, std::string_view& value)
{
    std::string_view t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return !key.empty();
}

// A key of the usual form: no blanks around it, no '=', not beginning like a comment or a
// header. Lines that set such a key begin with it once their blanks are skipped.
bool plain_key(std::string_view key)
{
    return !key.empty() && key.find('=') == std::string_view::npos && key[0] != ';' && key[0] != '[' &&
           !blank(key.front()) && !blank(key.back());
}

// Whether a line might set key, told at its first characters: the ini file is looked up key
// by key, so most lines of a section are passed over here.
bool may_set(std::string_view line, std::string_view key, bool plain)
{
    if (!plain)
        return true;
    const std::size_t b = first_non_blank(line);
    return line.size() - b >= key.size() && ::strncasecmp(line.data() + b, key.data(), key.size()) == 0;
}

// Index of the section header, and of the line after its last line.
bool find_section(const Lines& f, std::string_view section, std::size_t& head, std::size_t& end)
{
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        auto s = section_of(f.lines[i]);
        if (s && same(*s, section)) {
            head = i;
            end = i + 1;
            while (end < f.lines.size() && !section_of(f.lines[end]))
                ++end;
            return true;
        }
    }
    return false;
}

bool write_lines(const Lines& f, std::string_view file)
{
    std::string data;
    for (const std::string& l : f.lines) {
        data += l;
        data += f.eol;
    }
    std::string dir = directory_of(file);
    if (!dir.empty() && !is_directory(dir) && !make_directories(dir))
        return false;
    return write_file_atomic(file, data);
}

// Names as lookups compare them, without regard to case (as same() does), for the index below:
// looked up as they are given, without a folded copy of each. The program never leaves the
// "C" character classes, so case is that of the ASCII letters.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const
    {
        std::size_t h = 14695981039346656037ull;
        for (const char c : s)
            h = (h ^ std::size_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) * 1099511628211ull;
        return h;
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return same(a, b); }
};
template <class T>
using NoCaseMap = std::unordered_map<std::string, T, NoCaseHash, NoCaseEqual>;

// Where find_section and a walk of its lines would land, for every section and key of a copy
// at once: a section's first header and the line after its last, and per key the first line
// of that section that sets it. A second section of the same name is never reached, as in the
// walk. The ini file is looked up key by key, some 150 keys over its lines.
struct SectionLines {
    std::size_t head = 0, end = 0;
    NoCaseMap<std::size_t> keys;
};
struct LineIndex {
    bool valid = false;
    NoCaseMap<SectionLines> sections;
};

void build_index(const Lines& f, LineIndex& index)
{
    index.sections.clear();
    SectionLines* current = nullptr;  // null before the first header and in a repeated section
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        if (auto s = section_of(f.lines[i])) {
            if (current)
                current->end = i;
            auto [it, fresh] = index.sections.try_emplace(std::string(*s));
            current = fresh ? &it->second : nullptr;
            if (current)
                current->head = i;
            continue;
        }
        std::string_view k, v;
        if (current && key_of(f.lines[i], k, v))
            current->keys.try_emplace(std::string(k), i);
    }
    if (current)
        current->end = f.lines.size();
    index.valid = true;
}

// The one batch open at a time (the ini file while it is read or written whole).
struct Batch {
    bool open = false;
    std::string file;
    Lines lines;
    LineIndex index;  // made at the first lookup after the lines' layout changed
    bool changed = false;
    bool write_failed = false;
};
Batch batch;

bool in_batch(std::string_view file)
{
    return batch.open && batch.file == file;
}

// The lines of a file: the batch's own copy (changed in place), or the file read into local.
Lines& load(std::string_view file, Lines& local)
{
    if (in_batch(file))
        return batch.lines;
    local = read_lines(file);
    return local;
}

// The section and the line that sets key in f, as find_section and a walk of its lines find
// them; through the batch's index when f is the batch's copy. False when there is no such
// section; line is f.lines.size() when the section does not set the key.
bool find_key(const Lines& f, std::string_view section, std::string_view key, std::size_t& head,
              std::size_t& end, std::size_t& line)
{
    if (&f == &batch.lines) {
        if (!batch.index.valid)
            build_index(f, batch.index);
        auto s = batch.index.sections.find(section);
        if (s == batch.index.sections.end())
            return false;
        head = s->second.head;
        end = s->second.end;
        auto k = s->second.keys.find(key);
        line = k == s->second.keys.end() ? f.lines.size() : k->second;
        return true;
    }
    if (!find_section(f, section, head, end))
        return false;
    const bool plain = plain_key(key);
    for (std::size_t i = head + 1; i < end; ++i) {
        std::string_view k, v;
        if (may_set(f.lines[i], key, plain) && key_of(f.lines[i], k, v) && same(k, key)) {
            line = i;
            return true;
        }
    }
    line = f.lines.size();
    return true;
}

// After lines were added or taken away, or a line came to set another key than before.
void layout_changed(const Lines& f)
{
    if (&f == &batch.lines)
        batch.index.valid = false;
}

// Keeps the changed lines: the batch's copy is marked changed, a file is written.
bool store(const Lines& f, std::string_view file)
{
    if (!in_batch(file))
        return write_lines(f, file);
    batch.changed = true;
    return true;
}

}  // namespace

ProfileBatch::ProfileBatch(std::string_view file) : owner_(!batch.open)
{
    if (!owner_)
        return;  // nested: the outer batch keeps the copy
    batch.open = true;
    batch.file = std::string(file);
    batch.lines = read_lines(file);
    batch.index = LineIndex{};
    batch.changed = false;
    batch.write_failed = false;
}

bool ProfileBatch::flush()
{
    if (!owner_ || !batch.changed)
        return !batch.write_failed;
    batch.changed = false;
    if (!write_lines(batch.lines, batch.file))
        batch.write_failed = true;
    return !batch.write_failed;
}

ProfileBatch::~ProfileBatch()
{
    if (!owner_)
        return;
    flush();
    batch = Batch{};
}

std::optional<std::string> profile_find_string(std::string_view section, std::string_view key,
                                               std::string_view file)
{
    Lines local;
    Lines& f = load(file, local);
    std::size_t head, end, line;
    std::string_view k, v;
    if (!find_key(f, section, key, head, end, line) || line == f.lines.size() || !key_of(f.lines[line], k, v))
        return std::nullopt;
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string profile_get_string(std::string_view section, std::string_view key,
                               std::string_view fallback, std::string_view file)
{
    return profile_find_string(section, key, file).value_or(std::string(fallback));
}

int profile_get_int(std::string_view section, std::string_view key, int fallback,
                    std::string_view file)
{
    std::string v = profile_get_string(section, key, "\x01", file);
    if (v == "\x01")
        return fallback;
    std::size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        neg = v[i++] == '-';
    if (i >= v.size() || !std::isdigit(static_cast<unsigned char>(v[i])))
        return fallback;
    long long n = 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) {
        n = n * 10 + (v[i++] - '0');
        if (n > 2147483648LL)
            n = 2147483648LL;
    }
    if (neg)
        n = -n;
    if (n > 2147483647LL)
        n = 2147483647LL;
    return static_cast<int>(n);
}

bool profile_write_string(std::string_view section, std::string_view key,
                          std::string_view value, std::string_view file)
{
    if (section.empty() || key.empty())
        return false;
    Lines local;
    Lines& f = load(file, local);
    std::string entry = std::string(key) + "=" + std::string(value);
    std::size_t head, end, line;
    if (!find_key(f, section, key, head, end, line)) {
        if (!f.lines.empty() && !trim(f.lines.back()).empty())
            f.lines.emplace_back();
        f.lines.push_back("[" + std::string(section) + "]");
        f.lines.push_back(entry);
        layout_changed(f);
        return store(f, file);
    }
    if (line < f.lines.size()) {
        if (f.lines[line] == entry)
            return true;  // the file already says so: it is not written again
        f.lines[line] = entry;
        std::string_view k, v;
        if (!key_of(entry, k, v) || !same(k, key))
            layout_changed(f);  // a key of blanks or '=' reads back as another
        return store(f, file);
    }
    // A new key goes after the section's last key.
    std::size_t last = head;
    for (std::size_t i = head + 1; i < end; ++i) {
        std::string_view k, v;
        if (key_of(f.lines[i], k, v))
            last = i;
    }
    f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(last + 1), entry);
    layout_changed(f);
    return store(f, file);
}

bool profile_delete_key(std::string_view section, std::string_view key, std::string_view file)
{
    Lines local;
    Lines& f = load(file, local);
    std::size_t head, end;
    if (!find_section(f, section, head, end))
        return true;
    for (std::size_t i = head + 1; i < end; ++i) {
        std::string_view k, v;
        if (key_of(f.lines[i], k, v) && same(k, key)) {
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(i));
            layout_changed(f);
            return store(f, file);
        }
    }
    return true;
}

std::vector<std::string> profile_section_keys(std::string_view section, std::string_view file)
{
    std::vector<std::string> keys;
    Lines local;
    Lines& f = load(file, local);
    std::size_t head, end;
    if (!find_section(f, section, head, end))
        return keys;
    for (std::size_t i = head + 1; i < end; ++i) {
        std::string_view k, v;
        if (key_of(f.lines[i], k, v))
            keys.emplace_back(k);
    }
    return keys;
}

std::string system_profile_path()
{
    if (auto x = get_env("XDG_CONFIG_HOME"); x && !x->empty())
        return join_path({*x, "vorn", "win.ini"});
    std::string home = get_env("HOME").value_or("");
    if (home.empty())
        home = ".";
    return join_path({home, ".config", "vorn", "win.ini"});
}

}  // namespace pf
