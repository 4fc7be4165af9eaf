/*
 * Folds bytes into a 16-bit running sum, high bit first; the state is the sum alone, so a text may
 * be fed in pieces.
 */
#include "framework/command/crc16.h"

namespace vr {

std::uint16_t crc16_update(std::uint16_t sum, std::uint8_t byte)
{
    unsigned s = sum ^ (static_cast<unsigned>(byte) << 8);
    for (int k = 0; k < 8; ++k)
        s = (s & 0x8000u) ? (s << 1) ^ 0x1021u : s << 1;
    return static_cast<std::uint16_t>(s & 0xffffu);
}

std::uint16_t crc16_text(std::uint16_t sum, std::string_view text)
{
    for (char c : text)
        sum = crc16_update(sum, static_cast<std::uint8_t>(c));
    return sum;
}

}  // namespace vr
