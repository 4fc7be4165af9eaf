#include "tools/mpx/compilers.h"

#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/command_table.h"
#include "framework/command/definitions.h"
#include "framework/command/lists.h"
#include "platform/files.h"
#include "tools/mpx/compiler_run.h"
#include "tools/mpx/definitions_source.h"
#include "tools/mpx/lists_source.h"

namespace vr::mpz {

namespace {

int usage(const char* compiler, const std::string& error)
{
    std::fprintf(stderr, "%s: %s\nusage: %s -a PREFIX -m ERRORFILE [-p] [-s SOURCEDIR]... [-o OUTPUTDIR] [-D NAME]...\n",
                 compiler, error.c_str(), compiler);
    return kExitUsage;
}

bool read_sources(const std::vector<std::string>& files, std::vector<Error>* errors,
                  std::vector<std::pair<std::string, std::string>>* out)
{
    for (const std::string& f : files) {
        auto text = pf::read_file(f);
        if (!text) {
            errors->push_back({f, 0, "cannot be read"});
            continue;
        }
        out->emplace_back(f, *text);
    }
    return errors->empty();
}

std::string bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Writes every output only when all of them could be made, each through a temporary copy, so a
// failed compile leaves the previous files in place.
bool write_outputs(const CompilerOptions& o, const std::vector<std::pair<std::string, std::string>>& files,
                   std::vector<Error>* errors)
{
    pf::make_directories(o.output_dir);
    for (const auto& [name, content] : files) {
        std::string path = output_path(o, name);
        if (!pf::write_file_atomic(path, content)) errors->push_back({path, 0, "cannot be written"});
    }
    return errors->empty();
}

int finish(const CompilerOptions& o, const char* compiler, const std::vector<Error>& errors)
{
    write_errors(o, compiler, errors);
    return errors.empty() ? kExitOk : kExitErrors;
}

}  // namespace

int run_mpx(int argc, char** argv)
{
    CompilerOptions o;
    std::string error;
    if (!parse_command_line(argc, argv, &o, &error)) return usage("mpx", error);
    DefinitionsCompile c;
    std::vector<std::pair<std::string, std::string>> sources;
    std::vector<std::string> files = source_files(o, SourceKind::Definitions);
    if (files.empty()) c.errors.push_back({"", 0, "no definitions sources (.mpz) in the source folders"});
    read_sources(files, &c.errors, &sources);
    for (const auto& [file, text] : sources) read_definitions_source(file, text, c);
    if (!finish_definitions(c)) return finish(o, "mpx", c.errors);
    if (c.set.version != kProgramVersionText)
        c.errors.push_back({"", 0, "the version text \"" + c.set.version + "\" is not the program's (\"" +
                                      std::string(kProgramVersionText) + "\"), so the program would refuse the file"});
    auto defs = encode_definitions_file(c.set, &error);
    if (defs.empty()) c.errors.push_back({"", 0, error});
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back(kDefinitionsFile, bytes(defs));
    // The command table lives in the installation folder only.
    if (!o.private_sources) {
        auto table = encode_command_table(c.ctable, &error);
        if (table.empty()) c.errors.push_back({"", 0, error});
        out.emplace_back(kCommandTableFile, bytes(table));
    } else if (!c.ctable.empty()) {
        c.errors.push_back({"", 0, "command-table rows belong to the installation's sources, not to private ones"});
    }
    if (c.errors.empty()) write_outputs(o, out, &c.errors);
    return finish(o, "mpx", c.errors);
}

int run_mpl(int argc, char** argv)
{
    CompilerOptions o;
    std::string error;
    if (!parse_command_line(argc, argv, &o, &error)) return usage("mpl", error);
    ListsCompile c;
    std::vector<std::pair<std::string, std::string>> sources;
    std::vector<std::string> files = source_files(o, SourceKind::Lists);
    if (files.empty()) c.errors.push_back({"", 0, "no list sources (a_list*.mpz, a_menu*.mpz) in the source folders"});
    read_sources(files, &c.errors, &sources);
    for (const auto& [file, text] : sources) read_lists_source(file, text, c);
    if (!finish_lists(c)) return finish(o, "mpl", c.errors);
    auto lists = encode_lists_file(c.pool_size, c.lists, &error);
    if (lists.empty()) c.errors.push_back({"", 0, error});
    // The installation's lists are "alists"; a private compile makes the user's "ulists".
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back(o.private_sources ? kUserListsFile : kInstalledListsFile, bytes(lists));
    if (c.errors.empty()) write_outputs(o, out, &c.errors);
    return finish(o, "mpl", c.errors);
}

}  // namespace vr::mpz
