/*
 * Checks the argument cells of the array commands and hands their storage to the numeric library,
 * which writes its results straight into the caller's arrays. The handlers at the end pass the
 * running command's row and cells to the bodies, where the row selects the variant. Shapes are
 * checked before the library is called, so a refused shape leaves the arrays as they were.
 * Matrices go through a temporary row-pointer table, and the sort passes its key to the comparison
 * through sort_key.
 */
#include "framework/command/array_commands.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/command/numeric_library.h"
#include "framework/command/runtime_basics.h"

namespace vr {

namespace {

// A real array argument: its elements, or null when the cell is no real array.
double* real_array(const ArgumentCell* cell)
{
    // A scalar real has length 0 and is refused here too, because its value is no pointer.
    if (!cell || cell->type != 2 || cell->length <= 0 || !cell->value.p) return nullptr;
    return static_cast<double*>(cell->value.p);
}

// A 2-D real array argument: rows and columns, or false.
bool real_matrix(const ArgumentCell* cell, int& rows, int& cols)
{
    if (!real_array(cell) || cell->second_dimension <= 0) return false;
    rows = cell->length;
    cols = cell->second_dimension;
    return true;
}

// The row-pointer table over a matrix argument; only the table is freed.
struct MatrixRows {
    double** rows = nullptr;
    // The table points into the cell's own storage, so what the library writes through it lands in
    // the caller's matrix.
    MatrixRows(const ArgumentCell* cell, int m, int n)
        : rows(reinterpret_cast<double**>(alloc_pointer_rows(cell->value.p, static_cast<std::size_t>(m),
                                                             static_cast<std::size_t>(n), sizeof(double))))
    {
    }
    ~MatrixRows() { free_memory(rows); }
    // A copy would free the same table a second time.
    MatrixRows(const MatrixRows&) = delete;
    MatrixRows& operator=(const MatrixRows&) = delete;
};

// The key array of the running sort, read by the comparison.
const ArgumentCell* sort_key = nullptr;

// a and b are positions in the key array, not values. sort_key must be set before the sort starts;
// equal keys give 0, and a heap sort does not promise to keep their order.
int compare_keys(int a, int b)
{
    const ArgumentCell* k = sort_key;
    switch (k->type) {
    case 1: {
        const std::int32_t* v = static_cast<const std::int32_t*>(k->value.p);
        // Compared rather than subtracted, as the difference of two large ints can overflow.
        return v[a] < v[b] ? -1 : v[a] > v[b] ? 1 : 0;
    }
    case 2: {
        const double* v = static_cast<const double*>(k->value.p);
        return v[a] < v[b] ? -1 : v[a] > v[b] ? 1 : 0;
    }
    default: {
        const char* v = static_cast<const char*>(k->value.p);
        // A 2-D char key is a row of fixed-width texts: with width 16, text 2 starts at offset 32.
        // strncmp stops at the width, so a text that fills its row needs no terminator.
        if (k->second_dimension > 0) {
            std::size_t len = static_cast<std::size_t>(k->second_dimension);
            return std::strncmp(v + a * len, v + b * len, len);
        }
        // Single chars compare as signed, so code 200 counts as -56 and sorts before code 0.
        signed char x = static_cast<signed char>(v[a]), y = static_cast<signed char>(v[b]);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    }
}

}  // namespace

int sort_index_rows(ArgumentCell* const* args, int count)
{
    const ArgumentCell* index = argument_at(args, count, 0);
    const ArgumentCell* key = argument_at(args, count, 1);
    const ArgumentCell* given = argument_at(args, count, 2);
    if (!key || key->length < 2 || !key->value.p || key->type < 1 || key->type > 3)
        return kBadSortArguments;
    // Only a char key may have a second dimension, as rows of texts.
    if (key->second_dimension != 0 && key->type != 3) return kBadSortArguments;
    int n = key->length;
    // A default or a 0 leaves n at the whole key; a count that was given must lie from 2 to the
    // key's length.
    if (given && given->mark == 0 && cell_int(given) != 0) {
        int c = cell_int(given);
        if (c < 2 || c > key->length) return kBadSortArguments;
        n = c;
    }
    if (!index || index->type != 1 || !index->value.p || index->length < n) return kBadSortArguments;

    std::vector<std::uint16_t> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    sort_key = key;
    // Only the positions move and the key array keeps its order: the key {30, 10, 20} gives the
    // index 1, 2, 0, counted from 0.
    heap_sort_shorts(compare_keys, order.data(), n);
    // Cleared so that no pointer to the caller's cell outlives the call.
    sort_key = nullptr;
    std::int32_t* out = static_cast<std::int32_t*>(index->value.p);
    for (int i = 0; i < n; ++i) out[i] = order[static_cast<std::size_t>(i)];
    return 0;
}

int fft_rows(int row, ArgumentCell* const* args, int count)
{
    const ArgumentCell* src = argument_at(args, count, 0);
    const ArgumentCell* dst = argument_at(args, count, 1);
    // Widened because 2 * rows * cols of two positive ints can exceed an int but fits a long long.
    long long rows = cell_int(argument_at(args, count, 2));
    long long cols = cell_int(argument_at(args, count, 3));
    long long d = 2 * rows * cols;
    // d & (d - 1) is 0 only for a power of two: 8 by 16 gives d = 256 and passes, 6 by 8 gives 96
    // and is refused.
    if (rows <= 0 || cols <= 0 || d < 4 || d > 0x4000 || (d & (d - 1)) != 0) return kBadFftSize;
    // Longer arrays are accepted; only the first d elements have to exist.
    if (!real_array(src) || !real_array(dst) || src->length < d || dst->length < d) return kBadFftSize;
    if (fft(real_array(src), real_array(dst), static_cast<int>(rows), static_cast<int>(cols),
            row == 161 ? 1 : 0) != 0)
        return kBadFftSize;
    return 0;
}

int solve_linear_rows(int row, ArgumentCell* const* args, int count)
{
    if (row < 162 || row > 164) return 0;
    const ArgumentCell* a = argument_at(args, count, 0);
    double* x = real_array(argument_at(args, count, 1));
    double* b = real_array(argument_at(args, count, 2));
    int m = 0, n = 0;
    if (!real_matrix(a, m, n) || !x || !b) return kDimensionMismatch;
    // Both cells are known to exist here, as real_array returned non-null for them.
    int x_length = argument_at(args, count, 1)->length, b_length = argument_at(args, count, 2)->length;
    // Row 164 uses the transpose, so the lengths swap: for a 3 by 2 matrix x has 2 and b 3
    // elements, but in row 164 x has 3 and b 2. The match must be exact.
    int x_want = row == 164 ? m : n, b_want = row == 164 ? n : m;
    if (x_length != x_want || b_length != b_want) return kDimensionMismatch;
    MatrixRows rows(a, m, n);
    if (!rows.rows) return kOutOfMemory;
    // Rows 163 and 164 multiply x into b; only row 162 solves for x from b.
    if (row == 163) {
        mat_vec_mul(rows.rows, x, b, m, n);
    } else if (row == 164) {
        mat_t_vec_mul(rows.rows, x, b, m, n);
    } else if (m == n && lu_decompose(rows.rows, n, 1) == 0) {
        // Takes no matrix, so it depends on the factors left by the lu_decompose just before it;
        // no other decomposition may come between.
        lu_back_substitute(b, x);
    } else {
        // Not square, or singular: the least-squares solution of smallest norm.
        if (svd_decompose(rows.rows, m, n, 1) != 0) return kOutOfMemory;
        // Likewise works on what svd_decompose just left behind.
        svd_solve(0.0, b, x);
    }
    return 0;
}

int matrix_product_rows(int row, ArgumentCell* const* args, int count)
{
    if (row < 165 || row > 167) return 0;
    const ArgumentCell* a = argument_at(args, count, 0);
    const ArgumentCell* second = argument_at(args, count, 1);
    int m = 0, n = 0, r2 = 0, c2 = 0;
    if (!real_matrix(a, m, n) || !real_matrix(second, r2, c2)) return kDimensionMismatch;
    const ArgumentCell* c = second;
    int p = 0;
    if (row == 165) {
        // The transpose of an m by n matrix times the matrix is n by n, so a 3 by 2 argument needs
        // a 2 by 2 result; row 166 reverses the order and needs m by m.
        if (r2 != n || c2 != n) return kDimensionMismatch;
    } else if (row == 166) {
        if (r2 != m || c2 != m) return kDimensionMismatch;
    } else {
        c = argument_at(args, count, 2);
        int r3 = 0, c3 = 0;
        p = c2;
        // The full product takes m by n times n by p into m by p: 2 by 3 times 3 by 4 needs a 2 by
        // 4 result.
        if (r2 != n || !real_matrix(c, r3, c3) || r3 != m || c3 != p) return kDimensionMismatch;
    }
    MatrixRows ar(a, m, n);
    MatrixRows cr(c, c->length, c->second_dimension);
    if (!ar.rows || !cr.rows) return kOutOfMemory;
    if (row == 165) {
        mat_t_mat_mul(ar.rows, cr.rows, m, n);
    } else if (row == 166) {
        mat_mat_t_mul(ar.rows, cr.rows, m, n);
    } else {
        // Built only here, since in the other two rows the second argument is the result and cr
        // already covers it.
        MatrixRows br(second, n, p);
        if (!br.rows) return kOutOfMemory;
        mat_mul(ar.rows, br.rows, cr.rows, m, n, p);
    }
    return 0;
}

int interpolate_rows(ArgumentCell* const* args, int count, CommandValue& result)
{
    const ArgumentCell* xa = argument_at(args, count, 0);
    const ArgumentCell* ya = argument_at(args, count, 1);
    int n = cell_int(argument_at(args, count, 2));
    double x = cell_real(argument_at(args, count, 3));
    if (!real_array(xa) || !real_array(ya) || xa->length < n || ya->length < n)
        return kInterpolationFailed;
    double y = 0.0;
    // The result is set only after this succeeds.
    if (polynomial_interpolate(real_array(xa), real_array(ya), n, x, &y) != 0) return kInterpolationFailed;
    set_real(result, y);
    return 0;
}

int table_interpolation_rows(int row, ArgumentCell* const* args, int count)
{
    if (row == 174) {
        const ArgumentCell* xs = argument_at(args, count, 0);
        const ArgumentCell* ys = argument_at(args, count, 1);
        int n = cell_int(argument_at(args, count, 2));
        if (!real_array(xs) || !real_array(ys) || xs->length < n || ys->length < n) return kDimensionMismatch;
        return build_interpolation_table(real_array(xs), real_array(ys), n);
    }
    if (row == 175) {
        // Taken from args directly because argument_at returns a const cell and these are written
        // to; either may be left out.
        ArgumentCell* value = count > 1 ? args[1] : nullptr;
        ArgumentCell* slope = count > 2 ? args[2] : nullptr;
        double v = 0.0, s = 0.0;
        // Gets only the position to evaluate, so row 174 must have built the table first.
        int rc = table_interpolate(cell_real(argument_at(args, count, 0)), &v, &s);
        if (rc != 0) return rc;
        // A value cell that is not a scalar real is skipped without an error, and so is the slope.
        if (value && value->type == 2 && value->length == 0) value->value.r = v;
        if (slope && slope->type == 2 && slope->length == 0) slope->value.r = s;
        return 0;
    }
    return 0;
}

int sort_index_command() { return sort_index_rows(arg_vector, arg_count); }
int fft_command() { return fft_rows(current_command, arg_vector, arg_count); }
int solve_linear_command() { return solve_linear_rows(current_command, arg_vector, arg_count); }
int matrix_product_command() { return matrix_product_rows(current_command, arg_vector, arg_count); }
int table_interpolation_command() { return table_interpolation_rows(current_command, arg_vector, arg_count); }

int interpolate_command()
{
    CommandValue v;
    int rc = interpolate_rows(arg_vector, arg_count, v);
    // Runs after a failure too; v then still holds what a fresh CommandValue holds.
    return_command_value(v);
    return rc;
}

}  // namespace vr
