/*
 * Keeps a packed array of state bits and recomputes the results of the loaded conditions when
 * flag_set or flag_clear really changes one. evaluate_conditions walks the condition table in the
 * global definitions, runs an Evaluator over an entry's expression and writes the outcome into
 * that entry's first byte. condition_true and condition_message_code read the entry without
 * evaluating, so their answers are as current as the last evaluation.
 */
#include "framework/command/conditions.h"

#include <cstring>

#include "framework/command/command_model.h"

namespace vr {

std::uint8_t state_bits[kStateBitCount / 8];
bool conditions_changed = false;
int condition_evaluations = 0;

int flag_test(int n)
{
    if (n < 0 || n >= kStateBitCount) return 0;
    return (state_bits[n >> 3] >> (n & 7)) & 1;
}

void flag_set(int n)
{
    if (n < 0 || n >= kStateBitCount || flag_test(n)) return;
    state_bits[n >> 3] |= static_cast<std::uint8_t>(1 << (n & 7));
    evaluate_conditions();
}

void flag_clear(int n)
{
    if (n < 0 || n >= kStateBitCount || !flag_test(n)) return;
    state_bits[n >> 3] &= static_cast<std::uint8_t>(~(1 << (n & 7)));
    evaluate_conditions();
}

void clear_state_bits() { std::memset(state_bits, 0, sizeof state_bits); }

namespace {

// A byte that is no operator gets 0, which is never above the minimum given to expression(), so a
// terminator or a closing byte ends the loop there.
int precedence(std::uint8_t op)
{
    if (op == kConditionAnd) return 2;
    if (op == kConditionOr) return 1;
    return 0;
}

// The table comes from a file: the cursor never reads past the end, and groups nest only so
// deep, so a damaged expression cannot run away.
struct Evaluator {
    const std::uint8_t* at;
    const std::uint8_t* end;
    int depth = 0;
    bool damaged = false;

    std::uint8_t next()
    {
        if (at >= end) {
            damaged = true;
            return kConditionEnd;
        }
        return *at++;
    }
    std::uint8_t peek() const { return at < end ? *at : kConditionEnd; }

    // Climbs by precedence: an operator is taken only when it binds tighter than minimum, so equal
    // operators group from the left. For the bytes 1 'z' 2 'y' 3 the right side of 'z' is read
    // with minimum 1 and takes the 'y' (2) with it: bit 0 or (bit 1 and bit 2).
    int expression(int minimum)
    {
        bool negate = false;
        if (peek() == kConditionNot) {
            negate = true;
            ++at;
        }
        int value;
        if (peek() == kConditionGroup) {
            ++at;
            if (++depth > 64) {
                damaged = true;
                return 0;
            }
            value = expression(0);
            --depth;
            next();  // the closing byte
        } else {
            value = flag_test(static_cast<int>(next()) - 1);
        }
        if (negate) value = !value;
        while (!damaged) {
            int q = precedence(peek());
            if (q <= minimum) break;
            std::uint8_t op = next();
            // Read even when value already decides the outcome, since the cursor has to get past
            // the right side.
            int right = expression(q);
            value = op == kConditionAnd ? (value & right) : (value | right);
        }
        return value;
    }
};

// Start of entry n in the condition table, or null when the table does not hold it.
const std::uint8_t* condition_entry(int n)
{
    const auto& t = definitions.conditions;
    if (n < 0 || n >= definitions.condition_count || t.size() < 2 * static_cast<std::size_t>(n) + 2)
        return nullptr;
    std::size_t off = t[2 * n] | (t[2 * n + 1] << 8);
    if (off + 3 > t.size()) return nullptr;
    return t.data() + off;
}

}  // namespace

int evaluate_condition_expression(const std::uint8_t* begin, const std::uint8_t* end)
{
    Evaluator e{begin, end};
    int value = e.expression(0);
    return e.damaged ? 0 : value;
}

void evaluate_conditions()
{
    ++condition_evaluations;
    auto& t = definitions.conditions;
    for (int n = 0; n < definitions.condition_count; ++n) {
        const std::uint8_t* entry = condition_entry(n);
        if (!entry) continue;
        std::uint8_t* result = t.data() + (entry - t.data());
        *result = static_cast<std::uint8_t>(evaluate_condition_expression(entry + 3, t.data() + t.size()));
    }
    conditions_changed = true;
}

int condition_true(int n)
{
    if (n >= kAlwaysAvailable) return 0;
    const std::uint8_t* entry = condition_entry(n);
    return entry && entry[0] ? 0 : -1;
}

// Undoes condition_message_bytes: the bytes 1 and 101 give 64 + 101 - 65 = 100.
int condition_message_code(int n)
{
    const std::uint8_t* entry = condition_entry(n);
    if (!entry) return 0;
    return entry[1] * 64 + entry[2] - 65;
}

}  // namespace vr
