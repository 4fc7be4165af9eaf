/*
 * Prints the tolerances of surfaces and of whole glass elements as tables. Both listings take
 * their surface range from the command arguments, read values from surface_table, and work out
 * defaults without leaving them in the records. The surface listing passes its values through
 * column, which feeds the output history and then hands the number to tol_format_value to be
 * fitted into its width. Fringe marks met on the way are collected and decide which notes follow
 * the table.
 */
#include "optics/tolerance/tolerance_listings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/tolerance/tolerance_data.h"

namespace vr {

namespace {

// Builds the printf format at run time, with a leading blank unless tight; zero gets one decimal
// whatever d is. With trimming on, trailing zeros turn into blanks instead of being cut, so the
// column keeps its width: 0.5000 becomes 0.5 and three blanks, and 2.0000 keeps one zero after the
// point.
std::string fixed_text(double v, int w, int d, bool tight)
{
    char f[32], out[96];
    if (v == 0)
        std::snprintf(f, sizeof f, tight ? "%%%d.1f" : " %%%d.1f", w);
    else
        std::snprintf(f, sizeof f, tight ? "%%%d.%df" : " %%%d.%df", w, d);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, sizeof out, f, v);
#pragma GCC diagnostic pop
    std::string text = out;
    if (output_prefs.trim_numeric_output) {
        const std::size_t dot = text.find('.');
        if (dot != std::string::npos) {
            std::size_t last = text.size() - 1;
            while (last > dot && text[last] == '0') text[last--] = ' ';
            if (last == dot) text[dot + 1] = '0';
        }
    }
    return text;
}

}  // namespace

int tol_angle_decimals() { return lens.tolerance_angle_unit >= 2 ? 2 : 4; }

void tol_print_angle_unit()
{
    static constexpr int kUnit[4] = {-3529, -3526, -3527, -3528};
    const int u = lens.tolerance_angle_unit;
    print_message(kUnit[u >= 0 && u < 4 ? u : 0]);
}

void tol_print_surface_notes(bool star, bool hash)
{
    print_message(-3347);
    if (star) print_message(-3348);
    if (hash) print_message(-3349);
    output_spaces(2);
    tol_print_angle_unit();
}

// Prints v in w places, plus a leading blank unless tight, as a fixed number if it fits and
// otherwise through format_real. e is the count of digits left before the point: width 6 with 4
// decimals leaves 1, so 9.5 is fixed and 12.5 is not. Non-zero values below the last decimal also
// leave the fixed form, since their digits would be lost.
void tol_format_value(double v, int w, int d, bool tight)
{
    const bool neg = v < 0;
    const double a = std::fabs(v);
    int e = neg ? w - d - 2 : w - d - 1;
    if (e < 0) e = 0;
    const double big = std::pow(10.0, e), small = std::pow(10.0, -d);
    std::string text;
    // Two cases stay fixed regardless of the digit count: negative numbers in fewer than 6 places,
    // and 100 up to 1000 in 5 places, where 250 prints as 250.0.
    const bool fixed = (neg && w < 6) || (!neg && w == 5 && a >= 100 && a < 1000) ||
                       (a / big < 1 && (a <= 0 || a >= small));
    if (!neg && w == 5 && a >= 100 && a < 1000) d = 1;
    if (fixed) {
        // The minus sign costs a place, so decimals give way: -0.5 in width 6 with 4 decimals
        // would need 7 places and prints as -0.500, and -12.5 in width 5 keeps one decimal.
        if (v != 0 && neg && d > 0 && (e == 0 || (e < 2 && a >= 10) || (e < 3 && a >= 100))) {
            --d;
            if (w < 6) d = a >= 100 ? 0 : (a >= 10 ? 1 : d);
        }
        text = fixed_text(v, w, d, tight);
    } else {
        int k = w - (neg ? 1 : 0) - 6;
        if (k < 0) k = 0;
        if (v <= 0 || k > 0)
            text = std::string(tight ? "" : " ") + format_real(v, k + 3, 1);
        else
            text = std::string(tight ? " " : "  ") + format_real(v, 3, 1);
    }
    if (!tight) ++w;
    const std::size_t width = std::size_t(w);
    if (text.size() > width && v != 0) text.resize(width);
    else if (text.size() < width) text.insert(0, width - text.size(), ' ');
    print_format("%s", text.c_str());
}

