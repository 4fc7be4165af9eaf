// The sensitivity runs: every toleranced item of a kind (or a group of kinds) is set to its
// value plus and minus its tolerance, the change of the error function and of every operand
// named "tolop" is recorded, as perturbed and after a short re-optimization of the variables
// (compensation), and the lens is put back exactly as it was after every perturbation.
#pragma once
#include <cstdint>
#include <vector>

namespace vr {

// Message numbers of ours (texts in data/mpx/messages/sensitivity.mpz).
constexpr int kMsgTolopHeader = -3600;       // values: int, int, text
constexpr int kMsgTolopNominal = -3601;
constexpr int kMsgKindNotBuilt = -3602;      // values: int
constexpr int kMsgGroupLeavesOut = -3603;
constexpr int kMsgRunCancelled = -3604;
constexpr int kMsgSolvesBack = -3605;        // values: int
constexpr int kMsgRevertCopyName = -1512;
constexpr int kMsgNoRoomForDummy = -3593;    // values: int

// Command rows.
constexpr int kRowSensitivity = 923;
constexpr int kRowInverseSensitivity = 924;

struct TolopChange {
    double plus = 0, minus = 0, plus_comp = 0, minus_comp = 0;
};

// The result of one tolerance kind on one surface.
struct ToleranceResult {
    double plus_change = 0, minus_change = 0;
    double plus_comp_change = 0, minus_comp_change = 0;
    std::vector<double> plus_compensators, minus_compensators;
    std::vector<TolopChange> tolop_changes;
    std::uint8_t done = 0;
    std::uint8_t applied = 0;  // the surface decenter and tilt kinds keep their axis number
};

constexpr int kTolResultArrays = 19;
constexpr int kTolKindLast = 20;
constexpr int kTolGroupPlain = 27;   // 1, 2, 4, 5, 6, 7, 8, 9
constexpr int kTolGroupCentred = 28; // 3, 10 .. 20
constexpr int kTolGroupAll = 29;

extern int tol_result_capacity;
extern int tol_compensator_capacity;
extern int tolop_count;
extern std::vector<int> tolop_operands;
extern std::vector<double> tolop_nominal_values;
extern std::vector<double> tol_nominal_components;
extern double tol_nominal_error;
extern std::vector<double> tol_saved_variables;
extern std::vector<double> tol_index_override;

// The surface's result of a sensitivity kind (1 .. 20); kinds 5 and 6 share one array.
ToleranceResult& tol_result(int kind, int surface);
ToleranceResult* tol_clear_result(ToleranceResult* r);
int tol_alloc_results(int tolop);
void tol_free_results();
int tol_alloc_compensator_arrays();
void tol_free_compensator_arrays();

// The ToleranceRecord value index of a sensitivity kind, -1 outside 1 .. 20.
int tol_record_index(int kind);
// The tolerance value of a kind on a surface (0 without a record).
double tol_value(int kind, int surface);
bool tol_kind_selected(int kind, int argument);
bool tol_followed_by_air(int surface);
int tol_type_in_use(int kind);
bool tol_compensated();

int tol_save_variables();
int tol_restore_variables();
int tol_compensate();
// The error function as the tables report it.
double tol_error_value();

// The workers. Each returns 0 or a message number and leaves the lens as it found it.
int tol_sens_radius(int s);
int tol_sens_power(int s);
int tol_sens_irregularity(int s);
int tol_sens_conic(int s);
int tol_sens_thickness(int s, int kind);
int tol_sens_surface_shift(int s);
int tol_sens_index(int s);
int tol_sens_dispersion(int s);

// One worker per kind; a null entry is a kind whose worker is not in this program yet.
using ToleranceWorker = int (*)(int surface, int kind, const int* marks);
extern ToleranceWorker tol_workers[kTolKindLast + 1];

// Called after every worker has put the lens back (tests compare the lens with the nominal).
struct ToleranceHooks {
    void (*after_worker)(int kind, int surface) = nullptr;
};
extern ToleranceHooks tol_hooks;

// The index table a surface of medium kind 20 takes (the lens services' slot).
double* tol_index_table();

// Handler entries 257, 258, 259.
int tol_sensitivity_command();
int tol_inverse_sensitivity_command();
int tol_command();
// The runs themselves, for a kind (or group) and an allowed change.
int tol_run_sensitivity(int argument);
int tol_run_inverse_sensitivity(int argument, double allowed_change);

// The reports.
int tol_clear_surface_values();
void tol_print_type_change(int kind, int surface);
void tol_print_type_table(int tolop, int kind);
void tol_print_summary(int argument);
void tol_print_compensator_changes(int argument);
int tol_print_surface_change(int kind, int surface, double allowed);
void tol_allowed_from_changes(const ToleranceResult& r, double tolerance, double allowed, double* plain,
                              double* compensated);
void tol_accumulate_pair(const ToleranceResult& r);

struct ToleranceSummary {
    double positive = 0, negative = 0, squares = 0;
    double comp_positive = 0, comp_negative = 0, comp_squares = 0;
};
extern ToleranceSummary tol_summary;
struct ToleranceStats {
    double plus_sum = 0, plus_squares = 0, plus_max = 0;
    double minus_sum = 0, minus_squares = 0, minus_max = 0;
    double sum = 0, squares = 0, max = 0;
    int count = 0;
};
extern ToleranceStats tol_stats;
void tol_stats_reset();
void tol_stats_add(double change, int side);
// The worst sum of a pair of sums: the one of larger magnitude, the negative on a tie.
double tol_worst(double positive, double negative);

}  // namespace vr
