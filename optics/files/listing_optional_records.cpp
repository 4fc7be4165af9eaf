// The special data listings: the summary of which special data each surface carries and the
// detail listing of each kind.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "optics/files/lens_listings.h"
#include "optics/files/listing_support.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_group_commands.h"

namespace vr {

namespace {

// Number of the preference that print_coefficients reads to decide whether zero coefficients are
// left out.
constexpr int kPrefNonZeroSpecial = 60;

// The summary names in their order, with the detail kind each one stands for.
struct SummaryName {
    const char* name;
    int kind;
};
// The order here is the order of the names on a summary line. list_special_data fills its found
// flags from this table alone, so a kind in kDetailOrder gets a detail listing only if it also has
// an entry here.
constexpr SummaryName kSummary[] = {
    {"SFN", kListNotes},      {"ADO", kListConics},      {"PAS", kListAspheres},
    {"PSP", kListSplines},    {"PDF", kListDiffractive}, {"HOE", kListHolograms},
    {"TDC", kListCoordinates}, {"GRN", kListGradients},  {"BDA", kListBoundary},
    {"SFT", kListFeatures},   {"PPF", kListPerfectLenses},
};
// The detail listings run in this order.
constexpr int kDetailOrder[] = {kListNotes, kListConics, kListAspheres, kListSplines,
                                kListDiffractive, kListHolograms, kListCoordinates,
                                kListGradients, kListFeatures, kListPerfectLenses, kListBoundary};

// Shared by the summary and conic_row, so both agree on which surfaces count. A surface whose
// conic constant is zero still counts when it carries a standard polynomial.
bool has_conic_or_polynomial(const SurfaceRecord& r)
{
    return r.conic != 0 || (r.asphere && r.asphere->kind == kAsphereStandard);
}

// Decides whether one surface carries data of one kind, from the record alone and without
// printing. A kind with no case here counts as absent. These tests need to stay in step with the
// early returns of the row functions, or the summary would name data that the detail listing
// leaves out.
bool summary_has(int surface, int kind)
{
    const SurfaceRecord& r = surface_table[surface];
    switch (kind) {
    case kListNotes: return has_note(r);
    case kListConics: return has_conic_or_polynomial(r);
    case kListAspheres: return r.asphere && r.asphere->kind > 0;
    case kListSplines: return r.spline != nullptr;
    case kListDiffractive: return r.diffractive != nullptr;
    case kListHolograms: return r.hologram != nullptr;
    // Either part is enough, because coordinate_row prints a return link even on a surface with no
    // decenters or tilts.
    case kListCoordinates: return r.coordinates || r.return_link;
    case kListGradients: return r.grin != nullptr;
    case kListBoundary: return r.boundary != nullptr;
    case kListFeatures: return has_other_features(surface);
    case kListPerfectLenses: return r.perfect_lens != nullptr;
    default: return false;
    }
}

// A labelled coefficient: the label's text and whether a blank goes before the value.
struct Coefficient {
    std::string label;
    bool blank;
    double value;
};

// Four to a line after five blanks; with Non_zero_special_data on only the coefficients that
// are not zero, the line ended after every fourth and after the last.
void print_coefficients(const std::vector<Coefficient>& list)
{
    const bool non_zero = pref_flag(kPrefNonZeroSpecial) != 0;
    int on_line = 0;
    for (const Coefficient& c : list) {
        // The comparison is negated so that a NaN, which fails it, is skipped together with the
        // zeros. Skipped values do not advance on_line, so the remaining ones close up to four on
        // a line.
        if (non_zero && !(std::fabs(c.value) > 1e-300)) continue;
        // Two blanks keep a label off the value before it.
        lspaces(on_line == 0 ? 5 : 2);
        lt(c.label.c_str());
        if (c.blank) lt(" ");
        lput(c.value);
        if (++on_line == 4) {
            lnl();
            on_line = 0;
        }
    }
    // Ends a line that is only partly filled. With five coefficients the fifth stands alone and is
    // ended here; with four, or with none, the line is already closed and no blank line appears.
    if (on_line > 0) lnl();
}

// Declared ahead because asphere_row and diffractive_row build their labels with it, while its
// body stands after the row functions.
std::string message_label(int n, int value);

// Prints the conic constant and four polynomial coefficients of the current surface on one line,
// or nothing if it has neither.
void conic_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!has_conic_or_polynomial(r)) return;
    // The column heading goes out once, above the first row really printed. The test has to come
    // before lsurface_start, which clears the flag.
    if (listing.nothing_printed) {
        lmsg(-1571);
        lnl();
    }
    lsurface_start();
    lreal(r.conic);
    // Columns past the stored count are filled with zero, so a row has four values after the
    // conic. With a count of 4, coefficients 2 and 3 are printed and then two zeros.
    for (int k = 2; k <= 5; ++k) {
        const bool have = r.asphere && r.asphere->kind == kAsphereStandard && k < r.asphere->count;
        lput(have ? r.asphere->coefficients[k] : 0.0);
    }
    lnl();
}

