// What the lens data code needs of its neighbours, gathered in one table of callbacks so that
// each call into another subsystem is easy to find and tests can put small fakes in its place.
// The program's entry files fill the table at start-up; every entry may be left null, and the
// lens code then behaves as with the ini defaults and no neighbour present.
#pragma once

namespace vr {

struct LensServices {
    // Preferences. Max_surfaces and Max_wavelengths are read once by allocate_lens.
    int max_surfaces = 150;
    int max_wavelengths = 25;
    // Elements 0..2 of "Wavelength_default_" and "Weight_default_"; null gives the ini
    // defaults (0.58756, 0.48613, 0.65627, weights 1).
    double (*wavelength_default)(int i) = nullptr;
    double (*weight_default)(int i) = nullptr;
    const char* (*designer)() = nullptr;                 // "Designer"
    void (*set_lens_file_name)(const char* text) = nullptr;  // "Lens_file"
    bool (*glass_warnings)() = nullptr;                  // "Glass_warning_messages"
    const char* (*version_text)() = nullptr;             // the program's version text

    // Output pieces of the data-command echo: the shortest name of a command row, a real in
    // the standard output format (also stored in the output history), the automatic (mode 2)
    // text of a real.
    const char* (*command_name)(int row) = nullptr;
    void (*output_real)(double value) = nullptr;
    const char* (*format_real)(double value) = nullptr;

    // A beep before a glass warning.
    void (*beep)() = nullptr;

    // Surface geometry of the ray-trace subsystem: places (x_a, y_a) on surface a and (x_b,
    // y_b) on surface b, sags included, in global coordinates; returns their distance and
    // hands back the sags and the components of b - a.
    double (*surface_points_distance)(int a, int b, double y_a, double y_b, double x_a, double x_b,
                                      double* sag_a, double* sag_b, double* dx, double* dy,
                                      double* dz) = nullptr;
    // Sag of a surface at (x, y) in its own frame; returns not 0 when the point lies outside
    // the surface. Used by the edge-thickness solve.
    int (*surface_sag)(int surface, double x, double y, double* z) = nullptr;
    // Global frames up to a surface (0: all), and the gradient index on the axis at z.
    void (*compute_global_coordinates)(int limit) = nullptr;
    int (*grin_index_at)(int surface, double z, double* index) = nullptr;
    // The optimization variables: their number and variable i's type, surface and
    // configuration (0 = all configurations).
    int (*opt_variable_count)() = nullptr;
    void (*opt_variable)(int i, int* type, int* surface, int* configuration) = nullptr;
    // The tilt convention of the frame code: the matrix of a tilt (TLC written back for a
    // bend, mode 0) and its kind (0 none, 1 about x only, 2 general).
    int (*tilt_matrix)(double& tla, double& tlb, double& tlc, double m[3][3], int mode) = nullptr;
    // Rewrites a surface's decenters and tilts so that it stays where it is in space when it is
    // referred to surface target (> 0) or to its usual predecessor (0).
    void (*rebase_surface_decenter)(int surface, int target) = nullptr;
    // Wide-angle ray aiming set-up of the trace subsystem.
    void (*setup_ray_aiming)() = nullptr;
    // Results of lens setup that the ray trace keeps in its own cells for now; null uses
    // cells of the lens code.
    double* entrance_pupil_radius = nullptr;
    unsigned char* fast_trace_enabled = nullptr;
    unsigned char* aiming_valid = nullptr;
    // Flag preference 34: diagnostic output.
    bool (*diagnostics_on)() = nullptr;

    // User procedures: true when name is defined as one; run a command text with a mask and a
    // fresh argument vector (the caller of new_lens saves and restores the running command).
    bool (*user_procedure_defined)(const char* name) = nullptr;
    int (*run_user_procedure)(const char* name) = nullptr;

    // Neighbour conditions records of a new lens. Each allocates its record behind the pointer
    // when it is null and resets it to its defaults; returns 0 or -10.
    int (*default_draw_conditions)(void** record) = nullptr;
    int (*opt_default_conditions)(void** record) = nullptr;
    int (*default_spot_conditions)(void** record) = nullptr;
    // The rest of the new-lens resets of the neighbours (element drawing defaults, element
    // tolerances, slider data, tolerancing arrays, optimization lists, beam sheet, object point).
    void (*reset_neighbours_for_new_lens)() = nullptr;
    void (*free_element_drawing)(void* record) = nullptr;

    // Lens variables the neighbours own: drawing conditions (272..299), optimization conditions
    // (300..315), ray-set conditions (332..341) and tolerance defaults (212..230). Null gives
    // no address.
    void* (*condition_item_address)(int number, int i, int j) = nullptr;
    // The built-in variable table's own address field of entry number (null when none).
    void* (*variable_table_address)(int number) = nullptr;
    // The per-wavelength index array the tolerance analysis perturbs (medium kind 20).
    double* (*tolerance_index_table)() = nullptr;
    // Number of ray-fan rows of the drawing conditions (0 without them).
    int (*ray_fan_rows)() = nullptr;
    double (*tolerance_default)(int value, int surface, bool* applies) = nullptr;
    // Surface numbers the neighbours hold (optimization variables and operands, the drawing's
    // surface range) after an insertion at position or a deletion of surface; the insertion
    // returns the result of rebuilding the operand plan.
    int (*surface_inserted)(int position) = nullptr;
    void (*surface_deleted)(int surface) = nullptr;
    // The same after surfaces first .. last were turned end for end (a reversal).
    void (*surfaces_reversed)(int first, int last) = nullptr;
    // The whole-lens listing of the files subsystem (LIS with no surface range); 0 or a failure.
    int (*list_whole_lens)() = nullptr;
    // The lens data sheet rewritten and repainted when it is open (after vary-all, an iterate
    // under the quiet bit, a slider move): the sheet lies above the modules that change the lens.
    void (*refresh_lens_sheet)(int reopen_catalog) = nullptr;
};

extern LensServices lens_services;

// Program-state bits the lens code reads or sets.
constexpr int kBitLensEntry = 28;
constexpr int kBitQuiet = 29;        // a lens editor sheet drives the data commands
constexpr int kBitReadingLens = 57;
constexpr int kBitRevertRead = 80;   // a revert copy is being read back
constexpr int kBitLensSetupRunning = 82;

}  // namespace vr
