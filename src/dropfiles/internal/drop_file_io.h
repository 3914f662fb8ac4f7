#pragma once
// The file work around the byte-level readers and writers: finding a drop file, the check
// that it opens, turning failures into the reader's error, and records written in place.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "dropfiles/drop_file.h"

namespace dropfiles::internal {

// A failure of the machine (std::system_error) while working on path becomes a DropFileError
// with the reader's line number; a DropFileError or ConfigurationError passes unchanged.
template <typename Work>
decltype(auto) Trapped(int line, const std::filesystem::path& path, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const DropFileError&) {
        throw;
    } catch (const std::system_error& e) {
        throw DropFileError(e, line, path);
    }
}

// An error of the drop-file code's own: what the error log calls it is the code's number.
[[noreturn]] void Fail(std::errc code, int line, const std::filesystem::path& path,
                       const std::string& what);

// The drop file at path cannot be opened, for reason: the failure with the reader's line
// number and the red "Error reading System File!!" notice of 4 seconds.
[[noreturn]] void CannotOpen(const std::filesystem::path& path, int line,
                             const std::system_error& reason);

// The bytes of a text drop file that must open (a regular file of at most kDropFileLimit
// bytes; else CannotOpen) and hold text: one that is empty (nothing but blanks and line ends)
// or holds a control byte no text file has (NUL and the like) is refused with a
// ConfigurationError that the error report takes.
std::string ReadCheckedFile(const std::filesystem::path& path, int line);

// The first size bytes of a drop file of fixed records that must open (else CannotOpen);
// fewer when the file is shorter.
std::string ReadCheckedRecord(const std::filesystem::path& path, std::size_t size, int line);

// Record bytes at offset of a file of fixed records; short of size bytes is an error.
std::string ReadRecord(const std::filesystem::path& path, std::uint64_t offset, std::size_t size,
                       int line);

// Writes a whole record back at its offset. The record must lie inside the file: a file is
// never extended or truncated by it.
void WriteRecordInPlace(const std::filesystem::path& path, std::uint64_t offset,
                        std::string_view record);

}  // namespace dropfiles::internal