// Writes a line with the asphere's type and a number derived from its coefficient count, while the
// labelled coefficients are collected in a list. The list is printed only after that line is
// ended, so print_coefficients starts on a fresh line.
void asphere_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.asphere || r.asphere->kind == 0) return;
    const AsphereRecord& a = *r.asphere;
    const int n = a.count;
    lsurface_start();
    std::vector<Coefficient> list;
    // Adds the coefficients from index from up to the end, labelled upward from first_label.
    // Labels below blank_below get a blank after them, which makes up for the shorter number. With
    // from 1 and first_label 3, coefficient 1 gets label 3 and coefficient 2 gets label 4.
    auto numbered = [&](int message, int from, int first_label, int blank_below) {
        for (int i = 0; from + i < n; ++i) {
            const int label = first_label + i;
            list.push_back({message_label(message, label), label < blank_below, a.coefficients[from + i]});
        }
    };
    switch (a.kind) {
    case kAsphereASR:
        lf("%s  ", {fmt_text("ASP ASR")});
        // Twice the last label: five coefficients are labelled 0 to 4 and the number shown is 8.
        lf("%d", {fmt_int(2 * n - 2)});
        lmsg(-1786);
        numbered(-554, 0, 0, 10);
        break;
    case kAsphereISR:
        lf("%s  ", {fmt_text("ASP ISR")});
        // Labels start at 3 here, so n + 2 is the last one: four coefficients run from 3 to 6 and
        // 6 is shown.
        lf("%d", {fmt_int(n + 2)});
        lmsg(-1788);
        numbered(-710, 0, 3, 7);
        break;
    case kAsphereCNR:
        lf("%s  ", {fmt_text("ASP CNR")});
        // Coefficient 0 is shown apart as CNS, so the labels from 3 upward belong to the other n -
        // 1. Four stored values give labels 3 to 5 and the number 5; with fewer than two there is
        // nothing to label and 0 is shown.
        lf("%d", {fmt_int(n < 2 ? 0 : n + 1)});
        lf("      %s  ", {fmt_text("CNS")});
        // An empty coefficient list shows zero instead of reading an element that is not there.
        lreal(n > 0 ? a.coefficients[0] : 0.0);
        lmsg(-1792);
        numbered(-710, 1, 3, 7);
        break;
    case kAsphereZSR:
        lf("%s  ", {fmt_text("ASP ZSR")});
        lf("%d", {fmt_int(n - 1)});
        lmsg(-1794);
        numbered(-554, 0, 0, 10);
        break;
    case kAsphereARA:
        lf("%s  ", {fmt_text("ASP ARA")});
        lf("%d", {fmt_int(n - 1)});
        lmsg(-1871);
        numbered(-554, 0, 0, 10);
        break;
    default: break;
    }
    lnl();
    print_coefficients(list);
}

