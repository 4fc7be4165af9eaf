/*
 * Reads and writes message files through small buffers of its own. Loading fills a local table and
 * hands it to the caller only after every check has passed; saving writes a temporary file and
 * renames it over the old one. Offsets are relative to the pool in memory and absolute on disk, so
 * each direction shifts them by pool_start. A failed read or write drops the file handle, after
 * which later calls on that stream do no more I/O; a writer can therefore leave its error check to
 * output_close.
 */
#include "tools/mps/message_file.h"

#include <algorithm>
#include <cstring>

namespace vr {

// Stores the offset argument, not e.offset, which is still relative to the pool. Offset 0x2ABCD
// with kind 5 gives the bytes AB and CD, the length, and hex 16: 5 << 2 is hex 14, and the top
// offset bits add 2. Higher bits of offset or kind are cut off, so the caller checks the range
// first.
void encode_entry(const MessageEntry& e, std::uint32_t offset, unsigned char out[4])
{
    out[0] = static_cast<unsigned char>(offset >> 8 & 0xFF);
    out[1] = static_cast<unsigned char>(offset & 0xFF);
    out[2] = e.length;
    out[3] = static_cast<unsigned char>((e.kind & 0x3F) << 2 | (offset >> 16 & 3));
}

MessageEntry decode_entry(const unsigned char in[4])
{
    MessageEntry e;
    e.offset = std::uint32_t(in[3] & 3) << 16 | std::uint32_t(in[0]) << 8 | in[1];
    e.length = in[2];
    e.kind = static_cast<std::uint8_t>(in[3] >> 2);
    return e;
}

// ---- buffered output ----

int output_open(OutputFile& out, const std::string& path)
{
    out.file = pf::open_file(path, "wb");
    out.used = 0;
    out.failed = !out.file;
    return out.file ? 0 : -1;
}

static void output_flush(OutputFile& out)
{
    if (out.file && out.used > 0 &&
        std::fwrite(out.buffer, 1, out.used, out.file.get()) != out.used) {
        out.file.reset();
        out.failed = true;
    }
    // Emptied even after a failed write; the failed flag keeps the error for output_close.
    out.used = 0;
}

void output_bytes(OutputFile& out, const void* data, std::size_t n)
{
    if (!out.file)
        return;
    if (out.used + n > sizeof out.buffer)
        output_flush(out);
    if (!out.file)
        return;
    // The flush above has already emptied the buffer in this case, so a direct write keeps the
    // bytes in order.
    if (n > sizeof out.buffer) {
        if (std::fwrite(data, 1, n, out.file.get()) != n) {
            out.file.reset();
            out.failed = true;
        }
        return;
    }
    std::memcpy(out.buffer + out.used, data, n);
    out.used += n;
}

void output_text(OutputFile& out, const char* text, bool with_terminator)
{
    output_bytes(out, text, std::strlen(text) + (with_terminator ? 1 : 0));
}

void output_u16_be(OutputFile& out, unsigned value)
{
    unsigned char b[2] = {static_cast<unsigned char>(value >> 8 & 0xFF),
                          static_cast<unsigned char>(value & 0xFF)};
    output_bytes(out, b, 2);
}

int output_close(OutputFile& out)
{
    output_flush(out);
    // Closing can still fail while the C library writes out its last bytes, so its result counts
    // too. The handle is released first, so that its owner does not close it again.
    if (out.file && std::fclose(out.file.release()) != 0)
        out.failed = true;
    return out.failed ? -1 : 0;
}

// ---- buffered input ----

int input_open(InputFile& in, const std::string& path)
{
    in.file = pf::open_file(path, "rb");
    in.position = in.end = 0;
    return in.file ? 0 : -1;
}

// Uses up the buffer first, then refills it or, while more than its size is still wanted, reads
// straight into the destination. Just after the 10-byte header of a long file, a request for 1000
// bytes takes 502 from the buffer and refills it for the other 498. On failure the destination may
// be partly filled.
int input_bytes(InputFile& in, void* destination, std::size_t n)
{
    auto* dest = static_cast<unsigned char*>(destination);
    while (n > 0) {
        if (!in.file)
            return -1;
        if (in.position == in.end) {
            if (n > sizeof in.buffer) {
                std::size_t got = std::fread(dest, 1, n, in.file.get());
                if (got < n) {
                    input_close(in);
                    return -1;
                }
                return 0;
            }
            in.position = 0;
            in.end = std::fread(in.buffer, 1, sizeof in.buffer, in.file.get());
            if (in.end == 0) {
                input_close(in);
                return -1;
            }
        }
        std::size_t take = std::min(n, in.end - in.position);
        std::memcpy(dest, in.buffer + in.position, take);
        in.position += take;
        dest += take;
        n -= take;
    }
    return 0;
}

unsigned input_u16_be(InputFile& in)
{
    unsigned char b[2];
    if (input_bytes(in, b, 2) != 0)
        return 0;
    return unsigned(b[0]) << 8 | b[1];
}

void input_close(InputFile& in)
{
    in.file.reset();
    in.position = in.end = 0;
}

// ---- the message file ----

int read_message_file(const std::string& path, MessageTable& table)
{
    InputFile in;
    if (input_open(in, path) != 0)
        return kBaseCannotOpen;
    char tag[8];
    if (input_bytes(in, tag, sizeof tag) != 0)
        return kBaseDamaged;
    if (std::memcmp(tag, kMessageFileTag, sizeof tag) != 0)
        return kBaseWrongTag;
    unsigned m = input_u16_be(in);
    // Also catches a failed read, which input_u16_be returns as 0. The upper bound keeps the loop
    // below inside t.index.
    if (m == 0 || m >= static_cast<unsigned>(kMessageIndexSize))
        return kBaseDamaged;
    std::vector<unsigned char> raw(4 * (m + 1));
    if (input_bytes(in, raw.data(), raw.size()) != 0)
        return kBaseDamaged;
    const std::uint32_t start = pool_start(static_cast<int>(m));
    MessageTable t;
    t.highest = static_cast<int>(m);
    std::uint32_t pool_size = 0;
    for (unsigned i = 0; i <= m; ++i) {
        MessageEntry e = decode_entry(&raw[4 * i]);
        if (e.offset < start) {
            // Only an empty text may point into the header; its offset means nothing.
            if (e.length != 0)
                return kBaseDamaged;
            e.offset = start;
        }
        e.offset -= start;
        // The pool ends where the furthest text ends. With m = 2 the pool starts at 22, so an
        // entry at absolute offset 30 with length 5 becomes offset 8 and needs 13 bytes.
        pool_size = std::max(pool_size, e.offset + e.length);
        t.index[i] = e;
    }
    t.pool.resize(pool_size);
    if (pool_size > 0 && input_bytes(in, t.pool.data(), pool_size) != 0)
        return kBaseDamaged;
    input_close(in);
    table = std::move(t);
    return 0;
}

int write_message_file(const MessageTable& table, const std::string& temp_path,
                       const std::string& path)
{
    const int m = table.highest;
    // With m = 4500 the pool starts at 18014, which leaves relative offsets up to 244129.
    const std::uint32_t start = pool_start(m);
    // An offset that does not fit in 18 bits would wrap and point at another text.
    for (int i = 0; i <= m; ++i)
        if (table.index[i].offset + start > kMaxMessageOffset)
            return kPoolFull;
    OutputFile out;
    if (output_open(out, temp_path) != 0)
        return kTempCannotCreate;
    output_bytes(out, kMessageFileTag, sizeof kMessageFileTag);
    output_u16_be(out, static_cast<unsigned>(m));
    for (int i = 0; i <= m; ++i) {
        unsigned char b[4];
        encode_entry(table.index[i], table.index[i].offset + start, b);
        output_bytes(out, b, 4);
    }
    output_bytes(out, table.pool.data(), table.pool.size());
    // The old file is replaced in one step, only once the new one is complete.
    if (output_close(out) != 0 || !pf::rename_file(temp_path, path)) {
        pf::remove_file(temp_path);
        return kWriteFailed;
    }
    return 0;
}

}  // namespace vr
