#pragma once
// The file operations of a run, done with system calls: files that arrive from other boards
// are read without following links and never beyond a limit, and moves never replace a file.

#include <filesystem>
#include <optional>
#include <string>

namespace tansy {

// True when path names a regular file itself (a link to one is not).
bool IsRegularFile(const std::filesystem::path& path);

// The first bytes of the regular file at path, at most limit of them; nothing when path is
// a link or no regular file. Throws std::system_error for other failures.
std::optional<std::string> ReadFilePrefix(const std::filesystem::path& path, std::size_t limit);

// Moves the regular file from to the name to, which must not exist: false, with nothing
// changed, when it does. A rename when both lie on one file system (the caller flushes the
// folders, see SyncFolders); else a copy, written whole under a temporary name and flushed
// before it is put in place and the original removed. Throws std::system_error on failure
// (ELOOP when from is a link).
bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file at path (a link itself, never what it points to). Throws
// std::system_error when it cannot; a file that is already gone is no failure.
void RemoveFile(const std::filesystem::path& path);

}  // namespace tansy
