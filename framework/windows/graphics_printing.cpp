/*
 * Sends the current graphics window to a file or to a page of the virtual printer. For a file, the
 * name and kind are settled first, by the save dialog or by the name's extension, then the window
 * is repainted and the writer for that kind is called. For the printer, the context is given the
 * printed area's size for a while, its display list is played into a raster, and that raster is
 * copied onto a page saved as PNG in the spool folder. The print borrows shared state (the
 * inversion flag, the client size, the output flags in gfx and print_counter), so what it changes
 * has to be put back before it returns.
 */
#include "framework/windows/graphics_printing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "framework/windows/dialog_windows.h"
#include "framework/windows/file_dialogs.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/output_devices.h"
#include "framework/windows/player.h"
#include "framework/windows/window_table.h"
#include "platform/files.h"
#include "platform/raster.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace vr {

GraphicsPrintState graphics_print_state;

namespace {

constexpr int kMessageWrittenToFile = -134, kMessagePrinted = -135, kMessageDocumentFailed = -141,
              kMessageDialogFailed = -143, kMessageCancelled = -145, kMessageBlackBackground = -192;
// Returned when nothing was output and the caller has no message left to give, and also when there
// is no context or surface to print. A cancelled request returns 0 instead.
constexpr int kShown = -9998;
// The argument records of the save dialog's two lists: the output kinds and their filters.
constexpr int kGraphicsFileTypeRecord = 12510, kGraphicsFileFilterRecord = 12511;
constexpr char kDialogTitle[] = "Print graphics to file";
constexpr int kPrintDialogFirstLine = 40100;  // the print dialog's lines

// The cast matters: std::tolower is undefined for negative values, which a plain char above 127
// can be.
std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Both metafile kinds share "wmf", so the extension alone cannot tell them apart;
// last_metafile_kind settles it when a name is read back. Kinds not listed count as HPGL, and
// write_kind has to keep the same default.
const char* kind_extension(int kind)
{
    switch (kind) {
    case 1:
    case 2: return "wmf";
    case 4: return "bmp";
    case 5: return "rle";
    case 6: return "emf";
    default: return "hgl";
    }
}

int write_kind(const std::string& name, int kind)
{
    switch (kind) {
    case 1: return copy_graphics(name.c_str(), 0);
    case 2: return copy_graphics(name.c_str(), 1);
    case 4: return write_bitmap_file(name, 1);
    case 5: return write_bitmap_file(name, 2);
    case 6: return copy_graphics(name.c_str(), 2);
    default: return write_hpgl_file(name, 0, 0, 0, 0);
    }
}

// The name becomes last_file only once it has passed print_file_refused, and before the writing
// starts, so a write that fails still leaves its name as the next suggestion.
int print_to_file(int ask, const char* file_name)
{
    GraphicsPrintState& s = graphics_print_state;
    std::string name = file_name ? file_name : "";
    if (name.empty())
        ask = 1;
    int kind;
    if (ask) {
        // The dialog starts in the last file's folder with its name, its kind preselected.
        std::string path = s.last_file, folder;
        const std::size_t slash = path.rfind('/');
        folder = slash != std::string::npos ? path.substr(0, slash) : print_data_folder();
        // With no earlier file the placeable metafile is preselected; otherwise the old name's
        // extension decides, with ".wmf" resolved through last_metafile_kind.
        kind = path.empty() ? 2 : graphics_file_kind(path);
        const int r = run_file_dialog(kind, kFileDialogSaveMode, kGraphicsFileTypeRecord, kGraphicsFileFilterRecord,
                                      kDialogTitle, folder, path);
        if (r == kMsgFileDialogCancelled) {
            gfx_report(kMessageCancelled);
            return 0;
        }
        // Passed on without another report, unlike the other failures below, which are reported
        // with the dialog's code as their value.
        if (r == kShown)
            return kShown;
        if (r != 0) {
            gfx_report(kMessageDialogFailed, r);
            return kShown;
        }
        // Remembered so that a later name ending in ".wmf" gets the same one of the two metafile
        // kinds.
        if (kind == 1 || kind == 2)
            s.last_metafile_kind = kind;
        name = with_kind_extension(path, kind);
    } else {
        // The kind is taken from the name that print_file_name returns, not from the one passed
        // in.
        name = print_file_name(name);
        kind = graphics_file_kind(name);
    }
    if (print_file_refused(name))
        return kShown;
    s.last_file = name;
    // The repaint comes before the writer runs; a window index of 0 means there is no window to
    // paint.
    if (gfx.window_index)
        paint_graphics_window(gfx.window_index);
    const int r = write_kind(name, kind);
    // Only success is reported here; any other result goes back to the caller as the writer gave
    // it.
    if (r == 0)
        gfx_report(kMessageWrittenToFile, gfx.current, name.c_str());
    return r;
}

// The printer's report of itself, with the debug mode on.
void print_device_report(const PrinterCaps& caps, bool landscape)
{
    // The hook may be empty, so it is tested along with the debug mode before anything is
    // formatted.
    if (!graphics_settings.debug_mode || !graphics_hooks.debug_print)
        return;
    char t[96];
    auto out = [&](const char* text) { graphics_hooks.debug_print(text); };
    out("Driver version: 1\n");
    out("Technology: 2\n");   // a raster printer
    out("Raster caps: 0x0\n");
    out("Line caps: 0x0\n");
    out("  Wide lines:         Yes\n");
    out("  Styled lines:       Yes\n");
    out("  Wide, styled lines: Yes\n");
    out("0 pens:\n");
    out("0 brushes:\n");
    out("Color table size: 0\n");
    out("Palette size: 0\n");
    out("Margins: 0, 0, 0, 0\n");
    std::snprintf(t, sizeof t, "Resolution: %d DPI\n", caps.dpi);
    out(t);
    out(landscape ? "Orientation: LANDSCAPE\n" : "Orientation: PORTRAIT\n");
}

// The window's surface stretched onto the page by the smaller of the two ratios, keeping its
// shape: a window holding OpenGL scenes prints as the picture it shows.
void stretch_surface(const pf::Raster& from, pf::Raster& page, const PrintedArea& a)
{
    // An empty surface would make the ratios below divide by zero.
    if (from.width <= 0 || from.height <= 0)
        return;
    // For example, a surface of 800 by 500 in an area of 3200 by 4400 has ratios 4 and 8.8, so it
    // is drawn 3200 by 2000 from the area's top left corner.
    const double f = std::min(double(a.width) / from.width, double(a.height) / from.height);
    const int w = int(from.width * f), h = int(from.height * f);
    for (int y = 0; y < h; ++y) {
        // Each page pixel takes the nearest source pixel at or before it; the minimum keeps a
        // rounded quotient from reaching one row past the end.
        const int sy = std::min(from.height - 1, int(y / f));
        for (int x = 0; x < w; ++x) {
            const int sx = std::min(from.width - 1, int(x / f));
            pf::set_pixel(page, a.x_offset + x, a.y_offset + y, pf::get_pixel(from, sx, sy));
        }
    }
}

// The order is: ask, repaint, settle the background, open a spool job, set the output state, play
// the picture, save, restore. Exits before the output state is set have at most the inversion to
// undo.
int print_to_printer(int ask)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || !c->surface)
        return kShown;
    // Emptied at the start so that a cancelled or failed print does not leave the previous job's
    // pages listed.
    spooled_pages.clear();
    if (ask) {
        // The one printer there is, taken with OK: a dialog window answered from the script in
        // the terminal, by the user's keys and clicks at the front end.
        std::string answer;
        const PrinterCaps caps = plot_page_caps();
        const bool given = run_ok_cancel_dialog(
            "Print",
            {"Printer: Virtual printer",
             std::string("Paper: A4 ") + (caps.horz_res > caps.vert_res ? "landscape" : "portrait") + ", " + std::to_string(caps.dpi) + " dpi"},
            kPrintDialogFirstLine, answer);
        // Only the answer "cancel", in any case, stops the print; no answer or any other one
        // counts as OK.
        const bool cancelled = given && lower(answer) == "cancel";
        pf::ui_print_tagged("dialog Print", cancelled ? "Virtual printer -> Cancel" : "Virtual printer -> OK");
        if (cancelled) {
            gfx_report(kMessageCancelled);
            return 0;
        }
    }
    if (gfx.window_index)
        paint_graphics_window(gfx.window_index);
    // A black background may be printed inverted, on white paper.
    const bool inverted_before = c->inverted;
    // Cancel returns before the flag is touched. Answer 0 flips the inversion for this print, and
    // any other answer keeps the black paper.
    if (background_colour() == 0x000000) {
        const int a = ask_yes_no_cancel(kMessageBlackBackground);
        if (a == -9999) {
            gfx_report(kMessageCancelled);
            return 0;
        }
        if (a == 0)
            c->inverted = !c->inverted;
    }
    const PrintSetup& setup = print_setup_state;
    const PrinterCaps caps = plot_page_caps();
    const PrintedArea area = printed_area(caps, setup.plot_margins, 100);
    // The pen width follows the diagonal of the printed area: an area of 3000 by 4000 pixels has a
    // diagonal of 5000, and a setting of 100 gives 5 pixels.
    const int pen = int(std::sqrt(double(area.width) * area.width + double(area.height) * area.height) *
                            pen_width_setting() * 0.00001 +
                        0.5);
    print_device_report(caps, setup.plot_landscape);

    // The area is tested before new_spool_job is called, so margins that leave no picture do not
    // create a job.
    std::string folder;
    int job = 0;
    // Margins that leave less than a pixel of the page print nothing.
    if (area.width < 1 || area.height < 1 || !new_spool_job(folder, job)) {
        c->inverted = inverted_before;
        gfx_report(kMessageDocumentFailed);
        return kShown;
    }
    // Starts at 1 to mark a running print; a value above 1 at the end means that paints were asked
    // for meanwhile.
    print_counter = 1;
    gfx.output = true;
    gfx.output_pen_width = pen;
    gfx.plain_lines = false;
    pf::Win main = get_main_window();
    if (main)
        pf::enable_window(main, false);
    pf::ui_print_tagged("dialog PrintCancel", "Printing...");
    // The modeless progress dialog while the page prints: its Cancel abandons the job.
    const pf::Win progress = show_progress_dialog(product_title(), "Printing...");

    pf::Raster page;
    // The page starts white, so the margins stay white unless the paper is black.
    pf::raster_init(page, caps.horz_res, caps.vert_res, 0xFFFFFF);
    // When the print_abort_requested hook is set it decides alone, and the progress dialog is not
    // asked.
    const bool cancelled = print_abort_requested ? print_abort_requested() : progress_cancelled(progress);
    if (!cancelled) {
        if (c->gl_list_count > 0) {
            stretch_surface(*c->surface, page, area);
        } else {
            // The picture is played into the printed area alone, so that what lies beyond the
            // window's edges (a zoomed picture) stays off the margins, as it stays off the screen.
            const pf::Colour paper = background_colour();
            // Black paper covers the whole page, margins included; any other background colour
            // fills only the printed area.
            if (paper == 0x000000)
                pf::fill_rect(page, 0, 0, page.width - 1, page.height - 1, paper);
            pf::Raster printed;
            pf::raster_init(printed, area.width, area.height, paper);
            DeviceContext dc = raster_dc(&printed);
            dc_select_pen(dc, pf::Pen{0, 0, 0, true});
            dc_select_brush(dc, false, 0);
            // The mapping is computed from the client size, so the context takes the area's size
            // while the list is played. Afterwards the size has to be restored before the mapping
            // is computed again, or the window would go on drawing with printer pixels.
            const int keep_w = c->client_width, keep_h = c->client_height;
            c->client_width = area.width;
            c->client_height = area.height;
            compute_clip_and_mapping(c->viewport, c->world.extra);
            play_display_list(&dc, kPlayAll);
            c->client_width = keep_w;
            c->client_height = keep_h;
            compute_clip_and_mapping(c->viewport, c->world.extra);
            for (int y = 0; y < printed.height; ++y)
                for (int x = 0; x < printed.width; ++x)
                    pf::set_pixel(page, area.x_offset + x, area.y_offset + y, pf::get_pixel(printed, x, y));
        }
    }
    // The test of cancelled comes first, so an abandoned job writes no file and does not count as
    // failed.
    const bool failed = !cancelled && !pf::save_png(page, spool_page_path(folder, job, 1));
    spooled_pages.clear();
    if (!cancelled && !failed)
        spooled_pages.push_back(spool_page_path(folder, job, 1));
    gfx.output = false;
    gfx.output_pen_width = 0;
    // Read before the reset, because the repaint decision below needs the count.
    const int paints = print_counter;
    print_counter = 0;
    hide_progress_dialog(progress);
    if (main)
        pf::enable_window(main, true);
    // Restored before the window is repainted, so that the screen gets its own colours and not the
    // printed ones.
    c->inverted = inverted_before;
    // Paints asked for while the print ran were held back; the windows get them now.
    if (paints > 1 && gfx.window_index)
        paint_graphics_window(gfx.window_index);
    if (cancelled) {
        gfx_report(kMessageCancelled);
        return 0;
    }
    if (failed) {
        // A page that could not be saved may have left part of a file behind, so it is removed.
        pf::remove_file(spool_page_path(folder, job, 1));
        gfx_report(kMessageDocumentFailed);
        return kShown;
    }
    gfx_report(kMessagePrinted, gfx.current, nullptr);
    return 0;
}

}  // namespace

