/*
 * Holds one read file and one write file in memory, completes file names and turns folder contents
 * into sorted lists. Reading loads the whole file at once and hands out lines until the end closes
 * it; writing collects bytes that reach the disk only in close_write_file. Kinds, extensions and
 * patterns come from lists loaded into the shared current list, so each such lookup replaces what
 * was there. The choice-list handlers therefore look up patterns first, read the folder next and
 * build the current list last.
 */
#include "optics/files/file_layer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "optics/lens/data_command_support.h"
#include "platform/files.h"

namespace vr {

namespace {

// The read file is read whole when opened; lines are taken from it in turn.
struct ReadFile {
    bool open = false;
    std::string text;
    // Index of the first character not yet handed out; equal to the text's size once all lines are
    // taken.
    std::size_t next = 0;
} read_file_state;

struct WriteFile {
    bool open = false;
    std::string path;
    // Filled by callers through the reference write_file_data returns.
    std::string data;
} write_file_state;

constexpr std::size_t kReadLineLimit = 255;
constexpr int kListingMaximum = 1500;
constexpr int kPrefVrnExtension = 81;

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension with its dot, from the last '.' of the file part; "" when none.
std::string extension_with_dot(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    // In "a.b/c" the last dot lies before the slash and belongs to the folder, so there is no
    // extension. A name such as ".vrn" is all extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return name.substr(dot);
}

// Lists of the lists file that name the kinds' extensions and file patterns.
constexpr int kListKindExtensions = 506;
constexpr int kListExtensionKinds = 1318;
constexpr int kListLensPatterns = 729;
constexpr int kListDatabasePatterns = 373;
constexpr int kListOtherPatterns = 1319;

// The extension of a kind with its dot ("" when the list has none).
std::string extension_of_kind(int kind)
{
    // Replaces the current list. The first entry with the kind wins, and the result is a copy, so
    // it outlives the next load.
    load_list(kListKindExtensions);
    for (int i = 0; i < current_list_count; ++i)
        if (current_list[i].value && std::atoi(current_list[i].value) == kind && current_list[i].name)
            return std::string(".") + current_list[i].name;
    return "";
}

// The kind an extension (with its dot) stands for in a list, -1 when the list does not name it.
int kind_of_extension(const std::string& extension, int list = kListExtensionKinds)
{
    // The list holds extensions without their dot, hence the "." put before each one. Case is
    // ignored on both sides.
    const std::string e = lower(extension);
    load_list(list);
    for (int i = 0; i < current_list_count; ++i)
        if (current_list[i].name && current_list[i].value && e == "." + lower(current_list[i].name))
            return std::atoi(current_list[i].value);
    return -1;
}

}  // namespace

// The patterns of a kind's files: the entries of its list whose value is the kind (the first
// entry when none is).
std::vector<std::string> patterns_of_kind(int kind)
{
    load_list(kind == 1 ? kListLensPatterns : kind == 4 ? kListDatabasePatterns : kListOtherPatterns);
    // Copies, because the next load_list replaces the entries. The "*" at the end ensures one
    // element, which callers rely on when they take [0] unchecked.
    std::vector<std::string> out;
    for (int i = 0; i < current_list_count; ++i)
        if (current_list[i].name && current_list[i].value && std::atoi(current_list[i].value) == kind)
            out.push_back(current_list[i].name);
    if (out.empty() && current_list_count > 0 && current_list[0].name)
        out.push_back(current_list[0].name);
    if (out.empty())
        out.push_back("*");
    return out;
}

namespace {

const char* pref_text(int n)
{
    const char* t = pref_string(n);
    return t ? t : "";
}

bool is_absolute_name(const std::string& name)
{
    // A ':' anywhere makes the name absolute, which covers names that begin with a drive.
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos);
}

}  // namespace

// ---- The read file ----

int open_read_file(const std::string& path)
{
    // Closed first, so a failed open leaves no lines of the earlier file to be read by mistake.
    close_read_file();
    auto text = pf::read_file(path);
    if (!text) {
        format_message_string(kMsgReadFileOpen, {fmt_text(path.c_str())});
        return kShownMessage;
    }
    open_read_text(std::move(*text));
    return 0;
}

