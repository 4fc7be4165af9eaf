// The ini file: see ini_file.h.
#include "framework/command/ini_file.h"

#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace vr {

namespace {

constexpr int kIniValueMessage = -2946;  // values: text, text, text
constexpr int kTextLimit = 1023;
constexpr int kRealTextLimit = 63;
constexpr int kListTextLimit = 1024;
// The one buffer behind the results of ini_read_string; each call overwrites the text of the one
// before.
char shared_text[kTextLimit + 1];

// The form of a key selects how it is parsed and written, and which of the two default fields
// counts.
enum Form { kReal, kInt, kText, kFlag };

// Ties a section and key of the file to a preference number. The index picks an element of real
// and integer preferences, such as the three default wavelengths at 0 to 2; texts and flags do not
// use it.
struct Key {
    const char* section;
    const char* key;
    int pref;
    int index;
    Form form;
    double real_default;
    // A null here has two meanings: for a flag the locale decides, for a text the default is the
    // empty string.
    const char* text_default;  // texts; flags "On"/"Off"
};

// Scalar keys by name, with their defaults (reals and ints in real_default).
const Key keys[] = {
    {"Graphics", "Graphics_scale", 0, 0, kReal, 0, nullptr},
    {"Graphics", "Graphics_current_scale", 1, 0, kReal, 0, nullptr},
    {"Lens", "Wavelength_default_0", 2, 0, kReal, 0.58756, nullptr},
    {"Lens", "Wavelength_default_1", 2, 1, kReal, 0.48613, nullptr},
    {"Lens", "Wavelength_default_2", 2, 2, kReal, 0.65627, nullptr},
    {"Lens", "Weight_default_0", 3, 0, kReal, 1, nullptr},
    {"Lens", "Weight_default_1", 3, 1, kReal, 1, nullptr},
    {"Lens", "Weight_default_2", 3, 2, kReal, 1, nullptr},
    {"Graphics", "Graphics_minimum_scale", 4, 0, kReal, 1e-10, nullptr},
    {"Optimization", "Oprd_maxconops", 7, 0, kInt, 50, nullptr},
    {"Lens", "Max_surfaces", 8, 0, kInt, 150, nullptr},
    {"Lens", "Max_wavelengths", 9, 0, kInt, 25, nullptr},
    {"Program", "Max_spd_rays", 10, 0, kInt, 32000, nullptr},
    {"Program", "Print_destination", 11, 0, kInt, 0, nullptr},
    {"Program", "Plot_destination", 12, 0, kInt, 0, nullptr},
    {"Graphics", "Graphics_pen_width", 17, 0, kInt, 100, nullptr},
    {"Program", "Main_win_row1_tbars", 19, 0, kInt, 3, nullptr},
    {"Program", "Txt_win1_row1_tbars", 20, 0, kInt, 2, nullptr},
    {"Program", "Txt_win2_row1_tbars", 21, 0, kInt, 2, nullptr},
    {"Program", "Startup_tip_number", 22, 0, kInt, 0, nullptr},
    {"Lens", "Designer", 29, 0, kText, 0, "VORN"},
    {"Program", "Output_page_mode", 30, 0, kFlag, 0, "On"},
    {"Program", "Output_log", 32, 0, kFlag, 0, "Off"},
    {"Program", "Output_echo", 33, 0, kFlag, 0, "Off"},
    {"Program", "Lens_file", 36, 0, kText, 0, ""},
    {"Program", "Edit_file", 37, 0, kText, 0, ""},
    {"Program", "Current_directory", 38, 0, kText, 0, ""},
    {"Program", "Current_text_directory", 39, 0, kText, 0, ""},
    {"Graphics", "Graphics_axes", 41, 0, kFlag, 0, "On"},
    {"Graphics", "Graphics_labels", 42, 0, kFlag, 0, "On"},
    {"Graphics", "Graphics_autoclear", 45, 0, kFlag, 0, "On"},
    {"Program", "Show_toolbar", 46, 0, kFlag, 0, "On"},
    {"Program", "Show_menubar", 47, 0, kFlag, 0, "On"},
    {"Program", "Show_graphics_toolbar", 84, 0, kFlag, 0, "On"},
    {"Program", "Show_status_bar", 86, 0, kFlag, 0, "On"},
    {"Program", "Show_tips_at_startup", 103, 0, kFlag, 0, "On"},
    {"Program", "Slow_mouse_wheel", 104, 0, kFlag, 0, "Off"},
    {"Graphics", "Graphics_emf_sizing", 105, 0, kFlag, 0, "Off"},
    {"Program", "Program_startup_command", 106, 0, kFlag, 0, "On"},
    {"Program", "Open_lens_ss_with_file", 107, 0, kFlag, 0, "On"},
    {"Lens", "Glass_warning_messages", 108, 0, kFlag, 0, "Off"},
    {"Program", "Status_bar_1", 87, 0, kText, 0, ""},
    {"Program", "Status_bar_2", 88, 0, kText, 0, ""},
    {"Program", "Status_bar_3", 89, 0, kText, 0, ""},
    {"Program", "Status_bar_4", 90, 0, kText, 0, ""},
    {"Program", "Status_bar_5", 91, 0, kText, 0, ""},
    {"Program", "Status_bar_6", 92, 0, kText, 0, ""},
    {"Program", "Status_bar_7", 93, 0, kText, 0, ""},
    {"Program", "Status_bar_8", 94, 0, kText, 0, ""},
    {"Program", "Status_bar_9", 95, 0, kText, 0, ""},
    {"Program", "Status_bar_10", 96, 0, kText, 0, ""},
    {"Program", "Status_bar_11", 97, 0, kText, 0, ""},
    {"Program", "Status_bar_12", 98, 0, kText, 0, ""},
    {"Program", "Status_bar_13", 99, 0, kText, 0, ""},
    {"Program", "Status_bar_14", 100, 0, kText, 0, ""},
    {"Program", "Status_bar_15", 101, 0, kText, 0, ""},
    {"Program", "Status_bar_16", 102, 0, kText, 0, ""},
    {"Program", "Print_file", 48, 0, kText, 0, "vorn.txt"},
    {"Program", "Plot_file", 49, 0, kText, 0, "vorn"},
    {"Program", "Revert_enable", 50, 0, kFlag, 0, "On"},
    {"Graphics", "Graphics_white_bkgnd", 51, 0, kFlag, 0, "On"},
    {"Program", "Lens_auto_open", 52, 0, kFlag, 0, "Off"},
    {"Graphics", "Graphics_black_and_white", 53, 0, kFlag, 0, "Off"},
    {"Graphics", "Graphics_alternate_mode", 54, 0, kFlag, 0, "Off"},
    {"Lens", "Address1", 55, 0, kText, 0, ""},
    {"Lens", "Address2", 56, 0, kText, 0, ""},
    {"Lens", "Address3", 57, 0, kText, 0, ""},
    {"Program", "Spreadsheet_curvature_mode", 58, 0, kFlag, 0, "Off"},
    {"Program", "Print_zero", 59, 0, kFlag, 0, "Off"},
    {"Lens", "Non_zero_special_data", 60, 0, kFlag, 0, "Off"},
    {"Program", "MPX_auto_compile", 61, 0, kFlag, 0, "On"},
    {"Lens", "Element_drawing_commas", 62, 0, kFlag, 0, nullptr},  // the locale decides
    {"Graphics", "Graphics_HPGL2", 63, 0, kFlag, 0, "On"},
    {"Program", "Cmd_history_aliases", 64, 0, kFlag, 0, "On"},
    {"Program", "Output_text", 65, 0, kFlag, 0, "On"},
    {"Program", "Trim_numeric_output", 66, 0, kFlag, 0, "Off"},
    {"Program", "No_error_boxes", 67, 0, kFlag, 0, "Off"},
    {"Program", "Five_place_numeric_output", 68, 0, kFlag, 0, "Off"},
    {"Program", "MRU_file_1", 69, 0, kText, 0, ""},
    {"Program", "MRU_file_2", 70, 0, kText, 0, ""},
    {"Program", "MRU_file_3", 71, 0, kText, 0, ""},
    {"Program", "MRU_file_4", 72, 0, kText, 0, ""},
    {"Lens", "Entrance_pup_wvfrnt_coords", 74, 0, kFlag, 0, "Off"},
    {"Program", "Rpt_gfx_date_and_time", 75, 0, kFlag, 0, "On"},
    {"Program", "Test_glass_file", 76, 0, kText, 0, "mg.tgl"},
    {"Program", "Version_number", 77, 0, kText, 0, kProgramVersionText},
    {"Program", "MPX_compiler_options", 78, 0, kText, 0, ""},
    {"Program", "Surface_labels", 79, 0, kFlag, 0, "On"},
    {"Graphics", "Graphics_isomorphic_labels", 80, 0, kFlag, 0, "On"},
    {"Program", "Vrn_lens_file_extension", 81, 0, kFlag, 0, "Off"},
    {"Program", "Check_escape", 83, 0, kFlag, 0, "On"},
    {"Program", "Text_editor", 85, 0, kText, 0, ""},
    {"Program", "Private_directory", 82, 0, kText, 0, nullptr},  // written only
    {"Program", "Public_directory", 44, 0, kText, 0, nullptr},   // written only
};

// The section is not compared and the first match wins, so a key name has to be unique in the
// whole table. Case counts.
const Key* find_key(const char* name)
{
    for (const Key& k : keys)
        if (std::strcmp(k.key, name) == 0)
            return &k;
    return nullptr;
}

bool locale_writes_comma()
{
    // The empty name takes the user's settings from the environment into a separate locale object,
    // so the program's own number format stays as it is.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (!loc)
        return false;  // unreadable: "." is assumed
    // The text belongs to loc, so it is compared before loc is freed.
    const char* sep = nl_langinfo_l(RADIXCHAR, loc);
    bool comma = sep && std::strcmp(sep, ",") == 0;
    freelocale(loc);
    return comma;
}

// A decimal integer that fits 32 bits; anything else is not read.
bool parse_int(const std::string& text, long& out)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* start = p;
    if (*p == '-' || *p == '+')
        ++p;
    // Demanding a digit after the sign means strtol has something to convert, which is why end is
    // not looked at. Text after the digits is ignored: "12 pens" reads as 12.
    if (*p < '0' || *p > '9')
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(start, &end, 10);
    // Where long has 64 bits, 3000000000 converts without ERANGE and only the comparison with the
    // 32-bit limits refuses it.
    if (errno == ERANGE || v > 2147483647L || v < -2147483647L - 1)
        return false;
    out = v;
    return true;
}

