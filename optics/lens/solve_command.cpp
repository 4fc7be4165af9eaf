/*
 * Puts a solve on the curvature or thickness of the current surface, or takes a solve or pickup
 * off it. The handler refuses surfaces that cannot carry one, then apply_row picks the change from
 * the command's row number, and echo_row prints what was stored unless a refusal came back. Only
 * the solve kind and its parameters are recorded here; no solved curvature or thickness is
 * computed. When the lens sheet issues the command, text output is off during the change and lens
 * setup runs afterwards.
 */
#include "optics/lens/solve_command.h"

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/pickups.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/lens/surface_setters.h"

namespace vr {
namespace {

int curvature_refusal(int surface, bool sheet)
{
    // A variable blocks the solve only outside the sheet; a fixed curvature blocks it in both
    // cases.
    if (!sheet && surface_item_is_variable(surface, kVariableCurvature)) return kMsgCurvatureVariable;
    if (surface_table[surface].curvature_solve_kind == kCurvatureFixed) return kMsgCurvatureFixed;
    return 0;
}

int thickness_refusal(int surface, bool sheet)
{
    const SurfaceRecord& s = surface_table[surface];
    if (!sheet && surface_item_is_variable(surface, kVariableThickness)) return kMsgThicknessVariable;
    if (s.thickness_solve_kind == kThicknessFixed) return kMsgThicknessFixed;
    // Within a non-sequential group only the member at position 3, the group's end, may take a
    // thickness solve.
    if (s.group_kind == kGroupNonSequential && s.group_position != 3) return kMsgGroupThickness;
    return 0;
}

int curvature_kind_of(int row)
{
    switch (row) {
    case kRowPU: return kCurvaturePU;
    case kRowPUC: return kCurvaturePUC;
    case kRowPI: return kCurvaturePI;
    case kRowPIC: return kCurvaturePIC;
    case kRowAL: return kCurvatureAL;
    // apply_row calls this for six rows only, so the default is reached by kRowALC alone.
    default: return kCurvatureALC;
    }
}

// The change of one row: 0 or a refusal message.
int apply_row(int& row, int surface, bool sheet, double value)
{
    switch (row) {
    case kRowPU: case kRowPUC: case kRowPI: case kRowPIC: case kRowAL: case kRowALC: {
        if (const int r = curvature_refusal(surface, sheet)) return r;
        const bool aplanatic = row == kRowAL || row == kRowALC;
        // The aplanatic rows take no parameter: a number typed with them is stored as 0.
        set_curvature(surface, curvature_kind_of(row), 0, aplanatic ? 0.0 : value, 0);
        return 0;
    }
    case kRowPY: case kRowPYC: case kRowEdgeAtAperture: case kRowET: {
        if (const int r = thickness_refusal(surface, sheet)) return r;
        if (row == kRowPY || row == kRowPYC) {
            set_thickness(surface, row == kRowPY ? kThicknessPY : kThicknessPYC, 0, 0, value, 0, 0);
        } else if (row == kRowEdgeAtAperture) {
            // An edge-thickness solve at the aperture edge with edge thickness 0.
            row = kRowET;
            // Because row is a reference, rewriting it also makes the caller echo this as an ET
            // solve.
            set_thickness(surface, kThicknessET, 0, 0, 0, 0, 0);
        } else {
            set_thickness(surface, kThicknessET, 0, 0, value, argument_real_settled(1), 0);
        }
        return 0;
    }
    case kRowDropCurvature:
        // Both drops are needed, since drop_curvature_solve ignores a pickup kind. No refusal
        // check runs first, so a variable does not block the drop.
        drop_curvature_pickup(surface);
        drop_curvature_solve(surface);
        return 0;
    case kRowDropThickness:
        drop_thickness_pickup(surface);
        drop_thickness_solve(surface);
        return 0;
    case kRowDropDecenterPickup:
        // A surface without a coordinate record has nothing to release, and the command still
        // succeeds.
        if (CoordinateRecord* c = surface_table[surface].coordinates) c->link_surface = c->pickup_sign = 0;
        return 0;
    default: return 0;
    }
}

// The original row is needed because apply_row turns edge-at-aperture into ET. Typing 2.5 with
// that command stores 0 and 0, so zeros are echoed, not 2.5.
void echo_row(int row, int original_row, double value)
{
    if (row == kRowET) {
        echo_command_name("%-3s ", kRowET);
        put_real(original_row == kRowEdgeAtAperture ? 0.0 : value);
        put_real_line(original_row == kRowEdgeAtAperture ? 0.0 : argument_real_settled(1));
    } else if (row == kRowAL || row == kRowALC || (row >= kRowDropCurvature && row <= kRowDropDecenterPickup)) {
        // The range test relies on the drop rows being numbered consecutively, from curvature up
        // to decenter pickup.
        echo_command_name("%s\n", row);
    } else {
        echo_real_value("%-3s ", row, value);
    }
}

}  // namespace

void drop_curvature_solve(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    switch (s.curvature_solve_kind) {
    case kCurvaturePU: case kCurvaturePUC: case kCurvaturePI: case kCurvaturePIC: case kCurvatureAL: case kCurvatureALC:
        // The curvature itself is not touched, so the surface keeps its present value as a given
        // one.
        s.curvature_solve_kind = kCurvatureGiven;
        s.curvature_solve_value = 0;
        break;
    default: break;
    }
}

void drop_thickness_solve(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // Leaving early matters for pickups: they keep their source surfaces in the fields cleared
    // below.
    if (s.thickness_solve_kind != kThicknessPY && s.thickness_solve_kind != kThicknessPYC && s.thickness_solve_kind != kThicknessET)
        return;
    s.thickness_solve_kind = kThicknessGiven;
    s.thickness_pickup_surface = s.thickness_pickup_surface2 = 0;
    s.thickness_solve_value = s.thickness_solve_value2 = 0;
}

int solve_command()
{
    const int surface = lens.current_surface;
    // The current surface indexes the table: the object and anything outside the lens refuse.
    if (surface <= 0 || !surface_in_lens(surface)) return format_offered_message(kMsgSolveOnObject, surface);
    const bool sheet = flag_test(kBitQuiet);
    if (sheet) set_text_output_enabled(false);
    int row = current_command;
    const int original_row = row;
    const double value = argument_real_settled(0);
    const int refusal = apply_row(row, surface, sheet, value);
    int result = 0;
    if (refusal != 0) result = format_offered_message(refusal, surface);
    else echo_row(row, original_row, value);
    // This runs after a refusal too, and a setup error then replaces the refusal as the result.
    if (sheet) {
        set_text_output_enabled(true);
        const int setup = lens_setup();
        if (setup != 0) return format_offered_message(setup, lens.setup_surface);
    }
    return result;
}

}  // namespace vr
