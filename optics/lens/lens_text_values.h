// The command language's side of lens setup and of the lens texts: a command that runs lens
// setup, and three that copy a surface's glass name, a surface's note or a note line of the
// lens into the built-in text variables the language reads afterwards.
#pragma once

namespace vr {

// Built-in variable numbers of the three texts and their capacities with the terminator.
constexpr int kVarSurfaceGlassName = 98;
constexpr int kVarSurfaceNote = 99;
constexpr int kVarTitleLine = 100;
constexpr int kSurfaceGlassNameSize = 11;
constexpr int kSurfaceNoteSize = 81;
constexpr int kTitleLineSize = 81;

extern char surface_glass_name_text[kSurfaceGlassNameSize];
extern char surface_note_text[kSurfaceNoteSize];
extern char title_line_text[kTitleLineSize];

// Handlers (no parameters; they read arg_vector). Lens setup's result, or 0.
int lens_setup_command();
int surface_glass_name_value();
int surface_text_value();
int title_line_value();

// Gives the three text variables their storage and the lens's array variables their extents.
// The program's wiring joins the rest: lens_item_address answers the built-in variables
// without storage of their own, and the lens reads the table's addresses through
// variable_table_address.
void bind_lens_variables();
// Stores the addresses of the lens header's general data (units, aperture and field values,
// counts, flags) into the built-in variable table; start-up calls it once the lens exists.
void bind_general_data_items();
// The built-in variable table's own address field of entry number (null when none).
void* variable_table_address(int number);
// Recomputes the extents of the lens's array variables from the present lens (after the
// number of surfaces or of special coefficients changed).
void refresh_lens_variable_dims();

}  // namespace vr
