#include "framework/windows/window_records.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/command_table.h"
#include "framework/command/compiler.h"
#include "framework/command/conditions.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"
#include "framework/command/running_command.h"
#include "framework/command/runtime_basics.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/argument_dialogs.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/sheet_arguments.h"
#include "framework/windows/sliders.h"

namespace vr {

std::string region_command_names[34];

namespace {

constexpr int kBitNoEcho = 7;
constexpr int kMsgRedrawTooLong = -3532;  // values: int, int

struct SavedArguments {
    ArgumentCell cells[kSavedArguments];
    std::vector<char> storage[kSavedArguments];
};
SavedArguments saved[kGraphicsWindows + 1];
int rerun_depth = 0;
std::size_t copy_limit = 0;

// A record that waits for its queued line: a dialog's call is recorded once the line has run and
// drawn; a level's record is kept over the line. stage 1: attached, the line not yet run; 2: the
// line runs next.
struct QueuedRecord {
    int stage = 0;
    bool level = false;
    std::string line;
    int command = 0;
    std::vector<ArgumentCell> cells;
    std::vector<std::string> texts;
};
QueuedRecord queued;
bool graphics_found = false;

bool valid_window(int n)
{
    return n >= 1 && n <= kGraphicsWindows;
}

// The bytes a text or array cell points to, 0 for a scalar.
std::size_t cell_bytes(const ArgumentCell& c)
{
    if (c.length <= 0 || !c.value.p)
        return 0;
    const std::size_t count = std::size_t(c.length) * std::size_t(c.second_dimension > 0 ? c.second_dimension : 1);
    switch (c.type) {
    case 1: return count * 4;
    case 2: return count * 8;
    case 3: return count;
    default: return 0;
    }
}

// Copies what a text or array cell points to into the window's own storage for position i;
// false when the copy could not be made (the cell's value is then empty).
bool own_value(int n, int i, const ArgumentCell& from)
{
    ArgumentCell& to = saved[n].cells[i];
    std::vector<char>& store = saved[n].storage[i];
    const std::size_t bytes = cell_bytes(from);
    to = from;
    if (bytes == 0) {
        store.clear();
        if (from.length > 0)
            to.value.p = nullptr;   // nothing to point at: the value stays empty
        return true;
    }
    // A text keeps room for its terminator and one more, as the recorded buffers always have.
    try {
        if (copy_limit > 0 && bytes + 2 > copy_limit)
            throw std::bad_alloc();
        store.assign(bytes + 2, '\0');
    } catch (const std::bad_alloc&) {
        std::vector<char>().swap(store);
        to.value.p = nullptr;
        to.length = 0;
        to.second_dimension = 0;
        return false;
    }
    std::memcpy(store.data(), from.value.p, bytes);
    to.value.p = store.data();
    return true;
}

// The default of argument position i of a row (or of a function's entry) into saved cell i.
void save_default(int n, int i, int record_number)
{
    ArgumentCell cell{};
    ArgumentDescriptor* record = argument_record(record_number);
    if (record) {
        resolve_argument_list(record);
        const int saved_mode = prompt_mode;
        prompt_mode = -2;
        static char buffer[kAnswerSize];
        buffer[0] = 0;
        cell.value.p = nullptr;
        prompt_argument(record, buffer, cell);
        prompt_mode = saved_mode;
    }
    own_value(n, i, cell);
}

int command_argument_count(int command)
{
    if (command & kRecordedFunction) {
        const std::size_t f = std::size_t(command & 0x1FFF);
        if (f >= definitions.functions.size())
            return 0;
        return std::min<int>(definitions.functions[f].argument_count, kSavedArguments);
    }
    if (command < 0 || std::size_t(command) >= definitions.commands.size())
        return 0;
    return std::min<int>(definitions.commands[std::size_t(command)].argument_count, kSavedArguments);
}

// A new record of window n starts with its text alone: an empty text also empties the title
// suffix, and the saved arguments of the old record go.
void set_recorded_text(int n, const std::string& text)
{
    GraphicsContext& c = graphics_context(n);
    c.recorded_command = text.substr(0, kRecordedCommandLength);
    if (c.recorded_command.empty())
        c.title_suffix.clear();
    update_graphics_title(n);
    free_window_arguments(n);
    c.recorded_row = 0;
    c.recorded_arg_count = 0;
}

void activate(int result)
{
    if (result > 0 && graphics_hooks.activate_window)
        graphics_hooks.activate_window(result);
}

}  // namespace

ArgumentCell* saved_window_arguments(int n)
{
    return valid_window(n) ? saved[n].cells : nullptr;
}

void free_window_arguments(int n)
{
    if (!valid_window(n))
        return;
    for (int i = 0; i < kSavedArguments; ++i) {
        saved[n].cells[i] = ArgumentCell{};
        saved[n].storage[i] = {};
    }
}

int record_window_command(const char* text, int row, int given_count, ArgumentCell* const* given)
{
    int b = graphics_window_of_command;
    if (!valid_window(b))
        b = 1;
    GraphicsContext& c = graphics_context(b);
    set_recorded_text(b, text ? text : "");
    if (row <= 0)
        return 0;
    c.recorded_row = row;
    c.recorded_arg_count = command_argument_count(row);
    for (int i = 0; i < c.recorded_arg_count; ++i) {
        save_default(b, i, argument_record_of_command(row, i));
        const ArgumentCell* g = given && i < given_count ? given[i] : nullptr;
        // A position whose default could not be made takes the given value as it is.
        if (g && g->mark > 0 && (g->type == saved[b].cells[i].type || saved[b].cells[i].type == 0))
            own_value(b, i, *g);
    }
    return c.recorded_arg_count;
}

void record_window_mpx_command(int n, int command, int given_count, const int* values)
{
    if (!valid_window(n))
        return;
    GraphicsContext& c = graphics_context(n);
    free_window_arguments(n);
    c.recorded_row = command;
    c.recorded_arg_count = command_argument_count(command);
    for (int i = 0; i < c.recorded_arg_count; ++i) {
        save_default(n, i, argument_record_of_command(command, i));
        ArgumentCell& cell = saved[n].cells[i];
        if (values && i < given_count && cell.type == 1 && cell.length == 0)
            cell.value.i = values[i];
    }
}

int record_command_dialog(const char* text, int command, int count, const ArgumentCell* values)
{
    int b = graphics_window_of_command;
    if (!valid_window(b))
        b = 1;
    GraphicsContext& c = graphics_context(b);
    set_recorded_text(b, text ? text : "");
    c.recorded_row = command;
    c.recorded_arg_count = std::clamp(count, 0, kSavedArguments);
    for (int i = 0; i < c.recorded_arg_count; ++i) {
        if (!values || own_value(b, i, values[i]))
            continue;
        // A record with a value missing would redraw something else: it is dropped.
        free_window_arguments(b);
        c.recorded_row = -1;
        c.recorded_arg_count = 0;
        return kOutOfMemory;
    }
    return 0;
}

int save_window_arguments(int n)
{
    if (!valid_window(n))
        return 0;
    GraphicsContext& c = graphics_context(n);
    free_window_arguments(n);
    c.recorded_row = current_command;
    c.recorded_arg_count = arg_vector ? std::clamp(arg_count, 0, kSavedArguments) : 0;
    for (int i = 0; i < c.recorded_arg_count; ++i) {
        if (!arg_vector[i] || own_value(n, i, *arg_vector[i]))
            continue;
        free_window_arguments(n);
        c.recorded_row = 0;
        c.recorded_arg_count = 0;
        return kOutOfMemory;
    }
    return 0;
}

void record_queued_dialog_call(const std::string& line, int command, int count, const ArgumentCell* values)
{
    queued = QueuedRecord{};
    queued.stage = 1;
    queued.line = line;
    queued.command = command;
    count = values ? std::clamp(count, 0, kSavedArguments) : 0;
    // The values are the dialog's, which goes away before the line runs: texts are kept here.
    queued.cells.assign(values, values + count);
    queued.texts.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ArgumentCell& cell = queued.cells[std::size_t(i)];
        if (cell.type == kTypeChar && cell.length > 0 && cell.value.p) {
            queued.texts[std::size_t(i)] = static_cast<const char*>(cell.value.p);
            cell.value.p = queued.texts[std::size_t(i)].data();
        }
    }
    graphics_found = false;
}

