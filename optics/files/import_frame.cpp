/*
 * Turns the bytes of a foreign lens file into a new lens. import_foreign_text decodes them and
 * runs "len new"; read_lines then lets the format split a line into statements, which
 * compose_foreign_statement checks against the dictionary and rewrites as commands. The import
 * functions here either act on the lens or hold data in import_state and deferred_glasses. Held
 * wavelengths are entered after the last line, then the held glasses, whose indices depend on
 * them. After "end" come the format's after_end and the aperture and field fixes.
 */
#include "optics/files/import_frame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_index.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "platform/files.h"

namespace vr {

// Shared by the frame and the readers, so one import runs at a time. import_foreign_text resets it
// at the start, and its last values stay readable after the import.
ImportState import_state;

namespace {

constexpr int kBitImportReading = 24;
constexpr std::size_t kMaxForeignFile = 16u << 20;  // bytes; lens files are a few tens of KB
constexpr int kMaxComposedValues = 24;              // an open argument list
constexpr std::size_t kMaxCommandLine = 255;

// ---- Decoding ----

void put_code_point(std::string& out, unsigned long c)
{
    // Text is held one byte per character, so U+00E9 becomes byte E9 and anything from 256 up
    // becomes a question mark.
    out.push_back(c < 256 ? static_cast<char>(c) : '?');
}

std::string decode_utf16(std::string_view b, bool little)
{
    std::string out;
    out.reserve(b.size() / 2);
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        const unsigned lo = static_cast<unsigned char>(b[i]), hi = static_cast<unsigned char>(b[i + 1]);
        const unsigned unit = little ? (lo | hi << 8) : (hi | lo << 8);
        if (unit >= 0xd800 && unit <= 0xdbff) {
            // A surrogate pair is a character beyond Latin-1 whatever it holds.
            if (i + 3 < b.size()) i += 2;
            out.push_back('?');
        } else if (unit >= 0xdc00 && unit <= 0xdfff) {
            out.push_back('?');
        } else {
            put_code_point(out, unit);
        }
    }
    return out;
}

// Bad input costs one byte at a time: the byte gives a question mark and decoding resumes at the
// next, so readable text after it is kept.
std::string decode_utf8(std::string_view b)
{
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size();) {
        const unsigned c = static_cast<unsigned char>(b[i]);
        int extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= b.size() + (extra == 0 ? 1 : 0)) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 1f, 0f or 07 for one, two or three
        // further bytes. C3 A9 gives 3, then 3 << 6 | 29 in hexadecimal, which is E9.
        unsigned long cp = extra == 0 ? c : (c & (0x3f >> extra));
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= b.size()) { bad = true; break; }
            const unsigned d = static_cast<unsigned char>(b[i + k]);
            if ((d & 0xc0) != 0x80) { bad = true; break; }
            cp = cp << 6 | (d & 0x3f);
        }
        if (bad) {
            out.push_back('?');
            ++i;
            continue;
        }
        put_code_point(out, cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// ---- Statement words ----

bool is_number_word(const std::string& w)
{
    // The whole word must match: "1.", ".5" and "-2e3" are numbers, while "1e", ".", "inf" and
    // hexadecimal forms are not and travel as quoted text. This is stricter than strtod, which
    // accepts the last two.
    std::size_t i = 0, n = w.size();
    if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(w[i]))) ++i, ++digits;
    if (i < n && w[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(w[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
        std::size_t e = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(w[i]))) ++i, ++e;
        if (e == 0) return false;
    }
    return i == n;
}

