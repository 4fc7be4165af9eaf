// The commands of the ray set: the condition rows, the spot diagram, the spot and wavefront
// reports and the two listings of the ray set.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/surface_frames.h"

namespace vr {

namespace {

constexpr int kBitLensSheet = 29;
// The negative constants are message numbers. They go to print_message for report text, or to
// format_message_string ahead of a return of kShownMessage when a command refuses its input.
constexpr int kMsgApodizationKind = -2510;
constexpr int kMsgObjectPoint = -2532;
constexpr int kMsgDivisions = -2422;
constexpr int kMsgWeights = -2423;
constexpr int kMsgRayCounts = -2425;
constexpr int kMsgEnergy = -2426;
constexpr int kMsgSizes = -2508;
constexpr int kMsgSizesNa = -2655;
constexpr int kMsgMirror = -2567;
constexpr int kMsgWavelength = -416;
constexpr int kMsgConfiguration = -415;
constexpr int kMsgReferenceGiven = -2444;
constexpr int kMsgOffsetsAndFocus = -2454;

// Rows of the conditions; SDAD and SDGX sit on rows of their own because 581 and 582 were taken.
constexpr int kRowDivisions = 1160;
constexpr int kRowGaussX = 1161;
constexpr int kRowGaussY = 583;
constexpr int kRowPoly = 584;
constexpr int kRowApodOnOff = 585;
constexpr int kRowApodKind = 586;
constexpr int kRowMtfLimit = 587;
constexpr int kRowThroughFocus = 588;
constexpr int kRowAiry = 589;
constexpr int kRowSpotDiagram = 837;

RaySetConditions& conditions() { return current_spot_conditions(); }

// The reference mode (0..3, default 1) of the wavefront reports, with every real checked.
int read_reference_mode(int& mode)
{
    // The finiteness check covers the real arguments before the mode is looked at, so both
    // wavefront reports can read their offsets and focus afterwards without testing them again.
    if (refuse_non_finite_reals(0)) return kShownMessage;
    mode = argument_int_or(0, 1);
    if (mode < 0 || mode > 3) {
        format_message_string(kMsgOutOfRange, {fmt_text("mode"), fmt_int(0), fmt_int(3)});
        return kShownMessage;
    }
    return 0;
}

// Share of the summed ray weight that arrives, in percent. It reads ray_set_totals, so
// evaluate_ray_set must have run for the current set; a weight total of zero gives 0 instead of a
// division by zero.
double energy_percent()
{
    return ray_set_weight_total > 0 ? 100 * ray_set_totals[kEnergy] / ray_set_weight_total : 0;
}

// Prints word in capitals through format, which must hold one %s. A null word prints as empty, and
// anything beyond 31 characters is cut so that the zeroed buffer keeps its terminator.
void upper_word(const char* word, const char* format)
{
    char text[32] = {};
    std::size_t i = 0;
    // The cast to unsigned char is needed because toupper is undefined for negative character
    // values.
    for (; word && word[i] && i + 1 < sizeof text; ++i) text[i] = char(std::toupper((unsigned char)word[i]));
    print_format(format, text);
}

// Puts the value a spot diagram used into its argument cell, as given, so that a window's
// regenerate record made from the cells reproduces the run whatever the conditions are then.
void write_back_cell(int i, int type, std::int32_t iv, double rv)
{
    // Only a cell that exists and was left blank (length 0) is filled. A value the user gave stays
    // untouched, so callers may call this without first testing whether the argument was given.
    if (!arg_vector || i < 0 || i >= arg_count || !arg_vector[i] || arg_vector[i]->length != 0) return;
    ArgumentCell& c = *arg_vector[i];
    // The type selects the live member of the value: 1 for the integer, anything else for the
    // real. Type and member must be changed together.
    c.type = std::int16_t(type);
    if (type == 1) c.value.i = iv;
    else c.value.r = rv;
    c.mark = 0;
}

}  // namespace

// ---- Condition rows ------------------------------------------------------------------------

int ray_set_conditions_command()
{
    RaySetConditions& c = conditions();
    RaySetConditions d{};
    set_spot_conditions_defaults(d);
    const int row = current_command;
    // A nonzero second argument restores the default and makes the first argument irrelevant.
    const bool reset = argument_int_or(1, 0) != 0;
    const bool quiet = flag_test(kBitLensSheet) != 0;
    // The output state is saved so that the lens sheet can set conditions silently and leave
    // output as it found it. Later branches therefore record an error in result and do not return
    // early, which would skip the restore.
    const bool was = text_output_enabled();
    if (quiet) set_text_output_enabled(false);
    int result = 0;
    double* real_field = nullptr;
    double real_default = 0;
    std::uint8_t* flag_field = nullptr;
    std::uint8_t flag_default = 0;
    switch (row) {
    case kRowDivisions: real_field = &c.aperture_divisions, real_default = d.aperture_divisions; break;
    case kRowGaussX: real_field = &c.gaussian_x, real_default = d.gaussian_x; break;
    case kRowGaussY: real_field = &c.gaussian_y, real_default = d.gaussian_y; break;
    case kRowMtfLimit: real_field = &c.mtf_wavefront_limit, real_default = d.mtf_wavefront_limit; break;
    case kRowThroughFocus: real_field = &c.through_focus_frequency, real_default = d.through_focus_frequency; break;
    case kRowPoly: flag_field = &c.polychromatic, flag_default = d.polychromatic; break;
    // This row and the kind row store into the same field: 0 is off, and switching on here stores
    // 1, so a kind of 2 has to be set through the kind row.
    case kRowApodOnOff: flag_field = &c.apodization, flag_default = d.apodization; break;
    case kRowAiry: flag_field = &c.show_airy_disk, flag_default = d.show_airy_disk; break;
    default: break;
    }
    if (real_field) {
        double v = reset ? real_default : argument_real(0);
        // The finiteness test is skipped on reset since the argument is not used then. The
        // divisions row has its range check on both paths, and nothing is stored unless result is
        // still 0.
        if (!reset && !std::isfinite(v)) result = refuse_non_finite_reals(0);
        else if (row == kRowDivisions) result = check_aperture_divisions(v);
        if (result == 0) {
            *real_field = v;
            echo_command_name("%-15s", row);
            put_real_line(v);
        }
    } else if (flag_field) {
        // Any nonzero argument is reduced to 1, so 5 is stored as 1 and echoed as On.
        const std::uint8_t v = reset ? flag_default : std::uint8_t(argument_int(0) != 0);
        *flag_field = v;
        echo_command_name("%-15s         ", row);
        print_format("%3s\n", v ? "On" : "Off");
    } else if (row == kRowApodKind) {
        const int v = reset ? d.apodization : argument_int(0);
        if (v < 0 || v > 2) {
            format_message_string(kMsgApodizationKind);
            result = kShownMessage;
        } else {
            c.apodization = std::uint8_t(v);
            static const char* const names[] = {"none", "Sps", "Nap"};
            echo_command_name("%-15s ", row);
            print_format("%s\n", names[v]);
        }
    }
    if (quiet) set_text_output_enabled(was);
    // The MTF limit, the through-focus frequency and the Airy disk switch do not enter into ray
    // generation, so the existing set survives a change to them. Every other row marks the set as
    // no longer valid, provided the new value was accepted.
    if (result == 0 && row != kRowMtfLimit && row != kRowThroughFocus && row != kRowAiry) {
        flag_clear(kBitRaySetValid);
        flag_clear(kBitRaySetAux1);
    }
    return result;
}

// ---- Spot diagram ----------------------------------------------------------------------------

int spot_diagram_command()
{
    // The reference ray supplies the default wavelength and the object point printed below, so it
    // is traced again when no object point is set.
    if (!flag_test(kBitObjectPointSet)) {
        const int e = retrace_reference_ray();
        if (e) return e;
    }
    if (refuse_non_finite_reals(0)) return kShownMessage;
    RaySetConditions& c = conditions();
    // Sizes are checked before anything changes.
    const double divisions_arg = argument_real_or(2, 0);
    // An omitted divisions argument and an explicit 0 both mean the stored condition.
    const double divisions = divisions_arg != 0 ? divisions_arg : c.aperture_divisions;
    if (const int e = check_aperture_divisions(divisions)) return e;
    const bool poly_given = argument_given(0);
    int poly_arg = poly_given ? argument_int(0) : c.polychromatic;
    const int wavelength_number = argument_int_or(3, 1);
    // The wavelength number counts from 1 and matters only when monochromatic was asked for
    // explicitly; in the other cases it is ignored and so not checked.
    if (poly_given && poly_arg == 0 && (wavelength_number < 1 || wavelength_number > lens.wavelength_count)) {
        format_message_string(kMsgNoRaysAtWavelength, {fmt_int(wavelength_number)});
        return kShownMessage;
    }

    ray_set_mirror = ray_set_mirror_for_object_point();
    if (poly_given && poly_arg == 0) {
        ray_set_wavelength = wavelength_number - 1;
        ray_set_polychromatic = false;
    } else {
        // Without an explicit monochromatic request the reference ray's wavelength is kept, even
        // for a polychromatic set, where it still selects the wavefront summary printed at the
        // end.
        ray_set_wavelength = reference_ray.wavelength;
        ray_set_polychromatic = poly_given ? true : (c.polychromatic != 0 && lens.wavelength_count >= 2);
    }
    // A polychromatic request on a lens with one wavelength is quietly run as monochromatic, at
    // the reference ray's wavelength.
    if (poly_arg != 0 && lens.wavelength_count < 2) {
        ray_set_polychromatic = false;
        poly_arg = 0;
    }
    // From here poly_arg states what will really be run, so the printed heading and the cell
    // written back agree with the set. With the condition on but one wavelength in the lens, for
    // example, it becomes 0.
    if (!poly_given) poly_arg = ray_set_polychromatic ? 1 : 0;
    write_back_cell(0, 1, poly_arg, 0);
    ray_set_divisions = divisions;
    // The old counts and rays are dropped before the new run, so a failure further down cannot
    // leave counts of the previous set behind.
    std::fill(wavelength_ray_counts.begin(), wavelength_ray_counts.end(), 0);
    ray_set_count = 0;

    print_message(kMsgObjectPoint, {fmt_real(object_point.fby), fmt_real(object_point.fbx), fmt_real(object_point.fbz)});
    upper_word(poly_arg ? "poly" : "mon", "%s ");
    const int apod_arg = argument_int_or(1, 0);
    const bool apod_given = argument_given(1);
    double sy = 0, sx = 0;
    // An explicit 0 switches apodization off even when the condition is on; an omitted argument
    // follows the condition.
    if (apod_arg == 0 && (c.apodization == 0 || apod_given)) {
        output_newline();
        ray_set_apodized = false;
    } else {
        upper_word("gauss", "%s\n");
        ray_set_apodized = true;
        sy = argument_real_or(4, 0);
        sx = argument_real_or(5, 0);
        // A typed size counts only if the apodization argument was given too and the size is not
        // 0; otherwise the stored size is used. Y and x are decided separately, so one may be
        // typed and the other stored.
        if (!apod_given || !argument_given(4) || sy == 0) sy = c.gaussian_y;
        if (!apod_given || !argument_given(5) || sx == 0) sx = c.gaussian_x;
        write_back_cell(1, 1, 1, 0);
        write_back_cell(4, 2, 0, sy);
        write_back_cell(5, 2, 0, sx);
        // The kind comes from the conditions, not from an argument. If the condition is 0 but the
        // argument asks for apodization, kind 1 is used.
        if (const int e = derive_gaussian_parameters(sy, sx, c.apodization == 2 ? 2 : 1)) {
            invalidate_ray_set();
            return e;
        }
    }
    print_message(kMsgDivisions);
    put_real_line(ray_set_divisions);
    if (!ray_set_polychromatic) print_message(kMsgWavelength, {fmt_int(ray_set_wavelength + 1)});
    print_message(kMsgWeights);
    print_wavelength_weight_columns();
    if (ray_set_apodized) {
        print_message(c.apodization == 2 ? kMsgSizesNa : kMsgSizes);
        put_real(sy);
        put_real_line(sx);
    }
    // Everything the generator reads, including the Gaussian parameters, has to be set by now. On
    // failure the set is invalidated before the message is built, so no later report can work on a
    // partial set.
    const int e = generate_ray_set();
    if (e) {
        invalidate_ray_set();
        report_ray_set_failure(e);
        return kShownMessage;
    }
    flag_set(kBitRaySetValid);
    flag_clear(kBitRaySetAux1);
    flag_clear(kBitRaySetAux2);
    // Evaluation has to come before the energy and spot-size lines, which depend on its totals.
    evaluate_ray_set();
    print_message(kMsgRayCounts);
    print_ray_count_columns();
    print_message(kMsgEnergy);
    put_real_line(energy_percent());
    print_spot_sizes(0, 0);
    // The chosen wavelength may have no rays, in which case its wavefront summary is left out. The
    // size test comes first because it protects the index in the second test.
    if (ray_set_wavelength < int(wavelength_ray_counts.size()) &&
        wavelength_ray_counts[std::size_t(ray_set_wavelength)] > 0)
        print_wavefront_summary(1, ray_set_wavelength, 0, 0, 0);
    return 0;
}

// ---- Reports ---------------------------------------------------------------------------------

int spot_size_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int mode = argument_int_or(0, 0);
    if (mode < 0 || mode > 3) {
        format_message_string(kMsgOutOfRange, {fmt_text("mode"), fmt_int(0), fmt_int(3)});
        return kShownMessage;
    }
    // Arguments are checked before the ray set is required, so a bad mode is reported as such even
    // when no set exists.
    if (const int e = require_ray_set()) return e;
    print_spot_sizes(mode, argument_real_or(1, 0));
    return 0;
}

