// The commands of the diffraction PSF: the energy report, the line-spread reports and the fiber
// coupling.
#pragma once

namespace vr {

int psf_energy_report();           // 201: rows 853 (encircled), 854 (ensquared)
int geo_lsf_report();              // 202: row 855
int diff_lsf_report();             // 203: row 856
int fiber_coupling_report();       // 204: row 857
int fiber_coupling_alt_command();  // 205: row 858, the form without the text argument

constexpr int kRowEncircledEnergy = 853;
constexpr int kRowFiberCoupling = 857;
constexpr int kMaxReportRows = 10000;
constexpr int kMsgAfocalFiber = -2525;
constexpr int kMsgGridLimited = -3340;     // values: int, int
constexpr int kMsgSamplesLimited = -3341;  // values: int

}  // namespace vr
