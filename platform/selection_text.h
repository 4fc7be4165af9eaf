// Text from the X selections comes from any program. Before it reaches a control it is made fit
// for our Latin-1 text: NUL bytes are dropped, characters outside Latin-1 (and bytes that are no
// valid UTF-8 in a UTF-8 text) become '?', and at most limit characters are kept.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pf {

struct SelectionText {
    std::string text;  // Latin-1
    bool cut = false;  // the text was longer than the limit
};
SelectionText selection_to_latin1(std::string_view bytes, bool utf8, std::size_t limit);
// Our Latin-1 text as UTF-8, for programs that ask for UTF8_STRING.
std::string latin1_to_utf8(std::string_view text);

// The longest text a paste hands on: the editor's limit (the command line cuts to its own).
constexpr std::size_t kEditorPasteLimit = 65535;

}  // namespace pf

namespace pf {

// What the program offers on the selections it owns: its clipboard text, or the formats of one
// copy (a picture as "image/png" and as metafile bytes, a surface under its private name). Each
// format is offered under its own name as the target.
struct SelectionOffer {
    std::string text;
    std::vector<std::pair<std::string, std::string>> formats;  // (name, bytes); none: the text
};
// The answer to a request for a target another program names: the target list (TARGETS), or the
// bytes and the type to store them under. Nothing is sent in one piece larger than limit bytes
// (incremental transfers are not offered): such a request, and one for a target the copy does
// not hold, is refused with the reason.
struct SelectionAnswer {
    bool refused = false;
    std::string why;                   // refused: what was wrong
    std::vector<std::string> targets;  // a TARGETS request: the names of what is offered
    std::string type;                  // else the property's type ("UTF8_STRING", "STRING", a format)
    std::string bytes;
};
SelectionAnswer answer_selection(std::string_view target, const SelectionOffer& offer, std::size_t limit);

}  // namespace pf
