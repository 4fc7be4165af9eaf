// The shop's test-plate radii, read from a text list, for the radius step keys of the lens
// data sheet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vr {

// Radii in units of 1e-4 lens units (radius x 10000, rounded half away from zero), in file
// order.
extern std::vector<std::int32_t> test_glass_radii;
// The last read did not end well (a missing file or a line that is no number): the lens sheet's
// step keys then step as without plates.
extern bool test_glass_list_damaged;

// A name without a folder separator is looked up in the installation's bin/lmo folder.
// Returns 0, -477 (cannot be opened), -478 (a line that is not a number) or -10.
int read_test_glass_file(const std::string& name);

constexpr int kMsgTestGlassMissing = -477;
constexpr int kMsgTestGlassBadNumber = -478;

}  // namespace vr
