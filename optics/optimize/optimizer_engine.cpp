/*
 * Runs the optimizer's numerical work on the lens in place. An iteration perturbs each variable to
 * build finite-difference derivatives, forms weighted normal equations, solves for a step, writes
 * the step into the lens and evaluates the error again. The operand and variable tables, the error
 * sums and the single workspace ws are shared state, so the order matters: derivatives first, then
 * the normal equations, then the solve. The starting values are kept in x0, which lets a rejected
 * or interrupted step be undone by writing them back. Steps without minimization terms fall back
 * to a solution of the constraints alone.
 */
#include "optics/optimize/optimizer_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "optics/lens/lens_services.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/name_lookup.h"
#include "framework/command/numeric_library.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/optimizer_commands.h"
#include "optics/optimize/variable_editor.h"

namespace vr {

// Filled by opt_error_function. The adaptive loop also writes saved figures back into the two
// error sums when it rejects a step, to spare another evaluation.
double opt_min_error = 0, opt_con_error = 0, opt_min_weight_sum = 0, opt_con_weight_sum = 0,
       opt_bound_penalty = 0;
int opt_eval_count = 0;
int opt_min_rows = 0, opt_con_rows = 0, opt_satisfied_count = 0;
// False when there are neither minimization rows nor a bound penalty; opt_solve_step then treats
// the constraints alone.
bool opt_normal_ready = false;
// True only after a run has ended without an error or an interruption.
bool opt_changes_valid = false;

namespace {

// Serves as the smallest operand value that adds to the error and as the smallest drop in merit
// that counts as an improvement.
constexpr double kTiny = 1e-40;
constexpr int kMsgEscape = -3085;

// A dense matrix with row pointers for the numeric library.
struct Matrix {
    std::vector<double> data;
    std::vector<double*> rows;
    int cols = 0;
    void resize(int r, int c)
    {
        cols = c;
        data.assign(std::size_t(r) * std::size_t(c), 0.0);
        rows.resize(std::size_t(r));
        for (int i = 0; i < r; ++i) rows[std::size_t(i)] = data.data() + std::size_t(i) * std::size_t(c);
    }
    double* operator[](int i) { return rows[std::size_t(i)]; }
    double* const* ptr() { return rows.data(); }
    int row_count() const { return int(rows.size()); }
};

// Scratch storage kept between iterations. dx, x0, s, g and y are indexed by variable table
// position, w and f by minimization row, r and mult by constraint row. Rows are packed, so an
// operand reaches its own through min_row_of or con_row_of.
struct Workspace {
    bool allocated = false;
    int nv = 0, no = 0, nc = 0;
    std::vector<double> dx, saved, s, g, w, f, r, mult, x0, y;
    Matrix A, K, N, B, M, Q;
    std::vector<int> min_row_of, con_row_of;  // per operand: its row, -1 none
    // Chooses how the constraints alone are solved: 1 by LU with multipliers, 2 by singular
    // values.
    int solver_mode = 1;
    // Passed to svd_solve and replaced by what it returns, so that a repeated solve continues from
    // the previous value.
    double threshold = 0;
};
Workspace ws;

int variable_count() { return opt_variable_last + 1; }

// Variables in loop order.
template <class F> void for_each_sorted(F f)
{
    int guard = 0;
    for (int i = var_sorted_head; i >= 0 && guard <= opt_variable_last; i = opt_variables[i].sort_link, ++guard) f(i);
}

bool all_finite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The sums hold squares, so the root brings them back to operand units: 0.25 is listed as 0.5.
// With opss set the figure is shown as it stands.
double reported(double e) { return opt_conditions().opss ? e : std::sqrt(e); }

void list_figures(int iteration, double damping, bool percent, double p)
{
    output_int(iteration);
    output_real(damping);
    output_real(reported(opt_min_error));
    output_real(reported(opt_con_error));
    if (percent) output_real(p);
    output_newline();
}

}  // namespace

// Run after lens items have been written, so that the lens set-up matches the new values before
// operands are evaluated.
void opt_lens_setup()
{
    lens.current_wavelength = 0;
    lens_setup();
}

int opt_run_operand_procedure(const char* text)
{
    // A text a lens file set runs only while it is still the call of a function; the function's
    // own code then runs as the user's compiled code.
    if (opt_conditions().opoc_from_file && opt_check_procedure_text(text) != 0) return kMsgProcedureForm;
    return execute_command_string(text, 0);
}

// Zero means the operand takes no part. A failed operand is dropped under opzw even if it is a
// constraint; otherwise constraints weigh 1 whatever their weight field says, and a negative
// weight counts as zero.
double opt_operand_weight(int index)
{
    const Operand& o = opt_operands[index];
    if (o.failed && opt_conditions().opzw) return 0.0;
    if (o.mode == 1) return 1.0;
    return o.weight > 0 ? o.weight : 0.0;
}

// State 0 means no bounds, 1 inside, -1 outside. The violation is the signed move back to the
// limit: with a minimum of 2 and a value of 1.5 it is 0.5, with a maximum of 10 and a value of 12
// it is -2. This only raises var_bounds_violated; check_all_bounds clears it beforehand.
void var_check_bounds(OptVariable& v)
{
    if (v.bound_state == 0) return;
    v.violation = 0;
    v.bound_state = 1;
    const double x = lens_item_get(v.item, v.surface, v.sub_index);
    if (v.minimum - x > 0) v.violation = v.minimum - x;
    else if (v.maximum - x < 0) v.violation = v.maximum - x;
    else return;
    v.bound_state = -1;
    var_bounds_violated = true;
}

// An explicit increment is used without its sign. Otherwise the step is a thousandth of the value,
// so 50 gives 0.05; at or below 1e-6 it stays at 1e-9, which keeps the later division by h away
// from zero.
double var_derivative_increment(double h, double x)
{
    if (h != 0) return std::fabs(h);
    return std::fabs(x) > 1e-6 ? 0.001 * std::fabs(x) : 1e-9;
}

static void check_all_bounds()
{
    var_bounds_violated = false;
    for (int i = 0; i <= opt_variable_last; ++i) var_check_bounds(opt_variables[i]);
}

// Each operand owns two neighbouring components. Those of class 8 keep their value, since they are
// literals and not results of an evaluation.
static void clear_non_literals()
{
    for (int c = 0; c < 2 * opt_operand_count; ++c)
        if (opt_components[c].cls != 8) opt_components[c].value = 0;
}

// Sums weight times value squared separately for constraints and minimization operands. Values 2
// and 1 with weights 1 and 3 give 4 + 3 = 7, divided by the weight sum 4 to 1.75; with opss the 7
// stays. An empty operand table leaves all sums zero and does not count as an evaluation.
void opt_error_function()
{
    opt_min_error = opt_con_error = opt_min_weight_sum = opt_con_weight_sum = opt_bound_penalty = 0;
    if (opt_operand_count == 0) return;
    const OptConditions& oc = opt_conditions();
    clear_non_literals();
    if (!ope_plan_valid) ope_build_plan();
    ope_evaluate_all();
    if (var_bounds_present) check_all_bounds();
    for (int i = 0; i < opt_operand_count; ++i) {
        const double w = opt_operand_weight(i);
        if (w == 0) continue;
        const double v = opt_operands[i].value;
        double& sum = opt_operands[i].mode == 1 ? opt_con_weight_sum : opt_min_weight_sum;
        double& err = opt_operands[i].mode == 1 ? opt_con_error : opt_min_error;
        sum += w;
        if (std::fabs(v) > kTiny) err += w * v * v;
    }
    // The penalty joins the minimization error before the division below, so it is scaled by the
    // operand weights too unless opss is set.
    if (var_bounds_present && var_bounds_violated && oc.opbw > 0) {
        double s = 0;
        for (int i = 0; i <= opt_variable_last; ++i)
            if (opt_variables[i].bound_state == -1) s += opt_variables[i].violation * opt_variables[i].violation;
        opt_bound_penalty = oc.opbw * s;
        opt_min_error += opt_bound_penalty;
    }
    if (!oc.opss) {
        if (opt_min_weight_sum > 0) opt_min_error /= opt_min_weight_sum;
        if (opt_con_weight_sum != 0) opt_con_error /= opt_con_weight_sum;
    }
    ++opt_eval_count;
}

// A workspace that exists is reused without comparing sizes, so opt_free_workspace must run before
// larger variable or operand tables are used. If memory runs out, the partly built workspace is
// dropped and -1 returned.
int opt_alloc_workspace()
{
    if (ws.allocated) return 0;
    linear_solver_free();
    // Sized from the tables themselves, so that a preference changed after the tables were
    // made cannot give a workspace smaller than they are.
    ws.nv = std::max(var_capacity, 1);
    ws.no = std::max(ope_capacity, 1);
    ws.nc = bounded_preference(7, 50, kMaxConstraintRows);
    const std::size_t nv = std::size_t(ws.nv), no = std::size_t(ws.no), nc = std::size_t(ws.nc);
    try {
        for (auto* v : {&ws.dx, &ws.saved, &ws.s, &ws.g, &ws.x0, &ws.y}) v->assign(nv, 0.0);
        ws.w.assign(no, 0.0);
        ws.f.assign(no, 0.0);
        ws.r.assign(nc, 0.0);
        ws.mult.assign(nc, 0.0);
        ws.A.resize(ws.no, ws.nv);
        ws.K.resize(ws.nc, ws.nv);
        ws.N.resize(ws.nv, ws.nv);
        ws.B.resize(ws.nv, ws.nv);
        ws.M.resize(ws.nv, ws.nv);
        ws.Q.resize(ws.nc, ws.nc);
        ws.min_row_of.assign(no, -1);
        ws.con_row_of.assign(no, -1);
    } catch (const std::bad_alloc&) {
        opt_free_workspace();
        return -1;
    }
    ws.allocated = true;
    return 0;
}

void opt_free_workspace() { ws = Workspace{}; }

// The vectors keep their contents, but K and Q are cleared. That does no harm where it is called,
// because the constraint rows are still being numbered and no derivative has been stored yet.
static bool grow_constraint_workspace()
{
    const int step = bounded_preference(7, 50, kMaxConstraintRows);
    try {
        ws.r.resize(std::size_t(ws.nc + step), 0.0);
        ws.mult.resize(std::size_t(ws.nc + step), 0.0);
        ws.K.resize(ws.nc + step, ws.nv);
        ws.Q.resize(ws.nc + step, ws.nc + step);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ws.nc += step;
    return true;
}

double opt_derivative(int row, int variable) { return ws.A[row][variable]; }
double* opt_change_vector() { return ws.dx.data(); }
double opt_gradient(int variable) { return ws.g[std::size_t(variable)]; }
int opt_iteration_number = 0;

// Works in two passes: the first evaluates the unperturbed lens and gives rows to the active
// operands, the second perturbs one variable at a time and fills one column of A and K.
// previous_value keeps the unperturbed result that the differences are taken from.
void opt_compute_derivatives()
{
    const OptConditions& oc = opt_conditions();
    clear_non_literals();
    ope_evaluate_all();
    opt_min_rows = opt_con_rows = opt_satisfied_count = 0;
    bool reported_memory = false;
    for (int i = 0; i < opt_operand_count; ++i) {
        Operand& o = opt_operands[i];
        o.previous_value = o.value;
        ws.min_row_of[std::size_t(i)] = ws.con_row_of[std::size_t(i)] = -1;
        const double w = opt_operand_weight(i);
        o.active = w != 0;
        if (!o.active) continue;
        const int op = opt_components[2 * i + 1].cls ? opt_components[2 * i + 1].op : 0;
        if (o.mode == 1) {
            // A constraint with operator 6 or 7 and a value within opct is left out of the step.
            // It is counted, so that the solver can tell satisfied constraints from none at all.
            if (std::fabs(o.value) < oc.opct && (op == 6 || op == 7)) {
                ++opt_satisfied_count;
                o.active = 0;
                continue;
            }
            if (opt_con_rows >= ws.nc && !grow_constraint_workspace()) {
                // Without a row the constraint cannot take part: it leaves the step.
                o.active = 0;
                if (!reported_memory) show_message(-10);
                reported_memory = true;
                continue;
            }
            // The right-hand sides are negated values because the step has to cancel them.
            ws.r[std::size_t(opt_con_rows)] = -o.value;
            ws.con_row_of[std::size_t(i)] = opt_con_rows++;
        } else {
            ws.w[std::size_t(opt_min_rows)] = w;
            ws.f[std::size_t(opt_min_rows)] = -o.value;
            ws.min_row_of[std::size_t(i)] = opt_min_rows++;
        }
    }
    for_each_sorted([&](int i) {
        OptVariable& v = opt_variables[i];
        const double dw = std::fabs(v.damping_weight);
        // A heavier damping weight lets a variable move less in the constraint-only solution: 4
        // gives 0.25. A weight near zero gives a huge finite scale instead of a division by zero.
        ws.s[std::size_t(i)] = dw < 1e-12 ? 1e12 : 1 / dw;
        const double x = lens_item_get(v.item, v.surface, v.sub_index);
        const double h = var_derivative_increment(v.increment, x);
        lens_item_set(&v, x + h);
        flag_set(76);
        opt_lens_setup();
        ope_evaluate_all();
        flag_clear(76);
        for (int k = 0; k < opt_operand_count; ++k) {
            const Operand& o = opt_operands[k];
            if (!o.active) continue;
            // Forward difference: a value going from 2.0 to 2.1 with h = 0.05 gives 2.
            const double d = (o.value - o.previous_value) / h;
            if (ws.min_row_of[std::size_t(k)] >= 0) ws.A[ws.min_row_of[std::size_t(k)]][i] = d;
            else if (ws.con_row_of[std::size_t(k)] >= 0) ws.K[ws.con_row_of[std::size_t(k)]][i] = d;
        }
        // Only the item is put back here, since the next variable's set-up covers it.
        lens_item_set(&v, x);
    });
    // Without this last set-up the lens would still reflect the last perturbed variable.
    opt_lens_setup();
}

static bool bound_terms()
{
    return var_bounds_present && var_bounds_violated && opt_conditions().opbw > 0;
}

// Builds N = A^T W A and g = A^T W f. One operand of value 3, derivative 2 and weight 1 gives N =
// 4 and g = -6, so an undamped step of -1.5, which brings 3 to zero. Needs the rows from
// opt_compute_derivatives.
void opt_normal_equations()
{
    if (var_bounds_present) check_all_bounds();
    const bool bounds = bound_terms();
    if (!bounds && opt_min_rows == 0) {
        opt_normal_ready = false;
        return;
    }
    const double opbw = opt_conditions().opbw;
    const int n = variable_count();
    for (int i = 0; i < n; ++i) {
        double g = 0;
        for (int k = 0; k < opt_min_rows; ++k) g += ws.A[k][i] * ws.f[std::size_t(k)] * ws.w[std::size_t(k)];
        ws.g[std::size_t(i)] = g;
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            for (int k = 0; k < opt_min_rows; ++k) s += ws.A[k][j] * ws.A[k][i] * ws.w[std::size_t(k)];
            ws.N[i][j] = ws.N[j][i] = s;
        }
        // A violated bound acts like one more operand with derivative 1 and weight opbw, pulling
        // the variable back by its violation.
        if (bounds && opt_variables[i].bound_state == -1) {
            ws.N[i][i] += opbw;
            ws.g[std::size_t(i)] += opbw * opt_variables[i].violation;
        }
    }
    opt_normal_ready = true;
}

// Damping scales the diagonal: 4 with opdf 0.001 and damping weight 1 becomes 4.004. N itself
// stays undamped, so another opdf can be tried without new derivatives. The floor keeps a variable
// that affects nothing from leaving a zero pivot.
static void damped_copy()
{
    const int n = variable_count();
    const double opdf = opt_conditions().opdf;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) ws.B[i][j] = ws.N[i][j];
        const double d = ws.N[i][i] * (1 + opdf * std::fabs(opt_variables[i].damping_weight));
        ws.B[i][i] = d < 1e-12 ? 1e-12 : d;
    }
}

