/*
 * Scales a whole lens or a range of its surfaces, its field or its aperture, either by a factor or
 * to a target value. scale_lens_run decodes the arguments, has check_scale_range approve the
 * surfaces before anything changes, and hands over to one of three scaling routines. These work on
 * the global lens and surface_table, and a target is turned into a factor from the heights and
 * slopes in paraxial_work, so the paraxial trace must run first. The factor travels through a
 * pointer: the request goes in and the applied factor comes out. Lens setup then runs on the
 * changed data.
 */
#include "optics/trace/scale_lens.h"

#include <cmath>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/paraxial_trace.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr int kMsgScaling = -1981;
constexpr int kMsgSurfaceRange = -2110;
constexpr int kMsgFactorApplied = -1982;


// Walks back to the surface whose group_position is 1; if there is none, the result is 0.
int group_first_surface(int s)
{
    while (s > 0 && surface_table[s].group_position != 1) --s;
    return s;
}

// True when surface s stands in the way of the scaling. Gradient media and holograms do so for
// every kind, even field and f-number; fixed curvatures, thicknesses and apertures do when lengths
// are scaled.
bool refused(int s, int first, int last, int kind, bool partial)
{
    const SurfaceRecord& r = surface_table[s];
    if (r.grin || r.hologram) return true;
    if ((kind == kScaleFocalLength || kind == kScaleSurfaces) &&
        (r.curvature_solve_kind == kCurvatureFixed || r.thickness_solve_kind == kThicknessFixed ||
         r.aperture_kind == kApertureFixed))
        return true;
    // The remaining tests concern links that reach out of a partial range. With first = 4, a
    // pickup from surface 2 would copy an unscaled value into a scaled surface; when the whole
    // lens is scaled, the source scales too.
    if (!partial) return false;
    const int ck = r.curvature_solve_kind, tk = r.thickness_solve_kind;
    if (ck > 2) return true;
    if ((ck == 1 || ck == 2) && r.curvature_pickup_surface < first) return true;
    if (tk == kThicknessPY || tk == kThicknessPYC) return true;
    if (tk >= 1 && tk <= 4 && r.thickness_pickup_surface < first) return true;
    if ((tk == 3 || tk == 4) && r.thickness_pickup_surface2 < first) return true;
    if (r.aperture_kind == kAperturePickup && r.aperture_pickup_surface < first) return true;
    if (r.coordinates && r.coordinates->pickup_sign != 0 && r.coordinates->link_surface < first) return true;
    if (r.global_link && r.global_link->link_surface < first) return true;
    // A return link acts on the way from s to the next surface, so on the last surface it lies
    // outside the scaled part, like that surface's thickness.
    if (r.return_link && r.return_link->link_surface < first && s != last) return true;
    // A non-sequential group that starts before the range would be scaled in part.
    if (r.group_kind == kGroupNonSequential && group_first_surface(s) < first) return true;
    for (int k = 0; k < r.special_aperture_count && r.special_apertures; ++k) {
        int from = r.special_apertures[k].pickup_surface;
        if (from != 0 && from < first) return true;
    }
    return false;
}

// Multiplies coefficient k of each record kind by the power of length its term carries.
double asphere_power(int kind, int k, double f)
{
    switch (kind) {
    case kAsphereStandard:
    case kAsphereASR:
        // Sag grows with f and r^(2k) with f^(2k), so the coefficient takes f^(1-2k). For f = 2
        // and k = 2 that is 2^-3 = 0.125.
        return std::pow(f, 1 - 2 * k);
    case kAsphereARA:
        return std::pow(f, 1 - k);
    case kAsphereISR:
    case kAsphereTRX:
    case kAsphereTRY:
        // The power suits a term of degree k + 3: for k = 0 a cubic term, whose coefficient is
        // divided by f^2.
        return 1.0 / std::pow(f, k + 2);
    case kAsphereBIC:
        // Integer division gives neighbouring coefficients the same power: k = 0 and 1 are divided
        // by f^2, k = 2 and 3 by f^3.
        return 1.0 / std::pow(f, 2 + k / 2);
    case kAsphereCNR:
        return k >= 1 ? 1.0 / std::pow(f, k + 1) : 1.0;
    default:
        return 1.0;
    }
}

