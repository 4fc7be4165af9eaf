// The row printers of the surface data table, pickups, solves, apertures and refractive indices.
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/files/lens_listings.h"
#include "optics/files/listing_support.h"
#include "optics/lens/lens_group_commands.h"

namespace vr {

namespace {

constexpr int kPrefCurvatureMode = 58;
constexpr int kPrefSurfaceLabels = 79;

// True when some surface's skip link jumps over s.
bool skipped_surface(int s)
{
    // Only an earlier surface can jump over s. A link from 2 to 5 marks surfaces 3 and 4; for 5
    // itself the test 5 > 5 fails, so the landing surface is not marked.
    for (int k = 0; k < s; ++k) {
        const int to = surface_table[k].skip_to_surface;
        if (to > s) return true;
    }
    return false;
}

// Label and number both fill five columns (" AST " or "%3d  "), so what follows lines up with
// labels on or off. The first match wins: a stop that is also the reference surface, or is jumped
// over, shows AST.
void surface_column(int s)
{
    if (pref_flag(kPrefSurfaceLabels)) {
        const char* label = nullptr;
        if (s == 0) label = "OBJ";
        else if (s == lens.aperture_stop_surface) label = "AST";
        else if (s == lens.reference_surface) label = "RFS";
        else if (s == lens.image_surface) label = "IMS";
        else if (skipped_surface(s)) label = "SKP";
        if (label) {
            lf(" %s ", {fmt_text(label)});
            return;
        }
    }
    lf("%3d  ", {fmt_int(s)});
}

// Kinds not named here count as solves and give S, except inside a nonsequential group. A variable
// curvature keeps its V even there, unlike a variable thickness in thickness_marker.
char curvature_marker(const SurfaceRecord& r)
{
    switch (r.curvature_solve_kind) {
    case kCurvatureGiven: return r.curvature_is_variable ? 'V' : ' ';
    case kCurvaturePickup:
    case kCurvaturePickupReversed: return 'P';
    case kCurvatureFixed: return 'F';
    case kCurvatureRTF: return 'T';
    default: return inside_nonsequential(r) ? ' ' : 'S';
    }
}

char thickness_marker(const SurfaceRecord& r)
{
    const int k = r.thickness_solve_kind;
    if (k == kThicknessGiven) return r.thickness_is_variable && !inside_nonsequential(r) ? 'V' : ' ';
    // The range test takes in the pickup kinds at one go, so their values must stay consecutive
    // from kThicknessPickup to kThicknessLNM. pickup_row relies on the same order.
    if (k >= kThicknessPickup && k <= kThicknessLNM) return 'P';
    if (k == kThicknessFixed) return 'F';
    if (k == kThicknessPY || k == kThicknessPYC || k == kThicknessET || k == 10)
        return inside_nonsequential(r) ? ' ' : 'S';
    return ' ';
}

// At most four letters come together: A or R, then one of P, S and F, then K, then X. The
// five-character field in surface_data_row therefore never cuts them.
std::string aperture_markers(int s, const SurfaceRecord& r)
{
    std::string m;
    if (s == lens.aperture_stop_surface) m += 'A';
    else if (s == lens.reference_surface) m += 'R';
    if (r.aperture_kind == kAperturePickup) m += 'P';
    else if (r.aperture_kind == kApertureComputed) m += 'S';
    else if (r.aperture_kind == kApertureFixed) m += 'F';
    if (r.aperture_checked) m += 'K';
    if (r.special_aperture_count > 0) m += 'X';
    return m;
}

char glass_marker(const SurfaceRecord& r)
{
    switch (r.medium_kind) {
    case kMediumCatalogGlass: return 'C';
    case kMediumModelGlass:
    case kMediumModelResolved: return r.glass_is_variable ? 'V' : 'M';
    case kMediumGlassPickup: return 'P';
    case kMediumCatalogFixed:
    case kMediumAirFixed: return 'F';
    default: return ' ';
    }
}

// A text cut or padded to exactly width characters.
std::string fixed_width(const char* text, int width)
{
    // A null text counts as empty and comes back as blanks, which lets surface_data_row pass a
    // surface's note without testing it first.
    std::string t = text ? text : "";
    // Cutting first keeps the pad count in the next step at 0 or more; a negative one would become
    // a huge length in the cast to size_t.
    if (static_cast<int>(t.size()) > width) t.resize(static_cast<std::size_t>(width));
    t.append(static_cast<std::size_t>(width - static_cast<int>(t.size())), ' ');
    return t;
}

}  // namespace

// Prints one table row from left to right: surface, curvature or radius, thickness, aperture,
// medium, special data mark and note. The first surface of a group stands for the group, and its
// inner surfaces appear only when lens.gprt is set.
void surface_data_row()
{
    const int s = listing.surface;
    const SurfaceRecord& r = listed_surface();
    const bool curvatures = listing.surface_kind == kListCurvatures;
    if (listing.first_row) {
        lmsg(curvatures ? -1663 : -1555);
        lnl();
        luser(lens.title);
        lnl();
        lmsg(curvatures ? -1553 : -1554);
        lnl();
    }
    const bool gprt = lens.gprt != 0;
    // The heading is already out at this point, but nothing_printed is not yet cleared, so a
    // hidden member does not count as output.
    if (r.group_position == 2 && !gprt) return;
    listing.nothing_printed = false;

    const bool nsg_member = r.group_kind == kGroupNonSequential && (r.group_position == 2 || r.group_position == 3);
    // A blank line sets off a new element: it is due when the medium in front of s has index 1.0
    // at the first wavelength. Surfaces after a total internal reflection and those inside or
    // closing a nonsequential group stay joined to the row above. The test s > 0 guards the access
    // to s - 1.
    if (s > 0 && surface_index(s - 1, 0) == 1.0 && !surface_table[s - 1].total_internal_reflection && !nsg_member)
        lnl();
    surface_column(s);

    // Curvature column: a group's name on its first surface, its last surface's note, or the
    // curvature or radius.
    bool group_sum = false;
    bool note_in_column = false;
    double thickness = inside_nonsequential(r) ? 0.0 : r.thickness;
    if (!gprt && r.group_kind != kGroupNone && r.group_position == 1) {
        // strspn counts the leading blanks; when they make up the whole name, the name of the
        // group's kind is shown instead.
        const char* name = r.group_name[0] && std::strspn(r.group_name, " ") != std::strlen(r.group_name)
                               ? r.group_name
                               : group_kind_name(r.group_kind, 0);
        lt(" ");
        luser(fixed_width(name, 11).c_str());
        if (r.group_kind != kGroupNonSequential) {
            group_sum = true;
            const int end = group_end(s);
            thickness = 0;
            // If group_end gives 6 for a group starting at 3, this adds the thicknesses of 3, 4
            // and 5 and leaves out that of 6, which is printed on its own row.
            for (int k = s; k < end && k <= lens.image_surface; ++k) thickness += surface_table[k].thickness;
        }
    } else if (!gprt && r.group_kind != kGroupNone && r.group_position == 3) {
        lt(" ");
        luser(fixed_width(r.note, 11).c_str());
        note_in_column = true;
    } else {
        // A curvature this close to 0 is a plane; it prints as 0, which also avoids dividing by it
        // for the radius.
        const bool flat = r.curvature > -1e-40 && r.curvature < 1e-40;
        lput(flat ? 0.0 : curvatures ? r.curvature : 1.0 / r.curvature);
    }
    lf(" %c ", {fmt_char(curvature_marker(r))});

    lreal(thickness);
    lf(" %c ", {fmt_char(group_sum ? ' ' : thickness_marker(r))});

    lreal(r.aperture_radius);
    lf(" %s", {fmt_text(fixed_width(aperture_markers(s, r).c_str(), 5).c_str())});

    if (s == lens.image_surface) {
        // Thirteen blanks replace the ten characters of the glass name and the three of its
        // marker, so the mark for special data stays in its column.
        lspaces(13);
    } else {
        const bool fixed_group = r.group_position == 1 && r.group_kind != kGroupNone &&
                                 (r.medium_kind == kMediumCatalogFixed || r.medium_kind == kMediumAirFixed);
        luser(fixed_group ? "     FIXED" : fixed_width(r.glass_name, 10).c_str());
        lf(" %c ", {fmt_char(glass_marker(r))});
    }
    lf("%c ", {fmt_char(has_special_data(s) ? '*' : ' ')});

    if (has_note(r) && !note_in_column) {
        // A note of up to 14 characters ends the row; a longer one is printed whole on the next
        // line.
        if (std::strlen(r.note) > 14) {
            lnl();
            luser(r.note);
        } else {
            lt(" ");
            luser(r.note);
        }
    }
    lnl();
}

// ---- Pickups ----

namespace {

// One pickup ready to print. The second number and the factor count only when their flags are set;
// a letter other than 0 marks a special aperture, which is printed with its own letter and its
// source's.
struct PickupItem {
    const char* keyword;
    int source;
    bool has_second;
    int second;
    bool has_factor;
    double factor;
    char letter = 0, source_letter = 0;  // lettered apertures
};

// Pickups with a factor or a second number take a line each; the others share lines of up to four.
// The surface number stands on the first line only, which any_line keeps track of.
void print_pickups(const std::vector<PickupItem>& items)
{
    int on_line = 0;  // items on the current shared line
    bool line_started = false;
    auto start_line = [&] {
        if (!line_started) {
            lf("%3d", {fmt_int(listing.surface)});
            line_started = true;
        } else {
            lt("    ");
        }
    };
    bool any_line = false;
    for (const PickupItem& p : items) {
        if (p.has_factor || p.has_second) {
            if (on_line > 0) {
                lnl();
                on_line = 0;
            }
            if (!any_line) {
                lf("%3d", {fmt_int(listing.surface)});
            } else {
                lt("   ");
            }
            any_line = true;
            line_started = true;
            lf("  %s %3d", {fmt_text(p.keyword), fmt_int(p.source)});
            // The four blanks match the width of %4d, so the factors stay in one column.
            if (p.has_second)
                lf("%4d", {fmt_int(p.second)});
            else
                lt("    ");
            if (p.has_factor) lput(p.factor);
            lnl();
            continue;
        }
        if (on_line == 0) {
            if (!any_line) lf("%3d", {fmt_int(listing.surface)});
            else lt("    ");
            any_line = true;
        }
        if (p.letter)
            lf("  %s %c %d %c", {fmt_text(p.keyword), fmt_char(p.letter), fmt_int(p.source), fmt_char(p.source_letter)});
        else
            lf("  %s %3d", {fmt_text(p.keyword), fmt_int(p.source)});
        // The fourth item closes its line: six plain pickups in a row give one line of four and
        // one of two, and the second is closed after the loop.
        if (++on_line == 4) {
            lnl();
            on_line = 0;
        }
    }
    if (on_line > 0) lnl();
    (void)start_line;
}

}  // namespace

void pickup_row()
{
    const SurfaceRecord& r = listed_surface();
    if (listing.first_row) {
        lmsg(-1564);
        lnl();
    }
    std::vector<PickupItem> items;
    if (r.medium_kind == kMediumGlassPickup)
        items.push_back({"GLA ", r.glass_pickup_surface, false, 0, false, 0});
    if (r.curvature_solve_kind == kCurvaturePickup || r.curvature_solve_kind == kCurvaturePickupReversed) {
        const double f = r.curvature_solve_value;
        items.push_back({r.curvature_solve_kind == kCurvaturePickup ? "CV  " : "CVM ", r.curvature_pickup_surface,
                         false, 0, f != 0, f});
    }
    const int tk = r.thickness_solve_kind;
    if (tk >= kThicknessPickup && tk <= kThicknessLNM) {
        // The kind itself is the index, so the four pickup kinds must have the values 1 to 4 in
        // this order; the empty entry only fills place 0.
        static const char* const names[] = {"", "TH  ", "THM ", "LN  ", "LNM "};
        const bool second = tk == kThicknessLN || tk == kThicknessLNM;
        const double f = r.thickness_solve_value;
        items.push_back({names[tk], r.thickness_pickup_surface, second, r.thickness_pickup_surface2, f != 0, f});
    }
    if (r.aperture_kind == kAperturePickup)
        items.push_back({"AP  ", r.aperture_pickup_surface, false, 0, false, 0});
    if (r.coordinates && r.coordinates->pickup_sign != 0)
        items.push_back({r.coordinates->pickup_sign < 0 ? "TDM " : "TD  ", r.coordinates->link_surface, false, 0,
                         false, 0});
    // The second number here is the record's count, not a surface.
    if (r.diffractive && r.diffractive->pickup_surface != 0)
        items.push_back({"DFC ", r.diffractive->pickup_surface, true, r.diffractive->count, false, 0});
    for (int k = 0; k < r.special_aperture_count && r.special_apertures; ++k) {
        const SpecialApertureEntry& a = r.special_apertures[k];
        if (a.pickup_surface == 0) continue;
        PickupItem p{"SAP ", a.pickup_surface, false, 0, false, 0};
        p.letter = a.letter;
        p.source_letter = a.pickup_letter ? a.pickup_letter : ' ';
        items.push_back(p);
    }
    if (items.empty()) return;
    listing.nothing_printed = false;
    print_pickups(items);
}

// ---- Solves ----

void solve_row()
{
    const SurfaceRecord& r = listed_surface();
    if (listing.first_row) {
        lmsg(-1566);
        lnl();
    }
    bool printed = false;
    // Puts the surface number in front of the first solve only. A surface without solves never
    // gets here, so it prints no row and does not clear nothing_printed.
    auto start = [&] {
        if (!printed) {
            lf("%3d", {fmt_int(listing.surface)});
            listing.nothing_printed = false;
            printed = true;
        }
    };
    const char* cv = nullptr;
    switch (r.curvature_solve_kind) {
    case kCurvaturePU: cv = "PU  "; break;
    case kCurvaturePUC: cv = "PUC "; break;
    case kCurvaturePI: cv = "PI  "; break;
    case kCurvaturePIC: cv = "PIC "; break;
    case kCurvatureAL:
    case kCurvatureALC:
        start();
        lf("  %s", {fmt_text(r.curvature_solve_kind == kCurvatureAL ? "AL  " : "ALC ")});
        break;
    default: break;
    }
    if (cv) {
        start();
        lf("  %s", {fmt_text(cv)});
        lput(r.curvature_solve_value);
    }
    const int tk = r.thickness_solve_kind;
    if (tk == kThicknessPY || tk == kThicknessPYC) {
        start();
        lf("  %s", {fmt_text(tk == kThicknessPY ? "PY  " : "PYC ")});
        lput(r.thickness_solve_value);
    } else if (tk == kThicknessET) {
        start();
        lf("  %s", {fmt_text("ET  ")});
        lput(r.thickness_solve_value);
        lput(r.thickness_solve_value2);
    }
    if (printed) lnl();
}

// ---- Apertures ----

void aperture_row()
{
    const SurfaceRecord& r = listed_surface();
    if (listing.first_row) {
        lmsg(-1568);
        lnl();
        lmsg(-1569);
        lnl();
    }
    lsurface_start();
    const char* kind = nullptr;
    switch (r.aperture_kind) {
    case kApertureComputed: kind = "CMP"; break;
    case kApertureGiven: kind = "SPC"; break;
    case kAperturePickup: kind = "PKP"; break;
    case kApertureFixed: kind = "FIX"; break;
    default: break;
    }
    if (kind) lf("  %s ", {fmt_text(kind)});
    lput(r.aperture_radius);
    if (r.aperture_checked) lt("  CHK");
    lnl();
    if (r.special_aperture_count <= 0 || !r.special_apertures) return;

    int largest = 0;
    for (int k = 0; k < r.special_aperture_count; ++k)
        if (r.special_apertures[k].group > largest) largest = r.special_apertures[k].group;
    // Sorts the entries by group without moving them: one pass for each number from 0 to the
    // largest. Entries in groups 0 and 2 give two headings, since the pass for group 1 finds
    // nothing.
    for (int g = 0; g <= largest; ++g) {
        bool heading = false;
        for (int k = 0; k < r.special_aperture_count; ++k) {
            const SpecialApertureEntry& a = r.special_apertures[k];
            if (a.group != g) continue;
            if (!heading) {
                lmsg(-1783, {fmt_int(g)});
                lnl();
                heading = true;
            }
            lf("     %c  %s  ", {fmt_char(a.letter), fmt_text("ATP")});
            static const int type_messages[] = {0, -617, -618, -613, -614};
            if (a.type >= 1 && a.type <= 4) lmsg(type_messages[a.type]);
            lf(" %s   ", {fmt_text("AAC")});
            // Actions 1, 2 and 4 give messages -626, -627 and -629; any other action prints no
            // word.
            if (a.action == 1 || a.action == 2 || a.action == 4) lmsg(-625 - a.action);
            if (a.type == 1 || a.type == 2) {
                lf(" %s ", {fmt_text("AAN")});
                lput_line(a.values[8]);
                lspaces(8);
                const char* names[] = {"AX", "AX", "AY", "AY"};
                // For types 1 and 2 the X pair lies in values 4 and 5, the Y pair in 0 and 1, and
                // AAN in 8. special_aperture_lines in surface_lines.cpp uses the same places, so
                // both must change together.
                const int index[] = {4, 5, 0, 1};
                for (int i = 0; i < 4; ++i) {
                    lf(i == 0 ? "%s%d " : "  %s%d ", {fmt_text(names[i]), fmt_int(i % 2 + 1)});
                    lput(a.values[index[i]]);
                }
                lnl();
            } else if (a.type == 3 || a.type == 4) {
                lnl();
                const int corners = a.type == 4 ? 4 : 3;
                for (int axis = 0; axis < 2; ++axis) {
                    lspaces(8);
                    for (int i = 0; i < corners; ++i) {
                        lf(i == 0 ? "AV%c%d" : "  AV%c%d", {fmt_char(axis == 0 ? 'X' : 'Y'), fmt_int(i + 1)});
                        lput(a.values[axis == 0 ? 4 + i : i]);
                    }
                    lnl();
                }
            } else {
                lnl();
            }
        }
    }
    lnl();
}

// ---- Refractive indices ----

namespace {

void glass_column(int s)
{
    luser(fixed_width(surface_table[s].glass_name, 10).c_str());
}

}  // namespace

void index_row()
{
    const int s = listing.surface;
    const SurfaceRecord& r = listed_surface();
    const int count = lens.wavelength_count;
    if (listing.first_row) {
        lmsg(-1556);
        lnl();
        if (count < 3) {
            lmsg(-1559);
            for (int w = 1; w <= count; ++w) lmsg(-1560, {fmt_int(w)});
            lmsg(-1777);
            lnl();
        } else {
            lmsg(-1557);
            lnl();
            // Wavelengths from 4 on get heading lines of four, as the values do below: nine
            // wavelengths make lines of 3, 4 and 2.
            for (int w = 4; w <= count; w += 4) {
                lspaces(19);
                for (int k = w; k < w + 4 && k <= count; ++k) lmsg(-1560, {fmt_int(k)});
                lnl();
            }
        }
    }
    lsurface_start();
    if (s == lens.image_surface) {
        lmsg(-1759);
        lnl();
        return;
    }
    glass_column(s);
    for (int w = 0; w < 3 && w < count; ++w) lput(surface_index(s, w));
    // The Abbe number, (n1 - 1) / (n2 - n3), needs three wavelengths. Indices 1.5168, 1.5224 and
    // 1.5143 give 0.5168 / 0.0081, about 63.8. Equal second and third indices print 0 instead of
    // dividing by 0.
    if (count >= 3) {
        const double d = surface_index(s, 1) - surface_index(s, 2);
        lput(d == 0 ? 0.0 : (surface_index(s, 0) - 1.0) / d);
    }
    lput(r.tce);
    lnl();
    for (int w = 3; w < count; w += 4) {
        lspaces(19);
        for (int k = w; k < w + 4 && k < count; ++k) lput(surface_index(s, k));
        lnl();
    }
}

// Lists the indices alone, five to a line, without the Abbe number and the expansion coefficient
// of index_row.
void all_indices_row()
{
    const int s = listing.surface;
    const int count = lens.wavelength_count;
    if (listing.first_row) {
        lmsg(-1848);
        lnl();
        lmsg(-1849);
        for (int w = 1; w <= count; ++w) {
            // With w counted from 1, a new line starts before wavelengths 6, 11 and so on. The
            // value loop counts from 0 and breaks at 5 and 10, the same wavelengths; the two tests
            // must stay in step.
            if (w > 1 && (w - 1) % 5 == 0) {
                lnl();
                lspaces(19);
            }
            lmsg(-1850, {fmt_int(w)});
        }
        lnl();
    }
    lsurface_start();
    if (s == lens.image_surface) {
        lmsg(-1759);
        lnl();
        return;
    }
    glass_column(s);
    for (int w = 0; w < count; ++w) {
        if (w > 0 && w % 5 == 0) {
            lnl();
            lspaces(19);
        }
        lput(surface_index(s, w));
    }
    lnl();
}

}  // namespace vr
