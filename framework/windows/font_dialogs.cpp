/*
 * Lets the user choose the fixed-width and the variable-width font and writes both to the font
 * file. dump_font_info runs run_font_dialog once for each, packs the two descriptions into one
 * byte buffer and only then opens the file, so a cancel leaves the old file untouched. The dialog
 * edits a copy of the description and reads its answers as text, from the script or from the
 * user's keys, through one loop with the same checks.
 */
#include "framework/windows/font_dialogs.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/output_layer.h"
#include "framework/windows/argument_dialogs.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/window_records.h"
#include "framework/windows/window_table.h"
#include "platform/ui_headless.h"

namespace vr {

namespace {

// The screen fonts the dialog offers: the faces the program carries.
struct OfferedFace {
    const char* name;
    bool fixed_pitch;
};
constexpr OfferedFace kOfferedFaces[] = {{"DejaVu Sans Mono", true}, {"DejaVu Sans", false}, {"DejaVu Sans Bold", false}};

// Whole names are compared, case ignored. With fixed_only set, "DejaVu Sans" is found but answers
// false, while "dejavu sans mono" answers true.
bool offered(const std::string& face, bool fixed_only)
{
    for (const OfferedFace& f : kOfferedFaces)
        if (strcasecmp(f.name, face.c_str()) == 0)
            return f.fixed_pitch || !fixed_only;
    return false;
}

}  // namespace

std::string font_listing(const char* heading, const pf::FontDescription& d)
{
    // snprintf stops at 511 characters and the terminator, so a very long face name or heading
    // cuts the end of the listing.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%s"
                  "Height         %d\nWidth          %d\nEscapement     %d\nOrientation    %d\nWeight         %d\n"
                  "Italic         %d\nUnderline      %d\nStrikeOut      %d\nCharSet        %d\nOutPrecision   %d\n"
                  "ClipPrecision  %d\nQuality        %d\nPitchAndFamily %d\nFaceName      '%s'\n",
                  heading, d.height, d.width, d.escapement, d.orientation, d.weight, d.italic, d.underline,
                  d.strike_out, d.char_set, d.out_precision, d.clip_precision, d.quality, d.pitch_and_family,
                  d.face.c_str());
    return buf;
}

