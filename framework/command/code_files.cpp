#include "framework/command/code_files.h"

#include <cstdio>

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

int read_code(std::FILE* f, const FunctionRecord& record, std::uint8_t* area, int offset)
{
    if (!f || record.code_offset < 0 || record.code_length < 0) return -1;
    if (std::fseek(f, record.code_offset, SEEK_SET) != 0) return -1;
    std::size_t n = static_cast<std::size_t>(record.code_length);
    if (std::fread(area + offset, 1, n, f) != n) return -1;
    return 0;
}

}  // namespace

int load_mpx_function_code(FunctionRecord& record, std::uint8_t* area, int offset)
{
    if (record.private_flag) return -1;  // the private code file is read once the file layer lands
    if (read_code(shared_code_file.get(), record, area, offset) != 0) return -1;
    record.area_offset = offset;
    return 0;
}

int load_function_code(FunctionRecord& record)
{
    int size = static_cast<int>(definitions.code_area.size());
    if (record.code_length < 0 || record.code_length > size - kCommandLineArea) return -1;
    if (record.code_length >= size - code_area_fill) reset_code_area();
    if (load_mpx_function_code(record, definitions.code_area.data(), code_area_fill) != 0) return -1;
    code_area_fill += record.code_length;
    return 0;
}

}  // namespace vr
