// The report pages: composed analysis sheets that fill a whole graphics window with several
// plots (each run as a command text into its own viewport), the page's own texts and lines, and
// a title block along the bottom edge; and the report command that runs a page inside the
// window command "gwx" so that the window redraws the page later.
#pragma once
#include <ctime>
#include <string>

namespace vr {

int report_wavefront_page();    // 228: "rptg_waves"
int report_ray_trace_page();    // 229: "rptg_fans"
int report_spot_page();         // 230: "rptg_spots"
int report_mtf_page();          // 231: "rptg_mtfs", "rptg_tf_mtfs"
int report_psf_page();          // 232: "rptg_psfs"
int report_graphics_command();  // 233: "report_graphics"

// The title block along the bottom edge: lens title and page name in the box from split_x to
// 0.9, the designer (with date and time when the preference asks for them) on the right.
void draw_report_title_block(const std::string& title, const std::string& subtitle, bool draw_texts, double split_x);

// The date ("%d %b %y") and time ("%I:%M AM" / "%I:%M PM") of the title block, one leading zero
// removed; the month name in the time locale, or in the C locale when that does not fit.
std::string report_date_text(const std::tm& t);
std::string report_time_text(const std::tm& t);
// The character size of the designer text printed alone: by its length.
double designer_text_size(std::size_t length);
// The clock the title block reads (tests replace it).
extern std::time_t (*report_clock)();
// The Escape poll between a page's plots (tests replace it).
extern int (*report_escape_poll)();

// The three field points a page labels (full, 0.7 field, on axis): angles in degrees when the
// object is at infinity, else object heights; each to three significant digits.
struct FieldLabels {
    bool angles = false;
    std::string full, seventy;
    std::string unit;  // the three-character unit field ("mm", "cm", "in", "m ", "mu" or "")
};
FieldLabels report_field_labels();

// The composed "gwx" text of the report command for a page name (no prompts: the calculated
// forms' answers are given); empty when the name is refused.
std::string report_command_text(const std::string& name);

constexpr int kRowThroughFocusPage = 892;
constexpr int kRowThroughFocusPageAlt = 893;
constexpr int kPrefCheckEscape = 83;
constexpr int kPrefReportDateTime = 75;
constexpr int kPrefTextOutput = 31;
constexpr int kMsgBadPageName = -3250;     // values: text
constexpr int kMsgPageGridLimited = -3251; // values: int
constexpr int kMaxReportGrid = 4096;

}  // namespace vr
