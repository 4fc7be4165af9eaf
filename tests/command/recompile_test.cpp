// Recompiling with stand-in compilers that log their command lines: the order of the runs for
// each request, the error file printed after exit code 8, a compiler that never ends, and a
// reload that fails keeping the definitions in use.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/numeric_library.h"
#include "framework/command/output_layer.h"
#include "framework/command/recompile.h"
#include "platform/files.h"
#include "tests/command/installed_command_files.h"
#include "tests/command/line_records.h"

namespace vr {
namespace {


class Recompile : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    std::string top, saved_root, saved_data;
    test::LineRecords records;
    std::vector<std::string>& lines = records.lines;
    std::vector<std::string>& messages = records.messages;

    void SetUp() override
    {
        files.open();
        if (HasFatalFailure()) return;
        char tmpl[] = "/tmp/vorn-recompile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        top = tmpl;
        for (const char* d : {"/root/bin/tvo", "/data/bin/tvo", "/data/mpx", "/root/public/mpx"})
            pf::make_directories(top + d);
        // Each stand-in logs its name and arguments; EXIT_<name> sets its exit code, and
        // SLEEP_<name> makes it hang.
        for (const char* c : {"root/mps", "root/bin/mpl", "root/bin/mpx"}) {
            const std::string path = c;
            const std::string name = path.substr(path.rfind('/') + 1);
            const std::string script = "#!/bin/sh\necho \"" + name + " $*\" >> " + top + "/log\n"
                                       "[ -n \"$SLEEP_" + name + "\" ] && exec sleep \"$SLEEP_" + name + "\"\n"
                                       "[ -n \"$EXIT_" + name + "\" ] && { echo \"" + name + ": line 3: no such thing\" > \"$4\"; exit \"$EXIT_" + name + "\"; }\n"
                                       "exit 0\n";
            ASSERT_TRUE(pf::write_file_atomic(top + "/" + c, script));
            ::chmod((top + "/" + c).c_str(), 0755);
        }
        // The message and lists files are reopened after the compilers ran; the stand-ins write
        // no definitions, so a reload finds none.
        for (const char* f : {"vrrtmsgs.tvo", "vralists.tvo"})
            ASSERT_TRUE(pf::copy_file(std::string(VORN_BUILD_ROOT) + "/bin/tvo/" + f, top + "/root/bin/tvo/" + f)) << f;
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = top + "/root";
        data_dir = top + "/data";
        records.view_width = 400;
        records.start();
        compile_outcome = 0;
        compiler_options.clear();
        compiler_time_limit_ms = 60000;
        app_running = 1;
    }
    void TearDown() override
    {
        for (const char* v : {"EXIT_mpx", "SLEEP_mpx", "EXIT_mps", "EXIT_mpl"}) unsetenv(v);
        records.stop();
        root_dir = saved_root;
        data_dir = saved_data;
        files.close();
        std::system(("rm -rf '" + top + "'").c_str());
    }
    std::string log()
    {
        std::string text = pf::read_file(top + "/log").value_or("");
        pf::remove_file(top + "/log");
        for (std::size_t at; (at = text.find(top)) != std::string::npos;) text.replace(at, top.size(), "T");
        return text;
    }
    std::string all(const std::vector<std::string>& v)
    {
        std::string s;
        for (const std::string& l : v) s += l + "\n";
        return s;
    }
};

TEST_F(Recompile, RequestOrdersAndCommandLines)
{
    struct Case {
        int request, private_sources;
        const char* options;
        const char* expected;
    };
    const Case cases[] = {
        {kCompileStrings, 0, "", "mps -a vr -m T/root/bin/tvo/mps_errs\nmps -a vr -m T/data/bin/tvo/mps_errs -p\n"},
        {kCompileLists, 1, "-x \"two words\"", "mpl -a vr -m T/data/bin/tvo/mpl_errs -p -x two words\n"},
        {kCompileAll, 1, "",
         "mps -a vr -m T/data/bin/tvo/mps_errs -p\nmpl -a vr -m T/data/bin/tvo/mpl_errs -p\n"
         "mpx -a vr -m T/data/bin/tvo/mpx_errs -p\n"},
    };
    for (const Case& c : cases) {
        compile_private = c.private_sources;
        compiler_options = c.options;
        recompile_mpx(c.request);
        EXPECT_EQ(log(), c.expected) << c.request;
        EXPECT_EQ(compile_private, c.private_sources);
    }
}

TEST_F(Recompile, FailuresAreReportedAndTheOldDefinitionsStay)
{
    const int row = lookup_name("sin");
    ASSERT_GE(row, 0);
    compile_private = 1;
    // Exit code 8: the error file is printed.
    setenv("EXIT_mpx", "8", 1);
    recompile_mpx(kCompileCode);
    EXPECT_NE(all(lines).find("mpx: line 3: no such thing"), std::string::npos) << all(lines);
    EXPECT_NE(all(messages).find("The private command-language sources did not compile."), std::string::npos) << all(messages);
    EXPECT_EQ(compile_outcome, 0);
    unsetenv("EXIT_mpx");
    // A compiler that never ends is stopped at the time limit.
    lines.clear();
    messages.clear();
    setenv("SLEEP_mpx", "30", 1);
    compiler_time_limit_ms = 300;
    recompile_mpx(kCompileCode);
    EXPECT_NE(all(messages).find("did not end within its time"), std::string::npos) << all(messages);
    EXPECT_EQ(all(lines).find("no such thing"), std::string::npos);
    unsetenv("SLEEP_mpx");
    // The stand-in writes no definitions, so the reload fails: the old ones stay in use.
    messages.clear();
    recompile_mpx(kCompileCode);
    EXPECT_NE(all(messages).find("the previous definitions stay in use"), std::string::npos) << all(messages);
    EXPECT_EQ(app_running, 1);
    EXPECT_EQ(lookup_name("sin"), row);
    SymbolRef x;
    EXPECT_TRUE(find_symbol("x", false, &x));
}

// Before anything is reloaded the solver gives up a factorization that may point into the old
// definitions' data (all but a strings-only compile); after a compile of everything or of the
// menus that succeeded, the menus are rebuilt, and never after a failure.
TEST_F(Recompile, SolverGivenUpAndMenusRebuilt)
{
    // The installation's definitions stand where the stand-in mpx "wrote" them, so the reloads
    // succeed.
    ASSERT_TRUE(pf::copy_file(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrrtdefs.tvo", top + "/root/bin/tvo/vrrtdefs.tvo"));
    static int rebuilt;
    recompile_hooks.rebuild_menus = [] { ++rebuilt; };
    struct Case {
        int request;
        const char* fails;  // the compiler that exits with 8, or ""
        bool solver_kept;
        int rebuilds;
    };
    const Case cases[] = {
        {kCompileStrings, "", true, 0}, {kCompileLists, "", false, 0}, {kCompileMenus, "", false, 1},
        {kCompileCode, "", false, 0},   {kCompileAll, "", false, 1},   {kCompileAll, "mpx", false, 0},
        {kCompileMenus, "mpl", false, 0},
    };
    for (const Case& c : cases) {
        double row0[] = {4, 1}, row1[] = {2, 3};
        double* a[] = {row0, row1};
        ASSERT_EQ(lu_decompose(a, 2, 0), 0);  // factored in place: the state points at a
        if (*c.fails) setenv((std::string("EXIT_") + c.fails).c_str(), "8", 1);
        rebuilt = 0;
        compile_private = 1;
        recompile_mpx(c.request);
        EXPECT_EQ(linear_solver.lu_size != 0, c.solver_kept) << c.request << c.fails;
        EXPECT_EQ(linear_solver.work_matrix != nullptr, c.solver_kept) << c.request << c.fails;
        EXPECT_EQ(rebuilt, c.rebuilds) << c.request << c.fails;
        EXPECT_EQ(app_running, 1) << c.request << c.fails;
        if (*c.fails) unsetenv((std::string("EXIT_") + c.fails).c_str());
        log();
    }
    EXPECT_NE(all(messages).find(message_text(kMessageCompiled)), std::string::npos) << all(messages);
    recompile_hooks.rebuild_menus = nullptr;
    linear_solver_free();
}

TEST(RecompileSources, KindAndFolderOfASavedSource)
{
    const std::string saved_root = root_dir, saved_data = data_dir;
    root_dir = "/inst";
    data_dir = "/home/u/data";
    struct Case {
        const char* path;
        int request, private_sources;
    };
    const Case cases[] = {
        {"/inst/public/mpx/a_string_extra.mpz", kCompileStrings, 0},
        {"/home/u/data/mpx/A_LIST_mine.MPZ", kCompileLists, 1},
        {"/home/u/data/mpx/a_menu_x.mpz", kCompileMenus, 1},
        {"\\inst\\public\\mpx\\defs.mpz", kCompileCode, 0},
        {"/elsewhere/defs.mpz", 0, -1},
        {"/home/u/data/mpx/notes.txt", 0, -1},
    };
    for (const Case& c : cases) {
        int p = -1;
        EXPECT_EQ(classify_mpx_source(c.path, &p), c.request) << c.path;
        EXPECT_EQ(p, c.private_sources) << c.path;
    }
    root_dir = saved_root;
    data_dir = saved_data;
}

}  // namespace
}  // namespace vr
