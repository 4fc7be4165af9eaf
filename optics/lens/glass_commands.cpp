/*
 * Prints glass catalog contents as text and edits the private catalog held in slot 10. Listings
 * take names and positions from the in-memory index and fetch a formula from the slot's open file
 * through the entry's file offset. An edit works on the whole private catalog: index and records
 * are read into two parallel arrays, one glass is changed, the file is closed and rewritten, and
 * the index is read again. That order matters, because records can be read only while the file is
 * open. When the reread reports that the lens uses a private glass, lens setup runs again.
 */
#include "optics/lens/glass_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/glass_index.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {
namespace {

// Needs a valid slot number, since the fallback indexes the file name table unchecked. It also
// replaces the shared current list. The fallback cuts the last four characters of the file name,
// the length of ".glc".
std::string catalog_name(int c)
{
    std::string name;
    // The catalog choice list of the definitions names the slots in order.
    load_list(kCatalogListNumber);
    if (c < current_list_count && current_list[c].name)
        name = skip_brace_prefix(current_list[c].name);
    else
        name = std::string(kCatalogFileNames[c], std::strlen(kCatalogFileNames[c]) - 4);
    for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

void print_header(int c)
{
    print_offered_message(kMsgCatalogHeader, glass_catalogs[c].count, catalog_name(c).c_str());
}

void print_caption(int n)
{
    print_offered_message(n);
}

// Prints on the current line and leaves the newline to the caller. Conrady has three coefficients,
// the other two formulas six; kinds without a case here print nothing.
void print_formula(const GlassCacheEntry& r)
{
    switch (r.dispersion_kind) {
    case kDispersionNone: print_caption(kMsgFormulaNone); break;
    case kDispersionSchott:
        print_caption(kMsgFormulaSchott);
        for (int i = 0; i < 6; ++i) put_real(r.coefficients[i]);
        break;
    case kDispersionSellmeier:
        print_caption(kMsgFormulaSellmeier);
        for (int i = 0; i < 6; ++i) put_real(r.coefficients[i]);
        break;
    case kDispersionConrady:
        print_caption(kMsgFormulaConrady);
        for (int i = 0; i < 3; ++i) put_real(r.coefficients[i]);
        break;
    default: break;
    }
}

bool valid_catalog(int c)
{
    return c >= 0 && c < kCatalogSlots;
}

// Fills two arrays in which the same position means the same glass, so every insertion or removal
// must be made in both. Call it before close_private_file: with the slot closed each record would
// come back as a copy of air, and the next write would store that.
void read_private_records(std::vector<CatalogGlassEntry>& entries, std::vector<GlassCacheEntry>& records)
{
    const GlassCatalog& cat = glass_catalogs[kPrivateSlot];
    entries.assign(cat.entries, cat.entries + cat.count);
    records.assign(std::size_t(cat.count), GlassCacheEntry{});
    for (int i = 0; i < cat.count; ++i) read_glass_record(cat.entries[i].file_offset, kPrivateSlot, &records[std::size_t(i)]);
}

void close_private_file()
{
    if (glass_catalog_files[kPrivateSlot]) std::fclose(glass_catalog_files[kPrivateSlot]);
    // The null pointer marks the slot as closed, so a second call does nothing.
    glass_catalog_files[kPrivateSlot] = nullptr;
}


}  // namespace

void list_catalog_names(int c)
{
    if (!valid_catalog(c)) return;
    print_header(c);
    const GlassCatalog& cat = glass_catalogs[c];
    for (int i = 0; i < cat.count; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s ", cat.entries[i].name);
        output_text(buf);
        // Seven names go on a line, and the last glass always ends its line. With 9 glasses the
        // breaks come after 7 and 9; an empty catalog prints just the header.
        if ((i + 1) % 7 == 0 || i + 1 == cat.count) output_text("\n");
    }
}

void list_catalog_glasses(int c, int first, int last)
{
    if (!valid_catalog(c)) return;
    const GlassCatalog& cat = glass_catalogs[c];
    print_header(c);
    // A last glass before the first, or past the end, means up to the end: in a catalog of 20,
    // first 5 and last 0 lists 5 to 20. A first glass beyond the count lists nothing.
    if (last < first || last > cat.count) last = cat.count;
    first = std::max(first, 1);
    for (int i = first; i <= last; ++i) {
        const CatalogGlassEntry& e = cat.entries[i - 1];
        char buf[32];
        std::snprintf(buf, sizeof buf, "%3d %s", i, e.name);
        output_text(buf);
        GlassCacheEntry r{};
        read_glass_record(e.file_offset, c, &r);
        print_formula(r);
        output_text("\n");
    }
}

int show_catalog_glass(const std::string& text)
{
    char name[kGlassNameLength + 1];
    pad_glass_name(text.c_str(), name);
    int c = 0;
    // The offset has meaning only together with the slot returned in c, so both go on to
    // read_glass_record.
    const long offset = find_catalog_glass(name, &c);
    if (offset < 0) return kMsgGlassNotFound;
    print_header(c);
    output_text((" " + std::string(name)).c_str());
    GlassCacheEntry r{};
    read_glass_record(std::int32_t(offset), c, &r);
    print_formula(r);
    output_text("\n");
    return 0;
}

int list_glass_places(const std::string& text)
{
    char name[kGlassNameLength + 1];
    pad_glass_name(text.c_str(), name);
    const std::string shown = trimmed_glass_name(name);
    bool found = false;
    // In lookup order, so the first line names the catalog the glass is taken from.
    for (int c = kCatalogSlots - 1; c >= 0; --c) {
        const int i = find_in_catalog(c, name);
        if (i < 0) continue;
        // The position is printed 1-based, so it can be given as first or last to
        // list_catalog_glasses.
        print_message(found ? kMsgGlassAlsoIn : kMsgGlassTakenFrom,
                      {fmt_text(shown.c_str()), fmt_text(catalog_name(c).c_str()), fmt_int(i + 1)});
        found = true;
    }
    return found ? 0 : kMsgGlassNotFound;
}

// An invalid slot for operations 0 and 1 is ignored by the listing functions and still returns 0,
// as does an unknown operation.
int glass_catalog_command(int operation, int catalog, int first, int last, const std::string& name)
{
    switch (operation) {
    case 0: list_catalog_names(catalog); return 0;
    case 1: list_catalog_glasses(catalog, first, last); return 0;
    case 2: {
        return show_catalog_glass(name);
    }
    case 3: return list_glass_places(name);
    default: return 0;
    }
}

// Returns the index of a stored glass, or -1 minus the place where it belongs. With A, C, E
// stored, B gives -2, which the caller turns back into place 1. The byte comparison must match the
// order of the file.
int find_private_glass_position(const char* name)
{
    const GlassCatalog& cat = glass_catalogs[kPrivateSlot];
    int lo = 0, hi = cat.count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::memcmp(cat.entries[mid].name, name, kGlassNameLength);
        if (c == 0) return mid;
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    // Tested only after the search has failed, so a glass already present can still be replaced in
    // a full catalog. The message number must stay outside -400 to -1, the values that encode a
    // place.
    if (cat.count >= kMaxCatalogGlasses) return kMsgPrivateCatalogFull;
    return -1 - lo;
}

// Solves n = out[0] + out[1]/w + out[2]/w^3.5 through three points. Wavelengths must be positive
// and all different: two equal ones make the divisor of b2 vanish, and the caller relies on its
// finiteness test to catch the result.
void conrady_from_indices(const double n[3], const double w[3], double out[3])
{
    double x[3], v[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = 1.0 / w[k];
        v[k] = std::sqrt(std::pow(x[k], 7));
    }
    // Subtracting the equations in pairs removes the constant term, and cross-multiplying the two
    // differences removes b1, leaving b2 alone.
    const double b2 = ((x[0] - x[2]) * (n[0] - n[1]) - (n[0] - n[2]) * (x[0] - x[1])) /
                      ((v[0] - v[1]) * (x[0] - x[2]) - (v[0] - v[2]) * (x[0] - x[1]));
    const double b1 = ((n[0] - n[1]) - b2 * (v[0] - v[1])) / (x[0] - x[1]);
    out[0] = n[0] - b1 * x[0] - b2 * v[0];
    out[1] = b1;
    out[2] = b2;
}

namespace {

// A position of 0 or more replaces that glass; a negative one is decoded as an insertion place,
// which keeps the names sorted for the binary search.
int store_private_glass(const char* name, int position, const PrivateGlassArguments& a)
{
    std::vector<CatalogGlassEntry> entries;
    std::vector<GlassCacheEntry> records;
    read_private_records(entries, records);
    int p = position;
    if (position < 0) {
        p = -1 - position;
        CatalogGlassEntry e{};
        std::memcpy(e.name, name, kGlassNameLength + 1);
        entries.insert(entries.begin() + p, e);
        records.insert(records.begin() + p, GlassCacheEntry{});
    }
    GlassCacheEntry& r = records[std::size_t(p)];
    // A replaced glass starts from an empty record, so a three-coefficient fit can't keep old
    // values in the last three places.
    r = GlassCacheEntry{};
    std::memcpy(r.name, name, kGlassNameLength + 1);
    r.tce = a.tce;
    if (a.formula == 0 || a.formula == 2) {
        r.dispersion_kind = a.formula == 0 ? kDispersionSchott : kDispersionSellmeier;
        r.dispersion_count = 6;
        std::copy(a.data, a.data + 6, r.coefficients);
    } else {
        static const double defaults[3] = {0.58756, 0.48613, 0.65627};
        double n[3], w[3];
        // Data holds three indices and then their wavelengths. Indices below 1 are raised to 1. A
        // wavelength of zero or less is taken from the lens, or from the defaults when the lens
        // has too few: with two lens wavelengths, a missing third becomes 0.65627.
        for (int k = 0; k < 3; ++k) {
            n[k] = std::max(a.data[k], 1.0);
            w[k] = a.data[3 + k];
            if (w[k] <= 0.0) w[k] = k < lens.wavelength_count ? lens.wavelength_table[k].wavelength : defaults[k];
        }
        r.dispersion_kind = kDispersionConrady;
        r.dispersion_count = 3;
        conrady_from_indices(n, w, r.coefficients);
    }
    // Six zero constants mean no thermal data, so the kind stays 0.
    const bool thermal = std::any_of(a.thermal, a.thermal + 6, [](double v) { return v != 0.0; });
    if (thermal) {
        r.thermal_kind = 1;
        r.thermal_count = 6;
        std::copy(a.thermal, a.thermal + 6, r.thermal);
    }
    static const double conversion[3] = {0.58756, 0.48613, 0.65627};
    double n[3];
    for (int k = 0; k < 3; ++k) n[k] = catalog_formula_index(r, conversion[k]);
    CatalogGlassEntry& e = entries[std::size_t(p)];
    e.nd = n[0];
    // Indices of 1.5168, 1.52238 and 1.51432 give 0.5168 / 0.00806, about 64.12. A glass without
    // dispersion gets 0 instead of a division by zero.
    e.vd = std::fabs(n[1] - n[2]) <= 1e-40 ? 0.0 : (n[0] - 1.0) / (n[1] - n[2]);
    e.density = e.dndt = e.cost = e.hardness = 0.0;
    e.chemical = 0;
    e.tce = r.tce;
    e.transmission = 1.0;
    std::snprintf(e.bubble, sizeof e.bubble, "?");
    e.availability = '?';
    // Finite data can still give no finite glass (three equal wavelengths for a Conrady fit).
    const bool finite = std::isfinite(e.nd) && std::isfinite(e.vd) &&
                        std::all_of(r.coefficients, r.coefficients + 6, [](double v) { return std::isfinite(v); });
    // Leaves before the file is closed, so a refused glass changes neither the catalog file nor
    // the index.
    if (!finite) return kMsgPrivateGlassNotFinite;

    close_private_file();
    const int written = write_private_catalog(entries.data(), records.data(), int(entries.size()));
    // Done even when writing failed, because the kept file was closed above and the offsets in the
    // index may no longer fit.
    if (read_private_catalog_index()) lens_setup();
    if (written != 0) return written;
    show_offered_message(kMsgPrivateGlassStored, 0, trimmed_glass_name(name).c_str());
    return 0;
}

// Refuses while a surface of the lens, up to and including the image surface, carries the name.
int delete_private_glass(const char* name)
{
    const GlassCatalog& cat = glass_catalogs[kPrivateSlot];
    const int i = find_in_catalog(kPrivateSlot, name);
    if (i < 0) return kMsgGlassNotFound;
    if (surface_table) {
        for (int s = 0; s <= lens.image_surface && s <= max_surfaces; ++s)
            if (std::memcmp(surface_table[s].glass_name, name, kGlassNameLength) == 0) return kMsgPrivateGlassUsed;
    }
    (void)cat;
    std::vector<CatalogGlassEntry> entries;
    std::vector<GlassCacheEntry> records;
    read_private_records(entries, records);
    // The index found above is valid here because both arrays were copied from the same slot in
    // the same order.
    entries.erase(entries.begin() + i);
    records.erase(records.begin() + i);
    show_offered_message(kMsgPrivateGlassDeleted, 0, trimmed_glass_name(name).c_str());
    close_private_file();
    const int written = write_private_catalog(entries.data(), records.data(), int(entries.size()));
    if (read_private_catalog_index()) lens_setup();
    return written;
}

}  // namespace

int private_glass_command(const PrivateGlassArguments& a)
{
    char name[kGlassNameLength + 1];
    pad_glass_name(a.name.c_str(), name);
    if (a.operation == 1) {
        const int r = delete_private_glass(name);
        // The writer's code 3 is no message number: a catalog that cannot be written is
        // reported as such, for deleting and adding alike.
        return r == 0 ? 0 : r == 3 ? kMsgPrivateCatalogNotWritten : r;
    }
    if (a.operation != 0) return 0;
    // An empty name is all blanks after padding, so the first character shows it.
    if (name[0] == ' ') return kMsgBlankGlassName;
    // A NaN or infinity would be written as text the reader refuses, losing the glass and
    // leaving a bad line in the catalog: refuse it before anything is written.
    static const char* const data_names[6] = {"value 1", "value 2", "value 3", "value 4", "value 5", "value 6"};
    static const char* const thermal_names[6] = {"D0", "D1", "D2", "E0", "E1", "lambda_tk"};
    // All values are tested, even those the chosen formula doesn't use. Data and thermal values
    // are taken in pairs: if value 2 and D0 are both bad, D0 is named, as it belongs to the first
    // pair. A bad TCE takes precedence over both.
    for (int k = 0; k < 6; ++k) {
        const char* bad = !std::isfinite(a.data[k]) ? data_names[k] : !std::isfinite(a.thermal[k]) ? thermal_names[k] : nullptr;
        if (!std::isfinite(a.tce)) bad = "TCE";
        if (bad) {
            format_message_string(kMsgPrivateValueNotFinite, {fmt_text(bad)});
            return kShownMessage;
        }
    }
    const int position = find_private_glass_position(name);
    if (position == kMsgPrivateCatalogFull) return kMsgPrivateCatalogFull;
    const int r = store_private_glass(name, position, a);
    return r == 0 || r == kMsgPrivateGlassNotFinite ? r : kMsgPrivateCatalogNotWritten;
}

// Works from the index alone, without reading the file. The entry number is 0-based, and neither
// it nor the slot is checked, so the caller must pass existing ones.
std::string glass_info_line(int i, int c)
{
    const CatalogGlassEntry& e = glass_catalogs[c].entries[i];
    std::string name(e.name);
    // A name filling all ten characters has no blank; find then returns npos and the whole name is
    // kept.
    name = name.substr(0, name.find(' '));
    char buf[128];
    std::string line;
    if (lens.wavelength_count < 3)
        std::snprintf(buf, sizeof buf, "%s; n=%.6f;", name.c_str(), e.nd);
    else
        std::snprintf(buf, sizeof buf, "%s; n=%.6f; V=%.2f;", name.c_str(), e.nd, e.vd);
    line += buf;
    // Zero in the index counts as no value and prints the absent text, so a true zero can't be
    // told from a missing one.
    auto add = [&](bool present, const char* format, double v, const char* absent) {
        if (present) {
            std::snprintf(buf, sizeof buf, format, v);
            line += buf;
        } else {
            line += absent;
        }
    };
    add(e.density != 0.0, " dens=%.2f;", e.density, " dens= - ;");
    add(e.hardness != 0.0, " hard=%.0f;", e.hardness, " hard= - ;");
    if (e.chemical != 0) {
        std::snprintf(buf, sizeof buf, " chem=%d;\n", int(e.chemical));
        line += buf;
    } else {
        line += " chem= - ;\n";
    }
    add(e.dndt != 0.0, " dndT=%.1f;", e.dndt, " dndT= - ;");
    add(e.tce != 0.0, " TCE=%.0f;", e.tce, " TCE= - ;");
    if (e.bubble[0]) {
        std::snprintf(buf, sizeof buf, " bub=%s;", e.bubble);
        line += buf;
    } else {
        line += " bub= - ;";
    }
    add(e.transmission != 0.0, " trans=%.3f;", e.transmission, " trans= - ;");
    add(e.cost != 0.0, " cost=%.2f;", e.cost, " cost= * ;");
    if (e.availability && e.availability != ' ') {
        std::snprintf(buf, sizeof buf, " avail=%c", e.availability);
        line += buf;
    } else {
        line += " avail= -";
    }
    show_offered_message(0, 0, line.c_str());
    return line;
}

}  // namespace vr
