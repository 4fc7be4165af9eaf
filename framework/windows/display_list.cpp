/*
 * Keeps the current graphics window's picture as a growing list of 16-bit records and draws from
 * it. The writers build their words and pass them to dl_append, which has grow_display_list make
 * room, copies the record and ends the list anew. Clearing, ending, replaying and overlaying a
 * picture act on the context in gfx.ctx and do nothing when there is none. A failed growth sets
 * gfx.out_of_memory, after which grow_display_list refuses to grow until clear_graphics resets the
 * flag.
 */
#include "framework/windows/display_list.h"

#include <cstring>
#include <new>

#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/player.h"
#include "framework/windows/window_records.h"
#include "framework/command/runtime_basics.h"

namespace vr {

namespace {

int test_limit = 0;

// Sets the list to the given number of words, new ones zero. dl_capacity changes only after the
// resize has succeeded, so on false the list, its end and its capacity still agree.
bool resize_list(GraphicsContext& c, int words)
{
    if (test_limit > 0 && words > test_limit)
        return false;
    try {
        c.dl.resize(std::size_t(words), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    c.dl_capacity = words;
    return true;
}

void bring_to_front()
{
    if (gfx.deferred || !graphics_hooks.activate_window)
        return;
    if (graphics_hooks.is_active_window && graphics_hooks.is_active_window(gfx.window_index))
        return;
    graphics_hooks.activate_window(gfx.window_index);
}

}  // namespace

void set_display_list_limit_for_tests(int words) { test_limit = words; }

int allocate_display_list(GraphicsContext& c, int words)
{
    // Emptied first so that the resize fills the whole block with zeros; otherwise words of the
    // previous picture would stay.
    c.dl.clear();
    if (!resize_list(c, words)) {
        c.dl.clear();
        c.dl_capacity = 0;
        return kOutOfMemory;
    }
    c.dl_end = 0;
    c.dl[0] = 0;
    c.overlay_mark = -1;
    return 0;
}

void free_display_list(GraphicsContext& c)
{
    std::vector<std::uint16_t>().swap(c.dl);
    c.dl_end = 0;
    c.dl_capacity = 0;
    c.overlay_mark = -1;
}

// Makes room for n more words: 0 on success, -1 on failure. The margin of 2 keeps a place for the
// closing 0 word: with capacity 100 and the end at 92, 5 words fit (97 < 98) and the 0 goes to
// index 97; from 93 the list grows first.
int grow_display_list(int n)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || c->dl.empty() || n < 0)
        return -1;
    bring_to_front();
    if (c->dl_end + n < c->dl_capacity - 2)
        return 0;
    // A failure here is reported once: later records that do not fit are refused silently, while
    // those that still fit are taken.
    if (gfx.out_of_memory)
        return -1;
    // Indices keep the end and the overlay mark in place across the reallocation.
    int step = n > kDisplayListWords ? n : kDisplayListWords;
    if (!resize_list(*c, c->dl_capacity + step)) {
        gfx.out_of_memory = true;
        gfx_report(kMessageListFull, gfx.current);
        return -1;
    }
    return 0;
}

// Here n is the size wanted for the whole list, not an addition to it as in grow_display_list.
// With capacity 100, the end at 40 and n = 200, the list grows by 162 to 262.
int reserve_display_list_words(int n)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || c->dl.empty() || n < 0)
        return -1;
    bring_to_front();
    if (n + 2 < c->dl_capacity)
        return 0;
    int grow = (n - c->dl_end) + 2;
    if (grow <= 0)
        grow = 16002;
    if (!resize_list(*c, c->dl_capacity + grow)) {
        gfx.out_of_memory = true;
        gfx_report(kMessageListFull, gfx.current);
        return -1;
    }
    return 0;
}

bool dl_append(const std::uint16_t* words, int n)
{
    if (grow_display_list(n) < 0)
        return false;
    GraphicsContext& c = *gfx.ctx;
    std::memcpy(&c.dl[std::size_t(c.dl_end)], words, std::size_t(n) * 2);
    c.dl_end += n;
    c.dl[std::size_t(c.dl_end)] = 0;
    return true;
}

