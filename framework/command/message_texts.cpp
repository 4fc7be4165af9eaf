#include "framework/command/message_texts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/definition_store.h"

namespace vr {

namespace {

constexpr char kFallback[] = "Cannot access message file";
constexpr char kMessageTag[] = "tvms_01";
constexpr int kFirstEntry = 4000;  // message n is entry n + 4000

pf::File message_file;
int highest_entry = 0;  // N; 0 while no file is open

char ring[kMessageRingSize];
int ring_position = 0;

constexpr int kKeywordNumbers[kKeywordCount] = {-39,  -58,  -68,  -98,  -65,  -66,
                                                -158, -127, -198, -221, -228, -128,
                                                -230, -238, -239, -240, -241, -242};
constexpr int kKeywordSize = 28;
char keyword_cache[kKeywordCount][kKeywordSize];
bool keyword_loaded[kKeywordCount];

bool read_at(long offset, void* buffer, std::size_t n)
{
    return std::fseek(message_file.get(), offset, SEEK_SET) == 0 &&
           std::fread(buffer, 1, n, message_file.get()) == n;
}

// The texts the program cannot run without: entry 0 (what any unknown number reads), the
// commands the main loop and start-up run by name (quit, start-up, help, the option items) and
// the reports of a bad file. A file cut short (a write that stopped, a full disk) would
// otherwise open and then give the fallback text for them, the quit command among them. Other
// entries that point outside the file read as the fallback when they are asked for.
constexpr int kEssentialMessages[] = {-4000, -57, -72, -68, -71, -6, -7, -8, -10};

bool essential_texts_inside(std::FILE* f, int n)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    long size = std::ftell(f);
    if (size < 10 + 4 * (static_cast<long>(n) + 1))  // the index itself is cut
        return false;
    for (int m : kEssentialMessages) {
        long i = static_cast<long>(m) + kFirstEntry;
        if (i > n)
            continue;  // the file has no such entry: entry 0 stands for it
        unsigned char e[4];
        if (std::fseek(f, 10 + 4 * i, SEEK_SET) != 0 || std::fread(e, 1, 4, f) != 4)
            return false;
        long offset = long(e[3] & 3) << 16 | long(e[0]) << 8 | e[1];
        if (offset + e[2] > size)
            return false;
    }
    return true;
}

// Opens one candidate; true when it has the tag, at least one entry past entry 0, its whole
// index and the essential texts inside the file. A candidate with the right tag that fails the rest is damaged:
// its path is kept in damaged_path so that the user is told once a usable file is open.
bool try_message_file(int folder, const char* name, std::string& damaged_path)
{
    if (tvo_open(folder, name, kMessageTag) != 0)
        return false;
    std::uint16_t n = tvo_read_be16();
    if (!tvo_is_open() || n == 0 || !essential_texts_inside(tvo_current_file(), n)) {
        if (damaged_path.empty())
            damaged_path = tvo_current_path();
        if (tvo_is_open())
            tvo_close_error(0);
        return false;
    }
    message_file = tvo_take_file();
    // Each text is one seek and one read of the file itself: nothing is kept in a stdio buffer,
    // so a file rewritten in place is read as it now is.
    std::setvbuf(message_file.get(), nullptr, _IONBF, 0);
    highest_entry = n;
    return true;
}

}  // namespace

int open_message_file()
{
    close_message_file();
    std::string damaged;
    if ((use_root_copies == 0 && try_message_file(kDataFolder, "usmsgs.tvo", damaged)) ||
        try_message_file(kRootFolder, "usmsgs.tvo", damaged) ||
        try_message_file(kRootFolder, "rtmsgs.tvo", damaged)) {
        // The user hears of a damaged copy that was passed over, in the words of the file that
        // is now open.
        if (!damaged.empty())
            tvo_report(kTvoDamaged, damaged.c_str());
        return 0;
    }
    if (!damaged.empty())
        tvo_make_path_text(damaged);
    return tvo_close_error(damaged.empty() ? kTvoCannotOpen : kTvoDamaged);
}

void close_message_file()
{
    message_file.reset();
    highest_entry = 0;
    ring_position = 0;
    std::memset(keyword_loaded, 0, sizeof keyword_loaded);
}

bool message_file_is_open() { return highest_entry != 0; }

const char* message_text_kind(int n, int& kind)
{
    kind = kMessageKindError;
    if (highest_entry == 0)
        return kFallback;
    long i = static_cast<long>(n) + kFirstEntry;
    if (i < 0 || i > highest_entry)
        i = 0;
    unsigned char entry[4];
    if (!read_at(10 + 4 * i, entry, sizeof entry))
        return kFallback;
    long offset = long(entry[3] & 3) << 16 | long(entry[0]) << 8 | entry[1];
    int length = entry[2];
    if (ring_position + length >= kMessageRingSize)
        ring_position = 0;
    char* text = ring + ring_position;
    if (length > 0 && !read_at(offset, text, static_cast<std::size_t>(length)))
        return kFallback;
    kind = entry[3] >> 2;
    text[length] = '\0';
    ring_position += length + 1;
    return text;
}

const char* message_text(int n)
{
    int kind;
    return message_text_kind(n, kind);
}

const char* keyword_text(int n)
{
    for (int slot = 0; slot < kKeywordCount; ++slot) {
        if (kKeywordNumbers[slot] != n)
            continue;
        if (!keyword_loaded[slot]) {
            int kind;
            const char* text = message_text_kind(n, kind);
            std::snprintf(keyword_cache[slot], kKeywordSize, "%s", text);
            // A text that could not be read is not kept, so the keyword is read again once the
            // file is back.
            keyword_loaded[slot] = text != kFallback;
        }
        return keyword_cache[slot];
    }
    return "?";
}

}  // namespace vr
