/*
 * Runs cell-edit requests and the sheet through which a user edits the running command's
 * arguments. Opening the sheet installs a callback that prints the arguments. Value and pick
 * events change one argument, reset those that depend on it and print the sheet again, while the
 * record event rewrites the text kept for the graphics window. The functions share current_command
 * and the arg_vector/arg_count pair and read them afresh on each event, so both must still
 * describe the sheet's command whenever the callback runs.
 */
#include "framework/windows/sheet_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/command_table.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/windows/sheet_arguments.h"

namespace vr {

namespace {

constexpr int kPreferenceSheetRow = 234;
constexpr int kNewLensRow = 275;
constexpr int kDrawingConditionsButton = 2001;
constexpr int kRaySetConditionsButton = 2003;

struct SheetRequest {
    int row, code;
};
// Maps a command row to the code passed to request_cell_edit. Row 251, for example, sends code 1,
// the one code that also carries the command's first argument.
constexpr SheetRequest kSheetRequests[] = {
    {247, 14}, {248, 13}, {249, 2}, {250, 15}, {251, 1}, {252, 12},
    {253, 16}, {254, 18}, {255, 17}, {256, 20}, {257, 21}, {258, 23},
};

bool ray_set_button_row(int row)
{
    static constexpr int rows[] = {850, 851, 876, 877, 878, 879, 885, 889, 891, 893, 895, 903, 904, 905, 906};
    for (int r : rows)
        if (r == row)
            return true;
    return false;
}

// Gives null for an index outside the current arguments or without a vector, so callers test the
// result instead of checking ranges themselves.
ArgumentCell* argument_cell(int i) { return i >= 0 && i < arg_count && arg_vector ? arg_vector[i] : nullptr; }

// A length above 0 counts the terminator, so an emptied text has length 1. A char cell of length 0
// holds a single character in value.c, has no buffer and is left alone.
void empty_text(ArgumentCell* c)
{
    if (c && c->type == kTypeChar && c->length > 0 && c->value.p) {
        static_cast<char*>(c->value.p)[0] = 0;
        c->length = 1;
    }
}

int reprint()
{
    refresh_spreadsheet();
    print_command_arguments();
    return refresh_output();
}

// Reads the preference element arguments 0 to 3 name into the value argument of its kind.
void read_preference_into_arguments()
{
    int n = argument_int(0);
    if (n < 0 || n >= kPreferenceCount)
        return;
    // The element number is range-checked before it indexes the descriptors. The address depends
    // on arguments 0 to 3, so these must be final before this function runs.
    const PreferenceDescriptor& d = pref_descriptors[n];
    void* p = preference_argument_address();
    if (!p)
        return;
    if (d.type == kPrefReal) {
        if (ArgumentCell* c = argument_cell(4)) {
            double x;
            // Copying the bytes reads the value without assuming that the address is aligned for a
            // double.
            std::memcpy(&x, p, sizeof x);
            c->value.r = x;
        }
    } else if (d.type == kPrefInt) {
        if (ArgumentCell* c = argument_cell(5)) {
            std::int32_t x;
            std::memcpy(&x, p, sizeof x);
            c->value.i = x;
        }
    } else if (d.type == kPrefChar && d.dim1) {
        ArgumentCell* c = argument_cell(6);
        if (c && c->type == kTypeChar && c->value.p) {
            // One stored string is dim2 characters wide, or dim1 when there is no second
            // dimension. The precision stops the read at that width even if the stored characters
            // fill it without a terminator.
            int room = d.dim2 ? d.dim2 : d.dim1;
            std::snprintf(static_cast<char*>(c->value.p), kAnswerSize, "%.*s", room, static_cast<const char*>(p));
            c->length = static_cast<std::int16_t>(std::strlen(static_cast<char*>(c->value.p)) + 1);
        }
    } else if (ArgumentCell* c = argument_cell(7)) {
        // Remaining types are read as one byte, including a char preference whose dim1 is 0,
        // because it fails the test of the text branch.
        std::uint8_t flag = *static_cast<const std::uint8_t*>(p);
        if (c->type == kTypeInt)
            c->value.i = flag;
        else
            c->value.c = static_cast<char>(flag);
    }
}

}  // namespace

int sheet_request_command()
{
    for (const SheetRequest& r : kSheetRequests) {
        if (r.row == current_command) {
            int value = r.code == 1 ? argument_int(0) : 0;
            request_cell_edit(r.code, value);
            return 0;
        }
    }
    return 0;
}

int command_arguments_sheet()
{
    const int row = current_command;
    // The prompt may run commands of its own, which would overwrite the arguments this sheet is
    // about to show. It therefore works on a temporary vector of fresh cells. That vector lives on
    // this stack frame, so the saved pointer, count and row must be put back before any return,
    // including the cancelled one.
    if (row == kNewLensRow && startup_hooks.prompt_save_changes) {
        ArgumentCell** saved_vector = arg_vector;
        int saved_count = arg_count;
        ArgumentCell fresh[kCaptureCells];
        ArgumentCell* fresh_vector[kCaptureCells];
        for (int i = 0; i < kCaptureCells; ++i)
            fresh_vector[i] = &fresh[i];
        arg_vector = fresh_vector;
        arg_count = 0;
        int r = startup_hooks.prompt_save_changes();
        arg_vector = saved_vector;
        arg_count = saved_count;
        current_command = row;
        if (r == kCancelled)
            return kCancelled;
    }
    int rows = command_table_flags(row);
    open_spreadsheet(command_arguments_callback, rows > 0 ? rows : 0, 0);
    enable_cell_frames();
    // The button number given here comes back as the event's field, with a negative element, when
    // the header button is picked.
    if (ray_set_button_row(row))
        set_spreadsheet_columns(1, {kConditionsButtonMessage, kRaySetConditionsButton});
    else if (row == 914)
        set_spreadsheet_columns(1, {kConditionsButtonMessage, kDrawingConditionsButton});
    // The sheet is titled by the command's own title text, else its name.
    const char* title = ctable_find_text_of(row, 91, '\\');
    set_level_title(title ? title : command_name(row));
    return 0;
}

int command_arguments_callback(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        print_command_arguments();
        return refresh_output();
    case kSheetEventValue:
        return adjust_dependent_arguments(e.element) == 1 ? reprint() : 0;
    case kSheetEventPick: {
        // A negative element means a header button and not an argument cell.
        if (e.element < 0) {
            // The condition sheets of the header buttons belong to the ray-set and drawing
            // subsystems.
            if (e.field == kRaySetConditionsButton && spreadsheet_hooks.open_ray_set_conditions)
                return spreadsheet_hooks.open_ray_set_conditions();
            if (e.field == kDrawingConditionsButton && spreadsheet_hooks.open_drawing_conditions)
                return spreadsheet_hooks.open_drawing_conditions(8);
            if (e.field == kDrawingConditionsButton || e.field == kRaySetConditionsButton)
                return kSheetNotBuiltMessage;
            return 0;
        }
        ArgumentCell* c = argument_cell(e.element);
        if (!c)
            return 0;
        int record = argument_record_of_command(current_command, e.element);
        // A char cell of length 0 is treated as a small integer held in value.c. With a first_row
        // below 999 the value comes from the argument's list; otherwise the user is asked through
        // ask_argument.
        bool integer = c->type == kTypeInt || (c->type == kTypeChar && c->length == 0);
        if (integer && e.first_row < 999) {
            if (load_argument_list(record) != 0 || e.first_row >= current_list_count)
                return 0;
            const char* v = current_list[e.first_row].value ? current_list[e.first_row].value : "";
            // Leading control characters are skipped because atoi passes over white space only and
            // would return 0 at any other one.
            while (*v && static_cast<unsigned char>(*v) < 32)
                ++v;
            int n = std::atoi(v);
            // The character is widened as unsigned so that a stored 200 compares equal to a listed
            // 200 and not as -56 where char is signed.
            int now = c->type == kTypeInt ? c->value.i : static_cast<unsigned char>(c->value.c);
            if (n == now)
                return 0;
            if (c->type == kTypeInt)
                c->value.i = n;
            else
                c->value.c = static_cast<char>(n & 0xff);
            adjust_dependent_arguments(e.element);
            return reprint();
        }
        // ask_argument may leave the cell pointing at another buffer. The answer is then copied
        // into the cell's own buffer and the pointer restored, so the argument keeps its storage.
        void* own_text = c->type == kTypeChar && c->length > 0 ? c->value.p : nullptr;
        int r = ask_argument(record, *c);
        if (r != 0)
            return r;
        if (own_text && c->type == kTypeChar && c->value.p != own_text) {
            std::snprintf(static_cast<char*>(own_text), kAnswerSize, "%s",
                          c->value.p ? static_cast<const char*>(c->value.p) : "");
            c->value.p = own_text;
            c->length = static_cast<std::int16_t>(std::strlen(static_cast<char*>(own_text)) + 1);
        }
        adjust_dependent_arguments(e.element);
        return reprint();
    }
    case kSheetEventRecord:
        return complete_sheet_record(e);
    default:
        return 0;
    }
}

