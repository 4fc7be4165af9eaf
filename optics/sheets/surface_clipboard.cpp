#include "optics/sheets/surface_clipboard.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_insertion.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "platform/window_model.h"

namespace vr {

// The surface insertion of the lens data (its header and lens entry's share a message name).
int insert_surface(int position);

namespace {

bool begins_with_nxt(const std::string& line) { return strncasecmp(line.c_str(), "NXT", 3) == 0; }

// While the pasted lines run they are lens-entry lines: they act on the current surface, print
// nothing and leave the lens setup to the end, as the lines of an inserted lens file do.
struct PasteContext {
    int entry_was = flag_test(kBitLensEntry);
    int sheet_was = flag_test(kBitQuiet);
    bool text_was = pref_flag(kPrefOutputEnabled) != 0;
    bool pushed = false;
    PasteContext()
    {
        flag_set(kBitLensEntry);
        flag_clear(kBitQuiet);
        const int before = command_context.count;
        pushed = push_command_context('L') == 0 && command_context.count > before;
        set_pref_flag(kPrefOutputEnabled, 0);
    }
    ~PasteContext()
    {
        if (pushed) pop_command_context();
        if (!entry_was) flag_clear(kBitLensEntry);
        if (sheet_was) flag_set(kBitQuiet);
        if (text_was) set_pref_flag(kPrefOutputEnabled, 1);
    }
};

}  // namespace

void put_surface_clipboard(const char* text, std::size_t size)
{
    pf::clipboard_set_data(kSurfaceClipboardFormat, std::string(text, size));
}

bool read_surface_clipboard(std::string& buffer)
{
    std::string bytes;
    if (!pf::clipboard_data(kSurfaceClipboardFormat, &bytes) || bytes.empty()) return false;
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    buffer = std::move(bytes);
    return true;
}

void copy_surfaces_to_clipboard(int first, int last)
{
    string_buffer.clear();
    // String mode is on only while the copy writes: the change checks of the sheet run the
    // writer in counting mode, and string mode would take their characters.
    const std::uint8_t was = string_mode;
    string_mode = 1;
    for (int s = first; s <= last; ++s) write_surface(s, "NXT");
    string_mode = was;
    put_surface_clipboard(string_buffer.c_str(), string_buffer.size() + 1);
}

int split_paste_lines(std::string_view text, std::vector<std::string>* lines, int* bad_line)
{
    lines->clear();
    *bad_line = 0;
    std::string line;
    bool quoted = false;
    auto finish = [&]() {
        const bool blank = line.find_first_not_of(' ') == std::string::npos;
        if (!blank) lines->push_back(line);
        line.clear();
    };
    bool escaped = false;  // the character after a backslash inside quotes is taken as it is
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\0') break;
        if (c < 0x20 && c != '\t') {
            lines->clear();
            return kMsgPasteDamaged;
        }
        if (escaped) {
            escaped = false;
        } else if (c == ';' && !quoted) {
            finish();
            continue;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted) {
            escaped = true;
        }
        line += static_cast<char>(c);
        if (line.size() > kPasteLineLimit) {
            *bad_line = static_cast<int>(lines->size()) + 1;
            lines->clear();
            return kMsgPasteLineTooLong;
        }
    }
    if (quoted) {
        lines->clear();
        return kMsgPasteDamaged;
    }
    finish();
    // Every copy starts with a surface of its own: lines before the first "NXT" would change
    // the surface in front of the paste.
    if (!lines->empty() && !begins_with_nxt(lines->front())) {
        lines->clear();
        return kMsgPasteDamaged;
    }
    return 0;
}

int paste_surfaces(int after)
{
    read_surface_clipboard(string_buffer);
    if (string_buffer.empty()) return kMsgPasteNothing;
    std::vector<std::string> lines;
    int bad_line = 0;
    const int split = split_paste_lines(string_buffer, &lines, &bad_line);
    if (split == kMsgPasteLineTooLong) {
        format_message_string(kMsgPasteLineTooLong, {fmt_int(bad_line), fmt_int(int(kPasteLineLimit))});
        return kShownMessage;
    }
    if (split != 0) {
        format_message_string(kMsgPasteDamaged);
        return kShownMessage;
    }
    if (lines.empty()) return kMsgPasteNothing;

    save_restore_wavelengths(0);
    int result = 0;
    {
        OutsideFileGuard guard(OutsideReader::Insertion);
        PasteContext context;
        lens.current_surface = std::clamp(after, 0, lens.image_surface - 1);
        int number = 0;
        for (const std::string& line : lines) {
            ++number;
            if (begins_with_nxt(line)) {
                if (lens.image_surface >= max_surfaces) {
                    format_message_string(kMsgPasteTableFull, {fmt_int(max_surfaces)});
                    result = kShownMessage;
                    break;
                }
                // A blank surface after the current one, and the entry step onto it, which makes
                // it a member of a group whose start was pasted before it.
                result = insert_surface(lens.current_surface + 1);
                if (result == 0) result = extend_lens_command();
                if (result != 0) break;
                continue;
            }
            result = execute_command_string(line.c_str(), 0);
            if (result != 0) {
                // The line's own refusal was shown; name the line after it.
                show_message(kMsgPasteLineRefused, {fmt_int(number), fmt_text(line.c_str())});
            }
        }
    }
    // A copy that ended inside a group leaves no group entry open behind it.
    reset_insert_state();
    save_restore_wavelengths(1);
    if (result == 0) result = fold_nsg_thickness();
    return result;
}

}  // namespace vr
