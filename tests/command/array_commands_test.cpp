/*
 * Runs the array command handlers on argument cells made from local vectors and compares return
 * codes and outputs with results worked out by hand or recomputed directly. Args gathers the cells
 * and hands them over as a vector and a count; the handlers write through the cells into the
 * test's own vectors, which therefore have to outlive the call. Where a handler serves several
 * commands, its first argument is the row number that picks the operation. The interpolation table
 * is state kept between calls, so the order of builds and look-ups matters there.
 */
#include "framework/command/array_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "framework/command/numeric_library.h"
#include "tests/command/command_cells.h"

using cells::Args;
using cells::array_cell;
using cells::int_cell;
using cells::real_cell;

TEST(SortIndex, KeysOfEveryKindGiveAnAscendingIndex)
{
    // The index has one entry more than there are keys; that entry must keep its -1. The defaulted
    // count of 0 sorts all three keys, and the index is zero-based: 1.0 is at 1, 2.0 at 2 and 3.0
    // at 0.
    std::vector<int> index(4, -1);
    std::vector<double> reals{3.0, 1.0, 2.0};
    Args whole{array_cell(index, 4), array_cell(reals, 3), cells::defaulted(int_cell(0))};
    EXPECT_EQ(vr::sort_index_rows(whole.v(), whole.n()), 0);
    EXPECT_EQ(index, (std::vector<int>{1, 2, 0, -1}));

    // With a count of 2 only 5 and -7 are ordered, giving 1, 0. The entries after them are not
    // checked.
    std::vector<int> ints{5, -7, 5, 0, 2};
    std::vector<int> index5(5);
    Args part{array_cell(index5, 5), array_cell(ints, 5), int_cell(2)};  // only the first two
    EXPECT_EQ(vr::sort_index_rows(part.v(), part.n()), 0);
    EXPECT_EQ(index5[0], 1);
    EXPECT_EQ(index5[1], 0);

    // Single chars compare as signed bytes: 0x90 is below 'a'.
    std::vector<char> chars{'b', static_cast<char>(0x90), 'a'};
    std::vector<int> index3(3);
    Args signed_chars{array_cell(index3, 3), array_cell(chars, 3)};
    EXPECT_EQ(vr::sort_index_rows(signed_chars.v(), signed_chars.n()), 0);
    EXPECT_EQ(index3, (std::vector<int>{1, 2, 0}));

    // A text array compares element by element within the element length.
    std::vector<char> texts{'p', 'e', 'a', 'r', 'a', 'p', 'p', 'l', 'p', 'e', 'a', 'c'};
    // Three elements of four chars with no terminators, so a comparison must stop at the fourth
    // char. "pear" and "peac" differ only there.
    vr::ArgumentCell text_array = array_cell(texts, 3, 4);
    Args words{array_cell(index3, 3), text_array};
    EXPECT_EQ(vr::sort_index_rows(words.v(), words.n()), 0);
    EXPECT_EQ(index3, (std::vector<int>{1, 2, 0}));  // appl, peac, pear
}

TEST(SortIndex, RefusedArguments)
{
    std::vector<int> index(3);
    std::vector<int> short_index(2);
    std::vector<double> keys{3.0, 1.0, 2.0};
    std::vector<double> one{1.0};
    std::vector<double> grid(6);
    // In order: a count below two, a count above the three keys, an index shorter than the keys, a
    // single key, and real keys with a second dimension.
    struct Case {
        vr::ArgumentCell index, key, count;
    } cases[] = {
        {array_cell(index, 3), array_cell(keys, 3), int_cell(1)},
        {array_cell(index, 3), array_cell(keys, 3), int_cell(4)},
        {array_cell(short_index, 2), array_cell(keys, 3), cells::defaulted(int_cell(0))},
        {array_cell(index, 3), array_cell(one, 1), cells::defaulted(int_cell(0))},
        {array_cell(index, 3), array_cell(grid, 3, 2), cells::defaulted(int_cell(0))},  // real 2-D
    };
    for (const Case& c : cases) {
        Args a{c.index, c.key, c.count};
        EXPECT_EQ(vr::sort_index_rows(a.v(), a.n()), vr::kBadSortArguments);
    }
}