std::string real_text(double v)
{
    const char* t = format_real(v, 2, 0);
    // The formatted number may be padded on the left, and the file holds it without the blanks.
    while (*t == ' ')
        ++t;
    return t;
}

// The blank-separated integers of an integer list; only as many as read cleanly and fit.
std::vector<int> parse_int_list(const std::string& text, std::size_t limit)
{
    std::vector<int> values;
    std::size_t pos = 0;
    while (values.size() < limit) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = text.find_first_of(" \t", pos);
        std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        long v;
        // The first word that does not parse ends the list, so "1 2 x 4" gives 1 and 2. Callers
        // that need an exact number of values must check the size.
        if (!parse_int(word, v))
            break;
        values.push_back(static_cast<int>(v));
        pos = end == std::string::npos ? text.size() : end;
    }
    return values;
}

// A key whose value the preference refuses keeps its default, and the user is told which key
// it was: a damaged file must neither lock the program out nor pass a bad number on silently.
void refuse_key(const Key& k, const char* reason)
{
    // Shows the default in the form the user would find in the file. This serves reals and
    // integers, the two forms that can be refused.
    const std::string fallback = k.form == kReal ? real_text(k.real_default) : std::to_string(static_cast<int>(k.real_default));
    show_message(kIniValueMessage, {fmt_text(k.key), fmt_text(reason), fmt_text(fallback.c_str())});
}

