// The lens in memory: one table of surface records, the lens-wide data and the wavelength table,
// plus the optional records a surface may own. Every module that reads or changes the lens works
// on these structures directly; lens setup derives the dependent fields.
//
// Surfaces are addressed by absolute number (0 = object, lens.image_surface = image). Records
// above the image surface are spare slots and keep their state.
#pragma once
#include <cstdint>

namespace vr {

// ---------------------------------------------------------------------------------------------
// Records owned by neighbouring subsystems. Only the lens data code creates, resets and frees
// the pointers; their contents belong to their owners.
struct DrawConditions;    // lens drawing
struct OptConditions;     // optimization
struct RaySetConditions;  // ray set / spot diagrams
struct ElementDrawing;    // element drawing of one lens element

// A surface's tolerance values and which of them the user set; the tolerancing code fills it.
struct ToleranceRecord {
    double values[19];
    std::uint8_t user_set[19];
};

// A surface's global transform: three rotation rows, each followed by the origin component of
// that row (row[i][0..2] rotation, row[i][3] origin).
struct SurfaceFrame {
    double row[3][4];
};

// ---------------------------------------------------------------------------------------------
// Optional surface records.

// Decenters and tilts; also the shape of the coordinate-return and global-coordinate links,
// where link_surface names the target surface.
struct CoordinateRecord {
    double decenter_x, decenter_y, decenter_z;           // DCX DCY DCZ, lens units
    double tilt_a, tilt_b, tilt_c;                       // TLA TLB TLC, degrees
    double tilt_origin_x, tilt_origin_y, tilt_origin_z;  // TOX TOY TOZ
    double origin_offset[3];                             // derived by lens setup, not reset
    double rotation[3][3];                               // derived by lens setup, row by row
    std::int32_t decenter_mode;  // DT: 1 decenter then tilt, -1 tilt then decenter, 0 none
    std::int16_t link_surface;   // pickup source (PK TD/TDM), or the link's target surface
    std::int16_t pickup_sign;    // 0 none, > 0 PK TD, < 0 PK TDM
    std::uint8_t rotation_kind;  // derived: 0 none, 1 y-z plane only, 2 general
    std::uint8_t bcr;
    std::uint8_t has_origin_offset;  // derived
};

// Asphere kinds.
enum : std::uint8_t {
    kAsphereStandard = 0, kAsphereASR = 1, kAsphereASX = 2, kAsphereISR = 3, kAsphereTRX = 4,
    kAsphereTRY = 5, kAsphereBIC = 6, kAsphereCNR = 7, kAsphereCNX = 8, kAsphereZSR = 9,
    kAsphereZSX = 10, kAsphereARA = 11, kAsphereAXA = 12, kAsphereGeneral = 101
};

// One allocated block: this header followed by the two arrays of reals.
struct AsphereRecord {
    std::int16_t capacity;  // length of each array
    std::int16_t count;     // coefficients in use
    std::int16_t base_kind; // kind 101: the kind whose layout is used, else 0
    std::uint8_t kind;
    std::uint8_t changed;       // lens setup prepares the coefficients again when set
    double* work_coefficients;  // prepared by lens setup (capacity entries)
    double* coefficients;       // as entered (count entries)
};

// Diffractive kinds: 0 DFR, 1 DFX, 2 DRA, 3 DXA ("DOE"), 4 ZRR, 5 ZRX ("ZOE"), 6 unnamed.
struct DiffractiveRecord {
    std::int16_t capacity;
    std::int16_t count;
    std::int16_t pickup_surface;  // PK DFC source, 0 none
    std::uint8_t kind;
    std::uint8_t changed;
    std::uint8_t zrt;
    char label[31];
    double design_wavelength;  // DWV, micrometres
    double* work_coefficients;
    double* coefficients;
};

struct HologramRecord {
    std::uint8_t point1_virtual;  // HV1
    std::uint8_t point2_virtual;  // HV2
    std::int32_t construction_order;  // HOR
    double construction_wavelength;   // HWV, micrometres
    double point1_x, point1_y, point1_z;
    double point2_x, point2_y, point2_z;
};

// Gradient-index kinds: 1 ARG, 2 WOD, 3 AEG, 4 SPH, 5 MXF, 6 LBG, 7 USR, 8 SNS, 9 TAP, 10 SEL,
// 11 GRD, 12 UGR, 13 GRM.
struct GrinRecord {
    std::uint8_t kind;
    std::int16_t gds_rows, gds_columns;  // kind 13: "GDS %d %d"
    std::int32_t coefficient_count;      // length of coefficient_array (kinds 11 to 13)
    double dth;                          // integration step
    double anamorphic_x, anamorphic_y;
    double profile_r, profile_a, profile_b, profile_c, profile_d, profile_e;
    double gmz, goz;
    double gwv;                  // design wavelength, micrometres
    double** coefficient_grid;   // rows x max_wavelengths (alloc_matrix); null without rows
    double* coefficient_array;   // coefficient_count reals
};

struct SpecialApertureEntry {
    double values[9];  // rect/ellipse: 0 AY1, 1 AY2, 4 AX1, 5 AX2, 8 AAN; polygon corners (4+i, i)
    std::int16_t pickup_surface;  // APK source, 0 none
    std::uint8_t type;            // ATP: 1 ellipse, 2 rectangle, 3 triangle, 4 quadrilateral
    std::uint8_t action;          // AAC: 1 hole, 2 obscuration, 4 clear
    std::uint8_t orientation;     // polygon corner order
    char letter;                  // 'A' + index
    std::uint8_t group;           // AGN
    char pickup_letter;           // blank when none
};

struct SplineRecord {
    double* heights;          // SH: radial heights of the knots (point 0 is the vertex)
    double* slopes;           // SS: profile slope dz/dr at each knot
    double* knot_curvatures;  // derived by lens setup
    double* knot_sags;        // derived by lens setup
    std::int32_t point_count;
    std::int32_t changed;
};

struct PerfectLensRecord {
    double focal_length;   // PFL
    double magnification;  // PFM
};

struct BoundaryVertex {
    double x, y, z;
    std::int32_t surface_offset;  // -1 while undefined
};
struct BoundaryFace {
    std::int16_t vertex[4];  // vertex[0] == 0 marks a free slot; the sign is kept
};
struct BoundaryRecord {
    std::int32_t vertex_count;
    std::int32_t face_count;
    BoundaryVertex* vertices;
    BoundaryFace* faces;
};

// ---------------------------------------------------------------------------------------------
// Kind codes of the surface record.

enum : std::uint8_t {  // curvature_solve_kind
    kCurvatureGiven = 0, kCurvaturePickup = 1, kCurvaturePickupReversed = 2, kCurvaturePU = 3,
    kCurvaturePUC = 4, kCurvatureFixed = 6, kCurvatureRTF = 7, kCurvaturePI = 8,
    kCurvaturePIC = 9, kCurvatureAL = 10, kCurvatureALC = 11
};
enum : std::uint8_t {  // thickness_solve_kind
    kThicknessGiven = 0, kThicknessPickup = 1, kThicknessPickupReversed = 2, kThicknessLN = 3,
    kThicknessLNM = 4, kThicknessPY = 5, kThicknessPYC = 6, kThicknessFixed = 8,
    kThicknessET = 9
};
enum : std::uint8_t {  // aperture_kind
    kApertureComputed = 0, kApertureGiven = 1, kAperturePickup = 2, kApertureFixed = 7
};
enum : std::uint8_t {  // medium_kind
    kMediumTableGlass = 0, kMediumAir = 1, kMediumCatalogGlass = 2, kMediumModelGlass = 3,
    kMediumMirror = 4, kMediumGlassPickup = 5, kMediumTableResolved = 6,
    kMediumModelResolved = 7, kMediumCatalogFixed = 9, kMediumAirFixed = 10,
    kMediumSpecial = 20
};
enum : std::uint8_t {  // group_kind
    kGroupNone = 0, kGroupNonSequential = 1, kGroupElement = 2, kGroupElementGroup = 3,
    kGroupParaxial = 4, kGroupEikonal = 5, kGroupUser = 6
};
enum : std::int16_t {  // shape_code
    kShapePlane = 0, kShapeSphere = 1, kShapeCylinder = 3, kShapeConic = 4, kShapeAsphere = 5,
    kShapeToric = 6, kShapeToroidalAsphere = 8, kShapeSpline = 9
};

constexpr int kGlassNameLength = 10;  // upper case, blank padded

struct SurfaceRecord {
    double curvature;              // CV; radius 1/CV, radius 0 = plane
    double conic;                  // CC
    double curvature_x;            // CVX (toric, cylinder)
    double conic_x;
    double curvature_solve_value;  // solve value or curvature pickup offset
    double thickness;              // TH; object surface: object distance
    double thickness_solve_value;  // PY/PYC/ET value or thickness pickup offset
    double thickness_solve_value2; // second ET value
    double aperture_radius;        // AP, APF
    double tce;                    // 1e-7 / K of the space after the surface
    double paraxial_axial_height;  // written by lens setup
    double paraxial_axial_slope;
    double paraxial_chief_height;
    double paraxial_chief_slope;
    double vertex_z;
    double grating_spacing;        // GSP, 0 = no grating
    double fresnel_curvature;      // FCV
    double fresnel_conic;          // FCC
    SurfaceFrame global_frame;     // kept by the surface defaults

