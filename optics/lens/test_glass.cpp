#include "optics/lens/test_glass.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/command/definition_store.h"
#include "platform/env.h"
#include "platform/files.h"

namespace vr {

std::vector<std::int32_t> test_glass_radii;

namespace {

// Removes comments from one line; *in_block carries an open block comment across lines.
std::string strip_comments(const std::string& line, bool* in_block)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (*in_block) {
            if (line.compare(i, 2, "*/") == 0) {
                *in_block = false;
                ++i;
            }
            continue;
        }
        if (line.compare(i, 2, "//") == 0) break;
        if (line.compare(i, 2, "/*") == 0) {
            *in_block = true;
            ++i;
            continue;
        }
        out.push_back(line[i]);
    }
    return out;
}

bool has_digit(const std::string& s)
{
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) return true;
    return false;
}

}  // namespace

bool test_glass_list_damaged = false;

int read_test_glass_file(const std::string& name)
{
    test_glass_radii.clear();
    test_glass_list_damaged = true;
    std::string path = pf::native_path(name);
    if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos) {
        // The installation folder the program found at start, as every other installation file.
        const std::string root = !root_dir.empty() ? root_dir : pf::get_env("VRROOT").value_or(".");
        path = pf::join_path({root, "bin", "lmo", name});
    }
    pf::File f = pf::open_file(path, "r");
    if (!f) return kMsgTestGlassMissing;
    bool in_block = false;
    bool have_count = false;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f.get())) {
        const std::string text = strip_comments(buf, &in_block);
        if (!has_digit(text)) continue;
        if (!have_count) {
            have_count = true;
            int count = 0;
            if (std::sscanf(text.c_str(), "%d", &count) != 1) return kMsgTestGlassBadNumber;
            if (count > 0) test_glass_radii.reserve(std::size_t(std::min(count, 1 << 20)));
            continue;
        }
        double r = 0.0;
        if (std::sscanf(text.c_str(), "%lf", &r) != 1) return kMsgTestGlassBadNumber;
        // Radii beyond 1e9 are skipped; so are those whose scaled value would not fit the
        // 32-bit list (beyond about 214748 lens units), which would otherwise wrap.
        const double scaled = r * 10000.0;
        if (std::fabs(r) <= 1e9 && std::fabs(scaled) <= double(INT32_MAX))
            test_glass_radii.push_back(std::int32_t(std::lround(scaled)));
    }
    test_glass_list_damaged = false;
    return 0;
}

}  // namespace vr