// Moves one key from the file to its preference. A missing key arrives as its default, so the
// preference is set either way.
void read_key(const Key& k, const std::string& path)
{
    switch (k.form) {
    case kReal: {
        const double v = ini_read_real(k.section, k.key, k.real_default, path);
        // strtod accepts "inf" and "nan" and turns an overflow such as 1e999 into infinity, so a
        // value that parsed can still be unusable.
        if (!std::isfinite(v)) {
            refuse_key(k, "not a finite number");
            set_pref_real(k.pref, k.real_default, k.index);
        } else {
            set_pref_real(k.pref, v, k.index);
        }
        break;
    }
    case kInt: {
        const int v = ini_read_int(k.section, k.key, static_cast<int>(k.real_default), path);
        int low = 0, high = 0;
        // The range test applies just to the preferences for which table_size_limits reports
        // limits; other integers are stored as read.
        if (table_size_limits(k.pref, &low, &high) && (v < low || v > high)) {
            char reason[96];
            std::snprintf(reason, sizeof reason, "%d is outside %d to %d", v, low, high);
            refuse_key(k, reason);
            set_pref_int(k.pref, static_cast<int>(k.real_default), k.index);
        } else {
            set_pref_int(k.pref, v, k.index);
        }
        break;
    }
    case kText:
        set_pref_string(k.pref, ini_read_string(k.section, k.key, k.text_default, path));
        break;
    case kFlag: {
        // The default becomes 1 or 0 from the table's "On" or "Off". The locale is asked only for
        // a flag without a default text.
        int fallback = k.text_default ? strcasecmp(k.text_default, "On") == 0 : locale_writes_comma();
        set_pref_flag(k.pref, ini_read_flag(k.section, k.key, fallback, path));
        break;
    }
    }
}

