// Extension libraries: shared objects the user's procedures load by name, which get three
// callbacks from "InitLibrary" and whose exported functions are called with the running
// command's arguments. Libraries and functions are named by small ids, never by addresses.
#pragma once
#include <string>

#include "framework/command/command_model.h"

namespace vr {

// The callbacks handed to InitLibrary, in this order.
using OutputValueCallback = double (*)(int row, int column);
using CommandStringCallback = int (*)(const char* text, int mode);
using LensItemCallback = void* (*)(int number, int i, int j);
using InitLibraryFunction = int (*)(OutputValueCallback, CommandStringCallback, LensItemCallback);
// An exported function called by row 114: the count of further arguments and their records.
using ExtensionFunction = int (*)(int count, ArgumentCell** arguments);

constexpr int kMessageLibraryName = -3106;  // values: text

// The file a library name stands for: NAME.so in the installation's bin folder, else in the
// data folder's bin folder when the user owns it and neither group nor others may write it
// (nor the folder). Empty when the name is refused or no file qualifies.
std::string extension_library_path(const std::string& name);
// Loads the library and calls its InitLibrary; the library's id (1, 2, ...) or 0.
int load_extension_library(const std::string& name);
// The id of exported function name of library id, or 0.
int extension_function(int library, const std::string& name);
// Calls function id with the arguments; false for an unknown id.
bool call_extension_function(int function, int count, ArgumentCell** arguments);
// Frees library id (its functions' ids are forgotten); false for an unknown id.
bool free_extension_library(int library);

// Handler entry 33: rows 112 (load), 113 (function id), 114 (call), 115 (free).
int dll_command();

}  // namespace vr
