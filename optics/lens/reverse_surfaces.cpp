#include "optics/lens/reverse_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/numbered_surface_commands.h"

namespace vr {

namespace {

constexpr int kMsgFormatted = -9998;
constexpr double kTiny = 1e-40;
// The numbered-surface glass command: switch, surface, glass text, one index per wavelength.
constexpr int kRowSurfaceGlass = 4620;
constexpr int kGlassCommandIndices = 21;
constexpr int kGlassCommandArguments = 24;

// Gradient-index kinds whose base index is the glass of the carrier surface.
bool carries_base_index(int kind) { return kind == 1 || kind == 3 || kind == 4 || kind == 8 || kind == 9; }

// The base indices of a medium as they were on its old carrier, before the move: lens setup
// runs inside the reversal (after each new start glass) and would otherwise give a medium the
// indices of the glass that now sits on its carrier.
struct BaseCopy {
    const GrinRecord* record = nullptr;
    int source = 0;
    std::vector<double> indices;
};
std::vector<BaseCopy> base_copies;

const BaseCopy* base_copy_of(const GrinRecord* g)
{
    for (const BaseCopy& b : base_copies)
        if (b.record == g) return &b;
    return nullptr;
}

double base_index(const GrinRecord* g, int carrier, int w)
{
    if (const BaseCopy* b = base_copy_of(g))
        return w < static_cast<int>(b->indices.size()) ? b->indices[std::size_t(w)] : 1.0;
    const double* table = surface_table[carrier].index_table;
    return table ? table[w] : 1.0;
}

int wavelengths_used() { return std::clamp(lens.wavelength_count, 0, max_wavelengths); }

// Runs the glass command on surface s with a glass name and, when given, one index per
// wavelength; the running command keeps its own arguments, and nothing is printed.
void set_start_glass(int s, const std::string& name, const std::vector<double>* indices)
{
    ArgumentCell** cells = reset_value_slots();
    for (int k = 0; k < kGlassCommandArguments; ++k) {
        *cells[k] = ArgumentCell{};
        cells[k]->type = kTypeReal;
        cells[k]->mark = 1;  // not given
    }
    cells[0]->type = kTypeInt, cells[0]->mark = 0, cells[0]->value.i = 0;
    cells[1]->type = kTypeInt, cells[1]->mark = 0, cells[1]->value.i = s;
    static std::string text;
    text = name;
    cells[2]->type = kTypeChar;
    cells[2]->mark = 0;
    cells[2]->length = static_cast<std::int16_t>(text.size() + 1);
    cells[2]->value.p = text.data();
    if (indices) {
        const int n = std::min<int>(static_cast<int>(indices->size()), kGlassCommandIndices);
        for (int w = 0; w < n; ++w) {
            cells[3 + w]->mark = 0;
            cells[3 + w]->value.r = (*indices)[std::size_t(w)];
        }
    }
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count, saved_row = current_command, saved_surface = lens.current_surface;
    const bool output_was = pref_flag(kPrefOutputEnabled) != 0;
    set_pref_flag(kPrefOutputEnabled, 0);
    arg_vector = cells;
    arg_count = kGlassCommandArguments;
    current_command = kRowSurfaceGlass;
    surface_glass_command();  // a refused glass leaves the medium as it was; the loop goes on
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    lens.current_surface = saved_surface;
    if (output_was) set_pref_flag(kPrefOutputEnabled, 1);
}

std::string numbered_glass_name(int s)
{
    char name[24];
    std::snprintf(name, sizeof name, "GLASS%d", s);
    return name;
}

// ARG, AEG, SNS and TAP: the axial polynomial about the far end, whose index becomes the glass.
void reverse_axial_profile(int s, GrinRecord& g, double t)
{
    double** grid = g.coefficient_grid;
    bool axial = false;
    if (grid)
        for (int row = 4; row < 8 && !axial; ++row)
            for (int w = 0; w < max_wavelengths; ++w)
                if (std::fabs(grid[row][w]) > kTiny) {
                    axial = true;
                    break;
                }
    if (axial) {
        std::vector<double> end(static_cast<std::size_t>(wavelengths_used()));
        for (int w = 0; w < wavelengths_used(); ++w)
            end[std::size_t(w)] = base_index(&g, s, w) +
                                  t * (grid[4][w] + t * (grid[5][w] + t * (grid[6][w] + t * grid[7][w])));
        set_start_glass(s, numbered_glass_name(s), &end);
        for (int w = 0; w < max_wavelengths; ++w) {
            const double a1 = grid[4][w], a2 = grid[5][w], a3 = grid[6][w], a4 = grid[7][w];
            grid[4][w] = -(a1 + 2 * a2 * t + 3 * a3 * t * t + 4 * a4 * t * t * t);
            grid[5][w] = a2 + 3 * a3 * t + 6 * a4 * t * t;
            grid[6][w] = -(a3 + 4 * a4 * t);
            grid[7][w] = a4;
        }
    }
    if (g.kind == 8) g.profile_c += g.profile_b * t;
    if (g.kind == 9) {
        g.profile_e += g.profile_d * t;
        g.profile_d = -g.profile_d;
    }
}

// SPH: the index at the far end along the radial profile about the centre at R.
void reverse_spherical_profile(int s, GrinRecord& g, double t)
{
    const double d = std::fabs(g.profile_r) - std::fabs(t - g.profile_r);
    if (double** grid = g.coefficient_grid) {
        std::vector<double> end(static_cast<std::size_t>(wavelengths_used()));
        for (int w = 0; w < wavelengths_used(); ++w)
            end[std::size_t(w)] = base_index(&g, s, w) +
                                  d * (grid[0][w] + d * (grid[1][w] + d * (grid[2][w] + d * grid[3][w])));
        set_start_glass(s, numbered_glass_name(s), &end);
    }
    g.profile_r = t - g.profile_r;
}

// GRD and GRM: the twelve axial terms p(z) re-expanded as p(1 - z), the offset measured from the
// other end, and the glass of the twin profile (its name ends in P for N and N for P).
void reverse_normalised_profile(int s, GrinRecord& g, double t)
{
    const int offset = g.kind == 11 ? 16 : 0;
    if (g.coefficient_array && g.coefficient_count >= offset + 12) {
        double* c = g.coefficient_array + offset;
        double fresh[12];
        for (int k = 0; k < 12; ++k) {
            double sum = 0, binomial = 1;  // binomial(m, k), m from k up
            for (int m = k; m < 12; ++m) {
                sum += binomial * c[m];
                binomial = binomial * (m + 1) / (m + 1 - k);
            }
            fresh[k] = k % 2 ? -sum : sum;
        }
        std::copy(fresh, fresh + 12, c);
    }
    g.goz = g.gmz - g.goz - t;
    std::string name(surface_table[s].glass_name, strnlen(surface_table[s].glass_name, kGlassNameLength));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) {
        name = numbered_glass_name(s);
    } else if (name.back() == 'N') {
        name.back() = 'P';
    } else if (name.back() == 'P') {
        name.back() = 'N';
    }
    char padded[kGlassNameLength + 1];
    std::snprintf(padded, sizeof padded, "%-10.10s", name.c_str());
    if (find_catalog_glass(padded, nullptr) >= 0) {
        set_start_glass(s, name, nullptr);
        return;
    }
    const double c0 = g.coefficient_array && g.coefficient_count >= offset + 1 ? g.coefficient_array[offset] : 1.0;
    std::vector<double> indices(std::size_t(wavelengths_used()), c0);
    set_start_glass(s, name, &indices);
}

bool in_range(int x, int first, int last) { return x >= first && x <= last; }

bool refuse(int message, int surface, int* m, int* at)
{
    *m = message;
    *at = surface;
    return false;
}

// The surface fields that travel with a surface, taken from `from` into `to`.
void take_surface_fields(SurfaceRecord& to, const SurfaceRecord& from)
{
    to.curvature = -from.curvature;
    to.curvature_x = -from.curvature_x;
    to.fresnel_curvature = -from.fresnel_curvature;
    to.note = from.note;
    to.conic = from.conic;
    to.conic_x = from.conic_x;
    to.toric_kind = from.toric_kind;
    to.aperture_radius = from.aperture_radius;
    to.aperture_checked = from.aperture_checked;
    to.diffraction_order = from.diffraction_order;
    to.grating_spacing = from.grating_spacing;
    to.diffractive_mark = from.diffractive_mark;
    to.fresnel = from.fresnel;
    to.fresnel_conic = from.fresnel_conic;
    to.alternate_intersection = from.alternate_intersection;
    to.total_internal_reflection = from.total_internal_reflection;
    to.drawing_mode = from.drawing_mode;
    to.special_aperture_count = from.special_aperture_count;
    to.special_apertures = from.special_apertures;
    to.group_kind = from.group_kind;
    // A group that lies wholly in the range starts again at its lowest surface.
    to.group_position = from.group_position == 1 ? 3 : from.group_position == 3 ? 1 : from.group_position;
    to.tolerance = from.tolerance;
    to.perfect_lens = from.perfect_lens;
    to.diffractive = from.diffractive;
    to.asphere = from.asphere;
    to.spline = from.spline;
}

// The fields of the space after a surface.
void take_space_fields(SurfaceRecord& to, const SurfaceRecord& from)
{
    to.thickness = from.thickness;
    std::memcpy(to.glass_name, from.glass_name, sizeof to.glass_name);
    to.medium_kind = from.medium_kind;
    to.tce = from.tce;
    to.user_transmittance = from.user_transmittance;
    to.rod = from.rod;
    to.element_drawing = from.element_drawing;
    to.grin = from.grin;
    to.thickness_solve_kind = from.thickness_solve_kind == kThicknessFixed ? kThicknessFixed : kThicknessGiven;
}

// Pickups and solves are released; fixed curvatures and apertures stay fixed, and a computed or
// picked-up aperture keeps its present radius as a given one.
void reset_ties(SurfaceRecord& r, const SurfaceRecord& partner)
{
    r.glass_pickup_surface = r.curvature_pickup_surface = 0;
    r.thickness_pickup_surface = r.thickness_pickup_surface2 = r.aperture_pickup_surface = 0;
    r.curvature_solve_value = r.thickness_solve_value = r.thickness_solve_value2 = 0;
    const int kind = partner.curvature_solve_kind;
    r.curvature_solve_kind = kind == kCurvatureFixed || kind == kCurvatureRTF ? std::uint8_t(kind) : std::uint8_t(kCurvatureGiven);
    r.aperture_kind = partner.aperture_kind == kApertureFixed ? std::uint8_t(kApertureFixed) : std::uint8_t(kApertureGiven);
}

// The sag of a surface changes sign: so do its aspheric terms and spline slopes.
void negate_profile_records(SurfaceRecord& r)
{
    if (AsphereRecord* a = r.asphere) {
        for (int k = 0; k < a->count && a->coefficients; ++k) a->coefficients[k] = -a->coefficients[k];
        a->changed = 1;
    }
    if (SplineRecord* p = r.spline) {
        for (int k = 0; k < p->point_count && p->slopes; ++k) p->slopes[k] = -p->slopes[k];
        p->changed = 1;
    }
    if (r.diffractive) r.diffractive->changed = 1;
}

}  // namespace

