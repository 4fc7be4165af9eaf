// The drawing conditions of the current lens: how the lens drawing frames the lens (ray lengths,
// shift, surface range), the 3-D view angles and portion, facet density, the CAD export's
// coordinates, the profile resolution, the solid colour and the ray-set rows of the drawing.
// Set by the DL.. data commands (one per lens-file keyword), written to lens files as DL lines.
#pragma once
#include <cstdint>

namespace vr {

struct SheetEvent;

struct RaySetRow {
    double field_fraction;    // DLFP
    double x_field_fraction;  // DLXF
    double pupil_min;         // DLMN
    double pupil_max;         // DLMX
    double pupil_offset;      // DLOS
    std::int32_t ray_count;   // DLNR, 0 = row not drawn
    std::int32_t wavelength;  // DLWN, 1-based
    std::uint8_t y_fan;       // DLYF
};

struct DrawConditions {
    double ray_start_distance;  // DLID
    double ray_end_distance;    // DLFD
    double x_shift;             // DLXS
    double y_shift;             // DLYS
    RaySetRow* rows;
    std::int32_t view_angle_a;  // DLVA
    std::int32_t view_angle_b;  // DLHA
    std::int32_t portion;       // DLAP
    std::int32_t rings;         // DLRI
    std::int32_t spokes;        // DLSP
    std::int32_t ray_end_mode;  // DLRS
    std::int32_t row_count;     // DLNF
    std::int32_t row_capacity;
    std::int32_t export_coordinates;  // DLCV
    std::int32_t first_surface;       // DLFS
    std::int32_t last_surface;        // DLLS
    std::int32_t points_per_profile;  // DLPP
    std::uint8_t mark_aperture_stop;  // DLAS
    std::uint8_t hatch_reflectors;    // DLHR
    std::uint8_t solid_red, solid_green, solid_blue;  // DLSR, DLSG, DLSB
};

// Command rows of the data commands: the row is the item's code.
enum : int {
    kRowDLID = 521, kRowDLFD = 522, kRowDLXS = 523, kRowDLYS = 524, kRowDLFS = 525, kRowDLLS = 526,
    kRowDLVA = 527, kRowDLHA = 528, kRowDLAP = 529, kRowDLRI = 530, kRowDLNF = 531, kRowDLSP = 532,
    kRowDLRS = 533, kRowDLFP = 534, kRowDLXF = 535, kRowDLMN = 536, kRowDLMX = 537, kRowDLOS = 538,
    kRowDLNR = 539, kRowDLYF = 540, kRowDLWN = 541, kRowDLAS = 542, kRowDLHR = 543, kRowDLCV = 544,
    kRowDLPP = 545, kRowDLSR = 546, kRowDLSG = 547, kRowDLSB = 548
};

// Sizes a command or a file may ask for: beyond them the drawing would allocate gigabytes or
// loop for minutes, so the value is refused with the limit in the message.
constexpr int kMaxRaySetRows = 100;
constexpr int kMaxRingsOrSpokes = 50;
constexpr int kMaxProfilePoints = 10000;
constexpr int kMaxDrawFanRays = 1000;

constexpr int kMsgRowOutOfRange = -1109;   // values: int (the highest row)
constexpr int kMsgDrawValueLimit = -2162;  // values: text, int, int (name, low, high)

// The current lens's record (null before the first new lens).
DrawConditions* current_draw_conditions();
// Allocates *record when null and resets it to the defaults of a new lens: 0 or -10.
int default_draw_conditions(void** record);
// The ray start and end distances scaled with the lens (those within 1e-40 of 0 stay 0).
void scale_draw_distances(double factor);
// Handler 132: the DL.. data commands (rows 521 to 548).
int draw_conditions_command();
// Handler 248: the lens-view command (view kind, 2-D view, use the conditions, first, last,
// ray sets, scale).
int draw_lens_view_command();
// The DL lines of the lens file, those that differ from the defaults.
void write_draw_conditions();
// Number of ray-set rows in use (0 without a record).
int draw_conditions_row_count();
// Grows the row table to n rows, the new ones set to the new-row default; false without memory
// (the table is then unchanged).
bool draw_conditions_grow_rows(DrawConditions& c, int n);

// The drawing-conditions sheet: its rows are the conditions' ray-set rows plus extra_rows (8
// from a command's argument sheet, 9 from the system sheets).
int open_draw_conditions_sheet(int extra_rows);
int draw_conditions_sheet_callback(SheetEvent& event);
void draw_conditions_sheet_layout();
void draw_conditions_sheet_reset();

// Only for tests: the record is freed.
void free_draw_conditions_for_tests();

}  // namespace vr
