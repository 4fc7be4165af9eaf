// Single rays listed surface by surface, and ray fans across the pupil listed against the
// reference ray of the current object point.
#include <cmath>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

namespace {

// Carries out two kinds of listing command: one ray followed through the lens with a line per
// surface, and a fan of rays with a line per ray. Each command checks its arguments, takes the
// object point from them or from the shared reference ray, and then steps a ray record until it
// reaches its last surface or fails. Both work on the global lens state, so a wavelength or image
// frame switched for the listing has to be put back afterwards.
constexpr int kRowSingleRay = 814;
constexpr int kRowSingleRayXyz = 815;
constexpr double kDegrees = 57.29577951308232;
// Printed in a fan column when the ray did not get far enough to give a value, so that the line
// keeps its number of columns.
constexpr double kFailed = 1e20;

// The notes on values give the type and order of the arguments a message takes; the print_message
// calls below must pass them in that order.
constexpr int kMsgTitle814Global = -3171;   // values: int
constexpr int kMsgTitle814 = -3170;
constexpr int kMsgTitle815Global = -3196;   // values: int
constexpr int kMsgTitle815 = -3197;
constexpr int kMsgTitleGlobal = -3168;      // values: int, real, real, real
constexpr int kMsgTitle = -3154;            // values: real, real, real
constexpr int kMsgColumnsNumberDirections = -3175;
constexpr int kMsgColumnsNumber = -3176;
constexpr int kMsgColumnsDirections = -3144;
constexpr int kMsgColumns = -3145;
constexpr int kMsgStartLine814 = -3169;
constexpr int kMsgStartLine815 = -3198;
constexpr int kMsgPupilToImage = -3186;
constexpr int kMsgPupil = -3146;
constexpr int kMsgAimEnp = -3201;
constexpr int kMsgAimRrr = -3202;
constexpr int kMsgAimWrm = -3203;
constexpr int kMsgAimXrm = -3204;
constexpr int kMsgAimTel = -3205;
constexpr int kMsgAimDefault = -3206;

constexpr int kMsgFanTitle = -3155;         // values: real, real, real
constexpr int kMsgFanY = -3147;
constexpr int kMsgFanX = -3148;
constexpr int kMsgFanLeadY = -3153;
constexpr int kMsgFanLeadX = -3156;
constexpr int kMsgFanTransverse = -3151;
constexpr int kMsgFanOpdFirst = -3150;
constexpr int kMsgFanOpd = -3149;
constexpr int kMsgFanSineFirst = -3188;
constexpr int kMsgFanSine = -3187;
constexpr int kMsgFanOffset = -3152;

int aiming_message()
{
    switch (lens.ray_aiming_mode) {
    case kAimEntrancePupil: return kMsgAimEnp;
    case kAimRimReferenceRays: return kMsgAimRrr;
    case kAimWideAngle: return kMsgAimWrm;
    case kAimExtendedAperture: return kMsgAimXrm;
    case kAimTelecentric: return kMsgAimTel;
    default: return kMsgAimDefault;
    }
}

struct ListFrame {
    bool global = false;
    int gcs = 1;
};

// Converts v in place, or leaves it alone in a local listing. Pass add_origin as 1 for a point and
// 0 for a direction or normal, which must be turned but not shifted.
void to_listing_frame(const ListFrame& f, int surface, double v[3], int add_origin)
{
    if (f.global) transform_between_surfaces(v, surface, f.gcs, add_origin);
}

// Incidence and exit angles in degrees from the direction and the unit normal.
void print_direction_line(double k, double l, double m, double nx, double ny, double nz, double cos_i,
                          double path, bool exit_twice)
{
    // A cosine that rounding has pushed past 1 would make acos return NaN, so it counts as an
    // angle of 0.
    double ai = std::fabs(cos_i) > 1 ? 0 : std::acos(std::fabs(cos_i));
    // The length of the cross product of two unit vectors is the sine of the angle between them.
    // Direction (0, 0.6, 0.8) and normal (0, 0, 1) give cx = 0.6, the others 0, and so an exit
    // angle of 36.87 degrees.
    const double cx = l * nz - m * ny, cy = m * nx - k * nz, cz = k * ny - l * nx;
    const double sc = std::sqrt(cx * cx + cy * cy + cz * cz);
    double ae = sc > 1 ? M_PI / 2 : std::asin(sc);
    // Both angles turn negative when the ray runs against the normal; the comma keeps both
    // assignments under the one condition.
    if (nx * k + ny * l + nz * m < 0) ai = -ai, ae = -ae;
    // The object surface has no incidence cosine and passes 0, which would show as 90 degrees, so
    // its exit angle fills both columns.
    if (exit_twice) ai = ae;
    output_spaces(6);
    put_real(l);
    put_real(k);
    put_real(m);
    put_real(ai * kDegrees);
    put_real(ae * kDegrees);
    put_real_line(path);
}

// Prints the ray as it stands on its current surface. The record is not const because its normal
// may be normalized here; the converted coordinates are copies, so the trace can go on from the
// record.
void list_ray_at_surface(RayRecord& ray, bool direction_lines, const ListFrame& frame, bool number_column)
{
    int s = ray.surface;
    // Sub-surface points are listed only with lens.gprt set and are numbered onward from their
    // surface: surface 5 with sub_surface 2 shows as 7, though its coordinates still belong to
    // surface 5.
    if (ray.sub_surface > 0) {
        if (!lens.gprt) return;
        s = ray.surface + ray.sub_surface;
    }
    const SurfaceRecord& rec = surface_table[ray.surface];
    // A blank line sets off a surface that follows a space of index exactly 1 at the first
    // wavelength. Within a group only position 1 gets it, and s > 1 leaves out surface 1, for
    // which the command prints a blank line itself after the object surface.
    if (s > 1 && ray.sub_surface <= 0 && surface_table[ray.surface - 1].index_table &&
        surface_table[ray.surface - 1].index_table[0] == 1.0 &&
        (rec.group_kind == kGroupNone || rec.group_position == 1))
        output_newline();
    double p[3] = {ray.x, ray.y, ray.z};
    double d[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
    to_listing_frame(frame, ray.surface, p, 1);
    to_listing_frame(frame, ray.surface, d, 0);
    print_format("%3d   ", s);
    put_real(p[1]);
    put_real(p[0]);
    put_real(p[2]);
    // Angles of the ray projected onto the YZ and XZ planes. atan2 copes with a zero Z component
    // and gives more than 90 degrees for a ray running backwards: (0, 0.6, -0.8) shows 143.13 in
    // the Y column.
    put_real(std::atan2(d[1], d[2]) * kDegrees);
    put_real(std::atan2(d[0], d[2]) * kDegrees);
    if (number_column) {
        put_real(ray.step_length);
        put_real_line(s);
    } else {
        put_real_line(ray.step_length);
    }
    if (!direction_lines) return;
    // normal_len2 is the squared length of the normal, and cos_incidence carries the length as a
    // factor. A normal (0, 0, 2) with cosine 1.6 becomes (0, 0, 1) and 0.8; setting normal_len2 to
    // 1 prevents a second division. A nearly zero normal is left as it is.
    if (ray.normal_len2 != 1 && ray.normal_len2 > 1e-80) {
        const double q = std::sqrt(ray.normal_len2);
        ray.normal_x /= q;
        ray.normal_y /= q;
        ray.normal_z /= q;
        ray.cos_incidence /= q;
        ray.normal_len2 = 1;
    }
    double n[3] = {ray.normal_x, ray.normal_y, ray.normal_z};
    to_listing_frame(frame, ray.surface, n, 0);
    print_direction_line(d[0], d[1], d[2], n[0], n[1], n[2], ray.cos_incidence, ray.optical_path, false);
}

// Takes point and normal from object_surface_point and just the direction from the ray, which must
// have been started already; step and path are zero here.
void list_object_surface(const RayRecord& ray, bool direction_lines, const ListFrame& frame, bool number_column)
{
    double p[3] = {object_surface_point.x, object_surface_point.y, object_surface_point.z};
    double d[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
    double n[3] = {object_surface_point.nx, object_surface_point.ny, object_surface_point.nz};
    to_listing_frame(frame, 0, p, 1);
    to_listing_frame(frame, 0, d, 0);
    to_listing_frame(frame, 0, n, 0);
    print_format("%3d   ", 0);
    put_real(p[1]);
    put_real(p[0]);
    put_real(p[2]);
    put_real(std::atan2(d[1], d[2]) * kDegrees);
    put_real(std::atan2(d[0], d[2]) * kDegrees);
    if (number_column) {
        put_real(0);
        put_real_line(0);
    } else {
        put_real_line(0);
    }
    if (direction_lines) print_direction_line(d[0], d[1], d[2], n[0], n[1], n[2], 0, 0, true);
}

// The current wavelength of a listing that traces at another one, put back when it ends.
class WavelengthChange {
public:
    // Call it once at most per object, since a second call would save the wavelength already
    // changed. Clearing the flag makes the command retrace the reference ray at the new
    // wavelength.
    void change_to(int w)
    {
        saved_ = lens.current_wavelength;
        changed_ = true;
        lens.current_wavelength = w;
        flag_clear(kBitObjectPointSet);
    }
    ~WavelengthChange()
    {
        if (!changed_) return;
        lens.current_wavelength = saved_;
        for (int b = 43; b <= 46; ++b) flag_clear(b);
    }

private:
    int saved_ = 0;
    bool changed_ = false;
};

}  // namespace

// Rows 814 and 815 give the whole start of the ray as arguments; any other row gives a pupil point
// for the current object point. A ray that fails ends the listing where it is, with return 0.
int single_ray_command()
{
    const int row = current_command;
    const bool explicit_start = row == kRowSingleRayXyz;
    const bool pupil_row = row == kRowSingleRay || explicit_start;
    static const char* const pupil_names[5] = {"fby", "fbx", "fbz", "fyrf", "fxrf"};
    static const char* const start_names[6] = {"start y", "start x", "start z", "direction L", "direction K",
                                               "direction M"};
    static const char* const pupil_only[2] = {"fyrf", "fxrf"};
    // Argument positions differ by row. The last surface follows first_arg directly and the number
    // column switch comes after that, so row 814 has them at 8, 9 and 10.
    int first_arg, wavelength_arg;
    if (row == kRowSingleRay) {
        if (int r = check_finite_range(2, 6, pupil_names)) return r;
        first_arg = 8;
        wavelength_arg = 7;
    } else if (explicit_start) {
        if (int r = check_finite_range(2, 7, start_names)) return r;
        first_arg = 9;
        wavelength_arg = 8;
    } else {
        if (int r = check_finite_range(3, 4, pupil_only)) return r;
        first_arg = 5;
        wavelength_arg = 8;
    }
    const int image = lens.image_surface;
    if (int r = check_int_range(first_arg, "first surface", 0, image)) return r;
    if (int r = check_int_range(first_arg + 1, "last surface", 0, image)) return r;
    // The explicit rows trace at the wavelength they name: one outside the lens would read
    // past the index tables.
    if (pupil_row) {
        if (int r = check_int_range(wavelength_arg, "wavelength number", 1, lens.wavelength_count)) return r;
    } else if (arg_present(wavelength_arg)) {
        if (int r = check_int_range(wavelength_arg, "wavelength number", 0, lens.wavelength_count)) return r;
    }

    const bool direction_lines = arg_int(0) != 0;
    ListFrame frame;
    frame.global = arg_int(1) != 0;
    frame.gcs = lens.global_coordinate_surface;
    const bool number_column = arg_int(first_arg + 2) != 0;

    RayRecord ray{};
    WavelengthChange wavelength;
    double given_fyrf = 0, given_fxrf = 0;
    if (row == kRowSingleRay) {
        ray.fby = arg_real(2);
        ray.fbx = arg_real(3);
        ray.fbz = arg_real(4);
        ray.fyrf = arg_real(5);
        ray.fxrf = arg_real(6);
        ray.wavelength = arg_int(7) - 1;
    } else if (explicit_start) {
        ray.fby = arg_real(2);
        ray.fbx = arg_real(3);
        ray.fbz = arg_real(4);
        ray.fyrf = arg_real(5);
        ray.fxrf = arg_real(6);
        ray.dir_m_in = arg_real(7);
        ray.wavelength = arg_int(8) - 1;
    } else {
        const int w = arg_present(8) ? arg_int(8) : 0;
        // Arguments count wavelengths from 1 and the tables from 0, so 2 selects index 1. Zero, or
        // the wavelength already in use, changes nothing and lets a valid reference ray stand.
        if (w >= 1 && w <= lens.wavelength_count && w - 1 != lens.current_wavelength) wavelength.change_to(w - 1);
        if (!flag_test(kBitObjectPointSet)) {
            const int r = retrace_reference_ray();
            if (r != 0) return report_object_point_result(r);
        }
        ray.fbx = reference_ray.fbx;
        ray.fby = reference_ray.fby;
        ray.fbz = reference_ray.fbz;
        ray.wavelength = lens.current_wavelength;
        given_fyrf = ray.fyrf = arg_real(3);
        given_fxrf = ray.fxrf = arg_real(4);
    }
    ray.trace_mode = kModeListed;
    const double start[6] = {ray.fby, ray.fbx, ray.fbz, ray.fyrf, ray.fxrf, ray.dir_m_in};

    // Zero for both means the image alone. A last surface before a nonzero first one is raised to
    // it: 5 and 2 list surface 5, while 0 and 5 list the object surface and surfaces 1 to 5.
    int F = arg_int(first_arg), L = arg_int(first_arg + 1);
    if (!pupil_row && arg_int(2) != 0) F = 1, L = image;
    if (F == 0 && L == 0) {
        F = L = image;
    } else if (F != 0 && L < F) {
        L = F;
    }
    const bool to_image = !pupil_row && L == image;
    if (frame.global) compute_global_coordinates(0);

    const bool headers = output_prefs.output_text != 0;
    if (headers) {
        if (pupil_row) {
            if (frame.global)
                print_message(row == kRowSingleRay ? kMsgTitle814Global : kMsgTitle815Global, {fmt_int(frame.gcs)});
            else
                print_message(row == kRowSingleRay ? kMsgTitle814 : kMsgTitle815);
            if (ray.wavelength != 0) print_format(" (WAVELENGTH %d)", ray.wavelength + 1);
            output_newline();
        } else {
            if (frame.global)
                print_message(kMsgTitleGlobal, {fmt_int(frame.gcs), fmt_real(object_point.fby),
                                                fmt_real(object_point.fbx), fmt_real(object_point.fbz)});
            else
                print_message(kMsgTitle, {fmt_real(object_point.fby), fmt_real(object_point.fbx),
                                          fmt_real(object_point.fbz)});
            print_wavelength_note();
        }
        note_current_configuration();
        print_message(number_column ? (direction_lines ? kMsgColumnsNumberDirections : kMsgColumnsNumber)
                                    : (direction_lines ? kMsgColumnsDirections : kMsgColumns));
        output_newline();
    }

    if (explicit_start)
        start_ray_from_coordinates(ray);
    else
        start_ray(ray, nullptr);
    if (ray.error != 0) return 0;
    if (F == 0) {
        list_object_surface(ray, direction_lines, frame, number_column);
        if (surface_table[0].index_table && surface_table[0].index_table[0] == 1.0) output_newline();
    }
    // Each surface needs the ray from the one before, so surfaces ahead of F are traced without
    // being listed: F = 3 and L = 5 trace 1 to 5 and print 3 to 5.
    while (ray.error == 0 && ray.surface < L) {
        trace_to_next_surface(ray);
        if (ray.error == 0 && ray.surface >= F) {
            // With a curved image frame the ray is finished before its image line is printed, so
            // the line shows the finished record; otherwise the finish waits until after the loop.
            // The two conditions exclude each other, so a ray is not finished twice.
            if (!pupil_row && curved_image_frame && ray.surface == image) finish_ray_at_image(ray);
            list_ray_at_surface(ray, direction_lines, frame, number_column);
        }
    }
    if (ray.error != 0) return 0;
    if (row == kRowSingleRay || explicit_start) {
        if (headers) {
            print_message(explicit_start ? kMsgStartLine815 : kMsgStartLine814);
            output_spaces(6);
        }
        // Object point and pupil (five values), or start point and direction (six).
        const int values = explicit_start ? 6 : 5;
        for (int k = 0; k + 1 < values; ++k) put_real(start[k]);
        put_real_line(start[values - 1]);
        return 0;
    }
    if (to_image && !curved_image_frame) finish_ray_at_image(ray);
    if (headers) {
        print_message(to_image ? kMsgPupilToImage : kMsgPupil);
        output_spaces(6);
    }
    put_real(given_fyrf);
    put_real(given_fxrf);
    output_spaces(2);
    print_message(aiming_message());
    if (to_image) {
        output_spaces(17);
        put_real(ray.opd);
    }
    output_newline();
    return 0;
}

// ---- Ray fans ----------------------------------------------------------------------------------

namespace {

// Values of the reference ray at the first wavelength: image point, direction, slopes, sphere
// radius and the point V1 where the ray crosses that sphere. They stay at their defaults when the
// fan is at the first wavelength itself.
struct FirstWavelengthReference {
    double P1[3] = {0, 0, 0};
    double D1[3] = {0, 0, 0};
    double slope_k1 = 0, slope_l1 = 0;
    double R1 = 1e-40;
    double V1[3] = {0, 0, 0};
};

double dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The OPD of a ray at another wavelength referred to the first wavelength's reference sphere.
double chromatic_opd_shift(const RayRecord& ray, const FirstWavelengthReference& w1)
{
    const RayRecord& ref = reference_ray;
    const double* idx = surface_table[lens.image_surface - 1].index_table;
    const double n = idx ? idx[ray.wavelength] : 1;
    const double P[3] = {ray.x, ray.y, ray.z};
    const double D[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
    double delta;
    if (!lens.afocal) {
        // Finds where the ray meets the sphere of radius R1 about P1. The wanted root is t = c /
        // s, the other root being s: for P = P1 and R1 = 100, c = -10000, s = -100 and t = 100, so
        // Q lies 100 back along the ray. For a ray that misses, d is held at 0.
        const double v[3] = {w1.P1[0] - P[0], w1.P1[1] - P[1], w1.P1[2] - P[2]};
        const double c = dot3(v, v) - w1.R1 * w1.R1;
        const double b = dot3(v, D);
        const double d = std::fmax(b * b - c, 0.0);
        const double s = w1.R1 > 0 ? -b - std::sqrt(d) : std::sqrt(d) - b;
        const double t = std::fabs(s) > 1e-40 ? c / s : 0;
        const double Q[3] = {P[0] - t * D[0], P[1] - t * D[1], P[2] - t * D[2]};
        const double qv[3] = {Q[0] - w1.V1[0], Q[1] - w1.V1[1], Q[2] - w1.V1[2]};
        const double pr[3] = {ref.x - w1.P1[0], ref.y - w1.P1[1], ref.z - w1.P1[2]};
        delta = std::fabs(w1.R1) > 1e-40 ? -(n / w1.R1) * dot3(qv, pr) : 0;
    } else {
        // Without a sphere, the ray is taken back to the plane through P1 at right angles to D1,
        // and the shift follows from the difference of the two reference slopes.
        const double dd = dot3(D, w1.D1);
        const double pp[3] = {P[0] - w1.P1[0], P[1] - w1.P1[1], P[2] - w1.P1[2]};
        const double t = std::fabs(dd) > 1e-40 ? dot3(pp, w1.D1) / dd : 0;
        if (std::fabs(ref.dir_m) < 1e-40) {
            delta = 0;
        } else {
            delta = n * ((P[0] - t * D[0] - w1.P1[0]) * (w1.slope_k1 - ref.dir_k / ref.dir_m) +
                         (P[1] - t * D[1] - w1.P1[1]) * (w1.slope_l1 - ref.dir_l / ref.dir_m));
        }
    }
    if (lens.opd_wavefront)
        delta *= lens.lens_units * 1000 / lens.wavelength_table[ray.wavelength].wavelength;
    return delta;
}

struct SineCondition {
    double g = 0, Rr = 0, D = 0, k = 0;
    bool sine_form = false;
};

// Reads the reference ray and the first differential ray, so it has to run after the retraces that
// precede the fan. The formula for g is the quotient rule applied to dir_l / dir_m.
SineCondition sine_setup()
{
    const RayRecord& r = reference_ray;
    SineCondition sc;
    const double s = r.dir_m * r.dir_m;
    const double* d = differential_rays[0];
    sc.g = s < 1e-40 ? 0 : (d[4] * r.dir_m - d[5] * r.dir_l) / s;
    sc.Rr = r.ref_sphere_radius;
    if (r.dir_m < 0) sc.g = -sc.g, sc.Rr = -sc.Rr;
    sc.D = sc.Rr + r.res_w;
    const double hm = lens.start_axial_height, T = surface_table[0].thickness;
    sc.k = std::fabs(T) < 1e-40 ? 0 : hm * hm / (T * T);
    sc.sine_form = (0.1 * std::fabs(T) <= std::fabs(hm) && !lens.epxy) ||
                   (std::fabs(T) < 1e8 && lens.telecentric_flag);
    return sc;
}

// Returns 0 when the product of the terms is 1, and also for a pupil height below 1e-8. With k =
// 0.0025 and fyrf = 0.5 the form without sine_form gives c = 1 / sqrt(1.000625) = 0.99969.
double sine_value(const RayRecord& ray, const SineCondition& sc, double fyrf)
{
    const double a = std::fabs(ray.res_v) < 1e-40 ? 0 : -ray.res_y / ray.res_v;
    const double b = (a + sc.Rr) * ray.dir_l;
    const double ib = std::fabs(b) < 1e-40 ? 0 : 1 / b;
    double p = fyrf, c;
    if (sc.sine_form) {
        const double q = (1 - p * p) * sc.k + 1;
        if (q < 0) {
            p = c = 0;
        } else {
            p = p / std::sqrt(q);
            c = std::sqrt(q) / std::sqrt(sc.k + 1);
        }
    } else {
        c = 1 / std::sqrt(p * p * sc.k + 1);
    }
    if (std::fabs(p) < 1e-8) return 0;
    return c * p * ib * sc.D * sc.g - 1;
}

}  // namespace

int ray_fan_listing_command()
{
    static const char* const limit_names[3] = {"lower pupil limit", "upper pupil limit", "offset"};
    if (int r = check_int_range(1, "output kind", 0, 2)) return r;
    if (int r = check_int_range(2, "number of rays", 0, kMaxFanRays)) return r;
    if (int r = check_finite_range(3, 5, limit_names)) return r;
    const bool y_fan = arg_int(0) == 0;
    const int kind = arg_int(1);
    const bool axial = object_point.fbx == 0 && object_point.fby == 0 && object_point.fbz == 0;
    // An axial Y fan with OPD output also fills a sine column from the differential ray, so the
    // reference ray is retraced for it even when the flag is set.
    if (!flag_test(kBitObjectPointSet) || (y_fan && kind != 0 && !lens.afocal && axial)) {
        const int r = retrace_reference_ray();
        if (r != 0) return report_object_point_result(r);
    }
    ref_sphere_missed = 0;

    int n = arg_int(2);
    const bool lower_given = arg_present(3);
    // An X fan that starts at 0 covers half the pupil, so it gets half the rays, made odd: 21
    // gives 10 and then 11.
    if (n == 0) {
        if (y_fan || (lower_given && arg_real(3) != 0)) {
            n = lens.fan_rays;
        } else {
            n = lens.fan_rays / 2;
            if (n % 2 == 0) n += 1;
        }
    }
    n = std::max(1, std::min(n, kMaxFanRays));
    double lo = arg_real(3);
    if (arg_int(0) == 1 && !lower_given) lo = 0;
    const double hi = arg_real(4), off = arg_real(5);

    const RayRecord kept = reference_ray;
    const bool enp = lens.ray_aiming_mode == kAimEntrancePupil;
    // The coordinate the fan does not sweep is held at that of the reference ray plus the offset;
    // with entrance pupil aiming it is the offset alone.
    const double other = off + (enp ? 0 : (y_fan ? kept.found_fxrf : kept.found_fyrf));

    print_message(kMsgFanTitle, {fmt_real(object_point.fby), fmt_real(object_point.fbx), fmt_real(object_point.fbz)});
    print_wavelength_note();
    note_current_configuration();
    print_message(y_fan ? kMsgFanY : kMsgFanX);
    output_newline();

    FirstWavelengthReference w1;
    const bool first_wavelength = lens.current_wavelength == 0;
    if (!first_wavelength) {
        const int w = lens.current_wavelength;
        lens.current_wavelength = 0;
        int r = retrace_reference_ray();
        // Put back before the result is looked at, so a failed trace cannot leave the lens at the
        // wrong wavelength. The values are copied into w1 because the next retrace overwrites
        // reference_ray.
        lens.current_wavelength = w;
        const RayRecord& ref = reference_ray;
        if (r == 0) {
            w1.P1[0] = ref.x, w1.P1[1] = ref.y, w1.P1[2] = ref.z;
            w1.D1[0] = ref.dir_k, w1.D1[1] = ref.dir_l, w1.D1[2] = ref.dir_m;
            if (std::fabs(ref.dir_m) >= 1e-40) {
                w1.slope_k1 = ref.dir_k / ref.dir_m;
                w1.slope_l1 = ref.dir_l / ref.dir_m;
            }
            if (!lens.afocal) {
                w1.R1 = ref.ref_sphere_radius;
                for (int i = 0; i < 3; ++i) w1.V1[i] = w1.P1[i] - w1.R1 * w1.D1[i];
            }
        }
        const std::uint8_t framed = curved_image_frame;
        // The second retrace runs without the curved frame, and its result is then moved into
        // image_space_frame by hand: the origin comes off before the rotation, and the direction
        // is just rotated.
        curved_image_frame = 0;
        r = retrace_reference_ray();
        curved_image_frame = framed;
        if (r != 0) return report_object_point_result(r);
        if (framed && image_space_frame) {
            RayRecord& ref2 = reference_ray;
            const ImageSpaceFrame& f = *image_space_frame;
            ref2.x -= f.origin[0];
            ref2.y -= f.origin[1];
            ref2.z -= f.origin[2];
            rotate_by_frame_record(f, ref2.x, ref2.y, ref2.z);
            rotate_by_frame_record(f, ref2.dir_k, ref2.dir_l, ref2.dir_m);
        }
    }
    const RayRecord& ref = reference_ray;

    const bool sine_case = y_fan && axial && !lens.afocal && kind != 0;
    SineCondition sc;
    print_message(y_fan ? kMsgFanLeadY : kMsgFanLeadX);
    if (kind != 1) print_message(kMsgFanTransverse);
    if (kind != 0) {
        if (sine_case) {
            print_message(first_wavelength ? kMsgFanSineFirst : kMsgFanSine);
            sc = sine_setup();
        } else {
            print_message(first_wavelength ? kMsgFanOpdFirst : kMsgFanOpd);
        }
    }
    output_newline();

    const double a = surface_table[lens.reference_surface].aperture_radius;
    const double inv_a = std::fabs(a) < 1e-40 ? 1 : 1 / std::fabs(a);
    // The fan runs from hi down to lo inclusive: 1 and -1 with 5 rays give steps of 0.5. Two rays
    // use the whole span as their step, and a single ray sits at hi.
    double step = hi - lo;
    if (n > 2) step /= n - 1;
    const bool chromatic = !lens.nolc && !first_wavelength && std::fabs(ref.dir_m) > 1e-40;
    for (int i = 1; i <= n; ++i) {
        if (poll_escape() != 0) break;
        const double own = hi - (i - 1) * step;
        RayRecord ray{};
        ray.fbx = ref.fbx;
        ray.fby = ref.fby;
        ray.fbz = ref.fbz;
        ray.wavelength = lens.current_wavelength;
        ray.trace_mode = kModeImage;
        ray.fyrf = y_fan ? own : other;
        ray.fxrf = y_fan ? other : own;
        start_ray(ray, nullptr);
        double h = kFailed;
        while (ray.error == 0 && ray.surface < lens.reference_surface) trace_to_next_surface(ray);
        if (ray.error == 0) {
            // Relative height at the reference surface, signed by the coordinate the fan sweeps: y
            // = -3 on a radius of 6 gives -0.5. It is taken on the way, so a ray lost later still
            // shows it.
            h = std::sqrt(ray.x * ray.x + ray.y * ray.y) * inv_a;
            const double c_own = y_fan ? ray.y : ray.x, c_other = y_fan ? ray.x : ray.y;
            if (h > 1e-40) h = std::copysign(h, std::fabs(c_own) < 1e-40 ? c_other : c_own);
            while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
            if (ray.error == 0) finish_ray_at_image(ray);
        }
        const bool ok = ray.error == 0;
        auto value = [ok](double v) { return ok ? v : kFailed; };
        output_int(i);
        put_real(std::fabs(own) < 1e-8 ? 0 : own);
        put_real(std::fabs(h) < 1e-8 ? 0 : h);
        const bool shift = ok && chromatic;
        double slope_y = ray.res_v, slope_x = ray.res_u;
        // The ray's values are measured from the reference ray of its own wavelength; adding the
        // difference between the two references refers them to the first wavelength: 0.002 with
        // slopes 0.101 and 0.100 becomes 0.003.
        if (shift) {
            slope_y += ref.dir_l / ref.dir_m - w1.slope_l1;
            slope_x += ref.dir_k / ref.dir_m - w1.slope_k1;
        }
        put_real(value(slope_y));
        put_real(value(slope_x));
        if (kind != 1) {
            double t[3] = {ray.res_y, ray.res_x, ray.res_z};
            if (shift) {
                t[0] += ref.y - w1.P1[1];
                t[1] += ref.x - w1.P1[0];
                t[2] += ref.z - w1.P1[2];
            }
            for (double v : t) put_real(value(v));
        }
        if (kind != 0) {
            double opd = ray.opd;
            if (shift) opd += chromatic_opd_shift(ray, w1);
            put_real(value(opd));
            if (first_wavelength) put_real(value(ray.chrom_path));
            if (sine_case) put_real(ok ? sine_value(ray, sc, own) : kFailed);
        }
        output_newline();
    }
    if (off != 0) {
        print_message(kMsgFanOffset);
        put_real_line(off);
    }
    // The reference ray may have been shifted by hand above, so under the curved frame it is
    // traced again before the command ends.
    if (reference_ray.wavelength != kept.wavelength || curved_image_frame) retrace_reference_ray();
    return kind != 0 && ref_sphere_missed ? kMsgSphereMissed : 0;
}

}  // namespace vr
