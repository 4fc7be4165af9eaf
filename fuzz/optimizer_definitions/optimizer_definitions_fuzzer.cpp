// Operand definition texts from outside (typed, or an O line of a lens file): parse, print,
// parse again. Every class is in the name list, so the argument rules of each are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "optics/lens/lens_data.h"
#include "optics/optimize/operand_language.h"

using namespace vr;

namespace {

const ComponentName kNames[] = {
    {"CV", 101},  {"AS_", 120}, {"GUC_", 208}, {"CVX", 221}, {"RAD", 321},   {"EFL", 307},  {"RSX", 401},
    {"RXA", 403}, {"RX", 501},  {"NUM_", 600}, {"OPR_", 700}, {"BLOCK", 900}, {"REF_", 1000}, {"ENDBLOCK", 1100},
};

bool same(const OperandComponent& a, const OperandComponent& b)
{
    return a.cls == b.cls && a.item == b.item && a.sub_index == b.sub_index && a.surface == b.surface &&
           a.ray == b.ray && a.field == b.field && a.configuration == b.configuration && a.op == b.op &&
           a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    max_wavelengths = 25;  // the wavelength arguments are checked against the table
    ope_name_list = kNames;
    ope_name_count = int(sizeof kNames / sizeof kNames[0]);
    const std::string text(reinterpret_cast<const char*>(data), size);
    OperandComponent a, b;
    if (ope_parse_definition(a, b, text.c_str()) != 0) return 0;
    const std::string printed = ope_components_text(a, b);
    OperandComponent a2, b2;
    if (ope_parse_definition(a2, b2, printed.c_str()) != 0) std::abort();
    // The printed literal is the lens-file number form: printing again must not move it.
    const std::string again = ope_components_text(a2, b2);
    if (again != printed) std::abort();
    OperandComponent a3, b3;
    if (ope_parse_definition(a3, b3, again.c_str()) != 0 || !same(a2, a3) || !same(b2, b3)) std::abort();
    if (a.cls != a2.cls || a.item != a2.item || b.cls != b2.cls || b.op != b2.op) std::abort();
    return 0;
}
