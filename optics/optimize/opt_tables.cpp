/*
 * Owns the optimizer's variable and operand tables, their counters and the optimization
 * conditions, and keeps the state derived from them in step. opt_alloc_tables has to succeed
 * before entries are used; a new lens resets the counters, and opt_free_tables releases the
 * memory. After an edit, opt_data_changed rebuilds what depends on the entries: the operand plan,
 * or the bound flags, values and sorted order of the variables, and then the state bits. A
 * component's work record stays with its table slot, so the clear and copy functions replace
 * everything but that pointer.
 */
#include "optics/optimize/opt_tables.h"

#include <cstring>
#include <new>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/optimizer_engine.h"

namespace vr {

OptVariable* opt_variables = nullptr;
int var_capacity = 0;
int opt_variable_last = -1;
int var_next_number = 1;
int var_sorted_head = -1;
Operand* opt_operands = nullptr;
OperandComponent* opt_components = nullptr;
int ope_capacity = 0;
int opt_operand_count = 0;
int ope_next_number = 1;
OptConditions opt_conditions_record{};
bool var_bounds_present = false, var_bounds_violated = false;
bool opt_variables_changed = false, opt_operands_changed = false;
OptimizeHooks opt_hooks;

static bool conditions_defaulted = false;

OptConditions& opt_conditions()
{
    // The first access fills in the defaults, so callers going through this function do not see
    // the zeroed record.
    if (!conditions_defaulted) opt_default_conditions();
    return opt_conditions_record;
}

// Either correction is written back to the preference. For the variables (fallback 50, limit 1000)
// a stored 0 becomes 50 without a message, and 5000 is reported and becomes 1000.
int bounded_preference(int pref, int fallback, int limit)
{
    int n = pref_int(pref);
    if (n <= 0) {
        n = fallback;
        set_pref_int(pref, n);
    } else if (n > limit) {
        show_message(kMsgPreferenceLimit, {fmt_int(pref), fmt_int(limit)});
        n = limit;
        set_pref_int(pref, n);
    }
    return n;
}

// A table that exists is left alone, so commands can call this each time; rows other than the two
// allocation rows do nothing and return 0.
int opt_alloc_tables(int row)
{
    if (row == kRowAllocVariables && !opt_variables) {
        const int n = bounded_preference(5, 50, kMaxVariables);
        opt_variables = new (std::nothrow) OptVariable[std::size_t(n)];
        if (!opt_variables) return -10;
        var_capacity = n;
    } else if (row == kRowAllocOperands && !opt_operands) {
        const int n = bounded_preference(6, 300, kMaxOperands);
        opt_operands = new (std::nothrow) Operand[std::size_t(n)];
        if (!opt_operands) return -10;
        opt_components = new (std::nothrow) OperandComponent[2 * std::size_t(n)];
        // The two operand tables exist together or not at all. If the first stayed behind, the
        // next call would find it and skip the missing components.
        if (!opt_components) {
            delete[] opt_operands;
            opt_operands = nullptr;
            return -10;
        }
        ope_capacity = n;
    }
    return 0;
}

void opt_free_tables()
{
    // The work records belong to the component slots and must go before the array; the loop needs
    // ope_capacity before it is set to 0.
    if (opt_components)
        for (int i = 0; i < 2 * ope_capacity; ++i) delete opt_components[i].work;
    delete[] opt_variables;
    delete[] opt_operands;
    delete[] opt_components;
    opt_variables = nullptr;
    opt_operands = nullptr;
    opt_components = nullptr;
    var_capacity = ope_capacity = 0;
    opt_variable_last = -1;
    opt_operand_count = 0;
    var_next_number = ope_next_number = 1;
    var_sorted_head = -1;
    opt_free_workspace();
    ope_free_plan();
}

static void set_bit(int bit, bool on)
{
    if (on) flag_set(bit);
    else flag_clear(bit);
}

void opt_update_state_bits()
{
    set_bit(59, opt_variable_last >= 0);
    set_bit(60, opt_operand_count != 0);
    // No command defines operand rays, field points or ray sets.
    set_bit(61, false);
    set_bit(83, false);
    set_bit(85, false);
}

void opt_data_changed(int row, int echo)
{
    (void)echo;
    if (row == kRowOperandsChanged) {
        ope_build_plan();
        flag_clear(40);
        opt_operands_changed = true;
    } else if (row == kRowVariablesChanged) {
        // The flags are built afresh, so that a bound removed by the edit does not linger in them.
        var_bounds_present = var_bounds_violated = false;
        for (int i = 0; i <= opt_variable_last; ++i) {
            OptVariable& v = opt_variables[i];
            if (v.bound_state != 0) {
                var_bounds_present = true;
                var_check_bounds(v);
            }
            v.value = lens_item_get(v.item, v.surface, v.sub_index);
        }
        var_sort();
        opt_lens_setup();
        flag_clear(39);
        opt_variables_changed = true;
    }
    flag_clear(37);
    opt_update_state_bits();
}

// Resets an entry to its defaults but keeps its value and its link in the sorted order.
void var_clear(int index)
{
    OptVariable& v = opt_variables[index];
    const double value = v.value;
    const std::int16_t link = v.sort_link;
    v = OptVariable{};
    v.value = value;
    v.sort_link = link;
}

// Removes the entries without an item and returns how many went. After a removal i stays put,
// because the next entry has moved into its place: items 3, 0, 0, 5 become 3, 5 and the result is
// 2.
int var_compact()
{
    const int old_last = opt_variable_last;
    int i = 0;
    while (i <= opt_variable_last) {
        if (opt_variables[i].item != 0) {
            ++i;
            continue;
        }
        for (int j = i; j < opt_variable_last; ++j) opt_variables[j] = opt_variables[j + 1];
        --opt_variable_last;
        --var_next_number;
    }
    return old_last - opt_variable_last;
}

OperandComponent& ope_clear_component(OperandComponent& c)
{
    ComponentWork* work = c.work;
    c = OperandComponent{};
    c.work = work;
    return c;
}

void ope_clear(int index)
{
    Operand& o = opt_operands[index];
    const std::uint8_t failed = o.failed;
    o = Operand{};
    o.failed = failed;
    // Operand n owns components 2n and 2n + 1, so operand 3 has 6 and 7.
    ope_clear_component(opt_components[2 * index]);
    ope_clear_component(opt_components[2 * index + 1]);
}

void ope_copy_component(const OperandComponent& from, OperandComponent& to)
{
    ComponentWork* work = to.work;
    to = from;
    // The target slot keeps its own record; taking over the source's pointer would make two slots
    // own one record, and opt_free_tables would delete it twice.
    to.work = work;
}

void opt_default_conditions()
{
    OptConditions& c = opt_conditions_record;
    c = OptConditions{};
    c.opdf = 0.001;
    c.opds = 1e-8;
    c.opdm = 0.6158;
    c.opdi = 1e-7;
    c.opbw = 1000;
    c.opst = 0.01;
    c.opct = 1e-6;
    c.omna = 0.1;
    c.omxa = 10000;
    c.omng = 0.5;
    c.omxg = 100;
    std::strcpy(c.opoc, "oprds");
    c.opvi = 1;
    conditions_defaulted = true;
}

void opt_reset_for_new_lens()
{
    opt_default_conditions();
    opt_variable_last = -1;
    var_next_number = 1;
    ope_next_number = 1;
    opt_operand_count = 0;
    var_sorted_head = -1;
    // The changes of the last iterate command belonged to the old lens.
    opt_changes_valid = false;
    ope_invalidate_plan();
    opt_update_state_bits();
}

// The caller must know the type behind the address: 300 to 309 and 312 are doubles, 310, 311 and
// 313 to 315 single bytes.
void* opt_condition_address(int number)
{
    OptConditions& c = opt_conditions();
    switch (number) {
    case 300: return &c.opdf;
    case 301: return &c.opds;
    case 302: return &c.opdm;
    case 303: return &c.opdi;
    case 304: return &c.opbw;
    case 305: return &c.opst;
    case 306: return &c.omna;
    case 307: return &c.omxa;
    case 308: return &c.omng;
    case 309: return &c.omxg;
    case 310: return &c.opvi;
    case 311: return &c.opvd;
    case 312: return &c.opct;
    case 313: return &c.spare_flag[0];
    case 314: return &c.spare_flag[1];
    case 315: return &c.opss;
    default: return nullptr;
    }
}

}  // namespace vr
