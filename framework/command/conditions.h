// Program-state bits and the availability conditions over them. Every real change of a bit
// re-evaluates all conditions of the loaded definitions, so the call-time check and the menu
// refresh only read stored results.
#pragma once
#include <cstdint>

namespace vr {

constexpr int kStateBitCount = 112;

// Bytes of a condition expression.
constexpr std::uint8_t kConditionAnd = 'y';
constexpr std::uint8_t kConditionOr = 'z';
constexpr std::uint8_t kConditionGroup = '|';
constexpr std::uint8_t kConditionNot = '~';
constexpr std::uint8_t kConditionGroupEnd = ')';  // skipped by the evaluator; any byte would do
constexpr std::uint8_t kConditionEnd = 0;

extern std::uint8_t state_bits[kStateBitCount / 8];
// Set whenever the conditions were re-evaluated; the menu refresh clears it.
extern bool conditions_changed;

int flag_test(int n);   // 1 when bit n is set; 0 also for n outside 0..111
void flag_set(int n);   // re-evaluates the conditions only when the bit really changes
void flag_clear(int n);
// Clears every bit without evaluating (start of a test or of the program).
void clear_state_bits();

// Evaluates every condition of the loaded definitions and stores the results.
void evaluate_conditions();
// How many times evaluate_conditions ran (tests see that a non-change evaluates nothing).
extern int condition_evaluations;
// Value of one expression against the current bits (0 or 1); a damaged expression that runs
// past its block counts as not holding.
int evaluate_condition_expression(const std::uint8_t* begin, const std::uint8_t* end);

// 0 when condition n holds or n >= 255; -1 otherwise (also for a number the table lacks).
int condition_true(int n);
// The refusal message code of condition n: 0 default refusal, 1 message -14, v message -v.
int condition_message_code(int n);

}  // namespace vr
