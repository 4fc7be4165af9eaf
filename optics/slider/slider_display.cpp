// The slider display: one slider row per used slot, the lens drawing in window 32 (and the
// windows below it for further configurations) and the companion analysis in window 31. Every
// move stores its value in the lens, sets the lens up again, runs the user's callback and
// redraws the windows in place.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/sliders.h"
#include "optics/draw/ray_fans.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/variable_editor.h"
#include "optics/slider/slider_wheel.h"

namespace vr {

namespace {

// The first configuration's lens drawing goes here and its companion plot one number below.
// Further configurations count down from this pair, so the numbering also limits how many can be
// shown.
constexpr int kLensWindow = 32;
constexpr int kCompanionWindow = 31;
constexpr int kPrefTextOutput = kPrefOutputEnabled;
constexpr const char* kCallbackName = "Sw_callback";

// An installed hook takes the command instead of the interpreter, and its return value is passed
// on as the command's result. Zero counts as success for the callers that chain commands.
int run_command(const char* text)
{
    if (slider_wheel_hooks.run_command) return slider_wheel_hooks.run_command(text);
    return execute_command_string(text, 0);
}

// A lens with no configuration count still gives 1, so loops from 1 to this value run at least
// once.
int configurations() { return lens.configuration_count > 1 ? lens.configuration_count : 1; }

// Modes 12 to 16 pair the lens drawing with a plot: 12 runs plr, 13 plf, 14 spd followed by pls,
// 15 plo and 16 pla. Mode 11 draws the lens alone, and mode 10 opens no window in walk_windows.
bool companion_mode(int mode) { return mode >= 12 && mode <= 16; }

// The graphics preferences a drawing of the display changes, restored on every way out.
struct SavedGraphics {
    // The member initializers read the preferences before the constructor body switches them off,
    // so these hold the values from before the drawing.
    int labels = pref_flag(kPrefGraphicsLabels);
    int axes = pref_flag(kPrefGraphicsAxes);
    int autoclear = pref_flag(kPrefGraphicsAutoclear);
    double scale = pref_real(kPrefGraphicsScale);
    SavedGraphics()
    {
        // One window is built up by several commands (lens, ray sets, labels, up to three bands),
        // and walk_windows does its own clearing.
        set_pref_flag(kPrefGraphicsAutoclear, 0);
        set_pref_flag(kPrefGraphicsLabels, 0);
        set_pref_flag(kPrefGraphicsAxes, 0);
    }
    ~SavedGraphics()
    {
        set_pref_flag(kPrefGraphicsLabels, labels);
        set_pref_flag(kPrefGraphicsAxes, axes);
        set_pref_real(kPrefGraphicsScale, scale);
        set_pref_flag(kPrefGraphicsAutoclear, autoclear);
    }
};

void configuration_label()
{
    // A unit world makes the label position a fraction of the plot area, independent of the scale
    // the preceding plot used. It also replaces that plot's world coordinates, so call this after
    // the plot is drawn.
    set_plot_world(0, 1, 0, 1, 0);
    move_to(0.95, 0.95);
    set_text_alignment(9, 0);
    set_pen(1);
    plot_message(kMsgSliderConfigLabel, {fmt_int(lens.current_configuration)});
}

void configuration_suffix()
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "CFG %d", lens.current_configuration);
    set_graphics_title_suffix(suffix);
}

bool open_window(int n) { return open_graphics_window(n, 0, 0, 0, 0) >= 0; }

// Builds a call such as Sw_callback(2,3,5) from the callback number, the item and the surface. The
// opening call passes 0,0 for item and surface, which tells it apart from a move.
void run_user_callback(int item, int surface)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s(%d,%d,%d)", kCallbackName, slider_setup.callback_number, item, surface);
    run_command(text);
}

// The scale every companion plot of the display shares, set before a plot that does not choose.
void fixed_scale() { set_pref_real(kPrefGraphicsScale, slider_setup.working_scale); }

