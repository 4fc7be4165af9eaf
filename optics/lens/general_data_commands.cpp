/*
 * Stores lens-wide values, edits the lettered apertures of a surface and searches the catalogs for
 * a near glass. A general data row goes by its number and argument type to real_row, int_row or
 * text_row, which check, store and echo the value; lens setup then follows unless lens entry
 * postpones it. The aperture command works directly on the array that the surface record owns,
 * keeping pointer and count in step. The glass search only fills in a name, and its two callers
 * set that glass on the surface. Changes that affect the indices raise glass_resolve_needed.
 */
#include "optics/lens/general_data_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_model.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/entry_arguments.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_index.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/lens_text_values.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/thermal_expand.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr double kDegree = 0.017453292519943295;
// A field angle of zero is replaced by this small angle in radians; the next constant is the same
// angle in degrees, used for the echo.
constexpr double kZeroFieldAngle = 9.999999999462034e-7;
constexpr double kZeroFieldAngleDegrees = 5.729577951e-05;
// With either of these two condition bits set, general_data_command runs lens setup after a row
// even during lens entry.
constexpr int kBitSetupPerCommand1 = 53;
constexpr int kBitSetupPerCommand2 = 58;
constexpr int kMaxApertures = 26;  // one letter each

bool in_entry() { return flag_test(kBitLensEntry) != 0; }

// Index at wavelength 1 of the medium after surface s, or 0 when it has no index table.
double first_index(int s)
{
    // The callers pass image_surface - 1 unchecked, so a number outside the lens has to end here
    // with 0.
    if (!surface_in_lens(s)) return 0;
    const double* t = surface_table[s].index_table;
    return t ? t[0] : 0;
}

void print_text(const char* format, const char* text)
{
    char line[160];
    std::snprintf(line, sizeof line, format, text);
    output_text(line);
}

void echo_units(double x)
{
    echo_command_name("%s ", kRowUnits);
    struct Unit { double value; const char* text; };
    // The values are millimetres per lens unit, so 25.4 is echoed as inches. A factor that matches
    // no entry is printed as a plain number.
    static const Unit units[] = {{1.0, "\\10mm\n"}, {10.0, "\\10cm\n"}, {25.4, "\\10in\n"}, {0.001, "\\10mu\n"},
                                 {1000.0, "\\11m\n"}};
    for (const Unit& u : units) {
        if (std::fabs(x - u.value) <= kTiny) {
            output_text(u.text);
            return;
        }
    }
    put_real_line(x);
}

// A refused value is shown; the command then ends without change and without lens setup.
int refuse_value(int n, std::initializer_list<FormatArg> values = {})
{
    show_formatted(n, values);
    return 0;
}

