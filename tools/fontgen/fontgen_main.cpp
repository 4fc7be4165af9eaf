// fontgen SOURCE OUTPUT: compiles the stroke-font source (data/font/gsfont.txt) into the font
// file. Errors are printed as "file:line: message" and end the program with exit code 8, and
// the previous output file is then left as it was.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/stroke_font_file.h"
#include "platform/files.h"

namespace {

// Thrown by the parsing helpers and caught once in main, which adds the source path and exits with
// 8. Helpers take the line number as an argument only so that they can fill this in.
struct Failure {
    int line;
    std::string message;
};

// Carriage returns count as blanks here, so a source with CRLF line ends parses like one with
// plain newlines. An all-blank string comes back empty, which callers test to skip lines and
// strokes.
std::string trim(const std::string& s)
{
    std::size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Keeps empty fields and always returns at least one element: "a||b" gives "a", "" and "b", and an
// empty string gives one empty field. Callers decide whether an empty field is skipped or is an
// error.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Each comma-separated field must be a number in full. An empty field, as in "1,,2", fails, and so
// does trailing text, as in "3x", because strtod then stops before the end of the string.
std::vector<double> numbers(const std::string& s, int line)
{
    std::vector<double> v;
    for (const std::string& part : split(s, ',')) {
        std::string t = trim(part);
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != 0)
            throw Failure{line, "not a number: \"" + t + "\""};
        v.push_back(d);
    }
    return v;
}

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Glyph words: bit 15 pen down, bits 8 to 14 x, bits 0 to 7 y counted downwards.
std::uint16_t glyph_word(bool down, long x, long y, int line)
{
    // The limits are the widths of the bit fields, so a larger value would spill into its
    // neighbour. For example, pen down at x 46, y 10 gives 0x8000 | 0x2E00 | 0x0A = 0xAE0A.
    if (x < 0 || x > 127 || y < 0 || y > 255)
        throw Failure{line, "point outside the glyph frame"};
    return std::uint16_t((down ? 0x8000 : 0) | (x << 8) | y);
}

// One glyph's words from its strokes; map turns source units into glyph units.
template <class Map>
std::vector<std::uint16_t> compile_glyph(const std::string& body, int line, Map map, double radius_scale)
{
    // Strokes are separated by '|'. Each becomes a pen-up word at its start followed by pen-down
    // words, and a circle becomes a pen-up word at its centre followed by a directive.
    std::vector<std::uint16_t> out;
    for (const std::string& raw : split(body, '|')) {
        std::string stroke = trim(raw);
        if (stroke.empty())
            continue;
        bool fill = false;
        if (stroke.rfind("fo ", 0) == 0) {
            fill = true;
            // Rewritten to the plain circle form, so filled and unfilled circles share the code
            // below and differ only in the fill flag.
            stroke = "o " + stroke.substr(3);
        } else if (stroke.rfind("f ", 0) == 0) {
            fill = true;
            stroke = stroke.substr(2);
        }
        std::vector<std::string> pts = words(stroke);
        // A fill is a pen-up point followed by the directive x 46, y 0. The stroke or circle then
        // emits its own pen-up point, so the start position appears twice in the output.
        auto mark_fill = [&](long x, long y) {
            out.push_back(glyph_word(false, x, y, line));
            out.push_back(glyph_word(true, 46, 0, line));
        };
        if (pts.size() == 2 && pts[0] == "o") {
            std::vector<double> c = numbers(pts[1], line);
            if (c.size() != 3)
                throw Failure{line, "a circle needs x, y and a radius"};
            long x, y;
            map(c[0], c[1], x, y);
            // The radius has its own scale because map may stretch x and y differently. With the
            // character scale 5.25, a source radius of 2 gives 10.5, which rounds to 11.
            long r = std::lround(c[2] * radius_scale);
            // Zero must stay excluded: the radius goes into the y field of the x 46 directive,
            // where 0 already means fill.
            if (r < 1 || r > 255)
                throw Failure{line, "circle radius out of range"};
            if (fill)
                mark_fill(x, y);
            out.push_back(glyph_word(false, x, y, line));
            out.push_back(glyph_word(true, 46, r, line));
            continue;
        }
        if (pts.size() < 2)
            throw Failure{line, "a stroke needs two points"};
        std::vector<std::pair<long, long>> g;
        for (const std::string& p : pts) {
            std::vector<double> c = numbers(p, line);
            if (c.size() != 2)
                throw Failure{line, "a point needs x and y"};
            long x, y;
            map(c[0], c[1], x, y);
            g.push_back({x, y});
        }
        if (fill) {
            // Compared after rounding to glyph units, so source ends that differ slightly still
            // count as closed when they land on the same grid point.
            if (g.front() != g.back())
                throw Failure{line, "a filled stroke must be closed"};
            mark_fill(g[0].first, g[0].second);
        }
        for (std::size_t i = 0; i < g.size(); ++i) {
            // A pen-down point at x 46 right after a pen-up would read as a directive.
            if (i == 1 && g[i].first == 46)
                throw Failure{line, "x 46 is reserved after a pen-up point"};
            out.push_back(glyph_word(i > 0, g[i].first, g[i].second, line));
        }
    }
    // A zero word closes every glyph, so an empty body still yields one word.
    out.push_back(0);
    return out;
}

// A symbol byte pair: x in bits 0 to 5 (bit 6 negative), height 13 +- bits 0 to 5 of the second.
void symbol_pair(std::vector<std::uint8_t>& out, bool down, long x, long h, bool flag, int line)
{
    // Stopping x at 62 keeps 0xBF free: pen down at x 63 would produce exactly that byte, which
    // compile_symbol uses to introduce circles and fills.
    if (x < -62 || x > 62 || h < 13 - 63 || h > 13 + 63)
        throw Failure{line, "symbol point out of range"};
    std::uint8_t b = std::uint8_t((down ? 0x80 : 0) | (x < 0 ? 0x40 : 0) | std::labs(x));
    // Height 13 itself takes the 0x40 branch, so the second byte is never 0 and no point can look
    // like the closing 0, 0 pair. Height 20 gives 0x47 and height 10 gives 3.
    std::uint8_t c = h >= 13 ? std::uint8_t(0x40 | (h - 13)) : std::uint8_t(13 - h);
    if (flag)
        c |= 0x80;
    out.push_back(b);
    out.push_back(c);
}

// Slots and strokes may be mixed in the source, so they are collected separately first. The output
// is then one plain pen-up pair, the three slots in source order, the strokes, and a closing zero
// pair.
std::vector<std::uint8_t> compile_symbol(const std::string& body, int line)
{
    std::vector<std::uint8_t> out;
    std::vector<std::string> parts = split(body, '|');
    std::vector<std::string> strokes;
    std::vector<std::uint8_t> slots;
    int slot_count = 0;
    for (const std::string& raw : parts) {
        std::string p = trim(raw);
        if (p.rfind("t ", 0) == 0) {
            std::vector<std::string> f = split(trim(p.substr(2)), ',');
            if (f.size() < 2 || f.size() > 3 || (f.size() == 3 && trim(f[2]) != "right"))
                throw Failure{line, "a slot is t x,y or t x,y,right"};
            // Neither field can contain a comma after the split, so joining them again yields
            // exactly two numbers.
            std::vector<double> c = numbers(f[0] + "," + f[1], line);
            // The optional "right" is stored as bit 7 of the slot's second byte; all other points
            // leave that bit clear.
            symbol_pair(slots, false, std::lround(c[0]), std::lround(c[1]), f.size() == 3, line);
            if (++slot_count > 3)
                throw Failure{line, "at most three slots"};
        } else if (!p.empty()) {
            strokes.push_back(p);
        }
    }
    if (slot_count != 3)
        throw Failure{line, "a symbol has three slots"};
    // The leading pen-up pairs: one that is not a slot, then the three slots; strokes follow.
    symbol_pair(out, false, 0, 0, false, line);
    out.insert(out.end(), slots.begin(), slots.end());
    for (std::string s : strokes) {
        bool fill = false;
        if (s.rfind("f ", 0) == 0) {
            fill = true;
            s = s.substr(2);
        }
        std::vector<std::string> pts = words(s);
        if (pts.size() == 2 && pts[0] == "o") {
            std::vector<double> c = numbers(pts[1], line);
            // The radius is written as a bare byte after 0xBF. Its maximum of 63 keeps it distinct
            // from 0x40, the value that marks a fill.
            if (c.size() != 3 || c[2] < 1 || c[2] > 63)
                throw Failure{line, "a circle needs x, y and a radius of 1 to 63"};
            symbol_pair(out, false, std::lround(c[0]), std::lround(c[1]), false, line);
            out.push_back(0xBF);
            out.push_back(std::uint8_t(std::lround(c[2])));
            continue;
        }
        if (pts.size() < 2)
            throw Failure{line, "a stroke needs two points"};
        for (std::size_t i = 0; i < pts.size(); ++i) {
            std::vector<double> c = numbers(pts[i], line);
            if (c.size() != 2)
                throw Failure{line, "a point needs x and y"};
            if (i == 0 && fill) {
                // The first point is written twice for a filled stroke: once to carry the fill
                // directive, then again below as the pen-up start of the outline.
                symbol_pair(out, false, std::lround(c[0]), std::lround(c[1]), false, line);
                out.push_back(0xBF);
                out.push_back(0x40);
            }
            symbol_pair(out, i > 0, std::lround(c[0]), std::lround(c[1]), false, line);
        }
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen SOURCE OUTPUT\n");
        return 8;
    }
    std::string source = argv[1];
    std::optional<std::string> text = pf::read_file(source);
    if (!text) {
        std::fprintf(stderr, "%s: cannot be read\n", source.c_str());
        return 8;
    }
    // Markers and characters share this table, indexed by glyph number: 0 to 31 for markers and 32
    // to 126 for characters.
    std::vector<std::vector<std::uint16_t>> glyphs(vr::kMaxGlyphs);
    std::vector<std::vector<std::uint8_t>> symbols(26);
    // Kept apart from the compiled data so that duplicates and gaps are detected by definition,
    // whatever the body contains.
    std::vector<bool> have_glyph(vr::kMaxGlyphs, false), have_symbol(26, false);
    int line_no = 0;
    try {
        for (const std::string& raw : split(*text, '\n')) {
            // Counted before blank and comment lines are skipped, so messages match the line
            // numbers an editor shows.
            ++line_no;
            std::string line = trim(raw);
            if (line.empty() || line[0] == '#')
                continue;
            std::size_t colon = line.find(':');
            if (colon == std::string::npos || line.size() < 3 || line[1] != ' ')
                throw Failure{line_no, "expected \"c <code>:\", \"m <n>:\" or \"s <letter>:\""};
            // For "c 65: 0,0 4,8" the key is "65" and the body is everything after the first
            // colon.
            std::string key = trim(line.substr(2, colon - 2)), body = line.substr(colon + 1);
            if (line[0] == 'c' || line[0] == 'm') {
                char* end = nullptr;
                long k = std::strtol(key.c_str(), &end, 10);
                bool marker = line[0] == 'm';
                // The end pointer check rejects trailing text such as "65x". A number too large
                // for long is clamped by strtol and so fails the range test.
                if (key.empty() || *end || (marker ? (k < 0 || k > 31) : (k < 32 || k > 126)))
                    throw Failure{line_no, "bad glyph number \"" + key + "\""};
                if (have_glyph[std::size_t(k)])
                    throw Failure{line_no, "glyph defined twice"};
                have_glyph[std::size_t(k)] = true;
                if (marker) {
                    // Markers: centre at glyph point (22, 46), y upwards in the source.
                    glyphs[std::size_t(k)] = compile_glyph(body, line_no, [](double x, double y, long& gx, long& gy) {
                        gx = std::lround(22 + x);
                        gy = std::lround(46 - y);
                    }, 1.0);
                } else {
                    // Characters: 40 units wide, baseline at y 68, capitals 44 units high.
                    glyphs[std::size_t(k)] = compile_glyph(body, line_no, [](double x, double y, long& gx, long& gy) {
                        // Source point (4, 8) becomes x 5 + 20 = 25 and y 68 - 44 = 24, so a
                        // capital is 8 source units high.
                        gx = std::lround(5 + 5 * x);
                        gy = std::lround(68 - 5.5 * y);
                    }, 5.25);
                }
            } else if (line[0] == 's') {
                if (key.size() != 1 || key[0] < 'A' || key[0] > 'Z')
                    throw Failure{line_no, "bad symbol letter \"" + key + "\""};
                std::size_t k = std::size_t(key[0] - 'A');
                if (have_symbol[k])
                    throw Failure{line_no, "symbol defined twice"};
                have_symbol[k] = true;
                symbols[k] = compile_symbol(body, line_no);
            } else {
                throw Failure{line_no, "unknown kind of line"};
            }
        }
        // Gaps can only be known once the whole source is read, so these errors carry the number
        // of the last line.
        for (int k = 0; k < vr::kMaxGlyphs; ++k)
            if (!have_glyph[std::size_t(k)])
                throw Failure{line_no, "glyph " + std::to_string(k) + " is missing"};
        for (int k = 0; k < 26; ++k)
            if (!have_symbol[std::size_t(k)])
                throw Failure{line_no, std::string("symbol ") + char('A' + k) + " is missing"};
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), f.line, f.message.c_str());
        return 8;
    }
    // The glyphs are joined in index order with no offsets between them; only each glyph's closing
    // zero word marks where the next one starts.
    std::vector<std::uint16_t> glyph_table;
    for (const auto& g : glyphs)
        glyph_table.insert(glyph_table.end(), g.begin(), g.end());
    std::vector<std::uint8_t> symbol_table;
    for (const auto& s : symbols)
        symbol_table.insert(symbol_table.end(), s.begin(), s.end());
    // The limit applies to entries: 16-bit words for the glyph table, but single bytes for the
    // symbol table.
    if (glyph_table.size() > 0xFFFF || symbol_table.size() > 0xFFFF) {
        std::fprintf(stderr, "%s: font tables too large\n", source.c_str());
        return 8;
    }
    std::vector<std::uint8_t> bytes = vr::encode_stroke_font(glyph_table, symbol_table);
    // Checked by the reader the program uses before it replaces the old file.
    vr::StrokeFont check;
    // A result of 0 means the bytes were accepted. This has to stay ahead of the write, so that a
    // rejected font leaves the existing output untouched.
    if (vr::parse_stroke_font(bytes.data(), bytes.size(), check) != 0) {
        std::fprintf(stderr, "%s: the font does not read back\n", source.c_str());
        return 8;
    }
    // Built from an iterator range because the data contains zero bytes, at which a C-string
    // constructor would stop.
    std::string data(bytes.begin(), bytes.end());
    if (!pf::write_file_atomic(argv[2], data)) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 8;
    }
    return 0;
}
