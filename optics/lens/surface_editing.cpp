/*
 * Writes the kind, source and value of a surface item together, so that setting an item replaces
 * the solve or pickup it had. set_glass does the most: it stores name, kind and source, gathers
 * the values of a table or model glass from the running command or by asking, puts them into a
 * glass-cache entry found by name, and finally derives the surface's tce from the kind of medium.
 * The conic and asphere setters first drop a curvature pickup. Surface numbers index the table
 * unchecked, so callers must pass valid ones.
 */
#include "optics/lens/surface_editing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/surface_setters.h"

namespace vr {

namespace {

constexpr double kAirSpaceTce = 236.0;

// The value the running command gives for wavelength i of a table or model glass: the real of
// argument i + 3 (an integer is taken as its real value), 1.0 for a text, nothing when the
// argument is absent.
bool glass_value_argument(int i, double* value)
{
    // Index 0 reads argument position 2 and index 21 position 23. From 22 on the value counts as
    // absent, whatever the number of wavelengths.
    const ArgumentCell* c = i < kGlassValueLimit ? argument_at(arg_vector, arg_count, kGlassValueArgument + i) : nullptr;
    if (!c || c->mark != 0) return false;
    *value = (c->type == kTypeReal || c->type == kTypeInt) && c->length == 0 ? cell_real(c) : 1.0;
    return true;
}

// Asks one model glass value through its argument record; false when it was not given.
bool ask_model_value(int record, double* value, int* failure)
{
    ArgumentCell cell;
    // On failure the code goes out through failure and value is left untouched, so the caller must
    // not use it. An answer that is neither real nor integer counts as 0.0.
    const int e = ask_argument(record, cell);
    if (e) {
        *failure = e;
        return false;
    }
    *value = cell.type == kTypeReal ? cell.value.r : cell.type == kTypeInt ? cell.value.i : 0.0;
    return true;
}

// The table or model glass entry of this name (dispersion kind 5), renewed or made.
int table_glass_entry(const char* padded, const double* wavelengths, const double* values, int n)
{
    // The search starts at 1: entry 0 is never taken as a match, just as catalog_glass_tce accepts
    // only a cached index above 0.
    for (int i = 1; i < glass_cache_count; ++i) {
        GlassCacheEntry& g = glass_cache[i];
        // The kind must match too, so a catalog glass of the same name is not overwritten.
        // Surfaces naming the same table glass share one entry, and renewing it changes the values
        // for all of them.
        if (g.dispersion_kind != kDispersionTable || std::memcmp(g.name, padded, kGlassNameLength) != 0)
            continue;
        if (!g.table_wavelengths || !g.table_values) return -1;
        // Both arrays are cleared in full first; otherwise replacing five values by three would
        // leave the last two old points in the table.
        std::fill(g.table_wavelengths, g.table_wavelengths + max_wavelengths + 1, 0.0);
        std::fill(g.table_values, g.table_values + max_wavelengths + 1, 0.0);
        std::copy(wavelengths, wavelengths + n, g.table_wavelengths);
        std::copy(values, values + n, g.table_values);
        return i;
    }
    return add_table_glass(padded, wavelengths, values, n);
}

// Looks in the cache first and reads the catalog only when that fails. A table glass of the same
// name is passed over, since its entry does not come from the catalog. The record read is local
// and is not added to the cache; an unknown name gives 0.
double catalog_glass_tce(const char* padded)
{
    const int cached = find_cached_glass(padded);
    if (cached > 0 && glass_cache[cached].dispersion_kind != kDispersionTable) return glass_cache[cached].tce;
    char name[kGlassNameLength + 1];
    // Copies the full name length plus terminator, so padded must point to a buffer of that size,
    // not to a short string.
    std::memcpy(name, padded, sizeof name);
    int slot = 0;
    const long offset = find_catalog_glass(name, &slot);
    if (offset < 0) return 0.0;
    GlassCacheEntry record{};
    read_glass_record(std::int32_t(offset), slot, &record);
    return record.tce;
}

}  // namespace

void set_curvature(int surface, int kind, int source, double solve_value, double curvature)
{
    SurfaceRecord& s = surface_table[surface];
    s.curvature_solve_kind = std::uint8_t(kind);
    s.curvature_pickup_surface = std::int16_t(source);
    // For a solve or a pickup the curvature argument is ignored, and the old curvature stays in
    // the record until something else computes it.
    if (kind == kCurvatureGiven || kind == kCurvatureFixed || kind == kCurvatureRTF) s.curvature = curvature;
    if (kind != kCurvatureGiven) s.curvature_solve_value = solve_value;
}

void set_thickness(int surface, int kind, int source1, int source2, double solve_value,
                   double solve_value2, double thickness)
{
    SurfaceRecord& s = surface_table[surface];
    s.thickness_solve_kind = std::uint8_t(kind);
    s.thickness_pickup_surface = std::int16_t(source1);
    // Both sources are written for every kind, so passing 0 clears those of an earlier pickup.
    s.thickness_pickup_surface2 = std::int16_t(source2);
    if (kind == kThicknessGiven || kind == kThicknessFixed) s.thickness = thickness;
    if (kind != kThicknessGiven) s.thickness_solve_value = solve_value;
    if (kind == kThicknessET) s.thickness_solve_value2 = solve_value2;
}

void set_conic_constant(int surface, double value)
{
    drop_curvature_pickup(surface);
    surface_table[surface].conic = value;
}

void set_aperture(int surface, int kind, int source, double radius)
{
    SurfaceRecord& s = surface_table[surface];
    s.aperture_kind = std::uint8_t(kind);
    s.aperture_pickup_surface = std::int16_t(source);
    // The sign is dropped here, so the stored radius is never negative, whichever command supplied
    // it.
    s.aperture_radius = std::fabs(radius);
}

int set_asphere_coefficient(int surface, int order, double value)
{
    drop_curvature_pickup(surface);
    SurfaceRecord& s = surface_table[surface];
    int made = 0;
    // A standard or general asphere is kept with its coefficients; a missing one or one of another
    // kind is replaced by a standard asphere.
    if (!s.asphere || (s.asphere->kind != kAsphereStandard && s.asphere->kind != kAsphereGeneral))
        made = set_asphere_kind(surface, kAsphereStandard, 0);
    // Fetched only now, because set_asphere_kind may have given the surface a new record.
    AsphereRecord* a = s.asphere;
    if (!a || made != 0) return made;
    if (order == 4 || order == 6 || order == 8 || order == 10) {
        // The index is half the power: order 4 goes to coefficient 2 and order 10 to coefficient
        // 5, the last of six. The count test keeps the write inside a shorter record.
        const int k = order / 2;  // AD AE AF AG are coefficients 2 to 5
        if (k < a->count) a->coefficients[k] = value;
    }
    a->changed = 1;
    return 0;
}

int set_glass(int surface, int kind, const char* name, int source)
{
    SurfaceRecord& s = surface_table[surface];
    // Tested before the first write, so a refusal leaves the old medium complete. With the quiet
    // bit set the test is skipped.
    if (!flag_test(kBitQuiet) && s.glass_is_variable) return format_offered_message(kMsgGlassVariable, surface);
    pad_glass_name(name, s.glass_name);
    s.medium_kind = std::uint8_t(kind);
    s.glass_pickup_surface = std::int16_t(source);

    int result = 0;
    if (kind == kMediumTableGlass || kind == kMediumModelGlass) {
        const int n = std::max(0, std::min(lens.wavelength_count, max_wavelengths));
        std::vector<double> w(std::size_t(max_wavelengths) + 1, 0.0), v(std::size_t(max_wavelengths) + 1, 0.0);
        // One more than the last wavelength that received a value; it becomes the length of the
        // table.
        int used = 0;
        for (int i = 0; i < n; ++i) {
            double value = 0;
            if (glass_value_argument(i, &value)) {
                w[i] = lens.wavelength_table[i].wavelength;
                v[i] = value;
                used = i + 1;
                continue;
            }
            // A table glass ends at the first absent value: two values in a lens of five
            // wavelengths make a table of two points.
            if (kind == kMediumTableGlass) {
                // A table glass without values: index 1.0 at the first wavelength.
                if (i == 0) {
                    w[0] = lens.wavelength_table[0].wavelength;
                    v[0] = 1.0;
                    used = 1;
                }
                break;
            }
            // A model glass: (wavelength 1, nd), (wavelength 2, V), (wavelength 3, 0).
            if (i == 0 || i == 1) {
                // With no values on the line, answers of 1.5 and 60 give the points (wavelength 1,
                // 1.5), (wavelength 2, 60) and (wavelength 3, 0). With two wavelengths the loop
                // ends after the second point, and the V-number is asked through its own record.
                const int record = i == 0 ? kArgModelIndex
                                          : (lens.wavelength_count == 2 ? kArgModelDispersionTwo : kArgModelDispersion);
                int failure = 0;
                if (ask_model_value(record, &value, &failure)) {
                    w[i] = lens.wavelength_table[i].wavelength;
                    v[i] = value;
                    used = i + 1;
                    continue;
                }
                if (i == 0) v[0] = 1.0;
                // A failed question only ends the gathering. The cache entry and the tce are still
                // set below, and the code is returned at the very end.
                result = failure;
                break;
            }
            if (i == 2) {
                w[2] = lens.wavelength_table[2].wavelength;
                v[2] = 0.0;
                used = 3;
            }
            break;
        }
        // At least one point is passed, even when no value was gathered.
        const int e = table_glass_entry(s.glass_name, w.data(), v.data(), std::max(used, 1));
        if (e < 0) {
            s.tce = 0;
            // A negative entry has two causes: a cache at its capacity gets the formatted message,
            // and otherwise the allocation code is returned.
            return glass_cache_count >= glass_cache_capacity ? format_offered_message(kMsgGlassCacheFull, surface)
                                                              : kMsgRecordAllocation;
        }
        GlassCacheEntry& g = glass_cache[e];
        if (g.indices) std::copy(v.begin(), v.begin() + n, g.indices);
    }

    switch (kind) {
    case kMediumAir:
    case kMediumAirFixed: s.tce = surface == 0 ? 0.0 : kAirSpaceTce; break;
    case kMediumCatalogGlass:
    case kMediumCatalogFixed: s.tce = catalog_glass_tce(s.glass_name); break;
    // A mirror takes over the value of the surface before it, surface 4 that of surface 3. It is a
    // copy made now, so later changes to that surface do not reach it through this function.
    case kMediumMirror: s.tce = surface > 0 ? surface_table[surface - 1].tce : 0.0; break;
    // The source is range-checked because it is used as a table index; one outside the table gives
    // 0.0.
    case kMediumGlassPickup: s.tce = source >= 0 && source <= max_surfaces ? surface_table[source].tce : 0.0; break;
    default: s.tce = 0.0; break;
    }
    return result;
}

}  // namespace vr
