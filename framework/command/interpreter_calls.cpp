// The interpreter's calls: functions with their frames in the data area, parameters bound from
// ARGUMENT items, and the command lines and command strings that start a run (with the cache of
// compiled command strings). The statement loop and the evaluator are in interpreter.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "framework/command/sheet_hooks.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/builtin_call.h"
#include "framework/command/code_files.h"
#include "framework/command/compiler.h"
#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/interpreter_internal.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "platform/ui_headless.h"

namespace vr {

using namespace interp;

// Runs function calls and command text around one shared set of globals: the code cursor with its
// unit bounds, the frame base and top, the data level, the call depth and the pending error. A
// call binds its parameters into new frame slots, moves the cursor to the function's code, runs it
// and puts the caller's state back. Command text is compiled behind the units already held in the
// code area and then run there, either as a fresh top-level run that resets the state or as a
// nested run that saves and restores it. The hook wrappers reach outside code and fall back to a
// fixed result when a hook is not set. Errors travel through pending_error, where set_error keeps
// the first one.
BuiltinCallHooks builtin_call_hooks;

void call_builtin_command(ExpressionValue& value)
{
    if (builtin_call_hooks.call_builtin_command)
        builtin_call_hooks.call_builtin_command(value);
    else
        set_error(ERR_NOT_AVAILABLE);
}

// Without a hook the answer is a cancel, so bind_parameter stops the call without an error message
// being shown for it.
int acquire_parameter(int entry, int marker, ArgumentCell& cell)
{
    return builtin_call_hooks.acquire_parameter ? builtin_call_hooks.acquire_parameter(entry, marker, cell)
                                                : ERR_CANCELLED;
}

int store_parameter_value(int entry, const ExpressionValue& value, ArgumentCell& cell)
{
    return builtin_call_hooks.store_parameter_value ? builtin_call_hooks.store_parameter_value(entry, value, cell)
                                                    : ERR_NOT_AVAILABLE;
}

// Returns 0 when the text is accepted, which is also the answer when no hook is set.
int check_parameter_text(int entry, std::size_t length)
{
    return builtin_call_hooks.check_parameter_text ? builtin_call_hooks.check_parameter_text(entry, length) : 0;
}

void show_value(const ExpressionValue& value)
{
    if (builtin_call_hooks.show_value)
        builtin_call_hooks.show_value(value);
}

void report_command_error(int error)
{
    if (builtin_call_hooks.report_command_error)
        builtin_call_hooks.report_command_error(error);
}

void run_error_hook(int error)
{
    if (builtin_call_hooks.run_error_hook)
        builtin_call_hooks.run_error_hook(error);
}

// May return null; bind_parameter then binds an empty text.
const char* string_preference_text(int p)
{
    return builtin_call_hooks.string_preference_text ? builtin_call_hooks.string_preference_text(p) : nullptr;
}

namespace {

constexpr auto& units = run_state.units;
constexpr auto& unit_count = run_state.unit_count;
constexpr auto& line_running = run_state.line_running;

// The next free offset for a command-line unit: after the last active unit, or after the cached
// units when none is active.
int next_unit_start()
{
    // Takes the larger of the cached end and the active end, because a text cached while other
    // units were active can lie above or below the last active one. With a cached unit at 0 of
    // length 120 and an active one at 120 of length 40, the next unit starts at 160.
    int start = 0;
    for (int i = 0; i < cache_count && i < kCacheEntries; ++i)
        start = std::max(start, compiled_cache[i].start + compiled_cache[i].length);
    if (unit_count > 0)
        start = std::max(start, units[unit_count - 1].start + units[unit_count - 1].length);
    return start;
}

// The first argument of the running command when it is a text: the name a cached unit gets.
const char* running_command_name()
{
    // The pointer refers to the running command's own argument, so the callers copy it at once,
    // cut to 23 characters.
    if (arg_vector && arg_count > 0 && arg_vector[0] && arg_vector[0]->type == TYPE_CHAR &&
        arg_vector[0]->length > 0 && arg_vector[0]->value.p)
        return static_cast<const char*>(arg_vector[0]->value.p);
    return "";
}

// Command-line units are compiled between next_unit_start and kCommandLineArea, so the area must
// be larger than that limit before a unit's base address is formed.
bool code_area_ready()
{
    return definitions.code_area.size() > static_cast<std::size_t>(kCommandLineArea);
}


}  // namespace

// These are raw pointers into the definitions' containers, so they must be taken again once a
// container may have been reallocated. Both reset_run_state and run_nested_command do so before
// code runs.
void interp::take_definition_views()
{
    run_state.global_table = definitions.global_pointers.data();
    run_state.global_table_size = definitions.global_pointers.size();
    run_state.slot_table = definitions.frame_slots.data();
}

// The slot keeps the pointer itself, not a copy of what it points to, so the storage has to
// outlive the frame. The frame top grows but never shrinks here: slot 12 with a top of 10 gives a
// top of 13.
bool interp::set_slot(int slot, void* storage)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= definitions.frame_slots.size()) {
        set_error(ERR_FRAME_FULL);
        return false;
    }
    definitions.frame_slots[static_cast<std::size_t>(slot)] = storage;
    if (frame_top <= slot)
        frame_top = slot + 1;
    return true;
}

