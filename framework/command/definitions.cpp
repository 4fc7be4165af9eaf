#include "framework/command/definitions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/command/code_files.h"
#include "framework/command/definition_store.h"
#include "framework/command/conditions.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/stroke_font_file.h"
#include "platform/files.h"

namespace vr {

std::string definitions_version = kProgramVersionText;
int definitions_folder = -1;
OptionItem option_items[kMaxOptionItems];
int option_item_count = -1;
int app_running = 0;

namespace {

// Sizes beyond these come only from a damaged file; they are refused like a failed allocation
// instead of asking the system for gigabytes.
constexpr std::uint32_t kMaxAreaSize = 64u << 20;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

using Block = std::unique_ptr<std::uint8_t, FreeDeleter>;

// A block of n bytes through the store's allocating reader. n = 0 or a failure: null (the
// reader reported a short read or lack of memory).
Block read_raw(std::size_t n)
{
    if (n == 0) {
        // A block the file must hold is missing: the file is damaged (or already ran short).
        tvo_close_error(tvo_is_open() ? kTvoDamaged : 0);
        return nullptr;
    }
    return Block(static_cast<std::uint8_t*>(tvo_read_alloc(n)));
}

// A block kept as it stands (a name table, the global data).
bool read_block(std::size_t n, std::vector<std::uint8_t>* out)
{
    const Block b = read_raw(n);
    if (!b) return false;
    out->assign(b.get(), b.get() + n);
    return true;
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A record table: a signed LE16 count and that many records of `size` bytes, read as one block
// that the records are decoded from into their table (*out stays null for an empty table). A
// negative count is a damaged file; an empty table is allowed (a file without constants, say).
bool read_records(std::size_t size, Block* out, int* count)
{
    *count = tvo_read_le16();
    out->reset();
    if (*count < 0) {
        tvo_close_error(kTvoDamaged);
        return false;
    }
    if (*count == 0) return true;
    *out = read_raw(size * static_cast<std::size_t>(*count));
    return *out != nullptr;
}

bool damaged()
{
    tvo_close_error(kTvoDamaged);
    return false;
}

// Reads the file body after the version text into d. False when a reader or a check failed
// (reported).
bool read_definitions_body(Definitions& d, int mode, std::uint32_t* code_size, std::uint32_t* data_size)
{
    // Each table is decoded from its block straight into its final place: no table is made
    // with default rows first and filled after.
    Block block;
    int count = 0;

    if (!read_block(tvo_read_be16(), &d.names)) return false;
    if (!name_table_valid(d.names)) return damaged();

    if (!read_records(kCommandRecordSize, &block, &count)) return false;
    d.commands.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = block.get() + kCommandRecordSize * i;
        d.commands.push_back(CommandRecord{le16(p), static_cast<std::int16_t>(le16(p + 2)),
                                           static_cast<std::int16_t>(le16(p + 4)),
                                           static_cast<std::int16_t>(le16(p + 6)), p[8], p[9], p[10], p[11]});
    }

    if (!read_records(kArgumentRecordSize, &block, &count)) return false;
    d.arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = block.get() + kArgumentRecordSize * i;
        d.arguments.push_back(ArgumentDescriptor{le16(p), le16(p + 2), le16(p + 4), le16(p + 6), le16(p + 8),
                                                 le16(p + 10), le16(p + 12), p[14], p[15], p[16], p[17]});
    }

    if (!read_records(8, &block, &count)) return false;
    d.constants.resize(count);
    for (int i = 0; i < count; ++i) {
        std::uint64_t bits = le32(block.get() + 8 * i) | std::uint64_t(le32(block.get() + 8 * i + 4)) << 32;
        std::memcpy(&d.constants[i], &bits, 8);
    }

    if (!read_records(2, &block, &count)) return false;
    d.argument_index.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) d.argument_index.push_back(le16(block.get() + 2 * i));

    std::size_t pool = tvo_read_be16();
    if (pool > 0) {
        block = read_raw(pool);
        if (!block) return false;
        d.argument_names.assign(block.get(), block.get() + pool);
    }

    std::uint16_t size = static_cast<std::uint16_t>(tvo_read_le16());
    if (size > 0 && !read_block(size, &d.globals.names)) return false;
    size = static_cast<std::uint16_t>(tvo_read_le16());
    if (size > 0 && !read_block(size, &d.globals.values)) return false;
    if (!symbol_table_valid(d.globals)) return damaged();

