/*
 * Stores pictures of graphics windows, taken as the 16-bit words of their display lists, in a
 * sequence file and plays them back. The file starts with a four-byte picture count, followed for
 * each picture by a four-byte length in bytes and its words, low byte first. The two command
 * functions at the end choose by current_command: recording appends the list of the command's
 * window, while reading first indexes and checks the whole file, then copies one picture at a time
 * into the window's list and replays it. A recording under way and a sequence open for viewing are
 * kept in two separate file-wide records, which share one flag bit. Pictures can be added only
 * between start and finish of a recording, and frames shown only after a sequence was opened.
 */
#include "framework/windows/picture_sequence.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/script_procedures.h"
#include "framework/command/text_commands.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/output_devices.h"
#include "framework/windows/window_records.h"
#include "platform/clock.h"

namespace vr {

// Called by show_picture after each replayed picture, with its zero-based index; null means no
// call.
void (*picture_shown_hook)(int picture) = nullptr;

namespace {

constexpr int kMessageCannotOpen = -7;
constexpr int kMessageDamaged = -8;
// Returned bare as the result, whereas the two numbers above reach the user through
// failed_with_path together with the file's path.
constexpr int kOutOfMemory = -10;
constexpr int kCancelled = -9999;

struct FileCloser {
    // The result of fclose is dropped here, so writers that must know whether the last bytes went
    // out call release() and close the file themselves.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The recording (rows 81 to 83).
struct Recording {
    // Non-null exactly while a recording is open; the commands test this rather than a separate
    // flag.
    File file;
    std::string path;
    // Pictures appended so far. The file's own count stays 0 until finish_recording writes this
    // value.
    std::int32_t count = 0;
} recording;

// The sequence open for viewing (rows 86 to 88).
struct Viewer {
    File file;
    std::string path;
    PictureIndex index;
    int count = 0;
    // -1 until a frame was shown, so that a first request for the next frame gives frame 0.
    int current = -1;
    // The window and client size the off-screen replay was last started for; show_frame starts it
    // again when one of them differs.
    int window = 0, width = 0, height = 0;
    bool open = false;
} viewer;

// The bit stands for either state, so closing the viewer leaves it set while a recording is still
// open, and the other way round. It has to be called after the state has changed.
void update_sequence_bit()
{
    if (recording.file || viewer.open)
        flag_set(kBitSequenceOpen);
    else
        flag_clear(kBitSequenceOpen);
}

// Put together byte by byte, so the result doesn't depend on the machine's byte order: 2C 01 00 00
// gives 300. On a short read v keeps its old value.
bool read_le32(std::FILE* f, std::int32_t& v)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    v = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    return true;
}

bool write_le32(std::FILE* f, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    const unsigned char b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

// Leaves the file position where it was; -1 when the position or size can't be found.
long file_size(std::FILE* f)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0)
        return -1;
    return size;
}

// Words as they stand in the file, then the checks the player relies on: it trusts the list.
int load_words(std::FILE* f, long offset, std::int32_t length, std::vector<std::uint16_t>& words)
{
    // length counts bytes: 6 means three words. Less than one word or an odd number can't be a
    // picture.
    if (length < 2 || length % 2 != 0 || std::fseek(f, offset, SEEK_SET) != 0)
        return kMessageDamaged;
    const std::size_t n = std::size_t(length) / 2;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        return kMessageDamaged;
    words.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        words[i] = std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // The last word must be 0, because show_picture makes its index the end of the window's list.
    if (words.back() != 0 || check_display_list(words.data(), words.size()) != 0)
        return kMessageDamaged;
    return 0;
}

// Formats the message at once and returns kShownMessage in place of the message number.
int failed_with_path(int message, const std::string& path)
{
    format_message_string(message, {fmt_text(path.c_str())});
    return kShownMessage;
}

int refuse_name(const char* name)
{
    format_message_string(kMessageDataFileName, {fmt_text(name)});
    return kShownMessage;
}

// The graphics window of the running command, selected (window 1 is opened when there is none).
GraphicsContext* command_window()
{
    // The command's own window is preferred if it is open, then the current one; window 1 is
    // opened only when neither number can be used.
    int n = graphics_window_of_command;
    if (n < 1 || n > kGraphicsWindows || !graphics_window_open(n)) {
        if (gfx.current >= 1 && gfx.current <= kGraphicsWindows)
            n = gfx.current;
        else if (open_graphics_window(1, 0, 0, 0, 0) < 0)
            return nullptr;
        else
            n = 1;
    }
    select_graphics_window(n);
    graphics_window_of_command = n;
    return gfx.ctx;
}

// The checked words of a picture become the window's display list.
int show_picture(GraphicsContext& c, const std::vector<std::uint16_t>& words, int picture)
{
    // The window's list may have been made again since it was reserved (closed and opened).
    if (words.size() + 2 > c.dl.size() && (reserve_display_list_words(int(words.size())) < 0 || words.size() + 2 > c.dl.size()))
        return kMessageDamaged;
    // The list is known here to have room for at least two words more than the picture, so the
    // copy can't run past its end.
    std::copy(words.begin(), words.end(), c.dl.begin());
    // The index of the closing 0, not a count: five words give 4. append_picture adds the one
    // back.
    c.dl_end = int(words.size()) - 1;
    c.overlay_mark = -1;
    // Must follow the copy and the new end, since this call draws from the list. Callers have made
    // the call with 1 beforehand and make the one with -1 when they are done.
    offscreen_replay(0);
    if (picture_shown_hook)
        picture_shown_hook(picture);
    return 0;
}

// Writes the length and words at the current file position and leaves the picture count to the
// caller. Returns -1 without a window, with an empty list or on a failed write.
int append_picture(std::FILE* f)
{
    GraphicsContext* c = command_window();
    if (!c || c->dl.empty())
        return -1;
    // Comes before dl_end is read, so that any words the flush adds are counted.
    flush_polyline(nullptr);
    const int words = c->dl_end + 1;
    // The length is in bytes: dl_end 4 means five words and a length of 10.
    if (!write_le32(f, words * 2))
        return -1;
    std::vector<unsigned char> bytes(std::size_t(words) * 2);
    for (int i = 0; i < words; ++i) {
        bytes[std::size_t(2 * i)] = std::uint8_t(c->dl[std::size_t(i)]);
        bytes[std::size_t(2 * i + 1)] = std::uint8_t(c->dl[std::size_t(i)] >> 8);
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() ? 0 : -1;
}

// Doesn't write the count. After a failed add_picture the file therefore keeps the 0 from
// start_recording and reads as a sequence without pictures.
void close_recording()
{
    recording.file.reset();
    recording.count = 0;
    update_sequence_bit();
}

// Writes the count at the start and closes the recording. 0 or -92 with the path.
int finish_recording()
{
    // Needs an open recording; the callers test for one first.
    std::FILE* f = recording.file.get();
    bool ok = std::fseek(f, 0, SEEK_SET) == 0 && write_le32(f, recording.count) && std::fflush(f) == 0;
    // fclose stands on the left of && so that it runs even after an earlier failure. release()
    // keeps the deleter from closing the file a second time.
    ok = std::fclose(recording.file.release()) == 0 && ok;
    const std::string path = recording.path;
    close_recording();
    return ok ? 0 : failed_with_path(kMessageWriteFailed, path);
}

// What writes a file is not run from a recorded window command.
int refuse_in_rerun()
{
    if (!window_command_rerunning())
        return 0;
    format_message_string(kMessageRefusedWhileRerun);
    return kShownMessage;
}

int start_recording(const char* name)
{
    // Checked before the open recording is finished, so a refused name leaves that recording
    // running.
    if (!data_file_name_allowed(name, kDataFileSequence))
        return refuse_name(name);
    // A recording still open is finished first, so that none of its pictures is lost.
    if (recording.file) {
        if (int e = finish_recording())
            return e;
    }
    std::string path;
    File f(open_data_file(kDataFileSequence, 0, &path, name, "w+b"));
    if (!f)
        return failed_with_path(kMessageCannotOpen, path);
    // Holds the place of the count, which puts the first picture at byte 4. The file is still
    // local here, so a failure closes it and no recording is left open.
    if (!write_le32(f.get(), 0))
        return failed_with_path(kMessageWriteFailed, path);
    recording.file = std::move(f);
    recording.path = path;
    recording.count = 0;
    update_sequence_bit();
    return 0;
}

int add_picture()
{
    if (!recording.file) {
        format_message_string(kMessageNoRecording);
        return kShownMessage;
    }
    // A failed write ends the recording, as the file may now hold part of a picture; later
    // additions are refused until a new start.
    if (append_picture(recording.file.get()) != 0) {
        const std::string path = recording.path;
        close_recording();
        return failed_with_path(kMessageWriteFailed, path);
    }
    ++recording.count;
    return 0;
}

// Runs the command once per picture with the step and the total appended: "draw" with count 3 runs
// "draw 1 3", "draw 2 3" and "draw 3 3". It writes to its own file and leaves an open recording
// alone. With a negative count nothing runs and the header is corrected to 0.
int record_series(const char* name, const char* command, int count)
{
    if (!data_file_name_allowed(name, kDataFileSequence))
        return refuse_name(name);
    // The longest line the series runs is the one with count twice: it must fit as it stands.
    char longest[64];
    std::snprintf(longest, sizeof longest, " %d %d", count, count);
    if (std::strlen(command) + std::strlen(longest) > std::size_t(kSeriesCommandLength)) {
        format_message_string(kMessageSeriesTooLong, {fmt_int(kSeriesCommandLength)});
        return kShownMessage;
    }
    std::string path;
    File f(open_data_file(kDataFileSequence, 0, &path, name, "wb"));
    if (!f)
        return failed_with_path(kMessageCannotOpen, path);
    if (!write_le32(f.get(), count))
        return failed_with_path(kMessageWriteFailed, path);
    int written = 0;
    int result = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string line = std::string(command) + " " + std::to_string(i) + " " + std::to_string(count);
        show_format("%d/%d", i, count);
        // A non-zero result stops the series before this step's picture is written; it is returned
        // once the file has been completed with the pictures before it.
        result = execute_command_string(line.c_str(), 0);
        if (result)
            break;
        if (append_picture(f.get()) != 0)
            return failed_with_path(kMessageWriteFailed, path);
        ++written;
    }
    // A series that stopped early keeps a count that matches its pictures, so the file stays
    // readable.
    if (written != count && (std::fseek(f.get(), 0, SEEK_SET) != 0 || !write_le32(f.get(), written)))
        return failed_with_path(kMessageWriteFailed, path);
    // Closed by hand because a write can still fail when the buffer is flushed.
    if (std::fclose(f.release()) != 0)
        return failed_with_path(kMessageWriteFailed, path);
    return result;
}

// Opens and indexes a sequence file for reading; the window's list is made to hold its
// largest picture. 0, or a failure already formatted.
int open_for_reading(const char* name, File& f, std::string& path, PictureIndex& index, GraphicsContext*& c)
{
    if (!data_file_name_allowed(name, kDataFileSequence))
        return refuse_name(name);
    f.reset(open_data_file(kDataFileSequence, 0, &path, name, "rb"));
    if (!f)
        return failed_with_path(kMessageCannotOpen, path);
    const int e = read_picture_index(f.get(), index);
    if (e == kOutOfMemory)
        return e;
    if (e)
        return failed_with_path(kMessageDamaged, path);
    // Asked for only after the file has been accepted, so a damaged file opens no window.
    c = command_window();
    if (!c)
        return kOutOfMemory;
    // largest is in bytes, the reservation in words.
    if (!index.lengths.empty() && reserve_display_list_words(index.largest / 2) < 0)
        return failed_with_path(kMessageDamaged, path);
    return 0;
}

// Steps of one pass: back and forth runs forward and back, and the last pass ends on the first
// picture again.
int replay_steps(int n, int direction, bool last)
{
    // With four pictures a pass back and forth has 6 steps, 0 1 2 3 2 1, as the next pass begins
    // with 0; the last has 7. A single picture gets 0 steps in the earlier passes and 1 in the
    // last, so it is shown once whatever the repetitions.
    return direction != 0 ? n : (last ? 2 * n - 1 : 2 * n - 2);
}

// Negative direction runs from the last picture to the first, positive from first to last, 0 back
// and forth. For n = 4, step 4 gives 2 * 4 - 2 - 4 = 2 and step 6 gives 0.
int replay_picture(int n, int direction, int i)
{
    if (direction < 0)
        return n - 1 - i;
    if (direction > 0)
        return i;
    return i < n ? i : 2 * n - 2 - i;
}

int replay(const char* name, int direction, int delay, int repetitions, int announce)
{
    if (graphics_window_locked())
        return kMessageLocked;
    File f;
    std::string path;
    PictureIndex index;
    GraphicsContext* c = nullptr;
    if (int e = open_for_reading(name, f, path, index, c))
        return e;
    const int n = int(index.lengths.size());
    // Leaves before the off-screen replay is started, so there is nothing to end.
    if (n == 0)
        return 0;
    offscreen_replay(1);
    if (announce)
        show_message_box(kMessageReplayAnnounce);
    std::vector<std::uint16_t> words;
    int result = 0;
    // The order is worked out step by step: a large repetition count costs no memory.
    for (long long pass = 0; pass <= repetitions && result == 0; ++pass) {
        for (int i = 0, steps = replay_steps(n, direction, pass == repetitions); i < steps; ++i) {
            const int picture = replay_picture(n, direction, i);
            // Taken before the picture is read, so reading and drawing count towards the delay.
            if (delay)
                elapsed_ms(1);
            if (read_picture(f.get(), index, picture, words) != 0) {
                result = failed_with_path(kMessageDamaged, path);
                break;
            }
            if (show_picture(*c, words, picture) != 0) {
                result = failed_with_path(kMessageDamaged, path);
                break;
            }
            // Escape alone doesn't stop the replay; the answer to the message box must be
            // kCancelled. The message counts pictures from 1.
            if (poll_escape() && show_message_box(kMessageReplayStopped, {fmt_int(picture + 1)}) == kCancelled) {
                result = kCancelled;
                break;
            }
            // Waits only for what is left: with a delay of 100 and 30 ms gone it sleeps 70, then
            // looks at the clock again.
            for (std::uint32_t t = elapsed_ms(0); delay && t < std::uint32_t(delay); t = elapsed_ms(0))
                pf::sleep_ms(unsigned(delay) - t);
        }
    }
    // Failures inside the loops break instead of returning so that this call is reached.
    offscreen_replay(-1);
    return result;
}

void close_viewer()
{
    offscreen_replay(-1);
    // Assigning a fresh Viewer closes the file and puts current back to -1.
    viewer = Viewer{};
    update_sequence_bit();
}

int open_viewer(const char* name)
{
    // Set first, so that each failure below leaves a count of 0; the real count replaces it at the
    // end.
    return_int(0);
    if (graphics_window_locked())
        return kMessageLocked;
    if (viewer.open)
        close_viewer();
    // Filled locally and moved over on success. The previous sequence is already closed by then,
    // so a failed open leaves none open.
    Viewer v;
    GraphicsContext* c = nullptr;
    if (int e = open_for_reading(name, v.file, v.path, v.index, c))
        return e;
    v.count = int(v.index.lengths.size());
    v.current = -1;
    v.window = gfx.current;
    v.width = c->client_width;
    v.height = c->client_height;
    v.open = true;
    viewer = std::move(v);
    offscreen_replay(1);
    update_sequence_bit();
    return_int(viewer.count);
    return 0;
}

int show_frame(int frame)
{
    if (!viewer.open) {
        format_message_string(kMessageNoSequenceOpen);
        return kShownMessage;
    }
    if (viewer.count <= 0)
        return 0;
    GraphicsContext* c = command_window();
    if (!c)
        return kOutOfMemory;
    if (gfx.current != viewer.window || c->client_width != viewer.width || c->client_height != viewer.height) {
        offscreen_replay(-1);
        // The list of another window must hold the largest frame too.
        if (reserve_display_list_words(viewer.index.largest / 2) < 0)
            return failed_with_path(kMessageDamaged, viewer.path);
        offscreen_replay(1);
        viewer.window = gfx.current;
        viewer.width = c->client_width;
        viewer.height = c->client_height;
    }
    // A negative frame asks for the next one and wraps: with five frames, 4 is followed by 0. Too
    // high a number shows the last, so 9 becomes 4.
    if (frame < 0)
        frame = viewer.current + 1 >= viewer.count ? 0 : viewer.current + 1;
    else if (frame >= viewer.count)
        frame = viewer.count - 1;
    std::vector<std::uint16_t> words;
    if (read_picture(viewer.file.get(), viewer.index, frame, words) != 0)
        return failed_with_path(kMessageDamaged, viewer.path);
    // Set only after a successful read, so an unreadable frame doesn't move the position.
    viewer.current = frame;
    if (show_picture(*c, words, frame) != 0)
        return failed_with_path(kMessageDamaged, viewer.path);
    return 0;
}

}  // namespace

