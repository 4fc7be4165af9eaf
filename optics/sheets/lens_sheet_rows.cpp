// The text of the lens data sheet: the header with its buttons and lens-wide cells, one row per
// surface with tagged cells and the one-letter markers that tell how each quantity is defined,
// the one-line summary of a surface's special data, and the Special menu's list.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/spreadsheet.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_setup.h"
#include "optics/sheets/lens_sheet.h"

namespace vr {

namespace {

// Magnitudes at or below this count as zero: a curvature this small is shown as flat, and a focal
// length denominator below it is not divided by.
constexpr double kTiny = 1e-40;

// Plain text of the sheet (no markup: titles and names are the user's).
void put(const char* text) { output_write(text, 0); }

void putf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void putf(const char* format, ...)
{
    // Text past 255 characters is cut; vsnprintf still ends the string.
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    put(buffer);
}

// The tag has to go out before the text it belongs to, so the cells of this sheet write their code
// and row first and their text after it.
void tagged(int code, int row, const char* text)
{
    output_field_tag(code, row);
    put(text);
}

// Turns a null text into an empty one, so callers can pass the result straight to put.
const char* msg(int n)
{
    const char* t = message_text(n);
    return t ? t : "";
}

// Width serves as both minimum and maximum, so the text is filled with blanks or cut to exactly
// that many characters and the columns stay aligned. "BK7" at width 10 gets seven trailing blanks.
// The buffer limits width to 63.
void padded(const char* text, int width)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%-*.*s", width, width, text ? text : "");
    put(buffer);
}

// The absolute value is tested, so a large negative object distance counts as infinite too. The
// header uses this to choose which pair of object cells it writes.
bool finite_object() { return std::fabs(surface_table[0].thickness) <= 9.9e7; }

// Surfaces the trace reaches from the object when skip links are followed.
std::vector<bool> reached_surfaces()
{
    // One flag per surface from 0 up to and including the image, hence the extra element.
    std::vector<bool> reached(static_cast<std::size_t>(lens.image_surface) + 1, false);
    int s = 0;
    while (s >= 0 && s <= lens.image_surface && !reached[static_cast<std::size_t>(s)]) {
        reached[static_cast<std::size_t>(s)] = true;
        const int skip = surface_table[s].skip_to_surface;
        // Only a forward link is followed, so s grows on each pass and the loop must end. With a
        // link from 2 to 5, surfaces 0, 1, 2 and 5 are marked while 3 and 4 stay unmarked and can
        // get the SKP label.
        s = skip > s ? skip : s + 1;
    }
    return reached;
}

// Decides whether the focal length label in the header is marked. One surface with a feature
// tested here is enough. Some asphere, diffractive and grin kinds are exempt, and so is a hologram
// whose two points both have zero x and y.
bool needs_real_trace_note(const SurfaceRecord& r)
{
    if (r.grating_spacing != 0 || r.alternate_intersection || r.toric_kind || r.coordinates || r.spline ||
        r.group_kind == kGroupNonSequential || r.fresnel)
        return true;
    if (r.asphere && r.asphere->kind != 0 && r.asphere->kind != 1)
        return true;
    if (r.diffractive && r.diffractive->kind != 0 && r.diffractive->kind != 4)
        return true;
    if (r.grin) {
        // The listed kinds do not raise the note. A kind that is not listed does, so a newly added
        // kind is marked until it is entered here.
        switch (r.grin->kind) {
        case 1: case 2: case 3: case 8: case 9: case 10: case 11: case 13: break;
        default: return true;
        }
    }
    if (r.hologram && (r.hologram->point1_x != 0 || r.hologram->point1_y != 0 || r.hologram->point2_x != 0 ||
                       r.hologram->point2_y != 0))
        return true;
    return false;
}

void button(int id, int message, const char* end)
{
    tagged(0x6000 + id, 0, msg(message));
    put(end);
}

// Writes the buttons, the title, the focal length, the object and wavelength cells and the column
// heads, in that order. The cells use row 0 because they belong to the whole lens and not to a
// surface.
void write_header()
{
    button(kFieldGeneralData, -1351, "|");
    button(kFieldParaxialSetup, -1298, "|");
    button(kFieldWavelengths, -1299, "|");
    button(kFieldVariables, -1347, "|");
    // The label depends on whether the callback level is even or odd; an odd level means automatic
    // drawing is on.
    button(kFieldRedraw, lens.callback_level % 2 == 0 ? -1297 : -1296, "|");
    button(kFieldGroupMembers, lens.gprt ? -1294 : -1295, "|");
    button(kFieldNotes, -1293, "@\n");

    put(msg(-1301));
    char title[40];
    // The title is filled up to 32 characters but not cut there; the buffer ends it after a
    // leading blank and 38 characters.
    std::snprintf(title, sizeof title, " %-32s", lens.title);
    output_field_tag(0x0800 + kFieldTitle, 0);
    put(title);
    put("|@");
    putf("%24s |\n", "");

    bool note = false;
    // Stops at the first surface that needs the note.
    for (int s = 0; s <= lens.image_surface && !note; ++s) note = needs_real_trace_note(surface_table[s]);
    if (note)
        output_field_tag(kFieldMarked, 0);
    put(msg(-1062));
    if (note)
        output_field_tag(kFieldMarked, 0);
    const double epr = setup_entrance_pupil_radius();
    // The focal length comes from combining two paraxial rays. With pupil radius 5, chief slope 0,
    // object height 10 and axial slope -0.05, d is -0.5 and f is -(10 * 5) / -0.5 = 100.
    const double d = epr * setup_chief_slope + lens.object_height * setup_axial_slope;
    // When d vanishes, the product is scaled by a huge factor instead of being divided by zero.
    const double f = std::fabs(d) < kTiny ? lens.object_height * epr * -1e40 : -(lens.object_height * epr) / d;
    output_real(f);
    put("\n");

    if (finite_object()) {
        put(msg(-1305));
        write_value_cell(kFieldObjectNa, 0, lens.na_object);
        put("|");
        put(msg(-1306));
        write_value_cell(kFieldObjectHeight, 0, lens.object_height);
    } else {
        put(msg(-1303));
        write_value_cell(kFieldEntranceBeam, 0, lens.entrance_beam_radius);
        put("|");
        put(msg(-1304));
        // The field angle in degrees, from the object height and the distance between object and
        // entrance pupil. atan2 covers the full circle, so a negative distance can give an angle
        // beyond 90 degrees.
        double angle = std::atan2(-lens.object_height, lens.entrance_pupil_distance + surface_table[0].thickness) *
                       57.29577951308232;
        // Brings the angle back into -90 to 90 without changing its tangent: 135 becomes -45.
        if (angle > 90)
            angle -= 180;
        else if (angle < -90)
            angle += 180;
        write_value_cell(kFieldFieldAngle, 0, angle);
    }
    put("|");
    put(msg(-1307));
    // A lens without wavelengths shows 0 here, as the table must not be read then.
    write_value_cell(0x4000 + kFieldWavelength, 0, lens.wavelength_count > 0 ? lens.wavelength_table[0].wavelength : 0);
    put("\n");

    put(msg(-527));
    // The column head must follow the same flag as write_row, or the numbers would stand under the
    // wrong name.
    put(msg(lens_sheet.shows_radii ? -528 : -529));
    put(msg(-530));
    put("@@\n");
}

// Up to 4 marker letters centred in 4 characters.
void centred_markers(const std::string& letters)
{
    // Letters after the fourth are dropped, so callers add the letters that matter most first.
    const int n = std::min<int>(4, static_cast<int>(letters.size()));
    // An odd count leans to the right: "A" becomes two blanks, A, blank; "AK" has one blank on
    // each side; "AKX" has a single blank in front.
    int start = (4 - n) / 2 + (n % 2);
    if (start + n > 4)
        start = 4 - n;
    char field[5] = "    ";
    for (int i = 0; i < n; ++i) field[start + i] = letters[static_cast<std::size_t>(i)];
    put(field);
}

bool has_special_apertures(const SurfaceRecord& r) { return r.special_apertures && r.special_aperture_count > 0; }

// Position 1 is the first surface of a group, 2 an inner one and 3 the last. While lens.gprt is
// zero a group is folded: its inner surfaces get no row, and its first and last rows show data of
// the group instead of a curvature. Otherwise members are written like other surfaces, with a few
// exceptions for nonsequential groups.
void write_row(int s, const std::vector<bool>& reached)
{
    const SurfaceRecord& r = surface_table[s];
    const int k = r.group_kind, p = r.group_position;
    const bool g = lens.gprt != 0;
    if (!g && k != kGroupNone && p == 2)
        return;
    const bool group_row = !g && k != kGroupNone && (p == 1 || p == 3);
    // The surface row tag, the group button and the Special cell are written only in the first
    // configuration.
    const bool first_config = lens.current_configuration <= 1;
    const bool image = s == lens.image_surface;

    // Row cell and label.
    char label[16];
    if (pref_flag(kPrefSurfaceLabels)) {
        // The first match wins, so a stop that is also the reference surface reads AST, and a
        // skipped surface that is the stop does not read SKP. A surface with no match falls back
        // to its number.
        const char* word = s == 0                          ? "OBJ"
                           : s == lens.aperture_stop_surface ? "AST"
                           : s == lens.reference_surface     ? "RFS"
                           : image                           ? "IMS"
                           : !reached[static_cast<std::size_t>(s)] ? "SKP"
                                                             : nullptr;
        if (word)
            std::snprintf(label, sizeof label, " %s ", word);
        else
            std::snprintf(label, sizeof label, " %3d ", s);
    } else {
        std::snprintf(label, sizeof label, " %3d ", s);
    }
    int row_code = 0;
    // The object never gets the surface row tag. In the first configuration a group takes it on
    // its first surface only; nonsequential members that miss this branch get the member tag when
    // groups are unfolded.
    if (first_config && s >= 1 && (k == kGroupNone || p == 1))
        row_code = kFieldSurfaceRow;
    else if (g && k == kGroupNonSequential)
        row_code = kFieldMemberRow;
    if (row_code)
        output_field_tag(row_code, s);
    put(label);
    put("|");

    // Radius or curvature.
    const bool fixed_curvature = r.curvature_solve_kind == kCurvatureFixed;
    // A flat surface is shown with radius 0, which stands for infinity: curvature 0.02 gives 50,
    // curvature 0 gives 0.
    const double radius = std::fabs(r.curvature) > kTiny ? 1.0 / r.curvature : 0.0;
    const double shown = lens_sheet.shows_radii ? radius : r.curvature;
    if (group_row) {
        if (p == 3) {
            padded(r.note ? r.note : "", 11);
        } else {
            char name[16];
            std::snprintf(name, sizeof name, "%s", r.group_name);
            // A name that is empty or all blanks is replaced by the name of the group's kind.
            bool blank = true;
            for (const char* c = name; *c; ++c) blank = blank && *c == ' ';
            padded(blank ? group_kind_name(k, 1) : name, 11);
        }
    } else if (fixed_curvature) {
        // A fixed curvature goes out without a field tag, unlike the value cell below.
        output_real(shown);
    } else {
        write_value_cell(0x1000 + (lens_sheet.shows_radii ? kFieldRadius : kFieldCurvature), s, shown);
    }
    put(" ");

    // Curvature marker.
    char mark = ' ';
    if (!group_row) {
        // Being variable takes precedence over the solve kind, so V hides any other letter. The
        // thickness and glass markers follow the same order.
        if (r.curvature_is_variable) mark = 'V';
        else if (r.curvature_solve_kind == 1 || r.curvature_solve_kind == 2) mark = 'P';
        else if (r.curvature_solve_kind == 3 || r.curvature_solve_kind == 4 || (r.curvature_solve_kind >= 8 && r.curvature_solve_kind <= 11)) mark = 'S';
        else if (r.curvature_solve_kind == kCurvatureFixed) mark = 'F';
        else if (r.curvature_solve_kind == kCurvatureRTF) mark = 'T';
    }
    char marker[8];
    std::snprintf(marker, sizeof marker, " %c ", mark);
    if (group_row && p == 1 && first_config) {
        output_field_tag(0x6000 + kFieldGroup, s);
    } else if (!fixed_curvature && !(k != kGroupNone && !g)) {
        // Object, image and the surfaces between have separate field codes, so the marker's code
        // alone tells which case was picked.
        output_field_tag(0x6000 + (s == 0 ? kFieldObjectCurvatureChoice : image ? kFieldImageCurvatureChoice : kFieldCurvatureChoice), s);
    }
    put(marker);
    put("|");

    // Thickness.
    bool value_cell = false;
    // Follows a forward skip link, as reached_surfaces does, to find the surface this thickness
    // leads to.
    const int next = r.skip_to_surface > s ? r.skip_to_surface : s + 1;
    if (group_row && (k == kGroupElement || k == kGroupElementGroup)) {
        double sum = 0;
        // Adds thicknesses up to, but not including, the surface group_end returns: with s = 2 and
        // an end of 4, those of surfaces 2 and 3.
        if (p == 1)
            for (int t = s; t < group_end(s); ++t) sum += surface_table[t].thickness;
        output_real(sum);
    } else if (k == kGroupNonSequential && (p == 1 || p == 2)) {
        put("           ");
    } else if (!image && next <= lens.image_surface && surface_table[next].global_link) {
        // The next surface is placed by its global link, so no thickness is shown here.
        put("           ");
    } else if (r.thickness_solve_kind == kThicknessFixed) {
        output_real(r.thickness);
    } else {
        write_value_cell(kFieldThickness, s, r.thickness);
        // Remembered so that the marker gets its popup code only where an editable value was
        // written.
        value_cell = true;
    }
    put(" ");
    mark = ' ';
    if (r.thickness_is_variable) mark = 'V';
    else if (r.thickness_solve_kind >= 1 && r.thickness_solve_kind <= 4) mark = 'P';
    else if (r.thickness_solve_kind == 5 || r.thickness_solve_kind == 6 || r.thickness_solve_kind == 9) mark = 'S';
    else if (r.thickness_solve_kind == kThicknessFixed) mark = 'F';
    std::snprintf(marker, sizeof marker, " %c ", mark);
    if (value_cell)
        output_field_tag(0x6000 + (s == 0 ? kFieldObjectThicknessChoice : image ? kFieldImageThicknessChoice : kFieldThicknessChoice), s);
    put(marker);
    put("|");

    // Aperture.
    if (s == 0 || r.aperture_kind == kApertureFixed)
        output_real(r.aperture_radius);
    else
        write_value_cell(kFieldAperture, s, r.aperture_radius);
    put(" ");
    // One letter at most comes from each of four tests, so the marker field can hold them all.
    std::string letters;
    if (s == lens.aperture_stop_surface) letters += 'A';
    else if (s == lens.reference_surface) letters += 'R';
    if (r.aperture_kind == kAperturePickup) letters += 'P';
    else if (r.aperture_kind == kApertureComputed) letters += 'S';
    else if (r.aperture_kind == kApertureFixed) letters += 'F';
    if (r.aperture_checked) letters += 'K';
    if (has_special_apertures(r)) letters += 'X';
    if (s >= 1 && !(k == kGroupNonSequential && p == 2 && !first_config))
        output_field_tag(0x6000 + kFieldApertureChoice, s);
    centred_markers(letters);
    put("|");

    // Glass.
    if (image) {
        put("              ");
    } else {
        const bool fixed = r.medium_kind == kMediumCatalogFixed || r.medium_kind == kMediumAirFixed;
        // A variable or fixed glass has no editable name. The marker further down is withheld only
        // for a fixed glass, so a variable one keeps its popup.
        if (!r.glass_is_variable && !fixed)
            output_field_tag(0x1800 + kFieldGlass, s);
        if (group_row && fixed)
            put("     FIXED");
        else
            padded(r.glass_name, 10);
        put(" ");
        mark = ' ';
        if (r.glass_is_variable) mark = 'V';
        else if (r.medium_kind == kMediumCatalogGlass) mark = 'C';
        else if (r.medium_kind == kMediumGlassPickup) mark = 'P';
        else if (r.medium_kind == kMediumModelGlass || r.medium_kind == kMediumModelResolved) mark = 'M';
        else if (fixed) mark = 'F';
        std::snprintf(marker, sizeof marker, "%c", mark);
        if (!fixed)
            output_field_tag(0x6000 + (s == 0 ? kFieldObjectGlassChoice : kFieldGlassChoice), s);
        put(marker);
        put("|   ");
    }

    // Special.
    if (first_config) {
        // Up to eight letters can collect here but only four are shown. A surface with a note, a
        // Fresnel flag, coordinates, a conic and a grin medium collects NFCAG and shows NFCA.
        std::string sl;
        if (r.note && r.note[0]) sl += 'N';
        if (r.fresnel || r.alternate_intersection || r.skip_to_surface || r.total_internal_reflection ||
            r.drawing_mode || r.rod || r.element_drawing || r.drawing_pen)
            sl += 'F';
        if (r.coordinates || r.return_link) sl += 'C';
        if (r.perfect_lens) sl += 'L';
        if (r.conic != 0 || r.toric_kind || r.asphere) sl += 'A';
        if (r.spline) sl += 'S';
        if (r.grating_spacing != 0 || r.hologram || r.diffractive) sl += 'D';
        if (r.grin) sl += 'G';
        output_field_tag(0x6000 + kFieldSpecial, s);
        centred_markers(sl);
    }

    // Line end: a rule under the row where air follows.
    const bool inside_group = (k != kGroupNone && p == 1) || (k == kGroupNonSequential);
    if (inside_group && p != 3) {
        put("\n");
    } else {
        // Without an index table the medium counts as air. An index of 1.5168 ends the row
        // plainly; 1.0 adds the rule unless the surface is TIR only. The image row takes the rule
        // in either case.
        const double index_after = r.index_table ? r.index_table[0] : 1.0;
        if ((index_after == 1.0 && !r.total_internal_reflection) || image)
            put("@\n");
        else
            put("\n");
    }
}

}  // namespace

