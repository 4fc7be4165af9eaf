/*
 * Builds a lens from numeric lines, taking the meaning of a line from import_state.line_number.
 * The frame calls dat_start, then dat_statements line by line, then dat_after_end if the reading
 * and the closing "end" went well. Header lines write to the lens, to lns_held or to dat, whose
 * counts decide where the surface records begin and end. A record is a pair of lines:
 * record_line_a makes the surface current and leaves its indices in dat for record_line_b, so the
 * two must run in that order.
 */
#include "optics/files/import_dat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "optics/files/file_layer.h"
#include "optics/files/import_lns.h"
#include "optics/files/import_other.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_setters.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr int kDatValues = 5;  // wavelengths and field values a line holds

// What the header says about the rest of the file, kept between calls because the frame hands over
// one line at a time.
struct DatState {
    int variant = 0;
    int surfaces = 0;     // N: records 1 .. N + 1 follow
    int final_lines = 0;
    int wavelengths = 0;
    int fields = 0;
    int first_record_line = kDatFirstSurfaceLine;
    std::vector<double> indices = std::vector<double>(3, 1.0);  // of the record being read
};
DatState dat;

std::string num(double v) { return import_number(v); }

// Truncates toward zero, so 2.9 gives 2. The limits are applied before the cast, since converting
// a double outside the range of int is undefined.
int token_int(const std::vector<std::string>& t, std::size_t i)
{
    const double v = dat_token_real(t, i);
    return v > 2147483647.0 ? 2147483647 : v < -2147483647.0 ? -2147483647 : static_cast<int>(v);
}

// Both dat and the held values outlive an import, so a reading starts by resetting them.
void dat_start()
{
    dat = DatState{};
    lns_reset_held(false);
}

void header_line(int n, const std::vector<std::string>& t, const std::string& line)
{
    switch (n) {
    case 1: import_set_title(line); break;
    case 2: dat.variant = token_int(t, 1); break;
    case 3:
        lns_held.value_a = dat_token_real(t, 0);
        lns_held.value_b = dat_token_real(t, 1);
        lns_held.defocus = dat_token_real(t, 3);
        break;
    case 4: lns_held.value_c = dat_token_real(t, 1); break;
    case 5: {
        dat.surfaces = token_int(t, 0);
        dat.final_lines = token_int(t, 1);
        const int stop = token_int(t, 2);
        // Counts beyond the five values of their lines, or beyond the lens's table, are cut
        // to them: they index those values.
        dat.wavelengths = std::clamp(token_int(t, 3), 0, std::min(kDatValues, max_wavelengths));
        dat.fields = std::clamp(token_int(t, 4), 0, kDatValues);
        if (dat.surfaces + 1 > max_surfaces) {
            import_state.stopped = true;
            import_state.stop_result = kShownMessage;
            format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
            return;
        }
        // A stop of 0 or less leaves the stop and reference surfaces of the new lens unchanged.
        if (stop > 0) {
            lens.aperture_stop_surface = stop;
            lens.reference_surface = stop;
        }
        break;
    }
    case 7:
        if (dat.wavelengths > 0) {
            for (int i = 0; i < dat.wavelengths; ++i) {
                // The table holds micrometres, so 0.00058756 in the file becomes 0.58756. Weights
                // start at token 5 however few wavelengths are used: with 3 wavelengths, tokens 0
                // to 2 pair with 5 to 7.
                lens.wavelength_table[i].wavelength = dat_token_real(t, static_cast<std::size_t>(i)) * 1000.0;
                lens.wavelength_table[i].weight = dat_token_real(t, static_cast<std::size_t>(i + kDatValues));
            }
            lens.wavelength_count = dat.wavelengths;
            glass_indices_stale = 1;
        }
        break;
    case 8:
        if (dat.fields > 0) {
            std::vector<double> v;
            for (int i = 0; i < dat.fields; ++i) v.push_back(dat_token_real(t, static_cast<std::size_t>(i)));
            lns_assign_field(v);
        }
        break;
    case 9:
        if (dat.variant == 3 || dat.variant == 5) dat.first_record_line += kDatVariantSkip;
        break;
    default: break;
    }
}

