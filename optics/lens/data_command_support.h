// What the lens data command handlers share: reading their argument cells, refusing with a
// message formatted into the message buffer, the quiet frame of sheet mode and the lens setup
// that follows a change made from a sheet.
#pragma once
#include <initializer_list>

#include "framework/command/checked_format.h"

namespace vr {

// Arguments are counted from 0 here (the first argument is 0).
bool argument_given(int i);           // present and not defaulted
bool argument_present(int i);         // present, given or defaulted
int argument_type(int i);             // 1 int, 2 real, 3 char (a text when its length > 0), 0 none
bool argument_is_text(int i);
// The three forms of an argument: an int (a real truncated toward zero when its magnitude is
// below 2e9, else 0), a real, a text ("" when it is none).
int argument_int(int i);
double argument_real(int i);
const char* argument_text(int i);

// Formats message n with the values into the message buffer; -9998.
int refuse(int n, std::initializer_list<FormatArg> values = {});

// True while a lens editor sheet drives the data commands.
bool lens_sheet_mode();
bool text_output_is_on();
void switch_text_output(bool on);

// Text output off while a sheet drives the command; restored on every way out.
struct SheetQuiet {
    bool switched = false;
    SheetQuiet();
    ~SheetQuiet();
    SheetQuiet(const SheetQuiet&) = delete;
    SheetQuiet& operator=(const SheetQuiet&) = delete;
};

// Runs lens setup; its failure n is reported as message n with the surface it was working on
// (-9998). Otherwise result is returned.
int setup_then(int result);

// How many times these handlers ran lens setup (read by the tests).
extern int lens_setup_runs;

}  // namespace vr
