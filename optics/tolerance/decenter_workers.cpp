// The decenter and tilt workers. A surface decenter or tilt moves that surface alone: it gets a
// local decenter or tilt and returns its coordinates to itself, so every later surface keeps
// its place. An element decenter or tilt moves the surfaces of one lens element together.
// Both are built from dummy surfaces and coordinate records that the worker owns for the call:
// the lens never frees them, and each is taken out of the lens before the dummies are deleted
// (a surface deletion frees the records of the deleted surface and the links that name it).
#include <cmath>
#include <cstdint>
#include <vector>

#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/optimize/opt_tables.h"
#include "optics/tolerance/perturbation.h"
#include "optics/tolerance/sensitivity.h"
#include "optics/trace/surface_sag.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;

// A coordinate record as a fresh one reads: nothing moved, decenter before tilt.
void blank(CoordinateRecord& c)
{
    c = CoordinateRecord{};
    for (int i = 0; i < 3; ++i) c.rotation[i][i] = 1.0;
    c.decenter_mode = 1;
}

// Field of a record a surface kind acts on: DCY, DCX, TLA, TLB, TLC.
double& axis_field(CoordinateRecord& c, int kind)
{
    switch (kind) {
    case 10: return c.decenter_y;
    case 11: return c.decenter_x;
    case 12: return c.tilt_a;
    case 13: return c.tilt_b;
    default: return c.tilt_c;
    }
}

// A tilt tolerance in the lens's tilt unit, in degrees.
double tilt_in_degrees(double t)
{
    switch (lens.tolerance_angle_unit) {
    case 1: return t * 57.29577951308232;
    case 2: return t / 60;
    case 3: return t / 3600;
    default: return t;
    }
}

// A blank surface at position that continues the medium of the surface before it. Only it is
// resolved, so that no catalog is read while a run perturbs.
void insert_dummy(int position, int medium_from)
{
    const std::uint8_t resolve_was = glass_resolve_needed;
    insert_surface(position);
    SurfaceRecord& d = surface_table[position];
    d.medium_kind = kMediumGlassPickup;
    d.glass_pickup_surface = std::int16_t(medium_from);
    resolve_surface_glass(position, 0);
    glass_resolve_needed = resolve_was;
}

void remove_dummy(int position)
{
    const std::uint8_t resolve_was = glass_resolve_needed;
    delete_surface(position);
    glass_resolve_needed = resolve_was;
}

// Return-coordinates and global-coordinates links from surface `from` on that name `was` are
// made to name `now`.
void relink(int from, int was, int now)
{
    for (int u = from; u <= lens.image_surface; ++u) {
        SurfaceRecord& r = surface_table[u];
        if (r.return_link && r.return_link->link_surface == was) r.return_link->link_surface = std::int16_t(now);
        if (r.global_link && r.global_link->link_surface == was) r.global_link->link_surface = std::int16_t(now);
    }
}

bool linked_from_later(int s)
{
    for (int u = s + 1; u <= lens.image_surface; ++u) {
        const SurfaceRecord& r = surface_table[u];
        if ((r.return_link && r.return_link->link_surface == s) || (r.global_link && r.global_link->link_surface == s))
            return true;
    }
    return false;
}

