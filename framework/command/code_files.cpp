/*
 * Reads compiled function code from a shared or a private file into one memory area that fills
 * upward from kCommandLineArea. Each loaded function records its offset there, and when space runs
 * out all offsets are dropped and filling starts over. An offset is therefore good only until the
 * next load that resets the area.
 */
#include "framework/command/code_files.h"

#include <cstdio>

#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"

namespace vr {

pf::File shared_code_file;
int code_area_fill = kCommandLineArea;

void reset_code_area()
{
    for (FunctionRecord& f : definitions.functions) f.area_offset = -1;
    code_area_fill = kCommandLineArea;
}

void close_code_file() { shared_code_file.reset(); }

namespace {

// A short read fails but may already have overwritten part of the area.
int read_code(std::FILE* f, const FunctionRecord& record, std::uint8_t* area, int offset)
{
    if (!f || record.code_offset < 0 || record.code_length < 0) return -1;
    if (std::fseek(f, record.code_offset, SEEK_SET) != 0) return -1;
    std::size_t n = static_cast<std::size_t>(record.code_length);
    if (std::fread(area + offset, 1, n, f) != n) return -1;
    return 0;
}

}  // namespace

int open_code_file()
{
    close_code_file();
    if (definitions_folder < 0) return -1;
    int r = tvo_open(definitions_folder == 0 ? kDataFolder : kRootFolder, kSharedCodeFile, kCodeTag);
    if (r == kTvoCannotOpen) return 0;  // allowed: its functions then fail to load
    if (r != 0) return tvo_close_error(r);
    shared_code_file = tvo_take_file();
    return 0;
}

int load_mpx_function_code(FunctionRecord& record, std::uint8_t* area, int offset)
{
    if (record.private_flag) {
        if (tvo_open(kDataFolder, kPrivateCodeFile, kCodeTag) != 0) return -1;
        pf::File file = tvo_take_file();
        if (read_code(file.get(), record, area, offset) != 0) return -1;
    } else if (read_code(shared_code_file.get(), record, area, offset) != 0) {
        return -1;
    }
    // Set only after a complete read, so a failed read never marks the function as loaded at this
    // offset.
    record.area_offset = offset;
    return 0;
}

int load_function_code(FunctionRecord& record)
{
    int size = static_cast<int>(definitions.code_area.size());
    if (record.code_length < 0 || record.code_length > size - kCommandLineArea) return -1;
    // An exact fit also resets: with 100 bytes left, a length of 99 is placed and 100 empties the
    // area first. The check above ensures that the function fits after the reset.
    if (record.code_length >= size - code_area_fill) reset_code_area();
    if (load_mpx_function_code(record, definitions.code_area.data(), code_area_fill) != 0) return -1;
    code_area_fill += record.code_length;
    return 0;
}

}  // namespace vr
