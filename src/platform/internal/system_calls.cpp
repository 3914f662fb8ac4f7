/*
 * Passes each call straight to the system function it stands for. The result and errno come back
 * untouched, so an interrupted call, a short count or a failure is for the caller to handle.
 */
#include "platform/internal/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::sys {

int Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}

ssize_t Write(int fd, const void* buffer, std::size_t size) {
    return ::write(fd, buffer, size);
}

ssize_t Pwrite(int fd, const void* buffer, std::size_t size, off_t offset) {
    return ::pwrite(fd, buffer, size, offset);
}

int Fsync(int fd) {
    return ::fsync(fd);
}

int Close(int fd) {
    return ::close(fd);
}

}  // namespace platform::sys
