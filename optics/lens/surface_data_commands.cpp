/*
 * Carries out one data command on the current surface. run_row reads the first argument both as a
 * real and as an integer, picks the case by row and writes either through the setters or straight
 * into the surface record; the longer rows have functions of their own. surface_data_command
 * screens the reals before that and, in sheet mode, hands the row's result to setup_then
 * afterwards. asphere_coefficient_command is a separate entry that turns its row into a polynomial
 * order. Both entries take the surface from lens.current_surface and change nothing when it is not
 * in the lens.
 */
#include "optics/lens/surface_data_commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/surface_editing.h"

namespace vr {

namespace {

constexpr int kNextSurfaceHandler = handler_id::extend_lens_command;  // "NXT"
constexpr int kNoteLength = 80;

// Converts a radius to the curvature the record stores: 50 gives 0.02. A radius of 0, or one of
// magnitude up to 1e-40, gives curvature 0, a plane, instead of a division that yields infinity.
double reciprocal(double r) { return std::fabs(r) <= 1e-40 ? 0.0 : 1.0 / r; }

// Thickness of a non-sequential group member other than its last surface is folded into the
// group at the end of entry; from a sheet or a numbered-surface command it is refused.
bool group_thickness_refused(const SurfaceRecord& s)
{
    // Position 3 is the group's last surface, whose thickness stays settable. The others are
    // refused only while one of the two bits is set; otherwise the value is accepted here.
    return s.group_kind == kGroupNonSequential && s.group_position != 3 &&
           (flag_test(kBitQuiet) || flag_test(kBitSurfaceCommand));
}

void print_glass_name(const SurfaceRecord& s)
{
    print_message(kMsgGlassSet, {fmt_text(s.glass_name)});
}

// Both argument places are scanned first, so the order of check word and radius does not matter.
// The kind is then derived from the resulting radius and the row, and the check flag is written
// last.
int aperture_row(int row, int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // "AP CHK radius", "AP radius" or "AP CHK": the check word and the radius in either place.
    bool check = false, radius_given = false;
    double given_radius = 0;
    for (int i = 0; i < 2; ++i) {
        if (!argument_given(i)) continue;
        if (argument_is_text(i)) {
            const char* t = argument_text(i);
            char* end = nullptr;
            // The number must use up the whole text: "12.5" is a radius, while "12.5x" leaves end
            // before the terminator and is passed over, as is an empty text, where end stays at t.
            const double v = std::strtod(t, &end);
            if (strcasecmp(t, "chk") == 0) {
                check = true;
            } else if (end != t && *end == 0) {
                given_radius = v;
                radius_given = true;
            }
        } else if (i == 0 && argument_type(i) == kTypeInt && argument_int(i) == 1 && argument_given(1)) {
            // A leading integer 1 means the check choice only when a second argument follows: "1
            // 12.5" is check with radius 12.5, but a lone 1 falls to the next branch and is a
            // radius of 1.
            check = true;  // the check choice as its number
        } else {
            given_radius = argument_real(i);
            radius_given = true;
        }
    }
    if (row == kRowAperture) {
        // Only the plain row is stopped by a fixed aperture; the fixed row goes past this block
        // and may replace it.
        if (s.aperture_kind == kApertureFixed) return refuse(kMsgApertureFixed, {fmt_int(surface)});
        // A picked-up aperture stays a pickup here. Going on to set_aperture would overwrite its
        // kind and set its source surface to 0.
        if (s.aperture_kind == kAperturePickup && check) {
            s.aperture_checked = 1;
            if (!lens_sheet_mode()) echo_command_name("%s CHK\n", row);
            return 0;
        }
    }
    // Without a radius the stored one is used again, so "AP CHK" on a radius of 12.5 keeps 12.5. A
    // radius of 0 selects the computed kind for either row, before the row decides between given
    // and fixed.
    const double radius = radius_given ? given_radius : s.aperture_radius;
    const int kind = radius == 0 ? kApertureComputed : row == kRowAperture ? kApertureGiven : kApertureFixed;
    set_aperture(surface, kind, 0, radius);
    s.aperture_checked = check ? 1 : 0;
    // Echoes the stored radius rather than the argument, because set_aperture drops the sign: -5
    // is echoed as 5.
    echo_real_value(check ? "%s CHK " : row == kRowAperture ? "%s  " : "%s ", row, s.aperture_radius);
    return 0;
}

int glass_shortcut(int row, int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // A fixed medium blocks all four shortcuts, including the one that sets fixed air.
    if (s.medium_kind == kMediumCatalogFixed || s.medium_kind == kMediumAirFixed)
        return refuse(kMsgGlassFixed, {fmt_int(surface)});
    int result = 0;
    const bool mirror = row == kRowMirror || row == kRowHatchedMirror;
    // The object surface cannot become a mirror: the request leaves its medium as it is, and since
    // result stays 0 the existing glass name is printed.
    if (!(mirror && surface == 0)) {
        const char* name = row == kRowMirror ? "REFLECT" : row == kRowHatchedMirror ? "REFL_HATCH" : "AIR";
        const int kind = row == kRowAirFixed ? kMediumAirFixed : mirror ? kMediumMirror : kMediumAir;
        result = set_glass(surface, kind, name, 0);
    }
    glass_resolve_needed = 1;
    if (result == 0) print_glass_name(s);
    return result;
}

// Replaces the surface's note, which the record owns. An empty text just removes the old one.
int note_row(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    free_memory(s.note);
    // Cleared at once, because both the empty-text return and a failed allocation leave the
    // function before a new note exists; a pointer to freed memory would otherwise remain in the
    // record.
    s.note = nullptr;
    const char* text = argument_text(0);
    if (!*text) return 0;
    s.note = static_cast<char*>(alloc_array(kNoteLength + 1, 1));
    if (!s.note) return refuse(kMsgRecordAllocation, {fmt_int(surface)});
    std::strncpy(s.note, text, kNoteLength);
    // strncpy writes no terminator when the text has 80 characters or more, so the extra byte of
    // the allocation is set here and longer notes are cut to 80.
    s.note[kNoteLength] = 0;
    print_message(kMsgNoteSet);
    std::string line = std::string(s.note) + "\n";
    output_text(line.c_str());
    return 0;
}

// "radius thickness glass aperture" in one line, then on to the next surface.
int surface_entry_row(int surface)
{
    // Items are written in the order of the line, each echoed as it is done. A later failure does
    // not undo the earlier ones: when set_glass fails, curvature and thickness have already
    // changed.
    SurfaceRecord& s = surface_table[surface];
    if (s.curvature_solve_kind == kCurvatureFixed) return refuse(kMsgCurvatureFixed, {fmt_int(surface)});
    const double radius = argument_real(0);
    set_curvature(surface, kCurvatureGiven, 0, 0, reciprocal(radius));
    echo_real_value("%s ", kRowRadius, radius);
    const double thickness = argument_real(1);
    set_thickness(surface, kThicknessGiven, 0, 0, 0, 0, thickness);
    echo_real_value("%s ", kRowThickness, thickness);

    char name[kGlassNameLength + 1];
    // The comparisons below work on the padded name and look at its first characters only, so the
    // padding behind "AIR" or "RFL" does not disturb them.
    pad_glass_name(argument_text(2), name);
    glass_resolve_needed = 1;
    int result = 0;
    if (std::strncmp(name, "AIR", 3) == 0) {
        result = set_glass(surface, kMediumAir, "AIR", 0);
    } else if (std::strncmp(name, "RFL", 3) == 0 || std::strncmp(name, "REFLECT", 7) == 0) {
        // On the object surface a mirror name is passed over without an error, and the entry goes
        // on with the medium already there.
        if (surface >= 1) result = set_glass(surface, kMediumMirror, name, 0);
    } else {
        // The lookup gets a copy of its own. That copy is what set_glass stores, so a change made
        // to it by the lookup reaches the record, while the not-found message still shows the name
        // as entered.
        char lookup[kGlassNameLength + 1];
        std::memcpy(lookup, name, sizeof lookup);
        if (find_catalog_glass(lookup, nullptr) >= 0) {
            result = set_glass(surface, kMediumCatalogGlass, lookup, 0);
        } else {
            print_message(kMsgGlassNotInCatalogs, {fmt_text(name)});
            // An unknown glass does not end the entry: the surface becomes air after the message,
            // and the aperture is still read.
            result = set_glass(surface, kMediumAir, "AIR", 0);
        }
    }
    if (result) return result;
    print_glass_name(s);

    const double aperture = argument_real(3);
    // An aperture of 0 asks for a computed one; another value is stored as given.
    set_aperture(surface, aperture != 0 ? kApertureGiven : kApertureComputed, 0, aperture);
    echo_real_value("%s ", kRowAperture, aperture);
    // Reached only when the glass was set without failure, so after a refusal the current surface
    // is not advanced here. The result of the next-surface handler becomes the result of the row.
    return handler_entry(kNextSurfaceHandler)();
}

// TN5: the surface's own transmittance at each lens wavelength, in place of the glass's.
int user_transmittance_row(SurfaceRecord& s)
{
    // The table is made at the first use, with one place for each possible wavelength and 1.0 in
    // all of them, so wavelengths without a value transmit fully. A failed allocation leaves the
    // pointer null, and the next command tries again.
    if (!s.user_transmittance) {
        s.user_transmittance = static_cast<double*>(alloc_array(std::size_t(max_wavelengths), sizeof(double)));
        if (!s.user_transmittance) return kOutOfMemory;
        for (int w = 0; w < max_wavelengths; ++w) s.user_transmittance[w] = 1.0;
    }
    // Absent arguments keep what is stored: giving the first and third value leaves the second
    // wavelength alone. Arguments beyond max_wavelengths are ignored, which keeps the write inside
    // the table.
    for (int i = 0; i < arg_count && i < max_wavelengths; ++i)
        if (argument_given(i)) s.user_transmittance[i] = argument_real(i);
    echo_command_name("%s\n", kRowUserTransmittance);
    return 0;
}

// Returns 0 also for a row it does not know and for a surface outside the lens, so 0 does not
// prove that something was changed.
int run_row(int row)
{
    const int surface = lens.current_surface;
    if (!surface_in_lens(surface)) return 0;
    SurfaceRecord& s = surface_table[surface];
    const double value = argument_real(0);
    const int n = argument_int(0);
    switch (row) {
    case kRowCurvature:
    case kRowRadius:
        if (s.curvature_solve_kind == kCurvatureFixed) return refuse(kMsgCurvatureFixed, {fmt_int(surface)});
        // Radius and curvature share one stored field. The echo shows the number as entered, so a
        // radius of 50 is stored as 0.02 and echoed as 50.
        set_curvature(surface, kCurvatureGiven, 0, 0, row == kRowRadius ? reciprocal(value) : value);
        echo_real_value("%s  ", row, value);
        return 0;
    // These rows do not test for a fixed curvature, so they are the way to change one: each
    // replaces the kind together with the value.
    case kRowCurvatureFixed:
    case kRowCurvatureRTF:
    case kRowRadiusFixed:
    case kRowRadiusRTF: {
        const bool fixed = row == kRowCurvatureFixed || row == kRowRadiusFixed;
        const bool radius = row == kRowRadiusFixed || row == kRowRadiusRTF;
        set_curvature(surface, fixed ? kCurvatureFixed : kCurvatureRTF, 0, 0, radius ? reciprocal(value) : value);
        echo_real_value("%s ", row, value);
        return 0;
    }
    case kRowThickness:
        // Only the plain row is refused on a fixed thickness; the fixed row enters below and may
        // overwrite it. The group test then applies to both.
        if (s.thickness_solve_kind == kThicknessFixed) return refuse(kMsgThicknessFixed, {fmt_int(surface)});
        [[fallthrough]];
    case kRowThicknessFixed:
        if (group_thickness_refused(s)) return refuse(kMsgGroupThickness, {fmt_int(surface)});
        set_thickness(surface, row == kRowThickness ? kThicknessGiven : kThicknessFixed, 0, 0, 0, 0, value);
        echo_real_value(row == kRowThickness ? "%s  " : "%s ", row, value);
        return 0;
    case kRowAperture:
    case kRowApertureFixed:
        return aperture_row(row, surface);
    case kRowStop: {
        // Without a number the stop is the current surface, as the stop surface's own lens-file
        // line "AST" says.
        const int n = argument_given(0) ? argument_int(0) : surface;
        // A number below 1 leaves the stop alone, and the echo reports the stop in force.
        if (n >= 1) {
            // Lens setup indexes the surface table with the stop.
            if (n > lens.image_surface) return refuse(kMsgStopBeyondImage, {fmt_int(n), fmt_int(lens.image_surface)});
            // The reference surface follows the stop only if the two coincided, so this must be
            // tested before the stop is overwritten. With both at 3, a new stop 5 moves both; with
            // the reference at 7, it stays at 7.
            if (lens.aperture_stop_surface == lens.reference_surface) lens.reference_surface = n;
            lens.aperture_stop_surface = n;
        }
        echo_int_value("%s ", row, lens.aperture_stop_surface);
        return 0;
    }
    case kRowAirFixed:
    case kRowAir:
    case kRowMirror:
    case kRowHatchedMirror:
        return glass_shortcut(row, surface);
    case kRowTce:
        s.tce = value;
        echo_real_value("%s  ", row, value);
        return 0;
    case kRowSurfaceEntry:
        return surface_entry_row(surface);
    case kRowConic:
        set_conic_constant(surface, value);
        echo_real_value("%s  ", row, value);
        return 0;
    case kRowNote:
        return note_row(surface);
    case kRowGratingOrder:
    case kRowDiffractionOrder:
        s.diffraction_order = n;
        echo_int_value("%s ", row, n);
        return 0;
    case kRowGratingSpacing:
        s.grating_spacing = value;
        echo_real_value("%s ", row, value);
        return 0;
    case kRowFresnelCurvature:
        s.fresnel_curvature = value;
        echo_real_value("%s ", row, value);
        return 0;
    case kRowFresnelConic:
        s.fresnel_conic = value;
        echo_real_value("%s ", row, value);
        return 0;
    case kRowTotalReflection:
        // Only total reflection is refused on the object surface; the other three flag rows enter
        // below this test.
        if (surface == 0) return refuse(kMsgObjectSurfaceSpecial);
        [[fallthrough]];
    case kRowFresnel:
    case kRowRod:
    case kRowAlternateIntersection: {
        // Binds the one byte this row controls, so that a single assignment serves four rows; the
        // last arm is total reflection.
        std::uint8_t& flag = row == kRowFresnel ? s.fresnel
                             : row == kRowRod ? s.rod
                             : row == kRowAlternateIntersection ? s.alternate_intersection
                                                                : s.total_internal_reflection;
        // Any number from 1 up switches the flag on, 0 or a negative one switches it off; the echo
        // keeps the number as entered.
        flag = n >= 1 ? 1 : 0;
        echo_int_value("%s ", row, n);
        return 0;
    }
    case kRowSkip:
        s.skip_to_surface = n;
        echo_int_value("%s ", row, n);
        return 0;
    case kRowUserTransmittance:
        return user_transmittance_row(s);
    default:
        return 0;
    }
}

}  // namespace

int surface_data_command()
{
    // Comes before the row runs, so a refused value leaves the surface untouched.
    if (const int refused = refuse_non_finite_reals(0)) return refused;
    const int row = current_command;
    int result;
    {
        // The inner block ends the guard's life before setup_then is called, so it covers the row
        // but not lens setup.
        SheetQuiet quiet;
        result = run_row(row);
    }
    if (!lens_sheet_mode()) return result;
    return setup_then(result);
}

int asphere_coefficient_command()
{
    const int row = current_command;
    const int surface = lens.current_surface;
    if (!surface_in_lens(surface)) return 0;
    // Maps the four rows to the powers 4, 6, 8 and 10; another row gives 0 and is left without
    // effect.
    const int order = row == kRowAsphereD ? 4 : row == kRowAsphereE ? 6 : row == kRowAsphereF ? 8 : row == kRowAsphereG ? 10 : 0;
    if (order == 0) return 0;
    const double value = argument_real(0);
    set_asphere_coefficient(surface, order, value);
    if (!lens_sheet_mode()) {
        echo_real_value("%s  ", row, value);
        return 0;
    }
    return setup_then(0);
}

}  // namespace vr
