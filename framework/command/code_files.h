// The code files of compiled MPX functions: the shared file "macode.tvo" (kept open) and the
// private "pvcode.tvo" (opened for each load), and the code area the functions load into.
#pragma once
#include <cstdint>

#include "framework/command/command_model.h"
#include "platform/files.h"

namespace vr {

constexpr char kCodeTag[8] = {'t', 'v', 'c', 'l', '_', '0', '1', 0};
constexpr char kSharedCodeFile[] = "macode.tvo";
constexpr char kPrivateCodeFile[] = "pvcode.tvo";

// The shared code file; empty when it is missing (a function of it then fails to load).
extern pf::File shared_code_file;
// Fill level of the code area: function code is placed from 0x8000 upward.
extern int code_area_fill;

// Marks every function unloaded and empties the function part of the code area.
void reset_code_area();
// Opens the shared code file in the folder the definitions came from. A missing file is
// accepted (0); a wrong tag or a short file is reported and gives -1.
int open_code_file();
void close_code_file();
// Reads the function's code into area at offset (from the private file when its flag is set).
int load_mpx_function_code(FunctionRecord& record, std::uint8_t* area, int offset);
// Loads the function at the fill level; when it does not fit in what is left, every function is
// unloaded first. A function longer than the whole function part of the area is refused (-1).
int load_function_code(FunctionRecord& record);

}  // namespace vr
