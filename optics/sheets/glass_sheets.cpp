// The catalog-glass list and the table-glass sheet.
//
// The list keeps its sort mode between openings and builds its display order on every open and
// pick; it has no revert copy (Escape leaves the surface's glass as it was, only a close by
// choosing assigns one). The table-glass sheet edits a scratch glass-cache entry that is a used
// entry from opening to closing, so no other glass can take its slot meanwhile; when the surface
// already had a table glass of that name, the scratch is put before it, so the lens sees the
// typed indices at once. Closing under a name that a table glass of the cache already has gives
// that glass the scratch's tables instead of adding a second entry.
#include "optics/sheets/glass_sheets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_line.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_commands.h"
#include "optics/lens/glass_index.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_editing.h"
#include "optics/sheets/lens_sheet.h"
#include "optics/sheets/sheet_support.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr int kNameRecord = 579;
// Blank entries carry this name, terminator included, because blank_entry copies sizeof kBlankName
// bytes; comparisons use just the first kGlassNameLength characters. Its length has to follow
// kGlassNameLength.
const char kBlankName[kGlassNameLength + 1] = "          ";

// ---- Catalog list state ----
int shown_catalog = 0;
// Holds the mode the user picked, even while the lens's wavelengths cannot support a Vd sort; code
// that draws or sorts has to apply the fallback to catalog order, as effective_mode does.
int sort_mode = kGlassSortCatalog;
// An index into the catalog, not a position on the screen, so it still means the same glass after
// the list is sorted another way.
int selected_glass = 0;
// Element i is the catalog index of the glass shown in place i. It is empty after a close, so it
// must be rebuilt before write_catalog_list runs.
std::vector<std::uint16_t> display_order;
bool list_context_pushed = false;

// ---- Table-glass state ----
int scratch_entry = -1;  // the cache entry the sheet edits, -1 when none
// While this is true, the next opening of the table sheet keeps the existing revert copy instead
// of saving a new one over it.
bool table_covered = false;
bool table_context_pushed = false;

const char* text_of(int n) { return sheet_message_text(n); }
void put(const char* text) { sheet_put_text(text); }

// Reads the catalog through shown_catalog, so every comparison built on it depends on that
// variable being set first.
double figure(int glass, bool vd)
{
    double nd = 0, v = 0;
    catalog_glass_nd_vd(glass, shown_catalog, &nd, &v);
    return vd ? v : nd;
}

// Two different glasses never compare as equal: if glasses 4 and 9 have the same nd, (4, 9) gives
// -1 and (9, 4) gives 1. A heap sort does not keep equal items in order by itself, so the index
// has to do it.
int compare_by(int a, int b, bool vd)
{
    const double x = figure(a, vd), y = figure(b, vd);
    if (x < y) return -1;
    if (x > y) return 1;
    // Equal figures: the catalog order decides, so the sort is stable.
    return a < b ? -1 : 1;
}

// Callers use the result as a loop bound on the entries, so a catalog number out of range counts
// as empty and a stored count outside 0 to kMaxCatalogGlasses is clamped.
int catalog_count(int catalog)
{
    if (catalog < 0 || catalog >= kCatalogSlots) return 0;
    return std::clamp(int(glass_catalogs[catalog].count), 0, kMaxCatalogGlasses);
}

// Needed after a change of catalog, sort mode or nd and Vd figures; the display order does not
// follow these by itself.
void rebuild_order()
{
    display_order = catalog_display_order(shown_catalog, sort_mode);
}

// Makes the same fallback as catalog_display_order, so the marked heading and the line layout
// agree with the order really used.
int effective_mode()
{
    return sort_mode == kGlassSortVd && !vd_sort_available() ? kGlassSortCatalog : sort_mode;
}

bool wavelengths_differ_from_reference()
{
    // An nd figure depends on the first wavelength alone, so the second and third are compared
    // only when Vd can be used. The comparison is exact: the smallest change of a wavelength
    // counts.
    const int n = vd_sort_available() ? 3 : 1;
    for (int k = 0; k < n && k < lens.wavelength_count; ++k)
        if (lens.wavelength_table[k].wavelength != catalog_nd_vd_wavelengths[k]) return true;
    return false;
}

// The flag keeps pushes and pops in balance. A sheet closed with mode 1 keeps its context, and its
// next opening must not push a second one.
void pop_context_once(bool* pushed)
{
    if (*pushed) pop_command_context();
    *pushed = false;
}

