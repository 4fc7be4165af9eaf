/*
 * Builds the text of failures and numbered messages and sends it to the message line, a box or the
 * text output. report_failure writes a context line into error_buffer, and report_error then
 * appends the argument name and the message behind it and shows the whole. Texts are fetched by
 * message_copy and filled by format_checked. The buffers are shared and overwritten by later
 * calls: message_buffer_text carries a finished text to a report of -9998, message_subject holds
 * the value for the next report, and name_buffer returns names. The list functions read whatever
 * list is current when they are called.
 */
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_table.h"
#include "framework/command/compiler.h"
#include "framework/command/interpreter.h"
#include "framework/command/lexer.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"

namespace vr {

char message_buffer_text[kErrorBufferSize];
char error_buffer[kErrorBufferSize];
char message_subject[256];
ReportHooks report_hooks;
bool message_box_asking = false;
bool debug_mode = false;

namespace {

// Shared by the command_name functions, brace_text, list_value_name and list_value_text. A result
// holds until the next of these calls and is cut to 47 characters, so append or copy it at once,
// as report_failure does.
char name_buffer[kNameBufferSize];
// Length of the context line at the start of error_buffer during one report.
int context_prefix = 0;

void copy_bounded(char* out, std::size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// The text of message n as a copy, since the ring may be overwritten by the next fetch.
std::string message_copy(int n, int* kind)
{
    int k = 0;
    std::string text = message_text_kind(n, k);
    if (kind)
        *kind = k;
    return text;
}

// A message text formatted with the values given; a text whose conversions ask for other
// values stays as it is.
std::string format_checked(const std::string& text, std::span<const FormatArg> args)
{
    std::string out;
    checked_format(out, text.c_str(), args);
    return out;
}
std::string format_checked(const std::string& text, std::initializer_list<FormatArg> args)
{
    return format_checked(text, std::span<const FormatArg>(args.begin(), args.size()));
}

// Where a text is shown: the message line while the main loop runs, else a box.
void show_text(const char* text, int kind)
{
    // The kind reaches the message line only; a box gets the text alone. Without the matching hook
    // nothing is shown.
    if (main_loop_running) {
        if (output_hooks.show_message_line)
            output_hooks.show_message_line(text, kind);
    } else if (output_hooks.show_box) {
        output_hooks.show_box(text);
    }
}

const char* into_name_buffer(const char* text)
{
    copy_bounded(name_buffer, sizeof name_buffer, text);
    return name_buffer;
}

// The name of argument position `position` of a command row or function, or null when the
// position has no descriptor.
const char* argument_name_at(int row, int position)
{
    int number = argument_record_of_command(row, position);
    if (number < 2 || static_cast<std::size_t>(number) >= definitions.arguments.size())
        return nullptr;
    return argument_name(definitions.arguments[static_cast<std::size_t>(number)]);
}

// The current list's entry that stands for value n, or -1.
int list_entry_of_value(int n)
{
    if (current_list_count <= 0)
        return -1;
    bool with_values = false;
    for (int i = 0; i < current_list_count; ++i)
        if (current_list[i].value && current_list[i].value[0])
            with_values = true;
    // Without any values the position is the value: in a list of three, n = 2 gives entry 2 and n
    // = 3 gives -1.
    if (!with_values)
        return n >= 0 && n < current_list_count ? n : -1;
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "%d", n);
    int at_entry = -1;
    for (int i = 0; i < current_list_count; ++i) {
        const char* v = current_list[i].value;
        if (!v)
            continue;
        // Control characters in front of a value are not part of it. The rest is compared as text,
        // so "5" matches 5 but "05" does not.
        while (*v && static_cast<unsigned char>(*v) < 32)
            ++v;
        if (std::strcmp(v, wanted) != 0)
            continue;
        const char* name = current_list[i].name ? current_list[i].name : "";
        // A name starting with '@' is only a fallback: the first such match is remembered, and a
        // later entry with the same value and a plain name wins over it.
        if (name[0] != '@')
            return i;
        if (at_entry < 0)
            at_entry = i;
    }
    return at_entry;
}

}  // namespace

char* message_buffer() { return message_buffer_text; }

void set_message_subject(const char* text) { copy_bounded(message_subject, sizeof message_subject, text); }

void format_message_into(char* out, int size, int n, std::initializer_list<FormatArg> args)
{
    std::string text = format_checked(message_copy(n, nullptr), args);
    // A size of 0 or less leaves out untouched; otherwise the text is cut to size - 1 characters
    // and terminated.
    if (size > 0)
        copy_bounded(out, static_cast<std::size_t>(size), text.c_str());
}

void format_message_string(int n, std::initializer_list<FormatArg> args)
{
    format_message_into(message_buffer_text, sizeof message_buffer_text, n, args);
}

void format_message_string(int n, std::span<const FormatArg> args)
{
    copy_bounded(message_buffer_text, sizeof message_buffer_text, format_checked(message_copy(n, nullptr), args).c_str());
}

std::vector<FormatArg> offered_message_values(int n, std::span<const double> numbers, const char* text)
{
    std::vector<FormatType> types;
    std::vector<FormatArg> values;
    // A format that cannot be read gives an empty list, and the checked formatter then leaves the
    // message as it stands.
    if (!format_value_types(message_text(n), types)) return values;
    std::size_t next = 0;
    bool text_taken = false;
    for (FormatType t : types) {
        if (t == FormatType::Text) {
            // There is one text to offer, so a second %s empties the whole list. A partly filled
            // list is not returned, because the values would not match the conversions.
            if (text_taken) return {};
            text_taken = true;
            values.push_back(fmt_text(text ? text : ""));
            continue;
        }
        // With one number offered, "%d of %d" takes it for the first conversion and finds none for
        // the second, so no values are returned.
        if (next >= numbers.size()) return {};
        const double v = numbers[next++];
        // llround has no defined result for NaN, infinity or values beyond long long, so these
        // become 0. An ordinary 2.5 becomes 3. A real conversion below gets v unchanged.
        const long long whole = std::isfinite(v) && std::fabs(v) < 9e18 ? std::llround(v) : 0;
        if (t == FormatType::Int) values.push_back(fmt_int(whole));
        else if (t == FormatType::Char) values.push_back(fmt_char(static_cast<int>(whole)));
        else values.push_back(fmt_real(v));
    }
    return values;
}

void show_offered_message(int n, double number, const char* text)
{
    if (n == 0) {
        show_format("%s", text ? text : "");
        return;
    }
    show_message(n, offered_message_values(n, std::span<const double>(&number, 1), text));
}

int format_offered_message(int n, double number, const char* text)
{
    // The text is only stored here; the returned -9998 makes report_error take it from the message
    // buffer, so nothing may format another message in between.
    format_message_string(n, offered_message_values(n, std::span<const double>(&number, 1), text));
    return kShownMessage;
}

void print_offered_message(int n, double number, const char* text)
{
    print_message(n, offered_message_values(n, std::span<const double>(&number, 1), text));
}

int report_error(int n)
{
    if (n == kCancelled)
        return 0;
    // Stays the kind of a text from the message buffer, which has no message number to take a kind
    // from. Such a text therefore gets the argument name in front too.
    int kind = kMessageKindError;
    std::string text;
    if (n == kShownMessage)
        text = message_buffer_text;
    else
        text = message_copy(n, &kind);

    // Keeps the context line that report_failure left at the start of error_buffer. Called
    // directly, the prefix is 0 and the report starts empty. The copy is needed because
    // error_buffer is rewritten below.
    std::string out(error_buffer, static_cast<std::size_t>(context_prefix));
    if (kind == kMessageKindError && argument_context_row >= 0 && argument_context_position >= 0) {
        const char* name = argument_name_at(argument_context_row, argument_context_position);
        if (name && *name) {
            std::string shown = name;
            for (char& c : shown)
                if (c == '_')
                    c = ' ';
            out += shown;
        } else {
            // An argument without a name is shown by its number counted from 1, so position 0
            // reads as argument 1.
            out += format_checked(message_copy(kMessageArgumentNumber, nullptr),
                                  {fmt_int(argument_context_position + 1)});
        }
        out += ": ";
    }

    if (n == kShownMessage) {
        // Already formatted: a '%' in it (a file name, say) is shown as it stands.
        out += text;
    } else {
        std::string subject;
        if (message_subject[0]) {
            subject = message_subject;
            // Subjects of up to 32 characters stay whole; one of 33 or more becomes 17 characters
            // plus "...", 20 in all.
            if (subject.size() > kSubjectLimit)
                subject = subject.substr(0, 17) + "...";
        }
        std::vector<FormatType> types;
        // The formatter wants the values to match the conversions, so a message without any gets
        // none. Any other gets the subject as its single text, even when it is empty; a message
        // asking for a number is then shown as it stands.
        if (format_value_types(text.c_str(), types) && types.empty())
            out += format_checked(text, {});
        else
            out += format_checked(text, {fmt_text(subject.c_str())});
    }
    copy_bounded(error_buffer, sizeof error_buffer, out.c_str());
    show_text(error_buffer, kind);
    // Cleared so that the subject cannot turn up in a later, unrelated message. The early return
    // for kCancelled leaves it set.
    message_subject[0] = 0;
    return 0;
}

void report_failure(int error)
{
    if (error == kCancelled)
        return;
    std::string context;
    // The failure counts as a compile error only when the compiler still holds this same code;
    // otherwise the context comes from what was running.
    if (error != 0 && compiler.pending_error == error) {
        if (lexer.count_lines && compiler.error_line > 0)
            context = format_checked(message_copy(kMessageCompileErrorAt, nullptr),
                                     {fmt_int(compiler.error_line), fmt_text(failed_cache_name)});
        else
            context = message_copy(kMessageCompileError, nullptr);
    } else {
        // From the narrowest context to the widest: the argument being acquired, the function
        // running, the command, and last just the line.
        if (argument_context_row >= 0 && argument_context_position >= 0) {
            context = message_copy(kMessageInArgument, nullptr);
            context += command_name(argument_context_row);
        } else if (current_function >= 0) {
            context = message_copy(kMessageInCommand, nullptr);
            context += "*";
            context += command_name(kFunctionValue + current_function);
        } else if (current_command >= 0) {
            context = message_copy(kMessageInCommand, nullptr);
            context += command_name(current_command);
        } else {
            context = message_copy(kMessageInLine, nullptr);
        }
        context += ": ";
    }
    context += "\n";
    copy_bounded(error_buffer, sizeof error_buffer, context.c_str());
    // Measured in the buffer and not in context, as the copy may have been cut. report_error keeps
    // this many characters, and the reset to 0 after it stops later reports from inheriting the
    // context.
    context_prefix = static_cast<int>(std::strlen(error_buffer));
    report_error(error);
    context_prefix = 0;
    print_mpx_traceback(call_depth);
}

void print_mpx_traceback(int depth)
{
    if (!debug_mode || depth <= 0)
        return;
    output_line(message_copy(kMessageCalledFrom, nullptr).c_str());
    // Limits the loop to the entries of call_stack when the depth has run past the maximum.
    if (depth > kMaxCallDepth + 1)
        depth = kMaxCallDepth + 1;
    // Innermost call first. Entry 0 is not printed.
    for (int k = depth; k >= 1; --k) {
        std::string line = "   ";
        line += command_name(call_stack[k]);
        output_line(line.c_str());
    }
}

void show_value_message(const ExpressionValue& value)
{
    char text[64];
    if (value.type == TYPE_REAL)
        copy_bounded(text, sizeof text, format_real(value.r, 2, 0));
    else
        std::snprintf(text, sizeof text, "%d", value.i);
    // The value travels as the subject, which report_error puts into the %s of message -74.
    set_message_subject(text);
    report_error(kMessageShowValue);
}

int show_message(int n, std::initializer_list<FormatArg> args)
{
    return show_message(n, std::span<const FormatArg>(args.begin(), args.size()));
}

int show_message(int n, std::span<const FormatArg> args)
{
    int kind = 0;
    std::string text = format_checked(message_copy(n, &kind), args);
    copy_bounded(error_buffer, sizeof error_buffer, text.c_str());
    show_text(error_buffer, kind);
    return 0;
}

int show_message_box(int n, std::initializer_list<FormatArg> args)
{
    if (n == 0)
        n = kMessageGoOn;
    int kind = 0;
    std::string text = format_checked(message_copy(n, &kind), args);
    copy_bounded(error_buffer, sizeof error_buffer, text.c_str());
    // Must be tested before the question is asked, or reading a file would stop to wait for an
    // answer.
    if (reading_outside_file()) {
        // Nobody is asked while a file is read: the question becomes a notice and OK stands.
        show_text(error_buffer, kind);
        return 0;
    }
    message_box_asking = true;
    // Without a hook the answer counts as OK. Any answer other than 0 is returned as kCancelled.
    int answer = report_hooks.confirm_message ? report_hooks.confirm_message(error_buffer, kind) : 0;
    message_box_asking = false;
    return answer == 0 ? 0 : kCancelled;
}

const char* command_name(int row) { return into_name_buffer(name_of_value(row, 0, 1)); }
const char* command_name_full(int row) { return into_name_buffer(name_of_value(row, 0, 0)); }
const char* command_name_short(int row) { return into_name_buffer(name_of_value(row, 1, 1)); }

const char* skip_brace_prefix(const char* text)
{
    // "{abc}  Name" gives "Name". A text without a prefix, or with an unclosed one, comes back
    // whole. The result points into text, so it lives no longer than text does.
    if (!text || text[0] != '{')
        return text;
    const char* close = std::strchr(text, '}');
    if (!close)
        return text;
    ++close;
    while (*close == ' ')
        ++close;
    return close;
}

const char* brace_text(const char* text)
{
    if (!text)
        return into_name_buffer("");
    const char* close = text[0] == '{' ? std::strchr(text, '}') : nullptr;
    if (!close)
        return into_name_buffer(text);
    // The characters between the braces: in "{abc} Name" the close is at index 4, so n = 4 - 1 =
    // 3. An unclosed brace was handled above by copying the whole text.
    std::size_t n = static_cast<std::size_t>(close - text - 1);
    if (n >= sizeof name_buffer)
        n = sizeof name_buffer - 1;
    std::memcpy(name_buffer, text + 1, n);
    name_buffer[n] = 0;
    return name_buffer;
}

void underscores_to_spaces(char* text)
{
    for (; text && *text; ++text)
        if (*text == '_')
            *text = ' ';
}

const char* list_value_name(int n)
{
    int i = list_entry_of_value(n);
    into_name_buffer(i >= 0 ? skip_brace_prefix(current_list[i].name) : "");
    // Done on the copy in name_buffer, so the list entry keeps its underscores.
    underscores_to_spaces(name_buffer);
    return name_buffer;
}

const char* list_value_text(int n)
{
    int i = list_entry_of_value(n);
    if (i >= 0)
        brace_text(current_list[i].name);
    else
        into_name_buffer("");
    underscores_to_spaces(name_buffer);
    return name_buffer;
}

void print_list_columns(int columns, int width, int indent)
{
    if (columns < 1)
        columns = 1;
    if (width <= 0)
        width = 80 / columns;
    // With 3 columns the default width is 80 / 3 = 26, and a line capacity of 80 gives an indent
    // of (80 % 3) / 2 = 1.
    if (indent <= 0)
        indent = (output_line_state.capacity % columns) / 2;
    int column = 0;
    for (int i = 0; i < current_list_count; ++i) {
        if (column == 0)
            output_spaces(indent);
        const char* name = skip_brace_prefix(current_list[i].name ? current_list[i].name : "");
        output_write(name, 0);
        output_spaces(width - static_cast<int>(std::strlen(name)));
        if (++column == columns) {
            output_newline();
            column = 0;
        }
    }
    // Ends a last row that is not full; a full one was already ended in the loop.
    if (column != 0)
        output_newline();
}

int print_ctable_text(int key1, int key2, int tagged)
{
    if (command_table_flags(current_command) < 0)
        return 0;
    int bit7 = (command_table_record_flags() & kTaggedHeadings) ? 1 : 0;
    // A record without the bit prints nothing here; the 0 returned tells the caller that it has no
    // tagged headings. With the bit set, 1 is returned even if no text is found.
    if (tagged && !bit7)
        return 0;
    const char* text = ctable_find_text(key1, key2);
    if (!text)
        return bit7;
    if (!tagged) {
        output_text(text);
        return bit7;
    }
    std::string all = text;
    std::size_t start = 0;
    bool first = true;
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        // Newlines go between lines, so the last line is left open for the caller to end.
        if (!first)
            output_newline();
        first = false;
        // Splits off the '@' characters at the end of the line: "Total@@" writes "Total" as a
        // tagged field and passes "@@" to output_text. An empty line writes neither part.
        std::size_t run = line.size();
        while (run > 0 && line[run - 1] == '@')
            --run;
        if (run > 0) {
            output_field_tag(kFieldCommandTable, 0);
            output_write(line.substr(0, run).c_str(), 0);
        }
        if (run < line.size())
            output_text(line.c_str() + run);
        if (end == all.size())
            break;
        start = end + 1;
    }
    return bit7;
}

