// The Gaussian beam sheet: the input beam given by two of beam radius, waist radius, waist
// distance and wavefront radius, the other two solved, the beam at the output point beside it,
// and the buttons of the beam listing and the beam plot. The plot may open with a position
// slider whose marker and value line read the beam radius anywhere along the axis.
#include <cmath>
#include <cstdio>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/sliders.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/evaluate/gaussian_beam_internal.h"
#include "optics/files/lens_listings.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/entry_arguments.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/system_matrix.h"

namespace vr {

namespace {

// Shows the beam as a sheet of twelve rows, takes edits and choices from its events, and starts
// the listing and the plot. A changed value or choice runs lens setup and then writes the sheet
// again, which solves the input beam and propagates it to the output surface first. With the
// slider chosen, the plot goes to its own window, and slider moves redraw a marker and a value
// line there from the data the plot stored. The anchor of that value line is shared between the
// start of the slider and its later moves.
constexpr double kTiny = 1e-40;
constexpr double kPi = 3.14159265358979323846;
// Equals the number of lines write_beam_sheet ends with a newline; a row added there needs this
// raised too.
constexpr int kRows = 12;
constexpr int kMsgLevelTitle = -2018;
constexpr int kMsgTitle = -2020;
constexpr int kHelpTopic = 1023;
constexpr int kPlotWindow = 32;
constexpr int kSliderKey = 871;
constexpr int kPrefClearBeforePlot = 45;
constexpr int kBitGraphicsOpen = 0;
constexpr int kMsgPlotWindowClosed = -2158;
constexpr int kMsgOneRadius = -2105;
constexpr int kMsgTwoRadii = -2104;

// These codes tag the fields when the sheet is written and come back as e.field in its events, so
// both sides must use the same value.
enum : int {
    kCellW = 501, kCellW0 = 502, kCellZ = 503, kCellR = 504, kCellWavelength = 601, kCellDefocus = 602,
    kCellM2 = 603, kCellInputSurface = 803, kCellOutputSurface = 804, kButtonList = 701, kLabelYz = 851,
    kLabelXz = 852, kButtonPlot = 861, kLabelSlider = 881, kLabelNoSlider = 891
};

// While nonzero, the next open event keeps the existing revert copy instead of saving a new one.
// The close event passes its address to the revert helper.
int beam_sheet_covered = 0;
// Tells the close event whether a slider plot was attempted and sliders may need clearing.
bool beam_plot_drawn = false;
// Set by start_beam_slider and used again on each slider move, so the numbers are redrawn in the
// same place.
double beam_text_x = 0, beam_text_y = 0;

double lambda_in_lens_units()
{
    double lambda0 = 0;
    // A wavelength the beam cannot use shows derived values of 0; the writer reports it.
    if (beam_reduced_wavelength(beam_input().m2, &lambda0) != 0) return 0.0;
    return lambda0;
}

// The test is written as not greater than 0 so that the 0 from an unusable wavelength, and a NaN
// as well, give 0.
double divergence(double lambda, double w0)
{
    return std::fabs(w0) <= kTiny || !(lambda > 0) ? 0.0 : std::atan(lambda / (kPi * w0));
}

// Distance from the waist at which the radius has grown by a factor of sqrt(2); a wavelength of
// 0.001 and a waist of 0.1 give 31.4.
double rayleigh(double lambda, double w0) { return lambda > 0 ? kPi * w0 * w0 / lambda : 0.0; }

// The second solution's field: dimmed while there is none.
void second(double v)
{
    // The tag has to be written before the value it dims.
    if (!beam_two_solutions) output_field_tag(kCellGreyed, 0);
    output_real(v);
}

void heading_second(int message)
{
    if (!beam_two_solutions) output_field_tag(kCellGreyed, 0);
    print_message(message);
}

// One quantity across the sheet: input and output, each for both solutions. k picks it in the
// order w, w0, z, R, which the four local arrays and in.given must share.
void input_row(int label, int code, int k)
{
    const BeamInput& in = beam_input();
    const double inputs[4] = {in.beam.w, in.beam.w0, in.beam.z, in.beam.R};
    const BeamState& s = beam_second();
    const double seconds[4] = {s.w, s.w0, s.z, s.R};
    const double outs[4] = {beam_output.w, beam_output.w0, beam_output.z, beam_output.R};
    const BeamState& o2 = beam_output_second;
    const double outs2[4] = {o2.w, o2.w0, o2.z, o2.R};
    print_message(label);
    // The star marks a quantity the user gave; the unmarked ones were solved from it.
    output_text(in.given[k] != 0 ? "* " : "  ");
    // Only the first solution's input carries a cell code, so the other three numbers in the row
    // cannot be edited.
    output_field_tag(code, code);
    output_real(inputs[k]);
    output_text(" ");
    second(seconds[k]);
    output_text("|");
    print_message(label);
    output_text("   ");
    output_real(outs[k]);
    output_text(" ");
    second(outs2[k]);
    output_newline();
}

// A row of a quantity derived from the waist radius, for both solutions at the input and the
// output; `before_second` is the text before the output's second solution.
void derived_row(int label, double (*f)(double, double), double lambda_in, double lambda_out, double w0,
                 double w0_second, const char* before_second)
{
    print_message(label);
    output_text("  ");
    output_real(f(lambda_in, w0));
    output_text(" ");
    second(f(lambda_in, w0_second));
    output_text("|");
    print_message(label);
    output_text("   ");
    output_real(f(lambda_out, beam_output.w0));
    output_text(before_second);
    second(f(lambda_out, beam_output_second.w0));
    output_newline();
}

void int_cell(int code, const char* format, int v)
{
    output_field_tag(code, code);
    print_format(format, v);
}

void redraw_after_edit() { refresh_spreadsheet(); }

int plot_with_slider()
{
    const int previous = gfx.current;
    int r = open_graphics_window(kPlotWindow, 0, 0, 0, 0);
    if (r >= 0) {
        clear_graphics(0);
        double r1 = 0, r2 = 0;
        r = plot_beam(&r1, &r2);
        // The slider is started only after a successful plot, because it reads back the plot's
        // coordinates and puts its marker on the radii the plot returned.
        if (r == 0) r = start_beam_slider(r1, r2);
        beam_plot_drawn = true;
    }
    // Drawing has moved the selection to the plot window, so the window that was current before is
    // selected again, also after a failure.
    if (previous != 0 && previous != kPlotWindow) select_graphics_window(previous);
    return r < 0 ? r : 0;
}

int plot_in_current_window()
{
    // Window 1 is opened only when no graphics window is open; otherwise the plot goes into the
    // current one.
    if (!flag_test(kBitGraphicsOpen)) {
        const int r = open_graphics_window(1, 0, 0, 0, 0);
        if (r < 0) return r;
    }
    // The lock is tested before clearing, so a locked window keeps its picture.
    if (graphics_window_locked()) return kMessageLocked;
    if (pref_flag(kPrefClearBeforePlot)) clear_graphics(0);
    double r1 = 0, r2 = 0;
    return plot_beam(&r1, &r2);
}

// The listing belongs in the text window, not among the sheet's rows.
int list_into_text_window()
{
    const int saved = output_window;
    output_window = output_text_window;
    const int r = list_beam();
    // A line not yet ended must be flushed while the text window is still the target, or it would
    // come out in the sheet's window.
    if (output_line_state.length > 0) output_flush_line();
    output_window = saved;
    return r;
}

int slider_moved(int, int, double value) { return beam_plot_position_callback(value); }

}  // namespace

// Nothing is written here; the rows are filled when the callback receives the open event.
int open_gaussian_beam_sheet()
{
    open_spreadsheet(beam_sheet_callback, kRows, 0);
    enable_cell_frames();
    set_sheet_title_message(kMsgLevelTitle);
    return 0;
}

namespace {

// Cases that return have done their own work. Those that break out of the switch have changed a
// value or a choice and go on to the shared setup and rewrite at the end.
int beam_sheet_callback_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        // Without a valid lens setup there is nothing to compute, so the sheet asks to be closed
        // again.
        if (run_lens_setup() != 0) {
            request_close_spreadsheet();
            return kShownMessage;
        }
        // A sheet coming back after being covered keeps its first revert copy, so a later revert
        // still returns to the state before the sheet was opened.
        if (!beam_sheet_covered) {
            save_revert_copy(kMsgBeamSheetRevert);
            beam_plot_drawn = false;
        }
        beam_sheet_covered = 0;
        if (beam_defaults_pending) load_beam_defaults();
        // Second solutions and outputs are cleared so that the first write cannot show values left
        // from an earlier sheet.
        beam_second_y = beam_second_x = BeamState{};
        beam_output = beam_output_second = BeamState{};
        write_beam_sheet();
        flag_set(kBitBeamSheetOpen);
        return refresh_output();
    case kSheetEventEscape:
        return sheet_escape_answer(kMsgBeamSheetRevert);
    case kSheetEventClose:
        if (sheet_close_revert(kMsgBeamSheetRevert, e.mode, &beam_sheet_covered)) {
            flag_clear(kBitBeamSheetOpen);
            if (beam_plot_drawn) clear_sliders();
        }
        // The arrays are released whichever way the revert helper answered.
        free_paraxial_arrays();
        free_beam_plot_arrays();
        return 0;
    case kSheetEventSelected: {
        const BeamInput& in = beam_input();
        switch (e.field) {
        case kCellW: sheet_selected_real(e, in.beam.w); break;
        case kCellW0: sheet_selected_real(e, in.beam.w0); break;
        case kCellZ: sheet_selected_real(e, in.beam.z); break;
        case kCellR: sheet_selected_real(e, in.beam.R); break;
        case kCellDefocus: sheet_selected_real(e, beam_defocus); break;
        case kCellM2: sheet_selected_real(e, in.m2); break;
        case kCellWavelength:
        case kCellInputSurface:
        // The integer cells are formatted here, since sheet_selected_real serves the real-valued
        // ones.
        case kCellOutputSurface: {
            char text[16];
            std::snprintf(text, sizeof text, "%d",
                          e.field == kCellWavelength ? beam_wavelength
                          : e.field == kCellInputSurface ? beam_input_surface : beam_output_surface);
            e.set_text(text);
            break;
        }
        // Buttons and choice labels hold no value, so the edit text is emptied.
        case kButtonList: case kLabelYz: case kLabelXz: case kButtonPlot: case kLabelSlider: case kLabelNoSlider:
            e.set_text("");
            break;
        default: sheet_selected_real(e, 0.0); break;
        }
        return 0;
    }
    case kSheetEventPick:
        switch (e.field) {
        // The two buttons return at once because they change no input; the labels set their flag
        // and break, so the sheet is computed again.
        case kButtonList: return list_into_text_window();
        case kButtonPlot: return beam_slider_enabled ? plot_with_slider() : plot_in_current_window();
        case kLabelYz: beam_section_yz = true; break;
        case kLabelXz: beam_section_yz = false; break;
        case kLabelSlider: beam_slider_enabled = true; break;
        case kLabelNoSlider: beam_slider_enabled = false; break;
        default: break;
        }
        break;
    case kSheetEventValue: {
        const double v = sheet_event_number(e);
        const int r = beam_enter_value(e.field, v);
        // A result of 1 ends the event without a rewrite, any other nonzero result is passed on,
        // and 0 continues to the recalculation.
        if (r == 1) return 0;
        if (r != 0) return r;
        break;
    }
    case kSheetEventTyped:
        if (int rc = run_sheet_command_text(e)) return rc;
        redraw_after_edit();
        {
            // Both calls run before either result is looked at, so the output is refreshed even
            // when writing reports an error, and the writer's error takes precedence.
            const int w = write_beam_sheet();
            const int o = refresh_output();
            return w != 0 ? w : o;
        }
    default:
        return 0;
    }
    // After a value or a choice: lens setup (its failure is only shown), then the sheet again.
    run_lens_setup();
    redraw_after_edit();
    const int w = write_beam_sheet();
    const int o = refresh_output();
    return w != 0 ? w : o;
}

}  // namespace

