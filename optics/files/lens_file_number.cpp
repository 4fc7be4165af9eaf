// The number texts of lens files: one formatter, the output layer's automatic form of code 2.
#include <cstdio>

#include "framework/command/output_layer.h"
#include "optics/files/lens_file_writer.h"

namespace vr {

std::string lens_file_number(double x)
{
    return format_real(x, 2, 0);
}

std::string lens_file_focal_length(double f)
{
    char b[48];
    std::snprintf(b, sizeof b, "%.5g", f);
    // glibc writes at least two exponent digits, never a leading zero of a third.
    return b;
}

}  // namespace vr
