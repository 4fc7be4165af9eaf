/*
 * Runs command rows 176 to 184 on a fixed table of C streams that procedures address by handle. An
 * open fills the lowest free slot and hands out its index plus one; the other rows that take a
 * handle turn it back into a slot through one check, so a handle outside the range or on a free
 * slot becomes that row's own failure number. The outcome goes into the result as an integer,
 * while the function's return value carries just the refusal. Each slot also remembers whether its
 * mode is still undecided, which the first binary transfer settles and line reading depends on.
 */
#include "framework/command/file_commands.h"

#include <cstdint>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "platform/files.h"

namespace vr {

// Handle h is entry h - 1. A null stream marks an entry as free, so the other fields mean
// something just while the stream is set.
OpenFileSlot open_files[kOpenFileSlots];

namespace {

OpenFileSlot* slot_of(int handle)
{
    // The range is tested before the table is indexed. Handle 0 is refused too, so it can stand
    // for "no file".
    if (handle < 1 || handle > kOpenFileSlots || !open_files[handle - 1].stream) return nullptr;
    return &open_files[handle - 1];
}

// The elements of a data argument: their address, size and number (a scalar is one element
// held in the cell itself, written back to the variable by the engine).
struct DataSpan {
    void* data = nullptr;
    std::size_t size = 0;
    int count = 0;
};

// Works out where a transfer reads or writes. A cell of another type, a negative dimension or an
// array without an address gives false, and the span must then not be used.
bool data_span(ArgumentCell* cell, DataSpan& span)
{
    if (!cell) return false;
    switch (cell->type) {
    case 1: span.size = 4; break;
    case 2: span.size = 8; break;
    case 3: span.size = 1; break;
    default: return false;
    }
    // A length of 0 marks a scalar, whose bytes lie in the cell itself rather than behind a
    // pointer.
    if (cell->length == 0) {
        span.data = cell->value.raw;
        span.count = 1;
        return true;
    }
    if (cell->length < 0 || cell->second_dimension < 0 || !cell->value.p) return false;
    span.data = cell->value.p;
    // A second dimension of 0 means a plain vector: length 10 with 0 gives 10 elements, length 10
    // with 3 gives 30.
    span.count = cell->length * (cell->second_dimension ? cell->second_dimension : 1);
    return true;
}

// The count argument, when given and not 0, replaces the element count; -1 when it is outside.
int transfer_count(const ArgumentCell* given, int elements)
{
    // A cell whose mark is not 0 counts as not given, so the whole argument is transferred.
    if (!given || given->mark != 0) return elements;
    int c = cell_int(given);
    if (c == 0) return elements;
    // With 30 elements, 1 to 30 are accepted and 31 or -2 give -1. This bound keeps the transfer
    // inside the variable's storage.
    return c >= 1 && c <= elements ? c : -1;
}

int binary_transfer(int row, ArgumentCell* const* args, int count)
{
    OpenFileSlot* slot = slot_of(cell_int(argument_at(args, count, 0)));
    int failure = row == 178 ? kFileReadFailed : kFileWriteFailed;
    if (!slot) return failure;
    DataSpan span;
    if (!data_span(count > 1 ? args[1] : nullptr, span)) return kFileBadCount;
    int n = transfer_count(argument_at(args, count, 2), span.count);
    if (n < 0) return kFileBadCount;
    // Settled after the arguments have passed, so a refused transfer leaves the mode undecided.
    // Once it is binary, read_line keeps a carriage return that stands before a line feed.
    settle_file_mode(cell_int(argument_at(args, count, 0)), false);
    if (row == 180) {
        std::size_t written = std::fwrite(span.data, span.size, static_cast<std::size_t>(n), slot->stream);
        // A short write is reported as a failure, even though some elements may have been taken.
        return written < static_cast<std::size_t>(n) ? kFileWriteFailed : static_cast<int>(written);
    }
    // Whole elements are counted, not bytes: with 6 bytes left and 4-byte elements, a request for
    // 3 returns 1.
    std::size_t got = std::fread(span.data, span.size, static_cast<std::size_t>(n), slot->stream);
    // Nothing read means the end of the file (0) or a read error, and the error mark has to be
    // looked at before clearerr wipes it.
    if (got == 0) {
        int result = std::ferror(slot->stream) ? kFileReadFailed : 0;
        std::clearerr(slot->stream);  // a later read or write can go on
        return result;
    }
    return static_cast<int>(got);
}

// Returns the length of the line, 0 for an empty line and -1 at the end of the file, so the two
// can be told apart.
int read_line(ArgumentCell* const* args, int count)
{
    OpenFileSlot* slot = slot_of(cell_int(argument_at(args, count, 0)));
    if (!slot) return kFileReadFailed;
    ArgumentCell* text = count > 1 ? args[1] : nullptr;
    int room = cell_text_room(text);
    // The smallest usable variable holds one character and the closing zero.
    if (room <= 1) return kFileBadCount;
    char* out = static_cast<char*>(text->value.p);
    // Byte by byte, so that a zero byte in the line does not hide its end.
    int n = 0;
    int c = 0;
    // A line longer than the variable is handed over in pieces: with room 5, "abcdefg" gives
    // "abcd" and the next call "efg".
    while (n < room - 1 && (c = std::fgetc(slot->stream)) != EOF) {
        out[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    out[n] = 0;
    if (n == 0) {
        bool error = std::ferror(slot->stream) != 0;
        std::clearerr(slot->stream);
        return error ? kFileReadFailed : -1;
    }
    // A text stream hands a carriage return and line feed over as one line feed.
    if (slot->text_mode && n >= 2 && out[n - 2] == '\r' && out[n - 1] == '\n') {
        out[n - 2] = '\n';
        out[--n] = 0;
    }
    // Reached with a carriage return last when the file ends there, or when the variable was full
    // before the line feed. Removing it can leave n at 0, hence the test in the next step.
    if (out[n - 1] == '\r') out[--n] = 0;
    if (n > 0 && out[n - 1] == '\n') out[--n] = 0;
    // The length a procedure sees ends at the first zero byte, whatever was read after it.
    return static_cast<int>(std::strlen(out));
}

}  // namespace

std::FILE* open_file_stream(int handle)
{
    OpenFileSlot* slot = slot_of(handle);
    return slot ? slot->stream : nullptr;
}

void settle_file_mode(int handle, bool text)
{
    OpenFileSlot* slot = slot_of(handle);
    // The first caller decides; later calls find nothing pending and change nothing.
    if (!slot || !slot->mode_pending) return;
    slot->mode_pending = false;
    slot->text_mode = text;
}

int open_file_name(int handle, std::string& out)
{
    if (handle < 1 || handle > kOpenFileSlots) return -1;
    const OpenFileSlot& slot = open_files[handle - 1];
    if (!slot.stream) {
        out.clear();
        return -1;
    }
    out = slot.name;
    return 0;
}

int file_changes_refused()
{
    return flag_test(kStateReadingLensFile);
}

void close_all_open_files()
{
    for (OpenFileSlot& slot : open_files) {
        if (slot.stream) std::fclose(slot.stream);
        slot = OpenFileSlot{};
    }
}

int file_io_rows(int row, ArgumentCell* const* args, int count, CommandValue& result)
{
    // The refusal is returned, not stored in the result, so the command itself fails. Closing,
    // reading and positioning still run.
    if ((row == 176 || row == 180 || row == 183 || row == 184) && file_changes_refused())
        return kFileRefusedWhileReading;
    const ArgumentCell* a1 = argument_at(args, count, 0);
    const ArgumentCell* a2 = argument_at(args, count, 1);
    switch (row) {
    case 176: {
        const char* name = cell_text(a1);
        const char* mode = cell_text(a2);
        int free_slot = -1;
        // The lowest free slot is taken: with handles 1 and 3 open, the next file gets handle 2.
        for (int k = 0; k < kOpenFileSlots && free_slot < 0; ++k)
            if (!open_files[k].stream) free_slot = k;
        if (free_slot < 0 || !name || !mode || !*name) {
            set_int(result, kFileOpenFailed);
            return 0;
        }
        bool pending = !std::strchr(mode, 't') && !std::strchr(mode, 'b');
        // The standard library takes no "t"; the two modes read the same bytes here.
        std::string native_mode;
        for (const char* m = mode; *m; ++m)
            if (*m != 't') native_mode += *m;
        pf::File f = pf::open_file(name, native_mode.c_str());
        if (!f) {
            set_int(result, kFileOpenFailed);
            return 0;
        }
        OpenFileSlot& slot = open_files[free_slot];
        // The slot takes over the stream from the wrapper, so from here on only an fclose through
        // the table ends it.
        slot.stream = f.release();
        slot.name = name;
        slot.mode_pending = pending;
        slot.text_mode = !std::strchr(mode, 'b');  // a pending mode reads lines as text
        set_int(result, free_slot + 1);
        return 0;
    }
    case 177: {
        int handle = cell_int(a1);
        OpenFileSlot* slot = slot_of(handle);
        if (!slot) {
            set_int(result, kFileCloseFailed);
            return 0;
        }
        // The slot is emptied whatever fclose returns, because the stream may not be used again
        // even after a failed close.
        int rc = std::fclose(slot->stream);
        *slot = OpenFileSlot{};
        set_int(result, rc == 0 ? 0 : kFileCloseFailed);
        return 0;
    }
    case 178:
    case 180:
        set_int(result, binary_transfer(row, args, count));
        return 0;
    case 179:
        set_int(result, read_line(args, count));
        return 0;
    case 181: {
        OpenFileSlot* slot = slot_of(cell_int(a1));
        int origin = cell_int(argument_at(args, count, 2));
        static const int origins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
        // The tests run left to right, so origins is indexed only after origin is known to be 0, 1
        // or 2.
        bool ok = slot && origin >= 0 && origin <= 2 &&
                  std::fseek(slot->stream, static_cast<long>(cell_int(a2)), origins[origin]) == 0;
        set_int(result, ok ? 0 : kFileSeekFailed);
        return 0;
    }
    case 182: {
        OpenFileSlot* slot = slot_of(cell_int(a1));
        long at = slot ? std::ftell(slot->stream) : -1;
        // The result is an integer, so a position beyond the 32-bit range is a failure, as is a
        // handle with nothing open (at is -1).
        set_int(result, at < 0 || at > INT32_MAX ? kFilePositionFailed : static_cast<int>(at));
        return 0;
    }
    case 183: {
        const char* name = cell_text(a1);
        set_int(result, name && pf::remove_file(name) ? 0 : kFileRemoveFailed);
        return 0;
    }
    case 184: {
        const char* from = cell_text(a1);
        const char* to = cell_text(a2);
        set_int(result, from && to && pf::rename_file(from, to) ? 0 : kFileRenameFailed);
        return 0;
    }
    default:
        return 0;
    }
}

int file_io_command() { return run_command_body(file_io_rows); }

}  // namespace vr