TEST(FftCommand, SizesAndTheTransformOfKnownSignals)
{
    // Each complex value takes two reals, so 64 x 128 needs 2 * 8192 = 16384 and just fits, while
    // 128 x 128 would need 32768.
    std::vector<double> big(16384), out(16384);
    struct Size {
        int rows, cols, rc;
    } sizes[] = {{1, 1, vr::kBadFftSize}, {64, 128, 0}, {3, 4, vr::kBadFftSize},
                 {1, 2, 0},              {128, 128, vr::kBadFftSize}, {0, 8, vr::kBadFftSize}};
    for (const Size& s : sizes) {
        Args a{array_cell(big, 16384), array_cell(out, 16384), int_cell(s.rows), int_cell(s.cols)};
        EXPECT_EQ(vr::fft_rows(160, a.v(), a.n()), s.rc) << s.rows << "x" << s.cols;
    }
    // A 2 x 4 transform needs 16 reals, and the input is one short.
    std::vector<double> small(15);
    Args too_short{array_cell(small, 15), array_cell(out, 16384), int_cell(2), int_cell(4)};
    EXPECT_EQ(vr::fft_rows(160, too_short.v(), too_short.n()), vr::kBadFftSize);

    // A 2 x 4 signal against the direct sum with exp(+i ...) (forward, unscaled).
    const int rows = 2, cols = 4, n = rows * cols;
    // Real parts lie at even places and imaginary parts at odd ones, row after row. The signal has
    // no symmetry, so swapped rows and columns or a wrong sign in the exponent would show.
    std::vector<double> x(2 * n), y(2 * n);
    for (int k = 0; k < n; ++k) {
        x[2 * k] = std::cos(0.3 * k) + k;
        x[2 * k + 1] = std::sin(1.1 * k);
    }
    Args forward{array_cell(x, 2 * n), array_cell(y, 2 * n), int_cell(rows), int_cell(cols)};
    ASSERT_EQ(vr::fft_rows(160, forward.v(), forward.n()), 0);
    for (int p = 0; p < rows; ++p)
        for (int q = 0; q < cols; ++q) {
            std::complex<double> sum = 0;
            for (int j = 0; j < rows; ++j)
                for (int k = 0; k < cols; ++k) {
                    // The products are converted before the division, which would otherwise drop
                    // the fraction. For p = q = 1, j = 1, k = 2 the phase is 2 pi * (1/2 + 2/4), a
                    // full turn, so the factor is 1.
                    double phase = 2 * std::numbers::pi * (double(j * p) / rows + double(k * q) / cols);
                    sum += std::complex<double>(x[2 * (j * cols + k)], x[2 * (j * cols + k) + 1]) *
                           std::polar(1.0, phase);
                }
            EXPECT_NEAR(y[2 * (p * cols + q)], sum.real(), 1e-12);
            EXPECT_NEAR(y[2 * (p * cols + q) + 1], sum.imag(), 1e-12);
        }
    // The inverse in place gives the signal back.
    Args inverse{array_cell(y, 2 * n), array_cell(y, 2 * n), int_cell(rows), int_cell(cols)};
    // Input and output are the same array here. The forward sum is unscaled, so row 161 has to
    // divide by the 8 points for x to come back.
    ASSERT_EQ(vr::fft_rows(161, inverse.v(), inverse.n()), 0);
    for (int k = 0; k < 2 * n; ++k) EXPECT_NEAR(y[k], x[k], 1e-12);
}

namespace {

// A row-by-row matrix cell.
struct Matrix {
    std::vector<double> data;
    int rows, cols;
    Matrix(int r, int c, std::vector<double> d) : data(std::move(d)), rows(r), cols(c) {}
    // The cell refers to data, so the Matrix must live as long as the Args that hold the cell.
    vr::ArgumentCell cell() { return array_cell(data, rows, cols); }
    // In a 2 x 3 matrix at(1, 2) is data[1 * 3 + 2], the last element.
    double at(int i, int j) const { return data[static_cast<std::size_t>(i * cols + j)]; }
};

}  // namespace

