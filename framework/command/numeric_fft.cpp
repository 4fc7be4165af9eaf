// The two-dimensional complex FFT: radix-4 passes (one radix-2 stage first when the length is
// an odd power of two) along the rows, then along the columns.
//
// Both passes gather a few transforms at a time into a small buffer, element by element with
// the transforms side by side (the real parts of an element's transforms, then their imaginary
// parts), so the butterflies run across the transforms in plain vector loops and the buffer stays
// in the cache; the gather puts the elements in bit-reversed order, so no separate reordering
// pass is needed. For the columns the gather reads a short contiguous run of each row, which
// keeps the column pass from striding through the whole array once per stage. The twiddle
// factors come from a table of exact cosines and sines, one per length.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/command/numeric_library.h"
#include "framework/command/runtime_basics.h"

#if defined(__GNUC__) && !defined(__clang__)
// The four-lane values below never cross a call boundary that other code sees (everything that
// takes or returns one is inlined), so the note that their calling convention differs with and
// without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace vr {

namespace {

bool power_of_two(int n)
{
    return n >= 1 && (n & (n - 1)) == 0;
}

int log2_of(int n)
{
    int k = 0;
    while ((1 << k) < n)
        ++k;
    return k;
}

// w[k] = exp(sign i 2 pi k / n) for k < 3n/4 (a radix-4 stage needs w, w^2 and w^3), as
// (re, im) pairs. The angles are reduced to the first octant before the cosine and sine are
// taken, so values that should be equal by symmetry are equal to the bit.
std::vector<double> twiddle_table(int n, double sign)
{
    const int count = n < 4 ? 1 : 3 * n / 4;
    std::vector<double> w(2 * static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        // 8k/n in octants; r is the remainder within the octant.
        const long eight_k = 8L * k;
        const int octant = static_cast<int>(eight_k / n);
        const long rem = eight_k % n;
        double c, s;
        auto cs = [&](long num, double& cc, double& ss) {  // angle num * (pi/4) / n
            const double a = (M_PI / 4.0) * static_cast<double>(num) / static_cast<double>(n);
            cc = std::cos(a);
            ss = std::sin(a);
        };
        double c0, s0;
        switch (octant & 7) {
        case 0: cs(rem, c0, s0); c = c0; s = s0; break;
        case 1: cs(n - rem, c0, s0); c = s0; s = c0; break;
        case 2: cs(rem, c0, s0); c = -s0; s = c0; break;
        case 3: cs(n - rem, c0, s0); c = -c0; s = s0; break;
        case 4: cs(rem, c0, s0); c = -c0; s = -s0; break;
        case 5: cs(n - rem, c0, s0); c = -s0; s = -c0; break;
        case 6: cs(rem, c0, s0); c = s0; s = -c0; break;
        default: cs(n - rem, c0, s0); c = c0; s = -s0; break;
        }
        w[2 * k] = c;
        w[2 * k + 1] = sign * s;
    }
    return w;
}

std::vector<int> bit_reversal(int n)
{
    const int bits = log2_of(n);
    std::vector<int> r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int j = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                j |= 1 << (bits - 1 - b);
        r[static_cast<std::size_t>(i)] = j;
    }
    return r;
}

#if defined(__SSE2__)
using Cx = __m128d;
inline Cx load(const double* p) { return _mm_loadu_pd(p); }
inline void store(double* p, Cx v) { _mm_storeu_pd(p, v); }
inline Cx add(Cx a, Cx b) { return _mm_add_pd(a, b); }
inline Cx sub(Cx a, Cx b) { return _mm_sub_pd(a, b); }
struct Factor {
    __m128d re, im;
    Factor() = default;
    Factor(double wr, double wi) : re(_mm_set1_pd(wr)), im(_mm_set_pd(wi, -wi)) {}
};
inline Cx mul(Cx z, const Factor& w)
{
    return _mm_add_pd(_mm_mul_pd(z, w.re), _mm_mul_pd(_mm_shuffle_pd(z, z, 1), w.im));
}
// j z with j = sign i: (-sign zi, sign zr).
struct Quarter {
    __m128d s;
    explicit Quarter(double sign) : s(_mm_set_pd(sign, -sign)) {}
};
inline Cx rotate(Cx z, const Quarter& q)
{
    return _mm_mul_pd(_mm_shuffle_pd(z, z, 1), q.s);
}
#else
struct Cx {
    double r, i;
};
inline Cx load(const double* p) { return {p[0], p[1]}; }
inline void store(double* p, Cx v) { p[0] = v.r; p[1] = v.i; }
inline Cx add(Cx a, Cx b) { return {a.r + b.r, a.i + b.i}; }
inline Cx sub(Cx a, Cx b) { return {a.r - b.r, a.i - b.i}; }
struct Factor {
    double re, im;
    Factor() = default;
    Factor(double wr, double wi) : re(wr), im(wi) {}
};
inline Cx mul(Cx z, const Factor& w) { return {z.r * w.re - z.i * w.im, z.i * w.re + z.r * w.im}; }
struct Quarter {
    double s;
    explicit Quarter(double sign) : s(sign) {}
};
inline Cx rotate(Cx z, const Quarter& q) { return {-q.s * z.i, q.s * z.r}; }
#endif

