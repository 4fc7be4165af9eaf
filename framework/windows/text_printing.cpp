/*
 * Prints the lines of a text window or the editor, either to a text file or as PNG pages of a
 * virtual printer, and keeps the set-up that text and plot printing share. A print command reaches
 * print_text_window, which gathers the lines first and then hands them to the file writer or the
 * page loop. Destinations, file names and margins live in print_setup_state, which is filled from
 * the preferences and copied back to them by print_setup's modes 0 and 1. Failures come back as
 * -9998 with their message already formatted or shown, while a cancelled job counts as 0.
 */
#include "framework/windows/text_printing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/prompting.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/file_dialogs.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_printing.h"
#include "framework/windows/output_devices.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_records.h"
#include "framework/windows/window_table.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace vr {

PrintSetup print_setup_state;
// Paths of the last virtual print job's pages in page order; emptied when a job starts and again
// when it is cancelled or fails.
std::vector<std::string> spooled_pages;
// When set, this is asked before each line in place of the progress dialog's Cancel button.
bool (*print_abort_requested)() = nullptr;

namespace {

constexpr int kMessageCannotCreate = -129, kMessageDocumentFailed = -141,
              kMessageCancelled = -144, kMessageWrittenToFile = -136, kMessagePrinted = -137,
              kMessageEditorPrinted = -213;
constexpr int kMessageWriteRefused = -3450;  // values: text
constexpr int kMessageDialogFailed = -142;   // values: int
// The save dialog's lists: text files alone, of the file dialog's type 4.
constexpr int kPrintFileTypeRecord = 12512, kPrintFileFilterRecord = 12513, kPrintFileType = 4;
constexpr int kSetupFirstLine = 40100;  // the set-up dialogs' lines
constexpr int kMarginFirstField = 1;    // left, top, right, bottom in fields 1 to 4
constexpr int kMessageBadMargin = -3451;       // values: text, text
constexpr int kMessageMarginsFillPage = -3452; // values: text, text, int, int
// The screen's fixed font: its cell and the screen's resolution, from which the printer's cell is made.
constexpr int kScreenDpi = 96, kScreenCharWidth = 8, kScreenLineHeight = 15;

bool valid_text_window(int w) { return w == 1 || w == 2; }

// A relative name is taken in the data folder.
std::string full_name(const std::string& name)
{
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    // Slashes are already turned, so "\tmp\a.txt" counts as absolute. An empty name stays empty
    // instead of becoming the data folder itself, which lets callers still test for "no name".
    if (n.empty() || n[0] == '/')
        return n;
    return pf::join_path({print_data_folder(), n});
}

std::vector<std::string> editor_lines()
{
    std::vector<std::string> out;
    pf::Win ed = window_table[kEntryEditor].pane;
    if (!ed)
        return out;
    std::string t = pf::edit_text(ed);
    int start = 0, end = 0;
    pf::edit_selection(ed, start, end);
    std::size_t at = 0;
    // A line feed ends a line rather than separating two, so "a\n" gives one line and "a\n\nb"
    // gives three, the middle one empty.
    while (at < t.size()) {
        std::size_t nl = t.find('\n', at);
        std::string line = t.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The editor control hands out at most 252 characters of a line.
        if (line.size() > 252)
            line.resize(252);
        out.push_back(line);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return out;
}

std::string expand_tabs(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\t') {
            // Tab stops stand every 4 columns, counted on the expanded text: after "ab" a tab adds
            // 2 spaces, after "abcd" a full 4.
            out.append(4 - out.size() % 4, ' ');
        } else {
            out += c;
        }
    }
    return out;
}

// The print-to-file name chosen in the save dialog of text files, proposed in its folder; a
// name without an extension gets ".txt", an existing file is replaced only when confirmed.
// 0 with chosen set, -121 cancelled, or -9998 with the failure formatted.
int ask_print_file(const std::string& proposed, std::string& chosen)
{
    std::string folder = proposed.empty() ? print_data_folder() : pf::directory_of(proposed);
    chosen = proposed;
    int type = kPrintFileType;
    const int r = run_file_dialog(type, kFileDialogSaveMode | kFileDialogDefaultExtension | kFileDialogOverwritePrompt,
                                  kPrintFileTypeRecord, kPrintFileFilterRecord, "Print to file", folder, chosen);
    const std::string line = (proposed.empty() ? std::string("\"\"") : proposed) + " -> " + (r == 0 ? chosen : "Cancel");
    pf::ui_print_tagged("dialog Print to file", line.c_str());
    // These three results already mean something to the caller and pass through unchanged. Any
    // other code is put into a message as its value and becomes -9998.
    if (r == 0 || r == kMsgFileDialogCancelled || r == -9998)
        return r;
    format_message_string(kMessageDialogFailed, {fmt_int(r)});
    return -9998;
}

