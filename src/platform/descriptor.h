#pragma once
// Descriptors as owning objects, and the transfers that move a whole buffer through one.
//
// A Descriptor closes what it holds when it goes, on every path, so that no early return or
// exception leaks one; Close() is for the places that must know whether closing worked.
// ReadFully and WriteFully repeat a call that a signal interrupted (EINTR) or that moved fewer
// bytes than asked, as read(2) and write(2) may on any descriptor; RetryOnInterrupt is the
// first half of that rule for any other call. Every system call made here goes through
// platform/internal/system_calls.h, where a test can stand in for the kernel.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes what it holds, an error ignored, and takes fd.
    void Reset(int fd = -1) noexcept;
    // Closes now; false, with errno set, when close(2) reports an error (a file system may
    // report a failed write only there). The descriptor is gone either way: close is never
    // retried, since Linux releases the number even when close fails with EINTR, and a retry
    // could close a descriptor opened meanwhile.
    bool Close() noexcept;

  private:
    int fd_ = -1;
};

// Calls call() again for as long as it fails with EINTR (a signal arrived before it did
// anything); returns its last result.
template <typename Call>
auto RetryOnInterrupt(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// Where a transfer starts: without an offset at the descriptor's own position, which moves
// on (read(2), write(2)); with one at that offset of the file, the position left alone
// (pread(2), pwrite(2)).
using Offset = std::optional<std::uint64_t>;

// Reads until buffer is full or the file ends, and returns how many bytes came: fewer than
// asked only at the end of the file. Throws std::system_error ("cannot read NAME").
std::size_t ReadFully(const Descriptor& fd, std::span<char> buffer,
                      const std::filesystem::path& name, Offset offset = {});

// Reads until the file ends or limit bytes have come.
std::string ReadUpTo(const Descriptor& fd, std::size_t limit, const std::filesystem::path& name,
                     Offset offset = {});

// Writes all of bytes. Throws std::system_error ("cannot write NAME").
void WriteFully(const Descriptor& fd, std::string_view bytes, const std::filesystem::path& name,
                Offset offset = {});

}  // namespace platform
