#include "optics/lens/data_command_support.h"

#include <cmath>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

int lens_setup_runs = 0;

namespace {

const ArgumentCell* cell_at(int i)
{
    if (i < 0 || i >= arg_count || !arg_vector) return nullptr;
    return arg_vector[i];
}

}  // namespace

bool argument_present(int i) { return cell_at(i) != nullptr && cell_at(i)->type != 0; }

bool argument_given(int i) { return argument_present(i) && cell_at(i)->mark == 0; }

int argument_type(int i) { return argument_present(i) ? cell_at(i)->type : 0; }

bool argument_is_text(int i)
{
    const ArgumentCell* c = cell_at(i);
    return c && c->type == kTypeChar && c->length > 0 && c->value.p;
}

int argument_int(int i)
{
    const ArgumentCell* c = cell_at(i);
    if (!c) return 0;
    if (c->type == kTypeInt) return c->value.i;
    if (c->type == kTypeReal) return std::fabs(c->value.r) < 2e9 ? int(std::trunc(c->value.r)) : 0;
    if (c->type == kTypeChar && c->length == 0) return static_cast<unsigned char>(c->value.c);
    return 0;
}

double argument_real(int i)
{
    const ArgumentCell* c = cell_at(i);
    if (!c) return 0;
    if (c->type == kTypeReal) return c->value.r;
    if (c->type == kTypeInt) return c->value.i;
    if (c->type == kTypeChar && c->length == 0) return static_cast<unsigned char>(c->value.c);
    return 0;
}

const char* argument_text(int i)
{
    return argument_is_text(i) ? static_cast<const char*>(cell_at(i)->value.p) : "";
}

int refuse(int n, std::initializer_list<FormatArg> values)
{
    format_message_string(n, values);
    return kShownMessage;
}

bool lens_sheet_mode() { return lens_flag_test(kBitQuiet) != 0; }

bool text_output_is_on()
{
    return lens_services.text_output_on ? lens_services.text_output_on() : output_prefs.output_text != 0;
}

void switch_text_output(bool on)
{
    if (lens_services.set_text_output) lens_services.set_text_output(on);
    else output_prefs.output_text = on ? 1 : 0;
}

SheetQuiet::SheetQuiet()
{
    if (lens_sheet_mode()) {
        switch_text_output(false);
        switched = true;
    }
}

SheetQuiet::~SheetQuiet()
{
    if (switched) switch_text_output(true);
}

int setup_then(int result)
{
    ++lens_setup_runs;
    const int e = lens_setup();
    if (e) return refuse(e, {fmt_int(lens.setup_surface)});
    return result;
}

}  // namespace vr
