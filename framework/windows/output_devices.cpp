/*
 * Replays the current window's display list into targets other than the window itself: an HPGL
 * plot file, Windows and enhanced metafiles, bitmaps, the clipboard and an off-screen raster. HPGL
 * is written while the list plays, through one shared output buffer, so its state is valid only
 * inside write_hpgl_file. Metafiles are first recorded as operations and encoded afterwards, and
 * bitmaps are drawn into a raster and then packed. The plot and metafile routes redirect the
 * shared gfx state for the replay, so they switch it back and compute the window's mapping again
 * before returning.
 */
#include "framework/windows/output_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "framework/command/runtime_basics.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/player.h"
#include "platform/files.h"
#include "platform/window_model.h"

namespace vr {

int print_counter = 0;

namespace {

constexpr int kMessageNoSurface = -107;
constexpr int kMessageCannotCreatePlot = -130;
constexpr int kMessageCannotCreate = -7;
// Returned when gfx_report has already shown the error, and by copy_graphics when there is no
// surface.
constexpr int kShown = -9998;
constexpr int kMessageClipboardFailed = -159;

// ---- HPGL ----

struct HpglOutput {
    std::FILE* file = nullptr;
    char buffer[512];
    int used = 0;
    // Characters since the last line end. hpgl_emit and hpgl_label use it to decide where a line
    // may break.
    int column = 0;
    // The two letters of the instruction in progress, repeated when its parameters continue on a
    // new line. The third byte stays zero and ends the string.
    char instruction[3] = {};
    // The last character written, which tells hpgl_emit whether an instruction is already
    // terminated.
    char last = 0;
    int pen = 1, fill = 0;
    int dir_x = 1, dir_y = 0;
    // No real size is -1, so the first call of hpgl_text_state sends its sizes in full.
    double size_w = -1, size_h = -1, extra = -1;
    bool failed = false;
};
HpglOutput hp;

void hp_flush()
{
    // After a short write the file is closed and the pointer cleared, so write_hpgl_file neither
    // closes it twice nor takes the plot for complete.
    if (hp.file && hp.used > 0 && !hp.failed) {
        if (std::fwrite(hp.buffer, 1, std::size_t(hp.used), hp.file) != std::size_t(hp.used)) {
            // A failed block write ends the output.
            hp.failed = true;
            std::fclose(hp.file);
            hp.file = nullptr;
        }
    }
    // Reset even when nothing could be written, so that the index never runs past the buffer.
    hp.used = 0;
}

void hp_raw(char c)
{
    if (!hp.file || hp.failed)
        return;
    // The buffer is emptied the moment it is full, which guarantees a free place at the next call.
    hp.buffer[hp.used++] = c;
    if (hp.used == int(sizeof hp.buffer))
        hp_flush();
}

void hp_text(const char* s)
{
    for (; *s; ++s)
        hpgl_put(*s);
}

void hp_newline() { hpgl_put('\n'); }

}  // namespace

void hpgl_put(char c)
{
    // The plot file is text: each line ends with a carriage return and a line feed.
    if (c == '\n') {
        hp_raw('\r');
        hp_raw('\n');
        hp.column = 0;
    } else {
        hp_raw(c);
        ++hp.column;
    }
    hp.last = c;
}

// Builds instructions in three steps: mode 1 starts one, mode 2 adds a parameter and mode 3 adds
// any closing text and the terminator. Lines are broken only between instructions or parameters.
void hpgl_emit(const char* text, int mode)
{
    std::size_t len = std::strlen(text);
    if (mode == 1) {
        if (hp.column > 62)
            hp_newline();
        hp.instruction[0] = len > 0 ? text[0] : 0;
        hp.instruction[1] = len > 1 ? text[1] : 0;
        hp_text(text);
    } else if (mode == 2) {
        // A long parameter list is split into several instructions. From column 65 on, the running
        // one is closed and its letters are repeated on the next line, so the parameter follows
        // them without a comma.
        if (hp.column < 65) {
            hpgl_put(',');
        } else {
            hpgl_put(';');
            hp_newline();
            hp_text(hp.instruction);
        }
        hp_text(text);
    } else if (mode == 3) {
        hp_text(text);
        // Text that brings its own line end or semicolon gets no second terminator; "SP1\n" is
        // such a case.
        if (hp.last != '\n') {
            if (hp.last != ';')
                hpgl_put(';');
            if (hp.column >= 63)
                hp_newline();
        }
    }
}

// Sends the instruction even when the pen is already selected; callers can compare with
// hpgl_plotter_pen first.
void hpgl_set_pen(int pen)
{
    char t[16];
    std::snprintf(t, sizeof t, "SP%d", pen);
    hpgl_emit(t, 1);
    hpgl_emit("", 3);
    hp.pen = pen;
}

int hpgl_plotter_pen() { return hp.pen; }
void hpgl_set_fill(int fill) { hp.fill = fill; }
int hpgl_plotter_fill() { return hp.fill; }

// Sends only what differs from the last values sent, and remembers each one as it goes out.
// write_hpgl_file resets that memory for each new plot.
void hpgl_text_state(int dir_x, int dir_y, double width, double height, double extra)
{
    char t[64];
    if (dir_x != hp.dir_x || dir_y != hp.dir_y) {
        std::snprintf(t, sizeof t, "DI%d,%d", dir_x, dir_y);
        hpgl_emit(t, 1);
        hpgl_emit("", 3);
        hp.dir_x = dir_x, hp.dir_y = dir_y;
    }
    if (width != hp.size_w || height != hp.size_h) {
        std::snprintf(t, sizeof t, "SR%.2f,%.2f", width, height);
        hpgl_emit(t, 1);
        hpgl_emit("", 3);
        hp.size_w = width, hp.size_h = height;
    }
    if (extra != hp.extra) {
        std::snprintf(t, sizeof t, "ES%.2f", extra);
        hpgl_emit(t, 1);
        hpgl_emit("", 3);
        hp.extra = extra;
    }
}

void hpgl_label(int x, int y, const std::string& chars)
{
    char t[48];
    std::snprintf(t, sizeof t, "PU%d,%d", x, y);
    hpgl_emit(t, 1);
    hpgl_emit("", 3);
    // Counts the two letters of LB and the two closing characters. A line end inside the label
    // would be plotted as part of it, so the break comes before: at column 10, 70 characters would
    // reach 84 and start a new line.
    if (hp.column + 2 + int(chars.size()) + 2 > 80)
        hp_newline();
    hp_text("LB");
    // The label ends at the end-of-text character; one inside it would end it early.
    for (char c : chars)
        if (c != 3)
            hpgl_put(c);
    hpgl_put(3);
    hpgl_put(';');
}

int write_hpgl_file(const std::string& file_name, int x1, int x2, int y1, int y2)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || !c->surface)
        return kOutOfMemory;
    std::FILE* f = nullptr;
    {
        // The file is opened before any shared state changes, so a failure here needs no clean-up.
        pf::File opened = pf::open_file(file_name, "wb");
        if (!opened) {
            gfx_report(kMessageCannotCreatePlot, 0, file_name.c_str());
            return kShown;
        }
        // Ownership passes to hp.file, which is closed either by hp_flush on a write error or at
        // the end of this function.
        f = opened.release();
    }
    bool portrait = graphics_settings.alternate_mode ? c->aspect < 1 : c->aspect > 1;
    // An x2 of 0 asks for the default area in plotter units: 7250 by 10000 upright, 10000 by 6250
    // across.
    if (x2 == 0) {
        if (portrait)
            x1 = 270, y1 = 80, x2 = 7520, y2 = 10080;
        else
            x1 = 80, y1 = 1270, x2 = 10080, y2 = 7520;
    } else {
        // A given area is described for the picture lying across, so its axes are exchanged for an
        // upright one. Sorting afterwards keeps the width and height from being negative.
        if (portrait)
            std::swap(x1, y1), std::swap(x2, y2);
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
    }
    // The reset has to come before the file is stored, since it would clear the pointer. It also
    // forgets the pen and text state of an earlier plot.
    hp = HpglOutput{};
    hp.file = f;
    // The flag and the plot size are set before the mapping is computed and the list played, since
    // both run with the plotter as their target.
    gfx.hpgl = true;
    gfx.plot_width = x2 - x1;
    gfx.plot_height = y2 - y1;
    char t[96];
    hpgl_emit("SP1\n", 3);
    std::snprintf(t, sizeof t, "DF;IP%d,%d,%d,%d", x1, y1, x2, y2);
    hpgl_emit(t, 1);
    hpgl_emit("", 3);
    // IP places the area on the paper and SC makes one user unit equal one plotter unit, counted
    // from its lower left corner. The default across gives IP80,1270,10080,7520 and
    // SC0,10000,0,6250.
    std::snprintf(t, sizeof t, "SC0,%d,0,%d", gfx.plot_width, gfx.plot_height);
    hpgl_emit(t, 1);
    hpgl_emit("", 3);
    if (graphics_settings.hpgl2) {
        for (const char* s : {"UL2,70,30", "UL1,10,10,10,10,10,10,10,10,10,10", "UL4,70,10,10,10",
                              "UL7,50,10,10,10,10,10"}) {
            hpgl_emit(s, 1);
            hpgl_emit("", 3);
        }
        // WU0 selects millimetres for the pen width; a setting of 100 becomes 0.350.
        std::snprintf(t, sizeof t, "WU0;PW%.3f", pen_width_setting() * 0.0035);
        hpgl_emit(t, 1);
        hpgl_emit("", 3);
        hpgl_emit("SD6,9999", 1);
        hpgl_emit("", 3);
    }
    compute_clip_and_mapping(c->viewport, c->world.extra);
    play_display_list(nullptr, kPlayAll);
    hpgl_emit("PU;SP0;\n", 3);
    // Sends the last partly filled block. Its failure has to be known before the result is formed.
    hp_flush();
    bool ok = hp.file && !hp.failed;
    // Data still held by the C library may reach the disk only now, so an error on closing also
    // spoils the plot.
    if (hp.file && std::fclose(hp.file) != 0)
        ok = false;
    hp.file = nullptr;
    gfx.hpgl = false;
    // With the plotter flag off again, this brings back the mapping of the window.
    compute_clip_and_mapping(c->viewport, c->world.extra);
    if (!ok) {
        gfx_report(kMessageCannotCreatePlot, 0, file_name.c_str());
        return kShown;
    }
    return 0;
}

