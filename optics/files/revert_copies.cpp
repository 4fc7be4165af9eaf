#include "optics/files/revert_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "optics/files/change_detection.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_file_writer.h"
#include "platform/files.h"

namespace vr {

namespace {

// State bits a restore must not run under (lens entry, quiet, group insert), and the one that
// marks a revert in progress.
constexpr int kSuspendedBits[] = {28, 37, 29, 50, 51};
constexpr int kRevertBit = 80;

const char* pref_text(int n)
{
    const char* t = pref_string(n);
    return t ? t : "";
}

// The copy is read only when it is a regular file of this user, reached without following a
// link: the folder is private, but a copy is still outside data.
std::optional<std::string> read_own_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
        std::string data;
        char buf[8192];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            data.append(buf, static_cast<std::size_t>(n));
        if (n == 0)
            text = std::move(data);
    }
    ::close(fd);
    return text;
}

bool write_copy(const std::string& path)
{
    if (open_write_file(path) != 0)
        return false;
    write_lens_file(pref_text(kPrefLensFile));
    const std::string data = write_file_data();
    discard_write_file();
    // An old copy of our own goes first, so the new one is created afresh: the exclusive open
    // never writes through a name someone else put there.
    ::unlink(path.c_str());
    pf::File f = pf::create_exclusive(path, 0600);
    if (!f)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f.get()) == data.size();
    return std::fclose(f.release()) == 0 && ok;
}

}  // namespace

std::optional<std::string> revert_copy_path(int message)
{
    const auto folder = pf::private_temp_directory();
    if (!folder)
        return std::nullopt;
    const char* name = message_text(message);
    if (!name || !*name)
        return std::nullopt;
    // The process number is part of the name: two copies of the program running at once each
    // keep their own copies, so neither fails to make one nor reads the other's lens back.
    const std::string file = std::string(name) + "." + std::to_string(::getpid()) + ".len";
    if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos)
        return std::nullopt;
    return pf::join_inside(*folder, file);
}

void save_revert_copy(int message)
{
    if (!pref_flag(kPrefRevertEnable))
        return;
    const auto path = revert_copy_path(message);
    if (path && write_copy(*path))
        return;
    set_pref_flag(kPrefRevertEnable, 0);
    show_message(kMsgRevertCopyFailed);
}

int check_revert_copy_changed(int message)
{
    if (!pref_flag(kPrefRevertEnable))
        return 1;
    const LensFileSums now = count_lens_file_sums();
    const auto path = revert_copy_path(message);
    if (path) {
        if (auto text = read_own_file(*path)) {
            std::string first = text->substr(0, text->find('\n'));
            if (!first.empty() && first.back() == '\r')
                first.pop_back();
            std::string version;
            LensFileSums saved;
            if (first.compare(0, 7, "// VORN") == 0 && read_header_line(first, version, saved) &&
                same_sums(saved, now))
                return 1;
        }
    }
    return ask_yes_no_cancel(kMsgKeepChanges);
}

void restore_revert_copy(int message, int mode)
{
    if (!pref_flag(kPrefRevertEnable))
        return;
    const auto path = revert_copy_path(message);
    if (!path)
        return;
    if (mode == 0) {
        ::unlink(path->c_str());
        return;
    }
    bool was[std::size(kSuspendedBits)];
    for (std::size_t i = 0; i < std::size(kSuspendedBits); ++i) {
        was[i] = flag_test(kSuspendedBits[i]) != 0;
        flag_clear(kSuspendedBits[i]);
    }
    flag_set(kRevertBit);
    if (auto text = read_own_file(*path)) {
        OutsideFileGuard guard(OutsideReader::Revert);
        open_read_text(std::move(*text));
        std::string title;
        read_lens_file(&title);
        close_read_file();
        set_pref_string(kPrefLensFile, title.c_str());
        if (mode != -1)
            ::unlink(path->c_str());
    }
    flag_clear(kRevertBit);
    for (std::size_t i = 0; i < std::size(kSuspendedBits); ++i)
        if (was[i])
            flag_set(kSuspendedBits[i]);
}

}  // namespace vr
