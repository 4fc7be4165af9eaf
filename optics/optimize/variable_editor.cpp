/*
 * Edits the optimizer's two tables, the variables and the operands, through one command body for
 * each. Both bodies take a 1-based number and an action code, check the request, change the table
 * and then echo the entry or print a message; while a lens file is being read, definitions are not
 * echoed. The table index is the entry's number less one, so inserting and deleting shift entries
 * and renumber those behind. The field setters take a plain index and leave the range check to
 * their caller. The loop order of the variables is kept apart from the table as a chain of links,
 * which var_sort builds anew at each call.
 */
#include "optics/optimize/variable_editor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_listings.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/lens/lens_alloc.h"

namespace vr {

namespace {

struct ItemName {
    int item;
    const char* name;
};
// List 1396: the names a new variable copies; an indexed item's name ends with "_" so that the
// digits written after it read back as the sub-index.
const ItemName kItemNames[] = {
    {1, "CV"},    {2, "CC"},    {3, "TH"},    {4, "AP"},    {5, "RN"},    {6, "DN"},
    {7, "CVX"},   {9, "AD"},    {10, "AE"},   {11, "AF"},   {12, "AG"},   {13, "DCX"},
    {14, "DCY"},  {15, "DCZ"},  {16, "TLA"},  {17, "TLB"},  {18, "TLC"},  {19, "GSP"},
    {20, "AS_"},  {21, "DF_"},  {22, "DG_"},  {23, "DWV"},  {24, "ASC_"}, {28, "ACN"},
    {31, "SS_"},  {32, "HX1"},  {33, "HY1"},  {34, "HZ1"},  {35, "HX2"},  {36, "HY2"},
    {37, "HZ2"},  {38, "HWV"},  {39, "GCA_"}, {40, "GCB_"}, {41, "GCC_"}, {42, "GCD_"},
    {43, "GCE_"}, {44, "GCF_"}, {45, "GCG_"}, {46, "GCH_"}, {63, "GOZ"},  {64, "GMZ"},
    {84, "PFP"},  {85, "PFM"},  {86, "FCV"},  {87, "FCC"},  {96, "SAG"},  {100, "CVS"},
    {101, "THS"}, {108, "GUC_"}, {115, "TOX"}, {116, "TOY"}, {117, "TOZ"},
};

// These are the items whose name in kItemNames ends with "_". The two must agree: the editor
// replaces that "_" with the sub-index only for items listed here.
bool indexed_item(int item)
{
    return item == 20 || item == 21 || item == 22 || item == 24 || item == 31 || item == 108 ||
           (item >= 39 && item <= 46);
}

double round2(double x) { return round_significant(x, 2); }

void list_variable(int i)
{
    // Whatever configuration is current after the print, the editor goes on in configuration 1.
    var_print(i, -1);
    if (lens.current_configuration != 1) select_configuration(1);
}

// The sub-index rules the editor checks when a variable is defined.
bool sub_invalid(int item, int surface, int sub)
{
    // The surface must already be in range, since it is used as an index here;
    // var_sub_index_invalid sees to that. True means the sub-index is refused, also when the
    // surface lacks the record that the item belongs to.
    const SurfaceRecord& s = surface_table[surface];
    const AsphereRecord* a = s.asphere;
    switch (item) {
    case 20: return !a || sub < 0 || sub >= a->count;
    case 21: case 22: return !s.diffractive || sub < 0 || sub >= s.diffractive->count;
    case 24: {
        if (!a) return true;
        const int c = a->count;
        // Each kind numbers its coefficients differently. With a count of 4, kind 3 takes 3 to 6
        // and kind 7 takes 3 to 5. Kinds 4, 6 and 8 take even numbers from 4 on: with a count of
        // 10, kind 6 has the limit (10 - 4) / 2 + 4 = 7 and so takes 4 and 6.
        switch (a->kind) {
        case 3: return sub < 3 || sub > c + 2;
        case 7: return sub < 3 || sub > c + 1;
        case 4: return sub < 4 || sub > c + 2 || sub % 2;
        case 6: return sub < 4 || sub > (c - 4) / 2 + 4 || sub % 2;
        case 8: return sub < 4 || sub > (c - 7) / 2 + 4 || sub % 2;
        default: return true;
        }
    }
    case 31: return !s.spline || sub < 0 || sub >= s.spline->point_count;
    case 108: return !s.grin || (s.grin->kind != 11 && s.grin->kind != 13) || sub < 0 || sub > 11;
    default: break;
    }
    // The gradient coefficients are indexed by wavelength.
    if (item >= 39 && item <= 46) return sub < 0 || sub >= lens.wavelength_count;
    return false;
}

}  // namespace

bool var_sub_index_invalid(int item, int surface, int sub)
{
    if (surface < 0 || surface > lens.image_surface) return true;
    return sub_invalid(item, surface, sub);
}

const char* var_item_name(int item)
{
    for (const ItemName& n : kItemNames)
        if (n.item == item) return n.name;
    // Never null, so the result can be copied as a string even for an item without a name in the
    // list.
    return "?";
}

double var_default_increment_by_type(int item, int surface, int sub)
{
    const OptConditions& oc = opt_conditions();
    const double ebr = lens.entrance_beam_radius;
    const SurfaceRecord& s = surface_table[surface];
    // The index step across the surface at the first wavelength. 0.5 stands in at the object and
    // image surfaces, where an index table is absent and where both sides have practically the
    // same index, which keeps the divisions by dn below finite.
    double dn = 0.5;
    if (surface > 0 && surface < lens.image_surface && s.index_table && surface_table[surface - 1].index_table) {
        const double d = std::fabs(s.index_table[0] - surface_table[surface - 1].index_table[0]);
        if (d >= 1e-40) dn = d;
    }
    const double units = lens.lens_units > 0 ? lens.lens_units : 1.0;
    const double q = lens.wavelength_table ? lens.wavelength_table[0].wavelength * 0.0001 / units : 0.0;
    // A surface without an aperture radius is measured by the entrance beam radius instead.
    double r = std::fabs(s.aperture_radius);
    if (r < 1e-40) r = ebr;
    const int j = sub;
    // Turns a running index into its row when row n holds n + 1 entries: 0 gives 0, 1 and 2 give
    // 1, 3 to 5 give 2, 6 to 9 give 3. The row is the power of the radius that the term grows
    // with.
    auto triangular = [](int n) { return std::floor(std::sqrt(8.0 * n + 1) / 2 - 0.5); };
    switch (item) {
    case 1: case 7: case 86: case 100: return 0.0001 / ebr;
    case 2: return 0.0001;
    case 3: case 101: return 0.0001 * ebr;
    case 5: case 6: return 0.001;
    // The step is the coefficient change that alters the path at the aperture edge by q, as dn *
    // step * r^power = q. The powers are 4, 6, 8 and 10 for items 9 to 12. With q = 0.0005, dn =
    // 0.5 and r = 10, item 9 gets 0.0005 / (0.5 * 10000) = 1e-7.
    case 9: case 10: case 11: case 12: return round2(q / (dn * std::pow(r, 4 + 2 * (item - 9))));
    case 20: {
        if (!s.asphere) return oc.opdi;
        switch (s.asphere->kind) {
        case 1: return round2(q / (dn * std::pow(r, 2.0 * j)));
        case 2: case 12: return round2(q / (dn * std::pow(r, triangular(j))));
        case 11: return round2(q / (dn * std::pow(r, j)));
        default: return oc.opdi;
        }
    }
    case 21: {
        const DiffractiveRecord* d = s.diffractive;
        if (!d) return oc.opdi;
        // A diffractive term is scaled by the record's own design wavelength and without the index
        // step. A kind without a power rule keeps e = 0, so its step is just qd rounded.
        const double qd = d->design_wavelength * 0.0001 / units;
        double e = 0;
        switch (d->kind) {
        case 0: e = 2.0 * j; break;
        case 1: case 3: e = triangular(j); break;
        case 2: e = j; break;
        default: break;
        }
        return round2(qd / std::pow(r, e));
    }
    case 24: return round2(q / (dn * std::pow(r, j)));
    default: return oc.opdi;
    }
}

void var_default_increment_by_type(OptVariable& v)
{
    v.increment = var_default_increment_by_type(v.item, v.surface, v.sub_index);
}

void var_fill_default_increments()
{
    const OptConditions& oc = opt_conditions();
    for (int i = 0; i <= opt_variable_last; ++i) {
        OptVariable& v = opt_variables[i];
        // Zero means that no increment was given; an increment set by the user stays. Entries that
        // var_set_field left at zero because opdi is zero get 1e-7 here.
        if (v.increment != 0) continue;
        if (oc.opdi == 0) v.increment = 1e-7;
        else if (oc.opvi) var_default_increment_by_type(v);
        else v.increment = oc.opdi;
    }
}

// Links the variables in loop order: by configuration, then by surface, with item 5 ahead of the
// other items of its surface. The table itself does not move, so the numbers the user sees stay
// valid. The links hold table indices, so the chain must be rebuilt after entries have moved.
void var_sort()
{
    var_sorted_head = -1;
    const int n = opt_variable_last + 1;
    if (n <= 0) return;
    // The order is worked out on the stack, so the table may hold at most kMaxVariables entries.
    int order[kMaxVariables];
    for (int i = 0; i < n; ++i) order[i] = i;
    auto cfg = [&](int p) { return opt_variables[order[p]].configuration; };
    // First pass: a selection sort of the indices by configuration, which makes the entries of one
    // configuration contiguous for the second pass.
    for (int p = 0; p + 1 < n; ++p) {
        int best = -1, smallest = cfg(p);
        for (int q = p + 1; q < n; ++q)
            if (cfg(q) < smallest) smallest = cfg(q), best = q;
        if (best >= 0) std::swap(order[p], order[best]);
    }
    // Second pass: the inner loop stops at the first entry of another configuration, so it sorts
    // within one group. For entries 0, 1 and 2 with surface 3 item 1, surface 2 item 3 and surface
    // 2 item 5, the order becomes 2, 1, 0.
    for (int p = 0; p < n; ++p) {
        int cand = p;
        for (int q = p + 1; q < n && cfg(q) == cfg(p); ++q) {
            const OptVariable &x = opt_variables[order[q]], &c = opt_variables[order[cand]];
            if (x.surface < c.surface || (x.surface == c.surface && x.item == 5 && c.item != 5)) cand = q;
        }
        std::swap(order[p], order[cand]);
    }
    var_sorted_head = order[0];
    // Each entry names its successor and the last one holds -1. An empty table has returned
    // earlier with the head at -1.
    for (int p = 0; p < n; ++p) opt_variables[order[p]].sort_link = std::int16_t(p + 1 < n ? order[p + 1] : -1);
    if (pref_flag(34)) {
        print_format("Sorted variables:\n");
        for (int p = 0; p < n; ++p) {
            const OptVariable& v = opt_variables[order[p]];
            // The number printed is the table index, one less than the number the editor uses.
            print_format("  v# = %3d  cfg = %3d  sn = %2d  typ = %2d\n", order[p], v.configuration, v.surface, v.item);
        }
    }
}

int var_set_field(int index, int field, const VariableEdit& e)
{
    OptVariable& v = opt_variables[index];
    // Bounds count only when the minimum lies below the maximum, so 0 and 0 means unbounded.
    auto bound_rule = [&] { v.bound_state = v.minimum < v.maximum ? 1 : 0; };
    switch (field) {
    case 4: {
        if (!std::isfinite(e.value)) return -2869;
        // The old value is kept because the new one must be in the lens before lens_setup can
        // judge it. On failure the old value goes back, the lens is set up again and the first
        // error is returned.
        const double old = lens_item_get(v.item, v.surface, v.sub_index);
        lens_item_set(&v, e.value);
        if (const int rc = lens_setup()) {
            lens_item_set(&v, old);
            lens_setup();
            return rc;
        }
        bound_rule();
        return 0;
    }
    case 5: v.minimum = e.minimum; bound_rule(); return 0;
    case 6: v.maximum = e.maximum; bound_rule(); return 0;
    case 7: v.damping_weight = e.damping_weight; return 0;
    case 8: {
        const OptConditions& oc = opt_conditions();
        v.increment = e.increment;
        // Zero asks for the default. If opdi is zero as well, the increment stays zero until
        // var_fill_default_increments runs.
        if (v.increment == 0 && oc.opdi != 0) {
            if (oc.opvi) var_default_increment_by_type(v);
            else v.increment = oc.opdi;
        }
        return 0;
    }
    default: return -2869;
    }
}

int var_command_body(const VariableEdit& e)
{
    const int i = e.number - 1;
    const int count = opt_variable_last + 1;
    if (e.action == 0 || e.action == 3) {
        // A number past the end would leave undefined entries between.
        if (i < 0 || i > count) {
            // With 3 variables the numbers 1 to 4 are accepted, 4 being the place just past the
            // end. The return value -9998 goes with a message text already formatted here.
            format_message_string(kMsgVariableNumber, {fmt_int(e.number), fmt_int(count + 1)});
            return -9998;
        }
        if (!std::isfinite(e.minimum) || !std::isfinite(e.maximum) || !std::isfinite(e.damping_weight) ||
            !std::isfinite(e.increment))
            return -2869;
        if (e.surface < 0 || e.surface > lens.image_surface) return -2858;
        int item = e.item, sub = 0;
        // An item of 20003 means item 20 with sub-index 3; a plain item number has sub-index 0.
        if (item > 1000) {
            sub = item % 1000;
            item /= 1000;
            if (var_sub_index_invalid(item, e.surface, sub)) return -3002;
        }
        // The editor writes configuration 0, so only entries of that configuration count as
        // duplicates.
        int duplicate = -1;
        for (int k = 0; k <= opt_variable_last; ++k) {
            const OptVariable& v = opt_variables[k];
            if (v.surface == e.surface && v.configuration == 0 && v.item == item && v.sub_index == sub) {
                duplicate = k;
                break;
            }
        }
        // Defining the number just past the end is an insertion at the end. Capacity and duplicate
        // are checked before anything moves, so a refusal leaves the table as it was.
        if (e.action == 3 || i > opt_variable_last) {
            if (count >= var_capacity) return -2860;
            if (duplicate >= 0) return -2859;
            ++opt_variable_last;
            // Runs from the top down so that no entry is overwritten before it has been copied.
            for (int k = opt_variable_last; k > i; --k) opt_variables[k] = opt_variables[k - 1];
            opt_variables[i] = OptVariable{};
            if (i != opt_variable_last) print_message(-2878);
            if (var_next_number < var_capacity) ++var_next_number;
        } else if (duplicate >= 0 && duplicate != i) {
            // An entry may be redefined as the same item on the same surface, but not as a copy of
            // another entry.
            return -2859;
        }
        OptVariable& v = opt_variables[i];
        v.surface = std::int16_t(e.surface);
        v.configuration = 0;
        v.item = std::int16_t(item);
        v.sub_index = std::int16_t(sub);
        v.violation = 0;
        std::snprintf(v.name, sizeof v.name, "%s", var_item_name(item));
        // Item 20 with sub-index 4 turns "AS_" into "AS4".
        if (indexed_item(item)) {
            // The digits take the place of the name's '_'.
            char* u = std::strchr(v.name, '_');
            if (u) std::snprintf(u, sizeof v.name - std::size_t(u - v.name), "%d", sub);
        }
        // These four fields cannot fail in var_set_field, so the results are not looked at. The
        // bound state is worked out after each bound and is final once both are in.
        var_set_field(i, 5, e);
        var_set_field(i, 6, e);
        var_set_field(i, 7, e);
        var_set_field(i, 8, e);
        if (!reading_lens_file) list_variable(i);
        return 0;
    }
    if (i < 0 || i > opt_variable_last) return -2858;
    if (e.action == 1) {
        // The entries behind move down by one, so their numbers drop by one too.
        for (int k = i; k < opt_variable_last; ++k) opt_variables[k] = opt_variables[k + 1];
        --opt_variable_last;
        --var_next_number;
        print_format("%c %-2d ", 'V', e.number);
        print_message(-2879);
        return 0;
    }
    if (e.action == 2) {
        list_variable(i);
        return 0;
    }
    if (e.action >= 4 && e.action <= 8) {
        // Actions 4 to 8 are at the same time the field numbers of var_set_field.
        const int rc = var_set_field(i, e.action, e);
        if (rc == 0) {
            print_message(-2880);
            list_variable(i);
        }
        return rc;
    }
    return -2869;
}

// ---- operands ----

int ope_delete(int index)
{
    // An operand that a later one refers to cannot go.
    for (int c = 2 * (index + 1); c < 2 * opt_operand_count; ++c)
        if (opt_components[c].cls == 10 && opt_components[c].item == index) return -2870;
    // Operand k owns the components 2k and 2k + 1, so both move together with it.
    for (int k = index; k + 1 < opt_operand_count; ++k) {
        opt_operands[k] = opt_operands[k + 1];
        ope_copy_component(opt_components[2 * k + 2], opt_components[2 * k]);
        ope_copy_component(opt_components[2 * k + 3], opt_components[2 * k + 1]);
    }
    // References by index are lowered to match the shift: after index 1 is deleted, a reference to
    // 3 becomes 2. The scan begins at the first moved component, which relies on operands
    // referring only to earlier ones. The count is still the old one here, hence the - 1.
    for (int c = 2 * index; c < 2 * (opt_operand_count - 1); ++c)
        if (opt_components[c].cls == 10 && opt_components[c].item > index) --opt_components[c].item;
    --opt_operand_count;
    if (ope_next_number > 1) --ope_next_number;
    // The plan was made for the operands before the shift.
    ope_invalidate_plan();
    return 0;
}

int ope_set_field(int index, int field, const OperandEdit& e)
{
    Operand& o = opt_operands[index];
    switch (field) {
    case 4:
        if (!std::isfinite(e.weight)) return -2869;
        o.weight = e.weight;
        return 0;
    case 5: std::snprintf(o.name, sizeof o.name, "%s", e.name ? e.name : ""); return 0;
    case 6:
        if (!std::isfinite(e.target)) return -2869;
        // Giving a target also turns the operand into a constraint. Going back to minimization
        // changes the mode alone, and the target stays stored.
        o.mode = 1;
        o.target = e.target;
        return 0;
    case 7: o.mode = 0; return 0;
    default: return -2869;
    }
}

int ope_command_body(const OperandEdit& e)
{
    const int i = e.number - 1;
    bool group = false;
    if (e.action == 0 || e.action == 3) {
        if (i < 0 || i > opt_operand_count) {
            format_message_string(kMsgOperandNumber, {fmt_int(e.number), fmt_int(opt_operand_count + 1)});
            return -9998;
        }
        // The action is passed on, so ope_define tells replacing from inserting; its error ends
        // the command before any echo.
        if (const int rc = ope_define(e.action, i, e.definition, e.weight, e.name)) return rc;
        if (e.action == 3 && i + 1 < opt_operand_count) print_message(-2878);
        if (!reading_lens_file) ope_print(i, &group);
        return 0;
    }
    if (i < 0 || i >= opt_operand_count) return -2865;
    if (e.action == 1) {
        if (const int rc = ope_delete(i)) return rc;
        print_format("%c %-2d ", 'O', e.number);
        print_message(-2879);
        return 0;
    }
    if (e.action == 2) {
        ope_print(i, &group);
        return 0;
    }
    // All other actions go to ope_set_field, which refuses numbers that are not fields.
    if (const int rc = ope_set_field(i, e.action, e)) return rc;
    print_message(-2880);
    ope_print(i, &group);
    return 0;
}

}  // namespace vr
