// Matrix products, the LU solver (Crout with implicit partial pivoting) and the singular-value
// solver (Golub-Reinsch), sharing one solver state.
#include <cmath>
#include <cstring>

#include "framework/command/numeric_library.h"
#include "framework/command/runtime_basics.h"

namespace vr {

// Forms dense matrix products and solves linear systems through one program-wide state. A
// decomposition call checks the sizes, gets the arrays it needs, factors either the caller's
// matrix or the state's own copy, and records the size last, which is what marks the factors as
// usable. The solve calls then read those factors through work_matrix. LU and singular-value
// results share that pointer, so starting one decomposition drops the other. Solves also write to
// scratch arrays in the state, so calls must not overlap in time.
LinearSolverState linear_solver;

using Wide = long double;

// y must not overlap x: y[i] is stored while later rows still read all of x.
void mat_vec_mul(double* const* a, const double* x, double* y, int rows, int cols)
{
    for (int i = 0; i < rows; ++i) {
        Wide s = 0;
        for (int j = 0; j < cols; ++j)
            s += static_cast<Wide>(a[i][j]) * x[j];
        y[i] = static_cast<double>(s);
    }
}

// Walks A down its columns, so no transposed copy is built. x holds rows values and y receives
// cols values; the two must not overlap.
void mat_t_vec_mul(double* const* a, const double* x, double* y, int rows, int cols)
{
    for (int j = 0; j < cols; ++j) {
        Wide s = 0;
        for (int i = 0; i < rows; ++i)
            s += static_cast<Wide>(a[i][j]) * x[i];
        y[j] = static_cast<double>(s);
    }
}

// Goes element by element through the row pointers, so neither matrix needs its rows to lie next
// to each other in memory.
void mat_copy(double* const* src, double* const* dst, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            dst[i][j] = src[i][j];
}

// c must be separate from a and b, because each finished element is stored while later ones still
// read both factors. With inner = 0 every element becomes 0.
void mat_mul(double* const* a, double* const* b, double* const* c, int rows, int inner, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            Wide s = 0;
            for (int k = 0; k < inner; ++k)
                s += static_cast<Wide>(a[i][k]) * b[k][j];
            c[i][j] = static_cast<double>(s);
        }
}

// The product is symmetric, so only j <= i is summed and each sum is stored twice. For cols = 3
// that is 6 sums instead of 9. c must not be a.
void mat_t_mat_mul(double* const* a, double* const* c, int rows, int cols)
{
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j <= i; ++j) {
            Wide s = 0;
            for (int k = 0; k < rows; ++k)
                s += static_cast<Wide>(a[k][i]) * a[k][j];
            c[i][j] = c[j][i] = static_cast<double>(s);
        }
}

// Same halving as in mat_t_mat_mul, here with dot products of row pairs of A.
void mat_mat_t_mul(double* const* a, double* const* c, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j <= i; ++j) {
            Wide s = 0;
            for (int k = 0; k < cols; ++k)
                s += static_cast<Wide>(a[i][k]) * a[j][k];
            c[i][j] = c[j][i] = static_cast<double>(s);
        }
}

