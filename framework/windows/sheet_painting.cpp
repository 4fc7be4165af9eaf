#include "framework/windows/spreadsheet.h"

namespace vr {

void paint_sheet_view(int) {}

}  // namespace vr
