// The running command as text and the scratch argument cells: see running_command.h.
#include "framework/command/running_command.h"

#include <cstdio>

#include "framework/command/definitions.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"

namespace vr {

namespace {

// These cells live as long as the program and are reused: a handler that still holds the vector
// from an earlier reset_value_slots call sees its values wiped by the next one.
ArgumentCell value_slot_cells[kMaxCallArguments];
ArgumentCell* value_slot_vector[kMaxCallArguments];

}  // namespace

bool prefer_long_names = false;

ArgumentCell** reset_value_slots()
{
    for (int k = 0; k < kMaxCallArguments; ++k) {
        value_slot_cells[k] = ArgumentCell{};
        value_slot_vector[k] = &value_slot_cells[k];
    }
    return value_slot_vector;
}

void format_current_command(std::string* out, int first_argument)
{
    out->clear();
    // A negative current_command names nothing, so the caller gets an empty string.
    if (current_command < 0)
        return;
    *out = name_of_value(current_command, prefer_long_names ? 0 : 1, 0);
    int list = 0, count = 0;
    // The function bit picks the table that the masked number indexes. A number past its table
    // leaves count at 0, so the values below are printed without the prompt check.
    if (current_command & kFunctionValue) {
        std::size_t n = static_cast<std::size_t>(current_command & kFunctionNumberMask);
        if (n < definitions.functions.size()) {
            list = definitions.functions[n].argument_list;
            count = definitions.functions[n].argument_count;
        }
    } else if (static_cast<std::size_t>(current_command) < definitions.commands.size()) {
        list = definitions.commands[static_cast<std::size_t>(current_command)].argument_list;
        count = definitions.commands[static_cast<std::size_t>(current_command)].argument_count;
    }
    char buf[64];
    for (int k = first_argument; k < arg_count && arg_vector; ++k) {
        const ArgumentCell* cell = arg_vector[k];
        if (!cell)
            break;
        // An argument past the declared count gets entry -1 and so number 0, which skips the
        // descriptor lookup but still prints the value.
        int entry = k < count ? argument_index_entry(list, count, k) : -1;
        int number = entry >= 0 ? (entry & kArgumentNumberMask) : 0;
        if (number >= 2 && static_cast<std::size_t>(number) < definitions.arguments.size()) {
            const ArgumentDescriptor& d = definitions.arguments[static_cast<std::size_t>(number)];
            if (d.prompt_mode == 2 && (d.default_value & kRefKindMask) != kRefListEntry)
                break;
        }
        *out += ' ';
        switch (cell->type) {
        case TYPE_REAL: {
            const char* t = format_real(cell->value.r, 0, 0);
            // Leading blanks of the formatted real are dropped so that just one blank separates it
            // from the text before it.
            while (*t == ' ')
                ++t;
            *out += t;
            break;
        }
        case TYPE_CHAR:
            // The length tells the two char forms apart: above 0 the cell points at a text,
            // otherwise it holds one character.
            if (cell->length > 0) {
                *out += '"';
                *out += cell->value.p ? static_cast<const char*>(cell->value.p) : "";
                *out += '"';
            } else {
                // The cast keeps codes above 127 positive where char is signed: byte 200 prints as
                // 200, not -56.
                std::snprintf(buf, sizeof buf, "%d", static_cast<unsigned char>(cell->value.c));
                *out += buf;
            }
            break;
        default:
            std::snprintf(buf, sizeof buf, "%d", cell->value.i);
            *out += buf;
            break;
        }
    }
}

}  // namespace vr
