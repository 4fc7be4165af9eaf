/*
 * Makes a graphics window able to draw its evaluation picture again, and aims the chief rays the
 * evaluations use. A plotting command lets its record note the command text at the start and store
 * it at the end, framed by statements that set the object point and put the earlier one back. The
 * closing statement reads variables which have to be filled before the stored text runs. The
 * aiming is separate: it iterates on shared lens and surface data that it changes for a while and
 * puts back.
 */
#include "optics/evaluate/analysis_window.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/window_records.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
// These names are read when the record runs, not when it is made, unlike the numbers written in
// front of the command. They must match the ones store_object_point_in_trr_variables looks up.
constexpr const char* kClosing = ";ref_ray_trace Trr_fby Trr_fbx Trr_fbz Trr_fyrf Trr_fxrf;";

}  // namespace

int window_is_full_default()
{
    // A tolerance of 1e-40 is far below the spacing of doubles near 1, so the upper edges must
    // equal 1 exactly; a viewport ending at 0.999 already counts as partial.
    ViewportRect v;
    window_viewport(2, 1, v);
    return std::fabs(v.x_min) < kTiny && std::fabs(v.x_max - 1) < kTiny && std::fabs(v.y_min) < kTiny &&
                   std::fabs(v.y_max - 1) < kTiny && pref_flag(kPrefGraphicsAutoclear)
               ? 1
               : 0;
}

std::string analysis_record_text(const std::string& command_text)
{
    const ObjectPoint& p = object_point;
    char head[256];
    // %f keeps six decimals, so a fraction of 0.1234567 is recorded as 0.123457.
    std::snprintf(head, sizeof head, "ref_ray_trace %f %f %f %f %f;", p.fby, p.fbx, p.fbz, p.fyrf, p.fxrf);
    std::string text = head;
    text += command_text;
    const double gs = pref_real(kPrefGraphicsScale);
    if (std::fabs(gs) > kTiny) {
        char scale[32];
        std::snprintf(scale, sizeof scale, ";stp gsca %s;", format_real(gs, 2, 0));
        text += scale;
    }
    text += kClosing;
    // An empty string is the sign for too long, which both recording paths test; a text of exactly
    // kRecordedCommandLength characters still passes.
    return text.size() > std::size_t(kRecordedCommandLength) ? std::string() : text;
}

int record_analysis_window(const std::string& command_text, int row, int count, ArgumentCell* const* cells)
{
    const std::string text = analysis_record_text(command_text);
    if (text.empty()) {
        // A cut text would redraw some other picture: the window keeps no record.
        show_message(kMsgRecordTooLong, {fmt_int(kRecordedCommandLength)});
        return 0;
    }
    return record_window_command(text.c_str(), row, count, cells);
}

void AnalysisRecord::begin()
{
    // A window that is redrawing itself must not record again, and a window holding several
    // pictures has no single command to redraw it.
    wanted = !flag_test(kBitWindowRedraw) && !flag_test(kBitSuppressWindowRecord) && window_is_full_default() == 1;
    command.clear();
    if (wanted) format_current_command(&command, 0);
}

void AnalysisRecord::finish(int row, int cell_count, std::initializer_list<std::pair<int, double>> int_cells,
                            std::initializer_list<std::pair<int, double>> real_cells, const char* label)
{
    if (!wanted) return;
    std::vector<ArgumentCell> cells(static_cast<std::size_t>(cell_count));
    std::vector<ArgumentCell*> vector(static_cast<std::size_t>(cell_count));
    // The cells are sized once and never grow, so the pointers taken here stay valid up to the
    // recording call.
    for (int i = 0; i < cell_count; ++i) vector[std::size_t(i)] = &cells[std::size_t(i)];
    for (const auto& [i, v] : int_cells) {
        if (i < 0 || i >= cell_count) continue;
        ArgumentCell& c = cells[std::size_t(i)];
        c.type = 1;
        c.mark = 1;
        c.value.i = std::int32_t(v);
    }
    // Real cells are filled after the integer ones, so an index named in both lists ends up real.
    for (const auto& [i, v] : real_cells) {
        if (i < 0 || i >= cell_count) continue;
        ArgumentCell& c = cells[std::size_t(i)];
        c.type = 2;
        c.mark = 1;
        c.value.r = v;
    }
    const std::string text = analysis_record_text(command);
    if (text.empty()) {
        show_message(kMsgRecordTooLong, {fmt_int(kRecordedCommandLength)});
        return;
    }
    record_window_command(text.c_str(), row, cell_count, vector.data());
    set_graphics_title_suffix(label);
}

void store_object_point_in_trr_variables()
{
    const double values[5] = {object_point.fby, object_point.fbx, object_point.fbz, object_point.fyrf,
                              object_point.fxrf};
    static const char* const names[5] = {"trr_fby", "trr_fbx", "trr_fbz", "trr_fyrf", "trr_fxrf"};
    for (int i = 0; i < 5; ++i) {
        SymbolRef ref;
        if (!find_symbol(names[i], false, &ref)) continue;
        const std::size_t n = ref.value.index;
        if (n >= definitions.global_pointers.size() || !definitions.global_pointers[n]) continue;
        // Only a real scalar takes the value: a user's own variable of that name keeps its bytes.
        if ((ref.value.flags & 15) != 2 || ref.value.dimension != kDimScalar) continue;  // real, plain, not built in
        std::memcpy(definitions.global_pointers[n], &values[i], sizeof(double));
    }
}

// ---- Evaluation-ray aiming -------------------------------------------------------------------

