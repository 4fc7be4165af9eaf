/*
 * Turns the lines of a sequential lens listing into lens commands and settings of the current
 * lens. seq_statements joins continued lines, drops comments, cuts at semicolons and takes the
 * private glass blocks for itself; import_seq_keywords then acts on one keyword at a time, told by
 * current_command. Curvature, thickness and glass go to the lens at once, while tilts, aspheric
 * terms, apertures and diffractive data gather in seq.surface until close_surface enters them. The
 * last surface has no successor to close it, so seq_before_end does. The state in seq outlives an
 * import, and seq_start clears it for the next.
 */
#include "optics/files/import_seq.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/interpreter.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"

namespace vr {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr int kAsphereTerms = 9;  // A .. J: r^4 .. r^20

// Chosen by the DAR, BEN and REV keywords; the last one read for a surface wins, and a surface
// without any of them keeps the basic mode.
enum TiltMode { kTiltBasic = 0, kTiltDar = 1, kTiltBend = 2, kTiltReverse = 3 };

// What the qualifier lines of a surface give, entered when the next surface starts.
struct SeqSurface {
    std::array<double, 6> tilt{};  // XDE YDE ZDE ADE BDE CDE
    // Kept apart from the values because a tilt written as 0 still counts as given: it makes
    // enter_tilts issue the frame, where an absent one does not.
    std::array<bool, 6> tilt_given{};
    int tilt_mode = kTiltBasic;
    std::array<double, kAsphereTerms> asphere{};
    bool asphere_given = false;
    double cir = 0;
    bool cir_given = false;
    double obscuration = 0;
    bool obscuration_given = false;
    double adx = 0, ady = 0;
    bool doe = false;
    double hor = 1, hwl = 0;
    std::map<int, double> hco;
};

// One glass row of a PRV block. A word that is not a number makes it unusable, but it stays in the
// map so that a surface naming it gets a fitting note.
struct PrivateGlass {
    std::vector<double> indices;
    bool usable = true;
    std::string line;
};

struct SeqState {
    // 1 when surface lines carry radii, 0 when they carry curvatures. RDM switches it for the
    // surface lines that follow, not for those already entered.
    int radius_flag = 1;
    bool image_set = false;
    bool wavelengths_ordered = false;
    // True from a successful open_surface to the next close_surface. It makes a second close
    // harmless, so each set of qualifiers is entered once.
    bool open = false;
    SeqSurface surface;
    std::string pending;  // a line continued with '&'
    bool in_prv = false;
    std::vector<double> prv_wavelengths;  // micrometres
    std::map<std::string, PrivateGlass> prv;
};
SeqState seq;

std::string num(double v) { return import_number(v); }

std::string upper(const std::string& s) { return import_upper(s); }

std::string trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Accepts a word only if all of it is a finite decimal number; *v is left alone on failure. The
// character check after strtod turns away forms that strtod itself takes, such as hexadecimal
// 0x10.
bool is_number(const std::string& w, double* v)
{
    if (w.empty()) return false;
    char* end = nullptr;
    const double x = std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != 0 || !std::isfinite(x)) return false;
    for (unsigned char c : w)
        if (!(std::isdigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    *v = x;
    return true;
}

// Text values go through strtod, which yields 0 for a word without a leading number. INF becomes
// 1e20, so a radius of INF ends as a curvature of 1e-20 and needs no special case in surface_data.
double number_argument(int i)
{
    if (value_is_text(i)) {
        const std::string t = upper(value_text(i));
        if (t == "INF" || t == "INFINITY") return 1e20;
        return std::strtod(t.c_str(), nullptr);
    }
    return value_real(i);
}

int lens_command(const std::string& c) { return run_lens_command(c); }

// ---- Glasses ----

void model_glass(int s, double nd, double vd)
{
    import_use_model_glass(s, "SRF" + std::to_string(s) + "GL", nd, vd);
}

// Tries the written forms in a fixed order: a leading quote means a private glass, a colon an
// index and V-number, and the rest is a catalog name with an optional maker suffix. A form that is
// recognised but unusable ends in a note and does not fall through to the next one.
void text_glass(int s, const std::string& written)
{
    const std::string g = upper(written);
    if (g.size() >= 2 && g.front() == '\'') {
        // The closing quote is optional: both 'ABC' and 'ABC give ABC, as the length drops by 2 or
        // by 1. private_glass_line strips names the same way, which keeps the map keys matching.
        const std::string name = g.substr(1, g.size() - (g.back() == '\'' ? 2 : 1));
        auto it = seq.prv.find(name);
        if (it == seq.prv.end()) {
            import_note(s, "glass " + written, "no private glass of this name");
        } else if (!it->second.usable) {
            import_note(s, "glass " + written, "its private glass is given by a formula the program does not read");
        } else if (!import_name_is_safe(name) || name.empty() || name.size() > kGlassNameLength) {
            import_note(s, "glass " + written, "the name cannot be used");
        } else {
            const auto& n = it->second.indices;
            std::vector<double> w(seq.prv_wavelengths.begin(), seq.prv_wavelengths.end());
            // Wavelengths beyond the glass's last index are dropped, since they have no index to
            // pair with: 5 wavelengths and 3 indices leave the first 3.
            w.resize(std::min(w.size(), n.size()));
            import_use_table_glass(s, name, w, n);
        }
        return;
    }
    const std::size_t colon = g.find(':');
    if (colon != std::string::npos) {
        double nd = 0, vd = 0;
        // Both halves must be whole numbers in range, so 1.5:60 gives nd 1.5 and vd 60, while 1:60
        // or 1.5:0 is noted and the medium stays as it was.
        if (is_number(g.substr(0, colon), &nd) && is_number(g.substr(colon + 1), &vd) && nd > 1 && vd > 0) {
            model_glass(s, nd, vd);
        } else {
            import_note(s, "glass " + written, "not an index and V-number");
        }
        return;
    }
    // Cutting at the last underscore lets the glass name hold underscores itself: A_B_C splits
    // into the name A_B and the suffix C. Without an underscore the whole word is the name and
    // maker stays -1.
    const std::size_t cut = g.rfind('_');
    const std::string base = cut == std::string::npos ? g : g.substr(0, cut);
    const std::string suffix = cut == std::string::npos ? std::string() : g.substr(cut + 1);
    const int maker = suffix.empty() ? -1 : import_maker_slot(suffix);
    if (maker >= 0) {
        // A maker's name restricts the lookup to that maker's catalog, so that a glass of the
        // same name from another maker is never taken in its place.
        const std::string padded = import_find_in_slot(maker, base);
        if (!padded.empty()) {
            import_use_catalog_glass(s, maker, padded);
            return;
        }
    }
    std::string prefix;
    if (suffix == "HOYA") prefix = "H_";
    else if (suffix == "OHARA") prefix = "O_";
    const std::string name = prefix + base;
    // The length is checked before padding because p holds kGlassNameLength characters and one
    // more.
    if (!name.empty() && name.size() <= kGlassNameLength && import_name_is_safe(name)) {
        char p[kGlassNameLength + 1];
        pad_glass_name(name.c_str(), p);
        int slot = -1;
        if (find_catalog_glass(p, &slot) >= 0) {
            import_use_catalog_glass(s, slot, p);
            return;
        }
    }
    import_note(s, "glass " + written, "in no catalog; the medium is left as it was");
}

// Surface data of the SO, S and SI lines: curvature (or radius), thickness, glass, REFL.
void surface_data(int s)
{
    if (value_count() < 1) return;
    const double c = number_argument(0);
    // A radius of 0 stands for a flat surface and must not be divided by; a radius of 50 becomes a
    // curvature of 0.02. With radius_flag at 0 the value is already a curvature.
    if (seq.radius_flag) lens_command("cv " + num(c == 0 ? 0.0 : 1.0 / c));
    else lens_command("cv " + num(c));
    if (value_count() > 1) lens_command("th " + num(number_argument(1)));
    // The third value is the glass and REFL may stand there or later. Anything else after the
    // glass is noted and skipped, so it cannot replace the medium just set.
    for (int i = 2; i < value_count(); ++i) {
        if (value_is_text(i) && upper(value_text(i)) == "REFL") {
            // The object surface cannot be a mirror here; REFL on surface 0 is passed over without
            // a note.
            if (s > 0) lens_command("gla reflect");
            continue;
        }
        if (i != 2) {
            import_note(s, import_statement_text(), "a value after the glass that is not REFL");
            continue;
        }
        if (value_is_text(i)) {
            text_glass(s, value_text(i));
        } else if (value_type(i) == 2) {
            // A real glass code has the index before the point and the V-number after it: 517.642
            // gives 1.517 and 64.2. A whole part above 999 is read as six decimals, so 516800.642
            // gives 1.5168.
            const double g = value_real(i);
            const double whole = std::floor(g);
            const double nd = whole > 999 ? whole * 1e-6 + 1 : whole * 0.001 + 1;
            model_glass(s, nd, (g - whole) * 100);
        } else {
            // An integer code packs both into six digits: 517642 gives 517 for an index of 1.517
            // and 642 for a V-number of 64.2.
            const int g = value_int(i);
            model_glass(s, (g / 1000) * 0.001 + 1, (g % 1000) * 0.1);
        }
    }
}

// ---- Qualifiers entered at the end of a surface ----

void enter_tilts(int s, const SeqSurface& q)
{
    bool any = false;
    for (bool g : q.tilt_given) any = any || g;
    // Without a given tilt or decenter, BEN still has an effect of its own, while DAR and REV have
    // no frame to work on and add nothing.
    if (!any) {
        if (q.tilt_mode == kTiltBend) lens_command("ben");
        return;
    }
    static const char* const names[6] = {"dcx", "dcy", "dcz", "tla", "tlb", "tlc"};
    if (q.tilt_mode == kTiltReverse) {
        // The frame applies after the surface, inverted: a new surface of no thickness, in the
        // medium that follows, carries the inverse frame and takes over the thickness.
        // Tilt then decenter turns about z, y, x in that order, so the negated angles undo the
        // decenter-then-tilt frame exactly.
        const SurfaceRecord& r = surface_table[s];
        // Thickness and medium are read before "th 0" overwrites the record that r refers to; the
        // thickness is handed to the new surface below.
        const double t = r.thickness;
        const bool mirror = r.medium_kind == kMediumMirror;
        // A mirror's own record does not tell what the light travels in afterwards, so the medium
        // of the surface before it is asked. For a refracting surface its own medium is the one
        // that follows.
        const bool in_air = mirror ? (s > 0 && surface_table[s - 1].medium_kind == kMediumAir)
                                   : r.medium_kind == kMediumAir;
        lens_command("th 0");
        if (!import_go_to_surface(s + 1)) return;
        lens_command("th " + num(t));
        if (!in_air) {
            // The new surface picks up its glass from the one just before it, which keeps the
            // space after the reversed surface in the same medium.
            if (mirror) import_note(s, "REV", "the surface after a mirror in glass is entered in air");
            else lens_command("pk gla -1");
        }
        lens_command("dt -1");
        // Zero terms are skipped here because negating them changes nothing: YDE 2 and ADE 10 give
        // "dcy -2" and "tla -10" alone.
        for (int i = 0; i < 6; ++i)
            if (q.tilt[i] != 0) lens_command(std::string(names[i]) + " " + num(-q.tilt[i]));
        return;
    }
    lens_command("dt 1");
    // Unlike the reversed case, a term given as 0 is written too, so the test is on tilt_given and
    // not on the value.
    for (int i = 0; i < 6; ++i)
        if (q.tilt_given[i]) lens_command(std::string(names[i]) + " " + num(q.tilt[i]));
    // DAR adds an rco with the surface's own number, after the frame is in place.
    if (q.tilt_mode == kTiltDar) lens_command("rco " + std::to_string(s));
    if (q.tilt_mode == kTiltBend) {
        if (q.tilt_given[5] && q.tilt[5] != 0) import_note(s, "CDE " + num(q.tilt[5]), "a bend derives its own twist");
        lens_command("ben");
    }
}

// Picks the form by the highest nonzero term. Up to D (r^10) the four fixed coefficients are
// enough; beyond that the general radial asphere is needed. Terms that are all zero enter nothing,
// even if they were written.
void enter_asphere(const SeqSurface& q)
{
    if (!q.asphere_given) return;
    int highest = -1;
    for (int i = 0; i < kAsphereTerms; ++i)
        if (q.asphere[static_cast<std::size_t>(i)] != 0) highest = i;
    if (highest < 0) return;
    if (highest <= 3) {
        static const char* const names[4] = {"ad", "ae", "af", "ag"};
        // Writes the zeros below the highest term as well, so a surface with only C set gets "ad
        // 0", "ae 0" and then af.
        for (int i = 0; i <= highest; ++i) lens_command(std::string(names[i]) + " " + num(q.asphere[static_cast<std::size_t>(i)]));
        return;
    }
    // A holds r^4: the general radial asphere's AS2.
    lens_command("asp asr " + std::to_string(2 * (highest + 2)));
    for (int i = 0; i <= highest; ++i)
        if (q.asphere[static_cast<std::size_t>(i)] != 0)
            lens_command("as" + std::to_string(i + 2) + " " + num(q.asphere[static_cast<std::size_t>(i)]));
}

// Combines CIR, CIR OBS, ADX and ADY, which may come in any order on a surface's lines; this is
// why they wait until the surface is closed. The object surface gets no aperture.
void enter_apertures(int s, const SeqSurface& q)
{
    int letters = 0;
    auto ellipse = [&](int action, double r) {
        const std::string l(1, static_cast<char>('a' + letters));
        ++letters;
        // The count of lettered apertures is raised before the letter is used, 1 for a and 2 for
        // b.
        lens_command("apn " + std::to_string(letters));
        lens_command("atp " + l + " 1");
        lens_command("aac " + l + " " + std::to_string(action));
        // The ellipse is given by its edges and not by centre and radius: a radius of 5 with ADY 2
        // and ADX 0 gives y from -3 to 7 and x from -5 to 5.
        lens_command("ay1 " + l + " " + num(q.ady - r));
        lens_command("ay2 " + l + " " + num(q.ady + r));
        lens_command("ax1 " + l + " " + num(q.adx - r));
        lens_command("ax2 " + l + " " + num(q.adx + r));
    };
    if (q.cir_given && s > 0) {
        const double r = std::fabs(q.cir);
        // A centred circle can stay a checked aperture; a moved one becomes a clear ellipse,
        // action 4. An obscuration is an ellipse in either case, action 2, moved by the same
        // offsets.
        if (q.adx != 0 || q.ady != 0) ellipse(4, r);
        else lens_command("ap chk " + num(r));
    }
    if (q.obscuration_given && s > 0) ellipse(2, std::fabs(q.obscuration));
}

// Needs at least one coefficient and a positive HWL; if either is missing, the surface keeps its
// shape and only a note is left. A bare DIF DOE therefore adds no diffractive data.
void enter_doe(int s, const SeqSurface& q)
{
    if (!q.doe) return;
    int highest = 0;
    for (const auto& [i, c] : q.hco)
        if (i > highest) highest = i;
    if (highest == 0 || q.hwl <= 0) {
        import_note(s, "DIF DOE", "no phase coefficients or construction wavelength");
        return;
    }
    // The order is twice the highest coefficient number, so C3 as the highest gives "doe dfr 6".
    // It is set before the df coefficients are written.
    lens_command("doe dfr " + std::to_string(2 * highest));
    lens_command("dor " + std::to_string(static_cast<int>(std::lround(q.hor))));
    // HWL is in nanometres and the command takes micrometres: 587.6 becomes 0.5876.
    lens_command("dwv " + num(q.hwl / 1000.0));
    for (const auto& [i, c] : q.hco) lens_command("df" + std::to_string(i) + " " + num(c));
}

// Enters the gathered qualifiers of the current surface. The flag is cleared and the record
// emptied before the commands run, so the next surface starts from defaults whatever happens
// below.
void close_surface()
{
    if (!seq.open) return;
    seq.open = false;
    const int s = import_state.surface;
    const SeqSurface q = seq.surface;
    seq.surface = SeqSurface{};
    // A command may have left another surface current, and the lens commands below act on the
    // current one.
    if (lens.current_surface != s) import_go_to_surface(s);
    enter_asphere(q);
    enter_apertures(s, q);
    enter_doe(s, q);
    // Tilts come last because REV moves on to an added surface; aspheric, aperture or diffractive
    // commands issued after that would land on the wrong one.
    enter_tilts(s, q);
}

// Closes the surface before and moves to n. If the move fails, seq.open stays false, so a later
// close has nothing to enter.
bool open_surface(int n)
{
    close_surface();
    if (!import_go_to_surface(n)) return false;
    seq.open = true;
    return true;
}

// ---- Lines ----

// The pieces of a line between the separators that stand outside quotes.
std::vector<std::string> split_outside_quotes(const std::string& line, char separator)
{
    // At least one piece comes back, even for an empty line, and without_comment relies on this
    // when it takes the first. A quote mark is closed by its own kind alone, and an unclosed one
    // runs to the end of the line.
    std::vector<std::string> out;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(line.substr(start));
    return out;
}

// A '!' outside quotes starts a comment.
std::string without_comment(const std::string& line) { return split_outside_quotes(line, '!')[0]; }

std::string first_word(const std::string& s)
{
    std::size_t e = 0;
    while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
    return upper(s.substr(0, e));
}

// TITLE, TITL, TIT and INI take the rest of the statement as one text, its quotes dropped.
bool quoted_text_statement(const std::string& st, std::string* out)
{
    const std::string w = first_word(st);
    if (w != "TITLE" && w != "TITL" && w != "TIT" && w != "INI") return false;
    std::string text = trim(st.substr(w.size()));
    // The outer quotes go only if they match, so an apostrophe at one end of a title stays in it.
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    // The text is wrapped in double quotes again for the command reader, so inner double quotes
    // and backslashes get a backslash. TIT 'A "B" C' becomes TITL "A \"B\" C".
    std::string escaped;
    for (char c : text) {
        if (c == '"' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    *out = (w == "INI" ? "INI" : "TITL") + std::string(" \"") + escaped + "\"";
    return true;
}

// A line of a PRV block: the table's wavelengths, a glass of indices, or its END.
void private_glass_line(const std::string& st)
{
    const std::vector<std::string> words = split_foreign_words(st);
    if (words.empty()) return;
    const std::string key = upper(words[0]);
    if (key == "END") {
        seq.in_prv = false;
        return;
    }
    if (key == "PWL") {
        // One wavelength list serves all private glasses, and a new PWL replaces it. Values turn
        // from nanometres into micrometres, 656.3 into 0.6563, and words that are not numbers are
        // skipped.
        seq.prv_wavelengths.clear();
        for (std::size_t i = 1; i < words.size(); ++i) {
            double v = 0;
            if (is_number(words[i], &v)) seq.prv_wavelengths.push_back(v / 1000.0);
        }
        return;
    }
    if (words[0].front() == '\'') {
        // Names are kept in upper case because text_glass looks them up that way.
        std::string name = upper(words[0]);
        name = name.substr(1, name.size() - (name.size() > 1 && name.back() == '\'' ? 2 : 1));
        PrivateGlass g;
        g.line = st;
        for (std::size_t i = 1; i < words.size(); ++i) {
            double v = 0;
            if (is_number(words[i], &v)) g.indices.push_back(v);
            else g.usable = false;
        }
        if (g.indices.empty()) g.usable = false;
        // A name given twice keeps the later row.
        seq.prv[name] = g;
    }
}

void seq_start()
{
    seq = SeqState{};
    // With -1 the first S line opens surface 0 even if no SO line came before it, since each S
    // goes to the current number plus one.
    import_state.surface = -1;
}

// Cuts one raw line into statements for the keyword reader and may hand on none. The text of a
// continued line waits in seq.pending, joined to the next line by a blank.
void seq_statements(const std::string& raw, std::vector<std::string>& out)
{
    std::string line = seq.pending.empty() ? raw : seq.pending + " " + raw;
    seq.pending.clear();
    // The comment goes first, so an & followed by a comment still counts as the last character of
    // the line.
    line = trim(without_comment(line));
    if (!line.empty() && line.back() == '&') {
        seq.pending = line.substr(0, line.size() - 1);
        if (seq.pending.size() > 4096) seq.pending.clear();  // a run of continuations without end
        return;
    }
    for (const std::string& piece : split_outside_quotes(line, ';')) {
        const std::string st = trim(piece);
        if (st.empty()) continue;
        // Inside a block the statements are consumed here and never reach out, so glass names are
        // not taken for keywords. The flag lasts over lines until END, which closes the block and
        // not the lens.
        if (seq.in_prv) {
            private_glass_line(st);
            continue;
        }
        if (first_word(st) == "PRV") {
            seq.in_prv = true;
            continue;
        }
        std::string q;
        if (quoted_text_statement(st, &q)) out.push_back(q);
        else out.push_back(st);
    }
}

void seq_before_end()
{
    // The last surface must be closed before its number is used below, because REV may add a
    // surface to the lens.
    close_surface();
    // Without an SI line the image surface is the one after the last surface read.
    if (!seq.image_set && import_state.surface >= 0) import_go_to_surface(import_state.surface + 1);
    auto& t = import_state.wavelengths;
    const int n = static_cast<int>(t.size());
    if (!seq.wavelengths_ordered && n > 1) {
        // The file did not say which wavelength is the reference: the middle one.
        const int middle = n % 2 == 1 ? (n - 1) / 2 : n / 2 - 1;
        import_reference_wavelength(middle + 1);
    }
    for (const auto& [name, g] : seq.prv)
        if (!g.usable) import_lens_note("private glass " + name, "given by a formula the program does not read");
}

double tilt_value() { return number_argument(0); }

}  // namespace

const ImportFormat seq_import_format = {'i', 261, kSeqSilent, ".seq", seq_start, seq_statements, seq_before_end, nullptr, true, nullptr};

// Carries out one keyword. The values are taken first, since the cases below read them by
// position, and qualifiers are only stored for close_surface.
int import_seq_keywords()
{
    import_take_values();
    const int s = import_state.surface;
    const int row = current_command;
    // Both ranges rely on consecutive rows in the header's enum: row 6106 less kSeqA is index 2,
    // the C term in r^8, and row 6117 less kSeqXde is index 4, BDE. Rows inserted between them
    // would shift the meaning.
    if (row >= kSeqA && row < kSeqA + kAsphereTerms) {
        seq.surface.asphere[static_cast<std::size_t>(row - kSeqA)] = number_argument(0);
        seq.surface.asphere_given = true;
        return 0;
    }
    if (row >= kSeqXde && row <= kSeqCde) {
        const std::size_t i = static_cast<std::size_t>(row - kSeqXde);
        seq.surface.tilt[i] = tilt_value();
        seq.surface.tilt_given[i] = true;
        return 0;
    }
    switch (row) {
    case kSeqRdm: {
        int f = 1;
        if (value_count() > 0) {
            // Text starting with N turns radii off and other text turns them on; a number counts
            // as on unless it is 0. RDM without a value means radii.
            if (value_is_text(0)) f = upper(value_text(0)).rfind("N", 0) == 0 ? 0 : 1;
            else f = value_int(0) != 0 ? 1 : 0;
        }
        seq.radius_flag = f;
        return 0;
    }
    case kSeqTitle: {
        const std::string t = value_text(0);
        // Up to 32 characters fit whole; a longer title is cut to 29 and three dots, again 32. The
        // first note keeps up to 80 characters of it.
        if (t.size() < 33) std::snprintf(lens.title, sizeof lens.title, "%s", t.c_str());
        else std::snprintf(lens.title, sizeof lens.title, "%.29s...", t.c_str());
        std::memcpy(lens.title_saved, lens.title, sizeof lens.title);
        std::snprintf(lens.notes[0], sizeof lens.notes[0], "%.80s", t.c_str());
        return 0;
    }
    case kSeqIni: {
        std::string t = value_text(0);
        if (!t.empty() && t.front() == '\'') t.erase(0, 1);
        if (!t.empty() && t.back() == '\'') t.pop_back();
        std::snprintf(lens.designer, sizeof lens.designer, "%.10s", t.c_str());
        std::memcpy(lens.designer_saved, lens.designer, sizeof lens.designer);
        return 0;
    }
    case kSeqEpd: import_entrance_pupil(number_argument(0)); return 0;
    case kSeqFno: import_f_number(number_argument(0)); return 0;
    case kSeqDim: {
        const std::string u = upper(value_text(0));
        // lens_units holds millimetres per lens unit. The first letter decides, and an unknown one
        // leaves the unit unchanged.
        if (!u.empty() && u[0] == 'C') lens.lens_units = 10;
        else if (!u.empty() && u[0] == 'I') lens.lens_units = 25.4;
        else if (!u.empty() && u[0] == 'M') lens.lens_units = 1;
        return 0;
    }
    case kSeqWl: {
        // The old list is copied before it is cleared so that positive weights carry over by
        // position; new positions start at weight 1. Wavelengths are scaled from nanometres, and
        // the first one refused ends the list.
        auto old = import_state.wavelengths;
        import_state.wavelengths.clear();
        for (int i = 0; i < value_count(); ++i) {
            const double w = i < static_cast<int>(old.size()) && old[static_cast<std::size_t>(i)].weight > 0
                                 ? old[static_cast<std::size_t>(i)].weight
                                 : 1.0;
            if (!import_set_wavelength(i + 1, number_argument(i) * 0.001, w)) break;
        }
        return 0;
    }
    case kSeqRef:
        import_reference_wavelength(value_int(0));
        // Keeps seq_before_end from replacing the stated reference by the middle wavelength.
        seq.wavelengths_ordered = true;
        return 0;
    case kSeqWtw:
        // Weights go to wavelengths already read; values beyond that count are ignored.
        for (int i = 0; i < value_count() && i < static_cast<int>(import_state.wavelengths.size()); ++i)
            import_state.wavelengths[static_cast<std::size_t>(i)].weight = number_argument(i);
        return 0;
    case kSeqYan:
        if (value_count() < 1) return 0;
        lens.field_kind = 1;
        // The last value of the list is taken as the field, turned from degrees into radians: 20
        // becomes about 0.349. YAN and YOB also clear field_fix, so they override an earlier YIM.
        lens.field_angle = number_argument(value_count() - 1) * kDegree;
        import_state.field_fix = false;
        return 0;
    case kSeqYob:
        if (value_count() < 1) return 0;
        lens.field_kind = 0;
        lens.object_height = number_argument(value_count() - 1);
        import_state.field_fix = false;
        return 0;
    case kSeqYim:
        if (value_count() < 1) return 0;
        // The image height waits in pending_field_height with field_fix set, and the object height
        // is 1 for the time being.
        import_state.field_fix = true;
        import_state.pending_field_height = number_argument(value_count() - 1);
        lens.field_kind = 0;
        lens.object_height = 1;
        return 0;
    case kSeqXField:
        for (int i = 0; i < value_count(); ++i)
            if (number_argument(i) != 0) {
                import_lens_note(import_statement_text(), "the field is given by y values only");
                break;
            }
        return 0;
    case kSeqAc:
        if (number_argument(0) != 0) import_note(s, import_statement_text(), "not taken");
        return 0;
    case kSeqSo:
        if (!open_surface(0)) return 0;
        surface_data(0);
        return 0;
    case kSeqS:
    case kSeqSi: {
        // An S without values is ignored before anything is closed. An SI without values still
        // opens the image surface and leaves its curvature and thickness untouched.
        if (row == kSeqS && value_count() < 1) return 0;
        // The surface before may have grown by one (REV) when it is closed.
        close_surface();
        const int next = import_state.surface + 1;
        if (!open_surface(next)) return 0;
        if (row == kSeqSi) seq.image_set = true;
        surface_data(next);
        return 0;
    }
    case kSeqSto: import_set_stop(s); return 0;
    // The same solve command as THI HMY with a height of 0.
    case kSeqPim: lens_command("py 0"); return 0;
    case kSeqCir: {
        if (value_count() > 0 && value_is_text(0)) {
            const std::string w = upper(value_text(0));
            // The obscuration has fields of its own, so a surface can hold both a clear circle and
            // an OBS one.
            if (w == "OBS") {
                seq.surface.obscuration = number_argument(1);
                seq.surface.obscuration_given = true;
            } else {
                import_note(s, import_statement_text(),
                            w == "EDG" ? "an edge for drawing the program does not keep" : "not an aperture the program has");
            }
            return 0;
        }
        seq.surface.cir = number_argument(0);
        seq.surface.cir_given = true;
        return 0;
    }
    case kSeqAdx: seq.surface.adx = number_argument(0); return 0;
    case kSeqAdy: seq.surface.ady = number_argument(0); return 0;
    case kSeqK: lens_command("cc " + num(number_argument(0))); return 0;
    // Only the mode is noted, as the tilt values it governs may still follow.
    case kSeqDar: seq.surface.tilt_mode = kTiltDar; return 0;
    case kSeqBen: seq.surface.tilt_mode = kTiltBend; return 0;
    case kSeqRev: seq.surface.tilt_mode = kTiltReverse; return 0;
    case kSeqTem: lens_command("tem " + num(number_argument(0))); return 0;
    case kSeqThi: {
        const std::string q = value_count() > 0 ? upper(value_text(0)) : std::string();
        if (q == "HMY") lens_command("py " + num(value_count() > 1 ? number_argument(1) : 0.0));
        else if (q == "HCY") lens_command("pyc " + num(value_count() > 1 ? number_argument(1) : 0.0));
        else import_note(s, import_statement_text(), "a thickness solve the program does not have");
        return 0;
    }
    case kSeqPik: {
        // PIK item Sa [Zn] item Sb [Zn] [scale [offset]]
        std::vector<std::string> words;
        std::vector<double> values;
        // Words and numbers are gathered apart, so only the order within each kind matters.
        // Surface words are S and a digit, Z words are dropped, and the remaining words are the
        // items.
        for (int i = 0; i < value_count(); ++i) {
            if (value_is_text(i)) words.push_back(upper(value_text(i)));
            else values.push_back(number_argument(i));
        }
        std::vector<std::string> items, surfaces;
        for (const std::string& w : words) {
            if (w.size() > 1 && w[0] == 'S' && std::isdigit(static_cast<unsigned char>(w[1]))) surfaces.push_back(w);
            else if (w.size() > 1 && w[0] == 'Z' && std::isdigit(static_cast<unsigned char>(w[1]))) continue;
            else items.push_back(w);
        }
        const double scale = values.size() > 0 ? values[0] : 1.0;
        const double offset = values.size() > 1 ? values[1] : 0.0;
        const bool curvature = items.size() == 2 && items[0] == items[1] && (items[0] == "RDY" || items[0] == "CUY");
        const bool thickness = items.size() == 2 && items[0] == items[1] && items[0] == "THI";
        // Both items must name the same quantity, and only the sign of the scale can be kept, so a
        // scale other than 1 or -1 is refused with a note.
        if (surfaces.size() != 2 || (!curvature && !thickness) || std::fabs(std::fabs(scale) - 1.0) > 1e-12) {
            import_note(s, import_statement_text(), "a pickup the program does not have");
            return 0;
        }
        const int a = std::atoi(surfaces[0].c_str() + 1), b = std::atoi(surfaces[1].c_str() + 1);
        if (!surface_in_lens(a) || !surface_in_lens(b) || a == b) {
            import_note(s, import_statement_text(), "a surface outside the lens");
            return 0;
        }
        // The pickup is written on surface a, with its source given relative to it: PIK THI S5 THI
        // S3 -1 0.5 becomes "pk thm -2 0.5" on surface 5. The current surface is then restored,
        // because the lines that follow still belong to it.
        const int back = lens.current_surface;
        set_current_surface(a);
        if (curvature) lens_command(std::string("pk ") + (scale < 0 ? "cvm " : "cv ") + std::to_string(b - a) + " " + num(offset));
        else lens_command(std::string("pk ") + (scale < 0 ? "thm " : "th ") + std::to_string(b - a) + " " + num(offset));
        set_current_surface(back);
        return 0;
    }
    case kSeqDif:
        if (upper(value_text(0)) == "DOE") seq.surface.doe = true;
        else import_note(s, import_statement_text(), "a diffractive surface the program does not have");
        return 0;
    case kSeqHct:
        if (upper(value_text(0)) != "R") {
            // Dropping the mark keeps enter_doe from reading coefficients of another kind as
            // radial ones.
            seq.surface.doe = false;
            import_note(s, import_statement_text(), "only radial phase coefficients are taken");
        }
        return 0;
    case kSeqHor: seq.surface.hor = number_argument(0); return 0;
    case kSeqHwl: seq.surface.hwl = number_argument(0); return 0;
    case kSeqHco: {
        const std::string c = upper(value_text(0));
        // The number follows the C, so C3 fills entry 3. A word of another form gives 0 and fails
        // the range test, which keeps entries within 1 to 20.
        const int i = c.size() > 1 && c[0] == 'C' ? std::atoi(c.c_str() + 1) : 0;
        if (i >= 1 && i <= 20) seq.surface.hco[i] = number_argument(1);
        else import_note(s, import_statement_text(), "not a radial phase coefficient");
        return 0;
    }
    default:
        return 0;  // the keywords that carry nothing for the lens
    }
}

}  // namespace vr
