/*
 * Perturbs the lens by each selected tolerance, up and then down, and records how far the error
 * function and the "tolop" operands move, with and without compensation by the optimizer's
 * variables. run_perturbations saves a revert copy, sizes the result arrays, takes the nominal
 * values and then sends every surface and selected kind through the worker table. Most workers
 * supply a pair of closures, one that perturbs and one that restores, to run_protocol, which calls
 * evaluate_step after each perturbation. Results are kept per array and surface with a done flag,
 * so a later run with unchanged operands and variables can reuse them. The two report commands
 * share this run and differ in what they print afterwards. Nominal values must be taken after the
 * arrays are allocated and before the first worker, because every change is a difference from
 * them.
 */
#include "optics/tolerance/sensitivity.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <new>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/tolerance/perturbation.h"
#include "optics/tolerance/tolerance_data.h"

namespace vr {

namespace {

// Magnitudes at or below this count as zero. Compared with an index near 1 it amounts to exact
// equality, since neighbouring doubles there lie about 1e-16 apart.
constexpr double kTiny = 1e-40;

// One row per kind number. Kinds 5 and 6 share a record value and a result array, so a surface has
// one thickness result whichever of the two is asked for; only their table headers differ.
struct KindRow {
    int record;  // ToleranceRecord value
    int array;   // result array
    int header;  // table header message
};
constexpr KindRow kKinds[kTolKindLast + 1] = {
    {-1, -1, 0},           {kTolRDT, 0, -3225},   {kTolSPT, 1, -3232},  {kTolIRT, 2, -3233},
    {kTolCCT, 3, -3358},   {kTolTHT, 4, -3322},   {kTolTHT, 4, -3234},  {kTolDZT, 5, -3323},
    {kTolRNT, 6, -3235},   {kTolVNT, 7, -3359},   {kTolDCT, 8, -3236},  {kTolDXT, 9, -3245},
    {kTolTLT, 10, -3237},  {kTolTBT, 11, -3246},  {kTolTCT, 12, -3588}, {kTolCDY, 13, -3324},
    {kTolCDX, 14, -3367},  {kTolCAA, 15, -3325},  {kTolCAB, 16, -3368}, {kTolCCA, 17, -3326},
    {kTolCCB, 18, -3369}};

// Indexed by the array number of kKinds and then by surface. References from tol_result point into
// these vectors and end with the next reallocation.
std::vector<ToleranceResult> results[kTolResultArrays];
// The operand count the tolop_changes tables were built for; tol_alloc_results compares it with
// the new count.
int allocated_tolop = 0;
ToleranceResult spare_result;

bool strcasecmp_ascii(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

bool is_air(double n) { return std::fabs(n - 1) < kTiny; }
double first_index(int s)
{
    // A surface without an index table reads as index 1, and so counts as air wherever the medium
    // decides.
    const double* t = surface_table[s].index_table;
    return t ? t[0] : 1.0;
}

template <class F>
void for_every_result(F f)
{
    for (auto& a : results)
        for (ToleranceResult& r : a) f(r);
}

// ---- one step of a worker ----

void zero_step_fields(ToleranceResult& r)
{
    // The vectors keep their sizes, which evaluate_step relies on as its loop bounds; only their
    // contents go back to zero.
    for (TolopChange& c : r.tolop_changes) c = TolopChange{};
    std::fill(r.plus_compensators.begin(), r.plus_compensators.end(), 0.0);
    std::fill(r.minus_compensators.begin(), r.minus_compensators.end(), 0.0);
}

// i counts the "tolop" operands alone and tolop_operands turns it into an operand number. The
// value read is the one left by the latest opt_error_function call, so that call has to come
// first.
double tolop_value(int i) { return opt_operands[tolop_operands[std::size_t(i)]].value; }

void evaluate_step(ToleranceResult& r, bool plus)
{
    // A perturbed lens that cannot be set up leaves the step's fields at 0.
    if (lens_setup() != 0) return;
    opt_error_function();
    const double change = tol_error_value() - tol_nominal_error;
    (plus ? r.plus_change : r.minus_change) = change;
    const int n = std::min<int>(tolop_count, int(r.tolop_changes.size()));
    for (int i = 0; i < n; ++i) {
        TolopChange& c = r.tolop_changes[std::size_t(i)];
        (plus ? c.plus : c.minus) = tolop_value(i) - tolop_nominal_values[std::size_t(i)];
    }
    // Without variables there is nothing to compensate with, and the compensated fields keep the
    // values they had.
    if (opt_variable_last < 0) return;
    // A failed compensation may have moved some variables already. They go back to their saved
    // values, so that the next step starts from the nominal lens plus its own perturbation.
    if (tol_compensate() != 0) {
        tol_restore_variables();
        return;
    }
    opt_error_function();
    double& comp = plus ? r.plus_comp_change : r.minus_comp_change;
    comp = tol_error_value() - tol_nominal_error;
    for (int i = 0; i < n; ++i) {
        TolopChange& c = r.tolop_changes[std::size_t(i)];
        (plus ? c.plus_comp : c.minus_comp) = tolop_value(i) - tolop_nominal_values[std::size_t(i)];
    }
    // Sizes are compared, not signs. With change 0.02 and comp 0.03 the compensation is dropped
    // and 0.02 is stored for both; with change 0.02 and comp -0.005 it is kept.
    if (std::fabs(change) < std::fabs(comp)) {
        // The compensation made it worse: it is given up.
        comp = change;
        // Restored before the compensators are read below, so a dropped compensation records the
        // saved variable values.
        tol_restore_variables();
        for (int i = 0; i < n; ++i) {
            TolopChange& c = r.tolop_changes[std::size_t(i)];
            if (plus) c.plus_comp = c.plus;
            else c.minus_comp = c.minus;
        }
    }
    std::vector<double>& comps = plus ? r.plus_compensators : r.minus_compensators;
    for (int v = 0; v <= opt_variable_last && v < int(comps.size()); ++v) {
        const OptVariable& ov = opt_variables[v];
        // A variable belongs to one configuration, which must be current when its item is read.
        // Configuration 1 is selected again after the loop.
        select_configuration(ov.configuration);
        comps[std::size_t(v)] = lens_item_get(ov.item, ov.surface, ov.sub_index);
    }
    select_configuration(1);
    // The restore closure of a worker undoes only its own perturbation, so the variables moved by
    // a kept compensation have to be put back here.
    tol_restore_variables();
}

void mark_zero(ToleranceResult& r)
{
    r.plus_change = r.minus_change = r.plus_comp_change = r.minus_comp_change = 0;
    r.applied = 0;
    r.done = 1;
}

// The protocol every worker follows: apply(+1) and apply(-1) perturb, restore() puts back
// exactly what apply changed; the lens is set up again and its result returned.
template <class Apply, class Restore>
int run_protocol(int kind, int s, double t, Apply apply, Restore restore)
{
    // The result is found by the surface number before any perturbation. A worker that inserts
    // dummies shifts the surfaces but not this index.
    ToleranceResult& r = tol_result(kind, s);
    // Returns before apply and restore are called, so anything a worker changed beforehand would
    // stay in the lens. Workers that insert dummies test for zero themselves first.
    if (std::fabs(t) <= kTiny) {
        mark_zero(r);
        return 0;
    }
    zero_step_fields(r);
    apply(1);
    evaluate_step(r, true);
    // The minus step follows the plus step with no restore between them. An apply closure must
    // therefore compute from saved nominal values: adding sign * t to the current value would end
    // at the nominal instead of below it.
    apply(-1);
    evaluate_step(r, false);
    restore();
    // The set-up after the minus step left derived data of the perturbed lens; this one derives
    // them again from the restored values.
    const int rc = lens_setup();
    r.applied = 1;
    r.done = 1;
    return rc;
}

void set_radius(double& curvature, double radius)
{
    // Radius 0 stands for a plane here and in radius_of, so a flat surface converts both ways
    // without a division by zero.
    curvature = std::fabs(radius) <= kTiny ? 0 : 1 / radius;
}

double radius_of(double c) { return std::fabs(c) > kTiny ? 1 / c : 0; }

// The test diameter of a fringe tolerance: the clear diameter for a value the user gave, the
// class's test diameter for a default.
double test_diameter(int s, int record)
{
    const SurfaceRecord& r = surface_table[s];
    const ToleranceRecord* t = r.tolerance;
    if (t && t->user_set[record] != kTolDefault) return 2 * r.aperture_radius;
    // The class is looked up with the radius multiplied by lens_units and the table diameter is
    // divided by it again. With lens_units 10 and a table diameter of 50 the result is 5. A class
    // with no diameter falls back to the clear diameter.
    const double d =
        tol_class_tables[tol_diameter_class(r.aperture_radius * lens.lens_units)].test_diameter / lens.lens_units;
    return std::fabs(d) < kTiny ? 2 * r.aperture_radius : d;
}

void fringe_changes(double fringes, double r, double d, double* p, double* q)
{
    // p is the radius change for the plus step and q the one for the minus step. A fringe count of
    // zero or less swaps them, so a negative tolerance runs the same two perturbations in the
    // opposite order.
    double plus = 0, minus = 0;
    tol_fringes_to_radius(fringes, r, d, &plus, &minus);
    *p = fringes > 0 ? plus : minus;
    *q = fringes > 0 ? minus : plus;
}

// The media later surfaces copy from this one (mirrors and glass pickups) follow its index
// table. Only these are resolved again, so that no catalog is read while a run perturbs.
void resolve_copied_media(int s)
{
    // The walk goes upward, so when a copied medium is itself copied further back, the nearer
    // surface has been resolved before the later one is reached.
    for (int t = s + 1; t <= lens.image_surface; ++t) {
        const std::uint8_t k = surface_table[t].medium_kind;
        if (k == kMediumMirror || k == kMediumGlassPickup) resolve_surface_glass(t, 0);
    }
}

template <class Fill>
int perturb_index(int kind, int s, double t, Fill fill)
{
    SurfaceRecord& r = surface_table[s];
    const int w = std::clamp(lens.wavelength_count, 0, max_wavelengths);
    // The override is sized for the largest wavelength count, not the present one. Both
    // allocations happen before the surface is touched, so a return of -10 leaves the lens as it
    // was.
    if (tol_index_override.size() < std::size_t(std::max(max_wavelengths, 1))) {
        try {
            tol_index_override.assign(std::size_t(std::max(max_wavelengths, 1)), 0.0);
        } catch (const std::bad_alloc&) {
            return -10;
        }
    }
    std::vector<double> nominal;
    try {
        nominal.assign(std::size_t(w), 1.0);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    // Copied because both steps are computed from the nominal indices, while the surface's table
    // pointer leads to the override once the plus step has run. Without a table every index counts
    // as 1.
    for (int i = 0; i < w; ++i) nominal[std::size_t(i)] = r.index_table ? r.index_table[i] : 1.0;
    const std::uint8_t kept_kind = r.medium_kind;
    double* const kept_table = r.index_table;
    return run_protocol(
        kind, s, t,
        [&](int sign) {
            // The override is filled before the surface points to it and before the copying
            // surfaces are resolved; in another order they would take the indices of the previous
            // step.
            fill(nominal, sign);
            r.medium_kind = kMediumSpecial;
            r.index_table = tol_index_override.data();
            resolve_copied_media(s);
        },
        [&] {
            // The surface's own table was never written to, so putting back the kind and the
            // pointer restores its medium. The copies need a second resolve because they followed
            // the override.
            r.medium_kind = kept_kind;
            r.index_table = kept_table;
            resolve_copied_media(s);
        });
}

int room_for(int dummies)
{
    // The image surface may reach max_surfaces but not pass it. With max_surfaces 100 and the
    // image at 99, one dummy fits and two are refused.
    if (lens.image_surface + dummies < max_surfaces + 1) return 0;
    format_message_string(kMsgNoRoomForDummy, {fmt_int(max_surfaces)});
    return -9998;
}

bool poll_for_escape()
{
    // With preference 83 off the keyboard is not polled and a run cannot be cancelled this way.
    // The hook takes the place of the real poll when it is set.
    if (!pref_flag(83)) return false;
    const int e = opt_hooks.poll_escape ? opt_hooks.poll_escape() : poll_escape();
    return e == -9999;
}

void record_command_line()
{
    if (history_commit == 0) return;
    std::string text;
    format_current_command(&text, 0);
    // A command text longer than kCommandLineLength is cut to fit the history slot.
    if (!text.empty()) std::snprintf(history_slot(), kCommandLineLength + 1, "%s", text.c_str());
}

// The workers of the kinds as the run calls them.
int w_radius(int s, int, const int*) { return tol_sens_radius(s); }
int w_power(int s, int, const int*) { return tol_sens_power(s); }
int w_irregularity(int s, int, const int*) { return tol_sens_irregularity(s); }
int w_conic(int s, int, const int*) { return tol_sens_conic(s); }
// kind may be a single kind or the group argument of the run; tol_sens_thickness accepts both.
int w_thickness(int s, int kind, const int*) { return tol_sens_thickness(s, kind); }
int w_shift(int s, int, const int*) { return tol_sens_surface_shift(s); }
int w_index(int s, int, const int*) { return tol_sens_index(s); }
int w_dispersion(int s, int, const int*) { return tol_sens_dispersion(s); }
// Axis 2 leads to kind 10 and axis 1 to kind 11. The tilt workers add 11 to the axis, so axes 1, 2
// and 3 give kinds 12, 13 and 14.
int w_decenter_y(int s, int, const int*) { return tol_sens_surface_decenter(s, 2); }
int w_decenter_x(int s, int, const int*) { return tol_sens_surface_decenter(s, 1); }
int w_tilt_a(int s, int, const int*) { return tol_sens_surface_tilt(s, 1); }
int w_tilt_b(int s, int, const int*) { return tol_sens_surface_tilt(s, 2); }
int w_tilt_c(int s, int, const int*) { return tol_sens_surface_tilt(s, 3); }
int w_element(int s, int kind, const int* marks) { return tol_sens_element(s, kind, marks); }

}  // namespace

// Surfaces 0 to capacity - 1 have results. Zero means that nothing is allocated.
int tol_result_capacity = 0;
int tol_compensator_capacity = 0;
int tolop_count = 0;
std::vector<int> tolop_operands;
std::vector<double> tolop_nominal_values;
std::vector<double> tol_nominal_components;
double tol_nominal_error = 0;
std::vector<double> tol_saved_variables;
// One table serves both the index and the dispersion worker, which works because a perturbation is
// restored before the next one begins.
std::vector<double> tol_index_override;

// Indexed by kind, with entry 0 unused. A null entry is tolerated: a group run leaves that kind
// out with a message.
ToleranceWorker tol_workers[kTolKindLast + 1] = {
    nullptr,      w_radius,     w_power,  w_irregularity, w_conic,  w_thickness, w_thickness,
    w_shift,      w_index,      w_dispersion, w_decenter_y, w_decenter_x, w_tilt_a, w_tilt_b,
    w_tilt_c,     w_element,    w_element, w_element,     w_element, w_element,  w_element};

int tol_run_steps(int kind, int s, double t, const std::function<void(int sign)>& apply,
                  const std::function<void()>& restore)
{
    return run_protocol(kind, s, t, apply, restore);
}

void tol_mark_zero(int kind, int s) { mark_zero(tol_result(kind, s)); }

int tol_room_for_dummies(int dummies) { return room_for(dummies); }

ToleranceResult& tol_result(int kind, int surface)
{
    // A kind or surface out of range gets a blank spare result, so callers may write without a
    // check. What they write is lost at the next such call.
    if (kind < 1 || kind > kTolKindLast || surface < 0 || surface >= tol_result_capacity) {
        spare_result = ToleranceResult{};
        return spare_result;
    }
    return results[kKinds[kind].array][std::size_t(surface)];
}

ToleranceResult* tol_clear_result(ToleranceResult* r)
{
    // The operand changes and compensator vectors are left alone. Clearing done is what makes the
    // next run compute this result again.
    r->plus_change = r->minus_change = r->plus_comp_change = r->minus_comp_change = 0;
    r->done = r->applied = 0;
    return r;
}

void tol_free_results()
{
    // Swapping with an empty vector releases the storage, which clear() would not promise.
    for (auto& a : results) std::vector<ToleranceResult>().swap(a);
    std::vector<double>().swap(tol_nominal_components);
    std::vector<double>().swap(tol_saved_variables);
    std::vector<double>().swap(tol_index_override);
    // This points into tol_nominal_components after a compensation and would dangle once that
    // vector is released.
    tol_nominal_values = nullptr;
    tol_result_capacity = 0;
    allocated_tolop = 0;
}

int tol_alloc_results(int tolop)
{
    bool fresh = false;
    // A change of the "tolop" operands always reallocates: every record's table must have one
    // entry per operand.
    if (lens.image_surface >= tol_result_capacity || opt_operands_changed || tolop != allocated_tolop) {
        // This also raises opt_variables_changed, which makes tol_alloc_compensator_arrays rebuild
        // the vectors that the new results lack. That function must therefore run after this one.
        tol_free_compensator_arrays();
        tol_free_results();
        const int capacity = lens.image_surface + 1;
        try {
            for (auto& a : results) a.resize(std::size_t(capacity));
            tol_nominal_components.assign(2 * std::size_t(std::max(opt_operand_count, 1)), 0.0);
            tol_saved_variables.assign(std::size_t(std::max(opt_variable_last + 1, 1)), 0.0);
            tol_index_override.assign(std::size_t(std::max(max_wavelengths, 1)), 0.0);
        } catch (const std::bad_alloc&) {
            tol_free_results();
            return -10;
        }
        tol_result_capacity = capacity;
        fresh = true;
    }
    if (tol_result_capacity == 0) return 0;
    // Changed operands or variables make old results meaningless, so their done flags are cleared
    // even where the arrays themselves can stay.
    if (fresh || tolerance_results_stale || opt_operands_changed || opt_variables_changed) {
        for_every_result([](ToleranceResult& r) { tol_clear_result(&r); });
        tolerance_results_stale = 0;
    }
    if (!fresh) return 0;
    // The flag may go down before the tables are built: if that fails, the capacity returns to 0
    // and forces a reallocation on the next call.
    opt_operands_changed = false;
    try {
        for_every_result([tolop](ToleranceResult& r) {
            r.plus_compensators.clear();
            r.minus_compensators.clear();
            r.tolop_changes.assign(std::size_t(std::max(tolop, 0)), TolopChange{});
        });
    } catch (const std::bad_alloc&) {
        tol_free_results();
        return -10;
    }
    allocated_tolop = tolop;
    return 0;
}

void tol_free_compensator_arrays()
{
    for_every_result([](ToleranceResult& r) {
        std::vector<double>().swap(r.plus_compensators);
        std::vector<double>().swap(r.minus_compensators);
    });
    tol_compensator_capacity = 0;
    // Forces a rebuild at the next allocation even if the number of variables is the same.
    opt_variables_changed = true;
}

int tol_alloc_compensator_arrays()
{
    // Compensators are stored by variable number, so the arrays serve as long as the last number
    // lies below the capacity and no variable has changed.
    if (opt_variable_last < tol_compensator_capacity && !opt_variables_changed) return 0;
    tol_free_compensator_arrays();
    const int n = std::max(opt_variable_last + 1, 1);
    try {
        // Sized here along with the compensators, so tol_save_variables has to come later or its
        // values would be overwritten with zeros.
        tol_saved_variables.assign(std::size_t(n), 0.0);
        for_every_result([n](ToleranceResult& r) {
            r.plus_compensators.assign(std::size_t(n), 0.0);
            r.minus_compensators.assign(std::size_t(n), 0.0);
        });
    } catch (const std::bad_alloc&) {
        tol_free_compensator_arrays();
        return -10;
    }
    tol_compensator_capacity = n;
    opt_variables_changed = false;
    return 0;
}

int tol_record_index(int kind) { return kind >= 1 && kind <= kTolKindLast ? kKinds[kind].record : -1; }

double tol_value(int kind, int surface)
{
    const int k = tol_record_index(kind);
    // An unknown kind, a surface outside the lens and a surface without a tolerance record all
    // read as 0, which the workers take as nothing to perturb.
    if (k < 0 || surface < 0 || surface > lens.image_surface) return 0;
    const ToleranceRecord* t = surface_table[surface].tolerance;
    return t ? t->values[k] : 0;
}

bool tol_kind_selected(int kind, int argument)
{
    if (kind < 1 || kind > kTolKindLast) return false;
    if (kind == argument) return true;
    switch (argument) {
    // The plain group is kinds 1, 2 and 4 to 9. Kind 3 counts as centred because it makes the
    // surface biconic, although its number lies among the plain kinds.
    case kTolGroupPlain: return kind != 3 && kind < 10;
    case kTolGroupCentred: return kind == 3 || kind >= 10;
    case kTolGroupAll: return true;
    default: return false;
    }
}

bool tol_followed_by_air(int surface) { return is_air(first_index(surface)); }

int tol_type_in_use(int kind)
{
    if (kind < 1 || kind > kTolKindLast) return 0;
    for (int s = 1; s <= lens.image_surface; ++s) {
        // A surface counts only if it has a tolerance and, for kinds 5 and 6, the matching medium
        // behind it. Kind 9 also needs three wavelengths, as its worker does.
        if (std::fabs(tol_value(kind, s)) <= kTiny) continue;
        const double n = first_index(s);
        if (kind == 5 && !is_air(n)) continue;
        if (kind == 6 && !(std::fabs(n - 1) > kTiny)) continue;
        if (kind == 9) return lens.wavelength_count >= 3 ? 1 : 0;
        return 1;
    }
    return 0;
}

bool tol_compensated() { return opt_variable_last >= 0; }

double tol_error_value()
{
    if (opt_conditions().opss) return opt_min_error;
    // Unless opss is set the error is the square root of the optimizer's value: 0.0004 reads as
    // 0.02. Nominal and perturbed errors both go through here, so their differences are on one
    // scale.
    return opt_min_error > 0 ? std::sqrt(opt_min_error) : 0;
}

int tol_save_variables()
{
    for (int v = 0; v <= opt_variable_last && v < int(tol_saved_variables.size()); ++v) {
        const OptVariable& ov = opt_variables[v];
        select_configuration(ov.configuration);
        tol_saved_variables[std::size_t(v)] = lens_item_get(ov.item, ov.surface, ov.sub_index);
    }
    select_configuration(1);
    return 0;
}

int tol_restore_variables()
{
    for (int v = 0; v <= opt_variable_last && v < int(tol_saved_variables.size()); ++v) {
        select_configuration(opt_variables[v].configuration);
        lens_item_set(&opt_variables[v], tol_saved_variables[std::size_t(v)]);
    }
    select_configuration(1);
    return 0;
}

int tol_compensate()
{
    OptConditions& oc = opt_conditions();
    // The conditions belong to the user. They are replaced for the length of one compensation and
    // put back whatever opt_iterate_quiet returns; the order of this array must match the
    // assignments below.
    const double kept[6] = {oc.opdf, oc.opds, oc.opdm, oc.opdi, oc.opbw, oc.opst};
    oc.opdf = 0.001;
    oc.opds = 1e-8;
    oc.opdm = 0.6158;
    oc.opdi = 1e-7;
    oc.opbw = 1000;
    oc.opst = 0.01;
    // Set on each call because a reallocation of tol_nominal_components moves its storage.
    tol_nominal_values = tol_nominal_components.data();
    tol_compensation_mode = true;
    const int rc = opt_iterate_quiet(3, 5);
    tol_compensation_mode = false;
    oc.opdf = kept[0];
    oc.opds = kept[1];
    oc.opdm = kept[2];
    oc.opdi = kept[3];
    oc.opbw = kept[4];
    oc.opst = kept[5];
    return rc;
}

// ---- the workers ----

int tol_sens_radius(int s)
{
    SurfaceRecord& sr = surface_table[s];
    // k follows the sign of the radius, so the plus step lengthens it in magnitude. With r = -50
    // and t = 0.1 the steps give -50.1 and -49.9. Restoring c itself avoids the rounding of two
    // reciprocals.
    const double c = sr.curvature, r = radius_of(c), k = c >= 0 ? 1 : -1, t = tol_value(1, s);
    return run_protocol(
        1, s, t, [&](int sign) { set_radius(sr.curvature, r + sign * k * t); }, [&] { sr.curvature = c; });
}

int tol_sens_power(int s)
{
    SurfaceRecord& sr = surface_table[s];
    const double c = sr.curvature, r = radius_of(c), k = c >= 0 ? 1 : -1, t = tol_value(2, s);
    double p = 0, q = 0;
    // Skipped for a zero tolerance, where the protocol returns before p and q are used.
    if (std::fabs(t) > kTiny) fringe_changes(t, r, test_diameter(s, kTolSPT), &p, &q);
    return run_protocol(
        2, s, t, [&](int sign) { set_radius(sr.curvature, r + k * (sign > 0 ? p : q)); }, [&] { sr.curvature = c; });
}

int tol_sens_irregularity(int s)
{
    SurfaceRecord& sr = surface_table[s];
    const double c = sr.curvature, r = radius_of(c), k = c >= 0 ? 1 : -1, t = tol_value(3, s);
    // The tolerance is divided by the square root of 2 because both meridians are changed, in
    // opposite directions. One fringe becomes about 0.707 in each.
    const double e = t * 0.7071067811865476;
    double p = 0, q = 0;
    if (std::fabs(t) > kTiny) fringe_changes(e, r, test_diameter(s, kTolIRT), &p, &q);
    // Taken as astigmatism: the surface is made biconic while it is perturbed.
    AsphereRecord own{};
    bool temporary = false;
    return run_protocol(
        3, s, t,
        [&](int sign) {
            // Done in the plus step alone. Repeating it in the minus step would overwrite
            // base_kind with the temporary kind and lose the original.
            if (sign > 0) {
                sr.conic_x = sr.conic;
                if (!sr.asphere) {
                    own.kind = kAsphereGeneral;
                    sr.asphere = &own;
                    temporary = true;
                } else {
                    sr.asphere->base_kind = sr.asphere->kind;
                    sr.asphere->kind = kAsphereGeneral;
                    sr.asphere->changed = 0;
                }
            }
            // The minus step exchanges the meridians. With r = 100, p = 0.3 and q = -0.3 the plus
            // step gives radii 99.7 and 100.3, the minus step 100.3 and 99.7.
            set_radius(sr.curvature, r + k * (sign > 0 ? q : p));
            set_radius(sr.curvature_x, r + k * (sign > 0 ? p : q));
        },
        [&] {
            sr.curvature = c;
            sr.curvature_x = 0;
            sr.conic_x = 0;
            if (temporary) {
                sr.asphere = nullptr;
            } else if (sr.asphere) {
                sr.asphere->kind = std::uint8_t(sr.asphere->base_kind);
                sr.asphere->base_kind = 0;
                sr.asphere->changed = 0;
            }
        });
}

int tol_sens_conic(int s)
{
    SurfaceRecord& sr = surface_table[s];
    const double cc = sr.conic, t = tol_value(4, s);
    return run_protocol(4, s, t, [&](int sign) { sr.conic = cc + sign * t; }, [&] { sr.conic = cc; });
}

int tol_sens_thickness(int s, int kind)
{
    SurfaceRecord& sr = surface_table[s];
    double t = tol_value(5, s);
    const double n = first_index(s);
    const bool fits = (kind == 5 && is_air(n)) || (kind == 6 && std::fabs(n - 1) > kTiny) || kind == kTolGroupPlain ||
                      kind == kTolGroupAll;
    // A thickness in the wrong medium is treated as a zero tolerance and its result marked done.
    // Value and result are those of kind 5 throughout, also when kind is 6 or a group.
    if (!fits) t = 0;
    const double th = sr.thickness;
    return run_protocol(5, s, t, [&](int sign) { sr.thickness = th + sign * t; }, [&] { sr.thickness = th; });
}

int tol_sens_surface_shift(int s)
{
    const double t = tol_value(7, s);
    if (std::fabs(t) <= kTiny) {
        mark_zero(tol_result(7, s));
        return 0;
    }
    if (const int rc = room_for(1)) return rc;
    // Read before the insertion, because the surface then moves to s + 1 and the dummy takes
    // number s.
    const double th0 = surface_table[s].thickness;
    const std::uint8_t resolve_was = glass_resolve_needed;
    if (const int rc = insert_surface(s); rc == kMsgTableFull) return rc;
    // The dummy continues the medium in front of the surface; only it needs resolving.
    SurfaceRecord& dummy = surface_table[s];
    dummy.medium_kind = kMediumGlassPickup;
    dummy.glass_pickup_surface = std::int16_t(s - 1);
    resolve_surface_glass(s, 0);
    // Only the dummy needed resolving, so the flag goes back to its earlier state and the
    // insertion leaves no wider resolve behind.
    glass_resolve_needed = resolve_was;
    auto relink = [s](int from, int to) {
        for (int u = s + 2; u <= lens.image_surface; ++u) {
            SurfaceRecord& r = surface_table[u];
            if (r.return_link && r.return_link->link_surface == from) r.return_link->link_surface = std::int16_t(to);
            if (r.global_link && r.global_link->link_surface == from) r.global_link->link_surface = std::int16_t(to);
        }
    };
    // Later surfaces that return to this one, or are placed from it, are tied to the dummy
    // instead. It stays at the nominal place, so they do not follow the shift.
    relink(s + 1, s);
    return run_protocol(
        7, s, t,
        [&](int sign) {
            // The two thicknesses always add up to th0, which keeps the next surface in place.
            // With th0 = 5 and t = 0.1 the plus step gives 0.1 and 4.9, the minus step -0.1 and
            // 5.1.
            surface_table[s].thickness = sign * t;
            surface_table[s + 1].thickness = th0 - sign * t;
        },
        [&] {
            // Must come before the deletion, which frees the links that name the deleted surface.
            relink(s, s + 1);
            delete_surface(s);
            glass_resolve_needed = resolve_was;
            surface_table[s].thickness = th0;
        });
}

int tol_sens_index(int s)
{
    const double t = tol_value(8, s);
    return perturb_index(8, s, t, [t](const std::vector<double>& n, int sign) {
        // The same shift is applied at every wavelength, so index differences, and with them the
        // dispersion, stay as they were.
        for (std::size_t i = 0; i < n.size(); ++i) tol_index_override[i] = n[i] + sign * t;
    });
}

int tol_sens_dispersion(int s)
{
    double t = tol_value(9, s);
    const int w = lens.wavelength_count;
    // A zero tolerance also keeps the code below from reading the third wavelength when there is
    // none.
    if (w < 3) t = 0;
    auto l = [](int i) { return lens.wavelength_table[i].wavelength; };
    // A wavelength coordinate that is 0 at the first wavelength. The index is taken as linear in
    // it, and e below is the slope between the second and third wavelengths.
    auto weight = [&](int i) {
        const double d = l(i) - l(0), q = 1 + 2.5 * d;
        return std::fabs(q) < kTiny ? 0 : d / q;
    };
    double e = 0;
    if (std::fabs(t) > kTiny) {
        const double dw = weight(2) - weight(1);
        const double* n = surface_table[s].index_table;
        // Without an index table, or with two wavelengths that coincide, the slope stays 0 and
        // both steps leave the indices at their nominal values.
        if (n && std::fabs(l(1) - l(2)) >= kTiny && std::fabs(dw) >= kTiny) e = (n[1] - n[2]) / dw;
    }
    return perturb_index(9, s, t, [&](const std::vector<double>& n, int sign) {
        // The dispersion scales by 1 +- t/100 about the first wavelength's index.
        const double u = 0.01 * t * sign;
        // With t = 1 and e = 0.1 the plus step gives g = 0.1 * 0.01 / 1.01, about 0.00099, and the
        // minus step about -0.00101. The guard covers t = 100, where the minus step would divide
        // by zero.
        const double g = std::fabs(u + 1) < kTiny ? 0 : e * u / (u + 1);
        for (std::size_t i = 0; i < n.size(); ++i) tol_index_override[i] = i == 0 ? n[0] : n[i] + g * weight(int(i));
    });
}

double* tol_index_table() { return tol_index_override.empty() ? nullptr : tol_index_override.data(); }

// ---- the runs ----

namespace {

// Follows the kind numbers except that kind 6, the thicknesses in glass, is reported before kind
// 5, those in air.
constexpr int kReportOrder[kTolKindLast] = {1, 2, 3, 4, 6, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// What a run has to hand back or pass on: the solves removed by tol_prepare, the element marks
// (empty when no selected kind needs them), and how it ended.
struct RunFrame {
    std::vector<SavedCurvatureSolve> solves;
    std::vector<int> marks;
    bool cancelled = false;
    int result = 0;
};

bool visits(int kind, int s)
{
    if (kind == 5) return tol_followed_by_air(s);
    if (kind == 6) return std::fabs(first_index(s) - 1) > kTiny;
    return true;
}

void give_back_solves(const RunFrame& f)
{
    // Must run on every way out that follows a successful tol_prepare, or the lens would keep
    // fixed curvatures where the user had solves.
    tol_restore_solves(f.solves);
    if (!f.solves.empty()) {
        print_message(kMsgSolvesBack, {fmt_int(int(f.solves.size()))});
        output_newline();
    }
}

// Steps up to and including the perturbations. Returns false when the run ended early (the
// frame's result says why); the lens is then the user's again.
bool run_perturbations(int argument, RunFrame& f)
{
    if (argument >= 10 && argument <= kTolKindLast && !tol_workers[argument]) {
        f.result = refuse(kMsgKindNotBuilt, {fmt_int(argument)});
        return false;
    }
    // Nothing is perturbed unless the error function can be evaluated.
    if (opt_operand_count == 0) {
        f.result = refuse(-2874);
        return false;
    }
    if (const int rc = opt_check_operand_procedure()) {
        f.result = rc;
        return false;
    }
    // Taken before tol_prepare touches the lens. The refusals above return earlier and so leave no
    // copy behind.
    save_revert_copy(kMsgRevertCopyName);
    int count = 0;
    for (int i = 0; i < opt_operand_count; ++i)
        if (strcasecmp_ascii(opt_operands[i].name, "tolop")) ++count;
    try {
        tolop_operands.assign(std::size_t(count), 0);
        tolop_nominal_values.assign(std::size_t(count), 0.0);
        if (argument >= 15 || argument == kTolGroupCentred) f.marks.assign(std::size_t(lens.image_surface) + 1, 0);
    } catch (const std::bad_alloc&) {
        f.result = -10;
        return false;
    }
    for (int i = 0, k = 0; i < opt_operand_count; ++i)
        if (strcasecmp_ascii(opt_operands[i].name, "tolop")) tolop_operands[std::size_t(k++)] = i;
    tolop_count = count;
    int rc = tol_prepare(f.solves);
    // The order matters: the results are built first, then their compensator vectors, and both
    // before any nominal value is stored in the arrays these calls resize.
    if (rc == 0) rc = tol_alloc_results(tolop_count);
    if (rc == 0) rc = tol_alloc_compensator_arrays();
    if (rc != 0) {
        tol_restore_solves(f.solves);
        restore_revert_copy(kMsgRevertCopyName, 1);
        f.result = rc;
        return false;
    }
    if (!f.marks.empty()) tol_mark_elements(f.marks.data(), lens.image_surface);
    tol_compensation_mode = false;
    tol_clear_surface_values();
    f.result = tol_save_variables();
    // Evaluates the unperturbed lens. The components, the error and the "tolop" values copied
    // below all come from this one call.
    opt_error_function();
    for (int i = 0; i < 2 * opt_operand_count && i < int(tol_nominal_components.size()); ++i)
        tol_nominal_components[std::size_t(i)] = opt_components[i].value;
    tol_nominal_error = tol_error_value();
    for (int i = 0; i < tolop_count; ++i) tolop_nominal_values[std::size_t(i)] = tolop_value(i);

    if ((argument == kTolGroupCentred || argument == kTolGroupAll)) {
        bool missing = false;
        for (int k = 1; k <= kTolKindLast; ++k) missing = missing || (tol_kind_selected(k, argument) && !tol_workers[k]);
        if (missing) print_message(kMsgGroupLeavesOut);
    }
    for (int s = 1; s <= lens.image_surface && !f.cancelled; ++s) {
        for (int kind = 1; kind <= kTolKindLast && !f.cancelled; ++kind) {
            int call_kind = kind;
            if (kind == 5 || kind == 6) {
                // One thickness result per surface: the argument says which media are visited.
                if (kind == 6) continue;
                if (argument == 5 || argument == 6) {
                    call_kind = argument;
                    // Tested here and not left to the worker, which would mark the shared result
                    // done with zeros. A later run for the other medium would then skip this
                    // surface.
                    if (!visits(argument, s)) continue;
                } else if (argument == kTolGroupPlain || argument == kTolGroupAll) {
                    call_kind = argument;
                } else {
                    continue;
                }
            } else if (!tol_kind_selected(kind, argument)) {
                continue;
            }
            const ToleranceWorker worker = tol_workers[kind];
            if (!worker || tol_result(kind, s).done) continue;
            f.result = worker(s, call_kind, f.marks.empty() ? nullptr : f.marks.data());
            // A refusal such as too little room for dummies is printed, and the run goes on with
            // the next kind.
            if (f.result == -9998) {
                output_text(message_buffer());
                output_newline();
            }
            if (tol_hooks.after_worker) tol_hooks.after_worker(kind, s);
            // Polled between workers, when the last one has already restored the lens, so a
            // cancelled run has no perturbation to undo.
            f.cancelled = poll_for_escape();
        }
    }
    if (f.cancelled) {
        give_back_solves(f);
        print_message(kMsgRunCancelled);
        output_newline();
        restore_revert_copy(kMsgRevertCopyName, 0);
        f.result = -9999;
        return false;
    }
    return true;
}

template <class Row>
void for_report_surfaces(int kind, Row row)
{
    for (int s = 1; s <= lens.image_surface; ++s)
        if (visits(kind, s)) row(s);
}

bool reported(int kind, int argument)
{
    if (kind == argument) return true;
    // A kind asked for by number is reported even if no surface has such a tolerance; within a
    // group, unused kinds are left out.
    return argument > kTolKindLast && tol_kind_selected(kind, argument) && tol_type_in_use(kind);
}

}  // namespace

ToleranceHooks tol_hooks;

int tol_sensitivity_command() { return tol_run_sensitivity(argument_int(0)); }

int tol_run_sensitivity(int argument)
{
    RunFrame f;
    if (!run_perturbations(argument, f)) return f.result;
    const bool comp = tol_compensated();
    print_message(-3222);
    print_message(-3223);
    output_real(tol_nominal_error);
    output_newline();
    for (int kind : kReportOrder) {
        if (!reported(kind, argument)) continue;
        print_message(kKinds[kind].header);
        print_message(comp ? -3226 : -3331);
        print_message(comp ? -3227 : -3332);
        // The tables are printed from the stored results, including those that an earlier run
        // computed.
        for_report_surfaces(kind, [kind](int s) { tol_print_type_change(kind, s); });
        for (int i = 0; i < tolop_count; ++i) tol_print_type_table(i, kind);
        if (argument > kTolKindLast) {
            output_newline();
            print_message(-3350);
        }
    }
    tol_print_summary(argument);
    if (comp) tol_print_compensator_changes(argument);
    // The solves return only after the reports, which are thus printed from the lens the results
    // were computed with.
    give_back_solves(f);
    tolop_operands.clear();
    tolop_nominal_values.clear();
    restore_revert_copy(kMsgRevertCopyName, 0);
    return f.result;
}

int tol_inverse_sensitivity_command()
{
    if (refuse_non_finite_reals(1)) return -9998;
    return tol_run_inverse_sensitivity(argument_int(0), argument_real(1));
}

int tol_run_inverse_sensitivity(int argument, double allowed_change)
{
    // The sign of the allowed change is ignored: -0.01 and 0.01 ask for the same tolerances.
    const double allowed = std::fabs(allowed_change);
    RunFrame f;
    if (!run_perturbations(argument, f)) return f.result;
    const bool comp = tol_compensated();
    print_message(-3241);
    print_message(-3223);
    output_real(tol_nominal_error);
    output_newline();
    print_message(-3242);
    output_real(allowed);
    output_newline();
    for (int kind : kReportOrder) {
        if (!reported(kind, argument)) continue;
        print_message(kKinds[kind].header);
        output_spaces(comp ? 16 : 7);
        print_message(-3243);
        print_message(comp ? -3244 : -3333);
        // No further perturbation is run: the rows are worked out from the stored changes and the
        // allowed one.
        for_report_surfaces(kind, [&](int s) { f.result = tol_print_surface_change(kind, s, allowed); });
    }
    give_back_solves(f);
    restore_revert_copy(kMsgRevertCopyName, 0);
    return f.result;
}

int tol_command()
{
    const int which = argument_int(0);
    if (which != 0 && which != 1) return 0;
    // The selector goes; the command's own arguments move to the front.
    ArgumentCell* first = arg_vector[0];
    // The arguments rotate by one place: 1, 4, 0.01 becomes 4, 0.01, 1. The selector's cell is
    // kept at the end so that no pointer is lost from the vector.
    for (int i = 0; i + 1 < arg_count; ++i) arg_vector[i] = arg_vector[i + 1];
    arg_vector[arg_count - 1] = first;
    const int saved_row = current_command, saved_count = arg_count;
    arg_count = which == 0 ? 1 : 2;
    // Set before the history line is written, so that the recorded text is that of the selected
    // command with its own arguments.
    current_command = which == 0 ? kRowSensitivity : kRowInverseSensitivity;
    record_command_line();
    const int rc = which == 0 ? tol_sensitivity_command() : tol_inverse_sensitivity_command();
    // The vector is the caller's: it gets its order back.
    for (int i = saved_count - 1; i > 0; --i) arg_vector[i] = arg_vector[i - 1];
    arg_vector[0] = first;
    current_command = saved_row;
    arg_count = saved_count;
    return rc;
}

}  // namespace vr