    char* note;                           // owned
    double* index_table;                  // into the glass cache: index per wavelength
    void* glass_table_values;             // into the glass cache (table and model glasses)
    double* transmittance_table;          // into the glass cache
    double* user_transmittance;           // owned (TN5), takes precedence
    SpecialApertureEntry* special_apertures;  // owned, special_aperture_count entries
    AsphereRecord* asphere;               // owned
    DiffractiveRecord* diffractive;       // owned
    HologramRecord* hologram;             // owned
    CoordinateRecord* coordinates;        // owned
    GrinRecord* grin;                     // owned
    ToleranceRecord* tolerance;           // owned
    ElementDrawing* element_drawing;      // owned
    CoordinateRecord* return_link;        // owned (RCO n)
    CoordinateRecord* global_link;        // owned (GC n)
    BoundaryRecord* boundary;             // owned
    SplineRecord* spline;                 // owned
    PerfectLensRecord* perfect_lens;      // owned

    std::int32_t diffraction_order;  // DOR / GOR
    std::int32_t diffractive_mark;
    std::int32_t skip_to_surface;    // SKP n, 0 none

    std::int16_t shape_code;
    std::int16_t glass_pickup_surface;
    std::int16_t curvature_pickup_surface;
    std::int16_t thickness_pickup_surface;
    std::int16_t thickness_pickup_surface2;
    std::int16_t special_aperture_count;
    std::int16_t aperture_pickup_surface;
    std::int16_t drawing_pen;  // 0..255, 0 = the drawing's default pen

