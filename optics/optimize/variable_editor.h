// The variables editor and the operands editor: defining, inserting, deleting and setting
// fields of the optimizer's variables and operands, the default derivative increment of each
// item kind, the sub-index check and the loop order of the variables.
#pragma once
#include "optics/optimize/opt_tables.h"

namespace vr {

// The variable editor's arguments, in the command's order.
struct VariableEdit {
    int number = 1;  // 1-based
    int action = 0;  // 0 define, 1 delete, 2 print, 3 insert, 4 value, 5 minimum, 6 maximum,
                     // 7 damping weight, 8 increment
    int surface = 1;
    int item = 0;    // above 1000: item x 1000 + sub-index
    double minimum = 0, maximum = 0, damping_weight = 1, increment = 0, value = 0;
};

// Actions on the tables (opt_alloc_tables first); 0 or a message number.
int var_command_body(const VariableEdit& e);
int var_set_field(int index, int field, const VariableEdit& e);
double var_default_increment_by_type(int item, int surface = 1, int sub = 0);
void var_default_increment_by_type(OptVariable& v);
void var_fill_default_increments();
void var_sort();
// The item name of list 1396 (indexed items end with "_").
const char* var_item_name(int item);

// Operand editor: actions 0 define, 1 delete, 2 print, 3 insert, 4 weight, 5 name,
// 6 constraint target (mode 1), 7 minimization (mode 0).
struct OperandEdit {
    int number = 1;
    int action = 0;
    const char* definition = "";
    double weight = 1;
    const char* name = "";
    double target = 0;
};
int ope_command_body(const OperandEdit& e);
int ope_set_field(int index, int field, const OperandEdit& e);
int ope_delete(int index);

}  // namespace vr
