#pragma once
// The system calls behind Descriptor and the file functions, one function each, defined apart
// from their users (system_calls.cpp) so that a test can link its own in their place and have
// the kernel interrupt a call, move fewer bytes than asked or fail
// (tests/platform/system_call_injection_test.cpp). Each behaves exactly as the call it names.

#include <sys/types.h>

#include <cstddef>

namespace platform::sys {

int Open(const char* path, int flags, mode_t mode);
ssize_t Read(int fd, void* buffer, std::size_t size);
ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t Write(int fd, const void* buffer, std::size_t size);
ssize_t Pwrite(int fd, const void* buffer, std::size_t size, off_t offset);
int Fsync(int fd);
int Close(int fd);

}  // namespace platform::sys
