#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "framework/command/numeric_library.h"

namespace {

using cd = std::complex<double>;

std::vector<double> interleave(const std::vector<cd>& v)
{
    std::vector<double> out;
    for (const cd& c : v) {
        out.push_back(c.real());
        out.push_back(c.imag());
    }
    return out;
}

cd at(const std::vector<double>& d, int i)
{
    return {d[2 * i], d[2 * i + 1]};
}

// The defining double sum X[k, l] = sum x[j, m] exp(sign 2 pi i (jk/R + ml/C)).
std::vector<cd> direct_dft(const std::vector<cd>& x, int rows, int cols, double sign)
{
    std::vector<cd> out(x.size());
    for (int k = 0; k < rows; ++k)
        for (int l = 0; l < cols; ++l) {
            std::complex<long double> s = 0;
            for (int j = 0; j < rows; ++j)
                for (int m = 0; m < cols; ++m) {
                    const long double ph = sign * 2.0L * M_PIl *
                        (static_cast<long double>(j * k % rows) / rows +
                         static_cast<long double>(m * l % cols) / cols);
                    s += std::complex<long double>(x[j * cols + m].real(), x[j * cols + m].imag()) *
                         std::complex<long double>(std::cos(ph), std::sin(ph));
                }
            out[k * cols + l] = cd(static_cast<double>(s.real()), static_cast<double>(s.imag()));
        }
    return out;
}

std::vector<cd> random_signal(int n, unsigned seed)
{
    std::vector<cd> v(n);
    unsigned long long s = seed;
    auto next = [&] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
    };
    for (cd& c : v)
        c = cd(next(), next());
    return v;
}

}  // namespace

TEST(Fft, MatchesTheDirectSumWithPositiveExponentForward)
{
    for (auto [rows, cols] : {std::pair{1, 1}, {4, 1}, {1, 8}, {8, 16}, {16, 4}, {32, 1}}) {
        SCOPED_TRACE(testing::Message() << rows << "x" << cols);
        const std::vector<cd> x = random_signal(rows * cols, rows * 7 + cols);
        const std::vector<double> src = interleave(x);
        std::vector<double> dst(src.size());
        ASSERT_EQ(vr::fft(src.data(), dst.data(), rows, cols, 0), 0);
        const std::vector<cd> ref = direct_dft(x, rows, cols, +1.0);
        for (int i = 0; i < rows * cols; ++i)
            ASSERT_LT(std::abs(at(dst, i) - ref[i]), 1e-13 * rows * cols) << i;

        ASSERT_EQ(vr::fft(src.data(), dst.data(), rows, cols, 1), 0);
        const std::vector<cd> iref = direct_dft(x, rows, cols, -1.0);
        for (int i = 0; i < rows * cols; ++i)
            ASSERT_LT(std::abs(at(dst, i) * static_cast<double>(rows * cols) - iref[i]),
                      1e-13 * rows * cols) << i;
        EXPECT_EQ(src, interleave(x));  // the source is left alone
    }
}

