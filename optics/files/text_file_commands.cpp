/*
 * Carries out the commands that open, insert, save, close and delete text and lens files. The
 * dialog commands ask choose_file for a path and end with its result unless a file was chosen.
 * Text goes into the editor through load_editor and out through write_editor_text, while lens
 * files are handed to the lens file functions. The text commands share two pieces of state: the
 * preference that names the edited file and kBitTextInEditor, which says the editor holds that
 * file. A plain save needs both, so an open, edit or save-as has to come first. A result of 0
 * means done or cancelled; other codes go back to the caller.
 */
#include "optics/files/text_file_commands.h"

#include <strings.h>

#include <algorithm>

#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/recompile.h"
#include "framework/windows/file_dialogs.h"
#include "optics/files/file_commands.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/lens_insertion.h"
#include "optics/lens/lens_data.h"
#include "platform/files.h"

namespace vr {

namespace {

constexpr int kPrefMpxAutoCompile = 61;
constexpr int kPrefVrnExtension = 81;
constexpr int kPrefOpenLensSheetWithFile = 107;
constexpr int kMsgOutputFull = -62;
constexpr int kPrintFileUnreadable = -7;
constexpr int kEditorDestination = 5;

// Any hook may be unset, so each use tests it first. Without a title or recent-file hook that step
// is skipped; without file_dialog or editor_text the command cannot work and ends with
// handler_not_built().
const LensFileCommandHooks& hooks() { return lens_file_command_hooks; }

const char* pref_text(int n)
{
    // An unset preference may come back null, and callers build a std::string from this result,
    // which must not be done from a null pointer.
    const char* t = pref_string(n);
    return t ? t : "";
}

int shown_with_path(int message, const std::string& path)
{
    // The path is formatted into the message here, so the caller gets kShownMessage instead of the
    // message number, which could not carry the path.
    format_message_string(message, {fmt_text(path.c_str())});
    return kShownMessage;
}

void title_editor(const std::string& path)
{
    if (hooks().set_editor_title)
        hooks().set_editor_title(pf::file_name_of(path).c_str());
}

void untitle_editor()
{
    if (hooks().set_editor_title)
        hooks().set_editor_title("");
}

void set_folder_of(int pref, const std::string& path)
{
    // When the path yields no folder, the preference keeps its old value instead of being blanked.
    const std::string folder = pf::directory_of(path);
    if (!folder.empty())
        set_pref_string(pref, folder.c_str());
}

// What a file dialog answered: chosen, or the command ends with result (0 when cancelled).
struct FileChoice {
    bool chosen = false;
    int result = 0;
    std::string folder, path;
};

// The dialog, asked through the windows layer, starting in the folder of preference
// folder_pref with name; -121 shows its message and the command ends with 0.
FileChoice choose_file(int type, int mode, int title, int folder_pref, const std::string& name)
{
    FileChoice c;
    if (!hooks().file_dialog) {
        c.result = handler_not_built();
        return c;
    }
    c.folder = pref_text(folder_pref);
    c.path = name;
    // folder and path go in as the starting point and are read back as the answer, so they are
    // meaningful to the caller only when chosen is true.
    const int rc = hooks().file_dialog(type, mode, message_text(title), c.folder, c.path);
    if (rc == kMsgFileDialogCancelled)
        show_message(kMsgFileDialogCancelled);
    else
        c.result = rc;
    // Cancelling leaves chosen false with result 0, while a failure leaves chosen false with a
    // nonzero result. Callers must therefore test chosen, not result, before using the path.
    c.chosen = rc == 0;
    return c;
}

// The file copied into the editor in place of its text. A file that does not fit is refused
// whole: the editor then holds no file, so a save can never write a cut copy over it.
int load_editor(const std::string& path)
{
    const int e = print_file(path.c_str(), 1);
    if (e == 0)
        return 0;
    if (output_window == kEditorDestination && output_hooks.refresh_output)
        output_hooks.refresh_output();  // a read error leaves the output still in the editor
    if (e == kPrintFileUnreadable)
        return shown_with_path(kMsgReadFileOpen, path);
    if (e == kMsgOutputFull) {
        // With the flag cleared, save_text_row refuses to write, even though the preference may
        // still name a file.
        flag_clear(kBitTextInEditor);
        untitle_editor();
        return shown_with_path(kMsgTextTooLarge, path);
    }
    return e;
}

// A saved command-language source of the public or private sources is compiled between commands.
void compile_saved_source(const std::string& path)
{
    int private_sources = 0;
    // Request 0 means the path is not a source to recompile, and both globals are then left
    // untouched. Otherwise compile_private is set along with the request, which is only recorded
    // here and not run.
    const int request = classify_mpx_source(path, &private_sources);
    if (request == 0)
        return;
    compile_private = private_sources;
    recompile_request = request;
}

// The editor's text to path, then what every text save ends with. The file is replaced whole
// or not at all, and Edit_file names it only once it holds the text.
int write_editor_text(const std::string& path, int kind)
{
    if (!hooks().editor_text)
        return handler_not_built();
    // Failing here returns before the preference, title and flag change, so the editor stays tied
    // to the file it had before.
    if (!pf::write_file_atomic(path, hooks().editor_text()))
        return shown_with_path(kMsgWriteFileOpen, path);
    set_pref_string(kPrefEditFile, path.c_str());
    if (kind == 2 && pref_flag(kPrefMpxAutoCompile))
        compile_saved_source(path);
    show_message(kMsgTextSaved, {fmt_text(path.c_str())});
    title_editor(path);
    flag_set(kBitTextInEditor);
    return 0;
}

void with_vrn_extension(std::string& path)
{
    if (!pref_flag(kPrefVrnExtension))
        return;
    // The dot is searched for in the file name alone, so a dot in a folder name does not count as
    // an extension. With the preference on, "a/b.1/lens" becomes "a/b.1/lens.vrn", "lens.LEN"
    // becomes "lens.vrn", and "lens.txt" stays as it is.
    const std::string file = pf::file_name_of(path);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        path += ".vrn";
    else if (strcasecmp(file.c_str() + dot, ".len") == 0)
        path.replace(path.size() - 4, 4, ".vrn");
}

}  // namespace

int insert_text_file(const std::string& path)
{
    // Opening and closing the file first proves it readable, so a bad path returns its error
    // before output is redirected to the editor.
    if (const int e = open_read_file(path))
        return e;
    close_read_file();
    if (!output_hooks.redirect_output_to_editor)
        return handler_not_built();
    output_hooks.redirect_output_to_editor(1);
    const int e = print_file(path.c_str(), 0);
    // The refresh runs even when print_file failed, but the print error takes precedence in the
    // result.
    const int r = output_hooks.refresh_output ? output_hooks.refresh_output() : 0;
    return e ? e : r;
}

int open_text_file(const ResolvedFileName& r)
{
    if (const int e = load_editor(r.path))
        return e;
    set_pref_string(kPrefEditFile, r.path.c_str());
    title_editor(r.path);
    flag_set(kBitTextInEditor);
    // Only an absolute path moves the current text folder.
    if (r.absolute)
        set_folder_of(kPrefCurrentTextDirectory, r.path);
    show_message(kMsgTextOpened, {fmt_text(r.path.c_str())});
    return 0;
}

int save_text_file(const std::string& path, int kind) { return write_editor_text(path, kind); }

int file_save_as_row()
{
    FileChoice c = choose_file(kFileTypeLens, kFileDialogSaveMode, kMsgSaveLensTitle, kPrefCurrentDirectory,
                               pf::file_name_of(pref_text(kPrefLensFile)));
    if (!c.chosen) {
        // Only a cancel counts as declining the save; a dialog error has a nonzero result and sets
        // this to false. The refused overwrite below also counts as declined, and likewise returns
        // 0.
        lens_save_declined = c.result == 0;
        return c.result;
    }
    std::string& path = c.path;
    with_vrn_extension(path);
    if (lens_file_overwrite_refused(path)) {
        lens_save_declined = true;
        return 0;
    }
    set_pref_string(kPrefCurrentDirectory, c.folder.c_str());
    if (const int e = save_lens_to(path.c_str()))
        return e;
    if (hooks().add_recent_file)
        hooks().add_recent_file(path.c_str());
    show_message(kMsgLensSaved, {fmt_text(path.c_str())});
    return 0;
}

int open_lens_dialog_row()
{
    if (hooks().prompt_save_changes) {
        const int p = hooks().prompt_save_changes();
        // Either of these two answers stops the open before the dialog appears: -9999 ends the
        // command quietly with 0, and kShownMessage is passed on. Any other answer lets it
        // continue.
        if (p == -9999 || p == kShownMessage)
            return p == -9999 ? 0 : p;
    }
    const FileChoice c = choose_file(kFileTypeLens, kFileDialogOpenMode, kMsgOpenLensTitle, kPrefCurrentDirectory, "");
    if (!c.chosen)
        return c.result;
    // The folder is remembered before the lens is loaded, so it is kept even if loading fails.
    set_pref_string(kPrefCurrentDirectory, c.folder.c_str());
    if (const int e = open_lens_from(c.path.c_str()))
        return e;
    if (hooks().add_recent_file)
        hooks().add_recent_file(c.path.c_str());
    const bool sheet_open = hooks().lens_sheet_open && hooks().lens_sheet_open();
    if (!sheet_open && pref_flag(kPrefOpenLensSheetWithFile) && hooks().open_lens_sheet)
        hooks().open_lens_sheet();
    return 0;
}

int insert_lens_file_dialog()
{
    const FileChoice c =
        choose_file(kFileTypeLens, kFileDialogOpenMode, kMsgInsertLensTitle, kPrefCurrentDirectory,
                    pf::file_name_of(pref_text(kPrefLensFile)));
    if (!c.chosen)
        return c.result;
    // Unlike insert_text_file, this does not close the file after opening it: it is still open
    // when insert_lens_file is called.
    if (const int e = open_read_file(c.path))
        return e;
    // The insertion surface is never below 1: current surface 0 gives 1, and 5 stays 5.
    return insert_lens_file(std::max(lens.current_surface, 1), c.path);
}

int open_text_dialog_row()
{
    const FileChoice c =
        choose_file(kFileTypeText, kFileDialogOpenMode, kMsgOpenTextTitle, kPrefCurrentTextDirectory, "");
    if (!c.chosen)
        return c.result;
    return open_text_file({c.path, file_kind_of_name(c.path), true});
}

int close_text_file_row()
{
    // Cleared before anything can fail, so a save is refused from here on even if the refresh
    // returns an error. The title is blanked only after a successful refresh.
    flag_clear(kBitTextInEditor);
    if (!output_hooks.redirect_output_to_editor)
        return handler_not_built();
    output_hooks.redirect_output_to_editor(2);
    const int e = output_hooks.refresh_output ? output_hooks.refresh_output() : 0;
    if (e == 0)
        untitle_editor();
    return e;
}

int edit_text_file_row()
{
    const std::string path = pref_text(kPrefEditFile);
    if (path.empty())
        return kMsgNoTextFileYet;
    if (const int e = load_editor(path))
        return e;
    // The editor holds the file whole again: saving it is safe.
    title_editor(path);
    flag_set(kBitTextInEditor);
    return 0;
}

int save_text_row(bool then_close)
{
    const std::string path = pref_text(kPrefEditFile);
    // After the file was closed (or refused as too large) the editor no longer holds it: its
    // text is not written over the file.
    if (path.empty() || !flag_test(kBitTextInEditor))
        return kMsgNoTextFileToSave;
    if (const int e = write_editor_text(path, file_kind_of_name(path)))
        return e;
    // The close command runs only after a successful write, so a failed save leaves the text in
    // the editor.
    return then_close ? execute_command_string("editwin_close", 0) : 0;
}

int save_text_as_row()
{
    const FileChoice c = choose_file(kFileTypeText, kFileDialogSaveMode, kMsgSaveTextTitle, kPrefCurrentTextDirectory,
                                     pf::file_name_of(pref_text(kPrefEditFile)));
    if (!c.chosen)
        return c.result;
    set_pref_string(kPrefCurrentTextDirectory, c.folder.c_str());
    const bool has_extension = pf::file_name_of(c.path).find('.') != std::string::npos;
    // A name without a dot is treated as kind 2, the kind that write_editor_text may pass on for
    // compiling. The flag is not required here, so text that belongs to no file can be saved, and
    // the write then ties the editor to the new path.
    return write_editor_text(c.path, has_extension ? file_kind_of_name(c.path) : 2);
}

int delete_file_dialog_row()
{
    const FileChoice c =
        choose_file(kFileTypeLens, kFileDialogEraseMode, kMsgDeleteFileTitle, kPrefCurrentDirectory, "");
    if (!c.chosen)
        return c.result;
    set_pref_string(kPrefCurrentDirectory, c.folder.c_str());
    if (const int e = delete_file_checked(c.path))
        return e;
    show_message(kMsgFileDeleted, {fmt_text(c.path.c_str())});
    return 0;
}

}  // namespace vr