// Prints a type line and then the coefficients labelled from 0. Kinds 4 and 5 also show the ZRT
// flag and take their own labels, so they finish in their own branch and return before the code
// for the other kinds.
void diffractive_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.diffractive) return;
    const DiffractiveRecord& d = *r.diffractive;
    const int n = d.count;
    lsurface_start();
    std::vector<Coefficient> list;
    if (d.kind == 4 || d.kind == 5) {
        lf("%s ", {fmt_text(d.kind == 4 ? "ZOE ZRR" : "ZOE ZRX")});
        lf("%d", {fmt_int(n - 1)});
        lmsg(d.kind == 4 ? -1807 : -1808);
        lf("  %s ", {fmt_text("DOR")});
        lf("%d", {fmt_int(r.diffraction_order)});
        lf(" %s  ", {fmt_text("DWV")});
        lreal(d.design_wavelength);
        lspaces(6);
        lf("%s ", {fmt_text("ZRT")});
        lmsg(flag_word(d.zrt));
        lnl();
        for (int i = 0; i < n; ++i) list.push_back({message_label(-813, i), i < 10, d.coefficients[i]});
        print_coefficients(list);
        return;
    }
    // Finds the largest k for which (k + 1)(k + 2) / 2 is not above n, that being the number of
    // terms of a polynomial in two variables up to degree k. For n = 10 the root is 9 and k is 3;
    // for n = 12 it is about 9.85 and k is still 3. Only kinds 1 and 3 print it.
    const int k = static_cast<int>(std::floor((std::sqrt(8.0 * n + 1.0) - 3.0) / 2.0));
    switch (d.kind) {
    case 0: lf("%s ", {fmt_text("DOE DFR")}); lf("%d", {fmt_int(2 * n - 2)}); lmsg(-1809); break;
    case 1: lf("%s ", {fmt_text("DOE DFX")}); lf("%d", {fmt_int(k)}); lmsg(-1810); break;
    case 2: lf("%s ", {fmt_text("DOE DRA")}); lf("%d", {fmt_int(n - 1)}); lmsg(-1811); break;
    case 3: lf("%s ", {fmt_text("DOE DXA")}); lf("%d", {fmt_int(k)}); lmsg(-1812); break;
    default: lt("DOE"); break;
    }
    lf("  %s ", {fmt_text("DOR")});
    lf("%d", {fmt_int(r.diffraction_order)});
    lf(" %s  ", {fmt_text("DWV")});
    lreal(d.design_wavelength);
    lnl();
    for (int i = 0; i < n; ++i) list.push_back({message_label(-574, i), i < 10, d.coefficients[i]});
    print_coefficients(list);
}

// Prints the spline's points as pairs of height and slope, two points to a line. Point 0 follows
// the surface number, and later lines are indented by six to match the width of that number and
// its blanks.
void spline_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.spline) return;
    const SplineRecord& t = *r.spline;
    lsurface_start();
    // Writes the point number left aligned in three columns, so the values line up: 7 is followed
    // by two blanks, 42 by one and 100 by none.
    auto index = [](int i) {
        lf(i < 10 ? "%1d  " : i < 100 ? "%2d " : "%3d", {fmt_int(i)});
    };
    for (int i = 0; i < t.point_count; ++i) {
        if (i % 2 == 1) {
            lspaces(5);
            lt(" ");
        } else if (i > 0) {
            lspaces(6);
        }
        lmsg(-1899);
        index(i);
        lreal(t.heights[i]);
        lt(" ");
        lmsg(-1900);
        index(i);
        lreal(t.slopes[i]);
        // The line ends after each odd point and after the last one. Three points give points 0
        // and 1 on the first line and point 2 alone on the second.
        if (i % 2 == 1 || i == t.point_count - 1) lnl();
    }
    // With no points the loop never ends the line that the surface number opened, so it is ended
    // here.
    if (t.point_count == 0) lnl();
}

// Prints the construction order and wavelength beside the surface number, then one indented line
// for each of the two construction points with its virtual flag and coordinates.
void hologram_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.hologram) return;
    const HologramRecord& h = *r.hologram;
    lsurface_start();
    lf("%s ", {fmt_text("HOR")});
    lint(h.construction_order);
    lf("  %s", {fmt_text("HWV")});
    lput_line(h.construction_wavelength);
    // Gathering the separate fields into arrays lets one loop print both points; p + 1 supplies
    // the digit in names such as HX1 and HX2.
    const double points[2][3] = {{h.point1_x, h.point1_y, h.point1_z}, {h.point2_x, h.point2_y, h.point2_z}};
    const int virtual_flag[2] = {h.point1_virtual, h.point2_virtual};
    for (int p = 0; p < 2; ++p) {
        lspaces(6);
        lf("%s%d ", {fmt_text("HV"), fmt_int(p + 1)});
        lint(virtual_flag[p]);
        const char* names[] = {"HX", "HY", "HZ"};
        for (int k = 0; k < 3; ++k) {
            lf("  %s%d", {fmt_text(names[k]), fmt_int(p + 1)});
            lput(points[p][k]);
        }
        lnl();
    }
}