bool writing_refused(const std::string& name)
{
    // The message is only formatted here, not shown; callers turn a true result into their own
    // failure code.
    if (!reading_outside_file() && !window_command_rerunning())
        return false;
    format_message_string(kMessageWriteRefused, {fmt_text(name.c_str())});
    return true;
}

int write_print_file(const std::vector<std::string>& lines, const std::string& name)
{
    // This has to come before the open, because mode "w" empties an existing file at once.
    if (writing_refused(name))
        return -9998;
    // A text print file ends its lines with a line feed, as the system's text files do.
    pf::File f = pf::open_file(name, "w");
    if (!f) {
        format_message_string(kMessageCannotCreate, {fmt_text(name.c_str())});
        return -9998;
    }
    bool ok = true;
    for (const std::string& l : lines)
        ok = ok && std::fprintf(f.get(), "%s\n", l.c_str()) >= 0;
    // Written text may still sit in the stream's buffer, so a full disk can first show up at the
    // flush. The flush stands before "&& ok" so that it runs even after a failed line, and an
    // earlier failure still counts.
    ok = std::fflush(f.get()) == 0 && ok;
    if (!ok) {
        format_message_string(kMessageCannotCreate, {fmt_text(name.c_str())});
        return -9998;
    }
    show_message(kMessageWrittenToFile);
    return 0;
}

// A page of the virtual printer, its text drawn with the stroke font in the printer's cells.
void draw_page_line(pf::Raster& page, const TextPage& p, int row, const std::string& text)
{
    TextView cell;
    cell.char_width = p.char_width;
    cell.char_height = p.line_height - 1;
    // The baseline lies 11/15 down the line, the proportion of the screen font's 15-pixel cell. A
    // line height of 30 puts it 22 pixels below the line's top.
    int baseline = p.top + row * p.line_height + (p.line_height * 11) / 15;
    for (std::size_t k = 0; k < text.size(); ++k) {
        int x = p.left + static_cast<int>(k) * p.char_width;
        // A character whose cell would cross the paper's right edge ends the line; long lines are
        // cut, not wrapped.
        if (x + p.char_width > page.width)
            break;
        // The cast keeps characters above 127 from turning into negative glyph codes where char is
        // signed.
        paint_view_glyph(page, cell, static_cast<unsigned char>(text[k]), x, baseline, 0x000000);
    }
}

