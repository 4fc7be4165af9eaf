/*
 * Turns text and numbers into output lines and sends each finished line to a view and, for the
 * output text window, to the log and the number history. Text passes through output_text into
 * output_write, which expands markup and fills the one shared line; output_flush_line delivers it
 * and commits the history row. A recorded number is first stored and tagged by
 * output_history_add_value, then formatted and written, so that its text lies inside the tagged
 * field. The line, the format buffers and the window numbers are globals, so calls depend on their
 * order and must not overlap.
 */
#include "framework/command/output_layer.h"

#include <cmath>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/output_history.h"
#include "platform/files.h"

namespace vr {

int output_window = 1;
int output_text_window = 1;
bool main_loop_running = false;
OutputPreferences output_prefs;
// The value 1 requests an echo of history_echo_entry; output_text sets -1 once it has dealt with
// the request.
int history_commit = 0;
std::string history_echo_entry;
std::FILE* output_log_file = nullptr;
std::string output_log_name;
OutputViewHooks output_hooks;
OutputLine output_line_state;

namespace {

constexpr int kOutputSuppressedBit = 7;  // state bit: no text, echo, log or history

// Shared by the printing functions below, so an argument to be formatted must not point into it.
char format_buffer[kFormatBufferSize];

bool output_suppressed() { return flag_test(kOutputSuppressedBit) != 0; }

bool text_output_on()
{
    return output_prefs.output_text && output_prefs.output_enabled && !output_suppressed();
}

void append_char(OutputLine& l, char c)
{
    if (l.length < l.capacity && l.length < kLineCapacity)
        l.text[l.length++] = c;
}

void close_field(OutputLine& l)
{
    // Adds the end column, the sixth and last byte of a descriptor. The negative state has no
    // descriptor, so it only returns to 0.
    if (l.field_state > 0 && l.descriptor_length < kDescriptorCapacity)
        l.descriptor[l.descriptor_length++] = static_cast<std::uint8_t>(l.length);
    l.field_state = 0;
}

}  // namespace

const char* parse_int(const char* text, int* value)
{
    const char* p = text;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    long long n = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        // Further digits are skipped once n has nine of them, so the result fits an int.
        if (n < 100000000)
            n = n * 10 + (*p - '0');
        ++p;
    }
    // Zero counts as no number: the returned pointer is the start of the text, and the caller sees
    // nothing consumed.
    if (p == digits || n == 0) {
        *value = 0;
        return text;
    }
    *value = static_cast<int>(neg ? -n : n);
    return p;
}

int text_window_width(int view)
{
    if (!main_loop_running)
        return kLineCapacity;
    // The 0 for an unknown view is turned into the full line capacity by output_select_window.
    if (view < 0 || view > 4)
        return 0;
    return output_hooks.view_line_width ? output_hooks.view_line_width(view) : kLineCapacity;
}

void output_select_window()
{
    OutputLine& l = output_line_state;
    if (output_window == l.owner)
        return;
    // Pending text belongs to the previous window, so it must be flushed before owner changes.
    if (l.length > 0)
        output_flush_line();
    l.field_state = 0;
    l.descriptor_length = 0;
    l.owner = output_window;
    int cap = text_window_width(l.owner);
    l.capacity = (cap <= 0 || cap > kLineCapacity) ? kLineCapacity : cap;
}

void output_flush_line()
{
    OutputLine& l = output_line_state;
    // append_char lets length reach kLineCapacity, so the text array needs one element more for
    // this terminator.
    l.text[l.length] = '\0';
    // An open field ends with its line; the descriptor must have its end column before the view
    // receives it.
    if (l.field_state > 0)
        close_field(l);
    // Windows 3 and 4 get their text whatever the output preferences and the suppress bit say.
    if (main_loop_running && output_hooks.write_text_to_view &&
        (l.owner == 3 || l.owner == 4 || text_output_on()))
        output_hooks.write_text_to_view(l.owner, l.descriptor_length, l.text, l.descriptor);
    // Only the lengths are reset here, because the log below still needs the characters.
    l.length = 0;
    l.descriptor_length = 0;
    if (l.owner == output_text_window) {
        if (output_prefs.output_log && output_prefs.output_enabled && !output_suppressed() &&
            output_log_file) {
            std::fprintf(output_log_file, "%s\n", l.text);
            std::fflush(output_log_file);
        }
        // The commit does not depend on the view or the log, so history rows advance even when
        // nothing is shown.
        history_commit_row(history_of_window(output_text_window));
    }
    l.text[0] = '\0';
}

