// The frame every report page shares: window checks, the preferences and lens flags a page
// saves, forces and restores, the Escape check between plots, the title block, the field-point
// labels; and the report command that runs a page inside "gwx" so the window can redraw it.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/report_frame.h"
#include "optics/evaluate/report_pages.h"
#include "optics/lens/lens_data.h"

namespace vr {

// Holds the shared parts of report pages and turns a page name into a command line that can be run
// again. PageFrame::open saves global preferences and lens flags and forces its own values, run,
// field and spot_diagram execute plot commands under them, and close puts the state back. The
// drawing helpers act on whatever viewport and world are current, so those must be set before text
// or lines are placed. report_graphics_command checks the name, collects missing answers, lets
// compose build the quoted text and executes it. The clock and the Escape poll are reached through
// pointers, so either can be replaced without changing the callers.
std::time_t (*report_clock)() = [] { return std::time(nullptr); };
int (*report_escape_poll)() = poll_escape;

// ---- Drawing helpers -------------------------------------------------------------------------

void page_viewport(double x0, double x1, double y0, double y1, int flag)
{
    ViewportRect v;
    v.x_min = x0, v.x_max = x1, v.y_min = y0, v.y_max = y1, v.extra = flag;
    window_viewport(1, 1, v);
}

// Coordinates given to page_text and page_line after this call are fractions of the current
// viewport, so the viewport has to be chosen first.
void page_unit_window()
{
    set_plot_world(0, 1, 0, 1, 0);
}

void page_text(double x, double y, double size, int alignment, const std::string& text, int angle)
{
    move_to(x, y);
    set_text_size(size, 0, 0);
    set_text_alignment(alignment, angle);
    plot_message(-2245, {fmt_text(text.c_str())});
}

void page_line(double x0, double y0, double x1, double y1)
{
    move_to(x0, y0);
    draw_to(x1, y1);
}

std::string significant(double v, int digits)
{
    // Codes 5, 6 and 7 of the standard number format: two, three and four significant digits.
    return format_real(v, digits + 3, 0);
}

// The format may hold one to three %s and nothing else; surplus arguments are ignored, which lets
// callers pass "" for the ones they do not use. Text beyond 255 characters is cut off.
std::string page_printf(const char* format, const std::string& a, const std::string& b, const std::string& c)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str(), c.c_str());
    return buffer;
}

// lens_units is compared as millimetres per unit, so 25.4 gives "in". A unit outside the five
// known ones gives an empty string, which unit_index turns into -1.
const char* unit_field()
{
    const double u = lens.lens_units;
    if (std::fabs(u - 1.0) < 1e-40) return "mm";
    if (std::fabs(u - 10) < 1e-40) return "cm";
    if (std::fabs(u - 25.4) < 1e-40) return "in";
    if (std::fabs(u - 1000) < 1e-40) return "m ";
    if (std::fabs(u - 0.001) < 1e-40) return "mu";
    return "";
}

int unit_index()
{
    // These strings must match the results of unit_field exactly, including the blank in "m ", and
    // their order fixes the index into the texts array of unit_line.
    static const char* const names[] = {"mm", "cm", "in", "m ", "mu"};
    const char* u = unit_field();
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(u, names[i]) == 0) return i;
    return -1;
}

// A known unit selects its own ready-made text. Otherwise the format in other, which must take one
// %s, receives the unit size in three significant digits.
std::string unit_line(const char* const texts[5], const char* other)
{
    const int k = unit_index();
    if (k >= 0) return texts[k];
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, other, significant(lens.lens_units, 3).c_str());
    return buffer;
}

std::string page_title_with_configuration(const char* name)
{
    if (lens.configuration_count >= 2) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s - CFG %d", name, lens.current_configuration);
        return buffer;
    }
    return name;
}

std::string lens_title_text()
{
    // strnlen bounds the read to the field, so a title that fills the array without a closing zero
    // is still read correctly.
    return std::string(lens.title, strnlen(lens.title, sizeof lens.title));
}

std::string wavelength_line(bool markers)
{
    const int n = lens.wavelength_count;
    std::string w[3];
    // The array has three entries, so a lens with more wavelengths shows its first three; entries
    // beyond the count stay empty.
    for (int i = 0; i < 3 && i < n; ++i) w[i] = significant(lens.wavelength_table[i].wavelength, 3);
    if (markers) {
        if (n >= 3) return page_printf("@1:%s @3:%s @5:%s", w[0], w[1], w[2]);
        if (n == 2) return page_printf("@1:%s @3:%s", w[0], w[1], "");
        return page_printf("@1:%s", w[0], "", "");
    }
    if (n >= 3) return page_printf("WV1: %s WV2: %s WV3: %s", w[0], w[1], w[2]);
    if (n == 2) return page_printf("WV1: %s  WV2: %s", w[0], w[1], "");
    return page_printf("WV1: %s", w[0], "", "");
}

