// The evaluation front ends. A rewrite works on the pointers of the argument vector: worker slot
// j "takes" front-end argument i by pointing at its cell, so type, value and mark travel with
// it; a value that is set instead is written into the cell of the worker's own position.
#include "optics/evaluate/front_ends.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/running_command.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/diffraction_commands.h"
#include "optics/evaluate/energy.h"
#include "optics/evaluate/energy_curves.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/spread_plots.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/evaluate/wavefront_plot.h"
#include "optics/lens/lens_data.h"

namespace vr {

void record_rewritten_command()
{
    if (history_commit == 0) return;
    std::string text;
    format_current_command(&text, 0);
    if (!text.empty()) std::snprintf(history_slot(), kCommandLineLength + 1, "%s", text.c_str());
}

namespace {

constexpr int kSlots = 24;

// The front end's cells by position, and the worker's vector being built from them. Positions
// the running command does not hold (a short call) get blank cells of their own.
struct Rewrite {
    ArgumentCell* front[kSlots];
    ArgumentCell* worker[kSlots];
    ArgumentCell blanks[kSlots];

    Rewrite()
    {
        for (int i = 0; i < kSlots; ++i) {
            blanks[i] = ArgumentCell{};
            blanks[i].type = 1;
            front[i] = arg_vector && i < arg_count && arg_vector[i] ? arg_vector[i] : &blanks[i];
            worker[i] = front[i];
        }
    }
    // Worker slot a takes front-end argument b.
    void take(int a, int b, int mark = 0)
    {
        worker[a] = front[b];
        worker[a]->mark = static_cast<std::int16_t>(mark);
    }
    // Worker slot a is set to a value, in the cell of front-end position a.
    void set_int(int a, int v, int mark = 0)
    {
        ArgumentCell* c = front[a];
        c->type = 1;
        c->length = 0;
        c->value.i = v;
        c->mark = static_cast<std::int16_t>(mark);
        worker[a] = c;
    }
    void set_real(int a, double v, int mark = 0)
    {
        ArgumentCell* c = front[a];
        c->type = 2;
        c->length = 0;
        c->value.r = v;
        c->mark = static_cast<std::int16_t>(mark);
        worker[a] = c;
    }
    void mark(int a, int m) { worker[a]->mark = static_cast<std::int16_t>(m); }

