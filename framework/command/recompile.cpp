/*
 * Runs the external compilers mps, mpl and mpx over the public and private source folders and
 * brings the results into the running program. classify_mpx_source turns a file's path into a
 * request, and recompile_mpx carries a request out: it closes the files concerned, runs the
 * compilers in turn, opens the files again and, after a code compile, reloads the definitions. A
 * failure passes through compile_outcome to print_compile_errors, which prints the error files
 * named on the compilers' command lines. Both work through shared globals, so runs must not
 * overlap.
 */
#include "framework/command/recompile.h"

#include <cctype>
#include <cstdint>
#include <sys/stat.h>

#include "framework/command/code_files.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/numeric_library.h"
#include "framework/command/output_layer.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vr {

// Nonzero compiles the private sources only; 0 compiles the public ones and then the private ones
// with the same compiler.
int compile_private = 1;
std::string compiler_options;
// 0 is success, 1 a compiler that ended with 8, 2 any other nonzero result; 4 is added when the
// private sources failed, so a private compile ending with 8 gives 5.
int compile_outcome = 0;
// The limit holds for one compiler run, not the whole request: a full recompile of both folders
// makes six runs and may take 360 seconds.
int compiler_time_limit_ms = 60000;
RecompileHooks recompile_hooks;

namespace {

std::string lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Two names of one existing folder.
bool same_folder(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    // A folder that does not exist matches nothing here, so only its name can decide.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string folder_of(bool private_sources) { return private_sources ? data_dir : root_dir; }

std::string error_file(const char* compiler, bool private_sources)
{
    return folder_of(private_sources) + "/bin/tvo/" + compiler + "_errs";
}

// mps stands in the installation folder itself, the other compilers in its bin folder.
std::string compiler_path(const char* compiler)
{
    return root_dir + (std::string(compiler) == "mps" ? "/" : "/bin/") + compiler;
}

// The definitions as they were before a reload, with the globals' pointers as offsets, so that
// a reload that fails can put them back.
struct SavedDefinitions {
    Definitions copy;
    std::vector<std::size_t> global_offsets;
    explicit SavedDefinitions(const Definitions& d) : copy(d)
    {
        // The copied pointers still point into d's buffer, so the distance is taken from d, not
        // from copy: a global 16 bytes into global_data is kept as 16. Every pointer must lie
        // within that buffer.
        for (std::uint8_t* p : d.global_pointers) global_offsets.push_back(std::size_t(p - d.global_data.data()));
    }
    void restore()
    {
        // Moves the copy out, so it works only once; the pointers are rebuilt afterwards because
        // they depend on where the data now lies.
        definitions = std::move(copy);
        definitions.global_pointers.clear();
        for (std::size_t off : global_offsets) definitions.global_pointers.push_back(definitions.global_data.data() + off);
    }
};

}  // namespace

// Returns the compile request for a source, or 0 when the extension is not mpz or the folder is
// neither source folder; *private_sources is then left untouched. A_MENU1.MPZ in the public folder
// gives kCompileMenus and 0.
int classify_mpx_source(const std::string& path, int* private_sources)
{
    std::string p = path;
    for (char& c : p) if (c == '\\') c = '/';
    const std::size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : p.substr(0, slash);
    const std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || lower(file.substr(dot + 1)) != "mpz") return 0;
    const std::string name = lower(file.substr(0, dot));
    int request = kCompileCode;
    if (name.rfind("a_menu", 0) == 0) request = kCompileMenus;
    else if (name.rfind("a_list", 0) == 0) request = kCompileLists;
    else if (name.rfind("a_string", 0) == 0) request = kCompileStrings;
    // The folder as its name reads, or the same folder reached another way (a path through "..").
    auto is = [&](const std::string& sources) { return lower(folder) == lower(sources) || same_folder(folder, sources); };
    if (is(root_dir + "/public/mpx")) *private_sources = 0;
    else if (is(data_dir + "/mpx")) *private_sources = 1;
    else return 0;
    return request;
}

std::vector<std::string> compiler_command_line(const char* compiler, bool private_sources)
{
    std::vector<std::string> words = {compiler_path(compiler), "-a", "vr", "-m", error_file(compiler, private_sources)};
    if (private_sources) words.push_back("-p");
    for (const std::string& w : pf::split_command_line(compiler_options)) words.push_back(w);
    return words;
}

