// Snapshots of the spreadsheet window as numbered 16-colour bitmap files in the data folder.
#pragma once
#include <string>

namespace vr {

constexpr int kMsgBitmapCannotCreate = -7;   // values: path
constexpr int kMsgBitmapCopyFailed = -174;   // values: the failure's code
constexpr int kMsgBitmapSaved = -3533;       // values: path
constexpr int kMsgBitmapRefused = -3534;

// How many snapshots were written since the program started.
extern int snapshot_count;

// Alt+F11 (0: the text surface in a one-pixel black frame) and Alt+F12 (1: the whole window
// with its frame). The file is the next free number after the last snapshot ("0001.bmp" in an
// empty folder), created exclusively so that no earlier snapshot is overwritten. 0 or -9998
// with the message in the buffer. path, when given, receives the file written.
int save_window_bitmap(int whole, std::string* path = nullptr);

void reset_window_bitmaps_for_tests();

}  // namespace vr
