#include "app/program_wiring.h"

#include <gtest/gtest.h>

#include <string>

namespace vr {
namespace {

// After the program's wiring every slot is filled, save those whose subsystem is not built,
// and those hold nothing yet: a subsystem that arrives and fills one must say so here too.
TEST(ProgramWiring, NoHookOrServiceIsLeftEmptyByAccident)
{
    install_program_wiring();
    std::string empty, filled_but_marked;
    for (const WiringSlot& slot : program_wiring_slots()) {
        if (!slot.filled && !slot.not_built) empty += std::string(" ") + slot.name;
        if (slot.filled && slot.not_built) filled_but_marked += std::string(" ") + slot.name;
    }
    EXPECT_EQ(empty, "") << "left empty:" << empty;
    EXPECT_EQ(filled_but_marked, "") << "filled, yet marked as not built:" << filled_but_marked;
}

}  // namespace
}  // namespace vr
