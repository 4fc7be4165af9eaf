// The ".seq" reader and its dictionary (context letter 'I'): one line per surface (object, each
// following surface, image), qualifier lines after it, lens-wide lines anywhere; "!" comments,
// "&" continuations, ";"-joined commands and "PRV ... END" blocks of private glasses.
#pragma once
#include "optics/files/import_frame.h"

namespace vr {

extern const ImportFormat seq_import_format;

// Handler entry 261: every keyword of the dictionary, told apart by its command row.
int import_seq_keywords();

// Command rows of the dictionary: the rows 931 to 959, and ours from 6100 for the keywords
// beyond them (decenters and tilts, aspheric terms, pickups, solves, diffractive surfaces).
enum : int {
    kSeqRdm = 931, kSeqSilent = 932, kSeqTitle = 933, kSeqEpd = 934, kSeqFno = 935, kSeqDim = 936,
    kSeqWl = 937, kSeqRef = 938, kSeqWtw = 939, kSeqIni = 940, kSeqYan = 942, kSeqYob = 943,
    kSeqYim = 944, kSeqSo = 947, kSeqS = 948, kSeqSi = 950, kSeqSto = 951, kSeqPim = 957, kSeqCir = 959,
    kSeqXField = 6101, kSeqAc = 6102, kSeqK = 6103, kSeqA = 6104,  // A .. J: 6104 .. 6112
    kSeqXde = 6113, kSeqYde = 6114, kSeqZde = 6115, kSeqAde = 6116, kSeqBde = 6117, kSeqCde = 6118,
    kSeqDar = 6119, kSeqBen = 6120, kSeqRev = 6121, kSeqPik = 6122, kSeqThi = 6123, kSeqDif = 6124,
    kSeqHct = 6125, kSeqHor = 6126, kSeqHwl = 6127, kSeqHco = 6128, kSeqAdx = 6129, kSeqAdy = 6130,
    kSeqTem = 6131
};

}  // namespace vr