namespace {

// The choices of these rows draw nothing, so nothing is recorded for the window.
bool record_dropped(int row)
{
    // Row 878 is judged by argument 3, the other rows by argument 0.
    const int a = argument_int(row == 878 ? 3 : 0);
    switch (row) {
    case 875: return a == 0 || a == 1;
    case 876: return a != 1;
    case 877: return a == 0 || a == 3 || a == 4;
    case 878: return a != 1;
    case 903: case 904: return a == 0;
    case 905: case 906: return a == 0 || a == 1;
    default: return false;
    }
}

constexpr int kPrefGraphicsScale = 0;

std::string scale_command()
{
    const double gs = pref_real(kPrefGraphicsScale);
    // Written as a negated comparison so that a NaN scale, like one near zero, yields no command.
    if (!(std::fabs(gs) > 1e-40))
        return "";
    return std::string("stp gsca ") + format_real(gs, 2, 0) + ";";
}

}  // namespace

CommandSheetHooks command_sheet_hooks;

int complete_sheet_record(SheetEvent& e)
{
    const int row = current_command;
    if (record_dropped(row)) {
        e.text = nullptr;
        e.text_size = 0;
        return 0;
    }
    if (!e.text)
        return 0;
    std::string text = e.text;
    // The four characters "trr;" are replaced by a full ref_ray_trace command, the rest of the
    // text follows, and the scale command comes last. For row 914 the scale command goes in front
    // instead.
    if (text.rfind("trr;", 0) == 0) {
        double p[5] = {0, 0, 0, 0, 0};
        if (command_sheet_hooks.object_point)
            command_sheet_hooks.object_point(p);
        char head[160];
        std::snprintf(head, sizeof head, "ref_ray_trace %f %f %f %f %f;", p[0], p[1], p[2], p[3], p[4]);
        text = head + text.substr(4) + scale_command();
    } else if (row == 914) {
        text = scale_command() + text;
    } else {
        return 0;
    }
    // The room includes the terminator: with 256 bytes a text of 255 characters is recorded and
    // one of 256 is refused.
    const int room = std::min(e.text_size, kSheetRecordSize);
    if (static_cast<int>(text.size()) >= room) {
        // A cut text would redraw with another command: nothing is recorded instead.
        e.text = nullptr;
        e.text_size = 0;
        show_message(kMsgSheetRecordTooLong, {fmt_int(static_cast<long long>(text.size())), fmt_int(room - 1)});
        return 0;
    }
    std::snprintf(e.text, room, "%s", text.c_str());
    return 0;
}

int adjust_dependent_arguments(int changed)
{
    const int row = current_command;
    if (row == kPreferenceSheetRow) {
        if (changed < 0 || changed >= 4)
            return 0;
        // A new preference number makes the old indices meaningless, so they return to 0 before
        // the value is read through them.
        if (changed == 0)
            for (int i = 1; i <= 3; ++i)
                if (ArgumentCell* c = argument_cell(i))
                    c->value.i = 0;
        read_preference_into_arguments();
        return 1;
    }
    if (row == 263 || row == 266) {
        if (changed < 0 || changed > 2)
            return 0;
        // Dependence runs from left to right: changing argument 0 or 1 empties 2 and 3, changing 2
        // empties only 3.
        if (changed < 3)
            empty_text(argument_cell(3));
        if (changed < 2)
            empty_text(argument_cell(2));
        return 1;
    }
    return 0;
}

}  // namespace vr
