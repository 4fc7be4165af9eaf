// Creating, reshaping and resetting the optional records a surface owns.
#pragma once

namespace vr {

// Makes the surface's asphere record fit a kind and order (the coefficient count follows from
// both); an unknown kind removes the record. Returns 0, -10 (reshape failed, old record kept)
// or the creation failure -503 (as a formatted message, see format_offered_message).
int set_asphere_kind(int surface, int kind, int order);
// The same for the diffractive record; surface 0 is left alone.
int set_doe_kind(int surface, int kind, int order);
// Coefficient counts of the two rules (without side effects; the clamped orders of kinds 9 and
// 4 report through *clamped when it is given). A negative count means "remove the record".
int asphere_coefficient_count(int kind, int order, int* base_kind, bool* clamped);
int doe_coefficient_count(int kind, int order, bool* clamped);

void reset_coordinate_record(int surface);  // the record must exist
void init_hologram_record(int surface);     // the record must exist
void reset_aperture_entry(int surface, int index);

// The message shown when an order above 20 is clamped, and its creation failure.
constexpr int kMsgOrderClamped = -1166;
constexpr int kMsgRecordAllocation = -503;

}  // namespace vr
