// The main frame's status bar laid out into panes sized to their texts, on every idle pass.
#pragma once

namespace vr {

constexpr int kStatusPaneCount = 16;
// The border between panes as the status bar reports it (0 until measured).
extern int status_border;
// Stores the 16 pane texts and lays the first count non-empty ones out: each as wide as its
// text plus three borders, a border between panes, and the pane that passes the frame's client
// width reaching its right end. Nothing is done when no text changed.
void update_status_panes(int count, const char (*texts)[128]);
// The stored text of pane i ("" outside 0-15).
const char* stored_status_text(int i);
void reset_status_panes_for_tests();

}  // namespace vr
