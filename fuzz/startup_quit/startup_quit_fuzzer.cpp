#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command/code_files.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/handler_table.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/program_entry.h"
#include "platform/files.h"
#include "platform/ui_headless.h"

// The input is up to three files of the data folder, separated by the line "@@": the user
// message file, the definitions and the user lists. A part left out (fewer separators) is a file
// the data folder does not have. Each input starts the program against that folder, types a
// line, and ends the input, which must quit through the exit routine.
namespace {

constexpr std::string_view kSeparator = "\n@@\n";
const char* const kDataFiles[] = {"vrusmsgs.tvo", "vrrtdefs.tvo", "vrulists.tvo"};

std::string* made_top = nullptr;

struct Folders {
    std::string top, data;
};

const Folders& folders()
{
    static Folders f = [] {
        // A memory file system where there is one: every start reads and every quit writes the
        // ini file key by key, which on a disk costs more than the rest of the run.
        std::string base = pf::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/vorn-fuzz-start-XXXXXX";
        Folders r;
        r.top = mkdtemp(tmpl.data()) ? tmpl : base;
        r.data = r.top + "/data";
        pf::make_directories(r.data + "/bin/tvo");
        pf::make_directories(r.top + "/cfg/vorn");
        // The program's own section, so that the data folder is this one and not the build's.
        const std::string section =
            std::string(vr::application_hooks.product_name) + " " + vr::application_hooks.version_text;
        pf::write_file_atomic(r.top + "/cfg/vorn/win.ini", "[" + section + "]\nVRDATA=" + r.data + "\n");
        // The folders go when the run ends (a copy of the name outlives the statics).
        made_top = new std::string(r.top);
        std::atexit([] { std::filesystem::remove_all(*made_top); });
        setenv("XDG_CONFIG_HOME", (r.top + "/cfg").c_str(), 1);
        setenv("TMPDIR", r.top.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        return r;
    }();
    return f;
}

// Only the quit rows have a handler; every other command fails as not built, which a start
// must survive too.
vr::CommandHandler handlers[vr::kHandlerCount];

struct Areas {
    decltype(vr::Definitions::code_area) code, data;
    std::vector<void*> slots;
};

Areas& kept_areas()
{
    static Areas a;
    return a;
}

std::FILE* quiet()
{
    static std::FILE* f = std::fopen("/dev/null", "w");
    return f;
}

}  // namespace

// A start and quit allocates and frees a few megabytes; pushed through the sanitizer's default
// 256 MB quarantine, that memory is always cold and half of a run went to page faults. 32 MB
// still holds the frees of many whole inputs, so a use after free in one is still caught.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const Folders& f = folders();
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    for (const char* name : kDataFiles) {
        std::string path = f.data + "/bin/tvo/" + name;
        if (input.data() == nullptr) {
            pf::remove_file(path);
            continue;
        }
        std::size_t cut = input.find(kSeparator);
        pf::write_file_atomic(path, std::string(input.substr(0, cut)));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kSeparator.size());
    }
    pf::remove_file(f.data + "/vorn.ini");

    for (vr::CommandHandler& h : handlers) h = vr::handler_not_built;
    handlers[14] = vr::quit_rows_command;
    vr::install_handler_table(handlers);
    pf::ui_reset();
    pf::ui_set_output(quiet());
    pf::ui_set_input_text("3+4\nprint \"x\"\n");
    vr::main_loop_reset();
    {
        Areas& kept = kept_areas();
        std::fill(kept.code.begin(), kept.code.end(), 0);
        std::fill(kept.data.begin(), kept.data.end(), 0);
        std::fill(kept.slots.begin(), kept.slots.end(), nullptr);
        vr::definitions.code_area = std::move(kept.code);
        vr::definitions.data_area = std::move(kept.data);
        vr::definitions.frame_slots = std::move(kept.slots);
    }
    vr::use_root_copies = 0;
    char program[] = "vornapp";
    char* argv[] = {program, nullptr};
    // Start-up enters the current-folder preference's folder; libFuzzer names its corpus
    // folders relative to where it started, so the run goes back there.
    static const std::string start_folder = pf::current_directory();
    int ok = vr::run_program(1, argv, VORN_BUILD_ROOT);
    if (chdir(start_folder.c_str()) != 0) __builtin_trap();
    // A start that went through ended with a quit, which wrote the ini file.
    if (ok == 1 && !pf::file_size(f.data + "/vorn.ini")) __builtin_trap();

    vr::close_lists_file();
    vr::lists_file = vr::ListsFile{};
    vr::close_code_file();
    // The areas outlive the definitions, zeroed, as a reload keeps them: allocating (and
    // filling) them afresh for every input was a large share of a run. The next start takes
    // them over when its sizes are theirs and allocates its own otherwise.
    Areas& kept = kept_areas();
    kept.code = std::move(vr::definitions.code_area);
    kept.data = std::move(vr::definitions.data_area);
    kept.slots = std::move(vr::definitions.frame_slots);
    vr::clear_definitions();
    vr::close_message_file();
    return 0;
}
