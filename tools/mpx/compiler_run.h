// What our mpx and mpl share: the command line that recompiling uses
//   <compiler> -a PREFIX -m ERRORFILE [-p] [-s SOURCEDIR]... [-o OUTPUTDIR] [-D NAME]...
// the choice of source files by name, and the error file.
#pragma once
#include <string>
#include <vector>

#include "tools/mpx/mpz_reader.h"

namespace vr::mpz {

constexpr int kExitOk = 0;
constexpr int kExitErrors = 8;   // the sources have errors: they are in the error file
constexpr int kExitUsage = 2;    // the command line is wrong

struct CompilerOptions {
    std::string prefix = "vr";
    std::string error_file;
    bool private_sources = false;
    std::vector<std::string> source_dirs;  // default: public/mpx of VRROOT (and mpx of VRDATA with -p)
    std::string output_dir;                // default: bin/tvo of VRROOT (of VRDATA with -p)
};

// False with a message when the command line cannot be used.
bool parse_command_line(int argc, char** argv, CompilerOptions* options, std::string* error);

enum class SourceKind { Definitions, Lists, Strings };
// By the start of the file name: "a_menu" and "a_list" are lists, "a_string" string tables, any
// other name definitions (any case).
SourceKind source_kind(const std::string& file_name);
// The .mpz files of that kind in the source folders, folder by folder, sorted by name.
std::vector<std::string> source_files(const CompilerOptions& options, SourceKind kind);

// Writes the errors to the error file (one "file:line: message" a line) and to stderr.
void write_errors(const CompilerOptions& options, const std::string& compiler, const std::vector<Error>& errors);
// Output path of a file name (prefix + name in the output folder).
std::string output_path(const CompilerOptions& options, const std::string& name);

}  // namespace vr::mpz
