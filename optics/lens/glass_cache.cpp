/*
 * Holds the glasses of a lens in one growable array and gives surfaces pointers to the number
 * arrays those entries own. resolve_lens_glasses walks the surfaces in order, and
 * resolve_surface_glass picks the route by medium kind: catalog names go through
 * load_catalog_glass, table and model glasses are interpolated from entries added earlier, and
 * mirrors and pickups copy pointers from another surface. init_glass_cache has to run first,
 * because entry 0 must be air. Entries move when the cache grows but their arrays do not, so
 * surface pointers survive while references to entries become invalid.
 */
#include "optics/lens/glass_cache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/glass_index.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/thermal_expand.h"

namespace vr {

// Entries from 0 to glass_cache_count - 1 are in use; those from there up to glass_cache_capacity
// are free but already own an index array of max_wavelengths values.
GlassCacheEntry* glass_cache = nullptr;
int glass_cache_count = 0;
int glass_cache_capacity = 0;

namespace {

constexpr int kCacheStep = 20;
constexpr int kObsoleteNameRecord = 956;
const char kBlankName[kGlassNameLength + 1] = "          ";

// Sets up n entries in a raw block, each with a blank name and its own index array filled with
// 1.0. On failure it frees the index arrays made so far, the only memory the entries own at that
// point, and leaves the block itself to the caller.
bool allocate_entries(GlassCacheEntry* from, int n)
{
    for (int i = 0; i < n; ++i) {
        from[i] = GlassCacheEntry{};
        std::memcpy(from[i].name, kBlankName, sizeof kBlankName);
        from[i].indices = static_cast<double*>(alloc_array(std::size_t(max_wavelengths), sizeof(double)));
        if (!from[i].indices) {
            for (int k = 0; k < i; ++k) free_memory(from[k].indices);
            return false;
        }
        std::fill(from[i].indices, from[i].indices + max_wavelengths, 1.0);
    }
    return true;
}

// Nulls the pointers after freeing, since fallback_entry tests table_values and a later
// free_tables on a reused entry would otherwise free the same memory twice.
void free_tables(GlassCacheEntry& e)
{
    free_memory(e.table_wavelengths);
    free_memory(e.table_values);
    e.table_wavelengths = nullptr;
    e.table_values = nullptr;
}

// A new entry at the end of the used part, growing the cache when it is full; -1 when it
// cannot grow.
int take_entry()
{
    // A reused entry still holds fields of its former glass, so the caller must overwrite those
    // that matter. Growing moves the cache, so references to entries have to be taken after this
    // call. With count and capacity both 20, the cache grows to 40 and entry 20 is returned.
    if (glass_cache_count >= glass_cache_capacity && !grow_glass_cache()) return -1;
    return glass_cache_count++;
}

bool warnings_on()
{
    return lens_services.glass_warnings && lens_services.glass_warnings();
}

void warn(int message, const std::string& text)
{
    const bool was_on = text_output_enabled();
    set_text_output_enabled(true);
    if (lens_services.beep) lens_services.beep();
    show_offered_message(message, 0, text.c_str());
    if (!was_on) set_text_output_enabled(false);
}


// Fallback of a table or model glass whose interpolation failed: its values by position.
int fallback_entry(int surface, int failed)
{
    const int e = take_entry();
    if (e < 0) return kMsgFallbackEntry;
    GlassCacheEntry& f = glass_cache[e];
    const GlassCacheEntry& src = glass_cache[failed];
    std::memcpy(f.name, src.name, sizeof f.name);
    f.dispersion_kind = kDispersionNone;
    f.thermal_kind = 0;
    f.transmission_kind = 0;
    // Point k of the table serves wavelength k directly, whatever wavelength the point was given
    // for; without a table the index is 1.0.
    for (int k = 0; k < lens.wavelength_count && k < max_wavelengths; ++k)
        f.indices[k] = src.table_values ? src.table_values[k] : 1.0;
    surface_table[surface].index_table = f.indices;
    surface_table[surface].transmittance_table = nullptr;
    return 0;
}

// The surface whose medium a mirror or a pickup of a mirror continues.
int medium_before(int s, int g)
{
    // Inside a group entered at surface 5, mirror 7 continues the medium of surface 5; surface 5
    // itself, and any surface outside a group (g is 0), continues the one just before it.
    return (g != 0 && g < s) ? g : s - 1;
}

void copy_medium(SurfaceRecord& to, const SurfaceRecord& from)
{
    to.index_table = from.index_table;
    // The user's transmittances belong to their surface; the continuing surface only points
    // at them, so each array keeps exactly one owner.
    to.transmittance_table = from.user_transmittance ? from.user_transmittance : from.transmittance_table;
}

}  // namespace

int init_glass_cache()
{
    if (!glass_cache) {
        auto* block = static_cast<GlassCacheEntry*>(alloc_array(kCacheStep, sizeof(GlassCacheEntry)));
        if (!block) return kOutOfMemory;
        if (!allocate_entries(block, kCacheStep)) {
            free_memory(block);
            return kOutOfMemory;
        }
        glass_cache = block;
        glass_cache_capacity = kCacheStep;
    }
    for (int i = 0; i < glass_cache_capacity; ++i)
        std::memcpy(glass_cache[i].name, kBlankName, sizeof kBlankName);
    GlassCacheEntry& air = glass_cache[0];
    // load_catalog_glass takes a hit on entry 0 as air and returns without a catalog search. The
    // name is padded with blanks because find_cached_glass compares the full width.
    std::memcpy(air.name, "AIR       ", kGlassNameLength + 1);
    air.dispersion_kind = kDispersionNone;
    air.thermal_kind = 0;
    air.transmission_kind = 0;
    air.transmission_count = 0;
    std::fill(air.indices, air.indices + max_wavelengths, 1.0);
    glass_cache_count = 1;
    return 0;
}

void release_glass_cache()
{
    // Runs over the capacity rather than the count, since free entries own index arrays too and
    // may still hold others from an earlier use.
    for (int i = 0; i < glass_cache_capacity; ++i) {
        free_memory(glass_cache[i].indices);
        free_memory(glass_cache[i].transmittances);
        free_tables(glass_cache[i]);
    }
    free_memory(glass_cache);
    glass_cache = nullptr;
    glass_cache_count = glass_cache_capacity = 0;
}

// Builds the larger block completely before touching the old one, so a failure leaves the cache
// usable at its old size. The old entries are copied bytewise, which hands over ownership of their
// arrays, and only the old block is freed.
int grow_glass_cache()
{
    const int larger = glass_cache_capacity + kCacheStep;
    auto* block = static_cast<GlassCacheEntry*>(alloc_array(std::size_t(larger), sizeof(GlassCacheEntry)));
    if (!block) return 0;
    // Only the new tail is set up; doing so for the whole block would allocate index arrays that
    // the copy below then overwrites and loses.
    if (!allocate_entries(block + glass_cache_capacity, kCacheStep)) {
        free_memory(block);
        return 0;
    }
    if (glass_cache_capacity > 0)
        std::memcpy(static_cast<void*>(block), glass_cache, std::size_t(glass_cache_capacity) * sizeof(GlassCacheEntry));
    // The surfaces point into the entries' own arrays, which move along unchanged.
    free_memory(glass_cache);
    glass_cache = block;
    glass_cache_capacity = larger;
    return 1;
}

int find_cached_glass(const char* name)
{
    for (int i = 0; i < glass_cache_count; ++i)
        if (std::memcmp(glass_cache[i].name, name, kGlassNameLength) == 0) return i;
    return -1;
}

long find_catalog_glass(char name[kGlassNameLength + 1], int* catalog)
{
    std::string old_name;
    if (name[0] == 'O' && name[1] == '_') {
        // Old names are renamed through the choice list of their argument record; the surface
        // keeps the present name.
        const std::string typed = trimmed_glass_name(name);
        int index = -1;
        const char* present = load_argument_list(kObsoleteNameRecord) == 0 && current_list_count > 0
                                  ? match_list_entry(typed.c_str(), &index)
                                  : nullptr;
        if (present && *present) {
            old_name = typed;
            pad_glass_name(present, name);
        }
    }
    // Going down from the highest slot lets a private glass hide a shared one of the same name,
    // and leaves the obsolete catalog as the last resort.
    for (int slot = kCatalogSlots - 1; slot >= 0; --slot) {
        const int i = find_in_catalog(slot, name);
        if (i < 0) continue;
        if (!old_name.empty() && warnings_on()) warn(kMsgRenamedGlass, old_name + " " + trimmed_glass_name(name));
        if (catalog) *catalog = slot;
        return glass_catalogs[slot].entries[i].file_offset;
    }
    return -1;
}

void refresh_cached_glass(int entry)
{
    GlassCacheEntry& g = glass_cache[entry];
    // Writes into the entry's existing array, so surfaces already pointing at it see the new
    // values without being resolved again.
    compute_glass_indices(g, lens.wavelength_count, g.indices);
    if (g.transmission_kind == 1) glass_transmission(g);
}

int load_catalog_glass(char name[kGlassNameLength + 1])
{
    const int cached = find_cached_glass(name);
    if (cached == 0) return 0;
    if (cached > 0) {
        refresh_cached_glass(cached);
        return cached;
    }
    int slot = 0;
    const long offset = find_catalog_glass(name, &slot);
    if (offset < 0) {
        show_offered_message(kMsgGlassNotFound, 0, trimmed_glass_name(name).c_str());
        return -1;
    }
    // A renamed name may already be cached under its present form.
    const int renamed = find_cached_glass(name);
    if (renamed >= 0) {
        if (renamed > 0) refresh_cached_glass(renamed);
        return renamed;
    }
    if (slot == kObsoleteSlot && warnings_on()) warn(kMsgObsoleteGlass, trimmed_glass_name(name));
    GlassCacheEntry record{};
    read_glass_record(std::int32_t(offset), slot, &record);
    return add_cached_glass(name, record);
}

// Copies a parsed record into a new entry field by field, since a plain struct assignment would
// replace the entry's own array pointers. The record must not itself lie in the cache, because
// take_entry may free the block it sits in.
int add_cached_glass(const char* name, const GlassCacheEntry& r)
{
    const int e = take_entry();
    if (e < 0) {
        show_offered_message(kMsgCacheCannotGrow);
        return -1;
    }
    GlassCacheEntry& g = glass_cache[e];
    std::memcpy(g.name, name, kGlassNameLength);
    g.name[kGlassNameLength] = '\0';
    g.dispersion_kind = r.dispersion_kind;
    g.dispersion_count = r.dispersion_count;
    g.thermal_kind = r.thermal_kind;
    g.thermal_count = r.thermal_count;
    g.transmission_kind = r.transmission_kind;
    g.transmission_count = std::clamp<int>(r.transmission_count, 0, kMaxTransmissionPairs);
    std::fill(g.coefficients, g.coefficients + 6, 0.0);
    std::fill(g.thermal, g.thermal + 6, 0.0);
    // Kinds 1 and 2 have six coefficients and kind 3 has three; the rest stay 0.0 from the fill
    // above, so nothing from a former glass remains.
    const int nd = (r.dispersion_kind == 1 || r.dispersion_kind == 2) ? 6 : (r.dispersion_kind == 3 ? 3 : 0);
    std::copy(r.coefficients, r.coefficients + nd, g.coefficients);
    const int nt = r.thermal_kind == 1 ? 6 : (r.thermal_kind == 2 ? 1 : 0);
    std::copy(r.thermal, r.thermal + nt, g.thermal);
    g.tce = r.tce;
    std::copy(r.trans_wavelengths, r.trans_wavelengths + kMaxTransmissionPairs, g.trans_wavelengths);
    std::copy(r.trans_values, r.trans_values + kMaxTransmissionPairs, g.trans_values);
    if (g.transmission_kind == 1 && g.transmission_count > 0) {
        glass_transmission(g);
    } else {
        free_memory(g.transmittances);
        g.transmittances = nullptr;
    }
    compute_glass_indices(g, lens.wavelength_count, g.indices);
    return e;
}

int add_table_glass(const char* name, const double* wavelengths, const double* values, int n)
{
    const int e = take_entry();
    if (e < 0) {
        show_offered_message(kMsgCacheCannotGrow);
        return -1;
    }
    GlassCacheEntry& g = glass_cache[e];
    pad_glass_name(name, g.name);
    g.dispersion_kind = kDispersionTable;
    g.thermal_kind = g.transmission_kind = 0;
    g.transmission_count = 0;
    g.tce = 0.0;
    free_tables(g);
    g.table_wavelengths = static_cast<double*>(alloc_array(std::size_t(max_wavelengths) + 1, sizeof(double)));
    g.table_values = static_cast<double*>(alloc_array(std::size_t(max_wavelengths) + 1, sizeof(double)));
    if (!g.table_wavelengths || !g.table_values) {
        free_tables(g);
        std::memcpy(g.name, kBlankName, sizeof kBlankName);
        --glass_cache_count;
        return -1;
    }
    std::fill(g.table_wavelengths, g.table_wavelengths + max_wavelengths + 1, 0.0);
    std::fill(g.table_values, g.table_values + max_wavelengths + 1, 0.0);
    // Points beyond max_wavelengths are dropped and missing ones stay 0.0. The one extra element
    // remains 0.0 even for a full table.
    n = std::clamp(n, 0, max_wavelengths);
    std::copy(wavelengths, wavelengths + n, g.table_wavelengths);
    std::copy(values, values + n, g.table_values);
    return e;
}

int find_table_glass(const char* name)
{
    for (int i = 1; i < glass_cache_count; ++i) {
        if (glass_cache[i].dispersion_kind == kDispersionTable &&
            std::memcmp(glass_cache[i].name, name, kGlassNameLength) == 0)
            return interpolate_table_glass(i);
    }
    show_offered_message(kMsgTableGlassMissing, 0, trimmed_glass_name(name).c_str());
    // One past the capacity cannot be a real entry, and being positive it stays apart from the
    // negative results that resolve_surface_glass reads as a failed interpolation.
    return glass_cache_capacity + 1;
}

int find_model_glass(const char* name)
{
    for (int i = 1; i < glass_cache_count; ++i) {
        if (glass_cache[i].dispersion_kind == kDispersionTable &&
            std::memcmp(glass_cache[i].name, name, kGlassNameLength) == 0) {
            // The table of a model glass starts as an index and a V value, not as index points, so
            // it has to be converted before it can be interpolated.
            convert_model_glass(glass_cache[i]);
            return interpolate_table_glass(i);
        }
    }
    show_offered_message(kMsgModelGlassMissing, 0, trimmed_glass_name(name).c_str());
    return glass_cache_capacity + 1;
}

int resolve_surface_glass(int s, int g)
{
    SurfaceRecord& r = surface_table[s];
    switch (r.medium_kind) {
    case kMediumTableGlass:
    case kMediumTableResolved:
    case kMediumModelGlass:
    case kMediumModelResolved: {
        const bool model = r.medium_kind == kMediumModelGlass || r.medium_kind == kMediumModelResolved;
        const int found = model ? find_model_glass(r.glass_name) : find_table_glass(r.glass_name);
        if (found == glass_cache_capacity + 1 || found == kOutOfMemory) return kMsgUnresolvedGlass;
        if (found < 0) {
            r.medium_kind = model ? kMediumModelGlass : kMediumTableGlass;
            return fallback_entry(s, ~found);
        }
        GlassCacheEntry& e = glass_cache[found];
        r.index_table = e.indices;
        r.glass_table_values = e.table_values;
        if (!model) r.medium_kind = kMediumTableResolved;
        e.thermal_kind = 0;
        e.transmission_kind = 0;
        r.transmittance_table = nullptr;
        return 0;
    }
    case kMediumAir:
    case kMediumAirFixed: {
        const int e = load_catalog_glass(r.glass_name);
        if (e < 0) return kMsgUnresolvedGlass;
        r.index_table = glass_cache[e].indices;
        glass_cache[e].thermal_kind = 0;
        glass_cache[e].transmission_kind = 0;
        r.transmittance_table = nullptr;
        return 0;
    }
    case kMediumCatalogGlass:
    case kMediumCatalogFixed: {
        const int e = load_catalog_glass(r.glass_name);
        if (e < 0) return kMsgUnresolvedGlass;
        r.index_table = glass_cache[e].indices;
        r.transmittance_table = glass_cache[e].transmittances;
        return 0;
    }
    case kMediumMirror:
        if (s > 0) copy_medium(r, surface_table[medium_before(s, g)]);
        return 0;
    case kMediumGlassPickup: {
        const int t = r.glass_pickup_surface;
        // A source outside the lens (or the surface itself) cannot give a medium.
        if (t < 0 || t > lens.image_surface || t == s) return kMsgUnresolvedGlass;
        std::memcpy(r.glass_name, surface_table[t].glass_name, sizeof r.glass_name);
        int from = t;
        // A mirror has no medium of its own, so the pickup continues the medium before surface s,
        // not the one before the mirror it names.
        if (surface_table[t].medium_kind == kMediumMirror) from = medium_before(s, g);
        if (from < 0) return kMsgUnresolvedGlass;
        copy_medium(r, surface_table[from]);
        r.tce = surface_table[from].tce;
        return 0;
    }
    case kMediumSpecial:
        r.index_table = lens_services.tolerance_index_table ? lens_services.tolerance_index_table() : nullptr;
        return 0;
    default:
        return 0;
    }
}

int resolve_lens_glasses()
{
    int g = 0;
    for (int s = 0; s <= lens.image_surface && s <= max_surfaces; ++s) {
        const SurfaceRecord& r = surface_table[s];
        // g is set before the first surface of a group is resolved and cleared after the last one,
        // so that last surface still sees the group's entry.
        if (r.group_kind == kGroupNonSequential && r.group_position == 1) g = s;
        const int result = resolve_surface_glass(s, g);
        if (result != 0) {
            show_offered_message(result, s);
            return result;
        }
        if (r.group_kind == kGroupNonSequential && r.group_position == 3) g = 0;
    }
    // Expansion waits until the surfaces have their glasses, and clearing the flag keeps a second
    // call from expanding the lens again. An unresolved glass returns earlier and leaves the flag
    // set.
    if (temperature_changed) {
        thermal_expand_lens(glass_temperature);
        temperature_changed = 0;
    }
    return 0;
}

void recompute_glass_indices()
{
    for (int i = 1; i < glass_cache_count; ++i) refresh_cached_glass(i);
}

void purge_table_glasses()
{
    // Table and model glasses leave; the others close up in their order and the freed entries
    // (with their arrays) move behind them.
    int kept = 0;
    for (int i = 0; i < glass_cache_count; ++i) {
        GlassCacheEntry& e = glass_cache[i];
        if (e.dispersion_kind == kDispersionTable) {
            std::memcpy(e.name, kBlankName, sizeof kBlankName);
            free_tables(e);
            e.dispersion_kind = kDispersionNone;
            e.thermal_kind = 0;
            continue;
        }
        // Swapping whole entries keeps one owner per array, and surfaces pointing at the arrays of
        // a kept glass stay valid. With air, a table glass and glass B, the table is cleared at 1,
        // B is swapped into 1 and the count becomes 2.
        if (kept != i) std::swap(glass_cache[kept], glass_cache[i]);
        ++kept;
    }
    glass_cache_count = kept;
}

}  // namespace vr