int print_to_virtual_printer(const std::vector<std::string>& lines, bool editor)
{
    const TextPage p = text_page(kVirtualPrinter, print_setup_state.print_margins);
    // Protects the division in the page count below. Margins that leave less than one line of
    // height pass the set-up dialog's check but are stopped here.
    if (p.lines_per_page <= 0) {
        show_message(kMessageDocumentFailed);
        return -9998;
    }
    std::string folder;
    int job = 0;
    if (!new_spool_job(folder, job)) {
        show_message(kMessageDocumentFailed);
        return -9998;
    }
    // Rounds up: 61 lines at 60 a page give (61 + 59) / 60 = 2 pages. The total only feeds the
    // progress text; the loop makes its own page breaks.
    int pages = std::max<int>(1, static_cast<int>((lines.size() + p.lines_per_page - 1) / p.lines_per_page));
    pf::Win main = get_main_window();
    // The main window takes no input while the job runs. No path returns between here and the
    // matching enable after the loop, and that has to stay so or the window would remain locked.
    if (main)
        pf::enable_window(main, false);
    pf::Win progress = 0;
    spooled_pages.clear();
    // The printer's cells are drawn with the stroke font, not the screen's bitmap face.
    auto saved_glyph = text_view_hooks.paint_glyph;
    // The hook is global and also serves the screen views, so it must be put back once the last
    // line is drawn, whether the job was cancelled or not.
    text_view_hooks.paint_glyph = nullptr;
    pf::Raster page;
    int page_number = 0, row = 0;
    bool aborted = false, failed = false;
    // A page that cannot be saved marks the whole job as failed but does not stop the loop. Its
    // path is recorded all the same, so the clean-up also removes a partly written file.
    auto end_page = [&]() {
        std::string path = spool_page_path(folder, job, page_number);
        if (!pf::save_png(page, path))
            failed = true;
        spooled_pages.push_back(path);
    };
    // The number goes up first, so pages count from 1, and the raster is made white again because
    // all pages share it. The progress dialog is created with the first page and only gets new
    // text on later ones.
    auto start_page = [&]() {
        ++page_number;
        row = 0;
        pf::raster_init(page, kVirtualPrinter.horz_res, kVirtualPrinter.vert_res, 0xffffff);
        char text[64];
        std::snprintf(text, sizeof text, "Printing page %d of %d", page_number, pages);
        pf::ui_print_tagged("dialog PrintCancel", text);
        if (!progress)
            progress = show_progress_dialog(product_title(), text);
        else
            set_progress_text(progress, text);
    };
    start_page();
    int since_look = 0;
    for (const std::string& l : lines) {
        // The page is turned only when another line is waiting. Exactly 60 lines at 60 a page
        // therefore give one page, with no blank one after it, in step with the count above.
        if (row == p.lines_per_page) {
            end_page();
            start_page();
        }
        // The abort flag before each line: the progress dialog's Cancel (looked for at each page
        // and every 50 lines), or the test's procedure.
        bool cancel = false;
        if (print_abort_requested) {
            cancel = print_abort_requested();
        } else if (row == 0 || ++since_look >= 50) {
            since_look = 0;
            cancel = progress_cancelled(progress);
        }
        if (cancel) {
            aborted = true;
            break;
        }
        draw_page_line(page, p, row++, expand_tabs(l));
    }
    text_view_hooks.paint_glyph = saved_glyph;
    // The page in progress is saved here, since the loop saves a page only when it turns to the
    // next. A cancelled job skips this because its pages are thrown away anyway.
    if (!aborted)
        end_page();
    hide_progress_dialog(progress);
    if (main)
        pf::enable_window(main, true);
    if (aborted || failed) {
        // An abandoned document leaves no pages behind.
        for (const std::string& path : spooled_pages)
            pf::remove_file(path);
        spooled_pages.clear();
        show_message(aborted ? kMessageCancelled : kMessageDocumentFailed);
        // Cancelling returns 0, so callers treat it like a finished job; only a failure gives
        // -9998.
        return aborted ? 0 : -9998;
    }
    show_message(editor ? kMessageEditorPrinted : kMessagePrinted);
    return 0;
}

// A margin as typed: a whole number of hundredths of a millimetre, 0 or more (spaces around
// it allowed). False for anything else, or a number beyond any page.
bool parse_margin(const std::string& typed, int& value)
{
    std::size_t a = typed.find_first_not_of(' '), b = typed.find_last_not_of(' ');
    if (a == std::string::npos)
        return false;
    const std::string t = typed.substr(a, b - a + 1);
    // At most 7 digits keeps atoi, and the later sum of two margins, well inside an int. Signs and
    // decimal points are refused, so "-5" and "1.5" fail while " 1500 " gives 1500. Leading zeros
    // count towards the 7.
    if (t.size() > 7 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoi(t.c_str());
    return true;
}

// The set-up dialog's margins in fields 1 to 4 (left, top, right, bottom), checked on OK: each
// a number of 0 or more, and each pair leaving some of the page to print on. False when
// cancelled (margins then as they were).
bool ask_margins(const std::string& title, const std::vector<std::string>& lines, const PrinterCaps& caps, int margins[4])
{
    static const char* const names[4] = {"left", "top", "right", "bottom"};
    std::vector<LabelledField> fields;
    for (int i = 0; i < 4; ++i) {
        std::string label = names[i];
        label[0] = char(label[0] - 'a' + 'A');
        fields.push_back({kMarginFirstField + i, label + " margin (0.01 mm):", std::to_string(margins[i])});
    }
    int typed[4] = {0, 0, 0, 0};
    // Fills typed as it checks, so after an accepted dialog typed holds the numbers that passed.
    // The first bad field is reported and ends the check.
    auto accept = [&](const std::vector<LabelledField>& f) {
        for (int i = 0; i < 4; ++i)
            if (!parse_margin(f[std::size_t(i)].value, typed[i])) {
                show_message(kMessageBadMargin, {fmt_text(names[i]), fmt_text(f[std::size_t(i)].value.c_str())});
                return false;
            }
        // Left with right across the paper's width, top with bottom down its height.
        for (int i = 0; i < 2; ++i) {
            // Paper sizes are in millimetres and margins in hundredths, hence the 100. On paper
            // 210 mm wide the limit is 21000: left 10500 with right 10500 is refused, because
            // nothing would be left to print on.
            const int page = 100 * (i == 0 ? caps.horz_size : caps.vert_size);
            if (typed[i] + typed[i + 2] >= page) {
                show_message(kMessageMarginsFillPage,
                             {fmt_text(names[i]), fmt_text(names[i + 2]), fmt_int(typed[i] + typed[i + 2]), fmt_int(page)});
                return false;
            }
        }
        return true;
    };
    if (!run_checked_field_dialog(title, fields, label_rows(lines, kSetupFirstLine), accept))
        return false;
    // The caller's margins are written only here, after acceptance, which is what leaves them
    // untouched on Cancel.
    std::copy_n(typed, 4, margins);
    return true;
}

}  // namespace