// A number as the command language reads it: an int when it is written as one and fits, else a
// real with a point or an exponent. False for a value beyond the reals.
bool format_number_word(const std::string& w, std::string* out)
{
    const double v = std::strtod(w.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    // "+5" becomes 5, while 5000000000, too large for an int, becomes 5000000000.0.
    const bool integral = w.find_first_of(".eE") == std::string::npos;
    char b[40];
    if (integral && std::fabs(v) <= 2147483647.0) {
        std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    } else {
        std::snprintf(b, sizeof b, "%s", import_number(v).c_str());
    }
    // Blanks separate the values of a command line, so a sign never joins the value before it.
    *out = b;
    return true;
}

// Escapes quotes and backslashes with a backslash, so a"b is written "a\"b". On a control
// character it returns false with the reason and leaves the output untouched.
bool quote_text_word(const std::string& text, std::string* out, std::string* why)
{
    std::string q = "\"";
    for (unsigned char c : text) {
        if (c < 32 || c == 127) {
            *why = "a control character in a text";
            return false;
        }
        if (c == '"' || c == '\\') q.push_back('\\');
        q.push_back(static_cast<char>(c));
    }
    q.push_back('"');
    *out = q;
    return true;
}

}  // namespace

// A byte order mark selects the decoding and is removed. Without one the bytes are taken as they
// are, so UTF-8 with no mark is not converted.
std::string decode_foreign_text(std::string_view bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff && static_cast<unsigned char>(bytes[1]) == 0xfe)
        return decode_utf16(bytes.substr(2), true);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xfe && static_cast<unsigned char>(bytes[1]) == 0xff)
        return decode_utf16(bytes.substr(2), false);
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xef && static_cast<unsigned char>(bytes[1]) == 0xbb &&
        static_cast<unsigned char>(bytes[2]) == 0xbf)
        return decode_utf8(bytes.substr(3));
    return std::string(bytes);
}

// Quoted words keep their quotes, by which compose_foreign_statement knows a text. Quotes count
// only at the start of a word: AB"c d" is split at the blank. A text without its closing quote
// runs to the end of the line.
std::vector<std::string> split_foreign_words(const std::string& s)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        std::size_t j = i;
        if (s[i] == '"') {
            // A backslash inside the quotes keeps the next character (a rewritten title's quote).
            j = i + 1;
            while (j < s.size() && s[j] != '"') j += (s[j] == '\\' && j + 1 < s.size()) ? 2 : 1;
            j = std::min(j + 1, s.size());
        } else {
            while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        }
        words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

// Returns true with an empty command when there is nothing to run: a blank statement, or a keyword
// on the format's silent row. Returns false, with the reason in why, for a statement it cannot
// translate.
bool compose_foreign_statement(const std::string& statement, const ImportFormat& format, std::string* command,
                               std::string* why)
{
    command->clear();
    const std::vector<std::string> words = split_foreign_words(statement);
    if (words.empty()) return true;
    const std::string& key = words[0];
    bool word_ok = !key.empty() && key.size() <= 40 && std::isalpha(static_cast<unsigned char>(key[0]));
    for (unsigned char c : key) word_ok = word_ok && (std::isalnum(c) || c == '_');
    if (!word_ok) {
        *why = "not a keyword";
        return false;
    }
    std::string name;
    for (unsigned char c : key) name.push_back(static_cast<char>(std::tolower(c)));
    // For the keyword ABC and the letter k the entry sought is "abc_k". The composed line gets the
    // plain name and runs under the context that import_foreign_text pushed for the letter.
    const std::string entry = name + "_" + format.letter;
    const int row = name_table_search(definitions.names, entry.c_str());
    // A program command whose name happens to end in the letter is no keyword of the file.
    if (row < 0 || static_cast<std::size_t>(row) >= definitions.commands.size() ||
        definitions.commands[static_cast<std::size_t>(row)].handler != format.handler) {
        *why = "not in the dictionary";
        return false;
    }
    if (row == format.silent_row) return true;
    if (words.size() - 1 > static_cast<std::size_t>(kMaxComposedValues)) {
        *why = "more values than a line may hold";
        return false;
    }
    std::string line = name;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const std::string& w = words[k];
        std::string piece;
        if (is_number_word(w)) {
            if (!format_number_word(w, &piece)) {
                *why = "a number beyond the range of reals";
                return false;
            }
        } else {
            std::string text = w;
            // The file's own quotes and escapes are undone first, since quote_text_word adds new
            // ones and would otherwise double them.
            if (!text.empty() && text.front() == '"') {
                const std::size_t end = text.size() >= 2 && text.back() == '"' ? text.size() - 1 : text.size();
                std::string inner;
                for (std::size_t c = 1; c < end; ++c) {
                    if (text[c] == '\\' && c + 1 < end) ++c;
                    inner.push_back(text[c]);
                }
                text = inner;
            }
            if (!quote_text_word(text, &piece, why)) return false;
        }
        line += " " + piece;
    }
    if (line.size() > kMaxCommandLine) {
        *why = "the line is too long";
        return false;
    }
    *command = line;
    return true;
}

