// Inserting a stock catalog part in front of the current surface: its lens commands run as
// lens entry under the rule for outside files, the new surfaces become one element or
// element-group module, obsolete glasses of "E" parts are replaced, the part is locked against
// change and converted to the lens unit.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vr {

constexpr int kMsgPartInserted = -431;      // part name
constexpr int kMsgNoSuchPart = -433;        // part name
constexpr int kMsgNoCatalogLoaded = -427;
constexpr int kMsgCatalogGlassReplaced = -471;  // old glass, new glass
constexpr int kMsgCatalogGlassKept = -432;      // old glass, wanted replacement
constexpr int kRowCatalogInsert = 2621;

// The part's commands: each ends at a ';' outside double quotes; blanks and line ends around
// it are dropped, empty commands left out.
std::vector<std::string> split_part_commands(std::string_view data);
// True when the command begins with the upper-case word, in any case.
bool part_command_starts_with(const std::string& text, const char* word);
// One more than the number of "NXT" commands.
int part_surface_count(const std::vector<std::string>& commands);

// Inserts the part (data in millimetres) in front of the current surface.
void insert_catalog_part(std::string_view data, const std::string& name, int type, double semi_aperture);
// After a part built a new lens: object distance and field for magnification m.
void adjust_catalog_magnification(double m);

// Our row of handler 130: inserts the part named by its text argument at the current surface,
// as the browser's OK would; -9998 with message -433 or -474 when it cannot.
int insert_catalog_part_command();

}  // namespace vr