namespace {

constexpr double kAimTolerance = 1e-8;
constexpr int kMaxPasses = 31;

// The target surface as the last surface of a trace, for as long as this lives.
class TraceToSurface {
public:
    explicit TraceToSurface(int target)
        : target_(target), image_(lens.image_surface), thickness_(surface_table[target].thickness)
    {
        // With thickness 0 and the image number moved, a trace ends on the target itself and its x
        // and y are the ray's position there. The initialisers have saved both values before this
        // line runs.
        lens.image_surface = target;
        surface_table[target].thickness = 0;
    }
    ~TraceToSurface()
    {
        surface_table[target_].thickness = thickness_;
        lens.image_surface = image_;
    }
    TraceToSurface(const TraceToSurface&) = delete;
    TraceToSurface& operator=(const TraceToSurface&) = delete;

private:
    int target_, image_;
    double thickness_;
};

void trace_in_mode(RayRecord& ray, std::uint8_t mode)
{
    const std::uint8_t kept = ray.trace_mode;
    // Only the iteration runs in the partials mode; the caller's mode returns for the final trace.
    ray.trace_mode = mode;
    trace_ray(ray);
    ray.trace_mode = kept;
}

}  // namespace

void aim_evaluation_ray(RayRecord& ray, bool aim_at_stop, bool zero_pupil)
{
    // The beam command tests this bit and retraces the reference ray when it is clear.
    flag_clear(kBitObjectPointSet);
    const double fx = zero_pupil ? 0 : object_point.fxrf, fy = zero_pupil ? 0 : object_point.fyrf;
    ray.aim_fxrf = fx;
    ray.aim_fyrf = fy;
    ray.error = 0;
    const bool wide = lens.wide_angle_flag != 0 && lens.reference_surface >= 2;
    if (wide) {
        ray.fxrf = fx;
        ray.fyrf = fy;
        trace_ray(ray);
    } else if (lens.telecentric_flag && std::fabs(surface_table[0].thickness) < 1e8) {
        ray.fxrf = ray.fyrf = 0;
        ray.aim_fxrf = ray.aim_fyrf = 0;
    } else {
        if (aim_at_stop) ray.fxrf = ray.fyrf = 0;
        const int target = aim_at_stop ? lens.aperture_stop_surface : lens.reference_surface;
        int passes = 0;
        if (target >= 1 && target <= lens.image_surface) {
            // The shortened lens lasts only for this block, so the final trace below runs through
            // the whole lens again.
            TraceToSurface to_target(target);
            const double a = surface_table[target].aperture_radius;
            const double tx = fx * a, ty = fy * a;
            for (;;) {
                // The partials of the pupil coordinates are the Newton step's Jacobian.
                trace_in_mode(ray, kModePartials);
                if (ray.error != 0) break;
                const double ey = ty - ray.y, ex = tx - ray.x;
                if (std::fabs(ey) < kAimTolerance && std::fabs(ex) < kAimTolerance) break;
                // res_x, res_y: x and y by fxrf; res_z, res_u: x and y by fyrf.
                const double det = ray.res_x * ray.res_u - ray.res_y * ray.res_z;
                if (std::fabs(det) < kTiny) break;
                // Cramer's rule for the two-by-two system of errors and partials. With res_x =
                // res_u = 10, no cross terms and ey = 5, det is 100 and fyrf grows by 5 * 10 / 100
                // = 0.5.
                ray.fxrf += (ex * ray.res_u - ey * ray.res_z) / det;
                ray.fyrf += (ey * ray.res_x - ex * ray.res_y) / det;
                if (++passes >= kMaxPasses) break;
            }
            if (ray.error != 0) {
                ray.x = ray.y = 0;
                ray.res_v = ray.res_w = 0;
                ray.fxrf = ray.fyrf = 0;
            }
        }
        if (passes >= kMaxPasses && ray.error == 0) ray.error = kMsgAimFailed;
    }
    if (ray.error == 0) {
        if (!wide) trace_ray(ray);
        if (ray.error == 0) return;
    }
    // The second attempt through wide-angle aiming is made only when that flag is 0, which is why
    // it can simply be set back to 0 afterwards.
    if (lens.wide_angle_flag != 0 || !reference_path_is_plain()) return;
    lens.wide_angle_flag = 2;
    reset_ray_aiming();
    if (aiming_valid) {
        const double kept_x = ray.fbx, kept_y = ray.fby;
        const double T = surface_table[0].thickness;
        // For a distant object the field fractions are turned from heights into angles; the
        // caller's own values return after the trace.
        if (T >= 1e8 && lens.field_angle != 0) {
            ray.fbx = std::atan2(-lens.object_height * kept_x, T) / lens.field_angle;
            ray.fby = std::atan2(-lens.object_height * kept_y, T) / lens.field_angle;
        }
        ray.error = 0;
        ray.fxrf = fx;
        ray.fyrf = fy;
        trace_ray(ray);
        ray.fbx = kept_x;
        ray.fby = kept_y;
    }
    lens.wide_angle_flag = 0;
    if (aiming_valid && ray.error == 0 && !aim_at_stop && !zero_pupil) trace_ray(ray);
}

int lens_has_special_wavefront_surfaces()
{
    for (int s = 1; s <= lens.image_surface && s <= max_surfaces; ++s) {
        const SurfaceRecord& r = surface_table[s];
        for (int k = 0; r.special_apertures && k < r.special_aperture_count; ++k)
            if (r.special_apertures[k].action != 4) return 1;
        const DiffractiveRecord* d = r.diffractive;
        if (d && (d->kind == 4 || d->kind == 5) && d->zrt == 0) return 1;
    }
    return 0;
}

}  // namespace vr
