// The message file: an 8-byte tag, the highest index entry M (big-endian), M + 1 index entries of
// 4 bytes and the pool of texts. An entry holds the text's absolute file offset (18 bits: bytes 0
// and 1 and the low two bits of byte 3), its length (byte 2) and its kind (the high six bits of
// byte 3). Both mps and our builder of the program's message files write it through this module.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace vr {

constexpr char kMessageFileTag[8] = {'t', 'v', 'm', 's', '_', '0', '1', '\0'};
constexpr int kMessageIndexSize = 4501;  // entries 0 to 4500
constexpr std::uint32_t kMaxMessageOffset = 0x3FFFF;
constexpr int kMessageHeaderSize = 10;   // tag and M

// Results of reading and writing (the numbers of mps's own messages).
constexpr int kBaseCannotOpen = -19;
constexpr int kBaseDamaged = -20;
constexpr int kBaseWrongTag = -21;
constexpr int kTempCannotCreate = -29;
constexpr int kPoolFull = -31;
constexpr int kWriteFailed = -40;

struct MessageEntry {
    std::uint32_t offset = 0;  // relative to the pool while in memory
    std::uint8_t length = 0;
    std::uint8_t kind = 0;
};

struct MessageTable {
    std::vector<MessageEntry> index = std::vector<MessageEntry>(kMessageIndexSize);
    std::string pool;  // its size is the pool in use
    int highest = 0;   // M
};

// The absolute offset of the pool in a file whose highest entry is m.
constexpr std::uint32_t pool_start(int m) { return 14u + 4u * static_cast<std::uint32_t>(m); }

void encode_entry(const MessageEntry& e, std::uint32_t absolute_offset, unsigned char out[4]);
MessageEntry decode_entry(const unsigned char in[4]);  // offset absolute

// Loads a message file into the table (offsets made relative to the pool). 0, or kBaseCannotOpen,
// kBaseDamaged (short, no entries, more entries than the table holds, or an offset outside the
// file) or kBaseWrongTag.
int read_message_file(const std::string& path, MessageTable& table);

// Writes entries 0 to M and the pool into temp_path, then renames it to path, so the old file
// stays whole until the new one is complete. kPoolFull when an offset would not fit in 18 bits
// (nothing is written), kTempCannotCreate, kWriteFailed (the temporary file is removed).
int write_message_file(const MessageTable& table, const std::string& temp_path,
                       const std::string& path);

// Buffered writing and reading in 512-byte blocks.
struct OutputFile {
    pf::File file;
    unsigned char buffer[512];
    std::size_t used = 0;
    bool failed = false;
};
int output_open(OutputFile& out, const std::string& path);
void output_bytes(OutputFile& out, const void* data, std::size_t n);
void output_text(OutputFile& out, const char* text, bool with_terminator);
void output_u16_be(OutputFile& out, unsigned value);
int output_close(OutputFile& out);

struct InputFile {
    pf::File file;
    unsigned char buffer[512];
    std::size_t position = 0, end = 0;
};
int input_open(InputFile& in, const std::string& path);
int input_bytes(InputFile& in, void* destination, std::size_t n);
unsigned input_u16_be(InputFile& in);
void input_close(InputFile& in);

}  // namespace vr