// Checks every counted picture before one is shown. Six bytes is the least a picture takes, so a
// file of 22 bytes can hold at most (22 - 4) / 6 = 3. Bytes after the last counted picture are not
// looked at.
int read_picture_index(std::FILE* f, PictureIndex& index)
{
    index = PictureIndex{};
    const long size = file_size(f);
    std::int32_t n = 0;
    if (size < 4 || std::fseek(f, 0, SEEK_SET) != 0 || !read_le32(f, n))
        return kMessageDamaged;
    // A count of 0 or less is a valid, empty sequence.
    if (n <= 0)
        return 0;
    // Each picture takes at least its length and one word: a count the file cannot hold is
    // refused before anything is allocated for it.
    if (n > (size - 4) / 6 || n > 0x3FFFFFFF)
        return kMessageDamaged;
    // With the room reserved here, the push_back calls below need no further memory for the index.
    try {
        index.lengths.reserve(std::size_t(n));
        index.offsets.reserve(std::size_t(n));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    long at = 4;
    std::vector<std::uint16_t> words;
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t length = 0;
        if (std::fseek(f, at, SEEK_SET) != 0 || !read_le32(f, length))
            return kMessageDamaged;
        // at is the position of the length field, so size - at - 4 is what remains for the words.
        if (length < 2 || length % 2 != 0 || length > size - at - 4)
            return kMessageDamaged;
        // The words are dropped again; this load only proves that the picture passes the checks.
        if (load_words(f, at + 4, length, words) != 0)
            return kMessageDamaged;
        index.lengths.push_back(length);
        // Points at the words, behind the length: pictures of 6 and 4 bytes get offsets 8 and 18.
        index.offsets.push_back(at + 4);
        index.largest = std::max(index.largest, length);
        at += 4 + long(length);
    }
    return 0;
}