// ---- What dictionaries use ----

int run_lens_command(const std::string& command)
{
    // The L context lets a handler run a lens command while the format's own context is on the
    // stack. It is popped before the result is looked at, so the stack stays balanced on failure
    // too.
    if (push_command_context('L') != 0) return kTooManyContexts;
    const int e = execute_command_string(command.c_str(), 0);
    pop_command_context();
    // What the program refuses is not taken either: the file's line is named with the command.
    if (e != 0) {
        const std::string why = "the program refuses \"" + command + "\"";
        // The keyword is empty once reading is over, or when a reader runs commands without
        // statements; the note then belongs to the lens rather than to a surface.
        if (import_state.keyword.empty()) import_lens_note("the end of the file", why);
        else import_note(lens.current_surface, import_statement_text(), why);
    }
    return e;
}

namespace {

// Output is switched off during an import, so a note turns it on for its own text and then puts it
// back.
void print_forced(const std::string& text)
{
    const bool was = text_output_is_on();
    switch_text_output(true);
    output_text(text.c_str());
    switch_text_output(was);
}

void print_message_forced(int n, std::initializer_list<FormatArg> args)
{
    char b[512];
    format_message_into(b, sizeof b, n, args);
    print_forced(std::string(b) + "\n");
}

}  // namespace

// A negative number is refused and reading goes on; one above the table's limit stops the import
// with a message. Success makes n current both for lens commands and in import_state.
bool import_go_to_surface(int n)
{
    if (n < 0) return false;
    if (n > max_surfaces) {
        import_state.stopped = true;
        format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
        import_state.stop_result = kShownMessage;
        return false;
    }
    set_current_surface(n);
    import_state.surface = n;
    if (n == 0) import_state.mirror_parity = 0;
    return true;
}

std::string import_upper(const std::string& text)
{
    std::string u;
    for (unsigned char c : text) u.push_back(static_cast<char>(std::toupper(c)));
    return u;
}

// Seventeen digits give back the same double when read again. ".0" is added to a bare integer so
// that it is read as a real: 5 becomes "5.0", while "1e+20", "inf" and "nan" stay as printed.
std::string import_number(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    if (!std::strpbrk(b, ".eni")) std::strncat(b, ".0", sizeof b - std::strlen(b) - 1);
    return b;
}

// Copies the arguments of the current command, one value per argument so that positions match. An
// argument that is neither text nor of type 1 or 2 becomes an empty text. The text of a real is
// shortened to ten digits; its full value stays in real.
void import_take_values()
{
    import_state.values.clear();
    for (int i = 0; i < arg_count; ++i) {
        ImportValue v;
        if (argument_is_text(i)) {
            v.type = 3;
            v.text = argument_text(i);
        } else if (argument_type(i) == 1 || argument_type(i) == 2) {
            v.type = argument_type(i);
            v.integer = argument_int(i);
            v.real = argument_real(i);
            char b[40];
            if (v.type == 1) std::snprintf(b, sizeof b, "%d", v.integer);
            else std::snprintf(b, sizeof b, "%.10g", v.real);
            v.text = b;
        } else {
            v.type = 3;
        }
        import_state.values.push_back(std::move(v));
    }
}

std::string import_statement_text()
{
    std::string s = import_state.keyword;
    for (const ImportValue& v : import_state.values) s += " " + v.text;
    return s;
}

void import_note(int surface, const std::string& datum, const std::string& reason)
{
    const std::string text = datum + ": " + reason;
    print_message_forced(kMsgImportNote, {fmt_int(surface), fmt_text(text.c_str())});
}

