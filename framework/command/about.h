// The about box, and the item codes of the status-bar fields.
#pragma once

namespace vr {

// Terminal mode shows the about box as its revision line.
int show_about_box();
// Item codes of the status-bar fields: a negative argument leaves its field.
int set_status_bar_items();
// The same with the fields listed in two columns: the arguments given in the order 2, 4, ...,
// 14, 1, 3, ..., 13 end up in fields 1 to 14.
int set_status_bar_items_swapped();

}  // namespace vr