// ---- Windows metafiles ----

namespace {

// Writes little-endian values byte by byte, so the result does not depend on the host. i16 limits
// values to the 16-bit range instead of letting them wrap.
struct Bytes {
    std::vector<std::uint8_t> b;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    void u16(unsigned v) { u8(v & 0xFF), u8((v >> 8) & 0xFF); }
    void i16(int v) { u16(unsigned(std::uint16_t(std::int16_t(std::clamp(v, -32768, 32767))))); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void i32(int v) { u32(std::uint32_t(v)); }
    void put16_at(std::size_t at, unsigned v) { b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8); }
    void put32_at(std::size_t at, std::uint32_t v) { put16_at(at, v & 0xFFFF), put16_at(at + 2, v >> 16); }
};

// Exchanges red and blue, as Windows keeps red in the lowest byte: 0x123456 becomes 0x563412.
std::uint32_t colorref(pf::Colour c) { return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16); }

// Slots of the metafile's object table: created objects take the lowest free one.
struct ObjectTable {
    // Never shrinks, so its size is the largest number of objects alive at one time, which the
    // metafile header has to state.
    std::vector<bool> used;
    int take()
    {
        // Creation records carry no slot number, and the reader gives each new object the lowest
        // free slot. This search must do the same, or the later select and delete records would
        // name the wrong objects.
        for (std::size_t i = 0; i < used.size(); ++i)
            if (!used[i]) {
                used[i] = true;
                return int(i);
            }
        used.push_back(true);
        return int(used.size() - 1);
    }
    void release(int i)
    {
        if (i >= 0 && std::size_t(i) < used.size())
            used[std::size_t(i)] = false;
    }
};

