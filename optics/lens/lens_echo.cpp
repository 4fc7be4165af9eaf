#include "optics/lens/lens_echo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

void append_number(std::string& text, double value)
{
    text += ' ';
    if (lens_services.format_real) {
        text += lens_services.format_real(value);
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.10g", value);
        text += buf;
    }
}

void echo_command_name(const char* format, int row)
{
    std::string name = lens_services.command_name ? lens_services.command_name(row) : "";
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    // The format holds exactly one %s; it comes from our own code, never from outside.
    char buf[256];
    std::snprintf(buf, sizeof buf, format, name.c_str());
    lens_print(buf);
}

void put_real(double value)
{
    if (lens_services.output_real) {
        lens_print(" ");
        lens_services.output_real(value);
    } else {
        std::string t;
        append_number(t, value);
        lens_print(t.c_str());
    }
}

void put_real_line(double value)
{
    put_real(value);
    lens_print("\n");
}

void echo_real_value(const char* format, int row, double value)
{
    if (lens_flag_test(kBitQuiet)) return;
    echo_command_name(format, row);
    put_real_line(value);
}

void echo_int_value(const char* format, int row, int n)
{
    if (lens_flag_test(kBitQuiet)) return;
    echo_command_name(format, row);
    char buf[32];
    std::snprintf(buf, sizeof buf, "         %d\n", n);
    lens_print(buf);
}

void note_current_configuration()
{
    if (lens.current_configuration >= 2 && lens_services.print_message)
        lens_services.print_message(kMsgConfigurationNote, lens.current_configuration);
}

void note_configuration_number(int n)
{
    if (lens_services.print_message) lens_services.print_message(kMsgConfigurationNumber, n);
}

void surface_range_arguments(const RangeArgument& i, const RangeArgument& j, int* first, int* last)
{
    *first = 0;
    *last = lens.image_surface;
    if (!(i.given && j.given && i.is_integer && j.is_integer) || i.value == 0) return;
    // Numbers outside the lens would later index the surface table: keep them inside it.
    const long f = std::clamp<long>(i.value, 0, lens.image_surface);
    const long l = std::clamp<long>(std::max(i.value, j.value), f, lens.image_surface);
    *first = int(f);
    *last = int(l);
}

int reference_path_is_plain()
{
    if (lens.reference_surface < 2) return 0;
    for (int s = 0; s < lens.reference_surface && s <= max_surfaces; ++s) {
        if (surface_table[s].rod || surface_table[s].group_kind == kGroupNonSequential) return 0;
    }
    return 1;
}

namespace {

const ArgumentCell* data_cell(int i)
{
    if (i < 0 || i >= arg_count || !arg_vector || !arg_vector[i]) return nullptr;
    return arg_vector[i];
}

}  // namespace

bool data_arg_given(int i)
{
    const ArgumentCell* c = data_cell(i);
    return c && c->mark == 0 && c->type != 0;
}

bool data_arg_is_int(int i)
{
    return data_arg_given(i) && arg_vector[i]->type == 1 && arg_vector[i]->length == 0;
}

bool data_arg_is_real(int i)
{
    return data_arg_given(i) && arg_vector[i]->type == 2 && arg_vector[i]->length == 0;
}

bool data_arg_is_text(int i)
{
    return data_arg_given(i) && arg_vector[i]->type == 3 && arg_vector[i]->length > 0 && arg_vector[i]->value.p;
}

int data_arg_int(int i)
{
    return data_arg_is_int(i) ? arg_vector[i]->value.i : 0;
}

double data_arg_real(int i)
{
    if (data_arg_is_real(i)) return arg_vector[i]->value.r;
    if (data_arg_is_int(i)) return arg_vector[i]->value.i;
    return 0.0;
}

std::string data_arg_text(int i)
{
    if (!data_arg_is_text(i)) return std::string();
    const char* p = static_cast<const char*>(arg_vector[i]->value.p);
    std::size_t n = 0;
    while (n < std::size_t(arg_vector[i]->length) && p[n]) ++n;
    return std::string(p, n);
}

void begin_data_row()
{
    if (lens_flag_test(kBitQuiet) && lens_services.set_text_output) lens_services.set_text_output(false);
}

int end_data_row(int result)
{
    if (!lens_flag_test(kBitQuiet)) return result;
    if (lens_services.set_text_output) lens_services.set_text_output(true);
    const int failure = lens_setup();
    if (failure < 0 && failure != kShownMessage) {
        format_message_string(failure, {fmt_int(lens.setup_surface)});
        return kShownMessage;
    }
    return failure < 0 ? failure : result;
}

int refuse_on_surface(int n)
{
    format_message_string(n, {fmt_int(lens.current_surface)});
    return kShownMessage;
}

}  // namespace vr
