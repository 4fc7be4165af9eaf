/*
 * Lets a surface take its glass, curvature, thickness, aperture, decentering or diffractive data
 * from an earlier surface. The work has two stages: the pickup command checks the surfaces and
 * records a link with its source, sign and offset, and separate functions later copy the numbers
 * behind a link into the target. The command hands its checked surfaces to apply_pickup, which
 * returns message numbers that the command then formats. Both stages work on the shared surface
 * table, and the copy functions expect the link to be stored there already. With the quiet bit
 * set, the command also runs lens setup itself.
 */
#include "optics/lens/pickups.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/lens/surface_setters.h"

namespace vr {
namespace {

// Argument records that ask for what the command line left out.
constexpr int kArgCurvatureOffset = 304;
// Serves both the thickness and the distance pickups, whose offsets are asked for in the same way.
constexpr int kArgThicknessOffset = 1309;
constexpr int kArgSecondSurfaceReversed = 702;
constexpr int kArgSecondSurface = 703;


// Lens files write a pickup as (item, source, value) and a distance pickup as (item, source,
// second source, value); the value always carries a '.', so a real third argument is the value.
bool third_is_value()
{
    // With a fourth argument present the third is the second source, whatever its type. So (item,
    // 3, 0.5) has offset 0.5, while (item, 3, 5, 0.5) has second source 5 and offset 0.5.
    return argument_settled(2) && argument_type(2) == 2 && !argument_settled(3);
}

// The offset argument, asked for when the line did not give it.
int offset_argument(int record, double* offset)
{
    // The fourth argument wins; the third is used only when third_is_value accepts it.
    if (argument_settled(3) || third_is_value()) {
        *offset = argument_real_settled(argument_settled(3) ? 3 : 2);
        return 0;
    }
    ArgumentCell cell{};
    const int r = ask_argument(record, cell);
    // A failed or abandoned question is passed up before the offset is written, so callers can
    // return without having changed the surface.
    if (r != 0) return r;
    *offset = cell_real(&cell);
    return 0;
}

// A coefficient record laid out as one block: the header, the working values, the entered ones.
template <class Record>
Record* new_coefficient_record(int capacity, int count)
{
    // Each array gets the larger of the two numbers, so count entries fit even if capacity is
    // smaller. With capacity 4 and count 6, twelve doubles follow the header and the entered
    // values start at the seventh.
    const int n = std::max(capacity, count);
    const std::size_t bytes = sizeof(Record) + 2 * std::size_t(std::max(n, 0)) * sizeof(double);
    // Header and arrays share one allocation, so a single free_memory on the record releases
    // everything. The array pointers must not be freed on their own.
    void* block = alloc_array(1, bytes);
    if (!block) return nullptr;
    std::memset(block, 0, bytes);
    Record* r = new (block) Record{};
    // The doubles start right behind the header, which requires the record's size to be a multiple
    // of the alignment of double.
    double* arrays = reinterpret_cast<double*>(reinterpret_cast<char*>(block) + sizeof(Record));
    r->capacity = std::int16_t(capacity);
    r->count = std::int16_t(count);
    r->work_coefficients = arrays;
    r->coefficients = arrays + n;
    return r;
}

// Unlike a coefficient record, a spline owns four separate arrays, which must go before the record
// that points to them. The pointer is taken by reference so that the table entry becomes null and
// cannot be freed twice.
void free_spline(SplineRecord*& s)
{
    if (!s) return;
    free_memory(s->heights);
    free_memory(s->slopes);
    free_memory(s->knot_curvatures);
    free_memory(s->knot_sags);
    free_memory(s);
    s = nullptr;
}

SplineRecord* new_spline(int n)
{
    auto* s = static_cast<SplineRecord*>(alloc_array(1, sizeof(SplineRecord)));
    if (!s) return nullptr;
    *s = SplineRecord{};
    // At least one element is requested, so a spline with 0 points still gets real arrays and is
    // not mistaken for a failed allocation.
    const std::size_t m = std::size_t(std::max(n, 1));
    s->heights = static_cast<double*>(alloc_array(m, sizeof(double)));
    s->slopes = static_cast<double*>(alloc_array(m, sizeof(double)));
    s->knot_curvatures = static_cast<double*>(alloc_array(m, sizeof(double)));
    s->knot_sags = static_cast<double*>(alloc_array(m, sizeof(double)));
    // The record is complete or not handed out at all: if one array is missing, the others are
    // released. free_spline then passes null to free_memory for the missing ones.
    if (!s->heights || !s->slopes || !s->knot_curvatures || !s->knot_sags) {
        free_spline(s);
        return nullptr;
    }
    s->point_count = n;
    return s;
}

// Makes the target's asphere match the source's, with the sign of each coefficient turned when
// reversed. Returns 0 or the memory message.
int copy_asphere(const SurfaceRecord& src, SurfaceRecord& t, bool reversed)
{
    const AsphereRecord* a = src.asphere;
    if (!a) {
        // Without a source asphere only a general one is removed from the target; a record of
        // another kind stays.
        if (t.asphere && t.asphere->kind == kAsphereGeneral) {
            free_memory(t.asphere);
            t.asphere = nullptr;
        }
        return 0;
    }
    // A record of the same kind and count is reused and overwritten; otherwise it is replaced,
    // because the arrays are sized when the block is made.
    if (!t.asphere || t.asphere->kind != a->kind || t.asphere->count != a->count) {
        free_memory(t.asphere);
        t.asphere = new_coefficient_record<AsphereRecord>(a->capacity, a->count);
        if (!t.asphere) {
            // Without memory the target stops being a pickup: its record is already gone, and the
            // curvature is marked as given.
            t.curvature_solve_kind = kCurvatureGiven;
            return kMsgPickupMemory;
        }
    }
    AsphereRecord& r = *t.asphere;
    r.kind = a->kind;
    r.capacity = std::max(r.capacity, a->capacity);
    r.count = a->count;
    r.base_kind = a->base_kind;
    // Only the entered coefficients are copied, not the working values. A source value of 2e-5
    // arrives as -2e-5 in a reversed pickup.
    for (int i = 0; i < a->count; ++i) r.coefficients[i] = reversed ? -a->coefficients[i] : a->coefficients[i];
    r.changed = 1;
    return 0;
}

// A source without a spline leaves the target's spline as it is. If memory runs out, the old
// spline is already freed and the target has none.
int copy_spline(const SurfaceRecord& src, SurfaceRecord& t, bool reversed)
{
    const SplineRecord* s = src.spline;
    if (!s) return 0;
    if (!t.spline || t.spline->point_count != s->point_count) {
        free_spline(t.spline);
        t.spline = new_spline(s->point_count);
        if (!t.spline) return kMsgPickupMemory;
    }
    SplineRecord& r = *t.spline;
    // Heights are positions and keep their sign, while slopes turn with the surface. The knot
    // curvatures and sags are zeroed rather than copied, since the old ones belonged to the
    // previous slopes.
    for (int i = 0; i < s->point_count; ++i) {
        r.heights[i] = s->heights[i];
        r.slopes[i] = reversed ? -s->slopes[i] : s->slopes[i];
        r.knot_curvatures[i] = r.knot_sags[i] = 0.0;
    }
    r.point_count = s->point_count;
    r.changed = 1;
    return 0;
}

// An existing record is kept with its values; only a new one is reset.
int give_coordinate_record(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    if (s.coordinates) return 0;
    s.coordinates = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
    if (!s.coordinates) return kMsgRecordAllocation;
    *s.coordinates = CoordinateRecord{};
    // Works by surface number, so the record must already be in the table.
    reset_coordinate_record(surface);
    return 0;
}

// Prepares a record of the source's size and kind, with the coefficients left at zero;
// pickup_diffractive_record brings in their values. The two surfaces must differ, because the
// target's record is freed before the source's is read.
int copy_diffractive_layout(int source, int surface)
{
    SurfaceRecord& s = surface_table[surface];
    const DiffractiveRecord* d = surface_table[source].diffractive;
    free_memory(s.diffractive);
    s.diffractive = nullptr;
    // A source without a record leaves the target without one too, and this counts as success.
    if (!d) return 0;
    s.diffractive = new_coefficient_record<DiffractiveRecord>(d->capacity, d->count);
    if (!s.diffractive) return kMsgRecordAllocation;
    s.diffractive->kind = d->kind;
    s.diffractive->pickup_surface = std::int16_t(source);
    s.diffractive->design_wavelength = d->design_wavelength;
    s.diffractive->changed = 1;
    s.diffractive_mark = surface_table[source].diffractive_mark;
    lens.special_data_changed = 1;
    return 0;
}

// A negative second stands for no second source, and an offset of 0 is left out. For sources 3 and
// 5 the number part reads " 3 5".
void echo_pickup(const char* keyword, int source, int second, double offset)
{
    print_offered_message(kMsgPickupEcho, 0, keyword);
    char buf[64];
    if (second >= 0) std::snprintf(buf, sizeof buf, " %d %d", source, second);
    else std::snprintf(buf, sizeof buf, " %d", source);
    output_text(buf);
    if (offset != 0.0) {
        output_text("  +");
        put_real(offset);
    }
    output_text("\n");
}

// The change itself: 0, a refusal message, -9998 or -9999.
int apply_pickup(int code, int surface, int source)
{
    SurfaceRecord& s = surface_table[surface];
    const SurfaceRecord& src = surface_table[source];
    // The quiet bit marks work done from a sheet; the refusals for variable glass and curvature
    // are then skipped, but those for fixed items still hold.
    const bool sheet = flag_test(kBitQuiet);
    double offset = 0;
    switch (code) {
    case kPickupGlass: {
        if (!sheet && surface_item_is_variable(surface, 5)) return kMsgGlassVariable;
        if (s.medium_kind == kMediumCatalogFixed || s.medium_kind == kMediumAirFixed) return kMsgGlassFixed;
        if (src.medium_kind == kMediumMirror) return kMsgPickupFromMirror;
        // The name goes through a local copy, so set_glass is not handed a pointer into the
        // surface table. The size includes the terminator.
        char name[kGlassNameLength + 1];
        std::memcpy(name, src.glass_name, sizeof name);
        const int r = set_glass(surface, kMediumGlassPickup, name, source);
        // Set before the result is looked at, so it also holds after set_glass has failed.
        glass_resolve_needed = 1;
        if (r != 0) return r;
        echo_pickup("GLA", source, -1, 0);
        return 0;
    }
    case kPickupCurvature:
    case kPickupCurvatureReversed: {
        if (!sheet && surface_item_is_variable(surface, kVariableCurvature)) return kMsgCurvatureVariable;
        if (s.curvature_solve_kind == kCurvatureFixed) return kMsgCurvatureFixed;
        // The offset is settled before the asphere is freed; a question that fails here leaves the
        // surface as it was.
        if (const int r = offset_argument(kArgCurvatureOffset, &offset)) return r;
        // Lens setup copies the source's record.
        free_memory(s.asphere);
        s.asphere = nullptr;
        // Records the link only; pickup_curvature_data works out the curvature from the source.
        set_curvature(surface, code == kPickupCurvature ? kCurvaturePickup : kCurvaturePickupReversed, source, offset, 0);
        echo_pickup(code == kPickupCurvature ? "CV " : "CVM", source, -1, offset);
        return 0;
    }
    case kPickupThickness:
    case kPickupThicknessReversed: {
        // This check looks at lens.current_surface, which is the surface the command passes in
        // here.
        if (const int r = check_thickness_pickup_allowed()) return r;
        if (const int r = offset_argument(kArgThicknessOffset, &offset)) return r;
        set_thickness(surface, code == kPickupThickness ? kThicknessPickup : kThicknessPickupReversed, source, 0, offset, 0, 0);
        echo_pickup(code == kPickupThickness ? "TH " : "THM", source, -1, offset);
        return 0;
    }
    case kPickupDistance:
    case kPickupDistanceReversed: {
        if (const int r = check_thickness_pickup_allowed()) return r;
        const bool second_given = argument_settled(2) && !third_is_value();
        int second = second_given ? argument_int_settled(2) : 0;
        // A second source below 1 counts back from the current surface: on surface 8, -2 means 6
        // and 0 means 8 itself.
        if (second_given && second < 1) second += surface;
        // A file's line with one source and the value leaves the second source at 0.
        if (!third_is_value() && (!second_given || second < source || second > surface)) {
            // Asked when the second source is absent or lies outside the range from source to
            // surface. With source 3 on surface 8, a given 9 or 2 leads to the question.
            ArgumentCell cell{};
            const int r = ask_argument(code == kPickupDistance ? kArgSecondSurface : kArgSecondSurfaceReversed, cell);
            if (r != 0) return r;
            second = cell_int(&cell);
            if (second < 1) second += surface;
            // An answer that still names no surface between the two is refused like a bad source.
            if (second < source || second > surface) return kMsgPickupSource;
        }
        // Comes after the second source is settled, so a bad source is refused before an offset is
        // asked for.
        if (const int r = offset_argument(kArgThicknessOffset, &offset)) return r;
        set_thickness(surface, code == kPickupDistance ? kThicknessLN : kThicknessLNM, source, second, offset, 0, 0);
        echo_pickup(code == kPickupDistance ? "LN " : "LNM", source, second, offset);
        return 0;
    }
    case kPickupAperture:
        if (s.aperture_kind == kApertureFixed) return kMsgApertureFixed;
        set_aperture(surface, kAperturePickup, source, 0);
        s.aperture_checked = 0;
        echo_pickup("AP ", source, -1, 0);
        return 0;
    case kPickupDecenter:
    case kPickupDecenterReversed: {
        // A reversed pickup is refused when the source's coordinates are linked globally; the
        // plain form has no such limit.
        if (code == kPickupDecenterReversed && src.global_link) return kMsgReversedDecenterGlobal;
        if (const int r = give_coordinate_record(surface)) return r;
        // Only the link and its sign are stored, +1 or -1; the source's decenters and tilts are
        // not copied here.
        s.coordinates->link_surface = std::int16_t(source);
        s.coordinates->pickup_sign = code == kPickupDecenter ? 1 : -1;
        echo_pickup(code == kPickupDecenter ? "TD " : "TDM", source, -1, 0);
        return 0;
    }
    case kPickupDiffractive: {
        if (const int r = copy_diffractive_layout(source, surface)) return r;
        echo_pickup("DFC", source, -1, 0);
        return 0;
    }
    default: return kMsgPickupItem;
    }
}

}  // namespace

// Returns 0 when the current surface may take a thickness pickup, else the message number of the
// refusal. The caller must have made the surface current.
int check_thickness_pickup_allowed()
{
    const SurfaceRecord& s = surface_table[lens.current_surface];
    // Inside a non-sequential group only the surface at group position 3 may carry the pickup.
    if (s.group_kind == kGroupNonSequential && s.group_position != 3) return kMsgGroupThickness;
    if (!flag_test(kBitQuiet) && surface_item_is_variable(lens.current_surface, kVariableThickness))
        return kMsgThicknessVariable;
    if (s.thickness_solve_kind == kThicknessFixed) return kMsgThicknessFixed;
    return 0;
}

// Arguments are the item code, the source, then what the item needs. Refusals from apply_pickup
// come back as plain numbers and are formatted here with the surface number.
int surface_pickup_command()
{
    const int surface = lens.current_surface;
    // Surface 0 has no earlier surface to take data from.
    if (surface == 0) return kMsgPickupObject;
    // The current surface indexes the table: outside the lens nothing is changed.
    if (!surface_in_lens(surface)) return format_offered_message(kMsgPickupSource, surface);
    // A negative source counts back from the current one: on surface 5, -2 means 3, while -6 gives
    // -1 and is refused. Unlike the second source of a distance pickup, 0 here means surface 0.
    int source = argument_int_settled(1);
    if (source < 0) source += surface;
    // The source must come strictly before the surface, so links made here cannot form a loop.
    if (source < 0 || source >= surface) return format_offered_message(kMsgPickupSource, surface);
    const bool sheet = flag_test(kBitQuiet);
    if (sheet) set_text_output_enabled(false);
    const int result = apply_pickup(argument_int_settled(0), surface, source);
    if (sheet) {
        set_text_output_enabled(true);
        if (result == 0) {
            // A setup failure is reported for the surface where setup stopped, which need not be
            // this one. The pickup itself stays in place.
            const int setup = lens_setup();
            if (setup != 0) return format_offered_message(setup, lens.setup_surface);
        }
    }
    // -9998 and -9999 are results rather than message numbers, so they are handed on unformatted.
    if (result == 0 || result == -9998 || result == -9999) return result;
    return format_offered_message(result, surface);
}

// Copies the source's shape into a target whose curvature link is already set. The sign comes from
// the target's solve kind, and any kind but the reversed one is treated as a plain pickup. Returns
// 0 without copying if either surface is outside the lens.
int pickup_curvature_data(int source, int target)
{
    if (!surface_in_lens(source) || !surface_in_lens(target)) return 0;
    const SurfaceRecord& src = surface_table[source];
    SurfaceRecord& t = surface_table[target];
    const bool reversed = t.curvature_solve_kind == kCurvaturePickupReversed;
    t.conic = src.conic;
    t.conic_x = src.conic_x;
    t.toric_kind = src.toric_kind;
    // toric_kind was copied just above, so this test sees the source's kind, not the target's
    // former one.
    const bool x_section = t.toric_kind != 0 || src.shape_code == kShapeToroidalAsphere;
    // The solve value is added as the offset: with 0.01 and a source curvature of 0.05, the
    // reversed pickup gives -0.04 and the plain one 0.06. The x curvature takes no offset.
    if (reversed) {
        t.curvature = t.curvature_solve_value - src.curvature;
        if (x_section) t.curvature_x = -src.curvature_x;
    } else {
        t.curvature = t.curvature_solve_value + src.curvature;
        if (x_section) t.curvature_x = src.curvature_x;
    }
    // A failed asphere copy ends the work, so the spline is left untouched.
    if (copy_asphere(src, t, reversed) != 0) return kMsgPickupMemory;
    return copy_spline(src, t, reversed);
}

// source indexes the surface table, while source_number is what is written into the record as its
// link; the caller may pass different numbers.
int pickup_diffractive_record(int source, int target, int source_number)
{
    if (!surface_in_lens(source) || !surface_in_lens(target)) return 0;
    const DiffractiveRecord* d = surface_table[source].diffractive;
    // Nothing to copy: the target keeps whatever record it has.
    if (!d) return 0;
    SurfaceRecord& t = surface_table[target];
    if (!t.diffractive || t.diffractive->kind != d->kind || t.diffractive->count != d->count) {
        free_memory(t.diffractive);
        t.diffractive = new_coefficient_record<DiffractiveRecord>(d->capacity, d->count);
        if (!t.diffractive) return kMsgPickupMemory;
        t.diffractive->kind = d->kind;
        t.diffractive->pickup_surface = std::int16_t(source_number);
        t.diffractive->zrt = d->zrt;
        std::memcpy(t.diffractive->label, d->label, sizeof d->label);
    }
    DiffractiveRecord& r = *t.diffractive;
    // Kind and count agree by now, so the target's array holds d->count values. The sign is never
    // turned, as this item has no reversed form.
    std::copy(d->coefficients, d->coefficients + d->count, r.coefficients);
    r.design_wavelength = d->design_wavelength;
    t.diffractive_mark = surface_table[source].diffractive_mark;
    r.changed = 1;
    return 0;
}

// Refreshes one aperture entry from the entry its link names. The copy takes the source entry as
// it stands, so in a chain of pickups the earlier link must be refreshed first.
void pickup_special_aperture(int surface, int entry)
{
    SpecialApertureEntry& e = surface_table[surface].special_apertures[entry];
    const int from = e.pickup_surface;
    // Letters number the entries from 'A': 'C' is index 2.
    const int index = e.pickup_letter - 'A';
    // The order of the tests matters: a letter below 'A' would give a negative index, and the
    // surface must be in the lens before the table is read. An entry may pick up from another
    // entry of its own surface, but not from itself.
    if (e.pickup_letter >= 'A' && surface_in_lens(from) && (from != surface || index != entry) &&
        surface_table[from].special_apertures && index < surface_table[from].special_aperture_count) {
        const SpecialApertureEntry& s = surface_table[from].special_apertures[index];
        std::copy(s.values, s.values + 9, e.values);
        e.type = s.type;
        e.action = s.action;
        return;
    }
    // A link that names no usable entry is dropped. The values, type and action stay, and the
    // entry goes on as one of its own.
    e.pickup_surface = 0;
    e.pickup_letter = ' ';
}

}  // namespace vr
