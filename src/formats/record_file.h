#pragma once
// The medical record file: records of 2770 bytes numbered from 1, record n at byte
// (n - 1) x 2770. There is no header and no stored count: the count is the file length
// divided by 2770, rounded half-even, so a trailing half record counts (and reads as blanks
// where the bytes are missing).
//
// A file whose length is no whole number of records is damaged: a record was added and the
// disk filled, or the machine stopped, before it was whole. Its whole records read as ever;
// every program that reads it says so once (Damage), and salvia-db repair cuts the tail off.
// This program's own writes never leave one: a write that lengthens the file and fails puts
// the file back as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "formats/medical_record.h"
#include "platform/descriptor.h"

namespace formats {

// Records in a file of that many bytes: length / 2770 rounded to the nearest whole number,
// a remainder of exactly half a record going to the even neighbour.
std::int64_t RecordCount(std::uint64_t fileLength);

// How a record file is opened. Only kCreate makes a file that is not there: a reader that
// finds no database reports it instead of leaving an empty one behind.
enum class Access {
    kReadWrite,  // an existing file, for reading and writing
    kReadOnly,   // an existing file, for reading only
    kCreate,     // for reading and writing, created empty when missing (the editor's Add)
};

class RecordFile {
  public:
    // Opens path as access says, without blocking. Throws std::system_error when it cannot
    // ("cannot open" and the path; ENOENT when the file is missing and access is not kCreate),
    // and platform::FileError::kNotRegularFile for anything but a regular file.
    explicit RecordFile(const std::filesystem::path& path, Access access = Access::kReadWrite);

    // The count from the file's current length.
    std::int64_t Count() const;

    // The bytes after the last whole record: 0 for a sound file.
    std::uint64_t TrailingBytes() const;
    // What is wrong with a damaged file, in the sysop's words ("PATH is damaged: 646 bytes
    // after its 53 whole records, short of a record (salvia-db repair cuts them off)");
    // nothing for a sound one.
    std::optional<std::string> Damage() const;

    // Record n (1-based) into record. Bytes beyond the end of the file read as blanks.
    // Throws std::system_error (EINVAL) for n below 1.
    void Read(std::int64_t n, MedicalRecord& record) const;

    // Records first, first + 1, ... into bytes, whose size is a multiple of 2770; bytes
    // beyond the end of the file read as blanks. One read for many records.
    void ReadMany(std::int64_t first, std::span<char> bytes) const;

    // record as record n, written whole in place and flushed; n = Count() + 1 appends.
    // When a half record at the end counts as record n - 1, its missing bytes are written
    // as the blanks they read as. Throws std::system_error (EINVAL) for n outside
    // 1 to Count() + 1. A write that lengthens the file and fails (a full disk) leaves the
    // file byte for byte as it was, and the failure says so (or that it could not).
    void Write(std::int64_t n, const MedicalRecord& record);

    // Cuts the bytes after the last whole record off (a damaged file's tail) and flushes the
    // file; the file must be open for writing. Throws std::system_error.
    void CutTrailingBytes();

    int Descriptor() const { return fd_.Get(); }
    const std::filesystem::path& Path() const { return path_; }

  private:
    void WriteAndFlush(std::uint64_t offset, std::string_view bytes);
    // Puts kept back at from and cuts the file after it, then throws failure, saying whether
    // the file is as it was.
    [[noreturn]] void PutBack(std::uint64_t from, std::string_view kept,
                              const std::system_error& failure);

    std::filesystem::path path_;
    platform::Descriptor fd_;
};

}  // namespace formats
