// Inserting a catalog part. The part's text comes from a file the user did not write, so its
// commands run under the rule for outside files: only lens data may run, nothing prompts, and a
// failing command is reported while the rest of the part is still inserted.
#include "optics/files/lens_catalog_insert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "framework/command/arguments.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_catalog.h"
#include "optics/files/lens_file_reader.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/paraxial_trace.h"
#include "optics/trace/scale_lens.h"

namespace vr {

// From surface_renumbering.h, whose message constants clash with lens_entry_commands.h.
int insert_surface(int position);

namespace {

// The obsolete glasses of old "E" parts and what stands in for them.
struct GlassReplacement {
    // Leading texts that identify the old glass; an unused second slot is null and is skipped by
    // the search.
    const char* prefixes[2];
    const char* old_name;
    const char* new_name;
};
constexpr GlassReplacement kReplacements[] = {
    {{"BaF10", "BAF10"}, "BAF10", "BAFN10"},
    {{"BaF11", "BAF11"}, "BAF11", "BAFN11"},
    {{"FD5", nullptr}, "FD5", "SF5"},
    {{"FD10", nullptr}, "FD10", "SF10"},
};

// Matches on the leading text with case significant, which is why the BaF glasses list two
// spellings: "BaF10" and "BAF10" both lead to the row for BAFN10. Null means that the glass is not
// one of the obsolete ones.
const GlassReplacement* replacement_for(const std::string& glass)
{
    for (const GlassReplacement& r : kReplacements)
        for (const char* p : r.prefixes)
            if (p && glass.compare(0, std::strlen(p), p) == 0)
                return &r;
    return nullptr;
}

bool glass_in_catalogs(const char* name)
{
    char padded[kGlassNameLength + 1];
    pad_glass_name(name, padded);
    int slot = 0;
    return find_catalog_glass(padded, &slot) >= 0;
}

// The result of the command is not looked at, so a failing command does not stop the rest of the
// part.
void run_part_command(const std::string& command)
{
    execute_command_string(command.c_str(), 0);
}

// A glass line of an "E" part: replaced when the stand-in exists, else kept and said so. The
// messages show even while output is off: the user must learn the glass changed.
void run_replaced_glass(const std::string& command)
{
    // Skips the three letters and the blank of "GLA ", so "GLA BaF10" gives "BaF10". With nothing
    // behind the blank the name is empty, matches no prefix, and the command runs unchanged.
    const std::string glass = command.size() > 4 ? command.substr(4) : std::string();
    const GlassReplacement* r = replacement_for(glass);
    if (!r) {
        run_part_command(command);
        return;
    }
    // insert_catalog_part_command has output off while the part runs, so the state is remembered
    // here and put back right after the message, before the glass command runs.
    const bool was_on = text_output_enabled();
    if (glass_in_catalogs(r->new_name)) {
        run_part_command(std::string("NOT \"Glass in catalog: ") + r->old_name + "\"");
        set_text_output_enabled(true);
        beep();
        print_message(kMsgCatalogGlassReplaced, {fmt_text(r->old_name), fmt_text(r->new_name)});
        if (!was_on)
            set_text_output_enabled(false);
        // Runs in place of the part's own glass command, which is not executed in this branch.
        run_part_command(std::string("GLA ") + r->new_name);
    } else {
        set_text_output_enabled(true);
        print_message(kMsgCatalogGlassKept, {fmt_text(r->old_name), fmt_text(r->new_name)});
        if (!was_on)
            set_text_output_enabled(false);
        run_part_command(command);
    }
}

// Pops what the insertion pushed and clears the bits it set, on every way out.
struct InsertionFrame {
    bool pushed = false;
    bool started_entry = false;
    InsertionFrame()
    {
        // Comparing the depth before and after the push shows whether a context was really added;
        // end() must not pop one that was there before.
        const int depth = command_context.count;
        push_command_context('L');
        pushed = command_context.count > depth;
        // Lens entry is started here only when it is not running yet and the quiet bit is clear.
        // An entry that was already running is not marked, so end() leaves its bit set.
        if (!flag_test(kBitLensEntry) && !flag_test(kBitQuiet)) {
            flag_set(kBitLensEntry);
            started_entry = true;
        }
    }
    void end()
    {
        if (pushed && (flag_test(kBitQuiet) || started_entry))
            pop_command_context();
        if (started_entry)
            flag_clear(kBitLensEntry);
        // With both marks cleared a second call does nothing: insert_catalog_part ends the frame
        // itself, and the destructor runs end() again afterwards.
        pushed = started_entry = false;
    }
    ~InsertionFrame() { end(); }
};

bool room_for_surface()
{
    // Strictly less, because the caller is about to insert one more surface and the image surface
    // moves up with it.
    if (lens.image_surface < max_surfaces)
        return true;
    show_message(kMsgTableFull, {fmt_int(max_surfaces)});
    return false;
}

// Turns the solves and apertures of surfaces first to last into their fixed kinds. The last
// surface keeps its thickness and medium kinds, since the space behind it belongs to the lens
// around the part and not to the part.
void lock_part(int first, int last)
{
    for (int s = first; s <= last; ++s) {
        SurfaceRecord& r = surface_table[s];
        r.curvature_solve_kind = kCurvatureFixed;
        r.aperture_kind = kApertureFixed;
        if (s == last)
            break;
        r.thickness_solve_kind = kThicknessFixed;
        // Only air and catalog glasses have fixed forms; a model or table glass or a mirror keeps
        // its kind, or it would be written as a fixed catalog glass and read back as air.
        if (r.medium_kind == kMediumAir)
            r.medium_kind = kMediumAirFixed;
        else if (r.medium_kind == kMediumCatalogGlass)
            r.medium_kind = kMediumCatalogFixed;
    }
}

}  // namespace

// Only the text is folded to upper case, so the word must be passed in upper case. Text shorter
// than the word never matches.
bool part_command_starts_with(const std::string& text, const char* word)
{
    const std::size_t n = std::strlen(word);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

// Quotes stay in the commands and only switch the meaning of ';'. For example, AP 5; ; LMN "a;b"
// gives two commands, AP 5 and LMN "a;b", the blank one between them being dropped.
std::vector<std::string> split_part_commands(std::string_view data)
{
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        std::size_t b = 0, e = current.size();
        while (b < e && std::isspace(static_cast<unsigned char>(current[b])))
            ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(current[e - 1])))
            --e;
        if (e > b)
            out.push_back(current.substr(b, e - b));
        current.clear();
    };
    for (char c : data) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            flush();
            continue;
        }
        // Line ends inside a part are only separators of the source's layout.
        current.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
    }
    // Picks up a last command that has no ';' behind it.
    flush();
    return out;
}

