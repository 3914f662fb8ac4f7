#include "platform/file_stream.h"

#include <algorithm>

#include "platform/files.h"

namespace platform {

BoundedFileStream::Buffer::Buffer(const std::filesystem::path& path, std::size_t limit,
                                  std::uint64_t offset)
    : path_(path), fd_(OpenRegularFile(path, Links::kFollow)), limit_(limit), read_(offset) {}

BoundedFileStream::Buffer::int_type BoundedFileStream::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (read_ >= limit_) {
        // At the limit: one byte more tells a file that ends here from one that goes on.
        char probe;
        exceeded_ = ReadFully(fd_, {&probe, 1}, path_, read_) == 1;
        return traits_type::eof();
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, limit_ - read_));
    char* const block = block_.get();
    const std::size_t got = ReadFully(fd_, {block, wanted}, path_, read_);
    if (got == 0) return traits_type::eof();
    read_ += got;
    setg(block, block, block + got);
    return traits_type::to_int_type(*gptr());
}

BoundedFileStream::BoundedFileStream(const std::filesystem::path& path, std::size_t limit,
                                     std::uint64_t offset)
    : std::istream(nullptr), buffer_(path, limit, offset) {
    rdbuf(&buffer_);
    // A failure to read is the reader's to report, not an end of file.
    exceptions(std::ios::badbit);
}

}  // namespace platform
