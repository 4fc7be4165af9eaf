// The commands that change the basic data of the current surface: curvature or radius with its
// fixed kinds, thickness, aperture, aperture stop, the air and mirror shortcuts, thermal
// expansion, conic, note, grating, Fresnel, rod, alternate intersection, total internal
// reflection, the one-line surface entry and the four even-order aspheric coefficients.
//
// In command mode a handler changes the data and echoes it as its lens-file line; whoever
// started the command runs lens setup. With a lens editor sheet open (sheet mode) it echoes
// nothing and runs lens setup itself.
#pragma once

namespace vr {

// Handler entries.
int surface_data_command();         // 144
int asphere_coefficient_command();  // 157

// Command rows (they are also the lens item codes of what they set).
enum : int {
    kRowCurvature = 600, kRowCurvatureFixed = 601, kRowCurvatureRTF = 602, kRowRadius = 603,
    kRowRadiusFixed = 604, kRowRadiusRTF = 605, kRowThickness = 606, kRowThicknessFixed = 607,
    kRowAperture = 608, kRowApertureFixed = 609, kRowStop = 619, kRowGlass = 620,
    kRowGlassFixed = 621, kRowAirFixed = 622, kRowTce = 623, kRowSurfaceEntry = 625,
    kRowAir = 629, kRowMirror = 630, kRowHatchedMirror = 631, kRowConic = 632, kRowNote = 659,
    kRowGratingOrder = 722, kRowGratingSpacing = 723, kRowFresnel = 724,
    kRowFresnelCurvature = 725, kRowFresnelConic = 726, kRowRod = 727,
    kRowAlternateIntersection = 728, kRowTotalReflection = 729, kRowDiffractionOrder = 730,
    kRowAsphereD = 692, kRowAsphereE = 693, kRowAsphereF = 694, kRowAsphereG = 695,
    kRowSkip = 1150, kRowUserTransmittance = 1151
};

// Messages.
constexpr int kMsgGlassSet = -523;           // text: the glass name
constexpr int kMsgGlassNotInCatalogs = -550; // text: the glass name
constexpr int kMsgNoteSet = -552;
constexpr int kMsgCurvatureFixed = -837;     // int: surface
constexpr int kMsgThicknessFixed = -838;     // int: surface
constexpr int kMsgApertureFixed = -839;      // int: surface
constexpr int kMsgGlassFixed = -840;         // int: surface
constexpr int kMsgGroupThickness = -786;     // int: surface
constexpr int kMsgObjectSurfaceSpecial = -660;
constexpr int kMsgStopBeyondImage = -3960;   // int: the stop asked for, int: the image surface

// Program-state bits read here.
constexpr int kBitSurfaceCommand = 70;

}  // namespace vr
