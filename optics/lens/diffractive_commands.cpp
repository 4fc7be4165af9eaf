/*
 * Edits the diffractive record of the current surface in place, one command row per call. The
 * handler checks the row number and the surface before a row function indexes surface_table, and
 * the row functions read their arguments from the shared argument vector. They change the record,
 * echo the new state and return 0, 1 or a refusal code. When a sheet drives the command, lens
 * setup follows the row.
 */
#include "optics/lens/diffractive_commands.h"

#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/asphere_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"

namespace vr {
namespace {

bool plain_kind(int kind) { return kind >= 0 && kind <= 3; }
bool zernike_kind(int kind) { return kind == 4 || kind == 5; }

int kind_row(int surface, bool zernike)
{
    if (arg_count < 1 || !argument_given_int(1)) return 1;
    // A kind that is missing or not an integer becomes -1, which neither row accepts.
    const int kind = argument_given_int(0) ? argument_int(0) : -1;
    // Kind 6 can be set through the plain row, but plain_kind leaves it out, so coefficient_row
    // refuses a record of that kind.
    const bool allowed = zernike ? zernike_kind(kind) : (plain_kind(kind) || kind == 6);
    if (!allowed) return kMsgDiffractiveKindRefused;
    const int order = argument_int(1);
    const int r = set_doe_kind(surface, kind, order);
    if (r != 0) return r;
    std::string line = kind == 0 ? "DOE DFR" : kind == 2 ? "DOE DRA" : kind == 4 ? "ZOE ZRR" : "";
    if (surface_table[surface].diffractive && order != 0) line += " " + std::to_string(order);
    line += "\n";
    output_text(line.c_str());
    return 0;
}

int coefficient_row(int surface, bool zernike)
{
    DiffractiveRecord* d = surface_table[surface].diffractive;
    if (!d || !(zernike ? zernike_kind(d->kind) : plain_kind(d->kind)))
        return refuse_on_current(zernike ? kMsgNoZernikeDoe : kMsgNoPlainDoe);
    if (!argument_given_int(0) || !(argument_given_real(1) || argument_given_int(1))) return 1;
    const int i = argument_int(0);
    // Coefficients are numbered from 0: a record with count 8 takes 0 to 7, and the refusal names
    // 7 as the highest.
    if (i < 0 || i >= d->count) {
        format_message_string(kMsgCoefficientIndexRange, {fmt_int(d->count - 1)});
        return kShownMessage;
    }
    const double v = argument_real(1);
    d->coefficients[i] = v;
    d->changed = 1;
    print_message(zernike ? kMsgZoeCoefficientEcho : kMsgDoeCoefficientEcho, {fmt_int(i)});
    // One-digit indices get an extra blank so that the values line up with those of two-digit
    // ones.
    if (i < 10) output_text(" ");
    put_real_line(v);
    return 0;
}

int wavelength_row(int surface)
{
    DiffractiveRecord* d = surface_table[surface].diffractive;
    if (!d) return refuse_on_current(kMsgNoDiffractiveRecord);
    if (!argument_given_real(0)) return 1;
    d->design_wavelength = argument_real(0);
    echo_real_value("%s ", current_command, d->design_wavelength);
    return 0;
}

int remove_row(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // Removing from a surface that has no record is no error: nothing changes and the command is
    // still echoed.
    if (s.diffractive) {
        free_memory(s.diffractive);
        // The pointer is cleared together with the order and mark, because the other rows take a
        // non-null pointer as proof that a record exists.
        s.diffractive = nullptr;
        s.diffraction_order = 0;
        s.diffractive_mark = 0;
        lens.special_data_changed = 1;
    }
    echo_command_name("%s\n", current_command);
    return 0;
}

int zrt_row(int surface)
{
    DiffractiveRecord* d = surface_table[surface].diffractive;
    if (!d || !zernike_kind(d->kind)) return refuse_on_current(kMsgNoZernikeDoe);
    // Just a nonzero integer switches the flag on; a missing or non-integer argument switches it
    // off.
    d->zrt = argument_given_int(0) && argument_int(0) != 0 ? 1 : 0;
    echo_command_name("%s ", current_command);
    print_message(d->zrt ? kMsgFlagOn : kMsgFlagOff);
    output_text("\n");
    return 0;
}

}  // namespace

int diffractive_command()
{
    const int surface = lens.current_surface;
    if (current_command < kRowDoeKind || current_command > kRowZrt) return 0;
    if (surface < 1) {
        show_message(kMsgNoSpecialDataOnObject);
        return 0;
    }
    // The current surface is kept inside the lens by its setters; a stale number is never
    // used as an index.
    if (!surface_in_lens(surface)) return 1;
    int r = 0;
    {
        // The inner block ends the quiet frame before lens setup runs, so text output is back on
        // by then.
        SheetQuiet quiet;
        switch (current_command) {
        case kRowDoeKind: r = kind_row(surface, false); break;
        case kRowZoeKind: r = kind_row(surface, true); break;
        case kRowDoeCoefficient: r = coefficient_row(surface, false); break;
        case kRowZoeCoefficient: r = coefficient_row(surface, true); break;
        case kRowDesignWavelength: r = wavelength_row(surface); break;
        case kRowDoeRemove:
        case kRowZoeRemove: r = remove_row(surface); break;
        case kRowZrt: r = zrt_row(surface); break;
        }
    }
    return lens_sheet_mode() ? setup_then(r) : r;
}

}  // namespace vr