    std::uint8_t bend;
    std::uint8_t medium_kind;
    std::uint8_t curvature_solve_kind;
    std::uint8_t toric_kind;  // 0 none, 1 x toric, 2 y toric
    std::uint8_t thickness_solve_kind;
    std::uint8_t aperture_kind;
    std::uint8_t group_kind;
    std::uint8_t group_position;  // 1 first, 2 member, 3 last
    std::uint8_t aperture_checked;
    std::uint8_t frame_rotated;   // kept
    std::uint8_t fresnel;
    std::uint8_t alternate_intersection;
    std::uint8_t total_internal_reflection;
    std::uint8_t rod;
    std::uint8_t drawing_mode;  // 0 automatic, 1 OFF, 2 AP, 3 ON
    std::uint8_t curvature_is_variable;  // kept (lens setup)
    std::uint8_t thickness_is_variable;  // kept
    std::uint8_t glass_is_variable;      // kept; bit 1 index, bit 2 V-number
    std::uint8_t air_space;              // kept

    char glass_name[kGlassNameLength + 1];
    char group_name[12];
};

struct WavelengthEntry {
    double wavelength;  // micrometres
    double weight;
};

// Ray aiming modes.
enum : std::int32_t {
    kAimEntrancePupil = 0, kAimCentralReferenceRay = 1, kAimRimReferenceRays = 2,
    kAimWideAngle = 3, kAimExtendedAperture = 4, kAimTelecentric = 5
};

constexpr int kNoteLines = 10;

// The lens-wide data (one global, `lens`).
struct LensHeader {
    std::uint8_t special_data_changed;
    double lens_units;  // millimetres per lens unit
    double object_height;
    double field_angle;  // radians
    double image_height;
    double temperature;  // degrees Celsius
    double pressure;     // atmospheres
    double entrance_beam_radius;
    double na_object;
    double paraxial_image_slope;
    double na_image;
    double f_number;
    double entrance_pupil_distance;
    double start_axial_height_x;
    double start_axial_height;
    double start_chief_height_x;
    double start_chief_height;
    double tolerance_wavelength;
    double sasd;
    double xaba;
    WavelengthEntry* wavelength_table;  // max_wavelengths entries, kept
    DrawConditions* draw_conditions;
    OptConditions* opt_conditions;
    RaySetConditions* spot_conditions;
    std::int32_t image_surface;
    std::int32_t aperture_stop_surface;
    std::int32_t reference_surface;
    std::int32_t callback_level;
    std::int32_t fan_rays;
    std::int32_t wavelength_count;
    std::int32_t global_coordinate_surface;
    std::int32_t ray_aiming_mode;
    std::int32_t tolerance_angle_unit;  // 0 degrees, 1 radians, 2 minutes, 3 seconds
    std::uint8_t afocal_output_mode;    // 0 TRA, 1 ANG, 2 UNC
    std::uint8_t wide_angle_flag;
    std::uint8_t extended_aperture_flag;
    std::uint8_t afocal;
    std::uint8_t field_kind;          // 0 OBH, 1 ANG, 2 GIH
    std::uint8_t aperture_spec_kind;  // 0 EBR, 1 NAO, 2 PUK, 3 NAP, 4 FNO
    std::uint8_t wrsp;                // 0 infinity, 1 exit pupil, 2 last surface
    std::uint8_t opd_wavefront;
    std::uint8_t aperture_check;
    std::uint8_t epxy;
    std::uint8_t cslv;
    std::uint8_t nolc;
    std::uint8_t gprt;
    std::uint8_t grck;
    std::uint8_t telecentric_flag;
    std::uint8_t htnu;
    std::uint8_t zrxr;
    std::uint8_t txyc;
    std::uint8_t evza;
    char title[33];
    char designer[11];
    char notes[kNoteLines][81];
    std::int32_t current_wavelength;  // 0-based
    std::int32_t current_configuration;
    std::int32_t configuration_count;
    std::int32_t setup_surface;  // kept
    char designer_saved[11];
    char title_saved[33];
    std::int32_t current_surface;
};

// ---------------------------------------------------------------------------------------------
// The global tables. Sizes are fixed by allocate_lens at start-up.
extern SurfaceRecord* surface_table;
extern LensHeader lens;
extern int max_surfaces;     // the surface table has max_surfaces + 1 records
extern int max_wavelengths;  // entries of lens.wavelength_table

// Flags of the lens data and lens setup, kept beside the header.
extern std::uint8_t glass_resolve_needed;
extern std::uint8_t glass_indices_stale;
extern std::uint8_t tolerance_results_stale;
extern std::int32_t reading_lens_file;
extern char lens_file_version[32];
extern std::uint8_t curved_image_frame;
extern std::uint8_t meridional_symmetry;
extern std::uint8_t rotational_symmetry;
extern std::uint8_t global_frames_valid;

// True when n names a surface of the present lens (0 .. image_surface) and fits the table.
bool surface_in_lens(int n);
// True when n is a 1-based wavelength number in use.
bool wavelength_in_use(int n);

// Record helpers.
void clear_surface_pointers(int surface);
void reset_surface(int surface);
void copy_surface_record(int from, int to);

}  // namespace vr
