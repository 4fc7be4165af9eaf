// The numbers a designer reads first: paraxial constants (or the afocal set), the Petzval
// radius, and the surface-by-surface listings of paraxial ray data and of the chromatic,
// third-order, pupil and higher-order aberrations. The listing bodies take the running
// command's argument values in their argument positions and write through a ParaxialOutput.
#pragma once

#include "optics/trace/paraxial_output.h"

namespace vr {

// Focal system: focal length, image-space NA, working f-number, lateral magnification,
// Gaussian image height, Petzval radius. Afocal system: angular magnification, exit pupil
// position, exit pupil radius, Lagrange invariant from the object side, Petzval radius, 0.
struct ParaxialConstants {
    double value[6];
};

// Traces at the current wavelength without listing, then fills `record` (listing false) or
// writes the constants listing to `out` (listing true).
void paraxial_constants(bool listing, bool x_section, ParaxialConstants* record, ParaxialOutput* out);

// Petzval radius at paraxial_work.trace_wavelength; 1e40 when the Petzval sum is 0.
double petzval_radius(bool x_section);

// Message -2079 once when some surface carries data the paraxial values do not model.
void warn_special_surfaces(ParaxialOutput* out);

// Command rows of the listings.
enum : int {
    kRowParaxialRays = 313,
    kRowParaxialConstants = 314,
    kRowChromatic = 315,
    kRowThirdOrder = 316,
    kRowPupil = 317,
    kRowFifthOrder = 318,
    kRowFifthParts = 319,
    kRowSeventhOrder = 320,
};

// The constants command: args 0 x-section flag, 1 x aperture factor, 2 x field factor,
// 3 wavelength number (1-based, 0 = current). Returns 0.
int paraxial_constants_command_run(const double* args, int count, ParaxialOutput* out);

// The aberration listing of command row `row` (313, 315 to 320) with the row's arguments
// (0 all surfaces, 1 first, 2 last, then the row's own). Returns 0.
int aberration_listing_run(int row, const double* args, int count, ParaxialOutput* out);

// The combined command: argument 0 chooses the constants (arguments 4 to 7) or the paraxial
// ray listing (arguments 1 to 7). Returns the called body's result; any other choice does
// nothing and returns 0. *row_run is the row that ran (0 for none).
int paraxial_or_aberration_run(const double* args, int count, ParaxialOutput* out, int* row_run);

// The aberration table command: argument 0 from 0 to 5 chooses rows 315, 316, 317, 320, 318,
// 319; the rest shift down by one. Returns the listing's result; any other choice does nothing
// and returns 0.
int aberration_table_run(const double* args, int count, ParaxialOutput* out, int* row_run);

}  // namespace vr