TEST(SolveLinear, SquareSingularAndOverDeterminedSystems)
{
    // Square and well conditioned: A x reproduces b.
    Matrix a(3, 3, {4, -2, 1, -2, 4, -2, 1, -2, 4});
    const std::vector<double> saved = a.data;
    // The exact solution is 1, -2, 3: the first row gives 4 + 4 + 3 = 11.
    std::vector<double> x(3), b{11, -16, 17};
    Args solve{a.cell(), array_cell(x, 3), array_cell(b, 3)};
    ASSERT_EQ(vr::solve_linear_rows(162, solve.v(), solve.n()), 0);
    for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int j = 0; j < 3; ++j) sum += a.at(i, j) * x[j];
        EXPECT_NEAR(sum, b[i], 1e-12);
    }
    EXPECT_EQ(a.data, saved);  // A is never modified

    // Singular square: the minimum-norm least-squares solution.
    Matrix s(2, 2, {1, 1, 1, 1});
    // Both rows say x0 + x1 = 2, which has endless solutions. The pair 2, 0 fits too, but 1, 1 has
    // the smallest norm.
    std::vector<double> xs(2), bs{2, 2};
    Args singular{s.cell(), array_cell(xs, 2), array_cell(bs, 2)};
    ASSERT_EQ(vr::solve_linear_rows(162, singular.v(), singular.n()), 0);
    EXPECT_NEAR(xs[0], 1.0, 1e-12);
    EXPECT_NEAR(xs[1], 1.0, 1e-12);

    // Over-determined 4 x 2 (a straight-line fit): x solves the normal equations A'A x = A'b.
    Matrix o(4, 2, {1, 0, 1, 1, 1, 2, 1, 3});
    // A'A is {4, 6; 6, 14} and A'b is {15.9, 33.7}, so the fit is about 1.02 + 1.97 t. No x meets
    // all four rows, which is why the check compares A'A x with A'b instead of A x with b.
    std::vector<double> xo(2), bo{1, 2.9, 5.2, 6.8};
    Args over{o.cell(), array_cell(xo, 2), array_cell(bo, 4)};
    ASSERT_EQ(vr::solve_linear_rows(162, over.v(), over.n()), 0);
    for (int j = 0; j < 2; ++j) {
        double lhs = 0, rhs = 0;
        for (int i = 0; i < 4; ++i) {
            double r = 0;
            // r becomes element i of A x.
            for (int k = 0; k < 2; ++k) r += o.at(i, k) * xo[k];
            lhs += o.at(i, j) * r;
            rhs += o.at(i, j) * bo[i];
        }
        EXPECT_NEAR(lhs, rhs, 1e-12);
    }

    // Lengths must match exactly; nothing is written then.
    std::vector<double> x4(4, 9.0);
    Args wrong{a.cell(), array_cell(x4, 4), array_cell(b, 3)};
    EXPECT_EQ(vr::solve_linear_rows(162, wrong.v(), wrong.n()), vr::kDimensionMismatch);
    EXPECT_EQ(x4, std::vector<double>(4, 9.0));
    Args vector_as_matrix{array_cell(b, 3), array_cell(x, 3), array_cell(b, 3)};
    EXPECT_EQ(vr::solve_linear_rows(162, vector_as_matrix.v(), vector_as_matrix.n()), vr::kDimensionMismatch);
}

TEST(SolveLinear, MatrixVectorProducts)
{
    Matrix a(2, 3, {1, 2, 3, 4, 5, 6});
    // Row 163 forms A x: 1 - 3 = -2 and 4 - 6 = -2.
    std::vector<double> x3{1, 0, -1}, b2(2);
    Args times{a.cell(), array_cell(x3, 3), array_cell(b2, 2)};
    ASSERT_EQ(vr::solve_linear_rows(163, times.v(), times.n()), 0);
    EXPECT_EQ(b2, (std::vector<double>{-2, -2}));
    // Row 164 forms A'x, so x has as many elements as A has rows; with ones the result is the
    // column sums 5, 7, 9.
    std::vector<double> x2{1, 1}, b3(3);
    Args transposed{a.cell(), array_cell(x2, 2), array_cell(b3, 3)};
    ASSERT_EQ(vr::solve_linear_rows(164, transposed.v(), transposed.n()), 0);
    EXPECT_EQ(b3, (std::vector<double>{5, 7, 9}));
    Args mismatched{a.cell(), array_cell(x3, 3), array_cell(b3, 3)};
    EXPECT_EQ(vr::solve_linear_rows(164, mismatched.v(), mismatched.n()), vr::kDimensionMismatch);
    // The same mismatched cells give 0 under a row this handler does not act on, so the lengths
    // are checked only for its own rows.
    EXPECT_EQ(vr::solve_linear_rows(170, mismatched.v(), mismatched.n()), 0);  // another row
}