struct WmfWriter {
    Bytes out;
    std::uint32_t max_record = 0;
    void record(unsigned function, const std::vector<int>& params, const std::vector<std::uint8_t>* raw = nullptr)
    {
        // Record sizes count 16-bit words: two for the size, one for the function, then the
        // parameters. Selecting an object takes 4. Raw bytes must come in an even number, as half
        // of their count is added.
        std::uint32_t words = 3 + std::uint32_t(params.size()) + (raw ? std::uint32_t(raw->size() / 2) : 0);
        max_record = std::max(max_record, words);
        // The largest record is tracked on the way because the file header has to announce it.
        out.u32(words);
        out.u16(function);
        for (int p : params)
            out.u16(unsigned(p) & 0xFFFF);
        if (raw)
            out.b.insert(out.b.end(), raw->begin(), raw->end());
    }
};

void wmf_points(WmfWriter& w, unsigned function, const std::vector<pf::Point>& pts)
{
    std::vector<int> params;
    // The count comes first, then x and y of each point; two points make five parameters and a
    // record of 8 words.
    params.push_back(int(pts.size()));
    for (const pf::Point& p : pts) {
        params.push_back(std::clamp(p.x, -32768, 32767) & 0xFFFF);
        params.push_back(std::clamp(p.y, -32768, 32767) & 0xFFFF);
    }
    w.record(function, params);
}

}  // namespace

