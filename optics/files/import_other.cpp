/*
 * Reads a foreign text lens file into the lens in two steps. other_statements reshapes the raw
 * lines: it drops what precedes the lens, takes the title itself and rewrites maker codes into
 * keywords. import_other_keywords then carries out each keyword, mostly by building lens commands.
 * Both steps share import_state, whose current surface moves on only when a medium line (air,
 * glass or glass pickup) is handled, so that line must follow the surface's other data. The mirror
 * parity in import_state carries the direction of travel from one medium line to the next.
 */
#include "optics/files/import_other.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "optics/files/file_layer.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"

namespace vr {

// When set, it replaces the argument list entirely; a null result then leaves the glass name
// untranslated.
const char* (*import_translation_override)(const char* name) = nullptr;

namespace {

constexpr int kMaxIndices = 5;

struct OtherState {
    bool lens_found = false;   // the "LENS" line was met (or line 100 passed without it)
    bool title_next = false;   // the line after "LENS" is the title
    // Set once the current surface has its asphere type, so that a second asphere line continues
    // the coefficients; cleared at each step to a new surface.
    bool asphere_started = false;
};
OtherState other;

// The catalog codes a line may start with, and the keywords they become.
constexpr const char* kCatalogCodes[] = {"GLASS", "SCHOT", "OHARA", "CHNCE", "SOVIR", "SPECL",
                                         "GLSCV", "GLSRD", "OHRCV", "OHRRD", "CNCCV", "CNCRD",
                                         "SVRCV", "SVRRD", "HYACV", "HYARD", "SPLCV", "SPLRD"};

std::string num(double v) { return import_number(v); }

std::string e12(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.12e", v);
    return b;
}

bool starts_with_any_case(const std::string& line, const char* word)
{
    // Only the line is folded to upper case, so the word must be passed in capitals. Nothing is
    // asked of the character after it: a name glued to a code still matches.
    const std::size_t n = std::strlen(word);
    if (line.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

void other_start()
{
    // The state outlives one import, so without this reset a second file would start as if its
    // "LENS" line had already been met.
    other = OtherState{};
}

void other_statements(const std::string& line, std::vector<std::string>& out)
{
    const int n = import_state.line_number;
    if (!other.lens_found) {
        // Whatever stands before the "LENS" line is a header of the writing program.
        if (n <= 100) {
            if (!starts_with_any_case(line, "LENS")) return;
            other.lens_found = true;
            other.title_next = true;
            out.push_back(line);
            return;
        }
        // There is no return here: this line is already read as a statement. Since title_next
        // stays false, such a file gets no title.
        other.lens_found = true;
    } else if (other.title_next) {
        // The title is taken before the ';' test below, so a title may begin with a semicolon, and
        // an empty line here gives an empty title.
        other.title_next = false;
        std::size_t from = starts_with_any_case(line, kOtherTitleTag) ? 5 : 0;
        while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
        import_set_title(from < line.size() ? line.substr(from) : std::string());
        return;
    }
    if (!line.empty() && line[0] == ';') return;
    std::string text = line;
    bool medium = false;
    for (const char* code : kCatalogCodes)
        if (starts_with_any_case(line, code)) {
            std::string lower;
            for (const char* c = code; *c; ++c) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
            // Cutting at 5 relies on every entry of kCatalogCodes having five letters. The added
            // blank parts a glued name from its keyword: "SCHOTBK7 1.5" becomes "schot BK7 1.5".
            // HOYA has four letters and is therefore handled apart.
            text = lower + " " + line.substr(5);
            medium = true;
            break;
        }
    if (!medium && starts_with_any_case(line, "HOYA")) {
        text = "hoya " + line.substr(4);
        medium = true;
    }
    if (!medium && starts_with_any_case(line, "AIR")) medium = true;
    if (medium && import_state.surface >= max_surfaces) {
        // The medium line would step beyond the lens table.
        import_state.stopped = true;
        import_state.stop_result = kShownMessage;
        format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
        return;
    }
    out.push_back(text);
}

int other_after_end()
{
    const int s = lens.aperture_stop_surface;
    // Drops the aperture check on the stop surface, but only in wide-angle ray aiming and when the
    // stop lies inside the lens.
    if (lens.ray_aiming_mode == kAimWideAngle && surface_in_lens(s)) surface_table[s].aperture_checked = 0;
    return 0;
}

void step_surface()
{
    other.asphere_started = false;
    const int next = import_state.surface + 1;
    import_go_to_surface(next);
}

// The index values of a medium line from value first on (at most five); an index written as
// exactly 1 in the name's place counts as not given.
struct Indices {
    std::vector<double> values;
    std::vector<bool> given;
};

double value_as_real(int i)
{
    // A value held as text is read up to its first non-numeric character; text without a leading
    // number gives 0.
    if (value_is_text(i)) return std::strtod(value_text(i).c_str(), nullptr);
    return value_real(i);
}

Indices take_indices(int first, bool first_is_name_place)
{
    Indices x;
    for (int i = first; i < value_count() && static_cast<int>(x.values.size()) < kMaxIndices; ++i) {
        const double v = value_as_real(i);
        x.values.push_back(v);
        // For a line with 1 and -1.5, the 1 is marked as not given. Otherwise it would count as a
        // positive index and hide the mirror that -1.5 announces.
        x.given.push_back(!(first_is_name_place && i == first && v == 1.0));
    }
    return x;
}

// With parity 0 the surface is a mirror when no given index is positive, with parity 1 when
// none is negative; a line without indices is no mirror with parity 0 and one with parity 1.
bool mirror_test(const Indices& x)
{
    bool any = false, positive = false, negative = false;
    for (std::size_t i = 0; i < x.values.size(); ++i) {
        if (!x.given[i]) continue;
        any = true;
        if (x.values[i] > 0) positive = true;
        if (x.values[i] < 0) negative = true;
    }
    // With parity 0, -1.5 makes a mirror and the parity becomes 1. A following -1.5 is then
    // ordinary glass in reflected light, while a following 1.5 is a second mirror and brings the
    // parity back to 0. An index of 0 counts as neither sign.
    if (import_state.mirror_parity == 0) return any && !positive;
    return !negative;
}

void make_mirror(int s)
{
    // The parity flips for surface 0 as well, although no reflect command is issued there.
    import_state.mirror_parity ^= 1;
    if (s > 0) run_lens_command("gla reflect");
}

// True when the catalogs hold the glass: it becomes the surface's glass.
bool catalog_lookup(int s, const std::string& name)
{
    // The length test must come before the padding, since the buffer below holds just
    // kGlassNameLength characters and the terminator.
    if (name.empty() || name.size() > kGlassNameLength || !import_name_is_safe(name) ||
        name.find(' ') != std::string::npos)
        return false;
    char padded[kGlassNameLength + 1];
    pad_glass_name(import_upper(name).c_str(), padded);
    int slot = -1;
    if (find_catalog_glass(padded, &slot) < 0) return false;
    import_glass_command(s, trimmed_glass_name(padded));
    return true;
}

// The part of the lookup for a glass the catalogs lack: a table glass of the file's indices,
// one per wavelength of the lens.
void table_glass(int s, const std::string& name, const Indices& x)
{
    const std::string upper = import_upper(name);
    if (x.values.empty() || !x.given[0]) {
        // Without an index there is nothing to make a table glass of.
        import_note(s, "glass " + upper, "in no glass catalog and given without indices; the surface stays air");
        return;
    }
    // The name goes into the command quoted; one the command line cannot hold is refused.
    if (upper.empty() || upper.find(' ') != std::string::npos || !import_name_is_safe(upper)) {
        import_note(s, "glass " + upper, "the name cannot be used");
        return;
    }
    std::string words = upper;
    char b[40];
    // The shorter of the two counts decides: five indices in a lens of three wavelengths write
    // three. The wavelengths must therefore be set before the glass line is handled.
    for (int i = 0; i < lens.wavelength_count && i < static_cast<int>(x.values.size()); ++i) {
        std::snprintf(b, sizeof b, " %.12f", x.values[static_cast<std::size_t>(i)]);
        words += b;
    }
    import_glass_command(s, words);
}

void glass_row(int row, int s)
{
    std::string name;
    Indices x;
    bool numeric_first = false;
    if (row == kOtherGlass || row == kOtherGlassSpecial) {
        const bool text = value_is_text(0);
        const std::string t = value_text(0);
        // A first value that is a number, or text starting with a digit or '-', means the line
        // names no glass: it is treated as air and its indices start at that value.
        numeric_first = value_count() > 0 &&
                        (!text || (!t.empty() && (t[0] == '-' || std::isdigit(static_cast<unsigned char>(t[0])))));
    }
    if (numeric_first) {
        name = "AIR";
        x = take_indices(0, true);
    } else {
        name = value_text(0);
        x = take_indices(1, false);
    }
    switch (row) {
    // The prefix is part of the key given to the translation; if no entry matches, it stays in the
    // name that is looked up.
    case kOtherGlassOhara: name = import_translate_glass("O_" + name); break;
    case kOtherGlassHoya: name = import_translate_glass("H_" + name); break;
    case kOtherGlassPlain:
    case kOtherGlassPlain2: break;
    default:
        if (!numeric_first) name = import_translate_glass(name);
        break;
    }
    if (row == kOtherGlass || row == kOtherGlassSpecial) {
        const bool air = starts_with_any_case(name, "AIR");
        // The lookup already assigns a glass it finds, so the reflect command of a mirror comes
        // after it. A mirror never gets a table glass, even when its name is unknown. The other
        // glass rows make no mirror test.
        const bool found = !air && catalog_lookup(s, name);
        if (mirror_test(x)) make_mirror(s);
        else if (!air && !found) table_glass(s, name, x);
    } else if (!catalog_lookup(s, name)) {
        table_glass(s, name, x);
    }
    step_surface();
}

int aperture_obscuration(double a)
{
    // The four limits go from -a to a in both x and y: for a = 2, AY1 and AX1 receive -2 and AY2
    // and AX2 receive 2. The first failing command ends the sequence and its code is returned.
    const std::string commands[] = {"APN 1",           "AY1 A " + e12(-a), "AY2 A " + e12(a), "AX1 A " + e12(-a),
                                    "AX2 A " + e12(a), "ATP A 1",          "AAC A 2"};
    for (const std::string& c : commands) {
        const int e = run_lens_command(c);
        if (e != 0) return e;
    }
    return 0;
}

int asphere_row()
{
    // The first asphere line of a surface sets the type and fills AS2 to AS5; a later one fills
    // AS6 to AS9. The flag is set only after the type command succeeded.
    int first = 6;
    if (!other.asphere_started) {
        const int e = run_lens_command("ASP ASR 18");
        if (e != 0) return e;
        other.asphere_started = true;
        first = 2;
    }
    for (int i = 0; i < 4; ++i) {
        const int e = run_lens_command("AS" + std::to_string(first + i) + " " + e12(value_as_real(i)));
        if (e != 0) return e;
    }
    return 0;
}

}  // namespace

const ImportFormat other_import_format = {'g', 263, -1, "other", other_start, other_statements, nullptr, other_after_end, true, nullptr};

void import_set_title(const std::string& text)
{
    // A text of 40 characters keeps its first 29 plus three dots, 32 in all.
    if (text.size() < 33) std::snprintf(lens.title, sizeof lens.title, "%s", text.c_str());
    else std::snprintf(lens.title, sizeof lens.title, "%.29s...", text.c_str());
    std::memcpy(lens.title_saved, lens.title, sizeof lens.title);
    std::snprintf(lens.notes[0], sizeof lens.notes[0], "%.80s", text.c_str());
}

std::string import_translate_glass(const std::string& name)
{
    if (name.empty()) return name;
    const std::string upper = import_upper(name);
    const char* found = nullptr;
    if (import_translation_override) {
        // The lookup uses the upper-case form, but a name without a translation, or with an empty
        // one, is returned in its original case.
        found = import_translation_override(upper.c_str());
    } else {
        int index = -1;
        if (load_argument_list(kArgForeignGlassNames) == 0 && current_list_count > 0)
            found = match_list_entry(upper.c_str(), &index);
    }
    return found && *found ? std::string(found) : name;
}

int import_other_keywords()
{
    import_take_values();
    const int s = import_state.surface;
    const int row = current_command;
    switch (row) {
    case kOtherLens:
        import_state.mirror_parity = 0;
        other.asphere_started = false;
        return 0;
    case kOtherWavelengths: {
        // Weights stay as they are: the line gives only the wavelengths.
        int n = 0;
        for (int i = 0; i < value_count(); ++i) {
            const double w = value_as_real(i);
            // A zero ends the list. If it comes first, the wavelengths already in the lens stay
            // untouched.
            if (w == 0) break;
            if (n >= max_wavelengths) {
                import_lens_note(import_statement_text(),
                                 "the lens holds at most " + std::to_string(max_wavelengths) + " wavelengths");
                break;
            }
            lens.wavelength_table[n].wavelength = w;
            ++n;
        }
        if (n > 0) {
            lens.wavelength_count = n;
            // New wavelengths make the indices computed for the old ones invalid, hence the mark.
            glass_indices_stale = 1;
        }
        return 0;
    }
    case kOtherObject:
        lens.object_height = value_as_real(0);
        lens.field_kind = 0;
        // The second value is a half size, so it is doubled: 12.5 gives an entrance pupil of 25.
        if (value_count() > 1) import_entrance_pupil(2 * value_as_real(1));
        return 0;
    case kOtherThickness: return run_lens_command("th " + num(value_as_real(0)));
    case kOtherCurvature:
    case kOtherRadius: {
        double c = value_as_real(0);
        // A radius of 0 stands for a flat surface and must not be divided by; a radius of 50 gives
        // a curvature of 0.02.
        if (row == kOtherRadius) c = c == 0 ? 0.0 : 1.0 / c;
        int e = run_lens_command("cv " + num(c));
        if (e == 0 && value_count() > 1) e = run_lens_command("cc " + num(value_as_real(1)));
        return e;
    }
    case kOtherAir:
        if (mirror_test(take_indices(0, false))) make_mirror(s);
        step_surface();
        return 0;
    case kOtherGlass:
    case kOtherGlassSpecial:
    case kOtherGlassTranslated:
    case kOtherGlassOhara:
    case kOtherGlassPlain:
    case kOtherGlassHoya:
    case kOtherGlassPlain2:
        glass_row(row, s);
        return 0;
    case kOtherGlassPickup: {
        const int from = value_int(0);
        // A negative number pointing at the surface just before marks a mirror: -3 on surface 4.
        // Other non-zero numbers pick up the glass of that surface, sign dropped, and 0 does
        // nothing. The step to the next surface follows in each case.
        if (from < 0 && s == -from + 1) make_mirror(s);
        else if (from != 0) run_lens_command("PK GLA " + std::to_string(std::abs(from)));
        step_surface();
        return 0;
    }
    case kOtherCurvaturePickup:
    case kOtherCurvaturePickupReversed:
    case kOtherThicknessPickup:
    case kOtherThicknessPickupReversed: {
        static const char* const items[] = {"CV", "CVM", "TH", "THM"};
        // The index works only while the four pickup rows stay consecutive and in the order of
        // items: row 1026 gives 2, that is "TH".
        return run_lens_command(std::string("PK ") + items[row - kOtherCurvaturePickup] + " " + std::to_string(value_int(0)));
    }
    case kOtherAperture: return run_lens_command("ap chk " + num(std::fabs(value_as_real(0))));
    case kOtherStop: import_set_stop(s); return 0;
    case kOtherPy: return run_lens_command("py " + num(value_as_real(0)));
    case kOtherPyc: return run_lens_command("pyc " + num(value_as_real(0)));
    case kOtherPu: return run_lens_command("pu " + num(value_as_real(0)));
    case kOtherPuc: return run_lens_command("puc " + num(value_as_real(0)));
    case kOtherObscuration: return aperture_obscuration(value_as_real(0));
    case kOtherAsphere: return asphere_row();
    default: return 0;
    }
}

}  // namespace vr