// Wavefront report for one wavelength. Number 0 or none takes the wavelength of the ray set; 1 and
// up select a wavelength by its place in the lens, and it must have rays in the current set.
int spot_report_command()
{
    int mode = 0;
    if (const int e = read_reference_mode(mode)) return e;
    const int number = argument_int_or(1, 0);
    if (number < 0 || number > lens.wavelength_count) {
        format_message_string(kMsgNoRaysAtWavelength, {fmt_int(number)});
        return kShownMessage;
    }
    if (const int e = require_ray_set()) return e;
    int w = ray_set_wavelength;
    if (number != 0) {
        w = number - 1;
        // This test has to follow require_ray_set, since the counts mean something only for a
        // current set. A monochromatic set made at wavelength 2, for instance, refuses number 1
        // here.
        if (wavelength_ray_counts[std::size_t(w)] <= 0) {
            format_message_string(kMsgNoRaysAtWavelength, {fmt_int(number)});
            return kShownMessage;
        }
    }
    double ya = 0, xa = 0, fz = 0;
    // Offsets are read only in the modes that do not fit them. Mode 1 fits the tilt about the
    // given focus, and mode 2 fits the focus as well, so there the focus argument is ignored too.
    if (mode == 0 || mode == 3) {
        ya = argument_real_or(2, 0);
        xa = argument_real_or(3, 0);
    }
    if (mode != 2) fz = argument_real_or(4, 0);
    print_wavefront_summary(mode, w, ya, xa, fz);
    return 0;
}