// The monotonic clock is not moved by changes to the system time, so the differences taken between
// polls stay meaningful.
std::int64_t interp::monotonic_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Called when the step counter runs out. The counter is refilled first, so even an early return
// buys another full round of steps before the clock is read again. The keyboard is polled at most
// once in 20 ms.
void interp::poll_escape_while_running()
{
    constexpr std::int64_t kPollIntervalNs = 20'000'000;
    run_state.steps_to_clock_read = kStepsPerClockRead;
    std::int64_t now = monotonic_ns();
    if (now - run_state.last_escape_poll_ns < kPollIntervalNs)
        return;
    run_state.last_escape_poll_ns = now;
    // Polling leaves plain arithmetic, so addresses remembered in the translations can no longer
    // be relied on afterwards.
    drop_translations();
    // An Escape typed ahead in a script, or the end of its input, is an Escape too: otherwise
    // an endless loop could only be killed, and the ini file would be lost.
    if (poll_escape() != 0 || pf::ui_escape_ahead())
        set_error(ERR_CANCELLED);
}

// Returns 0 when the call may go ahead, otherwise a message number that the caller must record.
// The depth is raised before the condition is checked and stays raised on a refusal; the unwinding
// of the run resets it.
int enter_call(int condition)
{
    count_step();
    if (pending_error)
        return pending_error;
    if (call_depth + 1 > kMaxCallDepth)
        return ERR_CALL_DEPTH;
    call_stack[++call_depth] = argument_context_row;
    // A non-zero result from condition_true leads to the refusal codes: 1 becomes
    // ERR_NOT_AVAILABLE, any other non-zero code comes back negated, and 0 still lets the call
    // through.
    if (condition != kAlwaysAvailable && condition_true(condition) != 0) {
        int code = condition_message_code(condition);
        if (code == 1)
            return ERR_NOT_AVAILABLE;
        if (code != 0)
            return -code;
    }
    return 0;
}

// Takes storage from the data area as from a stack: data_level only moves up here, and callers
// free storage by restoring an earlier level. A dim1 of 0 asks for a scalar without a header. The
// contents are not cleared. On failure the error is set, null is returned and the level is
// unchanged.
std::uint8_t* alloc_frame_storage(int type, int dim1, int dim2)
{
    int size = element_size(type);
    if (size == 0) {
        set_error(ERR_BUILTIN_TYPE);
        return nullptr;
    }
    std::size_t level = static_cast<std::size_t>(data_level);
    std::size_t total;
    std::size_t at;
    if (dim1) {
        // The header sits just before elements aligned to their size.
        std::size_t first = (level + kArrayHeaderSize + static_cast<std::size_t>(size) - 1) /
                            static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
        // The element position is rounded up first and the header is placed backwards from it, so
        // the elements are aligned and the header may not be.
        at = first - kArrayHeaderSize;
        // A dim2 of 0 means one dimension and counts as 1 in the size, while the header keeps the
        // 0 so that readers can tell the two shapes apart.
        total = first + static_cast<std::size_t>(size) * static_cast<std::size_t>(dim1) *
                            static_cast<std::size_t>(dim2 ? dim2 : 1);
    } else {
        // Rounds up to a multiple of the element size: at level 13 an 8-byte real goes to offset
        // 16 and leaves the level at 24.
        at = (level + static_cast<std::size_t>(size) - 1) / static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
        total = at + static_cast<std::size_t>(size);
    }
    if (total >= definitions.data_area.size()) {
        set_error(ERR_FRAME_FULL);
        return nullptr;
    }
    std::uint8_t* p = definitions.data_area.data() + at;
    if (dim1) {
        write_be16(p, static_cast<unsigned>(dim1));
        write_be16(p + 2, static_cast<unsigned>(dim2));
    }
    data_level = static_cast<int>(total);
    return p;
}

