/*
 * Turns the command line and the environment into the options of a compiler run, then uses them to
 * find the sources, name the outputs and report errors. parse_command_line has to succeed first,
 * because the other functions read the folders, prefix and error file it fills in. Sources are
 * picked by file name alone, one kind per call, without opening them.
 */
#include "tools/mpx/compiler_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/env.h"
#include "platform/files.h"

namespace vr::mpz {

// On false, *error holds the message and the options may be partly filled.
bool parse_command_line(int argc, char** argv, CompilerOptions* o, std::string* error)
{
    bool sources_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument whatever it looks like, even one starting with a dash, and moves
        // i on so that the loop does not read it as an option.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = "option " + a + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-a") {
            if (!value(&o->prefix)) return false;
            if (o->prefix.empty() || o->prefix.size() > 3) {
                *error = "the prefix has one to three characters";
                return false;
            }
        } else if (a == "-m") {
            if (!value(&o->error_file)) return false;
            o->error_file = pf::native_path(o->error_file);
        } else if (a == "-p") {
            o->private_sources = true;
        } else if (a == "-s") {
            if (!value(&v)) return false;
            // The first -s replaces the folders already in the options; later ones add to it, in
            // the order given.
            if (!sources_given) o->source_dirs.clear();
            sources_given = true;
            o->source_dirs.push_back(pf::native_path(v));
        } else if (a == "-o") {
            if (!value(&v)) return false;
            o->output_dir = pf::native_path(v);
        } else if (a == "-D") {
            // Defines of the compiler-options preference; our sources have no conditional parts.
            if (!value(&v)) return false;
        } else if (a.rfind("-D", 0) == 0 && a.size() > 2) {
        } else {
            *error = "unknown option \"" + a + "\"";
            return false;
        }
    }
    // Looked at only after all options are known, since they decide which variable is required.
    // With both -s and -o neither is; with -s alone, -p still selects VRDATA for the output.
    std::string root = pf::get_env("VRROOT").value_or("");
    std::string data = pf::get_env("VRDATA").value_or("");
    if (!sources_given) {
        if (root.empty()) {
            *error = "VRROOT is not set and no source folder (-s) is given";
            return false;
        }
        o->source_dirs.push_back(pf::join_path({root, "public", "mpx"}));
        if (o->private_sources) {
            if (data.empty()) {
                *error = "VRDATA is not set";
                return false;
            }
            o->source_dirs.push_back(pf::join_path({data, "mpx"}));
        }
    }
    if (o->output_dir.empty()) {
        const std::string& base = o->private_sources ? data : root;
        if (base.empty()) {
            *error = std::string(o->private_sources ? "VRDATA" : "VRROOT") + " is not set and no output folder (-o) is given";
            return false;
        }
        o->output_dir = pf::join_path({base, "bin", "tvo"});
    }
    return true;
}

SourceKind source_kind(const std::string& file_name)
{
    std::string n = file_name;
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Case does not matter: A_Menu_Main.mpz counts as Lists.
    if (n.rfind("a_string", 0) == 0) return SourceKind::Strings;
    if (n.rfind("a_menu", 0) == 0 || n.rfind("a_list", 0) == 0) return SourceKind::Lists;
    return SourceKind::Definitions;
}

std::vector<std::string> source_files(const CompilerOptions& o, SourceKind kind)
{
    std::vector<std::string> files;
    for (const std::string& dir : o.source_dirs) {
        auto entries = pf::list_directory(dir);
        // A folder that cannot be listed is passed over without an error. Files of the same name
        // in two folders are both returned, in the order of the folders.
        if (!entries) continue;
        for (const pf::DirEntry& e : *entries) {
            std::string ext = pf::extension_of(e.name);
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (e.is_dir || ext != "mpz" || source_kind(e.name) != kind) continue;
            files.push_back(pf::join_path({dir, e.name}));
        }
    }
    return files;
}

void write_errors(const CompilerOptions& o, const std::string& compiler, const std::vector<Error>& errors)
{
    std::string text;
    // An error without a file starts with the compiler's name instead, as in "mpx: VRROOT is not
    // set".
    for (const Error& e : errors) text += (e.file.empty() ? compiler : e.format()) + (e.file.empty() ? ": " + e.message : "") + "\n";
    std::fputs(text.c_str(), stderr);
    // The program reads the errors from this file: its folder (a fresh data folder has none
    // yet) is made first, so that they are not lost.
    if (!o.error_file.empty()) {
        pf::make_directories(pf::directory_of(o.error_file));
        // Written even when there are no errors, so that the program does not find those of an
        // earlier run.
        pf::write_file_atomic(o.error_file, text);
    }
}

std::string output_path(const CompilerOptions& o, const std::string& name)
{
    // The prefix is joined to the file name, not made a folder: prefix "ab" and name "menu" give
    // "abmenu".
    return pf::join_path({o.output_dir, o.prefix + name});
}

}  // namespace vr::mpz
