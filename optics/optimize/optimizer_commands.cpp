/*
 * Carries out the optimizer's commands: it sets the optimization conditions, runs the iteration or
 * the derivatives listing, and turns variable and operand commands into edit records for their
 * editors. One handler often serves several commands and tells them apart by the row in
 * current_command. Arguments are checked before they are stored or handed on, and a refusal
 * travels back as a nonzero return code. The variable and operand commands need their tables
 * allocated first, and they report the data as changed after the edit. The remaining functions let
 * other code reset the conditions, walk the variables and reach the operand procedure results.
 */
#include "optics/optimize/optimizer_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/command_model.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_file_lines.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/optimize/variable_editor.h"

namespace vr {

namespace {

constexpr int kRowFirstCondition = 549;
constexpr int kRowOpoc = 562;
constexpr int kRowIterate = 832;
constexpr int kRowDerivatives = 835;

// Finds the field behind a condition row, or null when the row is not a real condition, which
// tells the caller to try the flags next. The order of the pointers must follow rows 549 to 558,
// since the row minus 549 is the index.
double* real_condition(OptConditions& c, int row)
{
    if (row == kRowOpct) return &c.opct;
    double* fields[] = {&c.opdf, &c.opds, &c.opdm, &c.opdi, &c.opbw, &c.opst, &c.omna, &c.omxa, &c.omng, &c.omxg};
    return row >= 549 && row <= 558 ? fields[row - 549] : nullptr;
}

// Reset values in the same order as the pointers in real_condition, so the two lists must change
// together. Row 551, for example, takes entry 2, 0.6158. The opct row lies outside this list and
// has its own default, 1e-6.
constexpr double kRealDefaults[] = {0.001, 1e-8, 0.6158, 1e-7, 1000, 0.01, 0.1, 10000, 0.5, 100};

std::uint8_t* flag_condition(OptConditions& c, int row)
{
    switch (row) {
    case 559: return &c.opvi;
    case 560: return &c.opvd;
    case 561: return &c.opss;
    case kRowOpac: return &c.opac;
    case kRowOpzw: return &c.opzw;
    default: return nullptr;
    }
}

// The derivatives listing, in blocks of five variables.
void print_derivatives(int first_op, int last_op, int first_var, int last_var)
{
    opt_compute_derivatives();
    // The row count is tested only after the derivatives have been computed; with no rows there is
    // nothing to list.
    if (opt_min_rows == 0) {
        show_message(-3087);
        return;
    }
    print_message(-2913);
    output_newline();
    // Turns a range counted from 1 into indices from 0, in either order, and clamps it to the last
    // entry. 7 and 3 become 2 to 6, while 0 and 0 select everything.
    auto range = [](int& a, int& b, int last) {
        if (a > b) std::swap(a, b);
        if (a == 0 && b == 0) {
            a = 0, b = last;
            return;
        }
        a = a > 0 ? a - 1 : 0;
        b = b > 0 ? b - 1 : 0;
        if (b > last) b = last;
        if (a > last) a = last;
    };
    range(first_var, last_var, opt_variable_last);
    range(first_op, last_op, opt_operand_count - 1);
    // Twelve variables print as blocks 0 to 4, 5 to 9 and 10 to 11, each repeating the operand
    // rows.
    for (int block = first_var; block <= last_var; block += 5) {
        const int end = std::min(block + 4, last_var);
        print_message(-2906);
        for (int v = block; v <= end; ++v) {
            const OptVariable& x = opt_variables[v];
            if (x.configuration == 0) print_format("%-4s %-2d -   ", x.name, x.surface);
            else print_format("%-4s %-2d %-2d  ", x.name, x.surface, x.configuration);
        }
        output_newline();
        int row = 0;
        for (int k = 0; k < opt_operand_count; ++k) {
            const Operand& o = opt_operands[k];
            if (!o.active || o.mode == 1) continue;
            // Derivative rows are numbered over the active operands whose mode is not 1, so the
            // row must advance even for operands outside the requested range. If operand 2 of
            // three is inactive, operand 3 reads row 1.
            const int this_row = row++;
            if (k < first_op || k > last_op) continue;
            const std::string label = o.name[0] ? o.name : "O" + std::to_string(k + 1);
            print_format("%-3d %-10s", k + 1, label.c_str());
            for (int v = block; v <= end; ++v) output_real(opt_derivative(this_row, v));
            output_newline();
        }
        output_newline();
    }
}

}  // namespace

// Accepts one procedure name followed by literal arguments and returns 0, or kMsgProcedureForm at
// the first thing that does not fit. Nothing is executed here.
int opt_check_procedure_text(const char* text)
{
    const char* p = text;
    while (*p == ' ') ++p;
    std::string name;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') name += *p++;
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return kMsgProcedureForm;
    // A built-in command here would run with every evaluation.
    const int found = lookup_name(name.c_str());
    if (found >= 0 && found < 0x2000) return kMsgProcedureForm;
    // Arguments: literal numbers and quoted texts, separated by blanks or commas.
    for (;;) {
        while (*p == ' ' || *p == ',') ++p;
        if (!*p) return 0;
        if (static_cast<unsigned char>(*p) < 32) return kMsgProcedureForm;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') {
                if (static_cast<unsigned char>(*p) < 32) return kMsgProcedureForm;
                // A backslash takes the next character with it, so an escaped quote does not end
                // the text.
                if (*p == '\\' && p[1]) ++p;
                ++p;
            }
            if (*p != '"') return kMsgProcedureForm;
            ++p;
        } else {
            char* end = nullptr;
            std::strtod(p, &end);
            if (end == p) return kMsgProcedureForm;
            p = end;
        }
        // An argument must end at a blank, a comma or the end of the text. After 2x the number
        // stops at x and the text is refused; 2,"a b" passes.
        if (*p && *p != ' ' && *p != ',') return kMsgProcedureForm;
    }
}

