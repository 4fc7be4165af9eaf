// Preferences: see preferences.h.
#include "framework/command/preferences.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/conditions.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/output_layer.h"
#include "framework/command/definition_store.h"
#include "framework/command/command_line.h"
#include "framework/command/message_texts.h"
#include <algorithm>
#include <cctype>
#include "platform/files.h"

namespace vr {

namespace {
// Keeps the program's preferences in one block of bytes described by a table of type, dimensions
// and effect kind. layout_preferences gives each used row its offset and must succeed before the
// other calls find anything, since they test for the block. Reads and writes turn a number and
// indexes into an address through pref_element_address, which sends a few switches to bytes owned
// by other modules. The setters check, store, and then pass the change on through hooks, switches
// and messages. The commands at the end translate argument slots into those calls.
constexpr std::uint8_t I = kPrefInt, R = kPrefReal, C = kPrefChar;
}  // namespace

// type, dimension 1, dimension 2, offset (laid out at start), name, effect kind
PreferenceDescriptor pref_descriptors[kPreferenceCount] = {
    {R, 0, 0, 0, "Graphics_scale", 0},
    {R, 0, 0, 0, "Graphics_current_scale", 0},
    {R, 3, 0, 0, "Wavelength_default", 0},
    {R, 3, 0, 0, "Weight_default", 0},
    {R, 0, 0, 0, "Graphics_minimum_scale", 0},
    {I, 0, 0, 0, "Max_variables", 0},
    {I, 0, 0, 0, "Max_operands", 0},
    {I, 0, 0, 0, "Oprd_maxconops", 0},
    {I, 0, 0, 0, "Max_surfaces", 0},
    {I, 0, 0, 0, "Max_wavelengths", 0},
    {I, 0, 0, 0, "Max_spd_rays", 0},  // 10
    {I, 0, 0, 0, "Print_destination", 0},
    {I, 0, 0, 0, "Plot_destination", 0},
    {I, 0, 0, 0, "Int_setting_13", 0},
    {I, 41, 7, 0, "Window_geometry", 0},
    {I, 256, 0, 0, "Graphics_pen_sequence", 0},
    {0, 0, 0, 0, nullptr, 0},
    {I, 0, 0, 0, "Graphics_pen_width", 0},
    {I, 16, 0, 0, "Status_bar_field", 0},
    {I, 0, 0, 0, "Main_win_row1_tbars", 0},
    {I, 0, 0, 0, "Txt_win1_row1_tbars", 0},  // 20
    {I, 0, 0, 0, "Txt_win2_row1_tbars", 0},
    {I, 0, 0, 0, "Startup_tip_number", 0},
    {0, 0, 0, 0, nullptr, 0},
    {0, 0, 0, 0, nullptr, 0},
    {0, 0, 0, 0, nullptr, 0},
    {0, 0, 0, 0, nullptr, 0},
    {0, 0, 0, 0, nullptr, 0},
    {0, 0, 0, 0, nullptr, 0},
    {C, 11, 0, 0, "Designer", 0},
    {C, 0, 0, 0, "Output_page_mode", 5},  // 30
    {C, 0, 0, 0, "Output_enabled", 1},
    {C, 0, 0, 0, "Output_log", 2},
    {C, 0, 0, 0, "Output_echo", 3},
    {C, 0, 0, 0, "Debug_mode", 4},
    {C, 0, 0, 0, "Diagnostic_output", 0},
    {C, 260, 0, 0, "Lens_file", 0},
    {C, 260, 0, 0, "Edit_file", 0},
    {C, 260, 0, 0, "Current_directory", 0},
    {C, 260, 0, 0, "Current_text_directory", 0},
    {C, 47, 0, 0, "Operand_text", 0},  // 40
    {C, 0, 0, 0, "Graphics_axes", 0},
    {C, 0, 0, 0, "Graphics_labels", 0},
    {C, 260, 0, 0, "Data_directory", 0},
    {C, 260, 0, 0, "Public_directory", 0},
    {C, 0, 0, 0, "Graphics_autoclear", 0},
    {C, 0, 0, 0, "Show_toolbar", 7},
    {C, 0, 0, 0, "Show_menubar", 6},
    {C, 260, 0, 0, "Print_file", 0},
    {C, 260, 0, 0, "Plot_file", 0},
    {C, 0, 0, 0, "Revert_enable", 0},  // 50
    {C, 0, 0, 0, "Graphics_white_bkgnd", 8},
    {C, 0, 0, 0, "Lens_auto_open", 0},
    {C, 0, 0, 0, "Graphics_black_and_white", 10},
    {C, 0, 0, 0, "Graphics_alternate_mode", 11},
    {C, 37, 0, 0, "Address1", 0},
    {C, 37, 0, 0, "Address2", 0},
    {C, 37, 0, 0, "Address3", 0},
    {C, 0, 0, 0, "Spreadsheet_curvature_mode", 0},
    {C, 0, 0, 0, "Print_zero", 12},
    {C, 0, 0, 0, "Non_zero_special_data", 0},  // 60
    {C, 0, 0, 0, "MPX_auto_compile", 0},
    {C, 0, 0, 0, "Element_drawing_commas", 0},
    {C, 0, 0, 0, "Graphics_HPGL2", 13},
    {C, 0, 0, 0, "Cmd_history_aliases", 14},
    {C, 0, 0, 0, "Output_text", 15},
    {C, 0, 0, 0, "Trim_numeric_output", 16},
    {C, 0, 0, 0, "No_error_boxes", 17},
    {C, 0, 0, 0, "Five_place_numeric_output", 18},
    {C, 260, 0, 0, "MRU_file_1", 0},
    {C, 260, 0, 0, "MRU_file_2", 0},  // 70
    {C, 260, 0, 0, "MRU_file_3", 0},
    {C, 260, 0, 0, "MRU_file_4", 0},
    {C, 260, 0, 0, "Temp_directory", 0},
    {C, 0, 0, 0, "Entrance_pup_wvfrnt_coords", 0},
    {C, 0, 0, 0, "Rpt_gfx_date_and_time", 0},
    {C, 260, 0, 0, "Test_glass_file", 0},
    {C, 16, 0, 0, "Version_number", 0},
    {C, 128, 0, 0, "MPX_compiler_options", 0},
    {C, 0, 0, 0, "Surface_labels", 0},
    {C, 0, 0, 0, "Graphics_isomorphic_labels", 19},  // 80
    {C, 0, 0, 0, "Vrn_lens_file_extension", 0},
    {C, 260, 0, 0, "Private_directory", 0},
    {C, 0, 0, 0, "Check_escape", 0},
    {C, 0, 0, 0, "Show_graphics_toolbar", 20},
    {C, 260, 0, 0, "Text_editor", 0},
    {C, 0, 0, 0, "Show_status_bar", 21},
    {C, 128, 0, 0, "Status_bar_1", 0},
    {C, 128, 0, 0, "Status_bar_2", 0},
    {C, 128, 0, 0, "Status_bar_3", 0},
    {C, 128, 0, 0, "Status_bar_4", 0},  // 90
    {C, 128, 0, 0, "Status_bar_5", 0},
    {C, 128, 0, 0, "Status_bar_6", 0},
    {C, 128, 0, 0, "Status_bar_7", 0},
    {C, 128, 0, 0, "Status_bar_8", 0},
    {C, 128, 0, 0, "Status_bar_9", 0},
    {C, 128, 0, 0, "Status_bar_10", 0},
    {C, 128, 0, 0, "Status_bar_11", 0},
    {C, 128, 0, 0, "Status_bar_12", 0},
    {C, 128, 0, 0, "Status_bar_13", 0},
    {C, 128, 0, 0, "Status_bar_14", 0},  // 100
    {C, 128, 0, 0, "Status_bar_15", 0},
    {C, 128, 0, 0, "Status_bar_16", 0},
    {C, 0, 0, 0, "Show_tips_at_startup", 22},
    {C, 0, 0, 0, "Slow_mouse_wheel", 23},
    {C, 0, 0, 0, "Graphics_emf_sizing", 24},
    {C, 0, 0, 0, "Program_startup_command", 25},
    {C, 0, 0, 0, "Open_lens_ss_with_file", 0},
    {C, 0, 0, 0, "Glass_warning_messages", 0},
    {0, 0, 0, 0, nullptr, 0},
    {0, 0, 0, 0, nullptr, 0},  // 110
};

// Points into storage_block. Null means no layout has been made, and valid() then refuses every
// preference number.
std::uint8_t* pref_storage = nullptr;
int pref_storage_size = 0;
// Indexed by effect kind, not by preference number. It holds the value in force, which can differ
// from the stored preference: kind 20 keeps its old value here when changed while the program
// runs.
std::uint8_t effect_switch[kEffectKinds];
// While this is nonzero, new surface and wavelength limits are parked instead of stored, and a new
// ray limit first has to be accepted by the resize hook.
std::uint8_t tables_in_use = 0;
// The first two hold sizes asked for while the tables are in use, and the stored preference keeps
// the old size meanwhile. The ray size is both stored and noted here.
int pending_max_surfaces = 0, pending_max_wavelengths = 0, pending_max_spd_rays = 0;
char compiler_option_text[192];
char outside_editor_path[260];
PreferenceHooks preference_hooks;

namespace {

constexpr int kRestartMessage = -154;
constexpr int kBlackAndWhiteMessage = -171;
constexpr int kRaySetMessage = -472;     // values: int
constexpr int kTestGlassesMessage = -479;  // values: text, int
constexpr int kTableSizeMessage = -2944;   // values: text, int, int, int
constexpr int kNotFiniteMessage = -2945;   // values: text
constexpr int kShowPreferenceMessage = -411;  // values: text
constexpr int kWrongPreferenceType = -414;
constexpr int kPreferenceFailure = -400;
constexpr int kMainTitleMessage = -420;
constexpr int kLensFileBit = 26;
constexpr int kPreferenceListRecord = 1018;
constexpr int kOnOffList = 302;

// True while toggle_preference runs. It has already flipped the menu item, so
// set_boolean_preference leaves the item states alone.
bool toggle_in_progress = false;
// Owns the bytes behind pref_storage. Addresses handed out point into it and do not survive a new
// layout or a reset.
std::vector<std::uint8_t> storage_block;
// Gives preference_variable_address something to point at for an index bound; the next such
// request overwrites it.
std::int32_t index_bound = 0;

// The output preferences live in the output layer's record; the preferences point at them.
std::uint8_t* bound_storage(int n)
{
    // These numbers still have room reserved in the block by the layout, but it stays unused
    // because the address lookup comes here first.
    switch (n) {
    case 30: return &output_prefs.output_page_mode;
    case 31: return &output_prefs.output_enabled;
    case 32: return &output_prefs.output_log;
    case 33: return &output_prefs.output_echo;
    case 59: return &output_prefs.print_zero;
    case 65: return &output_prefs.output_text;
    case 66: return &output_prefs.trim_numeric_output;
    case 67: return &no_error_boxes_switch;
    case 68: return &output_prefs.five_place_numeric_output;
    default: return nullptr;
    }
}

int element_size(const PreferenceDescriptor& d)
{
    return d.type == kPrefInt ? 4 : d.type == kPrefReal ? 8 : 1;
}

bool valid(int n)
{
    // The shared gate of this code: a number in range, a row that is in use, and a finished
    // layout. Code that passes it may use the row and its offset.
    return n >= 0 && n < kPreferenceCount && pref_descriptors[n].type != 0 && pref_storage;
}

bool index_ok(const PreferenceDescriptor& d, int i, int j)
{
    // A single value accepts whatever indexes come with it. For a table both are checked:
    // preference 14 is 41 by 7, so i runs from 0 to 40 and j from 0 to 6.
    if (d.dim1 == 0)
        return true;
    if (i < 0 || i >= d.dim1)
        return false;
    return d.dim2 == 0 || (j >= 0 && j < d.dim2);
}

void show_restart_message()
{
    show_message(kRestartMessage);
}

// The log file: a name without a folder goes into the data folder.
void apply_log_switch(bool on)
{
    std::string name = output_log_name;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    // A colon counts as a drive letter, so "c:/run.log" stays as it is while "run.log" is put
    // behind the data folder.
    if (!name.empty() && name[0] != '/' && name.find(':') == std::string::npos)
        name = data_dir + "/" + name;
    // A changed name closes the old file. With the same name an open file is kept, so switching
    // the log off and on again continues it instead of emptying it through the "w" mode below.
    if (name != output_log_name && output_log_file) {
        std::fclose(output_log_file);
        output_log_file = nullptr;
    }
    output_log_name = name;
    if (!name.empty() && on && !output_log_file)
        output_log_file = std::fopen(name.c_str(), "w");
}

// Effects that another module reads from a switch of its own.
std::uint8_t* module_switch(int kind)
{
    // Null means that the entry in effect_switch is enough for this kind.
    switch (kind) {
    case 17: return &no_error_boxes_switch;
    case 21: return &status_bar_switch;
    case 22: return &tips_at_start_switch;
    case 25: return &startup_command_switch;
    default: return nullptr;
    }
}

}  // namespace

int layout_preferences()
{
    int offset = 0;
    // Walks the rows in table order, so a row's offset depends on the rows before it. Code should
    // go by preference numbers and not by remembered offsets.
    for (PreferenceDescriptor& d : pref_descriptors) {
        if (d.type == 0) {
            // An unused row takes no room; the next used row starts from the same offset.
            d.offset = static_cast<std::int16_t>(offset);
            continue;
        }
        int es = element_size(d);
        // Rounds up to a multiple of the element size: an 8-byte real after 12 used bytes would
        // start at (12 + 7) / 8 * 8 = 16.
        offset = (offset + es - 1) / es * es;
        // A missing second dimension counts as 1. Preference 14 takes 4 * 41 * 7 = 1148 bytes, the
        // 256 pens take 1024.
        int size = d.dim1 == 0 ? es : es * d.dim1 * (d.dim2 ? d.dim2 : 1);
        // Tested before the offset is narrowed to 16 bits. On failure pref_storage is left as it
        // was, so a failed first layout leaves the preferences unreadable.
        if (offset + size > kPreferenceBlockLimit)
            return -1;
        d.offset = static_cast<std::int16_t>(offset);
        offset += size;
    }
    // Fills the block with zeros, so laying out again discards the values kept in it; switches
    // bound to other modules keep theirs.
    storage_block.assign(static_cast<std::size_t>(offset), 0);
    pref_storage = storage_block.data();
    pref_storage_size = offset;
    return 0;
}

// Finds an element by row: in preference 14, i = 2 and j = 3 lie (2 * 7 + 3) * 4 = 68 bytes past
// the offset. Indexes are not range-checked here, so a caller must have passed them through
// index_ok or know that they fit. A text without a second dimension ignores both indexes, because
// its first dimension is its length.
void* pref_element_address(int n, int i, int j)
{
    if (!valid(n))
        return nullptr;
    const PreferenceDescriptor& d = pref_descriptors[n];
    if (std::uint8_t* b = bound_storage(n))
        return b;
    std::uint8_t* p = pref_storage + d.offset;
    int es = element_size(d);
    if (d.type == kPrefChar)
        return d.dim2 ? p + i * d.dim2 : p;
    if (d.dim1 == 0)
        return p;
    return d.dim2 ? p + (i * d.dim2 + j) * es : p + i * es;
}

// Gives 0 for an unknown number. The type is not checked, so n must be an integer preference: four
// bytes are copied whatever the row holds.
std::int32_t pref_int(int n, int i, int j)
{
    std::int32_t v = 0;
    if (void* p = pref_element_address(n, i, j))
        std::memcpy(&v, p, sizeof v);
    return v;
}

double pref_real(int n, int i, int j)
{
    double v = 0;
    if (void* p = pref_element_address(n, i, j))
        std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint8_t pref_flag(int n)
{
    void* p = pref_element_address(n, 0, 0);
    return p ? *static_cast<std::uint8_t*>(p) : 0;
}

// Returns the live text and not a copy, so the next set changes what the pointer shows. Flags and
// unknown numbers give null.
char* pref_string(int n, int i)
{
    if (!valid(n) || pref_descriptors[n].dim1 == 0)
        return nullptr;
    return static_cast<char*>(pref_element_address(n, i, 0));
}

// The plain store, without size limits, messages or hooks. set_pref_int goes through it once its
// own checks are done.
int set_pref_int_element(int n, std::int32_t value, int i, int j)
{
    if (!valid(n) || pref_descriptors[n].type != kPrefInt)
        return -1;
    const PreferenceDescriptor& d = pref_descriptors[n];
    if (!index_ok(d, i, j))
        return -1;
    std::memcpy(pref_element_address(n, i, j), &value, sizeof value);
    return 0;
}

bool table_size_limits(int n, int* low, int* high)
{
    if (n == kPrefMaxSurfaces) {
        *low = kMinSurfaces;
        *high = kMaxSurfacesLimit;
        return true;
    }
    if (n == kPrefMaxWavelengths) {
        *low = kMinWavelengths;
        *high = kMaxWavelengthsLimit;
        return true;
    }
    return false;
}

// Returns 0 when stored or parked, -1 for a wrong number, type or index, and -9998 when a message
// has already been formatted, which callers pass on unchanged.
int set_pref_int(int n, std::int32_t value, int i, int j)
{
    // A size that holds no lens (or cannot be allocated) would make every later start fail.
    int low = 0, high = 0;
    if (table_size_limits(n, &low, &high) && (value < low || value > high)) {
        format_message_string(kTableSizeMessage,
                              {fmt_text(pref_descriptors[n].name), fmt_int(value), fmt_int(low), fmt_int(high)});
        return -9998;
    }
    // The size check above comes first, so a parked value is within its limits too. The stored
    // preference is left alone and the user is told to restart.
    if ((n == kPrefMaxSurfaces || n == kPrefMaxWavelengths) && tables_in_use) {
        (n == kPrefMaxSurfaces ? pending_max_surfaces : pending_max_wavelengths) = value;
        show_restart_message();
        return 0;
    }
    // The resize is tried before anything is stored, so a refused size leaves both the preference
    // and the pending value as they were.
    if (n == kPrefMaxSpdRays && tables_in_use) {
        int e = preference_hooks.resize_ray_set ? preference_hooks.resize_ray_set(value) : 0;
        if (e) {
            format_message_string(kRaySetMessage, {fmt_int(value)});
            return -9998;
        }
        pending_max_spd_rays = value;
    }
    int e = set_pref_int_element(n, value, i, j);
    if (e)
        return e;
    // The hook gets the whole sequence of 256, even when a single element changed.
    if (n == kPrefPenSequence && preference_hooks.set_pen_sequence)
        preference_hooks.set_pen_sequence(static_cast<int*>(pref_element_address(n, 0, 0)), 256);
    if (n == kPrefPenWidth && preference_hooks.set_pen_width)
        preference_hooks.set_pen_width(value);
    return 0;
}

int set_pref_real(int n, double value, int i, int j)
{
    if (!valid(n) || pref_descriptors[n].type != kPrefReal || !index_ok(pref_descriptors[n], i, j))
        return -1;
    // Infinities and NaN are refused here with a message that names the preference.
    if (!std::isfinite(value)) {
        format_message_string(kNotFiniteMessage, {fmt_text(pref_descriptors[n].name)});
        return -9998;
    }
    std::memcpy(pref_element_address(n, i, j), &value, sizeof value);
    return 0;
}

int pref_effect_kind(int n)
{
    return n >= 0 && n < kPreferenceCount ? pref_descriptors[n].effect : 0;
}

// Stores 0 or 1 and then runs the effect, even when the value is unchanged; a caller that wants no
// repeated effect has to compare first, as settings_command does. A number that is not a flag is
// ignored and also gives 0.
int set_pref_flag(int n, int value)
{
    if (!valid(n) || pref_descriptors[n].type != kPrefChar || pref_descriptors[n].dim1 != 0)
        return 0;
    std::uint8_t v = value ? 1 : 0;
    *static_cast<std::uint8_t*>(pref_element_address(n, 0, 0)) = v;
    set_boolean_preference(n, pref_effect_kind(n), v);
    return 0;
}

bool text_output_enabled() { return output_prefs.output_enabled != 0; }

void set_text_output_enabled(bool on)
{
    // Before the layout the setter would ignore the call, so the byte is written directly, without
    // any effect.
    if (valid(kPrefOutputEnabled))
        set_pref_flag(kPrefOutputEnabled, on ? 1 : 0);
    else
        output_prefs.output_enabled = on ? 1 : 0;
}

int set_pref_flag_hook(int n, int value)
{
    return set_pref_flag(n, value);
}

int set_pref_string(int n, const char* text, int i)
{
    if (!valid(n) || pref_descriptors[n].type != kPrefChar || pref_descriptors[n].dim1 == 0)
        return -1;
    const PreferenceDescriptor& d = pref_descriptors[n];
    if (!text)
        text = "";
    int capacity = d.dim2 ? d.dim2 : d.dim1;
    if (d.dim2 && (i < 0 || i >= d.dim1))
        return -1;
    // The terminator needs a place, so a 260-character preference holds at most 259. A longer text
    // is refused, not cut.
    if (static_cast<int>(std::strlen(text)) >= capacity)
        return -1;
    char* dst = pref_string(n, i);
    // The file is read before its name is stored, so the preference keeps the old name when
    // reading fails. A name without a dot gets the ending: "mine" becomes "mine.tgl".
    if (n == kPrefTestGlassFile) {
        std::string name = text;
        if (name.find('.') == std::string::npos)
            name += ".tgl";
        if (static_cast<int>(name.size()) >= capacity)
            return -1;
        int r = preference_hooks.read_test_glass_file ? preference_hooks.read_test_glass_file(name.c_str()) : 0;
        // A nonzero result serves as the message number. The old file is then read again, since
        // the failed attempt may have disturbed the glasses loaded from it.
        if (r) {
            format_message_string(r, {fmt_text(name.c_str())});
            if (preference_hooks.read_test_glass_file && *dst)
                preference_hooks.read_test_glass_file(dst);
            return -9998;
        }
        std::snprintf(dst, static_cast<std::size_t>(capacity), "%s", name.c_str());
        return 0;
    }
    // memmove, because the text may be this preference's own storage, as returned by pref_string.
    std::memmove(dst, text, std::strlen(text) + 1);
    switch (n) {
    case kPrefLensFile:
        if (*dst) {
            const char* slash = std::strrchr(dst, '/');
            const char* back = std::strrchr(dst, '\\');
            // Takes the later of the two separators, so mixed paths work: title "Triplet" with
            // "c:\work/a.len" shows as "Triplet [a.len]".
            const char* file = std::max(slash, back);
            file = file ? file + 1 : dst;
            const char* title = preference_hooks.lens_title ? preference_hooks.lens_title() : "";
            std::string t = std::string(title ? title : "") + " [" + file + "]";
            set_main_and_editor_titles(t.c_str(), nullptr);
            flag_set(kLensFileBit);
        } else {
            set_main_and_editor_titles(message_text(kMainTitleMessage), nullptr);
            flag_clear(kLensFileBit);
        }
        break;
    // Both folder preferences move the one current folder of the process, so whichever is set last
    // decides it.
    case kPrefCurrentDirectory:
    case kPrefCurrentTextDirectory:
        if (*dst) {
            std::string path = pf::native_path(dst);
            if (chdir(path.c_str()) != 0) {
                // A folder that cannot be entered stays the preference's text; the current
                // folder is unchanged.
            }
        }
        break;
    case 69: case 70: case 71: case 72:
        if (preference_hooks.set_recent_file) {
            const char* p = std::strstr(dst, "len\\");
            if (!p)
                p = std::strstr(dst, "len/");
            preference_hooks.set_recent_file(n - 69, p ? p + 4 : dst);
        }
        break;
    case kPrefCompilerOptions:
        // Cannot be cut: the preference holds at most 127 characters and the fixed part adds 36,
        // which fits into 192 bytes.
        std::snprintf(compiler_option_text, sizeof compiler_option_text,
                      "%s -D _VORN_PELL_ -D _OPENGL_GRAPHICS_", dst);
        break;
    case kPrefTextEditor:
        std::snprintf(outside_editor_path, sizeof outside_editor_path, "%s", dst);
        break;
    default:
        break;
    }
    return 0;
}

// Applies a flag that set_pref_flag has already stored: first the menu items showing it, then the
// effect of its kind. It does not write the preference's own byte in the block.
void set_boolean_preference(int n, int kind, int value)
{
    if (!toggle_in_progress) {
        for (int k = 0; k < option_item_count && k < kMaxOptionItems; ++k)
            if (option_items[k].preference == n)
                option_items[k].state = value ? 1 : 0;
    }
    std::uint8_t v = value ? 1 : 0;
    // Kind 0 marks a preference without an effect, so the menu update above is all that happens
    // for it.
    if (kind <= 0 || kind >= kEffectKinds)
        return;
    switch (kind) {
    case 2:
        effect_switch[kind] = v;
        apply_log_switch(v);
        break;
    case 4:
        effect_switch[kind] = v;
        debug_mode = v;
        break;
    // Recorded at once even while the program runs, with a message that a restart is needed;
    // compare kind 20.
    case 6:
        if (app_running)
            show_restart_message();
        effect_switch[kind] = v;
        break;
    case 7:
        effect_switch[kind] = 1;  // the button bars are always created
        break;
    // The switch is set before the palette is rebuilt, so a hook that reads it finds the new
    // value.
    case 8:
        effect_switch[kind] = v;
        if (app_running && preference_hooks.build_pen_palette)
            preference_hooks.build_pen_palette();
        break;
    case 10:
        effect_switch[kind] = v;
        if (app_running)
            show_message(kBlackAndWhiteMessage);
        break;
    // While the program runs, the switch keeps the value it started with and the stored preference
    // alone changes.
    case 20:
        if (app_running)
            show_restart_message();
        else
            effect_switch[kind] = v;
        break;
    default:
        effect_switch[kind] = v;
        if (std::uint8_t* s = module_switch(kind))
            *s = v;
        break;
    }
}

void toggle_preference(int item)
{
    if (item < 0 || item >= option_item_count || item >= kMaxOptionItems)
        return;
    OptionItem& it = option_items[item];
    // The item is flipped first and its new state becomes the preference. The guard must be
    // cleared afterwards, or later changes from commands would no longer reach the menu.
    it.state = !it.state;
    toggle_in_progress = true;
    set_pref_flag_hook(it.preference, it.state);
    toggle_in_progress = false;
}

namespace {

// Indexes as the preference commands read them (arguments 1 and 2 for a table, 3 for a list);
// -1 where absent.
void command_indexes(const PreferenceDescriptor& d, int& i, int& j)
{
    // A plain text has a first dimension but gets no index, because that dimension is its length.
    // The list index comes from argument 3, apart from the table's pair.
    i = j = -1;
    if (d.type != kPrefChar && d.dim2) {
        i = argument_int(1);
        j = argument_int(2);
    } else if (d.dim1 && (d.type != kPrefChar || d.dim2)) {
        i = argument_int(3);
    }
}

// The type a preference variable reports: 4 for a text.
int variable_type(int n)
{
    const PreferenceDescriptor& d = pref_descriptors[n];
    return d.type == kPrefChar && d.dim1 ? 4 : d.type;
}

}  // namespace

void* preference_argument_address()
{
    int n = argument_int(0);
    if (!valid(n))
        return nullptr;
    int i, j;
    command_indexes(pref_descriptors[n], i, j);
    return pref_element_address(n, std::max(i, 0), std::max(j, 0));
}

void* preference_variable_address(int n, int* type)
{
    // Gives the highest index of the first (8001) or second (8002) dimension of the preference
    // named by argument 0: 40 and 6 for preference 14. A missing dimension or an unknown number
    // gives -1.
    if (n == 8001 || n == 8002) {
        int p = argument_int(0);
        const PreferenceDescriptor* d = valid(p) ? &pref_descriptors[p] : nullptr;
        index_bound = d ? (n == 8001 ? d->dim1 : d->dim2) - 1 : -1;
        if (type)
            *type = kPrefInt;
        return &index_bound;
    }
    // The element is chosen by the command arguments, while the last branch takes n itself as the
    // preference and gives its first element.
    if (n == 8003) {
        n = argument_int(0);
        if (!valid(n))
            return nullptr;
        if (type)
            *type = variable_type(n);
        return preference_argument_address();
    }
    if (!valid(n))
        return nullptr;
    if (type)
        *type = variable_type(n);
    return pref_element_address(n, 0, 0);
}

int set_preference_command()
{
    int n = argument_int(0);
    if (!valid(n))
        return kPreferenceFailure;
    const PreferenceDescriptor& d = pref_descriptors[n];
    int i, j;
    command_indexes(d, i, j);
    i = std::max(i, 0);
    j = std::max(j, 0);
    int e;
    // The value has its own argument slot for each type: 5 for integers, 4 for reals, 6 for texts
    // and 7 for flags.
    if (d.type == kPrefInt)
        e = set_pref_int(n, argument_int(5), i, j);
    else if (d.type == kPrefReal)
        e = set_pref_real(n, argument_real(4), i, j);
    else if (d.dim1)
        e = set_pref_string(n, argument_text(6), i);
    else
        e = set_pref_flag(n, argument_int(7));
    // This code means that the message is already formatted, so it must not be replaced by the
    // general failure.
    if (e == -9998)
        return e;
    if (e)
        return kPreferenceFailure;
    if (n == kPrefTestGlassFile && preference_hooks.test_glass_count) {
        int count = preference_hooks.test_glass_count();
        if (count > 0)
            show_message(kTestGlassesMessage, {fmt_text(pref_string(n)), fmt_int(count)});
    }
    return 0;
}

int settings_command()
{
    // Preference numbers in the order of arguments 0 to 4.
    static const int flags[5] = {45, 51, 42, 41, 53};
    for (int k = 0; k < 5; ++k) {
        int v = argument_int(k) ? 1 : 0;
        // Unchanged flags are skipped, because setting one runs its effect again: number 53, for
        // example, would show its message.
        if (v != pref_flag(flags[k]))
            set_pref_flag(flags[k], v);
    }
    // The present scale is the fallback, so leaving the argument out changes nothing.
    double scale = argument_real_or(5, pref_real(4));
    if (scale != pref_real(4))
        set_pref_real(4, scale);
    std::string pens = argument_text(6);
    int length = 0;
    // No pens given means the sequence 1 to 8.
    if (pens.empty()) {
        for (int k = 0; k < 8; ++k)
            set_pref_int(kPrefPenSequence, k + 1, k);
        length = 8;
    } else {
        for (char ch : pens) {
            // Stops at 255 pens so that the closing zero still fits into the 256 elements.
            if (length >= 255)
                break;
            // Letters become pen numbers regardless of case: "aCb" gives 97 - 96 = 1, then 3, then
            // 2.
            int c = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(ch)));
            set_pref_int(kPrefPenSequence, c - 96, length++);
        }
    }
    // Zero marks the end, so longer leftovers from an earlier sequence are not taken as part of
    // this one.
    set_pref_int(kPrefPenSequence, 0, length);
    return 0;
}

