/*
 * Opens the shared engine session before each test and closes it afterwards, hands typed lines to
 * the interpreter, and reads or writes global variables directly in their storage. A name lookup
 * yields the storage pointer and a type from the low two flag bits; the integer accessors use that
 * type to choose between one byte and four.
 */
#include "engine_fixture.h"

#include <cstring>

#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"

using namespace vr;

namespace enginetest {

void Engine::SetUp() { ASSERT_EQ(setup_engine(&top), ""); }
void Engine::TearDown() { teardown_engine(top); }

void Engine::run(const std::string& line) { run_command_line(line.c_str()); }

namespace {
std::uint8_t* global_storage(const char* name, int* type)
{
    SymbolRef s;
    if (!find_symbol(name, false, &s))
        return nullptr;
    *type = s.value.flags & 3;
    return definitions.global_pointers[s.value.index];
}
}  // namespace

int Engine::global_int(const char* name)
{
    int type = 0;
    std::uint8_t* p = global_storage(name, &type);
    if (!p)
        return -99999;
    if (type == kTypeChar)
        return *p;
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

double Engine::global_real(const char* name)
{
    int type = 0;
    std::uint8_t* p = global_storage(name, &type);
    double v = -99999;
    // Copies eight bytes whatever type was found, so the name must be that of a real.
    if (p)
        std::memcpy(&v, p, 8);
    return v;
}

void Engine::set_global_int(const char* name, int v)
{
    int type = 0;
    std::uint8_t* p = global_storage(name, &type);
    if (p && type == kTypeChar)
        *p = static_cast<std::uint8_t>(v);
    else if (p)
        std::memcpy(p, &v, 4);
}

}  // namespace enginetest
