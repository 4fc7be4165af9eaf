// Any double printed in the lens-file number format reads back to a value that prints the same,
// within the format's own precision of the first.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "optics/files/lens_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < sizeof(double))
        return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    // Within 11 significant digits of the largest double the text rounds up past it and reads as
    // infinity; no lens value comes near.
    if (!std::isfinite(x) || std::fabs(x) > 1e300)
        return 0;
    const std::string text = vr::lens_file_number(x);
    if (text.empty() || text.size() > 40 || text.find('.') == std::string::npos)
        std::abort();
    char* end = nullptr;
    const double y = std::strtod(text.c_str(), &end);
    if (*end != 0)
        std::abort();
    // Fixed form keeps 13 decimals, exponent form 11 significant digits.
    const double a = std::fabs(x);
    const bool fixed = a == 0 || (a >= 0.00001 && a <= 99999.999999);
    // Half a unit of the last printed place, and the spacing of doubles near the value.
    const double allowed = (fixed ? 0.5e-13 : 0.5e-10 * a) + 4 * 2.2204460492503131e-16 * a;
    if (std::fabs(x - y) > allowed)
        std::abort();
    if (vr::lens_file_number(y) != text)
        std::abort();
    return 0;
}
