#include <cstdint>
#include <string>

#include "tools/mpx/definitions_source.h"
#include "tools/mpx/lists_source.h"

// The input is a source text, read as a definitions source and as a list source; whatever
// compiles must also encode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    vr::mpz::DefinitionsCompile d;
    vr::mpz::read_definitions_source("fuzz.mpz", text, d);
    if (vr::mpz::finish_definitions(d)) {
        std::string error;
        vr::encode_definitions_file(d.set, &error);
        vr::encode_command_table(d.ctable, &error);
    }
    vr::mpz::ListsCompile l;
    vr::mpz::read_lists_source("fuzz.mpz", text, l);
    if (vr::mpz::finish_lists(l)) {
        std::string error;
        vr::encode_lists_file(l.pool_size, l.lists, &error);
    }
    return 0;
}
