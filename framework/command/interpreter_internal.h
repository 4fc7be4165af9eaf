// What the two halves of the interpreter share: the statement loop and evaluator
// (interpreter.cpp) and the calls, frames and command strings (interpreter_calls.cpp).
#pragma once
#include <cmath>
#include <cstdint>

#include "framework/command/interpreter.h"

namespace vr::interp {

inline void set_error(int e)
{
    if (run_state.pending_error == 0)
        run_state.pending_error = e;
}

// The definitions' global pointers and frame slots as raw arrays for the run that starts.
void take_definition_views();

// Clamped conversion of a real to an int: false when it does not fit (NaN does not).
inline bool real_to_int(double r, std::int32_t* out)
{
    if (!(std::fabs(r) <= 2147483647.0))
        return false;
    *out = static_cast<std::int32_t>(r);
    return true;
}

// Int arithmetic wraps around, as the processor's does.
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_sub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

inline double as_real(const ExpressionValue& v) { return v.type == TYPE_REAL ? v.r : static_cast<double>(v.i); }
inline void set_int(ExpressionValue& v, std::int32_t i)
{
    v.type = TYPE_INT;
    v.i = i;
}
inline void set_real(ExpressionValue& v, double r)
{
    v.type = TYPE_REAL;
    v.r = r;
}

// The value stored at address (null: a zero of the type) into v.
inline void read_stored(ExpressionValue& v, int type, const std::uint8_t* address)
{
    if (!address) {
        v.type = static_cast<std::uint8_t>(type);
        v.i = 0;
        v.r = 0.0;
        return;
    }
    switch (type) {
    case TYPE_REAL:
        v.type = TYPE_REAL;
        std::memcpy(&v.r, address, 8);
        break;
    case TYPE_INT:
        v.type = TYPE_INT;
        std::memcpy(&v.i, address, 4);
        break;
    default:
        v.type = TYPE_CHAR;
        v.i = *address;
        break;
    }
}

// Escape is looked for at backward jumps and calls, the only ways to run for long: a counter
// there, a clock read when it runs out, and a poll when enough time has passed since the last
// one. A loop of the benchmark's kind pays one decrement per turn.
constexpr int kStepsPerClockRead = 4096;
// The statement loop's translations of statements (interpreter.cpp) hold the addresses of the
// variables they name and the code positions they go to: they stay good only until something
// outside plain arithmetic runs. Bumping the epoch drops them all.
extern std::uint64_t translation_epoch;
inline void drop_translations() { ++translation_epoch; }
std::int64_t monotonic_ns();
void poll_escape_while_running();
[[gnu::always_inline]] inline void count_step()
{
    if (--run_state.steps_to_clock_read <= 0)
        poll_escape_while_running();
}

// Frame slot slot holds storage from now on; the frame top grows to cover it. False (-25) when
// the slot is beyond the frame slots.
bool set_slot(int slot, void* storage);
// The terminator after an expression, or -2.
bool skip_terminator();
// A returned value converted to the function's declared type. 0 or a message number.
int convert_return_value(ExpressionValue& v, int type);

}  // namespace vr::interp