bool check_reverse_range(int first, int last, int* message, int* surface)
{
    for (int s = first; s <= last; ++s) {
        const SurfaceRecord& r = surface_table[s];
        if (r.hologram) return refuse(kMsgReverseHologram, s, message, surface);
        if (r.coordinates) return refuse(kMsgReverseCoordinates, s, message, surface);
        if (r.boundary) return refuse(kMsgReverseBoundary, s, message, surface);
        if (r.medium_kind == kMediumMirror || r.medium_kind == kMediumGlassPickup)
            return refuse(kMsgReverseMirror, s, message, surface);
        if (r.diffractive && in_range(r.diffractive->pickup_surface, first, last))
            return refuse(kMsgReverseDiffractivePickup, s, message, surface);
    }
    bool starts = false, ends = false;
    for (int s = first; s <= last; ++s) {
        const SurfaceRecord& r = surface_table[s];
        if (r.group_kind == kGroupNone) continue;
        starts = starts || r.group_position == 1;
        ends = ends || r.group_position == 3;
    }
    if (starts != ends) return refuse(kMsgReverseCutsGroup, -1, message, surface);
    for (int s = last + 1; s <= lens.image_surface; ++s) {
        const SurfaceRecord& before = surface_table[s - 1];
        const SurfaceRecord& r = surface_table[s];
        if (in_range(before.thickness_pickup_surface, first, last) || in_range(before.thickness_pickup_surface2, first, last))
            return refuse(kMsgReverseThicknessPickup, s - 1, message, surface);
        if (in_range(r.curvature_pickup_surface, first, last)) return refuse(kMsgReverseCurvaturePickup, s, message, surface);
        if (in_range(r.aperture_pickup_surface, first, last)) return refuse(kMsgReverseAperturePickup, s, message, surface);
        if (in_range(r.glass_pickup_surface, first, last)) return refuse(kMsgReverseGlassPickup, s, message, surface);
        for (int k = 0; k < r.special_aperture_count && r.special_apertures; ++k)
            if (in_range(r.special_apertures[k].pickup_surface, first, last))
                return refuse(kMsgReverseSpecialAperturePickup, s, message, surface);
        if (r.diffractive && in_range(r.diffractive->pickup_surface, first, last))
            return refuse(kMsgReverseDiffractivePickup, s, message, surface);
    }
    *message = 0;
    *surface = -1;
    return true;
}

