// The object point command: sets the object point of all later real-ray work, aims and traces
// its reference ray and lists it.
#include <cmath>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_record.h"

namespace vr {

namespace {

// current_command selects the row: it decides the title, the trace mode and whether the partials
// are listed. A row other than these three gets the trace title.
constexpr int kRowReference = 808;
constexpr int kRowPartials = 809;
constexpr int kRowToggle = 811;
constexpr int kBitRedraw = 7;

constexpr int kMsgTitleReference = -3166;
constexpr int kMsgTitlePartials = -3172;
constexpr int kMsgTitleTrace = -3160;
constexpr int kMsgObjectLabel = -3207;
constexpr int kMsgPupilLabel = -3141;
constexpr int kMsgAfocalLabel = -3142;
constexpr int kMsgImageLabel = -3143;
constexpr int kMsgPlaneSphere = -3163;
constexpr int kMsgAfocalPupilSlopes = -3184;
constexpr int kMsgAfocalFieldSlopes = -3185;
constexpr int kMsgPupilPartials = -3173;
constexpr int kMsgFieldPartials = -3174;
// Printed in place of each traced value when the reference ray failed, so the listing keeps its
// columns.
constexpr double kFailed = 1e20;

// Held in the order of the command arguments (fby, fbx, fbz, fyrf, fxrf), y before x. The values
// count only while saved_point_active is 1.
double saved_point[5] = {0, 0, 0, 0, 0};
std::uint8_t saved_point_active = 0;

// The derivatives of the direction tangents L/M and K/M of the reference ray along one
// differential ray.
void slope_partials(const double* d, double s, double& dl, double& dk)
{
    const RayRecord& r = reference_ray;
    // Quotient rule: d(L/M) = (dL M - L dM) / M², with M² handed in as s. For L = 0.6, M = 0.8, dL
    // = 0.04, dM = -0.03 the result is (0.032 + 0.018) / 0.64 = 0.078.
    dl = (d[4] * r.dir_m - d[5] * r.dir_l) / s;
    dk = (d[3] * r.dir_m - d[5] * r.dir_k) / s;
}

void put_four(int message, const double v[4], bool failed)
{
    print_message(message);
    for (int i = 0; i < 3; ++i) put_real(failed ? kFailed : v[i]);
    put_real_line(failed ? kFailed : v[3]);
}

}  // namespace

void print_wavelength_note()
{
    // The stored index is 0-based and shown 1-based: index 2 prints as WAVELENGTH 3. The first
    // wavelength prints no note, only the line end.
    if (lens.current_wavelength != 0) print_format(" (WAVELENGTH %d)", lens.current_wavelength + 1);
    output_newline();
}

int object_point_command()
{
    static const char* const names[5] = {"fby", "fbx", "fbz", "fyrf", "fxrf"};
    if (int r = check_finite_range(0, 4, names)) return r;
    const int row = current_command;
    // The choice matters for afocal lenses only: aim_reference_ray replaces the mode with
    // kModeReference for all others.
    const int mode = row == kRowPartials ? kModeReference : 0;
    const bool redraw = flag_test(kBitRedraw) != 0;

    double v[5];
    for (int k = 0; k < 5; ++k) v[k] = arg_real(k);
    // The second toggled redraw goes back to the point saved by the first. object_point is set
    // here because the branch that later clears saved_point_active does not call store.
    if (row == kRowToggle && redraw && saved_point_active == 1) {
        for (int k = 0; k < 5; ++k) {
            v[k] = saved_point[k];
            // The restored values also go back into the arguments, so these agree with the point
            // listed; arguments that were not passed are skipped.
            if (k < arg_count && arg_vector[k]) {
                arg_vector[k]->type = 2;
                arg_vector[k]->value.r = v[k];
            }
        }
        object_point.fby = v[0];
        object_point.fbx = v[1];
        object_point.fbz = v[2];
        object_point.fyrf = v[3];
        object_point.fxrf = v[4];
    }
    // Refused before anything changes: the stored point, the wavelength and the reference ray
    // stay as they were.
    if (std::fabs(lens.sasd) > 1e-40 && (v[0] != 0 || v[1] != 0 || v[2] != 0)) return kMsgSasdOffAxis;

    reference_ray.fby = v[0];
    reference_ray.fbx = v[1];
    reference_ray.fbz = v[2];
    if (arg_present(5)) {
        // Widened before the subtraction so that the smallest int cannot overflow. With 3
        // wavelengths, 3 gives index 2, while 0 and 4 both fall back to index 0.
        const long long w = static_cast<long long>(arg_int(5)) - 1;
        lens.current_wavelength = w < 0 || w >= lens.wavelength_count ? 0 : static_cast<int>(w);
    }
    // Replaces only the five coordinates; the wavelength number, its ownership and the mode word
    // are carried over from the stored point.
    auto store = [&v] { object_point = ObjectPoint{v[0], v[1], v[2], v[3], v[4], object_point.wavelength_number,
                                                   object_point.own_wavelength, object_point.mode}; };
    // A redraw of a row other than the toggle traces its own arguments but leaves object_point
    // alone, so later work keeps the stored point.
    if (!redraw) {
        store();
    } else if (row == kRowToggle) {
        if (saved_point_active == 0) {
            saved_point_active = 1;
            // The old point must be copied before store overwrites it.
            saved_point[0] = object_point.fby;
            saved_point[1] = object_point.fbx;
            saved_point[2] = object_point.fbz;
            saved_point[3] = object_point.fyrf;
            saved_point[4] = object_point.fxrf;
            store();
        } else {
            saved_point_active = 0;
        }
    }

    // The arguments come y first, but set_object_point takes x first, hence v[4] before v[3].
    int result = set_object_point(v[4], v[3], mode);
    const RayRecord& r = reference_ray;
    // A ray error takes precedence over the returned code; without one, a code such as that of the
    // pupil ranges stands. The toggle row then reports success in either case, and a failure shows
    // only as kFailed in the columns.
    if (r.error != 0) result = kMsgAimFailed;
    if (row == kRowToggle) result = 0;
    const bool failed = r.error != 0;
    auto value = [failed](double x) { return failed ? kFailed : x; };

    print_message(row == kRowReference ? kMsgTitleReference
                  : row == kRowPartials ? kMsgTitlePartials
                                        : kMsgTitleTrace);
    print_wavelength_note();
    note_current_configuration();
    print_message(kMsgObjectLabel);
    put_real(r.fby);
    put_real(r.fbx);
    put_real(r.fbz);
    output_newline();
    print_message(kMsgPupilLabel);
    // The requested target fractions come first, then the pupil coordinates found for them.
    put_real(v[3]);
    put_real(v[4]);
    put_real(value(r.found_fyrf));
    put_real(value(r.found_fxrf));
    output_newline();
    if (lens.afocal) {
        print_message(kMsgAfocalLabel);
        // A ray at right angles to the axis has no finite tangent; 0 is printed instead of
        // dividing by zero.
        const bool flat = std::fabs(r.dir_m) < 1e-40;
        put_real(value(flat ? 0 : r.dir_l / r.dir_m));
        put_real(value(flat ? 0 : r.dir_k / r.dir_m));
    } else {
        print_message(kMsgImageLabel);
        // place_image_frame moves the image point into the frame's origin and zeroes the ray's own
        // x and y, so with a curved image the position has to be read from the origin.
        const bool framed = curved_image_frame && image_space_frame;
        put_real(value(framed ? image_space_frame->origin[1] : r.y));
        put_real(value(framed ? image_space_frame->origin[0] : r.x));
    }
    put_real(value(r.res_w));
    put_real(value(r.res_v));
    put_real(value(r.optical_path));
    if (!lens.afocal) {
        if (failed) {
            // The limit equals the radius set_reference_sphere_radius gives a plane, so such a
            // sphere is listed in words. The sign is turned for a ray running towards -z.
            put_real(kFailed);
        } else if (std::fabs(r.ref_sphere_radius) < 9.9e7 && lens.wrsp != 0) {
            put_real(r.dir_m < 0 ? -r.ref_sphere_radius : r.ref_sphere_radius);
        } else {
            print_message(kMsgPlaneSphere);
        }
    }
    output_newline();

    if (row == kRowPartials) {
        if (lens.afocal) {
            double s = r.dir_m * r.dir_m;
            // Keeps slope_partials from dividing by zero when the ray has no z component.
            if (s < 1e-40) s = 1;
            double p[4], f[4];
            slope_partials(differential_rays[0], s, p[0], p[1]);
            slope_partials(differential_rays[1], s, p[2], p[3]);
            // Differential ray 3 is the field derivative in y and ray 2 the one in x, so 3 goes
            // first to keep y before x.
            slope_partials(differential_rays[3], s, f[0], f[1]);
            slope_partials(differential_rays[2], s, f[2], f[3]);
            put_four(kMsgAfocalPupilSlopes, p, failed);
            put_four(kMsgAfocalFieldSlopes, f, failed);
        } else {
            // Within each differential ray element 1 is the y shift and element 0 the x shift,
            // again listed y first.
            const double p[4] = {differential_rays[0][1], differential_rays[0][0], differential_rays[1][1],
                                 differential_rays[1][0]};
            const double f[4] = {differential_rays[3][1], differential_rays[3][0], differential_rays[2][1],
                                 differential_rays[2][0]};
            put_four(kMsgPupilPartials, p, failed);
            put_four(kMsgFieldPartials, f, failed);
        }
    }
    return report_object_point_result(result);
}

}  // namespace vr