static int solve_unconstrained(double* dx)
{
    if (!opt_normal_ready) return -2872;
    const int n = variable_count();
    damped_copy();
    const int lu = lu_decompose(ws.B.ptr(), n, 1);
    if (lu < 0) return -10;
    if (lu == 0) {
        lu_back_substitute(ws.g.data(), dx);
        return 0;
    }
    // B was handed to the LU routine as its working matrix, so it is built afresh before the
    // singular value attempt.
    damped_copy();
    const int sv = svd_decompose(ws.B.ptr(), n, n, 1);
    if (sv < 0) return -10;
    if (sv > 0) return -2872;
    svd_solve(0, ws.g.data(), dx);
    return 0;
}

// Turns the factors of the last decomposition into a step, so no other decomposition may come in
// between. Mode 1 goes through multipliers, one per constraint; mode 2 solves for scaled variables
// and multiplies the scale back in.
static void scale_constraint_solution(double* dx)
{
    const int n = variable_count(), m = opt_con_rows;
    if (ws.solver_mode == 1) {
        lu_back_substitute(ws.r.data(), ws.mult.data());
        for (int k = 0; k < n; ++k) {
            double s = 0;
            for (int j = 0; j < m; ++j) s += ws.K[j][k] * ws.mult[std::size_t(j)];
            dx[k] = ws.s[std::size_t(k)] * s;
        }
    } else {
        ws.threshold = svd_solve(ws.threshold, ws.r.data(), ws.y.data());
        for (int k = 0; k < n; ++k) dx[k] = ws.s[std::size_t(k)] * ws.y[std::size_t(k)];
    }
}

