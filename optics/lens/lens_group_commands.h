// The current surface and the surface-group state kept while a lens is entered, the commands
// that build and dissolve surface groups (lens modules, elements, element groups), the sign
// inversion of a surface range, spline profile tables and perfect-lens data.
#pragma once

namespace vr {

// Group entry state: the kind of the group being entered (0 none), its first surface, and -1
// while its last surface is still to come (else 0).
extern int entry_group_kind;
extern int entry_group_start;
extern int entry_group_end_pending;
constexpr int kBitGroupEntry = 50;      // a group is being entered
constexpr int kBitNssMemberEntry = 51;  // the current surface is inside a non-sequential group

// Makes surface n current (numbers outside 0..Max_surfaces are ignored); a number beyond the
// image surface extends the lens. Re-derives the group entry state from surface n.
void set_current_surface(int n);
// During lens entry with the sheets closed, names the new current surface.
void announce_current_surface();
// Closes a group whose end is pending at the current surface (a one-surface group is dropped).
void close_pending_group_end();
// The three group entry globals to 0, bits 50 and 51 clear.
void reset_insert_state();

// Group limits: 0 when the surface is in no group.
int group_start(int surface);
int group_end(int surface);
// Ungroups the group the surface belongs to, returning fixed kinds to their plain forms.
void dissolve_group(int surface);
// Makes first..last one element (or element group when air lies inside): 0, -971 or -974.
int make_group(int first, int last);
// "Non Seq Grp", "Element", ... in a static buffer (upper case when upper is nonzero).
const char* group_kind_name(int kind, int upper);

// Changes the sign of curvatures, thicknesses and the asphere and spline data of the range,
// dropping the solves and pickups that would no longer hold.
void invert_surface_range(int first, int last);

// Spline tables of n + 1 points (all 0): 0, or -10 when memory runs out (a failed resize
// keeps the old table).
int create_spline(int surface, int n);
int resize_spline(int surface, int n);
void free_spline_table(int surface);

// Handlers (no parameters; they read arg_vector and current_command).
int lens_module_command();   // LMO, LME, LMN
int group_command();         // make a group of a range, dissolve the group at a surface
int invert_range_command();
int spline_table_command();  // SPL, heights, slopes, removal
int perfect_lens_command();  // PFL, PFM, removal

// Command rows.
constexpr int kRowLensModule = 682, kRowLensModuleEnd = 683, kRowLensModuleName = 684;
constexpr int kRowMakeGroup = 519, kRowDissolveGroup = 520;
constexpr int kRowSpline = 747, kRowSplineHeight = 748, kRowSplineSlope = 749, kRowSplineRemove = 750;
constexpr int kRowPerfectFocal = 801, kRowPerfectMagnification = 802, kRowPerfectRemove = 803;

// Messages.
constexpr int kMsgSurfaceCurrent = -520;
constexpr int kMsgSurfaceTitle = -492;
constexpr int kMsgGroupSurfaceCurrent = -745;
constexpr int kMsgGroupSurfaceTitle = -746;
constexpr int kMsgInverted = -863;
constexpr int kMsgReplaceAsphere = -944;
constexpr int kMsgNoSpline = -945;
constexpr int kMsgSplineIndex = -946;
constexpr int kMsgSplineHeight = -947;
constexpr int kMsgSplineSlope = -948;
constexpr int kMsgGroupOfOne = -971;
constexpr int kMsgNoGroupStart = -973;
constexpr int kMsgGroupAtImage = -974;
constexpr int kMsgObjectSurface = -660;

}  // namespace vr
