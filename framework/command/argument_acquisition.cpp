/*
 * Finds the value of a command or function argument from its descriptor, either by filling in a
 * default or by asking, and checks converted answers against the declared limits. prompt_argument
 * is the central loop: argument_default fills the cell and decides whether to ask, a hook fetches
 * answer_text, and convert_argument_text turns that into a value through the current list or the
 * expression compiler. The argument's list must be resolved and prompt_mode set beforehand,
 * because both steps read these globals. Text is kept in the caller's buffer, to which the cell
 * points. Functions that return a status give 0 for success.
 */
#include "framework/command/argument_acquisition.h"
#include "framework/command/file_trust.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/compiler.h"
#include "framework/command/conditions.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"

namespace vr {

// Positive values ask for the argument, negative ones fill it in without asking, and 0 leaves the
// choice to the record's own prompt_mode. Accepting a value puts it back to 0, so it has to be set
// again for the next argument.
int prompt_mode = 0;
char answer_text[kAnswerSize];
// A text answer got through ask_argument lives here and the cell points to it, so the next such
// question overwrites it.
char ask_buffer[kAnswerSize];
int prompt_pending = 0;  // declared with the prompts
bool question_open = false;

namespace {
// The record a handler's own question is asked with, its prompt and its longest text answer.
const ArgumentDescriptor* question_record = nullptr;
const char* question_prompt = nullptr;
// A negative value adds no limit to the record's own.
int question_text_limit = -1;
}  // namespace
PromptHooks prompt_hooks;

namespace {

// The default text shown with a prompt; it lives until the next default is made.
char default_text_buffer[kAnswerSize];
// prompt_text returns a pointer to this buffer, so a prompt is good until the next one is made.
char prompt_buffer[kAnswerSize];

// The target must hold kAnswerSize bytes; longer text is cut to fit and null counts as empty.
void copy_text(char* out, const char* text)
{
    std::snprintf(out, kAnswerSize, "%s", text ? text : "");
}

// The low two bits of value_type give the element type and the bits 0x30 the shape. Characters
// with a shape are text; a character without one is handled as a small number.
bool is_text_argument(const ArgumentDescriptor* record)
{
    return record && (record->value_type & 3) == kTypeChar && (record->value_type & 0x30) != 0;
}

bool constant_value(int h, double* out)
{
    if (h < 0 || static_cast<std::size_t>(h) >= definitions.constants.size())
        return false;
    *out = definitions.constants[static_cast<std::size_t>(h)];
    return true;
}

const std::uint8_t* global_address(int h)
{
    if (h < 0 || static_cast<std::size_t>(h) >= definitions.global_pointers.size())
        return nullptr;
    return definitions.global_pointers[static_cast<std::size_t>(h)];
}

// Reads a number of the given element type from storage.
double read_number(const void* p, int type)
{
    // Copying the bytes with memcpy makes no demand on the alignment of p, which a cast and a
    // plain read would.
    if (type == kTypeReal) {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    if (type == kTypeChar)
        return *static_cast<const std::uint8_t*>(p);
    std::int32_t i;
    std::memcpy(&i, p, 4);
    return i;
}

void set_cell_number(ArgumentCell& cell, int type, double x)
{
    if (type == kTypeReal)
        cell.value.r = x;
    else
        cell.value.i = clamp_to_int(x);
}

// A decimal real or integer of a list value text.
double parse_decimal(const char* text, int type)
{
    if (!text)
        return 0;
    // strtod and strtol skip white space but stop at other control characters, so these are passed
    // over first. A text without digits gives 0.
    while (*text && static_cast<unsigned char>(*text) < 32)
        ++text;
    if (type == kTypeReal)
        return std::strtod(text, nullptr);
    return static_cast<double>(std::strtol(text, nullptr, 10));
}

void finish_prompt()
{
    prompt_mode = 0;
    if (prompt_hooks.show_prompt_text)
        prompt_hooks.show_prompt_text();
    if (prompt_hooks.clear_message_line)
        prompt_hooks.clear_message_line();
}

}  // namespace

// Numbers 0 and 1 are refused just like those past the end of the table, so callers must be ready
// for null.
ArgumentDescriptor* argument_record(int n)
{
    if (n < 2 || static_cast<std::size_t>(n) >= definitions.arguments.size())
        return nullptr;
    return &definitions.arguments[static_cast<std::size_t>(n)];
}

void* global_data_address(int n) { return builtin_variable_address(n, 0, 0); }

// Rows from kFunctionValue up are functions, counted from that value, and lower rows are commands.
// Positions count from 0, and a row or position out of range gives -1.
int argument_record_of_command(int row, int position)
{
    int list = 0, count = 0;
    if (row >= kFunctionValue) {
        std::size_t f = static_cast<std::size_t>(row - kFunctionValue);
        if (f >= definitions.functions.size())
            return -1;
        list = definitions.functions[f].argument_list;
        count = definitions.functions[f].argument_count;
    } else {
        if (row < 0 || static_cast<std::size_t>(row) >= definitions.commands.size())
            return -1;
        list = definitions.commands[static_cast<std::size_t>(row)].argument_list;
        count = definitions.commands[static_cast<std::size_t>(row)].argument_count;
    }
    if (position < 0 || position >= count)
        return -1;
    int entry = argument_index_entry(list, count, position);
    return entry < 0 ? -1 : (entry & kArgumentNumberMask);
}

// Finds the first entry that stands for the cell's value, or -1. An entry without a value stands
// for its name when the cell is text, and for its position when the cell is an integer or a single
// character.
int value_to_list_index(const ArgumentCell& cell)
{
    for (int i = 0; i < current_list_count; ++i) {
        const char* v = current_list[i].value ? current_list[i].value : "";
        bool has_value = v[0] != 0;
        if (cell.type == kTypeChar && cell.length > 0) {
            const char* text = static_cast<const char*>(cell.value.p);
            if (!text)
                text = "";
            const char* against = has_value ? v : skip_brace_prefix(current_list[i].name ? current_list[i].name : "");
            if (std::strcmp(text, against) == 0)
                return i;
        } else if (cell.type == kTypeReal) {
            // A real has to equal the entry's value exactly; positions are not considered for
            // reals, so a list without values matches none.
            if (has_value && parse_decimal(v, kTypeReal) == cell.value.r)
                return i;
        } else {
            std::int32_t n = cell.type == kTypeChar ? static_cast<std::uint8_t>(cell.value.c) : cell.value.i;
            // An entry with value "7" matches 7 wherever it stands, while the third entry, if it
            // has no value, matches 2.
            if (has_value ? parse_decimal(v, kTypeInt) == n : i == n)
                return i;
        }
    }
    return -1;
}

// The reference packs a kind and a number. Kinds not named in the switch are read as globals. On
// kErrLimit the output is left unset, so it must not be used.
int get_limit_real(std::uint16_t reference, double* out)
{
    int h = reference & kRefNumberMask;
    switch (reference & kRefKindMask) {
    case kRefConstant:
        return constant_value(h, out) ? 0 : kErrLimit;
    case kRefPreference: {
        int type = 0;
        void* p = prompt_hooks.preference_variable ? prompt_hooks.preference_variable(h, &type) : nullptr;
        // The type has to be checked before reading, because eight bytes are taken from the
        // address.
        if (!p || type != kTypeReal)
            return kErrLimit;
        *out = read_number(p, kTypeReal);
        return 0;
    }
    case kRefBuiltin: {
        void* p = global_data_address(h);
        if (!p)
            return kErrLimit;
        *out = read_number(p, kTypeReal);
        return 0;
    }
    default: {
        const std::uint8_t* p = global_address(h);
        if (!p)
            return kErrLimit;
        *out = read_number(p, kTypeReal);
        return 0;
    }
    }
}

int get_limit_int(std::uint16_t reference, int element_type, std::int32_t* out)
{
    int h = reference & kRefNumberMask;
    // A character limit is read from storage as one byte and other limits as a 32-bit integer, so
    // the element type decides how much is read.
    int type = element_type == kTypeChar ? kTypeChar : kTypeInt;
    const void* p = nullptr;
    switch (reference & kRefKindMask) {
    case kRefConstant: {
        double d;
        if (!constant_value(h, &d))
            return kErrLimit;
        *out = clamp_to_int(d);
        return 0;
    }
    case kRefPreference: {
        int pref_type = 0;
        p = prompt_hooks.preference_variable ? prompt_hooks.preference_variable(h, &pref_type) : nullptr;
        if (pref_type != element_type)
            return kErrLimit;
        break;
    }
    case kRefBuiltin:
        p = global_data_address(h);
        break;
    default:
        p = global_address(h);
        break;
    }
    if (!p)
        return kErrLimit;
    *out = static_cast<std::int32_t>(read_number(p, type));
    return 0;
}

// A result of 0 can mean that there is no such record, no declared maximum or an unreadable one,
// as well as a maximum of 0.
int argument_max_int(int record_number)
{
    const ArgumentDescriptor* r = argument_record(record_number);
    std::int32_t v = 0;
    if (!r || r->maximum == 0 || get_limit_int(r->maximum, r->value_type & 3, &v) != 0)
        return 0;
    return v;
}

namespace {

// A command that keeps what it is given (it declares no result: lens data, conditions,
// preferences) takes only finite reals, since NaN passes every limit and an infinity ruins the
// lens or file it reaches; a function that computes a result passes them on.
bool keeps_its_values()
{
    // A context row, when one is set, takes precedence over the running command.
    const int row = argument_context_row >= 0 ? argument_context_row : current_command;
    if (row < 0 || row >= kFunctionValue || static_cast<std::size_t>(row) >= definitions.commands.size())
        return false;
    return (definitions.commands[static_cast<std::size_t>(row)].result & kResultTypeMask) == 0;
}

}  // namespace

// The limits themselves are allowed values. kShownMessage tells the caller that the message text
// has already been formatted, unlike the plain error codes.
int check_real_range(const ArgumentDescriptor* record, double x)
{
    if (!record)
        return 0;
    if (!std::isfinite(x) && keeps_its_values())
        return kErrNotFinite;
    double limit;
    // A reference of 0 means that no maximum is declared. One that is declared but cannot be read
    // is an error, not a missing limit.
    if (record->maximum) {
        if (get_limit_real(record->maximum, &limit))
            return kErrLimit;
        if (x > limit) {
            format_message_string(kMessageRealAbove, {fmt_real(limit)});
            return kShownMessage;
        }
    }
    if (record->minimum) {
        if (get_limit_real(record->minimum, &limit))
            return kErrLimit;
        if (x < limit) {
            format_message_string(kMessageRealBelow, {fmt_real(limit)});
            return kShownMessage;
        }
    }
    return 0;
}

// Works like check_real_range but reads the limits with the record's own element type; single
// characters are checked here too, by their code.
int check_int_range(const ArgumentDescriptor* record, std::int32_t x)
{
    if (!record)
        return 0;
    int type = record->value_type & 3;
    std::int32_t limit;
    if (record->maximum) {
        if (get_limit_int(record->maximum, type, &limit))
            return kErrLimit;
        if (x > limit) {
            format_message_string(kMessageIntAbove, {fmt_int(limit)});
            return kShownMessage;
        }
    }
    if (record->minimum) {
        if (get_limit_int(record->minimum, type, &limit))
            return kErrLimit;
        if (x < limit) {
            format_message_string(kMessageIntBelow, {fmt_int(limit)});
            return kShownMessage;
        }
    }
    return 0;
}

int check_string_length(const ArgumentDescriptor* record, std::size_t length)
{
    if (!record)
        return 0;
    std::int32_t limit;
    // The question's own limit comes first and the record's limits still apply after it. The
    // length does not count the terminating zero.
    if (record == question_record && question_text_limit >= 0 &&
        length > static_cast<std::size_t>(question_text_limit)) {
        format_message_string(kMessageTextLong, {fmt_int(question_text_limit)});
        return kShownMessage;
    }
    if (record->maximum) {
        if (get_limit_int(record->maximum, kTypeInt, &limit))
            return kErrLimit;
        // A negative maximum is taken as 0 before the conversion to an unsigned type, which would
        // otherwise make it huge and let any length pass.
        if (length > static_cast<std::size_t>(limit < 0 ? 0 : limit)) {
            format_message_string(kMessageTextLong, {fmt_int(limit)});
            return kShownMessage;
        }
    }
    if (record->minimum) {
        if (get_limit_int(record->minimum, kTypeInt, &limit))
            return kErrLimit;
        if (limit > 0 && length < static_cast<std::size_t>(limit)) {
            format_message_string(kMessageTextShort, {fmt_int(limit)});
            return kShownMessage;
        }
    }
    return 0;
}

// Converts a computed value to the record's element type and checks its range. The cell is written
// before the range check, so after an error it may hold the refused value.
int store_argument_value(const ArgumentDescriptor* record, const ExpressionValue& value, ArgumentCell& cell)
{
    cell.length = 0;
    // Without a record the value keeps its own type, except that a character becomes an integer,
    // and no limits apply.
    int type = record ? (record->value_type & 3) : (value.type == TYPE_CHAR ? int{TYPE_INT} : int{value.type});
    if (type == 0)
        type = TYPE_INT;
    cell.type = static_cast<std::int16_t>(type);
    if (type == TYPE_REAL) {
        double x = value.type == TYPE_REAL ? value.r : static_cast<double>(value.i);
        cell.value.r = x;
        return check_real_range(record, x);
    }
    if (type == TYPE_INT) {
        // A real is refused rather than rounded, so even 2.0 is an error for an integer argument,
        // while the integer 2 is accepted for a real one.
        if (value.type == TYPE_REAL)
            return kErrRealForInt;
        cell.value.i = value.i;
        return check_int_range(record, value.i);
    }
    if (value.type == TYPE_REAL || value.i < 0 || value.i > 255)
        return kErrCharValue;
    cell.value.i = value.i;
    return check_int_range(record, value.i);
}

// Replaces a text of the form str_pref("name") by the preference it names, in place, so text needs
// kAnswerSize bytes. Text of another form is left alone and also returns 0; an unknown name
// returns kShownMessage.
int string_preference(char* text)
{
    std::size_t n = std::strlen(text);
    // The shortest form, str_pref(), has 10 characters. Upper and lower case are alike, and the
    // closing bracket must be the last character.
    if (n < 10 || n > 57 || strncasecmp(text, "str_pref", 8) != 0 || text[n - 1] != ')')
        return 0;
    const char* p = text + 8;
    while (*p == ' ')
        ++p;
    if (*p != '(')
        return 0;
    // The name runs from after the opening bracket to before the closing one. Spaces and quotes
    // are then stripped from both ends, so ( "abc" ) gives abc.
    std::string name(p + 1, static_cast<const char*>(text + n - 1));
    auto trimmed = [](char c) { return c == ' ' || c == '"' || c == '\''; };
    while (!name.empty() && trimmed(name.front()))
        name.erase(name.begin());
    while (!name.empty() && trimmed(name.back()))
        name.pop_back();
    int list = find_list("string_preferences", 0);
    int index = -1;
    const char* value = nullptr;
    if (list >= 0) {
        load_list(list);
        value = match_list_entry(name.c_str(), &index);
    }
    // The value of the list entry is the number of the preference; an entry without a value gives
    // number 0.
    const char* pref = index >= 0 ? string_preference_value(std::atoi(value ? value : "")) : nullptr;
    if (!pref) {
        format_message_string(kMessageNoStringPreference, {fmt_text(name.c_str())});
        return kShownMessage;
    }
    copy_text(text, pref);
    return 0;
}

const char* string_preference_value(int p)
{
    int type = 0;
    void* a = prompt_hooks.preference_variable ? prompt_hooks.preference_variable(p, &type) : nullptr;
    return a && type == kPreferenceText ? static_cast<const char*>(a) : nullptr;
}

// Looks for the prompt in order of preference: the question's own text, then the text the record
// refers to, then one built from the argument's name. A reference that leads to no storage falls
// through to the name.
const char* prompt_text(const ArgumentDescriptor* record)
{
    if (!record)
        return "";
    if (record == question_record && question_prompt) {
        copy_text(prompt_buffer, question_prompt);
        return prompt_buffer;
    }
    int h = record->prompt & kRefNumberMask;
    switch (record->prompt & kRefKindMask) {
    case kRefGlobal: {
        const std::uint8_t* p = global_address(h);
        if (p) {
            // The array starts with its size as a big-endian 16-bit number, followed by the text
            // after the header. The text may fill the array without a terminating zero, so the
            // search for its end stops at that size.
            std::size_t d1 = read_be16(p);
            std::size_t n = strnlen(reinterpret_cast<const char*>(p + kArrayHeaderSize), d1);
            std::snprintf(prompt_buffer, sizeof prompt_buffer, "%.*s", static_cast<int>(n),
                          reinterpret_cast<const char*>(p + kArrayHeaderSize));
            return prompt_buffer;
        }
        break;
    }
    case kRefMessage:
        copy_text(prompt_buffer, message_text(h));
        return prompt_buffer;
    case kRefNegMessage:
        copy_text(prompt_buffer, message_text(-h));
        return prompt_buffer;
    case kRefBuiltin: {
        const BuiltinVariable* b = h < kBuiltinVariableCount ? &builtin_variables[h] : nullptr;
        const char* p = static_cast<const char*>(global_data_address(h));
        if (p) {
            std::size_t limit = b && b->dim1 ? b->dim1 : kAnswerSize - 1;
            std::snprintf(prompt_buffer, sizeof prompt_buffer, "%.*s", static_cast<int>(strnlen(p, limit)), p);
            return prompt_buffer;
        }
        break;
    }
    default:
        break;
    }
    const char* name = argument_name(*record);
    // Only the part after the first double underscore is shown: a__lens_name gives lens_name, and
    // the later step turns it into "lens name". A name that ends in the double underscore is kept
    // whole.
    const char* part = std::strstr(name, "__");
    if (part && part[2])
        name = part + 2;
    int message = current_list_count > 0 && (record->flags & kArgMustMatchList) ? kMessagePromptChoice
                                                                                 : kMessagePromptName;
    format_message_into(prompt_buffer, sizeof prompt_buffer, message, {fmt_text(name)});
    underscores_to_spaces(prompt_buffer);
    return prompt_buffer;
}

// Fills the cell with the default and tells prompt_argument what to do: 0 asks without a default,
// 6 asks and offers default_text, 2 takes the cell without asking, and other results are errors.
// The decision combines the global prompt_mode with the record's field of the same name, m.
int argument_default(ArgumentDescriptor* record, char* buffer, ArgumentCell& cell, const char** default_text)
{
    *default_text = nullptr;
    int m = record->prompt_mode;
    int kind = record->default_value & kRefKindMask;
    int h = record->default_value & kRefNumberMask;
    // A record with m = 0 offers no default, so it has to be asked, unless prompt_mode is
    // negative; then it is filled with zero or an empty text.
    if (m == 0) {
        if (prompt_mode >= 0)
            return 0;
        kind = 0;
    }
    int r;
    if (prompt_mode < 0) {
        r = 2;
        // With -1 the declared default is ignored in favour of zero or an empty text, except for a
        // list argument in menu mode or while arguments are captured. Other negative modes use the
        // declared default.
        if (prompt_mode == -1 &&
            !((menu_mode > 0 && record->list != 0 && current_list_count > 0) || argument_capture_mode == 1))
            kind = 0;
    } else if (prompt_mode > 0) {
        // Records with m = 2 normally take their default unasked, and prompt_mode 1 leaves that
        // so. Mode 2, which ask_argument sets, asks for them as well, with a default if one is
        // declared.
        if (m == 2) {
            if (prompt_mode == 1) {
                r = 2;
            } else {
                if (kind == 0)
                    return 0;
                r = 6;
            }
        } else {
            r = 6;
        }
    } else if (m == 8 || menu_mode > 0 || argument_capture_mode == 1) {
        r = 2;
    } else if (m == 4) {
        // The condition is worked out just for m = 4: when it is false the default is taken
        // silently, otherwise the question is asked.
        r = condition_true(record->condition) == 0 ? 2 : 6;
    } else if (m == 2) {
        r = 2;
    } else {
        r = 6;
    }

    const int element = record->value_type & 3;
    const bool text = is_text_argument(record);
    cell.second_dimension = 0;
    if (record->value_type & 0x30) {
        cell.length = 1;
        if ((record->value_type & 0x30) == kShapeTwoDim)
            cell.second_dimension = 1;
        if (text)
            cell.value.p = buffer;
    } else {
        cell.length = 0;
    }
    cell.type = static_cast<std::int16_t>(element);

    if (kind == 0) {
        if (text) {
            buffer[0] = 0;
        } else {
            copy_text(buffer, "0");
            cell.value.i = 0;
            cell.value.r = 0;
            if (element != kTypeReal)
                cell.value.i = 0;
        }
        if (r == 6)
            *default_text = buffer;
        return r;
    }

    const char* shown = nullptr;  // the default text of a message or a text value
    switch (kind) {
    case kRefMessage:
    case kRefNegMessage: {
        // For a number, the message is merely what the prompt shows; the value behind it is 0.
        copy_text(default_text_buffer, message_text(kind == kRefMessage ? h : -h));
        shown = default_text_buffer;
        if (text)
            copy_text(buffer, default_text_buffer);
        else
            set_cell_number(cell, element, 0);
        break;
    }
    case kRefConstant: {
        double d = 0;
        if (!constant_value(h, &d))
            return kErrBadDefault;
        if (text)
            buffer[0] = 0;
        else
            set_cell_number(cell, element, d);
        break;
    }
    case kRefGlobal:
    case kRefBuiltin:
    case kRefPreference: {
        const void* source = nullptr;
        std::size_t text_limit = kAnswerSize - 1;
        if (kind == kRefGlobal) {
            const std::uint8_t* g = global_address(h);
            if (g && text) {
                // As with prompts, a global text has its size in front; the pointer is moved past
                // the header to the characters.
                text_limit = read_be16(g);
                g += kArrayHeaderSize;
            }
            source = g;
        } else if (kind == kRefBuiltin) {
            source = global_data_address(h);
            if (h < kBuiltinVariableCount && builtin_variables[h].dim1)
                text_limit = builtin_variables[h].dim1;
        } else {
            int type = 0;
            source = prompt_hooks.preference_variable ? prompt_hooks.preference_variable(h, &type) : nullptr;
            // The stored type must be the argument's own, since the bytes are read as that type
            // below.
            if (type != (text ? kPreferenceText : element))
                return kErrBadDefault;
        }
        if (!source)
            return kErrBadDefault;
        if (text) {
            const char* s = static_cast<const char*>(source);
            std::size_t n = strnlen(s, text_limit < kAnswerSize - 1 ? text_limit : kAnswerSize - 1);
            std::memcpy(buffer, s, n);
            buffer[n] = 0;
            shown = buffer;
        } else {
            set_cell_number(cell, element, read_number(source, element));
        }
        // Such a default must be one of the list's entries and is shown by the entry's name
        // instead of its value. Changing kind to kRefListEntry keeps the code below from replacing
        // that name with a formatted number.
        if (record->flags & kArgMustMatchList) {
            if (text)
                cell.length = static_cast<std::int16_t>(std::strlen(buffer) + 1);
            int index = value_to_list_index(cell);
            if (index < 0)
                return kErrBadDefault;
            kind = kRefListEntry;
            copy_text(default_text_buffer, skip_brace_prefix(current_list[index].name));
            *default_text = default_text_buffer;
        }
        break;
    }
    case kRefListEntry: {
        if (h < current_list_count) {
            copy_text(default_text_buffer, skip_brace_prefix(current_list[h].name ? current_list[h].name : ""));
            *default_text = default_text_buffer;
            const char* v = parse_flag_bits(current_list[h].value ? current_list[h].value : "");
            if (text)
                copy_text(buffer, v);
            else if (v && *v)
                set_cell_number(cell, element, parse_decimal(v, element));
            else
                set_cell_number(cell, element, h);  // a list without values stands for positions
        } else {
            *default_text = buffer;
            if (!text)
                set_cell_number(cell, element, 0);
        }
        break;
    }
    default:
        break;
    }
    // The length includes the terminating zero, so "abc" gives 4 and an empty text 1.
    if (text)
        cell.length = static_cast<std::int16_t>(std::strlen(buffer) + 1);

    if (r != 6) {
        *default_text = nullptr;
        return r;
    }
    if (kind == kRefListEntry)
        return r;
    if (shown) {
        if (shown != default_text_buffer)
            copy_text(default_text_buffer, shown);
    } else if (element == kTypeChar && !text) {
        // Printable characters are shown in quotes and the rest by their code: 65 becomes 'A',
        // while 10 and the space, 32, stay numbers.
        int c = static_cast<std::uint8_t>(cell.value.i);
        if (c > ' ' && c < 127)
            std::snprintf(default_text_buffer, sizeof default_text_buffer, "'%c'", c);
        else
            std::snprintf(default_text_buffer, sizeof default_text_buffer, "%d", c);
    } else if (element == kTypeReal) {
        copy_text(default_text_buffer, format_real(cell.value.r, 2, 0));
    } else {
        std::snprintf(default_text_buffer, sizeof default_text_buffer, "%d", cell.value.i);
    }
    *default_text = default_text_buffer;
    return r;
}

// Turns answer_text into a value, trying the current list first. A text is kept in buffer; for a
// number, buffer holds the expression to compile.
int convert_argument_text(ArgumentDescriptor* record, char* buffer, ArgumentCell& cell)
{
    cell.second_dimension = 0;
    const int saved_count = current_list_count;
    const bool text = is_text_argument(record);
    answer_text[kAnswerSize - 1] = 0;
    if (current_list_count > 0) {
        int index = -1;
        const char* value = match_list_entry(answer_text, &index);
        if (index >= 0) {
            // An entry without a value gives its name to a text argument and its position to a
            // number, so choosing the third entry puts "2" into buffer, which is then compiled as
            // if it had been typed.
            if (value && *value)
                copy_text(buffer, value);
            else if (text)
                copy_text(buffer, skip_brace_prefix(current_list[index].name ? current_list[index].name : ""));
            else
                std::snprintf(buffer, kAnswerSize, "%d", index);
        } else if (record && (record->flags & kArgMustMatchList)) {
            set_message_subject(answer_text);
            return kErrNoMatch;
        } else {
            // The answer is not from the list, so the list is switched off for the rest of the
            // conversion. Its count is restored on an error, because the question will be asked
            // again with the same choices.
            current_list_count = 0;
            copy_text(buffer, answer_text);
        }
    } else {
        copy_text(buffer, answer_text);
    }
    int e;
    if (text) {
        cell.type = kTypeChar;
        cell.value.p = buffer;
        // The preference is put in before the length is checked, so the limits apply to the text
        // that is stored and not to what was typed.
        e = string_preference(buffer);
        if (e == 0) {
            cell.length = static_cast<std::int16_t>(std::strlen(buffer) + 1);
            e = check_string_length(record, std::strlen(buffer));
        }
    } else {
        ExpressionValue v;
        e = run_nested_command(COMPILE_EXPRESSION, buffer, &v, 0);
        if (e == 0)
            e = store_argument_value(record, v, cell);
    }
    if (e)
        current_list_count = saved_count;
    return e;
}

// Repeats the question until an answer is accepted, the user cancels or an error rules out another
// try. On success the cell is filled, and a text value points into buffer.
int prompt_argument(ArgumentDescriptor* record, char* buffer, ArgumentCell& cell)
{
    if (!record)
        return kCancelled;
    while (true) {
        const char* default_text = nullptr;
        // The default is made anew on each pass, because converting a refused answer may have
        // overwritten both buffer and cell.
        int r = argument_default(record, buffer, cell, &default_text);
        if (r != 0 && r != 6) {
            // The mark records that the value was filled in without asking: -1 when prompt_mode
            // was negative, otherwise 1.
            cell.mark = static_cast<std::int16_t>(prompt_mode < 0 ? -1 : 1);
            prompt_mode = 0;
            prompt_pending = 0;
            return r == 2 ? 0 : r;
        }
        // An argument that has to be asked after all ends menu mode, so later arguments are no
        // longer filled in silently on its account.
        if (menu_mode > 0)
            menu_mode = 0;
        if (reading_outside_file()) {  // a line of a file never asks: its default stands, or it fails
            if (default_text) {
                finish_prompt();
                return 0;
            }
            return argument_missing_in_file(prompt_text(record));
        }
        // The default text lies in a buffer shared with later conversions, so the comparison with
        // the answer uses a copy.
        char shown_default[kAnswerSize];
        if (default_text)
            copy_text(shown_default, default_text);
        answer_text[0] = 0;
        int asked = prompt_hooks.prompt_for_input
                        ? prompt_hooks.prompt_for_input(prompt_text(record), answer_text,
                                                        default_text ? shown_default : nullptr, record->flags)
                        : kCancelled;
        answer_text[kAnswerSize - 1] = 0;
        if (asked != 0) {
            finish_prompt();
            return asked;
        }
        // An unchanged default is not converted again, since the cell already holds its value. The
        // shown text may be a rounded real, an entry's name or a message, and compiling it could
        // give another value or an error.
        if (default_text && std::strcmp(answer_text, shown_default) == 0) {
            if (prompt_hooks.append_prompt_answer)
                prompt_hooks.append_prompt_answer(answer_text, record->flags & 8);
            answer_text[0] = 0;
            finish_prompt();
            return 0;
        }
        // Cleared first, so that a nonzero value afterwards belongs to this answer.
        nested_compile_error = 0;
        int e = convert_argument_text(record, buffer, cell);
        if (e == 0) {
            if (prompt_hooks.append_prompt_answer)
                prompt_hooks.append_prompt_answer(answer_text, record->flags & 8);
            finish_prompt();
            return 0;
        }
        // An answer that does not compile was reported by the expression compiler; like any
        // other bad answer it is asked again rather than cancelling the command.
        bool typing_mistake = e == kCancelled && nested_compile_error != 0;
        // Without a running main loop the error goes back to the caller, as asking again could
        // repeat without end.
        if ((e == kCancelled && !typing_mistake) || e == kOutOfMemory || !main_loop_running) {
            finish_prompt();
            return e;
        }
        prompt_pending = 1;
        if (!typing_mistake)
            report_error(e);
    }
}

// Asks even for records that normally take their default silently. The list is resolved before the
// prompt, since both the default and the answer are looked up in it; question_open is true just
// while the prompt runs.
int ask_argument(int record_number, ArgumentCell& cell)
{
    ArgumentDescriptor* record = argument_record(record_number);
    if (!record)
        return kCancelled;
    int e = resolve_argument_list(record);
    if (e)
        return e;
    prompt_mode = 2;
    cell.mark = 0;
    question_open = true;
    e = prompt_argument(record, ask_buffer, cell);
    question_open = false;
    return e;
}

int ask_question(int record_number, const char* question, int text_limit, ArgumentCell& cell)
{
    // The former question is saved and restored, so one question can be asked while another is
    // being handled. The record is compared by address, so the text and limit apply to this record
    // alone.
    const ArgumentDescriptor* saved_record = question_record;
    const char* saved_prompt = question_prompt;
    int saved_limit = question_text_limit;
    question_record = argument_record(record_number);
    question_prompt = question;
    question_text_limit = text_limit;
    int e = ask_argument(record_number, cell);
    question_record = saved_record;
    question_prompt = saved_prompt;
    question_text_limit = saved_limit;
    return e;
}

// Makes the entry matching the cell the record's default, or the first entry if none matches. The
// record itself is changed, so this lasts beyond the next prompt. The result is the new reference,
// or 0 if nothing was changed.
int set_list_argument_default(int record_number, const ArgumentCell& cell)
{
    ArgumentDescriptor* record = argument_record(record_number);
    if (!record || current_list_count <= 0)
        return 0;
    int index = value_to_list_index(cell);
    if (index < 0)
        index = 0;
    record->default_value = static_cast<std::uint16_t>(kRefListEntry | index);
    // With mode 0 argument_default would ignore the new default; 6 makes it ask and offer it.
    if (record->prompt_mode == 0)
        record->prompt_mode = 6;
    return record->default_value;
}

// On failure the count is set to 0, so that entries left from another list are not taken for this
// one's.
int load_argument_list(int record_number)
{
    int e = resolve_argument_list(argument_record(record_number));
    if (e)
        current_list_count = 0;
    return e;
}

int acquire_function_parameter(int entry, int marker, ArgumentCell& cell)
{
    // A text parameter points into this static buffer, so it must be used or copied before the
    // next parameter is acquired.
    static char buffer[kAnswerSize];
    ArgumentDescriptor* record = argument_record(entry & kArgumentNumberMask);
    if (!record)
        return kCancelled;
    int e = resolve_argument_list(record);
    if (e)
        return e;
    // BC_ASK requests the question, BC_SILENT fills the parameter without one, and another marker
    // leaves the choice to the record.
    prompt_mode = marker == BC_ASK ? 1 : marker == BC_SILENT ? -1 : 0;
    cell = ArgumentCell{};
    return prompt_argument(record, buffer, cell);
}

int store_function_parameter(int entry, const ExpressionValue& value, ArgumentCell& cell)
{
    // An unknown record number gives a null record, with which the value is stored under its own
    // type and without limits.
    return store_argument_value(argument_record(entry & kArgumentNumberMask), value, cell);
}

}  // namespace vr