void output_field_tag(int kind, int ident)
{
    output_select_window();
    OutputLine& l = output_line_state;
    // Six bytes must be free: five are written here and close_field adds the end column. Fields do
    // not nest, so a tag inside an open field is dropped.
    if (output_window == 0 || output_window == 5 || l.field_state > 0 ||
        l.descriptor_length + 6 > kDescriptorCapacity)
        return;
    l.descriptor[l.descriptor_length++] = static_cast<std::uint8_t>((kind >> 8) & 0xff);
    l.descriptor[l.descriptor_length++] = static_cast<std::uint8_t>(kind & 0xff);
    l.descriptor[l.descriptor_length++] = static_cast<std::uint8_t>((ident >> 8) & 0xff);
    l.descriptor[l.descriptor_length++] = static_cast<std::uint8_t>(ident & 0xff);
    l.descriptor[l.descriptor_length++] = static_cast<std::uint8_t>(l.length);
    l.field_state = 1;
}

void output_field_tag_col(int kind, int row, int column)
{
    // Row 5 and column 2 give 5 + 1024 * 18 = 18437. The row must stay below 1024 or it spills
    // into the column part, and a column above 47 no longer fits the 16 bits kept.
    output_field_tag(kind, row + 1024 * (column + 16));
}

// With markup on, a backslash and a number give that many blanks, and @ opens or closes a field.
// Tabs and newlines are handled in either mode.
void output_write(const char* text, int markup)
{
    if (!text)
        return;
    output_select_window();
    OutputLine& l = output_line_state;
    // A limit of 0 makes the test below fail in window 0, so @ is printed there as an ordinary
    // character.
    const int field_limit = output_window == 0 ? 0 : kFieldMarkupLimit;
    const char* p = text;
    while (*p) {
        char c = *p++;
        int further = 0;
        if (markup && c == '\\') {
            int n;
            const char* after = parse_int(p, &n);
            // For \6, c is one blank and further the other five. Capping further at capacity - 1
            // lets the whole run fit on an empty line. Without a positive number the backslash
            // itself is printed.
            if (n > 0) {
                p = after;
                c = ' ';
                further = n - 1;
                if (further > l.capacity - 1)
                    further = l.capacity - 1;
            }
        } else if (markup && c == '@') {
            if (output_window != 3 && output_window != 4) {
                // Any state but 0 means a field is open, so this @ closes it and prints nothing.
                if (l.field_state != 0) {
                    close_field(l);
                    continue;
                }
                if (l.descriptor_length < field_limit) {
                    int n;
                    const char* after = parse_int(p, &n);
                    int kind = 0, ident = 0;
                    bool open = true;
                    if (n == 0) {
                        if (*p == '@') {
                            kind = kFieldMarkupPositive;
                            ++p;
                        } else if (*p == '#') {
                            kind = kFieldMarkupHash;
                            ++p;
                        } else if (*p == '~') {
                            // State -1 marks a field without a descriptor; its text prints
                            // normally and its closing @ is still swallowed.
                            l.field_state = -1;
                            ++p;
                            continue;
                        } else {
                            open = false;
                        }
                    } else {
                        p = after;
                        kind = n > 0 ? kFieldMarkupPositive : kFieldMarkupNegative;
                        ident = n > 0 ? n : -n;
                    }
                    if (open) {
                        // The number after the point goes into the top four bits of the 16-bit
                        // ident: @12.3 gives 12 + 4096 * 3 = 12300. Values outside 1 to 15 are
                        // read past but not used.
                        if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
                            int d = 0;
                            ++p;
                            while (*p >= '0' && *p <= '9') {
                                if (d < 1000)
                                    d = d * 10 + (*p - '0');
                                ++p;
                            }
                            if (d >= 1 && d <= 15)
                                ident += 4096 * d;
                        }
                        if (*p == '-') {
                            kind += 4;
                            ++p;
                        }
                        // The tilde separates the tag from text that starts with a digit: @5~7@
                        // prints 7 in a field with ident 5.
                        if (*p == '~')
                            ++p;
                        output_field_tag(kind, ident & 0xffff);
                        continue;
                    }
                }
            }
        }
        if (c == '\t') {
            c = ' ';
            further = 3;
        } else if (c == '\n') {
            output_flush_line();
            continue;
        }
        // The character and its further blanks are kept together. With capacity 80 and length 79,
        // two blanks start a new line, while at length 78 they just fit.
        if (l.length + further >= l.capacity)
            output_flush_line();
        // Other control characters, such as carriage returns, and bytes above 126 are dropped,
        // whether char is signed or not.
        if (c >= 32 && c <= 126)
            append_char(l, c);
        for (int i = 0; i < further; ++i)
            append_char(l, ' ');
    }
    // Closing here also ends a field opened before the call, which is how output_history_add_value
    // tags exactly the text written next.
    if (l.field_state > 0)
        close_field(l);
    else if (l.field_state < 0)
        l.field_state = 0;
}

