// The diffractive command: gives the current surface a diffractive (DOE) or Zernike
// diffractive (ZOE) record of a kind and order, sets its coefficients, its design wavelength
// and its ZRT flag, or removes it. The lens-file lines of the record come back through it.
#pragma once

namespace vr {

// Handler of the rows below (current_command); 0, 1 (arguments missing or of the wrong type),
// -812 (a kind the row does not take, unformatted) or -9998.
int diffractive_command();

constexpr int kRowDoeKind = 751;         // "DOE DFR 6"
constexpr int kRowDoeCoefficient = 752;  // "DF2 0.001"
constexpr int kRowDesignWavelength = 753;  // "DWV 0.55"
constexpr int kRowDoeRemove = 754;
constexpr int kRowZoeKind = 755;         // "ZOE ZRR 8"
constexpr int kRowZoeCoefficient = 756;  // "ZR2 0.001"
constexpr int kRowZoeRemove = 757;
constexpr int kRowZrt = 758;             // "ZRT On"

constexpr int kMsgDoeCoefficientEcho = -574;  // values: int
constexpr int kMsgNoPlainDoe = -575;          // values: int (surface)
constexpr int kMsgNoDiffractiveRecord = -632; // values: int (surface)
constexpr int kMsgNoSpecialDataOnObject = -660;
constexpr int kMsgDiffractiveKindRefused = -812;
constexpr int kMsgZoeCoefficientEcho = -813;  // values: int
constexpr int kMsgNoZernikeDoe = -814;        // values: int (surface)
constexpr int kMsgFlagOff = -846;
constexpr int kMsgFlagOn = -847;

}  // namespace vr
