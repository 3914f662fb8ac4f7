#include "netproc/file_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tansy {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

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

void SyncDirectoryOf(const fs::path& path) {
    const fs::path directory = path.parent_path();
    const int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The copy for a move across file systems: created exclusively, flushed, then the original
// removed. A copy that fails half-way is removed again.
bool CopyThenRemove(const fs::path& from, const fs::path& to) {
    Descriptor source(OpenRegular(from));
    if (source.get() < 0) Fail(errno, "cannot open", from);
    Descriptor target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (target.get() < 0) {
        if (errno == EEXIST) return false;
        Fail(errno, "cannot create", to);
    }
    auto fail = [&](const std::string& what, const fs::path& path) {
        const int error = errno;
        ::close(target.release());
        ::unlink(to.c_str());
        Fail(error, what, path);
    };
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", from);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(target.get(), buffer + done, n - done);
            if (written < 0) {
                if (errno == EINTR) continue;
                fail("cannot write", to);
            }
            done += written;
        }
    }
    if (::fsync(target.get()) != 0) fail("cannot flush", to);
    if (::close(target.release()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        Fail(error, "cannot close", to);
    }
    SyncDirectoryOf(to);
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
    std::string bytes(limit, '\0');
    std::size_t used = 0;
    while (used < limit) {
        const ssize_t n = ::read(fd.get(), bytes.data() + used, limit - used);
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

bool MoveFileNoReplace(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) Fail(errno, "cannot find", from);
    if (S_ISLNK(st.st_mode)) Fail(ELOOP, "will not move the link", from);
    if (!S_ISREG(st.st_mode)) Fail(EINVAL, "will not move what is no regular file:", from);

    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        SyncDirectoryOf(to);
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link cannot replace either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            SyncDirectoryOf(to);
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