// The stages of one set of transforms of length n, their elements already in bit-reversed
// order: element e of transform b is the complex value at data[2 * (e * stride + b)], b < width.
void transform_stages(double* data, int n, long stride, int width, const std::vector<double>& w,
                      double sign)
{
    const long es = 2 * stride;  // doubles from one element to the next
    const int w2 = 2 * width;
    int h = 1;
    if (log2_of(n) % 2 == 1) {  // an odd number of radix-2 stages: one radix-2 stage first
        for (int i = 0; i < n; i += 2) {
            double* p = data + i * es;
            double* q = p + es;
            for (int c = 0; c < w2; c += 2) {
                const Cx a = load(p + c), b = load(q + c);
                store(p + c, add(a, b));
                store(q + c, sub(a, b));
            }
        }
        h = 2;
    }
    const Quarter j(sign);
    for (; h < n; h *= 4) {
        const int step = n / (4 * h);  // table index of w_{4h}
        for (int m = 0; m < h; ++m) {
            const int k = m * step;
            const Factor w1(w[2 * k], w[2 * k + 1]);
            const Factor w2f(w[4 * k], w[4 * k + 1]);
            const Factor w3(w[6 * k], w[6 * k + 1]);
            for (int i = m; i < n; i += 4 * h) {
                double* e0 = data + i * es;
                double* e1 = e0 + h * es;
                double* e2 = e1 + h * es;
                double* e3 = e2 + h * es;
                for (int c = 0; c < w2; c += 2) {
                    const Cx a = load(e0 + c);
                    const Cx b = mul(load(e2 + c), w1);
                    const Cx cc = mul(load(e1 + c), w2f);
                    const Cx d = mul(load(e3 + c), w3);
                    const Cx s0 = add(a, cc), s1 = sub(a, cc), s2 = add(b, d),
                             s3 = rotate(sub(b, d), j);
                    store(e0 + c, add(s0, s2));
                    store(e2 + c, sub(s0, s2));
                    store(e1 + c, add(s1, s3));
                    store(e3 + c, sub(s1, s3));
                }
            }
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// The lane loops are compiled twice, for AVX2 and for the baseline, and the one the processor
// can run is chosen at load time. Both do the same multiplications and additions in the same
// order (no fused multiply-add), so they give the same bits.
#define VORN_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VORN_FFT_CLONES
#endif

// One radix-4 butterfly across the L transforms of a buffer: four elements, each its L real
// parts followed by its L imaginary parts. The blocks hold the sub-transforms of the residues
// 0, 2, 1, 3 (bit-reversed order), so the second and third are exchanged on input. An inverse
// transform turns by -i where the forward one turns by +i, which only exchanges the second and
// fourth outputs.
struct Twiddles {
    double w1r, w1i, w2r, w2i, w3r, w3i;
};
// Four lanes as one value: the compiler makes it one AVX register, or two SSE2 registers in
// the baseline build, with the same operations either way. The operations are static members
// called directly (never through a pointer), so that they are inlined into each compiled form of
// the lane loops in every build, unoptimised ones included: an out-of-line call would pass the
// four-lane value by the baseline's convention to an AVX2 caller.
typedef double Lanes4 __attribute__((vector_size(32)));
struct FourLanes {
    using V = Lanes4;
    static constexpr int width = 4;
    static inline __attribute__((always_inline)) V load(const double* p)
    {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static inline __attribute__((always_inline)) void store(double* p, V v)
    {
        __builtin_memcpy(p, &v, sizeof v);
    }
    static inline __attribute__((always_inline)) V splat(double x) { return V{x, x, x, x}; }
};
struct OneLane {
    using V = double;
    static constexpr int width = 1;
    static inline __attribute__((always_inline)) V load(const double* p) { return *p; }
    static inline __attribute__((always_inline)) void store(double* p, V v) { *p = v; }
    static inline __attribute__((always_inline)) V splat(double x) { return x; }
};

template <bool Unit, int lanes, class Ops>
inline __attribute__((always_inline)) void radix4_group(double* e0, double* e1, double* e2,
                                                        double* e3, const Twiddles& w,
                                                        bool inverse)
{
    using V = typename Ops::V;
    const V w1r = Ops::splat(w.w1r), w1i = Ops::splat(w.w1i), w2r = Ops::splat(w.w2r),
            w2i = Ops::splat(w.w2i), w3r = Ops::splat(w.w3r), w3i = Ops::splat(w.w3i);
    for (int b = 0; b < lanes; b += Ops::width) {
        const V ar = Ops::load(e0 + b), ai = Ops::load(e0 + lanes + b);
        V br = Ops::load(e2 + b), bi = Ops::load(e2 + lanes + b);
        V cr = Ops::load(e1 + b), ci = Ops::load(e1 + lanes + b);
        V dr = Ops::load(e3 + b), di = Ops::load(e3 + lanes + b);
        if (!Unit) {
            const V xr = br, yr = cr, zr = dr;
            br = xr * w1r - bi * w1i;
            bi = xr * w1i + bi * w1r;
            cr = yr * w2r - ci * w2i;
            ci = yr * w2i + ci * w2r;
            dr = zr * w3r - di * w3i;
            di = zr * w3i + di * w3r;
        }
        const V s0r = ar + cr, s0i = ai + ci, s1r = ar - cr, s1i = ai - ci;
        const V s2r = br + dr, s2i = bi + di, tr = br - dr, ti = bi - di;
        Ops::store(e0 + b, s0r + s2r);
        Ops::store(e0 + lanes + b, s0i + s2i);
        Ops::store(e2 + b, s0r - s2r);
        Ops::store(e2 + lanes + b, s0i - s2i);
        double* up = inverse ? e3 : e1;
        double* vp = inverse ? e1 : e3;
        Ops::store(up + b, s1r - ti);
        Ops::store(up + lanes + b, s1i + tr);
        Ops::store(vp + b, s1r + ti);
        Ops::store(vp + lanes + b, s1i - tr);
    }
}

template <bool Unit, int lanes>
inline __attribute__((always_inline)) void radix4_lanes(double* e0, double* e1, double* e2,
                                                        double* e3, const Twiddles& w,
                                                        bool inverse)
{
    if constexpr (lanes % 4 == 0)
        radix4_group<Unit, lanes, FourLanes>(e0, e1, e2, e3, w, inverse);
    else
        radix4_group<Unit, lanes, OneLane>(e0, e1, e2, e3, w, inverse);
}

// The stages of the L transforms of length n in a buffer, their elements in bit-reversed order.
// L is a constant of each instance, so the lane loops are whole vector loops.
template <int lanes>
inline __attribute__((always_inline)) void buffer_stages(double* data, int n, const double* w,
                                                         bool inverse)
{
    constexpr long es = 2L * lanes;
    int h = 1;
    if (log2_of(n) % 2 == 1) {
        for (int i = 0; i < n; i += 2) {
            double* __restrict p = data + i * es;
            double* __restrict q = p + es;
            for (long k = 0; k < es; ++k) {
                const double a = p[k], b = q[k];
                p[k] = a + b;
                q[k] = a - b;
            }
        }
        h = 2;
    }
    for (; h < n; h *= 4) {
        const int step = n / (4 * h);
        for (int m = 0; m < h; ++m) {
            const int k = m * step;
            const Twiddles tw{w[2 * k], w[2 * k + 1], w[4 * k], w[4 * k + 1], w[6 * k], w[6 * k + 1]};
            for (int i = m; i < n; i += 4 * h) {
                double* e0 = data + i * es;
                double* e1 = e0 + h * es;
                double* e2 = e1 + h * es;
                double* e3 = e2 + h * es;
                if (m == 0)
                    radix4_lanes<true, lanes>(e0, e1, e2, e3, tw, inverse);
                else
                    radix4_lanes<false, lanes>(e0, e1, e2, e3, tw, inverse);
            }
        }
    }
}

VORN_FFT_CLONES void buffer_stages(double* data, int n, int lanes, const double* w, bool inverse)
{
    switch (lanes) {
    case 8: buffer_stages<8>(data, n, w, inverse); break;
    case 4: buffer_stages<4>(data, n, w, inverse); break;
    case 2: buffer_stages<2>(data, n, w, inverse); break;
    default: buffer_stages<1>(data, n, w, inverse); break;
    }
}

// How many transforms one buffer holds: enough to fill the vector loops, few enough that the
// buffer of a long transform stays within the second-level cache.
int lanes_for(int n)
{
    return n >= 4096 ? 4 : 8;
}

// The transforms along the rows of a rows x cols array.
void row_pass(double* data, int rows, int cols, double sign, double final_scale, bool last)
{
    const std::vector<double> w = twiddle_table(cols, sign);
    const std::vector<int> rev = bit_reversal(cols);
    const int lanes = rows < lanes_for(cols) ? rows : lanes_for(cols);
    double* buf = static_cast<double*>(
        alloc_array(static_cast<std::size_t>(cols) * lanes * 2, sizeof(double)));
    if (!buf) {  // no room for the buffer: each row reordered and transformed where it lies
        for (int r = 0; r < rows; ++r) {
            double* row = data + 2L * r * cols;
            for (int e = 0; e < cols; ++e)
                if (rev[e] > e)
                    for (int c = 0; c < 2; ++c)
                        std::swap(row[2 * e + c], row[2 * rev[e] + c]);
            transform_stages(row, cols, 1, 1, w, sign);
            if (last && final_scale != 1.0)
                for (int i = 0; i < 2 * cols; ++i)
                    row[i] *= final_scale;
        }
        return;
    }
    // The rows of a block are read side by side and each written once, in order.
    const double* in[8];
    for (int r0 = 0; r0 < rows; r0 += lanes) {
        double* block = data + 2L * r0 * cols;
        for (int b = 0; b < lanes; ++b)
            in[b] = block + 2L * b * cols;
        for (int e = 0; e < cols; ++e) {
            const int at = 2 * rev[e];
            double* to = buf + 2L * e * lanes;
            for (int b = 0; b < lanes; ++b) {
                to[b] = in[b][at];
                to[lanes + b] = in[b][at + 1];
            }
        }
        buffer_stages(buf, cols, lanes, w.data(), sign < 0);
        const double f = last ? final_scale : 1.0;
        for (int e = 0; e < cols; ++e) {
            const double* from = buf + 2L * e * lanes;
            for (int b = 0; b < lanes; ++b) {
                double* row = block + 2L * b * cols;
                row[2 * e] = from[b] * f;
                row[2 * e + 1] = from[lanes + b] * f;
            }
        }
    }
    free_memory(buf);
}

// The transforms along the columns. A block of neighbouring columns is gathered, one short
// contiguous run from each row in bit-reversed row order.
void column_pass(double* data, int rows, int cols, double sign, double final_scale)
{
    const std::vector<double> w = twiddle_table(rows, sign);
    const std::vector<int> rev = bit_reversal(rows);
    const int lanes = cols < lanes_for(rows) ? cols : lanes_for(rows);
    double* buf = static_cast<double*>(
        alloc_array(static_cast<std::size_t>(rows) * lanes * 2, sizeof(double)));
    if (!buf) {  // no room: the rows are reordered in place and all columns transformed at once
        for (int e = 0; e < rows; ++e)
            if (rev[e] > e)
                for (long c = 0; c < 2L * cols; ++c)
                    std::swap(data[2L * e * cols + c], data[2L * rev[e] * cols + c]);
        transform_stages(data, rows, cols, cols, w, sign);
        if (final_scale != 1.0)
            for (long i = 0; i < 2L * rows * cols; ++i)
                data[i] *= final_scale;
        return;
    }
    for (int c0 = 0; c0 < cols; c0 += lanes) {
        const int width = cols - c0 < lanes ? cols - c0 : lanes;
        for (int e = 0; e < rows; ++e) {
            const double* src = data + 2L * (static_cast<long>(rev[e]) * cols + c0);
            double* dst = buf + 2L * e * width;
            for (int b = 0; b < width; ++b) {
                dst[b] = src[2 * b];
                dst[width + b] = src[2 * b + 1];
            }
        }
        buffer_stages(buf, rows, width, w.data(), sign < 0);
        for (int e = 0; e < rows; ++e) {
            double* dst = data + 2L * (static_cast<long>(e) * cols + c0);
            const double* src = buf + 2L * e * width;
            for (int b = 0; b < width; ++b) {
                dst[2 * b] = src[b] * final_scale;
                dst[2 * b + 1] = src[width + b] * final_scale;
            }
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
    // The 1/(rows cols) of the inverse is applied as the last pass writes its results.
    const double final_scale = inverse ? 1.0 / static_cast<double>(count) : 1.0;
    if (cols > 1)
        row_pass(dst, rows, cols, sign, final_scale, rows == 1);
    if (rows > 1)
        column_pass(dst, rows, cols, sign, final_scale);
    return 0;
}

}  // namespace vr