void reverse_surface_range(int first, int last)
{
    // Every record of the range is read from this copy while the table is rewritten; the owned
    // pointers only change hands, so each record still has exactly one owner afterwards.
    const std::vector<SurfaceRecord> old(surface_table + first, surface_table + last + 1);
    auto was = [&](int s) -> const SurfaceRecord& { return old[std::size_t(s - first)]; };

    base_copies.clear();
    for (int s = first; s < last; ++s) {
        const SurfaceRecord& r = was(s);
        if (!r.grin || !carries_base_index(r.grin->kind)) continue;
        BaseCopy b;
        b.record = r.grin;
        b.source = s;
        for (int w = 0; w < wavelengths_used(); ++w) b.indices.push_back(r.index_table ? r.index_table[w] : 1.0);
        base_copies.push_back(std::move(b));
    }

    for (int s = first; s <= last; ++s) {
        SurfaceRecord& r = surface_table[s];
        const SurfaceRecord& partner = was(first + last - s);
        take_surface_fields(r, partner);
        if (s < last) take_space_fields(r, was(first + last - 1 - s));
        reset_ties(r, partner);
        // A lettered aperture that picks up another surface of the range follows that surface.
        for (int k = 0; k < r.special_aperture_count && r.special_apertures; ++k) {
            std::int16_t& p = r.special_apertures[k].pickup_surface;
            if (in_range(p, first, last)) p = static_cast<std::int16_t>(first + last - p);
        }
        negate_profile_records(r);
    }
    surface_table[last].thickness_solve_kind = kThicknessGiven;
    glass_resolve_needed = 1;

    reverse_grin_media(first, last);
    if (lens_services.surfaces_reversed) lens_services.surfaces_reversed(first, last);
}