namespace {

// The surfaces a listing covers.
void listing_range(int* first, int* last)
{
    if (argument_int(0) != 0) {
        *first = 1;
        *last = lens.image_surface;
        return;
    }
    int f = argument_int(1);
    int l = argument_given(2) ? argument_int(2) : lens.image_surface;
    // First 0 with last 0 asks for the image surface alone; first 0 with another last starts at
    // surface 1. A first beyond the image ends up greater than last, so the caller's loop prints
    // no rows.
    if (f == 0) {
        if (l == 0) f = l = lens.image_surface;
        else f = 1;
    }
    if (l < f) l = f;
    if (f < 1) f = 1;
    if (l > lens.image_surface) l = lens.image_surface;
    *first = f;
    *last = l;
}


// A value through the history row, then as a number or the placeholder of its column.
void column(double v, int w, int d, const char* dashes, bool tight = false)
{
    // The history gets the number even when the placeholder is printed instead.
    output_history_add_value(v);
    if (v == 0 && !output_prefs.print_zero) output_text(dashes);
    else tol_format_value(v, w, d, tight);
}


// A kind's value as the listings show it: the record's when given or held, else the default
// the surface would get (the index kinds without the wavelength rule).
double listed(int kind, int s)
{
    const ToleranceRecord* t = surface_table[s].tolerance;
    // The state decides, not the value, so a given zero is listed as zero and a default resting in
    // the record is worked out afresh.
    if (t && t->user_set[kind] != kTolDefault) return t->values[kind];
    const bool image = s == lens.image_surface;
    const int d = tol_diameter_class(surface_table[s].aperture_radius * lens.lens_units);
    const ToleranceClassRow& row = tol_class_tables[d];
    const bool dummy = !image && tol_surface_is_dummy(s);
    const double n = surface_table[s].index_table ? surface_table[s].index_table[0] : 1.0;
    switch (kind) {
    case kTolSPT: return image || dummy ? 0 : row.spt;
    case kTolIRT: return image || dummy ? 0 : row.irt;
    case kTolTHT: return image ? 0 : row.tht / lens.lens_units;
    case kTolRNT: return n == 1.0 ? 0 : kTolDefaultIndex;
    case kTolVNT: return n == 1.0 ? 0 : kTolDefaultVNumber;
    case kTolDCT: case kTolDXT: return image || dummy ? 0 : row.decenter / lens.lens_units;
    case kTolTLT: case kTolTBT: {
        if (image || dummy) return 0;
        // The tilt default needs the angle unit conversion, which tol_default_value runs on a copy
        // of the record. applies can be ignored, as the image surface has left already.
        bool applies = false;
        return tol_default_value(kind, s, &applies);
    }
    default: return 0;
    }
}

// The class mark of a default fringe value: "*" for class 2, "#" for class 3.
char fringe_mark(int kind, int s)
{
    const ToleranceRecord* t = surface_table[s].tolerance;
    if ((t && t->user_set[kind] != kTolDefault) || s == lens.image_surface || tol_surface_is_dummy(s)) return 0;
    const int d = tol_diameter_class(surface_table[s].aperture_radius * lens.lens_units);
    return d == 2 ? '*' : d == 3 ? '#' : 0;
}

}  // namespace

// Each surface takes two printed lines, the second holding partner values such as DXT under DCT
// and TBT under TLT. Kinds without a default are read straight from the record, the others through
// listed.
int tol_list_surface_tolerances()
{
    int first = 0, last = 0;
    listing_range(&first, &last);
    const int ad = tol_angle_decimals();
    bool star = false, hash = false;
    print_message(-3210);
    print_format("%s\n", lens.title);
    print_message(-3211);
    print_message(-3214);
    for (int i = first; i <= last; ++i) {
        const SurfaceRecord& r = surface_table[i];
        const ToleranceRecord* t = r.tolerance;
        auto value = [t](int k) { return t ? t->values[k] : 0.0; };
        if (i != first) {
            const double before = surface_table[i - 1].index_table ? surface_table[i - 1].index_table[0] : 1.0;
            if (before == 1.0) print_message(-3350);
            else output_newline();
        }
        const bool image = i == lens.image_surface;
        output_int(i);
        column(std::fabs(r.curvature) < 1e-40 ? 0 : 1 / r.curvature, 9, 4, "     --   ");
        column(value(kTolRDT), 6, 4, "   --  ");
        column(listed(kTolSPT, i), 5, 2, "   -- ");
        const char m1 = fringe_mark(kTolSPT, i);
        if (m1) print_format("%c", m1);
        star |= m1 == '*';
        hash |= m1 == '#';
        // A mark takes the place of the next column's leading blank, so that column is printed
        // tight to keep the line aligned.
        column(listed(kTolIRT, i), 5, 2, "   -- ", m1 != 0);
        const char m2 = fringe_mark(kTolIRT, i);
        if (m2) print_format("%c", m2);
        star |= m2 == '*';
        hash |= m2 == '#';
        column(r.thickness, 8, 4, m2 ? "   --   " : "    --   ", m2 != 0);
        column(listed(kTolTHT, i), 6, 4, "   --  ");
        output_text(" ");
        if (image) {
            // The 17 blanks cover the glass name of 10 and the index column of 6 with its leading
            // blank.
            output_spaces(17);
        } else {
            print_padded(r.glass_name, 10, 1);
            column(listed(kTolRNT, i), 6, 4, "   --  ");
        }
        column(listed(kTolDCT, i), 6, 4, "   --  ");
        column(listed(kTolTLT, i), 6, ad, "   --  ");
        output_newline();
        output_spaces(3);
        column(r.conic, 9, 4, "     --   ");
        column(value(kTolCCT), 6, 4, "   --  ");
        output_spaces(12);
        column(value(kTolTCT), 8, ad, "    --   ");
        if (image) output_spaces(7);
        else column(value(kTolDZT), 6, 4, "   --  ");
        output_spaces(11);
        if (image) output_spaces(7);
        else column(listed(kTolVNT, i), 6, 4, "   --  ");
        column(listed(kTolDXT, i), 6, 4, "   --  ");
        column(listed(kTolTBT, i), 6, ad, "   --  ");
        output_newline();
    }
    print_message(-3213);
    output_real(lens.tolerance_wavelength);
    output_newline();
    tol_print_surface_notes(star, hash);
    return 0;
}

