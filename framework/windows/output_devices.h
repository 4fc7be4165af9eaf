// Graphics output devices: the picture of the current window replayed into an HPGL plot file,
// a plain or placeable Windows metafile, an enhanced metafile, or an 8-bit bitmap file
// (uncompressed or run-length encoded), and through an off-screen bitmap.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/windows/device_context.h"

namespace vr {

// Counts paints of graphics windows while a print runs (0 otherwise).
extern int print_counter;

// The reference screen for pixels per metre and metafile frames.
constexpr int kScreenHorzRes = 1920, kScreenVertRes = 1080;
constexpr int kScreenHorzSize = 508, kScreenVertSize = 286;   // millimetres

// The HPGL writer (while write_hpgl_file runs).
void hpgl_emit(const char* text, int mode);
void hpgl_put(char c);
void hpgl_set_pen(int pen);
int hpgl_plotter_pen();
void hpgl_set_fill(int fill);
int hpgl_plotter_fill();
void hpgl_text_state(int dir_x, int dir_y, double width, double height, double extra);
void hpgl_label(int x, int y, const std::string& chars);

int write_hpgl_file(const std::string& file_name, int x1, int x2, int y1, int y2);
// kind 0 plain metafile, 1 placeable metafile, 2 enhanced metafile. Without a file name the
// picture goes to the clipboard: as a PNG of the window's surface and as the metafile's bytes.
int copy_graphics(const char* file_name, int kind);
constexpr char kClipboardPngFormat[] = "image/png", kClipboardEnhancedMetafileFormat[] = "image/emf",
               kClipboardMetafileFormat[] = "image/wmf";
// kind 1 uncompressed, 2 run-length encoded, 0 only tests that the window can be read.
int write_bitmap_file(const std::string& file_name, int kind);
int offscreen_replay(int op);
pf::Raster* offscreen_bitmap();

// The bytes the writers produce, for callers that keep them in memory.
std::vector<std::uint8_t> metafile_bytes(const MetafileRecorder& m, bool placeable);
std::vector<std::uint8_t> enhanced_metafile_bytes(const MetafileRecorder& m, int frame_x, int frame_y,
                                                  int view_w, int view_h);
std::vector<std::uint8_t> bitmap_bytes(const pf::Raster& r, bool rle);
// Run-length 8 encoding of rows of palette indices (bottom row first), ended by 0, 1.
std::vector<std::uint8_t> rle8_encode(const std::vector<std::uint8_t>& indices, int width, int height);

}  // namespace vr
