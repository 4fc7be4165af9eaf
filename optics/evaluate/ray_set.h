// The program-wide ray set: real rays from the current object point spread over the pupil, the
// conditions of the lens that steer how it is made, and the routine every analysis calls to
// make it valid. Spot diagrams, spot and wavefront statistics and every later analysis read it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/zeroed_vector.h"

namespace vr {

struct RayRecord;

struct RaySetRay {
    double image_x, image_y;  // image point less the reference ray's, image-space frame
    double slope_x, slope_y;  // K/M and L/M less the reference ray's
    double opd;               // against the reference ray, lens units
    double aberration_dir[3];
    double weight;            // amplitude; the energy is its square
    double pupil_point[3];    // on the reference sphere (afocal: plane) less its pole
    double intensity;
    std::int32_t grid_x, grid_y;  // in grid units of 1/16200 of the pupil radius
    std::int32_t wavelength;      // 0-based
};

// One record per lens (the lens owns it through lens.spot_conditions).
struct RaySetConditions {
    double aperture_divisions;       // SDAD
    double gaussian_x;               // SDGX
    double gaussian_y;               // SDGY
    double mtf_wavefront_limit;      // SDMS
    double through_focus_frequency;  // SDTF
    std::uint8_t polychromatic;      // SDPC
    std::uint8_t apodization;        // SDAS: 0 none, 1 lengths (Sps), 2 numerical apertures (Nap)
    std::uint8_t show_airy_disk;     // SDSA
};

// ---- Storage ---------------------------------------------------------------------------------
// The per-ray arrays are left as the zero pages the allocator gives until rays are stored:
// tens of thousands of rays are allocated at start, and a set that is never made costs no
// memory.
extern pf::ZeroedVector<RaySetRay> ray_set;
extern std::vector<std::int32_t> ray_sort_index;
extern pf::ZeroedVector<double> ray_path_to_last_surface, ray_last_step, ray_image_dz;
extern std::vector<double> degree_sine_table;  // sin of whole degrees 0..451
extern std::vector<std::int32_t> wavelength_ray_counts;
extern std::vector<std::vector<double>> wavelength_moment_sums;  // 14 per wavelength
extern std::vector<std::vector<double>> wavelength_covariance;   // 3 x 4 per wavelength, by rows
extern std::vector<double> wavelength_airy_radius;
extern std::vector<double> pupil_span_x, pupil_span_y, pupil_half_width_x, pupil_half_width_y;

extern int ray_set_count;
extern int ray_set_capacity;
extern double grid_unit;
extern double ray_set_divisions;
extern int ray_set_wavelength;
extern bool ray_set_polychromatic, ray_set_mirror, ray_set_apodized;
extern double gaussian_y_param, gaussian_x_param;
extern double ray_set_weight_total;
extern bool ray_set_gap;
extern double ray_set_totals[11];
extern double wavefront_pv, wavefront_rms;
extern bool summation_flag;
extern RaySetConditions* spot_conditions;  // the current lens's

// Indices into ray_set_totals.
enum : int {
    kMeanY = 0, kMeanYSlope, kMeanX, kMeanXSlope, kXX, kXXSlope, kXSlopeXSlope, kYY, kYYSlope,
    kYSlopeYSlope, kEnergy
};

// Program-state bits cleared with the validity bit.
constexpr int kBitRaySetAux1 = 45;
constexpr int kBitRaySetAux2 = 46;

// Limits of the sizes a user, a lens file or a recorded window can ask for.
constexpr double kMaxApertureDivisions = 4096;
constexpr int kMaxRaySetRays = 4000000;
constexpr int kRaySetGrowth = 10000;
// The most rays the set may hold (kMaxRaySetRays; tests lower it to reach it quickly).
extern int ray_set_ray_limit;

constexpr int kMsgRaySetFull = -2420;       // values: int (the limit)
constexpr int kMsgNoRayReachedImage = -2421;
constexpr int kMsgZeroGaussian = -2507;
constexpr int kMsgDivisionsLimit = -2509;   // values: real (the limit)
constexpr int kMsgNotBuiltMode = -3001;

// Start-up allocation (Max_spd_rays below 1 becomes 10000) and the resize to n rays: 0 or -10.
int alloc_ray_set();
int resize_ray_set(int n);
// Writes the defaults into *record, allocating it when it is null: 0 or -10.
int default_spot_conditions(void** record);
void set_spot_conditions_defaults(RaySetConditions& c);
// The current lens's conditions (a record of defaults while the lens has none).
RaySetConditions& current_spot_conditions();
// Lens variables 332-336 and 338-341 (address of the conditions field), null otherwise.
void* spot_condition_item_address(int number, int i, int j);

// Writes the conditions that differ from their defaults as lens-file lines.
void write_spot_conditions();

// Clears the validity bit and its two companions.
void invalidate_ray_set();

// The mirror flag of the set for the current object point and aiming mode.
bool ray_set_mirror_for_object_point();
// Gaussian parameters from sizes sy, sx of the given kind (2 numerical apertures, else
// lengths): 0, or -9998 with message -2507 in the buffer.
int derive_gaussian_parameters(double sy, double sx, int kind);
// Fills the ray set from the generation settings (the counts zeroed by the caller): 0, -2420,
// -2421 or -3164.
int generate_ray_set();
// A traced ray's point on the reference sphere (afocal: on the plane normal to the reference
// ray) less its pole, and its three direction terms, as the generator stores them.
void ray_set_pupil_point(const RayRecord& r, double pupil[3], double dirs[3]);
// Makes the ray set valid from the current conditions, silently: 0 or a failure.
int prepare_ray_set();
// The start of every analysis: prepare when the set is not valid.
int require_ray_set();

// Image-space index at wavelength w (the medium in front of the image surface).
double image_space_index(int w);
// Whether a divisions value may be used; when not, -9998 with the limit in the buffer.
int check_aperture_divisions(double ad);

}  // namespace vr
