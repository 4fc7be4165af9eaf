/*
 * Turns command arguments into a paraxial trace and prints or returns what follows from it. A
 * handler body decodes its argument array, puts the wavelength into lens and the section factors
 * into paraxial_work, prints the title and runs the trace; afterwards it puts the wavelength back
 * and sets the factors to 1. The trace code reads its settings from that shared state, so they
 * must be in place before the title and the trace and may be restored only after them. The
 * combined commands just shift their arguments and call the same bodies.
 */
#include "optics/trace/paraxial_constants.h"

#include <cmath>
#include <cstdio>

#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_trace.h"

namespace vr {

namespace {

// Denominators below this magnitude count as zero. The quotients in paraxial_constants then become
// the numerator times 1e40, a huge value that keeps the numerator's sign, instead of a division by
// zero.
constexpr double kTiny = 1e-40;

// Messages of the constants listing.
constexpr int kMsgConstantsTitle = -1973;
constexpr int kMsgConstantsTitleX = -2086;
constexpr int kMsgFocalLength = -1991;
constexpr int kMsgMagnification = -1996;
constexpr int kMsgImageNA = -2076;
constexpr int kMsgImageHeight = -1993;
constexpr int kMsgFNumber = -1992;
constexpr int kMsgPetzval = -1995;
constexpr int kMsgInvariant = -2111;
constexpr int kMsgAngularMagnification = -1997;
constexpr int kMsgObjectInvariant = -1994;
constexpr int kMsgExitPupil = -1998;
constexpr int kMsgNotAfocal = -1978;
constexpr int kMsgApertureFactor = -2088;
constexpr int kMsgFieldFactor = -2089;
constexpr int kMsgConfiguration = -415;
constexpr int kMsgSpecialSurfaces = -2079;

// The listing's title line: the title, the wavelength when it is not the first, the line end;
// then the x-section factors and the configuration note.
void title_block(ParaxialOutput* out, int title, bool x_section)
{
    out_message(out, title);
    // The stored index is 0-based and the printed number 1-based: index 2 prints WAVELENGTH 3. The
    // wavelength must therefore be selected before the title is written.
    if (lens.current_wavelength != 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, " (WAVELENGTH %d)", lens.current_wavelength + 1);
        out_text(out, buffer);
    }
    out_end_line(out);
    if (x_section) {
        out_message(out, kMsgApertureFactor);
        out_put_real(out, paraxial_work.x_aperture_factor);
        out_message(out, kMsgFieldFactor);
        out_put_real_line(out, paraxial_work.x_field_factor);
    }
    if (lens.current_configuration >= 2) {
        const double value = lens.current_configuration;
        out_message(out, kMsgConfiguration, &value, 1);
        out_end_line(out);
    }
}

// A listing's wavelength number: valid, not 0 and not the current one, it becomes the current
// wavelength; the returned value is what to restore.
int select_wavelength(int number)
{
    int saved = lens.current_wavelength;
    // A number of 3 selects index 2. Zero or a number beyond the wavelength count leaves the index
    // alone, so the caller can restore the saved value without checking whether anything changed.
    if (number >= 1 && number <= lens.wavelength_count && number - 1 != lens.current_wavelength)
        lens.current_wavelength = number - 1;
    return saved;
}

// An argument beyond the count reads as 0, so a short or null array behaves like one filled up
// with the default choices.
double arg(const double* args, int count, int i)
{
    return (args && i < count) ? args[i] : 0.0;
}

int arg_int(const double* args, int count, int i)
{
    double v = arg(args, count, i);
    // Converting a double outside the int range is undefined, so such values become 0. The test is
    // written negated so that a NaN, which fails both comparisons, is caught as well. Values in
    // range are cut toward zero: 2.9 gives 2.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
}

// A factor left out arrives as 0 and so means no scaling; negative values and NaN also become 1.
double positive_or_one(double v)
{
    return v > 0.0 ? v : 1.0;
}

// Ties a command row to the listing mode of the trace and to its title and column header messages,
// with a second pair for the x-section.
struct RowMode {
    int row, mode, title, title_x, header, header_x;
};

// Only the ray listing has separate x-section messages; the other rows repeat their pair, since
// aberration_listing_run never sets the x-section for them.
constexpr RowMode kRowModes[] = {
    {kRowParaxialRays, kParaxialListRayData, -1960, -2086, -1965, -2087},
    {kRowChromatic, kParaxialListChromatic, -1961, -1961, -1966, -1966},
    {kRowThirdOrder, kParaxialListThird, -1962, -1962, -1967, -1967},
    {kRowPupil, kParaxialListPupil, -1975, -1975, -1976, -1976},
    {kRowFifthParts, kParaxialListFifthParts, -1963, -1963, -2122, -2122},
    {kRowFifthOrder, kParaxialListFifth, -1963, -1963, -1968, -1968},
    {kRowSeventhOrder, kParaxialListSeventh, -1964, -1964, -1969, -1969},
};

}  // namespace