// Line A of record k: flags, curvature, the thickness before it, a decenter and a tilt, the
// indices of the medium before it and its aperture.
void record_line_a(int k, const std::string& line)
{
    if (!import_go_to_surface(k)) return;
    // The flags are cut off before splitting because an empty flags field would vanish in
    // split_dat_tokens and shift the fields after it.
    const std::size_t comma = line.find(',');
    const std::string flags = import_upper(line.substr(0, comma));
    const std::vector<std::string> f =
        comma == std::string::npos ? std::vector<std::string>() : split_dat_tokens(line.substr(comma + 1));
    // f[0] and f[1] are the second and third fields.
    auto field = [&](int n) { return dat_token_real(f, static_cast<std::size_t>(n - 2)); };
    // A decenter, a tilt or the letter D needs a coordinates record. "dt 1" is run only when the
    // surface has none, and if it is refused the decenter or tilt is skipped.
    auto record = [&]() { return surface_table[k].coordinates != nullptr || run_lens_command("dt 1") == 0; };
    for (char c : flags) {
        if (c == 'M') run_lens_command("gla reflect");
        else if (c == 'F') surface_table[k].fresnel = 1;
        else if (c == 'Z') lns_set_marker(k);
        else if (c == 'D') record();
        else if (c == 'C' || c == 'T') set_toric_curvature(k, 0);
    }
    run_lens_command("cv " + num(field(4)));
    // The file gives the thickness in front of a surface, whereas the lens keeps it on the surface
    // before. For record 1 the value is not used.
    if (k > 1) set_thickness(k - 1, kThicknessGiven, 0, 0, 0, 0, field(5));
    const double dcy = field(6), tla = field(7);
    if (dcy != 0 && record()) run_lens_command("dcy " + num(dcy));
    if (tla != 0 && record()) run_lens_command("tla " + num(tla));
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = static_cast<std::size_t>(8 + i - 2);
        // An absent index must become 1, not the 0 that dat_token_real gives for an absent token.
        dat.indices[static_cast<std::size_t>(i)] = at < f.size() ? field(8 + i) : 1.0;
    }
    const double aperture = field(12);
    if (aperture != 0) run_lens_command("ap chk " + num(std::fabs(aperture)));
}

// Line B of record k: the glass before it, an obscuration, the conic and the aspheric terms.
void record_line_b(int k, const std::string& line)
{
    if (import_state.surface != k) return;  // line A could not make the surface
    // The name lies between the last two commas: in "a,b,X1," they stand at 3 and 6, which gives
    // "X1". Raw commas are searched because the split tokens lose empty fields. The test last > 0
    // keeps last - 1 from wrapping round.
    const std::size_t last = line.rfind(',');
    std::string name;
    if (last != std::string::npos && last > 0) {
        const std::size_t before = line.rfind(',', last - 1);
        const std::size_t from = before == std::string::npos ? 0 : before + 1;
        name = line.substr(from, last - from);
        const std::size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
    }
    const std::vector<double>& n = dat.indices;
    if (name.empty() && std::fabs(n[0] - 1.0) > kTiny) name = "GLASS";
    if (!name.empty()) {
        std::vector<bool> given;
        for (double x : n) given.push_back(x > 1);
        lns_glass_for_previous(k, name, n, given);
    }
    const std::vector<std::string> t = split_dat_tokens(line);
    const double r = dat_token_real(t, 2);
    if (r != 0) lns_lettered_aperture("ELL", "OBS", -r, r, -r, r);
    const double conic = dat_token_real(t, 5);
    if (conic != 0) {
        if (surface_table[k].toric_kind != 0) set_toric_curvature(k, conic);
        else run_lens_command("cc " + num(conic));
    }
    static const char* const names[4] = {"ad", "ae", "af", "ag"};
    for (int i = 0; i < 4; ++i) {
        const double v = dat_token_real(t, static_cast<std::size_t>(6 + i));
        if (v != 0) run_lens_command(std::string(names[i]) + " " + num(v));
    }
}

// Acts on the line at once and leaves the statements list empty, so read_lines has nothing to run
// as a command.
void dat_statements(const std::string& line, std::vector<std::string>&)
{
    const int n = import_state.line_number;
    const std::vector<std::string> t = split_dat_tokens(line);
    if (n < kDatFirstSurfaceLine) {
        header_line(n, t, line);
        return;
    }
    const int offset = n - dat.first_record_line;
    if (offset < 0) return;
    // With 3 surfaces there are 4 records at offsets 0 to 7: offset 5 is the second line of record
    // 3, and offset 8 is the final line. A negative count gives no records.
    const int records = std::max(0, dat.surfaces + 1);
    if (offset < 2 * records) {
        const int k = offset / 2 + 1;
        if (offset % 2 == 0) record_line_a(k, line);
        else record_line_b(k, line);
        return;
    }
    if (offset == 2 * records && dat.final_lines > 0) {
        lns_held.ray_given = true;
        lns_held.ray_p = dat_token_real(t, 4);
        lns_held.ray_q = dat_token_real(t, 6);
    }
}

int dat_after_end()
{
    lns_reader_end();
    return finish_lns_import(lns_held.ray_given, lns_held.ray_p, lns_held.ray_q);
}

}  // namespace

const ImportFormat dat_import_format = {'k', 264, kLnsSilent, ".dat", dat_start, dat_statements, nullptr, dat_after_end, false, nullptr};

// "1,,2" gives two tokens, but "1, ,2" gives three, the middle one empty, which dat_token_real
// reads as 0.
std::vector<std::string> split_dat_tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ',') ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ',') ++j;
        std::string token = line.substr(i, j - i);
        const std::size_t a = token.find_first_not_of(" \t"), b = token.find_last_not_of(" \t");
        out.push_back(a == std::string::npos ? std::string() : token.substr(a, b - a + 1));
        i = j;
    }
    return out;
}

// Text after a leading number is ignored, so "12mm" reads as 12.
double dat_token_real(const std::vector<std::string>& tokens, std::size_t i)
{
    if (i >= tokens.size()) return 0;
    const double v = std::strtod(tokens[i].c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace vr
