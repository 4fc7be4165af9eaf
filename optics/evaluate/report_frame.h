// The frame the report pages share, and the drawing helpers of their texts and lines (all in
// page fractions: viewport and world window 0..1 on both axes).
#pragma once
#include <string>

namespace vr {

// Viewport in page fractions with its viewport flag; world window 0..1 on both axes.
void page_viewport(double x0, double x1, double y0, double y1, int flag);
void page_unit_window();
// A text at (x, y) with a character size, an alignment code and an angle, drawn through the
// message that prints its one text argument.
void page_text(double x, double y, double size, int alignment, const std::string& text, int angle = 0);
void page_line(double x0, double y0, double x1, double y1);
// v with two, three or four significant digits (digits 2, 3, 4).
std::string significant(double v, int digits);
std::string page_printf(const char* format, const std::string& a, const std::string& b = {}, const std::string& c = {});
// The three-character unit field of the lens unit, and its index among mm, cm, in, m, mu (-1).
const char* unit_field();
int unit_index();
// One of five texts by the lens unit, or other with the unit to three significant digits.
std::string unit_line(const char* const texts[5], const char* other);
// "NAME - CFG n" with two or more configurations, else the name.
std::string page_title_with_configuration(const char* name);
std::string lens_title_text();
// The wavelength line of the title strip: marker codes ("@1:%s ...") or "WV1: %s ...".
std::string wavelength_line(bool markers);

// Saves, forces and restores what a page holds while it runs.
struct PageFrame {
    struct Settings {
        int axes = -1;            // forced Graphics_axes (-1 leaves it)
        bool reset_scale = true;  // Graphics_scale 0 at the start
        bool opdw = true;         // OPD in waves, restored
        bool apck = false;        // aperture checking, restored
        bool wavelength = false;  // current wavelength restored
        bool limit = false;       // the transfer-function wavefront limit restored
        bool wavefront = false;   // the wavefront page's closing steps (scale and viewport kept)
    };
    Settings settings;
    bool labels = false;  // Graphics_labels before the page: the page's own texts follow it
    int autoclear = 0, axes = 0;
    int opdw = 0, apck = 0, wavelength = 0;
    double limit = 0;
    bool opened = false;
    int last = 0;  // the result of the last command the page ran

    // 0, or -220 for a locked window (nothing saved or drawn then).
    int open(const Settings& s);
    void close();
    ~PageFrame() { close(); }
    // True when Escape was pressed and the user chose Cancel.
    bool escape_cancelled();
    // Runs a command text; its result.
    int run(const std::string& text);
    // Runs a field-point command: true when it and the reference ray are good.
    bool field(const std::string& text);
    // Runs a spot-diagram command: true when the ray set has rays and the sphere was met.
    bool spot_diagram(const std::string& text);
};

}  // namespace vr
