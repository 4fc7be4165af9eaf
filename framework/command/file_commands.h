// The files a procedure opens: 8 slots addressed by handles 1 to 8, opened, closed, read and
// written in binary or by lines, positioned, and files removed or renamed. Every row leaves an
// integer value the procedure tests; only a refusal fails the command.
//
// Files are data the user's own procedures ask for: while a lens file or an import is being
// read (state bit 57), opening, writing, removing and renaming are refused, so a file from
// outside cannot change files through these commands.
#pragma once
#include <cstdio>
#include <string>

#include "framework/command/command_model.h"
#include "framework/command/text_commands.h"

namespace vr {

constexpr int kOpenFileSlots = 8;
constexpr int kStateReadingLensFile = 57;

constexpr int kFileOpenFailed = -146;
constexpr int kFileWriteFailed = -147;
constexpr int kFileSeekFailed = -148;
constexpr int kFileCloseFailed = -149;
constexpr int kFileReadFailed = -176;
constexpr int kFileBadCount = -177;
constexpr int kFilePositionFailed = -60;
constexpr int kFileRemoveFailed = -217;
constexpr int kFileRenameFailed = -218;
// "Files are not opened, written, removed or renamed while a lens file or import is read."
constexpr int kFileRefusedWhileReading = -3140;

struct OpenFileSlot {
    std::FILE* stream = nullptr;  // null: free
    std::string name;             // as given to the open command
    bool mode_pending = false;    // the open mode named neither "t" nor "b"
    bool text_mode = false;       // lines end at a line feed, a carriage return before it dropped
};
extern OpenFileSlot open_files[kOpenFileSlots];

// The stream open under a handle (null for a free slot or a handle outside 1..8).
std::FILE* open_file_stream(int handle);
// Settles a pending mode: text for formatted print and scan, binary for the binary rows. The
// platform's streams read the same bytes in both; text mode shows in how lines are read.
void settle_file_mode(int handle, bool text);
// The stored name of handle 1..8 into out: 0, or -1 with out emptied when nothing is open
// there; any other handle returns -1 and leaves out untouched.
int open_file_name(int handle, std::string& out);
// 1 while file-changing commands are refused (a lens file or import is being read).
int file_changes_refused();
void close_all_open_files();

// The rows of the file command (0, or the refusal); the integer value is left in result.
int file_io_rows(int row, ArgumentCell* const* args, int count, CommandValue& result);

// The handler of the handler table.
int file_io_command();

}  // namespace vr
