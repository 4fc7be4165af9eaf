/*
 * Carries out one command call: the row is read from the byte code, a cell is filled for each
 * argument from a prompt, a reference or an evaluated expression, the handler is dispatched, and
 * its result is moved from command_result into the caller's value. Evaluating an argument can
 * start another call, so the shared context variables are set again after each such step. The two
 * pools are used as stacks: a call notes both counters on entry and sets them back when it ends or
 * fails. Scalars passed by reference work on copies in the cells and reach their variables only
 * after success.
 */
#include "framework/command/invocation.h"

#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/program_entry.h"
#include "framework/command/runtime_basics.h"

namespace vr {

ArgumentCell argument_cell_pool[kArgumentCellPool];
// Both counters are stack tops: the number of entries in use and the index of the next free one.
int argument_cells_used = 0;
// A position keeps its buffer only if its text lives there; the others give theirs back at once,
// and nested calls then use it.
char argument_text_pool[kArgumentTextPool][kArgumentTextSize];
int argument_texts_used = 0;
CommandResult command_result;

// The handler must use the function that matches the command's declared result type. Nothing is
// converted later, so an int returned where a real is declared fails with kErrResultType.
void return_int(int v)
{
    command_result.value.i = v;
    command_result.type = kTypeInt;
}

void return_real(double v)
{
    command_result.value.r = v;
    command_result.type = kTypeReal;
}

void return_char(char v)
{
    // The int is cleared first so that the bytes of the union beside the char are zero.
    command_result.value.i = 0;
    command_result.value.c = v;
    command_result.type = kTypeChar;
}

void reset_prompt_state()
{
    prompt_mode = 0;
    prompt_pending = 0;
}

namespace {

// What one call keeps on its own frame.
// The argument vector of each nesting depth: arg_vector stays valid for as long as anything
// may read it, also after its call has ended.
ArgumentCell* call_vectors[kMaxCallDepth + 2][kMaxArguments];

// Lives on the C++ stack of run_builtin_call, so every nested call has its own marks, masks and
// references.
struct CallFrame {
    ArgumentCell** vector = nullptr;
    // Where a scalar came from and which position holds its working copy; used for the copy back
    // after a successful call.
    struct Reference {
        void* address;
        int position;
    } references[kMaxArguments] = {};
    int reference_count = 0;
    // Bit i set means that argument i, when not given or to be asked for, is acquired in silent
    // mode.
    std::uint32_t skip_mask = 0;
    // Set when an argument passes its text on, so that the next one is converted and not prompted
    // for.
    bool reconvert_next = false;
    // Pool counters at the start of the call, to which they return at its end.
    int cells_mark = 0;
    int texts_mark = 0;
};

// Any type other than real and int counts as one byte.
int element_bytes(int type) { return type == kTypeReal ? 8 : type == kTypeInt ? 4 : 1; }

bool skip_closing(const std::uint8_t* end)
{
    // The bound is tested first, so the byte at the end of the unit is not read.
    if (code_cursor >= end || *code_cursor != BC_TERMINATOR)
        return false;
    ++code_cursor;
    return true;
}

// The reference item at the cursor (on the 127 byte) into cell. 0 or a failure.
int take_reference(CallFrame& frame, int i, int count, ArgumentDescriptor* record, char* buffer,
                   ArgumentCell& cell, bool* keep_buffer)
{
    const std::uint8_t* end = unit_end;
    // Needs the 127 byte and the flag byte after it.
    if (code_cursor + 2 > end)
        return ERR_BAD_OPCODE;
    const std::uint8_t f = code_cursor[1];
    code_cursor += 2;
    // The low two bits carry the element type and the bit of value 4 marks an array.
    cell.type = static_cast<std::int16_t>(f & 3);
    const bool array = f & 4;
    std::uint8_t* address = nullptr;
    const char* data = nullptr;  // an array's elements
    int dim1 = 0, dim2 = 0;
    bool have_dims = false;
    if (f & VAR_BUILTIN) {
        if (code_cursor + 2 > end)
            return ERR_BAD_OPCODE;
        int n = read_be16(code_cursor);
        code_cursor += 2;
        address = static_cast<std::uint8_t*>(global_data_address(n));
        // Built-in arrays have no header in front of their elements, so their dimensions come from
        // the table.
        if (array && n < kBuiltinVariableCount) {
            dim1 = builtin_variables[n].dim1;
            dim2 = builtin_variables[n].dim2;
            data = reinterpret_cast<const char*>(address);
            have_dims = true;
        }
    } else if (f == BC_INLINE_TEXT) {
        if (code_cursor + kArrayHeaderSize > end)
            return ERR_BAD_OPCODE;
        // A first number of 0 is no length: it marks a string preference, whose number is then in
        // the second.
        int d1 = read_be16(code_cursor), d2 = read_be16(code_cursor + 2);
        if (d1 == 0) {
            // A string preference: its text is copied, so the handler never writes into it.
            code_cursor += kArrayHeaderSize;
            const char* text = string_preference_value(d2);
            std::snprintf(buffer, kArgumentTextSize, "%s", text ? text : "");
            data = buffer;
            *keep_buffer = true;
            // The length includes the closing zero: "abc" gives 4. A longer preference was cut to
            // 255 characters by snprintf.
            dim1 = static_cast<int>(std::strlen(buffer)) + 1;
            dim2 = 0;
        } else {
            // The whole text must lie inside the unit before a pointer to it is formed; no copy is
            // made at this point.
            if (code_cursor + kArrayHeaderSize + d1 > end)
                return ERR_BAD_OPCODE;
            data = reinterpret_cast<const char*>(code_cursor + kArrayHeaderSize);
            code_cursor += kArrayHeaderSize + d1;
            dim1 = d1;
            dim2 = d2;
        }
        have_dims = true;
    } else if (f & VAR_GLOBAL) {
        if (code_cursor + 2 > end)
            return ERR_BAD_OPCODE;
        std::size_t n = read_be16(code_cursor);
        code_cursor += 2;
        if (n >= definitions.global_pointers.size())
            return ERR_VARIABLE_BYTE;
        address = definitions.global_pointers[n];
    } else {
        if (code_cursor + 1 > end)
            return ERR_BAD_OPCODE;
        address = local_slot_address(*code_cursor++);
        if (!address)
            return ERR_VARIABLE_BYTE;
    }

    if (!array) {
        // A scalar is passed by reference and written back when the call succeeds; a built-in
        // without storage reads as 0 and has nowhere to be written back.
        cell.length = 0;
        cell.second_dimension = 0;
        cell.value.i = 0;
        // The address is noted together with the position, because the value can only go back once
        // the handler has succeeded.
        if (address) {
            std::memcpy(cell.value.raw, address, static_cast<std::size_t>(element_bytes(cell.type)));
            frame.references[frame.reference_count++] = {address, i};
        }
        return 0;
    }
    // Arrays of the program itself carry their dimensions in a header. The reference mark there
    // means a built-in array was passed down as a parameter, and its number stands in the place of
    // the second dimension.
    if (!have_dims) {
        if (!address)
            return ERR_VARIABLE_BYTE;
        dim1 = read_be16(address);
        dim2 = read_be16(address + 2);
        if (dim1 == kBuiltinReferenceMark) {
            int n = dim2;
            data = static_cast<const char*>(global_data_address(n));
            dim1 = n < kBuiltinVariableCount ? builtin_variables[n].dim1 : 0;
            dim2 = n < kBuiltinVariableCount ? builtin_variables[n].dim2 : 0;
        } else {
            data = reinterpret_cast<const char*>(address + kArrayHeaderSize);
        }
    }
    // A built-in array without storage ends up here, since there is nothing a cell could point to.
    if (!data)
        return ERR_VARIABLE_BYTE;

    if (record && (record->list & kRefKindMask) == kRefConstant) {
        // A text for a list that a handler builds is converted as if it had been typed.
        std::size_t n = strnlen(data, dim1 > 0 ? static_cast<std::size_t>(dim1) : 0);
        if (n > kArgumentTextSize - 1)
            n = kArgumentTextSize - 1;
        std::memcpy(answer_text, data, n);
        answer_text[n] = 0;
        // The list has to be resolved before the text can be converted against it.
        int e = resolve_argument_list(record);
        if (e == 0)
            e = convert_argument_text(record, buffer, cell);
        const std::uint8_t* next = code_cursor + 1;  // after the closing 109
        // When the text fits nothing in this list, it may belong to the next argument. That needs
        // permission in the flags, a next argument that is not marked for silent mode, and a
        // marker saying it was not given. This argument is then acquired through prompt_argument
        // with mode -2, and the next one is converted from text.
        if ((e == kErrNoMatch || e == kErrEmptyList) && (record->flags & kArgMayPassOn) && i + 1 < count &&
            !((frame.skip_mask >> (i + 1)) & 1u) && next < end && *next == BC_NOT_GIVEN) {
            message_subject[0] = 0;
            prompt_mode = -2;
            e = prompt_argument(record, buffer, cell);
            frame.reconvert_next = true;
        }
        *keep_buffer = true;
        return e;
    }
    cell.value.p = const_cast<char*>(data);
    cell.length = static_cast<std::int16_t>(dim1);
    cell.second_dimension = static_cast<std::int16_t>(dim2);
    // Only char arrays have a text length to check; int and real arrays are accepted as they are.
    if (cell.type == kTypeChar && record)
        return check_string_length(record, strnlen(data, dim1 > 0 ? static_cast<std::size_t>(dim1) : 0));
    return 0;
}

}  // namespace

void run_builtin_call(ExpressionValue& value)
{
    // The call takes three bytes, its code and a two-byte row. Up to the cursor step below, a
    // failure leaves the cursor on the call.
    if (code_cursor + 3 > unit_end) {
        pending_error = ERR_BAD_OPCODE;
        return;
    }
    const int row = read_be16(code_cursor + 1);
    if (static_cast<std::size_t>(row) >= definitions.commands.size()) {
        pending_error = ERR_BAD_OPCODE;
        return;
    }
    // A copy, so the record stays valid even if definitions.commands changes while arguments are
    // evaluated or the handler runs.
    const CommandRecord record = definitions.commands[static_cast<std::size_t>(row)];
    argument_context_row = row;
    argument_context_position = -1;
    // The file rule comes before enter_call, so a refused command does not enter a call level.
    int e = check_file_rule(row, record);  // before any argument is read or asked for
    if (!e)
        e = enter_call(record.condition);
    if (e) {
        pending_error = e;
        return;
    }
    code_cursor += 3;
    if (record.needs_flags)
        needs_found = static_cast<std::uint16_t>(needs_found | (record.needs_flags & needs_mask));

    CallFrame frame;
    // Each depth has its own row of pointers, so a call nested in an argument does not overwrite
    // the ones already collected here. Entries of an earlier call at this depth are cleared.
    frame.vector = call_vectors[call_depth];
    for (int k = 0; k < kMaxArguments; ++k)
        frame.vector[k] = nullptr;
    frame.cells_mark = argument_cells_used;
    frame.texts_mark = argument_texts_used;
    // Gives back everything this call and its nested calls took from the pools and reports the
    // error. References are not written back on this path.
    auto fail = [&](int error) {
        argument_cells_used = frame.cells_mark;
        argument_texts_used = frame.texts_mark;
        pending_error = error;
    };

    int count = record.argument_count;
    bool open_list = false;
    for (int i = 0; i < count; ++i) {
        // Set again for every argument, because a nested call in the previous one leaves its own
        // values in these variables.
        current_command = row;
        // Cleared so that the bits found afterwards come from this argument alone.
        list_pick_bits = 0;
        argument_context_row = row;
        argument_context_position = i;
        if (code_cursor >= unit_end)
            return fail(ERR_BAD_OPCODE);
        std::uint8_t marker = *code_cursor;
        ArgumentDescriptor* arg = nullptr;
        // Once the open part of the list is reached, positions have no record any more and up to
        // kMaxArguments values are taken.
        if (!open_list) {
            int entry = argument_index_entry(record.argument_list, record.argument_count, i);
            int number = entry < 0 ? kArgumentWithoutRecord : (entry & kArgumentNumberMask);
            if (number == kOpenArgumentList) {
                open_list = true;
                count = kMaxArguments;
            } else if (number != kArgumentWithoutRecord) {
                arg = argument_record(number);
                // Only an argument that would be prompted for turns silent; a value given on the
                // line is still used. The byte in the code stays unchanged.
                if (arg && ((frame.skip_mask >> i) & 1u) && (marker == BC_NOT_GIVEN || marker == BC_ASK))
                    marker = BC_SILENT;
            }
        }
        // Checked before anything is taken, since both counters are used directly as array
        // indexes.
        if (argument_cells_used >= kArgumentCellPool || argument_texts_used >= kArgumentTextPool)
            return fail(kOutOfMemory);
        char* buffer = argument_text_pool[argument_texts_used++];
        buffer[0] = 0;
        ArgumentCell* cell = &argument_cell_pool[argument_cells_used++];
        *cell = ArgumentCell{};
        // The cell is visible through arg_vector while it is being acquired. arg_vector is set
        // each time round because a nested call points it at its own row.
        frame.vector[i] = cell;
        arg_vector = frame.vector;

        if (marker == BC_NOT_GIVEN || marker == BC_ASK || marker == BC_SILENT) {
            // The cell and buffer taken for this position go back, and count becomes the number of
            // values actually given: an end marker at position 3 leaves 3 arguments.
            if (marker == BC_NOT_GIVEN && open_list) {
                // The end of an open list: this position holds nothing.
                --argument_cells_used;
                --argument_texts_used;
                frame.vector[i] = nullptr;
                count = i;
                ++code_cursor;
                break;
            }
            e = resolve_argument_list(arg);
            if (e == 0) {
                // The previous argument passed its text on, so it is converted here without a
                // prompt. The flag is cleared first so that it serves one argument only.
                if (marker == BC_NOT_GIVEN && frame.reconvert_next) {
                    frame.reconvert_next = false;
                    e = arg ? convert_argument_text(arg, buffer, *cell) : kCancelled;
                } else {
                    prompt_mode = marker == BC_NOT_GIVEN ? 0 : marker == BC_ASK ? 1 : -1;
                    e = prompt_argument(arg, buffer, *cell);
                }
                // Picks made in this argument's list can decide later positions; the bits collect
                // over the whole call. A silent acquisition adds none.
                if (marker != BC_SILENT)
                    frame.skip_mask |= list_pick_bits;
            }
            prompt_mode = 0;
            if (e)
                return fail(e);
            // Length 0 means that no text is held in the buffer, and as it is the newest one it
            // can be given back by counting down.
            if (cell->length == 0)
                --argument_texts_used;
            ++code_cursor;
        } else if (marker == BC_REFERENCE) {
            bool keep_buffer = false;
            e = take_reference(frame, i, count, arg, buffer, *cell, &keep_buffer);
            prompt_mode = 0;
            if (e)
                return fail(e);
            // Nested work (a list builder, a prompt) gave its buffers back, so ours is the top.
            if (!keep_buffer || cell->length == 0)
                --argument_texts_used;
            // take_reference leaves the cursor on the closing byte, because it looks at the byte
            // behind it when passing a text on.
            if (!skip_closing(unit_end))
                return fail(ERR_BAD_OPCODE);
        } else {
            // An evaluated value does not use the buffer, so it is given back before the
            // expression runs and nested calls can have it.
            --argument_texts_used;
            eval_expression(value, 0);
            if (pending_error)
                return fail(pending_error);
            // The expression may have contained a call, which resets the context to -1; storing
            // the value needs it to name this argument again.
            argument_context_row = row;
            argument_context_position = i;
            cell->second_dimension = 0;
            e = store_argument_value(arg, value, *cell);
            if (e)
                return fail(e);
            if (!skip_closing(unit_end))
                return fail(ERR_BAD_OPCODE);
        }
    }
    // Twenty-four values given to an open list: its closing marker is still to be passed.
    if (open_list && count == kMaxArguments && code_cursor < unit_end && *code_cursor == BC_NOT_GIVEN)
        ++code_cursor;

    // Set only now, after the last argument, because calls nested in the arguments have left their
    // own count and vector here.
    arg_count = count;
    argument_context_row = -1;
    argument_context_position = -1;
    arg_vector = frame.vector;

    // A nested command run by a handler has its own result; the caller's stays as it was.
    const CommandResult outer_result = command_result;
    // Type 0 makes a handler that returns nothing recognizable afterwards.
    command_result.type = 0;
    if (row == definitions.help_command_row) {
        if (application_hooks.open_help)
            // The kind is the first argument's int value; a topic given as a text names no kind.
            application_hooks.open_help(count > 0 && frame.vector[0] && frame.vector[0]->type == kTypeInt ? frame.vector[0]->value.i : 0, 0);
        e = 0;
    } else {
        e = dispatch_command(row);
    }
    // The handler may have run further commands, so the row is set again before errors are
    // reported.
    current_command = row;
    // Must be taken before the outer result is put back, or the handler's result would be lost.
    const CommandResult result = command_result;
    command_result = outer_result;
    if (e)
        return fail(e);
    const int declared = record.result & kResultTypeMask;
    // The types must match exactly. A command declared without a result must not set one, and a
    // missing result is told apart from a wrong one by type 0.
    if (result.type != declared)
        return fail(result.type != 0 ? kErrResultType : kErrNoResult);

    value.type = static_cast<std::uint8_t>(declared);
    if (declared == kTypeReal)
        value.r = result.value.r;
    else if (declared == kTypeInt)
        value.i = result.value.i;
    else if (declared == kTypeChar)
        value.i = static_cast<std::uint8_t>(result.value.c);  // chars are 0 to 255 everywhere

    // Runs from the last reference to the first. If one variable was passed at positions 0 and 1,
    // position 0 is written last and its value remains.
    for (int k = frame.reference_count - 1; k >= 0; --k) {
        const ArgumentCell* cell = frame.vector[frame.references[k].position];
        if (cell)
            std::memcpy(frame.references[k].address, cell->value.raw,
                        static_cast<std::size_t>(element_bytes(cell->type)));
    }
    // The cells were still needed for the copy back above, so the pools are released only here.
    argument_cells_used = frame.cells_mark;
    argument_texts_used = frame.texts_mark;

    // The command is finished, so messages should name the surrounding function again, or nothing
    // when current_function is -1.
    if (current_function >= 0)
        current_command = kFunctionValue | current_function;
    else if (current_function == -1)
        current_command = -1;
    // Leaves the level entered by enter_call at the start.
    --call_depth;
}

}  // namespace vr