// One drawing of every window of the display: at the build (build set) or after a move.
int walk_windows(bool build)
{
    SliderSetup& w = slider_setup;
    const int mode = w.display_mode;
    // Zero disables both drawing blocks below, since each tests this number; the loop then just
    // steps through the configurations.
    int lens_window = mode == 10 ? 0 : kLensWindow;
    int companion = kCompanionWindow;
    const int n = configurations();
    int result = 0;
    for (int k = 1; k <= n; ++k) {
        select_configuration(k);
        if (lens_window > 0) {
            const int opened = open_graphics_window(lens_window, 0, 0, 0, 0);
            if (opened < 0) {
                result = opened;
                continue;
            }
            clear_graphics(build ? 1 : 0);
            if (build) {
                run_command("draw_lens");
            } else if (n > 1) {
                // With several configurations, a move reuses the scale stored for this one at the
                // build. The drawing therefore keeps its size while the slider moves instead of
                // being rescaled each time.
                if (k < 64) set_pref_real(kPrefGraphicsScale, w.config_scales[k]);
                run_command("draw_lens");
            } else {
                run_command("draw_lens pre");
            }
            result = draw_ray_sets();
            if (n > 1) {
                // Read after draw_lens, when the current scale is the one the drawing settled on.
                // The bound on k matches the one on the read above.
                if (build && k < 64) w.config_scales[k] = pref_real(kPrefGraphicsCurrentScale);
                configuration_label();
                if (build) configuration_suffix();
            }
        }
        // The companion is one below the lens window, so a lens window above 1 guarantees a
        // companion number of at least 1.
        if (companion_mode(mode) && lens_window > 1 && open_window(companion)) {
            clear_graphics(build ? 1 : 0);
            if (mode != 14) set_pref_flag(kPrefGraphicsAxes, 1);
            bool automatic = false;
            if (build) {
                // A plot scale of zero means the plot picks its own. The working scale starts at 0
                // and sw_draw_companion_plot then stores the scale chosen, which later moves reuse
                // because automatic stays false for them.
                automatic = !(std::fabs(w.plot_scale) > 1e-40);
                w.working_scale = automatic ? 0 : w.plot_scale;
            }
            fixed_scale();
            result = sw_draw_companion_plot(automatic);
            if (build && n > 1) configuration_suffix();
        }
        if (lens_window > 0) {
            // Mode 11 has no companions and uses consecutive windows 32, 31, 30. Other modes step
            // by two, giving pairs 32/31, 30/29 and so on down to 2/1, after which the number
            // reaches 0 and drawing stops.
            const int step = mode == 11 ? 1 : 2;
            lens_window -= step;
            companion -= step;
        }
    }
    return result;
}

}  // namespace