void import_message(int n, std::initializer_list<FormatArg> values) { print_message_forced(n, values); }

void import_lens_note(const std::string& datum, const std::string& reason)
{
    const std::string text = datum + ": " + reason;
    print_message_forced(kMsgImportLensNote, {fmt_text(text.c_str())});
}

// import_glass_command puts the name between quotes without escaping it, so a quote inside would
// end it early.
bool import_name_is_safe(const std::string& name)
{
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '"' || c == ';') return false;
    return true;
}

// Half the diameter is a first value for the beam radius; code 5 makes aperture_fix scale it until
// the entrance pupil has that radius.
void import_entrance_pupil(double diameter)
{
    lens.entrance_beam_radius = diameter / 2;
    lens.aperture_spec_kind = 0;
    import_state.aperture_fix = 5;
}

// The radius of 1 is a trial beam: aperture_fix takes its slope from lens setup and scales the
// radius to give f.
void import_f_number(double f)
{
    import_state.pending_fno = f;
    lens.entrance_beam_radius = 1;
    lens.aperture_spec_kind = 0;
    import_state.aperture_fix = 6;
}

// The reference surface follows the stop only while the two coincide, so the test must come before
// the stop is changed.
void import_set_stop(int s)
{
    if (lens.reference_surface == lens.aperture_stop_surface) lens.reference_surface = s;
    lens.aperture_stop_surface = s;
}

// Wavelengths are numbered from 1 and may come in any order. Places skipped get 0 with weight 1,
// and enter_wavelengths replaces the 0. A number given twice keeps the later values.
bool import_set_wavelength(int n, double wavelength, double weight)
{
    if (n < 1) return false;
    if (n > max_wavelengths) {
        char b[96];
        std::snprintf(b, sizeof b, "wavelength %d (%.6g)", n, wavelength);
        import_lens_note(b, "the lens holds at most " + std::to_string(max_wavelengths) + " wavelengths");
        return false;
    }
    auto& w = import_state.wavelengths;
    if (static_cast<int>(w.size()) < n) w.resize(static_cast<std::size_t>(n), ImportWavelength{0.0, 1.0});
    w[static_cast<std::size_t>(n - 1)] = {wavelength, weight};
    import_state.wavelengths_given = true;
    return true;
}

void import_reference_wavelength(int w)
{
    auto& t = import_state.wavelengths;
    const int n = static_cast<int>(t.size());
    if (w < 1 || w > n) return;
    std::swap(t[0], t[static_cast<std::size_t>(w - 1)]);
    auto pick = [&](int place, bool shortest) {
        int best = place;
        for (int i = place + 1; i < n; ++i) {
            const double a = t[static_cast<std::size_t>(i)].wavelength, b = t[static_cast<std::size_t>(best)].wavelength;
            if (shortest ? a < b : a > b) best = i;
        }
        std::swap(t[static_cast<std::size_t>(place)], t[static_cast<std::size_t>(best)]);
    };
    if (n >= 3) pick(1, true);
    if (n >= 4) pick(2, false);
}


// ---- Glasses ----

namespace {

// A glass held until the wavelengths are entered, in one of three forms: a model glass with nd and
// vd, a catalog record when slot is 0 or more, or else a table of its own.
struct DeferredGlass {
    int surface;
    std::string name;
    std::vector<double> wavelengths;  // micrometres; empty: the catalog record below
    std::vector<double> indices;
    int slot = -1;
    std::int32_t offset = -1;
    bool model = false;
    double nd = 0, vd = 0;
};
std::vector<DeferredGlass> deferred_glasses;

std::string squeezed(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
        if (c != '-' && c != ' ') out.push_back(static_cast<char>(std::toupper(c)));
    return out;
}

// Index at x by the cubic through the four table points nearest to it (fewer when the table is
// shorter); the end values outside the table.
double table_index_at(const std::vector<double>& w, const std::vector<double>& n, double x)
{
    const std::size_t m = std::min(w.size(), n.size());
    if (m == 0) return 1.0;
    std::vector<std::size_t> order(m);
    for (std::size_t i = 0; i < m; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return w[a] < w[b]; });
    if (x <= w[order.front()]) return n[order.front()];
    if (x >= w[order.back()]) return n[order.back()];
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::fabs(w[a] - x) < std::fabs(w[b] - x);
    });
    const std::size_t k = std::min<std::size_t>(4, m);
    // Lagrange's form: the index of a point is weighted by a product that is 1 at that point and 0
    // at the others used. With 1.52 at 0.5 and 1.51 at 0.6, x = 0.55 gives both the weight 0.5 and
    // the sum 1.515.
    double sum = 0;
    for (std::size_t i = 0; i < k; ++i) {
        double term = n[order[i]];
        for (std::size_t j = 0; j < k; ++j)
            if (j != i) {
                const double d = w[order[i]] - w[order[j]];
                // Two points at one wavelength would divide by zero, so the index of point i is
                // returned instead.
                if (d == 0) return n[order[i]];
                term *= (x - w[order[j]]) / d;
            }
        sum += term;
    }
    return sum;
}

