#pragma once
// A text file from outside read as a stream, within a bound: a library of the sysop's, a reply
// from another board. It is opened as OpenRegularFile opens (a regular file only, without
// blocking, so a FIFO or a device in its place is refused at once), read in blocks as the
// reader asks, and it ends once limit bytes have been read, however much more the file holds:
// Exceeded() then tells the reader that it stopped short, for it to say so. A failure to read
// throws std::system_error out of the reading call.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <streambuf>

#include "platform/descriptor.h"

namespace platform {

class BoundedFileStream : public std::istream {
  public:
    // Reads from offset on (the limit still counts from the file's start). Throws
    // std::system_error when path cannot be opened or is no regular file.
    BoundedFileStream(const std::filesystem::path& path, std::size_t limit,
                      std::uint64_t offset = 0);
    // The stream reads into a buffer of its own: it stays where it was made.
    BoundedFileStream(const BoundedFileStream&) = delete;
    BoundedFileStream& operator=(const BoundedFileStream&) = delete;

    // True when the stream ended at the limit with more of the file unread.
    bool Exceeded() const { return buffer_.Exceeded(); }
    std::size_t Limit() const { return buffer_.Limit(); }
    const std::filesystem::path& Path() const { return buffer_.Path(); }

  private:
    class Buffer : public std::streambuf {
      public:
        Buffer(const std::filesystem::path& path, std::size_t limit, std::uint64_t offset);
        bool Exceeded() const { return exceeded_; }
        std::size_t Limit() const { return limit_; }
        const std::filesystem::path& Path() const { return path_; }

      protected:
        int_type underflow() override;

      private:
        std::filesystem::path path_;
        Descriptor fd_;
        std::size_t limit_;
        std::uint64_t read_ = 0;  // where the next read starts
        bool exceeded_ = false;
        // On the heap and never cleared: only the pages a read fills are ever touched, and
        // a reader with a stream among its locals keeps a small stack frame.
        static constexpr std::size_t kBlockSize = 64 * 1024;
        std::unique_ptr<char[]> block_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
    };

    Buffer buffer_;
};

}  // namespace platform
