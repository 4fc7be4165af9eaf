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
#include <type_traits>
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
    for (int i = 1; i < n; ++i)
        r[static_cast<std::size_t>(i)] = (r[static_cast<std::size_t>(i >> 1)] >> 1) | ((i & 1) << (bits - 1));
    return r;
}

// The twiddle factors and bit-reversed order of one length and direction. The last ones made
// for the rows and for the columns are kept, up to a length whose tables are small (a program
// transforms many arrays of one size one after another); longer ones are made in own.
struct Tables {
    int n = 0;
    double sign = 0.0;
    std::vector<double> w;
    std::vector<int> rev;
};

const Tables& tables_for(int n, double sign, int pass, Tables& own)
{
    constexpr int kKeptUpTo = 8192;
    thread_local Tables kept[2];
    Tables& t = n <= kKeptUpTo ? kept[pass] : own;
    if (t.n != n || t.sign != sign) {
        t.w = twiddle_table(n, sign);
        t.rev = bit_reversal(n);
        t.n = n;
        t.sign = sign;
    }
    return t;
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

// Four lanes as one value: the compiler makes it one AVX register, or two SSE2 registers in
// the baseline build, with the same operations either way. The operations are static members
// called directly (never through a pointer), so that they are inlined into each compiled form of
// the lane loops in every build, unoptimised ones included: an out-of-line call would pass the
// four-lane value by the baseline's convention to an AVX2 caller.
typedef double Lanes4 __attribute__((vector_size(32)));
typedef double Lanes2 __attribute__((vector_size(16)));
#define VORN_FFT_INLINE inline __attribute__((always_inline))

struct FourLanes {
    using V = Lanes4;
    static constexpr int width = 4;
    static VORN_FFT_INLINE V load(const double* p)
    {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static VORN_FFT_INLINE void store(double* p, const V& v) { __builtin_memcpy(p, &v, sizeof v); }
    static VORN_FFT_INLINE V splat(double x) { return V{x, x, x, x}; }
    // The complex values of four transforms, lane_step doubles apart in the array, into their
    // real and imaginary parts side by side; and back.
    static VORN_FFT_INLINE void gather(const double* p, long lane_step, V& re, V& im)
    {
        Lanes2 q0, q1, q2, q3;
        __builtin_memcpy(&q0, p, sizeof q0);
        __builtin_memcpy(&q1, p + lane_step, sizeof q1);
        __builtin_memcpy(&q2, p + 2 * lane_step, sizeof q2);
        __builtin_memcpy(&q3, p + 3 * lane_step, sizeof q3);
        const Lanes2 r01 = __builtin_shufflevector(q0, q1, 0, 2), i01 = __builtin_shufflevector(q0, q1, 1, 3);
        const Lanes2 r23 = __builtin_shufflevector(q2, q3, 0, 2), i23 = __builtin_shufflevector(q2, q3, 1, 3);
        re = __builtin_shufflevector(r01, r23, 0, 1, 2, 3);
        im = __builtin_shufflevector(i01, i23, 0, 1, 2, 3);
    }
    static VORN_FFT_INLINE void scatter(double* p, long lane_step, const V& re, const V& im)
    {
        const Lanes2 r01 = __builtin_shufflevector(re, re, 0, 1), r23 = __builtin_shufflevector(re, re, 2, 3);
        const Lanes2 i01 = __builtin_shufflevector(im, im, 0, 1), i23 = __builtin_shufflevector(im, im, 2, 3);
        const Lanes2 q0 = __builtin_shufflevector(r01, i01, 0, 2), q1 = __builtin_shufflevector(r01, i01, 1, 3);
        const Lanes2 q2 = __builtin_shufflevector(r23, i23, 0, 2), q3 = __builtin_shufflevector(r23, i23, 1, 3);
        __builtin_memcpy(p, &q0, sizeof q0);
        __builtin_memcpy(p + lane_step, &q1, sizeof q1);
        __builtin_memcpy(p + 2 * lane_step, &q2, sizeof q2);
        __builtin_memcpy(p + 3 * lane_step, &q3, sizeof q3);
    }
};
struct OneLane {
    using V = double;
    static constexpr int width = 1;
    static VORN_FFT_INLINE V load(const double* p) { return *p; }
    static VORN_FFT_INLINE void store(double* p, V v) { *p = v; }
    static VORN_FFT_INLINE V splat(double x) { return x; }
    static VORN_FFT_INLINE void gather(const double* p, long, V& re, V& im)
    {
        re = p[0];
        im = p[1];
    }
    static VORN_FFT_INLINE void scatter(double* p, long, V re, V im)
    {
        p[0] = re;
        p[1] = im;
    }
};

// The factors w, w^2 and w^3 of one butterfly, each in every lane.
template <class Ops>
struct Twiddles {
    typename Ops::V w1r, w1i, w2r, w2i, w3r, w3i;
    Twiddles(const double* w, int k)
        : w1r(Ops::splat(w[2 * k])), w1i(Ops::splat(w[2 * k + 1])), w2r(Ops::splat(w[4 * k])),
          w2i(Ops::splat(w[4 * k + 1])), w3r(Ops::splat(w[6 * k])), w3i(Ops::splat(w[6 * k + 1]))
    {
    }
};

// The four elements of one radix-4 butterfly, element k its real parts rk and imaginary parts
// ik. They are named values, not an array, so that they stay in registers.
template <class V>
struct Four {
    V r0, i0, r1, i1, r2, i2, r3, i3;
};

// One radix-4 butterfly on the four elements i, i + h, i + 2h, i + 3h of a stage, in place. In
// bit-reversed order they hold the sub-transforms of the residues 0, 2, 1, 3, so the second and
// third are exchanged on input. An inverse transform turns by -i where the forward one turns by
// +i, which only exchanges the second and fourth outputs. Unit: the factors are all 1.
template <bool Unit, class Ops>
VORN_FFT_INLINE void butterfly(Four<typename Ops::V>& x, const Twiddles<Ops>* w, bool inverse)
{
    using V = typename Ops::V;
    const V ar = x.r0, ai = x.i0;
    V br = x.r2, bi = x.i2, cr = x.r1, ci = x.i1, dr = x.r3, di = x.i3;
    if constexpr (!Unit) {
        const V xr = br, yr = cr, zr = dr;
        br = xr * w->w1r - bi * w->w1i;
        bi = xr * w->w1i + bi * w->w1r;
        cr = yr * w->w2r - ci * w->w2i;
        ci = yr * w->w2i + ci * w->w2r;
        dr = zr * w->w3r - di * w->w3i;
        di = zr * w->w3i + di * w->w3r;
    }
    const V s0r = ar + cr, s0i = ai + ci, s1r = ar - cr, s1i = ai - ci;
    const V s2r = br + dr, s2i = bi + di, tr = br - dr, ti = bi - di;
    x.r0 = s0r + s2r;
    x.i0 = s0i + s2i;
    x.r2 = s0r - s2r;
    x.i2 = s0i - s2i;
    const V ur = s1r - ti, ui = s1i + tr, vr = s1r + ti, vi = s1i - tr;
    x.r1 = inverse ? vr : ur;
    x.i1 = inverse ? vi : ui;
    x.r3 = inverse ? ur : vr;
    x.i3 = inverse ? ui : vi;
}

// The lanes b.. of four buffer elements span doubles apart, from e0; and back.
template <int lanes, class Ops>
VORN_FFT_INLINE Four<typename Ops::V> load_four(const double* e0, long span, int b)
{
    const double* p = e0 + b;
    return {Ops::load(p), Ops::load(p + lanes), Ops::load(p + span), Ops::load(p + span + lanes),
            Ops::load(p + 2 * span), Ops::load(p + 2 * span + lanes), Ops::load(p + 3 * span),
            Ops::load(p + 3 * span + lanes)};
}
template <int lanes, class Ops>
VORN_FFT_INLINE void store_four(double* e0, long span, int b, const Four<typename Ops::V>& x)
{
    double* p = e0 + b;
    Ops::store(p, x.r0);
    Ops::store(p + lanes, x.i0);
    Ops::store(p + span, x.r1);
    Ops::store(p + span + lanes, x.i1);
    Ops::store(p + 2 * span, x.r2);
    Ops::store(p + 2 * span + lanes, x.i2);
    Ops::store(p + 3 * span, x.r3);
    Ops::store(p + 3 * span + lanes, x.i3);
}

// Where the L transforms of a block lie in the array, in doubles: element e of transform b is
// the complex value at base + b * lane_step + e * element_step. For rows a lane step is a row
// and an element step one value; for columns the other way round.
struct Block {
    double* base;
    long lane_step, element_step;
    const double* ahead;  // the base of the block that comes next, or null
};

// While the first stage of a block reads its elements, the elements of the next block are
// asked for: they are read at bit-reversed positions, which the processor's own prefetching
// cannot foresee. first and count: the elements this step of the first stage reads.
VORN_FFT_INLINE void prefetch_next(const Block& blk, int lanes, int n, int first, int count,
                                   const int* rev)
{
    if (!blk.ahead) return;
    const char* ahead = reinterpret_cast<const char*>(blk.ahead);
    if (blk.element_step == 2) {  // a block of rows is one contiguous run, taken in equal parts
        const long bytes = 8L * lanes * blk.lane_step;
        const long part = bytes * count / n;
        for (long o = 0; o < part; o += 64)
            __builtin_prefetch(ahead + bytes * first / n + o, 0, 2);
    } else {  // a block of columns: one short run of each row
        for (int k = 0; k < count; ++k)
            for (long o = 0; o < 16L * lanes; o += 64)
                __builtin_prefetch(ahead + 8 * rev[first + k] * blk.element_step + o, 0, 2);
    }
}

// One group of lanes of a radix-4 stage on the buffer: the four elements at e0, e0 + span, ...
// are read, turned, and written back to the buffer or, in the last stage, to the array at
// the natural positions m, m + h, m + 2h, m + 3h (times scale).
template <bool Unit, bool ToArray, int lanes, class Ops>
VORN_FFT_INLINE void stage_group(double* e0, long span, int b, const Twiddles<Ops>* tw,
                                 bool inverse, const Block& blk, int m, int h,
                                 const typename Ops::V& scale)
{
    Four<typename Ops::V> x = load_four<lanes, Ops>(e0, span, b);
    butterfly<Unit, Ops>(x, tw, inverse);
    if constexpr (ToArray) {
        const long ls = blk.lane_step, hs = h * blk.element_step;
        double* p = blk.base + b * ls + m * blk.element_step;
        Ops::scatter(p, ls, x.r0 * scale, x.i0 * scale);
        Ops::scatter(p + hs, ls, x.r1 * scale, x.i1 * scale);
        Ops::scatter(p + 2 * hs, ls, x.r2 * scale, x.i2 * scale);
        Ops::scatter(p + 3 * hs, ls, x.r3 * scale, x.i3 * scale);
    } else {
        store_four<lanes, Ops>(e0, span, b, x);
    }
}

// The L transforms of length n of one block, through a buffer that holds them element by
// element, the real parts of an element's transforms and then their imaginary parts. The first
// stage reads its elements from the array in bit-reversed order and the last one writes its
// results to the array in natural order (times scale), so that the array is read and written
// once and the buffer holds only the stages between. L is a constant of each instance, so the
// lane loops are whole vector loops.
template <int lanes>
VORN_FFT_INLINE void transform_block(const Block& blk, int n, const int* rev, double* buf,
                                     const double* w, bool inverse, double scale)
{
    using Ops = std::conditional_t<lanes % 4 == 0, FourLanes, OneLane>;
    using V = typename Ops::V;
    constexpr int G = Ops::width;
    constexpr long es = 2L * lanes;  // doubles from one buffer element to the next
    const long ls = blk.lane_step, ps = blk.element_step;
    const V f = Ops::splat(scale);

    int h;  // the span of the next stage
    if (log2_of(n) % 2 == 1) {  // an odd number of radix-2 stages: one radix-2 stage first
        for (int i = 0; i < n; i += 2) {
            double* __restrict p = buf + i * es;
            double* __restrict q = p + es;
            prefetch_next(blk, lanes, n, i, 2, rev);
            const double* x = blk.base + rev[i] * ps;
            const double* y = blk.base + rev[i + 1] * ps;
            for (int b = 0; b < lanes; b += G) {
                V ar, ai, br, bi;
                Ops::gather(x + b * ls, ls, ar, ai);
                Ops::gather(y + b * ls, ls, br, bi);
                Ops::store(p + b, ar + br);
                Ops::store(p + lanes + b, ai + bi);
                Ops::store(q + b, ar - br);
                Ops::store(q + lanes + b, ai - bi);
            }
        }
        h = 2;
    } else {
        for (int i = 0; i < n; i += 4) {
            prefetch_next(blk, lanes, n, i, 4, rev);
            double* e0 = buf + i * es;
            for (int b = 0; b < lanes; b += G) {
                Four<V> x;
                const double* p = blk.base + b * ls;
                Ops::gather(p + rev[i] * ps, ls, x.r0, x.i0);
                Ops::gather(p + rev[i + 1] * ps, ls, x.r1, x.i1);
                Ops::gather(p + rev[i + 2] * ps, ls, x.r2, x.i2);
                Ops::gather(p + rev[i + 3] * ps, ls, x.r3, x.i3);
                butterfly<true, Ops>(x, nullptr, inverse);
                store_four<lanes, Ops>(e0, es, b, x);
            }
        }
        h = 4;
    }

    for (; 4 * h < n; h *= 4) {
        const int step = n / (4 * h);  // table index of w_{4h}
        const long span = h * es;
        for (int i = 0; i < n; i += 4 * h)
            for (int b = 0; b < lanes; b += G)
                stage_group<true, false, lanes, Ops>(buf + i * es, span, b, nullptr, inverse, blk, 0, h, f);
        for (int m = 1; m < h; ++m) {
            const Twiddles<Ops> tw(w, m * step);
            for (int i = m; i < n; i += 4 * h)
                for (int b = 0; b < lanes; b += G)
                    stage_group<false, false, lanes, Ops>(buf + i * es, span, b, &tw, inverse, blk, m, h, f);
        }
    }

    if (h < n) {  // the last stage, h = n/4, writing to the array
        const long span = h * es;
        for (int b = 0; b < lanes; b += G)
            stage_group<true, true, lanes, Ops>(buf, span, b, nullptr, inverse, blk, 0, h, f);
        for (int m = 1; m < h; ++m) {
            const Twiddles<Ops> tw(w, m);
            for (int b = 0; b < lanes; b += G)
                stage_group<false, true, lanes, Ops>(buf + m * es, span, b, &tw, inverse, blk, m, h, f);
        }
    } else {  // a length of 2 or 4: the one stage has been done
        for (int e = 0; e < n; ++e)
            for (int b = 0; b < lanes; b += G)
                Ops::scatter(blk.base + b * ls + e * ps, ls, Ops::load(buf + e * es + b) * f,
                             Ops::load(buf + e * es + lanes + b) * f);
    }
}

VORN_FFT_CLONES void transform_block(const Block& blk, int lanes, int n, const int* rev,
                                     double* buf, const double* w, bool inverse, double scale)
{
    switch (lanes) {
    case 16: transform_block<16>(blk, n, rev, buf, w, inverse, scale); break;
    case 8: transform_block<8>(blk, n, rev, buf, w, inverse, scale); break;
    case 4: transform_block<4>(blk, n, rev, buf, w, inverse, scale); break;
    case 2: transform_block<2>(blk, n, rev, buf, w, inverse, scale); break;
    default: transform_block<1>(blk, n, rev, buf, w, inverse, scale); break;
    }
}

// How many transforms one buffer holds: enough to fill the vector loops, few enough that the
// buffer of a long transform stays within the second-level cache. Columns of 1024 and 2048
// take sixteen: a block of columns reads one short run of every row, so fewer blocks mean
// fewer walks through every row's pages.
int lanes_for(int n, bool columns)
{
    if (n >= 4096)
        return 4;
    return columns && n >= 1024 ? 16 : 8;
}

// The transforms along the rows of a rows x cols array, a block of neighbouring rows at a time.
void row_pass(double* data, int rows, int cols, double sign, double final_scale, bool last)
{
    Tables own;
    const Tables& t = tables_for(cols, sign, 0, own);
    const std::vector<double>& w = t.w;
    const std::vector<int>& rev = t.rev;
    const int lanes = rows < lanes_for(cols, false) ? rows : lanes_for(cols, false);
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
    const double f = last ? final_scale : 1.0;
    for (int r0 = 0; r0 < rows; r0 += lanes) {
        double* block = data + 2L * r0 * cols;
        const double* next = r0 + lanes < rows ? block + 2L * lanes * cols : nullptr;
        transform_block({block, 2L * cols, 2, next}, lanes, cols, rev.data(), buf, w.data(),
                        sign < 0, f);
    }
    free_memory(buf);
}

// The transforms along the columns, a block of neighbouring columns at a time: each element of
// a block is one short contiguous run of a row.
void column_pass(double* data, int rows, int cols, double sign, double final_scale)
{
    Tables own;
    const Tables& t = tables_for(rows, sign, 1, own);
    const std::vector<double>& w = t.w;
    const std::vector<int>& rev = t.rev;
    const int lanes = cols < lanes_for(rows, true) ? cols : lanes_for(rows, true);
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
        double* block = data + 2L * c0;
        const double* next = c0 + lanes < cols ? block + 2L * lanes : nullptr;
        transform_block({block, 2, 2L * cols, next}, lanes, rows, rev.data(), buf, w.data(),
                        sign < 0, final_scale);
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
