/*
 * Creates, fills and removes the gradient-index record of the current lens surface in response to
 * commands. grin_command picks the action from current_command, read_arguments sorts what was
 * typed into a number, a wavelength and a value, and coefficient_row stores the value where the
 * record's kind keeps it. A coefficient given to a surface without a record first makes one
 * through set_grin_kind. Accepted input is echoed as text, and surface_table owns the records
 * together with their grids and arrays.
 */
#include "optics/lens/grin_commands.h"

#include <algorithm>
#include <initializer_list>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/diffractive_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"

namespace vr {
namespace {

constexpr double kDefaultGwv = 0.58756;
constexpr int kMaxGrinCount = 32767;

// Indexed directly by kind, 1 to 13; the empty first entry only fills the unused position 0.
const char* const kKindKeywords[14] = {"",        "GDT ARG", "GDT WOD", "GDT AEG", "GDT SPH",
                                       "GDT MXF", "GDT LBG", "GDT USR", "GDT SNS", "GDT TAP",
                                       "GDT SEL", "GDT GRD", "GDT UGR", "GDT GRM"};

void free_grin(SurfaceRecord& s)
{
    // The grid and array go before the record that points to them. Clearing the surface's pointer
    // makes a repeated call do nothing.
    if (!s.grin) return;
    if (s.grin->coefficient_grid) free_matrix_of(s.grin->coefficient_grid);
    free_memory(s.grin->coefficient_array);
    free_memory(s.grin);
    s.grin = nullptr;
}

// A grid of rows x columns zeros, or null.
double** zero_grid(int rows, int columns)
{
    double** g = alloc_matrix_of<double>(std::size_t(rows), std::size_t(columns));
    // One fill from g[0] covers all rows, which relies on the matrix being a single contiguous
    // block.
    if (g) std::fill(g[0], g[0] + std::size_t(rows) * std::size_t(columns), 0.0);
    return g;
}

int ask_int(int record, int cancelled_value)
{
    ArgumentCell cell;
    // An answer that is not an integer cell is treated just like a cancelled prompt.
    if (ask_argument(record, cell) != 0 || cell.type != 1) return cancelled_value;
    return cell.value.i;
}

bool kind_in(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// What a coefficient row was given: a number n (or the first of two integers), a wavelength,
// a value, and a second integer.
struct GrinArguments {
    // A single typed integer sets both has_n and has_value. The wavelength defaults to the first
    // column when no tag is given.
    bool has_n = false, has_value = false, has_m = false;
    int n = 0, w = 1, m = 0;
    double v = 0.0;
};

// Missing means nothing was given, while Other means something was given that cannot be used;
// read_arguments accepts a missing second argument but not an unusable one.
enum class Token { Missing, Int, Real, Tag, Other };

// Classifies argument i. A text holds a number as typed on a lens-file line, or a wavelength
// tag such as "WV2".
Token classify(int i, long* n, double* v, std::string* tag)
{
    if (!argument_given(i)) return Token::Missing;
    // An integer fills both n and v, so callers can use it where a real is expected.
    if (argument_given_int(i)) {
        *n = argument_int(i);
        *v = *n;
        return Token::Int;
    }
    if (argument_given_real(i)) {
        *v = argument_real(i);
        return Token::Real;
    }
    if (!argument_is_text(i)) return Token::Other;
    const std::string t = argument_text(i);
    if (t.empty()) return Token::Other;
    // Text starting with a letter is taken as a tag before any number parsing, so "nan" and "inf"
    // do not reach strtod.
    if (std::isalpha(static_cast<unsigned char>(t[0]))) {
        *tag = t;
        return Token::Tag;
    }
    const char* s = t.c_str();
    char* end = nullptr;
    errno = 0;
    const long l = std::strtol(s, &end, 10);
    // The whole text must be consumed: "12" is an integer, while "1.5" stops at the point and goes
    // on to strtod. A whole number too large for int, such as 3000000000, becomes a real instead.
    if (*end == '\0' && errno == 0 && l >= -2147483647L && l <= 2147483647L) {
        *n = l;
        *v = double(l);
        return Token::Int;
    }
    errno = 0;
    const double d = std::strtod(s, &end);
    // Trailing characters, or a range error reported through errno, make the argument unusable
    // rather than giving a partial or clipped number.
    if (*end == '\0' && errno == 0 && std::isfinite(d)) {
        *v = d;
        return Token::Real;
    }
    return Token::Other;
}

// Reads the arguments of a coefficient row: 0, 1 (missing or of the wrong type) or -9998 (a
// wavelength tag outside the table).
int read_arguments(GrinArguments& a)
{
    long n0 = 0, n1 = 0;
    double v0 = 0, v1 = 0;
    std::string tag, tag1;
    const Token t0 = classify(0, &n0, &v0, &tag);
    const Token t1 = classify(1, &n1, &v1, &tag1);
    if (t0 == Token::Missing) return 1;
    if (t1 == Token::Missing) {
        // One argument: the value itself (an integer value is taken as it stands).
        if (t0 == Token::Real || t0 == Token::Int) {
            a.has_value = true;
            a.v = v0;
            if (t0 == Token::Int) {
                a.has_n = true;
                a.n = int(n0);
            }
            return 0;
        }
        return 1;
    }
    if (t0 == Token::Tag) {
        // The third and fourth characters are the wavelength number.
        const std::string digits = tag.size() > 2 ? tag.substr(2, 2) : std::string();
        // "WV2" gives 2 and "WV12" gives 12. A tag without a digit in third place gives 0, which
        // the range check below refuses.
        const int w = digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])) ? 0 : std::atoi(digits.c_str());
        if (w < 1 || w > max_wavelengths) {
            format_message_string(kMsgWavelengthNumberRange, {fmt_int(w)});
            return kShownMessage;
        }
        a.w = w;
    } else if (t0 == Token::Int) {
        // With two arguments the first must be a tag or an integer; a leading real is refused.
        a.has_n = true;
        a.n = int(n0);
    } else {
        return 1;
    }
    if (t1 == Token::Real) {
        a.has_value = true;
        a.v = v1;
    } else if (t1 == Token::Int) {
        // A second integer serves both as m and as the value, since the row decides which is
        // meant: "2 5" is a size of 2 by 5 for GDS, but term 2 with value 5.0 for other rows.
        a.has_m = true;
        a.m = int(n1);
        a.has_value = true;
        a.v = v1;
    } else {
        return 1;
    }
    return 0;
}

