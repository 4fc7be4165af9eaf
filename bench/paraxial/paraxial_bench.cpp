// Times one paraxial trace of a 40-surface lens with the chromatic, third-, fifth- and
// seventh-order sums (listing mode 7 without output), as optimization evaluates it for every
// derivative; and the system matrix of the same lens.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_trace.h"
#include "optics/trace/system_matrix.h"

using namespace vr;

// Fills the global lens and surface tables by hand from local vectors, without the lens allocator
// or lens_setup, then times 20000 paraxial traces followed by 20000 system matrices. Both loops
// read the same lens and add a result to check, which is printed at the end so that the work stays
// observable. The globals point into the vectors, which therefore must not be resized while the
// traces run.
int main()
{
    const int surfaces = 40;  // surfaces 1 .. 40, image 41
    std::vector<SurfaceRecord> table(surfaces + 3, SurfaceRecord{});
    // Three indices per surface in one flat array, surface s starting at 3 * s; the default of 1.0
    // stands for air.
    std::vector<double> index(3 * (surfaces + 3), 1.0);
    std::vector<WavelengthEntry> wavelengths = {{0.58756, 1}, {0.48613, 1}, {0.65627, 1}};
    std::vector<AsphereRecord> aspheres(surfaces + 3, AsphereRecord{});
    std::vector<double> coefficients(6 * (surfaces + 3), 0.0);
    surface_table = table.data();
    max_surfaces = surfaces + 2;
    max_wavelengths = 3;
    lens.wavelength_table = wavelengths.data();
    lens.wavelength_count = 3;
    lens.image_surface = surfaces + 1;
    // With the object 1e20 away, this height corresponds to a field angle of 0.2 radians.
    lens.object_height = -std::tan(0.2) * 1e20;
    lens.start_axial_height = 10;
    lens.start_chief_height = 0;
    lens.entrance_pupil_distance = 0;
    setup_axial_slope = -0.1;
    setup_chief_slope = 0.2;
    table[0].thickness = 1e20;
    table[0].vertex_z = -1e20;
    for (int s = 0; s <= surfaces + 1; ++s) table[s].index_table = &index[3 * s];
    double z = 0;
    for (int s = 1; s <= surfaces + 1; ++s) {
        SurfaceRecord& r = table[s];
        r.vertex_z = z;
        // The image surface needs only its vertex position; leaving here keeps its curvature at
        // zero and its index at 1.0.
        if (s > surfaces) break;
        const bool glass = s % 2 == 1;
        // Radii grow in size along the lens with alternating sign: 63 at surface 1, -66 at surface
        // 2.
        r.curvature = (glass ? 1.0 : -1.0) / (60.0 + 3 * s);
        r.thickness = glass ? 4.0 : 1.5;
        r.shape_code = kShapeSphere;
        if (glass) {
            index[3 * s] = 1.6;
            index[3 * s + 1] = 1.61;
            index[3 * s + 2] = 1.595;
        }
        if (s % 5 == 0) {  // every fifth surface a conic with fourth- to eighth-order terms
            AsphereRecord& a = aspheres[s];
            a.capacity = a.count = 6;
            a.kind = kAsphereStandard;
            // Both pointers share one block of six, so the terms written through work_coefficients
            // also appear in coefficients. Entries 0, 1 and 5 stay zero.
            a.coefficients = a.work_coefficients = &coefficients[6 * s];
            a.work_coefficients[2] = 1e-7;
            a.work_coefficients[3] = -1e-10;
            a.work_coefficients[4] = 1e-13;
            r.asphere = &a;
            r.conic = -0.5;
            // Replaces the sphere code set above for surfaces 5, 10 and so on up to 40.
            r.shape_code = kShapeAsphere;
        }
        z += r.thickness;
    }
    table[surfaces].thickness = 50;

    ParaxialWork& p = paraxial_work;
    p.trace_wavelength = 0;
    p.listing_on = false;
    p.listing_mode = kParaxialListSeventh;
    const int runs = 20000;
    double check = 0;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < runs; ++k) {
        paraxial_trace(false);
        check += p.sa7_sum;
    }
    auto end = std::chrono::steady_clock::now();
    const double trace_us = std::chrono::duration<double, std::micro>(end - start).count() / runs;

    double h1, h2, w1, w2;
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < runs; ++k) {
        paraxial_system_matrix(kSectionY, 0, 1, surfaces, &h1, &h2, &w1, &w2);
        check += w1;
    }
    end = std::chrono::steady_clock::now();
    const double matrix_us = std::chrono::duration<double, std::micro>(end - start).count() / runs;
    // Comes after both end times are taken, so freeing is not part of either figure.
    free_paraxial_arrays();

    std::printf("paraxial trace, %d surfaces, sums to seventh order: %.2f us per trace\n", surfaces, trace_us);
    std::printf("system matrix, %d surfaces: %.2f us\n", surfaces, matrix_us);
    std::printf("(check %g)\n", check);
    return 0;
}
