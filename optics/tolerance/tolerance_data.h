// The tolerances of the lens: one record per surface with a value and a state for each of the
// 19 kinds, the defaults by diameter class and the centring model of the element tolerances,
// the surface tolerance command that the lens-file lines run, the preparation of the lens
// before a sensitivity run, and the conversion of fringes into radius changes.
#pragma once
#include <cstdint>
#include <vector>

#include "optics/lens/lens_data.h"

namespace vr {

// Kinds in record order.
enum : int {
    kTolSPT = 0, kTolIRT, kTolRDT, kTolCCT, kTolTHT, kTolDZT, kTolRNT, kTolVNT, kTolDCT,
    kTolDXT, kTolTLT, kTolTBT, kTolTCT, kTolCDX, kTolCDY, kTolCAA, kTolCAB, kTolCCA, kTolCCB,
    kToleranceKinds = 19
};
// States (ToleranceRecord::user_set).
enum : std::uint8_t { kTolDefault = 0, kTolGiven = 1, kTolHeld = 2 };

struct ToleranceKindInfo {
    const char* keyword;    // lens-file keyword and command name
    int row;                // command row
    int sensitivity_kind;   // kind number of the sensitivity commands (THT: 5 air, 6 glass)
    bool value_kept;        // no default: given with 0, stored when not zero
    int partner;            // the x or beta kind of a coupled pair, -1 none
};
extern const ToleranceKindInfo kToleranceKindInfo[kToleranceKinds];

// The kind a command row sets, -1 for none.
int tol_kind_of_row(int row);

struct ToleranceClassRow {
    double diameter_limit;  // full diameter in mm, the class's upper limit
    int spt, irt;           // fringes
    double tht;             // mm
    double decenter;        // mm
    double tilt;            // arcminutes
    double test_diameter;   // mm; 0 = the surface's full clear diameter
};
extern const ToleranceClassRow tol_class_tables[4];
constexpr double kTolDefaultIndex = 0.001;
constexpr double kTolDefaultVNumber = 0.8;  // percent
constexpr double kTolDefaultWavelength = 0.54607;

constexpr int kRowTolFirst = 782;
constexpr int kRowTolLast = 800;
constexpr int kMsgHeldMark = -1187;
constexpr int kMsgHeldNeedsValue = -3414;  // values: text
// The value the word HLD gives the first argument (list 1890).
constexpr double kHeldWordValue = -999999;

ToleranceRecord* tol_init_surface_record(int surface);
// The surface's record, made when it has none; null when it cannot be allocated.
ToleranceRecord* tol_record(int surface);
int tol_diameter_class(double semi_diameter_mm);
bool tol_surface_is_dummy(int surface);
void tol_apply_defaults(int surface, const int* marks);
double tol_default_element_decenter(int first, int last);
double tol_default_element_tilt(int first, int last);
int tol_mark_elements(int* marks, int count);

// A curvature solve the preparation took off the lens, to be put back after the run.
struct SavedCurvatureSolve {
    int surface;
    std::uint8_t kind;
    double value;
};
// Prepares the lens and every record for a sensitivity run. The dropped curvature solves go to
// saved, so that the run can give the user's lens back as it was: -10 or lens setup's result.
int tol_prepare(std::vector<SavedCurvatureSolve>& saved);
// Puts the saved solves back and sets the lens up again.
void tol_restore_solves(const std::vector<SavedCurvatureSolve>& saved);
void tol_drop_empty_records();

// Radius changes that make the sag over the test diameter change by fringes of the test
// wavelength, in either direction.
void tol_fringes_to_radius(double fringes, double radius, double test_diameter, double* plus,
                           double* minus);
// How much more sag the clear aperture has than the fringe test diameter: scales a default
// fringe count from the test diameter to the surface.
double tol_sag_ratio(int surface);

// The value of a kind on a surface as the listings show it: a default is computed afresh.
// applies is false when the surface has no such default (the image surface).
double tol_default_value(int kind, int surface, bool* applies);

// Handler entry 126 (rows 782..800).
int surface_tolerance_command();
// The lens-file writer's hook: a surface's tolerance lines.
void tol_write_surface_lines(int surface);

}  // namespace vr