// Writes the preference as it stands now, whether or not it differs from the default, so a saved
// file spells out its keys in full.
void write_key(const Key* k, const std::string& path)
{
    switch (k->form) {
    case kReal:
        ini_write_real(k->section, k->key, pref_real(k->pref, k->index), path);
        break;
    case kInt:
        ini_write_int(k->section, k->key, pref_int(k->pref, k->index), path);
        break;
    case kText:
        ini_write_string(k->section, k->key, pref_string(k->pref), path);
        break;
    case kFlag:
        ini_write_flag(k->section, k->key, pref_flag(k->pref), path);
        break;
    }
}

// A name that is not in the table writes nothing and gives no message.
void write_key(const char* name, const std::string& path)
{
    if (const Key* k = find_key(name))
        write_key(k, path);
}

// Writes a run of the key table, both ends included, in table order. The order of the table is
// therefore part of the code: a key placed between two range ends is covered by that range, and
// one moved outside is left out. An unknown first name writes nothing, and an unknown last name
// runs on to the end of the table.
void write_range(const char* first, const char* last, const std::string& path)
{
    bool on = false;
    for (const Key& k : keys) {
        // The start is tested before the write and the end after it, so a range with equal ends
        // still covers its one key.
        if (std::strcmp(k.key, first) == 0)
            on = true;
        if (on)
            write_key(&k, path);
        if (std::strcmp(k.key, last) == 0)
            break;
    }
}

// The reading counterpart of write_range, with the same rules. The ranges of the two directions
// are chosen separately, so a new key has to be checked against both.
void read_range(const char* first, const char* last, const std::string& path)
{
    bool on = false;
    for (const Key& k : keys) {
        if (std::strcmp(k.key, first) == 0)
            on = true;
        if (on)
            read_key(k, path);
        if (std::strcmp(k.key, last) == 0)
            break;
    }
}

// Joins integers with a blank after each, as in "1 2 3 ", the form parse_int_list takes apart
// again. With stop_at_zero the first 0 ends the list and is not written.
std::string int_list_text(int pref, int count, bool stop_at_zero)
{
    std::string text;
    for (int e = 0; e < count; ++e) {
        int v = pref_int(pref, e);
        if (stop_at_zero && v == 0)
            break;
        // The longest integer takes 11 characters, so with the blank and the closing zero 13 are
        // needed.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d ", v);
        // At the limit a number is left out whole, since a cut one would read back as a different
        // value.
        if (text.size() + std::strlen(buf) >= kListTextLimit)
            break;
        text += buf;
    }
    return text;
}

}  // namespace

// The fifth of the seven numbers of a window's geometry when the file holds no usable line for it.
// Of the entries 0 to 40 that are read, 4 to 6, 39 and 40 get 0.
int default_geometry_setting(int entry)
{
    if (entry == 0)
        return 2561;
    if (entry == 1 || entry == 2)
        return 12802;
    if (entry == 3)
        return 16514051;
    if (entry >= 7 && entry <= 38)
        return 7686;
    return 0;
}

