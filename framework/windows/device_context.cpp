/*
 * Sends each drawing call either straight to a pixel raster or into a list of recorded operations,
 * by the context's kind; with no target the call draws nothing. Pen and brush live in the context:
 * raster drawing passes them along each time, while a metafile gets them as operations of their
 * own, so the order of its list carries the state. The origin offset is added here to what callers
 * pass, on both paths. The sel_ fields are not touched here, so callers that use them must keep
 * them in step.
 */
#include "framework/windows/device_context.h"

#include <algorithm>

namespace vr {

// A null raster gives a context of kind kNone, so the drawing calls skip it instead of following
// the pointer.
DeviceContext raster_dc(pf::Raster* r)
{
    DeviceContext dc;
    dc.kind = r ? DcKind::kRaster : DcKind::kNone;
    dc.raster = r;
    return dc;
}

DeviceContext metafile_dc(MetafileRecorder* m)
{
    DeviceContext dc;
    dc.kind = m ? DcKind::kMetafile : DcKind::kNone;
    dc.meta = m;
    return dc;
}

namespace {

std::vector<pf::Point> moved(const DeviceContext& dc, const pf::Point* pts, int n)
{
    std::vector<pf::Point> v(pts, pts + n);
    if (dc.origin_x || dc.origin_y)
        for (pf::Point& p : v)
            p.x += dc.origin_x, p.y += dc.origin_y;
    return v;
}

// The points are copied and already moved by the origin, so the recorded operation does not depend
// on the caller's array or on later changes of the origin.
void push(DeviceContext& dc, MetaOp::Kind kind, const pf::Point* pts, int n)
{
    MetaOp op;
    op.kind = kind;
    op.pts = moved(dc, pts, n);
    dc.meta->ops.push_back(std::move(op));
}

}  // namespace

void dc_polyline(DeviceContext& dc, const pf::Point* pts, int n)
{
    if (n < 2)
        return;
    if (dc.kind == DcKind::kRaster) {
        // The screen path draws from the caller's points: nothing is allocated per line.
        if (dc.origin_x == 0 && dc.origin_y == 0) {
            pf::draw_polyline(*dc.raster, dc.pen, pts, n);
            return;
        }
        std::vector<pf::Point> v = moved(dc, pts, n);
        pf::draw_polyline(*dc.raster, dc.pen, v.data(), n);
    } else if (dc.kind == DcKind::kMetafile) {
        push(dc, MetaOp::kPolyline, pts, n);
    }
}

void dc_polygon(DeviceContext& dc, const pf::Point* pts, int n)
{
    if (n < 2)
        return;
    if (dc.kind == DcKind::kRaster) {
        std::vector<pf::Point> v = moved(dc, pts, n);
        pf::draw_polygon(*dc.raster, dc.pen, dc.has_brush, dc.brush, v.data(), n);
    } else if (dc.kind == DcKind::kMetafile) {
        push(dc, MetaOp::kPolygon, pts, n);
    }
}

void dc_pixel(DeviceContext& dc, int x, int y, pf::Colour c)
{
    if (dc.kind == DcKind::kRaster) {
        pf::set_pixel(*dc.raster, x + dc.origin_x, y + dc.origin_y, c);
    } else if (dc.kind == DcKind::kMetafile) {
        MetaOp op;
        op.kind = MetaOp::kPixel;
        op.colour = c;
        op.pts = {{x + dc.origin_x, y + dc.origin_y}};
        dc.meta->ops.push_back(std::move(op));
    }
}

void dc_ellipse(DeviceContext& dc, int left, int top, int right, int bottom)
{
    if (dc.kind == DcKind::kRaster) {
        pf::draw_ellipse(*dc.raster, dc.pen, dc.has_brush, dc.brush, left + dc.origin_x,
                         top + dc.origin_y, right + dc.origin_x, bottom + dc.origin_y);
    } else if (dc.kind == DcKind::kMetafile) {
        // The corners go in without the origin because push adds it; adding it here too would move
        // the box twice.
        pf::Point box[2] = {{left, top}, {right, bottom}};
        push(dc, MetaOp::kEllipse, box, 2);
    }
}

void dc_fill_all(DeviceContext& dc, pf::Colour c)
{
    if (dc.kind == DcKind::kRaster) {
        pf::fill_rect(*dc.raster, 0, 0, dc.raster->width - 1, dc.raster->height - 1, c);
    } else if (dc.kind == DcKind::kMetafile) {
        // A filled rectangle over the picture, drawn with a solid brush and no outline.
        MetafileRecorder& m = *dc.meta;
        // Selecting into a metafile records operations, so the old pen and brush have to be
        // selected again afterwards, or what is drawn next would be played back with the fill's.
        pf::Pen keep_pen = dc.pen;
        bool keep_has = dc.has_brush;
        pf::Colour keep_brush = dc.brush;
        dc_select_pen(dc, pf::Pen{c, 0, 0, true});
        dc_select_brush(dc, true, c);
        // Recovers the margin p from origin = -p/2. With origin -5 and width 100, p is 10 and the
        // box runs from -5 to 106, covering the margin on both sides.
        int p = -m.origin * 2;
        pf::Point box[4] = {{m.origin, m.origin},
                            {m.origin + p + m.width + 1, m.origin},
                            {m.origin + p + m.width + 1, m.origin + p + m.height + 1},
                            {m.origin, m.origin + p + m.height + 1}};
        push(dc, MetaOp::kPolygon, box, 4);
        dc_select_pen(dc, keep_pen);
        dc_select_brush(dc, keep_has, keep_brush);
    }
}

void dc_select_pen(DeviceContext& dc, const pf::Pen& pen)
{
    dc.pen = pen;
    if (dc.kind == DcKind::kMetafile) {
        MetaOp op;
        op.kind = MetaOp::kPen;
        op.colour = pen.colour;
        op.style = pen.style;
        op.width = pen.width;
        op.null_pen = pen.null;
        dc.meta->ops.push_back(std::move(op));
    }
}

void dc_select_brush(DeviceContext& dc, bool solid, pf::Colour c)
{
    dc.has_brush = solid;
    dc.brush = c;
    if (dc.kind == DcKind::kMetafile) {
        MetaOp op;
        op.kind = MetaOp::kBrush;
        op.colour = c;
        // A hollow brush is recorded as style 1; its colour is kept but has_brush is what raster
        // drawing goes by.
        op.style = solid ? 0 : 1;
        dc.meta->ops.push_back(std::move(op));
    }
}

}  // namespace vr