int refuse_for_kind(int kind)
{
    // Returns 0 after the message, so a refused row counts as handled and changes nothing in the
    // record.
    show_message(kMsgGrinNotForKind, {fmt_int(kind)});
    return 0;
}

int gds_row(GrinRecord& g, const GrinArguments& a)
{
    if (!a.has_n || !a.has_m) return 1;
    // The two table sizes are 16-bit fields of the record.
    if (a.n < 0 || a.m < 0 || a.n > 32767 || a.m > 32767) return refuse_for_kind(g.kind);
    // The width covers both sizes, so that each of the six rows can be indexed up to either limit.
    const int columns = std::max({a.n, a.m, max_wavelengths});
    // The new grid is allocated before the old one is released, so a failed allocation leaves the
    // record intact. A successful resize starts from zeros and drops the earlier values.
    double** grid = zero_grid(6, columns);
    if (!grid) return kOutOfMemory;
    if (g.coefficient_grid) free_matrix_of(g.coefficient_grid);
    g.coefficient_grid = grid;
    g.gds_rows = std::int16_t(a.n);
    g.gds_columns = std::int16_t(a.m);
    echo_command_name("%s ", current_command);
    const std::string line = std::to_string(a.n) + " " + std::to_string(a.m) + "\n";
    output_text(line.c_str());
    lens.special_data_changed = 1;
    return 0;
}