int run_font_dialog(const char* kind, bool fixed_pitch, pf::FontDescription& d)
{
    // Changes go into this copy; d is assigned only at the end, so a cancel leaves the caller's
    // description as it was.
    pf::FontDescription chosen = d;
    auto print = [&] {
        std::string t = std::string("Choose ") + kind + ":";
        t += "\n  1 Font: " + chosen.face;
        t += "\n  2 Size: " + std::to_string(chosen.height < 0 ? -chosen.height : chosen.height);
        t += "\n  3 Weight: " + std::to_string(chosen.weight);
        t += "\n  4 Italic: " + std::to_string(chosen.italic);
        t += "\n  buttons: OK Cancel Help";
        pf::ui_print_tagged("dialog", t.c_str());
    };
    print();
    const std::vector<std::string> buttons = {"OK", "Cancel", "Help"};
    std::vector<LabelledField> fields = {{1, "Font", chosen.face},
                                         {2, "Size", std::to_string(chosen.height < 0 ? -chosen.height : chosen.height)},
                                         {3, "Weight", std::to_string(chosen.weight)},
                                         {4, "Italic", std::to_string(chosen.italic)}};
    const std::string title = std::string("Choose ") + kind + ":";
    const pf::Win w = show_field_dialog(title, fields, buttons);
    // The user's keys make the same answers as the script's; Help leaves the dialog open.
    const bool keys = w && dialogs_wait_for_user();
    std::vector<std::string> typed;
    std::size_t next = 0;
    // Gives the next answer, false when there are no more. With keys, one round of the dialog
    // fills typed, which is then handed out one by one; a new round is asked for only at the start
    // or when the last answer was Help.
    auto take = [&](std::string& a) {
        if (!keys)
            return pf::ui_take_text_answer(a);
        if (next >= typed.size()) {
            if (!typed.empty() && strcasecmp(typed.back().c_str(), "help") != 0)
                return false;
            typed = field_dialog_answers(w, fields, buttons);
            next = 0;
        }
        a = typed[next++];
        return true;
    };
    std::string a;
    bool cancelled = false;
    // Running out of answers ends the loop like OK: cancelled stays false and the changes so far
    // are kept.
    while (take(a)) {
        if (strcasecmp(a.c_str(), "cancel") == 0) {
            cancelled = true;
            break;
        }
        if (strcasecmp(a.c_str(), "ok") == 0)
            break;
        if (strcasecmp(a.c_str(), "help") == 0) {
            print_help_line(std::to_string(kFontDialogHelpTopic));
            continue;
        }
        // An answer such as "field 2 = 14" gives field 2, value "14" and n 14. Without the "field
        // " prefix the field is 0, which matches no branch below and ends in the message.
        const std::size_t eq = a.find(" = ");
        const int field = a.rfind("field ", 0) == 0 ? std::atoi(a.c_str() + 6) : 0;
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 3);
        const int n = std::atoi(value.c_str());
        if (field == 1 && offered(value, fixed_pitch)) {
            // The table's spelling is stored, so "dejavu sans" becomes "DejaVu Sans".
            for (const OfferedFace& f : kOfferedFaces)
                if (strcasecmp(f.name, value.c_str()) == 0)
                    chosen.face = f.name;
        } else if (field == 1) {
            // Only the faces the program carries, and for the text areas only fixed-pitch ones.
            show_message(kMsgFontNotOffered, {fmt_text(value.c_str()), fmt_text(kind)});
        } else if (field == 2 && n > 0 && n <= 200) {
            // The size is kept as a negative height: 14 is stored as -14, and the dialog drops the
            // sign when it shows it.
            chosen.height = -n;
        } else if (field == 3 && n >= 0 && n <= 1000) {
            chosen.weight = n;
        } else if (field == 4 && (value == "0" || value == "1")) {
            chosen.italic = static_cast<std::uint8_t>(n);
        } else {
            show_message(kMsgFontNotOffered, {fmt_text(a.c_str()), fmt_text(kind)});
        }
    }
    hide_dialog_window(w);
    if (cancelled)
        return 0;
    // Worked out anew from the final face: 1 for an offered fixed-pitch face, 2 for anything else,
    // including a face that came in with d and is not in the table.
    chosen.pitch_and_family = offered(chosen.face, true) ? 1 : 2;
    d = chosen;
    return 1;
}

int dump_font_info()
{
    // The font file is a file the command writes: not from a lens file or a recorded command.
    if (reading_outside_file() || window_command_rerunning()) {
        format_message_string(kMsgFontDumpRefused);
        return kShownMessage;
    }
    struct Choice {
        const char* name;
        const char* kind;
        const char* heading;
        bool fixed;
        pf::FontDescription d;
    };
    Choice fonts[] = {{"fixed", "fixed-width font for text areas", "\n Fixed-width:\n", true, {}},
                      {"variable", "variable-width font for controls", "\nVariable-width:\n", false, {}}};
    for (Choice& c : fonts) {
        c.d = font_file_description(c.name, c.fixed ? pf::kStockAnsiFixed : pf::kStockDefaultGui);
        if (!run_font_dialog(c.kind, c.fixed, c.d))
            return 0;  // cancelled: nothing is written
    }
    std::vector<std::uint8_t> bytes;
    for (const Choice& c : fonts)
        pf::append_font_record(bytes, c.name, c.d);
    // Opening with "wb" empties an existing file, so it waits until both dialogs were accepted. An
    // empty path counts as a failure to write.
    std::FILE* f = font_file_path.empty() ? nullptr : std::fopen(font_file_path.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts too, since buffered bytes may fail only at the close.
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        format_message_string(kMsgFontFileCannotWrite, {fmt_text(font_file_path.c_str())});
        return kShownMessage;
    }
    if (output_prefs.output_echo)
        for (const Choice& c : fonts)
            output_text(font_listing(c.heading, c.d).c_str());
    show_message(kMsgFontsTakeEffect);
    return 0;
}

}  // namespace vr
