// Turns public glass data (one YAML file per glass: dispersion formula, extinction table,
// thermal and catalog figures) into ".glc" catalog lines.
#pragma once
#include <string>
#include <vector>

#include "optics/lens/glass_catalog.h"

namespace vr::glc {

// What one YAML file says, as far as the catalogs need it.
struct SourceGlass {
    std::string name;               // from the file name
    std::string formula;            // "1", "2", "3", ... or empty
    std::vector<double> coefficients;
    double range_lo = 0, range_hi = 0;
    std::vector<std::pair<double, double>> extinction;  // (wavelength, k)
    std::vector<double> thermal;    // D0 D1 D2 E0 E1 lambda_tk, or empty
    double nd = 0, vd = 0;
    double density = 0;             // as given (kg/m^3 or g/cm^3)
    double expansion = 0;           // first thermal-expansion value, 1/K
    std::string status;
};

SourceGlass parse_source(const std::string& name, const std::string& yaml);

// The catalog record of a source glass: 0 when it maps, else why not ("formula 4",
// "name longer than 10 characters", "fit error 3.1e-05" ...). Formulas that have no catalog
// kind but are smooth over the visible are fitted with the Schott series; *fitted tells.
std::string convert(const SourceGlass& src, CatalogGlassEntry* entry, GlassCacheEntry* record, bool* fitted);

// The d, F and C lines at which catalogs give nd and vd.
constexpr double kLineD = 0.5875618;
constexpr double kLineF = 0.4861327;
constexpr double kLineC = 0.6562725;

}  // namespace vr::glc