std::vector<std::uint8_t> metafile_bytes(const MetafileRecorder& m, bool placeable)
{
    WmfWriter w;
    ObjectTable objects;
    int pen_slot = -1, brush_slot = -1;
    auto lo = [](std::uint32_t v) { return int(v & 0xFFFF); };
    auto hi = [](std::uint32_t v) { return int(v >> 16); };
    // record_metafile sets the origin to minus half the pen width, so this recovers the width,
    // rounded down to an even number. The window grows by it so that lines on the border are not
    // cut: width 1000 with origin -3 gives an extent of 1007.
    int p = -2 * m.origin;
    w.record(0x0103, {8});                                   // SETMAPMODE anisotropic
    w.record(0x020B, {m.origin & 0xFFFF, m.origin & 0xFFFF}); // SETWINDOWORG y, x
    w.record(0x020C, {p + m.height + 1, p + m.width + 1});   // SETWINDOWEXT y, x
    w.record(0x0102, {1});                                   // SETBKMODE transparent
    for (const MetaOp& op : m.ops) {
        switch (op.kind) {
        case MetaOp::kPen: {
            // The new pen is created and selected before the old one is deleted, since an object
            // still in use must not go. With a pen in slot 0 and a brush in slot 1, the next pen
            // takes 2 and frees 0 for the one after it.
            int slot = objects.take();
            std::uint32_t cr = colorref(op.colour);
            // Style 5 is the Windows null pen. The colour is stored as two words, the low one
            // first.
            w.record(0x02FA, {op.null_pen ? 5 : op.style, std::max(0, op.width), 0, lo(cr), hi(cr)});
            w.record(0x012D, {slot});
            if (pen_slot >= 0) {
                w.record(0x01F0, {pen_slot});
                objects.release(pen_slot);
            }
            pen_slot = slot;
            break;
        }
        case MetaOp::kBrush: {
            int slot = objects.take();
            std::uint32_t cr = colorref(op.colour);
            // Style 1 makes a hollow brush; any other value is written as a solid one.
            w.record(0x02FC, {op.style == 1 ? 1 : 0, lo(cr), hi(cr), 0});
            w.record(0x012D, {slot});
            if (brush_slot >= 0) {
                w.record(0x01F0, {brush_slot});
                objects.release(brush_slot);
            }
            brush_slot = slot;
            break;
        }
        case MetaOp::kPolyline:
            wmf_points(w, 0x0325, op.pts);
            break;
        case MetaOp::kPolygon:
            wmf_points(w, 0x0324, op.pts);
            break;
        case MetaOp::kEllipse:
            // The parameters run backwards as bottom, right, top, left, with the first point as
            // the upper left corner.
            w.record(0x0418, {op.pts[1].y & 0xFFFF, op.pts[1].x & 0xFFFF, op.pts[0].y & 0xFFFF, op.pts[0].x & 0xFFFF});
            break;
        case MetaOp::kPixel: {
            std::uint32_t cr = colorref(op.colour);
            w.record(0x041F, {lo(cr), hi(cr), op.pts[0].y & 0xFFFF, op.pts[0].x & 0xFFFF});
            break;
        }
        }
    }
    w.record(0x0000, {});   // end of the metafile
    Bytes file;
    if (placeable) {
        // The 22-byte header: key, handle, bounding box in twips, units per inch, checksum.
        std::uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0,
                                   std::uint16_t(m.width * 2540 / 1440), std::uint16_t(m.height * 2540 / 1440),
                                   1440, 0, 0};
        // The checksum is the exclusive or of the ten words before it.
        std::uint16_t sum = 0;
        for (std::uint16_t v : words) {
            file.u16(v);
            sum ^= v;
        }
        file.u16(sum);
    }
    // The size counts words and includes the 9 of this header but not the placeable one in front
    // of it.
    std::uint32_t size_words = 9 + std::uint32_t(w.out.b.size() / 2);
    file.u16(1);        // in memory
    file.u16(9);        // header words
    file.u16(0x0300);
    file.u32(size_words);
    file.u16(std::uint16_t(std::max<std::size_t>(objects.used.size(), 1)));
    file.u32(w.max_record);
    file.u16(0);
    file.b.insert(file.b.end(), w.out.b.begin(), w.out.b.end());
    return file.b;
}

