// The File rows that go through the editor window or the file dialog: a text file into the editor
// and back to disk, save as, close, insert into the editor, and the dialog forms of saving,
// opening and deleting a lens.
#pragma once
#include <string>

#include "optics/files/file_layer.h"

namespace vr {

constexpr int kRowFileSaveAs = 272;      // "file_save_as": the lens under a name from the dialog
constexpr int kRowOpenLensDialog = 276;
constexpr int kRowOpenTextDialog = 277;
constexpr int kRowSaveText = 280;
constexpr int kRowSaveTextAs = 281;
constexpr int kRowSaveTextClose = 282;   // saves, then runs "editwin_close" (row 278)
constexpr int kRowDeleteFileDialog = 283;

constexpr int kBitTextInEditor = 52;     // the editor holds the whole of Edit_file

constexpr int kMsgTextSaved = -1445;       // path
constexpr int kMsgOpenLensTitle = -1448;
constexpr int kMsgSaveLensTitle = -1449;
constexpr int kMsgInsertLensTitle = -1502;
constexpr int kMsgOpenTextTitle = -1450;
constexpr int kMsgSaveTextTitle = -1451;
constexpr int kMsgTextOpened = -1454;      // path
constexpr int kMsgDeleteFileTitle = -1456;
constexpr int kMsgTextTooLarge = -1539;    // path
constexpr int kMsgNoTextFileToSave = -3977;
constexpr int kMsgNoTextFileYet = -3978;

// Row 263 for kinds other than lens files: the file after the editor's current line; 0, -62
// when it did not all fit, or -9998 with -1432 when it cannot be read.
int insert_text_file(const std::string& path);
// Rows 273 and 274 for text: the file into the editor, which then is Edit_file.
int open_text_file(const ResolvedFileName& r);
// Rows 269 and 270 for text: the editor's text written to path, which becomes Edit_file.
int save_text_file(const std::string& path, int kind);

int file_save_as_row();       // 272
int open_lens_dialog_row();   // 276
int open_text_dialog_row();   // 277
int close_text_file_row();    // 278
int edit_text_file_row();     // 279
int save_text_row(bool then_close);  // 280, 282
int save_text_as_row();       // 281
int delete_file_dialog_row(); // 283

// The lens sheet's insertion: a lens file chosen in the dialog goes in at the current surface
// (at least surface 1). 0 (also when cancelled), or the insertion's failure.
int insert_lens_file_dialog();

}  // namespace vr