void record_level_command(const char* text, const std::string& command, const std::string& queued_line)
{
    const int n = graphics_window_of_command;
    if (!text || !*text || !valid_window(n))
        return;
    std::string record = std::string(text) + command;
    if (record.size() > std::size_t(kRecordedCommandLength)) {
        // A cut text would redraw with another command.
        show_message(kMsgRedrawTooLong, {fmt_int(static_cast<long long>(record.size())), fmt_int(kRecordedCommandLength)});
        return;
    }
    const int row = current_command;
    if (const char* closing = ctable_find_text_of(row, 94, ']'); closing && *closing) {
        const std::string longer = record + ";" + closing;
        if (longer.size() < 254)
            record = longer;
    }
    GraphicsContext& c = graphics_context(n);
    const bool same = c.recorded_command == record;
    c.recorded_command = record;
    save_window_arguments(n);
    const char* suffix = ctable_find_text_of(row, 94, '[');
    if (suffix && !same)
        c.title_suffix = std::string(suffix).substr(0, 47);
    update_graphics_title(n);
    // The command runs from the main loop after this line; its new picture keeps the record.
    queued = QueuedRecord{};
    queued.stage = 1;
    queued.level = true;
    queued.line = queued_line;
}

bool level_record_kept()
{
    return queued.stage > 0 && queued.level;
}

