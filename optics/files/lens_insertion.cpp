#include "optics/files/lens_insertion.h"

#include <strings.h>

#include <cstdlib>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"


namespace vr {

// The surface insertion of the lens data (its header repeats a message number of lens entry).
int insert_surface(int position);
int delete_surface(int surface);

namespace {


// Lines of the lens-wide data: an inserted lens brings surfaces only.
constexpr const char* kGeneralDataKeywords[] = {
    "AFO", "AMO", "NAO", "EBR", "PUK", "NAP", "FNO", "ANG", "OBH", "GIH", "DES", "IDN",
    "AST", "RFS", "CALLBACK", "CBK", "WIRS", "OPDW", "APCK", "EPXY", "CSLV", "NOLC",
    "GPRT", "TWL", "FANR", "UNI", "WRSP", "GRCK", "WARM", "SASD", "GCS", "TEM", "PRE",
    "TELE", "ILLUM", "HTNU", "ELMDF", "SNO", "XARM", "XABA", "RAIM", "ZRXR", "TXYC",
    "TTUN", "SYMS", "EVZA"};

bool begins(const std::string& line, const char* word)
{
    return strncasecmp(line.c_str(), word, std::strlen(word)) == 0;
}

struct InsertState {
    bool in_surface = false;
    bool wavelengths_saved = false;
    int count = 0;
    std::vector<WavelengthEntry> wavelengths;
    int current = 0;
} insert_state;

}  // namespace

int save_restore_wavelengths(int mode)
{
    InsertState& s = insert_state;
    if (mode == 0) {
        s.count = lens.wavelength_count;
        s.wavelengths.assign(lens.wavelength_table, lens.wavelength_table + max_wavelengths);
        s.wavelengths_saved = true;
        return 0;
    }
    if (s.wavelengths_saved) {
        for (int i = 0; i < max_wavelengths && i < static_cast<int>(s.wavelengths.size()); ++i)
            lens.wavelength_table[i] = s.wavelengths[i];
        lens.wavelength_count = s.count;
        s.wavelengths.clear();
        s.wavelengths_saved = false;
    }
    return 0;
}

int insert_lens_line(const std::string& line, int a)
{
    InsertState& s = insert_state;
    for (const char* k : kGeneralDataKeywords)
        if (begins(line, k))
            return 0;
    if (begins(line, "LEN NEW")) {
        s.in_surface = false;
        const std::size_t blank = line.find_last_of(' ');
        const int n = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
        if (blank == std::string::npos || n <= 0)
            return kMsgNoSurfaceCount;
        if (lens.image_surface + n > max_surfaces) {
            format_message_string(kMsgTableFull, {fmt_int(max_surfaces)});
            return kShownMessage;
        }
        return insert_state.wavelengths_saved ? 0 : save_restore_wavelengths(0);
    }
    const bool step = begins(line, "GTO") || begins(line, "NXT");
    if (!s.in_surface) {
        if (!begins(line, "GTO  1") && !begins(line, "NXT"))
            return 0;  // the inserted lens's surface 0, or what follows its END
        lens.current_surface = a - 1;
        s.in_surface = true;
    }
    if (step) {
        if (lens.image_surface >= max_surfaces) {
            format_message_string(kMsgTableFull, {fmt_int(max_surfaces)});
            return kShownMessage;
        }
        const int at = lens.current_surface + 1;
        if (const int e = insert_surface(at))
            return e;
        lens.current_surface = at;
        if (entry_group_kind != kGroupNone && entry_group_end_pending != 0) {
            surface_table[at].group_kind = static_cast<std::uint8_t>(entry_group_kind);
            surface_table[at].group_position = 2;
            if (entry_group_kind == kGroupNonSequential)
                flag_set(kBitNssMemberEntry);
        }
        return 0;
    }
    if (begins(line, "END")) {
        // The surface made for the inserted lens's image surface goes again.
        delete_surface(lens.current_surface);
        s.in_surface = false;
        save_restore_wavelengths(1);
        // Lines after the END can start further surfaces: the wavelengths stay kept until the
        // whole file is read.
        return save_restore_wavelengths(0);
    }
    return execute_command_string(line.c_str(), 0);
}

int insert_lens_file(int a, const std::string& name)
{
    insert_state = InsertState{};
    // The wavelengths are kept from the start, not only from the file's "LEN NEW": a file
    // without one could otherwise change them with a surface line.
    save_restore_wavelengths(0);
    const int entry_was = flag_test(kBitLensEntry);
    flag_set(kBitLensEntry);
    // The file's lines are lens-entry lines: their commands take the current surface.
    const int contexts = command_context.count;
    const bool pushed = push_command_context('L') == 0 && command_context.count > contexts;
    const bool text_was = pref_flag(kPrefOutputEnabled) != 0;
    set_pref_flag(kPrefOutputEnabled, 0);
    int result = 0;
    {
        OutsideFileGuard guard(OutsideReader::Insertion);
        std::string line;
        while (read_line(line)) {
            const int e = insert_lens_line(line, a);
            if (e == 0)
                continue;
            if (e != kShownMessage)
                format_message_string(e);
            // The END removes the extra surface and puts the wavelengths back.
            if (insert_state.in_surface)
                insert_lens_line("END", a);
            else
                save_restore_wavelengths(1);
            result = kShownMessage;
            break;
        }
    }
    save_restore_wavelengths(1);
    close_read_file();
    if (pushed)
        pop_command_context();
    if (!entry_was)
        flag_clear(kBitLensEntry);
    if (result == 0) {
        result = fold_nsg_thickness();
        if (result == 0)
            result = lens_setup();
    }
    if (text_was)
        set_pref_flag(kPrefOutputEnabled, 1);
    if (result == 0)
        show_message(kMsgLensInserted, {fmt_text(name.c_str())});
    return result;
}

}  // namespace vr