// Starts at one because the first surface has no "NXT" in front of it: a part with two "NXT"
// commands has three surfaces.
int part_surface_count(const std::vector<std::string>& commands)
{
    int n = 1;
    for (const std::string& c : commands)
        if (part_command_starts_with(c, "NXT"))
            ++n;
    return n;
}

// Inserts the first surface, opens the module on it, then runs the part's commands, each "NXT"
// adding a surface behind the current one. Locking, unit conversion and lens setup follow once all
// commands have run. On an early return the guard and the frame still restore the flags and the
// context, but surfaces already inserted stay in the lens.
void insert_catalog_part(std::string_view data, const std::string& name, int type, double semi_aperture)
{
    const std::vector<std::string> commands = split_part_commands(data);
    const int surface_count = part_surface_count(commands);
    InsertionFrame frame;
    // Ended before lens setup: setup while a file is being read leaves the glasses unresolved.
    std::optional<OutsideFileGuard> guard;
    guard.emplace(OutsideReader::Catalog);
    char aperture[64];
    std::snprintf(aperture, sizeof aperture, "AP %.10g", semi_aperture);
    if (!room_for_surface())
        return;
    // Surface 0 is the object, so the earliest place for a part is surface 1.
    const int first = lens.current_surface < 1 ? 1 : lens.current_surface;
    if (insert_surface(first) != 0)
        return;
    set_current_surface(first);
    run_part_command(type == 3 ? "LMO EGR" : "LMO ELE");
    const bool replace_glasses = !name.empty() && (name[0] == 'E' || name[0] == 'e');
    if (!name.empty()) {
        // Quoted, and without quotes of its own, so that a name is never read as more commands.
        std::string module;
        for (char c : name.substr(0, 11))
            if (c != '"')
                module.push_back(c);
        run_part_command("LMN \"" + module + "\"");
    }
    // Each new surface gets the catalog aperture before its own commands run, so an aperture
    // command in the part comes later and has the last word.
    run_part_command(aperture);
    int counter = 1;
    for (const std::string& c : commands) {
        if (part_command_starts_with(c, "NXT")) {
            if (!room_for_surface())
                return;
            const int s = lens.current_surface + 1;
            if (insert_surface(s) != 0)
                return;
            lens.current_surface = s;
            run_part_command(aperture);
            // The count tells where the module closes. With three surfaces, the first "NXT" makes
            // the counter 2 and marks an inner surface, and the second makes it 3 and runs "LME"
            // on the last one.
            ++counter;
            if (counter == surface_count) {
                run_part_command("LME");
            } else {
                surface_table[s].group_kind = static_cast<std::uint8_t>(entry_group_kind);
                surface_table[s].group_position = 2;
            }
            continue;
        }
        if (replace_glasses && part_command_starts_with(c, "GLA"))
            run_replaced_glass(c);
        else
            run_part_command(c);
    }
    // A three-surface part put in at surface 4 covers surfaces 4 to 6.
    const int last = first + surface_count - 1;
    lock_part(first, last);
    // The part's numbers are in millimetres, so they are divided by the lens unit after every
    // command has run: with a unit of 25.4, a thickness of 25.4 becomes 1. A zero, negative or
    // non-finite unit leaves the part unscaled.
    const double unit = lens.lens_units;
    if (unit != 1 && unit > 0 && std::isfinite(unit)) {
        double factor = 1 / unit;
        scale_surfaces(first, last, &factor, -1);
    }
    const bool quiet_entry = flag_test(kBitQuiet);
    guard.reset();
    // Lens entry must be over before the setup below, so the frame is ended here and not left to
    // its destructor.
    frame.end();
    if (!quiet_entry)
        show_message(kMsgPartInserted, {fmt_text(name.c_str())});
    fold_nsg_thickness();
    lens_setup();
}

