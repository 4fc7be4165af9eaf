/*
 * Makes optimization variables in bulk, tells which items a surface can have, looks variables up
 * by surface and keeps them in step when surfaces are inserted or deleted. The bulk routine picks
 * the surfaces that qualify and passes each one to the variable editor, so that the editor's own
 * checks and defaults apply. The surface hooks change the variable and operand tables directly
 * instead, and then invalidate the operand plan. The lookups accept variables of configuration 0
 * or the current configuration, while the bulk routine mostly asks about configuration 0.
 */
#include "optics/optimize/vary_all.h"

#include <cstdlib>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "optics/lens/lens_services.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_data.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/variable_editor.h"

namespace vr {

namespace {

constexpr int kItemListNumber = 1396;

bool has_variable(int surface, int item)
{
    for (int k = 0; k <= opt_variable_last; ++k) {
        const OptVariable& v = opt_variables[k];
        if (v.surface == surface && v.item == item && v.configuration == 0) return true;
    }
    return false;
}

bool has_variable_in(int surface, int item, int configuration)
{
    for (int k = 0; k <= opt_variable_last; ++k) {
        const OptVariable& v = opt_variables[k];
        if (v.surface == surface && v.item == item && v.configuration == configuration) return true;
    }
    return false;
}

double first_index(int s)
{
    // A surface without an index table counts as index 1, so two such neighbours compare as equal
    // media.
    const double* t = surface_table[s].index_table;
    return t ? t[0] : 1.0;
}

// One definition through the editor, as the variables sheet makes it, with its echo off.
int define(int surface, int item, double minimum, double maximum)
{
    VariableEdit e;
    e.number = var_next_number;
    // When the last entry has item 0, the new variable goes in ahead of it and that entry stays
    // last. With three entries, the third of them blank, and a next number of 4, the insertion
    // takes number 3 and the blank one becomes number 4.
    if (opt_variable_last >= 0 && opt_variables[opt_variable_last].item == 0) e.number = var_next_number - 1;
    e.action = 3;
    e.surface = surface;
    e.item = item;
    e.minimum = minimum;
    e.maximum = maximum;
    e.damping_weight = 1.0;
    // Zero makes the editor fill in the default increment.
    e.increment = 0;
    e.value = 0;
    // The former output state is put back, not simply switched on, so a caller that runs quietly
    // stays quiet.
    const bool was = text_output_enabled();
    set_text_output_enabled(false);
    const int rc = var_command_body(e);
    set_text_output_enabled(was);
    return rc;
}

bool find_item(int surface, int* index, bool (*match)(int item))
{
    // Returns the first match in table order, not in loop order. The caller may pass a null index
    // to learn only whether there is a variable.
    if (!opt_variables) return false;
    for (int k = 0; k <= opt_variable_last; ++k) {
        const OptVariable& v = opt_variables[k];
        if (v.surface != surface || !match(v.item)) continue;
        if (v.configuration != 0 && v.configuration != lens.current_configuration) continue;
        if (index) *index = k;
        return true;
    }
    return false;
}

bool kind_in(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

}  // namespace

int var_vary_all(int kind)
{
    // Any other kind is a no-op with result 0, and the tables are not even allocated for it.
    if (kind != kVaryCurvatures && kind != kVaryThicknesses && kind != kVaryAirSpaces) return 0;
    if (opt_alloc_tables(kRowAllocVariables)) return -10;
    const OptConditions& oc = opt_conditions();
    const int image = lens.image_surface;
    int rc = 0;
    if (kind == kVaryCurvatures) {
        // The object surface and the image surface get no curvature variable.
        for (int s = 1; s < image; ++s) {
            const SurfaceRecord& r = surface_table[s];
            // A curvature set by a solve or a pickup is not free to vary. The same holds for
            // thicknesses further down.
            if (r.curvature_solve_kind != kCurvatureGiven) continue;
            // A dummy surface between equal media bends no ray; a mirror does.
            if (r.medium_kind != kMediumMirror && first_index(s) == first_index(s - 1)) continue;
            // Passing over existing variables lets the command be repeated without running into
            // the editor's duplicate error.
            if (has_variable(s, 1)) continue;
            rc = define(s, 1, 0, 0);
        }
        return rc;
    }
    bool reversed = false;
    for (int s = 1; s <= image; ++s) {
        const SurfaceRecord& r = surface_table[s];
        // After a reflection the thicknesses are negative: the bounds are mirrored.
        if (r.medium_kind == kMediumMirror || r.total_internal_reflection) reversed = !reversed;
        // The mirror test above has to stay ahead of the first continue: a mirror whose own
        // thickness is solved must still flip the sign for the surfaces behind it.
        if (r.thickness_solve_kind != kThicknessGiven) continue;
        const bool air = r.air_space != 0;
        if (kind == kVaryAirSpaces && !air) continue;
        if (has_variable(s, 3)) continue;
        // The image thickness is left alone when the thickness before it already varies, in
        // configuration 0 or 1. Surfaces are visited in rising order, so a variable made in the
        // previous step counts as well.
        if (s == image && (has_variable_in(s - 1, 3, 0) || has_variable_in(s - 1, 3, 1))) continue;
        // The image surface keeps 0 and 0, which the editor takes as unbounded.
        double lower = 0, upper = 0;
        if (s != image) {
            lower = air ? oc.omna : oc.omng;
            upper = air ? oc.omxa : oc.omxg;
            // Negating a range swaps its ends: 0.1 to 100 becomes -100 to -0.1. Without the swap
            // the minimum would exceed the maximum and the editor would treat the variable as
            // unbounded.
            if (reversed) {
                const double t = lower;
                lower = -upper;
                upper = -t;
            }
        }
        rc = define(s, 3, lower, upper);
    }
    return rc;
}

int var_vary_all_command()
{
    if (opt_alloc_tables(kRowAllocVariables)) return -10;
    flag_set(39);
    flag_set(37);
    push_command_context('V');
    const int rc = var_vary_all(argument_int(0));
    // The change is announced whatever the result, since some variables may have been defined
    // before one failed.
    opt_data_changed(kRowVariablesChanged, 0);
    if (lens_services.refresh_lens_sheet) lens_services.refresh_lens_sheet(0);
    return rc;
}

// The same work without the flags, the command context, the change notice and the sheet refresh.
int var_vary_all_quiet_command() { return var_vary_all(argument_int(0)); }

bool var_item_valid_on_surface(int item, int surface)
{
    if (surface < 0 || surface > lens.image_surface) return false;
    const SurfaceRecord& r = surface_table[surface];
    const int image = lens.image_surface;
    const int cs = r.curvature_solve_kind;
    // Kinds 1 and 2 are the curvature pickups. They rule out the items that shape the surface
    // itself, while item 100 exists only with them.
    const bool cs12 = cs == 1 || cs == 2;
    const bool pl = r.perfect_lens != nullptr;
    const AsphereRecord* a = r.asphere;
    const DiffractiveRecord* d = r.diffractive;
    const CoordinateRecord* c = r.coordinates;
    const GrinRecord* g = r.grin;
    const int waves = lens.wavelength_count;
    const bool inner = surface != 0 && surface != image;
    auto grin_kind = [&](std::initializer_list<int> kinds) { return g && kind_in(g->kind, kinds); };
    const bool grin_general = g && g->kind != 7 && !(g->kind >= 11 && g->kind <= 13);
    // A coordinate record linked to another surface takes its values from there, so none of them
    // can vary here. The tilt items also need a decenter mode other than 0.
    const bool dt_free = c && c->link_surface == 0;
    const bool dt_tilted = dt_free && c->decenter_mode != 0;
    // A diffractive record that is a pickup has no coefficients of its own to vary.
    const bool diffractive_own = d && d->pickup_surface <= 0 && surface != image;
    if (item == 1) return (cs == kCurvatureGiven || cs == kCurvatureRTF) && !pl;
    if (item == 2) return !cs12 && r.toric_kind != 2 && !pl;
    if (item == 3) return r.thickness_solve_kind == kThicknessGiven;
    if (item == 4) return surface != 0 && r.aperture_kind == kApertureGiven;
    if (item == 5) return r.medium_kind == kMediumModelGlass && surface != image;
    // The dispersion of a model glass needs at least three wavelengths, its index does not.
    if (item == 6) return r.medium_kind == kMediumModelGlass && surface != image && waves > 2;
    if (item == 7) return (r.toric_kind == 1 || r.toric_kind == 2 || (a && a->kind == 6)) && !cs12 && !pl;
    if (item >= 9 && item <= 12) return !cs12 && a && a->kind == 0;
    if (item >= 13 && item <= 15) return dt_free;
    if (item >= 16 && item <= 18) return dt_tilted;
    if (item == 19) return !r.hologram && !d && inner && !pl && r.diffraction_order != 0;
    if (item == 20) return !cs12 && a && kind_in(a->kind, {1, 2, 9, 10, 11, 12, 101});
    if (item == 21) return diffractive_own && d->kind <= 3;
    // Items 21 and 22 divide the diffractive kinds between them; kind 6 has neither.
    if (item == 22) return diffractive_own && (d->kind == 4 || d->kind == 5 || d->kind > 6);
    if (item == 23) return diffractive_own;
    if (item == 24) return !cs12 && a && kind_in(a->kind, {3, 4, 6, 7, 8}) && a->count >= 1;
    if (item == 28) return !cs12 && a && (a->kind == 7 || a->kind == 8);
    if (item == 31) return !cs12 && r.spline;
    if (item >= 32 && item <= 38) return r.hologram && surface != image;
    if (item == 39) return grin_general;
    if (item >= 40 && item <= 42) return grin_kind({1, 3, 4, 8, 9, 10});
    if (item >= 43 && item <= 46) return grin_kind({1, 3, 8, 9});
    if (item == 47 || item == 55) return grin_general && waves >= 3;
    if ((item >= 48 && item <= 50) || (item >= 56 && item <= 58)) return grin_kind({1, 3, 4, 8, 9, 10}) && waves > 2;
    if ((item >= 51 && item <= 54) || (item >= 59 && item <= 62)) return grin_kind({1, 3, 8, 9}) && waves > 2;
    if (item == 63 || item == 64 || item == 108) return grin_kind({11, 13});
    if (item == 84 || item == 85) return pl && inner;
    if (item == 86 || item == 87) return r.fresnel && inner;
    if (item == 100) return cs12 && !pl;
    // Kinds 1 to 4 are the thickness pickups.
    if (item == 101) return r.thickness_solve_kind >= 1 && r.thickness_solve_kind <= 4;
    if (item >= 115 && item <= 117) return !r.bend && dt_tilted;
    // Items without a rule above are accepted on every surface of the lens.
    return true;
}

int var_item_names_command()
{
    load_list(kItemListNumber);
    // While a lens file is read the full list stays, without regard to the surface.
    if (reading_lens_file) return 0;
    int surface = lens.current_surface;
    if (argument_present(2) && argument_type(2) == 1) surface = argument_int(2);
    int kept = 0;
    for (int i = 0; i < current_list_count; ++i) {
        const char* value = current_list[i].value;
        // The list is filtered in place. The write position never passes the read position, so no
        // entry is lost before it is tested. Entries without a value are dropped.
        if (value && var_item_valid_on_surface(std::atoi(value), surface)) current_list[kept++] = current_list[i];
    }
    current_list_count = kept;
    return kept == 0 ? -2857 : 0;
}

bool var_find_curvature(int surface, int* index)
{
    return find_item(surface, index, [](int item) { return item == 1; });
}

bool var_find_thickness(int surface, int* index)
{
    return find_item(surface, index, [](int item) { return item == 3; });
}

bool var_find_glass(int surface, int* index)
{
    // Index and dispersion both count as glass; the one earlier in the table is reported.
    return find_item(surface, index, [](int item) { return item == 5 || item == 6; });
}

int opt_surface_inserted(int position)
{
    // The surface at the position moves too: an insertion at 4 turns 4 into 5 and leaves 3. Order
    // among the variables does not change, so the sort links stay valid.
    if (opt_variables)
        for (int k = 0; k <= opt_variable_last; ++k)
            if (opt_variables[k].surface >= position) ++opt_variables[k].surface;
    // Components whose surface is 0 or negative are not moved.
    if (opt_components)
        for (int c = 0; c < 2 * opt_operand_count; ++c)
            if (opt_components[c].surface > 0 && opt_components[c].surface >= position) ++opt_components[c].surface;
    ope_invalidate_plan();
    return 0;
}

void opt_surface_deleted(int surface)
{
    if (opt_variables) {
        int kept = 0;
        for (int k = 0; k <= opt_variable_last; ++k) {
            // The entry is copied, renumbered and written back at the next kept place, which
            // closes the gaps in one pass.
            OptVariable v = opt_variables[k];
            if (v.surface == surface) {
                // The variable's surface is gone.
                if (var_next_number > 1) --var_next_number;
                continue;
            }
            if (v.surface > surface) --v.surface;
            opt_variables[kept++] = v;
        }
        opt_variable_last = kept - 1;
        // Removing entries changes table indices, and the sort links are such indices, so the
        // chain is rebuilt.
        var_sort();
    }
    if (opt_components)
        for (int c = 0; c < 2 * opt_operand_count; ++c)
            if (opt_components[c].surface > surface) --opt_components[c].surface;
    ope_invalidate_plan();
}

}  // namespace vr
