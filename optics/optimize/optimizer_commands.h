// The optimizer's command handlers: the conditions rows, iterate and derivatives, the variable
// and operand editors; and the program hooks the lens code calls.
#pragma once

namespace vr {

int opt_conditions_command();
int opt_iterate_command();
int var_command();
int var_command_handler_body();
int ope_command();
int ope_command_handler_body();

// The OPOC text check: 0 when text is a call of a function (a name that is no built-in command,
// then literal numbers and quoted texts), else the refusal message number.
int opt_check_procedure_text(const char* text);

// Program hooks: the new-lens reset of the conditions and tables, the variables the lens set-up
// marks, and the storage of operand_procedure_results.
int opt_new_lens_conditions(void** record);
int opt_variable_count_hook();
void opt_variable_hook(int i, int* type, int* surface, int* configuration);
void bind_optimizer_variables();

}  // namespace vr
