// The lens-wide data a lens file writes in its header (units, field and aperture, temperature
// and pressure, stop, reference and image surfaces, afocal mode, title, designer, notes), the
// lettered apertures and obstructions of a surface, and the search for the catalog glass that
// comes closest to a table or model glass.
#pragma once

namespace vr {

// Handlers (no parameters; they read arg_vector and current_command).
int general_data_command();
int special_aperture_command();
// Replaces the table or model glass of the current surface by the nearest catalog glass.
int nearest_catalog_glass_command();

// Offers the nearest catalog glass for the table or model glass of the surface, asking first for
// the catalog when catalog is below 0 (11: all catalogs), and sets it when the user agrees.
void offer_catalog_glass(int surface, int catalog);

// Writes the name (10 characters and NUL) of the catalog glass nearest to the glass of the
// surface into name, searching every slot when all_catalogs is nonzero, else slot catalog.
// name is left as it was when no glass qualifies: callers preset it to 10 blanks.
void find_nearest_catalog_glass(int surface, int all_catalogs, int catalog, char* name);

// Command rows of the general data.
enum : int {
    kRowStopSurface = 486, kRowUnits = 489, kRowObjectHeight = 490, kRowFieldAngle = 491,
    kRowImageHeight = 492, kRowTemperature = 493, kRowPressure = 494, kRowBeamRadius = 495,
    kRowNaObject = 496, kRowImageSlope = 497, kRowNaImage = 498, kRowFNumber = 499,
    kRowReference = 500, kRowImageSurface = 501, kRowGlobalCoordinates = 502,
    kRowAfocalOutput = 503, kRowAfocal = 504, kRowCallback = 505, kRowTitle = 506,
    kRowDesigner = 507, kRowNoteLine = 508
};
// The question of the temperature command: do the lens dimensions follow the temperature?
constexpr int kArgExpandLens = 281;
// The catalog question of the glass offer; its choice 11 means all catalogs.
constexpr int kArgCatalogChoice = 313;
constexpr int kAllCatalogs = 11;

// Messages.
constexpr int kMsgNaObjectZero = -658;
constexpr int kMsgNaObjectLimit = -659;
constexpr int kMsgNaImageLimit = -1367;
constexpr int kMsgNaImageZero = -1368;
constexpr int kMsgImageSlopeZero = -1369;
constexpr int kMsgFNumberLimit = -1370;
constexpr int kMsgFNumberZero = -1371;
constexpr int kMsgOfferGlass = -599;
constexpr int kMsgOfferDeclined = -600;
constexpr int kMsgNoNearGlass = -601;
constexpr int kMsgNotTableGlass = -602;
constexpr int kMsgGlassEcho = -523;
constexpr int kMsgNoApertures = -605;
constexpr int kMsgApertureLetter = -606;
constexpr int kMsgAperturePickupSource = -668;
// The command layer's own range messages, for numbers that would index the lens tables.
constexpr int kMsgBelowMinimum = -20;
constexpr int kMsgAboveMaximum = -48;

}  // namespace vr