// The real rows. Returns 1 when the value was stored (the end steps follow), 0 when refused.
int real_row(int row, double x)
{
    const bool zero = std::fabs(x) <= kTiny;
    // The echo can differ from what is stored: a field angle of 20 is stored as about 0.349
    // radians but echoed as 20.
    double echoed = x;
    switch (row) {
    case kRowUnits:
        lens.lens_units = x;
        if (!lens_sheet_mode()) echo_units(x);
        return 1;
    case kRowObjectHeight:
        lens.object_height = echoed = zero ? -1e14 : x;
        // field_kind records which of the three field values was entered last: 0 object height, 1
        // field angle, 2 image height. aperture_spec_kind does the same for the five aperture
        // rows, with 0 to 4.
        lens.field_kind = 0;
        break;
    case kRowFieldAngle:
        lens.field_angle = zero ? kZeroFieldAngle : x * kDegree;
        if (zero) echoed = kZeroFieldAngleDegrees;
        lens.field_kind = 1;
        break;
    case kRowImageHeight:
        lens.image_height = echoed = zero ? 1.0 : x;
        lens.field_kind = 2;
        break;
    case kRowTemperature:
        // A temperature read from a lens file is taken as it stands: the glass temperature equals
        // it at once, no question is asked and no expansion is flagged.
        if (reading_lens_file) {
            glass_temperature = x;
            temperature_changed = 0;
        } else {
            // The old temperature has to be saved here, before lens.temperature is overwritten
            // below, because it is the starting point of the change.
            glass_temperature = lens.temperature;
            int expand = 0;
            bool asked = true;
            if (argument_given(1)) {
                expand = argument_int(1);
            } else {
                ArgumentCell answer;
                // The answer cell can hold a real or an integer, and a real is cut to its whole
                // part. A nonzero return means that there is no answer.
                if (ask_argument(kArgExpandLens, answer) == 0) expand = answer.type == kTypeReal ? int(answer.value.r) : answer.value.i;
                else asked = false;
            }
            if (!asked) {
                // The question was cancelled: the temperature stays as it was.
                echoed = lens.temperature;
                break;
            }
            temperature_changed = std::uint8_t(expand != 0);
        }
        lens.temperature = x;
        glass_resolve_needed = 1;
        break;
    case kRowPressure:
        lens.pressure = x;
        glass_resolve_needed = 1;
        break;
    case kRowBeamRadius:
        lens.entrance_beam_radius = x;
        lens.aperture_spec_kind = 0;
        break;
    case kRowNaObject: {
        if (zero) return refuse_value(kMsgNaObjectZero);
        const double n = first_index(0);
        // A numerical aperture is n times a sine, so it cannot exceed the index of the object
        // medium: 1.2 is refused in air. During lens entry the glasses may not be known yet, so
        // the limit is practically open.
        const double limit = in_entry() ? 1e40 : surface_table[0].index_table ? n : 1.0;
        if (std::fabs(x) > limit) return refuse_value(kMsgNaObjectLimit, {fmt_real(limit)});
        lens.na_object = x;
        lens.aperture_spec_kind = 1;
        break;
    }
    case kRowImageSlope:
        if (zero) return refuse_value(kMsgImageSlopeZero);
        lens.paraxial_image_slope = x;
        lens.aperture_spec_kind = 2;
        break;
    case kRowNaImage: {
        if (zero) return refuse_value(kMsgNaImageZero);
        // The image space is the medium after the last surface before the image. Without an index
        // table it counts as 1.0.
        const double n = first_index(lens.image_surface - 1);
        const double limit = in_entry() ? 1e40 : n != 0 ? n : 1.0;
        if (std::fabs(x) > limit) return refuse_value(kMsgNaImageLimit, {fmt_real(limit)});
        lens.na_image = x;
        lens.aperture_spec_kind = 3;
        break;
    }
    case kRowFNumber: {
        if (zero) return refuse_value(kMsgFNumberZero);
        const double n = first_index(lens.image_surface - 1);
        // This is the aperture limit turned round: the f-number is 1 / (2 NA) and NA is at most n,
        // which gives 0.5 / n. In air the minimum is 0.5, at index 1.5 about 0.333.
        const double minimum = in_entry() || n == 0 ? 1e-40 : 0.5 / n;
        if (std::fabs(x) < minimum) return refuse_value(kMsgFNumberLimit, {fmt_real(minimum)});
        lens.f_number = x;
        lens.aperture_spec_kind = 4;
        break;
    }
    default:
        return 0;
    }
    echo_real_value("%s ", row, echoed);
    return 1;
}

// Surface numbers of the lens-wide data must name a surface: of the lens as entered so far, or
// during lens entry any surface the table holds (the header comes before the surfaces).
int check_surface_number(int n)
{
    const int top = in_entry() ? max_surfaces : lens.image_surface;
    if (n < 1) return refuse(kMsgBelowMinimum, {fmt_int(1)});
    if (n > top) return refuse(kMsgAboveMaximum, {fmt_int(top)});
    return 0;
}

