/*
 * Loads shared libraries by name, looks up functions in them and calls these on behalf of commands
 * 112 to 115. dll_command reads the arguments and returns ids through return_int; the maps
 * libraries and functions turn these ids back into handles and addresses. A library must be loaded
 * before its functions are looked up, and freeing it drops their ids as well. Ids start at 1, so 0
 * stands for failure.
 */
#include "framework/command/extension_libraries.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "framework/command/arguments.h"
#include "framework/command/definition_store.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"

namespace vr {

namespace {

struct Library {
    void* handle = nullptr;
};
std::map<int, Library> libraries;
struct Function {
    int library = 0;
    ExtensionFunction address = nullptr;
};
std::map<int, Function> functions;
// Counted up and not reused after a library is freed, so an old id finds nothing instead of
// reaching a newer entry.
int next_library = 1, next_function = 1;

bool name_allowed(const std::string& name)
{
    // The 3 is the length of ".so", which leaves 44 characters for the name. Separators and ".."
    // are refused so that the path stays inside the bin folder it is joined to.
    return !name.empty() && name.size() + 3 <= 47 && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Only the user may have put the file there: owned by the user, not writable by group or
// others, in a folder of the same kind.
bool owned_and_closed(const std::string& path)
{
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return false;
    if (s.st_uid != ::geteuid() || (s.st_mode & (S_IWGRP | S_IWOTH))) return false;
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat f {};
    return ::stat(folder.c_str(), &f) == 0 && f.st_uid == ::geteuid() && !(f.st_mode & (S_IWGRP | S_IWOTH));
}

bool file_present(const std::string& path)
{
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

void* lens_item(int number, int i, int j) { return builtin_variable_address(number, i, j); }

}  // namespace

std::string extension_library_path(const std::string& name)
{
    if (!name_allowed(name)) return "";
    const std::string installed = root_dir + "/bin/" + name + ".so";
    // The installed folder is tried first, so a library there hides one of the same name in
    // data_dir.
    if (!root_dir.empty() && file_present(installed)) return installed;
    const std::string own = data_dir + "/bin/" + name + ".so";
    if (!data_dir.empty() && owned_and_closed(own)) return own;
    return "";
}

int load_extension_library(const std::string& name)
{
    const std::string path = extension_library_path(name);
    if (path.empty()) return 0;
    // RTLD_NOW makes an unresolved symbol fail here and not in a later call; RTLD_LOCAL keeps the
    // library's symbols from being used to resolve those of others.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return 0;
    auto init = reinterpret_cast<InitLibraryFunction>(::dlsym(handle, "InitLibrary"));
    if (!init) {
        ::dlclose(handle);
        return 0;
    }
    // The library gets its ways back into the program before it has an id, so InitLibrary runs
    // ahead of any call to its functions.
    init(get_output_value, execute_command_string, lens_item);
    if (pref_flag(kPrefDebugMode)) show_format("Loaded DLL: %s", path.c_str());
    const int id = next_library++;
    libraries[id] = Library{handle};
    return id;
}

int extension_function(int library, const std::string& name)
{
    auto it = libraries.find(library);
    if (it == libraries.end() || name.empty()) return 0;
    auto f = reinterpret_cast<ExtensionFunction>(::dlsym(it->second.handle, name.c_str()));
    if (!f) return 0;
    // Looking up the same name twice gives two ids for one address; both end with the library.
    const int id = next_function++;
    functions[id] = Function{library, f};
    return id;
}

bool call_extension_function(int function, int count, ArgumentCell** arguments)
{
    auto it = functions.find(function);
    if (it == functions.end()) return false;
    it->second.address(count, arguments);
    return true;
}

bool free_extension_library(int library)
{
    auto it = libraries.find(library);
    if (it == libraries.end()) return false;
    // Must come before dlclose, or an id left in the map would lead to code that is no longer
    // mapped.
    for (auto f = functions.begin(); f != functions.end();)
        f = f->second.library == library ? functions.erase(f) : std::next(f);
    ::dlclose(it->second.handle);
    libraries.erase(it);
    return true;
}

int dll_command()
{
    switch (current_command) {
    case 112: {
        const std::string name = argument_text(0);
        // A name that breaks the rules is a reported failure; one that is allowed but cannot be
        // loaded just returns 0 to the user's program.
        if (!name_allowed(name)) {
            format_message_string(kMessageLibraryName, {fmt_text(name.c_str())});
            return kShownMessage;
        }
        return_int(load_extension_library(name));
        return 0;
    }
    case 113:
        return_int(extension_function(argument_int(0), argument_text(1)));
        return 0;
    case 114:
        // Argument 0 is the function id and is not passed on: with arg_count 3 the function gets 2
        // arguments, starting at arg_vector + 1. With the id alone it gets 0 and null.
        call_extension_function(argument_int(0), arg_count > 0 ? arg_count - 1 : 0,
                                arg_count > 1 ? arg_vector + 1 : nullptr);
        return 0;
    case 115:
        free_extension_library(argument_int(0));
        return 0;
    default:
        return 0;
    }
}

}  // namespace vr
