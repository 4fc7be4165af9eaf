/*
 * Moves surface records one slot up or down in the surface table and rewrites the surface numbers
 * stored in the lens to match. Both operations first adjust the boundary offsets and the pickups
 * and links while the records still sit at their old indices, because the comparisons use the old
 * numbering; then they copy the records and correct the lens-wide numbers. A deletion also turns a
 * pickup that lost its source into given data, through the drop functions of the setters or by
 * copying the glass. At the end both set glass_resolve_needed and call the neighbours' hook if one
 * is installed.
 */
#include "optics/lens/surface_renumbering.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_text_values.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_setters.h"

namespace vr {

// At 0, the default, only owners in front of the edited surface are renumbered. An owner behind it
// moves together with the surfaces it names, so its offsets stay right.
std::int32_t boundary_renumber_limit = 0;

namespace {

// A surface number held by the lens after an insertion at position.
template <class T>
void shift_up(T& n, int position)
{
    // For an insertion at 4, a stored 3 stays 3 and a stored 4 becomes 5.
    if (n >= position) n = T(n + 1);
}

// The plain pickup numbers are shifted without looking at the solve kind. That works because a
// position is at least 1, so a 0 that stands for no source stays 0.
void renumber_holders_for_insert(SurfaceRecord& r, int position)
{
    shift_up(r.glass_pickup_surface, position);
    shift_up(r.curvature_pickup_surface, position);
    shift_up(r.thickness_pickup_surface, position);
    shift_up(r.thickness_pickup_surface2, position);
    shift_up(r.aperture_pickup_surface, position);
    if (r.coordinates && (r.coordinates->link_surface != 0 || r.coordinates->pickup_sign != 0))
        shift_up(r.coordinates->link_surface, position);
    if (r.return_link) shift_up(r.return_link->link_surface, position);
    if (r.global_link) shift_up(r.global_link->link_surface, position);
    for (int k = 0; r.special_apertures && k < r.special_aperture_count; ++k)
        if (r.special_apertures[k].pickup_surface > 0) shift_up(r.special_apertures[k].pickup_surface, position);
    if (r.diffractive && r.diffractive->pickup_surface > 0) shift_up(r.diffractive->pickup_surface, position);
}

// The glass a pickup chain starting at surface s resolves to.
int chain_source(int s)
{
    // The guard ends a ring of pickups, which would otherwise loop forever. The surface returned
    // can then still be a pickup itself, and the caller has to deal with that.
    for (int guard = 0; guard <= max_surfaces && surface_table[s].medium_kind == kMediumGlassPickup; ++guard) {
        const int next = surface_table[s].glass_pickup_surface;
        if (!surface_in_lens(next) || next == s) break;
        s = next;
    }
    return s;
}

// A glass pickup whose source goes away becomes a plain copy of the glass it resolved to. Table
// and model glasses keep their cache entry as it is: making it again would rebuild its table
// from the running command's arguments.
void replace_glass_pickup(int i, int source)
{
    SurfaceRecord& s = surface_table[i];
    const SurfaceRecord& from = surface_table[source];
    int kind = from.medium_kind;
    // The chain never reached a real glass, so there is nothing to copy and the surface becomes
    // air.
    if (kind == kMediumGlassPickup) kind = kMediumAir;
    // The resolved kinds are stored back as their unresolved ones; delete_surface sets
    // glass_resolve_needed afterwards.
    if (kind == kMediumTableResolved) kind = kMediumTableGlass;
    if (kind == kMediumModelResolved) kind = kMediumModelGlass;
    if (kind == kMediumTableGlass || kind == kMediumModelGlass) {
        std::memcpy(s.glass_name, from.glass_name, sizeof s.glass_name);
        s.medium_kind = std::uint8_t(kind);
        s.glass_pickup_surface = 0;
        s.tce = 0.0;
        return;
    }
    char name[kGlassNameLength + 1];
    std::memcpy(name, from.glass_name, sizeof name);
    // The quiet bit is cleared again only if it was set here, so a caller that was already quiet
    // stays quiet.
    const int saved_bit = flag_test(kBitQuiet);
    // The replacement is part of the deletion, not a user's glass change.
    if (!saved_bit) flag_set(kBitQuiet);
    set_glass(i, kind, name, 0);
    if (!saved_bit) flag_clear(kBitQuiet);
}

// Returns true when the number named the deleted surface itself and leaves it unchanged for the
// caller to drop. For a deletion of 4, a stored 5 becomes 4, a 3 stays, and a 4 reports true.
template <class T>
bool shift_down(T& n, int surface)
{
    if (n == surface) return true;
    if (n > surface) n = T(n - 1);
    return false;
}

// Must run while the deleted record is still in its slot, because a glass pickup may have to be
// followed through it. If surface 7 picks up its glass from 5 and 5 from 3, deleting 5 leaves 7
// with a copy of the glass of 3.
void renumber_holders_for_delete(int i, int surface)
{
    SurfaceRecord& r = surface_table[i];
    if (r.medium_kind == kMediumGlassPickup) {
        if (r.glass_pickup_surface == surface) replace_glass_pickup(i, chain_source(surface));
        else if (r.glass_pickup_surface > surface) --r.glass_pickup_surface;
    }
    if (r.curvature_solve_kind == kCurvaturePickup || r.curvature_solve_kind == kCurvaturePickupReversed) {
        if (shift_down(r.curvature_pickup_surface, surface)) drop_curvature_pickup(i);
    }
    if (r.thickness_solve_kind >= kThicknessPickup && r.thickness_solve_kind <= kThicknessLNM) {
        const bool first = shift_down(r.thickness_pickup_surface, surface);
        // A second source of 0 means there is none. Losing either source drops the whole pickup,
        // since the remaining one cannot define the thickness alone.
        const bool second = r.thickness_pickup_surface2 != 0 && shift_down(r.thickness_pickup_surface2, surface);
        if (first || second) drop_thickness_pickup(i);
    }
    if (r.aperture_kind == kAperturePickup && shift_down(r.aperture_pickup_surface, surface)) drop_aperture_pickup(i);
    if (r.coordinates && (r.coordinates->link_surface != 0 || r.coordinates->pickup_sign != 0) &&
        shift_down(r.coordinates->link_surface, surface)) {
        // The decenters and tilts in the record stay as given values; only the link is taken away.
        r.coordinates->link_surface = 0;
        r.coordinates->pickup_sign = 0;
    }
    for (CoordinateRecord** link : {&r.return_link, &r.global_link}) {
        if (*link && shift_down((*link)->link_surface, surface)) {
            free_memory(*link);
            *link = nullptr;
        }
    }
    for (int k = 0; r.special_apertures && k < r.special_aperture_count; ++k) {
        SpecialApertureEntry& e = r.special_apertures[k];
        if (e.pickup_surface > 0 && shift_down(e.pickup_surface, surface)) {
            e.pickup_surface = 0;
            e.pickup_letter = ' ';
        }
    }
    if (r.diffractive && r.diffractive->pickup_surface > 0 && shift_down(r.diffractive->pickup_surface, surface)) {
        free_memory(r.diffractive);
        r.diffractive = nullptr;
    }
}

}  // namespace

// Without the count hook there are no variables and the answer is false. A query for type 5 also
// accepts type 6, but a query for 6 accepts 6 alone. The configuration of the variable is ignored.
bool surface_item_is_variable(int surface, int type)
{
    const int n = lens_services.opt_variable_count ? lens_services.opt_variable_count() : 0;
    for (int i = 0; i < n && lens_services.opt_variable; ++i) {
        int t = 0, s = 0, config = 0;
        lens_services.opt_variable(i, &t, &s, &config);
        if (s != surface) continue;
        if (t == type || (type == 5 && t == 6)) return true;
    }
    return false;
}

// If surface 3 owns a vertex with offset 4, the vertex names surface 7. Inserting at 5 makes the
// offset 5, which names 8; deleting 5 makes it 3, which names 6.
void renumber_boundary_links(int surface, bool deleting)
{
    if (boundary_renumber_limit == 1) return;
    const int limit = boundary_renumber_limit > 0 ? boundary_renumber_limit : surface;
    for (int i = 1; i < limit && i <= lens.image_surface; ++i) {
        BoundaryRecord* b = surface_table[i].boundary;
        if (!b) continue;
        bool undefined_any = false;
        for (int v = 0; v < b->vertex_count; ++v) {
            BoundaryVertex& x = b->vertices[v];
            // A negative offset marks a vertex whose surface is gone; it must not be counted as a
            // position again.
            if (x.surface_offset < 0) continue;
            const int a = i + x.surface_offset;
            if (!deleting) {
                if (a >= surface) ++x.surface_offset;
            } else if (a == surface) {
                x.surface_offset = -1;
                undefined_any = true;
            } else if (a > surface) {
                --x.surface_offset;
            }
        }
        if (!undefined_any) continue;
        for (int f = 0; f < b->face_count; ++f) {
            BoundaryFace& face = b->faces[f];
            // A face lists up to four vertex numbers counted from 1, where the sign does not
            // affect which vertex is meant and a 0 ends the list.
            for (int k = 0; k < 4 && face.vertex[k] != 0; ++k) {
                const int v = std::abs(face.vertex[k]);
                if (v >= 1 && v <= b->vertex_count && b->vertices[v - 1].surface_offset < 0) {
                    // A 0 in the first place empties the face. The lost vertex keeps its place in
                    // the array, so the numbers in the other faces remain valid.
                    face.vertex[0] = 0;
                    break;
                }
            }
        }
    }
}

int insert_surface(int position)
{
    // Checked before anything is written. The copy below fills the slot after the image surface,
    // so a full table has to be refused here.
    if (!surface_table || lens.image_surface >= max_surfaces || position < 1 || position > lens.image_surface)
        return kMsgTableFull;
    const SurfaceRecord& at = surface_table[position];
    int joined_group = kGroupNone;
    // Inserting at the first surface of a group puts the new surface in front of the group;
    // inserting at a later member makes it part of the group.
    if (at.group_kind != kGroupNone && at.group_position != 1) joined_group = at.group_kind;
    renumber_boundary_links(position, false);
    // Every surface, not only those after the position: lettered-aperture pickups and links
    // may name a later surface.
    for (int i = 0; i <= lens.image_surface; ++i) renumber_holders_for_insert(surface_table[i], position);
    // Runs down from the image surface, so that no record is overwritten before it has been
    // copied.
    for (int i = lens.image_surface; i >= position; --i) copy_surface_record(i, i + 1);
    lens.image_surface += 1;
    for (int i = 0; i <= lens.image_surface; ++i)
        if (surface_table[i].skip_to_surface >= position) ++surface_table[i].skip_to_surface;
    shift_up(lens.aperture_stop_surface, position);
    shift_up(lens.reference_surface, position);
    // A global reference on surface 1 stays on surface 1 when a surface is inserted there, so the
    // new surface takes over that role.
    if (!(lens.global_coordinate_surface == 1 && position == 1)) shift_up(lens.global_coordinate_surface, position);
    reset_surface(position);
    if (joined_group != kGroupNone) {
        surface_table[position].group_kind = std::uint8_t(joined_group);
        // Position 1 marks the first surface of a group and 3 the last. The new surface stands in
        // front of an existing later member, so it is an inner one.
        surface_table[position].group_position = 2;
    }
    refresh_lens_variable_dims();
    glass_resolve_needed = 1;
    return lens_services.surface_inserted ? lens_services.surface_inserted(position) : 0;
}

int delete_surface(int surface)
{
    if (!surface_table || surface < 1 || surface >= lens.image_surface) return kMsgBadDeleteSurface;
    SurfaceRecord& d = surface_table[surface];
    // Only the loss of an end surface affects the group. With a group of 4 to 7, deleting 7 makes
    // 6 the last surface and deleting 4 dissolves the group; with a group of 4 and 5, deleting 5
    // dissolves it, as a single surface would remain.
    if (d.group_kind != kGroupNone && (d.group_position == 1 || d.group_position == 3)) {
        const int first = group_start(surface);
        if (surface <= first + 1) dissolve_group(surface);
        else surface_table[surface - 1].group_position = 3;
    }
    renumber_boundary_links(surface, true);
    // The surface's own pickups go with it; the others are renumbered on every surface.
    for (int i = 0; i <= lens.image_surface; ++i)
        if (i != surface) renumber_holders_for_delete(i, surface);
    for (int i = 0; i <= lens.image_surface; ++i)
        if (surface_table[i].skip_to_surface >= surface) --surface_table[i].skip_to_surface;
    free_surface_records(surface);
    // Runs upwards, so that each record is read before its own slot is overwritten.
    for (int i = surface; i < lens.image_surface; ++i) copy_surface_record(i + 1, i);
    clear_surface_pointers(lens.image_surface);
    // A stop on the deleted surface keeps its number and so passes to the surface that followed.
    // With the stop on 5, deleting 3 gives 4, while deleting 5 leaves 5, the former surface 6.
    if (lens.aperture_stop_surface > surface) --lens.aperture_stop_surface;
    if (lens.reference_surface > surface) --lens.reference_surface;
    if (lens.global_coordinate_surface > surface && lens.global_coordinate_surface > 1) --lens.global_coordinate_surface;
    lens.image_surface -= 1;
    refresh_lens_variable_dims();
    glass_resolve_needed = 1;
    // Called after the image surface number has been lowered, so the neighbours see the new
    // numbering.
    if (lens_services.surface_deleted) lens_services.surface_deleted(surface);
    return 0;
}

}  // namespace vr