// Solves the constraints alone, without damping or minimization terms. With no rows left,
// satisfied constraints give a zero step and a message, while no constraints at all are an error.
// More constraints than variables are refused.
static int solve_min_norm(double* dx)
{
    const int n = variable_count(), m = opt_con_rows;
    if (m == 0) {
        if (opt_satisfied_count == 0) return -2875;
        show_message(-3017);
        std::fill(dx, dx + n, 0.0);
        return 0;
    }
    if (m > n) return -2876;
    int rc;
    if (ws.solver_mode == 1) {
        for (int i = 0; i < m; ++i)
            for (int j = 0; j <= i; ++j) {
                double s = 0;
                for (int k = 0; k < n; ++k) s += ws.K[i][k] * ws.K[j][k] * ws.s[std::size_t(k)];
                ws.Q[i][j] = ws.Q[j][i] = s;
            }
        rc = lu_decompose(ws.Q.ptr(), m, 1);
    } else {
        // The rows below the m constraints are filled with zeros because B is n by n and holds
        // older data.
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) ws.B[i][k] = i < m ? ws.K[i][k] * ws.s[std::size_t(k)] : 0.0;
        rc = svd_decompose(ws.B.ptr(), m, n, 1);
    }
    if (rc < 0) return -10;
    if (rc > 0) return -2872;
    ws.threshold = 0;
    scale_constraint_solution(dx);
    return 0;
}