void recompile_mpx(int request)
{
    // All six error files go first, since print_compile_errors prints whichever exist and would
    // otherwise show those of an earlier run.
    for (const char* c : {"mps", "mpl", "mpx"})
        for (bool p : {false, true}) pf::remove_file(error_file(c, p));
    const int remembered_private = compile_private;
    compile_outcome = 0;
    close_message_file();
    const int asked = request;
    bool lists_closed = false, code_closed = false, all = false, lists_changed = false;
    if (request != kCompileStrings) {
        // A factorization kept from before may point into the data of the definitions about
        // to be replaced: it is given up before anything is reloaded.
        linear_solver_free();
        close_lists_file();
        lists_closed = true;
        if (request == kCompileAll) {
            request = kCompileStrings;
            all = true;
        }
        if (request == kCompileCode || all) {
            close_code_file();
            code_closed = true;
        }
    }
    const char* last = "mpx";
    for (;;) {
        const char* compiler = request == kCompileStrings ? "mps" : (request == kCompileCode ? "mpx" : "mpl");
        last = compiler;
        std::vector<std::string> words = compiler_command_line(compiler, compile_private != 0);
        const std::string program = words[0];
        words.erase(words.begin());
        pf::ProcessOptions options;
        options.timeout_ms = compiler_time_limit_ms;  // a compiler that hangs is stopped
        const int r = pf::run_process(program, words, options);
        if (r != 0) {
            // 2048 is 8 shifted left by eight bits, the form exit code 8 has in a raw wait status.
            compile_outcome = (r == 8 || r == 2048) ? 1 : 2;
            break;
        }
        if (std::string(compiler) == "mpl") lists_changed = true;
        if (!compile_private) {
            compile_private = 1;  // the private sources follow the public ones
            continue;
        }
        if (!all) break;
        compile_private = remembered_private;
        // A full recompile goes strings, lists, code; clearing all at the last step lets the loop
        // end after the private code compile.
        if (request == kCompileStrings) {
            request = kCompileLists;
        } else {
            request = kCompileCode;
            all = false;
        }
    }
    const bool compiled_private = compile_private != 0;
    compile_private = remembered_private;
    // Opened before anything below needs a message text, on failure as well as success.
    open_message_file();
    if (lists_changed) {
        close_lists_file();
        open_lists_file(102);
    } else if (lists_closed) {
        open_lists_file(100);
    }
    if (compile_outcome != 0) {
        // No reload follows a failed compile, so the code file closed above is opened again here.
        if (code_closed) open_code_file();
        if (compiled_private) compile_outcome += 4;
        print_compile_errors();
        return;
    }
    if (request == kCompileCode) {
        // A reload that fails keeps the definitions that were running: the program goes on
        // with what it had instead of ending without its exit routine.
        SavedDefinitions saved(definitions);
        app_running = 0;  // a reload that succeeds sets it again
        if (reload_definitions() != 0) {
            saved.restore();
            open_code_file();
            app_running = 1;
            show_message(kMessageReloadKeptOld);
            return;
        }
    } else if (code_closed) {
        open_code_file();
    }
    if (!app_running) return;
    if (std::string(last) != "mpl") show_message(kMessageCompiled);
    // Tests asked because request has moved on to kCompileCode by the end of a full recompile.
    if ((asked == kCompileAll || asked == kCompileMenus) && recompile_hooks.rebuild_menus) recompile_hooks.rebuild_menus();
}

void print_compile_errors()
{
    if (compile_outcome == 0) return;
    const bool private_sources = compile_outcome & 4;
    show_message(private_sources ? kMessageCompileFailedPrivate : kMessageCompileFailedPublic);
    output_line(message_text(kMessageCompilerErrorsFollow));
    if (compile_outcome & 2) {
        show_message(kMessageCompilerNotRun);
    } else {
        for (const char* c : {"mps", "mpl", "mpx"}) {
            const std::string f = error_file(c, private_sources);
            if (pf::file_exists(f)) print_file(f.c_str(), 0);
        }
    }
    compile_outcome = 0;
}

}  // namespace vr