// Fills short text with blanks up to the width. Longer text comes back whole, never cut.
std::string padded(std::string t, std::size_t width)
{
    if (t.size() < width) t.append(width - t.size(), ' ');
    return t;
}

// Prints up to four lines for a surface: the return link, the decenters, the tilts and the tilt
// origin. The surface number stands only on the first of them.
void coordinate_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.coordinates && !r.return_link) return;
    lsurface_start();
    // True while the line opened by the surface number is still free. A return link uses up that
    // line, and the decenter line then needs its own six blanks.
    bool line_started = true;
    if (r.return_link) {
        lf("%s ", {fmt_text("RCO")});
        lint(r.return_link->link_surface);
        lnl();
        line_started = false;
    }
    if (!r.coordinates) return;
    const CoordinateRecord& c = *r.coordinates;
    if (!line_started) lspaces(6);
    std::string first = "DT ";
    {
        char b[16];
        std::snprintf(b, sizeof b, "%3d", c.decenter_mode);
        first += b;
    }
    // Ten columns here and on the tilt line, after six for the surface number, put the DCX and TLA
    // labels in the same column. The tilt origin line reaches it with 16 blanks.
    lt(padded(first, 10).c_str());
    const char* d_names[] = {"DCX", "DCY", "DCZ"};
    const double d_values[] = {c.decenter_x, c.decenter_y, c.decenter_z};
    for (int k = 0; k < 3; ++k) {
        lf("  %s", {fmt_text(d_names[k])});
        lput(d_values[k]);
    }
    lnl();
    std::string second;
    // Only one of GC and BEN is shown, and a global link wins over a bend. BCR is added to either
    // or stands alone. The fullest form, such as GC, a number of up to three digits and BCR, is
    // exactly the ten columns wide.
    if (r.global_link) {
        char b[24];
        std::snprintf(b, sizeof b, "GC %3d", r.global_link->link_surface);
        second = b;
        if (c.bcr) second += " BCR";
    } else if (r.bend) {
        second = "BEN";
        if (c.bcr) second += " BCR";
    } else if (c.bcr) {
        second = "BCR";
    }
    lspaces(6);
    // The text may be empty; padding it still gives ten blanks, so the tilts keep their columns.
    lt(padded(second, 10).c_str());
    const char* t_names[] = {"TLA", "TLB", "TLC"};
    const double t_values[] = {c.tilt_a, c.tilt_b, c.tilt_c};
    for (int k = 0; k < 3; ++k) {
        lf("  %s", {fmt_text(t_names[k])});
        lput(t_values[k]);
    }
    lnl();
    const double o_values[] = {c.tilt_origin_x, c.tilt_origin_y, c.tilt_origin_z};
    // The origin line is left out when all three components are practically zero.
    if (std::fabs(o_values[0]) > 1e-40 || std::fabs(o_values[1]) > 1e-40 || std::fabs(o_values[2]) > 1e-40) {
        lspaces(16);
        const char* o_names[] = {"TOX", "TOY", "TOZ"};
        for (int k = 0; k < 3; ++k) {
            lf("  %s", {fmt_text(o_names[k])});
            lput(o_values[k]);
        }
        lnl();
    }
}

// Lists the vertices and then the faces of a surface's boundary, each table under its own heading.
void boundary_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.boundary) return;
    const BoundaryRecord& b = *r.boundary;
    // The surface number goes out inside a message here instead of through lsurface_start, so the
    // flag has to be cleared by hand.
    listing.nothing_printed = false;
    lmsg(-1765, {fmt_int(listing.surface)});
    lnl();
    lmsg(-1766);
    lnl();
    for (int v = 0; v < b.vertex_count && b.vertices; ++v) {
        const BoundaryVertex& p = b.vertices[v];
        // Vertices with a negative offset are passed over. The number printed is the index in the
        // array, so it may jump but still names the same vertex.
        if (p.surface_offset < 0) continue;
        lf("%5d", {fmt_int(v)});
        lspaces(4);
        lput(p.x);
        lput(p.y);
        lput(p.z);
        // The stored offset is relative to the listed surface, and the listing shows the absolute
        // number: offset 1 on surface 7 prints 8.
        lf("%10d\n", {fmt_int(p.surface_offset + listing.surface)});
    }
    lmsg(-1767);
    lnl();
    for (int f = 0; f < b.face_count && b.faces; ++f) {
        const BoundaryFace& face = b.faces[f];
        // A zero in the first corner marks an entry to pass over. As with the vertices, the
        // remaining faces keep their own index.
        if (face.vertex[0] == 0) continue;
        lf("%5d", {fmt_int(f)});
        for (int k = 0; k < 4; ++k) lf("%13d", {fmt_int(face.vertex[k])});
        lnl();
    }
}

