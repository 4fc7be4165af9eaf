/*
 * Echoes data commands as text and reads two facts out of the lens state. An echo sends the
 * command's name through the caller's format and then writes the value as separate output; hooks
 * in lens_services do the naming and number formatting when they are set, with plain fallbacks
 * otherwise. echo_real_value and echo_int_value stay silent under kBitQuiet, while
 * echo_command_name and put_real print without testing it.
 */
#include "optics/lens/lens_echo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"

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
    // The size test keeps a name that is only an underscore from becoming empty.
    if (name.size() > 1 && name.back() == '_') name.pop_back();  // the number-suffix name of a row
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    // The format holds exactly one %s; it comes from our own code, never from outside.
    char buf[256];
    std::snprintf(buf, sizeof buf, format, name.c_str());
    output_text(buf);
}

void put_real(double value)
{
    if (lens_services.output_real) {
        // append_number starts with its own space, so only the hook branch writes one here.
        output_text(" ");
        lens_services.output_real(value);
    } else {
        std::string t;
        append_number(t, value);
        output_text(t.c_str());
    }
}

void put_real_line(double value)
{
    put_real(value);
    output_text("\n");
}

void echo_real_value(const char* format, int row, double value)
{
    if (flag_test(kBitQuiet)) return;
    echo_command_name(format, row);
    put_real_line(value);
}

void echo_int_value(const char* format, int row, int n)
{
    if (flag_test(kBitQuiet)) return;
    echo_command_name(format, row);
    char buf[32];
    std::snprintf(buf, sizeof buf, "         %d\n", n);
    output_text(buf);
}

void note_current_configuration()
{
    if (lens.current_configuration >= 2) print_offered_message(kMsgConfigurationNote, lens.current_configuration);
}

void note_configuration_number(int n)
{
    print_offered_message(kMsgConfigurationNumber, n);
}

void surface_range_arguments(const RangeArgument& i, const RangeArgument& j, int* first, int* last)
{
    *first = 0;
    *last = lens.image_surface;
    if (!(i.given && j.given && i.is_integer && j.is_integer) || i.value == 0) return;
    // Numbers outside the lens would later index the surface table: keep them inside it.
    const long f = std::clamp<long>(i.value, 0, lens.image_surface);
    // Starting the clamp at f keeps first <= last. With image surface 10, arguments 7 and 3 give
    // 7..7, and 4 and 99 give 4..10.
    const long l = std::clamp<long>(std::max(i.value, j.value), f, lens.image_surface);
    *first = int(f);
    *last = int(l);
}

int reference_path_is_plain()
{
    if (lens.reference_surface < 2) return 0;
    // Surface 0 is tested as well; the reference surface itself is not.
    for (int s = 0; s < lens.reference_surface && s <= max_surfaces; ++s) {
        if (surface_table[s].rod || surface_table[s].group_kind == kGroupNonSequential) return 0;
    }
    return 1;
}

}  // namespace vr