// Reads lens.wavelength_table, so it has to run after enter_wavelengths. A table or catalog glass
// becomes a "gla" command with its name and one index per lens wavelength. Glasses of surfaces
// that are not in the lens are dropped.
void enter_deferred_glasses()
{
    for (const DeferredGlass& g : deferred_glasses) {
        if (!surface_in_lens(g.surface)) continue;
        if (g.model) {
            if (lens.current_surface != g.surface) set_current_surface(g.surface);
            run_lens_command("gla mod \"" + g.name + "\" " + import_number(g.nd) + " " + import_number(g.vd));
            continue;
        }
        std::string words = g.name;
        GlassCacheEntry record{};
        if (g.slot >= 0) read_glass_record(g.offset, g.slot, &record);
        std::vector<double> catalog(static_cast<std::size_t>(std::max(lens.wavelength_count, 1)), 1.0);
        if (g.slot >= 0) compute_glass_indices(record, lens.wavelength_count, catalog.data());
        for (int k = 0; k < lens.wavelength_count; ++k) {
            const double lambda = lens.wavelength_table[k].wavelength;
            const double n = g.slot >= 0 ? catalog[static_cast<std::size_t>(k)] : table_index_at(g.wavelengths, g.indices, lambda);
            char b[40];
            std::snprintf(b, sizeof b, " %.12f", n);
            words += b;
        }
        import_glass_command(g.surface, words);
    }
    deferred_glasses.clear();
}

}  // namespace

int import_maker_slot(const std::string& maker)
{
    static const struct { const char* word; const char* file; } makers[] = {
        {"SCHOTT", "schott.glc"}, {"OHARA", "ohara.glc"}, {"HOYA", "hoya.glc"}, {"HIKARI", "hikari.glc"},
        {"SUMITA", "sumita.glc"}, {"CDGM", "shared.glc"}, {"MISC", "misc.glc"}, {"INFRARED", "misc.glc"},
        {"CORNING", "corning.glc"}};
    std::string m;
    for (unsigned char c : maker) m.push_back(static_cast<char>(std::toupper(c)));
    for (const auto& k : makers) {
        // One word is matched by its beginning, so longer forms of it pass; the others must match
        // whole, in upper or lower case.
        const bool match = k.word == m || (std::strcmp(k.word, "SUMITA") == 0 && m.rfind("SUMITA", 0) == 0);
        if (!match) continue;
        for (int slot = 0; slot < kCatalogSlots; ++slot)
            if (std::strcmp(kCatalogFileNames[slot], k.file) == 0) return slot;
    }
    return -1;
}

// Tries the padded name as it stands, then compares with blanks and dashes removed, where the
// first match in catalog order wins. The 4 extra characters allowed leave room for such blanks and
// dashes. Returns the catalog's own spelling, or an empty string.
std::string import_find_in_slot(int slot, const std::string& name)
{
    if (slot < 0 || slot >= kCatalogSlots || name.empty() || name.size() > kGlassNameLength + 4) return "";
    char padded[kGlassNameLength + 1];
    std::string upper;
    for (unsigned char c : name) upper.push_back(static_cast<char>(std::toupper(c)));
    if (upper.size() <= kGlassNameLength) {
        pad_glass_name(upper.c_str(), padded);
        if (find_in_catalog(slot, padded) >= 0) return padded;
    }
    const std::string want = squeezed(upper);
    const GlassCatalog& c = glass_catalogs[slot];
    for (int i = 0; i < c.count && i < kMaxCatalogGlasses; ++i)
        if (squeezed(trimmed_glass_name(c.entries[i].name)) == want) return c.entries[i].name;
    return "";
}

