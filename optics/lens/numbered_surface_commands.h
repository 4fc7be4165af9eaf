// The numbered-surface forms of the surface commands: outside the lens context a surface
// keyword takes the surface number first; the command is rebuilt as text under its own name and
// run on that surface in the lens context, where the name reaches the row that acts on the
// current surface. Lens setup runs once afterwards.
#pragma once

namespace vr {

// Handler entries.
int surface_text_command();       // 118: surface, then the data command's arguments
int surface_value_command();      // 119: an integer value, then the surface
int surface_glass_command();      // 120: model switch, surface, glass text, indices
int surface_compound_command();   // 121: surface, radius, thickness, glass, aperture radius
int pickup_on_surface_command();  // 122: surface, then the pickup command's four arguments

// Runs one command text on a surface in the lens context, then lens setup when it succeeded.
// 0, the command's failure, or -9998 with the lens-setup failure formatted.
int run_on_surface(int surface, const char* text);

constexpr int kMsgSurfaceNumber = -3962;  // int: the surface, int: Max_surfaces
// Longest command text a wrapper builds.
constexpr int kSurfaceTextLimit = 255;
constexpr int kCompoundTextLimit = 83;

}  // namespace vr
