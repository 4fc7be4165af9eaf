/*
 * Carries out the File commands that insert, list, print and delete files, make and remove
 * folders, start a new lens, revert a lens and set the working folders. Where a handler serves
 * several rows, current_command picks the row function, which then takes its arguments by position
 * and has a default for absent ones. File names of the insert, print and delete rows are completed
 * by the file layer before the disk is touched. Failures come back as a message number, or as
 * kShownMessage once the text has been formatted. A printed listing stays behind in the shared
 * current list.
 */
#include "optics/files/file_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/files/change_detection.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_catalog_browser.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_insertion.h"
#include "optics/files/text_file_commands.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/lens_text_values.h"
#include "platform/files.h"

namespace vr {

namespace {

constexpr int kBitNewLens = 24;
constexpr int kNoteLength = 80;
constexpr int kPrefVrnExtension = 81;

// An absent argument and one that is not text both read as "", so the rows need no separate check.
std::string text_at(int i) { return argument_present(i) && argument_is_text(i) ? argument_text(i) : ""; }

const char* pref_text(int n)
{
    const char* t = pref_string(n);
    return t ? t : "";
}

// kind, folder choice, sub-folder, name: the arguments of most rows.
ResolvedFileName resolved_arguments()
{
    // With no arguments this means a lens file (1) in the user's own folder (2).
    return resolve_file_name(argument_int_or(0, 1), argument_int_or(1, 2), text_at(2), text_at(3));
}

int insert_file_row()
{
    // The resolved kind decides, not the argument: a name whose extension belongs to another kind
    // goes the way of that kind.
    const ResolvedFileName r = resolved_arguments();
    if (r.kind != 1)
        return insert_text_file(r.path);
    // Surface 0 up to the one before the image can be followed by new surfaces. With the image at
    // 5, after may be 0 to 4, and after 4 the insertion starts at 5. The check comes before the
    // file is opened, so a bad surface leaves the read file alone.
    const int after = argument_int_or(4, lens.current_surface);
    if (after < 0 || after >= lens.image_surface) {
        format_message_string(kMsgNoInsertionPoint, {fmt_int(after)});
        return kShownMessage;
    }
    if (const int e = open_read_file(r.path))
        return e;
    return insert_lens_file(after + 1, r.path);
}

constexpr int kListingMaximum = 1500;
constexpr int kColumnsNone = 5;  // names of up to 15 characters without a column count

// The names of the last printed listing: the current list points into them.
std::vector<std::string> listed_names;

// The number of columns of width w whose total comes nearest to a line of 80 (the larger on a tie).
int columns_near_80(int w)
{
    // The caller passes widths above 16; a width of 0 would keep the loop from ending. For w = 30
    // the totals 60, 90 and 120 miss 80 by 20, 10 and 40, so 3 wins. For w = 32 both 64 and 96
    // miss by 16, and <= takes the larger count, 3. Above 80 the loop never runs and one column is
    // left.
    int best = 1;
    for (int c = 2; c * w <= 160; ++c)
        if (std::abs(c * w - 80) <= std::abs(best * w - 80))
            best = c;
    return best;
}

// kind, folder choice, files (0) folders (1) or both (2), sub-folder, columns (0: chosen here).
int list_files_row()
{
    const int kind = argument_int_or(0, 1);
    const int type = argument_int_or(2, 0);
    const int columns = argument_int_or(4, 0);
    const std::string folder = folder_of_file_kind(kind, argument_int_or(1, 2), text_at(3));
    // This loads a list of patterns into the current list, so it has to come before the listing is
    // built there.
    const std::string pattern = patterns_of_kind(kind)[0];
    const int r = read_folder_sorted(listed_names, folder, kListingMaximum, type, pattern, kind == 1 ? "*.vrn" : "");
    if (r == kMsgTooManyNames) {
        format_message_string(kMsgTooManyNames, {fmt_int(kListingMaximum)});
        return kShownMessage;
    }
    if (r)
        return r;
    current_list_count = 0;
    current_list_number = -1;  // a built list: the next load of the pattern list must read it anew
    std::size_t longest = 0;
    for (const std::string& n : listed_names) {
        if (current_list_count >= kMaxListEntries)
            break;
        // Name and value are the same pointer into listed_names, so that vector must not change
        // while the list is in use. Names beyond kMaxListEntries are left out of the print and of
        // the width.
        current_list[current_list_count++] = {n.c_str(), n.c_str()};
        longest = std::max(longest, n.size());
    }
    print_message(kMsgListingHeading, {fmt_text(folder.c_str())});
    // One blank separates the columns. Names of up to 15 characters give at most 16, and five such
    // columns fill 80. A longest name of 24 gives 25, for which columns_near_80 picks 3 (75) over
    // 4 (100). A column count from the user overrides both.
    const int width = static_cast<int>(longest) + 1;
    if (width > 16)
        print_list_columns(columns > 0 ? columns : columns_near_80(width), width, 0);
    else
        print_list_columns(columns > 0 ? columns : kColumnsNone, 0, 0);
    return 0;
}

int print_file_row()
{
    const ResolvedFileName r = resolved_arguments();
    const int e = print_file(r.path.c_str(), 0);
    // Of the codes print_file returns, -7 is the one given a text with the path here; others pass
    // through unchanged.
    if (e == -7) {
        format_message_string(kMsgReadFileOpen, {fmt_text(r.path.c_str())});
        return kShownMessage;
    }
    return e;
}

int delete_file_row()
{
    // The name is completed as in the other rows, so one typed without an extension means the file
    // with the extension of its kind.
    const ResolvedFileName r = resolved_arguments();
    if (const int e = delete_file_checked(r.path))
        return e;
    show_message(kMsgFileDeleted, {fmt_text(r.path.c_str())});
    return 0;
}

int folder_row(bool make)
{
    const std::string name = text_at(1);
    // A dot anywhere, as in ".." or "a.b", is refused before the disk is touched.
    if (name.find('.') != std::string::npos)
        return kMsgFolderOther;
    const std::string path = pf::join_path({folder_of_file_kind(1, argument_int_or(0, 2), ""), name});
    if (const int e = make ? make_directory_checked(path) : remove_directory_checked(path))
        return e;
    show_message(make ? kMsgFolderMade : kMsgFolderRemoved, {fmt_text(path.c_str())});
    return 0;
}

bool valid_file_title(const std::string& path)
{
    // The title test looks at the last part only, the character test at the whole path. ':' is let
    // through because drive names hold it. Reading bytes as unsigned keeps those above 127 from
    // counting as control characters, and c < 32 catches a zero byte, which strchr would otherwise
    // match against its terminator.
    const std::string title = pf::file_name_of(path);
    if (title.empty() || title == "." || title == "..")
        return false;
    for (unsigned char c : path)
        if (c < 32 || std::strchr("<>\"|?*", c))
            return false;
    return true;
}

void set_note(SurfaceRecord& r, const char* text)
{
    // The record owns its note, so the old one is freed first. If the allocation fails the note
    // stays null, which make_perfect_lens tests for.
    free_memory(r.note);
    r.note = static_cast<char*>(alloc_array(kNoteLength + 1, 1));
    if (r.note) {
        std::strncpy(r.note, text, kNoteLength);
        // strncpy writes no terminator when the text has 80 characters or more.
        r.note[kNoteLength] = 0;
    }
}

// Expects the empty lens of new_lens with the image already at surface 3, so that surfaces 1 and 2
// form the one element group.
int make_perfect_lens(double f, double m, double a)
{
    const PerfectLensStart p = perfect_lens_start(f, m, a);
    lens.entrance_beam_radius = p.entrance_beam_radius;
    lens.aperture_spec_kind = 0;
    // For an object at infinity the object distance and field stay as new_lens left them.
    if (p.finite_object) {
        surface_table[0].thickness = p.object_thickness;
        lens.object_height = p.object_height;
        lens.field_kind = 0;
    }
    SurfaceRecord& first = surface_table[1];
    SurfaceRecord& last = surface_table[2];
    first.group_kind = last.group_kind = kGroupElementGroup;
    first.group_position = 1;
    last.group_position = 3;
    last.thickness_solve_kind = kThicknessPY;
    last.thickness_solve_value = 0;
    set_note(last, "PERFECT");
    last.perfect_lens = static_cast<PerfectLensRecord*>(alloc_array(1, sizeof(PerfectLensRecord)));
    // Covers both allocations, the note's and the record's, before the record is written to.
    if (!last.perfect_lens || !last.note)
        return -10;
    // The focal length comes from p, where 0 has become 1; the magnification is stored as given.
    last.perfect_lens->focal_length = p.focal_length;
    last.perfect_lens->magnification = m;
    first.drawing_mode = 3;
    return 0;
}

int new_lens_row()
{
    // The name is checked before new_lens() so that a bad one leaves the present lens untouched.
    const std::string name = new_lens_file_name(text_at(0));
    if (name.empty()) {
        format_message_string(kMsgBadLensName, {fmt_text(text_at(0).c_str())});
        return kShownMessage;
    }
    const int kind = argument_int_or(1, 0);
    new_lens();
    // The clamp keeps the image within max_surfaces: the default 1 puts it at surface 2, and 0
    // puts it right after the object at 1. Kinds 1 and 2 ignore the count and fix the image at 1
    // and 3.
    const int surfaces = std::max(0, std::min(argument_int_or(2, 1), max_surfaces - 1));
    lens.image_surface = kind == 2 ? 3 : kind == 1 ? 1 : surfaces + 1;
    refresh_lens_variable_dims();
    std::snprintf(lens.title, sizeof lens.title, "%s", message_text(kMsgNewLensTitle));
    flag_set(kBitNewLens);
    // Only the name is recorded; no file is written here.
    set_pref_string(kPrefLensFile, name.c_str());
    if (kind == 1) {
        // An empty lens: the stock part chosen in the catalog browser becomes its surfaces,
        // and the object is then placed for the magnification asked for.
        lens.current_surface = 1;
        // Set before the sheet is refreshed or opened, so the request is in place whichever way
        // this branch ends.
        request_catalog_magnification(argument_real_or(4, 0.0));
        const LensFileCommandHooks& h = lens_file_command_hooks;
        // A sheet that is already open is refreshed rather than opened again; with no sheet hooks
        // the lens is simply set up.
        if (h.lens_sheet_open && h.lens_sheet_open()) {
            if (lens_services.refresh_lens_sheet)
                lens_services.refresh_lens_sheet(1);
            return 0;
        }
        if (h.open_lens_sheet) {
            h.open_lens_sheet();
            return 0;
        }
        return lens_setup();
    }
    if (kind == 2)
        if (const int e = make_perfect_lens(argument_real_or(3, 0.0), argument_real_or(4, 0.0), argument_real_or(5, 0.0)))
            return e;
    // The lens sheet that a new lens opens in is not in this build: the lens is set up instead.
    return lens_setup();
}

}  // namespace

PerfectLensStart perfect_lens_start(double f, double m, double a)
{
    // The beam radius is the object distance times the tangent of the angle whose sine is m * a.
    // For f = 100, m = -1, a = 0.05: q = 0.9975, r = 0.05 * 2 * 100 / 0.99875 = 10.01, the object
    // distance is 200 and the object height -0.0002. For m = 0, r is a * f, here 5.
    PerfectLensStart p{};
    if (f == 0)
        f = 1.0;
    if (a <= 0 && std::fabs(m) < 1e7)
        a = 0.05;
    const double q = 1 - m * m * a * a;
    // When m * a reaches 1 or more, q is not positive and the root is replaced by 1, which avoids
    // a division by zero or a NaN.
    double r = std::fabs(a * (1 - m) * f / (q < 1e-40 ? 1.0 : std::sqrt(q)));
    // Happens for m = 1, where 1 - m makes the radius vanish.
    if (r < 1e-40)
        r = 1.0;
    p.focal_length = f;
    p.entrance_beam_radius = r;
    // m = 0 puts the object at infinity and would divide by zero below; m = 1 would give an object
    // distance of 0.
    p.finite_object = std::fabs(m) > 1e-40 && std::fabs(m - 1) > 1e-40;
    if (p.finite_object) {
        p.object_thickness = (1 - 1 / m) * f;
        p.object_height = p.object_thickness * -1e-6;
    }
    return p;
}

std::string new_lens_file_name(const std::string& given)
{
    std::string name = pf::native_path(given);
    if (name.empty())
        return "";
    // Tested after native_path, so a leading '\' has already become '/'.
    const bool absolute = name[0] == '/' || name.find(':') != std::string::npos;
    if (!absolute)
        name = pf::join_path({pref_text(kPrefCurrentDirectory), name});
    if (pf::extension_of(name).empty())
        name += pref_flag(kPrefVrnExtension) ? ".vrn" : ".len";
    // The finished path is tested, so a forbidden character in the lens folder refuses the name as
    // well.
    return valid_file_title(name) ? name : "";
}

int other_file_rows()
{
    switch (current_command) {
    case kRowInsertFile: return insert_file_row();
    case kRowListFiles: return list_files_row();
    case kRowPrintFile: return print_file_row();
    case kRowDeleteFile: return delete_file_row();
    case kRowMakeFolder: return folder_row(true);
    case kRowRemoveFolder: return folder_row(false);
    default: return handler_not_built();
    }
}

int new_lens_command()
{
    if (current_command == kRowNewLens)
        return new_lens_row();
    return close_text_file_row();
}

int edit_file_or_revert_command()
{
    if (current_command != kRowRevertLens)
        return edit_text_file_row();
    // Asked before anything is read, since the read replaces the lens. Cancel ends the command
    // quietly with 0 and a failed save ends it with its message; saved, unchanged and No all go
    // on.
    const int p = prompt_save_changes();
    if (p == -9999 || p == kShownMessage)
        return p == -9999 ? 0 : p;
    const std::string path = pf::native_path(pref_text(kPrefLensFile));
    if (const int e = open_read_file(path))
        return e;
    // Raised only around the read and cleared on success and failure alike, as nothing returns in
    // between.
    flag_set(kBitRevertRead);
    const int e = read_lens_file(nullptr);
    close_read_file();
    flag_clear(kBitRevertRead);
    if (e == 0)
        set_pref_string(kPrefLensFile, path.c_str());
    return e;
}

int lens_text_directory_command()
{
    // The default 3 sets both folders, because each test below excludes just the other one's
    // number. A relative name then starts from the lens folder, and both preferences get the same
    // result.
    const int which = argument_int_or(0, 3);
    const std::string name = pf::native_path(text_at(1));
    // Without a name nothing is set and the command only prints the two folders.
    if (!name.empty()) {
        const char* base = pref_text(which == 2 ? kPrefCurrentTextDirectory : kPrefCurrentDirectory);
        const std::string folder = name[0] == '/' ? name : pf::join_path({base, name});
        if (!pf::is_directory(folder)) {
            format_message_string(kMsgFolderNotSet, {fmt_text(name.c_str())});
            return kShownMessage;
        }
        const std::string full = *pf::find_existing(folder);
        if (which != 2)
            set_pref_string(kPrefCurrentDirectory, full.c_str());
        if (which != 1)
            set_pref_string(kPrefCurrentTextDirectory, full.c_str());
    }
    char text[1200];
    std::snprintf(text, sizeof text, "Current lens directory is %s\nCurrent text directory is %s\n",
                  pref_text(kPrefCurrentDirectory), pref_text(kPrefCurrentTextDirectory));
    output_text(text);
    return 0;
}

}  // namespace vr
