// Where the paraxial listings write. The listings build their text through this small table of
// functions so that the same code feeds the program's text output (print_format, print_message
// and output_real of the output layer) and a plain string in tests.
#pragma once

namespace vr {

struct ParaxialOutput {
    void* context = nullptr;
    // Plain text without markup (the output layer's print_format("%s", text)).
    void (*text)(void* context, const char* text) = nullptr;
    // A real in the standard number format, remembered in the output history (output_real).
    void (*real)(void* context, double value) = nullptr;
    // Message `number` formatted with `count` values; the message's own conversions say which
    // are integers (passed here as exact doubles).
    void (*message)(void* context, int number, const double* values, int count) = nullptr;
    // A message shown at once as a notice, not printed (show_message).
    void (*notice)(void* context, int number) = nullptr;
    // End of the output line.
    void (*end_line)(void* context) = nullptr;
};

// Thin wrappers that do nothing when `out` or the entry is null.
void out_text(ParaxialOutput* out, const char* text);
void out_message(ParaxialOutput* out, int number, const double* values = nullptr, int count = 0);
void out_notice(ParaxialOutput* out, int number);
void out_end_line(ParaxialOutput* out);
// One blank and the value, the line kept open; the same then the end of the line.
void out_put_real(ParaxialOutput* out, double value);
void out_put_real_line(ParaxialOutput* out, double value);
// The surface number as the listings start their rows ("%3d").
void out_surface_number(ParaxialOutput* out, int surface);

}  // namespace vr
