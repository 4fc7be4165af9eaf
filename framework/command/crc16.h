// The 16-bit CRC of the change-detection sums (lens files, spreadsheet databases): polynomial
// 0x1021, most significant bit first, no reflection and no final exclusive or. Started at 0 it
// gives the sum known as CRC-16/XMODEM.
#pragma once
#include <cstdint>
#include <string_view>

namespace vr {

// One byte into a running sum; the new sum is in the low 16 bits.
std::uint16_t crc16_update(std::uint16_t sum, std::uint8_t byte);
// The sum of a whole text, starting from sum.
std::uint16_t crc16_text(std::uint16_t sum, std::string_view text);

}  // namespace vr