// Walks the surfaces in light order and adds (n - n') c / (n n') for each refraction, with n and
// n' signed, then scales by the last index. With curvature 0.02 into index 1.5 and a flat surface
// back to index 1, the sum is -0.5 * 0.02 / 1.5 = -0.00667 and the radius -150.
// paraxial_work.trace_wavelength must be set first, because the indices are read at it.
double petzval_radius(bool x_section)
{
    const int image = lens.image_surface;
    const int w = paraxial_work.trace_wavelength;
    double n = paraxial_surface_index(0, w);
    double sign = 1.0, sum = 0.0;
    // The bound on the steps ends the walk even when skip links lead back to an earlier surface.
    int guard = 4 * (image + 2);
    for (int s = paraxial_follow_skips(1); s > 0 && s < image && guard-- > 0;) {
        const SurfaceRecord& r = surface_table[s];
        // Surfaces inside a non-sequential group add nothing; the walk steps over them with the
        // index unchanged.
        if (r.group_kind == kGroupNonSequential && r.group_position == 2) {
            s = paraxial_follow_skips(s + 1);
            continue;
        }
        const double before = n;
        // The index is negative after an odd number of reflections. A mirror between media of
        // index 1 thus goes from 1 to -1 and adds -2c, and the final division by n = -1 gives the
        // radius 1 / (2c).
        if (paraxial_reflects(s)) sign = -sign;
        n = sign * paraxial_medium_index(s, w);
        const double c = paraxial_section_curvature(s, x_section);
        const double nn = before * n;
        if (std::fabs(nn) > kTiny) sum += (before - n) * c / nn;

        const int next = paraxial_next_surface(s);
        double d = surface_table[next].vertex_z - r.vertex_z;
        // The image surface's own thickness lengthens the last space, which matters only when that
        // space holds a gradient medium.
        if (next == image) d += surface_table[image].thickness;
        double g = 0, n0 = std::fabs(n), a = 0, b = 0;
        if (paraxial_radial_gradient(s, w, x_section, n0, &g)) {
            // A radial gradient has power along its length, so it contributes even between two
            // flat faces.
            if (std::fabs(n) > kTiny) sum += 2.0 * d * g / (n * n);
        } else if (paraxial_axial_gradient(s, w, d, &n0, &a, &b)) {
            // The medium ends at its index at depth d.
            n = sign * (std::fabs(n0) + d * (a + b * d));
        }
        s = next;
    }
    // A sum of zero means a flat Petzval surface, reported as a very large radius.
    if (std::fabs(sum) <= kTiny) return 1e40;
    return 1.0 / (n * sum);
}

void warn_special_surfaces(ParaxialOutput* out)
{
    for (int s = 0; s <= lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        bool special = r.grating_spacing != 0.0 || r.alternate_intersection || r.toric_kind != 0 ||
                       (r.asphere && r.asphere->kind != kAsphereStandard && r.asphere->kind != kAsphereASR) ||
                       r.diffractive || r.hologram || r.coordinates || r.grin || r.spline || r.perfect_lens ||
                       r.fresnel || r.group_kind == kGroupNonSequential;
        if (special) {
            out_message(out, kMsgSpecialSurfaces);
            out_end_line(out);
            // One special surface is enough; returning here keeps the message from repeating for
            // the others.
            return;
        }
    }
}