// The words are the name and, for a table glass, its indices. The command carries no surface
// number, so s is made current first. Returns -1 for a name it refuses, else the result of the
// command.
int import_glass_command(int s, const std::string& words)
{
    const std::vector<std::string> w = split_foreign_words(words);
    if (w.empty() || !import_name_is_safe(w[0])) {
        import_note(s, "glass " + (w.empty() ? std::string() : w[0]), "the name cannot be used");
        return -1;
    }
    std::string command = "gla \"" + w[0] + "\"";
    for (std::size_t i = 1; i < w.size(); ++i) command += " " + w[i];
    if (lens.current_surface != s) set_current_surface(s);
    return run_lens_command(command);
}

// The name alone is enough when the ordinary catalog search finds it in the slot asked for.
// Otherwise it would pick another catalog's glass, so the wanted record is held and entered by its
// indices under another name. Nothing happens when the slot lacks the glass.
void import_use_catalog_glass(int s, int slot, const std::string& padded)
{
    char name[kGlassNameLength + 1];
    pad_glass_name(padded.c_str(), name);
    int found_slot = -1;
    char probe[kGlassNameLength + 1];
    std::memcpy(probe, name, sizeof probe);
    const long offset_ordinary = find_catalog_glass(probe, &found_slot);
    const int i = find_in_catalog(slot, name);
    if (i < 0) return;
    const std::string bare = trimmed_glass_name(name);
    if (offset_ordinary >= 0 && found_slot == slot) {
        import_glass_command(s, bare);
        return;
    }
    // The table glass carries the maker in its name, so that the cache never mistakes it for the
    // other catalog's glass of the plain name.
    std::string maker = kCatalogFileNames[slot];
    maker = maker.substr(0, maker.find('.'));
    for (char& c : maker) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DeferredGlass g;
    g.surface = s;
    // AB12 from misc.glc becomes AB12_MISC, cut to kGlassNameLength characters.
    g.name = (bare + "_" + maker).substr(0, kGlassNameLength);
    g.slot = slot;
    g.offset = glass_catalogs[slot].entries[i].file_offset;
    deferred_glasses.push_back(std::move(g));
    import_note(s, "glass " + bare,
                std::string("another catalog holds a glass of this name first; the glass of ") + kCatalogFileNames[slot] +
                    " is entered as a table glass of its indices");
}

void import_use_model_glass(int s, const std::string& name, double nd, double vd)
{
    DeferredGlass g;
    g.surface = s;
    g.name = name;
    g.model = true;
    g.nd = nd;
    g.vd = vd;
    deferred_glasses.push_back(std::move(g));
}

// The two lists are matched by position, and table_index_at ignores the surplus of the longer one.
// Wavelengths are in micrometres, like those of the lens table they are compared with.
void import_use_table_glass(int s, const std::string& name, const std::vector<double>& wavelengths,
                            const std::vector<double>& indices)
{
    DeferredGlass g;
    g.surface = s;
    g.name = name;
    g.wavelengths = wavelengths;
    g.indices = indices;
    deferred_glasses.push_back(std::move(g));
}

// ---- The frame ----

