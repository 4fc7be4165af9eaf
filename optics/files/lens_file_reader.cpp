/*
 * Reads a lens file by running its lines as commands, and provides the guard that marks such
 * reading. read_lens_file looks for the header, passes each further line to the command
 * interpreter under the guard, and reports failing lines without giving up the file. A file is
 * refused when its first line has no header word or when its lens is too large. After the guard
 * has ended, the clean-up, the lens setup and the upgrade of old files run in that order. The
 * header found is kept for others to look at.
 */
#include "optics/files/lens_file_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

// Replaced after each read, also when the file was refused; it then holds whatever had been found
// up to that point.
LensFileHeader last_lens_file_header;
void (*upgrade_drawing_field_points_hook)() = nullptr;

namespace {
OutsideReader current_reader = OutsideReader::LensFile;
constexpr int kPrefDiagnostics = 35;
}  // namespace

// Saves the three values it is about to change, so guards can be nested: an inner one hands back
// the outer one's reader and state.
OutsideFileGuard::OutsideFileGuard(OutsideReader reader)
    : bit_was_set_(flag_test(kBitReadingFile) != 0), reading_was_(reading_lens_file), previous_(current_reader)
{
    current_reader = reader;
    reading_lens_file = 1;
    flag_set(kBitReadingFile);
}

OutsideFileGuard::~OutsideFileGuard()
{
    reading_lens_file = reading_was_;
    // The bit is cleared only by the guard that set it; an inner guard ending early would
    // otherwise lift the rule for the outer reader.
    if (!bit_was_set_)
        flag_clear(kBitReadingFile);
    current_reader = previous_;
}

OutsideReader OutsideFileGuard::current() { return current_reader; }

// The text is compared as a number: "5.20" is old and "5.3" is not. Text that does not begin with
// a number reads as 0 and so counts as old.
bool lens_file_version_is_old(const char* version)
{
    return std::strtod(version, nullptr) <= 5.2;
}

namespace {

bool starts_with(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// The version word and the three sums after the header's leading words; the version is read
// into a bounded buffer whatever the line holds.
void read_header_fields(const char* rest, char* version, std::size_t size, LensFileHeader& h)
{
    // Sums missing from the line stay 0, and a missing version stays empty.
    int len = 0, ope = 0, opc = 0;
    char word[32] = "";
    std::sscanf(rest, "%31s %d %d %d", word, &len, &ope, &opc);
    std::snprintf(version, size, "%s", word);
    h.len = static_cast<unsigned>(len);
    h.ope = static_cast<unsigned>(ope);
    h.opc = static_cast<unsigned>(opc);
}

// Reading runs with output off, so it is switched on for the report and then put back.
void print_line_error(int number, const std::string& text)
{
    const bool was = text_output_enabled();
    set_text_output_enabled(true);
    char head[48];
    std::snprintf(head, sizeof head, "Error at line %d:\n  ", number);
    output_text(head);
    output_text(text.c_str());
    output_text("\n\n");
    set_text_output_enabled(was);
}

// Takes the number after the last blank: LEN NEW "Title" 100 12 gives 12. A line without a blank
// gives 0, which never exceeds the limit.
int image_surface_of(const std::string& line)
{
    const std::size_t blank = line.find_last_of(' ');
    return blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
}

}  // namespace

int read_lens_file(std::string* title)
{
    const bool text_was = text_output_enabled();
    set_text_output_enabled(false);
    LensFileHeader header;
    // Preset for files whose header gives no version to take. With the older header form this
    // value stays, so those files count as old and are upgraded.
    std::snprintf(lens_file_version, sizeof lens_file_version, "3.00");
    int result = 0;
    {
        // The block ends the guard before the lens setup further down, because setup while a file
        // is being read leaves the glasses unresolved.
        OutsideFileGuard guard(OutsideReader::LensFile);
        bool title_taken = false, in_section = false;
        int number = 0;
        std::string line;
        while (read_line(line)) {
            ++number;
            if (!header.seen) {
                if (starts_with(line, "// VORN")) {
                    char v[32];
                    read_header_fields(line.c_str() + 7, v, sizeof v, header);
                    std::snprintf(lens_file_version, sizeof lens_file_version, "%s", v);
                    header.seen = true;
                } else if (starts_with(line, "VORN")) {
                    char v[32];
                    read_header_fields(line.c_str() + 4, v, sizeof v, header);
                    header.seen = true;  // the older form: its version is not taken
                }
                if (header.seen) {
                    header.upgrade = lens_file_version_is_old(lens_file_version);
                    if (pref_flag(kPrefDiagnostics)) {
                        set_text_output_enabled(true);
                        char b[160];
                        std::snprintf(b, sizeof b, "\nVersion: %s\nChecksums: LEN=%u, OPE=%u, OPC=%u\n",
                                      lens_file_version, header.len, header.ope, header.opc);
                        output_text(b);
                        set_text_output_enabled(false);
                    }
                    // The header line is neither run as a command nor taken as the title.
                    continue;
                }
            }
            if (title && header.seen && !title_taken && starts_with(line, "// ")) {
                *title = line.substr(3);
                title_taken = true;
            }
            // Only the first line can refuse a file for its header. If it holds the word in one of
            // three spellings but not at its start, it is skipped and the header may still come
            // later.
            if (!header.seen && number == 1) {
                if (line.find("VORN") != std::string::npos || line.find("vorn") != std::string::npos ||
                    line.find("Vorn") != std::string::npos)
                    continue;
                format_message_string(kMsgNoHeader);
                result = kShownMessage;
                break;
            }
            // Checked before the line runs, so a lens that is too large never starts to replace
            // the current one.
            if (starts_with(line, "LEN NEW") && image_surface_of(line) > max_surfaces) {
                format_message_string(kMsgTooManySurfaces, {fmt_int(max_surfaces)});
                result = kShownMessage;
                break;
            }
            // Lens data does not count as a section here: after a failing lens line, the next line
            // is still tried.
            if (starts_with(line, "CFG NEW") || starts_with(line, "RST NEW") || starts_with(line, "SDS NEW") ||
                starts_with(line, "OPE NEW") || starts_with(line, "VAR NEW"))
                in_section = true;
            const int e = execute_command_string(line.c_str(), 0);
            if (e == 0) {
                if (starts_with(line, "END"))
                    in_section = false;
                continue;
            }
            print_line_error(number, line);
            if (in_section) {
                // The rest of a failing section would only fail on: skip to its end.
                while (read_line(line)) {
                    ++number;
                    if (starts_with(line, "END"))
                        break;
                }
                // The skipped lines took the file's own "END" with them, so it is run here to
                // close the section; this also covers a file that stops before its "END".
                execute_command_string("END", 0);
                in_section = false;
            }
        }
        close_read_file();
    }
    set_text_output_enabled(text_was);
    last_lens_file_header = header;
    // The clean-up runs only for an accepted file and its failure becomes the result, while the
    // setup below runs after a refusal too.
    if (result == 0)
        result = fold_nsg_thickness();
    lens_setup();
    // Comes after the setup, so the upgrade works on a lens that is already set up.
    if (header.upgrade && upgrade_drawing_field_points_hook)
        upgrade_drawing_field_points_hook();
    return result;
}

}  // namespace vr