// Prints the gradient's type line, then its scalar parameters, then its coefficient tables. The
// kind number chooses the content of all three parts, so a new kind needs an entry in both arrays
// below, the range test and the switches.
void gradient_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.grin) return;
    const GrinRecord& g = *r.grin;
    const int kind = g.kind;
    // Indexed by kind, in parallel with descriptions; slot 0 only keeps the numbering and is never
    // read.
    static const char* const words[] = {nullptr,   "GDT ARG", "GDT WOD", "GDT AEG", "GDT SPH",
                                        "GDT MXF", "GDT LBG", "GDT USR", "GDT SNS", "GDT TAP",
                                        "GDT SEL", "GDT GRD", "GDT UGR", "GDT GRM"};
    static const int descriptions[] = {0,     -1796, -1797, -1800, -1803, -1804, -1805,
                                       -1806, -1801, -1802, -1798, -1799, -1834, -1935};
    // Guards the reads of both arrays. An unknown kind gets the bare word GDT and no further
    // lines.
    const bool known = kind >= 1 && kind <= 13;
    lsurface_start();
    lt("  ");
    lt(known ? words[kind] : "GDT");
    if (known) lmsg(descriptions[kind]);
    lnl();
    if (!known) return;

    auto value = [](const char* label, double v) {
        lf("  %s", {fmt_text(label)});
        lput(v);
    };
    lspaces(6);
    if (kind == 11 || kind == 13) {
        value("DTH", g.dth);
        value("GWV", g.gwv);
        value("GMZ", g.gmz);
        value("GOZ", g.goz);
    } else {
        value("DTH", g.dth);
        switch (kind) {
        case 3: value("NRX", g.anamorphic_x); value("NRY", g.anamorphic_y); break;
        case 4: case 5: case 6: value("SGC", g.profile_r); break;
        case 8:
            // This kind has three more values, so they go on a line of their own below DTH.
            lnl();
            lspaces(20);
            value("SVA", g.profile_a);
            // The listing shows the reciprocal of the stored value, so 0.25 prints as 4. A stored
            // zero is shown as 0 to avoid dividing by it.
            value("SVP", g.profile_b == 0 ? 0.0 : 1.0 / g.profile_b);
            // Converts radians to degrees: 0.5 prints as about 28.65.
            value("SVF", g.profile_c * 57.29577951308232);
            break;
        case 9: value("TAS", g.profile_a); value("TAO", g.profile_b); break;
        default: break;
        }
    }
    lnl();

    // The coefficient tables by wavelength.
    auto table = [&](int heading, int first_row, int rows) {
        // The grid is indexed by coefficient row first and wavelength second, while the listing
        // has one line for each wavelength. With first_row 4 and four rows, the line for a
        // wavelength shows grid rows 4 to 7. Without a grid the heading is left out too.
        if (!g.coefficient_grid) return;
        lmsg(heading);
        lnl();
        for (int w = 0; w < lens.wavelength_count; ++w) {
            lf("%9d ", {fmt_int(w + 1)});
            for (int k = 0; k < rows; ++k) lput(g.coefficient_grid[first_row + k][w]);
            lnl();
        }
    };
    switch (kind) {
    case 1: case 3: case 8: case 9: table(-1587, 4, 4); break;
    case 2: case 5: case 6: table(-1589, 0, 1); break;
    case 4: case 10: table(-1588, 0, 4); break;
    default: break;
    }
    // The count test covers the highest index read below, 16 + 11 = 27.
    if (kind == 11 && g.coefficient_array && g.coefficient_count >= 28) {
        lmsg(-1836);
        lnl();
        lmsg(-1837);
        for (int k = 0; k < 12; ++k) {
            // The line end comes before each group of four, so the first one also closes the
            // heading line.
            if (k % 4 == 0) {
                lnl();
                lspaces(5);
            }
            lput(g.coefficient_array[16 + k]);
        }
        lnl();
        lmsg(-1784);
        lnl();
        for (int i = 1; i <= 4; ++i) {
            lspaces(5);
            // Entries 0 to 15 are printed as a four by four table, with neighbours in memory
            // running down the columns: the first line shows entries 0, 4, 8 and 12, the second 1,
            // 5, 9 and 13.
            for (int k : {i - 1, i + 3, i + 7, i + 11}) lput(g.coefficient_array[k]);
            lnl();
        }
    } else if (kind == 13 && g.coefficient_array && g.coefficient_count >= 12) {
        lmsg(-1836);
        lnl();
        lmsg(-1837);
        for (int k = 0; k < 12; ++k) {
            if (k % 4 == 0) {
                lnl();
                lspaces(5);
            }
            lput(g.coefficient_array[k]);
        }
        lnl();
        lmsg(-1942, {fmt_int(g.gds_rows), fmt_int(g.gds_columns)});
        lnl();
        // Six tables follow under messages -1936 to -1941. The first three have gds_rows values
        // each and the last three gds_columns, so the length must be chosen for each table. A
        // missing grid skips them all.
        for (int t = 0; t < 6 && g.coefficient_grid; ++t) {
            const int length = t < 3 ? g.gds_rows : g.gds_columns;
            lmsg(-1936 - t);
            for (int k = 0; k < length; ++k) {
                if (k % 5 == 0) {
                    lnl();
                    lspaces(5);
                }
                lreal(g.coefficient_grid[t][k]);
            }
            lnl();
        }
    }
}

