// The File commands beyond saving and opening a lens: insert, list, print and delete files,
// folders, new and perfect lens, revert, and the lens and text folders.
#pragma once
#include <string>

namespace vr {

constexpr int kRowInsertFile = 263;
constexpr int kRowListFiles = 264;
constexpr int kRowPrintFile = 265;
constexpr int kRowDeleteFile = 266;
constexpr int kRowMakeFolder = 267;
constexpr int kRowRemoveFolder = 268;
constexpr int kRowNewLens = 275;
constexpr int kRowCloseTextFile = 278;
constexpr int kRowEditFile = 279;
constexpr int kRowRevertLens = 284;

constexpr int kMsgNewLensTitle = -300;
constexpr int kMsgBadLensName = -1431;
constexpr int kMsgFileDeleted = -1436;
constexpr int kMsgFolderRemoved = -1439;
constexpr int kMsgFolderMade = -1440;
constexpr int kMsgFolderNotSet = -1496;
constexpr int kMsgNoInsertionPoint = -1522;  // surface

// The rows of handler 97 that saving and opening do not take.
int other_file_rows();
// Handler 98: rows 275 (new lens) and 278 (close the text file).
int new_lens_command();
// Handler 99: rows 279 (text file into the editor) and 284 (revert the lens to its file).
int edit_file_or_revert_command();
// Handler 100: sets the lens folder (1), the text folder (2) or both, and prints them.
int lens_text_directory_command();

// The name of a new lens completed: '\' as '/', relative names in the lens folder, ".len" or
// ".vrn" added; empty when it is no valid file name.
std::string new_lens_file_name(const std::string& name);

// The perfect lens's first-order values for focal length f, magnification m and aperture a.
struct PerfectLensStart {
    double focal_length, entrance_beam_radius, object_thickness, object_height;
    bool finite_object;
};
PerfectLensStart perfect_lens_start(double f, double m, double a);

}  // namespace vr
