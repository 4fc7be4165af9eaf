#include "framework/command/script_procedures.h"

#include <cctype>
#include <memory>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/definition_store.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"

namespace vr {

int script_depth = 0;
std::string script_file;

namespace {

struct KindFolders {
    const char* extension;
    const char* data_folder;
    const char* root_folder;
};
const KindFolders kKinds[] = {{"mov", "bin/mov", "bin/mov"}, {"scp", "scp", "public/scp"}};

bool same_ignoring_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string with_extension(const std::string& name, int kind)
{
    return name.find('.') == std::string::npos ? name + "." + kKinds[kind].extension : name;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool data_file_name_allowed(const std::string& name, int kind)
{
    if (kind < 0 || kind > 1 || name.empty()) return false;
    // A name is looked up inside the kind's folders only: no folder part, nothing climbing out.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    return with_extension(name, kind).size() <= std::size_t(kDataFileNameLength);
}

std::FILE* open_data_file(int kind, int where, std::string* path_out, const std::string& name,
                          const char* mode)
{
    if (!data_file_name_allowed(name, kind)) return nullptr;
    const std::string file = with_extension(name, kind);
    std::vector<std::string> folders;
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
    bool block_start = true, collecting = false, done = false;
    int line_number = 0;
    std::size_t at = 0;
    while (at < file_text.size()) {
        std::size_t end = file_text.find('\n', at);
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
            if (collecting) done = true;
            collecting = false;
            block_start = true;
            continue;
        }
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
    const std::string spec = argument_text(0);
    std::string name = spec, file_given;
    const std::size_t colon = spec.find(':');
    if (colon != std::string::npos) {
        name = spec.substr(0, colon);
        file_given = spec.substr(colon + 1);
    }
    std::vector<std::string> candidates;
    if (!file_given.empty())
        candidates.push_back(file_given);
    else if (script_depth == 0)
        candidates = {name, "default"};
    else {
        candidates.push_back(script_file);
        if (script_file != "default") candidates.push_back("default");
        candidates.push_back(name);
    }
    for (const std::string& c : {name, file_given}) {
        if (!c.empty() && !data_file_name_allowed(c, kDataFileScript)) {
            format_message_string(kMessageDataFileName, {fmt_text(c.c_str())});
            return kShownMessage;
        }
    }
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
            if (script_depth == 0) script_file = candidate;
            if (found.text.empty()) return 0;
            ++script_depth;
            const int result = execute_command_string(found.text.c_str(), 0);
            --script_depth;
            return result;
        }
    }
    format_message_string(kMessageScriptNotFound, {fmt_text(spec.c_str())});
    return kShownMessage;
}

}  // namespace vr