int beam_sheet_callback(SheetEvent& e) { return sheet_result_shown(beam_sheet_callback_events(e)); }

// Solves and propagates, then writes all the rows even if that failed, so the sheet keeps its
// layout; the failure is returned at the end.
int write_beam_sheet()
{
    int result = solve_current_beam();
    if (result == 0) result = propagate_beam(beam_two_solutions, beam_input(), beam_second());
    set_sheet_title_and_help(-kHelpTopic, kMsgTitle);
    const int I = lens.image_surface;
    // The index wanted is that of the space behind a surface, so the image falls back to the last
    // space before it: with the image at 7, an output surface of 7 uses index 6. The cells below
    // still show the number as entered.
    const auto limited = [I](int s) { return s < 0 ? 0 : s > I - 1 ? I - 1 : s; };
    const double lambda0 = lambda_in_lens_units();
    const double lambda_in = lambda0 / beam_index(limited(beam_input_surface));
    const double lambda_out = lambda0 / beam_index(limited(beam_output_surface));
    const BeamInput& in = beam_input();
    const BeamState& s2 = beam_second();

    // 1
    print_message(-2125);
    int_cell(kCellInputSurface, " %3d ", beam_input_surface);
    print_message(-2127);
    int_cell(kCellOutputSurface, " %3d ", beam_output_surface);
    output_newline();
    // 2: the column headings.
    output_spaces(16);
    print_message(-2028);
    output_text("@");
    heading_second(-2029);
    output_text("|");
    output_spaces(17);
    print_message(-2028);
    output_text("@");
    heading_second(-2029);
    output_newline();
    // 3 to 6
    input_row(-2022, kCellW, 0);
    input_row(-2023, kCellW0, 1);
    input_row(-2024, kCellZ, 2);
    input_row(-2025, kCellR, 3);
    // 7, 8: divergence half-angles and Rayleigh ranges, from the waists.
    derived_row(-2035, divergence, lambda_in, lambda_out, in.beam.w0, s2.w0, " ");
    derived_row(-2036, rayleigh, lambda_in, lambda_out, in.beam.w0, s2.w0, "@");
    // 9
    print_message(-2027);
    int_cell(kCellWavelength, " %2d ", beam_wavelength);
    output_text("|");
    print_message(-2031);
    output_field_tag(kCellDefocus, kCellDefocus);
    output_real(beam_defocus);
    output_newline();
    // 10
    print_message(-2030);
    // The wavelength number counts from 1 and may lie outside the table; 0 is then shown instead
    // of reading past it.
    const bool known = lens.wavelength_table && beam_wavelength >= 1 && beam_wavelength <= lens.wavelength_count;
    output_real(known ? lens.wavelength_table[beam_wavelength - 1].wavelength : 0.0);
    output_text("|");
    print_message(-2094);
    // The third argument marks the chosen label, and the two labels get opposite values from one
    // flag, so exactly one is marked.
    output_label_message(kLabelYz, kLabelYz, beam_section_yz ? 1 : 0, -2095);
    output_text("  ");
    output_label_message(kLabelXz, kLabelXz, beam_section_yz ? 0 : 1, -2096);
    output_newline();
    // 11
    print_message(-2037);
    output_field_tag(kCellM2, kCellM2);
    output_real(in.m2);
    output_text("|@");
    output_spaces(7);
    output_field_tag(kButtonList | kClassHeading, kButtonList);
    print_message(-2069);
    output_newline();
    // 12
    output_field_tag(kButtonPlot | kClassHeading, kButtonPlot);
    print_message(-2102);
    output_spaces(5);
    output_label_message(kLabelSlider, kLabelSlider, beam_slider_enabled ? 1 : 0, -2106);
    output_spaces(3);
    output_label_message(kLabelNoSlider, kLabelNoSlider, beam_slider_enabled ? 0 : 1, -2107);
    output_newline();
    return result;
}

