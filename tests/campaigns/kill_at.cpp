// A crash at a chosen point, for the crash campaigns: loaded with LD_PRELOAD into a program,
// it counts the calls that change the file system (creating opens, writes to files, renames,
// links, removals, truncations, new folders) and kills the program with SIGKILL just before
// the one numbered KILL_AT, as a crash at that moment would. Without KILL_AT it only counts,
// and at exit writes the count to the file named by KILL_COUNT, so a campaign knows how many
// points a run has; SIGUSR1 writes the count so far there, so that it knows how many come
// before a moment of its choosing. Writes to standard output and standard error, and to
// anything that is not a file, are not counted.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The shim's own count: a preloaded library has no object to keep it in.
long calls = 0;
long killAt = -1;

void CountReport() {
    const char* path = std::getenv("KILL_COUNT");
    if (path == nullptr) return;
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) return;
    std::fprintf(out, "%ld\n", calls);
    std::fclose(out);
}

// SIGUSR1's report, from the signal handler: raw system calls only, which neither count nor
// take locks.
const char* countPath = nullptr;

void CountNow(int) {
    const int saved = errno;
    char digits[24];
    int n = 0;
    long rest = calls;
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && n < 20);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\n';
    const long fd = ::syscall(SYS_openat, AT_FDCWD, countPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ::syscall(SYS_write, fd, text, n + 1);
        ::syscall(SYS_close, fd);
    }
    errno = saved;
}

__attribute__((constructor)) void Start() {
    const char* at = std::getenv("KILL_AT");
    if (at != nullptr && *at != '\0') killAt = std::atol(at);
    countPath = std::getenv("KILL_COUNT");
    if (countPath != nullptr) {
        struct sigaction action {};
        action.sa_handler = CountNow;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &action, nullptr);
    }
    std::atexit(CountReport);
}

bool WritesAFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) != 0 || S_ISREG(status.st_mode);
}

void Point() {
    ++calls;
    if (calls == killAt) ::kill(::getpid(), SIGKILL);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// open and open64: the mode is there only with O_CREAT or O_TMPFILE.
#define KILL_AT_OPEN(name)                                        \
    int name(const char* path, int flags, ...) {                  \
        mode_t mode = 0;                                          \
        if (flags & (O_CREAT | O_TMPFILE)) {                      \
            va_list args;                                         \
            va_start(args, flags);                                \
            mode = va_arg(args, mode_t);                          \
            va_end(args);                                         \
        }                                                         \
        if (flags & (O_CREAT | O_TRUNC)) Point();                 \
        return Next<decltype(&::name)>(#name)(path, flags, mode); \
    }
KILL_AT_OPEN(open)
KILL_AT_OPEN(open64)

// Writes to a terminal, socket or pipe (the caller's line) change no file: how many a screen
// takes depends on how fast the line's reader reads.
ssize_t write(int fd, const void* bytes, size_t size) {
    if (fd > 2 && WritesAFile(fd)) Point();
    return Next<decltype(&::write)>("write")(fd, bytes, size);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    Point();
    return Next<decltype(&::pwrite)>("pwrite")(fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
    Point();
    return Next<decltype(&::pwrite64)>("pwrite64")(fd, bytes, size, offset);
}

int rename(const char* from, const char* to) {
    Point();
    return Next<decltype(&::rename)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    Point();
    return Next<decltype(&::renameat)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    Point();
    return Next<decltype(&::renameat2)>("renameat2")(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    Point();
    return Next<decltype(&::link)>("link")(from, to);
}

int unlink(const char* path) {
    Point();
    return Next<decltype(&::unlink)>("unlink")(path);
}

int unlinkat(int dir, const char* path, int flags) {
    Point();
    return Next<decltype(&::unlinkat)>("unlinkat")(dir, path, flags);
}

int ftruncate(int fd, off_t length) {
    Point();
    return Next<decltype(&::ftruncate)>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off_t length) {
    Point();
    return Next<decltype(&::ftruncate64)>("ftruncate64")(fd, length);
}

int mkdir(const char* path, mode_t mode) {
    Point();
    return Next<decltype(&::mkdir)>("mkdir")(path, mode);
}

}  // extern "C"
