// The catalog commands that need no browser: the choice list of installed catalogs, selecting
// a catalog, and the catalog the program loads at start-up.
#pragma once

namespace vr {

int list_lens_catalogs();            // handler 53
int select_lens_catalog_command();   // handler 91
// Start-up: loads the named catalog; a failure is shown and the program goes on.
void load_startup_lens_catalog(const char* name);

}  // namespace vr
