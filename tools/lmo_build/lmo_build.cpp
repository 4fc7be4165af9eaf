// lmo_build ROOT SOURCE OUT_FOLDER NAME: makes the stock lens catalog NAME (.dir, .nam, .dat)
// from its readable source. The focal length of each part is the program's own: the tool runs
// the installation ROOT's definitions and inserts each part into a blank lens exactly as the
// program does, then takes the paraxial focal length of the inserted surfaces. The data file
// holds no CR, so the offsets of the index are byte positions on every system.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/lens_wiring.h"
#include "app/program_wiring.h"
#include "framework/command/code_files.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/lens_catalog_insert.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/system_matrix.h"
#include "platform/env.h"
#include "platform/files.h"

namespace {

// One catalog part from the source. data holds its lines joined by newlines, and line is where the
// part began, for error messages raised after reading.
struct Part {
    std::string name;
    int type = 0;
    double diameter = 0;
    std::string data;
    int line = 0;
};

struct TypeName {
    std::string code, text;
};

bool fail(const std::string& source, int line, const std::string& what)
{
    // Returns false so that a reader can report and give up in one statement.
    std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), line, what.c_str());
    return false;
}

bool read_source(const std::string& path, std::vector<Part>& parts, std::vector<TypeName>& types)
{
    // Binary mode leaves line ends as they are in the file; the CR of a CR LF pair is removed
    // below, so it cannot reach the data or shift offsets.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(path, 0, "cannot be read");
    std::string line;
    int number = 0;
    // Points into parts while a part is being read. A push_back could move the elements, but parts
    // grows only when open is null, so the pointer stays valid.
    Part* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Inside a part everything up to a line whose first word is "end" is data, even lines
        // starting with "type", "part" or '#'.
        if (open) {
            if (first == "end") {
                open = nullptr;
                continue;
            }
            // Indentation is dropped and blank lines are skipped; blanks at the end of a line
            // stay.
            const std::size_t b = line.find_first_not_of(" \t");
            if (b == std::string::npos)
                continue;
            // The newline goes between lines, so data does not end with one.
            if (!open->data.empty())
                open->data += '\n';
            open->data += line.substr(b);
            continue;
        }
        if (first.empty() || first[0] == '#')
            continue;
        if (first == "type") {
            TypeName t;
            words >> t.code;
            // The text runs from the first quote to the last, so it may contain quotes itself.
            // Equal positions mean there was only one quote.
            const std::size_t q1 = line.find('"'), q2 = line.rfind('"');
            if (t.code.empty() || q1 == std::string::npos || q2 == q1)
                return fail(path, number, "a type line is: type CODE \"text\"");
            t.text = line.substr(q1 + 1, q2 - q1 - 1);
            types.push_back(t);
        } else if (first == "part") {
            Part p;
            p.line = number;
            // Writing the test as !(diameter > 0) refuses a NaN as well as zero and negative
            // values.
            if (!(words >> p.name >> p.type >> p.diameter) || p.name.size() > 9 || p.type < 1 || p.type > 3 ||
                !(p.diameter > 0))
                return fail(path, number, "a part line is: part NAME(at most 9) TYPE(1-3) DIAMETER");
            parts.push_back(p);
            open = &parts.back();
        } else {
            return fail(path, number, "unknown line: " + line);
        }
    }
    if (open)
        return fail(path, number, "the last part has no end");
    if (parts.empty())
        return fail(path, number, "no parts");
    return true;
}

// The program as the tests run it: the installation's definitions, a lens of the default size.
bool start_program(const std::string& root)
{
    using namespace vr;
    pf::set_env("VRROOT", root);
    root_dir = root;
    data_dir = root + "/no-such-data-folder";
    use_root_copies = 0;
    tvo_set_app_prefix("vr");
    // The three loads run in this order and stop at the first one that fails.
    if (open_message_file() != 0 || open_lists_file(0) != 0 || load_definitions(0) != 0) {
        std::fprintf(stderr, "lmo_build: the definitions of %s cannot be read\n", root.c_str());
        return false;
    }
    preferences_reset();
    if (layout_preferences() != 0)
        return false;
    install_program_wiring();
    // Starts from an empty set of hooks, then sends view text to stderr and discards message
    // lines.
    output_hooks = OutputViewHooks{};
    output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
        std::fputs(text, stderr);
    };
    output_hooks.show_message_line = [](const char*, int) {};
    clear_state_bits();
    evaluate_conditions();
    // The limits are set before allocate_lens is called on the way out; main releases that lens
    // once the files are written.
    lens_services.max_surfaces = 150;
    lens_services.max_wavelengths = 10;
    return allocate_lens() == 0;
}

