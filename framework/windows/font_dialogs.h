// The choice of the program's two fonts (the fixed-width font of the text areas and the
// variable-width font of the controls), each in the font dialog, written to the font file.
#pragma once
#include <string>

#include "platform/ui_fonts.h"

namespace vr {

constexpr int kMsgFontsTakeEffect = -154;
constexpr int kFontDialogHelpTopic = 512;
constexpr int kMsgFontFileCannotWrite = -208;  // values: path
constexpr int kMsgFontDumpRefused = -3541;
constexpr int kMsgFontNotOffered = -3542;      // values: face, kind

// Command row 190: both dialogs, then the font file anew and (with the command echo on) the
// two descriptions listed. Cancelling either dialog writes nothing. 0 or -9998.
int dump_font_info();
// The font dialog answered from the script: 1 OK (d changed), 0 cancelled.
int run_font_dialog(const char* kind, bool fixed_pitch, pf::FontDescription& d);
// The listing of one description, as the command echo prints it.
std::string font_listing(const char* heading, const pf::FontDescription& d);

}  // namespace vr
