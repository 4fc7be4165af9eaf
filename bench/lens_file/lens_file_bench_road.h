// The program road the lens-file benchmarks share: the installation's definitions and wiring,
// quiet output that counts reported file errors, a blank lens of 150 surfaces, and a
// 150-surface lens file with aspheres, decenters and tilts as text.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include "app/lens_wiring.h"
#include "app/program_wiring.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/code_files.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "platform/files.h"

namespace vr::bench {

inline int errors = 0;

inline std::string lens_text()
{
    std::string t = "// VORN 6.00     0     0     0\r\nLEN NEW \"bench\" 0 150\r\nEBR 10.0\r\nANG 5.0\r\n// SRF 0\r\nAIR \r\nTH   100.0\r\n";
    for (int s = 1; s <= 150; ++s) {
        t += "NXT  // SRF " + std::to_string(s) + "\r\n";
        if (s == 150) break;
        t += s % 2 ? "GLA N-BK7\r\n" : "AIR \r\n";
        t += "RD   " + std::to_string((s % 2 ? 1 : -1) * (100 + s)) + ".0\r\nTH   " + (s % 2 ? "4.0" : "1.5") + "\r\n";
        t += "AP  12.0\r\nCC   -0.5\r\n";
        if (s % 5 == 0) t += "AD   1.0e-06\r\nAE   -2.0e-09\r\n";
        if (s % 7 == 0) t += "DT   1\r\nDCY  0.1\r\nTLA  0.5\r\n";
    }
    return t + "WV 0.58756 0.48613 0.65627\r\nWW 1.0 1.0 1.0\r\nEND 150\r\n";
}

template <class F>
double milliseconds(int runs, F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / runs;
}


// Opens the installation and makes a blank lens of 150 surfaces; the folder for the files the
// benchmark writes in *folder. False when the installation cannot be opened.
inline bool start_bench_program(std::string* folder)
{
    root_dir = VORN_BUILD_ROOT;
    data_dir = std::string(VORN_BUILD_ROOT) + "/private";
    use_root_copies = 0;
    tvo_set_app_prefix("vr");
    if (open_message_file() || open_lists_file(0) || load_definitions(0) || layout_preferences()) {
        std::fprintf(stderr, "the installation in %s cannot be opened\n", VORN_BUILD_ROOT);
        return false;
    }
    install_program_wiring();
    output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
        if (std::string(text).find("Error at") != std::string::npos) ++errors;
    };
    output_hooks.view_line_width = [](int) { return 128; };
    output_hooks.show_message_line = [](const char*, int) {};
    output_hooks.show_box = [](const char*) {};
    report_hooks.confirm_message = [](const char*, int) { return 0; };
    main_loop_running = true;
    const auto temp = pf::private_temp_directory();
    *folder = temp ? *temp : "/tmp";
    set_glass_catalog_folders(std::string(VORN_BUILD_ROOT) + "/bin/glc", *folder);
    lens_services.max_surfaces = 150;
    lens_services.max_wavelengths = 25;
    return allocate_lens() == 0 && enter_blank_lens() == 0;
}

}  // namespace vr::bench