void output_text(const char* text)
{
    // Window 5 bypasses the line buffer, so the editor hook receives the text with its markup
    // unexpanded.
    if (output_window == 5) {
        if (output_hooks.write_to_editor)
            output_hooks.write_to_editor(text ? text : "", 0);
        return;
    }
    if (output_prefs.output_echo && history_commit == 1 && output_window == output_text_window &&
        output_prefs.output_enabled && !output_suppressed()) {
        // Changed before writing, so the command is echoed once per request.
        history_commit = -1;
        if (!history_echo_entry.empty()) {
            output_write("\n>> ", 1);
            // Written without markup, so @ and backslash in the command appear as they are.
            output_write(history_echo_entry.c_str(), 0);
            output_write("\n", 1);
        }
    }
    output_write(text, 1);
}

void output_line(const char* text)
{
    if (output_window == 5) {
        if (output_hooks.write_to_editor)
            output_hooks.write_to_editor(text ? text : "", 1);
        return;
    }
    output_write(text, 0);
    output_newline();
}

void output_newline() { output_text("\n"); }

void output_spaces(int n)
{
    if (n < 1)
        return;
    // One element is kept for the terminator; longer runs are cut to the buffer.
    if (n > kFormatBufferSize - 1)
        n = kFormatBufferSize - 1;
    std::memset(format_buffer, ' ', static_cast<std::size_t>(n));
    format_buffer[n] = '\0';
    output_text(format_buffer);
}

void output_int(int n)
{
    std::snprintf(format_buffer, sizeof format_buffer, "%3d", n);
    output_text(format_buffer);
}

void output_history_add_value(double x)
{
    if (output_window != output_text_window || !output_prefs.output_enabled)
        return;
    OutputHistory& h = history_of_window(output_text_window);
    if (h.row_count >= kHistoryColumns)
        return;
    // Switching windows may flush the old line and clear its descriptors, so this must come before
    // the length test.
    output_select_window();
    // Tested before storing, so a line with too many descriptors takes no value that could not be
    // tagged.
    if (output_line_state.descriptor_length >= kFieldMarkupLimit)
        return;
    int col = history_store(h, x);
    // The tag holds the ring row counted from 1 and the column from 0, not the row number readers
    // use, which depends on start.
    if (col >= 0)
        output_field_tag(h.position + 1, col);
}

void output_real_formatted(double x, int mode, int kind, int record)
{
    // When text goes only to a log whose name contains .vlg, numbers are written in fixed
    // notation, which also skips the short zero texts below.
    if (output_prefs.output_log && !output_prefs.output_text && output_log_file &&
        output_log_name.find(".vlg") != std::string::npos)
        kind = 2;
    if (record)
        output_history_add_value(x);
    // Each zero text expands to 11 columns, the width of the fixed formats in mode 0: \6--\3 is 6
    // + 2 + 3. The point of 0.0 lines up with theirs.
    if (output_window == output_text_window && x == 0.0 && kind == 0) {
        const char* zero;
        if (output_prefs.five_place_numeric_output)
            zero = output_prefs.print_zero ? "    0.0\\4" : "\\6--\\3";
        else
            zero = output_prefs.print_zero ? "   0.0\\5" : "\\5--\\4";
        output_text(zero);
        return;
    }
    output_text(format_real(x, mode, kind));
}

void output_real(double x)
{
    if (output_prefs.output_text) {
        output_real_formatted(x, 0, 0, 1);
        return;
    }
    // With text display off the value is still stored, but without a tag. The log call then passes
    // record 0, so that it is not stored twice.
    if (output_window == output_text_window) {
        OutputHistory& h = history_of_window(output_text_window);
        if (output_prefs.output_enabled && h.row_count < kHistoryColumns)
            history_store(h, x);
        if (output_prefs.output_log)
            output_real_formatted(x, 0, 0, 0);
        return;
    }
    output_real_formatted(x, 0, 0, 1);
}

// ---- number formatting ----

