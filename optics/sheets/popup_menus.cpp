// The list builders of the lens sheet's popup menus: each loads one of a pair of stored lists
// (the first of the pair for a lens of several configurations), makes the entry that matches
// the surface's present state the default of the popup command's argument, and shortens the
// list where entries do not apply.
#include <cmath>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/lists.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/optimize/opt_tables.h"
#include "optics/sheets/lens_sheet.h"

namespace vr {

namespace {

const SurfaceRecord& current() { return surface_table[lens.current_surface]; }

// The number of configurations decides: with three configurations pair(370, 371) gives 370, with
// one it gives 371.
int pair(int several, int one) { return lens.configuration_count > 1 ? several : one; }

void set_default(int record, int value)
{
    ArgumentCell cell;
    cell.type = kTypeInt;
    cell.value.i = value;
    set_list_argument_default(record, cell);
}

// Cuts the list by lowering its count, without touching the entries. A list of n entries or fewer
// keeps its length, so this cannot bring stale entries back into view.
void keep_first(int n)
{
    if (current_list_count > n)
        current_list_count = n;
}

// Removes entry i: the later entries move down by one when there are any.
void remove_entry(int i)
{
    if (i < 0 || i >= current_list_count)
        return;
    if (current_list_count - 1 > i)
        for (int k = i; k + 1 < current_list_count; ++k) current_list[k] = current_list[k + 1];
    --current_list_count;
}

bool nss_middle(const SurfaceRecord& r) { return r.group_kind == kGroupNonSequential && r.group_position == 2; }

void set_mark(int i, char mark) { mark_current_entry(i, mark); }

// Keeps the list's number in popup_list_loaded, because the builders set current_list_number to -1
// before they return and the number can no longer be read there.
int load(int n)
{
    load_argument_list(n);
    const int count = current_list_count;
    popup_list_loaded = n;
    return count;
}

}  // namespace

// Number of the list a builder loaded last; -1 until the first one has run.
int popup_list_loaded = -1;

int curvature_menu()
{
    const SurfaceRecord& r = current();
    const bool member = nss_middle(r);
    // The middle surfaces of a non-sequential group have a list pair of their own, but the default
    // still goes to the same argument record, 369.
    load(member ? pair(898, 899) : pair(370, 371));
    set_default(369, r.curvature_solve_kind);
    // A variable curvature leaves the leading entries of the list: three for a middle group
    // surface, ten otherwise.
    if (r.curvature_is_variable)
        keep_first(member ? 3 : 10);
    current_list_number = -1;
    return 0;
}

int curvature_menu_2()
{
    load(pair(942, 943));
    set_default(941, current().curvature_solve_kind);
    if (current().curvature_is_variable)
        keep_first(1);
    current_list_number = -1;
    return 0;
}

int curvature_menu_3()
{
    load(pair(653, 654));
    set_default(652, current().curvature_solve_kind);
    if (current().curvature_is_variable)
        keep_first(3);
    current_list_number = -1;
    return 0;
}

int thickness_menu()
{
    load(pair(1326, 1327));
    set_default(1325, current().thickness_solve_kind);
    if (current().thickness_is_variable)
        keep_first(10);
    current_list_number = -1;
    return 0;
}

int thickness_menu_2()
{
    load(pair(660, 661));
    // Taken before the list is changed, since the moves below count back from the original end.
    const int n = current_list_count;
    // The last seven entries are the focus choices; a shorter list is left as it is.
    if (n < 8) {
        current_list_number = -1;
        return 0;
    }
    // Entry 0 stays and the last seven entries move up behind it. With n = 20, entries 13 to 19
    // land in places 1 to 7 and the count becomes 8.
    if (current().thickness_is_variable) {
        for (int k = 1; k <= 7; ++k) current_list[k] = current_list[n - 8 + k];
        current_list_count = 8;
    }
    // The focus choices stand last in both forms of the list, so taking seven off the count
    // removes just them: 8 becomes 1, and an unshortened 20 becomes 13.
    if (lens.afocal)
        current_list_count -= 7;
    current_list_number = -1;
    return 0;
}

int thickness_menu_3()
{
    load(pair(948, 949));
    set_default(947, current().thickness_solve_kind);
    if (current().thickness_is_variable)
        keep_first(1);
    current_list_number = -1;
    return 0;
}

int aperture_menu()
{
    const SurfaceRecord& r = current();
    load(r.aperture_kind == kApertureFixed ? 283 : nss_middle(r) ? 284 : 282);
    const int s = lens.current_surface;
    // The tests run in order of precedence: a checked aperture gives 3 even on the stop, and a
    // surface that is both stop and reference gives 4. The stored kind is used when none of them
    // applies.
    const int value = r.aperture_checked == 1 ? 3
                      : s == lens.aperture_stop_surface ? 4
                      : s == lens.reference_surface ? 5
                      : r.aperture_kind;
    set_default(278, value);
    current_list_number = -1;
    return 0;
}

int glass_menu()
{
    const SurfaceRecord& r = current();
    load(pair(581, 582));
    int value = r.medium_kind;
    // A resolved table glass shares default 0, and a mirror named REFL_HATCH outside a
    // non-sequential group gets 30 instead of its kind number.
    if (r.medium_kind == kMediumTableResolved)
        value = 0;
    else if (r.medium_kind == kMediumMirror && std::string(r.glass_name) == "REFL_HATCH" &&
             r.group_kind != kGroupNonSequential)
        value = 30;
    const bool model = r.medium_kind == kMediumModelGlass || r.medium_kind == kMediumModelResolved;
    const bool table = r.medium_kind == kMediumTableGlass || r.medium_kind == kMediumTableResolved;
    // The cut comes before the removal of entry 2, so the limits count the full list: a model
    // glass that is not variable keeps 35 entries, and 34 inside a non-sequential group.
    keep_first(model && !r.glass_is_variable ? 35 : model || table ? 31 : 18);
    if (r.group_kind == kGroupNonSequential)
        remove_entry(2);
    // The default names an entry by its place, so it is set once the entries have moved.
    set_default(583, value);
    current_list_number = -1;
    return 0;
}

int glass_menu_2()
{
    const SurfaceRecord& r = current();
    load(pair(945, 946));
    set_default(944, r.medium_kind == kMediumTableResolved ? 0 : r.medium_kind);
    const bool model = r.medium_kind == kMediumModelGlass || r.medium_kind == kMediumModelResolved;
    const bool table = r.medium_kind == kMediumTableGlass || r.medium_kind == kMediumTableResolved;
    keep_first(model && !r.glass_is_variable ? 32 : model || table ? 28 : 15);
    current_list_number = -1;
    return 0;
}

int optimization_menu()
{
    load(736);
    // The marks are set on the freshly loaded list at each call, so they follow the present
    // operand count and element flag.
    set_mark(2, opt_operand_count > 0 ? '*' : '~');
    set_mark(3, '~');
    set_mark(4, '~');
    set_mark(5, flag_test(kBitLensHasElement) ? '~' : '!');
    current_list_number = -1;
    return 0;
}

int general_menu()
{
    load(1122);
    if (std::fabs(surface_table[0].thickness) > 9.9e7)
        keep_first(5);
    // Entry 3 stays when the reference surface is at least 2 and no surface before it is a rod or
    // non-sequential. With reference surface 4, surfaces 0 to 3 are looked at.
    bool plain = lens.reference_surface >= 2;
    for (int s = 0; plain && s < lens.reference_surface; ++s)
        plain = !surface_table[s].rod && surface_table[s].group_kind != kGroupNonSequential;
    // Done after keep_first: a list cut to five entries ends as the old entries 0, 1, 2 and 4. In
    // the other order old entry 5 would stay as well.
    if (!plain)
        remove_entry(3);
    current_list_number = -1;
    return 0;
}

}  // namespace vr