namespace {


}  // namespace

// On a mismatch the cursor stays on the unexpected byte.
bool interp::skip_terminator()
{
    if (*code_cursor != BC_TERMINATOR) {
        set_error(ERR_BAD_OPCODE);
        return false;
    }
    ++code_cursor;
    return true;
}

namespace {

// A copy of a text in frame storage, as a one-dimensional char array.
std::uint8_t* copy_text(const char* text, std::size_t length)
{
    // The limit keeps the dimension, which is the length plus one for the closing zero, within the
    // header's 16-bit field. Longer texts are cut. A text of 3 characters gets a dimension of 4.
    if (length > 32000)
        length = 32000;
    std::uint8_t* p = alloc_frame_storage(TYPE_CHAR, static_cast<int>(length + 1), 0);
    if (!p)
        return nullptr;
    std::memcpy(p + kArrayHeaderSize, text, length);
    p[kArrayHeaderSize + length] = 0;
    return p;
}

// Copies a staged argument (acquired or converted into a cell) into frame storage.
std::uint8_t* push_argument_copy(const ArgumentCell& cell)
{
    // A char cell with a length and no second dimension is a text and is measured up to its
    // closing zero, not by cell.length. Anything else is stored as a single value of its type, a
    // char as its low byte.
    if (cell.type == TYPE_CHAR && cell.length > 0 && cell.second_dimension == 0) {
        const char* text = static_cast<const char*>(cell.value.p);
        return copy_text(text ? text : "", text ? std::strlen(text) : 0);
    }
    std::uint8_t* p = alloc_frame_storage(cell.type, 0, 0);
    if (!p)
        return nullptr;
    if (cell.type == TYPE_REAL)
        std::memcpy(p, &cell.value.r, 8);
    else if (cell.type == TYPE_INT)
        std::memcpy(p, &cell.value.i, 4);
    else
        *p = static_cast<std::uint8_t>(cell.value.i);
    return p;
}

// The length of the text an array header introduces (a built-in text through its reference
// mark); false when the storage holds no one-dimensional text.
bool text_length_at(const std::uint8_t* storage, std::size_t* length)
{
    int d1 = read_be16(storage);
    int d2 = read_be16(storage + 2);
    // With the reference mark in the first field, the second is the number of a built-in variable
    // instead of a dimension. bind_parameter writes such headers for indexed built-ins.
    if (d1 == kBuiltinReferenceMark) {
        if (d2 >= kBuiltinVariableCount)
            return false;
        const BuiltinVariable& b = builtin_variables[d2];
        const char* text = static_cast<const char*>(builtin_variable_address(d2, 0, 0));
        if (!text || b.type != TYPE_CHAR || b.dim2 != 0 || b.dim1 == 0)
            return false;
        *length = strnlen(text, b.dim1);
        return true;
    }
    // Two-dimensional storage is not a text. The search for the closing zero stops at the
    // dimension, so a text that fills its array is not read past its end.
    if (d2 != 0 || d1 <= 0)
        return false;
    *length = strnlen(reinterpret_cast<const char*>(storage + kArrayHeaderSize), static_cast<std::size_t>(d1));
    return true;
}

// The parameter at position k from the ARGUMENT item at the cursor, into slot.
bool bind_parameter(int entry, int slot)
{
    // The marker byte chooses the way in: a value to be acquired, a reference, or else an
    // expression. Acquired values, expressions and literals are bound as copies; variables are
    // bound by address, so what the function writes reaches the caller's variable.
    std::uint8_t marker = *code_cursor;
    int number = entry & kArgumentNumberMask;
    const ArgumentDescriptor* record =
        number >= 2 && static_cast<std::size_t>(number) < definitions.arguments.size()
            ? &definitions.arguments[static_cast<std::size_t>(number)]
            : nullptr;
    int shape = record ? (record->value_type & 0x30) : 0;
    if (marker == BC_SILENT || marker == BC_ASK || marker == BC_NOT_GIVEN) {
        ++code_cursor;
        ArgumentCell cell;
        int e = acquire_parameter(entry, marker, cell);
        if (e) {
            set_error(e);
            return false;
        }
        std::uint8_t* p = push_argument_copy(cell);
        return p && set_slot(slot, p);
    }
    if (marker == BC_REFERENCE) {
        std::uint8_t f = code_cursor[1];
        code_cursor += 2;
        std::uint8_t* storage = nullptr;
        if (f == BC_INLINE_TEXT) {
            int d1 = read_be16(code_cursor);
            int d2 = read_be16(code_cursor + 2);
            // A first dimension of 0 does not mean an empty literal: the second field is then the
            // number of a preference text, and no characters follow the header.
            if (d1 == 0) {
                code_cursor += kArrayHeaderSize;
                const char* text = string_preference_text(d2);
                storage = copy_text(text ? text : "", text ? std::strlen(text) : 0);
            } else {
                // The literal is copied, so that a function writing into its parameter never
                // changes the code it was called from.
                const char* text = reinterpret_cast<const char*>(code_cursor + kArrayHeaderSize);
                // The dimension counts the closing zero, which copy_text adds itself: a literal of
                // dimension 4 has 3 characters to copy.
                std::size_t n = d1 > 0 ? static_cast<std::size_t>(d1 - 1) : 0;
                // The end of the literal is compared with the end of the unit before the text is
                // read or the cursor moved.
                if (code_cursor + kArrayHeaderSize + d1 > unit_end) {
                    set_error(ERR_BAD_OPCODE);
                    return false;
                }
                code_cursor += kArrayHeaderSize + d1;
                storage = copy_text(text, n);
            }
        } else if (f & VAR_BUILTIN) {
            int n = read_be16(code_cursor);
            code_cursor += 2;
            if (f & VAR_INDEXED) {
                // An indexed built-in has no address of its own to bind, so the slot gets a small
                // header naming the variable, and its elements are looked up through that number
                // later.
                storage = alloc_frame_storage(f & 3, 1, 0);
                if (storage) {
                    write_be16(storage, kBuiltinReferenceMark);
                    write_be16(storage + 2, static_cast<unsigned>(n));
                }
            } else {
                storage = static_cast<std::uint8_t*>(builtin_variable_address(n, 0, 0));
                // A built-in without an address is bound as a zero of its type in frame storage.
                if (!storage) {
                    storage = alloc_frame_storage(f & 3, 0, 0);
                    if (storage)
                        std::memset(storage, 0, static_cast<std::size_t>(element_size(f & 3)));
                }
            }
        } else if (f & VAR_GLOBAL) {
            std::size_t n = read_be16(code_cursor);
            code_cursor += 2;
            if (n >= definitions.global_pointers.size()) {
                set_error(ERR_VARIABLE_BYTE);
                return false;
            }
            storage = definitions.global_pointers[n];
        } else {
            storage = local_slot_address(*code_cursor++);
            if (!storage) {
                set_error(ERR_VARIABLE_BYTE);
                return false;
            }
        }
        // When the allocation failed its error is already set and is kept; this one counts for
        // storage that is null without an error, such as a null global pointer.
        if (!storage) {
            set_error(ERR_FRAME_FULL);
            return false;
        }
        // A text bound by reference skips store_parameter_value, so its length is checked here.
        if (shape && record && (record->value_type & 3) == TYPE_CHAR) {
            std::size_t length = 0;
            if (text_length_at(storage, &length)) {
                int e = check_parameter_text(entry, length);
                if (e) {
                    set_error(e);
                    return false;
                }
            }
        }
        return skip_terminator() && set_slot(slot, storage);
    }
    // The expression is evaluated while the caller's frame is still current. It is then converted
    // and checked for the ARGUMENT record and copied, so the parameter does not share storage with
    // the value it came from.
    ExpressionValue v;
    eval_expression(v, 0);
    if (pending_error || !skip_terminator())
        return false;
    ArgumentCell cell;
    int e = store_parameter_value(entry, v, cell);
    if (e) {
        set_error(e);
        return false;
    }
    std::uint8_t* p = push_argument_copy(cell);
    return p && set_slot(slot, p);
}

}  // namespace