TEST(MatrixProduct, ProductsAndDimensionChecks)
{
    Matrix a(2, 3, {1, 2, 3, 4, 5, 6});
    // Row 165 forms A'A, which is 3 x 3; its first element is 1 * 1 + 4 * 4 = 17.
    Matrix ata(3, 3, std::vector<double>(9));
    Args r165{a.cell(), ata.cell()};
    ASSERT_EQ(vr::matrix_product_rows(165, r165.v(), r165.n()), 0);
    EXPECT_EQ(ata.data, (std::vector<double>{17, 22, 27, 22, 29, 36, 27, 36, 45}));
    // Row 166 forms AA', which is 2 x 2; its first element is 1 + 4 + 9 = 14.
    Matrix aat(2, 2, std::vector<double>(4));
    Args r166{a.cell(), aat.cell()};
    ASSERT_EQ(vr::matrix_product_rows(166, r166.v(), r166.n()), 0);
    EXPECT_EQ(aat.data, (std::vector<double>{14, 32, 32, 77}));
    // Row 167 forms A B into a third cell: 1 + 2 * 3 = 7 and 4 + 2 * 6 = 16.
    Matrix b(3, 1, {1, 0, 2});
    Matrix c(2, 1, {0, 0});
    Args r167{a.cell(), b.cell(), c.cell()};
    ASSERT_EQ(vr::matrix_product_rows(167, r167.v(), r167.n()), 0);
    EXPECT_EQ(c.data, (std::vector<double>{7, 16}));

    // A has three columns but this B only two rows. The -5 values must survive the refusal.
    Matrix b_wrong(2, 1, {1, 1});
    Matrix c_kept(2, 1, {-5, -5});
    Args mismatch{a.cell(), b_wrong.cell(), c_kept.cell()};
    EXPECT_EQ(vr::matrix_product_rows(167, mismatch.v(), mismatch.n()), vr::kDimensionMismatch);
    EXPECT_EQ(c_kept.data, (std::vector<double>{-5, -5}));
    // A'A needs a 3 x 3 result, and this one is 2 x 2.
    Args wrong_c{a.cell(), aat.cell()};
    EXPECT_EQ(vr::matrix_product_rows(165, wrong_c.v(), wrong_c.n()), vr::kDimensionMismatch);
}

TEST(Interpolation, PolynomialAndTableCommands)
{
    // A cubic through four points is reproduced exactly between them.
    auto cubic = [](double t) { return 2 * t * t * t - t * t + 3 * t - 5; };
    // Four distinct nodes fix a cubic uniquely, so even uneven spacing leaves only rounding error.
    std::vector<double> xa{-1, 0, 1.5, 3}, ya(4);
    for (int i = 0; i < 4; ++i) ya[i] = cubic(xa[i]);
    Args at{array_cell(xa, 4), array_cell(ya, 4), int_cell(4), real_cell(0.7)};
    vr::CommandValue v;
    ASSERT_EQ(vr::interpolate_rows(at.v(), at.n(), v), 0);
    EXPECT_EQ(v.type, 2);
    EXPECT_NEAR(v.r, cubic(0.7), 1e-12);
    // The repeated node 1 makes two abscissas differ by zero, which leaves no polynomial through
    // both points.
    std::vector<double> same{1, 1, 2, 3};
    for (Args bad : {Args{array_cell(xa, 4), array_cell(ya, 4), int_cell(1), real_cell(0)},
                     Args{array_cell(xa, 4), array_cell(ya, 4), int_cell(5), real_cell(0)},
                     Args{array_cell(same, 4), array_cell(ya, 4), int_cell(4), real_cell(0)}}) {
        // A fresh value for each case, so type 0 shows that a failure sets no result.
        vr::CommandValue none;
        EXPECT_EQ(vr::interpolate_rows(bad.v(), bad.n(), none), vr::kInterpolationFailed);
        EXPECT_EQ(none.type, 0);
    }

    // A failed build discards the table; a look-up then fails.
    std::vector<double> tx{0, 1, 2, 3}, ty{0, 1, 4, 9};
    Args one_point{array_cell(tx, 4), array_cell(ty, 4), int_cell(1)};
    EXPECT_EQ(vr::table_interpolation_rows(174, one_point.v(), one_point.n()), -193);
    // The two -1 cells stand for the variables that receive value and slope; the same Args serves
    // the failing look-up and the later good one.
    Args lookup{real_cell(1.0), real_cell(-1), real_cell(-1)};
    EXPECT_EQ(vr::table_interpolation_rows(175, lookup.v(), lookup.n()), -194);
    Args too_many{array_cell(tx, 4), array_cell(ty, 4), int_cell(5)};
    EXPECT_EQ(vr::table_interpolation_rows(174, too_many.v(), too_many.n()), vr::kDimensionMismatch);
    // The nodes are those of t squared, so the look-up at 1.0 must give 1.
    Args build{array_cell(tx, 4), array_cell(ty, 4), int_cell(4)};
    ASSERT_EQ(vr::table_interpolation_rows(174, build.v(), build.n()), 0);
    // At a node the value is the node's; the variables receive value and slope.
    ASSERT_EQ(vr::table_interpolation_rows(175, lookup.v(), lookup.n()), 0);
    // The direct call reads the same table, so its slope must equal the command's. Beyond that
    // only the sign is required, as the data rise at that node.
    double value = 0, slope = 0;
    vr::table_interpolate(1.0, &value, &slope);
    EXPECT_DOUBLE_EQ(lookup.cell[1].value.r, 1.0);
    EXPECT_DOUBLE_EQ(lookup.cell[2].value.r, slope);
    EXPECT_GT(slope, 0.0);
}
