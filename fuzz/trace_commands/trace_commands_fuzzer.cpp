// Argument cells for handlers 96 and 260 from the input: a row byte, then per cell a type byte
// and eight value bytes; a text cell takes up to 31 bytes that follow.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "optics/trace/ray_source_commands.h"
#include "optics/trace/trace_speed_test.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vr;
    if (size < 1) return 0;
    speed_test_ray_limit = 2000;
    ArgumentCell cells[8];
    ArgumentCell* vector[8];
    char texts[8][32];
    std::size_t at = 1;
    int count = 0;
    while (count < 8 && at + 9 <= size) {
        ArgumentCell& c = cells[count];
        c = ArgumentCell{};
        c.type = static_cast<std::int16_t>(data[at] % 4);
        std::memcpy(c.value.raw, data + at + 1, 8);
        at += 9;
        if (c.type == kTypeChar) {
            std::size_t n = at < size ? data[at++] % 32 : 0;
            if (n > size - at) n = size - at;
            std::memset(texts[count], 0, sizeof texts[count]);
            std::memcpy(texts[count], data + at, n < 31 ? n : 31);
            at += n;
            c.value.p = texts[count];
            c.length = static_cast<std::int16_t>(sizeof texts[count]);
        }
        vector[count] = &c;
        ++count;
    }
    arg_vector = vector;
    arg_count = count;
    command_result = CommandResult{};
    const int row = data[0] % 7;
    if (row == 6) {
        ray_trace_speed_test_command();
    } else {
        current_command = 926 + row;  // 931: a row the handler does not serve
        ray_source_command();
    }
    arg_vector = nullptr;
    arg_count = 0;
    return 0;
}
