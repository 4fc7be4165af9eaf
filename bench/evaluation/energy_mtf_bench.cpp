// Times of the transfer functions, the Zernike fit and the sampled encircled energy over a ray
// set that is already made, single-threaded: the f/5 paraboloid slightly out of focus (so that
// every ray carries a path difference), one wavelength.
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/evaluation/best_time.h"
#include "framework/command/preferences.h"
#include "framework/command/conditions.h"
#include "optics/evaluate/energy.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/evaluate/zernike_fit.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

using namespace vr;
using vr::bench::best_ms;

namespace {

std::vector<std::vector<double>> indices;
// The lens keeps a pointer to this object, so a change made here after the set-up, such as the
// divisions in make_set(), is seen through the lens as well.
RaySetConditions conditions;

void set_up_paraboloid()
{
    lens_services.max_surfaces = 8;
    lens_services.max_wavelengths = 6;
    allocate_lens();
    new_lens();
    layout_preferences();
    alloc_ray_set();
    indices.assign(9, std::vector<double>(6, 1.0));
    for (int s = 0; s <= 8; ++s) surface_table[s].index_table = indices[std::size_t(s)].data();
    surface_table[0].thickness = 1e20;
    // A mirror of radius 200 has its focus at 100, and a beam of radius 10 is 20 wide, hence f/5.
    // The thickness is negative because light runs backwards after the mirror; -99.975 puts the
    // image 0.025 short of the focus.
    surface_table[1].curvature = -1.0 / 200;
    surface_table[1].conic = -1;
    surface_table[1].thickness = -100 + 0.025;
    surface_table[1].medium_kind = kMediumMirror;
    lens.image_surface = 2;
    lens.entrance_beam_radius = 10;
    lens.field_angle = 0;
    lens.field_kind = 1;
    lens.wavelength_table[0] = {0.5, 1.0};
    lens.wavelength_count = 1;
    glass_resolve_needed = 0;
    glass_indices_stale = 0;
    lens_setup();
    set_spot_conditions_defaults(conditions);
    // Must follow the call that fills in the defaults, which would otherwise overwrite it.
    conditions.polychromatic = 0;
    lens.spot_conditions = &conditions;
    meridional_symmetry = 0;  // the whole pupil, not the mirrored half
    reference_ray.fby = reference_ray.fbx = reference_ray.fbz = 0;
    set_object_point(0, 0, 0);
}

// Makes the ray set that the timed functions then read, so its own cost stays out of their
// figures. Clearing the valid bit first forces a new set for the new divisions. A failure is
// printed and the run goes on.
void make_set(double divisions)
{
    conditions.aperture_divisions = divisions;
    flag_clear(kBitRaySetValid);
    if (prepare_ray_set() != 0) std::printf("the ray set failed\n");
}

// Prints the ray count of the current set, so a figure has to be reported before the next
// make_set(). The bar is shown for comparison and not tested.
void report(const char* what, double ms, double bar)
{
    std::printf("%-66s %8.3f ms (%d rays)   bar %g ms\n", what, ms, ray_set_count, bar);
}

}  // namespace

int main()
{
    set_up_paraboloid();
    std::vector<double> a(64), b(64);
    double cutoff = 0;

    make_set(64);
    const double fc = pupil_span_x[0];
    // One timing covers both calls, the first for x and the second for y. Steps of fc / 20 from 0
    // to fc give the 21 frequencies.
    report("direct-summation MTF, 21 frequencies, x and y, SDAD 64", best_ms(20, [&] {
               transfer_function_sum(TF_MODULUS_PHASE, 0, 0, fc, fc / 20, 0, 0, 0, a.data(), b.data(), &cutoff);
               transfer_function_sum(TF_MODULUS_PHASE, 1, 0, fc, fc / 20, 0, 0, 0, a.data(), b.data(), &cutoff);
           }), 10);
    // Focus shifts from -0.03 to 0.03 in steps of 0.01 make the 7 values.
    report("through-focus MTF, 7 focus values at one frequency, SDAD 64", best_ms(20, [&] {
               through_focus_mtf(false, false, true, 0, 0, 0.3 * fc, 0.03, 0.01, a.data());
           }), 20);
    std::vector<double> radii(40), fractions(40);
    report("sampled encircled energy, 64 x 64 samples, SDAD 64", best_ms(3, [&] {
               psf_encircled_energy(false, 1, 5 * wavelength_airy_radius[0], 64, 0, 0, 0, 0, radii.data(),
                                    fractions.data());
           }), 300);

    // A circle across 113 divisions holds about 113 * 113 * pi / 4 = 10029 grid points, against
    // some 3217 for 64.
    make_set(113);  // about 10^4 rays
    report("geometric MTF, 21 frequencies", best_ms(20, [&] {
               geometric_mtf(3, 0, 0, 200, 10, 0, a.data(), b.data());
           }), 10);
    double c[kMaxZernikeTerms + 2];
    // Made once outside the timed call, so the figure is that of the fit alone.
    const ZernikeReference ref = zernike_reference(13, 0, 0, 0, 0);
    report("Zernike fit, 36 terms", best_ms(20, [&] { zernike_fit_wavelength(0, 36, ref, c); }), 20);
    return 0;
}
