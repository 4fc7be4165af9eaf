#include "optics/lens/entry_arguments.h"

#include <climits>
#include <cmath>

#include "framework/command/command_model.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

namespace {

const ArgumentCell* cell(int i)
{
    if (i < 0 || i >= arg_count || !arg_vector) return nullptr;
    return arg_vector[i];
}

}  // namespace

bool arg_given(int i)
{
    const ArgumentCell* c = cell(i);
    return c && c->type != 0 && c->mark == 0;
}

int arg_type(int i)
{
    const ArgumentCell* c = cell(i);
    return c ? c->type : 0;
}

bool arg_is_text(int i)
{
    const ArgumentCell* c = cell(i);
    return c && c->type == kTypeChar && c->length > 0 && c->value.p;
}

int arg_int(int i)
{
    const ArgumentCell* c = cell(i);
    if (!c) return 0;
    if (c->type == kTypeReal) {
        const double r = c->value.r;
        if (!(r == r)) return 0;
        if (r >= double(INT_MAX)) return INT_MAX;
        if (r <= double(INT_MIN)) return INT_MIN;
        return int(r);
    }
    if (c->type == kTypeChar && c->length == 0) return static_cast<unsigned char>(c->value.c);
    return c->type == kTypeInt ? c->value.i : 0;
}

double arg_real(int i)
{
    const ArgumentCell* c = cell(i);
    if (!c) return 0;
    if (c->type == kTypeReal) return c->value.r;
    if (c->type == kTypeInt) return c->value.i;
    return 0;
}

const char* arg_text(int i)
{
    return arg_is_text(i) ? static_cast<const char*>(arg_vector[i]->value.p) : "";
}

int refuse(int n, std::initializer_list<FormatArg> values)
{
    format_message_string(n, values);
    return kShownMessage;
}

void print_formatted(int n, std::initializer_list<FormatArg> values)
{
    char text[kErrorBufferSize];
    format_message_into(text, sizeof text, n, values);
    lens_print(text);
}

void show_formatted(int n, std::initializer_list<FormatArg> values)
{
    char text[kErrorBufferSize];
    format_message_into(text, sizeof text, n, values);
    lens_show_message(0, 0, text);
}

int run_lens_setup()
{
    const int r = lens_setup();
    return r ? lens_format_message(r, lens.setup_surface) : 0;
}

bool quiet_mode() { return lens_flag_test(kBitQuiet) != 0; }

QuietOutput::QuietOutput()
{
    if (quiet_mode() && lens_services.set_text_output) {
        lens_services.set_text_output(false);
        switched = true;
    }
}

void QuietOutput::on()
{
    if (switched && lens_services.set_text_output) lens_services.set_text_output(true);
    switched = false;
}

QuietOutput::~QuietOutput() { on(); }

}  // namespace vr
