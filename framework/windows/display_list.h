// The display list of a graphics window: 16-bit words, opcode in bits 11 to 14 and argument in
// bits 0 to 10, coordinates relative to the device centre, ended by a 0 word. Pictures are
// started, ended, replayed and overlaid here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/windows/graphics_context.h"

namespace vr {

enum DlOp : int {
    kOpEnd = 0, kOpPen = 1, kOpViewport = 2, kOpTextAttributes = 3, kOpText = 4, kOpMarkers = 5,
    kOpPoints = 6, kOpEqualScale = 7, kOpFrame = 8, kOpPolyline = 9, kOpPlotterText = 10,
    kOpTextOffset = 11, kOpLineStyle = 12, kOpFill = 13, kOpScene = 14
};
constexpr std::uint16_t dl_word(int op, int arg)
{
    return std::uint16_t((op << 11) | (arg & 0x7FF));
}
constexpr int kMessageListFull = -155;
constexpr int kMessageLocked = -220;

// Gives the current window's list a block of words (a 0 word at its start); -10 without memory.
int allocate_display_list(GraphicsContext& c, int words);
void free_display_list(GraphicsContext& c);

int grow_display_list(int n);
int reserve_display_list_words(int n);
// Appends a record and the terminating 0 word; false (nothing written) when the list is full.
bool dl_append(const std::uint16_t* words, int n);
void record_viewport(const ViewportRect& v);
void record_equal_scale(int flag);

void clear_graphics(int mode);
void erase_surface(DeviceContext* dc);
void end_picture(int replay);
void replay_window(DeviceContext* dc);
void begin_overlay();
void erase_overlay();
void update_graphics_commands();

// The number of words of the record at w (at most avail words there), or -1 when it is not a
// record any writer makes or runs past avail.
int record_length(const std::uint16_t* w, std::size_t avail);

// Checks words read from outside (a picture-sequence frame) before they are played: every record
// complete and known, the list ended by its 0 word within count words. 0 or -8.
int check_display_list(const std::uint16_t* words, std::size_t count);

// Only for tests: the list refuses to grow past this many words (0 = no limit).
void set_display_list_limit_for_tests(int words);

}  // namespace vr
