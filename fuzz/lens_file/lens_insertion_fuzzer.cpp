// An arbitrary file inserted into a lens as a lens file, the way the program inserts one from
// someone else: its surface lines run under the rule for outside files with the installation's
// own definitions. Each input inserts surfaces or fails with a message, never a crash, a prompt,
// a lens beyond its table, or the current lens's wavelengths changed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_insertion.h"
#include "fuzz/lens_file/lens_data_road.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ok = ready();
    if (!ok)
        std::abort();
    if (size > 8192)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (repeats(text))
        return 0;
    using namespace vr;
    // A small lens to insert into, made afresh when earlier inputs have filled it.
    if (lens.image_surface > 20 &&
        (execute_command_string("LEN NEW", 0) != 0 || execute_command_string("NXT", 0) != 0 ||
         execute_command_string("END", 0) != 0))
        std::abort();
    const int wavelengths = lens.wavelength_count;
    const double first = lens.wavelength_table[0].wavelength;
    open_read_text(text);
    insert_lens_file(1, "fuzz");
    if (flag_test(kBitReadingFile) || reading_lens_file || lens.image_surface > max_surfaces ||
        lens.wavelength_count != wavelengths || lens.wavelength_table[0].wavelength != first)
        std::abort();
    return 0;
}
