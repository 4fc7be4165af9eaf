// The operand definition language: "[sign] component [operator component]", where a component
// is a number or a name from the component-name list with an optional list of integer
// arguments. Parsing fills the two components of an operand; printing turns them back into
// text; the evaluation plan orders the components and the evaluation runs the operand
// procedure and combines each operand's two components.
#pragma once
#include <string>

#include "optics/optimize/opt_tables.h"

namespace vr {

// Token kinds.
enum : int {
    kTokMinus = 1, kTokPlus, kTokTimes, kTokDivide, kTokPower, kTokLess, kTokGreater,
    kTokOpen, kTokClose, kTokComma,
    kTokInteger = 101, kTokReal = 102, kTokName = 103, kTokEnd = 104, kTokInvalid = 105,
    kTokBadNumber = 106
};

// One entry of the component-name list: a name (a '_' stands for the digits typed) and its code.
struct ComponentName {
    const char* name;
    int code;
};
// The list the parser and printer use; the program's own list holds what evaluates (the
// procedure results and the block pair). Tests may put another in place.
extern const ComponentName* ope_name_list;
extern int ope_name_count;
void ope_use_default_names();

constexpr int kProcedureResults = 51;
extern double operand_procedure_results[kProcedureResults];
constexpr int kMaxDefinitionLength = 255;

// The tokenizer over one text (kinds above); the last token's text and value are kept.
struct OperandTokenizer {
    const char* cursor = nullptr;
    std::string token;
    int next();
    int scan_number();
};

// 0 or a message number (-9998 when the failure was already reported).
int ope_parse_definition(OperandComponent& first, OperandComponent& second, const char* text);
// Defines operand index from (definition, weight, name); mode 3 inserts, 0 redefines (appends
// at or beyond the count).
int ope_define(int mode, int index, const char* text, double weight, const char* name);
int ope_insert_slot(int index);
// The definition text of operand index.
std::string ope_definition_text(int index);
std::string ope_components_text(const OperandComponent& first, const OperandComponent& second);

void ope_build_plan();
void ope_invalidate_plan();
void ope_free_plan();
extern bool ope_plan_valid;
extern int ope_plan_head;
// True when the plan holds a procedure result (the procedure then runs once per evaluation).
bool ope_plan_has_results();
int ope_evaluate_all();

// Compensation mode of the tolerancing: components are measured from their nominal values
// (two per operand).
extern bool tol_compensation_mode;
extern const double* tol_nominal_values;

}  // namespace vr
