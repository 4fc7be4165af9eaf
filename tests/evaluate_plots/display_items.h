// The recorded display list of a graphics window as drawing items: moves and draws (with the
// pen and line style in force), markers, points and texts, in device units. Tests compare
// them with the device points of the world coordinates they expect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"

namespace vr::test {

struct DisplayItem {
    enum Kind { Move, Draw, Marker, Text } kind;
    int pen = 1;
    int style = 0;
    int x = 0, y = 0;
    int symbol = 0;   // markers (0 for a point)
    std::string text;
    int size = 10;    // texts: character size x10
};

inline std::vector<DisplayItem> display_items(const GraphicsContext& c)
{
    std::vector<DisplayItem> items;
    int pen = 1, style = 0, size = 10;
    auto at = [](std::uint16_t w, int centre) { return int(std::int16_t(w)) + centre; };
    for (std::size_t w = 0; w < std::size_t(c.dl_end);) {
        const std::uint16_t* r = c.dl.data() + w;
        const int len = record_length(r, std::size_t(c.dl_end) - w);
        if (len <= 0) break;
        const int op = (r[0] >> 11) & 15, arg = r[0] & 0x7FF;
        switch (op) {
        case kOpPen: pen = arg; break;
        case kOpLineStyle: style = arg; break;
        case kOpTextAttributes: size = arg == 1 ? 10 : (r[4] & 0xFF); break;
        case kOpPolyline:
            for (int i = 0; i < arg; ++i)
                items.push_back({i == 0 ? DisplayItem::Move : DisplayItem::Draw, pen, style, at(r[1 + 2 * i], gfx.X),
                                 at(r[2 + 2 * i], gfx.Y), 0, {}});
            break;
        case kOpMarkers:
            for (int i = 0; i < arg; ++i)
                items.push_back({DisplayItem::Marker, pen, style, at(r[2 + 2 * i], gfx.X), at(r[3 + 2 * i], gfx.Y),
                                 r[1] >> 8, {}});
            break;
        case kOpPoints:
            for (int i = 0; i < arg; ++i)
                items.push_back({DisplayItem::Marker, pen, style, at(r[1 + 2 * i], gfx.X), at(r[2 + 2 * i], gfx.Y), 0, {}});
            break;
        case kOpText:
        case kOpTextOffset: {
            DisplayItem t{DisplayItem::Text, pen, style, at(r[1], gfx.X), at(r[2], gfx.Y), 0, {}, size};
            const int head = op == kOpText ? 3 : 5;
            for (int i = 0; i < 2 * arg; ++i) {
                const char ch = char((r[head + i / 2] >> (8 * (i % 2))) & 0xFF);
                if (ch == 0) break;
                t.text += ch;
            }
            items.push_back(t);
            break;
        }
        default: break;
        }
        w += std::size_t(len);
    }
    return items;
}

inline std::vector<DisplayItem> items_of(const std::vector<DisplayItem>& all, DisplayItem::Kind kind)
{
    std::vector<DisplayItem> out;
    for (const DisplayItem& d : all)
        if (d.kind == kind) out.push_back(d);
    return out;
}

}  // namespace vr::test