namespace {

// Stores a fraction in ten-thousandths, so 0.5 becomes 5000. Values beyond a signed 16-bit word
// are held at its limits: 4.0 is stored as 32767.
std::uint16_t fraction_word(double f)
{
    double v = f * 10000;
    v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
    return std::uint16_t(std::int16_t(v));
}

}  // namespace

void record_viewport(const ViewportRect& v)
{
    // The argument has 11 bits; without the clamp dl_word would mask 2048 down to 0.
    int size = v.extra < 0 ? 0 : (v.extra > 2047 ? 2047 : v.extra);
    std::uint16_t w[5] = {dl_word(kOpViewport, size), fraction_word(v.x_min), fraction_word(v.y_min),
                          fraction_word(v.x_max), fraction_word(v.y_max)};
    dl_append(w, 5);
}

void record_equal_scale(int flag)
{
    std::uint16_t w = dl_word(kOpEqualScale, flag ? 1 : 0);
    dl_append(&w, 1);
}

void erase_surface(DeviceContext* dc)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    DeviceContext* target = dc ? dc : (c->surface ? &c->surface_dc : nullptr);
    if (!target)
        return;
    select_gdi_pen(*target, 0);
    if (!c->surface && target == &c->surface_dc)
        return;
    dc_fill_all(*target, background_colour());
}

void update_graphics_commands()
{
    GraphicsContext* c = gfx.ctx;
    bool has_picture = c && ((!c->dl.empty() && c->dl_end > 0) || c->gl_list_count > 0);
    gfx_state_bit(5, has_picture);
    gfx_state_bit(6, graphics_hooks.sliders_window_open && graphics_hooks.sliders_window_open());
    gfx_state_bit(18, c && !c->recorded_command.empty() && !c->locked);
    gfx_state_bit(19, c && c->recorded_row >= 1 && !c->locked);
    // A call from a command dialog is recorded when it found a window with something in it.
    if (has_picture || (c && (!c->recorded_command.empty() || c->recorded_row >= 1)))
        note_graphics_found();
}

// Mode 0 clears the picture alone. Other modes also forget the recorded command and its arguments,
// unless it is to be kept or the preview pane is current, and mode 2 leaves the region callback in
// place. A locked window is reported and left untouched.
void clear_graphics(int mode)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    if (c->locked) {
        gfx_report(kMessageLocked);
        return;
    }
    discard_polyline();
    gfx.out_of_memory = false;
    reset_graphics_context(mode != 0 ? 1 : 0);
    set_device_aspect(c->aspect);
    compute_transform();
    compute_clip_and_mapping(c->viewport, c->world.extra);
    reset_text_attributes();
    if (gfx.deferred) {
        gfx.immediate = false;
        if (gfx.current >= 1 && gfx.current <= kGraphicsWindows)
            gfx.erase_needed[gfx.current] = true;
    }
    // A suspended window is not erased here; end_picture or replay_window erases it when its list
    // is played again.
    if (!gfx.suspended) {
        if (mode != 0 || gfx.immediate)
            erase_surface(nullptr);
        else
            return;
    }
    if (mode == 0 || gfx.current == kPreviewPane)
        return;
    // A re-run keeps its record, and so does the command a sheet level queued with its record.
    bool keep = (graphics_hooks.keep_recorded_command && graphics_hooks.keep_recorded_command()) || level_record_kept();
    if (!keep && !c->recorded_command.empty()) {
        clear_recorded_command(*c);
        free_window_arguments(gfx.current);
        c->title_suffix.clear();
        update_graphics_title(gfx.current);
    } else if (c->recorded_command.empty() && !c->title_suffix.empty()) {
        c->title_suffix.clear();
        update_graphics_title(gfx.current);
    }
    if (mode != 2) {
        int n = graphics_window_of_command;
        if (n >= 1 && n <= kPreviewPane)
            graphics_context(n).region_callback = nullptr;
    }
}

