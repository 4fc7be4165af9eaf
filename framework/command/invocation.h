// Built-in command invocation: collects a CALL's arguments from the byte code (values given on
// the line, variables by reference, markers for arguments not given), has missing ones acquired,
// runs the handler through dispatch, checks the typed result and writes changed by-reference
// scalars back. Cells and text buffers come from two fixed pools shared by all nested calls.
#pragma once
#include <cstdint>

#include "framework/command/bytecode.h"
#include "framework/command/command_model.h"

namespace vr {

constexpr int kArgumentCellPool = 120;
constexpr int kArgumentTextPool = 60;
constexpr int kArgumentTextSize = 256;
constexpr int kMaxArguments = 24;

constexpr int kErrResultType = -15;
constexpr int kErrNoResult = -16;

extern ArgumentCell argument_cell_pool[kArgumentCellPool];
extern int argument_cells_used;
extern char argument_text_pool[kArgumentTextPool][kArgumentTextSize];
extern int argument_texts_used;

// The typed result a handler sets (type 0: none set).
struct CommandResult {
    union {
        std::int32_t i;
        double r;
        char c;
    } value{};
    std::int16_t type = 0;
};
extern CommandResult command_result;

void return_int(int v);
void return_real(double v);
void return_char(char v);


// Runs the CALL at the byte-code cursor; the outcome is pending_error.
void run_builtin_call(ExpressionValue& value);

// Sets prompt_mode and prompt_pending to 0 (a pending prompt was abandoned).
void reset_prompt_state();

}  // namespace vr
