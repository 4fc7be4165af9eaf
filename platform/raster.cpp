#include "platform/raster.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/files.h"

namespace pf {

namespace {

// On and off runs of each dashed style, in pixels of a one-pixel pen (wider pens stretch them).
struct DashPattern {
    int count;
    int runs[6];
};
constexpr DashPattern kPatterns[5] = {
    {0, {}},
    {2, {18, 6}},
    {2, {3, 3}},
    {4, {9, 6, 3, 6}},
    {6, {9, 3, 3, 3, 3, 3}},
};

struct Dasher {
    const DashPattern* pattern = nullptr;
    int scale = 1;
    int run = 0;     // index into the runs
    int left = 0;    // pixels left in this run

    explicit Dasher(const Pen& pen)
    {
        int style = pen.style >= 0 && pen.style < 5 ? pen.style : 0;
        if (kPatterns[style].count > 0) {
            pattern = &kPatterns[style];
            scale = std::max(1, pen.width);
            left = pattern->runs[0] * scale;
        }
    }
    // Whether the next pixel of the line is drawn.
    bool next()
    {
        if (!pattern)
            return true;
        bool on = (run % 2) == 0;
        if (--left <= 0) {
            run = (run + 1) % pattern->count;
            left = pattern->runs[run] * scale;
        }
        return on;
    }
};

void plot_pen(Raster& r, const Pen& pen, int x, int y)
{
    int w = std::max(1, pen.width);
    if (w == 1) {
        set_pixel(r, x, y, pen.colour);
        return;
    }
    // A round nib: the pixels within w/2 of the line's pixel.
    int lo = -(w / 2), hi = lo + w - 1;
    double rad = w / 2.0;
    for (int dy = lo; dy <= hi; ++dy)
        for (int dx = lo; dx <= hi; ++dx) {
            double cx = dx + (w % 2 ? 0.0 : 0.5), cy = dy + (w % 2 ? 0.0 : 0.5);
            if (cx * cx + cy * cy <= rad * rad + 0.25)
                set_pixel(r, x + dx, y + dy, pen.colour);
        }
}

// Bresenham from (x0, y0) towards (x1, y1); the end pixel only when last is set.
void run_line(Raster& r, const Pen& pen, Dasher& dash, int x0, int y0, int x1, int y1, bool last)
{
    long dx = std::labs(long(x1) - x0), dy = -std::labs(long(y1) - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    long x = x0, y = y0;
    // Lines far outside the raster are walked only while they can still reach it.
    for (;;) {
        if (x == x1 && y == y1) {
            if (last && dash.next())
                plot_pen(r, pen, int(x), int(y));
            return;
        }
        if (dash.next())
            plot_pen(r, pen, int(x), int(y));
        long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Cuts a segment to the raster grown by a margin, so that walking it stays short.
bool clip_segment(const Raster& r, int margin, long& x0, long& y0, long& x1, long& y1)
{
    double lo_x = -margin, lo_y = -margin, hi_x = r.width + margin, hi_y = r.height + margin;
    double t0 = 0, t1 = 1, dx = double(x1 - x0), dy = double(y1 - y0);
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {x0 - lo_x, hi_x - x0, y0 - lo_y, hi_y - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    long nx0 = x0 + long(t0 * dx + (t0 * dx < 0 ? -0.5 : 0.5));
    long ny0 = y0 + long(t0 * dy + (t0 * dy < 0 ? -0.5 : 0.5));
    long nx1 = x0 + long(t1 * dx + (t1 * dx < 0 ? -0.5 : 0.5));
    long ny1 = y0 + long(t1 * dy + (t1 * dy < 0 ? -0.5 : 0.5));
    x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
    return true;
}

void segment(Raster& r, const Pen& pen, Dasher& dash, int x0, int y0, int x1, int y1, bool last)
{
    long a = x0, b = y0, c = x1, d = y1;
    int margin = std::max(1, pen.width) + 2;
    bool inside = a >= -margin && a <= r.width + margin && b >= -margin && b <= r.height + margin
                  && c >= -margin && c <= r.width + margin && d >= -margin && d <= r.height + margin;
    if (!inside) {
        // Only for segments that leave the raster: the dash phase is not kept exactly there,
        // which is invisible since the cut part is not shown.
        bool end_kept = true;
        long oc = c, od = d;
        if (!clip_segment(r, margin, a, b, c, d))
            return;
        end_kept = (oc == c && od == d);
        run_line(r, pen, dash, int(a), int(b), int(c), int(d), last || !end_kept);
        return;
    }
    run_line(r, pen, dash, x0, y0, x1, y1, last);
}

}  // namespace

namespace {

// Pixels of one colour, four at a time: windows are cleared whole when they are made and
// each time they are painted, which at start-up is most of the pixels the program writes.
void fill_pixels(Colour* p, std::size_t n, Colour colour)
{
    typedef Colour Four __attribute__((vector_size(16)));
    const Four four = {colour, colour, colour, colour};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        __builtin_memcpy(p + i, &four, sizeof four);
    for (; i < n; ++i)
        p[i] = colour;
}

}  // namespace

namespace {

// The new size; what the pixels kept hold is left as it was. Returns how many were kept.
std::size_t resize_pixels(Raster& r, int width, int height)
{
    r.width = std::max(0, width);
    r.height = std::max(0, height);
    const std::size_t n = std::size_t(r.width) * std::size_t(r.height);
    // A raster that grows gets new storage: nothing is copied into it.
    if (n > r.pixels.capacity())
        r.pixels.clear();
    const std::size_t kept = std::min(r.pixels.size(), n);
    resize_zeroed(r.pixels, n);
    return kept;
}

}  // namespace

void raster_init(Raster& r, int width, int height, Colour colour)
{
    // New storage comes as zero pages, written only when the colour is not black: each pixel
    // is written at most once.
    const Colour c = colour & 0xFFFFFF;
    const std::size_t kept = resize_pixels(r, width, height);
    fill_pixels(r.pixels.data(), c ? r.pixels.size() : kept, c);
}

void raster_resize_unfilled(Raster& r, int width, int height)
{
    resize_pixels(r, width, height);
}

void set_pixel(Raster& r, int x, int y, Colour colour)
{
    if (x < 0 || y < 0 || x >= r.width || y >= r.height)
        return;
    r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] = colour & 0xFFFFFF;
}

Colour get_pixel(const Raster& r, int x, int y)
{
    if (x < 0 || y < 0 || x >= r.width || y >= r.height)
        return 0;
    return r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)];
}

void fill_rect(Raster& r, int x0, int y0, int x1, int y1, Colour colour)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, r.width - 1), y1 = std::min(y1, r.height - 1);
    if (x0 > x1 || y0 > y1)
        return;
    const std::size_t row = std::size_t(x1 - x0) + 1;
    Colour* p = r.pixels.data() + std::size_t(y0) * std::size_t(r.width) + std::size_t(x0);
    if (row == std::size_t(r.width)) {  // whole rows: one run
        fill_pixels(p, row * (std::size_t(y1 - y0) + 1), colour & 0xFFFFFF);
        return;
    }
    for (int y = y0; y <= y1; ++y, p += r.width)
        fill_pixels(p, row, colour & 0xFFFFFF);
}