double ini_read_real(const char* section, const char* key, double fallback, const std::string& path)
{
    // The fallback's text is made only when the key is missing: formatting a real is most of
    // what reading one costs.
    std::optional<std::string> found = pf::profile_find_string(section, key, path);
    std::string t = found ? std::move(*found) : real_text(fallback);
    if (t.size() > kRealTextLimit)
        t.resize(kRealTextLimit);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // The fallback stands in for a missing key only; a key that is present with "abc" as its text
    // reads as 0.
    if (end == t.c_str())
        return 0;  // a text that is no number
    return v;
}

int ini_read_int(const char* section, const char* key, int fallback, const std::string& path)
{
    // A marker no ordinary entry holds, handed over as the default so that a missing key can be
    // recognized. Unlike a real, an integer that is present but does not parse also gives the
    // fallback.
    static const char missing[] = "\x01";
    std::string t = pf::profile_get_string(section, key, missing, path);
    long v;
    if (t == missing || !parse_int(t, v))
        return fallback;
    return static_cast<int>(v);
}

// The result points into the shared buffer: copy it before the next call, and do not hold two
// results side by side. Texts beyond 1023 characters are cut.
const char* ini_read_string(const char* section, const char* key, const char* fallback, const std::string& path)
{
    std::string t = pf::profile_get_string(section, key, fallback ? fallback : "", path);
    std::snprintf(shared_text, sizeof shared_text, "%s", t.c_str());
    return shared_text;
}

int ini_read_flag(const char* section, const char* key, int fallback, const std::string& path)
{
    std::string t = pf::profile_get_string(section, key, fallback ? "On" : "Off", path);
    if (t.size() > 3)
        t.resize(3);
    // Two letters decide, in any case: "on", "ON" and "One" are on, while "1", "Yes" and an empty
    // value are off. The fallback matters only when the key is missing.
    return t.size() >= 2 && strncasecmp(t.c_str(), "On", 2) == 0;
}

// The text comes from the same formatting as the fallback in ini_read_real, so a written default
// and a missing key read alike.
void ini_write_real(const char* section, const char* key, double value, const std::string& path)
{
    pf::profile_write_string(section, key, real_text(value), path);
}

void ini_write_int(const char* section, const char* key, int value, const std::string& path)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", value);
    pf::profile_write_string(section, key, buf, path);
}

void ini_write_string(const char* section, const char* key, const char* text, const std::string& path)
{
    pf::profile_write_string(section, key, text ? text : "", path);
}

void ini_write_flag(const char* section, const char* key, int flag, const std::string& path)
{
    pf::profile_write_string(section, key, flag ? "On" : "Off", path);
}

