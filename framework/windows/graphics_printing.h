// Printing the current graphics window on the virtual printer (a page of the plot set-up, written
// as a PNG picture into the spool folder), and writing it to a file in one of the output kinds,
// named or chosen in the save dialog "Print graphics to file".
#pragma once
#include <string>

#include "framework/windows/text_printing.h"

namespace vr {

// The file kinds of graphics output: 0 HPGL, 1 plain metafile, 2 placeable metafile, 4 bitmap,
// 5 run-length encoded bitmap, 6 enhanced metafile.
struct GraphicsPrintState {
    std::string last_file;          // the last file name used for graphics output
    int last_metafile_kind = 2;     // 1 or 2, what ".wmf" stands for
};
extern GraphicsPrintState graphics_print_state;

// to_file 1 writes the current window to a file (an empty name asks), 0 prints it (ask shows the
// print dialog). 0, -9998 or a message number.
int print_graphics(int to_file, int ask, const char* file_name);

// The kind a file name's extension stands for (no extension: 2, an unknown one: 0).
int graphics_file_kind(const std::string& file_name);
// A name chosen in the dialog gets its kind's extension when it ends with a point, or has no
// extension and is longer than 4 characters.
std::string with_kind_extension(const std::string& name, int kind);

// The printed area of a page: the picture's size and offsets in printer pixels for the page
// margins (left, top, right, bottom in 0.01 mm) and a scale in percent.
struct PrintedArea {
    int width = 0, height = 0, x_offset = 0, y_offset = 0;
};
PrintedArea printed_area(const PrinterCaps& caps, const int margins[4], int scale);
// The printer's caps for the plot set-up's orientation.
PrinterCaps plot_page_caps();

void reset_graphics_printing_for_tests();

}  // namespace vr