int sw_open_window()
{
    SliderSetup& w = slider_setup;
    bool any = false;
    for (int i = 0; i < w.count; ++i) any = any || w.slots[i].item != 0;
    if (!any) return kMsgSliderNoItem;
    const int remembered = gfx.current;
    const int mode = w.display_mode;
    // With a single configuration these modes do not use window 31, so one left from an earlier
    // display is closed. With several, mode 11 needs it for the second configuration.
    if ((mode == 10 || mode == 11) && configurations() == 1) close_graphics_window(kCompanionWindow);
    if (mode == 10) close_graphics_window(kLensWindow);
    else if (open_window(kLensWindow)) clear_graphics(1);
    // Remembered for sw_draw_companion_plot, which picks its three field points by it.
    w.decentered = 0;
    for (int s = 0; s <= lens.image_surface; ++s)
        if (surface_table[s].coordinates) w.decentered = 1;
    int made = 0;
    for (int i = 0; i < w.count; ++i) {
        SliderSlot& s = w.slots[i];
        if (!s.item) continue;
        char label[96];
        if (configurations() > 1 && s.configuration > 0)
            std::snprintf(label, sizeof label, "%s %2d (CF %2d)", s.name, s.surface, s.configuration);
        else
            std::snprintf(label, sizeof label, "%s %2d", s.name, s.surface);
        w.labels[i] = label;
        // A reference, so a default chosen below is written back to where the half range is kept
        // and is found there next time.
        double& half = slider_half_range(s);
        if (half == 0) {
            const int item = s.item;
            if (item == 1 || item == 2 || item == 5 || item == 6) half = 0.1;
            else if (item == 3 || (item >= 13 && item <= 18) || (item >= 115 && item <= 117)) half = 10;
            else {
                var_default_increment_by_type(s);
                // Other items derive the range from their default increment: a thousand
                // increments, passed through plot_scale_nice.
                half = plot_scale_nice(s.increment * 1000, 1);
            }
        }
        // The slider spans the present value plus and minus the half range: value 5 with half
        // range 10 runs from -5 to 15. The key carries the slot index, which sw_slider_callback
        // recovers by subtracting the same base.
        if (std::fabs(half) > 1e-40)
            made = create_slider(kSliderRealStep, w.track_drag, kSliderKeyBase + i, label, sw_slider_callback,
                                 s.value - half, s.value + half, s.value, 0, nullptr);
    }
    if (made < 0) {
        if (remembered > 0 && graphics_window_open(remembered)) select_graphics_window(remembered);
        return made;
    }
    if (w.callback_enabled) {
        if (lens_services.user_procedure_defined && lens_services.user_procedure_defined(kCallbackName)) {
            run_user_callback(0, 0);
        } else {
            // Not compiled: said once here rather than as an unknown command at every move.
            w.callback_enabled = 0;
            show_message(kMsgSliderCallbackOff);
        }
    }
    layout_sliders();
    int result = 0;
    {
        SavedGraphics saved;
        result = walk_windows(true);
        select_configuration(1);
    }
    if (remembered > 0 && graphics_window_open(remembered)) select_graphics_window(remembered);
    return result;
}

// Stores the value, sets the lens up, then runs the user's callback and redraws, in that order, so
// both see the updated lens. A key outside the slots, an empty slot or a surface beyond the image
// is ignored with 0; a failed setup returns its error before anything is redrawn.
int sw_slider_callback(int /*row*/, int key, double value)
{
    const int index = key - kSliderKeyBase;
    if (index < 0 || index >= kSliderSlots) return 0;
    SliderSetup& w = slider_setup;
    SliderSlot& s = w.slots[index];
    if (!s.item || s.surface < 0 || s.surface > lens.image_surface) return 0;
    SurfaceRecord& r = surface_table[s.surface];
    // For items 5 and 6 on a surface whose flag is 3, the flag is 0 just while the value is
    // stored, and is put back before the lens is set up.
    const bool model_pair = (s.item == 5 || s.item == 6) && r.glass_is_variable == 3;
    if (model_pair) r.glass_is_variable = 0;
    // The value must land in the configuration the slot names. A slot with configuration 0 names
    // none and writes to the current one.
    if (s.configuration != lens.current_configuration && s.configuration > 0) select_configuration(s.configuration);
    lens_item_set(&s, value);
    if (model_pair) r.glass_is_variable = 3;
    // Configuration 1 is set up directly; from any other, selecting configuration 1 takes its
    // place. A slider for configuration 3 thus selects 3, stores, and returns to 1.
    if (lens.current_configuration == 1 || lens.current_configuration == 0) {
        const int e = setup_then(0);
        if (e) return e;
    } else {
        const int e = select_configuration(1);
        if (e) return e;
    }
    if (w.callback_enabled) run_user_callback(s.item, s.surface);
    const int remembered = gfx.current;
    int result = 0;
    {
        SavedGraphics saved;
        result = walk_windows(false);
        select_configuration(1);
    }
    if (remembered > 0 && graphics_window_open(remembered)) select_graphics_window(remembered);
    if (lens_services.refresh_lens_sheet) lens_services.refresh_lens_sheet(0);
    return result;
}

