// Arbitrary bytes decoded as a foreign lens file and cut into statements by both readers: the
// decoder never grows the text beyond its bytes, and the rewrites (comments, continuations,
// joined commands, quoted titles, private-glass blocks) end on every input without losing the
// words they pass on.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "optics/files/import_frame.h"
#include "optics/files/import_seq.h"
#include "optics/files/import_zmx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16384) return 0;
    const std::string text = vr::decode_foreign_text(std::string_view(reinterpret_cast<const char*>(data), size));
    // Without a mark the bytes stay as they are; with one, at most one character per byte pair.
    if (text.size() > size) std::abort();
    std::vector<std::string> statements;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const vr::ImportFormat* f : {&vr::zmx_import_format, &vr::seq_import_format}) {
            statements.clear();
            f->statements(line.substr(0, 255), statements);
            for (const std::string& s : statements) {
                const std::vector<std::string> words = vr::split_foreign_words(s);
                if (words.empty()) continue;
                // The word reader keeps every character that is not a separator.
                std::size_t letters = 0;
                for (const std::string& w : words) letters += w.size();
                if (letters > s.size()) std::abort();
            }
        }
        start = end + 1;
    }
    return 0;
}
