// The lens tables at start-up, freeing what surfaces own, and the default (new) lens.
#pragma once

namespace vr {

// Start-up only: the surface table (max_surfaces + 1 records) and the wavelength table, sized
// from lens_services; every record cleared. Returns 0 or -10.
int allocate_lens();
// Frees the tables again (program end and tests).
void release_lens();

// Builds the default lens. Shows -10 and stops part-way when a conditions record cannot be
// allocated.
void new_lens();

// Frees everything the surface owns; the pointer fields keep their old values.
void free_surface_records(int surface);
void free_all_surface_records();

void set_default_wavelengths();
void set_general_defaults();
// Configurations are not switched in this program: always 0.
int select_configuration(int n);

}  // namespace vr
