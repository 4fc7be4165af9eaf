#include "optics/files/lens_catalog_commands.h"

#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_catalog.h"
#include "optics/files/lens_catalog_browser.h"

namespace vr {

namespace {
// The list entries point into these texts until the next list is built.
std::vector<std::string> catalog_names;
constexpr int kMaxCatalogChoices = 25;
constexpr std::size_t kMaxCatalogChoiceLength = 32;
}  // namespace

int list_lens_catalogs()
{
    std::vector<std::string> files;
    current_list_count = 0;
    catalog_names.clear();
    const int r = read_folder_sorted(files, lens_catalog_folder(), kMaxListEntries, 0, "*.dat", "");
    if (r == 0) {
        for (const std::string& f : files) {
            if (static_cast<int>(catalog_names.size()) >= kMaxCatalogChoices)
                break;
            std::string name = f.substr(0, f.rfind('.'));
            if (name.size() > kMaxCatalogChoiceLength)
                name.resize(kMaxCatalogChoiceLength);
            // The loaded catalog comes first: it is the choice offered by default.
            if (name == lens_catalog.name && lens_catalog_loaded())
                catalog_names.insert(catalog_names.begin(), name);
            else
                catalog_names.push_back(name);
        }
    }
    if (catalog_names.empty()) {
        format_message_string(kMsgNoCatalogs);
        return kShownMessage;
    }
    for (const std::string& n : catalog_names)
        current_list[current_list_count++] = {n.c_str(), n.c_str()};
    return 0;
}

int select_lens_catalog_command()
{
    const std::string name = argument_text(0);
    const int e = load_lens_catalog(name);
    if (e != 0) {
        format_message_string(e, {fmt_text(name.c_str())});
        return kShownMessage;
    }
    show_message(kMsgCatalogSelected, {fmt_text(name.c_str())});
    return refresh_browser_after_select();
}

void load_startup_lens_catalog(const char* name)
{
    const int e = load_lens_catalog(name ? name : "");
    if (e != 0) {
        // Start-up has no text window yet: the failure is shown, and the program goes on.
        show_message(e, {fmt_text(name ? name : "")});
    }
}

}  // namespace vr