std::vector<std::uint8_t> enhanced_metafile_bytes(const MetafileRecorder& m, int frame_x, int frame_y,
                                                  int view_w, int view_h)
{
    // The records are built first because the header states their total size, their number and the
    // number of handles.
    Bytes body;
    std::uint32_t records = 0;
    int handles = 0;
    int pen_handle = 0, brush_handle = 0;
    // Handle 0 is reserved in an enhanced metafile, so numbering starts at 1 and 0 can stand for
    // no object below.
    int next_handle = 1;
    std::vector<int> free_handles;
    // Unlike the older format, creation records here name their handle, so a freed number can be
    // reused in any order. The highest one is kept for the header.
    auto take = [&]() {
        int h;
        if (!free_handles.empty()) {
            h = free_handles.back();
            free_handles.pop_back();
        } else {
            h = next_handle++;
        }
        handles = std::max(handles, h);
        return h;
    };
    // The size is in bytes and includes the 8 written here; the caller must append exactly the
    // rest. Size 16 is followed by two 32-bit values.
    auto rec = [&](std::uint32_t type, std::uint32_t size) {
        body.u32(type);
        body.u32(size);
        ++records;
    };
    int p = -2 * m.origin;
    rec(17, 12), body.u32(8);                                 // SETMAPMODE anisotropic
    rec(10, 16), body.i32(m.origin), body.i32(m.origin);      // SETWINDOWORGEX
    // The same widening by the pen width as in metafile_bytes, but with x before y.
    rec(9, 16), body.i32(p + m.width + 1), body.i32(p + m.height + 1);   // SETWINDOWEXTEX
    rec(11, 16), body.i32(view_w), body.i32(view_h);          // SETVIEWPORTEXTEX
    rec(18, 12), body.u32(1);                                 // SETBKMODE transparent
    // Writes a point record with its bounding box. The fixed part is 28 bytes and each point adds
    // 4, so two points make 36. An empty list gets a box of zeros.
    auto points16 = [&](std::uint32_t type, const std::vector<pf::Point>& pts) {
        int l = 0, t = 0, r = 0, b = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (i == 0 || pts[i].x < l) l = pts[i].x;
            if (i == 0 || pts[i].x > r) r = pts[i].x;
            if (i == 0 || pts[i].y < t) t = pts[i].y;
            if (i == 0 || pts[i].y > b) b = pts[i].y;
        }
        rec(type, 28 + 4 * std::uint32_t(pts.size()));
        body.i32(l), body.i32(t), body.i32(r), body.i32(b);
        body.u32(std::uint32_t(pts.size()));
        for (const pf::Point& q : pts)
            body.i16(q.x), body.i16(q.y);
    };
    for (const MetaOp& op : m.ops) {
        switch (op.kind) {
        case MetaOp::kPen: {
            int h = take();
            rec(38, 28), body.u32(std::uint32_t(h)), body.u32(std::uint32_t(op.null_pen ? 5 : op.style));
            body.i32(std::max(0, op.width)), body.i32(0), body.u32(colorref(op.colour));
            rec(37, 12), body.u32(std::uint32_t(h));
            if (pen_handle) {
                rec(40, 12), body.u32(std::uint32_t(pen_handle));
                free_handles.push_back(pen_handle);
            }
            pen_handle = h;
            break;
        }
        case MetaOp::kBrush: {
            // The stock brush needs no handle of its own; the high bit marks the number as a stock
            // object.
            if (op.style == 1) {
                rec(37, 12), body.u32(0x80000005u);   // the stock hollow brush
            } else {
                int h = take();
                rec(39, 24), body.u32(std::uint32_t(h)), body.u32(0), body.u32(colorref(op.colour)), body.u32(0);
                rec(37, 12), body.u32(std::uint32_t(h));
                if (brush_handle) {
                    rec(40, 12), body.u32(std::uint32_t(brush_handle));
                    free_handles.push_back(brush_handle);
                }
                brush_handle = h;
                // The solid branch has already dealt with the brush before it. The code after the
                // branches serves only the hollow one.
                continue;
            }
            // With the stock brush selected, the former brush is no longer in use and can be
            // deleted. Setting 0 prevents a second deletion later.
            if (brush_handle) {
                rec(40, 12), body.u32(std::uint32_t(brush_handle));
                free_handles.push_back(brush_handle);
                brush_handle = 0;
            }
            break;
        }
        case MetaOp::kPolyline:
            points16(87, op.pts);
            break;
        case MetaOp::kPolygon:
            points16(86, op.pts);
            break;
        case MetaOp::kEllipse:
            rec(42, 24), body.i32(op.pts[0].x), body.i32(op.pts[0].y), body.i32(op.pts[1].x), body.i32(op.pts[1].y);
            break;
        case MetaOp::kPixel:
            rec(15, 20), body.i32(op.pts[0].x), body.i32(op.pts[0].y), body.u32(colorref(op.colour));
            break;
        }
    }
    // The closing record repeats its own length, 20, as its last field.
    rec(14, 20), body.u32(0), body.u32(16), body.u32(20);   // EOF
    // The header: bounds in device units, frame in hundredths of a millimetre, the description.
    static const char desc[] = "Vorn";
    std::uint32_t desc_chars = sizeof desc;   // with the terminating NUL, UTF-16
    // Records must start on a multiple of four bytes. Five characters take 10 bytes and are padded
    // to 12, so the first record after the header begins at 120.
    std::uint32_t desc_bytes = (desc_chars * 2 + 3) / 4 * 4;
    std::uint32_t header = 108;
    Bytes file;
    file.u32(1);
    file.u32(header + desc_bytes);
    // The bounds include their last pixel, hence the subtraction; the frame below them is not
    // reduced.
    file.i32(0), file.i32(0), file.i32(std::max(0, view_w - 1)), file.i32(std::max(0, view_h - 1));
    file.i32(0), file.i32(0), file.i32(frame_x), file.i32(frame_y);
    file.u32(0x464D4520u);
    file.u32(0x10000);
    file.u32(header + desc_bytes + std::uint32_t(body.b.size()));
    // Counts the header itself as a record.
    file.u32(records + 1);
    // The reserved handle 0 is counted as well.
    file.u16(std::uint16_t(handles + 1));
    file.u16(0);
    file.u32(desc_chars);
    file.u32(header);
    file.u32(0);                                       // palette entries
    file.i32(kScreenHorzRes), file.i32(kScreenVertRes);
    file.i32(kScreenHorzSize), file.i32(kScreenVertSize);
    file.u32(0), file.u32(0), file.u32(0);             // no pixel format, no OpenGL
    // The screen size once more, this time in micrometres.
    file.i32(kScreenHorzSize * 1000), file.i32(kScreenVertSize * 1000);
    for (std::uint32_t i = 0; i < desc_chars; ++i)
        file.u16(std::uint8_t(desc[i]));
    // Fills up to the length promised in the header record.
    while (file.b.size() < header + desc_bytes)
        file.u8(0);
    file.b.insert(file.b.end(), body.b.begin(), body.b.end());
    return file.b;
}

