// Status-bar panes: the texts kept from the last pass, laid out again only when one changed.
#include "framework/windows/status_panes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/windows/window_procedures.h"
#include "framework/windows/window_table.h"
#include "platform/ui_fonts.h"
#include "platform/window_model.h"

namespace vr {

int status_border = 0;

namespace {

char stored[kStatusPaneCount][128];
// Starts at -1, which no clamped count can equal, so the first pass always lays the bar out, even
// with no texts.
int stored_count = -1;

}  // namespace

void update_status_panes(int count, const char (*texts)[128])
{
    count = std::clamp(count, 0, kStatusPaneCount);
    bool changed = count != stored_count;
    // The loop runs over all 16 panes rather than just the given ones. A pane at or past count is
    // compared with "", so a text left from a longer earlier pass is cleared.
    for (int i = 0; i < kStatusPaneCount; ++i) {
        const char* given = texts && i < count ? texts[i] : "";
        std::size_t n = strnlen(given, 127);
        if (std::strncmp(stored[i], given, 128) != 0 && (n > 0 || stored[i][0])) {
            std::memcpy(stored[i], given, n);
            stored[i][n] = '\0';
            changed = true;
        }
    }
    stored_count = count;
    if (!changed && status_border > 0)
        return;
    // Our status bar does not report its borders between panes.
    if (status_border <= 0)
        status_border = 2;
    pf::Win bar = get_status_bar();
    if (!bar)
        return;
    pf::Win frame = get_main_window();
    int client_width = frame ? pf::client_rect(frame).width() : 0;
    std::vector<int> edges;
    std::vector<std::string> shown;
    int edge = 0;
    for (int i = 0; i < count; ++i) {
        std::string t(stored[i]);
        if (t.empty())
            continue;
        if (!edges.empty())
            edge += status_border;
        // Edges are running right ends, not widths. With a border of 2, texts 40 and 60 pixels
        // wide end at 40 + 6 = 46 and 46 + 2 + 66 = 114.
        edge += pf::text_extent(pf::kFontVariable, t) + 3 * status_border;
        shown.push_back(t);
        // An edge of -1 runs the pane to the bar's right end. Panes after it have no room and are
        // left out.
        if (edge > client_width) {
            edges.push_back(-1);
            break;
        }
        edges.push_back(edge);
    }
    // With no text to show, one blank pane spans the bar, replacing the panes of the last layout.
    if (edges.empty()) {
        edges.push_back(-1);
        shown.emplace_back();
    }
    pf::status_set_parts(bar, edges);
    for (std::size_t i = 0; i < shown.size(); ++i)
        pf::status_set_text(bar, static_cast<int>(i), shown[i]);
    pf::invalidate(bar);
}

const char* stored_status_text(int i) { return i >= 0 && i < kStatusPaneCount ? stored[i] : ""; }

void reset_status_panes_for_tests()
{
    std::memset(stored, 0, sizeof stored);
    stored_count = -1;
    status_border = 0;
}

}  // namespace vr
