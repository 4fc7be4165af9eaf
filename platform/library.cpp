/*
 * Keeps loaded libraries and the symbols found in them in two tables and hands out their indexes
 * as ids. An id from load_library goes to find_library_symbol, whose id gives the address. Failed
 * loads and lookups leave their reason in g_error, which a later success does not clear.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <vector>

#include "platform/files.h"

namespace pf {

namespace {

struct Library {
    void* handle = nullptr;
};
struct Symbol {
    int library = 0;
    void* address = nullptr;
};

// Entries are emptied but not erased, so an id is not given out twice.
std::vector<Library> g_libraries(1);  // id 0 is never used
std::vector<Symbol> g_symbols(1);
std::string g_error;

}  // namespace

int load_library(std::string_view path)
{
    auto found = find_existing(path);
    if (!found) {
        g_error = "library not found";
        return 0;
    }
    // RTLD_NOW makes an unresolved function fail here and not at its first call.
    void* h = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        g_error = e ? e : "library could not be loaded";
        return 0;
    }
    g_libraries.push_back({h});
    return static_cast<int>(g_libraries.size() - 1);
}

bool free_library(int id)
{
    if (id <= 0 || id >= static_cast<int>(g_libraries.size()) || !g_libraries[id].handle)
        return false;
    // The symbols are cleared along with the library, so an old id gives null and not an address
    // in unloaded code.
    for (Symbol& s : g_symbols)
        if (s.library == id)
            s = Symbol{};
    ::dlclose(g_libraries[id].handle);
    g_libraries[id].handle = nullptr;
    return true;
}

int find_library_symbol(int id, std::string_view name)
{
    if (id <= 0 || id >= static_cast<int>(g_libraries.size()) || !g_libraries[id].handle) {
        g_error = "no such library";
        return 0;
    }
    std::string n(name);
    ::dlerror();
    // The copy n supplies the terminating zero a string_view need not have.
    void* a = ::dlsym(g_libraries[id].handle, n.c_str());
    if (!a) {
        const char* e = ::dlerror();
        g_error = e ? e : "symbol not found";
        return 0;
    }
    g_symbols.push_back({id, a});
    return static_cast<int>(g_symbols.size() - 1);
}

void* library_symbol_address(int id)
{
    if (id <= 0 || id >= static_cast<int>(g_symbols.size()))
        return nullptr;
    return g_symbols[id].address;
}

std::string library_error() { return g_error; }

}  // namespace pf
