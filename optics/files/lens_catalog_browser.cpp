// The stock lens catalog browser. The search values live in the loaded catalog (integers in
// thousandths of a millimetre, reset by every load); what the sheet shows is kept beside them as
// typed, so a value beyond the search limits still reads back as the user wrote it.
#include "optics/files/lens_catalog_browser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/preview_window.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_catalog.h"
#include "optics/files/lens_catalog_insert.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_services.h"
#include "platform/files.h"

namespace vr {

// Filters the loaded catalog's entries by lens type and by a focal-length and a diameter window,
// sorts and lists the matches, draws the chosen part and inserts it into the lens when the sheet
// closes with mode 0. The sheet and preview callbacks share one CatalogBrowser and the global
// lens_catalog. Sheet events turn into a mode and a wanted entry for filter_catalog_parts, which
// rebuilds or re-sorts the order array, lists it and passes the selection to show_catalog_part.
// List positions index lens_catalog.order, whose values index lens_catalog.entries, and only the
// first match_count slots of order count. A search needs a loaded catalog, and the insertion must
// run before end_catalog_browser clears the open flag.
CatalogBrowser catalog_browser;

namespace {

constexpr double kTiny = 1e-40;
constexpr std::int32_t kSearchLimit = 10000;  // mm, either side of zero

CatalogBrowser& B() { return catalog_browser; }

// Gives direct access to the catalog's own search value, so a write through the pointer changes
// the next search. The index must be 0 to 3, in the same order as the shown array and as the sheet
// fields from kCatalogFieldCentralEfl on.
std::int32_t* search_value(int index)
{
    LensCatalog& c = lens_catalog;
    std::int32_t* values[4] = {&c.central_efl, &c.efl_range, &c.central_diameter, &c.diameter_range};
    return values[index];
}

void show_search_values()
{
    for (int i = 0; i < 4; ++i)
        B().shown[i] = *search_value(i) * 0.001;
}

// Limiting comes before scaling, so the result stays within 10000000 either side of zero and fits
// 32 bits. For example, 12.3456 becomes 12346 and 20000 becomes 10000000.
std::int32_t thousandths(double mm)
{
    const double limited = std::max(-double(kSearchLimit), std::min(double(kSearchLimit), mm));
    return static_cast<std::int32_t>(std::llround(limited * 1000));  // half away from zero
}

// Both ends of the window are included: with centre 50000 and range 500, 50500 passes and 50501
// does not. The difference is taken in 64 bits so that it cannot overflow, and a negative range
// would match nothing.
bool within(std::int32_t value, std::int32_t centre, std::int32_t range)
{
    const std::int64_t d = std::int64_t(value) - centre;
    return d >= -std::int64_t(range) && d <= std::int64_t(range);
}

// The index is not checked, so callers must hold a valid entry number. The reference points into
// the catalog; code that goes on to read part data takes a copy instead.
const LensCatalogEntry& entry(int n) { return lens_catalog.entries[static_cast<std::size_t>(n)]; }

std::string message_of(int n, std::initializer_list<FormatArg> args = {})
{
    char text[512];
    format_message_into(text, sizeof text, n, args);
    return text;
}

// The preview pane made current and left again; without a preview window there is no pane,
// and the picture goes to no window.
struct PreviewPane {
    PreviewPane() { enter_preview_graphics(); }
    ~PreviewPane() { leave_preview_graphics(); }
};

// The header is written from the browser's current state, so the selection and search values must
// be settled before this is called.
void refresh_sheet()
{
    refresh_spreadsheet();
    write_browser_header();
    refresh_output();
}

}  // namespace

// ---- Matching, sorting, listing ----

int compare_catalog_parts(int a, int b)
{
    const LensCatalogEntry &x = entry(a), &y = entry(b);
    auto sign = [](std::int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; };
    // The key that is not sorted on breaks ties: by focal length, parts of 50000 and 50000 with
    // diameters 25000 and 12500 compare as 1, so the smaller diameter comes first. Catalog order
    // compares the entry numbers themselves.
    const std::int64_t de = std::int64_t(x.efl) - y.efl, dd = std::int64_t(x.diameter) - y.diameter;
    switch (B().sort_key) {
    case kSortFocalLength: return sign(de != 0 ? de : dd);
    case kSortDiameter: return sign(dd != 0 ? dd : de);
    default: return sign(std::int64_t(a) - b);
    }
}

// Works on the first match_count slots of order, already filtered and sorted. With a wanted entry
// it looks for that number; if it is not among the matches, position 0 is returned.
int list_catalog_parts(int wanted)
{
    CatalogBrowser& b = B();
    const LensCatalog& c = lens_catalog;
    int position = 0;
    if (wanted < 0) {
        // Distances from the search centre start at these bounds; if no part comes closer,
        // position 0 stays.
        std::int64_t best_first = 10000000, best_second = 10000000;
        for (int i = 0; i < b.match_count; ++i) {
            const LensCatalogEntry& e = entry(c.order[static_cast<std::size_t>(i)]);
            const std::int64_t d = std::llabs(std::int64_t(e.efl) - c.central_efl);
            const std::int64_t g = std::llabs(std::int64_t(e.diameter) - c.central_diameter);
            const std::int64_t first = b.sort_key == kSortDiameter ? g : d;
            const std::int64_t second = b.sort_key == kSortDiameter ? d : g;
            // Diameter distance leads only when sorting by diameter; otherwise focal length leads,
            // in catalog order too. With a centre of 50 and 25 mm, parts of 49/25 and 51/20 tie at
            // 1000, and the second distance, 0 against 5000, picks the first part. The strict
            // comparison keeps the earlier of two equal parts.
            if (first < best_first || (first == best_first && second < best_second)) {
                best_first = first;
                best_second = second;
                position = i;
            }
        }
    } else {
        for (int i = 0; i < b.match_count; ++i)
            if (c.order[static_cast<std::size_t>(i)] == wanted)
                position = i;
    }
    b.highlight = position;
    b.list_lines.clear();
    // The output window is switched for the list lines and put back afterwards, so that later text
    // goes where it went before.
    const int saved_window = output_window;
    reset_preview_list(b.match_count, position);
    output_window = 0;
    for (int i = 0; i < b.match_count; ++i) {
        const LensCatalogEntry& e = entry(c.order[static_cast<std::size_t>(i)]);
        char line[64];
        // The list shows the value being sorted on, so its columns change with the sort key. A
        // focal length of 50000 is written as 50.000, right-aligned in nine columns.
        if (b.sort_key == kSortFocalLength)
            std::snprintf(line, sizeof line, "%9.3f", e.efl * 0.001);
        else if (b.sort_key == kSortDiameter)
            std::snprintf(line, sizeof line, " %7.3f", e.diameter * 0.001);
        else
            std::snprintf(line, sizeof line, "%s", e.name.c_str());
        b.list_lines.push_back(line);
        output_line(line);
    }
    output_window = saved_window;
    return position;
}

// Runs in a fixed order: match, sort, list, then show. The preview graphics entered here are left
// on both paths, and before show_catalog_part, which enters them again for itself.
void filter_catalog_parts(int mode, int wanted)
{
    CatalogBrowser& b = B();
    LensCatalog& c = lens_catalog;
    enter_preview_graphics();
    if (mode > 0) {
        b.match_count = 0;
        // One slot for each entry is the most the loop can fill, so the count never runs past the
        // end. Slots from match_count on may hold old numbers and must not be read.
        c.order.resize(c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const LensCatalogEntry& e = c.entries[i];
            if (e.type == b.lens_type && within(e.efl, c.central_efl, c.efl_range) &&
                within(e.diameter, c.central_diameter, c.diameter_range))
                c.order[static_cast<std::size_t>(b.match_count++)] = static_cast<std::int16_t>(i);
        }
    }
    // Without matches there is no valid position to look up in order, so the picture and list are
    // emptied and the function returns here. The selection of -1 makes the sheet show a blank part
    // name and keeps anything from being inserted.
    if (b.match_count == 0) {
        b.list_lines.clear();
        b.highlight = -1;
        reset_preview_list(0, 0);
        clear_graphics(0);
        draw_frame();
        end_picture(0);
        set_preview_prompt_text(message_of(kMsgCatalogNoMatch));
        leave_preview_graphics();
        b.selected = -1;
        b.surface_count = 0;
        return;
    }
    // A fresh match list is already in ascending entry order, so catalog order needs sorting only
    // when the key has changed on an existing list. Only the matched slots are sorted, and parts
    // equal in both values keep their order.
    if (mode < 0 || b.sort_key != kSortCatalogOrder)
        std::stable_sort(c.order.begin(), c.order.begin() + b.match_count,
                         [](std::int16_t x, std::int16_t y) { return compare_catalog_parts(x, y) < 0; });
    const int position = list_catalog_parts(wanted);
    leave_preview_graphics();
    b.selected = c.order[static_cast<std::size_t>(position)];
    show_catalog_part();
}

// ---- The part shown ----

int parse_part_preview(std::string_view text, double semi_aperture)
{
    CatalogBrowser& b = B();
    // All surfaces are reset, since the previous part may have had more of them or set values this
    // one leaves out. The caller's semi-aperture stands until the part gives its own.
    for (PreviewSurface& s : b.surfaces) {
        s = PreviewSurface{};
        s.semi_aperture = semi_aperture;
    }
    // Counting starts at one because NXT separates surfaces: a part with one NXT has two, and even
    // an empty text counts as one.
    int count = 1;
    // Cut as the insertion cuts, so that a ';' inside a quoted note never starts a command.
    for (const std::string& command : split_part_commands(text)) {
        const std::size_t blank = command.find(' ');
        const std::string word = command.substr(0, blank);
        // A command without an argument reads as 0, and so does one whose argument is not a
        // number, such as a glass name; the glass commands ignore the value.
        const double value = blank == std::string::npos ? 0.0 : std::strtod(command.c_str() + blank + 1, nullptr);
        if (part_command_starts_with(word, "NXT")) {
            ++count;
            continue;
        }
        // Surfaces beyond those the preview holds are counted, not drawn.
        if (count > kPreviewSurfaceLimit)
            continue;
        PreviewSurface& s = b.surfaces[count - 1];
        const bool finite = std::isfinite(value);
        if (part_command_starts_with(word, "RD")) {
            // The part gives a radius, the preview keeps its reciprocal: 50 becomes 0.02. A radius
            // that is zero, nearly zero or not finite gives a flat surface instead of a division
            // by zero.
            s.curvature = finite && std::fabs(value) > kTiny ? 1 / value : 0;
        } else if (part_command_starts_with(word, "CC")) {
            s.conic = finite ? value : 0;
        } else if (part_command_starts_with(word, "AS") && word.size() >= 3 && word[2] >= '0' && word[2] < '0' + kPreviewCoefficients) {
            // The third character is the coefficient's index, 0 to 7, so AS3 fills
            // coefficients[3], which multiplies the height to the sixth power.
            s.coefficients[word[2] - '0'] = finite ? value : 0;
        } else if (part_command_starts_with(word, "TH")) {
            s.thickness = finite ? value : 0;
        } else if (word.size() == 2 && part_command_starts_with(word, "AP")) {
            s.semi_aperture = finite ? std::fabs(value) : semi_aperture;
        } else if (part_command_starts_with(word, "GLA") || part_command_starts_with(word, "GLF")) {
            s.glass = true;
        }
    }
    // Only stored surfaces may be touched from here on, though count can be larger.
    const int drawn = std::min(count, kPreviewSurfaceLimit);
    for (int i = 0; i + 1 < drawn; ++i)
        if (b.surfaces[i].glass) {
            // The two faces of a glass take the larger semi-aperture. Pairs are handled from front
            // to back, so 10, 11, 12 with glass after the first two becomes 11, 12, 12.
            const double a = std::max(b.surfaces[i].semi_aperture, b.surfaces[i + 1].semi_aperture);
            b.surfaces[i].semi_aperture = b.surfaces[i + 1].semi_aperture = a;
        }
    // This is the full count, which can exceed the array; code that indexes surfaces must limit it
    // first. close_event needs the full count to check the room in the lens.
    b.surface_count = count;
    return count;
}

double preview_sag(const PreviewSurface& s, double y)
{
    const double c = s.curvature, y2 = y * y;
    // For a radius of 50, conic 0 and height 10 the root term is 1 - 0.0004 * 100 = 0.96, and the
    // sag is 2 / (1 + 0.9798), about 1.01 mm. A negative term has no real square root, so the
    // function returns before taking it.
    const double root = 1 - (1 + s.conic) * c * c * y2;
    if (root < 0)
        return 0;
    // The polynomial is evaluated from the highest coefficient down in powers of y squared, so
    // coefficient 0 is a constant shift and coefficient 1 goes with y squared.
    double poly = 0;
    for (int k = kPreviewCoefficients - 1; k >= 0; --k)
        poly = poly * y2 + s.coefficients[k];
    return c * y2 / (1 + std::sqrt(root)) + poly;
}

void draw_part_preview(double diameter, double length)
{
    const CatalogBrowser& b = B();
    const int n = std::max(1, std::min(b.surface_count, kPreviewSurfaceLimit));
    // The half height goes in steps, so parts of similar size are drawn at the same scale. The
    // first three are 1.08 times half the largest diameter of their step; a 25 mm part gets 16.2.
    const double h = diameter <= 10 ? 5.4 : diameter <= 30 ? 16.2 : diameter <= 90 ? 48.6 : 80;
    const double a0 = b.surfaces[0].semi_aperture, al = b.surfaces[n - 1].semi_aperture;
    ViewportRect world;
    // The margins follow the end surfaces: a part 6 mm long with semi-apertures of 12.5 spans
    // -6.25 to 12.25.
    world.x_min = -a0 / 2;
    world.x_max = length + al / 2;
    world.y_min = -h;
    world.y_max = h;
    world.extra = 1;  // equal scales
    window_viewport(1, 2, world);
    window_viewport(2, 2, world);
    const double x0 = world.x_min, w = world.x_max - world.x_min;
    // The scale bar runs from -5 to 5 in world units, thus 10 mm high, while its place and end
    // ticks are fractions of the width and keep their proportion in the picture.
    const double x = x0 + 0.03 * w, tick = 0.009 * w;
    move_to(x, -5);
    draw_to(x, 5);
    move_to(x - tick, -5);
    draw_to(x + tick, -5);
    move_to(x - tick, 5);
    draw_to(x + tick, 5);
    move_to(x + 2 * tick, 0);
    set_text_alignment(6, -90);
    set_text_size(1.75, 0, 0);
    draw_graphics_text(message_of(kMsgCatalogScaleBar));
    reset_text_attributes();
    // z is the vertex position of the current surface along the axis, advanced by each thickness.
    double z = 0;
    for (int i = 0; i < n; ++i) {
        const PreviewSurface& s = b.surfaces[i];
        const double a = s.semi_aperture;
        // Thirty-one points run from -a through 0 at k = 15 to +a at k = 30.
        for (int k = 0; k <= 30; ++k) {
            const double y = -a + k * a / 15;
            if (k == 0)
                move_to(z + preview_sag(s, y), y);
            else
                draw_to(z + preview_sag(s, y), y);
        }
        end_picture(0);
        if (s.glass && i + 1 < n) {
            const PreviewSurface& next = b.surfaces[i + 1];
            const double an = next.semi_aperture;
            // The sag depends on y squared alone, so one x value serves both the upper and the
            // lower edge of each face.
            const double xs = z + preview_sag(s, a), xn = z + s.thickness + preview_sag(next, an);
            move_to(xs, -a);
            draw_to(xn, -an);
            move_to(xs, a);
            draw_to(xn, an);
            end_picture(0);
        }
        z += s.thickness;
    }
}

void show_catalog_part()
{
    CatalogBrowser& b = B();
    if (b.selected < 0 || b.selected >= static_cast<int>(lens_catalog.entries.size()))
        return;
    // The entry is held by value, so it stays valid whatever reading the part does to the catalog.
    const LensCatalogEntry e = entry(b.selected);
    const char* type = catalog_type_text(e);
    std::string centred = " ";
    if (type) {
        const int len = static_cast<int>(std::strlen(type));
        // Padding centres the type in 38 columns: 20 characters get 9 blanks in front, and 38 or
        // more get none.
        centred = std::string(static_cast<std::size_t>(len < 38 ? (38 - len) / 2 : 0), ' ') + type;
    }
    PreviewPane pane;
    std::string prompt = message_of(kMsgCatalogPartLine, {fmt_text(centred.c_str()), fmt_text(e.name.c_str()),
                                                          fmt_real(e.diameter * 0.001), fmt_real(e.efl * 0.001),
                                                          fmt_real(e.length * 0.001)});
    // Cleared before the read, so that a part whose data cannot be read leaves no surfaces of the
    // previous one to draw or count.
    b.surface_count = 0;
    if (read_catalog_part(b.selected) == 0)
        parse_part_preview(lens_catalog.buffer, e.diameter / 2000.0);
    if (b.surface_count > kPreviewSurfaceLimit)
        prompt += message_of(kMsgCatalogPreviewCut, {fmt_int(kPreviewSurfaceLimit), fmt_int(b.surface_count)});
    set_preview_prompt_text(prompt);
    clear_graphics(0);
    if (b.surface_count > 0)
        draw_part_preview(e.diameter * 0.001, e.length * 0.001);
}

// ---- The sheet ----

void write_browser_header()
{
    const CatalogBrowser& b = B();
    output_text("Lens Types:  ");
    for (int t = 1; t <= 3; ++t) {
        if (t > 1)
            output_text("  ");
        // Labels count downwards from the first message number, so type 3 uses -450. pick_event
        // tests for the same numbers: types 1 to 3 in row 1 and the sort keys in row 2.
        output_label_text(t, 1, -16, b.lens_type == t, message_of(kMsgCatalogTypeLabels - (t - 1)).c_str());
    }
    output_newline();
    output_text("Sort By:     ");
    output_label_text(kSortFocalLength, 2, -16, b.sort_key == kSortFocalLength, message_of(kMsgCatalogSortFocal).c_str());
    output_text("       ");
    output_label_text(kSortDiameter, 2, -16, b.sort_key == kSortDiameter, message_of(kMsgCatalogSortDiameter).c_str());
    output_text("  ");
    output_label_text(kSortCatalogOrder, 2, -16, b.sort_key == kSortCatalogOrder, message_of(kMsgCatalogSortOrder).c_str());
    output_text("@\n");
    // The focal-length window in row 1, the diameter window in row 2.
    for (int row = 1; row <= 2; ++row) {
        // Row 1 starts at index 0 and row 2 at index 2, which gives fields 101 and 102, then 103
        // and 104, matching the order of shown.
        const int first = 2 * (row - 1);
        output_text(row == 1 ? "Central Efl: " : "Central Dia: ");
        output_field_tag(kCatalogFieldCentralEfl + first, row);
        output_real(b.shown[first]);
        output_text("   +/- Range: ");
        output_field_tag(kCatalogFieldCentralEfl + first + 1, row);
        output_real(b.shown[first + 1]);
        output_text("\n");
    }
    output_text("Catalog:\\5");
    std::string name;
    for (char ch : lens_catalog.name)
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    char text[64];
    // Each format fills 11 columns: 2 + 9, 1 + 10 or 11. A shorter name thus overwrites the whole
    // of a longer one, and short names are set in a little.
    std::snprintf(text, sizeof text, name.size() <= 7 ? "  %-9s" : name.size() <= 9 ? " %-10s" : "%-11s", name.c_str());
    output_field_tag(0x7000 | kCatalogFieldCatalog, kCatalogFieldCatalog);
    output_write(text, 0);
    output_text("   Part Name: ");
    output_field_tag(0x800 | kCatalogFieldPartName, kCatalogFieldPartName);
    if (b.selected >= 0 && b.selected < static_cast<int>(lens_catalog.entries.size()))
        std::snprintf(text, sizeof text, " %-10s", entry(b.selected).name.c_str());
    else
        std::snprintf(text, sizeof text, "%11s", "");
    output_write(text, 0);
    output_text("\n");
}

namespace {

// A typed part name: the search moves to show it, catalog order, the part selected.
int find_typed_part(const char* typed, int* mode, int* wanted)
{
    CatalogBrowser& b = B();
    LensCatalog& c = lens_catalog;
    std::string name;
    for (const char* p = typed; *p; ++p)
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    const int n = find_catalog_part(name);
    // An unknown name leaves the search and selection as they were; the sheet is rewritten from
    // them.
    if (n < 0) {
        format_message_string(kMsgNoSuchPart, {fmt_text(name.c_str())});
        refresh_sheet();
        return kShownMessage;
    }
    const LensCatalogEntry& e = entry(n);
    if (n != b.selected) {
        b.lens_type = e.type;
        // The centre moves only if the part lies outside the window, and the range stays. With 50
        // +/- 5 mm, a part of 53 leaves the centre at 50, while one of 80 moves it to 80. The
        // shown value must follow, or the sheet would disagree with the search.
        if (!within(e.efl, c.central_efl, c.efl_range)) {
            c.central_efl = e.efl;
            b.shown[0] = e.efl * 0.001;
        }
        if (!within(e.diameter, c.central_diameter, c.diameter_range)) {
            c.central_diameter = e.diameter;
            b.shown[2] = e.diameter * 0.001;
        }
    }
    // Naming the part already selected in catalog order leaves mode at 0, and the callback then
    // only rewrites the sheet.
    if (n != b.selected || b.sort_key != kSortCatalogOrder) {
        b.sort_key = kSortCatalogOrder;
        *mode = 1;
        *wanted = n;
    }
    return 0;
}

// The selected part in front of the insertion surface, with text output off (the commands of
// the part report only what must show).
void insert_selected_part()
{
    const CatalogBrowser& b = B();
    if (b.selected < 0 || !b.open)
        return;
    const LensCatalogEntry e = entry(b.selected);
    if (read_catalog_part(b.selected) != 0)
        return;
    // The text is copied out of the catalog's shared buffer, so the insertion works on its own
    // data.
    const std::string data = lens_catalog.buffer;
    // The former state is restored rather than output simply switched on, since it may have been
    // off already.
    const bool was_on = text_output_enabled();
    set_text_output_enabled(false);
    insert_catalog_part(data, e.name, e.type, e.diameter / 2000.0);
    set_text_output_enabled(was_on);
}

// Mode 0 accepts the part; other modes only end the browser. The insertion and magnification come
// before end_catalog_browser, which clears both the open flag and the request they depend on.
int close_event(int mode)
{
    CatalogBrowser& b = B();
    int result = 0;
    if (mode == 0 && b.selected >= 0) {
        // The full surface count is tested before anything is inserted, so a part too large for
        // the lens changes nothing.
        if (lens.image_surface + b.surface_count > max_surfaces) {
            format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
            result = kShownMessage;
        } else {
            insert_selected_part();
            if (b.magnification_requested)
                adjust_catalog_magnification(b.magnification);
        }
    }
    end_catalog_browser();
    if (mode == 0 && result == 0 && !flag_test(kBitQuiet) && flag_test(kBitLensEntry))
        result = extend_lens_command();
    return result;
}

// Sets mode to 1 only when a new search is needed. Input that is not a usable number returns 0
// with mode unchanged, and the callback puts the old value back on the sheet.
int value_event(SheetEvent& e, int* mode, int* wanted)
{
    CatalogBrowser& b = B();
    if (e.field >= kCatalogFieldCentralEfl && e.field <= kCatalogFieldDiameterRange) {
        double v = 0;
        if (e.value_type == kCellReal)
            v = e.real_value;
        else if (e.value_type == kCellInt)
            v = e.int_value;
        else {
            // Reading stops at the first character that does not belong to a number, so "50mm"
            // counts as 50; text with no number at the start is ignored.
            char* end = nullptr;
            v = std::strtod(e.text_or_empty(), &end);
            if (end == e.text_or_empty())
                return 0;
        }
        // strtod also accepts words for infinity and not-a-number, which must not reach the shown
        // values.
        if (!std::isfinite(v))
            return 0;
        const int i = e.field - kCatalogFieldCentralEfl;
        b.shown[i] = v;
        std::int32_t n = thousandths(v);
        // A range is a distance, so its sign is dropped for the search: -5 stays on the sheet as
        // typed, while 5000 is searched with.
        if (e.field == kCatalogFieldEflRange || e.field == kCatalogFieldDiameterRange)
            n = std::abs(n);
        *search_value(i) = n;
        *mode = 1;
        return 0;
    }
    if (e.field == kCatalogFieldPartName)
        return find_typed_part(e.text_or_empty(), mode, wanted);
    return 0;
}

// A new lens type changes which parts match and needs a rebuild (1); a new sort key only reorders
// them (-1). Picking the current choice again leaves mode at 0 and costs no new list.
int pick_event(SheetEvent& e, int* mode)
{
    CatalogBrowser& b = B();
    if (e.first_row == 1 && e.field >= 1 && e.field <= 3) {
        if (e.field != b.lens_type) {
            b.lens_type = e.field;
            *mode = 1;
        }
    } else if (e.first_row == 2 && e.field >= kSortCatalogOrder && e.field <= kSortDiameter) {
        if (e.field != b.sort_key) {
            b.sort_key = e.field;
            *mode = -1;
        }
    } else if (e.first_row == kCatalogFieldCatalog) {
        return execute_command_string("select_lens_catalog", 0);
    }
    return 0;
}

}  // namespace

// Events that can change the search leave the switch with a mode and perhaps a wanted entry, and
// share the filtering at the end; the others return directly.
int catalog_sheet_callback(SheetEvent& e)
{
    CatalogBrowser& b = B();
    int mode = 0, wanted = -1, result = 0;
    switch (e.code) {
    case kSheetEventOpen:
        b.open = true;
        // The fields are filled from the catalog's values before the header prints them.
        show_search_values();
        write_browser_header();
        return refresh_output();
    case kSheetEventSelected:
        if (e.field >= kCatalogFieldCentralEfl && e.field <= kCatalogFieldDiameterRange) {
            std::string text = format_real(b.shown[e.field - kCatalogFieldCentralEfl], 2, 0);
            text.erase(0, text.find_first_not_of(' '));
            e.set_text(text.c_str());
        } else if (e.field == kCatalogFieldPartName) {
            e.set_text(b.selected >= 0 && lens_catalog_loaded() ? entry(b.selected).name.c_str() : "");
        }
        return 0;
    case kSheetEventPick:
        result = pick_event(e, &mode);
        if (e.first_row == kCatalogFieldCatalog)
            return result;
        break;
    case kSheetEventValue:
        result = value_event(e, &mode, &wanted);
        if (result != 0)
            return result;
        if (mode == 0) {
            refresh_sheet();
            return 0;
        }
        break;
    case kSheetEventTyped:
        return execute_command_string(e.text_or_empty(), 0);
    case kSheetEventClose:
        return close_event(e.mode);
    case kSheetEventEscape:
        return 0;
    default:
        return 0;
    }
    // Filtering comes first because it settles the selected part, whose name the sheet then
    // prints.
    if (mode != 0 && lens_catalog_loaded()) {
        filter_catalog_parts(mode, wanted);
        refresh_sheet();
    }
    return result;
}

int catalog_preview_callback(int event, double, double, int line)
{
    CatalogBrowser& b = B();
    if (b.match_count == 0 || !lens_catalog_loaded())
        return 0;
    switch (event) {
    case 3:
        if (line >= 0 && line < b.match_count) {
            // The list line is a position among the matches and must go through order to become an
            // entry number.
            const int n = lens_catalog.order[static_cast<std::size_t>(line)];
            b.highlight = line;
            if (n != b.selected)
                b.selected = n;
            show_catalog_part();
            // The sheet is rewritten only while it is the topmost level, so a sheet opened above
            // it is not overwritten.
            if (sheet_level_count > 0 && sheet_levels[sheet_level_count - 1].callback == catalog_sheet_callback)
                refresh_sheet();
        }
        return 0;
    case 4:
        request_close_spreadsheet();
        return 0;
    case 7:
        b.data_file_open = false;
        return 0;
    default:
        return 0;
    }
}

// ---- Opening and ending ----

int open_lens_catalog_browser()
{
    CatalogBrowser& b = B();
    b.data_file_open = false;
    if (!lens_catalog_loaded())
        return kMsgNoCatalogLoaded;
    {
        // The file is opened only to learn whether it can be read, before any window appears; the
        // handle goes out of scope with this block.
        pf::File f = pf::open_file(lens_catalog.folder + "/" + lens_catalog.name + ".dat", "rb");
        if (!f)
            return kMsgNoCatalogLoaded;
    }
    b.data_file_open = true;
    open_preview_window(message_of(kMsgCatalogTitle).c_str(), kCatalogHelp, catalog_preview_callback);
    // An open sheet is reused instead of stacked a second time. The open flag itself is set by the
    // sheet's open event.
    if (!b.open) {
        open_spreadsheet(catalog_sheet_callback, 5, 1);
        set_sheet_title_message(kMsgCatalogTitle);
    }
    // The old number may belong to another catalog, so it is dropped before the new search picks
    // the part nearest the centre.
    b.selected = -1;
    filter_catalog_parts(1, -1);
    return 0;
}

int open_lens_catalog_command()
{
    if (current_command == kRowCatalogInsert)
        return insert_catalog_part_command();
    if (current_command == kRowCatalogBrowser) {
        // The argument is limited to the surfaces that exist: with the image at 7, 12 becomes 7
        // and -3 becomes 0. Without an argument the current surface stays.
        if (argument_present(0))
            lens.current_surface = std::max(0, std::min(argument_int(0), lens.image_surface));
    } else if (current_command == kRowCatalogBrowserHere) {
        if (lens.current_surface == 0)
            return kMsgCatalogObjectSurface;
    } else {
        return 0;
    }
    return open_lens_catalog_browser();
}

int refresh_browser_after_select()
{
    CatalogBrowser& b = B();
    if (!b.open)
        return 0;
    if (int e = open_lens_catalog_browser()) {
        // With the flag cleared first, insert_selected_part returns at once should a close event
        // follow.
        b.open = false;
        request_close_spreadsheet();
        return e;
    }
    // Loading a catalog resets its search values, so the copies on the sheet are taken afresh
    // before it is redrawn.
    show_search_values();
    refresh_sheet();
    return 0;
}

// The request is kept until the browser ends; close_event applies it after inserting the part, and
// a cancelled browser discards it.
void request_catalog_magnification(double m)
{
    B().magnification_requested = true;
    B().magnification = m;
}

// Lens type and sort key are kept, so the next browser opens with the same choices.
void end_catalog_browser()
{
    CatalogBrowser& b = B();
    // The search sheet is a level of the spreadsheet window: its list and picture go with it.
    if (b.open)
        close_preview_window();
    b.data_file_open = false;
    b.open = false;
    b.magnification_requested = false;
    b.magnification = 0;
}

void reset_catalog_browser_for_tests() { catalog_browser = CatalogBrowser{}; }

}  // namespace vr
