/*
 * Asks for an arbitrary target name from a made-up offer and checks that the answer is either a
 * refusal with a reason and no content, or a result within the limit that fits the target.
 */
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/selection_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the limit and whether a text or a picture is offered; the rest is
    // the target's name.
    std::size_t limit = (data[0] >> 1) * 2u;
    pf::SelectionOffer offer;
    // The limit is even, from 0 to 254. A first byte of 0x51 gives 80 and the pictures, so the 40
    // bytes fit and the 90 do not.
    if (data[0] & 1)
        offer.formats = {{"image/png", std::string(40, 'p')}, {"image/emf", std::string(90, 'e')}};
    else
        offer.text = std::string(60, '\xE9');
    std::string_view target(reinterpret_cast<const char*>(data + 1), size - 1);
    pf::SelectionAnswer a = pf::answer_selection(target, offer, limit);
    if (a.refused != !a.why.empty() || a.bytes.size() > limit)
        std::abort();
    if (a.refused && (!a.bytes.empty() || !a.type.empty() || !a.targets.empty()))
        std::abort();
    if (!a.refused && a.targets.empty()) {
        bool held = false;
        for (const auto& f : offer.formats)
            held = held || (f.first == target && f.second == a.bytes);
        // A text offer has no format pairs to compare, so only the target's name is checked.
        if (offer.formats.empty())
            held = target == "UTF8_STRING" || target == "STRING" || target == "TEXT";
        if (!held)
            std::abort();
    }
    return 0;
}
