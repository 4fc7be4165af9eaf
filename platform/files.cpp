/*
 * Finds files and folders without regard to the case of their names and builds the program's file
 * operations on that. A name gets '/' separators from native_path, find_existing turns it into the
 * spelling on disk, and that path goes to the system call; make_directory and create_exclusive use
 * the name as given instead, since they make something new. Whole files are written through
 * write_through_copy, which fills a copy beside the target and renames it over the target. Failure
 * shows in the result: an empty optional, a null File, false or an empty string. Between calls
 * only fresh_temp_folder is remembered.
 */
#include "platform/files.h"
#include "platform/file_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"

namespace pf {

std::string native_path(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string join_path(std::initializer_list<std::string_view> parts)
{
    std::string out;
    bool first = true;
    for (std::string_view raw : parts) {
        std::string part = native_path(raw);
        // Only the first part can make the path absolute: {"/usr/", "\lib//x"} gives "/usr/lib/x",
        // the second part losing its leading separator and its doubled one.
        if (first && !part.empty() && part[0] == '/')
            out = "/";
        std::size_t b = part.find_first_not_of('/');
        // A part that is empty or all separators adds nothing, but it still uses up the first
        // place: {"", "/x"} gives the relative "x".
        if (b == std::string::npos) {
            first = false;
            continue;
        }
        std::size_t e = part.find_last_not_of('/');
        std::string_view body(part.data() + b, e - b + 1);
        if (!out.empty() && out.back() != '/')
            out += '/';
        // Collapse runs of separators inside the part.
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '/' && !out.empty() && out.back() == '/')
                continue;
            out += body[i];
        }
        first = false;
    }
    return out;
}