void push_context_once(bool* pushed)
{
    if (!*pushed) push_command_context('L');
    *pushed = true;
}

}  // namespace

// The sort hands over nothing but two glass indices, which is why the catalog has to reach these
// comparisons through shown_catalog.
int compare_glass_nd(int a, int b) { return compare_by(a, b, false); }
int compare_glass_vd(int a, int b) { return compare_by(a, b, true); }

// Vd is a quotient with the index difference between two wavelengths below the line, so a third
// wavelength must exist and differ from the second. Equal ones would mean dividing by zero.
bool vd_sort_available()
{
    return lens.wavelength_count > 2 &&
           std::fabs(lens.wavelength_table[1].wavelength - lens.wavelength_table[2].wavelength) >= kTiny;
}

std::vector<std::uint16_t> catalog_display_order(int catalog, int mode)
{
    const int n = catalog_count(catalog);
    std::vector<std::uint16_t> order(static_cast<std::size_t>(n));
    // Starts from catalog order, so three glasses give 0, 1, 2. This is already the answer for the
    // catalog sort and for lists of fewer than two glasses.
    for (int i = 0; i < n; ++i) order[std::size_t(i)] = std::uint16_t(i);
    if (mode == kGlassSortVd && !vd_sort_available()) mode = kGlassSortCatalog;
    if (mode == kGlassSortCatalog || n < 2) return order;
    // The comparisons read shown_catalog, and the catalog asked for need not be the one on the
    // screen. It is switched for the sort only and put back, or an open list would go on with the
    // wrong catalog.
    const int saved = shown_catalog;
    shown_catalog = catalog;
    heap_sort_shorts(mode == kGlassSortNd ? compare_glass_nd : compare_glass_vd, order.data(), n);
    shown_catalog = saved;
    return order;
}

int catalog_list_sort_mode() { return sort_mode; }

// Only forgets the state: it pops no command context and frees no scratch tables, so it does not
// stand in for closing an open sheet.
void glass_sheets_reset()
{
    shown_catalog = 0;
    sort_mode = kGlassSortCatalog;
    selected_glass = 0;
    display_order.clear();
    list_context_pushed = table_context_pushed = false;
    table_covered = false;
    scratch_entry = -1;
}

// ---- The catalog-glass list ----

int open_catalog_glass_list(int catalog)
{
    if (catalog < 0 || catalog >= kCatalogSlots) return 0;
    shown_catalog = catalog;
    const int n = catalog_count(catalog);
    // One heading row plus the glass lines at seven names each, rounded up: 15 glasses give 14 / 7
    // + 2 = 4 rows. An empty catalog gives 2.
    open_spreadsheet(catalog_list_callback, (n - 1) / 7 + 2, 0);
    set_sheet_title_message(-569);
    return 0;
}

void write_catalog_list()
{
    set_sheet_title_and_help(1044, -985);
    const int mode = effective_mode();
    const bool vd = vd_sort_available();
    print_message(-1001);
    output_label_message(kGlassFieldSortName, 0, mode == kGlassSortCatalog, -1002);
    output_label_message(kGlassFieldSortNd, 0, mode == kGlassSortNd, -1003);
    // Without usable Vd wavelengths the heading gets the extra 0x8000 bit. The pick handler tests
    // the wavelengths again, so the sort mode cannot become Vd from here either way.
    output_label_message(vd ? kGlassFieldSortVd : (kGlassFieldSortVd | 0x8000), 0, mode == kGlassSortVd, -1004);
    if (wavelengths_differ_from_reference()) {
        put("     ");
        output_field_tag(0x6000 | kGlassFieldRecompute, 0);
        put(text_of(-1008));
    }
    output_newline();
    // A sorted line starts with a figure 11 characters wide, a space and ten more, which takes the
    // place of one name.
    const int per_line = mode == kGlassSortCatalog ? 7 : 6;
    const int n = int(display_order.size());
    const GlassCatalog& c = glass_catalogs[shown_catalog];
    for (int i = 0; i < n; ++i) {
        const int g = display_order[std::size_t(i)];
        // The figure belongs to the first glass of the line; an nd of 1.5168 is written as
        // 1.516800 and padded to ten characters.
        if (i % per_line == 0 && mode != kGlassSortCatalog) {
            char lead[32];
            if (mode == kGlassSortNd) std::snprintf(lead, sizeof lead, " %-10.6f", c.entries[g].nd);
            else std::snprintf(lead, sizeof lead, " %-10.2f", c.entries[g].vd);
            put(lead);
        }
        put(" ");
        // The tag carries the catalog index g and not the place i, so the first_row of a later
        // event names the right glass in any sort order.
        output_field_tag(0x5000 | kGlassFieldEntry, g);
        put(c.entries[g].name);
        // The last glass ends its line even when the line is not full: 15 glasses at seven per
        // line break after places 6, 13 and 14.
        if (i % per_line == per_line - 1 || i == n - 1) output_newline();
    }
}

