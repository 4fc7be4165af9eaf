// Function sources of code files: every function of a set of source texts declared in a
// definitions set, then its body compiled to byte code with its local symbols. Our mpx calls
// this after it has read the definitions sources and before it writes the definitions and code
// files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/command/compiler.h"
#include "framework/command/definition_set.h"

namespace vr {

struct FunctionSource {
    std::string file;  // for messages
    std::string text;
};

struct CompiledFunction {
    std::string name;
    int number = 0;                  // function number in the set (0x2000 + number in the names)
    std::vector<std::uint8_t> code;  // the code block of the code file
    std::vector<SymbolEntry> locals; // parameters (slots 0..) and declared locals
};

struct FunctionSourceError {
    std::string file;
    int line = 0;
    int error = 0;  // message number
    std::string text;
};

// Adds every function of the sources to set (a function record, and one argument record per
// parameter named after it), installs set as the loaded definitions so that calls between the
// functions resolve, and compiles the bodies. The code offsets of the records are left to the
// code-file writer. 0, or -1 with the first error in *error.
int compile_function_sources(const std::vector<FunctionSource>& sources, DefinitionSet& set,
                             std::vector<CompiledFunction>* out, FunctionSourceError* error);

}  // namespace vr
