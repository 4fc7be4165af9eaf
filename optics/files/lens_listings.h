// The lens listings in the text window: the surface data table, pickups, solves, apertures,
// refractive indices, the special data of each kind with their summary, the wavelengths, the
// operating conditions, the paraxial set-up, alone or all together.
#pragma once

namespace vr {

// Handlers.
int list_lens_data_by_code();        // the listing kind is the running command row
int current_wavelength_command();    // lists the wavelengths, or makes wavelength n current
int list_special_command();          // mode (0 summary only), first, last
int list_operating_conditions();     // one part of the operating conditions
int list_lens_command();             // listing code, sub-code, surface range
int paraxial_setup_listing_command();

// The complete listing of "LEN -1".
int list_whole_lens();

// Lists kind (a command row 290 .. 310) over the range of the running command's arguments
// (0 all surfaces, 1 first, 2 last).
int list_surfaces(int kind);
// The summary of special data over first .. last and, when mode is not 0, the detail listing
// of every kind found.
int list_special_data(int mode, int first, int last);
void list_wavelengths();

// The spot-diagram apodization settings the paraxial set-up listing ends with, from the ray-set
// conditions of the lens; null (or false) while the lens has none.
struct ApodizationSettings {
    double divisions;
    int kind;
    double size_1, size_2;
};
struct ListingHooks {
    bool (*ray_set_apodization)(ApodizationSettings* out) = nullptr;
};
extern ListingHooks listing_hooks;

// Listing kinds (command rows).
enum : int {
    kListCurvatures = 290, kListRadii = 291, kListPickups = 293, kListSolves = 294,
    kListApertures = 295, kListSpecialSummary = 296, kListConics = 297, kListAspheres = 298,
    kListDiffractive = 299, kListSplines = 300, kListDiffractive2 = 301, kListHolograms = 302,
    kListCoordinates = 303, kListBoundary = 304, kListPerfectLenses = 305, kListGradients = 306,
    kListNotes = 307, kListFeatures = 308, kListIndices = 309, kListAllIndices = 310,
    kListConditions = 311,
};

// State bits of the lens wavelength results and of the sheets that keep the paraxial arrays.
constexpr int kBitFieldSet = 43;
constexpr int kBitWavelengthResultsLast = 46;
constexpr int kBitParaxialSheetOpen = 58;
constexpr int kBitBeamSheetOpen = 67;

}  // namespace vr
