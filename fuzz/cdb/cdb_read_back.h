// What both database fuzz targets check of a read: it is refused with a message, or it reads,
// and what the writer makes of it reads back as a .cdb to the same text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/windows/cdb_database.h"

inline void check_read_and_read_back(int rc, const vr::CdbDatabase& db, vr::CdbReadFault& fault)
{
    if (rc != 0) {
        if (fault.message == 0) std::abort();
        return;
    }
    if (db.stored_rows() < 1 || db.shown_rows < 1 || db.shown_rows > db.stored_rows()) std::abort();
    std::uint16_t sum = 0;
    const std::string written = vr::cdb_written_text(db, sum);
    if (sum != db.loaded_checksum) std::abort();
    vr::CdbDatabase again;
    if (vr::cdb_read_text(again, written, "/fuzz/input.cdb", nullptr, fault) != 0) std::abort();
    std::uint16_t sum2 = 0;
    if (vr::cdb_written_text(again, sum2) != written) std::abort();
}
