// The solid model of the lens drawing: the drawn surfaces as a mesh of facets (each element a
// closed body of its two surfaces, their side wall, the cut faces of a partial portion and the
// thin plates of inner apertures), its two renderers (hidden lines through the pen stream,
// shaded through OpenGL), the DXF face blocks, and the IGES writer whose curve table lives in the
// same rows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vr {

constexpr int kMsgSolidNoMemory = -2165;
constexpr int kMsgSolidVerticesFull = -2167;
constexpr int kMsgSolidFacesFull = -2168;
// The model's rows above which its buffers are refused as if they could not be allocated: the
// capacity grows with the surfaces and the square of the facet density.
constexpr std::int64_t kMaxFacetRows = std::int64_t(1) << 22;

// A corner of a face: the vertex row, and whether the edge that ends at this corner is hidden.
// Hidden corners are stored as ~vertex, so that vertex 0 can be hidden too.
inline int corner_vertex(int c) { return c < 0 ? ~c : c; }
inline bool corner_hidden(int c) { return c < 0; }
inline int hidden_corner(int v) { return ~v; }

// One row of the IGES curve table, kept in a face row.
struct CurveRecord {
    int start_mark, code, surface, layer;
};

struct FacetModel {
    std::vector<double> vertices;  // 3 per row
    std::vector<int> faces;        // 4 per row: corners, or a CurveRecord in an IGES export
    std::vector<std::uint8_t> vertex_pens;
    std::vector<double> normals;   // 3 per row, the shaded style only
    int capacity = 0;
    int surfaces_at_allocation = 0;
    int vertex_count = 0, face_count = 0;
    bool opengl = false;
    double* vertex(int i) { return &vertices[std::size_t(i) * 3]; }
    int* face(int i) { return &faces[std::size_t(i) * 4]; }
    double* normal(int i) { return &normals[std::size_t(i) * 3]; }
    bool allocated() const { return capacity > 0; }
};
extern FacetModel facet_model;

// The rows a model of the present lens and drawing conditions needs, in 64 bits: surfaces x
// ((spokes + 1) x (rings + 1) x 16 + 150).
std::int64_t facet_capacity();
// 0, or -10 when the buffers cannot be had (what was allocated stays until freed).
int alloc_mesh_buffers(bool opengl);
void free_mesh_buffers();
int alloc_render_buffers();
void free_render_buffers();
// The lens drawing's preparation of the model before a solid drawing or an IGES export: makes the
// buffers when needed; false (with -2165 shown and both models freed) when they cannot be had.
bool prepare_solid_buffers(bool opengl);

// Builds the model of the drawn surfaces, renders it in the window or writes it to the DXF file.
void build_solid_model();
void mesh_surface(int s);
void mesh_add_quad(int a, int b, int c, int d);

// The renderers.
void render_hidden_lines();
void render_solid_opengl();
// The segment from `solid_previous` to `solid_current` (global points) in the solid views, and a
// move to `solid_previous`.
extern double solid_previous[3], solid_current[3];
void draw_view_segment();
void move_view_point();
void view_project_point(const double p[3], double out[3]);
// What the last rendering left: recorded triangles, unique edges and the depth offset.
int rendered_triangle_count();
int rendered_edge_count();
double rendered_depth_offset();

// The DXF face block of face rows first .. last - 1, labelled with the surface range a to b.
void dxf_write_3dfaces(int first, int last, int a, int b);

// The extents the shaded solid's scene was shown with: the scenes of the ray fans and aperture
// outlines drawn over it are shown with the same projection, so that they land on it.
const double* solid_scene_extents();

// The OpenGL calls of the shaded view, through a table so that a test can record them.
// The GL enumerants the solid views use.
enum : unsigned {
    kGlLines = 0x0001, kGlTriangles = 0x0004, kGlFront = 0x0404, kGlBack = 0x0405, kGlCullFace = 0x0B44,
    kGlLighting = 0x0B50, kGlColorMaterial = 0x0B57, kGlSmooth = 0x1D01, kGlAmbientAndDiffuse = 0x1602,
    kGlLight0 = 0x4000
};
struct SolidGl {
    void (*shade_model)(unsigned mode);
    void (*enable)(unsigned cap);
    void (*disable)(unsigned cap);
    void (*translated)(double x, double y, double z);
    void (*color_material)(unsigned face, unsigned mode);
    void (*cull_face)(unsigned mode);
    void (*begin)(unsigned mode);
    void (*end)();
    void (*color3ub)(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void (*color3f)(float r, float g, float b);
    void (*normal3d)(double x, double y, double z);
    void (*vertex3d)(double x, double y, double z);
    void (*line_width)(float w);
    // The window's scene: begin (1, 2) or end (0, -1) with the extents e, and whether a scene is
    // being compiled (GL calls are issued only then).
    void (*scene_list)(int mode, int window, const double e[6]);
    bool (*compiling)();
};
extern SolidGl solid_gl;
// The table of the real GL entry points.
SolidGl real_solid_gl();

// The IGES writer.
void iges_section(int kind);  // 0 head, 12 end of the open curve, 13 finish
void iges_pen_move(const double p[3]);
void iges_pen_draw(const double p[3]);
// A profile record of the wireframe (code -1..-6) for the current surface and its filler rows;
// false when the table is full.
bool iges_store_profile(int start_mark, int code, int surface, double c, double d, double side);
extern int iges_next_d, iges_next_p;
// The export's file name as it was typed, for the Global section.
extern std::string iges_file_name;
// The clock of the G4 date (seconds since the epoch, shown in local time).
extern std::int64_t (*iges_clock)();
// "%E" with a three-digit exponent: d.ddddddE+ddd.
void iges_real(double v, char* out, int size);

// Only for tests: the next allocation of the model fails.
void fail_next_mesh_allocation_for_tests();

}  // namespace vr