void write_lens_sheet()
{
    set_sheet_title_and_help(-1043, -728);
    write_header();
    // Worked out once for the whole sheet, since the walk starts at the object each time.
    const std::vector<bool> reached = reached_surfaces();
    for (int s = 0; s <= lens.image_surface; ++s) write_row(s, reached);
}

void write_value_cell(int code, int row, double value)
{
    output_field_tag(code, row);
    output_real(value);
}

// Returns 0 with an empty text both for a surface outside the lens and for one without special
// data.
int special_data_summary(int surface, std::string& text)
{
    text.clear();
    if (!surface_in_lens(surface))
        return 0;
    const SurfaceRecord& r = surface_table[surface];
    // Coordinates on an inner surface of a nonsequential group are listed as global, not as plain
    // coordinates.
    const bool inner_nss = r.group_kind == kGroupNonSequential && r.group_position == 2;
    auto add = [&](bool present, const char* name) {
        if (!present)
            return;
        std::string next = text.empty() ? std::string(name) : text + "; " + name;
        // A name that would bring the text to 256 characters is left out whole, never cut; a
        // shorter one later may still fit.
        if (next.size() < 256)
            text = next;
    };
    add(r.conic != 0, "Conic");
    add(r.toric_kind != 0 || (r.asphere && r.asphere->kind == kAsphereBIC), "Toric");
    add(r.asphere && r.asphere->kind == 0, "Standard asphere");
    add(r.asphere && r.asphere->kind != 0, "Polynomial asphere");
    add(r.spline != nullptr, "Spline profile");
    const bool coordinates = r.coordinates && !r.global_link && !inner_nss;
    add(coordinates, "Coordinates");
    add(coordinates && r.bend, "Tilt and bend");
    add(r.global_link || (r.coordinates && inner_nss), "Global coordinates");
    // A grating is named only if its order is nonzero too, whereas the D marker in the row needs
    // just the spacing.
    add(r.diffraction_order != 0 && r.grating_spacing != 0, "Grating");
    add(r.fresnel != 0, "Fresnel");
    add(r.alternate_intersection != 0, "ASI");
    add(r.total_internal_reflection != 0, "TIR only");
    add(r.rod != 0, "Extrude to form rod");
    add(r.drawing_mode != 0, "Drawing control");
    add(r.drawing_pen != 0, "Lens drawing pen");
    add(r.skip_to_surface != 0, "Skip surface");
    add(r.return_link != nullptr, "Coordinate return");
    add(r.hologram != nullptr, "Hologram");
    add(r.diffractive && (r.diffractive->kind == 4 || r.diffractive->kind == 5), "Zernike phase surface");
    add(r.diffractive && r.diffractive->kind != 4 && r.diffractive->kind != 5, "Diffractive surface");
    add(r.grin != nullptr, "Grin medium");
    add(r.perfect_lens != nullptr, "Perfect lens");
    add(r.element_drawing != nullptr, "Element drawing");
    return text.empty() ? 0 : 1;
}