void note_graphics_found()
{
    graphics_found = true;
}

void command_line_done(const char* ran, const char* next)
{
    if (queued.stage == 0)
        return;
    const bool ran_queued = ran && queued.line == ran;
    if (queued.stage == 1) {
        if (next && queued.line == next) {
            // The line that queued the record ended (it may read the same); its line runs on the
            // next pass.
            queued.stage = 2;
            graphics_found = false;
            return;
        }
        if (!ran_queued) {
            queued = QueuedRecord{};  // another line took its place: nothing to record
            return;
        }
        // Queued outside a line, the record's line ran in this same pass.
    }
    QueuedRecord done = std::move(queued);
    queued = QueuedRecord{};
    if (ran_queued && !done.level && graphics_found) {
        // A call longer than a record holds is kept by its values only (the re-run's dialog).
        const std::string text = done.line.size() > std::size_t(kRecordedCommandLength) ? std::string() : done.line;
        record_command_dialog(text.c_str(), done.command, static_cast<int>(done.cells.size()), done.cells.data());
    }
}

bool window_command_rerunning()
{
    return rerun_depth > 0;
}

int rerun_window_command()
{
    const int n = gfx.current;
    if (!valid_window(n))
        return 0;
    GraphicsContext& c = graphics_context(n);
    if (c.recorded_row <= 0)
        return kMessageNothingRecorded;
    if (c.locked)
        return kMessageLocked;
    const int opened = open_graphics_window(n, 0, 0, 0, 0);
    if (opened < 0)
        return opened;
    activate(opened);
    const int row = c.recorded_row;
    if (row & kRecordedFunction) {
        // A function with arguments asks them again in its command dialog, from the saved
        // values; one without runs again at once.
        if (c.recorded_arg_count > 0)
            return show_window_command_dialog(n);
        const std::size_t f = std::size_t(row & 0x1FFF);
        if (f >= definitions.functions.size())
            return 0;
        std::string call = command_name(row);
        if (definitions.functions[f].result & kResultTypeMask)
            call += "()";
        ++rerun_depth;
        const int result = execute_command_string(call.c_str(), 0);
        --rerun_depth;
        return result;
    }
    if (std::size_t(row) >= definitions.commands.size())
        return 0;
    // State bit 57 stays clear while the record runs: it says that a lens file is being read,
    // which makes lens setup wait for the file's end and shifts surface numbers by the insertion
    // offset, and a redrawn lens drawing must see the lens as it is now. What a re-run may not do
    // (write files) the rows refuse themselves through window_command_rerunning.
    ArgumentCell* vector[kSavedArguments];
    for (int i = 0; i < kSavedArguments; ++i)
        vector[i] = &saved[n].cells[i];
    const int saved_row = current_command, saved_count = arg_count;
    ArgumentCell** saved_vector = arg_vector;
    current_command = row;
    arg_count = c.recorded_arg_count;
    arg_vector = vector;
    ++rerun_depth;
    const CommandRecord& record = definitions.commands[std::size_t(row)];
    int result = 0;
    if (menu_mode >= 0 && record.alternate_handler >= 0 && command_table_flags(row) >= 0) {
        menu_mode = -1;
        CommandHandler h = handler_entry(record.alternate_handler);
        result = h ? h() : 0;
        if (result)
            menu_mode = 0;
        else
            history_commit = 0;
    } else if (CommandHandler h = handler_entry(record.handler)) {
        result = h();
        if (result)
            run_error_hook_once();
    }
    --rerun_depth;
    current_command = saved_row;
    arg_count = saved_count;
    arg_vector = saved_vector;
    return result;
}