// Tries the row as a real, then as a flag, then as the procedure text. A nonzero argument 1
// restores the default and ignores argument 0.
int opt_conditions_command()
{
    const int row = current_command;
    const bool reset = argument_int(1) != 0;
    const int type = argument_type(0);
    OptConditions& c = opt_conditions();
    if (double* f = real_condition(c, row)) {
        // Without a number the condition keeps its value and nothing is echoed.
        if (!reset && type != kTypeReal && type != kTypeInt) return 0;
        if (!reset && refuse_non_finite_reals(0)) return -9998;
        const double before = *f;
        *f = reset ? (row == kRowOpct ? 1e-6 : kRealDefaults[row - kRowFirstCondition]) : argument_real(0);
        // Row 552 is opdi. Default increments are filled in only when it goes from zero to
        // nonzero, so the old value has to be saved before the assignment.
        if (row == 552 && before == 0 && *f != 0) var_fill_default_increments();
        echo_real_value("%-15s", row, *f);
        return 0;
    }
    if (std::uint8_t* f = flag_condition(c, row)) {
        *f = std::uint8_t(reset ? (row == 559 ? 1 : 0) : (argument_int(0) != 0));
        echo_command_name("%-15s         ", row);
        print_format("%3s\n", *f ? "On" : "Off");
        return 0;
    }
    if (row == kRowOpoc) {
        const char* text = reset ? "oprds" : argument_text(0);
        if (!reset) {
            if (const int rc = opt_check_procedure_text(text)) return rc;
            // The length is tested before the copy, so a text that would not fit is refused
            // instead of being cut short.
            if (std::strlen(text) >= sizeof c.opoc) return kMsgProcedureForm;
        }
        std::snprintf(c.opoc, sizeof c.opoc, "%s", text);
        // A text a lens file set runs under the rule for outside lines at every evaluation.
        c.opoc_from_file = reading_outside_file() || reading_lens_file ? 1 : 0;
        echo_command_name("%-15s", row);
        print_format(" %s\n", c.opoc);
        return 0;
    }
    return 0;
}

int opt_iterate_command()
{
    if (current_command == kRowDerivatives) {
        // The check and the workspace must both succeed before the listing computes anything.
        if (const int rc = opt_check_before_run()) return rc;
        if (opt_alloc_workspace()) return -10;
        opt_eval_count = 0;
        print_derivatives(argument_int(0), argument_int(1), argument_int(2), argument_int(3));
        return 0;
    }
    const int rc = opt_iterate(argument_int(0), argument_int(1), argument_int(2), argument_int(3) != 0,
                               argument_int(4) != 0, true);
    return rc;
}

int var_command_handler_body()
{
    if (current_command == kRowVariableLine) return var_line_command();
    if (refuse_non_finite_reals(5)) return -9998;
    VariableEdit e;
    e.number = argument_int(0);
    e.action = argument_int(1);
    e.surface = argument_int(2);
    e.item = argument_int(4);
    e.minimum = argument_real(5);
    e.maximum = argument_real(6);
    e.damping_weight = argument_real(7);
    e.increment = argument_real(8);
    e.value = argument_real(9);
    return var_command_body(e);
}

// Allocation comes first because the editor works on the tables. The change is reported even when
// the body refuses the edit, and the body's code is still what the caller gets.
int var_command()
{
    if (opt_alloc_tables(kRowAllocVariables)) return -10;
    flag_set(39);
    flag_set(37);
    const int rc = var_command_handler_body();
    opt_data_changed(kRowVariablesChanged, 0);
    return rc;
}

int ope_command_handler_body()
{
    if (current_command == kRowOperandLine) return ope_line_command();
    if (refuse_non_finite_reals(3)) return -9998;
    OperandEdit e;
    e.number = argument_int(0);
    e.action = argument_int(1);
    e.definition = argument_text(2);
    e.weight = argument_real(3);
    e.name = argument_text(4);
    e.target = argument_real(5);
    // The name is checked before the editor receives the record, so a refused name leaves the
    // operands untouched by this command.
    if (const int rc = opt_refuse_control_characters(e.name, "operand name")) return rc;
    return ope_command_body(e);
}

int ope_command()
{
    if (opt_alloc_tables(kRowAllocOperands)) return -10;
    flag_set(40);
    flag_set(37);
    const int rc = ope_command_handler_body();
    opt_data_changed(kRowOperandsChanged, 0);
    return rc;
}

// The record address is handed out only when the caller passes a place for it; the reset happens
// either way.
int opt_new_lens_conditions(void** record)
{
    opt_reset_for_new_lens();
    if (record) *record = &opt_conditions_record;
    return 0;
}

// opt_variable_last is an index, so the count is one more: a last index of 4 means five variables.
// Without a table the count is 0.
int opt_variable_count_hook() { return opt_variables ? opt_variable_last + 1 : 0; }

// The index is not checked, so callers must keep it from 0 to below opt_variable_count_hook().
void opt_variable_hook(int i, int* type, int* surface, int* configuration)
{
    const OptVariable& v = opt_variables[i];
    *type = v.item;
    *surface = v.surface;
    *configuration = v.configuration;
}

void bind_optimizer_variables()
{
    // The entry holds the address of the results array itself, so the array must outlive the
    // binding.
    builtin_variables[345].address = operand_procedure_results;
    builtin_variables[345].dim1 = kProcedureResults;
    builtin_variables[345].dim2 = 0;
}

}  // namespace vr
