// Arbitrary bytes as a message file: the base-file reader of mps and the program's own reader.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/command/definition_store.h"
#include "framework/command/message_texts.h"
#include "platform/files.h"
#include "tools/mps/message_file.h"

namespace {

// Makes the scratch folder on the first call and returns the same one afterwards. mkdtemp writes
// the final name into its argument, hence the writable array; if it fails, /tmp itself is used.
const std::string& folder()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/vorn-fuzz-msg-XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        pf::make_directories(d + "/bin/tvo");
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/bin/tvo/vrrtmsgs.tvo";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    vr::MessageTable table;
    if (vr::read_message_file(path, table) == 0) {
        // highest is itself a valid index, so the loop includes it. An entry may end exactly at
        // the pool's end: offset 90 and length 10 pass in a pool of 100.
        for (int i = 0; i <= table.highest; ++i)
            if (table.index[i].offset + table.index[i].length > table.pool.size())
                __builtin_trap();
        // What was read can be written again, or is refused as too large.
        int r = vr::write_message_file(table, folder() + "/copy.tmp", folder() + "/copy.tvo");
        if (r != 0 && r != vr::kPoolFull)
            __builtin_trap();
    }
    // The second reader takes no path, so the root is pointed at the scratch folder.
    vr::root_dir = folder();
    vr::data_dir = folder() + "/none";
    vr::use_root_copies = 0;
    if (vr::open_message_file() == 0) {
        // Numbers of both signs, zero and large ones are asked for whether or not the input
        // defines them; each must still give a text and a kind from 0 to 63.
        for (int n : {-4001, -4000, -1, 0, 1, 500, 12345}) {
            int kind;
            const char* text = vr::message_text_kind(n, kind);
            if (!text || kind < 0 || kind > 63)
                __builtin_trap();
        }
        vr::keyword_text(-68);
    }
    vr::close_message_file();
    return 0;
}