// Prints one line for each feature the surface has. The conditions here repeat those in
// has_other_features, so a feature added in one place must be added in the other.
void feature_row()
{
    const int s = listing.surface;
    const SurfaceRecord& r = listed_surface();
    if (!has_other_features(s)) return;
    bool first = true;
    // Opens a line for a feature. The first one carries the surface number and later ones get six
    // blanks of the same width, so the number is not repeated.
    auto start = [&] {
        if (first) {
            lsurface_start();
            first = false;
        } else {
            lspaces(6);
        }
    };
    // A group is reported only on its first surface, not on its other members.
    if (r.group_position == 1 && r.group_kind != kGroupNone) {
        start();
        const char* word = r.group_kind == kGroupNonSequential ? "NSS" : r.group_kind == kGroupElement ? "ELE" : "EGR";
        const int end = group_end(s);
        lf("%s %s", {fmt_text("LMO"), fmt_text(word)});
        // Counts both ends: a group from surface 3 to 5 has 3 surfaces. If group_end gives a
        // number below s, the count shown is 1.
        lf(" (%d surfaces)\n", {fmt_int(end >= s ? end - s + 1 : 1)});
    }
    if (r.toric_kind != 0 || (r.shape_code == kShapeToroidalAsphere && r.asphere && r.asphere->kind == kAsphereBIC)) {
        start();
        lt("CVX");
        lput_line(r.curvature_x);
    }
    if (r.grating_spacing != 0) {
        start();
        lf("%s ", {fmt_text("GOR")});
        lint(r.diffraction_order);
        lt("  GSP");
        lput_line(r.grating_spacing);
    }
    if (r.fresnel) {
        start();
        lf("%s ", {fmt_text("FRN")});
        lint(r.fresnel);
        lt("  FCV");
        lput(r.fresnel_curvature);
        lt("  FCC");
        lput_line(r.fresnel_conic);
    }
    // The flags differ only in name and value, so one loop prints those that are not zero.
    const std::pair<const char*, int> flags[] = {
        {"ASI", r.alternate_intersection}, {"TIR", r.total_internal_reflection}, {"ROD", r.rod}};
    for (const auto& f : flags) {
        if (!f.second) continue;
        start();
        lf("%s ", {fmt_text(f.first)});
        lint(f.second);
        lnl();
    }
    if (r.drawing_mode == 1 || r.drawing_mode == 2 || r.drawing_mode == 3) {
        start();
        // Indexed by the drawing mode. The test above admits only 1 to 3, so the empty slot 0 is
        // never printed.
        static const char* const modes[] = {"", "DRW OFF", "DRW AP", "DRW ON"};
        lt(modes[r.drawing_mode]);
        lnl();
    }
    if (r.drawing_pen != 0) {
        start();
        lf("%s ", {fmt_text("LDP")});
        lint(r.drawing_pen);
        lnl();
    }
    if (r.skip_to_surface != 0) {
        start();
        lf("%s ", {fmt_text("SKP")});
        lint(r.skip_to_surface);
        lnl();
    }
}

