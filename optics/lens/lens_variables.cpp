/*
 * Turns a built-in variable number and up to two indexes into the address of its value.
 * lens_item_address sorts numbers by range and passes them to the surface, gradient-index,
 * tolerance and aperture lookups, to the hooks in lens_services, or to the variable table's own
 * addresses. Stored values are answered in place, while computed ones go through a few shared
 * scratch cells and must be read before a later call reuses the cell. Null means that the item
 * does not exist or does not apply. Extents are found in two steps: lens_variable_extent_kinds
 * tags what an index counts, and refresh_variable_dims turns the tags into sizes.
 */
#include "optics/lens/lens_variables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"

namespace vr {

// Row 0 is variable 53 and row 5 is variable 58.
double general_arrays[6][kGeneralArrayLength];

namespace {

// The scratch cells of computed quantities.
std::int32_t int_cell;
// Shared by the radii (136, 142) and the transmittance (158), so asking for one replaces the value
// behind an address given earlier for another.
double radius_cell;
// Holds a tolerance default; writing to it does not reach the surface's tolerance record.
double default_cell;
std::uint8_t byte_cell;

// Gives a copy as a 32-bit integer, whatever the type of the field it came from. Writing through
// the address leaves the lens unchanged.
void* int_value(std::int32_t v)
{
    int_cell = v;
    return &int_cell;
}
void* byte_value(std::uint8_t v)
{
    byte_cell = v;
    return &byte_cell;
}
// A flat surface reports radius 0 rather than infinity. Curvature 0.02 gives 50, and anything
// below 1e-40 in size counts as flat.
void* radius_of(double curvature)
{
    radius_cell = std::fabs(curvature) < 1e-40 ? 0.0 : 1.0 / curvature;
    return &radius_cell;
}

void* table_field(int number)
{
    return lens_services.variable_table_address ? lens_services.variable_table_address(number)
                                                : nullptr;
}

// Tolerance variables in the order of the record's 19 values.
constexpr int kToleranceVariables[19] = {214, 215, 216, 219, 212, 220, 217, 221, 213, 222,
                                         218, 223, 224, 225, 226, 229, 230, 227, 228};

// These six are answered from a tolerance record even when their user_set mark is not 1.
bool plain_tolerance_variable(int number)
{
    return number == 216 || number == 219 || number == 220 || number == 224 || number == 229 ||
           number == 230;
}

// The search for the value's position has no end test, so number must lie in 212 to 230, all of
// which are in the list; 212, for instance, is found at position 4. The surface's own record is
// tried first, then the default from the hook.
void* tolerance_address(int number, int s)
{
    int v = 0;
    while (kToleranceVariables[v] != number) ++v;
    ToleranceRecord* t = surface_table[s].tolerance;
    if (t && (t->user_set[v] == 1 || plain_tolerance_variable(number))) return &t->values[v];
    // The image surface has no defaults, though a value from its own record has already been
    // answered above.
    if (s >= lens.image_surface || !lens_services.tolerance_default) return nullptr;
    bool applies = false;
    const double d = lens_services.tolerance_default(v, s, &applies);
    if (!applies) return nullptr;
    default_cell = d;
    return &default_cell;
}

bool wave_ok(int w)
{
    return wavelength_in_use(w);
}

// Wavelength numbers count from 1 and grid columns from 0, hence w - 1.
double* grin_row(const GrinRecord* g, int row, int w)
{
    if (!g->coefficient_grid || !wave_ok(w)) return nullptr;
    return &g->coefficient_grid[row][w - 1];
}

bool kind_in(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The record's kind decides which variables exist; a number that does not fit the kind gives null.
// The meaning of w changes with the number: a wavelength for 166 to 173, a coefficient index for
// 177 to 187.
void* grin_address(int number, const SurfaceRecord& s, int w)
{
    GrinRecord* g = s.grin;
    if (!g) return nullptr;
    const int k = g->kind;
    switch (number) {
    case 165: return &g->dth;
    case 166: return kind_in(k, {7, 11, 12, 13}) ? nullptr : grin_row(g, 0, w);
    case 167: case 168: case 169:
        // Variable 167 reads row 1 and 169 row 3. Kinds 4 and 10 stop there, while rows 4 to 7
        // below need kind 1, 3, 8 or 9.
        return kind_in(k, {1, 3, 4, 8, 9, 10}) ? grin_row(g, number - 166, w) : nullptr;
    case 170: case 171: case 172: case 173:
        return kind_in(k, {1, 3, 8, 9}) ? grin_row(g, number - 166, w) : nullptr;
    case 174: return kind_in(k, {11, 13}) ? &g->gwv : nullptr;
    case 175: return kind_in(k, {11, 13}) ? &g->gmz : nullptr;
    case 176: return kind_in(k, {11, 13}) ? &g->goz : nullptr;
    case 177: case 178: case 179: case 180: {
        // Each of the four variables covers four consecutive coefficients, with w from 1 to 4:
        // number 178 with w = 3 gives 2 + 4 = 6.
        const int e = w - 1 + 4 * (number - 177);
        if (k != 11 || w < 1 || w > 4 || !g->coefficient_array || e >= g->coefficient_count)
            return nullptr;
        return &g->coefficient_array[e];
    }
    case 181: {
        if (w < 0 || w >= 12 || !g->coefficient_array) return nullptr;
        // Here w counts from 0. Kind 11 keeps its first 16 coefficients for variables 177 to 180,
        // so w = 0 reads entry 16; kind 13 starts at entry 0.
        const int e = k == 11 ? w + 16 : (k == 13 ? w : -1);
        if (e < 0 || e >= g->coefficient_count) return nullptr;
        return &g->coefficient_array[e];
    }
    case 182: case 183: case 184: case 185: case 186: case 187: {
        const int row = number - 182;
        // Rows 0 to 2 (182 to 184) are limited by gds_rows and rows 3 to 5 (185 to 187) by
        // gds_columns. The declared extent is a fixed 100, so the real limit is enforced here.
        const int limit = row < 3 ? g->gds_rows : g->gds_columns;
        if (k != 13 || !g->coefficient_grid || w < 1 || w > limit || w > max_wavelengths)
            return nullptr;
        return &g->coefficient_grid[row][w - 1];
    }
    case 211: return &g->kind;
    }
    return nullptr;
}

// Asphere coefficient of power w for the kinds whose coefficients follow powers of r.
void* asphere_power_address(const AsphereRecord* a, int w)
{
    if (!a) return nullptr;
    int e = -1;
    switch (a->kind) {
    // Power 3 is entry 0; lower powers give a negative index, which the test after the switch
    // refuses.
    case kAsphereISR: e = w - 3; break;
    case kAsphereTRX: e = (w % 2 == 0 && w - 3 >= 1) ? w - 3 : -1; break;
    // Even powers from 4 up: w = 4 gives entry 2 and w = 6 gives entry 6. Odd powers stay at -1
    // and are refused.
    case kAsphereBIC: e = (w % 2 == 0 && 2 * w - 6 >= 2) ? 2 * w - 6 : -1; break;
    case kAsphereCNR: e = w - 2 >= 1 ? w - 2 : -1; break;
    // Even powers from 4 up: w = 4 gives entry 5 and w = 6 gives entry 9.
    case kAsphereCNX: e = (w % 2 == 0 && 2 * w - 3 >= 5) ? 2 * w - 3 : -1; break;
    default: return nullptr;
    }
    if (e < 0 || e >= a->count) return nullptr;
    return &a->coefficients[e];
}

// Entries count from 1. Several variables share one stored value, such as 231 and 242, so a change
// through one shows in the other.
void* aperture_entry_address(int number, const SurfaceRecord& s, int w)
{
    if (!s.special_apertures || w < 1 || w > s.special_aperture_count) return nullptr;
    SpecialApertureEntry& e = s.special_apertures[w - 1];
    switch (number) {
    case 231: case 242: return &e.values[0];
    case 232: case 243: return &e.values[1];
    case 244: return &e.values[2];
    case 245: return &e.values[3];
    case 233: case 238: return &e.values[4];
    case 234: case 239: return &e.values[5];
    case 240: return &e.values[6];
    case 241: return &e.values[7];
    case 235: return &e.values[8];
    case 236: return &e.type;
    case 237: return &e.action;
    case 246: return &e.group;
    }
    return nullptr;
}

// Indexes the table without a check, so the caller must have passed i through surface_in_lens
// first.
void* surface_address(int number, int i, int w)
{
    SurfaceRecord& s = surface_table[i];
    CoordinateRecord* c = s.coordinates;
    // A decenter_mode beyond 1 in size hides the mode, decenters and tilts (132, 143 to 148); 151
    // to 154 need just the record.
    const bool coordinates_usable = c && std::abs(c->decenter_mode) <= 1;
    switch (number) {
    case 132: return coordinates_usable ? &c->decenter_mode : nullptr;
    case 135: return &s.curvature;
    case 136: return radius_of(s.curvature);
    case 137: return &s.thickness;
    case 138: return &s.aperture_radius;
    case 139: return &s.tce;
    case 140: return &s.conic;
    case 141: return &s.curvature_x;
    case 142: return radius_of(s.curvature_x);
    case 143: return coordinates_usable ? &c->decenter_x : nullptr;
    case 144: return coordinates_usable ? &c->decenter_y : nullptr;
    case 145: return coordinates_usable ? &c->decenter_z : nullptr;
    case 146: return coordinates_usable ? &c->tilt_a : nullptr;
    case 147: return coordinates_usable ? &c->tilt_b : nullptr;
    case 148: return coordinates_usable ? &c->tilt_c : nullptr;
    case 149: return s.return_link ? int_value(s.return_link->link_surface) : nullptr;
    case 150: return &s.bend;
    case 151: return c ? &c->bcr : nullptr;
    case 152: return c ? &c->tilt_origin_x : nullptr;
    case 153: return c ? &c->tilt_origin_y : nullptr;
    case 154: return c ? &c->tilt_origin_z : nullptr;
    case 155: return &s.drawing_mode;
    case 156: return int_value(s.drawing_pen);
    case 157: return wave_ok(w) && s.index_table ? &s.index_table[w - 1] : nullptr;
    case 158:
        if (!wave_ok(w)) return nullptr;
        // The user's transmittance takes precedence over the table, and with neither the value is
        // 1. The result is a copy, so writing to it changes neither source.
        radius_cell = s.user_transmittance    ? s.user_transmittance[w - 1]
                      : s.transmittance_table ? s.transmittance_table[w - 1]
                                              : 1.0;
        return &radius_cell;
    case 159: case 160: case 161: case 162: {
        // Variables 159 to 162 map to coefficients 2 to 5. With a count of 4, 159 and 160 are
        // answered and 161 is null.
        const int e = number - 157;
        AsphereRecord* a = s.asphere;
        return a && a->kind == kAsphereStandard && a->count > e ? &a->coefficients[e] : nullptr;
    }
    case 163: return &s.fresnel_curvature;
    case 164: return &s.fresnel_conic;
    case 188: case 189: return &s.diffraction_order;
    case 190: return &s.grating_spacing;
    case 191: return &s.fresnel;
    case 192: return &s.alternate_intersection;
    case 193: return &s.total_internal_reflection;
    case 194: return &s.rod;
    case 195: return s.diffractive ? &s.diffractive->design_wavelength : nullptr;
    case 206: {
        AsphereRecord* a = s.asphere;
        if (!a || !(a->kind == 1 || a->kind == 2 || a->kind >= 9) || w < 0 || w >= a->count)
            return nullptr;
        return &a->coefficients[w];
    }
    case 207: case 252: {
        DiffractiveRecord* d = s.diffractive;
        // Both variables read the same coefficients, but the kind lets just one of them answer:
        // 207 up to kind 3, 252 from kind 4.
        const bool kind_ok = d && (number == 207 ? d->kind <= 3 : d->kind >= 4);
        if (!kind_ok || w < 0 || w >= d->count) return nullptr;
        return &d->coefficients[w];
    }
    case 208:
        return s.diffractive && (s.diffractive->kind == 4 || s.diffractive->kind == 5)
                   ? &s.diffractive->zrt : nullptr;
    case 209:
        if (s.asphere) return &s.asphere->kind;
        // Without an asphere record the answer is a code: 254 for a spline, 255 for neither.
        return byte_value(s.spline ? 254 : 255);
    case 210:
        if (s.diffractive) return &s.diffractive->kind;
        // A diffractive record comes first, then 254 for a hologram, 253 for a nonzero grating
        // spacing and 255 for none of these.
        return byte_value(s.hologram ? 254 : (s.grating_spacing != 0.0 ? 253 : 255));
    case 247: return int_value(s.special_aperture_count);
    case 248: return asphere_power_address(s.asphere, w);
    case 249:
        // Entry 0 of these two kinds has its own variable, because 248 starts at entry 1 for CNR
        // and entry 5 for CNX.
        return s.asphere && (s.asphere->kind == kAsphereCNR || s.asphere->kind == kAsphereCNX) &&
                       s.asphere->count > 0
                   ? &s.asphere->coefficients[0] : nullptr;
    case 250: case 251:
        if (!s.spline || w < 0 || w >= s.spline->point_count) return nullptr;
        return number == 250 ? &s.spline->heights[w] : &s.spline->slopes[w];
    case 253: return int_value(s.shape_code);
    case 254: return &s.curvature_solve_kind;
    case 255: return &s.toric_kind;
    case 256: return int_value(s.curvature_pickup_surface);
    case 257: return &s.curvature_solve_value;
    case 258: return &s.thickness_solve_kind;
    case 259: return int_value(s.thickness_pickup_surface);
    case 260: return int_value(s.thickness_pickup_surface2);
    case 261: return &s.thickness_solve_value;
    case 262: return &s.aperture_kind;
    case 263: return &s.aperture_checked;
    case 264: return int_value(s.aperture_pickup_surface);
    case 265: return &s.medium_kind;
    case 266: return int_value(s.glass_pickup_surface);
    case 267: return s.perfect_lens ? &s.perfect_lens->focal_length : nullptr;
    case 268: return s.perfect_lens ? &s.perfect_lens->magnification : nullptr;
    case 269: return &s.group_kind;
    case 270: return &s.group_position;
    case 271: return s.global_link ? int_value(s.global_link->link_surface) : nullptr;
    }
    if (number >= 165 && number <= 187) return grin_address(number, s, w);
    if (number == 211) return grin_address(number, s, w);
    if (number >= 196 && number <= 205) {
        HologramRecord* h = s.hologram;
        if (!h) return nullptr;
        switch (number) {
        case 196: return &h->point1_virtual;
        case 197: return &h->point2_virtual;
        case 198: return &h->construction_order;
        case 199: return &h->construction_wavelength;
        case 200: return &h->point1_x;
        case 201: return &h->point1_y;
        case 202: return &h->point1_z;
        case 203: return &h->point2_x;
        case 204: return &h->point2_y;
        // Just 205 can arrive here, given the range test above.
        default: return &h->point2_z;
        }
    }
    if (number >= 212 && number <= 230) return tolerance_address(number, i);
    if (number >= 231 && number <= 246) return aperture_entry_address(number, s, w);
    return nullptr;
}

}  // namespace

// The first index is a position from 0 for 53 to 58, a wavelength from 1 for 133 and 134, and a
// surface for the surface variables, where j is the second index.
void* lens_item_address(int number, int i, int j)
{
    if (number < 53 || number > 341) return table_field(number);
    if (number <= 58) {
        if (i < 0 || i >= kGeneralArrayLength) return nullptr;
        return &general_arrays[number - 53][i];
    }
    // Without a surface table everything from 59 to 341 is null, including general data that has
    // an address in the variable table.
    if (!surface_table) return nullptr;
    if (number == 116) return int_value(lens.image_surface - 1);
    // The stored wavelength index counts from 0 and the language's from 1, so a stored 0 is
    // reported as 1.
    if (number == 121) return int_value(lens.current_wavelength + 1);
    if (number == 133 || number == 134) {
        if (!wavelength_in_use(i)) return nullptr;
        WavelengthEntry& e = lens.wavelength_table[i - 1];
        return number == 133 ? &e.wavelength : &e.weight;
    }
    if (number == 132 || (number >= 135 && number <= 271)) {
        // A surface number outside the lens is refused before it can index the table.
        if (!surface_in_lens(i)) return nullptr;
        return surface_address(number, i, j);
    }
    if (number >= 272 && number <= 315) {
        void* p = lens_services.condition_item_address
                      ? lens_services.condition_item_address(number, i, j) : nullptr;
        // These three read as 0 when the hook has no address for them; the others stay null.
        if (!p && number >= 297 && number <= 299) return int_value(0);
        return p;
    }
    // Number 337 is left out because it has an address in the variable table, which the last
    // return looks up.
    if ((number >= 332 && number <= 336) || (number >= 338 && number <= 341)) {
        return lens_services.condition_item_address
                   ? lens_services.condition_item_address(number, i, j) : nullptr;
    }
    return table_field(number);
}

// The codes are separate for the two indexes: 1 means surfaces in the first but spline points in
// the second. Fixed sizes go straight into dims, and a zero left there tells the caller to supply
// the present extent.
VariableExtent lens_variable_extent_kinds(int number)
{
    VariableExtent e{};
    if (number == 132 || (number >= 135 && number <= 271)) e.kinds[0] = 1;
    if (number == 133 || number == 134) e.kinds[0] = 4;
    if (number >= 285 && number <= 292) e.kinds[0] = 7;
    if (number == 157 || number == 158 || (number >= 166 && number <= 173)) e.kinds[1] = 4;
    if (number == 206 || number == 248) e.kinds[1] = 2;
    if (number == 207 || number == 252) e.kinds[1] = 3;
    if (number >= 231 && number <= 246) e.kinds[1] = 6;
    if (number == 250 || number == 251) e.kinds[1] = 1;
    // Indexes 1 to 4 need an extent of 5, as position 0 is counted too.
    if (number >= 177 && number <= 180) e.dims[1] = 5;
    if (number == 181) e.dims[1] = 12;
    if (number >= 182 && number <= 187) e.dims[1] = 100;
    return e;
}

// Expects dims to be filled in already; extents without a kind are left as they came.
void refresh_variable_dims(VariableExtent* table, int count)
{
    // These starting values are the smallest extents given, and they stand when there is no
    // surface table.
    int spline_points = 5, asphere_count = 66, doe_count = 66, grin_count = 10, apertures = 1;
    if (surface_table) {
        for (int s = 0; s <= lens.image_surface && s <= max_surfaces; ++s) {
            const SurfaceRecord& r = surface_table[s];
            if (r.spline) spline_points = std::max<int>(spline_points, r.spline->point_count);
            if (r.asphere) asphere_count = std::max<int>(asphere_count, r.asphere->count);
            if (r.diffractive) doe_count = std::max<int>(doe_count, r.diffractive->count);
            if (r.grin) grin_count = std::max<int>(grin_count, r.grin->coefficient_count);
            // One more than the count because entries are numbered from 1.
            apertures = std::max<int>(apertures, r.special_aperture_count + 1);
        }
    }
    // Surfaces run from 0 through the image surface, so image surface 7 gives 8.
    const int surfaces = lens.image_surface + 1;
    // Wavelengths are numbered from 1: three of them need an extent of 4.
    const int waves = lens.wavelength_count + 1;
    const int fan_rows = lens_services.ray_fan_rows ? lens_services.ray_fan_rows() : 0;
    for (int n = 0; n < count; ++n) {
        VariableExtent& v = table[n];
        switch (v.kinds[0]) {
        case 1: case 6: v.dims[0] = std::int16_t(surfaces); break;
        case 4: v.dims[0] = std::int16_t(waves); break;
        case 5: v.dims[0] = std::int16_t(surfaces); v.dims[1] = std::int16_t(grin_count); break;
        case 7: v.dims[0] = std::int16_t(fan_rows); break;
        default: break;
        }
        switch (v.kinds[1]) {
        case 1: v.dims[1] = std::int16_t(spline_points); break;
        case 2: v.dims[1] = std::int16_t(asphere_count); break;
        case 3: v.dims[1] = std::int16_t(doe_count); break;
        case 4: v.dims[1] = std::int16_t(waves); break;
        case 6: v.dims[1] = std::int16_t(apertures); break;
        default: break;
        }
    }
}

}  // namespace vr
