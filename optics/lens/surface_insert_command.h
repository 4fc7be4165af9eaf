// The insert, delete and go-to-surface command.
#pragma once

namespace vr {

// Handler of rows 487 and 628 (insert a surface at a position), 488 and 627 (delete a surface
// or a range of surfaces) and 626 (make a surface current). Runs lens setup afterwards unless a
// lens is being entered from the command line. 0 or -9998 with the refusal formatted.
int insert_delete_surface_command();

enum : int {
    kRowInsertSurface = 487, kRowInsertSurfaceInSheet = 628, kRowDeleteSurfaces = 488,
    kRowDeleteSurfacesInSheet = 627, kRowGoToSurface = 626
};

constexpr int kMsgBadInsertPosition = -499;
constexpr int kMsgDeletedSurface = -521;
constexpr int kMsgInsertedSurface = -522;
constexpr int kMsgBadDeleteRange = -1023;

}  // namespace vr
