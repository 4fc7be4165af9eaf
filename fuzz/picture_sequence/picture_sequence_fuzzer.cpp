/*
 * Plays arbitrary bytes as a picture sequence: the index is read first, the display list is
 * reserved for the largest picture it names, and each readable picture is then copied into the
 * list and played on one window shared by all inputs.
 */
#include <cstdint>
#include <cstdio>
#include <vector>

#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/picture_sequence.h"
#include "framework/windows/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool opened = false;
    if (!opened) {
        vr::open_graphics_window(1, 0, 0, 64, 40);
        opened = true;
    }
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    vr::PictureIndex index;
    // Halving turns bytes into 16-bit words: 100 bytes need 50.
    if (vr::read_picture_index(f, index) == 0 && !index.lengths.empty() &&
        vr::reserve_display_list_words(index.largest / 2) == 0) {
        std::vector<std::uint16_t> words;
        vr::GraphicsContext& c = *vr::gfx.ctx;
        for (int k = 0; k < int(index.lengths.size()); ++k) {
            if (vr::read_picture(f, index, k, words) != 0)
                continue;
            if (words.size() > c.dl.size())
                __builtin_trap();   // the index promised room for every picture
            std::copy(words.begin(), words.end(), c.dl.begin());
            // dl_end is the index of the last word, not a count: 10 words give 9, an empty picture
            // -1.
            c.dl_end = int(words.size()) - 1;
            vr::play_display_list(&c.surface_dc, vr::kPlayAll);
        }
        vr::clear_graphics(1);
    }
    std::fclose(f);
    return 0;
}
