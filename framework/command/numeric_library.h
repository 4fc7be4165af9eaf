// The numeric routines of the run-time library: matrix products, the LU and singular-value
// solvers with their shared state, the two-dimensional complex FFT, complex arithmetic, the
// modified Bessel functions I0 and K0, Neville interpolation and the cubic interpolation table.
//
// Indices are 0-based. A matrix is a table of row pointers over doubles (a grid from
// alloc_matrix_of<double> or any other), matrix[i][j] being row i, column j. Sums of products
// are accumulated in long double and stored as doubles.
#pragma once

namespace vr {

// ---- Products (A is rows x cols; nothing is checked) ----
void mat_vec_mul(double* const* a, const double* x, double* y, int rows, int cols);    // y = A x
void mat_t_vec_mul(double* const* a, const double* x, double* y, int rows, int cols);  // y = A'x
void mat_copy(double* const* src, double* const* dst, int rows, int cols);
// C = A B with A rows x inner, B inner x cols, C rows x cols.
void mat_mul(double* const* a, double* const* b, double* const* c, int rows, int inner, int cols);
void mat_t_mat_mul(double* const* a, double* const* c, int rows, int cols);  // C = A'A, cols x cols
void mat_mat_t_mul(double* const* a, double* const* c, int rows, int cols);  // C = AA', rows x rows

// ---- Linear solvers ----
// One state per program. It holds at most one factorization, the last successful one; its
// arrays and its matrix copy stay allocated between calls so that repeated solves of the same
// size allocate nothing, until linear_solver_free.
struct LinearSolverState {
    int lu_size = 0;           // order of the stored LU factors, 0 = none
    int svd_cols = 0;          // columns of the stored singular-value decomposition, 0 = none
    int svd_rows = 0;          // rows given to that decomposition
    double** work_matrix = nullptr;  // the matrix factored: the caller's or own_copy
    double** own_copy = nullptr;
    int copy_rows = 0, copy_cols = 0;  // capacity of own_copy
    int* pivot_rows = nullptr;   // row interchanges of the LU factors
    double* row_scale = nullptr; // 1 / largest magnitude of each row
    int lu_capacity = 0;
    double* singular_values = nullptr;  // w
    double** v_matrix = nullptr;        // n x n
    double* svd_work = nullptr;
    int svd_capacity = 0;
    double w_max = 0.0;
};
extern LinearSolverState linear_solver;

// 0 success, 1 singular (or n < 1), -1 out of memory. copy != 0 factors the state's own copy of
// A and leaves A untouched; copy = 0 factors A in place and frees any own copy.
int lu_decompose(double* const* a, int n, int copy);
// x = A^-1 b with the stored factors; b is not changed. Does nothing without factors.
void lu_back_substitute(const double* b, double* x);
// The inverse of the factored matrix into the n x n matrix y, column by column.
void lu_inverse(double* const* y);
// 0 success, 1 when m <= 0, n <= 0 or no convergence, -1 out of memory. With copy != 0 A is
// copied into a matrix of max(m, n) rows; with copy = 0 the caller's matrix becomes U and must
// have max(m, n) rows of n columns, rows m and on being set to zero here.
int svd_decompose(double* const* a, int m, int n, int copy);
// Least-squares solution x (n values) of A x = b (m values), ignoring singular values not above
// threshold (0 means 1e-6 of the largest). Returns the smallest singular value used.
double svd_solve(double threshold, const double* b, double* x);
void linear_solver_free();

// ---- FFT ----
// Two-dimensional transform of rows x cols complex values stored row by row as interleaved
// (re, im) doubles, done in dst (src is copied there first when they differ). The forward
// transform (inverse = 0) computes X[k] = sum x[j] exp(+2 pi i jk / N) in each dimension without
// scaling; the inverse uses exp(-2 pi i jk / N) and scales by 1 / (rows cols). rows and cols must
// be powers of two (1 allowed): returns 0, or 1 with nothing done when they are not.
int fft(const double* src, double* dst, int rows, int cols, int inverse);

// ---- Complex numbers ----
struct Complex {
    double re;
    double im;
};
Complex complex_add(Complex a, Complex b);
Complex complex_sub(Complex a, Complex b);  // a - b
Complex complex_mul(Complex a, Complex b);
Complex complex_div(Complex a, Complex b);  // a / b; b = 0 is not checked
Complex complex_make(double re, double im);
Complex complex_conj(Complex a);
Complex complex_sqrt(Complex a);            // principal root, real part >= 0
Complex complex_scale(double s, Complex a);
double hypot_safe(double a, double b);      // sqrt(a^2 + b^2) without overflow

// ---- Special functions (polynomial approximations, about 2e-7 relative) ----
double bessel_i0(double x);
double bessel_k0(double x);  // x > 0

// ---- Interpolation ----
// The value at x of the polynomial through the n points (xa, ya): 0, -1 (n < 2 or two equal
// abscissae), -10 out of memory.
int polynomial_interpolate(const double* xa, const double* ya, int n, double x, double* y);
// The program's cubic interpolation table through n points of increasing x: 0, -193 (n < 2 or
// x not increasing; no table is left), -10 out of memory.
int build_interpolation_table(const double* x, const double* y, int n);
// Value and slope of the table at x; outside the points the end value and slope 0. 0, or -194
// without a table.
int table_interpolate(double x, double* value, double* slope);

}  // namespace vr