// The value is changed only after its conversion has succeeded, so an error leaves it as it was. A
// char result must lie in 0 to 255: 65 passes and 256 gives ERR_CHAR_RANGE. With no declared type
// the value is dropped.
int interp::convert_return_value(ExpressionValue& v, int type)
{
    switch (type) {
    case TYPE_REAL:
        if (v.type != TYPE_REAL)
            set_real(v, static_cast<double>(v.i));
        return 0;
    case TYPE_INT:
    case TYPE_CHAR: {
        std::int32_t i;
        int e = value_to_int(v, &i);
        if (e)
            return e;
        if (type == TYPE_CHAR && (i < 0 || i > 255))
            return ERR_CHAR_RANGE;
        v.type = static_cast<std::uint8_t>(type);
        v.i = i;
        return 0;
    }
    default:
        v.type = TYPE_NONE;
        return 0;
    }
}

namespace {

// The code of function n in the code area (loaded when it is not), or null (-9).
const std::uint8_t* function_code(int n)
{
    if (n < 0 || static_cast<std::size_t>(n) >= definitions.functions.size())
        return nullptr;
    // A negative offset marks code that is not in the area. Callers ask here again after running
    // other code instead of keeping the pointer, as the function's place in the area may have
    // changed.
    FunctionRecord& f = definitions.functions[static_cast<std::size_t>(n)];
    if (f.area_offset < 0 && load_function_code(f) != 0)
        return nullptr;
    if (f.area_offset < 0 || static_cast<std::size_t>(f.area_offset) + static_cast<std::size_t>(f.code_length) >
                                 definitions.code_area.size())
        return nullptr;
    return definitions.code_area.data() + f.area_offset;
}

// Compares the first eight letters without regard to case, so longer names that begin this way
// match too.
bool is_htmlhelp_function(int n)
{
    const char* name = name_of_value(kFunctionValue + n, 0, 0);
    return name && strncasecmp(name, "htmlhelp", 8) == 0;
}

}  // namespace