namespace {

int catalog_close(const SheetEvent& e)
{
    display_order.clear();
    // Mode 1 leaves the command context pushed for the next opening. Mode 0 alone goes on to
    // assign a glass; other modes just pop the context.
    if (e.mode == 1) return 0;
    pop_context_once(&list_context_pushed);
    if (e.mode != 0) return 0;
    const int n = catalog_count(shown_catalog);
    // A close on an entry takes that entry. Otherwise the glass last selected is taken, which is
    // still glass 0 if opening found no match and nothing was selected since.
    const int glass = e.field == kGlassFieldEntry ? e.first_row : selected_glass;
    if (glass < 0 || glass >= n) return 0;
    const int s = lens.current_surface;
    if (!surface_in_lens(s)) return 0;
    // Read before set_glass, which works on this same surface and may change the flag.
    const bool was_variable = surface_table[s].glass_is_variable != 0;
    int r = set_glass(s, kMediumCatalogGlass, glass_catalogs[shown_catalog].entries[glass].name, 0);
    if (r) return r;
    glass_resolve_needed = 1;
    r = sheet_lens_setup();
    // Done even when lens setup failed, since the surface has its new glass by then; the setup
    // result is still what gets returned.
    if (was_variable) remove_model_glass_variables(s);
    return r;
}

int catalog_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen: {
        // The selection starts on the surface's own glass when the catalog has that name. The
        // match is by name alone and the first hit wins.
        selected_glass = 0;
        const int s = lens.current_surface;
        if (surface_in_lens(s) && surface_table[s].medium_kind == kMediumCatalogGlass) {
            const GlassCatalog& c = glass_catalogs[shown_catalog];
            for (int i = 0; i < catalog_count(shown_catalog); ++i)
                if (std::strncmp(c.entries[i].name, surface_table[s].glass_name, kGlassNameLength) == 0) {
                    selected_glass = i;
                    break;
                }
        }
        flag_set(kBitLensSheetActive);
        push_context_once(&list_context_pushed);
        set_spreadsheet_header_rows(1);
        rebuild_order();
        write_catalog_list();
        return refresh_output();
    }
    case kSheetEventSelected:
        if (e.field == kGlassFieldEntry && e.first_row >= 0 && e.first_row < catalog_count(shown_catalog)) {
            selected_glass = e.first_row;
            show_message_line(1, glass_info_line(e.first_row, shown_catalog).c_str());
        }
        // Hands back an empty text, so no old contents of the buffer show up for the selected
        // item.
        if (e.text && e.text_size > 0) e.text[0] = 0;
        return 0;
    case kSheetEventPick: {
        switch (e.field) {
        case kGlassFieldSortName: sort_mode = kGlassSortCatalog; break;
        case kGlassFieldSortNd: sort_mode = kGlassSortNd; break;
        case kGlassFieldSortVd:
            if (vd_sort_available()) sort_mode = kGlassSortVd;
            break;
        // New figures can change the order as well as the numbers, so this case also goes through
        // the rebuild below.
        case kGlassFieldRecompute: recompute_catalog_nd_vd(); break;
        default: return 0;
        }
        refresh_spreadsheet();
        rebuild_order();
        // The cursor is set by catalog index, so it follows the selected glass to its new place
        // after sorting.
        set_spreadsheet_cursor(0x5000 | kGlassFieldEntry, selected_glass, 0);
        write_catalog_list();
        return refresh_output();
    }
    case kSheetEventTyped: return execute_command_string(e.text_or_empty(), 1);
    case kSheetEventClose: return catalog_close(e);
    default: return 0;
    }
}

// ---- The table-glass sheet ----

GlassCacheEntry* scratch()
{
    // Keeping an index and looking the entry up each time stays right if the cache array moves
    // when it grows. Entry 0 is never a scratch, and an index beyond the current count gives null.
    return scratch_entry > 0 && scratch_entry < glass_cache_count ? &glass_cache[scratch_entry] : nullptr;
}

