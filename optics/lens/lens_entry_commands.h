// Lens entry: "LEN NEW" starts a new lens in lens entry mode, data commands act on the current
// surface, "NXT" steps to the next surface, "END" closes the entry and runs lens setup once.
// Also the bookkeeping that entry needs (non-sequential group thicknesses, empty coordinate
// records) and the surface drawing command with the boundary data of a surface.
#pragma once

namespace vr {

// Handlers (no parameters; they read arg_vector and current_command).
int lens_entry_command();       // LEN: mode 1 NEW with a title, -1 lists the lens
int extend_lens_command();      // NXT
int end_lens_entry_command();   // END with the image surface number
int surface_drawing_command();  // drawing mode and pen, boundary vertices and faces

// Moves the thickness of each non-sequential group's first surface into the z decenter of its
// last surface. 0, or -503 when a coordinate record cannot be made.
int fold_nsg_thickness();
// Frees a decenter/tilt record that holds nothing (no link, all six values 0, no pickup);
// with run_setup nonzero lens setup runs afterwards (its failure shown, -9998).
int drop_empty_coordinates(int surface, int run_setup);
void free_boundary(int surface);

// Command rows.
constexpr int kRowDrawingMode = 685, kRowDrawingPen = 686, kRowBoundary = 687;
constexpr int kRowBoundaryDelete = 688, kRowVertex = 689, kRowFace = 690;

// Messages.
constexpr int kMsgNewLens = -491;
constexpr int kMsgEntryGoesOn = -497;
constexpr int kMsgTableFull = -1212;
constexpr int kMsgStartsAnotherGroup = -649;
constexpr int kMsgNoBoundary = -1011;
constexpr int kMsgVertexAboveCount = -1012;
constexpr int kMsgFaceAboveCount = -1013;
constexpr int kMsgVertexUndefined = -1014;
constexpr int kMsgFaceUnused = -1015;
constexpr int kMsgVertexInUse = -1017;

}  // namespace vr
