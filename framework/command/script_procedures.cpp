/*
 * Finds a named block of lines in a script file and runs it as command text. run_script_procedure
 * first sets the script parameters from the call's arguments, then either reruns code already
 * compiled in this run or searches the candidate files through open_data_file and
 * find_script_procedure. script_depth separates the outermost call, which empties the cache,
 * records script_file and drops the compiled units afterwards, from nested calls, which rely on
 * all three.
 */
#include "framework/command/script_procedures.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/definition_store.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"

namespace vr {

int script_depth = 0;
std::string script_file;
// The built-in variable table holds the addresses of these two arrays, so scripts read whatever
// was stored here last, including by a nested call.
double script_reals[kScriptRealCount];
char script_texts[kScriptTextCount][kScriptTextSize];

namespace {

struct KindFolders {
    const char* extension;
    const char* data_folder;
    const char* root_folder;
};
// Indexed by DataFileKind, so the order of the entries must match that enum.
const KindFolders kKinds[] = {{"mov", "bin/mov", "bin/mov"}, {"scp", "scp", "public/scp"}};

bool same_ignoring_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Any "." in the name counts as an extension, so "a.txt" stays as it is while "a" becomes "a.scp"
// for a script.
std::string with_extension(const std::string& name, int kind)
{
    return name.find('.') == std::string::npos ? name + "." + kKinds[kind].extension : name;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Sets the parameters from the arguments after the specification: each text to the next text
// parameter, each number or single character (its code) to the next real one; what does not
// fit is ignored. The values are taken before the parameters are cleared, since an argument
// may be a parameter itself.
void set_script_parameters()
{
    // Parameters without an argument end up as 0 or empty, so nothing carries over from an earlier
    // call. After the specification, the arguments 2.5, "abc", 7 set the first two reals to 2.5
    // and 7 and the first text to abc.
    double reals[kScriptRealCount] = {};
    std::string texts[kScriptTextCount];
    int real_count = 0, text_count = 0;
    for (int i = 1; i < arg_count; ++i) {
        const ArgumentCell* cell = arg_vector ? arg_vector[i] : nullptr;
        if (!cell) continue;
        if (const char* text = cell_text(cell)) {
            if (text_count < kScriptTextCount) texts[text_count++] = text;
        } else if (cell->length == 0 && (cell->type == kTypeInt || cell->type == kTypeReal || cell->type == kTypeChar)) {
            if (real_count < kScriptRealCount) reals[real_count++] = cell_real(cell);
        }
    }
    for (int i = 0; i < kScriptRealCount; ++i) script_reals[i] = reals[i];
    for (int i = 0; i < kScriptTextCount; ++i)
        std::snprintf(script_texts[i], kScriptTextSize, "%s", texts[i].c_str());  // longer: cut to 255
}

// The cache entry of the interpreter that holds spec compiled by an earlier call of this run
// (1-based), or 0. Names are kept to 23 characters, so a longer specification never matches
// rather than matching another procedure that shares its first 23 characters.
int cached_procedure(const std::string& spec)
{
    // The second bound keeps the index inside the table whatever cache_count holds.
    for (int i = 0; i < cache_count && i < kCacheEntries; ++i)
        if (same_ignoring_case(compiled_cache[i].name, spec)) return i + 1;
    return 0;
}

}  // namespace

void bind_script_parameters()
{
    for (int i = 0; i < kScriptRealCount; ++i) {
        // Consecutive table entries follow the first variable's number: the third real is entry 1
        // + 2 = 3.
        BuiltinVariable& b = builtin_variables[kScriptRealVariable + i];
        b.address = &script_reals[i];
        b.dim1 = b.dim2 = 0;
    }
    for (int i = 0; i < kScriptTextCount; ++i) {
        BuiltinVariable& b = builtin_variables[kScriptTextVariable + i];
        b.address = script_texts[i];
        b.dim1 = kScriptTextSize;
        b.dim2 = 0;
    }
}

bool data_file_name_allowed(const std::string& name, int kind)
{
    // The kind is checked first because with_extension indexes kKinds with it.
    if (kind < 0 || kind > 1 || name.empty()) return false;
    // A name is looked up inside the kind's folders only: no folder part, nothing climbing out.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // The limit covers the finished file name: a script name of 43 characters without a "."
    // becomes 47 and passes, one of 44 is refused.
    return with_extension(name, kind).size() <= std::size_t(kDataFileNameLength);
}

std::FILE* open_data_file(int kind, int where, std::string* path_out, const std::string& name,
                          const char* mode)
{
    if (!data_file_name_allowed(name, kind)) return nullptr;
    const std::string file = with_extension(name, kind);
    std::vector<std::string> folders;
    // An unset folder is skipped; with where 0 the data folder's file hides one of the same name
    // in the installation.
    if (where != 2 && !data_dir.empty()) folders.push_back(data_dir + "/" + kKinds[kind].data_folder);
    if (where != 1 && !root_dir.empty()) folders.push_back(root_dir + "/" + kKinds[kind].root_folder);
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + file;
        if (path_out) *path_out = path;
        if (std::FILE* f = std::fopen(path.c_str(), mode)) return f;
    }
    return nullptr;
}

ScriptLookup find_script_procedure(const std::string& file_text, const std::string& name)
{
    ScriptLookup found;
    // block_start is true where a header may stand, collecting while the wanted block's lines are
    // being taken, and done once that block has ended.
    bool block_start = true, collecting = false, done = false;
    int line_number = 0;
    std::size_t at = 0;
    while (at < file_text.size()) {
        std::size_t end = file_text.find('\n', at);
        // A last line without a newline runs to the end of the text.
        if (end == std::string::npos) end = file_text.size();
        std::string line = file_text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Every line is checked, also after the procedure: a file with a line the reader would
        // have to cut is refused whole.
        if (line.size() > std::size_t(kScriptLineLength)) {
            ScriptLookup refused;
            refused.result = ScriptLookup::kLineTooLong;
            refused.bad_line = line_number;
            return refused;
        }
        std::size_t first = 0;
        while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
        line.erase(0, first);
        if (line.empty()) {
            // A blank line ends the procedure. Its lines are therefore consecutive in the file,
            // which lets first_line alone number them all.
            if (collecting) done = true;
            collecting = false;
            block_start = true;
            continue;
        }
        // A "*" line is a header only as the first line of a block; further down it is ordinary
        // text, such as a call of another script. The name ends at the first blank, and the rest
        // of the header line is ignored.
        if (block_start && line[0] == '*') {
            std::size_t stop = 1;
            while (stop < line.size() && static_cast<unsigned char>(line[stop]) > ' ') ++stop;
            const std::string header = line.substr(1, stop - 1);
            if (header.empty()) {
                ScriptLookup refused;
                refused.result = ScriptLookup::kBadHeader;
                refused.bad_line = line_number;
                return refused;
            }
            block_start = false;
            // The first block with the name wins; later ones are still checked for bad lines but
            // not collected.
            if (!done && found.result == ScriptLookup::kNotFound && same_ignoring_case(header, name)) {
                found.result = ScriptLookup::kFound;
                found.first_line = line_number + 1;
                collecting = true;
            }
            continue;
        }
        block_start = false;
        if (collecting) {
            found.text += line;
            found.text += '\n';
            // The count includes the newline added to each line. Scanning goes on after the text
            // is dropped, so a bad line further down still refuses the file and replaces this
            // result.
            if (found.text.size() > std::size_t(kScriptTextLength)) {
                found.result = ScriptLookup::kTooLong;
                found.text.clear();
                collecting = false;
                done = true;
            }
        }
    }
    return found;
}

int run_script_procedure()
{
    // The specification is copied before the parameters are set, since it may itself come from a
    // script text that set_script_parameters overwrites.
    const std::string spec = argument_text(0);
    bind_script_parameters();
    set_script_parameters();
    // The parameters are already set here, so a rerun of cached code also sees the values of this
    // call.
    if (script_depth > 0) {
        // A procedure called again inside the running script runs its compiled code again.
        if (const int slot = cached_procedure(spec)) return execute_command_string("$$$", -slot);
    } else {
        // Starting empty at top level means that cached_procedure can only find what this run
        // compiled.
        cache_count = 0;
    }
    std::string name = spec, file_given;
    const std::size_t colon = spec.find(':');
    if (colon != std::string::npos) {
        name = spec.substr(0, colon);
        file_given = spec.substr(colon + 1);
    }
    std::vector<std::string> candidates;
    // "NAME:" with nothing after the colon is searched like plain "NAME".
    if (!file_given.empty())
        candidates.push_back(file_given);
    else if (script_depth == 0)
        candidates = {name, "default"};
    else {
        // A nested call looks first where the outermost procedure came from: inside a script from
        // file a, calling B tries a, then default, then B.
        candidates.push_back(script_file);
        if (script_file != "default") candidates.push_back("default");
        candidates.push_back(name);
    }
    // Checking both names up front reports a refused name as such; open_data_file would only
    // return null, which reads as a missing file.
    for (const std::string& c : {name, file_given}) {
        if (!c.empty() && !data_file_name_allowed(c, kDataFileScript)) {
            format_message_string(kMessageDataFileName, {fmt_text(c.c_str())});
            return kShownMessage;
        }
    }
    // The data folder is searched with all candidates before the installation is tried, so a match
    // in the data folder's default file wins over an installation file named after the procedure.
    for (int where = 1; where <= 2; ++where) {
        for (const std::string& candidate : candidates) {
            if (candidate.empty()) continue;
            std::string path;
            std::unique_ptr<std::FILE, FileCloser> f(open_data_file(kDataFileScript, where, &path, candidate, "rb"));
            if (!f) continue;
            std::string text;
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) text.append(buffer, n);
            if (std::ferror(f.get())) {
                format_message_string(-8, {fmt_text(path.c_str())});
                return kShownMessage;
            }
            const ScriptLookup found = find_script_procedure(text, name);
            switch (found.result) {
            case ScriptLookup::kNotFound:
                // Goes on to the next candidate file; the refusals below end the whole search
                // instead.
                continue;
            case ScriptLookup::kLineTooLong:
                format_message_string(kMessageScriptLineTooLong, {fmt_int(found.bad_line), fmt_text(path.c_str())});
                return kShownMessage;
            case ScriptLookup::kBadHeader:
                format_message_string(kMessageScriptBadHeader, {fmt_int(found.bad_line), fmt_text(path.c_str())});
                return kShownMessage;
            case ScriptLookup::kTooLong:
                format_message_string(kMessageScriptTooLong, {fmt_text(spec.c_str())});
                return kShownMessage;
            case ScriptLookup::kFound:
                break;
            }
            const bool top = script_depth == 0;
            // What the scripts compile stays in the code area only while the outermost one
            // runs: the units and cache entries they leave are dropped when it returns.
            const int units_mark = run_state.unit_count, cache_mark = cache_count;
            // Only the outermost call records its file, so a nested procedure from elsewhere does
            // not change where later nested calls look.
            if (top) script_file = candidate;
            // A header with no lines under it counts as a successful run.
            if (found.text.empty()) return 0;
            // The depth must be raised before the text runs, because calls inside it use the depth
            // to recognise that they are nested.
            ++script_depth;
            // Cached under the specification, its lines numbered as in the file.
            const int result = execute_command_string(found.text.c_str(), -found.first_line);
            --script_depth;
            // Nested calls leave their units and cache entries in place so that the running script
            // can call them again.
            if (top) {
                run_state.unit_count = units_mark;
                cache_count = cache_mark;
            }
            return result;
        }
    }
    format_message_string(kMessageScriptNotFound, {fmt_text(spec.c_str())});
    return kShownMessage;
}

}  // namespace vr
