#include "optics/files/import_commands.h"

#include <cctype>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "framework/windows/file_dialogs.h"
#include "optics/files/file_commands.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/import_lns.h"
#include "optics/files/import_other.h"
#include "optics/files/import_seq.h"
#include "optics/files/import_zmx.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_setup.h"
#include "platform/files.h"

namespace vr {

namespace {

constexpr int kBitLensUnsaved = 26;
constexpr int kErrCancelled = -9999;

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string full_path(const std::string& given)
{
    std::string p = pf::native_path(given);
    if (!p.empty() && p[0] != '/') {
        const char* folder = pref_string(kPrefCurrentDirectory);
        p = pf::join_path({folder ? folder : "", p});
    }
    return p;
}

}  // namespace

const ImportFormat* import_format_of(int number, const std::string& path)
{
    if (number == 0) {
        const std::string e = lower(pf::extension_of(path));
        if (e == "zmx") number = 4;
        else if (e == "seq") number = 3;
        else if (e == "len" || e == "lns" || e == "dat") number = 2;
        else number = 1;
    }
    switch (number) {
    case 1: return &other_import_format;
    case 2: return &lns_import_format;  // read through import_len_lns_dat
    case 3: return &seq_import_format;
    case 4: return &zmx_import_format;
    default: return nullptr;  // the other families come with their readers
    }
}

std::string imported_lens_file_name(const std::string& path)
{
    std::string stem = path;
    const std::string e = pf::extension_of(path);
    if (!e.empty() && stem.size() > e.size()) stem.resize(stem.size() - e.size() - 1);
    const std::string name = new_lens_file_name(stem);
    // A foreign file that already has the lens-file extension keeps its own name: the lens goes
    // beside it under another.
    if (lower(name) == lower(path)) return new_lens_file_name(stem + "-imported");
    return name;
}

namespace {

int import_chosen_file(int number, const std::string& path)
{
    // The lens is replaced whatever the file holds, so a changed lens is offered for saving
    // first, as the dialog form does.
    if (lens_file_command_hooks.prompt_save_changes) {
        const int answer = lens_file_command_hooks.prompt_save_changes();
        if (answer == kErrCancelled) return 0;
        if (answer == kShownMessage) return answer;
    }
    const ImportFormat* format = import_format_of(number, path);
    if (!format) {
        format_message_string(kMsgImportNoReader, {fmt_text(path.c_str())});
        return kShownMessage;
    }
    int result = format == &lns_import_format ? import_len_lns_dat(path) : import_foreign_file(*format, path);
    if (result == 0) {
        result = fold_nsg_thickness();
        if (result == 0) {
            const int r = lens_setup();
            if (r != 0) result = r;
        }
        show_message(kMsgImported, {fmt_text(path.c_str())});
    }
    if (import_state.lens_replaced) {
        // Saving writes a lens file beside the foreign file, never over it; and a lens replaced
        // by a failed import never keeps the name of the lens it replaced, which a save would
        // otherwise overwrite with what the import left.
        const std::string name = imported_lens_file_name(path);
        set_pref_string(kPrefLensFile, name.c_str());
        flag_clear(kBitLensUnsaved);
    }
    if (lens_file_command_hooks.reset_object_point) lens_file_command_hooks.reset_object_point();
    return result;
}

}  // namespace

int import_lens_file() { return import_chosen_file(argument_int(0), full_path(argument_text(1))); }

// The dialog form: any file, its reader chosen by its extension.
int import_lens_file_dialog()
{
    std::string path;
    const int rc = pick_file(kFileTypeAny, kFileDialogOpenMode, "Import a lens file", path);
    if (rc == kMsgFileDialogCancelled) return 0;
    if (rc != 0) return rc;
    return import_chosen_file(0, path);
}

}  // namespace vr