std::string product_title()
{
    const char* name = product_name_text();
    return name && *name ? name : "vorn";
}

// Makes the spool folder if needed and takes the lowest job number whose first page does not
// exist: with job1-page1.png and job2-page1.png present the new job is 3. Only page 1 is looked
// at, so a job counts as present through its first page, and the number of a job whose pages were
// removed is used again.
bool new_spool_job(std::string& folder, int& job)
{
    folder = full_name("spool");
    if (!pf::is_directory(folder) && !pf::make_directories(folder))
        return false;
    job = 1;
    while (pf::file_exists(spool_page_path(folder, job, 1)))
        ++job;
    return true;
}

// The search for a free job number and the saving of pages both build names here, so a change to
// the pattern reaches both.
std::string spool_page_path(const std::string& folder, int job, int page)
{
    return pf::join_path({folder, "job" + std::to_string(job) + "-page" + std::to_string(page) + ".png"});
}

std::string print_file_name(const std::string& name) { return full_name(name); }

std::string print_data_folder()
{
    const char* folder = pref_string(kPrefPrivateDirectory);
    // The preference comes first, then the VRDATA environment variable, then the current folder.
    return folder && *folder ? folder : pf::get_env("VRDATA").value_or(".");
}

bool print_file_refused(const std::string& name) { return writing_refused(name); }

TextPage text_page(const PrinterCaps& caps, const int margins[4])
{
    TextPage p;
    // The screen cell is scaled by resolution and rounded down: at 300 dpi, 8 x 300 / 96 = 25
    // pixels wide and 15 x 300 / 96 = 46 high.
    p.char_width = kScreenCharWidth * caps.dpi / kScreenDpi;
    p.line_height = kScreenLineHeight * caps.dpi / kScreenDpi;
    // Margins go from hundredths of a millimetre to pixels: 1000 on paper 210 mm wide and 2100
    // pixels across gives 1000 x 2100 / 21000 = 100. The multiplication comes first, as dividing
    // first would round small margins to 0.
    p.left = static_cast<int>(static_cast<long>(margins[0]) * caps.horz_res / (caps.horz_size * 100L));
    p.top = static_cast<int>(static_cast<long>(margins[1]) * caps.vert_res / (caps.vert_size * 100L));
    int bottom = static_cast<int>(static_cast<long>(margins[3]) * caps.vert_res / (caps.vert_size * 100L));
    // A last line that fits only in part is not counted. A zero line height gives 0, and margins
    // taller than the page can give a negative count; the printing code refuses both.
    p.lines_per_page = p.line_height > 0 ? (caps.vert_res - p.top - bottom) / p.line_height : 0;
    return p;
}

