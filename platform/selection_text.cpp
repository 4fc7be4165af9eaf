/*
 * Turns selection bytes into Latin-1 text, turns Latin-1 back into UTF-8, and builds the reply to
 * a request for a target. Incoming bytes go through decode_utf8 one sequence at a time when the
 * source is UTF-8, otherwise byte by byte. Outgoing requests are matched against the offer,
 * converted if needed, and only then measured against the limit. Nothing is kept between calls.
 */
#include "platform/selection_text.h"

namespace pf {

namespace {

// The code point of the UTF-8 sequence at s[i], or -1 for a byte that starts no valid sequence
// (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF, a cut-off end); n is
// how many bytes were taken.
long decode_utf8(std::string_view s, std::size_t i, std::size_t& n)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    n = 1;
    if (c < 0x80)
        return c;
    // C0, C1 and F5 upwards are left out because they could only start an overlong form or a value
    // beyond U+10FFFF.
    int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : -1;
    // On failure n stays 1, so the caller resumes at the very next byte and a broken sequence can
    // yield several '?'.
    if (more < 0 || i + static_cast<std::size_t>(more) >= s.size())
        return -1;
    long cp = c & (more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07);
    for (int k = 1; k <= more; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((d & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    static const long smallest[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms are caught here: E0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach.
    if (cp < smallest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    n = static_cast<std::size_t>(more) + 1;
    return cp;
}

}  // namespace

SelectionText selection_to_latin1(std::string_view bytes, bool utf8, std::size_t limit)
{
    SelectionText out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = 1;
        long cp = utf8 ? decode_utf8(bytes, i, n) : static_cast<unsigned char>(bytes[i]);
        i += n;
        if (cp == 0)
            continue;
        // Tested after the NUL skip, so trailing NULs beyond a full text do not count as a cut.
        if (out.text.size() >= limit) {
            out.cut = true;
            break;
        }
        out.text.push_back(cp < 0 || cp > 0xFF ? '?' : static_cast<char>(static_cast<unsigned char>(cp)));
    }
    return out;
}

std::string latin1_to_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Two bytes suffice up to 0xFF: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

SelectionAnswer answer_selection(std::string_view target, const SelectionOffer& offer, std::size_t limit)
{
    SelectionAnswer a;
    const bool text = offer.formats.empty();
    if (target == "TARGETS") {
        a.targets.push_back("TARGETS");
        if (text)
            a.targets.insert(a.targets.end(), {"UTF8_STRING", "STRING", "TEXT"});
        for (const auto& f : offer.formats)
            a.targets.push_back(f.first);
        return a;
    }
    if (text && target == "UTF8_STRING") {
        a.type = "UTF8_STRING";
        a.bytes = latin1_to_utf8(offer.text);
    } else if (text && (target == "STRING" || target == "TEXT")) {
        a.type = "STRING";
        a.bytes = offer.text;
    } else {
        // A text offer asked for an unknown target also lands here, finds no formats and is
        // refused below. Empty names are skipped because an empty type marks that nothing matched.
        for (const auto& f : offer.formats)
            if (!f.first.empty() && target == f.first) {
                a.type = f.first;
                a.bytes = f.second;
                break;
            }
        if (a.type.empty()) {
            a.refused = true;
            a.why = "the clipboard holds nothing under that target";
            return a;
        }
    }
    // Measured after conversion, since UTF-8 can be twice as long as the Latin-1 text.
    if (a.bytes.size() > limit) {
        a.refused = true;
        a.why = "the data is larger than one transfer takes (" + std::to_string(a.bytes.size()) + " bytes)";
        a.bytes.clear();
        a.type.clear();
    }
    return a;
}

}  // namespace pf
