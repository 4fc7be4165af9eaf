// glc_convert SPECS_FOLDER OUT_FOLDER
// Writes the ten shared glass catalogs from the public glass data (one YAML file per glass in
// SPECS_FOLDER/<maker>/<group>/) and prints what it left out and why.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "optics/lens/glass_index.h"
#include "platform/files.h"
#include "tools/glc_convert/glc_convert.h"

using namespace vr;

namespace {

// One output catalog and the source folders that feed it. Folder order matters: when two folders
// hold the same glass name, the earlier folder supplies it.
struct Slot {
    const char* file;
    std::vector<const char*> folders;
};

// Which source folders fill which catalog slot. Catalogs without public data stay empty. A maker
// without a slot of its own goes to misc.glc, which lookup searches after every maker's catalog,
// so a common name (F5, BAF4) means the maker's own glass; shared.glc is left to the user.
const Slot kSlots[] = {
    {"obsolete.glc", {"schott/obsolete"}},
    {"misc.glc", {"schott/misc", "schott/infrared", "cdgm/optical"}},
    {"hikari.glc", {"hikari/optical", "hikari/CaF", "hikari/SiO2", "hikari/i-line"}},
    {"sumita.glc", {"sumita/optical"}},
    {"ohara.glc", {"ohara/optical"}},
    {"hoya.glc", {"hoya/optical"}},
    {"corning.glc", {}},
    {"schott_2000.glc", {}},
    {"schott.glc", {"schott/optical"}},
    {"shared.glc", {}},
};

// A glass accepted for a slot. The source status is kept beside the entry because it decides which
// glasses go first when the slot is too full.
struct Converted {
    CatalogGlassEntry entry;
    GlassCacheEntry record;
    std::string status;
    bool fitted;
};

std::string catalog_line(const Converted& c)
{
    // Works on a copy, because the real transmission data in c.record is still needed further
    // down.
    GlassCacheEntry r = c.record;
    // Zeroing both fields makes the formatted line end in exactly " 0 0", the four characters cut
    // off below. The group is then written here with its own fixed decimals.
    r.transmission_kind = 0;
    r.transmission_count = 0;
    std::string line = format_glass_line(c.entry, r);
    line.resize(line.size() - 4);  // the empty transmission group " 0 0"
    char buf[64];
    std::snprintf(buf, sizeof buf, " %d %d", int(c.record.transmission_kind), int(c.record.transmission_count));
    line += buf;
    for (int i = 0; i < c.record.transmission_count; ++i) {
        std::snprintf(buf, sizeof buf, " %.3f %.4f", c.record.trans_wavelengths[i], c.record.trans_values[i]);
        line += buf;
    }
    return line;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a folder, a line or an output file failed, and 0 otherwise. A
// glass left out for its formula or name is only reported and does not change the result.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: glc_convert SPECS_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const std::string specs = argv[1], out = argv[2];
    pf::make_directories(out);
    int failures = 0;
    for (const Slot& slot : kSlots) {
        std::vector<Converted> glasses;
        // Maps each stored name to the file it came from. It is new for every slot, so the same
        // name may appear in two catalogs but not twice in one.
        std::map<std::string, std::string> seen;
        for (const char* folder : slot.folders) {
            const std::string dir = pf::join_path({specs, folder});
            const auto files = pf::list_directory(dir);
            if (!files) {
                std::printf("%s: folder %s missing\n", slot.file, folder);
                // A missing folder makes the run fail in the end, yet the remaining folders and
                // slots are still processed.
                ++failures;
                continue;
            }
            for (const auto& f : *files) {
                if (pf::extension_of(f.name) != "yml") continue;
                // Drops ".yml", four characters; the rest becomes the glass name.
                const std::string base = f.name.substr(0, f.name.size() - 4);
                const auto text = pf::read_file(pf::join_path({dir, f.name}));
                if (!text) continue;
                const glc::SourceGlass src = glc::parse_source(base, *text);
                Converted c{};
                const std::string why = glc::convert(src, &c.entry, &c.record, &c.fitted);
                if (!why.empty()) {
                    std::printf("%s: left out %s/%s: %s\n", slot.file, folder, base.c_str(), why.c_str());
                    continue;
                }
                // The name is compared in its padded form, as it will stand in the catalog.
                const std::string key(c.entry.name);
                if (seen.count(key)) {
                    std::printf("%s: left out %s/%s: same name as %s\n", slot.file, folder, base.c_str(), seen[key].c_str());
                    continue;
                }
                seen[key] = std::string(folder) + "/" + base;
                c.status = src.status;
                // Check the mapped formula against the maker's own nd and vd.
                const double d = catalog_formula_index(c.record, glc::kLineD);
                const double F = catalog_formula_index(c.record, glc::kLineF);
                const double C = catalog_formula_index(c.record, glc::kLineC);
                const double vd = (d - 1) / (F - C);
                // A difference only prints a note and the glass stays in. A source without nd has
                // 0 here, so it gets the note as well.
                if (std::fabs(d - src.nd) > 1e-5 || std::fabs(vd - src.vd) > 0.05)
                    std::printf("%s: note %s: formula gives nd %.6f vd %.2f, maker %.6f %.2f\n", slot.file,
                                base.c_str(), d, vd, src.nd, src.vd);
                if (c.fitted) std::printf("%s: fitted %s/%s with the Schott series\n", slot.file, folder, base.c_str());
                glasses.push_back(c);
            }
        }
        // Orders by the raw bytes of the padded name, so the output does not depend on the order
        // of folders or directory entries.
        std::sort(glasses.begin(), glasses.end(), [](const Converted& a, const Converted& b) {
            return std::memcmp(a.entry.name, b.entry.name, kGlassNameLength) < 0;
        });
        // A slot holds 400 glasses: beyond that, glasses without a production status go first.
        while (glasses.size() > std::size_t(kMaxCatalogGlasses)) {
            // Searches backwards, so the last glass by name without a status goes first. When all
            // have one, the last glass is dropped.
            auto it = std::find_if(glasses.rbegin(), glasses.rend(), [](const Converted& c) { return c.status.empty(); });
            // The base of a reverse iterator points one past its element, hence the step back: in
            // A, B, C with B found, base is C and drop is B. Erasing keeps the sorted order.
            auto drop = it == glasses.rend() ? std::prev(glasses.end()) : std::prev(it.base());
            std::printf("%s: left out %s: more than 400 glasses\n", slot.file, drop->entry.name);
            glasses.erase(drop);
        }
        std::string text;
        char head[64];
        // The header word is the file name without ".glc": "schott.glc" gives "schott".
        std::string word(slot.file, std::strlen(slot.file) - 4);
        // A slot without glasses still gets a file with this header, for example "1.0 0 corning".
        std::snprintf(head, sizeof head, "1.0 %d %s\n", int(glasses.size()), word.c_str());
        text += head;
        for (const Converted& c : glasses) {
            const std::string line = catalog_line(c);
            // Each line is parsed again before it is accepted, with null outputs because only the
            // verdict counts. A nonzero result or an overlong line keeps it out of the file and
            // fails the run.
            if (line.size() > std::size_t(kMaxGlassLine) || parse_glass_line(line.c_str(), nullptr, nullptr)) {
                std::printf("%s: line of %s does not read back\n", slot.file, c.entry.name);
                ++failures;
                continue;
            }
            text += line;
            text += '\n';
        }
        if (!pf::write_file_atomic(pf::join_path({out, slot.file}), text)) {
            std::printf("%s: cannot write\n", slot.file);
            ++failures;
        }
        std::printf("%s: %d glasses\n", slot.file, int(glasses.size()));
    }
    return failures == 0 ? 0 : 1;
}
