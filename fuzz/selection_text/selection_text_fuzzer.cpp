#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/selection_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the limit and the kind of text.
    std::size_t limit = data[0] * 4u;
    bool utf8 = (data[1] & 1) != 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    pf::SelectionText t = pf::selection_to_latin1(bytes, utf8, limit);
    if (t.text.size() > limit || t.text.find('\0') != std::string::npos)
        std::abort();
    // Without a cut every byte (or sequence) that is not NUL gave one character.
    if (!t.cut && !utf8) {
        std::size_t nonzero = 0;
        for (char c : bytes)
            nonzero += c != '\0';
        if (nonzero != t.text.size())
            std::abort();
    }
    // Latin-1 comes back through UTF-8 unchanged.
    if (pf::selection_to_latin1(pf::latin1_to_utf8(t.text), true, limit).text != t.text)
        std::abort();
    return 0;
}
