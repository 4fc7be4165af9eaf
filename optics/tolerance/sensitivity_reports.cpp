// The tables of a sensitivity run: the changes per surface and per "tolop" operand, the
// totals, the compensators' statistics, and the allowed tolerances of the inverse run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_tables.h"
#include "optics/tolerance/sensitivity.h"
#include "optics/tolerance/tolerance_data.h"

namespace vr {

// Turns the stored per-surface results of a sensitivity run into printed tables, totals,
// compensator statistics and the tolerances an allowed change would permit. Surfaces are walked
// from 1 to the image surface, and results not marked applied are passed over. The summary resets
// tol_summary, feeds every selected result through tol_accumulate_pair, then prints the lens
// totals followed by those of each "tolop" operand. The compensator report reuses tol_stats in the
// same way, resetting it for each variable. Both are globals, so after a report they hold what was
// gathered last.
ToleranceSummary tol_summary;
ToleranceStats tol_stats;

namespace {

// Far below the spacing of doubles near 1, so a comparison such as n - 1 against it is in effect a
// test for exact equality.
constexpr double kTiny = 1e-40;
// Kind 6 comes before kind 5. The order affects only the sequence of accumulation, since the two
// share one result array and counts lets a surface through for just one of them.
constexpr int kReportOrder[kTolKindLast] = {1, 2, 3, 4, 6, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr int kMsgTolopTableComp = -3446, kMsgTolopTablePlain = -3447;

// Decides which of kinds 5 and 6 owns the shared result of a surface: 5 when the first index is 1,
// 6 otherwise. Without this test a group holding both kinds would add the same result twice. A
// surface without an index table is taken as index 1; all other kinds pass.
bool counts(int kind, int s)
{
    const double* t = surface_table[s].index_table;
    const double n = t ? t[0] : 1.0;
    if (kind == 5) return std::fabs(n - 1) < kTiny;
    if (kind == 6) return std::fabs(n - 1) > kTiny;
    return true;
}

// Every applied result of the selected kinds, in report order, surface by surface.
template <class F>
void for_selected_results(int argument, F f)
{
    for (int kind : kReportOrder) {
        if (!tol_kind_selected(kind, argument)) continue;
        for (int s = 1; s <= lens.image_surface; ++s) {
            if (!counts(kind, s)) continue;
            const ToleranceResult& r = tol_result(kind, s);
            if (r.applied) f(kind, s, r);
        }
    }
}

// Trimming is forced on for this one number and the user's preference put back, so the columns
// that follow keep their own format.
void print_tolerance(double v)
{
    const std::uint8_t kept = output_prefs.trim_numeric_output;
    output_prefs.trim_numeric_output = 1;
    output_real(v);
    output_prefs.trim_numeric_output = kept;
}

void print_pair(double plus, double minus)
{
    output_real(plus);
    output_spaces(3);
    output_real(minus);
}

void print_row(int s, double tolerance, double plus, double minus, bool comp, double plus_comp, double minus_comp)
{
    output_int(s);
    output_spaces(2);
    print_tolerance(tolerance);
    output_spaces(2);
    print_pair(plus, minus);
    if (comp) {
        output_spaces(5);
        print_pair(plus_comp, minus_comp);
    }
    output_newline();
}

struct Sums {
    double* positive;
    double* negative;
    double* squares;
};

// Adds one plus/minus pair to the running sums. When both changes have the same sign only the
// larger in magnitude counts, as the item can't be off in both directions at once; with opposite
// signs each goes to its own sum. The squares take the larger magnitude alone. For example 0.3 and
// 0.1 add 0.3 to positive and 0.09 to squares, while 0.3 and -0.4 add 0.3 to positive, -0.4 to
// negative and 0.16 to squares.
void accumulate(double p, double m, Sums s)
{
    if (p >= 0 && m >= 0) *s.positive += std::max(p, m);
    else if (p < 0 && m < 0) *s.negative += std::min(p, m);
    else {
        *s.positive += p >= 0 ? p : m;
        *s.negative += p < 0 ? p : m;
    }
    *s.squares += std::fabs(m) >= std::fabs(p) ? m * m : p * p;
}

// The six sums of each "tolop" operand while a summary is printed.
std::vector<double> op_sums[6];

void print_totals(double positive, double negative, double squares, double comp_positive, double comp_negative,
                  double comp_squares, bool comp)
{
    auto line = [comp](int message, double plain, double compensated) {
        print_message(message);
        output_real(plain);
        if (comp) {
            output_spaces(5);
            output_real(compensated);
        }
        output_newline();
    };
    line(-3230, tol_worst(positive, negative), tol_worst(comp_positive, comp_negative));
    print_message(-3231);
    output_newline();
    // The sums of squares are rooted once here; the two lines after the plain root print the same
    // value scaled by a constant factor.
    const double rss = squares > 0 ? std::sqrt(squares) : 0;
    const double comp_rss = comp_squares > 0 ? std::sqrt(comp_squares) : 0;
    line(-3238, rss, comp_rss);
    line(-3239, rss * (1 / std::sqrt(3.0)), comp_rss * (1 / std::sqrt(3.0)));
    line(-3240, rss * 0.4398128305171199, comp_rss * 0.4398128305171199);
}

void print_tolop_title(int i)
{
    // The list holds zero-based operand numbers, so both the position and the operand are printed
    // plus one.
    const int o = tolop_operands[std::size_t(i)];
    const std::string text = ope_definition_text(o);
    print_message(kMsgTolopHeader, {fmt_int(i + 1), fmt_int(o + 1), fmt_text(text.c_str())});
    output_newline();
}

// Allowed tolerance of one pair under the model change(x) = (D / 2t) x + (S / 2t^2) x^2.
double allowed_of(double p, double m, double t, double a)
{
    const double s = p + m, d = p - m;
    // No curvature: the straight line gives x = 2at / D. If D vanishes too, the item had no effect
    // and 0 is returned rather than an infinite tolerance.
    if (std::fabs(s) < kTiny) return std::fabs(d) >= kTiny ? std::fabs(2 * a * t / d) : 0;
    if (std::fabs(d) >= kTiny) {
        // Quadratic formula with h factored out. For p = 3, m = 1, t = 1, a = 1: S = 4, D = 2, mm
        // = 8, q = 9, r = 3, h = 0.25, so the roots are 0.5 and -1 and 0.5 is returned; the model
        // gives 0.5 + 0.5 = 1 there.
        const double mm = 8 * a * s / (d * d);
        double q = 1 + mm;
        // A negative q means the parabola never reaches +a, so the equation is solved for -a
        // instead. With p = -3, m = -1 and a = 1, q goes from -7 to 9.
        if (q < 0) q = 1 - mm;
        if (q < 0) q = 0;
        const double r = std::sqrt(q), h = t * d / (2 * s);
        return std::min(std::fabs((r - 1) * h), std::fabs((-r - 1) * h));
    }
    // Equal changes on both sides leave a pure parabola, solved directly because the general form
    // divides by D.
    return std::sqrt(std::fabs(2 * a / s)) * std::fabs(t);
}

}  // namespace

double tol_worst(double positive, double negative)
{
    return std::fabs(positive) > std::fabs(negative) ? positive : negative;
}

// Zeroes the tolerances of whatever the optimization variables adjust, choosing the record entries
// by the variable's item number. Entries passed with true are also marked as given; the others
// keep their mark. Variables on surfaces outside 1 to the image surface, or without a tolerance
// record, are skipped.
int tol_clear_surface_values()
{
    auto zero = [](ToleranceRecord* t, int k, bool given) {
        t->values[k] = 0;
        if (given) t->user_set[k] = kTolGiven;
    };
    for (int v = 0; v <= opt_variable_last; ++v) {
        const OptVariable& ov = opt_variables[v];
        const int s = ov.surface;
        if (s < 1 || s > lens.image_surface) continue;
        ToleranceRecord* t = surface_table[s].tolerance;
        if (!t) continue;
        switch (ov.item) {
        case 1:
            zero(t, kTolRDT, false);
            zero(t, kTolSPT, true);
            break;
        case 3:
            zero(t, kTolTHT, true);
            zero(t, kTolDZT, false);
            // A thickness variable on the image surface also clears the thickness tolerance of the
            // surface before it, when that one has a record.
            if (s == lens.image_surface && surface_table[s - 1].tolerance)
                zero(surface_table[s - 1].tolerance, kTolTHT, true);
            break;
        case 5: case 6:
            zero(t, kTolRNT, true);
            zero(t, kTolVNT, true);
            break;
        case 7: zero(t, kTolIRT, true); break;
        case 13: zero(t, kTolDXT, true); break;
        case 14: zero(t, kTolDCT, true); break;
        case 16: zero(t, kTolTLT, true); break;
        case 17: zero(t, kTolTBT, true); break;
        default: break;
        }
    }
    return 0;
}

// Prints one row without consulting counts, so for kinds 5 and 6 the caller must pass the one that
// fits the surface.
void tol_print_type_change(int kind, int s)
{
    if (kind < 1 || kind > kTolKindLast) return;
    const ToleranceResult& r = tol_result(kind, s);
    if (!r.applied) return;
    print_row(s, tol_value(kind, s), r.plus_change, r.minus_change, tol_compensated(), r.plus_comp_change,
              r.minus_comp_change);
}

void tol_print_type_table(int i, int kind)
{
    if (i < 0 || i >= tolop_count || i >= int(tolop_operands.size())) return;
    const bool comp = tol_compensated();
    output_newline();
    output_newline();
    print_tolop_title(i);
    print_message(kMsgTolopNominal);
    output_real(tolop_nominal_values[std::size_t(i)]);
    output_newline();
    if (comp) {
        print_message(kMsgTolopTableComp);
        print_message(kind > kTolKindLast ? -3483 : -3227);
    } else {
        print_message(kMsgTolopTablePlain);
        print_message(kind > kTolKindLast ? -3485 : -3332);
    }
    // Group numbers get the title, nominal value and column headings but no rows, since a row
    // needs a single kind to look up its tolerance.
    if (kind < 1 || kind > kTolKindLast) return;
    for (int s = 1; s <= lens.image_surface; ++s) {
        if (!counts(kind, s)) continue;
        const ToleranceResult& r = tol_result(kind, s);
        if (!r.applied || std::size_t(i) >= r.tolop_changes.size()) continue;
        const TolopChange& c = r.tolop_changes[std::size_t(i)];
        print_row(s, tol_value(kind, s), c.plus, c.minus, comp, c.plus_comp, c.minus_comp);
    }
}

void tol_accumulate_pair(const ToleranceResult& r)
{
    ToleranceSummary& t = tol_summary;
    accumulate(r.plus_change, r.minus_change, {&t.positive, &t.negative, &t.squares});
    const bool comp = tol_compensated();
    if (comp) accumulate(r.plus_comp_change, r.minus_comp_change, {&t.comp_positive, &t.comp_negative, &t.comp_squares});
    for (int i = 0; i < tolop_count && std::size_t(i) < r.tolop_changes.size(); ++i) {
        // The operand sums are sized only while tol_print_summary runs. At other times they are
        // empty, and a call updates just the lens totals.
        if (op_sums[0].size() <= std::size_t(i)) break;
        const TolopChange& c = r.tolop_changes[std::size_t(i)];
        const std::size_t k = std::size_t(i);
        accumulate(c.plus, c.minus, {&op_sums[0][k], &op_sums[1][k], &op_sums[2][k]});
        if (comp) accumulate(c.plus_comp, c.minus_comp, {&op_sums[3][k], &op_sums[4][k], &op_sums[5][k]});
    }
}

void tol_print_summary(int argument)
{
    try {
        for (auto& a : op_sums) a.assign(std::size_t(std::max(tolop_count, 0)), 0.0);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector releases the storage, which clear would keep. If memory
        // runs out the summary is dropped before anything is printed.
        for (auto& a : op_sums) std::vector<double>().swap(a);
        return;
    }
    const bool comp = tol_compensated();
    tol_summary = ToleranceSummary{};
    print_message(comp ? -3229 : -3330);
    for_selected_results(argument, [](int, int, const ToleranceResult& r) { tol_accumulate_pair(r); });
    const ToleranceSummary& t = tol_summary;
    print_totals(t.positive, t.negative, t.squares, t.comp_positive, t.comp_negative, t.comp_squares, comp);
    for (int i = 0; i < tolop_count && i < int(tolop_operands.size()); ++i) {
        const std::size_t k = std::size_t(i);
        output_newline();
        print_tolop_title(i);
        print_totals(op_sums[0][k], op_sums[1][k], op_sums[2][k], op_sums[3][k], op_sums[4][k], op_sums[5][k], comp);
    }
    for (auto& a : op_sums) std::vector<double>().swap(a);
}

void tol_stats_reset() { tol_stats = ToleranceStats{}; }

// Each change goes into its own side and into the combined figures. Sums keep the sign, maxima
// take magnitudes, and a side of 0 counts as plus. The count is left to the caller, which raises
// it once per pair.
void tol_stats_add(double x, int side)
{
    ToleranceStats& t = tol_stats;
    if (side < 0) {
        t.minus_sum += x;
        t.minus_squares += x * x;
        t.minus_max = std::max(t.minus_max, std::fabs(x));
    } else {
        t.plus_sum += x;
        t.plus_squares += x * x;
        t.plus_max = std::max(t.plus_max, std::fabs(x));
    }
    t.sum += x;
    t.squares += x * x;
    t.max = std::max(t.max, std::fabs(x));
}

void tol_print_compensator_changes(int argument)
{
    print_message(-3228);
    for (int v = 0; v <= opt_variable_last; ++v) {
        tol_stats_reset();
        const std::size_t k = std::size_t(v);
        // Compensator movement is measured from the variable's saved value, or from zero if none
        // was stored.
        const double saved = k < tol_saved_variables.size() ? tol_saved_variables[k] : 0;
        for (int s = 1; s <= lens.image_surface; ++s)
            for (int kind : kReportOrder) {
                if (!tol_kind_selected(kind, argument) || !counts(kind, s)) continue;
                const ToleranceResult& r = tol_result(kind, s);
                // Results whose compensator lists don't reach this variable are left out, and the
                // count with them, so the mean isn't diluted.
                if (!r.applied || k >= r.plus_compensators.size() || k >= r.minus_compensators.size()) continue;
                tol_stats_add(r.plus_compensators[k] - saved, 1);
                tol_stats_add(r.minus_compensators[k] - saved, -1);
                ++tol_stats.count;
            }
        double rssw = 0, mean = 0, sd = 0, largest = 0;
        if (tol_stats.count > 0) {
            // The worse side as a whole is chosen, not the worse change of each pair as in the
            // summary.
            const double sq = std::max(tol_stats.plus_squares, tol_stats.minus_squares);
            rssw = sq > 0 ? std::sqrt(sq) : 0;
            // Each counted result supplied two samples. One result moving a variable by 0.3 and
            // -0.1 gives n = 2, mean 0.1, deviation sqrt(0.05 - 0.01) = 0.2, largest 0.3 and rssw
            // 0.3.
            const double n = 2.0 * tol_stats.count;
            mean = tol_stats.sum / n;
            const double radicand = tol_stats.squares / n - mean * mean;
            // Rounding can push the variance of nearly equal samples slightly below zero, which
            // would make the root a NaN.
            sd = radicand < 0 ? 0 : std::sqrt(radicand);
            largest = tol_stats.max;
        }
        char name[32];
        std::snprintf(name, sizeof name, " %-4s ", opt_variables[v].name);
        output_text(name);
        output_int(opt_variables[v].surface);
        for (double x : {mean, sd, largest, rssw}) {
            output_spaces(2);
            output_real(x);
        }
        output_newline();
    }
}

void tol_allowed_from_changes(const ToleranceResult& r, double t, double a, double* plain, double* compensated)
{
    *plain = *compensated = 0;
    // Both outputs are already zero here, so an allowed change of zero yields zero tolerances;
    // likewise the compensated one stays zero in a run without compensation.
    if (std::fabs(a) < kTiny) return;
    *plain = allowed_of(r.plus_change, r.minus_change, t, a);
    if (tol_compensated()) *compensated = allowed_of(r.plus_comp_change, r.minus_comp_change, t, a);
}

int tol_print_surface_change(int kind, int s, double allowed)
{
    if (kind < 1 || kind > kTolKindLast) return 0;
    double t = tol_value(kind, s);
    const ToleranceRecord* rec = surface_table[s].tolerance;
    if ((kind == 2 || kind == 3) && rec && rec->user_set[tol_record_index(kind)] == kTolDefault) {
        // A default fringe count was counted over the test diameter, not the clear aperture.
        const double x = tol_sag_ratio(s);
        // The allowed tolerance is proportional to t, so the ratio carries straight through to the
        // printed figures.
        if (std::fabs(x - 1) > kTiny) t *= x;
    }
    const ToleranceResult& r = tol_result(kind, s);
    if (!r.applied) return 0;
    double plain = 0, comp = 0;
    tol_allowed_from_changes(r, t, allowed, &plain, &comp);
    output_int(s);
    output_spaces(6);
    output_real(plain);
    if (tol_compensated()) {
        output_spaces(5);
        output_real(comp);
    }
    output_newline();
    return 0;
}

}  // namespace vr
