/*
 * Prints the running command's argument vector as sheet rows and takes a value delivered by the
 * sheet back into an argument cell. The printing is one pass in argument order: each argument's
 * list is loaded into the shared current_list, which the entry helpers read, so their answers hold
 * only until the next load. A choice found on the way marks later arguments as hidden, which is
 * why the order matters. Printing can also change a value that its list does not contain. The way
 * back works on a copy of the cell and replaces the cell only after the conversion has succeeded.
 */
#include "framework/windows/sheet_arguments.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_table.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"

namespace vr {

namespace {

constexpr int kHiddenField = 0xc000;
constexpr int kValueIdent = 999;
// Narrowest value field. The number formats below pad to the same width: "%5d" with 6 blanks and
// "%3d" with 8 blanks both come to 11 characters.
constexpr int kShortestValue = 11;

bool has_ctable_text(int a, int b) { return ctable_find_text_of(current_command, a, b) != nullptr; }

// The list entries shown as choices: an "@" first entry of a list of two or more is not.
bool entry_shown(int j)
{
    const char* name = current_list[j].name ? current_list[j].name : "";
    return !(j == 0 && current_list_count >= 2 && name[0] == '@');
}

const char* entry_name(int j) { return skip_brace_prefix(current_list[j].name ? current_list[j].name : ""); }

const char* entry_value(int j) { return current_list[j].value ? current_list[j].value : ""; }

// The number a value text stands for, after its leading control characters.
int entry_number(int j)
{
    // The unsigned comparison keeps characters from 128 up from counting as negative and being
    // skipped as control characters. A byte 1 followed by "7" gives 7; a text without digits gives
    // 0.
    const char* v = entry_value(j);
    while (*v && static_cast<unsigned char>(*v) < 32)
        ++v;
    return std::atoi(v);
}

int integer_value(const ArgumentCell& c)
{
    // A char argument is read unsigned, so a stored byte of 200 compares as 200 and not as -56.
    return c.type == kTypeChar ? static_cast<unsigned char>(c.value.c) : c.value.i;
}

// The length tells the two uses of kTypeChar apart: 0 is a single small number in value.c, more
// than 0 is a text behind value.p.
bool is_text(const ArgumentCell& c) { return c.type == kTypeChar && c.length > 0; }

// Widens only: a text longer than width comes back whole, so callers can't rely on an exact width.
std::string pad(std::string s, int width)
{
    if (static_cast<int>(s.size()) < width)
        s.append(static_cast<std::size_t>(width - static_cast<int>(s.size())), ' ');
    return s;
}

// A value that matches no entry of its must-match list becomes the list's first entry.
void replace_by_first_entry(ArgumentCell& c)
{
    // With no entry to take, the value is cleared according to its type. An empty text has length
    // 1 because lengths count the terminating zero.
    if (current_list_count == 0) {
        if (c.type == kTypeReal)
            c.value.r = 0.0;
        else if (is_text(c)) {
            if (c.value.p)
                static_cast<char*>(c.value.p)[0] = 0;
            c.length = 1;
        } else if (c.type == kTypeChar)
            c.value.c = 0;
        else
            c.value.i = 0;
        return;
    }
    const char* v = entry_value(0);
    if (c.type == kTypeReal) {
        c.value.r = std::atof(parse_flag_bits(v));
    } else if (is_text(c)) {
        // A text entry without a value of its own stands for its name.
        const char* t = v[0] ? parse_flag_bits(v) : entry_name(0);
        if (c.value.p) {
            std::snprintf(static_cast<char*>(c.value.p), kAnswerSize, "%s", t);
            c.length = static_cast<std::int16_t>(std::strlen(static_cast<char*>(c.value.p)) + 1);
        }
    } else {
        // An entry without a value stands for its position in the list, which is 0 for the first.
        // The search for the chosen entry in print_command_arguments uses the same rule.
        int n = v[0] ? entry_number(0) : 0;
        if (c.type == kTypeChar)
            c.value.c = static_cast<char>(n);
        else
            c.value.i = n;
    }
}

}  // namespace

const char* ctable_find_text_of(int row, int key_a, int key_b)
{
    // The row is passed only to command_table_flags and not to the text lookup, so keep this call
    // ahead of the lookup. A negative row or negative flags mean there is no text.
    if (row < 0 || command_table_flags(row) < 0)
        return nullptr;
    return ctable_find_text(key_a, key_b);
}

void print_command_arguments()
{
    const int row = current_command;
    set_sheet_title_and_help(1, 1);
    bool header = has_ctable_text('[', ']');
    if (header) {
        print_ctable_text('[', ']', 0);
        output_newline();
    }
    // Marks outlive a printing, so all are cleared first; otherwise an argument hidden by an
    // earlier choice would stay hidden after the choice has changed.
    for (int i = 0; i < arg_count; ++i)
        if (arg_vector[i])
            arg_vector[i]->mark = 0;
    for (int i = 0; i < arg_count; ++i) {
        ArgumentCell* cp = arg_vector[i];
        if (!cp)
            continue;
        ArgumentCell& c = *cp;
        bool hidden = c.mark == -1;
        // Without a header text a hidden argument gets no row at all; with one it keeps its row,
        // greyed or blank.
        if (hidden && !header)
            continue;
        int record = argument_record_of_command(row, i);
        const ArgumentDescriptor* d = argument_record(record);
        // The first argument of this sort ends the rows: neither it nor any argument after it is
        // printed. An argument without a descriptor does not stop the loop.
        if (d && d->prompt_mode == 2 && d->default_value == 0)
            break;
        bool integer = c.type == kTypeInt || (c.type == kTypeChar && c.length == 0);
        int kind = record >= 0 ? argument_list_kind(record) : 0;
        // A list that fails to load leaves must_match false, so the argument is printed as a plain
        // value instead of being checked against whatever list is current.
        bool loaded = kind != 0 && load_argument_list(record) == 0;
        bool must_match = loaded && (kind == 2 || kind == 4);
        int width = 0, chosen = -1;
        if (must_match) {
            // One common width for all the names of the list: at least 4, a text argument's
            // maximum if it has one, and the longest name shown. "Left" and "Center" give 6.
            width = 4;
            if (is_text(c)) {
                int max = argument_max_int(record);
                if (max != 0)
                    width = max;
            }
            for (int j = 0; j < current_list_count; ++j)
                if (entry_shown(j))
                    width = std::max(width, static_cast<int>(std::strlen(entry_name(j))));
            if (integer && !hidden) {
                for (int j = 0; j < current_list_count; ++j) {
                    // An entry with a value text matches by its number, one without by its
                    // position. The first match wins, and chosen stays -1 if there is none.
                    bool match = entry_value(j)[0] ? entry_number(j) == integer_value(c) : j == integer_value(c);
                    if (match) {
                        chosen = j;
                        break;
                    }
                }
                if (chosen >= 0 && entry_value(chosen)[0] == 1) {
                    // Called for its side effect of filling list_pick_bits; the returned text is
                    // not needed here.
                    parse_flag_bits(entry_value(chosen));
                    std::uint32_t kept = ~list_pick_bits;
                    // A set bit hides the argument of that index, but only behind the current one:
                    // bits 0x0c at argument 1 hide arguments 2 and 3. The test k < 32 keeps the
                    // shift within the word, and arguments from 32 on count as not kept. Since
                    // only later rows are marked, the same pass still sees the marks in time.
                    for (int k = i + 1; k < arg_count; ++k)
                        if (arg_vector[k] && !(k < 32 && (kept & (1u << k))))
                            arg_vector[k]->mark = -1;
                }
            }
        }
        const int field_kind = row + (hidden ? kCellGreyed : 0);
        print_ctable_text(i, '\\', 0);
        if (kind == 2 && loaded && integer && current_list_count < 10) {
            for (int j = 0; j < current_list_count; ++j) {
                if (!entry_shown(j))
                    continue;
                output_text(" ");
                // The leading blank is counted in the padding, so "On" at width 4 becomes a blank,
                // "On" and two more blanks, and the texts appended from the command table line up.
                std::string text = pad(std::string(" ") + entry_name(j), width + 1);
                if (const char* choice = ctable_find_text_of(row, i, j))
                    text += choice;
                output_label_text(field_kind, j, i, j == chosen, text.c_str());
            }
            print_ctable_text(i, ']', 0);
            output_newline();
            continue;
        }
        if (hidden) {
            int w = std::max(width, kShortestValue);
            output_field_tag_col(kHiddenField, kValueIdent, i);
            output_text(std::string(static_cast<std::size_t>(w), ' ').c_str());
        } else if (must_match) {
            int index = value_to_list_index(c);
            if (index < 0) {
                // The argument itself is changed here, not just its display, so that the command
                // holds the value the row shows. With an empty list the index stays -1 and the
                // name is blank.
                replace_by_first_entry(c);
                index = current_list_count > 0 ? 0 : -1;
            }
            std::string name = pad(index >= 0 ? entry_name(index) : "", width);
            output_field_tag_col(row + kClassHatched, kValueIdent, i);
            output_text(name.c_str());
            if (static_cast<int>(name.size()) < kShortestValue)
                output_text(std::string(static_cast<std::size_t>(kShortestValue) - name.size(), ' ').c_str());
        } else {
            output_field_tag_col(row + (kind != 0 ? kClassPickNumber : 0), kValueIdent, i);
            char buffer[kAnswerSize + 16];
            if (c.type == kTypeInt) {
                std::snprintf(buffer, sizeof buffer, "%5d      ", c.value.i);
                output_text(buffer);
            } else if (c.type == kTypeReal) {
                output_real(c.value.r);
            } else if (is_text(c)) {
                int max = record >= 0 ? argument_max_int(record) : 0;
                int w = max != 0 ? max : kShortestValue;
                // The text is padded but not cut: one longer than its maximum widens the field.
                std::string t = pad(c.value.p ? static_cast<const char*>(c.value.p) : "", w);
                // A "\" in a text would be read as blank markup.
                std::replace(t.begin(), t.end(), '\\', '/');
                output_write(t.c_str(), 0);
            } else {
                std::snprintf(buffer, sizeof buffer, "%3d        ", static_cast<unsigned char>(c.value.c));
                output_text(buffer);
            }
        }
        output_text(" ");
        print_ctable_text(i, ']', 0);
        output_newline();
    }
    print_command_headings();
}

void print_command_headings()
{
    // Only the last entry of sheet_levels is used, so at least one level must be open.
    if (sheet_level_count <= 0)
        return;
    const SheetLevel& L = sheet_levels[sheet_level_count - 1];
    if (L.column_count <= 0)
        return;
    print_ctable_text(93, 92, 0);
    for (int i = 0; i < L.column_count; ++i) {
        output_field_tag((L.column_codes[i] | kClassHeading) & 0xffff, i);
        char title[kSheetTitleSize * 2];
        format_message_into(title, sizeof title, L.column_titles[i], {});
        output_text(title);
        output_text(" ");
        print_ctable_text(93, i, 0);
    }
    // Ends the line only if something is still waiting on it.
    if (output_line_state.length > 0)
        output_flush_line();
}

int set_argument_from_value(const SheetEvent& e, ArgumentCell& cell, char* buffer)
{
    // The low 11 bits of the field are the command row; the class and grey flags that were added
    // to it when printing are masked off.
    int record = argument_record_of_command(e.field & 0x7ff, e.element);
    ArgumentDescriptor* d = argument_record(record);
    ArgumentCell work = cell;
    int r;
    if (e.value_type == 3) {
        // convert_argument_text is not handed the text or the list, so answer_text and
        // current_list have to be set before it runs. The count is set to 0 for an argument
        // without a list, so that entries left from another argument play no part.
        std::snprintf(answer_text, kAnswerSize, "%s", e.text_or_empty());
        if (record >= 0 && argument_list_kind(record) != 0)
            load_argument_list(record);
        else
            current_list_count = 0;
        char scratch[kAnswerSize];
        r = convert_argument_text(d, scratch, work);
        // A converted text may point into scratch, which ends with this function. It is moved to
        // the caller's buffer, which must therefore live as long as the cell uses it. "abc" gets
        // length 4.
        if (r == 0 && work.type == kTypeChar && work.value.p == scratch) {
            std::snprintf(buffer, kAnswerSize, "%s", scratch);
            work.value.p = buffer;
            work.length = static_cast<std::int16_t>(std::strlen(buffer) + 1);
        }
    } else {
        ExpressionValue v;
        if (e.value_type == 2) {
            v.type = TYPE_REAL;
            v.r = e.real_value;
        } else {
            v.type = TYPE_INT;
            v.i = e.int_value;
        }
        r = store_argument_value(d, v, work);
        if (r == 0 && is_text(cell)) {
            // A number typed for a text argument keeps the argument a text.
            std::snprintf(buffer, kAnswerSize, "%d", e.int_value);
            work = cell;
            work.length = static_cast<std::int16_t>(std::strlen(buffer) + 1);
        }
    }
    // Neither cell nor buffer has been written at this point if the conversion failed.
    if (r != 0)
        return r;
    // A newly stored value also takes back a hidden mark.
    work.mark = 0;
    work.second_dimension = 0;
    cell = work;
    return 0;
}

}  // namespace vr
