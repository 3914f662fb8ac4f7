/*
 * Supplies the naming of tansy's temporaries and the stat calls that tell files and file systems
 * apart.
 */
#include "netproc/publish.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "netproc/file_moves.h"
#include "platform/files.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

// Writing and later recognition both use this pair; after a change, temporaries left by an earlier
// run would no longer match.
constexpr std::string_view kTemporaryPrefix = ".tansy-";
constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

platform::Temporaries TemporariesIn(const fs::path& folder) {
    return {.folder = folder,
            .prefix = std::string(kTemporaryPrefix),
            .suffix = std::string(kTemporarySuffix)};
}

std::string WriteTemporary(const fs::path& folder, std::string_view bytes) {
    return platform::WriteTemporary(TemporariesIn(folder), bytes);
}

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Only a missing file counts as absent; other failures throw, so an unreadable path is not
        // mistaken for a removed file.
        if (errno == ENOENT) return std::nullopt;
        throw std::system_error(errno, std::generic_category(), "cannot look at " + path.string());
    }
    return FileIdentity{
        .device = st.st_dev,
        .inode = st.st_ino,
        .size = st.st_size,
        .modifiedNanoseconds =
            static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// Follows links, so a linked folder counts by its target. A folder that cannot be examined gives
// false.
bool SameFileSystem(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

}  // namespace tansy
