// Asphere and diffractive records are one block each: the header followed by the work array
// and the entered coefficients, so a reshape is one allocation and one free.
#include "optics/lens/lens_records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/command/error_reporting.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"

namespace vr {
namespace {

// The coefficient count is an int16 in the record; orders that would overflow it (or a negative
// order, which would give a negative length) are kept inside the representable range.
int clamp_count(int n)
{
    return std::clamp(n, 0, 32767);
}

// Returns null when memory runs out. For a count of 6 the header is followed by 12 doubles: the
// work array at 0 to 5 and the entered coefficients at 6 to 11. Both pointers lead into the block,
// so they must not be freed separately or kept after the record is freed. The count must already
// fit an int16.
template <class Record>
Record* alloc_coefficient_block(int count)
{
    const std::size_t bytes = sizeof(Record) + 2 * std::size_t(count) * sizeof(double);
    void* block = alloc_array(1, bytes);
    if (!block) return nullptr;
    // Constructing the record sets up the header only. The arrays get their zeros here, and a
    // reshape to a higher order relies on that for the coefficients it does not copy.
    std::memset(block, 0, bytes);
    Record* r = new (block) Record{};
    double* arrays = reinterpret_cast<double*>(reinterpret_cast<char*>(block) + sizeof(Record));
    r->capacity = std::int16_t(count);
    r->count = std::int16_t(count);
    r->work_coefficients = arrays;
    r->coefficients = arrays + count;
    return r;
}

// Any order outside 0 to 20, negative ones included, gives 21 coefficients. The flag is only ever
// raised, so the caller must start it at false.
int order_to_count_0_20(int order, bool* clamped)
{
    if (order >= 0 && order <= 20) return order + 1;
    if (clamped) *clamped = true;
    return 21;
}

}  // namespace

int asphere_coefficient_count(int kind, int order, int* base_kind, bool* clamped)
{
    if (base_kind) *base_kind = 0;
    switch (kind) {
    case kAsphereStandard:
    case kAsphereASR:
        // Order 0 asks for the default, the same 6 coefficients as order 10 (10 / 2 + 1).
        return clamp_count(order == 0 ? 6 : order / 2 + 1);
    case kAsphereARA:
        return clamp_count(order == 0 ? 11 : order + 1);
    case kAsphereISR:
        return clamp_count(order > 2 ? order - 2 : 8);
    case kAsphereCNR:
        // Order 10 gives 9 coefficients, and so do orders 1 and 2; order 0 or below gives a single
        // one.
        return clamp_count(order > 2 ? order - 1 : (order >= 1 ? 9 : 1));
    case kAsphereZSR:
        return order_to_count_0_20(order, clamped);
    case kAsphereGeneral: {
        // The order packs two numbers: thousands for the base kind, the rest for the real order.
        // 3012 splits into base 3 and order 12, giving 12 - 2 = 10 coefficients.
        const int base = order / 1000;
        const int o = order % 1000;
        if (base_kind) *base_kind = base;
        // A count of 0 still creates a record, only without coefficients; removal needs a negative
        // count.
        if (o == 0) return 0;
        switch (base) {
        case 0: return 6;
        case 1: return clamp_count(o / 2 + 1);
        case 3: return clamp_count(o < 3 ? 8 : o - 2);
        case 9: return o > 20 ? 21 : clamp_count(o + 1);
        case 11: return clamp_count(o + 1);
        default: return 0;
        }
    }
    default:
        return -1;
    }
}

int doe_coefficient_count(int kind, int order, bool* clamped)
{
    switch (kind) {
    case 0:  // DFR
        return clamp_count(order == 0 ? 6 : order / 2 + 1);
    case 1:  // DFX and DXA: a full triangle of x-y terms of degree <= order, plus one
    case 3: {
        // 254 is the highest order whose count fits an int16: 255 * 256 / 2 + 1 = 32641, while 255
        // would give 32897. Order 2 gives 3 * 4 / 2 + 1 = 7.
        const long long k = std::clamp(order, 0, 254);
        return clamp_count(int((k + 1) * (k + 2) / 2 + 1));
    }
    case 2:  // DRA
    case 6:
        return clamp_count(order == 0 ? 11 : order + 1);
    case 4:  // ZRR
    case 5:  // ZRX, written to lens files like ZRR
        return order_to_count_0_20(order, clamped);
    default:
        return -1;
    }
}

// The surface number is not checked and must be valid. The new block is allocated before the old
// one is released, so a reshape within the same kind can copy the coefficients and a failure there
// leaves the surface as it was. A change of kind starts from zeros.
int set_asphere_kind(int surface, int kind, int order)
{
    SurfaceRecord& s = surface_table[surface];
    int base = 0;
    bool clamped = false;
    const int count = asphere_coefficient_count(kind, order, &base, &clamped);
    if (clamped) show_offered_message(kMsgOrderClamped, 20);
    if (count < 0) {
        free_memory(s.asphere);
        s.asphere = nullptr;
        return 0;
    }
    AsphereRecord* fresh = alloc_coefficient_block<AsphereRecord>(count);
    AsphereRecord* old = s.asphere;
    if (old && old->kind == kind) {
        if (!fresh) return kOutOfMemory;
        // Lowering the order drops the highest coefficients; raising it leaves the added ones at
        // 0.
        const int keep = std::min<int>(old->count, count);
        std::copy(old->coefficients, old->coefficients + keep, fresh->coefficients);
        free_memory(old);
    } else {
        free_memory(old);
        // Cleared before the allocation result is tested, so the failure return does not leave a
        // pointer to freed memory.
        s.asphere = nullptr;
        if (!fresh) return format_offered_message(kMsgRecordAllocation, surface);
    }
    fresh->base_kind = std::int16_t(base);
    fresh->kind = std::uint8_t(kind);
    fresh->changed = 1;
    s.asphere = fresh;
    // Applies to a reshape as well as to a new record: curvatures and conics entered since are
    // cleared again.
    if (kind == kAsphereCNR) {
        s.curvature = s.conic = s.curvature_x = s.conic_x = 0.0;
        s.toric_kind = 0;
    }
    if (kind == kAsphereGeneral) s.toric_kind = 0;
    lens.special_data_changed = 1;
    return 0;
}

int set_doe_kind(int surface, int kind, int order)
{
    if (surface == 0) return 0;
    SurfaceRecord& s = surface_table[surface];
    bool clamped = false;
    const int count = doe_coefficient_count(kind, order, &clamped);
    if (clamped) show_offered_message(kMsgOrderClamped, 20);
    if (count < 0) {
        free_memory(s.diffractive);
        s.diffractive = nullptr;
        s.diffractive_mark = 0;
        return 0;
    }
    DiffractiveRecord* fresh = alloc_coefficient_block<DiffractiveRecord>(count);
    DiffractiveRecord* old = s.diffractive;
    if (old && old->kind == kind) {
        if (!fresh) return kOutOfMemory;
        const int keep = std::min<int>(old->count, count);
        std::copy(old->coefficients, old->coefficients + keep, fresh->coefficients);
        // The new block starts out zeroed, so header fields that should survive a change of order
        // have to be carried over one by one. A field added to the record needs a line here too.
        fresh->pickup_surface = old->pickup_surface;
        fresh->zrt = old->zrt;
        std::memcpy(fresh->label, old->label, sizeof fresh->label);
        fresh->design_wavelength = old->design_wavelength;
        free_memory(old);
    } else {
        free_memory(old);
        s.diffractive = nullptr;
        if (!fresh) return format_offered_message(kMsgRecordAllocation, surface);
        // A new record or a change of kind starts at the first wavelength and diffraction order 1,
        // replacing an order set earlier. A reshape leaves the surface's diffraction order alone.
        fresh->design_wavelength =
            lens.wavelength_table ? lens.wavelength_table[0].wavelength : 0.0;
        s.diffraction_order = 1;
        s.diffractive_mark = 1;
    }
    fresh->kind = std::uint8_t(kind);
    fresh->changed = 1;
    s.diffractive = fresh;
    lens.special_data_changed = 1;
    return 0;
}

// The origin offset is the one part of the record that survives; it is saved around the assignment
// that clears everything else.
void reset_coordinate_record(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    CoordinateRecord& c = *s.coordinates;
    double offset[3];
    std::memcpy(offset, c.origin_offset, sizeof offset);
    c = CoordinateRecord{};
    std::memcpy(c.origin_offset, offset, sizeof offset);
    // The rotation restarts as the identity, since an all-zero matrix would collapse every vector
    // it is applied to.
    for (int i = 0; i < 3; ++i) c.rotation[i][i] = 1.0;
    c.decenter_mode = 1;
    s.bend = 0;
}

void init_hologram_record(int surface)
{
    HologramRecord& h = *surface_table[surface].hologram;
    h = HologramRecord{};
    h.construction_wavelength = lens.wavelength_table ? lens.wavelength_table[0].wavelength : 0.0;
}

// The index is not checked and must lie within the allocated entries. It also fixes the letter:
// entry 0 becomes A, entry 2 becomes C.
void reset_aperture_entry(int surface, int index)
{
    SpecialApertureEntry& e = surface_table[surface].special_apertures[index];
    e = SpecialApertureEntry{};
    e.type = 1;
    e.action = 4;
    e.letter = char('A' + index);
    e.pickup_letter = ' ';
}

}  // namespace vr
