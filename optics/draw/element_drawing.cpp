// The element drawing data: the records on an element's first surface, the test which surfaces
// may carry one, creation and release, the defaults by diameter class, the element geometry,
// the commands the lens-file lines run and the lines the lens-file writer writes.
#include "optics/draw/element_drawing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/command_model.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/draw/element_drawing_sheets.h"
#include "optics/draw/lens_drawing.h"
#include "optics/files/lens_file_writer.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/tolerance/tolerance_data.h"
#include "platform/clock.h"

namespace vr {

// Keeps one optional drawing record on the first surface of a lens element or mirror and feeds it
// from two sides: lens-file lines set its fields one row at a time, and the open command adds the
// geometry worked out from the surfaces. Both create the record through the same allocation, which
// seeds it from the diameter-class table and the session defaults. The geometry goes into one
// shared result that each opening overwrites; the record takes only a grown diameter from it. The
// writer leaves out optional lines that match the current defaults, so those defaults must be set
// before records are created from the lines.
ElementDrawingDefaults element_drawing_defaults;
ElementGeometry element_geometry;
// Surface whose drawing was opened last, 0 for none. free_element_drawings sets it back to 0 when
// that surface no longer has a record.
int element_surface = 0;
// init_element_drawing reads the time through this pointer, so pointing it at another function
// fixes the date put on new records.
std::int64_t (*element_drawing_clock)() = pf::calendar_seconds;
// Countdown that makes allocations fail on demand: negative means no limit, 0 refuses each
// request, and a positive count is used up first. With 2, the record and its left spec succeed and
// the right spec fails.
int element_drawing_allocations_left = -1;

// Indexed by the class that tol_diameter_class returns, so the row order must follow that
// function's classes. Values go into a record once, at creation, and can be changed there
// afterwards.
const ElementClassRow element_class_rows[4] = {
    {0.2, 0.16, 3, 20, 1, 1, 0.1, 0.3, 0.16, 3},
    {0.5, 0.25, 5, 20, 1, 1, 0.2, 0.4, 0.25, 5},
    {1.0, 0.4, 5, 0, 0, 0, 0.3, 0.7, 0.4, 5},
    {1.5, 0.63, 5, 0, 0, 0, 0.5, 1.5, 0.63, 5},
};

namespace {

constexpr int kCatalogList = 578;
// 180 * 60 / pi, the arcminutes in one radian.
constexpr double kArcminPerRadian = 3437.746770784939;

double sig6(double x) { return round_significant(x, 6); }

// A surface without an index table counts as air (1.0), so callers can compare the result without
// testing the pointer.
double first_index_of(const SurfaceRecord& r) { return r.index_table ? r.index_table[0] : 1.0; }

// The array size is deduced from the field, so a pointer cannot be passed by mistake. Text that is
// too long is cut to N - 1 characters and still terminated: a field of 8 keeps "ABCDEFG" of
// "ABCDEFGHIJ". A null text gives an empty field.
template <std::size_t N>
void copy_cut(char (&field)[N], const char* text)
{
    std::size_t n = 0;
    for (; text && text[n] && n + 1 < N; ++n) field[n] = text[n];
    field[n] = 0;
}

void* element_alloc(std::size_t size)
{
    // Zero is tested before the decrement, so an exhausted countdown stays at 0 and later requests
    // fail too instead of slipping into the unlimited negative range.
    if (element_drawing_allocations_left == 0) return nullptr;
    if (element_drawing_allocations_left > 0) --element_drawing_allocations_left;
    return alloc_array(1, size);
}

// The tolerance classes are looked up by semi-diameter, as fill_side does, hence the halving.
int class_of_diameter(double diameter) { return tol_diameter_class(diameter / 2); }

}  // namespace

// ---- Which surface starts an element ---------------------------------------------------------

int is_element_first_surface(int s)
{
    if (!surface_table || s < 0 || s > lens.image_surface) return 0;
    const SurfaceRecord& r = surface_table[s];
    // Gratings, Fresnel, holographic, diffractive, gradient-index, spline and perfect-lens
    // surfaces have no manufacturing drawing of this kind.
    if (r.diffraction_order != 0 || r.grating_spacing != 0 || r.fresnel || r.hologram || r.diffractive || r.grin ||
        r.spline || r.perfect_lens)
        return 0;
    if (r.group_kind == kGroupNonSequential && r.group_position != 3) {
        // Two consecutive surfaces bound one solid only when they share a link; this lens data
        // carries none for non-sequential groups, so none of their surfaces starts an element.
        return 0;
    }
    // A mirror is settled here, ahead of the range test below, because it needs no second surface
    // and may stand directly before the image. Only one with index 1.0, or with no index table,
    // counts.
    if (r.medium_kind == kMediumMirror) return first_index_of(r) == 1.0 ? 1 : 0;
    // A glass element needs a back surface that is not the image: with the image at 5, surface 3
    // is the last that can start one.
    if (s == 0 || s >= lens.image_surface - 1) return 0;
    if (r.medium_kind == kMediumAir || r.medium_kind == kMediumAirFixed) return 0;
    // Unlike for a mirror, a missing index table is a refusal here, since nothing then shows that
    // glass follows.
    if (!r.index_table || r.index_table[0] == 1.0) return 0;
    // A coordinate record on the back surface rules the element out, whatever values it holds.
    if (surface_table[s + 1].coordinates) return 0;
    return 1;
}

// ---- Creation and release ------------------------------------------------------------------

void element_default_tolerances(ElementDrawing& d)
{
    // The class follows the diameter at the time of the call, so the diameter has to be filled in
    // first for a meaningful row. The call overwrites tolerances already in the record and
    // therefore belongs only to new ones.
    const ElementClassRow& c = element_class_rows[class_of_diameter(d.diameter)];
    d.diameter_plus = d.diameter_minus = c.diameter_tol;
    d.bubble_size = c.bubble_size;
    d.bubble_count = std::int16_t(c.bubble_count);
    d.stress_birefringence = std::int16_t(c.stress_birefringence);
    d.inhomogeneity_class = std::int8_t(c.inhomogeneity_class);
    d.striae_class = std::int8_t(c.striae_class);
    for (ElementSurfaceSpec* p : {d.left_spec, d.right_spec}) {
        if (!p) continue;
        p->chamfer_min = c.chamfer_min;
        p->chamfer_max = c.chamfer_max;
        p->imperfection_size = c.imperfection_size;
        p->imperfection_count = std::int16_t(c.imperfection_count);
    }
}

std::string element_drawing_date(std::int64_t seconds)
{
    // The C locale's abbreviated month names, whatever locale the program runs in.
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm counts months from 0 and years from 1900: tm_mon 2 picks "Mar" and tm_year 100 prints
    // 2000. A time that cannot be converted gives an empty date, not an error.
    std::tm t{};
    if (!pf::local_time(seconds, t) || t.tm_mon < 0 || t.tm_mon > 11) return "";
    char text[kElementShortTextRoom];
    const int n = std::snprintf(text, sizeof text, "%02d %s %d", t.tm_mday, months[t.tm_mon], t.tm_year + 1900);
    // snprintf returns the length it wanted to write, so a date that would have been cut is
    // dropped whole.
    if (n < 0 || n >= int(sizeof text)) return "";
    return text;
}

// Sets the fields that do not depend on the diameter. It shares no field with
// element_default_tolerances, so either may run first. The defaults are copied, and changing them
// later does not reach existing records.
void init_element_drawing(ElementDrawing& d)
{
    const ElementDrawingDefaults& e = element_drawing_defaults;
    d.title[0] = 0;
    d.part_number[0] = 0;
    copy_cut(d.drawing_date, element_drawing_date(element_drawing_clock()).c_str());
    d.datum_axis = 0;
    d.rim_texture_class = e.rim_texture_class;
    d.rim_texture_value_1 = e.rim_texture_value_1;
    d.rim_texture_value_2 = e.rim_texture_value_2;
    for (ElementSurfaceSpec* p : {d.left_spec, d.right_spec}) {
        if (!p) continue;
        // This value has no counterpart in the defaults; the writer compares it with 0 for the
        // same reason.
        p->symmetric_irregularity = 0;
        p->coating_blemish_size = e.coating_blemish_size;
        p->long_scratch_size = e.long_scratch_size;
        p->edge_chip_size = e.edge_chip_size;
        p->rms_total = e.rms_total;
        p->rms_irregularity = e.rms_irregularity;
        p->rms_asymmetric = e.rms_asymmetric;
        p->coating_blemish_count = e.coating_blemish_count;
        p->long_scratch_count = e.long_scratch_count;
        p->texture_value_1 = e.texture_value_1;
        p->texture_value_2 = e.texture_value_2;
        p->polish_grade = e.polish_grade;
        p->texture_class = e.texture_class;
        copy_cut(p->surface_note, e.surface_note);
        copy_cut(p->laser_damage_text, e.laser_damage_text);
    }
}

// Gives the surface a complete record or none at all. An existing record is kept unchanged and
// counts as success.
int alloc_element_drawing(SurfaceRecord& r)
{
    if (r.element_drawing) return 0;
    // The program's allocation helpers, as for every optional surface record: the lens code
    // frees a record it finds with them when no owner is wired.
    auto* d = static_cast<ElementDrawing*>(element_alloc(sizeof(ElementDrawing)));
    auto* left = static_cast<ElementSurfaceSpec*>(element_alloc(sizeof(ElementSurfaceSpec)));
    auto* right = static_cast<ElementSurfaceSpec*>(element_alloc(sizeof(ElementSurfaceSpec)));
    // The three results are tested together, after all the requests, so one branch gives back
    // whichever of them succeeded.
    if (!d || !left || !right) {
        free_memory(d);
        free_memory(left);
        free_memory(right);
        r.element_drawing = nullptr;
        return kMsgElementMemory;
    }
    // Clearing must come before the spec pointers are stored, or it would wipe them and lose both
    // blocks.
    std::memset(d, 0, sizeof *d);
    std::memset(left, 0, sizeof *left);
    std::memset(right, 0, sizeof *right);
    d->left_spec = left;
    d->right_spec = right;
    d->diameter = 0;
    // With diameter 0 these are only provisional values. open_element_drawing sets them again once
    // the geometry has supplied a diameter; a record made from lens-file lines gets its own values
    // from the lines that follow.
    element_default_tolerances(*d);
    init_element_drawing(*d);
    // Attached last, so the surface never points to a half-filled record.
    r.element_drawing = d;
    return 0;
}

void free_element_drawing_record(void* record)
{
    auto* d = static_cast<ElementDrawing*>(record);
    if (!d) return;
    // The specs go first because their addresses are stored in the record itself.
    free_memory(d->right_spec);
    free_memory(d->left_spec);
    free_memory(d);
}

void free_element_drawing(SurfaceRecord& r)
{
    free_element_drawing_record(r.element_drawing);
    // Without this the surface would keep a dangling pointer, and alloc_element_drawing would take
    // it for an existing record.
    r.element_drawing = nullptr;
}

// With all nonzero each record goes. With 0 only those go whose surface no longer starts an
// element, for instance after its glass was changed to air.
void free_element_drawings(int all)
{
    if (!surface_table) return;
    for (int s = 0; s <= lens.image_surface && s <= max_surfaces; ++s) {
        SurfaceRecord& r = surface_table[s];
        if (!r.element_drawing) continue;
        if (all || !is_element_first_surface(s)) free_element_drawing(r);
    }
    // Runs after the loop, when it is known whether the opened surface kept its record.
    if (element_surface > 0 && element_surface <= max_surfaces && !surface_table[element_surface].element_drawing)
        element_surface = 0;
}

void reset_element_drawing_defaults() { element_drawing_defaults = ElementDrawingDefaults{}; }

// ---- Element geometry ----------------------------------------------------------------------

double max_special_aperture_radius(const SurfaceRecord& r)
{
    // In this function 0 means "no usable answer", and fill_side then falls back to the plain
    // aperture radius.
    if (!r.special_apertures) return 0;
    const SpecialApertureEntry* found = nullptr;
    for (int i = 0; i < r.special_aperture_count; ++i) {
        const SpecialApertureEntry& e = r.special_apertures[i];
        if (e.action != 4) continue;
        // Two clear apertures leave the extent undecided.
        if (found) return 0;
        found = &e;
    }
    if (!found) return 0;
    const double a = std::fmax(std::fabs(found->values[0]), std::fabs(found->values[1]));
    const double c = std::fmax(std::fabs(found->values[4]), std::fabs(found->values[5]));
    // Type 2 reaches as far as its corner, so the two half extents combine as a diagonal: 3 and 4
    // give 5. For other types the larger one counts, here 4.
    const double m = found->type == 2 ? std::sqrt(a * a + c * c) : std::fmax(a, c);
    return m != 0 ? m * lens.lens_units : 0;
}

namespace {

double tilt_in_arcminutes(double v)
{
    // Unit 0 is degrees (0.5 becomes 30), 1 radians and 3 arcseconds (90 becomes 1.5). Any other
    // code is taken as arcminutes already.
    switch (lens.tolerance_angle_unit) {
    case 0: return v * 60;
    case 1: return v * kArcminPerRadian;
    case 3: return v / 60;
    default: return v;
    }
}

bool in_nonsequential(const SurfaceRecord& r) { return r.group_kind == kGroupNonSequential; }

// Fills one side from surface s. The flag first means first in surface order, not left on the
// sheet; the caller picks the side. Besides g it may change two things of the caller:
// thickness_tol, only for the first surface, and the record's diameter.
void fill_side(ElementSideGeometry& g, int s, bool first, double& thickness_tol, ElementDrawing* d)
{
    const SurfaceRecord& r = surface_table[s];
    const double unit = lens.lens_units;
    g.surface = s;
    if (first) {
        // Glass before the element's first surface: it is cemented to its neighbour.
        bool cemented = false;
        // Surface 1 has only the object space before it, so it is not tested for a cemented
        // neighbour.
        if (s > 1) {
            if (in_nonsequential(r) && r.group_position != 1)
                cemented = false;  // no link byte to compare (see is_element_first_surface)
            else
                cemented = first_index_of(surface_table[s - 1]) > 1.0;
        }
        g.side_kind = cemented ? kSideCemented : kSidePlain;
    } else {
        bool cemented = false;
        // For the back surface, the medium after it is the surface's own index; above 1.0, more
        // glass follows directly.
        if (!(in_nonsequential(r) && r.group_position != 3)) cemented = first_index_of(r) > 1.0;
        g.side_kind = cemented ? kSideCemented : kSidePlain;
    }
    // Comes after both branches so that a mirror is reflective even when glass stands before it.
    if (r.medium_kind == kMediumMirror) g.side_kind = kSideReflective;

    // l is the full semi-diameter and m the clear one. With an aperture radius of 10, a clear
    // aperture of 8 gives clear 8 and full 10; one of 12 raises both to 12, since the full size
    // may not be smaller than the clear one.
    double l = std::fabs(r.aperture_radius) * unit;
    double m = max_special_aperture_radius(r);
    if (m == 0) m = l;
    if (m > l) l = m;
    // The class is taken before the radius of curvature limits l below, so a strongly curved
    // surface keeps the class of its stated aperture.
    const int cls = tol_diameter_class(l);
    const ToleranceRecord* t = r.tolerance;
    // Replaces the thickness tolerance that compute_element_geometry took from the record when the
    // user did not set it.
    if (first && (!t || t->user_set[kTolTHT] == kTolDefault)) thickness_tol = tol_class_tables[cls].tht;
    if (r.curvature != 0) {
        g.radius = sig6(unit / r.curvature);
        if (t) g.radius_tol = sig6(unit * t->values[kTolRDT]);
        // No point of a sphere lies farther from the axis than its radius, so both semi-diameters
        // stop there: radius 5 with aperture 6 gives diameters of 10.
        const double ar = std::fabs(unit / r.curvature);
        m = std::fmin(m, ar);
        l = std::fmin(l, ar);
    }
    g.clear_diameter = sig6(2 * m);
    g.full_diameter = sig6(2 * l);
    const ToleranceClassRow& row = tol_class_tables[cls];
    // A tolerance counts only when the user set it. A default in the record is passed over in
    // favour of the class row, as if there were no record.
    if (t) {
        g.power_fringes = t->user_set[kTolSPT] != kTolDefault ? sig6(t->values[kTolSPT]) : row.spt;
        g.irregularity_fringes = t->user_set[kTolIRT] != kTolDefault ? sig6(t->values[kTolIRT]) : row.irt;
        g.centring_tol = t->user_set[kTolTLT] != kTolDefault ? sig6(tilt_in_arcminutes(t->values[kTolTLT])) : row.tilt;
    } else {
        g.power_fringes = row.spt;
        g.irregularity_fringes = row.irt;
        g.centring_tol = row.tilt;
    }
    // The diameter only grows. After both sides it covers the larger one, and a larger value given
    // by the user stays.
    if (d && d->diameter < g.full_diameter) d->diameter = g.full_diameter;
}

// The back of a mirror drawn as a plate: flat, the mirror's diameters, no tolerances.
void mirror_back(ElementSideGeometry& back, const ElementSideGeometry& face, int kind)
{
    // The reset leaves the radius and tolerances of the back at their initial values; only the
    // size is taken from the face.
    back = ElementSideGeometry{};
    back.surface = face.surface;
    back.side_kind = kind;
    back.full_diameter = face.full_diameter;
    back.clear_diameter = face.clear_diameter;
}

// Builds "catalogue glass" when the name is found in a catalogue, else the bare glass name.
std::string material_text(const SurfaceRecord& r)
{
    char name[kGlassNameLength + 1];
    std::snprintf(name, sizeof name, "%s", r.glass_name);
    int catalog = -1;
    std::string out;
    if (name[0] && find_catalog_glass(name, &catalog) >= 0 && catalog >= 0) {
        // This refills the shared current_list, so entries of an earlier menu are gone afterwards.
        // The open command has read its surface number by then.
        load_list(kCatalogList);
        if (catalog < current_list_count && current_list[catalog].name) {
            out = skip_brace_prefix(current_list[catalog].name);
            out += ' ';
        }
        const char* g = name;
        // A one-character prefix before an underscore is dropped once the catalogue is named:
        // "A_XY1" becomes "XY1". Names not found keep it.
        if (g[0] && g[1] == '_') g += 2;
        out += g;
    } else {
        out = r.glass_name;
    }
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
    // Control characters are removed wherever they stand. The unsigned comparison keeps bytes
    // above 127, which a signed char would show as negative.
    std::string clean;
    for (char c : out)
        if (static_cast<unsigned char>(c) >= ' ' && c != 127) clean += c;
    return clean;
}

}  // namespace

// Here r must be surface_table[n]. The shared result is rebuilt from nothing, and the only change
// to the lens data is the record's diameter, made in fill_side.
void compute_element_geometry(SurfaceRecord& r, int n)
{
    ElementGeometry& g = element_geometry;
    g = ElementGeometry{};
    const double unit = lens.lens_units;
    const bool mirror = r.medium_kind == kMediumMirror;
    g.mirror = mirror;
    double th = 0;
    // Non-sequential surfaces are placed by coordinates, so the thickness is the distance between
    // the two positions, with the sign of the z step: steps 0, 3, -4 give -5. A surface without
    // coordinates counts as lying at the origin.
    if (in_nonsequential(r) && n + 1 <= lens.image_surface) {
        const CoordinateRecord* a = r.coordinates;
        const CoordinateRecord* b = surface_table[n + 1].coordinates;
        const double dx = (b ? b->decenter_x : 0) - (a ? a->decenter_x : 0);
        const double dy = (b ? b->decenter_y : 0) - (a ? a->decenter_y : 0);
        const double dz = (b ? b->decenter_z : 0) - (a ? a->decenter_z : 0);
        th = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (dz < 0) th = -th;
    } else if (mirror) {
        // Light travels back after a mirror, so the sign is turned round: a thickness of -100
        // gives 100, and the mirror face is drawn on the left.
        th = -r.thickness;
    } else {
        th = r.thickness;
    }
    // The direction is kept in this flag, because the thickness below loses its sign.
    g.reversed = th < 0;
    g.thickness = sig6(unit * std::fabs(th));

    const ToleranceRecord* t = r.tolerance;
    g.index_tol = 0.001;
    if (t) {
        if (t->user_set[kTolRNT] != kTolDefault) g.index_tol = sig6(t->values[kTolRNT]);
        // Provisional: fill_side puts the class value here if the user left this tolerance at its
        // default.
        g.thickness_tol = sig6(unit * t->values[kTolTHT]);
    }
    g.material = material_text(r);
    // Rounding to four digits comes before the scaling: 0.58756 becomes 0.5876 and then 587.6.
    if (lens.wavelength_table && lens.wavelength_count > 0)
        g.index_wavelength = round_significant(lens.wavelength_table[0].wavelength, 4) * 1000;
    g.refractive_index = round_significant(first_index_of(r), 7);
    // The Abbe number needs the reference index and two others. With 1.5168, 1.52238 and 1.51432
    // it is 0.5168 / 0.00806, or 64.12. Equal indices, as in a mirror's air, give 0 instead of a
    // division by zero.
    if (lens.wavelength_count >= 3 && r.index_table) {
        const double* ix = r.index_table;
        const double d = ix[1] - ix[2];
        g.abbe_number = std::fabs(d) < 1e-40 ? 0 : round_significant((ix[0] - 1) / d, 4);
        g.abbe_tol = t && t->user_set[kTolVNT] != kTolDefault ? round_significant(t->values[kTolVNT], 4)
                                                                : kTolDefaultVNumber;
    }

    // When the light runs right to left, the first surface belongs on the right of the sheet.
    // Binding references here lets the calls below stay in surface order.
    ElementSideGeometry& first_side = g.reversed ? g.right : g.left;
    ElementSideGeometry& second_side = g.reversed ? g.left : g.right;
    fill_side(first_side, n, true, g.thickness_tol, r.element_drawing);
    // A mirror has only one real surface; its other side is made up by mirror_back below.
    if (!mirror && n + 1 <= lens.image_surface) fill_side(second_side, n + 1, false, g.thickness_tol, r.element_drawing);

    // Mirrors are drawn as plates with a flat back.
    auto plate_thickness = [](const ElementSideGeometry& face, int side) {
        // A positive radius gives 1.75 times the sag at the clear edge, so a sag of 2 makes 3.5.
        // Otherwise the plate is a tenth of the full diameter, 10 for 100.
        if (face.radius > 0) return 1.75 * std::fabs(element_surface_sag(face.clear_diameter / 2, face.radius, side));
        return 0.1 * face.full_diameter;
    };
    // The thickness computed so far was the air space after the mirror, so it is replaced by that
    // of the plate. This has to wait until fill_side has set the face's radius and diameters.
    if (g.left.side_kind == kSideReflective) {
        mirror_back(g.right, g.left, kSidePlain);
        g.thickness = plate_thickness(g.left, -1);
    } else if (mirror && g.right.side_kind == kSideReflective) {
        mirror_back(g.left, g.right, kSideMirrorBack);
        g.thickness = plate_thickness(g.right, 1);
    }
}

// The surface number is used as an index without a check, so the caller must have tested it, as
// open_element_drawing_command does.
int open_element_drawing(int surface)
{
    SurfaceRecord& r = surface_table[surface];
    const bool sheet = lens_drawing_hooks.open_element_sheet != nullptr;
    // Saving and restoring must name the same copy. It is saved before the record is created, so
    // restoring it after a failed allocation brings back the state from before the opening.
    constexpr int kRevertCopy = -1505;
    // An element sheet covered by another level keeps the copy it made: no second one.
    if (sheet && !element_sheet_covered()) save_revert_copy(kRevertCopy);
    element_surface = surface;
    const bool is_new = r.element_drawing == nullptr;
    double before = 0;
    if (is_new) {
        const int e = alloc_element_drawing(r);
        if (e != 0) {
            if (sheet) restore_revert_copy(kRevertCopy, 0);
            return refuse(e, {fmt_int(surface)});
        }
    } else {
        // Kept because compute_element_geometry may raise the diameter in place; the comparison
        // below needs the old value.
        before = r.element_drawing->diameter;
    }
    // Must come before the default tolerances: a new record has diameter 0 until this call fills
    // it, and the class depends on it. An existing record keeps its tolerances, and the sheet is
    // told only that its diameter grew.
    compute_element_geometry(r, surface);
    bool grew = false;
    if (is_new)
        element_default_tolerances(*r.element_drawing);
    else
        grew = r.element_drawing->diameter > before;
    if (sheet) return lens_drawing_hooks.open_element_sheet(grew ? 1 : 0);
    // Until the element sheet exists, the drawing is drawn at once, as the sheet's close does.
    return draw_element_drawing();
}

// ---- Commands ------------------------------------------------------------------------------

namespace {

// Field names in the messages: the keyword and the field's place on its line.
struct FieldName {
    // Returned by value, so the text lives until the end of the full expression and can be passed
    // straight into a refuse call.
    char text[48];
};
// Only the keyword is capitalised, up to the first blank: "elmmed" at place 3 gives "ELMMED value
// 3". Places count from 1, while argument numbers count from 0.
FieldName field_name(int place)
{
    FieldName f{};
    std::snprintf(f.text, sizeof f.text, "%s value %d", command_name_short(current_command), place);
    for (char* p = f.text; *p && *p != ' '; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    return f;
}

// Checks argument i (place on the line) as a real that may not be negative.
int check_real(int i, int place, double* out)
{
    const double v = argument_real(i);
    // The finite test has to come first, because a NaN would pass the test for negative values.
    if (!std::isfinite(v) || std::fabs(v) > 1e300) return refuse(kMsgElementRange, {fmt_text(field_name(place).text), fmt_int(0), fmt_int(1000000)});
    if (v < 0) return refuse(kMsgElementNegative, {fmt_text(field_name(place).text)});
    *out = v;
    return 0;
}

int check_int(int i, int place, int low, int high, int* out)
{
    // Whole numbers arrive as reals and are rounded only after the range test. With bounds 0 and
    // 5, 4.6 is stored as 5 and 5.2 is refused, so the rounded result cannot leave the range.
    const double v = argument_real(i);
    if (v < 0 && low >= 0) return refuse(kMsgElementNegative, {fmt_text(field_name(place).text)});
    // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(v >= low && v <= high)) return refuse(kMsgElementRange, {fmt_text(field_name(place).text), fmt_int(low), fmt_int(high)});
    *out = int(std::lround(v));
    return 0;
}

int check_text(int i, int place, const char** out)
{
    // The texts are written back as quoted parts of a single line, which a line break inside would
    // split. The result points to the argument's own text, so callers copy it into the record.
    const char* t = argument_text(i);
    for (const char* p = t; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127) return refuse(kMsgElementTextControl, {fmt_text(field_name(place).text)});
    *out = t;
    return 0;
}

// Polish grades are shown as the character after "P": none (0) or a digit.
int check_grade(int i, int place, char* out)
{
    // The value is a character code, not the digit: 49 stores '1', shown as P1, while a plain 1 is
    // refused. 48, the code of '0', is refused as well because "none" is 0.
    int v = 0;
    if (const int e = check_int(i, place, 0, '9', &v)) return e;
    if (v != 0 && v < '1') return refuse(kMsgElementRange, {fmt_text(field_name(place).text), fmt_int('1'), fmt_int('9')});
    *out = char(v);
    return 0;
}

// The largest values of the 16-bit and 8-bit fields; checking against them is what keeps the later
// narrowing casts exact.
constexpr int kI16 = 32767;
constexpr int kI8 = 127;
constexpr int kTextureClasses = 5;
constexpr int kDatumChoices = 3;

int apply_element_line(ElementDrawing& live, int row, int side);

}  // namespace

int set_element_drawing_defaults()
{
    // All values go into this copy. A refusal part way through the line returns before it is
    // stored, so the defaults change completely or not at all.
    ElementDrawingDefaults d = element_drawing_defaults;
    switch (current_command) {
    case kRowElmDf1: {
        // The order is that of the values on the line and must match
        // write_element_drawing_defaults, or saved files would load into the wrong fields.
        double* f[6] = {&d.coating_blemish_size, &d.long_scratch_size, &d.edge_chip_size,
                        &d.rms_total, &d.rms_irregularity, &d.rms_asymmetric};
        for (int i = 0; i < 6; ++i)
            if (const int e = check_real(i, i + 1, f[i])) return e;
        break;
    }
    case kRowElmDf2: {
        std::int16_t* f[6] = {&d.rim_texture_value_1, &d.rim_texture_value_2, &d.coating_blemish_count,
                              &d.long_scratch_count, &d.texture_value_1, &d.texture_value_2};
        for (int i = 0; i < 6; ++i) {
            int v = 0;
            if (const int e = check_int(i, i + 1, 0, kI16, &v)) return e;
            *f[i] = std::int16_t(v);
        }
        int rim = 0, tex = 0;
        if (const int e = check_grade(6, 7, &d.polish_grade)) return e;
        if (const int e = check_int(7, 8, 0, kTextureClasses, &rim)) return e;
        if (const int e = check_int(8, 9, 0, kTextureClasses, &tex)) return e;
        d.rim_texture_class = std::int8_t(rim);
        d.texture_class = std::int8_t(tex);
        break;
    }
    case kRowElmDf3: {
        const char *note = nullptr, *laser = nullptr;
        if (const int e = check_text(0, 1, &note)) return e;
        if (const int e = check_text(1, 2, &laser)) return e;
        copy_cut(d.surface_note, note);
        copy_cut(d.laser_damage_text, laser);
        break;
    }
    default: return 0;
    }
    // Marks that defaults were given, without which the writer writes none of these lines.
    d.defaults_given = 1;
    element_drawing_defaults = d;
    return 0;
}

int set_element_drawing()
{
    const int row = current_command;
    // The range test relies on the element rows being numbered without foreign rows between them,
    // with the four side rows last.
    if (row < kRowElmTtl || row > kRowElmSf4) return 0;
    const int s = lens.current_surface;
    if (!surface_table || s < 0 || s > lens.image_surface) return 0;
    int side = 0;
    if (row >= kRowElmSf1) {
        // Clamping before rounding keeps huge values within what an integer holds. The limits -1
        // and 3 are themselves no valid side, so they fall to the next test, and so does a NaN,
        // which fmin turns into 3.
        side = int(std::lround(std::fmax(-1, std::fmin(3, argument_real(0)))));
        if (side != 1 && side != 2) return 0;
    }
    // A drawing is created on its first line; every value is checked on copies before the
    // record changes, so a refused line leaves the record as it was (and no new record behind).
    SurfaceRecord& w = surface_table[s];
    const bool created = !w.element_drawing;
    if (created)
        if (const int e = alloc_element_drawing(w)) return refuse(e, {fmt_int(s)});
    const int result = apply_element_line(*w.element_drawing, row, side);
    // Only a record made by this very line is removed; an older one stays with its values.
    if (result != 0 && created) free_element_drawing(w);
    return result;
}

namespace {

int apply_element_line(ElementDrawing& live, int row, int side)
{
    ElementDrawing d = live;
    // Side 1 is the left spec and 2 the right. The title and medium rows come with side 0 and do
    // not use this copy.
    ElementSurfaceSpec spec = *(side == 2 ? live.right_spec : live.left_spec);
    switch (row) {
    case kRowElmTtl: {
        const char *title = nullptr, *part = nullptr, *date = nullptr;
        int datum = 0;
        if (const int e = check_text(0, 1, &title)) return e;
        if (const int e = check_text(1, 2, &part)) return e;
        if (const int e = check_text(2, 3, &date)) return e;
        if (const int e = check_int(3, 4, 0, kDatumChoices, &datum)) return e;
        copy_cut(d.title, title);
        copy_cut(d.part_number, part);
        copy_cut(d.drawing_date, date);
        d.datum_axis = std::int8_t(datum);
        break;
    }
    case kRowElmMed: {
        if (const int e = check_real(0, 1, &d.diameter)) return e;
        if (const int e = check_real(1, 2, &d.diameter_plus)) return e;
        if (const int e = check_real(2, 3, &d.bubble_size)) return e;
        std::int16_t* f[4] = {&d.bubble_count, &d.stress_birefringence, &d.rim_texture_value_1, &d.rim_texture_value_2};
        for (int i = 0; i < 4; ++i) {
            int v = 0;
            if (const int e = check_int(3 + i, 4 + i, 0, kI16, &v)) return e;
            *f[i] = std::int16_t(v);
        }
        int inh = 0, str = 0, rim = 0;
        if (const int e = check_int(7, 8, 0, kI8, &inh)) return e;
        if (const int e = check_int(8, 9, 0, kI8, &str)) return e;
        if (const int e = check_int(9, 10, 0, kTextureClasses, &rim)) return e;
        d.inhomogeneity_class = std::int8_t(inh);
        d.striae_class = std::int8_t(str);
        d.rim_texture_class = std::int8_t(rim);
        // A negative eleventh value (also a line without it) means equal tolerances.
        const double minus = argument_real_or(10, -1);
        if (!std::isfinite(minus) || std::fabs(minus) > 1e300)
            return refuse(kMsgElementRange, {fmt_text(field_name(11).text), fmt_int(0), fmt_int(1000000)});
        // A plus tolerance of 0.2 with no eleventh value gives 0.2 both ways; an eleventh value of
        // 0 is a real zero tolerance.
        d.diameter_minus = minus < 0 ? d.diameter_plus : minus;
        break;
    }
    case kRowElmSf1: {
        double a = 0, b = 0;
        int count = 0, form = 1;
        if (const int e = check_real(1, 2, &a)) return e;
        if (const int e = check_real(2, 3, &b)) return e;
        if (const int e = check_real(3, 4, &spec.imperfection_size)) return e;
        if (const int e = check_int(4, 5, 0, kI16, &count)) return e;
        // Without a sixth value the form is 1, a plain minimum and maximum.
        form = int(std::lround(std::fmax(-1, std::fmin(2, argument_real_or(5, 1)))));
        spec.imperfection_count = std::int16_t(count);
        // Nominal 0.5 with half range 0.2 gives 0.3 to 0.7. The lower end stops at 0, so 0.1 with
        // 0.3 gives 0 to 0.4.
        if (form == 0 && b > 0) {
            // A nominal width and a half range.
            spec.chamfer_min = std::fmax(0, a - b);
            spec.chamfer_max = a + b;
        } else {
            spec.chamfer_min = a;
            spec.chamfer_max = b;
        }
        break;
    }
    case kRowElmSf2: {
        double* f[5] = {&spec.edge_chip_size, &spec.symmetric_irregularity, &spec.rms_total, &spec.rms_irregularity,
                        &spec.rms_asymmetric};
        for (int i = 0; i < 5; ++i)
            if (const int e = check_real(1 + i, 2 + i, f[i])) return e;
        break;
    }
    case kRowElmSf3: {
        // The long scratch precedes the coating blemish here, the reverse of the order on the
        // first defaults line.
        if (const int e = check_real(1, 2, &spec.long_scratch_size)) return e;
        if (const int e = check_real(2, 3, &spec.coating_blemish_size)) return e;
        int ls = 0, cb = 0, tc = 0, t1 = 0, t2 = 0;
        if (const int e = check_int(3, 4, 0, kI16, &ls)) return e;
        if (const int e = check_int(4, 5, 0, kI16, &cb)) return e;
        if (const int e = check_grade(5, 6, &spec.polish_grade)) return e;
        if (const int e = check_int(6, 7, 0, kTextureClasses, &tc)) return e;
        if (const int e = check_int(7, 8, 0, kI16, &t1)) return e;
        if (const int e = check_int(8, 9, 0, kI16, &t2)) return e;
        spec.long_scratch_count = std::int16_t(ls);
        spec.coating_blemish_count = std::int16_t(cb);
        spec.texture_class = std::int8_t(tc);
        spec.texture_value_1 = std::int16_t(t1);
        spec.texture_value_2 = std::int16_t(t2);
        break;
    }
    case kRowElmSf4: {
        const char *note = nullptr, *laser = nullptr;
        if (const int e = check_text(1, 2, &note)) return e;
        if (const int e = check_text(2, 3, &laser)) return e;
        copy_cut(spec.surface_note, note);
        copy_cut(spec.laser_damage_text, laser);
        break;
    }
    default: return 0;
    }
    // Reached only when each value has passed. A side row replaces one spec and leaves the rest of
    // the record alone.
    if (row >= kRowElmSf1) {
        *(side == 2 ? live.right_spec : live.left_spec) = spec;
    } else {
        // Assigning the whole struct also assigns the owning pointers, so they must be the live
        // ones or the specs would be lost.
        d.left_spec = live.left_spec;
        d.right_spec = live.right_spec;
        live = d;
    }
    return 0;
}

}  // namespace

int reset_element_drawings()
{
    // Any answer but 0 keeps the drawings.
    if (show_message_box(kMsgResetElementDrawings) != 0) return 0;
    free_element_drawings(1);
    return 0;
}

namespace {
// The texts of the element list: one slot per surface, kept between calls.
constexpr int kSlot = 12;
// current_list holds pointers into this buffer, so it must outlive the menu;
// open_element_drawing_command releases it after the choice.
std::vector<char> element_list_text;
}  // namespace

int element_list_menu()
{
    current_list_count = 0;
    current_list_number = -1;
    const int last = lens.image_surface - 1;
    if (!surface_table || last < 1) return kMsgNoElementSurface;
    // Sized for the worst case, each surface starting an element, before any entry is stored.
    // Growing it inside the loop could move the buffer and break the pointers already in the list.
    if (int(element_list_text.size()) < kSlot * last) {
        try {
            element_list_text.resize(std::size_t(kSlot * last));
        } catch (const std::bad_alloc&) {
            element_list_text.clear();
            element_list_text.shrink_to_fit();
            return kOutOfMemory;
        }
    }
    for (int s = 1; s <= last && current_list_count < kMaxListEntries; ++s) {
        if (!is_element_first_surface(s)) continue;
        // Slots are filled by entry number, not by surface number, so the first entry begins at
        // the start of the buffer. The open command uses that to recognise this list.
        char* slot = element_list_text.data() + kSlot * current_list_count;
        std::snprintf(slot, kSlot, "%d", s);
        current_list[current_list_count] = {slot, slot};
        ++current_list_count;
    }
    if (current_list_count == 0) return kMsgNoElementSurface;
    if (ArgumentDescriptor* a = argument_record(kArgElementSurface)) a->default_value = kRefListEntry;
    return 0;
}

int open_element_drawing_command()
{
    // Read before the list and its texts are released below.
    const int s = argument_int(0);
    // The list's texts are no longer needed once a surface was chosen.
    if (current_list_number == -1 && current_list_count > 0 && !element_list_text.empty() &&
        current_list[0].name == element_list_text.data())
        current_list_count = 0;
    element_list_text.clear();
    element_list_text.shrink_to_fit();
    // The number comes from the list but may also be typed: only a surface that starts an
    // element is used.
    if (!surface_table || s < 1 || s > lens.image_surface - 1 || !is_element_first_surface(s))
        return kMsgNoElementSurface;
    return open_element_drawing(s);
}

// ---- Lens-file lines -------------------------------------------------------------------------

std::string element_quoted_text(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; p && *p; ++p) {
        // The backslash is escaped as well as the quote; otherwise a text ending in one would
        // cancel the closing quote. The text 5"x is written as "5\"x".
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    out += '"';
    return out;
}

namespace {

std::string real_text(double x) { return format_real(x, 2, 0); }

void put_line(const std::string& text) { write_lens_line(text, kLensLineLimit); }

// Each number brings its own leading blank, so the result can follow a keyword or another group
// directly.
std::string ints(std::initializer_list<int> v)
{
    std::string out;
    for (int i : v) out += " " + std::to_string(i);
    return out;
}

std::string reals(std::initializer_list<double> v)
{
    std::string out;
    for (double x : v) out += " " + real_text(x);
    return out;
}

}  // namespace

void write_element_drawing_defaults()
{
    const ElementDrawingDefaults& d = element_drawing_defaults;
    if (!d.defaults_given) return;
    put_line("ELMDF1" + reals({d.coating_blemish_size, d.long_scratch_size, d.edge_chip_size, d.rms_total,
                               d.rms_irregularity, d.rms_asymmetric}));
    // The polish grade is written as its character code, 51 for '3', which is the form check_grade
    // accepts.
    put_line("ELMDF2" + ints({d.rim_texture_value_1, d.rim_texture_value_2, d.coating_blemish_count,
                              d.long_scratch_count, d.texture_value_1, d.texture_value_2,
                              static_cast<signed char>(d.polish_grade), d.rim_texture_class, d.texture_class}));
    if (d.surface_note[0] || d.laser_damage_text[0])
        put_line("ELMDF3 " + element_quoted_text(d.surface_note) + " " + element_quoted_text(d.laser_damage_text));
}

void write_element_drawing_lines(int surface)
{
    const ElementDrawing* d = surface_table[surface].element_drawing;
    if (!d) return;
    if (d->title[0] || d->part_number[0] || d->drawing_date[0] || d->datum_axis != 0)
        put_line("ELMTTL " + element_quoted_text(d->title) + " " + element_quoted_text(d->part_number) + " " +
                 element_quoted_text(d->drawing_date) + ints({d->datum_axis}));
    // Written for every record, since the diameter and its class tolerances cannot be recovered
    // from the defaults.
    std::string med = "ELMMED" + reals({d->diameter, d->diameter_plus, d->bubble_size}) +
                      ints({d->bubble_count, d->stress_birefringence, d->rim_texture_value_1, d->rim_texture_value_2,
                            d->inhomogeneity_class, d->striae_class, d->rim_texture_class});
    // Left out when both tolerances are equal, which is how the reading side takes a line without
    // an eleventh value.
    if (d->diameter_minus != d->diameter_plus) med += " " + real_text(d->diameter_minus);
    put_line(med);
    const ElementDrawingDefaults& e = element_drawing_defaults;
    for (int side = 1; side <= 2; ++side) {
        const ElementSurfaceSpec* p = side == 1 ? d->left_spec : d->right_spec;
        if (!p) continue;
        // The final 1 is the chamfer form: the limits are stored as minimum and maximum and must
        // not be converted again when read. This line has no test against the defaults because its
        // values come from the diameter class.
        put_line("ELMSF1" + ints({side}) + reals({p->chamfer_min, p->chamfer_max, p->imperfection_size}) +
                 ints({p->imperfection_count, 1}));
        // A new record starts with the defaults, so values equal to them need no line. A field
        // added to this line must also join the test, or a change to it alone would not be saved.
        if (p->edge_chip_size != e.edge_chip_size || p->rms_total != e.rms_total ||
            p->rms_irregularity != e.rms_irregularity || p->rms_asymmetric != e.rms_asymmetric ||
            p->symmetric_irregularity != 0)
            put_line("ELMSF2" + ints({side}) + reals({p->edge_chip_size, p->symmetric_irregularity, p->rms_total,
                                                      p->rms_irregularity, p->rms_asymmetric}));
        if (p->long_scratch_size != e.long_scratch_size || p->coating_blemish_size != e.coating_blemish_size ||
            p->long_scratch_count != e.long_scratch_count || p->coating_blemish_count != e.coating_blemish_count ||
            p->polish_grade != e.polish_grade || p->texture_class != e.texture_class ||
            p->texture_value_1 != e.texture_value_1 || p->texture_value_2 != e.texture_value_2)
            put_line("ELMSF3" + ints({side}) + reals({p->long_scratch_size, p->coating_blemish_size}) +
                     ints({p->long_scratch_count, p->coating_blemish_count, static_cast<signed char>(p->polish_grade),
                           p->texture_class, p->texture_value_1, p->texture_value_2}));
        if (std::strcmp(p->surface_note, e.surface_note) != 0 || std::strcmp(p->laser_damage_text, e.laser_damage_text) != 0)
            put_line("ELMSF4" + ints({side}) + " " + element_quoted_text(p->surface_note) + " " +
                     element_quoted_text(p->laser_damage_text));
    }
}

}  // namespace vr