namespace {

bool write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    pf::File f = pf::open_file(name, "wb");
    if (!f)
        return false;
    // The flush runs even after a short write. It brings out errors of buffered data while they
    // can still be returned.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    return std::fflush(f.get()) == 0 && ok;
}

// Replays the current window into a metafile recorder of w x h logical units.
void record_metafile(MetafileRecorder& m, int w, int h, int p)
{
    // Needs a current window; copy_graphics has checked for it.
    GraphicsContext& c = *gfx.ctx;
    m.width = w;
    m.height = h;
    m.origin = -p / 2;
    DeviceContext dc = metafile_dc(&m);
    // The window's client size is borrowed, so that the mapping computed below fits the picture to
    // the metafile's size. Both values are put back after the replay.
    int keep_w = c.client_width, keep_h = c.client_height;
    c.client_width = w;
    c.client_height = h;
    gfx.output = true;
    gfx.output_pen_width = p;
    dc_select_pen(dc, pf::Pen{0, 0, 0, true});
    dc_select_brush(dc, false, 0);
    // Only a black background is painted. Any other is left to whatever the picture is placed on.
    if (background_colour() == 0x000000)
        dc_fill_all(dc, 0x000000);
    compute_clip_and_mapping(c.viewport, c.world.extra);
    play_display_list(&dc, kPlayAll);
    gfx.output = false;
    gfx.output_pen_width = 0;
    c.client_width = keep_w;
    c.client_height = keep_h;
    // Computed again from the restored size; otherwise the window would go on drawing with the
    // metafile's scale.
    compute_clip_and_mapping(c.viewport, c.world.extra);
}

}  // namespace

// Kind 2 makes an enhanced metafile, kind 1 one with the placeable header and other values a plain
// one. A null file name sends the picture to the clipboard.
int copy_graphics(const char* file_name, int kind)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || !c->surface)
        return kShown;
    int w = gfx.X / 2, h = gfx.Y / 2;
    if (graphics_settings.alternate_mode)
        std::swap(w, h);
    // A setting of 100 gives a pen 6 logical units wide.
    int p = pen_width_setting() * 6 / 100;
    MetafileRecorder m;
    record_metafile(m, w, h, p);
    std::vector<std::uint8_t> bytes;
    if (kind == 2) {
        int fx, fy, vw = w, vh = h;
        if (graphics_settings.emf_sizing) {
            // Scales the picture to a width of 150 mm, with the pen's margin added. For w = 1000
            // and p = 6 one unit is 0.15 mm and the frame about 151 mm, which is some 15105
            // hundredths. The view size is the same length in screen pixels.
            double s = 150.0 / w;
            fx = int(s * (p + w + 1) * 100);
            fy = int(s * (p + h + 1) * 100);
            vw = int(s * kScreenHorzRes * (p + w + 1) / kScreenHorzSize);
            vh = int(s * kScreenVertRes * (p + h + 1) / kScreenVertSize);
        } else {
            // Without that setting one logical unit stands for one screen pixel, and the frame is
            // that many pixels in hundredths of a millimetre.
            fx = kScreenHorzSize * (p + w + 1) * 100 / kScreenHorzRes;
            fy = kScreenVertSize * (p + h + 1) * 100 / kScreenVertRes;
        }
        bytes = enhanced_metafile_bytes(m, fx, fy, vw, vh);
    } else {
        bytes = metafile_bytes(m, kind == 1);
    }
    if (!file_name) {
        // The clipboard takes the picture as a PNG of the window's surface, which every program
        // reads, and as the metafile bytes beside it.
        if (!pf::clipboard_available()) {
            gfx_report(kMessageClipboardFailed);
            return kShown;
        }
        pf::clipboard_set_formats({{kClipboardPngFormat, pf::png_bytes(*c->surface)},
                                   {kind == 2 ? kClipboardEnhancedMetafileFormat : kClipboardMetafileFormat,
                                    std::string(bytes.begin(), bytes.end())}});
        return 0;
    }
    // A file that cannot be created leaves nothing written and is not an error here.
    write_bytes(file_name, bytes);
    return 0;
}

