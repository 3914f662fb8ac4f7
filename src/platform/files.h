#pragma once
// Files as DOS programs expect them on a POSIX file system: names are found ignoring case,
// directories are searched with wildcards, and files from outside are read within bounds.
// Files rewritten whole are replaced through platform/safe_file.h.
//
// Lookup: an exact match first; else, for each component of the path, the one entry of the
// directory whose name matches ignoring case (a-z only). A name that does not exist yet
// comes back as spelled, so new files get the name the program gives them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/descriptor.h"
#include "platform/temporary_file.h"

namespace platform {

// What a read of a file found wrong that no errno names. The message of kNotRegularFile is
// "not a regular file".
enum class FileError { kNotRegularFile = 1 };
const std::error_category& FileErrorCategory();
std::error_code make_error_code(FileError error);

// What a failure says of itself, without the reason std::system_error appends to those words
// (": " and its code's message): for a failure told again inside another, which appends the
// reason itself.
std::string OwnWords(const std::system_error& failure);

// The existing file or directory that name (absolute, or relative to base) denotes, found
// ignoring case; when there is none, base / name as spelled. DOS backslashes are slashes.
std::filesystem::path FindPath(const std::filesystem::path& base, std::string_view name);

// True when the file can be opened for reading (a regular file that exists and is readable).
bool CanOpenForReading(const std::filesystem::path& path);

// True when pattern (DOS wildcards: * any run of characters, ? one character) matches name,
// ignoring case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

enum class EntryKind { kAny, kRegularFilesOnly };

// Names of the entries of directory that match pattern, sorted by name. With
// kRegularFilesOnly, symbolic links and everything but regular files are left out.
// A directory that does not exist has no entries.
std::vector<std::string> FindFiles(const std::filesystem::path& directory, std::string_view pattern,
                                   EntryKind kind = EntryKind::kAny);

// The whole content of a file. Throws std::system_error when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Whether a symbolic link that path ends in is followed to the file it leads to (a file of the
// sysop's, which a link may share between boards) or refused as no regular file (a file that
// arrived from another board, which must not reach beyond its folder).
enum class Links { kFollow, kRefuse };

// What a regular file is opened for: reading, or writing in place (never created, never cut).
enum class FileAccess { kRead, kWrite };

// path opened for reading (or, with FileAccess::kWrite, for writing) when it is a regular file. It
// is looked at first, so that nothing else (a serial line, a FIFO with no writer) is ever opened,
// and again once open, in case it was replaced in between; O_NONBLOCK keeps even that open from
// waiting. Throws std::system_error as ReadBoundedFile does: "cannot open PATH" with the errno, or
// "cannot read PATH (a FIFO)" with FileError::kNotRegularFile; with Links::kRefuse, a link is
// "cannot read PATH (a symbolic link)" with FileError::kNotRegularFile too.
Descriptor OpenRegularFile(const std::filesystem::path& path, Links links,
                           FileAccess access = FileAccess::kRead);

// The whole content of a file that comes from outside (a configuration, a drop file), which
// must be a regular file of at most limit bytes. It is looked at before it is opened, opened
// without blocking and looked at again before it is read, so that a FIFO, a device or a
// directory in its place is refused at once instead of holding the reader up or flooding it.
// Throws std::system_error:
//   "cannot open PATH" with the errno of the failure (ENOENT, EACCES, ELOOP, ...);
//   "cannot read PATH (a character device)" with FileError::kNotRegularFile;
//   "cannot read PATH (more than LIMIT bytes)" with EFBIG.
std::string ReadBoundedFile(const std::filesystem::path& path, std::size_t limit);

// Up to size bytes of path from offset (fewer when the file ends sooner): one record of a
// file of fixed records. Throws std::system_error when the file cannot be read, and
// FileError::kNotRegularFile for anything but a regular file, as ReadBoundedFile does.
std::string ReadAt(const std::filesystem::path& path, std::uint64_t offset, std::size_t size);

// Writes bytes at offset of an existing file without truncating it (records in place).
void WriteAt(const std::filesystem::path& path, std::uint64_t offset, std::string_view bytes);

// Creates path exclusively (O_EXCL) with bytes; false when the name is taken. Other failures
// throw std::system_error.
bool CreateExclusive(const std::filesystem::path& path, std::string_view bytes);

// Files created whole, for files another program picks up: bytes are written under a
// temporary name in the file's own folder and then put in place by one rename that never
// replaces a file, so that a reader sees no file or the whole one. A program that makes many
// such files writes their temporaries, makes them durable together (SyncFolders) and then
// puts them in place; CreateWhole does the three for one file.

// Writes bytes into a new temporary of kind (see platform/temporary_file.h), mode 0644 less the
// umask, and closes it; returns its name. Throws std::system_error, leaving no temporary
// behind.
std::string WriteTemporary(const Temporaries& kind, std::string_view bytes);

// Puts temporary in place as target without ever replacing a file: false, with nothing
// changed, when target's name is taken. A rename where the file system has the no-replace
// rename; elsewhere a hard link and the temporary's removal (so a temporary found with a
// second link was put in place already, and is only removed). Throws std::system_error for
// other failures.
bool PlaceNoReplace(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Makes every file written and renamed in folders durable: one syncfs per file system, then
// an fsync of each folder. Throws std::system_error when the disk reports a failure.
void SyncFolders(std::span<const std::filesystem::path> folders);

// Creates path with bytes, whole (see above), flushed before it is put in place: false when
// the name is taken. Other failures throw std::system_error.
bool CreateWhole(const std::filesystem::path& path, std::string_view bytes);

// Appends bytes to path, creating it when missing.
void AppendToFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::FileError> : std::true_type {};
