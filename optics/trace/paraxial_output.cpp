/*
 * Forwards listing output to whichever callbacks the table holds, so a partly filled table loses
 * only the pieces it has no entry for.
 */
#include "optics/trace/paraxial_output.h"

#include <cstdio>

namespace vr {

void out_text(ParaxialOutput* out, const char* text)
{
    if (out && out->text) out->text(out->context, text);
}

void out_message(ParaxialOutput* out, int number, const double* values, int count)
{
    if (out && out->message) out->message(out->context, number, values, count);
}

void out_notice(ParaxialOutput* out, int number)
{
    if (out && out->notice) out->notice(out->context, number);
}

void out_end_line(ParaxialOutput* out)
{
    if (out && out->end_line) out->end_line(out->context);
}

void out_put_real(ParaxialOutput* out, double value)
{
    // The blank goes through the text entry, separately from the number, so neighbouring values do
    // not run together.
    out_text(out, " ");
    if (out && out->real) out->real(out->context, value);
}

void out_put_real_line(ParaxialOutput* out, double value)
{
    out_put_real(out, value);
    out_end_line(out);
}

void out_surface_number(ParaxialOutput* out, int surface)
{
    // An int needs at most 11 characters and the terminator, so the number is never cut.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%3d", surface);
    out_text(out, buffer);
}

}  // namespace vr