    // Installs the worker's vector, count and row, records the command in the history and runs
    // the worker (with window records suppressed for a graphics worker). The running command's
    // own vector, count and row are restored afterwards.
    int run(int row, int count, int (*handler)(), bool graphics)
    {
        ArgumentCell** saved_vector = arg_vector;
        const int saved_count = arg_count, saved_row = current_command;
        arg_vector = worker;
        arg_count = count;
        current_command = row;
        record_rewritten_command();
        const bool bit_was_set = flag_test(kBitSuppressWindowRecord) != 0;
        if (graphics) flag_set(kBitSuppressWindowRecord);
        const int e = handler();
        if (graphics && !bit_was_set) flag_clear(kBitSuppressWindowRecord);
        arg_vector = saved_vector;
        arg_count = saved_count;
        current_command = saved_row;
        return e;
    }
};

double real_of(int k) { return arg_real(k); }
int int_of(int k) { return arg_int(k); }

// Bad reals anywhere in the front end's arguments are refused before anything changes.
int refuse_bad_reals()
{
    return refuse_non_finite_reals(0);
}

// The wavelength check of the spread-function and transfer-function front ends: mode cell m and
// number cell n of the running command. 0, or -9998 with message -2442 shown.
int check_wavelength_choice(Rewrite& r, int m, int n)
{
    if (int_of(m) == 1 && !ray_set_polychromatic) {
        r.set_int(m, 0);
        r.set_int(n, ray_set_wavelength + 1);
        return 0;
    }
    if (int_of(m) == 0) {
        const int number = int_of(n) == 0 ? 1 : int_of(n);
        const int w = number - 1;
        if (w < 0 || w >= rs::slots() || w >= lens.wavelength_count || rs::rays(w) <= 0) {
            format_message_string(kMsgNoRaysAtWavelength, {fmt_int(int_of(n))});
            return kShownMessage;
        }
    }
    return 0;
}

}  // namespace

int ray_analysis_command()
{
    if (const int e = refuse_bad_reals()) return e;
    const int mode = int_of(0);
    if (mode < 0 || mode > 7) return 0;
    const int rays = int_of(11);
    if (rays > kMaxFanRaysFront) {
        format_message_string(kMsgOutOfRange, {fmt_text("number of fan rays"), fmt_int(1), fmt_int(kMaxFanRaysFront)});
        return kShownMessage;
    }
    if (gfx.current == 0 && graphics_window_of_command == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0)
        return kMessageLocked;
    if (!flag_test(kBitObjectPointSet))
        if (const int e = retrace_reference_ray()) return e;
    // Fan rays below 1 (the default, and what a window's record holds) keep the lens's count.
    if (rays >= 1) lens.fan_rays = rays;
    Rewrite r;
    const int selection = int_of(2), kind = int_of(3);
    // A negative switch keeps the lens's HTNU.
    const auto set_htnu = [] {
        if (arg_int(12) >= 0) lens.htnu = arg_int(12) != 0 ? 1 : 0;
    };
    switch (mode) {
    case 0:
    case 1:
        r.set_int(0, mode);
        r.set_int(2, 0);
        r.take(3, mode == 0 ? 4 : 6);
        r.take(4, mode == 0 ? 5 : 7);
        r.take(5, 8);
        r.mark(1, 0);
        return r.run(816, 6, ray_fan_listing_command, false);
    case 2:
        set_htnu();
        r.set_int(0, selection);
        r.set_int(1, kind);
        r.take(2, 9);
        r.take(3, 10);
        r.set_int(4, lens.fan_rays);
        return r.run(kRowRayIntercepts, 5, ray_fans_plot, true);
    case 3:
        set_htnu();
        r.set_int(0, selection);
        r.take(1, 9);
        r.take(2, 10);
        r.set_int(3, lens.fan_rays);
        return r.run(kRowOpdFans, 4, ray_fans_plot, true);
    case 4:
    case 5:
    case 7:
        r.set_int(0, selection);
        r.take(1, 9);
        return r.run(mode == 4 ? kRowAstigmatism : mode == 5 ? kRowDistortion : kRowLongitudinal, 2,
                     mode == 4 ? astigmatism_plot : mode == 5 ? distortion_plot : longitudinal_aberration_plot, true);
    case 6:
        r.take(0, 9);
        return r.run(kRowLateralColor, 1, lateral_color_plot, true);
    }
    return 0;
}

int spot_output_command()
{
    if (const int e = refuse_bad_reals()) return e;
    const int mode = int_of(0);
    if (mode < 0 || mode > 2) return 0;
    if (const int e = require_ray_set()) return e;
    Rewrite r;
    if (mode == 0) {
        const int k = int_of(2), f = int_of(1);
        if (k < 0 || k > 3) {
            format_message_string(kMsgOutOfRange, {fmt_text("ray list kind"), fmt_int(0), fmt_int(3)});
            return kShownMessage;
        }
        const int w0 = k == 0 ? (f != 0 ? 1 : 0) : k + 1;
        const int w1 = k == 1 ? (f == 0 ? -1 : -2) : 0;
        r.set_int(0, w0);
        r.set_int(1, w1, w0 == 2 ? 0 : -1);
        r.take(2, 7);
        r.take(3, 8);
        return r.run(841, 7, spot_ray_list_command, false);
    }
    if (mode == 1) {
        // A negative switch keeps the lens's Airy-circle condition.
        if (int_of(10) >= 0 && spot_conditions) spot_conditions->show_airy_disk = int_of(10) != 0 ? 1 : 0;
        r.take(0, 1);
        r.take(1, 3);
        r.take(2, 6);
        r.take(3, 9);
        return r.run(872, 4, spot_display_plot, true);
    }
    return r.run(852, 0, print_ray_set_command, false);
}

int spread_function_command()
{
    if (const int e = refuse_bad_reals()) return e;
    const int type = int_of(0);
    if (type < 0 || type > 2) return 0;
    const bool diffraction = type == 1 && int_of(1) == 1;
    Rewrite r;
    if (!diffraction) {
        if (const int e = require_ray_set()) return e;
        if (const int e = check_wavelength_choice(r, 3, 4)) return e;
    }
    switch (type) {
    case 0:
        for (int j = 0; j < 6; ++j) r.take(j, j + 2);
        return r.run(844, 6, point_intensity_command, false);
    case 1:
        if (!diffraction) {
            static const int from[] = {8, 3, 4, 9, 10, 7, 12};
            for (int j = 0; j < 7; ++j) r.take(j, from[j]);
            return r.run(kRowSummedSpread, 7, summed_spread_plot, true);
        } else {
            static const int from[] = {8, 3, 4, 13, 14, 11, 12, 15, 9};
            for (int j = 0; j < 9; ++j) r.take(j, from[j]);
            return r.run(kRowDiffSpread, 9, diff_spread_plot, true);
        }
    default: {
        static const int from[] = {3, 4, 9, 10, 7, 12};
        for (int j = 0; j < 6; ++j) r.take(j, from[j]);
        return r.run(kRowSummedProfile, 6, summed_psf_profile_plot, true);
    }
    }
}

int mtf_command()
{
    if (const int e = refuse_bad_reals()) return e;
    const int kind = int_of(0);
    if (kind == 1 && lens.afocal) {
        format_message_string(kMsgThroughFocusAfocal);
        return kShownMessage;
    }
    if (const int e = require_ray_set()) return e;
    Rewrite r;
    if (const int e = check_wavelength_choice(r, 1, 2)) return e;
    if (kind == 1 && real_of(8) > 0 && spot_conditions) spot_conditions->through_focus_frequency = real_of(8);
    const bool through = kind == 1;
    // The output form: graphics unless it is 0; the page's kind words leave it out (taken
    // silently, its cell marked -1), and then the page wants the graphics.
    if (int_of(3) != 0 || r.front[3]->mark < 0) {
        // The first curve marker: the page texts give it after the values of their form.
        const int marker = static_cast<int>(std::lround(through ? real_of(10) : real_of(7)));
        const double focus = real_of(5), frequency = real_of(8), highest = real_of(6), range = real_of(9);
        const int frequencies = int_of(11), positions = int_of(12), limit = int_of(13);
        r.set_real(3, focus, through ? -1 : 0);
        r.set_real(4, frequency, through ? 0 : -1);
        r.set_real(5, highest, through ? -1 : 0);
        r.set_real(6, range, through ? 0 : -1);
        r.set_int(7, marker, 0);
        r.set_int(8, frequencies, through ? -1 : 0);
        r.set_int(9, positions, through ? 0 : -1);
        r.set_int(10, limit);
        r.mark(0, 0);
        r.mark(1, 0);
        r.mark(2, 0);
        return r.run(kRowTransferPlot, 11, energy_mtf_plot, true);
    }
    r.set_int(3, int_of(4) == 0 ? 1 : 0);
    r.take(4, 6, through ? -1 : 0);
    r.take(6, 5, through ? -1 : 0);
    r.take(5, 7, through ? -1 : 0);
    r.take(7, 8, through ? 0 : -1);
    r.take(8, 9, through ? 0 : -1);
    r.take(9, 10, through ? 0 : -1);
    return r.run(845, 10, transfer_function_command, false);
}

int wavefront_command()
{
    if (const int e = refuse_bad_reals()) return e;
    if (const int e = require_ray_set()) return e;
    Rewrite r;
    return r.run(kRowWavefrontPlot, arg_count < 7 ? arg_count : 7, wavefront_plot_command, true);
}

int geo_lsf_ked_command()
{
    if (const int e = refuse_bad_reals()) return e;
    Rewrite r;
    if (int_of(0) == 0) {
        for (int j = 0; j < 7; ++j) r.take(j, j + 2);
        return r.run(855, 7, geo_lsf_report, false);
    }
    if (int_of(0) != 1) return 0;
    static const int from[] = {1, 4, 6, 7, 8};
    for (int j = 0; j < 5; ++j) r.take(j, from[j]);
    return r.run(kRowGeoLsfKed, 5, lsf_ked_plot, true);
}

int diff_lsf_ked_command()
{
    if (const int e = refuse_bad_reals()) return e;
    Rewrite r;
    if (int_of(0) == 0) {
        for (int j = 0; j < 9; ++j) r.take(j, j + 2);
        return r.run(856, 9, diff_lsf_report, false);
    }
    if (int_of(0) != 1) return 0;
    static const int from[] = {1, 3, 4, 6, 8, 9, 10};
    for (int j = 0; j < 7; ++j) r.take(j, from[j]);
    return r.run(kRowDiffLsfKed, 7, lsf_ked_plot, true);
}

int energy_command()
{
    if (const int e = refuse_bad_reals()) return e;
    const int mode = int_of(0);
    Rewrite r;
    switch (mode) {
    case 0:
    case 1:
        r.take(0, 1);
        r.take(1, 4);
        return r.run(mode == 0 ? 842 : 843, 2, geo_energy_dist_command, false);
    case 2: {
        // The order of row 866: kind, energy form, focus, radii, scale, marker, then the sampled
        // form's centre, all-wavelengths flag, wavelength and samples.
        const int form = int_of(2), radii = int_of(3) > 5 ? int_of(3) : 12;
        const double focus = real_of(4), scale = real_of(5);
        r.set_int(0, 0);
        r.set_int(1, form);
        r.set_real(2, focus);
        r.set_int(3, radii);
        r.set_real(4, scale);
        r.set_int(5, 0, -1);
        for (int j = 6; j < 10; ++j) r.set_int(j, 0, -1);
        return r.run(kRowRadialEnergyPlot, 10, energy_mtf_plot, true);
    }
    case 3:
        r.take(0, 2);
        r.take(1, 4);
        if (r.front[3]->mark < 0) {
            r.front[3]->type = 1;
            r.front[3]->length = 0;
            r.front[3]->value.i = 12;
        }
        r.take(2, 3);
        r.take(3, 5);
        return r.run(kRowSquareEnergyPlot, 4, energy_mtf_plot, true);
    }
    return 0;
}

int psf_energy_command()
{
    if (const int e = refuse_bad_reals()) return e;
    const int mode = int_of(0);
    if (mode < 0 || mode > 3) return 0;
    Rewrite r;
    for (int j = 0; j < 5; ++j) r.take(j, j + 1);
    if (mode <= 1) {
        for (int j = 5; j < 9; ++j) r.take(j, j + 3);
        return r.run(mode == 0 ? 853 : 854, 9, psf_energy_report, false);
    }
    r.take(5, mode == 2 ? 6 : 7);
    return r.run(mode == 2 ? kRowDiffEncircled : kRowDiffEnsquared, 6, diff_energy_plot, true);
}

}  // namespace vr