int surface_move(int s, int kind, int axis, double t)
{
    if (std::fabs(t) <= kTiny) {
        tol_mark_zero(kind, s);
        return 0;
    }
    SurfaceRecord* sr = &surface_table[s];
    const bool image = s == lens.image_surface;
    const bool own_record = sr->coordinates != nullptr;
    const bool self = sr->return_link && sr->return_link->link_surface == s;
    const bool bend = sr->bend != 0;
    // How the surface is moved, decided before anything changes so that the room is checked first.
    const bool front_dummy = own_record ? !(self || image) : linked_from_later(s);
    const bool bend_dummy = own_record && front_dummy && bend;
    if (front_dummy) {
        if (const int rc = tol_room_for_dummies(bend_dummy ? 2 : 1)) return rc;
    }

    CoordinateRecord temp_return, temp_target, temp_bend;
    const bool own_return = sr->return_link == nullptr;
    if (own_return) {
        blank(temp_return);
        sr->return_link = &temp_return;
    }
    double nominal = self && own_record ? axis_field(*sr->coordinates, kind) : 0;
    CoordinateRecord* taken = nullptr;  // the record the front dummy holds for the surface
    CoordinateRecord* taken_global = nullptr;
    double kept_thickness = 0;
    int target = s;
    if (front_dummy) {
        insert_dummy(s, s - 1);
        target = s + 1;
        sr = &surface_table[s + 1];
        if (own_record) {
            taken = sr->coordinates;
            taken_global = sr->global_link;
            surface_table[s].coordinates = taken;
            surface_table[s].global_link = taken_global;
            sr->coordinates = nullptr;
            sr->global_link = nullptr;
        }
        relink(s + 2, s + 1, s);
        if (bend_dummy) {
            // The bend of the frame after the surface is carried by a dummy behind it; it
            // continues the medium after the surface, also behind a refracting surface.
            insert_dummy(s + 2, s + 1);
            sr = &surface_table[s + 1];
            blank(temp_bend);
            temp_bend.decenter_mode = taken->decenter_mode;
            temp_bend.tilt_a = taken->tilt_a;
            temp_bend.tilt_b = taken->tilt_b;
            temp_bend.tilt_c = taken->tilt_c;
            surface_table[s + 2].coordinates = &temp_bend;
            kept_thickness = sr->thickness;
            surface_table[s + 2].thickness = kept_thickness;
            sr->thickness = 0;
            sr->bend = 0;
        }
    }
    const bool own_target = sr->coordinates == nullptr;
    if (own_target) {
        blank(temp_target);
        sr->coordinates = &temp_target;
    } else if (image) {
        nominal = axis_field(*sr->coordinates, kind);
    }
    if (own_return) temp_return.link_surface = std::int16_t(target);
    const int rc = tol_run_steps(
        kind, s, t, [&](int sign) { axis_field(*surface_table[target].coordinates, kind) = nominal + sign * t; },
        [&] {
            SurfaceRecord& r = surface_table[target];
            if (own_target) r.coordinates = nullptr;
            else axis_field(*r.coordinates, kind) = nominal;
            if (bend_dummy) {
                surface_table[s + 2].coordinates = nullptr;
                r.thickness = kept_thickness;
                remove_dummy(s + 2);
                surface_table[target].bend = 1;
            }
            if (front_dummy) {
                SurfaceRecord& d = surface_table[s];
                surface_table[target].coordinates = taken;
                surface_table[target].global_link = taken_global;
                d.coordinates = nullptr;
                d.global_link = nullptr;
                relink(s + 2, s, s + 1);
                remove_dummy(s);
            }
            if (own_return) surface_table[s].return_link = nullptr;
        });
    tol_result(kind, s).applied = std::uint8_t(axis);
    return rc;
}

// ---- elements ----

bool thickness_variable_on(int surface)
{
    for (int v = 0; v <= opt_variable_last; ++v)
        if (opt_variables[v].surface == surface && (opt_variables[v].item == 3 || opt_variables[v].item == 101))
            return true;
    return false;
}

bool thickness_pickup_of(const SurfaceRecord& r, int surface)
{
    return (r.thickness_solve_kind == kThicknessPickup || r.thickness_solve_kind == kThicknessPickupReversed) &&
           r.thickness_pickup_surface == surface;
}

// A thickness that a variable or a later thickness pickup depends on.
bool thickness_linked(int surface, int solves_from)
{
    if (surface < 0) return false;
    if (thickness_variable_on(surface)) return true;
    for (int u = solves_from; u <= lens.image_surface; ++u)
        if (thickness_pickup_of(surface_table[u], surface)) return true;
    return false;
}

// The thickness items of a surface and the pickups that name it, moved to another surface.
struct MovedLinks {
    std::vector<int> variables, pickups;
};

MovedLinks move_thickness_links(int from, int to)
{
    MovedLinks m;
    for (int v = 0; v <= opt_variable_last; ++v)
        if (opt_variables[v].surface == from && (opt_variables[v].item == 3 || opt_variables[v].item == 101)) {
            opt_variables[v].surface = std::int16_t(to);
            m.variables.push_back(v);
        }
    for (int u = to + 1; u <= lens.image_surface; ++u)
        if (thickness_pickup_of(surface_table[u], from)) {
            surface_table[u].thickness_pickup_surface = std::int16_t(to);
            m.pickups.push_back(u);
        }
    return m;
}

