// Energy distributions of the ray set: the geometric encircled and ensquared energy as a table of
// radii at equal energy steps, the geometric spread profile across a width, the diffraction
// intensity at an image point, and the encircled energy of the diffraction intensity sampled on
// a square grid.
#pragma once

namespace vr {

// Radii at `steps` equal energy fractions (print, or into out[1..steps]); when radii and
// energies are given they receive the sorted radii (full widths when ensquared) and the
// cumulative energies, ray_set_count + 2 values each. 0 or -10.
int energy_distribution(bool print, int steps, bool radial, double dz, double* out, double* radii,
                        double* energies);
// Heap sort of r[1..n] ascending, carrying ray_sort_index; with_energy: e[k] = energy of the
// first k sorted rays.
void sort_by_radius(int n, double* r, double* e, bool with_energy);
void energy_table(bool print, const double* r, const double* e, double* out, int steps, bool radial);

// The fraction of the sampled diffraction intensity inside circles of radii i * width / n,
// i = 0 .. n/2, about the centre of the mode (0, 1 at x0, y0; 2 the sampled centroid); w at or
// beyond the slot count means all wavelengths. radii and fractions receive n/2 + 1 values when
// not printing. 0 or -10.
int psf_encircled_energy(bool print, int mode, double width, int n, int w, double x0, double y0,
                         double dz, double* radii, double* fractions);

// The share of the ray-set energy in each of `bins` equal bins across `width`, centred on the
// centroid, of the rays' y (direction 0) or x (1) at focus shift dz: printed as bin centre and
// fraction, or into centres[0..bins-1] and fractions[0..bins-1]. 0 or -10.
int spread_profile(bool print, int direction, double width, int bins, double dz, double* centres,
                   double* fractions);
// Five times the RMS spot size in y (direction 0) or x at focus shift dz, as the spot-size
// report gives it.
double automatic_profile_width(int direction, double dz);

int geo_energy_dist_command();       // 191: rows 842 (radial), 843 (ensquared)
int point_intensity_command();       // 192: row 844
int psf_encircled_energy_command();  // the sampled encircled energy
int geo_spread_profile_command();    // 196: row 848

constexpr int kMaxProfileBins = 1000;

constexpr int kMaxEnergySteps = 10000;
constexpr int kMaxPsfSamples = 512;

}  // namespace vr
