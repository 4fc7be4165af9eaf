// The ini file "vorn.ini" in the data folder: the preferences carried from one run to the next,
// in the sections "Program", "Lens", "Graphics" and "Optimization". Unknown sections, keys and
// comments of the file are kept when it is written.
#pragma once
#include <string>

namespace vr {

constexpr char kIniFileName[] = "vorn.ini";

// Reads every key into its preference through the typed setters (a missing key gives its
// default, an unreadable value the default too).
void read_ini_file(const std::string& path);
void write_ini_file(const std::string& path);

double ini_read_real(const char* section, const char* key, double fallback, const std::string& path);
int ini_read_int(const char* section, const char* key, int fallback, const std::string& path);
// The text in one shared 1024-byte buffer, valid until the next call.
const char* ini_read_string(const char* section, const char* key, const char* fallback, const std::string& path);
int ini_read_flag(const char* section, const char* key, int fallback, const std::string& path);
void ini_write_real(const char* section, const char* key, double value, const std::string& path);
void ini_write_int(const char* section, const char* key, int value, const std::string& path);
void ini_write_string(const char* section, const char* key, const char* text, const std::string& path);
void ini_write_flag(const char* section, const char* key, int flag, const std::string& path);

// The fifth geometry value of window-table entry i when its key is missing or incomplete.
int default_geometry_setting(int entry);

}  // namespace vr
