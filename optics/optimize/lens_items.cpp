/*
 * Reads and writes lens data by item number, surface and sub-index for the optimization variables.
 * Plain values go through item_address, which lens_item_get and lens_item_set share, and a write
 * then marks the touched record through mark_changed. Model glass, gradient dispersion, perfect
 * lens power and sag are derived values with branches of their own. The glass and gradient setters
 * rewrite several wavelengths together to keep related quantities consistent, and the glass ones
 * raise glass_indices_stale because they change the model values rather than the index table.
 */
#include "optics/optimize/lens_items.h"

#include <cmath>

#include "optics/lens/glass_index.h"
#include "optics/lens/grin_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"

namespace vr {

namespace {

// Magnitudes below this count as zero wherever a value is about to be a divisor.
constexpr double kTiny = 1e-40;

// Element of the aspheric coefficient array that item 24 addresses by term number n.
int term_element(int kind, int n)
{
    // Kinds 4, 6, 7 and 8 have even terms only, so an odd n gives -1. For n = 6 they give elements
    // 3, 6, 4 and 7 in that order. A small n can go negative, such as -2 for kind 6 with n = 2;
    // asphere_element rejects that.
    int e = -1;
    switch (kind) {
    case 3: e = n - 3; break;
    case 4: e = n % 2 ? -1 : n - 3; break;
    case 6: e = n % 2 ? -1 : 2 * n - 6; break;
    case 7: e = n % 2 ? -1 : n - 2; break;
    case 8: e = n % 2 ? -1 : 2 * n - 5; break;
    default: return -1;
    }
    return e;
}

// The asphere element an item names, -1 for none.
int asphere_element(const AsphereRecord& a, int item, int sub)
{
    // Items 9 to 12 land on elements 2 to 5. The capacity test at the end covers each way of
    // computing the element, so callers need only check for a negative result.
    int e = -1;
    if (item >= 9 && item <= 12) e = item - 7;
    else if (item == 20) e = sub;
    else if (item == 24) e = term_element(a.kind, sub);
    else if (item == 28) e = 0;
    return e >= 0 && e < a.capacity ? e : -1;
}

int grin_rows(const GrinRecord* g)
{
    return g->kind == 13 ? g->gds_rows : grin_grid_rows(g->kind);
}

double* grin_coefficient(GrinRecord* g, int k)
{
    // The null test has to come first, because grin_rows reads the record's kind.
    if (!g || !g->coefficient_grid || k < 0 || k >= grin_rows(g)) return nullptr;
    return g->coefficient_grid[k];
}

double* coordinate_field(CoordinateRecord& c, int item)
{
    switch (item) {
    case 13: return &c.decenter_x;
    case 14: return &c.decenter_y;
    case 15: return &c.decenter_z;
    case 16: return &c.tilt_a;
    case 17: return &c.tilt_b;
    case 18: return &c.tilt_c;
    case 115: return &c.tilt_origin_x;
    case 116: return &c.tilt_origin_y;
    case 117: return &c.tilt_origin_z;
    default: return nullptr;
    }
}

double* hologram_field(HologramRecord& h, int item)
{
    switch (item) {
    case 32: return &h.point1_x;
    case 33: return &h.point1_y;
    case 34: return &h.point1_z;
    case 35: return &h.point2_x;
    case 36: return &h.point2_y;
    case 37: return &h.point2_z;
    case 38: return &h.construction_wavelength;
    default: return nullptr;
    }
}

// The values from the fourth wavelength on follow a + b / l^2 through the second and third.
void fit_later_wavelengths(double* a, double diff)
{
    const int n = lens.wavelength_count;
    if (n <= 3) return;
    const double l1 = lens.wavelength_table[1].wavelength, l2 = lens.wavelength_table[2].wavelength;
    const double d = l2 * l2 - l1 * l1;
    // With equal second and third wavelengths no slope can be found, and the later ones simply
    // take a[1].
    double A = a[1], B = 0;
    if (std::fabs(d) >= kTiny) {
        // Solves a[1] = A + B / l1^2 and a[1] - a[2] = diff. With l1 = 1, l2 = 2, a[1] = 1 and
        // diff = 0.3, d is 3, B is 0.4 and A is 0.6; that gives 0.7 at l2 and 0.625 at a
        // wavelength of 4.
        B = (l1 * l2) * (l1 * l2) * diff / d;
        A = a[1] - l2 * l2 * diff / d;
    }
    for (int w = 3; w < n; ++w) {
        const double l = lens.wavelength_table[w].wavelength;
        a[w] = A + B / (l * l);
    }
}

// Rescales the other wavelengths for a first value of v while V = a[0] / (a[1] - a[2]) and P =
// (a[0] - a[2]) / (a[1] - a[2]) stay fixed. It reads the old a[0] and does not store v, so the
// caller must store it afterwards. From 2, 2.1, 1.9 (V = 10, P = 0.5), v = 4 gives a[1] = 4.2 and
// a[2] = 3.8.
void keep_gradient_dispersion(double* a, double v)
{
    const int n = lens.wavelength_count;
    if (n < 2) return;
    if (n == 2) {
        a[1] += v - a[0];
        return;
    }
    const double d = a[1] - a[2];
    // Without a difference between the second and third values V and P do not exist, so the later
    // values shift by the same amount as the first.
    if (std::fabs(d) < kTiny) {
        for (int w = 1; w < n; ++w) a[w] += v - a[0];
        return;
    }
    const double V = a[0] / d, P = (a[0] - a[2]) / d;
    if (std::fabs(V) < kTiny) return;
    a[2] = v * (1 - P / V);
    a[1] = v * (V + 1 - P) / V;
    fit_later_wavelengths(a, v / V);
}

void set_gradient_derived(double* a, int item, double x)
{
    const int n = lens.wavelength_count;
    if (n < 3) return;
    // Items 47 to 54 set V and 55 to 62 set P; a[0] is the fixed point and is not changed.
    const bool partial = item >= 55;
    const double d = a[1] - a[2];
    if (std::fabs(d) < kTiny) {
        double t;
        if (partial && std::fabs(x) < kTiny) {
            a[2] = a[1];
            fit_later_wavelengths(a, a[1] - a[2]);
            return;
        }
        if (partial) {
            t = 0.5 * (a[0] - a[2]) / x;
        } else if (std::fabs(x) < kTiny) {
            // A V of zero cannot be divided by, so the row is made flat, which lens_item_get reads
            // back as 0.
            for (int w = 1; w < n; ++w) a[w] = a[0];
            return;
        } else {
            // Spreads the pair evenly about a[0]: with a[0] = 2 and x = 10, t is 0.1, giving 2.1
            // and 1.9, whose difference 0.2 yields V = 10.
            t = 0.5 * a[0] / x;
        }
        a[1] = a[0] + t;
        a[2] = a[0] - t;
    } else {
        // One of the two is replaced and the other kept. From 2, 2.1, 1.9, setting V to 20 keeps P
        // = 0.5 and gives a[1] = 2.05 and a[2] = 1.95.
        double V = a[0] / d, P = (a[0] - a[2]) / d;
        if (partial) P = x;
        else V = x;
        if (std::fabs(V) < kTiny) {
            for (int w = 1; w < n; ++w) a[w] = a[0];
            return;
        }
        a[2] = (1 - P / V) * a[0];
        a[1] = (V + 1 - P) / V * a[0];
    }
    fit_later_wavelengths(a, a[1] - a[2]);
}

// The value field of the first variable with item on surface in a matching configuration.
const OptVariable* partner_variable(int item, int surface, int configuration)
{
    // opt_variable_last is the index of the last entry, not a count. A variable with configuration
    // 0 matches any configuration asked for, while asking for 0 finds only those.
    for (int i = 0; i <= opt_variable_last; ++i) {
        const OptVariable& v = opt_variables[i];
        if (v.item == item && v.surface == surface && (v.configuration == 0 || v.configuration == configuration))
            return &v;
    }
    return nullptr;
}

// Moves the first-wavelength index to v and rebuilds the second and third so that the dispersion
// value of item 6 is kept. With two wavelengths there is no such value, so the second just shifts
// by the same step.
void set_model_index(SurfaceRecord& s, const OptVariable& ref, double v)
{
    double* m = static_cast<double*>(s.glass_table_values);
    const double* n = s.index_table;
    if (!m) return;
    m[0] = v;
    const int w = lens.wavelength_count;
    if (w == 2 && n) {
        m[1] += v - n[0];
    } else if (w >= 3 && n) {
        double c[6];
        model_glass_coefficients(c);
        double t;
        // When both low bits are set, the dispersion comes from the partner variable, because
        // index_table may still hold indices from before that variable was last set.
        const OptVariable* partner = (s.glass_is_variable & 3) == 3
                                         ? partner_variable(6, ref.surface, ref.configuration) : nullptr;
        if (partner) t = c[3] + (c[5] + partner->value * (c[4] - c[5])) * (v - c[2]);
        else t = c[3] + (v - c[2]) * (n[1] - n[2] - c[3]) / (n[0] - c[2]);
        // t is the index difference between the second and third wavelengths; it fixes m[1] first,
        // and m[2] then lies exactly t below.
        m[1] = v + c[1] * (v - 1) + c[0] * t;
        m[2] = m[1] - t;
    }
    glass_indices_stale = 1;
}

// Counterpart of set_model_index: the index is held, from the partner variable if both vary, and
// only the second and third values are rewritten. Fewer than three wavelengths leave the glass as
// it is.
void set_model_dispersion(SurfaceRecord& s, const OptVariable& ref, double V)
{
    double* m = static_cast<double*>(s.glass_table_values);
    const double* n = s.index_table;
    if (!m || !n || lens.wavelength_count < 3) return;
    double c[6];
    model_glass_coefficients(c);
    const OptVariable* partner = (s.glass_is_variable & 3) == 3
                                     ? partner_variable(5, ref.surface, ref.configuration) : nullptr;
    const double N = partner ? partner->value : n[0];
    const double t = c[3] + (c[5] + V * (c[4] - c[5])) * (N - c[2]);
    m[1] = N + c[1] * (N - 1) + c[0] * t;
    m[2] = m[1] - t;
    glass_indices_stale = 1;
}

// Solves the difference formula of set_model_dispersion for V, using the current index table. It
// returns 1.0 when V cannot be determined: no table, fewer than three wavelengths, or an index too
// close to c[2].
double model_dispersion(const SurfaceRecord& s)
{
    const double* n = s.index_table;
    if (!n || lens.wavelength_count < 3) return 1.0;
    double c[6];
    model_glass_coefficients(c);
    const double d = c[4] - c[5], e = (n[0] - c[2]) * d;
    if (std::fabs(e) <= kTiny) return 1.0;
    const double V = (n[1] - n[2] - c[3]) / e - c[5] / d;
    return std::fabs(V) < kTiny ? 0.0 : V;
}

// The address of a plain real an item names on surface s, or null.
double* item_address(SurfaceRecord& s, int item, int sub)
{
    switch (item) {
    case 1: return &s.curvature;
    case 2: return &s.conic;
    case 3: return &s.thickness;
    case 4: return &s.aperture_radius;
    case 7: return &s.curvature_x;
    case 19: return &s.grating_spacing;
    case 86: return &s.fresnel_curvature;
    case 87: return &s.fresnel_conic;
    case 100: return &s.curvature_solve_value;
    case 101: return &s.thickness_solve_value;
    default: break;
    }
    if ((item >= 9 && item <= 12) || item == 20 || item == 24 || item == 28) {
        if (!s.asphere) return nullptr;
        const int e = asphere_element(*s.asphere, item, sub);
        return e < 0 ? nullptr : &s.asphere->coefficients[e];
    }
    if (item == 21 || item == 22) {
        DiffractiveRecord* d = s.diffractive;
        return d && sub >= 0 && sub < d->capacity ? &d->coefficients[sub] : nullptr;
    }
    if (item == 23) return s.diffractive ? &s.diffractive->design_wavelength : nullptr;
    if ((item >= 13 && item <= 18) || (item >= 115 && item <= 117))
        return s.coordinates ? coordinate_field(*s.coordinates, item) : nullptr;
    if (item == 31) {
        SplineRecord* p = s.spline;
        return p && p->slopes && sub >= 0 && sub < p->point_count ? &p->slopes[sub] : nullptr;
    }
    if (item >= 32 && item <= 38) return s.hologram ? hologram_field(*s.hologram, item) : nullptr;
    if (item >= 39 && item <= 46) {
        // The eight items select coefficient rows 0 to 7, and sub is the zero-based wavelength.
        double* a = grin_coefficient(s.grin, item - 39);
        return a && sub >= 0 && sub < lens.wavelength_count ? &a[sub] : nullptr;
    }
    if (item == 63) return s.grin ? &s.grin->goz : nullptr;
    if (item == 64) return s.grin ? &s.grin->gmz : nullptr;
    if (item == 85) return s.perfect_lens ? &s.perfect_lens->magnification : nullptr;
    if (item == 108) {
        GrinRecord* g = s.grin;
        if (!g || !g->coefficient_array) return nullptr;
        // Kind 11 counts sub from element 16, so sub 0 is element 16; the range test applies to
        // the shifted element.
        const int e = g->kind == 11 ? sub + 16 : sub;
        return e >= 0 && e < g->coefficient_count ? &g->coefficient_array[e] : nullptr;
    }
    return nullptr;
}

void mark_changed(SurfaceRecord& s, int item)
{
    if (((item >= 9 && item <= 12) || item == 20 || item == 24 || item == 28) && s.asphere) s.asphere->changed = 1;
    if ((item == 21 || item == 22) && s.diffractive) s.diffractive->changed = 1;
    if (item == 31 && s.spline) s.spline->changed = 1;
}

}  // namespace

double lens_item_get(int item, int surface, int sub)
{
    // The table is valid up to and including max_surfaces. Bad surfaces and absent records read as
    // 0.0, which a caller cannot tell from a stored zero.
    if (surface < 0 || surface > max_surfaces) return 0.0;
    SurfaceRecord& s = surface_table[surface];
    switch (item) {
    case 5: return s.index_table ? s.index_table[0] : 1.5;
    case 6: return model_dispersion(s);
    case 84: {
        // A focal length of zero stands for zero power. The setter stores 0 for a power near zero,
        // so the value survives a round trip.
        if (!s.perfect_lens || std::fabs(s.perfect_lens->focal_length) < kTiny) return 0.0;
        return 1.0 / s.perfect_lens->focal_length;
    }
    case 96: {
        double z = 0;
        if (lens_services.surface_sag) lens_services.surface_sag(surface, 0.0, s.aperture_radius, &z);
        return z;
    }
    default: break;
    }
    if (item >= 47 && item <= 62) {
        // Both groups of eight items map to the same rows: item 57 gives (57 - 47) % 8 = 2, so it
        // reads P of row 2, and item 49 reads V of that row.
        const double* a = grin_coefficient(s.grin, (item - 47) % 8);
        if (!a || lens.wavelength_count < 3) return 0.0;
        const double d = a[1] - a[2];
        if (std::fabs(d) < kTiny) return 0.0;
        return item <= 54 ? a[0] / d : (a[0] - a[2]) / d;
    }
    const double* p = item_address(s, item, sub);
    return p ? *p : 0.0;
}

void lens_item_set(OptVariable* reference, double value)
{
    // Stored before any check, so the variable changes even if the lens does not. The model glass
    // setters read a partner's value from here, so setting items 5 and 6 in either order ends with
    // both new values applied.
    reference->value = value;
    const int item = reference->item, surface = reference->surface, sub = reference->sub_index;
    if (surface < 0 || surface > max_surfaces) return;
    SurfaceRecord& s = surface_table[surface];
    switch (item) {
    case 5: set_model_index(s, *reference, value); return;
    case 6: set_model_dispersion(s, *reference, value); return;
    case 84:
        if (s.perfect_lens) s.perfect_lens->focal_length = std::fabs(value) < kTiny ? 0.0 : 1.0 / value;
        return;
    // The sag is computed from the surface shape and can only be read; a set changes just the
    // variable.
    case 96: return;
    default: break;
    }
    if (item >= 39 && item <= 46) {
        double* a = grin_coefficient(s.grin, item - 39);
        if (!a || sub < 0 || sub >= lens.wavelength_count) return;
        keep_gradient_dispersion(a, value);
        a[sub] = value;
        return;
    }
    if (item >= 47 && item <= 62) {
        double* a = grin_coefficient(s.grin, (item - 47) % 8);
        if (a) set_gradient_derived(a, item, value);
        return;
    }
    double* p = item_address(s, item, sub);
    if (!p) return;
    *p = value;
    mark_changed(s, item);
}

}  // namespace vr