namespace {

struct SavedGroupState {
    int kind, start, pending;
};

void enter_wavelengths()
{
    const auto& w = import_state.wavelengths;
    if (w.empty()) return;
    std::string wv = "wv", ww = "ww";
    for (const auto& e : w) {
        char b[40];
        std::snprintf(b, sizeof b, " %.17g", e.wavelength > 0 ? e.wavelength : 0.58756);
        wv += b;
        std::snprintf(b, sizeof b, " %.17g", e.weight >= 0 ? e.weight : 1.0);
        ww += b;
    }
    run_lens_command(wv);
    run_lens_command(ww);
}

void print_line_echo(int number, const std::string& text)
{
    char head[32];
    std::snprintf(head, sizeof head, "Line %4d:  ", number);
    print_forced(head + text + "\n");
}

void print_unknown(int number, const std::string& text)
{
    char head[48];
    std::snprintf(head, sizeof head, "Unknown command at line %4d:  ", number);
    print_forced(head + text + "\n");
}

// The entrance beam radius is scaled so that the quantity the file gave holds. A divisor that
// lens setup left at 0 leaves the radius as it is, rather than making it infinite.
void aperture_fix()
{
    // The scaling relies on paraxial heights and slopes growing in proportion to the beam radius:
    // one setup measures them, one correction suffices, and the last setup carries the new radius
    // through the lens.
    const int kind = import_state.aperture_fix;
    if (kind == 0) return;
    // Lens setup finds the pupils through the chief ray, which a field of 0 leaves on the axis:
    // the fix then works with a small field angle, and the file's field is put back after it.
    const std::uint8_t field_kind = lens.field_kind;
    const double field_angle = lens.field_angle, object_height = lens.object_height;
    const bool no_field = (field_kind == 1 && field_angle == 0) || (field_kind == 0 && object_height == 0);
    if (no_field) {
        lens.field_kind = 1;
        lens.field_angle = 0.001;
    }
    lens_setup();
    double& r = lens.entrance_beam_radius;
    constexpr double kTiny = 1e-40;
    if (kind == 5) {
        const double p = std::fabs(setup_entrance_pupil_radius());
        // p is the pupil radius that setup found for the beam radius r, and r is also the radius
        // wanted: with r = 5 and p = 4, the new radius 6.25 brings the pupil to 5.
        if (p >= kTiny) r = r * r / p;
    } else if (kind == 6) {
        // A beam of radius 1 that leaves the lens (nearly) parallel: the lens has no power, and
        // an f-number cannot set its beam.
        const double d = std::fabs(2.0 * import_state.pending_fno * setup_axial_slope);
        // At f/4 with a slope of 0.02, d is 0.16 and the radius becomes 6.25; the slope is then
        // 0.125, which is 1 / (2 * 4).
        if (d >= 1e-12) r = 1.0 / d;
        else import_lens_note("the f-number", "the lens has no power, so the entrance beam radius stays 1");
    } else if (kind == 7) {
        const int s = lens.aperture_stop_surface;
        const double y = surface_in_lens(s) ? surface_table[s].paraxial_axial_height : 0.0;
        const double a = surface_in_lens(s) ? surface_table[s].aperture_radius : 0.0;
        // Scales the axial ray to meet the edge of the stop: radius 2, height 4 and aperture 10
        // give 5. Without an aperture radius the beam is left as it is.
        if (std::fabs(y) >= kTiny && a > 0) r = r * a / y;
        else if (std::fabs(y) < kTiny) r = 1.0;
        r = std::fabs(r);
    }
    if (no_field) {
        lens.field_kind = field_kind;
        lens.field_angle = field_angle;
        lens.object_height = object_height;
    }
    lens_setup();
}

// Tries an object height equal to the first thickness, then scales it by the image height wanted
// over the one found: thickness 100, found -50 and wanted 10 give 100 * 10 / -50 = -20. A found
// height of about 0 keeps the trial value.
void field_fix()
{
    if (!import_state.field_fix) return;
    lens.field_kind = 0;
    lens.object_height = surface_table[0].thickness;
    lens_setup();
    const double h = surface_table[lens.image_surface].paraxial_chief_height;
    if (std::fabs(h) >= 1e-40) lens.object_height *= import_state.pending_field_height / h;
    lens_setup();
}

// A refused or unknown statement is printed and reading goes on; only import_state.stopped ends it
// early, and stop_result is then returned.
int read_lines(const ImportFormat& format)
{
    std::string line;
    std::vector<std::string> statements;
    while (!import_state.stopped && read_line(line)) {
        // Raised before the format sees the line, so a reader that goes by position finds the
        // first line numbered 1.
        const int number = ++import_state.line_number;
        if (pref_flag(kPrefDebugMode)) print_line_echo(number, line);
        statements.clear();
        format.statements(line, statements);
        for (const std::string& s : statements) {
            std::string command, why;
            int e = -1;
            if (compose_foreign_statement(s, format, &command, &why)) {
                if (command.empty()) continue;
                // Set before the command runs, so that a note made by its handler names this
                // statement.
                import_state.keyword = split_foreign_words(s)[0];
                e = execute_command_string(command.c_str(), 0);
            }
            // Tested before the error, so that a stop, which has its own result, is not also
            // printed as an unknown command.
            if (import_state.stopped) break;
            if (e != 0) print_unknown(number, s);
        }
    }
    close_read_file();
    return import_state.stopped ? import_state.stop_result : 0;
}

}  // namespace