int sw_draw_companion_plot(bool automatic)
{
    SliderSetup& w = slider_setup;
    const int mode = w.display_mode;
    int result = 0;
    if (mode == 13 || mode == 16) {
        if (!automatic) fixed_scale();
        result = run_command(mode == 13 ? "plf" : "pla wvt");
        // The scale the plot chose for itself becomes the fixed one for later moves.
        if (automatic) w.working_scale = pref_real(kPrefGraphicsCurrentScale);
    } else if (mode == 12 || mode == 14 || mode == 15) {
        set_pref_flag(kPrefTextOutput, 0);
        // Expects the ray named by a preceding trr command. In mode 14 pls runs only if spd
        // returned 0.
        auto mode_commands = [&]() {
            if (mode == 12) return run_command("plr wvt yx 0.0 0.0");
            if (mode == 15) return run_command("plo wvt 0.0 0.0");
            const int r = run_command("spd");
            return r ? r : run_command("pls");
        };
        auto band_head = [&](double fraction) {
            set_plot_world(0, 1, 0, 1, 0);
            move_to(0.05, 0.95);
            set_text_alignment(3, 0);
            const std::string shown = format_real(fraction, 6, 0);
            plot_message(kMsgSliderFieldFraction, {fmt_text(shown.c_str())});
        };
        if (!w.all_fields) {
            // The command text is the program's own: written without the user's locale.
            char number[64];
            // One byte is held back for the terminator, which to_chars does not write. A fraction
            // of 0.7 gives "trr 0.700000 0.0 0.0 0.0 0.0".
            const auto end = std::to_chars(number, number + sizeof number - 1, w.field_fraction,
                                           std::chars_format::fixed, 6);
            *end.ptr = '\0';
            const std::string trr = std::string("trr ") + number + " 0.0 0.0 0.0 0.0";
            band_head(w.field_fraction);
            if (!automatic) fixed_scale();
            result = run_command(trr.c_str());
            if (result == 0) result = mode_commands();
            if (automatic) w.working_scale = pref_real(kPrefGraphicsCurrentScale);
        } else {
            struct Band {
                double y0, y1, fraction;
                const char* trr;
            };
            // Three bands from top to bottom. Without decentered surfaces they show fields 1, 0.7
            // and 0; with them 1, 0 and -1, since the two sides of the field can then differ.
            const Band bands[3] = {
                {0.66666, 1, 1.0, "trr 1.0 0.0 0.0 0.0 0.0"},
                {0.33333, 0.66666, w.decentered ? 0.0 : 0.7,
                 w.decentered ? "trr 0.0 0.0 0.0 0.0 0.0" : "trr 0.7 0.0 0.0 0.0 0.0"},
                {0, 0.33333, w.decentered ? -1.0 : 0.0,
                 w.decentered ? "trr -1.0 0.0 0.0 0.0 0.0" : "trr 0.0 0.0 0.0 0.0 0.0"},
            };
            for (int b = 0; b < 3; ++b) {
                ViewportRect v;
                v.x_min = 0, v.x_max = 1, v.y_min = bands[b].y0, v.y_max = bands[b].y1;
                window_viewport(1, 1, v);
                set_pen(1);
                band_head(bands[b].fraction);
                // In automatic mode the top band, at full field, chooses the scale. It is captured
                // after that band and fixed for the other two, so the three can be compared
                // directly.
                if (!automatic || b > 0) fixed_scale();
                result = run_command(bands[b].trr);
                if (result == 0) result = mode_commands();
                if (automatic && b == 0) {
                    w.working_scale = pref_real(kPrefGraphicsCurrentScale);
                    fixed_scale();
                }
            }
        }
        set_pref_flag(kPrefTextOutput, 1);
    }
    if (configurations() > 1) configuration_label();
    return result;
}

}  // namespace vr