// Pass false when another entry has taken over the tables: the pointers are then dropped without
// freeing what the other entry now owns. kDispersionNone marks the entry as unused.
void blank_entry(GlassCacheEntry& g, bool free_its_tables)
{
    if (free_its_tables) {
        free_memory(g.table_wavelengths);
        free_memory(g.table_values);
    }
    g.table_wavelengths = g.table_values = nullptr;
    std::memcpy(g.name, kBlankName, sizeof kBlankName);
    g.dispersion_kind = kDispersionNone;
}

// An older used table glass of this name, other than the scratch; -1 when none.
int other_table_glass(const char* padded)
{
    for (int i = 1; i < glass_cache_count; ++i)
        if (i != scratch_entry && glass_cache[i].dispersion_kind == kDispersionTable &&
            std::memcmp(glass_cache[i].name, padded, kGlassNameLength) == 0)
            return i;
    return -1;
}

// Appends a used entry to the cache, fills it from the surface's present indices and makes the
// surface refer to it by name. On failure it returns kSheetFormatted with a message ready, and
// neither the entry count nor the surface has changed.
int make_scratch(int s)
{
    if (glass_cache_count >= glass_cache_capacity && !grow_glass_cache()) {
        format_message_string(kMsgGlassCacheFullSheet, {fmt_int(s)});
        return kSheetFormatted;
    }
    // The reference is taken only after any growth, because growing may move the array.
    const int e = glass_cache_count;
    GlassCacheEntry& g = glass_cache[e];
    // The extra element stays zero, so a list that uses all max_wavelengths places still ends in a
    // zero wavelength.
    g.table_wavelengths = static_cast<double*>(alloc_array(std::size_t(max_wavelengths) + 1, sizeof(double)));
    g.table_values = static_cast<double*>(alloc_array(std::size_t(max_wavelengths) + 1, sizeof(double)));
    if (!g.table_wavelengths || !g.table_values) {
        blank_entry(g, true);
        format_message_string(-503, {fmt_int(s)});
        return kSheetFormatted;
    }
    // Raised only after both tables exist, so a failed allocation never leaves a half-made entry
    // within the used range.
    ++glass_cache_count;
    scratch_entry = e;
    SurfaceRecord& r = surface_table[s];
    char name[kGlassNameLength + 1];
    // A surface without a table glass gets a name made from its number, such as GLASS12 for
    // surface 12; a table glass keeps its name.
    if (r.medium_kind != kMediumTableGlass && r.medium_kind != kMediumTableResolved)
        std::snprintf(name, sizeof name, "GLASS%d", s);
    else
        std::snprintf(name, sizeof name, "%s", r.glass_name);
    pad_glass_name(name, g.name);
    g.dispersion_kind = kDispersionTable;
    g.thermal_kind = g.transmission_kind = 0;
    g.transmission_count = 0;
    g.tce = 0;
    const int n = std::clamp(lens.wavelength_count, 0, max_wavelengths);
    std::fill(g.table_wavelengths, g.table_wavelengths + max_wavelengths + 1, 0.0);
    std::fill(g.table_values, g.table_values + max_wavelengths + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        g.table_wavelengths[i] = lens.wavelength_table[i].wavelength;
        // Starts from the indices the surface has now, so opening the sheet does not by itself
        // change them; a surface without an index table starts at 1.0.
        g.table_values[i] = r.index_table ? r.index_table[i] : 1.0;
    }
    if (g.indices) std::copy(g.table_values, g.table_values + n, g.indices);
    std::memcpy(r.glass_name, g.name, sizeof r.glass_name);
    // The scratch goes before an older glass of its name, so lens setup finds it first.
    const int older = other_table_glass(g.name);
    if (older > 0 && older < scratch_entry) {
        // With the older glass in entry 3 and the scratch in entry 8, the scratch moves to 3 and
        // the older glass to 8. From here on g refers to the older glass, so it must not be used
        // for the scratch any more.
        std::swap(glass_cache[older], glass_cache[scratch_entry]);
        scratch_entry = older;
    }
    // Set back from the resolved kind, and the resolve flag raised, because the entry the surface
    // should use has just been made or moved.
    r.medium_kind = kMediumTableGlass;
    glass_resolve_needed = 1;
    return 0;
}