// Returns 0 once the number is stored and echoed, or the refusal code of a number out of range, in
// which case nothing is changed.
int int_row(int row, int n)
{
    switch (row) {
    case kRowStopSurface:
    case kRowReference:
    case kRowGlobalCoordinates:
        if (const int e = check_surface_number(n)) return e;
        if (row == kRowStopSurface) {
            // A reference surface that coincides with the stop moves along with it. With both at
            // 3, a new stop of 5 takes the reference to 5; a reference at 7 would stay. The test
            // needs the old stop, so it comes before the assignment.
            if (lens.aperture_stop_surface == lens.reference_surface) lens.reference_surface = n;
            lens.aperture_stop_surface = n;
        } else if (row == kRowReference) {
            lens.reference_surface = n;
        } else {
            lens.global_coordinate_surface = n;
        }
        break;
    case kRowImageSurface:
        if (n < 1) return refuse(kMsgBelowMinimum, {fmt_int(1)});
        // The bound is the size of the table and not the present image surface, since this row can
        // also make the lens longer.
        if (n > max_surfaces) return refuse(kMsgAboveMaximum, {fmt_int(max_surfaces)});
        lens.image_surface = n;
        glass_resolve_needed = 1;
        refresh_lens_variable_dims();
        break;
    case kRowAfocalOutput: {
        // Output modes outside 0 to 2 are stored as 2, which is also how the echo below names
        // them.
        lens.afocal_output_mode = std::uint8_t(n < 0 || n > 2 ? 2 : n);
        if (lens_sheet_mode()) return 0;
        echo_command_name("%s    ", row);
        print_text(" %s \n", n == 0 ? "TRA" : n == 1 ? "ANG" : "UNC");
        return 0;
    }
    case kRowAfocal:
        if (n != 0) {
            lens.afocal = 1;
            // The output mode follows the afocal switch only between its matching defaults:
            // switching on turns 0 into 1 and switching off turns 1 back into 0. Mode 2 is kept
            // both ways.
            if (lens.afocal_output_mode == 0) lens.afocal_output_mode = 1;
        } else {
            lens.afocal = 0;
            if (lens.afocal_output_mode == 1) lens.afocal_output_mode = 0;
        }
        if (lens_sheet_mode()) return 0;
        echo_command_name("%s       ", row);
        print_text(n != 0 ? "%s\n" : " %s\n", n != 0 ? "Afocal" : "Focal");
        return 0;
    case kRowCallback:
        lens.callback_level = n;
        break;
    case kRowNoteLine: {
        if (n < 1) return refuse(kMsgBelowMinimum, {fmt_int(1)});
        if (n > kNoteLines) return refuse(kMsgAboveMaximum, {fmt_int(kNoteLines)});
        char* line = lens.notes[n - 1];
        // Note lines are numbered from 1 but stored from 0. A text longer than 80 characters is
        // cut.
        std::snprintf(line, sizeof lens.notes[0], "%.80s", argument_text(1));
        if (lens_sheet_mode()) return 0;
        echo_command_name("%s", row);
        char number[16];
        std::snprintf(number, sizeof number, "%d\n", n);
        output_text(number);
        print_text("%s\n", line);
        return 0;
    }
    default:
        return 0;
    }
    echo_int_value("%s ", row, n);
    return 0;
}

void text_row(int row, const char* text)
{
    if (row == kRowTitle) {
        std::snprintf(lens.title, sizeof lens.title, "%.32s", text);
        std::memcpy(lens.title_saved, lens.title, sizeof lens.title);
        if (lens_sheet_mode()) return;
        echo_command_name("%s: ", row);
        print_text("%s\n", lens.title);
    } else if (row == kRowDesigner) {
        std::snprintf(lens.designer, sizeof lens.designer, "%.10s", text);
        std::memcpy(lens.designer_saved, lens.designer, sizeof lens.designer);
        if (lens_sheet_mode()) return;
        echo_command_name("%s   ", row);
        print_text("%s\n", lens.designer);
    }
}

// This range test relies on the real rows having consecutive numbers, 489 to 499. A row added
// inside that range would be taken as real.
bool is_real_row(int row) { return row >= kRowUnits && row <= kRowFNumber; }
bool is_text_row(int row) { return row == kRowTitle || row == kRowDesigner; }

}  // namespace

// An argument of the wrong type is passed over without a message, and the end steps still run. A
// refused value leaves earlier: a real one returns 0 because its message was already shown, an
// integer one returns its refusal code.
int general_data_command()
{
    SheetQuiet quiet;
    const int row = current_command;
    if (argument_given(0)) {
        const int type = argument_type(0);
        if (is_real_row(row)) {
            // Integers are accepted for the real rows too, so a whole number may be typed without
            // a decimal point.
            if (type == kTypeReal || type == kTypeInt) {
                if (real_row(row, argument_real(0)) == 0) return 0;
            }
        } else if (is_text_row(row)) {
            if (argument_is_text(0)) text_row(row, argument_text(0));
        } else if (type == kTypeInt) {
            if (const int e = int_row(row, argument_int(0))) return e;
        }
    }
    // Output comes back on here, so that text from lens setup is not swallowed in sheet mode.
    quiet.on();
    tolerance_results_stale = 1;
    // Lens entry leaves setup out after a row, as the surfaces may still be incomplete. A sheet,
    // or either of the two bits, makes it run all the same.
    if (in_entry() && !lens_sheet_mode() && !flag_test(kBitSetupPerCommand1) && !flag_test(kBitSetupPerCommand2))
        return 0;
    return run_lens_setup();
}

