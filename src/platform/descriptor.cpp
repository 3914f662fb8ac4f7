#include "platform/descriptor.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "platform/internal/system_calls.h"

namespace platform {
namespace {

// As much as one read of ReadUpTo asks for.
constexpr std::size_t kReadChunk = 65536;

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& name) {
    throw std::system_error(errno, std::generic_category(), what + " " + name.string());
}

// The offset of the byte done bytes into a transfer that starts at offset.
Offset Advanced(Offset offset, std::size_t done) {
    if (offset) return *offset + done;
    return offset;
}

// The loop of every transfer: transfer(done) moves some of what is left once done bytes have
// moved, and returns its count, 0 at the end of the file, or -1 with errno set. Returns how
// many bytes moved in all (fewer than size only at the end of the file), or -1.
template <typename Transfer>
ssize_t Whole(std::size_t size, Transfer transfer) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = RetryOnInterrupt([&] { return transfer(done); });
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

void Descriptor::Reset(int fd) noexcept {
    if (fd_ >= 0) sys::Close(fd_);
    fd_ = fd;
}

bool Descriptor::Close() noexcept {
    return fd_ < 0 || sys::Close(Release()) == 0;
}

std::size_t ReadFully(const Descriptor& fd, std::span<char> buffer,
                      const std::filesystem::path& name, Offset offset) {
    const ssize_t n = Whole(buffer.size(), [&](std::size_t done) {
        char* const at = buffer.data() + done;
        const std::size_t size = buffer.size() - done;
        const Offset from = Advanced(offset, done);
        return from ? sys::Pread(fd.Get(), at, size, static_cast<off_t>(*from))
                    : sys::Read(fd.Get(), at, size);
    });
    if (n < 0) Fail("cannot read", name);
    return static_cast<std::size_t>(n);
}

std::string ReadUpTo(const Descriptor& fd, std::size_t limit, const std::filesystem::path& name,
                     Offset offset) {
    std::string bytes;
    // On the heap and never cleared, so that only what a read fills is touched: a 64 KB array
    // among the locals would put every call below it 64 KB further down the stack.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);
    while (bytes.size() < limit) {
        const std::size_t wanted = std::min(limit - bytes.size(), kReadChunk);
        const std::size_t got =
            ReadFully(fd, {chunk.get(), wanted}, name, Advanced(offset, bytes.size()));
        bytes.append(chunk.get(), got);
        if (got < wanted) break;
    }
    return bytes;
}

void WriteFully(const Descriptor& fd, std::string_view bytes, const std::filesystem::path& name,
                Offset offset) {
    const ssize_t n = Whole(bytes.size(), [&](std::size_t done) {
        const char* const at = bytes.data() + done;
        const std::size_t size = bytes.size() - done;
        const Offset from = Advanced(offset, done);
        return from ? sys::Pwrite(fd.Get(), at, size, static_cast<off_t>(*from))
                    : sys::Write(fd.Get(), at, size);
    });
    if (n < 0 || static_cast<std::size_t>(n) < bytes.size()) {
        // A write that moved nothing and gave no reason is a failure too.
        if (n >= 0) errno = EIO;
        Fail("cannot write", name);
    }
}

}  // namespace platform
