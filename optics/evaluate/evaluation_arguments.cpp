/*
 * Turns the command's argument cells into numbers and presence flags and refuses values outside
 * their bounds. Every read goes through one bounds-checked lookup, so a missing cell counts as
 * absent and reads as 0. The checks use those same readers, format a message naming the argument
 * and return kShownMessage, or 0 when the value is good.
 */
#include "optics/evaluate/evaluation_arguments.h"

#include <cmath>

#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

const ArgumentCell* cell(int k)
{
    if (!arg_vector || k < 0 || k >= arg_count) return nullptr;
    return arg_vector[k];
}

}  // namespace

bool arg_present(int k)
{
    const ArgumentCell* c = cell(k);
    return c && c->mark == 0 && (c->type == 1 || c->type == 2);
}

double arg_real(int k)
{
    const ArgumentCell* c = cell(k);
    if (!c || c->length != 0) return 0;
    if (c->type == 2) return c->value.r;
    if (c->type == 1) return c->value.i;
    return 0;
}

int arg_int(int k)
{
    const ArgumentCell* c = cell(k);
    if (!c || c->length != 0) return 0;
    if (c->type == 1) return c->value.i;
    // The bound comes before the cast because converting a double outside int's range is
    // undefined. The fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
    if (c->type == 2 && std::isfinite(c->value.r) && std::fabs(c->value.r) < 2147483647.0)
        return static_cast<int>(c->value.r);
    return 0;
}

int check_finite(int k, const char* name)
{
    if (std::isfinite(arg_real(k))) return 0;
    format_message_string(kMsgNotFinite, {fmt_text(name)});
    return kShownMessage;
}

int check_finite_range(int first, int last, const char* const* names)
{
    for (int k = first; k <= last; ++k)
        if (int r = check_finite(k, names[k - first])) return r;
    return 0;
}

int check_int_range(int k, const char* name, int lo, int hi)
{
    const ArgumentCell* c = cell(k);
    bool good = true;
    // arg_int reads an unrepresentable real as 0, which may lie within lo..hi: 1e12 against 0..10
    // would pass without this test.
    if (c && c->type == 2 && !(std::isfinite(c->value.r) && std::fabs(c->value.r) < 2147483647.0))
        good = false;
    const int v = arg_int(k);
    if (good && v >= lo && v <= hi) return 0;
    format_message_string(kMsgOutOfRange, {fmt_text(name), fmt_int(lo), fmt_int(hi)});
    return kShownMessage;
}

int report_object_point_result(int result)
{
    return result;
}

}  // namespace vr