// The part inserted into a blank lens: its focal length (surfaces 1 .. its last) and length.
bool measure(const Part& p, double& efl, double& length)
{
    using namespace vr;
    // Each part starts from a fresh blank lens, so nothing of the previous part enters its focal
    // length.
    if (enter_blank_lens() != 0)
        return false;
    lens.current_surface = 1;
    // The insertion takes the semi-diameter, while the source gives the full diameter.
    insert_catalog_part(p.data, p.name, p.type, p.diameter / 2);
    // With the image at surface 4, a part of two surfaces ends at 2 and surface 3 is the blank
    // lens's own.
    const int last = lens.image_surface - 2;  // the blank lens's own surface follows the part
    double h1 = 0, h2 = 0, w1 = 0, w2 = 0;
    if (last < 1 || paraxial_system_matrix(kSectionY, lens.current_wavelength, 1, last, &h1, &h2, &w1, &w2) != 0)
        return false;
    // A part without power has no focal length, and the division below would blow up. The negated
    // comparison also catches a NaN.
    if (!(std::fabs(w1) > 1e-15))
        return false;
    efl = 1 / w1;
    length = 0;
    // Stops before last: the thickness stored there is the space behind the part. A two-surface
    // part adds only that of surface 1.
    for (int s = 1; s < last; ++s)
        length += surface_table[s].thickness;
    return std::isfinite(efl);
}

}  // namespace

// Every part is measured before anything is written, so a bad source or part leaves existing
// catalog files untouched. Returns 2 for wrong usage and 1 for any other failure.
int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: lmo_build ROOT SOURCE OUT_FOLDER NAME\n");
        return 2;
    }
    const std::string root = argv[1], source = argv[2], out = argv[3], name = argv[4];
    std::vector<Part> parts;
    std::vector<TypeName> types;
    // The source is read first, so a mistake in it is reported without starting the program.
    if (!read_source(source, parts, types) || !start_program(root))
        return 1;
    // The index opens with the number of parts, then has one line per part.
    std::string dir = std::to_string(parts.size()) + "\n", dat;
    for (const Part& p : parts) {
        double efl = 0, length = 0;
        if (!measure(p, efl, length)) {
            fail(source, p.line, "part " + p.name + " has no focal length");
            return 1;
        }
        // The offset must fit a signed 32-bit number and the length a signed 16-bit one.
        if (dat.size() > 0x7fffffff || p.data.size() > 32767) {
            fail(source, p.line, "the catalog is too large");
            return 1;
        }
        char line[160];
        // The offset is the size of dat before this part is added: if the first part has 120
        // bytes, the second starts at 120. Parts follow each other without a separator, so the
        // length field is what ends one. The name has at most 9 characters, so the longest line
        // stays well below the 160 bytes of the buffer.
        std::snprintf(line, sizeof line, "%zu,%zu,%d,%s,%.10g,%.10g,%.10g\n", dat.size(), p.data.size(), p.type,
                      p.name.c_str(), efl, p.diameter, length);
        dir += line;
        dat += p.data;
    }
    // The names file has the same shape: a count, then one line per type with its code and quoted
    // text.
    std::string nam = std::to_string(types.size()) + "\n";
    for (const TypeName& t : types)
        nam += t.code + " \"" + t.text + "\"\n";
    pf::make_directories(out);
    // The three files are written one after the other, and the first failure skips the rest.
    if (!pf::write_file_atomic(out + "/" + name + ".dir", dir) || !pf::write_file_atomic(out + "/" + name + ".nam", nam) ||
        !pf::write_file_atomic(out + "/" + name + ".dat", dat)) {
        std::fprintf(stderr, "lmo_build: cannot write the catalog into %s\n", out.c_str());
        return 1;
    }
    vr::release_lens();
    return 0;
}
