// The set-up of the slider wheel and its slider-set files: the slots, their names, the file
// writer and the strict reader, and the command that loads a file and builds the display.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/file_trust.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/variable_editor.h"
#include "optics/slider/slider_internal.h"
#include "optics/slider/slider_wheel.h"

namespace vr {

// Keeps the slider wheel's set-up and moves it to and from a text file made of one header line and
// one line per slider. A load builds the path, reads the text, parses it into a copy and then
// takes names and values from the current lens, so the lens must be in place first. Opening from a
// file goes on to set up the lens, fit the slots to it and add the coordinate records decenter
// items need before the window opens. Each slot's shown text lives both in the slot and in a
// parallel label array, which the clearing and naming functions keep in step.
SliderSetup slider_setup;
SliderWheelHooks slider_wheel_hooks;

namespace {

constexpr int kMsgNoMemory = -10;

// Items whose sub-index carries meaning. The parser stores sub-index 0 for the others, and
// sw_name_slot puts digits into the names of these alone.
bool indexed_item(int item)
{
    return item == 20 || item == 21 || item == 22 || item == 24 || item == 31 || item == 108 ||
           (item >= 39 && item <= 46);
}

// Reads one decimal integer field ending at the separator (',' or the end of the line).
bool take_int(const char*& p, char end, long& out)
{
    char* stop = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    out = std::strtol(p, &stop, 10);
    // No digits leaves stop at p, so an empty field as in "5,,7" fails here.
    if (stop == p || errno == ERANGE) return false;
    while (*stop == ' ' || *stop == '\t') ++stop;
    if (*stop != end) return false;
    // At the end of the line p stays on the terminating zero; after a comma it moves to the next
    // field.
    p = stop + (end ? 1 : 0);
    return true;
}

// Works like take_int but steps past the separator without a test, so end must be a real character
// and not the terminating zero.
bool take_real(const char*& p, char end, double& out)
{
    char* stop = nullptr;
    out = std::strtod(p, &stop);
    // strtod accepts "inf" and "nan" and returns infinity on overflow; the finite test refuses all
    // three.
    if (stop == p || !std::isfinite(out)) return false;
    while (*stop == ' ' || *stop == '\t') ++stop;
    if (*stop != end) return false;
    p = stop + 1;
    return true;
}

// The file's lines, LF or CR LF; a final line without its end still counts.
std::vector<std::string> file_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A newline at the very end adds no empty line: "a\n" gives one line, "a\n\n" gives two, the
    // second one empty.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// sw_file_path returns "" both for an empty name and for one with a ".." part, so the typed text
// decides which reason is shown.
int refuse_name(const std::string& typed)
{
    return refuse(kMsgSliderFileRefused,
                  {fmt_text(typed.c_str()), fmt_text(typed.empty() ? "no name was given" : "the name leaves bin/vrw (\"..\")")});
}

}  // namespace

bool sw_decenter_or_tilt_item(int item) { return (item >= 13 && item <= 18) || (item >= 115 && item <= 117); }

std::string sw_preference_text(int n)
{
    const char* t = pref_string(n);
    return t ? t : "";
}

int sw_add_coordinate_record(int surface)
{
    SurfaceRecord& r = surface_table[surface];
    if (r.coordinates) return 0;
    r.coordinates = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
    if (!r.coordinates) return kMsgNoMemory;
    std::memset(static_cast<void*>(r.coordinates), 0, sizeof(CoordinateRecord));
    reset_coordinate_record(surface);
    return 0;
}

int sw_ask_file_name(std::string* name)
{
    constexpr int kFileNameRecord = 689;  // the slider-set name asked by the set-up sheet's file choice
    ArgumentCell answer{};
    // On a failure or a cancel the caller's name stays as it was.
    if (const int rc = ask_argument(kFileNameRecord, answer)) return rc;
    *name = answer.type == kTypeChar && answer.value.p ? static_cast<const char*>(answer.value.p) : "";
    return 0;
}

void sw_fit_slots_to_lens()
{
    SliderSetup& w = slider_setup;
    int highest = 0;
    for (int i = 0; i < w.count; ++i) {
        // A slot cleared here does not count towards the highest configuration, nor does a slot
        // without an item.
        if (w.slots[i].surface > lens.image_surface) sw_clear_slot(i);
        else if (w.slots[i].item && w.slots[i].configuration > highest) highest = w.slots[i].configuration;
    }
    // The count is raised but not lowered: with sliders on configurations 2 and 5, a lens of three
    // gets five, and a lens of six keeps six.
    if (highest > lens.configuration_count) lens.configuration_count = highest;
}

void sw_clear_slot(int i)
{
    slider_setup.slots[i] = SliderSlot{};
    SliderSlot& s = slider_setup.slots[i];
    s.damping_weight = 0;
    s.surface = 0;
    s.sort_link = 0;
    std::snprintf(s.name, sizeof s.name, "?");
    slider_setup.labels[i] = "?";
}

void sw_name_slot(int i)
{
    SliderSlot& s = slider_setup.slots[i];
    std::snprintf(s.name, sizeof s.name, "%s", var_item_name(s.item));
    if (indexed_item(s.item)) {
        // The list's names of indexed items end in '_': the digits take its place.
        char* u = std::strchr(s.name, '_');
        // The text from the first underscore on is overwritten, so a name "ABC_" with sub-index 3
        // becomes "ABC3". The size passed is what remains of the buffer after that point.
        if (u) std::snprintf(u, sizeof s.name - std::size_t(u - s.name), "%d", s.sub_index);
    }
    slider_setup.labels[i] = s.name;
}

// With the directory "/home/u", "sub\lens" becomes "/home/u/bin/vrw/sub/lens.vrw". An empty result
// means the name was refused, and callers must test for it before opening anything.
std::string sw_file_path(const std::string& typed, const std::string& private_directory)
{
    std::string name = typed;
    // Backslashes are turned first, so that the check below splits "..\x" into parts as well.
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return "";
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        // Whole path parts are compared: "a/../b" is refused while "a..b" passes.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0 &&
            (end == std::string::npos ? name.size() - start : end - start) == 2)
            return "";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::size_t slash = name.rfind('/');
    // The dot is looked for after the last slash, so "v1.2/lens" still gets the extension and
    // "lens.txt" keeps its own.
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".vrw";
    std::string folder = private_directory;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "bin/vrw/" + name;
}

