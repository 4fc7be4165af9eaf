// The work of the glass catalog command (list names, list glasses with their formulas, show
// one glass), the private glass command (add, replace, delete a private glass) and the glass
// information line. Each returns 0 or a negative message number; the handlers that read the
// command's arguments call these.
#pragma once
#include <string>

namespace vr {

void list_catalog_names(int catalog);
void list_catalog_glasses(int catalog, int first, int last);
int show_catalog_glass(const std::string& name);
// Lists every catalog that holds the name, the one lookup takes first; -1391 when none does.
int list_glass_places(const std::string& name);
// Operation 0 names, 1 glasses first..last (1-based), 2 one glass by name. Failures are the
// message numbers themselves (-1391); the command handlers format them with the name.
int glass_catalog_command(int operation, int catalog, int first, int last, const std::string& name);

struct PrivateGlassArguments {
    int operation;       // 0 add or replace, 1 delete
    int formula;         // 0 Schott, 1 Conrady from three indices, 2 Sellmeier
    std::string name;
    double data[6];      // formula coefficients, or n1 n2 n3 w1 w2 w3
    double tce;
    double thermal[6];   // D0 D1 D2 E0 E1 lambda_tk; all 0: no thermal data
};
// 0 or a message number: -1391 and -1398 name the glass, -1394, -1400, -1401 and -2943 take no
// value; a value that is not finite is reported here (-9998).
int private_glass_command(const PrivateGlassArguments& a);

// Position of a padded name in the private catalog: its index, -1 - p for the insertion point
// p, or -1401 when the catalog is full.
int find_private_glass_position(const char* padded_name);
// Conrady coefficients (n0, A, B) through three indices at three wavelengths.
void conrady_from_indices(const double n[3], const double w[3], double out[3]);

std::string glass_info_line(int entry, int catalog);

// The choice list (and argument record) of the catalog names, slot by slot.
constexpr int kCatalogListNumber = 578;

constexpr int kMsgCatalogHeader = -1397;
constexpr int kMsgGlassTakenFrom = -2940;  // name, catalog, glass number
constexpr int kMsgGlassAlsoIn = -2941;
constexpr int kMsgPrivateValueNotFinite = -2942;  // the argument's name
constexpr int kMsgPrivateGlassNotFinite = -2943;
constexpr int kMsgPrivateCatalogNotWritten = -1394;
constexpr int kMsgPrivateGlassUsed = -1398;
constexpr int kMsgPrivateGlassDeleted = -1399;
constexpr int kMsgBlankGlassName = -1400;
constexpr int kMsgPrivateCatalogFull = -1401;
constexpr int kMsgPrivateGlassStored = -1402;
constexpr int kMsgFormulaNone = -1406;
constexpr int kMsgFormulaSellmeier = -1407;
constexpr int kMsgFormulaSchott = -1408;
constexpr int kMsgFormulaConrady = -1409;

}  // namespace vr
