// Inserting a lens file: the surfaces of another lens file go into the current lens after a
// given surface; its general data, surface 0 and wavelengths are left out, and the current
// lens's wavelengths are put back when the inserted file ends.
#pragma once
#include <string>

namespace vr {

constexpr int kMsgLensInserted = -1446;  // path
constexpr int kMsgNoSurfaceCount = -1213;

// Saves (mode 0) or restores and frees (mode 1) the lens's wavelength table.
int save_restore_wavelengths(int mode);

// One line of the inserted file, a the insertion point. 0 or a message number.
int insert_lens_line(const std::string& line, int a);

// Inserts the open read file's lens at surface a (after surface a - 1) and closes the file:
// 0, or -9998 with the failure in the message buffer; surfaces already inserted stay. Shows
// -1446 with the name on success.
int insert_lens_file(int a, const std::string& name);

}  // namespace vr
