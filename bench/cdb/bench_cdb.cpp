// Reading, sorting by a text column and writing a database of 10 000 rows and 10 columns (four
// texts, three reals, three integers): each is what a user waits for once, bar 100 ms.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "bench/evaluation/best_time.h"
#include "framework/windows/cdb_database.h"

using vr::bench::best_ms;

// Builds a random database file in a new temporary folder, then times reading it, sorting it in
// memory and writing it back to the same path. The three steps share one database object, so the
// read comes first.
int main()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/bench_cdb_XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/big.cdb";
    std::mt19937 rng(11);
    std::string text = ",;lb....cdb0%-12.12s%-20.20s%-8.8s%-16.16s%12.4f%14.6f%10.2f%6d%8d%10d\r\n\r\n";
    text += "Code,Name,Tag,Place,X,Y,Z,N,M,K\r\n";
    auto word = [&](int n) {
        std::string w;
        for (int i = 0; i < n; ++i) w += static_cast<char>('a' + rng() % 26);
        return w;
    };
    for (int r = 0; r < 10000; ++r) {
        char nums[160];
        std::snprintf(nums, sizeof nums, "%.4f,%.6f,%.2f,%d,%d,%d", (rng() % 100000) / 7.0, (rng() % 100000) / 13.0,
                      (rng() % 1000) / 3.0, static_cast<int>(rng() % 1000), static_cast<int>(rng() % 100000),
                      static_cast<int>(rng() % 1000000));
        text += word(10) + "," + word(18) + "," + word(6) + "," + word(14) + "," + nums + "\r\n";
    }
    // The unnamed stream ends with this statement, which flushes and closes the file before the
    // first read.
    std::ofstream(path, std::ios::binary) << text;
    vr::CdbDatabase db;
    vr::CdbReadFault fault;
    int rc = 0;
    const double read = best_ms(5, [&] { rc |= vr::cdb_read_file(db, path, nullptr, fault); });
    // Sorting by column 1 and then column 0 keeps either sort from starting on its own result;
    // halving gives the time of one.
    const double sort = best_ms(5, [&] {
        vr::cdb_sort_rows(db, 1, false, false);
        vr::cdb_sort_rows(db, 0, true, false);
    }) / 2;
    const double write = best_ms(5, [&] { rc |= vr::cdb_write_file(db, path); });
    std::printf("cdb 10000 x 10 read:   %7.2f ms   (bar 100 ms)\n", read);
    std::printf("cdb 10000 x 10 sort:   %7.2f ms   (bar 100 ms, by a text column)\n", sort);
    std::printf("cdb 10000 x 10 write:  %7.2f ms   (bar 100 ms, synced to disk)\n", write);
    ::unlink(path.c_str());
    ::rmdir(folder);
    // The bars are only printed; a non-zero code from any run or a wrong row count gives 1.
    return rc == 0 && db.stored_rows() == 10000 ? 0 : 1;
}