int table_setup()
{
    glass_resolve_needed = 1;
    return sheet_lens_setup();
}

// Settles the scratch in this order: name it, hand its tables to an older glass of that name or
// keep them, drop an empty last entry, then set up the lens. This happens in every close mode, so
// a later opening makes a fresh scratch.
int table_close(const SheetEvent& e)
{
    const int s = lens.current_surface;
    GlassCacheEntry* g = scratch();
    if (g && surface_in_lens(s)) {
        // The name is asked for only on a close with mode 0; other modes leave a blank name as it
        // is.
        if (e.mode == 0 && std::memcmp(g->name, kBlankName, kGlassNameLength) == 0) {
            ArgumentCell answer;
            char name[kGlassNameLength + 1] = "";
            if (ask_argument(kNameRecord, answer) == 0 && answer.type == kTypeChar && answer.length > 0 && answer.value.p)
                std::snprintf(name, sizeof name, "%s", static_cast<const char*>(answer.value.p));
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
            std::string trimmed(name);
            // For a name of blanks only, find_first_not_of gives npos and the erase empties the
            // whole string. The trimmed copy serves this test alone; the stored name keeps its
            // leading blanks.
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            if (trimmed.empty()) {
                show_message(kMsgTableGlassUnnamed);
                std::snprintf(name, sizeof name, "GLASS%d", s);
            }
            pad_glass_name(name, g->name);
            std::memcpy(surface_table[s].glass_name, g->name, sizeof surface_table[s].glass_name);
        }
        // Becomes true if a positive wavelength stands before the first zero. Without one the
        // table is of no use, and the surface is set to air further down.
        bool any = false;
        for (int i = 0; i < max_wavelengths && g->table_wavelengths[i] != 0; ++i) any = any || g->table_wavelengths[i] > 0;
        // Looked up only now, since the name may have been typed or made up after the scratch was
        // created.
        const int older = other_table_glass(g->name);
        if (older > 0) {
            GlassCacheEntry& o = glass_cache[older];
            free_memory(o.table_wavelengths);
            free_memory(o.table_values);
            // The tables change owner here: the older glass's own were freed first, and the
            // scratch must then be blanked without freeing, or both entries would share freed
            // memory.
            o.table_wavelengths = g->table_wavelengths;
            o.table_values = g->table_values;
            blank_entry(*g, false);
        } else if (!any) {
            blank_entry(*g, true);
        }
        // Only the last entry can be dropped without moving others. A blanked scratch in entry 8
        // of 9 brings the count to 8; one that was swapped down to entry 3 stays there as an
        // unused entry.
        if (scratch_entry == glass_cache_count - 1 && g->dispersion_kind == kDispersionNone) --glass_cache_count;
        scratch_entry = -1;
        const bool was_variable = surface_table[s].glass_is_variable != 0;
        if (!any) set_glass(s, kMediumAir, "AIR", 0);
        glass_resolve_needed = 1;
        const int r = sheet_lens_setup();
        if (was_variable) remove_model_glass_variables(s);
        sheet_close_copy(kMsgTableGlassSheetRevert, e.mode, &table_covered);
        if (e.mode != 1) pop_context_once(&table_context_pushed);
        return r;
    }
    // With no scratch, or a surface outside the lens, there is no glass to settle, but the revert
    // copy and the command context still have to be closed.
    scratch_entry = -1;
    sheet_close_copy(kMsgTableGlassSheetRevert, e.mode, &table_covered);
    if (e.mode != 1) pop_context_once(&table_context_pushed);
    return 0;
}

int table_value(const SheetEvent& e)
{
    GlassCacheEntry* g = scratch();
    const int s = lens.current_surface;
    if (!g || !surface_in_lens(s)) return 0;
    if (e.field == kGlassFieldTableName) {
        char name[kGlassNameLength + 1];
        std::snprintf(name, sizeof name, "%s", e.text_or_empty());
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        pad_glass_name(name, g->name);
        // The scratch and the surface must carry the same padded name, since the surface finds its
        // table glass by name.
        std::memcpy(surface_table[s].glass_name, g->name, sizeof surface_table[s].glass_name);
    } else if (e.field == kGlassFieldTableIndex) {
        const int i = e.first_row;
        if (i < 0 || i >= lens.wavelength_count || i >= max_wavelengths) return 0;
        double v = 0;
        int rc = 0;
        if (!sheet_value_real(e, "index", &v, &rc)) return rc;
        // Zero, negative and vanishingly small indices are refused before anything is stored, so
        // the old value stays in the table.
        if (v < 1e-20) {
            format_message_string(kMsgIndexTooSmall, {fmt_real(1e-20)});
            return kSheetFormatted;
        }
        g->table_values[i] = v;
        if (g->indices) g->indices[i] = v;
    } else {
        return 0;
    }
    // The sheet is redrawn even if setup fails, so the new value is seen; a setup error is
    // returned ahead of one from the redraw.
    const int r = table_setup();
    refresh_spreadsheet();
    write_table_glass_sheet();
    const int o = refresh_output();
    return r ? r : o;
}

