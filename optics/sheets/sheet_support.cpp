// Shared steps of the system, special-data and glass sheets.
#include "optics/sheets/sheet_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"

namespace vr {

const char* sheet_message_text(int n)
{
    const char* t = message_text(n);
    return t ? t : "";
}

void sheet_put_text(const char* text) { output_write(text, 0); }

int sheet_lens_setup()
{
    // The error number of the setup serves as the message number too. Callers get kSheetFormatted
    // in its place, so the text is ready and the number itself is gone.
    const int e = lens_setup();
    if (e == 0) return 0;
    format_message_string(e, {fmt_int(lens.setup_surface)});
    return kSheetFormatted;
}

namespace {

int refuse_not_number(const char* cell)
{
    format_message_string(kMsgCellNotNumber, {fmt_text(cell)});
    return kSheetFormatted;
}

}  // namespace

// On failure *v is left as it was and *rc is set; on success *rc is not touched. Callers therefore
// read *rc after a false result.
bool sheet_value_real(const SheetEvent& e, const char* cell, double* v, int* rc)
{
    if (e.value_type == kCellInt) {
        *v = double(e.int_value);
        return true;
    }
    if (e.value_type == kCellText) {
        // A text where a number belongs is taken only when all of it is one.
        const char* t = e.text_or_empty();
        char* end = nullptr;
        const double x = std::strtod(t, &end);
        while (end && (*end == ' ')) ++end;
        // The number must reach the end of the text: "12.5 " is taken, "12.5mm" stops at the m and
        // is refused. "1e999" overflows to infinity and fails the finite test.
        if (end == t || !end || *end != 0 || !std::isfinite(x)) {
            *rc = refuse_not_number(cell);
            return false;
        }
        *v = x;
        return true;
    }
    if (e.value_type != kCellReal || !std::isfinite(e.real_value)) {
        *rc = refuse_not_number(cell);
        return false;
    }
    *v = e.real_value;
    return true;
}

bool sheet_value_int(const SheetEvent& e, const char* cell, int* v, int* rc)
{
    double x = 0;
    if (!sheet_value_real(e, cell, &x, rc)) return false;
    // Reals are clamped before they become integers, so no huge value wraps.
    if (x > 2147483647.0) x = 2147483647.0;
    // The lower limit is -2147483647, one above the smallest int, so the result can be negated
    // without overflow. The fraction is dropped toward zero: 2.9 gives 2, -2.9 gives -2, and 3e9
    // gives 2147483647.
    if (x < -2147483647.0) x = -2147483647.0;
    *v = int(std::trunc(x));
    return true;
}

int refuse_out_of_range(const char* what, double value)
{
    format_message_string(kMsgValueOutsideRange, {fmt_real(value), fmt_text(what)});
    return kSheetFormatted;
}

void sheet_put_real(SheetEvent& e, double value) { e.set_text(format_real(value, 2, 0)); }

void sheet_put_int(SheetEvent& e, int value)
{
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    e.set_text(text);
}

int sheet_shown(int result)
{
    // Other codes pass through unreported, for the caller to deal with.
    if (result != kSheetFormatted) return result;
    report_error(kSheetFormatted);
    return kSheetCancelled;
}

int sheet_run_typed(SheetEvent& e, int needs_mask, bool* changed)
{
    // The sums must be taken before the command runs, or there would be nothing to compare with.
    // *changed is set even when the command fails, so a caller has to look at the result as well.
    const LensFileSums before = count_lens_file_sums();
    const int r = execute_command_string(e.text_or_empty(), needs_mask);
    *changed = (needs_found & 1) != 0 || !same_sums(before, count_lens_file_sums());
    return r;
}

void sheet_close_copy(int revert_message, int mode, bool* covered)
{
    *covered = mode == 1;
    if (*covered) return;
    // The second argument is 1 for Escape, which reads the copy back, and 0 for an ordinary close.
    restore_revert_copy(revert_message, mode == -1 ? 1 : 0);
    // The lens read back has none of its derived data yet.
    if (mode == -1) lens_setup();
}

}  // namespace vr
