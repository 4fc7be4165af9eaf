// The glass cache (the full records of every glass the lens uses, with their indices at the
// lens wavelengths), glass lookup in the catalogs, and the resolution of each surface's medium.
#pragma once
#include "optics/lens/glass_catalog.h"

namespace vr {

extern GlassCacheEntry* glass_cache;
extern int glass_cache_count;
extern int glass_cache_capacity;

constexpr int kMsgGlassNotFound = -1391;
constexpr int kMsgTableGlassMissing = -1393;
constexpr int kMsgModelGlassMissing = -1395;
constexpr int kMsgFallbackEntry = -1396;
constexpr int kMsgObsoleteGlass = -1404;
constexpr int kMsgRenamedGlass = -1405;
constexpr int kMsgCacheCannotGrow = -403;
constexpr int kMsgUnresolvedGlass = -402;

// Entry 0 becomes air and every other entry free; allocates 20 entries on the first call.
// Returns 0 or -10.
int init_glass_cache();
void release_glass_cache();
int grow_glass_cache();  // 1 on success
int find_cached_glass(const char* name);
// File offset and slot of a catalog glass (slot 10 down to 0, first hit), or -1. A name
// beginning "O_" may be rewritten in place to its present name.
long find_catalog_glass(char name[kGlassNameLength + 1], int* catalog);
int load_catalog_glass(char name[kGlassNameLength + 1]);
int add_cached_glass(const char* name, const GlassCacheEntry& record);
// Recomputes one entry's indices (and transmittances when it has a table).
void refresh_cached_glass(int entry);
int find_table_glass(const char* name);
int find_model_glass(const char* name);
// Adds a table glass (kind 5) with n points; a model glass is the table (w1, nd), (w2, V),
// (w3, 0). Returns the entry or -1.
int add_table_glass(const char* name, const double* wavelengths, const double* values, int n);
int resolve_surface_glass(int surface, int group_entry);
int resolve_lens_glasses();
void recompute_glass_indices();
// Removes every table and model glass from the cache.
void purge_table_glasses();

}  // namespace vr