// Output, error boxes and the entry group are saved, changed for the reading and put back on the
// single way out; messages meanwhile go through the forced prints. A failure of the reading or of
// after_end is returned ahead of one from "end".
int import_foreign_text(const ImportFormat& format, std::string_view bytes)
{
    open_read_text(decode_foreign_text(bytes));
    // The caller's entry group is set aside while the file is read and put back before "end" runs.
    const SavedGroupState group{entry_group_kind, entry_group_start, entry_group_end_pending};
    entry_group_kind = entry_group_start = entry_group_end_pending = 0;
    const bool text_was = text_output_is_on();
    switch_text_output(false);
    const int boxes_was = pref_flag(kPrefNoErrorBoxes);
    set_pref_flag(kPrefNoErrorBoxes, 1);
    import_state = ImportState{};
    deferred_glasses.clear();
    int result = 0;
    {
        OutsideFileGuard guard(OutsideReader::Import);
        // "len new" pushes the lens context itself, so it runs without run_lens_command.
        execute_command_string("len new", 0);
        import_state.lens_replaced = true;
        lens.aperture_spec_kind = 0;
        const bool pushed = push_command_context(format.letter) == 0;
        flag_set(kBitImportReading);
        if (format.start) format.start();
        result = format.read_records ? format.read_records() : read_lines(format);
        close_read_file();
        // From here on a refused command is reported as belonging to the end of the file.
        import_state.keyword.clear();
        import_state.values.clear();
        if (format.before_end) format.before_end();
        enter_wavelengths();
        enter_deferred_glasses();
        flag_clear(kBitImportReading);
        if (pushed) pop_command_context();
    }
    entry_group_kind = group.kind;
    entry_group_start = group.start;
    entry_group_end_pending = group.pending;
    // The entry ends on the lens context that "len new" pushed.
    const int end = execute_command_string("end", 0);
    set_pref_flag(kPrefNoErrorBoxes, boxes_was);
    switch_text_output(text_was);
    // after_end and the fixes need a lens that was read and ended without error; the fixes are
    // skipped as well when after_end fails.
    if (result == 0 && end == 0 && format.after_end) result = format.after_end();
    if (result == 0 && end == 0 && format.fixes) {
        aperture_fix();
        field_fix();
    }
    return result != 0 ? result : end;
}

int import_foreign_file(const ImportFormat& format, const std::string& path)
{
    // Cleared before the file is opened, so that after a failure here import_chosen_file sees that
    // the old lens is still in place and leaves its file name.
    import_state.lens_replaced = false;
    auto bytes = pf::read_file(path);
    if (!bytes) {
        format_message_string(kMsgReadFileOpen, {fmt_text(path.c_str())});
        return kShownMessage;
    }
    // Tested before import_foreign_text runs "len new", so a file over the limit leaves the
    // current lens as it was.
    if (bytes->size() > kMaxForeignFile) {
        format_message_string(kMsgImportTooLarge, {fmt_text(path.c_str()), fmt_int(static_cast<long long>(kMaxForeignFile))});
        return kShownMessage;
    }
    return import_foreign_text(format, *bytes);
}

}  // namespace vr