namespace {

// The C library of the original platform writes at least three exponent digits and counts them
// in the field width; the texts below are made from that form.
void widen_exponent(char* text, std::size_t size)
{
    char* e = std::strpbrk(text, "eE");
    if (!e || (e[1] != '+' && e[1] != '-'))
        return;
    char* digits = e + 2;
    std::size_t nd = std::strspn(digits, "0123456789");
    if (nd >= 3)
        return;
    std::size_t len = std::strlen(text);
    bool padded = text[0] == ' ';
    if (!padded && len + 1 >= size)
        return;
    // Using up a blank keeps the width: "  1.2346e+05" becomes " 1.2346e+005", both 12 characters.
    if (padded) {
        // Take one leading blank away and put a zero in front of the exponent digits.
        std::memmove(text, text + 1, static_cast<std::size_t>(digits - text) - 1);
        digits[-1] = '0';
    } else {
        std::memmove(digits + 1, digits, len - static_cast<std::size_t>(digits - text) + 1);
        digits[0] = '0';
    }
}

// Drops the one zero that follows an exponent's sign, so exponents below 100 show two digits.
void narrow_exponent(char* text)
{
    char* e = std::strpbrk(text, "eE");
    if (!e || (e[1] != '+' && e[1] != '-') || e[2] != '0')
        return;
    std::memmove(e + 2, e + 3, std::strlen(e + 3) + 1);
}

// Removes trailing zeros of a fraction, keeping one digit after the point; the exponent, if
// any, closes up behind the mantissa.
void trim_fraction(char* text)
{
    char* dot = std::strchr(text, '.');
    if (!dot)
        return;
    char* e = std::strpbrk(text, "eE");
    char* end = e ? e : text + std::strlen(text);
    char* last = end - 1;
    // So 1.2500000000e+05 becomes 1.25e+05, and 3.0000 becomes 3.0.
    while (last > dot + 1 && *last == '0')
        --last;
    std::memmove(last + 1, end, std::strlen(end) + 1);
}

// format_real returns this buffer, so its result must be used or copied before the next call.
char number_buffer[64];
char real_format[32] = "%g";

}  // namespace

