/*
 * Keeps the tolerance values of the lens surfaces and works out defaults for those the user has
 * not given. A record carries a value and a state for each kind; the command writes both, while
 * tol_apply_defaults fills kinds still in the default state from the diameter class and the glass
 * elements found by tol_mark_elements. tol_prepare does this for the whole lens and takes
 * curvature solves off, and tol_restore_solves needs the same list afterwards. The functions share
 * surface_table and lens, so aperture radii, index tables and units must be current first.
 */
#include "optics/tolerance/tolerance_data.h"

#include <cmath>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/command_model.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_setup.h"

namespace vr {

// Rows stand in the order of the kTol constants, because the table is indexed by kind; a new kind
// needs its row at the matching place.
const ToleranceKindInfo kToleranceKindInfo[kToleranceKinds] = {
    {"SPT", 784, 2, false, -1},      {"IRT", 785, 3, false, -1},
    {"RDT", 786, 1, true, -1},       {"CCT", 789, 4, true, -1},
    {"THT", 782, 5, false, -1},      {"DZT", 790, 7, true, -1},
    {"RNT", 787, 8, false, -1},      {"VNT", 791, 9, false, -1},
    {"DCT", 783, 10, false, kTolDXT}, {"DXT", 792, 11, false, -1},
    {"TLT", 788, 12, false, kTolTBT}, {"TBT", 793, 13, false, -1},
    {"TCT", 794, 14, true, -1},      {"CDX", 795, 16, false, -1},
    {"CDY", 796, 15, false, kTolCDX}, {"CAA", 799, 17, true, kTolCAB},
    {"CAB", 800, 18, true, -1},      {"CCA", 797, 19, false, kTolCCB},
    {"CCB", 798, 20, false, -1},
};

// tol_diameter_class picks the row with its own literals 10, 30 and 100, so a changed limit must
// be changed in both places.
const ToleranceClassRow tol_class_tables[4] = {
    {10, 5, 1, 0.1, 0, 30, 0},
    {30, 10, 2, 0.2, 0, 20, 0},
    {100, 10, 2, 0.4, 0, 10, 30},
    {1e300, 10, 2, 0.8, 0, 10, 60},
};

namespace {

constexpr double kTiny = 1e-40;
constexpr double kArcminuteRadians = 0.0002908882086657216;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The index of the medium behind a surface at the first wavelength (1 for air or no table).
double index_after(int s)
{
    const SurfaceRecord& r = surface_table[s];
    return r.index_table ? r.index_table[0] : 1.0;
}

int surface_class(int s)
{
    return tol_diameter_class(surface_table[s].aperture_radius * lens.lens_units);
}

// An angle in arcminutes in the lens's tolerance angle unit.
double from_arcminutes(double a)
{
    switch (lens.tolerance_angle_unit) {
    case 1: return a / 60 * 0.017453292519943295;
    case 2: return a;
    case 3: return a * 60;
    default: return a / 60;
    }
}

double clamp_round(double v, double min, double step, double max)
{
    if (v <= min) return min;
    if (v >= max) return max;
    v = std::floor(v / step + 0.5) * step;
    if (v <= min) return min;
    if (v >= max) return max;
    return v;
}

// The mean centring angle (radians) over the surface pairs of an element, divided by the
// curvature difference of each pair; sum only when one pair.
double centring_mean(int first, int last)
{
    double sum = 0;
    for (int k = first; k < last; ++k) {
        const double tk = tol_class_tables[surface_class(k)].tilt;
        const double tk1 = tol_class_tables[surface_class(k + 1)].tilt;
        const double dc = std::fabs(surface_table[k].curvature - surface_table[k + 1].curvature);
        // Pairs of equal curvature add nothing, which avoids a division by zero, yet they still
        // count in the divisor below. Two 30 arcminute surfaces whose curvatures differ by 0.02
        // give 0.0087266 / 0.02, about 0.436.
        if (dc > kTiny)
            sum += ((std::fabs(tk1 * kArcminuteRadians) + std::fabs(tk * kArcminuteRadians)) * 0.5) / dc;
    }
    return last - first > 1 ? sum / (last - first) : sum;
}

// An element whose inner or last surfaces are decentered has no centring default.
bool element_decentered(int first, int last)
{
    for (int k = first + 1; k <= last; ++k) {
        const CoordinateRecord* c = surface_table[k].coordinates;
        if (c && c->decenter_mode != 0) return true;
    }
    return false;
}

int element_end(int s, const int* marks)
{
    for (int e = s + 1; e <= lens.image_surface - 1; ++e)
        if (marks[e] == 3) return e;
    return lens.image_surface;
}

}  // namespace

int tol_kind_of_row(int row)
{
    for (int k = 0; k < kToleranceKinds; ++k)
        if (kToleranceKindInfo[k].row == row) return k;
    return -1;
}

// Resets an existing record and allocates nothing. Kinds with value_kept start as given zeros, so
// no default is filled in for them; the others wait in the default state.
ToleranceRecord* tol_init_surface_record(int surface)
{
    ToleranceRecord* t = surface_table[surface].tolerance;
    if (!t) return nullptr;
    for (int k = 0; k < kToleranceKinds; ++k) {
        t->values[k] = 0;
        t->user_set[k] = kToleranceKindInfo[k].value_kept ? kTolGiven : kTolDefault;
    }
    return t;
}

ToleranceRecord* tol_record(int surface)
{
    SurfaceRecord& r = surface_table[surface];
    if (r.tolerance) return r.tolerance;
    // The pointer goes into the surface table before the reset, because tol_init_surface_record
    // looks the record up there.
    r.tolerance = static_cast<ToleranceRecord*>(alloc_array(1, sizeof(ToleranceRecord)));
    if (!r.tolerance) return nullptr;
    return tol_init_surface_record(surface);
}

int tol_diameter_class(double x)
{
    const double d = 2 * std::fabs(x);
    // Each limit belongs to the smaller class: a semi-diameter of 5 gives 10 and class 0, while
    // 5.1 gives 10.2 and class 1.
    if (d <= 10) return 0;
    if (d <= 30) return 1;
    if (d <= 100) return 2;
    return 3;
}

// A dummy gets zero defaults for fringes, tilts and decenters but keeps its thickness default. The
// medium in front is that of the nearest earlier surface without total internal reflection.
bool tol_surface_is_dummy(int s)
{
    const SurfaceRecord& r = surface_table[s];
    if (r.group_kind == kGroupNonSequential && r.group_position != 1 && r.group_position != 3)
        return false;
    double n_before = 1.0;
    for (int k = s - 1; k >= 0; --k)
        if (!surface_table[k].total_internal_reflection) {
            n_before = index_after(k);
            break;
        }
    const double n_after = index_after(s);
    if (r.medium_kind == kMediumMirror) return false;
    if (std::fabs(n_before / n_after - 1) > kTiny) return false;
    if (r.diffractive || r.hologram || r.special_aperture_count > 0 || r.spline || r.perfect_lens)
        return false;
    if (r.diffraction_order != 0 && r.grating_spacing != 0) return false;
    return true;
}

// Given and held values survive here, except that unmarked and inner surfaces have the six element
// values cleared whatever their state. The first surface of an element carries the default
// decenter and tilt for the whole element. Null marks act like an unmarked surface, and without a
// record nothing happens.
void tol_apply_defaults(int s, const int* marks)
{
    ToleranceRecord* t = surface_table[s].tolerance;
    if (!t) return;
    auto set = [t](int k, double v) {
        if (t->user_set[k] == kTolDefault) t->values[k] = v;
    };
    const int d = surface_class(s);
    const ToleranceClassRow& row = tol_class_tables[d];
    const bool dummy = tol_surface_is_dummy(s);
    set(kTolSPT, dummy ? 0 : row.spt);
    set(kTolIRT, dummy ? 0 : row.irt);
    set(kTolTHT, row.tht / lens.lens_units);
    const bool glass = index_after(s) > 1.0;
    set(kTolRNT, glass ? kTolDefaultIndex : 0);
    set(kTolVNT, glass && lens.wavelength_count >= 3 ? kTolDefaultVNumber : 0);
    set(kTolTLT, dummy ? 0 : from_arcminutes(row.tilt));
    set(kTolTBT, dummy ? 0 : from_arcminutes(row.tilt));
    set(kTolDCT, dummy ? 0 : row.decenter / lens.lens_units);
    set(kTolDXT, dummy ? 0 : row.decenter / lens.lens_units);
    const int mark = marks ? marks[s] : 0;
    if (mark == 1) {
        const int e = element_end(s, marks);
        if (t->user_set[kTolCDX] == kTolDefault || t->user_set[kTolCDY] == kTolDefault) {
            const double v = tol_default_element_decenter(s, e);
            set(kTolCDX, v);
            set(kTolCDY, v);
        }
        // The far end counts as well: a CAA or CAB value on either end surface, or a CCA or CCB
        // state set at the last one, keeps the default centre tilts out.
        if (t->user_set[kTolCCA] == kTolDefault || t->user_set[kTolCCB] == kTolDefault) {
            const ToleranceRecord* te = e <= lens.image_surface ? surface_table[e].tolerance : nullptr;
            const bool rim_tilts =
                std::fabs(t->values[kTolCAA]) >= kTiny || std::fabs(t->values[kTolCAB]) >= kTiny ||
                (te && (std::fabs(te->values[kTolCAA]) >= kTiny || std::fabs(te->values[kTolCAB]) >= kTiny ||
                        te->user_set[kTolCCA] != kTolDefault || te->user_set[kTolCCB] != kTolDefault));
            if (rim_tilts) {
                // The centre tilts stay out; a default filled in before (by a sheet's redraw)
                // must not turn into a given tilt.
                for (int k : {kTolCCA, kTolCCB})
                    if (t->user_set[k] == kTolDefault) {
                        t->values[k] = 0;
                        t->user_set[k] = kTolGiven;
                    }
            } else {
                const double v = tol_default_element_tilt(s, e);
                set(kTolCCA, v);
                set(kTolCCB, v);
            }
        }
    } else if (mark == 3) {
        set(kTolCCA, 0);
        set(kTolCCB, 0);
    } else {
        // States stay as they are, so a kind given here still counts as given although its value
        // is now zero.
        for (int k : {kTolCDX, kTolCDY, kTolCAA, kTolCAB, kTolCCA, kTolCCB}) t->values[k] = 0;
    }
}

// The smallest value allowed is also the rounding step: a millimetre lens gets 0.01 to 0.5, so a
// mean of 0.436 becomes 0.44. Inch lenses use a rounded 0.04 per millimetre, giving 0.0004 to
// 0.02. Equal curvatures throughout give a mean of zero and end at the minimum.
double tol_default_element_decenter(int first, int last)
{
    const double v = centring_mean(first, last);
    double min, max;
    if (std::fabs(lens.lens_units - 1) <= kTiny) {
        min = 0.01;
        max = 0.5;
    } else {
        const double base = std::fabs(lens.lens_units - 25.4) <= kTiny ? 0.04 : 1 / lens.lens_units;
        min = base * 0.01;
        max = base * 0.5;
    }
    if (element_decentered(first, last)) return 0;
    return clamp_round(v, min, min, max);
}

double tol_default_element_tilt(int first, int last)
{
    const double mean = centring_mean(first, last);
    const double c = std::fabs(surface_table[first].curvature) < kTiny ? std::fabs(surface_table[last].curvature)
                                                                         : std::fabs(surface_table[first].curvature);
    double v = c * mean;
    double min = 0.01, max = 0.5;
    switch (lens.tolerance_angle_unit) {
    case 1: min = 0.0003; max = 0.01; break;
    case 2: v *= kDegreesPerRadian * 60; min = 1; max = 30; break;
    case 3: v *= kDegreesPerRadian * 3600; min = 60; max = 1800; break;
    default: v *= kDegreesPerRadian; break;
    }
    if (element_decentered(first, last)) return 0;
    return clamp_round(v, min, min, max);
}

// Marks each glass run as one element: 1 where glass begins, 2 inside, 3 where air returns. Air,
// glass, glass, air behind surfaces 0 to 3 gives 0, 1, 2, 3. Surfaces stay below count, so callers
// passing image_surface leave the image out.
int tol_mark_elements(int* marks, int count)
{
    for (int s = 0; s < count; ++s) marks[s] = 0;
    if (count < 2) return 0;
    bool open = false;
    int closed = 0, last_close = 0;
    for (int s = 1; s < count; ++s) {
        const bool glass_before = std::fabs(index_after(s - 1) - 1.0) >= kTiny;
        const bool glass_after = std::fabs(index_after(s) - 1.0) >= kTiny;
        if (!glass_before && glass_after) {
            marks[s] = 1;
            open = true;
        } else if (glass_before && !glass_after) {
            if (open) {
                marks[s] = 3;
                open = false;
                ++closed;
                last_close = s;
            }
        } else if (open) {
            marks[s] = 2;
        }
    }
    // An element still open at the end loses its marks, back to the last closing surface, so each
    // 1 left has a matching 3.
    if (open)
        for (int s = count - 1; s > last_close; --s) marks[s] = 0;
    return closed;
}

int tol_prepare(std::vector<SavedCurvatureSolve>& saved)
{
    saved.clear();
    const int image = lens.image_surface;
    std::vector<int> marks;
    marks.assign(std::size_t(image) + 1, 0);
    tol_mark_elements(marks.data(), image);
    // All records are made before any solve is touched, so a failed allocation leaves the solves
    // in place and saved empty.
    for (int s = 1; s <= image; ++s)
        if (!tol_record(s)) return -10;
    // Zero goes in with the given state, so that a later tol_apply_defaults cannot fill a default
    // in again.
    auto zero_given = [](ToleranceRecord* t, std::initializer_list<int> kinds) {
        for (int k : kinds) {
            t->values[k] = 0;
            t->user_set[k] = kTolGiven;
        }
    };
    for (int s = 1; s <= image; ++s) {
        SurfaceRecord& r = surface_table[s];
        ToleranceRecord* t = r.tolerance;
        switch (r.curvature_solve_kind) {
        case kCurvaturePU: case kCurvaturePUC: case kCurvatureFixed: case kCurvaturePI:
        case kCurvaturePIC: case kCurvatureAL: case kCurvatureALC:
            // The run perturbs the curvature itself; the user's solve comes back afterwards.
            saved.push_back({s, r.curvature_solve_kind, r.curvature_solve_value});
            r.curvature_solve_kind = kCurvatureGiven;
            r.curvature_solve_value = 0;
            break;
        default: break;
        }
        if (s < image) tol_apply_defaults(s, marks.data());
        switch (r.thickness_solve_kind) {
        case kThicknessPY: case kThicknessPYC: case kThicknessFixed: case kThicknessET:
        case kThicknessPickup: case kThicknessPickupReversed: case kThicknessLN: case kThicknessLNM:
            zero_given(t, {kTolTHT, kTolDZT});
            break;
        default: break;
        }
        const bool plain_asphere = !r.asphere || r.asphere->kind == kAsphereStandard ||
                                   r.asphere->kind == kAsphereASR || r.asphere->kind == kAsphereISR ||
                                   r.asphere->kind == kAsphereZSR || r.asphere->kind == kAsphereARA;
        if (r.toric_kind != 0 || r.spline || !plain_asphere) zero_given(t, {kTolIRT});
        // Pickups are not among the solves taken off above, so a copied curvature is still
        // recognised here. RDT and CCT need just the value cleared, since they have no default.
        if (r.curvature_solve_kind == kCurvaturePickup || r.curvature_solve_kind == kCurvaturePickupReversed) {
            t->values[kTolRDT] = 0;
            t->values[kTolCCT] = 0;
            zero_given(t, {kTolSPT, kTolIRT});
        }
        if (r.medium_kind == kMediumMirror || r.medium_kind == kMediumGlassPickup)
            zero_given(t, {kTolRNT, kTolVNT});
        if (r.coordinates && r.coordinates->pickup_sign != 0 && r.coordinates->link_surface != 0)
            zero_given(t, {kTolTLT, kTolTBT, kTolTCT, kTolDCT, kTolDXT, kTolDZT});
    }
    ToleranceRecord* ti = surface_table[image].tolerance;
    for (int k : {kTolCDX, kTolCDY, kTolCCA, kTolCCB, kTolCAA, kTolCAB}) ti->values[k] = 0;
    return lens_setup();
}

void tol_restore_solves(const std::vector<SavedCurvatureSolve>& saved)
{
    for (const SavedCurvatureSolve& v : saved) {
        if (v.surface < 1 || v.surface > lens.image_surface) continue;
        surface_table[v.surface].curvature_solve_kind = v.kind;
        surface_table[v.surface].curvature_solve_value = v.value;
    }
    if (!saved.empty()) lens_setup();
}

// A computed default may be non-zero and still be dropped, because it can be worked out again; an
// explicit zero in a kind with a default keeps the record.
void tol_drop_empty_records()
{
    for (int s = 1; s <= lens.image_surface; ++s) {
        ToleranceRecord*& t = surface_table[s].tolerance;
        if (!t) continue;
        bool empty = true;
        for (int k = 0; k < kToleranceKinds && empty; ++k)
            empty = kToleranceKindInfo[k].value_kept ? t->values[k] == 0 : t->user_set[k] == kTolDefault;
        if (empty) {
            free_memory(t);
            t = nullptr;
        }
    }
}

// s is the fringe count times the wavelength in lens units, and half of it is the sag change, as
// one fringe is half a wave. For 2 fringes at 0.54607 on radius 100 mm and test diameter 20 mm,
// the sag 0.501256 changes by 0.000546, giving about +0.1085 and -0.1083. Radius 0 stands for a
// flat.
void tol_fringes_to_radius(double fringes, double radius, double test_diameter, double* plus, double* minus)
{
    *plus = *minus = 0;
    const double lambda = lens.tolerance_wavelength * 0.001 / lens.lens_units;
    if (std::fabs(fringes) < kTiny) return;
    const double h = test_diameter * 0.5, s = std::fabs(fringes) * lambda, r = std::fabs(radius);
    const double q = r < kTiny ? -1 : 1 - (h / r) * (h / r);
    if (r < kTiny || q < 0) {
        // A flat (or a radius smaller than the test zone): the sphere through the sag s over h.
        const double d = (h * h - (s / 2) * (s / 2)) / s;
        *plus = d;
        *minus = -d;
        return;
    }
    // Exact: the sag S over the test zone becomes S - s/2 (plus) or S + s/2 (minus), and the
    // radius is the one of the sphere through that sag, (h^2 + S'^2) / (2 S'). The changes are
    // those of |R|, whatever its sign.
    const double sag = r - std::sqrt(q) * r;
    auto radius_of = [h](double sg) { return (h * h + sg * sg) / (2 * sg); };
    const double sp = sag - s / 2, sm = sag + s / 2;
    *plus = std::fabs(sp) < kTiny ? 0 : radius_of(sp) - r;
    *minus = std::fabs(sm) < kTiny ? 0 : radius_of(sm) - r;
}

// A test diameter of 0 means the whole aperture, so the ratio is 1. A flat of semi-diameter 25 mm
// falls in class 2 with a 30 mm test zone, giving (50 / 30)^2, about 2.78.
double tol_sag_ratio(int s)
{
    const SurfaceRecord& r = surface_table[s];
    const double dt = tol_class_tables[surface_class(s)].test_diameter / lens.lens_units;
    if (std::fabs(dt) <= kTiny) return 1.0;
    const double h = r.aperture_radius, c = r.curvature;
    // The limit of the curved ratio for c -> 0: sags grow with the square of the zone radius.
    const double flat = (2 * h / dt) * (2 * h / dt);
    if (std::fabs(c) < kTiny) return flat;
    const double qa = 1 - (c * dt / 2) * (c * dt / 2), qb = 1 - (c * h) * (c * h);
    // -1 marks a zone at or beyond the hemisphere, where the square root has no use; the flat
    // ratio then stands in.
    const double a = qa > 0 ? 1 - std::sqrt(qa) : -1, b = qb > 0 ? 1 - std::sqrt(qb) : -1;
    return a > 0 && b > 0 ? b / a : flat;
}

double tol_default_value(int kind, int surface, bool* applies)
{
    *applies = false;
    if (kind < 0 || kind >= kToleranceKinds || surface < 1 || surface >= lens.image_surface) return 0;
    std::vector<int> marks(std::size_t(lens.image_surface) + 1, 0);
    tol_mark_elements(marks.data(), lens.image_surface);
    // Work on a copy so that a listing never changes the record.
    ToleranceRecord* kept = surface_table[surface].tolerance;
    ToleranceRecord work{};
    if (kept) work = *kept;
    else
        for (int k = 0; k < kToleranceKinds; ++k)
            work.user_set[k] = kToleranceKindInfo[k].value_kept ? kTolGiven : kTolDefault;
    // tol_apply_defaults reaches the record through the surface table, so the copy is hung there
    // for the call. The real pointer must go back before work goes out of scope, so nothing may
    // return in between.
    surface_table[surface].tolerance = &work;
    tol_apply_defaults(surface, marks.data());
    surface_table[surface].tolerance = kept;
    *applies = true;
    return work.values[kind];
}

// The argument checks come before tol_record, so a refused command leaves no new record behind.
int surface_tolerance_command()
{
    const int kind = tol_kind_of_row(current_command);
    if (kind < 0) return 0;
    // "KEY value" or "KEY HLD value": the list word HLD takes the first place and stands
    // for a value no tolerance has.
    const bool held = argument_real(0) == kHeldWordValue;
    if (held && !argument_given(1)) return refuse(kMsgHeldNeedsValue, {fmt_text(kToleranceKindInfo[kind].keyword)});
    const int at = held ? 1 : 0;
    if (refuse_non_finite_reals(0)) return -9998;
    const double value = argument_real(at);
    ToleranceRecord* t = tol_record(lens.current_surface);
    if (!t) return -10;
    const std::uint8_t state = held ? kTolHeld : kTolGiven;
    t->values[kind] = value;
    t->user_set[kind] = state;
    const int partner = kToleranceKindInfo[kind].partner;
    // With txyc on, a kind carries its partner along: DCT 0.1 also sets DXT to 0.1 with the same
    // state. The link runs one way, so DXT alone leaves DCT as it is.
    if (lens.txyc && partner >= 0) {
        t->values[partner] = value;
        t->user_set[partner] = state;
    }
    tolerance_results_stale = 1;
    echo_command_name("%s ", current_command);
    if (held) output_text(message_text(kMsgHeldMark));
    output_text(" ");
    output_real(value);
    output_newline();
    return 0;
}

// Writes lines that surface_tolerance_command can read back. An explicit zero is written for kinds
// with a default, since leaving it out would bring the default back.
void tol_write_surface_lines(int surface)
{
    const ToleranceRecord* t = surface_table[surface].tolerance;
    if (!t) return;
    // The order of the lines as files have them.
    static constexpr int kOrder[kToleranceKinds] = {kTolSPT, kTolIRT, kTolRDT, kTolCCT, kTolTHT, kTolDZT, kTolRNT,
                                                    kTolVNT, kTolDCT, kTolDXT, kTolTLT, kTolTBT, kTolTCT, kTolCDY,
                                                    kTolCDX, kTolCAA, kTolCAB, kTolCCA, kTolCCB};
    // Each kind with a partner comes before it, so that when coupled values are read back the
    // partner's own line has the last word.
    for (int k : kOrder) {
        const ToleranceKindInfo& info = kToleranceKindInfo[k];
        const bool stored = info.value_kept ? std::fabs(t->values[k]) > kTiny : t->user_set[k] != kTolDefault;
        if (!stored) continue;
        std::string key = info.keyword;
        if (t->user_set[k] == kTolHeld) key += " HLD";
        write_lens_line(key + "  " + lens_file_number(t->values[k]));
    }
}

}  // namespace vr
