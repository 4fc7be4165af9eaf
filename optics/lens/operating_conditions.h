// The lens-wide operating conditions: how rays are aimed, where the reference sphere lies, the
// angle unit of tolerances, the number of rays in fans, two aperture-related reals and a row of
// on/off switches. Each condition is one command row; its first argument, when not 0, resets
// it, else the second argument is the new value.
#pragma once

namespace vr {

int operating_conditions_command();  // handler entry 127

enum : int {
    kRowTxyc = 514, kRowToleranceUnit = 515, kRowReferenceSphereSwitch = 563,
    kRowReferenceSphere = 564, kRowWideAngle = 565, kRowRayAiming = 566,
    kRowExtendedAperture = 567, kRowOpdWavefront = 568, kRowApertureCheck = 569, kRowGrck = 570,
    kRowEpxy = 571, kRowTelecentric = 572, kRowHtnu = 573, kRowZrxr = 574, kRowNolc = 575,
    kRowGprt = 576, kRowFanRays = 577, kRowSasd = 578, kRowXaba = 579, kRowEvza = 580,
    kRowCslv = 581, kRowToleranceWavelength = 582
};

constexpr int kMsgAimingModeSet = -1159;  // text: the command, text: the aiming-mode command
constexpr int kListOnOff = 302;
constexpr int kListEvza = 477;

// Program-state bits that let lens setup run while lens entry is on.
constexpr int kBitSetupDuringEntry = 53;
constexpr int kBitParaxialSetupSheet = 58;

}  // namespace vr
