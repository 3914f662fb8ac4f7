#include "e2e/support/files.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "e2e/support/command.h"

namespace e2e {

std::filesystem::path SourceDir() {
    // A variable that is set but empty counts as unset, so the built-in directory is used.
    if (const char* dir = std::getenv("SALVIA_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return SALVIA_BUILT_SOURCE_DIR;
}

void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Files already in the target are replaced, while others there stay.
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

void CopyTracked(const std::filesystem::path& top, const std::filesystem::path& folder,
                 const std::filesystem::path& to) {
    CommandResult listed;
    try {
        listed = RunCommand({.argv = {"/usr/bin/env", "git", "-C", top.string(), "ls-files", "-z",
                                      "--full-name", "--", folder.string()}});
    } catch (const std::system_error&) {
        listed.status = Exited(127);  // no git: no checkout to ask
    }
    if (listed.status != Exited(0)) {
        CopyTree(top / folder, to);
        return;
    }
    for (std::size_t start = 0; start < listed.out.size();) {
        const std::size_t end = listed.out.find('\0', start);
        const std::filesystem::path file = listed.out.substr(start, end - start);
        start = end == std::string::npos ? listed.out.size() : end + 1;
        const std::filesystem::path below = file.lexically_relative(folder);
        // A file git tracks but the checkout has lost is not copied either.
        if (below.empty() || !std::filesystem::exists(top / file)) continue;
        std::filesystem::create_directories((to / below).parent_path());
        std::filesystem::copy_file(top / file, to / below,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

void CopyDemo(const std::filesystem::path& to) {
    CopyTracked(SourceDir(), "demo", to);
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
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    out.close();
    if (!out)
        throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
}

}  // namespace e2e
