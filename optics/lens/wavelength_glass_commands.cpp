/*
 * Carries out the commands for wavelengths and weights and, on the current surface, for glass,
 * hologram data, toric curvature and coordinates. A handler takes the row from current_command and
 * its values from the shared argument vector, changes the lens records and echoes or lists the
 * outcome. A result of 0 means done or nothing to do; other results are message codes. Lens setup
 * follows through setup_then, for wavelengths unless a lens is being entered outside the lens
 * sheet, for the others only in the lens sheet. Outside the sheet the glass command leaves
 * glass_resolve_needed set instead.
 */
#include "optics/lens/wavelength_glass_commands.h"

#include <cmath>
#include <cstring>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/surface_data_commands.h"
#include "optics/lens/surface_setters.h"
#include "optics/lens/surface_editing.h"

namespace vr {

namespace {

// Caps the number of arguments the weight list reads.
constexpr int kListedValues = 24;
// The glass command's indices, one per wavelength, follow the model switch and the glass text.
constexpr int kGlassIndexArgument = 2;
constexpr double kFallbackWavelength = 0.58756;
// Further values of a list stand 12 blanks in; the real is printed after one blank.
constexpr const char* kIndent = "           ";

// Used for gradient-index coefficients, where a zero means the value was not entered.
bool is_zero(double v) { return std::fabs(v) < 1e-40; }

// A value list: the first after the message, every further one on its own line after 12 blanks.
void print_value_list(int message, int count, double (*value)(int))
{
    print_message(message);
    for (int i = 0; i < count; ++i) {
        if (i > 0) output_text(kIndent);
        put_real_line(value(i));
    }
    if (count == 0) output_text("\n");
}

double listed_wavelength(int i) { return lens.wavelength_table[i].wavelength; }
double listed_weight(int i) { return lens.wavelength_table[i].weight; }

// The sign of the service's value is ignored, and a value of 0 or above 100 is not accepted as a
// wavelength: 587.56 would give 0.58756.
double default_wavelength()
{
    const double w = std::fabs(lens_services.wavelength_default ? lens_services.wavelength_default(0) : kFallbackWavelength);
    return (w == 0 || w > 100) ? kFallbackWavelength : w;
}

// Table glasses hold one index per wavelength; a new set of wavelengths would leave them
// pointing at the wrong ones.
bool table_glasses_in_use()
{
    for (int i = 1; i <= lens.image_surface; ++i) {
        const SurfaceRecord& s = surface_table[i];
        // A first index of 1 or -1 does not count as a glass, so such a surface does not block new
        // wavelengths.
        if (s.medium_kind == kMediumTableGlass && s.index_table && std::fabs(s.index_table[0]) != 1.0) return true;
    }
    return false;
}

// Replaces the wavelengths from the first entry on and sets their weights to 1; without arguments
// it only lists them. A result of 1 tells wavelength_command that nothing changed, so that it
// marks nothing stale and skips the setup.
int all_wavelengths_row()
{
    if (!flag_test(kBitLensEntry) && !flag_test(kBitReadingLens) && table_glasses_in_use()) {
        show_message(kMsgTableGlassesInUse);
        return 1;  // nothing changed
    }
    if (argument_given(0)) {
        // The old index could lie beyond the end of a shorter new list.
        lens.current_wavelength = 0;
        int count = 0;
        bool too_many = false;
        // The list ends at the first omitted argument, so values after a gap are not read.
        for (int i = 0; argument_given(i); ++i) {
            // The surplus is reported further down, after the values that fit have been stored.
            if (i >= max_wavelengths) {
                too_many = true;
                break;
            }
            double w = argument_real(i);
            if (w <= 0) {
                w = default_wavelength();
                show_message(kMsgWavelengthReplaced);
            }
            lens.wavelength_table[i].wavelength = w;
            lens.wavelength_table[i].weight = 1.0;
            count = i + 1;
        }
        lens.wavelength_count = count;
        if (too_many) show_message(kMsgTooManyWavelengths, {fmt_int(max_wavelengths)});
    }
    print_value_list(kMsgWavelengthList, lens.wavelength_count, listed_wavelength);
    return 0;
}

// An omitted argument keeps its old weight, so gaps are allowed here, unlike in the wavelength
// list: giving the first and third values leaves the second weight alone.
int all_weights_row()
{
    for (int i = 0; i < lens.wavelength_count && i < kListedValues; ++i) {
        if (!argument_given(i)) continue;
        const double w = argument_real(i);
        if (w < 0) {
            show_message(kMsgNegativeWeight);
            // A negative weight is passed over with a message and the remaining ones are still
            // taken.
            continue;
        }
        lens.wavelength_table[i].weight = w;
    }
    print_value_list(kMsgWeightList, lens.wavelength_count, listed_weight);
    return 0;
}

// Returns 1, for no change, when an argument is missing or has the wrong type.
int one_entry_row(int row)
{
    const int t0 = argument_type(0), t1 = argument_type(1);
    if (!argument_given(0) || !argument_given(1) || t0 != kTypeInt || (t1 != kTypeReal && t1 != kTypeInt)) return 1;
    const int n = argument_int(0);
    // The table holds max_wavelengths entries; a number outside it is refused before it is touched.
    if (n < 1 || n > max_wavelengths) return refuse(kMsgWavelengthNumber, {fmt_int(n), fmt_int(max_wavelengths)});
    const double value = argument_real(1);
    WavelengthEntry* table = lens.wavelength_table;
    if (n > lens.wavelength_count) {
        // Entries skipped over get the first wavelength and weight 0, so they are defined but
        // carry no weight. With 3 wavelengths present, entering wavelength 6 fills 4 and 5 this
        // way, gives 6 the new value with weight 1 and raises the count to 6.
        for (int i = lens.wavelength_count; i < n - 1; ++i) table[i] = {table[0].wavelength, 0.0};
        table[n - 1] = row == kRowWavelength ? WavelengthEntry{value, 1.0} : WavelengthEntry{table[0].wavelength, value};
        lens.wavelength_count = n;
    } else if (row == kRowWavelength) {
        table[n - 1].wavelength = value;
    } else {
        table[n - 1].weight = value;
    }
    print_message(row == kRowWavelength ? kMsgWavelengthN : kMsgWeightN, {fmt_int(n)});
    put_real_line(value);
    return 0;
}

// The number of coefficient rows to complete for a gradient kind. Kinds not listed give 0, so
// nothing is filled in for them.
int grin_row_count(int kind)
{
    switch (kind) {
    case 1: case 3: case 8: case 9: return 8;
    case 2: case 5: case 6: return 1;
    case 4: case 10: return 4;
    default: return 0;
    }
}

// ---- Glass ----

int find_table_entry(const char* padded)
{
    // The name must be padded to the full kGlassNameLength, since that many characters are
    // compared. Testing the dispersion kind keeps a glass of another kind with the same name from
    // matching. Entry 0 is not searched.
    for (int i = 1; i < glass_cache_count; ++i)
        if (glass_cache[i].dispersion_kind == kDispersionTable && std::memcmp(glass_cache[i].name, padded, kGlassNameLength) == 0)
            return i;
    return -1;
}

void list_glass(const SurfaceRecord& s)
{
    print_message(kMsgGlassSet, {fmt_text(s.glass_name)});
    if (s.medium_kind != kMediumTableGlass) return;
    const int e = find_table_entry(s.glass_name);
    print_message(kMsgTableIndices);
    if (e < 0) {
        output_text("\n");
        return;
    }
    const GlassCacheEntry& g = glass_cache[e];
    // A wavelength of 0 ends the stored table, which may be shorter than the lens's wavelength
    // list.
    for (int i = 0; i < lens.wavelength_count && g.table_wavelengths[i] > 0; ++i) {
        if (i > 0) output_text(kIndent);
        put_real_line(g.table_values[i]);
    }
}

// The order of the tests is the precedence: mirror names and AIR win over the model switch, the
// model switch over FIX, and FIX over given indices. The catalogs are searched only when none of
// these applies. Without a glass text nothing happens.
int glass_row(int row, int surface)
{
    if (!argument_given(1)) return 0;
    char name[kGlassNameLength + 1];
    pad_glass_name(argument_text(1), name);
    std::string bare = trimmed_glass_name(name);
    const bool mirror = bare == "RFL" || bare == "REFLECT";
    const bool hatched = bare == "RFH" || bare == "REFL_HATCH";
    if (mirror || hatched) {
        // The object surface cannot be a mirror; the request is passed over without a message.
        if (surface == 0) return 0;
        return set_glass(surface, kMediumMirror, mirror ? "REFLECT" : "REFL_HATCH", 0);
    }
    if (bare == "AIR") return set_glass(surface, kMediumAir, name, 0);
    if (argument_int(0) != 0) return set_glass(surface, kMediumModelGlass, name, 0);
    if (bare == "FIX") {
        // The table or model glass gives way to the nearest catalog glass, after a question.
        offer_catalog_glass(surface, -1);
        return 0;
    }
    // One given index is enough to make it a table glass. Only the name is handed on here, so the
    // argument vector must still be in its shifted form during the call.
    if (argument_given(kGlassIndexArgument)) return set_glass(surface, kMediumTableGlass, name, 0);
    if (find_catalog_glass(name, nullptr) >= 0)
        return set_glass(surface, row == kRowGlassFixed ? kMediumCatalogFixed : kMediumCatalogGlass, name, 0);
    print_message(kMsgGlassNotInCatalogs, {fmt_text(name)});
    // An unknown name leaves the surface as air and not with its old glass. The code returned also
    // keeps glass_command from listing a glass.
    set_glass(surface, kMediumAir, "AIR", 0);
    return kMsgGlassUnknown;
}

// ---- Coordinates ----

CoordinateRecord* new_link_record()
{
    auto* r = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
    if (r) *r = CoordinateRecord{};
    return r;
}

// In this context the return and global rows also convert the thickness or the decenters when a
// link is made or removed.
bool surface_command_context() { return flag_test(kBitQuiet) || flag_test(kBitSurfaceCommand); }

// A link target: relative when below 1, shifted by the insertion offset while lens lines are
// inserted (no insertion shifts numbers yet, so the offset is 0).
int link_target(int current)
{
    // On surface 7, an argument of -2 gives 5, 0 gives 7 itself and 3 gives 3. The range is left
    // to the caller, since the return and global rows allow different targets.
    int n = argument_int(0);
    if (n < 1) n += current;
    return n;
}

// A target of 0 stands for no global reference, as used when the link is removed. Without the
// service the decenters keep their values.
void rebase(int surface, int target)
{
    if (lens_services.rebase_surface_decenter) lens_services.rebase_surface_decenter(surface, target);
}

void echo_name_line(int row)
{
    if (!lens_sheet_mode()) echo_command_name("%s\n", row);
}

// Returns 0 or the code of a refusal. The mode, decenter and tilt rows are handled together first,
// because they share the preparation of the record.
int coordinates_row(int row, int surface)
{
    SurfaceRecord& s = surface_table[surface];
    int e = 0;
    if (row >= kRowDecenterMode && row <= kRowTiltC) {
        // Refused before anything is prepared, so a refusal changes nothing.
        if (row == kRowDecenterMode && argument_int(0) < 0 && s.bend) return kMsgBendTiltFirst;
        // The lenient check: a decenter pickup on the surface is dropped with a message, because
        // the value entered now replaces it.
        if ((e = check_coordinate_pickups(false)) != 0) return e;
        if ((e = ensure_coordinate_record(surface)) != 0) return e;
        CoordinateRecord& c = *s.coordinates;
        if (row == kRowDecenterMode) {
            const int n = argument_int(0);
            // The argument is reduced to its sign: a negative value gives -1, and 0 or a positive
            // value gives 1.
            c.decenter_mode = n < 0 ? -1 : 1;
            echo_int_value("%s  ", row, c.decenter_mode);
            return 0;
        }
        // Indexed by the distance from kRowDecenterX, so the pointers must stand in the same order
        // as the row numbers.
        double* field[] = {&c.decenter_x, &c.decenter_y, &c.decenter_z, &c.tilt_a, &c.tilt_b, &c.tilt_c};
        *field[row - kRowDecenterX] = argument_real(0);
        echo_real_value("%s ", row, argument_real(0));
        return 0;
    }
    const int image = lens.image_surface;
    switch (row) {
    case kRowReturn: {
        if (s.bend) return kMsgBendNoLinks;
        // Within a non-sequential group, only the last surface may carry a return.
        if (surface == 0 || (s.group_kind == kGroupNonSequential && s.group_position != 3))
            return refuse(kMsgLinkSurface, {fmt_int(surface)});
        const int n = link_target(surface);
        // A return may name its own surface or an earlier one, but not a later one.
        if (n > surface || n < 1) return refuse(kMsgReturnTarget, {fmt_int(n)});
        if (!s.return_link && !(s.return_link = new_link_record())) return refuse(kMsgRecordAllocation, {fmt_int(surface)});
        // The thickness now counts from the target's vertex, so it is recalculated to keep the
        // next surface in place. With the next vertex at z = 50 and the target at 20 it becomes
        // 30.
        if (surface_command_context() && surface < image)
            s.thickness = surface_table[surface + 1].vertex_z - surface_table[n].vertex_z;
        s.return_link->link_surface = std::int16_t(n);
        if (n == surface) echo_name_line(row);
        else echo_int_value("%s  ", row, n);
        return 0;
    }
    case kRowReturnRemove:
        if (s.return_link) {
            free_memory(s.return_link);
            s.return_link = nullptr;
            // The reverse of setting the return: the thickness counts from this surface's own
            // vertex again, and the next surface stays where it was.
            if (surface_command_context() && surface < image)
                s.thickness = surface_table[surface + 1].vertex_z - s.vertex_z;
        }
        echo_name_line(row);
        return 0;
    case kRowGlobal: {
        // The strict check: a global reference changes the meaning of the decenters, so it is
        // refused while they are picked up from another surface or used by a later one.
        if ((e = check_coordinate_pickups(true)) != 0) return e;
        if (s.bend) return kMsgBendNoLinks;
        // The first possible target is surface 1, so the link needs surface 2 or later. Within a
        // non-sequential group, only the first surface may carry it.
        if (surface < 2 || (s.group_kind == kGroupNonSequential && s.group_position != 1))
            return refuse(kMsgGlobalSurface, {fmt_int(surface)});
        const int n = link_target(surface);
        if (n < 1 || n >= surface) return refuse(kMsgGlobalTarget, {fmt_int(n)});
        if ((e = ensure_coordinate_record(surface)) != 0) return e;
        // Done before the new link is stored, so the service still finds the old reference in the
        // record.
        if (surface_command_context()) rebase(surface, n);
        if (!s.global_link && !(s.global_link = new_link_record())) return refuse(kMsgRecordAllocation, {fmt_int(surface)});
        s.global_link->link_surface = std::int16_t(n);
        echo_int_value("%s  ", row, n);
        return 0;
    }
    case kRowGlobalRemove:
        if ((e = check_coordinate_pickups(true)) != 0) return e;
        if (s.global_link) {
            if (surface_command_context()) rebase(surface, 0);
            free_memory(s.global_link);
            s.global_link = nullptr;
            if (surface_command_context()) drop_empty_coordinates(surface, 0);
        }
        echo_name_line(row);
        return 0;
    case kRowBcr:
        if (surface == 0) return refuse(kMsgLinkSurface, {fmt_int(surface)});
        if ((e = ensure_coordinate_record(surface)) != 0) return e;
        s.coordinates->bcr = 1;
        echo_name_line(row);
        return 0;
    case kRowBcrOff:
        if ((e = check_coordinate_pickups(false)) != 0) return e;
        if ((e = ensure_coordinate_record(surface)) != 0) return e;
        s.coordinates->bcr = 0;
        echo_name_line(row);
        return 0;
    case kRowBend:
        // A bend excludes return and global links, a negative decenter mode and a tilt origin. The
        // rows that set those refuse a bent surface in turn, so a change to one side has to be
        // matched on the other.
        if (surface == 0 || s.group_kind == kGroupNonSequential) return refuse(kMsgBendSurface, {fmt_int(surface)});
        if (s.return_link || s.global_link) return kMsgBendLinked;
        if (s.coordinates && s.coordinates->decenter_mode < 0) return kMsgBendTiltFirst;
        if (s.coordinates && (s.coordinates->tilt_origin_x != 0 || s.coordinates->tilt_origin_y != 0 ||
                              s.coordinates->tilt_origin_z != 0))
            return kMsgBendTiltOrigin;
        s.bend = 1;
        echo_name_line(row);
        return 0;
    case kRowBendOff:
        if (s.coordinates) s.bend = 0;
        echo_name_line(row);
        return 0;
    case kRowCoordinatesRemove:
        // The return link is not touched, as it has a removal row of its own.
        free_memory(s.coordinates);
        s.coordinates = nullptr;
        free_memory(s.global_link);
        s.global_link = nullptr;
        s.bend = 0;
        echo_name_line(row);
        return 0;
    default:
        if (row >= kRowTiltOriginX && row <= kRowTiltOriginZ) {
            if (s.bend) return kMsgTiltOriginBend;
            if ((e = ensure_coordinate_record(surface)) != 0) return e;
            CoordinateRecord& c = *s.coordinates;
            double* field[] = {&c.tilt_origin_x, &c.tilt_origin_y, &c.tilt_origin_z};
            *field[row - kRowTiltOriginX] = argument_real(0);
            echo_real_value("%s ", row, argument_real(0));
        }
        return 0;
    }
}

bool current_surface_usable() { return surface_in_lens(lens.current_surface); }

}  // namespace

// ---------------------------------------------------------------------------------------------

int ensure_coordinate_record(int surface)
{
    // May be called again at no cost: an existing record is kept with its values.
    SurfaceRecord& s = surface_table[surface];
    if (s.coordinates) return 0;
    s.coordinates = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
    if (!s.coordinates) return refuse(kMsgRecordAllocation, {fmt_int(surface)});
    *s.coordinates = CoordinateRecord{};
    const std::uint8_t bend = s.bend;
    reset_coordinate_record(surface);
    s.bend = bend;  // the bend flag belongs to the surface, not to the new record
    return 0;
}

// Works on the current surface, whichever surface the caller is handling. In strict mode a pickup
// is a refusal; otherwise it is dropped with a message and the command goes on.
int check_coordinate_pickups(bool strict)
{
    const int surface = lens.current_surface;
    CoordinateRecord* c = surface_table[surface].coordinates;
    if (c && c->link_surface != 0) {
        if (strict) return refuse(kMsgDecentersPickedUp, {fmt_int(c->link_surface)});
        c->link_surface = 0;
        c->pickup_sign = 0;
        show_message(kMsgPickupDropped);
        return 0;
    }
    if (strict && surface >= 1) {
        // Changing the decenters here would also change those surfaces. Only later surfaces are
        // searched for a pickup from this one.
        for (int j = surface + 1; j <= lens.image_surface; ++j) {
            const CoordinateRecord* o = surface_table[j].coordinates;
            if (o && o->link_surface == surface && o->pickup_sign != 0) return refuse(kMsgDecentersUsedBy, {fmt_int(j)});
        }
    }
    return 0;
}

// Completes the gradient coefficients for wavelengths without an entered value. Values already
// present are kept, so it can run after each wavelength change.
void fill_grin_wavelength_values(int surface)
{
    const GrinRecord* g = surface_table[surface].grin;
    const int n = lens.wavelength_count;
    if (!g || !g->coefficient_grid || n < 2) return;
    const int rows = grin_row_count(g->kind);
    const WavelengthEntry* w = lens.wavelength_table;
    for (int r = 0; r < rows; ++r) {
        double* y = g->coefficient_grid[r];
        // Without a value at the first wavelength the row is not in use.
        if (is_zero(y[0])) continue;
        if (n == 2) {
            if (is_zero(y[1])) y[1] = y[0];
            continue;
        }
        const double d = y[1] - y[2];
        // No curve can be drawn when the second and third values are equal or one of them is
        // missing, so the gaps take the first value.
        if (is_zero(d) || is_zero(y[1]) || is_zero(y[2])) {
            for (int k = 1; k < n; ++k)
                if (is_zero(y[k])) y[k] = y[0];
            continue;
        }
        if (n == 3) continue;
        // The curve q + p / L^2 through the values of wavelengths 2 and 3.
        const double l2 = w[1].wavelength, l3 = w[2].wavelength;
        // Solves q + p / L^2 for the two known points. With wavelengths 0.5 and 1.0 and values 1.6
        // and 1.3, d is 0.3 and big_d is 0.75, which gives p = 0.1 and q = 1.2; a fourth
        // wavelength of 0.8 then gets 1.35625.
        const double big_d = l3 * l3 - l2 * l2;
        double p = 0, q = y[1];
        // Two equal wavelengths would divide by zero; p then stays 0 and the second value is used
        // throughout.
        if (std::fabs(big_d) >= 1e-40) {
            p = (l2 * l3) * (l2 * l3) * d / big_d;
            q = y[1] - d * l3 * l3 / big_d;
        }
        for (int k = 3; k < n; ++k)
            if (is_zero(y[k])) y[k] = p / (w[k].wavelength * w[k].wavelength) + q;
    }
}

int wavelength_command()
{
    if (const int refused = refuse_non_finite_reals(0)) return refused;
    const int row = current_command;
    int result = 0;
    {
        // The block ends the life of this object before the setup runs.
        SheetQuiet quiet;
        if (row == kRowAllWavelengths) result = all_wavelengths_row();
        else if (row == kRowAllWeights) result = all_weights_row();
        else if (row == kRowWavelength || row == kRowWeight) result = one_entry_row(row);
        else return 0;
    }
    if (result == 1) return 0;  // refused without a change
    if (result) return result;
    glass_indices_stale = 1;
    lens.special_data_changed = 1;
    tolerance_results_stale = 1;
    // While a lens is being entered outside the sheet, the marks set above stay and the setup is
    // left for later.
    if (flag_test(kBitLensEntry) && !lens_sheet_mode()) return 0;
    // Must precede the setup, so that the setup finds coefficients for the new wavelengths.
    for (int i = 1; i < lens.image_surface; ++i)
        if (surface_table[i].grin) fill_grin_wavelength_values(i);
    return setup_then(0);
}

// Gives both argument layouts one form, so that glass_row finds the model switch at 0, the text at
// 1 and the indices from 2 on.
int glass_command()
{
    if (const int refused = refuse_non_finite_reals(0)) return refused;
    const int row = current_command;
    const int surface = lens.current_surface;
    if (!current_surface_usable()) return 0;
    SurfaceRecord& s = surface_table[surface];
    if (s.medium_kind == kMediumCatalogFixed || s.medium_kind == kMediumAirFixed)
        return refuse(kMsgGlassFixed, {fmt_int(surface)});
    // The definitions give the glass text first; the model switch is then 0. A caller that
    // passes the switch first (the numbered-surface form) keeps its vector.
    ArgumentCell zero{};
    zero.type = kTypeInt;
    ArgumentCell* shifted[kMaxArguments + 1];
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    // A glass text with two indices arrives as arguments 0 to 2 and leaves as 1 to 3, with the
    // zero switch in front. The limit keeps the shifted list within the array.
    if (argument_is_text(0) && arg_count < kMaxArguments + 1) {
        shifted[0] = &zero;
        for (int i = 0; i < arg_count; ++i) shifted[i + 1] = arg_vector[i];
        arg_vector = shifted;
        arg_count = saved_count + 1;
    }
    int result;
    {
        SheetQuiet quiet;
        result = glass_row(row, surface);
        // Nothing is listed when the glass was not found or when a message has already been shown.
        if (result != kMsgGlassUnknown && result != kShownMessage) list_glass(s);
        glass_resolve_needed = 1;
    }
    // The shifted vector lives on this function's stack, so the old one must be back before any
    // return. An early exit added above would leave arg_vector pointing at dead memory.
    arg_vector = saved_vector;
    arg_count = saved_count;
    if (!lens_sheet_mode()) return result;
    return setup_then(result);
}

int hologram_command()
{
    const int row = current_command;
    const int surface = lens.current_surface;
    if (!current_surface_usable()) return 0;
    if (surface == 0) return refuse(kMsgObjectSurfaceSpecial);
    SurfaceRecord& s = surface_table[surface];
    if (row == kRowHologramRemove) {
        free_memory(s.hologram);
        s.hologram = nullptr;
        echo_name_line(row);
        return 0;
    }
    if (row < kRowHologramV1 || row > kRowHologramZ2) return 0;
    // The first value entered creates the record, and the starting values are set before the
    // entered one is stored.
    if (!s.hologram) {
        s.hologram = static_cast<HologramRecord*>(alloc_array(1, sizeof(HologramRecord)));
        if (!s.hologram) return refuse(kMsgRecordAllocation, {fmt_int(surface)});
        init_hologram_record(surface);
    }
    HologramRecord& h = *s.hologram;
    // Rows from the wavelength on take real values and are indexed by row number, so the pointers
    // must follow the order of the rows. The rows below take integers.
    if (row >= kRowHologramWavelength) {
        const double v = argument_real(0);
        double* field[] = {&h.construction_wavelength, &h.point1_x, &h.point1_y, &h.point1_z,
                           &h.point2_x, &h.point2_y, &h.point2_z};
        *field[row - kRowHologramWavelength] = v;
        echo_real_value("%s ", row, v);
    } else {
        const int n = argument_int(0);
        // The flag is stored in one byte, so only the low eight bits of the number are kept: 256
        // would be stored as 0.
        if (row == kRowHologramV1) h.point1_virtual = std::uint8_t(n & 0xff);
        else if (row == kRowHologramV2) h.point2_virtual = std::uint8_t(n & 0xff);
        else h.construction_order = n;
        echo_int_value("%s ", row, n);
    }
    return lens_sheet_mode() ? setup_then(0) : 0;
}

int toric_curvature_command()
{
    const int row = current_command;
    const int surface = lens.current_surface;
    if (!current_surface_usable()) return 0;
    SurfaceRecord& s = surface_table[surface];
    // A fixed curvature is refused unless the surface belongs to an element or a group of
    // elements.
    if (s.curvature_solve_kind == kCurvatureFixed && s.group_kind != kGroupElement && s.group_kind != kGroupElementGroup)
        return refuse(kMsgCurvatureFixed, {fmt_int(surface)});
    const double v = argument_real(0);
    if (row == kRowToricCurvature) {
        set_toric_curvature(surface, v);
        echo_real_value("%s ", row, v);
    } else if (row == kRowToricRadius) {
        // A radius of 0 stands for a flat section and gives curvature 0, which also avoids the
        // division. A radius of 50 gives 0.02, while the echo shows the radius as entered.
        set_toric_curvature(surface, std::fabs(v) <= 1e-40 ? 0.0 : 1.0 / v);
        echo_real_value("%s ", row, v);
    } else if (row == kRowToricRemove) {
        clear_toric_data(surface);
        echo_name_line(row);
    } else {
        return 0;
    }
    return lens_sheet_mode() ? setup_then(0) : 0;
}

int coordinates_command()
{
    const int row = current_command;
    const int surface = lens.current_surface;
    if (!current_surface_usable()) return 0;
    const int result = coordinates_row(row, surface);
    // A refusal goes straight back without a setup.
    if (result || !lens_sheet_mode()) return result;
    return setup_then(0);
}

}  // namespace vr