void find_nearest_catalog_glass(int surface, int all_catalogs, int catalog, char* name)
{
    if (!surface_in_lens(surface) || !surface_table[surface].index_table) return;
    const double* own = surface_table[surface].index_table;
    const bool dispersion = lens.wavelength_count > 2;
    const double n0 = own[0];
    double v0 = 0;
    // This is the Abbe form of dispersion, taken at the lens's own wavelengths 1, 2 and 3. When
    // indices 2 and 3 coincide the value stays 0, which avoids a division by zero.
    if (dispersion && std::fabs(own[1] - own[2]) > kTiny) v0 = (n0 - 1) / (own[1] - own[2]);
    // At most three wavelengths are computed per candidate, the size of n below.
    const int m = lens.wavelength_count < 3 ? lens.wavelength_count : 3;
    double best = 1e10;
    GlassCacheEntry record{};
    for (int slot = 0; slot < kCatalogSlots; ++slot) {
        if (!all_catalogs && slot != catalog) continue;
        const GlassCatalog& c = glass_catalogs[slot];
        for (int e = 0; e < c.count; ++e) {
            read_glass_record(c.entries[e].file_offset, slot, &record);
            // A line that no longer reads comes back as air, which is no candidate.
            if (record.dispersion_kind == kDispersionNone) continue;
            double n[3] = {0, 0, 0};
            if (m < 1 || compute_glass_indices(record, m, n) != 0) continue;
            // The distance weighs index against dispersion: an index difference of 0.01 adds 10000
            // * 0.0001 = 1, as much as a dispersion value that differs by 1. With fewer than three
            // wavelengths the index decides alone.
            double d = 10000 * (n[0] - n0) * (n[0] - n0);
            if (dispersion) {
                const double v = std::fabs(n[1] - n[2]) > kTiny ? (n[0] - 1) / (n[1] - n[2]) : 0;
                d += (v - v0) * (v - v0);
            }
            // The comparison is strict, so of two equally near glasses the one found first, by
            // slot and then by entry, is kept.
            if (d < best) {
                best = d;
                std::memcpy(name, c.entries[e].name, kGlassNameLength);
                name[kGlassNameLength] = '\0';
            }
        }
    }
}

namespace {

// Both the entered and the resolved kinds count, so the answer does not depend on whether the
// glass has been resolved yet.
bool table_or_model_glass(int s)
{
    const int m = surface_table[s].medium_kind;
    return m == kMediumTableGlass || m == kMediumModelGlass || m == kMediumTableResolved || m == kMediumModelResolved;
}

}  // namespace

int nearest_catalog_glass_command()
{
    const int s = lens.current_surface;
    if (!surface_in_lens(s)) return 0;
    SheetQuiet quiet;
    int result = 0;
    if (table_or_model_glass(s)) {
        const int choice = argument_int(0);
        char name[kGlassNameLength + 1] = "          ";
        find_nearest_catalog_glass(s, choice == kAllCatalogs, choice, name);
        // The name was preset to blanks and the search writes it only on a match, so a leading
        // blank means that no glass was found and the surface keeps its own.
        if (name[0] != ' ') {
            result = set_glass(s, kMediumCatalogGlass, name, 0);
            glass_resolve_needed = 1;
        }
    }
    print_formatted(kMsgGlassEcho, {fmt_text(surface_table[s].glass_name)});
    if (!lens_sheet_mode()) return result;
    quiet.on();
    return run_lens_setup();
}

