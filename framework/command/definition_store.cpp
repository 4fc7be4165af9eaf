/*
 * Keeps one current file and one current path that the loaders share. A loader opens a file by
 * folder number and name, pulls typed values from it, and finishes with the closing call, which
 * turns an earlier short read into a report. Closing the file is itself the error signal: once it
 * is closed, the typed readers yield zeros. Folder paths must be set up before a file is opened by
 * name, because names are resolved against them.
 */
#include "framework/command/definition_store.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"

namespace vr {

std::string root_dir;
std::string data_dir;
int use_root_copies = 0;

namespace {

char app_prefix[4] = "vr";
TvoReporter reporter = nullptr;

// The current file and the path last named. Loading is never re-entered, so one of each is
// enough.
pf::File current_file;
// Outlives the file it names, so a report made after the file was closed can still give its path.
std::string current_path;

void report(int message)
{
    if (reporter)
        reporter(message, current_path.c_str());
}

std::string folder_variable(const char* suffix)
{
    // With the prefix "vr" and the suffix "ROOT" the result is "VRROOT".
    std::string name = app_prefix;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name + suffix;
}

std::string file_path(int folder, const char* name)
{
    // Any number other than kRootFolder selects the data folder. With the prefix "vr",
    // "rtdefs.tvo" becomes bin/tvo/vrrtdefs.tvo below it.
    const std::string& base = folder == kRootFolder ? root_dir : data_dir;
    return pf::join_path({base, "bin", "tvo", std::string(app_prefix) + name});
}

// Reads exactly n bytes or closes the current file.
bool read_exact(void* buffer, std::size_t n)
{
    if (!current_file)
        return false;
    std::size_t got = std::fread(buffer, 1, n, current_file.get());
    if (got == n)
        return true;
    current_file.reset();
    return false;
}

}  // namespace

void tvo_set_app_prefix(const char* prefix)
{
    // Cuts a longer prefix to three characters; null gives an empty one. The font loader sets an
    // empty prefix for a moment to form a plain file name, then restores its saved copy.
    std::snprintf(app_prefix, sizeof app_prefix, "%s", prefix ? prefix : "");
}

const char* tvo_app_prefix() { return app_prefix; }

void tvo_set_reporter(TvoReporter r) { reporter = r; }

int tvo_init_dirs()
{
    auto root = pf::get_env(folder_variable("ROOT"));
    auto data = pf::get_env(folder_variable("DATA"));
    // Both variables are tested before either folder is assigned, so a failure leaves the earlier
    // folders as they were.
    if (!root || !data)
        return kTvoNoEnvironment;
    root_dir = pf::native_path(*root);
    data_dir = pf::native_path(*data);
    tvo_check_user_copy("usmsgs.tvo", "rtmsgs.tvo");
    tvo_check_user_copy("ulists.tvo", "alists.tvo");
    tvo_check_user_copy("rtdefs.tvo", nullptr);
    return 0;
}

void tvo_check_user_copy(const char* name, const char* alternative)
{
    auto user = pf::file_mtime(file_path(kDataFolder, name));
    if (!user)
        return;
    auto installed = pf::file_mtime(file_path(kRootFolder, name));
    if (!installed && alternative)
        installed = pf::file_mtime(file_path(kRootFolder, alternative));
    // Equal times keep the user's copy. One stale file switches the choice for all of them, and a
    // later fresh file does not clear it.
    if (installed && *user < *installed)
        use_root_copies = 4;
}

void tvo_make_path(int folder, const char* name) { current_path = file_path(folder, name); }

const std::string& tvo_current_path() { return current_path; }

int tvo_open(int folder, const char* name, const char* tag)
{
    current_file.reset();
    tvo_make_path(folder, name);
    current_file = pf::open_file(current_path, "rb");
    if (!current_file)
        return kTvoCannotOpen;
    if (!tag)
        return 0;
    char head[8];
    if (std::fread(head, 1, sizeof head, current_file.get()) != sizeof head) {
        current_file.reset();
        return kTvoDamaged;
    }
    // The tag is compared as a text: the bytes up to its NUL and the NUL itself.
    if (std::strncmp(head, tag, sizeof head) != 0) {
        current_file.reset();
        return kTvoWrongTag;
    }
    return 0;
}

bool tvo_is_open() { return current_file != nullptr; }

std::FILE* tvo_current_file() { return current_file.get(); }

long tvo_current_size()
{
    std::FILE* f = current_file.get();
    if (!f)
        return -1;
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    long size = std::ftell(f);
    // A failure to return to the old position also gives -1, since the next read would start at
    // the wrong place.
    return std::fseek(f, here, SEEK_SET) == 0 ? size : -1;
}

void tvo_make_path_text(const std::string& path) { current_path = path; }

void tvo_report(int message, const char* path)
{
    if (reporter)
        reporter(message, path);
}

// After this, tvo_close_error(0) would find no file and report damage, so a loader that takes the
// handle must not end with it.
pf::File tvo_take_file() { return std::move(current_file); }

int tvo_close_error(int code)
{
    if (code == 0) {
        if (current_file) {
            current_file.reset();
            return 0;
        }
        report(kTvoDamaged);
        return -1;
    }
    current_file.reset();
    report(code);
    return -1;
}

std::uint8_t tvo_read_u8()
{
    unsigned char b = 0;
    return read_exact(&b, 1) ? b : 0;
}

std::uint16_t tvo_read_be16()
{
    unsigned char b[2];
    if (!read_exact(b, 2))
        return 0;
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::int16_t tvo_read_le16()
{
    unsigned char b[2];
    if (!read_exact(b, 2))
        return 0;
    // The bytes FF FF give 0xFFFF and so -1, which the table loaders refuse as a negative count.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[1] << 8 | b[0]));
}

std::int32_t tvo_read_le32()
{
    unsigned char b[4];
    if (!read_exact(b, 4))
        return 0;
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more would
    // overflow a signed int.
    std::uint32_t v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24;
    return static_cast<std::int32_t>(v);
}

std::size_t tvo_read_block(void* buffer, std::size_t n)
{
    if (!current_file || n == 0)
        return 0;
    std::size_t got = std::fread(buffer, 1, n, current_file.get());
    if (got < n)
        current_file.reset();
    return got;
}

void* tvo_read_alloc(std::size_t n)
{
    if (n == 0)
        return nullptr;
    void* block = xmalloc(n);
    if (!block) {
        // Out of memory is reported only if the file was still open; otherwise the close has
        // already reported the earlier short read.
        if (tvo_close_error(0) == 0)
            report(kTvoOutOfMemory);
        return nullptr;
    }
    if (tvo_read_block(block, n) < n) {
        std::free(block);
        tvo_close_error(kTvoDamaged);
        return nullptr;
    }
    return block;
}

std::string with_trailing_separator(std::string folder)
{
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    return folder;
}

const char* get_temp_dir()
{
    // Static because callers receive a pointer into it; a later call may change the text or move
    // it.
    static std::string dir;
    std::string tried;
    auto base = pf::private_temp_directory(&tried);
    // Never a shared folder in its place: without a private folder the program has none, and
    // the commands that need one fail on the empty name.
    if (!base) {
        dir.clear();
        tvo_report(kTvoNoTempFolder, tried.c_str());
        return dir.c_str();
    }
    dir = with_trailing_separator(*base);
    return dir.c_str();
}

char* lower_case_text(char* text)
{
    // The cast matters because tolower is undefined for negative char values. A null text is
    // returned unchanged.
    for (char* p = text; p && *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

char* upper_case_text(char* text)
{
    for (char* p = text; p && *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

// Asks for at least one byte, since malloc(0) may return null and would look like exhausted
// memory.
void* xmalloc(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }

}  // namespace vr
