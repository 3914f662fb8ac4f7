#include "dropfiles/internal/drop_file_io.h"

#include <cerrno>
#include <filesystem>

#include "platform/files.h"

namespace dropfiles::internal {

void Fail(std::errc code, int line, const std::filesystem::path& path, const std::string& what) {
    throw DropFileError(std::make_error_code(code), line, what, path);
}

void CannotOpen(const std::filesystem::path& path, int line) {
    // Whatever kept it from opening, the door reports the file as not found.
    throw DropFileError(std::make_error_code(std::errc::no_such_file_or_directory), line,
                        "Error reading System File!! (cannot open " + path.string() + ")", path,
                        {"Error reading System File!!", 4});
}

std::string ReadCheckedFile(const std::filesystem::path& path, int line) {
    if (!platform::CanOpenForReading(path)) CannotOpen(path, line);
    return Trapped(line, path, [&] { return platform::ReadWholeFile(path); });
}

std::string ReadRecord(const std::filesystem::path& path, std::uint64_t offset, std::size_t size,
                       int line) {
    std::string record = Trapped(line, path, [&] { return platform::ReadAt(path, offset, size); });
    if (record.size() < size) {
        Fail(std::errc::no_message_available, line, path,
             path.string() + " ends before the record at offset " + std::to_string(offset));
    }
    return record;
}

void WriteRecordInPlace(const std::filesystem::path& path, std::uint64_t offset,
                        std::string_view record) {
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (offset + record.size() > size) {
        Fail(std::errc::no_message_available, 0, path,
             path.string() + " has no record at offset " + std::to_string(offset) +
                 "; it is not extended");
    }
    platform::WriteAt(path, offset, record);
}

}  // namespace dropfiles::internal