// ---- Field points ----------------------------------------------------------------------------

namespace {

// Three significant digits, trailing zeros kept (20.0, 14.3, 0.700).
std::string three_digits(double v)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%#.3g", v);
    std::string s = buffer;
    // The # flag keeps trailing zeros but also leaves a bare point on whole three-digit values:
    // 100 prints as "100." and becomes "100" here.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

FieldLabels report_field_labels()
{
    FieldLabels f;
    f.unit = unit_field();
    // An object distance beyond 9.9e7 counts as infinite, and the field is then labelled by angle
    // instead of by object height.
    if (std::fabs(surface_table[0].thickness) > 9.9e7) {
        f.angles = true;
        double a = std::atan2(-lens.object_height, lens.entrance_pupil_distance + surface_table[0].thickness);
        // atan2 returns angles beyond 90 degrees when the distance term is negative. Shifting by
        // half a turn brings the result back to the slope angle of the line: 170 degrees becomes
        // -10.
        if (a > M_PI / 2) a -= M_PI;
        if (a < -M_PI / 2) a += M_PI;
        const bool wide = lens.ray_aiming_mode == 3;
        // The 0.7 field is normally taken on the tangent: for 20 degrees, 0.7 * 0.364 = 0.255,
        // whose arctangent is 14.3 degrees. In aiming mode 3 the angle itself is scaled, which
        // gives 14.0.
        const double seventy = wide ? 0.7 * a : std::atan(0.7 * std::tan(a));
        f.full = three_digits(a * 57.29577951308232);
        f.seventy = three_digits(seventy * 57.29577951308232);
    } else {
        f.full = three_digits(lens.object_height);
        f.seventy = three_digits(0.7 * lens.object_height);
    }
    return f;
}

// ---- Title block -----------------------------------------------------------------------------

namespace {

// strftime into a 16-byte buffer; a result that does not fit (a long month name of the time
// locale) is formatted again in the C locale.
std::string format_time(const char* format, const std::tm& t)
{
    char buffer[16];
    std::size_t n = std::strftime(buffer, sizeof buffer, format, &t);
    if (n == 0) {
        locale_t c = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
        if (c) {
            // uselocale affects only the calling thread. The old locale must be back in place
            // before freelocale, since a locale still in use may not be freed.
            const locale_t old = uselocale(c);
            n = std::strftime(buffer, sizeof buffer, format, &t);
            uselocale(old);
            freelocale(c);
        }
    }
    if (n == 0) return {};
    std::string s(buffer, n);
    const std::size_t zero = s.find('0');
    // Only a zero in first position is dropped: "05 Mar 24" becomes "5 Mar 24", while "10 Mar 24"
    // is left alone.
    if (zero == 0) s.erase(0, 1);
    return s;
}

}  // namespace

std::string report_date_text(const std::tm& t)
{
    return format_time("%d %b %y", t);
}

std::string report_time_text(const std::tm& t)
{
    return format_time(t.tm_hour < 12 ? "%I:%M AM" : "%I:%M PM", t);
}

double designer_text_size(std::size_t length)
{
    if (length <= 6) return 1.0;
    if (length == 7) return 0.9;
    if (length == 8) return 0.8;
    if (length == 9) return 0.7;
    return 0.6;
}

void draw_report_title_block(const std::string& title, const std::string& subtitle, bool draw_texts, double split_x)
{
    page_viewport(0, 1, 0, 1, 1);
    draw_frame();
    page_unit_window();
    page_line(0, 0.1, 1.0, 0.1);
    if (!draw_texts) return;
    page_line(0.9, 0.1, 0.9, 0);
    page_line(split_x, 0, split_x, 0.1);
    // Midpoint of the cell between split_x and the line at 0.9: a split at 0.3 centres the texts
    // at 0.6.
    const double cx = split_x * 0.5 + 0.45;
    page_text(cx, 0.06, 1.0, 4, title);
    page_text(cx, 0.015, 1.0, 4, subtitle);
    const std::string designer(lens.designer, strnlen(lens.designer, sizeof lens.designer));
    if (pref_flag(kPrefReportDateTime)) {
        page_text(0.95, 0.07, 0.6, 4, designer);
        const std::time_t now = report_clock();
        std::tm local{};
        localtime_r(&now, &local);
        page_text(0.95, 0.04, 0.6, 4, report_date_text(local));
        page_text(0.95, 0.01, 0.6, 4, report_time_text(local));
    } else {
        // Without date and time the designer has the cell alone, so the text size depends on the
        // name's length; the branch above uses a fixed 0.6 to leave room for two more lines.
        page_text(0.95, 0.05, designer_text_size(designer.size()), 5, designer);
    }
}

// ---- Page frame ------------------------------------------------------------------------------

int PageFrame::open(const Settings& s)
{
    settings = s;
    // Both refusals return before opened is set and before any preference changes, so a later
    // close does nothing.
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    labels = pref_flag(kPrefGraphicsLabels) != 0;
    autoclear = pref_flag(kPrefGraphicsAutoclear);
    axes = pref_flag(kPrefGraphicsAxes);
    opdw = lens.opd_wavefront;
    apck = lens.aperture_check;
    wavelength = lens.current_wavelength;
    // The wavelength and this limit are saved but not changed here. close restores each only if
    // its settings flag asks for it, for pages that alter them while running.
    limit = spot_conditions ? spot_conditions->mtf_wavefront_limit : 0;
    // From here on close has something to undo, so every saved value must already have been read
    // above this line.
    opened = true;
    set_pref_flag(kPrefGraphicsAutoclear, 0);
    set_pref_flag(kPrefTextOutput, 0);
    clear_graphics(1);
    set_pref_flag(kPrefGraphicsLabels, 0);
    if (s.axes >= 0) set_pref_flag(kPrefGraphicsAxes, s.axes);
    if (s.reset_scale) set_pref_real(kPrefGraphicsScale, 0);
    flag_set(kBitSuppressWindowRecord);
    if (s.opdw) lens.opd_wavefront = 1;
    if (s.apck) lens.aperture_check = 1;
    set_pen(1);
    return 0;
}

void PageFrame::close()
{
    if (!opened) return;
    // Cleared first, so a second close returns at once and cannot write the saved values over
    // later changes.
    opened = false;
    set_pref_flag(kPrefGraphicsLabels, labels ? 1 : 0);
    // The scale is not saved by open; it goes back to 0 rather than to its earlier value, except
    // for a wavefront page, which keeps its scale and its viewport.
    if (!settings.wavefront) set_pref_real(kPrefGraphicsScale, 0);
    set_pref_flag(kPrefGraphicsAxes, axes);
    if (!settings.wavefront) page_viewport(0, 1, 0, 1, 1);
    set_pref_flag(kPrefTextOutput, 1);
    set_pref_flag(kPrefGraphicsAutoclear, autoclear);
    if (settings.opdw) lens.opd_wavefront = opdw;
    if (settings.apck) lens.aperture_check = apck;
    if (settings.wavelength) lens.current_wavelength = wavelength;
    // The pointer is tested again because the commands run since open may have changed it.
    if (settings.limit && spot_conditions) spot_conditions->mtf_wavefront_limit = limit;
    flag_clear(kBitSuppressWindowRecord);
    end_picture(0);
}

bool PageFrame::escape_cancelled()
{
    if (!pref_flag(kPrefCheckEscape)) return false;
    if (report_escape_poll() != -9999) return false;
    // The key press alone does not cancel: the message box must also return -9999.
    return show_message_box(0) == -9999;
}

int PageFrame::run(const std::string& text)
{
    last = execute_command_string(text.c_str(), 0);
    return last;
}

bool PageFrame::field(const std::string& text)
{
    run(text);
    // A command can return 0 although the reference ray failed, so the ray's own error is checked
    // as well.
    return last == 0 && reference_ray.error == 0;
}

bool PageFrame::spot_diagram(const std::string& text)
{
    run(text);
    // Success also needs stored rays and a reference sphere that was hit, because the command
    // status alone does not show either.
    return last == 0 && ray_set_count != 0 && !ref_sphere_missed;
}

// ---- The report command ----------------------------------------------------------------------

namespace {

// A page name goes inside the quoted text of "gwx": a quote, a semicolon or a control character
// would end the text or start another command there.
bool page_name_refused(const std::string& name)
{
    if (name.empty() || name.size() > 47) return true;
    // unsigned char matters: where char is signed, bytes from 0x80 up would be negative, fall
    // below 0x20 and refuse accented names.
    for (unsigned char c : name)
        if (c == '"' || c == ';' || c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string real_text(double v)
{
    return format_real(v, 2, 0);
}

bool begins(const std::string& name, const char* literal)
{
    return name.compare(0, std::strlen(literal), literal) == 0;
}

constexpr int kRecordFrequency = 12072;

// Makes sure the lens has a through-focus frequency: asks for one when it is below 1e-40.
// 0, or -9999 when the user cancels.
int settle_through_focus_frequency()
{
    // Returning here also protects compose, which reads spot_conditions without testing it.
    if (!spot_conditions) return -9999;
    if (spot_conditions->through_focus_frequency >= 1e-40) return 0;
    ArgumentCell cell{};
    if (ask_argument(kRecordFrequency, cell) != 0) return -9999;
    const double v = cell.type == 2 ? cell.value.r : cell.value.i;
    if (!std::isfinite(v) || v < 1e-40) return -9999;
    // The answer is stored in the lens's conditions, so the next through-focus page finds it and
    // does not ask again.
    spot_conditions->through_focus_frequency = v;
    return 0;
}

int ask_int(int record, int& v)
{
    ArgumentCell cell{};
    if (ask_argument(record, cell) != 0) return -9999;
    // The answer cell holds either a real (type 2) or an integer; a real is clamped to the int
    // range, since converting an out-of-range value directly is undefined.
    v = cell.type == 2 ? clamp_to_int(cell.value.r) : cell.value.i;
    return 0;
}

int ask_real(int record, double& v)
{
    ArgumentCell cell{};
    if (ask_argument(record, cell) != 0) return -9999;
    v = cell.type == 2 ? cell.value.r : cell.value.i;
    return std::isfinite(v) ? 0 : -9999;
}

// Ends the quoted text that compose opens after "gwx 0", hence the quote at the end. It traces the
// point held in the Trr_ variables, so the current object point returns after the page has traced
// its own.
const char kClosing[] = "ref_ray_trace Trr_fby Trr_fbx Trr_fbz Trr_fyrf Trr_fxrf\"";

std::string scale_prefix()
{
    return "stp gsca " + real_text(pref_real(kPrefGraphicsScale)) + ";";
}

// The text for a name whose prompts are answered (or that has none).
std::string compose(const std::string& name, int fans, double value, int points)
{
    std::string text;
    if (begins(name, "rptg_tf_mtfs")) {
        text = "gwx 0 \"" + scale_prefix() + name + " " + real_text(spot_conditions->through_focus_frequency) + ";";
    } else if (begins(name, "calc_rptg_fans")) {
        text = "gwx 0 \"rptg_fans " + std::to_string(fans) + ";";
    } else if (begins(name, "rptg_fans") || begins(name, "rptg_waves")) {
        text = "gwx 0 \"" + name + ";";
    } else if (begins(name, "calc_rptg_mtfs")) {
        text = "gwx 0 \"rptg_mtfs " + real_text(value) + " " + std::to_string(points) + ";";
    } else if (begins(name, "calc_rptg_tf_mtfs")) {
        text = "gwx 0 \"rptg_tf_mtfs " + real_text(spot_conditions->through_focus_frequency) + " " +
               real_text(value) + " " + std::to_string(points) + ";";
    } else {
        // Other pages depend on the object point, so its five coordinates are written as numbers
        // and a redraw traces the point of the first run, even if the current one has moved.
        const ObjectPoint& p = object_point;
        text = "gwx 0 \"" + scale_prefix() + "ref_ray_trace " + real_text(p.fby) + " " + real_text(p.fbx) + " " +
               real_text(p.fbz) + " " + real_text(p.fyrf) + " " + real_text(p.fxrf) + ";" + name + ";";
    }
    return text + kClosing;
}

}  // namespace

// Builds the text without prompting, using 0 fans, value 0 and 21 points. An empty result means
// that the name was refused or that there are no conditions.
std::string report_command_text(const std::string& name)
{
    if (page_name_refused(name) || !spot_conditions) return {};
    return compose(name, 0, 0, 21);
}

int report_graphics_command()
{
    const std::string name = argument_text(0);
    if (page_name_refused(name)) {
        format_message_string(kMsgBadPageName, {fmt_text(name.c_str())});
        return kShownMessage;
    }
    if (!spot_conditions) return 0;
    int fans = 0, points = 21;
    double value = 0;
    if (begins(name, "rptg_tf_mtfs")) {
        // A cancelled prompt ends the command quietly with 0 and nothing drawn. In the chained
        // prompts below, || stops at the first cancel, so later questions are not asked.
        if (settle_through_focus_frequency()) return 0;
    } else if (begins(name, "calc_rptg_fans")) {
        if (ask_int(1124, fans)) return 0;
    } else if (begins(name, "calc_rptg_mtfs")) {
        if (ask_real(773, value) || ask_int(1067, points)) return 0;
    } else if (begins(name, "calc_rptg_tf_mtfs")) {
        if (settle_through_focus_frequency() || ask_real(774, value) || ask_int(908, points)) return 0;
    }
    const std::string text = compose(name, fans, value, points);
    // The redraw copies the current point into the Trr_ variables just before its text runs; so
    // does the first run, so that the closing statement gives back the point of now.
    store_object_point_in_trr_variables();
    return execute_command_string(text.c_str(), 0);
}

}  // namespace vr
