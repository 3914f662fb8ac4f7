#include "platform/temporary_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/internal/system_calls.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRandomDigits = 8;
constexpr int kMostAttempts = 100;

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

Descriptor Open(const fs::path& path, int flags, mode_t mode = 0) {
    return Descriptor(sys::Open(path.c_str(), flags | O_CLOEXEC, mode));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f');
}

// The part between prefix and suffix: the writer's process id, "-" and eight hex digits.
bool IsUniquePart(std::string_view part) {
    const std::size_t dash = part.find('-');
    if (dash == 0 || dash == std::string_view::npos) return false;
    for (char c : part.substr(0, dash))
        if (!IsDigit(c)) return false;
    const std::string_view random = part.substr(dash + 1);
    if (random.size() != kRandomDigits) return false;
    for (char c : random)
        if (!IsHexDigit(c)) return false;
    return true;
}

fs::path TemporaryPath(const Temporaries& kind, std::random_device& random) {
    char part[32];
    std::snprintf(part, sizeof part, "%ld-%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned>(random()));
    const fs::path folder = kind.folder.empty() ? fs::path(".") : kind.folder;
    return folder / (kind.prefix + part + kind.suffix);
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

bool IsTemporaryName(std::string_view name, const Temporaries& kind) {
    if (name.size() <= kind.prefix.size() + kind.suffix.size()) return false;
    if (!name.starts_with(kind.prefix) || !name.ends_with(kind.suffix)) return false;
    return IsUniquePart(
        name.substr(kind.prefix.size(), name.size() - kind.prefix.size() - kind.suffix.size()));
}

TemporaryFile::TemporaryFile(const Temporaries& kind, mode_t mode) {
    std::random_device random;
    for (int attempt = 0; attempt < kMostAttempts && !fd_; ++attempt) {
        path_ = TemporaryPath(kind, random);
        fd_ = Open(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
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
    if (!fd_) Fail("cannot create", path_);
}

TemporaryFile::~TemporaryFile() {
    if (kept_) return;
    ::unlink(path_.c_str());
    fd_.Reset();
}

void TemporaryFile::Write(std::string_view bytes) {
    WriteFully(fd_, bytes, path_);
}

void TemporaryFile::Flush() {
    if (sys::Fsync(fd_.Get()) != 0) Fail("cannot flush", path_);
}

void TemporaryFile::Close() {
    if (!fd_.Close()) Fail("cannot close", path_);
}

std::vector<fs::path> RemoveStaleTemporaries(const Temporaries& kind,
                                             fs::file_time_type startedAt) {
    std::vector<fs::path> removed;
    const fs::path folder = kind.folder.empty() ? fs::path(".") : kind.folder;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsTemporaryName(name, kind)) continue;
        const fs::path candidate = kind.folder / name;
        if (RemoveIfStale(candidate, startedAt)) removed.push_back(candidate);
    }
    return removed;
}

}  // namespace platform