// On entry the cursor is on the call's opcode, followed by a two-byte function number; on success
// it is behind the last argument. On an error it returns without putting the caller's state back.
// run_nested_command restores that from its own saved values, and a new top-level run starts from
// reset_run_state.
void call_mpx_function(ExpressionValue& value)
{
    int n = read_be16(code_cursor + 1);
    if (static_cast<std::size_t>(n) >= definitions.functions.size()) {
        set_error(ERR_BAD_OPCODE);
        return;
    }
    // A copy, because its fields are still needed after arguments and body have run, when the
    // table entry itself may have changed.
    const FunctionRecord record = definitions.functions[static_cast<std::size_t>(n)];
    argument_context_row = kFunctionValue + n;
    int e = enter_call(record.condition);
    if (e) {
        set_error(e);
        return;
    }
    code_cursor += 3;
    // When the call comes from a menu or argument capture and no dialog is showing, a function
    // with arguments opens its dialog and this call ends as cancelled. A function without
    // arguments, or one exempt by name, runs straight away.
    if ((menu_mode > 0 || menu_mode == -1 || argument_capture_mode == 1) &&
        !(prompt_hooks.argument_dialog_visible && prompt_hooks.argument_dialog_visible())) {
        argument_capture_mode = 0;
        if (record.argument_count > 0 && !is_htmlhelp_function(n)) {
            menu_mode = -2;
            if (prompt_hooks.open_function_dialog)
                prompt_hooks.open_function_dialog(n);
            set_error(ERR_CANCELLED);
            return;
        }
        menu_mode = 0;
    }
    int saved_frame_base = frame_base;
    int saved_frame_top = frame_top;
    int saved_data_level = data_level;
    int new_base = frame_top;
    int count = record.argument_count;
    bool open_list = false;
    int bound = 0;
    for (int k = 0; k < count; ++k) {
        int entry = open_list ? 0 : argument_index_entry(record.argument_list, record.argument_count, k);
        if (entry < 0)
            entry = kArgumentWithoutRecord;
        // From an open list entry on, the number of arguments is decided by the code: arguments
        // are bound until BC_NOT_GIVEN, which here ends the list instead of standing for a missing
        // value, or until kMaxCallArguments is reached.
        if (!open_list && (entry & kArgumentNumberMask) == kOpenArgumentList) {
            open_list = true;
            count = kMaxCallArguments;
        }
        if (open_list && *code_cursor == BC_NOT_GIVEN) {
            ++code_cursor;
            break;
        }
        // Set before each argument so that a call inside it builds its frame above the slots
        // already bound. With a base of 10, a call in the third argument starts at slot 12 and
        // leaves 10 and 11 alone.
        frame_top = new_base + k;
        if (!bind_parameter(entry, new_base + k))
            return;
        ++bound;
    }
    frame_top = new_base + bound;
    // Remember the caller.
    int caller = current_function;
    const std::uint8_t* caller_start = unit_start;
    const std::uint8_t* caller_end = unit_end;
    // The position is kept as an offset because the caller's code may be at another address when
    // the call returns.
    std::ptrdiff_t caller_offset = code_cursor - unit_start;
    int saved_command = current_command;

    const std::uint8_t* code = function_code(n);
    if (!code) {
        set_error(ERR_CODE_LOAD);
        return;
    }
    current_function = n;
    current_command = kFunctionValue + n;
    // The frame base moves only now, since the arguments above name the caller's local variables.
    frame_base = new_base;
    unit_start = code;
    unit_end = code + record.code_length;
    code_cursor = code;
    run_statements(value);
    // A function that declares a result type must have returned a value.
    if (!pending_error && record.result & kResultTypeMask && value.type == TYPE_NONE)
        set_error(ERR_NO_RESULT);
    if (pending_error) {
        if (pending_error != ERR_CANCELLED)
            run_error_hook(pending_error);
        return;
    }
    current_function = caller;
    // A negative caller is a command line or a nested command string. Its code is not loaded on
    // demand, so the saved pointers are used again.
    if (caller >= 0) {
        const std::uint8_t* c = function_code(caller);
        if (!c) {
            set_error(ERR_CODE_LOAD);
            return;
        }
        unit_start = c;
        unit_end = c + definitions.functions[static_cast<std::size_t>(caller)].code_length;
    } else {
        unit_start = caller_start;
        unit_end = caller_end;
    }
    code_cursor = unit_start + caller_offset;
    current_command = saved_command;
    --call_depth;
    frame_base = saved_frame_base;
    frame_top = saved_frame_top;
    // Lowering the level frees all the storage taken since the call began, the copied arguments
    // included.
    data_level = saved_data_level;
}

