// Preferences: 111 numbered, typed program settings (integers, reals, flags and texts, some of
// them arrays) in one storage block, read through typed getters and changed through typed
// setters that apply their side effects. The numbers are fixed: outside definition and list
// files name preferences by number.
#pragma once
#include <cstdint>

namespace vr {

constexpr int kPreferenceCount = 111;
constexpr int kPrefInt = 1, kPrefReal = 2, kPrefChar = 3;
constexpr int kPreferenceBlockLimit = 32767;

struct PreferenceDescriptor {
    std::uint8_t type;  // 0 for the unused numbers
    std::int16_t dim1;  // 0 scalar; elements (rows); a text's capacity with its terminating zero
    std::int16_t dim2;  // 0, columns, or each text's capacity in an array of texts
    std::int16_t offset;
    const char* name;
    std::uint8_t effect;  // the flag effect kind of set_boolean_preference
};
extern PreferenceDescriptor pref_descriptors[kPreferenceCount];
extern std::uint8_t* pref_storage;
extern int pref_storage_size;

// Named numbers used across the program.
enum PreferenceNumber : int {
    kPrefMaxVariables = 5, kPrefMaxOperands = 6, kPrefMaxSurfaces = 8, kPrefMaxWavelengths = 9,
    kPrefMaxSpdRays = 10, kPrefPrintDestination = 11, kPrefPlotDestination = 12,
    kPrefWindowGeometry = 14, kPrefPenSequence = 15, kPrefPenWidth = 17, kPrefStatusBarField = 18,
    kPrefStartupTip = 22, kPrefPageMode = 30, kPrefOutputEnabled = 31, kPrefOutputLog = 32,
    kPrefOutputEcho = 33, kPrefDebugMode = 34, kPrefLensFile = 36, kPrefEditFile = 37,
    kPrefCurrentDirectory = 38, kPrefCurrentTextDirectory = 39, kPrefDataDirectory = 43,
    kPrefPublicDirectory = 44, kPrefPrintFile = 48, kPrefPlotFile = 49, kPrefRevertEnable = 50,
    kPrefLensAutoOpen = 52, kPrefOutputText = 65, kPrefNoErrorBoxes = 67,
    kPrefTempDirectory = 73, kPrefTestGlassFile = 76, kPrefVersionNumber = 77,
    kPrefCompilerOptions = 78, kPrefPrivateDirectory = 82, kPrefTextEditor = 85,
};

// Program-wide bytes that the code of each flag effect kind tests, indexed by the kind. The
// output, log, echo, page-mode, print-zero, output-text, trim and five-place switches are the
// output layer's own preference bytes, the no-error-boxes switch the message line's.
constexpr int kEffectKinds = 26;
extern std::uint8_t effect_switch[kEffectKinds];

// Set by the first command after start-up; while set, table-size changes are held.
extern std::uint8_t tables_in_use;
extern int pending_max_surfaces, pending_max_wavelengths, pending_max_spd_rays;
// The compiler option text (the preference text with the program's defines) and the outside
// editor's path.
extern char compiler_option_text[192];
extern char outside_editor_path[260];

// What other subsystems do for the preferences' side effects; the program installs them.
struct PreferenceHooks {
    void (*set_pen_sequence)(const int* pens, int count) = nullptr;
    void (*set_pen_width)(int width) = nullptr;
    int (*resize_ray_set)(int rays) = nullptr;                   // 0 or a failure
    int (*read_test_glass_file)(const char* name) = nullptr;     // 0 or a message number
    int (*test_glass_count)() = nullptr;
    const char* (*lens_title)() = nullptr;
    void (*set_recent_file)(int index, const char* text) = nullptr;
    void (*build_pen_palette)() = nullptr;
};
extern PreferenceHooks preference_hooks;

int layout_preferences();
void* pref_element_address(int n, int i, int j);

std::int32_t pref_int(int n, int i = 0, int j = 0);
double pref_real(int n, int i = 0, int j = 0);
std::uint8_t pref_flag(int n);
char* pref_string(int n, int i = 0);

// The sizes of the lens tables: at least room for a lens (the object, one surface and the image;
// one wavelength), at most what surface numbers (16 bits) and the tables can hold. Their
// defaults are the ini file's.
constexpr int kMinSurfaces = 2, kMaxSurfacesLimit = 32767, kDefaultMaxSurfaces = 150;
constexpr int kMinWavelengths = 1, kMaxWavelengthsLimit = 32767, kDefaultMaxWavelengths = 25;
// True for the table-size preferences, with their limits.
bool table_size_limits(int n, int* low, int* high);

// 0, -1 (index out of range, text too long), or -9998 after a reported failure (a table size
// outside its limits, a real that is not finite: the pending error text names it).
int set_pref_int(int n, std::int32_t value, int i = 0, int j = 0);
int set_pref_int_element(int n, std::int32_t value, int i = 0, int j = 0);
int set_pref_real(int n, double value, int i = 0, int j = 0);
int set_pref_flag(int n, int value);
int set_pref_string(int n, const char* text, int i = 0);
void set_boolean_preference(int n, int kind, int value);
void toggle_preference(int item);
int pref_effect_kind(int n);

// The preference-address hook: n 8001 / 8002 the upper bounds of the index arguments of the
// running preference command, 8003 the element its arguments name, else preference n.
void* preference_variable_address(int n, int* type);
void* preference_argument_address();

// Command handlers.
int set_preference_command();
int settings_command();
int show_preference_command();
int preference_real_value();
int preference_int_value();
int preference_flag_value();

// The output switch (flag preference 31), which quiet stretches of other modules turn off and
// back on: set as the preference is, so a menu item bound to it follows; before the
// preferences are laid out, only the output layer's byte.
bool text_output_enabled();
void set_text_output_enabled(bool on);

// The flag-preference setter of the application hooks.
int set_pref_flag_hook(int n, int value);

// Frees and forgets the block (tests).
void preferences_reset();

}  // namespace vr
