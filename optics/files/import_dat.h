// The reader of numeric ".dat" lens files, the numeric form of the ".len"/".lns" family: a fixed
// sequence of comma-separated lines (title, header lines, wavelengths, field, then two lines
// per surface and a last line) read by position, with no line run as a command. It shares the
// held values and the post-processing of the keyword reader.
#pragma once
#include <string>
#include <vector>

#include "optics/files/import_frame.h"

namespace vr {

extern const ImportFormat dat_import_format;

// The reader over text in memory, with the post-processing (tests and the fuzz target).
int import_dat_text(const std::string& text);

// The tokens of a line: split at commas, a run of commas counting as one separator; blanks
// around a token are dropped.
std::vector<std::string> split_dat_tokens(const std::string& line);
// Token i (0-based) read as a real; 0 when missing or not a finite number.
double dat_token_real(const std::vector<std::string>& tokens, std::size_t i);

// A lettered special aperture on the import surface with the next free letter (type and action
// as the aperture commands write them); its check mark is cleared.
void lns_lettered_aperture(const char* type, const char* action, double y1, double y2, double x1, double x2);

// Lines of a ".dat" file before its surface records, and the extra block of variants 3 and 5.
constexpr int kDatFirstSurfaceLine = 10;
constexpr int kDatVariantSkip = 100;

}  // namespace vr
