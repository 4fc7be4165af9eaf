/*
 * Takes a picture of the spreadsheet window and writes it as a numbered bitmap file.
 * save_window_bitmap has window_picture fill a raster, encodes it whole in memory and then looks
 * for a free file name, so a failed picture leaves no file behind. Its failures go through shown,
 * whose result it returns. snapshot_count carries over between calls and decides where the next
 * search for a number starts.
 */
#include "framework/windows/window_bitmaps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/preferences.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_records.h"
#include "framework/windows/window_table.h"
#include "platform/bmp_file.h"
#include "platform/files.h"
#include "platform/painter.h"
#include "platform/ui_metrics.h"

namespace vr {

int snapshot_count = 0;

namespace {

// Formats the message and gives the code for "message in the buffer", so that a caller can report
// and leave in one statement.
int shown(int message, std::initializer_list<FormatArg> args)
{
    format_message_string(message, args);
    return kShownMessage;
}

// The picture of the spreadsheet window: the whole window, or its text surface inside a black
// one-pixel frame.
bool window_picture(int whole, pf::Raster& out)
{
    if (whole) {
        const pf::Win w = window_table[kEntryCommand].frame ? window_table[kEntryCommand].frame
                                                             : window_table[kEntryCommand].window;
        if (!w)
            return false;
        pf::compose_window(out, w);
        return out.width > 0 && out.height > 0;
    }
    const pf::Raster& surface = text_view_picture(sheet_view_number);
    if (surface.width <= 0 || surface.height <= 0)
        return false;
    // Two pixels more each way: a surface of 640 by 400 gives 642 by 402, and its pixel (0, 0)
    // lands on (1, 1).
    pf::raster_init(out, surface.width + 2, surface.height + 2, 0x000000);
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x)
            pf::set_pixel(out, x + 1, y + 1, pf::get_pixel(surface, x, y));
    return true;
}

}  // namespace

int save_window_bitmap(int whole, std::string* written)
{
    // Writing files is not for what a lens file or a recorded window command runs.
    if (reading_outside_file() || window_command_rerunning())
        return shown(kMsgBitmapRefused, {});
    pf::Raster picture;
    if (!window_picture(whole, picture))
        return shown(kMsgBitmapCopyFailed, {fmt_int(1)});
    // Pixels per metre from pixels and millimetres: 1920 pixels over 508 mm give 3779.
    const int ppm_x = pf::metric(pf::kScreenWidth) * 1000 / pf::metric(pf::kHorzSizeMm);
    const int ppm_y = pf::metric(pf::kScreenHeight) * 1000 / pf::metric(pf::kVertSizeMm);
    const std::vector<std::uint8_t> bytes = pf::bmp_rle4_file(picture, ppm_x, ppm_y);
    const char* data = pref_string(kPrefDataDirectory);
    const std::string folder = pf::native_path(data && *data ? data : ".");
    // The next number not taken: earlier snapshots, of this run or another, are never replaced.
    for (int n = snapshot_count + 1; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.bmp", n);
        const std::string path = pf::join_path({folder, name});
        // O_EXCL makes the test for an existing file and its creation one step; a name already
        // taken moves the loop on to the next number.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return shown(kMsgBitmapCannotCreate, {fmt_text(path.c_str())});
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w <= 0) {
                if (w < 0 && errno == EINTR)
                    continue;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        // The close counts too, since a write error may be reported only there. A partial file is
        // removed, which leaves its number free.
        const bool ok = ::close(fd) == 0 && done == bytes.size();
        if (!ok) {
            ::unlink(path.c_str());
            return shown(kMsgBitmapCannotCreate, {fmt_text(path.c_str())});
        }
        // Takes the number of the file, not a tally: with 0001 to 0005 already in the folder the
        // first snapshot sets 6.
        snapshot_count = n;
        if (written)
            *written = path;
        show_message(kMsgBitmapSaved, {fmt_text(path.c_str())});
        return 0;
    }
    return shown(kMsgBitmapCannotCreate, {fmt_text(pf::join_path({folder, "9999.bmp"}).c_str())});
}

void reset_window_bitmaps_for_tests() { snapshot_count = 0; }

}  // namespace vr
