// An arbitrary text read as a database file: it is refused with a message (and a line for a
// damaged file), or it reads, and what the writer makes of it reads back to the same text.
#include <cstdint>
#include <string>

#include "framework/windows/cdb_database.h"
#include "fuzz/cdb/cdb_read_back.h"

namespace {

int import_with_comma(char& delimiter, bool& titles)
{
    delimiter = ',';
    titles = true;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    vr::CdbDatabase db;
    vr::CdbReadFault fault;
    check_read_and_read_back(vr::cdb_read_text(db, text, "/fuzz/input.txt", import_with_comma, fault), db, fault);
    return 0;
}
