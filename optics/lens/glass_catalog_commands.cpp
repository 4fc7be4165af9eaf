#include "optics/lens/glass_catalog_commands.h"

#include <algorithm>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_commands.h"

namespace vr {
namespace {

// The message of a failure, with the glass name where the message names one.
int refuse_with_name(int n, const std::string& name)
{
    if (n == kShownMessage) return n;
    char padded[kGlassNameLength + 1];
    pad_glass_name(name.c_str(), padded);
    const std::string shown = trimmed_glass_name(padded);
    if (n == kMsgGlassNotFound || n == kMsgPrivateGlassUsed)
        format_message_string(n, {fmt_text(shown.c_str())});
    else
        format_message_string(n);
    return kShownMessage;
}

}  // namespace

int glass_catalog_command()
{
    const int operation = argument_int(0);
    const int catalog = argument_int(1);
    const std::string name = std::string(argument_text(4));
    // The slot indexes the catalog table.
    if ((operation == 0 || operation == 1) && (catalog < 0 || catalog >= kCatalogSlots)) return 1;
    const int r = glass_catalog_command(operation, catalog, argument_int(2), argument_int(3), name);
    return r == 0 ? 0 : refuse_with_name(r, name);
}

int glass_catalog_command_entry()
{
    current_command = kRowGlassCatalog;
    return glass_catalog_command();
}

int private_glass_command()
{
    PrivateGlassArguments a{};
    a.operation = argument_int(0);
    a.formula = argument_int(1);
    a.name = std::string(argument_text(2));
    for (int k = 0; k < 6; ++k) {
        a.data[k] = argument_real(3 + k);
        a.thermal[k] = argument_real(10 + k);
    }
    a.tce = argument_real(9);
    const int r = private_glass_command(a);
    return r == 0 ? 0 : refuse_with_name(r, a.name);
}

int private_glass_command_entry()
{
    if (arg_count < 2 || !arg_vector || !arg_vector[1]) return 1;
    // The body reads the formula before the name: run it over a vector with the two exchanged,
    // the formula as an integer cell of its own; the engine's cells stay as they are.
    ArgumentCell* slots[kMaxArguments] = {};
    const int count = std::min(arg_count, kMaxArguments);
    for (int k = 0; k < count; ++k) slots[k] = arg_vector[k];
    ArgumentCell formula;
    formula.type = 1;
    formula.value.i = count > 2 ? argument_int(2) : 0;
    ArgumentCell name = *arg_vector[1];
    slots[1] = &formula;
    slots[2] = &name;
    int run_count = std::max(count, 3);
    if (argument_int(0) == 1) {
        // A delete needs only the name.
        run_count = 3;
        formula.mark = -1;
        name.mark = 0;
    } else if (count < 3) {
        return 1;
    }
    ArgumentCell** const saved_vector = arg_vector;
    const int saved_count = arg_count;
    const int saved_row = current_command;
    arg_vector = slots;
    arg_count = run_count;
    current_command = kRowPrivateGlass;
    const int r = private_glass_command();
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    return r;
}

}  // namespace vr
