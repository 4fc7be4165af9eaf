// Text from the X selections comes from any program. Before it reaches a control it is made fit
// for our Latin-1 text: NUL bytes are dropped, characters outside Latin-1 (and bytes that are no
// valid UTF-8 in a UTF-8 text) become '?', and at most limit characters are kept.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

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
