// The spot-analysis front ends: simplified arguments for menus and dialogs, rewritten into the
// argument vector and row of a detailed command, which is recorded in the command history (so
// that repeating the line runs the detailed command) and run directly.
#include <cstdio>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/running_command.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/front_ends.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/zernike_fit.h"

namespace vr {

namespace {

// Translates short menu arguments into the cells of a detailed command and runs its handler in
// place. Each front end reads and checks its arguments first, makes sure of a ray set, then fills
// the value slots and hands them to run_rewritten. That helper swaps the global argument vector,
// count and row for the duration of the call, because the handlers take no parameters.
constexpr int kRowSpotSize = 838;
constexpr int kRowSpotReport = 839;
constexpr int kRowPolyWavefront = 840;
constexpr int kRowZernike = 846;
constexpr int kRowZernikePoly = 847;

// Clears mark and length as well, so nothing from a cell's earlier use reaches the handler.
void set_int(ArgumentCell* c, int v)
{
    c->type = 1;
    c->value.i = v;
    c->mark = 0;
    c->length = 0;
}
void set_real(ArgumentCell* c, double v)
{
    c->type = 2;
    c->value.r = v;
    c->mark = 0;
    c->length = 0;
}

// Runs handler on cells[0 .. count) under row, recorded first; the running command's own
// vector, count and row are restored afterwards.
int run_rewritten(int row, ArgumentCell** cells, int count, int (*handler)())
{
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count, saved_row = current_command;
    arg_vector = cells;
    arg_count = count;
    current_command = row;
    // Must come after the swap, since it takes no arguments and has to find the detailed command
    // in the globals.
    record_rewritten_command();
    const int e = handler();
    // Restored whether or not the handler reported an error, so the caller goes on with its own
    // arguments.
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    return e;
}

int refuse_choice(const char* what, int last)
{
    format_message_string(kMsgOutOfRange, {fmt_text(what), fmt_int(0), fmt_int(last)});
    return kShownMessage;
}

}  // namespace

int spot_size_front_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const bool best = argument_int_or(0, 0) != 0;
    const int which = argument_int_or(1, 0);
    const double shift = argument_real_or(2, 0);
    // The choice is checked only when best focus is asked for, because it is the index into
    // best_modes below.
    if (best && (which < 0 || which > 2)) return refuse_choice("best focus", 2);
    if (const int e = require_ray_set()) return e;
    // The old arguments have all been copied into locals by now, so resetting the slots cannot
    // disturb them.
    ArgumentCell** cells = reset_value_slots();
    // Choices 0, 1 and 2 become modes 3, 2 and 1; mode 0 means that the given shift is used.
    static const int best_modes[] = {3, 2, 1};
    set_int(cells[0], best ? best_modes[which] : 0);
    set_real(cells[1], shift);
    // With best focus the count is 1, which leaves the shift in cell 1 outside the vector.
    return run_rewritten(kRowSpotSize, cells, best ? 1 : 2, spot_size_command);
}

int spot_analysis_front_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int analysis = argument_int_or(0, 0);
    // Any other analysis number ends quietly with success and runs nothing.
    if (analysis != 1 && analysis != 2) return 0;
    const int choice = argument_int_or(1, 0);
    if (choice < 0 || choice > 3) return refuse_choice("reference choice", 3);
    const double y = argument_real_or(2, 0), x = argument_real_or(3, 0), focus = argument_real_or(4, 0);
    const bool all = argument_int_or(5, 0) != 0;
    const int wavelength = argument_int_or(6, 0), terms = argument_int_or(7, 0);
    if (const int e = require_ray_set()) return e;
    ArgumentCell** cells = reset_value_slots();
    static const int zernike_kinds[] = {10, 13, 11, 12};
    set_int(cells[0], analysis == 1 ? choice : zernike_kinds[choice]);
    // For all wavelengths the shifts start at cell 1; for a single one the wavelength takes cell 1
    // and pushes them to 2. The counts follow: one kind and three shifts make 4, a wavelength
    // makes 5, and the Zernike commands add one more for the terms.
    int first_shift = 1;
    if (!all) {
        set_int(cells[1], wavelength);
        first_shift = 2;
    }
    set_real(cells[first_shift], y);
    set_real(cells[first_shift + 1], x);
    set_real(cells[first_shift + 2], focus);
    if (analysis == 1) {
        return all ? run_rewritten(kRowPolyWavefront, cells, 4, poly_wavefront_report_command)
                   : run_rewritten(kRowSpotReport, cells, 5, spot_report_command);
    }
    set_int(cells[first_shift + 3], terms);
    return all ? run_rewritten(kRowZernikePoly, cells, 5, zernike_fit_poly_command)
               : run_rewritten(kRowZernike, cells, 6, zernike_fit_command);
}

}  // namespace vr
