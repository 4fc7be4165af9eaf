// Times 256 x 256 and 1024 x 1024 complex FFTs and the singular-value decomposition of a
// 200 x 60 matrix, each beside the same work done by FFTW and LAPACK.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/command/numeric_library.h"
#include "framework/command/runtime_basics.h"

extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
                        const int* lda, double* s, double* u, const int* ldu, double* vt,
                        const int* ldvt, double* work, const int* lwork, int* info);

namespace {

// The mean of some repeats, in microseconds per call; the setup is not timed.
template <class Setup, class Work>
double mean_time(int repeats, Setup setup, Work work)
{
    double total = 0;
    for (int r = 0; r < repeats; ++r) {
        setup();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::micro>(t1 - t0).count();
    }
    return total / repeats;
}

// The best of several rounds of repeats, in microseconds per call.
template <class Setup, class Work>
double best_time(int repeats, Setup setup, Work work)
{
    double best = 1e300;
    for (int round = 0; round < 7; ++round)
        best = std::min(best, mean_time(repeats, setup, work));
    return best;
}

double filler(unsigned long long& s)
{
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
}

// The best times of the two beside their ratio.
void report(const char* what, double ours, double theirs, double ratio, const char* who, double bar)
{
    std::printf("%-28s %10.1f us   %-8s %10.1f us   ratio %5.2f (bar %.1f)%s\n", what, ours, who,
                theirs, ratio, bar, ratio > bar ? "   OVER THE BAR" : "");
}

}  // namespace

int main()
{
    // FFT, n x n complex, forward, in place, beside FFTW's measured plan of the same transform.
    // The bar: within 1.5 times FFTW at both sizes.
    unsigned long long seed = 12345;
    for (const int n : {256, 1024}) {
        std::vector<double> input(2L * n * n), data(2L * n * n);
        for (double& v : input)
            v = filler(seed);
        fftw_complex* f = fftw_alloc_complex(static_cast<std::size_t>(n) * n);
        fftw_plan plan = fftw_plan_dft_2d(n, n, f, f, FFTW_BACKWARD, FFTW_MEASURE);
        // The two are timed in alternating rounds, so that a change in the machine's load
        // between them does not decide the ratio: the ratio is the median of the rounds'
        // ratios, each round's two times taken one right after the other.
        const int repeats = n <= 256 ? 10 : 2;
        const int rounds = n <= 256 ? 41 : 15;
        double ours_fft = 1e300, fftw_fft = 1e300;
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            const double ours = mean_time(
                repeats, [&] { data = input; },
                [&] { vr::fft(data.data(), data.data(), n, n, 0); });
            const double theirs = mean_time(
                repeats, [&] { std::copy(input.begin(), input.end(), &f[0][0]); },
                [&] { fftw_execute(plan); });
            ours_fft = std::min(ours_fft, ours);
            fftw_fft = std::min(fftw_fft, theirs);
            ratios.push_back(ours / theirs);
        }
        std::nth_element(ratios.begin(), ratios.begin() + rounds / 2, ratios.end());
        double diff = 0, largest = 0;
        for (long i = 0; i < 2L * n * n; ++i) {
            diff = std::max(diff, std::fabs(data[i] - (&f[0][0])[i]));
            largest = std::max(largest, std::fabs((&f[0][0])[i]));
        }
        char what[64];
        std::snprintf(what, sizeof what, "FFT %d x %d complex", n, n);
        report(what, ours_fft, fftw_fft, ratios[rounds / 2], "FFTW", 1.5);
        std::printf("  largest difference of the results %.3g (largest value %.3g)\n", diff,
                    largest);
        fftw_destroy_plan(plan);
        fftw_free(f);
    }

    // SVD of 200 x 60 with U (in place of A) and V.
    const int m = 200, c = 60;
    std::vector<double> a(m * c);
    for (double& v : a)
        v = filler(seed);
    double** grid = vr::alloc_matrix_of<double>(m, c);
    const double ours_svd = best_time(
        10,
        [&] {
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < c; ++j)
                    grid[i][j] = a[i * c + j];
        },
        [&] { vr::svd_decompose(grid, m, c, 0); });
    std::vector<double> w_ours(vr::linear_solver.singular_values, vr::linear_solver.singular_values + c);

    std::vector<double> col(m * c), s(c), vt(c * c), work(1);
    int lwork = -1, info = 0;
    const int lda = m, ldvt = c, one = 1;
    dgesvd_("O", "A", &m, &c, col.data(), &lda, s.data(), nullptr, &one, vt.data(), &ldvt,
            work.data(), &lwork, &info);
    lwork = static_cast<int>(work[0]);
    work.resize(lwork);
    const double lapack_svd = best_time(
        10,
        [&] {
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < c; ++j)
                    col[j * m + i] = a[i * c + j];  // column major
        },
        [&] {
            dgesvd_("O", "A", &m, &c, col.data(), &lda, s.data(), nullptr, &one, vt.data(), &ldvt,
                    work.data(), &lwork, &info);
        });
    std::sort(w_ours.begin(), w_ours.end());
    std::sort(s.begin(), s.end());
    double wdiff = 0;
    for (int i = 0; i < c; ++i)
        wdiff = std::max(wdiff, std::fabs(w_ours[i] - s[i]));
    report("SVD 200 x 60 (U and V)", ours_svd, lapack_svd, ours_svd / lapack_svd, "LAPACK", 3.0);
    std::printf("  largest difference of the singular values %.3g (info %d)\n", wdiff, info);
    vr::free_matrix_of(grid);
    vr::linear_solver_free();
    return 0;
}
