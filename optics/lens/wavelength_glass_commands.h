// Commands that change lens data beyond the basic surface items: the wavelength table and its
// weights, the glass of the current surface by name, the hologram construction data, the
// toric x-z curvature, and the decenters, tilts and coordinate links of the current surface.
// They share the two modes of the surface data commands (echo in command mode; no echo and
// lens setup from a sheet).
#pragma once

namespace vr {

// Handler entries.
int wavelength_command();      // 125
int glass_command();           // 147
int toric_curvature_command(); // 153
int coordinates_command();     // 154
int hologram_command();        // 159

// Gives the surface its decenter/tilt record (reset) when it has none: 0 or -503.
int ensure_coordinate_record(int surface);
// Guards the current surface's coordinate links against decenter pickups: 0 or -9998.
int check_coordinate_pickups(bool strict);
// Completes the per-wavelength values of the surface's gradient-index coefficient rows from
// the values given for the first wavelengths.
void fill_grin_wavelength_values(int surface);

enum : int {
    kRowAllWavelengths = 509, kRowAllWeights = 510, kRowWavelength = 511, kRowWeight = 512,
    kRowToricCurvature = 660, kRowToricRadius = 661, kRowToricRemove = 662,
    kRowDecenterMode = 663, kRowDecenterX = 664, kRowTiltC = 669, kRowReturn = 670,
    kRowReturnRemove = 671, kRowGlobal = 672, kRowGlobalRemove = 673, kRowBcr = 674,
    kRowBcrOff = 675, kRowTiltOriginX = 676, kRowTiltOriginZ = 678, kRowBend = 679,
    kRowBendOff = 680, kRowCoordinatesRemove = 681,
    kRowHologramV1 = 731, kRowHologramV2 = 732, kRowHologramOrder = 733,
    kRowHologramWavelength = 734, kRowHologramZ2 = 740, kRowHologramRemove = 741
};

constexpr int kMsgTooManyWavelengths = -496;  // int: Max_wavelengths
constexpr int kMsgWavelengthReplaced = -514;
constexpr int kMsgNegativeWeight = -515;
constexpr int kMsgWavelengthList = -537;
constexpr int kMsgWeightList = -538;
constexpr int kMsgWavelengthN = -539;        // int: wavelength number
constexpr int kMsgWeightN = -540;            // int: wavelength number
constexpr int kMsgTableIndices = -525;
constexpr int kMsgTableGlassesInUse = -568;
constexpr int kMsgGlassUnknown = -696;
constexpr int kMsgWavelengthNumber = -3961;  // int: number, int: Max_wavelengths
constexpr int kMsgDecentersPickedUp = -988;  // int: source surface
constexpr int kMsgPickupDropped = -1085;
constexpr int kMsgDecentersUsedBy = -1035;   // int: surface
constexpr int kMsgLinkSurface = -1005;       // int: surface
constexpr int kMsgReturnTarget = -652;       // int: target
constexpr int kMsgGlobalTarget = -653;       // int: target
constexpr int kMsgGlobalSurface = -654;      // int: surface
constexpr int kMsgBendSurface = -1044;       // int: surface
constexpr int kMsgBendLinked = -1045;
constexpr int kMsgBendNoLinks = -1046;
constexpr int kMsgBendTiltFirst = -1047;
constexpr int kMsgBendTiltOrigin = -1258;
constexpr int kMsgTiltOriginBend = -1263;

}  // namespace vr
