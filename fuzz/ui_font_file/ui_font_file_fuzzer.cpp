/*
 * Parses the input as a face file and, when it is accepted, writes it to a temporary file, loads
 * that as the interface fonts, then draws and measures text in three fonts.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/raster.h"
#include "platform/ui_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<pf::Face> faces;
    std::string why;
    if (!pf::parse_face_file(data, size, faces, why))
        return 0;
    // A file the reader takes is loaded as the program loads it, and every character is drawn.
    static const std::string path = "/tmp/fuzz_ui_font_file." + std::to_string(::getpid());
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (pf::load_ui_fonts(path, why)) {
        pf::Raster r;
        pf::raster_init(r, 64, 24, 0xFFFFFF);
        std::string all;
        for (int c = 1; c < 256; ++c)
            all += static_cast<char>(c);
        for (pf::Font f : {pf::kFontFixed, pf::kFontVariable, pf::kFontHeading}) {
            // The start at -10 lies outside the 64 by 24 raster, so drawing has to handle pixels
            // beyond its edge.
            pf::draw_text(r, f, -10, 12, all, 0);
            (void)pf::text_extent(f, all);
            (void)pf::text_metrics(f);
        }
        pf::unload_ui_fonts();
    }
    // The next accepted input writes the same path, so the file goes whether or not it loaded.
    std::remove(path.c_str());
    return 0;
}