// The field order must match sw_parse_file. Values, limits and weights are not written, which is
// why a load resets them.
std::string sw_file_text()
{
    const SliderSetup& w = slider_setup;
    char line[200];
    std::string plot_scale = format_real(w.plot_scale, 2, 0);
    std::string fraction = format_real(w.field_fraction, 2, 0);
    std::snprintf(line, sizeof line, "%d,%s,%d,%s,%d,%d,%d,%d\r\n", w.display_mode, plot_scale.c_str(),
                  w.all_fields ? 1 : 0, fraction.c_str(), w.track_drag ? 1 : 0, w.callback_enabled ? 1 : 0,
                  w.callback_number, w.count);
    std::string text = line;
    for (int i = 0; i < w.count && i < kSliderSlots; ++i) {
        const SliderSlot& s = w.slots[i];
        // A slider on surface 3, configuration 1, item 20, sub-index 2 gives "3,1,20,2".
        std::snprintf(line, sizeof line, "%hd,%hd,%hd,%hd\r\n", s.surface, s.configuration, s.item, s.sub_index);
        text += line;
    }
    return text;
}

// On failure setup is untouched, line holds the 1-based line at fault and what holds the reason.
bool sw_parse_file(const std::string& text, SliderSetup& setup, int& line, std::string& what)
{
    const std::vector<std::string> lines = file_lines(text);
    line = 1;
    if (lines.empty()) {
        what = "the file is empty";
        return false;
    }
    // Starting from a copy keeps the members the file does not carry, such as the lens file name.
    SliderSetup read = setup;
    const char* p = lines[0].c_str();
    long mode = 0, all = 0, track = 0, callback = 0, number = 0, count = 0;
    double scale = 0, fraction = 0;
    // Each call moves p on to the next field, so the order of the calls is the order in the file.
    // "11,0.5,0,0.7,1,0,0,2" reads as mode 11, plot scale 0.5, one field at 0.7, tracking on,
    // callback off with number 0, and two sliders.
    if (!take_int(p, ',', mode) || !take_real(p, ',', scale) || !take_int(p, ',', all) ||
        !take_real(p, ',', fraction) || !take_int(p, ',', track) || !take_int(p, ',', callback) ||
        !take_int(p, ',', number) || !take_int(p, '\0', count)) {
        what = "the header needs eight numbers: mode, plot scale, all fields, field fraction, tracking, "
               "callback, callback number, count";
        return false;
    }
    // Checked before the loop below uses count to index the slots.
    if (count < 0 || count > kSliderSlots) {
        what = "the slider count must lie between 0 and 32";
        return false;
    }
    if (mode < 10 || mode > 16) {
        what = "the display mode must lie between 10 and 16";
        return false;
    }
    // long may be wider than int, so the range is tested before the narrowing.
    if (number < -2147483647L || number > 2147483647L) {
        what = "the callback number is too large";
        return false;
    }
    read.display_mode = int(mode);
    read.plot_scale = scale;
    read.all_fields = all != 0;
    read.field_fraction = fraction;
    read.track_drag = track != 0;
    read.callback_enabled = callback != 0;
    read.callback_number = int(number);
    read.count = int(count);
    // A count of 3 with a header and two slider lines gives 2 < 3, and the line reported is 4, the
    // first one lacking.
    if (int(lines.size()) - 1 < count) {
        line = int(lines.size()) + 1;
        what = "the file ends before its last slider line";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        line = i + 2;
        p = lines[std::size_t(i) + 1].c_str();
        long surface = 0, config = 0, item = 0, sub = 0;
        if (!take_int(p, ',', surface) || !take_int(p, ',', config) || !take_int(p, ',', item) ||
            !take_int(p, '\0', sub)) {
            what = "a slider line needs four whole numbers: surface, configuration, item, sub-index";
            return false;
        }
        // The surface is tested against the current lens before var_sub_index_invalid is given it.
        if (surface < 0 || surface > lens.image_surface) {
            what = "the surface lies outside the lens (0 to " + std::to_string(lens.image_surface) + ")";
            return false;
        }
        if (config < 0 || config > 32767) {
            what = "the configuration must be 0 or more";
            return false;
        }
        // Item 0 marks a free slot and skips the name lookup; for other codes the name "?" means
        // unknown.
        if (item < 0 || item > 32767 || (item != 0 && std::strcmp(var_item_name(int(item)), "?") == 0)) {
            what = "the item code " + std::to_string(item) + " is not a lens item";
            return false;
        }
        if (sub < -32768 || sub > 32767 || (item != 0 && var_sub_index_invalid(int(item), int(surface), int(sub)))) {
            what = "the sub-index " + std::to_string(sub) + " is not valid for this item on surface " +
                   std::to_string(surface);
            return false;
        }
        SliderSlot& s = read.slots[i];
        s.surface = std::int16_t(surface);
        s.configuration = std::int16_t(config);
        s.item = std::int16_t(item);
        s.sub_index = std::int16_t(indexed_item(int(item)) ? sub : 0);
    }
    // Blank lines after the last slider are allowed; with a count of 2 the first index looked at
    // is 3.
    for (std::size_t k = std::size_t(count) + 1; k < lines.size(); ++k) {
        if (lines[k].find_first_not_of(" \t") != std::string::npos) {
            line = int(k) + 1;
            what = "there are more lines than the count says";
            return false;
        }
    }
    // The one assignment to the caller's set-up, made after every line has passed.
    setup = read;
    return true;
}

