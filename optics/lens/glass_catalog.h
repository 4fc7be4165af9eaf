// Glass catalogs: the ".glc" text files, their in-memory indexes (eleven fixed slots), the
// reading of one full glass record and the private catalog the user edits.
//
// File format: a header line "version count word", then one line per glass, sorted by name in
// unsigned byte order:
//   name(10 chars) nd vd density dn/dT tce transmission cost hardness chemical bubble avail
//   disp_kind disp_count coefficients...  thermal_kind thermal_count constants...
//   trans_kind trans_count (wavelength transmittance) pairs...
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "optics/lens/lens_data.h"

namespace vr {

constexpr int kCatalogSlots = 11;
constexpr int kPrivateSlot = 10;
constexpr int kObsoleteSlot = 0;
constexpr int kMaxCatalogGlasses = 400;
constexpr int kMaxTransmissionPairs = 40;
constexpr int kMaxGlassLine = 1023;

struct CatalogGlassEntry {
    char name[kGlassNameLength + 1];
    std::int32_t file_offset;
    double nd, vd;
    double density, dndt, tce, transmission, cost, hardness;
    std::int32_t chemical;
    char bubble[4];
    char availability;
};

struct GlassCatalog {
    std::int32_t count;
    double version;
    CatalogGlassEntry entries[kMaxCatalogGlasses];
};

// Dispersion kinds.
enum : std::int32_t {
    kDispersionNone = 0, kDispersionSchott = 1, kDispersionSellmeier = 2, kDispersionConrady = 3,
    kDispersionLeave = 4, kDispersionTable = 5
};

// The full record of one glass; the glass cache is an array of these.
struct GlassCacheEntry {
    char name[kGlassNameLength + 1];
    std::int32_t dispersion_kind;
    std::int32_t dispersion_count;
    std::int32_t thermal_kind;  // 0 none, 1 Schott dn/dT formula, 2 constant dn/dT
    std::int32_t thermal_count;
    std::int32_t transmission_kind;
    std::int32_t transmission_count;
    double* indices;  // max_wavelengths, owned by the entry
    double coefficients[6];
    // Table and model glasses (dispersion kind 5): max_wavelengths + 1 wavelengths ending with
    // one <= 0.143, and the values at them; owned by the entry.
    double* table_wavelengths;
    double* table_values;
    double thermal[6];
    double tce;
    double trans_wavelengths[kMaxTransmissionPairs];
    double trans_values[kMaxTransmissionPairs];
    double* transmittances;  // max_wavelengths, owned, allocated on first use
};

extern GlassCatalog glass_catalogs[kCatalogSlots];
extern std::FILE* glass_catalog_files[kCatalogSlots];
extern const char* const kCatalogFileNames[kCatalogSlots];

// Message numbers of the catalog files.
constexpr int kMsgCatalogMissing = -1390;
constexpr int kMsgBadCatalogLine = -1403;  // file name and line number
constexpr int kMsgNotOldCatalog = -2948;      // the reason
constexpr int kMsgOldGlassesRefused = -2949;  // how many, and which

// One glass line parsed: the index fields and the full record. Returns 0, or a short reason
// ("short", "too many values", "not a number", "too long") for the bad-line message.
const char* parse_glass_line(const char* line, CatalogGlassEntry* entry, GlassCacheEntry* record);
// The line of one glass as the private catalog writer writes it (without the newline).
std::string format_glass_line(const CatalogGlassEntry& entry, const GlassCacheEntry& record);

// Folders: the installation's and the data folder's bin/glc. Set by load_glass_catalogs from
// VRROOT and VRDATA unless given (tests).
void set_glass_catalog_folders(const std::string& shared_folder, const std::string& private_folder);
const std::string& private_catalog_path();

// Reads the indexes of all eleven catalogs and keeps the files open. The shared ones come from
// the index kept in the data folder while they are unchanged (catalog_index_file.h).
void load_glass_catalogs();
// Loads one slot from an open file: the header and the index lines. Returns how many bad
// lines were reported.
int read_catalog_index(int slot, std::FILE* f, const char* file_label);
// Closes every kept file and empties the slots.
void close_glass_catalogs();

// Fills record from the line at file_offset of the slot's file, leaving indices and
// transmittances alone; a closed slot or a line that no longer reads gives a copy of air.
void read_glass_record(std::int32_t file_offset, int slot, GlassCacheEntry* record);

// Rereads slot 10 and refreshes cached copies of private glasses. True when a surface of the
// lens uses one of them: the indices are then marked stale and the caller runs lens setup.
bool read_private_catalog_index();
// Writes the private catalog from count index entries and their records; 0 or 3.
int write_private_catalog(const CatalogGlassEntry* entries, const GlassCacheEntry* records, int count);
// Converts an old binary private catalog (begins "PRIVATE") to the text form; 0, 1, 2 or 3, or
// 4 when the file is no old catalog (left as it is). Entries that are no glass are left out and
// named in a message; the old file is kept as private.old.
int convert_old_private_catalog();

// Binary search of a blank-padded name in one slot: entry number or -1.
int find_in_catalog(int slot, const char* padded_name);

// A name cut to 10 characters, upper-cased and blank padded (glass names are kept this way).
void pad_glass_name(const char* text, char out[kGlassNameLength + 1]);
// A padded name without its trailing blanks (for messages).
std::string trimmed_glass_name(const char* padded);

}  // namespace vr