int slider_window_open()
{
    return sliders_window_shown ? 1 : 0;
}

int graphics_window_open_number(int n)
{
    if (n == 0)
        n = gfx.current;
    return n >= 1 && n <= kGraphicsWindows && graphics_window_open(n) ? 1 : 0;
}

std::string format_e12_5(double x)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.5e", x);
    // The original library writes at least three exponent digits.
    std::string s = buf;
    const std::size_t e = s.find_first_of("eE");
    if (e != std::string::npos && e + 2 < s.size() && (s[e + 1] == '+' || s[e + 1] == '-') && s.size() - (e + 2) < 3)
        s.insert(e + 2, std::string(3 - (s.size() - (e + 2)), '0'));
    if (s.size() < 12)
        s.insert(0, 12 - s.size(), ' ');
    return s;
}

std::string slider_command_text(const std::string& name, int key, double value)
{
    return name + " " + std::to_string(key) + " " + format_real(value, 2, 0);
}

std::string region_command_text(const std::string& name, double x0, double y0, double x1, double y1)
{
    return name + " " + format_e12_5(x0) + " " + format_e12_5(y0) + " " + format_e12_5(x1) + " " + format_e12_5(y1);
}

int issue_int_command(int row, int key, double value)
{
    if (row < 0 || row >= kSliderRows || slider_command_names[row].empty())
        return 0;
    return execute_command_string(slider_command_text(slider_command_names[row], key, value).c_str(), 0);
}

void issue_real_command(double x0, double y0, double x1, double y1)
{
    const int n = gfx.current;
    if (!valid_window(n) || region_command_names[n].empty())
        return;
    const int rc = execute_command_string(region_command_text(region_command_names[n], x0, y0, x1, y1).c_str(), 0);
    if (rc)
        report_error(rc);
}