// Tries LU first and turns to singular values only when the matrix cannot be solved; other errors
// go straight back.
static int solve_min_norm_either(double* dx)
{
    ws.solver_mode = 1;
    int rc = solve_min_norm(dx);
    if (rc == -2872) {
        ws.solver_mode = 2;
        rc = solve_min_norm(dx);
    }
    return rc;
}

// Minimizes the damped error while meeting the linearized constraints exactly. With M the inverse
// of the damped matrix, the multipliers solve (K M K^T) mult = r - K M g, and the step is M (g +
// K^T mult).
static int solve_constrained(double* dx)
{
    const int n = variable_count(), m = opt_con_rows;
    if (m > n) return -2872;
    damped_copy();
    int rc = lu_decompose(ws.B.ptr(), n, 1);
    if (rc < 0) return -10;
    if (rc > 0) return -2872;
    // The inverse is stored before Q is decomposed, because the solver routines work on the latest
    // factors.
    lu_inverse(ws.M.ptr());
    // Q = K M K^T, t = K M g
    std::vector<double> KM(std::size_t(m) * std::size_t(n)), t(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        for (int k = 0; k < n; ++k) {
            double s = 0;
            for (int j = 0; j < n; ++j) s += ws.K[i][j] * ws.M[j][k];
            KM[std::size_t(i) * std::size_t(n) + std::size_t(k)] = s;
        }
    for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += KM[std::size_t(i) * std::size_t(n) + std::size_t(k)] * ws.g[std::size_t(k)];
        t[std::size_t(i)] = ws.r[std::size_t(i)] - s;
        for (int j = 0; j < m; ++j) {
            double q = 0;
            for (int k = 0; k < n; ++k) q += KM[std::size_t(i) * std::size_t(n) + std::size_t(k)] * ws.K[j][k];
            ws.Q[i][j] = q;
        }
    }
    rc = lu_decompose(ws.Q.ptr(), m, 1);
    if (rc < 0) return -10;
    if (rc > 0) return -2872;
    lu_back_substitute(t.data(), ws.mult.data());
    std::vector<double> rhs(ws.g.begin(), ws.g.begin() + n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < m; ++j) rhs[std::size_t(k)] += ws.K[j][k] * ws.mult[std::size_t(j)];
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += ws.M[i][k] * rhs[std::size_t(k)];
        dx[i] = s;
    }
    return 0;
}