// Expects the plot to be drawn and its window current. r1 and r2 are the radii at position 0,
// where the slider starts.
int start_beam_slider(double r1, double r2)
{
    clear_sliders();
    ViewportRect world;
    // Reads back the coordinates that plot_beam set, which the value line is placed in.
    window_viewport(2, 2, world);
    const double L = beam_plot_length();
    const int row = create_slider(kSliderRealStep, 1, kSliderKey, "Position", slider_moved, 0.0, L, 0.0, 0, nullptr);
    if (row < 0) return row;
    layout_sliders();
    beam_text_x = world.x_min + 0.5 * (world.x_max - world.x_min);
    // Three percent of the height above the lower edge. For a plot from -2.53 to 2.86 this is
    // about -2.37, below an envelope that reaches -2.
    beam_text_y = world.y_min + 0.03 * (world.y_max - world.y_min);
    set_pen(1);
    move_to(beam_text_x, beam_text_y);
    set_text_alignment(4, 0);
    // The labels are drawn before the overlay begins, so they remain when a slider move erases the
    // marker and the numbers.
    gfx_print_message(beam_two_solutions ? kMsgTwoRadii : kMsgOneRadius);
    begin_overlay();
    set_pen(2);
    move_to(0, 0);
    draw_to(0, r1);
    if (beam_two_solutions) {
        set_pen(3);
        move_to(0, 0);
        // The second radius is positive and is drawn downwards, to match the lower half of the
        // envelope.
        draw_to(0, -r2);
    }
    set_pen(1);
    move_to(beam_text_x, beam_text_y);
    set_text_alignment(4, 0);
    char text[80];
    beam_readout_text(r1, r2, text, sizeof text);
    gfx_print_format("%s", text);
    end_picture(1);
    return 0;
}

