// Times of the FFT diffraction PSF of a Cooke triplet on axis (one and three wavelengths, N 256
// with 128 pupil samples and N 1024 with 512), of the fiber coupling's field and overlap at
// n 256, and of the program's FFT beside FFTW on a 256 x 256 complex transform (FFTW is linked by
// this program only). Single-threaded; each figure beside its bar.
#include <fftw3.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/evaluation/best_time.h"
#include "framework/command/numeric_library.h"
#include "bench/evaluation/cooke_triplet.h"
#include "framework/command/preferences.h"
#include "framework/command/conditions.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/fiber_coupling.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

using namespace vr;
using vr::bench::best_ms;
using vr::bench::conditions;

namespace {

// The triplet of bench_spot_diagram, its reference ray at wavelength 1.
void set_up_triplet()
{
    vr::bench::set_up_triplet();
    reference_ray.wavelength = 1;
    set_object_point(0, 0, 0);
}

}  // namespace

int main()
{
    set_up_triplet();
    std::vector<double> grid;
    double spacing, unit;
    struct Case {
        const char* what;
        bool poly;
        int n, samples, repeats;
        double bar_ms;
    } cases[] = {{"one wavelength, N 256, samples 128", false, 256, 128, 10, 30},
                 {"three wavelengths, N 256, samples 128", true, 256, 128, 10, 80},
                 {"one wavelength, N 1024, samples 512", false, 1024, 512, 3, 300}};
    for (const Case& c : cases) {
        int result = 0;
        const double ms = best_ms(c.repeats, [&] {
            result = diffraction_psf(grid, spacing, unit, c.poly, reference_ray.wavelength, c.n, c.samples);
        });
        std::printf("FFT PSF, Cooke triplet, %-38s %8.2f ms   bar %g ms%s\n", c.what, ms, c.bar_ms,
                    result ? "   (the PSF failed)" : "");
    }

    const int n = 256;
    std::vector<double> field(2 * std::size_t(n) * n), mode(field.size());
    const double fiber_ms = best_ms(10, [&] {
        double sum;
        fiber_image_field(field, spacing, reference_ray.wavelength, n, 128, sum);
        gaussian_fiber_mode(mode, spacing, 0.005, {0, 0, 0, 0}, reference_ray.wavelength, n);
        fiber_overlap(field, mode, n);
    });
    std::printf("fiber coupling, Cooke triplet, n 256, samples 128            %8.2f ms   bar 50 ms\n", fiber_ms);

    std::vector<double> input(2 * std::size_t(n) * n), data(input.size());
    unsigned long long s = 12345;
    for (double& v : input) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        v = double(s >> 11) / 4503599627370496.0 - 1.0;
    }
    fftw_complex* f = fftw_alloc_complex(std::size_t(n) * n);
    fftw_plan plan = fftw_plan_dft_2d(n, n, f, f, FFTW_BACKWARD, FFTW_MEASURE);
    double ours = 1e300, theirs = 1e300;
    for (int r = 0; r < 20; ++r) {
        data = input;
        ours = std::min(ours, best_ms(1, [&] { fft(data.data(), data.data(), n, n, 0); }));
        std::copy(input.begin(), input.end(), &f[0][0]);
        theirs = std::min(theirs, best_ms(1, [&] { fftw_execute(plan); }));
    }
    std::printf("FFT 256 x 256 complex: ours %.3f ms, FFTW %.3f ms, ratio %.2f   bar 3\n", ours, theirs, ours / theirs);
    fftw_destroy_plan(plan);
    fftw_free(f);
    return 0;
}
