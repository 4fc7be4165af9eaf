// The ".zmx" reader and its dictionary (context letter 'Z'): each line is one keyword with its
// values; surfaces are opened by SURF and described by the lines that follow until the next one.
#pragma once
#include "optics/files/import_frame.h"

namespace vr {

extern const ImportFormat zmx_import_format;

// Handler entry 262: every keyword of the dictionary, told apart by its command row.
int import_zmx_keywords();

// Command rows of the dictionary.
enum : int {
    kZmxClap = 963, kZmxSilent = 965, kZmxConi = 966, kZmxCurv = 967, kZmxDiam = 968, kZmxDisz = 969,
    kZmxEnpd = 970, kZmxFnum = 971, kZmxFtyp = 972, kZmxWavm = 973, kZmxXfln = 974, kZmxGfac = 975,
    kZmxGlas = 976, kZmxSqap = 980, kZmxName = 981, kZmxObna = 982, kZmxObsc = 983, kZmxParm = 984,
    kZmxPwav = 987, kZmxPzup = 988, kZmxRopd = 990, kZmxStop = 991, kZmxSurf = 992, kZmxObdc = 993,
    kZmxType = 994, kZmxUnit = 995, kZmxPpar = 996, kZmxXdat = 997, kZmxGcat = 998, kZmxWavl = 1000,
    kZmxWwgt = 1001, kZmxYfln = 1004
};

}  // namespace vr
