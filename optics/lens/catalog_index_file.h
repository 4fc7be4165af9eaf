// The kept index of the installation's glass catalogs: the index entries that reading every
// line of the shared catalogs (slots 0 to 9) gives, stored in the data folder with the stamps
// of the files they were read from, so that a start while the catalogs are unchanged reads
// one small file instead of some 1500 lines of numbers.
//
// Layout, little-endian: "VRGLCIDX", the format number (u32), the catalog folder (u32 length
// and its bytes), a stamp per slot (size, modification and change times in nanoseconds,
// device, inode: five 64-bit fields), then per slot its version (f64), its count (u32) and its
// entries (name 10 bytes, file offset i32, nd vd density dn/dT tce transmission cost hardness
// as f64, chemical i32, bubble 4 bytes, availability 1 byte), and last a 64-bit sum of
// everything before it, taken eight bytes at a time (catalog_index_sum). An index of the
// earlier kind, whose sum was taken a byte at a time, fails the sum and is made anew.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_stamp.h"

namespace vr {

constexpr int kSharedCatalogSlots = 10;  // slots 0 to 9; the private catalog is read each time
inline constexpr const char kCatalogIndexName[] = "catalogs.idx";

// The file for slots 0 to 9 of glass_catalogs, read from the catalogs in folder that have
// these stamps (kSharedCatalogSlots of them).
std::string encode_catalog_index(std::string_view folder, const pf::FileStamp* stamps);

// Fills slots 0 to 9 of glass_catalogs from a kept file when it is whole, well formed and was
// made from the catalogs in folder with these stamps. Otherwise false, and the slots are
// left empty for the catalogs to be read.
bool decode_catalog_index(std::string_view bytes, std::string_view folder,
                          const pf::FileStamp* stamps);

// The sum that ends the file, of the bytes before it.
std::uint64_t catalog_index_sum(std::string_view bytes);

}  // namespace vr