// The trace runs with listing off so that it writes no rows of its own, and leaves the ray heights
// and slopes in paraxial_work for the formulas below. With listing false, out is not used; with
// listing true, record is not touched.
void paraxial_constants(bool listing, bool x_section, ParaxialConstants* record, ParaxialOutput* out)
{
    ParaxialWork& p = paraxial_work;
    p.trace_wavelength = lens.current_wavelength;
    p.listing_on = false;
    p.listing_mode = kParaxialListNone;
    paraxial_trace(x_section);

    const int image = lens.image_surface;
    const int w = p.trace_wavelength;
    const double t0 = surface_table[0].thickness;
    const double obh = x_section ? lens.object_height * p.x_field_factor : lens.object_height;
    const double n0 = paraxial_surface_index(0, w);
    const double nk = paraxial_surface_index(image > 0 ? image - 1 : 0, w);
    const double u = p.axial_slope, ub = p.chief_slope, y = p.axial_height, yb = p.chief_height;
    const double E = p.trace_pupil_radius, e = p.entrance_pupil;
    const double s = p.previous_sign;
    const double petzval = petzval_radius(x_section);

    // A listing also switches to the afocal set when the final axial slope is nearly zero. A
    // record does so only for lens.afocal, so its reader can tell the layout of the six values
    // from that flag.
    const bool afocal = lens.afocal != 0 || (listing && std::fabs(u) < 1e-5);
    if (!afocal) {
        if (!listing && std::fabs(u) < 1e-5) {
            // Without a usable slope the focal values have no meaning, and the record reports six
            // zeros.
            for (double& v : record->value) v = 0.0;
            return;
        }
        // The axial ray weighted by obh plus the chief ray weighted by E enters parallel to the
        // axis at height E * obh, and this is its slope on leaving. With E = 10, obh = 5 and den =
        // -0.5 the focal length is 100.
        double den = u * obh + E * ub;
        const double focal = std::fabs(den) < kTiny ? -E * obh * 1e40 : -E * obh / den;
        // The axial ray starts with slope E / (e + t0), and the ratio of its index-weighted slopes
        // before and after the lens is the magnification. For E = 10, e + t0 = 100, unit indices,
        // s = 1 and u = -0.2 this gives -0.5.
        den = (e + t0) * nk * s * u;
        const double magnification = std::fabs(den) < kTiny ? E * n0 * 1e40 : E * n0 / den;
        // Follows the chief ray over the distance -y / u to where the axial ray crosses the axis.
        // With y = 0.1, u = -0.1, yb = 5 and ub = 0.2 that distance is 1 and the height 5.2.
        const double height = std::fabs(u) < kTiny ? (yb * u - y * ub) * 1e40 : (yb * u - y * ub) / u;
        // The ratio is the sine of the object-side angle, and the root below its squared cosine.
        // Beyond 99000000 the object counts as infinitely far and the angle as 0.
        double ratio = std::fabs(t0) > 99000000.0 ? 0.0 : lens.na_object / n0;
        double root = 1.0 - ratio * ratio;
        // A sine above 1 would make the root negative; the aperture is then 0 and the f-number
        // 1e40.
        const double na = root < 0 ? 0.0 : std::fabs(std::sqrt(root) * nk * u);
        const double fno = na <= kTiny ? 1e40 : 0.5 / na;
        if (!listing) {
            record->value[0] = focal;
            record->value[1] = na;
            record->value[2] = fno;
            record->value[3] = magnification;
            record->value[4] = height;
            record->value[5] = petzval;
            return;
        }
        title_block(out, x_section ? kMsgConstantsTitleX : kMsgConstantsTitle, x_section);
        out_message(out, kMsgFocalLength);
        out_put_real(out, focal);
        out_message(out, kMsgMagnification);
        out_put_real_line(out, magnification);
        out_message(out, kMsgImageNA);
        out_put_real(out, na);
        out_message(out, kMsgImageHeight);
        out_put_real_line(out, height);
        out_message(out, kMsgFNumber);
        out_put_real(out, fno);
        out_message(out, kMsgPetzval);
        out_put_real_line(out, petzval);
        out_message(out, kMsgInvariant);
        out_put_real_line(out, s * nk * u * height);
        return;
    }

    const double span = t0 + e;
    // Slope of the chief ray from the object point to the centre of the entrance pupil; the
    // angular magnification compares the leaving slope with it.
    const double slope = std::fabs(span) < kTiny ? -obh * 1e40 : -obh / span;
    const double angular = std::fabs(slope) < kTiny ? ub * 1e40 : ub / slope;
    const double ratio = std::fabs(ub) < kTiny ? yb * 1e40 : yb / ub;
    const double before_image = surface_table[image > 0 ? image - 1 : 0].thickness;
    // The chief ray crosses the axis yb / ub before the image surface, and the result is measured
    // from the surface ahead of the image. A thickness of 10, yb = 6 and ub = 0.2 give 10 - 30 =
    // -20, a pupil 20 in front of that surface.
    const double pupil_position = before_image - ratio;
    // Height of the axial ray at the same crossing point.
    const double pupil_radius = std::fabs(y - ratio * u);
    // Both factors go into Y because the product below uses the unscaled object height.
    const double Y = x_section ? lens.start_axial_height_x * p.x_aperture_factor * p.x_field_factor
                               : lens.start_axial_height;
    const double J = std::fabs(t0) < kTiny ? Y * lens.object_height * n0 * 1e40 : Y * lens.object_height * n0 / t0;
    if (!listing) {
        record->value[0] = angular;
        record->value[1] = pupil_position;
        record->value[2] = pupil_radius;
        record->value[3] = J;
        record->value[4] = petzval;
        record->value[5] = 0.0;
        return;
    }
    title_block(out, x_section ? kMsgConstantsTitleX : kMsgConstantsTitle, x_section);
    out_message(out, kMsgAngularMagnification);
    out_put_real(out, angular);
    out_message(out, kMsgObjectInvariant);
    out_put_real_line(out, J);
    out_message(out, kMsgExitPupil);
    out_put_real(out, pupil_position);
    out_message(out, kMsgPetzval);
    out_put_real_line(out, petzval);
    // This can only happen for a lens flagged afocal whose axial ray still converges or diverges,
    // since the slope test above lets through smaller slopes only.
    if (std::fabs(u) > 1e-5) out_notice(out, kMsgNotAfocal);
}