// Forgets the active units but not the cached ones, as the cache count is untouched. A run_depth
// of 1 is the top level, and execute_command_string treats a larger one as a run in progress.
void reset_run_state()
{
    take_definition_views();
    frame_base = 0;
    frame_top = 0;
    call_depth = 0;
    data_level = 0;
    unit_count = 0;
    run_depth = 1;
    pending_error = 0;
    current_function = -1;
    current_command = -1;
    argument_context_row = -1;
    argument_context_position = -1;
}

// Compiles and runs one line at top level. Errors are reported here, and pending_error is then
// left at ERR_CANCELLED, so a caller sees that the line failed without reporting it again.
void run_command_line(const char* text)
{
    // A line for the spreadsheet cell that waits for its value is the cell's.
    if (sheet_hooks.run_cell_line && sheet_hooks.run_cell_line(text))
        return;
    reset_run_state();
    // A line gets its first poll only after running for a while.
    run_state.last_escape_poll_ns = monotonic_ns();
    failed_cache_name[0] = 0;
    if (!code_area_ready()) {
        pending_error = ERR_NO_ROOM;
        report_command_error(ERR_NO_ROOM);
        pending_error = ERR_CANCELLED;
        return;
    }
    int start = next_unit_start();
    std::uint8_t* base = definitions.code_area.data() + start;
    compiler_reset(base, kCommandLineArea - start);
    int e = compile_text(text, COMPILE_STATEMENTS, main_state == 105, 1);
    if (e == 0 && compiler.code_full)
        e = ERR_NO_ROOM;
    // Active and cached units share one limit.
    if (e == 0 && unit_count >= kMaxCompileUnits - cache_count)
        e = ERR_NO_ROOM;
    if (e == 0) {
        units[unit_count++] = {start, compiler.cursor};
        unit_start = base;
        unit_end = base + compiler.cursor;
        code_cursor = base;
        ExpressionValue v;
        // While this is set, a command string started by the line takes the nested path in
        // execute_command_string and does not reset the running state.
        line_running = true;
        run_statements(v);
        line_running = false;
        e = pending_error;
    }
    if (e != 0) {
        if (e != ERR_CANCELLED)
            report_command_error(e);
        pending_error = ERR_CANCELLED;
    }
}