// Lengths are multiplied by f and curvatures divided by it. with_thickness is false when the gap
// after s lies outside the scaled range.
void scale_surface(int s, bool with_thickness, double f)
{
    SurfaceRecord& r = surface_table[s];
    r.curvature /= f;
    if (r.curvature_solve_kind == kCurvaturePickup || r.curvature_solve_kind == kCurvaturePickupReversed)
        r.curvature_solve_value /= f;
    if (with_thickness) {
        r.thickness *= f;
        const int tk = r.thickness_solve_kind;
        // For these kinds the solve value is a length and must follow the thickness, or the next
        // solve would bring back the old size; ET carries a second length. Values of other kinds
        // stay as they are.
        if ((tk >= 1 && tk <= 6) || tk == kThicknessET) r.thickness_solve_value *= f;
        if (tk == kThicknessET) r.thickness_solve_value2 *= f;
    }
    // A negative factor turns the lens round, but the radius stays positive.
    r.aperture_radius = std::fabs(r.aperture_radius * f);
    if (CoordinateRecord* c = r.coordinates) {
        c->decenter_x *= f;
        c->decenter_y *= f;
        c->decenter_z *= f;
        if (std::fabs(c->tilt_origin_x) >= kTiny) c->tilt_origin_x *= f;
        if (std::fabs(c->tilt_origin_y) >= kTiny) c->tilt_origin_y *= f;
        if (std::fabs(c->tilt_origin_z) >= kTiny) c->tilt_origin_z *= f;
    }
    for (int k = 0; k < r.special_aperture_count && r.special_apertures; ++k)
        for (int v = 0; v < 8; ++v) r.special_apertures[k].values[v] *= f;
    if (BoundaryRecord* b = r.boundary) {
        for (int k = 0; k < b->vertex_count && b->vertices; ++k) {
            BoundaryVertex& v = b->vertices[k];
            if (v.surface_offset < 0) continue;
            v.x *= f;
            v.y *= f;
            v.z *= f;
        }
    }
    if (AsphereRecord* a = r.asphere) {
        // A general asphere keeps the layout of its terms in base_kind, and the powers of length
        // depend on that layout.
        const int kind = a->kind == kAsphereGeneral ? a->base_kind : a->kind;
        for (int k = 0; k < a->count && a->coefficients; ++k) a->coefficients[k] *= asphere_power(kind, k, f);
        a->changed = 1;  // lens setup prepares the working coefficients again
        lens.special_data_changed = 1;
    }
    if (SplineRecord* sp = r.spline) {
        for (int k = 1; k < sp->point_count && sp->heights; ++k) sp->heights[k] *= f;
        sp->changed = 1;
    }
    // Every x curvature scales with the lens: a toric's, and a cylinder's curved section.
    r.curvature_x /= f;
    r.fresnel_curvature /= f;
    if (r.perfect_lens) r.perfect_lens->focal_length *= f;
    if (DiffractiveRecord* d = r.diffractive) {
        for (int k = 0; k < d->count && d->coefficients; ++k) {
            // The same powers as for the standard and ARA aspheres: with f = 2 and k = 1, kind 0
            // halves the coefficient and kind 2 leaves it unchanged.
            if (d->kind == 0) d->coefficients[k] *= std::pow(f, 1 - 2 * k);
            if (d->kind == 2) d->coefficients[k] *= std::pow(f, 1 - k);
        }
        d->changed = 1;
        lens.special_data_changed = 1;
    }
}

// The medium in front of the image is the one recorded at the surface before it.
double image_side_index(int wavelength)
{
    const int image = lens.image_surface;
    return paraxial_surface_index(image > 0 ? image - 1 : 0, wavelength);
}

}  // namespace

// Until the drawing subsystem is present nothing else holds distances of the lens; it adds
// its ray start and end distances through this hook.

int check_scale_range(int first, int last, int kind)
{
    const int image = lens.image_surface;
    if (first < 0 || last > image || first > last) return kScaleRefused;
    const bool partial = first > 0 || last < image;
    // The whole range is tested before anything is written, so a refusal leaves the lens as it
    // was.
    for (int s = first; s <= last; ++s)
        if (refused(s, first, last, kind, partial)) return kScaleRefused;
    return 0;
}

// In mode 0 *factor comes in as the wanted focal length and goes out as the factor; in mode 1 it
// is the factor already. Mode -1 scales surfaces alone and leaves aperture, field and drawing
// distances as they are.
int scale_surfaces(int first, int last, double* factor, int mode)
{
    const ParaxialWork& p = paraxial_work;
    double f = *factor;
    if (mode == 0) {
        // The present focal length is -(obh * E) / (E * chief_slope + obh * axial_slope), and f is
        // the target over it. With obh = 10, E = 5, axial slope -0.05 and chief slope 0 it is 100,
        // so a target of 200 gives f = 2.
        const double obh = lens.object_height, E = p.trace_pupil_radius;
        f = paraxial_div(-((E * p.chief_slope + obh * p.axial_slope) * *factor), obh * E);
        if (!std::isfinite(f) || f == 0) return kScaleNotFinite;
        *factor = f;
    }
    if (mode >= 0) {
        // Aperture and field change here just where they are stored as lengths; numerical
        // apertures, f-numbers, slopes and field angles do not depend on the size of the lens.
        if (lens.aperture_spec_kind == 0) lens.entrance_beam_radius = std::fabs(lens.entrance_beam_radius * f);
        if (lens.field_kind == 0) lens.object_height *= f;
        if (lens.field_kind == 2) lens.image_height *= f;
        if (trace_hooks.scale_drawing_distances) trace_hooks.scale_drawing_distances(f);
    }
    const int image = lens.image_surface;
    // For surfaces 3 to 5 of a longer lens, the thicknesses of 3 and 4 scale but the gap after 5
    // does not.
    for (int s = first; s <= last; ++s) scale_surface(s, s < last || last == image, f);
    return 0;
}