int sw_save_file(const char* name)
{
    const std::string typed = name ? name : "";
    if (reading_outside_file())
        return refuse(kMsgSliderFileRefused,
                      {fmt_text(typed.c_str()), fmt_text("nothing is saved while a lens file or a recorded command runs")});
    const std::string path = sw_file_path(typed, sw_preference_text(kPrefPrivateDirectory));
    if (path.empty()) return refuse_name(typed);
    // Binary mode keeps the CR LF pairs exactly as sw_file_text wrote them.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return refuse(kMsgSliderSaveOpen, {fmt_text(path.c_str())});
    const std::string text = sw_file_text();
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the test so that the file is closed after a short write too; it can
    // also report an error from flushing the buffer.
    if (std::fclose(f) != 0 || !ok) return refuse(kMsgSliderSaveOpen, {fmt_text(path.c_str())});
    return 0;
}

// Kind 4 asks the user for the name; other kinds use the one passed in.
int sw_load_file(int kind, const char* name)
{
    std::string typed = name ? name : "";
    if (kind == 4) {
        if (const int rc = sw_ask_file_name(&typed)) return rc;
    }
    const std::string path = sw_file_path(typed, sw_preference_text(kPrefPrivateDirectory));
    if (path.empty()) return refuse_name(typed);
    struct stat st {};
    // When stat fails, the name is taken and the load counts as a success, with the present
    // sliders kept.
    if (::stat(path.c_str(), &st) != 0) {
        // A following save creates it.
        slider_setup.file_name = typed.substr(0, kSliderLabelLength);
        return 0;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return refuse(kMsgSliderLoadOpen, {fmt_text(path.c_str())});
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // A slider-set file is a few hundred bytes: anything far larger is not one.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 65536) text.append(buffer, n);
    std::fclose(f);
    int line = 0;
    std::string what;
    // Sixteen full buffers of 4096 bytes reach 65536 and end the loop, so a text cut short there
    // is refused and not parsed.
    if (text.size() >= 65536) {
        line = 1;
        what = "the file is far too large for a slider set";
    } else if (sw_parse_file(text, slider_setup, line, what)) {
        slider_setup.file_name = typed.substr(0, kSliderLabelLength);
        for (int i = 0; i < kSliderSlots; ++i) {
            SliderSlot& s = slider_setup.slots[i];
            if (i >= slider_setup.count) {
                sw_clear_slot(i);
                continue;
            }
            // The parser worked on a copy of the old set-up, so these would otherwise still belong
            // to the slot's former item.
            s.minimum = s.maximum = s.increment = s.violation = s.damping_weight = 0;
            s.bound_state = 0;
            s.sort_link = 0;
            sw_name_slot(i);
            s.value = s.item ? lens_item_get(s.item, s.surface, s.sub_index) : 0;
        }
        return 0;
    }
    return refuse(kMsgSliderFileLine, {fmt_text(path.c_str()), fmt_int(line), fmt_text(what.c_str())});
}

int sw_open_from_file()
{
    const int e = sw_load_file(5, argument_text(0));
    if (e) return e;
    // The set-up sheet compares this name with the preference and starts afresh when they differ;
    // recording it keeps the loaded sliders.
    slider_setup.lens_file = sw_preference_text(kPrefLensFile);
    lens_setup();
    // Slots beyond the image surface must go before the loop below uses their surface as an index.
    sw_fit_slots_to_lens();
    const SliderSetup& w = slider_setup;
    for (int i = 0; i < w.count; ++i) {
        const SliderSlot& s = w.slots[i];
        if (s.item && sw_decenter_or_tilt_item(s.item) && sw_add_coordinate_record(s.surface) != 0) return kMsgNoMemory;
    }
    return sw_open_window();
}

void reset_slider_wheel_for_tests()
{
    slider_setup = SliderSetup{};
    for (int i = 0; i < kSliderSlots; ++i) sw_clear_slot(i);
    slider_wheel_hooks = SliderWheelHooks{};
}

}  // namespace vr

namespace vr {
namespace {
// The slots start free, with "?" as name and label.
const bool slots_cleared = [] {
    // Globals of one source file are initialised in order of definition, so this must stay below
    // slider_setup.
    for (int i = 0; i < kSliderSlots; ++i) sw_clear_slot(i);
    return true;
}();
}  // namespace
}  // namespace vr
