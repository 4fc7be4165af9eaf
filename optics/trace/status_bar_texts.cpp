/*
 * Builds the status bar texts from switch preferences, lens data, paraxial results and open file
 * names. status_bar_texts looks up one item code per field and hands it to field_text, which joins
 * a label and a formatted value; a code without a case gives an empty text. One Paraxial object is
 * passed through all fields of a filling, so the lens is traced when the first field needs it and
 * later fields reuse the numbers. While the lens-entry flag is set, values formatted by lens_value
 * show as "--".
 */
#include "optics/trace/status_bar_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/dispatch.h"
#include "framework/command/file_commands.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_trace.h"

namespace vr {
namespace {

constexpr int kFields = 16;
constexpr int kFieldSize = 128;
constexpr int kLensEntryBit = 28;
constexpr int kUserTextCode = 100;
// The user texts take one preference per field, from 87 for field 0 up to 102 for field 15.
constexpr int kFirstUserTextPref = 87;

// Values that lens entry leaves half made show as "--".
bool entering() { return flag_test(kLensEntryBit) != 0; }

// Leading spaces are dropped, so the caller's label alone sets the spacing. The result is a
// std::string, so it can be joined to other texts directly.
std::string number(double v, int mode, int kind)
{
    const char* t = format_real(v, mode, kind);
    while (*t == ' ') ++t;
    return t;
}

const char* on_off(int pref) { return pref_flag(pref) ? "On" : "Off"; }

std::string units_text()
{
    const double u = lens.lens_units;
    static const struct {
        double mm;
        const char* text;
    } named[] = {{1, "Units: mm"}, {10, "Units: cm"}, {25.4, "Units: in"}, {0.001, "Units: mu"}, {1000, "Units: m"}};
    // The tolerance is far below the spacing of doubles of this size, so in effect a unit must
    // equal the table value: 25.4 gives "Units: in", while 304.8 falls through to the number with
    // "mm/unit".
    for (const auto& n : named)
        if (std::fabs(u - n.mm) <= 1e-40) return n.text;
    return "Units: " + number(u, 7, 0) + " mm/unit";
}

const char* aiming_text()
{
    switch (lens.ray_aiming_mode) {
    case kAimEntrancePupil: return "Entrance pupil mode";
    case kAimRimReferenceRays: return "Rim reference rays mode";
    case kAimWideAngle: return "Wide angle mode";
    case kAimExtendedAperture: return "Extended aperture mode";
    case kAimTelecentric: return "Telecentric pupil mode";
    default: return "Central reference ray mode";
    }
}

// The paraxial values of the lens at its current wavelength, traced once per filling.
struct Paraxial {
    bool traced = false;
    ParaxialConstants constants{};
    double lagrange = 0, pupil_radius = 0;
};

// Fills p on the first call and returns it unchanged afterwards. traced is set even when there is
// no surface table or the image surface is below 2; the values then stay 0 and the test is not
// repeated for later fields.
const Paraxial& paraxial(Paraxial& p)
{
    if (!p.traced && surface_table && lens.image_surface >= 2) {
        // The wavelength must be set before the constants are computed. The Lagrange invariant and
        // pupil radius are copied out at once, because paraxial_work is shared and another trace
        // may overwrite them.
        paraxial_work.trace_wavelength = lens.current_wavelength;
        paraxial_constants(false, false, &p.constants, nullptr);
        p.lagrange = paraxial_work.lagrange_invariant;
        p.pupil_radius = paraxial_work.trace_pupil_radius;
    }
    p.traced = true;
    return p;
}

// "Label: value" with four significant digits, or "Label: --" while a lens is being entered.
std::string lens_value(const char* label, double v)
{
    return std::string(label) + (entering() ? "--" : number(v, 7, 0));
}

std::string field_text(int code, int field, Paraxial& p)
{
    const bool afocal = lens.afocal != 0;
    switch (code) {
    case 1: return std::string("Text output: ") + on_off(kPrefOutputText);
    case 2: return std::string("Page mode: ") + on_off(kPrefPageMode);
    case 3: return std::string("Output logging: ") + on_off(kPrefOutputLog);
    case 4: return std::string("Output echo: ") + on_off(kPrefOutputEcho);
    case 5: return pref_flag(104) ? "Mouse wheel: Slow" : "Mouse wheel: Fast";
    case 6: return std::string("Graphics autoclear: ") + on_off(45);
    case 7: return std::string("Graphics labels: ") + on_off(42);
    case 8: return std::string("Graphics axes: ") + on_off(41);
    case 9: return afocal ? "Afocal mode" : "Focal mode";
    case 10: return aiming_text();
    case 11: return units_text();
    case 13: return lens_value("Focal length: ", afocal ? 0.0 : paraxial(p).constants.value[0]);
    case 14: return lens_value("Num aperture: ", afocal ? 0.0 : paraxial(p).constants.value[1]);
    case 15: return lens_value("F-number: ", afocal ? 0.0 : paraxial(p).constants.value[2]);
    case 16: return lens_value("Lat mag: ", afocal ? 0.0 : paraxial(p).constants.value[3]);
    // value[0] is shown as the focal length of a focal lens and as the angular magnification of an
    // afocal one. The item that does not fit the mode shows 0 without asking for a trace.
    case 17: return lens_value("Ang mag: ", afocal ? paraxial(p).constants.value[0] : 0.0);
    case 18: return lens_value("Gauss img ht: ", afocal ? 0.0 : paraxial(p).constants.value[4]);
    case 19: return lens_value("Petzval rad: ", paraxial(p).traced && !entering() ? petzval_radius(false) : 0.0);
    case 20: return lens_value("Lagrange inv: ", paraxial(p).lagrange);
    case 21: {
        const int w = lens.current_wavelength;
        // An index outside the table, or a missing table, shows 0 as the wavelength. The number
        // printed in front is one-based, so index 0 reads as 1.
        const double v = lens.wavelength_table && w >= 0 && w < max_wavelengths ? lens.wavelength_table[w].wavelength : 0.0;
        return "Waveln: " + std::to_string(w + 1) + " (" + number(v, 6, 2) + ")";
    }
    case 22: {
        std::string t = "Wvl:";
        for (int w = 0; lens.wavelength_table && w < lens.wavelength_count && w < max_wavelengths; ++w) {
            const std::string next = " " + number(lens.wavelength_table[w].wavelength, 6, 2);
            // A wavelength is added only if the whole text stays below 127 characters, so the list
            // ends after a complete number instead of being cut inside one.
            if (t.size() + next.size() >= 127) break;
            t += next;
        }
        return t;
    }
    case 23:
        return "Config: " + std::to_string(lens.current_configuration) + " of " + std::to_string(lens.configuration_count);
    case 25: return lens_value("Entr pup rad: ", paraxial(p).pupil_radius);
    case 26: return lens_value("Srf 1 to entr pup: ", lens.entrance_pupil_distance);
    case 29: return "Error handler: " + (error_hook_command.empty() ? std::string("None") : error_hook_command);
    case 30: case 31: case 32: {
        static const char* const labels[] = {"Lens dir: ", "Text dir: ", "Test glass file: "};
        // Both arrays are indexed with code - 30, so their order must match the case labels: code
        // 31 takes "Text dir: " and the text directory preference.
        static const int prefs[] = {kPrefCurrentDirectory, kPrefCurrentTextDirectory, kPrefTestGlassFile};
        const char* v = pref_string(prefs[code - 30]);
        return std::string(labels[code - 30]) + (v && *v ? v : "--");
    }
    case kUserTextCode: {
        const char* v = pref_string(kFirstUserTextPref + field);
        return v ? v : "";
    }
    default:
        if (code >= 33 && code <= 40) {
            std::string name;
            // Codes 33 to 40 stand for file handles 1 to 8. A handle that cannot be looked up or
            // has an empty name shows "--".
            const int handle = code - 32;
            const bool open = open_file_name(handle, name) == 0 && !name.empty();
            return "File id " + std::to_string(handle) + ": " + (open ? name : std::string("--"));
        }
        // The aperture divisions (12) and the object point (24) belong to the ray-set and
        // object-point data, and the exit pupil (27, 28) to a listing not kept yet: empty.
        return "";
    }
}

}  // namespace

int status_bar_texts(char (*texts)[128])
{
    if (!texts) {
        // The command runs with command_origin set to 1; the caller's value is put back afterwards
        // so that the surrounding command keeps its own origin.
        const int saved_origin = command_origin;
        command_origin = 1;
        execute_command_string("configure_status_bar", 0);
        command_origin = saved_origin;
        return 0;
    }
    Paraxial p;
    int last = 0;
    for (int i = 0; i < kFields; ++i) {
        texts[i][0] = '\0';
        const std::string t = field_text(pref_int(kPrefStatusBarField, i), i, p);
        std::snprintf(texts[i], kFieldSize, "%s", t.c_str());
        // Empty fields in between still count: with texts only in fields 0 and 4 the result is 5.
        // Texts longer than 127 characters are cut by snprintf above.
        if (!t.empty()) last = i + 1;
    }
    return last;
}

}  // namespace vr
