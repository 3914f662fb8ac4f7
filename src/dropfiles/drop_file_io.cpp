#include "dropfiles/internal/drop_file_io.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/files.h"

namespace dropfiles::internal {

void Fail(std::errc code, int line, const std::filesystem::path& path, const std::string& what) {
    throw DropFileError(std::make_error_code(code), line, what, path);
}

namespace {

// Bytes a text file holds as line ends and layout; every other control byte below 32 (NUL
// above all) marks a file that is not text. ESC stays: a name may carry colour codes.
bool IsTextByte(unsigned char byte) {
    return byte >= 32 || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r' || byte == 0x1b;
}

// Refuses the bytes of a text drop file that hold no text.
void RequireText(std::string_view bytes, const std::filesystem::path& path, int line) {
    // DOS text files may end with a ^Z; nothing after it is part of the text.
    const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
    const auto odd = std::find_if(text.begin(), text.end(), [](char c) {
        return !IsTextByte(static_cast<unsigned char>(c));
    });
    if (odd != text.end()) {
        throw ConfigurationError("cannot read " + path.string() + ": not a text file (byte " +
                                     std::to_string(static_cast<unsigned char>(*odd)) +
                                     " at offset " + std::to_string(odd - text.begin()) + ")",
                                 path, {}, std::make_error_code(std::errc::illegal_byte_sequence),
                                 line);
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw ConfigurationError("cannot read " + path.string() + ": the file is empty", path, {},
                                 std::make_error_code(std::errc::no_message_available), line);
    }
}

}  // namespace

void CannotOpen(const std::filesystem::path& path, int line, const std::system_error& reason) {
    throw DropFileError(reason, line, path, {"Error reading System File!!", 4});
}

std::string ReadCheckedFile(const std::filesystem::path& path, int line) {
    std::string bytes;
    try {
        bytes = platform::ReadBoundedFile(path, kDropFileLimit);
    } catch (const std::system_error& e) {
        CannotOpen(path, line, e);
    }
    RequireText(bytes, path, line);
    return bytes;
}

std::string ReadCheckedRecord(const std::filesystem::path& path, std::size_t size, int line) {
    try {
        return platform::ReadAt(path, 0, size);
    } catch (const std::system_error& e) {
        CannotOpen(path, line, e);
    }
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