// Runs text inside a run in progress and returns 0 or a message number. The caller's own pending
// error is set aside at the start and put back at the end, so a failure in here shows only in the
// result. A slot above 0 asks for caching.
int run_nested_command(int mode, const char* text, ExpressionValue* value, int slot)
{
    int compile_error = 0;
    const std::uint8_t* saved_start = unit_start;
    const std::uint8_t* saved_end = unit_end;
    std::ptrdiff_t saved_offset = code_cursor - unit_start;
    int saved_function = current_function;
    int saved_command = current_command;
    int saved_frame_base = frame_base, saved_frame_top = frame_top, saved_data_level = data_level;
    int saved_call_depth = call_depth;
    int saved_units = unit_count;
    int saved_error = pending_error;
    pending_error = 0;
    take_definition_views();
    // Negative, so that it cannot be taken for a function number; at depth 2 it is -2.
    current_function = -run_depth;
    ExpressionValue scratch;
    ExpressionValue& out = value ? *value : scratch;
    int result = 0;
    bool caching = slot > 0;
    // This text compiles nothing and runs the cached unit of the given slot. Slots count from 1,
    // so slot 3 is compiled_cache[2].
    if (caching && std::strcmp(text, "$$$") == 0) {
        if (slot > cache_count || slot > kCacheEntries) {
            result = ERR_BAD_OPCODE;
        } else if (run_depth >= kMaxCommandStringNesting) {
            result = ERR_NO_ROOM;
        } else {
            const CacheEntry& c = compiled_cache[slot - 1];
            ++run_depth;
            unit_start = definitions.code_area.data() + c.start;
            unit_end = unit_start + c.length;
            code_cursor = unit_start;
            run_statements(out);
            --run_depth;
            result = pending_error;
            if (result)
                std::snprintf(failed_cache_name, sizeof failed_cache_name, "%s", c.name);
        }
    } else if (!code_area_ready()) {
        result = ERR_NO_ROOM;
    } else {
        int start = next_unit_start();
        std::uint8_t* base = definitions.code_area.data() + start;
        compiler_reset(base, kCommandLineArea - start);
        int e = compile_text(text, mode == COMPILE_EXPRESSION ? COMPILE_EXPRESSION : COMPILE_STATEMENTS, caching,
                             caching ? slot : 1);
        if (e != 0) {
            // The line of a cached text is named with the name its entry would have had.
            if (caching) std::snprintf(failed_cache_name, sizeof failed_cache_name, "%.23s", running_command_name());
            report_command_error(e);
            // The error has been reported, so the result is only a cancel; nested_compile_error
            // keeps the real number for callers that need to tell a compile error from a failed
            // run.
            compile_error = e;
            result = ERR_CANCELLED;
        } else if (compiler.code_full || run_depth >= kMaxCommandStringNesting ||
                   unit_count + cache_count >= kMaxCompileUnits || (caching && cache_count >= kCacheEntries)) {
            result = ERR_NO_ROOM;
        } else {
            units[unit_count++] = {start, compiler.cursor};
            if (caching) {
                // The entry is made before the unit runs, so the code stays cached even when the
                // run fails.
                CacheEntry& c = compiled_cache[cache_count++];
                c.start = start;
                c.length = compiler.cursor;
                std::snprintf(c.name, sizeof c.name, "%.23s", running_command_name());
            }
            ++run_depth;
            unit_start = base;
            unit_end = base + compiler.cursor;
            code_cursor = base;
            if (mode == COMPILE_EXPRESSION)
                eval_expression(out, 0);
            else
                run_statements(out);
            --run_depth;
            result = pending_error;
            if (caching) {
                // A cached unit stays; it no longer counts as active.
                --unit_count;
                if (result)
                    std::snprintf(failed_cache_name, sizeof failed_cache_name, "%s", compiled_cache[cache_count - 1].name);
            }
        }
    }
    // Releases the unit's place in the code area; the next unit may be compiled over it unless it
    // was cached.
    unit_count = saved_units;
    // Whatever ran, the caller's frame and calls are as they were.
    frame_base = saved_frame_base;
    frame_top = saved_frame_top;
    data_level = saved_data_level;
    call_depth = saved_call_depth;
    current_function = saved_function;
    current_command = saved_command;
    if (saved_function >= 0) {
        const std::uint8_t* c = function_code(saved_function);
        // If the calling function's code cannot be had again, the old pointers are put back, and
        // the load error is returned unless the run already had one.
        if (!c) {
            unit_start = saved_start;
            unit_end = saved_end;
            if (result == 0)
                result = ERR_CODE_LOAD;
        } else {
            unit_start = c;
            unit_end = c + definitions.functions[static_cast<std::size_t>(saved_function)].code_length;
        }
    } else {
        unit_start = saved_start;
        unit_end = saved_end;
    }
    code_cursor = unit_start + saved_offset;
    pending_error = saved_error;
    nested_compile_error = compile_error;
    return result;
}

