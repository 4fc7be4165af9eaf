// Sources of the program's message files: one message a line, its number, its kind (0 to 63) and
// its text in double quotes, with a comment "// values: ..." naming the types of the values the
// code formats into the text. Every text is checked against its comment, so no message can ask
// for a value the code does not pass.
#pragma once
#include <string>
#include <vector>

#include "framework/command/checked_format.h"
#include "tools/mps/message_file.h"

namespace vr {

struct SourceMessage {
    int number = 0;
    int kind = 0;
    std::string text;
    std::vector<FormatType> values;  // from the comment; empty without one
    std::string file;
    int line = 0;
};

// Parses one source. Each problem is appended to errors as "file:line: what".
void parse_message_source(const std::string& source, const std::string& file_name,
                          std::vector<SourceMessage>& messages, std::vector<std::string>& errors);

// Message n becomes entry n + base (entries 0 to 4500); entry 0 must be given, every number once.
// Entries without a message get entry 0's text and kind. Texts are checked against their values.
void build_message_table(const std::vector<SourceMessage>& messages, int base, MessageTable& table,
                         std::vector<std::string>& errors);

}  // namespace vr