// Works like the single-wavelength report but over all wavelengths together. Having no wavelength
// argument, it finds the offsets and focus one position earlier, at 1, 2 and 3.
int poly_wavefront_report_command()
{
    int mode = 0;
    if (const int e = read_reference_mode(mode)) return e;
    if (const int e = require_ray_set()) return e;
    double ya = 0, xa = 0, fz = 0;
    if (mode == 0 || mode == 3) {
        ya = argument_real_or(1, 0);
        xa = argument_real_or(2, 0);
    }
    if (mode != 2) fz = argument_real_or(3, 0);
    print_poly_wavefront_summary(mode, ya, xa, fz);
    return 0;
}

// ---- Listings --------------------------------------------------------------------------------

int print_ray_set_command()
{
    if (const int e = require_ray_set()) return e;
    const RaySetConditions& c = conditions();
    print_message(kMsgObjectPoint, {fmt_real(object_point.fby), fmt_real(object_point.fbx), fmt_real(object_point.fbz)});
    upper_word(ray_set_polychromatic ? "poly" : "mon", "%s ");
    if (ray_set_apodized) upper_word("gauss", "%s");
    output_newline();
    print_message(kMsgDivisions);
    put_real_line(ray_set_divisions);
    if (!ray_set_polychromatic) print_message(kMsgWavelength, {fmt_int(ray_set_wavelength + 1)});
    print_message(kMsgWeights);
    print_wavelength_weight_columns();
    if (ray_set_apodized) {
        print_message(c.apodization == 2 ? kMsgSizesNa : kMsgSizes);
        put_real(c.gaussian_y);
        put_real_line(c.gaussian_x);
    }
    print_message(kMsgRayCounts);
    print_ray_count_columns();
    print_message(kMsgEnergy);
    put_real_line(energy_percent());
    print_message(kMsgMirror);
    put_real_line(ray_set_mirror ? 1 : 0);
    return 0;
}

