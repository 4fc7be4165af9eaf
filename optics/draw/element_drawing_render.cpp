// The element drawing in a graphics window: the section of the element with its surfaces, rim
// and dimensions, the texture and datum symbols, the notes of aspheric and toric surfaces, and
// the specification table with the material and surface codes and the title block.
//
// Every text the drawing shows is built from a format of this file; a title, note, address or
// glass name only ever fills one of its "%s" places, so no stored text acts as a format.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/draw/element_drawing.h"
#include "optics/draw/lens_drawing.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/surface_sag.h"

namespace vr {

namespace {

// Indices into the user preferences: a flag that switches the decimal point to a comma, and the
// first of three consecutive address strings (55 to 57) read for the title block.
constexpr int kPrefCommas = 62;
constexpr int kPrefAddress1 = 55;
constexpr int kSectionMarker = 19;

// The attribute makes the compiler check the arguments against the format at each call with a
// literal format. A result longer than 511 characters is cut by vsnprintf, not overrun, and the
// returned string is an own copy of the stack buffer.
std::string text_of(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text_of(const char* format, ...)
{
    char buffer[512];
    std::va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return buffer;
}

// Replaces every dot in the string, so it must be given number text alone; a note or a glass name
// passed through here would lose its full stops.
std::string with_commas(std::string s)
{
    if (pref_flag(kPrefCommas))
        for (char& c : s)
            if (c == '.') c = ',';
    return s;
}

// The characters a graphics text shows: an escape "@x" is one.
int shown_length(const std::string& s)
{
    int n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Skips the escape's second character, so the pair counts once: "@p 25" has five
        // characters but counts 4. An "@" at the very end has no partner and counts as itself.
        if (s[i] == '@' && i + 1 < s.size()) ++i;
        ++n;
    }
    return n;
}

// What the drawing works with, set up once per drawing.
struct Page {
    // Borrowed pointers: d points at the drawing held by the surface table and g at
    // element_geometry. They are set at the start of draw_element_drawing and must not be used
    // once that drawing record has been freed.
    const ElementDrawing* d = nullptr;
    const ElementGeometry* g = nullptr;
    // r is half the element diameter and the unit of nearly all distances. o is half the thickness
    // as drawn, capped at 1.2 r, while q is the true half thickness over r, without the cap. w is
    // a small gap of 0.04 r.
    double r = 0, o = 0, q = 0, w = 0;
    // Left and right come in pairs: radii R1 and R2, full diameters F1 and F2, half heights E and
    // M up to which the curves run, and J and O, the x where each outline reaches the rim. c is
    // the measured character width and P the x of the datum mark on the rim. J, O, P and c are
    // filled while drawing, so helpers that need them must run later.
    double R1 = 0, R2 = 0, F1 = 0, F2 = 0, E = 0, M = 0, J = 0, O = 0, c = 0, P = 0;
    // Set when q exceeds 1.2; the element is then drawn as two halves with a break between them.
    bool shortened = false;
    bool mirror = false;
    bool left_back = false, right_back = false;  // the side is the flat back of a mirror
};
// Shared by all helpers below, so only one drawing can be in progress at a time.
// draw_element_drawing resets it, which keeps values of an earlier element out of the next one.
Page page;

// The graphics layer gives each text its attributes afresh; the drawing keeps alignment,
// direction and size from one text to the next until it sets them again, so they live here and
// are handed over before every text.
struct TextState {
    int code = 0;
    int angle = 0;
    double size = 0;  // 0: the viewport's character size
};
TextState text_state;

// The form without an angle also turns the text back to horizontal; use the other overload to keep
// a rotation.
void align(int code) { text_state.code = code, text_state.angle = 0; }
void align(int code, int angle) { text_state.code = code, text_state.angle = angle; }
// The size holds for all following texts until it is set again or text_state is reset, which
// happens at the start of the section and of the table.
void size(double s) { text_state.size = s; }

void draw_text(const std::string& t)
{
    set_text_alignment(text_state.code, text_state.angle);
    // With size 0 nothing is set, so the text keeps the size that came with the viewport.
    if (text_state.size > 0) {
        const TextAttributes a = text_attributes();
        set_text_size(text_state.size, a.char_spacing - 10, a.line_spacing - 20);
    }
    draw_graphics_text(t);
}

void text_at(double x, double y, const std::string& t)
{
    move_to(x, y);
    draw_text(t);
}

// After a text the current point lies at its end. The dimension code depends on this to measure
// character widths and to append tolerances.
double current_x()
{
    double x, y;
    get_current_point(x, y);
    return x;
}

double current_y()
{
    double x, y;
    get_current_point(x, y);
    return y;
}

void line(double x0, double y0, double x1, double y1)
{
    move_to(x0, y0);
    draw_to(x1, y1);
}

// A negative side is the left surface, any other value the right one. The result is relative to
// the vertex, so callers add the vertex position themselves.
double sag(double h, int side) { return element_surface_sag(h, side < 0 ? page.R1 : page.R2, side); }

// Callers dereference the result without a test, so both surface specifications must exist before
// drawing starts.
const ElementSurfaceSpec* spec_of(int side) { return side < 0 ? page.d->left_spec : page.d->right_spec; }

const char* texture_class_text(int k)
{
    static const char* const texts[5] = {"0.5", "1", "2", "5", "10"};
    static std::string shown;
    // Classes run from 1 to 5 and index the table from 0, so class 3 gives "2". The text lives in
    // a static string and holds until the next call.
    if (k < 1 || k > 5) return "";
    shown = with_commas(texts[k - 1]);
    return shown.c_str();
}

}  // namespace

// ---- Numbers -------------------------------------------------------------------------------

const char* format_drawing_number(double x)
{
    // The result points into a static string that the next call overwrites. Two calls in one
    // argument list would show the same number twice, so callers copy the first result or append
    // the numbers one after the other.
    static std::string s;
    s = format_real(x, 2, 2);
    // Drops a bare ".0", so "25.0" becomes "25". This must come before with_commas, since ",0"
    // would no longer match.
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    s = with_commas(s);
    return s.c_str();
}

// Keeps a trailing ".0", unlike format_drawing_number, and has its own static string, so one
// result of each can be used side by side.
const char* format_drawing_number_comma(double x)
{
    static std::string s;
    s = with_commas(format_real(x, 2, 2));
    return s.c_str();
}

const char* format_drawing_signed_number(double x)
{
    static std::string s;
    s = with_commas(format_real(x, 2, 0));
    // A blank takes the place of the minus sign, so that numbers of both signs line up below each
    // other in the surface notes.
    if (!(x < 0)) s = " " + s;
    return s.c_str();
}

// ---- Sag and outline -----------------------------------------------------------------------

double element_surface_sag(double h, double radius, int side)
{
    // Works in millimetres and returns the depth relative to the vertex with the sign of the
    // radius. It reads element_geometry and the surface table directly, not page, so it can also
    // be called outside a drawing.
    const ElementSideGeometry& g = side < 0 ? element_geometry.left : element_geometry.right;
    const int s = g.surface;
    // Shapes with a code above 1 take their sag from the lens's own surface routine. That routine
    // works in lens units, so the height is divided by lens_units on the way in and the sag
    // multiplied by it on the way out.
    if (surface_table && s >= 0 && s <= max_surfaces && surface_table[s].shape_code > 1 && lens.lens_units != 0) {
        SagPoint p{};
        surface_sag_normal(surface_table[s], 0, h / lens.lens_units, p);
        return p.z * lens.lens_units;
    }
    if (radius == 0) return 0;
    const double f = h / radius;
    // At or beyond the hemisphere the root would be zero or of a negative number. Returning the
    // radius holds the curve at its full depth and joins smoothly, since the formula below gives
    // the same value at h equal to the radius.
    if (std::fabs(f) >= 1) return radius;
    // The sphere's sag in a form without a difference of two nearly equal numbers, so it stays
    // accurate for very long radii. For h = 10 and radius 50, f is 0.2 and the sag 2 / 1.9798 =
    // 1.0102.
    return h * f / (std::sqrt(1 - f * f) + 1);
}

namespace {

// A shape code up to 1 means that the radius alone describes the surface, so radius 0 really is a
// plane. An asphere can have radius 0 and still be curved.
bool plain_surface(int side)
{
    const int s = side < 0 ? page.g->left.surface : page.g->right.surface;
    return !surface_table || surface_table[s].shape_code <= 1;
}

// Draws one surface from the lower rim to the upper rim with its vertex at x0, and returns the x
// where it meets the upper rim. The caller keeps that value as J or O to connect the rim lines. h
// is the half height of the curved part and r that of the element.
double draw_element_surface_curve(double radius, double x0, double h, double r, int side)
{
    const bool back = side < 0 ? page.left_back : page.right_back;
    if (radius == 0 && (plain_surface(side) || back)) {
        line(x0, -r, x0, r);
        return x0;
    }
    move_to(x0 + sag(-h, side), -r);
    // When the curve ends short of the rim, a vertical line at the edge's own sag fills the zone
    // from h to r; the same is done at the top after the loop.
    if (h < r) draw_to(x0 + sag(-h, side), -h);
    double x = x0;
    for (int k = 1; k <= 30; ++k) {
        // Thirty chords from -h to h; k = 30 lands on h itself, so the last x is the exact edge
        // position.
        const double y = -h + k * (2 * h / 30);
        x = x0 + sag(y, side);
        draw_to(x, y);
    }
    if (h < r) draw_to(x, r);
    return x;
}

// Draws one half of a shortened element: the lower rim line, the wavy break, then the upper rim
// line back to the edge.
void draw_element_break_line(double x_edge, double x_break, double r)
{
    const double g = 0.4 / r;
    line(x_edge, -r, x_break, -r);
    for (int i = 0; i <= 30; ++i) {
        const double y = -r + i * (r / 15);
        // The offset is zero at -r, 0 and r, so the wave meets both rim lines. At y = r/2 it is
        // -0.1 r and at y = -r/2 it is +0.1 r. Both halves use the same wave, so the gap between
        // them keeps its width.
        const double x = y >= 0 ? x_break + g * y * (y - r) : x_break - g * y * (r + y);
        draw_to(x, y);
    }
    draw_to(x_edge, r);
}

// Places section markers between x0 and x1, mirrored about the axis at y and -y. A span wider than
// half the element radius gets two at its thirds, a narrower one a single marker in the middle.
void section_pass(double x0, double x1, double y, double s)
{
    const double span = x1 - x0;
    if (span > page.r / 2) {
        const double xs[4] = {x0 + span / 3, x0 + 2 * span / 3, x0 + span / 3, x0 + 2 * span / 3};
        const double ys[4] = {y, y, -y, -y};
        draw_markers(xs, ys, 4, kSectionMarker, s);
    } else {
        const double xs[2] = {(x0 + x1) / 2, (x0 + x1) / 2};
        const double ys[2] = {y, -y};
        draw_markers(xs, ys, 2, kSectionMarker, s);
    }
}

void draw_element_section_marks(double fraction, double o, double s)
{
    const double y = fraction * page.r;
    // The x of each surface at this height, so the markers are spread over the glass actually
    // present there and not over the centre thickness.
    const double xl = sag(y, -1) - o, xr = sag(y, 1) + o;
    if (!page.shortened) {
        section_pass(xl, xr, y, s);
    } else {
        // Each half gets its own markers so that none falls into the break at x = 0. The marker
        // size is fixed here; the s passed in is not used.
        section_pass(xl, 0, y, 2.13);
        section_pass(0, xr, y, 2.13);
    }
}

// Texture symbol of the rim (side 0) or of a surface, then the datum mark of that surface.
void draw_element_texture_symbol(double x, double r, double h, int side)
{
    const ElementDrawing& d = *page.d;
    int cls = 0, v1 = 0, v2 = 0;
    std::string head;
    if (side == 0) {
        cls = d.rim_texture_class, v1 = d.rim_texture_value_1, v2 = d.rim_texture_value_2;
        head = "@A G";
    } else {
        const ElementSurfaceSpec& s = *spec_of(side);
        cls = s.texture_class, v1 = s.texture_value_1, v2 = s.texture_value_2;
        head = s.polish_grade ? text_of("@AP%c", s.polish_grade) : std::string("@A P");
    }
    std::string t = head;
    // Class and values are stacked as further lines of one text, and a zero leaves its line out.
    // The second value appears only together with the first.
    if (cls != 0) t += text_of("\n%s", texture_class_text(cls));
    if (v1 != 0) {
        t += text_of("\n%d", v1);
        if (v2 != 0) {
            t += text_of("/%d", v2);
            // Turns the leading "@A" into "@B" when a second value is given, which relies on every
            // head starting with a two-character escape. Grade '3', class 3 and values 5 and 10
            // give "@BP3", "2" and "5/10" on three lines.
            t[1] = 'B';
        }
    }
    const double radius = side < 0 ? page.R1 : page.R2;
    // The rim symbol sets no alignment or size of its own; it takes those of the text drawn just
    // before it, so the place of this call in the drawing order matters.
    if (side == 0) {
        text_at(x, r, t);
        return;
    }
    double y = 0;
    if (side > 0) {
        // The attachment height depends on which way the surface bends. Where it goes far from the
        // axis it is limited to h, so the symbol stays on the curved part and off the flat zone
        // near the rim.
        y = radius <= 0 ? -0.2 * r : std::fmin(0.6 * r, h);
        align(0, 90);
    } else {
        y = radius >= 0 ? 0.2 * r : (h < 0.6 * r ? -h : -0.6 * r);
        align(0, -90);
    }
    // Adding the sag at y to the vertex position makes the symbol touch the surface.
    text_at(x + sag(y, side), y, t);
    const int datum = d.datum_axis;
    // The datum code selects the marked surfaces: 1 the left, 2 the right, 3 both.
    if (side < 0 && (datum == 1 || datum == 3)) {
        double yd = -0.4 * h;
        if (radius != 0) {
            yd = 0.8 * h;
            // Tilts the mark with the slope of the surface: yd = 8 on radius 50 gives atan(0.16),
            // rounded to 9 degrees. On a plane the direction set for the texture symbol stays in
            // force.
            align(0, int(std::lround(std::atan(yd / radius) * 180 / M_PI)));
        }
        text_at(x + sag(yd, side), yd, "@EA");
    }
    if (side > 0 && (datum == 2 || datum == 3)) {
        const double yd = radius > 0 ? -0.3 * h : 0.3 * h;
        if (radius != 0) align(0, int(std::lround(std::atan(yd / radius) * 180 / M_PI)));
        // The letter follows the order of the datums: the right surface is A when it stands alone
        // and B when the left one already holds A.
        text_at(x + sag(yd, side), yd, datum == 2 ? "@DA" : "@DB");
    }
}

// Draws a vertical diameter dimension at x_dim for the height -h to h, with extension lines from
// x_edge. A negative plus marks a reference value, shown in parentheses without a tolerance. c is
// the character width measured on the thickness text, so that has to be drawn first.
void draw_element_dimension(double x_edge, double x_dim, double h, double r, double value, double plus, double minus,
                            double c)
{
    const bool reference = plus < 0;
    const std::string number = format_drawing_number(value);
    const std::string main = reference ? text_of("(@p %s)", number.c_str()) : text_of("@p %s", number.c_str());
    double tx = x_dim - 0.03 * r;
    double L = 0;
    std::string tol, tol_plus, tol_minus;
    const bool none = (reference || !(plus > 0)) && !(minus > 0);
    if (none) {
        // Estimates the text's length in character widths, to centre it about the axis. A main
        // text counting 4 characters and no tolerance gives L = 3.6 c, so the text starts at -1.8
        // c.
        L = (shown_length(main) - 0.4) * c;
    } else {
        L = shown_length(main) * c;
        if (plus == minus) {
            tol = text_of("@t%s", format_drawing_number(plus));
        } else {
            tol_plus = text_of("+%s", format_drawing_number(plus));
            tol_minus = text_of("-%s", format_drawing_number(minus));
            // Unequal tolerances are stacked beside each other and need more room, so the
            // dimension line moves out by 0.6 c. This must happen before the lines and arrows are
            // drawn from x_dim.
            x_dim += 0.6 * c;
            tx += 0.2 * c;
            const int longest = std::max(shown_length(tol_plus), shown_length(tol_minus));
            L += (longest - 0.2) * c * 0.8461538461538461;
        }
    }
    // Lets the extension lines run a little past the dimension line, on whichever side of the
    // element it lies.
    const double t = x_dim < x_edge ? -0.08 * r : 0.08 * r;
    line(x_edge, h, x_dim + t, h);
    line(x_edge, -h, x_dim + t, -h);
    align(0, 0);
    size(1.02);
    text_at(x_dim, -h, "@J");
    line(x_dim, -h, x_dim, h);
    align(0, 0);
    size(1.02);
    text_at(x_dim, h, "@I");
    align(11, -90);
    size(1.1);
    const double y0 = -L / 2;
    text_at(tx, y0, main);
    if (none) return;
    // On along the text's own direction.
    const double x = current_x(), yy = current_y();
    // Compares the current point with the text's start to find which way the text ran, so the gap
    // before the tolerance is added in that direction.
    const double along = yy >= y0 ? 0.2 * c : -0.2 * c;
    align(0, -90);
    size(0.94);
    if (!tol.empty()) {
        text_at(x, yy + along, tol);
    } else {
        // The text is vertical, so the two tolerances are set apart in x, one on each side of the
        // line on which the main text ended.
        text_at(x - 0.8 * c, yy + along, tol_plus);
        align(0, -90);
        size(0.94);
        text_at(x + 0.6 * c, yy + along, tol_minus);
    }
}

// ---- Surface notes -------------------------------------------------------------------------

const char* asphere_heading(int kind, const char** second)
{
    *second = nullptr;
    // Returns the first heading line and, through second, an optional continuation; second stays
    // null for one-line headings. Kinds outside 0 to 12 get a general heading.
    switch (kind) {
    case 0: return "Standard Asphere";
    case 1: *second = " General Asphere"; return "Symmetric";
    case 2: *second = " General Asphere"; return "Asymmetric";
    case 3: *second = " Asphere"; return "ISO Symmetric";
    case 4: return "ISO X-toric";
    case 5: return "ISO Y-toric";
    case 6: return "Biconic";
    case 7: return "Symmetric Cone";
    case 8: return "Asymmetric Cone";
    case 9: *second = " Zernike Sag"; return "Symmetric";
    case 10: *second = " Zernike Sag"; return "Asymmetric";
    case 11: *second = " (all orders)"; return "Symmetric Asphere";
    case 12: *second = " (abs. value)"; return "Asymmetric Asphere";
    default: return "Aspheric Data";
    }
}

// Name and number of coefficient i of a biconic layout.
std::string biconic_name(int i)
{
    static const char* const names[4] = {"ASC", "ASD", "ASA", "ASB"};
    const int k = i % 4;
    // Four coefficients form a group and the number rises every second one: i = 0 to 3 give ASC3,
    // ASD3, ASA4, ASB4, and i = 4 starts again with ASC5.
    const int number = (k == 0 || k == 2) ? (i + 6) / 2 : (i + 5) / 2;
    return text_of("%s%d", names[k], number);
}

// Gives the label of coefficient i in the layout of this asphere kind. An empty result tells
// surface_notes to leave the coefficient out, as for index 0, 1 or above 5 of kind 0.
std::string coefficient_name(int kind, int i)
{
    switch (kind) {
    case 0: {
        static const char* const n[4] = {"AD", "AE", "AF", "AG"};
        return i >= 2 && i <= 5 ? n[i - 2] : "";
    }
    case 1: case 2: case 9: case 10: return text_of("AS%d", i);
    case 3: return text_of("ASA%d", i + 3);
    case 4: return text_of(i % 2 == 0 ? "ASC%d" : "ASA%d", i + 3);
    case 5: return text_of(i % 2 == 0 ? "ASD%d" : "ASB%d", i + 3);
    case 6: return biconic_name(i);
    case 7: return i == 0 ? std::string("CNS") : text_of("ASA%d", i + 2);
    case 8:
        if (i < 3) {
            static const char* const n[3] = {"CNS", "CNX", "CNY"};
            return n[i];
        }
        // The first three places hold the cone terms, so the biconic numbering starts at index 3.
        return biconic_name(i - 3);
    default: return "";
    }
}

// Writes the notes of one surface downward from the upper part of the picture and nothing for a
// surface without conic, asphere or toric data. It uses page.c, so it must follow the thickness
// dimension.
void surface_notes(int side)
{
    const ElementSideGeometry& g = side < 0 ? page.g->left : page.g->right;
    const SurfaceRecord& s = surface_table[g.surface];
    const double r = page.r;
    const double x = side < 0 ? (page.left_back ? 1.6 * r : -1.65 * r) : 1.6 * r;
    double y = 1.75 * r;
    // Writes one line and moves y down by 0.1 r. Position, size and alignment are set each time,
    // because the conic tolerance below switches to a smaller size.
    auto next_line = [&](const std::string& t, double indent = 0) {
        move_to(x + indent, y);
        size(0.9);
        align(1);
        draw_text(t);
        y -= 0.1 * r;
    };
    const AsphereRecord* a = s.asphere;
    if (s.conic == 0 && !a && s.toric_kind == 0) return;
    bool heading = false;
    if (a) {
        const char* second = nullptr;
        next_line(asphere_heading(a->kind, &second));
        if (second) next_line(second);
        heading = true;
    } else if (s.conic != 0) {
        next_line("Conic Surface");
        heading = true;
    }
    // Without an asphere record the kind is -1, which matches none of the kinds tested below.
    const int kind = a ? a->kind : -1;
    // Kinds 4 and 5 already say toric in their heading. A curvature of practically zero in x means
    // a cylinder, and the line is indented by half a character when it stands below another
    // heading.
    if (s.toric_kind != 0 && kind != 4 && kind != 5)
        next_line(std::fabs(s.curvature_x) < 1e-40 ? "Cylinder" : "Y-toric", heading ? page.c / 2 : 0);
    if (s.conic != 0) {
        move_to(x, y);
        size(0.9);
        align(1);
        draw_text(text_of("CC %s", format_drawing_signed_number(s.conic)));
        const ToleranceRecord* t = s.tolerance;
        if (t && std::fabs(t->values[3]) > 1e-40) {
            std::string v = format_drawing_signed_number(std::fabs(t->values[3]));
            // Removes the blank that the signed format puts before a number that is not negative,
            // so the tolerance follows its sign directly.
            if (!v.empty() && v[0] == ' ') v.erase(0, 1);
            // The tolerance continues on the line of the conic constant, from where that text
            // ended; y is lowered only after it.
            move_to(current_x() + 0.2 * page.c, y);
            size(0.75);
            draw_text(text_of("@t%s", v.c_str()));
        }
        y -= 0.1 * r;
    }
    if (s.toric_kind != 0 || (s.shape_code == kShapeToroidalAsphere && kind == 6)) {
        if (std::fabs(s.curvature_x) >= 1e-40) {
            // The sign that means CC differs between the sides, since both are judged from outside
            // the element: negative on the left, positive on the right.
            const bool cc = side < 0 ? s.curvature_x < 0 : s.curvature_x > 0;
            next_line(text_of(cc ? "RX %s CC" : "RX %s CX", format_drawing_number(std::fabs(1 / s.curvature_x))));
        } else {
            next_line("RX ");
            // A zero curvature has no finite radius, so the reciprocal is not formed and "@K"
            // follows on the same line.
            size(0.9);
            draw_text("@K");
        }
        if (std::fabs(s.conic_x) > 1e-40) next_line(text_of("CCX %s", format_drawing_signed_number(s.conic_x)));
    }
    if (a && a->kind <= 10 && a->coefficients) {
        const double floor = a->kind == 0 ? 1e-40 : 1e-300;
        for (int i = 0; i < a->count; ++i) {
            const double v = a->coefficients[i];
            // Unused coefficients are left out. The limit for kinds above 0 is far lower, because
            // high-order coefficients can be tiny and still count. The negated test also drops a
            // value that is not a number.
            if (!(std::fabs(v) > floor)) continue;
            const std::string name = coefficient_name(a->kind, i);
            if (name.empty()) continue;
            next_line(text_of("%s %s", name.c_str(), format_drawing_signed_number(v)));
        }
    }
}

// ---- Specification table -------------------------------------------------------------------

struct SpectralLine {
    double nm;
    const char* letter;
};
constexpr SpectralLine kSpectralLines[13] = {
    {1014.0, "t"}, {852.1, "s"}, {706.5, "r"}, {656.3, "C"}, {643.8, "C'"}, {589.3, "D"}, {587.6, "d"},
    {546.1, "e"}, {486.1, "F"}, {480.0, "F'"}, {435.8, "g"}, {404.7, "h"}, {365.0, "i"},
};

const char* spectral_letter(double nm)
{
    for (const SpectralLine& l : kSpectralLines)
        if (std::fabs(l.nm - nm) < 1e-9) return l.letter;
    // The match is practically exact: 587.6 finds "d", while 587.56 finds nothing. On null the
    // table shows the wavelength in nm instead of a letter.
    return nullptr;
}

int rms_count(const ElementSurfaceSpec& s) { return (s.rms_total != 0) + (s.rms_irregularity != 0) + (s.rms_asymmetric != 0); }

// Height of the taller surface column in text rows, which sets the scale of the whole table. It
// has to agree with the steps in surface_spec_text: a line added there needs its room here too.
double element_table_height()
{
    double h = 0;
    for (int side : {-1, 1}) {
        const ElementSideGeometry& g = side < 0 ? page.g->left : page.g->right;
        const ElementSurfaceSpec& s = *spec_of(side);
        // The last standard line of a column stands 8.7 rows down, and 0.7 is left below it. The
        // closing line about the side's kind comes 1.4 rows later and raises the height to 10.9.
        double v = g.side_kind != 0 ? 10.9 : 9.4;
        const int n = rms_count(s);
        // The first RMS limit shares the line of code 3/, so only further ones add a row. A
        // cemented surface with two limits and three imperfection items needs 10.9 + 1 + 1 = 12.9
        // rows.
        if (n > 1) v += n - 1;
        const int items = (s.imperfection_size != 0) + (s.coating_blemish_size != 0) + (s.long_scratch_size != 0) +
                          (s.edge_chip_size != 0);
        if (items > 2) v += 1;
        h = std::fmax(h, v);
    }
    return h;
}

// Writes the material column from y onward. The caller passes a step of -1, so each line lies one
// row below the last.
void material_spec_text(double x, double y, double step)
{
    const ElementGeometry& g = *page.g;
    const ElementDrawing& d = *page.d;
    double at = y + 1.3 * step;
    auto put = [&](const std::string& t) {
        text_at(x, at, t);
        at += step;
    };
    put(text_of(" %s", g.material.c_str()));
    const char* letter = spectral_letter(g.index_wavelength);
    // Copied into a string of its own, because later calls of format_drawing_number reuse the
    // static buffer.
    const std::string wl = format_drawing_number(g.index_wavelength);
    std::string n = letter ? text_of(" n %s ", letter) : text_of(" n(%s nm) ", wl.c_str());
    n += format_drawing_number_comma(g.refractive_index);
    if (g.index_tol != 0) n += text_of("@t%s", format_drawing_number(g.index_tol));
    put(n);
    if (std::fabs(g.abbe_number) >= 1e-40) {
        std::string v = letter ? text_of(" v %s ", letter) : text_of(" v(%s nm) ", wl.c_str());
        v += format_drawing_number(g.abbe_number);
        // The Abbe tolerance is shown as a percentage, so "%%" is needed for the sign itself.
        if (g.abbe_tol != 0) v += text_of("@t%s%%", format_drawing_number(g.abbe_tol));
        put(v);
    } else {
        put(" v  -");
    }
    put(d.stress_birefringence ? text_of(" 0/ %d", d.stress_birefringence) : std::string(" 0/ -"));
    // The size decides whether bubbles are specified; a count without a size is shown as a dash.
    put(d.bubble_size != 0 ? text_of(" 1/ %dx%s", d.bubble_count, format_drawing_number(d.bubble_size))
                           : std::string(" 1/ -"));
    const std::string a = d.inhomogeneity_class ? std::to_string(d.inhomogeneity_class) : "-";
    const std::string b = d.striae_class ? std::to_string(d.striae_class) : "-";
    put(text_of(" 2/ %s;%s", a.c_str(), b.c_str()));
}

// The shown length of a stored text: trailing blanks and a final unescaped double quote cut.
int note_length(const char* t)
{
    std::string s = t;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // A quote preceded by a backslash belongs to the text and is counted; a plain closing quote is
    // not.
    if (!s.empty() && s.back() == '"' && !(s.size() >= 2 && s[s.size() - 2] == '\\')) s.pop_back();
    return int(s.size());
}

void shrink_for(const char* t)
{
    const int n = note_length(t);
    if (n <= 24) return;
    // Longer texts get smaller characters to fit the column: 25 or 26 characters take 1.5, up to
    // 29 take 1.4, up to 31 take 1.3 and longer ones 1.2.
    size(n <= 26 ? 1.5 : n <= 29 ? 1.4 : n <= 31 ? 1.3 : 1.2);
}

void surface_spec_text(double x, double y, double step, int side)
{
    // The table names its columns 11 for the left surface and 12 for the right; here they become
    // the -1 and 1 used by the other helpers.
    const int sd = side == 11 ? -1 : 1;
    const ElementSideGeometry& g = sd < 0 ? page.g->left : page.g->right;
    const ElementSurfaceSpec& s = *spec_of(sd);
    double at = y + 1.3 * step;
    // 1. The radius.
    if (g.radius != 0) {
        // As in the surface notes, CC is a negative radius on the left and a positive one on the
        // right, so a left radius of +50 is shown as CX.
        const bool cc = sd < 0 ? g.radius < 0 : g.radius > 0;
        std::string t = text_of(cc ? " R  %s CC" : " R  %s CX", format_drawing_number_comma(std::fabs(g.radius)));
        if (g.radius_tol != 0) t += text_of(" @t%s", format_drawing_number(g.radius_tol));
        text_at(x, at, t);
    } else {
        text_at(x, at, " R  ");
        draw_text("@K");
    }
    at += step;
    text_at(x, at, text_of(" @pe %s", format_drawing_number(g.clear_diameter)));
    at += step;
    if (s.chamfer_min != 0) {
        std::string t = text_of(" %s%s", message_text(kMsgChamferLabel), format_drawing_number(s.chamfer_min));
        if (s.chamfer_max != 0) t += text_of(" - %s", format_drawing_number(s.chamfer_max));
        text_at(x, at, t);
    } else {
        text_at(x, at, text_of(" %s-", message_text(kMsgChamferNone)));
    }
    at += 1.2 * step;
    shrink_for(s.surface_note);
    text_at(x, at, text_of("@F@u\n%s", s.surface_note[0] ? s.surface_note : "-"));
    at += 1.2 * step;
    // 3/ and the RMS limits.
    std::string t;
    // Code 3/ reads power(irregularity/symmetric part), with a dash for a missing power or
    // irregularity. Power 3 and irregularity 0.5 give "3/ 3(0.5)"; a single dash stands when all
    // three are zero.
    if (g.power_fringes == 0 && g.irregularity_fringes == 0 && s.symmetric_irregularity == 0) {
        t = " 3/ -";
    } else {
        t = g.power_fringes != 0 ? text_of(" 3/ %s(", format_drawing_number(g.power_fringes)) : std::string(" 3/ -(");
        t += g.irregularity_fringes != 0 ? std::string(format_drawing_number(g.irregularity_fringes)) : std::string("-");
        if (s.symmetric_irregularity != 0) t += text_of("/%s", format_drawing_number(s.symmetric_irregularity));
        t += ")";
    }
    const double limits[3] = {s.rms_total, s.rms_irregularity, s.rms_asymmetric};
    const char* const names[3] = {"RMSt", "RMSi", "RMSa"};
    bool first = true;
    for (int k = 0; k < 3; ++k) {
        if (limits[k] == 0) continue;
        // The first limit is appended to the 3/ text still waiting in t. Each later one first
        // writes the waiting line and then starts a new indented one; the last line is written
        // after the loop.
        if (!first) {
            text_at(x, at, t);
            at += step;
            t = "   ";
        }
        t += text_of(" %s < %s", names[k], format_drawing_number(limits[k]));
        first = false;
    }
    text_at(x, at, t);
    at += step;
    text_at(x, at, g.centring_tol != 0 ? text_of(" 4/ %s'", format_drawing_number(g.centring_tol)) : std::string(" 4/ -"));
    at += step;
    // 5/: at most two items on a line.
    std::string items[4];
    int n = 0;
    if (s.imperfection_size != 0)
        items[n++] = text_of("%dx%s", s.imperfection_count, format_drawing_number(s.imperfection_size));
    if (s.coating_blemish_size != 0)
        items[n++] = text_of("C %dx%s", s.coating_blemish_count, format_drawing_number(s.coating_blemish_size));
    if (s.long_scratch_size != 0)
        items[n++] = text_of("L %dx%s", s.long_scratch_count, format_drawing_number(s.long_scratch_size));
    if (s.edge_chip_size != 0) items[n++] = text_of("E %s", format_drawing_number(s.edge_chip_size));
    t = " 5/ ";
    if (n == 0) t += "-";
    for (int i = 0; i < n; ++i) {
        // The third item writes the waiting line with a closing ";" and opens a second one. With
        // four items the fourth joins the third there.
        if (i == 2) {
            text_at(x, at, t + ";");
            at += step;
            t = "    ";
        } else if (i > 0) {
            t += ";  ";
        }
        t += items[i];
    }
    text_at(x, at, t);
    at += step;
    shrink_for(s.laser_damage_text);
    text_at(x, at, text_of(" 6/ %s", s.laser_damage_text[0] ? s.laser_damage_text : "-"));
    if (g.side_kind != 0) {
        at += 1.4 * step;
        text_at(x, at, g.side_kind == kSideReflective ? "    Reflective" : "    To be cemented");
    }
}

int draw_element_spec_table()
{
    // Must be known before the world window is set, since the window is H + 6 rows high: 4 below
    // the columns for the title block and 2 above for the headings.
    const double H = element_table_height();
    ViewportRect v;
    v.x_min = 0, v.x_max = 1, v.y_min = 0, v.y_max = 0.36, v.extra = 16;
    window_viewport(1, 1, v);
    text_state = TextState{};
    // The table's x runs over the page width as 0 to 1; it is laid out in a world window of the
    // viewport's own shape (x scaled by X), so that its texts keep their shape on the squat strip.
    const double aspect = gfx.ctx ? gfx.ctx->aspect : 1.4;
    // For H = 9.4 and aspect 1.4 this is 15.4 / 0.504, about 30.6. The x positions of texts have
    // to be multiplied by X; rule does so for the lines.
    const double X = (H + 6) / (0.36 * aspect);
    ViewportRect w;
    w.x_min = 0, w.x_max = X, w.y_min = 0, w.y_max = H + 6, w.extra = 1;
    window_viewport(1, 2, w);
    auto rule = [X](double x0, double y0, double x1, double y1) { line(x0 * X, y0, x1 * X, y1); };
    rule(0, H + 5.94, 1, H + 5.94);
    rule(0, H + 4, 1, H + 4);
    rule(0, 4, 1, 4);
    rule(0.5, 4, 0.5, 0);
    rule(0, 2, 0.5, 2);
    rule(0.25, 2, 0.25, 0);
    rule(0.33, 4, 0.33, H + 5.94);
    rule(0.67, 4, 0.67, H + 5.94);
    // With the left side reflecting, the right side is only the back of the mirror, so its column
    // stays empty; left_back does the same for the opposite case.
    const bool left_reflective = page.g->left.side_kind == kSideReflective;
    align(5, 0);
    if (!page.left_back) text_at(0.165 * X, H + 4.97, "Left Surface:");
    if (!page.mirror) text_at(0.5 * X, H + 4.97, "Material Specification:");
    if (!left_reflective) text_at(0.835 * X, H + 4.97, "Right Surface:");
    // The column texts start at the columns' left edges.
    align(2, 0);
    if (!page.left_back) surface_spec_text(0, H + 4, -1, 11);
    if (!page.mirror) material_spec_text(0.33 * X, H + 4, -1);
    if (!left_reflective) surface_spec_text(0.67 * X, H + 4, -1, 12);
    const ElementDrawing& d = *page.d;
    align(5, 0);
    if (d.title[0]) text_at(0.25 * X, 3, text_of("%s", d.title));
    if (d.part_number[0]) text_at(0.125 * X, 1, text_of("%s", d.part_number));
    if (d.drawing_date[0]) text_at(0.375 * X, 1, "Ind. acc. ISO 10110");
    for (int k = 0; k < 3; ++k) {
        const char* a = pref_string(kPrefAddress1 + k);
        if (a && a[0]) text_at(0.75 * X, 3 - k, text_of("%s", a));
    }
    return show_message(kMsgElementDrawn);
}

}  // namespace

// The order here matters: page is set up first, the curves then give J and O, the thickness
// dimension gives page.c, and the diameters and notes use these. The table comes last, as it
// replaces viewport and window.
int draw_element_drawing()
{
    const int s = element_surface;
    if (!surface_table || s < 0 || s > max_surfaces || !surface_table[s].element_drawing) return kMsgNoElementSurface;
    const ElementDrawing& d = *surface_table[s].element_drawing;
    // Every size of the picture is a multiple of the element's radius.
    if (!(d.diameter > 0) || !std::isfinite(d.diameter)) return refuse(kMsgElementNoDiameter, {fmt_int(s)});
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) != 0) return kMsgWindowLocked;
    if (graphics_window_locked()) return kMsgWindowLocked;

    page = Page{};
    page.d = &d;
    page.g = &element_geometry;
    const ElementGeometry& g = element_geometry;
    const double r = d.diameter / 2;
    page.r = r;
    page.mirror = g.mirror;
    page.left_back = g.left.side_kind == kSideMirrorBack;
    page.right_back = g.mirror && g.left.side_kind == kSideReflective;
    double o = g.thickness / 2;
    // Taken before o is capped, so the later choices by q see the true proportions. Thickness 30
    // and diameter 20 give r = 10, o = 15 and q = 1.5; the element is then drawn with o = 12 and a
    // break.
    page.q = o / r;
    if (page.q > 1.2) {
        o = 1.2 * r;
        page.shortened = true;
    }
    page.o = o;
    page.w = 0.04 * r;
    page.R1 = g.left.radius, page.R2 = g.right.radius;
    page.F1 = g.left.full_diameter, page.F2 = g.right.full_diameter;
    // A plane, or a surface bulging outward with a radius of at least r, is drawn up to the rim.
    // Otherwise the curve ends at half its full diameter and a flat zone fills the rest. The right
    // side mirrors the sign.
    page.E = (page.R1 == 0 || (page.R1 > 0 && page.R1 >= r)) ? r : page.F1 / 2;
    page.M = (page.R2 == 0 || (page.R2 < 0 && -page.R2 >= r)) ? r : page.F2 / 2;
    const double w = page.w, q = page.q;

    clear_graphics(1);
    set_device_aspect(1.4);
    // The page's frame in the page's own shape: the mapping follows the new aspect first.
    ViewportRect page_rect;
    window_viewport(1, 1, page_rect);
    draw_frame();
    ViewportRect vp;
    // The section takes the page above 0.36; the strip below is left for the specification table,
    // which uses the same limit.
    vp.x_min = 0, vp.x_max = 1, vp.y_min = 0.36, vp.y_max = 1, vp.extra = 0;
    window_viewport(1, 1, vp);
    text_state = TextState{};
    ViewportRect ww;
    ww.y_min = -1.9 * r, ww.y_max = 1.9 * r, ww.extra = 1;
    ww.x_min = -1.5 * r, ww.x_max = 2.3 * r;
    // Moves the picture to make room for the diameter dimension on the left, which is drawn under
    // the same 0.96 r condition further down. Both limits shift together, so the width stays 3.8
    // r, equal to the height, and the scale is the same in x and y.
    if (0.96 * r > page.E) ww.x_min -= 0.16 * r, ww.x_max -= 0.16 * r;
    // A deeply hollow left surface reaches further left than usual; this replaces the limits set
    // above, again 3.8 r apart.
    if (page.R1 < 0 && 1.6 * r < o - sag(page.E, -1)) ww.x_min = -1.675 * r, ww.x_max = 2.125 * r;
    window_viewport(1, 2, ww);

    // The outline.
    page.J = draw_element_surface_curve(page.R1, -o, page.E, r, -1);
    if (!page.left_back) draw_element_texture_symbol(-o, r, page.E, -1);
    // Extension line for the thickness dimension, starting at the vertex position. On a curved
    // surface it begins nearer the axis, where the outline is still close to the vertex.
    if (!page.mirror) line(-o, page.R1 != 0 ? -0.3 * r : -(r + w), -o, -1.5 * r);
    page.O = draw_element_surface_curve(page.R2, o, page.M, r, 1);
    if (!page.right_back) draw_element_texture_symbol(o, r, page.M, 1);
    if (!page.mirror) line(o, page.R2 != 0 ? -0.3 * r : -(r + w), o, -1.5 * r);
    const double J = page.J, O = page.O;
    if (page.shortened) {
        draw_element_break_line(J, -0.05 * o, r);
        draw_element_break_line(O, 0.05 * o, r);
        // The middle of the right half's rim, between the break at 0.05 o and the edge O, so the
        // datum mark does not fall into the gap.
        page.P = 0.025 * o + 0.5 * O;
    } else {
        line(J, r, O, r);
        line(J, -r, O, -r);
        // A rim this narrow has no room for the datum mark, so its x is set beyond the right
        // vertex instead.
        if (O - J <= 0.2 * r) {
            double k = O < 2 * o ? 0.82 : O < 5 * o ? 0.94 : 1.12;
            if (O < 0) k = 0.7;
            page.P = o + k * r;
        } else {
            page.P = (J + O) / 2;
        }
    }
    if (!page.mirror) {
        // Marker size by relative thickness. The 0 for a shortened element is not used, as that
        // branch has a fixed size.
        const double s_mark = q > 1.2 ? 0 : q > 0.8 ? 2.55 : q > 0.4 ? 2.13 : 1.7;
        draw_element_section_marks(0.2, o, s_mark);
        draw_element_section_marks(0.6, o, s_mark);
    }
    // The centre glyph keeps the alignment and direction the texture symbols left.
    char letter = 'L';
    double glyph_size = 3.82;
    // Glyph and size follow the relative thickness: q = 0.35 gives 'M' at 3.82 and q = 0.9 gives
    // 'O' at 4.78 * 0.9 = 4.302.
    if (q >= 0.6) {
        letter = 'O';
        if (q >= 1.2)
            glyph_size = 5.74;
        else if (q > 0.8)
            glyph_size = 4.78 * q;
    } else if (q >= 0.45) {
        letter = 'N';
    } else if (q >= 0.3) {
        letter = 'M';
    }
    size(glyph_size);
    text_at(0, 0, text_of("@%c", letter));

    // The thickness dimension; a mirror only measures the character width with its text.
    const std::string thick = format_drawing_number(g.thickness);
    if (page.mirror) begin_overlay();
    const double yd = -1.4 * r;
    line(-(o + 0.4 * r), yd, -o, yd);
    align(0, 0);
    size(1.02);
    text_at(-o, yd, "@H");
    line(-o, yd, o, yd);
    align(11, 0);
    size(1.1);
    text_at(o + 0.14 * r, yd + 0.6 * w, thick);
    // Width of the drawn thickness text divided by its shown characters. It is read before the
    // tolerance is appended, which would move the current point, and the lower limit of 1 prevents
    // a division by zero.
    page.c = (current_x() - (o + 0.14 * r)) / std::max(1, shown_length(thick));
    const double c = page.c;
    if (g.thickness_tol != 0) {
        size(0.94);
        text_at(current_x() + 0.2 * c, yd + 0.6 * w, text_of("@t%s", format_drawing_number(g.thickness_tol)));
    }
    // Read after the optional tolerance, so the line drawn below runs under the complete text.
    const double end_x = current_x();
    align(0, 0);
    size(1.02);
    text_at(o, yd, "@G");
    line(o, yd, end_x + 0.1 * r, yd);
    if (page.mirror) erase_overlay();

    // The diameters.
    double x_dim = 0.86 * r + o;
    // A right surface clearly smaller than the element gets its own reference dimension, kept at
    // least 3 w clear of the edge. The element diameter then goes 0.26 r further out, so the two
    // do not overlap.
    if (page.M < 0.96 * r) {
        if (x_dim < O + 3 * w) x_dim = O + 3 * w;
        draw_element_dimension(O + w, x_dim, page.M, r, page.F2, -1, 0, c);
    }
    draw_element_dimension(O + w, x_dim + 0.26 * r, r, r, d.diameter, d.diameter_plus, d.diameter_minus, c);
    draw_element_texture_symbol(O + 0.14 * r, r, r, 0);
    if (d.datum_axis == 1 || d.datum_axis == 2) text_at(page.P, r, "@CB");
    if (page.E < 0.96 * r) {
        double xl = -(0.7 * r + o);
        // On the left the dimension moves to smaller x, so the clearance test runs the other way.
        if (xl > J - 3 * w) xl = J - 3 * w;
        draw_element_dimension(J - w, xl, page.E, r, page.F1, -1, 0, c);
    }

    surface_notes(-1);
    // A mirror has one set of notes, written by the call for the left side.
    if (!page.mirror) surface_notes(1);
    return draw_element_spec_table();
}

}  // namespace vr
