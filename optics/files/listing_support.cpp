/*
 * Gives the lens listings their output and argument helpers. The short output functions pass text,
 * numbers and blanks to the command layer, and a listing builds each line from several such calls.
 * They share the global listing state: lsurface_start reads the current surface from it and clears
 * nothing_printed, which a row can test to print its heading once. The argument helpers turn the
 * interpreter's cells into numbers and surface ranges, while with_range_arguments swaps in cells
 * of its own around a nested listing. The other functions answer questions about a surface record.
 */
#include "optics/files/listing_support.h"

#include <cstring>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_echo.h"

namespace vr {

ListingState listing;

void lt(const char* text)
{
    output_text(text);
}

// Writes the user's own text as it stands, never as a format, so a percent sign in a note does no
// harm. Null is written as empty text.
void luser(const char* text)
{
    output_text("");
    output_write(text ? text : "", 0);
}

void lf(const char* format, std::initializer_list<FormatArg> values)
{
    std::string out;
    checked_format(out, format, values);
    output_text(out.c_str());
}

void lmsg(int n, std::initializer_list<FormatArg> values)
{
    print_message(n, values);
}

void lreal(double v)
{
    output_real(v);
}

// The leading blank keeps the value off the label or number before it.
void lput(double v)
{
    output_text(" ");
    output_real(v);
}

void lput_line(double v)
{
    lput(v);
    output_newline();
}

void lint(int n)
{
    output_int(n);
}

void lspaces(int n)
{
    output_spaces(n);
}

void lnl()
{
    output_newline();
}

// The number and its blanks fill six columns for surfaces up to 999, which is why continuation
// lines start with six blanks.
void lsurface_start()
{
    lf("%3d   ", {fmt_int(listing.surface)});
    listing.nothing_printed = false;
}

// Reads an argument as an int and gives 0 when it is missing or not a number, so callers cannot
// tell a missing argument from a zero.
int listing_argument(int k)
{
    if (!arg_vector || k < 0 || k >= arg_count || !arg_vector[k]) return 0;
    const ArgumentCell& c = *arg_vector[k];
    if (c.type == kTypeInt) return c.value.i;
    if (c.type == kTypeReal) {
        const double r = c.value.r;
        // The limits keep the conversion within the range of int, and a NaN fails them and gives
        // 0. The fraction is cut off: 3.9 becomes 3.
        return r > -2e9 && r < 2e9 ? static_cast<int>(r) : 0;
    }
    return 0;
}

void range_of_arguments(int i, int j, int* first, int* last)
{
    auto read = [](int k) {
        // Records whether the argument was really given, since listing_argument alone returns 0
        // both for a typed 0 and for none.
        const bool given = arg_vector && k < arg_count && arg_vector[k] &&
                           (arg_vector[k]->type == kTypeInt || arg_vector[k]->type == kTypeReal);
        return RangeArgument{given, given, static_cast<long>(listing_argument(k))};
    };
    surface_range_arguments(read(i), read(j), first, last);
}

void listing_range(int* first, int* last)
{
    // A nonzero first argument asks for the whole lens, and the range arguments are then not read.
    if (listing_argument(0) != 0) {
        *first = 0;
        *last = lens.image_surface;
        return;
    }
    range_of_arguments(1, 2, first, last);
}

// Runs body as if the command had been given the arguments 0, first and last. The leading 0 makes
// listing_range use the two range cells. The cells live on this stack frame, so body must not keep
// pointers to them.
int with_range_arguments(int first, int last, const std::function<int()>& body)
{
    ArgumentCell cells[3];
    ArgumentCell* vector[3] = {&cells[0], &cells[1], &cells[2]};
    const int values[3] = {0, first, last};
    for (int k = 0; k < 3; ++k) {
        cells[k].type = kTypeInt;
        cells[k].value.i = values[k];
    }
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    // Saved with the arguments, so that a nested listing which moves current_command leaves the
    // caller's value unchanged.
    const int saved_row = current_command;
    arg_vector = vector;
    arg_count = 3;
    const int r = body();
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    return r;
}

bool inside_nonsequential(const SurfaceRecord& r)
{
    return r.group_kind == kGroupNonSequential && r.group_position == 2;
}

// Falls back to an index of 1 when the surface has no table or the wavelength is out of range.
double surface_index(int surface, int wavelength)
{
    const SurfaceRecord& r = surface_table[surface];
    if (!r.index_table || wavelength < 0 || wavelength >= lens.wavelength_count) return 1.0;
    return r.index_table[wavelength];
}

bool has_note(const SurfaceRecord& r)
{
    return r.note && r.note[0];
}

// Decides both the SFT entry of the summary and whether feature_row prints, so its conditions must
// match the lines printed there.
bool has_other_features(int surface)
{
    const SurfaceRecord& r = surface_table[surface];
    return r.grating_spacing != 0 || r.toric_kind != 0 || r.fresnel || r.alternate_intersection ||
           (r.shape_code == kShapeToroidalAsphere && r.asphere && r.asphere->kind == kAsphereBIC) ||
           r.skip_to_surface != 0 || r.total_internal_reflection || r.drawing_mode != 0 ||
           r.drawing_pen != 0 || (r.group_position == 1 && r.group_kind != kGroupNone) || r.rod;
}

// A wider test than has_other_features: it also covers the separate data records, the links, the
// user transmittance and the element drawing. Notes are not counted.
bool has_special_data(int surface)
{
    const SurfaceRecord& r = surface_table[surface];
    return r.shape_code > 1 || r.grating_spacing != 0 || r.fresnel || r.alternate_intersection ||
           r.total_internal_reflection || r.rod || r.drawing_mode != 0 || r.drawing_pen != 0 ||
           r.skip_to_surface != 0 || r.asphere || r.diffractive || r.hologram || r.coordinates ||
           r.grin || r.spline || r.boundary || r.perfect_lens || r.return_link || r.global_link ||
           (r.group_position == 1 && r.group_kind != kGroupNone) || r.user_transmittance ||
           r.element_drawing;
}

}  // namespace vr