namespace {

// Ray i's point back along its last step: by the step itself (the point on the surface in front
// of the image), or to where its optical path equals the reference ray's there (a point of the
// wavefront); in the local coordinates of the surface in front of the image.
void point_before_image(int i, bool wavefront, double out[3])
{
    const RaySetRay& r = ray_set[std::size_t(i)];
    const RayRecord& ref = reference_ray;
    // A reference direction almost perpendicular to the axis has no usable slope, so its slopes
    // are taken as 0 to avoid dividing by a vanishing dir_m.
    const bool m_ok = std::fabs(ref.dir_m) > 1e-40;
    // The stored ray slopes are relative to the reference ray, so the reference slopes are added
    // back to get absolute ones.
    const double km = (m_ok ? ref.dir_k / ref.dir_m : 0) + r.slope_x;
    const double lm = (m_ok ? ref.dir_l / ref.dir_m : 0) + r.slope_y;
    // Turns the two slopes into a unit direction. With km 0.75 and lm 0, m is 1 / 1.25 = 0.8 and
    // the direction is (0.6, 0, 0.8). The sign then follows the reference ray, because slopes
    // alone cannot tell forward from backward travel.
    double m = 1 / std::sqrt(1 + km * km + lm * lm);
    if (ref.dir_m < 0) m = -m;
    double P[3] = {ref.x + r.image_x, ref.y + r.image_y, ref.z + ray_image_dz[std::size_t(i)]};
    double D[3] = {km * m, lm * m, m};
    // Point and direction must be brought into the same coordinates before they are combined
    // below; the direction is passed as such so that it is not shifted with the origin.
    image_frame_to_surface(P, true);
    image_frame_to_surface(D, false);
    double step = ray_last_step[std::size_t(i)];
    if (wavefront) {
        const double n = image_space_index(r.wavelength), n_ref = image_space_index(ref.wavelength);
        // The reference ray's optical path up to the surface in front of the image: its full path
        // less the optical length of its last step.
        const double ref_to_last = ref.optical_path - ref.step_length * n_ref;
        // A path difference divided by the index is a length along the ray. A ray that reached the
        // last surface with 0.003 more path than the reference, in index 1.5, is taken 0.002
        // further back, where its path equals the reference value.
        step += (ray_path_to_last_surface[std::size_t(i)] - ref_to_last) / n;
    }
    for (int k = 0; k < 3; ++k) out[k] = P[k] - step * D[k];
    const int img = lens.image_surface, before = img - 1;
    // The global frames are read by the test below, so they are computed first.
    compute_global_coordinates(0);
    // A surface counts as moved if it is turned or displaced sideways by more than 1e-10. A shift
    // along z alone does not count, because the thickness branch accounts for it.
    auto moved = [](const SurfaceRecord& sr) {
        return sr.frame_rotated || std::fabs(sr.global_frame.row[0][3]) > 1e-10 ||
               std::fabs(sr.global_frame.row[1][3]) > 1e-10;
    };
    if (before >= 1 && (moved(surface_table[img]) || moved(surface_table[before]))) {
        transform_between_surfaces(out, img, before, 1);
    } else {
        // With both surfaces centred and unturned, only the z origin differs. A thickness of 50 in
        // front of the image and -0.1 on the image surface turn z = 0 into 49.9; for an afocal
        // lens the image surface's own thickness is left out.
        out[2] += surface_table[before].thickness + (lens.afocal ? 0 : surface_table[img].thickness);
    }
}

}  // namespace