int paraxial_constants_command_run(const double* args, int count, ParaxialOutput* out)
{
    ParaxialWork& p = paraxial_work;
    const bool x_section = arg_int(args, count, 0) != 0;
    p.x_aperture_factor = x_section ? positive_or_one(arg(args, count, 1)) : 1.0;
    p.x_field_factor = x_section ? positive_or_one(arg(args, count, 2)) : 1.0;
    const int saved = select_wavelength(arg_int(args, count, 3));
    // The call needs a record, but a listing never writes to it.
    ParaxialConstants unused{};
    paraxial_constants(true, x_section, &unused, out);
    warn_special_surfaces(out);
    lens.current_wavelength = saved;
    p.x_aperture_factor = p.x_field_factor = 1.0;
    return 0;
}

int aberration_listing_run(int row, const double* args, int count, ParaxialOutput* out)
{
    const RowMode* rm = nullptr;
    for (const RowMode& m : kRowModes)
        if (m.row == row) rm = &m;
    if (!rm) return 0;
    ParaxialWork& p = paraxial_work;
    const int image = lens.image_surface;
    const bool rays = row == kRowParaxialRays;
    // The ray listing can start at the object surface, the aberration listings at surface 1.
    const int lowest = rays ? 0 : 1;

    int first, last;
    if (arg_int(args, count, 0) != 0) {
        first = lowest;
        last = image;
    } else {
        const int a = arg_int(args, count, 1), b = arg_int(args, count, 2);
        // A last surface not above the first gives a single surface: 3 and 0 list surface 3, 3 and
        // 6 list 3 to 6. With the first left at 0, a last of 5 lists from the lowest surface to 5,
        // and two zeros list the image surface alone.
        if (a != 0) {
            first = a;
            last = b > a ? b : a;
        } else if (b != 0) {
            first = lowest;
            last = b;
        } else {
            first = last = image;
        }
    }

    bool x_section = false;
    int number = 0;
    p.x_aperture_factor = p.x_field_factor = 1.0;
    // The ray row carries the section flag and two factors ahead of its wavelength, which is
    // therefore argument 6 rather than 3. The chromatic row has no wavelength argument and keeps
    // number 0, the current wavelength.
    if (rays) {
        x_section = arg_int(args, count, 3) != 0;
        if (x_section) {
            p.x_aperture_factor = positive_or_one(arg(args, count, 4));
            p.x_field_factor = positive_or_one(arg(args, count, 5));
        }
        number = arg_int(args, count, 6);
    } else if (row != kRowChromatic) {
        number = arg_int(args, count, 3);
    }
    const int saved = select_wavelength(number);

    title_block(out, x_section ? rm->title_x : rm->title, x_section);
    out_message(out, x_section ? rm->header_x : rm->header);
    out_end_line(out);
    // The mode and the output pointer must be set before the run and are cleared after it, so that
    // a later trace does not go on listing into an output that may be gone.
    p.listing_mode = rm->mode;
    p.output = out;
    run_paraxial_listing(true, x_section, first, last);
    p.output = nullptr;
    p.listing_on = false;
    p.listing_mode = kParaxialListNone;
    warn_special_surfaces(out);

    lens.current_wavelength = saved;
    p.x_aperture_factor = p.x_field_factor = 1.0;
    return 0;
}

