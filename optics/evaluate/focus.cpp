// Focus adjustment: moves the image by the paraxial focus error or by a best focus found from an
// on-axis ray set, and re-runs lens setup.
#include <cmath>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

namespace {

// Works out an axial shift, adds it to the thickness stored at the image surface and runs the lens
// setup again. The shift comes either from the axial height and slope of the last setup or from
// find_best_focus(), which borrows the global object point and ray set for an on-axis trace and
// puts the point back before the lens is changed.
constexpr int kBitLensSheet = 29;
constexpr int kMsgAdjustTitle = -3027;
constexpr int kMsgAdjustShift = -3028;

}  // namespace

// Returns 0 or the error of the on-axis trace, with shift left at 0 on failure. There is no early
// return, so the saved state is restored on either path.
int find_best_focus(double& shift, bool wavefront, bool polychromatic)
{
    const ObjectPoint saved_point = object_point;
    RaySetConditions* c = lens.spot_conditions;
    const std::uint8_t saved_poly = c ? c->polychromatic : 0;
    object_point.fby = object_point.fbx = object_point.fbz = 0;
    object_point.fyrf = object_point.fxrf = 0;
    object_point.own_wavelength = 0;
    object_point.mode = 0;
    shift = 0;
    int e = retrace_reference_ray();
    int fit_w = lens.current_wavelength;
    // One more than the number of entries: three entries give 4, which cannot be mistaken for an
    // index from 0 to 2.
    if (polychromatic) fit_w = int(wavelength_ray_counts.size()) + 1;
    if (c) c->polychromatic = polychromatic ? 1 : 0;
    if (e == 0) {
        invalidate_ray_set();
        e = prepare_ray_set();
    }
    if (e == 0) {
        if (wavefront) {
            double a = 0, b = 0, f = 0;
            fit_reference_tilt_focus(fit_w, a, b, f, false);
            shift = f;
        } else {
            shift = best_focus_shift(1);
        }
    }
    if (c) c->polychromatic = saved_poly;
    object_point = saved_point;
    // Must follow the restore above, so that the reference ray belongs to the caller's point
    // again; the on-axis rays are then dropped.
    retrace_reference_ray();
    invalidate_ray_set();
    tolerance_results_stale = 1;
    return e;
}

int adjust_focus(int mode)
{
    const bool quiet = flag_test(kBitLensSheet) != 0 || reading_lens_file != 0;
    if (!quiet) print_message(kMsgAdjustTitle);
    double shift = 0;
    int e = 0;
    switch (mode) {
    case 100:
        if (std::fabs(setup_axial_slope) < 1e-40) return kMsgZeroSlope;
        // The distance at which the height reaches zero: height 0.5 and slope -0.1 give a shift of
        // 5.
        shift = -setup_axial_height / setup_axial_slope;
        break;
    case 101: e = find_best_focus(shift, false, false); break;
    case 102: e = find_best_focus(shift, false, true); break;
    case 105: e = find_best_focus(shift, true, false); break;
    case 106: e = find_best_focus(shift, true, true); break;
    default: break;
    }
    // An error leaves before the thickness is touched. An unlisted mode arrives with shift 0 and
    // still runs the setup.
    if (e) return e;
    surface_table[lens.image_surface].thickness += shift;
    if (!quiet) {
        print_message(kMsgAdjustShift);
        put_real_line(shift);
    }
    invalidate_ray_set();
    return lens_setup();
}

int adjust_focus_command()
{
    const int mode = argument_int_or(0, 100);
    return adjust_focus(mode);
}

}  // namespace vr