    count = tvo_read_le16();
    if (count < 0) return damaged();
    if (count > 0) {
        block = read_raw(static_cast<std::size_t>(kFunctionRecordSize) * count);
        if (!block) return false;
        d.functions.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* p = block.get() + kFunctionRecordSize * i;
            // The area offset is -1: nothing is loaded yet, whatever the file holds.
            d.functions.push_back(FunctionRecord{static_cast<std::int32_t>(le32(p)), -1,
                                                 static_cast<std::int16_t>(le16(p + 8)),
                                                 static_cast<std::int16_t>(le16(p + 10)), p[12], p[13], p[14], p[15]});
        }
    }

    d.local_symbols_flag = tvo_read_le16();
    d.global_count = tvo_read_le16();
    *code_size = static_cast<std::uint32_t>(tvo_read_le32());
    *data_size = static_cast<std::uint32_t>(tvo_read_le32());
    if (d.global_count < 0) return damaged();
    if (d.global_count > 0) {
        std::uint32_t data = static_cast<std::uint32_t>(tvo_read_le32());
        if (data > kMaxAreaSize) return damaged();
        if (!read_block(data, &d.global_data)) return false;
        block = read_raw(4 * static_cast<std::size_t>(d.global_count));
        if (!block) return false;
        for (int i = 0; i < d.global_count; ++i) {
            std::uint32_t off = le32(block.get() + 4 * i);
            if (off >= d.global_data.size()) return damaged();
            d.global_pointers.push_back(d.global_data.data() + off);
        }
    }

    if (mode == 0) {
        count = tvo_read_le16();
        if (count < 0) return damaged();
        if (count > 0) {
            std::size_t table = static_cast<std::uint16_t>(tvo_read_le16());
            if (!read_block(table, &d.conditions)) return false;
            d.condition_count = count;
        }
    }
    return true;
}

// Allocates (or keeps) the areas; false with message -10 when a size cannot be had.
bool set_up_areas(Definitions& d, Definitions& old, std::uint32_t code_size, std::uint32_t data_size)
{
    // The code area must hold more than the command-line part.
    if (code_size <= static_cast<std::uint32_t>(kCommandLineArea)) return damaged();
    if (code_size > kMaxAreaSize || data_size > kMaxAreaSize) {
        tvo_close_error(kTvoOutOfMemory);
        return false;
    }
    if (old.data_area.size() == data_size && !old.frame_slots.empty()) {
        d.data_area = std::move(old.data_area);
        d.frame_slots = std::move(old.frame_slots);
    } else {
        pf::assign_zeroed(d.data_area, data_size);
        d.frame_slots.assign(std::min<std::uint32_t>(data_size, kMaxFrameSlots), nullptr);
    }
    // An unchanged code area keeps its first 0x8000 bytes: they may hold the command line that
    // asked for the recompile.
    if (old.code_area.size() == code_size)
        d.code_area = std::move(old.code_area);
    else
        pf::assign_zeroed(d.code_area, code_size);
    return true;
}

// The folder order of the definitions: the data folder unless only root copies are wanted.
int first_definitions_folder() { return use_root_copies ? kRootFolder : kDataFolder; }

// The stroke font is found like the other tvo files (data folder unless only root copies are
// wanted, then root); the installation also carries it under its plain name.
int load_font()
{
    // The installation's plain name is the last place tried; an empty prefix makes its path.
    struct Place {
        int folder;
        bool plain;
    } places[] = {{first_definitions_folder(), false}, {kRootFolder, false}, {kRootFolder, true}};
    std::string prefix = tvo_app_prefix();
    int r = kTvoCannotOpen;
    for (const Place& p : places) {
        if (p.plain) tvo_set_app_prefix("");
        tvo_make_path(p.folder, kStrokeFontFile);
        if (p.plain) tvo_set_app_prefix(prefix.c_str());
        r = load_stroke_font_file(tvo_current_path());
        if (r == 0) return 0;
        if (r != kTvoCannotOpen) break;  // a damaged font is reported, not passed over
    }
    tvo_close_error(r == -1 ? kTvoOutOfMemory : r);
    return -1;
}

}  // namespace

