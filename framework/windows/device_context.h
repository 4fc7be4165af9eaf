// The targets that pictures are drawn into: a window's raster surface (or any memory raster),
// a metafile being recorded, or nothing. Pen, style and brush are selected into a target by
// pen index; the colour of an index comes from the pen palette.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/raster.h"

namespace vr {

// One drawing operation kept by a metafile recorder, in logical units.
struct MetaOp {
    enum Kind : std::uint8_t { kPen, kBrush, kPolyline, kPolygon, kEllipse, kPixel } kind = kPen;
    pf::Colour colour = 0;    // pen, brush and pixel colour
    int style = 0;            // pen style; for a brush 1 = hollow
    int width = 0;            // pen width in logical units
    bool null_pen = false;
    std::vector<pf::Point> pts;   // points; an ellipse's box as two corners
};

struct MetafileRecorder {
    int width = 0, height = 0;   // the picture's size in logical units
    int origin = 0;              // window origin (-p/2 in both axes)
    std::vector<MetaOp> ops;
};

enum class DcKind : std::uint8_t { kNone, kRaster, kMetafile };

struct DeviceContext {
    DcKind kind = DcKind::kNone;
    pf::Raster* raster = nullptr;
    MetafileRecorder* meta = nullptr;
    // What is selected now.
    pf::Pen pen;
    bool has_brush = false;
    pf::Colour brush = 0;
    // What the graphics selected last by pen index, style and fill (-1 = nothing yet), so that
    // unchanged settings are not selected again.
    int sel_pen = -1, sel_style = -1, sel_fill = -1;
    // Origin moved by a printer's page offsets; added to every pixel.
    int origin_x = 0, origin_y = 0;
};

DeviceContext raster_dc(pf::Raster* r);
DeviceContext metafile_dc(MetafileRecorder* m);

// The primitive operations of every target. Points are pixels (logical units for metafiles).
void dc_polyline(DeviceContext& dc, const pf::Point* pts, int n);
void dc_polygon(DeviceContext& dc, const pf::Point* pts, int n);
void dc_pixel(DeviceContext& dc, int x, int y, pf::Colour c);
void dc_ellipse(DeviceContext& dc, int left, int top, int right, int bottom);
void dc_fill_all(DeviceContext& dc, pf::Colour c);   // the whole surface
void dc_select_pen(DeviceContext& dc, const pf::Pen& pen);
void dc_select_brush(DeviceContext& dc, bool solid, pf::Colour c);

}  // namespace vr