void reverse_grin_media(int first, int last)
{
    for (int s = first; s < last; ++s) {
        GrinRecord* g = surface_table[s].grin;
        if (!g) continue;
        const double t = surface_table[s].thickness;
        switch (g->kind) {
        case 1: case 3: case 8: case 9: reverse_axial_profile(s, *g, t); break;
        case 4: reverse_spherical_profile(s, *g, t); break;
        case 5: case 6: g->profile_r = t - g->profile_r; break;
        case 11: case 13: reverse_normalised_profile(s, *g, t); break;
        default: break;  // WOD, USR, SEL and UGR are not described from an end
        }
    }
    base_copies.clear();
}

int reverse_command()
{
    int result = 0;
    int first = argument_int(0);
    int last = argument_int(1);
    int message = 0, surface = -1;
    if (last < first) std::swap(first, last);
    // Both ends are checked after they are put in order: an end at the object or at (or
    // beyond) the image surface would move the object or the image into the lens.
    if (first <= 0 || first >= lens.image_surface) {
        format_message_string(kMsgReverseFirstEnd, {fmt_int(first)});
        result = kMsgFormatted;
    } else {
        if (last >= lens.image_surface) {
            format_message_string(kMsgReverseLastEnd, {fmt_int(last), fmt_int(lens.image_surface)});
            result = kMsgFormatted;
        } else if (!check_reverse_range(first, last, &message, &surface)) {
            if (surface >= 0)
                format_message_string(message, {fmt_int(surface)});
            else
                format_message_string(message);
            result = kMsgFormatted;
        } else {
            reverse_surface_range(first, last);
            const bool sheet = flag_test(kBitQuiet) != 0;
            if (!sheet) print_message(kMsgReversed, {fmt_int(first), fmt_int(last)});
            // Lens entry sets the lens up when it ends.
            if (!(flag_test(kBitLensEntry) && !sheet)) {
                const int e = lens_setup();
                if (e) {
                    format_message_string(e, {fmt_int(lens.setup_surface)});
                    result = kMsgFormatted;
                }
            }
        }
    }
    tolerance_results_stale = 1;
    return result;
}

}  // namespace vr
