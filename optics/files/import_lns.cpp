/*
 * Turns ".len" and ".lns" lens files into the current lens by way of the import frame, and hands
 * ".dat" files to their own format. Each decoded line is first rewritten into a statement or
 * consumed on the spot; import_lns_keywords then applies a statement's values to the lens,
 * directly or through program commands. What depends on later lines (object and beam values, the
 * ray, markers, defocus) waits in lns_held, and lns_after_end settles it once the lens entry has
 * ended. The entry functions must set lns_held.lns_file before they start the frame, because
 * lns_start clears everything else there.
 */
#include "optics/files/import_lns.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/runtime_basics.h"
#include "optics/files/file_layer.h"
#include "optics/files/import_dat.h"
#include "optics/files/import_other.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_setters.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_sag.h"
#include "platform/files.h"

namespace vr {

// Shared by the line rewriting, the keyword handler and the closing pass. It outlives one import,
// so lns_start has to reset it.
LnsHeld lns_held;

namespace {

// The bound below which a value counts as zero. For a difference from 1 it amounts to exact
// equality, since doubles near 1 lie about 1e-16 apart.
constexpr double kTiny = 1e-40;
constexpr double kDegree = 0.017453292519943295;
constexpr int kErrMemory = -10;

// What the keyword reader keeps between lines.
struct LnsLines {
    int awaiting = 0;  // 1 the line after "RAY", 2 the line after "OBJECT"
    // Lets the first RAY line alone claim the line after it; later RAY lines go on as ordinary
    // statements.
    bool ray_seen = false;
};
LnsLines lns_lines;

std::string num(double v) { return import_number(v); }

// The fixed exponent form gives 13 significant digits at any magnitude, so 2.5 becomes
// 2.500000000000e+00.
std::string e12(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.12e", v);
    return b;
}

// The comma-separated fields of a line, as written (empty ones kept).
std::vector<std::string> comma_fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final field is stored too:
    // "GLASS,,1.5" gives "GLASS", "" and "1.5", and an empty line gives one empty field.
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == ',') {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Gives 0 for a field that is missing, does not begin with a number or is not finite, so callers
// need no check of their own.
double field_real(const std::vector<std::string>& t, std::size_t i)
{
    if (i >= t.size()) return 0;
    const double v = std::strtod(t[i].c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// Searching backwards from position 0 can match only at the start. The test respects case and
// accepts longer words that begin with the prefix.
bool starts_with(const std::string& line, const char* word) { return line.rfind(word, 0) == 0; }

// A number that arrived as text is still read. Other text, a non-finite number or an index past
// the values gives 0.
double value_as_real(int i)
{
    if (value_is_text(i)) {
        const double v = std::strtod(value_text(i).c_str(), nullptr);
        return std::isfinite(v) ? v : 0.0;
    }
    return value_real(i);
}

void lns_start()
{
    // Without this, a file that ended just after RAY or OBJECT would make the next import swallow
    // a line as its data.
    lns_lines = LnsLines{};
    lns_reset_held(lns_held.lns_file);
}

// Yields at most one statement per line. The title and the lines awaited after RAY and OBJECT are
// used up here, before any keyword test, so their content is not mistaken for a command.
void lns_statements(const std::string& line, std::vector<std::string>& out)
{
    if (import_state.line_number == 1) {
        import_set_title(line);
        return;
    }
    if (lns_lines.awaiting == 1) {
        lns_lines.awaiting = 0;
        const std::vector<std::string> t = split_dat_tokens(line);
        lns_held.ray_given = true;
        // Tokens count from 0, so p is the fourth and q the eighth. A short line leaves them 0,
        // which finish_lns_import treats as not given.
        lns_held.ray_p = t.size() > 3 ? dat_token_real(t, 3) : 0.0;
        lns_held.ray_q = t.size() > 7 ? dat_token_real(t, 7) : 0.0;
        return;
    }
    if (lns_lines.awaiting == 2) {
        lns_lines.awaiting = 0;
        const std::vector<std::string> t = split_dat_tokens(line);
        const double c = dat_token_real(t, 1), tilt = dat_token_real(t, 2);
        if (c != 0) set_curvature(0, kCurvatureGiven, 0, 0, c);
        if (tilt != 0) {
            // Commands act on the current surface, so the object surface is made current for the
            // tilt and the former one is put back. The tilt is sent only when "dt 1" succeeded.
            const int back = lens.current_surface;
            set_current_surface(0);
            if (run_lens_command("dt 1") == 0) run_lens_command("tla " + num(tilt));
            set_current_surface(back);
        }
        return;
    }
    std::string text = line;
    if (starts_with(line, "NSURF")) {
        const std::vector<std::string> f = comma_fields(line);
        // Kept as a double, so a huge count cannot overflow when 1 is added for the object
        // surface. With a table limit of 100, a count of 99 passes and 100 stops the reading.
        const double n = field_real(f, 1);
        if (max_surfaces < n + 1) {
            import_state.stopped = true;
            import_state.stop_result = kShownMessage;
            format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
            return;
        }
    } else if (starts_with(line, "GLASS")) {
        const std::vector<std::string> f = comma_fields(line);
        const std::string name = f.size() > 1 ? f[1] : std::string();
        // A name needs at least two characters, one of them not a blank; a lone letter counts as
        // no name.
        const bool named = name.size() > 1 && name.find_first_not_of(" \t") != std::string::npos;
        if (!named) {
            // A glass without a name: air when its index is 1, else a table glass of its own.
            const std::size_t second = line.find(',', line.find(',') + 1);
            // No second comma means no index either, so the line is dropped. With no comma at all,
            // npos + 1 wraps to 0 and the second search fails in the same way.
            if (second == std::string::npos) return;
            const std::string kept = line.substr(second);
            if (std::fabs(field_real(f, 2) - 1.0) <= kTiny) return;
            // "GLASS" stands in as the name, so that the indices stay behind the first value:
            // "GLASS, ,1.62,1.63" becomes "GLASS GLASS ,1.62,1.63", and the commas turn into
            // blanks below.
            text = "GLASS GLASS " + kept;
        }
    } else if (starts_with(line, "SURFACE")) {
        // Points in the last field separate flags, so "SURFACE,3,M.F" ends as the words SURFACE,
        // 3, M and F.
        const std::size_t last = line.rfind(',');
        if (last != std::string::npos)
            for (std::size_t i = last + 1; i < text.size(); ++i)
                if (text[i] == '.') text[i] = ' ';
    } else if (starts_with(line, "ENDFILE")) {
        // A regular end: the reading stops with result 0, and whatever follows in the file is not
        // run.
        import_state.stopped = true;
        import_state.stop_result = 0;
        return;
    } else if (starts_with(line, "RAY") && !lns_lines.ray_seen) {
        lns_lines.ray_seen = true;
        lns_lines.awaiting = 1;
        return;
    } else if (starts_with(line, "OBJECT") && lns_held.configuration == 1) {
        lns_lines.awaiting = 2;
        return;
    }
    // Statements are cut at blanks and tabs, so the file's commas must become blanks. An empty
    // field therefore leaves no word behind.
    for (char& c : text)
        if (c == ',' || c == '*') c = ' ';
    out.push_back(text);
}

int lns_after_end()
{
    // Must come first: it addresses the image surface before finish_lns_import may insert a
    // surface.
    lns_reader_end();
    return finish_lns_import(lns_held.ray_given, lns_held.ray_p, lns_held.ray_q);
}

// The index of the medium behind surface s at the first wavelength (air 1).
double first_index(int s)
{
    const SurfaceRecord& r = surface_table[s];
    // A surface without an index table counts as air, which also keeps the next line from reading
    // through a null pointer.
    if (r.medium_kind == kMediumAir || r.medium_kind == kMediumAirFixed || !r.index_table) return 1.0;
    return r.index_table[0];
}

bool reflecting(int s) { return surface_table[s].medium_kind == kMediumMirror; }

bool marked(int s)
{
    // The list reaches only as far as the highest marked surface, so a number beyond it simply
    // means unmarked.
    return s >= 0 && static_cast<std::size_t>(s) < lns_held.markers.size() && lns_held.markers[static_cast<std::size_t>(s)];
}

}  // namespace

// Adds one special aperture to the import surface from its y and x limits, a type word and an
// action word.
void lns_lettered_aperture(const char* type, const char* action, double y1, double y2, double x1, double x2)
{
    const int s = import_state.surface;
    const int n = surface_table[s].special_aperture_count;
    // The new aperture takes the next letter: with two present, the count goes to 3 and the letter
    // is C.
    const char L = static_cast<char>('A' + n);
    const std::string l(1, L);
    const std::string commands[] = {"APN " + std::to_string(n + 1), "AY1 " + l + " " + e12(y1),
                                    "AY2 " + l + " " + e12(y2),     "AX1 " + l + " " + e12(x1),
                                    "AX2 " + l + " " + e12(x2),     "ATP " + l + " " + type,
                                    "AAC " + l + " " + action};
    // The count is raised before the new letter is used. The first failure ends the list, so no
    // later command addresses a letter that was not made.
    for (const std::string& c : commands)
        if (run_lens_command(c) != 0) break;
    surface_table[s].aperture_checked = 0;
}

namespace {

// The y centre of the first special aperture of kind 4 (a quadrilateral), 0 when none.
bool kind4_centre(int s, double* m, int* index)
{
    const SurfaceRecord& r = surface_table[s];
    for (int i = 0; i < r.special_aperture_count && r.special_apertures; ++i)
        if (r.special_apertures[i].type == 4) {
            // Values 0 and 1 are the two y limits; limits 2 and 6 give the centre 4.
            double c = 0.5 * (r.special_apertures[i].values[0] + r.special_apertures[i].values[1]);
            if (std::fabs(c) < kTiny) c = 0;
            *m = c;
            *index = i;
            return true;
        }
    *m = 0;
    *index = -1;
    // With no such aperture the centre is still set, to 0, so a caller may ignore the result and
    // use it.
    return false;
}

void field_rows(int row)
{
    // A text value counts as 0 but keeps its place.
    std::vector<double> v;
    for (int i = 0; i < value_count(); ++i) v.push_back(value_is_text(i) ? 0.0 : value_real(i));
    if (row == kLnsField) {
        // In a ".lns" file the first row sets the field at once and the second row is ignored.
        // Otherwise the first row waits for the second, and both are judged together.
        if (lns_held.lns_file) {
            lns_assign_field(v);
        } else {
            lns_held.first_field = v;
            lns_held.first_field_kept = true;
        }
        return;
    }
    if (lns_held.lns_file) return;
    std::vector<double> all = v;
    all.insert(all.end(), lns_held.first_field.begin(), lns_held.first_field.end());
    // Emptied once used, so that a further second row is not joined with old values.
    lns_held.first_field.clear();
    lns_held.first_field_kept = false;
    lns_assign_field(all);
}

void asphere_array_row(int s)
{
    const int n = value_int(0);
    if (n <= 0) return;
    // The order n gives the n + 1 coefficients of powers 0 to n.
    if (set_asphere_kind(s, kAsphereARA, n) != 0 || !surface_table[s].asphere) return;
    AsphereRecord& a = *surface_table[s].asphere;
    for (int i = 1; i < value_count(); ++i) {
        const double v = value_is_text(i) ? 0.0 : value_real(i);
        if (std::fabs(v) <= kTiny) continue;
        // Value i goes to coefficient i + 1. For order 4 there are five coefficients, so values 1
        // to 3 fill powers 2 to 4 and a fourth value ends the loop.
        if (i + 1 >= a.count) break;
        a.coefficients[i + 1] = v;
        a.changed = 1;
    }
}

}  // namespace

// One table serves both extensions. The frame's aperture and field fixes stay off, because both
// are written to the lens by the code here.
const ImportFormat lns_import_format = {'k', 264, kLnsSilent, ".len", lns_start, lns_statements, nullptr, lns_after_end, false, nullptr};

void lns_reset_held(bool lns_file)
{
    // The flag is passed by value, so it survives this clearing even when lns_start reads it from
    // lns_held itself.
    lns_held = LnsHeld{};
    lns_held.lns_file = lns_file;
}

void lns_set_marker(int s)
{
    // Surface numbers outside the table are ignored; otherwise the list grows as needed, with the
    // new places unmarked.
    if (s < 0 || s > max_surfaces) return;
    if (lns_held.markers.size() <= static_cast<std::size_t>(s)) lns_held.markers.resize(static_cast<std::size_t>(s) + 1, false);
    lns_held.markers[static_cast<std::size_t>(s)] = true;
}

void lns_assign_field(const std::vector<double>& values)
{
    if (values.empty()) return;
    // The value of largest magnitude wins and keeps its sign: 0, -20, 14 gives -20. On a tie the
    // earlier one stays.
    double v = values[0];
    for (double x : values)
        if (std::fabs(x) > std::fabs(v)) v = x;
    // With either value zero the field is an angle in degrees, stored in radians; otherwise it is
    // an object height. The values count as they stand when the field row runs, so their rows must
    // come earlier.
    if (std::fabs(lns_held.value_a) <= kTiny || std::fabs(lns_held.value_b) <= kTiny) {
        // A zero angle is replaced by one that comes to about 1e-6 radians, so the lens does not
        // get a field of exactly 0.
        if (v == 0) v = 5.729577951e-05;
        lens.field_angle = v * kDegree;
        lens.field_kind = 1;
    } else {
        lens.object_height = v == 0 ? -1.0 : v;
        lens.field_kind = 0;
    }
}

// A glass read at surface s fills the space before it and so belongs to surface s - 1. Catalog
// names are tried first; failing those, a table glass is made from the given indices. The vectors
// indices and given must have equal length.
void lns_glass_for_previous(int s, const std::string& written, const std::vector<double>& indices,
                            const std::vector<bool>& given)
{
    const int prev = s - 1;
    // A mirror keeps its medium, which a glass command would replace.
    if (prev < 0 || !surface_in_lens(prev) || reflecting(prev)) return;
    std::string name = written;
    if (!name.empty() && name[0] == '*') name.erase(0, 1);
    if (name.size() >= 3 && name[1] == '-') name.erase(0, 2);  // the maker's letter
    // With the steps above, "*S-bk7" becomes "BK7".
    name = import_upper(name.substr(0, 10));
    if (name.empty() || name == "AIR") return;
    const int back = lens.current_surface;
    // The name goes into the command without quotes, so a blank would split it into two words.
    const bool usable = import_name_is_safe(name) && name.find(' ') == std::string::npos;
    if (usable) {
        // The plain name goes before the prefixed ones, and the first one found in a catalog is
        // used.
        for (const std::string& candidate : {name, "O_" + name, "H_" + name}) {
            if (candidate.size() > kGlassNameLength) continue;
            char padded[kGlassNameLength + 1];
            pad_glass_name(candidate.c_str(), padded);
            int slot = -1;
            if (find_catalog_glass(padded, &slot) >= 0) {
                import_glass_command(prev, trimmed_glass_name(padded));
                set_current_surface(back);
                return;
            }
        }
    }
    if (!usable) {
        import_note(prev, "glass " + name, "the name cannot be used");
        return;
    }
    // The table glass is named after the surface, so that two surfaces never share one entry;
    // a long name gives way to the number.
    const std::string number = std::to_string(s);
    // With a limit of 10, for example, ABCDEFGHIJ at surface 12 becomes ABCDEFGH12.
    const std::size_t room = static_cast<std::size_t>(kGlassNameLength) > number.size() ? kGlassNameLength - number.size() : 0;
    std::string words = name.substr(0, std::min(name.size(), room)) + number;
    char b[40];
    // Indices are written for the wavelengths the lens has at this moment, so the wavelength row
    // must have run before the glass rows.
    for (int i = 0; i < lens.wavelength_count && static_cast<std::size_t>(i) < indices.size(); ++i) {
        if (!given[static_cast<std::size_t>(i)]) continue;
        std::snprintf(b, sizeof b, " %.12f", indices[static_cast<std::size_t>(i)]);
        words += b;
    }
    import_glass_command(prev, words);
    set_current_surface(back);
}

void lns_reader_end()
{
    if (surface_in_lens(lens.aperture_stop_surface)) surface_table[lens.aperture_stop_surface].aperture_checked = 0;
    surface_table[lens.image_surface].aperture_checked = 0;
    // The defocus shifts nothing in the lens; it is kept as a text on the image surface, cut to 80
    // characters by the buffer.
    if (std::fabs(lns_held.defocus) >= kTiny) {
        const std::string note = "Sigma defocus = " + lens_file_number(lns_held.defocus);
        const int back = lens.current_surface;
        set_current_surface(lens.image_surface);
        char b[81];
        std::snprintf(b, sizeof b, "%s", note.c_str());
        run_lens_command(std::string("not \"") + b + "\"");
        set_current_surface(back);
    }
}

// Completes the lens after its entry has ended. The steps depend on their order: the coordinate
// walk rewrites thicknesses, and the ray of step 4 needs the result. Returns 0, kShownMessage when
// no surface can be added, or kErrMemory.
int finish_lns_import(bool flag, double p, double q)
{
    int result = 0;
    lens_setup();
    // 1. A surface between media of one index bounds nothing: its check mark goes.
    for (int s = 1; s < lens.image_surface; ++s) {
        if (reflecting(s)) continue;
        // Compares the media behind and before the surface; a zero index before it would make the
        // division meaningless.
        const double a = first_index(s), b = first_index(s - 1);
        if (b != 0 && std::fabs(a / b - 1.0) <= kTiny) surface_table[s].aperture_checked = 0;
    }
    // 2. A stop in air with air before it: the drawing marks the aperture stop.
    const int stop = lens.aperture_stop_surface;
    // The stop must be at least 1 because the medium of the surface before it is read.
    if (lens.draw_conditions && stop >= 1 && stop < lens.image_surface &&
        surface_table[stop].medium_kind == kMediumAir && surface_table[stop - 1].medium_kind == kMediumAir)
        run_lens_command("DLAS On");
    // 3. Global coordinates.
    bool any_record = false;
    for (int s = 1; s <= lens.image_surface; ++s) any_record = any_record || surface_table[s].coordinates;
    bool any_marker = false;
    if (any_record) {
        int first = 1;
        // Surface 1 is the first reference of the walk, so if it carries a coordinate record a new
        // surface is put in before it, provided the table has room.
        if (surface_table[1].coordinates) {
            if (lens.image_surface + 1 > max_surfaces) {
                format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
                return kShownMessage;
            }
            set_current_surface(1);
            run_lens_command("ins 1");
            // The markers must shift with the surfaces: a mark on surface 3 now belongs to 4.
            if (!lns_held.markers.empty()) lns_held.markers.insert(lns_held.markers.begin() + 1, false);
            first = 2;
        }
        double distance = 0;
        int reference = 1;
        for (int s = first; s < lens.image_surface; ++s) {
            if (marked(s)) {
                any_marker = true;
                // A marked surface becomes the new reference and the distance restarts with its
                // own thickness. The mark is used up here.
                distance = surface_table[s].thickness;
                reference = s;
                lns_held.markers[static_cast<std::size_t>(s)] = false;
                continue;
            }
            // If surface 3 is marked with thickness 5, surface 4 has thickness 2 and surface 5 has
            // coordinates, then surface 4 is linked to 3 and gets thickness 7. The sum uses the
            // thickness as read, since that of s is overwritten only afterwards.
            distance += surface_table[s].thickness;
            if (surface_table[s].coordinates || surface_table[s + 1].coordinates) {
                // The record itself, not the command: the command keeps a typed surface where
                // it is by changing the thickness before it, and the walk has already placed it.
                SurfaceRecord& r = surface_table[s];
                if (!r.global_link) {
                    r.global_link = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
                    if (!r.global_link) {
                        // The walk goes on without this link, and the failure is returned after
                        // the remaining steps.
                        result = kErrMemory;
                        continue;
                    }
                    *r.global_link = CoordinateRecord{};
                }
                r.global_link->link_surface = static_cast<std::int16_t>(reference);
                set_thickness(s, kThicknessGiven, 0, 0, 0, 0, distance);
                global_frames_valid = 0;
            }
        }
    }
    // 4. An axial ray that meets a surface off its sag met it on the other branch.
    if (any_marker) {
        // The walk has changed thicknesses, so the lens is set up again before the ray is traced.
        lens_setup();
        RayRecord ray{};
        ray.trace_mode = kModeScratch;
        ray.dir_m_in = 1;
        start_ray_from_coordinates(ray);
        while (ray.error == 0 && ray.surface < lens.image_surface) {
            trace_to_next_surface(ray);
            // After a ray error the position is of no use, so the surfaces from here on keep their
            // setting.
            if (ray.error != 0) break;
            SagPoint sp{};
            surface_sag_normal(surface_table[ray.surface], ray.x, ray.y, sp);
            if (std::fabs(sp.z - ray.z) > 1e-10) surface_table[ray.surface].alternate_intersection = 1;
        }
    }
    // 5. Wavelengths given d, C, F are taken d, F, C.
    if (lens.wavelength_count > 2 && lens.wavelength_table[2].wavelength < lens.wavelength_table[1].wavelength) {
        // Whole entries are swapped, so weights stay with their wavelengths. For example 0.5876,
        // 0.6563, 0.4861 becomes 0.5876, 0.4861, 0.6563, and indices computed in the old order are
        // marked stale.
        std::swap(lens.wavelength_table[1], lens.wavelength_table[2]);
        glass_indices_stale = 1;
        glass_resolve_needed = 1;
    }
    // 6. The aperture.
    const double a = lns_held.value_a, b = lns_held.value_b, c = lns_held.value_c;
    bool beam_set = false;
    if (a != 0 && b != 0) {
        const double na = std::fabs(b * a);
        // Both factors are nonzero here, so a zero product can come only from underflow.
        lens.na_object = na == 0 ? 0.05 : na;
        lens.aperture_spec_kind = 1;
        // The ray fixes the object distance: p = 10 and q = 0.1 give 100.
        if (flag && p != 0 && q != 0) set_thickness(0, kThicknessGiven, 0, 0, 0, 0, p / q);
    } else if (a != 0) {
        run_lens_command("AFO 1");
        run_lens_command("AMO ANG");
        if (flag && std::fabs(p) > kTiny) {
            lens.entrance_beam_radius = std::fabs(p);
            lens.aperture_spec_kind = 0;
            beam_set = true;
        }
    } else {
        // The ray's height has precedence over the product of b and c. With neither, the radius
        // set by an earlier beam row stays.
        if (flag && std::fabs(p) > kTiny) {
            lens.entrance_beam_radius = std::fabs(p);
            lens.aperture_spec_kind = 0;
        } else if (b != 0 && c != 0) {
            lens.entrance_beam_radius = std::fabs(b * c);
            lens.aperture_spec_kind = 0;
        }
        beam_set = true;
    }
    if (beam_set && lens.entrance_beam_radius == 0) lens.entrance_beam_radius = 1;
    return result;
}

int import_len_lns_dat(const std::string& path)
{
    std::string e = pf::extension_of(path);
    // The cast is needed because tolower is undefined for negative char values.
    for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (e == "dat") return import_foreign_file(dat_import_format, path);
    // Set before the import starts, since lns_start carries it over the reset. Any extension other
    // than "dat" and "lns" is read as ".len".
    lns_held.lns_file = e == "lns";
    return import_foreign_file(lns_import_format, path);
}

int import_lns_text(const std::string& text, bool lns)
{
    lns_held.lns_file = lns;
    return import_foreign_text(lns_import_format, text);
}

int import_dat_text(const std::string& text) { return import_foreign_text(dat_import_format, text); }

int import_lns_keywords()
{
    import_take_values();
    // Copied before any command runs, so the choice of row does not depend on what those commands
    // leave in current_command.
    const int row = current_command;
    if (row == kLnsConfiguration) {
        const int n = value_int(0);
        // A number outside the announced count leaves the current configuration unchanged, so the
        // count row has to come first.
        if (n >= 1 && n <= lns_held.configuration_count) lns_held.configuration = n;
        return 0;
    }
    // Only the first configuration is read.
    if (lns_held.configuration != 1) return 0;
    const int s = import_state.surface;
    const double v0 = value_as_real(0);
    // Tells a finite object from one at infinity for the aperture rows, which therefore rely on
    // the row of value_a having run.
    const bool finite = std::fabs(lns_held.value_a) > kTiny;
    switch (row) {
    case kLnsValueA: lns_held.value_a = v0; return 0;
    case kLnsValueB:
    case kLnsValueB2: lns_held.value_b = v0; return 0;
    case kLnsNa:
        if (finite) {
            lens.na_object = v0 == 0 ? 0.01 : v0;
            lens.aperture_spec_kind = 1;
        }
        return 0;
    case kLnsBeam:
        if (finite) {
            // The beam radius over the aperture gives the object distance: 10 / 0.1 = 100. It
            // needs both values from earlier rows.
            if (lens.na_object != 0 && lns_held.value_b != 0)
                set_thickness(0, kThicknessGiven, 0, 0, 0, 0, v0 / lens.na_object);
        } else {
            lens.entrance_beam_radius = v0 == 0 ? 1.0 : v0;
            lens.aperture_spec_kind = 0;
        }
        return 0;
    case kLnsValueC: lns_held.value_c = v0; return 0;
    case kLnsStop: {
        const int n = value_int(0);
        if (n > 0 && n <= max_surfaces) {
            lens.aperture_stop_surface = n;
            lens.reference_surface = n;
        }
        return 0;
    }
    case kLnsDefocus: lns_held.defocus = v0; return 0;
    case kLnsWavelengths: {
        const int n = std::min(value_count(), max_wavelengths);
        if (value_count() > max_wavelengths)
            import_lens_note(import_statement_text(), "the lens holds at most " + std::to_string(max_wavelengths) + " wavelengths");
        if (n < 1) return 0;
        for (int i = 0; i < n; ++i) {
            // Scales by 1000, so 0.0005876 is stored as 0.5876. A weight of 0 is raised to 1,
            // while one already set stays.
            lens.wavelength_table[i].wavelength = value_as_real(i) * 1000.0;
            if (lens.wavelength_table[i].weight == 0) lens.wavelength_table[i].weight = 1;
        }
        lens.wavelength_count = n;
        glass_indices_stale = 1;
        return 0;
    }
    case kLnsWeights:
        // Weights beyond the current wavelength count are dropped, so this row has to follow the
        // wavelengths.
        for (int i = 0; i < value_count() && i < lens.wavelength_count; ++i) lens.wavelength_table[i].weight = value_as_real(i);
        return 0;
    case kLnsField:
    case kLnsField2: field_rows(row); return 0;
    case kLnsSurface: {
        const int n = value_int(0);
        // A refusal has already been reported and has stopped the reading, so nothing is left to
        // do here.
        if (!import_go_to_surface(n)) return 0;
        std::string flags;
        // The flag words are joined again, so "M F" and "MF" act alike. Letters not listed below
        // are passed over.
        for (int i = 1; i < value_count(); ++i)
            if (value_is_text(i)) flags += import_upper(value_text(i));
        for (char f : flags) {
            if (f == 'M' && n > 0) run_lens_command("gla reflect");
            else if (f == 'F') surface_table[n].fresnel = 1;
            else if (f == 'Z') lns_set_marker(n);
        }
        return 0;
    }
    case kLnsShape: {
        int e = run_lens_command("cv " + num(v0));
        const double a = value_as_real(2);
        if (e == 0 && std::fabs(a) > kTiny) e = run_lens_command("ap chk " + num(std::fabs(a)));
        return e;
    }
    case kLnsThickness:
        // The thickness lies before the current surface and so belongs to s - 1. At surface 1 it
        // is ignored; the object distance comes from the beam row or finish_lns_import.
        if (s >= 2) set_thickness(s - 1, kThicknessGiven, 0, 0, 0, 0, v0);
        return 0;
    case kLnsGlass: {
        std::vector<double> indices;
        std::vector<bool> given;
        for (int i = 1; i < value_count(); ++i) {
            const int t = value_type(i);
            indices.push_back(value_as_real(i));
            // An index of 1, or a text, counts as not given and stays out of the table glass.
            given.push_back((t == 2 && value_real(i) != 1.0) || (t == 1 && value_int(i) > 1));
        }
        lns_glass_for_previous(s, value_text(0), indices, given);
        return 0;
    }
    case kLnsCoordinates: {
        // The record must exist before the six values are entered, so a failure skips them all.
        if (run_lens_command("dt 1") != 0 || !surface_table[s].coordinates) return 0;
        static const char* const names[6] = {"dcx", "dcy", "dcz", "tla", "tlb", "tlc"};
        for (int i = 0; i < 6; ++i) {
            // The fifth value, tlb, changes sign: 5 in the file is entered as -5.
            const double v = i == 4 ? -value_as_real(i) : value_as_real(i);
            run_lens_command(std::string(names[i]) + " " + num(v));
        }
        return 0;
    }
    case kLnsAsphere: {
        static const char* const names[5] = {"cc", "ad", "ae", "af", "ag"};
        for (int i = 0; i < 5; ++i) {
            const double v = value_as_real(i);
            if (std::fabs(v) > kTiny) run_lens_command(std::string(names[i]) + " " + num(v));
        }
        return 0;
    }
    case kLnsAsphereArray: asphere_array_row(s); return 0;
    case kLnsToricZero: set_toric_curvature(s, 0); return 0;
    case kLnsToric: set_toric_curvature(s, v0); return 0;
    case kLnsRectangle: {
        const double x = value_as_real(0), y = value_as_real(1);
        double m = 0;
        int k = -1;
        if (kind4_centre(s, &m, &k)) {
            SpecialApertureEntry& a = surface_table[s].special_apertures[k];
            // An existing quadrilateral is turned into a rectangle about its own y centre: centre
            // 4 and half height 1 give 3 to 5, while x stays symmetric about 0.
            a.values[0] = m - y;
            a.values[1] = m + y;
            a.values[4] = -x;
            a.values[5] = x;
            a.type = 2;
            surface_table[s].aperture_checked = 0;
        } else {
            lns_lettered_aperture("REC", "TRA", -y, y, -x, x);
        }
        return 0;
    }
    case kLnsObscuration: {
        double m = 0;
        int k = -1;
        // The result may be ignored: without a quadrilateral the centre is 0, and the obscuration
        // lies on the axis.
        kind4_centre(s, &m, &k);
        lns_lettered_aperture("ELL", "OBS", m - v0, m + v0, -v0, v0);
        return 0;
    }
    case kLnsApertureDecenter: {
        SurfaceRecord& r = surface_table[s];
        if (r.special_aperture_count == 0 || !r.special_apertures) {
            const double a = r.aperture_radius;
            // With no special aperture yet, one is made from the plain radius: radius 10 and shift
            // 2 give y from -8 to 12 and x from -10 to 10.
            lns_lettered_aperture("ELL", "TRA", v0 - a, v0 + a, -a, a);
        } else {
            // Otherwise every special aperture of the surface moves in y by the same amount, with
            // its size unchanged.
            for (int i = 0; i < r.special_aperture_count; ++i) {
                r.special_apertures[i].values[0] += v0;
                r.special_apertures[i].values[1] += v0;
            }
            r.aperture_checked = 0;
        }
        return 0;
    }
    case kLnsConfigurations: lns_held.configuration_count = value_int(0); return 0;
    case kLnsFrequency:
        if (v0 > kTiny) return run_lens_command("sdtf " + num(v0));
        return 0;
    default: return 0;
    }
}

}  // namespace vr
