/*
 * Forms and dissolves surface groups, inverts surface ranges and maintains the spline and perfect
 * lens records of the current surface. A group exists only as marks on its surfaces, a kind plus
 * position 1 for the first, 2 for inner and 3 for the last, and its ends are found by walking the
 * table. During entry the entry_group variables and two flags mirror the group around the current
 * surface. close_pending_group_end must run before the current surface leaves an open group,
 * because it marks that surface as the last. Spline and perfect lens changes run lens setup only
 * in sheet mode.
 */
#include "optics/lens/lens_group_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/entry_arguments.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_text_values.h"

namespace vr {

// Kind of the group being entered or stepped through; 0 means none.
int entry_group_kind = 0;
// First surface of that group. close_pending_group_end compares the current surface with it to
// recognise a group of one.
int entry_group_start = 0;
// Nonzero from the opening of a group until its last surface has been marked.
int entry_group_end_pending = 0;

namespace {

bool in_group(int s) { return surface_in_lens(s) && surface_table[s].group_kind != kGroupNone; }

void print_line(const char* text) { output_text(text); }

}  // namespace

// Forgets the entry state without touching the surface table. A pending end has to be written by
// close_pending_group_end first, or the group would be left without a last member.
void reset_insert_state()
{
    entry_group_kind = 0;
    entry_group_start = 0;
    entry_group_end_pending = 0;
    flag_clear(kBitGroupEntry);
    flag_clear(kBitNssMemberEntry);
}

// The result points to one static buffer that the next call overwrites, so use or copy it before
// then. Twelve bytes hold the longest names, eleven characters and the terminator. A kind outside
// 1 to 6 gives blanks.
const char* group_kind_name(int kind, int upper)
{
    static char buffer[12];
    static const char* const names[] = {"Non Seq Grp", "Element", "Element Grp", "Parax Grp",
                                        "Eikonal Grp", "Usr Def Grp"};
    const char* name = kind >= 1 && kind <= 6 ? names[kind - 1] : "           ";
    std::snprintf(buffer, sizeof buffer, "%s", name);
    if (upper)
        for (char* p = buffer; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    return buffer;
}

// Walks down to the nearest surface with position 1; a surface outside any group gives 0.
int group_start(int surface)
{
    if (!in_group(surface)) return 0;
    int s = surface;
    while (s > 0 && surface_table[s].group_kind != kGroupNone && surface_table[s].group_position != 1) --s;
    return s;
}

// Walks up over inner members and accepts a position 3 right behind them as the end. Positions 1 2
// 2 3 on surfaces 4 to 7 give 7 from each of them. While a group is still open there is no
// position 3, and the last inner member reached is returned.
int group_end(int surface)
{
    if (!in_group(surface)) return 0;
    if (surface_table[surface].group_position == 3) return surface;
    int s = surface;
    while (s + 1 <= lens.image_surface && surface_table[s + 1].group_kind != kGroupNone &&
           surface_table[s + 1].group_position == 2)
        ++s;
    if (s + 1 <= lens.image_surface && surface_table[s + 1].group_position == 3) return s + 1;
    return s;
}

void announce_current_surface()
{
    if (flag_test(kBitQuiet) || !flag_test(kBitLensEntry)) return;
    const int s = lens.current_surface;
    const int kind = surface_in_lens(s) ? surface_table[s].group_kind : 0;
    if (kind != kGroupNone)
        print_formatted(kMsgGroupSurfaceCurrent, {fmt_int(s), fmt_text(group_kind_name(kind, 0))});
    else
        print_formatted(kMsgSurfaceCurrent, {fmt_int(s)});
}

void close_pending_group_end()
{
    if (entry_group_kind == 0 || entry_group_end_pending == 0) return;
    const int s = lens.current_surface;
    if (surface_in_lens(s)) {
        SurfaceRecord& r = surface_table[s];
        // The group never grew beyond its first surface, so it is undone instead of closed.
        // Otherwise the current surface becomes the last member.
        if (s == entry_group_start) {
            r.group_kind = kGroupNone;
            r.group_position = 0;
            reset_insert_state();
        } else {
            r.group_kind = std::uint8_t(entry_group_kind);
            r.group_position = 3;
            flag_clear(kBitNssMemberEntry);
        }
    }
    // After a normal end entry_group_kind is still set; callers that leave the group follow up
    // with reset_insert_state.
    entry_group_end_pending = 0;
}

void set_current_surface(int n)
{
    if (n < 0 || n > max_surfaces) return;
    // A number behind the image surface extends the lens up to it, so glasses have to be resolved
    // again.
    if (n > lens.image_surface) {
        lens.image_surface = n;
        glass_resolve_needed = 1;
        refresh_lens_variable_dims();
    }
    // This must run while lens.current_surface still names the surface being left, since that one
    // is marked as the group's end. The entry state is then rebuilt from the marks of surface n.
    close_pending_group_end();
    reset_insert_state();
    const SurfaceRecord& r = surface_table[n];
    entry_group_kind = r.group_kind;
    if (entry_group_kind != kGroupNone) {
        entry_group_start = group_start(n);
        flag_set(kBitGroupEntry);
        if (entry_group_kind == kGroupNonSequential && r.group_position == 2) flag_set(kBitNssMemberEntry);
    }
    lens.current_surface = n;
    announce_current_surface();
}

void dissolve_group(int surface)
{
    if (!in_group(surface)) return;
    // Both ends and the kind are read before the loop, because the loop clears the marks they are
    // derived from.
    const int first = group_start(surface);
    const int last = group_end(surface);
    const bool nss = surface_table[surface].group_kind == kGroupNonSequential;
    for (int s = first; s <= last && s <= lens.image_surface; ++s) {
        SurfaceRecord& r = surface_table[s];
        r.group_position = 0;
        r.group_kind = kGroupNone;
        // The group kind is already cleared here; otherwise drop_empty_coordinates would keep the
        // record. The 0 leaves lens setup to the caller.
        if (nss && s != first) drop_empty_coordinates(s, 0);
        // Fixed kinds turn into their ordinary counterparts while the stored values stay the same.
        if (r.curvature_solve_kind == kCurvatureFixed) r.curvature_solve_kind = kCurvatureGiven;
        if (r.thickness_solve_kind == kThicknessFixed) r.thickness_solve_kind = kThicknessGiven;
        if (r.aperture_kind == kApertureFixed) r.aperture_kind = kApertureGiven;
        if (r.medium_kind == kMediumCatalogFixed) r.medium_kind = kMediumCatalogGlass;
        if (r.medium_kind == kMediumAirFixed) r.medium_kind = kMediumAir;
        // Notes that begin with MG go away with the group, and other notes stay.
        if (r.note && std::strncmp(r.note, "MG", 2) == 0) {
            free_memory(r.note);
            r.note = nullptr;
        }
    }
    // If this was the group being entered, its state must go too, or the next step could mark
    // further surfaces as members of a dissolved group.
    if (first == entry_group_start) reset_insert_state();
}

int make_group(int first, int last)
{
    if (first == last) return kMsgGroupOfOne;
    if (last == lens.image_surface) return kMsgGroupAtImage;
    // A group that overlaps the range is dissolved whole, even outside the range: with a group on
    // 3 to 6, grouping 5 to 8 also ungroups 3 and 4.
    for (int s = first; s <= last; ++s)
        if (in_group(s)) dissolve_group(s);
    int kind = kGroupElement;
    // Air behind a surface before the last one makes this an element group rather than a single
    // element. The medium of the last surface is not examined.
    for (int s = first; s < last; ++s) {
        const int m = surface_table[s].medium_kind;
        if (m == kMediumAir || m == kMediumAirFixed) kind = kGroupElementGroup;
    }
    for (int s = first; s <= last; ++s) {
        surface_table[s].group_kind = std::uint8_t(kind);
        surface_table[s].group_position = s == first ? 1 : s == last ? 3 : 2;
    }
    const int c = lens.current_surface;
    // When the current surface lies in the new group, the entry state takes it over as a finished
    // group, with no end pending.
    if ((flag_test(kBitQuiet) || flag_test(kBitLensEntry)) && c >= first && c <= last) {
        entry_group_end_pending = 0;
        entry_group_kind = kind;
        entry_group_start = first;
        flag_set(kBitGroupEntry);
        if (c > first && c < last) flag_set(kBitNssMemberEntry);
    }
    return 0;
}

int lens_module_command()
{
    SheetQuiet quiet;
    const int s = lens.current_surface;
    switch (current_command) {
    case kRowLensModule: {
        // A new group cannot be opened on surface 0 or while the entry state still holds a group;
        // the command then does nothing.
        if (s < 1 || !surface_in_lens(s) || entry_group_kind != 0) return 0;
        const int kind = argument_int(0);
        static const char* const lines[] = {"LMO NSS\n", "LMO ELE\n", "LMO EGR\n"};
        if (kind < 1 || kind > 3) return 0;
        // Only the first surface is marked now. extend_lens_command adds the inner members, and
        // close_pending_group_end marks the last one.
        surface_table[s].group_kind = std::uint8_t(kind);
        surface_table[s].group_position = 1;
        print_line(lines[kind - 1]);
        entry_group_kind = kind;
        entry_group_start = s;
        entry_group_end_pending = -1;
        flag_set(kBitGroupEntry);
        return 0;
    }
    case kRowLensModuleEnd:
        // Closing comes before the reset, because the reset clears the pending mark that closing
        // depends on.
        close_pending_group_end();
        reset_insert_state();
        echo_command_name("%s\n", current_command);
        return 0;
    case kRowLensModuleName: {
        if (!surface_in_lens(s)) return 0;
        char* name = surface_table[s].group_name;
        // The name is cut or padded with blanks to eleven characters.
        std::snprintf(name, sizeof surface_table[s].group_name, "%-11.11s", argument_text(0));
        char line[32];
        std::snprintf(line, sizeof line, "LMN %s\n", name);
        print_line(line);
        return 0;
    }
    default:
        return 0;
    }
}

int group_command()
{
    // An open group is ended first, so that the commands below meet complete groups.
    close_pending_group_end();
    if (current_command == kRowMakeGroup) {
        int a = argument_int(0), b = argument_int(1);
        if (a > b) std::swap(a, b);
        // Both ends must be surfaces of the lens; the group code indexes the table with them.
        if (a < 0 || !surface_in_lens(b)) return refuse(kMsgNoGroupStart, {fmt_int(a < 0 ? a : b)});
        const int r = make_group(a, b);
        if (r == 0 && !lens_sheet_mode()) {
            echo_command_name("%s ", current_command);
            char line[48];
            std::snprintf(line, sizeof line, "%d %d\n", a, b);
            output_text(line);
        }
        return r;
    }
    const int n = argument_int(0);
    // Only the number of a group's first surface is accepted; any other member is refused.
    if (!surface_in_lens(n) || surface_table[n].group_kind == kGroupNone || surface_table[n].group_position != 1)
        return refuse(kMsgNoGroupStart, {fmt_int(n)});
    dissolve_group(n);
    echo_int_value("%s ", current_command, n);
    return 0;
}

// Flips signs in place and leaves the order of the surfaces alone: curvature 0.02 and thickness 5
// become -0.02 and -5. A second call restores these numbers but not the solves and pickups dropped
// on the way. The caller must pass a range inside the lens.
void invert_surface_range(int first, int last)
{
    for (int s = first; s <= last; ++s) {
        SurfaceRecord& r = surface_table[s];
        r.curvature = -r.curvature;
        r.curvature_x = -r.curvature_x;
        r.thickness = -r.thickness;
        if (r.diffractive) r.diffractive->changed = 1;
        if (r.asphere) {
            for (int k = 0; k < r.asphere->count; ++k) r.asphere->coefficients[k] = -r.asphere->coefficients[k];
            r.asphere->changed = 1;
        }
        if (r.spline) {
            for (int k = 0; k < r.spline->point_count; ++k) r.spline->heights[k] = -r.spline->heights[k];
            r.spline->changed = 1;
        }
        // The negated curvature becomes a given value, so that no solve or pickup determines it
        // any more. The two kinds excluded here keep their settings.
        if (r.curvature_solve_kind != kCurvatureFixed && r.curvature_solve_kind != kCurvatureRTF) {
            r.curvature_solve_kind = kCurvatureGiven;
            r.curvature_pickup_surface = 0;
            r.curvature_solve_value = 0;
        }
        if (r.thickness_solve_kind != kThicknessFixed) {
            r.thickness_solve_kind = kThicknessGiven;
            r.thickness_pickup_surface = 0;
            r.thickness_pickup_surface2 = 0;
            r.thickness_solve_value = 0;
            r.thickness_solve_value2 = 0;
        }
        r.glass_pickup_surface = 0;
        r.aperture_pickup_surface = 0;
        if (r.aperture_kind != kApertureFixed) r.aperture_kind = kApertureGiven;
    }
    glass_resolve_needed = 1;
}

int invert_range_command()
{
    int a = argument_int(0), b = argument_int(1);
    if (!surface_in_lens(a)) return 0;
    // The second number is kept inside the lens as well: both index the surface table.
    b = std::clamp(b, 0, lens.image_surface);
    // The swap follows the clamp, so with image surface 10 the arguments 7 and -2 give 0..7, and 4
    // and 99 give 4..10.
    if (a > b) std::swap(a, b);
    invert_surface_range(a, b);
    if (!lens_sheet_mode()) print_formatted(kMsgInverted, {fmt_int(a), fmt_int(b)});
    int r = 0;
    // During typed lens entry the setup is left to end_lens_entry_command; in sheet mode or
    // outside entry it runs at once.
    if (!(flag_test(kBitLensEntry) && !lens_sheet_mode())) r = run_lens_setup();
    tolerance_results_stale = 1;
    return r;
}

// n is the highest point index, so n = 4 makes arrays of five points. The surface must not have a
// spline yet, because the old pointer is overwritten without being freed.
int create_spline(int surface, int n)
{
    SurfaceRecord& r = surface_table[surface];
    const std::size_t count = std::size_t(n) + 1;
    auto* rec = static_cast<SplineRecord*>(alloc_array(1, sizeof(SplineRecord)));
    double* arrays[4] = {};
    bool ok = rec != nullptr;
    // Looping by reference stores each pointer in arrays, so the failure branch can release what
    // was obtained; slots not reached are still null.
    for (double*& a : arrays) {
        if (!ok) break;
        a = static_cast<double*>(alloc_array(count, sizeof(double)));
        if (!a) ok = false;
        else std::fill(a, a + count, 0.0);
    }
    if (!ok) {
        for (double* a : arrays) free_memory(a);
        free_memory(rec);
        r.spline = nullptr;
        return kOutOfMemory;
    }
    rec->heights = arrays[0];
    rec->slopes = arrays[1];
    rec->knot_curvatures = arrays[2];
    rec->knot_sags = arrays[3];
    rec->point_count = int(count);
    rec->changed = 1;
    // The record is attached to the surface only after every array exists.
    r.spline = rec;
    lens.special_data_changed = 1;
    return 0;
}

// The surface must already have a spline. New arrays are filled first and swapped in only when all
// four exist, so running out of memory leaves the old spline unchanged.
int resize_spline(int surface, int n)
{
    SplineRecord* rec = surface_table[surface].spline;
    const int count = n + 1;
    if (rec->point_count == count) return 0;
    double** fields[4] = {&rec->heights, &rec->slopes, &rec->knot_curvatures, &rec->knot_sags};
    double* grown[4] = {};
    for (int k = 0; k < 4; ++k) {
        grown[k] = static_cast<double*>(alloc_array(std::size_t(count), sizeof(double)));
        if (!grown[k]) {
            for (double* g : grown) free_memory(g);
            return kOutOfMemory;
        }
        // The common part is kept: growing from 5 to 8 points copies 5 and zeroes 3, while
        // shrinking from 8 to 5 drops the last 3.
        const int keep = std::min(rec->point_count, count);
        std::copy(*fields[k], *fields[k] + keep, grown[k]);
        std::fill(grown[k] + keep, grown[k] + count, 0.0);
    }
    for (int k = 0; k < 4; ++k) {
        free_memory(*fields[k]);
        *fields[k] = grown[k];
    }
    rec->point_count = count;
    rec->changed = 1;
    lens.special_data_changed = 1;
    return 0;
}

void free_spline_table(int surface)
{
    SplineRecord*& rec = surface_table[surface].spline;
    if (!rec) return;
    free_memory(rec->heights);
    free_memory(rec->slopes);
    free_memory(rec->knot_curvatures);
    free_memory(rec->knot_sags);
    free_memory(rec);
    rec = nullptr;
}

int spline_table_command()
{
    SheetQuiet quiet;
    const int s = lens.current_surface;
    if (!surface_in_lens(s)) return 0;
    SurfaceRecord& r = surface_table[s];
    int result = 0;
    switch (current_command) {
    case kRowSpline: {
        const int n = argument_int(0);
        // The message carries the highest valid index, or 0 when there is no spline yet.
        if (n < 0) return refuse(kMsgSplineIndex, {fmt_int(r.spline ? r.spline->point_count - 1 : 0)});
        if (r.asphere) {
            // The asphere gives way to the spline only after confirmation; a nonzero answer
            // cancels before anything has changed.
            if (show_message_box(kMsgReplaceAsphere, {fmt_int(s)}) != 0) return kCancelled;
            set_asphere_kind(s, -1, 0);  // an unknown kind removes the record
        }
        result = r.spline ? resize_spline(s, n) : create_spline(s, n);
        if (result == 0) echo_int_value("%s ", current_command, n);
        break;
    }
    case kRowSplineHeight:
    case kRowSplineSlope: {
        if (!r.spline) return refuse(kMsgNoSpline);
        const int i = argument_int(0);
        if (i < 0 || i >= r.spline->point_count) return refuse(kMsgSplineIndex, {fmt_int(r.spline->point_count - 1)});
        const double v = argument_real(1);
        const bool height = current_command == kRowSplineHeight;
        (height ? r.spline->heights : r.spline->slopes)[i] = v;
        if (!lens_sheet_mode()) {
            print_formatted(height ? kMsgSplineHeight : kMsgSplineSlope, {fmt_int(i)});
            // The extra blank lines up values behind one-digit and two-digit indices.
            if (i < 10) output_text(" ");
            put_real_line(v);
        }
        r.spline->changed = 1;
        break;
    }
    case kRowSplineRemove:
        free_spline_table(s);
        if (!lens_sheet_mode()) echo_command_name("%s\n", current_command);
        lens.special_data_changed = 1;
        break;
    default:
        return 0;
    }
    // In sheet mode a successful change is followed by lens setup, whose result becomes the
    // command's result; a typed command returns without it.
    if (result == 0 && lens_sheet_mode()) {
        quiet.on();
        result = run_lens_setup();
    }
    return result;
}

int perfect_lens_command()
{
    const int s = lens.current_surface;
    if (s == 0 || !surface_in_lens(s)) return refuse(kMsgObjectSurface, {fmt_int(s)});
    SheetQuiet quiet;
    SurfaceRecord& r = surface_table[s];
    if (current_command == kRowPerfectFocal || current_command == kRowPerfectMagnification) {
        // Whichever value is entered first creates the record with both values 0 and flattens the
        // surface. The other command then finds the record and changes only its own value.
        if (!r.perfect_lens) {
            r.perfect_lens = static_cast<PerfectLensRecord*>(alloc_array(1, sizeof(PerfectLensRecord)));
            if (!r.perfect_lens) return kOutOfMemory;
            r.perfect_lens->focal_length = 0;
            r.perfect_lens->magnification = 0;
            // A perfect lens is a plane surface with a given curvature.
            r.curvature = 0;
            r.curvature_solve_kind = kCurvatureGiven;
            r.curvature_pickup_surface = 0;
            r.curvature_solve_value = 0;
        }
        const double v = argument_real(0);
        (current_command == kRowPerfectFocal ? r.perfect_lens->focal_length : r.perfect_lens->magnification) = v;
        echo_real_value("%s ", current_command, v);
    } else if (current_command == kRowPerfectRemove) {
        // Removing the record does not bring back the curvature the surface had before it became a
        // perfect lens.
        free_memory(r.perfect_lens);
        r.perfect_lens = nullptr;
        if (!lens_sheet_mode()) echo_command_name("%s\n", current_command);
    }
    if (!lens_sheet_mode()) return 0;
    quiet.on();
    return run_lens_setup();
}

}  // namespace vr
