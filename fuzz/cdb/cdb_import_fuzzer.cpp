// Delimited text from outside imported as a database: the first byte of the input chooses the
// answers of the import questions (the delimiter and whether line 1 holds the titles), the rest
// is the file. An import is refused with a message, or it reads, and what the writer makes of it
// reads back as a .cdb to the same text.
#include <cstdint>
#include <string>

#include "framework/windows/cdb_database.h"
#include "fuzz/cdb/cdb_read_back.h"

namespace {

char chosen_delimiter = ',';
bool chosen_titles = true;

int import_as_chosen(char& delimiter, bool& titles)
{
    delimiter = chosen_delimiter;
    titles = chosen_titles;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 16) return 0;
    static const char delimiters[] = {',', ';', '\t', ' ', '|', ':', '"', 'a'};
    chosen_delimiter = delimiters[data[0] & 7];
    chosen_titles = (data[0] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    vr::CdbDatabase db;
    vr::CdbReadFault fault;
    check_read_and_read_back(vr::cdb_read_text(db, text, "/fuzz/import.txt", import_as_chosen, fault), db, fault);
    return 0;
}
