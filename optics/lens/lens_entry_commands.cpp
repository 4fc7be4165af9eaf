/*
 * Runs a lens entry session and edits the drawing data of the current surface. Starting an entry
 * sets the entry flag and pushes a command context; each step moves one surface on and may extend
 * the lens or an open group; the end closes that group, settles the image surface, folds
 * non-sequential thicknesses into decenters and then runs lens setup. The session shares
 * lens.current_surface and the entry_group variables with the group commands. Boundary data is one
 * record per surface owning two arrays, and vertices must be defined before a face can name them.
 */
#include "optics/lens/lens_entry_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/entry_arguments.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/lens_text_values.h"
#include "optics/lens/surface_setters.h"
#include "optics/lens/wavelength_glass_commands.h"

namespace vr {


namespace {

constexpr int kBitLensExists = 24;
constexpr int kMaxBoundaryItems = 32767;  // vertex numbers are kept in 16 bits with their sign

void print_int(const char* format, int n)
{
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    output_text(text);
}

bool is_curvature_solve(int kind)
{
    return kind == kCurvaturePU || kind == kCurvaturePUC || kind == kCurvaturePI || kind == kCurvaturePIC ||
           kind == kCurvatureAL || kind == kCurvatureALC;
}

bool is_thickness_solve(int kind)
{
    return kind == kThicknessLN || kind == kThicknessLNM || kind == kThicknessPY || kind == kThicknessPYC ||
           kind == kThicknessET;
}

// A member of a non-sequential group is placed by its decenters: its own solves and thickness
// pickups no longer apply.
void drop_member_solves(int s)
{
    SurfaceRecord& r = surface_table[s];
    // Curvature kinds that is_curvature_solve does not list keep both their kind and their value;
    // the same holds for thickness below.
    if (is_curvature_solve(r.curvature_solve_kind)) {
        r.curvature_solve_kind = kCurvatureGiven;
        r.curvature_solve_value = 0;
    }
    if (is_thickness_solve(r.thickness_solve_kind)) {
        r.thickness_solve_kind = kThicknessGiven;
        r.thickness_solve_value = 0;
        r.thickness_solve_value2 = 0;
    }
    drop_thickness_pickup(s);
}

// Returns 0 at once when the surface already has a record, so existing decenters survive. A new
// record is zeroed before reset_coordinate_record works on it.
int ensure_coordinates(int s)
{
    SurfaceRecord& r = surface_table[s];
    if (r.coordinates) return 0;
    r.coordinates = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
    if (!r.coordinates) return kMsgRecordAllocation;
    std::memset(static_cast<void*>(r.coordinates), 0, sizeof(CoordinateRecord));
    reset_coordinate_record(s);
    return 0;
}

// The sign of a vertex number is ignored, so -3 refers to vertex 3. A surface_offset of -1 marks a
// slot without a vertex, which is the state of a new or deleted one.
bool vertex_defined(const BoundaryRecord& b, int v)
{
    const int a = std::abs(v);
    return a >= 1 && a <= b.vertex_count && b.vertices[a - 1].surface_offset != -1;
}

// Gives the face number counted from 1, or 0 when no face uses the vertex. v must be positive
// because it is compared with magnitudes. A face whose first vertex is 0 is unused and is skipped.
int first_face_using(const BoundaryRecord& b, int v)
{
    for (int f = 0; f < b.face_count; ++f)
        for (int k = 0; k < 4 && b.faces[f].vertex[0] != 0; ++k)
            if (std::abs(b.faces[f].vertex[k]) == v) return f + 1;
    return 0;
}

}  // namespace

int lens_entry_command()
{
    const int mode = argument_int(0);
    if (mode == -1) return lens_services.list_whole_lens ? lens_services.list_whole_lens() : 0;
    if (mode == 1) {
        flag_set(kBitLensExists);
        // new_lens may run a user procedure: keep the title and the running command.
        const std::string title = argument_text(1);
        const int row = current_command;
        ArgumentCell** args = arg_vector;
        const int count = arg_count;
        new_lens();
        current_command = row;
        arg_vector = args;
        arg_count = count;
        std::snprintf(lens.title, sizeof lens.title, "%.32s", title.c_str());
        std::memcpy(lens.title_saved, lens.title, sizeof lens.title);
        print_formatted(kMsgNewLens);
    } else {
        // Modes other than 1 and -1 continue with the lens that is already there, going back to
        // surface 0.
        print_formatted(kMsgEntryGoesOn);
        lens.current_surface = 0;
    }
    print_formatted(kMsgSurfaceCurrent, {fmt_int(lens.current_surface)});
    // end_lens_entry_command undoes both steps: it pops this context and clears the entry flag.
    push_command_context('L');
    flag_set(kBitLensEntry);
    return 0;
}

int extend_lens_command()
{
    const int next = lens.current_surface + 1;
    // Stepping past the image surface makes the lens one surface longer, so glasses need resolving
    // again. At max_surfaces the step is refused before anything changes.
    if (next > lens.image_surface) {
        if (lens.image_surface >= max_surfaces) return refuse(kMsgTableFull, {fmt_int(max_surfaces)});
        lens.image_surface = next;
        glass_resolve_needed = 1;
        refresh_lens_variable_dims();
    }
    if (entry_group_kind != 0 && entry_group_end_pending != 0) {
        SurfaceRecord& r = surface_table[next];
        // The next surface already starts another group. The open group is therefore ended on the
        // present surface, and the step is still made although the command reports a refusal.
        if (r.group_kind != kGroupNone && r.group_position == 1) {
            close_pending_group_end();
            set_current_surface(next);
            return refuse(kMsgStartsAnotherGroup, {fmt_int(next)});
        }
        r.group_kind = std::uint8_t(entry_group_kind);
        if (entry_group_kind == kGroupNonSequential) {
            flag_set(kBitNssMemberEntry);
            drop_member_solves(next);
        }
        r.group_position = 2;
        // Set directly, because set_current_surface would first close the open group on the
        // surface being left. This way the group stays open and can take more members.
        lens.current_surface = next;
        announce_current_surface();
        return 0;
    }
    set_current_surface(next);
    return 0;
}

int end_lens_entry_command()
{
    int result = 0;
    if (entry_group_kind != 0 && entry_group_end_pending != 0) {
        // Closing the group marks the current surface as its last member, so the lens gets one
        // more surface to keep the image surface out of the group: current and image both 6 give
        // image 7. With a full table the error is remembered and the entry is still closed.
        if (lens.current_surface == lens.image_surface) {
            if (lens.image_surface >= max_surfaces) result = kMsgRecordAllocation;
            else lens.image_surface = lens.current_surface + 1;
        }
        close_pending_group_end();
    }
    // Typed, the number names the image surface; from a lens file (text output off) the image
    // surface stays where "NXT" left it. A number outside the table is not used.
    const int n = argument_int(0);
    if (text_output_enabled() && argument_given(0) && n >= 1 && n <= max_surfaces) {
        const int old_image = lens.image_surface;
        // A number that falls on a grouped surface moves up to the first ungrouped one, or to the
        // old image surface. With image 12 and a group on 5 to 8, typing 6 gives 9. A number
        // beyond the old image surface is used as it is.
        int s = n;
        while (s < old_image && surface_table[s].group_kind != kGroupNone) ++s;
        lens.image_surface = s;
    }
    reset_insert_state();
    refresh_lens_variable_dims();
    echo_int_value("%s ", current_command, lens.image_surface);
    flag_clear(kBitLensEntry);
    pop_command_context();
    glass_resolve_needed = 1;
    // Folding precedes lens_setup so that setup works with the moved thicknesses. The first
    // failure is the one returned, but setup runs in either case.
    if (result == 0) result = fold_nsg_thickness();
    for (int s = 1; s < lens.image_surface; ++s)
        if (surface_table[s].grin) fill_grin_wavelength_values(s);
    const int r = lens_setup();
    if (r != 0 && result == 0) result = format_offered_message(r, lens.setup_surface);
    tolerance_results_stale = 1;
    return result;
}

// Carries the thickness of a group's first surface along until the surface with position 3. A
// thickness of 5 and a last decenter_z of 1 become 0 and 6. Since the first thickness is now 0, a
// second run adds nothing.
int fold_nsg_thickness()
{
    double thickness = 0;
    for (int s = 1; s <= lens.image_surface; ++s) {
        SurfaceRecord& r = surface_table[s];
        if (r.group_kind != kGroupNonSequential) continue;
        if (r.group_position == 1) {
            thickness = r.thickness;
            r.thickness = 0;
            r.thickness_solve_kind = kThicknessGiven;
            continue;
        }
        // Inner members get a coordinate record too, although only the last one takes the
        // thickness.
        if (ensure_coordinates(s) != 0) return kMsgRecordAllocation;
        if (r.group_position == 3) r.coordinates->decenter_z += thickness;
    }
    return 0;
}

int drop_empty_coordinates(int surface, int run_setup)
{
    SurfaceRecord& r = surface_table[surface];
    // Later members of a non-sequential group are placed by their record, so it stays even when
    // all values are 0. dissolve_group has to clear the group kind before calling for this reason.
    if (r.group_kind == kGroupNonSequential && r.group_position != 1) return 0;
    const CoordinateRecord* c = r.coordinates;
    if (!c || r.global_link || c->decenter_x != 0 || c->decenter_y != 0 || c->decenter_z != 0 ||
        c->tilt_a != 0 || c->tilt_b != 0 || c->tilt_c != 0 || c->pickup_sign != 0)
        return 0;
    free_memory(r.coordinates);
    r.coordinates = nullptr;
    return run_setup ? run_lens_setup() : 0;
}

void free_boundary(int surface)
{
    // This is a reference to the table's own pointer: setting it to null at the end clears the
    // surface's field, and a second call returns early.
    BoundaryRecord*& b = surface_table[surface].boundary;
    if (!b) return;
    free_memory(b->vertices);
    free_memory(b->faces);
    free_memory(b);
    b = nullptr;
}

int surface_drawing_command()
{
    SheetQuiet quiet;
    const int s = lens.current_surface;
    if (!surface_in_lens(s)) return 0;
    SurfaceRecord& r = surface_table[s];
    const int row = current_command;
    // Rows that work without boundary data are handled in this switch. Vertex, face and delete
    // rows fall through to the shared test for an existing record below.
    switch (row) {
    case kRowDrawingMode: {
        const int mode = argument_int(0);
        // An unknown mode becomes 0, which also keeps the index into names within its four
        // entries.
        r.drawing_mode = std::uint8_t(mode >= 0 && mode <= 3 ? mode : 0);
        static const char* const names[] = {"AUT\n", "OFF\n", " AP\n", " ON\n"};
        echo_command_name("%s  ", row);
        output_text(names[r.drawing_mode]);
        return 0;
    }
    case kRowDrawingPen: {
        const int pen = argument_int(0);
        r.drawing_pen = std::int16_t(pen >= 0 && pen <= 255 ? pen : 0);
        echo_int_value("%s ", row, r.drawing_pen);
        return 0;
    }
    case kRowBoundary: {
        const int n = argument_int(0), m = argument_int(1);
        if (n < 0 || m < 0 || n > kMaxBoundaryItems || m > kMaxBoundaryItems)
            return refuse(n < 0 || n > kMaxBoundaryItems ? kMsgVertexAboveCount : kMsgFaceAboveCount,
                          {fmt_int(kMaxBoundaryItems)});
        // The counts are checked before this point, so a refused command leaves the old boundary
        // alone. If an allocation below fails, the surface is left without a boundary.
        free_boundary(s);
        auto* b = static_cast<BoundaryRecord*>(alloc_array(1, sizeof(BoundaryRecord)));
        // Asking for one element more than needed keeps the request nonzero for a count of 0. Each
        // allocation depends on the previous one, so testing f alone covers all three.
        BoundaryVertex* v = b ? static_cast<BoundaryVertex*>(alloc_array(std::size_t(n) + 1, sizeof(BoundaryVertex))) : nullptr;
        BoundaryFace* f = v ? static_cast<BoundaryFace*>(alloc_array(std::size_t(m) + 1, sizeof(BoundaryFace))) : nullptr;
        if (!f) {
            free_memory(v);
            free_memory(b);
            return kMsgRecordAllocation;
        }
        // Slots start as undefined vertices and unused faces, so a face cannot name a vertex
        // before it is entered.
        for (int i = 0; i < n; ++i) v[i] = BoundaryVertex{0, 0, 0, -1};
        for (int i = 0; i < m; ++i) f[i] = BoundaryFace{{0, 0, 0, 0}};
        *b = BoundaryRecord{n, m, v, f};
        r.boundary = b;
        echo_command_name("%s ", row);
        char text[48];
        std::snprintf(text, sizeof text, "%d\t%d\n", n, m);
        output_text(text);
        return 0;
    }
    default:
        break;
    }
    if (row != kRowBoundaryDelete && row != kRowVertex && row != kRowFace) return 0;
    BoundaryRecord* b = r.boundary;
    if (!b) return kMsgNoBoundary;
    if (row == kRowVertex) {
        const int i = argument_int(0);
        if (i < 1 || i > b->vertex_count) return refuse(kMsgVertexAboveCount, {fmt_int(b->vertex_count)});
        BoundaryVertex& v = b->vertices[i - 1];
        v = BoundaryVertex{argument_real(1), argument_real(2), argument_real(3), argument_int(4)};
        echo_command_name("%s ", row);
        print_int("%d", i);
        put_real(v.x);
        put_real(v.y);
        put_real(v.z);
        print_int("\t%d\n", v.surface_offset);
        return 0;
    }
    if (row == kRowFace) {
        const int i = argument_int(0);
        if (i < 1 || i > b->face_count) return refuse(kMsgFaceAboveCount, {fmt_int(b->face_count)});
        BoundaryFace& face = b->faces[i - 1];
        int n[4] = {argument_int(1), argument_int(2), argument_int(3), argument_int(4)};
        // A fourth vertex of 0 makes a triangle by closing the face on its first vertex: 1 2 3 0
        // is stored as 1 2 3 1.
        if (n[3] == 0) n[3] = n[0];
        for (int k = 0; k < 4; ++k) {
            if (!vertex_defined(*b, n[k])) {
                // One undefined vertex clears the whole face, including what it held before, and
                // the face then counts as unused.
                face = BoundaryFace{{0, 0, 0, 0}};
                return refuse(kMsgVertexUndefined, {fmt_int(n[k])});
            }
        }
        // The sign is stored as typed. The number fits 16 bits because vertex_defined limits it to
        // vertex_count, which the boundary command caps at 32767.
        for (int k = 0; k < 4; ++k) face.vertex[k] = std::int16_t(n[k]);
        echo_command_name("%s ", row);
        char text[80];
        std::snprintf(text, sizeof text, "%d %d %d %d %d\n", i, n[0], n[1], n[2], n[3]);
        output_text(text);
        return 0;
    }
    // Deleting boundary data: all of it, one vertex, or one face.
    switch (argument_int(0)) {
    case 0:
        free_boundary(s);
        echo_command_name("%s ALL\n", row);
        return 0;
    case 1: {
        const int v = argument_int(1);
        if (!vertex_defined(*b, v) || v < 0) return refuse(kMsgVertexUndefined, {fmt_int(v)});
        // A vertex that a face still names is not deleted; the message gives that face, which must
        // go first.
        if (const int f = first_face_using(*b, v)) return refuse(kMsgVertexInUse, {fmt_int(f)});
        // The slot stays in the array, so the numbers of the other vertices do not shift and faces
        // remain valid.
        b->vertices[v - 1].surface_offset = -1;
        echo_command_name("%s VX   ", row);
        print_int("%d\n", v);
        return 0;
    }
    case 2: {
        // The face number is taken from the third argument when it is given, otherwise from the
        // second.
        const int f = argument_given(2) ? argument_int(2) : argument_int(1);
        if (f < 1 || f > b->face_count || b->faces[f - 1].vertex[0] == 0)
            return refuse(kMsgFaceUnused, {fmt_int(f)});
        b->faces[f - 1] = BoundaryFace{{0, 0, 0, 0}};
        echo_command_name("%s PF   ", row);
        print_int("%d\n", f);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace vr
