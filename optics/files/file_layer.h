// The small file layer under the lens files: the one read file with its line reader, the one
// write file, checked deletion, folders, the file names of the File commands, and sorted folder
// listings for printing or for the choices of a file or folder argument.
#pragma once
#include <string>
#include <vector>

namespace vr {

// Message numbers of the file layer and the lens files.
constexpr int kMsgReadFileOpen = -1432;   // path
constexpr int kMsgWriteFileOpen = -1457;  // path
constexpr int kMsgDeleteFile = -1441;     // path
constexpr int kMsgFolderUnreadable = -1430;  // folder, system error
constexpr int kMsgFolderOther = -1433;
constexpr int kMsgFolderDenied = -1434;
constexpr int kMsgFolderExists = -1435;
constexpr int kMsgFolderRemove = -1437;
constexpr int kMsgListingHeading = -1438;  // folder
constexpr int kMsgListingMemory = -1442;
constexpr int kMsgTooManyNames = -1497;   // limit
constexpr int kMsgLensSaved = -1444;      // path
constexpr int kMsgNoHeader = -1534;
constexpr int kMsgTooManySurfaces = -474;  // Max_surfaces
constexpr int kMsgNewLensName = -311;

// ---- The read file ----
// 0, or -9998 with message -1432 and the path. Opening closes the previous read file.
int open_read_file(const std::string& path);
// The next line without its line end (LF or CR LF), whole up to 255 characters and the rest of
// a longer line dropped; false at the end of the file, which also closes it.
bool read_line(std::string& line);
void close_read_file();
bool read_file_open();
// The whole read file as text (for tests and the fuzz target): lines are read from here.
void open_read_text(std::string text);

// ---- The write file ----
// The write file collects the bytes and goes to disk whole when closed, through a temporary file
// in the same folder and a rename, so a failed save never leaves half a lens file.
int open_write_file(const std::string& path);  // 0 or -9998 with message -1457
bool write_file_open();
std::string& write_file_data();
// Writes the collected bytes; 0, or -9998 with message -1457 when the file cannot be written.
int close_write_file();
void discard_write_file();

// ---- Files and folders ----
int delete_file_checked(const std::string& path);
int make_directory_checked(const std::string& path);
int remove_directory_checked(const std::string& path);

// ---- File names ----
// Kinds: 0 text, 1 lens, 2 command-language source, 3 script, 4 spreadsheet database, 5 any.
// Folder choices: 0 public, 1 private, 2 the user's lens or text folder.
std::string folder_of_file_kind(int kind, int folder_choice, const std::string& sub_folder);
// The kind of a name's extension, 0 when it has none or it is not listed; the name itself is
// never changed.
int file_kind_of_name(const std::string& name);
struct ResolvedFileName {
    std::string path;
    int kind = 0;
    bool absolute = false;
};
ResolvedFileName resolve_file_name(int kind, int folder_choice, const std::string& sub_folder,
                               const std::string& name);

// ---- Listings ----
// Sorted names of a folder: type 0 files, 1 folders (".." first), 2 both ("[name]" folders).
// 0, -1497 when there are too many, -9998 with message -1430 when it cannot be read.
int read_folder_sorted(std::vector<std::string>& names, const std::string& folder, int maximum, int type,
                       const std::string& pattern, const std::string& second_pattern);
bool name_matches_pattern(const std::string& name, const std::string& pattern);
// The file patterns of a kind, from its list (never empty).
std::vector<std::string> patterns_of_kind(int kind);

// Handlers of the handler table: the choices of a folder or file argument, the slider-set
// files and the image files.
int folder_choice_list_command();
int file_choice_list_command();
int list_layout_files();
int list_image_files();

}  // namespace vr
