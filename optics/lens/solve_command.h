// The solve command: puts a paraxial ray solve on the curvature or the thickness of the current
// surface, or removes solves, pickups and decenter pickups. It only records the kind and its
// values; lens setup resolves the solve.
#pragma once

namespace vr {

// Handler of rows 646 to 658. Returns 0, or -9998 after a refusal or a lens-setup failure has
// been formatted into the message buffer.
int solve_command();

// Remove a ray solve of that item when the surface has one.
void drop_curvature_solve(int surface);
void drop_thickness_solve(int surface);

// Command rows.
enum : int {
    kRowPU = 646, kRowPUC = 647, kRowPI = 648, kRowPIC = 649, kRowAL = 650, kRowALC = 651,
    kRowPY = 652, kRowPYC = 653, kRowEdgeAtAperture = 654, kRowET = 655,
    kRowDropCurvature = 656, kRowDropThickness = 657, kRowDropDecenterPickup = 658
};

constexpr int kMsgSolveOnObject = -551;

}  // namespace vr
