#include "dropfiles/internal/drop_file_io.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "platform/files.h"

namespace dropfiles::internal {

void Fail(std::errc code, int line, const std::filesystem::path& path, const std::string& what) {
    throw DropFileError(std::make_error_code(code), line, what, path);
}

namespace {

// Bytes a text file holds as line ends and layout. ESC stays: a name may carry colour codes.
bool IsTextByte(unsigned char byte) {
    return byte >= 32 || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r' || byte == 0x1b;
}

// Where bytes show they are no text: a NUL (no text file has one), else the first control
// byte of a file that is mostly control bytes. A stray control byte in a line is text: BBS user
// fields often carry colour and pipe codes; the filter of displayed text shows it as "?".
std::optional<std::size_t> BinaryMark(std::string_view text) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) return nul;
    const auto isControl = [](char c) { return !IsTextByte(static_cast<unsigned char>(c)); };
    const auto controls =
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), isControl));
    if (controls * 2 <= text.size()) return std::nullopt;
    return static_cast<std::size_t>(std::find_if(text.begin(), text.end(), isControl) -
                                    text.begin());
}

// Refuses the bytes of a text drop file that hold no text.
void RequireText(std::string_view bytes, const std::filesystem::path& path, int line) {
    // DOS text files may end with a ^Z; nothing after it is part of the text.
    const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
    if (const std::optional<std::size_t> odd = BinaryMark(text)) {
        throw ConfigurationError("cannot read " + path.string() + ": not a text file (byte " +
                                     std::to_string(static_cast<unsigned char>(text[*odd])) +
                                     " at offset " + std::to_string(*odd) + ")",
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