// A mode of 0 or more is the needs mask for the run. A negative one asks for caching and gives the
// slot: -3 means slot 3 with a mask of 0. The earlier mask is restored afterwards.
int execute_command_string(const char* text, int mode)
{
    // Only the outermost string clears the last expression value, so nested strings leave it for
    // the one that started them.
    if (command_string_nesting == 0)
        last_expression_value.type = 0;
    ++command_string_nesting;
    argument_context_row = -1;
    argument_context_position = -1;
    if (menu_mode > 0)
        menu_mode = 0;
    std::uint16_t saved_mask = needs_mask;
    needs_mask = mode >= 0 ? static_cast<std::uint16_t>(mode) : 0;
    if (main_state == 106)
        main_state = 0;
    int result;
    // With a run in progress the string must be nested, because the top-level path would reset the
    // frames and units that run still uses.
    if (line_running || run_depth > 1) {
        ExpressionValue v;
        int e = run_nested_command(COMPILE_STATEMENTS, text, &v, mode < 0 ? -mode : 0);
        if (e != 0) {
            if (e != ERR_CANCELLED)
                report_command_error(e);
            result = ERR_CANCELLED;
        } else {
            result = 0;
        }
    } else {
        if (mode < 0) {
            // Caching at top level: run as a nested unit so that the compiled code is kept.
            reset_run_state();
            ExpressionValue v;
            int e = run_nested_command(COMPILE_STATEMENTS, text, &v, -mode);
            if (e != 0 && e != ERR_CANCELLED)
                report_command_error(e);
            result = e ? ERR_CANCELLED : 0;
        } else {
            run_command_line(text);
            result = pending_error;
        }
    }
    needs_mask = saved_mask;
    --command_string_nesting;
    return result;
}

}  // namespace vr
