// The input: byte 0 the cell width (0-83), byte 1 the decimals, byte 2 the field class and the
// text argument flag, byte 3 a caret and byte 4 the steps; the rest is the cell's text. Every
// result must be exactly the cell's width.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/windows/sheet_cells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const int width = data[0] % 84;
    const int decimals = data[1] % 40;
    const int kind = (data[2] & 0x0f) << 11;
    const bool text_argument = (data[2] & 0x80) != 0;
    std::string chars(reinterpret_cast<const char*>(data + 5), size - 5);
    chars.resize(static_cast<std::size_t>(width), ' ');
    vr::CellValue v = vr::parse_cell_text(chars, kind, text_argument);
    v.decimals = decimals;
    std::string shown = vr::format_cell_text(v, width, chars);
    if (static_cast<int>(shown.size()) != width)
        std::abort();
    int caret = width > 0 ? data[3] % width : 0;
    for (int step = 0; step < (data[4] & 0x0f); ++step) {
        int before = caret;
        vr::step_cell_value(v, shown, caret, (data[4] >> (4 + step % 4)) & 1);
        if (static_cast<int>(shown.size()) != width || (width > 0 && (caret < 0 || caret >= width)))
            std::abort();
        caret = vr::move_cell_caret(shown, caret, (step & 1) ? 1 : -1);
        if (width > 0 && (caret < 0 || caret >= width))
            std::abort();
        (void)before;
    }
    // Any real at any width and decimals fits the cell.
    vr::CellValue r;
    r.type = vr::kCellReal;
    std::string number(reinterpret_cast<const char*>(data + 5), size - 5);
    r.real_value = std::strtod(number.c_str(), nullptr);
    r.decimals = decimals;
    r.real_format = data[2] & 3;
    if (static_cast<int>(vr::format_cell_text(r, width).size()) != width)
        std::abort();
    return 0;
}