int scale_field(double* factor, int mode)
{
    const ParaxialWork& p = paraxial_work;
    double f = *factor;
    if (mode == 0) {
        const double u = p.axial_slope;
        if (std::fabs(u) > kTiny) {
            // Height of the chief ray where the axial ray crosses the axis. With heights 4 (chief)
            // and 1 (axial) and slopes 0.2 and -0.1, the crossing lies 10 further on and h = 6; a
            // target of 12 then gives f = 2.
            double h = (p.chief_height * u - p.axial_height * p.chief_slope) / u;
            f = paraxial_div(*factor, h);
        }
        if (!std::isfinite(f) || f == 0) return kScaleNotFinite;
        *factor = f;
    }
    switch (lens.field_kind) {
    case 0:
        lens.object_height *= f;
        break;
    case 1:
        // The tangent is scaled, not the angle, because image height goes with the tangent: tan
        // 0.5 and f = 2 give tan 1, or 45 degrees.
        lens.field_angle = std::atan(std::tan(lens.field_angle) * f);
        break;
    case 2:
        lens.image_height *= f;
        break;
    default:
        break;
    }
    return 0;
}

// Here f is the factor for the beam, and the f-number changes by its inverse, which is what
// *factor returns. In mode 0 *factor comes in as the wanted f-number; in mode 1 it multiplies the
// beam, so 2 halves the f-number.
void scale_aperture(double* factor, int mode)
{
    const ParaxialWork& p = paraxial_work;
    const double value = *factor;
    const double nk = image_side_index(p.trace_wavelength);
    const double n0 = paraxial_surface_index(0, p.trace_wavelength);
    const double t0 = surface_table[0].thickness;
    const double u = p.axial_slope, E = p.trace_pupil_radius, e = lens.entrance_pupil_distance;
    const double den = (t0 + e) * p.previous_sign * nk * u;
    // Ratio of index times slope on the object side to that on the image side. With E = 5, t0 + e
    // = 100, both indices and the sign 1 and u = -0.1, m is -0.5. A vanishing denominator gives a
    // huge value instead of a division by zero.
    const double m = std::fabs(den) < kTiny ? E * n0 * 1e40 : E * n0 / den;
    const bool far = std::fabs(t0) > 99000000.0;
    const int kind = lens.aperture_spec_kind;

    double f = 1.0;
    if (kind <= 2) {
        double N = value;
        bool unit = false;
        if (mode == 0) {
            // An f-number below 0.5 / nk would need a sine above 1 on the image side, so the
            // aperture is left alone, as it is when there is no axial slope.
            unit = std::fabs(u) <= kTiny || std::fabs(N) < 0.5 / std::fabs(nk);
        } else {
            const double ratio = far ? 0.0 : lens.na_object / n0;
            const double root = 1.0 - ratio * ratio;
            const double na = root > 0 ? std::fabs(std::sqrt(root) * setup_axial_slope * image_side_index(0)) : 0.0;
            unit = na <= kTiny;
            // The present f-number is 0.5 / na: with na = 0.1 it is 5, and a factor of 2 asks for
            // 2.5.
            if (!unit) N = (0.5 / na) / value;
        }
        if (!unit) {
            // q is the sine of the object-side angle at the new aperture and c its cosine, taken
            // as 1 for a far object. With nk = 1, N = 2.5, c = 1 and u = -0.1, f = 1 / (2 * 2.5 *
            // 0.1) = 2.
            const double q = (0.5 / N) * m / n0;
            const double sq = 1.0 - q * q;
            const double c = (sq <= 0 || far) ? 1.0 : std::sqrt(sq);
            f = 1.0 / (std::fabs(2.0 * nk * N) * c * std::fabs(u));
        }
        if (kind == 0) {
            lens.entrance_beam_radius = std::fabs(lens.entrance_beam_radius * f);
        } else if (kind == 1) {
            // The scaled radius over the object distance is a tangent, so it goes through the
            // angle to the sine that a numerical aperture needs.
            lens.na_object = std::fabs(std::sin(std::atan(paraxial_div(lens.entrance_beam_radius * f, t0))) * n0);
        } else {
            f = std::fabs(f);  // the slope keeps its sign
            lens.paraxial_image_slope *= f;
        }
    } else if (kind == 3) {
        const double old = lens.na_image;
        if (mode == 0) {
            lens.na_image = 0.5 / value;
            f = paraxial_div(0.5 / value, old);
        } else {
            lens.na_image *= value;
            f = value;
        }
    } else {
        const double old = lens.f_number;
        if (mode == 0) {
            lens.f_number = value;
            f = old / value;
        } else {
            lens.f_number /= value;
            f = value;
        }
    }
    // The clear apertures follow the beam, so they change by f and not by the f-number's factor.
    for (int s = 1; s <= lens.image_surface; ++s)
        surface_table[s].aperture_radius = std::fabs(surface_table[s].aperture_radius * f);
    *factor = 1.0 / f;
}

