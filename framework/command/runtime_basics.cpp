/*
 * Supplies overflow-checked allocation, a seeded random sequence, an in-place sort and decimal
 * rounding. The allocators multiply their sizes through product_fits before asking for memory, and
 * the matrix builders release the earlier pieces when a later one fails. The random functions
 * share the one state g_rand, so a draw through one moves the sequence that the others continue.
 */
#include "framework/command/runtime_basics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/clock.h"

namespace vr {

namespace {

// Dividing the maximum by a tests the product without computing it; a of 0 is let through first to
// avoid dividing by zero. On failure out is left unset, so callers must return before reading it.
bool product_fits(std::size_t a, std::size_t b, std::size_t& out)
{
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        return false;
    out = a * b;
    return true;
}

}  // namespace

void* alloc_array(std::size_t count, std::size_t size)
{
    std::size_t bytes;
    if (!product_fits(count, size, bytes))
        return nullptr;
    // A request for zero bytes still asks for one, so a null result means failure and not an empty
    // array.
    return std::malloc(bytes ? bytes : 1);
}

void** alloc_pointer_rows(void* block, std::size_t rows, std::size_t cols, std::size_t size)
{
    std::size_t stride;
    if (!product_fits(cols, size, stride))
        return nullptr;
    void** p = static_cast<void**>(alloc_array(rows, sizeof(void*)));
    if (!p)
        return nullptr;
    for (std::size_t i = 0; i < rows; ++i)
        p[i] = static_cast<char*>(block) + i * stride;
    return p;
}

void** alloc_matrix(std::size_t rows, std::size_t cols, std::size_t size)
{
    std::size_t cells, bytes;
    if (!product_fits(rows, cols, cells) || !product_fits(cells, size, bytes))
        return nullptr;
    // Even with no rows one pointer is allocated, because free_matrix finds the data block through
    // entry 0.
    void** rowsp = static_cast<void**>(alloc_array(rows ? rows : 1, sizeof(void*)));
    if (!rowsp)
        return nullptr;
    void* block = alloc_array(cells, size);
    if (!block) {
        std::free(rowsp);
        return nullptr;
    }
    for (std::size_t i = 0; i < rows; ++i)
        rowsp[i] = static_cast<char*>(block) + i * cols * size;
    if (rows == 0)
        rowsp[0] = block;
    return rowsp;
}

void*** alloc_array3d(std::size_t planes, std::size_t rows, std::size_t cols, std::size_t size)
{
    std::size_t pr, cells, bytes;
    if (!product_fits(planes, rows, pr) || !product_fits(pr, cols, cells) ||
        !product_fits(cells, size, bytes))
        return nullptr;
    void*** top = static_cast<void***>(alloc_array(planes ? planes : 1, sizeof(void**)));
    if (!top)
        return nullptr;
    void** second = static_cast<void**>(alloc_array(pr ? pr : 1, sizeof(void*)));
    if (!second) {
        std::free(top);
        return nullptr;
    }
    void* block = alloc_array(cells, size);
    if (!block) {
        std::free(second);
        std::free(top);
        return nullptr;
    }
    // The second level holds the rows of all planes in sequence. For 2 planes of 3 rows and 4
    // columns, top[1] is second + 3 and second[5] starts at element 20 of the block.
    for (std::size_t i = 0; i < planes; ++i)
        top[i] = second + i * rows;
    for (std::size_t k = 0; k < pr; ++k)
        second[k] = static_cast<char*>(block) + k * cols * size;
    if (planes == 0)
        top[0] = second;
    if (pr == 0)
        second[0] = block;
    return top;
}

void* realloc_array(void* p, std::size_t count, std::size_t size)
{
    if (!p)
        return alloc_array(count, size);
    std::size_t bytes;
    if (!product_fits(count, size, bytes))
        return nullptr;
    // When realloc fails, the old block stays allocated and still belongs to the caller, who must
    // not overwrite the only pointer to it with the null result. Asking for at least one byte
    // avoids a realloc to size zero.
    return std::realloc(p, bytes ? bytes : 1);
}

// Entry 0 must still be the start of the block, so callers may not reorder the row pointers. A
// table from alloc_pointer_rows must not come here, since its block belongs to someone else.
void free_matrix(void** grid)
{
    if (!grid)
        return;
    std::free(grid[0]);
    std::free(grid);
}

void free_memory(void* p) { std::free(p); }

// ---- random numbers ----

namespace {

constexpr std::int32_t kM = 2147483647;  // 2^31 - 1
constexpr std::int32_t kA = 16807;
constexpr std::int32_t kQ = 127773;      // M / A
constexpr std::int32_t kR = 2836;        // M % A

struct RandomState {
    std::int32_t s = 0;
    std::int32_t table[32] = {};
    std::int32_t y = 0;
    double cached = 0;
    bool cache_full = false;
} g_rand;

// s = A s mod M without overflow (Schrage's method).
std::int32_t step(std::int32_t s)
{
    // Splitting s by kQ keeps both products within 32 bits. For s = 127773, k is 1 and the
    // remainder 0, so r is -2836, and adding kM gives 2147480811, which is 16807 * 127773.
    std::int32_t k = s / kQ;
    std::int32_t r = kA * (s - k * kQ) - kR * k;
    if (r < 0)
        r += kM;
    return r;
}

std::int32_t clock_seed()
{
    return static_cast<std::int32_t>(pf::calendar_seconds() % 1000000000);
}

}  // namespace

int random_int(int seed)
{
    RandomState& g = g_rand;
    if (seed < 0)
        g.s = -clock_seed();
    else if (seed > 0)
        g.s = -seed;
    // A state of zero or below marks a seed waiting to be applied; y is 0 only before the first
    // fill.
    if (g.s <= 0 || g.y == 0) {
        g.s = -g.s;
        if (g.s < 1)  // never seeded: start from the clock, negative as a fresh seed would be
            g.s = -clock_seed();
        // The first eight steps (j 39 to 32) only warm up the sequence; the other 32 fill the
        // table from its end down to entry 0.
        for (int j = 39; j >= 0; --j) {
            g.s = step(g.s);
            if (j < 32)
                g.table[j] = g.s;
        }
        g.y = g.table[0];
    }
    g.s = step(g.s);
    // The previous output picks the entry to hand out, and the new step takes its place. y stays
    // below 2^31, so dividing by 2^26 gives an index from 0 to 31.
    int j = g.y / (1 << 26);
    g.y = g.table[j];
    g.table[j] = g.s;
    return g.y;
}

double random_uniform(int seed) { return random_int(seed) * 4.656612875245797e-10; }

double random_gaussian(int seed)
{
    RandomState& g = g_rand;
    if (g.cache_full) {
        g.cache_full = false;
        return g.cached;
    }
    double u, v, r;
    do {
        u = 2.0 * random_uniform(seed) - 1.0;
        // The seed applies to the first draw only; a positive seed passed again after a rejected
        // pair would produce the same pair forever.
        seed = 0;
        v = 2.0 * random_uniform(0) - 1.0;
        // Only points strictly inside the unit circle are kept, and r = 0 is refused because the
        // logarithm and the division below need r above 0. Each accepted point yields two normal
        // values, one returned and one cached.
        r = u * u + v * v;
    } while (!(r > 0.0 && r < 1.0));
    double f = std::sqrt(-2.0 * std::log(r) / r);
    g.cached = u * f;
    g.cache_full = true;
    return v * f;
}

// The scaling maps the arcsine back to the range 0 to 1: a uniform value of 0.5 gives one third.
double random_arcsine(int seed) { return std::asin(random_uniform(seed)) * 0.6366197723675814; }

void random_reset_for_tests() { g_rand = RandomState{}; }

// ---- sorting and rounding ----

void heap_sort_shorts(int (*compare)(int, int), std::uint16_t* v, int count)
{
    if (count < 2 || !v || !compare)
        return;
    // Moves v[start] down until no child ranks above it, with end as the last index included. Both
    // subtrees must already be heaps.
    auto sift = [&](int start, int end) {
        int root = start;
        std::uint16_t item = v[root];
        for (;;) {
            int child = 2 * root + 1;
            if (child > end)
                break;
            if (child + 1 <= end && compare(v[child], v[child + 1]) < 0)
                ++child;
            if (compare(item, v[child]) < 0) {
                v[root] = v[child];
                root = child;
            } else {
                break;
            }
        }
        v[root] = item;
    };
    // Starts at the last element that has a child: with 5 values that is index 1, whose children
    // are 3 and 4.
    for (int start = count / 2 - 1; start >= 0; --start)
        sift(start, count - 1);
    // The largest remaining value moves behind the shrinking heap. Equal values may change their
    // order.
    for (int end = count - 1; end > 0; --end) {
        std::uint16_t t = v[0];
        v[0] = v[end];
        v[end] = t;
        sift(0, end - 1);
    }
}

double round_significant(double x, int digits)
{
    if (digits < 1)
        digits = 1;
    if (digits > 24)
        digits = 24;
    char fmt[16];
    // One digit stands before the point, hence digits - 1 decimals: 1234.5 to 2 digits prints as
    // 1.2e+03 and reads back as 1200.
    std::snprintf(fmt, sizeof fmt, "%%.%de", digits - 1);
    char text[64];
    std::snprintf(text, sizeof text, fmt, x);
    return std::strtod(text, nullptr);
}

}  // namespace vr
