// One real ray being traced, the trace modes, the ray failure numbers and the globals the real
// trace shares between its steps. A RayRecord lives on the stack of the routine that traces it
// (the reference ray is the one global instance); nothing in it is allocated.
#pragma once
#include <cstdint>

#include "optics/lens/lens_data.h"
#include "optics/trace/surface_sag.h"

namespace vr {

// Trace modes: they decide aperture checks, printing of failures and what the trace computes
// at the image.
enum : std::uint8_t {
    kModePartials = 0,     // partial derivatives at the image
    kModeListed = 1,       // a listed ray: failures are printed
    kModeImage = 2,        // image quantities against the reference ray
    kModePoints = 3,       // point recording: res_x..res_z hold the object point
    kModeImageSphere = 4,  // image quantities and the distance to the reference sphere; silent
    kModeOptimization = 5, // optimization ray
    kModeReference = 6,    // the reference ray: partials and field differentials
    kModeAimed = 7,        // rays aimed at the reference surface
    kModeScratch = 8
};

// Ray failures, stored in RayRecord::error.
enum : std::int32_t {
    kRayObjectOffSurface = -3130,
    kRayMissed = -3131,
    kRayGratingOrder = -3132,
    kRayDiffractiveOrder = -3133,
    kRayObscured = -3135,
    kRayTotalReflection = -3136,
    kRayOutsideAperture = -3138,
    kRayTirSurfaceRefracts = -3177
};

// The window of pupil coordinates that pass for one wavelength (rim reference rays).
struct PupilRange {
    double x_lo, x_hi, y_lo, y_hi, area_fraction;
};

// Frame of image space for a curved image (origin, rotation by rows, rotation kind).
struct ImageSpaceFrame {
    double origin[3];
    double rotation[3][3];
    std::uint8_t rotation_kind;  // 0 none, 1 y-z only, 2 general
    // What the evaluation reads of the frame: in use (a curved image), rotated (kind not 0) and
    // the factor its focus shifts are scaled by (1: the frame only moves and turns).
    std::uint8_t in_use;
    std::uint8_t rotated;
    double focus_scale;
};

struct RayRecord {
    double fbx, fby, fbz;  // object point fractions; explicit start: the start point
    double fxrf, fyrf;     // pupil coordinates; explicit start: direction K and L
    double x, y, z;        // position in the frame of the current surface
    double dir_k, dir_l, dir_m;
    double step_length;
    double intensity;
    const double* medium_index;       // index per wavelength of the medium the ray is in
    const double* prev_medium_index;  // ... and of the medium it came from
    std::int32_t surface;
    std::int32_t wavelength;  // 0-based
    std::int32_t error;       // message number of the failure, 0 while good
    double res_x, res_y, res_z, res_u, res_v, res_w;  // mode-dependent results
    double ref_sphere_radius;
    double dir_m_in;  // explicit start: direction M before normalising
    double normal_x, normal_y, normal_z;
    double normal_len2;
    double optical_path;
    double opd;
    double chrom_path;
    double cos_incidence;
    double deviation;
    double aim_fxrf, aim_fyrf;
    double found_fxrf, found_fyrf;
    double local_index;
    double reserved_real;
    const double* medium_transmittance;
    const double* prev_medium_transmittance;
    PupilRange* aim_ranges;        // reference ray only: one entry per wavelength
    ImageSpaceFrame* image_frame;  // reference ray only
    std::int16_t sub_surface;
    std::int16_t grin_state;
    std::int16_t grin_surface;
    std::int16_t rod_state;
    std::uint8_t trace_mode;
    std::uint8_t reversed;
    std::uint8_t check_apertures;
    std::uint8_t reserved_bytes[3];
    // Inside a coordinate break: the surface whose frame the break refers to (0 outside one)
    // and the break's own rotation and origin in that frame.
    std::int16_t frame_surface = 0;
    const ImageSpaceFrame* break_frame = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Globals of the ray start and trace.

extern SagPoint object_surface_point;   // start point on the object surface, unit normal
extern double inverse_object_distance;  // 1 / axial distance from the start point to surface 1
extern std::uint8_t fast_trace_active;  // the fast conic path is taken for this ray

// Derivatives (dx, dy, dz, dK, dL, dM) of the ray carried by the fast path: [0] by fyrf,
// [1] by fxrf, [2] by fbx and [3] by fby (the last two in mode 6 only).
extern double differential_rays[4][8];

extern double grin_entry_index;  // index on the incident side of the last GRIN entry

// The reference ray of the current object point.
extern RayRecord reference_ray;
extern std::uint8_t reference_trace_running;  // the reference ray is being aimed
extern std::uint8_t ref_sphere_missed;        // a ray missed the reference sphere

// Backward tracing of the wide-angle aiming: the surfaces in trace order and the switch that
// makes the deviation routines take the media of the backward direction.
extern std::int16_t* surface_order_table;
extern std::int32_t surface_order_count;
extern std::uint8_t reverse_trace_active;

// Results of lens setup and ray aiming that the trace reads. Lens setup and the aiming code
// write them; they are kept here until those modules own them.
extern double entrance_pupil_radius;
extern std::uint8_t fast_trace_enabled;
extern std::uint8_t aiming_valid;
extern std::uint8_t optimization_aperture_check;  // OPAC of the optimization conditions

// Services of the command layer the trace needs: the row of the running command (the single-
// ray listing row changes the pupil formulas) and the printing of a failed listed ray. Left
// null, no row is running and nothing is printed.
struct TraceHooks {
    int (*command_row)();
    void (*print_failure)(int message, int surface);
    // The wide-angle start (RAIM Wrm): point is the object point in lens units, null for an
    // object at infinity. Left null, wide-angle rays take the ordinary forms.
    void (*wide_angle_start)(RayRecord& ray, const double* point);
    // The drawing's distances scaled with the lens, and its point slots set by the geometry
    // commands (null: there is no drawing).
    void (*scale_drawing_distances)(double factor);
    void (*set_point_slot)(int slot, double x, double y, double z);
};
extern TraceHooks trace_hooks;

constexpr int kSingleRayRow = 814;

}  // namespace vr
