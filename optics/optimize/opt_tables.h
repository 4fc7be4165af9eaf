// The optimizer's data: the variables, the operands with their two components each, and the
// optimization conditions of the lens. The tables are allocated on first use from the capacity
// preferences and never resized while the program runs.
#pragma once
#include <cstdint>

namespace vr {

// One lens quantity the optimizer may change. The slider slots share this layout, so that
// lens_item_get / lens_item_set serve both.
struct OptVariable {
    double minimum = 0, maximum = 0;
    double increment = 0;  // 0 automatic; a negative increment survives the iterate reset
    double violation = 0;  // minimum - value (> 0) or maximum - value (< 0) at the last check
    double damping_weight = 1.0;
    double value = 0;
    std::int16_t item = 0;  // 0 marks an empty entry
    std::int16_t sub_index = 0;
    std::int16_t surface = 1;
    std::int16_t configuration = 0;
    std::int16_t bound_state = 0;  // 0 none, 1 in force and met, -1 violated
    std::int16_t sort_link = -1;
    char name[12] = "?";
};

struct Operand {
    double value = 0, previous_value = 0;
    double weight = 1.0;
    double target = 0;
    std::uint8_t mode = 0;    // 0 minimization, 1 constraint
    std::uint8_t active = 0;  // takes part in the current step
    std::uint8_t failed = 0;
    // The operands sheet's own "defined" mark: kept apart from the step's active mark, so that
    // an iterate typed while the sheet is open cannot make the sheet drop operands.
    std::uint8_t defined = 0;
    char name[13] = "";
};

// The evaluation plan's work record of an item-42 component.
struct ComponentWork {
    std::int32_t words[4];
    std::int16_t tag;
};

struct OperandComponent {
    double value = 0;
    ComponentWork* work = nullptr;
    std::int32_t plan_key = 0;
    std::int32_t plan_next = 0;
    // First component: its sign (0 none, 1 minus, 2 plus); second component: the operator
    // joining it (0 none, 1 '-', 2 '+', 3 '*', 4 '/', 5 power, 6 '<', 7 '>').
    std::int16_t op = 0;
    std::int16_t cls = 0;
    std::int16_t item = 0;
    std::int16_t sub_index = 0;
    std::int16_t surface = 0;
    std::int16_t ray = 0;
    std::int16_t field = 0;
    std::int16_t configuration = 1;
    std::uint8_t failed = 0;
    std::uint8_t planned = 1;
};

constexpr int kOpocSize = 24;

struct OptConditions {
    double opdf, opds, opdm, opdi, opbw, opst, opct, omna, omxa, omng, omxg;
    char opoc[kOpocSize];
    char spare_text[3][kOpocSize];
    std::uint8_t opvi, opac, opzw, opvd;
    std::uint8_t spare_flag[2];
    std::uint8_t opss;
    // Where OPOC came from: 0 the defaults or typed, 1 a lens file or a recorded command (it
    // then runs under the trusted-file rule).
    std::uint8_t opoc_from_file;
};

// ---- tables and globals ----
extern OptVariable* opt_variables;
extern int var_capacity;
extern int opt_variable_last;  // -1 without variables
extern int var_next_number;
extern int var_sorted_head;
extern Operand* opt_operands;
extern OperandComponent* opt_components;
extern int ope_capacity;
extern int opt_operand_count;
extern int ope_next_number;
extern OptConditions opt_conditions_record;
OptConditions& opt_conditions();
extern bool var_bounds_present, var_bounds_violated;
extern bool opt_variables_changed, opt_operands_changed;

// Capacity limits of the preferences (outside values are bounded so that a large ini value
// cannot take the memory of the user's lens).
constexpr int kMaxVariables = 1000;
constexpr int kMaxOperands = 5000;
constexpr int kMaxConstraintRows = 1000;
int bounded_preference(int pref, int fallback, int limit);

constexpr int kRowOperandsChanged = 820;
constexpr int kRowAllocOperands = 822;
constexpr int kRowAllocVariables = 824;
constexpr int kRowVariablesChanged = 831;

int opt_alloc_tables(int row);
void opt_update_state_bits();
void opt_data_changed(int row, int echo);
void var_clear(int index);
int var_compact();
void ope_clear(int index);
OperandComponent& ope_clear_component(OperandComponent& c);
void ope_copy_component(const OperandComponent& from, OperandComponent& to);
void opt_default_conditions();
// New lens: variables and operands dropped (the entries stay), numbering from 1.
void opt_reset_for_new_lens();
// Frees the tables (tests and program end).
void opt_free_tables();
// The address of command-language variables 300-315, null for other numbers.
void* opt_condition_address(int number);

// Program hooks the optimizer calls; null entries do nothing (tests fill what they need).
struct OptimizeHooks {
    // Runs the operand procedure text; null runs it through the interpreter.
    int (*run_procedure)(const char* text) = nullptr;
    // -9999 when Escape was released since the last poll.
    int (*poll_escape)() = nullptr;
    // OK / Cancel box of message n: 0 or -9999.
    int (*confirm)(int n) = nullptr;
};
extern OptimizeHooks opt_hooks;

}  // namespace vr
