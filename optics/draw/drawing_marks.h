// The title block, scale bar and aperture-stop marks of a lens drawing in a graphics window, and
// the annotation of an existing drawing (command row 913).
#pragma once
#include <string>

namespace vr {

constexpr int kMsgTitleOther = -2160;           // values: text (the title)
constexpr int kMsgTitlePlan = -2161;            // values: text
constexpr int kMsgAnnotationWindowOnly = -2163;
constexpr int kMsgAnnotationText = -2173;       // values: text (what the user typed)
constexpr int kMsgTitleUnits = -2174;           // values: text, text (unit code, designer)
constexpr int kMsgScaleBar = -2175;             // values: text (the bar's length)
constexpr int kMsgTitleFocal = -2180;           // values: text, text, text (title, A, B)
constexpr int kMsgTitleAfocal = -2181;          // values: text, text (title, B)

// The paraxial line of the title block. A focal lens shows its focal length (a) and its
// image-space numerical aperture (b); an afocal lens its angular magnification (b).
struct TitleValues {
    bool simple = false, afocal = false;
    int parity = 1;
    double a = 0, b = 0;
};
// A lens the paraxial values describe: no surface that turns, decenters or carries data the
// paraxial trace does not model, and the drawing covers surfaces 1 to the last before the image.
bool lens_is_simple();
TitleValues title_block_values();
// "MM", "CM", "IN", "M", "UM" for those lens units, else "UNK".
const char* lens_unit_code(double millimetres_per_unit);
// The lens title (with its configuration from 2 on), " - PLAN VIEW" added for a simple lens in
// the plan view.
std::string title_block_title(bool simple);

void draw_title_block();
void draw_scale_bar();
// The caller selects the pen.
void draw_stop_marks();
int draw_annotation();
// The surface's global rotation turns x into +-y and y into -+x about an unchanged z.
bool surface_is_quarter_turn(int s);

}  // namespace vr
