// Element drawings: the manufacturing data of one lens element (diameter and tolerances,
// material faults, chamfers, surface imperfections, textures, notes, title), kept on the
// element's first surface; the lens-wide defaults that fill a new drawing; the element geometry
// the drawing shows; the commands that the lens-file lines run; and the drawing itself, a
// manufacturing drawing with section, dimensions, symbols, specification table and title block.
#pragma once
#include <cstdint>
#include <string>

namespace vr {

struct SurfaceRecord;

constexpr int kElementTitleRoom = 36;     // 35 characters and the terminator
constexpr int kElementShortTextRoom = 16; // part number, drawing date
constexpr int kElementNoteRoom = 33;      // surface note, laser damage text

struct ElementSurfaceSpec {
    double chamfer_min;
    double chamfer_max;
    double imperfection_size;
    double coating_blemish_size;
    double long_scratch_size;
    double edge_chip_size;
    double symmetric_irregularity;
    double rms_total;
    double rms_irregularity;
    double rms_asymmetric;
    std::int16_t imperfection_count;
    std::int16_t coating_blemish_count;
    std::int16_t long_scratch_count;
    std::int16_t texture_value_1;
    std::int16_t texture_value_2;
    char polish_grade;  // 0 none, else the grade character shown after "P"
    std::int8_t texture_class;
    char surface_note[kElementNoteRoom];
    char laser_damage_text[kElementNoteRoom];
};

struct ElementDrawing {
    double diameter;
    double diameter_plus;
    double diameter_minus;
    double bubble_size;
    ElementSurfaceSpec* left_spec;   // owned
    ElementSurfaceSpec* right_spec;  // owned
    std::int16_t bubble_count;
    std::int16_t stress_birefringence;
    std::int16_t rim_texture_value_1;
    std::int16_t rim_texture_value_2;
    std::int8_t inhomogeneity_class;
    std::int8_t striae_class;
    std::int8_t rim_texture_class;
    std::int8_t datum_axis;
    char title[kElementTitleRoom];
    char part_number[kElementShortTextRoom];
    char drawing_date[kElementShortTextRoom];
};

struct ElementDrawingDefaults {
    double coating_blemish_size = 0;
    double long_scratch_size = 0;
    double edge_chip_size = 0;
    double rms_total = 0;
    double rms_irregularity = 0;
    double rms_asymmetric = 0;
    std::int16_t rim_texture_value_1 = 0;
    std::int16_t rim_texture_value_2 = 0;
    std::int16_t coating_blemish_count = 0;
    std::int16_t long_scratch_count = 0;
    std::int16_t texture_value_1 = 0;
    std::int16_t texture_value_2 = 0;
    char polish_grade = 0;
    std::int8_t rim_texture_class = 0;
    std::int8_t texture_class = 0;
    std::uint8_t defaults_given = 0;
    char surface_note[kElementNoteRoom] = {};
    char laser_damage_text[kElementNoteRoom] = {};
};
extern ElementDrawingDefaults element_drawing_defaults;

// Side kinds of the element geometry.
enum : int { kSidePlain = 0, kSideCemented = 1, kSideReflective = 2, kSideMirrorBack = 3 };

struct ElementSideGeometry {
    int surface = 0;
    int side_kind = kSidePlain;
    double radius = 0;         // mm, the lens's sign; 0 plane
    double full_diameter = 0;  // mm
    double clear_diameter = 0; // mm
    double radius_tol = 0;     // mm
    double power_fringes = 0;
    double irregularity_fringes = 0;
    double centring_tol = 0;   // arcminutes
};

struct ElementGeometry {
    ElementSideGeometry left, right;
    double thickness = 0, thickness_tol = 0;  // mm
    std::string material;
    double index_wavelength = 0;  // nm
    double refractive_index = 0, index_tol = 0, abbe_number = 0, abbe_tol = 0;
    bool mirror = false;          // one reflecting surface, drawn as a plate
    bool reversed = false;        // the element's first surface is its right side
};
extern ElementGeometry element_geometry;
// The surface whose drawing is being edited or drawn (0 none).
extern int element_surface;

// Diameter-class rows of a new drawing (class 0 to 3).
struct ElementClassRow {
    double diameter_tol, bubble_size;
    int bubble_count, stress_birefringence, inhomogeneity_class, striae_class;
    double chamfer_min, chamfer_max, imperfection_size;
    int imperfection_count;
};
extern const ElementClassRow element_class_rows[4];

// Message numbers.
constexpr int kMsgElementMemory = -503;          // values: int (the surface)
constexpr int kMsgElementNegative = -923;        // values: text (the field)
constexpr int kMsgNoElementSurface = -937;
constexpr int kMsgResetElementDrawings = -938;
constexpr int kMsgElementDrawn = -979;
constexpr int kMsgChamferLabel = -978;
constexpr int kMsgChamferNone = -898;
constexpr int kMsgElementTextControl = -3645;    // values: text (the field)
constexpr int kMsgElementRange = -3646;          // values: text, int, int (field, low, high)
constexpr int kMsgElementNoDiameter = -3647;     // values: int (the surface)
constexpr int kMsgElementSheetMissing = -3648;
constexpr int kArgElementSurface = 722;

// Command rows of the lens-file lines.
enum : int {
    kRowElmDf1 = 610, kRowElmDf2 = 611, kRowElmDf3 = 612, kRowElmTtl = 613, kRowElmMed = 614,
    kRowElmSf1 = 615, kRowElmSf2 = 616, kRowElmSf3 = 617, kRowElmSf4 = 618
};

// 1 when the surface can carry an element drawing, else 0.
int is_element_first_surface(int surface);
// Gives the surface a drawing when it has none: 0, or -503 with nothing allocated.
int alloc_element_drawing(SurfaceRecord& r);
void element_default_tolerances(ElementDrawing& d);
void init_element_drawing(ElementDrawing& d);
// Frees a drawing record with its two surface specifications (the lens-services hook).
void free_element_drawing_record(void* record);
void free_element_drawing(SurfaceRecord& r);
// Every drawing (all != 0), or those of surfaces that no longer start an element.
void free_element_drawings(int all);
void reset_element_drawing_defaults();
double max_special_aperture_radius(const SurfaceRecord& r);
void compute_element_geometry(SurfaceRecord& r, int n);
// Makes the surface the element surface, creates its drawing when needed, computes the geometry
// and opens the element sheet: 0 or a failure.
int open_element_drawing(int surface);

// The calendar seconds the drawing date is taken from (tests set a fixed clock).
extern std::int64_t (*element_drawing_clock)();
// Tests: how many record allocations succeed before the next one fails (-1: no limit).
extern int element_drawing_allocations_left;
// "%d %b %Y" in the C locale; empty when the time cannot be had.
std::string element_drawing_date(std::int64_t seconds);

// Handlers.
int set_element_drawing_defaults();   // entry 145, rows 610..612
int set_element_drawing();            // entry 146, rows 613..618
int reset_element_drawings();         // entry 141
int element_list_menu();              // entry 64
int open_element_drawing_command();   // entry 140

// The lens-file writer's hooks.
void write_element_drawing_defaults();
void write_element_drawing_lines(int surface);
// A text as a lens-file string: in double quotes, with '"' and '\' escaped.
std::string element_quoted_text(const char* text);

// ---- The drawing ----
// Draws the element of element_surface (geometry computed) in the running command's graphics
// window: the closing message's result, -220 for a locked window, or the refusal of an element
// without a diameter.
int draw_element_drawing();
double element_surface_sag(double h, double radius, int side);
const char* format_drawing_number(double x);
const char* format_drawing_number_comma(double x);
const char* format_drawing_signed_number(double x);

}  // namespace vr
