#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/internal/system_calls.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one path (MAXSYMLINKS) before it says ELOOP.
constexpr int kMostLinks = 40;

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

Descriptor Open(const fs::path& path, int flags, mode_t mode = 0) {
    return Descriptor(sys::Open(path.c_str(), flags | O_CLOEXEC, mode));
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

SafeFile::SafeFile(const fs::path& target)
    : target_(FollowLinks(target)), temporary_(SafeFileTemporaries(target_), 0600) {}

void SafeFile::Write(std::string_view bytes) {
    temporary_.Write(bytes);
}

void SafeFile::Commit() {
    temporary_.Flush();
    temporary_.Close();
    struct stat replaced {};
    const bool replacing = ::stat(target_.c_str(), &replaced) == 0;
    if (::rename(temporary_.Path().c_str(), target_.c_str()) != 0) Fail("cannot replace", target_);
    temporary_.Keep();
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

void RewriteInPlace(const fs::path& target, std::string_view bytes) {
    const fs::path file = FollowLinks(target);
    Descriptor fd = OpenRegularFile(file, Links::kFollow, FileAccess::kWrite);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("cannot look at", file);
    const auto oldLength = static_cast<std::uint64_t>(st.st_size);
    if (bytes.size() > oldLength) {
        // The blocks are taken beyond the end without changing the length: a disk that has no
        // room says so here, before the file is touched. A file system that cannot take them
        // ahead is written as it is.
        const int taken = ::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldLength),
                                      static_cast<off_t>(bytes.size() - oldLength));
        if (taken != 0 && errno != EOPNOTSUPP && errno != ENOSYS) Fail("cannot make room in", file);
    }
    WriteFully(fd, bytes, file, 0);
    if (RetryOnInterrupt([&] { return ::ftruncate(fd.Get(), static_cast<off_t>(bytes.size())); }) !=
        0) {
        Fail("cannot cut", file);
    }
    if (sys::Fsync(fd.Get()) != 0 || !fd.Close()) Fail("cannot flush", file);
}

Rewritten ReplaceOrRewrite(const fs::path& target, std::string_view bytes) {
    std::optional<SafeFile> replacement;
    try {
        replacement.emplace(target);
    } catch (const std::system_error& refused) {
        const int error = refused.code().value();
        if (refused.code().category() != std::generic_category() ||
            (error != EACCES && error != EPERM && error != EROFS)) {
            throw;
        }
        try {
            RewriteInPlace(target, bytes);
        } catch (const std::system_error& alsoRefused) {
            throw std::system_error(
                refused.code(), OwnWords(refused) + ", nor can the file be rewritten in place (" +
                                    alsoRefused.what() + ")");
        }
        return {.way = WriteWay::kInPlace, .refused = refused.code(), .why = refused.what()};
    }
    replacement->Write(bytes);
    replacement->Commit();
    return {};
}

Temporaries SafeFileTemporaries(const fs::path& target) {
    const fs::path file = FollowLinks(target);
    return {
        .folder = file.parent_path(), .prefix = file.filename().string() + ".tmp", .suffix = ""};
}

}  // namespace platform
