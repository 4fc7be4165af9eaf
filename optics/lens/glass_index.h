// Refractive indices and internal transmittances of a glass record at the lens wavelengths,
// temperature and pressure: the dispersion formulas, the correction from catalog conditions
// (20 degrees C, 1 atm, relative to air) to the lens conditions, table and model glasses, and
// the catalog nd / vd figures.
#pragma once
#include "optics/lens/glass_catalog.h"

namespace vr {

// Index of a formula glass at one wavelength (micrometres) at catalog conditions. Kinds 1 and
// 2 give 1e20 and return 1 when the sum is out of range; kinds 4 and above leave *n alone.
int formula_index(const GlassCacheEntry& glass, double lambda, double* n);
// The same, but an out-of-range sum gives 1.0 (the conversion and private-glass figures).
double catalog_formula_index(const GlassCacheEntry& glass, double lambda);

// Air: the standard-air index, and the air index at 20 degrees C / 1 atm and at (T, P).
double standard_air_index(double lambda);
double air_index_20(double standard_air);
double air_index_at(double standard_air, double temperature, double pressure);
// Moves a catalog index at lambda to the lens temperature and pressure by the glass's thermal
// data (no change at exactly 20.0 and 1.0).
double correct_index(const GlassCacheEntry& glass, double lambda, double n, double temperature,
                     double pressure);

// Indices of the entry at the first count lens wavelengths into out; 0, or 1 when a sum is out
// of range at some wavelength (that index is 1e20, uncorrected).
int compute_glass_indices(const GlassCacheEntry& glass, int count, double* out);
// Table interpolation of cache entry `entry` (dispersion kind 5) into its indices: the entry
// number, ~entry when it failed (message -1392 shown), or -10.
int interpolate_table_glass(int entry);
// lambda0 of the table interpolation variable; sets *K.
double table_wavelength_scale(double* K);
// Brings a model glass (nd, V, 0) into table form at the first three lens wavelengths.
void convert_model_glass(GlassCacheEntry& glass);

void sellmeier_reference_indices(double b1, double b2, double b3, double c1, double c2, double c3,
                                 double out[3]);
void model_glass_coefficients(double c[6]);
// The entry's transmittances at every lens wavelength; 0 or -10.
int glass_transmission(GlassCacheEntry& glass);

int catalog_glass_nd_vd(int entry, int catalog, double* nd, double* vd);
int recompute_catalog_nd_vd();

extern double catalog_nd_vd_wavelengths[3];
extern double model_line_wavelengths[3];
extern double model_line_coefficients[6];
// The five reference glasses of the model-glass line, Sellmeier B1 B2 B3 C1 C2 C3.
extern const double kModelReferenceGlasses[5][6];

constexpr int kMsgTableInterpolationFailed = -1392;

}  // namespace vr
