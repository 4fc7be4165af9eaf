// The two glass sheets of the lens sheet's glass cell: the catalog-glass list (every glass of
// one catalog, alphabetically or sorted by nd or vd; the glass chosen becomes the surface's) and
// the table-glass sheet (a name and one index per lens wavelength).
#pragma once
#include <cstdint>
#include <vector>

#include "framework/windows/spreadsheet.h"

namespace vr {

// Field codes.
enum : int {
    kGlassFieldEntry = 620, kGlassFieldSortName = 621, kGlassFieldSortNd = 622, kGlassFieldSortVd = 623,
    kGlassFieldRecompute = 624, kGlassFieldTableName = 906, kGlassFieldTableIndex = 907,
};
constexpr int kMsgTableGlassSheetRevert = -1472;
constexpr int kMsgIndexTooSmall = -573;  // values: real (the limit)
constexpr int kMsgTableGlassUnnamed = -930;
constexpr int kMsgGlassCacheFullSheet = -647;
constexpr int kBitLensSheetActiveGlass = 29;

// Sort modes of the catalog list: catalog (alphabetical) order, by nd, by vd.
constexpr int kGlassSortCatalog = 0, kGlassSortNd = 1, kGlassSortVd = 2;

// Opens the catalog list of catalog slot `catalog` for the current surface, and the table-glass
// sheet. 0 or a failure.
int open_catalog_glass_list(int catalog);
int open_table_glass_sheet();

int catalog_list_callback(SheetEvent& event);
int table_glass_callback(SheetEvent& event);
void write_catalog_list();
void write_table_glass_sheet();

// The comparisons of the heap sort over glass indices of the shown catalog: -1 when the first
// glass's nd (vd) is smaller than the second's, else 1. Equal figures keep the catalog order.
int compare_glass_nd(int a, int b);
int compare_glass_vd(int a, int b);
// The display order of catalog `catalog` for a sort mode (mode 2 falls back to the catalog
// order when the lens's wavelengths give no vd).
std::vector<std::uint16_t> catalog_display_order(int catalog, int mode);
// Whether sorting by vd is available: more than two wavelengths, the second and third apart.
bool vd_sort_available();

// The state the list keeps between openings (tests).
int catalog_list_sort_mode();
void glass_sheets_reset();

}  // namespace vr
