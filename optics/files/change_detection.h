// Change detection and the save prompt: the lens has changed when the three sums a file written
// now would carry differ from a reference (the header of the lens's own file, of a revert copy,
// or the empty lens of start-up).
#pragma once
#include <string>

#include "optics/files/lens_file_writer.h"

namespace vr {

constexpr int kMsgChangedOtherVersion = -1516;
constexpr int kMsgChangedThisVersion = -1519;

// The sums of the empty lens made at start-up; set once.
extern LensFileSums baseline_sums;
void set_baseline_sums();

bool same_sums(const LensFileSums& a, const LensFileSums& b);

// Reads a header line, "// VORN version LEN OPE OPC" or the older "VORN version LEN OPE OPC"
// (whose version counts as "3.00"); false when the line is neither.
bool read_header_line(const std::string& line, std::string& version, LensFileSums& sums);

// A Yes/No/Cancel question with message n: 0 Yes, 1 No, -9999 Cancel. Boxes of the platform
// unless a test puts its own answerer here.
extern int (*ask_yes_no_cancel)(int n);

// Asks whether to save a changed lens: 0 unchanged or saved, 1 No, -9999 Cancel, -9998 when
// saving failed (the message buffer holds why).
int prompt_save_changes();

}  // namespace vr