void move_back(const MovedLinks& m, int to)
{
    for (int v : m.variables) opt_variables[v].surface = std::int16_t(to);
    for (int u : m.pickups) surface_table[u].thickness_pickup_surface = std::int16_t(to);
}

struct SavedThickness {
    int surface = -1;
    double thickness = 0;
    std::uint8_t solve = 0;
    std::int16_t first = 0, second = 0;
};

SavedThickness hold_thickness(int s)
{
    SurfaceRecord& r = surface_table[s];
    SavedThickness h{s, r.thickness, r.thickness_solve_kind, r.thickness_pickup_surface, r.thickness_pickup_surface2};
    r.thickness_solve_kind = kThicknessGiven;
    return h;
}

void give_back(const SavedThickness& h)
{
    SurfaceRecord& r = surface_table[h.surface];
    r.thickness = h.thickness;
    r.thickness_solve_kind = h.solve;
    r.thickness_pickup_surface = h.first;
    r.thickness_pickup_surface2 = h.second;
}

}  // namespace

int tol_sens_surface_decenter(int s, int axis)
{
    const int kind = axis == 2 ? 10 : 11;
    return surface_move(s, kind, axis, tol_value(kind, s));
}

int tol_sens_surface_tilt(int s, int axis)
{
    const int kind = 11 + axis;
    return surface_move(s, kind, axis, tilt_in_degrees(tol_value(kind, s)));
}