TEST(Fft, DeltaAndSingleFrequency)
{
    // A delta at j0 transforms to exp(+2 pi i j0 k / N); the inverse of all ones is a delta.
    const int n = 16, j0 = 3;
    std::vector<double> d(2 * n, 0.0);
    d[2 * j0] = 1.0;
    ASSERT_EQ(vr::fft(d.data(), d.data(), n, 1, 0), 0);
    for (int k = 0; k < n; ++k) {  // the butterflies cost a few units of rounding
        const double ph = 2 * M_PI * j0 * k / n;
        EXPECT_NEAR(d[2 * k], std::cos(ph), 4e-15);
        EXPECT_NEAR(d[2 * k + 1], std::sin(ph), 4e-15);
    }
    std::vector<double> ones(8, 0.0);
    for (int k = 0; k < 4; ++k)
        ones[2 * k] = 1.0;
    ASSERT_EQ(vr::fft(ones.data(), ones.data(), 4, 1, 1), 0);
    EXPECT_EQ(ones, std::vector<double>({1, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(vr::fft(ones.data(), ones.data(), 4, 1, 0), 0);
    EXPECT_EQ(ones, std::vector<double>({1, 0, 1, 0, 1, 0, 1, 0}));

    // exp(-2 pi i (fr r / R + fc c / C)) puts all of its energy R C into bin (fr, fc).
    const int rows = 8, cols = 32, fr = 3, fc = 5;
    std::vector<double> s(2 * rows * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double ph = -2 * M_PI * (double(fr * r) / rows + double(fc * c) / cols);
            s[2 * (r * cols + c)] = std::cos(ph);
            s[2 * (r * cols + c) + 1] = std::sin(ph);
        }
    ASSERT_EQ(vr::fft(s.data(), s.data(), rows, cols, 0), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const cd v = at(s, r * cols + c);
            const double expect = r == fr && c == fc ? rows * cols : 0.0;
            EXPECT_NEAR(v.real(), expect, 1e-12);
            EXPECT_NEAR(v.imag(), 0.0, 1e-12);
        }
}

TEST(Fft, ShiftedGaussianMatchesTheContinuousTransform)
{
    // g(t) = exp(-(t - t0)^2 / (2 s^2)), sampled and wrapped onto N points. Poisson summation makes
    // its forward transform the sum over aliases l of
    //   G(w + 2 pi l), G(w) = s sqrt(2 pi) exp(-s^2 w^2 / 2) exp(+i w t0), w = 2 pi k / N,
    // so the phase shows the sign of the exponent. Separable in two dimensions.
    const int rows = 32, cols = 64;
    const double sr = 2.5, tr = 7.3, sc = 4.0, tc = 40.6;
    auto sampled = [](int j, int n, double s, double t0) {
        double v = 0;
        for (int p = -2; p <= 2; ++p)
            v += std::exp(-(j + p * n - t0) * (j + p * n - t0) / (2 * s * s));
        return v;
    };
    auto analytic = [](int k, int n, double s, double t0) {
        cd v = 0;
        for (int l = -2; l <= 2; ++l) {
            const double w = 2 * M_PI * k / n + 2 * M_PI * l;
            v += s * std::sqrt(2 * M_PI) * std::exp(-s * s * w * w / 2) * std::polar(1.0, w * t0);
        }
        return v;
    };
    std::vector<double> data(2 * rows * cols, 0.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            data[2 * (r * cols + c)] = sampled(r, rows, sr, tr) * sampled(c, cols, sc, tc);
    const std::vector<double> original = data;
    ASSERT_EQ(vr::fft(data.data(), data.data(), rows, cols, 0), 0);
    const double peak = sr * sc * 2 * M_PI;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const cd ref = analytic(r, rows, sr, tr) * analytic(c, cols, sc, tc);
            ASSERT_LT(std::abs(at(data, r * cols + c) - ref), 1e-12 * peak) << r << "," << c;
        }
    // The inverse gives the samples back.
    ASSERT_EQ(vr::fft(data.data(), data.data(), rows, cols, 1), 0);
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_NEAR(data[i], original[i], 1e-14);
}

TEST(Fft, RoundTripAndRefusedSizes)
{
    for (auto [rows, cols] : {std::pair{64, 64}, {2, 128}, {256, 1}}) {
        const std::vector<double> x = interleave(random_signal(rows * cols, rows + cols));
        std::vector<double> y(x.size());
        ASSERT_EQ(vr::fft(x.data(), y.data(), rows, cols, 0), 0);
        ASSERT_EQ(vr::fft(y.data(), y.data(), rows, cols, 1), 0);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i], 1e-14);
    }
    // Sizes that are not powers of two would run the reordering outside the array.
    std::vector<double> d(2 * 12, 1.0);
    for (auto [rows, cols] : {std::pair{3, 4}, {4, 3}, {0, 4}, {4, -2}, {12, 1}}) {
        EXPECT_EQ(vr::fft(d.data(), d.data(), rows, cols, 0), 1);
        EXPECT_EQ(d, std::vector<double>(24, 1.0));
    }
}

// The two-dimensional transform is the one-dimensional transform of every row, then of every
// column. Checked that way against direct sums on shapes that take each path of the fast
// transform: several transforms side by side, fewer than a full buffer, an odd power of two,
// and a single row.
TEST(Fft, LargerShapesMatchRowThenColumnDirectSums)
{
    auto direct_1d = [](std::vector<cd>& v, int n, double sign) {
        std::vector<cd> w(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const long double ph = sign * 2.0L * M_PIl * k / n;
            w[static_cast<std::size_t>(k)] = cd(static_cast<double>(std::cos(ph)),
                                                static_cast<double>(std::sin(ph)));
        }
        std::vector<cd> out(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            double sr = 0, si = 0;
            for (int j = 0, jk = 0; j < n; ++j, jk = (jk + k) & (n - 1)) {  // n is a power of 2
                const cd x = v[static_cast<std::size_t>(j)];
                const cd t = w[static_cast<std::size_t>(jk)];
                sr += x.real() * t.real() - x.imag() * t.imag();
                si += x.real() * t.imag() + x.imag() * t.real();
            }
            out[static_cast<std::size_t>(k)] = cd(sr, si);
        }
        v = out;
    };
    for (auto [rows, cols] : {std::pair{128, 256}, {2, 64}, {8, 2}, {1, 2048}, {1024, 16}}) {
        SCOPED_TRACE(testing::Message() << rows << "x" << cols);
        for (int inverse = 0; inverse <= 1; ++inverse) {
            const std::vector<cd> x = random_signal(rows * cols, rows + 3 * cols + inverse);
            std::vector<cd> ref = x;
            const double sign = inverse ? -1.0 : 1.0;
            for (int r = 0; r < rows; ++r) {
                std::vector<cd> row(ref.begin() + r * cols, ref.begin() + (r + 1) * cols);
                direct_1d(row, cols, sign);
                std::copy(row.begin(), row.end(), ref.begin() + r * cols);
            }
            for (int c = 0; c < cols; ++c) {
                std::vector<cd> col(static_cast<std::size_t>(rows));
                for (int r = 0; r < rows; ++r)
                    col[static_cast<std::size_t>(r)] = ref[static_cast<std::size_t>(r * cols + c)];
                direct_1d(col, rows, sign);
                for (int r = 0; r < rows; ++r)
                    ref[static_cast<std::size_t>(r * cols + c)] = col[static_cast<std::size_t>(r)];
            }
            std::vector<double> d = interleave(x);
            ASSERT_EQ(vr::fft(d.data(), d.data(), rows, cols, inverse), 0);
            const double n = static_cast<double>(rows) * cols;
            const double unscale = inverse ? n : 1.0;
            // Rounding grows with the square root of the length times its logarithm; values
            // here are of the order of the square root of the length.
            const double tolerance = 8e-16 * n;
            double worst = 0;
            for (int i = 0; i < rows * cols; ++i)
                worst = std::max(worst, std::abs(at(d, i) * unscale - ref[std::size_t(i)]));
            EXPECT_LT(worst, tolerance) << (inverse ? "inverse" : "forward");
        }
    }
}

// Columns of 4096 and more go through smaller buffers. A sum of three tones puts each tone's
// amplitude times the length into its own bin and nothing anywhere else.
TEST(Fft, ThreeTonesInLongColumnsLandInTheirBins)
{
    const int rows = 4096, cols = 8;
    struct Tone {
        int fr, fc;
        cd amplitude;
    };
    const Tone tones[] = {{1, 0, {1.0, 0.5}}, {1234, 3, {-0.25, 2.0}}, {4095, 7, {0.75, -1.5}}};
    for (int inverse = 0; inverse <= 1; ++inverse) {
        SCOPED_TRACE(inverse ? "inverse" : "forward");
        const double sign = inverse ? 1.0 : -1.0;  // the tone the transform's exponent undoes
        std::vector<double> d(2L * rows * cols, 0.0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                for (const Tone& t : tones) {
                    const long double ph = sign * 2.0L * M_PIl *
                        (static_cast<long double>(1L * t.fr * r % rows) / rows +
                         static_cast<long double>(t.fc * c % cols) / cols);
                    const cd e(static_cast<double>(std::cos(ph)), static_cast<double>(std::sin(ph)));
                    const cd v = t.amplitude * e;
                    d[2L * (r * cols + c)] += v.real();
                    d[2L * (r * cols + c) + 1] += v.imag();
                }
        ASSERT_EQ(vr::fft(d.data(), d.data(), rows, cols, inverse), 0);
        const double n = static_cast<double>(rows) * cols;
        double worst = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                cd expect = 0;
                for (const Tone& t : tones)
                    if (t.fr == r && t.fc == c)
                        expect = t.amplitude * (inverse ? 1.0 : n);
                worst = std::max(worst, std::abs(at(d, r * cols + c) - expect));
            }
        EXPECT_LT(worst, inverse ? 1e-13 : 1e-9);
    }
}