void open_read_text(std::string text)
{
    // Drops whatever was being read and starts at the first line; open_read_file ends here too.
    read_file_state.open = true;
    read_file_state.text = std::move(text);
    read_file_state.next = 0;
}

// Takes the text up to the next LF or the end. "A\r\nB" gives "A", then "B", then false; a final
// LF adds no empty line. After false the file is closed, and further calls return false again.
bool read_line(std::string& line)
{
    line.clear();
    ReadFile& f = read_file_state;
    if (!f.open || f.next >= f.text.size()) {
        close_read_file();
        return false;
    }
    std::size_t end = f.text.find('\n', f.next);
    const std::size_t stop = end == std::string::npos ? f.text.size() : end;
    std::size_t length = stop - f.next;
    // Removes a single CR, and only right before the LF or the end of the text.
    if (length > 0 && f.text[f.next + length - 1] == '\r')
        --length;
    // A line is taken whole up to the longest line the writer makes; what lies beyond belongs
    // to no command and is dropped rather than run as a line of its own.
    line.assign(f.text, f.next, std::min(length, kReadLineLimit));
    f.next = end == std::string::npos ? f.text.size() : end + 1;
    return true;
}

void close_read_file()
{
    // Assigning a fresh state also lets go of the text.
    read_file_state = ReadFile{};
}

bool read_file_open() { return read_file_state.open; }

// ---- The write file ----

int open_write_file(const std::string& path)
{
    // Bytes collected for an earlier file that was not closed are lost here.
    discard_write_file();
    // Refuse a file that could not be created at all before anything is written.
    const std::string folder = pf::directory_of(pf::native_path(path));
    // A name without a folder part passes unchecked, as it lies in the program's current folder.
    if (!folder.empty() && !pf::is_directory(folder)) {
        format_message_string(kMsgWriteFileOpen, {fmt_text(path.c_str())});
        return kShownMessage;
    }
    write_file_state.open = true;
    write_file_state.path = path;
    write_file_state.data.clear();
    return 0;
}

bool write_file_open() { return write_file_state.open; }
std::string& write_file_data() { return write_file_state.data; }

int close_write_file()
{
    // Closing with nothing open counts as success.
    if (!write_file_state.open)
        return 0;
    const bool ok = pf::write_file_atomic(write_file_state.path, write_file_state.data);
    // Copied because discard_write_file clears the path that the message below needs.
    const std::string path = write_file_state.path;
    // Done whether or not the write succeeded, so after a failure the bytes must be collected
    // again before another try.
    discard_write_file();
    if (!ok) {
        format_message_string(kMsgWriteFileOpen, {fmt_text(path.c_str())});
        return kShownMessage;
    }
    return 0;
}

// Forgets path and bytes without touching the disk.
void discard_write_file() { write_file_state = WriteFile{}; }

// ---- Files and folders ----

int delete_file_checked(const std::string& path)
{
    // A missing file and one that cannot be removed give the same message.
    if (!pf::file_exists(path) || !pf::remove_file(path)) {
        format_message_string(kMsgDeleteFile, {fmt_text(path.c_str())});
        return kShownMessage;
    }
    return 0;
}

int make_directory_checked(const std::string& path)
{
    if (pf::make_directory(path))
        return 0;
    // Taken at once, since later library calls may change errno.
    const int e = errno;
    format_message_string(e == EACCES ? kMsgFolderDenied : e == EEXIST ? kMsgFolderExists : kMsgFolderOther);
    return kShownMessage;
}

int remove_directory_checked(const std::string& path)
{
    if (pf::remove_directory(path))
        return 0;
    format_message_string(errno == EACCES ? kMsgFolderDenied : kMsgFolderRemove);
    return kShownMessage;
}

// ---- File names ----

std::string folder_of_file_kind(int kind, int folder_choice, const std::string& sub_folder)
{
    std::string folder;
    // Under the public and private folders, kinds 2, 3 and 4 have a folder of their own and the
    // other kinds lie at the top: kind 3, choice 1 and sub-folder "x" give the private folder,
    // then scp, then x. Any other choice means the user's current folders.
    if (folder_choice == 0 || folder_choice == 1) {
        folder = pref_text(folder_choice == 0 ? kPrefPublicDirectory : kPrefPrivateDirectory);
        if (kind == 2) folder = pf::join_path({folder, "mpx"});
        else if (kind == 3) folder = pf::join_path({folder, "scp"});
        else if (kind == 4) folder = pf::join_path({folder, "cdb"});
    } else {
        folder = pref_text(kind <= 1 ? kPrefCurrentDirectory : kPrefCurrentTextDirectory);
    }
    // "." stands for the folder itself and adds nothing.
    if (!sub_folder.empty() && sub_folder != ".")
        folder = pf::join_path({folder, sub_folder});
    return folder;
}

