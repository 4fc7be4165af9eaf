// The drawing conditions record, its data commands and its lens-file lines.
//
// The data commands take the value first and a trailing reset flag (1 restores the default),
// and the row commands the row number first, so that the lines the lens-file writer emits
// ("DLPP 81", "DLNR  2 5", "DLYF  1 Off") run as written when the file is read back.
#include "framework/command/preferences.h"
#include "framework/command/conditions.h"
#include "optics/draw/draw_conditions.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_text_values.h"

namespace vr {

namespace {

// While this flag is set, draw_conditions_command runs without its echo.
constexpr int kBitQuietProgram = 29;

// The remaining fields are zero, so a fresh row has a ray count of 0.
RaySetRow new_row()
{
    RaySetRow r{};
    r.wavelength = 1;
    r.y_fan = 1;
    return r;
}

// The rows of a new lens: on axis and full field with three rays over the pupil, 0.7 field off.
RaySetRow default_row(int r)
{
    RaySetRow row = new_row();
    if (r == 0 || r == 2) {
        row.pupil_min = -1;
        row.pupil_max = 1;
        row.ray_count = 3;
    }
    // Row 1 keeps a ray count of 0; only its field fraction differs from new_row.
    if (r == 1) row.field_fraction = 0.7;
    if (r == 2) row.field_fraction = 1.0;
    return row;
}

// The same defaults appear in record_item and write_draw_conditions and have to change together,
// or a reset and a saved file would disagree with a new record. The rows and their count are not
// touched here.
void set_scalar_defaults(DrawConditions& c)
{
    c.ray_start_distance = c.ray_end_distance = c.x_shift = c.y_shift = 0;
    c.view_angle_a = 30;
    c.view_angle_b = 240;
    c.portion = 0;
    c.rings = 3;
    c.spokes = 4;
    c.ray_end_mode = 0;
    c.export_coordinates = 0;
    c.first_surface = c.last_surface = 0;
    c.points_per_profile = 41;
    c.mark_aperture_stop = 0;
    c.hatch_reflectors = 1;
    c.solid_red = 175;
    c.solid_green = 185;
    c.solid_blue = 250;
}

}  // namespace

// Makes room for n rows but leaves row_count to the caller. When realloc fails, the old rows and
// capacity still hold. The capacity never shrinks here, so after a count of 5 goes to 3 and back
// to 5, rows 3 and 4 show their earlier values.
bool draw_conditions_grow_rows(DrawConditions& c, int n)
{
    if (n <= c.row_capacity) return true;
    auto* rows = static_cast<RaySetRow*>(std::realloc(c.rows, sizeof(RaySetRow) * std::size_t(n)));
    if (!rows) return false;
    for (int r = c.row_capacity; r < n; ++r) rows[r] = new_row();
    c.rows = rows;
    c.row_capacity = n;
    return true;
}

namespace {

// The default a row item gets back from the reset flag (these differ from a new lens's row 2).
void reset_row_item(RaySetRow& row, int item, int r)
{
    // A reset of DLNR gives 3 rays on row 0 and none on others, although default_row gives row 2
    // three as well.
    switch (item) {
    case kRowDLFP: row.field_fraction = r == 1 ? 0.7 : 0; break;
    case kRowDLXF: row.x_field_fraction = 0; break;
    case kRowDLMN: row.pupil_min = r == 0 ? -1 : 0; break;
    case kRowDLMX: row.pupil_max = r == 0 ? 1 : 0; break;
    case kRowDLOS: row.pupil_offset = 0; break;
    case kRowDLNR: row.ray_count = r == 0 ? 3 : 0; break;
    case kRowDLYF: row.y_fan = 1; break;
    case kRowDLWN: row.wavelength = 1; break;
    default: break;
    }
}

int refuse_limit(int row, long low, long high)
{
    return refuse(kMsgDrawValueLimit, {fmt_text(command_name(row)), fmt_int(low), fmt_int(high)});
}

// The echo of a changed item reads like the line that makes the same change.
void echo_name(int row)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s", command_name(row));
    // The cast matters because toupper is undefined for negative char values.
    for (char* p = name; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    print_format("%-15s", name);
}

const char* on_off_word(bool on) { return on ? "On" : "Off"; }

// The first switch picks one field and its default; the code after it reads, checks, stores and
// echoes according to the field's type. Checks come before the store, so a refused value leaves
// the old one in place. A row missing from the switch returns 0 without a change.
int record_item(DrawConditions& c, int row, bool reset)
{
    double* real_field = nullptr;
    std::int32_t* int_field = nullptr;
    std::uint8_t* flag_field = nullptr;
    std::uint8_t* byte_field = nullptr;
    double int_default = 0;
    switch (row) {
    case kRowDLID: real_field = &c.ray_start_distance; break;
    case kRowDLFD: real_field = &c.ray_end_distance; break;
    case kRowDLXS: real_field = &c.x_shift; break;
    case kRowDLYS: real_field = &c.y_shift; break;
    case kRowDLFS: int_field = &c.first_surface; break;
    case kRowDLLS: int_field = &c.last_surface; break;
    case kRowDLVA: int_field = &c.view_angle_a, int_default = 30; break;
    case kRowDLHA: int_field = &c.view_angle_b, int_default = 240; break;
    case kRowDLAP: int_field = &c.portion; break;
    case kRowDLRI: int_field = &c.rings, int_default = 3; break;
    case kRowDLSP: int_field = &c.spokes, int_default = 4; break;
    case kRowDLRS: int_field = &c.ray_end_mode; break;
    case kRowDLNF: int_field = &c.row_count, int_default = 3; break;
    case kRowDLCV: int_field = &c.export_coordinates; break;
    case kRowDLPP: int_field = &c.points_per_profile, int_default = 41; break;
    case kRowDLAS: flag_field = &c.mark_aperture_stop, int_default = 0; break;
    case kRowDLHR: flag_field = &c.hatch_reflectors, int_default = 1; break;
    case kRowDLSR: byte_field = &c.solid_red, int_default = 175; break;
    case kRowDLSG: byte_field = &c.solid_green, int_default = 185; break;
    case kRowDLSB: byte_field = &c.solid_blue, int_default = 250; break;
    default: return 0;
    }
    if (real_field) {
        const double v = reset ? 0.0 : argument_real(0);
        if (!std::isfinite(v)) return refuse_non_finite_reals(0);
        *real_field = v;
        echo_name(row);
        print_format(" ");
        put_real_line(v);
        return 0;
    }
    if (flag_field) {
        // Any nonzero argument is stored as 1, so the field holds only 0 or 1.
        const std::uint8_t v = reset ? std::uint8_t(int_default) : std::uint8_t(argument_int(0) != 0);
        *flag_field = v;
        echo_name(row);
        print_format("         %3s\n", on_off_word(v != 0));
        return 0;
    }
    long v = reset ? long(int_default) : long(argument_int(0));
    if (byte_field) {
        // Colour parts are limited rather than refused: 300 is stored as 255 and -5 as 0.
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        *byte_field = std::uint8_t(v);
    } else {
        switch (row) {
        case kRowDLFS:
        case kRowDLLS:
            // A surface outside 1 to image_surface - 1 becomes 0, the default. With the image at
            // 10, surface 9 is kept and 10 turns into 0.
            if (v < 1 || v >= lens.image_surface) v = 0;
            break;
        case kRowDLPP:
            // Too few points are raised to 2, while too many are refused.
            if (v < 2) v = 2;
            if (v > kMaxProfilePoints) return refuse_limit(row, 2, kMaxProfilePoints);
            break;
        case kRowDLRI:
        case kRowDLSP:
            if (v < 0 || v > kMaxRingsOrSpokes) return refuse_limit(row, 0, kMaxRingsOrSpokes);
            break;
        case kRowDLNF:
            if (v < 0 || v > kMaxRaySetRows) return refuse_limit(row, 0, kMaxRaySetRows);
            // The rows grow before the new count is stored, so row_count stays within
            // row_capacity. On failure the old count remains.
            if (!draw_conditions_grow_rows(c, int(v))) return -10;
            break;
        default: break;
        }
        *int_field = std::int32_t(v);
        // The drawing's row variables take the new row count.
        if (row == kRowDLNF) refresh_lens_variable_dims();
    }
    // Prints the value after its adjustment, so the user sees what was stored, not what was typed.
    echo_name(row);
    print_format("         %ld\n", v);
    return 0;
}

// Argument 0 is the row and argument 1 the value, which is not read on a reset. A refused value
// leaves the row as it was.
int row_item(DrawConditions& c, int item, bool reset)
{
    const int r = argument_int(0);
    // Tests against the rows in use, not the capacity: with a count of 3, rows 0 to 2 pass. The
    // check has to come before the reference into c.rows is taken.
    if (r < 0 || r >= c.row_count) return refuse(kMsgRowOutOfRange, {fmt_int(c.row_count - 1)});
    RaySetRow& row = c.rows[r];
    if (reset) {
        reset_row_item(row, item, r);
    } else {
        switch (item) {
        case kRowDLNR: {
            const int n = argument_int(1);
            if (n < 0 || n > kMaxDrawFanRays) return refuse_limit(item, 0, kMaxDrawFanRays);
            row.ray_count = n;
            break;
        }
        case kRowDLWN: row.wavelength = argument_int(1); break;
        case kRowDLYF: row.y_fan = std::uint8_t(argument_int(1) != 0); break;
        default: {
            const double v = argument_real(1);
            if (!std::isfinite(v)) return refuse_non_finite_reals(1);
            // The last branch takes whatever the others do not name. A further real item needs its
            // own branch here and in the echo below, or it would land in pupil_offset.
            double* f = item == kRowDLFP ? &row.field_fraction
                      : item == kRowDLXF ? &row.x_field_fraction
                      : item == kRowDLMN ? &row.pupil_min
                      : item == kRowDLMX ? &row.pupil_max : &row.pupil_offset;
            *f = v;
        }
        }
    }
    echo_name(item);
    if (item == kRowDLNR) print_format("%2d %9d\n", r, row.ray_count);
    else if (item == kRowDLWN) print_format("%2d %9d\n", r, row.wavelength);
    else if (item == kRowDLYF) print_format("         %3s\n", on_off_word(row.y_fan != 0));
    else {
        // Read back from the row, so a reset echoes the default it restored.
        const double v = item == kRowDLFP ? row.field_fraction
                       : item == kRowDLXF ? row.x_field_fraction
                       : item == kRowDLMN ? row.pupil_min
                       : item == kRowDLMX ? row.pupil_max : row.pupil_offset;
        print_format("%2d ", r);
        put_real_line(v);
    }
    return 0;
}

}  // namespace


// Null while the lens has no record, so callers have to test it.
DrawConditions* current_draw_conditions() { return lens.draw_conditions; }

// Scales the two ray distances only; the x and y shifts keep their values. Distances of 1e-40 or
// less count as zero and are left alone.
void scale_draw_distances(double factor)
{
    DrawConditions* c = current_draw_conditions();
    if (!c) return;
    if (std::fabs(c->ray_start_distance) > 1e-40) c->ray_start_distance *= factor;
    if (std::fabs(c->ray_end_distance) > 1e-40) c->ray_end_distance *= factor;
}

// Creates the record when *record is null, otherwise resets the existing one in place. The C
// allocator is required, because draw_conditions_grow_rows resizes the rows with realloc.
int default_draw_conditions(void** record)
{
    auto* c = static_cast<DrawConditions*>(*record);
    if (!c) {
        c = static_cast<DrawConditions*>(std::calloc(1, sizeof(DrawConditions)));
        if (!c) {
            show_message(-10);
            return -10;
        }
        *record = c;
    }
    const int n = 3;
    // A new record has capacity 0 from calloc and so gets its rows here; one grown to 8 rows
    // trades them for 3. If the allocation fails, count and capacity are both 0 and agree with the
    // null pointer.
    if (c->row_capacity != n) {
        std::free(c->rows);
        c->rows = static_cast<RaySetRow*>(std::calloc(n, sizeof(RaySetRow)));
        c->row_capacity = c->rows ? n : 0;
        c->row_count = 0;
        if (!c->rows) {
            show_message(-10);
            return -10;
        }
    }
    for (int r = 0; r < n; ++r) c->rows[r] = default_row(r);
    c->row_count = n;
    set_scalar_defaults(*c);
    return 0;
}

int draw_conditions_row_count()
{
    return lens.draw_conditions ? lens.draw_conditions->row_count : 0;
}

// The rows go before the record that points to them. Clearing the pointer lets the next data
// command create a fresh record.
void free_draw_conditions_for_tests()
{
    if (!lens.draw_conditions) return;
    std::free(lens.draw_conditions->rows);
    std::free(lens.draw_conditions);
    lens.draw_conditions = nullptr;
}

// Runs the data command whose row is in current_command and creates the record on first use.
int draw_conditions_command()
{
    if (!lens.draw_conditions) {
        void* p = nullptr;
        if (default_draw_conditions(&p) != 0) return -10;
        lens.draw_conditions = static_cast<DrawConditions*>(p);
    }
    DrawConditions& c = *lens.draw_conditions;
    const int row = current_command;
    const bool quiet = flag_test(kBitQuietProgram) != 0;
    // The earlier output state is saved, so output that was already off stays off afterwards.
    const bool was = text_output_enabled();
    if (quiet) set_text_output_enabled(false);
    int result;
    // This range test needs the row items to have consecutive command numbers from DLFP to DLWN.
    // Their reset flag is argument 2, since the row number comes first; the other items have it at
    // argument 1.
    if (row >= kRowDLFP && row <= kRowDLWN)
        result = row_item(c, row, argument_int_or(2, 0) != 0);
    else
        result = record_item(c, row, argument_int_or(1, 0) != 0);
    if (quiet) set_text_output_enabled(was);
    return result;
}

// Writes the conditions as commands that rebuild them, with nothing written when the lens has no
// record. Each keyword helper is given the item's default next to its value.
void write_draw_conditions()
{
    const DrawConditions* c = lens.draw_conditions;
    if (!c) return;
    DrawConditions d{};
    set_scalar_defaults(d);
    put_keyword_real("DLID", c->ray_start_distance, 0);
    put_keyword_real("DLFD", c->ray_end_distance, 0);
    put_keyword_real("DLXS", c->x_shift, 0);
    put_keyword_real("DLYS", c->y_shift, 0);
    put_keyword_int_default("DLFS", c->first_surface, 0);
    put_keyword_int_default("DLLS", c->last_surface, 0);
    put_keyword_int_default("DLVA", c->view_angle_a, 30);
    put_keyword_int_default("DLHA", c->view_angle_b, 240);
    put_keyword_int_default("DLAP", c->portion, 0);
    put_keyword_int_default("DLRI", c->rings, 3);
    put_keyword_int_default("DLSP", c->spokes, 4);
    put_keyword_int_default("DLRS", c->ray_end_mode, 0);
    // The count goes ahead of the row lines, because on reading back row_item refuses a row at or
    // above row_count.
    put_keyword_int_default("DLNF", c->row_count, 3);
    char line[96];
    auto real_line = [&](const char* key, int r, double v, double dv) {
        // A value equal to its default gets no line.
        if (std::fabs(v - dv) <= 1e-40) return;
        std::snprintf(line, sizeof line, "%s  %d %s", key, r, lens_file_number(v).c_str());
        write_lens_line(line);
    };
    for (int r = 0; r < c->row_count; ++r) {
        const RaySetRow& row = c->rows[r];
        // The comparison uses the defaults of default_row, not those of reset_row_item. An
        // untouched row 2, with field 1.0 and three rays from -1 to 1, therefore writes no lines,
        // and rows from 3 on are compared with new_row.
        const bool drawn_default = r == 0 || r == 2;
        if (row.ray_count != (drawn_default ? 3 : 0)) {
            std::snprintf(line, sizeof line, "DLNR  %d %d", r, row.ray_count);
            write_lens_line(line);
        }
        real_line("DLFP", r, row.field_fraction, r == 1 ? 0.7 : r == 2 ? 1.0 : 0.0);
        real_line("DLXF", r, row.x_field_fraction, 0);
        real_line("DLMN", r, row.pupil_min, drawn_default ? -1 : 0);
        real_line("DLMX", r, row.pupil_max, drawn_default ? 1 : 0);
        real_line("DLOS", r, row.pupil_offset, 0);
        // Only Off needs a line, as y_fan starts at 1 in every row.
        if (!row.y_fan) {
            std::snprintf(line, sizeof line, "DLYF  %d Off", r);
            write_lens_line(line);
        }
        if (row.wavelength != 1) {
            std::snprintf(line, sizeof line, "DLWN  %d %d", r, row.wavelength);
            write_lens_line(line);
        }
    }
    put_keyword_int_default("DLCV", c->export_coordinates, 0);
    // The two flags have opposite defaults, so one is written only when on and the other only when
    // off.
    if (c->mark_aperture_stop) write_lens_line("DLAS On");
    if (!c->hatch_reflectors) write_lens_line("DLHR Off");
    put_keyword_int_default("DLPP", c->points_per_profile, 41);
    put_keyword_int_default("DLSR", c->solid_red, 175);
    put_keyword_int_default("DLSG", c->solid_green, 185);
    put_keyword_int_default("DLSB", c->solid_blue, 250);
}

}  // namespace vr
