// Recompiling the command-language sources with the outside compilers (mps, mpl, mpx), printing
// what they reported and reloading what changed, between commands of the main loop.
#pragma once
#include <string>
#include <vector>

namespace vr {

// Requests: 100 definitions and code (mpx), 101 string tables (mps), 102 lists, 103 menus (mpl),
// 113 everything (strings, lists, then code).
constexpr int kCompileCode = 100, kCompileStrings = 101, kCompileLists = 102, kCompileMenus = 103,
              kCompileAll = 113;
constexpr int kMessageCompileFailedPrivate = -69, kMessageCompileFailedPublic = -164,
              kMessageCompilerErrorsFollow = -50, kMessageCompilerNotRun = -93,
              kMessageCompiled = -94, kMessageReloadKeptOld = -3105;

extern int compile_private;          // 1: the data folder's sources (-p), 0: the installation's
extern std::string compiler_options; // appended to every compiler line
// 0 success; 1 a compiler reported errors (exit code 8); 2 a compiler could not run or did not
// end in time; + 4 when the private sources were compiled. Cleared when printed.
extern int compile_outcome;
// How long one compiler may run (60 s; tests shorten it).
extern int compiler_time_limit_ms;
// Rebuilds every menu and button bar from the lists after a recompile of everything or of the
// menus, when menus are in use (the menus fill it; empty: nothing to rebuild).
struct RecompileHooks {
    void (*rebuild_menus)() = nullptr;
};
extern RecompileHooks recompile_hooks;

// The request a saved source asks for: its kind from the file name ("a_menu", "a_list",
// "a_string" prefixes, else code), private or public from its folder; 0 for a file that is no
// source or lies in neither source folder.
int classify_mpx_source(const std::string& path, int* private_sources);
// Runs the compilers for request and reloads; the outcome stays in compile_outcome until printed.
void recompile_mpx(int request);
void print_compile_errors();
// The command line of one compiler run, as its words (program first).
std::vector<std::string> compiler_command_line(const char* compiler, bool private_sources);

}  // namespace vr