namespace {

// The preference's name from the preference list (underscores shown as blanks), or its own.
std::string preference_list_name(int n)
{
    std::string name;
    load_list(kPreferenceListRecord);
    // The number is compared because the load may not have made this list the current one; the
    // table's own name then serves.
    if (current_list_number == kPreferenceListRecord) {
        for (int k = 0; k < current_list_count; ++k)
            if (current_list[k].value && std::atoi(current_list[k].value) == n && current_list[k].name) {
                name = current_list[k].name;
                break;
            }
    }
    if (name.empty() && pref_descriptors[n].name)
        name = pref_descriptors[n].name;
    for (char& c : name)
        if (c == '_')
            c = ' ';
    return name;
}

std::string on_off_name(bool on)
{
    load_list(kOnOffList);
    // The first entry stands for on and the second for off, with English words when the list is
    // not there.
    if (current_list_number == kOnOffList && current_list_count >= 2)
        return current_list[on ? 0 : 1].name;
    return on ? "on" : "off";
}

}  // namespace

int show_preference_command()
{
    int n = argument_int(0);
    if (!valid(n))
        return kPreferenceFailure;
    const PreferenceDescriptor& d = pref_descriptors[n];
    std::string line = preference_list_name(n);
    int i, j;
    command_indexes(d, i, j);
    char buf[300];
    if (i >= 0) {
        std::snprintf(buf, sizeof buf, "[%d]", i);
        line += buf;
    }
    if (j >= 0) {
        std::snprintf(buf, sizeof buf, "[%d]", j);
        line += buf;
    }
    // Checked before a value is read. An absent index shows as no bracket and reads element 0.
    if (i >= 0 && !index_ok(d, i, j < 0 ? 0 : j))
        return kPreferenceFailure;
    int ii = std::max(i, 0), jj = std::max(j, 0);
    line += " = ";
    if (d.type == kPrefReal)
        line += format_real(pref_real(n, ii, jj), 2, 0);
    else if (d.type == kPrefInt)
        line += std::to_string(pref_int(n, ii, jj));
    else if (d.dim1)
        line += pref_string(n, ii);
    else
        line += on_off_name(pref_flag(n));
    show_message(kShowPreferenceMessage, {fmt_text(line.c_str())});
    return 0;
}

