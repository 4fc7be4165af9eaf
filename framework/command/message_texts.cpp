#include "framework/command/message_texts.h"

#include <cstdio>
#include <cstring>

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

// Opens one candidate; true when it has the tag and at least one entry past entry 0.
bool try_message_file(int folder, const char* name)
{
    if (tvo_open(folder, name, kMessageTag) != 0)
        return false;
    std::uint16_t n = tvo_read_be16();
    if (!tvo_is_open() || n == 0) {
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
    if ((use_root_copies == 0 && try_message_file(kDataFolder, "usmsgs.tvo")) ||
        try_message_file(kRootFolder, "usmsgs.tvo") || try_message_file(kRootFolder, "rtmsgs.tvo"))
        return 0;
    return tvo_close_error(kTvoCannotOpen);
}

void close_message_file()
{
    message_file.reset();
    highest_entry = 0;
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