// ---- Bitmaps ----

std::vector<std::uint8_t> rle8_encode(const std::vector<std::uint8_t>& px, int width, int height)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        // The input must hold width times height bytes without padding, in the order in which the
        // rows are to be written.
        const std::uint8_t* row = px.data() + std::size_t(y) * std::size_t(width);
        // The length of the run starting at x. It stops at the row's end, and at 255 because the
        // count has to fit in one byte.
        auto run_at = [&](int x) {
            int run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x])
                ++run;
            return run;
        };
        int x = 0;
        while (x < width) {
            int run = run_at(x);
            // A run costs two bytes, so it pays from three equal pixels on. The row 7 7 7 7 1 2 3
            // becomes 4 7, then 0 3 1 2 3 0.
            if (run >= 3) {
                out.push_back(std::uint8_t(run));
                out.push_back(row[x]);
                x += run;
                continue;
            }
            // Pixels up to the next run of three go in absolute mode when there are 3 or more.
            int lit = 0;
            // The first pixel is known to start no run of three, so it is taken untested. The
            // limit of 254 fits the count byte and is even, so a full block needs no padding.
            while (x + lit < width && lit < 254 && (lit == 0 || run_at(x + lit) < 3))
                ++lit;
            // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and a move,
            // so one or two pixels cannot be a literal block and go out as runs of one.
            if (lit < 3) {
                for (int k = 0; k < lit; ++k) {
                    out.push_back(1);
                    out.push_back(row[x + k]);
                }
            } else {
                out.push_back(0);
                out.push_back(std::uint8_t(lit));
                out.insert(out.end(), row + x, row + x + lit);
                // Literal blocks must end on a 16-bit boundary.
                if (lit % 2)
                    out.push_back(0);
            }
            x += lit;
        }
        out.push_back(0);
        // The last row closes with the end-of-bitmap mark instead of the end-of-line mark.
        out.push_back(y + 1 == height ? 1 : 0);
    }
    // An image without rows never reaches the loop but still needs its end mark.
    if (height == 0) {
        out.push_back(0);
        out.push_back(1);
    }
    return out;
}

std::vector<std::uint8_t> bitmap_bytes(const pf::Raster& r, bool rle)
{
    // The colour table: the pen colours first, then the other colours of the picture.
    std::vector<pf::Colour> table;
    std::map<pf::Colour, int> index;
    auto add = [&](pf::Colour c) {
        // Duplicates are skipped. Once 256 colours are in the table, further ones get no entry and
        // are matched by nearest.
        if (index.count(c) || table.size() >= 256)
            return;
        index[c] = int(table.size());
        table.push_back(c);
    };
    for (pf::Colour c : pen_palette())
        add(c);
    add(0x000000);
    add(0xFFFFFF);
    for (pf::Colour c : r.pixels)
        add(c);
    // An exact match is used when there is one, otherwise the entry with the smallest squared
    // distance over red, green and blue. On a tie the earlier entry wins, which favours the pen
    // colours.
    auto nearest = [&](pf::Colour c) {
        auto it = index.find(c);
        if (it != index.end())
            return it->second;
        int best = 0;
        long best_d = -1;
        for (std::size_t i = 0; i < table.size(); ++i) {
            long dr = long(c >> 16) - long(table[i] >> 16), dg = long((c >> 8) & 0xFF) - long((table[i] >> 8) & 0xFF),
                 db = long(c & 0xFF) - long(table[i] & 0xFF);
            long d = dr * dr + dg * dg + db * db;
            if (best_d < 0 || d < best_d)
                best_d = d, best = int(i);
        }
        return best;
    };
    // Rows bottom-up.
    std::vector<std::uint8_t> indices(std::size_t(r.width) * std::size_t(r.height));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            indices[std::size_t(r.height - 1 - y) * std::size_t(r.width) + std::size_t(x)] =
                std::uint8_t(nearest(r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)]));
    std::vector<std::uint8_t> image;
    if (rle) {
        image = rle8_encode(indices, r.width, r.height);
    } else {
        // Uncompressed rows are padded to a multiple of four bytes: a width of 5 takes 8. The
        // buffer starts out as zeros, so the padding needs no writing.
        int stride = (r.width + 3) / 4 * 4;
        image.assign(std::size_t(stride) * std::size_t(r.height), 0);
        for (int y = 0; y < r.height; ++y)
            std::memcpy(&image[std::size_t(y) * std::size_t(stride)], &indices[std::size_t(y) * std::size_t(r.width)],
                        std::size_t(r.width));
    }
    Bytes f;
    f.u8('B'), f.u8('M');
    // 1078 is 14 bytes of file header, 40 of bitmap header and 256 colours of 4 bytes. It is also
    // the offset of the pixels below.
    f.u32(std::uint32_t(image.size() + 1078));
    f.u16(0), f.u16(0);
    f.u32(1078);
    f.u32(40);
    // The positive height tells readers that the first stored row is the bottom one, which matches
    // the order of the indices.
    f.i32(r.width), f.i32(r.height);
    f.u16(1), f.u16(8);
    f.u32(rle ? 1 : 0);
    f.u32(std::uint32_t(image.size()));
    // The resolution in pixels per metre, from the screen's size in pixels and millimetres.
    f.i32(kScreenHorzRes * 1000 / kScreenHorzSize);
    f.i32(kScreenVertRes * 1000 / kScreenVertSize);
    f.u32(0), f.u32(0);
    for (int i = 0; i < 256; ++i) {
        // The table is written with all 256 entries, unused ones as black, which keeps the pixel
        // offset fixed. Each entry is blue, green, red and a zero.
        pf::Colour c = std::size_t(i) < table.size() ? table[std::size_t(i)] : 0;
        f.u8(c & 0xFF), f.u8((c >> 8) & 0xFF), f.u8((c >> 16) & 0xFF), f.u8(0);
    }
    f.b.insert(f.b.end(), image.begin(), image.end());
    return f.b;
}

