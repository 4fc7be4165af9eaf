// The numerical core of the optimizer: the error function, the bound check, finite-difference
// derivatives, the damped normal equations with the active constraints as Lagrange conditions,
// the constraint-only step, and the iterate command's fixed and adaptive loops.
#pragma once
#include "optics/optimize/opt_tables.h"

namespace vr {

// Message numbers of ours (the texts live in data/mpx/messages/optimizer.mpz).
constexpr int kMsgProcedureMissing = -3850;   // "Operand procedure %s is not defined."
constexpr int kMsgResultNumber = -3851;       // result numbers end at %d
constexpr int kMsgRaySetArgument = -3852;
constexpr int kMsgRaySetSecond = -3853;
constexpr int kMsgDefinitionTooLong = -3854;
constexpr int kMsgPreferenceLimit = -3855;
constexpr int kMsgProcedureForm = -3856;
constexpr int kMsgVariableNumber = -3857;
constexpr int kMsgOperandNumber = -3858;

// Error sums of the last evaluation.
extern double opt_min_error, opt_con_error, opt_min_weight_sum, opt_con_weight_sum, opt_bound_penalty;
extern int opt_eval_count;
extern int opt_min_rows, opt_con_rows, opt_satisfied_count;
extern bool opt_normal_ready;
extern bool opt_changes_valid;

void opt_lens_setup();
// Runs the operand procedure text through the interpreter (under the trusted-file rule when
// the text came from a file).
int opt_run_operand_procedure(const char* text);

void opt_error_function();
double opt_operand_weight(int index);
void var_check_bounds(OptVariable& v);
double var_derivative_increment(double increment, double value);
void var_sort();
void opt_compute_derivatives();
void opt_normal_equations();
int opt_solve_step(double* dx);
int opt_damped_step(double* x0, double* dx, int style);
int opt_constraint_iterations(double* x0, double* dx, int style);
void opt_apply_changes(const double* x0, const double* dx);
void opt_read_variable_values(double* x0);
int opt_alloc_workspace();
void opt_free_workspace();
// The derivative of active minimization row k with respect to variable i of the last pass.
double opt_derivative(int row, int variable);
// The workspace's change vector (the last step kept after a run).
double* opt_change_vector();
// The right-hand side of the last normal equations, and the iteration number a run reached.
double opt_gradient(int variable);
extern int opt_iteration_number;

// Iterations: mode 1 constraints only, 3 adaptive damping, other values fixed damping.
int opt_iterate(int mode, int count, int style, bool reset_increments, bool reset_weights, bool listing);
int opt_iterate_quiet(int mode, int count);
// Checks before a run: 0, -2873, -2874 or the missing-procedure message (reported).
int opt_check_before_run();
// The procedure part of that check alone (the sensitivity runs need no variables).
int opt_check_operand_procedure();

}  // namespace vr
