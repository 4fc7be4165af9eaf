/*
 * Reads argument cells as plain C++ values. The cell readers check the type and length of whatever
 * cell they are handed; the argument readers fetch a cell of arg_vector by position through own
 * and pass it to them, so a bad position arrives there as a null cell. The mark of a cell
 * separates values that were given from defaults, and nothing here changes a cell.
 */
#include "framework/command/arguments.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"

namespace vr {

std::int32_t clamp_to_int(double x)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(x)) return 0;
    // Both bounds are exact as doubles, so what reaches the cast fits: 3e9 gives INT32_MAX, -2.9
    // gives -2.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

std::int32_t cell_int(const ArgumentCell* cell)
{
    if (!cell || cell->length != 0) return 0;
    switch (cell->type) {
    case kTypeInt: return cell->value.i;
    case kTypeReal: return clamp_to_int(cell->value.r);
    // Through unsigned char, so that the byte 0xE9 reads as 233 and not as -23.
    case kTypeChar: return static_cast<unsigned char>(cell->value.c);
    default: return 0;
    }
}

double cell_real(const ArgumentCell* cell)
{
    if (!cell || cell->length != 0) return 0.0;
    switch (cell->type) {
    case kTypeInt: return cell->value.i;
    case kTypeReal: return cell->value.r;
    case kTypeChar: return static_cast<unsigned char>(cell->value.c);
    default: return 0.0;
    }
}

const char* cell_text(const ArgumentCell* cell)
{
    if (!cell || cell->type != kTypeChar || cell->length <= 0 || cell->second_dimension != 0) return nullptr;
    const char* p = static_cast<const char*>(cell->value.p);
    // The search stops at the cell's length, so a char array filled without a terminator is
    // refused rather than read past its end.
    if (!p || !std::memchr(p, 0, static_cast<std::size_t>(cell->length))) return nullptr;
    return p;
}

int cell_text_room(const ArgumentCell* cell)
{
    // Unlike cell_text this asks for no terminator, since the storage is wanted for writing.
    if (!cell || cell->type != kTypeChar || cell->length <= 0 || cell->second_dimension != 0 || !cell->value.p)
        return 0;
    return cell->length;
}

namespace {

const ArgumentCell* own(int i) { return argument_at(arg_vector, arg_count, i); }

}  // namespace

bool argument_present(int i)
{
    const ArgumentCell* c = own(i);
    return c && c->type != 0;
}

bool argument_given(int i) { return argument_present(i) && own(i)->mark == 0; }

// A mark other than 0 and 1 counts as settled here although argument_given is false for it.
bool argument_settled(int i) { return argument_present(i) && own(i)->mark != 1; }

int argument_type(int i) { return argument_present(i) ? own(i)->type : 0; }

bool argument_is_text(int i) { return cell_text(own(i)) != nullptr; }

std::int32_t argument_int(int i) { return cell_int(own(i)); }

double argument_real(int i) { return cell_real(own(i)); }

const char* argument_text(int i)
{
    const char* t = cell_text(own(i));
    return t ? t : "";
}

std::int32_t argument_int_or(int i, std::int32_t fallback) { return argument_present(i) ? argument_int(i) : fallback; }

double argument_real_or(int i, double fallback) { return argument_present(i) ? argument_real(i) : fallback; }

std::int32_t argument_int_settled(int i) { return argument_settled(i) ? argument_int(i) : 0; }

double argument_real_settled(int i) { return argument_settled(i) ? argument_real(i) : 0.0; }

int refuse_non_finite_reals(int first)
{
    for (int i = first < 0 ? 0 : first; i < arg_count; ++i) {
        // Only scalar reals are tested; a cell with a length holds a pointer, not a number. The
        // first bad one ends the loop, and position 2 is reported as argument 3.
        if (argument_type(i) != kTypeReal || !own(i) || own(i)->length != 0 || std::isfinite(own(i)->value.r))
            continue;
        format_message_string(kMessageNotFiniteValue, {fmt_int(i + 1)});
        return kShownMessage;
    }
    return 0;
}

const char* argument_list_word(int i) { return argument_present(i) ? list_value_name(argument_int(i)) : ""; }

}  // namespace vr
