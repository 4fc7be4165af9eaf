// Gradient-index media: the record of a kind with its defaults, and the command that sets the
// kind and every coefficient or removes the record. The lens-file lines written for the record
// ("GDT ARG", "DTH", "NR1 WV2", "GRA1", "GNZ3", "GDS 3 5", "SKA2" ...) come back through it.
#pragma once

namespace vr {

// Replaces the surface's record by a new one of the kind (1 to 13) with its defaults. Kind 0
// asks for the kind; kind 12 asks for its coefficient count when count is below 1. Returns 0,
// -9999 when the record could not be made (-503 shown), or -9998 after a lens-setup failure
// in sheet mode.
int set_grin_kind(int surface, int kind, int count);

// Handler of rows 696 to 721 (current_command); 0, 1 (arguments missing or of the wrong
// type), -10 (no memory for the GDS table) or -9998.
int grin_command();

// Rows of the per-wavelength coefficient grid of a kind (0: none).
int grin_grid_rows(int kind);

constexpr int kRowGrinKind = 696;   // "GDT ARG"
constexpr int kRowGrinStep = 697;   // "DTH 0.1"
constexpr int kRowGrinAxial1 = 698; // "NZ1 WV1 0.01" .. 701 NZ4
constexpr int kRowGrinRadial1 = 702;  // "NR1 WV1 0.01" .. 705 NR4
constexpr int kRowGrinRemove = 706;
constexpr int kRowGrinGra = 707;    // "GRA1 0.5" .. 710 GRD
constexpr int kRowGrinGwv = 711;
constexpr int kRowGrinGnz = 712;    // "GNZ3 0.1"
constexpr int kRowGrinGmz = 713;
constexpr int kRowGrinGoz = 714;
constexpr int kRowGrinGds = 715;    // "GDS 3 5"
constexpr int kRowGrinSka = 716;    // "SKA1 0.1" .. 718 SKC, 719 SLA .. 721 SLC

constexpr int kGrinKindPrompt = 587;   // argument record asking for the kind
constexpr int kGrinCountPrompt = 926;  // argument record asking for the count of "GDT UGR"

constexpr int kMsgGrinAxialEcho = -589;   // values: int, int
constexpr int kMsgGrinRadialEcho = -590;  // values: int, int
constexpr int kMsgGrinNotForKind = -591;  // values: int (kind)
constexpr int kMsgWavelengthNumberRange = -661;  // values: int
constexpr int kMsgGrinTermEcho = -1056;   // values: char, int
constexpr int kMsgGrinGnzEcho = -1110;    // values: int
constexpr int kMsgGrinSkaEcho = -1354;    // values: int; -1355 .. -1359 SKB .. SLC

}  // namespace vr
