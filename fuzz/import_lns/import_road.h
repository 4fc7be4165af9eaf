// What the import fuzz targets share: the lens-data road of the lens-file targets with the two
// dictionaries of the ".len" family and of other files added, and the checks every input must
// pass (no lens beyond its table, no wavelength count outside the table, the reading flags
// cleared, the lens context the only one left).
#pragma once
#include <cstdlib>

#include "fuzz/lens_file/lens_data_road.h"
#include "optics/files/import_lns.h"
#include "optics/files/import_other.h"

namespace {

bool import_ready()
{
    (void)repeats;  // only the keyword target runs lines as commands
    if (!ready()) return false;
    table[263] = vr::import_other_keywords;
    table[264] = vr::import_lns_keywords;
    vr::install_handler_table(table);
    return true;
}

void check_after_import()
{
    using namespace vr;
    if (lens.image_surface < 1 || lens.image_surface > max_surfaces || lens.wavelength_count < 1 ||
        lens.wavelength_count > max_wavelengths || reading_lens_file || flag_test(kBitReadingFile) ||
        flag_test(kBitReadingLens))
        std::abort();
}

}  // namespace
