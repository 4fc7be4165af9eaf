/*
 * Checks matrix products, LU and singular value decomposition against results the tests work out
 * themselves, mostly in long double. Inputs are small hand-made matrices or repeatable
 * pseudo-random ones. The library keeps its current factorization in the shared state
 * linear_solver, so a decompose call must come before the solve or inverse that uses it, and a new
 * decomposition replaces the previous one. Tests that touch this state use a fixture that frees it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/command/numeric_library.h"
#include "framework/command/runtime_basics.h"

namespace {

using vr::linear_solver;

// A matrix as the library takes it: row pointers from the allocation helper.
struct Grid {
    // Owned by the Grid: allocated in the constructor and released in the destructor. Library
    // calls get this raw pointer, so the Grid must outlive any factorization made in place on it.
    double** p;
    int rows, cols;
    Grid(int r, int c) : p(vr::alloc_matrix_of<double>(r, c)), rows(r), cols(c)
    {
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j)
                p[i][j] = 0.0;
    }
    // Fills row by row, so {1, 2, 3, 4} for 2 x 2 gives rows (1, 2) and (3, 4). The list length
    // isn't checked; it must hold at least r * c values.
    Grid(int r, int c, std::initializer_list<double> v) : Grid(r, c)
    {
        auto it = v.begin();
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j)
                p[i][j] = *it++;
    }
    // Allocates its own rows and copies the elements. A member-wise copy would share p, and both
    // destructors would free it.
    Grid(const Grid& g) : Grid(g.rows, g.cols)
    {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                p[i][j] = g.p[i][j];
    }
    // Deleted because the default would overwrite p, losing one allocation and freeing the other
    // twice.
    Grid& operator=(const Grid&) = delete;
    ~Grid() { vr::free_matrix_of(p); }
    double* operator[](int i) const { return p[i]; }
};

// Deterministic filler independent of the library's generator.
struct Lcg {
    unsigned long long s;
    double next()  // in [-1, 1)
    {
        // Unsigned overflow wraps modulo 2^64, which is the modulus this generator relies on.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the top 53 bits, which a double holds exactly. Dividing by 2^52 gives
        // [0, 2) and the subtraction moves it to [-1, 1): a shifted value of 0 gives -1.0 and 2^52
        // gives 0.0.
        return static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
    }
};

// The same seed gives the same matrix, so failures repeat. The diagonal value is added to the
// random one: 3.0 puts diagonal elements in [2, 4) while the others stay in [-1, 1).
Grid random_grid(int r, int c, unsigned long long seed, double diagonal = 0.0)
{
    Grid g(r, c);
    Lcg rng{seed};
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            g[i][j] = rng.next() + (i == j ? diagonal : 0.0);
    return g;
}

// The residual |A x - b| against |b|, summed in long double.
double relative_residual(const Grid& a, const std::vector<double>& x, const std::vector<double>& b)
{
    // Both are largest absolute values over the rows, so the result doesn't depend on the size of
    // b. At least one b must be nonzero, or the quotient is 0 / 0.
    long double worst = 0, scale = 0;
    for (int i = 0; i < a.rows; ++i) {
        // Starting from -b leaves A x - b in s once the row's products are added.
        long double s = -static_cast<long double>(b[i]);
        for (int j = 0; j < a.cols; ++j)
            s += static_cast<long double>(a[i][j]) * x[j];
        worst = std::fmax(worst, std::fabs(s));
        scale = std::fmax(scale, std::fabs(static_cast<long double>(b[i])));
    }
    return static_cast<double>(worst / scale);
}

// Gaussian elimination with partial pivoting on a dense copy: the test's own solver.
std::vector<double> reference_solve(std::vector<std::vector<long double>> m, std::vector<long double> r)
{
    // The matrix and right side are by-value parameters, so elimination can overwrite them without
    // touching the caller's data.
    const int n = static_cast<int>(r.size());
    for (int c = 0; c < n; ++c) {
        // Looks for the largest element on or below the diagonal. Dividing by it keeps every
        // factor f at most 1 in size, which limits the growth of rounding errors; on a tie the
        // upper row stays.
        int p = c;
        for (int i = c + 1; i < n; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[p][c]))
                p = i;
        // The right side must be swapped along with the row, or the equations would be paired with
        // the wrong values.
        std::swap(m[c], m[p]);
        std::swap(r[c], r[p]);
        for (int i = c + 1; i < n; ++i) {
            const long double f = m[i][c] / m[c][c];
            // Columns left of c are already eliminated in both rows, so the update can start at c.
            for (int j = c; j < n; ++j)
                m[i][j] -= f * m[c][j];
            r[i] -= f * r[c];
        }
    }
    std::vector<double> x(n);
    // Runs from the last unknown upwards, because row i needs every x[j] with j > i.
    for (int i = n - 1; i >= 0; --i) {
        long double s = r[i];
        for (int j = i + 1; j < n; ++j)
            s -= m[i][j] * x[j];
        x[i] = static_cast<double>(s / m[i][i]);
    }
    return x;
}

// The least-squares solution from the normal equations A'A x = A'b.
std::vector<double> normal_equations(const Grid& a, const std::vector<double>& b)
{
    // Element (i, j) of A'A is the product of columns i and j. Forming it squares the condition
    // number, so the sums stay in long double to remain a usable reference. The columns must be
    // independent, or a pivot becomes zero.
    const int n = a.cols;
    std::vector<std::vector<long double>> m(n, std::vector<long double>(n, 0));
    std::vector<long double> r(n, 0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < a.rows; ++k)
                m[i][j] += static_cast<long double>(a[k][i]) * a[k][j];
        for (int k = 0; k < a.rows; ++k)
            r[i] += static_cast<long double>(a[k][i]) * b[k];
    }
    return reference_solve(m, r);
}

class Solver : public ::testing::Test {
protected:
    // The factorization is global, so without this a later test would start with the arrays and
    // sizes of the previous one.
    void TearDown() override { vr::linear_solver_free(); }
};

}  // namespace

TEST(MatrixProducts, MatchDirectSums)
{
    const Grid a = random_grid(4, 3, 7), b = random_grid(3, 5, 8);
    const std::vector<double> x3 = {0.5, -2.0, 3.0}, x4 = {1.0, 2.0, -1.0, 0.25};
    // One element longer than the product needs: the fifth must still be 99.0 after the call,
    // which shows that nothing is written past four rows.
    std::vector<double> y(5, 99.0);
    vr::mat_vec_mul(a.p, x3.data(), y.data(), 4, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(y[i], a[i][0] * 0.5 - 2.0 * a[i][1] + 3.0 * a[i][2], 1e-15);
    EXPECT_EQ(y[4], 99.0);
    // The transposed product swaps the lengths: four values go in and three come out, using the
    // same 4 x 3 matrix.
    vr::mat_t_vec_mul(a.p, x4.data(), y.data(), 4, 3);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(y[j], a[0][j] + 2.0 * a[1][j] - a[2][j] + 0.25 * a[3][j], 1e-15);

    Grid c(4, 5), ata(3, 3), aat(4, 4), copy(4, 3);
    vr::mat_mul(a.p, b.p, c.p, 4, 3, 5);
    vr::mat_t_mat_mul(a.p, ata.p, 4, 3);
    vr::mat_mat_t_mul(a.p, aat.p, 4, 3);
    vr::mat_copy(a.p, copy.p, 4, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR(c[i][j], a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j], 1e-15);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k][i] * a[k][j];
            EXPECT_NEAR(ata[i][j], s, 1e-15);
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(aat[i][j], a[i][0] * a[j][0] + a[i][1] * a[j][1] + a[i][2] * a[j][2], 1e-15);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(copy[i][j], a[i][j]);
}

TEST_F(Solver, LuSolvesAndInvertsWellConditionedSystems)
{
    for (int n : {1, 2, 5, 17, 40}) {
        SCOPED_TRACE(n);
        // The larger diagonal makes a badly conditioned matrix unlikely, which the 1e-12 limits
        // below depend on.
        const Grid a = random_grid(n, n, 100 + n, 3.0);
        Grid kept(a);
        std::vector<double> b(n), x(n);
        Lcg rng{55};
        for (double& v : b)
            v = rng.next();
        const std::vector<double> b0 = b;
        // The last argument 1 asks for a factorization of a copy; 0, used further down, factors
        // the caller's own rows.
        ASSERT_EQ(vr::lu_decompose(a.p, n, 1), 0);
        EXPECT_EQ(linear_solver.lu_size, n);
        for (int i = 0; i < n; ++i)  // the copy was factored, not the caller's matrix
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(a[i][j], kept[i][j]);
        vr::lu_back_substitute(b.data(), x.data());
        EXPECT_EQ(b, b0);
        EXPECT_LT(relative_residual(a, x, b), 1e-12);

        Grid inv(n, n);
        // Uses the factors still held from the decomposition above. The loops check A times inv
        // against the unit matrix, element by element.
        vr::lu_inverse(inv.p);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                long double s = 0;
                for (int k = 0; k < n; ++k)
                    s += static_cast<long double>(a[i][k]) * inv[k][j];
                EXPECT_NEAR(static_cast<double>(s), i == j ? 1.0 : 0.0, 1e-12);
            }

        // In place: the caller's matrix holds the factors and the state drops its copy.
        ASSERT_EQ(vr::lu_decompose(kept.p, n, 0), 0);
        EXPECT_EQ(linear_solver.own_copy, nullptr);
        std::vector<double> x2(n);
        // The factors now lie in kept, so it must stay alive and unchanged until this solve is
        // done.
        vr::lu_back_substitute(b.data(), x2.data());
        // Exact equality is intended: factoring the copy and factoring in place must do the same
        // arithmetic in the same order.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(x2[i], x[i]);
    }
}

TEST_F(Solver, LuPivotsOnScaledMagnitudeLaterRowWinningTies)
{
    // Scaled merits of column 0 are 1 and 1: the later row is the pivot.
    Grid a(2, 2, {1, 1, 2, 1});
    ASSERT_EQ(vr::lu_decompose(a.p, 2, 1), 0);
    // Row 0 has merit 1/1 and row 1 has 2/2, although 2 is the larger element. Choosing the first
    // of equal rows would give 0 here.
    EXPECT_EQ(linear_solver.pivot_rows[0], 1);
    // A zero leading entry must be pivoted away.
    Grid z(3, 3, {0, 2, 1, 1, 1, 1, 2, 1, 0});
    ASSERT_EQ(vr::lu_decompose(z.p, 3, 1), 0);
    // The exact solution is (1, 1, 1): 2 + 1, 1 + 1 + 1 and 2 + 1 all give 3.
    std::vector<double> b = {3, 3, 3}, x(3);
    vr::lu_back_substitute(b.data(), x.data());
    EXPECT_LT(relative_residual(z, x, b), 1e-15);
}

TEST_F(Solver, LuRefusesSingularMatricesAndLeavesNoFactors)
{
    Grid good(3, 3, {4, 1, 0, 1, 4, 1, 0, 1, 4});
    ASSERT_EQ(vr::lu_decompose(good.p, 3, 1), 0);
    // A mark to recognize later: if it survives the refused call, the zero row was found before
    // any pivot was stored.
    for (int i = 0; i < 3; ++i)
        linear_solver.pivot_rows[i] = 77;

    Grid zero_row(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
    EXPECT_EQ(vr::lu_decompose(zero_row.p, 3, 1), 1);
    // The earlier good factorization is gone too, so a caller can't solve with old factors by
    // mistake after a failure.
    EXPECT_EQ(linear_solver.lu_size, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(linear_solver.pivot_rows[i], 77);
    std::vector<double> b = {1, 2, 3}, x = {-5, -5, -5};
    vr::lu_back_substitute(b.data(), x.data());
    // With no factors held, the solve returns without writing x.
    EXPECT_EQ(x, std::vector<double>({-5, -5, -5}));

    // No row is zero here, so the singularity appears only during elimination: with row (2, 4) as
    // pivot the other becomes 2 - 0.5 * 4 = 0.
    Grid dependent(2, 2, {1, 2, 2, 4});
    EXPECT_EQ(vr::lu_decompose(dependent.p, 2, 1), 1);
    EXPECT_EQ(vr::lu_decompose(good.p, 0, 1), 1);
}

TEST_F(Solver, SvdReconstructsTheMatrix)
{
    // Square, tall and wide shapes. With 3 x 5 there are more columns than rows, so at least two
    // of the five singular values are zero up to rounding.
    for (auto [m, n] : {std::pair{6, 6}, {30, 7}, {200, 60}, {3, 5}}) {
        SCOPED_TRACE(testing::Message() << m << "x" << n);
        const Grid a = random_grid(m, n, 300 + m * n);
        ASSERT_EQ(vr::svd_decompose(a.p, m, n, 1), 0);
        EXPECT_EQ(linear_solver.svd_cols, n);
        EXPECT_EQ(linear_solver.svd_rows, m);
        // After the call work_matrix no longer holds A but the left factor U, with m rows and n
        // columns.
        double* const* u = linear_solver.work_matrix;
        double* const* v = linear_solver.v_matrix;
        const double* w = linear_solver.singular_values;
        double w_max = 0;
        for (int k = 0; k < n; ++k) {
            EXPECT_GE(w[k], 0.0);
            w_max = std::fmax(w_max, w[k]);
        }
        EXPECT_EQ(linear_solver.w_max, w_max);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                // Element (i, j) of U W V', to be compared with A. The tolerance grows with w_max,
                // since rounding errors scale with the largest singular value.
                long double s = 0;
                for (int k = 0; k < n; ++k)
                    s += static_cast<long double>(u[i][k]) * w[k] * v[j][k];
                ASSERT_NEAR(static_cast<double>(s), a[i][j], 1e-12 * w_max);
            }
        for (int i = 0; i < n; ++i)  // V is orthogonal
            for (int j = 0; j < n; ++j) {
                long double s = 0;
                for (int k = 0; k < n; ++k)
                    s += static_cast<long double>(v[k][i]) * v[k][j];
                ASSERT_NEAR(static_cast<double>(s), i == j ? 1.0 : 0.0, 1e-12);
            }
    }
}

TEST_F(Solver, SvdSolvesSquareSystemsAndLeastSquaresProblems)
{
    struct Case {
        int m, n;
    };
    for (Case c : {Case{8, 8}, Case{3, 2}, Case{20, 5}, Case{200, 60}}) {
        SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
        // Only the square case gets the larger diagonal: there the residual must vanish, while the
        // tall cases are compared with a least-squares reference.
        const Grid a = random_grid(c.m, c.n, 900 + c.m, c.m == c.n ? 3.0 : 0.0);
        std::vector<double> b(c.m), x(c.n, 0.0);
        Lcg rng{c.m * 31ULL};
        for (double& v : b)
            v = rng.next();
        ASSERT_EQ(vr::svd_decompose(a.p, c.m, c.n, 1), 0);
        vr::svd_solve(0.0, b.data(), x.data());
        if (c.m == c.n) {
            EXPECT_LT(relative_residual(a, x, b), 1e-12);
        } else {
            // A tall system generally has no exact solution, so its residual says little; the
            // minimizer itself is compared.
            const std::vector<double> ref = normal_equations(a, b);
            for (int j = 0; j < c.n; ++j)
                EXPECT_NEAR(x[j], ref[j], 1e-12 * (1.0 + std::fabs(ref[j])));
        }
    }
}

TEST_F(Solver, SvdGivesTheMinimumNormSolutionOfAWideProblem)
{
    // x = A'(AA')^-1 b is the shortest of all exact solutions.
    const Grid a(2, 3, {1, 2, 0, 0, 1, 3});
    const std::vector<double> b = {1, 2};
    std::vector<double> x(3);
    ASSERT_EQ(vr::svd_decompose(a.p, 2, 3, 1), 0);
    vr::svd_solve(0.0, b.data(), x.data());
    // AA' is (5, 2; 2, 10) with determinant 46, so y = (6/46, 8/46) and x = A'y = (6/46, 20/46,
    // 24/46). Check: 6/46 + 40/46 = 1 and 20/46 + 72/46 = 2.
    const double g00 = 5, g01 = 2, g11 = 10, det = g00 * g11 - g01 * g01;
    const double y0 = (g11 * b[0] - g01 * b[1]) / det, y1 = (g00 * b[1] - g01 * b[0]) / det;
    const double ref[3] = {y0, 2 * y0 + y1, 3 * y1};
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(x[j], ref[j], 1e-14);

    // The same through the caller's own matrix of three rows, the third being padding.
    Grid own(3, 3, {1, 2, 0, 0, 1, 3, 9, 9, 9});
    ASSERT_EQ(vr::svd_decompose(own.p, 2, 3, 0), 0);
    // The caller's rows have become the left factor, so own no longer holds the matrix. Had the
    // row of nines counted, the solution below would differ.
    EXPECT_EQ(linear_solver.work_matrix, own.p);
    std::vector<double> x2(3);
    vr::svd_solve(0.0, b.data(), x2.data());
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(x2[j], ref[j], 1e-14);
}

TEST_F(Solver, SvdThresholdDropsSmallSingularValues)
{
    // Rank one: the solution lies along (1, 1); the singular value used is sqrt(6).
    const Grid a(3, 2, {1, 1, 1, 1, 1, 1});
    // Both unknowns have the same column, so only their sum is fixed: the mean of b, 2. The
    // shortest such solution is (1, 1).
    const std::vector<double> b = {1, 2, 3};
    std::vector<double> x(2);
    ASSERT_EQ(vr::svd_decompose(a.p, 3, 2, 1), 0);
    EXPECT_NEAR(vr::svd_solve(0.0, b.data(), x.data()), std::sqrt(6.0), 1e-14);
    EXPECT_NEAR(x[0], 1.0, 1e-14);
    EXPECT_NEAR(x[1], 1.0, 1e-14);

    // Singular values 3 and 4 (in some order); a threshold above both gives x = 0 and w_max.
    const Grid d(3, 2, {3, 0, 0, 4, 0, 0});
    ASSERT_EQ(vr::svd_decompose(d.p, 3, 2, 1), 0);
    EXPECT_NEAR(linear_solver.w_max, 4.0, 1e-15);
    // The threshold 3.5 drops the 3, so x[0] is 0 and x[1] is 2 / 4 = 0.5. The return value is the
    // smallest singular value still used, here 4.
    EXPECT_NEAR(vr::svd_solve(3.5, b.data(), x.data()), 4.0, 1e-15);
    EXPECT_NEAR(x[0], 0.0, 1e-15);
    EXPECT_NEAR(x[1], 0.5, 1e-15);
    EXPECT_EQ(vr::svd_solve(5.0, b.data(), x.data()), linear_solver.w_max);
    EXPECT_EQ(x, std::vector<double>({0.0, 0.0}));
}

TEST_F(Solver, OneFactorizationAtATime)
{
    const Grid a = random_grid(4, 4, 5, 3.0);
    ASSERT_EQ(vr::lu_decompose(a.p, 4, 1), 0);
    ASSERT_EQ(vr::svd_decompose(a.p, 4, 4, 1), 0);
    // The SVD discards the LU factors, so the back substitution below finds none and leaves x at
    // -1.
    EXPECT_EQ(linear_solver.lu_size, 0);
    std::vector<double> b = {1, 2, 3, 4}, x(4, -1.0);
    vr::lu_back_substitute(b.data(), x.data());
    EXPECT_EQ(x, std::vector<double>(4, -1.0));

    EXPECT_EQ(vr::svd_decompose(a.p, 0, 4, 1), 1);
    EXPECT_EQ(vr::svd_decompose(a.p, 4, -1, 1), 1);
    // A refused size also clears the valid 4 x 4 decomposition from before; the solve then returns
    // 0.0 and leaves x alone.
    EXPECT_EQ(linear_solver.svd_cols, 0);
    EXPECT_EQ(vr::svd_solve(0.0, b.data(), x.data()), 0.0);
    EXPECT_EQ(x, std::vector<double>(4, -1.0));

    // Repeated solves of one size reuse the arrays.
    ASSERT_EQ(vr::lu_decompose(a.p, 4, 1), 0);
    double** copy = linear_solver.own_copy;
    int* pivots = linear_solver.pivot_rows;
    // A system of 3 fits in the arrays allocated for 4, so both pointers must stay the same.
    ASSERT_EQ(vr::lu_decompose(a.p, 3, 1), 0);
    EXPECT_EQ(linear_solver.own_copy, copy);
    EXPECT_EQ(linear_solver.pivot_rows, pivots);

    // TearDown calls this once more, so freeing an already empty state has to work.
    vr::linear_solver_free();
    EXPECT_EQ(linear_solver.lu_size, 0);
    EXPECT_EQ(linear_solver.svd_cols, 0);
    EXPECT_EQ(linear_solver.own_copy, nullptr);
}