// Replaces the marker and the numbers for a new slider position without drawing the envelope
// again.
int beam_plot_position_callback(double position)
{
    const int previous = gfx.current;
    // The readout draws only into the plot's own window; once that is closed it has nothing to
    // mark.
    if (!graphics_window_open(kPlotWindow) || !select_graphics_window(kPlotWindow)) {
        // The earlier window is selected again even on this early return, since the failed attempt
        // may have changed the selection.
        if (previous != 0) select_graphics_window(previous);
        return kMsgPlotWindowClosed;
    }
    double r1 = 0, r2 = 0;
    beam_radius_at_position(position, &r1, &r2);
    // The old marker has to go before the new one is drawn, or the marks would pile up as the
    // slider moves.
    erase_overlay();
    set_pen(2);
    move_to(position, 0);
    draw_to(position, r1);
    if (beam_two_solutions) {
        set_pen(3);
        move_to(position, 0);
        draw_to(position, -r2);
    }
    // Uses the stored anchor and the same alignment as start_beam_slider, so the numbers stay
    // under their labels.
    move_to(beam_text_x, beam_text_y);
    set_text_alignment(4, 0);
    set_pen(1);
    char text[80];
    beam_readout_text(r1, r2, text, sizeof text);
    gfx_print_format("%s", text);
    end_picture(1);
    if (previous != 0 && previous != kPlotWindow) select_graphics_window(previous);
    return 0;
}

}  // namespace vr
