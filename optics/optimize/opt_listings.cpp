/*
 * Prints the optimizer's variables and operands as numbered lines and moves the program into and
 * out of the modes in which they are entered. The list handlers take their mode from argument 0,
 * narrow the range with var_parse_range and print line by line through var_print or ope_print.
 * Reading a live value can switch the lens configuration, so the variable listings go back to the
 * first one after their loop. Operand lines share the group sums and the two listing flags, which
 * ope_list_command sets before it prints. The values and percentages need opt_error_function to
 * have run first, as ope_print_range arranges.
 */
#include "optics/optimize/opt_listings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/windows/spreadsheet.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/optimize/variable_editor.h"

namespace vr {

bool ope_list_all = true;
bool ope_list_values = false;
// Sums that ope_print carries from line to line, so that the closing line of a group can show the
// total of members that were not printed.
double ope_group_percent = 0, ope_group_weight = 0;

namespace {

// The listing switches configurations for each variable; every listing ends on the first.
void select_first_configuration()
{
    if (lens.current_configuration != 1) select_configuration(1);
}

void select_variable_configuration(const OptVariable& v)
{
    // A variable with configuration 0 is read in the first configuration.
    const int c = v.configuration > 0 ? v.configuration : 1;
    if (lens.current_configuration != c) select_configuration(c);
}

void print_real_line_of(int message, double value)
{
    print_message(message);
    put_real_line(value);
}

void print_error_function_line()
{
    // With opss the error function is shown as it stands, otherwise as its square root: 0.0004
    // prints as 0.02.
    if (opt_conditions().opss) print_real_line_of(-3107, opt_min_error);
    else print_real_line_of(-2901, std::sqrt(opt_min_error));
}

}  // namespace

// Turns 1-based numbers into indices: 3 alone gives 2 to 2, and 3 with 5 gives 2 to 4. A second
// number not above the first leaves the single entry. Numbers past the end are cut to last, which
// must be 0 or more; the listings here return before the call when their table is empty.
void var_parse_range(int k, int last, int* start, int* end)
{
    for (int n = 0; n < 2; ++n) {
        const int pos = k + n;
        if (!argument_present(pos)) return;
        long number;
        const int type = argument_type(pos);
        // A real number is rounded, so 2.6 means entry 3; an argument of another type ends the
        // reading and leaves the range as it stands.
        if (type == 1) number = argument_int(pos);
        else if (type == 2) number = long(std::trunc(argument_real(pos) + 0.5));
        else return;
        long index = number - 1;
        if (index < 0) return;
        if (index > last) index = last;
        if (n == 0) *start = *end = int(index);
        else if (index > *start) *end = int(index);
    }
}

void var_print(int i, int mode)
{
    if (i < 0 || i > opt_variable_last) return;
    OptVariable& v = opt_variables[i];
    double value;
    if (mode == -1) {
        // The configuration must be selected before the lens is read, or the value would belong to
        // whichever one the previous line left behind.
        select_variable_configuration(v);
        value = lens_item_get(v.item, v.surface, v.sub_index);
        var_check_bounds(v);
    } else {
        // Without a change vector the change prints as 0.
        value = opt_change_vector() ? opt_change_vector()[i] : 0.0;
    }
    print_format("V %-2d %3d", i + 1, v.surface);
    if (v.configuration != 0 || output_prefs.print_zero) print_format(" %3d", v.configuration);
    else output_text("   -");
    // The three cases fill the same six columns for names of up to six characters.
    const std::size_t length = std::strlen(v.name);
    if (length < 5) print_format("  %-4s", v.name);
    else if (length == 5) print_format(" %-5s", v.name);
    else output_text(v.name);
    if (mode == -1) {
        put_real(v.minimum);
        put_real(v.maximum);
        put_real(v.damping_weight);
        if (v.increment != 0) {
            put_real(v.increment);
            output_text(" ");
        } else {
            // The increment a derivative would use, marked as not set.
            put_real(var_derivative_increment(0, value));
            output_text("*");
        }
    }
    put_real(value);
    if (mode == -1 && v.bound_state < 0) output_text("*");
    output_newline();
}

void var_print_range()
{
    print_message(-2889);
    if (opt_variable_last < 0) {
        print_message(-2891);
        return;
    }
    print_message(-2890);
    output_newline();
    int start = 0, end = opt_variable_last;
    var_parse_range(1, opt_variable_last, &start, &end);
    for (int i = start; i <= end; ++i) var_print(i, -1);
    select_first_configuration();
}

void var_print_range_values()
{
    print_message(-2893);
    int start = 0, end = opt_variable_last;
    var_parse_range(1, opt_variable_last, &start, &end);
    for (int i = start; i <= end; ++i) var_print(i, 2);
    select_first_configuration();
}

int var_list_command()
{
    if (current_command == kRowVariablesChanged) {
        // The end of a variable block or of variable entry.
        opt_data_changed(kRowVariablesChanged, 1);
        // The letter is popped only when it is on top, so ending a block that pushed none leaves
        // an outer context in place.
        if (command_context.top() == 'v') pop_command_context();
        return 0;
    }
    if (opt_alloc_tables(kRowAllocVariables)) return -10;
    const int mode = argument_int(0);
    if (mode == 2) {
        // The changes are matched to variables by index, so they are listed only while
        // opt_changes_valid holds; emptying the table below clears it.
        if (!opt_changes_valid || opt_variable_last < 0) return -2856;
        var_print_range_values();
        return 0;
    }
    if (mode == -1) {
        var_print_range();
        return 0;
    }
    if (mode == 1) {
        opt_variable_last = -1;
        var_next_number = 1;
        opt_changes_valid = false;
        print_message(-2887);
    } else {
        print_message(-2888);
    }
    print_message(-2890);
    output_newline();
    // Entry mode lasts until row kRowVariablesChanged arrives: opt_data_changed then clears flags
    // 39 and 37, and the context letter is popped.
    flag_set(39);
    flag_set(37);
    push_command_context('V');
    set_sheet_title_message(-2892);
    return 0;
}

int var_increments_command()
{
    print_message(-2889);
    if (!opt_variables || opt_variable_last < 0) {
        print_message(-2891);
        return 0;
    }
    if (refuse_non_finite_reals(4)) return -9998;
    print_message(-2890);
    output_newline();
    const int mode = argument_int(0);
    int start = 0, end = opt_variable_last;
    // A nonzero argument 1 takes all variables; with 0 the range comes from arguments 2 and 3.
    if (argument_int(1) == 0) var_parse_range(2, opt_variable_last, &start, &end);
    VariableEdit e;
    e.damping_weight = argument_real(4);
    e.increment = argument_real(5);
    for (int i = start; i <= end; ++i) {
        if (mode == 0) var_set_field(i, 7, e);
        else if (mode == 1) var_set_field(i, 8, e);
        var_print(i, -1);
    }
    select_first_configuration();
    return 0;
}

// ---- operands ----

void ope_print(int i, bool* group)
{
    // In the full listing each line shows its own share. In the short one the sums restart outside
    // a group only, and so run on through its hidden members.
    if (ope_list_all || !*group) ope_group_percent = ope_group_weight = 0;
    const Operand& o = opt_operands[i];
    const OperandComponent& first = opt_components[2 * i];
    const OperandComponent& second = opt_components[2 * i + 1];
    std::string text = ope_definition_text(i);
    const double v = o.value;
    double w = 0;
    bool closing = false;
    // Class 9 opens a group. The opening operand still passes through the weight branch below, so
    // its own weight and share count in the sums.
    if (first.cls == 9) {
        *group = true;
        ope_group_weight = 0;
    }
    // Class 11 closes the group: it shows the summed weight and adds no share of its own.
    if (first.cls == 11) {
        *group = false;
        w = ope_group_weight;
        ope_group_weight = 0;
        closing = true;
    } else {
        const OptConditions& oc = opt_conditions();
        w = (o.mode == 1 || (o.failed && oc.opzw)) ? 0.0 : o.weight;
        // The negated test also catches a NaN weight, for which both comparisons are false.
        if (w < 0 || !(w > 0)) w = 0;
        if (opt_min_error > 0) {
            // The share is a percentage of the whole sum. With opss, w = 1, v = 0.1 and an error
            // of 0.04 give 25; without it the error is multiplied by the weight sum first, so 0.02
            // with a sum of 2 gives the same 25.
            if (oc.opss) ope_group_percent += w * v * v * 100 / opt_min_error;
            else if (opt_min_weight_sum > 0) ope_group_percent += w * v * v * 100 / (opt_min_weight_sum * opt_min_error);
        }
        if (*group) ope_group_weight += o.weight;
    }
    // The short listing hides group members and names starting with '_', except a '<' or '>' bound
    // whose value is not 0.
    if (!ope_list_all && !closing) {
        if (*group) return;
        const bool bound = second.op == 6 || second.op == 7;
        if (o.name[0] == '_' && !(bound && v != 0)) return;
    }
    print_format("O %-2d ", i + 1);
    output_text(o.mode == 1 ? " C" : " M");
    put_real(o.mode == 1 ? o.target : w);
    print_format(" %-10s", o.name);
    if (ope_list_values) {
        put_real(v);
        output_text(" ");
        output_history_add_value(ope_group_percent);
        if (ope_group_percent == 0 && !output_prefs.print_zero) output_text("   -- ");
        else print_format("%6.2f", ope_group_percent);
        // A longer text is cut to 24 characters plus three dots, which keeps the 27-column width.
        if (text.size() > 27) text = text.substr(0, 24) + "...";
        print_format(" %-27s", text.c_str());
    } else {
        print_format(" %-46s", text.c_str());
    }
    output_newline();
}

void ope_print_range()
{
    print_message(-2896);
    if (opt_operand_count == 0) {
        print_message(-2900);
        return;
    }
    if (ope_list_values) {
        opt_error_function();
        print_message(-2899);
    } else {
        print_message(-2898);
    }
    int start = 0, end = opt_operand_count - 1;
    var_parse_range(1, opt_operand_count - 1, &start, &end);
    bool group = false;
    for (int i = start; i <= end; ++i) ope_print(i, &group);
    if (ope_list_values) {
        if (var_bounds_present && var_bounds_violated) {
            print_message(-2902);
            for (int k = 0; k <= opt_variable_last; ++k)
                if (opt_variables[k].bound_state < 0) print_format("%c%d ", 'V', k + 1);
            output_newline();
        }
        print_error_function_line();
    }
}

int ope_list_command()
{
    if (current_command == kRowOperandsChanged) {
        // The end of an operand block or of operand entry.
        opt_data_changed(kRowOperandsChanged, 1);
        if (command_context.top() == 'o') pop_command_context();
        return 0;
    }
    if (opt_alloc_tables(kRowAllocOperands)) return -10;
    const int mode = argument_int(0);
    switch (mode) {
    case 0:
    case 1:
        if (mode == 1) {
            opt_operand_count = 0;
            ope_next_number = 1;
            // The plan was built from the operands just dropped.
            ope_invalidate_plan();
            print_message(-2894);
        } else {
            print_message(-2895);
        }
        print_message(-2898);
        flag_set(40);
        flag_set(37);
        push_command_context('O');
        set_sheet_title_message(-2897);
        opt_changes_valid = ope_list_values = ope_plan_valid = false;
        ope_list_all = true;
        return 0;
    // Mode 5 evaluates and prints the error function without the operand lines.
    case 5:
        print_message(-2896);
        opt_error_function();
        print_error_function_line();
        return 0;
    case 3: ope_list_all = true, ope_list_values = true; break;
    case 4:
        ope_list_all = true, ope_list_values = false;
        var_bounds_violated = false;
        break;
    default: ope_list_all = false, ope_list_values = true; break;
    }
    ope_print_range();
    return 0;
}

}  // namespace vr
