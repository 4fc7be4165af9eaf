#include "framework/windows/file_dialogs.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "framework/windows/argument_dialogs.h"
#include "platform/files.h"
#include "platform/ui_headless.h"

namespace vr {

int file_dialog_open = 0;
FileDialogTexts file_dialog_texts;

namespace {

int list_value(const ListEntry& e) { return std::atoi(e.value ? e.value : ""); }

// The extension of the type list's entry for type, or false when the list has none.
bool type_extension(int type_record, int type, std::string& extension)
{
    if (load_argument_list(type_record) != 0)
        return false;
    for (int i = 0; i < current_list_count; ++i) {
        if (list_value(current_list[i]) != type)
            continue;
        const char* name = current_list[i].name ? current_list[i].name : "";
        const char* dot = std::strchr(name, '.');
        extension = dot ? dot + 1 : "";
        return true;
    }
    return false;
}

int failed(int code)
{
    format_message_string(kMsgFileDialogFailed, {fmt_int(code)});
    return kShownMessage;
}

// Strips the mnemonic marks of a button text ("P&rivate" is shown "Private").
std::string shown_text(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&')
            continue;
        out += s[i];
    }
    return out;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string folder_of_preference(const std::string& stored, int preference)
{
    if (!stored.empty())
        return stored;
    const char* p = pref_string(preference);
    return pf::native_path(p ? p : "");
}

// The dialog's state while the script answers it.
struct FileDialogState {
    int mode = 0;
    std::string folder, name, extension;
    std::vector<FileFilter> filters;
    int filter = 0;  // 0-based
    std::string private_target, public_target;
};

void compute_targets(FileDialogState& s)
{
    s.private_target = file_dialog_target(folder_of_preference(file_dialog_texts.private_folder, kPrefPrivateDirectory),
                                          s.extension);
    s.public_target = file_dialog_target(folder_of_preference(file_dialog_texts.public_folder, kPrefPublicDirectory),
                                         s.extension);
}

void print_dialog(const char* title, const FileDialogState& s)
{
    std::string text = title && *title ? title : "Open";
    text += "\n  folder: " + s.folder + "\n  name: " + s.name + "\n  type:";
    for (std::size_t i = 0; i < s.filters.size(); ++i) {
        text += " " + std::to_string(i + 1) + (static_cast<int>(i) == s.filter ? "*" : "") + " " +
                s.filters[i].description;
        if (i + 1 < s.filters.size())
            text += ",";
    }
    text += "\n  " + shown_text(file_dialog_texts.private_button) + ": " + s.private_target;
    text += "\n  " + shown_text(file_dialog_texts.public_button) + ": " + s.public_target;
    text += "\n  buttons: " + std::string(s.mode == kFileDialogEraseMode ? "Erase" : s.mode == kFileDialogSaveMode ? "Save" : "Open") +
            " Cancel Help";
    pf::ui_print_tagged("dialog", text.c_str());
}

// The type of the filter chosen: its extension recomputes the targets.
void choose_filter(FileDialogState& s, int type_record, int index)
{
    s.filter = index;
    std::string extension;
    if (type_extension(type_record, s.filters[index].type, extension)) {
        s.extension = extension;
        compute_targets(s);
    }
}

// A named path the script typed, joined under the dialog's folder when it is relative.
std::string typed_path(const FileDialogState& s, const std::string& answer)
{
    std::string p = pf::native_path(answer);
    if (!p.empty() && p[0] != '/' && !s.folder.empty())
        p = pf::join_path({s.folder, p});
    return p;
}

}  // namespace

void set_file_dialog_texts(const char* folders_label, const char* private_button, const char* private_folder,
                           const char* public_button, const char* public_folder)
{
    auto copy = [](const char* t) { return std::string(t ? t : ""); };
    file_dialog_texts = {copy(folders_label), copy(private_button), pf::native_path(copy(private_folder)),
                         copy(public_button), pf::native_path(copy(public_folder))};
}

std::string file_dialog_target(const std::string& folder, const std::string& extension)
{
    if (extension.empty() || extension == "*")
        return folder;
    return pf::join_path({folder, extension});
}

std::vector<FileFilter> load_file_filters(int filter_record)
{
    std::vector<FileFilter> out;
    if (load_argument_list(filter_record) != 0)
        return out;
    for (int i = 0; i < current_list_count; ++i) {
        std::string name = current_list[i].name ? current_list[i].name : "";
        const std::size_t comma = name.find(',');
        FileFilter f;
        f.description = name.substr(0, comma);
        f.pattern = comma == std::string::npos ? "*" : name.substr(comma + 1);
        f.type = list_value(current_list[i]);
        out.push_back(f);
    }
    return out;
}

int run_file_dialog(int& type, int mode, int type_record, int filter_record, const char* title,
                    std::string& folder, std::string& path, const char* help_text)
{
    (void)help_text;  // the help button's text: the terminal shows no help
    FileDialogState s;
    s.mode = mode & ~kFileDialogDisableFrame;
    if (!type_extension(type_record, type, s.extension))
        return failed(1);
    compute_targets(s);
    s.filters = load_file_filters(filter_record);
    s.filter = -1;
    for (std::size_t i = 0; i < s.filters.size(); ++i)
        if (s.filters[i].type == type) {
            s.filter = static_cast<int>(i);
            break;
        }
    if (s.filter < 0)
        return failed(2);
    if (s.mode != kFileDialogOpenMode && s.mode != kFileDialogSaveMode && s.mode != kFileDialogEraseMode)
        return failed(3);
    s.folder = pf::native_path(folder);
    const std::string given = pf::native_path(path);
    const std::size_t slash = given.rfind('/');
    s.name = slash == std::string::npos ? given : given.substr(slash + 1);
    if (s.folder.empty() && slash != std::string::npos)
        s.folder = given.substr(0, slash);

    file_dialog_open = -1;
    print_dialog(title, s);
    int result = kMsgFileDialogCancelled;
    std::string answer;
    // Each answer is one action in the dialog; the dialog stays open until OK or Cancel, and
    // with no answer left it is cancelled.
    while (pf::ui_take_text_answer(answer)) {
        const std::string word = lower(answer.substr(0, answer.find(' ')));
        const std::string rest = answer.find(' ') == std::string::npos ? "" : answer.substr(answer.find(' ') + 1);
        if (word == "cancel")
            break;
        if (word == "help" && rest.empty()) {
            print_help_line(std::to_string(kFileDialogHelpTopic));
            continue;
        }
        if (word == "type") {
            const int n = std::atoi(rest.c_str());
            if (n >= 1 && n <= static_cast<int>(s.filters.size()))
                choose_filter(s, type_record, n - 1);
            else
                show_message(kMsgFileDialogBadAnswer, {fmt_text(answer.c_str())});
            continue;
        }
        if (word == "private" || word == "public") {
            // The button moves the dialog into the target folder; the typed name stays in the
            // save dialog (and is taken from the answer when it gives one).
            s.folder = word == "private" ? s.private_target : s.public_target;
            if (s.mode != kFileDialogSaveMode)
                s.name.clear();
            if (!rest.empty())
                s.name = rest;
            continue;
        }
        std::string chosen;
        if (word == "ok" && rest.empty()) {
            if (s.name.empty()) {
                show_message(kMsgFileDialogNoFile, {fmt_text(s.folder.c_str())});
                continue;
            }
            chosen = typed_path(s, s.name);
        } else {
            chosen = typed_path(s, answer);
        }
        if (pf::is_directory(chosen)) {
            s.folder = chosen;  // a folder is opened, the dialog stays
            continue;
        }
        if (s.mode == kFileDialogSaveMode && chosen.find(kTemplateFileName) != std::string::npos) {
            result = kMsgTemplateName;
            break;
        }
        if (s.mode != kFileDialogSaveMode && !pf::file_exists(chosen)) {
            // The file must exist: its path is named and the dialog stays open.
            show_message(kMsgFileDialogNoFile, {fmt_text(chosen.c_str())});
            continue;
        }
        if (s.mode == kFileDialogSaveMode && !pf::is_directory(pf::directory_of(chosen))) {
            show_message(kMsgFileDialogNoFile, {fmt_text(chosen.c_str())});
            continue;
        }
        if (auto existing = pf::find_existing(chosen))
            chosen = *existing;
        // The filter list again: the type is the chosen filter's.
        std::vector<FileFilter> filters = load_file_filters(filter_record);
        if (s.filter < static_cast<int>(filters.size()))
            type = filters[s.filter].type;
        path = chosen;
        folder = pf::directory_of(chosen);
        result = 0;
        break;
    }
    file_dialog_open = 0;
    return result;
}

int pick_file(int type, int mode, const char* title, std::string& path)
{
    std::string folder;
    if (path.find('/') == std::string::npos) {
        const char* data = pref_string(kPrefDataDirectory);
        folder = pf::native_path(data ? data : "");
    }
    return run_file_dialog(type, mode, kFileTypeRecord, kFileFilterRecord, title, folder, path);
}

void reset_file_dialogs_for_tests()
{
    file_dialog_open = 0;
    file_dialog_texts = FileDialogTexts{};
}

}  // namespace vr
