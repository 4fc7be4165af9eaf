#include "optics/lens/lens_text_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/command/arguments.h"
#include "framework/command/interpreter.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/lens_variables.h"

namespace vr {

char surface_glass_name_text[kSurfaceGlassNameSize];
char surface_note_text[kSurfaceNoteSize];
char title_line_text[kTitleLineSize];

namespace {

void copy_text(char* out, int size, const char* text)
{
    std::snprintf(out, std::size_t(size), "%s", text ? text : "");
}

void bind(int number, char* storage, int size)
{
    builtin_variables[number].address = storage;
    builtin_variables[number].dim1 = std::uint16_t(size);
    builtin_variables[number].dim2 = 0;
}

}  // namespace

int lens_setup_command() { return lens_setup(); }

// A number outside the lens gives an empty text: the definitions keep the argument in range,
// and a number that slips past them must not index the surface table.
int surface_glass_name_value()
{
    const int n = argument_int_or(0, -1);
    copy_text(surface_glass_name_text, kSurfaceGlassNameSize,
              surface_in_lens(n) ? surface_table[n].glass_name : "");
    return 0;
}

int surface_text_value()
{
    const int n = argument_int_or(0, -1);
    copy_text(surface_note_text, kSurfaceNoteSize, surface_in_lens(n) ? surface_table[n].note : "");
    return 0;
}

int title_line_value()
{
    const int n = argument_int_or(0, -1);
    copy_text(title_line_text, kTitleLineSize, n >= 1 && n <= kNoteLines ? lens.notes[n - 1] : "");
    return 0;
}

void refresh_lens_variable_dims()
{
    static VariableExtent table[kLensVariableCount];
    for (int n = 0; n < kLensVariableCount; ++n) {
        table[n] = lens_variable_extent_kinds(n);
        if (table[n].dims[0] == 0) table[n].dims[0] = std::int16_t(builtin_variables[n].dim1);
        if (table[n].dims[1] == 0) table[n].dims[1] = std::int16_t(builtin_variables[n].dim2);
    }
    refresh_variable_dims(table, kLensVariableCount);
    for (int n = 0; n < kLensVariableCount; ++n) {
        builtin_variables[n].dim1 = std::uint16_t(std::max<int>(table[n].dims[0], 0));
        builtin_variables[n].dim2 = std::uint16_t(std::max<int>(table[n].dims[1], 0));
    }
}

void* variable_table_address(int number)
{
    return number >= 0 && number < kBuiltinVariableCount ? builtin_variables[number].address : nullptr;
}

void bind_lens_variables()
{
    bind(kVarSurfaceGlassName, surface_glass_name_text, kSurfaceGlassNameSize);
    bind(kVarSurfaceNote, surface_note_text, kSurfaceNoteSize);
    bind(kVarTitleLine, title_line_text, kTitleLineSize);
    refresh_lens_variable_dims();
}

}  // namespace vr
