// The program's wiring in one call, and the list of every hook and service slot it fills, so
// that a test can show that none is left empty by accident.
#pragma once
#include <vector>

namespace vr {

// Fills the handler table and every hook and service slot of the program (app/ is the only
// place that fills them).
void install_program_wiring();

struct WiringSlot {
    const char* name;       // as the code writes it: "lens_services.beep"
    bool filled;
};
// Every slot the program has, as it stands now.
std::vector<WiringSlot> program_wiring_slots();

}  // namespace vr
