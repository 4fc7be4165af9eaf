// The stock lens catalog browser: a sheet level of search fields (lens type, sort key, focal
// length and diameter windows, the catalog and a part name) beside the preview window, whose
// list shows the matching parts and whose graphics pane draws the part chosen. Closing the
// sheet with OK inserts that part in front of the insertion surface; when the new-lens command
// asked for a lens built from a stock part, the object is then placed for its magnification.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "framework/windows/spreadsheet.h"

namespace vr {

constexpr int kMsgCatalogPartLine = -428;    // type text, name, diameter, efl, length
constexpr int kMsgCatalogNoMatch = -429;
constexpr int kMsgCatalogScaleBar = -430;
constexpr int kMsgCatalogTitle = -439;
constexpr int kMsgCatalogTypeLabels = -448;  // -448..-450: types 1..3
constexpr int kMsgCatalogSortFocal = -451;
constexpr int kMsgCatalogSortDiameter = -452;
constexpr int kMsgCatalogSortOrder = -453;
constexpr int kMsgCatalogObjectSurface = -864;
constexpr int kMsgCatalogPreviewCut = -3750;  // drawn surfaces, all surfaces
constexpr int kCatalogHelp = -1012;
constexpr int kRowCatalogBrowser = 518;
constexpr int kRowCatalogBrowserHere = 691;

// Sort keys, and the sheet's fields.
constexpr int kSortCatalogOrder = 11, kSortFocalLength = 12, kSortDiameter = 13;
enum : int {
    kCatalogFieldCentralEfl = 101, kCatalogFieldEflRange = 102, kCatalogFieldCentralDiameter = 103,
    kCatalogFieldDiameterRange = 104, kCatalogFieldPartName = 105, kCatalogFieldCatalog = 106,
};

// A surface of the part as the preview draws it (millimetres). The coefficients are those of
// the part's asphere lines: coefficient k multiplies the height to the power 2k, as when the
// part is inserted.
constexpr int kPreviewSurfaceLimit = 10;
constexpr int kPreviewCoefficients = 8;
struct PreviewSurface {
    double curvature = 0, conic = 0;
    double coefficients[kPreviewCoefficients] = {};
    double thickness = 0, semi_aperture = 0;
    bool glass = false;
};

struct CatalogBrowser {
    bool open = false;           // from the sheet's open event to its close event
    bool data_file_open = false; // the catalog's data file was found readable
    int selected = -1;           // entry shown, -1 none
    int lens_type = 1;
    int sort_key = kSortFocalLength;
    // The search values as the sheet shows them (mm): central focal length, its range,
    // central diameter, its range. A typed value is kept as typed.
    double shown[4] = {};
    int match_count = 0;
    // The list pane's lines as last written, and the highlighted position.
    std::vector<std::string> list_lines;
    int highlight = -1;
    // The selected part's surfaces: at most kPreviewSurfaceLimit drawn, surface_count in all.
    PreviewSurface surfaces[kPreviewSurfaceLimit];
    int surface_count = 0;
    // The new-lens command's request: a lens built from a part working at this magnification.
    bool magnification_requested = false;
    double magnification = 0;
};
extern CatalogBrowser catalog_browser;

// Handler 130: rows 518 and 691 open the browser, our row 2621 inserts a named part.
int open_lens_catalog_command();
// 0 or -427: checks the data file, opens the preview window and (unless open) the sheet level,
// and lists the parts with the one nearest the search centre selected.
int open_lens_catalog_browser();
// After a catalog was selected: an open browser lists the new catalog's parts; 0, or the
// failure that closed it.
int refresh_browser_after_select();

// mode > 0 rebuilds the match list, mode < 0 sorts it again, 0 neither; wanted the entry to
// select (-1: the one nearest the search centre).
void filter_catalog_parts(int mode, int wanted);
// Ascending order of two entries by the sort key.
int compare_catalog_parts(int a, int b);
// Fills the list pane and returns the position to highlight.
int list_catalog_parts(int wanted);
void show_catalog_part();
// Parses a part's data into the preview surfaces; returns the part's surface count.
int parse_part_preview(std::string_view text, double semi_aperture);
// The sag of a preview surface at height y (0 where the conic has no real height).
double preview_sag(const PreviewSurface& s, double y);
// Draws the preview surfaces into the current graphics window (diameter, length in mm).
void draw_part_preview(double diameter, double length);

int catalog_sheet_callback(SheetEvent& event);
// The preview window's callback: 3 a list line chosen, 4 a double click, 7 the window closed.
int catalog_preview_callback(int event, double x, double y, int line);
void write_browser_header();

// The new-lens command's request, and the end of the browser (which clears it).
void request_catalog_magnification(double m);
void end_catalog_browser();

void reset_catalog_browser_for_tests();

}  // namespace vr
