// The glass catalog and private glass commands as the handler table calls them: they read the
// running command's arguments, run the work of glass_commands and format a failure with the
// glass name into the shared message buffer.
#pragma once

namespace vr {

// Arguments: 0 operation (0 names, 1 glasses first..last, 2 one glass), 1 catalog slot,
// 2 first and 3 last glass (1-based), 4 glass name. 0 or -9998.
int glass_catalog_command();
// The same as row 804, which the command form runs.
int glass_catalog_command_entry();
// Arguments: 0 operation (0 add or replace, 1 delete), 1 formula (0 Schott, 1 Conrady from
// three indices, 2 Sellmeier), 2 name, 3-8 formula data, 9 TCE, 10-15 dn/dT constants. 0 or
// -9998.
int private_glass_command();
// The command form: argument 1 the name and 2 the formula; a delete needs only the name.
int private_glass_command_entry();

constexpr int kRowGlassCatalog = 804;
constexpr int kRowPrivateGlass = 806;

}  // namespace vr
