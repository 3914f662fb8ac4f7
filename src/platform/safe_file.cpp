#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "platform/internal/system_calls.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one path (MAXSYMLINKS) before it says ELOOP.
constexpr int kMostLinks = 40;
constexpr std::string_view kTemporaryMark = ".tmp";
constexpr std::size_t kTemporaryDigits = 6;

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

Descriptor Open(const fs::path& path, int flags, mode_t mode = 0) {
    return Descriptor(sys::Open(path.c_str(), flags | O_CLOEXEC, mode));
}

// NAME.tmp and six digits, for a target named NAME.
bool IsTemporaryName(std::string_view name, std::string_view targetName) {
    if (name.size() != targetName.size() + kTemporaryMark.size() + kTemporaryDigits) return false;
    if (name.substr(0, targetName.size()) != targetName) return false;
    if (name.substr(targetName.size(), kTemporaryMark.size()) != kTemporaryMark) return false;
    for (char c : name.substr(targetName.size() + kTemporaryMark.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

fs::path TemporaryName(const fs::path& target, std::random_device& random) {
    std::string digits = std::to_string(random() % 1000000);
    digits.insert(0, kTemporaryDigits - digits.size(), '0');
    fs::path temporary = target;
    temporary += std::string(kTemporaryMark) + digits;
    return temporary;
}

// The mode bits the process's umask takes from a new file. Reading the umask with umask(2)
// would set it for a moment; the kernel reports it in /proc (Linux 4.7 on). 022 when it
// cannot be read, the usual one.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// The owner and group of the replaced file, as far as this program may give them: any owner
// when it runs as root, otherwise a group it belongs to. What it may not do is left as it is.
void KeepOwnerAndGroup(const fs::path& path, const struct stat& replaced) {
    if (replaced.st_uid == ::geteuid() && replaced.st_gid == ::getegid()) return;
    if (::chown(path.c_str(), replaced.st_uid, replaced.st_gid) == 0) return;
    [[maybe_unused]] const int ignored =
        ::chown(path.c_str(), static_cast<uid_t>(-1), replaced.st_gid);
}

void SyncDirectory(const fs::path& directory) {
    const Descriptor fd =
        Open(directory.empty() ? fs::path(".") : directory, O_RDONLY | O_DIRECTORY);
    if (fd) sys::Fsync(fd.Get());
}

fs::file_time_type ModifiedAt(const struct stat& st) {
    const auto since =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since)));
}

// Removes the temporary at path when no writer holds it and it is older than startedAt.
bool RemoveIfStale(const fs::path& path, fs::file_time_type startedAt) {
    // O_NONBLOCK: something that is no file (a FIFO with that name) must not hold us up.
    const Descriptor fd = Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A writer at work holds the lock. Where the file system cannot lock at all, nothing can
    // be told apart and nothing is removed.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (ModifiedAt(st) >= startedAt) return false;
    // The name must still be this file: never remove one that took its place meanwhile.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

}  // namespace

fs::path FollowLinks(const fs::path& path) {
    fs::path current = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;  // a name that is not there yet
            Fail("cannot look at", current);
        }
        if (!S_ISLNK(st.st_mode)) return current;
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) throw std::system_error(ec, "cannot read the link " + current.string());
        // A relative link is read from the link's own directory.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    errno = ELOOP;
    Fail("cannot follow the links of", path);
}

SafeFile::SafeFile(const fs::path& target) : target_(FollowLinks(target)) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        temporary_ = TemporaryName(target_, random);
        fd_ = Open(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (!fd_) {
            if (errno != EEXIST) break;
            continue;
        }
        // Locked from the start, so that no clean-up takes it for a dead writer's. Another
        // program's clean-up may hold it for a moment: the lock waits for it, and should that
        // one have removed the file, another name is tried. A file system without locks has
        // none to give, and the file is written unlocked.
        struct stat st {};
        if (RetryOnInterrupt([&] { return ::flock(fd_.Get(), LOCK_EX); }) == 0 &&
            ::fstat(fd_.Get(), &st) == 0 && st.st_nlink == 0) {
            fd_.Reset();
        }
    }
    if (!fd_) Fail("cannot create", temporary_);
}

SafeFile::~SafeFile() {
    if (committed_) return;
    // Removed while still locked, so that nobody else takes it for a stale one meanwhile.
    ::unlink(temporary_.c_str());
    fd_.Reset();
}

void SafeFile::Write(std::string_view bytes) {
    WriteFully(fd_, bytes, temporary_);
}

void SafeFile::Commit() {
    if (sys::Fsync(fd_.Get()) != 0) Fail("cannot flush", temporary_);
    if (!fd_.Close()) Fail("cannot close", temporary_);
    struct stat replaced {};
    const bool replacing = ::stat(target_.c_str(), &replaced) == 0;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("cannot replace", target_);
    committed_ = true;
    // Under the target's name at last: only now may it be read as the target was. (A crash
    // right here leaves the new file its owner's alone: stricter than it was, never looser.)
    if (replacing) {
        KeepOwnerAndGroup(target_, replaced);
        ::chmod(target_.c_str(), replaced.st_mode & 07777);
    } else {
        ::chmod(target_.c_str(), 0666 & ~CurrentUmask());
    }
    SyncDirectory(target_.parent_path());
}

void ReplaceFile(const fs::path& target, std::string_view bytes) {
    SafeFile file(target);
    file.Write(bytes);
    file.Commit();
}

std::vector<fs::path> RemoveStaleTemporaries(const fs::path& target, fs::file_time_type startedAt) {
    std::vector<fs::path> removed;
    fs::path file;
    try {
        file = FollowLinks(target);
    } catch (const std::system_error&) {
        return removed;
    }
    const fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string name = file.filename().string();
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path candidate = file.parent_path() / it->path().filename();
        if (!IsTemporaryName(candidate.filename().string(), name)) continue;
        if (RemoveIfStale(candidate, startedAt)) removed.push_back(candidate);
    }
    return removed;
}

}  // namespace platform
