#include "netproc/file_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "netproc/publish.h"
#include "platform/descriptor.h"
#include "platform/files.h"

namespace tansy {
namespace fs = std::filesystem;
using platform::Descriptor;

namespace {

[[noreturn]] void Fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// path opened for reading if it is a regular file itself, not a link to one; nothing when it
// is no regular file.
std::optional<Descriptor> OpenIfRegular(const fs::path& path) {
    try {
        return platform::OpenRegularFile(path, platform::Links::kRefuse);
    } catch (const std::system_error& error) {
        if (error.code() != platform::FileError::kNotRegularFile) throw;
        return std::nullopt;
    }
}

// The copy for a move across file systems: written whole under a temporary name beside the
// target, flushed, put in place without replacing, then the original removed.
bool CopyThenRemove(const fs::path& from, const fs::path& to) {
    const Descriptor source = platform::OpenRegularFile(from, platform::Links::kRefuse);
    const std::string bytes =
        platform::ReadUpTo(source, std::numeric_limits<std::size_t>::max(), from);
    const fs::path folder = to.parent_path();
    const std::string temporary = WriteTemporary(folder, bytes);
    const fs::path folders[] = {folder};
    try {
        platform::SyncFolders(folders);
        if (!platform::PlaceNoReplace(folder / temporary, to)) {
            RemoveFile(folder / temporary);
            return false;
        }
    } catch (...) {
        ::unlink((folder / temporary).c_str());
        throw;
    }
    platform::SyncFolders(folders);
    RemoveFile(from);
    return true;
}

}  // namespace

bool IsRegularFile(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> ReadFilePrefix(const fs::path& path, std::size_t limit) {
    const std::optional<Descriptor> fd = OpenIfRegular(path);
    if (!fd) return std::nullopt;
    return platform::ReadUpTo(*fd, limit, path);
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