namespace {

bool stat_path(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

// The names between separators, without empty ones: "/a//b/" gives "a" and "b". Whether the path
// was absolute is lost here, so callers look at its first character themselves.
std::vector<std::string> split_names(const std::string& p)
{
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        if (j > i)
            names.emplace_back(p.substr(i, j - i));
        i = j + 1;
    }
    return names;
}

// The entry of folder `dir` whose name equals `name` without regard to case.
std::optional<std::string> match_in_folder(const std::string& dir, const std::string& name)
{
    // An empty folder stands for the current one: it comes from find_existing looking for the
    // first name of a relative path.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            // The name is copied before closedir, because the entry belongs to the directory
            // stream. The first match in the stream's order wins, and that order is not sorted.
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::optional<std::string> find_existing(std::string_view raw)
{
    std::string path = native_path(raw);
    if (path.empty())
        return std::nullopt;
    struct stat st;
    // The exact spelling is tried first, so it wins over an entry that differs only in case and
    // spares reading folders.
    if (stat_path(path, st))
        return path;
    bool absolute = path[0] == '/';
    // Grows by one name at a time in the disk's spelling. With "data/Lens.dat" on disk,
    // "Data/LENS.dat" first gives "data", then "data/Lens.dat". A folder once chosen is kept: a
    // sibling differing only in case is not tried when a later name is missing.
    std::string built = absolute ? "/" : "";
    for (const std::string& name : split_names(path)) {
        std::string candidate = built.empty() ? name : (built.back() == '/' ? built + name : built + "/" + name);
        if (name == "." || name == ".." || stat_path(candidate, st)) {
            built = candidate;
            continue;
        }
        auto m = match_in_folder(built, name);
        if (!m)
            return std::nullopt;
        built = built.empty() ? *m : (built.back() == '/' ? built + *m : built + "/" + *m);
    }
    // "." and ".." were taken over unchecked, and a matched entry may be a link that leads
    // nowhere, so the finished path is asked for once more.
    if (!stat_path(built, st))
        return std::nullopt;
    return built;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives "". A trailing separator counts as the end
// of a folder: "a/b/" gives "a/b", and file_name_of gives "" for it.
std::string directory_of(std::string_view raw)
{
    std::string p = native_path(raw);
    std::size_t k = p.find_last_of('/');
    if (k == std::string::npos)
        return "";
    if (k == 0)
        return "/";
    return p.substr(0, k);
}

std::string file_name_of(std::string_view raw)
{
    std::string p = native_path(raw);
    std::size_t k = p.find_last_of('/');
    return k == std::string::npos ? p : p.substr(k + 1);
}

std::string extension_of(std::string_view path)
{
    std::string name = file_name_of(path);
    // The dot is looked for in the last name only, so "a.b/c" has no extension. A leading dot does
    // not count either (".profile" has none), and "a.tar.gz" gives "gz".
    std::size_t k = name.find_last_of('.');
    return (k == std::string::npos || k == 0) ? "" : name.substr(k + 1);
}

File open_file(std::string_view raw, const char* mode)
{
    std::string path = native_path(raw);
    if (path.empty() || !mode)
        return nullptr;
    // "r+" counts as reading too: it does not create a file, so a missing one fails before fopen.
    bool reading = mode[0] == 'r';
    if (auto found = find_existing(path)) {
        struct stat st;
        // On Linux fopen can open a folder for reading and only the first read fails, so folders
        // are turned down here.
        if (stat_path(*found, st) && S_ISDIR(st.st_mode))
            return nullptr;
        // Writing modes come here too when the name matches in another case: "wb" on "NOTE.TXT"
        // empties an existing "note.txt" and makes no second file.
        return File(std::fopen(found->c_str(), mode));
    }
    if (reading)
        return nullptr;
    std::string dir = directory_of(path);
    std::string target = path;
    if (!dir.empty()) {
        // The folder must exist already; it is not made here. Only its spelling is taken from the
        // disk, the new file's name stays as given.
        auto d = find_existing(dir);
        if (!d)
            return nullptr;
        target = (*d == "/" ? "/" : *d + "/") + file_name_of(path);
    }
    return File(std::fopen(target.c_str(), mode));
}

File create_exclusive(std::string_view raw, unsigned mode)
{
    std::string path = native_path(raw);
    // The existence test and the creation are one step for the system, so two processes cannot
    // both succeed. The permission bits are still reduced by the process's umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor, and closing the File closes both.
    return File(f);
}

bool file_exists(std::string_view path)
{
    auto p = find_existing(path);
    struct stat st;
    // stat follows links, so a link to a regular file counts as one.
    return p && stat_path(*p, st) && S_ISREG(st.st_mode);
}

bool is_directory(std::string_view path)
{
    auto p = find_existing(path);
    struct stat st;
    return p && stat_path(*p, st) && S_ISDIR(st.st_mode);
}

std::optional<std::int64_t> file_mtime(std::string_view path)
{
    auto p = find_existing(path);
    struct stat st;
    if (!p || !stat_path(*p, st))
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

std::optional<FileStamp> file_stamp(std::FILE* f)
{
    struct stat st;
    // The open stream is asked, not a path: the stamp belongs to the file being read even if
    // another has been renamed over its name.
    if (!f || ::fstat(::fileno(f), &st) != 0)
        return std::nullopt;
    FileStamp s;
    s.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds in one number: 1 s and 5 ns give 1000000005. The cast comes first so
    // that the product is made in 64 bits.
    s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // An inode number is unique only within its device, so both are needed to name a file.
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

std::optional<std::int64_t> file_size(std::string_view path)
{
    auto p = find_existing(path);
    struct stat st;
    if (!p || !stat_path(*p, st))
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

bool make_directory(std::string_view path, unsigned mode)
{
    std::string p = native_path(path);
    // A folder that is there already counts as success, a file of that name does not.
    return ::mkdir(p.c_str(), mode) == 0 || (errno == EEXIST && is_directory(p));
}

bool make_directories(std::string_view path, unsigned mode)
{
    std::string p = native_path(path);
    if (p.empty())
        return false;
    std::string built = p[0] == '/' ? "/" : "";
    // "a/b/c" makes "a", "a/b" and "a/b/c" in turn; levels already there pass through
    // make_directory. When one fails, those made before it stay.
    for (const std::string& name : split_names(p)) {
        built += name;
        if (!make_directory(built, mode))
            return false;
        built += '/';
    }
    return true;
}

bool remove_file(std::string_view path)
{
    auto p = find_existing(path);
    return p && ::unlink(p->c_str()) == 0;
}

bool remove_directory(std::string_view path)
{
    auto p = find_existing(path);
    return p && ::rmdir(p->c_str()) == 0;
}

bool rename_file(std::string_view from, std::string_view to)
{
    auto f = find_existing(from);
    if (!f)
        return false;
    std::string t = native_path(to);
    // An existing target is replaced under the spelling it has on disk, not joined by a second
    // file in another case.
    if (auto existing = find_existing(t))
        t = *existing;
    return std::rename(f->c_str(), t.c_str()) == 0;
}

bool copy_file(std::string_view from, std::string_view to)
{
    // The source is read whole before the target is opened, because opening empties the target: a
    // source that cannot be read leaves it untouched.
    auto data = read_file(from);
    if (!data)
        return false;
    File out = open_file(to, "wb");
    if (!out)
        return false;
    bool ok = std::fwrite(data->data(), 1, data->size(), out.get()) == data->size();
    // Buffered bytes may be written only by fclose, so its result counts as well. It stands before
    // ok so that it runs after a failed fwrite too, and release keeps the deleter from closing
    // again.
    return std::fclose(out.release()) == 0 && ok;
}

std::optional<std::vector<DirEntry>> list_directory(std::string_view path)
{
    auto p = find_existing(path);
    if (!p)
        return std::nullopt;
    DIR* d = ::opendir(p->c_str());
    if (!d)
        return std::nullopt;
    std::vector<DirEntry> out;
    while (dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        DirEntry de;
        de.name = e->d_name;
        struct stat st;
        // A link to a folder counts as a folder; an entry that cannot be asked, such as a link
        // leading nowhere, is listed as not being one.
        de.is_dir = stat_path(*p + "/" + de.name, st) && S_ISDIR(st.st_mode);
        out.push_back(std::move(de));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

std::string current_directory()
{
    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size()))
        return "";
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool change_directory(std::string_view path)
{
    auto p = find_existing(path);
    return p && ::chdir(p->c_str()) == 0;
}

std::optional<std::string> join_inside(std::string_view folder, std::string_view raw)
{
    std::string name = native_path(raw);
    // A leading '\' has become '/' by now and is refused with it.
    if (name.empty() || name[0] == '/')
        return std::nullopt;
    if (name.size() >= 2 && name[1] == ':')
        return std::nullopt;
    for (const std::string& part : split_names(name))
        if (part == "..")
            return std::nullopt;
    return join_path({folder, name});
}

namespace {

// The folder is ours, a real folder (not a link to one) and closed to everybody else, or is
// made so.
bool own_private_folder(const std::string& path)
{
    // lstat looks at the entry itself, so a link to a folder shows up as a link and is turned
    // down.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // 077 picks the bits of group and others: 0755 leaves 055 and needs the chmod, 0700 leaves 0
    // and does not.
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

// Empty until a fresh folder has been made. It lives here because the exit handler takes no
// arguments.
std::string fresh_temp_folder;

void remove_fresh_temp_folder()
{
    // Only an empty folder goes: whatever a command left in it stays for the user to see.
    ::rmdir(fresh_temp_folder.c_str());
}

}  // namespace

std::optional<std::string> private_temp_directory(std::string* tried)
{
    std::string base;
    // A variable that is set but empty counts as unset. With neither variable and user id 1000 the
    // folder is "/tmp/vorn-1000".
    if (auto r = get_env("XDG_RUNTIME_DIR"); r && !r->empty())
        base = join_path({*r, "vorn"});
    else {
        std::string tmp = "/tmp";
        if (auto t = get_env("TMPDIR"); t && !t->empty())
            tmp = *t;
        base = join_path({tmp, "vorn-" + std::to_string(::getuid())});
    }
    // Filled before anything is tried, so the caller can name the folder in a message when nothing
    // is returned.
    if (tried)
        *tried = base;
    if ((::mkdir(base.c_str(), 0700) == 0 || errno == EEXIST) && own_private_folder(base))
        return base;
    // Another user's folder, a link or a file stands where ours would be. Falling back to a
    // shared folder would let others read or replace what the program writes there: a fresh
    // folder of our own is made beside it instead (once per run), or there is none.
    std::string pattern = base + "-XXXXXX";
    // The remembered folder is used again only if it was made for this same base and is still
    // ours; after a change of the environment, or when it has been removed, another is made.
    if (fresh_temp_folder.size() == pattern.size() && fresh_temp_folder.compare(0, base.size() + 1, base + "-") == 0 &&
        own_private_folder(fresh_temp_folder))
        return fresh_temp_folder;
    // mkdtemp writes the chosen characters over the six X in place and makes the folder with mode
    // 0700.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    bool first = fresh_temp_folder.empty();
    fresh_temp_folder = pattern;
    if (first)
        std::atexit(remove_fresh_temp_folder);
    return fresh_temp_folder;
}

std::string executable_path()
{
    std::string buf(4096, '\0');
    // readlink adds no terminating zero; the returned length alone says where the path ends.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "";
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::optional<std::string> read_file(std::string_view path)
{
    File f = open_file(path, "rb");
    if (!f)
        return std::nullopt;
    // A regular file is read into a string of its size in one read; what a file holds beyond
    // the size it had (one still being written) and what a pipe holds are read on after.
    std::string data;
    struct stat st;
    if (::fstat(::fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        data.resize(std::size_t(st.st_size));
        // The second resize cuts the string to what was really read, in case the file shrank after
        // fstat.
        data.resize(std::fread(data.data(), 1, data.size(), f.get()));
    }
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        data.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart. An empty file
    // thus gives an empty string, not nothing.
    if (std::ferror(f.get()))
        return std::nullopt;
    return data;
}

namespace {

bool write_through_copy(std::string_view raw, std::string_view data, bool sync)
{
    std::string path = native_path(raw);
    if (auto existing = find_existing(path))
        path = *existing;
    // The copy lies in the target's folder because rename works only within one file system. The
    // process id keeps the copies of two running programs apart.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        File f = create_exclusive(tmp, 0644);
        if (!f)
            return false;
        bool ok = std::fwrite(data.data(), 1, data.size(), f.get()) == data.size();
        // fflush hands the stream's buffer to the system and must come before fsync, which sees
        // only what the system has. Each result is joined to ok, so an earlier failure is not
        // lost.
        ok = (std::fflush(f.get()) == 0) && ok;
        if (sync)  // the data is on disk before the rename makes it the file
            ok = (::fsync(::fileno(f.get())) == 0) && ok;
        if (std::fclose(f.release()) != 0 || !ok) {
            ::unlink(tmp.c_str());
            return false;
        }
    }
    // The name changes over in one step: a reader finds the old contents or the new, not a
    // mixture. The target becomes a new file, with the copy's permission bits.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool write_file_atomic(std::string_view path, std::string_view data)
{
    return write_through_copy(path, data, true);
}

bool write_file_unsynced(std::string_view path, std::string_view data)
{
    return write_through_copy(path, data, false);
}

}  // namespace pf
