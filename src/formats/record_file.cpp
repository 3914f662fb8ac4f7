#include "formats/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace formats {
namespace {

[[noreturn]] void Fail(int error, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// The byte offset of record n, or EINVAL when n is no record number or lies beyond any
// offset a file can have.
std::uint64_t OffsetOf(std::int64_t n, const std::filesystem::path& path) {
    constexpr auto kLastRecord =
        std::numeric_limits<off_t>::max() / static_cast<off_t>(kRecordLength) - 1;
    if (n < 1 || n > kLastRecord) {
        Fail(EINVAL, "no record " + std::to_string(n) + " in", path);
    }
    return static_cast<std::uint64_t>(n - 1) * kRecordLength;
}

std::uint64_t LengthOf(int fd, const std::filesystem::path& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail(errno, "cannot get the length of", path);
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::int64_t RecordCount(std::uint64_t fileLength) {
    const std::uint64_t whole = fileLength / kRecordLength;
    const std::uint64_t rest = fileLength % kRecordLength;
    const bool up = 2 * rest > kRecordLength || (2 * rest == kRecordLength && whole % 2 == 1);
    return static_cast<std::int64_t>(whole + (up ? 1 : 0));
}

RecordFile::RecordFile(const std::filesystem::path& path, Access access) : path_(path) {
    const int flags = access == Access::kReadOnly ? O_RDONLY
                      : access == Access::kCreate ? O_RDWR | O_CREAT
                                                  : O_RDWR;
    // Without blocking, and only a regular file: a FIFO or a device in the database's place
    // must not hold a caller up, nor feed a scan that never ends.
    fd_.Reset(::open(path_.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    if (!fd_) Fail(errno, "cannot open", path_);
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) Fail(errno, "cannot read", path_);
    if (!S_ISREG(st.st_mode)) {
        throw std::system_error(platform::FileError::kNotRegularFile,
                                "cannot read " + path_.string() + " (not a regular file)");
    }
}

std::int64_t RecordFile::Count() const {
    return RecordCount(LengthOf(fd_.Get(), path_));
}

std::uint64_t RecordFile::TrailingBytes() const {
    return LengthOf(fd_.Get(), path_) % kRecordLength;
}

std::optional<std::string> RecordFile::Damage() const {
    const std::uint64_t length = LengthOf(fd_.Get(), path_);
    const std::uint64_t trailing = length % kRecordLength;
    if (trailing == 0) return std::nullopt;
    const std::uint64_t whole = length / kRecordLength;
    return path_.string() + " is damaged: " + std::to_string(trailing) +
           (trailing == 1 ? " byte" : " bytes") + " after its " + std::to_string(whole) +
           (whole == 1 ? " whole record" : " whole records") +
           ", short of a record (salvia-db repair cuts them off)";
}

void RecordFile::Read(std::int64_t n, MedicalRecord& record) const {
    ReadMany(n, MutableRecordBytes(record));
}

void RecordFile::ReadMany(std::int64_t first, std::span<char> bytes) const {
    const std::size_t done = platform::ReadFully(fd_, bytes, path_, OffsetOf(first, path_));
    // The end of the file: the rest reads as blanks.
    if (done < bytes.size()) std::memset(bytes.data() + done, ' ', bytes.size() - done);
}

void RecordFile::Write(std::int64_t n, const MedicalRecord& record) {
    const std::uint64_t offset = OffsetOf(n, path_);
    const std::uint64_t length = LengthOf(fd_.Get(), path_);
    if (n > RecordCount(length) + 1) {
        Fail(EINVAL, "cannot write record " + std::to_string(n) + " after the end of", path_);
    }
    if (offset + kRecordLength <= length) {
        WriteAndFlush(offset, RecordBytes(record));
        return;
    }
    // The file grows: what it holds from the record's offset on is kept, so that a failure
    // part-way (a disk that fills) can put the file back as it was.
    const std::uint64_t from = std::min(offset, length);
    std::string kept(length - from, '\0');
    kept.resize(platform::ReadFully(fd_, kept, path_, from));
    try {
        if (length < offset) {
            // Only a trailing half record that counts as n - 1 leaves a gap: fill it with the
            // blanks it reads as, so that the file holds what every reader saw.
            platform::WriteFully(fd_, std::string(offset - length, ' '), path_, length);
        }
        WriteAndFlush(offset, RecordBytes(record));
    } catch (const std::system_error& failure) {
        PutBack(from, kept, failure);
    }
}

void RecordFile::CutTrailingBytes() {
    const std::uint64_t length = LengthOf(fd_.Get(), path_);
    const auto whole = static_cast<off_t>(length - length % kRecordLength);
    if (::ftruncate(fd_.Get(), whole) != 0) Fail(errno, "cannot cut", path_);
    if (::fsync(fd_.Get()) != 0) Fail(errno, "cannot flush", path_);
}

void RecordFile::WriteAndFlush(std::uint64_t offset, std::string_view bytes) {
    platform::WriteFully(fd_, bytes, path_, offset);
    if (::fsync(fd_.Get()) != 0) Fail(errno, "cannot flush", path_);
}

void RecordFile::PutBack(std::uint64_t from, std::string_view kept,
                         const std::system_error& failure) {
    const std::uint64_t length = from + kept.size();
    std::string outcome = " (the file is left as it was)";
    try {
        // Bytes inside the old length take no new room on the disk.
        platform::WriteFully(fd_, kept, path_, from);
        if (::ftruncate(fd_.Get(), static_cast<off_t>(length)) != 0) {
            Fail(errno, "cannot cut", path_);
        }
        if (::fsync(fd_.Get()) != 0) Fail(errno, "cannot flush", path_);
    } catch (const std::system_error& notPutBack) {
        outcome = " (nor can it be put back as it was, " + std::to_string(length) +
                  " bytes long: " + notPutBack.what() + ")";
    }
    throw std::system_error(failure.code(), platform::OwnWords(failure) + outcome);
}

}  // namespace formats
