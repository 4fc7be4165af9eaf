/*
 * Connects the lens to the command language's built-in variable table. The text handlers copy a
 * name or note into fixed buffers whose addresses bind_lens_variables puts in the table, so that
 * binding must come before the language reads them. General lens data needs no copying, because
 * the table points straight at the stored values. Array extents are recomputed from the present
 * lens and written back to the table, and binding ends with such a refresh.
 */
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

// Null text becomes an empty string, and longer text is cut to size - 1 characters plus the
// terminator: the glass name buffer of 11 keeps ten characters.
void copy_text(char* out, int size, const char* text)
{
    std::snprintf(out, std::size_t(size), "%s", text ? text : "");
}

// The first extent of a text variable is its buffer's capacity, terminator included.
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
        // A zero here means no fixed extent was named, so the table's present one is carried in.
        // Entries without a kind, such as the general arrays and the texts, thereby come out of
        // the refresh unchanged.
        if (table[n].dims[0] == 0) table[n].dims[0] = std::int16_t(builtin_variables[n].dim1);
        if (table[n].dims[1] == 0) table[n].dims[1] = std::int16_t(builtin_variables[n].dim2);
    }
    refresh_variable_dims(table, kLensVariableCount);
    for (int n = 0; n < kLensVariableCount; ++n) {
        // Clamped at 0 because a negative value would wrap in the unsigned field: -1 would become
        // 65535.
        builtin_variables[n].dim1 = std::uint16_t(std::max<int>(table[n].dims[0], 0));
        builtin_variables[n].dim2 = std::uint16_t(std::max<int>(table[n].dims[1], 0));
    }
}

void* variable_table_address(int number)
{
    return number >= 0 && number < kBuiltinVariableCount ? builtin_variables[number].address : nullptr;
}

void bind_general_data_items()
{
    struct Binding {
        int number;
        void* storage;
    };
    const Binding bindings[] = {
        {101, &lens.image_surface},        {102, &lens.lens_units},
        {103, &lens.object_height},        {104, &lens.field_angle},
        {105, &lens.image_height},         {106, &lens.temperature},
        {107, &lens.pressure},             {108, &lens.entrance_beam_radius},
        {109, &lens.na_object},            {110, &lens.paraxial_image_slope},
        {111, &lens.na_image},             {112, &lens.f_number},
        {113, &lens.sasd},                 {114, &lens.tolerance_wavelength},
        {115, &lens.image_surface},        {117, &lens.aperture_stop_surface},
        {118, &lens.reference_surface},    {119, &lens.wavelength_count},
        {120, &lens.current_wavelength},   {122, &lens.afocal_output_mode},
        {123, &lens.afocal},               {124, &rotational_symmetry},
        {125, &meridional_symmetry},       {126, &lens.global_coordinate_surface},
        {127, &lens.txyc},                 {128, &lens.tolerance_angle_unit},
        {129, &lens.evza},                 {130, &lens.aperture_spec_kind},
        {131, &lens.field_kind},           {316, &lens.opd_wavefront},
        {317, &lens.aperture_check},       {318, &lens.epxy},
        {319, &lens.wrsp},                 {320, &lens.wide_angle_flag},
        {321, &lens.telecentric_flag},     {322, &lens.extended_aperture_flag},
        {323, &lens.htnu},                 {324, &lens.grck},
        {325, &lens.zrxr},                 {326, &lens.ray_aiming_mode},
        {327, &lens.nolc},                 {328, &lens.gprt},
        {329, &lens.callback_level},       {330, &lens.callback_level},
        {331, &lens.fan_rays},             {337, &lens.xaba},
    };
    // Zero extents mark these as plain values without an index. Numbers 116 and 121 are absent
    // because lens_item_address computes them.
    for (const Binding& b : bindings) {
        builtin_variables[b.number].address = b.storage;
        builtin_variables[b.number].dim1 = 0;
        builtin_variables[b.number].dim2 = 0;
    }
}

void bind_lens_variables()
{
    // The general arrays have no storage in the table (the lens-item hook answers them), so
    // their fixed extent is set here for the language to check the index against.
    for (int n = 53; n <= 58; ++n)
        builtin_variables[n].dim1 = std::uint16_t(kGeneralArrayLength);
    bind(kVarSurfaceGlassName, surface_glass_name_text, kSurfaceGlassNameSize);
    bind(kVarSurfaceNote, surface_note_text, kSurfaceNoteSize);
    bind(kVarTitleLine, title_line_text, kTitleLineSize);
    // Comes last: the refresh keeps the extents already in the table for variables that have no
    // kind, so those set above must be there first.
    refresh_lens_variable_dims();
}

}  // namespace vr