namespace {

int value_command(int wanted)
{
    int n = argument_int(0);
    if (!valid(n))
        return kWrongPreferenceType;
    const PreferenceDescriptor& d = pref_descriptors[n];
    // For the flag query the type alone is not enough: texts share it, and their nonzero first
    // dimension rules them out.
    bool ok = wanted == kPrefChar ? d.type == kPrefChar && d.dim1 == 0 : d.type == wanted;
    if (!ok)
        return kWrongPreferenceType;
    int i, j;
    command_indexes(d, i, j);
    if (i >= 0 && !index_ok(d, i, j < 0 ? 0 : j))
        return kPreferenceFailure;
    int ii = std::max(i, 0), jj = std::max(j, 0);
    if (wanted == kPrefReal)
        return_real(pref_real(n, ii, jj));
    else if (wanted == kPrefInt)
        return_int(pref_int(n, ii, jj));
    else
        return_char(static_cast<char>(pref_flag(n)));
    return 0;
}

}  // namespace

int preference_real_value() { return value_command(kPrefReal); }
int preference_int_value() { return value_command(kPrefInt); }
int preference_flag_value() { return value_command(kPrefChar); }

// Back to the state before the layout: reads give zeros until layout_preferences runs again,
// except through the output layer's own record, which gets its defaults back.
void preferences_reset()
{
    storage_block.clear();
    pref_storage = nullptr;
    pref_storage_size = 0;
    std::memset(effect_switch, 0, sizeof effect_switch);
    tables_in_use = 0;
    pending_max_surfaces = pending_max_wavelengths = pending_max_spd_rays = 0;
    compiler_option_text[0] = 0;
    outside_editor_path[0] = 0;
    output_prefs = OutputPreferences{};
    no_error_boxes_switch = 0;
}

}  // namespace vr