void end_picture(int replay)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    gfx.surface = c->surface;
    if (replay == 1) {
        if (gfx.suspended) {
            gfx.suspended = false;
            gfx.immediate = true;
            erase_surface(nullptr);
        }
        play_display_list(c->surface ? &c->surface_dc : nullptr, 0);
    } else {
        flush_polyline(nullptr);
    }
    update_graphics_commands();
}

void replay_window(DeviceContext* dc)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    gfx.surface = c->surface;
    if (gfx.suspended) {
        gfx.suspended = false;
        gfx.immediate = true;
        erase_surface(dc);
    }
    play_display_list(dc, 0);
    update_graphics_commands();
}

void begin_overlay()
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    c->overlay_mark = c->dl_end;
    c->overlay_viewport = c->viewport;
    c->overlay_equal_scale = c->world.extra;
}

void erase_overlay()
{
    GraphicsContext* c = gfx.ctx;
    if (!c || c->overlay_mark < 0 || c->dl.empty() || c->dl[std::size_t(c->overlay_mark)] == 0)
        return;
    DeviceContext* dc = c->surface ? &c->surface_dc : nullptr;
    // The first call plays while the overlay's records are still in the list; then the list is cut
    // back to the mark, and the second plays what is left. The mark stays, so a new overlay can
    // start at the same place.
    play_display_list(dc, 1);
    c->dl_end = c->overlay_mark;
    c->dl[std::size_t(c->dl_end)] = 0;
    play_display_list(dc, 2);
}

int record_length(const std::uint16_t* w, std::size_t avail)
{
    if (avail == 0)
        return -1;
    int op = (w[0] >> 11) & 15, arg = w[0] & 0x7FF;
    if (w[0] & 0x8000)
        return -1;
    long len;
    switch (op) {
    case kOpEnd: return arg == 0 ? 1 : -1;
    case kOpPen: case kOpEqualScale: case kOpFrame: case kOpFill: len = 1; break;
    case kOpLineStyle: len = arg <= 4 ? 1 : -1; break;
    case kOpViewport: len = 5; break;
    case kOpTextAttributes: len = arg == 1 ? 1 : (arg == 0 ? 5 : -1); break;
    // The argument counts the words of text after the header: 4 gives 7 words for kOpText and 9
    // for kOpTextOffset.
    case kOpText: len = arg >= 1 ? 3 + arg : -1; break;
    case kOpTextOffset: len = arg >= 1 ? 5 + arg : -1; break;
    case kOpMarkers: len = arg >= 1 && arg <= 200 ? 2 + 2L * arg : -1; break;
    case kOpPoints: len = arg >= 1 ? 1 + 2L * arg : -1; break;
    case kOpPolyline: len = arg >= 2 ? 1 + 2L * arg : -1; break;
    case kOpPlotterText: len = arg >= 1 ? 1 + arg : -1; break;
    case kOpScene: len = arg == 0 ? 2 : (arg == 1 ? 10 : -1); break;
    default: return -1;
    }
    if (len < 0 || std::size_t(len) > avail)
        return -1;
    // A text must end with its NUL inside its words.
    if (op == kOpText || op == kOpTextOffset || op == kOpPlotterText) {
        int first = op == kOpText ? 3 : (op == kOpTextOffset ? 5 : 1);
        if (op != kOpPlotterText) {
            const std::uint16_t* t = w + first;
            bool nul = false;
            // Two characters share a word, so a zero in either byte ends the text.
            for (int i = 0; i < arg && !nul; ++i)
                nul = (t[i] & 0xFF) == 0 || (t[i] >> 8) == 0;
            if (!nul)
                return -1;
        }
    }
    return int(len);
}

int check_display_list(const std::uint16_t* words, std::size_t count)
{
    std::size_t i = 0;
    while (i < count) {
        if (words[i] == 0)
            return 0;
        // A valid record is at least one word long and ends within the rest, so the loop advances
        // and cannot run past count.
        int len = record_length(words + i, count - i);
        if (len < 1)
            return -8;
        i += std::size_t(len);
    }
    return -8;
}

}  // namespace vr
