/*
 * Handles the asphere rows for the lens's current surface. asphere_command checks the surface
 * number, picks one row function by current_command and, in sheet mode, hands its result to
 * setup_then. The row functions check the arguments first and then change the asphere record
 * hanging from surface_table, echoing what was entered. An entered coefficient only marks the
 * record as changed; the working coefficients are derived from it later by
 * prepare_asphere_coefficients.
 */
#include "optics/lens/asphere_commands.h"

#include <algorithm>
#include <cstdio>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"

namespace vr {
namespace {

// The four arrays go before the record, because their pointers live in it. Without a spline
// nothing happens and the change flag stays as it was.
void free_spline(SurfaceRecord& s)
{
    if (!s.spline) return;
    free_memory(s.spline->heights);
    free_memory(s.spline->slopes);
    free_memory(s.spline->knot_curvatures);
    free_memory(s.spline->knot_sags);
    free_memory(s.spline);
    s.spline = nullptr;
    lens.special_data_changed = 1;
}

// Kinds without a keyword give an empty string, so their echo holds just the order, or is a blank
// line.
const char* kind_keyword(int kind)
{
    switch (kind) {
    case kAsphereASR: return "ASP ASR";
    case kAsphereISR: return "ASP ISR";
    case kAsphereCNR: return "ASP CNR";
    case kAsphereZSR: return "ASP ZSR";
    case kAsphereARA: return "ASP ARA";
    default: return "";
    }
}

int set_kind_row(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    if (s.spline) {
        // Any answer but 0 keeps the spline and ends the row with 0, leaving the surface
        // unchanged.
        if (show_message_box(kMsgDiscardSpline, {fmt_int(surface)}) != 0) return 0;
        free_spline(s);
    }
    if (!argument_given_int(0) || !argument_given_int(1)) return 1;
    int kind = argument_int(0);
    switch (kind) {
    case kAsphereASR: case kAsphereISR: case kAsphereCNR: case kAsphereZSR: case kAsphereARA:
    case kAsphereGeneral:
        break;
    default:
        // An unknown kind number is not refused but becomes the standard asphere.
        kind = kAsphereStandard;
    }
    const int order = argument_int(1);
    const int r = set_asphere_kind(surface, kind, order);
    if (r != 0) return r;
    std::string line = kind_keyword(kind);
    // s refers to the table entry itself, so this sees the record as set_asphere_kind left it; the
    // order is echoed only if there is one.
    if (s.asphere) line += " " + std::to_string(order);
    line += "\n";
    output_text(line.c_str());
    return 0;
}

// The entered value lands in coefficient e, or, while the curvature is picked up (the pickup
// brings its own coefficients at the next lens setup), every entered coefficient is cleared.
void store_coefficient(SurfaceRecord& s, int e, double v)
{
    AsphereRecord& a = *s.asphere;
    if (s.curvature_pickup_surface != 0)
        std::fill(a.coefficients, a.coefficients + a.count, 0.0);
    else
        a.coefficients[e] = v;
    // Stays set until prepare_asphere_coefficients has refreshed the working coefficients.
    a.changed = 1;
}

void echo_numbered(int message, int n, int blanks, double v)
{
    print_message(message, {fmt_int(n)});
    output_text(blanks == 2 ? "  " : blanks == 1 ? " " : "");
    put_real_line(v);
}

int index_row(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // The refused kinds are tested as a range, so this depends on the numeric order of the kind
    // constants.
    if (!s.asphere || (s.asphere->kind >= kAsphereISR && s.asphere->kind <= kAsphereCNX))
        return refuse_on_current(kMsgNoSuitableAsphere);
    // The value may be typed as an integer or a real; argument_real reads it in both cases.
    if (!argument_given_int(0) || !(argument_given_real(1) || argument_given_int(1))) return 1;
    const int i = argument_int(0);
    const double v = argument_real(1);
    // With a count of 8 the indices 0 to 7 pass and the message names 7; with a count of 0 every
    // index is refused.
    if (i < 0 || i >= s.asphere->count) {
        format_message_string(kMsgCoefficientIndexRange, {fmt_int(s.asphere->count - 1)});
        return kShownMessage;
    }
    store_coefficient(s, i, v);
    echo_numbered(kMsgAsphereIndexEcho, i, i < 10 ? 1 : 0, v);
    return 0;
}

int remove_row(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    if (s.asphere) {
        const int kind = s.asphere->kind;
        // These kinds also keep data in the surface record itself, which would outlive the asphere
        // if it were not reset here. The kind has to be read before the record is freed.
        if (kind == kAsphereTRX || kind == kAsphereTRY || kind == kAsphereBIC) {
            s.curvature_x = 0.0;
            s.conic_x = 0.0;
            s.toric_kind = 0;
        }
        free_memory(s.asphere);
        s.asphere = nullptr;
        lens.special_data_changed = 1;
    }
    echo_command_name("%s\n", current_command);
    return 0;
}

struct PowerRule {
    int lowest, highest;
    bool even;
    int entry;  // the coefficient set by power n, once n passed the checks
};

PowerRule power_rule(int kind, int count, int n)
{
    switch (kind) {
    case kAsphereISR:
    // With a count of 8, powers 3 to 10 go to entries 0 to 7.
    case kAsphereGeneral: return {3, count + 2, false, n - 3};
    case kAsphereTRX: return {4, count + 2, true, n - 3};
    // With a count of 12 the highest power is 8, and powers 4, 6 and 8 go to entries 2, 6 and 10.
    case kAsphereBIC: return {4, (count - 4) / 2 + 4, true, 2 * (n - 3)};
    // Power 3 goes to entry 1, which leaves entry 0 to the CNS value.
    case kAsphereCNR: return {3, count + 1, false, n - 2};
    default: return {4, (count - 7) / 2 + 4, true, 2 * n - 3};  // CNX
    }
}

int power_row(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // A surface without an asphere gets -1 and so falls into the refusal below.
    const int kind = s.asphere ? s.asphere->kind : -1;
    switch (kind) {
    case kAsphereISR: case kAsphereTRX: case kAsphereBIC: case kAsphereCNR: case kAsphereCNX:
    case kAsphereGeneral:
        break;
    default:
        return refuse_on_current(kMsgNoSuitableAsphere);
    }
    if (!argument_given_int(0) || !(argument_given_real(1) || argument_given_int(1))) return 1;
    const int n = argument_int(0);
    const double v = argument_real(1);
    const PowerRule rule = power_rule(kind, s.asphere->count, n);
    // The table's limits keep the entry inside the coefficients; the last test only guards
    // records whose count no kind rule produced.
    if (n < rule.lowest || n > rule.highest || (rule.even && n % 2 != 0) || rule.entry < 0 ||
        rule.entry >= s.asphere->count) {
        const bool even_kind = kind == kAsphereTRX || kind == kAsphereBIC || kind == kAsphereCNX;
        format_message_string(even_kind ? kMsgEvenPowerRange : kMsgPowerRange,
                              {fmt_int(rule.lowest), fmt_int(rule.highest)});
        return kShownMessage;
    }
    store_coefficient(s, rule.entry, v);
    echo_numbered(kMsgAspherePowerEcho, n, n < 10 ? 2 : 1, v);
    return 0;
}

int cns_row(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    if (!s.asphere || (s.asphere->kind != kAsphereCNR && s.asphere->kind != kAsphereCNX) || s.asphere->count < 1)
        return refuse_on_current(kMsgNoSuitableAsphere);
    if (!(argument_given_real(0) || argument_given_int(0))) return 1;
    const double v = argument_real(0);
    // Stored directly and not through store_coefficient, so the value lands even while the
    // curvature is picked up. The power rows cannot overwrite it, as their lowest entries are 1
    // for CNR and 5 for CNX.
    s.asphere->coefficients[0] = v;
    s.asphere->changed = 1;
    echo_real_value("%s ", current_command, v);
    return 0;
}

}  // namespace

int asphere_command()
{
    const int surface = lens.current_surface;
    // The current surface is kept inside the lens by its setters; a stale number is never
    // used as an index.
    if (!surface_in_lens(surface)) return 1;
    int r = 0;
    {
        // The inner block ends this object's life before setup_then runs.
        SheetQuiet quiet;
        switch (current_command) {
        case kRowAsphereKind: r = set_kind_row(surface); break;
        case kRowAsphereIndex: r = index_row(surface); break;
        case kRowAsphereRemove: r = remove_row(surface); break;
        case kRowAspherePower: r = power_row(surface); break;
        case kRowAsphereCns: r = cns_row(surface); break;
        default: break;
        }
    }
    return lens_sheet_mode() ? setup_then(r) : r;
}

}  // namespace vr