// Solves 1/m = r*d/n + q for the object distance d, where r is the final axial slope per unit
// height at surface 1 and q the final chief slope per unit starting slope. It works from the
// values the last lens setup left behind, so a setup must have run before. A ratio whose divisor
// is nearly zero counts as 1.
void adjust_catalog_magnification(double m)
{
    constexpr double kTiny = 1e-40;
    const int image = lens.image_surface;
    if (image < 2)
        return;
    const double h1 = surface_table[1].paraxial_axial_height;
    const double r = std::fabs(setup_axial_slope) < kTiny || std::fabs(h1) < kTiny ? 1 : setup_axial_slope / h1;
    const double obh = lens.object_height, obd = surface_table[0].thickness;
    const double s = std::fabs(obh) < kTiny || std::fabs(obd) < kTiny ? 1 : -(obh / obd);
    const double q = setup_chief_slope / s;
    // Magnification zero means an object at infinity, for which 1e20 stands; dividing by m would
    // fail here.
    if (std::fabs(m) < kTiny) {
        surface_table[0].thickness = 1e20;
    } else {
        const double n = surface_table[0].index_table ? surface_table[0].index_table[0] : 1.0;
        // With r = -0.01, q = 1, n = 1 and m = -1 the distance is (-1 - 1) / -0.01 = 200. For m =
        // 1 it comes out as 0, and the second form, which is the same equation for -m, gives 200
        // again.
        double d = (1 / m - q) * n / r;
        if (std::fabs(d) < 1e-20)
            d = -(1 / m + q) * n / r;
        surface_table[0].thickness = d;
        // Keeps the field slope at a tiny 1e-6 whatever the distance: d = 200 gives an object
        // height of -0.0002.
        lens.object_height = -1e-6 * d;
    }
    lens.entrance_beam_radius = surface_table[1].aperture_radius;
    // The last thickness before the image becomes a solve with target 0, set before lens_setup so
    // that the setup works with the new object distance.
    SurfaceRecord& last = surface_table[image - 1];
    last.thickness_solve_kind = kThicknessPY;
    last.thickness_solve_value = 0;
    last.thickness_solve_value2 = 0;
    lens_setup();
}

int insert_catalog_part_command()
{
    if (!lens_catalog_loaded()) {
        format_message_string(kMsgNoCatalogLoaded);
        return kShownMessage;
    }
    const std::string name = argument_text(0);
    const int entry = find_catalog_part(name);
    if (entry < 0) {
        format_message_string(kMsgNoSuchPart, {fmt_text(name.c_str())});
        return kShownMessage;
    }
    // The entry and the text below are copies, so nothing the part's commands do can change them
    // while the insertion runs.
    const LensCatalogEntry e = lens_catalog.entries[static_cast<std::size_t>(entry)];
    if (read_catalog_part(entry) != 0) {
        format_message_string(kMsgNoCatalogLoaded);
        return kShownMessage;
    }
    const std::string data = lens_catalog.buffer;
    // Refuses the whole part before any surface goes in: with the image at 10, a three-surface
    // part needs a limit of at least 13. The count uses the same splitting as the insertion, so
    // both see the same surfaces.
    if (lens.image_surface + part_surface_count(split_part_commands(data)) > max_surfaces) {
        format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
        return kShownMessage;
    }
    const bool was_on = text_output_enabled();
    set_text_output_enabled(false);
    // The diameter is kept in thousandths of a millimetre, and half of it is wanted in
    // millimetres: 25400 gives 12.7.
    insert_catalog_part(data, e.name, e.type, e.diameter / 2000.0);
    set_text_output_enabled(was_on);
    return 0;
}

}  // namespace vr
