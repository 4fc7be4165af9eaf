// An arbitrary text read as a database file: it is refused with a message (and a line for a
// damaged file), or it reads, and what the writer makes of it reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/windows/cdb_database.h"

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
    const int rc = vr::cdb_read_text(db, text, "/fuzz/input.txt", import_with_comma, fault);
    if (rc != 0) {
        if (fault.message == 0) std::abort();
        return 0;
    }
    if (db.stored_rows() < 1 || db.shown_rows < 1 || db.shown_rows > db.stored_rows()) std::abort();
    std::uint16_t sum = 0;
    const std::string written = vr::cdb_written_text(db, sum);
    if (sum != db.loaded_checksum) std::abort();
    vr::CdbDatabase again;
    if (vr::cdb_read_text(again, written, "/fuzz/input.cdb", nullptr, fault) != 0) std::abort();
    std::uint16_t sum2 = 0;
    if (vr::cdb_written_text(again, sum2) != written) std::abort();
    return 0;
}
