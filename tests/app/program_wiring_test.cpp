#include "app/program_wiring.h"

#include <gtest/gtest.h>

#include <string>

namespace vr {
namespace {

// After the program's wiring every slot is filled.
TEST(ProgramWiring, NoHookOrServiceIsLeftEmpty)
{
    install_program_wiring();
    std::string empty;
    for (const WiringSlot& slot : program_wiring_slots())
        if (!slot.filled) empty += std::string(" ") + slot.name;
    EXPECT_EQ(empty, "") << "left empty:" << empty;
}

}  // namespace
}  // namespace vr
