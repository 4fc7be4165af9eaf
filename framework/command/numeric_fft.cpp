// The two-dimensional complex FFT: radix-2 passes along the rows, then along the columns.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/command/numeric_library.h"
#include "framework/command/runtime_basics.h"

namespace vr {

namespace {

bool power_of_two(int n)
{
    return n >= 1 && (n & (n - 1)) == 0;
}

// The twiddle factor of the butterflies of half-span h, w = exp(sign i pi m / h), advanced from
// m = 0 by the recurrence w += w (wpr + i wpi). sin(pi / h) is the half-angle sine of the stage
// before, and for h = 1 exactly 0.
struct Twiddle {
    double wr = 1.0, wi = 0.0, wpr, wpi;
    Twiddle(int h, double sign)
    {
        const double half_sine = std::sin(M_PI / (2.0 * h));
        wpr = -2.0 * half_sine * half_sine;
        wpi = h == 1 ? 0.0 : sign * std::sin(M_PI / h);
    }
    void advance()
    {
        const double wt = wr;
        wr += wr * wpr - wi * wpi;
        wi += wi * wpr + wt * wpi;
    }
};

// The butterflies p, q <- p + w q, p - w q over w2 / 2 consecutive complex values. The vector
// form does the same products and sums as the scalar one ((-wi) qi added equals wi qi
// subtracted), so both give the same bits.
#if defined(__SSE2__)
inline void butterfly(double* p, double* q, __m128d wr, __m128d wi)
{
    const __m128d qv = _mm_loadu_pd(q);
    const __m128d t = _mm_add_pd(_mm_mul_pd(qv, wr), _mm_mul_pd(_mm_shuffle_pd(qv, qv, 1), wi));
    const __m128d pv = _mm_loadu_pd(p);
    _mm_storeu_pd(q, _mm_sub_pd(pv, t));
    _mm_storeu_pd(p, _mm_add_pd(pv, t));
}
struct Factor {
    __m128d re, im;
    explicit Factor(const Twiddle& w) : re(_mm_set1_pd(w.wr)), im(_mm_set_pd(w.wi, -w.wi)) {}
};
#else
struct Factor {
    double re, im;
    explicit Factor(const Twiddle& w) : re(w.wr), im(w.wi) {}
};
inline void butterfly(double* p, double* q, double wr, double wi)
{
    const double tr = wr * q[0] - wi * q[1];
    const double ti = wr * q[1] + wi * q[0];
    q[0] = p[0] - tr;
    q[1] = p[1] - ti;
    p[0] += tr;
    p[1] += ti;
}
#endif

void butterflies(double* p, double* q, int w2, const Factor& w)
{
    for (int c = 0; c < w2; c += 2)
        butterfly(p + c, q + c, w.re, w.im);
}

// Two stages at once, half-spans h and 2h, on the four elements e0..e3 = i + 0, h, 2h, 3h: the
// same butterflies in the same order as one stage after the other, with half the passes over
// the data.
void butterflies_twice(double* e0, double* e1, double* e2, double* e3, int w2, const Factor& a,
                       const Factor& b_low, const Factor& b_high)
{
    for (int c = 0; c < w2; c += 2) {
        butterfly(e0 + c, e1 + c, a.re, a.im);
        butterfly(e2 + c, e3 + c, a.re, a.im);
        butterfly(e0 + c, e2 + c, b_low.re, b_low.im);
        butterfly(e1 + c, e3 + c, b_high.re, b_high.im);
    }
}

// One transform of length n along a set of vectors: element e of vector c is the complex value
// at data[2 * (e * step + c)], for c < width, so the inner loops run across the vectors.
void radix2_pass(double* data, int n, int step, int width, double sign)
{
    const long stride = 2L * step;
    const int w2 = 2 * width;
    auto element = [&](int i) { return data + i * stride; };
    // Bit-reversal reordering.
    for (int i = 0, j = 0; i < n; ++i) {
        if (j > i) {
            double* p = element(i);
            double* q = element(j);
            for (int c = 0; c < w2; ++c) {
                const double t = p[c];
                p[c] = q[c];
                q[c] = t;
            }
        }
        int bit = n >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    int h = 1;
    for (; 2 * h < n; h *= 4) {
        Twiddle a(h, sign), b_low(2 * h, sign), b_high(2 * h, sign);
        for (int m = 0; m < h; ++m)
            b_high.advance();
        for (int m = 0; m < h; ++m) {
            const Factor fa(a), fl(b_low), fh(b_high);
            for (int i = m; i < n; i += 4 * h)
                butterflies_twice(element(i), element(i + h), element(i + 2 * h),
                                  element(i + 3 * h), w2, fa, fl, fh);
            a.advance();
            b_low.advance();
            b_high.advance();
        }
    }
    if (h < n) {  // an odd number of stages leaves the last one
        Twiddle w(h, sign);
        for (int m = 0; m < h; ++m) {
            butterflies(element(m), element(m + h), w2, Factor(w));
            w.advance();
        }
    }
}

// The transforms along the rows. Blocks of rows are turned into the columns of a small buffer,
// so that the butterflies run across the rows of a block at once; without the buffer one row
// after the other.
void row_pass(double* data, int rows, int cols, double sign)
{
    const int block = rows < 8 ? rows : 8;
    double* buf = block > 1 ? static_cast<double*>(alloc_array(
                                  static_cast<std::size_t>(cols) * block * 2, sizeof(double)))
                            : nullptr;
    if (!buf) {
        for (int r = 0; r < rows; ++r)
            radix2_pass(data + 2L * r * cols, cols, 1, 1, sign);
        return;
    }
    for (int r0 = 0; r0 < rows; r0 += block) {
        double* rows_in = data + 2L * r0 * cols;
        for (int b = 0; b < block; ++b)
            for (int e = 0; e < cols; ++e) {
                buf[2 * (e * block + b)] = rows_in[2L * (b * cols + e)];
                buf[2 * (e * block + b) + 1] = rows_in[2L * (b * cols + e) + 1];
            }
        radix2_pass(buf, cols, block, block, sign);
        for (int b = 0; b < block; ++b)
            for (int e = 0; e < cols; ++e) {
                rows_in[2L * (b * cols + e)] = buf[2 * (e * block + b)];
                rows_in[2L * (b * cols + e) + 1] = buf[2 * (e * block + b) + 1];
            }
    }
    free_memory(buf);
}

}  // namespace

int fft(const double* src, double* dst, int rows, int cols, int inverse)
{
    if (!power_of_two(rows) || !power_of_two(cols))
        return 1;
    const long count = static_cast<long>(rows) * cols;
    if (src != dst)
        std::memmove(dst, src, static_cast<std::size_t>(count) * 2 * sizeof(double));
    const double sign = inverse ? -1.0 : 1.0;
    if (cols > 1)
        row_pass(dst, rows, cols, sign);
    if (rows > 1)
        radix2_pass(dst, rows, cols, cols, sign);
    if (inverse) {
        const double scale = 1.0 / static_cast<double>(count);
        for (long i = 0; i < 2 * count; ++i)
            dst[i] *= scale;
    }
    return 0;
}

}  // namespace vr