int write_bitmap_file(const std::string& file_name, int kind)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || !c->surface)
        return kMessageNoSurface;
    // Kind 0 writes nothing and succeeds, but only if there is a surface. Kind 2 selects
    // run-length coding.
    if (kind == 0)
        return 0;
    // The picture as the window shows it, drawn afresh into a memory bitmap of its size.
    pf::Raster copy;
    pf::raster_init(copy, c->client_width, c->client_height, background_colour());
    DeviceContext dc = raster_dc(&copy);
    play_display_list(&dc, kPlayAll);
    std::vector<std::uint8_t> bytes = bitmap_bytes(copy, kind == 2);
    if (kind == 2 && graphics_settings.debug_mode && graphics_hooks.debug_print) {
        char t[64];
        // The printed size leaves out the headers and the colour table, so it shows the effect of
        // the compression.
        std::snprintf(t, sizeof t, "Image size: %d bytes\n", int(bytes.size() - 1078));
        graphics_hooks.debug_print(t);
    }
    if (!write_bytes(file_name, bytes)) {
        gfx_report(kMessageCannotCreate, 0, file_name.c_str());
        return kShown;
    }
    return 0;
}

// ---- Off-screen replay ----

namespace {
pf::Raster offscreen;
bool offscreen_made = false;
}  // namespace

// The pointer refers to the one shared raster; it is null before preparation with 1 and after a
// release with -1.
pf::Raster* offscreen_bitmap() { return offscreen_made ? &offscreen : nullptr; }

// The operation 1 prepares the bitmap, 0 replays the picture and -1 releases the bitmap. Other
// values do nothing.
int offscreen_replay(int op)
{
    GraphicsContext* c = gfx.ctx;
    // Handled before the check for a current window, so the bitmap can be released without one.
    if (op == -1) {
        offscreen = pf::Raster{};
        offscreen_made = false;
        return 0;
    }
    if (!c)
        return 0;
    if (op == 1) {
        reset_graphics_context(0);
        set_device_aspect(c->aspect);
        compute_transform();
        compute_clip_and_mapping(c->viewport, c->world.extra);
        reset_text_attributes();
        // The size is fixed at this moment. A later change of the window is not followed until the
        // bitmap is prepared again.
        pf::raster_init(offscreen, c->client_width, c->client_height, background_colour());
        offscreen_made = true;
        return 0;
    }
    if (op == 0) {
        if (offscreen_made) {
            // The bitmap keeps its content between replays, so the earlier picture has to be wiped
            // first.
            pf::fill_rect(offscreen, 0, 0, offscreen.width - 1, offscreen.height - 1, background_colour());
            DeviceContext dc = raster_dc(&offscreen);
            play_display_list(&dc, kPlayAll);
            // The finished picture replaces the surface in one copy. That is possible only with
            // equal sizes, because the pixels are taken over as one block; otherwise the surface
            // stays unchanged.
            if (c->surface && c->surface->width == offscreen.width && c->surface->height == offscreen.height)
                c->surface->pixels = offscreen.pixels;
        } else {
            // Without a prepared bitmap the surface is erased and the list is played on it
            // directly.
            erase_surface(nullptr);
            play_display_list(c->surface ? &c->surface_dc : nullptr, kPlayAll);
        }
    }
    return 0;
}

}  // namespace vr
