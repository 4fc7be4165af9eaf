// Turning a run of surfaces end for end: the surfaces change places pairwise, every curvature
// changes sign, the media between the surfaces follow their surfaces, gradient-index media are
// described again from what was their far end, and every pickup and solve that tied a surface of
// the run to another surface is released. The reverse command and the lens sheet's Reverse
// action share the check and the reversal.
#pragma once

namespace vr {

// Refusals of a range (their texts live in the message file).
constexpr int kMsgReverseFirstEnd = -698;   // first end not in 1 .. image surface - 1
constexpr int kMsgReversed = -699;          // first, last
constexpr int kMsgReverseHologram = -1196;
constexpr int kMsgReverseCoordinates = -1197;
constexpr int kMsgReverseBoundary = -1198;
constexpr int kMsgReverseMirror = -1204;
constexpr int kMsgReverseDiffractivePickup = -1205;
constexpr int kMsgReverseCutsGroup = -1206;
constexpr int kMsgReverseThicknessPickup = -1207;
constexpr int kMsgReverseCurvaturePickup = -1208;
constexpr int kMsgReverseAperturePickup = -1209;
constexpr int kMsgReverseGlassPickup = -1210;
constexpr int kMsgReverseSpecialAperturePickup = -1211;
// The second end at or beyond the image surface: the image must stay where it is.
constexpr int kMsgReverseLastEnd = -3675;

// Handler of the reverse command: arguments 1 and 2 are the two ends, in either order. 0, or
// -9998 with the refusal formatted into the message buffer.
int reverse_command();

// first <= last. True when the range may be reversed; otherwise false with the message number
// and the surface to name in it (-1 for none).
bool check_reverse_range(int first, int last, int* message, int* surface);

// Reverses a checked range in place.
void reverse_surface_range(int first, int last);

// Rewrites the gradient-index media carried by surfaces first .. last - 1 after their move, so
// that each is described from its new start; the new start glass goes in through the glass
// command. Called by the reversal with the media's base indices kept from before the move.
void reverse_grin_media(int first, int last);

}  // namespace vr