int opt_solve_step(double* dx)
{
    int rc;
    if (opt_con_rows == 0) rc = solve_unconstrained(dx);
    else if (!opt_normal_ready) rc = solve_min_norm_either(dx);
    else rc = solve_constrained(dx);
    // A step with a non-number would write it into the lens.
    if (rc == 0 && !all_finite(dx, variable_count())) rc = -2872;
    return rc;
}

// Sets the variables to x0 + dx, not to their current value plus dx, so trial steps do not add up.
// A null dx restores the starting values.
void opt_apply_changes(const double* x0, const double* dx)
{
    for_each_sorted([&](int i) { lens_item_set(&opt_variables[i], x0[i] + (dx ? dx[i] : 0.0)); });
    opt_lens_setup();
}

void opt_read_variable_values(double* x0)
{
    for (int i = 0; i <= opt_variable_last; ++i) {
        const OptVariable& v = opt_variables[i];
        x0[i] = lens_item_get(v.item, v.surface, v.sub_index);
    }
    opt_lens_setup();
}

// Returns -9999 only when escape was pressed and the question was then confirmed with the same
// code.
static int poll_for_escape()
{
    if (tol_compensation_mode || !pref_flag(83)) return 0;
    const int e = opt_hooks.poll_escape ? opt_hooks.poll_escape() : poll_escape();
    if (e != -9999) return 0;
    const int answer = opt_hooks.confirm ? opt_hooks.confirm(kMsgEscape) : show_message_box(kMsgEscape);
    return answer == -9999 ? -9999 : 0;
}

