// The asphere command: gives the current surface an asphere of a kind and order, sets its
// coefficients by index or by power, sets the CNS value of the conic-polynomial kinds, or
// removes the asphere. The lens-file lines written for aspheres come back through its rows.
#pragma once

namespace vr {

// Handler of the rows below (current_command); 0, 1 (arguments missing or of the wrong type)
// or -9998 (a refusal in the message buffer, or a lens-setup failure in sheet mode).
int asphere_command();

constexpr int kRowAsphereKind = 742;       // "ASP ASR 8": kind, order
constexpr int kRowAsphereIndex = 743;      // "AS3 0.001": coefficient by index
constexpr int kRowAsphereRemove = 744;
constexpr int kRowAspherePower = 745;      // "ASA5 0.001": coefficient by power of r
constexpr int kRowAsphereCns = 746;        // "CNS 0.5"

constexpr int kMsgNoSuitableAsphere = -553;  // values: int (surface)
constexpr int kMsgAsphereIndexEcho = -554;   // values: int
constexpr int kMsgCoefficientIndexRange = -555;  // values: int (highest index)
constexpr int kMsgAspherePowerEcho = -710;   // values: int
constexpr int kMsgPowerRange = -714;         // values: int, int
constexpr int kMsgEvenPowerRange = -715;     // values: int, int
constexpr int kMsgDiscardSpline = -949;      // values: int (surface)

}  // namespace vr
