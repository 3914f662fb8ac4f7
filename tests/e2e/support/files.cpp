#include "e2e/support/files.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace e2e {

std::filesystem::path SourceDir() {
    if (const char* dir = std::getenv("SALVIA_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return SALVIA_BUILT_SOURCE_DIR;
}

void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

void CopyDemo(const std::filesystem::path& to) {
    CopyTree(SourceDir() / "demo", to);
}

FileOpens::FileOpens(const std::filesystem::path& path)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    // The kernel folds an event into the one before it when the two are alike and that one is
    // still unread: the closes between the opens keep each open an event of its own.
    if (::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "cannot watch " + path.string());
    }
}

FileOpens::~FileOpens() {
    ::close(fd_);
}

int FileOpens::Count() {
    // Each event is a struct inotify_event and its name; a watch on a file gives no name.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0) return count_;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if ((event->mask & IN_OPEN) != 0) ++count_;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
}

}  // namespace e2e
