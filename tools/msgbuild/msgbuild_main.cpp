// Builds a message file from message sources:
//   msgbuild --base N --out FILE SOURCE-OR-FOLDER...
// Message n of the sources becomes entry n + N; a folder contributes every *.mpz file in it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/msgbuild/message_source.h"

// Collects the options and inputs, expands folders, parses every source, and builds and writes the
// table only while no error has been recorded. The exit status is 2 for wrong usage, 1 for any
// reported error and 0 for success.
int main(int argc, char** argv)
{
    // Starts out of range, so leaving out --base fails the check below.
    int base = -1;
    std::string out;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc)
            base = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else
            inputs.push_back(argv[i]);
    }
    if (base < 0 || base >= vr::kMessageIndexSize || out.empty() || inputs.empty()) {
        std::fputs("usage: msgbuild --base N --out FILE SOURCE-OR-FOLDER...\n", stderr);
        return 2;
    }
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        // A path that is no folder is taken as a source whatever its extension; a missing one is
        // reported when it is read.
        if (!pf::is_directory(input)) {
            files.push_back(input);
            continue;
        }
        std::vector<std::string> found;
        if (auto entries = pf::list_directory(input))
            for (const pf::DirEntry& e : *entries)
                if (!e.is_dir && pf::extension_of(e.name) == "mpz")
                    found.push_back(pf::join_path({input, e.name}));
        // Sorting makes the result independent of the order the system lists files in, which
        // decides which of two duplicate messages counts as the first.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    std::vector<vr::SourceMessage> messages;
    std::vector<std::string> errors;
    for (const std::string& f : files) {
        auto text = pf::read_file(f);
        if (!text) {
            errors.push_back(f + ": cannot be read");
            continue;
        }
        vr::parse_message_source(*text, f, messages, errors);
    }
    vr::MessageTable table;
    // Building from incomplete sources would add misleading errors, such as a missing entry 0
    // whose line failed to parse.
    if (errors.empty())
        vr::build_message_table(messages, base, table, errors);
    if (errors.empty()) {
        int r = vr::write_message_file(table, out + ".tmp", out);
        if (r == vr::kPoolFull)
            errors.push_back(out + ": the texts pass the 256 KB a message file can address");
        else if (r != 0)
            errors.push_back(out + ": cannot be written");
    }
    for (const std::string& e : errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}