int paraxial_or_aberration_run(const double* args, int count, ParaxialOutput* out, int* row_run)
{
    double shifted[7] = {};
    const int choice = arg_int(args, count, 0);
    if (choice == 0) {
        // Arguments 4 to 7 move to positions 0 to 3, where the constants body expects the section
        // flag, the two factors and the wavelength.
        for (int k = 0; k < 4; ++k) shifted[k] = arg(args, count, 4 + k);
        if (row_run) *row_run = kRowParaxialConstants;
        return paraxial_constants_command_run(shifted, 4, out);
    }
    if (choice == 1) {
        for (int k = 0; k < 7; ++k) shifted[k] = arg(args, count, 1 + k);
        if (row_run) *row_run = kRowParaxialRays;
        return aberration_listing_run(kRowParaxialRays, shifted, 7, out);
    }
    if (row_run) *row_run = 0;
    return 0;
}

int aberration_table_run(const double* args, int count, ParaxialOutput* out, int* row_run)
{
    // The order is that of the command's choices, not of the row numbers: choice 3 is the
    // seventh-order table and comes before the two fifth-order ones.
    static constexpr int kRows[6] = {kRowChromatic,   kRowThirdOrder, kRowPupil,
                                     kRowSeventhOrder, kRowFifthOrder, kRowFifthParts};
    const int choice = arg_int(args, count, 0);
    if (choice < 0 || choice > 5) {
        if (row_run) *row_run = 0;
        return 0;
    }
    double shifted[4] = {};
    // The chromatic table takes no wavelength, so one argument fewer is passed. Arguments 3, 0, 2,
    // 5, 1 run the seventh-order table for surfaces 2 to 5 at wavelength 1.
    const int n = choice == 0 ? 3 : 4;
    for (int k = 0; k < n; ++k) shifted[k] = arg(args, count, 1 + k);
    if (row_run) *row_run = kRows[choice];
    return aberration_listing_run(kRows[choice], shifted, n, out);
}

}  // namespace vr
