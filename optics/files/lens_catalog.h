// The stock lens catalog: three files of one name in the installation's bin/lmo folder (an
// index ".dir", optional family names ".nam", the parts' lens commands ".dat"), the one loaded
// catalog in memory, and the lookup of a part's family text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vr {

// Messages of the catalog.
constexpr int kMsgCatalogMemory = -403;
constexpr int kMsgCatalogOpen = -436;      // catalog name
constexpr int kMsgCatalogFormat = -437;    // catalog name
constexpr int kMsgCatalogSelected = -438;  // catalog name
constexpr int kMsgNoCatalogs = -440;
constexpr int kBitCatalogLoaded = 74;

// The index and type-name files can only describe what these structures hold.
constexpr int kCatalogMaxParts = 32767;
constexpr int kCatalogMaxNameLength = 11;
constexpr int kCatalogPartNameLength = 9;
constexpr int kCatalogCodeLength = 5;
constexpr int kCatalogTypeTextLength = 38;

struct LensCatalogEntry {
    std::int32_t efl = 0;       // thousandths of a millimetre
    std::int32_t diameter = 0;  // thousandths of a millimetre
    std::int32_t length = 0;    // thousandths of a millimetre
    std::int32_t offset = 0;    // byte position in the data file
    std::int16_t size = 0;      // bytes of the part's data
    std::int16_t type = 0;      // 1 singlet, 2 cemented doublet, 3 group of elements
    std::string name;           // at most 9 characters, upper case, no blanks
};

struct LensCatalogTypeName {
    std::int32_t code = 0;  // the code word as base-64 digits (character - 32)
    std::string text;
};

struct LensCatalog {
    std::string name;
    std::string folder;  // where its files were found
    std::vector<LensCatalogEntry> entries;
    std::vector<std::int16_t> order;
    std::vector<LensCatalogTypeName> types;
    int shortest_code = 999;
    int longest_code = 0;
    int max_size = 0;
    std::string buffer;
    // The browser's search window, thousandths of a millimetre.
    std::int32_t central_efl = 0, efl_range = 0, central_diameter = 0, diameter_range = 0;
};
extern LensCatalog lens_catalog;

// The folder that holds the catalogs: VRROOT/bin/lmo.
std::string lens_catalog_folder();
// Loads the named catalog from the installation unless it is the loaded one: 0, -436 (index
// missing or name refused; the loaded catalog is kept), -437 (format; catalog unloaded).
int load_lens_catalog(const std::string& name);
// The same from another folder (tests and tools).
int load_lens_catalog_from(const std::string& folder, const std::string& name);
// Builds the loaded catalog from the texts of its index and (when has_types) type-name files.
int parse_lens_catalog(std::string_view index_text, bool has_types, std::string_view type_text);
void free_lens_catalog();
bool lens_catalog_loaded();
// True for a catalog name that may be joined under the folder.
bool catalog_name_acceptable(const std::string& name);

// The family text of a part: the longest leading part of its name that is a type code.
const char* catalog_type_text(const LensCatalogEntry& entry);
// Base-64 value of up to five code characters, stopping at one outside 33..95; used counts them.
std::int32_t catalog_code_value(std::string_view text, int limit, int* used);

// Reads a part's data from the loaded catalog's data file into lens_catalog.buffer (CR bytes
// dropped): 0, or -427 when the file or the part cannot be read.
int read_catalog_part(int entry);
// The entry of the part of that name (case ignored), -1 when none.
int find_catalog_part(const std::string& name);

}  // namespace vr