// Mode 0 stores the arguments, 1 copies the stored values out, 2 and 3 ask for the print and plot
// margins and ignore the pointers. Any other mode does nothing.
void print_setup(int* print_destination, std::string* print_file, int* plot_destination, std::string* plot_file,
                 int mode)
{
    PrintSetup& s = print_setup_state;
    switch (mode) {
    case 0:
        // In mode 0 a null pointer resets its value to 0 or an empty name instead of keeping the
        // old one.
        s.print_destination = print_destination ? *print_destination : 0;
        s.print_file = print_file ? *print_file : std::string();
        s.plot_destination = plot_destination ? *plot_destination : 0;
        s.plot_file = plot_file ? *plot_file : std::string();
        // Margins are not among the arguments, so storing a set-up also returns both sets to their
        // defaults, dropping margins chosen earlier in the dialog.
        std::copy_n(PrintSetup{}.print_margins, 4, s.print_margins);
        std::copy_n(PrintSetup{}.plot_margins, 4, s.plot_margins);
        s.made = true;
        return;
    case 1:
        // Here a null pointer means that the caller does not want that value.
        if (print_destination) *print_destination = s.print_destination;
        if (print_file) *print_file = s.print_file;
        if (plot_destination) *plot_destination = s.plot_destination;
        if (plot_file) *plot_file = s.plot_file;
        return;
    case 2:
    case 3: {
        // The page set-up of the one printer there is: its paper shown, its margins asked.
        int* m = mode == 2 ? s.print_margins : s.plot_margins;
        const PrinterCaps caps = mode == 2 ? kVirtualPrinter : plot_page_caps();
        const std::string orientation = caps.horz_size > caps.vert_size ? "landscape" : "portrait";
        char text[160];
        std::snprintf(text, sizeof text, "Virtual printer, A4 %s, %d dpi; margins %d %d %d %d (0.01 mm)", orientation.c_str(),
                      caps.dpi, m[0], m[1], m[2], m[3]);
        int chosen[4] = {m[0], m[1], m[2], m[3]};
        const bool taken = ask_margins(mode == 2 ? "Page Setup" : "Plot Setup",
                                       {"Printer: Virtual printer", "Paper: A4 " + orientation + ", " + std::to_string(caps.dpi) + " dpi"},
                                       caps, chosen);
        std::string line = std::string(text) + " -> " + (taken ? "OK" : "Cancel");
        if (taken && !std::equal(chosen, chosen + 4, m)) {
            char changed[80];
            std::snprintf(changed, sizeof changed, "; margins %d %d %d %d", chosen[0], chosen[1], chosen[2], chosen[3]);
            line += changed;
        }
        if (taken)
            std::copy_n(chosen, 4, m);
        pf::ui_print_tagged(mode == 2 ? "dialog Page Setup" : "dialog Plot Setup", line.c_str());
        if (pref_flag(kPrefDebugMode)) {
            output_text("Device name: 'Virtual printer'\n");
            output_text("Driver version: 1\n");
        }
        return;
    }
    default:
        return;
    }
}

void print_setup_from_preferences()
{
    int print_destination = pref_int(kPrefPrintDestination), plot_destination = pref_int(kPrefPlotDestination);
    const char* pf48 = pref_string(kPrefPrintFile);
    const char* pf49 = pref_string(kPrefPlotFile);
    // Relative names are made full on loading, and print_setup_to_preferences writes back the full
    // form. An unset preference stays an empty name.
    std::string print_file = full_name(pf48 ? pf48 : ""), plot_file = full_name(pf49 ? pf49 : "");
    print_setup(&print_destination, &print_file, &plot_destination, &plot_file, 0);
}

void print_setup_to_preferences()
{
    int print_destination = 0, plot_destination = 0;
    std::string print_file, plot_file;
    print_setup(&print_destination, &print_file, &plot_destination, &plot_file, 1);
    set_pref_int(kPrefPrintDestination, print_destination);
    set_pref_int(kPrefPlotDestination, plot_destination);
    set_pref_string(kPrefPrintFile, print_file.c_str());
    set_pref_string(kPrefPlotFile, plot_file.c_str());
}

