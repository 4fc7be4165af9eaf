// Message texts by number. Every text the program shows lives in the message file, which stays
// open for the life of the program: program messages are numbered -1 to -4000, the user's
// strings 1 to 500, and message n is entry n + 4000 of the file's index.
//
// Texts come back in a ring of 744 bytes and stay valid only until about 744 more bytes of texts
// have been fetched; a caller that keeps a text longer copies it. A text that cannot be read is
// "Cannot access message file" with kind 2.
#pragma once

namespace vr {

constexpr int kMessageKindInformation = 1;
constexpr int kMessageKindError = 2;
constexpr int kMessageRingSize = 744;
constexpr int kKeywordCount = 18;

// Opens the first usable message file: the user's in the data folder (not while use_root_copies
// is set), the user's in the root folder, the installation's in the root folder. 0 on success;
// -1 (message -7 reported with the last path tried) when none has a correct tag and entries.
int open_message_file();
// Closes it (before a recompile rewrites it); texts read as the fallback until it is reopened.
void close_message_file();
bool message_file_is_open();

const char* message_text_kind(int n, int& kind);
const char* message_text(int n);

// The text of one of the 18 keyword messages (-39, -58, -68, -98, -65, -66, -158, -127, -198,
// -221, -228, -128, -230, -238, -239, -240, -241, -242), cut to 27 characters and read from the
// file only the first time; "?" for any other number.
const char* keyword_text(int n);

}  // namespace vr