// Lists a range of rays, wavelength by wavelength. The kind, 0 to 4, selects the columns: 0 and 1
// give positions at a focus shift, 2 wavefront points with their path difference, 3 points on the
// surface in front of the image, and 4 squared weights with image points.
int spot_ray_list_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int kind = argument_int_or(0, 0);
    if (kind < 0 || kind > 4) {
        format_message_string(kMsgOutOfRange, {fmt_text("kind"), fmt_int(0), fmt_int(4)});
        return kShownMessage;
    }
    if (const int e = require_ray_set()) return e;
    int first = std::max(1, argument_int_or(2, 1));
    int last = argument_int_or(3, 0);
    // Ray numbers count from 1, and a last number that is missing, not positive or too large means
    // the final ray. If first lies beyond the set, last is raised to it and the listing has
    // headings but no rows: with 10 rays and first 12, each block is skipped.
    if (last <= 0 || last > ray_set_count) last = ray_set_count;
    if (last < first) last = first;
    // The reference point of the rows: offsets a (y), b (x) and the focus shift c.
    double a = 0, b = 0, c = kind <= 2 ? argument_real_or(6, 0) : 0;
    // Both tables are indexed by kind and must keep one entry for each of its five values.
    static const int headers[] = {-2451, -2450, -2443, -2446, -2448};
    static const int columns[] = {-2453, -2453, -2445, -2447, -2449};
    print_message(headers[kind]);
    if (kind == 2) {
        const double ya = argument_real_or(4, 0), xa = argument_real_or(5, 0);
        // The value -2 takes the typed offsets as the reference point itself. Otherwise they are
        // added to the tilt fit, which holds the focus shift c fixed.
        if (argument_int_or(1, 0) == -2) {
            print_message(kMsgReferenceGiven);
            a = ya;
            b = xa;
        } else {
            fit_reference_tilt(ray_set_wavelength, a, b, c);
            a += ya;
            b += xa;
        }
        output_newline();
    }
    if (lens.current_configuration > 1) print_message(kMsgConfiguration, {fmt_int(lens.current_configuration)});
    // Afocal rows of kinds 0 and 1 end after y and x, without slopes, and so need their own column
    // heading.
    print_message(kind <= 1 && lens.afocal ? -2452 : columns[kind]);
    int number = 0;
    // Rays lie in ray_set grouped by wavelength, and number is the index where the current group
    // starts. With counts 5, 0 and 7, the third wavelength starts at index 5. Each path that moves
    // on to another group with rays must add n first.
    for (int w = 0; w < int(wavelength_ray_counts.size()); ++w) {
        const int n = wavelength_ray_counts[std::size_t(w)];
        if (n <= 0) continue;
        if (number + n < first) {
            number += n;
            continue;
        }
        // Later groups hold only higher ray numbers, so the loop can end here.
        if (number + 1 > last) break;
        print_format("%s%d\n", "WV", w + 1);
        for (int k = 0; k < n; ++k) {
            const int i = number + k;
            if (i + 1 < first || i + 1 > last) continue;
            const RaySetRay& r = ray_set[std::size_t(i)];
            print_format("%4d", i + 1);
            put_real(r.grid_y * grid_unit);
            put_real(r.grid_x * grid_unit);
            if (kind == 2 || kind == 3) {
                double p[3];
                point_before_image(i, kind == 2, p);
                put_real(p[1]);
                put_real(p[0]);
                if (kind == 3) {
                    put_real(p[2]);
                    put_real_line(ray_path_to_last_surface[std::size_t(i)]);
                    continue;
                }
                put_real(p[2]);
                put_real(ray_wavefront_value(i, a, b, c));
                put_real(r.pupil_point[1]);
                put_real(r.pupil_point[0]);
                put_real_line(r.pupil_point[2]);
                continue;
            }
            if (kind == 4) {
                double P[3] = {reference_ray.x + r.image_x, reference_ray.y + r.image_y,
                               reference_ray.z + ray_image_dz[std::size_t(i)]};
                // The point is built in the frame of the reference ray and has to be converted
                // before printing, since the columns are in the image surface's coordinates.
                image_frame_to_surface(P, true);
                put_real(r.weight * r.weight);
                put_real(P[1]);
                put_real(P[0]);
                put_real_line(P[2]);
                continue;
            }
            double x = 0, y = 0;
            ray_position_at_focus(kind == 0 ? 0 : 1, i, x, y, c);
            put_real(y);
            if (lens.afocal) {
                put_real_line(x);
            } else {
                put_real(x);
                put_real(r.slope_y);
                put_real_line(r.slope_x);
            }
        }
        number += n;
    }
    // The closing lines repeat the reference point that the rows were computed with. Kind 2 shows
    // the final offsets, fit included, and the focus; kind 3 uses no reference point and gets no
    // closing line, nor does an afocal lens.
    if (!lens.afocal && kind == 2) {
        print_message(kMsgOffsetsAndFocus);
        output_spaces(3);
        put_real(a);
        put_real(b);
        put_real_line(c);
    } else if (!lens.afocal && kind != 3) {
        print_message(-2455);
        put_real_line(c);
    }
    return 0;
}

}  // namespace vr
