#include "optics/files/change_detection.h"

#include <cstdio>
#include <cstring>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "optics/files/lens_file_commands.h"
#include "platform/files.h"
#include "platform/ui_headless.h"

namespace vr {

LensFileSums baseline_sums;

namespace {

int platform_yes_no_cancel(int n)
{
    // With the input at its end nobody can answer, and the program ends whatever the answer:
    // No says so at once instead of cancelling a quit that is made again.
    const int a = pf::ui_message_box(application_hooks.product_name, message_text(n), pf::kBoxYesNoCancel,
                                     pf::ui_input_ended() ? pf::kAnswerNo : pf::kAnswerCancel);
    return a == pf::kAnswerYes ? 0 : a == pf::kAnswerNo ? 1 : -9999;
}

const char* pref_text(int n)
{
    const char* t = pref_string(n);
    return t ? t : "";
}

}  // namespace

int (*ask_yes_no_cancel)(int n) = platform_yes_no_cancel;

void set_baseline_sums() { baseline_sums = count_lens_file_sums(); }

bool same_sums(const LensFileSums& a, const LensFileSums& b)
{
    return a.len == b.len && a.ope == b.ope && a.opc == b.opc;
}

bool read_header_line(const std::string& line, std::string& version, LensFileSums& sums)
{
    const char* rest = nullptr;
    bool old = false;
    if (line.compare(0, 7, "// VORN") == 0)
        rest = line.c_str() + 7;
    else if (line.compare(0, 4, "VORN") == 0) {
        rest = line.c_str() + 4;
        old = true;
    } else
        return false;
    // The version field is bounded: a header is outside data.
    char text[16] = {};
    unsigned len = 0, ope = 0, opc = 0;
    if (std::sscanf(rest, "%15s %u %u %u", text, &len, &ope, &opc) != 4)
        return false;
    version = old ? "3.00" : text;
    sums.len = static_cast<std::uint16_t>(len);
    sums.ope = static_cast<std::uint16_t>(ope);
    sums.opc = static_cast<std::uint16_t>(opc);
    return true;
}

// Whether Revert_enable is on or not, a changed lens is asked about: the switch governs the
// revert copies only, and a failed copy turns it off, so tying the prompt to it would lose the
// changes of the next quit without a word.
int prompt_save_changes()
{
    const LensFileSums now = count_lens_file_sums();
    std::string version = "3.00";
    const std::string file = pref_text(kPrefLensFile);
    if (file.empty()) {
        if (same_sums(now, baseline_sums))
            return 0;
    } else if (auto text = pf::read_file(pf::native_path(file))) {
        std::string first = text->substr(0, text->find('\n'));
        if (!first.empty() && first.back() == '\r')
            first.pop_back();
        LensFileSums saved;
        std::string found;
        if (read_header_line(first, found, saved)) {
            version = found;
            if (same_sums(now, saved))
                return 0;
        }
    }
    const int n = version == application_hooks.version_text ? kMsgChangedThisVersion : kMsgChangedOtherVersion;
    const int answer = ask_yes_no_cancel(n);
    if (answer == -9999)
        return -9999;
    if (answer == 1)
        return 1;
    lens_save_declined = false;
    const int r = execute_command_string(file.empty() ? "file_save_as" : "file_save", 0);
    if (r == 0 && !lens_save_declined)
        return 0;
    // A save the user cancelled (or a dialog cancelled, which ends the save with 0) has nothing
    // to report; the quit is cancelled all the same.
    if (r == -9999 || r == 0)
        return -9999;
    if (r != kShownMessage)
        format_message_string(r);
    return kShownMessage;
}

}  // namespace vr