// For the focal length row, args[0] chooses TO (0) or BY, with the value in args[2] or args[1].
// Other rows hold the kind, the TO/BY choice, two surfaces and the value. Missing arguments read
// as 0.
int scale_lens_run(int row, const double* args, int count, ParaxialOutput* out)
{
    auto arg = [&](int i) { return (args && i < count) ? args[i] : 0.0; };
    auto arg_int = [&](int i) { return clamp_to_int(arg(i)); };
    const int image = lens.image_surface;
    int kind, first = 0, last = image;
    bool to;
    double value;
    if (row == kRowScaleEfl) {
        kind = kScaleFocalLength;
        to = arg_int(0) == 0;
        value = to ? arg(2) : arg(1);
    } else {
        kind = arg_int(0);
        if (kind < kScaleFocalLength || kind > kScaleSurfaces) return kScaleRefused;
        to = arg_int(1) == 0;
        value = arg(4);
        if (kind == kScaleSurfaces) {
            to = false;
            int a = arg_int(2), b = arg_int(3);
            // A last surface of 0 means the image, and this is settled before the swap: 5 and 0
            // mean 5 to the image, while 7 and 3 become 3 to 7.
            if (b == 0) b = image;
            if (a > b) {
                int t = a;
                a = b;
                b = t;
            }
            first = a;
            last = b;
        }
    }
    if (!std::isfinite(value)) return kScaleNotFinite;
    if (std::fabs(value) < kTiny) return kScaleValueZero;
    if (check_scale_range(first, last, kind) != 0) return kScaleRefused;

    out_message(out, kMsgScaling);
    // Indexed by kind, so the order must match the values of the kScale constants.
    static const char* const kWords[3] = {"EFL ", "GIH ", "FNB "};
    if (kind == kScaleSurfaces) {
        const double range[2] = {static_cast<double>(first), static_cast<double>(last)};
        out_message(out, kMsgSurfaceRange, range, 2);
    } else {
        out_text(out, kWords[kind]);
    }
    out_text(out, to ? "TO " : "BY ");
    if (out && out->real) out->real(out->context, value);
    out_end_line(out);

    // The f-number scaled BY a factor needs the present slopes as much as TO does.
    ParaxialWork& p = paraxial_work;
    if (to || kind == kScaleFNumber) {
        // Refreshes the heights and slopes that the scaling routines read from paraxial_work, at
        // wavelength 0 and without a listing.
        p.trace_wavelength = 0;
        p.listing_on = false;
        p.listing_mode = kParaxialListNone;
        p.x_aperture_factor = p.x_field_factor = 1.0;
        paraxial_trace(false);
    }
    double factor = value;
    const int mode = kind == kScaleSurfaces ? -1 : (to ? 0 : 1);
    int refused = 0;
    if (kind == kScaleFocalLength || kind == kScaleSurfaces)
        refused = scale_surfaces(first, last, &factor, mode);
    else if (kind == kScaleImageHeight)
        refused = scale_field(&factor, mode);
    else
        scale_aperture(&factor, mode);
    if (refused) return refused;

    // Setup runs after the data has been scaled, so when it fails its message is returned with the
    // scaled values still in place.
    if (paraxial_services.lens_setup) {
        int rc = paraxial_services.lens_setup();
        if (rc != 0) return format_offered_message(rc, lens.setup_surface);
    }
    // BY was given its factor, so just TO reports one. For the f-number it is the ratio of new to
    // old: from 8 to 4 gives 0.5.
    if (to) {
        out_message(out, kMsgFactorApplied, &factor, 1);
        out_end_line(out);
    }
    return 0;
}

}  // namespace vr