int table_events(SheetEvent& e)
{
    const int s = lens.current_surface;
    switch (e.code) {
    case kSheetEventOpen: {
        // Must come before make_scratch, which changes the surface's glass name and medium; a copy
        // saved later would already hold those changes.
        if (!table_covered) save_revert_copy(kMsgTableGlassSheetRevert);
        table_covered = false;
        flag_set(kBitLensSheetActive);
        push_context_once(&table_context_pushed);
        if (!scratch() && surface_in_lens(s)) {
            const int r = make_scratch(s);
            if (r) return r;
        }
        // A set-up failure is shown; the sheet opens all the same, so the indices can be mended.
        if (const int r = table_setup(); r == kSheetFormatted) report_error(r);
        write_table_glass_sheet();
        return refresh_output();
    }
    case kSheetEventEscape: return check_revert_copy_changed(kMsgTableGlassSheetRevert);
    case kSheetEventSelected:
        if (GlassCacheEntry* g = scratch()) {
            if (e.field == kGlassFieldTableIndex && e.first_row >= 0 && e.first_row < lens.wavelength_count)
                sheet_put_real(e, g->table_values[e.first_row]);
            else if (e.field == kGlassFieldTableName) {
                std::string name(g->name);
                // For a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so
                // the erase leaves an empty text to edit.
                name.erase(name.find_last_not_of(' ') + 1);
                e.set_text(name.c_str());
            }
        }
        return 0;
    case kSheetEventValue: return table_value(e);
    case kSheetEventTyped: {
        bool changed = false;
        const int r = sheet_run_typed(e, 1, &changed);
        // A command that failed or changed nothing needs neither a lens setup nor a redraw.
        if (r || !changed) return r;
        const int setup = table_setup();
        refresh_spreadsheet();
        write_table_glass_sheet();
        const int o = refresh_output();
        return setup ? setup : o;
    }
    case kSheetEventClose: return table_close(e);
    default: return 0;
    }
}

}  // namespace

int open_table_glass_sheet()
{
    open_spreadsheet(table_glass_callback, lens.wavelength_count + 4, 0);
    set_sheet_title_message(-570);
    return 0;
}

void write_table_glass_sheet()
{
    set_sheet_title_and_help(1045, -987);
    print_surface_group_line();
    // Without a scratch the sheet can still be drawn: it shows the surface's own glass name and
    // 0.0 for the indices.
    const GlassCacheEntry* g = scratch();
    print_message(-571);
    char name[kGlassNameLength + 1];
    std::snprintf(name, sizeof name, "%-10.10s", g ? g->name : surface_table[lens.current_surface].glass_name);
    // The name gets its field tag only in configuration 1; in the others it is written as plain
    // text.
    if (lens.current_configuration == 1) output_field_tag(0x0800 | kGlassFieldTableName, lens.current_surface);
    put(name);
    output_newline();
    print_message(-572);
    output_newline();
    for (int i = 0; i < lens.wavelength_count && i < max_wavelengths; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, i + 1 >= 100 ? "%3d " : "%2d ", i + 1);
        put(number);
        output_real(lens.wavelength_table[i].wavelength);
        put(" ");
        // The tag's row counts from 0 while the printed number counts from 1, so the line numbered
        // 3 edits table_values[2].
        output_field_tag(kGlassFieldTableIndex, i);
        output_real(g ? g->table_values[i] : 0.0);
        output_newline();
    }
}

// Both event handlers return their codes unshown on every path; passing them through sheet_shown
// here covers all those returns in one place.
int catalog_list_callback(SheetEvent& e) { return sheet_shown(catalog_events(e)); }
int table_glass_callback(SheetEvent& e) { return sheet_shown(table_events(e)); }

}  // namespace vr