const char* format_real(double x, int mode, int kind)
{
    // From 3 up, mode - 3 is the precision: mode 8 with kind 2 gives %.5f. Precision 0 with kind 0
    // means plain %g, with its six significant digits.
    if (mode >= 3) {
        int p = mode - 3;
        if (kind == 0) {
            if (p == 0)
                std::snprintf(real_format, sizeof real_format, "%%g");
            else
                std::snprintf(real_format, sizeof real_format, "%%.%dg", p);
        } else if (kind == 1) {
            std::snprintf(real_format, sizeof real_format, "%%.%de", p);
        } else if (kind == 2) {
            std::snprintf(real_format, sizeof real_format, "%%.%df", p);
        }
    } else {
        double lower, upper;
        if (mode == 2) {
            lower = 0.00001;
            upper = 99999.999999;
        } else if (output_prefs.five_place_numeric_output) {
            lower = 0.0001;
            upper = 9999.999999;
        } else {
            // The upper bound keeps fixed notation within its field: -999.999999 fills the 11
            // columns of %11.6f exactly.
            lower = 0.0001;
            upper = 999.999999;
        }
        double a = std::fabs(x);
        // Zero stays in fixed notation because of the a > 0 test. NaN fails both comparisons and
        // needs its own test, while infinity exceeds the upper bound.
        bool exponent;
        if (kind == 1)
            exponent = true;
        else if (kind == 2)
            exponent = false;
        else
            exponent = a > upper || (a > 0 && a < lower) || std::isnan(x);
        const char* f;
        if (exponent)
            f = mode == 0 ? "%12.4e" : "%18.10e";
        else if (mode == 0)
            f = output_prefs.five_place_numeric_output ? "%11.5f" : "%11.6f";
        else
            f = "%20.13f";
        std::snprintf(real_format, sizeof real_format, "%s", f);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(number_buffer, sizeof number_buffer, real_format, x);
#pragma GCC diagnostic pop
    // Together these steps shorten a padded %12.4e text to 11 characters for exponents below 100,
    // matching the fixed formats; three-digit exponents keep 12.
    widen_exponent(number_buffer, sizeof number_buffer);
    narrow_exponent(number_buffer);
    // Mode 2 gives compact text without padding: 0.5 comes out as 0.5 and 100 as 100.0.
    if (mode == 2) {
        trim_fraction(number_buffer);
        const char* s = number_buffer;
        while (*s == ' ')
            ++s;
        if (s != number_buffer)
            std::memmove(number_buffer, s, std::strlen(s) + 1);
    } else if (output_prefs.trim_numeric_output && std::strchr(number_buffer, '.') &&
               !std::strpbrk(number_buffer, "eE")) {
        // Zeros become blanks instead of being removed, so columns stay aligned: 0.500000 turns
        // into 0.5 and five blanks.
        char* dot = std::strchr(number_buffer, '.');
        char* last = number_buffer + std::strlen(number_buffer) - 1;
        while (last > dot + 1 && *last == '0')
            *last-- = ' ';
    }
    return number_buffer;
}

// ---- formatted output ----

void vprint_format(const char* format, std::va_list ap)
{
    // Text beyond the buffer is cut. The result is then read as markup, so @ and backslash in the
    // arguments act as markup too.
    std::vsnprintf(format_buffer, sizeof format_buffer, format, ap);
    output_text(format_buffer);
}

void print_format(const char* format, ...)
{
    std::va_list ap;
    va_start(ap, format);
    vprint_format(format, ap);
    va_end(ap);
}

void gfx_print_format(const char* format, ...)
{
    std::va_list ap;
    va_start(ap, format);
    std::vsnprintf(format_buffer, sizeof format_buffer, format, ap);
    va_end(ap);
    // Graphics text goes straight to the hook, past the line buffer, log and history; without a
    // hook it is dropped.
    if (output_hooks.draw_graphics_text)
        output_hooks.draw_graphics_text(format_buffer);
}

void show_format(const char* format, ...)
{
    // A local buffer leaves format_buffer untouched when a message is shown.
    char text[744];
    std::va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (main_loop_running && output_hooks.show_message_line)
        output_hooks.show_message_line(text, 0);
    else if (output_hooks.show_box)
        output_hooks.show_box(text);
}

// Strips outer blanks, then pads or cuts to exactly width characters: "ab" with width 5 and right
// set gives three blanks and ab. Markup in the text is still expanded afterwards and can change
// the printed width.
void print_padded(const char* text, int width, int right)
{
    if (!text || !*text)
        text = " ";
    // The last character is kept even if it is a blank, so len below is at least 1.
    while (*text == ' ' && text[1])
        ++text;
    std::size_t len = std::strlen(text);
    while (len > 1 && text[len - 1] == ' ')
        --len;
    if (width < 0)
        width = 0;
    if (width > kFormatBufferSize - 1)
        width = kFormatBufferSize - 1;
    std::size_t w = static_cast<std::size_t>(width);
    if (len >= w) {
        std::memcpy(format_buffer, text, w);
        format_buffer[w] = '\0';
    } else {
        std::size_t pad = w - len;
        if (right) {
            std::memset(format_buffer, ' ', pad);
            std::memcpy(format_buffer + pad, text, len);
        } else {
            std::memcpy(format_buffer, text, len);
            std::memset(format_buffer + len, ' ', pad);
        }
        format_buffer[w] = '\0';
    }
    output_text(format_buffer);
}

int print_file(const char* name, int to_editor)
{
    pf::File f = pf::open_file(name ? name : "", "rb");
    if (!f)
        return -7;
    if (to_editor && output_hooks.redirect_output_to_editor)
        output_hooks.redirect_output_to_editor(2);
    char chunk[513];
    std::size_t n;
    // The 512-byte reads leave the last element of chunk for the terminator.
    while ((n = std::fread(chunk, 1, 512, f.get())) > 0) {
        chunk[n] = '\0';
        // A zero byte in the file would end the chunk early; show what follows it too.
        for (std::size_t i = 0; i < n; ++i)
            if (chunk[i] == '\0')
                chunk[i] = ' ';
        output_text(chunk);
    }
    // Chunks read before the error have already been passed on when -8 is returned.
    if (std::ferror(f.get()))
        return -8;
    if (to_editor)
        return output_hooks.refresh_output ? output_hooks.refresh_output() : 0;
    // Sends out a last line that has no newline at its end.
    if (output_line_state.length > 0)
        output_flush_line();
    return 0;
}

// Pending text is discarded, not flushed, and the log file is forgotten without being closed, so
// whoever opened it must close it.
void output_reset_for_tests()
{
    output_window = 1;
    output_text_window = 1;
    main_loop_running = false;
    output_prefs = OutputPreferences{};
    history_commit = 0;
    history_echo_entry.clear();
    output_log_file = nullptr;
    output_log_name.clear();
    output_hooks = OutputViewHooks{};
    output_line_state = OutputLine{};
    for (OutputHistory& h : output_histories)
        h = OutputHistory{};
}

}  // namespace vr
