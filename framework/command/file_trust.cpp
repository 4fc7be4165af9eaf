/*
 * Decides from one state bit and the row's own mark whether a command may run now; both failures
 * format their message first and return the number that says it is already formatted.
 */
#include "framework/command/file_trust.h"

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"

namespace vr {

bool reading_outside_file() { return flag_test(kBitReadingFile) != 0; }

int check_file_rule(int row, const CommandRecord& record)
{
    // Outside a file read the mark is not needed.
    if (!reading_outside_file() || (record.needs_flags & kMayRunFromFile))
        return 0;
    format_message_string(kMsgRefusedFromFile, {fmt_text(command_name(row))});
    return kShownMessage;
}

int argument_missing_in_file(const char* prompt)
{
    format_message_string(kMsgArgumentMissingInFile, {fmt_text(prompt ? prompt : "")});
    return kShownMessage;
}

}  // namespace vr
