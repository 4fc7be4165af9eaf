// What the slider files and the set-up sheet share inside the slider wheel.
#pragma once
#include <string>

namespace vr {

// A string preference's text ("" when unset).
std::string sw_preference_text(int n);
// Decenter and tilt items (13 to 18, 115 to 117): their surface needs a coordinate record.
bool sw_decenter_or_tilt_item(int item);
// Gives surface a reset decenter and tilt record when it has none; 0 or -10.
int sw_add_coordinate_record(int surface);
// Slots beyond the image surface are cleared; the lens gets as many configurations as the
// highest configuration a slot with an item names.
void sw_fit_slots_to_lens();
// Asks for a slider-set name (argument record 689); 0, a failure or the cancel.
int sw_ask_file_name(std::string* name);

}  // namespace vr
