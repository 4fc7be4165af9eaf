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
    if (!std::isfinite(x))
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
    const double allowed = fixed ? 0.51e-13 : 0.51e-10 * a;
    if (std::fabs(x - y) > allowed)
        std::abort();
    if (vr::lens_file_number(y) != text)
        std::abort();
    return 0;
}
