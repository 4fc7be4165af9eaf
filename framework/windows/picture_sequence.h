// Picture sequences: the pictures of a graphics window recorded one after the other into a
// file (a little-endian count, then for each picture its byte length and its display-list
// words through the terminating 0 word), replayed as an animation or stepped through frame by
// frame. The file comes from outside: every length and every frame is checked before anything
// of it is shown.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vr {

constexpr int kBitSequenceOpen = 8;
constexpr int kSeriesCommandLength = 47;   // a series command with its two numbers

constexpr int kMessageWriteFailed = -92;          // values: text (the path)
constexpr int kMessageReplayAnnounce = -178;
constexpr int kMessageReplayStopped = -179;       // values: int (the picture, from 1)
constexpr int kMessageNoRecording = -3821;
constexpr int kMessageSeriesTooLong = -3822;      // values: int (the limit)
constexpr int kMessageNoSequenceOpen = -3823;
constexpr int kMessageRefusedWhileRerun = -3824;

// The index of a sequence file: byte length and data offset of each picture.
struct PictureIndex {
    std::vector<std::int32_t> lengths;
    std::vector<long> offsets;
    std::int32_t largest = 0;   // the largest byte length
};

// Reads the count and builds the index, checking every picture (length even and within the
// file, its words a complete display list ending in its 0 word). 0, -8 or -10.
int read_picture_index(std::FILE* f, PictureIndex& index);
// Reads picture k into words (its length / 2 words) and checks it again. 0 or -8.
int read_picture(std::FILE* f, const PictureIndex& index, int k, std::vector<std::uint16_t>& words);
// The picture of each step of a replay of n pictures for one direction and repetition count
// (indices from 0).
std::vector<int> replay_order(int n, int direction, int repetitions);

// Handler entries 26 (recording and replay) and 27 (the frame viewer).
int picture_sequence_command();
int graphics_movie_command();

// Called after each picture a replay or the viewer has shown (tests count them); may be null.
extern void (*picture_shown_hook)(int picture);

void reset_picture_sequences_for_tests();

}  // namespace vr