namespace {

// Opens the definitions in folder (-1: the usual order). Fills *damaged_copy when the file
// opened is the data folder's and it is damaged (cut, wrong tag) rather than missing or of
// another version: the caller then prefers the installation's copy.
int open_definitions_in(int wanted, bool* damaged_copy)
{
    definitions_folder = -1;
    int folder = wanted >= 0 ? wanted : first_definitions_folder();
    int r = tvo_open(folder, kDefinitionsFile, kDefinitionsTag);
    if (r == kTvoCannotOpen && folder == kDataFolder) {
        folder = kRootFolder;
        r = tvo_open(folder, kDefinitionsFile, kDefinitionsTag);
    }
    if (r != 0) {
        if (folder == kDataFolder && damaged_copy) *damaged_copy = true;
        tvo_close_error(r);
        return -1;
    }
    std::size_t length = tvo_read_u8();
    char version[256] = {};
    tvo_read_block(version, length);
    if (!tvo_is_open()) {  // the file ends inside its version text
        if (folder == kDataFolder && damaged_copy) *damaged_copy = true;
        tvo_close_error(0);
        return -1;
    }
    if (definitions_version.size() != length || std::memcmp(version, definitions_version.data(), length) != 0) {
        tvo_close_error(kTvoWrongTag);
        return -1;
    }
    definitions_folder = folder == kDataFolder ? 0 : 1;
    return 0;
}

// Opens and reads the definitions of one folder into the loaded tables. -1 on failure (reported);
// *damaged_copy as for open_definitions_in, also when the body of the data folder's copy fails.
int load_definitions_in(int wanted, int mode, bool* damaged_copy)
{
    if (open_definitions_in(wanted, damaged_copy) != 0) return -1;
    bool from_data = definitions_folder == 0;

    Definitions d;
    std::uint32_t code_size = 0, data_size = 0;
    bool read = read_definitions_body(d, mode, &code_size, &data_size);
    // A read that ran short without stopping the body closed the file: report it once here.
    if (read && !tvo_is_open()) read = tvo_close_error(0) == 0;
    if (read) read = set_up_areas(d, definitions, code_size, data_size) && tvo_close_error(0) == 0;
    if (!read) {
        definitions_folder = -1;
        if (from_data) *damaged_copy = true;
        return -1;
    }
    if (mode != 0) {
        d.conditions = std::move(definitions.conditions);
        d.condition_count = definitions.condition_count;
    }
    d.help_command_row = definitions.help_command_row;
    d.loaded = true;
    definitions = std::move(d);
    return 0;
}

}  // namespace

int open_definitions_file() { return open_definitions_in(-1, nullptr); }

int load_definitions(int mode)
{
    if (mode == 0 && load_font() != 0) return -1;
    bool damaged_copy = false;
    int r = load_definitions_in(-1, mode, &damaged_copy);
    // A damaged copy in the data folder (reported above with its path) must not keep the user
    // from starting: the installation's copy is read instead.
    if (r != 0 && damaged_copy) r = load_definitions_in(kRootFolder, mode, &damaged_copy);
    if (r != 0) return -1;
    reset_code_area();
    drop_local_symbols();

    close_code_file();
    if (!definitions.functions.empty() && open_code_file() != 0) return -1;
    return open_lists_file(mode);
}

int command_system_init()
{
    if (tvo_init_dirs() != 0) return kMissingFolders;
    if (open_message_file() != 0 || load_definitions(0) != 0) return kRequiredFileMissing;
    evaluate_conditions();
    definitions.help_command_row = name_table_search(definitions.names, keyword_text(-68));
    if (option_item_count < 0) {
        option_item_count = 0;
        int list = find_list(message_text(-71), 0);
        if (list >= 0) {
            load_list(list);
            for (int i = 0; i < current_list_count && option_item_count < kMaxOptionItems; ++i) {
                OptionItem& item = option_items[option_item_count++];
                std::snprintf(item.label, sizeof item.label, "%s", current_list[i].name);
                item.preference = std::atoi(current_list[i].value);
                item.state = 0;
            }
        }
    }
    return 0;
}

int reload_definitions()
{
    // Everything but the areas, the frame slots and the condition table goes; load_definitions
    // takes over what it keeps.
    Definitions kept;
    kept.code_area = std::move(definitions.code_area);
    kept.data_area = std::move(definitions.data_area);
    kept.frame_slots = std::move(definitions.frame_slots);
    kept.conditions = std::move(definitions.conditions);
    kept.condition_count = definitions.condition_count;
    kept.help_command_row = definitions.help_command_row;
    definitions = std::move(kept);
    if (load_definitions(100) != 0) return -1;
    app_running = 1;
    return 0;
}

}  // namespace vr