void note_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!has_note(r)) return;
    // A note follows its surface number after one blank instead of the three that lsurface_start
    // leaves, so the number is written and the flag cleared here.
    lf("%3d", {fmt_int(listing.surface)});
    listing.nothing_printed = false;
    lt(" ");
    luser(r.note);
    lnl();
}

void perfect_lens_row()
{
    const SurfaceRecord& r = listed_surface();
    if (!r.perfect_lens) return;
    lsurface_start();
    lt("PFL");
    lput(r.perfect_lens->focal_length);
    lt("  PFM");
    lput_line(r.perfect_lens->magnification);
}

// The text of a numbered label message ("AS%d" with 4 gives "AS4").
std::string message_label(int n, int value)
{
    std::string out;
    checked_format(out, message_text(n), {fmt_int(value)});
    return out;
}

}  // namespace

// Prints the row of one kind for the current surface. The row functions return without output when
// the surface lacks that data, so a caller can go through a whole range without testing first.
// Both diffractive kinds share a row, and a kind with no case prints nothing.
void special_row(int kind)
{
    switch (kind) {
    case kListConics: conic_row(); break;
    case kListAspheres: asphere_row(); break;
    case kListDiffractive:
    case kListDiffractive2: diffractive_row(); break;
    case kListSplines: spline_row(); break;
    case kListHolograms: hologram_row(); break;
    case kListCoordinates: coordinate_row(); break;
    case kListBoundary: boundary_row(); break;
    case kListPerfectLenses: perfect_lens_row(); break;
    case kListGradients: gradient_row(); break;
    case kListNotes: note_row(); break;
    case kListFeatures: feature_row(); break;
    default: break;
    }
}

// Scans the range once. In mode 0 it prints the names of the data on each surface; in other modes
// it prints nothing during the scan, notes which kinds occur and then runs the detail listings of
// those kinds only.
int list_special_data(int mode, int first, int last)
{
    if (first < 0) first = 0;
    if (last > lens.image_surface) last = lens.image_surface;
    // Indexed directly by kind, so kListFeatures must remain the highest kind number used in
    // kSummary and kDetailOrder.
    bool found[kListFeatures + 1] = {};
    bool any = false;
    if (mode == 0) {
        lmsg(-1575);
        lnl();
    }
    for (int s = first; s <= last; ++s) {
        bool started = false;
        for (const SummaryName& n : kSummary) {
            if (!summary_has(s, n.kind)) continue;
            found[n.kind] = true;
            any = true;
            if (mode != 0) continue;
            // The surface number is written only when the first name turns up, so surfaces without
            // special data leave no line.
            if (!started) {
                lf("%3d  ", {fmt_int(s)});
                started = true;
            }
            lf("%s   ", {fmt_text(n.name)});
        }
        if (started) lnl();
    }
    // This also catches a range that is empty after clamping. Mode 0 has already printed the
    // heading, so only the other modes print it here, ahead of the message.
    if (!any) {
        if (mode != 0) {
            lmsg(-1575);
            lnl();
        }
        lmsg(-1576);
        lnl();
        return 0;
    }
    if (mode == 0) return 0;

    // The details run as the kinds' own listings over the same range.
    return with_range_arguments(first, last, [&found] {
        for (int kind : kDetailOrder) {
            if (!found[kind]) continue;
            // The first listing to return a nonzero code stops the rest, and that code goes back
            // to the caller.
            if (int r = list_surfaces(kind)) return r;
        }
        return 0;
    });
}

// Argument 0 is the mode and arguments 1 and 2 the range. A missing mode reads as 0 and so gives
// the summary.
int list_special_command()
{
    int first = 0, last = 0;
    range_of_arguments(1, 2, &first, &last);
    return list_special_data(listing_argument(0), first, last);
}

}  // namespace vr
