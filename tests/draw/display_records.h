// How many records of one kind the current window's display list holds.
#pragma once

#include <cstddef>

#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"

namespace vr::test {

inline int records_of(int opcode)
{
    const GraphicsContext& c = *gfx.ctx;
    int n = 0;
    for (std::size_t w = 0; w < std::size_t(c.dl_end);) {
        const int len = record_length(c.dl.data() + w, std::size_t(c.dl_end) - w);
        if (len <= 0) break;
        n += (c.dl[w] >> 11) == opcode;
        w += std::size_t(len);
    }
    return n;
}

}  // namespace vr::test
