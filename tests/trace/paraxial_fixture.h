// Test lenses for the paraxial code, and an independent first-order calculation to check it.
//
// There is no lens setup in these tests: the fixture fills the surface records directly
// (curvatures, thicknesses, indices per wavelength, vertex positions) and derives the set-up
// values the paraxial trace starts from (entrance pupil, start heights, object height, image
// slopes) with its own textbook y-nu trace. The same reference trace then gives the focal
// length, pupils, Petzval radius and the classical Seidel and chromatic sums surface by surface
// (Welford's forms: S_I = -A^2 y d(u/n), A = n i, ...), written here from the formulas and not
// from the program's code.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_output.h"

namespace vr::test {

struct TestSurface {
    double c = 0.0;          // curvature
    double t = 0.0;          // thickness to the next surface
    double n[3] = {1, 1, 1}; // index of the medium behind at the three wavelengths
    bool mirror = false;
    double conic = 0.0;
    double a4 = 0.0;         // fourth-order aspheric coefficient (kind 0, coefficient 2)
};

struct TestLens {
    std::vector<TestSurface> s;  // s[0] the object surface, s.back() the image surface
    int stop = 1;
    double ebr = 10.0;
    double field_degrees = 5.0;
};

// Indices at the lens wavelengths 0.58756, 0.48613, 0.65627 um from nd and vd: the test only
// needs consistent indices, not catalog accuracy.
void indices_from_abbe(double nd, double vd, double out[3]);

// Lenses of the shared data folder, read with a tiny parser: Sequence files ("S r t glass",
// "STO", "SO", "SI", "EPD") and ZMX files (SURF, CURV, DISZ, GLAS name .. nd vd, STOP, CONI,
// ENPD). Glasses are made from nd and vd (ZMX) or from a small table (sequence files).
TestLens read_seq_lens(const std::string& path);
TestLens read_zmx_lens(const std::string& path, double ebr);

// The thin singlet: radii 50 and -50, thickness 5, index 1.5, EBR 10, field 5 degrees, image
// 49.1525423729 behind the lens (its paraxial focus).
TestLens singlet();

// Owns the surface table and wavelength table of one test lens and points the lens globals at
// them for the lifetime of the fixture.
class ParaxialLens {
public:
    explicit ParaxialLens(const TestLens& lens);
    ~ParaxialLens();
    ParaxialLens(const ParaxialLens&) = delete;
    ParaxialLens& operator=(const ParaxialLens&) = delete;

    // The test's stand-in for lens setup: vertex positions, entrance pupil, start heights,
    // object height from the field angle, image slopes, prepared aspheric coefficients.
    void setup();

    SurfaceRecord& surface(int s) { return table_[s]; }
    void add_asphere(int s, double a4, double a6 = 0.0, double a8 = 0.0);

private:
    std::vector<SurfaceRecord> table_;
    std::vector<std::array<double, 25>> index_;
    std::vector<WavelengthEntry> wavelengths_;
    std::vector<AsphereRecord*> asphere_;
};

// ---------------------------------------------------------------------------------------------
// Reference first-order optics read back from the surface table.

struct RefSurfaceData {
    double y, u_before, u_after, i;     // axial ray
    double yb, ub_before, ub_after, ib; // chief ray
    double n, n_after;                  // signed indices in front and behind
};

struct Reference {
    std::vector<RefSurfaceData> surface;  // index = surface number, 1 .. image - 1
    double entrance_pupil = 0, start_height = 0, start_chief = 0, object_height = 0;
    double final_u = 0, final_ub = 0, final_y = 0, final_yb = 0;  // at the image surface
    double efl = 0, bfl = 0, fno = 0, image_height = 0, exit_pupil_from_last = 0, petzval = 0;
    double lagrange = 0;
    // Welford's sums by surface (index = surface number) at the first wavelength.
    std::vector<double> SI, SII, SIII, SIV, SV, CI, CII;
    // The Seidel sums of the pupil imaging (the chief ray in the part of the axial ray):
    // pupil spherical, coma and astigmatism, spherical surfaces only.
    std::vector<double> PI, PII, PIII;
    double magnification = 0;  // n0 u0 / (n' u') between object and image
};

// The y-nu trace of the lens in the surface table (object at infinity, stop as given).
Reference reference_trace(int stop, double ebr, double field_tan, int wavelength);

// A listing sink that renders the text the listing would print: reals in the standard output
// format (mode 0, "%11.6f", "%12.4e" with two exponent digits, an exact 0 as "--" in an
// 11-character field), messages as "<n>" or "<n:v,w>", notices as "{notice n}".
struct StringOutput {
    std::string text;
    ParaxialOutput out;
    StringOutput();
};
std::string standard_real(double x);

}  // namespace vr::test