void print_surface_group_line()
{
    const int s = lens.current_surface;
    char line[160];
    // A surface outside the lens gets the same message as one that is in no group.
    if (surface_in_lens(s) && surface_table[s].group_kind != kGroupNone)
        format_message_into(line, sizeof line, -787, {fmt_int(s), fmt_text(group_kind_name(surface_table[s].group_kind, 0))});
    else
        format_message_into(line, sizeof line, -536, {fmt_int(s)});
    output_text(line);
}

// ---- The Special menu ----

namespace {

constexpr int kSpecialEntries = 56;
// The list entries keep pointers into these strings, so they must outlive the call. They hold
// until the next build overwrites them.
std::string special_texts[kSpecialEntries];
std::string special_values[kSpecialEntries];

}  // namespace

// Loads the stored list, decides which entries suit the current surface, then packs those to the
// front. The indices below are positions in that stored list, so reordering it means changing them
// here. The result is 0 on every path; for a surface outside the lens the loaded list is left
// unfiltered.
int build_special_menu()
{
    if (load_argument_list(1227) != 0 || current_list_count <= 0)
        return 0;
    const int s = lens.current_surface;
    if (!surface_in_lens(s))
        return 0;
    const SurfaceRecord& r = surface_table[s];
    const bool ends = s == 0 || s == lens.image_surface;
    // -1 means the surface has no such data, so a test for a negative kind asks whether the place
    // is still free.
    const int ak = r.asphere ? r.asphere->kind : -1;
    const int dk = r.diffractive ? r.diffractive->kind : -1;
    const int gk = r.grin ? r.grin->kind : -1;
    const bool element_start = (r.group_kind == kGroupElement || r.group_kind == kGroupElementGroup) && r.group_position == 1;
    const bool pl = r.perfect_lens != nullptr;
    const bool sp = r.spline != nullptr;
    const bool mirror = r.medium_kind == kMediumMirror;
    const int n = std::min(current_list_count, kSpecialEntries);

    // Entries start hidden, so one that is neither passed to show nor used as a header drops out
    // of the menu.
    bool shown[kSpecialEntries] = {};
    bool star[kSpecialEntries] = {};
    auto show = [&](int i, bool when, bool present) {
        // Lets a stored list shorter than expected pass without writing beyond its entries.
        if (i < n) {
            shown[i] = when;
            star[i] = present;
        }
    };
    show(0, true, r.note && r.note[0]);
    show(2, true, r.alternate_intersection || r.skip_to_surface || r.fresnel || r.total_internal_reflection ||
                      r.drawing_mode || r.rod || r.drawing_pen);
    show(5, element_start, r.element_drawing != nullptr);
    show(6, true, r.coordinates || r.return_link);
    show(7, !ends && r.grating_spacing == 0 && !r.hologram && !r.diffractive && !r.grin, pl);
    show(9, !pl && !sp && ak != 2 && ak != 7 && ak != 8 && ak != 12, r.conic != 0 || r.toric_kind || ak == 6);
    const bool asphere_free = !pl && !sp;
    // An asphere entry is offered if the surface has none yet, or if it is the kind already there.
    // The star test can be loose because a shown entry with ak >= 0 must have kind 0.
    show(10, asphere_free && (ak < 0 || ak == 0), ak >= 0);
    // Pairs of list position and asphere kind. With kind 3 present, position 15 is the only one of
    // these shown, and it is starred.
    const int kinds[][2] = {{11, 1}, {13, 11}, {15, 3}, {19, 7}, {21, 9}};
    for (const auto& kd : kinds) show(kd[0], asphere_free && (ak < 0 || ak == kd[1]), ak == kd[1]);
    show(23, !pl && ak < 0, sp);
    show(25, !ends && !pl && !r.hologram && !r.diffractive, r.grating_spacing != 0);
    show(26, !ends && r.grating_spacing == 0 && !r.diffractive && !pl, r.hologram != nullptr);
    const bool doe_free = !ends && r.grating_spacing == 0 && !r.hologram && !pl;
    show(27, doe_free && (dk < 0 || dk == 0), dk >= 0);
    show(29, doe_free && (dk < 0 || dk == 2), dk == 2);
    show(31, doe_free && (dk < 0 || dk == 4), dk == 4);
    const bool grin_free = !ends && !pl && !r.rod && !mirror;
    show(35, grin_free && (gk < 0 || gk == 1), gk >= 0);
    show(36, grin_free && (gk < 0 || gk == 2), gk == 2);
    show(37, grin_free && (gk < 0 || gk == 10), gk == 10);
    show(39, grin_free && (gk < 0 || gk == 13), gk == 13);
    // This kind is offered only when it is already present, so it cannot be newly chosen from the
    // menu.
    show(38, grin_free && gk == 11, true);

    auto count = [&](int from, int to) {
        int c = 0;
        for (int i = from; i <= to && i < n; ++i) c += shown[i] ? 1 : 0;
        return c;
    };
    // Each header's position and the number of shown entries under it. This must come after the
    // last show call, since the counts read its results.
    int headers[4][2] = {{1, element_start ? 2 : 1}, {8, count(9, 21)}, {24, count(25, 31)}, {34, count(35, 39)}};
    for (auto& h : headers) {
        if (h[0] < n) {
            // A header with nothing under it is hidden as well.
            shown[h[0]] = h[1] > 0;
        }
    }

    int out = 0;
    for (int i = 0; i < n; ++i) {
        std::string text = current_list[i].name ? current_list[i].name : "";
        if (!shown[i])
            continue;
        bool header = false;
        for (auto& h : headers) {
            if (h[0] == i) {
                header = true;
                // A header's value is a dollar sign and its entry count, such as $3, in place of a
                // command value.
                special_values[out] = "$" + std::to_string(h[1]);
            }
        }
        if (!header) {
            if (text.size() > 5)
                text[5] = star[i] ? '*' : '~';
            special_values[out] = current_list[i].value ? current_list[i].value : "";
        }
        special_texts[out] = text;
        ++out;
    }
    // The pointers are taken only once the strings have their final text, as assigning to a string
    // may move its buffer.
    for (int i = 0; i < out; ++i) {
        current_list[i].name = special_texts[i].c_str();
        current_list[i].value = special_values[i].c_str();
    }
    current_list_count = out;
    current_list_number = -1;  // the list is the builder's now; the next load reads it again
    return 0;
}

}  // namespace vr