namespace {

LinearSolverState& st = linear_solver;

// Leaves work_matrix as it is, even if it pointed here. The decompositions therefore set both
// stored sizes to 0 before they can reach this call.
void free_own_copy()
{
    free_matrix_of(st.own_copy);
    st.own_copy = nullptr;
    st.copy_rows = st.copy_cols = 0;
}

// The own copy with at least rows x cols; false when it cannot be had.
bool ensure_own_copy(int rows, int cols)
{
    // Both dimensions must fit. A 5 x 5 copy does not serve a 3 x 8 request: it is replaced by a 3
    // x 8 one, and a later 5 x 5 request allocates again.
    if (st.own_copy && st.copy_rows >= rows && st.copy_cols >= cols)
        return true;
    // The old contents are not carried over; callers fill the copy afterwards. Freeing first also
    // leaves the capacity at 0 if the allocation fails.
    free_own_copy();
    st.own_copy = alloc_matrix_of<double>(static_cast<std::size_t>(rows),
                                          static_cast<std::size_t>(cols));
    if (!st.own_copy)
        return false;
    st.copy_rows = rows;
    st.copy_cols = cols;
    return true;
}

// The two arrays share one capacity and are replaced together. Growing loses their contents, which
// is harmless only because lu_decompose has already cleared lu_size.
bool ensure_lu_arrays(int n)
{
    if (st.lu_capacity >= n)
        return true;
    free_memory(st.pivot_rows);
    free_memory(st.row_scale);
    st.pivot_rows = static_cast<int*>(alloc_array(static_cast<std::size_t>(n), sizeof(int)));
    st.row_scale = static_cast<double*>(alloc_array(static_cast<std::size_t>(n), sizeof(double)));
    // One of the two may have been obtained, so both are released and the capacity drops to 0; the
    // next call then starts from nothing.
    if (!st.pivot_rows || !st.row_scale) {
        free_memory(st.pivot_rows);
        free_memory(st.row_scale);
        st.pivot_rows = nullptr;
        st.row_scale = nullptr;
        st.lu_capacity = 0;
        return false;
    }
    st.lu_capacity = n;
    return true;
}

void free_svd_arrays()
{
    free_memory(st.singular_values);
    free_memory(st.svd_work);
    free_matrix_of(st.v_matrix);
    st.singular_values = st.svd_work = nullptr;
    st.v_matrix = nullptr;
    st.svd_capacity = 0;
}

// Arrays made for a larger n are reused, with only the leading n entries, and the leading n x n
// block of v_matrix, in use.
bool ensure_svd_arrays(int n)
{
    if (st.svd_capacity >= n)
        return true;
    free_svd_arrays();
    const std::size_t un = static_cast<std::size_t>(n);
    st.singular_values = static_cast<double*>(alloc_array(un, sizeof(double)));
    st.svd_work = static_cast<double*>(alloc_array(un, sizeof(double)));
    st.v_matrix = alloc_matrix_of<double>(un, un);
    if (!st.singular_values || !st.svd_work || !st.v_matrix) {
        free_svd_arrays();
        return false;
    }
    st.svd_capacity = n;
    return true;
}

// Forward and back substitution of x (already holding the right-hand side) in place.
void lu_substitute(double* x)
{
    const int n = st.lu_size;
    double* const* a = st.work_matrix;
    int first = -1;  // first non-zero entry of the permuted right-hand side
    for (int i = 0; i < n; ++i) {
        // Replays the row interchanges of the decomposition one at a time, in their original
        // order: the value at ip is taken out and x[i] moves into its place. This is what lets the
        // solve run in place.
        const int ip = st.pivot_rows[i];
        Wide sum = x[ip];
        x[ip] = x[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                sum -= static_cast<Wide>(a[i][j]) * x[j];
        } else if (sum != 0) {
            // Entries before the first non-zero one contribute nothing, so later sums start here.
            // For a unit vector, as lu_inverse passes, this skips much of the work.
            first = i;
        }
        x[i] = static_cast<double>(sum);
    }
    // Back substitution with the upper triangle, from the last unknown up. The division is by a
    // non-zero pivot, since lu_decompose records no size when it meets a zero one. With factors (2
    // 1; 2 3) and b = (4, 14), the forward pass gives (4, 6) and this one 6/3 = 2, then (4 - 2)/2
    // = 1.
    for (int i = n - 1; i >= 0; --i) {
        Wide sum = x[i];
        for (int j = i + 1; j < n; ++j)
            sum -= static_cast<Wide>(a[i][j]) * x[j];
        x[i] = static_cast<double>(sum / a[i][i]);
    }
}

// sqrt(p^2 + q^2) with the larger magnitude factored out, so that neither square overflows.
double safe_norm(double p, double q)
{
    const double ap = std::fabs(p), aq = std::fabs(q);
    if (ap > aq)
        return ap * std::sqrt(1.0 + (aq / ap) * (aq / ap));
    // The zero test covers p = q = 0, where the ratio would be 0/0. For 3 and 4 the result is 4 *
    // sqrt(1 + 0.5625) = 5.
    return aq == 0.0 ? 0.0 : aq * std::sqrt(1.0 + (ap / aq) * (ap / aq));
}

// A zero s counts as positive, so the result never loses its magnitude when s is 0.
double with_sign(double magnitude, double s)
{
    return s >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Golub-Reinsch on the m x n matrix a (m >= n rows present): a becomes U, w the singular values,
// v the right-hand vectors, rv1 scratch. false when a value does not converge in 30 sweeps.
bool golub_reinsch(double* const* a, int m, int n, double* w, double* const* v, double* rv1)
{
    double g = 0.0, scale = 0.0, anorm = 0.0;
    int l = 0;
    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // Stores the superdiagonal element found by the row step of the previous pass. On the
        // first pass both factors are 0, hence rv1[0] = 0, on which the later search relies.
        rv1[i] = scale * g;
        g = scale = 0.0;
        if (i < m) {
            Wide sc = 0;
            for (int k = i; k < m; ++k)
                sc += std::fabs(a[k][i]);
            // Dividing by the sum of magnitudes keeps the squares below from overflowing or
            // vanishing. A sum of 0 means there is nothing to eliminate, and the reflection is
            // skipped.
            scale = static_cast<double>(sc);
            if (scale != 0.0) {
                Wide s = 0;
                for (int k = i; k < m; ++k) {
                    a[k][i] /= scale;
                    s += static_cast<Wide>(a[k][i]) * a[k][i];
                }
                const double ss = static_cast<double>(s);
                const double f = a[i][i];
                // g takes the sign opposite to f so that f - g adds magnitudes and loses no
                // digits. For the column (3, 4), scale is 7, g is -5/7 and w[i] becomes -5.
                g = -with_sign(std::sqrt(ss), f);
                // h is minus half the squared length of the reflection vector, so adding (t / h)
                // times that vector to a column applies the reflection.
                const double h = f * g - ss;
                a[i][i] = f - g;
                for (int j = l; j < n; ++j) {
                    Wide t = 0;
                    for (int k = i; k < m; ++k)
                        t += static_cast<Wide>(a[k][i]) * a[k][j];
                    const double fj = static_cast<double>(t) / h;
                    for (int k = i; k < m; ++k)
                        a[k][j] += fj * a[k][i];
                }
                for (int k = i; k < m; ++k)
                    a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = scale = 0.0;
        // The same reflection applied to row i, right of the diagonal, clears everything beyond
        // the superdiagonal. The last column has no such part.
        if (i < m && i != n - 1) {
            Wide sc = 0;
            for (int k = l; k < n; ++k)
                sc += std::fabs(a[i][k]);
            scale = static_cast<double>(sc);
            if (scale != 0.0) {
                Wide s = 0;
                for (int k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += static_cast<Wide>(a[i][k]) * a[i][k];
                }
                const double ss = static_cast<double>(s);
                const double f = a[i][l];
                g = -with_sign(std::sqrt(ss), f);
                const double h = f * g - ss;
                a[i][l] = f - g;
                for (int k = l; k < n; ++k)
                    rv1[k] = a[i][k] / h;
                for (int j = l; j < m; ++j) {
                    Wide t = 0;
                    for (int k = l; k < n; ++k)
                        t += static_cast<Wide>(a[j][k]) * a[i][k];
                    const double tj = static_cast<double>(t);
                    for (int k = l; k < n; ++k)
                        a[j][k] += tj * rv1[k];
                }
                for (int k = l; k < n; ++k)
                    a[i][k] *= scale;
            }
        }
        // The largest |w| + |rv1| is the yardstick for the convergence tests: a value that does
        // not change anorm when added to it counts as zero.
        anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }
    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        // g and l come from the previous pass, as rv1[i + 1] and i + 1, so the loop must run
        // downwards. The first pass only sets the corner element and these two.
        if (i < n - 1) {
            if (g != 0.0) {
                for (int j = l; j < n; ++j)  // two divisions avoid a possible underflow
                    v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j < n; ++j) {
                    Wide t = 0;
                    for (int k = l; k < n; ++k)
                        t += static_cast<Wide>(a[i][k]) * v[k][j];
                    const double tj = static_cast<double>(t);
                    for (int k = l; k < n; ++k)
                        v[k][j] += tj * v[k][i];
                }
            }
            for (int j = l; j < n; ++j)
                v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }
    // Accumulation of the left-hand transformations.
    for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j)
            a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                Wide t = 0;
                for (int k = l; k < m; ++k)
                    t += static_cast<Wide>(a[k][i]) * a[k][j];
                const double f = (static_cast<double>(t) / a[i][i]) * g;
                for (int k = i; k < m; ++k)
                    a[k][j] += f * a[k][i];
            }
            for (int j = i; j < m; ++j)
                a[j][i] *= g;
        } else {
            // A zero w[i] leaves no vector to scale; the column is cleared and becomes a unit
            // column with the addition below.
            for (int j = i; j < m; ++j)
                a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }
    // Diagonalization of the bidiagonal form: implicitly shifted QR sweeps.
    for (int k = n - 1; k >= 0; --k) {
        // Each pass looks for a negligible superdiagonal element, which splits off the block l..k.
        // The block is finished when l reaches k; otherwise one QR sweep shrinks rv1[k].
        for (int sweeps = 0;; ++sweeps) {
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // rv1[0] is always 0, so the search stops at l = 0 before w[-1] is read.
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            if (cancel) {  // w[nm] is zero: cancel rv1[l]
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = w[i];
                    double h = safe_norm(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j) {
                        const double y = a[j][nm], z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {  // converged
                // Singular values are kept non-negative. Flipping the matching column of V makes
                // up for the sign, so the product U W V' is unchanged.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            if (sweeps == 30)
                return false;
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            // Derives the shift from the trailing 2 x 2 part of the block, which speeds up the
            // convergence of w[k].
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = safe_norm(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + with_sign(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            // Each step applies one rotation to columns j and j + 1 of V and another to the same
            // columns of U, moving the unwanted element down the block until it drops out at the
            // end.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = safe_norm(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    const double xv = v[jj][j], zv = v[jj][i];
                    v[jj][j] = xv * c + zv * s;
                    v[jj][i] = zv * c - xv * s;
                }
                z = safe_norm(f, h);
                w[j] = z;
                // With a zero length any rotation will do, so c and s keep their values and the
                // division is avoided.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    const double ya = a[jj][j], za = a[jj][i];
                    a[jj][j] = ya * c + za * s;
                    a[jj][i] = za * c - ya * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return true;
}

}  // namespace

// Factors column by column in place: U on and above the diagonal, L below it with its unit
// diagonal implied. (2 1; 4 5) becomes (2 1; 2 3), because 4/2 = 2 and 5 - 2*1 = 3. With copy = 0
// the caller's matrix must stay alive and unchanged while solves follow, and a return of 1 may
// leave it partly overwritten.
int lu_decompose(double* const* a_in, int n, int copy)
{
    // Cleared before anything can fail, so an unsuccessful call leaves no factors that a solve
    // could pick up.
    st.lu_size = 0;
    st.svd_cols = 0;
    if (n < 1)
        return 1;
    if (!ensure_lu_arrays(n))
        return -1;
    double* const* a = a_in;
    if (copy) {
        if (!ensure_own_copy(n, n))
            return -1;
        mat_copy(a_in, st.own_copy, n, n);
        a = st.own_copy;
    } else {
        free_own_copy();
    }
    st.work_matrix = const_cast<double**>(a);

    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::fmax(big, std::fabs(a[i][j]));
        // A row of zeros makes the matrix singular, and its scale factor would be a division by
        // zero.
        if (big == 0.0)
            return 1;
        st.row_scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            Wide sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= static_cast<Wide>(a[i][k]) * a[k][j];
            a[i][j] = static_cast<double>(sum);
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            Wide sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= static_cast<Wide>(a[i][k]) * a[k][j];
            a[i][j] = static_cast<double>(sum);
            // Candidates are compared relative to their row's largest element. Of the rows (10,
            // 1000) and (1, 1), the merits are 0.01 and 1, so the second row is the pivot despite
            // its smaller entry. Ties go to the later row.
            const double merit = st.row_scale[i] * std::fabs(a[i][j]);
            if (merit >= big) {
                big = merit;
                pivot = i;
            }
        }
        if (pivot != j) {
            // Values are swapped, not row pointers, so the caller's row table keeps its order. The
            // whole row moves, including the multipliers already stored in it.
            for (int k = 0; k < n; ++k) {
                const double t = a[pivot][k];
                a[pivot][k] = a[j][k];
                a[j][k] = t;
            }
            // One-way is enough: row j is finished and its scale factor is not looked at again.
            st.row_scale[pivot] = st.row_scale[j];
        }
        st.pivot_rows[j] = pivot;
        if (a[j][j] == 0.0)
            return 1;
        if (j != n - 1) {
            const double d = a[j][j];
            for (int i = j + 1; i < n; ++i)
                a[i][j] /= d;
        }
    }
    st.lu_size = n;
    return 0;
}

void lu_back_substitute(const double* b, double* x)
{
    if (st.lu_size == 0)
        return;
    // memmove allows b and x to overlap partly; after it the solve works on x alone.
    if (x != b)
        std::memmove(x, b, static_cast<std::size_t>(st.lu_size) * sizeof(double));
    lu_substitute(x);
}

// Solves for one unit vector after another. y must not be the factored matrix itself, since the
// factors are still read after the first column is written. Without factors n is 0 and y stays
// untouched.
void lu_inverse(double* const* y)
{
    const int n = st.lu_size;
    double* col = st.row_scale;  // the scale factors are not needed after the decomposition
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            col[j] = j == i ? 1.0 : 0.0;
        lu_substitute(col);
        for (int j = 0; j < n; ++j)
            y[j][i] = col[j];
    }
}

// With copy = 0 work_matrix refers to the caller's matrix, now holding U, which must outlive the
// solves. A failure after this point leaves svd_cols at 0, so svd_solve returns without writing x.
int svd_decompose(double* const* a_in, int m, int n, int copy)
{
    st.lu_size = 0;
    st.svd_cols = 0;
    if (m <= 0 || n <= 0)
        return 1;
    const int rows = m > n ? m : n;
    if (!ensure_svd_arrays(n))
        return -1;
    double* const* a = a_in;
    if (copy) {
        if (!ensure_own_copy(rows, n))
            return -1;
        mat_copy(a_in, st.own_copy, m, n);
        a = st.own_copy;
    }
    for (int i = m; i < rows; ++i)  // the padding rows of a problem with fewer rows than columns
        for (int j = 0; j < n; ++j)
            a[i][j] = 0.0;
    st.work_matrix = const_cast<double**>(a);
    // Gets the padded row count, so the matrix is never wider than tall. A 2 x 3 problem is
    // handled as 3 x 3 with a zero last row.
    if (!golub_reinsch(a, rows, n, st.singular_values, st.v_matrix, st.svd_work))
        return 1;
    double w_max = 0.0;
    for (int i = 0; i < n; ++i)
        w_max = std::fmax(w_max, st.singular_values[i]);
    st.w_max = w_max;
    // The unpadded count is stored, so svd_solve reads just m values of b.
    st.svd_rows = m;
    st.svd_cols = n;
    return 0;
}

// Computes x = V W^-1 U' b, with dropped singular values contributing 0. For w = (5, 2, 1e-6) and
// threshold 0 the limit is 5e-6: the third is dropped and 2 is returned. All of b is read before x
// is written, so the two may share storage.
double svd_solve(double threshold, const double* b, double* x)
{
    const int n = st.svd_cols, m = st.svd_rows;
    if (n == 0)
        return 0.0;
    if (threshold == 0.0)
        threshold = 1e-6 * st.w_max;
    double* const* u = st.work_matrix;
    const double* w = st.singular_values;
    // The scratch array of the decomposition is free for reuse once that has finished.
    double* t = st.svd_work;
    double smallest = st.w_max;
    for (int i = 0; i < n; ++i) {
        t[i] = 0.0;
        if (w[i] > threshold) {
            Wide s = 0;
            for (int j = 0; j < m; ++j)
                s += static_cast<Wide>(u[j][i]) * b[j];
            t[i] = static_cast<double>(s) / w[i];
            smallest = std::fmin(smallest, w[i]);
        }
    }
    for (int j = 0; j < n; ++j) {
        Wide s = 0;
        for (int k = 0; k < n; ++k)
            s += static_cast<Wide>(st.v_matrix[j][k]) * t[k];
        x[j] = static_cast<double>(s);
    }
    return smallest;
}

// A caller's matrix factored in place is only forgotten, not freed. The zero sizes turn later
// solves into no-ops, and a new decomposition allocates again.
void linear_solver_free()
{
    free_own_copy();
    free_memory(st.pivot_rows);
    free_memory(st.row_scale);
    st.pivot_rows = nullptr;
    st.row_scale = nullptr;
    st.lu_capacity = 0;
    free_svd_arrays();
    st.work_matrix = nullptr;
    st.lu_size = 0;
    st.svd_cols = 0;
    st.svd_rows = 0;
    st.w_max = 0.0;
}

}  // namespace vr