int coefficient_row(int row, GrinRecord& g, const GrinArguments& a)
{
    const int kind = g.kind;
    // GDS is handled before the value test because it needs two integers and it creates the grid
    // the SKA rows write into.
    if (row == kRowGrinGds) return kind == 13 ? gds_row(g, a) : refuse_for_kind(kind);
    if (!a.has_value) return 1;
    const double v = a.v;
    const int w = a.w;
    if (row >= kRowGrinAxial1 && row <= kRowGrinAxial1 + 3) {
        // The axial terms are rows 4 to 7, so the kinds listed must be ones for which
        // grin_grid_rows gives 8. The column w - 1 is in range because read_arguments limits w to
        // max_wavelengths.
        if (!kind_in(kind, {1, 3, 8, 9}) || !g.coefficient_grid) return refuse_for_kind(kind);
        const int k = row - kRowGrinAxial1;
        g.coefficient_grid[4 + k][w - 1] = v;
        print_message(kMsgGrinAxialEcho, {fmt_int(k + 1), fmt_int(w)});
        put_real_line(v);
        return 0;
    }
    if (row >= kRowGrinRadial1 && row <= kRowGrinRadial1 + 3) {
        const int k = row - kRowGrinRadial1;
        // Kinds 2, 5 and 6 have a single grid row, so they take the first radial term only; the
        // others listed have at least four rows.
        const bool applies = k == 0 ? kind_in(kind, {1, 2, 3, 4, 5, 6, 8, 9, 10}) : kind_in(kind, {1, 3, 4, 8, 9, 10});
        if (!applies || !g.coefficient_grid) return refuse_for_kind(kind);
        g.coefficient_grid[k][w - 1] = v;
        print_message(kMsgGrinRadialEcho, {fmt_int(k + 1), fmt_int(w)});
        put_real_line(v);
        return 0;
    }
    if (row >= kRowGrinGra && row <= kRowGrinGra + 3) {
        // Terms 1 to 4 of GRA, GRB, GRC and GRD lie in entries 0-3, 4-7, 8-11 and 12-15.
        const int n = a.has_n ? a.n : 0;
        if (kind != 11 || n < 1 || n > 4 || !g.coefficient_array) return refuse_for_kind(kind);
        const int letter = row - kRowGrinGra;
        // Term 3 of GRB has letter 1 and goes to entry 3 - 1 + 4 = 6.
        g.coefficient_array[n - 1 + 4 * letter] = v;
        print_message(kMsgGrinTermEcho, {fmt_char('A' + letter), fmt_int(n)});
        put_real_line(v);
        return 0;
    }
    if (row == kRowGrinGnz) {
        const int n = a.has_n ? a.n : 0;
        if (!kind_in(kind, {11, 13}) || n < 0 || n > 11 || !g.coefficient_array) return refuse_for_kind(kind);
        // For kind 11 these terms follow the sixteen GRA to GRD entries, so n = 0 to 11 maps to 16
        // to 27; for kind 13 they start at 0. This matches the counts 28 and 12 set in
        // make_grin_record.
        const int e = kind == 11 ? n + 16 : n;
        if (e >= g.coefficient_count) return refuse_for_kind(kind);
        g.coefficient_array[e] = v;
        print_message(kMsgGrinGnzEcho, {fmt_int(n)});
        put_real_line(v);
        return 0;
    }
    if (row == kRowGrinGwv || row == kRowGrinGmz || row == kRowGrinGoz) {
        if (!kind_in(kind, {11, 13})) return refuse_for_kind(kind);
        double& field = row == kRowGrinGwv ? g.gwv : row == kRowGrinGmz ? g.gmz : g.goz;
        // A wavelength that is zero, negative or vanishingly small is replaced by the default; the
        // other two fields are stored as given.
        field = row == kRowGrinGwv && v < 1e-40 ? kDefaultGwv : v;
        echo_command_name("%s ", current_command);
        put_real_line(field);
        return 0;
    }
    if (row >= kRowGrinSka && row <= kRowGrinSka + 5) {
        const int k = row - kRowGrinSka;
        // The first three rows are limited by the first GDS size and the last three by the second.
        // Before GDS there is no grid, so the row is refused.
        const int limit = k < 3 ? g.gds_rows : g.gds_columns;
        const int n = a.has_n ? a.n : 0;
        if (kind != 13 || !g.coefficient_grid || n < 1 || n > limit) return refuse_for_kind(13);
        g.coefficient_grid[k][n - 1] = v;
        // The six message numbers run downwards from the SKA one, hence the subtraction.
        print_message(kMsgGrinSkaEcho - k, {fmt_int(n)});
        put_real_line(v);
        return 0;
    }
    return 0;
}

}  // namespace

// Eight rows hold four radial and four axial terms, and four rows the radial terms alone. Kinds 11
// to 13 get no grid here: they use the coefficient array, and kind 13 gains its grid through GDS.
int grin_grid_rows(int kind)
{
    switch (kind) {
    case 1: case 3: case 7: case 8: case 9: return 8;
    case 2: case 5: case 6: return 1;
    case 4: case 10: return 4;
    default: return 0;
    }
}

