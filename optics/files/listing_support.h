// What the lens listings share: the state of the surface loop, the output pieces they print
// with, and the predicates on surface records that several listings ask.
#pragma once
#include <functional>
#include <initializer_list>

#include "framework/command/checked_format.h"
#include "optics/lens/lens_data.h"

namespace vr {

// State of the surface loop, read and changed by the row printers.
struct ListingState {
    int kind = 0;              // the listing kind being printed
    int surface_kind = 0;      // 290 or 291 while the surface data are listed
    int surface = 0;           // current surface
    bool first_row = false;    // the heading is due
    bool last_row = false;
    bool nothing_printed = false;
    int items_on_line = 0;
};
extern ListingState listing;

inline SurfaceRecord& listed_surface() { return surface_table[listing.surface]; }

// Output pieces. Every real goes through the output layer so that it lands in the numeric
// output history of the text window.
void lt(const char* text);                 // plain text
// A user's text (title, glass name, note) as it stands, never read as output markup.
void luser(const char* text);
void lf(const char* format, std::initializer_list<FormatArg> values);  // checked format
void lmsg(int n, std::initializer_list<FormatArg> values = {});        // message n as text
void lreal(double v);        // the standard real format (output_real)
void lput(double v);         // a blank and the real (put_real)
void lput_line(double v);    // the same, then the line end
void lint(int n);            // an integer field (output_int)
void lspaces(int n);
void lnl();
// Starts a row printer's first line with the surface number ("%3d   ") and marks that the
// listing printed something.
void lsurface_start();

// The running command's argument k as an int (0 when missing).
int listing_argument(int k);
// The surface range of the running command: arguments 0 all surfaces (not 0), 1 first, 2 last;
// always inside the lens.
void listing_range(int* first, int* last);
// The range of arguments i (first) and j (last) alone, kept inside the lens.
void range_of_arguments(int i, int j, int* first, int* last);
// Runs body with the running command's arguments replaced by the range cells (0, first, last);
// vector, count and row are restored afterwards.
int with_range_arguments(int first, int last, const std::function<int()>& body);

// Surface predicates.
bool inside_nonsequential(const SurfaceRecord& r);  // a member (position 2) of such a group
double surface_index(int surface, int wavelength);  // 1.0 without an index table
bool has_special_data(int surface);                 // the "*" of the surface data table
bool has_other_features(int surface);               // the "SFT" kind of the summary
bool has_note(const SurfaceRecord& r);

// The row printers of the kinds: each prints listed_surface() when it has something to show.
void surface_data_row();
void pickup_row();
void solve_row();
void aperture_row();
void index_row();
void all_indices_row();
// The special data kinds (297 .. 308).
void special_row(int kind);

// Message numbers used by more than one listing file.
constexpr int kMsgWordOn = -1642;
constexpr int kMsgWordOff = -1643;
inline int flag_word(int flag) { return flag ? kMsgWordOn : kMsgWordOff; }

}  // namespace vr
