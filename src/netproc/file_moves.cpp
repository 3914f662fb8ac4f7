#include "netproc/file_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "netproc/internal/descriptor.h"
#include "netproc/publish.h"
#include "netproc/run_error.h"

namespace tansy {
namespace fs = std::filesystem;
using internal::Descriptor;

namespace {

[[noreturn]] void Fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Opens path for reading if it is a regular file itself: -1 with errno ELOOP for a link,
// EINVAL for anything else that is not a regular file.
int OpenRegular(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// What kind of file st describes, for a message that refuses it.
std::string KindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "no regular file";
}

// Reads at most limit bytes of fd.
std::string ReadUpTo(int fd, std::size_t limit, const fs::path& path) {
    std::string bytes(limit, '\0');
    std::size_t used = 0;
    while (used < limit) {
        const ssize_t n = ::read(fd, bytes.data() + used, limit - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "cannot read", path);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

// The copy for a move across file systems: written whole under a temporary name beside the
// target, flushed, put in place without replacing, then the original removed.
bool CopyThenRemove(const fs::path& from, const fs::path& to) {
    Descriptor source(OpenRegular(from));
    if (source.get() < 0) Fail(errno, "cannot open", from);
    std::string bytes;
    for (std::string block; !(block = ReadUpTo(source.get(), 1 << 20, from)).empty();)
        bytes += block;
    const fs::path folder = to.parent_path();
    const std::string temporary = WriteTemporary(folder, bytes);
    const fs::path folders[] = {folder};
    try {
        SyncFolders(folders);
        if (!PublishNoReplace(folder / temporary, to)) {
            RemoveFile(folder / temporary);
            return false;
        }
    } catch (...) {
        ::unlink((folder / temporary).c_str());
        throw;
    }
    SyncFolders(folders);
    RemoveFile(from);
    return true;
}

}  // namespace

bool IsRegularFile(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> ReadFilePrefix(const fs::path& path, std::size_t limit) {
    Descriptor fd(OpenRegular(path));
    if (fd.get() < 0) {
        if (errno == ELOOP || errno == EINVAL) return std::nullopt;
        Fail(errno, "cannot open", path);
    }
    return ReadUpTo(fd.get(), limit, path);
}

std::string ReadSettingsFile(const fs::path& path, std::size_t limit) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) Fail(errno, "cannot open", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) Fail(errno, "cannot look at", path);
    if (!S_ISREG(st.st_mode)) {
        throw RunError(path.string() + " is " + KindOf(st) + "; it must be a regular file");
    }
    std::string bytes = ReadUpTo(fd.get(), limit + 1, path);
    if (bytes.size() > limit) {
        throw RunError(path.string() + " is larger than " + std::to_string(limit / 1024) +
                       " KB, which no such file is; is it the right file?");
    }
    return bytes;
}

bool MoveFileNoReplace(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) Fail(errno, "cannot find", from);
    if (S_ISLNK(st.st_mode)) Fail(ELOOP, "will not move the link", from);
    if (!S_ISREG(st.st_mode)) Fail(EINVAL, "will not move what is no regular file:", from);

    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link cannot replace either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            RemoveFile(from);
            return true;
        }
        if (errno == EEXIST) return false;
        if (errno != EXDEV && errno != EPERM) Fail(errno, "cannot move", from);
    } else if (errno != EXDEV) {
        Fail(errno, "cannot move", from);
    }
    return CopyThenRemove(from, to);
}

void RemoveFile(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail(errno, "cannot delete", path);
}

}  // namespace tansy