void draw_line(Raster& r, const Pen& pen, int x0, int y0, int x1, int y1, bool last)
{
    if (pen.null)
        return;
    Dasher dash(pen);
    segment(r, pen, dash, x0, y0, x1, y1, last);
}

void draw_polyline(Raster& r, const Pen& pen, const Point* pts, int n)
{
    if (pen.null || !pts || n < 2)
        return;
    Dasher dash(pen);
    for (int i = 1; i < n; ++i)
        segment(r, pen, dash, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, false);
}

void fill_polygon(Raster& r, const Point* pts, int n, Colour colour)
{
    if (!pts || n < 3 || r.width == 0 || r.height == 0)
        return;
    int ymin = pts[0].y, ymax = pts[0].y;
    for (int i = 1; i < n; ++i)
        ymin = std::min(ymin, pts[i].y), ymax = std::max(ymax, pts[i].y);
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, r.height - 1);
    std::vector<double> xs;
    for (int y = ymin; y <= ymax; ++y) {
        double sy = y + 0.5;
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % n];
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                xs.push_back(a.x + (sy - a.y) * double(b.x - a.x) / double(b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Pixels whose centres lie between the two crossings.
            double from = std::max(xs[k], -1.0), to = std::min(xs[k + 1], double(r.width) + 1);
            int x0 = int(std::ceil(from - 0.5));
            int x1 = int(std::ceil(to - 0.5)) - 1;
            x0 = std::max(x0, 0);
            x1 = std::min(x1, r.width - 1);
            for (int x = x0; x <= x1; ++x)
                r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] = colour & 0xFFFFFF;
        }
    }
}

void draw_polygon(Raster& r, const Pen& pen, bool has_fill, Colour fill, const Point* pts, int n)
{
    if (!pts || n < 2)
        return;
    if (has_fill)
        fill_polygon(r, pts, n, fill);
    if (pen.null)
        return;
    Dasher dash(pen);
    for (int i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % n];
        segment(r, pen, dash, a.x, a.y, b.x, b.y, false);
    }
}

void draw_ellipse(Raster& r, const Pen& pen, bool has_fill, Colour fill, int left, int top,
                  int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    double a = (right - left - 1) / 2.0, b = (bottom - top - 1) / 2.0;
    if (a < 0 || b < 0)
        return;
    double cx = left + a, cy = top + b;
    // The outline as a polygon fine enough that neighbouring vertices are at most a pixel apart.
    int steps = std::clamp(int(6.3 * std::max(a, b)) + 8, 8, 4096);
    std::vector<Point> pts(std::size_t(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        double t = 2 * 3.14159265358979323846 * i / steps;
        pts[std::size_t(i)] = {int(std::lround(cx + a * std::cos(t))), int(std::lround(cy + b * std::sin(t)))};
    }
    if (has_fill)
        fill_polygon(r, pts.data(), steps, fill);
    if (!pen.null)
        draw_polyline(r, pen, pts.data(), steps + 1);
}

namespace {

void append_png_data(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

}  // namespace

std::string png_bytes(const Raster& r)
{
    std::string out;
    if (r.width <= 0 || r.height <= 0)
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    std::vector<png_byte> row(std::size_t(r.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, append_png_data, no_flush);
    png_set_IHDR(png, info, png_uint_32(r.width), png_uint_32(r.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            Colour c = r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)];
            row[std::size_t(x) * 3] = png_byte(c >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(c >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool save_png(const Raster& r, std::string_view path)
{
    std::string bytes = png_bytes(r);
    if (bytes.empty())
        return false;
    File f = open_file(path, "wb");
    if (!f)
        return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() && std::fflush(f.get()) == 0;
}

}  // namespace pf
