/*
 * Turns the YAML text of one glass into the two structures a catalog line is made from.
 * parse_source walks the text once and collects raw figures in a SourceGlass. convert then maps
 * the dispersion formula onto a Sellmeier or Schott record, adds thermal and transmission data,
 * and derives the catalog figures from that finished record. When a formula 3 has powers the
 * Schott series lacks, fit_schott approximates it and reports the error, which decides whether the
 * glass is kept. Wavelengths are in micrometres throughout.
 */
#include "tools/glc_convert/glc_convert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "optics/lens/glass_index.h"

namespace vr::glc {
namespace {

std::string trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::vector<double> numbers(const std::string& s)
{
    // A token that is not a number is not dropped: strtod turns it into 0, so the positions of the
    // others stay as written.
    std::vector<double> v;
    std::istringstream in(s);
    std::string tok;
    while (in >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
    return v;
}

int indent_of(const std::string& line)
{
    // Counts leading spaces only; a tab ends the count.
    int n = 0;
    while (n < int(line.size()) && line[std::size_t(n)] == ' ') ++n;
    return n;
}

// Value after "key:" on a line, or nothing.
bool value_of(const std::string& line, const char* key, std::string* value)
{
    // The key must open the trimmed line, alone or after a list dash, so "  - type: formula 2"
    // with key "type" gives "formula 2". A key with nothing after the colon still matches and
    // gives an empty value. On a mismatch *value is left as it was.
    const std::string t = trim(line);
    const std::string k = std::string(key) + ":";
    std::string rest;
    if (t.compare(0, k.size(), k) == 0) rest = t.substr(k.size());
    else if (t.compare(0, 2 + k.size(), "- " + k) == 0) rest = t.substr(2 + k.size());
    else return false;
    *value = trim(rest);
    return true;
}

// Least-squares fit of n^2 by the Schott series over [lo, hi]; returns the largest index error
// at the sample points.
double fit_schott(const std::function<double(double)>& index, double lo, double hi, double out[6])
{
    // Far more samples than the six unknowns, so the system is overdetermined and solved in the
    // least-squares sense.
    constexpr int kSamples = 240;
    double a[kSamples][6], y[kSamples];
    for (int i = 0; i < kSamples; ++i) {
        // Dividing by kSamples - 1 puts the first sample on lo and the last on hi.
        const double l = lo + (hi - lo) * i / (kSamples - 1);
        const double n = index(l);
        const double l2 = l * l;
        // The column order fixes the meaning of out[]: 1, l^2, l^-2, l^-4, l^-6, l^-8. convert
        // fills its slots 0 to 5 in the same order.
        const double row[6] = {1, l2, 1 / l2, 1 / (l2 * l2), 1 / (l2 * l2 * l2), 1 / (l2 * l2 * l2 * l2)};
        std::copy(row, row + 6, a[i]);
        y[i] = n * n;
    }
    // Householder QR with column scaling.
    double scale[6];
    // The columns differ widely in size: at 0.36, l^-8 is about 3500 while l^2 is 0.13. Dividing
    // each by its largest entry brings them all to a maximum of 1 and keeps the elimination well
    // conditioned.
    for (int j = 0; j < 6; ++j) {
        double m = 0;
        for (int i = 0; i < kSamples; ++i) m = std::max(m, std::fabs(a[i][j]));
        scale[j] = m > 0 ? m : 1;
        for (int i = 0; i < kSamples; ++i) a[i][j] /= scale[j];
    }
    for (int j = 0; j < 6; ++j) {
        double norm = 0;
        for (int i = j; i < kSamples; ++i) norm += a[i][j] * a[i][j];
        norm = std::sqrt(norm);
        // alpha takes the sign opposite to the diagonal element, so the subtraction that forms
        // v[j] adds magnitudes and loses no digits to cancellation.
        const double alpha = a[j][j] > 0 ? -norm : norm;
        double v[kSamples];
        for (int i = 0; i < kSamples; ++i) v[i] = i < j ? 0 : a[i][j];
        v[j] -= alpha;
        double vv = 0;
        for (int i = j; i < kSamples; ++i) vv += v[i] * v[i];
        // A column that is zero from row j down needs no reflection, and dividing by vv would
        // fail.
        if (vv == 0) continue;
        for (int k = j; k < 6; ++k) {
            double d = 0;
            for (int i = j; i < kSamples; ++i) d += v[i] * a[i][k];
            for (int i = j; i < kSamples; ++i) a[i][k] -= 2 * d / vv * v[i];
        }
        // The right-hand side gets the same reflection as the columns. After six rounds y[0] to
        // y[5] belong to the triangular system solved below.
        double d = 0;
        for (int i = j; i < kSamples; ++i) d += v[i] * y[i];
        for (int i = j; i < kSamples; ++i) y[i] -= 2 * d / vv * v[i];
    }
    double c[6];
    // Back substitution runs from the last unknown upward, because row j needs every c[k] with k >
    // j.
    for (int j = 5; j >= 0; --j) {
        double s = y[j];
        for (int k = j + 1; k < 6; ++k) s -= a[j][k] * c[k];
        c[j] = s / a[j][j];
    }
    // The columns were divided by scale[j], so the solved values are too large by that factor.
    for (int j = 0; j < 6; ++j) out[j] = c[j] / scale[j];
    GlassCacheEntry fitted{};
    fitted.dispersion_kind = kDispersionSchott;
    std::copy(out, out + 6, fitted.coefficients);
    // The fit minimised the error of n^2; the figure returned is the error of n itself, evaluated
    // from the finished coefficients.
    double worst = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double l = lo + (hi - lo) * i / (kSamples - 1);
        double n1 = 1;
        formula_index(fitted, l, &n1);
        worst = std::max(worst, std::fabs(index(l) - n1));
    }
    return worst;
}

// Internal transmittance of 10 mm from the extinction coefficient k.
double transmittance_10mm(double lambda, double k)
{
    // The absorption coefficient is 4 pi k / lambda, and 10 mm is 1e4 micrometres. For k = 1e-8 at
    // 0.4 the exponent is -0.00314 and the result 0.9969. A negative k counts as zero, so the
    // result cannot exceed 1.
    return std::exp(-4.0 * M_PI * std::max(k, 0.0) * 1.0e4 / lambda);
}

}  // namespace

SourceGlass parse_source(const std::string& name, const std::string& yaml)
{
    // A single pass with a little state instead of a YAML parser: block tells which data block the
    // line belongs to, and the in_ flags tell which property. Lines that match no key are passed
    // over, and missing figures keep their defaults.
    SourceGlass g;
    g.name = name;
    std::istringstream in(yaml);
    std::string line, v;
    enum { kNone, kFormula, kExtinction, kOther } block = kNone;
    bool in_thermal_dispersion = false, in_density = false, in_expansion = false, reading_k = false;
    int k_indent = 0;
    while (std::getline(in, line)) {
        // Table rows run until a line that is blank, less indented or has a colon. That line is
        // not consumed: it goes on to the key tests below, since it may open the next block.
        if (reading_k) {
            if (indent_of(line) >= k_indent && !trim(line).empty() && trim(line).find(':') == std::string::npos) {
                const std::vector<double> p = numbers(line);
                if (p.size() >= 2) g.extinction.emplace_back(p[0], p[1]);
                continue;
            }
            reading_k = false;
        }
        if (value_of(line, "type", &v)) {
            block = kOther;
            // The first dispersion formula wins. Inside thermal_dispersion a "formula ..." type
            // names the thermal model and must not be taken for it. "formula " is 8 characters, so
            // "formula 3" leaves "3".
            if (v.rfind("formula ", 0) == 0 && !in_thermal_dispersion && g.formula.empty()) {
                g.formula = v.substr(8);
                block = kFormula;
            } else if (v == "tabulated k") {
                block = kExtinction;
            } else if (v == "formula A" && in_thermal_dispersion) {
                block = kOther;
            }
            continue;
        }
        if (value_of(line, "PROPERTIES", &v)) {
            block = kNone;
            continue;
        }
        if (value_of(line, "thermal_dispersion", &v)) {
            in_thermal_dispersion = true;
            in_density = in_expansion = false;
            continue;
        }
        if (value_of(line, "density", &v)) {
            in_density = true;
            in_thermal_dispersion = in_expansion = false;
            continue;
        }
        if (value_of(line, "thermal_expansion", &v)) {
            in_expansion = true;
            in_thermal_dispersion = in_density = false;
            continue;
        }
        if (value_of(line, "coefficients", &v)) {
            // The thermal test comes first because both lists use the same key. Each list is
            // filled once, and later ones are ignored.
            if (in_thermal_dispersion && g.thermal.empty()) g.thermal = numbers(v);
            else if (block == kFormula && g.coefficients.empty()) g.coefficients = numbers(v);
            continue;
        }
        if (value_of(line, "wavelength_range", &v) && block == kFormula) {
            const std::vector<double> r = numbers(v);
            // Without exactly two numbers the range stays 0 to 0, which convert refuses if it has
            // to fit.
            if (r.size() == 2) {
                g.range_lo = r[0];
                g.range_hi = r[1];
            }
            continue;
        }
        if (value_of(line, "data", &v) && block == kExtinction) {
            reading_k = true;
            // Rows must sit at least two spaces deeper than their "data" key: with the key at 4,
            // rows start at 6.
            k_indent = indent_of(line) + 2;
            continue;
        }
        if (value_of(line, "value", &v)) {
            // Zero stands for "not set yet", so the first nonzero value of the property is kept.
            if (in_density && g.density == 0) g.density = std::strtod(v.c_str(), nullptr);
            if (in_expansion && g.expansion == 0) g.expansion = std::strtod(v.c_str(), nullptr);
            continue;
        }
        if (value_of(line, "nd", &v)) g.nd = std::strtod(v.c_str(), nullptr);
        else if (value_of(line, "Vd", &v)) g.vd = std::strtod(v.c_str(), nullptr);
        else if (value_of(line, "glass_status", &v)) g.status = v;
        // Clears the property flags on a shallow key line, so that a later "value" or
        // "coefficients" is not credited to the wrong property. List items starting with a dash,
        // and temperature_range, belong to the current property and leave the flags alone.
        if (indent_of(line) <= 4 && line.find(':') != std::string::npos &&
            !value_of(line, "temperature_range", &v)) {
            // A new property ends the lists of the ones before.
            const std::string t = trim(line);
            if (t.rfind("thermal_dispersion", 0) != 0 && t.rfind("density", 0) != 0 &&
                t.rfind("thermal_expansion", 0) != 0 && t[0] != '-')
                in_thermal_dispersion = in_density = in_expansion = false;
        }
    }
    return g;
}

std::string convert(const SourceGlass& src, CatalogGlassEntry* entry, GlassCacheEntry* record, bool* fitted)
{
    *fitted = false;
    // Returns an empty string on success. *entry and *record are written only at the very end, so
    // a refused glass leaves them untouched.
    if (src.name.size() > std::size_t(kGlassNameLength)) return "name longer than 10 characters";
    if (src.name.empty() || src.name.find(' ') != std::string::npos) return "name with a blank";
    GlassCacheEntry r{};
    const std::vector<double>& c = src.coefficients;
    bool exact = false;
    if (src.formula == "2" || src.formula == "1") {
        // n^2 - 1 = c0 + sum B lambda^2 / (lambda^2 - C) (formula 1: C squared).
        if (c.size() < 3 || c.size() % 2 == 0) return "formula " + src.formula + " without its terms";
        // c holds the constant followed by (B, C) pairs: seven numbers make three terms.
        const std::size_t terms = (c.size() - 1) / 2;
        bool fits_kind2 = c[0] == 0.0 && terms <= 3;
        for (std::size_t t = 3; t < terms; ++t)
            if (c[1 + 2 * t] != 0.0) fits_kind2 = false;
        if (fits_kind2) {
            r.dispersion_kind = kDispersionSellmeier;
            for (std::size_t t = 0; t < std::min<std::size_t>(terms, 3); ++t) {
                // The source interleaves B and C; the record keeps the three B first and the three
                // C after them. The record holds C as a squared wavelength, so a formula 1 value
                // of 0.1 is stored as 0.01.
                const double C = c[2 + 2 * t];
                r.coefficients[t] = c[1 + 2 * t];
                r.coefficients[3 + t] = src.formula == "1" ? C * C : C;
            }
            exact = true;
        } else {
            return "formula " + src.formula + " with a constant term or more than three terms";
        }
    } else if (src.formula == "3") {
        // n^2 = c0 + sum c_i lambda^e_i.
        if (c.empty() || c.size() % 2 == 0) return "formula 3 without its terms";
        r.dispersion_kind = kDispersionSchott;
        r.coefficients[0] = c[0];
        exact = true;
        for (std::size_t i = 1; i + 1 < c.size(); i += 2) {
            const double e = c[i + 1];
            int slot = -1;
            if (e == 2) slot = 1;
            else if (e == -2) slot = 2;
            else if (e == -4) slot = 3;
            else if (e == -6) slot = 4;
            else if (e == -8) slot = 5;
            // Terms with the same exponent are summed into one slot. An exponent without a slot
            // matters only when its coefficient is not zero.
            if (slot >= 0) r.coefficients[slot] += c[i];
            else if (c[i] != 0.0) exact = false;
        }
        if (!exact) {
            // Terms the series lacks: fit the series to the whole formula over the visible
            // and near infrared part of its range, and keep it only when it is close there.
            const double lo = std::max(src.range_lo, 0.36), hi = std::min(src.range_hi, 1.1);
            if (!(hi > lo)) return "formula 3 without a usable wavelength range";
            auto index = [&](double l) {
                double n2 = c[0];
                for (std::size_t i = 1; i + 1 < c.size(); i += 2) n2 += c[i] * std::pow(l, c[i + 1]);
                return std::sqrt(n2);
            };
            // The fit overwrites all six coefficients, including those the loop above has already
            // placed.
            const double error = fit_schott(index, lo, hi, r.coefficients);
            if (error > 2e-6) {
                char why[64];
                std::snprintf(why, sizeof why, "fit error %.1e", error);
                return why;
            }
            *fitted = true;
        }
    } else {
        return src.formula.empty() ? "no formula" : "formula " + src.formula;
    }

    r.dispersion_count = r.dispersion_kind == kDispersionConrady ? 3 : 6;
    // Only a complete set of six thermal constants is used; otherwise the record stays without a
    // thermal model.
    if (src.thermal.size() == 6) {
        r.thermal_kind = 1;
        r.thermal_count = 6;
        std::copy(src.thermal.begin(), src.thermal.end(), r.thermal);
    }
    // Transmission: internal transmittance of 10 mm, at most 40 pairs, ends kept.
    std::vector<std::pair<double, double>> t;
    bool any = false;
    for (const auto& [l, k] : src.extinction) {
        t.emplace_back(l, transmittance_10mm(l, k));
        // A table whose k are all zero says nothing about absorption, so it yields no transmission
        // data.
        if (k > 0) any = true;
    }
    if (any) {
        std::vector<std::pair<double, double>> kept;
        const std::size_t n = t.size();
        const std::size_t m = std::min<std::size_t>(n, kMaxTransmissionPairs);
        // Spreads the m picks evenly over n rows. With n = 100 and m = 40, i = 1 takes row 2 and i
        // = 39 takes row 99. With n <= m every row is taken. The test for m == 1 avoids a division
        // by zero.
        for (std::size_t i = 0; i < m; ++i) kept.push_back(t[m == 1 ? 0 : i * (n - 1) / (m - 1)]);
        r.transmission_kind = 1;
        r.transmission_count = int(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            r.trans_wavelengths[i] = kept[i].first;
            // Rounded to the four decimals that catalog_line prints, so record and file agree.
            r.trans_values[i] = std::floor(kept[i].second * 1e4 + 0.5) / 1e4;
        }
    }

    CatalogGlassEntry e{};
    pad_glass_name(src.name.c_str(), e.name);
    std::memcpy(r.name, e.name, sizeof r.name);
    e.nd = src.nd;
    e.vd = src.vd;
    // An nd of zero means the source gave none; vd is then replaced along with it.
    if (src.nd == 0.0) {
        // No figures from the maker: the formula's own at the d, F and C lines.
        const double d = catalog_formula_index(r, kLineD);
        e.nd = d;
        e.vd = (d - 1) / (catalog_formula_index(r, kLineF) - catalog_formula_index(r, kLineC));
    }
    // A figure above 100 can only be kg/m^3: 2510 becomes 2.51, while 2.51 is kept.
    e.density = src.density > 100 ? src.density / 1000.0 : src.density;
    // Stored as a whole number of 1e-7 per kelvin: 7.1e-6 becomes 71.
    e.tce = std::floor(src.expansion * 1e7 + 0.5);
    r.tce = e.tce;
    if (r.thermal_kind == 1) {
        // Absolute dn/dT at the d line and 20 degrees C, in 1e-6 per kelvin.
        double n = 1;
        formula_index(r, kLineD, &n);
        const double* d = r.thermal;
        // At the reference temperature the terms in D1, D2 and E1 vanish, leaving D0 = d[0], E0 =
        // d[3] and the resonance wavelength d[5].
        e.dndt = (n * n - 1) / (2 * n) * (d[0] + d[3] / (kLineD * kLineD - d[5] * d[5])) * 1e6;
    }
    if (r.transmission_kind == 1) {
        // The catalog figure: internal transmittance of 10 mm at 400 nm.
        const int m = r.transmission_count;
        // Outside the table the nearest end value is used: the last by default, the first when the
        // table starts at or above 0.4. Inside it the loop interpolates, so 0.990 at 0.39 and
        // 0.996 at 0.42 give 0.992. Equal neighbouring wavelengths skip the division.
        double v = r.trans_values[m - 1];
        if (0.4 <= r.trans_wavelengths[0]) v = r.trans_values[0];
        for (int i = 0; i + 1 < m; ++i) {
            const double w0 = r.trans_wavelengths[i], w1 = r.trans_wavelengths[i + 1];
            if (w0 <= 0.4 && 0.4 <= w1) {
                v = w1 > w0 ? r.trans_values[i] + (r.trans_values[i + 1] - r.trans_values[i]) * (0.4 - w0) / (w1 - w0)
                            : r.trans_values[i];
                break;
            }
        }
        e.transmission = v;
    }
    std::snprintf(e.bubble, sizeof e.bubble, "?");
    // Other status texts, and a missing one, become '?'.
    e.availability = src.status == "preferred" ? 'P' : src.status == "standard" ? 'S' : src.status == "special" ? 'X' : '?';
    *entry = e;
    *record = r;
    return {};
}

}  // namespace vr::glc