void offer_catalog_glass(int surface, int catalog)
{
    if (!surface_in_lens(surface) || !table_or_model_glass(surface)) {
        show_formatted(kMsgNotTableGlass);
        return;
    }
    // A negative catalog means that the caller has not chosen one. Giving no answer ends the offer
    // without a message and without a change.
    if (catalog < 0) {
        ArgumentCell answer;
        if (ask_argument(kArgCatalogChoice, answer) != 0) return;
        catalog = answer.type == kTypeReal ? int(answer.value.r) : answer.value.i;
    }
    char name[kGlassNameLength + 1] = "          ";
    find_nearest_catalog_glass(surface, catalog == kAllCatalogs, catalog, name);
    if (name[0] == ' ') {
        show_formatted(kMsgNoNearGlass);
        return;
    }
    // A nonzero return from the box counts as a refusal, and the surface keeps its glass.
    if (show_message_box(kMsgOfferGlass, {fmt_text(name)}) != 0) {
        show_formatted(kMsgOfferDeclined);
        return;
    }
    if (set_glass(surface, kMediumCatalogGlass, name, 0) != 0) show_offered_message(0, 0, message_buffer());
    glass_resolve_needed = 1;
}

// Rows come in two sets of numbers with the same effect, such as 759 and 769 for the count. They
// fall into three groups: removing the array, setting its size, and editing one entry, which needs
// an existing array.
int special_aperture_command()
{
    const int s = lens.current_surface;
    if (s < 1 || !surface_in_lens(s)) return refuse(kMsgObjectSurface, {fmt_int(s)});
    SheetQuiet quiet;
    SurfaceRecord& r = surface_table[s];
    const int row = current_command;
    int result = 0;
    const bool count_row = row == 769 || row == 759;
    if (row == 781 || row == 768) {
        if (r.special_apertures) {
            free_memory(r.special_apertures);
            r.special_apertures = nullptr;
            r.special_aperture_count = 0;
            lens.special_data_changed = 1;
        }
        if (!lens_sheet_mode()) echo_command_name("%s\n", row);
    } else if (count_row) {
        const int c = argument_int(0);
        if (c < 1) return refuse(kMsgBelowMinimum, {fmt_int(1)});
        if (c > kMaxApertures) return refuse(kMsgAboveMaximum, {fmt_int(kMaxApertures)});
        if (r.special_apertures && r.special_aperture_count > 0) {
            // Resizing keeps the entries already there: going from 3 to 5 resets just indices 3
            // and 4, and giving the same count again changes nothing.
            if (c != r.special_aperture_count) {
                // The new address goes into a separate pointer, so that a failed allocation leaves
                // the record with its old array and count.
                void* grown = realloc_array(r.special_apertures, std::size_t(c), sizeof(SpecialApertureEntry));
                if (!grown) {
                    result = kOutOfMemory;
                } else {
                    r.special_apertures = static_cast<SpecialApertureEntry*>(grown);
                    for (int i = r.special_aperture_count; i < c; ++i) reset_aperture_entry(s, i);
                    r.special_aperture_count = std::int16_t(c);
                }
            }
        } else {
            free_memory(r.special_apertures);
            // The count is zeroed before the allocation, so a failure leaves a null pointer with
            // count 0 and not a count without an array.
            r.special_aperture_count = 0;
            r.special_apertures = static_cast<SpecialApertureEntry*>(alloc_array(std::size_t(c), sizeof(SpecialApertureEntry)));
            if (!r.special_apertures) return refuse(kMsgRecordAllocation, {fmt_int(s)});
            for (int i = 0; i < c; ++i) reset_aperture_entry(s, i);
            r.special_aperture_count = std::int16_t(c);
        }
        echo_int_value("%s ", row, c);
        lens.special_data_changed = 1;
    } else {
        if (!r.special_apertures || r.special_aperture_count <= 0) return refuse(kMsgNoApertures);
        // The corner rows take the corner number first, then the entry and then the value, while
        // the other entry rows start with the entry.
        const bool corner = row == 777 || row == 778;
        const int at = corner ? 1 : 0;  // the argument that names the entry
        int index = 0;
        // A letter in either case becomes an index from 0, so b gives 1. A number is used directly
        // as that index, and with no argument entry A is meant.
        if (argument_is_text(at)) index = std::toupper(static_cast<unsigned char>(argument_text(at)[0])) - 'A';
        else if (argument_given(at)) index = argument_int(at);
        const int count = r.special_aperture_count;
        if (index < 0 || index >= count) {
            // The message names the last letter in use, for example C when the surface has three
            // entries.
            show_formatted(kMsgApertureLetter, {fmt_char('A' + count - 1)});
            return 0;
        }
        SpecialApertureEntry& e = r.special_apertures[index];
        const int letter = e.letter;
        const bool echo = !lens_sheet_mode();
        auto value_line = [&](int message, int slot) {
            e.values[slot] = argument_real(1);
            if (echo) {
                print_formatted(message, {fmt_char(letter)});
                put_real_line(e.values[slot]);
            }
        };
        switch (row) {
        case 760: case 770: value_line(-607, 0); break;
        case 761: case 771: value_line(-608, 1); break;
        case 762: case 772: value_line(-609, 4); break;
        case 763: case 773: value_line(-610, 5); break;
        case 764: case 774: value_line(-611, 8); break;
        case 765: case 775: {
            const int t = argument_int(1);
            // A type outside 1 to 4 is stored as 1, which also keeps the index into names within
            // its bounds.
            e.type = std::uint8_t(t >= 1 && t <= 4 ? t : 1);
            static const int names[] = {-617, -618, -613, -614};
            if (echo) {
                print_formatted(-612, {fmt_char(letter)});
                print_formatted(names[e.type - 1]);
                output_text("\n");
            }
            break;
        }
        case 766: case 776: {
            const int a = argument_int(1);
            // The stored action is 1, 2 or 4: numbers below 1 become 1, and 3 or more becomes 4.
            e.action = std::uint8_t(a < 1 ? 1 : a >= 3 ? 4 : a);
            if (echo) {
                print_formatted(-621, {fmt_char(letter)});
                print_formatted(e.action == 1 ? -626 : e.action == 2 ? -627 : -629);
                output_text("\n");
            }
            break;
        }
        case 767: case 780: {
            int p = argument_int(1);
            // Numbers below 1 count back from the current surface: on surface 5, -2 means surface
            // 3 and 0 means surface 5 itself.
            if (p < 1) p = s + p;
            int source = 0;
            char source_letter = 'A';
            if (argument_is_text(2)) {
                source_letter = char(std::toupper(static_cast<unsigned char>(argument_text(2)[0])));
                source = source_letter - 'A';
            }
            // The source entry must already exist when the pickup is made. The test comes before
            // both assignments, so a refusal leaves the entry's earlier pickup in place.
            if (!surface_in_lens(p) || !surface_table[p].special_apertures || source < 0 ||
                source >= surface_table[p].special_aperture_count)
                return refuse(kMsgAperturePickupSource);
            e.pickup_surface = std::int16_t(p);
            e.pickup_letter = source_letter;
            if (echo) {
                echo_command_name("%s ", row);
                char line[48];
                std::snprintf(line, sizeof line, "%c  %d  %c\n", letter, p, source_letter);
                output_text(line);
            }
            break;
        }
        case 777: case 778: {
            const int k = argument_int(0);
            if (k < 1) return refuse(kMsgBelowMinimum, {fmt_int(1)});
            if (k > 4) return refuse(kMsgAboveMaximum, {fmt_int(4)});
            // Slots 0 to 3 hold the y values of the four corners and slots 4 to 7 the x values.
            // Corner 3 thus goes to slot 6 in row 777 and to slot 2 in row 778.
            const int slot = row == 777 ? 4 + k - 1 : k - 1;
            e.values[slot] = argument_real(2);
            const double* x = e.values + 4;
            const double* y = e.values;
            // The sign of this cross product gives the turning sense of the first three corners.
            // For (0,0), (0,1), (1,0) it is 1 * 1 - 0 * 0 = 1, so clockwise gives 1; the opposite
            // sense, or three corners in line, gives 0. It is worked out again after each corner
            // value, because they arrive one at a time.
            e.orientation = (x[2] - x[0]) * (y[1] - y[0]) - (x[1] - x[0]) * (y[2] - y[0]) > 0 ? 1 : 0;
            if (echo) {
                print_formatted(row == 777 ? -818 : -625, {fmt_int(k), fmt_char(letter)});
                put_real_line(e.values[slot]);
            }
            break;
        }
        case 779:
            // Clamping comes before the cast to one byte: 300 is stored as 255 and does not wrap
            // round to 44.
            e.group = std::uint8_t(std::clamp(argument_int(1), 0, 255));
            if (echo) print_formatted(-1050, {fmt_char(letter), fmt_int(e.group)});
            break;
        default:
            break;
        }
    }
    if (!lens_sheet_mode()) return result;
    quiet.on();
    // A failed resize keeps its own code, and lens setup is not run after it.
    if (result != 0) return result;
    return run_lens_setup();
}

}  // namespace vr
