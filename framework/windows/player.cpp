/*
 * Walks the recorded 16-bit words of the current context from a start index, decodes one record at
 * a time and hands each to the drawing, text, plotter or scene routine for its opcode. Records
 * carry state as well as shapes, so order matters: a viewport, pen or scale record governs those
 * after it. That state lives in the context and in gfx, which the drawing routines share. Pending
 * polyline points are flushed before and after the walk, and the window's own mapping and text
 * attributes are put back at the end.
 */
#include "framework/windows/player.h"

#include <cstring>

#include "framework/windows/display_list.h"
#include "framework/windows/gl_scenes.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/output_devices.h"

namespace vr {

namespace {

// A null dc is allowed and selects nothing; the context's fields must be set first, since they are
// what is selected.
void select_all(DeviceContext* dc, GraphicsContext& c)
{
    if (!dc)
        return;
    select_gdi_pen(*dc, c.pen);
    select_gdi_brush(*dc, c.fill_colour);
}

}  // namespace

// Returns 0 on every path, so a caller cannot tell a replay from an early exit. Pen, line style
// and fill stay as the last records left them.
int play_display_list(DeviceContext* dc, int mode)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || !c->surface || !gfx.immediate || c->dl.empty())
        return 0;
    // Points still pending belong to the pen and mapping in force now, so they are drawn before
    // either changes.
    flush_polyline(dc);
    int start = 0;
    if (mode == kPlayEraseOverlay) {
        if (c->overlay_mark < 0)
            return 0;
        // Erasing starts in mid-list, past the records that set the viewport and scale, so both
        // come from the values kept with the mark.
        start = c->overlay_mark;
        gfx.play_viewport = c->overlay_viewport;
        gfx.play_equal = c->overlay_equal_scale;
        c->pen = 0;
        if (dc)
            select_gdi_pen(*dc, 0);
    } else {
        gfx.play_viewport = ViewportRect{};
        gfx.play_equal = 0;
        c->pen = 1;
        c->line_style = 0;
        c->fill_colour = 0;
        select_all(dc, *c);
    }
    compute_clip_and_mapping(gfx.play_viewport, gfx.play_equal);
    TextAttributes saved = text_attributes();
    reset_text_attributes();
    gfx.playing = true;

    const std::uint16_t* w = c->dl.data();
    std::size_t end = std::size_t(c->dl_end) + 1;   // the list and its 0 word
    std::size_t i = std::size_t(start);
    while (i < end && w[i] != 0) {
        int len = record_length(w + i, end - i);
        if (len < 1)
            break;   // never read past the list on a word no writer makes
        const std::uint16_t* r = w + i;
        // Bits 11 to 14 hold the opcode and the low 11 bits the argument, at most 2047: 0x0803
        // gives op 1, arg 3.
        int op = (r[0] >> 11) & 15, arg = r[0] & 0x7FF;
        switch (op) {
        case kOpPen:
            if (gfx.hpgl) {
                // Plotter pens run from 1 to 6: arg 6 gives 6, arg 7 gives 1.
                int p = arg % 6;
                hpgl_set_pen(p == 0 ? 6 : p);
            } else if (mode != kPlayEraseOverlay) {
                // While erasing, recorded pens are ignored so that everything is redrawn with pen
                // 0.
                c->pen = arg;
                if (dc)
                    select_gdi_pen(*dc, arg);
            }
            break;
        case kOpViewport:
            // Coordinates are signed ten-thousandths, so 5000 becomes 0.5; words 2 and 3 swap
            // places on the way into the rectangle.
            gfx.play_viewport = {std::int16_t(r[1]) * 0.0001, std::int16_t(r[3]) * 0.0001,
                                 std::int16_t(r[2]) * 0.0001, std::int16_t(r[4]) * 0.0001, arg};
            compute_clip_and_mapping(gfx.play_viewport, gfx.play_equal);
            break;
        case kOpTextAttributes:
            play_text_attributes(r);
            break;
        case kOpText:
        case kOpTextOffset:
            if (mode != kPlaySkipTexts)
                play_text(dc, r);
            break;
        case kOpMarkers:
            play_markers(dc, r);
            break;
        case kOpPoints: {
            int xy[2 * kPolylinePoints];
            // Long records are drawn in pieces that fit xy; the last piece takes the remainder.
            for (int k = 0; k < arg; k += kPolylinePoints) {
                int m = arg - k < kPolylinePoints ? arg - k : kPolylinePoints;
                for (int j = 0; j < m; ++j) {
                    xy[2 * j] = std::int16_t(r[1 + 2 * (k + j)]) + gfx.X;
                    xy[2 * j + 1] = std::int16_t(r[2 + 2 * (k + j)]) + gfx.Y;
                }
                draw_device_points(dc, xy, m);
            }
            break;
        }
        case kOpEqualScale:
            gfx.play_equal = arg;
            compute_clip_and_mapping(gfx.play_viewport, gfx.play_equal);
            break;
        case kOpFrame:
            draw_viewport_frame(dc, gfx.play_viewport);
            break;
        case kOpPolyline:
            if (gfx.play_equal) {
                for (int j = 0; j < arg; ++j)
                    add_device_point(std::int16_t(r[1 + 2 * j]) + gfx.X, std::int16_t(r[2 + 2 * j]) + gfx.Y, dc);
                flush_polyline(dc);
            } else {
                draw_recorded_polyline(dc, r + 1, arg);
            }
            break;
        case kOpPlotterText:
            if (gfx.hpgl) {
                // The largest arg, 2047, fills 4094 bytes, so a zero always ends the text.
                char text[2 * 2048 + 1] = {};
                std::memcpy(text, r + 1, std::size_t(arg) * 2);
                for (const char* p = text; *p; ++p)
                    hpgl_put(*p);
            }
            break;
        case kOpLineStyle:
            if (gfx.hpgl) {
                static const char* lt[5] = {"LT", "LT2", "LT1", "LT4", "LT7"};
                hpgl_emit(lt[arg], 1);
                hpgl_emit("", 3);
            } else {
                c->line_style = arg;
                if (dc)
                    select_gdi_style(*dc, arg);
            }
            break;
        case kOpFill:
            if (gfx.hpgl) {
                hpgl_set_fill(arg);
            } else {
                c->fill_colour = arg;
                if (dc)
                    select_gdi_brush(*dc, arg);
            }
            break;
        case kOpScene:
            // Scenes are OpenGL lists of the window: erasing an overlay deletes them, a replay
            // calls them into the target through the viewport in force.
            if (mode == kPlayEraseOverlay) {
                delete_gl_scene_lists(gfx.current);
            } else if (!gfx.hpgl && dc) {
                double e[6] = {};
                if (arg == 1)
                    scene_record_extents(r, e);
                // With arg 1 the list number is in word 9 and e holds the extents; otherwise it is
                // in word 1 and e stays zero.
                play_gl_list(dc, gfx.current, arg == 1 ? r[9] : r[1], arg == 1, gfx.play_viewport, e);
            }
            break;
        default:
            break;
        }
        i += std::size_t(len);
    }
    flush_polyline(dc);
    compute_clip_and_mapping(c->viewport, c->world.extra);
    set_text_attributes(saved);
    gfx.playing = false;
    return 0;
}

}  // namespace vr