// Fills the preferences range by range along the key table, stopping between ranges for values
// that need more than one key's plain reading: the window geometries, the two lists, the
// directories and the version.
void read_ini_file(const std::string& path)
{
    pf::ProfileBatch once(path);  // the file is read once, not once per key
    read_range("Graphics_scale", "Graphics_minimum_scale", path);
    // These two sizes have no key in the table and are set to fixed values on each read.
    set_pref_int(kPrefMaxVariables, 20);
    set_pref_int(kPrefMaxOperands, 51);
    read_range("Oprd_maxconops", "Plot_destination", path);
    for (int i = 0; i < 41; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Window_geometry_%d", i);
        std::vector<int> v = parse_int_list(pf::profile_get_string("Program", key, "0", path), 7);
        // A geometry is taken whole or not at all. A line with six numbers falls back to the
        // default, and so does a missing key, whose default text "0" gives just one number.
        if (v.size() != 7)
            v = {0, 0, 0, 0, default_geometry_setting(i), 0, 0};
        for (int j = 0; j < 7; ++j)
            set_pref_int(kPrefWindowGeometry, v[static_cast<std::size_t>(j)], i, j);
    }
    std::vector<int> pens =
        parse_int_list(pf::profile_get_string("Graphics", "Graphics_pen_sequence", "1 2 3 4 5 6 7 8", path), 256);
    // As many entries are set as were read: "3 1 2" sets entries 0 to 2 and leaves the later ones
    // as they were.
    for (std::size_t e = 0; e < pens.size(); ++e)
        set_pref_int(kPrefPenSequence, pens[e], static_cast<int>(e));
    read_range("Graphics_pen_width", "Designer", path);
    read_range("Output_page_mode", "Edit_file", path);
    // The ranges before and after this loop leave out the two directories because a stored folder
    // may have gone since the last run; such a folder becomes an empty text.
    for (int pref : {kPrefCurrentDirectory, kPrefCurrentTextDirectory}) {
        // Both names are in the table, so the lookup cannot give null. Renaming either key there
        // means changing it here.
        const Key* k = find_key(pref == kPrefCurrentDirectory ? "Current_directory" : "Current_text_directory");
        std::string dir = ini_read_string(k->section, k->key, "", path);
        // The converted path serves the test alone; the preference keeps the spelling of the file.
        if (!dir.empty() && !pf::is_directory(pf::native_path(dir)))
            dir.clear();
        set_pref_string(pref, dir.c_str());
    }
    read_range("Graphics_axes", "Glass_warning_messages", path);
    std::vector<int> fields = parse_int_list(
        pf::profile_get_string("Program", "Status_bar_field", "1 2 6 0 0 0 0 0 0 0 0 0 0 0 0 0", path), 16);
    // Fewer than sixteen numbers in the file leave the remaining fields untouched, as with the
    // pens.
    for (std::size_t e = 0; e < fields.size(); ++e)
        set_pref_int(kPrefStatusBarField, fields[e], static_cast<int>(e));
    read_range("Status_bar_1", "Test_glass_file", path);
    ini_read_string("Program", "Version_number", kProgramVersionText, path);  // never changes the program's
    // The ranges on either side stop short of Version_number, so an older file cannot replace the
    // running program's version.
    set_pref_string(kPrefVersionNumber, kProgramVersionText);
    // Ends before the last two table rows, the private and public directories, which are therefore
    // saved but not read back.
    read_range("MPX_compiler_options", "Text_editor", path);
}

// Writes the preferences back, the directories included. Together the ranges and single keys below
// cover the whole key table, so a key added outside them would not be saved.
void write_ini_file(const std::string& path)
{
    pf::ProfileBatch once(path);  // and written once, when every key is set
    write_range("Graphics_scale", "Graphics_minimum_scale", path);
    write_range("Oprd_maxconops", "Plot_destination", path);
    for (int i = 0; i < 41; ++i) {
        char key[32], value[96];
        std::snprintf(key, sizeof key, "Window_geometry_%d", i);
        // Seven integers of at most 11 characters and six blanks make 83, which fits the 96 of
        // value. The order is the one read_ini_file stores them in.
        std::snprintf(value, sizeof value, "%d %d %d %d %d %d %d", pref_int(14, i, 0), pref_int(14, i, 1),
                      pref_int(14, i, 2), pref_int(14, i, 3), pref_int(14, i, 4), pref_int(14, i, 5),
                      pref_int(14, i, 6));
        pf::profile_write_string("Program", key, value, path);
    }
    // The first 0 ends the pen list, so pens set after it are not saved.
    pf::profile_write_string("Graphics", "Graphics_pen_sequence", int_list_text(kPrefPenSequence, 256, true), path);
    write_range("Graphics_pen_width", "Designer", path);
    write_range("Output_page_mode", "Current_text_directory", path);
    // These six go one by one because they do not follow one another in the table: the two
    // directories and the text editor stand at its end.
    write_key("Graphics_axes", path);
    write_key("Graphics_labels", path);
    write_key("Private_directory", path);
    write_key("Public_directory", path);
    write_key("Text_editor", path);
    write_key("Graphics_autoclear", path);
    write_range("Show_toolbar", "Glass_warning_messages", path);
    // Here a 0 is a value like the others, so all sixteen fields are written and keep their
    // positions when read back.
    pf::profile_write_string("Program", "Status_bar_field", int_list_text(kPrefStatusBarField, 16, false), path);
    write_range("Status_bar_1", "Plot_file", path);
    // This range takes in Version_number, so the file records the version held in the preferences.
    write_range("Revert_enable", "Check_escape", path);
}

}  // namespace vr
