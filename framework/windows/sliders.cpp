/*
 * Keeps a fixed table of sliders, converts bar positions into values and redraws the graphics
 * windows a slider's callback has changed. Creating a slider fills a free row and derives its
 * positions from the range; laying out prints the used rows and marks the window as shown. A
 * scroll moves the bar, calls the callback with the new value, then erases and replays the flagged
 * windows. A key of 0 marks a free row throughout, and gfx.deferred stays set during a scroll so
 * that a nested one is turned away.
 */
#include "framework/windows/sliders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/windows/cdb_commands.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"

namespace vr {

SliderRecord sliders[kSliderRows];
std::string slider_command_names[kSliderRows];
// Once this is set, the next create_slider clears the whole table and starts a new set, so the
// sliders of one set must be created before layout_sliders runs.
bool sliders_window_shown = false;
int slider_replays = 0;
SliderHooks slider_hooks;

namespace {

// The number of bar positions for a real slider created without a step count.
constexpr int kRealPositions = 200;

// Half away from zero, held inside the int range so that r - m and r + 1 cannot overflow.
int round_half_away(double x)
{
    if (std::isnan(x))
        return 0;
    // With both ends limited to 1073741823 in size, their difference is at most 2147483646 and
    // still fits an int. NaN is handled earlier because converting it to int is undefined.
    return int(std::clamp(std::round(x), -1073741823.0, 1073741823.0));
}

bool valid_row(int row)
{
    return row >= 0 && row < kSliderRows;
}

std::string trimmed(const char* text)
{
    std::string s = text ? text : "";
    std::size_t a = s.find_first_not_of(' ');
    std::size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// The value is linear in the bar position. For a real slider from 0 to 10 set at 2.5 with 200
// positions, minimum is -50, scale 0.05 and offset 2.5: position 50 gives 2.5 and position 200
// gives 150 * 0.05 + 2.5 = 10.
double slider_value(const SliderRecord& s)
{
    return (s.bar_pos + s.minimum) * s.scale + s.offset;
}

// Returns the row used, or a message code when no row is free or the list cannot be read. The key
// must not be 0, or the row would still count as free.
int create_slider(int kind, int live, int key, const char* label, SliderCallback callback, double minimum,
                  double maximum, double value, int steps, const char* list_file)
{
    // A new set of sliders starts while the window shows the last one.
    if (sliders_window_shown)
        clear_sliders();
    int row = -1;
    for (int i = 0; i < kSliderRows && row < 0; ++i)
        if (sliders[i].key == 0)
            row = i;
    if (row < 0)
        return kMessageNoFreeSlider;
    std::vector<std::string> items;
    if (kind == kSliderList) {
        // The items are the entries of a database column: the list source's own store, so the
        // database the user has open is not touched. A failure leaves the row free.
        if (const int rc = cdb_slider_items(list_file, steps, items)) return rc;
        steps = static_cast<int>(items.size());
        minimum = 1;
        maximum = steps;
    }
    if (kind < kSliderRealStep || kind > kSliderList)
        kind = kSliderInt;
    SliderRecord& s = sliders[row];
    s = SliderRecord{};
    s.label = label ? label : "";
    s.kind = kind;
    s.steps = kind == kSliderReal || kind == kSliderList ? std::max(steps, 0) : 0;
    s.items = std::move(items);
    s.step_control = kind == kSliderRealStep;
    // The range is set while the row is still free, so the key is stored afterwards.
    set_slider_range(row, kind, minimum, maximum, value);
    s.key = key;
    s.callback = callback;
    s.live = live != 0 ? 1 : 0;
    return row;
}

// Sets range and position together, so that slider_value afterwards gives the requested value,
// rounded for the integer and list kinds. A kind outside the known range keeps the row's own.
void set_slider_range(int row, int kind, double minimum, double maximum, double value)
{
    if (!valid_row(row))
        return;
    SliderRecord& s = sliders[row];
    if (kind < kSliderRealStep || kind > kSliderList)
        kind = s.kind;
    s.kind = kind;
    // While a scroll is handled the limits are not applied: the step change passes 0 and 0, and
    // clamping to them would lose the value.
    if (!gfx.deferred) {
        if (minimum > maximum)
            std::swap(minimum, maximum);
        value = std::clamp(value, minimum, maximum);
    }
    if (kind == kSliderInt || kind == kSliderList) {
        int m = round_half_away(minimum), r = round_half_away(maximum), u = round_half_away(value);
        if (m == r)
            r = m + 1;
        u = std::clamp(u, m, r);
        s.page = std::max((r - m) / 20, 1);
        // The bar always starts at 0 and minimum carries the shift. A range of 10 to 50 at 20
        // gives a bar of 0 to 40, position 10 and page 2.
        s.bar_min = 0;
        s.bar_max = r - m;
        s.offset = 0;
        s.minimum = m;
        s.position = u - m;
        s.scale = 1;
        s.bar_pos = s.position;
    } else if (!gfx.deferred) {
        const int n = s.steps > 0 ? s.steps : kRealPositions;
        s.page = 10;
        // An empty range is widened as the integer kinds widen theirs, so that the positions
        // are not a division by zero.
        if (maximum == minimum)
            maximum = minimum + 1;
        const double t = double(n) * (value - minimum) / (maximum - minimum);
        // The division can still overflow for extreme ranges, and converting a value that is not
        // finite to int is undefined, so such a case goes to position 0.
        const int o = std::isfinite(t) ? int(std::clamp(std::trunc(t), 0.0, double(n))) : 0;
        s.position = o;
        s.minimum = -o;
        // A value at the minimum has no steps below it to measure the scale by: the range is
        // spread over the positions instead.
        s.scale = o > 0 ? (value - minimum) / o : (maximum - minimum) / n;
        s.bar_min = 0;
        s.bar_max = n;
        s.bar_pos = o;
    } else if (kind == kSliderRealStep) {
        // The step changed under the scroll handling: the value stays in the middle of the bar.
        s.position = 100;
        s.minimum = -100;
        s.bar_pos = 100;
    }
    // In both real kinds bar_pos + minimum is 0 at this point, so the offset alone is the current
    // value.
    if (kind == kSliderRealStep || kind == kSliderReal)
        s.offset = value;
    refresh_slider_texts(row);
}

// Should two rows share a key, the lowest one is used; the other lookups by key do the same.
int set_slider_by_key(int key, int kind, double minimum, double maximum, double value)
{
    for (int i = 0; i < kSliderRows; ++i)
        if (sliders[i].key != 0 && sliders[i].key == key) {
            set_slider_range(i, kind, minimum, maximum, value);
            return 0;
        }
    return kMessageNoSliderKey;
}

int get_slider_value(int key, double& value)
{
    for (const SliderRecord& s : sliders)
        if (s.key != 0 && s.key == key) {
            value = slider_value(s);
            return 0;
        }
    return kMessageNoSliderKey;
}

void refresh_slider_texts(int row)
{
    if (!valid_row(row))
        return;
    SliderRecord& s = sliders[row];
    const double v = slider_value(s);
    char buf[64];
    // Cleared first, so a row that no longer has a step does not keep showing the old one.
    s.step_text.clear();
    switch (s.kind) {
    case kSliderList: {
        const int item = s.bar_pos + s.minimum;
        s.value_text = item >= 1 && item <= int(s.items.size()) ? s.items[std::size_t(item - 1)] : "";
        break;
    }
    case kSliderInt:
        std::snprintf(buf, sizeof buf, "%d", int(std::lround(v)));
        s.value_text = buf;
        break;
    default:
        s.value_text = trimmed(format_real(v, 0, 0));
        if (s.kind == kSliderRealStep)
            s.step_text = "Step " + trimmed(format_real(s.scale, 5, 0));
        break;
    }
}

std::string slider_row_line(int row)
{
    if (!valid_row(row))
        return {};
    const SliderRecord& s = sliders[row];
    std::string line = std::to_string(s.key) + " " + s.label + " " + s.value_text;
    if (!s.step_text.empty())
        line += " " + s.step_text;
    return line;
}

void layout_sliders()
{
    bool any = false;
    for (int i = 0; i < kSliderRows; ++i) {
        if (sliders[i].key == 0)
            continue;
        any = true;
        if (slider_hooks.print_row)
            slider_hooks.print_row(slider_row_line(i).c_str());
    }
    sliders_window_shown = any;
    if (slider_hooks.window_shown)
        slider_hooks.window_shown(any);
}

void clear_sliders()
{
    sliders_window_shown = false;
    if (slider_hooks.window_shown)
        slider_hooks.window_shown(false);
    for (int i = 0; i < kSliderRows; ++i) {
        sliders[i] = SliderRecord{};
        slider_command_names[i].clear();
    }
}

// Codes 0 and 1 move by one position, 2 and 3 by a page, 4 and 5 to the given position. Returns
// the key when the row is free or scrolling is blocked, 0 when nothing moves, and otherwise the
// callback's result.
int slider_scroll(int row, int code, int position, int step_change)
{
    if (!valid_row(row))
        return 0;
    SliderRecord& s = sliders[row];
    if (gfx.deferred || s.key == 0 || (slider_hooks.click_pending && slider_hooks.click_pending()) ||
        (slider_hooks.file_dialog_open && slider_hooks.file_dialog_open()))
        return s.key;
    if (step_change != 0 && s.kind == kSliderRealStep) {
        gfx.deferred = true;
        // The value is taken before the scale changes, then set again as the new middle. At 2.5
        // with step 0.05, a step_change of 1 makes the step 0.5 and the bar returns to 100, still
        // showing 2.5.
        const double v = slider_value(s);
        s.scale *= step_change == 1 ? 10.0 : 0.1;
        set_slider_range(row, kSliderRealStep, 0, 0, v);
        gfx.deferred = false;
        return 0;
    }
    int p = s.bar_pos;
    switch (code) {
    case 0: p = std::max(p - 1, s.bar_min); break;
    case 1: p = std::min(p + 1, s.bar_max); break;
    case 2: p = std::max(p - s.page, s.bar_min); break;
    case 3: p = std::min(p + s.page, s.bar_max); break;
    case 4: case 5: p = std::clamp(position, s.bar_min, s.bar_max); break;
    default: break;
    }
    // Code 5 is ignored unless the slider is live, so such a row reaches its callback only through
    // the other codes.
    if (p == s.bar_pos || (code == 5 && !s.live))
        return 0;
    gfx.deferred = true;
    s.bar_pos = p;
    s.position = p;
    gfx.immediate = false;
    const double v = slider_value(s);
    if (slider_hooks.reset_compile_counters)
        slider_hooks.reset_compile_counters();
    // Old flags are cleared so that only windows marked from here on are redrawn. Without an
    // overlay mark the current window is always marked, even if the callback draws nothing.
    for (int n = 0; n <= kGraphicsWindows; ++n)
        gfx.replay_needed[n] = gfx.erase_needed[n] = false;
    if (gfx.ctx && gfx.ctx->overlay_mark >= 0)
        gfx.immediate = true;
    else if (gfx.current >= 1 && gfx.current <= kGraphicsWindows)
        gfx.replay_needed[gfx.current] = true;
    const int before = gfx.current;
    slider_replays = 0;
    // Copied because the callback may clear or refill the row that s refers to; the comparison
    // after the redraw relies on it.
    const int key = s.key;
    const int result = s.callback ? s.callback(row, key, v) : 0;
    // The pictures the callback drew are shown now, each once.
    for (int n = 1; n <= kGraphicsWindows; ++n) {
        // Erasing comes before replaying, and windows closed in the meantime are skipped even if
        // flagged.
        if (gfx.erase_needed[n] && graphics_window_open(n)) {
            DeviceContext* dc = select_graphics_window(n);
            erase_surface(dc);
        }
        if (gfx.replay_needed[n] && graphics_window_open(n)) {
            DeviceContext* dc = select_graphics_window(n);
            gfx.immediate = true;
            replay_window(dc);
            ++slider_replays;
        }
    }
    // The loop above changes the selected window, so the one in use before the callback is
    // selected again if it is still open.
    if (before >= 1 && graphics_window_open(before)) {
        select_graphics_window(before);
        graphics_window_of_command = before;
    }
    gfx.immediate = true;
    // The callback may have removed or rebuilt the rows.
    if (sliders[row].key == key)
        refresh_slider_texts(row);
    if (result)
        report_error(result);
    gfx.deferred = false;
    return result;
}

int slider_scroll_by_key(int key, int code, int position)
{
    for (int i = 0; i < kSliderRows; ++i)
        if (sliders[i].key != 0 && sliders[i].key == key)
            return slider_scroll(i, code, position, 0);
    return kMessageNoSliderKey;
}

void reset_run_counters_when_idle()
{
    // A run_depth of 1 still counts as idle; a running line, a call or a nested command string
    // does not.
    if (run_state.line_running || run_depth > 1 || call_depth > 0 || command_string_nesting > 0)
        return;
    reset_run_state();
}

// Has no effect without a context or while an overlay mark is set.
void suspend_drawing()
{
    if (!gfx.ctx || gfx.ctx->overlay_mark >= 0)
        return;
    gfx.suspended = true;
    gfx.immediate = false;
}

void reset_sliders_for_tests()
{
    // The table is cleared while the hooks are still installed, so window_shown is told that the
    // window is gone.
    clear_sliders();
    slider_hooks = SliderHooks{};
}

}  // namespace vr
