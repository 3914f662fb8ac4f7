/*
 * Finds files by name and opens, reads, writes and places them. Each open goes through Open, whose
 * Descriptor closes itself on every path out, and the bytes move through the read and write loops
 * of descriptor.h. A failed system call becomes an exception through Fail, while an outcome a
 * caller should expect, such as a name already taken, comes back as false. A new file that must
 * never be seen half written follows a fixed order: temporary, flush, close, place without
 * replacing, sync the folder.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/internal/system_calls.h"
#include "text/casing.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Takes the reason from errno, so no call that may change errno can stand between the failure and
// this one.
[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// The descriptor of path opened with open(2)'s flags and mode; none, errno set, on failure.
Descriptor Open(const fs::path& path, int flags, mode_t mode = 0) {
    return Descriptor(sys::Open(path.c_str(), flags | O_CLOEXEC, mode));
}

// Puts a file just written on the disk and closes it. A failure of either throws: the file
// system may report a failed write only there.
void FlushAndClose(Descriptor& fd, const fs::path& path) {
    if (sys::Fsync(fd.Get()) != 0 || !fd.Close()) Fail("cannot flush", path);
}

// The entry of directory whose name equals component ignoring case, if exactly one does.
std::optional<std::string> MatchInDirectory(const fs::path& directory,
                                            const std::string& component) {
    // An empty directory stands for the current one, as when FindPath begins a relative path. The
    // loop runs on after a match to notice a second: with both README and readme present, ReadMe
    // finds nothing.
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec);
    if (ec) return std::nullopt;
    std::optional<std::string> found;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (text::EqualsIgnoringCase(name, component)) {
            if (found) return std::nullopt;  // ambiguous: the name as spelled stands
            found = name;
        }
    }
    return found;
}

// What a file that is not regular is, for the message that refuses it.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    // Reached after a look that does not follow links, or when OpenRegularFile sets this mode
    // itself after ELOOP.
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a file";
}

[[noreturn]] void TooLarge(const fs::path& path, std::size_t limit) {
    // The code is given outright because no system call failed here and errno would hold something
    // unrelated.
    throw std::system_error(
        EFBIG, std::generic_category(),
        "cannot read " + path.string() + " (more than " + std::to_string(limit) + " bytes)");
}

class FileErrorCategoryImpl final : public std::error_category {
  public:
    const char* name() const noexcept override { return "file"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
            case FileError::kNotRegularFile:
                return "not a regular file";
        }
        return "file error " + std::to_string(value);
    }
};

}  // namespace

const std::error_category& FileErrorCategory() {
    // Error categories compare by address, so this one object has to serve every error code of the
    // kind.
    static const FileErrorCategoryImpl category;
    return category;
}

std::error_code make_error_code(FileError error) {
    return {static_cast<int>(error), FileErrorCategory()};
}

// The library's what() ends with the code's message, which is cut off here: "cannot open a.txt: No
// such file or directory" gives "cannot open a.txt". A text that ends otherwise is returned whole.
std::string OwnWords(const std::system_error& failure) {
    std::string what = failure.what();
    const std::string reason = ": " + failure.code().message();
    if (what.ends_with(reason)) what.resize(what.size() - reason.size());
    return what;
}

// An exact spelling wins; only when it is absent is the path walked part by part, each missing
// part replaced by its single match in other case. With /bbs/files/list.txt on disk, base /bbs and
// name FILES\LIST.TXT lead there. A part without a match keeps its spelling, so the result may
// name nothing that exists.
fs::path FindPath(const fs::path& base, std::string_view name) {
    std::string spelled(name);
    std::replace(spelled.begin(), spelled.end(), '\\', '/');
    const fs::path wanted = fs::path(spelled).is_absolute() ? fs::path(spelled) : base / spelled;
    std::error_code ec;
    // The link itself is looked at, so a link whose target is missing still counts as found.
    if (fs::exists(fs::symlink_status(wanted, ec))) return wanted;

    fs::path resolved = wanted.root_path();
    fs::path rest = wanted.relative_path();
    if (!wanted.is_absolute()) {
        resolved.clear();
        rest = wanted;
    }
    for (auto part = rest.begin(); part != rest.end(); ++part) {
        const std::string component = part->string();
        fs::path next = resolved / component;
        if (component != "." && component != ".." && !fs::exists(fs::symlink_status(next, ec))) {
            if (auto match = MatchInDirectory(resolved, component)) next = resolved / *match;
        }
        resolved = next;
    }
    return resolved;
}

bool CanOpenForReading(const fs::path& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here.
    const Descriptor fd = Open(path, O_RDONLY | O_NONBLOCK);
    struct stat st {};
    return fd && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative glob with one backtrack point for the last '*'.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || text::UpperChar(pattern[p]) == text::UpperChar(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the pattern resumes behind
            // it. A*B against axbb: the star takes x, B meets the first b, the name goes on, so
            // the star takes xb and B meets the last b.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so A* accepts a.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A directory that cannot be opened gives an empty list, the same as one without matches.
std::vector<std::string> FindFiles(const fs::path& directory, std::string_view pattern,
                                   EntryKind kind) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec);
    if (ec) return names;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!WildcardMatch(pattern, name)) continue;
        if (kind == EntryKind::kRegularFilesOnly) {
            // Judges the entry itself, so a link to a regular file is left out.
            const auto status = entry.symlink_status(ec);
            if (ec || !fs::is_regular_file(status)) continue;
        }
        names.push_back(name);
    }
    // Directory order is unspecified; sorting by bytes makes the result repeatable, with B before
    // a.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const fs::path& path) {
    const Descriptor fd = Open(path, O_RDONLY);
    if (!fd) Fail("cannot open", path);
    return ReadUpTo(fd, std::numeric_limits<std::size_t>::max(), path);
}

Descriptor OpenRegularFile(const fs::path& path, Links links, FileAccess access) {
    const bool follow = links == Links::kFollow;
    struct stat st {};
    // The look comes before the open because merely opening a device can have effects. The path
    // may change in between, so fstat looks again at what was really opened, and O_NONBLOCK keeps
    // a FIFO that slipped in from blocking.
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        Fail("cannot open", path);
    }
    Descriptor fd;
    if (S_ISREG(st.st_mode)) {
        const int mode = access == FileAccess::kWrite ? O_WRONLY : O_RDONLY;
        fd = Open(path, mode | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
        if (!fd) {
            // A link that took the file's place since the look is refused as the link it is.
            if (follow || errno != ELOOP) Fail("cannot open", path);
            st.st_mode = S_IFLNK;
        } else if (::fstat(fd.Get(), &st) != 0) {
            Fail("cannot read", path);
        }
    }
    if (!S_ISREG(st.st_mode)) {
        throw std::system_error(FileError::kNotRegularFile,
                                "cannot read " + path.string() + " (" + KindOf(st.st_mode) + ")");
    }
    return fd;
}

std::string ReadBoundedFile(const fs::path& path, std::size_t limit) {
    const Descriptor fd = OpenRegularFile(path, Links::kFollow);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("cannot read", path);
    if (static_cast<std::uint64_t>(st.st_size) > limit) TooLarge(path, limit);
    // One byte more than the limit tells a file that grew since from one that fits.
    const std::size_t asked = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    // With a limit of 100, 101 bytes are asked for: 100 back fit, 101 are refused. The largest
    // limit is passed as it is, since adding one would wrap to 0.
    std::string bytes = ReadUpTo(fd, asked, path);
    if (bytes.size() > limit) TooLarge(path, limit);
    return bytes;
}

// Comes back shorter than size when the file ends first, and empty when offset lies at or past the
// end. The whole size is allocated before reading.
std::string ReadAt(const fs::path& path, std::uint64_t offset, std::size_t size) {
    const Descriptor fd = OpenRegularFile(path, Links::kFollow);
    std::string bytes(size, '\0');
    bytes.resize(ReadFully(fd, bytes, path, offset));
    return bytes;
}

// The file must exist already, and bytes outside the written range stay as they were.
void WriteAt(const fs::path& path, std::uint64_t offset, std::string_view bytes) {
    Descriptor fd = Open(path, O_WRONLY);
    if (!fd) Fail("cannot open", path);
    WriteFully(fd, bytes, path, offset);
    FlushAndClose(fd, path);
}

bool CreateExclusive(const fs::path& path, std::string_view bytes) {
    // O_EXCL lets the kernel check and create in one step, so of several callers just one gets
    // true.
    Descriptor fd = Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (!fd) {
        if (errno == EEXIST) return false;
        Fail("cannot create", path);
    }
    try {
        WriteFully(fd, bytes, path);
    } catch (...) {
        // The partial file goes, or the next attempt would find the name taken and return false.
        fd.Reset();
        ::unlink(path.c_str());
        throw;
    }
    FlushAndClose(fd, path);
    return true;
}

std::string WriteTemporary(const Temporaries& kind, std::string_view bytes) {
    TemporaryFile temporary(kind, 0644);
    temporary.Write(bytes);
    temporary.Close();
    temporary.Keep();
    return temporary.Path().filename().string();
}

// True means the file now stands at target and the temporary name is gone; false means target was
// taken and the temporary is left alone.
bool PlaceNoReplace(const fs::path& temporary, const fs::path& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Kept now because the lstat below may overwrite errno. Both values mean that the rename
    // without replacing is not supported here.
    const bool noRename = errno == EINVAL || errno == ENOSYS;
    if (errno != EEXIST && !noRename) Fail("cannot put in place", target);
    // A temporary with a second link was put in place by a link whose removal a crash
    // prevented: it is only removed.
    struct stat st {};
    if (::lstat(temporary.c_str(), &st) != 0) Fail("cannot find", temporary);
    if (st.st_nlink < 2) {
        if (!noRename) return false;
        // No no-replace rename on this file system: a hard link cannot replace either.
        if (::link(temporary.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) return false;
            Fail("cannot put in place", target);
        }
    }
    // A name that is already gone is the state wanted, so ENOENT passes.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) Fail("cannot delete", temporary);
    return true;
}

void SyncFolders(std::span<const fs::path> folders) {
    std::vector<dev_t> synced;
    for (const fs::path& folder : folders) {
        const Descriptor fd = Open(folder, O_RDONLY | O_DIRECTORY);
        if (!fd) Fail("cannot open the folder", folder);
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) Fail("cannot look at the folder", folder);
        // One syncfs covers a whole file system, so it runs once per device, while each folder
        // still gets its own fsync: three folders on two devices make two and three calls.
        if (std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            if (::syncfs(fd.Get()) != 0) Fail("cannot flush the file system of", folder);
            synced.push_back(st.st_dev);
        }
        if (sys::Fsync(fd.Get()) != 0 && errno != EINVAL) Fail("cannot flush", folder);
    }
}

bool CreateWhole(const fs::path& path, std::string_view bytes) {
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // The temporary lies in the target's own folder because neither a rename nor a hard link can
    // cross file systems.
    TemporaryFile temporary(
        {.folder = folder, .prefix = "." + path.filename().string() + ".", .suffix = ".tmp"}, 0644);
    temporary.Write(bytes);
    temporary.Flush();
    temporary.Close();
    if (!PlaceNoReplace(temporary.Path(), path)) return false;
    temporary.Keep();
    const Descriptor directory = Open(folder, O_RDONLY | O_DIRECTORY);
    // The file is already in place, so the outcome of this sync does not change the answer.
    if (directory) sys::Fsync(directory.Get());
    return true;
}

void AppendToFile(const fs::path& path, std::string_view bytes) {
    // O_APPEND makes the kernel put each write at the current end, even when another process has
    // appended meanwhile.
    Descriptor fd = Open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!fd) Fail("cannot open", path);
    WriteFully(fd, bytes, path);
    if (!fd.Close()) Fail("cannot close", path);
}

}  // namespace platform
