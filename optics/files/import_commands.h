// The commands that import a foreign lens file: by format number or by the file's extension,
// and through the file dialog.
#pragma once
#include <string>

#include "optics/files/import_frame.h"

namespace vr {

// Handler entries 265 and 266.
int import_lens_file();         // format number and path
int import_lens_file_dialog();  // the file chosen in the file dialog, its reader by its extension

// The reader of format number (1 other, 2 .len/.lns/.dat, 3 .seq, 4 .zmx) or, with 0, of the
// path's extension; null where no reader exists yet.
const ImportFormat* import_format_of(int number, const std::string& path);

// The lens-file name that an imported file's lens is saved under: the same path with the
// lens-file extension, so that saving never writes over the foreign file.
std::string imported_lens_file_name(const std::string& path);

// Rows of the two commands.
constexpr int kRowImportLensFile = 6200, kRowImportLensFileDialog = 6201;

}  // namespace vr
