/*
 * Each input replaces the definitions file on disk and is loaded; if that succeeds, the flag,
 * condition, name, symbol and function-code calls run over the resulting tables. Their results are
 * ignored, so only a crash or a sanitizer report counts as a finding.
 */
#include <cstdint>

#include "framework/command/code_files.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_set.h"
#include "framework/command/definitions.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/command/stroke_font_file.h"
#include "fuzz/definitions/fuzz_folders.h"

// The input is a definitions file (a valid lists file sits beside it); a load either fails with
// a reported code or gives tables every lookup can walk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Done on the first input only: the folder lasts for the whole run, and later inputs overwrite
    // just the definitions file.
    static bool lists_written = [] {
        std::string error;
        auto lists = vr::encode_lists_file(0, {{"l", 0, false, {{"a", "1"}}}}, &error);
        vr_fuzz::put_root_file(vr::kInstalledListsFile, lists.data(), lists.size());
        auto font = vr::encode_stroke_font({0x1234, 0}, {});
        vr_fuzz::put_root_file(vr::kStrokeFontFile, font.data(), font.size());
        return true;
    }();
    (void)lists_written;
    vr_fuzz::put_root_file(vr::kDefinitionsFile, data, size);
    vr::close_lists_file();
    // The lists state is global, so it is reset before each load.
    vr::lists_file = vr::ListsFile{};
    if (vr::load_definitions(0) == 0) {
        // Samples 16 bits: 0, 7, 14 and so on up to 105.
        for (int bit = 0; bit < 112; bit += 7) vr::flag_set(bit);
        for (int n = 0; n < 256; ++n) vr::condition_true(n);
        vr::lookup_name("sin");
        vr::resolve_identifier("a");
        vr::SymbolRef ref;
        vr::find_symbol("x", false, &ref);
        vr::name_of_value(1, 1, 1);
        for (auto& f : vr::definitions.functions) vr::load_function_code(f);
        vr::clear_state_bits();
    }
    // Reached after a failed load too, before the next input reuses the same globals.
    vr::close_code_file();
    vr::clear_definitions();
    return 0;
}
