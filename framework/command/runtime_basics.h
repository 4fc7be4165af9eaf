// The lowest layer of the run-time library: allocation helpers, the random generator, the heap
// sort of 16-bit values and rounding to significant digits.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vr {

// Allocation helpers. Nothing is zero-filled; a null result is turned by the caller into the
// out-of-memory message number (kOutOfMemory) and nothing of a failed call stays allocated.
constexpr int kOutOfMemory = -10;

void* alloc_array(std::size_t count, std::size_t size);
// rows row pointers over one contiguous block; row 0's pointer is the block.
void** alloc_matrix(std::size_t rows, std::size_t cols, std::size_t size);
// Row pointers over a block the caller owns; only the pointer array belongs to the table.
void** alloc_pointer_rows(void* block, std::size_t rows, std::size_t cols, std::size_t size);
// top[i][j] points at the cols elements of row (i, j). The owner frees the data block
// (top[0][0]), the second level (top[0]) and the top array.
void*** alloc_array3d(std::size_t planes, std::size_t rows, std::size_t cols, std::size_t size);
void* realloc_array(void* p, std::size_t count, std::size_t size);
void free_matrix(void** grid);
void free_memory(void* p);

template <class T>
T** alloc_matrix_of(std::size_t rows, std::size_t cols)
{
    return reinterpret_cast<T**>(alloc_matrix(rows, cols, sizeof(T)));
}
template <class T>
void free_matrix_of(T** grid)
{
    free_matrix(reinterpret_cast<void**>(grid));
}

// The random generator: 16807 modulo 2^31 - 1 behind a 32-entry shuffle table. A positive seed
// restarts the sequence from that seed, a negative one from the clock, 0 continues it.
int random_int(int seed);                // 1 .. 2^31 - 2
double random_uniform(int seed);         // strictly between 0 and 1
double random_gaussian(int seed);        // standard normal
double random_arcsine(int seed);         // (2/pi) asin(U)
void random_reset_for_tests();           // back to the never-seeded state, cache empty

// Ascending under compare(a, b) < 0 (a before b); the values reach compare zero-extended.
void heap_sort_shorts(int (*compare)(int, int), std::uint16_t* values, int count);

// x rounded to digits significant decimal digits (digits clamped to 1 .. 24).
double round_significant(double x, int digits);

}  // namespace vr
