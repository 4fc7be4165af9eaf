// Recompile request 113 for the private sources of a data folder holding a few user functions,
// run with the installation's own compilers and followed by the reload, in a copy of the built
// installation. Prints the best wall time of three runs beside the bar of 1 s. Not a test: run
// it by hand.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/command/code_files.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/recompile.h"
#include "platform/files.h"

int main()
{
    char tmpl[] = "/tmp/vorn-bench-recompile-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string top = tmpl;
    if (std::system(("cp -r '" VORN_BUILD_ROOT "' '" + top + "/root'").c_str()) != 0) return 1;
    const std::string data = top + "/root/private";
    pf::make_directories(data + "/mpx");
    pf::make_directories(data + "/bin/tvo");
    for (int k = 0; k < 20; ++k) {
        const std::string n = std::to_string(k);
        pf::write_file_atomic(data + "/mpx/user" + n + ".mpz",
                                  "function real scaled" + n + "(real v) { real s; s = v * " + n +
                                      "; if (s > 100) s = 100; return s; }\n");
    }
    setenv("VRROOT", (top + "/root").c_str(), 1);
    setenv("VRDATA", data.c_str(), 1);
    vr::root_dir = top + "/root";
    vr::data_dir = data;
    vr::tvo_set_app_prefix("vr");
    if (vr::open_message_file() != 0 || vr::open_lists_file(0) != 0 || vr::load_definitions(0) != 0) {
        std::fprintf(stderr, "the copied installation did not load\n");
        return 1;
    }
    vr::app_running = 1;
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        vr::compile_private = 1;
        const auto start = std::chrono::steady_clock::now();
        vr::recompile_mpx(vr::kCompileAll);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (vr::lookup_name("scaled7") < 0) {
            std::fprintf(stderr, "the user's functions were not loaded\n");
            return 1;
        }
        if (t < best) best = t;
    }
    std::printf("recompile of request 113 with private sources, reload included: %.3f s (bar 1 s)\n", best);
    std::system(("rm -rf '" + top + "'").c_str());
    return 0;
}