int file_kind_of_name(const std::string& name)
{
    const std::string e = extension_with_dot(name);
    if (e.empty())
        return 0;
    // An extension the list does not name counts as kind 0, like no extension at all.
    const int k = kind_of_extension(e);
    return k < 0 ? 0 : k;
}

ResolvedFileName resolve_file_name(int kind, int folder_choice, const std::string& sub_folder, const std::string& name)
{
    // An extension in the name outranks the kind asked for: kind 0 with "a.VRN" becomes kind 1.
    // One the list does not know leaves the kind as it was. A name without an extension gets that
    // of its kind, except for kind 5, which takes names exactly as typed.
    ResolvedFileName r;
    r.kind = kind;
    std::string n = pf::native_path(name);
    const std::string e = extension_with_dot(n);
    if (!e.empty()) {
        if ((kind == 0 || kind == 1) && lower(e) == ".vrn") {
            // Kind 2 with ".mpz" skips the lookup and stays kind 2, as does every name under kind
            // 5.
            r.kind = 1;
        } else if (kind != 5 && !(kind == 2 && lower(e) == ".mpz")) {
            const int k = kind_of_extension(e, kListKindExtensions);
            if (k >= 0)
                r.kind = k;
        }
    } else if (kind != 5) {
        n += (kind == 1 && pref_flag(kPrefVrnExtension)) ? ".vrn" : extension_of_kind(kind);
    }
    // An absolute name ignores the folder choice and the sub-folder.
    if (is_absolute_name(n)) {
        r.absolute = true;
        r.path = n;
    } else {
        // Uses r.kind, so the folder follows the extension found rather than the kind asked for.
        const std::string folder = folder_of_file_kind(r.kind, folder_choice, sub_folder);
        // Without a folder set, a relative name stays relative to the program's current folder.
        r.path = folder.empty() ? n : pf::join_path({folder, n});
    }
    return r;
}

// ---- Listings ----

bool name_matches_pattern(const std::string& name, const std::string& pattern)
{
    // "*.ext" patterns (any case), "*" and "*.*" for everything.
    if (pattern.empty() || pattern == "*" || pattern == "*.*")
        return true;
    if (pattern.size() > 1 && pattern[0] == '*') {
        const std::string tail = lower(pattern.substr(1));
        const std::string n = lower(name);
        // The size test must come first, or the subtraction would wrap around for names shorter
        // than the tail. "*.vrn" has the tail ".vrn" and matches "A.VRN"; only a leading '*' acts
        // as a wildcard.
        return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
    }
    return lower(name) == lower(pattern);
}

int read_folder_sorted(std::vector<std::string>& names, const std::string& folder, int maximum, int type,
                       const std::string& pattern, const std::string& second_pattern)
{
    // Emptied first, so a failed read leaves no old names behind.
    names.clear();
    // Zero, negative and larger limits all become 1502.
    if (maximum <= 0 || maximum > 1502)
        maximum = 1502;
    auto entries = pf::list_directory(folder);
    if (!entries) {
        format_message_string(kMsgFolderUnreadable, {fmt_text(folder.c_str()), fmt_int(errno)});
        return kShownMessage;
    }
    struct Entry {
        std::string name;
        bool dir;
    };
    std::vector<Entry> found;
    // "." and ".." count among the entries a folder offers, as the listing limit expects.
    found.push_back({"..", true});
    // Starts at 2 for "." and "..", so a limit of 1500 leaves room for 1498 entries from the
    // folder.
    int read = 2;
    for (const pf::DirEntry& d : *entries) {
        if (read >= maximum)
            break;
        // The patterns sift files only; folders pass whatever they are called.
        if (!d.is_dir && !name_matches_pattern(d.name, pattern) &&
            (second_pattern.empty() || !name_matches_pattern(d.name, second_pattern)))
            continue;
        ++read;
        found.push_back({d.name.substr(0, 255), d.is_dir});
    }
    // Names that differ only in case compare as equal, so their order among themselves is not
    // fixed.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.dir != b.dir)
            return a.dir;  // folders first
        return lower(a.name) < lower(b.name);
    });
    for (const Entry& e : found) {
        if (type == 0 && !e.dir)
            names.push_back(e.name);
        else if (type == 1 && e.dir)
            names.push_back(e.name);
        else if (type == 2)
            names.push_back(e.dir ? (e.name == ".." ? std::string() : "[" + e.name + "]") : e.name);
    }
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    // With a limit of 1500 this strikes at 1498 names, the most files the loop above can gather.
    // The names stay filled in, but both callers here turn the code into a message instead of
    // using them.
    if (static_cast<int>(names.size()) >= maximum - 2)
        return kMsgTooManyNames;
    return 0;
}