int tol_list_element_tolerances()
{
    int first = 0, last = 0;
    listing_range(&first, &last);
    if (last > lens.image_surface - 1) last = lens.image_surface - 1;
    // Marks are made for the whole lens, not just the listed range, so an element that ends beyond
    // the range still finds its last surface.
    std::vector<int> marks(std::size_t(lens.image_surface) + 1, 0);
    if (tol_mark_elements(marks.data(), lens.image_surface) < 1) return kMsgNoCompleteElement;
    print_message(-3351);
    print_format("%s\n", lens.title);
    print_message(-3352);
    print_message(-3353);
    for (int s = first; s <= last; ++s) {
        if (marks[std::size_t(s)] != 1 && marks[std::size_t(s)] != 3) continue;
        const ToleranceRecord* t = surface_table[s].tolerance;
        auto val = [](const ToleranceRecord* r, int k) { return r ? r->values[k] : 0.0; };
        auto dflt = [](const ToleranceRecord* r, int k) { return !r || r->user_set[k] == kTolDefault; };
        output_int(s);
        output_text(" ");
        double cca = val(t, kTolCCA), ccb = val(t, kTolCCB);
        if (marks[std::size_t(s)] == 1) {
            int e = lens.image_surface;
            for (int k = s + 1; k < lens.image_surface; ++k)
                if (marks[std::size_t(k)] == 3) {
                    e = k;
                    break;
                }
            const ToleranceRecord* te = surface_table[e].tolerance;
            double dec = 0;
            // Follows the rule of tol_apply_defaults without touching the records: a default tilt
            // needs both ends free of CAA and CAB values and the last surface free of a set CCA or
            // CCB. The two places must change together.
            if (!t || dflt(t, kTolCDX) || dflt(t, kTolCDY) || dflt(t, kTolCCA) || dflt(t, kTolCCB)) {
                dec = tol_default_element_decenter(s, e);
                const bool own = !t || ((dflt(t, kTolCCA) || dflt(t, kTolCCB)) && std::fabs(val(t, kTolCAA)) < 1e-40 &&
                                        std::fabs(val(t, kTolCAB)) < 1e-40);
                const bool other = !te || (dflt(te, kTolCCA) && dflt(te, kTolCCB) &&
                                           std::fabs(val(te, kTolCAA)) < 1e-40 && std::fabs(val(te, kTolCAB)) < 1e-40);
                const double tilt = own && other ? tol_default_element_tilt(s, e) : 0;
                if (dflt(t, kTolCCA)) cca = tilt;
                if (dflt(t, kTolCCB)) ccb = tilt;
            }
            put_real(dflt(t, kTolCDY) ? dec : val(t, kTolCDY));
            put_real(dflt(t, kTolCDX) ? dec : val(t, kTolCDX));
        } else {
            // Element decenters are listed at the first surface, so blanks fill their two columns
            // on the last one.
            output_spaces(24);
        }
        output_spaces(2);
        put_real(val(t, kTolCAA));
        put_real(val(t, kTolCAB));
        output_spaces(2);
        put_real(cca);
        put_real(ccb);
        output_newline();
        if (marks[std::size_t(s)] == 1) output_newline();
        else print_message(-3350);
    }
    tol_print_angle_unit();
    return 0;
}

}  // namespace vr
