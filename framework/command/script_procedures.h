// Procedures kept in script files: blocks of command lines, each headed by a line "*NAME",
// found by name in the data folder's scp folder or the installation's public/scp folder and run
// as command text (the command "xeq", or a statement that starts with "*").
#pragma once
#include <cstdio>
#include <string>

namespace vr {

constexpr int kScriptLineLength = 255;    // characters of a script line, terminator not counted
constexpr int kScriptTextLength = 8191;   // characters of one procedure's text
constexpr int kDataFileNameLength = 47;   // a data file's name with its extension

constexpr int kMessageScriptTooLong = -187;      // values: text (the specification)
constexpr int kMessageScriptNotFound = -188;     // values: text (the specification)
constexpr int kMessageScriptLineTooLong = -3102; // values: int (line), text (file)
constexpr int kMessageDataFileName = -3103;      // values: text (the name)
constexpr int kMessageScriptBadHeader = -3104;   // values: int (line), text (file)

// Kinds of data files: 0 picture sequences ("mov" in bin/mov), 1 scripts ("scp" in scp of the
// data folder and public/scp of the installation).
enum DataFileKind { kDataFileSequence = 0, kDataFileScript = 1 };

// True when name can be a data file's name: not empty, no folder part ('/' or '\'), no "..",
// and at most 47 characters once the kind's extension is added.
bool data_file_name_allowed(const std::string& name, int kind);
// Opens a data file of kind: where 0 the data folder, then the installation folder; 1 only the
// data folder; 2 only the installation's. The file name is name, with "." and the kind's
// extension added when it holds no ".". The path tried last is left in *path_out. Null when the
// name is refused or no file opens.
std::FILE* open_data_file(int kind, int where, std::string* path_out, const std::string& name,
                          const char* mode);

// What reading a script file's text for one procedure found.
struct ScriptLookup {
    enum Result { kFound, kNotFound, kTooLong, kLineTooLong, kBadHeader } result = kNotFound;
    std::string text;    // the procedure's lines, each from its first non-blank character
    int first_line = 0;  // line number of the procedure's first line (1-based)
    int bad_line = 0;    // the line of an over-long line or a header without a name
};
// Finds procedure name (compared ignoring case) in a script file's text. A line longer than
// 255 characters or a header line without a name refuses the whole file: nothing of it runs.
ScriptLookup find_script_procedure(const std::string& file_text, const std::string& name);

// The parameters a script reads: six reals and three texts of up to 255 characters, built-in
// variables of the command language (script_real1 to script_real6 are numbers 1 to 6,
// script_text1 to script_text3 numbers 7 to 9). Every script call sets them afresh.
constexpr int kScriptRealCount = 6, kScriptTextCount = 3, kScriptTextSize = 256;
constexpr int kScriptRealVariable = 1, kScriptTextVariable = 7;  // the first of each
extern double script_reals[kScriptRealCount];
extern char script_texts[kScriptTextCount][kScriptTextSize];
// Stores the parameters' addresses into the built-in variable table (start-up).
void bind_script_parameters();

// Handler entry 30: the procedure specification ("NAME" or "NAME:FILE") and its arguments.
int run_script_procedure();

// Nesting of running scripts (0 at top level) and the file the outermost procedure came from.
extern int script_depth;
extern std::string script_file;

}  // namespace vr
