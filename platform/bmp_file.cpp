/*
 * Turns a raster into the bytes of a bitmap file, held in memory. bmp_rle4_file maps the pixels to
 * indices with nearest_bmp16_index, packs them with encode_rle4 and only then writes the headers,
 * because these hold the packed size. decode_rle4 undoes the packing alone and takes no headers.
 * No state is kept between calls; the encoder turns top-first rows into bottom-first ones and the
 * decoder turns them back.
 */
#include "platform/bmp_file.h"

#include <algorithm>

namespace pf {

// bmp_rle4_file writes the file's colour table from this array, so its order gives the stored
// indices their meaning.
const Colour kBmp16Colours[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
};

int nearest_bmp16_index(Colour c)
{
    int best = 0;
    // -1 means that nothing has been measured yet. Black and 0x808080 are both 3 * 64 * 64 = 12288
    // away from 0x404040, and the strict comparison below keeps black, index 0.
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        const Colour p = kBmp16Colours[i];
        const long dr = long((c >> 16) & 0xff) - long((p >> 16) & 0xff);
        const long dg = long((c >> 8) & 0xff) - long((p >> 8) & 0xff);
        const long db = long(c & 0xff) - long(p & 0xff);
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

namespace {

// How many pixels from i on follow the two-colour pattern of pixels i and i + 1 (at most 255).
int run_length(const std::uint8_t* row, int width, int i)
{
    int n = 1;
    while (i + n < width && n < 255) {
        // Even offsets must match pixel i and odd ones pixel i + 1; the second pixel is taken
        // whatever it is, as it sets the pattern. The row 1 2 1 2 3 gives 4 from i = 0, stopping
        // at the 3 where a 1 was due.
        const std::uint8_t want = row[i + (n % 2)];
        if (n == 1 || row[i + n] == want)
            ++n;
        else
            break;
    }
    // A lone pair that does not repeat is a run of two all the same.
    return n;
}

void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    // Low byte first whatever the host's byte order, as the bitmap format needs: 118 becomes 0x76
    // 0x00.
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

// Each index must be 0 to 15, since two of them share a byte.
std::vector<std::uint8_t> encode_rle4(const std::vector<std::uint8_t>& indices, int width, int height)
{
    std::vector<std::uint8_t> out;
    // An empty picture or too few indices give the end-of-bitmap mark alone, so the row loop
    // cannot read past the vector.
    if (width <= 0 || height <= 0 || indices.size() < std::size_t(width) * std::size_t(height)) {
        out = {0, 1};
        return out;
    }
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = indices.data() + std::size_t(y) * std::size_t(width);
        int i = 0;
        while (i < width) {
            int r = run_length(row, width, i);
            // A run costs two bytes whatever its length. One or two pixels left in the row also go
            // out as a run, because an absolute block needs at least 3: after a zero byte the
            // values 0, 1 and 2 mean end of line, end of bitmap and a move.
            if (r >= 4 || width - i < 3) {
                out.push_back(static_cast<std::uint8_t>(r));
                const std::uint8_t b = i + 1 < width && r > 1 ? row[i + 1] : row[i];
                out.push_back(static_cast<std::uint8_t>((row[i] << 4) | (r > 1 ? b : row[i])));
                i += r;
                continue;
            }
            // Absolute mode over the pixels that start no run worth coding (3 to 255 of them).
            int n = 0;
            // Stops where a run of 4 or more begins. The row 1 2 3 4 4 4 4 becomes 00 03 12 30 for
            // the first three pixels, then the run 04 44.
            while (i + n < width && n < 255 && (n < 3 || run_length(row, width, i + n) < 4))
                ++n;
            if (n < 3) {
                out.push_back(static_cast<std::uint8_t>(r));
                out.push_back(static_cast<std::uint8_t>((row[i] << 4) | (r > 1 ? row[i + 1] : row[i])));
                i += r;
                continue;
            }
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            const int bytes = (n + 1) / 2;
            for (int k = 0; k < bytes; ++k) {
                const std::uint8_t hi = row[i + 2 * k];
                const std::uint8_t lo = 2 * k + 1 < n ? row[i + 2 * k + 1] : 0;
                out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
            }
            // Five pixels fill 3 bytes and get one zero byte; three pixels fill 2 and need none.
            if (bytes % 2)
                out.push_back(0);  // absolute runs keep the data on 16-bit boundaries
            i += n;
        }
        out.push_back(0);
        out.push_back(y == 0 ? 1 : 0);
    }
    return out;
}

bool decode_rle4(const std::vector<std::uint8_t>& data, int width, int height, std::vector<std::uint8_t>& indices)
{
    if (width <= 0 || height <= 0)
        return false;
    // Pixels that the data skips, by a move or a short line, keep index 0.
    indices.assign(std::size_t(width) * std::size_t(height), 0);
    int x = 0, y = height - 1;
    std::size_t p = 0;
    auto put = [&](std::uint8_t v) {
        if (x >= width || y < 0)
            return false;
        indices[std::size_t(y) * std::size_t(width) + std::size_t(x)] = v;
        ++x;
        return true;
    };
    while (p + 1 < data.size()) {
        const int a = data[p], b = data[p + 1];
        p += 2;
        if (a > 0) {
            for (int k = 0; k < a; ++k)
                if (!put(static_cast<std::uint8_t>(k % 2 ? b & 0xf : b >> 4)))
                    return false;
            continue;
        }
        if (b == 0) {
            x = 0;
            --y;
        } else if (b == 1) {
            // Success comes only from this mark; bytes after it are ignored.
            return true;
        } else if (b == 2) {
            if (p + 1 >= data.size())
                return false;
            x += data[p];
            // The file's rows run upwards, so a move to a later row lowers y.
            y -= data[p + 1];
            p += 2;
        } else {
            const std::size_t bytes = (std::size_t(b) + 1) / 2;
            if (p + bytes > data.size())
                return false;
            for (int k = 0; k < b; ++k) {
                const std::uint8_t v = data[p + std::size_t(k / 2)];
                if (!put(static_cast<std::uint8_t>(k % 2 ? v & 0xf : v >> 4)))
                    return false;
            }
            p += bytes + (bytes % 2);
        }
    }
    return false;
}

std::vector<std::uint8_t> bmp_rle4_file(const Raster& r, int pixels_per_metre_x, int pixels_per_metre_y)
{
    std::vector<std::uint8_t> indices(r.pixels.size());
    for (std::size_t i = 0; i < r.pixels.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(nearest_bmp16_index(r.pixels[i]));
    const std::vector<std::uint8_t> image = encode_rle4(indices, r.width, r.height);
    std::vector<std::uint8_t> out;
    out.reserve(kBmpHeaderBytes + image.size());
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<std::uint32_t>(image.size() + kBmpHeaderBytes));
    put16(out, 0);
    put16(out, 0);
    put32(out, kBmpHeaderBytes);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(r.width));
    // A positive height tells readers that the rows are stored bottom first.
    put32(out, static_cast<std::uint32_t>(r.height));
    put16(out, 1);   // planes
    put16(out, 4);   // bits per pixel
    put32(out, 2);   // BI_RLE4
    put32(out, static_cast<std::uint32_t>(image.size()));
    put32(out, static_cast<std::uint32_t>(pixels_per_metre_x));
    put32(out, static_cast<std::uint32_t>(pixels_per_metre_y));
    put32(out, 16);  // colours used
    put32(out, 0);   // all of them important
    // Each entry is blue, green, red and a zero byte, so 0x800000 is written 00 00 80 00. The 16
    // entries take 64 bytes, which makes 14 + 40 + 64 = 118.
    for (Colour c : kBmp16Colours) {
        out.push_back(static_cast<std::uint8_t>(c & 0xff));
        out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xff));
        out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xff));
        out.push_back(0);
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace pf
