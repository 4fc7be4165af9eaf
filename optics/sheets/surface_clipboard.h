// The surface clipboard of the lens sheet: copied surfaces travel as the lens-file lines that
// describe them, each surface a section that starts with "NXT", every line ended by ';', under
// a private clipboard format. Pasting runs those lines again as commands, after the same rule as
// a lens file from outside: any program can place data under the format, so only the lens data
// commands run, and a refused line is named while the rest still run.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "optics/files/lens_file_writer.h"

namespace vr {

// The clipboard format's name.
inline constexpr const char* kSurfaceClipboardFormat = "VORN Surface Data";

// The shared text buffer: the lens-file writer's string-mode text.
inline std::string& string_buffer = string_mode_text;

// Messages.
constexpr int kMsgPasteNothing = -744;
constexpr int kMsgPasteTableFull = -1212;          // Max_surfaces
constexpr int kMsgPasteLineTooLong = -3676;        // line number, limit
constexpr int kMsgPasteLineRefused = -3677;        // line number, line text
constexpr int kMsgPasteDamaged = -3678;            // what is wrong

// A pasted line is at most this long.
constexpr std::size_t kPasteLineLimit = 255;

// Places size bytes of text on the clipboard under the surface format.
void put_surface_clipboard(const char* text, std::size_t size);
// Copies the clipboard's surface data, up to its first NUL, into buffer: true when it held some
// (not empty); buffer unchanged otherwise.
bool read_surface_clipboard(std::string& buffer);

// Copies surfaces first .. last to the clipboard: one "NXT" section per surface.
void copy_surfaces_to_clipboard(int first, int last);

// Cuts the clipboard text into lines at each ';' outside double quotes (a '"' toggles the quoted
// state unless a backslash escapes it; the quotes stay in the line), empty pieces left out.
// 0, or kMsgPasteLineTooLong with the 1-based number of the first line longer than the limit
// in *bad_line, or kMsgPasteDamaged for a text that ends inside quotes or holds a control
// character. Nothing is cut short: a damaged text gives no lines at all.
int split_paste_lines(std::string_view text, std::vector<std::string>* lines, int* bad_line);

// Pastes the clipboard's surfaces after surface `after` (0 .. image surface - 1) of the
// present lens. 0, the result of the last line run, or a refusal; the wavelengths are put back
// whatever the lines did to them.
int paste_surfaces(int after);

}  // namespace vr