// A failed solve returns before the lens is touched. On -9999 the trial step is still in the lens,
// and the caller restores x0.
int opt_damped_step(double* x0, double* dx, int style)
{
    if (const int rc = opt_solve_step(dx)) return rc;
    opt_apply_changes(x0, dx);
    opt_error_function();
    if (style == 2) {
        output_text("   ");
        output_real(opt_conditions().opdf);
        output_real(reported(opt_min_error));
        output_real(reported(opt_con_error));
        output_newline();
    }
    return poll_for_escape();
}

// Applies the constraint-only step and accepts it unless the constraint error grows past a hundred
// times its old value; from 0.01 the limit is 1. Beyond that the linear solution is too coarse,
// and singular value solutions with a changing threshold are tried. Relies on opt_con_error from
// the previous evaluation.
int opt_constraint_iterations(double* x0, double* dx, int style)
{
    const double c0 = opt_con_error;
    opt_read_variable_values(x0);
    if (const int rc = solve_min_norm_either(dx)) return rc;
    if (!all_finite(dx, variable_count())) return -2872;
    opt_apply_changes(x0, dx);
    opt_error_function();
    if (opt_con_error <= 100 * c0) return 0;
    const int n = variable_count();
    for (;;) {
        if (style == 2) {
            print_message(-2905);
            output_real(0);
            output_real(reported(opt_min_error));
            output_real(reported(opt_con_error));
            output_newline();
        }
        std::copy(dx, dx + n, ws.saved.begin());
        const double c1 = opt_con_error, t1 = ws.threshold;
        opt_apply_changes(x0, nullptr);
        if (ws.solver_mode == 1) {
            ws.solver_mode = 2;
            if (const int rc = solve_min_norm(dx)) return rc;
        } else {
            scale_constraint_solution(dx);
        }
        if (!all_finite(dx, n)) return -2872;
        opt_apply_changes(x0, dx);
        opt_error_function();
        // Ends when the error grew or the threshold no longer changes; the step saved before this
        // last trial is then applied again.
        if (opt_con_error > c1 || ws.threshold == t1) break;
    }
    std::copy(ws.saved.begin(), ws.saved.begin() + n, dx);
    opt_apply_changes(x0, dx);
    opt_error_function();
    return 0;
}

// ---- iterations ----

