// The input is the clipboard's bytes. Accepted text gives lines of at most the limit, starting
// with "NXT", none holding a ';' outside quotes or a control character, and together they are the
// text up to its first NUL with the separators and blank pieces left out; refused text gives no
// lines.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "optics/sheets/surface_clipboard.h"

namespace {

bool unquoted_separator(const std::string& line)
{
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        else if (quoted && c == '\\') ++i;
        else if (c == ';' && !quoted) return true;
    }
    return quoted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    int bad = 0;
    const int e = vr::split_paste_lines(text, &lines, &bad);
    if (e != 0) {
        if (!lines.empty()) std::abort();
        if (e == vr::kMsgPasteLineTooLong && bad < 1) std::abort();
        return 0;
    }
    std::string joined;
    for (const std::string& l : lines) {
        if (l.size() > vr::kPasteLineLimit || l.empty() || unquoted_separator(l)) std::abort();
        for (const char c : l)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') std::abort();
        joined += l;
    }
    if (!lines.empty() && strncasecmp(lines.front().c_str(), "NXT", 3) != 0) std::abort();
    // Every non-separator byte before the first NUL went into some line, in order.
    std::string expected;
    const std::string head = text.substr(0, text.find('\0'));
    std::string piece;
    bool quoted = false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == ';' && !quoted) {
            if (piece.find_first_not_of(' ') != std::string::npos) expected += piece;
            piece.clear();
            continue;
        }
        if (c == '"') quoted = !quoted;
        piece += c;
        if (quoted && c == '\\' && i + 1 < head.size()) piece += head[++i];
    }
    if (piece.find_first_not_of(' ') != std::string::npos) expected += piece;
    if (joined != expected) std::abort();
    return 0;
}
