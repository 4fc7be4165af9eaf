// The start-up lens and the recent files: the first command makes the empty lens whose sums are
// the save prompt's baseline, opens the lens named on the command line or the last one, and runs
// the user's start-up command; the recent files keep the last four lens files.
#pragma once
#include <string>

namespace vr {

constexpr int kMsgUserStartupCommand = -458;
constexpr int kPrefRecentFile1 = 69;  // MRU_file_1 .. MRU_file_4 follow

// The lens named by the program's arguments (argv[0] is the program): the first argument of at
// least 5 characters ending in ".len" or ".vrn"; arguments 1 .. i joined with blanks when it is
// argument i of 2 or more (a path with blanks the command line split). Empty when there is none.
std::string lens_argument_name(int argc, char** argv);

// The folder a lens file's path makes the lens folder ("" when it names none): up to its last
// separator, which is kept when it is the first character or follows a drive's ':'.
std::string lens_folder_of(const std::string& path);

// The handler run once at start-up.
int startup_open_command();

// Puts a lens file name at the top of the recent files.
void mru_add(const char* path);

}  // namespace vr