namespace {

// The record of a kind with its storage and defaults, in place of the surface's old one.
int make_grin_record(int surface, int kind, int count)
{
    SurfaceRecord& s = surface_table[surface];
    // The old record is released before any prompt or allocation, so its data is gone even if
    // creation then fails.
    free_grin(s);
    lens.special_data_changed = 1;
    // Kind 0 means ask. A cancelled prompt, like any number outside 1 to 13, ends up as kind 1.
    if (kind == 0) kind = ask_int(kGrinKindPrompt, 1);
    if (kind < 1 || kind > 13) kind = 1;
    // These two counts are fixed by the entry layout in coefficient_row, whatever the caller
    // passed.
    if (kind == 11) count = 28;
    if (kind == 13) count = 12;
    // The count is a number of reals to allocate: one outside 1 .. kMaxGrinCount is asked for.
    if (kind == 12 && (count < 1 || count > kMaxGrinCount)) {
        count = ask_int(kGrinCountPrompt, 10);
        if (count < 1 || count > kMaxGrinCount) count = 10;
    }
    GrinRecord* g = static_cast<GrinRecord*>(alloc_array(1, sizeof(GrinRecord)));
    bool complete = g != nullptr;
    // The record is reset before its storage is allocated, so its pointers are null and a partly
    // built one can be released.
    if (g) {
        *g = GrinRecord{};
        g->kind = std::uint8_t(kind);
        g->dth = 0.1;
        g->anamorphic_x = g->anamorphic_y = 1.0;
        g->gwv = kind == 11 || kind == 13 ? kDefaultGwv : 0.0;
        const int rows = grin_grid_rows(kind);
        if (rows > 0) {
            g->coefficient_grid = zero_grid(rows, max_wavelengths);
            complete = g->coefficient_grid != nullptr;
        }
        if (complete && kind >= 11) {
            g->coefficient_count = count;
            g->coefficient_array = static_cast<double*>(alloc_array(std::size_t(count), sizeof(double)));
            complete = g->coefficient_array != nullptr;
            if (complete) std::fill(g->coefficient_array, g->coefficient_array + count, 0.0);
        }
        // The record is attached even when incomplete, because free_grin reaches it only through
        // the surface.
        s.grin = g;
    }
    if (!complete) {
        // A record without its storage would be read by the trace; leave the surface without.
        free_grin(s);
        show_message(kMsgRecordAllocation, {fmt_int(surface)});
        return kCancelled;
    }
    std::string line = kKindKeywords[kind];
    if (kind == 12) line += " " + std::to_string(count);
    line += "\n";
    output_text(line.c_str());
    return 0;
}

}  // namespace

int set_grin_kind(int surface, int kind, int count)
{
    // The inner block ends the SheetQuiet guard's lifetime before setup_then runs.
    int result;
    {
        SheetQuiet quiet;
        result = make_grin_record(surface, kind, count);
    }
    return lens_sheet_mode() ? setup_then(result) : result;
}

int grin_command()
{
    // Comes first so that a non-finite real is refused before any record is changed.
    if (const int refused = refuse_non_finite_reals(0)) return refused;
    const int row = current_command;
    if (row < kRowGrinKind || row > kRowGrinSka + 5) return 0;
    const int surface = lens.current_surface;
    if (row == kRowGrinRemove) {
        if (!surface_in_lens(surface)) return 1;
        if (surface_table[surface].grin) {
            free_grin(surface_table[surface]);
            lens.special_data_changed = 1;
        }
        // Removal is echoed even when the surface had no record, so repeating the command is
        // harmless.
        if (!flag_test(kBitQuiet)) echo_command_name("%s\n", row);
        return 0;
    }
    GrinArguments a;
    // Arguments are read before a missing record is created, so malformed input does not leave a
    // new record behind.
    if (row != kRowGrinKind) {
        const int r = read_arguments(a);
        if (r != 0) return r;
    }
    if (surface < 1) {
        show_message(kMsgNoSpecialDataOnObject);
        return 0;
    }
    // The current surface is kept inside the lens by its setters; a stale number is never
    // used as an index.
    if (!surface_in_lens(surface)) return 1;
    if (row == kRowGrinKind) {
        // Every kind the lens-file writer writes comes back as itself.
        if (!argument_given_int(0)) return 1;
        int kind = argument_int(0);
        // A typed 0 becomes kind 1 here, so the command itself does not trigger the kind prompt. A
        // missing count is passed as 0, which makes kind 12 ask for it.
        if (kind < 1 || kind > 13) kind = 1;
        return set_grin_kind(surface, kind, argument_given_int(1) ? argument_int(1) : 0);
    }
    // The user is asked for a kind, and the pending coefficient is then applied to the new record;
    // a nonzero result abandons it.
    if (!surface_table[surface].grin) {
        const int made = set_grin_kind(surface, 0, 0);
        if (made != 0) return made;
    }
    // The reference must be taken after set_grin_kind, which replaces the record and would leave
    // an earlier one dangling.
    GrinRecord& g = *surface_table[surface].grin;
    int r = 0;
    {
        SheetQuiet quiet;
        if (row == kRowGrinStep) {
            // The step is a real; an integer value is taken as it stands.
            if (a.has_value) {
                // Only the size of the step is kept: -0.05 is stored and echoed as 0.05.
                g.dth = std::fabs(a.v);
                echo_command_name("%s ", row);
                put_real_line(g.dth);
            } else {
                r = 1;
            }
        } else {
            r = coefficient_row(row, g, a);
        }
    }
    return lens_sheet_mode() ? setup_then(r) : r;
}

}  // namespace vr
