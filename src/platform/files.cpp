#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include "text/casing.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// The entry of directory whose name equals component ignoring case, if exactly one does.
std::optional<std::string> MatchInDirectory(const fs::path& directory,
                                            const std::string& component) {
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

void WriteAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void SyncDirectory(const fs::path& directory) {
    const int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

fs::path FindPath(const fs::path& base, std::string_view name) {
    std::string spelled(name);
    std::replace(spelled.begin(), spelled.end(), '\\', '/');
    const fs::path wanted = fs::path(spelled).is_absolute() ? fs::path(spelled) : base / spelled;
    std::error_code ec;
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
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
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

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
            const auto status = entry.symlink_status(ec);
            if (ec || !fs::is_regular_file(status)) continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", path);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            Fail("cannot read", path);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

SafeFile::SafeFile(fs::path target) : target_(std::move(target)) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = target_;
        temporary_ += ".tmp" + std::to_string(random() % 1000000);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) Fail("cannot create", temporary_);
    // The new file keeps the permissions of the one it replaces.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
}

SafeFile::~SafeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void SafeFile::Write(std::string_view bytes) {
    WriteAll(fd_, bytes, temporary_);
}

void SafeFile::Commit() {
    if (::fsync(fd_) != 0) Fail("cannot flush", temporary_);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        ::unlink(temporary_.c_str());
        Fail("cannot close", temporary_);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary_.c_str());
        errno = saved;
        Fail("cannot replace", target_);
    }
    SyncDirectory(target_.parent_path());
}

void ReplaceFile(const fs::path& target, std::string_view bytes) {
    SafeFile file(target);
    file.Write(bytes);
    file.Commit();
}

std::string ReadAt(const fs::path& path, std::uint64_t offset, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", path);
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            Fail("cannot read", path);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

void WriteAt(const fs::path& path, std::uint64_t offset, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", path);
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            Fail("cannot write", path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) Fail("cannot flush", path);
}

bool CreateExclusive(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        Fail("cannot create", path);
    }
    try {
        WriteAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) Fail("cannot flush", path);
    return true;
}

void AppendToFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot open", path);
    try {
        WriteAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) Fail("cannot close", path);
}

}  // namespace platform
