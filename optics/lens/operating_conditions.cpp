/*
 * Sets, resets or echoes one lens-wide condition, chosen by the row of the running command. The
 * row is looked up in a constant table whose family decides which argument type counts as a new
 * value and which helper stores it in the shared lens record. An argument of another type stores
 * nothing new and leads to an echo of the present value. Ray aiming is held in a mode and three
 * flags, and two rows share the reference sphere field, so those cases have their own paths. Lens
 * setup comes last, if the condition needs it and the program state allows it.
 */
#include "optics/lens/operating_conditions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"

namespace vr {

namespace {

// The family fixes the argument type that counts as a value: a real for kReal, an integer for
// kInteger, a single character for the other two. kChoice is stored like a switch; on_off_row
// picks its echo by the row, not by the family.
enum Family { kOnOff, kInteger, kReal, kChoice };

constexpr int kValueArgument = 0;
constexpr int kResetArgument = 1;

// The reset value is a double for all families, but the integer, switch and choice rows cut it to
// int, so their entries must hold whole numbers.
struct Condition {
    int row;
    Family family;
    double reset;
    bool needs_setup;
};

// Searched by row number, so the order of the entries is free. A row that is not listed makes the
// command return 0 without storing or echoing.
constexpr Condition kConditions[] = {
    {kRowTxyc, kOnOff, 1, false},           {kRowToleranceUnit, kInteger, 0, false},
    {kRowReferenceSphereSwitch, kOnOff, 0, true}, {kRowReferenceSphere, kInteger, 1, true},
    {kRowWideAngle, kOnOff, 0, true},       {kRowRayAiming, kInteger, 1, true},
    {kRowExtendedAperture, kOnOff, 0, true}, {kRowOpdWavefront, kOnOff, 1, true},
    {kRowApertureCheck, kOnOff, 1, true},   {kRowGrck, kOnOff, 0, true},
    {kRowEpxy, kOnOff, 0, true},            {kRowTelecentric, kOnOff, 0, true},
    {kRowHtnu, kOnOff, 0, false},           {kRowZrxr, kOnOff, 0, true},
    {kRowNolc, kOnOff, 0, false},           {kRowGprt, kOnOff, 0, false},
    {kRowFanRays, kInteger, 21, false},     {kRowSasd, kReal, 0, true},
    {kRowXaba, kReal, 90, true},            {kRowEvza, kChoice, 0, true},
    {kRowCslv, kOnOff, 0, false},           {kRowToleranceWavelength, kReal, 0.54607, false},
};

double& real_field(int row)
{
    // Rows other than the first two fall through to the tolerance wavelength, so a new kReal entry
    // in the table needs its own case here or it would overwrite that field.
    return row == kRowSasd ? lens.sasd : row == kRowXaba ? lens.xaba : lens.tolerance_wavelength;
}

const Condition* find_condition(int row)
{
    for (const Condition& c : kConditions)
        if (c.row == row) return &c;
    return nullptr;
}

const char* const kAimingTexts[] = {"Entrance pupil", "Central reference ray", "Rim reference rays",
                                    "Wide angle mode", "Extended aperture mode", "Telecentric pupil mode"};
const char* const kSphereTexts[] = {"Infinity", "Exit pupil", "Last surface"};
const char* const kUnitTexts[] = {"Degrees", "Radians", "Minutes of arc", "Seconds of arc"};

std::uint8_t* switch_field(int row)
{
    // Null for the reference sphere switch and the three aiming switches, because storing those
    // takes more than writing one byte; on_off_row treats them separately.
    switch (row) {
    case kRowTxyc: return &lens.txyc;
    case kRowCslv: return &lens.cslv;
    case kRowOpdWavefront: return &lens.opd_wavefront;
    case kRowApertureCheck: return &lens.aperture_check;
    case kRowGrck: return &lens.grck;
    case kRowEpxy: return &lens.epxy;
    case kRowHtnu: return &lens.htnu;
    case kRowZrxr: return &lens.zrxr;
    case kRowNolc: return &lens.nolc;
    case kRowGprt: return &lens.gprt;
    case kRowEvza: return &lens.evza;
    default: return nullptr;
    }
}

std::string upper_name(int row)
{
    std::string name = lens_services.command_name ? lens_services.command_name(row) : "";
    // toupper takes only unsigned char values and EOF, so a negative char has to be converted
    // first.
    for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

// The name through a format, then a text through a second format.
void echo_name_text(const char* name_format, int row, const char* text_format, const char* text)
{
    if (lens_sheet_mode()) return;
    echo_command_name(name_format, row);
    char buf[128];
    std::snprintf(buf, sizeof buf, text_format, text);
    output_text(buf);
}

// Entry `index` (0-based) of a list of the lists file, without its brace prefix.
std::string list_entry_name(int list, int index, const char* fallback)
{
    // The entry is read from the shared current_list, so the load must come first. A list that is
    // too short, or an entry without a name, gives the fallback.
    load_list(list);
    if (index < current_list_count && current_list[index].name)
        return skip_brace_prefix(current_list[index].name);
    return fallback;
}

// The name of list 477's entry whose value is v.
std::string choice_name(int v)
{
    // Values are compared as numbers, so "07" would match 7. Without a match the number itself is
    // shown.
    load_list(kListEvza);
    for (int i = 0; i < current_list_count; ++i) {
        const char* value = current_list[i].value;
        if (value && std::atoi(value) == v && current_list[i].name) return skip_brace_prefix(current_list[i].name);
    }
    return std::to_string(v);
}

// Setting one aiming flag clears the other two and selects its aiming mode; clearing it goes
// back to the central reference ray and leaves the others alone.
void couple_aiming_flag(int row, bool on)
{
    // The last case takes any other row as telecentric, so callers must pass one of the three
    // aiming rows.
    std::uint8_t* flag = row == kRowWideAngle ? &lens.wide_angle_flag
                         : row == kRowExtendedAperture ? &lens.extended_aperture_flag
                                                       : &lens.telecentric_flag;
    *flag = on ? 1 : 0;
    if (!on) {
        lens.ray_aiming_mode = kAimCentralReferenceRay;
        return;
    }
    // The row's own flag was set above and is skipped here. Turning on kRowWideAngle therefore
    // ends with flags 1, 0, 0 and the wide-angle mode.
    if (row != kRowWideAngle) lens.wide_angle_flag = 0;
    if (row != kRowExtendedAperture) lens.extended_aperture_flag = 0;
    if (row != kRowTelecentric) lens.telecentric_flag = 0;
    lens.ray_aiming_mode = row == kRowWideAngle ? kAimWideAngle : row == kRowExtendedAperture ? kAimExtendedAperture
                                                                                                 : kAimTelecentric;
}

// store false: the argument had another type; the present value is only echoed.
void integer_row(int row, int v, bool store)
{
    switch (row) {
    case kRowToleranceUnit:
        if (!store) v = lens.tolerance_angle_unit;
        // Keeps the index into the four unit texts in range: 4 or -1 becomes 0, Degrees. An echo
        // alone passes through here too and writes the field back.
        if (v < 0 || v > 3) v = 0;
        lens.tolerance_angle_unit = v;
        echo_name_text("%-15s", row, "%14s\n", kUnitTexts[v]);
        break;
    case kRowReferenceSphere:
        if (!store) v = lens.wrsp;
        // Anything but 0 and 2 becomes 1, the exit pupil, so 7 is stored as 1. This must precede
        // the cast to a byte, where 256 would turn into 0 and mean infinity.
        if (v != 0 && v != 2) v = 1;
        lens.wrsp = std::uint8_t(v);
        echo_name_text("%-15s", row, "%14s\n", kSphereTexts[v]);
        break;
    case kRowRayAiming:
        if (!store) {
            v = lens.ray_aiming_mode;
        } else {
            if (v < 0 || v > 5) v = kAimCentralReferenceRay;
            lens.ray_aiming_mode = v;
            // Choosing a mode by number drops all three switches, even when the mode is one that a
            // switch could also select.
            lens.wide_angle_flag = lens.extended_aperture_flag = lens.telecentric_flag = 0;
        }
        // In the echo-only case v comes straight from the lens and is unchecked until now. Only
        // the echoed value is corrected; the stored mode stays.
        if (v < 0 || v > 5) v = kAimCentralReferenceRay;
        echo_name_text("%-15s", row, "%23s\n", kAimingTexts[v]);
        break;
    case kRowFanRays:
        if (store) lens.fan_rays = v;
        v = lens.fan_rays;
        echo_int_value("%-15s", row, v);
        break;
    default:
        break;
    }
}

// The present value of an on/off row, for an echo without a change.
int present_switch(int row)
{
    switch (row) {
    // Only 0 reads as on; the exit pupil and the last surface both read as off.
    case kRowReferenceSphereSwitch: return lens.wrsp == 0;
    case kRowWideAngle: return lens.wide_angle_flag;
    case kRowExtendedAperture: return lens.extended_aperture_flag;
    case kRowTelecentric: return lens.telecentric_flag;
    default: return switch_field(row) ? *switch_field(row) : 0;
    }
}

// c is the argument as a number, with nonzero meaning on. Without a store it is replaced by the
// present state, so the echoes below serve both cases.
void on_off_row(int row, int c, bool store)
{
    if (!store) c = present_switch(row);
    const bool on = c != 0;
    if (row == kRowReferenceSphereSwitch) {
        // Shares its field with the integer row: on stores 0, infinity, and off stores 2, the last
        // surface. The exit pupil cannot be chosen through this switch.
        if (store) lens.wrsp = on ? 0 : 2;
    } else if (row == kRowWideAngle || row == kRowExtendedAperture || row == kRowTelecentric) {
        if (store) couple_aiming_flag(row, on);
        const char* mode = !on ? kAimingTexts[kAimCentralReferenceRay]
                           : row == kRowWideAngle ? kAimingTexts[kAimWideAngle]
                           : row == kRowExtendedAperture ? kAimingTexts[kAimExtendedAperture]
                                                         : kAimingTexts[kAimTelecentric];
        // Echoed under the ray-aiming command's name, since the mode is what the switch changes.
        echo_name_text("%-15s", kRowRayAiming, "%23s\n", mode);
        if (store && !reading_lens_file) {
            // The older switches now stand for an aiming mode; say which command replaces them.
            const bool was_on = text_output_enabled();
            // Text output is switched on for this message even if it was off for the echo, then
            // put back as it was.
            set_text_output_enabled(true);
            print_message(kMsgAimingModeSet, {fmt_text(upper_name(row).c_str()), fmt_text(upper_name(kRowRayAiming).c_str())});
            if (!was_on) set_text_output_enabled(false);
        }
        return;
    } else if (std::uint8_t* field = switch_field(row); field && store) {
        *field = std::uint8_t(c);
    }
    // Here c is a choice number to look up rather than on or off, so 3 is echoed by the name of
    // the list entry whose value is 3.
    if (row == kRowEvza) {
        echo_name_text("%-17s  ", row, "%23s\n", choice_name(c).c_str());
        return;
    }
    // Entry 0 of the list is the word for on and entry 1 the word for off, the reverse of the
    // switch values.
    const std::string text = list_entry_name(kListOnOff, on ? 0 : 1, on ? "on" : "off");
    echo_name_text("%-18s      ", row, "%3s\n", text.c_str());
}

}  // namespace

// Returns 0 unless lens setup ran and gave another result; a value that was replaced or echoed is
// not a failure.
int operating_conditions_command()
{
    const int row = current_command;
    const Condition* cond = find_condition(row);
    if (!cond) return 0;
    // The definitions give the new value first and the reset switch second.
    const bool reset = argument_int(kResetArgument) != 0;
    const int type = argument_type(kValueArgument);
    bool changed = false;
    {
        // The inner block destroys this guard before setup_then is called, so it covers the store
        // and the echo but not lens setup.
        SheetQuiet quiet;
        if (cond->family == kReal) {
            // A reset wins over a value given with it. An integer argument does not count as a
            // value for a real row, which is then only echoed.
            if (reset || type == kTypeReal) {
                const double v = reset ? cond->reset : argument_real(kValueArgument);
                real_field(row) = v;
                changed = true;
            }
            echo_real_value("%-15s", row, real_field(row));
        } else if (cond->family == kInteger) {
            // The argument is read whatever its type; integer_row ignores it when changed is
            // false.
            changed = reset || type == kTypeInt;
            integer_row(row, reset ? int(cond->reset) : argument_int(kValueArgument), changed);
        } else {
            changed = reset || (type == kTypeChar && !argument_is_text(kValueArgument));
            on_off_row(row, reset ? int(cond->reset) : argument_int(kValueArgument), changed);
        }
    }
    int result = 0;
    // During lens entry setup is held back unless a sheet is active or one of the two
    // program-state bits is set.
    const bool setup_may_run = !flag_test(kBitLensEntry) || lens_sheet_mode() ||
                               flag_test(kBitSetupDuringEntry) || flag_test(kBitParaxialSetupSheet);
    if (changed && cond->needs_setup && setup_may_run) result = setup_then(0);
    // Set even when the row was only echoed or lens setup failed.
    tolerance_results_stale = 1;
    return result;
}

}  // namespace vr
