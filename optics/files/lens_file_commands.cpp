/*
 * Saves and opens lens files for the File commands. The handler picks a row function by the
 * current command; the row resolves the name, asks the user where something could be lost, and
 * hands the path to save_lens_to or open_lens_from. Those two open, write or read, and close the
 * file, and record the path as the current lens file only after success. The recent files list and
 * the lens folder follow only after that, and hooks that are null are skipped or answered as not
 * built. A result of 0 can also mean that the user declined.
 */
#include "optics/files/lens_file_commands.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "optics/files/change_detection.h"
#include "optics/files/file_commands.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_file_writer.h"
#include "optics/files/text_file_commands.h"
#include "optics/lens/data_command_support.h"
#include "platform/files.h"

namespace vr {

LensFileCommandHooks lens_file_command_hooks;
bool lens_save_declined = false;

namespace {

// A missing argument and one that is not text both count as an empty name.
std::string text_at(int i) { return argument_present(i) && argument_is_text(i) ? argument_text(i) : ""; }

const char* pref_text(int n)
{
    const char* t = pref_string(n);
    return t ? t : "";
}

// The lens folder follows a file named with its whole path.
void follow_folder(const ResolvedFileName& r)
{
    const std::string folder = pf::directory_of(r.path);
    if (!folder.empty())
        set_pref_string(kPrefCurrentDirectory, folder.c_str());
}

ResolvedFileName lens_name(const std::string& sub, const std::string& name)
{
    return resolve_file_name(1, 2, sub, name);
}

// A file that is not a lens file (an imported lens's foreign file, a text) is written over only
// when the user says so.
constexpr int kMsgOverwriteForeignFile = -3976;

// Kind 1 is a lens; any other kind is saved as text. A refused overwrite ends with 0 and no
// message, since the user has just made that choice.
int save_row(int row)
{
    const ResolvedFileName r = lens_name(text_at(0), text_at(1));
    if (r.kind != 1)
        return save_text_file(r.path, r.kind);
    if (lens_file_overwrite_refused(r.path))
        return 0;
    if (const int e = save_lens_to(r.path.c_str()))
        return e;
    // The plain save also updates the recent files and, for a name given with its whole path, the
    // lens folder; the copy row skips both.
    if (row == kRowSaveLens) {
        if (lens_file_command_hooks.add_recent_file)
            lens_file_command_hooks.add_recent_file(r.path.c_str());
        if (r.absolute)
            follow_folder(r);
    }
    show_message(kMsgLensSaved, {fmt_text(r.path.c_str())});
    return 0;
}

// A lens still named as new has no file of its own yet: saving it asks for a name.
bool named_as_new(const char* lens_file)
{
    const char* base = std::strrchr(lens_file, '/');
    base = base ? base + 1 : lens_file;
    const char* stem = message_text(kMsgNewLensName);
    if (!stem || !*stem)
        return false;
    const std::size_t n = std::strlen(stem);
    // The stem must be followed by a dot or the end of the name, in any case of letters: with the
    // stem "new", "NEW.len" counts as new but "newton.len" does not. Reading base[n] stays inside
    // the string because the first n characters matched.
    return strncasecmp(base, stem, n) == 0 && (base[n] == '.' || base[n] == 0);
}

int file_save_row()
{
    const std::string path = pf::native_path(pref_text(kPrefLensFile));
    if (path.empty() || named_as_new(path.c_str()))
        return file_save_as_row();
    // The result is 0 although nothing was saved, so the flag is what tells the save prompt about
    // the refusal.
    if (lens_file_overwrite_refused(path)) {
        lens_save_declined = true;
        return 0;
    }
    if (const int e = save_lens_to(path.c_str()))
        return e;
    if (lens_file_command_hooks.add_recent_file)
        lens_file_command_hooks.add_recent_file(path.c_str());
    show_message(kMsgLensSaved, {fmt_text(path.c_str())});
    return 0;
}

// Kind 4 goes to the database hook, kind 1 is a lens, and the rest opens as text. The question
// about unsaved changes comes before the lens is touched.
int open_row(int row)
{
    const ResolvedFileName r = lens_name(text_at(0), text_at(1));
    if (r.kind == 4) {
        if (!lens_file_command_hooks.open_database)
            return handler_not_built();
        return lens_file_command_hooks.open_database(r.path.c_str());
    }
    if (r.kind != 1)
        return open_text_file(r);
    // The question is asked unless a third argument of 0 turns it off.
    const bool ask = !argument_present(2) || argument_int(2) != 0;
    if (ask && lens_file_command_hooks.prompt_save_changes) {
        const int p = lens_file_command_hooks.prompt_save_changes();
        // -9999 is the user's cancel and ends the command quietly with 0; a failure already shown
        // is passed on. Any other answer goes on to open the file.
        if (p == -9999 || p == kShownMessage)
            return p == -9999 ? 0 : p;
    }
    if (const int e = open_lens_from(r.path.c_str()))
        return e;
    if (row == kRowOpenLens) {
        if (lens_file_command_hooks.add_recent_file)
            lens_file_command_hooks.add_recent_file(r.path.c_str());
        if (r.absolute)
            follow_folder(r);
    }
    return 0;
}

}  // namespace

// No question is asked when there is no content to lose or when the file begins with either form
// of the lens header. Otherwise any answer but yes counts as a refusal, so cancel also keeps the
// file.
bool lens_file_overwrite_refused(const std::string& path)
{
    const auto text = pf::read_file(path);
    if (!text || text->empty() || text->rfind("// VORN", 0) == 0 || text->rfind("VORN", 0) == 0)
        return false;
    return ask_yes_no_cancel(kMsgOverwriteForeignFile) != 0;
}

int save_lens_to(const char* path)
{
    if (const int e = open_write_file(path))
        return e;
    write_lens_file(nullptr);
    // The close can still fail, so the current lens file is changed only after it; on failure the
    // earlier name stays.
    if (const int e = close_write_file())
        return e;
    set_pref_string(kPrefLensFile, path);
    return 0;
}

int open_lens_from(const char* path)
{
    if (const int e = open_read_file(path))
        return e;
    const int e = read_lens_file(nullptr);
    close_read_file();
    // The reader returns 0 even when single lines failed, so such a file still becomes the current
    // lens file.
    if (e)
        return e;
    set_pref_string(kPrefLensFile, path);
    if (lens_file_command_hooks.reset_object_point)
        lens_file_command_hooks.reset_object_point();
    return 0;
}

int file_command()
{
    switch (current_command) {
    case kRowSaveLens:
    case kRowSaveLensCopy: return save_row(current_command);
    case kRowFileSave: return file_save_row();
    case kRowOpenLens:
    case kRowOpenLensQuiet: return open_row(current_command);
    case kRowFileSaveAs: return file_save_as_row();
    case kRowOpenLensDialog: return open_lens_dialog_row();
    case kRowOpenTextDialog: return open_text_dialog_row();
    case kRowSaveText: return save_text_row(false);
    case kRowSaveTextClose: return save_text_row(true);
    case kRowSaveTextAs: return save_text_as_row();
    case kRowDeleteFileDialog: return delete_file_dialog_row();
    default: return other_file_rows();
    }
}

}  // namespace vr