// Only the part after the last slash is searched, so a point in a folder name does not count:
// "plots.v2/curve" has no extension and gives 2. The comparison ignores case.
int graphics_file_kind(const std::string& file_name)
{
    const std::size_t slash = file_name.rfind('/');
    const std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string::npos)
        return 2;
    const std::string ext = lower(base.substr(dot + 1));
    if (ext == "bmp")
        return 4;
    if (ext == "rle")
        return 5;
    if (ext == "wmf")
        return graphics_print_state.last_metafile_kind;
    if (ext == "emf")
        return 6;
    return 0;
}

// For a bitmap, "curve." becomes "curve.bmp" and "curve1" becomes "curve1.bmp", while "plot" (4
// characters) and "a.b" stay as they are.
std::string with_kind_extension(const std::string& name, int kind)
{
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!base.empty() && base.back() == '.')
        return name + kind_extension(kind);
    if (base.find('.') == std::string::npos && base.size() > 4)
        return name + "." + kind_extension(kind);
    return name;
}

// Margins become a percentage of the page, and the offsets are half of what that percentage
// leaves. On a page 210 mm and 2100 pixels wide, side margins of 1000 each give px = 90.48, a
// width of 1900 and an offset of 100. Margins larger than the page give sizes below 1, which the
// caller has to test.
PrintedArea printed_area(const PrinterCaps& caps, const int margins[4], int scale)
{
    const double page_x = 100.0 * caps.horz_size, page_y = 100.0 * caps.vert_size;
    const double px = (page_x - margins[0] - margins[2]) / page_x * scale;
    const double py = (page_y - margins[1] - margins[3]) / page_y * scale;
    PrintedArea a;
    a.width = int(px * caps.horz_res * 0.01 + 0.5);
    a.height = int(py * caps.vert_res * 0.01 + 0.5);
    a.x_offset = int(caps.horz_res * (100 - px) * 0.005 + 0.5);
    a.y_offset = int((100 - py) * caps.vert_res * 0.005 + 0.5);
    return a;
}

// Pixels and millimetres are swapped together, on a copy, so that each axis keeps its own
// resolution and kVirtualPrinter stays unchanged.
PrinterCaps plot_page_caps()
{
    PrinterCaps caps = kVirtualPrinter;
    if (print_setup_state.plot_landscape) {
        std::swap(caps.horz_res, caps.vert_res);
        std::swap(caps.horz_size, caps.vert_size);
    }
    return caps;
}

int print_graphics(int to_file, int ask, const char* file_name)
{
    // Tested here for both ways out; print_to_printer also needs a surface and tests for it
    // itself.
    if (!gfx.ctx)
        return kShown;
    return to_file ? print_to_file(ask, file_name) : print_to_printer(ask);
}

void reset_graphics_printing_for_tests() { graphics_print_state = GraphicsPrintState{}; }

}  // namespace vr
