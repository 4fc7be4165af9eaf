// The compiled definition and message files (the tvo files): the two folders that hold them,
// the choice between a user's copy and the installation's, one current file opened with a test
// of its 8-byte tag, and the typed readers every loader uses.
//
// The loaders do not test each read: a short read closes the current file and every later read
// returns zeros, and the loader's final tvo_close_error(0) turns that into one "file damaged"
// report. A loader that keeps its file open takes the handle with tvo_take_file, which leaves
// the current file empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

namespace vr {

// Results (negative message numbers).
constexpr int kTvoWrongTag = -6;        // the tag (or the definitions' version text) differs
constexpr int kTvoCannotOpen = -7;      // the file cannot be opened
constexpr int kTvoDamaged = -8;         // a read came short: the file is too short or damaged
constexpr int kTvoOutOfMemory = -10;
constexpr int kTvoNoEnvironment = -168; // the root or data variable is not set
constexpr int kTvoNoTempFolder = -3941; // no private temporary folder can be made

// Folder numbers of tvo_make_path and tvo_open.
constexpr int kDataFolder = 0;
constexpr int kRootFolder = 1;

// The installation folder (from <PREFIX>ROOT) and the user's data folder (<PREFIX>DATA).
extern std::string root_dir;
extern std::string data_dir;
// 0: a file present in both folders is taken from the data folder first; non-zero: only the root
// copy is tried. The stale-copy test sets 4; after a recompile it holds the compilers' outcome
// until their errors have been printed.
extern int use_root_copies;

// The application prefix the file names and variable names are formed from ("vr" unless the
// start-up code sets another, at most three characters).
void tvo_set_app_prefix(const char* prefix);
const char* tvo_app_prefix();

// Where reports of tvo_close_error and tvo_read_alloc go: the message number and the path of the
// current file. Start-up installs the error reporter of the command layer; until then reports
// are dropped.
using TvoReporter = void (*)(int message, const char* path);
void tvo_set_reporter(TvoReporter reporter);

// Reads both folder variables (names formed from the prefix, upper-cased, + "ROOT" / "DATA");
// -168 when either is missing. Then runs the stale-copy test for the user message file, the
// user lists and the definitions. 0 on success.
int tvo_init_dirs();

// When the data folder's copy of name is older than the root copy of name (or, when the root has
// none, of alternative), sets use_root_copies to 4. alternative may be null.
void tvo_check_user_copy(const char* name, const char* alternative);

// The path of name in the root (kRootFolder) or data (kDataFolder) folder, made the current path:
// folder/bin/tvo/<prefix><name>.
void tvo_make_path(int folder, const char* name);
const std::string& tvo_current_path();

// Opens the file of name in the folder as the current file. -7 when it cannot be opened. With a
// null tag 0 at once; otherwise the first 8 bytes must be the tag and its NUL: fewer than 8 -> -8,
// different -> -6, and the file is closed in both cases. Any file still current is closed first.
int tvo_open(int folder, const char* name, const char* tag);

bool tvo_is_open();
// The open current file (null when none), for a loader that checks its size before reading.
std::FILE* tvo_current_file();
// The size in bytes of the current file (its read position kept); -1 without one.
long tvo_current_size();
// Makes a path named earlier the current path again (the file-name argument of the next report).
void tvo_make_path_text(const std::string& path);
// Reports message with path as its file name, as tvo_close_error does.
void tvo_report(int message, const char* path);
// Hands the current file to a loader that keeps it; the current file is then empty.
pf::File tvo_take_file();

// code 0: closes the current file and returns 0; when a reader already closed it (a short read)
// reports -8 and returns -1. Non-zero code: closes the file if open, reports code, returns -1.
int tvo_close_error(int code);

// Readers of the current file. Without a current file they return 0 and read nothing; a short
// read closes the file and returns 0 (the block reader returns what it got).
std::uint8_t tvo_read_u8();
std::uint16_t tvo_read_be16();  // high byte first
std::int16_t tvo_read_le16();   // low byte first; counts stored this way are signed
std::int32_t tvo_read_le32();
std::size_t tvo_read_block(void* buffer, std::size_t n);
// A new block of n bytes (freed with std::free) filled from the file; null for n = 0, when memory
// is exhausted (reported as -10) or when the read is short (reported as -8).
void* tvo_read_alloc(std::size_t n);

// The temporary folder with a trailing separator (a folder of the user's own, mode 0700); empty,
// with message -3941 reported, when no private folder can be made.
const char* get_temp_dir();
// Adds the separator to a folder path that lacks one.
std::string with_trailing_separator(std::string folder);

// Convert a NUL-terminated text in place (ASCII letters only) and return it.
char* lower_case_text(char* text);
char* upper_case_text(char* text);

// n bytes, not cleared; null when memory is exhausted. Freed with std::free.
void* xmalloc(std::size_t n);

}  // namespace vr
