/*
 * Turns source files into the binary files the program loads: one entry makes the definitions,
 * code files and command table, the other the lists file. Both parse their sources into one
 * compile state, check it as a whole, encode it in memory and write the results when the error
 * list is empty. Function sources wait until the definitions are finished, since they compile
 * against that set. Encoding the code fills in offsets and lengths in the function records, so it
 * must come before the definitions are encoded.
 */
#include "tools/mpx/compilers.h"

#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/command_table.h"
#include "framework/command/code_files.h"
#include "framework/command/definitions.h"
#include "framework/command/function_sources.h"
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

// Every return after a parsed command line goes through here, and a single entry in the list turns
// the exit code from 0 to 8.
int finish(const CompilerOptions& o, const char* compiler, const std::vector<Error>& errors)
{
    write_errors(o, compiler, errors);
    return errors.empty() ? kExitOk : kExitErrors;
}

// Compiles the function sources into the set; functions of the private folder are marked
// private. Appends the code blocks, in function-number order.
bool compile_functions(const CompilerOptions& o, const std::vector<std::pair<std::string, std::string>>& sources,
                       DefinitionsCompile& c, std::vector<CompiledFunction>* code)
{
    std::string private_dir = o.private_sources && o.source_dirs.size() > 1 ? o.source_dirs.back() : "";
    // Pass 0 compiles the installation's functions and pass 1 the private ones, both into the same
    // set, so private sources meet a set that already went through the first pass. An empty batch
    // is skipped.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<FunctionSource> batch;
        for (const auto& [file, text] : sources) {
            bool is_private = !private_dir.empty() && pf::directory_of(file) == private_dir;
            if (is_private == (pass == 1)) batch.push_back({file, text});
        }
        if (batch.empty()) continue;
        std::vector<CompiledFunction> compiled;
        FunctionSourceError e;
        if (compile_function_sources(batch, c.set, &compiled, &e) != 0) {
            c.errors.push_back({e.file, e.line, e.text + " (message " + std::to_string(e.error) + ")"});
            return false;
        }
        for (CompiledFunction& f : compiled) {
            // The mark must be set before encode_code_files runs, as it decides which of the two
            // files receives the code. The number is read before f is moved away on the next line.
            if (pass == 1) c.set.functions[f.number].private_flag = 1;
            code->push_back(std::move(f));
        }
    }
    return true;
}

// The code files: the tag, then each function's block (followed by its local symbol tables when
// the definitions ask for them; the private file carries none). Sets the code offsets.
bool encode_code_files(DefinitionsCompile& c, std::vector<CompiledFunction>& code, std::string* shared,
                       std::string* priv)
{
    *shared = std::string(kCodeTag, kCodeTag + 8);
    *priv = std::string(kCodeTag, kCodeTag + 8);
    // The command line takes its share of the code area. The code_area statement demands at least
    // kCommandLineArea + 1, so a size given there keeps this difference above zero.
    std::size_t room = c.set.code_area_size - kCommandLineArea;
    for (CompiledFunction& f : code) {
        FunctionRecord& r = c.set.functions[f.number];
        // The length goes into a signed 16-bit field, so 32767 is the largest, and the code must
        // also be smaller than the room: with 20000 bytes of room, 19999 pass and 20000 are
        // refused.
        if (f.code.size() > 0x7fff || f.code.size() >= room) {
            c.errors.push_back({"", 0, "function " + f.name + ": its code (" + std::to_string(f.code.size()) +
                                           " bytes) does not fit the code area"});
            return false;
        }
        std::string& file = r.private_flag ? *priv : *shared;
        if (file.size() > 0x7fffffff) return false;
        // Offsets count from the start of the file, tag included. The first function starts at 8;
        // if its code is 100 bytes with no symbol tables, the next starts at 108. Tables that
        // follow the code are not part of code_length.
        r.code_offset = static_cast<std::int32_t>(file.size());
        r.code_length = static_cast<std::int16_t>(f.code.size());
        file.append(f.code.begin(), f.code.end());
        if (c.set.local_symbols_flag && !r.private_flag) {
            SymbolTable t;
            std::string error;
            if (!make_symbol_table(f.locals, &t, &error) || t.empty()) {
                // A function without locals still gets its two (empty) tables' sizes.
                t.names = {0, 0};
                t.values = {};
            }
            // Names come first, then values, both led by a 16-bit size with the low byte first, so
            // a block of 300 bytes starts with 2C 01. A function without locals writes 02 00 00 00
            // for the names and 00 00 for the values.
            for (const auto* block : {&t.names, &t.values}) {
                file += static_cast<char>(block->size() & 0xff);
                file += static_cast<char>(block->size() >> 8);
                file.append(block->begin(), block->end());
            }
        }
    }
    return true;
}

}  // namespace

int run_mpx(int argc, char** argv)
{
    CompilerOptions o;
    std::string error;
    if (!parse_command_line(argc, argv, &o, &error)) return usage("mpx", error);
    DefinitionsCompile c;
    std::vector<std::pair<std::string, std::string>> sources, function_sources;
    std::vector<std::string> files = source_files(o, SourceKind::Definitions);
    if (files.empty()) c.errors.push_back({"", 0, "no definitions sources (.mpz) in the source folders"});
    read_sources(files, &c.errors, &sources);
    // A private compile reads the installation's sources too, command table included; only
    // rows written in the private folder are refused, since the user's files carry no table.
    const std::string private_dir = o.private_sources && !o.source_dirs.empty() ? o.source_dirs.back() : "";
    for (const auto& [file, text] : sources) {
        if (is_function_source(text)) {
            function_sources.emplace_back(file, text);
            continue;
        }
        // One table gathers the rows of all files, so a changed size after the call shows that
        // this file wrote some.
        const std::size_t rows_before = c.ctable.size();
        read_definitions_source(file, text, c);
        if (!private_dir.empty() && pf::directory_of(file) == private_dir && c.ctable.size() != rows_before)
            c.errors.push_back({file, 0, "command-table rows belong to the installation's sources, not to private ones"});
    }
    // Also stops here for unreadable files and syntax errors, which went into the same list, so
    // functions are not compiled against incomplete definitions.
    if (!finish_definitions(c)) return finish(o, "mpx", c.errors);
    std::vector<CompiledFunction> code;
    if (!compile_functions(o, function_sources, c, &code)) return finish(o, "mpx", c.errors);
    std::string shared_code, private_code;
    if (!encode_code_files(c, code, &shared_code, &private_code)) return finish(o, "mpx", c.errors);
    if (c.set.version != kProgramVersionText)
        c.errors.push_back({"", 0, "the version text \"" + c.set.version + "\" is not the program's (\"" +
                                      std::string(kProgramVersionText) + "\"), so the program would refuse the file"});
    auto defs = encode_definitions_file(c.set, &error);
    if (defs.empty()) c.errors.push_back({"", 0, error});
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back(kDefinitionsFile, bytes(defs));
    out.emplace_back(kSharedCodeFile, shared_code);
    // Shared code is written in both modes. A code file without functions still holds the 8-byte
    // tag.
    if (o.private_sources) out.emplace_back(kPrivateCodeFile, private_code);
    // The command table lives in the installation folder only.
    if (!o.private_sources) {
        auto table = encode_command_table(c.ctable, &error);
        if (table.empty()) c.errors.push_back({"", 0, error});
        out.emplace_back(kCommandTableFile, bytes(table));
    }
    // finish comes after the writing, so an output that could not be written also reaches the
    // error file and the exit code.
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
    // All list sources feed the same state, which finish_lists checks once the last one is read.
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