// Window 0 stands for the text window last activated. Mode 0 takes every line, 1 those from the
// view's top line to the end, 2 the selection, and 3 picks one of these. The editor ignores the
// mode and gives its whole text. A closed, invalid or empty window gives no lines.
std::vector<std::string> printed_lines(int window, int mode)
{
    if (window == kEntryEditor)
        return editor_lines();
    int w = window == 0 ? last_activated_text_window : window;
    std::vector<std::string> out;
    if (!valid_text_window(w) || !text_window_open[w])
        return out;
    const TextView& v = text_views[w];
    if (v.count == 0)
        return out;
    // The partial modes apply only to the window last activated; another one is printed whole.
    if (w != last_activated_text_window)
        mode = 0;
    // Lines sit in a ring, and this turns a slot into a line number counted from the oldest. With
    // capacity 100 and head 90, slot 5 is (5 - 90 + 100) % 100 = 15; adding the capacity keeps the
    // remainder from going negative.
    auto position = [&](int slot) { return (slot - v.head + v.capacity) % v.capacity; };
    bool selection = v.selection_anchor >= 0 && v.selection_end >= 0;
    int first = 0, last = v.count - 1;
    // A selection wins over page mode, and without either everything is taken.
    if (mode == 3)
        mode = selection ? 2 : output_prefs.output_page_mode ? 1 : 0;
    if (mode == 1) {
        first = position(v.top);
    } else if (mode == 2 && selection) {
        // The selection may have been made upwards, with its anchor below its end, so the two are
        // put in order. Slots cannot be compared directly because the ring may wrap between them.
        // Whole lines are taken.
        int a = position(v.selection_anchor), b = position(v.selection_end);
        first = std::min(a, b);
        last = std::max(a, b);
    }
    for (int n = first; n <= last; ++n)
        out.push_back(text_view_line(v, n));
    return out;
}

int print_text_window(int window, int to_file, int ask, int mode, const char* file_name)
{
    const bool editor = window == kEntryEditor;
    int w = window == 0 ? last_activated_text_window : window;
    if (!editor && (!valid_text_window(w) || !text_window_open[w]))
        return 0;
    std::vector<std::string> lines = printed_lines(w, mode);
    if (lines.empty())
        return 0;
    PrintSetup& s = print_setup_state;
    if (to_file) {
        std::string name = file_name ? file_name : "";
        // Without a name there is nothing to write to, so the dialog is shown even if the caller
        // did not ask for it. It then proposes the last print file.
        if (name.empty())
            ask = 1;
        if (ask) {
            std::string chosen;
            const int r = ask_print_file(name.empty() ? s.print_file : full_name(name), chosen);
            if (r == kMsgFileDialogCancelled) {
                show_message(kMessageCancelled);
                return 0;
            }
            if (r != 0)
                return r;
            name = chosen;
        }
        name = full_name(name);
        // The name and destination are remembered before the write, so they stay in the set-up
        // even if writing fails. The preferences are changed only by the command, after a result
        // of 0.
        s.print_file = name;
        s.print_destination = 1;
        return write_print_file(lines, name);
    }
    s.print_destination = 0;
    return print_to_virtual_printer(lines, editor);
}

int print_plot_destination_command()
{
    const int destination = argument_int(0), ask = argument_int(1);
    const char* name = argument_text(2);
    // Command 286 prints text and 287 graphics, both with the same arguments: destination (0 the
    // printer, otherwise a file), whether to ask, and the file name.
    if (current_command == 286) {
        int r = print_text_window(0, destination, ask, 3, name);
        // A result of 0 also covers a cancelled job or an empty window; the set-up's current
        // values are then saved again.
        if (r == 0) {
            set_pref_string(kPrefPrintFile, print_setup_state.print_file.c_str());
            set_pref_int(kPrefPrintDestination, print_setup_state.print_destination);
        }
        return r;
    }
    if (current_command == 287) {
        int r = print_graphics(destination, ask, name);
        if (r == 0) {
            // print_text_window updates the set-up itself, but for graphics it is done here and
            // only on success. The name comes from the graphics code's last file rather than the
            // argument, and printing to the printer keeps the earlier plot file.
            print_setup_state.plot_destination = destination;
            if (destination)
                print_setup_state.plot_file = graphics_print_state.last_file;
            set_pref_string(kPrefPlotFile, print_setup_state.plot_file.c_str());
            set_pref_int(kPrefPlotDestination, destination);
        }
        return r;
    }
    return 0;
}

int print_plot_setup_command()
{
    // Argument 0 opens the text page's set-up and any other value the plot's. Cancelling is not
    // reported to the caller, as the command returns 0 either way.
    print_setup(nullptr, nullptr, nullptr, nullptr, argument_int(0) == 0 ? 2 : 3);
    return 0;
}

void reset_text_printing_for_tests()
{
    print_setup_state = PrintSetup{};
    spooled_pages.clear();
    print_abort_requested = nullptr;
}

}  // namespace vr
