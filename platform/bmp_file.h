// Window snapshots as 16-colour bitmap files: the picture is mapped onto the standard 16
// colours and compressed as 4-bit run-length data (BI_RLE4), bottom row first, with the
// 14-byte file header, the 40-byte information header and the 16 colour entries before it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace pf {

constexpr int kBmpHeaderBytes = 118;  // file header + information header + 16 colour entries

// The 16 colours (0xRRGGBB) in the order of their indices.
extern const Colour kBmp16Colours[16];
// The index of the colour nearest to c (squared distance in RGB, the lower index on a tie).
int nearest_bmp16_index(Colour c);

// The run-length data of the picture's indices (width x height, rows from the top), in the
// file's order: rows from the bottom, each ended by an end-of-line mark, the last by the
// end-of-bitmap mark.
std::vector<std::uint8_t> encode_rle4(const std::vector<std::uint8_t>& indices, int width, int height);
// Decodes run-length data back into indices (rows from the top); false for data that runs
// past the picture or ends early.
bool decode_rle4(const std::vector<std::uint8_t>& data, int width, int height, std::vector<std::uint8_t>& indices);

// The whole file of a picture; pixels_per_metre_x / _y go into the information header.
std::vector<std::uint8_t> bmp_rle4_file(const Raster& r, int pixels_per_metre_x, int pixels_per_metre_y);

}  // namespace pf
