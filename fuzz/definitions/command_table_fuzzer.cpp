#include <cstdint>

#include "framework/command/command_table.h"
#include "fuzz/definitions/fuzz_folders.h"

// The input is a command table: a few rows are read and their texts searched.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vr_fuzz::folders();
    vr_fuzz::put_root_file(vr::kCommandTableFile, data, size);
    for (int row = 0; row < 8; ++row) {
        vr::clear_command_table_cache();
        if (vr::command_table_flags(row) >= 0)
            for (int a = 0; a < 4; ++a) vr::ctable_find_text(a, '\\');
    }
    vr::clear_command_table_cache();
    return 0;
}