namespace {

// A single figure for comparing steps, so that a smaller minimization error cannot hide a worse
// constraint error. opbw weighs both constraints and bounds.
double merit() { return opt_min_error + opt_conditions().opbw * opt_con_error; }

// Takes each step as it comes, even if the error grows. Mode 1 ignores minimization operands;
// other modes use the damped step whenever there is something to minimize.
int fixed_loop(int mode, int count, int style, bool listing)
{
    double* x0 = ws.x0.data();
    double* dx = ws.dx.data();
    for (int it = 1; it <= count; ++it) {
        opt_iteration_number = it;
        opt_compute_derivatives();
        int rc;
        bool damped = false;
        if (mode == 1) {
            rc = opt_constraint_iterations(x0, dx, style);
        } else {
            opt_normal_equations();
            if (opt_normal_ready) {
                damped = true;
                opt_read_variable_values(x0);
                rc = opt_damped_step(x0, dx, style);
            } else {
                rc = opt_constraint_iterations(x0, dx, style);
            }
        }
        if (rc == -9999) opt_apply_changes(x0, nullptr);
        if (rc) return rc;
        if (listing) list_figures(it, damped ? opt_conditions().opdf : 0.0, false, 0);
    }
    return 0;
}

// Searches the damping within each iteration, reusing the same derivatives. The damping found is
// written to opdf and starts the next iteration.
int adaptive_loop(bool listing, int count, int style)
{
    OptConditions& oc = opt_conditions();
    double* x0 = ws.x0.data();
    double* dx = ws.dx.data();
    const int n = variable_count();
    double e_ref = reported(merit());
    bool small_before = false;
    std::vector<double> best_dx(static_cast<std::size_t>(n));
    for (int it = 1; it <= count; ++it) {
        opt_iteration_number = it;
        double D = oc.opdf;
        const double D0 = D;
        const double e_prev = merit();
        const double saved_min = opt_min_error, saved_con = opt_con_error;
        opt_compute_derivatives();
        // On the first iteration only, positive damping weights are replaced by the length of the
        // variable's derivative column: derivatives 3 and 4 give 5. Zero and negative weights are
        // left alone.
        if (oc.opvd && it == 1)
            for (int i = 0; i < n; ++i)
                if (opt_variables[i].damping_weight > 0) {
                    double s = 0;
                    for (int k = 0; k < opt_min_rows; ++k) s += ws.A[k][i] * ws.A[k][i];
                    opt_variables[i].damping_weight = std::sqrt(s);
                }
        opt_normal_equations();
        opt_read_variable_values(x0);
        auto step = [&]() {
            const int rc = opt_damped_step(x0, dx, style);
            if (rc == -9999) opt_apply_changes(x0, nullptr);
            return rc;
        };
        if (const int rc = step()) return rc;
        double E = merit();
        if (e_prev - E < kTiny) {
            bool improved = false;
            // No gain, so the damping rises tenfold per try, giving shorter steps until the merit
            // falls. The test precedes the multiplication, so the last try may reach 100000.
            while (D <= 10000) {
                D *= 10;
                oc.opdf = D;
                opt_apply_changes(x0, nullptr);
                if (const int rc = step()) return rc;
                E = merit();
                if (e_prev - E >= kTiny) {
                    improved = true;
                    break;
                }
            }
            if (!improved) {
                opt_apply_changes(x0, nullptr);
                D = D0;
                // Setting E back to the old merit also makes the following search for lower
                // damping be skipped.
                E = e_prev;
                opt_min_error = saved_min;
                opt_con_error = saved_con;
            }
        }
        if (e_prev - E >= kTiny) {
            // After a gain, lower damping is tried for as long as it helps: with opdm 0.6158,
            // 0.001 becomes 0.0006158. The first try without gain brings back the best step with
            // its damping and sums. At the floor of 1e-12 the step repeats, shows no gain and ends
            // the search.
            for (int tries = 0; tries < 99; ++tries) {
                const double e_best = E, d_best = D;
                const double best_min = opt_min_error, best_con = opt_con_error;
                std::copy(dx, dx + n, best_dx.begin());
                D = std::max(D * oc.opdm, 1e-12);
                oc.opdf = D;
                opt_apply_changes(x0, nullptr);
                if (const int rc = step()) return rc;
                E = merit();
                if (e_best - E < kTiny) {
                    std::copy(best_dx.begin(), best_dx.end(), dx);
                    opt_apply_changes(x0, dx);
                    E = e_best;
                    D = d_best;
                    opt_min_error = best_min;
                    opt_con_error = best_con;
                    break;
                }
            }
        }
        oc.opdf = D;
        const double e_now = reported(E);
        const double p = e_ref <= 0 ? 0.0 : (e_ref - e_now) * 100 / e_ref;
        if (listing) list_figures(it, D, true, p);
        // One small gain may be chance, so only two in a row stop the run. A fall from 2.0 to 1.99
        // is 0.5 percent, well above an opst of 0.01.
        if (p < oc.opst) {
            if (small_before) break;
            small_before = true;
        } else {
            small_before = false;
        }
        e_ref = e_now;
    }
    return 0;
}

std::string procedure_name(const char* text)
{
    std::string name;
    while (*text == ' ') ++text;
    while (std::isalnum(static_cast<unsigned char>(*text)) || *text == '_') name += *text++;
    return name;
}

// Zero stands for unset. The defaults are written into the shared conditions and so remain after
// the run.
void default_zero_conditions(OptConditions& oc)
{
    if (oc.opdf == 0) oc.opdf = 0.001;
    if (oc.opds == 0) oc.opds = 1e-8;
    if (oc.opdm == 0) oc.opdm = 0.6158;
    if (oc.opst == 0) oc.opst = 0.01;
}

// The evaluation before the loops supplies the errors that their first step is compared with. Mode
// 3 starts from opds and needs a minimization operand with weight; otherwise it runs as a fixed
// loop.
int run(int mode, int count, int style, bool listing)
{
    OptConditions& oc = opt_conditions();
    opt_changes_valid = false;
    opt_iteration_number = 0;
    if (mode == 3) oc.opdf = oc.opds;
    opt_error_function();
    if (listing) list_figures(0, mode == 1 ? 0.0 : oc.opdf, false, 0);
    int rc;
    if (mode == 3 && opt_min_weight_sum != 0) rc = adaptive_loop(listing, count, style);
    else rc = fixed_loop(mode, count, style, listing);
    if (rc) return rc;
    opt_changes_valid = true;
    if (flag_test(29) && lens_services.refresh_lens_sheet) lens_services.refresh_lens_sheet(0);
    return 0;
}

}  // namespace

