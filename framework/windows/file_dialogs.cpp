/*
 * Runs the open, save and erase dialogs and hands back the chosen path, folder and type.
 * run_file_dialog checks the type and filter lists, shows the window and works through answers,
 * each a keyword or a path, until one is accepted or cancels. They come from the script or from
 * answer_from_keys, which turns keys and clicks into the same words, so both meet the same checks.
 * FileDialogState holds what has been chosen and FileDialogView what the window lists; the view is
 * reloaded when its folder or filter no longer agrees with the state.
 */
#include "framework/windows/file_dialogs.h"

#include <fnmatch.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "framework/windows/argument_dialogs.h"
#include "framework/windows/dialog_windows.h"
#include "platform/event_log.h"
#include "platform/ui_fonts.h"
#include "platform/files.h"
#include "platform/ui_headless.h"

namespace vr {

// -1 while the dialog is up, 0 otherwise. It is set after the argument checks, so the early
// failures need not reset it.
int file_dialog_open = 0;
FileDialogTexts file_dialog_texts;

namespace {

int list_value(const ListEntry& e) { return std::atoi(e.value ? e.value : ""); }

// The extension of the type list's entry for type, or false when the list has none.
bool type_extension(int type_record, int type, std::string& extension)
{
    // This fills the shared current_list, so entries still needed from a list loaded before must
    // already be copied.
    if (load_argument_list(type_record) != 0)
        return false;
    for (int i = 0; i < current_list_count; ++i) {
        if (list_value(current_list[i]) != type)
            continue;
        const char* name = current_list[i].name ? current_list[i].name : "";
        // The extension is what follows the first dot: "*.pdf" gives "pdf". A name without a dot
        // gives an empty extension and still counts as found.
        const char* dot = std::strchr(name, '.');
        extension = dot ? dot + 1 : "";
        return true;
    }
    return false;
}

// The codes passed here are 1 for a type missing from the type list, 2 for a type without a filter
// and 3 for an unknown mode.
int failed(int code)
{
    format_message_string(kMsgFileDialogFailed, {fmt_int(code)});
    return kShownMessage;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A stored folder wins over the preference. set_file_dialog_texts has already made it a native
// path, while the preference is converted here.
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
    // Derived from extension; compute_targets must run again when that changes.
    std::string private_target, public_target;
};

// The dialog's controls: the name field, the files and folders of the folder, the type box,
// the two folder buttons, OK, Cancel and Help.
enum : int { kNameLabel = 1090, kNameField = 1152, kFolderLabel = 1091, kFolderPath = 1088, kFileList = 1120,
             kFolderList = 1121, kTypeLabel = 1089, kTypeBox = 1136, kPrivateButton = 8, kPublicButton = 9,
             kOkButton = 1, kCancelButton = 2, kHelpButton = 1038 };
// Tab walks this table and the focus is looked up in it, so a control that can take the keyboard
// must be listed here.
constexpr int kFileTabOrder[] = {kNameField, kFileList, kFolderList, kTypeBox, kPrivateButton, kPublicButton,
                                 kOkButton, kCancelButton, kHelpButton};

// What the window shows and the user's place in it.
struct FileDialogView {
    std::vector<FolderEntry> files, folders;
    // Positions in files and folders, -1 for none; they lose their meaning when the lists are
    // reloaded.
    int file = -1, folder = -1;
    int focus = kNameField;
    // While set, the next typed character replaces the name instead of adding to it, and Backspace
    // empties it.
    bool name_selected = true;
    std::string listed_folder;  // what the lists hold
    int listed_filter = -1;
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
    text += "\n  " + without_mnemonics(file_dialog_texts.private_button) + ": " + s.private_target;
    text += "\n  " + without_mnemonics(file_dialog_texts.public_button) + ": " + s.public_target;
    text += "\n  buttons: " + std::string(s.mode == kFileDialogEraseMode ? "Erase" : s.mode == kFileDialogSaveMode ? "Save" : "Open") +
            " Cancel Help";
    pf::ui_print_tagged("dialog", text.c_str());
}

// The type of the filter chosen: its extension recomputes the targets.
void choose_filter(FileDialogState& s, int type_record, int index)
{
    s.filter = index;
    std::string extension;
    // Without an entry in the type list the filter still changes, but the extension and targets of
    // the previous type stay.
    if (type_extension(type_record, s.filters[index].type, extension)) {
        s.extension = extension;
        compute_targets(s);
    }
}

// A named path the script typed, joined under the dialog's folder when it is relative.
std::string typed_path(const FileDialogState& s, const std::string& answer)
{
    std::string p = pf::native_path(answer);
    // A list entry such as ".." comes through here too and so is taken relative to the folder
    // shown.
    if (!p.empty() && p[0] != '/' && !s.folder.empty())
        p = pf::join_path({s.folder, p});
    return p;
}

// Tries the patterns between semicolons without regard to case. For "*.txt;*.log" the pieces start
// at 0 and 6; at then becomes 12, past the length of 11, and the loop ends. Empty pieces match
// nothing, so an empty pattern list rejects the name.
bool matches(const std::string& name, const std::string& patterns)
{
    for (std::size_t at = 0; at <= patterns.size();) {
        std::size_t end = patterns.find(';', at);
        if (end == std::string::npos)
            end = patterns.size();
        const std::string one = patterns.substr(at, end - at);
        if (!one.empty() && ::fnmatch(one.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// s.filter must be a valid index. The chosen positions are cleared because they belong to the old
// lists; the typed name stays.
void load_view(const FileDialogState& s, FileDialogView& v)
{
    v.folders = folder_entries(s.folder, true);
    v.files = folder_entries(s.folder, false, s.filters[static_cast<std::size_t>(s.filter)].pattern);
    v.file = v.folder = -1;
    v.listed_folder = s.folder;
    v.listed_filter = s.filter;
}

std::vector<DialogControl> file_dialog_controls(const char* title, const FileDialogState& s, const FileDialogView& v,
                                                int& width, int& height)
{
    (void)title;
    const DialogMetrics m = dialog_metrics();
    const int cw = m.cw, h = m.h, u = h / 4;
    const int x0 = 2 * cw, L = 26 * cw, x1 = x0 + L + 2 * cw;
    std::vector<DialogControl> out;
    // The pointer returned is good only until the next add, which may move the vector's elements.
    // That is why the file list is filled before the folder list is added.
    auto add = [&](int id, int kind, int x, int y, int w, int ht, const std::string& text) {
        out.push_back(dialog_control(id, kind, x, y, w, ht, text));
        return &out.back();
    };
    int y = u;
    add(kNameLabel, kControlLabel, x0, y, L, h, "File name:");
    add(kFolderLabel, kControlLabel, x1, y, L, h, file_dialog_texts.folders_label.empty() ? "Folders:" : file_dialog_texts.folders_label);
    y += h + u;
    add(kNameField, kControlEntry, x0, y, L, 7 * u, displayable_name(s.name))->text_selected = v.name_selected;
    add(kFolderPath, kControlLabel, x1, y + 3, L, h, displayable_name(s.folder));
    y += 9 * u;
    const int list_height = 10 * h + 4;
    DialogControl* files = add(kFileList, kControlList, x0, y, L, list_height, "");
    for (const FolderEntry& e : v.files)
        files->items.push_back(e.shown);
    files->selected = v.file;
    DialogControl* folders = add(kFolderList, kControlList, x1, y, L, list_height, "");
    for (const FolderEntry& e : v.folders)
        folders->items.push_back("[" + e.shown + "]");
    folders->selected = v.folder;
    y += list_height + 2 * u;
    add(kTypeLabel, kControlLabel, x0, y, L, h, "Files of type:");
    y += h + u;
    add(kTypeBox, kControlCombo, x0, y, L, 7 * u, s.filters[static_cast<std::size_t>(s.filter)].description);
    add(kPrivateButton, kControlButton, x1, y, 12 * cw, 7 * u, file_dialog_texts.private_button);
    add(kPublicButton, kControlButton, x1 + 12 * cw + 12, y, 12 * cw, 7 * u, file_dialog_texts.public_button);
    y += 10 * u;
    const int client_width = x1 + L + 2 * cw;
    // Centres three buttons of 12 * cw with two gaps of 12. With cw 8 the client area is 464 wide
    // and the row 312, so it starts at 76.
    int x = (client_width - (3 * 12 * cw + 24)) / 2;
    const char* ok = s.mode == kFileDialogEraseMode ? "Erase" : s.mode == kFileDialogSaveMode ? "Save" : "Open";
    for (const auto& [id, text] : {std::pair<int, const char*>{kOkButton, ok}, {kCancelButton, "Cancel"}, {kHelpButton, "Help"}}) {
        add(id, kControlButton, x, y, 12 * cw, 7 * u, text)->default_button = id == kOkButton;
        x += 12 * cw + 12;
    }
    width = client_width;
    height = y + 7 * u + 2 * u;
    dialog_outer_size(width, height);
    return out;
}

void show_view(pf::Win w, const char* title, const FileDialogState& s, const FileDialogView& v)
{
    // The size is computed but not passed on: the open window is refreshed with its controls and
    // focus alone.
    int width = 0, height = 0;
    std::vector<DialogControl> controls = file_dialog_controls(title, s, v, width, height);
    refresh_dialog_window(w, controls, v.focus);
}

// The user's keys in the window until one makes an answer of the same form as the script's:
// a path, "ok", "cancel", "private", "public", "type N" or "help". False when the window closed.
bool answer_from_keys(pf::Win w, const char* title, FileDialogState& s, FileDialogView& v, std::string& answer)
{
    // Another folder or type since the last answer: its entries are listed afresh.
    if (v.listed_folder != s.folder || v.listed_filter != s.filter)
        load_view(s, v);
    show_view(w, title, s, v);
    for (;;) {
        pf::UiEvent e;
        if (!next_dialog_event(w, e))
            return false;
        const int n_tab = static_cast<int>(std::size(kFileTabOrder));
        int k = 0;
        while (k < n_tab && kFileTabOrder[k] != v.focus)
            ++k;
        if (e.kind == pf::kUiControl) {
            // A click does what the keys would: the keyboard goes to the control clicked, a
            // list's line is chosen (a double click opens it, as Enter), a button is pressed.
            const bool twice = e.scroll == pf::kLbnDblClk;
            switch (e.code) {
            case kNameField:
            case kTypeBox:
                v.focus = e.code;
                v.name_selected = true;
                break;
            case kFileList:
                v.focus = kFileList;
                if (e.position >= 0 && e.position < static_cast<int>(v.files.size())) {
                    v.file = e.position;
                    s.name = v.files[static_cast<std::size_t>(v.file)].name;
                    v.name_selected = true;
                    if (twice) {
                        answer = s.name;
                        return true;
                    }
                }
                break;
            case kFolderList:
                v.focus = kFolderList;
                if (e.position >= 0 && e.position < static_cast<int>(v.folders.size())) {
                    v.folder = e.position;
                    // A single click leaves the name and the open folder as they are; a double
                    // click answers with the folder's name, and run_file_dialog changes to it.
                    if (twice) {
                        answer = v.folders[static_cast<std::size_t>(v.folder)].name;
                        return true;
                    }
                }
                break;
            case kPrivateButton: answer = "private"; return true;
            case kPublicButton: answer = "public"; return true;
            case kCancelButton: answer = "cancel"; return true;
            case kHelpButton: answer = "help"; return true;
            case kOkButton: answer = "ok"; return true;
            default: break;
            }
        } else if (e.kind == pf::kUiChar) {
            if (v.focus == kNameField && e.code >= 32 && e.code != 127) {
                s.name = (v.name_selected ? std::string() : s.name) + static_cast<char>(e.code);
                v.name_selected = false;
            }
        } else if (e.code == pf::kKeyTab) {
            // Shift+Tab adds 8 of 9 positions, one step back without a negative remainder: from 0
            // it goes to 8, the Help button. Tab from 8 gives 9 % 9 = 0, the name field.
            v.focus = kFileTabOrder[(k + (e.shift ? n_tab - 1 : 1)) % n_tab];
        } else if (e.code == pf::kKeyBack && v.focus == kNameField) {
            if (v.name_selected)
                s.name.clear();
            else if (!s.name.empty())
                s.name.pop_back();
            v.name_selected = false;
        } else if (e.code == pf::kKeyEscape) {
            answer = "cancel";
            return true;
        } else if (e.code == pf::kKeyUp || e.code == pf::kKeyDown) {
            const int step = e.code == pf::kKeyUp ? -1 : 1;
            if (v.focus == kFileList && !v.files.empty()) {
                // From -1 either arrow lands on the first entry: down gives 0, and up gives -2,
                // which is raised to 0. The list must not be empty, because clamp needs a low
                // bound that is not above the high one.
                v.file = std::clamp(v.file + step, 0, static_cast<int>(v.files.size()) - 1);
                // The chosen file's name goes into the name field by its real name.
                s.name = v.files[static_cast<std::size_t>(v.file)].name;
                v.name_selected = true;
            } else if (v.focus == kFolderList && !v.folders.empty()) {
                v.folder = std::clamp(v.folder + step, 0, static_cast<int>(v.folders.size()) - 1);
            } else if (v.focus == kTypeBox) {
                const int t = std::clamp(s.filter + step, 0, static_cast<int>(s.filters.size()) - 1);
                if (t != s.filter) {
                    // s.filter is left alone here: the answer makes run_file_dialog call
                    // choose_filter, which also updates the extension and targets. At either end
                    // of the list nothing changes and no answer is made.
                    answer = "type " + std::to_string(t + 1);
                    return true;
                }
            }
        } else if (e.code == pf::kKeyEnter || e.code == pf::kKeySpace) {
            if (e.code == pf::kKeySpace && v.focus == kNameField)
                continue;  // typed as a character
            switch (v.focus) {
            case kFolderList:
                if (v.folder < 0)
                    continue;
                answer = v.folders[static_cast<std::size_t>(v.folder)].name;  // opened by its real name
                return true;
            case kFileList:
                if (v.file < 0)
                    continue;
                answer = v.files[static_cast<std::size_t>(v.file)].name;
                return true;
            case kPrivateButton: answer = "private"; return true;
            case kPublicButton: answer = "public"; return true;
            case kCancelButton: answer = "cancel"; return true;
            case kHelpButton: answer = "help"; return true;
            default:
                // Enter in the name field, in the type box or on OK accepts; Space does so on OK
                // alone.
                if (e.code == pf::kKeySpace && v.focus != kOkButton)
                    continue;
                answer = "ok";
                return true;
            }
        }
        show_view(w, title, s, v);
    }
}

}  // namespace

// Lists the subfolders or the files of a folder, keeping the real name beside the shown one. The
// pattern applies to files alone. When the directory cannot be listed, the result is empty, or
// just ".." when folders are asked for below the root.
std::vector<FolderEntry> folder_entries(const std::string& folder, bool folders, const std::string& pattern)
{
    std::vector<FolderEntry> out;
    if (folders && folder != "/")
        out.push_back({"..", ".."});
    if (auto entries = pf::list_directory(folder.empty() ? "." : folder))
        for (const pf::DirEntry& e : *entries)
            if (e.is_dir == folders && (folders || matches(e.name, pattern)))
                out.push_back({displayable_name(e.name), e.name});
    return out;
}

// Null texts are stored as empty ones; an empty folder makes the dialog fall back to the
// preference, an empty folder label to "Folders:".
void set_file_dialog_texts(const char* folders_label, const char* private_button, const char* private_folder,
                           const char* public_button, const char* public_folder)
{
    auto copy = [](const char* t) { return std::string(t ? t : ""); };
    file_dialog_texts = {copy(folders_label), copy(private_button), pf::native_path(copy(private_folder)),
                         copy(public_button), pf::native_path(copy(public_folder))};
}

// No extension or "*" names no subfolder, so the folder itself is the target.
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
        // "Text files,*.txt;*.log" splits at the first comma into a description and the patterns
        // that matches tests. Without a comma substr takes the whole name, and the pattern "*"
        // lets the files through unfiltered.
        f.description = name.substr(0, comma);
        f.pattern = comma == std::string::npos ? "*" : name.substr(comma + 1);
        f.type = list_value(current_list[i]);
        out.push_back(f);
    }
    return out;
}

// Returns 0 with type, folder and path set; on a cancel or an error the three are left as they
// were.
int run_file_dialog(int& type, int mode, int type_record, int filter_record, const char* title,
                    std::string& folder, std::string& path, const char* help_text)
{
    (void)help_text;  // the help button's text: the terminal shows no help
    FileDialogState s;
    s.mode = mode & ~(kFileDialogDisableFrame | kFileDialogDefaultExtension | kFileDialogOverwritePrompt);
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
    // A given folder wins over the one in path. With an empty folder, "/a/b/x.txt" opens /a/b with
    // x.txt as the name.
    if (s.folder.empty() && slash != std::string::npos)
        s.folder = given.substr(0, slash);

    file_dialog_open = -1;
    print_dialog(title, s);
    FileDialogView view;
    // Loaded before the window is made so that its first showing has the lists; it also keeps the
    // first answer_from_keys from listing again.
    load_view(s, view);
    int width = 0, height = 0;
    const std::vector<DialogControl> controls = file_dialog_controls(title, s, view, width, height);
    const pf::Win w = show_dialog_window(kCommonDialogClass, title && *title ? title : "Open", width, height, controls, view.focus);
    const bool keys = w && dialogs_wait_for_user();
    // Stands unless an answer is accepted or ends the dialog with a message, so "cancel", a closed
    // window and a script without answers end alike.
    int result = kMsgFileDialogCancelled;
    std::string answer;
    // Each answer is one action in the dialog (the script's, or what the user's keys did); the
    // dialog stays open until OK or Cancel, and with no answer left it is cancelled.
    while (keys ? answer_from_keys(w, title, s, view, answer) : pf::ui_take_text_answer(answer)) {
        if (keys)
            pf::event_log("dialog", "answer " + answer);
        // Keywords are recognised in either case, but rest and answer keep theirs for use as
        // names.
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
            // The changed folder makes the view stale, so the lists are read again at the next
            // answer_from_keys.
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
            // The whole answer is the path, spaces and case included, so "help me.txt" is looked
            // up as a file.
            chosen = typed_path(s, answer);
        }
        // Tested before the default extension is added, which would otherwise turn a folder's name
        // into a file's.
        if (pf::is_directory(chosen)) {
            s.folder = chosen;  // a folder is opened, the dialog stays
            continue;
        }
        // A name with no dot gets the type's extension: with "pdf", "report" becomes "report.pdf",
        // while "report.v2" stays.
        if (s.mode == kFileDialogSaveMode && (mode & kFileDialogDefaultExtension) && !s.extension.empty() &&
            s.extension != "*" && pf::file_name_of(chosen).find('.') == std::string::npos)
            chosen += "." + s.extension;
        // The name is looked for in the whole path, so a folder containing it is refused as well;
        // this ends the dialog instead of asking again.
        if (s.mode == kFileDialogSaveMode && chosen.find(kTemplateFileName) != std::string::npos) {
            result = kMsgTemplateName;
            break;
        }
        if (s.mode != kFileDialogSaveMode && !pf::file_exists(chosen)) {
            // The file must exist: its path is named and the dialog stays open.
            show_message(kMsgFileDialogNoFile, {fmt_text(chosen.c_str())});
            continue;
        }
        // A new file may be named but not a new folder: the one it goes into must exist.
        if (s.mode == kFileDialogSaveMode && !pf::is_directory(pf::directory_of(chosen))) {
            show_message(kMsgFileDialogNoFile, {fmt_text(chosen.c_str())});
            continue;
        }
        // From here on the path is the one find_existing returned, in the question below as in the
        // result.
        if (auto existing = pf::find_existing(chosen)) {
            chosen = *existing;
            if (s.mode == kFileDialogSaveMode && (mode & kFileDialogOverwritePrompt) && !pf::is_directory(chosen)) {
                // Asked in the dialog's name; without an answer the file is kept.
                char text[1024];
                format_message_into(text, sizeof text, kMsgFileDialogReplace, {fmt_text(chosen.c_str())});
                // An answer other than yes goes back to the dialog, which is still open.
                if (pf::ui_message_box(title && *title ? title : "Save", text, pf::kBoxYesNo, pf::kAnswerNo) != pf::kAnswerYes)
                    continue;
            }
        }
        // The filter list again: the type is the chosen filter's.
        std::vector<FileFilter> filters = load_file_filters(filter_record);
        if (s.filter < static_cast<int>(filters.size()))
            type = filters[s.filter].type;
        path = chosen;
        folder = pf::directory_of(chosen);
        result = 0;
        break;
    }
    if (keys)
        end_dialog_input();
    // The loop's exits come through here, so the window is hidden and the open flag cleared
    // whatever the result.
    hide_dialog_window(w);
    file_dialog_open = 0;
    return result;
}

// type is a copy, so a filter changed in the dialog is not passed back. A path without a slash
// starts in the data folder; otherwise folder stays empty and run_file_dialog takes it from path.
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
