// The paraxial commands as the handler table calls them: the paraxial ray and aberration
// listings, the paraxial constants, the two combined forms and the scaling of a lens. Each
// handler reads the running command's row and argument cells, runs the listing body with the
// program's text output and returns 0 or a negative message number.
#pragma once

#include "optics/trace/paraxial_output.h"

namespace vr {

// The listings' output bound to the output layer: text and line ends into the pending output
// line, reals in the standard format (kept in the numeric output history), numbered messages
// from the message file through the checked formatter, notices on the message line.
ParaxialOutput* paraxial_text_output();

// Handler entries 109 to 113.
int aberration_listing_command();      // rows 313 and 315 to 320
int paraxial_constants_command();      // row 314
int scale_lens_command();              // row 322 and the general form
int paraxial_or_aberration_command();  // constants (0) or paraxial ray data (1)
int aberration_table_command();        // one of six aberration tables by number

}  // namespace vr
