// Feeds arbitrary bytes to the string-table compiler as one source, with mps's own messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/mps/compiler.h"
#include "tools/mps/own_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // An include could name any file of the machine, devices too: not this target's business.
    if (text.find("include") != std::string::npos)
        return 0;
    vr::reset_compiler();
    vr::open_own_messages(VORN_OWN_MESSAGES, "/dev/null");
    vr::compile_string_table_text(text);
    const vr::MessageTable& t = vr::compiled_message_table();
    // Whatever was stored lies inside the pool.
    for (int i = 0; i <= t.highest; ++i)
        if (t.index[i].offset + t.index[i].length > t.pool.size())
            __builtin_trap();
    vr::close_own_messages();
    return 0;
}