namespace {

// Row 75's "command:function*2*5": the part from ':' up to ';', ' ', ',' or the end is cut out
// of the text; the function is recorded for window n with the integers as its first arguments.
void record_function_part(int n, std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return;
    std::size_t end = text.find_first_of("; ,", colon + 1);
    if (end == std::string::npos)
        end = text.size();
    const std::string part = text.substr(colon + 1, end - colon - 1);
    text.erase(colon, end - colon);
    const std::size_t star = part.find('*');
    const std::string name = part.substr(0, star);
    int values[kSavedArguments] = {};
    int count = 0;
    for (std::size_t at = star; at != std::string::npos && count < kSavedArguments;) {
        const std::size_t next = part.find('*', at + 1);
        const std::string number = part.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        values[count++] = clamp_to_int(std::strtod(number.c_str(), nullptr));
        at = next;
    }
    const int command = lookup_name(name.c_str());
    if (command >= 0)
        record_window_mpx_command(n, command, count, values);
}

int run_recorded_text(int n)
{
    GraphicsContext& c = graphics_context(n);
    if (c.recorded_command.empty())
        return 0;
    const int opened = open_graphics_window(n, 0, 0, 0, 0);
    if (opened < 0)
        return opened;
    activate(opened);
    // The redraw leaves no trace in the text output.
    const bool echo_was_off = flag_test(kBitNoEcho) != 0;
    flag_set(kBitNoEcho);
    output_history_mark(0);
    const std::string text = c.recorded_command;
    if (graphics_hooks.before_recorded_text)
        graphics_hooks.before_recorded_text();
    ++rerun_depth;
    const int rc = execute_command_string(text.c_str(), 0);
    --rerun_depth;
    if (!echo_was_off)
        flag_clear(kBitNoEcho);
    output_history_mark(1);
    return rc;
}

}  // namespace

int redraw_by_recorded_command(int n)
{
    if (!valid_window(n) || graphics_context(n).recorded_command.empty())
        return 0;
    // State bit 7 says that a window redraws itself from its record while the text runs.
    flag_set(7);
    const int rc = run_recorded_text(n);
    flag_clear(7);
    return rc;
}

int update_window()
{
    if (current_command == 107) {
        const int rc = execute_command_string(argument_text(0), 0);
        return_int(rc);
        return rc;
    }
    if (current_command != 75 && current_command != 76)
        return 0;
    int n = argument_int(0);
    if (n == 0)
        n = valid_window(graphics_window_of_command) ? graphics_window_of_command : 1;
    if (!valid_window(n))
        return 0;
    GraphicsContext& c = graphics_context(n);
    if (c.locked)
        return kMessageLocked;
    if (current_command == 75) {
        std::string text = argument_text(1);
        if (strcasecmp(text.c_str(), "off") == 0)
            text.clear();
        set_recorded_text(n, text);
        record_function_part(n, c.recorded_command);
    }
    return run_recorded_text(n);
}

int update_all_windows()
{
    const int saved_window = graphics_window_of_command;
    const int saved_row = current_command, saved_count = arg_count;
    ArgumentCell** saved_vector = arg_vector;
    int result = 0;
    for (int n = 1; n <= 32; ++n) {
        const GraphicsContext& c = graphics_context(n);
        if (c.recorded_command.empty() || c.locked || !graphics_window_open(n))
            continue;
        ArgumentCell** args = reset_value_slots();
        args[0]->type = 1;
        args[0]->value.i = n;
        current_command = 76;
        arg_count = 1;
        arg_vector = args;
        result = update_window();
    }
    if (result == 0 && valid_window(saved_window) && graphics_window_open(saved_window)) {
        const int opened = open_graphics_window(saved_window, 0, 0, 0, 0);
        if (opened < 0)
            result = opened;
        activate(opened);
    }
    current_command = saved_row;
    arg_count = saved_count;
    arg_vector = saved_vector;
    return result;
}

void reset_window_records_for_tests()
{
    for (int n = 1; n <= kGraphicsWindows; ++n)
        free_window_arguments(n);
    for (std::string& s : region_command_names)
        s.clear();
    rerun_depth = 0;
    queued = QueuedRecord{};
    graphics_found = false;
    copy_limit = 0;
}

void set_saved_argument_limit_for_tests(std::size_t bytes)
{
    copy_limit = bytes;
}

}  // namespace vr