int opt_check_before_run()
{
    if (opt_variable_last < 0) return -2873;
    if (opt_operand_count == 0) return -2874;
    return opt_check_operand_procedure();
}

int opt_check_operand_procedure()
{
    if (!ope_plan_valid) ope_build_plan();
    // The procedure matters only if the plan uses its results and no hook runs it instead.
    if (ope_plan_has_results() && !opt_hooks.run_procedure) {
        const std::string name = procedure_name(opt_conditions().opoc);
        if (name.empty() || lookup_name(name.c_str()) < 0x2000) {
            format_message_string(kMsgProcedureMissing, {fmt_text(opt_conditions().opoc)});
            return -9998;
        }
    }
    return 0;
}

int opt_iterate(int mode, int count, int style, bool reset_increments, bool reset_weights, bool listing)
{
    if (const int rc = opt_check_before_run()) return rc;
    if (opt_alloc_workspace()) return -10;
    flag_clear(44);
    flag_clear(43);
    tolerance_results_stale = 1;
    OptConditions& oc = opt_conditions();
    default_zero_conditions(oc);
    if (style == 0) style = 1;
    if (reset_increments)
        for (int i = 0; i <= opt_variable_last; ++i) {
            OptVariable& v = opt_variables[i];
            // Negative increments are kept through a reset. With opdi zero the others stay zero,
            // so var_derivative_increment derives them from the current value.
            if (v.increment < 0) continue;
            v.increment = 0;
            // The default of the variable's own surface and sub-index (apertures and
            // coefficient orders differ from surface to surface).
            if (oc.opdi != 0) v.increment = oc.opvi ? var_default_increment_by_type(v.item, v.surface, v.sub_index) : oc.opdi;
        }
    if (reset_weights)
        for (int i = 0; i <= opt_variable_last; ++i)
            if (opt_variables[i].damping_weight > 0) opt_variables[i].damping_weight = 1;
    opt_eval_count = 0;
    if (listing) {
        print_message(-2907);
        if (mode == 3) {
            print_message(-2909);
            output_int(count);
        }
        output_newline();
        print_message(-2910);
        if (mode == 3) print_message(-2911);
        output_newline();
    }
    if (const int rc = run(mode, count, style, listing)) return rc;
    if (listing && pref_flag(34)) print_format("%d error function evaluations\n", opt_eval_count);
    return 0;
}

// Unlike opt_iterate, it keeps increments and damping weights, lists nothing, leaves
// tolerance_results_stale alone and lets the evaluation count run on.
int opt_iterate_quiet(int mode, int count)
{
    if (const int rc = opt_check_before_run()) return rc;
    if (opt_alloc_workspace()) return -10;
    flag_clear(44);
    flag_clear(43);
    default_zero_conditions(opt_conditions());
    return run(mode, count, 0, false);
}

}  // namespace vr