void print_message(int n, std::initializer_list<FormatArg> args)
{
    print_message(n, std::span<const FormatArg>(args.begin(), args.size()));
}

void print_message(int n, std::span<const FormatArg> args)
{
    output_text(format_checked(message_copy(n, nullptr), args).c_str());
}

void gfx_print_message(int n, std::initializer_list<FormatArg> args)
{
    std::string text = format_checked(message_copy(n, nullptr), args);
    if (output_hooks.draw_graphics_text)
        output_hooks.draw_graphics_text(text.c_str());
}

void output_label_message(int kind, int ident, int marked, int n)
{
    // Bit 0x8000 in kind overrides marked. A marked kind of 5 gives 0x3005, an unmarked one
    // 0x2005.
    int field = (!(kind & 0x8000) && marked) ? (kind | 0x3000) : (kind | 0x2000);
    output_field_tag(field, ident);
    std::string text = "  ";
    if (n != 0)
        text += message_copy(n, nullptr);
    output_text(text.c_str());
}

void output_label_text(int kind, int row, int column, int marked, const char* text)
{
    int field = (!(kind & 0x8000) && marked) ? (kind | 0x3000) : (kind | 0x2000);
    // Packs the position into one number: row 3, column 2 gives 3 + 1024 * 18 = 18435. Rows must
    // stay below 1024, or they run into the next column; the 16 keeps columns down to -16 from
    // going negative.
    output_field_tag(field, row + 1024 * (column + 16));
    output_text(text ? text : "  ");
}

}  // namespace vr