namespace {

// Names of the last listing that serves a choice list; the list points into them.
std::vector<std::string> choice_names;
const char* const kNoFiles = "No files found";

// Expects choice_names to have just been filled by read_folder_sorted, whose return value is
// result.
int names_to_choice_list(int result, bool none_entry)
{
    if (result == kMsgTooManyNames) {
        format_message_string(kMsgTooManyNames, {fmt_int(kListingMaximum)});
        result = kShownMessage;
    }
    // Emptied before the error return too: entries of an earlier listing may point at strings that
    // refilling choice_names has freed.
    current_list_count = 0;
    current_list_number = -1;  // a built list: the next load of the pattern list must read it anew
    if (result)
        return result;
    for (const std::string& n : choice_names) {
        if (current_list_count >= kMaxListEntries)
            break;
        current_list[current_list_count++] = {n.c_str(), n.c_str()};
    }
    // Gives the argument one visible choice instead of an empty list; its value is the same text.
    if (current_list_count == 0 && none_entry)
        current_list[current_list_count++] = {kNoFiles, kNoFiles};
    return 0;
}

int list_kind_to_choices(int kind, int folder_choice, const std::string& sub_folder, int type)
{
    // When folders are the choices, the sub-folder is left out and the listing starts at the
    // folder of the kind.
    const std::string folder = folder_of_file_kind(kind, folder_choice, type == 1 ? "" : sub_folder);
    const std::vector<std::string> patterns = patterns_of_kind(kind);
    const std::string second = patterns.size() > 1 ? patterns[1] : "";
    const int r = read_folder_sorted(choice_names, folder, kListingMaximum, type, patterns[0], second);
    return names_to_choice_list(r, false);
}

// An argument of another type counts as absent, so a half-typed command still gets its choices.
int int_argument(int i, int fallback) { return argument_present(i) && argument_type(i) == 1 ? argument_int(i) : fallback; }
std::string text_argument(int i) { return argument_present(i) && argument_is_text(i) ? argument_text(i) : ""; }

constexpr int kRowRemoveFolder = 268;

}  // namespace

int folder_choice_list_command()
{
    // The remove row has no kind argument: its first argument is the folder choice, as folder_row
    // reads it, and the kind is fixed at 1.
    if (current_command == kRowRemoveFolder)
        return list_kind_to_choices(1, int_argument(0, 2), "", 1);
    return list_kind_to_choices(int_argument(0, 1), int_argument(1, 2), "", 1);
}

int file_choice_list_command()
{
    // Type 0 lists files only, in the sub-folder given as the third argument.
    return list_kind_to_choices(int_argument(0, 1), int_argument(1, 2), text_argument(2), 0);
}

namespace {
int list_data_folder_files(const char* sub, const char* pattern)
{
    const std::string folder = pf::join_path({pref_text(kPrefDataDirectory), "bin", sub});
    // Asks for the "No files found" entry, which the file and folder arguments above do without.
    return names_to_choice_list(read_folder_sorted(choice_names, folder, kListingMaximum, 0, pattern, ""), true);
}
}  // namespace

int list_layout_files() { return list_data_folder_files("vrw", "*.vrw"); }
int list_image_files() { return list_data_folder_files("ima", "*.ima"); }

}  // namespace vr
