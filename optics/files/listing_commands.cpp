// The listing commands: the surface loop, the general listing command with its listing codes,
// the listing kinds as commands of their own, and the whole-lens listing of "LEN -1".
#include <cstdio>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "optics/files/lens_listings.h"
#include "optics/files/listing_support.h"

namespace vr {

namespace {

// Maps listing codes and kinds to row printers and runs them surface by surface. The surface loop
// takes its range from the running command's argument vector, keeps its progress in the shared
// listing state and hands each surface to the kind's printer. Commands that need another range or
// another command row therefore swap the global vector, count or row, run the listing and put the
// old values back. The composite listings chain several loops and stop at the first nonzero
// result.
constexpr int kPrefCurvatureMode = 58;
constexpr int kPrefTrimNumeric = 66;

// The kind's message for an empty listing, and for the kinds whose row printers do not print
// it, the heading on the first row.
struct KindMessages {
    int kind, heading, nothing;
};
// A heading of 0 means print_row adds none. Kinds without an entry here, such as the radii and
// index listings, get neither a heading nor an empty-listing message.
constexpr KindMessages kKindMessages[] = {
    {kListPickups, 0, -1565},        {kListSolves, 0, -1567},       {kListApertures, 0, -1595},
    {kListConics, -1570, -1572},     {kListAspheres, -1573, -1574}, {kListDiffractive, -1597, -1598},
    {kListDiffractive2, -1597, -1598}, {kListSplines, -1744, -1745}, {kListHolograms, -1577, -1578},
    {kListCoordinates, -1579, -1580}, {kListBoundary, -1762, -1764}, {kListPerfectLenses, -1779, -1780},
    {kListGradients, -1585, -1586},  {kListNotes, -1590, -1591},    {kListFeatures, -1592, -1593},
};

// Null for a kind without an entry, so callers test the pointer before reading a message number.
const KindMessages* kind_messages(int kind)
{
    for (const KindMessages& k : kKindMessages)
        if (k.kind == kind) return &k;
    return nullptr;
}

void print_row(int kind)
{
    switch (kind) {
    case kListCurvatures:
    case kListRadii: surface_data_row(); break;
    case kListPickups: pickup_row(); break;
    case kListSolves: solve_row(); break;
    case kListApertures: aperture_row(); break;
    case kListIndices: index_row(); break;
    case kListAllIndices: all_indices_row(); break;
    default:
        // The heading comes out ahead of the first surface visited, whether or not that surface
        // has data of this kind.
        if (listing.first_row) {
            const KindMessages* m = kind_messages(kind);
            if (m && m->heading) {
                lmsg(m->heading);
                lnl();
            }
        }
        special_row(kind);
        break;
    }
}

// The history keeps a single listing as its kind's own command, so that repeating the line
// repeats that listing.
void record_current_command()
{
    // With history_commit at 0 the slot keeps its text, as it does when the formatted command is
    // empty. Longer text is cut to kCommandLineLength characters.
    if (history_commit == 0) return;
    std::string text;
    format_current_command(&text, 0);
    if (!text.empty()) std::snprintf(history_slot(), kCommandLineLength + 1, "%s", text.c_str());
}

int surface_data_kind()
{
    return pref_flag(kPrefCurvatureMode) ? kListCurvatures : kListRadii;
}

// A single listing over the range of the running command (already in front of its vector),
// recorded as the kind's command.
int single_listing(int kind)
{
    const int r = list_surfaces(kind);
    // A failed listing returns before the history is touched.
    if (r != 0) return r;
    const int saved_row = current_command;
    const int saved_count = arg_count;
    // The formatter works on the running command, so the row becomes the kind and the arguments
    // are limited to the three of the range while the line is recorded. Both globals are put back
    // afterwards because the caller still runs under its own row.
    current_command = kind;
    if (arg_count > 3) arg_count = 3;
    record_current_command();
    current_command = saved_row;
    arg_count = saved_count;
    return 0;
}

bool any_note_line()
{
    // A note line counts as present when its first character is not the terminator.
    for (int k = 0; k < kNoteLines; ++k)
        if (lens.notes[k][0]) return true;
    return false;
}

// The notes part of the operating conditions, run as that command with the one argument 7.
int list_notes_part()
{
    ArgumentCell cell;
    cell.type = kTypeInt;
    cell.value.i = 7;
    ArgumentCell* vector[1] = {&cell};
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    const int saved_row = current_command;
    // The vector and its cell live on this stack frame, so the globals must point back to the
    // caller's arguments before the return.
    arg_vector = vector;
    arg_count = 1;
    current_command = kListConditions;
    const int r = list_operating_conditions();
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    return r;
}

// The range passed in reaches only the special data. Each list_surfaces call reads the range again
// from the argument vector, so the caller must have the same range installed there.
int list_everything(int first, int last)
{
    int r = list_surfaces(surface_data_kind());
    if (r == 0) r = list_special_data(1, first, last);
    if (r == 0) r = list_surfaces(kListSolves);
    if (r == 0) r = list_surfaces(kListPickups);
    if (r == 0) r = list_surfaces(kListApertures);
    if (r == 0) list_wavelengths();
    if (r == 0) r = list_surfaces(kListIndices);
    if (r == 0) r = list_surfaces(kListAllIndices);
    if (r == 0 && any_note_line()) r = list_notes_part();
    return r;
}

// Special-data sub-codes and the kinds they list.
int special_kind_of(int sub_code)
{
    // Sub-codes 722 and 731 share one listing. The 0 for an unknown sub-code makes the caller list
    // nothing.
    switch (sub_code) {
    case 720: return kListConics;
    case 721: return kListAspheres;
    case 722:
    case 731: return kListDiffractive;
    case 723: return kListCoordinates;
    case 725: return kListHolograms;
    case 726: return kListGradients;
    case 727: return kListFeatures;
    case 729: return kListNotes;
    case 732: return kListSplines;
    case 734: return kListBoundary;
    case 736: return kListPerfectLenses;
    default: return 0;
    }
}

}  // namespace

int list_surfaces(int kind)
{
    int first = 0, last = 0;
    listing_range(&first, &last);
    // The summary has no row printer; it leaves before the shared listing state is changed.
    if (kind == kListSpecialSummary) return list_special_data(0, first, last);
    listing.kind = kind;
    if (kind == kListCurvatures || kind == kListRadii) listing.surface_kind = kind;
    // True only if the preference is off now, so the reset after the loop never switches off a
    // setting the user had on.
    const bool trim = kind == kListAllIndices && !pref_flag(kPrefTrimNumeric);
    if (trim) set_pref_flag(kPrefTrimNumeric, 1);
    listing.first_row = true;
    listing.nothing_printed = true;
    // If first is above last no row runs, nothing_printed stays true and the kind's empty-listing
    // message follows, if it has one. For a range of one surface, first_row and last_row are both
    // true.
    for (int s = first; s <= last; ++s) {
        listing.surface = s;
        listing.last_row = s == last;
        listing.items_on_line = 0;
        print_row(kind);
        listing.first_row = false;
    }
    if (trim) set_pref_flag(kPrefTrimNumeric, 0);
    if (listing.nothing_printed) {
        const KindMessages* m = kind_messages(kind);
        if (m && m->nothing) {
            lmsg(m->nothing);
            lnl();
        }
    }
    return 0;
}

int list_lens_data_by_code()
{
    return list_surfaces(current_command);
}

int list_lens_command()
{
    // Both codes must be read before the vector is replaced; afterwards index 0 is the first range
    // argument.
    const int code = listing_argument(0);
    const int sub_code = listing_argument(1);
    // The range arguments move to the front, where the surface loop reads them.
    ArgumentCell* range[3] = {nullptr, nullptr, nullptr};
    // With arg_count 4, cells 2 and 3 become range cells 0 and 1, and the third stays null until a
    // default cell takes its place.
    for (int k = 0; k < 3; ++k) range[k] = k + 2 < arg_count ? arg_vector[k + 2] : nullptr;
    ArgumentCell defaults[3];
    defaults[0].type = kTypeInt;
    defaults[0].value.i = 1;
    for (int k = 0; k < 3; ++k) {
        if (!range[k]) {
            defaults[k].type = kTypeInt;
            range[k] = &defaults[k];
        }
    }
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    // The range and its default cells are locals, so every case must break to the restore below
    // instead of returning.
    arg_vector = range;
    arg_count = 3;
    int first = 0, last = 0;
    listing_range(&first, &last);
    int r = 0;
    switch (code) {
    case 700: r = single_listing(surface_data_kind()); break;
    case 701:
        if (sub_code == 710) {
            // Code 701 with 710 lists all special data in detail. It bypasses single_listing, so
            // the history line is not rewritten as a kind's command; code 710 below behaves the
            // same way.
            r = list_special_data(1, first, last);
        } else if (const int kind = special_kind_of(sub_code)) {
            r = single_listing(kind);
        }
        break;
    case 702: r = single_listing(kListSolves); break;
    case 703: r = single_listing(kListPickups); break;
    case 704: r = single_listing(kListApertures); break;
    case 707: r = single_listing(kListIndices); break;
    case 711: r = single_listing(kListAllIndices); break;
    case 710: r = list_everything(first, last); break;
    default: break;
    }
    arg_vector = saved_vector;
    arg_count = saved_count;
    return r;
}

int list_whole_lens()
{
    // Unlike list_everything, this uses radii whatever the curvature preference says, adds the
    // paraxial set-up and leaves out the all-indices table and the notes.
    return with_range_arguments(0, 0, [] {
        int r = list_surfaces(kListRadii);
        if (r == 0) r = list_special_data(1, 0, lens.image_surface);
        if (r == 0) r = paraxial_setup_listing_command();
        if (r == 0) r = list_surfaces(kListSolves);
        if (r == 0) r = list_surfaces(kListPickups);
        if (r == 0) r = list_surfaces(kListApertures);
        if (r == 0) list_wavelengths();
        if (r == 0) r = list_surfaces(kListIndices);
        return r;
    });
}

}  // namespace vr
