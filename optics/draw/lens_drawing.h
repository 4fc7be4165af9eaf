// The lens drawing: the drawing state every drawing routine shares, the set-up that reads the
// drawing arguments into it, the walk over the drawn surfaces, the view rotation, the bounds and
// window of the picture, the wireframe of the surfaces, and the pen stream that sends each
// point to the graphics window or into the DXF file of an export.
#pragma once
#include <cstdio>
#include <string>

namespace vr {

struct SurfaceRecord;

enum : int { kDeviceWindow = 0, kDeviceDxf = 2, kDeviceIges = 3 };
enum : int {
    kStylePlan = 1, kStyleElevation = 2, kStyleAxial = 3, kStyleWireframe = 4, kStyleHiddenLine = 5,
    kStyleShaded = 6
};
constexpr int kRowDrawLens = 911;
constexpr int kRowAnnotate = 913;
constexpr int kRowLensView = 914;
constexpr int kRowExportDxf = 916;
constexpr int kRowExportIges = 917;

constexpr int kMsgWindowLocked = -220;
constexpr int kMsgLastBeforeFirst = -2164;
constexpr int kMsgNoDrawing = -2166;
constexpr int kMsgExportOpen = -2182;        // values: text (the path)
constexpr int kMsgEmptyRange = -2217;
constexpr int kMsgExportNameClimbs = -2178;  // values: text (the name)
constexpr int kMsgExportFromFile = -2179;
constexpr int kMsgNotInThisBuild = -3001;    // values: text

struct DrawingState {
    int device = kDeviceWindow;
    int style = 0;
    int angle_a = 0, angle_b = 0;
    double view[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int portion = 0;
    int first_sector = 0, last_sector = 27;
    int first_surface = 0, last_surface = 0;
    int first_requested = 0, last_traced = 0;
    int current = -1;
    double ray_start = 0, ray_end = 0;
    double x_shift = 0, y_shift = 0;
    bool all_surfaces = false, both_sections = false, draw_rims = true, full_hole = false;
    bool mark_stop = false, hatch_mirrors = false, continue_drawing = false;
    bool failed = false;
    bool scale_fixed = false;
    double viewport_factor = 1.0;
    // Bounds of the picture in view x and y.
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0, aspect = 1;
    double fit_scale = 0, drawing_scale = 0;
    // The export.
    std::FILE* export_file = nullptr;
    int cad_layer = 0;
    double last_cad_point[3] = {0, 0, 0};
    bool curve_open = false;
    int polyline_vertices = 0;
    int export_coordinates = 0;
};
extern DrawingState drawing;

// The window's regenerate record: the command text, its command row and seven cells of the
// lens-view command. Filled in app/ (the recorded window commands); a no-op until then.
struct LensViewCells {
    int view_kind, view_2d, use_conditions, first, last, ray_sets;
    double scale;
};
struct LensDrawingHooks {
    void (*record_regenerate)(const std::string& text, int row, const LensViewCells& cells) = nullptr;
    // Whether surface i belongs to the dashed pass (the lens sheet's automatic drawing); 0 until
    // the lens sheet offers it.
    int (*dashed_surface)(int surface) = nullptr;
    // The element sheet opened over a computed element geometry (grew: the diameter grew).
    int (*open_element_sheet)(int grew) = nullptr;
};
extern LensDrawingHooks lens_drawing_hooks;
// The regenerate record as the window's recorded command: the text and the lens-view row with
// its seven cells given.
void record_lens_regenerate(const std::string& text, int row, const LensViewCells& cells);

// Handlers.
int draw_lens_command();       // 246: rows 911 (draw) and 913 (annotate)
int export_dxf();              // 250
int export_iges();             // 251
int export_cad_command();      // 252
int draw_lens_view_command();  // 248

// Pieces the tests and the export use.
void prepare_drawing();
void set_view_rotation();
void view_rotation_matrix(int a, int b, double m[3][3]);
int next_drawn_surface();
bool surface_not_drawn(bool check_modes);
void draw_lens_wireframe();
void pen_move(const double p[3]);
void pen_draw(const double p[3]);
void end_curve();
void drawing_bounds_2d();
void set_drawing_window();
// Points per profile of a section of half-height h on a surface of curvature c (shape class
// below 3): whole degrees of asin(c h), 21 when hatched and lower, 1 when at most 2 degrees.
int profile_point_count(double c, double h, bool hatch, int shape_code, bool fresnel, int dlpp);

// The DXF writer.
void cad_write_line(const char* text);
void dxf_section(int kind);  // 0 head, 12 end of the open polyline, 13 tail
void dxf_comment(const char* text);
void dxf_write_layer(int layer);
void dxf_write_real(double value);

// The export path of a typed name: '\' becomes '/', a relative name that climbs out of its
// folder is refused (empty result), an absolute name is used as typed, a bare name goes to
// <private>/dwg/ when that folder exists, else to <private>/.
std::string export_path(const char* typed, const char* private_directory);

// Start-up of the module: 0.
int lensdraw_init();
// Only for tests.
void reset_drawing_for_tests();

}  // namespace vr