int tol_sens_element(int s, int kind, const int* marks)
{
    const bool decenter = kind == 15 || kind == 16;
    const bool about_centre = kind == 19 || kind == 20;
    const int mark = marks && s >= 0 && s <= lens.image_surface ? marks[s] : 0;
    double t = tol_value(kind, s);
    if (!decenter) t = tilt_in_degrees(t);
    // The element F .. L the pivot surface opens or closes.
    int first = -1, last = -1;
    if (mark == 1) {
        first = s;
        for (int u = s + 1; u < lens.image_surface && last < 0; ++u)
            if (marks[u] == 3) last = u;
    } else if (mark == 3 && !decenter) {
        last = s;
        for (int u = s - 1; u >= 1 && first < 0; --u)
            if (marks[u] == 1) first = u;
    }
    if (first < 1 || last <= first || std::fabs(t) <= kTiny) {
        tol_mark_zero(kind, s);
        return 0;
    }
    const bool from_first = s == first;
    const bool protect_last = thickness_linked(last, last + 1);
    // A tilt moves its pivot by a change of the thickness in front of the element. In front of
    // surface 1 that is the object distance, where an infinite object would round the change
    // away: a dummy in front of the element takes it instead.
    const bool protect_before = thickness_linked(first - 1, first) || (!decenter && first == 1);
    const int moving = decenter ? 1 : about_centre ? 2 : 3;
    if (const int rc = tol_room_for_dummies(moving + int(protect_last) + int(protect_before))) return rc;

    // Read from the nominal lens before any dummy goes in.
    const double z_span = surface_table[last].vertex_z - surface_table[first].vertex_z;
    double rim = 0, rim_sag = 0, rho = 0;
    if (about_centre) {
        const double c = surface_table[from_first ? first : last].curvature;
        rho = std::fabs(c) < kTiny ? 0 : 1 / c;
    } else if (!decenter) {
        const SurfaceRecord& p = surface_table[s];
        rim = p.aperture_radius;
        SagPoint point{};
        surface_sag_normal(p, kind == 18 ? rim : 0, kind == 17 ? rim : 0, point);
        rim_sag = point.z;
    }

    int f = first, l = last;
    MovedLinks moved;
    if (protect_last) {
        insert_dummy(l + 1, l);
        surface_table[l + 1].thickness = surface_table[l].thickness;
        surface_table[l].thickness = 0;
        moved = move_thickness_links(l, l + 1);
    }
    if (protect_before) {
        insert_dummy(f, f - 1);
        ++f;
        ++l;
    }
    const SavedThickness held_last = hold_thickness(l);
    SavedThickness held_before;
    if (!decenter) held_before = hold_thickness(f - 1);

    CoordinateRecord temp_first, temp_second, temp_third, temp_return;
    bool own_first = false, own_return = false;
    double nominal = 0;
    int dummies_at = f;  // the first of the dummies that move the element
    if (decenter) {
        insert_dummy(l + 1, l);
        surface_table[l + 1].thickness = surface_table[l].thickness;
        surface_table[l].thickness = 0;
        blank(temp_second);
        surface_table[l + 1].coordinates = &temp_second;
        own_first = surface_table[f].coordinates == nullptr;
        if (own_first) {
            blank(temp_first);
            surface_table[f].coordinates = &temp_first;
        }
        nominal = kind == 15 ? surface_table[f].coordinates->decenter_y : surface_table[f].coordinates->decenter_x;
    } else {
        for (int k = 0; k < moving; ++k) insert_dummy(f, f - 1);
        SurfaceRecord& before = surface_table[f - 1];
        SurfaceRecord& d1 = surface_table[f];
        SurfaceRecord& d2 = surface_table[f + 1];
        blank(temp_second);
        d2.coordinates = &temp_second;
        if (about_centre) {
            const double d = from_first ? rho : rho + z_span;
            before.thickness += d;
            d2.thickness = -d;
        } else {
            (kind == 17 ? temp_second.decenter_y : temp_second.decenter_x) = rim;
            d1.thickness = rim_sag;
            d2.thickness = -rim_sag;
            SurfaceRecord& d3 = surface_table[f + 2];
            blank(temp_third);
            (kind == 17 ? temp_third.decenter_y : temp_third.decenter_x) = -rim;
            d3.coordinates = &temp_third;
            if (!from_first) {
                before.thickness += z_span;
                d3.thickness = -z_span;
            }
        }
        f += moving;
        l += moving;
        own_return = surface_table[l].return_link == nullptr;
        if (own_return) {
            blank(temp_return);
            temp_return.link_surface = std::int16_t(dummies_at);
            surface_table[l].return_link = &temp_return;
            double& th = surface_table[l].thickness;
            if (about_centre) th = from_first ? th - (rho - z_span) : th - rho;
            else if (from_first) th = z_span + th;
        }
    }
    const int pivot_first = f;
    const int dummy_after = l + 1;
    const int rc = tol_run_steps(
        kind, s, t,
        [&](int sign) {
            if (decenter) {
                CoordinateRecord& own = *surface_table[pivot_first].coordinates;
                (kind == 15 ? own.decenter_y : own.decenter_x) = nominal + sign * t;
                (kind == 15 ? temp_second.decenter_y : temp_second.decenter_x) = -sign * t;
            } else {
                (kind == 17 || kind == 19 ? temp_second.tilt_a : temp_second.tilt_b) = sign * t;
            }
        },
        [&] {
            if (decenter) {
                SurfaceRecord& pf = surface_table[pivot_first];
                if (own_first) pf.coordinates = nullptr;
                else (kind == 15 ? pf.coordinates->decenter_y : pf.coordinates->decenter_x) = nominal;
                surface_table[dummy_after].coordinates = nullptr;
                remove_dummy(dummy_after);
            } else {
                if (own_return) surface_table[l].return_link = nullptr;
                for (int k = moving - 1; k >= 0; --k) {
                    surface_table[dummies_at + k].coordinates = nullptr;
                    remove_dummy(dummies_at + k);
                }
            }
            // The element is where the protecting dummies left it.
            const int lp = l - (decenter ? 0 : moving);
            const int fp = f - (decenter ? 0 : moving);
            SavedThickness last_back = held_last;
            last_back.surface = lp;
            give_back(last_back);
            if (!decenter) {
                SavedThickness before_back = held_before;
                before_back.surface = fp - 1;
                give_back(before_back);
            }
            int lo = lp;
            if (protect_before) {
                remove_dummy(fp - 1);
                --lo;
            }
            if (protect_last) {
                move_back(moved, lo);
                surface_table[lo].thickness = surface_table[lo + 1].thickness;
                remove_dummy(lo + 1);
            }
        });
    return rc;
}

}  // namespace vr
