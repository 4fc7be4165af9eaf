// What the lens data command handlers share: their argument reads (arguments.h), refusing with a
// message formatted into the message buffer, the quiet frame of sheet mode and the lens setup
// that follows a change made from a sheet.
#pragma once
#include <initializer_list>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"

namespace vr {

// Formats message n with the values into the message buffer; -9998.
int refuse(int n, std::initializer_list<FormatArg> values = {});

// True while a lens editor sheet drives the data commands.
bool lens_sheet_mode();

// Text output off while a sheet drives the command; restored on every way out, or early by on().
struct SheetQuiet {
    bool switched = false;
    SheetQuiet();
    ~SheetQuiet();
    void on();
    SheetQuiet(const SheetQuiet&) = delete;
    SheetQuiet& operator=(const SheetQuiet&) = delete;
};

// Runs lens setup; its failure n is reported as message n with the surface it was working on
// (-9998). Otherwise result is returned.
int setup_then(int result);

// How many times these handlers ran lens setup (read by the tests).
extern int lens_setup_runs;

}  // namespace vr