// k counts from 0. The words are read from the file and checked anew on each call, not taken over
// from indexing.
int read_picture(std::FILE* f, const PictureIndex& index, int k, std::vector<std::uint16_t>& words)
{
    if (k < 0 || std::size_t(k) >= index.lengths.size())
        return kMessageDamaged;
    return load_words(f, index.offsets[std::size_t(k)], index.lengths[std::size_t(k)], words);
}

// The order replay follows, as a list: n = 3, direction 0 and one repetition give 0 1 2 1 0 1 2 1
// 0. Its size grows with the repetitions, which is why replay works out each step instead.
std::vector<int> replay_order(int n, int direction, int repetitions)
{
    std::vector<int> order;
    for (int pass = 0; n > 0 && pass <= repetitions; ++pass)
        for (int i = 0, steps = replay_steps(n, direction, pass == repetitions); i < steps; ++i)
            order.push_back(replay_picture(n, direction, i));
    return order;
}

int picture_sequence_command()
{
    switch (current_command) {
    case 81:
        if (int e = refuse_in_rerun())
            return e;
        return start_recording(argument_text(0));
    case 82:
        if (int e = refuse_in_rerun())
            return e;
        return add_picture();
    case 83:
        if (int e = refuse_in_rerun())
            return e;
        if (!recording.file) {
            format_message_string(kMessageNoRecording);
            return kShownMessage;
        }
        return finish_recording();
    case 84:
        // A negative delay becomes 0, which means no waiting.
        return replay(argument_text(0), argument_int(1), std::max(argument_int(2), 0), argument_int(3),
                      argument_int(4));
    case 85:
        if (int e = refuse_in_rerun())
            return e;
        return record_series(argument_text(0), argument_text(1), argument_int(2));
    default:
        return 0;
    }
}

int graphics_movie_command()
{
    switch (current_command) {
    case 86:
        return open_viewer(argument_text(0));
    case 87:
        return show_frame(argument_int(0));
    case 88:
        if (!viewer.open) {
            format_message_string(kMessageNoSequenceOpen);
            return kShownMessage;
        }
        close_viewer();
        return 0;
    default:
        return 0;
    }
}

// Closes both files directly: an open recording gets no count, and the sequence bit is not
// updated.
void reset_picture_sequences_for_tests()
{
    recording.file.reset();
    recording.count = 0;
    viewer = Viewer{};
    picture_shown_hook = nullptr;
}

}  // namespace vr
