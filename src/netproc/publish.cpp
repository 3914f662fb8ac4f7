#include "netproc/publish.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "netproc/file_moves.h"
#include "netproc/internal/descriptor.h"
#include "platform/files.h"

namespace tansy {
namespace fs = std::filesystem;
using internal::Descriptor;

namespace {

constexpr std::string_view kTemporaryPrefix = ".tansy-";
constexpr std::string_view kTemporarySuffix = ".tmp";

[[noreturn]] void Fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

std::string NewTemporaryName() {
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%ld-%08x%08x%.*s",
                  static_cast<int>(kTemporaryPrefix.size()), kTemporaryPrefix.data(),
                  static_cast<long>(::getpid()), random(), random(),
                  static_cast<int>(kTemporarySuffix.size()), kTemporarySuffix.data());
    return name;
}

void WriteAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "cannot write", path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
    return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
           name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

std::string WriteTemporary(const fs::path& folder, std::string_view bytes) {
    for (;;) {
        const std::string name = NewTemporaryName();
        const fs::path path = folder / name;
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            Fail(errno, "cannot create", path);
        }
        try {
            WriteAll(fd, bytes, path);
        } catch (...) {
            ::close(fd);
            ::unlink(path.c_str());
            throw;
        }
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(path.c_str());
            Fail(error, "cannot write", path);
        }
        return name;
    }
}

bool PublishNoReplace(const fs::path& temporary, const fs::path& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) Fail(errno, "cannot put in place", target);
    // No no-replace rename here: a hard link cannot replace either. A temporary that has a
    // second link already was put in place by a run cut short before it removed the
    // temporary.
    struct stat st {};
    if (::lstat(temporary.c_str(), &st) != 0) Fail(errno, "cannot find", temporary);
    if (st.st_nlink < 2) {
        if (::link(temporary.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) return false;
            Fail(errno, "cannot put in place", target);
        }
    }
    RemoveFile(temporary);
    return true;
}

void SyncFolders(std::span<const fs::path> folders) {
    std::vector<dev_t> synced;
    for (const fs::path& folder : folders) {
        Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0) Fail(errno, "cannot open the folder", folder);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) Fail(errno, "cannot look at the folder", folder);
        if (std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            if (::syncfs(fd.get()) != 0) Fail(errno, "cannot flush the file system of", folder);
            synced.push_back(st.st_dev);
        }
        if (::fsync(fd.get()) != 0 && errno != EINVAL) Fail(errno, "cannot flush", folder);
    }
}

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        Fail(errno, "cannot look at", path);
    }
    return FileIdentity{
        .device = st.st_dev,
        .inode = st.st_ino,
        .size = st.st_size,
        .modifiedNanoseconds =
            static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

bool SameFileSystem(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

std::size_t RemoveStaleTemporaries(const fs::path& folder, const std::set<std::string>& keep) {
    std::size_t removed = 0;
    for (const std::string& name : platform::FindFiles(folder, "*")) {
        if (!IsTemporaryName(name) || keep.contains(name)) continue;
        RemoveFile(folder / name);
        ++removed;
    }
    return removed;
}

}  // namespace tansy
